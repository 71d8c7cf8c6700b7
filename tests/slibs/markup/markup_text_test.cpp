/*
 * Tests CMarkupText's tag writing and reading, its older record format, group merging, turning,
 * cloning and assignment during an edit. MarkupText builds texts in kFrame with fixed height, time
 * and face. Read parses a tag string and hands it to ReadTag. ReadOld feeds an older record
 * through ReadOldTag and can return the token that follows, showing where reading stopped.
 * ReadTextGlyphs adds a Windows canvas with a memory DC for measuring and a pixel picture. It
 * compares a text read from a tag, whose glyphs are made later, with the same characters set again
 * through SetText, across output, layout, drawing and editing.
 */
#include "markup_text.h"

#include "entity_format_testing.h"
#include "geometry_print.h"
#include "markup_token.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "test_page.h"
#include "text_caret.h"
#include "text_probe.h"
#include "win_canvas.h"
#include "win_canvas_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The frame is 0.4 wide and 0.1 high. Its top-left (0.2, 0.5) is the PT written in the tag.
const CDRect kFrame(CDPoint(0.2, 0.4), CDPoint(0.6, 0.5));

class MarkupText : public testing::Test
{
protected:
    // As the page's entity factory makes it.
    CMarkupText& NewText() { return AddNewEntity<CMarkupText>(m_page); }

    CMarkupText& Text(const std::string& content)
    {
        CMarkupText& text = NewText();
        text.AssignBounds(kFrame);
        CVectEntityProp& prop = text.Properties();
        prop.SetTextHeight(0.1);
        // The time appears as the TIME value in the expected tags.
        prop.SetTime(900000000);
        prop.SetFontFace("Arial");
        text.SetText(content);
        return text;
    }

    CMarkupText& Read(const std::string& tag, const CMarkupExtent& mapping = CMarkupExtent())
    {
        CMarkupText& text = NewText();
        // ParseTag's result is dereferenced without a check, so a tag string that fails to parse
        // does not reach ReadTag.
        text.ReadTag(*ParseTag(tag), mapping);
        return text;
    }

    // An older record with its attributes; the token after it.
    CMarkupText& ReadOld(const std::string& record, const CMarkupExtent& mapping, std::string* next = nullptr)
    {
        // Binary mode keeps line breaks in the record byte for byte, since the older format's text
        // runs to the line feed.
        std::istringstream in(record, std::ios::in | std::ios::binary);
        CMarkupText& text = NewText();
        text.ReadOldTag(in, mapping, 0);
        if (next != nullptr)
        {
            // Reading one token after the record shows whether ReadOldTag consumed exactly its own
            // record, e.g. "LINE".
            CMarkupToken token;
            token.Read(in);
            *next = token.Text();
        }
        return text;
    }

    CTestPage m_page{{{255, 0, 0}, {40, 40, 40}, {255, 255, 255}}, {{"markup", "reviewer"}}};
};

TEST_F(MarkupText, WritesItsTagByteForByte)
{
    // A plain text writes LWID 0 and SLANT 0. SIZE carries the text height 0.1, and SCHEMA 1
    // precedes the TEXT tag.
    EXPECT_EQ(WrittenTag(Text("ab")),
              "         < ASC  < EXT 0.2 0.4 0.6 0.5 > < COLOR 0 > < LWID 0 > < LNUM 0 > < TIME 900000000 >"
              " < FONT 'Arial'>\n"
              "            < PT 0.2 0.5 > < SLANT 0 >< SIZE 0 0.1 > < SCHEMA 1 >\n"
              "            <TEXT 'ab' > >\n");

    // Bold and framed travel as the line width and the fill; quotes, tabs,
    // line breaks and backslashes are escaped, in the text and the face.
    CMarkupText& text = Text("it's\ta\\b\r\nc\\");
    CVectEntityProp& prop = text.Properties();
    prop.SetBold(true);
    prop.SetItalic(true);
    prop.SetFramed(true);
    prop.SetFillColor(2);
    prop.SetLineWidth(0.004);
    prop.SetFontFace("O'Face\\");
    EXPECT_EQ(WrittenTag(text),
              "         < ASC  < EXT 0.2 0.4 0.6 0.5 > < COLOR 0 > < LWID 1 > < LNUM 0 > < FCOLOR 2 >"
              " < TIME 900000000 > < FONT 'O\\'Face\\\\'>\n"
              "            < PT 0.2 0.5 > < SLANT 1 >< SIZE 0 0.1 > < SCHEMA 1 >\n"
              "            <TEXT 'it\\'s\\ta\\\\b\\n\\nc\\\\' > >\n");
    // The weight's line width comes back; the fill stays as written.
    EXPECT_EQ(prop.LineWidth(), 0.004);
    // Writing must leave the line width set before it (0.004), not the LWID written.
    EXPECT_TRUE(prop.IsFilled());
}

TEST_F(MarkupText, WritingLeavesTheFillTellingFramedHiddenOrHighlighted)
{
    const struct
    {
        bool framed;
        bool hide;
        bool highlight;
        bool filled;
    } cases[] = {
        {false, false, false, false}, {true, false, false, true}, {false, true, false, true},
        {false, false, true, true},   {true, false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.framed << c.hide << c.highlight);
        CMarkupText& text = Text("a");
        CVectEntityProp& prop = text.Properties();
        prop.SetFilled(true);
        prop.SetFramed(c.framed);
        prop.SetHide(c.hide);
        prop.SetHighlight(c.highlight);
        WrittenTag(text);
        EXPECT_EQ(prop.IsFilled(), c.filled);
    }
}

TEST_F(MarkupText, WhatItWritesReadsBack)
{
    const struct
    {
        const char* content;
        const char* read;
        bool bold;
        bool italic;
        bool framed;
        const char* face;
    } cases[] = {
        {"ab", "ab", false, false, false, "Arial"},
        {"a\tb", "a\tb", true, false, false, "Times New Roman"},
        {"back\\slash", "back\\slash", false, true, false, "Arial"},
        {"trailing\\", "trailing\\", false, false, true, "Courier"},
        {"it's <here>", "it's <here>", true, true, true, "O'Face"},
        // A line break comes back as a carriage return.
        {"one\ntwo", "one\rtwo", false, false, false, "Arial"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.content);
        CMarkupText& text = Text(c.content);
        CVectEntityProp& prop = text.Properties();
        prop.SetBold(c.bold);
        prop.SetItalic(c.italic);
        prop.SetFramed(c.framed);
        prop.SetFontFace(c.face);
        prop.SetTextHeight(0.0375);
        // Two texts in one stream: a backslash at the end of the first
        // must not swallow the second.
        const std::string written = WrittenTag(text) + WrittenTag(Text("next"));
        std::istringstream in(written, std::ios::in | std::ios::binary);
        CMarkupText* copies[2] = {&NewText(), &NewText()};
        for (CMarkupText* copy : copies)
        {
            CMarkupTag tag;
            tag.Read(in);
            copy->ReadTag(tag, CMarkupExtent());
        }
        const CMarkupText& copy = *copies[0];
        const CVectEntityProp& read = copy.Properties();
        EXPECT_EQ(copy.Text(), c.read);
        EXPECT_EQ(std::string(read.FontFace()), c.face);
        EXPECT_EQ(read.IsBold(), c.bold);
        EXPECT_EQ(read.IsItalic(), c.italic);
        EXPECT_EQ(read.IsFramed(), c.framed);
        // Exact equality on 0.0375 requires the written height to carry enough digits to read back
        // the same double.
        EXPECT_EQ(read.TextHeight(), 0.0375);
        EXPECT_EQ(copy.Bounds(), kFrame);
        EXPECT_FALSE(copy.IsFitPending());
        EXPECT_EQ(copies[1]->Text(), "next");
    }
}

TEST_F(MarkupText, ReadsTheFrameFromTheAttributesAndTheRestFromItsOwnTags)
{
    const std::string head = "< ASC < EXT 0.1 0.2 0.3 0.4 > < LWID ";
    // PT 0.9 0.9 differs from EXT on purpose: the bounds must come from EXT alone.
    const std::string own = " > < PT 0.9 0.9 > < SIZE 0 0.05 > < FONT 'Arial' >";
    const struct
    {
        const char* lineWidth;
        const char* rest;
        bool bold;
        double width;
        const char* face;
        bool fitted;
    } cases[] = {
        {"0", " < SCHEMA 1 > >", false, 0.0, "Arial", false},
        {"0.5", " < SCHEMA 1 > >", true, 1e-8, "Arial", false},
        {"3", " < SCHEMA 1 > >", true, 1e-8, "Arial", false},
        // Without a schema, or schema 0: an old text in Courier New whose
        // frame fits its text at the next formatting.
        {"0", " >", false, 0.0, "Courier New", true},
        {"0", " < SCHEMA 0 > >", false, 0.0, "Courier New", true},
        {"0", " < SCHEMA 'one' > >", false, 0.0, "Courier New", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lineWidth << c.rest);
        CMarkupText& text = Read(head + c.lineWidth + own + c.rest);
        const CVectEntityProp& prop = text.Properties();
        EXPECT_EQ(text.Bounds(), CDRect(CDPoint(0.1, 0.2), CDPoint(0.3, 0.4)));
        EXPECT_EQ(prop.IsBold(), c.bold);
        EXPECT_EQ(prop.LineWidth(), c.width);
        EXPECT_EQ(std::string(prop.FontFace()), c.face);
        EXPECT_EQ(text.IsFitPending(), c.fitted);
        EXPECT_EQ(prop.TextHeight(), 0.05);
        EXPECT_FALSE(prop.IsItalic());
        EXPECT_EQ(text.Text(), "");
        EXPECT_EQ(text.Schema(), 1);
    }
}

TEST_F(MarkupText, AGroupOfTextsReadsAsOneWithTheAttributesOfTheFirst)
{
    const auto part = [](int colour, const char* content)
    {
        // Each part carries its own colour, so the test can show which part's attributes win.
        return std::string("< ASC < EXT 0.1 0.2 0.3 0.4 > < COLOR ") + std::to_string(colour) +
               " > < PT 0 0 > < SIZE 0 0.05 > < SCHEMA 1 > < TEXT '" + content + "' > >";
    };
    CMarkupText& text = Read("< GROUP < TYPE 0 > " + part(2, "a") + part(1, "b") + part(1, "c") + " >");
    // The parts' texts are joined in order, and the colour comes from the first part (2), not the
    // later ones (1).
    EXPECT_EQ(text.Text(), "abc");
    EXPECT_EQ(text.Properties().Color(), 2);
    text.UpdateTypeCode();
    EXPECT_EQ(text.TypeCode(), MarkupEntityText);
}

TEST_F(MarkupText, RefusesATagWithoutItsPointOrSizeAtTheTag)
{
    const std::string head = "   < ASC < EXT 0.1 0.2 0.3 0.4 > ";
    for (const char* own :
         {"< SIZE 0 0.05 >", "< PT 0 > < SIZE 0 0.05 >", "< PT 0 0 >", "< PT 0 0 > < SIZE 0 >",
          "< PT 0 0 > < SIZE 0 0 >", "< PT 0 0 > < SIZE 0 -0.1 >", "< PT 0 0 > < SIZE 0 1e999 >"})
    {
        SCOPED_TRACE(own);
        // Each case lacks a coordinate or value, or has a zero, negative or overflowing (1e999)
        // size. All are refused with the error offset at the ASC tag that holds them.
        EXPECT_EQ(ErrorOffset([&] { Read(head + own + " >"); }), static_cast<long>(head.find("ASC")));
    }
    // ErrorOffset gives -1 when the read succeeds.
    EXPECT_EQ(ErrorOffset([&] { Read(head + "< PT 0 0 > < SIZE 0 0.05 > >"); }), -1);
}

// The model holds no longer text than a native string reads back: the
// parts of a group, each a string of its own, are refused together past
// it, at the first part.
TEST_F(MarkupText, AGroupOfTextsLongerThanTheLongestIsRefused)
{
    const std::size_t longest = CMarkupText::kMaxTextLength;
    const std::string head = "< GROUP < TYPE 0 > ";
    const auto part = [](const std::string& content)
    { return "< ASC < EXT 0.1 0.2 0.3 0.4 > < PT 0 0 > < SIZE 0 0.05 > < SCHEMA 1 > < TEXT '" + content + "' > >"; };
    const std::string half(longest / 2, 'a');
    // Two halves fill the limit exactly and read as one text of that length.
    EXPECT_EQ(Read(head + part(half) + part(half) + " >").Text().size(), longest);
    // One character over is refused at the first part: head.size() is its '<', +1 the blank, +2
    // the 'A' of ASC.
    EXPECT_EQ(ErrorOffset([&] { Read(head + part(half) + part(half) + part("b") + " >"); }),
              static_cast<long>(head.size() + 2));
}

TEST_F(MarkupText, TurnsWithItsFrameAndIsTypeFourteen)
{
    CMarkupText& text = Text("a");
    text.Properties().SetAngle(270.0);
    // 270 + 180 wraps to 90. Turning the frame through 180 degrees about (0.5, 0.5) maps (0.2,
    // 0.4)-(0.6, 0.5) to (0.4, 0.5)-(0.8, 0.6).
    EXPECT_TRUE(text.RotateAbout(CDPoint(0.5, 0.5), CAngle(180.0)));
    EXPECT_EQ(text.Angle(), 90.0);
    ExpectNear(text.Bounds(), CDRect(CDPoint(0.4, 0.5), CDPoint(0.8, 0.6)));
    // A zero turn returns false and leaves both the angle and the frame as they were.
    EXPECT_FALSE(text.RotateAbout(CDPoint(0.5, 0.5), CAngle(0.0)));
    EXPECT_EQ(text.Angle(), 90.0);

    text.SetTypeCode(MarkupEntityUnformattedText);
    text.UpdateTypeCode();
    // UpdateTypeCode brings an unformatted text's code back to MarkupEntityText.
    EXPECT_EQ(text.TypeCode(), MarkupEntityText);
}

TEST_F(MarkupText, CopiesAreMarkupTextsOfTheSystemsSchema)
{
    CMarkupText& text = Text("abc");
    CVectorEntity* copy = text.Clone(&m_page);
    ASSERT_NE(dynamic_cast<CMarkupText*>(copy), nullptr);
    EXPECT_EQ(copy->Container(), &m_page);
    EXPECT_EQ(static_cast<CMarkupText*>(copy)->Text(), "abc");
    EXPECT_EQ(static_cast<CMarkupText*>(copy)->Schema(), 1);
    // Cloning onto the page records an undo step there.
    EXPECT_TRUE(m_page.CanUndo());
}

TEST_F(MarkupText, AssigningAnEmptyTextEndsTheEditEvenWithoutACanvas)
{
    CTextCaret caret;
    // The test holds its own reference, so the caret outlives the text's use of it and is released
    // at the end.
    caret.AddRef();
    CRecordingCanvas canvas(1000, 1000);
    CMarkupText& text = Text("abc");
    text.SetCaret(&caret);
    text.BeginEdit();
    text.Reformat(canvas);
    ASSERT_EQ(caret.ShowCount(), 1);

    // An undo restores without a canvas.
    const std::unique_ptr<CVectorEntity> empty = NewText().CloneDetached();
    // With no canvas, an empty assignment still ends the edit and drops the glyphs, but cannot
    // hide the caret, so its show count stays 1.
    text.Assign(*empty, nullptr);
    EXPECT_FALSE(text.IsEditing());
    EXPECT_EQ(text.GlyphCount(), 0);
    EXPECT_EQ(caret.ShowCount(), 1);

    text.SetCaret(&caret);
    text.BeginEdit();
    // With a canvas, the same assignment also hides the caret both in the caret object and on the
    // canvas.
    text.Assign(*empty, &canvas);
    EXPECT_EQ(caret.ShowCount(), 0);
    EXPECT_FALSE(canvas.CaretVisible());

    // A text with content keeps its caret's place.
    CMarkupText& source = Text("hello");
    const std::unique_ptr<CVectorEntity> snapshot = source.CloneDetached();
    // Assigning content during no edit leaves a reformat pending instead of laying the text out at
    // once.
    text.Assign(*snapshot, &canvas);
    EXPECT_EQ(text.Text(), "hello");
    EXPECT_TRUE(text.IsReformatPending());
    caret.Release();
}

TEST_F(MarkupText, ReadsTheOlderRecord)
{
    // The attribute record, the five values, 19 characters the record keeps
    // before the text, then the text.
    const std::string attributes = "1 1 0.002 0 40 0.1 0.1 0.5 0.4 ";
    // Size 40 gives a first part of 40/2-1 = 19 characters, the dashes, and a second part of 40-25
    // = 15. "Hello world" is shorter and ends at its line feed.
    const std::string record = attributes + "0 0 1 0 90-------------------Hello world\nLINE";
    const struct
    {
        double angle;
        double height;
        double textAngle;
    } cases[] = {
        {0.0, 0.25, 90.0},
        {180.0, 0.25, 270.0},
        {90.0, 0.5, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        std::string next;
        // The record height 1 fits 1/4 under the mapping's extent of 4 at 0 and 180 degrees and
        // 1/2 at 90. The text angle is the record's 90 plus the mapping angle, wrapped to 0..360.
        CMarkupText& text = ReadOld(record, CMarkupExtent(0, 0, 2, 4, c.angle), &next);
        EXPECT_EQ(text.Text(), "Hello world");
        EXPECT_EQ(text.Properties().TextHeight(), c.height);
        EXPECT_EQ(text.Angle(), c.textAngle);
        EXPECT_EQ(std::string(text.Properties().FontFace()), "Courier New");
        EXPECT_TRUE(text.IsFitPending());
        EXPECT_EQ(next, "LINE");
    }

    // An angle far below 0 still turns into the page's range.
    CMarkupText& turned = ReadOld(attributes + "0 0 1 0 -1000 text", CMarkupExtent());
    // -1000 + 3 * 360 = 80.
    EXPECT_EQ(turned.Angle(), 80.0);

    // Missing values keep their defaults: height 0.3, angle 0.
    CMarkupText& defaults = ReadOld(attributes + "LINE", CMarkupExtent());
    EXPECT_EQ(defaults.Properties().TextHeight(), 0.3);
    EXPECT_EQ(defaults.Angle(), 0.0);
}

TEST_F(MarkupText, ReadsOlderRecordsOfAnySizeWithinTheirLine)
{
    for (const int size : {1, 25, 26, 300, 100000})
    {
        SCOPED_TRACE(size);
        // The line holds exactly the record's two parts.
        const std::size_t first = size / 2 >= 1 ? static_cast<std::size_t>(size / 2 - 1) : 0;
        const std::size_t second = size > 25 ? static_cast<std::size_t>(size - 25) : 0;
        std::string line(first, '-');
        line.append(second, 'x');
        std::string next;
        const std::string record =
            "1 1 0.002 0 " + std::to_string(size) + " 0.1 0.1 0.5 0.4 0 0 1 0 0" + line + "\nLINE";
        CMarkupText& text = ReadOld(record, CMarkupExtent(), &next);
        EXPECT_TRUE(text.Text() == std::string(second, 'x')) << text.Text().size();
        EXPECT_EQ(next, "LINE");
    }
    // A short line ends both parts; the record stops before the line feed.
    std::string next;
    // Size 300 asks for 149 characters before the text, but the line ends after " short", so the
    // text is empty and the next token is still "LINE".
    EXPECT_EQ(ReadOld("1 1 0.002 0 300 0.1 0.1 0.5 0.4 0 0 1 0 0 short\nLINE", CMarkupExtent(), &next).Text(),
              "");
    EXPECT_EQ(next, "LINE");
}

// An older record may say it is longer than any text: its text is read up
// to the longest, and a longer one refused at the last token read.
TEST_F(MarkupText, RefusesAnOlderTextLongerThanTheLongest)
{
    const std::size_t longest = CMarkupText::kMaxTextLength;
    // The extra 26 over the limit make the second part 25 + 1 longer than the 25 subtracted, i.e.
    // one character past the limit.
    const int size = static_cast<int>(longest) + 26;
    const std::string attributes = "1 1 0.002 0 " + std::to_string(size) + " 0.1 0.1 0.5 0.4 0 0 1 0 90";
    const std::string first(static_cast<std::size_t>(size / 2 - 1), '-');
    std::string next;
    EXPECT_TRUE(ReadOld(attributes + first + std::string(longest, 'x') + "\nLINE", CMarkupExtent(), &next).Text() ==
                std::string(longest, 'x'));
    EXPECT_EQ(next, "LINE");
    // With one character too many, the error lands at "90", the last token read before the text.
    EXPECT_EQ(ErrorOffset([&] { ReadOld(attributes + first + std::string(longest + 1, 'x'), CMarkupExtent()); }),
              static_cast<long>(attributes.find("90")));
}

TEST_F(MarkupText, RefusesAnOlderRecordBelowOneCharacter)
{
    const std::string record = "1 1 0.002 0 0 0.1 0.1 0.5 0.4 0 0 1 0 90 text";
    // Size 0 is below one character and is refused at the same "90".
    EXPECT_EQ(ErrorOffset([&] { ReadOld(record, CMarkupExtent()); }), static_cast<long>(record.find("90")));
    // A height of 0 is no height.
    const std::string flat = "1 1 0.002 0 40 0.1 0.1 0.5 0.4 0 0 0 0 90 text";
    EXPECT_EQ(ErrorOffset([&] { ReadOld(flat, CMarkupExtent()); }), static_cast<long>(flat.find("90")));
}

} // namespace

namespace
{

// A text read from a file keeps its characters as written until something
// needs its glyphs; the same text with its glyphs made at once (as set or
// typed) must lay out, draw, edit, copy and write the same.
class ReadTextGlyphs : public MarkupText
{
protected:
    void SetUp() override
    {
        // A memory DC compatible with the screen, used only to measure text. TearDown deletes it.
        m_measure = CreateCompatibleDC(nullptr);
        wincanvastest::Wire(m_canvas, m_picture);
        m_canvas.SetMeasureContext(m_measure);
        m_caret.AddRef();
    }
    void TearDown() override
    {
        m_caret.Release();
        // The system font is selected back into both DCs before the measuring DC is deleted. The
        // font the picture's DC was using is deleted as it is replaced.
        m_canvas.SelectFontHandle(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
        DeleteObject(SelectObject(m_picture.DC(), GetStockObject(SYSTEM_FONT)));
        DeleteDC(m_measure);
    }

    // The tag read, then its characters set again: glyphs from the start.
    CMarkupText& ReadAndSet(const std::string& tag)
    {
        CMarkupText& text = Read(tag);
        // Setting the same characters again makes the glyphs at once, as text that is set or typed
        // would have.
        text.SetText(text.Text());
        return text;
    }

    std::vector<uint32_t> Drawn(CVectorEntity& text)
    {
        // The picture is cleared to white before each draw, so two drawings compare only what the
        // text painted.
        m_picture.Clear(0xFFFFFF);
        text.Draw(m_canvas, nullptr);
        return m_picture.Pixels();
    }

    wincanvastest::CPicture m_picture{300, 300};
    CWinCanvas m_canvas;
    HDC m_measure = nullptr;
    CTextCaret m_caret;
};

const char* const kReadTexts[] = {
    // Wrapped in its frame, with a line break and a tab.
    "< ASC < EXT 0.1 0.5 0.6 0.7 > < COLOR 1 > < PT 0 0 > < SIZE 0 0.05 > < FONT 'Arial' > < SCHEMA 1 >"
    " < TEXT 'one two three four five six seven\\neight\\tnine' > >",
    // An old text: Courier New, its frame fitted to the text.
    "< ASC < EXT 0.2 0.2 0.3 0.3 > < PT 0 0 > < SIZE 0 0.04 > < TEXT 'fitted to\\nits text' > >",
    // Turned, bold and framed, with a character that is kept as a blank.
    "< ASC < EXT 0.5 0.1 0.7 0.8 > < COLOR 1 > < LWID 1 > < FCOLOR 2 > < ORIENT 90 > < PT 0 0 > < SIZE 0 "
    "0.05 >"
    " < FONT 'Times New Roman' > < SCHEMA 1 > < TEXT 'turned\x01text' > >",
    // A group whose texts join.
    "< GROUP < TYPE 0 > < ASC < EXT 0.1 0.1 0.9 0.3 > < PT 0 0 > < SIZE 0 0.06 > < SCHEMA 1 > < TEXT 'first "
    "' > >"
    " < ASC < EXT 0.1 0.1 0.9 0.3 > < PT 0 0 > < SIZE 0 0.06 > < SCHEMA 1 > < TEXT 'second' > > >",
};

TEST_F(ReadTextGlyphs, WritesCopiesLaysOutAndDrawsAsTheSameTextWithItsGlyphs)
{
    for (const char* tag : kReadTexts)
    {
        SCOPED_TRACE(tag);
        CMarkupText& read = Read(tag);
        CMarkupText& set = ReadAndSet(tag);
        ASSERT_FALSE(read.Text().empty());

        // Before any layout: what is written, and copies.
        EXPECT_EQ(WrittenTag(read), WrittenTag(set));
        EXPECT_EQ(read.GlyphCount(), set.GlyphCount());
        const std::unique_ptr<CVectorEntity> copy = read.CloneDetached();
        EXPECT_EQ(WrittenTag(*copy), WrittenTag(set));

        const std::vector<uint32_t> picture = Drawn(set);
        EXPECT_EQ(Drawn(read), picture);
        EXPECT_EQ(Drawn(*copy), picture);
        // At least one pixel differs from the first, so the text really drew something.
        EXPECT_NE(std::count(picture.begin(), picture.end(), picture.front()),
                  std::ptrdiff_t(picture.size()));
        EXPECT_EQ(RunTexts(read), RunTexts(set));
        EXPECT_EQ(RunTexts(*copy->AsText()), RunTexts(set));
        EXPECT_GT(set.Runs().size(), 0u);
        EXPECT_EQ(read.Bounds(), set.Bounds());
        // Writing again after drawing catches a change that layout, such as fitting an older
        // frame, would make to the read text alone.
        EXPECT_EQ(WrittenTag(read), WrittenTag(set));
    }
}

TEST_F(ReadTextGlyphs, EditsAsTheSameTextWithItsGlyphs)
{
    for (const char* tag : kReadTexts)
    {
        SCOPED_TRACE(tag);
        CMarkupText& read = Read(tag);
        CMarkupText& set = ReadAndSet(tag);
        // The caret stands before the first glyph, as a text set leaves it.
        EXPECT_EQ(read.Caret(), read.Elements().begin());
        EXPECT_EQ(read.Elements().size(), set.Elements().size());

        for (CMarkupText* text : {&read, &set})
        {
            // Both texts take the same caret and the same key sequence, so any difference
            // afterwards comes from how their glyphs were made.
            text->SetCaret(&m_caret);
            text->BeginEdit();
            text->CaretRight(m_canvas);
            text->CaretRight(m_canvas);
            text->CaretDown(m_canvas);
            text->InsertChar(&m_canvas, 'x', true);
            text->DeleteChar(m_canvas, 1);
            text->CaretEnd(m_canvas);
            text->InsertChar(&m_canvas, 'y', true);
            text->EndEdit();
        }
        EXPECT_EQ(read.Text(), set.Text());
        // The caret's position and side are compared as well as the text, since an edit on
        // different glyphs could leave the same characters with the caret elsewhere.
        EXPECT_EQ(CaretIndex(read), CaretIndex(set));
        EXPECT_EQ(read.CaretAfter(), set.CaretAfter());
        EXPECT_EQ(RunTexts(read), RunTexts(set));
        EXPECT_EQ(read.Bounds(), set.Bounds());
        EXPECT_EQ(Drawn(read), Drawn(set));
        EXPECT_EQ(WrittenTag(read), WrittenTag(set));
    }
}

} // namespace
