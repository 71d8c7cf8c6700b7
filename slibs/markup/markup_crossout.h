#pragma once

// The crossout: the two diagonals of its bounds, drawn as an X, striking a
// region out. It is written as "XOUT"; older files give it as a "GROUP" of
// type 17 whose "LINE" carries its colour and width. In the structured
// format it is a "Crossout", without a fill type. A crossout is filled only
// through hide or highlight: drawing drops a plain filled flag.

#include <array>
#include <list>

#include "markup_rectangle.h"

class CMarkupCrossout : public CMarkupRectangle
{
public:
    using CMarkupRectangle::CMarkupRectangle;
    CMarkupCrossout(const CMarkupCrossout& source) = default;
    CMarkupCrossout& operator=(const CMarkupCrossout& source) = default;
    ~CMarkupCrossout() override = default;

    // The diagonals in the line colour, whatever the fill and the angle.
    void Draw(CCanvas& canvas, const CDRect* region) override;
    // The attributes; the "GROUP" layout's "LINE" then gives the colour and
    // the width. Throws CMarkupException::EValid at the "LINE" for a negative
    // colour or a width that is not finite.
    void ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping) override;
    void WriteTag(std::ostream& out) override;
    // Two "LINE"s.
    void WriteDxf(std::ostream& out, const COrientedRect& transform) override;
    // Two stroked segments.
    void ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames, CCanvas* canvas,
                   int mode) override;
    CVectorEntity* Clone(CEntityContainer* container) const override;
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    // Near a diagonal; a filled crossout anywhere in its bounds.
    bool HitTest(const CDPoint& point, CCanvas& canvas) const override;
    bool ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping) override;
    void WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                  std::unique_ptr<CPersistNode>& element) override;
    void UpdateTypeCode() override;

private:
    // Top left, top right, bottom right, bottom left: the X is 0 to 2, then
    // 1 to 3.
    std::array<CDPoint, 4> Corners() const;
};

