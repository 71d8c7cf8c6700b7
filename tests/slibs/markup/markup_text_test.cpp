#include "markup_text.h"

#include "entity_format_testing.h"
#include "geometry_print.h"
#include "markup_token.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "test_page.h"
#include "text_caret.h"
#include "text_probe.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{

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
        prop.SetTime(900000000);
        prop.SetFontFace("Arial");
        text.SetText(content);
        return text;
    }

    CMarkupText& Read(const std::string& tag, const CMarkupExtent& mapping = CMarkupExtent())
    {
        CMarkupText& text = NewText();
        text.ReadTag(*ParseTag(tag), mapping);
        return text;
    }

    // An older record with its attributes; the token after it.
    CMarkupText& ReadOld(const std::string& record, const CMarkupExtent& mapping, std::string* next = nullptr)
    {
        std::istringstream in(record, std::ios::in | std::ios::binary);
        CMarkupText& text = NewText();
        text.ReadOldTag(in, mapping, 0);
        if (next != nullptr)
        {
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
        EXPECT_EQ(read.TextHeight(), 0.0375);
        EXPECT_EQ(copy.Bounds(), kFrame);
        EXPECT_FALSE(copy.IsFitPending());
        EXPECT_EQ(copies[1]->Text(), "next");
    }
}

TEST_F(MarkupText, ReadsTheFrameFromTheAttributesAndTheRestFromItsOwnTags)
{
    const std::string head = "< ASC < EXT 0.1 0.2 0.3 0.4 > < LWID ";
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
        return std::string("< ASC < EXT 0.1 0.2 0.3 0.4 > < COLOR ") + std::to_string(colour) +
               " > < PT 0 0 > < SIZE 0 0.05 > < SCHEMA 1 > < TEXT '" + content + "' > >";
    };
    CMarkupText& text = Read("< GROUP < TYPE 0 > " + part(2, "a") + part(1, "b") + part(1, "c") + " >");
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
        EXPECT_EQ(ErrorOffset([&] { Read(head + own + " >"); }), static_cast<long>(head.find("ASC")));
    }
    EXPECT_EQ(ErrorOffset([&] { Read(head + "< PT 0 0 > < SIZE 0 0.05 > >"); }), -1);
}

TEST_F(MarkupText, TurnsWithItsFrameAndIsTypeFourteen)
{
    CMarkupText& text = Text("a");
    text.Properties().SetAngle(270.0);
    EXPECT_TRUE(text.RotateAbout(CDPoint(0.5, 0.5), CAngle(180.0)));
    EXPECT_EQ(text.Angle(), 90.0);
    ExpectNear(text.Bounds(), CDRect(CDPoint(0.4, 0.5), CDPoint(0.8, 0.6)));
    EXPECT_FALSE(text.RotateAbout(CDPoint(0.5, 0.5), CAngle(0.0)));
    EXPECT_EQ(text.Angle(), 90.0);

    text.SetTypeCode(MarkupEntityUnformattedText);
    text.UpdateTypeCode();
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
    EXPECT_TRUE(m_page.CanUndo());
}

TEST_F(MarkupText, AssigningAnEmptyTextEndsTheEditEvenWithoutACanvas)
{
    CTextCaret caret;
    caret.AddRef();
    CRecordingCanvas canvas(1000, 1000);
    CMarkupText& text = Text("abc");
    text.SetCaret(&caret);
    text.BeginEdit();
    text.Reformat(canvas);
    ASSERT_EQ(caret.ShowCount(), 1);

    // An undo restores without a canvas.
    const std::unique_ptr<CVectorEntity> empty = NewText().CloneDetached();
    text.Assign(*empty, nullptr);
    EXPECT_FALSE(text.IsEditing());
    EXPECT_EQ(text.GlyphCount(), 0);
    EXPECT_EQ(caret.ShowCount(), 1);

    text.SetCaret(&caret);
    text.BeginEdit();
    text.Assign(*empty, &canvas);
    EXPECT_EQ(caret.ShowCount(), 0);
    EXPECT_FALSE(canvas.CaretVisible());

    // A text with content keeps its caret's place.
    CMarkupText& source = Text("hello");
    const std::unique_ptr<CVectorEntity> snapshot = source.CloneDetached();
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
    EXPECT_EQ(ReadOld("1 1 0.002 0 300 0.1 0.1 0.5 0.4 0 0 1 0 0 short\nLINE", CMarkupExtent(), &next).Text(),
              "");
    EXPECT_EQ(next, "LINE");
}

TEST_F(MarkupText, RefusesAnOlderRecordBelowOneCharacter)
{
    const std::string record = "1 1 0.002 0 0 0.1 0.1 0.5 0.4 0 0 1 0 90 text";
    EXPECT_EQ(ErrorOffset([&] { ReadOld(record, CMarkupExtent()); }), static_cast<long>(record.find("90")));
    // A height of 0 is no height.
    const std::string flat = "1 1 0.002 0 40 0.1 0.1 0.5 0.4 0 0 0 0 90 text";
    EXPECT_EQ(ErrorOffset([&] { ReadOld(flat, CMarkupExtent()); }), static_cast<long>(flat.find("90")));
}

} // namespace
