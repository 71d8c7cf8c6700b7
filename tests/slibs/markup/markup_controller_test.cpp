/*
 * Tests a markup controller that attaches documents from a shared set as per-window states, each
 * with a mode, a page index and visibility bits per layer. The fixture supplies the set, a
 * recording view and canvas, a controller and a log. Probe entities and tools append to that log,
 * so tests check the order of drawing, handles and tool calls. Later sections cover picking and
 * notes, page canvases and view maps, input reaching a tool, selection edits with undo and paste
 * fitting, and layer bits that must stay in step with each document's layer table. Tests that loop
 * over cases rebuild the controller and close their documents, so each case starts from an empty
 * state list.
 */
#include "markup_controller.h"

#include "markup_changemark.h"
#include "markup_controller_testing.h"
#include "markup_entity_group.h"
#include "markup_page.h"
#include "markup_set.h"
#include "markup_text.h"
#include "tool_test_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using namespace controllertest;
using testing::ElementsAre;
using testing::IsEmpty;

// Documents.

TEST_F(ControllerTest, AttachingFindsTheNameInTheSetAndAddsAStatePerCall)
{
    // An unknown name fails and adds no state.
    EXPECT_FALSE(m_controller->AttachDocument("unknown"));
    EXPECT_EQ(m_controller->StateCount(), 0);

    // Attaching the same name twice gives two states, each with its own mode.
    Open("a");
    ASSERT_TRUE(m_controller->AttachDocument("a"));
    ASSERT_TRUE(m_controller->AttachDocument("a"));
    ASSERT_EQ(m_controller->StateCount(), 2);
    // State 0 gets mode 2 so that the state left after the detach shows which one went.
    m_controller->SetDocModeAt(0, 2);
    // Names are compared exactly, unlike the set's.
    m_controller->DetachDocument("A");
    EXPECT_EQ(m_controller->StateCount(), 2);
    // One detach removes one state. The remaining mode 0 shows the first one was removed.
    m_controller->DetachDocument("a");
    ASSERT_EQ(m_controller->StateCount(), 1);
    int mode = -1;
    ASSERT_TRUE(m_controller->GetDocModeAt(0, mode));
    EXPECT_EQ(mode, 0) << "the first state went";
    EXPECT_TRUE(m_controller->HasDocument("a")) << "the document stays in the set";
}

TEST_F(ControllerTest, AttachingByPositionKeepsAnEditableDocumentLast)
{
    struct Case
    {
        const char* name;
        bool lastEditable;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"editable last", true, {"first", "new", "last"}},
        {"review last", false, {"first", "last", "new"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh controller, and closes its documents at the end, so the same
        // names can be opened again.
        m_controller = std::make_unique<CMarkupController>(m_set, m_view);
        Open("first");
        // The third argument makes "last" editable in the first case only.
        Open("last", 1, c.lastEditable);
        Open("new");
        ASSERT_TRUE(m_controller->AttachDocument("first"));
        ASSERT_TRUE(m_controller->AttachDocument("last"));
        const auto& documents = m_set.Documents();
        // The position of "new" is looked up in the set's own document order, because
        // AttachDocumentAt takes an index into that list.
        const int index = static_cast<int>(
            std::find_if(documents.begin(), documents.end(), [](auto* d) { return d->Name() == "new"; }) -
            documents.begin());
        ASSERT_TRUE(m_controller->AttachDocumentAt(index));
        // An index equal to the size, and -1, are both out of range and add no state.
        EXPECT_FALSE(m_controller->AttachDocumentAt(static_cast<int>(documents.size())));
        EXPECT_FALSE(m_controller->AttachDocumentAt(-1));
        EXPECT_EQ(StateNames(), c.order);
        m_controller.reset();
        for (const char* name : {"first", "last", "new"})
            m_set.Close(name);
    }
}

// Detaching the editable document takes the tool's page away. Detaching a review document leaves
// the tool on the editable page.
TEST_F(ControllerTest, DetachingTheToolsPageLeavesTheToolWithoutAPage)
{
    struct Case
    {
        const char* detached;
        bool keepsPage;
    };
    for (const Case& c : {Case{"edit", false}, Case{"review", true}})
    {
        SCOPED_TRACE(c.detached);
        m_controller = std::make_unique<CMarkupController>(m_set, m_view);
        Attach("review");
        CMarkupDocument* edit = Attach("edit", 1, true);
        CRecordingTool tool(m_controller.get(), &m_log);
        m_controller->SetTool(&tool, true);
        // With notify set, the tool receives page 0 of the editable document.
        ASSERT_EQ(tool.Document(), edit->GetPage(0));
        m_controller->DetachDocument(c.detached);
        EXPECT_EQ(tool.Document(), c.keepsPage ? edit->GetPage(0) : nullptr);
        m_controller.reset();
        m_set.Close("review");
        m_set.Close("edit");
    }
}

// With only review documents attached, every editable query fails or gives nothing, and leaves the
// caller's values as they were.
TEST_F(ControllerTest, ReviewDocumentsAloneGiveNoEditablePage)
{
    Attach("a");
    Attach("b");
    EXPECT_EQ(m_controller->EditablePage(), nullptr);
    int index = -1;
    EXPECT_FALSE(m_controller->FindEditable(index));
    // The guard text shows the name query wrote nothing into the buffer.
    char buffer[8] = "guard";
    EXPECT_FALSE(m_controller->GetEditableName(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "guard");
    int major = -5;
    int minor = -5;
    int revision = -5;
    m_controller->GetEditableVersion(major, minor, revision);
    EXPECT_EQ(major, -5);
    std::vector<CVColor> palette;
    m_controller->GetEditablePalette(palette);
    EXPECT_THAT(palette, IsEmpty());
    EXPECT_EQ(m_controller->EditableLayerCount(), 0);
    EXPECT_EQ(m_controller->SelectionCount(), 0);
}

// Documents in mode 1 or 2, and the editable one, are left out of the review names.
TEST_F(ControllerTest, OnlyDocumentsAttachedNormallyAreReviewDocuments)
{
    Attach("normal");
    Attach("detaching");
    Attach("colours");
    Attach("edit", 1, true);
    m_controller->SetDocMode("detaching", 1);
    m_controller->SetDocMode("colours", 2);
    std::vector<std::string> names;
    m_controller->GetReviewDocumentNames(names);
    EXPECT_THAT(names, ElementsAre("normal"));
    int mode = 0;
    ASSERT_TRUE(m_controller->GetDocMode("colours", mode));
    EXPECT_EQ(mode, 2);
    EXPECT_FALSE(m_controller->GetDocMode("none", mode));
    EXPECT_FALSE(m_controller->GetDocModeAt(4, mode));
    int index = -1;
    // The editable document was attached fourth, so its state index is 3.
    ASSERT_TRUE(m_controller->FindEditable(index));
    EXPECT_EQ(index, 3);
}

TEST_F(ControllerTest, NamesAreCutToTheBufferAndASizeBelowOneWritesNothing)
{
    Attach("edit.mrk", 1, true);
    struct Case
    {
        int size;
        bool result;
        const char* text;
    };
    // A size of 0 or below fails and leaves the buffer untouched. A size of 1 holds only the
    // terminator. A size of 5 holds "edit" and its terminator. A size of 16 holds all 8 characters
    // of "edit.mrk".
    const Case cases[] = {
        {-1, false, "guardguardguard"}, {0, false, "guardguardguard"}, {1, true, ""}, {5, true, "edit"},
        {16, true, "edit.mrk"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        char editable[16] = "guardguardguard";
        // The buffer as the caller claims it: a negative size must not reach
        // before it either.
        EXPECT_EQ(m_controller->GetEditableName(editable, c.size), c.result);
        EXPECT_STREQ(editable, c.text);
        char named[16] = "guardguardguard";
        // GetDocumentName takes the state index and size before the buffer; GetEditableName takes
        // the buffer first.
        EXPECT_EQ(m_controller->GetDocumentName(0, c.size, named), c.result);
        EXPECT_STREQ(named, c.text);
    }
    char named[16] = "guard";
    // With one state attached, index 1 fails and the buffer keeps its text.
    EXPECT_FALSE(m_controller->GetDocumentName(1, 16, named));
    EXPECT_STREQ(named, "guard");
}

TEST_F(ControllerTest, TheEditablePaletteShowsTheWindowColoursInTheirPlaces)
{
    std::vector<CVColor> colors;
    // 1026 distinct colours, one more pair than the palette places shown below.
    for (int i = 0; i < 1026; ++i)
        colors.emplace_back(i % 256, i / 256, 7);
    CMarkupDocument* document = m_set.Open("edit", 1, &colors);
    m_set.SetEditable("edit", true);
    document->SetBackColor(CVColor(1, 2, 3));
    document->SetContrastColor(CVColor(4, 5, 6));
    ASSERT_TRUE(m_controller->AttachDocument("edit"));

    // The palette is appended after the caller's one entry. It comes to 1 + 1024 document colours
    // + 2 window colours = 1027. So colors[1023] is the last document colour used, and index 1025
    // already holds the back colour.
    std::vector<CVColor> palette{CVColor(9, 9, 9)};
    m_controller->GetEditablePalette(palette);
    ASSERT_EQ(palette.size(), 1027u) << "appended";
    EXPECT_EQ(palette[1], colors[0]);
    EXPECT_EQ(palette[1024], colors[1023]);
    EXPECT_EQ(palette[1025], CVColor(1, 2, 3));
    EXPECT_EQ(palette[1026], CVColor(4, 5, 6));
}

TEST_F(ControllerTest, TheMergedPaletteHoldsEachColourOnceWithADarkerCopy)
{
    const std::vector<CVColor> white(16, CVColor(255, 255, 255));
    m_set.Open("a", 1, &white);
    ASSERT_TRUE(m_controller->AttachDocument("a"));
    std::vector<CVColor> palette;
    m_controller->GetMergedPalette(palette);
    // Sixteen whites collapse into one white and a copy 32 darker (223). Two fixed greys, 179 and
    // 90, close the list.
    EXPECT_THAT(palette, ElementsAre(CVColor(255, 255, 255), CVColor(223, 223, 223), CVColor(179, 179, 179),
                                     CVColor(90, 90, 90)));

    // Channels do not go below 0, and a second document adds only what is new.
    std::vector<CVColor> dark(16, CVColor(255, 255, 255));
    // The darker copy of (10, 40, 0) takes 32 from each channel and stops at 0, giving (0, 8, 0).
    // The new pair goes in before the two fixed greys.
    dark[3] = CVColor(10, 40, 0);
    m_set.Open("b", 1, &dark);
    ASSERT_TRUE(m_controller->AttachDocument("b"));
    palette.clear();
    m_controller->GetMergedPalette(palette);
    EXPECT_THAT(palette, ElementsAre(CVColor(255, 255, 255), CVColor(223, 223, 223), CVColor(10, 40, 0),
                                     CVColor(0, 8, 0), CVColor(179, 179, 179), CVColor(90, 90, 90)));
}

TEST_F(ControllerTest, ACopyTakesTheStatesAndModes)
{
    CMarkupDocument* a = Attach("a", 2);
    Attach("b");
    m_controller->SetDocModeAt(1, 2);
    m_controller->SetLayerVisible(0, 1, false);
    // SelectPage with index 2 sets the page index that the copy must carry over.
    m_controller->SelectPage(2, WholePage());
    m_controller->m_monochrome = 1;

    CRecordingCanvas view(kSize, kSize);
    // The copy draws on its own canvas but takes the states, visibility bits, page index and
    // monochrome flag.
    CMarkupController copy(*m_controller, view);
    EXPECT_EQ(copy.StateCount(), 2);
    EXPECT_EQ(copy.StateAt(0)->m_document, a);
    EXPECT_EQ(copy.StateAt(0)->m_visibleLayers.Bits(), (std::vector<bool>{true, false}));
    EXPECT_EQ(copy.StateAt(0)->m_pageIndex, 2);
    EXPECT_EQ(copy.StateAt(1)->m_mode, 2);
    EXPECT_EQ(copy.PageIndex(), 2);
    EXPECT_EQ(copy.m_monochrome, 1);

    // CopyDocModes copies modes by position. After "b" is detached the original has one state, so
    // only state 0 takes the copy's mode 1. The copy's mode 0 for state 1 has nowhere to go.
    copy.SetDocModeAt(0, 1);
    copy.SetDocModeAt(1, 0);
    m_controller->DetachDocument("b");
    m_controller->CopyDocModes(copy);
    EXPECT_EQ(m_controller->StateAt(0)->m_mode, 1) << "as far as both lists reach";
}

// Painting.

TEST_F(ControllerTest, APaintWithoutDocumentsStillPreparesTheCanvas)
{
    // The set's background colour reaches the canvas even with nothing attached. The paint makes
    // exactly three calls on the canvas.
    m_set.SetBackgroundColor(CVColor(10, 20, 30));
    Canvas().Clear();
    m_controller->Paint(nullptr, true);
    EXPECT_THAT(Canvas().Names(),
                ElementsAre("RemoveAllToolTips", "SelectDefaultPenBrush", "RestorePenBrush"));
    EXPECT_EQ(Canvas().BackgroundColor(), CVColor(10, 20, 30));
}

TEST_F(ControllerTest, HideBoxesThenHighlightsThenTheRestWhateverThePageOrder)
{
    CMarkupDocument* a = Attach("a");
    CMarkupDocument* b = Attach("b");
    CVectEntityProp colored;
    colored.SetColor(3);
    colored.SetFillColor(4);
    // The paint order is: hide boxes of every document (a's, then b's), then highlights, then the
    // rest in page order, document by document. The log below shows that order even though
    // "highlight" and "hide" were added after "line1".
    AddPaint(a, "line1", Box(0.1, 0.1, 0.2, 0.2), colored);
    CVectEntityProp hide = Hide();
    hide.SetFillColor(5);
    AddPaint(a, "highlight", Box(0.1, 0.1, 0.2, 0.2), Highlight());
    AddPaint(a, "hide", Box(0.1, 0.1, 0.2, 0.2), hide);
    AddPaint(a, "line2", Box(0.3, 0.3, 0.4, 0.4));
    AddPaint(b, "bline", Box(0.1, 0.1, 0.2, 0.2));
    AddPaint(b, "bhide", Box(0.1, 0.1, 0.2, 0.2), Hide());

    m_controller->Paint(nullptr, true);
    // Hide boxes are drawn with colour 0 and fill 1024 whatever their own fill. Afterwards the
    // hide entity's own fill of 5 is back.
    EXPECT_THAT(m_log, ElementsAre("draw hide c0 f1024", "draw bhide c0 f1024", "draw highlight c0 f0 off",
                                   "draw line1 c3 f4", "draw line2 c0 f0", "draw bline c0 f0"));
    // Entities()[2] is "hide", the third entity added to page 0 of "a".
    EXPECT_EQ(a->GetPage(0)->Entities()[2]->Properties().FillColor(), 5) << "restored";
    // The highlight's off-screen pass is merged with the window's mode.
    const auto ends = Canvas().CallsOf("EndOffscreen");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].ints, (std::vector<int>{0}));
}

// A drawing that fails (a text without a font to measure it) leaves the
// entity with its own colours, hidden or drawn for review: the paint's are
// never what a later save writes.
TEST_F(ControllerTest, AnEntityWhoseDrawingFailsKeepsItsOwnColours)
{
    // The probe logs its drawing first and then throws, so the log shows which colours were in
    // place when it failed.
    class CFailingProbe : public CPaintProbe
    {
    public:
        using CPaintProbe::CPaintProbe;
        void Draw(CCanvas& canvas, const CDRect* region) override
        {
            CPaintProbe::Draw(canvas, region);
            throw std::runtime_error("no font to measure with");
        }
    };
    for (const bool hidden : {false, true})
    {
        SCOPED_TRACE(hidden ? "hidden" : "in review");
        const std::string name = hidden ? "hidden" : "review";
        CMarkupDocument* document = Attach(name);
        CVectEntityProp prop = hidden ? Hide() : CVectEntityProp();
        prop.SetColor(3);
        prop.SetFillColor(4);
        auto probe = std::make_unique<CFailingProbe>(Box(0.1, 0.1, 0.2, 0.2), prop, "failing", &m_log);
        CVectorEntity& failing = *document->GetPage(0)->AddEntity(std::move(probe), false, false);
        m_controller->SetDocMode(name, CMarkupDocState::kModeReview);
        m_log.clear();
        // The exception comes out of Paint. The checks below show the entity's own colours 3 and 4
        // and its unmarked state are put back anyway.
        EXPECT_THROW(m_controller->Paint(nullptr, true), std::runtime_error);
        ASSERT_EQ(m_log.size(), 1U);
        EXPECT_NE(m_log[0], "draw failing c3 f4") << "drawn in the paint's colours";
        EXPECT_EQ(failing.Properties().Color(), 3);
        EXPECT_EQ(failing.Properties().FillColor(), 4);
        EXPECT_FALSE(failing.MarkedDrawing());
        m_controller->DetachDocument(name);
    }
}

TEST_F(ControllerTest, MonochromeReachesOnlyTheHighlightsPass)
{
    CMarkupDocument* a = Attach("a");
    AddPaint(a, "highlight", Box(0.1, 0.1, 0.2, 0.2), Highlight());
    AddPaint(a, "line", Box(0.1, 0.1, 0.2, 0.2));
    // The controller's monochrome flag reaches the highlight pass alone. The plain line is logged
    // without mono, and the off-screen end receives 1.
    m_controller->m_monochrome = 1;
    Canvas().SetMonochrome(true);
    m_controller->Paint(nullptr, true);
    EXPECT_THAT(m_log, ElementsAre("draw highlight c0 f0 off mono", "draw line c0 f0"));
    EXPECT_EQ(Canvas().LastOf("EndOffscreen")->ints, (std::vector<int>{1}));
    EXPECT_TRUE(Canvas().IsMonochrome()) << "put back";
}

TEST_F(ControllerTest, AttachModesDecideWhatIsDrawnAndHow)
{
    struct Case
    {
        const char* name;
        int mode;
        std::vector<std::string> drawn;
        bool picked;
    };
    // Mode 0 draws everything, including the note's marker. Mode 1 drops "a" from drawing and
    // picking. Mode 2 draws in the review colours 1025 with a mark, and that reaches b's entity
    // too. In every mode the hide box keeps c0 f1024.
    const Case cases[] = {
        {"attached", 0, {"draw hide c0 f1024", "draw note c3 f4", "marker note", "draw other c0 f0"}, true},
        {"detaching", 1, {"draw other c0 f0"}, false},
        // Review colours reach every document, the other one's too.
        {"review colours",
         2,
         {"draw hide c0 f1024", "draw note c1025 f1025 marked", "draw other c1025 f1025 marked"},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_controller = std::make_unique<CMarkupController>(m_set, m_view);
        m_controller->SetViewMapFromRect(kSize, kSize, WholePage());
        CMarkupDocument* a = Attach("a");
        CMarkupDocument* b = Attach("b");
        CVectEntityProp colored;
        colored.SetColor(3);
        colored.SetFillColor(4);
        CPaintProbe& note = AddPaint(a, "note", Box(0.1, 0.1, 0.2, 0.2), colored);
        CEntityNote view;
        view.m_valid = true;
        note.SetNote(7, view);
        AddPaint(a, "hide", Box(0.1, 0.1, 0.2, 0.2), Hide());
        AddPaint(b, "other", Box(0.6, 0.6, 0.7, 0.7));
        m_controller->SetDocMode("a", c.mode);
        m_log.clear();

        m_controller->Paint(nullptr, true);
        EXPECT_EQ(m_log, c.drawn);
        EXPECT_EQ(note.Properties().Color(), 3);
        EXPECT_EQ(note.Properties().FillColor(), 4);
        EXPECT_FALSE(note.MarkedDrawing());
        // The note is picked only when its document is not in mode 1. b's entity stays pickable in
        // every case.
        EXPECT_EQ(m_controller->PickEntity(CDPoint(0.15, 0.15)), c.picked ? &note : nullptr);
        EXPECT_EQ(m_controller->PickEntity(CDPoint(0.65, 0.65)), b->GetPage(0)->Entities()[0].get());
        std::vector<CEntityQueryRecord> records;
        m_controller->FindNotesAt(CLRect(CLRange::FromLimits(0, kSize), CLRange::FromLimits(0, kSize)),
                                  records);
        EXPECT_THAT(records, IsEmpty()) << "probes are no note entities";
        m_controller.reset();
        m_set.Close("a");
        m_set.Close("b");
    }
}

TEST_F(ControllerTest, HandlesFollowEachSelectedEntityOfTheEditablePage)
{
    CMarkupDocument* review = Attach("review");
    CMarkupDocument* edit = Attach("edit", 1, true);
    CPaintProbe& r = AddPaint(review, "r", Box(0.1, 0.1, 0.2, 0.2));
    CPaintProbe& e1 = AddPaint(edit, "e1", Box(0.1, 0.1, 0.2, 0.2));
    AddPaint(edit, "e2", Box(0.1, 0.1, 0.2, 0.2));
    CPaintProbe& e3 = AddPaint(edit, "e3", Box(0.1, 0.1, 0.2, 0.2));
    // The review document's selection gets no handles. On the editable page, handles follow each
    // selected entity in page order, not in selection order: e3 was selected before e1, yet e1's
    // handles come first.
    review->GetPage(0)->AddToSelection(Canvas(), &r);
    edit->GetPage(0)->AddToSelection(Canvas(), &e3);
    edit->GetPage(0)->AddToSelection(Canvas(), &e1);

    struct Case
    {
        bool drawHandles;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {true,
         {"draw r c0 f0", "draw e1 c0 f0", "handles e1 2", "draw e2 c0 f0", "draw e3 c0 f0", "handles e3 2"}},
        {false, {"draw r c0 f0", "draw e1 c0 f0", "draw e2 c0 f0", "draw e3 c0 f0"}},
    };
    for (const Case& c : cases)
    {
        m_log.clear();
        // The second argument alone decides whether handles are drawn.
        m_controller->Paint(nullptr, c.drawHandles);
        EXPECT_EQ(m_log, c.log);
    }
}

TEST_F(ControllerTest, APaintRectangleIsCutToThePage)
{
    CMarkupDocument* a = Attach("a");
    AddPaint(a, "top left", Box(0.1, 0.8, 0.2, 0.9));
    AddPaint(a, "bottom right", Box(0.8, 0.1, 0.9, 0.2));
    struct Case
    {
        const char* name;
        CLRect device;
        std::vector<std::string> log;
        int preparations;
    };
    // The first rectangle reaches "top left" (page y 0.8 to 0.9) but not "bottom right". So small
    // device coordinates lie at the page's top left. A rectangle wholly off the page or beside it
    // draws nothing and does not even prepare the pen and brush.
    const Case cases[] = {
        {"partly off the page",
         CLRect(CLRange::FromLimits(-300, 400), CLRange::FromLimits(-300, 400)),
         {"draw top left c0 f0"},
         1},
        {"wholly off the page",
         CLRect(CLRange::FromLimits(-300, -100), CLRange::FromLimits(-300, -100)),
         {},
         0},
        {"beside the page", CLRect(CLRange::FromLimits(1100, 1200), CLRange::FromLimits(0, 1024)), {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_log.clear();
        Canvas().Clear();
        m_controller->Paint(&c.device, true);
        EXPECT_EQ(m_log, c.log);
        EXPECT_EQ(Canvas().CountOf("SelectDefaultPenBrush"), c.preparations);
    }
}

TEST_F(ControllerTest, GroupsDrawMemberByMemberInsideTheirTransform)
{
    CMarkupDocument* edit = Attach("edit", 1, true);
    CMarkupPage& page = *edit->GetPage(0);
    CEntityList members;
    std::vector<std::unique_ptr<CPaintProbe>> parts;
    // Both members are held by parts. The group is given raw pointers to them.
    parts.push_back(std::make_unique<CPaintProbe>(Box(0.1, 0.1, 0.2, 0.2), Highlight(), "m1", &m_log));
    parts.push_back(std::make_unique<CPaintProbe>(Box(0.1, 0.1, 0.2, 0.2), CVectEntityProp(), "m2", &m_log));
    for (const auto& p : parts)
        members.push_back(p.get());
    auto group = std::make_unique<CMarkupEntityGroup>(CVectEntityProp(), &page, members);
    CVectorEntity* added = page.AddEntity(std::move(group), false, false);
    page.AddToSelection(Canvas(), added);
    Canvas().Clear();
    // Handles are off, so the log holds only the members' drawing.
    m_controller->Paint(nullptr, false);
    // Members draw in member order, the highlight off screen.
    EXPECT_THAT(m_log, ElementsAre("draw m1 c0 f0 off", "draw m2 c0 f0"));
}

// Picking and notes.

TEST_F(ControllerTest, PickingGivesTheTopmostEntityInPaintOrder)
{
    CMarkupDocument* a = Attach("a");
    CMarkupDocument* b = Attach("b");
    CPaintProbe& line = AddPaint(a, "line", Box(0.1, 0.1, 0.3, 0.3));
    AddPaint(a, "highlight", Box(0.1, 0.1, 0.3, 0.3), Highlight());
    // Highlights are drawn before the rest, so the line lies on top of the highlight and is
    // picked, even though it was added first.
    EXPECT_EQ(m_controller->PickEntity(CDPoint(0.2, 0.2)), &line);
    CPaintProbe& later = AddPaint(b, "later", Box(0.15, 0.15, 0.25, 0.25));
    // A later document's entity lies over a's, and is picked until that document is put in mode 1.
    EXPECT_EQ(m_controller->PickEntity(CDPoint(0.2, 0.2)), &later);
    EXPECT_EQ(m_controller->PickEntity(CDPoint(0.8, 0.8)), nullptr);
    m_controller->SetDocMode("b", 1);
    EXPECT_EQ(m_controller->PickEntity(CDPoint(0.2, 0.2)), &line);
}

TEST_F(ControllerTest, RectangleSelectionLooksAtEditableDocumentsOnly)
{
    CMarkupDocument* review = Attach("review");
    CMarkupDocument* edit = Attach("edit", 1, true);
    AddPaint(review, "r", Box(0.1, 0.1, 0.2, 0.2));
    CPaintProbe& e1 = AddPaint(edit, "e1", Box(0.1, 0.1, 0.2, 0.2));
    AddPaint(edit, "outside", Box(0.5, 0.5, 0.9, 0.9));
    CPaintProbe& e2 = AddPaint(edit, "e2", Box(0.2, 0.2, 0.3, 0.3));
    // Only entities of editable documents wholly inside the box count. r is in the review document
    // and "outside" is only partly inside. With the editable document in mode 1, nothing is found.
    EXPECT_THAT(m_controller->EntitiesInRect(Box(0.0, 0.0, 0.4, 0.4)), ElementsAre(&e1, &e2));
    m_controller->SetDocMode("edit", 1);
    EXPECT_THAT(m_controller->EntitiesInRect(Box(0.0, 0.0, 0.4, 0.4)), IsEmpty());
}

class ControllerNotes : public ControllerTest
{
protected:
    // Adds a changemark at 0.4 to 0.5 on page 0. Its author is "by " plus the title, and its time
    // is 500 plus the layer, so records can be checked against both. The note view is attached as
    // valid.
    CMarkupChangemark& AddNote(CMarkupDocument* document, const std::string& title, int layer = 0)
    {
        CVectEntityProp prop;
        prop.SetLayer(layer);
        prop.SetAuthor(("by " + title).c_str());
        prop.SetTime(500 + layer);
        CMarkupPage& page = *document->GetPage(0);
        auto& note = static_cast<CMarkupChangemark&>(*page.AddEntity(
            std::make_unique<CMarkupChangemark>(Box(0.4, 0.4, 0.5, 0.5), prop, &page), false, false));
        note.SetNoteTexts(title, title + " message", title + " link");
        CEntityNote view;
        view.m_valid = true;
        note.AttachNote(view);
        return note;
    }
};

TEST_F(ControllerNotes, NotesAreNumberedInCollectionOrderAndClearedAgain)
{
    CMarkupDocument* a = Attach("a", 2);
    Attach("gone");
    CMarkupDocument* b = Attach("b", 1, true);
    CMarkupChangemark& a1 = AddNote(a, "a1", 1);
    AddPaint(a, "plain", Box(0.4, 0.4, 0.5, 0.5));
    CMarkupChangemark& a2 = AddNote(a, "a2");
    CMarkupChangemark& skipped = AddNote(m_set.Find("gone"), "skipped");
    CMarkupChangemark& b1 = AddNote(b, "b1");
    m_controller->SetDocMode("gone", 1);
    // Selecting page 0 over the whole page sets the map that the device rectangle below is read
    // through.
    m_controller->SelectPage(0, WholePage());

    std::vector<CEntityQueryRecord> records;
    m_controller->FindNotesAt(CLRect(CLRange::FromLimits(0, kSize), CLRange::FromLimits(0, kSize)), records);
    // Three records: "skipped" belongs to the mode 1 document, so it is left out and keeps display
    // number 0. Numbers run in state order, then page order: a1, a2, b1.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(a1.DisplayNumber(), 1u);
    EXPECT_EQ(a2.DisplayNumber(), 2u);
    EXPECT_EQ(b1.DisplayNumber(), 3u);
    EXPECT_EQ(skipped.DisplayNumber(), 0u);
    const CEntityQueryRecord& first = records[0];
    EXPECT_EQ(first.m_sequence, 0);
    EXPECT_EQ(first.m_noteNumber, a1.NoteNumber());
    EXPECT_EQ(first.m_displayNumber, 1);
    EXPECT_EQ(first.m_title, "a1");
    EXPECT_EQ(first.m_message, "a1 message");
    EXPECT_EQ(first.m_hyperlink, "a1 link");
    EXPECT_EQ(first.m_author, "by a1");
    EXPECT_EQ(first.m_page, 0);
    EXPECT_EQ(first.m_reserved, -1);
    EXPECT_EQ(first.m_document, 0);
    EXPECT_EQ(first.m_layer, 1);
    EXPECT_EQ(first.m_layerName, "L1");
    // 501 is 500 plus a1's layer 1. m_document is the state index, so b's records give 2.
    EXPECT_EQ(first.m_time, 501);
    EXPECT_EQ(records[2].m_document, 2);
    EXPECT_EQ(records[2].m_displayNumber, 3);

    // Outside the notes nothing is numbered.
    std::vector<CEntityQueryRecord> none;
    // This smaller device rectangle misses the notes at 0.4 to 0.5 of the page.
    m_controller->FindNotesAt(CLRect(CLRange::FromLimits(0, 100), CLRange::FromLimits(0, 100)), none);
    EXPECT_THAT(none, IsEmpty());

    m_controller->ClearNoteNumbers();
    for (const CMarkupChangemark* note : {&a1, &a2, &b1})
        EXPECT_EQ(note->DisplayNumber(), 0u);
}

TEST_F(ControllerNotes, OpeningANoteCallsTheEditorWithThePagesPermission)
{
    CToolHookRecorder hooks;
    CMarkupDocument* a = Attach("a", 1, true);
    CMarkupChangemark& note = AddNote(a, "n");

    // An unknown note number, a state index beyond the two attached, and an unattached name all
    // fail before the editor hook is called.
    EXPECT_FALSE(m_controller->OpenNote(a, note.NoteNumber() + 10));
    EXPECT_FALSE(m_controller->OpenNoteAt(3, note.NoteNumber()));
    EXPECT_FALSE(m_controller->OpenNoteByName("b", note.NoteNumber()));
    EXPECT_THAT(hooks.m_editNotes, IsEmpty());

    EXPECT_TRUE(m_controller->OpenNoteByName("a", note.NoteNumber()));
    ASSERT_EQ(hooks.m_editNotes.size(), 1u);
    EXPECT_EQ(hooks.m_editNotes[0].entity, &note);
    const bool permission = a->GetPage(0)->CanEdit(&note);
    // The second flag passed to the editor follows the page's CanEdit for that note.
    EXPECT_THAT(hooks.EditNoteFlags(), ElementsAre(std::vector<int>{0, permission ? 1 : 0, 1, 1}));
    EXPECT_TRUE(m_controller->OpenNoteAt(0, note.NoteNumber()));
    EXPECT_EQ(hooks.m_editNotes.size(), 2u);
}

TEST_F(ControllerNotes, NoteBoundsComeFromTheChosenState)
{
    CMarkupDocument* review = Attach("review");
    CMarkupDocument* edit = Attach("edit", 1, true);
    CMarkupChangemark& r = AddNote(review, "r");
    r.AssignBounds(Box(0.1, 0.1, 0.2, 0.2));
    CMarkupChangemark& e = AddNote(edit, "e");
    e.AssignBounds(Box(0.6, 0.6, 0.7, 0.7));
    const CDRect untouched = Box(0.0, 0.0, 0.01, 0.01);
    struct Case
    {
        const char* name;
        int noteNumber;
        int state;
        CDRect expected;
    };
    // State -2 chooses the editable document's state; 0 chooses by position. An unknown note or
    // state leaves the bounds untouched.
    const Case cases[] = {
        {"editable", e.NoteNumber(), -2, Box(0.6, 0.6, 0.7, 0.7)},
        {"by position", r.NoteNumber(), 0, Box(0.1, 0.1, 0.2, 0.2)},
        {"unknown number", 999, -2, untouched},
        {"unknown state", r.NoteNumber(), 5, untouched},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDRect bounds = untouched;
        m_controller->NoteBounds(bounds, c.noteNumber, c.state);
        EXPECT_EQ(bounds, c.expected);
    }
}

// Page canvases, the view map and input.

TEST_F(ControllerTest, PageCanvasesAreMadeOnceAndFollowTheWindowSize)
{
    // Canvases are made when first asked for. Selecting page 3 fills the list to four, and keeps
    // the first canvas at the same address.
    CCanvas* first = m_controller->PageCanvas(0);
    ASSERT_EQ(m_controller->PageCanvasCount(), 1);
    m_controller->SelectPage(3, WholePage());
    EXPECT_EQ(m_controller->PageCanvasCount(), 4);
    EXPECT_EQ(m_controller->PageCanvas(0), first);
    EXPECT_EQ(&m_controller->CurrentCanvas(), m_controller->PageCanvas(3));
    EXPECT_EQ(m_controller->CurrentCanvas().Map().MapSize(),
              CLRect(CLRange::FromLimits(0, kSize), CLRange::FromLimits(0, kSize)));
    CCanvas* second = m_controller->PageCanvas(1);
    m_controller->SelectPage(1, WholePage());
    EXPECT_EQ(m_controller->PageCanvasCount(), 4);
    EXPECT_EQ(&m_controller->CurrentCanvas(), second);
}

TEST_F(ControllerTest, EveryAttachedDocumentFollowsThePage)
{
    // The last argument is the page count. Selecting page 3 appends pages to the one-page document
    // until it has four.
    CMarkupDocument* shortDocument = Attach("short", 1, false, 1);
    CMarkupDocument* edit = Attach("edit", 1, true, 5);
    CRecordingTool tool(m_controller.get(), &m_log);
    m_controller->SetTool(&tool, true);
    m_log.clear();
    // Changing page deactivates the tool and activates it again on the editable document's page 3.
    m_controller->SelectPage(3, WholePage());
    EXPECT_EQ(m_controller->StateAt(0)->m_pageIndex, 3);
    EXPECT_EQ(m_controller->StateAt(1)->m_pageIndex, 3);
    EXPECT_EQ(m_controller->EditablePage(), edit->FindPage(3));
    const CMarkupPage* shown = m_controller->StateAt(0)->CurrentPage();
    EXPECT_EQ(shortDocument->PageCount(), 4) << "missing pages appended";
    EXPECT_EQ(shown, shortDocument->FindPage(3));
    EXPECT_EQ(tool.Document(), edit->GetPage(3));
    EXPECT_THAT(m_log, ElementsAre("deactivate", "activate"));
}

TEST_F(ControllerTest, ARefusedViewLeavesTheCanvasAsItWas)
{
    Canvas().SetMaxDeviceCoordinate(4096);
    ASSERT_TRUE(m_controller->SetViewMapFromRect(kSize, kSize, WholePage()));
    const CLRect size = Canvas().Map().MapSize();
    const COrientedRect region = Canvas().Map().ViewRegion();
    // A hundredth of the page over the window would put the page far beyond
    // what the device addresses.
    const COrientedRect tiny = COrientedRect::FromDiagonal(CDPoint(0.5, 0.5), CDPoint(0.51, 0.51));
    // A region 0.01 wide over 500 pixels would make the page 50000 pixels wide, past the 4096 the
    // canvas addresses. So the map stays as it was.
    EXPECT_FALSE(m_controller->SetViewMapFromRect(500, 400, tiny));
    EXPECT_EQ(Canvas().Map().MapSize(), size);
    EXPECT_EQ(Canvas().Map().ViewRegion(), region);
    EXPECT_FALSE(Canvas().IsMapUnset());

    const COrientedRect half = COrientedRect::FromDiagonal(CDPoint(0.0, 0.0), CDPoint(0.5, 0.5));
    // Half the page over 500 pixels makes the page only 1000 pixels wide, so this map is taken.
    EXPECT_TRUE(m_controller->SetViewMapFromRect(500, 400, half));
    EXPECT_EQ(Canvas().Map().MapSize(), CLRect(CLRange::FromLimits(0, 500), CLRange::FromLimits(0, 400)));
    EXPECT_EQ(Canvas().Map().ViewRegion(), half);
}

TEST_F(ControllerTest, MouseEventsReachTheToolAtThePixelsCentre)
{
    Attach("edit", 1, true);
    CRecordingTool tool(m_controller.get(), &m_log);
    m_controller->SetTool(&tool, false);
    m_controller->OnLButtonDown(10, 20);
    m_controller->OnMouseMove(11, 21, true);
    // The release happened outside the window.
    m_controller->OnMouseMove(30, 40, false);
    m_controller->OnMouseMove(31, 41, false);
    m_controller->OnRButtonDown(1, 2);
    m_controller->OnRButtonUp(3, 4);
    m_controller->OnLButtonDblClk(5, 6);
    m_controller->OnLButtonUp(7, 8);
    m_controller->OnKeyDown(46);
    m_controller->OnKeyUp(46);
    m_controller->OnChar('x');
    m_controller->FinishToolEntity();
    EXPECT_FALSE(m_controller->ToolWantsChars());
    tool.m_wantsChars = true;
    EXPECT_TRUE(m_controller->ToolWantsChars());
    EXPECT_THAT(m_log,
                ElementsAre(At("ldown", 10, 20), At("move", 11, 21), At("lup", 30, 40), At("move", 30, 40),
                            At("move", 31, 41), At("rdown", 1, 2), At("rup", 3, 4), At("dblclk", 5, 6),
                            At("lup", 7, 8), "key 46", "keyup 46", "char 120", "finish"));
}

TEST_F(ControllerTest, WithoutAToolInputDoesNothing)
{
    Attach("edit", 1, true);
    Canvas().Clear();
    // With no tool set, none of these reaches the canvas, which stays empty of calls.
    m_controller->OnLButtonDown(10, 20);
    m_controller->OnMouseMove(11, 21, false);
    m_controller->OnLButtonUp(10, 20);
    m_controller->OnRButtonDown(10, 20);
    m_controller->OnRButtonUp(10, 20);
    m_controller->OnLButtonDblClk(10, 20);
    m_controller->OnKeyDown(46);
    m_controller->OnKeyUp(46);
    m_controller->OnChar('x');
    m_controller->FinishToolEntity();
    m_controller->SetTool(nullptr, true);
    EXPECT_FALSE(m_controller->ToolWantsChars());
    EXPECT_EQ(m_controller->CurrentTool(), nullptr);
    EXPECT_THAT(Canvas().Names(), IsEmpty());
}

TEST_F(ControllerTest, SettingTheCurrentToolAgainReactivatesItOnlyWhenNotified)
{
    CMarkupDocument* edit = Attach("edit", 1, true);
    CRecordingTool first(m_controller.get(), &m_log);
    CRecordingTool second(m_controller.get(), &m_log);
    CVectEntityProp current;
    current.SetColor(6);
    // The current properties are given to the tool when it is set.
    m_controller->SetProperties(current);

    m_controller->SetTool(&first, true);
    EXPECT_EQ(first.GetProperties().Color(), 6);
    EXPECT_EQ(first.Document(), edit->GetPage(0));
    struct Case
    {
        CRecordingTool* tool;
        bool notify;
        std::vector<std::string> log;
    };
    // Setting the same tool again without notify does nothing. Switching to another tool without
    // notify also logs nothing, yet that tool becomes current.
    const Case cases[] = {
        {&first, true, {"deactivate", "activate"}},
        {&first, false, {}},
        {&second, false, {}},
        {&first, true, {"deactivate", "activate"}},
    };
    for (const Case& c : cases)
    {
        m_log.clear();
        m_controller->SetTool(c.tool, c.notify);
        EXPECT_EQ(m_log, c.log);
        EXPECT_EQ(m_controller->CurrentTool(), c.tool);
    }
    m_log.clear();
    m_controller->SetTool(&second, true);
    EXPECT_THAT(m_log, ElementsAre("deactivate", "activate")) << "the old tool goes, the new one comes";
}

TEST_F(ControllerTest, ANewToolClearsTheSelectionOnlyWhenItAsks)
{
    for (const bool asks : {false, true})
    {
        SCOPED_TRACE(asks);
        m_controller = std::make_unique<CMarkupController>(m_set, m_view);
        m_controller->SetViewMapFromRect(kSize, kSize, WholePage());
        CMarkupDocument* edit = Attach("edit", 1, true);
        CPaintProbe& probe = AddPaint(edit, "p", Box(0.1, 0.1, 0.2, 0.2));
        edit->GetPage(0)->AddToSelection(Canvas(), &probe);
        // The last argument is the tool's request to clear the selection when it is set.
        CRecordingTool tool(m_controller.get(), &m_log, asks);
        m_controller->SetTool(&tool, true);
        EXPECT_EQ(m_controller->SelectionCount(), asks ? 0 : 1);
        m_controller.reset();
        m_set.Close("edit");
    }
}

TEST_F(ControllerTest, ToolTipsFollowTheTool)
{
    Attach("edit", 1, true);
    CRecordingTool tool(m_controller.get(), &m_log);
    Canvas().CreateToolTips();
    for (const bool shows : {true, false})
    {
        struct CTipTool : CRecordingTool
        {
            using CRecordingTool::CRecordingTool;
            bool ShowsToolTips() const override { return m_shows; }
            bool m_shows = false;
        } tipTool(m_controller.get(), &m_log);
        // The canvas's tool tips are turned on or off by each tool set, following the tool's
        // answer.
        tipTool.m_shows = shows;
        m_controller->SetTool(&tipTool, true);
        EXPECT_EQ(Canvas().ToolTipsActive(), shows);
        m_controller->SetTool(&tool, false);
    }
}

TEST_F(ControllerTest, OverTheSelectionMeansOnTheOneSelectedEntity)
{
    CMarkupDocument* edit = Attach("edit", 1, true);
    CPaintProbe& probe = AddPaint(edit, "p", Box(0.25, 0.25, 0.5, 0.5));
    // The points are device pixels read through the fixture's map. (384, 640) lies on the entity
    // and (256, 512) on one of its handles.
    EXPECT_FALSE(m_controller->IsOverSelection(384, 640)) << "nothing selected";
    edit->GetPage(0)->AddToSelection(Canvas(), &probe);
    EXPECT_TRUE(m_controller->IsOverSelection(384, 640)) << "on the entity";
    EXPECT_TRUE(m_controller->IsOverSelection(256, 512)) << "on a handle";
    EXPECT_FALSE(m_controller->IsOverSelection(800, 100));
    EXPECT_FALSE(m_controller->IsOverSelection(-10, 640)) << "beside the page";
    CPaintProbe& other = AddPaint(edit, "q", Box(0.25, 0.25, 0.5, 0.5));
    edit->GetPage(0)->AddToSelection(Canvas(), &other);
    // With two entities selected, no point counts as over the selection.
    EXPECT_FALSE(m_controller->IsOverSelection(384, 640)) << "two selected";
}

TEST_F(ControllerTest, PropertiesGiveTheEditablePageTheirAuthor)
{
    CMarkupDocument* edit = Attach("edit", 1, true);
    CVectEntityProp prop;
    // Forty characters with a 'b' at index 31. The page's author is the first 31 characters, so
    // the cut falls just before the 'b'.
    std::string author(40, 'a');
    author[31] = 'b';
    prop.SetAuthor(author.c_str());
    m_controller->SetProperties(prop);
    EXPECT_EQ(std::string(edit->GetPage(0)->Author()), author.substr(0, 31));
    // The minimum pen width reaches both the view and the current canvas.
    m_controller->SetMinimumPenWidth(3);
    EXPECT_EQ(m_view.MinPenWidth(), 3u);
    EXPECT_EQ(Canvas().MinPenWidth(), 3u);
}

// Selection, properties, undo and the clipboard.

class ControllerSelection : public ControllerTest
{
protected:
    ControllerSelection()
    {
        // Every test here works on an editable document with two layers, through its page 0.
        m_edit = Attach("edit", 2, true);
        m_page = m_edit->GetPage(0);
    }
    // Every entity added here shares the same box and is selected in the order added.
    CPaintProbe& AddSelected(const std::string& name, int color, double width = 0.01)
    {
        CVectEntityProp prop;
        prop.SetColor(color);
        prop.SetLineWidth(width);
        CPaintProbe& probe = AddPaint(m_edit, name, Box(0.1, 0.1, 0.2, 0.2), prop);
        m_page->AddToSelection(Canvas(), &probe);
        return probe;
    }
    // The page's container check must report nothing after each edit.
    void ExpectSound() const { EXPECT_THAT(ListContainerFaults(*m_page), IsEmpty()); }

    CMarkupDocument* m_edit;
    CMarkupPage* m_page;
};

TEST_F(ControllerSelection, CommonPropertiesAreTheFirstEntitysWithTheSharedFlags)
{
    CVectEntityProp current;
    current.SetColor(9);
    m_controller->SetProperties(current);
    CVectEntityProp read;
    CVectEntityPropMask mask;
    m_controller->GetSelectionProperties(read, mask);
    // With nothing selected, the current properties come back, with every flag set.
    EXPECT_EQ(read.Color(), 9);
    EXPECT_EQ(mask, CVectEntityPropMask(true)) << "all 18 flags";

    CPaintProbe& first = AddSelected("a", 3);
    AddSelected("b", 5);
    m_controller->GetSelectionProperties(read, mask);
    // Two selected entities differ only in colour. The first entity's properties come back, and
    // only the colour flag is cleared; the shared 0.01 line width keeps its flag.
    EXPECT_EQ(read.Color(), 3);
    EXPECT_EQ(read.Time(), first.Properties().Time());
    CVectEntityPropMask expected(true);
    expected.SetColor(false);
    EXPECT_EQ(mask, expected);
    EXPECT_TRUE(mask.LineWidth());
}

TEST_F(ControllerSelection, ApplyingToNothingMakesNoUndoStepButChangesTheCurrentProperties)
{
    CRecordingTool tool(m_controller.get(), &m_log);
    m_controller->SetTool(&tool, false);
    const int action = m_page->ActionNumber();
    CVectEntityProp prop;
    prop.SetColor(7);
    prop.SetLineWidth(0.5);
    CVectEntityPropMask mask;
    mask.SetColor(true);
    m_controller->ApplyProperties(prop, mask);
    // With an empty selection, no action is recorded and nothing can be undone. Only the masked
    // colour changes the current properties, and it reaches the tool.
    EXPECT_EQ(m_page->ActionNumber(), action);
    EXPECT_FALSE(m_controller->CanUndo());
    EXPECT_EQ(m_controller->CurrentProperties().Color(), 7);
    EXPECT_NE(m_controller->CurrentProperties().LineWidth(), 0.5) << "not in the mask";
    EXPECT_EQ(tool.GetProperties().Color(), 7);
}

TEST_F(ControllerSelection, OneUndoRestoresEveryRecolouredEntity)
{
    CPaintProbe* probes[] = {&AddSelected("a", 1), &AddSelected("b", 2), &AddSelected("c", 3)};
    CVectEntityProp prop;
    prop.SetColor(12);
    m_controller->ApplyAllProperties(prop);
    for (CPaintProbe* p : probes)
        EXPECT_EQ(p->Properties().Color(), 12);
    ExpectSound();
    ASSERT_TRUE(m_controller->CanUndo());
    // All three recolourings form one undo step, and one redo repeats them.
    m_controller->Undo();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_page->Entities()[static_cast<size_t>(i)]->Properties().Color(), i + 1);
    EXPECT_TRUE(m_controller->CanRedo());
    m_controller->Redo();
    EXPECT_EQ(m_page->Entities()[0]->Properties().Color(), 12);
    ExpectSound();
}

TEST_F(ControllerTest, WithoutAnEditableDocumentTheCurrentPropertiesStay)
{
    // With only a review document, the current properties, undo, redo, grouping and copying all
    // stay untouched or empty.
    Attach("review");
    CVectEntityProp prop;
    prop.SetColor(7);
    m_controller->ApplyAllProperties(prop);
    EXPECT_NE(m_controller->CurrentProperties().Color(), 7);
    m_controller->Undo();
    m_controller->Redo();
    EXPECT_FALSE(m_controller->CanUndo());
    EXPECT_FALSE(m_controller->CanRedo());
    EXPECT_EQ(m_controller->GroupSelection(), nullptr);
    CEntityList copies;
    m_controller->CopySelection(copies);
    EXPECT_THAT(copies, IsEmpty());
}

TEST_F(ControllerSelection, PastedEntitiesAreUndoStepsOfTheirOwnAndTheWholeSelection)
{
    AddSelected("old", 1);
    CVectEntityProp current;
    current.SetLayer(1);
    current.SetAuthor("paster");
    m_controller->SetProperties(current);
    std::vector<std::unique_ptr<CPaintProbe>> sources;
    CEntityList list;
    for (const char* name : {"x", "y", "z"})
    {
        sources.push_back(
            std::make_unique<CPaintProbe>(Box(0.3, 0.3, 0.4, 0.4), CVectEntityProp(), name, &m_log));
        list.push_back(sources.back().get());
    }
    const int action = m_page->ActionNumber();
    // The source view is the whole page with aspect 1, the same as the fixture's window, so
    // nothing is squeezed.
    m_controller->PasteEntities(list, Box(0.0, 0.0, 1.0, 1.0), 1.0, 0.0);
    // Each pasted entity is an action of its own, so the action number rises by 3.
    EXPECT_EQ(m_page->ActionNumber(), action + 3);
    const CEntityList selection = m_page->GetSelection();
    ASSERT_EQ(selection.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        // The pasted entities follow "old" at indexes 1 to 3. They take the current layer and
        // author.
        EXPECT_EQ(selection[i], m_page->Entities()[i + 1].get());
        EXPECT_EQ(static_cast<CPaintProbe*>(selection[i])->m_name,
                  std::string(1, static_cast<char>('x' + i)));
        EXPECT_EQ(selection[i]->Properties().Layer(), 1);
        EXPECT_STREQ(selection[i]->Properties().Author(), "paster");
        EXPECT_EQ(selection[i]->Bounds(), Box(0.3, 0.3, 0.4, 0.4)) << "same aspect, same view";
    }
    ExpectSound();
    // Three undos mark each pasted entity deleted while it stays in the list. So "old" remains at
    // index 0.
    for (int i = 0; i < 3; ++i)
        m_controller->Undo();
    for (size_t i = 1; i < 4; ++i)
        EXPECT_TRUE(m_page->Entities()[i]->IsDeleted());
    EXPECT_FALSE(m_page->Entities()[0]->IsDeleted());

    CEntityList copies;
    m_page->DeselectAll(Canvas());
    m_page->AddToSelection(Canvas(), m_page->Entities()[0].get());
    m_controller->CopySelection(copies);
    ASSERT_EQ(copies.size(), 1u);
    // CopySelection gives back a new entity, which the caller owns.
    std::unique_ptr<CVectorEntity> copy(copies[0]);
    EXPECT_EQ(static_cast<CPaintProbe*>(copy.get())->m_name, "old");
}

TEST_F(ControllerSelection, PastingFitsTheSourceViewToTheWindow)
{
    struct Case
    {
        const char* name;
        COrientedRect view;
        LONG width;
        LONG height;
        double sourceAspect;
        double sourceAngle;
        CDRect bounds;
        std::vector<double> rotation;
    };
    // The page upright over 1024 x 512 has the aspect 2; turned by 90 over
    // the same window, 0.5.
    const COrientedRect upright = COrientedRect().UnitRect();
    const COrientedRect turned = COrientedRect::FromVectors(CDPoint(0, 1), CDPoint(-1, 0), CDPoint(1, 0));
    // The window's aspect is 1024 / 512 = 2 and the source view is centred on (0.5, 0.5). Source
    // aspect 1 halves x: the 0.2-wide box becomes 0.45 to 0.55. Source aspect 4 halves y instead.
    // Each rotation is recorded as a centre and an angle. Pasting a source turned by 90 into an
    // upright view turns by 270.
    const Case cases[] = {
        {"same view", upright, 1024, 512, 2.0, 0.0, Box(0.4, 0.4, 0.6, 0.6), {0.5, 0.5, 0.0}},
        {"wider window", upright, 1024, 512, 1.0, 0.0, Box(0.45, 0.4, 0.55, 0.6), {0.5, 0.5, 0.0}},
        {"narrower window", upright, 1024, 512, 4.0, 0.0, Box(0.4, 0.45, 0.6, 0.55), {0.5, 0.5, 0.0}},
        // Turned, the source's width runs along the window's height: the x
        // factor takes the squeeze that would otherwise go to y.
        {"turned by 90", turned, 1024, 512, 1.0, 0.0, Box(0.45, 0.4, 0.55, 0.6), {0.5, 0.5, 90.0}},
        // The source turned by 90 had the reciprocal aspect: nothing to squeeze.
        {"turned back", upright, 1024, 512, 0.5, 90.0, Box(0.4, 0.4, 0.6, 0.6), {0.5, 0.5, 270.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The map is set for each case, so every paste reads the window's aspect and turn from
        // that case.
        ASSERT_TRUE(m_controller->SetViewMapFromRect(c.width, c.height, c.view));
        CPaintProbe source(Box(0.4, 0.4, 0.6, 0.6), CVectEntityProp(), "s", &m_log);
        m_controller->PasteEntities({&source}, Box(0.3, 0.3, 0.7, 0.7), c.sourceAspect, c.sourceAngle);
        const auto* pasted = static_cast<const CPaintProbe*>(m_page->GetSelection().at(0));
        EXPECT_NEAR(pasted->Bounds().MinX(), c.bounds.MinX(), 1e-3);
        EXPECT_NEAR(pasted->Bounds().MaxX(), c.bounds.MaxX(), 1e-3);
        EXPECT_NEAR(pasted->Bounds().MinY(), c.bounds.MinY(), 1e-3);
        EXPECT_NEAR(pasted->Bounds().MaxY(), c.bounds.MaxY(), 1e-3);
        ASSERT_EQ(pasted->m_rotations.size(), 1u);
        EXPECT_EQ(pasted->m_rotations[0], c.rotation);
    }
}

TEST_F(ControllerSelection, PastedTextTakesTheSqueezeInItsHeight)
{
    struct Case
    {
        const char* name;
        COrientedRect view;
        double sourceAspect;
        double height;
        // Laid out again for the turned window, else left for the next paint.
        bool pending;
    };
    const COrientedRect upright = COrientedRect().UnitRect();
    const COrientedRect turned = COrientedRect::FromVectors(CDPoint(0, 1), CDPoint(-1, 0), CDPoint(1, 0));
    // The height is the text's 0.1 scaled by the y squeeze: 0.1 when only x is squeezed, 0.05 when
    // y is halved or the turned window's aspect applies.
    const Case cases[] = {
        {"x squeezed", upright, 1.0, 0.1, true},
        {"y squeezed", upright, 4.0, 0.05, true},
        // y stays, then the window's aspect of 0.5.
        {"turned by 90", turned, 1.0, 0.05, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_controller->SetViewMapFromRect(1024, 512, c.view));
        CVectEntityProp prop;
        prop.SetTextHeight(0.1);
        CMarkupText source(Box(0.4, 0.4, 0.6, 0.5), prop, m_page);
        source.SetText("pasted");
        m_controller->PasteEntities({&source}, Box(0.3, 0.3, 0.7, 0.7), c.sourceAspect, 0.0);
        CVectorText* pasted = m_page->GetSelection().at(0)->AsText();
        ASSERT_NE(pasted, nullptr);
        EXPECT_NEAR(pasted->TextHeight(), c.height, 1e-3);
        EXPECT_EQ(pasted->IsReformatPending(), c.pending);
    }
    ExpectSound();
}

TEST_F(ControllerSelection, OnlyMarkupGroupsAreMarkupGroups)
{
    std::vector<std::unique_ptr<CPaintProbe>> parts;
    parts.push_back(std::make_unique<CPaintProbe>(Box(0.1, 0.1, 0.2, 0.2), CVectEntityProp(), "m", &m_log));
    const CEntityList members{parts[0].get()};
    struct Case
    {
        const char* name;
        bool markup;
    };
    for (const Case& c : {Case{"plain group", false}, Case{"markup group", true}})
    {
        SCOPED_TRACE(c.name);
        m_page->DeselectAll(Canvas());
        EXPECT_FALSE(m_controller->SelectionHasGroup());
        std::unique_ptr<CVectorEntity> group;
        if (c.markup)
            group = std::make_unique<CMarkupEntityGroup>(CVectEntityProp(), m_page, members);
        else
            group = std::make_unique<CVectorGroup>(CVectEntityProp(), m_page, members);
        // Both kinds get the same type code before and after adding. The answers below depend on
        // the group's class alone.
        group->SetTypeCode(0);
        CVectorEntity* added = m_page->AddEntity(std::move(group), false, false);
        added->SetTypeCode(0);
        m_page->AddToSelection(Canvas(), added);
        EXPECT_TRUE(m_controller->SelectionHasGroup());
        EXPECT_EQ(m_controller->SelectionHasMarkupGroup(), c.markup);
        EXPECT_FALSE(m_controller->SelectionHasNote());
    }
}

TEST_F(ControllerSelection, GroupingWorksOnTheEditablePage)
{
    AddSelected("a", 1);
    AddSelected("b", 2);
    // Grouping turns the two selected entities into one selected group, and ungrouping selects
    // both again.
    CVectorGroup* group = m_controller->GroupSelection();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(m_controller->SelectionCount(), 1);
    EXPECT_TRUE(m_controller->SelectionHasGroup());
    ExpectSound();
    m_controller->UngroupSelection();
    EXPECT_EQ(m_controller->SelectionCount(), 2);
    EXPECT_FALSE(m_controller->SelectionHasGroup());
    m_controller->DeselectAll();
    EXPECT_EQ(m_controller->SelectionCount(), 0);
    ExpectSound();
}

// Layers.

TEST_F(ControllerTest, ReviewLayerCountIsThatOfTheLastReviewDocument)
{
    Attach("edit", 2, true);
    EXPECT_EQ(m_controller->ReviewLayerCount(), 0);
    EXPECT_EQ(m_controller->EditableLayerCount(), 2);
    Attach("three", 3);
    Attach("five", 5);
    // The count comes from "five", the last review document attached. The editable document's two
    // layers are not counted.
    EXPECT_EQ(m_controller->ReviewLayerCount(), 5);
    EXPECT_EQ(m_controller->LayerCount("three"), 3);
    EXPECT_EQ(m_controller->LayerCount("none"), 0);
    // State 1 is "three". There is no state 3, so the count is 0.
    EXPECT_EQ(m_controller->LayerCountAt(1), 3);
    EXPECT_EQ(m_controller->LayerCountAt(3), 0);
}

TEST_F(ControllerTest, SettingABitToItsValueRepaintsNothing)
{
    CMarkupDocument* a = Attach("a", 2);
    AddPaint(a, "p", Box(0.1, 0.1, 0.2, 0.2));
    a->Layer(0)->m_visible = false; // another window's choice
    Canvas().Clear();
    // The window's bit is already true, so nothing is invalidated. The table entry, which another
    // window set false, stays false.
    m_controller->SetLayerVisible(0, 0, true);
    EXPECT_EQ(Canvas().CountOf("InvalidateWorldRect"), 0);
    EXPECT_FALSE(a->Layer(0)->m_visible);

    // A real change of the bit writes the entry and invalidates the window.
    m_controller->SetLayerVisible(0, 0, false);
    EXPECT_GT(Canvas().CountOf("InvalidateWorldRect"), 0);
    EXPECT_FALSE(m_controller->StateAt(0)->IsLayerVisible(0));

    // By name the entry is written also when the bit stays.
    a->Layer(0)->m_visible = true;
    // By name, the entry is written even though the bit does not change.
    m_controller->SetLayerVisibleByName("a", 0, false);
    EXPECT_FALSE(a->Layer(0)->m_visible);
    EXPECT_FALSE(m_controller->IsLayerVisibleByName("a", 0));
    EXPECT_FALSE(m_controller->IsLayerVisibleByName("none", 0));
}

TEST_F(ControllerTest, HidingALayerDropsItsSelectedEntities)
{
    CMarkupDocument* edit = Attach("edit", 2, true);
    CPaintProbe& on0 = AddPaint(edit, "on0", Box(0.1, 0.1, 0.2, 0.2), Layered(0));
    CPaintProbe& on1 = AddPaint(edit, "on1", Box(0.1, 0.1, 0.2, 0.2), Layered(1));
    edit->GetPage(0)->AddToSelection(Canvas(), &on0);
    edit->GetPage(0)->AddToSelection(Canvas(), &on1);
    // Hiding layer 1 drops on1 from the selection, clears the entry, and leaves one layer visible.
    m_controller->SetLayerVisible(0, 1, false);
    EXPECT_THAT(edit->GetPage(0)->GetSelection(), ElementsAre(&on0));
    EXPECT_FALSE(edit->Layer(1)->m_visible);
    EXPECT_EQ(Bits(0), (std::vector<bool>{true, false}));
    EXPECT_EQ(m_controller->StateAt(0)->VisibleLayerCount(), 1);

    // The tool host's form finds the state by its page.
    m_controller->SetPageLayerVisible(edit->GetPage(0), 1, true);
    EXPECT_EQ(Bits(0), (std::vector<bool>{true, true}));
    static_cast<CToolHost&>(*m_controller).SetLayerVisible(edit->GetPage(0), 0, false);
    EXPECT_EQ(Bits(0), (std::vector<bool>{false, true}));

    m_controller->ShowAllLayers("edit");
    EXPECT_EQ(Bits(0), (std::vector<bool>{true, true}));
    m_controller->HideAllLayers("edit");
    EXPECT_EQ(Bits(0), (std::vector<bool>{false, false}));
    EXPECT_THAT(edit->GetPage(0)->GetSelection(), IsEmpty());
}

TEST_F(ControllerTest, InsertingALayerKeepsTheBitsInStep)
{
    struct Case
    {
        const char* name;
        int index;
        std::vector<std::string> layers;
        std::vector<bool> bits;
    };
    // The starting bits are {false, true}. An index from 0 up to the count inserts a true bit at
    // that position. Beyond the count, or negative, leaves both the table and the bits unchanged.
    const Case cases[] = {
        {"at the count", 2, {"L0", "L1", "new"}, {false, true, true}},
        {"inside", 1, {"L0", "new", "L1"}, {false, true, true}},
        {"beyond", 3, {"L0", "L1"}, {false, true}},
        {"negative", -1, {"L0", "L1"}, {false, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_controller = std::make_unique<CMarkupController>(m_set, m_view);
        CMarkupDocument* a = Attach("a", 2);
        m_controller->SetLayerVisible(0, 0, false);
        m_controller->InsertLayer("a", "new", "me", c.index);
        std::vector<std::string> layers;
        for (const CLayerProp& entry : a->Layers())
            layers.push_back(entry.m_name);
        EXPECT_EQ(layers, c.layers);
        EXPECT_EQ(Bits(0), c.bits);
        m_controller.reset();
        m_set.Close("a");
    }
}

TEST_F(ControllerTest, LayerTableChangesMoveTheBits)
{
    CMarkupDocument* a = Attach("a", 3);
    m_controller->SetLayerVisible(0, 1, false);
    // Deleting layer 1 removes its false bit: {true, false, true} becomes {true, true}.
    m_controller->DeleteLayer("a", 1);
    EXPECT_EQ(Bits(0), (std::vector<bool>{true, true}));
    EXPECT_EQ(a->LayerCount(), 2);

    m_controller->SetLayerVisible(0, 0, false);
    // AddLayer appends a true bit and AddLayerFirst puts one in front, shifting the earlier false
    // to index 1.
    m_controller->AddLayer("a", "end", "me");
    EXPECT_EQ(Bits(0), (std::vector<bool>{false, true, true}));
    m_controller->AddLayerFirst("a", "first", "me");
    EXPECT_EQ(Bits(0), (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(a->LayerName(0), "first");
    EXPECT_TRUE(m_controller->RenameLayer("a", 0, "renamed"));
    EXPECT_FALSE(m_controller->RenameLayer("a", 9, "renamed"));
    EXPECT_FALSE(m_controller->RenameLayer("none", 0, "renamed"));
    EXPECT_EQ(a->LayerName(0), "renamed");

    // InsertLayerBit puts a true bit at index 1 without touching the table. RemoveLayerBit takes
    // it away again.
    m_controller->InsertLayerBit("a", 1);
    EXPECT_EQ(Bits(0), (std::vector<bool>{true, true, false, true, true}));
    m_controller->RemoveLayerBit("a", 1);
    EXPECT_EQ(Bits(0), (std::vector<bool>{true, false, true, true}));
}

TEST_F(ControllerTest, AddingToADocumentNotAttachedChangesTheTableOnly)
{
    Attach("shown", 1);
    CMarkupDocument* other = Open("other", 1);
    // A document that is not attached has no state, so only its table grows. An unknown name adds
    // neither a layer nor a state.
    m_controller->AddLayer("other", "new", "me");
    EXPECT_EQ(other->LayerCount(), 2);
    EXPECT_EQ(Bits(0), (std::vector<bool>{true}));
    m_controller->AddLayer("none", "new", "me");
    EXPECT_EQ(m_controller->StateCount(), 1);
}

TEST_F(ControllerTest, GetLayerReportsThisWindowsBit)
{
    CMarkupDocument* a = Attach("a", 2);
    a->Layer(1)->m_time = 77;
    a->Layer(1)->m_visible = false; // changed by another window later
    CLayerProp entry("", "", true, 0);
    bool visible = false;
    // visible comes from this window's bit. The entry is returned as the table holds it, with
    // m_visible false and the time 77.
    ASSERT_TRUE(m_controller->GetLayer(0, 1, entry, visible));
    EXPECT_TRUE(visible);
    EXPECT_FALSE(entry.m_visible);
    EXPECT_EQ(entry.m_name, "L1");
    EXPECT_EQ(entry.m_author, "me");
    EXPECT_EQ(entry.m_time, 77);
    EXPECT_TRUE(m_controller->GetLayerByName("a", 0, entry, visible));
    EXPECT_EQ(entry.m_name, "L0");
    // Layer 2 is past the two layers and state 1 does not exist, so both fail.
    EXPECT_FALSE(m_controller->GetLayer(0, 2, entry, visible));
    EXPECT_FALSE(m_controller->GetLayer(1, 0, entry, visible));
    EXPECT_FALSE(m_controller->GetLayerByName("none", 0, entry, visible));
}

TEST_F(ControllerTest, LayerNamesMatchWithoutRegardToCase)
{
    Attach("a", 2);
    struct Case
    {
        const char* name;
        int excepted;
        bool exists;
    };
    // The excepted index is skipped. "l1" except layer 1 finds no other layer, while except layer
    // 0 finds layer 1.
    const Case cases[] = {
        {"l1", -1, true}, {"L1", 1, false}, {"l1", 0, true}, {"L2", -1, false}, {"L", -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " except " + std::to_string(c.excepted));
        EXPECT_EQ(m_controller->LayerNameExists(0, c.name, c.excepted), c.exists);
    }
    EXPECT_FALSE(m_controller->LayerNameExists(1, "L1", -1));
}

TEST_F(ControllerTest, TheEditLayerBelongsToEditableDocuments)
{
    Attach("review", 2);
    CMarkupDocument* edit = Attach("edit", 3, true);
    // Only the editable document takes an edit layer. The review and unknown names are ignored.
    m_controller->SetEditLayer("edit", 2);
    m_controller->SetEditLayer("review", 1);
    m_controller->SetEditLayer("none", 1);
    int layer = -1;
    EXPECT_TRUE(m_controller->GetEditLayer(1, &layer));
    EXPECT_EQ(layer, 2);
    EXPECT_EQ(edit->EditLayer(), 2);
    // A null pointer still gives true; the layer is simply not written.
    EXPECT_TRUE(m_controller->GetEditLayer(1, nullptr));
    layer = -1;
    EXPECT_FALSE(m_controller->GetEditLayer(0, &layer));
    EXPECT_EQ(layer, -1);
    EXPECT_TRUE(m_controller->GetEditLayerByName("edit", &layer));
    EXPECT_FALSE(m_controller->GetEditLayerByName("review", &layer));
}

TEST_F(ControllerTest, CopyingALayerReachesThePagesBothDocumentsHave)
{
    CMarkupDocument* source = Attach("source", 2, false, 5);
    CMarkupDocument* edit = Attach("edit", 2, true, 3);
    for (int page = 0; page < 5; ++page)
    {
        AddPaint(source, "on1", Box(0.1, 0.1, 0.2, 0.2), Layered(1), page);
        AddPaint(source, "on0", Box(0.1, 0.1, 0.2, 0.2), Layered(0), page);
    }
    // There is no state 2, so nothing is copied.
    EXPECT_FALSE(m_controller->CopyLayerToEditable(2, 1, 0));
    // Layer 1 of the five-page source goes to layer 0 of the three-page editable document, on the
    // three pages both have. No pages are added.
    ASSERT_TRUE(m_controller->CopyLayerToEditable(0, 1, 0));
    EXPECT_EQ(edit->PageCount(), 3);
    for (int page = 0; page < 3; ++page)
    {
        ASSERT_EQ(edit->FindPage(page)->EntityCount(), 1) << page;
        EXPECT_EQ(static_cast<const CPaintProbe&>(*edit->FindPage(page)->Entities()[0]).m_name, "on1");
        EXPECT_EQ(edit->FindPage(page)->Entities()[0]->Properties().Layer(), 0);
    }
    // Copying layer 0 to layer 1 by name adds a second entity to each shared page. An unknown name
    // adds none.
    m_controller->CopyLayerToEditableByName("source", 0, 1);
    EXPECT_EQ(edit->FindPage(2)->EntityCount(), 2);
    m_controller->CopyLayerToEditableByName("none", 0, 1);
    EXPECT_EQ(edit->FindPage(2)->EntityCount(), 2);
}

TEST_F(ControllerTest, WithoutAnEditableDocumentNothingIsCopied)
{
    Attach("source", 1);
    EXPECT_FALSE(m_controller->CopyLayerToEditable(0, 0, 0));
}

// A layer table that grew by another path (another window, a load) while
// the state was attached.
TEST_F(ControllerTest, LayersAddedByAnotherPathShowAsTheirEntriesSay)
{
    CMarkupDocument* a = Attach("a", 1);
    CMarkupDocState& state = *m_controller->StateAt(0);
    a->AddLayer("hidden elsewhere", "me");
    a->Layer(1)->m_visible = false;
    a->AddLayer("shown elsewhere", "me");
    // The state still holds one bit. Layers past it read their visibility from the table entries.
    ASSERT_EQ(state.m_visibleLayers.Size(), 1);
    EXPECT_FALSE(state.IsLayerVisible(1));
    EXPECT_TRUE(state.IsLayerVisible(2));
    CLayerProp entry("", "", true, 0);
    bool visible = true;
    ASSERT_TRUE(m_controller->GetLayer(0, 1, entry, visible));
    EXPECT_FALSE(visible);

    // Changes made here line up with the table.
    a->AddLayer("later", "me");
    a->Layer(3)->m_visible = false;
    // Adding a layer here first fills the bits from the entries of layers 1 to 3 (false, true,
    // false), then appends a true bit for the new layer.
    m_controller->AddLayer("a", "added here", "me");
    EXPECT_EQ(Bits(0), (std::vector<bool>{true, false, true, false, true}));
    a->InsertFirstLayer("first elsewhere", "me");
    // Index 5 lies past the five bits, so the bits stay as they were while the table goes from six
    // layers to five.
    m_controller->DeleteLayer("a", 5);
    EXPECT_EQ(a->LayerCount(), 5);
    EXPECT_EQ(Bits(0), (std::vector<bool>{true, false, true, false, true}));
}

TEST_F(ControllerTest, BitOperationsPastTheEndAreSafe)
{
    struct Case
    {
        const char* name;
        int tableGrowth;
        bool insert;
        int index;
        std::vector<bool> bits;
    };
    // With two layers grown, the first shown and the second hidden, the bits fill to {true, true,
    // false} and a true bit goes in at 3. With no growth, the missing bits fill as true before the
    // insert. Negative indexes and removals past the end leave the one bit as it was.
    const Case cases[] = {
        // The table's entries fill in first, then the bit goes in.
        {"insert past the bits", 2, true, 3, {true, true, false, true}},
        {"insert past the table", 0, true, 3, {true, true, true, true}},
        {"insert negative", 0, true, -1, {true}},
        {"erase past the bits", 0, false, 4, {true}},
        {"erase negative", 0, false, -1, {true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_controller = std::make_unique<CMarkupController>(m_set, m_view);
        m_controller->SetViewMapFromRect(kSize, kSize, WholePage());
        CMarkupDocument* a = Attach("a", 1);
        for (int i = 0; i < c.tableGrowth; ++i)
        {
            a->AddLayer("grown", "me");
            a->Layer(a->LayerCount() - 1)->m_visible = i == 0;
        }
        if (c.insert)
            m_controller->InsertLayerBit("a", c.index);
        else
            m_controller->RemoveLayerBit("a", c.index);
        // Each case starts from a document with one layer, so the bits are compared from that
        // single starting bit.
        EXPECT_EQ(Bits(0), c.bits);
        m_controller.reset();
        m_set.Close("a");
    }
}

} // namespace
