#pragma once

// The markup arc: the part of the ellipse inscribed in its bounds from a
// begin angle counter-clockwise to an end angle, through 0 degrees when the
// begin is not below the end; equal angles are the whole ellipse. It is
// written as "ARC" with a "SPAN" of the two angles in degrees, and in the
// structured format as an "Arc" with a "Sweep". An arc without its two
// angles is drawn, written and exported as the whole ellipse.

#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "vector_arc.h"

class CMarkupPolyline;

class CMarkupArc : public CVectorEllipticArc
{
public:
    // No angles yet; filled only through hide or highlight.
    using CVectorEllipticArc::CVectorEllipticArc;
    CMarkupArc(const CMarkupArc& source) = default;
    CMarkupArc& operator=(const CMarkupArc& source) = default;
    ~CMarkupArc() override = default;

    // The attributes, then the "SPAN" on the bounds read. Throws
    // CMarkupException::EValid at the tag for a missing or short "SPAN" and
    // angles that are not finite.
    void ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping) override;
    void WriteTag(std::ostream& out) override;
    // As the open markup polyline through one point per degree of the arc;
    // the whole ellipse closes on its first point. Nothing for an arc of 3
    // whole degrees or less.
    void WriteDxf(std::ostream& out, const COrientedRect& transform) override;
    void ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames, CCanvas* canvas,
                   int mode) override;
    CVectorEntity* Clone(CEntityContainer* container) const override;
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    // Attributes, extents and "Sweep"; throws CMarkupException::EValid
    // (offset 0) without a sweep or for angles that are not finite.
    bool ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping) override;
    // Always an "Arc", without a point list.
    void WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                  std::unique_ptr<CPersistNode>& element) override;
    void UpdateTypeCode() override;

    // The begin and end angle as the arc is drawn: 0 and 0, the whole
    // ellipse, unless it holds exactly two.
    std::pair<double, double> Sweep() const;

private:
    // Replaces the angles and their reference points, an angle more than a
    // turn back taken as its angle within one turn; throws
    // CMarkupException::EValid at the position when they make no arc.
    void SetSweep(double begin, double end, long position);
    std::unique_ptr<CMarkupPolyline> Outline() const;
};
