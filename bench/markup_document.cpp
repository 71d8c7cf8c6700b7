/*
 * Builds native markup document text from fixed-seed generators, so a given count always yields
 * the same text. Each generator writes a shared header that leaves the page open, then one entity
 * per index, with the kind chosen by the index modulo the number of kinds, then a closing pair.
 * Small helpers format numbers, extents, the attributes every entity carries and tags holding text
 * as a binary block written by WriteMrkUueBlock. The review generator builds every entity in every
 * part and writes only those the part asks for, so all parts use the same random values.
 */
#include "markup_document.h"

#include "mrk_uue_block.h"

#include <cmath>
#include <random>
#include <sstream>

namespace
{

// The header declares four palette entries and two layers, and Common's i % 4 and i % 2 give 0–3
// and 0–1. It leaves PAGE and PAGE_DATA open for each generator to close after its entities.
constexpr const char* kHeader =
    "< ID 'Brandelwick Graphics Markup'< VER 3 3 > < REV 1 > >\n< LANG 'English' 'USA' >\n"
    "< COOKIE 12345 > < PAGE_COUNT 1 > < NOTE_ID 1 > < EDIT_LAYER 0 >\n"
    "< TABLES < LAYERTABLE 2 < LAYER 'Markup' 'reviewer' 1 1700000000 > < LAYER 'Notes' 'reviewer' 1 "
    "1700000000 > >\n< PALETTE 4 < RGB 255 0 0 > < RGB 0 128 0 > < RGB 0 0 255 > < RGB 0 0 0 > > >\n"
    "< PAGE 0 < LIMITS 1 1 > < XLAT 0 0 > < PAGE_DATA\n";

// A number as the file writes it, to five places.
std::string Number(double v)
{
    // std::to_string prints six decimals, so rounding first fixes the fifth: 0.1234567 becomes
    // 0.12346, written 0.123460.
    return std::to_string(std::round(v * 1e5) / 1e5);
}

double Unit(std::mt19937& random)
{
    // A fresh distribution on each call, so only the generator's state carries from one draw to
    // the next; values lie in [0, 1).
    return std::uniform_real_distribution<double>(0.0, 1.0)(random);
}

std::string Value(std::mt19937& random)
{
    return Number(Unit(random));
}

std::string Box(std::mt19937& random)
{
    return "< EXT " + Value(random) + ' ' + Value(random) + ' ' + Value(random) + ' ' + Value(random) + " > ";
}

// The attributes every entity has.
std::string Common(int i, const std::string& author)
{
    return "< COLOR " + std::to_string(i % 4) + " > < LWID 0.002 > < LNUM " + std::to_string(i % 2) +
           " > < TIME " + std::to_string(1700000000 + i) + " > < AUTHOR '" + author + "' > ";
}

// Authors of seven names, in turns.
std::string Common(int i)
{
    return Common(i, "reviewer " + std::to_string(i % 7));
}

// A tag holding text as a binary block.
void UueBlock(std::ostream& to, const char* name, const std::string& text)
{
    to << "< " << name << '\n';
    WriteMrkUueBlock(to, text);
    to << ">\n";
}

} // namespace

std::string MarkupDocumentText(int entities)
{
    std::mt19937 random(52);
    auto common = [](int i) { return Common(i, "reviewer"); };
    // n points as a count then 2n values, so n = 4 gives eight.
    auto points = [&](int n)
    {
        std::string text = "< PTS " + std::to_string(n);
        for (int k = 0; k < 2 * n; ++k)
            text += ' ' + Value(random);
        return text + " > ";
    };
    std::ostringstream out;
    out << kHeader;
    for (int i = 0; i < entities; ++i)
    {
        // Ten kinds by index: 25 entities give three each of the first five kinds and two each of
        // the rest.
        switch (i % 10)
        {
            case 0: out << "< RECT " << Box(random) << common(i) << "< FCOLOR 2 > < HIDE 1 > >\n"; break;
            case 1: out << "< ELPS " << Box(random) << common(i) << "< ORIENT 30 > >\n"; break;
            case 2: out << "< XOUT " << Box(random) << common(i) << "< LSTYLE 2 > >\n"; break;
            case 3: out << "< CLOUD " << Box(random) << common(i) << ">\n"; break;
            case 4: out << "< ARC " << Box(random) << common(i) << "< SPAN 270 90 > >\n"; break;
            case 5:
                out << "< LINE < ARROW 4 > < ARROWS 2 > < ARROWN 2 > " << common(i) << "< PT "
                    << Value(random) << ' ' << Value(random) << " > < PT " << Value(random) << ' '
                    << Value(random) << " > >\n";
                break;
            // This case only takes indexes with i % 10 = 6, so i % 5 is always 1 and each MLIN
            // here has five points.
            case 6: out << "< MLIN " << Box(random) << common(i) << points(4 + i % 5) << ">\n"; break;
            case 7:
                out << "< PGON " << Box(random) << common(i) << "< FCOLOR 1 > " << points(5) << ">\n";
                break;
            case 8: out << "< SKCH " << Box(random) << common(i) << points(12) << ">\n"; break;
            default:
                out << "< ASC " << Box(random) << common(i) << "< FONT 'Arial' > < PT " << Value(random)
                    << ' ' << Value(random) << " > < SLANT 0 > < SIZE 0 0.02 > < SCHEMA 1 > < TEXT 'note "
                    << i << "' > >\n";
                break;
        }
    }
    out << "> > \n";
    return out.str();
}

// The same header, then texts of one or two lines, changemarks with a
// title and a message of one or two lines and polylines, in turn.
std::string MixedMarkupDocumentText(int entities)
{
    std::mt19937 random(61);
    std::ostringstream out;
    out << kHeader;
    // A line break every six words: as the file escapes it in a text, as
    // it stands in a note's bytes.
    auto words = [&](int i, int count, const char* lineBreak)
    {
        std::string text;
        // Names cycle through 97 from i, and a break replaces the space before k = 5, 11 and so
        // on, so i = 0 with count 7 gives word0 to word4, a break, then word5 word6.
        for (int k = 0; k < count; ++k)
            text += (k == 0 ? "" : k % 6 == 5 ? lineBreak : " ") + std::string("word") + std::to_string((i + k) % 97);
        return text;
    };
    for (int i = 0; i < entities; ++i)
    {
        switch (i % 3)
        {
            case 0:
                // With i % 3 = 0, 2 + i % 7 gives two to eight words, and the break is the
                // two-character escape.
                out << "< ASC " << Box(random) << Common(i) << "< FONT 'Arial' > < PT " << Value(random)
                    << ' ' << Value(random) << " > < SLANT 0 > < SIZE 0 0.02 > < SCHEMA 1 > < TEXT '"
                    << words(i, 2 + i % 7, "\\n") << "' > >\n";
                break;
            case 1:
                out << "< POST " << Box(random) << Common(i) << "< FCOLOR 2 >\n";
                // A title block, then a message block of four to thirteen words with real
                // newlines.
                UueBlock(out, "DESC", "Note " + std::to_string(i));
                UueBlock(out, "DESC", words(i, 4 + i % 10, "\n"));
                out << ">\n";
                break;
            default:
            {
                const int n = 4 + i % 9;
                out << "< MLIN " << Box(random) << Common(i) << "< PTS " << n;
                for (int k = 0; k < 2 * n; ++k)
                    out << ' ' << Value(random);
                out << " > >\n";
                break;
            }
        }
    }
    out << "> > \n";
    return out.str();
}

namespace
{

// The entities of a review, all of them, only the changemarks, or
// rectangles in the changemarks' place with their boxes and attributes.
enum class CReviewPart
{
    All,
    Notes,
    NoteBoxes
};

std::string ReviewText(int entities, CReviewPart part)
{
    // A fixed seed, and every part draws the same values in the same order, so the note boxes
    // match across parts.
    std::mt19937 random(77);
    std::ostringstream out;
    out << kHeader;
    // A note a fortieth to a twentieth of the page wide, all on the page.
    auto noteBox = [&]
    {
        // size lies in [0.025, 0.05), x in [0, 1 - size) and y in [size, 1), so the box stays in
        // the unit square: size 0.04 with draws of 0.5 gives x 0.48, y 0.52 and EXT 0.48 0.52 0.52
        // 0.48.
        const double size = 0.025 + 0.025 * Unit(random);
        const double x = Unit(random) * (1.0 - size), y = size + Unit(random) * (1.0 - size);
        return "< EXT " + Number(x) + ' ' + Number(y) + ' ' + Number(x + size) + ' ' + Number(y - size) +
               " > ";
    };
    for (int i = 0; i < entities; ++i)
    {
        // Each entity is made whole, so that every part draws the same numbers.
        std::ostringstream entity;
        switch (i % 5)
        {
            case 0: entity << "< RECT " << Box(random) << Common(i) << ">\n"; break;
            case 1: entity << "< ELPS " << Box(random) << Common(i) << "< ORIENT 30 > >\n"; break;
            case 2:
                entity << "< MLIN " << Box(random) << Common(i) << "< PTS 6";
                for (int k = 0; k < 12; ++k)
                    entity << ' ' << Value(random);
                entity << " > >\n";
                break;
            case 3:
            {
                const std::string extent = noteBox();
                // The rectangle keeps the note's extent and common attributes but has no fill
                // colour or blocks. Those draw no random values, so leaving them out keeps later
                // entities aligned, and continue skips the write at the bottom.
                if (part == CReviewPart::NoteBoxes)
                {
                    out << "< RECT " << extent << Common(i) << ">\n";
                    continue;
                }
                // Fill colour cycles over successive changemarks: indexes 3, 8, 13 and 18 get 0,
                // 1, 2 and 0.
                entity << "< POST " << extent << Common(i) << "< FCOLOR " << (i / 5) % 3 << " >\n";
                // Only one changemark in four, at indexes 3, 23, 43 and so on, gets a hyperlink.
                if (i % 20 == 3)
                    UueBlock(entity, "HYPERLINK", "http://review.example/sheet1/note" + std::to_string(i));
                UueBlock(entity, "DESC", "Note " + std::to_string(i));
                UueBlock(entity, "DESC",
                         "Check the dimension at grid " + std::to_string(i % 97) +
                             " against the\nschedule before the next issue");
                entity << ">\n";
                // Changemarks are written for both All and Notes, and continue keeps them from
                // being written again below.
                out << entity.str();
                continue;
            }
            default:
                entity << "< ASC " << Box(random) << Common(i) << "< FONT 'Arial' > < PT " << Value(random)
                       << ' ' << Value(random) << " > < SLANT 0 > < SIZE 0 0.02 > < SCHEMA 1 > < TEXT 'note "
                       << i << "' > >\n";
                break;
        }
        // The other kinds are written only for All, yet they are built in every part so their
        // random draws still happen.
        if (part == CReviewPart::All)
            out << entity.str();
    }
    out << "> > \n";
    return out.str();
}

} // namespace

std::string ReviewMarkupDocumentText(int entities)
{
    return ReviewText(entities, CReviewPart::All);
}

std::string ReviewNotesDocumentText(int entities, bool asRectangles)
{
    return ReviewText(entities, asRectangles ? CReviewPart::NoteBoxes : CReviewPart::Notes);
}
