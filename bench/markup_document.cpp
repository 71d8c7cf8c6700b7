#include "markup_document.h"

#include "mrk_uue_block.h"

#include <cmath>
#include <random>
#include <sstream>

namespace
{

constexpr const char* kHeader =
    "< ID 'Brandelwick Graphics Markup'< VER 3 3 > < REV 1 > >\n< LANG 'English' 'USA' >\n"
    "< COOKIE 12345 > < PAGE_COUNT 1 > < NOTE_ID 1 > < EDIT_LAYER 0 >\n"
    "< TABLES < LAYERTABLE 2 < LAYER 'Markup' 'reviewer' 1 1700000000 > < LAYER 'Notes' 'reviewer' 1 "
    "1700000000 > >\n< PALETTE 4 < RGB 255 0 0 > < RGB 0 128 0 > < RGB 0 0 255 > < RGB 0 0 0 > > >\n"
    "< PAGE 0 < LIMITS 1 1 > < XLAT 0 0 > < PAGE_DATA\n";

} // namespace

std::string MarkupDocumentText(int entities)
{
    std::mt19937 random(52);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto value = [&] { return std::to_string(std::round(unit(random) * 1e5) / 1e5); };
    auto box = [&] { return "< EXT " + value() + ' ' + value() + ' ' + value() + ' ' + value() + " > "; };
    auto common = [&](int i)
    {
        return "< COLOR " + std::to_string(i % 4) + " > < LWID 0.002 > < LNUM " + std::to_string(i % 2) +
               " > < TIME " + std::to_string(1700000000 + i) + " > < AUTHOR 'reviewer' > ";
    };
    auto points = [&](int n)
    {
        std::string text = "< PTS " + std::to_string(n);
        for (int k = 0; k < 2 * n; ++k)
            text += ' ' + value();
        return text + " > ";
    };
    std::ostringstream out;
    out << kHeader;
    for (int i = 0; i < entities; ++i)
    {
        switch (i % 10)
        {
            case 0: out << "< RECT " << box() << common(i) << "< FCOLOR 2 > < HIDE 1 > >\n"; break;
            case 1: out << "< ELPS " << box() << common(i) << "< ORIENT 30 > >\n"; break;
            case 2: out << "< XOUT " << box() << common(i) << "< LSTYLE 2 > >\n"; break;
            case 3: out << "< CLOUD " << box() << common(i) << ">\n"; break;
            case 4: out << "< ARC " << box() << common(i) << "< SPAN 270 90 > >\n"; break;
            case 5:
                out << "< LINE < ARROW 4 > < ARROWS 2 > < ARROWN 2 > " << common(i) << "< PT " << value() << ' '
                    << value() << " > < PT " << value() << ' ' << value() << " > >\n";
                break;
            case 6: out << "< MLIN " << box() << common(i) << points(4 + i % 5) << ">\n"; break;
            case 7: out << "< PGON " << box() << common(i) << "< FCOLOR 1 > " << points(5) << ">\n"; break;
            case 8: out << "< SKCH " << box() << common(i) << points(12) << ">\n"; break;
            default:
                out << "< ASC " << box() << common(i) << "< FONT 'Arial' > < PT " << value() << ' ' << value()
                    << " > < SLANT 0 > < SIZE 0 0.02 > < SCHEMA 1 > < TEXT 'note " << i << "' > >\n";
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
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::ostringstream out;
    out << kHeader;
    auto value = [&] { return std::to_string(std::round(unit(random) * 1e5) / 1e5); };
    auto box = [&] { return "< EXT " + value() + ' ' + value() + ' ' + value() + ' ' + value() + " > "; };
    auto common = [&](int i)
    {
        return "< COLOR " + std::to_string(i % 4) + " > < LWID 0.002 > < LNUM " + std::to_string(i % 2) +
               " > < TIME " + std::to_string(1700000000 + i) + " > < AUTHOR 'reviewer " + std::to_string(i % 7) +
               "' > ";
    };
    // A line break every six words: as the file escapes it in a text, as
    // it stands in a note's bytes.
    auto words = [&](int i, int count, const char* lineBreak)
    {
        std::string text;
        for (int k = 0; k < count; ++k)
            text += (k == 0 ? "" : k % 6 == 5 ? lineBreak : " ") + std::string("word") + std::to_string((i + k) % 97);
        return text;
    };
    auto note = [&](const std::string& text)
    {
        out << "< DESC\n";
        WriteMrkUueBlock(out, text);
        out << ">\n";
    };
    for (int i = 0; i < entities; ++i)
    {
        switch (i % 3)
        {
            case 0:
                out << "< ASC " << box() << common(i) << "< FONT 'Arial' > < PT " << value() << ' ' << value()
                    << " > < SLANT 0 > < SIZE 0 0.02 > < SCHEMA 1 > < TEXT '" << words(i, 2 + i % 7, "\\n")
                    << "' > >\n";
                break;
            case 1:
                out << "< POST " << box() << common(i) << "< FCOLOR 2 >\n";
                note("Note " + std::to_string(i));
                note(words(i, 4 + i % 10, "\n"));
                out << ">\n";
                break;
            default:
            {
                const int n = 4 + i % 9;
                out << "< MLIN " << box() << common(i) << "< PTS " << n;
                for (int k = 0; k < 2 * n; ++k)
                    out << ' ' << value();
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
    std::mt19937 random(77);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::ostringstream out;
    out << kHeader;
    auto number = [](double v) { return std::to_string(std::round(v * 1e5) / 1e5); };
    auto value = [&] { return number(unit(random)); };
    auto box = [&] { return "< EXT " + value() + ' ' + value() + ' ' + value() + ' ' + value() + " > "; };
    // A note a fortieth to a twentieth of the page wide, all on the page.
    auto noteBox = [&]
    {
        const double size = 0.025 + 0.025 * unit(random);
        const double x = unit(random) * (1.0 - size), y = size + unit(random) * (1.0 - size);
        return "< EXT " + number(x) + ' ' + number(y) + ' ' + number(x + size) + ' ' + number(y - size) + " > ";
    };
    auto common = [&](int i)
    {
        return "< COLOR " + std::to_string(i % 4) + " > < LWID 0.002 > < LNUM " + std::to_string(i % 2) +
               " > < TIME " + std::to_string(1700000000 + i) + " > < AUTHOR 'reviewer " + std::to_string(i % 7) +
               "' > ";
    };
    auto block = [](std::ostream& to, const char* name, const std::string& text)
    {
        to << "< " << name << '\n';
        WriteMrkUueBlock(to, text);
        to << ">\n";
    };
    for (int i = 0; i < entities; ++i)
    {
        // Each entity is made whole, so that every part draws the same numbers.
        std::ostringstream entity;
        switch (i % 5)
        {
            case 0: entity << "< RECT " << box() << common(i) << ">\n"; break;
            case 1: entity << "< ELPS " << box() << common(i) << "< ORIENT 30 > >\n"; break;
            case 2:
                entity << "< MLIN " << box() << common(i) << "< PTS 6";
                for (int k = 0; k < 12; ++k)
                    entity << ' ' << value();
                entity << " > >\n";
                break;
            case 3:
            {
                const std::string extent = noteBox();
                if (part == CReviewPart::NoteBoxes)
                {
                    out << "< RECT " << extent << common(i) << ">\n";
                    continue;
                }
                entity << "< POST " << extent << common(i) << "< FCOLOR " << (i / 5) % 3 << " >\n";
                if (i % 20 == 3)
                    block(entity, "HYPERLINK", "http://review.example/sheet1/note" + std::to_string(i));
                block(entity, "DESC", "Note " + std::to_string(i));
                block(entity, "DESC",
                      "Check the dimension at grid " + std::to_string(i % 97) + " against the\nschedule before the next issue");
                entity << ">\n";
                out << entity.str();
                continue;
            }
            default:
                entity << "< ASC " << box() << common(i) << "< FONT 'Arial' > < PT " << value() << ' ' << value()
                       << " > < SLANT 0 > < SIZE 0 0.02 > < SCHEMA 1 > < TEXT 'note " << i << "' > >\n";
                break;
        }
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
