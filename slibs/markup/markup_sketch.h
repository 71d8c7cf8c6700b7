#pragma once

// The markup sketch: a freehand line of points, written as "SKCH" and read
// also as "PLIN"; in the structured format it is a "Sketch". It is never
// closed and never filled, and is resized through the eight box handles,
// scaling its points, rather than point by point. The older text format
// gives it no points of its own.

#include <iosfwd>
#include <list>
#include <memory>
#include <string>

#include "vector_polyline.h"

class CMarkupSketch : public CVectorPolyline
{
public:
    // Empty and open.
    CMarkupSketch(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container);
    CMarkupSketch(const CMarkupSketch& source) = default;
    CMarkupSketch& operator=(const CMarkupSketch& source) = default;
    ~CMarkupSketch() override = default;

    // The bounds come from the attributes; every point is kept, a closing
    // one too, and a list without points (the older format gives sketches
    // none). Throws CMarkupException::EValid at the tag for a missing or
    // malformed point list and a point outside the page.
    void ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping) override;
    void WriteTag(std::ostream& out) override;
    // A "POLYLINE"; nothing for fewer than two points.
    void WriteDxf(std::ostream& out, const COrientedRect& transform) override;
    // Stroked in its colour, whatever its fill flags. Nothing without points.
    void ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames, CCanvas* canvas,
                   int mode) override;
    CVectorEntity* Clone(CEntityContainer* container) const override;
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    // The box handles of the entity base.
    int HandleCount() const override;
    void HandlePosition(CDPoint& position, int handle) const override;
    int HandleCursor(int handle, CCanvas& canvas) const override;
    // Scales the sketch about the opposite handle. False, with nothing
    // changed, for a point outside the page and for a drag that would take
    // a point off the page (points a file gave outside the bounds, bounds
    // beyond the page); false also when the drag crosses the opposite
    // handle, which changes nothing. Points and bounds that the scaling
    // leaves a rounding past the page edge are put on it.
    bool DragHandle(int handle, const CDPoint& point, CCanvas& canvas) override;
    // The result is the point list's reader's.
    bool ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping) override;
    // Always a "Sketch", without a fill type.
    void WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                  std::unique_ptr<CPersistNode>& element) override;
    void UpdateTypeCode() override;
};
