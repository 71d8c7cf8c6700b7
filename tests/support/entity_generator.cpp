/*
 * Draws the parts of markup entities from a seeded std::mt19937 through Below, Chance and Pick.
 * The parts are coordinates and point lists, the textual attribute and tag blocks that files hold,
 * older-format attribute numbers, angles, and the property and note objects a tool creates. Each
 * method takes engine output in a fixed order, so for a given seed the parts depend on the order
 * of calls. Adding, removing or reordering any draw changes every part drawn after it.
 */
#include "entity_generator.h"

#include "mrk_note_record.h"
#include "mrk_uue_block.h"
#include "mrk_value_writers.h"

#include <array>
#include <sstream>

double CEntityGenerator::Coordinate()
{
    // Cases 0, 1 and 2 each come one time in six, and the default half the time. Below(10001) /
    // 10000 gives 0 to 1 in steps of 0.0001; for example, 2500 gives 0.25.
    switch (Below(6))
    {
        case 0:
            return 0.0;
        case 1:
            return 1.0;
        case 2:
            return Pick({0.0001, 0.9999, 0.5});
        default:
            return Below(10001) / 10000.0;
    }
}

std::vector<CDPoint> CEntityGenerator::Points()
{
    // 2 is listed twice, so two-point lists come twice as often as each other count.
    const int count = Pick({0, 1, 2, 2, 3, 4, 5, 9});
    std::vector<CDPoint> points;
    // Drawn once per list; when set, every point after the first copies the one before it.
    const bool allOne = Chance(10);
    for (int i = 0; i < count; ++i)
    {
        // The first point is always fresh, since there is nothing yet to repeat.
        if (!points.empty() && (allOne || Chance(15)))
            points.push_back(points.back());
        else
            points.push_back(Point());
    }
    // Lists of two or more points are closed three times in ten by copying the first point over
    // the last.
    if (points.size() >= 2 && Chance(30))
        points.back() = points.front();
    return points;
}

std::string CEntityGenerator::PointBlock(const std::vector<CDPoint>& points)
{
    std::ostringstream out;
    // The stream's default six significant digits hold the four-decimal coordinates exactly. For
    // example, points (0, 1) and (0.5, 0.5) give "< PTS 2 0 1 0.5 0.5 >".
    out << "< PTS " << points.size();
    for (const CDPoint& p : points)
        out << ' ' << p.X() << ' ' << p.Y();
    out << " >";
    return out.str();
}

std::string CEntityGenerator::Author()
{
    return Pick<const char*>({"", "reviewer", "O'Brien", "back\\slash", "tab\there", "<angle> brackets",
                              "carriage\rreturn", "a name of thirty-one characters",
                              "a name far longer than "
                              "the thirty-one kept"});
}

std::string CEntityGenerator::Attributes()
{
    std::ostringstream out;
    out << " < EXT ";
    switch (Below(5))
    {
        case 0:
            out << "0 0 1 1";
            break;
        case 1:
            // Larger than the page, up to what the readers admit.
            out << Pick<const char*>({"-0.02 0 1 1", "0 -0.03 1 1", "-0.01 -0.02 1.02 1.01", "0 0 1.03 1.03",
                                      "-0.03 -0.03 1.03 1"});
            break;
        case 2:
            // Past one edge: moved onto the page when read.
            out << Pick<const char*>({"-0.1 0.2 0.3 0.4", "0.8 0.5 1.05 0.6", "0.25 -0.0625 0.5 0.5"});
            break;
        default:
        {
            // Two random points make the box, which is written by its min and max corners.
            const CDRect box(Point(), Point());
            out << box.MinX() << ' ' << box.MinY() << ' ' << box.MaxX() << ' ' << box.MaxY();
        }
    }
    out << " >";
    // COLOR, LNUM and TIME are always written; the other attributes appear only on their chance.
    out << " < COLOR " << Pick({0, 1, 5, 300, 1024, 1025}) << " >";
    if (Chance(90))
        out << " < LWID " << Pick({0.0, 0.001, 0.002, 0.04, 0.1, 0.5}) << " >";
    out << " < LNUM " << Pick({0, 1, 2, 7}) << " >";
    if (Chance(30))
        out << " < FCOLOR " << Pick({2, 3, 1024}) << " >";
    if (Chance(20))
        out << " < HIDE 1 >";
    if (Chance(25))
        out << " < HIGHLT 1 >";
    // The stamps include zero, a negative value and the largest 32-bit int.
    out << " < TIME " << Pick({0, 900000000, -5, 2147483647}) << " >";
    if (Chance(30))
        out << " < LSTYLE " << Pick({0, 1, 2, 5}) << " >";
    if (Chance(70))
    {
        out << " < AUTHOR '";
        // The author goes through WriteMrkQuotedString inside the single quotes, because the
        // picked names include quotes, backslashes and control characters.
        WriteMrkQuotedString(out, Author());
        out << "' >";
    }
    if (Chance(30))
        out << " < ORIENT " << Pick({-10.0, 0.0, 12.5, 90.0, 359.75}) << " >";
    if (Chance(25))
    {
        std::string record;
        // The bookmark carries a drawn note's record, written with a default CDRect, as a UUE
        // block under a picked UID.
        WriteMrkNoteRecord(record, Note(), CDRect());
        out << "\n            <BMRK < UID " << Pick({0, 3, 17}) << " >\n";
        WriteMrkUueBlock(out, record);
        out << "            >";
    }
    return out.str();
}

std::string CEntityGenerator::Tag(std::string_view keyword, std::string_view own)
{
    return "< " + std::string(keyword) + Attributes() + ' ' + std::string(own) + " >";
}

std::string CEntityGenerator::OldAttributes()
{
    std::ostringstream out;
    const CDPoint low = Point();
    const CDPoint high = Point();
    // Writes two colours, the width, a layer of 0 to 2, a value fixed at 0 and the two corners,
    // separated by blanks.
    out << Pick({0, 1, 5}) << ' ' << Pick({0, 1, 5}) << ' ' << Pick({0.0, 0.002, 0.04}) << ' ' << Below(3) << " 0 "
        << low.X() << ' ' << low.Y() << ' ' << high.X() << ' ' << high.Y();
    return out.str();
}

double CEntityGenerator::Degrees()
{
    if (Chance(50))
        return Pick({0.0, 10.0, 13.0, 14.0, 30.0, 90.0, 120.0, 359.75, 360.0, -90.0, -0.5, 500.0});
    // Otherwise the angle runs from -360 to 360 in steps of 0.05: Below gives 0 to 14400, so 7200
    // gives 7200 / 20 - 360 = 0.
    return Below(14401) / 20.0 - 360.0;
}

CVectEntityProp CEntityGenerator::Properties()
{
    CVectEntityProp prop;
    prop.SetColor(Pick({0, 1, 5, 1025}));
    prop.SetFillColor(Pick({0, 2, 3}));
    prop.SetLineWidth(Pick({0.0, 0.002, 0.04, 0.1}));
    prop.SetLayer(Pick({0, 1, 2}));
    // Line style 1 and angle 0 are listed twice, so they come more often than the other values.
    prop.SetLineStyle(Pick({1, 1, 2, 5}));
    prop.SetTime(Pick({0, 1700000000}));
    prop.SetAuthor(Author().c_str());
    prop.SetAngle(Pick({0.0, 0.0, 45.0}));
    prop.SetFilled(Chance(30));
    // Highlight is tried only when hide was not set, so a property set never has both.
    if (Chance(20))
        prop.SetHide(true);
    else if (Chance(25))
        prop.SetHighlight(true);
    return prop;
}

CEntityNote CEntityGenerator::Note()
{
    CEntityNote note;
    note.m_valid = true;
    // Three notes in ten take the view form and return at once, without setting any raster field.
    if (Chance(30))
    {
        note.m_isPdfView = true;
        for (int* field :
             {&note.m_pageViewLayoutMode, &note.m_pageViewPageNum, &note.m_pageViewZoomType,
              &note.m_pageViewZoom, &note.m_overViewMode, &note.m_overViewX, &note.m_overViewY, &note.m_rot})
            *field = Pick({0, 1, 12, -5, 100000});
        // Positions are 16-bit fields of the record.
        for (int* field : {&note.m_pageViewX, &note.m_pageViewY, &note.m_overViewPos})
            *field = Pick({0, -20, 40, 32767});
        return note;
    }
    note.m_viewedPage = Pick({0, 2, 41});
    // Only one channel of each colour varies; the other two are fixed.
    note.m_background = {static_cast<uint8_t>(Below(256)), 255, 0};
    note.m_foreground = {0, static_cast<uint8_t>(Below(256)), 9};
    note.m_rasterMode = Below(3);
    note.m_orientation = Below(4);
    note.m_monochrome = Chance(50);
    note.m_invert = Chance(50);
    note.m_ccrMode = Pick({1, 2});
    // Each clip side runs from -0.5 to 1.5 in steps of 0.0001, reaching past the page on both
    // sides; for example, 5000 gives 0.
    for (double& side : note.m_clipWindow)
        side = Below(20001) / 10000.0 - 0.5;
    return note;
}
