#pragma once

// What the note queries of markup documents hand back: one record per note
// entity found, and one entry per note of a note list; and the process-wide
// query sequence whose numbers tie a record to its note entity, so that the
// caller can later give that note a display number.

#include <cstdint>
#include <string>

#include "entity_note.h"
#include "point_rect.h"

class CEntityQueryRecord
{
public:
    // Records sort by the caller's value (unsigned), then the document
    // (signed), then the note number (unsigned).
    bool operator<(const CEntityQueryRecord& other) const;

    int m_sequence = 0;
    int m_noteNumber = 0;
    int m_displayNumber = 0;
    std::string m_title;
    std::string m_message;
    std::string m_hyperlink;
    std::string m_author;
    CEntityNote m_note;
    int m_page = 0;
    // The caller's: the queries never write it.
    int m_reserved = 0;
    // The caller's numbering of the document; the queries never write it.
    int m_document = 0;
    int m_layer = 0;
    std::string m_layerName;
    int m_time = 0;
};

class CNoteListEntry
{
public:
    // Only when the list asks for note holders.
    int m_noteNumber = 0;
    std::string m_title;
    std::string m_message;
    std::string m_hyperlink;
    std::string m_author;
    // Set when every page is listed.
    int m_page = 0;
    std::string m_layerName;
    int m_time = 0;
    CDRect m_bounds;
};

// The query sequence starts at 1 in the range 1 to 2147483647. The current
// value moves to low when it lies outside the new range.
void SetQuerySequenceRange(uint32_t low, uint32_t high);
// The next number: one above the current value, which restarts from low
// once it reaches high, so the numbers run low + 1 to high.
uint32_t NextQuerySequence();

// The whole sequence, for a caller that has to put it back as it was.
struct CQuerySequenceState
{
    uint32_t low;
    uint32_t high;
    uint32_t current;
};
CQuerySequenceState SaveQuerySequence();
void RestoreQuerySequence(const CQuerySequenceState& state);
