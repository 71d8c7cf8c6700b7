// Every markup kind built so far, written, read and written again: the
// entity comes back equal and the second bytes equal the first. The kinds'
// samples come from a fixed-seed generator; the cases found by hand follow
// as cases of their own.

#include "entity_format_testing.h"
#include "entity_generator.h"
#include "markup_arc.h"
#include "markup_changemark.h"
#include "markup_cloud.h"
#include "markup_crossout.h"
#include "markup_circular_arc.h"
#include "markup_entity_group.h"
#include "markup_kinds.h"
#include "markup_line.h"
#include "markup_polyline.h"
#include "markup_rectangle.h"
#include "markup_round_trip.h"
#include "markup_sketch.h"
#include "markup_text.h"
#include "mrk_uue_block.h"
#include "mrk_value_writers.h"
#include "old_mrk_attributes.h"
#include "recording_canvas.h"
#include "recording_persist.h"
#include "test_page.h"
#include "text_caret.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace
{

using Points = std::vector<CDPoint>;

CKindsPage NewKindsPage()
{
    return CKindsPage({{255, 0, 0}, {40, 40, 40}, {255, 255, 255}, {230, 230, 230}},
                      {{"markup", "reviewer"}, {"Notes", "reviewer"}, {"other", "someone"}});
}

// An entity the page reader makes from the tag.
CVectorEntity& Read(CEntityContainer& page, const std::string& text)
{
    auto tag = ParseTag(text);
    auto entity = ReadMarkupEntity(*tag, page, CMarkupExtent());
    if (entity == nullptr)
        throw std::logic_error("no kind reads " + tag->Text());
    return *page.AddEntity(std::move(entity), false, false);
}

// An entity the older page reader makes from what follows the keyword, of
// a kind that reads its whole record itself.
CVectorEntity& ReadOlder(CEntityContainer& page, std::string_view keyword, const std::string& text)
{
    std::istringstream in(text, std::ios::in | std::ios::binary);
    auto entity = page.CreateEntityFromTag(std::string(keyword), -1);
    entity->ReadOldTag(in, CMarkupExtent(), 0);
    return *page.AddEntity(std::move(entity), false, false);
}

// An entity a drawing tool makes with its properties, on the page.
template <class Kind>
Kind& Drawn(CEntityContainer& page, const CVectEntityProp& properties)
{
    auto entity = std::make_unique<Kind>(CDRect(CDPoint(0, 0), CDPoint(1, 1)), properties, &page);
    return static_cast<Kind&>(*page.AddEntity(std::move(entity), false, false));
}

// One row per kind: a random entity of the kind, as the system holds one:
// read from a file (its bounds from the file), or drawn and edited (its
// bounds worked out from what it draws).
struct Sample
{
    const char* name;
    CVectorEntity& (*make)(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas);
};

CVectorEntity& Polyline(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas)
{
    if (random.Chance(50))
    {
        const char* keyword = random.Pick<const char*>({"MLIN", "PGON", "LINP", "PHID", "PHLT"});
        return Read(page, random.Tag(keyword, CEntityGenerator::PointBlock(random.Points())));
    }
    // The polyline tool adds point after point and may close the line with
    // a click on its first point, which it does not add again.
    CMarkupPolyline& polyline = Drawn<CMarkupPolyline>(page, random.Properties());
    for (const CDPoint& point : random.Points())
        polyline.AddPoint(point, canvas);
    if (polyline.HandleCount() > 0 && random.Chance(50))
        polyline.DragHandle(1 + random.Below(polyline.HandleCount()), random.Point(), canvas);
    const Points& points = polyline.Points();
    polyline.SetClosed(random.Chance(40) && !(points.size() >= 2 && points.back() == points.front()));
    if (random.Chance(25))
        polyline.AttachNote(random.Note());
    return polyline;
}

CVectorEntity& Sketch(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas)
{
    if (random.Chance(50))
    {
        const char* keyword = random.Pick<const char*>({"SKCH", "PLIN"});
        return Read(page, random.Tag(keyword, CEntityGenerator::PointBlock(random.Points())));
    }
    CMarkupSketch& sketch = Drawn<CMarkupSketch>(page, random.Properties());
    for (const CDPoint& point : random.Points())
        sketch.AddPoint(point, canvas);
    // Resized through a box handle.
    if (random.Chance(50))
        sketch.DragHandle(1 + random.Below(8), random.Point(), canvas);
    if (random.Chance(25))
        sketch.AttachNote(random.Note());
    return sketch;
}

// Edits a drawn box may see before it is saved: drawn or not, a handle
// dragged, a move, pasted in a turned view (quarter turns about the page
// centre), a note.
void EditBox(CEntityGenerator& random, CVectorEntity& entity, CCanvas& canvas)
{
    if (random.Chance(50))
        entity.Draw(canvas, nullptr);
    if (random.Chance(40))
        entity.DragHandle(1 + random.Below(8), random.Point(), canvas);
    if (random.Chance(40))
        entity.Move(random.Point() - random.Point(), canvas);
    if (random.Chance(15))
        entity.RotateAbout(CDPoint(0.5, 0.5), CAngle(random.Pick({90.0, 180.0, 270.0})));
    if (random.Chance(25))
        entity.AttachNote(random.Note());
}

// Where a mouse button went down or came up: some views put a pixel on a
// point the files keep only to six digits.
CDPoint Clicked(CEntityGenerator& random)
{
    return random.Chance(30) ? CDPoint(random.Below(998) / 997.0, random.Below(992) / 991.0) : random.Point();
}

// A box kind as its tool makes it: the box from where the button went down
// to where it came up, and the tool's properties.
template <class Kind>
Kind& DrawnBox(CEntityGenerator& random, CEntityContainer& page)
{
    auto entity = std::make_unique<Kind>(CDRect(Clicked(random), Clicked(random)), random.Properties(), &page);
    return static_cast<Kind&>(*page.AddEntity(std::move(entity), false, false));
}

template <class Kind>
CVectorEntity& EditedBox(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas)
{
    Kind& box = DrawnBox<Kind>(random, page);
    EditBox(random, box, canvas);
    return box;
}

CVectorEntity& Rectangle(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas)
{
    return random.Chance(50) ? Read(page, random.Tag(random.Pick<const char*>({"RECT", "FRCT"}), ""))
                             : EditedBox<CMarkupRectangle>(random, page, canvas);
}

CVectorEntity& Ellipse(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas)
{
    return random.Chance(50) ? Read(page, random.Tag(random.Pick<const char*>({"ELPS", "CIRC"}), ""))
                             : EditedBox<CMarkupEllipse>(random, page, canvas);
}

// The child of an older "GROUP" layout ("LINE", "ARC") with what it may
// carry, or no child.
std::string GroupLayout(CEntityGenerator& random, const char* child)
{
    if (random.Chance(20))
        return "";
    std::ostringstream out;
    out << "< " << child;
    if (random.Chance(80))
        out << " < COLOR " << random.Pick({0, 3, 1025}) << " >";
    if (random.Chance(80))
        out << " < LWID " << random.Pick({0.0, 0.002, 0.5}) << " >";
    out << " >";
    return out.str();
}

// A kind that older files give as a "GROUP" layout of the group type: read
// from its tag or from the layout, or drawn and edited.
template <class Kind>
CVectorEntity& ReadOrDrawn(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas, const char* keyword,
                           int groupType, const char* child)
{
    switch (random.Below(3))
    {
        case 0:
            return Read(page, random.Tag(keyword, ""));
        case 1:
            return Read(page, random.Tag("GROUP", "< TYPE " + std::to_string(groupType) + " > " +
                                                      GroupLayout(random, child)));
        default:
            return EditedBox<Kind>(random, page, canvas);
    }
}

CVectorEntity& Crossout(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas)
{
    return ReadOrDrawn<CMarkupCrossout>(random, page, canvas, "XOUT", 17, "LINE");
}

CVectorEntity& Cloud(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas)
{
    if (random.Chance(75))
        return ReadOrDrawn<CMarkupCloud>(random, page, canvas, "CLOUD", 15, "ARC");
    // The older format's pieces, then "GRPE" and the cloud's own attributes.
    std::string body;
    for (int piece = random.Below(3); piece > 0; --piece)
        body += std::string(random.Pick({"ARC ", "LINE "})) + random.OldAttributes() + '\n';
    return ReadOlder(page, "CLOUD", body + "GRPE " + random.OldAttributes());
}

CVectorEntity& Arc(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas)
{
    if (random.Chance(50))
    {
        std::ostringstream span;
        span << "< SPAN " << random.Degrees() << ' ' << random.Degrees() << " >";
        return Read(page, random.Tag("ARC", span.str()));
    }
    // The tool gives the arc its two angles; a drawing broken off, none.
    CMarkupArc& arc = DrawnBox<CMarkupArc>(random, page);
    if (random.Chance(85))
        arc.UpdateReferencePoints(CAngle(random.Degrees()), CAngle(random.Degrees()));
    if (random.Chance(30))
        arc.DragHandle(9 + random.Below(2), random.Point(), canvas);
    EditBox(random, arc, canvas);
    return arc;
}

// Characters as users type them, those the files escape among them.
std::string Characters(CEntityGenerator& random)
{
    std::string text;
    for (int count = random.Below(12); count > 0; --count)
        text += random.Pick<const char*>(
            {"a", "Z", "7", " ", "  ", "\t", "\n", "\r", "'", "\\", "<", ">", "word"});
    return text;
}

CVectorEntity& Text(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas)
{
    if (random.Chance(50))
    {
        std::ostringstream own;
        own << "< PT " << random.Coordinate() << ' ' << random.Coordinate() << " >";
        if (random.Chance(50))
            own << " < SLANT " << random.Pick<const char*>({"0", "1", "0.5", "-1"}) << " >";
        own << " < SIZE 0 " << random.Pick({0.01, 0.02, 0.0375, 0.1}) << " >";
        if (random.Chance(70))
            own << " < SCHEMA " << random.Pick({0, 1, 1}) << " >";
        if (random.Chance(70))
            own << " < FONT '" << random.Pick<const char*>({"Arial", "", "O\\'Face"}) << "' >";
        if (random.Chance(80))
        {
            own << " < TEXT '";
            WriteMrkQuotedString(own, Characters(random));
            own << "' >";
        }
        return Read(page, random.Tag(random.Pick<const char*>({"ASC", "TEXT"}), own.str()));
    }
    // The text tool: a box dragged open or clicked, properties, characters
    // typed in a text upright on the screen.
    CVectEntityProp properties = random.Properties();
    properties.SetAngle(random.Pick({0.0, 0.0, 90.0, 180.0, 270.0}));
    properties.SetTextHeight(random.Pick({0.01, 0.02, 0.05}));
    properties.SetBold(random.Chance(30));
    properties.SetItalic(random.Chance(30));
    // The format carries the opaque box in the fill, as hide and highlight.
    properties.SetFramed(random.Chance(30) || properties.IsHide() || properties.IsHighlight());
    properties.SetFontFace(random.Pick<const char*>({"Arial", "Courier New", "O'Face\\"}));
    CMarkupText& text = Drawn<CMarkupText>(page, properties);
    text.AssignBounds(CDRect(random.Point(), random.Point()));
    text.SetAutoSize(random.Chance(50));
    static CTextCaret caret;
    text.SetCaret(&caret);
    text.BeginEdit();
    if (text.Angle() == 0.0)
        text.InsertString(canvas, Characters(random));
    else
        text.SetText(Characters(random));
    if (random.Chance(25))
        text.AttachNote(random.Note());
    return text;
}

// A note's text: empty, across lines, with the characters the format
// escapes, NULs inside and at the end, blanks at the end, longer than a line.
std::string NoteText(CEntityGenerator& random)
{
    return random.Pick<std::string>({"", "Pump room", "line one\r\nline two\ttab 'quote' \\ <angle>",
                                     std::string("nul\0inside\0", 12), "blank at the end  ",
                                     "http://example.invalid/a b", std::string(100, 'm')});
}

CVectorEntity& Changemark(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas)
{
    (void)canvas;
    if (random.Chance(50))
    {
        std::ostringstream own;
        if (random.Chance(50))
        {
            own << "< HYPERLINK\n";
            WriteMrkUueBlock(own, NoteText(random));
            own << " > ";
        }
        for (int i = random.Below(3); i > 0; --i)
        {
            own << "< DESC\n";
            WriteMrkUueBlock(own, NoteText(random));
            own << " > ";
        }
        if (random.Chance(20))
            own << "< FRCT > < FRCT < COLOR 2 > < EXT 0.1 0.2 0.5 0.6 > >";
        return Read(page, random.Tag("POST", own.str()));
    }
    // The changemark tool: a note at the pointer, then its texts and its
    // saved view.
    CMarkupChangemark& changemark = Drawn<CMarkupChangemark>(page, random.Properties());
    changemark.AssignBounds(CDRect(random.Point(), random.Point()));
    if (random.Chance(30))
        changemark.MakeHyperlink();
    changemark.SetNoteTexts(NoteText(random), NoteText(random), NoteText(random));
    changemark.SetDisplayNumber(static_cast<unsigned>(random.Below(12)));
    if (random.Chance(70))
        changemark.AttachNote(random.Note());
    return changemark;
}

// The arrows of a line or circular arc tag. A file with no end for its
// arrows reads back with one: the writers leave "ARROWN" 0 out.
std::string ArrowTags(CEntityGenerator& random)
{
    if (random.Chance(40))
        return "";
    std::string tags = "< ARROW " + std::to_string(random.Below(8)) + " >";
    if (random.Chance(60))
        tags += " < ARROWS " + std::to_string(random.Below(4)) + " >";
    if (random.Chance(80))
        tags += " < ARROWN " + std::to_string(1 + random.Below(2)) + " >";
    return tags;
}

CVectorEntity& Line(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas)
{
    if (random.Chance(50))
    {
        std::ostringstream points;
        for (int i = 0; i < 2; ++i)
        {
            const CDPoint point = random.Point();
            points << " < PT " << point.X() << ' ' << point.Y() << " >";
        }
        return Read(page, random.Tag("LINE", ArrowTags(random) + points.str()));
    }
    // The line tool makes the line with the tool's arrows, then adds its
    // two points.
    auto made = std::make_unique<CMarkupLine>(CDRect(CDPoint(0, 0), CDPoint(1, 1)), random.Properties(), &page,
                                              random.Below(7), random.Below(4), 1 + random.Below(2));
    auto& line = static_cast<CMarkupLine&>(*page.AddEntity(std::move(made), false, false));
    // A second press on the first point adds nothing; the next one does.
    for (const CDPoint& point : {random.Point(), random.Point(), CDPoint(0.25, 0.75), CDPoint(0.75, 0.25)})
        if (line.PointCount() < 2)
            line.AddPoint(point, canvas);
    if (random.Chance(50))
        line.DragHandle(1 + random.Below(2), random.Point(), canvas);
    if (random.Chance(25))
        line.AttachNote(random.Note());
    return line;
}

// Three points on a circle that lies on the page, at whole degrees, kept to
// four decimals as the files keep them.
std::vector<CDPoint> ArcPoints(CEntityGenerator& random)
{
    const CDPoint centre(0.3 + random.Below(41) / 100.0, 0.3 + random.Below(41) / 100.0);
    const double radius = 0.05 + random.Below(21) / 100.0;
    const int start = random.Below(360);
    const int middle = start + 10 + random.Below(160);
    const int end = middle + 10 + random.Below(160);
    std::vector<CDPoint> points;
    for (const int degrees : {start, middle, end})
    {
        const double a = degrees / 180.0 * kPi;
        points.emplace_back(std::round((centre.X() + radius * std::cos(a)) * 10000.0) / 10000.0,
                            std::round((centre.Y() + radius * std::sin(a)) * 10000.0) / 10000.0);
    }
    if (random.Chance(50))
        std::swap(points[0], points[2]);
    return points;
}

CVectorEntity& CircularArc(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas)
{
    (void)canvas;
    const std::vector<CDPoint> points = ArcPoints(random);
    if (random.Chance(50))
        return Read(page, random.Tag("CARC", ArrowTags(random) + ' ' + CEntityGenerator::PointBlock(points)));
    auto made = std::make_unique<CMarkupCircularArc>(CDRect(CDPoint(0, 0), CDPoint(1, 1)), random.Properties(),
                                                     &page, random.Below(7), 1 + random.Below(2), random.Below(4));
    auto& arc = static_cast<CMarkupCircularArc&>(*page.AddEntity(std::move(made), false, false));
    for (const CDPoint& point : points)
        arc.AddPoint(point);
    if (random.Chance(25))
        arc.AttachNote(random.Note());
    return arc;
}

CVectorEntity& Group(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas);

const Sample samples[] = {
    {"polyline or polygon", Polyline},
    {"sketch", Sketch},
    {"rectangle", Rectangle},
    {"ellipse", Ellipse},
    {"crossout", Crossout},
    {"cloud", Cloud},
    {"arc", Arc},
    {"changemark", Changemark},
    {"text", Text},
    {"line or arrow", Line},
    {"circular arc", CircularArc},
    // Last: the kinds a group holds are the rows before it.
    {"group", Group},
};

// Groups of the other samples, nested now and then.
CVectorEntity& Group(CEntityGenerator& random, CEntityContainer& page, CCanvas& canvas)
{
    CEntityList members;
    for (int i = random.Below(4); i > 0; --i)
    {
        const int kinds = static_cast<int>(std::size(samples)) - (random.Chance(15) ? 0 : 1);
        members.push_back(&samples[random.Below(kinds)].make(random, page, canvas));
    }
    const double turn = random.Pick({0.0, 0.0, 30.0, 270.0});
    const double scale = random.Pick({1.0, 1.0, 0.5, 2.0});
    if (random.Chance(50))
    {
        std::ostringstream tag;
        tag << "< GROUP < TYPE " << random.Pick({19, 5}) << " > < ANGLE " << turn << " > < SCALE " << scale
            << " >";
        if (random.Chance(50))
            tag << " < LNUM " << random.Below(3) << " >";
        for (CVectorEntity* member : members)
            tag << ' ' << WrittenTag(*member);
        return Read(page, tag.str() + " >");
    }
    // The page groups a selection; the group takes turns and scales as the
    // files give them.
    auto group = std::make_unique<CMarkupEntityGroup>(random.Properties(), &page, members);
    CDRect bounds;
    group->DrawBounds(bounds);
    group->SetAngle(CAngle(turn));
    group->SetScale(scale);
    return *page.AddEntity(std::move(group), false, false);
}

TEST(MarkupRoundTrip, EveryKindReadsBackAndWritesTheSameBytes)
{
    for (const Sample& sample : samples)
    {
        for (std::uint32_t seed = 1; seed <= 300; ++seed)
        {
            SCOPED_TRACE(testing::Message() << sample.name << ", seed " << seed);
            CEntityGenerator random(seed);
            CKindsPage page = NewKindsPage();
            CRecordingCanvas canvas(1000, 1000);
            CVectorEntity& entity = sample.make(random, page, canvas);
            entity.Draw(canvas, nullptr);
            // Bounds that a quarter turn left a rounding off the page are
            // moved onto it, once.
            const bool offPage = !entity.Bounds().IsInUnitSquare();
            EXPECT_EQ(NativeRoundTripFault(entity, page, offPage), "");
            if (HasStructuredForm(entity))
            {
                EXPECT_EQ(XmlRoundTripFault(entity, page, offPage), "");
            }
        }
    }
}

// The tag as the system writes it, after reading it.
std::string Rewritten(const std::string& text)
{
    CKindsPage page = NewKindsPage();
    return WrittenTag(Read(page, text));
}

TEST(MarkupRoundTrip, BoxesLargerThanThePageStayWhereTheyAre)
{
    // Moved to start at 0, such a box stuck out at the other side, and the
    // next reading moved it back, or refused it.
    for (const char* ext : {"-0.02 0 1 1", "0 -0.03 1 1", "0 0 1.02 1", "-0.03 -0.03 1.03 1.03"})
    {
        SCOPED_TRACE(ext);
        const std::string text = std::string("< MLIN < EXT ") + ext + " > < PTS 2 0 0 1 1 > >";
        const std::string written = Rewritten(text);
        EXPECT_NE(written.find(std::string("< EXT ") + ext + " >"), std::string::npos) << written;
        EXPECT_EQ(Rewritten(written), written);
    }
    // A smaller box that sticks out is moved onto the page once.
    const std::string moved = Rewritten("< MLIN < EXT -0.1 0.2 0.3 0.4 > < PTS 1 0 0.2 > >");
    EXPECT_NE(moved.find("< EXT 0 0.2 0.4 0.4 >"), std::string::npos) << moved;
    EXPECT_EQ(Rewritten(moved), moved);
}

TEST(MarkupRoundTrip, BoxesAHairLargerThanThePageStayWhereTheyAreWhenReadAgain)
{
    // Kept where it was as larger than the page, such a box was written
    // with six digits as one exactly the page's size, which the next
    // reading moved onto the page: by 0.03, by 0.01.
    for (const char* text : {"< PHLT < EXT -0.03 0 0.9700001 1 > < ORIENT 90 > < PTS 3 0 0 0.5 0.5 0.9 0 > >",
                             "< MLIN < EXT 0 0.009999999 0.9 1.01 > < PTS 2 0 0.2 0.9 0.9 > >"})
    {
        SCOPED_TRACE(text);
        CKindsPage page = NewKindsPage();
        CVectorEntity& entity = Read(page, text);
        EXPECT_EQ(NativeRoundTripFault(entity, page, true), "");
        EXPECT_EQ(XmlRoundTripFault(entity, page, true), "");
    }

    CRecordingPersist persist;
    const int element = persist.AddElement("Entity", -1, MarkupEntityPolygon);
    persist.At(element).extents = CRecordingPersist::Extents{-0.03, 0, 0.9700001, 1};
    persist.At(element).points = Points{CDPoint(0, 0), CDPoint(0.5, 0.5)};
    CKindsPage page = NewKindsPage();
    auto polygon = FindMarkupKindByType(MarkupEntityPolygon)->make(page);
    polygon->SetTypeCode(MarkupEntityPolygon);
    ASSERT_TRUE(polygon->ReadXml(persist, *persist.Handle(element), CMarkupExtent()));
    EXPECT_EQ(XmlRoundTripFault(*polygon, page, true), "");
    EXPECT_EQ(NativeRoundTripFault(*polygon, page, true), "");
}

TEST(MarkupRoundTrip, BoxesWithTheirCornersInEitherOrderAreMovedOntoThePageOnce)
{
    // Given high corner first, or turned so by the page mapping, a box that
    // sticks out was kept so; written back low corner first it read as
    // moved onto the page, a box further on every save.
    struct Case
    {
        const char* text;
        CMarkupExtent mapping;
        CDRect bounds;
    };
    const Case cases[] = {
        {"< RECT < EXT 1.02 0.2 0.5 0.4 > >", CMarkupExtent(), CDRect(CDPoint(0.48, 0.2), CDPoint(1, 0.4))},
        {"< ELPS < EXT 0.3 0.4 0.1 -0.05 > >", CMarkupExtent(), CDRect(CDPoint(0.1, 0), CDPoint(0.3, 0.45))},
        // A quarter turn takes (x, y) to (y, 1 - x).
        {"< XOUT < EXT -0.02 0.1 0.2 0.3 > >", CMarkupExtent(0, 0, 1, 1, 90),
         CDRect(CDPoint(0.1, 0.78), CDPoint(0.3, 1))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        CKindsPage page = NewKindsPage();
        auto entity = ReadMarkupEntity(*ParseTag(c.text), page, c.mapping);
        const CDRect& bounds = entity->Bounds();
        EXPECT_NEAR(bounds.MinX(), c.bounds.MinX(), 1e-12);
        EXPECT_NEAR(bounds.MinY(), c.bounds.MinY(), 1e-12);
        EXPECT_NEAR(bounds.MaxX(), c.bounds.MaxX(), 1e-12);
        EXPECT_NEAR(bounds.MaxY(), c.bounds.MaxY(), 1e-12);
        EXPECT_EQ(NativeRoundTripFault(*entity, page), "");
    }

    // The structured readers alike.
    CRecordingPersist persist;
    const int element = persist.AddElement("Entity", -1, MarkupEntityCloud);
    persist.At(element).extents = CRecordingPersist::Extents{1.02, 0.2, 0.5, 0.4};
    CKindsPage page = NewKindsPage();
    auto cloud = FindMarkupKindByType(MarkupEntityCloud)->make(page);
    ASSERT_TRUE(cloud->ReadXml(persist, *persist.Handle(element), CMarkupExtent()));
    EXPECT_EQ(cloud->Bounds(), CDRect(CDPoint(0.48, 0.2), CDPoint(1, 0.4)));
    EXPECT_EQ(XmlRoundTripFault(*cloud, page), "");
}

TEST(MarkupRoundTrip, AHighlighterStrokeFromEdgeToEdgeKeepsItsDocument)
{
    CKindsPage page = NewKindsPage();
    CRecordingCanvas canvas(1000, 1000);
    CVectorEntity& stroke =
        Read(page, "< MLIN < EXT 0 0 1 1 > < LWID 0.04 > < HIGHLT 1 > < PTS 2 0 0 1 1 > >");
    // Drawn again, as a vertex drag does; the stroke's half width stays on
    // the page.
    ASSERT_TRUE(stroke.DragHandle(2, CDPoint(1, 1), canvas));
    CDRect bounds;
    stroke.DrawBounds(bounds);
    EXPECT_EQ(bounds, CDRect(CDPoint(0, 0), CDPoint(1, 1)));
    EXPECT_EQ(NativeRoundTripFault(stroke, page), "");

    // An open filled line short of the edges still grows by its half width.
    CVectorEntity& inside =
        Read(page, "< MLIN < EXT 0 0 1 1 > < LWID 0.04 > < FCOLOR 2 > < PTS 2 0.5 0 1 0.5 > >");
    inside.DrawBounds(bounds);
    EXPECT_EQ(bounds, CDRect(CDPoint(0.48, 0), CDPoint(1, 0.52)));
    EXPECT_EQ(NativeRoundTripFault(inside, page), "");
}

TEST(MarkupRoundTrip, EntitiesWithoutPointsAreSavedAndReopened)
{
    // The older format gives a sketch no points; a file holding one must
    // open again, as must one holding an empty polyline or polygon.
    for (const char* keyword : {"SKCH", "MLIN", "PGON"})
    {
        SCOPED_TRACE(keyword);
        CKindsPage page = NewKindsPage();
        CRecordingCanvas canvas(1000, 1000);
        CVectorEntity& entity =
            Read(page, std::string("< ") + keyword + " < EXT 0.2 0.2 0.4 0.4 > < PTS 0 > >");
        EXPECT_EQ(entity.PointCount(), 0);
        entity.Draw(canvas, nullptr);
        EXPECT_EQ(canvas.CountOf("DrawPolyline") + canvas.CountOf("DrawPolygon"), 0);
        EXPECT_FALSE(entity.HitTest(CDPoint(0.3, 0.3), canvas));
        CDRect bounds;
        entity.DrawBounds(bounds);
        EXPECT_EQ(bounds, CDRect(CDPoint(0.2, 0.2), CDPoint(0.4, 0.4)));
        EXPECT_NE(WrittenTag(entity).find("< PTS 0\n"), std::string::npos);
        EXPECT_EQ(NativeRoundTripFault(entity, page), "");
        EXPECT_EQ(XmlRoundTripFault(entity, page), "");
    }

    // In the structured format every kind whose element carries a point
    // list reads an empty one; an element without a list reads too, and the
    // reader says so.
    CRecordingPersist persist;
    for (const MarkupKind& kind : MarkupKinds())
    {
        // A line is refused without its two points, and writes no element
        // without them (markup_line_test).
        if (kind.typeCode == 0 || kind.keyword == "LINE")
            continue;
        CKindsPage page = NewKindsPage();
        std::unique_ptr<CPersistNode> written;
        kind.make(page)->WriteXml(persist, nullptr, *persist.Handle(persist.AddElement("Entities")), written);
        if (!persist.At(CRecordingPersist::IdOf(*written)).points)
            continue;
        for (const bool withList : {false, true})
        {
            SCOPED_TRACE(testing::Message()
                         << kind.keyword << (withList ? " with" : " without") << " a list");
            const int element = persist.AddElement("Entity", -1, kind.typeCode);
            persist.At(element).extents = CRecordingPersist::Extents{0.2, 0.2, 0.4, 0.4};
            if (withList)
                persist.At(element).points = Points{};
            auto entity = kind.make(page);
            entity->SetTypeCode(kind.typeCode);
            EXPECT_EQ(entity->ReadXml(persist, *persist.Handle(element), CMarkupExtent()), withList);
            EXPECT_EQ(entity->PointCount(), 0);
        }
    }
}

TEST(MarkupRoundTrip, OpenLinesKeepAPointEqualToTheirFirst)
{
    const CDPoint A(0.1, 0.1);
    const CDPoint B(0.5, 0.1);
    const CDPoint C(0.5, 0.4);
    CKindsPage page = NewKindsPage();
    CRecordingCanvas canvas(1000, 1000);

    // An older-format line A B A, saved natively.
    std::istringstream older("1 1 0.002 0 20 0.1 0.1 0.5 0.4 0.1 0.1 0.5 0.1 0.1 0.1",
                             std::ios::in | std::ios::binary);
    CMarkupPolyline& old = Drawn<CMarkupPolyline>(page, CVectEntityProp());
    old.ReadOldTag(older, CMarkupExtent(), ReadOldMrkEntityAttributes(older, CMarkupExtent(), &old));
    EXPECT_EQ(old.Points(), (Points{A, B, A}));
    EXPECT_FALSE(old.IsClosed());

    // An open polyline drawn back to its start.
    CMarkupPolyline& drawn = Drawn<CMarkupPolyline>(page, CVectEntityProp());
    for (const CDPoint& point : {A, B, C, A})
        drawn.AddPoint(point, canvas);

    // A list of equal points, which lost one point per save.
    CVectorEntity& equal = Read(page, "< MLIN < EXT 0.1 0.1 0.1 0.1 > < PTS 3 0.1 0.1 0.1 0.1 0.1 0.1 > >");
    EXPECT_EQ(equal.Points(), (Points{A, A, A}));

    for (CVectorEntity* entity :
         {static_cast<CVectorEntity*>(&old), static_cast<CVectorEntity*>(&drawn), &equal})
        EXPECT_EQ(NativeRoundTripFault(*entity, page), "");

    // A polygon still keeps its corners once, and a polygon of one point
    // over and over keeps one.
    CVectorEntity& polygon =
        Read(page, "< PGON < EXT 0.1 0.1 0.5 0.4 > < PTS 4 0.1 0.1 0.5 0.1 0.5 0.4 0.1 0.1 > >");
    EXPECT_EQ(polygon.Points(), (Points{A, B, C}));
    CVectorEntity& dot = Read(page, "< PGON < EXT 0.1 0.1 0.1 0.1 > < PTS 3 0.1 0.1 0.1 0.1 0.1 0.1 > >");
    EXPECT_EQ(dot.Points(), (Points{A}));
    for (CVectorEntity* entity : {&polygon, &dot})
        EXPECT_EQ(NativeRoundTripFault(*entity, page), "");

    // A last point apart from the first in the sixth digit stays.
    CVectorEntity& near =
        Read(page, "< PGON < EXT 0.1 0.1 0.2 0.2 > < PTS 2 0.154118 0.154118 0.154118 0.154126 > >");
    EXPECT_EQ(near.PointCount(), 2);
    EXPECT_EQ(NativeRoundTripFault(near, page), "");
    EXPECT_EQ(XmlRoundTripFault(near, page), "");
}

TEST(MarkupRoundTrip, AGroupOfDrawnLinesWritesTheBoundsItReadsBack)
{
    // A drawn line's bounds grow over its heads, and over half its width
    // when highlighted; it writes only its points and reads back with their
    // box. The group wrote its members' grown bounds, and its copy others.
    CKindsPage page = NewKindsPage();
    CRecordingCanvas canvas(1000, 1000);
    CVectEntityProp highlighted;
    highlighted.SetLineWidth(0.1);
    highlighted.SetHighlight(true);
    auto arrow = std::make_unique<CMarkupLine>(CDRect(CDPoint(0, 0), CDPoint(1, 1)), CVectEntityProp(), &page,
                                               6, 3, 2);
    auto stroke = std::make_unique<CMarkupLine>(CDRect(CDPoint(0, 0), CDPoint(1, 1)), highlighted, &page);
    for (const auto& [line, from, to] : {std::tuple(arrow.get(), CDPoint(0.2, 0.3), CDPoint(0.6, 0.1)),
                                         std::tuple(stroke.get(), CDPoint(0.5, 0.5), CDPoint(0.9, 0.7))})
    {
        line->AddPoint(from, canvas);
        line->AddPoint(to, canvas);
        line->Draw(canvas, nullptr);
        ASSERT_NE(line->Bounds(), line->PointBounds());
    }
    for (const double turn : {0.0, 30.0})
    {
        SCOPED_TRACE(turn);
        auto group = std::make_unique<CMarkupEntityGroup>(CVectEntityProp(), &page,
                                                          CEntityList{arrow.get(), stroke.get()});
        CDRect bounds;
        group->DrawBounds(bounds);
        group->SetAngle(CAngle(turn));
        group->SetScale(turn == 0.0 ? 1.0 : 2.0);
        group->Draw(canvas, nullptr);
        EXPECT_EQ(NativeRoundTripFault(*group, page), "");
        EXPECT_EQ(XmlRoundTripFault(*group, page), "");
    }
}

TEST(MarkupRoundTrip, ASketchScaledToThePageEdgeOpensAgain)
{
    CKindsPage page = NewKindsPage();
    CRecordingCanvas canvas(1000, 1000);

    // Dragged by its left handle to the edge about its right one, the left
    // point came out a rounding past the edge: -1.11022e-16, refused when
    // read.
    CMarkupSketch& sketch = Drawn<CMarkupSketch>(page, CVectEntityProp());
    for (const CDPoint& point : {CDPoint(0.5, 0.2), CDPoint(0.9999, 0.8)})
        sketch.AddPoint(point, canvas);
    ASSERT_TRUE(sketch.DragHandle(8, CDPoint(0, 0.5), canvas));
    EXPECT_EQ(sketch.Points(), (Points{CDPoint(0, 0.2), CDPoint(0.9999, 0.8)}));
    EXPECT_EQ(sketch.Bounds(), CDRect(CDPoint(0, 0.2), CDPoint(0.9999, 0.8)));
    EXPECT_EQ(NativeRoundTripFault(sketch, page), "");
    EXPECT_EQ(XmlRoundTripFault(sketch, page), "");

    // A file may give bounds beyond the page, or points outside its
    // bounds: a drag that would scale a point off the page is refused.
    struct Case
    {
        const char* text;
        int handle;
        CDPoint to;
    };
    const Case refused[] = {
        {"< SKCH < EXT -0.02 0 1.02 1 > < PTS 2 0 0 1 1 > >", 4, CDPoint(0.5, 0.5)},
        {"< SKCH < EXT 0.2 0.2 0.4 0.4 > < PTS 2 0.3 0.3 0.9 0.9 > >", 4, CDPoint(0.8, 0.3)},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.text);
        CVectorEntity& entity = Read(page, c.text);
        const Points points = entity.Points();
        const CDRect bounds = entity.Bounds();
        EXPECT_FALSE(entity.DragHandle(c.handle, c.to, canvas));
        EXPECT_EQ(entity.Points(), points);
        EXPECT_EQ(entity.Bounds(), bounds);
        EXPECT_EQ(NativeRoundTripFault(entity, page), "");
    }
}

TEST(MarkupRoundTrip, PointsOutsideTheirBoundsAreNotMovedOffThePage)
{
    // A file may give a line points outside its bounds: moved or scaled by
    // the bounds alone, they left the page, and the file written no longer
    // opened.
    const std::string line = "< MLIN < EXT 0.2 0.2 0.4 0.4 > < PTS 2 0.3 0.3 0.9 0.9 > >";
    CKindsPage page = NewKindsPage();
    CRecordingCanvas canvas(1000, 1000);
    CVectorEntity& alone = Read(page, line);
    CVectorEntity& group = Read(page, "< GROUP < TYPE 19 > " + line + " >");
    for (CVectorEntity* entity : {&alone, &group})
    {
        SCOPED_TRACE(entity == &alone ? "alone" : "in a group");
        const std::string written = WrittenTag(*entity);
        EXPECT_FALSE(entity->Move(CDPoint(0.2, 0.2), canvas));
        EXPECT_EQ(WrittenTag(*entity), written);
        EXPECT_TRUE(entity->Move(CDPoint(0.05, 0.05), canvas));
        EXPECT_EQ(NativeRoundTripFault(*entity, page), "");
    }
    // Scaled about its bottom-left corner to three times its size.
    const std::string written = WrittenTag(group);
    EXPECT_FALSE(group.DragHandle(3, CDPoint(0.85, 0.85), canvas));
    EXPECT_EQ(WrittenTag(group), written);
}

TEST(MarkupRoundTrip, NegativeZeroIsTheOneNormalisation)
{
    CKindsPage page = NewKindsPage();
    CVectorEntity& entity = Read(page, "< MLIN < EXT -0.0 0 0.5 0.5 > < PTS 1 -0.0 0.25 > >");
    EXPECT_NE(NativeRoundTripFault(entity, page), "");
    EXPECT_EQ(NativeRoundTripFault(entity, page, true), "");
}

} // namespace
