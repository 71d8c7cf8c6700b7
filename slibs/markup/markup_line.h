#pragma once

// The markup line: a straight line between two points with an optional
// arrowhead at its start or at both ends, what the line tool draws. It is
// written as "LINE", read also from the older text format and from DAF, and
// is a "Line" or, with heads, an "Arrow" in the structured format.
//
// The heads are shaped on a canvas, in pixels, and kept in page coordinates
// with the point where the shaft stops at each, until something changes the
// line's geometry or properties; drawing, hit testing, moving and the DXF
// and PDF writers use the kept heads and never shape them themselves.

#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "markup_polyline.h"

class CMarkupLine : public CMarkupPolyline
{
public:
    // The record's arrow values, where they differ from the record's own
    // defaults (type 0, size 1, ends 1), win over the arguments. No points.
    CMarkupLine(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container,
                int arrowType = 0, int arrowSize = 1, int arrowEnds = 1);
    CMarkupLine(const CMarkupLine& source) = default;
    CMarkupLine& operator=(const CMarkupLine& source) = default;
    ~CMarkupLine() override = default;

    // Shapes the heads for the canvas's zoom, keeps them and grows rect over
    // them; false, rect unchanged, for a line without two distinct points,
    // without heads, shorter than its width (or a hair) or whose heads do not
    // fit on it or on the page. Only a failed shaping leaves the heads
    // invalid.
    bool ComputeArrowHeads(CDRect& rect, CCanvas& canvas);

    // The heads, shaped at the first drawing after a change; the shaft only
    // without heads or with a size above 1, and stopping at the base of
    // closed heads. Nothing for fewer than two points.
    void Draw(CCanvas& canvas, const CDRect* region) override;
    // The heads move with the line.
    bool Move(const CDPoint& offset, CCanvas& canvas) override;
    // Throws CMarkupException::EValid at the tag for a missing or incomplete
    // "PT", points that do not fit the page, a negative colour, fill colour
    // or layer and a width that is not finite.
    void ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping) override;
    // The nine numbers of the older record, a number of the wrong kind read
    // as 0. Throws at the last token read for points outside the page beyond
    // the page tolerance, a negative colour or layer and a width that is not
    // finite.
    void ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int value) override;
    // No heads; the corners stay in page units until MapFromPage.
    void ImportDaf(const CDafObject& record) override;
    void MapFromPage(const CDRect& pageRect) override;
    // Nothing for a line without its two points.
    void WriteTag(std::ostream& out) override;
    // Heads kept as "SOLID", "POLYLINE" or "LINE"; the shaft as a "LINE".
    void WriteDxf(std::ostream& out, const COrientedRect& transform) override;
    // With a canvas, heads not yet shaped are shaped first.
    void ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames, CCanvas* canvas,
                   int mode) override;
    CVectorEntity* Clone(CEntityContainer* container) const override;
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    // Near the shaft, or inside the box of a kept head.
    bool HitTest(const CDPoint& point, CCanvas& canvas) const override;
    int HandleCount() const override;
    // With Shift the dragged end keeps level or plumb with the other one.
    // With heads the result is false when they no longer fit.
    bool DragHandle(int handle, const CDPoint& point, CCanvas& canvas) override;
    // The heads are shaped again at the next drawing.
    void OnPropertiesChanged(int flags) override;
    void ScaleAbout(const CDPoint& centre, const CDPoint& factors) override;
    bool RotateAbout(const CDPoint& centre, const CAngle& angle) override;
    // Throws CMarkupException::EValid (offset 0) for fewer than two points
    // and for points that do not fit the page as the tag's do; of more, the
    // first two are kept.
    bool ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping) override;
    void WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                  std::unique_ptr<CPersistNode>& element) override;
    // Arrow with heads, else line.
    void UpdateTypeCode() override;
    // Heads not yet shaped since the line last changed.
    bool NeedsLayout() const override;

    // The box of the two points, as the line reads back: it writes no
    // bounds, and those it draws grow over its heads. Its bounds without
    // two points.
    CDRect PointBounds() const;

    int ArrowType() const { return m_arrowType; }
    int ArrowSize() const { return m_arrowSize; }
    int ArrowEnds() const { return m_arrowEnds; }
    bool HeadsValid() const { return m_headsValid; }
    const std::vector<std::vector<CDPoint>>& ArrowHeads() const { return m_arrowHeads; }
    const std::vector<CDPoint>& ArrowBases() const { return m_arrowBases; }

private:
    // count heads of the line's type with their base points, all at (0, 0).
    void MakeArrowHeads(int count);
    // Where the shaft starts and ends: the line's points, or the bases of
    // kept closed heads.
    void ShaftEnds(CDPoint& start, CDPoint& end) const;

    std::vector<std::vector<CDPoint>> m_arrowHeads;
    // One per head: where the shaft stops at it.
    std::vector<CDPoint> m_arrowBases;
    int m_arrowSize = 1;
    int m_arrowEnds = 1;
    int m_arrowType = 0;
    bool m_headsValid = false;
};
