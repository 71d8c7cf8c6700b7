/*
 * Checks CVectorEntity's base behaviour using a CRecordingCanvas that logs every call, and test
 * pages that supply palettes and note numbers. Moves must stay on the unit page, and each one
 * repaints the old bounds and then the new; SetBounds stores any box. Filled entities repaint
 * their plain bounds at width 0, while unfilled ones are measured with their stroke. Other tests
 * cover colour and linetype mapping, element names, what a copy takes, clone-as-addition, masked
 * property changes, the opening animation, notes and the base class's empty operations.
 */
#include "vector_entity.h"

#include "entity_container.h"
#include "geometry_print.h"
#include "invariant_capture.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "test_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>

namespace
{

using testing::ElementsAre;

// The world rectangles and widths the canvas was asked to repaint.
struct Repaint
{
    CDRect rect;
    // Fifth real of the call: the line width for unfilled entities and 0 for filled ones in these
    // tests.
    double width;
    // Defaulted equality lets ElementsAre compare whole repaints, rect and width together.
    bool operator==(const Repaint&) const = default;
};

// gtest finds this by argument-dependent lookup to print a Repaint in failure messages; the rect
// goes through the CDRect overload from geometry_print.h.
void PrintTo(const Repaint& r, std::ostream* os)
{
    PrintTo(r.rect, os);
    *os << " width " << r.width;
}

// Keeps only InvalidateWorldRect calls, in call order; reals.at(4) throws std::out_of_range if a
// call carries fewer than five reals.
std::vector<Repaint> Repaints(const CRecordingCanvas& canvas)
{
    std::vector<Repaint> repaints;
    for (const auto& call : canvas.CallsOf("InvalidateWorldRect"))
    {
        // Checked per call, so a wrong flag pair is reported but the repaint is still collected
        // and compared.
        EXPECT_EQ(call.ints, (std::vector<int>{0, 1})) << "erase off, notify on";
        repaints.push_back({call.WorldRect(), call.reals.at(4)});
    }
    return repaints;
}

// The start box spans 0.25 to 0.5 on both axes, so a move passes only while every edge stays
// within 0 to 1. Offset (0.5, 0.5) lands exactly on 1 and passes, but 0.5 + 1e-12 exceeds it and
// is refused. A refused move returns false, keeps the bounds and makes no canvas call at all.
TEST(VectorEntity, MoveStaysInsideThePage)
{
    const CDRect start = Box(0.25, 0.25, 0.5, 0.5);
    const struct
    {
        CDPoint offset;
        bool moved;
        CDRect bounds;
    } cases[] = {
        {CDPoint(0.25, -0.25), true, Box(0.5, 0, 0.75, 0.25)},
        // Edges of the page included.
        {CDPoint(0.5, 0.5), true, Box(0.75, 0.75, 1, 1)},
        {CDPoint(-0.25, -0.25), true, Box(0, 0, 0.25, 0.25)},
        {CDPoint(0.5 + 1e-12, 0), false, start},
        {CDPoint(0, -0.25 - 1e-12), false, start},
        {CDPoint(-0.3, 0.1), false, start},
        {CDPoint(0.1, 0.625), false, start},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset.X() << ", " << c.offset.Y());
        CRecordingCanvas canvas(1000, 1000);
        CVectorEntity entity(start, ProbeProps(0.01), nullptr);
        EXPECT_EQ(entity.Move(c.offset, canvas), c.moved);
        EXPECT_EQ(entity.Bounds(), c.bounds);
        // An accepted move repaints the old box first and then the new one, both at the 0.01 line
        // width.
        if (c.moved)
            EXPECT_THAT(Repaints(canvas), ElementsAre(Repaint{start, 0.01}, Repaint{c.bounds, 0.01}));
        else
            EXPECT_TRUE(canvas.Calls().empty());
    }
}

// A zero offset reports success yet issues no repaint at all.
TEST(VectorEntity, MoveByNothingRepaintsNothing)
{
    CRecordingCanvas canvas(1000, 1000);
    CVectorEntity entity(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(0.01), nullptr);
    EXPECT_TRUE(entity.Move(CDPoint(0, 0), canvas));
    EXPECT_TRUE(canvas.Calls().empty());
}

// With the filled flag from ProbeProps' second argument, Invalidate and Delete each repaint the
// plain bounds at width 0 rather than at the 0.02 line width.
TEST(VectorEntity, FilledEntitiesRepaintTheirPlainBounds)
{
    CRecordingCanvas canvas(1000, 1000);
    CVectorEntity entity(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(0.02, true), nullptr);
    EXPECT_TRUE(entity.Invalidate(canvas));
    entity.Delete(canvas);
    EXPECT_TRUE(entity.IsDeleted());
    EXPECT_THAT(Repaints(canvas), ElementsAre(Repaint{entity.Bounds(), 0.0}, Repaint{entity.Bounds(), 0.0}));
}

// Setting the same box returns true with no canvas call. A box reaching 1.5 and 1.25 is stored as
// given, unlike with Move, and repaints the old box and then the new one.
TEST(VectorEntity, SetBoundsStoresWithoutCheckingThePage)
{
    CRecordingCanvas canvas(1000, 1000);
    const CDRect start = Box(0.25, 0.25, 0.5, 0.5);
    CVectorEntity entity(start, ProbeProps(0.01), nullptr);

    EXPECT_TRUE(entity.SetBounds(start, canvas));
    EXPECT_TRUE(canvas.Calls().empty());

    const CDRect beyond = Box(0.5, 0.5, 1.5, 1.25);
    EXPECT_TRUE(entity.SetBounds(beyond, canvas));
    EXPECT_EQ(entity.Bounds(), beyond);
    EXPECT_THAT(Repaints(canvas), ElementsAre(Repaint{start, 0.01}, Repaint{beyond, 0.01}));
}

// With line width 0.01, an unfilled entity reaches 0.005 past its plain bounds on each side; a
// filled one does not. IsInside asks whether the entity fits within the rect, so the plain bounds
// hold only the filled one. Intersects counts touching edges, so x = 0.503 still meets the
// unfilled stroke, which ends at 0.505, while 0.5051 meets neither.
TEST(VectorEntity, ContainmentCountsTheStrokeOfUnfilledEntities)
{
    const CDRect bounds = Box(0.25, 0.25, 0.5, 0.5);
    const struct
    {
        const char* what;
        CDRect rect;
        bool insideFilled;
        bool insideUnfilled;
        bool meetsFilled;
        bool meetsUnfilled;
    } cases[] = {
        {"the plain bounds", bounds, true, false, true, true},
        {"the stroked bounds", Inflated(bounds, 0.005), true, true, true, true},
        {"touching on the right", Box(0.5, 0.25, 0.75, 0.5), false, false, true, true},
        {"inside the stroke", Box(0.503, 0.25, 0.75, 0.5), false, false, false, true},
        {"beyond the stroke", Box(0.5051, 0, 1, 1), false, false, false, false},
        {"a corner", Box(0, 0, 0.3, 0.3), false, false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CVectorEntity filled(bounds, ProbeProps(0.01, true), nullptr);
        CVectorEntity unfilled(bounds, ProbeProps(0.01, false), nullptr);
        EXPECT_EQ(filled.IsInside(c.rect), c.insideFilled);
        EXPECT_EQ(unfilled.IsInside(c.rect), c.insideUnfilled);
        EXPECT_EQ(filled.Intersects(c.rect), c.meetsFilled);
        EXPECT_EQ(unfilled.Intersects(c.rect), c.meetsUnfilled);
    }
}

// The palette is built from the table's own colours, so colour index i picks case i's colour and
// must map to case i's CAD index.
TEST(VectorEntity, ColourToCadIndex)
{
    const struct
    {
        CVColor color;
        int cad;
    } cases[] = {
        {CVColor(0, 0, 0), 219},       {CVColor(255, 255, 255), 7}, {CVColor(128, 128, 128), 253},
        {CVColor(100, 100, 100), 252}, {CVColor(255, 0, 0), 1},     {CVColor(255, 255, 0), 2},
        {CVColor(0, 255, 0), 3},       {CVColor(0, 255, 255), 4},   {CVColor(0, 0, 255), 5},
        {CVColor(255, 0, 255), 6},     {CVColor(255, 128, 0), 40},  {CVColor(0, 128, 255), 170},
        {CVColor(255, 0, 128), 10},    {CVColor(128, 0, 255), 200}, {CVColor(40, 200, 90), 111},
    };
    std::vector<CVColor> palette;
    for (const auto& c : cases)
        palette.push_back(c.color);
    CTestPage page(palette, {{"one", "me"}});
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(testing::Message() << "palette entry " << i);
        auto* entity = page.AddEntity(std::make_unique<CVectorEntity>(Box(0, 0, 1, 1), ProbeProps(), nullptr),
                                      false, false);
        entity->Properties().SetColor(static_cast<int>(i));
        EXPECT_EQ(entity->ColorToCadIndex(), cases[i].cad);
    }
}

// Each case resets m_paletteLookups and requires it to stay 0, so these indices must be settled
// without reading the page's palette. Index 2 already lies past this two-entry palette.
TEST(VectorEntity, ColourIndicesOutsideThePaletteAreNeverLookedUp)
{
    CTestPage page({CVColor(255, 0, 0), CVColor(0, 0, 255)}, {{"one", "me"}});
    auto* entity =
        page.AddEntity(std::make_unique<CVectorEntity>(Box(0, 0, 1, 1), ProbeProps(), nullptr), false, false);
    InvariantCapture capture;
    const struct
    {
        int index;
        int cad;
    } cases[] = {
        // From 128 up there is no CAD colour, whatever the palette holds.
        {200, 0},
        {CEntityContainer::kBackgroundColorIndex, 0},
        {CEntityContainer::kContrastColorIndex, 0},
        // Inside the CAD range but outside the palette: the default grey.
        {2, 255},
        {127, 255},
        {-5, 255},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "colour index " << c.index);
        entity->Properties().SetColor(c.index);
        page.m_paletteLookups = 0;
        EXPECT_EQ(entity->ColorToCadIndex(), c.cad);
        EXPECT_EQ(page.m_paletteLookups, 0);
    }
    // Index 1 is the blue entry and maps to 5, as blue did in the previous test, with exactly one
    // palette lookup.
    entity->Properties().SetColor(1);
    EXPECT_EQ(entity->ColorToCadIndex(), 5);
    EXPECT_EQ(page.m_paletteLookups, 1);

    // Without a page the bare container's grey holds.
    CVectorEntity loose(Box(0, 0, 1, 1), ProbeProps(), nullptr);
    loose.Properties().SetColor(3);
    EXPECT_EQ(loose.ColorToCadIndex(), 255);
}

// Styles 0 to 4 each get their own name, and 5, 6 and -1 fall back to CONTINUOUS; a fresh
// CVectEntityProp per case keeps earlier styles from carrying over.
TEST(VectorEntity, DxfLinetypes)
{
    InvariantCapture capture; // a negative style is reported by the setter
    const struct
    {
        int style;
        const char* linetype;
    } cases[] = {
        {0, "PHANTOM"}, {1, "CONTINUOUS"}, {2, "DASHED"},     {3, "DOT"},
        {4, "DASHDOT"}, {5, "CONTINUOUS"}, {6, "CONTINUOUS"}, {-1, "CONTINUOUS"},
    };
    for (const auto& c : cases)
    {
        CVectEntityProp prop;
        prop.SetLineStyle(c.style);
        EXPECT_EQ(DxfLinetype(prop), c.linetype) << "line style " << c.style;
    }
}

// MarkupEntityNone and codes outside the table, here 16 and -1, give an empty name.
TEST(VectorEntity, ElementNamesOfTheTypeCodes)
{
    EXPECT_EQ(MarkupEntityElementName(MarkupEntityLine), "Line");
    EXPECT_EQ(MarkupEntityElementName(MarkupEntityPolygon), "Polygon");
    EXPECT_EQ(MarkupEntityElementName(MarkupEntityGroup), "EntityGroup");
    EXPECT_EQ(MarkupEntityElementName(MarkupEntityHyperChangemark), "HyperChangemark");
    EXPECT_EQ(MarkupEntityElementName(MarkupEntityUnformattedText), "UnformattedText");
    EXPECT_EQ(MarkupEntityElementName(MarkupEntityNone), "");
    EXPECT_EQ(MarkupEntityElementName(16), "");
    EXPECT_EQ(MarkupEntityElementName(-1), "");
}

// The copy keeps its derived type, so the probe's own m_shade survives. It also carries the
// bounds, layer 2 from ProbeProps' third argument, container, type code, flags, format version and
// note, while action id, user flag and undo/redo stacks start fresh.
TEST(VectorEntity, CopiesCarryTheStateButNotTheHistories)
{
    CEntityContainer page(3);
    CProbeEntity source(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(0.01, false, 2), "source");
    source.Points() = {CDPoint(0.25, 0.25), CDPoint(0.5, 0.5)};
    source.SetContainer(&page);
    source.SetTypeCode(MarkupEntityCloud);
    source.SetMapped(false);
    source.SetKeepSquare(true);
    source.SetFormatVersion(3, 3, 7);
    source.SetLegacyConverted(true);
    source.SetCurrentFormat(true);
    source.SetUserFlag(true);
    CEntityNote note;
    note.m_valid = true;
    note.m_viewedPage = 4;
    source.SetNote(9, note);
    // Non-empty histories on the source, so the copy's empty stacks show they were not taken.
    source.PushUndo(4);
    source.PushRedo(6);
    source.m_shade = 17;

    std::unique_ptr<CVectorEntity> copy = source.CloneDetached();
    // A reference dynamic_cast throws std::bad_cast if the copy came back as a plain
    // CVectorEntity, failing the test.
    const auto& probe = dynamic_cast<const CProbeEntity&>(*copy);
    EXPECT_EQ(probe.m_shade, 17);
    EXPECT_EQ(copy->Bounds(), source.Bounds());
    EXPECT_EQ(copy->Properties().Layer(), 2);
    EXPECT_EQ(copy->Container(), &page);
    EXPECT_EQ(copy->TypeCode(), MarkupEntityCloud);
    EXPECT_FALSE(copy->IsMapped());
    EXPECT_TRUE(copy->KeepSquare());
    EXPECT_EQ(copy->FormatMajor(), 3);
    EXPECT_EQ(copy->FormatMinor(), 3);
    EXPECT_EQ(copy->FormatRevision(), 7);
    EXPECT_TRUE(copy->LegacyConverted());
    EXPECT_TRUE(copy->IsCurrentFormat());
    EXPECT_TRUE(copy->HasNote());
    EXPECT_EQ(copy->NoteNumber(), 9);
    // What the copy does not take.
    EXPECT_EQ(copy->ActionId(), 0);
    EXPECT_FALSE(copy->UserFlag());
    EXPECT_TRUE(copy->UndoStack().empty());
    EXPECT_TRUE(copy->RedoStack().empty());

    // The base copy leaves the points to the kinds.
    std::unique_ptr<CVectorEntity> plain =
        CVectorEntity(source.Bounds(), source.Properties(), nullptr).CloneDetached();
    EXPECT_EQ(plain->PointCount(), 0);
}

// Clone(&page) makes the copy the page's only entity and advances the page's action number to 1.
// It also gives the copy an undo entry whose saved state is deleted, while the live copy itself is
// not deleted.
TEST(VectorEntity, CloneIntoAContainerIsAnUndoableAddition)
{
    CEntityContainer page(1);
    CVectorEntity source(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(), nullptr);
    CVectorEntity* copy = source.Clone(&page);
    ASSERT_EQ(page.Entities().size(), 1u);
    EXPECT_EQ(page.Entities().front().get(), copy);
    EXPECT_EQ(copy->Container(), &page);
    EXPECT_EQ(page.ActionNumber(), 1);
    ASSERT_TRUE(copy->HasUndo(0));
    EXPECT_TRUE(copy->UndoStack().back()->IsDeleted());
    EXPECT_FALSE(copy->IsDeleted());
}

// Only the masked fields apply: arrow type 2 and colour 7 replace the old values, while the
// unmasked 0.5 width is ignored and 0.01 stays. The log shows the properties-changed notice,
// carrying the action number 5, before the type code is set; the type code ends as
// MarkupEntityArrow.
TEST(VectorEntity, SetPropertiesEndsWithTheTypeCode)
{
    std::vector<std::string> log;
    CProbeEntity line(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(0.01), "line", &log);
    line.Properties().SetColor(3);
    CVectEntityProp change;
    change.SetArrowType(2);
    change.SetColor(7);
    change.SetLineWidth(0.5);
    CVectEntityPropMask mask;
    mask.SetArrowType(true);
    mask.SetColor(true);
    line.SetProperties(change, mask, 5);
    EXPECT_EQ(line.Properties().ArrowType(), 2);
    EXPECT_EQ(line.Properties().Color(), 7);
    EXPECT_EQ(line.Properties().LineWidth(), 0.01);
    EXPECT_EQ(line.TypeCode(), MarkupEntityArrow);
    EXPECT_THAT(log, ElementsAre("properties changed 5", "type code 2"));
}

// AnimateOpen runs two passes of 20 steps, each a DrawFocusRect followed by a Sleep of 8 in the
// first pass and 9 in the second. Each step grows the box by one pixel, which on a 1000 by 500
// canvas is 1/1000 in x and 1/500 in y; step 5, for example, draws min X 0.245 and max Y 0.51.
TEST(VectorEntity, AnimateRectGrowsAFocusRectangleTwice)
{
    CRecordingCanvas canvas(1000, 500);
    CVectorEntity entity(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(), nullptr);
    entity.AnimateOpen(canvas);
    const auto focus = canvas.CallsOf("DrawFocusRect");
    const auto sleeps = canvas.CallsOf("Sleep");
    ASSERT_EQ(focus.size(), 40u);
    ASSERT_EQ(sleeps.size(), 40u);
    const CDPoint step(1.0 / 1000, 1.0 / 500);
    for (size_t pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < 20; ++i)
        {
            SCOPED_TRACE(testing::Message() << "pass " << pass << " step " << i);
            const CDRect drawn = focus[20 * pass + i].WorldRect();
            EXPECT_NEAR(drawn.MinX(), 0.25 - i * step.X(), 1e-9);
            EXPECT_NEAR(drawn.MaxY(), 0.5 + i * step.Y(), 1e-9);
            EXPECT_EQ(sleeps[20 * pass + i].ints, (std::vector<int>{pass == 0 ? 8 : 9}));
        }
    const auto names = canvas.Names();
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], i % 2 == 0 ? "DrawFocusRect" : "Sleep");

    // A zero-width box and one reaching x = 1.25 both produce no call at all.
    for (const CDRect& nothing : {Box(0.25, 0.25, 0.25, 0.5), Box(0.75, 0.25, 1.25, 0.5)})
    {
        CRecordingCanvas quiet(1000, 500);
        entity.AnimateRect(quiet, nothing);
        EXPECT_TRUE(quiet.Calls().empty());
    }
}

// Without a note, GetNote returns false and leaves both outputs at their 42 sentinels. After
// SetNote with an invalid record, HasNote stays false, yet CopyNote hands back a record marked
// valid. AttachNote returns -1 on a bare container; on a test page it takes m_nextNoteNumber (5)
// and advances it to 6.
TEST(VectorEntity, NotesAreNumberedByTheirPage)
{
    CVectorEntity entity(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(), nullptr);
    int number = 42;
    CEntityNote out;
    out.m_viewedPage = 42;
    EXPECT_FALSE(entity.HasNote());
    EXPECT_FALSE(entity.GetNote(&number, &out));
    EXPECT_EQ(number, 42);
    EXPECT_EQ(out.m_viewedPage, 42);

    CEntityNote empty;
    entity.SetNote(7, empty);
    EXPECT_FALSE(entity.HasNote()) << "the record itself must be valid";
    EXPECT_TRUE(entity.CopyNote().m_valid);

    CEntityNote view;
    view.m_valid = true;
    view.m_viewedPage = 3;
    CEntityContainer bare(1);
    auto* onBare =
        bare.AddEntity(std::make_unique<CVectorEntity>(Box(0, 0, 1, 1), ProbeProps(), nullptr), false, false);
    EXPECT_EQ(onBare->AttachNote(view), -1);

    CTestPage page({}, {{"one", "me"}});
    page.m_nextNoteNumber = 5;
    auto* onPage =
        page.AddEntity(std::make_unique<CVectorEntity>(Box(0, 0, 1, 1), ProbeProps(), nullptr), false, false);
    EXPECT_EQ(onPage->AttachNote(view), 5);
    EXPECT_EQ(page.m_nextNoteNumber, 6);
    ASSERT_TRUE(onPage->GetNote(&number, &out));
    EXPECT_EQ(number, 5);
    EXPECT_EQ(out.m_viewedPage, 3);
}

// The base class draws nothing, is neither a group nor text, refuses to rotate and is not a note.
// CollectPdfFonts returns the count it was given, 3, and adds no names. MapFromPage sets the
// mapped flag without touching the bounds.
TEST(VectorEntity, BaseOperationsDrawNothing)
{
    CRecordingCanvas canvas(1000, 1000);
    CVectorEntity entity(Box(0.25, 0.25, 0.5, 0.5), ProbeProps(), nullptr);
    entity.Draw(canvas, nullptr);
    EXPECT_TRUE(canvas.Calls().empty());
    EXPECT_EQ(entity.AsGroup(), nullptr);
    EXPECT_EQ(entity.AsText(), nullptr);
    CVectorGroup* group = nullptr;
    EXPECT_FALSE(entity.GetGroup(group));
    EXPECT_FALSE(entity.RotateAbout(CDPoint(0.5, 0.5), CAngle(90.0)));
    EXPECT_FALSE(entity.IsNote());
    int count = 3;
    std::list<std::string> names;
    std::list<double> heights;
    EXPECT_EQ(entity.CollectPdfFonts(count, names, heights), 3);
    EXPECT_TRUE(names.empty());

    entity.SetMapped(false);
    entity.MapFromPage(Box(0, 0, 200, 100));
    EXPECT_TRUE(entity.IsMapped());
    EXPECT_EQ(entity.Bounds(), Box(0.25, 0.25, 0.5, 0.5));
}

} // namespace
