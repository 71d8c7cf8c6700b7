/*
 * Tests the changemark note entity. They cover the layout of its front, shadow and folded corner,
 * its drawing calls and tool tips, and how its number is turned with a saved view. They also cover
 * its POST tag with UUE text blocks and the blank that marks a hyperlink, older frame and stream
 * formats, and its structured element with saved view and note texts. PDF output, text dumps, hit
 * testing, DAF import and copies are checked too. Each test builds changemarks on a page with
 * three colours and draws onto a 1000 by 1000 recording canvas, and derived coordinates are
 * compared within 1e-12.
 */
#include "markup_changemark.h"

#include "daf_object.h"
#include "entity_format_testing.h"
#include "geometry_print.h"
#include "markup_kinds.h"
#include "mrk_uue_block.h"
#include "old_mrk_attributes.h"
#include "pdf_ops.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "recording_persist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Call = CRecordingCanvas::Call;

// These are entries 0, 1 and 2 of m_page's palette in that order, so fill colour 0 is red and fill
// colour 1 is dark grey.
const CVColor kRed(255, 0, 0);
const CVColor kDarkGrey(40, 40, 40);
const CVColor kWhite(255, 255, 255);

// The tolerance absorbs rounding in derived layout values such as 0.216 = 0.2 + 0.08 * 0.2.
void ExpectNear(const CDPoint& actual, const CDPoint& expected)
{
    EXPECT_NEAR(actual.X(), expected.X(), 1e-12) << "x";
    EXPECT_NEAR(actual.Y(), expected.Y(), 1e-12) << "y";
}

void ExpectNear(const CDRect& actual, const CDRect& expected)
{
    ExpectNear(actual.LowCorner(), expected.LowCorner());
    ExpectNear(actual.HighCorner(), expected.HighCorner());
}

// Keeps each logged call's first word only. A call with no blank is kept whole, since find gives
// npos and substr then takes the full string.
std::vector<std::string> CallNames(const CRecordingPersist& persist)
{
    std::vector<std::string> names;
    for (const std::string& call : persist.m_calls)
        names.push_back(call.substr(0, call.find(' ')));
    return names;
}

// The x of the text matrix in PDF content.
double TextMatrixX(const std::string& pdf)
{
    const std::size_t tm = pdf.find(" Tm ");
    EXPECT_NE(tm, std::string::npos);
    const std::size_t y = pdf.rfind(' ', tm - 1);
    const std::size_t x = pdf.rfind(' ', y - 1);
    return std::atof(pdf.substr(x + 1, y - x - 1).c_str());
}

class MarkupChangemark : public testing::Test
{
protected:
    // As the page's factory makes it.
    CMarkupChangemark& NewChangemark(const CDRect& bounds = Box(0, 0, 1, 1))
    {
        CMarkupChangemark& changemark = AddNewEntity<CMarkupChangemark>(m_page);
        changemark.AssignBounds(bounds);
        return changemark;
    }

    CMarkupChangemark& Read(const std::string& text)
    {
        CMarkupChangemark& changemark = NewChangemark();
        changemark.ReadTag(*ParseTag(text), CMarkupExtent());
        return changemark;
    }

    // Written, then read back into a new changemark.
    CMarkupChangemark& RoundTrip(CMarkupChangemark& changemark) { return Read(WrittenTag(changemark)); }

    // Aspect 0.5 and mode 1 are the defaults most PDF checks use. The output is appended to an
    // empty string, so the result is the changemark's content alone.
    std::string Pdf(CMarkupChangemark& changemark, double aspect = 0.5, int mode = 1)
    {
        std::string out;
        changemark.ExportPdf(out, aspect, {}, nullptr, mode);
        return out;
    }

    std::string Dump(CMarkupChangemark& changemark)
    {
        std::ostringstream out;
        changemark.DumpText(out);
        return out.str();
    }

    // Red, a dark grey, white.
    CKindsPage m_page{{kRed, kDarkGrey, kWhite}, {{"markup", "reviewer"}, {"Notes", "reviewer"}}};
    // Records every canvas call by name with its pen, brush and arguments, so a test can check the
    // order of calls as well as their values.
    CRecordingCanvas m_canvas{1000, 1000};
};

TEST_F(MarkupChangemark, NewChangemarkIsAKeptSquarePlainlyFilledNote)
{
    CMarkupChangemark& changemark = NewChangemark();
    // A new note keeps its box square, is filled, and has an empty open rectangle until it is
    // first drawn.
    EXPECT_TRUE(changemark.KeepSquare());
    EXPECT_TRUE(changemark.Properties().IsFilled());
    EXPECT_FALSE(changemark.IsHyperlink());
    EXPECT_EQ(changemark.OpenRect(), Box(0, 0, 0, 0));
    EXPECT_TRUE(changemark.IsNote());

    // Whatever properties it is given, it stays plainly filled.
    CVectEntityProp highlight;
    highlight.SetHighlight(true);
    const CVectEntityPropMask all(true);
    // Even with a mask that takes every field, the properties cannot turn off the fill or turn on
    // the highlight.
    changemark.SetProperties(highlight, all, 0);
    EXPECT_TRUE(changemark.Properties().IsFilled());
    EXPECT_FALSE(changemark.Properties().IsHighlight());
    EXPECT_EQ(changemark.TypeCode(), MarkupEntityChangemark);

    // Becoming a hyperlink drops the square constraint and switches to the hyperlink type code.
    changemark.MakeHyperlink();
    EXPECT_FALSE(changemark.KeepSquare());
    EXPECT_EQ(changemark.TypeCode(), MarkupEntityHyperChangemark);
}

TEST_F(MarkupChangemark, NoteLayoutFollowsTheScreensLowerRight)
{
    struct Case
    {
        CDRect bounds;
        CDPoint up;
        CDRect front;
        CDRect shadow;
        CDPoint outer;
        CDPoint inner;
    };
    // For a side of s, the shadow offset is 0.08 s and the corner leg is 0.168 s. For the unit box
    // that gives inner = (0.92 - 0.168, 0.08 + 0.168) = (0.752, 0.248). For side 0.2 the offset is
    // 0.016 and the leg 0.0336, so inner = (0.2504, 0.2496).
    const Case cases[] = {
        {Box(0, 0, 1, 1), CDPoint(0, 1), Box(0, 0.08, 0.92, 1), Box(0.08, 0, 1, 0.92), CDPoint(0.92, 0.08),
         CDPoint(0.752, 0.248)},
        {Box(0.1, 0.2, 0.3, 0.4), CDPoint(0, 1), Box(0.1, 0.216, 0.284, 0.4), Box(0.116, 0.2, 0.3, 0.384),
         CDPoint(0.284, 0.216), CDPoint(0.2504, 0.2496)},
        // A view turned a quarter: the screen's top is the page's left, its
        // lower right the page's upper right.
        {Box(0, 0, 1, 1), CDPoint(-1, 0), Box(0, 0, 0.92, 0.92), Box(0.08, 0.08, 1, 1), CDPoint(0.92, 0.92),
         CDPoint(0.752, 0.752)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.bounds));
        const CNoteLayout note(c.bounds, c.up);
        ExpectNear(note.front, c.front);
        ExpectNear(note.shadow, c.shadow);
        ASSERT_EQ(note.corner.size(), 3u);
        // The corner polygon runs from the front's edge at the inner y, to the inner point, to the
        // front's bottom at the inner x.
        ExpectNear(note.corner[0], CDPoint(c.outer.X(), c.inner.Y()));
        ExpectNear(note.corner[1], c.inner);
        ExpectNear(note.corner[2], CDPoint(c.inner.X(), c.outer.Y()));
    }
}

TEST_F(MarkupChangemark, DrawsShadowOffScreenThenFrontCornerAndToolTip)
{
    CMarkupChangemark& changemark = NewChangemark(Box(0.1, 0.2, 0.3, 0.4));
    changemark.Properties().SetFillColor(0);
    changemark.Properties().SetAuthor("Ann");
    changemark.SetNoteTexts("Pump", "", "");
    changemark.Draw(m_canvas, nullptr);

    // First the shadow is drawn off screen and merged. Then come the front rectangle, the corner
    // polygon with its own pen and brush, the outline rectangle and corner polyline, and last the
    // tool tip.
    const std::vector<std::string> expected = {
        "SetPen",   "SetBrush",      "BeginOffscreen", "DrawRectangle", "EndOffscreen",
        "SetBrush", "DrawRectangle", "SetPen",         "SetBrush",      "DrawPolygon",
        "SetBrush", "DrawRectangle", "DrawPolyline",   "AddToolTip",
    };
    EXPECT_EQ(m_canvas.Names(), expected);

    // The shadow: the white paper darkened by a tenth of its brightness,
    // merged as a halftone.
    const Call* offscreen = m_canvas.LastOf("BeginOffscreen");
    ExpectNear(offscreen->WorldRect(), Box(0.116, 0.2, 0.3, 0.384));
    const std::vector<Call> rectangles = m_canvas.CallsOf("DrawRectangle");
    EXPECT_EQ(rectangles[0].brush.color, CVColor(179, 179, 179));
    EXPECT_TRUE(rectangles[0].offscreen);
    EXPECT_EQ(m_canvas.LastOf("EndOffscreen")->ints, std::vector<int>{1});
    // The front in the fill colour, exactly, without outline; the corner a
    // shade darker; the outlines black.
    EXPECT_EQ(rectangles[1].brush, (CRecordingCanvas::BrushState{true, kRed, 1, true}));
    EXPECT_FALSE(rectangles[1].pen.hasColor);
    // The corner is the fill red lowered by 32, from 255 to 223, while zero channels stay at 0.
    EXPECT_EQ(m_canvas.LastOf("DrawPolygon")->brush.color, CVColor(223, 0, 0));
    EXPECT_FALSE(rectangles[2].brush.hasColor);
    EXPECT_EQ(rectangles[2].pen, (CRecordingCanvas::PenState{true, CVColor(0, 0, 0), 1, 0.0, 0}));
    ExpectNear(changemark.OpenRect(), Box(0.1, 0.216, 0.284, 0.4));

    const Call* tip = m_canvas.LastOf("AddToolTip");
    // The tip text is the author, " : ", then the title, and it covers the open rectangle, which
    // is the front box.
    EXPECT_EQ(tip->text, "Ann : Pump");
    EXPECT_EQ(tip->WorldRect(), changemark.OpenRect());
}

TEST_F(MarkupChangemark, MarkedDrawingLeavesOutShadowAndCornerUnlessFlagged)
{
    struct Case
    {
        bool userFlag;
        int polygons;
        CVColor corner;
    };
    // Marked drawing never uses the off-screen shadow. The corner is drawn only for a flagged
    // entity, and then in the undarkened fill colour, while the tool tip is still added either
    // way.
    for (const Case& c : {Case{false, 0, {}}, Case{true, 1, kRed}})
    {
        m_canvas.Clear();
        CMarkupChangemark& changemark = NewChangemark();
        changemark.SetMarkedDrawing(true);
        changemark.SetUserFlag(c.userFlag);
        changemark.Draw(m_canvas, nullptr);
        EXPECT_EQ(m_canvas.CountOf("BeginOffscreen"), 0);
        EXPECT_EQ(m_canvas.CountOf("DrawPolygon"), c.polygons);
        // A flagged entity's corner keeps the fill colour.
        if (c.polygons > 0)
        {
            EXPECT_EQ(m_canvas.LastOf("DrawPolygon")->brush.color, c.corner);
        }
        EXPECT_EQ(m_canvas.CountOf("AddToolTip"), 1);
    }
}

TEST_F(MarkupChangemark, NumberIsPrintedTurnedWithTheSavedView)
{
    struct Case
    {
        int orientation; // -1: no note
        bool monochrome;
        int fill;
        double degrees;
        CVColor front;
        CVColor ink;
    };
    // A saved view's orientation 1, 2 and 3 turns the number by 270, 180 and 90 degrees, while
    // orientation 5 and no note leave it at 0. Black ink is used on red and white ink on dark
    // grey. On a monochrome device the front is white with black ink, even for fill 1.
    const Case cases[] = {
        {-1, false, 0, 0.0, kRed, CVColor(0, 0, 0)},
        {1, false, 1, 270.0, kDarkGrey, kWhite},
        {2, false, 0, 180.0, kRed, CVColor(0, 0, 0)},
        {3, false, 0, 90.0, kRed, CVColor(0, 0, 0)},
        {5, false, 0, 0.0, kRed, CVColor(0, 0, 0)},
        // A monochrome device shows the number on white.
        {-1, true, 1, 0.0, kWhite, CVColor(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.orientation);
        m_canvas.Clear();
        m_canvas.SetMonochrome(c.monochrome);
        CMarkupChangemark& changemark = NewChangemark(Box(0.1, 0.2, 0.3, 0.4));
        changemark.Properties().SetFillColor(c.fill);
        changemark.Properties().SetFontFace("Arial");
        changemark.SetDisplayNumber(42);
        if (c.orientation >= 0)
        {
            CEntityNote note = ExampleNote();
            note.m_orientation = c.orientation;
            note.m_valid = true;
            changemark.AttachNote(note);
        }
        changemark.Draw(m_canvas, nullptr);

        EXPECT_EQ(m_canvas.CallsOf("DrawRectangle")[1].brush.color, c.front);
        const Call* font = m_canvas.LastOf("SetFont");
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->text, "Arial");
        EXPECT_EQ(font->ints, (std::vector<int>{1, 72, 0, 0}));
        const Call* turn = m_canvas.LastOf("PushRotation");
        EXPECT_EQ(turn->reals[2], c.degrees);
        // The rotation is centred on the number box that the layout gives for an upright view.
        ExpectNear(CDPoint(turn->reals[0], turn->reals[1]),
                   CNoteLayout(changemark.Bounds(), CDPoint(0, 1)).numberBox.Centre());
        const Call* text = m_canvas.LastOf("DrawTextDevice");
        EXPECT_EQ(text->text, "42");
        EXPECT_EQ(text->brush.color, c.ink);
        // The pushed rotation has been popped again and the font used before the number is current
        // once more.
        EXPECT_EQ(m_canvas.TransformDepth(), 0);
        // The previous font is back.
        EXPECT_EQ(m_canvas.CurrentFontId(), 1);
    }
}

TEST_F(MarkupChangemark, HyperlinkChangemarkIsADottedFrame)
{
    CMarkupChangemark& changemark = NewChangemark(Box(0.1, 0.2, 0.3, 0.4));
    changemark.MakeHyperlink();
    changemark.Properties().SetFillColor(1);
    changemark.Draw(m_canvas, nullptr);
    // A hyperlink changemark is a frame only, with no shadow and no corner: one rectangle with pen
    // style 3 in the fill colour and no brush, covering the whole bounds.
    EXPECT_EQ(m_canvas.Names(),
              (std::vector<std::string>{"SetPen", "SetBrush", "DrawRectangle", "AddToolTip"}));
    const Call* frame = m_canvas.LastOf("DrawRectangle");
    EXPECT_EQ(frame->pen.color, kDarkGrey);
    EXPECT_EQ(frame->pen.style, 3);
    EXPECT_FALSE(frame->brush.hasColor);
    EXPECT_EQ(frame->Rect(), m_canvas.WorldToDevice(changemark.Bounds()));
    EXPECT_EQ(changemark.OpenRect(), changemark.Bounds());

    // No paper clip either.
    m_canvas.Clear();
    // Unlike a plain note, it gets no note marker, so the canvas records nothing.
    changemark.DrawNoteMarker(m_canvas, false);
    EXPECT_TRUE(m_canvas.Calls().empty());
}

TEST_F(MarkupChangemark, ToolTipsAreReplacedOnRedrawUnderAnIdOfTheirOwn)
{
    m_canvas.CreateToolTips();
    CMarkupChangemark& first = NewChangemark();
    CMarkupChangemark& second = NewChangemark();
    // Three repaints must replace each changemark's tip rather than add new ones, so only two tips
    // exist.
    for (int repaint = 0; repaint < 3; ++repaint)
    {
        first.Draw(m_canvas, nullptr);
        second.Draw(m_canvas, nullptr);
    }
    EXPECT_EQ(m_canvas.ToolTipCount(), 2);
    const int firstId = m_canvas.CallsOf("AddToolTip").front().ints[0];
    const int secondId = m_canvas.CallsOf("AddToolTip")[1].ints[0];
    EXPECT_NE(firstId, secondId);
    // Below every note number the page hands out.
    EXPECT_LT(firstId, -1);
    EXPECT_LT(secondId, -1);

    // With a note the tool goes under the note's number instead.
    CEntityNote note = ExampleNote();
    note.m_valid = true;
    // AttachNote returns the number the note is filed under. The next draw removes the tip under
    // the old id and adds it under that number, so the count stays at two.
    const int number = first.AttachNote(note);
    first.Draw(m_canvas, nullptr);
    EXPECT_EQ(m_canvas.LastOf("AddToolTip")->ints[0], number);
    EXPECT_EQ(m_canvas.LastOf("RemoveToolTip")->ints[0], firstId);
    EXPECT_EQ(m_canvas.ToolTipCount(), 2);

    // A copy has a tool of its own.
    std::unique_ptr<CVectorEntity> copy = second.CloneDetached();
    // The detached copy gets the page as its container before drawing. It then receives a new id
    // and its own third tip.
    copy->SetContainer(&m_page);
    copy->Draw(m_canvas, nullptr);
    EXPECT_NE(m_canvas.LastOf("AddToolTip")->ints[0], secondId);
    EXPECT_EQ(m_canvas.ToolTipCount(), 3);
}

TEST_F(MarkupChangemark, WritesItsTagByteForByte)
{
    CMarkupChangemark& changemark = NewChangemark(Box(0.25, 0.5, 0.75, 1));
    changemark.Properties().SetTime(900000000);
    changemark.SetNoteTexts("", "Hi", "");
    // The title and the message are each written as a DESC block with a UUE count: the empty title
    // gives count 0 and no data line, and "Hi" gives count 2 and one quoted data line. With no
    // hyperlink text and no hyperlink flag, no HYPERLINK block is written.
    const std::string expected = "         < POST  < EXT 0.25 0.5 0.75 1 > < COLOR 0 > < LWID 0 > < LNUM 0 >"
                                 " < FCOLOR 0 > < TIME 900000000 >\n"
                                 "            < DESC\n"
                                 "               < UUE < COUNT 0 >\n"
                                 "               >\n"
                                 "            >\n"
                                 "            < DESC\n"
                                 "               < UUE < COUNT 2 >\n"
                                 "               '\"2&D '\n"
                                 "               >\n"
                                 "            >\n"
                                 "         >\n";
    EXPECT_EQ(WrittenTag(changemark), expected);
}

TEST_F(MarkupChangemark, HyperlinkBlockMarksTheHyperlinkChangemarkWithATrailingBlank)
{
    struct Case
    {
        bool isHyperlink;
        std::string hyperlink;
        std::string written; // none: no block
        std::string readBack;
    };
    // Trailing blanks are cut from the link text, and one blank is then added if the changemark is
    // a hyperlink. So a hyperlink whose text ends in two blanks writes the text with one blank and
    // reads back as a hyperlink with the blanks gone. Blank-only text on a plain changemark writes
    // no block.
    const Case cases[] = {
        {false, "", "", ""},
        {true, "", " ", ""},
        {false, "http://a", "http://a", "http://a"},
        {true, "http://a", "http://a ", "http://a"},
        // Trailing blanks of the text itself cannot be told from the mark.
        {false, "http://a ", "http://a", "http://a"},
        {false, "http://a  ", "http://a", "http://a"},
        {true, "http://a  ", "http://a ", "http://a"},
        {false, "   ", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hyperlink + "|" + std::to_string(c.isHyperlink));
        CMarkupChangemark& changemark = NewChangemark();
        if (c.isHyperlink)
            changemark.MakeHyperlink();
        changemark.SetNoteTexts("T", "M", c.hyperlink);
        const std::string text = WrittenTag(changemark);
        std::unique_ptr<CMarkupTag> tag = ParseTag(text);
        std::unique_ptr<CMarkupTag> block;
        ASSERT_EQ(tag->TakeChild("HYPERLINK", block), !c.written.empty());
        if (block != nullptr)
        {
            std::string written;
            ASSERT_TRUE(ReadMrkUueBlock(*block, written));
            EXPECT_EQ(written, c.written);
        }

        CMarkupChangemark& read = Read(text);
        EXPECT_EQ(read.IsHyperlink(), c.isHyperlink);
        EXPECT_EQ(read.KeepSquare(), !c.isHyperlink);
        // A plain changemark read from a tag reports MarkupEntityNone as its type code, not
        // MarkupEntityChangemark.
        EXPECT_EQ(read.TypeCode(), c.isHyperlink ? MarkupEntityHyperChangemark : MarkupEntityNone);
        EXPECT_EQ(read.Hyperlink(), c.readBack);
        EXPECT_EQ(WrittenTag(read), WrittenTag(RoundTrip(read)));
    }
}

TEST_F(MarkupChangemark, TextsKeepEveryByteAndLongTextsSpanLines)
{
    CMarkupChangemark& changemark = NewChangemark();
    const std::string message(100, 'm');
    const std::string title = "line one\r\nline two\ttab 'quote' \\ back\nend";
    changemark.SetNoteTexts(title, message, "x:\\'y'");
    const std::string text = WrittenTag(changemark);

    // The message: lines of 45, 45 and 10 bytes, each with its count first.
    std::vector<std::string> dataLines;
    // Data lines are found by fifteen blanks followed by a quote. For 100 bytes at 45 per line the
    // message fills the last three data lines, with 45, 45 and 10 bytes.
    for (const std::string& line : Lines(text))
        if (line.rfind(std::string(15, ' ') + "'", 0) == 0)
            dataLines.push_back(line.substr(15));
    ASSERT_GE(dataLines.size(), 3u);
    const std::size_t last = dataLines.size();
    EXPECT_EQ(dataLines[last - 3].substr(0, 2), "'M");
    EXPECT_EQ(dataLines[last - 2].substr(0, 2), "'M");
    EXPECT_EQ(dataLines[last - 1].substr(0, 2), "'*");

    // The title's CR LF, tab, quotes and backslash, and the quote and backslash in the link, must
    // all come back unchanged and write the same bytes again.
    CMarkupChangemark& read = Read(text);
    EXPECT_EQ(read.Title(), title);
    EXPECT_EQ(read.Message(), message);
    EXPECT_EQ(read.Hyperlink(), "x:\\'y'");
    EXPECT_EQ(WrittenTag(read), text);
}

TEST_F(MarkupChangemark, ReadsTheOlderLayoutWithAFillFrame)
{
    const std::string post = "< POST < EXT 0.2 0.2 0.8 0.8 > < COLOR 2 >";
    struct Case
    {
        std::string frames;
        int fillColour;
        bool filled;
        CDRect bounds;
    };
    // The second frame's box moves in by 0.03 on each side here, from 0.1 to 0.13 and from 0.6 to
    // 0.57, and it replaces the note's bounds. Its colour becomes the fill colour.
    const Case cases[] = {
        // Only the second frame counts; its box is the note's, shrunk.
        {" < FRCT < COLOR 0 > < EXT 0 0 1 1 > > < FRCT < COLOR 1 > < EXT 0.1 0.1 0.5 0.6 > >", 1, true,
         Box(0.13, 0.13, 0.47, 0.57)},
        // A small box is not shrunk.
        {" < FRCT > < FRCT < COLOR 1 > < EXT 0.1 0.1 0.15 0.5 > >", 1, true, Box(0.1, 0.1, 0.15, 0.5)},
        // Without a colour the fill colour stays the note's.
        {" < FRCT > < FRCT < EXT 0.1 0.1 0.5 0.6 > >", 2, true, Box(0.13, 0.13, 0.47, 0.57)},
        // One frame alone changes nothing; the note read is filled as
        // every note is.
        {" < FRCT < COLOR 1 > < EXT 0.1 0.1 0.5 0.6 > >", 2, true, Box(0.2, 0.2, 0.8, 0.8)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frames);
        CMarkupChangemark& changemark = Read(post + c.frames + " >");
        EXPECT_EQ(changemark.Properties().FillColor(), c.fillColour);
        EXPECT_EQ(changemark.Properties().IsFilled(), c.filled);
        ExpectNear(changemark.Bounds(), c.bounds);
    }

    // A filled note has no frames to read.
    EXPECT_EQ(Read(post + " < FCOLOR 0 > < FRCT > < FRCT < COLOR 1 > < EXT 0.1 0.1 0.5 0.6 > > >").Bounds(),
              Box(0.2, 0.2, 0.8, 0.8));
}

TEST_F(MarkupChangemark, RefusesAFillFrameWithoutABoxOnThePageOrWithANegativeColour)
{
    const std::string head = "< POST < EXT 0.2 0.2 0.8 0.8 > < FRCT > ";
    // At the keyword of the second frame.
    const long second = static_cast<long>(head.size()) + 2;
    // A frame is refused when its EXT is missing or short by a number, when its colour is
    // negative, or when its box reaches past the page at 1.2 or below it at -0.5.
    for (const std::string frame :
         {"< FRCT < COLOR 1 > >", "< FRCT < COLOR 1 > < EXT 0.1 0.1 0.5 > >",
          "< FRCT < COLOR -1 > < EXT 0.1 0.1 0.5 0.6 > >", "< FRCT < COLOR 1 > < EXT 0.5 0.5 1.2 1.2 > >",
          "< FRCT < COLOR 1 > < EXT -0.5 0.1 0.01 0.01 > >"})
    {
        SCOPED_TRACE(frame);
        EXPECT_EQ(ErrorOffset([&] { Read(head + frame + " >"); }), second);
    }
}

TEST_F(MarkupChangemark, OlderFormatLeavesANotePlainlyFilled)
{
    std::istringstream in("2 2 0.0 0 0 0.2 0.2 0.4 0.4 POST", std::ios::in | std::ios::binary);
    CMarkupChangemark& changemark = NewChangemark();
    // The stream is opened in binary mode. The attribute reader returns a value that ReadOldTag
    // needs to finish the entity, so the two calls run in this order.
    const int value = ReadOldMrkEntityAttributes(in, CMarkupExtent(), &changemark);
    changemark.ReadOldTag(in, CMarkupExtent(), value);
    EXPECT_TRUE(changemark.Properties().IsFilled());
    EXPECT_EQ(changemark.Properties().FillColor(), 2);
    EXPECT_EQ(changemark.Bounds(), Box(0.2, 0.2, 0.4, 0.4));
}

TEST_F(MarkupChangemark, BlocksWithoutDataLeaveTheirTextsAlone)
{
    CMarkupChangemark& changemark = NewChangemark();
    changemark.SetNoteTexts("title", "message", "link");
    // HYPERLINK and DESC blocks with no UUE data inside must leave all three texts as they were
    // set.
    changemark.ReadTag(*ParseTag("< POST < EXT 0 0 1 1 > < HYPERLINK > < DESC > >"), CMarkupExtent());
    EXPECT_EQ(changemark.Title(), "title");
    EXPECT_EQ(changemark.Message(), "message");
    EXPECT_EQ(changemark.Hyperlink(), "link");
}

TEST_F(MarkupChangemark, XmlElementCarriesSavedViewAndNoteTexts)
{
    for (const bool hyperlink : {false, true})
    {
        SCOPED_TRACE(hyperlink);
        CRecordingPersist persist;
        const int entities = persist.AddElement("Entities");
        CMarkupChangemark& changemark = NewChangemark(Box(0.1, 0.2, 0.3, 0.4));
        if (hyperlink)
            changemark.MakeHyperlink();
        changemark.SetNoteTexts("Title", "Message", "Link");
        CEntityNote note = ExampleNote();
        note.m_valid = true;
        changemark.AttachNote(note);

        CPersistNodePtr element;
        changemark.WriteXml(persist, nullptr, *persist.Handle(entities), element);
        ASSERT_NE(element, nullptr);
        // After the attributes and extents, the element carries the saved view and then the note
        // texts, in that order.
        EXPECT_EQ(CallNames(persist),
                  (std::vector<std::string>{"WriteEntity", "WriteEntityAttributes", "WriteExtents",
                                            "WriteSavedView", "WriteNote", "EndEntity"}));
        const CRecordingPersist::Element& written = persist.At(CRecordingPersist::IdOf(*element));
        EXPECT_EQ(written.typeCode, hyperlink ? MarkupEntityHyperChangemark : MarkupEntityChangemark);
        EXPECT_EQ(written.note->title, "Title");
        EXPECT_EQ(written.note->message, "Message");
        EXPECT_EQ(written.note->hyperlink, "Link");
        EXPECT_EQ(written.savedView->m_viewedPage, 2);

        persist.m_calls.clear();
        int typeCode = 0;
        // Reading goes through the same path a document takes: find the next entity and its type
        // code under the parent, let the page create the matching class, then read it.
        CPersistNodePtr child = persist.ReadNextEntity(*persist.Handle(entities), nullptr, typeCode);
        ASSERT_NE(child, nullptr);
        persist.m_calls.clear();
        std::unique_ptr<CVectorEntity> read = m_page.CreateEntityFromXmlType(persist, *child, typeCode);
        read->ReadXml(persist, *child, CMarkupExtent());
        EXPECT_EQ(CallNames(persist), (std::vector<std::string>{"ReadEntityAttributes", "ReadExtents",
                                                                "ReadSavedView", "ReadNote"}));
        auto& changemarkRead = static_cast<CMarkupChangemark&>(*read);
        EXPECT_EQ(changemarkRead.IsHyperlink(), hyperlink);
        EXPECT_EQ(changemarkRead.TypeCode(), written.typeCode);
        EXPECT_EQ(changemarkRead.Title(), "Title");
        EXPECT_EQ(changemarkRead.Message(), "Message");
        EXPECT_EQ(changemarkRead.Hyperlink(), "Link");
        EXPECT_EQ(changemarkRead.Bounds(), changemark.Bounds());
        // The saved view is attached under a number of the page's.
        int number = 0;
        CEntityNote readNote;
        ASSERT_TRUE(changemarkRead.GetNote(&number, &readNote));
        // The saved view is filed under the page's most recently handed-out note number, which is
        // one below m_nextNoteNumber.
        EXPECT_EQ(number, m_page.m_nextNoteNumber - 1);
        EXPECT_EQ(readNote.m_viewedPage, 2);
    }
}

TEST_F(MarkupChangemark, XmlElementOfANoteWithoutSavedViewReadsBackWithout)
{
    CRecordingPersist persist;
    const int entities = persist.AddElement("Entities");
    CMarkupChangemark& changemark = NewChangemark(Box(0.1, 0.2, 0.3, 0.4));
    CPersistNodePtr element;
    changemark.WriteXml(persist, nullptr, *persist.Handle(entities), element);
    ASSERT_NE(element, nullptr);
    // Without an attached note, no saved view is written, so reading it back gives a changemark
    // with no note.
    EXPECT_FALSE(persist.At(CRecordingPersist::IdOf(*element)).savedView.has_value());

    CMarkupChangemark& read = NewChangemark();
    read.ReadXml(persist, *element, CMarkupExtent());
    EXPECT_FALSE(read.HasNote());
    // Plainly filled, as every note.
    EXPECT_TRUE(read.Properties().IsFilled());
}

TEST_F(MarkupChangemark, PdfWritesShadowNoteCornerAndOutlines)
{
    CMarkupChangemark& changemark = NewChangemark(Box(0, 0, 1, 1));
    const std::string pdf = Pdf(changemark, 0.5, 1);
    // The shadow, its stroke and the corner all use 0.874510, which is 223 / 255. The shadow box
    // is offset by 0.08 and the front box covers 0.92 of each side. The corner path matches the
    // layout's (0.92, 0.248), (0.752, 0.248), (0.752, 0.08).
    const std::string expected =
        " q \n"
        // The shadow, dotted and filled: the white paper darkened by 32.
        " 0.874510 0.874510 0.874510  RG  0.000000 w  [ 0.003 0.007 ] 0 d "
        " 0.080000 0.000000 0.920000 0.920000 re  S "
        " 0.874510 0.874510 0.874510  rg  0.080000 0.000000 0.920000 0.920000 re  f "
        // The front, then the corner a shade darker.
        " 1.000000 0.000000 0.000000  rg  [] 0 d  0.000000 0.080000 0.920000 0.920000 re  f "
        " 0.874510 0.000000 0.000000  rg  0.920000 0.248000 m\n  0.752000 0.248000 l\n  0.752000 0.080000 "
        "l\n f "
        // Black outlines on the bright red.
        " 0.000000 0.000000 0.000000  RG  [] 0 d  0.000000 0.080000 0.920000 0.920000 re  S "
        " 0.920000 0.248000 m\n  0.752000 0.248000 l\n  0.752000 0.080000 l\n S  [] 0 d "
        " 1.000000 1.000000 1.000000  RG  Q\n";
    EXPECT_EQ(pdf, expected);
    ExpectNear(changemark.OpenRect(), Box(0, 0.08, 0.92, 1));

    // With a note the paper clip comes before the end, in the outline colour.
    CEntityNote note = ExampleNote();
    note.m_valid = true;
    changemark.AttachNote(note);
    std::vector<CDPoint> clip;
    const double size = 0.5;
    for (const CDPoint& p : CVectorEntity::NoteGlyphOutline())
        clip.emplace_back(p.X() * size + 0.1, p.Y() * size + 0.5 - size / 35.0 / 2.0);
    std::string clipPdf;
    PdfLineWidth(size / 35.0, clipPdf);
    PdfPath(clip, clipPdf);
    clipPdf += " S  ";
    const std::string end = " 1.000000 1.000000 1.000000  RG  Q\n";
    // The clip's stroke comes just before the closing white RG and Q, and everything else stays
    // the same as without the note.
    EXPECT_EQ(Pdf(changemark, 0.5, 1), expected.substr(0, expected.size() - end.size()) + clipPdf + end);
}

TEST_F(MarkupChangemark, PdfShadowHairlineAndOutlineFollowColoursAndMode)
{
    struct Case
    {
        CVColor paper;
        int fill;
        int mode;
        std::string shadow;
        std::string width;
        std::string outline;
    };
    // On paper 100 the shadow is 68 (0.266667), which is 32 darker. Mode 4 writes a hairline of
    // 0.0008 and mode 3 a width of 0. The outline is black on the red front and white on the dark
    // grey one.
    const Case cases[] = {
        {CVColor(100, 100, 100), 0, 4, " 0.266667 0.266667 0.266667  RG ", " 0.000800 w ",
         " 0.000000 0.000000 0.000000  RG "},
        // A dark paper: darkened by a tenth of its brightness.
        {CVColor(60, 60, 60), 1, 3, " 0.164706 0.164706 0.164706  RG ", " 0.000000 w ",
         " 1.000000 1.000000 1.000000  RG "},
    };
    for (const Case& c : cases)
    {
        m_page.m_background = c.paper;
        CMarkupChangemark& changemark = NewChangemark();
        changemark.Properties().SetFillColor(c.fill);
        const std::string pdf = Pdf(changemark, 0.5, c.mode);
        // Position 4 is straight after the leading " q \n", so the shadow colour must be the first
        // thing written.
        EXPECT_EQ(pdf.find(c.shadow), 4u) << pdf;
        EXPECT_NE(pdf.find(c.shadow + c.width), std::string::npos) << pdf;
        EXPECT_NE(pdf.find(c.outline + " [] 0 d "), std::string::npos) << pdf;
    }
}

TEST_F(MarkupChangemark, PdfNumberIsIndentedByItsDigits)
{
    struct Case
    {
        unsigned number;
        double aspect;
        double indent; // in widths of the front
    };
    // The text starts at the front's left edge plus a fraction of its width. At aspect 0.5 the
    // digit 7 gives 0.425, while 9 and 1 give 1/3. Two, three and four digits give 0.85/3, 0.85/4
    // and 0.85/5.
    const Case cases[] = {
        {7, 0.5, 0.425},       {9, 0.5, 1.0 / 3.0}, {1, 0.5, 1.0 / 3.0},    {7, 1.0, 1.0 / 3.0},
        {42, 0.5, 0.85 / 3.0}, {42, 1.5, 0.25},     {999, 0.5, 0.85 / 4.0}, {1000, 0.5, 0.85 / 5.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.number);
        CMarkupChangemark& changemark = NewChangemark(Box(0.1, 0.2, 0.6, 0.7));
        changemark.SetDisplayNumber(c.number);
        const std::string pdf = Pdf(changemark, c.aspect);
        const CNoteLayout note(changemark.Bounds(), CDPoint(0, 1));
        EXPECT_NEAR(TextMatrixX(pdf), note.front.MinX() + c.indent * note.front.Width(), 1e-6);
        std::ostringstream label;
        label << " (" << c.number << ") ' ";
        EXPECT_NE(pdf.find(label.str()), std::string::npos);
        EXPECT_NE(pdf.find(" /TimesNewRoman "), std::string::npos);
    }
}

TEST_F(MarkupChangemark, DumpGivesTitleAndWrappedMessage)
{
    struct Case
    {
        std::string message;
        std::string body;
    };
    // A message of only blanks, tabs and line ends gives an empty body line. Eighty x characters
    // wrap into 72 and 8.
    const Case cases[] = {
        {"", "\n"},
        {" \t\r\n \r \n", "\n"},
        {"short words", "short words\n"},
        {std::string(80, 'x'), std::string(72, 'x') + "\n" + std::string(8, 'x') + "\n"},
    };
    for (const Case& c : cases)
    {
        CMarkupChangemark& changemark = NewChangemark();
        changemark.SetNoteTexts("T", c.message, "");
        EXPECT_EQ(Dump(changemark), "\nT\n\n" + c.body + "\n--------\n\n");
    }
}

TEST_F(MarkupChangemark, HitAnywhereInTheBoundsEdgesIncluded)
{
    CMarkupChangemark& changemark = NewChangemark(Box(0.1, 0.2, 0.3, 0.4));
    // All four edges and corners of the bounds count as hits, while a point 0.00001 past the right
    // edge misses. A hyperlink changemark is hit inside its bounds as well.
    for (const CDPoint& edge : {CDPoint(0.1, 0.2), CDPoint(0.3, 0.4), CDPoint(0.2, 0.4), CDPoint(0.1, 0.3)})
        EXPECT_TRUE(changemark.HitTest(edge, m_canvas));
    EXPECT_FALSE(changemark.HitTest(CDPoint(0.30001, 0.3), m_canvas));
    changemark.MakeHyperlink();
    EXPECT_TRUE(changemark.HitTest(CDPoint(0.2, 0.3), m_canvas));
}

TEST_F(MarkupChangemark, DafImportGetsAMinimumBoxOnlyWhereItHasNoExtent)
{
    struct Case
    {
        int left, top, right, bottom; // page units, y down, page 1000 x 500
        CDRect bounds;
    };
    // A 1000 by 500 page with y downward maps (500, 250) to (0.5, 0.5). A box with no size gets a
    // side of 0.05, kept inside the page, so (1000, 0) becomes 0.95 to 1. The case 200, 100, 600,
    // 300 maps y to 1 - 300 / 500 = 0.4 up to 1 - 100 / 500 = 0.8.
    const Case cases[] = {
        // No size at the left and bottom edges.
        {0, 500, 0, 500, Box(0, 0, 0.05, 0.05)},
        // No size at the right and top edges.
        {1000, 0, 1000, 0, Box(0.95, 0.95, 1, 1)},
        // No size in mid-page.
        {500, 250, 500, 250, Box(0.5, 0.5, 0.55, 0.55)},
        // The full width keeps its width; only the height grows.
        {0, 250, 1000, 250, Box(0, 0.5, 1, 0.55)},
        {200, 100, 600, 300, Box(0.2, 0.4, 0.6, 0.8)},
    };
    for (const Case& c : cases)
    {
        CDafObject record;
        record.m_frameLeft = c.left;
        record.m_frameTop = c.top;
        record.m_frameRight = c.right;
        record.m_frameBottom = c.bottom;
        // The explicit lengths keep the NUL bytes in the strings. Trailing NULs are dropped from
        // the title, while the message keeps only its first NUL.
        record.m_title = std::string("Title\0\0", 7);
        record.m_message = std::string("\0\0", 2);
        CMarkupChangemark& changemark = NewChangemark();
        changemark.ImportDaf(record);
        // The imported frame stays in page units, with IsMapped false, until MapFromPage converts
        // it against the page box.
        EXPECT_FALSE(changemark.IsMapped());
        changemark.MapFromPage(Box(0, 0, 1000, 500));
        EXPECT_TRUE(changemark.IsMapped());
        ExpectNear(changemark.Bounds(), c.bounds);
        EXPECT_EQ(changemark.Title(), "Title");
        // The first character stays, whatever it is.
        EXPECT_EQ(changemark.Message(), std::string(1, '\0'));
    }
}

TEST_F(MarkupChangemark, CloneAndAssignCarryTheWholeNote)
{
    CMarkupChangemark& changemark = NewChangemark(Box(0.1, 0.2, 0.3, 0.4));
    changemark.MakeHyperlink();
    changemark.SetNoteTexts("T", "M", "H");
    changemark.SetDisplayNumber(3);
    changemark.SetQueryKey(11);
    // The changemark is drawn before copying so that its open rectangle is set and the copies can
    // be compared against it.
    changemark.Draw(m_canvas, nullptr);

    const std::size_t before = m_page.Entities().size();
    auto* clone = static_cast<CMarkupChangemark*>(changemark.Clone(&m_page));
    EXPECT_EQ(m_page.Entities().size(), before + 1);
    // Built directly with the page as container, not added to it, so only the clone adds to the
    // page's entity count.
    CMarkupChangemark assigned(Box(0, 0, 1, 1), CVectEntityProp(), &m_page);
    assigned.Assign(changemark, nullptr);
    for (const CMarkupChangemark* copy :
         {static_cast<const CMarkupChangemark*>(clone), static_cast<const CMarkupChangemark*>(&assigned)})
    {
        EXPECT_TRUE(copy->IsHyperlink());
        EXPECT_EQ(copy->Title(), "T");
        EXPECT_EQ(copy->Message(), "M");
        EXPECT_EQ(copy->Hyperlink(), "H");
        EXPECT_EQ(copy->DisplayNumber(), 3u);
        EXPECT_EQ(copy->QueryKey(), 11);
        EXPECT_EQ(copy->OpenRect(), changemark.OpenRect());
        EXPECT_EQ(copy->TypeCode(), MarkupEntityHyperChangemark);
    }
}

TEST_F(MarkupChangemark, NoteTextsTouchTheLayerAndAnimateTheOpenRectangle)
{
    CMarkupChangemark& changemark = NewChangemark(Box(0.1, 0.2, 0.3, 0.4));
    changemark.Properties().SetLayer(1);
    changemark.SetNoteTexts("T", "M", "H");
    // Setting the note texts marks the changemark's layer, index 1 named "Notes", as touched on
    // the page.
    EXPECT_EQ(m_page.m_touchedLayers, std::vector<std::string>{"Notes"});
    std::string title, message, hyperlink;
    EXPECT_TRUE(changemark.GetNoteTexts(title, message, hyperlink));
    EXPECT_EQ(title + message + hyperlink, "TMH");

    changemark.Draw(m_canvas, nullptr);
    m_canvas.Clear();
    // The draw above set the open rectangle, and the animation outlines that same rectangle with a
    // focus rectangle.
    changemark.AnimateOpen(m_canvas);
    EXPECT_EQ(m_canvas.CallsOf("DrawFocusRect").front().WorldRect(), changemark.OpenRect());
}

} // namespace
