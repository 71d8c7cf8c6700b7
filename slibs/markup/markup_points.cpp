/*
 * Reads, writes and checks the point lists of point-based markup. Reading takes the tag's "PTS"
 * block and maps each point into the page, and it refuses a point that falls outside the unit
 * square. Writing emits the counted block, four points a line. The other two helpers trim the
 * repeated closing point of a closed list and enforce a minimum point count.
 */
#include "markup_points.h"

#include "entity_bounds_p.h"
#include "markup_exception.h"
#include "markup_tag.h"

#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace
{

constexpr std::string_view blockIndent = "            ";
constexpr std::string_view pointIndent = "              ";
constexpr std::size_t pointsPerLine = 4;

} // namespace

void ReadMrkPointList(CMarkupTag& tag, const CMarkupExtent& mapping, std::vector<CDPoint>& points)
{
    RequireUsableMapping(mapping, tag.Position());
    if (!tag.TakePoints("PTS", points))
        throw CMarkupException::EValid(tag.Position());
    for (CDPoint& point : points)
    {
        MapPagePoint(point, mapping);
        if (!point.IsInUnitSquare())
            throw CMarkupException::EValid(tag.Position());
    }
}

void WriteMrkPointList(std::ostream& out, const std::vector<CDPoint>& points)
{
    // The count comes first so a reader knows how many pairs follow; with 5 points, indexes 0 and
    // 4 each start a new indented line.
    out << '\n' << blockIndent << "< PTS " << static_cast<unsigned>(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        if (i % pointsPerLine == 0)
            out << '\n' << pointIndent;
        out << ' ' << points[i].X() << ' ' << points[i].Y();
    }
    out << '\n' << blockIndent << ">\n";
}

void DropClosingPoint(std::vector<CDPoint>& points, bool closed)
{
    if (!closed)
        return;
    // The size guard keeps the first point: a closed list of three equal points drops two and
    // keeps one.
    while (points.size() >= 2 && points.back() == points.front())
        points.pop_back();
}

void RequirePointCount(const std::vector<CDPoint>& points, std::size_t minimum, long position)
{
    if (points.size() < minimum)
        throw CMarkupException::EValid(position);
}
