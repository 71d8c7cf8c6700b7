#pragma once

// What the text entity keeps to be typed into at the speed of a short text:
// its snapshots' content as characters, and records of its last snapshot
// and of the pass that formatted its lines.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formatter.h"
#include "text_element.h"
#include "vector_text.h"

// While shared, the characters and the line lengths are only what lies
// between the ends the snapshot shares with the newer one above it in its
// history.
struct CVectorText::CKeptContent
{
    // Each with its index in the element list, in order.
    std::vector<std::pair<std::size_t, std::unique_ptr<CTextElement>>> markers;
    std::size_t caret = 0;
    std::vector<std::size_t> runLengths;
    // Whether the text was to be formatted when the snapshot was taken.
    bool reformatPending = false;
    bool shared = false;
    std::size_t charsBefore = 0;
    std::size_t charsAfter = 0;
    std::size_t runsBefore = 0;
    std::size_t runsAfter = 0;
};

struct CVectorText::CListMark
{
    bool valid = false;
    std::size_t edits = 0;
    std::size_t elements = 0;
    const CTextElement* last = nullptr;
};

struct CVectorText::CTypingRecords
{
    // What the runs were last formatted from: a character typed at the end
    // lays out the last lines only (CFormatter::FormatAppended) when the
    // runs were formatted with the same bound and angle by the same
    // formatter, and the list holds what it held then and the new glyph.
    struct CFormatted
    {
        CListMark list;
        double bound = 0.0;
        double angle = 0.0;
        const CFormatter* formatter = nullptr;
        // The passes are numbered; one that laid out the last lines only
        // started at run restart of what pass basePass had made.
        std::size_t pass = 0;
        bool appended = false;
        std::size_t basePass = 0;
        std::size_t restart = 0;
    };
    // The characters of the last snapshot with the list then: the next one,
    // after a character typed at the end, copies them and adds it rather
    // than walk every glyph again. The lengths of the runs then, when they
    // were those of format pass linesPass.
    struct CSnapshotChars
    {
        CListMark list;
        std::string chars;
        bool linesKnown = false;
        std::size_t linesPass = 0;
        std::vector<std::size_t> runLengths;
    };

    CFormatted formatted;
    CSnapshotChars snapshot;
};
