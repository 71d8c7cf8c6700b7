#pragma once

// Helpers for the tests of the markup kinds' file forms: a native tag parsed
// from text, a kind's tag and DXF records as text, and the offset a reader
// refuses its input at.

#include "markup_exception.h"
#include "markup_tag.h"
#include "vector_entity.h"

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// With the identity transform unless one is given.
inline std::string WrittenDxf(CVectorEntity& entity, const COrientedRect& transform = COrientedRect(1.0))
{
    std::ostringstream out;
    entity.WriteDxf(out, transform);
    return out.str();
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
