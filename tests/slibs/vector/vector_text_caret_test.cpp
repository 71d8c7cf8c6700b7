// The process's text caret and the caret of a text: key moves, placement by
// the mouse, and the caret on the screen.

#include "text_caret.h"
#include "text_tool.h"
#include "vector_text.h"

#include "geometry_print.h"
#include "recording_canvas.h"
#include "text_editing.h"
#include "text_probe.h"

#include <gtest/gtest.h>

#include <list>
#include <string>

namespace
{

constexpr double kWide = 0.5;
// "abc " on the first line, "def" on the second.
constexpr double kNarrow = 4 * kGlyph;

class TextCaret : public TextEditing
{
protected:
    // One key as the text tool hands it over; the letters are those of the
    // move tables: L R U D H E, and h e with Control.
    void Press(CVectorText& text, char key)
    {
        m_canvas.SetKeys(key == 'h' || key == 'e', false, false);
        switch (key)
        {
            case 'L':
                return text.CaretLeft(m_canvas);
            case 'R':
                return text.CaretRight(m_canvas);
            case 'U':
                return text.CaretUp(m_canvas);
            case 'D':
                return text.CaretDown(m_canvas);
            case 'H':
            case 'h':
                return text.CaretHome(m_canvas);
            default:
                return text.CaretEnd(m_canvas);
        }
    }
    CTextProbe& MakeText(double width, const std::string& content)
    {
        return TextEditing::MakeText(Frame(0.25, 0.25 + width, 0.5, 0.75), content);
    }
};

TEST_F(TextCaret, KeysMoveAlongLinesAndBeepAtTheEnds)
{
    const struct
    {
        const char* content;
        double width;
        CaretPlace start;
        const char* keys;
        CaretPlace end;
        int beeps;
    } cases[] = {
        {"abc", kWide, {0, 0}, "L", {0, 0}, 1},
        {"abc", kWide, {2, 1}, "R", {2, 1}, 1},
        // At the end of a line the caret stays on it; the next Right goes on.
        {"abc def", kNarrow, {3, 0}, "R", {3, 1}, 0},
        {"abc def", kNarrow, {3, 0}, "RR", {4, 0}, 0},
        {"abc def", kNarrow, {4, 0}, "L", {3, 1}, 0},
        // Line breaks take no room and are passed over.
        {"ab\ncd", kWide, {3, 0}, "L", {1, 1}, 0},
        {"ab\ncd", kWide, {1, 1}, "R", {2, 0}, 0},
        {"ab\ncd", kWide, {4, 1}, "H", {2, 1}, 0},
        {"abc def", kNarrow, {6, 1}, "H", {4, 0}, 0},
        {"abc def", kNarrow, {5, 1}, "h", {0, 0}, 0},
        {"abc def", kNarrow, {0, 0}, "h", {0, 0}, 1},
        {"abc def", kNarrow, {0, 0}, "E", {3, 1}, 0},
        {"abc def", kNarrow, {3, 1}, "E", {3, 1}, 1},
        {"abc def", kNarrow, {0, 0}, "e", {6, 1}, 0},
        {"abc def", kNarrow, {6, 1}, "e", {6, 1}, 1},
        // Up and down keep the distance from the line's start.
        {"abc\ndef", kWide, {1, 1}, "D", {6, 0}, 0},
        {"abc\ndef", kWide, {6, 0}, "U", {2, 0}, 0},
        {"ab\ncd", kWide, {0, 0}, "U", {0, 0}, 1},
        {"ab\ncd", kWide, {4, 1}, "D", {4, 1}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.content << " " << c.start << " " << c.keys);
        CTextProbe& text = MakeText(c.width, c.content);
        text.SetCaretPlace(c.start.index, c.start.after);
        m_canvas.Clear();
        for (const char* key = c.keys; *key != '\0'; ++key)
            Press(text, *key);
        EXPECT_EQ(PlaceOf(text), c.end);
        EXPECT_EQ(m_canvas.CountOf("Beep"), c.beeps);
        EXPECT_EQ(text.CaretRun(), text.RunOf(text.Caret()));
        EXPECT_EQ(text.Text(), c.content);
    }
}

TEST_F(TextCaret, ATextTurnedWithTheViewMovesAsAnUprightOne)
{
    TurnView();
    CTextProbe& text = TextEditing::MakeText(Frame(0.25, 0.5, 0.25, 0.75), "abc\ndef", 90.0);
    text.SetCaretPlace(1, 1);
    Press(text, 'D');
    EXPECT_EQ(PlaceOf(text), (CaretPlace{6, 0}));
    Press(text, 'U');
    EXPECT_EQ(PlaceOf(text), (CaretPlace{2, 0}));
    Press(text, 'e');
    EXPECT_EQ(PlaceOf(text), (CaretPlace{6, 1}));
    EXPECT_EQ(m_canvas.CountOf("Beep"), 0);
    EXPECT_TRUE(m_canvas.CaretVisible());
}

TEST_F(TextCaret, AMoveEndsTheSelection)
{
    CTextProbe& text = MakeText(kWide, "abcd");
    text.SetCaretPlace(1, 1);
    const TextElementPos found = text.Find("bc", m_canvas);
    // a, marker, b, c, marker, d.
    ASSERT_EQ(found, std::next(text.Elements().begin(), 5));
    text.Reformat(m_canvas);
    m_canvas.Clear();
    Press(text, 'L');
    EXPECT_EQ(text.SelectedCount(), 0);
    EXPECT_EQ(text.GlyphCount(), static_cast<int>(text.Elements().size()));
    EXPECT_EQ(PlaceOf(text), (CaretPlace{2, 0}));
    EXPECT_EQ(m_canvas.CountOf("InvalidateWorldRect"), 1);
    ExpectRunsTile(text);
}

TEST_F(TextCaret, MarkersAtTheStartOfALineLeaveTheRunsWhole)
{
    // The find markers of "def" begin the second line once laid out; the
    // end of the selection must move every run off them, not the first only.
    CTextProbe& text = MakeText(kNarrow, "abc def");
    text.Find("def", m_canvas);
    text.RequestReformat();
    text.Reformat(m_canvas);
    ASSERT_EQ(RunTexts(text), (std::vector<std::string>{"abc ", "def"}));
    ASSERT_FALSE(text.Runs().back().Begin()->get()->IsGlyph());
    Press(text, 'L');
    ExpectRunsTile(text);
    EXPECT_EQ(PlaceOf(text), (CaretPlace{6, 0}));
    Press(text, 'h');
    Press(text, 'e');
    EXPECT_EQ(PlaceOf(text), (CaretPlace{6, 1}));
}

TEST_F(TextCaret, AClickGoesToTheNearerSideOfAGlyph)
{
    const struct
    {
        double along;
        double down;
        CaretPlace place;
    } cases[] = {
        {kGlyph * 1.4, kLine / 2, {1, 0}},
        {kGlyph * 1.6, kLine / 2, {1, 1}},
        // Beyond the end of the line, and below the last line.
        {kGlyph * 10, kLine / 2, {2, 1}},
        {kGlyph * 0.5, kLine * 2.5, {2, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.along << ", " << c.down);
        CTextProbe& text = TextEditing::MakeText(Frame(0.25, 0.5, 0.75 - 3 * kLine, 0.75), "abc");
        m_canvas.Clear();
        text.PlaceCaretAt(m_canvas, PagePoint(text, c.along, c.down));
        EXPECT_EQ(PlaceOf(text), c.place);
        EXPECT_EQ(m_canvas.CountOf("Beep"), 0);
    }
    CTextProbe& text = MakeText(kWide, "abc");
    text.SetCaretPlace(1, 0);
    text.PlaceCaretAt(m_canvas, CDPoint(0.1, 0.1));
    EXPECT_EQ(m_canvas.CountOf("Beep"), 1);
    EXPECT_EQ(PlaceOf(text), (CaretPlace{1, 0}));
}

TEST_F(TextCaret, AClickNeverLeavesTheCaretOnAMarkerNorOutsideTheLists)
{
    // Markers after the last glyph: back to the glyph before them.
    CTextProbe& text = MakeText(kWide, "ab");
    text.InsertMarker(2);
    text.InsertMarker(2);
    text.RequestReformat();
    text.Reformat(m_canvas);
    EXPECT_EQ(text.GlyphAt(CDPoint(kGlyph * 8, -kLine / 2)), std::next(text.Elements().begin()));
    EXPECT_EQ(text.CaretAfter(), 1);

    // Nothing to take (an empty text read from a file, a text of markers
    // only): the caret goes to the start.
    CTextProbe& empty = MakeText(kWide, "");
    empty.PlaceCaretAt(m_canvas, PagePoint(empty, kGlyph, kLine / 2));
    EXPECT_EQ(empty.Caret(), empty.Elements().end());
    EXPECT_EQ(empty.CaretAfter(), 0);

    CTextProbe& markers = MakeText(kWide, "");
    markers.InsertMarker(0);
    markers.InsertMarker(0);
    markers.RequestReformat();
    markers.Reformat(m_canvas);
    ASSERT_EQ(markers.Runs().size(), 1u);
    EXPECT_EQ(markers.GlyphAt(CDPoint(kGlyph, -kLine / 2)), markers.Elements().end());
    EXPECT_EQ(markers.CaretAfter(), 0);
}

TEST_F(TextCaret, ATextAcrossTheViewTakesNoKeysAndShowsNoCaret)
{
    TurnView();
    CTextProbe& text = MakeText(kWide, "abc\ndef");
    text.SetCaretPlace(5, 0);
    m_canvas.Clear();
    for (const char key : std::string("LRUDHEhe"))
        Press(text, key);
    EXPECT_EQ(m_canvas.CountOf("Beep"), 8);
    EXPECT_EQ(PlaceOf(text), (CaretPlace{5, 0}));
    text.Draw(m_canvas, nullptr);
    EXPECT_EQ(m_canvas.CountOf("CreateCaretDevice"), 0);
    EXPECT_FALSE(m_canvas.CaretVisible());
    EXPECT_EQ(m_caret.ShowCount(), 0);
}

TEST_F(TextCaret, TheCaretShowsAtItsPlaceAndOnTheFrameEdgeBehindTrailingBlanks)
{
    CTextProbe& text = MakeText(kWide, "abc");
    text.SetCaretPlace(1, 1);
    text.Draw(m_canvas, nullptr);
    EXPECT_TRUE(m_canvas.CaretVisible());
    EXPECT_EQ(m_caret.ShowCount(), 1);
    // As high as the text; the canvas chose the width.
    const CRecordingCanvas::Call* made = m_canvas.LastOf("CreateCaretDevice");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Point(0), CLPoint(0, static_cast<LONG>(1000 * kLine)));
    EXPECT_EQ(m_canvas.CaretPos(), m_canvas.WorldToDevice(PagePoint(text, 2 * kGlyph, 0.0)));

    // Blanks run past a frame three glyphs wide.
    CTextProbe& blanks = MakeText(3 * kGlyph, "ab     ");
    blanks.SetCaretPlace(6, 1);
    blanks.RefreshCaret(m_canvas);
    EXPECT_EQ(m_canvas.CaretPos(), m_canvas.WorldToDevice(PagePoint(blanks, 3 * kGlyph, 0.0)));
    EXPECT_EQ(PlaceOf(blanks), (CaretPlace{6, 1}));

    // A caret outside the frame across the lines is hidden: the second
    // line of a frame cut to half a line.
    CTextProbe& lines = MakeText(kNarrow, "abc def");
    lines.SetCaretPlace(4, 0);
    lines.AssignBounds(Frame(0.25, 0.25 + kNarrow, 0.75 - kLine / 2, 0.75));
    lines.RefreshCaret(m_canvas);
    EXPECT_FALSE(m_canvas.CaretVisible());
    EXPECT_EQ(m_caret.ShowCount(), 0);
}

TEST_F(TextCaret, EveryCaretOperationNeedsTheCaret)
{
    CTextProbe& text = MakeText(kWide, "abc");
    text.SetCaret(nullptr);
    for (const char key : std::string("LRUDHE"))
        EXPECT_THROW(Press(text, key), CVectorText::CCaretMissing) << key;
    EXPECT_THROW(text.InsertChar(&m_canvas, 'x', true), CVectorText::CCaretMissing);
    EXPECT_THROW(text.DeleteChar(m_canvas, 1), CVectorText::CCaretMissing);
    EXPECT_EQ(text.Text(), "abc");
}

TEST_F(TextCaret, TheProcessCaretCountsWhatTheCanvasShows)
{
    // The text tools' caret counts once for the rest of the process, from
    // whichever case used a text tool first: made here, the fixture's caret
    // is the second user.
    CTextTool::Caret();
    CTextCaret other;
    EXPECT_EQ(other.UserCount(), 2);
    EXPECT_FALSE(other.IsCreated());
    other.MoveTo(m_canvas, CDPoint(0.5, 0.5));
    EXPECT_EQ(m_canvas.CountOf("SetCaretPosDevice"), 0);

    m_caret.CreateForFont(m_canvas, Frame(0.0, 0.0, 0.0, 0.05), 0.0);
    EXPECT_TRUE(other.IsCreated());
    EXPECT_TRUE(m_canvas.CaretVisible());
    EXPECT_EQ(other.ShowCount(), 1);
    // The size the canvas made: a text caret a few pixels wide.
    EXPECT_GT(other.Width(), 0.0);
    EXPECT_NEAR(other.Height(), 0.05, 0.002);

    other.ShowIfHidden(m_canvas);
    EXPECT_EQ(m_canvas.CountOf("ShowCaret"), 1);
    EXPECT_TRUE(other.HideIfShown(m_canvas));
    EXPECT_FALSE(other.HideIfShown(m_canvas));
    EXPECT_FALSE(m_canvas.CaretVisible());
    // A move shows a hidden caret where it goes.
    other.MoveTo(m_canvas, CDPoint(0.5, 0.25));
    EXPECT_TRUE(m_canvas.CaretVisible());
    EXPECT_EQ(m_canvas.CaretPos(), m_canvas.WorldToDevice(CDPoint(0.5, 0.25)));
    EXPECT_EQ(other.ShowCount(), 1);
    EXPECT_EQ(other.Hide(m_canvas), 0);
    other.ShowIfHidden(m_canvas);
    EXPECT_EQ(other.ShowCount(), 1);

    EXPECT_TRUE(other.Destroy(m_canvas));
    EXPECT_FALSE(other.Destroy(m_canvas));
    EXPECT_EQ(m_canvas.CountOf("DestroyCaret"), 1);
    EXPECT_EQ(other.ShowCount(), 0);

    other.AddRef();
    other.Release();
    EXPECT_EQ(other.UserCount(), 2);
}

} // namespace
