#pragma once

// The markup box kinds: the rectangle, written as "RECT" (read also as
// "FRCT", a filled rectangle), and the ellipse inscribed in its bounds,
// written as "ELPS" (read also as "CIRC"). Their geometry is the box
// shapes'; what they add are the file forms. In the structured format they
// are a "Rectangle" and an "Ellipse". Both come in from DAF redlines.
//
// The crossout and the cloud are rectangles too: they take the DAF import,
// the page mapping and the DXF placement from here.

#include <iosfwd>
#include <list>
#include <memory>
#include <string>

#include "vector_rectangle.h"

class CMarkupRectangle : public CVectorRectangle
{
public:
    using CVectorRectangle::CVectorRectangle;
    CMarkupRectangle(const CMarkupRectangle& source) = default;
    CMarkupRectangle& operator=(const CMarkupRectangle& source) = default;
    ~CMarkupRectangle() override = default;

    // The attributes; the keyword "FRCT" also marks the rectangle filled.
    void ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping) override;
    // The corners of the record's frame, in page units until MapFromPage.
    void ImportDaf(const CDafObject& record) override;
    void MapFromPage(const CDRect& pageRect) override;
    // "RECT"; the fill state travels in the attributes.
    void WriteTag(std::ostream& out) override;
    // Filled, a "SOLID"; otherwise a closed "POLYLINE" of the four corners.
    void WriteDxf(std::ostream& out, const COrientedRect& transform) override;
    // Filled (hide: the near-white of the paper) or stroked; a highlight
    // strokes in its fill colour.
    void ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames, CCanvas* canvas,
                   int mode) override;
    CVectorEntity* Clone(CEntityContainer* container) const override;
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    // Attributes, fill type and extents; false without extents.
    bool ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping) override;
    void WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                  std::unique_ptr<CPersistNode>& element) override;
    void UpdateTypeCode() override;

protected:
    // From page coordinates into the drawing: the entity's turn (clockwise,
    // as the oriented bounds turn) about the centre of its bounds, then the
    // export transform.
    COrientedRect DxfPlacement(const COrientedRect& transform) const;
    // The thickness (group 39) of the line in the drawing; 0 without a width.
    double DxfLineThickness(const COrientedRect& transform) const;
    // Group 39, when the line has a width.
    void WriteDxfThickness(std::ostream& out, const COrientedRect& transform) const;
};

class CMarkupEllipse : public CVectorEllipse
{
public:
    using CVectorEllipse::CVectorEllipse;
    CMarkupEllipse(const CMarkupEllipse& source) = default;
    CMarkupEllipse& operator=(const CMarkupEllipse& source) = default;
    ~CMarkupEllipse() override = default;

    // "ELPS" and "CIRC" read alike.
    void ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping) override;
    void ImportDaf(const CDafObject& record) override;
    void MapFromPage(const CDRect& pageRect) override;
    void WriteTag(std::ostream& out) override;
    // As a markup polygon of one point per degree; nothing when the ellipse
    // cannot be sampled.
    void WriteDxf(std::ostream& out, const COrientedRect& transform) override;
    void ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames, CCanvas* canvas,
                   int mode) override;
    CVectorEntity* Clone(CEntityContainer* container) const override;
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    bool ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping) override;
    void WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                  std::unique_ptr<CPersistNode>& element) override;
    void UpdateTypeCode() override;
};
