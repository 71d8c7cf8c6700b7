// The tool bar of a frame: its buttons from a tool-bar resource, tips from
// the commands' strings, states from the commands' update handlers.

#include "afxext.h"
#include "mfc_p.h"

#include <vector>

// Wraps a common-controls tool bar docked in a frame. CreateEx makes the window and registers the
// bar with its frame, and LoadToolBar fills buttons and images from a resource. OnUpdateCmdUI runs
// each command button through the update handlers, which enable and check it by messages to the
// bar. The bar and its CToolBarCtrl share one window handle, and the frame's RecalcLayout places
// the bar whenever its buttons or style change.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

namespace
{

// The update of one button: enabling and checking go to the tool bar.
class CToolCmdUI : public CCmdUI
{
public:
    // Records that the handler set the enabled state, then sends that state to the button of the
    // current ID.
    void Enable(BOOL on) override
    {
        m_bEnableChanged = TRUE;
        m_pOther->SendMessage(TB_ENABLEBUTTON, m_nID, MAKELONG(on ? TRUE : FALSE, 0));
    }
    void SetCheck(int check) override
    {
        m_pOther->SendMessage(TB_CHECKBUTTON, m_nID, MAKELONG(check != 0 ? TRUE : FALSE, 0));
    }
    // Buttons here show no text, so text updates are dropped.
    void SetText(LPCTSTR) override {}
};

} // namespace

BOOL CToolBarCtrl::HideButton(int id, BOOL hide)
{
    return static_cast<BOOL>(SendMessage(TB_HIDEBUTTON, static_cast<WPARAM>(id), MAKELONG(hide ? TRUE : FALSE, 0)));
}

BOOL CToolBarCtrl::EnableButton(int id, BOOL enable)
{
    return static_cast<BOOL>(SendMessage(TB_ENABLEBUTTON, static_cast<WPARAM>(id), MAKELONG(enable ? TRUE : FALSE, 0)));
}

BOOL CToolBarCtrl::CheckButton(int id, BOOL check)
{
    return static_cast<BOOL>(SendMessage(TB_CHECKBUTTON, static_cast<WPARAM>(id), MAKELONG(check ? TRUE : FALSE, 0)));
}

BOOL CToolBarCtrl::IsButtonHidden(int id) const
{
    return ::SendMessageA(m_hWnd, TB_ISBUTTONHIDDEN, static_cast<WPARAM>(id), 0) != 0;
}

BOOL CToolBarCtrl::IsButtonEnabled(int id) const
{
    return ::SendMessageA(m_hWnd, TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0) != 0;
}

BOOL CToolBarCtrl::IsButtonChecked(int id) const
{
    return ::SendMessageA(m_hWnd, TB_ISBUTTONCHECKED, static_cast<WPARAM>(id), 0) != 0;
}

int CToolBarCtrl::GetButtonCount() const
{
    return static_cast<int>(::SendMessageA(m_hWnd, TB_BUTTONCOUNT, 0, 0));
}

int CToolBarCtrl::CommandToIndex(UINT id) const
{
    return static_cast<int>(::SendMessageA(m_hWnd, TB_COMMANDTOINDEX, id, 0));
}

CControlBar::~CControlBar()
{
    // The frame is told only while it is still the permanent object of its window.
    if (m_pDockSite != nullptr && CWnd::FromHandlePermanent(m_pDockSite->m_hWnd) == m_pDockSite)
    {
        m_pDockSite->RemoveControlBar(this);
    }
}

void CControlBar::SetBarStyle(DWORD style)
{
    m_dwStyle = style;
    if (m_hWnd != nullptr && m_pDockSite != nullptr)
    {
        m_pDockSite->RecalcLayout();
    }
}

int CControlBar::GetHeight() const
{
    RECT rect;
    ::GetWindowRect(m_hWnd, &rect);
    return rect.bottom - rect.top;
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    return CreateEx(parent, 0, style, CRect(0, 0, 0, 0), id);
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, CRect, UINT id)
{
    if (parent == nullptr)
    {
        return FALSE;
    }
    // m_dwStyle keeps only the bar's own CBRS bits. The window gets a child style, WS_VISIBLE if
    // it was given, and the low word of ctrlStyle.
    m_dwStyle = style & (CBRS_ALIGN_ANY | CBRS_BORDER_LEFT | CBRS_BORDER_TOP | CBRS_BORDER_RIGHT |
                         CBRS_BORDER_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC | CBRS_SIZE_FIXED |
                         CBRS_GRIPPER);
    // CCS_NORESIZE and CCS_NOPARENTALIGN stop the control from sizing and placing itself, which
    // leaves that to the frame's layout.
    DWORD windowStyle = (style & (WS_CHILD | WS_VISIBLE)) | WS_CHILD | CCS_TOP | CCS_NORESIZE | CCS_NOPARENTALIGN |
                        TBSTYLE_TOOLTIPS | (ctrlStyle & 0xFFFF);
    // The bar classes are registered once for the process, before the first tool bar window is
    // made.
    static const bool registered = []
    {
        INITCOMMONCONTROLSEX init = {sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
        return InitCommonControlsEx(&init) != FALSE;
    }();
    (void)registered;
    RECT rect = {0, 0, 100, 28};
    if (!CWnd::CreateEx(0, TOOLBARCLASSNAME, nullptr, windowStyle, rect, parent, id))
    {
        return FALSE;
    }
    m_control.m_hWnd = m_hWnd;
    // The control must know the TBBUTTON size before LoadToolBar adds buttons.
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    if (parent->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
    {
        m_pDockSite = static_cast<CFrameWnd*>(parent);
        m_pDockSite->AddControlBar(this);
        m_pDockSite->RecalcLayout();
    }
    return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT id)
{
    HINSTANCE resources = AfxGetResourceHandle();
    HRSRC found = ::FindResourceA(resources, MAKEINTRESOURCE(id), RT_TOOLBAR);
    if (found == nullptr || m_hWnd == nullptr)
    {
        return FALSE;
    }
    DWORD size = ::SizeofResource(resources, found);
    auto* words = static_cast<const WORD*>(::LockResource(::LoadResource(resources, found)));
    // The resource must hold four header words and one command ID per button: three buttons need
    // seven words, or 14 bytes.
    if (words == nullptr || size < 4 * sizeof(WORD) || words[0] != 1 ||
        size < (4 + static_cast<DWORD>(words[3])) * sizeof(WORD))
    {
        return FALSE;
    }
    int width = words[1];
    int height = words[2];
    int count = words[3];
    std::vector<TBBUTTON> buttons;
    int image = 0;
    for (int i = 0; i < count; ++i)
    {
        TBBUTTON button = {};
        button.idCommand = words[4 + i];
        // ID 0 is a separator, whose iBitmap is its width in pixels. It uses no image, so images
        // are numbered over command buttons only: IDs 10, 0, 11 give images 0 and 1.
        if (button.idCommand == 0)
        {
            button.fsStyle = TBSTYLE_SEP;
            button.iBitmap = 8;
        }
        else
        {
            button.fsStyle = TBSTYLE_BUTTON;
            button.fsState = TBSTATE_ENABLED;
            button.iBitmap = image++;
        }
        buttons.push_back(button);
    }
    SendMessage(TB_SETBITMAPSIZE, 0, MAKELONG(width, height));
    // Buttons are 7 pixels larger than their images each way: 16 by 15 images give 23 by 22
    // buttons.
    SendMessage(TB_SETBUTTONSIZE, 0, MAKELONG(width + 7, height + 7));
    TBADDBITMAP bitmap = {resources, id};
    // The bitmap with the same resource ID supplies the images, and it is added only when some
    // button uses one.
    if (image > 0 && SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(image), reinterpret_cast<LPARAM>(&bitmap)) == -1)
    {
        return FALSE;
    }
    if (!SendMessage(TB_ADDBUTTONS, buttons.size(), reinterpret_cast<LPARAM>(buttons.data())))
    {
        return FALSE;
    }
    SendMessage(TB_AUTOSIZE);
    if (m_pDockSite != nullptr)
    {
        m_pDockSite->RecalcLayout();
    }
    return TRUE;
}

CToolBarCtrl& CToolBar::GetToolBarCtrl()
{
    // The handle is copied on each call, so the control always names the bar's current window.
    m_control.m_hWnd = m_hWnd;
    return m_control;
}

UINT CToolBar::GetItemID(int index) const
{
    TBBUTTON button = {};
    if (!::SendMessageA(m_hWnd, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button)))
    {
        return 0;
    }
    // Separators and indexes with no button give 0, which OnUpdateCmdUI skips.
    return button.fsStyle & TBSTYLE_SEP ? 0 : static_cast<UINT>(button.idCommand);
}

int CToolBar::CommandToIndex(UINT id) const
{
    return static_cast<int>(::SendMessageA(m_hWnd, TB_COMMANDTOINDEX, id, 0));
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
    CToolCmdUI state;
    state.m_pOther = this;
    // The count is read once. Each non-separator button's ID is set on the state before DoUpdate
    // routes it to the frame's handlers.
    state.m_nIndexMax = static_cast<UINT>(SendMessage(TB_BUTTONCOUNT));
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex)
    {
        state.m_nID = GetItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID != 0)
        {
            state.DoUpdate(target, disableIfNoHandler);
        }
    }
}

int CToolBar::GetHeight() const
{
    RECT rect = {0, 0, 0, 0};
    int count = static_cast<int>(::SendMessageA(m_hWnd, TB_BUTTONCOUNT, 0, 0));
    // The height is the first button's bottom edge plus a 4-pixel margin. With no buttons it is
    // the button height plus 4, so 22-pixel buttons give 26.
    if (count > 0 && ::SendMessageA(m_hWnd, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rect)))
    {
        return rect.bottom + 4;
    }
    LRESULT size = ::SendMessageA(m_hWnd, TB_GETBUTTONSIZE, 0, 0);
    return HIWORD(size) + 4;
}
