/*
 * Reads the older format's nine-number attribute record into one slot per position, then, when
 * given an entity, maps the width and corners through the page mapping, checks colour, layer,
 * width and bounds, and stores them on the entity. A caller that passes no entity gets only the
 * fifth value, and nothing is checked or mapped.
 */
#include "old_mrk_attributes.h"

#include "entity_bounds_p.h"
#include "markup_exception.h"
#include "markup_token.h"
#include "vector_entity.h"

#include <cmath>
#include <istream>

namespace
{

constexpr int positionCount = 9;

// Positions of the record, from 0.
enum
{
    firstColour = 0,
    secondColour = 1,
    lineWidth = 2,
    layerIndex = 3,
    entityValue = 4,
    firstX = 5,
    firstY = 6,
    secondX = 7,
    secondY = 8,
};

// The colours, the layer and the entity's value take only integer tokens. The other positions also
// take an integer, converted to double.
bool IsIntegerPosition(int position)
{
    return position == firstColour || position == secondColour || position == layerIndex ||
           position == entityValue;
}

// The present flag is read only to choose between the two colours. Any other absent value is
// simply its zero.
struct Value
{
    bool present = false;
    int integer = 0;
    double real = 0.0;
};

} // namespace

int ReadOldMrkEntityAttributes(std::istream& in, const PageMapping& mapping, CVectorEntity* entity)
{
    Value values[positionCount];
    CMarkupToken token;
    token.Read(in);
    // A token of the wrong kind still uses up its position. For example, a real in the layer
    // position leaves the layer at 0, and the next token goes to the entity value.
    for (int position = 0; position < positionCount && !token.IsIdentifier() && !token.IsEnd();)
    {
        Value& value = values[position];
        if (IsIntegerPosition(position))
        {
            if (token.IsInteger())
                value = {true, token.Int(), 0.0};
        }
        else if (token.IsReal())
            value = {true, 0, token.Real()};
        else if (token.IsInteger())
            value = {true, 0, static_cast<double>(token.Int())};
        // No token is read after the ninth value, so the token that follows the record stays in
        // the stream.
        if (++position < positionCount)
            token.Read(in);
    }
    // Without an entity, the mapping's usability is not required.
    if (entity == nullptr)
        return values[entityValue].integer;

    const auto fail = [&token] { throw CMarkupException::EValid(token.Position()); };
    RequireUsableMapping(mapping, token.Position());
    CVectEntityProp& prop = entity->Properties();
    // For the record "3 7 ...", the colour is 7. If a real stands in the second position, that
    // position is not present, and the colour is 3.
    const int colour =
        values[secondColour].present ? values[secondColour].integer : values[firstColour].integer;
    const int layer = values[layerIndex].integer;
    const double width = mapping.MapLength(values[lineWidth].real);
    // A negative colour or layer and a width the mapping turns into infinity or NaN all fail at
    // the last token read.
    if (colour < 0 || layer < 0 || !std::isfinite(width))
        fail();
    prop.SetColor(colour);
    prop.SetFillColor(colour);
    prop.SetLayer(layer);
    prop.SetLineWidth(width);
    // The fill colour follows the line colour, but filling is turned off.
    prop.SetFilled(false);

    const CDRect bounds(mapping.Map(CDPoint(values[firstX].real, values[firstY].real)),
                        mapping.Map(CDPoint(values[secondX].real, values[secondY].real)));
    // The two mapped corners must both lie within the unit page square.
    if (!bounds.IsInUnitSquare())
        fail();
    entity->AssignBounds(bounds);
    return values[entityValue].integer;
}
