// The viewer on an X display, alone and under twm: the person opens Go To
// by the keys alone and sees in its field where typing goes, a caret that
// blinks on the screen and moves with Home.

#include "keplan_display_support.h"
#include "window_manager.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

using namespace keplantest;

namespace
{

// An X window's pixels, 0xRRGGBB, row by row.
struct CLook
{
    int width = 0;
    int height = 0;
    std::vector<unsigned long> pixels;
};

CLook LookAt(const CPerson& at, ::Window window)
{
    CLook look;
    look.width = at.Width(window);
    look.height = at.Height(window);
    look.pixels = at.Picture(window);
    if (look.pixels.size() != static_cast<size_t>(look.width) * static_cast<size_t>(look.height))
        return CLook();
    return look;
}

// Where two looks differ: the bounding box of the pixels, each changed by
// inversion; empty when the looks are the same or differ otherwise.
std::optional<RECT> InvertedBetween(const CLook& a, const CLook& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.empty() || a.pixels == b.pixels)
        return std::nullopt;
    RECT box = {a.width, a.height, -1, -1};
    for (int y = 0; y < a.height; ++y)
        for (int px = 0; px < a.width; ++px)
        {
            const size_t i = static_cast<size_t>(y) * a.width + px;
            if (a.pixels[i] == b.pixels[i])
                continue;
            if ((a.pixels[i] ^ b.pixels[i]) != 0xFFFFFF)
                return std::nullopt;
            box = {std::min<LONG>(box.left, px), std::min<LONG>(box.top, y), std::max<LONG>(box.right, px + 1),
                   std::max<LONG>(box.bottom, y + 1)};
        }
    return box;
}

// Twelve looks over one and a half seconds: the caret's box where the
// looks differ by a blinking caret alone, none when nothing blinks.
std::optional<RECT> BlinkingCaret(const CPerson& at, ::Window window)
{
    std::vector<CLook> looks;
    for (int look = 0; look < 12; ++look)
    {
        looks.push_back(LookAt(at, window));
        std::this_thread::sleep_for(std::chrono::milliseconds(125));
    }
    std::optional<RECT> caret;
    for (size_t i = 1; i < looks.size(); ++i)
    {
        if (looks[i].pixels == looks[0].pixels)
            continue;
        const std::optional<RECT> box = InvertedBetween(looks[0], looks[i]);
        if (!box.has_value() || (caret.has_value() && !EqualRect(&*caret, &*box)))
            return std::nullopt;
        caret = box;
    }
    return caret;
}

// A caret blinking in a still picture that stands elsewhere than `moved`
// (where it was before the keys that move it), looked for until it shows
// or the seconds pass: the program takes the keys in its own time.
std::optional<RECT> BlinkingCaretAway(const CPerson& at, ::Window window, const std::optional<RECT>& moved)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::optional<RECT> caret;
    do
    {
        caret = BlinkingCaret(at, window);
        if (caret.has_value() && (!moved.has_value() || !EqualRect(&*caret, &*moved)))
            return caret;
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

using KeplanCaret = AloneOrUnderTwm<KeplanOnADisplay>;

// Alt and P, then G, open Go To with its page selected: the field shows a
// blinking caret, which Home takes to the field's start.
TEST_P(KeplanCaret, GoToShowsWhereTypingGoes)
{
    std::string failure;
    std::optional<RECT> typed;
    std::optional<RECT> home;
    const CProgramRun run = ThePlanWorkedByAPerson(
        root, program,
        [&](const CPerson& at, ::Window frame)
        {
            at.SettledPicture(frame); // the drawing shown
            at.AltKey(frame, XK_p);
            if (at.FindPopup() == 0)
            {
                failure = "the Page menu did not open";
                return;
            }
            at.Key(frame, XK_g);
            const ::Window dialog = at.Find("Go to Page (1 - 11)", 10);
            if (dialog == 0)
                failure = "Go To did not show";
            else
            {
                const std::optional<RECT> opened = BlinkingCaretAway(at, dialog, std::nullopt);
                at.Key(dialog, XK_1);
                at.Key(dialog, XK_0);
                typed = BlinkingCaretAway(at, dialog, opened);
                at.Key(dialog, XK_Home);
                home = BlinkingCaretAway(at, dialog, typed);
                at.Key(dialog, XK_Escape);
                if (!at.Gone(dialog))
                    failure = "Escape left Go To open";
            }
        },
        failure);
    EXPECT_EQ(failure, "") << run.err;
    ASSERT_TRUE(typed.has_value()) << "a caret blinks after the typing";
    ASSERT_TRUE(home.has_value()) << "and after Home";
    EXPECT_LE(typed->right - typed->left, 2) << "a thin caret";
    EXPECT_GE(typed->bottom - typed->top, 8) << "as high as a line";
    EXPECT_LT(home->left, typed->left - 8) << "Home took it back over the two digits";
    EXPECT_EQ(home->top, typed->top);
}

INSTANTIATE_TEST_SUITE_P(Managers, KeplanCaret, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "UnderTwm" : "Alone"; });

} // namespace
