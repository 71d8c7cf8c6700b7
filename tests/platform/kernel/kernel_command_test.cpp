// The zoom-and-pan drag: its rubber band is drawn in XOR, so every figure
// must be drawn an even number of times once the drag is over.

#include "kernel_test_support.h"

#include <map>
#include <tuple>

namespace
{

// Figures drawn an odd number of times: those still on the window.
int FiguresLeft(const CRecordingTables& tables)
{
    // Each figure is keyed by its slot and its two end points as recorded, so the same shape drawn
    // twice in one slot lands on a single count and its XOR drawings cancel.
    std::map<std::tuple<int, int, int, int, int>, int> counts;
    for (const HookCall& c : tables.displayCalls)
    {
        const auto& l = c.record.shape.line;
        ++counts[{c.slot, l.x1, l.y1, l.x2, l.y2}];
    }
    int left = 0;
    // A figure adds one only when its count is odd: for instance bands for moves to 120, 180 and
    // 300, each but the last taken off by the next, count 2, 2 and 1, giving 1.
    for (const auto& [figure, count] : counts)
        left += count % 2;
    return left;
}

// Starts a view command from a press at (100, 100) and frees the command when the test's scope
// ends, whether the drag was ended, cancelled or neither.
struct Drag
{
    Drag(CKernelSession& session, VuiHandle viewport) : viewport(viewport)
    {
        command = vui_new_cmd(session.kernel, 1);
        POINT press = {100, 100};
        // The press is one corner of every band: ending at (300, 300) makes the 200-pixel square
        // that the zoom test measures.
        EXPECT_EQ(vui_start_view_cmd(command, &press, viewport), 1);
    }
    ~Drag() { vui_free_cmd(command); }
    VuiHandle viewport, command;
};

} // namespace

TEST(KernelCommand, AnEndedDragLeavesNoFigureAndZoomsToItsWindow)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(KtdPage(""), tables);
    Drag drag(session, viewport);
    // A last argument of 1 drags a zoom window, drawn as dashed rectangles; the cancel test passes
    // 0 and sees only lines, the pan.
    for (int x : {120, 180, 300})
        EXPECT_EQ(vui_zoompan_move(drag.command, POINT{x, x}, viewport, 1), 1);
    EXPECT_EQ(FiguresLeft(tables), 1) << "the last rectangle is shown";
    for (const HookCall& c : tables.displayCalls)
    {
        EXPECT_EQ(c.slot, VUI_DISPLAY_DASHED_RECT);
        EXPECT_EQ(c.record.host, vui_get_user_data(viewport));
    }
    double before = vui_get_zoom_absolute(viewport);
    EXPECT_EQ(vui_zoompan_end(drag.command, POINT{300, 300}, viewport, 1), 1);
    EXPECT_EQ(FiguresLeft(tables), 0);
    // A 200-pixel square made to fill 850 pixels scales the zoom by 850 / 200 = 4.25, so a zoom of
    // 1 before becomes 4.25.
    EXPECT_NEAR(vui_get_zoom_absolute(viewport), before * 850 / 200, 1e-9)
        << "the 200-pixel square fills the window's height";
    EXPECT_EQ(vui_zoompan_move(drag.command, POINT{310, 310}, viewport, 1), 0)
        << "an ended drag moves nothing";
}

TEST(KernelCommand, ACancelAfterARedrawDrawsNothingMore)
{
    struct Case
    {
        int redraws;
        const char* what;
    };
    for (const Case& c : {Case{0, "cancel"}, Case{1, "redraw, cancel"}, Case{2, "two redraws, cancel"}})
    {
        SCOPED_TRACE(c.what);
        CKernelSession session;
        CRecordingTables tables;
        VuiHandle viewport = session.Open(KtdPage(""), tables);
        Drag drag(session, viewport);
        vui_zoompan_move(drag.command, POINT{150, 140}, viewport, 0);
        vui_zoompan_move(drag.command, POINT{160, 170}, viewport, 0);
        for (int i = 0; i < c.redraws; ++i)
            EXPECT_EQ(vui_zoompan_redraw(drag.command, viewport), 1);
        // Each redraw draws the band once more in XOR: none leaves it up (1), one takes it off
        // (0), two put it back (1).
        EXPECT_EQ(FiguresLeft(tables), c.redraws % 2 ? 0 : 1);
        // The cancel takes the band off only when it is still up, since the count reaches 0 after
        // any number of redraws.
        EXPECT_EQ(vui_cancel_cmd(drag.command), 1);
        EXPECT_EQ(FiguresLeft(tables), 0);
        for (const HookCall& call : tables.displayCalls)
            EXPECT_EQ(call.slot, VUI_DISPLAY_LINE) << "a pan shows a line";
        EXPECT_EQ(vui_zoompan_end(drag.command, POINT{160, 170}, viewport, 0), 0) << "cancelled";
    }
}

TEST(KernelCommand, APanDragMovesThePageWithThePointer)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(KtdPage("line 5 4 6 4\n"), tables);
    vui_zoom_in(viewport, 4);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    auto before = tables.Of(VUI_DRAW_LINE)[0]->record.shape.line;
    Drag drag(session, viewport);
    vui_zoompan_move(drag.command, POINT{130, 80}, viewport, 0);
    EXPECT_EQ(vui_zoompan_end(drag.command, POINT{130, 80}, viewport, 0), 1);
    EXPECT_EQ(FiguresLeft(tables), 0);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    auto after = tables.Of(VUI_DRAW_LINE)[0]->record.shape.line;
    // The pointer moved from (100, 100) to (130, 80), and the line's first end follows by +30 and
    // -20, within a pixel.
    EXPECT_NEAR(after.x1 - before.x1, 30, 1);
    EXPECT_NEAR(after.y1 - before.y1, -20, 1);
}

TEST(KernelCommand, AZoomWindowWithoutAreaChangesNothing)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(KtdPage(""), tables);
    Drag drag(session, viewport);
    // From (100, 100) to (300, 101) the window is one pixel high; its end returns 0, leaves
    // nothing drawn and leaves no earlier zoom to go back to.
    vui_zoompan_move(drag.command, POINT{300, 101}, viewport, 1);
    EXPECT_EQ(vui_zoompan_end(drag.command, POINT{300, 101}, viewport, 1), 0);
    EXPECT_EQ(FiguresLeft(tables), 0);
    EXPECT_EQ(vui_zoom_previous(viewport), 0);
}

TEST(KernelCommand, ACommandCannotBeFreedOrDrivenFromItsOwnFigure)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(KtdPage(""), tables);
    VuiHandle command = vui_new_cmd(session.kernel, 1);
    POINT press = {10, 10};
    vui_start_view_cmd(command, &press, viewport);
    // The hook captures nothing, so the command, the viewport and the results it reports are kept
    // in statics that the test sets before the move.
    static VuiHandle s_command, s_viewport;
    static int s_freed, s_ended, s_calls;
    s_command = command;
    s_viewport = viewport;
    // The results start at -1 so that a hook that never ran is told apart from a refused call,
    // which returns 0.
    s_freed = s_ended = -1;
    s_calls = 0;
    VuiDrawHook display[VUI_DISPLAY_SLOTS] = {};
    display[VUI_DISPLAY_LINE] = [](DrawRecord*)
    {
        ++s_calls;
        s_freed = vui_free_cmd(s_command);
        s_ended = vui_zoompan_end(s_command, POINT{50, 50}, s_viewport, 0);
        return 0;
    };
    vui_set_display_func(session.kernel, display);
    EXPECT_EQ(vui_zoompan_move(command, POINT{40, 40}, viewport, 0), 1);
    EXPECT_EQ(s_freed, 0);
    EXPECT_EQ(s_ended, 0);
    EXPECT_EQ(s_calls, 1);
    // The refusals inside the hook left the command alive, so it can still be cancelled and freed
    // once the move has returned.
    EXPECT_EQ(vui_cancel_cmd(command), 1);
    EXPECT_EQ(vui_free_cmd(command), 1);
}
