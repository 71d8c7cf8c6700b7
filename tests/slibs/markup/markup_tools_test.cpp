/*
 * Tests the markup drawing tools by sending presses, drags, double clicks and releases through a
 * test host in pixel coordinates on a recording canvas. After each sequence they check the page's
 * live entities, its selection, the modified flag and layer time, note-editor requests and mouse
 * capture. The MarkupTools fixture builds a document with two layers and makes the first one the
 * edit layer. Each test makes a tool, hands its address to the host and then sends input. BoxTools
 * supplies the drag-box tools shared by two of the tests.
 */
#include "markup_arc_tools.h"
#include "markup_box_tools.h"
#include "markup_polyline_tools.h"

#include "container_faults.h"
#include "geometry_print.h"
#include "markup_arc.h"
#include "markup_changemark.h"
#include "markup_circular_arc.h"
#include "markup_cloud.h"
#include "markup_crossout.h"
#include "markup_document_testing.h"
#include "markup_line.h"
#include "markup_polyline.h"
#include "markup_rectangle.h"
#include "markup_sketch.h"
#include "recording_canvas.h"
#include "tool_test_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <typeinfo>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

// A markup page whose first layer is the user's and second another
// author's; the page fills 1024 x 1024 pixels of a recording canvas.
class MarkupTools : public MarkupDocumentTest
{
protected:
    // The modified flag and the edit layer's time are cleared after the layers are added, so tests
    // can see that drawing sets them again.
    MarkupTools() : m_document(NewDocument(1))
    {
        m_document->AddLayer("Mine", "me");
        m_document->AddLayer("Theirs", "other");
        m_document->SetEditable(true);
        m_document->SetEditLayer(0);
        m_document->SetModified(false);
        m_document->Layer(0)->m_time = 0;
    }

    CMarkupPage& Page() const { return *m_document->GetPage(0); }
    // The page entities that are not deleted.
    CEntityList Live() const
    {
        CEntityList live;
        Page().LiveEntities(live);
        return live;
    }
    // Called after each drawing step; the page must list no container problems.
    void ExpectSound() const { EXPECT_THAT(ListContainerFaults(Page()), IsEmpty()); }
    // The host gets only the tool's address, so each test keeps the tool alive, as a local or in a
    // unique_ptr, while the host uses it.
    void Use(CMouseTool& tool) { m_host.SetTool(&tool); }

    std::unique_ptr<CMarkupDocument> m_document;
    CRecordingCanvas m_canvas{1024, 1024};
    // Members are built in declaration order, so m_document and m_canvas already exist when the
    // host is made from Page() and the canvas. Moving this line above them would make the host
    // from objects not yet built.
    CTestToolHost m_host{Page(), m_canvas};
    // Records the note-editor requests the tools make, read back through m_editNotes and
    // EditNoteFlags.
    CToolHookRecorder m_hooks;
};

// A tool that draws one entity by a drag, and the kind it draws.
struct ToolCase
{
    // make builds the tool for a given host. kind is compared with typeid of the drawn entity, so
    // it must name that entity's exact dynamic type.
    std::function<std::unique_ptr<CMouseTool>(CToolHost*)> make;
    const std::type_info& kind;
};

// The tools that draw their kind into the box of a drag.
std::vector<ToolCase> BoxTools()
{
    // The changemark tool gets false for both flags: the second argument makes a hyperlink
    // changemark and the third attaches an empty note, as later tests show.
    return {
        {[](CToolHost* h) { return std::make_unique<CMarkupRectangleTool>(h); }, typeid(CMarkupRectangle)},
        {[](CToolHost* h) { return std::make_unique<CMarkupEllipseTool>(h); }, typeid(CMarkupEllipse)},
        {[](CToolHost* h) { return std::make_unique<CMarkupCrossoutTool>(h); }, typeid(CMarkupCrossout)},
        {[](CToolHost* h) { return std::make_unique<CMarkupCloudTool>(h); }, typeid(CMarkupCloud)},
        {[](CToolHost* h) { return std::make_unique<CMarkupChangemarkTool>(h, false, false); },
         typeid(CMarkupChangemark)},
        {[](CToolHost* h) { return std::make_unique<CMarkupArcTool>(h); }, typeid(CMarkupArc)},
    };
}

TEST_F(MarkupTools, EachBoxToolDrawsItsKindOnTheEditLayer)
{
    for (const ToolCase& c : BoxTools())
    {
        SCOPED_TRACE(c.kind.name());
        // Each case starts from an empty, unmodified page with layer time 0, so the checks below
        // see only this tool's drawing.
        Page().Clear();
        m_document->SetModified(false);
        m_document->Layer(0)->m_time = 0;
        std::unique_ptr<CMouseTool> tool = c.make(&m_host);
        Use(*tool);
        // A press at (100, 100) moved through two points. Elsewhere, an empty list of points makes
        // a plain click.
        m_host.Drag({100, 100}, {{200, 150}, {300, 300}});
        ASSERT_EQ(Live().size(), 1u);
        CVectorEntity& made = *Live().front();
        EXPECT_EQ(typeid(made), c.kind);
        EXPECT_EQ(made.Container(), &Page());
        EXPECT_THAT(Page().GetSelection(), ElementsAre(&made));
        EXPECT_TRUE(m_document->IsModified());
        EXPECT_NE(m_document->Layer(0)->m_time, 0);
        // The author is "Unknown" even though the edit layer was added with author "me".
        EXPECT_STREQ(made.Properties().Author(), "Unknown");
        ExpectSound();
    }
}

// The window system hands the second of two quick presses in one place to
// the tool as a double click: a tool whose double click means nothing draws
// from it as from a press, and a real double click still leaves nothing.
TEST_F(MarkupTools, APressThatComesAsADoubleClickDrawsAsAPress)
{
    std::vector<ToolCase> cases = {
        {[](CToolHost* h) { return std::make_unique<CMarkupLineTool>(h, 0, 1, 1); }, typeid(CMarkupLine)},
        {[](CToolHost* h) { return std::make_unique<CMarkupSketchTool>(h); }, typeid(CMarkupSketch)}};
    for (const ToolCase& box : BoxTools())
        cases.push_back(box);
    for (const ToolCase& c : cases)
    {
        SCOPED_TRACE(c.kind.name());
        Page().Clear();
        std::unique_ptr<CMouseTool> tool = c.make(&m_host);
        Use(*tool);
        // The first drag draws one entity. The double click at (500, 500) then starts a second,
        // which the move and release at (700, 600) finish, leaving it selected and capture
        // released.
        m_host.Drag({100, 100}, {{300, 300}});
        m_host.DoubleClick({500, 500});
        m_host.Move({700, 600});
        m_host.Release({700, 600});
        const CEntityList live = Live();
        ASSERT_EQ(live.size(), 2u);
        const CVectorEntity& first = *live[0];
        const CVectorEntity& second = *live[1];
        EXPECT_EQ(typeid(first), c.kind);
        EXPECT_EQ(typeid(second), c.kind);
        EXPECT_THAT(Page().GetSelection(), ElementsAre(live[1]));
        EXPECT_FALSE(m_canvas.HasCapture());
        ExpectSound();

        Page().Clear();
        // A press, then a double click and a release at the same spot, leave no entity.
        m_host.Drag({100, 100}, std::vector<CLPoint>{});
        m_host.DoubleClick({100, 100});
        m_host.Release({100, 100});
        EXPECT_THAT(Live(), IsEmpty()) << "a double click";
        ExpectSound();
    }
}

TEST_F(MarkupTools, ADrawnChangemarkOpensTheNoteEditorOnce)
{
    struct Case
    {
        bool attachEmptyNote;
        std::vector<int> flags;
    };
    // The expected flags differ only in third place, which follows attachEmptyNote. Either way the
    // editor opens once, for the new changemark.
    for (const Case& c : {Case{false, {1, 1, 0, 1}}, Case{true, {1, 1, 1, 1}}})
    {
        Page().Clear();
        m_hooks.m_editNotes.clear();
        CMarkupChangemarkTool tool(&m_host, false, c.attachEmptyNote);
        Use(tool);
        m_host.Drag({100, 100}, {{300, 300}});
        ASSERT_EQ(Live().size(), 1u);
        EXPECT_THAT(m_hooks.EditNoteFlags(), ElementsAre(c.flags));
        EXPECT_EQ(m_hooks.m_editNotes.front().entity, Live().front());
        EXPECT_EQ(Live().front()->HasNote(), c.attachEmptyNote);
        ExpectSound();
    }

    // A click removes the changemark again and opens nothing.
    Page().Clear();
    m_hooks.m_editNotes.clear();
    CMarkupChangemarkTool tool(&m_host, false, true);
    Use(tool);
    m_host.Drag({100, 100}, std::vector<CLPoint>{});
    EXPECT_THAT(Live(), IsEmpty());
    EXPECT_THAT(m_hooks.m_editNotes, IsEmpty());
}

TEST_F(MarkupTools, APlainChangemarkStaysSquareAndAHyperlinkOneDoesNot)
{
    CMarkupChangemarkTool plain(&m_host, false, false);
    Use(plain);
    // The drag box is 200 pixels wide and 50 high, so the plain changemark is square only because
    // it squares itself.
    m_host.Drag({100, 100}, {{300, 150}});
    ASSERT_EQ(Live().size(), 1u);
    auto* note = dynamic_cast<CMarkupChangemark*>(Live().front());
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->IsHyperlink());
    // Square within what the files keep of its corners.
    EXPECT_EQ(note->Bounds(), RoundedAsWritten(note->Bounds()));
    EXPECT_NEAR(note->Bounds().Width(), note->Bounds().Height(), 1e-6);

    Page().Clear();
    CMarkupChangemarkTool hyperlink(&m_host, true, false);
    Use(hyperlink);
    m_host.Drag({100, 100}, {{300, 150}});
    ASSERT_EQ(Live().size(), 1u);
    note = dynamic_cast<CMarkupChangemark*>(Live().front());
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->IsHyperlink());
    EXPECT_FALSE(note->KeepSquare());
    EXPECT_EQ(note->TypeCode(), MarkupEntityHyperChangemark);
    // The hyperlink changemark keeps the drag's box exactly, converted to page points by At.
    EXPECT_EQ(note->Bounds(), CDRect(m_host.At(100, 100), m_host.At(300, 150)));
}

TEST_F(MarkupTools, APressBesideThePageClearsTheSelectionWithTheChangemarkToolOnly)
{
    CMarkupRectangleTool rectangle(&m_host);
    Use(rectangle);
    m_host.Drag({100, 100}, {{300, 300}});
    ASSERT_EQ(Page().GetSelection().size(), 1u);
    // A press left of the page with the rectangle tool keeps the selection.
    m_host.Drag({-10, 100}, std::vector<CLPoint>{});
    EXPECT_EQ(Page().GetSelection().size(), 1u);

    CMarkupChangemarkTool changemark(&m_host, false, false);
    Use(changemark);
    // The same press with the changemark tool empties the selection, draws nothing and asks for no
    // note.
    m_host.Drag({-10, 100}, std::vector<CLPoint>{});
    EXPECT_THAT(Page().GetSelection(), IsEmpty());
    EXPECT_EQ(Live().size(), 1u);
    EXPECT_FALSE(m_canvas.HasCapture());
    EXPECT_THAT(m_hooks.m_editNotes, IsEmpty());
}

TEST_F(MarkupTools, AChangemarkBesideAShapeIsSquareOnTheScreen)
{
    // Pixels twice as high as wide: a page square is not square on the
    // screen.
    CRecordingCanvas wide(1024, 512);
    CTestToolHost host(Page(), wide);
    struct Case
    {
        CLPoint to;
        bool halfHeight;
    };
    // A tall box gives a note a quarter of its width; a flat one, half its
    // height.
    for (const Case& c : {Case{{500, 400}, false}, Case{{900, 140}, true}})
    {
        Page().Clear();
        m_hooks.m_editNotes.clear();
        CMarkupRectangleTool tool(&host);
        tool.SetClickNote(true);
        host.SetTool(&tool);
        // The rectangle runs from (100, 100) to c.to. Because SetClickNote is on, the tool also
        // adds a selected changemark with a note inside it and opens the editor once.
        host.Drag({100, 100}, {{200, 120}, c.to});
        ASSERT_EQ(Live().size(), 2u);
        const CDRect shape = Live()[0]->Bounds();
        auto* note = dynamic_cast<CMarkupChangemark*>(Live()[1]);
        ASSERT_NE(note, nullptr);
        EXPECT_THAT(Page().GetSelection(), ElementsAre(note));
        EXPECT_TRUE(note->HasNote());
        ASSERT_EQ(m_hooks.m_editNotes.size(), 1u);
        EXPECT_EQ(m_hooks.m_editNotes.front().entity, note);
        EXPECT_THAT(m_hooks.EditNoteFlags(), ElementsAre(std::vector<int>{1, 1, 1, 1}));

        // Placed as the files keep it: within a unit of the sixth digit.
        const CDRect box = note->Bounds();
        EXPECT_EQ(box, RoundedAsWritten(box));
        EXPECT_NEAR(box.MinX(), shape.MinX() + 0.1 * shape.Width(), 1e-6);
        EXPECT_NEAR(box.MaxY(), shape.MaxY() - 0.1 * shape.Height(), 1e-6);
        const CDPoint pixel = wide.PixelSize();
        // Dividing each side by the pixel size compares the note in screen pixels, where the sides
        // must match to 1e-3 even though its page width and height differ.
        EXPECT_NEAR(box.Width() / pixel.X(), box.Height() / pixel.Y(), 1e-3);
        if (c.halfHeight)
            EXPECT_NEAR(box.Height(), shape.Height() / 2.0, 2e-6);
        else
            EXPECT_NEAR(box.Width(), shape.Width() / 4.0, 2e-6);
        EXPECT_THAT(ListContainerFaults(Page()), IsEmpty());
    }

    // A click places no note.
    Page().Clear();
    CMarkupRectangleTool tool(&host);
    tool.SetClickNote(true);
    host.SetTool(&tool);
    host.Drag({100, 100}, std::vector<CLPoint>{});
    EXPECT_THAT(Live(), IsEmpty());
}

TEST_F(MarkupTools, TheLineToolDrawsTwoPointLinesWithItsArrowheads)
{
    // The arguments 2, 3 and 2 come back as arrow type, arrow size and arrow ends.
    CMarkupLineTool tool(&m_host, 2, 3, 2);
    Use(tool);
    const int action = Page().ActionNumber();
    m_host.Drag({100, 100}, {{200, 150}, {400, 300}});
    ASSERT_EQ(Live().size(), 1u);
    auto* line = dynamic_cast<CMarkupLine*>(Live().front());
    ASSERT_NE(line, nullptr);
    // Only the press and release points are kept; the middle point of the drag leaves no vertex.
    EXPECT_THAT(line->Points(), ElementsAre(m_host.At(100, 100), m_host.At(400, 300)));
    EXPECT_EQ(line->ArrowType(), 2);
    EXPECT_EQ(line->ArrowSize(), 3);
    EXPECT_EQ(line->ArrowEnds(), 2);
    // The whole drag counts as one action on the page.
    EXPECT_EQ(Page().ActionNumber(), action + 1);
    EXPECT_FALSE(m_canvas.HasCapture());
    ExpectSound();

    // With Shift held the line is exactly horizontal or vertical.
    Page().Clear();
    m_canvas.SetKeys(false, true, false);
    // Down 30 pixels over a 300-pixel drag snaps to horizontal. Across 30 over a 300-pixel drag
    // snaps to vertical.
    m_host.Drag({100, 100}, {{400, 130}});
    m_host.Drag({600, 100}, {{630, 400}});
    m_canvas.SetKeys(false, false, false);
    ASSERT_EQ(Live().size(), 2u);
    EXPECT_EQ(Live()[0]->Points()[1].Y(), Live()[0]->Points()[0].Y());
    EXPECT_EQ(Live()[1]->Points()[1].X(), Live()[1]->Points()[0].X());

    // A click leaves no line.
    Page().Clear();
    m_host.Drag({100, 100}, std::vector<CLPoint>{});
    EXPECT_THAT(Live(), IsEmpty());
    EXPECT_THAT(Page().GetSelection(), IsEmpty());
}

TEST_F(MarkupTools, AnOpenMarkupPolylineTakesAPressNearItsStartAsAVertex)
{
    CMarkupPolylineTool tool(&m_host);
    tool.SetClosed(0);
    Use(tool);
    // The drag lays the first segment and the click at (300, 100) adds a vertex there. The press
    // at (102, 102), near the start, then adds another vertex because the polyline is open, rather
    // than closing it.
    m_host.Drag({100, 100}, {{300, 100}});
    m_host.Press({300, 100});
    m_host.Release({300, 100});
    m_host.Move({102, 102});
    m_host.Press({102, 102});
    m_host.Release({102, 102});
    ASSERT_NE(tool.Entity(), nullptr);
    EXPECT_EQ(tool.Entity()->PointCount(), 4);
    // The double click at the same place finishes the polyline with three vertices, the last one
    // near the start.
    m_host.DoubleClick({102, 102});
    ASSERT_EQ(Live().size(), 1u);
    auto* polyline = dynamic_cast<CMarkupPolyline*>(Live().front());
    ASSERT_NE(polyline, nullptr);
    EXPECT_FALSE(polyline->IsClosed());
    EXPECT_THAT(polyline->Points(), ElementsAre(m_host.At(100, 100), m_host.At(300, 100), m_host.At(102, 102)));
}

TEST_F(MarkupTools, AFinishedMarkupPolylineGetsItsNoteBeside)
{
    CMarkupPolylineTool tool(&m_host);
    tool.SetClickNote(true);
    Use(tool);
    // No SetClosed(0) here: this polyline finishes closed, and the click-note setting adds a
    // changemark after it and opens the editor.
    m_host.Drag({100, 100}, {{500, 100}});
    m_host.Press({500, 100});
    m_host.Release({500, 100});
    m_host.Move({500, 400});
    m_host.Press({500, 400});
    m_host.Release({500, 400});
    m_host.DoubleClick({500, 400});
    ASSERT_EQ(Live().size(), 2u);
    EXPECT_TRUE(dynamic_cast<CMarkupPolyline*>(Live()[0])->IsClosed());
    EXPECT_NE(dynamic_cast<CMarkupChangemark*>(Live()[1]), nullptr);
    EXPECT_THAT(m_hooks.EditNoteFlags(), ElementsAre(std::vector<int>{1, 1, 1, 1}));
    EXPECT_FALSE(m_canvas.HasCapture());
    ExpectSound();
}

TEST_F(MarkupTools, TheThreePointToolDrawsMarkupCircularArcs)
{
    CMarkupCircularArcTool tool(&m_host);
    Use(tool);
    // A click and then a drag give the tool its three points, which make a valid arc without an
    // arrowhead.
    m_host.Drag({200, 500}, std::vector<CLPoint>{});
    m_host.Drag({400, 400}, {{300, 300}});
    ASSERT_EQ(Live().size(), 1u);
    auto* arc = dynamic_cast<CMarkupCircularArc*>(Live().front());
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->ArrowType(), 0);
    EXPECT_TRUE(arc->IsValidArc());
    ExpectSound();
}

TEST_F(MarkupTools, TheSketchToolTakesEveryPositionWhileTheButtonIsHeld)
{
    CMarkupSketchTool tool(&m_host);
    Use(tool);
    const int action = Page().ActionNumber();
    // Every position of the drag is kept in order, starting with the press, and the drag counts as
    // one action.
    m_host.Drag({100, 100}, {{150, 120}, {220, 160}, {300, 100}});
    ASSERT_EQ(Live().size(), 1u);
    auto* sketch = dynamic_cast<CMarkupSketch*>(Live().front());
    ASSERT_NE(sketch, nullptr);
    EXPECT_THAT(sketch->Points(),
                ElementsAre(m_host.At(100, 100), m_host.At(150, 120), m_host.At(220, 160), m_host.At(300, 100)));
    EXPECT_FALSE(sketch->IsClosed());
    EXPECT_EQ(Page().ActionNumber(), action + 1);
    EXPECT_FALSE(m_canvas.HasCapture());
    ExpectSound();

    // Moving on without the button leaves the finished sketch as it is.
    const CDRect bounds = sketch->Bounds();
    m_host.Move({600, 600});
    m_host.Move({700, 650});
    EXPECT_EQ(sketch->Bounds(), bounds);
    EXPECT_EQ(sketch->PointCount(), 4);
    // After the sketch is finished, the canvas still shows the tool's cursor.
    EXPECT_EQ(m_canvas.Cursor(), tool.CursorId());

    // A sketch without movement disappears.
    m_host.Drag({500, 500}, std::vector<CLPoint>{});
    // Only the earlier sketch is still live.
    EXPECT_EQ(Live().size(), 1u);
}

} // namespace
