#pragma once

// A fixed-seed source of markup entity parts for the format tests: attribute
// blocks as files give them (bounds inside, at and past the page edges as far
// as the readers admit, wide lines, fills, hide and highlight, stamps, notes
// of both record forms), point lists (empty ones, equal points, lists that
// end where they began) and the properties a drawing tool hands a new entity.
// The same seed gives the same parts on every build: it draws on the engine's
// raw output only, never on the library's distributions.
//
//     CEntityGenerator random(7);
//     const auto points = random.Points();
//     entity.ReadTag(*ParseTag(random.Tag("MLIN", random.PointBlock(points))), CMarkupExtent());

#include "entity_note.h"
#include "point_rect.h"
#include "vect_entity_prop.h"

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

class CEntityGenerator
{
public:
    explicit CEntityGenerator(std::uint32_t seed) : m_engine(seed) {}

    // 0 to n - 1.
    int Below(int n) { return static_cast<int>(m_engine() % static_cast<std::uint32_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T>
    T Pick(std::initializer_list<T> choices)
    {
        return choices.begin()[Below(static_cast<int>(choices.size()))];
    }

    // On the page, its edges often, with at most four decimals: the files
    // keep such a number exactly.
    double Coordinate();
    CDPoint Point() { return CDPoint(Coordinate(), Coordinate()); }
    // None to nine points; some repeat the point before, some lists end on
    // their first point, some are one point over and over.
    std::vector<CDPoint> Points();

    // The "PTS" block of the points.
    static std::string PointBlock(const std::vector<CDPoint>& points);
    // A file's attribute block; see the header comment.
    std::string Attributes();
    // A whole entity tag: "< keyword", the attributes, own, ">".
    std::string Tag(std::string_view keyword, std::string_view own);
    // The older format's nine attribute numbers: two colours, the width,
    // the layer, the entity's value and two corners on the page.
    std::string OldAttributes();
    // An angle as files and tools give one: whole and odd degrees, negative
    // ones, a whole turn and beyond.
    double Degrees();

    // What a drawing tool hands a new entity.
    CVectEntityProp Properties();
    // A saved view of either record form.
    CEntityNote Note();

private:
    std::string Author();

    std::mt19937 m_engine;
};
