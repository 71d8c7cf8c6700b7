// What the viewer window shows of its page: the zoom commands, panning by
// pixels, the scroll bars, resizing, and the conversions between the
// kernel's paper clip and the markup's view of the page. The kernel zooms;
// the view picks the calls, keeps the zoom kind and the scroll bars, and
// repaints only when the kernel reports a change.

#include "KernView.h"

#include "kern_view_control.h"

#include <draw_tool.h>
#include <invariant.h>
#include <markup_controller.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

// Called after zooms that leave the fitted states, so both fit buttons can be used again.
void CKernView::EnableZoomButtons()
{
    if (m_control != nullptr && m_control->HasToolBar())
    {
        m_control->EnableToolBarButton(ID_TOOLBAR_ZOOM_EXTENTS, true);
        m_control->EnableToolBarButton(ID_TOOLBAR_ZOOM_WIDTH, true);
    }
}

void CKernView::ZoomExtents()
{
    // Set before the kernel call; the tool reset and the zoom flag below happen even when the
    // kernel reports no change.
    m_currentCommand = ID_ZOOM_EXTENTS_DONE;
    if (m_viewport != nullptr && m_viewport->ZoomExtents())
    {
        if (m_control != nullptr && m_control->HasToolBar())
        {
            // The view now shows the extents, so only that button is turned off.
            m_control->EnableToolBarButton(ID_TOOLBAR_ZOOM_EXTENTS, false);
            m_control->EnableToolBarButton(ID_TOOLBAR_ZOOM_WIDTH, true);
        }
        Refresh();
    }
    if (m_control != nullptr)
        m_control->SelectTool(0);
    SetZoomFlags(kZoomExtentsFlag);
}

void CKernView::ZoomIn()
{
    m_currentCommand = ID_ZOOM_IN;
    if (m_viewport != nullptr && m_viewport->ZoomIn(kZoomStep))
    {
        EnableZoomButtons();
        Refresh();
    }
    SetZoomFlags(kZoomInFlag);
}

void CKernView::ZoomOut()
{
    // Read before SetZoomFlags below overwrites them, so the pan test sees the previous command's
    // flags.
    const int flagsBefore = GetZoomFlags();
    m_currentCommand = ID_ZOOM_OUT;
    if (m_viewport != nullptr && m_viewport->ZoomOut(kZoomStep))
    {
        EnableZoomButtons();
        Refresh();
        // Zooming out ends a pan that was not scrolled.
        if (m_controller != nullptr && m_panTool != nullptr &&
            m_controller->CurrentTool() == m_panTool.get() && (flagsBefore & kScrolled) == 0 &&
            m_control != nullptr)
            m_control->SelectTool(0);
    }
    SetZoomFlags(kZoomOutFlag);
}

// The sign picks the direction and the magnitude is passed on, so -2 calls ZoomOut(2); a factor
// between -1 and 1 changes neither the view nor the flags.
void CKernView::ZoomByFactor(double factor)
{
    // Factors between -1 and 1 name no zoom.
    if (factor >= 1.0)
    {
        m_currentCommand = ID_ZOOM_IN;
        if (m_viewport != nullptr && m_viewport->ZoomIn(factor))
        {
            EnableZoomButtons();
            Refresh();
        }
        SetZoomFlags(kZoomInFlag);
    }
    else if (factor <= -1.0)
    {
        m_currentCommand = ID_ZOOM_OUT;
        if (m_viewport != nullptr && m_viewport->ZoomOut(-factor))
        {
            EnableZoomButtons();
            Refresh();
        }
        SetZoomFlags(kZoomOutFlag);
    }
}

void CKernView::ZoomAtCursor()
{
    m_currentCommand = ID_ZOOM_POINT_DONE;
    POINT cursor = {0, 0};
    ::GetCursorPos(&cursor);
    ::ScreenToClient(m_hWnd, &cursor);
    if (m_viewport != nullptr && m_viewport->ZoomPoint(cursor, 1))
    {
        EnableZoomButtons();
        Refresh();
    }
    SetZoomFlags(kZoomPoint);
}

void CKernView::ZoomWidth()
{
    m_currentCommand = ID_ZOOM_WIDTH_DONE;
    if (m_viewport != nullptr && m_viewport->ZoomWidth())
    {
        // Unlike ZoomExtents, this updates the scroll bars before the repaint and does not reset
        // the tool.
        UpdateScrollBars();
        if (m_control != nullptr && m_control->HasToolBar())
        {
            m_control->EnableToolBarButton(ID_TOOLBAR_ZOOM_EXTENTS, true);
            m_control->EnableToolBarButton(ID_TOOLBAR_ZOOM_WIDTH, false);
        }
        Refresh();
    }
    SetZoomFlags(kZoomWidthFlag);
}

void CKernView::ZoomPrevious()
{
    m_currentCommand = ID_ZOOM_PREVIOUS_DONE;
    if (m_viewport != nullptr && m_viewport->ZoomPrevious())
    {
        EnableZoomButtons();
        Refresh();
    }
    SetZoomFlags(kZoomPreviousFlag);
}

void CKernView::ZoomInAtPoint(int screenX, int screenY)
{
    m_currentCommand = ID_ZOOM_POINT_DONE;
    // Callers pass screen coordinates; they become client pixels before the kernel call.
    POINT point = {screenX, screenY};
    ::ScreenToClient(m_hWnd, &point);
    if (m_viewport != nullptr && m_viewport->ZoomInPoint(point, kZoomStep))
        Refresh();
    SetZoomFlags(kZoomPoint);
}

void CKernView::PanByPixels(const CLPoint& from, const CLPoint& to)
{
    // Until the window has a size there is no pixel to measure by.
    if (m_viewport == nullptr || m_clientWidth <= 0 || m_clientHeight <= 0)
        return;
    RECT clip = {0, 0, 0, 0};
    m_viewport->GetClipSize(&clip);
    // Pixels are scaled to clip units by clip span over client size: with a clip 2000 wide, a
    // client 500 wide and a drag from x 100 to x 110, delta.x is -10 * 2000 / 500 = -40. The
    // 64-bit product keeps large spans from overflowing.
    const POINT delta = {
        static_cast<LONG>(static_cast<int64_t>(from.X() - to.X()) * (clip.right - clip.left) / m_clientWidth),
        static_cast<LONG>(static_cast<int64_t>(from.Y() - to.Y()) * (clip.bottom - clip.top) /
                          m_clientHeight)};
    m_viewport->PanClipSize(delta);
    // Marks the view as moved, so GetViewState saves the region instead of the last zoom kind.
    m_viewMoved = true;
    Refresh();
}

// ---- Scroll bars ----

int CKernView::GetHorzScrollBarShare(const RECT& clip)
{
    if (m_clientHeight <= 0)
        return 0;
    // The horizontal bar's height expressed in clip units: a clip 1000 high, a bar 17 high and a
    // client 500 high give 34; it is 0 while the client height is unknown.
    return static_cast<int>(static_cast<int64_t>(clip.bottom - clip.top) * m_horzScrollHeight /
                            m_clientHeight);
}

int CKernView::GetVertScrollBarShare(const RECT& clip)
{
    if (m_clientWidth <= 0)
        return 0;
    // The vertical bar's width in clip units, found the same way from the clip width and the
    // client width.
    return static_cast<int>(static_cast<int64_t>(clip.right - clip.left) * m_vertScrollWidth / m_clientWidth);
}

void CKernView::HScroll(int code, int position)
{
    ScrollAxis(true, code, position);
}

void CKernView::VScroll(int code, int position)
{
    ScrollAxis(false, code, position);
}

void CKernView::ScrollAxis(bool horizontal, int code, int position)
{
    if (m_viewport == nullptr)
        return;
    // Only line, page and thumb-track codes scroll; end-scroll just resyncs the bars, and every
    // other code is ignored.
    switch (code)
    {
        case SB_LINEUP:
        case SB_LINEDOWN:
        case SB_PAGEUP:
        case SB_PAGEDOWN:
        case SB_THUMBTRACK:
            break;
        case SB_ENDSCROLL:
            UpdateScrollBars();
            return;
        case SB_THUMBPOSITION:
            // The vertical thumb position only brings the bars into line.
            if (!horizontal)
                UpdateScrollBars();
            return;
        default:
            return;
    }
    const int client = horizontal ? m_clientWidth : m_clientHeight;
    if (client <= 0)
        return;
    RECT clip = {0, 0, 0, 0};
    m_viewport->GetClipSize(&clip);
    const int low = horizontal ? clip.left : clip.top;
    const int high = horizontal ? clip.right : clip.bottom;
    // The visible span minus the strip under the other bar, at least 1; a horizontal scroll
    // subtracts the vertical bar's share.
    int page = (high - low) - (horizontal ? GetVertScrollBarShare(clip) : GetHorzScrollBarShare(clip));
    if (page < 1)
        page = 1;
    // A line step is a tenth of the page: page 1000 gives 100, and page 15 gives 1 because a step
    // below 2 is raised to 1.
    int step = page / 10;
    if (step < 2)
        step = 1;

    int delta = 0;
    switch (code)
    {
        case SB_LINEUP:
            delta = -step;
            break;
        case SB_LINEDOWN:
            delta = step;
            break;
        case SB_PAGEUP:
            delta = -page;
            break;
        case SB_PAGEDOWN:
            delta = page;
            break;
        default:
            // A thumb move is the distance from the bar's current position to the tracked one.
            delta = position - ::GetScrollPos(m_hWnd, horizontal ? SB_HORZ : SB_VERT);
            break;
    }

    if (code != SB_THUMBTRACK)
    {
        // Moves are kept between 0 and kClipSpan, so paging past an edge stops exactly at it.
        bool clamped = false;
        if (delta < 0 && low + delta < 0)
        {
            delta = -low;
            clamped = true;
        }
        if (delta > 0 && high + delta > kClipSpan)
        {
            delta = kClipSpan - high;
            clamped = true;
        }
        // At least one pixel of the raster.
        const double least =
            static_cast<double>(high - low) / client * vui_get_zoom_absolute(m_viewport->GetHandle());
        if (!clamped && std::isfinite(least) && std::fabs(static_cast<double>(delta)) < least)
        {
            const int raised = static_cast<int>(std::min(least, static_cast<double>(kClipSpan)));
            delta = delta < 0 ? -raised : raised;
        }
    }
    const int atLow = horizontal ? m_atLeft : m_atTop;
    const int atHigh = horizontal ? m_atRight : m_atBottom;
    // These flags come from the last UpdateScrollAxis; a positive move is dropped at the high end
    // only when it is larger than kClipSpan - 1.
    if ((delta < 0 && atLow) || (delta > kClipSpan - 1 && atHigh))
        delta = 0;
    if (delta == 0)
        return;

    m_viewport->PanClipSize(horizontal ? POINT{delta, 0} : POINT{0, delta});
    Refresh();
    // A vertical thumb drag leaves the bars alone until it ends.
    if (horizontal || code != SB_THUMBTRACK)
        UpdateScrollBars();
    SetZoomFlags(kScrolled);
}

// The range runs from 0, or from low when the clip starts at or before 0, up to kClipSpan minus
// the clip width, or high minus width when the clip reaches kClipSpan. A clip from 100 to 400
// gives the range 0 to kClipSpan - 300, with the thumb at 100. The edge flags set here gate
// ScrollAxis.
bool CKernView::UpdateScrollAxis(bool horizontal, const RECT& clip)
{
    const int bar = horizontal ? SB_HORZ : SB_VERT;
    const int low = horizontal ? clip.left : clip.top;
    const int high = horizontal ? clip.right : clip.bottom;
    int& atLow = horizontal ? m_atLeft : m_atTop;
    int& atHigh = horizontal ? m_atRight : m_atBottom;
    const int width = high - low;
    int minimum = 0;
    int maximum = 0;
    if (low > 0)
    {
        minimum = 0;
        atLow = 0;
    }
    else
    {
        minimum = low;
        atLow = 1;
    }
    if (high < kClipSpan)
    {
        maximum = kClipSpan - width;
        atHigh = 0;
    }
    else
    {
        maximum = high - width;
        atHigh = 1;
    }
    if (std::abs(minimum - maximum) > 1)
    {
        ::SetScrollRange(m_hWnd, bar, minimum, maximum, FALSE);
        ::SetScrollPos(m_hWnd, bar, low, TRUE);
        ::EnableScrollBar(m_hWnd, bar, ESB_ENABLE_BOTH);
        if (atHigh)
            ::EnableScrollBar(m_hWnd, bar, ESB_DISABLE_RTDN);
        if (atLow)
            ::EnableScrollBar(m_hWnd, bar, ESB_DISABLE_LTUP);
    }
    else
    {
        ::SetScrollRange(m_hWnd, bar, 1, 3, TRUE);
        ::SetScrollPos(m_hWnd, bar, 2, TRUE);
        ::EnableScrollBar(m_hWnd, bar, ESB_DISABLE_BOTH);
    }
    ::ShowScrollBar(m_hWnd, bar, TRUE);
    // Always true; the bars are shown on both paths.
    return true;
}

void CKernView::UpdateScrollBars()
{
    // Called after resizes and scrolls; it does nothing once the window is gone.
    if (m_viewport == nullptr || !::IsWindow(m_hWnd))
        return;
    RECT clip = {0, 0, 0, 0};
    m_viewport->GetClipSize(&clip);
    UpdateScrollAxis(true, clip);
    UpdateScrollAxis(false, clip);
}

LRESULT CKernView::OnHScroll(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    // The position is sign-extended from 16 bits, so positions above 32767 come through negative.
    HScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
    return 0;
}

LRESULT CKernView::OnVScroll(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    VScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
    return 0;
}

LRESULT CKernView::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // Sizes are read as signed 16-bit values; zero or negative ones are ignored.
    const int width = static_cast<short>(LOWORD(lParam));
    const int height = static_cast<short>(HIWORD(lParam));
    if (width <= 0 || height <= 0)
        return 0;
    // The size is kept also before a viewport exists: the window usually
    // gets it before its first paint attaches the document.
    if (m_viewport == nullptr)
    {
        m_clientWidth = width;
        m_clientHeight = height;
        return 0;
    }
    RECT before = {0, 0, 0, 0};
    m_viewport->GetClipSize(&before);
    // Only a larger client marks the view dirty here; shrinking alone does not.
    if (width > m_clientWidth || height > m_clientHeight)
        m_dirty = 1;
    m_clientWidth = width;
    m_clientHeight = height;
    const RECT area = {0, 0, width, height};
    m_viewport->ResizeViewport(&area);
    // A clip span above kClipSpan - 1 means the whole page was visible on that axis before the
    // resize.
    const bool wholeWidth = before.right - before.left > kClipSpan - 1;
    const bool wholeHeight = before.bottom - before.top > kClipSpan - 1;
    if (wholeWidth && wholeHeight)
    {
        // The whole page was visible: it is fitted again.
        vui_zoom_previous(m_viewport->GetHandle());
        vui_zoom_extents(m_viewport->GetHandle());
        m_dirty = 1;
    }
    else if (wholeWidth || wholeHeight)
    {
        m_dirty = 1;
    }
    return 0;
}

// ---- The markup's view of the page ----

COrientedRect CKernView::GetCurrentView()
{
    // Expresses the paper clip as shares of the paper limits and returns it as three corners
    // turned to the current orientation; missing limits, a missing clip or a page with no area
    // give the unit rectangle.
    double limits[4] = {};
    double clip[4] = {};
    if (!GetPaperLimits(limits) || !GetPaperClip(clip))
        return COrientedRect().UnitRect();
    const double width = limits[2] - limits[0];
    const double height = limits[3] - limits[1];
    if (width == 0.0 || height == 0.0)
        return COrientedRect().UnitRect();
    // With limits 0 to 1000 and a clip from 250 to 750, the shares run from 0.25 to 0.75.
    const CDRect view(CDPoint((clip[0] - limits[0]) / width, (clip[1] - limits[1]) / height),
                      CDPoint((clip[2] - limits[0]) / width, (clip[3] - limits[1]) / height));
    const double a = view.MinX();
    const double b = view.MaxX();
    const double c = view.MinY();
    const double d = view.MaxY();
    switch (GetOrient())
    {
        case 0:
            return COrientedRect(CDPoint(a, c), CDPoint(b, c), CDPoint(a, d));
        case 1:
            // A quarter turn maps each point (x, y) to (1 - y, x): the corner (0.25, 0.1) becomes
            // (0.9, 0.25).
            return COrientedRect(CDPoint(1.0 - c, a), CDPoint(1.0 - c, b), CDPoint(1.0 - d, a));
        case 2:
            return COrientedRect(CDPoint(1.0 - a, 1.0 - c), CDPoint(1.0 - b, 1.0 - c),
                                 CDPoint(1.0 - a, 1.0 - d));
        case 3:
            return COrientedRect(CDPoint(c, 1.0 - a), CDPoint(c, 1.0 - b), CDPoint(d, 1.0 - a));
        default:
            VASSERT_TEXT(false, "0");
            return COrientedRect().UnitRect();
    }
}

void CKernView::SetCurrentView(const CDRect& rect)
{
    CDRect view = rect;
    const int orientation = GetOrient();
    // One quarter turn per orientation step brings the rectangle into paper axes before it is
    // scaled.
    for (int turn = 0; turn < orientation; ++turn)
        view.RotateUnit90();
    m_currentCommand = 0;
    double limits[4] = {};
    if (!GetPaperLimits(limits))
        return;
    const double width = limits[2] - limits[0];
    const double height = limits[3] - limits[1];
    const double absWidth = std::fabs(width);
    const double absHeight = std::fabs(height);
    // A page without area, or a rectangle without area, has no view to show.
    if (absWidth == 0.0 || absHeight == 0.0 || (view.Width() <= 0.0 && view.Height() <= 0.0))
        return;

    // Widened to the window's aspect.
    const double windowAspect = static_cast<double>(m_clientWidth > 0 ? m_clientWidth : 1) /
                                static_cast<double>(m_clientHeight > 0 ? m_clientHeight : 1);
    const double paperWidth = view.Width() * absWidth;
    const double paperHeight = view.Height() * absHeight;
    const CDPoint centre = view.Centre();
    // The short axis is widened around the centre: with an 800 by 400 window (aspect 2), a 300 by
    // 300 paper region and a paper width of 1000, the X half-range becomes 300 * 2 / 1000 / 2 =
    // 0.3, which is 600 paper units across.
    if (windowAspect * paperHeight > paperWidth)
    {
        const double half = paperHeight * windowAspect / absWidth / 2.0;
        view.SetXRange(CDRange(centre.X() - half, centre.X() + half));
    }
    else
    {
        const double half = paperWidth / windowAspect / absHeight / 2.0;
        view.SetYRange(CDRange(centre.Y() - half, centre.Y() + half));
    }
    // Shares go back to paper units through the signed width and height, so inverted limits stay
    // inverted.
    const double clip[4] = {limits[0] + width * view.MinX(), limits[1] + height * view.MinY(),
                            limits[0] + width * view.MaxX(), limits[1] + height * view.MaxY()};

    if (m_controller != nullptr)
        m_controller->SetViewMapFromRect(m_clientWidth, m_clientHeight, GetCurrentView());
    if (m_currentCommand == ID_ZOOM_EXTENTS_DONE && m_viewport != nullptr)
        vui_zoom_extents(m_viewport->GetHandle());
    else
        SetPaperClip(clip);
    // Marks the view as moved, so a saved view keeps this region.
    m_viewMoved = true;
    Refresh();
}
