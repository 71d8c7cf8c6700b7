/*
 * An elliptical arc entity whose extent is its box and whose span is a pair of angles in degrees,
 * kept as two reference angles. Reading from either format goes through SetSweep, which clears the
 * references, folds each angle and throws if the result is not a valid arc; writing reads the pair
 * back with Sweep. DXF and PDF output do not draw the arc directly but go through Outline, a
 * sampled polyline that is closed when its ends lie a whole number of turns apart.
 */
#include "markup_arc.h"

#include "markup_exception.h"
#include "markup_persist.h"
#include "markup_tag.h"
#include "mrk_entity_attributes.h"
#include "sampled_polyline_p.h"
#include "xml_entity_attributes.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace
{

// An angle more than a turn back as the angle within one turn it stands for.
// The stored angle adds a single turn to a negative one, so such an angle
// was still negative when written and moved on by a turn at every reading.
double WithinOneTurnBack(double degrees)
{
    // Angles at or above -360 pass unchanged, so only the case the stored form cannot hold is
    // folded: -450 gives fmod = -90.
    if (!(degrees < -360.0))
        return degrees;
    const double turn = std::fmod(degrees, 360.0);
    // fmod of a whole number of turns, such as -720, gives -0.0, which is returned as plain 0.
    return turn == 0.0 ? 0.0 : turn;
}

} // namespace

std::pair<double, double> CMarkupArc::Sweep() const
{
    // Anything other than exactly two angles and two points reads as an empty sweep from 0 to 0.
    if (m_refAngles.size() != 2 || m_refPoints.size() != 2)
        return {0.0, 0.0};
    return {m_refAngles[0].Degrees(), m_refAngles[1].Degrees()};
}

void CMarkupArc::SetSweep(double begin, double end, long position)
{
    // Both lists are cleared first so that the two angles added become the only references.
    m_refPoints.clear();
    m_refAngles.clear();
    AddReferenceAngle(CAngle(WithinOneTurnBack(begin)));
    AddReferenceAngle(CAngle(WithinOneTurnBack(end)));
    if (!IsValidArc())
        throw CMarkupException::EValid(position);
}

std::unique_ptr<CMarkupPolyline> CMarkupArc::Outline() const
{
    const auto [begin, end] = Sweep();
    // A null outline from the sampler is passed on, and the callers then write nothing.
    std::unique_ptr<CMarkupPolyline> outline = SampledPolyline(*this, begin, end, false);
    if (outline == nullptr)
        return nullptr;
    // Equal angles, whatever turns they carry, sample the whole ellipse.
    std::vector<CDPoint>& points = outline->Points();
    // remainder is zero for a difference of 0, 360, -720 and so on; the first point is added again
    // only when the sampler has not already closed the outline.
    if (std::remainder(end - begin, 360.0) == 0.0 && points.back() != points.front())
        points.push_back(points.front());
    return outline;
}

void CMarkupArc::ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping)
{
    ReadMrkEntityAttributes(tag, mapping, *this);
    double begin = 0.0;
    double end = 0.0;
    if (!tag.TakeReals("SPAN", &begin, &end))
        throw CMarkupException::EValid(tag.Position());
    // The angles stand as written: the page's turn does not enter them.
    SetSweep(begin, end, tag.Position());
}

void CMarkupArc::WriteTag(std::ostream& out)
{
    const auto [begin, end] = Sweep();
    out << "         < ARC ";
    WriteMrkEntityAttributes(out, *this);
    out << "\n            < SPAN " << begin << ' ' << end << " > >\n";
}

void CMarkupArc::WriteDxf(std::ostream& out, const COrientedRect& transform)
{
    // Neither output format draws a piece of an ellipse directly; both take the polyline outline
    // instead.
    if (const auto outline = Outline())
        outline->WriteDxf(out, transform);
}

void CMarkupArc::ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames,
                           CCanvas* canvas, int mode)
{
    if (const auto outline = Outline())
        outline->ExportPdf(out, aspect, fontNames, canvas, mode);
}

CVectorEntity* CMarkupArc::Clone(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CMarkupArc>(*this), container);
}

void CMarkupArc::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CMarkupArc&>(source);
}

bool CMarkupArc::ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping)
{
    ReadXmlEntityAttributes(persist, element, mapping, *this);
    ReadXmlEntityExtents(persist, element, mapping, *this);
    double begin = 0.0;
    double end = 0.0;
    if (!persist.ReadSweep(element, begin, end))
        throw CMarkupException::EValid(0);
    SetSweep(begin, end, 0);
    return true;
}

void CMarkupArc::WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                          std::unique_ptr<CPersistNode>& element)
{
    element = persist.WriteEntity(parent, previous, MarkupEntityArc);
    // A null element means persist wrote no entity, and nothing more is added.
    if (element == nullptr)
        return;
    const auto [begin, end] = Sweep();
    WriteXmlEntityAttributes(persist, *element, *this);
    WriteXmlEntityExtents(persist, *element, *this);
    persist.WriteSweep(*element, begin, end);
    persist.EndEntity(*element);
}

void CMarkupArc::UpdateTypeCode()
{
    m_typeCode = MarkupEntityArc;
}
