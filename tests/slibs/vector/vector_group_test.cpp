/*
 * Checks CVectorGroup against two CProbeEntity originals that the fixture keeps; the group copies
 * them, so only the copies change during a test. The fixture snapshots CProbeEntity::s_live and,
 * after dropping the originals, requires the count to be back, which holds only if every member
 * copy died with its group. CTransformingCanvas answers every TransformRect with a fixed box,
 * letting tests tell bounds taken from the canvas apart from the plain member union.
 */
#include "vector_group.h"

#include "container_faults.h"
#include "geometry_print.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "test_page.h"
#include "vector_rectangle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

using testing::DoubleEq;
using testing::ElementsAre;
using testing::IsEmpty;

// A canvas whose transform turns every rectangle into the box it is told,
// so that a test sees what the group makes of the canvas's answer.
class CTransformingCanvas : public CRecordingCanvas
{
public:
    CTransformingCanvas() : CRecordingCanvas(1000, 1000) {}
    // Records each rect the group asks about and ignores it, returning m_answer; m_asked is
    // mutable because the override is const.
    CDRect TransformRect(const CDRect& rect) const override
    {
        m_asked.push_back(rect);
        return m_answer;
    }
    CDRect m_answer = Box(0.1, 0.2, 0.3, 0.4);
    mutable std::vector<CDRect> m_asked;
};

class VectorGroup : public testing::Test
{
protected:
    VectorGroup() : m_live(CProbeEntity::s_live) {}
    ~VectorGroup() override
    {
        // Originals are dropped first so that s_live can return to its starting value; test-local
        // groups have already died at the end of the test body.
        m_originals.clear();
        EXPECT_EQ(CProbeEntity::s_live, m_live) << "every member died with its owner";
    }

    // Two probes, widths 0.01 and 0.02, logging their draws.
    CEntityList Probes()
    {
        m_originals.push_back(
            std::make_unique<CProbeEntity>(Box(0.2, 0.2, 0.4, 0.3), ProbeProps(0.01), "a", &m_log));
        m_originals.push_back(
            std::make_unique<CProbeEntity>(Box(0.3, 0.25, 0.6, 0.5), ProbeProps(0.02), "b", &m_log));
        return {m_originals[0].get(), m_originals[1].get()};
    }

    // Builds a group over the probes and calls DrawBounds, discarding its out-parameter, so that
    // Bounds reads as the member union.
    std::unique_ptr<CVectorGroup> MakeGroup(CEntityContainer* container = nullptr)
    {
        auto group = std::make_unique<CVectorGroup>(ProbeProps(), container, Probes());
        CDRect bounds;
        group->DrawBounds(bounds);
        return group;
    }

    int m_live;
    std::vector<std::string> m_log;
    std::vector<std::unique_ptr<CProbeEntity>> m_originals;
};

// Member boxes (0.2, 0.2)-(0.4, 0.3) and (0.3, 0.25)-(0.6, 0.5) unite to (0.2, 0.2)-(0.6, 0.5)
// with pivot (0.4, 0.35), and the group takes the wider 0.02 width. An empty group collapses to
// the point (0.5, 0.5) and width 0, whatever width it was given.
TEST_F(VectorGroup, BoundsAreTheMembersUnionWithTheWidestLine)
{
    auto group = MakeGroup();
    EXPECT_EQ(group->Bounds(), Box(0.2, 0.2, 0.6, 0.5));
    EXPECT_EQ(group->Properties().LineWidth(), 0.02);
    EXPECT_EQ(group->Pivot(), Box(0.2, 0.2, 0.6, 0.5).Centre());
    EXPECT_EQ(group->Angle(), CAngle(0.0));
    EXPECT_EQ(group->Scale(), 1.0);
    EXPECT_EQ(group->Name(), "BLOCK_NAME");

    CVectorGroup empty(ProbeProps(0.03), nullptr, {});
    CDRect bounds;
    empty.DrawBounds(bounds);
    EXPECT_EQ(bounds, Box(0.5, 0.5, 0.5, 0.5));
    EXPECT_EQ(empty.Properties().LineWidth(), 0.0);
}

// The members are copies with the originals' bounds, pointed at the group's page, while the
// originals keep no container and the page itself gets no entities. The group drops the filled
// flag it was given, and SetContainer re-points every member.
TEST_F(VectorGroup, HoldsCopiesOfItsMembers)
{
    CTestPage page({}, {{"one", "me"}});
    CVectEntityProp filled = ProbeProps();
    filled.SetFilled(true);
    CVectorGroup group(filled, &page, Probes());
    EXPECT_FALSE(group.Properties().IsFilled());
    ASSERT_EQ(group.Members().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_NE(group.Members()[i].get(), m_originals[i].get());
        EXPECT_EQ(group.Members()[i]->Bounds(), m_originals[i]->Bounds());
        EXPECT_EQ(group.Members()[i]->Container(), &page);
        EXPECT_EQ(m_originals[i]->Container(), nullptr);
    }
    EXPECT_TRUE(page.Entities().empty()) << "members are not in the page";
    EXPECT_THAT(group.MemberEntities(), ElementsAre(group.Members()[0].get(), group.Members()[1].get()));

    CTestPage other({}, {{"one", "me"}});
    group.SetContainer(&other);
    for (const auto& member : group.Members())
        EXPECT_EQ(member->Container(), &other);
    EXPECT_EQ(group.AsGroup(), &group);
    CVectorGroup* asGroup = nullptr;
    EXPECT_TRUE(group.GetGroup(asGroup));
    EXPECT_EQ(asGroup, &group);
}

// Members are drawn a then b in every case. Only a non-zero angle or a scale other than 1 pushes a
// transform, whose reals are the pivot (0.4, 0.35), the angle and the scale. The bounds then
// become the canvas's transform of the plain union until DrawBounds restores it.
TEST_F(VectorGroup, DrawsItsMembersUnderItsTurnAndScale)
{
    const struct
    {
        double angle;
        double scale;
        bool pushed;
    } cases[] = {
        {0.0, 1.0, false},
        {90.0, 1.0, true},
        {0.0, 2.0, true},
    };
    for (const auto& c : cases)
    {
        m_log.clear();
        auto group = MakeGroup();
        group->SetAngle(CAngle(c.angle));
        group->SetScale(c.scale);
        CTransformingCanvas canvas;
        group->Draw(canvas, nullptr);
        EXPECT_THAT(m_log, ElementsAre("draw a", "draw b"));
        if (!c.pushed)
        {
            EXPECT_TRUE(canvas.Calls().empty());
            EXPECT_EQ(group->Bounds(), Box(0.2, 0.2, 0.6, 0.5));
            continue;
        }
        EXPECT_THAT(canvas.Names(), ElementsAre("PushRotation", "PopTransform"));
        EXPECT_THAT(canvas.LastOf("PushRotation")->reals,
                    ElementsAre(DoubleEq(0.4), DoubleEq(0.35), c.angle, c.scale));
        // The bounds follow the drawn box.
        EXPECT_THAT(canvas.m_asked, ElementsAre(Box(0.2, 0.2, 0.6, 0.5)));
        EXPECT_EQ(group->Bounds(), canvas.m_answer);
        // Without the transform they return to the plain union.
        CDRect bounds;
        group->DrawBounds(bounds);
        EXPECT_EQ(group->Bounds(), Box(0.2, 0.2, 0.6, 0.5));
    }

    // A turn of an empty group has nothing to turn; a scale still counts.
    CVectorGroup empty(ProbeProps(), nullptr, {});
    empty.SetAngle(CAngle(90.0));
    CTransformingCanvas canvas;
    // Angle alone on an empty group still gives the point box; a null canvas gives the same box
    // even with scale 2.
    EXPECT_EQ(empty.TransformBounds(&canvas), Box(0.5, 0.5, 0.5, 0.5));
    empty.SetScale(2.0);
    EXPECT_EQ(empty.TransformBounds(&canvas), canvas.m_answer);
    EXPECT_EQ(empty.TransformBounds(nullptr), Box(0.5, 0.5, 0.5, 0.5));
}

// Factors of 0, below 0 or as small as 1e-10 are refused, as is any factor that would carry a
// member off the page. For example, about (0.4, 0.45) a y factor of 2 takes member a's low y from
// 0.2 to -0.05. A refusal leaves the group's and the members' bounds unchanged.
TEST_F(VectorGroup, ScaleAboutIsRefusedForAVanishingSideOrAMemberLeavingThePage)
{
    const struct
    {
        const char* name;
        CDPoint centre;
        CDPoint factors;
        bool scaled;
    } cases[] = {
        {"half", CDPoint(0.2, 0.2), CDPoint(0.5, 0.5), true},
        {"zero", CDPoint(0.2, 0.2), CDPoint(0.0, 1.0), false},
        {"negative", CDPoint(0.2, 0.2), CDPoint(1.0, -1.0), false},
        {"too thin", CDPoint(0.2, 0.2), CDPoint(1.0, 1e-10), false},
        {"double", CDPoint(0.2, 0.2), CDPoint(2.0, 2.0), true},
        // Member b would reach x = 1.2.
        {"out of the page", CDPoint(0.2, 0.2), CDPoint(2.5, 1.0), false},
        {"out below", CDPoint(0.4, 0.45), CDPoint(1.0, 2.0), false},
    };
    for (const auto& c : cases)
    {
        auto group = MakeGroup();
        std::vector<CDRect> before;
        for (const auto& member : group->Members())
            before.push_back(member->Bounds());
        group->ScaleAbout(c.centre, c.factors);
        if (!c.scaled)
        {
            EXPECT_EQ(group->Bounds(), Box(0.2, 0.2, 0.6, 0.5)) << c.name;
            for (size_t i = 0; i < before.size(); ++i)
                EXPECT_EQ(group->Members()[i]->Bounds(), before[i]) << c.name << " member " << i;
            continue;
        }
        // For example, "half" about (0.2, 0.2) turns the union into (0.2, 0.2)-(0.4, 0.35), and
        // "double" reaches exactly (1.0, 0.8), which stays on the page.
        CDRect expected = Box(0.2, 0.2, 0.6, 0.5) - c.centre;
        expected.Scale(c.factors);
        expected += c.centre;
        EXPECT_EQ(group->Bounds(), expected) << c.name;
        EXPECT_EQ(group->Pivot(), expected.Centre()) << c.name;
        EXPECT_EQ(group->Scale(), 1.0) << "the group's own scale stays";
    }
}

TEST_F(VectorGroup, HandleDragScalesTheMembersWithinThePage)
{
    CRecordingCanvas canvas(1000, 1000);
    auto group = MakeGroup();
    // Handle 3 (top right) dragged out of the page.
    EXPECT_FALSE(group->DragHandle(3, CDPoint(1.2, 0.8), canvas));
    EXPECT_EQ(group->Bounds(), Box(0.2, 0.2, 0.6, 0.5));
    EXPECT_TRUE(group->DragHandle(3, CDPoint(0.9, 0.8), canvas));
    EXPECT_EQ(group->Bounds().LowCorner(), CDPoint(0.2, 0.2));
    EXPECT_NEAR(group->Bounds().MaxX(), 0.9, 1e-12);
    EXPECT_NEAR(group->Bounds().MaxY(), 0.8, 1e-12);
    EXPECT_NEAR(group->Members()[0]->Bounds().MaxX(), 0.55, 1e-12);
}

// Unlike a single entity, a group reports a zero move as false; a move taking max x to 1.1 is
// refused too, and neither touches the canvas. Offset (0.25, 0.5) brings max y exactly to 1 and
// shifts the bounds, the pivot and both members.
TEST_F(VectorGroup, MoveCarriesTheMembersAndThePivot)
{
    CRecordingCanvas canvas(1000, 1000);
    auto group = MakeGroup();
    EXPECT_FALSE(group->Move(CDPoint(0.0, 0.0), canvas));
    EXPECT_FALSE(group->Move(CDPoint(0.5, 0.0), canvas));
    EXPECT_EQ(group->Bounds(), Box(0.2, 0.2, 0.6, 0.5));
    EXPECT_TRUE(canvas.Calls().empty());

    const CDPoint offset(0.25, 0.5);
    EXPECT_TRUE(group->Move(offset, canvas));
    EXPECT_EQ(group->Bounds(), Box(0.2, 0.2, 0.6, 0.5) + offset);
    EXPECT_EQ(group->Pivot(), Box(0.2, 0.2, 0.6, 0.5).Centre() + offset);
    EXPECT_EQ(group->Members()[0]->Bounds(), Box(0.2, 0.2, 0.4, 0.3) + offset);
    EXPECT_EQ(group->Members()[1]->Bounds(), Box(0.3, 0.25, 0.6, 0.5) + offset);
}

// Masked colour and fill reach every member, but the group itself takes only the colour and stays
// unfilled; SetMode starts tracking on the members, not the group.
TEST_F(VectorGroup, PropertiesModeAndRotationReachEveryMember)
{
    CRecordingCanvas canvas(1000, 1000);
    auto group = MakeGroup();
    CVectEntityProp red = ProbeProps();
    red.SetColor(2);
    red.SetFilled(true);
    CVectEntityPropMask mask;
    mask.SetColor(true);
    mask.SetFilled(true);
    group->SetProperties(red, mask, 0);
    for (const auto& member : group->Members())
    {
        EXPECT_EQ(member->Properties().Color(), 2);
        EXPECT_TRUE(member->Properties().IsFilled());
    }
    EXPECT_EQ(group->Properties().Color(), 2);
    EXPECT_FALSE(group->Properties().IsFilled());

    group->SetMode(true, canvas);
    for (const auto& member : group->Members())
        EXPECT_TRUE(member->IsTracking());
    EXPECT_FALSE(group->IsTracking());

    // Probes do not turn: nothing changes.
    EXPECT_FALSE(group->RotateAbout(CDPoint(0.4, 0.35), CAngle(90.0)));
    EXPECT_EQ(group->Bounds(), Box(0.2, 0.2, 0.6, 0.5));

    // The rectangle spans 0.2 to 0.4 in x and 0.1 to 0.5 in y around (0.3, 0.3). A quarter turn
    // swaps the spans to 0.1 to 0.5 in x and 0.2 to 0.4 in y, while a zero angle returns false.
    CVectorRectangle rectangle(Box(0.2, 0.1, 0.4, 0.5), ProbeProps(), nullptr);
    CVectorGroup turning(ProbeProps(), nullptr, {&rectangle});
    CDRect bounds;
    turning.DrawBounds(bounds);
    EXPECT_FALSE(turning.RotateAbout(CDPoint(0.3, 0.3), CAngle(0.0)));
    turning.Rotate(CAngle(90.0));
    EXPECT_NEAR(turning.Bounds().MinX(), 0.1, 1e-12);
    EXPECT_NEAR(turning.Bounds().MaxX(), 0.5, 1e-12);
    EXPECT_NEAR(turning.Bounds().MinY(), 0.2, 1e-12);
    EXPECT_NEAR(turning.Bounds().MaxY(), 0.4, 1e-12);
    EXPECT_EQ(turning.Angle(), CAngle(0.0)) << "the group's own angle stays";
}

// CloneDetached keeps angle, scale and name and gives the copy members of its own; CloneShape
// keeps the bounds but resets the angle to 0 and the scale to 1.
TEST_F(VectorGroup, EveryCopyOwnsMembersOfItsOwn)
{
    auto group = MakeGroup();
    group->SetAngle(CAngle(30.0));
    group->SetScale(0.5);
    group->SetName("block");

    std::unique_ptr<CVectorEntity> clone = group->CloneDetached();
    auto* copy = clone->AsGroup();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Angle(), CAngle(30.0));
    EXPECT_EQ(copy->Scale(), 0.5);
    EXPECT_EQ(copy->Name(), "block");
    ASSERT_EQ(copy->Members().size(), 2u);
    EXPECT_NE(copy->Members()[0].get(), group->Members()[0].get());

    // A shape copy starts unturned.
    std::unique_ptr<CVectorEntity> shape(group->CloneShape(nullptr));
    EXPECT_EQ(shape->AsGroup()->Angle(), CAngle(0.0));
    EXPECT_EQ(shape->AsGroup()->Scale(), 1.0);
    EXPECT_EQ(shape->Bounds(), group->Bounds());

    // Assignment replaces the members with copies; either side may die first.
    CRecordingCanvas canvas(1000, 1000);
    CVectorGroup target(ProbeProps(), nullptr, {});
    // Assign copies the members, so target still holds two working members after clone is freed
    // and can draw them; assigning a group to itself keeps both.
    target.Assign(*copy, &canvas);
    clone.reset();
    ASSERT_EQ(target.Members().size(), 2u);
    EXPECT_EQ(target.Members()[1]->Bounds(), Box(0.3, 0.25, 0.6, 0.5));
    EXPECT_EQ(target.Angle(), CAngle(30.0));
    target.Draw(canvas, nullptr);
    target.Assign(target, &canvas);
    EXPECT_EQ(target.Members().size(), 2u);
}

} // namespace
