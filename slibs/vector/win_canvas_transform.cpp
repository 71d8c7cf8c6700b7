// The Windows canvas: transforms and the path that carries them on contexts
// without world transforms, inversion, invalidation, input and tool tips.

#include "win_canvas.h"

#include "win_canvas_p.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

using win_canvas_detail::DeviceRect;
using win_canvas_detail::TruncToLong;

namespace
{
// a first, then b.
XFORM CombineXform(const XFORM& a, const XFORM& b)
{
    // Composes two affine transforms in the row-vector form of XFORM, so a point goes through a
    // and then b. For example, a shifting x by 10 and b doubling both axes gives c.eDx = 10 * 2 +
    // 0 = 20 with eM11 = 2, so (1, 0) lands on (22, 0).
    XFORM c;
    c.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
    c.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
    c.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
    c.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
    c.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
    c.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
    return c;
}

// The system cursor of a canvas cursor id, or 0 for a cursor resource.
int SystemCursorId(int cursorId)
{
    // Ids with no case here, 2 among them, return 0 and are loaded as cursor resources by
    // SetCursor.
    switch (cursorId)
    {
        case 0:
            return 32512; // IDC_ARROW
        case 1:
            return 32515; // IDC_CROSS
        case 3:
            return 32646; // IDC_SIZEALL
        case 4:
            return 32642; // IDC_SIZENWSE
        case 5:
            return 32645; // IDC_SIZENS
        case 6:
            return 32644; // IDC_SIZEWE
        case 7:
            return 32643; // IDC_SIZENESW
        default:
            return 0;
    }
}

// The user message with which the window hears of a changed world
// rectangle, whose address goes in the first parameter.
constexpr UINT kWorldRectChanged = WM_USER + 1;

// Adds in 64 bits so the sum cannot overflow a LONG before TruncToLong brings it back.
LONG Grow(LONG v, int64_t by)
{
    return TruncToLong(static_cast<double>(int64_t{v} + by));
}

bool KeyDown(int virtualKey)
{
    // The high bit of GetAsyncKeyState is set while the key is held at the moment of the call.
    return (::GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

} // namespace

// Transforms.

void CWinCanvas::PushRotation(const CDPoint& centre, const CAngle& angle, double scale)
{
    const double radians = angle.Radians();
    const double sine = std::sin(radians);
    const double cosine = std::cos(radians);
    const CDPoint device = WorldToDeviceExact(centre);
    const double cx = device.X();
    const double cy = device.Y();
    // Turns and scales about the device image of the centre, which stays.
    XFORM turn;
    turn.eM11 = static_cast<FLOAT>(cosine * scale);
    turn.eM12 = static_cast<FLOAT>(sine * scale);
    turn.eM21 = static_cast<FLOAT>(-sine * scale);
    turn.eM22 = static_cast<FLOAT>(cosine * scale);
    turn.eDx = static_cast<FLOAT>(cx + (sine * cy - cosine * cx) * scale);
    turn.eDy = static_cast<FLOAT>(cy + (-cosine * cy - sine * cx) * scale);
    // Each push composes the previous top first and this turn second, so the top always holds the
    // whole chain. Only an advanced-mode context is handed the matrix; otherwise the drawing path
    // applies it by hand.
    m_transformStack.push_back(m_transformStack.empty() ? turn : CombineXform(m_transformStack.back(), turn));
    if (m_graphicsMode == GM_ADVANCED)
        ::SetWorldTransform(m_hdc, &m_transformStack.back());
}

void CWinCanvas::PopTransform()
{
    if (m_transformStack.empty())
        return;
    m_transformStack.pop_back();
    if (m_graphicsMode != GM_ADVANCED)
        return;
    // With nothing left on the stack the context goes back to the identity, not to a stale matrix.
    if (m_transformStack.empty())
        ::ModifyWorldTransform(m_hdc, nullptr, MWT_IDENTITY);
    else
        ::SetWorldTransform(m_hdc, &m_transformStack.back());
}

CLRect CWinCanvas::TransformDeviceRect(const CLRect& rect) const
{
    if (m_transformStack.empty())
        return rect;
    // All four corners are needed because under a turn any corner can become the extreme one; at
    // 90 degrees the top-right corner ends up leftmost, for example.
    POINT corners[4] = {{rect.Left(), rect.Top()},
                        {rect.Right(), rect.Bottom()},
                        {rect.Left(), rect.Bottom()},
                        {rect.Right(), rect.Top()}};
    TransformPoints(corners, 4, m_transformStack.back());
    LONG left = corners[0].x;
    LONG right = corners[0].x;
    LONG top = corners[0].y;
    LONG bottom = corners[0].y;
    for (const POINT& p : corners)
    {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return DeviceRect(left, top, right, bottom);
}

// Applies the XFORM in single precision and truncates each result into a LONG, overwriting the
// points in place.
void CWinCanvas::TransformPoints(POINT* points, int count, const XFORM& transform)
{
    for (int i = count - 1; i >= 0; --i)
    {
        const FLOAT x = static_cast<FLOAT>(points[i].x);
        const FLOAT y = static_cast<FLOAT>(points[i].y);
        const FLOAT turnedX = x * transform.eM11 + y * transform.eM21 + transform.eDx;
        const FLOAT turnedY = x * transform.eM12 + y * transform.eM22 + transform.eDy;
        points[i].x = TruncToLong(turnedX);
        points[i].y = TruncToLong(turnedY);
    }
}

void CWinCanvas::BeginPathDraw()
{
    // Without a world transform in the context, turned drawing is captured as a path, so
    // EndPathDraw can turn its points by hand. Calls must come in the pair BeginPathDraw, then
    // EndPathDraw.
    if (!m_transformStack.empty() && m_graphicsMode != GM_ADVANCED)
        ::BeginPath(m_hdc);
}

bool CWinCanvas::EndPathDraw(bool fill)
{
    // With no transform, or when the context turns the drawing itself, the shapes are already on
    // the device and nothing is left to do.
    if (!m_transformStack.empty() && m_graphicsMode != GM_ADVANCED)
        return EndPathTransformed(fill);
    return true;
}

bool CWinCanvas::CloseFigure()
{
    return ::CloseFigure(m_hdc) != FALSE;
}

bool CWinCanvas::EndPathTransformed(bool fill)
{
    ::EndPath(m_hdc);
    // Called with null buffers, GetPath only reports how many points the path holds; an empty path
    // counts as success.
    const int count = ::GetPath(m_hdc, nullptr, nullptr, 0);
    if (count <= 0)
        return true;
    std::vector<POINT> points(static_cast<size_t>(count));
    std::vector<BYTE> types(static_cast<size_t>(count));
    if (::GetPath(m_hdc, points.data(), types.data(), count) != count)
        return false;
    // A device that keeps 16-bit coordinates gives back their low halves.
    if (MaxDeviceCoordinate() < 0x10000)
    {
        for (POINT& p : points)
        {
            // Sign-extends each low half, so a stored 0xFFFF comes back as -1 rather than 65535.
            p.x = static_cast<int16_t>(static_cast<uint16_t>(p.x));
            p.y = static_cast<int16_t>(static_cast<uint16_t>(p.y));
        }
    }
    TransformPoints(points.data(), count, m_transformStack.back());
    // Opens a fresh path, which the same transform check lets through, so the turned points can be
    // stroked as one figure.
    BeginPathDraw();
    ReplayPath(points.data(), types.data(), count);
    ::EndPath(m_hdc);
    return (fill ? ::StrokeAndFillPath(m_hdc) : ::StrokePath(m_hdc)) != FALSE;
}

bool CWinCanvas::ReplayPath(const POINT* points, const BYTE* types, int count)
{
    if (m_graphicsMode == GM_ADVANCED)
        return ::PolyDraw(m_hdc, points, types, count) != FALSE;
    // Keeps going after a failed call so the rest of the figure still draws; drawn is false if any
    // call failed, and the call is made before the && so it is never skipped.
    bool drawn = true;
    for (int i = 0; i < count; ++i)
    {
        switch (types[i])
        {
            case PT_MOVETO:
                drawn = ::MoveToEx(m_hdc, points[i].x, points[i].y, nullptr) && drawn;
                break;
            case PT_LINETO:
            case PT_LINETO | PT_CLOSEFIGURE:
                drawn = ::LineTo(m_hdc, points[i].x, points[i].y) && drawn;
                break;
            case PT_BEZIERTO:
            case PT_BEZIERTO | PT_CLOSEFIGURE:
            {
                // A run of whole curves in one call: outlines are mostly curves.
                int end = i;
                // Takes whole groups of three points while the first point of each group is a
                // curve point. For example, curve points at i..i+5 with count = i + 6 give end = i
                // + 6 and one PolyBezierTo call of 6 points.
                while (end + 2 < count && (types[end] & ~PT_CLOSEFIGURE) == PT_BEZIERTO)
                    end += 3;
                if (end > i)
                    drawn = ::PolyBezierTo(m_hdc, points + i, static_cast<DWORD>(end - i)) && drawn;
                // Moves i to the last point used so the loop's ++i lands on the next segment; if
                // no whole curve fit, the leftover points are skipped.
                i = end > i ? end - 1 : i + 2;
                break;
            }
            default:
                break;
        }
    }
    return drawn;
}

// Inversion and invalidation.

void CWinCanvas::InvertRectDevice(const CLRect& rect)
{
    // Only the first and last corners are transformed and their box is taken.
    LONG left = rect.Left();
    LONG top = rect.Top();
    LONG right = rect.Right();
    LONG bottom = rect.Bottom();
    if (!m_transformStack.empty())
    {
        POINT corners[2] = {{left, top}, {right, bottom}};
        TransformPoints(corners, 2, m_transformStack.back());
        left = std::min(corners[0].x, corners[1].x);
        right = std::max(corners[0].x, corners[1].x);
        top = std::min(corners[0].y, corners[1].y);
        bottom = std::max(corners[0].y, corners[1].y);
    }
    // The width and height are the 64-bit differences, so far-apart edges do not overflow before
    // TruncToLong.
    const LONG width = Grow(right, -int64_t{left});
    const LONG height = Grow(bottom, -int64_t{top});
    // The box is turned already: the world transform must not turn it again.
    const bool turnedByTheContext = !m_transformStack.empty() && m_graphicsMode == GM_ADVANCED;
    // PatBlt works in the context's coordinates, so the world transform is set to identity around
    // it and restored after.
    if (turnedByTheContext)
        ::ModifyWorldTransform(m_hdc, nullptr, MWT_IDENTITY);
    // The direct pixel path is tried first; PatBlt with DSTINVERT is used only when it declines.
    if (!InvertDibRect(left, top, width, height))
        ::PatBlt(m_hdc, left, top, width, height, DSTINVERT);
    if (turnedByTheContext)
        ::SetWorldTransform(m_hdc, &m_transformStack.back());
}

bool CWinCanvas::InvertDibRect(LONG x, LONG y, LONG width, LONG height)
{
    DIBSECTION section;
    // Only 8-bit DIB sections with reachable bits are changed here; anything else returns false so
    // the caller falls back to PatBlt.
    if (!DibSection(section) || section.dsBm.bmBitsPixel != 8 || section.dsBm.bmBits == nullptr)
        return false;
    RECT clip = {0, 0, 0, 0};
    const int kind = ::GetClipBox(m_hdc, &clip);
    if (kind == ERROR)
        return false;
    // Nothing is visible, so nothing is changed, but it reports success so no PatBlt follows.
    if (kind == NULLREGION)
        return true;
    const int64_t rows = std::abs(int64_t{section.dsBm.bmHeight});
    const int64_t columns = section.dsBm.bmWidth;
    // The area is cut to the rectangle, the clip box and the bitmap bounds; if the result is
    // empty, the loops do not run.
    const int64_t left = std::max({int64_t{x}, int64_t{clip.left}, int64_t{0}});
    const int64_t right = std::min({int64_t{x} + width, int64_t{clip.right}, columns});
    const int64_t top = std::max({int64_t{y}, int64_t{clip.top}, int64_t{0}});
    const int64_t bottom = std::min({int64_t{y} + height, int64_t{clip.bottom}, rows});
    const bool bottomUp = section.dsBmih.biHeight > 0;
    auto* bits = static_cast<BYTE*>(section.dsBm.bmBits);
    ::GdiFlush();
    for (int64_t row = top; row < bottom; ++row)
    {
        BYTE* line = bits + (bottomUp ? rows - 1 - row : row) * section.dsBm.bmWidthBytes;
        for (int64_t column = left; column < right; ++column)
            line[column] = static_cast<BYTE>(m_paletteRemap[line[column]] & 0xFF);
    }
    return true;
}

void CWinCanvas::InvertPoint(const CDPoint& point)
{
    InvertRectDevice(DeviceRectAround(point, 0));
}

bool CWinCanvas::DrawFocusRect(const CDRect& rect)
{
    ::SetBkColor(m_hdc, RGB(255, 255, 255));
    const RECT area = WorldToDevice(rect).ToRECT();
    return ::DrawFocusRect(m_hdc, &area) != FALSE;
}

void CWinCanvas::InvalidateAll()
{
    // When KeepForMerge takes the call it is recorded rather than sent to the window now; the same
    // holds below.
    if (KeepForMerge({CWindowCall::Kind::InvalidateAll}))
        return;
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

void CWinCanvas::InvalidateWorldRect(const CDRect& rect, double width, bool erase, bool notify)
{
    if (KeepForMerge({CWindowCall::Kind::InvalidateWorldRect, 0, rect, {}, width, erase, notify}))
        return;
    const int64_t line = WorldToDeviceLength(width);
    // The box grows by the handle size or half the line width rounded up, whichever is larger: a
    // 5-pixel line gives 3, so a handle size of 4 wins.
    const int64_t grow = std::max<int64_t>(m_handleSize, (line + 1) / 2);
    const CLRect device = WorldToDevice(rect);
    const RECT area = {Grow(device.Left(), -grow), Grow(device.Top(), -grow), Grow(device.Right(), grow),
                       Grow(device.Bottom(), grow)};
    ::InvalidateRect(m_hwnd, &area, erase ? TRUE : FALSE);
    if (notify)
    {
        CDRect changed = rect;
        changed.Inflate(width / 2.0);
        ::SendMessageA(m_hwnd, kWorldRectChanged, reinterpret_cast<WPARAM>(&changed), 0);
    }
}

void CWinCanvas::Update()
{
    // Each method that returns early on SpoilLayer does nothing to the window when it reports
    // true.
    if (SpoilLayer())
        return;
    ::UpdateWindow(m_hwnd);
}

// Input and timing.

void CWinCanvas::Sleep(DWORD milliseconds)
{
    ::Sleep(milliseconds);
}

bool CWinCanvas::HasCapture() const
{
    // Without the null check, a null window would match a null GetCapture when nothing holds the
    // mouse.
    return m_hwnd != nullptr && ::GetCapture() == m_hwnd;
}

void CWinCanvas::SetCapture()
{
    if (SpoilLayer())
        return;
    ::SetCapture(m_hwnd);
}

bool CWinCanvas::ReleaseCapture()
{
    if (SpoilLayer())
        return false;
    return ::ReleaseCapture() != FALSE;
}

void CWinCanvas::SetCursor(int cursorId)
{
    if (SpoilLayer())
        return;
    // A mapped id uses the built-in cursor; any other id is read as a resource number.
    if (const int system = SystemCursorId(cursorId))
    {
        SetSystemCursor(system);
        return;
    }
    HMODULE module = m_resourceModule;
    if (module == nullptr)
        module = reinterpret_cast<HMODULE>(::GetWindowLongPtrA(m_hwnd, GWLP_HINSTANCE));
    ::SetCursor(::LoadCursorA(module, MAKEINTRESOURCE(cursorId)));
}

void CWinCanvas::SetSystemCursor(int systemCursorId)
{
    if (SpoilLayer())
        return;
    ::SetCursor(::LoadCursorA(nullptr, MAKEINTRESOURCE(systemCursorId)));
}

bool CWinCanvas::IsControlDown() const
{
    return KeyDown(VK_CONTROL);
}

bool CWinCanvas::IsShiftDown() const
{
    return KeyDown(VK_SHIFT);
}

bool CWinCanvas::IsAltDown() const
{
    return KeyDown(VK_MENU);
}

bool CWinCanvas::IsDeleteKey(int key) const
{
    return key == 46;
}

bool CWinCanvas::IsDeleteKey2(int key) const
{
    return key == 99;
}

void CWinCanvas::Beep()
{
    if (SpoilLayer())
        return;
    ::MessageBeep(0xFFFFFFFF);
}

// Tool tips.

void CWinCanvas::CreateToolTips()
{
    if (SpoilLayer())
        return;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    HWND window = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr,
                                    WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, m_hwnd, nullptr, m_resourceModule, nullptr);
    // The old tip window is destroyed first, so a failed creation leaves the canvas with none.
    m_toolTipWindow.reset();
    if (window == nullptr)
        return;
    // The deleter destroys the window when the pointer is reset or released.
    m_toolTipWindow.reset(window, [](HWND toolTips) { ::DestroyWindow(toolTips); });
    ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool CWinCanvas::HasToolTips() const
{
    return m_toolTipWindow != nullptr;
}

namespace
{
// The tool record up to its application value, without the reserved
// pointer: the record of the 44 bytes on 32-bit Windows.
TOOLINFO ToolRecord(HWND hwnd, int id)
{
    TOOLINFO tool = {};
    // Tools are looked up by the window and id pair, so RemoveToolTip builds the same record to
    // find one again.
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.hwnd = hwnd;
    tool.uId = static_cast<UINT_PTR>(id);
    return tool;
}
} // namespace

void CWinCanvas::AddToolTip(int id, const CDRect& rect, const char* text)
{
    if (KeepForMerge({CWindowCall::Kind::AddToolTip, id, rect, text != nullptr ? text : ""}))
        return;
    if (m_toolTipWindow == nullptr)
        return;
    TOOLINFO tool = ToolRecord(m_hwnd, id);
    // TTF_SUBCLASS lets the tip window watch the canvas's mouse messages itself, so no relaying is
    // needed.
    tool.uFlags = TTF_SUBCLASS;
    tool.rect = WorldToDevice(rect).ToRECT();
    tool.hinst = m_resourceModule;
    tool.lpszText = const_cast<LPSTR>(text);
    ::SendMessageA(m_toolTipWindow.get(), TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
    // Ids are kept so RemoveAllToolTips can take each tool off again; adding the same id twice
    // stores it twice.
    m_toolTipIds.push_back(id);
}

void CWinCanvas::RemoveToolTip(int id)
{
    if (KeepForMerge({CWindowCall::Kind::RemoveToolTip, id}))
        return;
    if (m_toolTipWindow == nullptr)
        return;
    TOOLINFO tool = ToolRecord(m_hwnd, id);
    // Only a tool that the tip window knows about is deleted; the id stays in m_toolTipIds until
    // RemoveAllToolTips clears it.
    if (::SendMessageA(m_toolTipWindow.get(), TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(&tool)))
        ::SendMessageA(m_toolTipWindow.get(), TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&tool));
}

void CWinCanvas::RemoveAllToolTips()
{
    if (KeepForMerge({CWindowCall::Kind::RemoveAllToolTips}))
        return;
    if (m_toolTipWindow == nullptr)
        return;
    // Each recorded id goes through RemoveToolTip, and then the list is emptied.
    for (const int id : m_toolTipIds)
        RemoveToolTip(id);
    m_toolTipIds.clear();
}

void CWinCanvas::DestroyToolTips()
{
    if (m_toolTipWindow == nullptr)
        return;
    // Tools are removed while the window still exists, and only then does the reset destroy it.
    RemoveAllToolTips();
    m_toolTipWindow.reset();
}

void CWinCanvas::ActivateToolTips(bool activate)
{
    if (SpoilLayer())
        return;
    if (m_toolTipWindow != nullptr)
        ::SendMessageA(m_toolTipWindow.get(), TTM_ACTIVATE, activate ? TRUE : FALSE, 0);
}
