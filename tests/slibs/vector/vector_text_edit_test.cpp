// Typing, deleting, selecting and finding in a text being edited, with the
// repaints each edit asks for.

#include "vector_text.h"

#include "geometry_print.h"
#include "recording_canvas.h"
#include "text_editing.h"
#include "text_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Lines = std::vector<std::string>;

const CDRect kWideFrame = Frame(0.25, 0.75, 0.75 - 4 * kLine, 0.75);

class TextEdit : public TextEditing
{
protected:
    CTextProbe& MakeText(const std::string& content, const CDRect& frame = kWideFrame)
    {
        return TextEditing::MakeText(frame, content);
    }
    void Type(CVectorText& text, const std::string& characters)
    {
        for (const char c : characters)
            text.InsertChar(&m_canvas, c, true);
    }
    // A click, then a drag to the second place, as the text tool selects.
    void Select(CVectorText& text, double from, double to)
    {
        text.PlaceCaretAt(m_canvas, PagePoint(text, from, kLine / 2));
        text.BeginSelection(m_canvas, PagePoint(text, from, kLine / 2));
        text.ExtendSelection(m_canvas, PagePoint(text, to, kLine / 2));
    }
    std::vector<CDRect> Repainted() const
    {
        std::vector<CDRect> rects;
        for (const CRecordingCanvas::Call& call : m_canvas.CallsOf("InvalidateWorldRect"))
            rects.push_back(call.WorldRect());
        return rects;
    }
};

TEST_F(TextEdit, TypingPutsTheGlyphAtTheCaretAndTheCaretAfterIt)
{
    const struct
    {
        const char* content;
        CaretPlace start;
        char typed;
        const char* result;
        CaretPlace end;
        int beeps;
    } cases[] = {
        {"", {0, 0}, 'a', "a", {0, 1}, 0},
        // A text cannot start with white space.
        {"", {0, 0}, ' ', "", {0, 0}, 1},
        {"", {0, 0}, '\n', "", {0, 0}, 1},
        {"bc", {0, 0}, 'a', "abc", {1, 0}, 0},
        {"ac", {0, 1}, 'b', "abc", {1, 1}, 0},
        {"ab", {1, 1}, ' ', "ab ", {2, 1}, 0},
        // Neither printable nor white space: a control character, and a
        // byte windows-1252 leaves undefined.
        {"ab", {1, 1}, '\x01', "ab", {1, 1}, 1},
        {"ab", {1, 1}, '\x81', "ab", {1, 1}, 1},
        // The euro sign of windows-1252.
        {"ab", {1, 1}, '\x80', "ab\x80", {2, 1}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "'" << c.content << "' + " << static_cast<int>(c.typed));
        CTextProbe& text = MakeText(c.content);
        if (text.GlyphCount() > 0)
            text.SetCaretPlace(c.start.index, c.start.after);
        m_canvas.Clear();
        text.InsertChar(&m_canvas, c.typed, true);
        EXPECT_EQ(text.Text(), c.result);
        if (text.GlyphCount() > 0)
            EXPECT_EQ(PlaceOf(text), c.end);
        else
            EXPECT_EQ(text.Caret(), text.Elements().end());
        EXPECT_EQ(m_canvas.CountOf("Beep"), c.beeps);
        ExpectRunsTile(text);
    }
}

TEST_F(TextEdit, ALongWordGrowsAFixedFrameUpToThePageEdgeWhileALineWithABlankWraps)
{
    const CDRect frame = Frame(0.25, 0.25 + 4 * kGlyph, 0.5, 0.75);
    CTextProbe& word = MakeText("", frame);
    Type(word, "abcdefgh");
    EXPECT_EQ(RunTexts(word), Lines{"abcdefgh"});
    EXPECT_GT(word.Bounds().Width(), 8 * kGlyph);
    // After a line break the lines wrap at the grown frame's width.
    const CDRange grown = word.Bounds().XRange();
    Type(word, "\nklmnopqrst");
    EXPECT_EQ(RunTexts(word), (Lines{"abcdefgh", "\nklmnopqr", "st"}));
    EXPECT_EQ(word.Bounds().XRange(), grown);

    // Six glyphs and a little more of room: the frame grows to the page
    // edge, where the word breaks, and keeps to it as typing goes on.
    const CDRect atEdge = Frame(1.0 - 6 * kGlyph - 0.001, 1.0 - 2 * kGlyph, 0.5, 0.75);
    CTextProbe& edge = MakeText("", atEdge);
    Type(edge, "abcdefghijklmnopq");
    EXPECT_EQ(RunTexts(edge), (Lines{"abcdef", "ghijkl", "mnopq"}));
    EXPECT_EQ(edge.Bounds().XRange(), CDRange::FromLimits(atEdge.MinX(), 1.0));

    CTextProbe& words = MakeText("", frame);
    Type(words, "ab cd");
    EXPECT_EQ(RunTexts(words), (Lines{"ab ", "cd"}));
    EXPECT_EQ(words.Bounds().XRange(), frame.XRange());

    // A line break makes a growing frame a fixed one.
    CTextProbe& growing = MakeText("ab", frame);
    growing.SetAutoSize(true);
    growing.SetCaretPlace(1, 1);
    Type(growing, "\n");
    EXPECT_FALSE(growing.IsAutoSize());
    EXPECT_EQ(RunTexts(growing), (Lines{"ab", "\n"}));
}

TEST_F(TextEdit, ACharacterThatWouldPushTheTextOffThePageGoesAgain)
{
    // One line high at the foot of the page: a second line has no room.
    const CDRect frame = Frame(0.25, 0.25 + 4 * kGlyph, 0.0, kLine);
    CTextProbe& text = MakeText("ab c", frame);
    text.SetCaretPlace(3, 1);
    m_canvas.Clear();
    text.InsertChar(&m_canvas, 'd', true);
    EXPECT_EQ(text.Text(), "ab c");
    EXPECT_EQ(RunTexts(text), Lines{"ab c"});
    EXPECT_EQ(text.Bounds(), frame);
    EXPECT_EQ(PlaceOf(text), (CaretPlace{3, 1}));
    EXPECT_EQ(m_canvas.CountOf("Beep"), 1);
    ExpectRunsTile(text);
}

TEST_F(TextEdit, DeleteTakesTheCharacterAfterTheCaretAndBackspaceTheOneBefore)
{
    const struct
    {
        const char* content;
        CaretPlace start;
        int direction;
        const char* result;
        CaretPlace end;
        int beeps;
    } cases[] = {
        {"abc", {2, 1}, 0, "ab", {1, 1}, 0},  {"abc", {0, 0}, 1, "bc", {0, 0}, 0},
        {"abc", {1, 0}, 1, "ac", {1, 0}, 0},  {"abc", {1, 1}, 0, "ac", {0, 1}, 0},
        {"abc", {0, 1}, 0, "bc", {0, 0}, 0},  {"abc", {0, 0}, 0, "abc", {0, 0}, 1},
        {"abc", {2, 1}, 1, "abc", {2, 1}, 1}, {"ab\ncd", {2, 1}, 0, "abcd", {1, 1}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.content << " " << c.start << " " << c.direction);
        CTextProbe& text = MakeText(c.content);
        text.SetCaretPlace(c.start.index, c.start.after);
        m_canvas.Clear();
        text.DeleteChar(m_canvas, c.direction);
        EXPECT_EQ(text.Text(), c.result);
        EXPECT_EQ(PlaceOf(text), c.end);
        EXPECT_EQ(m_canvas.CountOf("Beep"), c.beeps);
        ExpectRunsTile(text);
    }
    // The only glyph: an empty text whose caret is the end.
    CTextProbe& one = MakeText("a");
    one.SetCaretPlace(0, 1);
    one.DeleteChar(m_canvas, 0);
    EXPECT_TRUE(one.Elements().empty());
    EXPECT_EQ(one.Caret(), one.Elements().end());
    EXPECT_TRUE(one.Runs().empty());
}

TEST_F(TextEdit, DeletingBesideAnEmptySelectionNeverLeavesTheCaretOnAMarker)
{
    for (const int direction : {1, 0})
    {
        SCOPED_TRACE(direction);
        // The empty selection stands between a and b.
        CTextProbe& text = MakeText("ab");
        Select(text, kGlyph, kGlyph);
        ASSERT_EQ(text.Elements().size(), 4u);
        ASSERT_EQ(PlaceOf(text), (CaretPlace{3, 0}));
        if (direction == 0)
            text.SetCaretPlace(3, 1);
        text.DeleteChar(m_canvas, direction);
        EXPECT_EQ(text.Text(), "a");
        ASSERT_NE(text.Caret(), text.Elements().end());
        EXPECT_TRUE((*text.Caret())->IsGlyph());
        EXPECT_EQ(PlaceOf(text), (CaretPlace{0, 1}));
        ExpectRunsTile(text);
        // The caret moves on from there.
        text.CaretLeft(m_canvas);
        EXPECT_EQ(PlaceOf(text), (CaretPlace{0, 0}));
    }
}

TEST_F(TextEdit, ASelectionIsDraggedOutFromItsAnchorEitherWay)
{
    CTextProbe& text = MakeText("abcdef");
    Select(text, 3 * kGlyph, 5 * kGlyph);
    EXPECT_EQ(text.SelectedText(), "de");
    // a b c marker d e marker f: before f.
    EXPECT_EQ(PlaceOf(text), (CaretPlace{7, 0}));
    // Back past the anchor.
    text.ExtendSelection(m_canvas, PagePoint(text, kGlyph, kLine / 2));
    EXPECT_EQ(text.SelectedText(), "bc");
    EXPECT_EQ(text.SelectedCount(), 2);
    EXPECT_EQ(PlaceOf(text), (CaretPlace{2, 0}));
    ExpectRunsTile(text);
    // Outside the frame nothing changes.
    text.ExtendSelection(m_canvas, CDPoint(0.1, 0.1));
    EXPECT_EQ(text.SelectedText(), "bc");
}

TEST_F(TextEdit, TypingReplacesTheSelectionButARefusedCharacterKeepsIt)
{
    CTextProbe& text = MakeText("abc");
    text.Find("abc", m_canvas);
    m_canvas.Clear();
    // Refused: a control character, a blank that would start the text.
    text.InsertChar(&m_canvas, '\x02', true);
    text.InsertChar(&m_canvas, ' ', true);
    EXPECT_EQ(m_canvas.CountOf("Beep"), 2);
    EXPECT_EQ(text.SelectedText(), "abc");

    text.InsertChar(&m_canvas, 'x', true);
    EXPECT_EQ(text.Text(), "x");
    EXPECT_EQ(text.SelectedCount(), 0);
    EXPECT_EQ(PlaceOf(text), (CaretPlace{0, 1}));

    // A text across the view keeps its selection too.
    CTextProbe& across = MakeText("abc");
    across.Find("b", m_canvas);
    TurnView();
    m_canvas.Clear();
    across.InsertChar(&m_canvas, 'x', true);
    EXPECT_EQ(m_canvas.CountOf("Beep"), 1);
    EXPECT_EQ(across.SelectedText(), "b");
    EXPECT_EQ(across.Text(), "abc");
}

TEST_F(TextEdit, DeletingTheSelectionLeavesTheCaretWhereItWas)
{
    // The whole text.
    CTextProbe& all = MakeText("abc");
    all.Find("abc", m_canvas);
    all.DeleteSelection(m_canvas);
    EXPECT_TRUE(all.Elements().empty());
    EXPECT_EQ(all.Caret(), all.Elements().end());
    all.InsertChar(&m_canvas, 'x', true);
    EXPECT_EQ(all.Text(), "x");

    // Up to the end, dragged backwards: the caret stays at the end.
    CTextProbe& tail = MakeText("abcd");
    Select(tail, 4 * kGlyph, 2 * kGlyph);
    ASSERT_EQ(tail.SelectedText(), "cd");
    tail.DeleteSelection(m_canvas);
    EXPECT_EQ(PlaceOf(tail), (CaretPlace{1, 1}));
    tail.InsertChar(&m_canvas, 'x', true);
    EXPECT_EQ(tail.Text(), "abx");

    // In the middle: before the glyph that followed.
    CTextProbe& middle = MakeText("abcd");
    middle.Find("bc", m_canvas);
    middle.DeleteSelection(m_canvas);
    EXPECT_EQ(middle.Text(), "ad");
    EXPECT_EQ(PlaceOf(middle), (CaretPlace{1, 0}));
    ExpectRunsTile(middle);
}

TEST_F(TextEdit, FindSelectsTheFirstMatchAndPutsTheCaretAfterIt)
{
    const struct
    {
        const char* pattern;
        // Indices in the element list, markers included.
        int found;
        CaretPlace caret;
    } cases[] = {
        {"lo", 7, {5, 1}},
        {"hel", 5, {3, 1}},
        {"world", -1, {0, 0}},
        // An empty pattern matches nothing.
        {"", -1, {0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        CTextProbe& text = MakeText("hello");
        m_canvas.Clear();
        const TextElementPos found = text.Find(c.pattern, m_canvas);
        EXPECT_EQ(m_canvas.CountOf("Beep"), c.found < 0 ? 1 : 0);
        if (c.found < 0)
        {
            EXPECT_EQ(found, text.Elements().end());
            EXPECT_EQ(text.SelectedCount(), 0);
            EXPECT_EQ(text.Elements().size(), 5u);
            continue;
        }
        EXPECT_EQ(std::distance(text.Elements().cbegin(), CTextElementList::const_iterator(found)), c.found);
        EXPECT_EQ(text.SelectedText(), c.pattern);
        EXPECT_EQ(PlaceOf(text), c.caret);
        ExpectRunsTile(text);
    }

    // The pair of markers goes again; the position moves on after the first.
    CTextProbe& text = MakeText("abcd");
    TextElementPos position = std::prev(text.Find("bc", m_canvas));
    text.RemoveMarkerPair(position);
    EXPECT_EQ(text.Elements().size(), 4u);
    EXPECT_EQ(std::distance(text.Elements().cbegin(), CTextElementList::const_iterator(position)), 1);
    ExpectRunsTile(text);
}

TEST_F(TextEdit, InsertStringBeepsForWhatItCannotTypeAndRepaintsOnce)
{
    CTextProbe& text = MakeText("ab");
    text.SetCaretPlace(1, 1);
    m_canvas.Clear();
    text.InsertString(m_canvas, "c\x01"
                                "d");
    EXPECT_EQ(text.Text(), "abcd");
    EXPECT_EQ(m_canvas.CountOf("Beep"), 1);
    const std::vector<CDRect> repainted = Repainted();
    ASSERT_FALSE(repainted.empty());
    EXPECT_EQ(repainted.back(), text.Bounds());

    CTextProbe& typed = MakeText("ab");
    typed.SetCaretPlace(1, 1);
    typed.InsertTyped(m_canvas, "c\x01");
    EXPECT_EQ(typed.Text(), "abc ");
}

TEST_F(TextEdit, AnEditRepaintsTheLinesItChangedNotTheWholeText)
{
    const double top = kWideFrame.MaxY();
    const auto line = [&](int index)
    { return CDRange::FromLimits(top - (index + 1) * kLine, top - index * kLine); };
    const auto covers = [](const CDRange& outer, const CDRange& inner)
    { return outer.Low() <= inner.Low() + 1e-12 && outer.High() >= inner.High() - 1e-12; };

    // A character typed on the second of four lines, and one deleted there.
    for (const int direction : {-1, 0})
    {
        SCOPED_TRACE(direction);
        CTextProbe& text = MakeText("aaaa\nbbbb\ncccc\ndddd");
        text.SetCaretPlace(6, 1);
        m_canvas.Clear();
        if (direction < 0)
            text.InsertChar(&m_canvas, 'x', true);
        else
            text.DeleteChar(m_canvas, direction);
        ASSERT_EQ(text.Runs().size(), 4u);
        const std::vector<CDRect> repainted = Repainted();
        ASSERT_FALSE(repainted.empty());
        bool secondLine = false;
        for (const CDRect& rect : repainted)
        {
            EXPECT_TRUE(covers(line(1), rect.YRange())) << testing::PrintToString(rect);
            secondLine = secondLine || covers(rect.YRange(), line(1));
        }
        EXPECT_TRUE(secondLine);
    }

    // A line joined to the one above: that line and the vanished last one.
    CTextProbe& text = MakeText("aaaa\nbbbb\ncccc");
    text.SetCaretPlace(8, 1);
    m_canvas.Clear();
    text.DeleteChar(m_canvas, 1);
    ASSERT_EQ(RunTexts(text), (Lines{"aaaa", "\nbbbbcccc"}));
    bool lastLine = false;
    for (const CDRect& rect : Repainted())
    {
        EXPECT_GE(rect.MinY(), line(2).Low() - 1e-12) << testing::PrintToString(rect);
        lastLine = lastLine || covers(rect.YRange(), line(2));
    }
    EXPECT_TRUE(lastLine);
}

// A text holds no more characters than a markup file's string reads back:
// typing one more is refused, with a beep on a canvas, and without one,
// where the page would not refuse it.
TEST_F(TextEdit, TypingStopsAtTheLongestText)
{
    const std::size_t longest = CVectorText::kMaxTextLength;
    auto* text = static_cast<CTextProbe*>(
        m_page.AddEntity(std::make_unique<CTextProbe>(kWideFrame, EditedTextProps(), &m_page), false, false));
    text->SetCaret(&m_caret);
    text->BeginEdit();
    text->SetText(std::string(longest - 1, 'a'));
    text->SetCaretPlace(0, 0);
    text->InsertChar(nullptr, 'b', true);
    EXPECT_EQ(text->Text().size(), longest);
    text->InsertChar(nullptr, 'c', true);
    m_canvas.Clear();
    text->InsertChar(&m_canvas, 'd', true);
    const std::string typed = text->Text();
    EXPECT_EQ(typed.size(), longest);
    EXPECT_EQ(typed.find_first_of("cd"), std::string::npos);
    EXPECT_EQ(m_canvas.CountOf("Beep"), 1);
}

TEST_F(TextEdit, WithoutACanvasTheGlyphGoesInAndTheNextDrawingFormats)
{
    CTextProbe& text = MakeText("abc");
    text.Find("b", m_canvas);
    text.InsertChar(nullptr, 'x', true);
    EXPECT_EQ(text.Text(), "axc");
    EXPECT_TRUE(text.IsReformatPending());
    text.Draw(m_canvas, nullptr);
    EXPECT_EQ(RunTexts(text), Lines{"axc"});
    ExpectRunsTile(text);
    // Typing at the front of a text not yet laid out again.
    text.SetCaretPlace(0, 0);
    text.InsertChar(nullptr, 'y', true);
    text.InsertChar(&m_canvas, 'z', true);
    EXPECT_EQ(text.Text(), "yzaxc");
    ExpectRunsTile(text);
}

// A formatter that lays out every character typed at the end with a whole
// pass, as typing did before the last lines alone were laid out again.
class CWholePassFormatter : public CWordWrapFormatter
{
public:
    TextRunPos FormatAppended(double bound, TextElementPos first, TextElementPos end, CTextRunList& runs,
                              TextRunPos* firstChangedOut, double angle) override
    {
        return Format(bound, first, end, runs, firstChangedOut, angle);
    }
    std::unique_ptr<CFormatter> Clone() const override { return std::make_unique<CWholePassFormatter>(*this); }
};

// What typing left of a text: its frame, its caret and each line's length
// in elements, place and extent.
std::vector<double> TypedState(const CTextProbe& text)
{
    std::vector<double> state = {text.Bounds().MinX(), text.Bounds().MinY(), text.Bounds().MaxX(),
                                 text.Bounds().MaxY(), static_cast<double>(text.CaretIndex()),
                                 static_cast<double>(text.CaretAfter())};
    for (const CTextRun& run : text.Runs())
    {
        const auto length = std::distance(run.Begin(), run.End());
        for (const double value : {static_cast<double>(length), run.Position().Y(), run.Width(), run.Height()})
            state.push_back(value);
    }
    return state;
}

// Typing key by key lays a text out as a whole pass at every key does,
// frame and caret included, where a word grows past its line, in a frame
// of its own size, one too narrow for a word, one of many words a line, one
// that a word grows to the page edge, at
// 0 and 90 degrees; and every key is undone one at a time, to the lines
// the text had.
TEST_F(TextEdit, TypingLaysOutAsAWholePassAtEveryKeyDoes)
{
    std::string longWord;
    for (int i = 0; i < 300; ++i)
        longWord.push_back(static_cast<char>('a' + i % 26));
    const std::string words = "a few words and then some more, with\rline breaks and  double  blanks ";
    const struct
    {
        const char* what;
        CDRect frame;
        bool autoSize;
        std::string typed;
    } cases[] = {
        {"a word growing past its line", Frame(0.1, 0.1, 0.9, 0.9), true, longWord},
        {"words in a frame of their size", Frame(0.1, 0.1, 0.9, 0.9), true, words + words + words},
        {"a word in a frame too narrow", Frame(0.1, 0.2, 0.5, 0.9), false, longWord.substr(0, 80) + " ok"},
        {"words in a wide frame", Frame(0.05, 0.95, 0.3, 0.95), false, words + longWord.substr(0, 90) + words},
        {"a word growing to the page edge", Frame(0.8, 0.85, 0.5, 0.9), false, longWord.substr(0, 100)},
    };
    for (const double angle : {0.0, 90.0})
    {
        if (angle == 90.0)
            TurnView();
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(angle));
            CTextProbe& text = TextEditing::MakeText(c.frame, "", angle);
            CTextProbe& whole = TextEditing::MakeText(c.frame, "", angle);
            whole.SetFormatter(std::make_unique<CWholePassFormatter>());
            text.SetAutoSize(c.autoSize);
            whole.SetAutoSize(c.autoSize);
            std::vector<std::vector<double>> steps;
            for (const char ch : c.typed)
            {
                steps.push_back(TypedState(text));
                m_page.RecordUndo(&text);
                text.InsertChar(&m_canvas, ch, true);
                whole.InsertChar(&m_canvas, ch, true);
                ASSERT_EQ(TypedState(text), TypedState(whole)) << text.Text();
            }
            EXPECT_EQ(text.Text(), whole.Text());
            // Undone, each step's lines stand as they stood, before any
            // drawing.
            for (auto step = steps.rbegin(); step != steps.rend(); ++step)
            {
                m_page.Undo(m_canvas);
                ASSERT_EQ(TypedState(text), *step) << text.Text();
            }
        }
    }
}

} // namespace
