// The viewer on an X display, alone and under twm: the person opens Go To
// by the keys alone and sees in its field where typing goes, a caret that
// blinks on the screen and moves with Home.

#include "keplan_test_support.h"
#include "outside_program.h"
#include "sample_path.h"
#include "window_manager.h"
#include "x_person.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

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

CLook LookAt(::Display* x, ::Window window)
{
    CLook look;
    XWindowAttributes attributes;
    XSync(x, False);
    if (!XGetWindowAttributes(x, window, &attributes))
        return look;
    XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return look;
    look.width = attributes.width;
    look.height = attributes.height;
    for (int y = 0; y < look.height; ++y)
        for (int px = 0; px < look.width; ++px)
            look.pixels.push_back(XGetPixel(image, px, y) & 0xFFFFFF);
    XDestroyImage(image);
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
std::optional<RECT> BlinkingCaret(::Display* x, ::Window window)
{
    std::vector<CLook> looks;
    for (int look = 0; look < 12; ++look)
    {
        looks.push_back(LookAt(x, window));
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

::Window Titled(::Display* x, const std::string& title, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        const ::Window found = FindViewable(x,
                                            [&](::Display* display, ::Window window)
                                            {
                                                char* name = nullptr;
                                                bool match = false;
                                                if (XFetchName(display, window, &name) && name != nullptr)
                                                {
                                                    const std::string text = name;
                                                    match = text.size() >= title.size() &&
                                                            text.compare(text.size() - title.size(), title.size(),
                                                                         title) == 0;
                                                }
                                                XFree(name);
                                                return match;
                                            });
        if (found != 0)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// A key pressed over a window of the program, with Alt held about it when
// asked: it goes where the program's keyboard focus is.
void Key(::Display* x, ::Window window, KeySym symbol, bool alt = false)
{
    if (alt)
        SendKey(x, window, XK_Alt_L, true);
    PressKey(x, window, symbol);
    if (alt)
        SendKey(x, window, XK_Alt_L, false);
}

class KeplanCaret : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (!StandInDisplayOpen())
            GTEST_SKIP() << "no X display (Xvfb is not installed)";
        if (GetParam() && !CWindowManager::Installed())
            GTEST_SKIP() << "twm is not installed (scripts/packages-test.txt lists it)";
        if (GetParam())
        {
            m_manager.emplace();
            ASSERT_TRUE(m_manager->Running()) << "twm did not come up";
        }
        char pattern[] = "/tmp/keplan-caret-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_program = ProgramDirectory(m_root / "program", "ContainerRegister=0");
        std::filesystem::create_directories(m_root / "runtime");
        std::filesystem::permissions(m_root / "runtime", std::filesystem::perms::owner_all);
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!m_root.empty())
            std::filesystem::remove_all(m_root, ignored);
        m_manager.reset();
    }
    std::optional<CWindowManager> m_manager;
    std::filesystem::path m_root;
    std::string m_program;
};

// Alt and P, then G, open Go To with its page selected: the field shows a
// blinking caret, which Home takes to the field's start.
TEST_P(KeplanCaret, GoToShowsWhereTypingGoes)
{
    RegisterControlClass(m_root / "registry");
    std::filesystem::create_symlink(SamplePath("1 - IRD Addition.dwf"), m_root / "plan.dwf");
    std::string failure;
    std::optional<RECT> typed;
    std::optional<RECT> home;
    std::thread person(
        [&]
        {
            ::Display* x = XOpenDisplay(nullptr);
            const ::Window frame = Titled(x, " - Keplan", 30);
            if (frame == 0)
            {
                failure = "the program's window did not show";
                XCloseDisplay(x);
                return;
            }
            std::this_thread::sleep_for(std::chrono::seconds(2));
            Key(x, frame, XK_p, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            Key(x, frame, XK_g);
            const ::Window dialog = Titled(x, "Go to Page (1 - 11)", 10);
            if (dialog == 0)
                failure = "Go To did not show";
            else
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                Key(x, dialog, XK_1);
                Key(x, dialog, XK_0);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                typed = BlinkingCaret(x, dialog);
                Key(x, dialog, XK_Home);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                home = BlinkingCaret(x, dialog);
                Key(x, dialog, XK_Escape);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            SendWindowManagerClose(x, frame);
            XCloseDisplay(x);
        });
    const CProgramRun run = RunProgram(
        {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", m_root.string(), m_program, "plan.dwf"},
        {"KEPLAN_REGISTRY=" + (m_root / "registry").string(), "XDG_CACHE_HOME=" + (m_root / "cache").string(),
         "XDG_RUNTIME_DIR=" + (m_root / "runtime").string()});
    person.join();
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
