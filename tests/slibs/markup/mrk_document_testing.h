#pragma once

// Helpers for the tests of the markup document files: fixtures of
// tests/data/markup/documents, a document read from text as the markup set
// reads a file, the offset a reader refuses text at, and a document's
// written bytes.

#include "entity_format_testing.h"
#include "markup_document.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The time of last change the tests give their files.
inline constexpr std::time_t kFileTime = 1234567890;

inline std::string DocumentFixture(const std::string& name)
{
    std::ifstream in(std::string(KEPLAN_TEST_DATA) + "/markup/documents/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::unique_ptr<CMarkupDocument> EmptyDocument(int pages = 1)
{
    return std::make_unique<CMarkupDocument>("doc", CVColor(255, 255, 255), CVColor(0, 0, 0), pages,
                                             std::vector<CVColor>());
}

// Read into the document as the markup set's load reads a file.
inline void ReadInto(CMarkupDocument& document, const std::string& text, const char* user = "viewer",
                     const char* font = "Arial", std::time_t fileTime = kFileTime)
{
    std::istringstream in(text, std::ios::in | std::ios::binary);
    document.ReadMrk(in, fileTime, user, font);
}

// A new one-page document read from the text.
inline std::unique_ptr<CMarkupDocument> ReadDocument(const std::string& text, const char* user = "viewer",
                                                     const char* font = "Arial", std::time_t fileTime = kFileTime)
{
    auto document = EmptyDocument();
    ReadInto(*document, text, user, font, fileTime);
    return document;
}

inline std::string WrittenDocument(CMarkupDocument& document)
{
    std::ostringstream out(std::ios::out | std::ios::binary);
    document.WriteMrk(out);
    return out.str();
}

// The offset a reader refuses the text at, -1 when it reads it.
inline long Refused(const std::string& text)
{
    const auto document = EmptyDocument();
    return ErrorOffset([&] { ReadInto(*document, text); });
}

// The type codes of the page's entities, in page order.
inline std::vector<int> TypeCodes(const CMarkupPage& page)
{
    std::vector<int> codes;
    for (const auto& entity : page.Entities())
        codes.push_back(entity->TypeCode());
    return codes;
}

// A layer-table entry as one text: "name|author|shown|time" ("hidden" for a
// hidden one).
inline std::string LayerEntry(const CLayerProp& layer)
{
    return layer.m_name + '|' + layer.m_author + '|' + (layer.m_visible ? "shown" : "hidden") + '|' +
           std::to_string(layer.m_time);
}
