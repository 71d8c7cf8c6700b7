// ATL windows: message maps, superclasses, the final message and dialogs.

#include "atlwin.h"
#include "standin_process.h"
#include "standin_resource.h"
#include "standin_user.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

// The module object ATL code refers to; ModalDialog initialises it with the current module before
// the dialog is created.
CComModule _Module;

namespace
{

constexpr UINT kPing = WM_USER + 1;

// Records what the message map routes to it: the sizes from WM_SIZE, the commands from id 100, and
// the handle passed to OnFinalMessage.
class CProbe : public CWindowImpl<CProbe>
{
public:
    BEGIN_MSG_MAP(CProbe)
    MESSAGE_HANDLER(kPing, OnPing)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    COMMAND_ID_HANDLER(100, OnCommand)
    END_MSG_MAP()

    LRESULT OnPing(UINT, WPARAM wParam, LPARAM, BOOL& handled)
    {
        handled = wParam != 0; // a zero goes on to the default procedure
        // A ping of 21 comes back as 42.
        return static_cast<LRESULT>(wParam * 2);
    }
    LRESULT OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        // The low word of lParam is the width and the high word the height, so moving the window
        // to 60 by 30 records "60x30".
        sizes.push_back(std::to_string(LOWORD(lParam)) + "x" + std::to_string(HIWORD(lParam)));
        return 0;
    }
    LRESULT OnCommand(WORD code, WORD id, HWND, BOOL&)
    {
        // Recorded as id/code: MAKELONG(100, 7) gives "100/7". Id 101 has no entry in the map, so
        // nothing is recorded for it.
        commands.push_back(std::to_string(id) + "/" + std::to_string(code));
        return 0;
    }
    void OnFinalMessage(HWND hwnd) override { finalWindow = hwnd; }

    std::vector<std::string> sizes;
    std::vector<std::string> commands;
    HWND finalWindow = nullptr;
};

class CUpperEdit : public CWindowImpl<CUpperEdit>
{
public:
    // A null class name makes ATL generate one that starts with "ATL:"; the edit class's procedure
    // becomes m_pfnSuperWindowProc.
    DECLARE_WND_SUPERCLASS(nullptr, "EDIT")

    BEGIN_MSG_MAP(CUpperEdit)
    MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
    END_MSG_MAP()

    LRESULT OnSetText(UINT message, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        std::string text = reinterpret_cast<const char*>(lParam);
        for (char& c : text)
        {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // DefWindowProc passes the upper-cased copy on to the edit's own procedure, which stores
        // it. The local string outlives the call.
        return DefWindowProc(message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
    }
};

TEST(AtlWindow, MessageMapAndDefaultProcedure)
{
    CProbe probe;
    RECT rect{10, 10, 210, 110};
    ASSERT_NE(probe.Create(nullptr, rect, "probe", WS_OVERLAPPEDWINDOW), nullptr);
    EXPECT_TRUE(probe.IsWindow());
    EXPECT_EQ(probe.SendMessage(kPing, 21), 42);
    EXPECT_EQ(probe.SendMessage(kPing, 0), 0) << "left to the default procedure";
    probe.SendMessage(WM_COMMAND, MAKELONG(100, 7), 0);
    probe.SendMessage(WM_COMMAND, MAKELONG(101, 7), 0);
    EXPECT_EQ(probe.commands, std::vector<std::string>{"100/7"});
    EXPECT_TRUE(probe.SetWindowText("title"));
    char text[32] = {};
    probe.GetWindowText(text, sizeof text);
    EXPECT_STREQ(text, "title");

    // A child of the probe is its child window.
    CProbe child;
    RECT childRect{0, 0, 50, 40};
    ASSERT_NE(child.Create(probe, childRect, nullptr, WS_CHILD | WS_VISIBLE), nullptr);
    EXPECT_EQ(child.GetParent(), probe.m_hWnd);
    // Resizing sends WM_SIZE, so at least one size is recorded before the check.
    child.MoveWindow(0, 0, 60, 30);
    ASSERT_FALSE(child.sizes.empty());
    EXPECT_EQ(child.sizes.back(), "60x30");

    HWND hwnd = probe.m_hWnd;
    // Destroying the parent also destroys the child, so both get their final message and the
    // child's handle is cleared.
    EXPECT_TRUE(probe.DestroyWindow());
    EXPECT_EQ(probe.finalWindow, hwnd);
    EXPECT_NE(child.finalWindow, nullptr) << "the child went with its parent";
    EXPECT_EQ(child.m_hWnd, nullptr);
}

TEST(AtlWindow, SuperclassWithGeneratedName)
{
    CUpperEdit edit;
    ASSERT_NE(edit.Create(nullptr, nullptr, "", WS_OVERLAPPED), nullptr);
    // rfind with position 0 finds the prefix only at the start, so a result of 0 means the
    // generated name begins with "ATL:".
    EXPECT_EQ(CUpperEdit::GetWndClassInfo().generated.rfind("ATL:", 0), 0u);
    EXPECT_NE(edit.m_pfnSuperWindowProc, nullptr);
    edit.SetWindowText("mixed Case");
    char text[32] = {};
    edit.GetWindowText(text, sizeof text);
    EXPECT_STREQ(text, "MIXED CASE") << "handled by the map, stored by the edit class";
    edit.DestroyWindow();
}

class CNameDialog : public CDialogImpl<CNameDialog>
{
public:
    enum
    {
        // The resource id the template is added under in ModalDialog; DoModal looks it up through
        // _Module.
        IDD = 300
    };

    BEGIN_MSG_MAP(CNameDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDOK, OnOk)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
    {
        initialised = true;
        return TRUE;
    }
    LRESULT OnOk(WORD, WORD, HWND, BOOL&)
    {
        char text[32] = {};
        // 301 is the id of the edit item in the template.
        GetDlgItemText(301, text, sizeof text);
        name = text;
        // 42 becomes the return value of DoModal.
        EndDialog(42);
        return 0;
    }

    std::string name;
    bool initialised = false;
};

TEST(AtlWindow, ModalDialog)
{
    _Module.Init(nullptr, StandInCurrentModule());
    StandInDialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION;
    dialog.cx = 100;
    dialog.cy = 50;
    dialog.caption = "Name";
    StandInDialogItem edit;
    edit.windowClass = "EDIT";
    edit.id = 301;
    edit.cx = 80;
    edit.cy = 14;
    dialog.items.push_back(edit);
    ASSERT_TRUE(StandInAddDialog(StandInCurrentModule(), MAKEINTRESOURCEA(CNameDialog::IDD), dialog));

    // The script runs once the dialog is up: it types into the edit and sends IDOK, which OnOk
    // handles to end the dialog.
    StandInScriptDialog(StandInCurrentModule(), MAKEINTRESOURCEA(CNameDialog::IDD),
                        {StandInCall([](HWND hwnd) {
                            SetDlgItemTextA(hwnd, 301, "typed");
                            SendMessageA(hwnd, WM_COMMAND, IDOK, 0);
                        })});
    CNameDialog nameDialog;
    EXPECT_EQ(nameDialog.DoModal(), 42);
    EXPECT_TRUE(nameDialog.initialised);
    EXPECT_EQ(nameDialog.name, "typed");
    // After EndDialog the dialog's window is gone and its handle is cleared.
    EXPECT_EQ(nameDialog.m_hWnd, nullptr);
}

} // namespace
