/*
 * Helpers for the XML redline reader and writer tests. A fixture initialises the reader once per
 * suite from a DTD directory, and two helpers build paths into the test data and read whole files.
 * WriteXmlPage builds a one-page document through CXmlRedlineIO, opening and closing each element
 * in nesting order before WriteDocument. XmlParts and XmlDocument splice replaceable fragments
 * into a fixed skeleton to make hand-written variants. XmlReadBack opens bytes in memory and walks
 * to the first page so that tests can step through its entities.
 */
#pragma once

// Documents of the XML redline format for the reader and writer tests: ones
// written through the interface and small ones written by hand.

#include "xml_redline_io.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

class XmlRedlineTest : public testing::Test
{
protected:
    // Runs once before the suite's tests; a failed initialisation makes the fatal assertion end
    // the setup here.
    static void SetUpTestSuite() { ASSERT_TRUE(InitXmlRedline(KEPLAN_XML_DTD_DIR)); }
};

inline std::string XmlData(const std::string& name)
{
    return std::string(KEPLAN_TEST_DATA) + "/markup/xml/" + name;
}

inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Binary mode keeps line endings byte for byte; a file that cannot be opened reads as an empty
    // string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using EntityWriter = std::function<void(CXmlRedlineIO& io, CPersistNode& entities)>;

// A document of one layer, one colour and one page, whose entities the
// function writes.
inline std::string WriteXmlPage(const EntityWriter& write)
{
    CXmlRedlineIO io;
    std::ostringstream out;
    CPersistNodePtr root = io.CreateDocument("test", out);
    // These values, and the layer entry below, match the XmlParts defaults; the palette differs,
    // with one red entry here against an empty palette in XmlDocument.
    io.WriteHeader(*root, 5, 1, 1, 7, "English", "USA");
    CPersistNodePtr table = io.WriteLayerTable(*root, 1, 0);
    io.WriteLayerEntry(*table, 0, "markup", "reviewer", true, 1000);
    io.EndLayerTable(*table);
    CPersistNodePtr palette = io.WritePalette(*root, 1);
    io.WritePaletteEntry(*palette, 0, 255, 0, 0);
    io.EndPalette(*palette);
    CPersistNodePtr pages = io.WritePages(*root, 1);
    CPersistNodePtr page = io.WritePage(*pages, 0);
    CPersistNodePtr entities = io.WriteEntities(*page);
    // The callback writes between WriteEntities and EndEntities, so everything it adds lands
    // inside the page's Entities element.
    write(io, *entities);
    io.EndEntities(*entities);
    io.EndPage(*page);
    io.EndPages(*pages);
    // The stream holds the finished document only after WriteDocument, so the string is taken
    // last.
    io.WriteDocument(*root);
    return out.str();
}

// A hand-written document; every part is the inside of its element.
struct XmlParts
{
    std::string root = "majorversion=\"5\" minorversion=\"1\" revision=\"1\"";
    std::string cookie = "<Cookie>7</Cookie>";
    std::string locale = "<Region>USA</Region><Language>English</Language>";
    std::string layerTable = "layercount=\"1\" currentlayerindex=\"0\"";
    std::string layers = "<LayerEntry layerindex=\"0\"><LayerName>markup</LayerName>"
                         "<LayerAuthor>reviewer</LayerAuthor><Visible>true</Visible>"
                         "<Lastmodified>1000</Lastmodified></LayerEntry>";
    // Empty by default, giving a page with no entities.
    std::string entities;
    // Replaceable so that tests can give a document another DOCTYPE or none.
    std::string doctype = "<!DOCTYPE ZEMXMLRedlineDocument SYSTEM \"ZEMRedline-050101.dtd\">";
};

inline std::string XmlDocument(const XmlParts& parts)
{
    // Each part is pasted verbatim into the skeleton, so a part with broken markup yields a
    // malformed document, which is how error cases are built.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + parts.doctype + "\n<ZEMXMLRedlineDocument " +
           parts.root + "><Header>" + parts.cookie + "<Locale>" + parts.locale + "</Locale><LayerTable " +
           parts.layerTable + ">" + parts.layers +
           "</LayerTable><Palette entrycount=\"0\"/></Header><Pages pagecount=\"1\"><Page pageindex=\"0\">"
           "<Entities>" +
           parts.entities + "</Entities></Page></Pages></ZEMXMLRedlineDocument>\n";
}

// An opened document with its first page.
struct XmlReadBack
{
    explicit XmlReadBack(std::string_view bytes)
    {
        // Each step runs only if the one before it succeeded, so a failed open leaves root, pages
        // and page all null.
        root = io.OpenReadMemory(bytes);
        int count = 0;
        if (root != nullptr)
            pages = io.ReadPages(*root, count);
        if (pages != nullptr)
            page = io.ReadPage(*pages, 0);
    }

    // The n-th entity of the page (0 the first), with its type code.
    CPersistNodePtr Entity(int n = 0, int* typeCode = nullptr)
    {
        if (page == nullptr)
            return nullptr;
        int code = 0;
        // A null previous node starts at the first entity, and each later call passes the last one
        // read. For n = 2 that makes three reads, and the walk stops early at the first null.
        CPersistNodePtr entity = io.ReadNextEntity(*page, nullptr, code);
        for (int i = 0; i < n && entity != nullptr; ++i)
            entity = io.ReadNextEntity(*page, entity.get(), code);
        if (typeCode != nullptr)
            *typeCode = code;
        return entity;
    }

    // Members are destroyed in reverse order, so the three nodes go before io.
    CXmlRedlineIO io;
    CPersistNodePtr root, pages, page;
};
