/*
 * Tests ReadOldMrkEntityAttributes, which reads an older record's attribute values from a stream
 * into a vector entity and returns one integer of the record. In order the values are a colour, a
 * second colour that overrides it, a line width, a layer, the returned value and four extents
 * mapped through a PageMapping. Reading stops at a keyword, which it consumes. Values of the wrong
 * kind leave their place's default. Values the record cannot hold throw CMarkupException::EValid.
 */
#include "old_mrk_attributes.h"

#include "geometry_print.h"
#include "invariant_capture.h"
#include "markup_exception.h"
#include "markup_token.h"
#include "probe_entity.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{

// The outcome of one read: the integer returned and the first token left in the stream.
struct Reading
{
    int value = 0;
    std::string next; // the token the caller reads next
};

// Reads one more token after the attributes, which shows exactly where the reader stopped in the
// stream.
Reading ReadRecord(const std::string& text, CVectorEntity* entity, const PageMapping& mapping = PageMapping())
{
    std::istringstream in(text, std::ios::in | std::ios::binary);
    Reading reading;
    reading.value = ReadOldMrkEntityAttributes(in, mapping, entity);
    CMarkupToken token;
    token.Read(in);
    reading.next = token.Text();
    return reading;
}

// Colour and layer start at 9, so every value the reader sets, or resets to a default, can be
// seen.
CProbeEntity NewEntity()
{
    CVectEntityProp prop;
    prop.SetColor(9);
    prop.SetLayer(9);
    return CProbeEntity(Box(0, 0, 1, 1), prop);
}

TEST(OldMrkEntityAttributes, NineValuesGoToTheirPlaces)
{
    CProbeEntity entity = NewEntity();
    const Reading reading = ReadRecord("3 5 0.01 2 7 0.1 0.2 0.6 0.8 POST 1", &entity);
    EXPECT_EQ(reading.value, 7);
    EXPECT_EQ(reading.next, "POST"); // left for the caller
    // The second colour, 5, is both the colour and the fill colour. The first value, 3, leaves the
    // entity unfilled here.
    const CVectEntityProp& prop = entity.Properties();
    EXPECT_EQ(prop.Color(), 5);
    EXPECT_EQ(prop.FillColor(), 5);
    EXPECT_DOUBLE_EQ(prop.LineWidth(), 0.01);
    EXPECT_EQ(prop.Layer(), 2);
    EXPECT_FALSE(prop.IsFilled());
    EXPECT_EQ(entity.Bounds(), Box(0.1, 0.2, 0.6, 0.8));
}

TEST(OldMrkEntityAttributes, ShortListsAndValuesOfTheWrongKind)
{
    struct Case
    {
        const char* text;
        int colour;
        double width;
        int layer;
        int value;
        const char* next;
    };
    // An entity's layer of 9 becomes 0 whenever the layer place is missing or not an integer, so
    // default values replace what the entity held before.
    const Case cases[] = {
        // A keyword ends the list and is consumed.
        {"3 5 0.25 LINE 9", 5, 0.25, 0, 0, "9"},
        // The second colour is not an integer: the first is kept.
        {"4 2.5 1 1 6 0 0 1 1 X", 4, 1.0, 1, 6, "X"},
        // A real in an integer place keeps that place's default.
        {"4 5 0 1.5 6.5 0 0 1 1", 5, 0.0, 0, 0, ""},
        // A string takes its place without effect.
        {"'a' 8 0.5", 8, 0.5, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        CProbeEntity entity = NewEntity();
        const Reading reading = ReadRecord(c.text, &entity);
        EXPECT_EQ(entity.Properties().Color(), c.colour);
        EXPECT_DOUBLE_EQ(entity.Properties().LineWidth(), c.width);
        EXPECT_EQ(entity.Properties().Layer(), c.layer);
        EXPECT_EQ(reading.value, c.value);
        EXPECT_EQ(reading.next, c.next);
    }
}

TEST(OldMrkEntityAttributes, ExtentsMustMapIntoThePage)
{
    // The page is 10 by 20, so the extents 0 0 10 20 map to the unit box.
    const PageMapping page(0, 0, 10, 20, 0);
    CProbeEntity edge = NewEntity();
    ReadRecord("1 1 0 0 0 0 0 10 20", &edge, page);
    EXPECT_EQ(edge.Bounds(), Box(0, 0, 1, 1));
    EXPECT_EQ(edge.Properties().Color(), 1);

    CProbeEntity outside = NewEntity();
    const std::string text = "1 2 0 0 0 0 0 1.0000001 1 REST";
    std::istringstream in(text, std::ios::in | std::ios::binary);
    try
    {
        // Under the default mapping, an extent of 1.0000001 lies past the page and is refused at
        // the value's own offset.
        ReadOldMrkEntityAttributes(in, PageMapping(), &outside);
        FAIL() << "no error";
    }
    catch (const CMarkupException::EValid& error)
    {
        EXPECT_EQ(error.Position(), static_cast<long>(text.rfind(" 1 ") + 1)); // the ninth value
    }
    // What was read before the extents stays.
    EXPECT_EQ(outside.Properties().Color(), 2);
    EXPECT_EQ(outside.Bounds(), Box(0, 0, 1, 1));
}

TEST(OldMrkEntityAttributes, WidthIsScaledByThePageAndTurnedWithIt)
{
    CProbeEntity plain = NewEntity();
    // A width of 1 on a page 4 wide maps to 1/4 = 0.25. Turned 90 degrees, it is divided by the
    // height instead: 1/2 = 0.5.
    ReadRecord("0 0 1 0 0 0 0 4 2", &plain, PageMapping(0, 0, 4, 2, 0));
    EXPECT_DOUBLE_EQ(plain.Properties().LineWidth(), 0.25);

    // At 90 degrees the width runs along the page's height.
    CProbeEntity turned = NewEntity();
    ReadRecord("0 0 1 0 0 0 0 4 2", &turned, PageMapping(0, 0, 4, 2, 90));
    EXPECT_NEAR(turned.Properties().LineWidth(), 0.5, 1e-12);
}

TEST(OldMrkEntityAttributes, WithoutAnEntityTheValuesAreOnlyConsumed)
{
    // With no entity, all nine values are still read, so the stream stops at NEXT; empty input
    // returns 0.
    EXPECT_EQ(ReadRecord("1 2 3 4 5 -9 -9 9 9 NEXT", nullptr).value, 5);
    EXPECT_EQ(ReadRecord("1 2 3 4 5 -9 -9 9 9 NEXT", nullptr).next, "NEXT");
    EXPECT_EQ(ReadRecord("", nullptr).value, 0);
}

TEST(OldMrkEntityAttributes, ValuesTheRecordCannotHoldAreRejected)
{
    InvariantCapture invariants;
    // The cases are a negative first colour, a negative second colour, a negative layer and an
    // infinite width. The colour stays 9 in each, so no property is set when any of these fails,
    // and the capture must stay empty.
    for (const char* text :
         {"-1 'x' 0 0 0 0 0 1 1", "0 -4 0 0 0 0 0 1 1", "0 0 0 -2 0 0 0 1 1", "0 0 1e999 0 0 0 0 1 1"})
    {
        SCOPED_TRACE(text);
        CProbeEntity entity = NewEntity();
        EXPECT_THROW(ReadRecord(text, &entity), CMarkupException::EValid);
        EXPECT_EQ(entity.Properties().Color(), 9);
    }
    EXPECT_TRUE(invariants.Empty());
}

} // namespace
