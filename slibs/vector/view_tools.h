#pragma once

// The tools that change the view instead of the markup: the zoom-window tool
// (the viewer's default tool: a drag zooms to the band, a click zooms in at
// the pointer) and the pan tool (the drawing follows the pointer while the
// button is held). They reach the viewer through the view operations below.

#include <windows.h>

#include "draw_tool.h"

// The view operations the zoom and pan tools call; the viewer window
// implements them.
class CToolView
{
public:
    virtual ~CToolView() = default;

    // Makes the page rectangle the visible view.
    virtual void SetCurrentView(const CDRect& pageRect) = 0;
    // Zooms in by the view's step around a point of the screen.
    virtual void ZoomInAtPoint(int screenX, int screenY) = 0;
    virtual void EnableZoomButtons() = 0;
    // The kind of the last zoom (kZoomIn for the zoom tool's).
    virtual void SetZoomFlags(int kind) = 0;
    // Moves the view so that what lay under the first device point lies
    // under the second.
    virtual void PanByPixels(const CLPoint& from, const CLPoint& to) = 0;
    virtual void UpdateScrollBars() = 0;

    static constexpr int kZoomIn = 2;
};

class CZoomWindowTool : public CMouseTool
{
public:
    CZoomWindowTool(CToolHost* host, CToolView* view);

    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override;
    // A drag more than three pixels wide or high zooms to the dragged
    // rectangle, even where it reaches past the page; a smaller one zooms
    // in at the pointer.
    void OnLButtonUp(CCanvas& canvas, const CDPoint& point) override;
    // Draws the band while the button is held.
    void OnMouseMove(CCanvas& canvas, const CDPoint& point) override;
    // Draws the band again after a repaint erased it.
    void DrawFeedback(CCanvas& canvas) override;

    // Makes the page rectangle of the device rectangle the view.
    void ZoomToDeviceRect(CCanvas& canvas, const CLRect& rect);

private:
    // Not owned.
    CToolView* m_view;
};

class CPanTool : public CMouseTool
{
public:
    explicit CPanTool(CToolView* view);

    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override;
    // The scroll bars follow the view once the button is up.
    void OnLButtonUp(CCanvas& canvas, const CDPoint& point) override;
    // Keeps the spot grabbed at the press under the pointer.
    void OnMouseMove(CCanvas& canvas, const CDPoint& point) override;

private:
    // Not owned.
    CToolView* m_view;
};

// Outlines the device rectangle in XOR mode with a green pen two pixels
// wide, the right and bottom edges one pixel further out; drawn twice it
// leaves the pixels as they were. The context's pen, brush and mix come back
// afterwards.
void DrawXorRectangle(HDC dc, const RECT& rect);
