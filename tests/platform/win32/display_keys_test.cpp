// The person's own keyboard layout on an X display: real key presses (the
// XTest extension's) on a server set to the US, German and French layouts
// type what each layout has on the key, with Shift, AltGr and dead keys,
// and Ctrl and Alt keep reaching accelerators and mnemonics by the letter
// the layout puts on the key.

#include "display_support.h"
#include "x_keyboard.h"

#include <string>
#include <vector>

using namespace usertest;

namespace displaytest
{
namespace
{

constexpr WORD kEditId = 100;
constexpr WORD kFitId = 101;
constexpr WORD kPrintCommand = 200;

std::vector<WORD>& Commands()
{
    static std::vector<WORD> commands;
    return commands;
}

INT_PTR CALLBACK KeysDialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    // The edit field's notices are no commands.
    if (message == WM_COMMAND && LOWORD(wParam) != kEditId)
        Commands().push_back(LOWORD(wParam));
    return message == WM_INITDIALOG || message == WM_COMMAND;
}

// Each layout's keys in an edit field of a dialog, the field's text after
// them out, with the characters of dead keys (WM_DEADCHAR) and the commands
// (an accelerator's, a mnemonic's button) they gave. The keys are named by
// their place on a US keyboard; the text is in the system code page
// (Windows-1252), where a character it has not is '?'.
TEST_F(Display, KeysTypeWhatTheLayoutHasOnThem)
{
    struct Case
    {
        const char* layout;
        const char* keys;
        std::vector<Stroke> strokes;
        std::string text;
        std::string dead;
        std::vector<WORD> commands;
    };
    const Case cases[] = {
        {"us", "Shift+7", {{{kShift}, kSeven}}, "&", "", {}},
        {"us", ";", {{{}, kSemicolon}}, ";", "", {}},
        {"us", "-", {{{}, kMinus}}, "-", "", {}},
        {"us", "Right Alt+E", {{{kRightAlt}, kE}}, "", "", {}},
        {"us", "Right Alt+Q", {{{kRightAlt}, kQ}}, "", "", {}},
        {"us", "Shift+6 then E", {{{kShift}, kSix}, {{}, kE}}, "^e", "", {}},
        {"us", "Ctrl+P", {{{kControl}, kP}}, "", "", {kPrintCommand}},
        {"us", "Alt+F", {{{kAlt}, kF}}, "", "", {kFitId}},
        {"us", "E, Left, P", {{{}, kE}, {{}, kLeft}, {{}, kP}}, "pe", "", {}},
        {"us", "Num Lock, keypad 1, Num Lock", {{{}, kNumLock}, {{}, kKeypad1}, {{}, kNumLock}}, "1", "", {}},

        {"de", "Shift+7", {{{kShift}, kSeven}}, "/", "", {}},
        {"de", "; (\xF6)", {{{}, kSemicolon}}, "\xF6", "", {}},
        {"de", "- (\xDF)", {{{}, kMinus}}, "\xDF", "", {}},
        {"de", "AltGr+E", {{{kRightAlt}, kE}}, "\x80", "", {}},
        {"de", "AltGr+Q", {{{kRightAlt}, kQ}}, "@", "", {}},
        {"de", "` (dead ^) then E", {{{}, kBackQuote}, {{}, kE}}, "\xEA", "^", {}},
        {"de", "Ctrl+P", {{{kControl}, kP}}, "", "", {kPrintCommand}},
        {"de", "Alt+F", {{{kAlt}, kF}}, "", "", {kFitId}},
        {"de", "E, Left, P", {{{}, kE}, {{}, kLeft}, {{}, kP}}, "pe", "", {}},
        {"de", "AltGr+P: no Ctrl+P", {{{kRightAlt}, kP}}, "\xFE", "", {}},
        {"de", "AltGr+F (d with stroke): no Alt+F", {{{kRightAlt}, kF}}, "?", "", {}},

        {"fr", "Shift+7", {{{kShift}, kSeven}}, "7", "", {}},
        {"fr", "; (m)", {{{}, kSemicolon}}, "m", "", {}},
        {"fr", "-", {{{}, kMinus}}, ")", "", {}},
        {"fr", "AltGr+E", {{{kRightAlt}, kE}}, "\x80", "", {}},
        {"fr", "AltGr+Q (a)", {{{kRightAlt}, kQ}}, "\xE6", "", {}},
        {"fr", "[ (dead ^) then E", {{{}, kBracketLeft}, {{}, kE}}, "\xEA", "^", {}},
        {"fr", "Ctrl+P", {{{kControl}, kP}}, "", "", {kPrintCommand}},
        {"fr", "Alt+F", {{{kAlt}, kF}}, "", "", {kFitId}},
        {"fr", "E, Left, P", {{{}, kE}, {{}, kLeft}, {{}, kP}}, "pe", "", {}},
    };
    StandInAddDialog(GetModuleHandleA(nullptr), "KEYS",
                     StandInDialogTemplate::Modal(
                         "Keys", 200, 60,
                         {StandInDialogItem::Control("EDIT", "", kEditId, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7,
                                                     7, 120, 14),
                          StandInDialogItem::Control("BUTTON", "&Fit", kFitId, BS_PUSHBUTTON | WS_TABSTOP, 7, 30,
                                                     50, 14),
                          StandInDialogItem::Control("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 140,
                                                     30, 50, 14)}));
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), "KEYS", nullptr, KeysDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    SetActiveWindow(dialog);
    HWND edit = GetDlgItem(dialog, kEditId);
    ACCEL print = {FVIRTKEY | FCONTROL, 'P', kPrintCommand};
    HACCEL accelerators = CreateAcceleratorTableA(&print, 1);
    std::string dead;
    // The program's loop: accelerators first, then the dialog's keys.
    auto takeInputUntil = [&](const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, nullptr);
        MSG msg;
        bool held = done();
        while (!held && std::chrono::steady_clock::now() < end && GetMessageA(&msg, nullptr, 0, 0) > 0)
        {
            if (msg.message == WM_DEADCHAR)
                dead += static_cast<char>(msg.wParam);
            if (!TranslateAcceleratorA(dialog, accelerators, &msg) && !IsDialogMessageA(dialog, &msg))
            {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            held = done();
        }
        KillTimer(nullptr, timer);
        return held;
    };
    ASSERT_TRUE(takeInputUntil([&] { return StandInDisplayWindow(dialog) != 0; }));
    const ::Window window = StandInDisplayWindow(dialog);
    ASSERT_TRUE(takeInputUntil(
        [&]
        {
            ::Window focus = 0;
            int revert = 0;
            XGetInputFocus(m_x, &focus, &revert);
            return focus == window;
        }))
        << "the dialog has the keyboard";
    std::string layout;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.layout) + " " + c.keys);
        if (layout != c.layout)
        {
            layout = c.layout;
            ASSERT_TRUE(SetLayout(m_x, layout));
        }
        SetWindowTextA(edit, "");
        SetFocus(edit);
        Commands().clear();
        dead.clear();
        // Escape after the keys: its Cancel tells that they all came.
        std::vector<Stroke> strokes = c.strokes;
        strokes.push_back({{}, kEscape});
        Press(m_x, strokes);
        ASSERT_TRUE(takeInputUntil([] { return !Commands().empty() && Commands().back() == IDCANCEL; }));
        Commands().pop_back();
        char text[64] = {};
        GetWindowTextA(edit, text, sizeof text);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(dead, c.dead);
        EXPECT_EQ(Commands(), c.commands);
    }
    DestroyAcceleratorTable(accelerators);
    DestroyWindow(dialog);
}

} // namespace
} // namespace displaytest
