/*
 * Tests of the parts a text is built from: glyphs, highlight markers, runs over a list of
 * elements, and the helpers that copy lists and runs and size a group of runs. A glyph is measured
 * against a recording canvas whose character aspects the test sets. A run's size is the sum of its
 * elements' widths by their largest height. Advance stacks runs downwards, and drawing places each
 * element at the origin plus its own position and its run's. Copied runs keep the same counts of
 * elements in a new list, and RunsExtent sets the sizes of a range of runs against a box, an angle
 * and a scale.
 */
#include "text_element.h"

#include "geometry_print.h"
#include "recording_canvas.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>

namespace
{

CDRect SizeBox(double width, double height)
{
    return CDRect(CDPoint(0, 0), CDPoint(width, height));
}

std::unique_ptr<CTextElement> Marker(double x = 0.0)
{
    // The highlight's fill colour, line style 2, line width 0.5 and outline colour are the values
    // the clone test expects back.
    return std::make_unique<CTextHighlight>(CDPoint(x, 0), CVColor(1, 2, 3), 2, 0.5, CVColor(4, 5, 6));
}

// Glyphs of the text, each given the extent w x h (line breaks 0 x h).
CTextElementList Glyphs(const std::string& text, double w, double h)
{
    CTextElementList list;
    for (char c : text)
    {
        auto glyph = std::make_unique<CTextGlyph>(c);
        // Line breaks get zero width but full height, as Measure gives them.
        glyph->SetExtent(SizeBox(c == '\n' || c == '\r' ? 0.0 : w, h));
        list.push_back(std::move(glyph));
    }
    return list;
}

TEST(TextGlyph, MeasureTakesTheCharacterAspectTimesHeightTimesScale)
{
    const struct
    {
        char c;
        CDRect expected;
        bool draws;
    } cases[] = {
        {'W', SizeBox(1.5 * 0.02 * 0.5, 0.02), true},  // its own aspect
        {'a', SizeBox(0.25 * 0.02 * 0.5, 0.02), true}, // the canvas's default aspect
        {' ', SizeBox(0.25 * 0.02 * 0.5, 0.02), false},
        {'\t', SizeBox(0.75 * 0.02 * 0.5, 0.02), false},
        {'\n', SizeBox(0, 0.02), false},
        {'\r', SizeBox(0, 0.02), false},
        {'\x01', SizeBox(0, 0), false}, // never measured: keeps 0 x 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.c));
        CRecordingCanvas canvas(1000, 1000);
        // 0.25 is the aspect for any character without one of its own; 'W' and the tab get their
        // own.
        canvas.SetCharAspectResult(0.25);
        canvas.SetCharAspect('W', 1.5);
        canvas.SetCharAspect('\t', 0.75);
        CTextGlyph glyph(c.c);
        glyph.SetPosition(CDPoint(7, 7));
        glyph.Measure(&canvas, 0.02, 0.5);
        EXPECT_EQ(glyph.Extent(), c.expected);
        // Measure also resets the position from (7, 7) to the origin.
        EXPECT_EQ(glyph.Position(), CDPoint(0, 0));

        canvas.Clear();
        glyph.SetPosition(CDPoint(0.125, 0));
        // The glyph's 0.125 is added to the origin's 0.5, giving x = 0.625 at y = 0.25.
        glyph.Draw(canvas, CDPoint(0.5, 0.25));
        ASSERT_EQ(canvas.CountOf("DrawTextDevice"), c.draws ? 1 : 0);
        if (c.draws)
        {
            // At (origin x + position x, origin y), fitted into the extent
            // moved there.
            const CRecordingCanvas::Call* call = canvas.LastOf("DrawTextDevice");
            EXPECT_EQ(call->text, std::string(1, c.c));
            EXPECT_EQ(call->Point(0), canvas.WorldToDevice(CDPoint(0.625, 0.25)));
            EXPECT_EQ(call->Rect(2), canvas.WorldToDevice(c.expected + CDPoint(0.625, 0.25)));
        }
    }
}

TEST(TextGlyph, AControlCharacterKeepsTheExtentItHad)
{
    CRecordingCanvas canvas(1000, 1000);
    CTextGlyph glyph('\x02');
    glyph.SetExtent(SizeBox(0.3, 0.4));
    glyph.Measure(&canvas, 0.02, 1.0);
    // The canvas is never asked for an aspect, and the extent set beforehand stays as it was.
    EXPECT_EQ(glyph.Extent(), SizeBox(0.3, 0.4));
    EXPECT_EQ(canvas.CountOf("CharAspect"), 0);
}

TEST(TextRun, MeasuresTheSumOfWidthsAndTheLargestHeightMarkersIncluded)
{
    CTextElementList list = Glyphs("ab\n", 0.1, 0.02);
    // The marker goes between 'a' and 'b' and adds no width; 'a' is made 0.05 high, so 0.1 + 0.1 =
    // 0.2 wide by 0.05.
    list.insert(std::next(list.begin()), Marker());
    list.front()->SetExtent(SizeBox(0.1, 0.05));
    CTextRun run(list.begin(), list.end());
    run.Measure(nullptr, 0, 0);
    EXPECT_EQ(run.Extent(), SizeBox(0.2, 0.05));
    EXPECT_EQ(run.Text(), "ab\n");
    EXPECT_EQ(run.TextWithoutBreaks(), "ab");

    CTextRun empty(list.end(), list.end());
    empty.Measure(nullptr, 0, 0);
    // An empty run still gets a tiny extent rather than zero.
    EXPECT_EQ(empty.Extent(), SizeBox(1e-8, 1e-8));
}

TEST(TextRun, AdvanceStacksLinesDownwardsAndLaysTheElementsOutFromZero)
{
    CTextElementList list = Glyphs("abc", 0.1, 0.02);
    CTextRun first(list.begin(), std::next(list.begin()));
    CTextRun second(std::next(list.begin()), list.end());
    first.Measure(nullptr, 0, 0);
    second.Measure(nullptr, 0, 0);
    double y = 0.0;
    // Each Advance moves y down by the run's height, 0.02, and places the run at the new y: first
    // at -0.02, then at -0.04.
    first.Advance(y);
    second.Advance(y);
    EXPECT_EQ(first.Position(), CDPoint(0, -0.02));
    EXPECT_EQ(second.Position(), CDPoint(0, -0.04));
    EXPECT_EQ(y, -0.04);
    // Within the run elements are laid out from x = 0, so 'c' comes after the 0.1 of 'b'.
    EXPECT_EQ(list.back()->Position(), CDPoint(0.1, 0));

    // Each element is drawn on the run's line below the origin.
    CRecordingCanvas canvas(1000, 1000);
    second.Draw(canvas, CDPoint(0.5, 0.5));
    const auto calls = canvas.CallsOf("DrawTextDevice");
    ASSERT_EQ(calls.size(), 2u);
    // 'c' is drawn at 0.5 + 0.1 across and 0.5 - 0.04 = 0.46 down, on its run's line.
    EXPECT_EQ(calls[1].Point(0), canvas.WorldToDevice(CDPoint(0.6, 0.46)));
}

TEST(TextElements, ClonesAreEqualCopiesAndARunClonesToNothing)
{
    CTextGlyph glyph('q');
    glyph.SetExtent(SizeBox(0.1, 0.2));
    glyph.SetPosition(CDPoint(0.3, 0));
    const std::unique_ptr<CTextElement> glyphCopy = glyph.Clone();
    ASSERT_TRUE(glyphCopy->IsGlyph());
    EXPECT_EQ(glyphCopy->GetChar(), 'q');
    EXPECT_EQ(glyphCopy->Extent(), glyph.Extent());
    EXPECT_EQ(glyphCopy->Position(), glyph.Position());

    const std::unique_ptr<CTextElement> marker = Marker(0.7);
    const std::unique_ptr<CTextElement> markerCopy = marker->Clone();
    const auto* highlight = dynamic_cast<const CTextHighlight*>(markerCopy.get());
    ASSERT_NE(highlight, nullptr);
    EXPECT_FALSE(highlight->IsGlyph());
    EXPECT_FALSE(highlight->IsSpace());
    EXPECT_EQ(highlight->GetChar(), '\0');
    EXPECT_EQ(highlight->Position(), CDPoint(0.7, 0));
    EXPECT_EQ(highlight->Extent(), SizeBox(0, 0));
    EXPECT_EQ(highlight->FillColor(), CVColor(1, 2, 3));
    EXPECT_EQ(highlight->LineStyle(), 2);
    EXPECT_EQ(highlight->LineWidth(), 0.5);
    EXPECT_EQ(highlight->OutlineColor(), CVColor(4, 5, 6));

    // A run holds no elements of its own, so cloning gives nothing.
    EXPECT_EQ(CTextRun().Clone(), nullptr);
}

TEST(TextElements, CopiedRunsTakeTheSameCountsFromTheNewList)
{
    CTextElementList source = Glyphs("abcde", 0.1, 0.02);
    source.insert(std::next(source.begin(), 2), Marker());
    CTextRunList runs;
    // The first run takes three elements, a, b and the marker, and the second takes c, d and e.
    runs.emplace_back(source.begin(), std::next(source.begin(), 3));
    runs.emplace_back(std::next(source.begin(), 3), source.end());

    CTextElementList copy = CopyElements(source);
    const CTextRunList copiedRuns = CopyRuns(runs, source, copy);
    ASSERT_EQ(copiedRuns.size(), 2u);
    EXPECT_EQ(copiedRuns.front().Begin(), copy.begin());
    EXPECT_EQ(copiedRuns.front().End(), std::next(copy.begin(), 3));
    EXPECT_EQ(copiedRuns.back().End(), copy.end());
    // The marker adds no text, so the first copied run reads "ab".
    EXPECT_EQ(copiedRuns.front().Text(), "ab");
    EXPECT_EQ(ElementsText(copy), "abcde");
    EXPECT_NE(copy.front().get(), source.front().get());
    // Index 5 of the six copied elements is 'e'; the end iterator and an iterator into the source
    // are not counted as in the list.
    EXPECT_TRUE(ElementListContains(copy, std::next(copy.begin(), 5)));
    EXPECT_FALSE(ElementListContains(copy, copy.end()));
    EXPECT_FALSE(ElementListContains(copy, source.begin()));

    // Runs that reach further than the new list stop at its end.
    CTextElementList shorter = Glyphs("ab", 0.1, 0.02);
    // The two-element list ends before the first run's three, so that run stops at its end and the
    // second run starts there.
    const CTextRunList clipped = CopyRuns(runs, source, shorter);
    EXPECT_EQ(clipped.front().End(), shorter.end());
    EXPECT_EQ(clipped.back().Begin(), shorter.end());
}

TEST(TextElements, RunsExtentIsTheWidestRunAtLeastTheBoxAndTheSummedHeights)
{
    CTextElementList list = Glyphs("abcd", 0.1, 0.02);
    CTextRunList runs;
    runs.emplace_back(list.begin(), std::next(list.begin()));
    runs.emplace_back(std::next(list.begin()), list.end());
    for (CTextRun& run : runs)
        run.Measure(nullptr, 0, 0);

    const struct
    {
        int first;
        int last;
        CDRect box;
        double angle;
        CDPoint expected;
    } cases[] = {
        {0, 0, SizeBox(0.05, 0.9), 0.0, CDPoint(0.1, 0.02)},   // the run is wider than the box
        {0, 0, SizeBox(0.4, 0.9), 0.0, CDPoint(0.4, 0.02)},    // the box is wider
        {0, 1, SizeBox(0.05, 0.9), 180.0, CDPoint(0.3, 0.04)}, // both runs
        {0, 1, SizeBox(0.05, 0.2), 90.0, CDPoint(0.4, 0.04)},  // box height times scale
        {1, 0, SizeBox(0.05, 0.9), 0.0, CDPoint(0.05, 0.0)},   // last before first: no run
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        // Widths are 0.1 and 0.3, each 0.02 high. The wider of the widest run and the box gives X,
        // and the summed heights give Y; at 90° the box's height times the scale 2.0 counts
        // instead, 0.2 × 2.0 = 0.4.
        const CDPoint extent = RunsExtent(runs, std::next(runs.cbegin(), c.first),
                                          std::next(runs.cbegin(), c.last), c.box, c.angle, -0.5, 2.0);
        EXPECT_NEAR(extent.X(), c.expected.X(), 1e-15);
        EXPECT_NEAR(extent.Y(), c.expected.Y(), 1e-15);
    }
}

} // namespace
