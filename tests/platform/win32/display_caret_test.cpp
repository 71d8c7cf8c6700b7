// The caret on an X display, under an Xvfb the program starts, with and
// without a window manager: what the person sees of the field that has
// the keyboard, looked at on the X window's own pixels while the keys
// arrive as X events.

#include "display_support.h"
#include "x_person.h"
#include "xvfb_main.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace
{

// A dialog-like frame with a field (an edit, or the field of a drop-down
// combo box as the Font dialog has) and a button, on the display; the
// parameter says whether twm manages it.
class CaretOnADisplay : public displaytest::DisplayUnderAManager
{
protected:
    void SetUp() override
    {
        displaytest::DisplayUnderAManager::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        StandInSetMessageWaitLimit(15000);
    }

    // Runs the message loop, the frame's keys working it as a dialog's,
    // until the condition holds or the time is up.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds longest = std::chrono::seconds(10))
    {
        return displaytest::TakeInputUntil(m_frame, done, longest);
    }
    // The loop run for a while.
    void RunFor(std::chrono::milliseconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        RunUntil([&] { return std::chrono::steady_clock::now() >= end; }, time + std::chrono::seconds(1));
    }

    void MakeFrame(const char* fieldClass, DWORD fieldStyle)
    {
        m_frame = CreateWindowExA(0, "STATIC", "Caret", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 300, 160, nullptr,
                                  nullptr, nullptr, nullptr);
        m_field = CreateWindowExA(0, fieldClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | fieldStyle, 20, 20, 200,
                                  120, m_frame, reinterpret_cast<HMENU>(1), nullptr, nullptr);
        m_button = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20, 70, 60, 24, m_frame,
                                   reinterpret_cast<HMENU>(2), nullptr, nullptr);
        SetFocus(m_field);
        ASSERT_TRUE(RunUntil([&] { return StandInDisplayWindow(m_frame) != 0 && Viewable(m_x, XWindow()); }));
    }
    ::Window XWindow() const { return StandInDisplayWindow(m_frame); }

    // Where the caret would show in the X window now, and whether the X
    // window shows it there: its rectangle the field's own pixels
    // inverted. Empty when there is no caret.
    std::optional<bool> CaretSeen(POINT* at = nullptr)
    {
        const StandInCaretState caret = StandInGetCaret();
        if (!caret.exists || caret.owner != m_field)
            return std::nullopt;
        RECT window;
        GetWindowRect(m_frame, &window);
        POINT corner = caret.position;
        ClientToScreen(m_field, &corner);
        corner = {corner.x - window.left, corner.y - window.top};
        if (at != nullptr)
            *at = caret.position;
        XSync(m_x, False);
        XImage* image = XGetImage(m_x, XWindow(), corner.x, corner.y, static_cast<unsigned>(caret.width),
                                  static_cast<unsigned>(caret.height), AllPlanes, ZPixmap);
        if (image == nullptr)
            return std::nullopt;
        bool inverted = true;
        for (int y = 0; y < caret.height && inverted; ++y)
            for (int x = 0; x < caret.width && inverted; ++x)
            {
                const COLORREF drawn = StandInWindowPixel(m_field, caret.position.x + x, caret.position.y + y);
                const uint32_t own = (GetRValue(drawn) << 16) | (GetGValue(drawn) << 8) | GetBValue(drawn);
                inverted = (XGetPixel(image, x, y) & 0xFFFFFF) == (own ^ 0xFFFFFFu);
            }
        XDestroyImage(image);
        return inverted;
    }

    // Twelve looks at the X window over one and a half seconds, as the
    // person would: how many showed the caret and how many did not.
    std::pair<int, int> LookTwelveTimes(POINT* at = nullptr)
    {
        int seen = 0;
        int unseen = 0;
        for (int look = 0; look < 12; ++look)
        {
            RunFor(std::chrono::milliseconds(125));
            POINT where = {};
            const std::optional<bool> shown = CaretSeen(&where);
            if (shown.has_value() && *shown)
            {
                ++seen;
                if (at != nullptr)
                    *at = where;
            }
            else
                ++unseen;
        }
        return {seen, unseen};
    }

    HWND m_frame = nullptr;
    HWND m_field = nullptr;
    HWND m_button = nullptr;
};

struct CField
{
    const char* name;
    const char* className;
    DWORD style;
};

// The person types, moves the caret back with Left and Tabs away: the
// field shows a blinking caret after the typing, moved after Left, and
// none once the button has the keyboard.
TEST_P(CaretOnADisplay, TheFieldWithTheKeyboardShowsItsCaretBlinking)
{
    for (const CField& field : {CField{"an edit", "EDIT", ES_AUTOHSCROLL | WS_BORDER},
                                CField{"a drop-down combo box", "COMBOBOX", CBS_DROPDOWN}})
    {
        SCOPED_TRACE(field.name);
        MakeFrame(field.className, field.style);
        const ::Window window = XWindow();
        TypeKeys(m_x, window, "page12");
        ASSERT_TRUE(RunUntil([&] { return GetWindowTextLengthA(m_field) == 6; }));
        POINT typed = {};
        const auto [seen, unseen] = LookTwelveTimes(&typed);
        EXPECT_GE(seen, 2) << "the caret shows";
        EXPECT_GE(unseen, 2) << "and blinks";
        EXPECT_GT(typed.x, 20) << "after the text typed";
        if (field.className == std::string("EDIT"))
        {
            PressKey(m_x, window, XK_Left);
            PressKey(m_x, window, XK_Left);
            ASSERT_TRUE(RunUntil([&] { return StandInGetCaret().position.x < typed.x; }));
            POINT moved = {};
            const auto [seenMoved, unseenMoved] = LookTwelveTimes(&moved);
            EXPECT_GE(seenMoved, 2) << "the caret shows after Left";
            EXPECT_GE(unseenMoved, 2);
            EXPECT_LT(moved.x, typed.x) << "two letters back";
        }
        PressKey(m_x, window, XK_Tab);
        ASSERT_TRUE(RunUntil([&] { return GetFocus() == m_button; }));
        const auto [seenAway, unseenAway] = LookTwelveTimes();
        EXPECT_EQ(seenAway, 0) << "no caret once the button has the keyboard";
        EXPECT_FALSE(StandInGetCaret().exists);
        DestroyWindow(m_frame);
        RunUntil([&] { return !Viewable(m_x, window); });
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, CaretOnADisplay, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "UnderTwm" : "Alone"; });

} // namespace

int main(int argc, char** argv)
{
    return RunTestsUnderXvfb(argc, argv);
}
