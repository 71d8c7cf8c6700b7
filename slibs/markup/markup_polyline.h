#pragma once

// The markup polyline: an open line of points or, closed, a polygon that may
// carry the hide or the highlight fill. It is written as "MLIN" or "PGON"
// and read also as "LINP" (open), "PHID" and "PHLT" (a hide or highlight
// polygon); in the structured format it is a "Polyline" or a "Polygon".
//
// Every markup kind is its shape plus its own values around the shared
// attribute blocks of each format: the readers take the attributes, then
// the kind's values, and refuse a file that leaves the kind without what it
// is drawn with; the writers put the kind's values after the attributes.

#include <iosfwd>
#include <list>
#include <memory>
#include <string>

#include "vector_polyline.h"

class CMarkupPolyline : public CVectorPolyline
{
public:
    // Empty and open.
    CMarkupPolyline(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container);
    CMarkupPolyline(const CMarkupPolyline& source) = default;
    CMarkupPolyline& operator=(const CMarkupPolyline& source) = default;
    ~CMarkupPolyline() override = default;

    // The bounds come from the attributes; a polygon drops a closing point
    // equal to the first, an open line keeps it. A list without points is
    // kept, as the shape draws nothing for it. Throws
    // CMarkupException::EValid at the tag for a missing or malformed point
    // list and a point outside the page.
    void ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping) override;
    // length: the record length of the attribute record, which counts the
    // points. A first x written negative marks a list that closes on its
    // first point. Throws at the token at fault, and for a record without
    // points.
    void ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int length) override;
    // "PGON" or "MLIN"; the fill mode travels in the attributes.
    void WriteTag(std::ostream& out) override;
    // A "SOLID" when filled with at most four points, else a "POLYLINE";
    // nothing for fewer than two points.
    void WriteDxf(std::ostream& out, const COrientedRect& transform) override;
    // A closed polygon with the hide or plain fill is filled (even-odd),
    // anything else stroked; a highlight strokes in the fill colour, a hide
    // fills with the near-white of the paper. Nothing without points.
    void ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames, CCanvas* canvas,
                   int mode) override;
    CVectorEntity* Clone(CEntityContainer* container) const override;
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    // The fill type is read for a polygon only; the result is the point
    // list's reader's.
    bool ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping) override;
    void WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                  std::unique_ptr<CPersistNode>& element) override;
    // Polygon when closed, else polyline.
    void UpdateTypeCode() override;
};
