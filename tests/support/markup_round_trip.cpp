/*
 * Checks that an entity survives writing and reading in both markup formats. On the native path,
 * the entity's tag is written to a string and read back through `ReadMarkupEntity`. Both entities
 * are flattened into ordered, named fields by `CEntityState`, and those fields are compared with a
 * tolerance by `Difference`; the copy's bytes must then match the original's. On the structured
 * path, `XmlFault` writes into a recording persistence, builds a copy by type code and reads it.
 * It then compares bounds and points and writes the copy again, comparing every recorded value
 * through `ElementDifference`. Each path allows one normalisation by recursing once with
 * `oneNormalisation` false.
 */
#include "markup_round_trip.h"

#include "markup_arc.h"
#include "markup_changemark.h"
#include "markup_cloud.h"
#include "markup_entity_group.h"
#include "markup_exception.h"
#include "markup_kinds.h"
#include "markup_line.h"
#include "markup_points.h"
#include "markup_tag.h"
#include "mrk_note_record.h"
#include "recording_persist.h"
#include "vector_polyline.h"
#include "vector_text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace
{

// A note as its record carries it.
std::string NoteRecord(const CEntityNote& note)
{
    std::string record;
    // NULs separate the record's parts. Replacing them with '|' keeps the record readable when it
    // appears in a failure message.
    WriteMrkNoteRecord(record, note, CDRect());
    std::string shown;
    for (const char c : record)
        shown += c == '\0' ? '|' : c;
    return shown;
}

// Six significant digits keep a real to within half a unit of the sixth.
bool WithinFilePrecision(double difference, double a, double b)
{
    // The tolerance scales with the larger magnitude, with a floor of 1. For example, 1000 and
    // 1000.004 differ by 0.004, which is within 1e-5 × 1000.004 ≈ 0.01, while 0 and 0.00002 differ
    // beyond 1e-5.
    return std::fabs(difference) <= 1e-5 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

bool SameReal(double a, double b)
{
    // NaN never equals itself, so two NaNs are matched explicitly; -0 == 0 already holds.
    return a == b || (std::isnan(a) && std::isnan(b)) || WithinFilePrecision(a - b, a, b);
}

// 359.9999999 is written "360", which reads back as 0.
bool SameAngle(double a, double b)
{
    // `std::remainder` folds whole turns away. For 359.9999999 against 0, the difference
    // 359.9999999 becomes about -1e-7, which is within the tolerance.
    return a == b || (std::isnan(a) && std::isnan(b)) || WithinFilePrecision(std::remainder(a - b, 360.0), a, b);
}

// The points as a file keeps them: a closed list keeps last points that
// equal its first, as the file gives them, implicitly as its closing edge,
// and its readers drop them. The tagged files give six digits, the
// structured one the points as they are.
std::vector<CDPoint> KeptPoints(const CVectorEntity& entity, bool sixDigits)
{
    std::vector<CDPoint> points = entity.Points();
    const auto* polyline = dynamic_cast<const CVectorPolyline*>(&entity);
    if (polyline == nullptr || !polyline->IsClosed())
        return points;
    const auto given = [sixDigits](const CDPoint& p) { return sixDigits ? RoundedAsWritten(p) : p; };
    // Every trailing copy of the first point is dropped, but at least one point is always kept. A
    // closed square given as 5 points whose last equals its first keeps 4.
    while (points.size() >= 2 && given(points.back()) == given(points.front()))
        points.pop_back();
    return points;
}

// The bounds as the files keep them: a line keeps only its two points, and
// its bounds, which grow over its heads once they are shaped, come from
// them when it is read.
CDRect KeptBounds(const CVectorEntity& entity)
{
    const auto* line = dynamic_cast<const CMarkupLine*>(&entity);
    return line != nullptr ? line->PointBounds() : entity.Bounds();
}

// The bounds as the structured format keeps them: a text written as its
// lines keeps only the top-left corner of its frame, which its layout grows
// from again.
CDRect XmlKeptBounds(const CVectorEntity& entity, int typeCode)
{
    if (typeCode != MarkupEntityText || dynamic_cast<const CVectorText*>(&entity) == nullptr)
        return KeptBounds(entity);
    // The degenerate rectangle at (MinX, MaxY) is all that the structured copy can be expected to
    // match.
    const CDPoint corner(entity.Bounds().MinX(), entity.Bounds().MaxY());
    return CDRect(corner, corner);
}

std::string Shown(double value)
{
    std::ostringstream out;
    // Seventeen digits show a double exactly, so two values that differ never print alike in a
    // message.
    out.precision(17);
    out << value;
    return out.str();
}

std::string WrittenTag(CVectorEntity& entity)
{
    std::ostringstream out;
    entity.WriteTag(out);
    return out.str();
}

struct ReadBack
{
    std::unique_ptr<CVectorEntity> entity;
    std::string fault;
};

// Reads bytes one entity tag wrote, as the page reader would.
ReadBack ReadNative(const std::string& bytes, CEntityContainer& page)
{
    std::istringstream in(bytes, std::ios::in | std::ios::binary);
    try
    {
        CMarkupTag tag;
        tag.Read(in);
        auto copy = ReadMarkupEntity(tag, page, CMarkupExtent());
        if (copy == nullptr)
            return {nullptr, "writes the keyword '" + tag.Text() + "', which no reader knows"};
        // Reading once more must reach the end of the stream; any further tag means the entity
        // wrote more than one.
        CMarkupTag rest;
        rest.Read(in);
        if (!rest.IsEnd())
            return {nullptr, "writes more than its tag"};
        return {std::move(copy), ""};
    }
    catch (const CMarkupException::EValid& error)
    {
        return {nullptr, "is refused by its reader at offset " + std::to_string(error.Position())};
    }
}

template <typename T, typename Same>
bool SameOptional(const std::optional<T>& a, const std::optional<T>& b, Same same)
{
    // Two empty optionals agree, and one empty against one set differs. `same` is called only when
    // both hold values.
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

// The first value in which two written elements differ, or empty.
std::string ElementDifference(const CRecordingPersist::Element& a, const CRecordingPersist::Element& b)
{
    using Persist = CRecordingPersist;
    const auto equal = [](const auto& x, const auto& y) { return x == y; };
    const auto attributes = [](const Persist::Attributes& x, const Persist::Attributes& y)
    {
        return x.colour == y.colour && x.lineWidth == y.lineWidth && x.lineStyle == y.lineStyle &&
               x.layer == y.layer && x.time == y.time && x.author == y.author;
    };
    const auto extents = [](const Persist::Extents& x, const Persist::Extents& y)
    { return x.left == y.left && x.bottom == y.bottom && x.right == y.right && x.top == y.top; };
    const auto fill = [](const Persist::FillType& x, const Persist::FillType& y)
    { return x.filled == y.filled && x.hide == y.hide && x.highlight == y.highlight; };
    const auto text = [](const Persist::TextAttributes& x, const Persist::TextAttributes& y)
    {
        return x.colour == y.colour && x.layer == y.layer && x.time == y.time && x.author == y.author &&
               x.orientation == y.orientation && x.italic == y.italic && x.bold == y.bold &&
               x.opaqueBox == y.opaqueBox && x.charHeight == y.charHeight && x.font == y.font;
    };
    const auto note = [](const Persist::NoteTexts& x, const Persist::NoteTexts& y)
    { return x.title == y.title && x.message == y.message && x.hyperlink == y.hyperlink; };
    const auto view = [](const CEntityNote& x, const CEntityNote& y)
    { return NoteRecord(x) == NoteRecord(y); };

    // The first failing entry is reported, so the order here decides which difference a message
    // names.
    const std::pair<const char*, bool> values[] = {
        {"type code", a.typeCode == b.typeCode},
        {"attributes", SameOptional(a.attributes, b.attributes, attributes)},
        {"extents", SameOptional(a.extents, b.extents, extents)},
        {"fill type", SameOptional(a.fill, b.fill, fill)},
        {"point list", SameOptional(a.points, b.points, equal)},
        {"arrows", SameOptional(a.arrows, b.arrows, equal)},
        {"sweep", SameOptional(a.sweep, b.sweep, equal)},
        {"text attributes", SameOptional(a.text, b.text, text)},
        {"point", SameOptional(a.point, b.point, equal)},
        {"strings", a.strings == b.strings},
        {"saved view", SameOptional(a.savedView, b.savedView, view)},
        {"note", SameOptional(a.note, b.note, note)},
    };
    for (const auto& [name, same] : values)
        if (!same)
            return name;
    return {};
}

// The structured round trip's fault, without the tag that shows the entity.
std::string XmlFault(CVectorEntity& entity, CEntityContainer& page, bool oneNormalisation)
{
    CRecordingPersist persist;
    // The entity needs a parent element to write under. The same persistence later receives the
    // copy's element.
    const auto parent = persist.Handle(persist.AddElement("Entities"));
    std::unique_ptr<CPersistNode> element;
    entity.WriteXml(persist, nullptr, *parent, element);
    if (element == nullptr)
        return "no element written";
    // Held by value, so this snapshot is what the copy's second write is compared against.
    const CRecordingPersist::Element first = persist.At(CRecordingPersist::IdOf(*element));
    // The type code is checked against the kinds table first, so an unknown code yields a message
    // rather than a factory call.
    auto copy = FindMarkupKindByType(first.typeCode) != nullptr
                    ? page.CreateEntityFromXmlType(persist, *element, first.typeCode)
                    : nullptr;
    if (copy == nullptr)
        return "an element of type code " + std::to_string(first.typeCode) + ", which no reader knows";
    copy->SetFormatVersion(3, 3, 1);
    copy->SetCurrentFormat(true);
    try
    {
        copy->ReadXml(persist, *element, CMarkupExtent());
    }
    catch (const CMarkupException::EValid&)
    {
        return "the element written is refused by its reader";
    }
    const CDRect a = XmlKeptBounds(entity, first.typeCode);
    const CDRect b = XmlKeptBounds(*copy, first.typeCode);
    // A group's bounds are its members' when read, whatever it last drew.
    const bool boundsKept = a == b || dynamic_cast<const CVectorGroup*>(&entity) != nullptr;
    // Without normalisation, any move of the bounds fails. With it, each edge may move within the
    // file precision.
    if (!boundsKept && (!oneNormalisation || !SameReal(a.MinX(), b.MinX()) || !SameReal(a.MinY(), b.MinY()) ||
                        !SameReal(a.MaxX(), b.MaxX()) || !SameReal(a.MaxY(), b.MaxY())))
        return "the bounds move";
    // Points are compared exactly against the original's kept points, without six-digit rounding,
    // because the structured format stores them as they are.
    if (copy->Points() != KeptPoints(entity, false))
        return "the points change";

    std::unique_ptr<CPersistNode> again;
    copy->WriteXml(persist, nullptr, *parent, again);
    if (again == nullptr)
        return "the copy writes no element";
    const std::string difference = ElementDifference(first, persist.At(CRecordingPersist::IdOf(*again)));
    if (boundsKept && difference.empty())
        return {};
    // With a bounds move allowed only under normalisation, this reports the move when none is
    // allowed.
    if (!oneNormalisation)
        return boundsKept ? "the copy writes another " + difference : "the bounds move";
    // The copy must then round-trip with no further normalisation, which limits the recursion to
    // one level.
    const std::string fault = XmlFault(*copy, page, false);
    return fault.empty() ? fault : "after one normalisation, " + fault;
}

} // namespace

// Fields are appended in a fixed order, because `Difference` compares them by position. The
// dynamic type's name comes first, so entities of different classes differ at that field.
CEntityState::CEntityState(const CVectorEntity& entity)
{
    Text("kind", typeid(entity).name());
    if (const auto* group = dynamic_cast<const CMarkupEntityGroup*>(&entity))
    {
        // A group records only its own kept values and its members' fields.
        GroupFields(*group);
        return;
    }
    const CVectEntityProp& prop = entity.Properties();
    const auto* text = dynamic_cast<const CVectorText*>(&entity);
    Text("colour", std::to_string(prop.Color()));
    // Only a filled entity's fill colour is written; a reader gives any
    // other the colour as its fill colour.
    if (prop.IsFilled())
        Text("fill colour", std::to_string(prop.FillColor()));
    // A text's line width carries only its weight, kept as bold.
    if (text == nullptr)
        Real("line width", prop.LineWidth());
    Text("layer", std::to_string(prop.Layer()));
    Text("line style", std::to_string(prop.LineStyle()));
    Text("time", std::to_string(prop.Time()));
    Real("angle", prop.Angle());
    Real("text height", prop.TextHeight());
    Text("arrows", std::to_string(prop.ArrowType()) + ' ' + std::to_string(prop.ArrowSize()) + ' ' +
                       std::to_string(prop.ArrowEnds()));
    // The three flags are joined as digits, for example "100" for filled, not hidden and not
    // highlighted.
    Text("filled, hide, highlight", std::to_string(prop.IsFilled()) + std::to_string(prop.IsHide()) +
                                        std::to_string(prop.IsHighlight()));
    Text("bold, italic, framed",
         std::to_string(prop.IsBold()) + std::to_string(prop.IsItalic()) + std::to_string(prop.IsFramed()));
    // A line feed is written as the format's line break, which reads back as
    // a carriage return.
    const auto written = [](std::string value)
    {
        std::replace(value.begin(), value.end(), '\n', '\r');
        return value;
    };
    Text("author", written(prop.Author()));
    Text("font face", written(prop.FontFace()));
    if (text != nullptr)
        Text("text", written(text->Text()));

    const CDRect bounds = KeptBounds(entity);
    Real("bounds low x", bounds.MinX());
    Real("bounds low y", bounds.MinY());
    Real("bounds high x", bounds.MaxX());
    Real("bounds high y", bounds.MaxY());

    // Points are rounded to six digits before closing duplicates are dropped, matching what a
    // tagged file can tell apart.
    const std::vector<CDPoint> points = KeptPoints(entity, true);
    Text("point count", std::to_string(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        Real("point " + std::to_string(i) + " x", points[i].X());
        Real("point " + std::to_string(i) + " y", points[i].Y());
    }
    if (const auto* polyline = dynamic_cast<const CVectorPolyline*>(&entity))
        Text("closed", std::to_string(polyline->IsClosed()));
    if (const auto* arc = dynamic_cast<const CMarkupArc*>(&entity))
    {
        const auto [begin, end] = arc->Sweep();
        Angle("begin angle", begin);
        Angle("end angle", end);
    }
    if (dynamic_cast<const CMarkupCloud*>(&entity) != nullptr)
    {
        // Laid out for square pixels: the scallops a reopened cloud shows.
        double radius = 0.0;
        std::vector<CDRect> boxes;
        std::vector<CDPoint> starts;
        std::vector<CDPoint> ends;
        // `ComputeCloudArcs` returns the arc count and fills `boxes`, `starts` and `ends`, which
        // are indexed up to that count.
        const int count = ComputeCloudArcs(bounds, CDPoint(0.001, 0.001), radius, boxes, starts, ends);
        Text("cloud arcs", std::to_string(count));
        for (int i = 0; i < count; ++i)
        {
            const std::string arc = "cloud arc " + std::to_string(i);
            const auto at = static_cast<std::size_t>(i);
            Real(arc + " box low x", boxes[at].MinX());
            Real(arc + " box low y", boxes[at].MinY());
            Real(arc + " box high x", boxes[at].MaxX());
            Real(arc + " box high y", boxes[at].MaxY());
            Real(arc + " start x", starts[at].X());
            Real(arc + " start y", starts[at].Y());
            Real(arc + " end x", ends[at].X());
            Real(arc + " end y", ends[at].Y());
        }
    }

    int number = 0;
    CEntityNote note;
    // The note number is part of the field name, so a changed number shows as a name mismatch.
    if (entity.GetNote(&number, &note))
        Text("note " + std::to_string(number), NoteRecord(note));
    else
        Text("note", "none");

    if (const auto* changemark = dynamic_cast<const CMarkupChangemark*>(&entity))
    {
        // The readers drop NULs at the end of a text; a hyperlink's blanks at
        // the end cannot be told from the mark of a hyperlink changemark.
        std::string title = changemark->Title();
        std::string message = changemark->Message();
        TrimTrailingNuls(title);
        TrimTrailingNuls(message);
        std::string hyperlink = changemark->Hyperlink();
        // Both spaces and NULs are trimmed from the end. "link  " becomes "link", and a hyperlink
        // made only of blanks becomes empty because npos + 1 wraps to 0.
        hyperlink.erase(hyperlink.find_last_not_of(std::string_view(" \0", 2)) + 1);
        Text("hyperlink changemark", std::to_string(changemark->IsHyperlink()));
        Text("title", title);
        Text("message", message);
        Text("hyperlink", hyperlink);
    }
}

void CEntityState::GroupFields(const CMarkupEntityGroup& group)
{
    // A group keeps its layer, turn, scale and members; its colour, width
    // and bounds are its members' (its bounds, as last drawn, turned).
    Text("layer", std::to_string(group.Properties().Layer()));
    Real("turn", group.Angle().Degrees());
    Real("scale", group.Scale());
    Text("member count", std::to_string(group.Members().size()));
    // Each member's fields are prefixed "member i ", so a difference names the member it occurs
    // in.
    for (std::size_t i = 0; i < group.Members().size(); ++i)
        for (const Field& field : CEntityState(*group.Members()[i]).m_fields)
        {
            m_fields.push_back(field);
            m_fields.back().name = "member " + std::to_string(i) + " " + field.name;
        }
}

void CEntityState::Real(std::string name, double value)
{
    m_fields.push_back({std::move(name), Kind::real, value, {}});
}

void CEntityState::Angle(std::string name, double degrees)
{
    m_fields.push_back({std::move(name), Kind::angle, degrees, {}});
}

void CEntityState::Text(std::string name, std::string value)
{
    m_fields.push_back({std::move(name), Kind::text, 0.0, std::move(value)});
}

std::string CEntityState::Difference(const CEntityState& expected, const CEntityState& actual)
{
    // The loop runs to the longer list so that differing counts are reported. A name mismatch at a
    // shared index is still reported first.
    const std::size_t count = std::max(expected.m_fields.size(), actual.m_fields.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        if (i >= expected.m_fields.size() || i >= actual.m_fields.size())
            return "the fields: " + std::to_string(expected.m_fields.size()) + " against " +
                   std::to_string(actual.m_fields.size());
        const Field& e = expected.m_fields[i];
        const Field& a = actual.m_fields[i];
        // A name mismatch usually means a different kind or a different optional field, such as
        // fill colour.
        if (e.name != a.name)
            return "field " + e.name + " against field " + a.name;
        // The expected field's kind picks the comparison; text fields must match exactly.
        const bool same = e.kind == Kind::text   ? e.text == a.text
                          : e.kind == Kind::real ? SameReal(e.number, a.number)
                                                 : SameAngle(e.number, a.number);
        if (!same)
            return e.name + ": " + (e.kind == Kind::text ? "'" + e.text + "'" : Shown(e.number)) + " against " +
                   (a.kind == Kind::text ? "'" + a.text + "'" : Shown(a.number));
    }
    return {};
}

std::string NativeRoundTripFault(CVectorEntity& entity, CEntityContainer& page, bool oneNormalisation)
{
    const std::string first = WrittenTag(entity);
    ReadBack copy = ReadNative(first, page);
    if (!copy.fault.empty())
        return "the tag written " + copy.fault + ":\n" + first;
    const std::string difference = CEntityState::Difference(CEntityState(entity), CEntityState(*copy.entity));
    if (!difference.empty())
        return "the tag written reads back different: " + difference + "\n" + first;
    const std::string second = WrittenTag(*copy.entity);
    // The second write must equal the first byte for byte; no tolerance applies here.
    if (second == first)
        return {};
    if (!oneNormalisation)
        return "the copy writes other bytes:\n" + first + "then\n" + second;
    // The copy becomes the entity under test, and it must now reproduce its own bytes exactly.
    const std::string fault = NativeRoundTripFault(*copy.entity, page, false);
    return fault.empty() ? fault : "after one normalisation, " + fault;
}

std::string XmlRoundTripFault(CVectorEntity& entity, CEntityContainer& page, bool oneNormalisation)
{
    const std::string fault = XmlFault(entity, page, oneNormalisation);
    // The native tag is appended only to show which entity failed; it plays no part in the check.
    return fault.empty() ? fault : fault + ", of\n" + WrittenTag(entity);
}
