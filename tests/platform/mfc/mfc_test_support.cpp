/*
 * Builds the small framework program that the tests drive. AddResources registers its strings,
 * menu, accelerators, tool bar, bitmap and two dialogs, once per process. The document, view,
 * frame and application classes route commands through message maps, and their command handlers
 * append to the shared Log(). The frame keeps each file name handed to it through a global atom in
 * m_handedOver. MfcTest gives each test a fresh user state and a registry root under a temporary
 * directory of its own, and TearDown clears both.
 */
#include "mfc_test_support.h"

#include <unistd.h>

namespace mfctest
{

namespace
{

HMODULE Module()
{
    // The handle of the running executable, which is where the resources are registered and looked
    // up.
    return GetModuleHandleA(nullptr);
}

StandInDialogItem Item(const char* windowClass, const char* text, WORD id, DWORD style)
{
    StandInDialogItem item;
    item.windowClass = windowClass;
    item.text = text;
    item.id = id;
    // Every item is made visible and a tab stop, whatever style the caller passes.
    item.style = style | WS_VISIBLE | WS_TABSTOP;
    item.x = 7;
    // Rows are 16 units apart by id modulo 8: IDOK (1) sits at y 23, IDCANCEL (2) at 39, and id
    // 1000 wraps around to 7.
    item.y = static_cast<short>(7 + 16 * (id % 8));
    item.cx = 80;
    item.cy = 12;
    return item;
}

} // namespace

void AddResources()
{
    // Resources stay registered with the module between tests, so every later call returns at
    // once.
    static bool added = false;
    if (added)
    {
        return;
    }
    added = true;
    HMODULE module = Module();
    // Each text is a status-bar prompt and, after the newline, a tooltip; kResource's text holds
    // the document template's newline-separated fields.
    static const StandInString strings[] = {
        {kResource, "Keplan\n\nKeplan"},
        {kFileOpen, "Open an existing document\nOpen"},
        {kMarkupMenu, "Markup file operations\nMarkup"},
        {kPrintView, "Print the current view\nPrint current view"},
        {kZoomExtents, "Zoom to the drawing's extents\nZoom Extents"},
        {kZoomIn, "Zoom in\nZoom In"},
        {kZoomOut, "Zoom out\nZoom Out"},
        {kPan, "Pan the view\nPan"},
        {kBackColor, "Change the background colour\nBackground Color"},
    };
    StandInAddStrings(module, strings);

    using M = StandInMenuItem;
    // The menu shares kResource with the document template, which is how the frame that
    // CSingleDocTemplate builds finds it, along with the accelerators.
    StandInAddMenu(module, MAKEINTRESOURCE(kResource),
                   {M::Popup("&File", {M::Command("&Open...\tCtrl+O", kFileOpen), M::Separator(),
                                       M::Command("Recent File", ID_FILE_MRU_FILE1), M::Separator(),
                                       M::Command("E&xit", ID_APP_EXIT)}),
                    M::Popup("&View", {M::Command("Zoom &In", kZoomIn), M::Command("&Monochrome", kMonochrome),
                                       M::Command("View command", kViewCommand)})});

    static const ACCEL accelerators[] = {{FVIRTKEY | FCONTROL, 'O', static_cast<WORD>(kFileOpen)},
                                         {FVIRTKEY | FCONTROL, 'P', static_cast<WORD>(kFilePrint)}};
    // The count of 2 matches the two entries above: Ctrl+O opens a file and Ctrl+P prints.
    StandInAddAccelerators(module, MAKEINTRESOURCE(kResource), accelerators, 2);

    // Ten entries with two 0 separators leave eight buttons, one for each picture in the bitmap
    // below.
    static const WORD buttons[] = {kFileOpen, kMarkupMenu, kPrintView, 0, kZoomExtents, kZoomIn,
                                   kZoomOut,  kPan,        0,          kBackColor};
    StandInAddToolBar(module, MAKEINTRESOURCE(kToolBar), 16, 15, buttons, std::size(buttons));
    // Eight pictures, each a square of its own colour.
    const int images = 8;
    // A strip 16 * 8 = 128 pixels wide and 15 high, holding one 16-by-15 picture per button.
    std::vector<DWORD> pixels(static_cast<size_t>(16 * images * 15));
    for (int y = 0; y < 15; ++y)
    {
        for (int x = 0; x < 16 * images; ++x)
        {
            int image = x / 16;
            // A 10-by-9 square from x 3 to 12 and y 3 to 11; pixels outside it are grey 0xC0C0C0.
            bool inside = x % 16 >= 3 && x % 16 < 13 && y >= 3 && y < 12;
            // For example the third picture has image 2, so its colour is 0x200000 * 3 + 0x40 =
            // 0x600040.
            pixels[static_cast<size_t>(y * 16 * images + x)] =
                inside ? 0x200000u * static_cast<DWORD>(image + 1) + 0x40 : 0xC0C0C0;
        }
    }
    StandInAddBitmap(module, MAKEINTRESOURCE(kToolBar), 16 * images, 15, pixels.data());

    StandInDialogTemplate goTo;
    goTo.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    goTo.cx = 150;
    goTo.cy = 60;
    goTo.caption = "Go to Page";
    goTo.items = {Item("EDIT", "", 1000, WS_BORDER | ES_AUTOHSCROLL), Item("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON),
                  Item("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON)};
    StandInAddDialog(module, MAKEINTRESOURCE(kGoToDialog), goTo);

    StandInDialogTemplate directory;
    directory.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    directory.cx = 200;
    directory.cy = 160;
    directory.caption = "Markup Search Directory";
    directory.items = {Item("STATIC", "File name:", stc3, SS_LEFT), Item("EDIT", "", edt1, WS_BORDER),
                       Item("LISTBOX", "", lst1, LBS_NOTIFY),       Item("LISTBOX", "", lst2, LBS_NOTIFY | LBS_SORT),
                       Item("STATIC", "Types:", stc2, SS_LEFT),     Item("COMBOBOX", "", cmb1, CBS_DROPDOWNLIST),
                       Item("BUTTON", "Read only", chx1, BS_AUTOCHECKBOX),
                       Item("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON),
                       Item("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON),
                       Item("BUTTON", "Refresh", 1200, BS_PUSHBUTTON)};
    StandInAddDialog(module, MAKEINTRESOURCE(kDirectoryDialog), directory);
}

IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
ON_COMMAND(kDocumentCommand, &CTestDoc::OnDocumentCommand)
END_MESSAGE_MAP()

BOOL CTestDoc::OnOpenDocument(LPCTSTR path)
{
    // The path is recorded only after the base open succeeds, so a failed open leaves m_opened
    // unchanged.
    if (!CDocument::OnOpenDocument(path))
    {
        return FALSE;
    }
    m_opened.push_back(path);
    return TRUE;
}

IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
ON_COMMAND(kViewCommand, &CTestView::OnViewCommand)
ON_COMMAND(kViewAndFrameCommand, &CTestView::OnBoth)
ON_COMMAND(kFileOpen, &CTestView::OnFileOpen)
ON_COMMAND(kFilePrint, &CTestView::OnFilePrint)
ON_COMMAND(kZoomIn, &CTestView::OnZoomIn)
ON_UPDATE_COMMAND_UI(kZoomIn, &CTestView::OnUpdateZoomIn)
END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_WM_CREATE()
ON_COMMAND(kFrameCommand, &CTestFrame::OnFrameCommand)
ON_COMMAND(kViewAndFrameCommand, &CTestFrame::OnBoth)
ON_MESSAGE(kOpenFileMessage, &CTestFrame::OnOpenFileMessage)
END_MESSAGE_MAP()

int CTestFrame::OnCreate(LPCREATESTRUCT cs)
{
    if (CFrameWnd::OnCreate(cs) == -1)
    {
        return -1;
    }
    // A tool bar that cannot be created, or loaded from kToolBar, fails window creation with -1.
    if (!m_toolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP) || !m_toolBar.LoadToolBar(kToolBar))
    {
        return -1;
    }
    m_toolBar.SetBarStyle(m_toolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    // Lets kOpenFileMessage through this window's message filter so that another process can post
    // it.
    ChangeWindowMessageFilterEx(m_hWnd, kOpenFileMessage, MSGFLT_ALLOW, nullptr);
    return 0;
}

LRESULT CTestFrame::OnOpenFileMessage(WPARAM, LPARAM lParam)
{
    // 8192 bytes is larger than the 300-character path the hand-over test sends.
    std::vector<char> name(8192, '\0');
    UINT length = GlobalGetAtomNameA(static_cast<ATOM>(lParam), name.data(), static_cast<int>(name.size()));
    if (length > 0)
    {
        // Takes exactly length characters rather than relying on a terminator.
        m_handedOver.emplace_back(name.data(), length);
        // The atom is deleted only after a successful read, which frees the name for use in
        // another case, as the atom test expects; when the lookup fails nothing is recorded or
        // deleted.
        GlobalDeleteAtom(static_cast<ATOM>(lParam));
    }
    return 0;
}

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(kAppCommand, &CTestApp::OnAppCommand)
END_MESSAGE_MAP()

BOOL CTestApp::InitInstance()
{
    SetRegistryKey("KeplanTests");
    // Keeps up to four recent files.
    LoadStdProfileSettings(4);
    AddDocTemplate(new CSingleDocTemplate(kResource, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CTestFrame),
                                          RUNTIME_CLASS(CTestView)));
    CCommandLineInfo info;
    // FileNew makes the document, frame and view from the template and sets m_pMainWnd, which is
    // used just below.
    info.m_nShellCommand = CCommandLineInfo::FileNew;
    if (!ProcessShellCommand(info))
    {
        return FALSE;
    }
    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    return TRUE;
}

void CTestApp::SetArguments(std::vector<std::string> arguments)
{
    // The program's name comes first, as argv[0] would.
    m_arguments = {"keplan"};
    m_arguments.insert(m_arguments.end(), arguments.begin(), arguments.end());
}

CTestDoc* CTestApp::Document() const
{
    return static_cast<CTestDoc*>(Frame()->GetActiveDocument());
}

void MfcTest::SetUp()
{
    StandInResetUser();
    AddResources();
    Log().clear();
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // A name built from the process id, suite and test keeps concurrent runs and tests apart;
    // remove_all then clears whatever an earlier run left.
    m_dir = std::filesystem::temp_directory_path() /
            ("mfc-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir / "registry");
    StandInSetRegistryRoot((m_dir / "registry").c_str());
}

void MfcTest::TearDown()
{
    // Mirrors SetUp: the user state is reset and the registry root detached before the directory
    // is removed.
    StandInResetUser();
    StandInSetRegistryRoot(nullptr);
    std::filesystem::remove_all(m_dir);
}

} // namespace mfctest
