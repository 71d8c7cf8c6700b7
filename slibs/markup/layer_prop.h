#pragma once

// One entry of a markup document's layer table: the layer's name, the author
// who owns it, whether views show it by default, and when an entity of it
// last changed.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <string>

class CMarkupTag;

class CLayerProp
{
public:
    CLayerProp(std::string name, std::string author, bool visible, int32_t time);
    CLayerProp(const CLayerProp&) = default;
    CLayerProp& operator=(const CLayerProp&) = default;
    ~CLayerProp() = default;

    // The author as strncpy copies it: at most length characters, terminated
    // only when the author is shorter.
    void GetAuthor(char* buffer, size_t length) const;

    // Takes the next "LAYER" row out of the table: name, author, visibility
    // (shown when it begins with "1") and time (the file time when empty).
    // A missing row, or one short of its four values, throws
    // CMarkupException::EValid at the table or the row.
    void ReadMrk(CMarkupTag& table, std::time_t fileTime);
    // The row, its visibility included.
    void WriteMrk(std::ostream& out) const;

    std::string m_name;
    std::string m_author;
    // Each view keeps its own copy of the visibility.
    bool m_visible;
    // Seconds since 1970; 0: never.
    int32_t m_time;
};
