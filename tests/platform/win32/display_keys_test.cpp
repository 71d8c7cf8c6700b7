// The person's own keyboard layout on an X display: real key presses (the
// XTest extension's) on a server set to the US, German and French layouts
// type what each layout has on the key, with Shift, AltGr and dead keys,
// and Ctrl and Alt keep reaching accelerators and mnemonics by the letter
// the layout puts on the key.

#include "display_support.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XKBstr.h>
#include <X11/extensions/XTest.h>

#include <string>
#include <vector>

using namespace usertest;

namespace displaytest
{
namespace
{

// Keys by their place on the keyboard, as the server's (evdev) key codes.
constexpr unsigned kShift = 50;
constexpr unsigned kControl = 37;
constexpr unsigned kAlt = 64;
constexpr unsigned kRightAlt = 108; // AltGr where the layout has one
constexpr unsigned kEscape = 9;
constexpr unsigned kLeft = 113;
constexpr unsigned kNumLock = 77;
constexpr unsigned kKeypad1 = 87;
constexpr unsigned kBackQuote = 49; // left of 1
constexpr unsigned kSix = 15;
constexpr unsigned kSeven = 16;
constexpr unsigned kMinus = 20;
constexpr unsigned kQ = 24;
constexpr unsigned kE = 26;
constexpr unsigned kP = 33;
constexpr unsigned kBracketLeft = 34;
constexpr unsigned kF = 41;
constexpr unsigned kSemicolon = 47;

constexpr WORD kEditId = 100;
constexpr WORD kFitId = 101;
constexpr WORD kPrintCommand = 200;

// A key pressed with others held about it.
struct Stroke
{
    std::vector<unsigned> held;
    unsigned key;
};

// Sets the server's keyboard layout as setxkbmap does, by the components
// its rules give for a PC keyboard.
bool SetLayout(::Display* x, const std::string& layout)
{
    std::string keycodes = "evdev+aliases(qwerty)";
    std::string types = "complete";
    std::string compat = "complete";
    std::string symbols = "pc+" + layout + "+inet(evdev)";
    XkbComponentNamesRec names = {};
    names.keycodes = keycodes.data();
    names.types = types.data();
    names.compat = compat.data();
    names.symbols = symbols.data();
    const unsigned parts = XkbGBN_AllComponentsMask & ~XkbGBN_GeometryMask;
    XkbDescPtr keyboard = XkbGetKeyboardByName(x, XkbUseCoreKbd, &names, parts, parts, True);
    if (keyboard == nullptr)
        return false;
    XkbFreeKeyboard(keyboard, XkbAllComponentsMask, True);
    XSync(x, False);
    return true;
}

// The person's strokes, as the keyboard sends them to the window with the
// keyboard's focus.
void Press(::Display* x, const std::vector<Stroke>& strokes)
{
    for (const Stroke& stroke : strokes)
    {
        for (unsigned held : stroke.held)
            XTestFakeKeyEvent(x, held, True, CurrentTime);
        XTestFakeKeyEvent(x, stroke.key, True, CurrentTime);
        XTestFakeKeyEvent(x, stroke.key, False, CurrentTime);
        for (auto held = stroke.held.rbegin(); held != stroke.held.rend(); ++held)
            XTestFakeKeyEvent(x, *held, False, CurrentTime);
    }
    XFlush(x);
}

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
