// Formatting a text into its frame, positioning lines read from a file, and
// drawing, on the recording canvas and through the Windows canvas.

#include "vector_text.h"

#include "geometry_print.h"
#include "recording_canvas.h"
#include "text_probe.h"
#include "win_canvas_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Lines = std::vector<std::string>;
using Call = CRecordingCanvas::Call;

// Device results of page arithmetic may round to the neighbouring pixel.
void ExpectNearPixel(const CLPoint& actual, const CLPoint& expected)
{
    // Each coordinate may differ by one device unit either way, so rounding in either direction
    // still passes.
    EXPECT_NEAR(actual.X(), expected.X(), 1);
    EXPECT_NEAR(actual.Y(), expected.Y(), 1);
}

// Compares a rectangle by its two corners, each with the one-unit tolerance of ExpectNearPixel.
void ExpectNearPixels(const CLRect& actual, const CLRect& expected)
{
    ExpectNearPixel(actual.LowCorner(), expected.LowCorner());
    ExpectNearPixel(actual.HighCorner(), expected.HighCorner());
}

// Word wrapping that notes the bound and the angle of every pass and can be
// made to fail.
class CNotingFormatter : public CWordWrapFormatter
{
public:
    // Notes the bound and angle before anything can fail, so a pass that throws still counts in
    // bounds and angles; the tests read bounds.size() as the number of passes. While failures
    // lasts, it takes one off and calls failWith, which may throw and so skip the word wrapping
    // below.
    TextRunPos Format(double bound, TextElementPos first, TextElementPos end, CTextRunList& runs,
                      TextRunPos* firstChangedOut, double angle) override
    {
        bounds.push_back(bound);
        angles.push_back(angle);
        // With failures at 2, the first two passes call failWith and the third formats normally;
        // at 0 no pass fails.
        if (failures > 0)
        {
            --failures;
            // An empty failWith lets the counted failure go on into ordinary formatting.
            if (failWith)
                failWith();
        }
        return CWordWrapFormatter::Format(bound, first, end, runs, firstChangedOut, angle);
    }

    // One entry per Format call, in call order.
    std::vector<double> bounds;
    std::vector<double> angles;
    // Passes still to fail; a test sets it after MeasureGlyphs and before formatting.
    int failures = 0;
    std::function<void()> failWith;
};

// Glyphs 0.01 wide (aspect 0.5 at height 0.02) on a square page of 1000
// pixels.
class TextLayout : public testing::Test
{
protected:
    // A text of the page with the noting formatter installed.
    CTextProbe& MakeText(const CDRect& frame, double angle, const std::string& content)
    {
        // The page takes the probe through AddEntity and hands back a raw pointer, so the returned
        // reference lives as long as the page keeps the text.
        auto* text = static_cast<CTextProbe*>(
            m_page.AddEntity(std::make_unique<CTextProbe>(frame, TextProps(angle), &m_page), false, false));
        // Installed before SetText, so the noting formatter sees every pass that follows; each
        // MakeText call repoints m_formatter to the newest text's formatter, so a test checks only
        // the text it made last.
        auto formatter = std::make_unique<CNotingFormatter>();
        // The raw pointer is taken before the unique_ptr is moved into the text, which owns the
        // formatter from then on.
        m_formatter = formatter.get();
        text->SetFormatter(std::move(formatter));
        text->SetText(content);
        return *text;
    }

    CRecordingCanvas m_canvas{1000, 1000};
    CTextPage m_page;
    CNotingFormatter* m_formatter = nullptr;
};

TEST_F(TextLayout, AFixedFrameGrowsAcrossTheLinesAndFailsWhenItWouldLeaveThePage)
{
    // Two lines of 0.02 in a frame 0.1 long and 0.02 across.
    const struct
    {
        double angle;
        CDRect frame;
        bool fits;
        CDRect expected;
    } cases[] = {
        {0.0, Frame(0.1, 0.2, 0.5, 0.52), true, Frame(0.1, 0.2, 0.48, 0.52)},
        {0.0, Frame(0.1, 0.2, 0.0, 0.03), false, Frame(0.1, 0.2, 0.0, 0.03)},
        {180.0, Frame(0.1, 0.2, 0.5, 0.52), true, Frame(0.1, 0.2, 0.5, 0.54)},
        {180.0, Frame(0.1, 0.2, 0.98, 1.0), false, Frame(0.1, 0.2, 0.98, 1.0)},
        {90.0, Frame(0.5, 0.52, 0.1, 0.2), true, Frame(0.5, 0.54, 0.1, 0.2)},
        {90.0, Frame(0.98, 1.0, 0.1, 0.2), false, Frame(0.98, 1.0, 0.1, 0.2)},
        {270.0, Frame(0.5, 0.52, 0.1, 0.2), true, Frame(0.48, 0.52, 0.1, 0.2)},
        {270.0, Frame(0.0, 0.03, 0.1, 0.2), false, Frame(0.0, 0.03, 0.1, 0.2)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        CTextProbe& text = MakeText(c.frame, c.angle, "aaaa bbbb cccc");
        // Index 12 lies in "cccc" (indices 10 to 13 of "aaaa bbbb cccc"), so after formatting the
        // caret must sit in the second run.
        text.SetCaretIndex(12);
        text.MeasureGlyphs(m_canvas);
        // Two lines need 0.04 across. At 0 degrees the frame grows toward lower y (0.5 down to
        // 0.48), at 180 toward higher y, at 90 toward higher x and at 270 toward lower x. Each
        // failing frame sits where that growth would pass 0 or 1: 0.0 to 0.03 would need to reach
        // -0.01. Format then returns false and the bounds stay as given.
        EXPECT_EQ(text.Format(m_canvas, nullptr, nullptr), c.fits);
        ExpectNear(text.Bounds(), c.expected);
        // Lines are broken along page x and y alike, at the angle 0.
        EXPECT_EQ(RunTexts(text), (Lines{"aaaa bbbb ", "cccc"}));
        EXPECT_EQ(m_formatter->angles, std::vector<double>{0.0});
        // The bound is the frame's length along the lines, 0.1 at every angle: x 0.1 to 0.2 at 0
        // and 180, y 0.1 to 0.2 at 90 and 270. Ten glyphs of 0.01 fit, exactly "aaaa bbbb ".
        EXPECT_NEAR(m_formatter->bounds.at(0), 0.1, 1e-12);
        EXPECT_EQ(text.CaretRun(), std::next(text.Runs().begin()));
    }
}

TEST_F(TextLayout, AutoSizeWrapsAtThePageEdgeAndFitsTheFrameToTheLines)
{
    // Twelve words of four glyphs plus eleven spaces make 59 glyphs, 0.59 long. That is more than
    // the 0.5 between the frame's left edge and the page's right edge.
    std::string words = "aaaa";
    for (int i = 1; i < 12; ++i)
        words += " aaaa";
    CTextProbe& text = MakeText(Frame(0.5, 0.52, 0.6, 0.62), 0.0, words);
    text.SetAutoSize(true);
    text.MeasureGlyphs(m_canvas);
    ASSERT_TRUE(text.Format(m_canvas, nullptr, nullptr));
    // The room to the right edge, whatever the frame's width.
    EXPECT_EQ(m_formatter->bounds, std::vector<double>{0.5});
    EXPECT_EQ(m_formatter->angles, std::vector<double>{0.0});
    // The 0.5 of room holds 50 glyphs, ten "aaaa " words, so the last two words form the second
    // run.
    ASSERT_EQ(text.Runs().size(), 2u);
    EXPECT_EQ(text.Runs().back().Text(), "aaaa aaaa");
    // The fitted frame ran past the edge and was cut to the page.
    ExpectNear(text.Bounds(), Frame(0.5, 1.0, 0.6, 0.64));
    // The last repaint request covers the frame as it was before the fit.
    const Call* invalidated = m_canvas.LastOf("InvalidateWorldRect");
    ASSERT_NE(invalidated, nullptr);
    EXPECT_EQ(invalidated->WorldRect(), Frame(0.5, 0.52, 0.6, 0.62));
    EXPECT_EQ(invalidated->ints, (std::vector<int>{0, 1}));
}

TEST_F(TextLayout, AtOtherAnglesTheFixedFrameGivesTheFormatterNoRoom)
{
    CTextProbe& text = MakeText(Frame(0.2, 0.6, 0.2, 0.6), 45.0, "ab cd");
    text.MeasureGlyphs(m_canvas);
    EXPECT_TRUE(text.Format(m_canvas, nullptr, nullptr));
    // At 45 degrees the bound is 0, so each element, the space included, is broken onto its own
    // line. Format still succeeds and leaves the frame as given.
    EXPECT_EQ(m_formatter->bounds, std::vector<double>{0.0});
    EXPECT_EQ(RunTexts(text), (Lines{"a", "b", " ", "c", "d"}));
    EXPECT_EQ(text.Bounds(), Frame(0.2, 0.6, 0.2, 0.6));
}

TEST_F(TextLayout, AWordTypedPastAFixedFrameGrowsItUpToThePageEdgeUnlessTheLineCanBreak)
{
    const struct
    {
        const char* start;
        char typed;
        CDRect frame;
        Lines lines;
        CDRect expected;
    } cases[] = {
        {"abcd", 'e', Frame(0.1, 0.145, 0.5, 0.6), {"abcde"}, Frame(0.1, 0.1512, 0.5, 0.52)},
        {"ab c", 'd', Frame(0.1, 0.145, 0.5, 0.6), {"ab ", "cd"}, Frame(0.1, 0.145, 0.5, 0.6)},
        // Four glyphs and a half of room to the page edge: the frame runs to
        // the edge and the word breaks there.
        {"abcd", 'e', Frame(0.955, 0.997, 0.5, 0.6), {"abcd", "e"}, Frame(0.955, 1.0, 0.5, 0.54)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.start);
        // The frame is 0.045 long, room for four and a half glyphs. "abcde" (0.05) has no break,
        // so the frame grows to 0.05 plus a 0.0012 margin and shrinks across to one line, 0.5 to
        // 0.52. "ab cd" breaks after the space and the frame stays.
        CTextProbe& text = MakeText(c.frame, 0.0, c.start);
        text.Reformat(m_canvas);
        ASSERT_EQ(text.Runs().size(), 1u);
        text.Type(m_canvas, c.typed);
        EXPECT_TRUE(text.Format(m_canvas, nullptr, nullptr));
        text.EndTyping();
        EXPECT_EQ(RunTexts(text), c.lines);
        ExpectNear(text.Bounds(), c.expected);
        EXPECT_FALSE(text.IsAutoSize());
    }
}

TEST_F(TextLayout, AFormatterThatCannotHonourTheBoundSwitchesToAutoSizeOnce)
{
    // Thrown from inside Format, this is the failure the text answers by formatting again in
    // auto-size.
    const auto boundsFail = [] { throw CFormatter::CBoundsWidthException(); };
    const auto otherFails = [] { throw std::runtime_error("other"); };
    const struct
    {
        const char* name;
        bool autoSize;
        int failures;
        std::function<void()> fail;
        bool throws;
        bool autoSizeAfter;
        int passes;
        int beeps;
    } cases[] = {
        {"retried in auto-size", false, 1, boundsFail, false, true, 2, 0},
        {"the retry fails too", false, 2, boundsFail, true, true, 2, 0},
        {"already auto-size", true, 1, boundsFail, true, true, 1, 1},
        {"any other failure", false, 1, otherFails, true, false, 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTextProbe& text = MakeText(Frame(0.2, 0.6, 0.2, 0.6), 0.0, "ab cd");
        text.SetAutoSize(c.autoSize);
        text.MeasureGlyphs(m_canvas);
        m_formatter->failures = c.failures;
        m_formatter->failWith = c.fail;
        // Cleared after MeasureGlyphs so the beep count covers only FormatChecked.
        m_canvas.Clear();
        // A bounds failure in a fixed frame turns auto-size on and formats again, two passes in
        // all. A second bounds failure is thrown on without a beep. A bounds failure already in
        // auto-size is thrown after one pass and one beep, and so is any other exception, with
        // auto-size left unchanged.
        if (c.throws)
            EXPECT_ANY_THROW(text.FormatChecked(m_canvas, nullptr, nullptr));
        else
            EXPECT_TRUE(text.FormatChecked(m_canvas, nullptr, nullptr));
        EXPECT_EQ(text.IsAutoSize(), c.autoSizeAfter);
        EXPECT_EQ(static_cast<int>(m_formatter->bounds.size()), c.passes);
        EXPECT_EQ(m_canvas.CountOf("Beep"), c.beeps);
    }
}

TEST_F(TextLayout, LinesReadFromAFileTakeOneTextHeightEachAndSetTheFrame)
{
    // aspect 2 at 90 and 270 degrees.
    CRecordingCanvas tall(500, 1000);
    const struct
    {
        double angle;
        CDRect expected;
    } cases[] = {
        {0.0, Frame(0.2, 0.23, 0.66, 0.7)},
        {90.0, Frame(0.2, 0.28, 0.685, 0.7)},
        {270.0, Frame(0.2, 0.28, 0.685, 0.7)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        CTextProbe& text = MakeText(Frame(0.2, 0.4, 0.3, 0.7), c.angle, "abc\nde");
        // Run lengths of three elements split "abc\nde" into "abc" and "\nde". Reformat then only
        // positions them and calls the formatter on no pass.
        text.SetRuns({3, 3});
        text.Reformat(tall);
        // In every case the left edge 0.2 and top edge 0.7 are kept. At 0 the frame takes 0.03
        // along (three glyphs) and 0.04 across (two lines). At 90 and 270, 0.08 across is two
        // lines of 0.02 times the aspect 2, and 0.015 along is three glyphs of 0.01 over 2.
        ExpectNear(text.Bounds(), c.expected);
        EXPECT_FALSE(text.IsLayoutPending());
        EXPECT_FALSE(text.IsReformatPending());
        EXPECT_TRUE(m_formatter->bounds.empty());
        EXPECT_EQ(RunTexts(text), (Lines{"abc", "\nde"}));
        EXPECT_EQ(text.Runs().back().Position(), CDPoint(0, -0.04));
        // 'e' sits 0.01 after 'd' at 0, so the newline leading the second run adds no advance.
        EXPECT_EQ(text.Elements().back()->Position(), CDPoint(0.01, 0));
    }
}

// Page extents for the measuring tests.
CDRect s_pageExtents;
// AnswerPageExtents reads these; each case sets them before the text is measured.
bool s_pageExtentsKnown = false;
// Returns the extents set by the running case and whether they count as known; the page index and
// flag play no part.
bool AnswerPageExtents(int pageIndex, CDRect& extents, int flag)
{
    (void)pageIndex;
    (void)flag;
    extents = s_pageExtents;
    return s_pageExtentsKnown;
}

TEST_F(TextLayout, GlyphsKeepTheirProportionsOnAPageThatIsNotSquare)
{
    const struct
    {
        const char* name;
        bool hook;
        bool known;
        CDRect page;
        bool onPage;
        double width;
    } cases[] = {
        {"twice as wide as high", true, true, Frame(0, 2, 0, 1), true, 0.005},
        {"twice as high as wide", true, true, Frame(0, 1, 0, 2), true, 0.02},
        {"no width: square", true, true, Frame(3, 3, 0, 1), true, 0.01},
        {"no height: square", true, true, Frame(0, 1, 5, 5), true, 0.01},
        {"extents not known: square", true, false, Frame(0, 2, 0, 1), true, 0.01},
        {"no hook: square", false, true, Frame(0, 2, 0, 1), true, 0.01},
        {"no page: square", true, true, Frame(0, 2, 0, 1), false, 0.01},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CContainerHooks hooks(c.hook ? AnswerPageExtents : nullptr, nullptr, nullptr);
        s_pageExtents = c.page;
        s_pageExtentsKnown = c.known;
        // With no container there is no page to ask, and glyphs are measured as on a square page.
        CTextProbe text(Frame(0.2, 0.6, 0.2, 0.6), TextProps(), c.onPage ? &m_page : nullptr);
        text.SetText("ab");
        m_canvas.Clear();
        text.MeasureGlyphs(m_canvas);
        // Width follows the page's height over its width: 0.01 times 1/2 on a page 2 wide and 1
        // high, and times 2 on one 1 wide and 2 high. Zero width or height, unknown extents, no
        // hook or no page all give 0.01. The height stays 0.02 in every case.
        EXPECT_NEAR(text.Elements().front()->Width(), c.width, 1e-15);
        EXPECT_EQ(text.Elements().front()->Height(), 0.02);
        EXPECT_FALSE(text.IsReformatPending());
        // Measured in the text's font, which is then put back.
        EXPECT_EQ(m_canvas.Names(), (Lines{"SelectFontDevice", "SelectFontHandle"}));
        EXPECT_EQ(m_canvas.CallsOf("SelectFontHandle").front().ints, std::vector<int>{1});
    }
}

TEST_F(TextLayout, FittingToTheTextNeverPutsTheFrameOffThePage)
{
    // Six words with five spaces make 29 glyphs, 0.29 long, which fits the 0.8 frame on one line.
    CTextProbe& text = MakeText(Frame(0.1, 0.9, 0.5, 0.6), 0.0, "aaaa bbbb cccc dddd eeee ffff");
    text.Reformat(m_canvas);
    ASSERT_EQ(text.Runs().size(), 1u);

    // Moved near the right edge, the one line would reach past it.
    text.AssignBounds(Frame(0.8, 0.9, 0.5, 0.6));
    // From x 0.8 the fit would need 0.29 plus margin, past 1.0, so the frame stays and the fit
    // waits for the next drawing.
    text.FitToText(m_canvas, true);
    EXPECT_EQ(text.Bounds(), Frame(0.8, 0.9, 0.5, 0.6));
    EXPECT_TRUE(text.IsFitPending());

    // The next drawing fits it again, wrapping at the page edge.
    text.Draw(m_canvas, nullptr);
    EXPECT_FALSE(text.IsFitPending());
    // The 0.2 left before the page edge holds 20 glyphs: the first four words and their spaces.
    EXPECT_EQ(RunTexts(text), (Lines{"aaaa bbbb cccc dddd ", "eeee ffff"}));
    ExpectNear(text.Bounds(), Frame(0.8, 1.0, 0.5, 0.54));

    // A fit that stays on the page is made at once; the old frame and the
    // new one are repainted.
    CTextProbe& small = MakeText(Frame(0.1, 0.9, 0.5, 0.6), 0.0, "ab");
    small.Reformat(m_canvas);
    m_canvas.Clear();
    small.FitToText(m_canvas, true);
    // The frame is 0.02 for "ab" plus the 0.0012 margin along the line, and one line of 0.02
    // across.
    ExpectNear(small.Bounds(), Frame(0.1, 0.1212, 0.5, 0.52));
    EXPECT_EQ(m_canvas.LastOf("InvalidateWorldRect")->WorldRect(), Frame(0.1, 0.9, 0.5, 0.6));
    // Pending stays set after a fit made with true; only the call with false clears it.
    EXPECT_TRUE(small.IsFitPending());
    small.FitToText(m_canvas, false);
    EXPECT_FALSE(small.IsFitPending());
}

TEST_F(TextLayout, ATextOnThePagesFarEdgeHasNoRoomToGrow)
{
    // Clicked on the right edge at 0, on the top edge at 90 and on the
    // bottom edge at 270: the fitted frame only touches the page.
    const struct
    {
        double angle;
        CDRect frame;
    } cases[] = {
        {0.0, Frame(1.0, 1.0, 0.5, 0.5)},
        {90.0, Frame(0.5, 0.5, 1.0, 1.0)},
        {270.0, Frame(0.5, 0.5, 0.0, 0.0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        // Each frame is a single point on the edge the lines would grow past, so auto-size
        // formatting fails and the point is kept.
        CTextProbe& text = MakeText(c.frame, c.angle, "ab");
        text.SetAutoSize(true);
        text.MeasureGlyphs(m_canvas);
        EXPECT_FALSE(text.Format(m_canvas, nullptr, nullptr));
        EXPECT_EQ(text.Bounds(), c.frame);
    }
}

TEST_F(TextLayout, DuringAMoveOnlyTheFocusRectangleIsDrawn)
{
    CTextProbe& text = MakeText(Frame(0.1, 0.9, 0.5, 0.6), 0.0, "ab");
    text.Properties().SetFramed(true);
    // SetMode(true) starts the move; from then a drawing gives only the frame's focus rectangle,
    // even though the text is framed.
    text.SetMode(true, m_canvas);
    m_canvas.Clear();
    text.Draw(m_canvas, nullptr);
    EXPECT_EQ(m_canvas.Names(), Lines{"DrawFocusRect"});
    EXPECT_EQ(m_canvas.LastOf("DrawFocusRect")->WorldRect(), Frame(0.1, 0.9, 0.5, 0.6));
}

TEST_F(TextLayout, DrawsTheFrameOnlyWhenAskedAndThePrintableGlyphsInTheTextColour)
{
    for (bool framed : {false, true})
    {
        SCOPED_TRACE(framed);
        CTextProbe& text = MakeText(Frame(0.1, 0.9, 0.5, 0.6), 0.0, "a b");
        text.Properties().SetFramed(framed);
        text.Properties().SetFontFace("Serif");
        text.Properties().SetItalic(true);
        m_canvas.Clear();
        text.Draw(m_canvas, nullptr);

        const std::vector<Call> boxes = m_canvas.CallsOf("DrawRectangle");
        ASSERT_EQ(boxes.size(), framed ? 1u : 0u);
        if (framed)
        {
            EXPECT_EQ(boxes[0].Rect(), m_canvas.WorldToDevice(Frame(0.1, 0.9, 0.5, 0.6)));
            EXPECT_EQ(boxes[0].pen.color, CVColor(0, 0, 255));
            EXPECT_EQ(boxes[0].pen.style, 1);
            EXPECT_EQ(boxes[0].brush.color, CVColor(250, 250, 250));
            EXPECT_TRUE(boxes[0].brush.exact);
        }

        const std::vector<Call> glyphs = m_canvas.CallsOf("DrawTextDevice");
        // The space between 'a' and 'b' is not drawn, so three elements give two glyph calls.
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_EQ(glyphs[0].text, "a");
        EXPECT_EQ(glyphs[1].text, "b");
        // 'b' is the third element, 0.02 right of the left edge 0.1, and 0.58 is one text height
        // below the top edge 0.6.
        ExpectNearPixel(glyphs[1].Point(0), m_canvas.WorldToDevice(CDPoint(0.12, 0.58)));
        EXPECT_EQ(glyphs[1].pen.color, CVColor(255, 0, 0));
        EXPECT_EQ(glyphs[1].brush.color, CVColor(255, 0, 0));
        // At 0 degrees no rotation is pushed, so glyphs are drawn at transform depth 0.
        EXPECT_EQ(glyphs[1].transformDepth, 0);

        const Call* font = m_canvas.LastOf("SetFont");
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->ints, (std::vector<int>{1, 72, 1, 0}));
        EXPECT_EQ(font->text, "Serif");
        EXPECT_EQ(m_canvas.LastOf("BeginTextDevice")->Rect(),
                  m_canvas.WorldToDevice(Frame(0.1, 0.9, 0.5, 0.6)));
        const Lines names = m_canvas.Names();
        // The font selected before drawing is put back last, after EndText.
        EXPECT_EQ(names.back(), "SelectFontHandle");
        EXPECT_EQ(names[names.size() - 2], "EndText");
        EXPECT_EQ(m_canvas.CountOf("PushRotation"), 0);
    }
}

TEST_F(TextLayout, TurnedTextIsDrawnUnturnedAboutItsOriginAndOnlyTheLinesInTheClip)
{
    CTextProbe& text = MakeText(Frame(0.5, 0.6, 0.1, 0.9), 90.0, "ab\ncd");
    m_canvas.Clear();
    text.Draw(m_canvas, nullptr);
    const Call* push = m_canvas.LastOf("PushRotation");
    ASSERT_NE(push, nullptr);
    // The turn is about (0.5, 0.1), the frame's low-x, low-y corner at 90 degrees, by 270 degrees;
    // with the text's 90 that makes a full turn, so glyphs are placed unturned.
    EXPECT_EQ(push->reals, (std::vector<double>{0.5, 0.1, 270.0, 1.0}));
    const std::vector<Call> glyphs = m_canvas.CallsOf("DrawTextDevice");
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[3].transformDepth, 1);
    // 'd' on the second line, 0.04 below the origin in unturned text.
    ExpectNearPixel(glyphs[3].Point(0), m_canvas.WorldToDevice(CDPoint(0.51, 0.06)));
    EXPECT_EQ(m_canvas.CountOf("PopTransform"), 1);
    // The one push is popped, leaving the transform stack as it was.
    EXPECT_EQ(m_canvas.TransformDepth(), 0);

    // The second line lies at x 0.52 to 0.54 on the page.
    m_canvas.Clear();
    const CDRect clip = Frame(0.53, 0.6, 0.1, 0.9);
    // A clip starting at x 0.53 meets only the second line, so the first line's two glyphs are
    // skipped.
    text.Draw(m_canvas, &clip);
    const std::vector<Call> clipped = m_canvas.CallsOf("DrawTextDevice");
    ASSERT_EQ(clipped.size(), 2u);
    EXPECT_EQ(clipped[0].text, "c");
}

TEST_F(TextLayout, TheSelectionIsInvertedLineByLineOnlyWhileEditing)
{
    CTextProbe& text = MakeText(Frame(0.1, 0.9, 0.5, 0.9), 0.0, "abc\ndef");
    // The second index counts the first marker, which moved every later element up by one, so 7
    // lands after 'e'.
    text.InsertMarker(1);
    text.InsertMarker(7);
    ASSERT_EQ(text.SelectedText(), "bc\nde");
    text.Draw(m_canvas, nullptr);
    // Before BeginEdit the selection is not shown at all.
    EXPECT_EQ(m_canvas.CountOf("InvertRectDevice"), 0);

    text.BeginEdit();
    m_canvas.Clear();
    text.Draw(m_canvas, nullptr);
    const std::vector<Call> inverted = m_canvas.CallsOf("InvertRectDevice");
    ASSERT_EQ(inverted.size(), 2u);
    // The first line's "bc" runs 0.11 to 0.13 in the top line, 0.88 to 0.9. The second line's 0.1
    // to 0.12 holds "de", with the newline adding no width.
    ExpectNearPixels(inverted[0].Rect(), m_canvas.WorldToDevice(Frame(0.11, 0.13, 0.88, 0.9)));
    ExpectNearPixels(inverted[1].Rect(), m_canvas.WorldToDevice(Frame(0.1, 0.12, 0.86, 0.88)));

    text.EndEdit();
    m_canvas.Clear();
    text.Draw(m_canvas, nullptr);
    EXPECT_EQ(m_canvas.CountOf("InvertRectDevice"), 0);
}

// Through the Windows canvas on a picture.
class TextPixels : public testing::Test
{
protected:
    void SetUp() override
    {
        // A memory context with no window, used by the canvas only to measure glyphs.
        m_measure = CreateCompatibleDC(nullptr);
        wincanvastest::Wire(m_canvas, m_picture);
        m_canvas.SetMeasureContext(m_measure);
    }
    // The fonts the canvas left selected in either context are the host's
    // to free.
    void TearDown() override
    {
        // Stock fonts go into both contexts so the fonts last selected there are out of use. The
        // font pulled out of the picture is deleted, since a GDI object must not be deleted while
        // selected.
        m_canvas.SelectFontHandle(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
        DeleteObject(SelectObject(m_picture.DC(), GetStockObject(SYSTEM_FONT)));
        DeleteDC(m_measure);
    }

    // The device box of the frame, as the ink box gives it.
    RECT FrameBox(const CDRect& frame) const
    {
        // Converted through the canvas, so it is in the same device pixels as the ink box.
        const CLRect device = m_canvas.WorldToDevice(frame);
        return RECT{device.Left(), device.Top(), device.Right(), device.Bottom()};
    }

    wincanvastest::CPicture m_picture{200, 200};
    CWinCanvas m_canvas;
    HDC m_measure = nullptr;
    CTextPage m_page;
};

TEST_F(TextPixels, ATwoLineTextLiesInsideItsFrameAtZeroAndNinetyDegrees)
{
    const struct
    {
        double angle;
        CDRect frame;
    } cases[] = {
        {0.0, Frame(0.1, 0.7, 0.5, 0.9)},
        {90.0, Frame(0.5, 0.9, 0.1, 0.7)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        m_picture.Clear(0xFFFFFF);
        CVectEntityProp prop = TextProps(c.angle);
        prop.SetTextHeight(0.1);
        prop.SetColor(0);
        prop.SetFontFace("Arial");
        CVectorText text(c.frame, prop, &m_page, nullptr);
        text.SetText("Hk\nHk");
        text.Draw(m_canvas, nullptr);
        ASSERT_EQ(text.Runs().size(), 2u);
        // Drawing formatted the text into two runs without changing the frame.
        ASSERT_EQ(text.Bounds(), c.frame);

        const RECT ink = wincanvastest::InkBox(m_picture);
        const RECT frame = FrameBox(c.frame);
        EXPECT_GE(ink.left, frame.left);
        EXPECT_GE(ink.top, frame.top);
        EXPECT_LE(ink.right, frame.right);
        EXPECT_LE(ink.bottom, frame.bottom);
        // Two lines of 20 pixels each, across the lines.
        const LONG across = c.angle == 0.0 ? ink.bottom - ink.top : ink.right - ink.left;
        // More than 25 pixels shows both lines left ink; no more than 40 keeps them within two
        // line heights.
        EXPECT_GT(across, 25);
        EXPECT_LE(across, 40);
        // Only a failing case saves its picture, named by the angle.
        if (HasFailure())
            m_picture.Save(std::string("text_lines_") + std::to_string(static_cast<int>(c.angle)));
    }
}

// A repaint of a part of a text draws only the glyphs near that part, and
// the part comes out as a repaint drawing the text whole does it: at every
// quarter turn, for parts anywhere on its lines, in slanted glyphs that
// reach past their advance. (The glyphs have no descenders: a line is only
// drawn when the part meets it.)
TEST_F(TextPixels, ARepaintOfAPartDrawsItAsARepaintOfTheWholeText)
{
    for (const double angle : {0.0, 90.0, 180.0, 270.0})
    {
        SCOPED_TRACE(angle);
        CVectEntityProp prop = TextProps(angle);
        prop.SetTextHeight(0.06);
        prop.SetColor(0);
        prop.SetFontFace("Arial");
        prop.SetItalic(true);
        CVectorText text(Frame(0.2, 0.8, 0.2, 0.8), prop, &m_page, nullptr);
        text.SetText("WHkM AVTl\nlTVA MkHW\nHWMk TlAV");
        m_picture.Clear(0xFFFFFF);
        text.Draw(m_canvas, nullptr);
        ASSERT_EQ(text.Runs().size(), 3u);
        // The part painted white and drawn again within it, the text given
        // the part or not.
        const auto repainted = [&](const RECT& part, const CDRect* region)
        {
            FillRect(m_picture.DC(), &part, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            IntersectClipRect(m_picture.DC(), part.left, part.top, part.right, part.bottom);
            text.Draw(m_canvas, region);
            SelectClipRgn(m_picture.DC(), nullptr);
            return m_picture.AllBits();
        };
        // A part holds ink when a repaint that draws nothing leaves it white.
        const CDRect nowhere = Frame(0.0, 0.001, 0.0, 0.001);
        int inked = 0;
        // Parts are 9 wide on a step of 8, so neighbours share a column, and 7 high on a step of
        // 9: 16 columns of 14 parts each.
        for (LONG left = 38; left < 162; left += 8)
        {
            for (LONG top = 38; top < 162; top += 9)
            {
                const RECT part = {left, top, left + 9, top + 7};
                // The part in world coordinates, given to the text as the region to repaint.
                const CDRect region = m_canvas.DeviceToWorld(CLRect(part));
                const std::vector<uint32_t> whole = repainted(part, nullptr);
                inked += whole != repainted(part, &nowhere) ? 1 : 0;
                // Each repaint starts by whitening the part, so the three calls do not depend on
                // each other's order.
                ASSERT_EQ(repainted(part, &region), whole) << "the part at " << left << ", " << top;
            }
        }
        // Equal repaints of empty parts would prove nothing, so at least 26 parts must hold ink.
        EXPECT_GT(inked, 25);
    }
}

} // namespace
