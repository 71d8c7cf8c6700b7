#pragma once

// The markup circular arc: the arc through three points, with an optional
// arrowhead at its start or at both ends. It is written as "CARC"; it has no
// structured form and none in the older text format.
//
// The heads are shaped on a canvas as the line's are: from the arc's end
// point along the tangent of the arc there, pointing away from the arc; they
// are kept in page coordinates until the arc's geometry or properties
// change.

#include <iosfwd>
#include <list>
#include <string>
#include <vector>

#include "vector_arc.h"

class CMarkupCircularArc : public CVectorArc
{
public:
    // No points.
    CMarkupCircularArc(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container,
                       int arrowType = 0, int arrowEnds = 1, int arrowSize = 1);
    CMarkupCircularArc(const CMarkupCircularArc& source) = default;
    CMarkupCircularArc& operator=(const CMarkupCircularArc& source) = default;
    ~CMarkupCircularArc() override = default;

    // Shapes the heads for the canvas's zoom, keeps them and hands out the
    // bounds grown over them; false, heads invalid, for an arc whose start and end coincide, without
    // circle, without heads, with a size or end count of 0 or less, whose
    // start and middle lie too close on the screen for the heads asked for,
    // or whose heads leave the page.
    bool ComputeArrowHeads(CDRect& bounds, CCanvas& canvas);

    // The arc without heads or with a size above 1; the heads, shaped at the
    // first drawing after a change.
    void Draw(CCanvas& canvas, const CDRect* region) override;
    // The heads move with the arc.
    bool Move(const CDPoint& offset, CCanvas& canvas) override;
    // Throws CMarkupException::EValid at the tag for a point list that is
    // missing, malformed, off the page or not three points on a circle, an
    // arc that leaves the page, and as the attribute reader does. The points
    // are kept as the writer writes them.
    void ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping) override;
    // The older format has no circular arc: an entry of one is refused
    // (CMarkupException::EValid at the stream's position) rather than kept
    // without points.
    void ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int value) override;
    // Nothing for an arc that is not three points on a circle.
    void WriteTag(std::ostream& out) override;
    // As drawn: the arc unless heads of size 1 stand alone (an "ARC", or a
    // "POLYLINE" through it where the drawing does not keep its circle
    // round), then the kept heads. Nothing for an arc without circle.
    void WriteDxf(std::ostream& out, const COrientedRect& transform) override;
    // The arc as Bezier pieces and the kept heads.
    void ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames, CCanvas* canvas,
                   int mode) override;
    CVectorEntity* Clone(CEntityContainer* container) const override;
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    // Near the arc, or inside the box of a kept head.
    bool HitTest(const CDPoint& point, CCanvas& canvas) const override;
    // With heads the result is false when they no longer fit.
    bool DragHandle(int handle, const CDPoint& point, CCanvas& canvas) override;
    // The heads are shaped again at the next drawing.
    void OnPropertiesChanged(int flags) override;
    void ScaleAbout(const CDPoint& centre, const CDPoint& factors) override;
    bool RotateAbout(const CDPoint& centre, const CAngle& angle) override;
    // The circle, or heads not yet shaped since the arc last changed.
    bool NeedsLayout() const override;

    int ArrowType() const { return m_arrowType; }
    int ArrowSize() const { return m_arrowSize; }
    int ArrowEnds() const { return m_arrowEnds; }
    bool HeadsValid() const { return m_headsValid; }
    const std::vector<std::vector<CDPoint>>& ArrowHeads() const { return m_arrowHeads; }

private:
    // The circle as the last drawing worked it out or, before any, as that
    // pixel size gives it, without fixing it for the drawings to come: its
    // rectangle and its direction. False for points without a circle.
    bool WorkOutCircle(CDRect& circle, bool& reversed) const;
    // The heads must be shaped again.
    void ReshapeHeads();

    std::vector<std::vector<CDPoint>> m_arrowHeads;
    int m_arrowSize = 1;
    int m_arrowEnds = 1;
    int m_arrowType = 0;
    bool m_headsValid = false;
};
