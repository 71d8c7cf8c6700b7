/*
 * Tests the entity attribute helpers against CRecordingPersist, which holds per-element attribute,
 * fill, extents and point values and logs each read or write call with its element id. The fixture
 * adds one element and keeps its id and a node handle for it. Tests set that element's values
 * through Stored(), run the Read helpers with a PageMapping, and check the entity's properties,
 * bounds and points. Rejected values surface as CMarkupException::EValid, whose position
 * RejectedAt returns. Further tests write an entity and read it back, and check that persist
 * handles are counted and entities come back in write order.
 */
#include "xml_entity_attributes.h"

#include "geometry_print.h"
#include "invariant_capture.h"
#include "markup_exception.h"
#include "probe_entity.h"
#include "recording_persist.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using testing::ElementsAre;

class XmlEntityAttributes : public testing::Test
{
protected:
    // m_element is built from m_id, which works because members are initialised in declaration
    // order and m_persist, m_id, m_element are declared in that order; reordering the fields would
    // break this.
    XmlEntityAttributes() : m_id(m_persist.AddElement("Entity")), m_element(m_persist.Handle(m_id)) {}

    // The record of the fixture element, through which a test sets the values the Read helpers
    // will find.
    CRecordingPersist::Element& Stored() { return m_persist.At(m_id); }

    // Returns the position carried by an EValid thrown from the read, or -1 when nothing is
    // thrown; any other exception type passes on to the test.
    long RejectedAt(const std::function<void()>& read)
    {
        try
        {
            read();
        }
        catch (const CMarkupException::EValid& error)
        {
            return error.Position();
        }
        return -1;
    }

    CRecordingPersist m_persist;
    int m_id;
    CPersistNodePtr m_element;
    // Bounds of 0.4 to 0.6 on both axes, so a test can see whether a read changed them.
    CProbeEntity m_entity{Box(0.4, 0.4, 0.6, 0.6), CVectEntityProp()};
    // Default-built mapping used as the identity: in the cases that use it, stored extents and
    // points come back unchanged.
    const PageMapping m_identity;
};

// Each helper must touch only its own slot. The call log names the slot and the element id, 0 for
// the fixture element and 1 for the element added here, in the order the calls were made.
TEST_F(XmlEntityAttributes, EachHelperCallsItsOwnSlotOnTheElement)
{
    Stored().attributes = CRecordingPersist::Attributes{1, 0.01, 1, 0, 5, "a"};
    Stored().fill = CRecordingPersist::FillType{true, false, false};
    Stored().extents = CRecordingPersist::Extents{0.1, 0.1, 0.2, 0.2};
    Stored().points = std::vector<CDPoint>{CDPoint(0.1, 0.1)};
    // A rectangle reads attributes, fill type, then extents.
    ReadXmlEntityAttributes(m_persist, *m_element, m_identity, m_entity);
    ReadXmlFillType(m_persist, *m_element, m_entity);
    ReadXmlEntityExtents(m_persist, *m_element, m_identity, m_entity);
    // false reads the list as open, so no closing point is dropped.
    ReadXmlPointList(m_persist, *m_element, m_identity, m_entity, false);
    const int out = m_persist.AddElement("Entity");
    const CPersistNodePtr written = m_persist.Handle(out);
    WriteXmlFillType(m_persist, *written, m_entity);
    WriteXmlEntityAttributes(m_persist, *written, m_entity);
    WriteXmlEntityExtents(m_persist, *written, m_entity);
    WriteXmlPointList(m_persist, *written, m_entity);
    EXPECT_THAT(m_persist.m_calls,
                ElementsAre("ReadEntityAttributes 0", "ReadFillType 0", "ReadExtents 0", "ReadPointList 0",
                            "WriteFillType 1", "WriteEntityAttributes 1", "WriteExtents 1",
                            "WritePointList 1"));
}

// The attribute read sets both line and fill colour from the stored colour. It scales the line
// width by the mapping, so 0.01 becomes 0.005 under PageMapping(0, 0, 2, 4, 0). It cuts the author
// to 31 characters and resets angle, highlight and hide.
TEST_F(XmlEntityAttributes, AttributesAreStoredWithTheWidthMappedAndTheFillReset)
{
    // 40 characters, so the cut to the first 31 shows.
    const std::string longAuthor(40, 'r');
    Stored().attributes = CRecordingPersist::Attributes{6, 0.01, 3, 2, 1234567, longAuthor};
    CVectEntityProp& prop = m_entity.Properties();
    prop.SetHighlight(true);
    prop.SetAngle(45);
    ReadXmlEntityAttributes(m_persist, *m_element, PageMapping(0, 0, 2, 4, 0), m_entity);
    EXPECT_EQ(prop.Color(), 6);
    EXPECT_EQ(prop.FillColor(), 6);
    EXPECT_DOUBLE_EQ(prop.LineWidth(), 0.005);
    EXPECT_EQ(prop.LineStyle(), 3);
    EXPECT_EQ(prop.Layer(), 2);
    EXPECT_EQ(prop.Time(), 1234567);
    EXPECT_EQ(std::string(prop.Author()), longAuthor.substr(0, 31));
    // The angle of 45 set before the read comes back as 0.
    EXPECT_EQ(prop.Angle(), 0);
    // A highlight comes out plainly filled until the fill type is read.
    EXPECT_TRUE(prop.IsFilled());
    EXPECT_FALSE(prop.IsHighlight());
    EXPECT_FALSE(prop.IsHide());
}

// When the element holds no values, every reader leaves the entity as it was, and the extents and
// point-list readers return false.
TEST_F(XmlEntityAttributes, AnElementWithoutValuesLeavesTheEntity)
{
    CVectEntityProp& prop = m_entity.Properties();
    prop.SetColor(3);
    prop.SetHide(true);
    prop.SetAngle(10);
    // One point set beforehand must survive the empty point-list read.
    m_entity.Points() = {CDPoint(0.5, 0.5)};
    ReadXmlEntityAttributes(m_persist, *m_element, m_identity, m_entity);
    ReadXmlFillType(m_persist, *m_element, m_entity);
    EXPECT_FALSE(ReadXmlEntityExtents(m_persist, *m_element, m_identity, m_entity));
    EXPECT_FALSE(ReadXmlPointList(m_persist, *m_element, m_identity, m_entity, true));
    EXPECT_EQ(prop.Color(), 3);
    EXPECT_TRUE(prop.IsHide());
    EXPECT_EQ(prop.Angle(), 10);
    EXPECT_EQ(m_entity.Bounds(), Box(0.4, 0.4, 0.6, 0.6));
    EXPECT_EQ(m_entity.Points().size(), 1u);
}

// With the identity mapping, some boxes that stick out of the page are shifted inside while others
// are kept exactly as stored. Rejected boxes throw EValid at position 0, and the reader returns
// nothing.
TEST_F(XmlEntityAttributes, ExtentsAreShiftedIntoThePageWithATolerance)
{
    struct Case
    {
        CRecordingPersist::Extents stored;
        bool accepted;
        CDRect bounds; // also kept when rejected
    };
    // Worked case: left -0.1 to right 0.5 is 0.6 wide, so the box is moved right by 0.1 to 0..0.6
    // while bottom and top stay 0.2 and 0.6.
    const Case cases[] = {
        {{-0.1, 0.2, 0.5, 0.6}, true, Box(0, 0.2, 0.6, 0.6)},
        // A box larger than the page stays where it is.
        {{0, 0, 1.02, 0.5}, true, Box(0, 0, 1.02, 0.5)},
        {{-0.02, 0, 1, 0.5}, true, Box(-0.02, 0, 1, 0.5)},
        {{0, -0.03, 1, 1}, true, Box(0, -0.03, 1, 1)},
        {{0.2, 0.3, 0.8, 0.9}, true, Box(0.2, 0.3, 0.8, 0.9)},
        {{0, 0, 1.02, 0.05}, false, Box(0, 0, 1.02, 0.05)},
        {{-0.5, 0, 1.6, 0.5}, false, Box(-0.5, 0, 1.6, 0.5)},
        {{0, 0, NAN, 0.5}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.stored.left << ' ' << c.stored.right << ' ' << c.stored.top);
        Stored().extents = c.stored;
        bool read = false;
        const long error =
            RejectedAt([&] { read = ReadXmlEntityExtents(m_persist, *m_element, m_identity, m_entity); });
        // A throw leaves read at false, so for a rejected box both the position 0 and the false
        // flag are expected.
        EXPECT_EQ(error, c.accepted ? -1 : 0);
        EXPECT_EQ(read, c.accepted);
        // A NaN box has no bounds worth comparing, so only its rejection is checked.
        if (std::isnan(c.stored.right))
            continue;
        const CDRect& b = m_entity.Bounds();
        EXPECT_NEAR(b.MinX(), c.bounds.MinX(), 1e-12);
        EXPECT_NEAR(b.MinY(), c.bounds.MinY(), 1e-12);
        EXPECT_NEAR(b.MaxX(), c.bounds.MaxX(), 1e-12);
        EXPECT_NEAR(b.MaxY(), c.bounds.MaxY(), 1e-12);
    }
}

// Stored values are taken relative to the mapping's first pair and divided by its second pair:
// right (6 - 2) / 8 = 0.5 and top (3 - 1) / 4 = 0.5, while left 2 and bottom 1 both go to 0.
TEST_F(XmlEntityAttributes, ExtentsAreMappedThroughThePage)
{
    Stored().extents = CRecordingPersist::Extents{2, 1, 6, 3};
    EXPECT_TRUE(ReadXmlEntityExtents(m_persist, *m_element, PageMapping(2, 1, 8, 4, 0), m_entity));
    EXPECT_EQ(m_entity.Bounds(), Box(0, 0, 0.5, 0.5));
}

// Hide and highlight each imply filled. When both are stored, highlight wins and hide ends
// cleared.
TEST_F(XmlEntityAttributes, FillTypeGoesThroughThePropertySetters)
{
    struct Case
    {
        CRecordingPersist::FillType stored;
        bool filled, hide, highlight;
    };
    const Case cases[] = {
        {{false, false, false}, false, false, false}, {{true, false, false}, true, false, false},
        {{false, true, false}, true, true, false},    {{false, false, true}, true, false, true},
        {{false, true, true}, true, false, true},
    };
    for (const Case& c : cases)
    {
        // A fresh entity for each case, so flags set by an earlier case cannot carry over.
        CProbeEntity entity(Box(0, 0, 1, 1), CVectEntityProp());
        Stored().fill = c.stored;
        ReadXmlFillType(m_persist, *m_element, entity);
        const CVectEntityProp& prop = entity.Properties();
        EXPECT_EQ(prop.IsFilled(), c.filled);
        EXPECT_EQ(prop.IsHide(), c.hide);
        EXPECT_EQ(prop.IsHighlight(), c.highlight);
    }
}

// Points go through the same mapping as extents: (2,4) becomes (1,1) and (1,1) becomes (0.5,0.25)
// under PageMapping(0, 0, 2, 4, 0). The entity bounds are not touched.
TEST_F(XmlEntityAttributes, PointsAreMappedAndMustLieOnThePage)
{
    Stored().points = std::vector<CDPoint>{CDPoint(0, 0), CDPoint(2, 4), CDPoint(1, 1)};
    EXPECT_TRUE(ReadXmlPointList(m_persist, *m_element, PageMapping(0, 0, 2, 4, 0), m_entity, false));
    EXPECT_THAT(m_entity.Points(), ElementsAre(CDPoint(0, 0), CDPoint(1, 1), CDPoint(0.5, 0.25)));
    EXPECT_EQ(m_entity.Bounds(), Box(0.4, 0.4, 0.6, 0.6)); // not changed

    // A coordinate just outside 0..1, or a NaN, makes the whole read throw EValid at position 0,
    // even with valid points on either side.
    for (const CDPoint outside : {CDPoint(1.0000001, 0.5), CDPoint(0.5, -1e-9), CDPoint(NAN, 0.5)})
    {
        CProbeEntity entity(Box(0, 0, 1, 1), CVectEntityProp());
        Stored().points = std::vector<CDPoint>{CDPoint(1, 1), outside, CDPoint(0.5, 0.5)};
        EXPECT_EQ(RejectedAt([&] { ReadXmlPointList(m_persist, *m_element, m_identity, entity, false); }), 0);
    }
}

// For a closed shape, trailing points exactly equal to the first are dropped, down to a single
// point. A last point one step away stays, and an open shape keeps every point.
TEST_F(XmlEntityAttributes, ClosedShapesDropAClosingPointEqualToTheFirst)
{
    const CDPoint first(0.1, 0.2);
    // The next double above 0.2, so this point differs from first by the smallest possible step.
    const CDPoint nearly(0.1, std::nextafter(0.2, 1.0));
    struct Case
    {
        bool closed;
        std::vector<CDPoint> stored;
        std::size_t kept;
    };
    const Case cases[] = {
        {true, {first, CDPoint(0.5, 0.5), CDPoint(0.9, 0.2), first}, 3},
        {false, {first, CDPoint(0.5, 0.5), first}, 3},
        {true, {first, CDPoint(0.5, 0.5), nearly}, 3},
        {true, {first, first}, 1},
        {true, {first, first, first}, 1},
        {false, {first, first, first}, 3},
        {true, {first}, 1},
    };
    for (const Case& c : cases)
    {
        CProbeEntity entity(Box(0, 0, 1, 1), CVectEntityProp());
        Stored().points = c.stored;
        EXPECT_TRUE(ReadXmlPointList(m_persist, *m_element, m_identity, entity, c.closed));
        EXPECT_EQ(entity.Points().size(), c.kept);
    }
}

// Writing all four parts and reading them back with the identity mapping must give the same
// properties, bounds and points. Hide set on the source also reads back as filled.
TEST_F(XmlEntityAttributes, EveryAttributeSurvivesAWriteAndARead)
{
    CProbeEntity source(Box(0.125, 0.25, 0.5, 0.75), CVectEntityProp());
    CVectEntityProp& prop = source.Properties();
    prop.SetColor(7);
    prop.SetLineWidth(0.0125);
    prop.SetLineStyle(4);
    prop.SetLayer(3);
    prop.SetTime(1700000000);
    prop.SetAuthor("reviewer");
    prop.SetHide(true);
    source.Points() = {CDPoint(0.125, 0.25), CDPoint(0.5, 0.75), CDPoint(0.3, 0.3)};

    // A new element, so the fixture element's empty record plays no part.
    const CPersistNodePtr written = m_persist.Handle(m_persist.AddElement("Entity"));
    EXPECT_TRUE(WriteXmlEntityAttributes(m_persist, *written, source));
    EXPECT_TRUE(WriteXmlFillType(m_persist, *written, source));
    // Its result is not checked here; the extents are checked through the read below.
    WriteXmlEntityExtents(m_persist, *written, source);
    EXPECT_TRUE(WriteXmlPointList(m_persist, *written, source));

    CProbeEntity copy(Box(0, 0, 1, 1), CVectEntityProp());
    ReadXmlEntityAttributes(m_persist, *written, m_identity, copy);
    ReadXmlFillType(m_persist, *written, copy);
    EXPECT_TRUE(ReadXmlEntityExtents(m_persist, *written, m_identity, copy));
    EXPECT_TRUE(ReadXmlPointList(m_persist, *written, m_identity, copy, false));

    const CVectEntityProp& read = copy.Properties();
    EXPECT_EQ(read.Color(), 7);
    // Fill colour is never set on the source, yet it reads back equal to colour because the
    // attribute read sets both.
    EXPECT_EQ(read.FillColor(), 7);
    EXPECT_EQ(read.LineWidth(), 0.0125);
    EXPECT_EQ(read.LineStyle(), 4);
    EXPECT_EQ(read.Layer(), 3);
    EXPECT_EQ(read.Time(), 1700000000);
    EXPECT_STREQ(read.Author(), "reviewer");
    EXPECT_TRUE(read.IsHide());
    EXPECT_TRUE(read.IsFilled());
    EXPECT_EQ(copy.Bounds(), source.Bounds());
    EXPECT_EQ(copy.Points(), source.Points());
}

// Each case makes the attribute read throw EValid at position 0: negative colour, negative layer,
// line style -2, and an infinite line width. The entity's colour stays at its default 0, and
// InvariantCapture records nothing.
TEST_F(XmlEntityAttributes, ValuesTheRecordCannotHoldAreRejected)
{
    InvariantCapture invariants;
    const CRecordingPersist::Attributes cases[] = {
        {-1, 0.0, 1, 0, 0, ""}, {0, 0.0, 1, -1, 0, ""}, {0, 0.0, -2, 0, 0, ""}, {0, INFINITY, 1, 0, 0, ""}};
    for (const auto& attributes : cases)
    {
        Stored().attributes = attributes;
        EXPECT_EQ(RejectedAt([&] { ReadXmlEntityAttributes(m_persist, *m_element, m_identity, m_entity); }),
                  0);
    }
    EXPECT_EQ(m_entity.Properties().Color(), 0);
    EXPECT_TRUE(invariants.Empty());
}

// Six handles are live inside the block: root, pages, page, entities and two entities. None remain
// once they go out of scope. Entities then come back from ReadNextEntity in write order with their
// type codes, and the loop ends on a null handle.
TEST(RecordingPersist, WrittenEntitiesReadBackInOrderAndHandlesAreCounted)
{
    CRecordingPersist persist;
    {
        std::ostringstream out;
        const CPersistNodePtr root = persist.CreateDocument("markup", out);
        const CPersistNodePtr pages = persist.WritePages(*root, 1);
        const CPersistNodePtr page = persist.WritePage(*pages, 0);
        const CPersistNodePtr entities = persist.WriteEntities(*page);
        const CPersistNodePtr first = persist.WriteEntity(*entities, nullptr, 6);
        const CPersistNodePtr second = persist.WriteEntity(*entities, first.get(), 7);
        EXPECT_EQ(persist.LiveHandles(), 6);
    }
    EXPECT_EQ(persist.LiveHandles(), 0);

    const CPersistNodePtr root = persist.OpenRead("markup");
    int count = 0;
    const CPersistNodePtr pages = persist.ReadPages(*root, count);
    EXPECT_EQ(count, 1);
    const CPersistNodePtr page = persist.ReadPage(*pages, 0);
    std::vector<int> types;
    int type = 0;
    for (CPersistNodePtr entity = persist.ReadNextEntity(*page, nullptr, type); entity;
         entity = persist.ReadNextEntity(*page, entity.get(), type))
        types.push_back(type);
    EXPECT_THAT(types, ElementsAre(6, 7));
}

} // namespace
