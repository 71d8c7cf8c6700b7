/*
 * Tests an entity group's readers, writers, exports and copies. The structured tag reader is
 * checked for its turn, scale and layer children and for line widths that depend on the file
 * version. The older token body is checked for running to the group's end record. XML, DXF and PDF
 * output, cloning and numbering are checked too. Each group is added by the fixture to its own
 * CGroupTestPage, whose four colours and four layers the members resolve against, and is then read
 * in place through ReadTag, ReadOldTag or ReadXml. A last test reads the notes fixture file tag by
 * tag and round-trips each entity.
 */
#include "markup_entity_group.h"

#include "entity_format_testing.h"
#include "geometry_print.h"
#include "markup_changemark.h"
#include "markup_kinds.h"
#include "markup_round_trip.h"
#include "markup_token.h"
#include "probe_entity.h"
#include "recording_persist.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Points = std::vector<CDPoint>;

// A kind that remembers the value the older reader hands it.
class CValueProbe : public CProbeEntity
{
public:
    using CProbeEntity::CProbeEntity;
    // The older group reader calls this with its latest record value. The probe keeps that value
    // so tests can see what each member was handed.
    void ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int value) override
    {
        (void)in;
        (void)mapping;
        m_value = value;
    }
    // Stays -999 when ReadOldTag never runs on this probe.
    int m_value = -999;
};

// The kinds page, and "PROBE" for a value probe.
class CGroupTestPage : public CKindsPage
{
public:
    using CKindsPage::CKindsPage;
    // PROBE makes a value probe on the unit box. Every other keyword is passed on to the kinds
    // page with its group kind.
    std::unique_ptr<CVectorEntity> CreateEntityFromTag(const std::string& keyword, int groupKind) override
    {
        if (keyword == "PROBE")
            return std::make_unique<CValueProbe>(Box(0, 0, 1, 1), CVectEntityProp());
        return CKindsPage::CreateEntityFromTag(keyword, groupKind);
    }
};

// An open polyline from (x0, y0) to (x1, y1), its bounds those of the points.
std::string PolylineTag(const std::string& extra, double x0, double y0, double x1, double y1)
{
    std::ostringstream tag;
    // Writes the EXT child with the two points as bounds, then the extra children, then a PTS
    // child holding a count of 2 and the same points.
    tag << "< MLIN < EXT " << x0 << ' ' << y0 << ' ' << x1 << ' ' << y1 << " >" << extra << " < PTS 2 " << x0
        << ' ' << y0 << ' ' << x1 << ' ' << y1 << " > >";
    return tag.str();
}

class MarkupGroup : public testing::Test
{
protected:
    // Adds an empty group to the page without undo. The page owns it, so the returned reference
    // lives as long as the fixture.
    CMarkupEntityGroup& NewGroup()
    {
        auto group = std::make_unique<CMarkupEntityGroup>(CVectEntityProp(), &m_page, CEntityList());
        return static_cast<CMarkupEntityGroup&>(*m_page.AddEntity(std::move(group), false, false));
    }

    CMarkupEntityGroup& Read(const std::string& text, int major = 4, int minor = 0)
    {
        CMarkupEntityGroup& group = NewGroup();
        // Set before ReadTag so that the members read with this format version. 4.0 is the
        // default.
        group.SetFormatVersion(major, minor, 0);
        group.ReadTag(*ParseTag(text), CMarkupExtent());
        return group;
    }

    CMarkupEntityGroup& ReadOld(const std::string& text)
    {
        std::istringstream in(text, std::ios::in | std::ios::binary);
        CMarkupEntityGroup& group = NewGroup();
        // Starts the older body reader with 0 as its record value.
        group.ReadOldTag(in, CMarkupExtent(), 0);
        return group;
    }

    // A group of two polylines: (0.1, 0.1)-(0.3, 0.2) and (0.5, 0.5)-(0.7, 0.9).
    CMarkupEntityGroup& TwoLines()
    {
        return Read("< GROUP " + PolylineTag(" < COLOR 1 >", 0.1, 0.1, 0.3, 0.2) +
                    PolylineTag(" < COLOR 2 >", 0.5, 0.5, 0.7, 0.9) + " >");
    }

    static const CVectorEntity& Member(const CMarkupEntityGroup& group, std::size_t index)
    {
        // at() throws on a short list, so a wrong member count fails the test rather than reading
        // past the end.
        return *group.Members().at(index);
    }

    // Four colours and four layers, so LNUM values up to 3 name a real layer.
    CGroupTestPage m_page{{{255, 0, 0}, {0, 0, 255}, {0, 128, 0}, {40, 40, 40}},
                          {{"zero", "r"}, {"one", "r"}, {"two", "r"}, {"three", "r"}}};
};

TEST_F(MarkupGroup, ReadsTurnScaleAndLayer)
{
    const std::string member = PolylineTag(" < LNUM 2 >", 0.1, 0.1, 0.3, 0.2);
    struct Case
    {
        std::string children;
        double degrees;
        double scale;
        int layer;
    };
    // ANGLE is brought into [0, 360): -30 becomes 330, 360 becomes 0, and 725.5 less two turns is
    // 5.5. LNUM sets the group's own layer, and without it the group's layer is 2.
    const Case cases[] = {
        {" < ANGLE -30 >", 330.0, 1.0, 2},
        {" < ANGLE 360 > < SCALE 2 >", 0.0, 2.0, 2},
        {" < ANGLE 725.5 > < SCALE 0.5 >", 5.5, 0.5, 2},
        {" < LNUM 3 >", 0.0, 1.0, 3},
        {" < LNUM 0 >", 0.0, 1.0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.children);
        const CMarkupEntityGroup& group = Read("< GROUP" + c.children + " " + member + " >");
        EXPECT_DOUBLE_EQ(group.Angle().Degrees(), c.degrees);
        EXPECT_EQ(group.Scale(), c.scale);
        EXPECT_EQ(group.Properties().Layer(), c.layer);
        ASSERT_EQ(group.Members().size(), 1u);
        // The member keeps its own LNUM 2 whatever layer the group takes.
        EXPECT_EQ(Member(group, 0).Properties().Layer(), 2);
        EXPECT_EQ(Member(group, 0).TypeCode(), MarkupEntityPolyline);
    }
}

TEST_F(MarkupGroup, RefusesTurnsAndScalesItCannotDraw)
{
    // Zero, negative and overflowing scales, an overflowing angle and the layer -2 are all
    // refused.
    for (const std::string children :
         {" < SCALE 0 >", " < SCALE -1 >", " < SCALE 1e999 >", " < ANGLE -1e999 >", " < LNUM -2 >"})
    {
        SCOPED_TRACE(children);
        // At the keyword.
        EXPECT_EQ(ErrorOffset([&] { Read("< GROUP" + children + " >"); }), 2);
    }
}

TEST_F(MarkupGroup, WideLinesOfOldFilesBecomeSolid)
{
    // Two otherwise equal members with style 2: one 0.005 wide and one 0.001 wide.
    const std::string text = "< GROUP " + PolylineTag(" < LWID 0.005 > < LSTYLE 2 >", 0.1, 0.1, 0.3, 0.2) +
                             PolylineTag(" < LWID 0.001 > < LSTYLE 2 >", 0.1, 0.1, 0.3, 0.2) + " >";
    struct Case
    {
        int major;
        int minor;
        int wideStyle;
    };
    // Versions 3.2 and 2.1 turn the wide member solid (style 1), while 4.0 and 2.5 keep style 2.
    // The narrow member keeps style 2 in every version.
    for (const Case& c : {Case{3, 2, 1}, Case{2, 1, 1}, Case{4, 0, 2}, Case{2, 5, 2}})
    {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        const CMarkupEntityGroup& group = Read(text, c.major, c.minor);
        EXPECT_EQ(Member(group, 0).Properties().LineStyle(), c.wideStyle);
        EXPECT_EQ(Member(group, 1).Properties().LineStyle(), 2);
        // The members read with the version of the group's file.
        EXPECT_EQ(Member(group, 0).FormatMajor(), c.major);
    }
}

TEST_F(MarkupGroup, WriteThenReadKeepsTurnScaleAndMembers)
{
    CMarkupEntityGroup& group = TwoLines();
    group.SetAngle(CAngle(45.0));
    group.SetScale(1.5);
    group.Properties().SetLayer(3);
    // The bounds of the last drawing, here made up, are not written: the
    // members' are, which a reader works out again.
    group.AssignBounds(Box(0.4, 0.4, 0.45, 0.45));
    const std::string text = WrittenTag(group);
    // The written EXT is the union of the members' bounds, (0.1, 0.1) to (0.7, 0.9), not the
    // assigned box. It is preceded by TYPE 19 and followed by ANGLE, SCALE and LNUM.
    EXPECT_EQ(
        text.substr(0, text.find('\n') + 1),
        "         < GROUP  < TYPE 19 > < EXT 0.1 0.1 0.7 0.9 > < ANGLE 45 > < SCALE 1.5 > < LNUM 3 >\n");
    // The last 12 characters are the closing line: a newline, nine spaces of indent, the bracket
    // and a newline.
    EXPECT_EQ(text.substr(text.size() - 12), "\n         >\n");

    // The page reader takes the TYPE before the group reads its tag.
    std::unique_ptr<CMarkupTag> tag = ParseTag(text);
    int kind = 0;
    ASSERT_TRUE(tag->TakeInts("TYPE", &kind));
    EXPECT_EQ(kind, 19);
    CMarkupEntityGroup& read = NewGroup();
    read.ReadTag(*tag, CMarkupExtent());
    EXPECT_EQ(read.Angle().Degrees(), 45.0);
    EXPECT_EQ(read.Scale(), 1.5);
    EXPECT_EQ(read.Properties().Layer(), 3);
    ASSERT_EQ(read.Members().size(), 2u);
    EXPECT_EQ(Member(read, 0).Properties().Color(), 1);
    EXPECT_EQ(Member(read, 1).Properties().Color(), 2);
    // The bounds are worked out again from the two members read back.
    EXPECT_EQ(read.Bounds(), Box(0.1, 0.1, 0.7, 0.9));
    // The pivot is the centre of those bounds: (0.1 + 0.7) / 2 = 0.4 and (0.1 + 0.9) / 2 = 0.5.
    EXPECT_EQ(read.Pivot(), CDPoint(0.4, 0.5));
    // Members read into the group name the page, not the group, as their container.
    EXPECT_EQ(Member(read, 0).Container(), &m_page);
}

TEST_F(MarkupGroup, UnknownMemberIsReportedAndSkipped)
{
    testing::internal::CaptureStderr();
    const CMarkupEntityGroup& group =
        Read("< GROUP " + PolylineTag("", 0.1, 0.1, 0.3, 0.2) + " < FOO < EXT 0 0 1 1 > > " +
             PolylineTag("", 0.5, 0.5, 0.7, 0.9) + " < GROUP < TYPE 3 > > >");
    // FOO has no kind, and a nested GROUP whose TYPE is 3 is not read either. Each is reported
    // once on stderr and skipped, leaving only the two polylines.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Can't read entity type 'FOO'\nCan't read entity type 'GROUP'\n");
    EXPECT_EQ(group.Members().size(), 2u);
}

TEST_F(MarkupGroup, NestedGroupsAndChangemarksAreMembersToo)
{
    const std::string inner = "< GROUP < TYPE 5 > < ANGLE 90 > " + PolylineTag("", 0.2, 0.2, 0.4, 0.4) + " >";
    // A GROUP tag of TYPE 6 is read as a changemark, whose description yields the title checked
    // below.
    const std::string note =
        "< GROUP < TYPE 6 > < EXT 0.6 0.6 0.8 0.8 > < DESC < UUE < COUNT 1 > '!80  ' > > >";
    const CMarkupEntityGroup& group = Read("< GROUP " + inner + " " + note + " >");
    ASSERT_EQ(group.Members().size(), 2u);
    const auto* nested = dynamic_cast<const CMarkupEntityGroup*>(&Member(group, 0));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->Angle().Degrees(), 90.0);
    EXPECT_EQ(nested->Members().size(), 1u);
    EXPECT_EQ(nested->TypeCode(), MarkupEntityGroup);
    const auto* changemark = dynamic_cast<const CMarkupChangemark*>(&Member(group, 1));
    ASSERT_NE(changemark, nullptr);
    EXPECT_EQ(changemark->Title(), "a");
    // The bounds span both members, from the nested polyline's corner (0.2, 0.2) to the note's
    // (0.8, 0.8).
    EXPECT_EQ(group.Bounds(), Box(0.2, 0.2, 0.8, 0.8));
}

TEST_F(MarkupGroup, OlderBodyRunsToGroupEndThenReadsTheGroupsRecord)
{
    // A polyline, a nested group of kind 19 holding a polyline, then the
    // group's own record on layer 2.
    const std::string text = "LINP 1 1 0.0 0 16 0.1 0.1 0.3 0.3 0.1 0.1 0.3 0.3 "
                             "GRPB 0 0 0.0 0 0 0.0 0.0 1.0 1.0 19 "
                             "PLIN 3 3 0.0 1 16 0.5 0.5 0.7 0.7 0.5 0.5 0.7 0.7 "
                             "GRPE 0 0 0.0 1 0 0.5 0.5 0.7 0.7 "
                             "GRPE 0 0 0.0 2 0 0.1 0.1 0.7 0.7 LINE";
    std::istringstream in(text, std::ios::in | std::ios::binary);
    CMarkupEntityGroup& group = NewGroup();
    // A turn set beforehand does not survive: after the older body the group's angle is 0.
    group.SetAngle(CAngle(30.0));
    // Reads up to and including the GRPE that closes this group, leaving LINE for whatever reads
    // next.
    group.ReadOldTag(in, CMarkupExtent(), 0);
    CMarkupToken next;
    next.Read(in);
    EXPECT_EQ(next.Text(), "LINE");

    EXPECT_EQ(group.Angle().Degrees(), 0.0);
    // Layer 2 comes from the last GRPE, the record that closes this group. The nested group takes
    // layer 1 from the GRPE that closes it.
    EXPECT_EQ(group.Properties().Layer(), 2);
    ASSERT_EQ(group.Members().size(), 2u);
    EXPECT_EQ(Member(group, 0).Points(), (Points{CDPoint(0.1, 0.1), CDPoint(0.3, 0.3)}));
    const auto* nested = dynamic_cast<const CMarkupEntityGroup*>(&Member(group, 1));
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->Members().size(), 1u);
    EXPECT_EQ(nested->Members()[0]->Properties().Color(), 3);
    EXPECT_EQ(nested->Properties().Layer(), 1);
    // The bounds match both the closing record and the extent of the members.
    EXPECT_EQ(group.Bounds(), Box(0.1, 0.1, 0.7, 0.7));
}

TEST_F(MarkupGroup, OlderBodyHandsTheLatestRecordValueOnStartingFromZero)
{
    testing::internal::CaptureStderr();
    // The first PROBE is handed 0, the starting value. The GRPB record then carries 24, its
    // unknown kind x makes nothing, and the second PROBE is handed 24.
    const CMarkupEntityGroup& group = ReadOld("PROBE 1 GRPB 0 0 0.0 0 24 0.0 0.0 1.0 1.0 x PROBE GRPE");
    // A "GRPB" without its kind makes nothing, but its record counts.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't read entity type 'GRPB'\n");
    ASSERT_EQ(group.Members().size(), 2u);
    EXPECT_EQ(static_cast<const CValueProbe&>(Member(group, 0)).m_value, 0);
    EXPECT_EQ(static_cast<const CValueProbe&>(Member(group, 1)).m_value, 24);

    // The kind after "GRPB" may name another kind than a group.
    const CMarkupEntityGroup& note = ReadOld("GRPB 0 0 0.0 0 0 0.0 0.0 1.0 1.0 6 GRPE");
    ASSERT_EQ(note.Members().size(), 1u);
    EXPECT_EQ(Member(note, 0).TypeCode(), MarkupEntityChangemark);
}

TEST_F(MarkupGroup, OlderBodyThatIsNotAWordOrThatEndsEarly)
{
    testing::internal::CaptureStderr();
    // A number where a keyword belongs stops the body. 12 is reported and no member is made, not
    // even from the LINP after it.
    const CMarkupEntityGroup& empty = ReadOld("12 LINP");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't read entity type '12'\n");
    EXPECT_TRUE(empty.Members().empty());

    // At the end of input the group keeps what it read, and no record.
    const CMarkupEntityGroup& open = ReadOld("PROBE PROBE");
    EXPECT_EQ(open.Members().size(), 2u);
    EXPECT_EQ(open.Properties().Layer(), 0);
}

TEST_F(MarkupGroup, NestingIsBoundedInTheOlderAndTheStructuredFormat)
{
    std::string nested;
    for (int i = 0; i < 300; ++i)
        nested += "GRPB 0 0 0.0 0 0 0.0 0.0 1.0 1.0 19 ";
    // 300 nested levels raise an error somewhere in the input.
    EXPECT_GE(ErrorOffset([&] { ReadOld(nested); }), 0);
    std::string shallow;
    for (int i = 0; i < 10; ++i)
        shallow += "GRPB 0 0 0.0 0 0 0.0 0.0 1.0 1.0 19 ";
    testing::internal::CaptureStderr();
    // Ten levels read without error, which ErrorOffset reports as -1.
    EXPECT_EQ(ErrorOffset([&] { ReadOld(shallow); }), -1);
    // The innermost body meets the end of input.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't read entity type ''\n");

    CRecordingPersist persist;
    // A chain of 301 group elements, each the child of the one before, starting from the outer
    // one.
    int element = persist.AddElement("Entity", -1, MarkupEntityGroup);
    const int outer = element;
    for (int i = 0; i < 300; ++i)
        element = persist.AddElement("Entity", element, MarkupEntityGroup);
    // Reading the chain fails, and every handle opened while descending must be released
    // afterwards.
    EXPECT_EQ(ErrorOffset([&] { NewGroup().ReadXml(persist, *persist.Handle(outer), CMarkupExtent()); }), 0);
    EXPECT_EQ(persist.LiveHandles(), 0);
}

TEST_F(MarkupGroup, XmlLeavesOutDeletedMembersAndReadsTheRestBack)
{
    CMarkupEntityGroup& group = TwoLines();
    group.Members()[0]->SetDeleted(true);
    CRecordingPersist persist;
    const int page = persist.AddElement("Page");
    CPersistNodePtr element;
    group.WriteXml(persist, nullptr, *persist.Handle(page), element);
    ASSERT_NE(element, nullptr);
    std::vector<std::string> names;
    for (const std::string& call : persist.m_calls)
        names.push_back(call.substr(0, call.find(' ')));
    // One nested WriteEntity appears inside WriteEntities, for the second polyline only: the
    // deleted first member is not written at all.
    EXPECT_EQ(names, (std::vector<std::string>{"WriteEntity", "WriteExtents", "WriteEntities", "WriteEntity",
                                               "WriteEntityAttributes", "WriteExtents", "WritePointList",
                                               "EndEntity", "EndEntities", "EndEntity"}));
    EXPECT_EQ(persist.At(CRecordingPersist::IdOf(*element)).typeCode, MarkupEntityGroup);

    CMarkupEntityGroup& read = NewGroup();
    // The member reads with the version set on the group, so its minor version is 1.
    read.SetFormatVersion(4, 1, 2);
    EXPECT_TRUE(read.ReadXml(persist, *element, CMarkupExtent()));
    ASSERT_EQ(read.Members().size(), 1u);
    EXPECT_EQ(Member(read, 0).Properties().Color(), 2);
    EXPECT_EQ(Member(read, 0).FormatMinor(), 1);
    // The bounds are those of the one member read back.
    EXPECT_EQ(read.Bounds(), Box(0.5, 0.5, 0.7, 0.9));
    // The element's own handle has to be released before the live count can reach zero.
    element.reset();
    EXPECT_EQ(persist.LiveHandles(), 0);
}

TEST_F(MarkupGroup, DxfPlacesMembersAsTheGroupShowsThem)
{
    CMarkupEntityGroup& group = TwoLines();
    group.Members()[1]->SetDeleted(true);
    std::string members;
    // Each member's DXF is written on its own, the deleted one included, to compare with the
    // group's.
    for (const auto& member : group.Members())
        members += WrittenDxf(*member);
    // Unturned and unscaled: exactly the members' own records, deleted ones
    // included.
    EXPECT_EQ(WrittenDxf(group), members);

    // Scaled by 2 about the pivot (0.4, 0.5) and turned a quarter clockwise,
    // then into a drawing twice the page's size.
    group.SetScale(2.0);
    group.SetAngle(CAngle(90.0));
    const std::vector<std::pair<int, std::string>> groups = DxfGroups(WrittenDxf(group, COrientedRect(2.0)));
    std::vector<CDPoint> vertices;
    // A vertex is a group-10 value directly followed by a group-20 value. Other group pairs are
    // ignored.
    for (std::size_t i = 0; i + 1 < groups.size(); ++i)
        if (groups[i].first == 10 && groups[i + 1].first == 20)
            vertices.emplace_back(std::stod(groups[i].second), std::stod(groups[i + 1].second));
    // The first vertex of each line is the elevation point (0, 0).
    ASSERT_EQ(vertices.size(), 6u);
    // (0.1, 0.1) lies (-0.3, -0.4) from the pivot: doubled and turned,
    // (-0.8, 0.6); in the drawing (0.8, 1) plus twice that.
    EXPECT_NEAR(vertices[1].X(), 0.8 - 1.6, 1e-5);
    EXPECT_NEAR(vertices[1].Y(), 1.0 + 1.2, 1e-5);
    // (0.7, 0.9) lies (0.3, 0.4) from it.
    EXPECT_NEAR(vertices[5].X(), 0.8 + 1.6, 1e-5);
    EXPECT_NEAR(vertices[5].Y(), 1.0 - 1.2, 1e-5);
}

TEST_F(MarkupGroup, PdfIsTheMembersDeletedOnesIncluded)
{
    CMarkupEntityGroup& group = TwoLines();
    group.Members()[0]->SetDeleted(true);
    std::string members;
    for (const auto& member : group.Members())
        member->ExportPdf(members, 0.5, {}, nullptr, 4);
    std::string pdf;
    group.ExportPdf(pdf, 0.5, {}, nullptr, 4);
    EXPECT_EQ(pdf, members);
    EXPECT_FALSE(pdf.empty());
    int count = 3;
    std::list<std::string> names;
    std::list<double> heights;
    // Given a count of 3, CollectPdfFonts returns it unchanged.
    EXPECT_EQ(group.CollectPdfFonts(count, names, heights), 3);
}

TEST_F(MarkupGroup, CloneCopiesMembersAndKeepsThePage)
{
    CMarkupEntityGroup& group = TwoLines();
    group.SetAngle(CAngle(20.0));
    group.SetScale(0.5);
    group.SetDeleted(true);
    int counter = 5;
    // The group takes the counter's 5 as its number.
    group.AssignNumber(counter);
    const std::size_t before = m_page.Entities().size();

    // CloneDetached leaves the page's entity list as it was, yet the copy still names the page as
    // its container.
    std::unique_ptr<CVectorEntity> detached = group.CloneDetached();
    EXPECT_EQ(m_page.Entities().size(), before);
    EXPECT_EQ(detached->Container(), &m_page);
    const auto& copy = static_cast<const CMarkupEntityGroup&>(*detached);
    EXPECT_EQ(copy.Angle().Degrees(), 20.0);
    EXPECT_EQ(copy.Scale(), 0.5);
    EXPECT_TRUE(copy.IsDeleted());
    EXPECT_EQ(copy.Number(), 5);
    ASSERT_EQ(copy.Members().size(), 2u);
    // Members are copied as new objects that hold the same points.
    EXPECT_NE(copy.Members()[0].get(), group.Members()[0].get());
    EXPECT_EQ(copy.Members()[0]->Points(), group.Members()[0]->Points());

    // Clone with a page appends the copy to it as the page's last entity.
    CVectorEntity* added = group.Clone(&m_page);
    EXPECT_EQ(m_page.Entities().size(), before + 1);
    EXPECT_EQ(m_page.Entities().back().get(), added);

    // Assignment takes copies too: the source can go first.
    CMarkupEntityGroup& target = NewGroup();
    // After Assign the target holds its own members, so resetting the detached copy leaves them
    // intact.
    target.Assign(*detached, nullptr);
    detached.reset();
    EXPECT_EQ(target.Number(), 5);
    ASSERT_EQ(target.Members().size(), 2u);
    EXPECT_EQ(target.Members()[1]->Properties().Color(), 2);
}

TEST_F(MarkupGroup, AssignNumberGivesTheCounterAndMovesItOn)
{
    CMarkupEntityGroup& group = NewGroup();
    // A new group has number 0. AssignNumber takes the counter's value and advances the counter by
    // one, 7 to 8.
    EXPECT_EQ(group.Number(), 0);
    int counter = 7;
    group.AssignNumber(counter);
    EXPECT_EQ(group.Number(), 7);
    EXPECT_EQ(counter, 8);
    group.UpdateTypeCode();
    EXPECT_EQ(group.TypeCode(), MarkupEntityGroup);
}

} // namespace

namespace
{

// The fixture file that also seeds the fuzz target: three notes, then a
// group holding a polyline, a turned group and a note, and a kind no page
// makes.
TEST(MarkupNotesFile, EveryTagReadsAndWritesBackTheSame)
{
    // Opened in binary mode from the test data folder that the build defines.
    std::ifstream file(KEPLAN_TEST_DATA "/markup/changemarks.mrk", std::ios::in | std::ios::binary);
    ASSERT_TRUE(file);
    CKindsPage page({{255, 0, 0}, {0, 0, 255}, {0, 128, 0}}, {{"zero", "r"}, {"one", "r"}});
    std::vector<std::unique_ptr<CVectorEntity>> read;
    testing::internal::CaptureStderr();
    // Reads tag by tag until Read reports the end, and every tag must make an entity.
    for (;;)
    {
        CMarkupTag tag;
        tag.Read(file);
        if (tag.IsEnd())
            break;
        std::unique_ptr<CVectorEntity> entity = ReadMarkupEntity(tag, page, CMarkupExtent());
        ASSERT_NE(entity, nullptr) << tag.Text();
        read.push_back(std::move(entity));
    }
    // The only report comes from FOO inside the group.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't read entity type 'FOO'\n");
    // Three notes and the group. With FOO skipped, the group keeps three members, the last a
    // changemark.
    ASSERT_EQ(read.size(), 4u);
    EXPECT_TRUE(static_cast<CMarkupChangemark&>(*read[1]).IsHyperlink());
    EXPECT_EQ(static_cast<CMarkupChangemark&>(*read[2]).Properties().FillColor(), 1);
    const auto& group = static_cast<const CMarkupEntityGroup&>(*read[3]);
    ASSERT_EQ(group.Members().size(), 3u);
    EXPECT_EQ(group.Members()[2]->TypeCode(), MarkupEntityChangemark);

    // An empty result from NativeRoundTripFault means writing the entity and reading it back gave
    // the same entity.
    for (const auto& entity : read)
        EXPECT_EQ(NativeRoundTripFault(*entity, page), "");
}

} // namespace
