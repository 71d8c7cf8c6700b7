// What the rectangle, the ellipse, the crossout, the cloud and the arc share:
// their tags read back to the same bytes, their structured elements carry
// their own calls in their own order under their own type code, and copies
// keep the kind.

#include "markup_arc.h"
#include "markup_cloud.h"
#include "markup_crossout.h"
#include "markup_rectangle.h"

#include "entity_format_testing.h"
#include "geometry_print.h"
#include "probe_entity.h"
#include "recording_persist.h"
#include "test_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{

// One entity kind under test: a factory that puts it on a page, the type code its structured
// element must carry, and the persist calls expected in order on reading.
struct Kind
{
    const char* name;
    std::function<CVectorEntity&(CEntityContainer&)> make;
    int typeCode;
    // The calls of the element between its attributes and its end.
    std::vector<std::string> writes;
    std::vector<std::string> reads;
};

// Each kind as its factory makes it, then given what its tool would give it.
const std::vector<Kind>& Kinds()
{
    // Built once and shared by every test. The arc's factory sets its bounds before its reference
    // points, because those points are worked out from the bounds.
    static const std::vector<Kind> kinds = {
        {"rectangle", [](CEntityContainer& page) -> CVectorEntity& { return AddNewEntity<CMarkupRectangle>(page); },
         MarkupEntityRectangle, {"WriteFillType", "WriteEntityAttributes", "WriteExtents"},
         {"ReadEntityAttributes", "ReadFillType", "ReadExtents"}},
        {"ellipse", [](CEntityContainer& page) -> CVectorEntity& { return AddNewEntity<CMarkupEllipse>(page); },
         MarkupEntityEllipse, {"WriteFillType", "WriteEntityAttributes", "WriteExtents"},
         {"ReadEntityAttributes", "ReadFillType", "ReadExtents"}},
        {"crossout", [](CEntityContainer& page) -> CVectorEntity& { return AddNewEntity<CMarkupCrossout>(page); },
         MarkupEntityCrossout, {"WriteEntityAttributes", "WriteExtents"}, {"ReadEntityAttributes", "ReadExtents"}},
        {"cloud", [](CEntityContainer& page) -> CVectorEntity& { return AddNewEntity<CMarkupCloud>(page); },
         MarkupEntityCloud, {"WriteEntityAttributes", "WriteExtents"}, {"ReadEntityAttributes", "ReadExtents"}},
        {"arc",
         [](CEntityContainer& page) -> CVectorEntity&
         {
             CMarkupArc& arc = AddNewEntity<CMarkupArc>(page);
             arc.AssignBounds(Box(0.2, 0.2, 0.6, 0.4));
             arc.UpdateReferencePoints(CAngle(30), CAngle(120));
             return arc;
         },
         MarkupEntityArc, {"WriteEntityAttributes", "WriteExtents", "WriteSweep"},
         {"ReadEntityAttributes", "ReadExtents", "ReadSweep"}},
    };
    return kinds;
}

class MarkupBoxKinds : public testing::Test
{
protected:
    // Gives every kind the same properties, so any field a kind fails to write or read shows up as
    // a difference in bytes or values.
    CVectorEntity& Made(const Kind& kind)
    {
        CVectorEntity& entity = kind.make(m_page);
        // Only an entity still on the whole page box gets the test bounds, so the arc keeps the
        // bounds its angles were computed against.
        if (entity.Bounds() == Box(0, 0, 1, 1))
            entity.AssignBounds(Box(0.2, 0.2, 0.6, 0.4));
        CVectEntityProp& prop = entity.Properties();
        prop.SetColor(1);
        prop.SetFillColor(3);
        prop.SetLineWidth(0.0025);
        prop.SetLayer(1);
        prop.SetLineStyle(3);
        prop.SetTime(900000000);
        // The author holds an apostrophe, so each round trip must carry a quote character through
        // tag text and structured attributes.
        prop.SetAuthor("O'Brien");
        return entity;
    }

    CTestPage m_page{{{255, 0, 0}, {40, 40, 40}, {255, 255, 255}, {230, 230, 230}},
                     {{"markup", "reviewer"}, {"Notes", "reviewer"}}};
};

TEST_F(MarkupBoxKinds, TagsReadBackToTheSameBytes)
{
    for (const Kind& kind : Kinds())
        for (const int fill : {0, 1, 2, 3})
        {
            SCOPED_TRACE(testing::Message() << kind.name << " fill " << fill);
            CVectorEntity& original = Made(kind);
            CVectEntityProp& prop = original.Properties();
            // Each fill value turns on at most one of filled, hidden and highlighted. For example,
            // fill 2 gives hidden with angle 15.5, and fill 0 gives angle 0.0 with none of them
            // set.
            prop.SetAngle(fill == 0 ? 0.0 : 15.5);
            prop.SetFilled(fill == 1);
            prop.SetHide(fill == 2);
            prop.SetHighlight(fill == 3);
            const std::string written = WrittenTag(original);
            ASSERT_FALSE(written.empty());
            // Comparing from position 0 is a prefix test: the tag must open with nine blanks and
            // "< ".
            EXPECT_EQ(written.rfind("         < ", 0), 0u);

            // The copy comes from the kind's own factory, so the arc's preset angles are replaced
            // by whatever the tag holds.
            CVectorEntity& copy = kind.make(m_page);
            copy.ReadTag(*ParseTag(written), CMarkupExtent());
            EXPECT_EQ(WrittenTag(copy), written);
            EXPECT_EQ(copy.Bounds(), original.Bounds());
            EXPECT_EQ(copy.Properties().IsHide(), fill == 2);
            EXPECT_EQ(copy.Properties().IsHighlight(), fill == 3);
        }
}

TEST_F(MarkupBoxKinds, StructuredElementsCarryTheKindsOwnCalls)
{
    for (const Kind& kind : Kinds())
    {
        SCOPED_TRACE(kind.name);
        CVectorEntity& original = Made(kind);
        original.Properties().SetHighlight(true);
        // Whatever code the entity holds, the element is the kind's.
        original.SetTypeCode(MarkupEntityArrow);

        CRecordingPersist persist;
        const int entities = persist.AddElement("Entities");
        auto parent = persist.Handle(entities);
        std::unique_ptr<CPersistNode> element;
        original.WriteXml(persist, nullptr, *parent, element);
        ASSERT_NE(element, nullptr);
        const int id = CRecordingPersist::IdOf(*element);
        // The element's type code comes from the entity's kind, not from the code it holds, which
        // was set to the arrow's just above.
        EXPECT_EQ(persist.At(id).typeCode, kind.typeCode);
        // None of these kinds writes a point list; they are carried by their extents.
        EXPECT_FALSE(persist.At(id).points.has_value());
        const std::string on = ' ' + std::to_string(id);
        // The expected log opens with WriteEntity on the parent's id, then lists each of the
        // kind's calls on the element's id in the given order, and closes with EndEntity.
        std::vector<std::string> calls = {"WriteEntity " + std::to_string(entities)};
        for (const std::string& call : kind.writes)
            calls.push_back(call + on);
        calls.push_back("EndEntity" + on);
        EXPECT_EQ(persist.m_calls, calls);

        // Clearing the log lets the read side be compared alone against the kind's read calls.
        persist.m_calls.clear();
        CVectorEntity& copy = kind.make(m_page);
        copy.ReadXml(persist, *element, CMarkupExtent());
        calls.clear();
        for (const std::string& call : kind.reads)
            calls.push_back(call + on);
        EXPECT_EQ(persist.m_calls, calls);
        EXPECT_EQ(copy.Bounds(), original.Bounds());
        EXPECT_EQ(copy.Properties().LineStyle(), 3);
        EXPECT_EQ(copy.Properties().Layer(), 1);
        EXPECT_STREQ(copy.Properties().Author(), "O'Brien");
        // Only the kinds with a fill type keep the highlight.
        const bool fillType = kind.writes.front() == "WriteFillType";
        EXPECT_EQ(copy.Properties().IsHighlight(), fillType);

        copy.SetTypeCode(MarkupEntityArrow);
        // UpdateTypeCode must put back the kind's own code over the arrow code forced just before.
        copy.UpdateTypeCode();
        EXPECT_EQ(copy.TypeCode(), kind.typeCode);
        // Releasing the element and its parent must leave the recording persist with no open
        // handles.
        element.reset();
        parent.reset();
        EXPECT_EQ(persist.LiveHandles(), 0);
    }
}

TEST_F(MarkupBoxKinds, CopiesKeepTheKindAndItsState)
{
    for (const Kind& kind : Kinds())
    {
        SCOPED_TRACE(kind.name);
        CVectorEntity& original = Made(kind);
        original.Properties().SetHide(true);
        const std::string tag = WrittenTag(original);

        // typeid compares dynamic types, so a clone must be the same concrete class and write the
        // same tag.
        std::unique_ptr<CVectorEntity> detached = original.CloneDetached();
        const CVectorEntity& copy = *detached;
        EXPECT_EQ(typeid(copy), typeid(original));
        EXPECT_EQ(WrittenTag(*detached), tag);

        // Clone with a page appends the copy to that page, so it is the page's last entity and
        // names the page as its container.
        CVectorEntity* added = original.Clone(&m_page);
        const CVectorEntity& addedCopy = *added;
        EXPECT_EQ(typeid(addedCopy), typeid(original));
        EXPECT_EQ(added->Container(), &m_page);
        EXPECT_EQ(m_page.Entities().back().get(), added);

        CVectorEntity& other = kind.make(m_page);
        // Assigning into a fresh instance of the kind must reproduce the original's tag byte for
        // byte.
        other.Assign(original, nullptr);
        EXPECT_EQ(WrittenTag(other), tag);

        // Undo restores the kind's own state through the same copies.
        original.SaveUndo(7);
        original.Properties().SetHide(false);
        original.AssignBounds(Box(0.3, 0.3, 0.4, 0.4));
        // Undo uses the same slot, 7, that SaveUndo filled, and must bring back both the hidden
        // flag and the bounds.
        original.Undo(7, nullptr);
        EXPECT_EQ(WrittenTag(original), tag);
    }
}

} // namespace
