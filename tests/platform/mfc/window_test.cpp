// Windows of the framework: messages cracked to the handlers' arguments,
// the rest to the default procedure, objects found by handle, painting a
// bitmap as the splash window does, help and message boxes.

#include "afxdisp.h"
#include "mfc_test_support.h"
#include "standin_com.h"

using namespace mfctest;

namespace
{

// Each handler appends one text line to m_calls that shows the arguments it was given, so a test
// can compare the cracked values with those it sent.
class CCrackedWnd : public CWnd
{
public:
    // Handler calls in order of arrival. The test clears this before each send, so a comparison
    // sees only the calls caused by that message.
    std::vector<std::string> m_calls;
    // OnEraseBkgnd returns this value, and SendMessage hands it back to the sender. The test sets
    // it to FALSE and then to TRUE.
    BOOL m_erase = FALSE;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs)
    {
        // lpszName may be null, so a nameless window still records "create " with an empty name.
        // The first test expects "create cracked".
        m_calls.push_back(std::string("create ") + (cs->lpszName != nullptr ? cs->lpszName : ""));
        // The structure goes on to the base handler, and its answer is returned.
        return CWnd::OnCreate(cs);
    }
    afx_msg void OnSize(UINT type, int cx, int cy)
    {
        // For WM_SIZE the map splits lParam into cx (low word) and cy (high word). MAKELPARAM(640,
        // 480) with SIZE_MAXIMIZED (2) gives "size 2 640 480".
        m_calls.push_back("size " + std::to_string(type) + " " + std::to_string(cx) + " " + std::to_string(cy));
    }
    afx_msg BOOL OnEraseBkgnd(CDC* dc)
    {
        // Records whether a usable device context came with the message. The test sends one from
        // GetDC, so it expects "erase".
        m_calls.push_back(dc != nullptr && dc->m_hDC != nullptr ? "erase" : "erase without a context");
        return m_erase;
    }
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags)
    {
        // ch comes from wParam, repeat from the low word of lParam and flags from its high word.
        // 'a' with MAKELPARAM(3, 0x1E) gives "char 97 3 30".
        m_calls.push_back("char " + std::to_string(ch) + " " + std::to_string(repeat) + " " + std::to_string(flags));
    }
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags)
    {
        // Cracked like OnChar. VK_NEXT (34) with MAKELPARAM(1, 0x151) gives "key 34 1 337".
        m_calls.push_back("key " + std::to_string(key) + " " + std::to_string(repeat) + " " + std::to_string(flags));
    }
    afx_msg void OnTimer(UINT_PTR id)
    {
        m_calls.push_back("timer " + std::to_string(id));
        // Stopping the timer here means no later firing is recorded after the first.
        KillTimer(id);
    }
    afx_msg LRESULT OnPrivate(WPARAM wParam, LPARAM lParam)
    {
        // ON_MESSAGE passes wParam and lParam uncracked.
        m_calls.push_back("private " + std::to_string(wParam) + " " + std::to_string(lParam));
        // This LRESULT reaches the caller of SendMessage, and the test expects 77.
        return 77;
    }
    DECLARE_MESSAGE_MAP()
};

// Each entry routes one message to a handler above. WM_APP + 5 goes through ON_MESSAGE, so its
// handler's result is returned to the sender as is.
BEGIN_MESSAGE_MAP(CCrackedWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_CHAR()
ON_WM_KEYDOWN()
ON_WM_TIMER()
ON_MESSAGE(WM_APP + 5, &CCrackedWnd::OnPrivate)
END_MESSAGE_MAP()

// A window that paints a bitmap of its own size, as the splash window does.
class CPictureWnd : public CWnd
{
public:
    // Must be loaded before the first paint. OnPaint copies its whole size to the window's origin.
    CBitmap m_bitmap;

protected:
    afx_msg void OnPaint()
    {
        CPaintDC dc(this);
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        // SelectObject returns the bitmap that was selected before. It is put back once painting
        // is done, so m_bitmap is not left selected in a context that is about to be destroyed.
        CBitmap* old = memory.SelectObject(&m_bitmap);
        BITMAP info = {};
        m_bitmap.GetBitmap(&info);
        // Copies bmWidth by bmHeight pixels. The test creates the window at exactly that size, so
        // the bitmap fills it.
        dc.BitBlt(0, 0, info.bmWidth, info.bmHeight, &memory, 0, 0, SRCCOPY);
        memory.SelectObject(old);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPictureWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

} // namespace

TEST_F(MfcTest, MessagesAreCrackedToTheHandlersArguments)
{
    CCrackedWnd wnd;
    // The first recorded call must come from OnCreate during CreateEx.
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "cracked", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
    ASSERT_FALSE(wnd.m_calls.empty());
    EXPECT_EQ(wnd.m_calls.front(), "create cracked");
    // Each case gives a message, its parameters, the one line it must record and the result
    // SendMessage must return.
    struct Case
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char* call;
        LRESULT result;
    } cases[] = {
        {WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(640, 480), "size 2 640 480", 0},
        {WM_CHAR, 'a', MAKELPARAM(3, 0x1E), "char 97 3 30", 0},
        {WM_KEYDOWN, VK_NEXT, MAKELPARAM(1, 0x151), "key 34 1 337", 0},
        {WM_APP + 5, 12, 34, "private 12 34", 77},
    };
    for (const Case& c : cases)
    {
        wnd.m_calls.clear();
        EXPECT_EQ(wnd.SendMessage(c.message, c.wParam, c.lParam), c.result) << c.call;
        EXPECT_EQ(wnd.m_calls, std::vector<std::string>{c.call});
    }
    wnd.m_calls.clear();
    // One screen context serves both erase messages and is released after both.
    HDC dc = GetDC(wnd.m_hWnd);
    for (BOOL answer : {FALSE, TRUE})
    {
        wnd.m_erase = answer;
        EXPECT_EQ(wnd.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), answer);
    }
    ReleaseDC(wnd.m_hWnd, dc);
    EXPECT_EQ(wnd.m_calls, (std::vector<std::string>{"erase", "erase"}));

    wnd.m_calls.clear();
    // At 750 ms, one firing falls within the 1000 ms the loop runs.
    wnd.SetTimer(1, 750);
    StandInRunFor(1000);
    EXPECT_EQ(wnd.m_calls, std::vector<std::string>{"timer 1"}) << "once: the handler stops it";

    // What the map does not name goes to the default procedure.
    wnd.SetWindowText("renamed");
    CString text;
    wnd.GetWindowText(text);
    EXPECT_STREQ(text, "renamed");
    EXPECT_EQ(CWnd::FromHandle(wnd.m_hWnd), &wnd);
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
    // DestroyWindow sets m_hWnd to null, so the handle is copied first to check the lookup
    // afterwards.
    HWND hwnd = wnd.m_hWnd;
    wnd.DestroyWindow();
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

TEST_F(MfcTest, APopupCentredPaintsItsBitmap)
{
    CPictureWnd wnd;
    ASSERT_TRUE(wnd.m_bitmap.LoadBitmap(kToolBar));
    BITMAP info = {};
    // GetBitmap returns the count of bytes it wrote, which equals sizeof(BITMAP) when it succeeds.
    ASSERT_EQ(wnd.m_bitmap.GetBitmap(&info), static_cast<int>(sizeof info));
    // A popup has no frame, so the window, and the area the bitmap is copied to, is exactly the
    // size of the bitmap.
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, 0, 0, info.bmWidth, info.bmHeight,
                             nullptr, nullptr));
    wnd.CenterWindow();
    CRect rect;
    wnd.GetWindowRect(&rect);
    // Centred with integer division: a 100-pixel-wide window on a 1024-pixel screen has its left
    // edge at 462.
    EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - info.bmWidth) / 2);
    EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - info.bmHeight) / 2);
    wnd.Invalidate();
    wnd.UpdateWindow();
    EXPECT_EQ(StandInWindowPixel(wnd.m_hWnd, 8, 8), RGB(0x20, 0x00, 0x40));
    EXPECT_EQ(StandInWindowPixel(wnd.m_hWnd, 16 + 8, 8), RGB(0x40, 0x00, 0x40));
    EXPECT_EQ(StandInWindowPixel(wnd.m_hWnd, 0, 0), RGB(0xC0, 0xC0, 0xC0));
    wnd.DestroyWindow();
}

TEST_F(MfcTest, HelpAndMessageBoxesGoThroughTheApplication)
{
    CTestApp app;
    // The frame and the help and message routing exist only after both initialisation steps
    // succeed.
    ASSERT_TRUE(app.InitApplication() && app.InitInstance());
    StandInClearRecords();
    // ID_HELP_FINDER sent to the frame must turn into exactly one help request for HELP_FINDER,
    // owned by the frame.
    app.Frame()->SendMessage(WM_COMMAND, ID_HELP_FINDER);
    ASSERT_EQ(StandInHelpRequests().size(), 1u);
    EXPECT_EQ(StandInHelpRequests()[0].command, static_cast<UINT>(HELP_FINDER));
    EXPECT_EQ(StandInHelpRequests()[0].hwnd, app.Frame()->m_hWnd);

    // Given a resource id, AfxMessageBox shows the loaded string. The application's title is the
    // caption, and the main frame is the owner.
    AfxMessageBox(kZoomIn, MB_OK | MB_ICONEXCLAMATION);
    AfxMessageBox("Unable to open file");
    ASSERT_EQ(StandInMessageBoxes().size(), 2u);
    EXPECT_EQ(StandInMessageBoxes()[0].text, "Zoom in\nZoom In");
    EXPECT_EQ(StandInMessageBoxes()[0].caption, "Keplan");
    EXPECT_EQ(StandInMessageBoxes()[0].owner, app.Frame()->m_hWnd);
    EXPECT_EQ(StandInMessageBoxes()[1].text, "Unable to open file");
    EXPECT_EQ(AfxGetMainWnd(), app.Frame());
    EXPECT_EQ(AfxGetApp(), &app);
}
