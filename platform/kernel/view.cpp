// The view of a viewport: orientation, clip, zoom and pan.

#include "crvkrnl_p.h"
#include "kernel_limits_p.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace crv
{

// Builds the page-to-device affine map: a quarter turn for the orientation, then the shown frame
// scaled by view.scale about the view centre and placed at the device centre, with v flipped
// because device y grows downward.
CViewMapping::CViewMapping(const PaperLimits& paper, int orientation, const RECT& device,
                           const ViewState& view)
    : m_paper(paper), m_orientation(orientation), m_device(device)
{
    // u = a1 x + b1 y + c1, v = a2 x + b2 y + c2 in the page as shown.
    double a1 = 1, b1 = 0, c1 = 0, a2 = 0, b2 = 1, c2 = 0;
    // sx and sy reflect across the page: sx - x maps x0 to x1 and back, so a turned page keeps the
    // same limits.
    double sx = paper.x0 + paper.x1, sy = paper.y0 + paper.y1;
    switch (orientation)
    {
        case 1:
            a1 = 0, b1 = 1, c1 = 0, a2 = -1, b2 = 0, c2 = sx;
            break;
        case 2:
            a1 = -1, b1 = 0, c1 = sx, a2 = 0, b2 = -1, c2 = sy;
            break;
        case 3:
            a1 = 0, b1 = -1, c1 = sy, a2 = 1, b2 = 0, c2 = 0;
            break;
        default:
            break;
    }
    // The view centre, given in page coordinates, taken into the shown frame.
    double uc = a1 * view.cx + b1 * view.cy + c1, vc = a2 * view.cx + b2 * view.cy + c2;
    double xc = device.left + (device.right - device.left) / 2.0;
    double yc = device.top + (device.bottom - device.top) / 2.0;
    double s = view.scale;
    // Device x = s (u - uc) + xc and device y = -s (v - vc) + yc; orientation 0, scale 2, centre
    // (50, 50) and device 0..200 put page point (60, 50) at (120, 100).
    m11 = s * a1;
    m12 = s * b1;
    m13 = s * (c1 - uc) + xc;
    m21 = -s * a2;
    m22 = -s * b2;
    m23 = -s * (c2 - vc) + yc;
}

// The same quarter turns as the constructor, applied to one point.
void CViewMapping::ToShown(double x, double y, double& u, double& v) const
{
    double sx = m_paper.x0 + m_paper.x1, sy = m_paper.y0 + m_paper.y1;
    switch (m_orientation)
    {
        case 1:
            u = y, v = sx - x;
            break;
        case 2:
            u = sx - x, v = sy - y;
            break;
        case 3:
            u = sy - y, v = x;
            break;
        default:
            u = x, v = y;
            break;
    }
}

// Inverse of ToShown: for orientation 1, (x, y) goes to (y, sx - x) and comes back as (sx - (sx -
// x), y).
void CViewMapping::FromShown(double u, double v, double& x, double& y) const
{
    double sx = m_paper.x0 + m_paper.x1, sy = m_paper.y0 + m_paper.y1;
    switch (m_orientation)
    {
        case 1:
            x = sx - v, y = u;
            break;
        case 2:
            x = sx - u, y = sy - v;
            break;
        case 3:
            x = v, y = sy - u;
            break;
        default:
            x = u, y = v;
            break;
    }
}

// Solves the 2 by 2 part after taking off the offsets; the determinant is zero only when the scale
// is zero, which MoveView never accepts.
void CViewMapping::FromDevice(double dx, double dy, double& x, double& y) const
{
    double det = m11 * m22 - m12 * m21;
    dx -= m13;
    dy -= m23;
    x = (m22 * dx - m12 * dy) / det;
    y = (m11 * dy - m21 * dx) / det;
}

// Quarter turns swap the axes; half turns keep the limits, as the reflections keep the page in
// place.
PaperLimits CViewMapping::ShownLimits() const
{
    if (m_orientation == 1 || m_orientation == 3)
        return {m_paper.y0, m_paper.x0, m_paper.y1, m_paper.x1};
    return m_paper;
}

// Device bottom-left and top-right are taken back through the map; min and max order them whatever
// the orientation.
PaperLimits CViewMapping::ShownClip() const
{
    // The device corners, back in the shown frame.
    double x0, y0, x1, y1, u0, v0, u1, v1;
    FromDevice(m_device.left, m_device.bottom, x0, y0);
    FromDevice(m_device.right, m_device.top, x1, y1);
    ToShown(x0, y0, u0, v0);
    ToShown(x1, y1, u1, v1);
    return {std::min(u0, u1), std::min(v0, v1), std::max(u0, u1), std::max(v0, v1)};
}

Page* Viewport::ShownPage() const
{
    // Null when there is no document or page is out of range.
    if (!document || page < 0 || size_t(page) >= document->pages.size())
        return nullptr;
    return document->pages[size_t(page)].get();
}

CViewMapping Viewport::Mapping() const
{
    Page* shown = ShownPage();
    // With no page the map uses default paper limits.
    return CViewMapping(shown ? shown->paper : PaperLimits{}, orientation, device, view);
}

// The view that shows the whole turned page centred: device 800 by 600 and a shown page 200 by 100
// give min(4, 6) = 4.
ViewState ExtentsView(const Viewport& viewport)
{
    Page* page = viewport.ShownPage();
    PaperLimits paper = page ? page->paper : PaperLimits{};
    CViewMapping mapping(paper, viewport.orientation, viewport.device, viewport.view);
    PaperLimits shown = mapping.ShownLimits();
    double w = viewport.device.right - viewport.device.left, h = viewport.device.bottom - viewport.device.top;
    ViewState view;
    view.cx = (paper.x0 + paper.x1) / 2;
    view.cy = (paper.y0 + paper.y1) / 2;
    view.scale = std::min(w / shown.Width(), h / shown.Height());
    return view;
}

// The lower of kMaxRasterZoom times the page's resolution and kMaxPagePixels over the longer paper
// side; 0 with no page.
double MaxScale(const Viewport& viewport)
{
    Page* page = viewport.ShownPage();
    if (!page)
        return 0;
    double side = std::max(page->paper.Width(), page->paper.Height());
    return std::min(kMaxRasterZoom * page->resolution, kMaxPagePixels / side);
}

double MinScale(const Viewport& viewport)
{
    // A fixed share of the scale that shows the whole page.
    return kMinExtentsShare * ExtentsView(viewport).scale;
}

namespace
{

double DeviceWidth(const Viewport& viewport)
{
    return viewport.device.right - viewport.device.left;
}

double DeviceHeight(const Viewport& viewport)
{
    return viewport.device.bottom - viewport.device.top;
}

// A viewport that shows a page and may change its view now.
Viewport* ViewOf(VuiHandle handle, const char* call, bool changing)
{
    Viewport* viewport = FindViewport(handle);
    if (!viewport || !viewport->ShownPage())
        return nullptr;
    // When changing, RefuseWhileBusy may still turn the call away.
    if (changing && RefuseWhileBusy(call, viewport))
        return nullptr;
    return viewport;
}

} // namespace

// Moves to the view when it differs by half a device pixel or more anywhere
// in the window; true when it moved.
bool MoveView(Viewport& viewport, const ViewState& next, bool push)
{
    // Non-positive or non-finite views are refused outright.
    if (!(next.scale > 0) || !std::isfinite(next.scale) || !std::isfinite(next.cx) || !std::isfinite(next.cy))
        return false;
    CViewMapping then(viewport.ShownPage()->paper, viewport.orientation, viewport.device, next);
    // Both visible areas in the shown frame; their largest edge shift times the current scale is
    // the drift in device pixels: at scale 2, a shift of 0.2 units is 0.4 pixels, so no move.
    PaperLimits a = viewport.Mapping().ShownClip(), b = then.ShownClip();
    double s = viewport.view.scale;
    double drift = std::max({std::fabs(a.x0 - b.x0), std::fabs(a.x1 - b.x1), std::fabs(a.y0 - b.y0),
                             std::fabs(a.y1 - b.y1)}) *
                   s;
    if (drift < 0.5)
        return false;
    // Pushing keeps at most kZoomHistory views, dropping the oldest.
    if (push)
    {
        viewport.history.push_back(viewport.view);
        if (viewport.history.size() > size_t(kZoomHistory))
            viewport.history.pop_front();
    }
    viewport.view = next;
    return true;
}

// A zoom command: refused past the limits.
bool Zoom(Viewport& viewport, const ViewState& next)
{
    // A zoom that leads further out of the limits is refused; one that leads
    // back towards them (a view made by a resize, say) is taken.
    double now = viewport.view.scale;
    // The 1e-9 tolerance keeps a view exactly at a limit from being refused by rounding.
    if ((next.scale > MaxScale(viewport) * (1 + 1e-9) && next.scale > now) ||
        (next.scale < MinScale(viewport) * (1 - 1e-9) && next.scale < now))
    {
        SetLastMessage("zoom refused: past the zoom limits");
        return false;
    }
    return MoveView(viewport, next, true);
}

ViewState Clamped(const Viewport& viewport, ViewState view)
{
    // The upper bound is never below MinScale, so clamp never gets bounds in the wrong order.
    view.scale = std::clamp(view.scale, MinScale(viewport), std::max(MinScale(viewport), MaxScale(viewport)));
    return view;
}

// The view whose visible area is the shown-frame box, widened to the
// window's aspect (fit) or as wide as the window.
ViewState ViewOfShownBox(const Viewport& viewport, double u0, double v0, double u1, double v1, bool fit)
{
    CViewMapping mapping = viewport.Mapping();
    ViewState view = viewport.view;
    // Zero width or height would divide by zero; callers refuse equal edges first.
    double w = std::fabs(u1 - u0), h = std::fabs(v1 - v0);
    double sw = DeviceWidth(viewport) / w, sh = DeviceHeight(viewport) / h;
    // Fit takes the smaller scale so the whole box shows.
    view.scale = fit ? std::min(sw, sh) : sw;
    mapping.FromShown((u0 + u1) / 2, (v0 + v1) / 2, view.cx, view.cy);
    return view;
}

bool PanBy(Viewport& viewport, double du, double dv, bool stopAtEdge)
{
    CViewMapping mapping = viewport.Mapping();
    if (stopAtEdge)
    {
        // A pan stops at the page's edge; a view wider than the page does not pan across.
        PaperLimits limits = mapping.ShownLimits(), shown = mapping.ShownClip();
        // A pan is cut to the distance left between the visible edge and the page's edge, and to
        // zero once the view already reaches past that edge.
        du = du > 0 ? std::min(du, std::max(0.0, limits.x1 - shown.x1))
                    : std::max(du, -std::max(0.0, shown.x0 - limits.x0));
        dv = dv > 0 ? std::min(dv, std::max(0.0, limits.y1 - shown.y1))
                    : std::max(dv, -std::max(0.0, shown.y0 - limits.y0));
    }
    double uc, vc;
    // The centre moves in the shown frame, so du and dv follow the screen's axes whatever the
    // orientation.
    mapping.ToShown(viewport.view.cx, viewport.view.cy, uc, vc);
    ViewState next = viewport.view;
    mapping.FromShown(uc + du, vc + dv, next.cx, next.cy);
    // Pans do not push onto the history.
    return MoveView(viewport, next, false);
}

} // namespace crv

using namespace crv;

namespace
{

int Rounded(double value)
{
    // Rounds to nearest and holds the result within the int range before converting.
    return int(std::clamp(std::llround(value), -2147483647ll, 2147483647ll));
}

bool SetOrientation(Viewport& viewport, int orientation)
{
    if (orientation < 0 || orientation > 3 || orientation == viewport.orientation)
        return false;
    // A page shown whole stays whole; any other view keeps its centre and scale.
    ViewState extents = ExtentsView(viewport);
    // The page counts as shown whole when scale and centre each differ from the extents view by
    // under half a device pixel.
    bool whole = std::fabs(extents.scale - viewport.view.scale) *
                         std::max(DeviceWidth(viewport), DeviceHeight(viewport)) <
                     0.5 &&
                 std::fabs(extents.cx - viewport.view.cx) * viewport.view.scale < 0.5 &&
                 std::fabs(extents.cy - viewport.view.cy) * viewport.view.scale < 0.5;
    viewport.orientation = orientation;
    // ExtentsView reads the new orientation, so the page is fitted again as turned.
    if (whole)
        viewport.view = ExtentsView(viewport);
    return true;
}

} // namespace

extern "C" {

int vui_set_orient(VuiHandle handle, int orientation)
{
    Record("vui_set_orient", handle, orientation);
    Viewport* viewport = ViewOf(handle, "vui_set_orient", true);
    // Returns 1 only when the orientation changed.
    return viewport && SetOrientation(*viewport, orientation);
}

int vui_set_orient_next(VuiHandle handle)
{
    Record("vui_set_orient_next", handle);
    Viewport* viewport = ViewOf(handle, "vui_set_orient_next", true);
    return viewport && SetOrientation(*viewport, (viewport->orientation + 1) % 4);
}

int vui_set_orient_previous(VuiHandle handle)
{
    Record("vui_set_orient_previous", handle);
    Viewport* viewport = ViewOf(handle, "vui_set_orient_previous", true);
    // Adding 3 modulo 4 steps one quarter turn back.
    return viewport && SetOrientation(*viewport, (viewport->orientation + 3) % 4);
}

int vui_get_orient(VuiHandle handle)
{
    Record("vui_get_orient", handle);
    Viewport* viewport = FindViewport(handle);
    return viewport ? viewport->orientation : 0;
}

int vui_get_clip_size(VuiHandle handle, RECT* clip)
{
    Record("vui_get_clip_size", handle, Out{clip});
    Viewport* viewport = ViewOf(handle, "vui_get_clip_size", false);
    if (!viewport || !clip)
        return 0;
    CViewMapping mapping = viewport->Mapping();
    PaperLimits limits = mapping.ShownLimits(), shown = mapping.ShownClip();
    // The visible area as fractions of the shown page in ten-thousandths, top measured down from
    // the page's top edge: page height 100 and a visible top at v = 80 give 2000.
    clip->left = Rounded((shown.x0 - limits.x0) / limits.Width() * 10000);
    clip->right = Rounded((shown.x1 - limits.x0) / limits.Width() * 10000);
    clip->top = Rounded((limits.y1 - shown.y1) / limits.Height() * 10000);
    clip->bottom = Rounded((limits.y1 - shown.y0) / limits.Height() * 10000);
    return 1;
}

int vui_get_clip(VuiHandle handle, RECT* clip)
{
    Record("vui_get_clip", handle, Out{clip});
    Viewport* viewport = ViewOf(handle, "vui_get_clip", false);
    if (!viewport || !clip)
        return viewport ? viewport->orientation : 0;
    CViewMapping mapping = viewport->Mapping();
    PaperLimits shown = mapping.ShownClip();
    double x0, y0, x1, y1;
    mapping.FromShown(shown.x0, shown.y0, x0, y0);
    mapping.FromShown(shown.x1, shown.y1, x1, y1);
    // Page coordinates of the visible area, in units of kResolutionDoc.
    clip->left = Rounded(std::min(x0, x1) * kResolutionDoc);
    clip->top = Rounded(std::min(y0, y1) * kResolutionDoc);
    clip->right = Rounded(std::max(x0, x1) * kResolutionDoc);
    clip->bottom = Rounded(std::max(y0, y1) * kResolutionDoc);
    return viewport->orientation;
}

int vui_set_clip(VuiHandle handle, const RECT* clip, int orientation)
{
    Record("vui_set_clip", handle, clip, orientation);
    Viewport* viewport = ViewOf(handle, "vui_set_clip", true);
    if (!viewport || !clip || orientation < 0 || orientation > 3)
        return 0;
    // The clip comes in kResolutionDoc units and is taken to page units.
    double x0 = clip->left / kResolutionDoc, x1 = clip->right / kResolutionDoc;
    double y0 = clip->top / kResolutionDoc, y1 = clip->bottom / kResolutionDoc;
    if (x0 == x1 || y0 == y1)
        return 0;
    // The orientation is set first, so the mapping built next converts with the new one.
    bool turned = SetOrientation(*viewport, orientation);
    CViewMapping mapping = viewport->Mapping();
    double u0, v0, u1, v1;
    mapping.ToShown(x0, y0, u0, v0);
    mapping.ToShown(x1, y1, u1, v1);
    ViewState next = Clamped(*viewport, ViewOfShownBox(*viewport, u0, v0, u1, v1, true));
    bool moved = MoveView(*viewport, next, true);
    // Returns 1 when either the orientation or the view changed.
    return turned || moved;
}

int vui_getPaperLimits(VuiHandle handle, double* limits)
{
    Record("vui_getPaperLimits", handle, Out{limits});
    Viewport* viewport = ViewOf(handle, "vui_getPaperLimits", false);
    if (!viewport || !limits)
        return 0;
    PaperLimits shown = viewport->Mapping().ShownLimits();
    limits[0] = shown.x0, limits[1] = shown.y0, limits[2] = shown.x1, limits[3] = shown.y1;
    return 1;
}

int vui_getPaperClip(VuiHandle handle, double* clip)
{
    Record("vui_getPaperClip", handle, Out{clip});
    Viewport* viewport = ViewOf(handle, "vui_getPaperClip", false);
    if (!viewport || !clip)
        return 0;
    PaperLimits shown = viewport->Mapping().ShownClip();
    clip[0] = shown.x0, clip[1] = shown.y0, clip[2] = shown.x1, clip[3] = shown.y1;
    return 1;
}

int vui_setPaperClip(VuiHandle handle, const double* clip, int push, int fitAspect)
{
    Record("vui_setPaperClip", handle, Doubles4{clip}, push, fitAspect);
    Viewport* viewport = ViewOf(handle, "vui_setPaperClip", true);
    if (!viewport || !clip)
        return 0;
    // Every value must be finite and within 1e9, and opposite edges must differ.
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(clip[i]) || std::fabs(clip[i]) > 1e9)
            return 0;
    if (clip[0] == clip[2] || clip[1] == clip[3])
        return 0;
    ViewState next =
        Clamped(*viewport, ViewOfShownBox(*viewport, clip[0], clip[1], clip[2], clip[3], fitAspect));
    return MoveView(*viewport, next, push != 0);
}

int vui_get_limits_dbrect(VuiHandle handle, double* limits)
{
    Record("vui_get_limits_dbrect", handle, Out{limits});
    Viewport* viewport = ViewOf(handle, "vui_get_limits_dbrect", false);
    if (!viewport || !limits)
        return 0;
    PaperLimits shown = viewport->Mapping().ShownLimits();
    double r = viewport->ShownPage()->resolution;
    // The shown limits in page pixels at the page's resolution.
    limits[0] = shown.x0 * r, limits[1] = shown.y0 * r, limits[2] = shown.x1 * r,
    limits[3] = shown.y1 * r;
    return 1;
}

double vui_get_resolution(VuiHandle handle)
{
    Record("vui_get_resolution", handle);
    Viewport* viewport = ViewOf(handle, "vui_get_resolution", false);
    return viewport ? viewport->ShownPage()->resolution : 0;
}

double vui_get_resolutionDoc(VuiHandle handle)
{
    Record("vui_get_resolutionDoc", handle);
    return kResolutionDoc;
}

double vui_get_zoom_absolute(VuiHandle handle)
{
    Record("vui_get_zoom_absolute", handle);
    Viewport* viewport = ViewOf(handle, "vui_get_zoom_absolute", false);
    // The scale divided by the page's resolution.
    return viewport ? viewport->view.scale / viewport->ShownPage()->resolution : 0;
}

int vui_zoom_in(VuiHandle handle, double factor)
{
    Record("vui_zoom_in", handle, factor);
    Viewport* viewport = ViewOf(handle, "vui_zoom_in", true);
    if (!viewport || !(factor > 0) || !std::isfinite(factor))
        return 0;
    ViewState next = viewport->view;
    next.scale *= factor;
    return Zoom(*viewport, next);
}

int vui_zoom_out(VuiHandle handle, double factor)
{
    Record("vui_zoom_out", handle, factor);
    Viewport* viewport = ViewOf(handle, "vui_zoom_out", true);
    if (!viewport || !(factor > 0) || !std::isfinite(factor))
        return 0;
    ViewState next = viewport->view;
    next.scale /= factor;
    return Zoom(*viewport, next);
}

int vui_zoom_extents(VuiHandle handle)
{
    Record("vui_zoom_extents", handle);
    Viewport* viewport = ViewOf(handle, "vui_zoom_extents", true);
    return viewport && MoveView(*viewport, ExtentsView(*viewport), true);
}

int vui_zoom_width(VuiHandle handle)
{
    Record("vui_zoom_width", handle);
    Viewport* viewport = ViewOf(handle, "vui_zoom_width", true);
    if (!viewport)
        return 0;
    CViewMapping mapping = viewport->Mapping();
    PaperLimits shown = mapping.ShownLimits();
    // The scale that fits the shown page's width to the window.
    double scale = DeviceWidth(*viewport) / shown.Width();
    double u = (shown.x0 + shown.x1) / 2, v = (shown.y0 + shown.y1) / 2;
    // A page taller than the window shows its top.
    if (shown.Height() * scale > DeviceHeight(*viewport))
        v = shown.y1 - DeviceHeight(*viewport) / (2 * scale);
    // When the page is taller than the window, v = y1 - half the window height / scale puts the
    // page's top edge at the window's top.
    ViewState next;
    next.scale = scale;
    mapping.FromShown(u, v, next.cx, next.cy);
    return MoveView(*viewport, next, true);
}

int vui_zoom_previous(VuiHandle handle)
{
    Record("vui_zoom_previous", handle);
    Viewport* viewport = ViewOf(handle, "vui_zoom_previous", true);
    if (!viewport || viewport->history.empty())
        return 0;
    // The last view is popped and moved to without pushing, so repeated calls walk back through
    // the history.
    ViewState previous = viewport->history.back();
    viewport->history.pop_back();
    return MoveView(*viewport, previous, false);
}

int vui_zoom_point(VuiHandle handle, POINT point, int in)
{
    Record("vui_zoom_point", handle, point, in);
    Viewport* viewport = ViewOf(handle, "vui_zoom_point", true);
    if (!viewport)
        return 0;
    ViewState next = viewport->view;
    // The device point becomes the new centre; in doubles the scale, out halves it.
    viewport->Mapping().FromDevice(point.x, point.y, next.cx, next.cy);
    next.scale = in ? next.scale * 2 : next.scale / 2;
    return Zoom(*viewport, next);
}

int vui_zoom_in_point(VuiHandle handle, POINT point, double factor)
{
    Record("vui_zoom_in_point", handle, point, factor);
    Viewport* viewport = ViewOf(handle, "vui_zoom_in_point", true);
    if (!viewport || !(factor > 0) || !std::isfinite(factor))
        return 0;
    // The paper point under the device point stays there.
    CViewMapping mapping = viewport->Mapping();
    double x, y, u, v;
    mapping.FromDevice(point.x, point.y, x, y);
    mapping.ToShown(x, y, u, v);
    ViewState next = viewport->view;
    next.scale *= factor;
    double xc = viewport->device.left + DeviceWidth(*viewport) / 2;
    double yc = viewport->device.top + DeviceHeight(*viewport) / 2;
    // Solving device x = s (u - uc) + xc for uc and device y = -s (v - vc) + yc for vc with the
    // new scale keeps the page point under the device point.
    mapping.FromShown(u - (point.x - xc) / next.scale, v + (point.y - yc) / next.scale, next.cx, next.cy);
    return Zoom(*viewport, next);
}

int vui_pan_clip_size(POINT delta, VuiHandle handle)
{
    Record("vui_pan_clip_size", delta, handle);
    Viewport* viewport = ViewOf(handle, "vui_pan_clip_size", true);
    if (!viewport)
        return 0;
    PaperLimits limits = viewport->Mapping().ShownLimits();
    // delta is in ten-thousandths of the shown page; y is negated because device y grows down
    // while v grows up.
    return PanBy(*viewport, delta.x / 10000.0 * limits.Width(), -delta.y / 10000.0 * limits.Height(),
                 true);
}

int vui_pan(VuiHandle handle, const RECT* step)
{
    Record("vui_pan", handle, step);
    Viewport* viewport = ViewOf(handle, "vui_pan", true);
    if (!viewport || !step)
        return 0;
    double scale = viewport->view.scale;
    // step's left and top are device pixels, taken to shown units by dividing by the scale; this
    // pan ignores the page edge.
    return PanBy(*viewport, step->left / scale, -step->top / scale, false);
}

} // extern "C"
