#pragma once

// The revision cloud: a scalloped outline of overlapping elliptic arcs
// around its bounds. The arcs are laid out for the shape of a device pixel,
// so that the scallops look round on the screen, and each is shrunk a little
// at random, seeded from the size of the bounds: equal sizes give equal
// clouds, after saving and reopening too (the outline is laid out on the
// bounds as the files keep them). The outline is worked out when the
// cloud is first drawn and kept until its size changes; a move carries it
// along. No file stores it.
//
// The cloud is written as "CLOUD"; older files give it as a "GROUP" of type
// 15 whose "ARC" carries its colour and width, and the older text format as
// a group of pieces up to "GRPE" followed by its attributes. In the
// structured format it is a "Cloud", without a fill type. It is always drawn
// as an outline, and filled only through hide or highlight.

#include <array>
#include <list>
#include <vector>

#include "markup_rectangle.h"

class CMarkupCloud : public CMarkupRectangle
{
public:
    // No outline yet; filled only through hide or highlight.
    CMarkupCloud(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container);
    CMarkupCloud(const CMarkupCloud& source) = default;
    CMarkupCloud& operator=(const CMarkupCloud& source) = default;
    ~CMarkupCloud() override = default;

    // The arcs, worked out first when there are none; without an outline
    // the bounds rectangle.
    void Draw(CCanvas& canvas, const CDRect* region) override;
    // The arcs move with the bounds.
    bool Move(const CDPoint& offset, CCanvas& canvas) override;
    // The attributes; the "GROUP" layout's "ARC" then gives the colour and
    // the width. Throws CMarkupException::EValid at the "ARC" for a negative
    // colour or a width that is not finite.
    void ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping) override;
    // Skips the pieces up to "GRPE", then reads the attributes; the bounds
    // grow by a tenth each way where the page has room. Throws
    // CMarkupException::EValid at the end of input when there is no "GRPE".
    void ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int value) override;
    void WriteTag(std::ostream& out) override;
    // One "ARC" per arc, or a "POLYLINE" through it where the drawing does
    // not keep its circle round; without an outline the rectangle's
    // records.
    void WriteDxf(std::ostream& out, const COrientedRect& transform) override;
    // The arcs, worked out on the canvas when there are none and a canvas is
    // given, always with a continuous line; else the bounds rectangle.
    void ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames, CCanvas* canvas,
                   int mode) override;
    CVectorEntity* Clone(CEntityContainer* container) const override;
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    // On the ring between the grown bounds and the bounds shrunk by the arc
    // radius; before the first outline only outside the bounds.
    bool HitTest(const CDPoint& point, CCanvas& canvas) const override;
    // A resize drops the outline.
    bool DragHandle(int handle, const CDPoint& point, CCanvas& canvas) override;
    void OnPropertiesChanged(int flags) override;
    void ScaleAbout(const CDPoint& centre, const CDPoint& factors) override;
    bool ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping) override;
    void WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                  std::unique_ptr<CPersistNode>& element) override;
    void UpdateTypeCode() override;
    // No outline yet.
    bool NeedsLayout() const override;

    // Lays the arcs out on the bounds for the canvas's pixel shape; false,
    // the old arcs kept, when the bounds give no outline.
    bool BuildOutline(const CDRect& bounds, CCanvas& canvas);

    bool HasOutline() const { return m_outlineValid; }
    // Per arc its start and its end point.
    const std::vector<std::array<CDPoint, 2>>& ArcPoints() const { return m_arcPoints; }
    // Per arc the box of the ellipse it lies on.
    const std::vector<CDRect>& ArcBoxes() const { return m_arcBoxes; }
    double ArcRadius() const { return m_arcRadius; }

private:
    std::vector<std::array<CDPoint, 2>> m_arcPoints;
    std::vector<CDRect> m_arcBoxes;
    bool m_outlineValid = false;
    // Half the larger side of the scallop of the last outline; 0 before.
    double m_arcRadius = 0.0;
};

// The arcs of a cloud outline on the bounds, for a pixel of the given world
// size: 20, 40 or 80 of them, at least two on each side, each with its box,
// start and end point; the radius is half the larger side of a scallop.
// Returns the count, or 0, outputs untouched, for bounds without width or
// height, bounds too elongated for 80 arcs and a pixel without a size. The
// jitter comes from a generator of its own, seeded from the size of the
// bounds alone. The bounds count as the native files keep them (six
// significant digits), so that a reopened cloud lays out the same arcs.
int ComputeCloudArcs(const CDRect& bounds, const CDPoint& pixelSize, double& radius, std::vector<CDRect>& boxes,
                     std::vector<CDPoint>& starts, std::vector<CDPoint>& ends);
