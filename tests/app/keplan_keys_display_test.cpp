// The person's own keyboard layout in the viewer on an X display: real key
// presses (the XTest extension's) on a server set to the German and French
// layouts reach the program's menus by the letters the layout has on the
// keys, and type what the layout has on them into a text markup, which the
// markup file keeps in Windows-1252.

#include "keplan_display_support.h"
#include "x_keyboard.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace keplantest;

namespace
{

// The contents of the first file in the folder whose name starts with the
// text, once it holds the marker; empty when none does within ten seconds.
std::string FileWith(const std::filesystem::path& folder, const std::string& name, const std::string& marker)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end)
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        {
            if (entry.path().filename().string().rfind(name, 0) != 0)
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
            if (content.find(marker) != std::string::npos)
                return content;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// Whether the keyboard's focus is on the window or one of its own within a
// few seconds.
bool HasKeyboard(::Display* x, ::Window window)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end)
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(x, &focus, &revert);
        for (::Window at = focus; at != 0 && at != DefaultRootWindow(x);)
        {
            if (at == window)
                return true;
            ::Window root = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(x, at, &root, &parent, &children, &count))
                break;
            XFree(children);
            at = parent;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

struct CLayoutCase
{
    const char* layout;
    std::vector<Stroke> typed;  // into the text markup
    std::string text;           // what the markup file keeps of it
    std::vector<Stroke> saveAs; // Alt+M, A: Markup, Save As
};

void PrintTo(const CLayoutCase& c, std::ostream* out)
{
    *out << c.layout;
}

class KeplanLayouts : public KeplanOnADisplay, public testing::WithParamInterface<CLayoutCase>
{
};

// With a new markup and the text tool chosen, the person drags a box in the
// view and types into it, ends the text with Ctrl+Enter and saves the markup
// through Markup, Save As; then opens the File menu with Alt+F and Print
// with Ctrl+P and leaves both with Escape.
TEST_P(KeplanLayouts, KeysTypeIntoATextMarkupWhatTheLayoutHasOnThem)
{
    const CLayoutCase& c = GetParam();
    ::Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(x, &event, &error, &major, &minor) || !SetLayout(x, c.layout))
    {
        XCloseDisplay(x);
        GTEST_SKIP() << "the display has no XTest or no " << c.layout << " layout";
    }
    std::ofstream(root / "run.steps") << "command 32772\nbutton 32813\n";
    std::string failure;
    const CProgramRun run =
        ThePlanWorkedByAPerson(root, program,
                               [&](const CPerson& at, ::Window frame)
                               {
                                   at.SettledPicture(frame); // the drawing shown, the steps done
                                   if (!HasKeyboard(x, frame))
                                   {
                                       failure = "the program's window did not get the keyboard";
                                       return;
                                   }
                                   const POINT corner = at.Place(frame);
                                   const int left = corner.x + at.Width(frame) / 3;
                                   const int top = corner.y + 200;
                                   XTestFakeMotionEvent(x, -1, left, top, CurrentTime);
                                   XTestFakeButtonEvent(x, Button1, True, CurrentTime);
                                   XTestFakeMotionEvent(x, -1, left + 100, top + 40, CurrentTime);
                                   XTestFakeMotionEvent(x, -1, left + 200, top + 80, CurrentTime);
                                   XTestFakeButtonEvent(x, Button1, False, CurrentTime);
                                   Press(x, c.typed);
                                   Press(x, {{{kControl}, kReturn}});
                                   Press(x, c.saveAs);
                                   const ::Window saveAs = at.Find("Save As", 10);
                                   if (saveAs == 0)
                                   {
                                       failure = "Markup, Save As did not open its dialog";
                                       return;
                                   }
                                   at.Type(saveAs, "typed");
                                   at.Key(saveAs, XK_Return);
                                   if (!at.Gone(saveAs))
                                   {
                                       failure = "Save As stayed";
                                       return;
                                   }
                                   if (FileWith(root, "typed", "<TEXT '").empty())
                                   {
                                       failure = "no markup was saved";
                                       return;
                                   }
                                   Press(x, {{{kAlt}, kF}});
                                   if (at.FindPopup() == 0)
                                   {
                                       failure = "Alt+F did not open the File menu";
                                       return;
                                   }
                                   Press(x, {{{}, kEscape}, {{}, kEscape}});
                                   Press(x, {{{kControl}, kP}});
                                   const ::Window print = at.Find("Print", 10);
                                   if (print == 0)
                                   {
                                       failure = "Ctrl+P did not open Print";
                                       return;
                                   }
                                   Press(x, {{{}, kEscape}});
                                   if (!at.Gone(print))
                                   {
                                       failure = "Escape left Print open";
                                       return;
                                   }
                               },
                               failure, {"KEPLAN_SCRIPT=" + (root / "run.steps").string()});
    XCloseDisplay(x);
    ASSERT_EQ(failure, "") << run.err;
    EXPECT_NE(FileWith(root, "typed", "<TEXT '" + c.text + "'").size(), 0u)
        << FileWith(root, "typed", "<TEXT '");
}

// The keys are named by their place on a US keyboard: on the German layout
// Shift+7 is '/', ; is o-umlaut, - is sharp s, AltGr+E the euro sign and `
// a dead circumflex; on the French one Shift+. is '/', Shift+[ a dead
// diaeresis and [ a dead circumflex, and M and A lie where ; and Q are.
INSTANTIATE_TEST_SUITE_P(Layouts, KeplanLayouts,
                         testing::Values(CLayoutCase{"de",
                                                     {{{kShift}, kSeven},
                                                      {{}, kSemicolon},
                                                      {{}, kMinus},
                                                      {{kRightAlt}, kE},
                                                      {{}, kBackQuote},
                                                      {{}, kE}},
                                                     "/\xF6\xDF\x80\xEA",
                                                     {{{kAlt}, kM}, {{}, kA}}},
                                         CLayoutCase{"fr",
                                                     {{{kShift}, kPeriod},
                                                      {{kShift}, kBracketLeft},
                                                      {{}, kO},
                                                      {{kRightAlt}, kE},
                                                      {{}, kBracketLeft},
                                                      {{}, kE}},
                                                     "/\xF6\x80\xEA",
                                                     {{{kAlt}, kSemicolon}, {{}, kQ}}}),
                         [](const testing::TestParamInfo<CLayoutCase>& info)
                         { return std::string(info.param.layout); });

} // namespace
