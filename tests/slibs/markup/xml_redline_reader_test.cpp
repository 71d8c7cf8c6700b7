#include "entity_format_testing.h"
#include "entity_note.h"
#include "markup_entity_group.h"
#include "markup_extent.h"
#include "markup_kinds.h"
#include "vector_entity.h"
#include "xml_redline_testing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

namespace
{

const char* const kLine =
    "<Line colorindex=\"0\" linewidth=\"0.01\" linestyle=\"dot\" layerindex=\"0\" time=\"5\" "
    "author=\"r\" arrowtype=\"slash\" arrowends=\"firstend\"><PointList pointcount=\"2\">"
    "<Point><x>0.5</x><y>0.5</y></Point><Point><x>0.6</x><y>0.5</y></Point></PointList>"
    "</Line>";

std::string PointList(const std::string& count, int present)
{
    std::string list = "<PointList pointcount=\"" + count + "\">";
    for (int i = 0; i < present; ++i)
        list += "<Point><x>0." + std::to_string(i + 1) + "</x><y>0.5</y></Point>";
    return list + "</PointList>";
}

std::string Line(const std::string& points)
{
    return "<Line colorindex=\"0\" linewidth=\"0.01\" linestyle=\"dot\" layerindex=\"0\" time=\"5\" "
           "author=\"r\" "
           "arrowtype=\"none\" arrowends=\"none\">" +
           points + "</Line>";
}

std::string LayerEntry(int index, const std::string& visible = "true")
{
    return "<LayerEntry layerindex=\"" + std::to_string(index) + "\"><LayerName>layer " +
           std::to_string(index) + "</LayerName><LayerAuthor>r</LayerAuthor><Visible>" + visible +
           "</Visible><Lastmodified>1</Lastmodified></LayerEntry>";
}

// The name of the first layer of a document that reads; nothing when it
// does not read.
std::optional<std::string> FirstLayerName(const std::string& document)
{
    XmlReadBack read(document);
    if (read.root == nullptr)
        return std::nullopt;
    int count = 0, current = 0;
    CPersistNodePtr table = read.io.ReadLayerTable(*read.root, count, current);
    std::string name, author;
    bool visible = false;
    std::time_t time = 0;
    if (table == nullptr || !read.io.ReadLayerEntry(*table, 0, name, author, visible, time))
        return std::nullopt;
    return name;
}

std::string SavedView(const std::string& rasterMode, const std::string& orientation,
                      const std::string& blocks, const std::string& count)
{
    return "<Changemark colorindex=\"0\" linewidth=\"0.01\" linestyle=\"dot\" layerindex=\"0\" time=\"5\" "
           "author=\"r\"><Extents><Left>0.1</Left><Bottom>0.1</Bottom><Right>0.2</Right><Top>0.2</Top></"
           "Extents>"
           "<SavedView rastermode=\"" +
           rasterMode + "\" orientation=\"" + orientation +
           "\" monochrome=\"1\" invert=\"FALSE\" viewedpage=\"2\" enableCCR=\"true\">"
           "<Clipwindow><Left>0.1</Left><Bottom>0.2</Bottom><Right>0.3</Right><Top>0.4</Top></Clipwindow>"
           "<BackgroundRGB><Red>1</Red><Green>2</Green><Blue>3</Blue></BackgroundRGB>"
           "<ForegroundRGB><Red>4</Red><Green>5</Green><Blue>6</Blue></ForegroundRGB>"
           "<Imagelayerstates layercount=\"" +
           count + "\">" + blocks + "</Imagelayerstates></SavedView><Title>t</Title></Changemark>";
}

// The first page's entities read as the page reader reads them.
void ReadFirstPage(XmlReadBack& read)
{
    CKindsPage page({{255, 0, 0}}, {{"markup", "r"}});
    int code = 0;
    CPersistNodePtr previous;
    while (CPersistNodePtr element = read.io.ReadNextEntity(*read.page, previous.get(), code))
    {
        std::unique_ptr<CVectorEntity> entity = page.CreateEntityFromXmlType(read.io, *element, code);
        entity->ReadXml(read.io, *element, CMarkupExtent());
        previous = std::move(element);
    }
}

} // namespace

TEST_F(XmlRedlineTest, RefusedDocuments)
{
    // The same document as the refused ones, refused for nothing.
    XmlParts parts;
    ASSERT_NE(XmlReadBack(XmlDocument(parts)).root, nullptr);

    // A file the external entities could name, which must never be opened.
    const std::filesystem::path secret = std::filesystem::temp_directory_path() / "keplan-xml-secret.txt";
    std::ofstream(secret) << "secret";
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no document type declaration", FileBytes(XmlData("refused/no_doctype.xml"))},
        {"another root", FileBytes(XmlData("refused/other_root.xml"))},
        {"an undeclared element", FileBytes(XmlData("refused/undeclared_element.xml"))},
        {"not well-formed", FileBytes(XmlData("refused/not_well_formed.xml"))},
        {"truncated", FileBytes(XmlData("refused/truncated.xml"))},
        {"an external entity naming a file", FileBytes(XmlData("refused/external_file_entity.xml"))},
        {"an external entity naming a URL", FileBytes(XmlData("refused/external_url_entity.xml"))},
        {"an external parameter entity", FileBytes(XmlData("refused/external_parameter_entity.xml"))},
        {"billion laughs", FileBytes(XmlData("refused/billion_laughs.xml"))},
        {"an external entity naming a local file that would fit",
         [&]
         {
             XmlParts named;
             named.doctype = "<!DOCTYPE ZEMXMLRedlineDocument SYSTEM \"ZEMRedline-050101.dtd\" [<!ENTITY ext "
                             "SYSTEM \"" +
                             secret.string() + "\">]>";
             named.cookie = "<Cookie>&ext;</Cookie>";
             return XmlDocument(named);
         }()},
        {"an empty file", ""},
    };
    for (const auto& c : cases)
    {
        CXmlRedlineIO io;
        EXPECT_EQ(io.OpenReadMemory(c.bytes), nullptr) << c.name;
    }
    std::filesystem::remove(secret);

    // A path is a local file's, never a URL.
    for (const std::string& path :
         {XmlData("refused/no such file.xml"), std::string("http://127.0.0.1:9/a.xml")})
    {
        CXmlRedlineIO io;
        EXPECT_EQ(io.OpenRead(path), nullptr) << path;
    }
}

TEST_F(XmlRedlineTest, CutDocumentsAreRefused)
{
    // Cut anywhere, the root element is left open: the file is not
    // well-formed and nothing of it is read.
    const std::string whole = FileBytes(XmlData("every_kind.xml"));
    {
        CXmlRedlineIO io;
        ASSERT_NE(io.OpenReadMemory(whole), nullptr);
    }
    const std::size_t lastElement = whole.rfind("</Entities>");
    const std::pair<const char*, std::size_t> cuts[] = {
        {"at 10 %", whole.size() / 10},
        {"at 50 %", whole.size() / 2},
        {"at 99 %", whole.size() * 99 / 100},
        {"after the last entity", lastElement},
        {"the last 8 bytes", whole.size() - 8},
    };
    for (const auto& [what, size] : cuts)
    {
        CXmlRedlineIO io;
        EXPECT_EQ(io.OpenReadMemory(std::string_view(whole).substr(0, size)), nullptr) << what;
    }
}

// The DTD is read once for the process; documents that name it otherwise,
// or bring declarations of their own, validate as they did when each read
// it afresh, and reading one never changes how the next one reads.
TEST_F(XmlRedlineTest, EveryDocumentValidatesAgainstTheOneDtd)
{
    const struct
    {
        const char* name;
        std::string doctype;
        std::string layerAuthor;
        bool read;
    } cases[] = {
        {"the DTD by its name", "<!DOCTYPE ZEMXMLRedlineDocument SYSTEM \"ZEMRedline-050101.dtd\">", "reviewer",
         true},
        {"another system identifier", "<!DOCTYPE ZEMXMLRedlineDocument SYSTEM \"other/place.dtd\">", "reviewer",
         true},
        {"a public identifier", "<!DOCTYPE ZEMXMLRedlineDocument PUBLIC \"-//x//y\" \"z.dtd\">", "reviewer", true},
        {"an internal entity", "<!DOCTYPE ZEMXMLRedlineDocument SYSTEM \"ZEMRedline-050101.dtd\" [<!ENTITY who "
                               "\"reviewer\">]>",
         "&who;", true},
        {"an element declared inside", "<!DOCTYPE ZEMXMLRedlineDocument SYSTEM \"ZEMRedline-050101.dtd\" "
                                       "[<!ELEMENT Extra (#PCDATA)>]>",
         "reviewer<Extra/>", false},
        {"an undeclared entity", "<!DOCTYPE ZEMXMLRedlineDocument SYSTEM \"ZEMRedline-050101.dtd\">", "&who;",
         false},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases)
        {
            XmlParts parts;
            parts.doctype = c.doctype;
            parts.layers = "<LayerEntry layerindex=\"0\"><LayerName>markup</LayerName><LayerAuthor>" +
                           c.layerAuthor + "</LayerAuthor><Visible>true</Visible><Lastmodified>1000</Lastmodified>"
                                           "</LayerEntry>";
            XmlReadBack read(XmlDocument(parts));
            EXPECT_EQ(read.root != nullptr, c.read) << c.name << ", round " << round;
        }
}

TEST_F(XmlRedlineTest, TheDtdComesFromTheDirectoryGiven)
{
    const std::string golden = FileBytes(XmlData("every_kind.xml"));
    // Too long a path is refused and changes nothing.
    EXPECT_FALSE(InitXmlRedline("/" + std::string(kXmlRedlineMaxDtdPath, 'd') + "/"));
    EXPECT_NE(XmlReadBack(golden).root, nullptr);
    // Without the DTD nothing validates.
    ASSERT_TRUE(InitXmlRedline(XmlData("refused/")));
    EXPECT_EQ(XmlReadBack(golden).root, nullptr);
    ASSERT_TRUE(InitXmlRedline(KEPLAN_XML_DTD_DIR));
    EXPECT_NE(XmlReadBack(golden).root, nullptr);
}

TEST_F(XmlRedlineTest, ADeclarationNamingAnotherDtdIsValidatedAgainstOurs)
{
    for (const char* system : {"other.dtd", "http://127.0.0.1:9/ZEMRedline.dtd"})
    {
        XmlParts parts;
        parts.doctype = std::string("<!DOCTYPE ZEMXMLRedlineDocument SYSTEM \"") + system + "\">";
        EXPECT_NE(XmlReadBack(XmlDocument(parts)).root, nullptr) << system;
        parts.entities = "<Scribble/>";
        EXPECT_EQ(XmlReadBack(XmlDocument(parts)).root, nullptr) << system;
    }
}

TEST_F(XmlRedlineTest, NestingIsBoundedAtOnce)
{
    // Empty elements before do not count as open ones.
    std::string before;
    for (int i = 0; i < 1000; ++i)
        before += "<Hyperlink/>";
    const struct
    {
        int groups;
        bool opens;
    } cases[] = {{10, true}, {CMarkupEntityGroup::maxNesting + 1, true}, {200000, false}};
    for (const auto& c : cases)
    {
        XmlParts parts;
        std::string nested;
        nested.reserve(static_cast<std::size_t>(c.groups) * 120);
        for (int i = 0; i < c.groups; ++i)
            nested +=
                "<EntityGroup><Extents><Left>0.1</Left><Bottom>0.1</Bottom><Right>0.2</Right><Top>0.2</Top>"
                "</Extents><Entities>";
        nested += kLine;
        for (int i = 0; i < c.groups; ++i)
            nested += "</Entities></EntityGroup>";
        parts.entities = before + nested;
        XmlReadBack read(XmlDocument(parts));
        EXPECT_EQ(read.root != nullptr, c.opens) << c.groups;
        if (c.groups == 10)
        {
            EXPECT_NO_THROW(ReadFirstPage(read));
        }
        else if (read.root != nullptr)
        {
            EXPECT_GE(ErrorOffset([&] { ReadFirstPage(read); }), 0) << "groups past the cap";
        }
    }
}

TEST_F(XmlRedlineTest, TheDepthBoundIsExact)
{
    // The page's Entities is the fourth level; Entities holds any element.
    std::string before;
    for (int i = 0; i < 1000; ++i)
        before += "<Hyperlink/><Entities></Entities>";
    for (const int depth : {kXmlRedlineMaxDepth, kXmlRedlineMaxDepth + 1})
    {
        XmlParts parts;
        const int inner = depth - 4;
        parts.entities = before;
        for (int i = 0; i < inner - 1; ++i)
            parts.entities += "<Entities>";
        parts.entities += "<Hyperlink/>";
        for (int i = 0; i < inner - 1; ++i)
            parts.entities += "</Entities>";
        EXPECT_EQ(XmlReadBack(XmlDocument(parts)).root != nullptr, depth <= kXmlRedlineMaxDepth) << depth;
    }
}

TEST_F(XmlRedlineTest, HeaderWithoutItsOptionalParts)
{
    const struct
    {
        const char* name;
        std::string cookie, locale;
        bool read;
        unsigned cookieRead;
        std::string region;
    } cases[] = {
        {"whole", "<Cookie>4294967295</Cookie>", "<Region>USA</Region><Language>English</Language>", true,
         4294967295u, "USA"},
        {"no cookie", "", "<Region>USA</Region><Language>English</Language>", true, 0, "USA"},
        {"no region", "<Cookie>9</Cookie>", "<Language>English</Language>", true, 9, ""},
        {"no language", "<Cookie>9</Cookie>", "<Region>USA</Region>", false, 9, "before"},
    };
    for (const auto& c : cases)
    {
        XmlParts parts;
        parts.cookie = c.cookie;
        parts.locale = c.locale;
        XmlReadBack read(XmlDocument(parts));
        ASSERT_NE(read.root, nullptr) << c.name;
        int major = 0, minor = 0, revision = 0;
        unsigned cookie = 12345;
        std::string language, region = "before";
        EXPECT_EQ(read.io.ReadHeader(*read.root, major, minor, revision, cookie, language, region), c.read)
            << c.name;
        EXPECT_EQ(major, 5) << c.name;
        EXPECT_EQ(cookie, c.cookieRead) << c.name;
        EXPECT_EQ(region, c.region) << c.name;
    }
}

TEST_F(XmlRedlineTest, LayerEntriesAreFoundByTheirIndex)
{
    const struct
    {
        const char* name;
        std::string layers;
        int index;
        bool read;
        bool visible;
    } cases[] = {
        {"order 1, 0: index 0", LayerEntry(1) + LayerEntry(0, "0"), 0, true, false},
        {"order 1, 0: index 1", LayerEntry(1) + LayerEntry(0, "0"), 1, true, true},
        {"the first of an index wins", LayerEntry(0, "TRUE") + LayerEntry(0, "false"), 0, true, true},
        {"Visible 1", LayerEntry(0, "1"), 0, true, true},
        {"Visible false", LayerEntry(0, "false"), 0, true, false},
        {"Visible yes fails", LayerEntry(0, "yes"), 0, false, true},
        {"a missing index", LayerEntry(0), 2, false, true},
    };
    for (const auto& c : cases)
    {
        XmlParts parts;
        parts.layers = c.layers;
        XmlReadBack read(XmlDocument(parts));
        ASSERT_NE(read.root, nullptr) << c.name;
        int count = 0, current = 0;
        CPersistNodePtr table = read.io.ReadLayerTable(*read.root, count, current);
        ASSERT_NE(table, nullptr) << c.name;
        std::string name, author;
        bool visible = true;
        std::time_t time = 0;
        EXPECT_EQ(read.io.ReadLayerEntry(*table, c.index, name, author, visible, time), c.read) << c.name;
        EXPECT_EQ(visible, c.visible) << c.name;
        if (c.read)
        {
            EXPECT_EQ(name, "layer " + std::to_string(c.index)) << c.name;
        }
    }
}

TEST_F(XmlRedlineTest, AHundredThousandLayerEntries)
{
    constexpr int count = 100000;
    XmlParts parts;
    parts.layers.clear();
    // Backwards, so that no entry is where its index would put it.
    for (int i = count - 1; i >= 0; --i)
        parts.layers += LayerEntry(i);
    XmlReadBack read(XmlDocument(parts));
    ASSERT_NE(read.root, nullptr);
    int announced = 0, current = 0;
    CPersistNodePtr table = read.io.ReadLayerTable(*read.root, announced, current);
    ASSERT_NE(table, nullptr);
    int found = 0;
    std::string name, author;
    bool visible = false;
    std::time_t time = 0;
    for (int i = 0; i < count; ++i)
        if (read.io.ReadLayerEntry(*table, i, name, author, visible, time) &&
            name == "layer " + std::to_string(i))
            ++found;
    EXPECT_EQ(found, count);
}

TEST_F(XmlRedlineTest, EntityTextIsKeptWholeUpToItsBound)
{
    // A layer name of many references to one entity of 50,000 characters:
    // read whole while the document's text stays within the bound beyond its
    // own size, refused past it.
    constexpr std::size_t entity = 50000;
    const auto document = [](std::size_t references)
    {
        XmlParts parts;
        parts.doctype = "<!DOCTYPE ZEMXMLRedlineDocument SYSTEM \"ZEMRedline-050101.dtd\" [<!ENTITY a \"" +
                        std::string(entity, 'A') + "\">]>";
        std::string name;
        for (std::size_t i = 0; i < references; ++i)
            name += "&a;";
        parts.layers = "<LayerEntry layerindex=\"0\"><LayerName>" + name +
                       "</LayerName><LayerAuthor>r</LayerAuthor><Visible>true</Visible>"
                       "<Lastmodified>1</Lastmodified></LayerEntry>";
        return XmlDocument(parts);
    };
    const std::size_t within = kXmlRedlineMaxTextBytes / entity - 1;
    const std::optional<std::string> name = FirstLayerName(document(within));
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->size(), within * entity);
    EXPECT_EQ(name->find_first_not_of('A'), std::string::npos);

    CXmlRedlineIO io;
    EXPECT_EQ(io.OpenReadMemory(document(2 * (kXmlRedlineMaxTextBytes / entity))), nullptr);

    // Text written out in the file is the file's own size, whatever that
    // is: a large markup the system saved reads back.
    XmlParts parts;
    parts.layers = "<LayerEntry layerindex=\"0\"><LayerName>" + std::string(kXmlRedlineMaxTextBytes + 1000, 'B') +
                   "</LayerName><LayerAuthor>r</LayerAuthor><Visible>true</Visible>"
                   "<Lastmodified>1</Lastmodified></LayerEntry>";
    const std::optional<std::string> large = FirstLayerName(XmlDocument(parts));
    ASSERT_TRUE(large.has_value());
    EXPECT_EQ(large->size(), kXmlRedlineMaxTextBytes + 1000);
}

TEST_F(XmlRedlineTest, PointListsTakeWhatIsThere)
{
    const struct
    {
        std::string announced;
        int present;
        bool read;
        std::size_t points;
    } cases[] = {
        {"3", 2, false, 2}, {"2", 3, true, 2},   {"2000000000", 2, false, 2},
        {"0", 0, true, 0},  {"-1", 1, false, 0},
    };
    for (const auto& c : cases)
    {
        XmlParts parts;
        parts.entities = Line(PointList(c.announced, c.present));
        XmlReadBack read(XmlDocument(parts));
        CPersistNodePtr line = read.Entity();
        ASSERT_NE(line, nullptr) << c.announced;
        std::vector<CDPoint> points;
        EXPECT_EQ(read.io.ReadPointList(*line, points), c.read) << c.announced;
        EXPECT_EQ(points.size(), c.points) << c.announced;
        EXPECT_LE(points.capacity(), 16u) << c.announced << ": room only for the points present";
        if (c.points > 1)
        {
            EXPECT_EQ(points[1], CDPoint(0.2, 0.5));
        }
    }
}

TEST_F(XmlRedlineTest, StringsAreFoundByPosition)
{
    XmlParts parts;
    parts.entities =
        "<Text colorindex=\"0\" layerindex=\"0\" time=\"0\" author=\"r\" orientation=\"0\" italic=\"0\" "
        "bold=\"0\" opaquebox=\"0\" charheight=\"0.1\" font=\"f\"><Point><x>0.1</x><y>0.2</y></Point>"
        "<TextLines linecount=\"3\"><String>one</String><String></String><String>three</String>"
        "</TextLines></Text>";
    XmlReadBack read(XmlDocument(parts));
    CPersistNodePtr text = read.Entity();
    ASSERT_NE(text, nullptr);
    int count = 0;
    CPersistNodePtr lines = read.io.ReadTextLines(*text, count);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(count, 3);
    const struct
    {
        int index;
        bool read;
        const char* text;
    } cases[] = {{0, true, "one"},
                 {1, false, "before"},
                 {2, true, "three"},
                 {3, false, "before"},
                 {-1, false, "before"}};
    for (const auto& c : cases)
    {
        std::string line = "before";
        EXPECT_EQ(read.io.ReadString(*lines, c.index, line), c.read) << c.index;
        EXPECT_EQ(line, c.text) << c.index;
    }
}

TEST_F(XmlRedlineTest, ADeclaredElementBetweenEntitiesIsSkipped)
{
    XmlParts parts;
    parts.entities = std::string(kLine) + "<Cookie>3</Cookie><Point><x>1</x><y>1</y></Point>" + kLine;
    XmlReadBack read(XmlDocument(parts));
    int code = 0;
    CPersistNodePtr first = read.Entity(0, &code);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(code, MarkupEntityLine);
    CPersistNodePtr second = read.io.ReadNextEntity(*read.page, first.get(), code);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(code, MarkupEntityLine);
    EXPECT_EQ(read.io.ReadNextEntity(*read.page, second.get(), code), nullptr);
}

// A polyline whose list holds fewer points than it announces keeps them
// only as far as any point is kept: one off the page refuses the entity.
TEST_F(XmlRedlineTest, AShortPointListsPointsAreJudgedAsTheOthers)
{
    for (const char* x : {"0.4", "1.4"})
    {
        SCOPED_TRACE(x);
        XmlParts parts;
        parts.entities = std::string("<Polyline colorindex=\"0\" linewidth=\"0.5\" linestyle=\"dot\" "
                                     "layerindex=\"0\" time=\"0\" author=\"r\"><Extents><Left>0</Left>"
                                     "<Bottom>0</Bottom><Right>1</Right><Top>1</Top></Extents>"
                                     "<PointList pointcount=\"3\"><Point><x>0.1</x><y>0.2</y></Point><Point><x>") +
                         x + "</x><y>0.45</y></Point></PointList></Polyline>";
        XmlReadBack read(XmlDocument(parts));
        if (std::string(x) == "1.4")
        {
            EXPECT_THROW(ReadFirstPage(read), CMarkupException::EValid);
            continue;
        }
        CKindsPage page({{255, 0, 0}}, {{"markup", "r"}});
        int code = 0;
        CPersistNodePtr element = read.io.ReadNextEntity(*read.page, nullptr, code);
        ASSERT_NE(element, nullptr);
        std::unique_ptr<CVectorEntity> entity = page.CreateEntityFromXmlType(read.io, *element, code);
        EXPECT_FALSE(entity->ReadXml(read.io, *element, CMarkupExtent()));
        EXPECT_EQ(entity->Points().size(), 2u);
    }
}

TEST_F(XmlRedlineTest, UnknownWordsLeaveTheCallersValues)
{
    XmlParts parts;
    parts.entities =
        "<Polyline colorindex=\"0\" linewidth=\"0.5\" linestyle=\"wavy\" layerindex=\"0\" time=\"0\" "
        "author=\"\" filltype=\"striped\"><Extents><Left>0</Left><Bottom>0</Bottom><Right>1</Right>"
        "<Top>1</Top></Extents>" +
        PointList("0", 0) + "</Polyline>" +
        "<Arrow colorindex=\"0\" linewidth=\"0.01\" linestyle=\"dot\" layerindex=\"0\" time=\"0\" "
        "author=\"\" arrowtype=\"barbed\" arrowends=\"middle\">" +
        PointList("0", 0) + "</Arrow>" + SavedView("vivid", "45", "", "0");
    XmlReadBack read(XmlDocument(parts));
    CPersistNodePtr polyline = read.Entity(0);
    ASSERT_NE(polyline, nullptr);
    int colour = 0, style = 3, layer = 0;
    double width = 0.0;
    std::time_t time = 0;
    std::string author = "x";
    ASSERT_TRUE(read.io.ReadEntityAttributes(*polyline, colour, width, style, layer, time, author));
    EXPECT_EQ(style, 3);
    EXPECT_EQ(width, 0.048);
    EXPECT_EQ(author, "");
    bool filled = true, hide = true, highlight = false;
    ASSERT_TRUE(read.io.ReadFillType(*polyline, filled, hide, highlight));
    EXPECT_TRUE(filled && hide && !highlight);

    CPersistNodePtr arrow = read.Entity(1);
    ASSERT_NE(arrow, nullptr);
    int type = 5, ends = 2;
    ASSERT_TRUE(read.io.ReadArrows(*arrow, type, ends));
    EXPECT_EQ(type, 5);
    EXPECT_EQ(ends, 2);

    CPersistNodePtr mark = read.Entity(2);
    ASSERT_NE(mark, nullptr);
    CEntityNote note;
    note.m_rasterMode = 7;
    note.m_orientation = 2;
    ASSERT_TRUE(read.io.ReadSavedView(*mark, note));
    EXPECT_EQ(note.m_rasterMode, 7);
    EXPECT_EQ(note.m_orientation, 0);
    EXPECT_TRUE(note.m_monochrome);
    EXPECT_FALSE(note.m_invert);
    EXPECT_EQ(note.m_ccrMode, 2);
    EXPECT_EQ(note.m_background, (std::array<uint8_t, 3>{3, 2, 1}));
    EXPECT_EQ(note.m_clipWindow, (std::array<double, 4>{0.1, 0.2, 0.3, 0.4}));
}

TEST_F(XmlRedlineTest, SavedViewForms)
{
    const struct
    {
        const char* name;
        std::string entity;
        bool read;
        std::size_t states;
    } cases[] = {
        {"layercount 40 with one block gives 32 states",
         SavedView("full", "90", "<State32BitBlock>4294967295</State32BitBlock>", "40"), true, 32},
        {"a block without a number counts as 0", SavedView("full", "180", "<State32BitBlock/>", "3"), true,
         3},
        {"no saved view",
         "<Changemark colorindex=\"0\" linewidth=\"0\" linestyle=\"dot\" layerindex=\"0\" time=\"0\" "
         "author=\"\">"
         "<Extents><Left>0</Left><Bottom>0</Bottom><Right>1</Right><Top>1</Top></Extents><Title/></"
         "Changemark>",
         false, 0},
    };
    for (const auto& c : cases)
    {
        XmlParts parts;
        parts.entities = c.entity;
        XmlReadBack read(XmlDocument(parts));
        CPersistNodePtr mark = read.Entity();
        ASSERT_NE(mark, nullptr) << c.name;
        CEntityNote note;
        note.m_viewedPage = 77;
        EXPECT_EQ(read.io.ReadSavedView(*mark, note), c.read) << c.name;
        EXPECT_EQ(note.m_layerStates.size(), c.states) << c.name;
        EXPECT_EQ(note.m_viewedPage, c.read ? 2 : 77) << c.name;
        std::string title = "x", message = "kept", hyperlink = "kept";
        EXPECT_TRUE(read.io.ReadNote(*mark, title, message, hyperlink)) << c.name;
        EXPECT_EQ(title, c.read ? "t" : "") << c.name;
        EXPECT_EQ(message, "kept") << c.name;
    }
}

TEST_F(XmlRedlineTest, CharactersOutsideTheCodePageReadAsQuestionMarks)
{
    XmlParts parts;
    parts.layers =
        "<LayerEntry layerindex=\"0\"><LayerName>A\xC4\x80"
        "B\xF0\x9F\x98\x80"
        "C&#x20AC;</LayerName>"
        "<LayerAuthor>r</LayerAuthor><Visible>true</Visible><Lastmodified>1</Lastmodified></LayerEntry>";
    EXPECT_EQ(FirstLayerName(XmlDocument(parts)), "A?B?C\x80");
}
