// The viewer window's zoom-and-pan drag: the 10-pixel threshold, the flag
// that Alt and Ctrl clear, Esc, a drag after a cancelled one, a kernel that
// gives no command, the rubber band, and the key table, prompts and cursors
// of the handler family.

#include "kern_view_testing.h"

#include "kernel_calls_testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

namespace
{

using namespace kernviewtest;

// Each figure of the rubber band the kernel shows, counted by slot.
std::array<int, VUI_DISPLAY_SLOTS> g_figures;

// One hook per display slot, installed by SetUp; each call adds one to its slot.
// ExpectFiguresRemoved reads an even count as every drawing matched by a removal, so drawing a
// figure and removing it are each one call here.
template <int Slot>
int CountFigure(DrawRecord*)
{
    ++g_figures[Slot];
    return 0;
}

// The point and the last argument of a recorded call "name(h, (x,y), v, f)".
std::string PointOf(const std::string& call)
{
    // If the call begins "((", the point is the first argument and open lands on its '(';
    // otherwise open is two past ", (", which is again its '('. For "vui_zoompan_move(5,
    // (112,100), 7, 1)" this gives "(112,100)", up to and including the first ')'.
    const size_t open = call.find("((") != std::string::npos ? call.find("((") + 1 : call.find(", (") + 2;
    return call.substr(open, call.find(')', open) - open + 1);
}

int LastArgumentOf(const std::string& call)
{
    // Takes the text after the last ", ", and std::stoi stops at the closing ')'; "f(h, (1,2), v,
    // 0)" gives 0.
    return std::stoi(call.substr(call.rfind(", ") + 2));
}

class ViewMouseHandlerTest : public KernViewTest
{
protected:
    // g_figures is global and survives between tests, so it is zeroed before each one. The hook
    // table is static so that it stays valid after SetUp returns.
    void SetUp() override
    {
        KernViewTest::SetUp();
        g_figures = {};
        static const VuiDrawHook counting[VUI_DISPLAY_SLOTS] = {
            &CountFigure<0>, &CountFigure<1>, &CountFigure<2>, &CountFigure<3>, &CountFigure<4>};
        vui_set_display_func(GetKern()->GetKernel()->GetHandle(), counting);
    }

    // The page attached with no tool selected: the mouse goes to the view's
    // handler.
    void OpenForDrag()
    {
        // control.view stays null during the first paint and points at m_view after it. The
        // asserts require a successful attach and no selected tool, since a selected tool would
        // take the mouse instead of the view's handler.
        ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
        control.view = nullptr;
        Paint();
        control.view = m_view.get();
        ASSERT_TRUE(m_view->IsAttached()) << m_view->GetErrorText();
        ASSERT_FALSE(m_view->IsToolSelected());
    }

    // flags defaults to MK_LBUTTON so that presses and moves carry the held button; releases pass
    // 0. SendMessageA returns only after the window has handled the message, so the handler has
    // run when Mouse returns.
    void Mouse(UINT message, int x, int y, WPARAM flags = MK_LBUTTON)
    {
        SendMessageA(m_view->m_hWnd, message, flags, MAKELPARAM(x, y));
    }

    // The tests compare the viewport's clip rectangle before and after a gesture to tell whether
    // the kernel zoomed or panned.
    RECT Clip() const
    {
        RECT clip = {};
        m_view->GetViewport()->GetClipSize(&clip);
        return clip;
    }

    // Every figure drawn was removed again.
    void ExpectFiguresRemoved(const char* what) const
    {
        // g_figures is never reset inside a test, so this parity check also holds across several
        // gestures in a row.
        for (int slot = 0; slot < VUI_DISPLAY_SLOTS; ++slot)
            EXPECT_EQ(g_figures[static_cast<size_t>(slot)] % 2, 0) << what << ", slot " << slot;
    }

    // Zero means the rubber band was never drawn.
    int Figures() const
    {
        int total = 0;
        for (int count : g_figures)
            total += count;
        return total;
    }
};

// Each move stays under 10 pixels from the press (100,100), both per axis and in straight
// distance: (6,7) is about 9.2 and (9,0) is 9.
TEST_F(ViewMouseHandlerTest, APressAndReleaseWithin10PixelsStartNothingAndDoNotRedraw)
{
    OpenForDrag();
    const RECT before = Clip();
    const auto calls = CallsOf(
        [&]
        {
            Mouse(WM_LBUTTONDOWN, 100, 100);
            Mouse(WM_MOUSEMOVE, 106, 107);
            Mouse(WM_MOUSEMOVE, 109, 100);
            Mouse(WM_LBUTTONUP, 109, 100, 0);
        });
    EXPECT_TRUE(Named(calls, "vui_new_cmd").empty());
    EXPECT_TRUE(Named(calls, "vui_start_view_cmd").empty());
    EXPECT_TRUE(Named(calls, "vui_zoompan_end").empty());
    EXPECT_FALSE(m_view->IsDirty());
    RECT update = {};
    // GetUpdateRect returns FALSE when no part of the window is invalid, so the test expects no
    // repaint to be pending.
    EXPECT_FALSE(GetUpdateRect(m_view->m_hWnd, &update, FALSE));
    const RECT after = Clip();
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_EQ(Figures(), 0);
    EXPECT_EQ(GetCapture(), nullptr) << "the release let the mouse go";
}

// Once the 12-pixel move has started the command, later moves inside the threshold are dropped,
// but the release still ends the command at its own point, (103,104), even though that point is
// only 5 pixels from the press.
TEST_F(ViewMouseHandlerTest, ADragBackInsideTheThresholdKeepsItsCommandAndEndsWhereReleased)
{
    OpenForDrag();
    const RECT before = Clip();
    const auto calls = CallsOf(
        [&]
        {
            Mouse(WM_LBUTTONDOWN, 100, 100);
            EXPECT_EQ(GetCapture(), m_view->m_hWnd) << "the press takes the mouse";
            Mouse(WM_MOUSEMOVE, 112, 100); // 12 pixels: the command starts
            Mouse(WM_MOUSEMOVE, 105, 100); // back inside: ignored
            Mouse(WM_MOUSEMOVE, 103, 104); // 5 pixels: ignored
            Mouse(WM_LBUTTONUP, 103, 104, 0);
        });
    ASSERT_EQ(Named(calls, "vui_start_view_cmd").size(), 1u);
    const auto moves = Named(calls, "vui_zoompan_move");
    ASSERT_EQ(moves.size(), 1u) << "only the move outside the threshold";
    EXPECT_EQ(PointOf(moves[0]), "(112,100)");
    const auto ends = Named(calls, "vui_zoompan_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(PointOf(ends[0]), "(103,104)");
    EXPECT_EQ(Named(calls, "vui_cancel_cmd").size(), 0u);
    // The command ended normally, so it is freed without a cancel.
    EXPECT_EQ(Named(calls, "vui_free_cmd").size(), 1u) << "the ended command goes";
    // A window of 3 by 4 pixels: the kernel zooms into it, and the view
    // repaints.
    const RECT after = Clip();
    EXPECT_FALSE(EqualRect(&before, &after));
    EXPECT_TRUE(m_view->IsDirty());
    EXPECT_FALSE(m_view->GetMouseHandler()->IsBusy());
    EXPECT_EQ(GetCapture(), nullptr);
    ExpectFiguresRemoved("released");
}

// The last argument of vui_zoompan_move and vui_zoompan_end is the plain flag: 1 for a zoom
// window, 0 when Alt or Ctrl is held. Shift leaves it at 1.
TEST_F(ViewMouseHandlerTest, AltOrCtrlMakeTheDragAPan)
{
    OpenForDrag();
    const struct
    {
        const char* what;
        int key;
        int plain;
    } cases[] = {
        {"no key", 0, 1},
        {"Alt", VK_MENU, 0},
        {"Ctrl", VK_CONTROL, 0},
        {"Shift", VK_SHIFT, 1},
    };
    for (const auto& c : cases)
    {
        // The key is held from before the press until after the release, so the whole drag sees
        // it.
        if (c.key != 0)
            StandInSetKeyState(c.key, true);
        const auto calls = CallsOf(
            [&]
            {
                Mouse(WM_LBUTTONDOWN, 100, 100);
                Mouse(WM_MOUSEMOVE, 130, 120);
                Mouse(WM_LBUTTONUP, 140, 125, 0);
            });
        if (c.key != 0)
            StandInSetKeyState(c.key, false);
        const auto moves = Named(calls, "vui_zoompan_move");
        const auto ends = Named(calls, "vui_zoompan_end");
        ASSERT_EQ(moves.size(), 1u) << c.what;
        ASSERT_EQ(ends.size(), 1u) << c.what;
        EXPECT_EQ(LastArgumentOf(moves[0]), c.plain) << c.what;
        EXPECT_EQ(LastArgumentOf(ends[0]), c.plain) << c.what;
        // The paint comes before the parity check, so any figure removal it causes is counted for
        // this case.
        Paint();
        ExpectFiguresRemoved(c.what);
    }
}

// After Esc, the release makes no kernel call at all, and the clip and dirty state show that no
// zoom took place.
TEST_F(ViewMouseHandlerTest, EscCancelsTheDragAndTheReleaseThenDoesNothing)
{
    OpenForDrag();
    const RECT before = Clip();
    Mouse(WM_LBUTTONDOWN, 100, 100);
    Mouse(WM_MOUSEMOVE, 150, 140);
    ASSERT_GT(Figures(), 0) << "the rubber band shows";
    const auto cancel = CallsOf([&] { SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0); });
    EXPECT_EQ(Named(cancel, "vui_cancel_cmd").size(), 1u);
    ExpectFiguresRemoved("cancelled");
    EXPECT_FALSE(m_view->GetMouseHandler()->IsBusy());
    EXPECT_EQ(GetCapture(), nullptr);
    const auto release = CallsOf([&] { Mouse(WM_LBUTTONUP, 150, 140, 0); });
    EXPECT_TRUE(release.empty());
    const RECT after = Clip();
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_FALSE(m_view->IsDirty());
}

// The first drag is cancelled by Esc and then released, which leaves its command for the next
// press to deal with.
TEST_F(ViewMouseHandlerTest, ADragAfterACancelledOneWorksWithACommandOfItsOwn)
{
    OpenForDrag();
    Mouse(WM_LBUTTONDOWN, 100, 100);
    Mouse(WM_MOUSEMOVE, 150, 140);
    SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    Mouse(WM_LBUTTONUP, 150, 140, 0);
    const RECT before = Clip();
    const auto calls = CallsOf(
        [&]
        {
            Mouse(WM_LBUTTONDOWN, 60, 60);
            Mouse(WM_MOUSEMOVE, 90, 80);
            Mouse(WM_LBUTTONUP, 120, 100, 0);
        });
    // The first command goes before the second is made.
    std::vector<std::string> lifecycle;
    // rfind(prefix, 0) == 0 tests whether the call starts with that name; all other calls are
    // dropped. The trailing vui_free_cmd is the second command going after its end.
    for (const std::string& call : calls)
        if (call.rfind("vui_free_cmd(", 0) == 0 || call.rfind("vui_new_cmd(", 0) == 0)
            lifecycle.push_back(call.substr(0, call.find('(')));
    EXPECT_THAT(lifecycle, testing::ElementsAre("vui_free_cmd", "vui_new_cmd", "vui_free_cmd"));
    ASSERT_EQ(Named(calls, "vui_zoompan_end").size(), 1u);
    const RECT after = Clip();
    EXPECT_FALSE(EqualRect(&before, &after));
    ExpectFiguresRemoved("second drag");
}

// A handler whose kernel gives no command, or that cannot make one.
class CRefusedCommand : public CZoomPanCommand
{
public:
    bool Create(VuiHandle, int) override { return false; }
};

class CNoCommandHandler : public CDefaultViewHandler
{
public:
    // allocated chooses between a command whose Create fails and no command object at all; the
    // test below runs both.
    explicit CNoCommandHandler(bool allocated) : m_allocated(allocated) {}
    std::unique_ptr<CVuiCommand> MakeCommand() override
    {
        return m_allocated ? std::make_unique<CRefusedCommand>() : nullptr;
    }

private:
    bool m_allocated;
};

TEST_F(ViewMouseHandlerTest, WithoutAKernelCommandTheDragStartsNothing)
{
    OpenForDrag();
    for (bool allocated : {true, false})
    {
        // Each round replaces the view's handler, so the two rounds share nothing but the view.
        m_view->assignMouseHandler(std::make_unique<CNoCommandHandler>(allocated));
        const RECT before = Clip();
        const auto calls = CallsOf(
            [&]
            {
                Mouse(WM_LBUTTONDOWN, 100, 100);
                Mouse(WM_MOUSEMOVE, 150, 140);
                Mouse(WM_MOUSEMOVE, 160, 150);
                Mouse(WM_LBUTTONUP, 160, 150, 0);
            });
        for (const char* call : {"vui_start_view_cmd", "vui_zoompan_move", "vui_zoompan_end"})
            EXPECT_TRUE(Named(calls, call).empty()) << allocated << " " << call;
        const RECT after = Clip();
        EXPECT_TRUE(EqualRect(&before, &after)) << allocated;
        EXPECT_FALSE(m_view->GetMouseHandler()->IsBusy()) << allocated;
    }
}

// Three pages. The table runs in order, each case starting from the page the one before left: Page
// Down goes 1 to 2, Shift Page Down goes to the last page (3), Page Up goes 3 to 2, and Shift Page
// Up goes to the first page.
TEST_F(ViewMouseHandlerTest, TheNavigationKeysActOnTheView)
{
    ASSERT_EQ(OpenView(WriteDocument("pages.ktd", "ktd 1\npaper 0 0 4 3\nresolution 100\n"
                                                  "page\nimage vector\nline 0 0 4 1\n"
                                                  "page\nimage vector\nline 0 0 4 2\n"
                                                  "page\nimage vector\nline 0 0 4 3\n")),
              1);
    Paint();
    CDefaultViewHandler handler;
    const struct
    {
        const char* what;
        int key;
        bool shift;
        int page;
    } pages[] = {
        {"Page Down", VK_NEXT, false, 2},
        {"Shift Page Down", VK_NEXT, true, 3},
        {"Page Up", VK_PRIOR, false, 2},
        {"Shift Page Up", VK_PRIOR, true, 1},
    };
    for (const auto& c : pages)
    {
        // Shift is set only around OnKey, so the paint and the next case see it released.
        StandInSetKeyState(VK_SHIFT, c.shift);
        // OnKey returns 1 for a key in the navigation table and 0 otherwise.
        EXPECT_EQ(handler.OnKey(*m_view, c.key, 0), 1) << c.what;
        StandInSetKeyState(VK_SHIFT, false);
        Paint();
        EXPECT_EQ(m_view->GetCurrentPage(), c.page) << c.what;
    }
    // '+' and '-' repeat the last zoom of their kind only.
    m_view->ZoomExtents();
    auto calls = CallsOf([&] { handler.OnKey(*m_view, '+', 0); });
    EXPECT_EQ(CountOf(calls, "vui_zoom_in"), 0);
    m_view->ZoomIn();
    calls = CallsOf([&] { handler.OnKey(*m_view, '+', 0); });
    EXPECT_EQ(CountOf(calls, "vui_zoom_in"), 1);
    calls = CallsOf([&] { handler.OnKey(*m_view, CViewNavigationHandler::kKeyZoomExtents, 0); });
    EXPECT_EQ(CountOf(calls, "vui_zoom_extents"), 1);
    EXPECT_EQ(handler.OnKey(*m_view, 'Z', 0), 0) << "not a key of the table";
}

TEST_F(ViewMouseHandlerTest, PromptsAndCursorsFollowTheButtonAndTheKeys)
{
    OpenForDrag();
    CDefaultViewHandler handler;
    UINT prompt = 0;
    handler.GetPrompt(prompt);
    // The prompt moves from first point to release on the press.
    EXPECT_EQ(prompt, CViewMouseHandler::IDS_FIRST_POINT_PROMPT);
    const CLPoint press(10, 10);
    handler.OnLButtonDown(*m_view, &press, MK_LBUTTON);
    handler.GetPrompt(prompt);
    EXPECT_EQ(prompt, CViewMouseHandler::IDS_RELEASE_PROMPT);
    // A release at the press point, with no move, cancels; PromptState returning to 1 is how the
    // test sees that.
    handler.OnLButtonUp(*m_view, &press, 0);
    EXPECT_EQ(handler.PromptState(), 1) << "the release cancelled, which counts the presses again";

    const struct
    {
        int key;
        bool moved;
        int cursor;
    } cursors[] = {
        {0, false, CDefaultViewHandler::kCursorPlain},
        {0, true, CDefaultViewHandler::kCursorPlain},
        {VK_MENU, false, CDefaultViewHandler::kCursorAlt},
        {VK_MENU, true, CDefaultViewHandler::kCursorMoved},
        {VK_CONTROL, false, CDefaultViewHandler::kCursorControl},
        {VK_CONTROL, true, CDefaultViewHandler::kCursorMoved},
    };
    // A fresh handler per case keeps press and move state from leaking between cases. The move to
    // (40,40) is 30 pixels from the press, past the threshold. The key is set after the gesture
    // and before GetCursorId, so the cursor follows the key state at the time it is read: Alt or
    // Ctrl each have their own cursor before a move and share the moved cursor after one.
    for (const auto& c : cursors)
    {
        CDefaultViewHandler fresh;
        fresh.OnLButtonDown(*m_view, &press, MK_LBUTTON);
        if (c.moved)
        {
            const CLPoint far(40, 40);
            fresh.OnMouseMove(*m_view, &far, MK_LBUTTON);
        }
        if (c.key != 0)
            StandInSetKeyState(c.key, true);
        EXPECT_EQ(fresh.GetCursorId(), c.cursor) << c.key << " " << c.moved;
        if (c.key != 0)
            StandInSetKeyState(c.key, false);
        fresh.Cancel(*m_view);
    }
}

} // namespace
