#include "entity_note.h"
#include "vector_entity.h"
#include "xml_redline_testing.h"
#include "xml_redline_walk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sstream>
#include <streambuf>

using testing::HasSubstr;
using testing::Not;

namespace
{

std::string Indent(int depth)
{
    std::string indent(static_cast<std::size_t>(depth) * 4 + 1, ' ');
    indent[0] = '\n';
    return indent;
}

// An entity of the kind with the common attributes, written by the function.
EntityWriter OneEntity(int code, const std::function<void(CXmlRedlineIO&, CPersistNode&)>& body)
{
    return [code, body](CXmlRedlineIO& io, CPersistNode& entities)
    {
        CPersistNodePtr entity = io.WriteEntity(entities, nullptr, code);
        ASSERT_NE(entity, nullptr);
        body(io, *entity);
        io.EndEntity(*entity);
    };
}

// Fails on seeking, as a pipe does.
class CAppendOnlyBuffer : public std::streambuf
{
public:
    std::string m_text;

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof())
            m_text += traits_type::to_char_type(c);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        m_text.append(s, static_cast<std::size_t>(n));
        return n;
    }
};

} // namespace

TEST_F(XmlRedlineTest, EveryKindWritesTheGoldenFileWhichReadsBackToTheSameBytes)
{
    std::ostringstream out;
    {
        CXmlRedlineIO io;
        WriteEveryKind(io, out);
    }
    const std::string golden = FileBytes(XmlData("every_kind.xml"));
    if (out.str() != golden)
        std::ofstream("every_kind.actual.xml", std::ios::binary) << out.str();
    EXPECT_EQ(out.str(), golden) << "written beside the test as every_kind.actual.xml";

    // It validates when read from the file, and every value read writes the
    // same bytes again.
    CXmlRedlineIO reader;
    CPersistNodePtr root = reader.OpenRead(XmlData("every_kind.xml"));
    ASSERT_NE(root, nullptr);
    CXmlRedlineIO writer;
    std::ostringstream copy;
    EXPECT_TRUE(CopyXmlDocument(reader, *root, writer, copy));
    EXPECT_EQ(copy.str(), golden);
}

TEST_F(XmlRedlineTest, LayoutOfTheWriter)
{
    const struct
    {
        const char* name;
        EntityWriter write;
        std::string expected;
    } cases[] = {
        {"an empty page closes Entities on the next line", [](CXmlRedlineIO&, CPersistNode&) {},
         "<Entities>" + Indent(3) + "</Entities>" + Indent(2) + "</Page>"},
        {"type code 0 leaves an empty indentation line",
         [](CXmlRedlineIO& io, CPersistNode& entities)
         { EXPECT_EQ(io.WriteEntity(entities, nullptr, 0), nullptr); },
         "<Entities>" + Indent(4) + Indent(3) + "</Entities>"},
        {"type code 16 as well",
         [](CXmlRedlineIO& io, CPersistNode& entities)
         { EXPECT_EQ(io.WriteEntity(entities, nullptr, 16), nullptr); },
         "<Entities>" + Indent(4) + Indent(3) + "</Entities>"},
        {"a polyline without points",
         OneEntity(MarkupEntityPolyline, [](CXmlRedlineIO& io, CPersistNode& entity)
                   { EXPECT_TRUE(io.WritePointList(entity, {})); }),
         "<Polyline>" + Indent(5) + "<PointList pointcount=\"0\">" + Indent(5) + "</PointList>" + Indent(4) +
             "</Polyline>"},
        {"an all-zero saved view",
         OneEntity(MarkupEntityChangemark, [](CXmlRedlineIO& io, CPersistNode& entity)
                   { EXPECT_TRUE(io.WriteSavedView(entity, {})); }),
         "<SavedView enableCCR=\"false\" invert=\"false\" monochrome=\"false\" orientation=\"0\" "
         "rastermode=\"sample\" viewedpage=\"0\">" +
             Indent(6) + "<Clipwindow>" + Indent(7) + "<Left>0.000000</Left>" + Indent(7) +
             "<Bottom>0.000000</Bottom>" + Indent(7) + "<Right>0.000000</Right>" + Indent(7) +
             "<Top>0.000000</Top>" + Indent(6) + "</Clipwindow>" + Indent(6) + "<BackgroundRGB>" + Indent(7) +
             "<Red>0</Red>" + Indent(7) + "<Green>0</Green>" + Indent(7) + "<Blue>0</Blue>" + Indent(6) +
             "</BackgroundRGB>" + Indent(6) + "<ForegroundRGB>" + Indent(7) + "<Red>0</Red>" + Indent(7) +
             "<Green>0</Green>" + Indent(7) + "<Blue>0</Blue>" + Indent(6) + "</ForegroundRGB>" + Indent(6) +
             "<Imagelayerstates layercount=\"0\">" + Indent(7) + "<State32BitBlock>0</State32BitBlock>" +
             Indent(6) + "</Imagelayerstates>" + Indent(5) + "</SavedView>" + Indent(4) + "</Changemark>"},
        {"a text with a line feed, a backslash and an ampersand on one line",
         [](CXmlRedlineIO& io, CPersistNode& entities)
         {
             CPersistNodePtr text = io.WriteEntity(entities, nullptr, MarkupEntityUnformattedText);
             io.WriteString(*text, "one\ntwo\\three & four");
             io.EndEntity(*text);
         },
         "<String>one\\ntwo\\\\three &amp; four</String>"},
        {"empty texts are empty elements, all three note texts written",
         OneEntity(MarkupEntityChangemark, [](CXmlRedlineIO& io, CPersistNode& entity)
                   { EXPECT_TRUE(io.WriteNote(entity, "", "", "")); }),
         "<Changemark>" + Indent(5) + "<Title/>" + Indent(5) + "<Message/>" + Indent(5) + "<Hyperlink/>" +
             Indent(4) + "</Changemark>"},
        {"control characters become blanks",
         [](CXmlRedlineIO& io, CPersistNode& entities)
         {
             CPersistNodePtr text = io.WriteEntity(entities, nullptr, MarkupEntityUnformattedText);
             io.WriteString(*text, std::string("a\x01"
                                               "b\x0C"
                                               "c\x1F",
                                               6));
             io.EndEntity(*text);
         },
         "<String>a b c </String>"},
    };
    for (const auto& c : cases)
    {
        const std::string written = WriteXmlPage(c.write);
        EXPECT_THAT(written, HasSubstr(c.expected)) << c.name;
        EXPECT_EQ(written.back(), '\n') << c.name;
        EXPECT_NE(XmlReadBack(written).root, nullptr) << c.name << ": the file reads";
    }
}

TEST_F(XmlRedlineTest, NumbersAndIndentationOfAnySizeAreWrittenWhole)
{
    char expected[400];
    std::snprintf(expected, sizeof expected, "<Left>%f</Left>", 1e300);
    const std::string written =
        WriteXmlPage(OneEntity(MarkupEntityRectangle, [](CXmlRedlineIO& io, CPersistNode& e)
                               { io.WriteExtents(e, 1e300, -1e300, 0.5, 1.0); }));
    EXPECT_THAT(written, HasSubstr(expected));

    // Groups 70 deep indent past 63 levels.
    const std::string deep = WriteXmlPage(
        [](CXmlRedlineIO& io, CPersistNode& entities)
        {
            std::vector<CPersistNodePtr> open;
            CPersistNode* parent = &entities;
            for (int i = 0; i < 70; ++i)
            {
                open.push_back(io.WriteEntity(*parent, nullptr, MarkupEntityGroup));
                open.push_back(io.WriteEntities(*open.back()));
                parent = open.back().get();
            }
            for (auto node = open.rbegin(); node != open.rend(); node += 2)
            {
                io.EndEntities(**node);
                io.EndEntity(**(node + 1));
            }
        });
    EXPECT_THAT(deep, HasSubstr(Indent(4 + 139) + "</Entities>"));
    EXPECT_THAT(deep, HasSubstr(Indent(3) + "</Entities>" + Indent(2) + "</Page>"));
}

TEST_F(XmlRedlineTest, WhereTheDocumentGoes)
{
    // Over the stream from its start.
    {
        std::ostringstream out("old bytes that are overwritten");
        CXmlRedlineIO io;
        CPersistNodePtr root = io.CreateDocument("x", out);
        io.WriteHeader(*root, 5, 1, 1, 0, "English", "USA");
        io.WritePages(*root, 0);
        io.WriteDocument(*root);
        EXPECT_EQ(out.str().rfind("<?xml", 0), 0u);
    }
    // Where it stands when the stream cannot seek.
    {
        CAppendOnlyBuffer buffer;
        std::ostream out(&buffer);
        out << "before|";
        CXmlRedlineIO io;
        CPersistNodePtr root = io.CreateDocument("x", out);
        io.WriteHeader(*root, 5, 1, 1, 0, "English", "USA");
        io.WritePages(*root, 0);
        io.WriteDocument(*root);
        EXPECT_TRUE(out.good());
        EXPECT_EQ(buffer.m_text.rfind("before|<?xml", 0), 0u);
        EXPECT_EQ(buffer.m_text.back(), '\n');
    }
    // Nothing when the walk stopped before the pages.
    {
        std::ostringstream out("the old file");
        CXmlRedlineIO io;
        CPersistNodePtr root = io.CreateDocument("x", out);
        io.WriteHeader(*root, 5, 1, 1, 0, "English", "USA");
        io.WriteDocument(*root);
        EXPECT_EQ(out.str(), "the old file");
    }
}

TEST_F(XmlRedlineTest, HandlesOfAnotherImplementationAreRefused)
{
    class COtherNode : public CPersistNode
    {
    };
    COtherNode other;
    std::ostringstream out;
    CXmlRedlineIO io;
    ASSERT_NE(io.CreateDocument("x", out), nullptr);
    EXPECT_FALSE(io.WriteHeader(other, 5, 1, 1, 0, "", ""));
    EXPECT_EQ(io.WriteEntity(other, nullptr, MarkupEntityLine), nullptr);
    EXPECT_FALSE(io.WriteExtents(other, 0, 0, 1, 1));
    int count = 0;
    EXPECT_EQ(io.ReadPages(other, count), nullptr);
    // One object serves one read or one write.
    EXPECT_EQ(io.CreateDocument("y", out), nullptr);
    EXPECT_EQ(io.OpenReadMemory(FileBytes(XmlData("every_kind.xml"))), nullptr);
}

TEST_F(XmlRedlineTest, ValuesComeBackAsTheReadersTakeThem)
{
    const std::string written = WriteXmlPage(
        [](CXmlRedlineIO& io, CPersistNode& entities)
        {
            CPersistNodePtr line = io.WriteEntity(entities, nullptr, MarkupEntityLine);
            io.WriteEntityAttributes(*line, 1, 0.05, 5, 2, 3000000000, "a\\qb\\");
            io.WritePointList(*line, {CDPoint(0.1234567, 0.5)});
            io.EndEntity(*line);
            CPersistNodePtr mark = io.WriteEntity(entities, nullptr, MarkupEntityChangemark);
            io.WriteNote(*mark, "title", "first\nsecond", "");
            io.EndEntity(*mark);
        });
    EXPECT_THAT(written, HasSubstr("linestyle=\"continuous\""));
    EXPECT_THAT(written, HasSubstr("linewidth=\"0.048000\""));
    EXPECT_THAT(written, HasSubstr("<Message>first\\nsecond</Message>"));

    XmlReadBack read(written);
    CPersistNodePtr line = read.Entity(0);
    ASSERT_NE(line, nullptr);
    int colour = 0, style = 0, layer = 0;
    double width = 0.0;
    std::time_t time = 0;
    std::string author;
    ASSERT_TRUE(read.io.ReadEntityAttributes(*line, colour, width, style, layer, time, author));
    EXPECT_EQ(style, 1);
    EXPECT_EQ(width, 0.048);
    EXPECT_EQ(time, 3000000000);
    EXPECT_EQ(author, "a\\qb\\");
    std::vector<CDPoint> points;
    ASSERT_TRUE(read.io.ReadPointList(*line, points));
    EXPECT_EQ(points, std::vector<CDPoint>{CDPoint(0.123457, 0.5)});

    CPersistNodePtr mark = read.Entity(1);
    ASSERT_NE(mark, nullptr);
    std::string title, message, hyperlink = "unchanged";
    ASSERT_TRUE(read.io.ReadNote(*mark, title, message, hyperlink));
    EXPECT_EQ(title, "title");
    EXPECT_EQ(message, "first\nsecond");
    EXPECT_EQ(hyperlink, "");
}

TEST_F(XmlRedlineTest, HeaderNumbersKeepTheirThirtyTwoBits)
{
    std::ostringstream out;
    {
        CXmlRedlineIO io;
        CPersistNodePtr root = io.CreateDocument("x", out);
        io.WriteHeader(*root, 5, 1, 1, 4294967295u, "English", "USA");
        CPersistNodePtr table = io.WriteLayerTable(*root, 1, 0);
        io.WriteLayerEntry(*table, 0, "", "", false, 3000000000);
        io.EndLayerTable(*table);
        CPersistNodePtr palette = io.WritePalette(*root, 0);
        io.EndPalette(*palette);
        CPersistNodePtr pages = io.WritePages(*root, 0);
        io.EndPages(*pages);
        io.WriteDocument(*root);
    }
    XmlReadBack read(out.str());
    ASSERT_NE(read.root, nullptr);
    int major = 0, minor = 0, revision = 0;
    unsigned cookie = 0;
    std::string language, region;
    ASSERT_TRUE(read.io.ReadHeader(*read.root, major, minor, revision, cookie, language, region));
    EXPECT_EQ(cookie, 4294967295u);
    int count = 0, current = 0;
    CPersistNodePtr table = read.io.ReadLayerTable(*read.root, count, current);
    ASSERT_NE(table, nullptr);
    std::string name = "x", author = "y";
    bool visible = true;
    std::time_t time = 0;
    // Empty texts read as empty, not as missing.
    ASSERT_TRUE(read.io.ReadLayerEntry(*table, 0, name, author, visible, time));
    EXPECT_EQ(name, "");
    EXPECT_EQ(author, "");
    EXPECT_FALSE(visible);
    EXPECT_EQ(time, 3000000000);
}

TEST_F(XmlRedlineTest, ImageLayerStatesGoInBlocksOfThirtyTwo)
{
    std::vector<uint8_t> forty;
    for (int i = 0; i < 40; ++i)
        forty.push_back(i % 3 == 0 ? 1 : 0);
    uint32_t first = 0;
    for (int k = 0; k < 32; k += 3)
        first |= uint32_t(1) << k;
    const struct
    {
        std::vector<uint8_t> states;
        std::string blocks;
    } cases[] = {
        {forty, "<Imagelayerstates layercount=\"40\">" + Indent(7) + "<State32BitBlock>" +
                    std::to_string(first) + "</State32BitBlock>" + Indent(7) +
                    "<State32BitBlock>146</State32BitBlock>" + Indent(6) + "</Imagelayerstates>"},
        {{},
         "<Imagelayerstates layercount=\"0\">" + Indent(7) + "<State32BitBlock>0</State32BitBlock>" +
             Indent(6) + "</Imagelayerstates>"},
    };
    for (const auto& c : cases)
    {
        CEntityNote note;
        note.m_layerStates = c.states;
        const std::string written =
            WriteXmlPage(OneEntity(MarkupEntityChangemark, [&](CXmlRedlineIO& io, CPersistNode& entity)
                                   { io.WriteSavedView(entity, note); }));
        EXPECT_THAT(written, HasSubstr(c.blocks));
        XmlReadBack read(written);
        CPersistNodePtr mark = read.Entity();
        ASSERT_NE(mark, nullptr);
        CEntityNote back;
        ASSERT_TRUE(read.io.ReadSavedView(*mark, back));
        EXPECT_EQ(back.m_layerStates, c.states);
        EXPECT_EQ(back.m_ccrMode, 1);
    }
}

TEST_F(XmlRedlineTest, CharactersOfTheCodePageSurviveARoundTrip)
{
    const std::string text = "\x80 \x93quoted\x94 caf\xE9 \x91single\x92";
    const std::string written = WriteXmlPage(
        [&](CXmlRedlineIO& io, CPersistNode& entities)
        {
            CPersistNodePtr entity = io.WriteEntity(entities, nullptr, MarkupEntityUnformattedText);
            io.WriteString(*entity, text);
            io.EndEntity(*entity);
        });
    EXPECT_THAT(written, HasSubstr("<String>\xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D caf\xC3\xA9"));
    XmlReadBack read(written);
    CPersistNodePtr entity = read.Entity();
    ASSERT_NE(entity, nullptr);
    std::string back;
    ASSERT_TRUE(read.io.ReadString(*entity, 0, back));
    EXPECT_EQ(back, text);
}

TEST_F(XmlRedlineTest, ManyAmpersandsAreNotEntityExpansions)
{
    const std::string text(20000, '&');
    XmlReadBack read(WriteXmlPage(
        [&](CXmlRedlineIO& io, CPersistNode& entities)
        {
            CPersistNodePtr entity = io.WriteEntity(entities, nullptr, MarkupEntityUnformattedText);
            io.WriteString(*entity, text);
            io.EndEntity(*entity);
        }));
    CPersistNodePtr entity = read.Entity();
    ASSERT_NE(entity, nullptr);
    std::string back;
    ASSERT_TRUE(read.io.ReadString(*entity, 0, back));
    EXPECT_EQ(back, text);
}
