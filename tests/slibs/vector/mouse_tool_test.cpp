/*
 * Exercises CMouseTool and its host through the ToolTest fixture. Covered are deleting the
 * selection by key or character as one undo step, cursor choice at the page edge, mouse capture
 * and the press and current points, and how SetTool hands over properties. Also checked are the
 * ownership rules of pushed tools and the one-shot end-of-gesture report. CCountedTool keeps a
 * static count of live instances so the tests can see exactly when the host destroys a tool.
 */
#include "draw_tool.h"

#include "tool_testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

// A tool that counts its live instances and shows cursor 7 over the page.
class CCountedTool : public CMouseTool
{
public:
    explicit CCountedTool(CToolHost* host = nullptr) : CMouseTool(host)
    {
        m_cursorId = 7;
        // s_live is shared by every instance, so each test must leave it balanced for later tests.
        ++s_live;
    }
    ~CCountedTool() override { --s_live; }

    static int s_live;
};

int CCountedTool::s_live = 0;

class MouseTool : public ToolTest
{
protected:
    // Installs the select tool, adds a shape probe carrying a note plus a separate note probe, and
    // selects both.
    MouseTool()
    {
        m_host.SetTool(&m_select);
        m_shape = &AddProbe(Box(0.1, 0.1, 0.2, 0.2), 0, "shape");
        auto note = std::make_unique<CNoteProbe>(Box(0.3, 0.3, 0.4, 0.4), ProbeProps(), "note");
        // AddEntity returns the page's pointer to the entity it now holds, which is cast back to
        // the probe type.
        m_note = static_cast<CNoteProbe*>(m_page.AddEntity(std::move(note), false, false));
        // The shape carries a note: its deletion changes the page's notes.
        CEntityNote view;
        view.m_valid = true;
        m_shape->AttachNote(view);
        m_page.SelectList(m_canvas, {m_shape, m_note});
    }

    CSelectTool m_select{&m_host};
    CProbeEntity* m_shape;
    CNoteProbe* m_note;
};

TEST_F(MouseTool, DeleteKeysDeleteTheSelectionAsOneUndoStep)
{
    struct Case
    {
        int key;
        bool noteDeleted;
    };
    // Codes 46 and 8 delete both entities. Code 99 deletes the shape but leaves the note.
    for (const Case& c : {Case{46, true}, Case{8, true}, Case{99, false}})
    {
        SCOPED_TRACE(c.key);
        // Reselects and clears the recorded note-list notifications on each pass, because the
        // previous pass's undo left the selection and hooks changed.
        m_page.SelectList(m_canvas, {m_shape, m_note});
        m_hooks.m_noteLists.clear();
        const int action = m_page.ActionNumber();

        m_host.Key(c.key);
        EXPECT_TRUE(m_shape->IsDeleted());
        EXPECT_EQ(m_note->IsDeleted(), c.noteDeleted);
        EXPECT_THAT(m_page.GetSelection(), IsEmpty());
        // The whole deletion advances the action number by exactly one, so a single Undo restores
        // both entities.
        EXPECT_EQ(m_page.ActionNumber(), action + 1);
        // The host is notified exactly once that the note lists changed, since the deleted shape
        // carried a note.
        EXPECT_THAT(m_hooks.m_noteLists, ElementsAre(&m_host));
        ExpectSound();

        m_page.Undo(m_canvas);
        EXPECT_FALSE(m_shape->IsDeleted());
        EXPECT_FALSE(m_note->IsDeleted());
    }
}

TEST_F(MouseTool, BackspaceCharacterDeletesAndOtherCharactersDoNot)
{
    m_host.Char('a');
    EXPECT_FALSE(m_shape->IsDeleted());
    // Only the character 8 deletes; 'a' leaves the selection alone.
    m_host.Char(8);
    EXPECT_TRUE(m_shape->IsDeleted());
    EXPECT_TRUE(m_note->IsDeleted());
}

TEST_F(MouseTool, DeleteDoesNothingWhileTheButtonIsDownOrWithoutSelection)
{
    const int action = m_page.ActionNumber();
    CMouseTool plain(&m_host);
    m_host.SetTool(&plain);
    // While the button is held, the delete key is ignored and the selection stays intact.
    plain.OnLButtonDown(m_canvas, CDPoint(0.5, 0.5));
    m_host.Key(46);
    EXPECT_FALSE(m_shape->IsDeleted());
    EXPECT_EQ(m_page.GetSelection().size(), 2u);

    plain.OnLButtonUp(m_canvas, CDPoint(0.5, 0.5));
    m_page.DeselectAll(m_canvas);
    // With nothing selected, deleting records no action at all.
    m_host.Key(46);
    EXPECT_EQ(m_page.ActionNumber(), action);
    EXPECT_FALSE(m_shape->IsDeleted());

    // Any other key deletes nothing.
    m_page.Select(m_canvas, m_shape);
    m_host.Key(45);
    EXPECT_FALSE(m_shape->IsDeleted());
}

TEST_F(MouseTool, TheToolsCursorReachesTheEdgeOfThePage)
{
    // Built without a host, so only the canvas cursor and the global points are observed.
    CCountedTool tool;
    struct Case
    {
        CDPoint point;
        int cursor;
    };
    // The tool's cursor 7 shows on the closed square [0, 1] x [0, 1], edges included. Points just
    // outside get cursor 0.
    for (const Case& c : {Case{CDPoint(0.0, 0.5), 7}, Case{CDPoint(1.0, 1.0), 7}, Case{CDPoint(0.5, 0.0), 7},
                          Case{CDPoint(-1e-9, 0.5), 0}, Case{CDPoint(0.5, 1.0000001), 0}})
    {
        tool.OnMouseMove(m_canvas, c.point);
        EXPECT_EQ(m_canvas.Cursor(), c.cursor) << c.point.X() << ", " << c.point.Y();
        // The current point follows every move, even when it is outside the page.
        EXPECT_EQ(g_currentPoint, c.point);
    }
}

TEST_F(MouseTool, CaptureIsHeldFromPressToRelease)
{
    CMouseTool tool;
    tool.OnLButtonDown(m_canvas, CDPoint(0.2, 0.3));
    EXPECT_TRUE(m_canvas.HasCapture());
    EXPECT_TRUE(tool.IsLButtonDown());
    EXPECT_EQ(g_pressPoint, CDPoint(0.2, 0.3));
    EXPECT_EQ(g_currentPoint, CDPoint(0.2, 0.3));
    tool.OnLButtonUp(m_canvas, CDPoint(0.4, 0.3));
    EXPECT_FALSE(m_canvas.HasCapture());
    EXPECT_FALSE(tool.IsLButtonDown());
}

TEST_F(MouseTool, SetToolHandsThePropertiesFirst)
{
    CVectEntityProp properties;
    properties.SetColor(1);
    properties.SetLayer(1);
    m_host.SetProperties(properties);
    CBoxTool box(&m_host);
    m_host.SetTool(&box);
    // The host's properties reach the tool before it becomes current, and the entity the box tool
    // draws carries the layer they set.
    EXPECT_EQ(box.GetProperties().Color(), 1);
    EXPECT_EQ(box.Document(), &m_page);

    m_host.Drag({100, 100}, {300, 300});
    ASSERT_EQ(m_page.GetSelection().size(), 1u);
    EXPECT_EQ(m_page.GetSelection().front()->Properties().Layer(), 1);
}

TEST_F(MouseTool, PushedToolsBelongToTheHostAndPopDestroysOnlyThose)
{
    {
        CTestToolHost host(m_page, m_canvas);
        CCountedTool made;
        host.SetTool(&made);
        // With nothing pushed, PopTool leaves a tool set with SetTool in place.
        host.PopTool();
        EXPECT_EQ(host.CurrentTool(), &made);

        CVectEntityProp properties;
        properties.SetColor(1);
        host.SetProperties(properties);
        auto pushed = std::make_unique<CCountedTool>();
        CCountedTool* first = pushed.get();
        host.PushTool(std::move(pushed));
        EXPECT_EQ(host.CurrentTool(), first);
        // A pushed tool does not receive the host's properties; its colour stays 0.
        EXPECT_EQ(first->GetProperties().Color(), 0);
        EXPECT_EQ(CCountedTool::s_live, 2);

        // Popping destroys the pushed tool and returns to the tool set before the push.
        host.PopTool();
        EXPECT_EQ(host.CurrentTool(), &made);
        EXPECT_EQ(CCountedTool::s_live, 1);

        // A tool made current by SetTool over a pushed one stays its maker's.
        host.PushTool(std::make_unique<CCountedTool>());
        CCountedTool other;
        host.SetTool(&other);
        host.PopTool();
        EXPECT_EQ(host.CurrentTool(), &made);
        // After this pop, the pushed count is 0 and the made tool is current, yet three instances
        // are alive: the second pushed tool lives on until the host is destroyed.
        EXPECT_EQ(CCountedTool::s_live, 3);
        EXPECT_EQ(host.PushedToolCount(), 0);
    }
    // The pushed tool that was never popped went with its host.
    EXPECT_EQ(CCountedTool::s_live, 0);
}

TEST_F(MouseTool, AOneShotToolReportsTheEndOfItsGestureOnce)
{
    CCountedTool hosted(&m_host);
    hosted.SetOneShot(5);
    EXPECT_TRUE(hosted.IsOneShot());
    for (int i = 0; i < 2; ++i)
    {
        hosted.OnLButtonDown(m_canvas, CDPoint(0.5, 0.5));
        hosted.OnLButtonUp(m_canvas, CDPoint(0.5, 0.5));
    }
    // Two gestures, but the end is reported only once with id 5. The one-shot flag is then
    // cleared.
    EXPECT_THAT(m_hooks.m_finished, ElementsAre(5));
    EXPECT_FALSE(hosted.IsOneShot());

    CCountedTool alone;
    alone.SetOneShot(6);
    alone.OnLButtonDown(m_canvas, CDPoint(0.5, 0.5));
    alone.OnLButtonUp(m_canvas, CDPoint(0.5, 0.5));
    // A tool without a host reports nothing, so the finished list still holds only 5.
    EXPECT_THAT(m_hooks.m_finished, ElementsAre(5));
}

TEST_F(MouseTool, FindTextBeeps)
{
    CMouseTool tool;
    // The base tool finds nothing and beeps once, and it takes neither characters nor tooltips;
    // the select tool does show tooltips.
    EXPECT_FALSE(tool.FindText("x", m_canvas));
    EXPECT_EQ(m_canvas.CountOf("Beep"), 1);
    EXPECT_FALSE(tool.WantsChars());
    EXPECT_FALSE(tool.ShowsToolTips());
    EXPECT_TRUE(m_select.ShowsToolTips());
}

} // namespace
