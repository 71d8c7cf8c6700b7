#pragma once

// The arc tools. The elliptic arc tool draws an arc of the ellipse inscribed
// in the dragged box, from 45 to 195 degrees, and adjusts the selected arc
// when a press lands on one of its handles. The three-point arc tool builds
// a circular arc from two presses and a drag of its third point.

#include <memory>

#include "draw_tool.h"

class CVectorArc;
class CVectorEllipticArc;

class CEllipticArcTool : public CDrawTool
{
public:
    // The angles of a new arc's two reference points.
    static constexpr double kStartAngle = 45.0;
    static constexpr double kEndAngle = 195.0;

    explicit CEllipticArcTool(CToolHost* host) : CDrawTool(host) {}

    // On a handle of the one selected arc: adjusts that arc, one undo step
    // for the drag. Elsewhere on the page: a new arc.
    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override;
    // A reference handle never comes near the other reference point.
    void OnMouseMove(CCanvas& canvas, const CDPoint& point) override;
    // A new arc released as a click is deleted; otherwise it takes its
    // second reference point and both are placed on the bounds.
    void OnLButtonUp(CCanvas& canvas, const CDPoint& point) override;
    void Cancel() override;
    std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect) override;

    // The arc being drawn or adjusted; none between gestures.
    CVectorEllipticArc* Entity() const { return m_entity; }

private:
    CVectorEllipticArc* m_entity = nullptr;
    // The gesture draws a new arc rather than adjusting one.
    bool m_drawingNew = false;
};

class CArcTool : public CDrawTool
{
public:
    explicit CArcTool(CToolHost* host);
    ~CArcTool() override;

    // The first press places the first point, the second press the second
    // point and a third one a pixel to its right; the arc joins the page
    // then.
    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override;
    // Drags the third point.
    void OnMouseMove(CCanvas& canvas, const CDPoint& point) override;
    // With three points the gesture ends; an arc whose third point came to
    // lie near another is deleted.
    void OnLButtonUp(CCanvas& canvas, const CDPoint& point) override;
    // Forgets the arc; one not yet in the page is destroyed.
    void Cancel() override;
    std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect) override;

    CVectorArc* Entity() const { return m_entity; }

private:
    CVectorArc* m_entity = nullptr;
    // The arc until it joins the page.
    std::unique_ptr<CVectorArc> m_pending;
};
