/*
 * Checks CVectorText on the recording canvas: how text is set, hit and selected, and how a clone
 * or an assigned snapshot carries content and caret and stays usable once its source is gone. Undo
 * and redo restore an edit, and the helpers TextOriginFor, TextAspect and LineRect are checked at
 * each angle. Then come the fitted frame, resizing by handles, and when property changes lead to
 * formatting. Results are read back through Runs, Bounds and the calls the canvas recorded, with
 * glyphs 0.01 wide and 0.02 high.
 */
#include "vector_text.h"

#include "geometry_print.h"
#include "recording_canvas.h"
#include "text_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{

using Lines = std::vector<std::string>;

// Compares the exact dynamic type, so a CTextProbe or other subclass does not count; null gives
// false without being dereferenced.
bool IsPlainText(const CVectorEntity* entity)
{
    return entity != nullptr && typeid(*entity) == typeid(CVectorText);
}

// Glyphs 0.01 wide (aspect 0.5 at height 0.02) on a square page of 1000
// pixels.
class VectorText : public testing::Test
{
protected:
    CRecordingCanvas m_canvas{1000, 1000};
    CTextPage m_page;
};

TEST_F(VectorText, SetTextKeepsWhiteSpaceBlanksControlCharactersAndPutsTheCaretFirst)
{
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\tb", "a\tb"},
        {"a\x01z", "a z"},
        {"x\r\ny", "x\r\ny"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.out);
        CVectorText text(Frame(0.1, 0.9, 0.1, 0.9), TextProps(), nullptr, nullptr);
        text.SetText("old text");
        text.Reformat(m_canvas);
        // Setting text over formatted old text is what shows the old runs being dropped.
        text.SetText(c.in);
        EXPECT_EQ(text.Text(), c.out);
        // Each character is one glyph: the tab, CR and LF, and the blanked control character too.
        EXPECT_EQ(text.GlyphCount(), static_cast<int>(c.out.size()));
        EXPECT_EQ(text.Caret(), text.Elements().begin());
        EXPECT_TRUE(text.IsReformatPending());
        // The old runs went with the old elements.
        EXPECT_TRUE(text.Runs().empty());
    }
    // The empty text's caret is at end as well as at begin, checked here directly.
    CVectorText empty(Frame(0.1, 0.9, 0.1, 0.9), TextProps(), nullptr, nullptr);
    empty.SetText("");
    EXPECT_EQ(empty.Caret(), empty.Elements().end());
}

TEST_F(VectorText, IsHitAnywhereInsideItsFrameAndAnswersAsAText)
{
    CVectorText text(Frame(0.2, 0.6, 0.2, 0.6), TextProps(), &m_page, nullptr);
    EXPECT_TRUE(text.HitTest(CDPoint(0.4, 0.4), m_canvas));
    // A point on the frame's corner counts as a hit.
    EXPECT_TRUE(text.HitTest(CDPoint(0.2, 0.6), m_canvas));
    EXPECT_FALSE(text.HitTest(CDPoint(0.7, 0.4), m_canvas));
    EXPECT_EQ(text.AsText(), &text);
    EXPECT_EQ(text.AsTextTarget(), &text);
}

TEST_F(VectorText, ACloneKeepsItsCaretAndOutlivesItsSource)
{
    // The page owns the source; RemoveEntity below takes it out while this clone is held only
    // here.
    auto* source = static_cast<CTextProbe*>(m_page.AddEntity(
        std::make_unique<CTextProbe>(Frame(0.1, 0.9, 0.1, 0.9), TextProps(), &m_page), false, false));
    source->SetText("hello world");
    source->Reformat(m_canvas);
    source->SetCaretIndex(4);

    // The clone is detached: no page is told of it, yet it still names the source's page as its
    // container.
    const std::unique_ptr<CVectorEntity> clone = source->CloneDetached();
    ASSERT_TRUE(IsPlainText(clone.get()));
    CVectorText& copy = *clone->AsText();
    EXPECT_EQ(CaretIndex(copy), 4);
    EXPECT_EQ(copy.Container(), &m_page);
    // Elements and formatter are new objects rather than shared ones; the clone keeps working
    // after the source is removed.
    EXPECT_NE(copy.Elements().front().get(), source->Elements().front().get());
    EXPECT_NE(copy.Formatter(), source->Formatter());
    EXPECT_EQ(copy.Runs().size(), source->Runs().size());

    m_page.RemoveEntity(source);
    EXPECT_EQ(copy.Text(), "hello world");
    ExpectRunsTile(copy);
    copy.RequestReformat();
    copy.Draw(m_canvas, nullptr);
    // Ten glyphs: the space among the eleven characters is not drawn.
    EXPECT_EQ(m_canvas.CountOf("DrawTextDevice"), 10);

    // Into a page: added with an undo record, a text either way.
    CVectorEntity* added = copy.Clone(&m_page);
    CVectorEntity* shape = copy.CloneShape(&m_page);
    EXPECT_TRUE(IsPlainText(added));
    EXPECT_TRUE(IsPlainText(shape));
    // The source was removed, so the two entities are the added clone and the shape.
    EXPECT_EQ(m_page.Entities().size(), 2u);
    EXPECT_EQ(added->UndoStack().size(), 1u);
}

TEST_F(VectorText, AnAssignedSnapshotLeavesTheTextWholeWhenItGoes)
{
    CTextProbe text(Frame(0.1, 0.9, 0.1, 0.9), TextProps(), &m_page);
    text.SetText("first text");
    text.Reformat(m_canvas);
    text.SetCaretIndex(3);
    {
        // The snapshot goes at the end of this block, after Assign; the checks below show the text
        // keeps working without it.
        const std::unique_ptr<CVectorEntity> snapshot = text.CloneDetached();
        text.SetText("a second, longer text");
        text.Reformat(m_canvas);
        text.Assign(*snapshot, &m_canvas);
    }
    EXPECT_EQ(text.Text(), "first text");
    // The caret index travels with the content.
    EXPECT_EQ(text.CaretIndex(), 3);
    ExpectRunsTile(text);
    EXPECT_NE(text.Formatter(), nullptr);
    text.SetText("third");
    text.Draw(m_canvas, nullptr);
    // New text set after the assign still formats on drawing.
    EXPECT_EQ(RunTexts(text), Lines{"third"});
}

TEST_F(VectorText, UndoEndsTheEditAndRestoresTheContent)
{
    auto* text = static_cast<CVectorText*>(m_page.AddEntity(
        std::make_unique<CVectorText>(Frame(0.1, 0.9, 0.1, 0.9), TextProps(), &m_page, nullptr), true,
        false));
    text->SetText("before");
    text->Reformat(m_canvas);
    // The undo record holds "before"; Undo also closes the edit opened afterward.
    m_page.RecordUndo(text);
    text->SetText("after the edit");
    text->BeginEdit();
    text->Reformat(m_canvas);

    m_page.Undo(m_canvas);
    EXPECT_EQ(text->Text(), "before");
    EXPECT_FALSE(text->IsEditing());
    ExpectRunsTile(*text);
    m_page.Redo(m_canvas);
    EXPECT_EQ(text->Text(), "after the edit");
    text->Draw(m_canvas, nullptr);
    EXPECT_EQ(RunTexts(*text), Lines{"after the edit"});
}

TEST_F(VectorText, TheSelectionLiesBetweenTheFirstTwoMarkers)
{
    CTextProbe text(Frame(0.1, 0.9, 0.1, 0.9), TextProps(), nullptr);
    text.SetText("abcdef");
    // With no markers nothing is selected.
    EXPECT_EQ(text.SelectedText(), "");
    EXPECT_EQ(text.SelectedCount(), 0);
    text.InsertMarker(1);
    text.InsertMarker(5);
    // The second index counts the first marker, so 5 falls before 'e' and the selection is b, c,
    // d.
    EXPECT_EQ(text.SelectedText(), "bcd");
    EXPECT_EQ(text.SelectedCount(), 3);
    EXPECT_EQ(text.GlyphCount(), 6);
    // Markers count neither as glyphs nor in Text.
    EXPECT_EQ(text.Text(), "abcdef");
}

TEST(TextGeometry, OriginCornerAndAspectFollowTheAngle)
{
    const CDRect frame = Frame(0.1, 0.3, 0.2, 0.6);
    CRecordingCanvas tall(500, 1000);
    const struct
    {
        double angle;
        CDPoint origin;
        double aspect;
    } cases[] = {
        {0.0, CDPoint(0.1, 0.6), 1.0},   {45.0, CDPoint(0.1, 0.6), 2.0},  {90.0, CDPoint(0.1, 0.2), 2.0},
        {180.0, CDPoint(0.3, 0.2), 1.0}, {270.0, CDPoint(0.3, 0.6), 2.0}, {90.5, CDPoint(0.1, 0.6), 2.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        // Origins: low x, high y at 0; low x, low y at 90; high x, low y at 180; high x, high y at
        // 270. Any other angle, 45 or 90.5, takes the corner of 0. On the 500 by 1000 canvas the
        // aspect is 1 at 0 and 180 and 2 at every other angle listed.
        EXPECT_EQ(TextOriginFor(c.angle, frame), c.origin);
        EXPECT_EQ(TextAspect(tall, c.angle), c.aspect);
    }
}

TEST(TextGeometry, LineRectanglesStackAwayFromTheOrigin)
{
    // The second line of a text: top offset -0.02, 0.1 long and 0.02 high,
    // aspect 2.
    const struct
    {
        double angle;
        CDRect expected;
    } cases[] = {
        {0.0, Frame(0.2, 0.3, 0.54, 0.56)},
        {90.0, Frame(0.24, 0.28, 0.2, 0.25)},
        {180.0, Frame(0.5, 0.6, 0.24, 0.26)},
        {270.0, Frame(0.52, 0.56, 0.55, 0.6)},
        {30.0, Frame(0, 0, 0, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        const CVectorText text(Frame(0.2, 0.6, 0.2, 0.6), TextProps(c.angle), nullptr, nullptr);
        // At 90 and 270 the line's 0.1 along becomes 0.05 and its 0.02 across becomes 0.04 through
        // the aspect 2. At 0 and 180 the sizes stay, and at 30 the rectangle is empty.
        ExpectNear(text.LineRect(-0.02, static_cast<int>(c.angle), CDPoint(0.1, 0.02), 2.0), c.expected);
    }
}

TEST_F(VectorText, FittedFrameHoldsTheLinesWithAMarginAlongThem)
{
    const struct
    {
        double angle;
        CDRect frame;
        CDRect expected;
        bool onPage;
    } cases[] = {
        {0.0, Frame(0.4, 0.6, 0.4, 0.6), Frame(0.4, 0.4312, 0.4, 0.42), true},
        {90.0, Frame(0.4, 0.6, 0.4, 0.6), Frame(0.58, 0.6, 0.4, 0.4312), true},
        {180.0, Frame(0.4, 0.6, 0.4, 0.6), Frame(0.5688, 0.6, 0.58, 0.6), true},
        {270.0, Frame(0.4, 0.6, 0.4, 0.6), Frame(0.4, 0.42, 0.5688, 0.6), true},
        {0.0, Frame(0.99, 1.0, 0.4, 0.6), Frame(0.99, 1.0012, 0.4, 0.46), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        CVectorText text(c.frame, TextProps(c.angle), &m_page, nullptr);
        text.SetText("abc");
        text.Reformat(m_canvas);
        // Reformat leaves the frame as given; only FittedFrame changes the copy passed to it.
        ASSERT_EQ(text.Bounds(), c.frame);
        CDRect fitted = c.frame;
        // At each quarter turn the fit is 0.03 for "abc" plus 0.0012 along the line, and 0.02
        // across, held at a corner of the frame. In the last case the 0.01 frame holds one glyph
        // per line, three lines of 0.02. Its fitted length reaches 1.0012, past the page, so
        // FittedFrame returns false.
        EXPECT_EQ(text.FittedFrame(&m_canvas, fitted), c.onPage);
        ExpectNear(fitted, c.expected);
    }

    // At other angles the frame is left as it was passed.
    CVectorText turned(Frame(0.4, 0.6, 0.4, 0.6), TextProps(45.0), &m_page, nullptr);
    CDRect untouched = Frame(0.1, 0.2, 0.1, 0.2);
    EXPECT_TRUE(turned.FittedFrame(&m_canvas, untouched));
    EXPECT_EQ(untouched, Frame(0.1, 0.2, 0.1, 0.2));
}

TEST_F(VectorText, AResizeKeepsRoomForTheWidestGlyphAndEveryLine)
{
    // W becomes 0.04 wide, twice the text height, against 0.01 for the other glyphs.
    m_canvas.SetCharAspect('W', 2.0);
    const struct
    {
        const char* name;
        CDRect frame;
        int handle;
        CDPoint point;
        CDRect expected;
    } cases[] = {
        {"narrower than W", Frame(0.2, 0.6, 0.2, 0.6), 4, CDPoint(0.21, 0.4), Frame(0.2, 0.2406, 0.2, 0.6)},
        {"lower than three lines", Frame(0.2, 0.6, 0.2, 0.6), 6, CDPoint(0.4, 0.59),
         Frame(0.2, 0.6, 0.54, 0.6)},
        {"never below the page", Frame(0.2, 0.6, 0.0, 0.04), 6, CDPoint(0.4, 0.03),
         Frame(0.2, 0.6, 0.0, 0.04)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVectorText text(c.frame, TextProps(), &m_page, nullptr);
        text.SetText("aW\nb\nc");
        text.Reformat(m_canvas);
        ASSERT_EQ(text.Runs().size(), 3u);
        CDRect resized;
        // Handle 4 moves the right edge and handle 6 the low edge. Dragged to 0.21, the width
        // stays 0.0406, room for W. Dragged to 0.59, the frame keeps 0.06 for three lines. A frame
        // at the page's bottom that would have to pass 0 stays as it was.
        text.ResizedBounds(resized, c.handle, c.point, m_canvas);
        ExpectNear(resized, c.expected);
    }

    // A frame the user resized keeps its width from then on.
    CVectorText text(Frame(0.2, 0.6, 0.2, 0.6), TextProps(), &m_page, nullptr);
    text.SetAutoSize(true);
    // The drag moves the right edge to 0.5 at once and turns auto-size off.
    EXPECT_TRUE(text.DragHandle(4, CDPoint(0.5, 0.4), m_canvas));
    EXPECT_FALSE(text.IsAutoSize());
    EXPECT_EQ(text.Bounds(), Frame(0.2, 0.5, 0.2, 0.6));
}

TEST_F(VectorText, PropertyChangesFormatAtTheNextDrawingAndRefreshFormatsAtOnce)
{
    CVectorText text(Frame(0.1, 0.4, 0.1, 0.9), TextProps(), &m_page, nullptr);
    text.SetText("one two");
    text.Reformat(m_canvas);
    ASSERT_FALSE(text.IsReformatPending());

    CVectEntityProp wider = TextProps();
    wider.SetTextHeight(0.1);
    CVectEntityPropMask mask;
    mask.SetTextHeight(true);
    // Only the masked text height is taken; the runs stay as they were until the next format.
    text.SetProperties(wider, mask, 0);
    EXPECT_TRUE(text.IsReformatPending());
    EXPECT_EQ(RunTexts(text), Lines{"one two"});

    // Without a canvas Refresh only marks; with one it formats now: glyphs
    // of 0.05 make two lines.
    text.Refresh(0, nullptr, true);
    EXPECT_EQ(RunTexts(text), Lines{"one two"});
    m_canvas.Clear();
    // "one two" at 0.05 a glyph is 0.35, past the frame's 0.3, so it breaks after the space.
    text.Refresh(0, &m_canvas, true);
    EXPECT_FALSE(text.IsReformatPending());
    EXPECT_EQ(RunTexts(text), (Lines{"one ", "two"}));
    // One repaint request for the reformatted text.
    EXPECT_EQ(m_canvas.CountOf("InvalidateWorldRect"), 1);

    // The end of a move formats in the new frame.
    text.SetMode(true, m_canvas);
    text.AssignBounds(Frame(0.1, 0.9, 0.1, 0.9));
    // Leaving the move formats again, and 0.35 fits the 0.8 frame on one line.
    text.SetMode(false, m_canvas);
    EXPECT_EQ(RunTexts(text), Lines{"one two"});
}

} // namespace
