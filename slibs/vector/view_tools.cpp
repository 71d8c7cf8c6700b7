/*
 * Implements the zoom-window and pan tools on top of CMouseTool, which holds the button state and
 * the shared press and current points, plus a helper that outlines a rectangle in XOR mode. Each
 * handler does its own drawing or view call first and then passes the event to the base tool. The
 * tools never change the view directly; they call the CToolView they were given, and skip those
 * calls when it is null.
 */
#include "view_tools.h"

#include "canvas.h"

CZoomWindowTool::CZoomWindowTool(CToolHost* host, CToolView* view) : CMouseTool(host), m_view(view)
{
    m_cursorId = kCursorZoom;
}

void CZoomWindowTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    canvas.SetCursor(m_cursorId);
    CMouseTool::OnLButtonDown(canvas, point);
}

void CZoomWindowTool::OnMouseMove(CCanvas& canvas, const CDPoint& point)
{
    if (!m_lButtonDown)
    {
        canvas.SetCursor(m_cursorId);
        return;
    }
    // The band to the last recorded point is drawn first, then the band to the new point, and only
    // then does the base handler see the move.
    canvas.DrawFocusRect(CDRect(g_pressPoint, g_currentPoint));
    canvas.DrawFocusRect(CDRect(g_pressPoint, point));
    CMouseTool::OnMouseMove(canvas, point);
}

void CZoomWindowTool::OnLButtonUp(CCanvas& canvas, const CDPoint& point)
{
    if (!m_lButtonDown)
        return;
    const CDRect band(g_pressPoint, point);
    // The world size of three pixels. For example, with pixels 0.01 wide and high the threshold is
    // 0.03, so a band 0.02 by 0.05 still zooms to the band.
    const CDPoint threshold = canvas.PixelSize() * 3.0;
    if (m_view != nullptr)
    {
        if (band.Width() > threshold.X() || band.Height() > threshold.Y())
        {
            // The band is drawn once more before the view changes.
            canvas.DrawFocusRect(CDRect(g_pressPoint, g_currentPoint));
            m_view->SetCurrentView(band);
        }
        else
        {
            POINT cursor = {0, 0};
            // This uses the pointer's screen position from Windows, not the point argument.
            GetCursorPos(&cursor);
            m_view->ZoomInAtPoint(cursor.x, cursor.y);
        }
        m_view->EnableZoomButtons();
        m_view->SetZoomFlags(CToolView::kZoomIn);
    }
    CMouseTool::OnLButtonUp(canvas, point);
}

void CZoomWindowTool::DrawFeedback(CCanvas& canvas)
{
    if (m_lButtonDown && g_pressPoint != g_currentPoint)
        canvas.DrawFocusRect(CDRect(g_pressPoint, g_currentPoint));
}

void CZoomWindowTool::ZoomToDeviceRect(CCanvas& canvas, const CLRect& rect)
{
    if (m_view != nullptr)
        m_view->SetCurrentView(canvas.DeviceToWorld(rect));
}

CPanTool::CPanTool(CToolView* view) : m_view(view)
{
    m_cursorId = kCursorPan;
}

void CPanTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    canvas.SetCursor(m_cursorId);
    CMouseTool::OnLButtonDown(canvas, point);
}

void CPanTool::OnMouseMove(CCanvas& canvas, const CDPoint& point)
{
    if (m_lButtonDown && m_view != nullptr)
        m_view->PanByPixels(canvas.WorldToDevice(g_pressPoint), canvas.WorldToDevice(point));
    canvas.SetCursor(m_cursorId);
}

void CPanTool::OnLButtonUp(CCanvas& canvas, const CDPoint& point)
{
    CMouseTool::OnLButtonUp(canvas, point);
    if (m_view != nullptr)
        m_view->UpdateScrollBars();
}

void DrawXorRectangle(HDC dc, const RECT& rect)
{
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 255, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    const int oldMix = SetROP2(dc, R2_XORPEN);
    // Rectangle leaves out its right and bottom edges, so the extra pixel includes them.
    Rectangle(dc, rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    SetROP2(dc, oldMix);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    // The pen is deleted only after it has been deselected.
    DeleteObject(pen);
}
