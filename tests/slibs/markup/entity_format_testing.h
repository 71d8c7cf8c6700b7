#pragma once

// Helpers for the tests of the markup kinds' file forms: the note of the
// examples, a native tag parsed from text, a kind's tag, DXF records and PDF
// content as text, and the offset a reader refuses its input at.

#include "entity_note.h"
#include "markup_exception.h"
#include "markup_tag.h"
#include "vector_entity.h"

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The note of the examples: page 2 in full colour at 90 degrees, CCR on.
inline CEntityNote ExampleNote()
{
    CEntityNote note;
    note.m_viewedPage = 2;
    note.m_background = {255, 255, 255};
    note.m_foreground = {0, 0, 0};
    note.m_rasterMode = 1;
    note.m_orientation = 1;
    note.m_ccrMode = 2;
    note.m_clipWindow = {0.25, 0.0, 1.0, 0.75};
    return note;
}

inline std::unique_ptr<CMarkupTag> ParseTag(const std::string& text)
{
    std::istringstream in(text, std::ios::in | std::ios::binary);
    auto tag = std::make_unique<CMarkupTag>();
    tag->Read(in);
    return tag;
}

inline std::string WrittenTag(CVectorEntity& entity)
{
    std::ostringstream out;
    entity.WriteTag(out);
    return out.str();
}

// The lines of written text, line breaks dropped.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// With the identity transform unless one is given.
inline std::string WrittenDxf(CVectorEntity& entity, const COrientedRect& transform = COrientedRect(1.0))
{
    std::ostringstream out;
    entity.WriteDxf(out, transform);
    return out.str();
}

// The page content the entity adds, with the canvas if one is given.
inline std::string WrittenPdf(CVectorEntity& entity, int mode, CCanvas* canvas = nullptr)
{
    std::string out;
    entity.ExportPdf(out, 1.0, {}, canvas, mode);
    return out;
}

// The (code, value) pairs of DXF text.
inline std::vector<std::pair<int, std::string>> DxfGroups(const std::string& text)
{
    std::vector<std::pair<int, std::string>> groups;
    std::istringstream in(text);
    std::string code;
    std::string value;
    while (std::getline(in, code) && std::getline(in, value))
        groups.emplace_back(std::atoi(code.c_str()), value);
    return groups;
}

// The offset of the reader's CMarkupException::EValid, or -1 when it reads
// without one.
template <typename Read>
long ErrorOffset(Read&& read)
{
    try
    {
        read();
    }
    catch (const CMarkupException::EValid& error)
    {
        return error.Position();
    }
    return -1;
}
