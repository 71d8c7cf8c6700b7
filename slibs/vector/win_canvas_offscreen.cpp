// The Windows canvas: drawing one entity off screen and merging it back.
//
// A highlighted entity is drawn into a memory bitmap of the canvas colour
// and merged into the picture in one step: only where the picture shows the
// canvas colour, so that it lies behind the drawing's lines, or as a
// halftone through everything. An 8-bit or 1-bit DIB section is merged
// pixel by pixel, a 32-bit one's halftone by fills of the brush; any other
// picture, and other merges, through monochrome masks.

#include "win_canvas.h"

#include "win_canvas_p.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace
{

// Ternary raster operations beyond the named ones.
constexpr DWORD kDestAndNotSource = 0x00220326;
constexpr DWORD kDestAndPattern = 0x00A000C9;
// The brush where the source is all ones, the destination where it is all
// zeros: D xor (S and (P xor D)).
constexpr DWORD kBrushThroughMask = 0x00E20746;

// Pixels of one band when a transfer is retried in bands.
constexpr int64_t kBandPixels = 4096000;

BOOL GdiBlockTransfer(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                      DWORD rop)
{
    return ::BitBlt(dest, x, y, width, height, source, sourceX, sourceY, rop);
}

win_canvas_detail::BlockTransfer s_blockTransfer = GdiBlockTransfer;

LONG AlignDown8(LONG value)
{
    return value - (((value % 8) + 8) % 8);
}

// A memory context holding a 1-bit copy of an area of another context: white
// where the source shows its background colour, black elsewhere.
class CMonoMask
{
public:
    CMonoMask(HDC source, int x, int y, int width, int height)
    {
        m_dc = ::CreateCompatibleDC(source);
        m_bitmap = ::CreateBitmap(width, height, 1, 1, nullptr);
        if (m_dc == nullptr || m_bitmap == nullptr)
            return;
        m_oldBitmap = ::SelectObject(m_dc, m_bitmap);
        ::SetMapMode(m_dc, ::GetMapMode(source));
        struct
        {
            WORD version;
            WORD count;
            PALETTEENTRY entries[2];
        } twoColours = {0x300, 2, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
        m_palette = ::CreatePalette(reinterpret_cast<const LOGPALETTE*>(&twoColours));
        if (m_palette != nullptr)
            m_oldPalette = ::SelectPalette(m_dc, m_palette, FALSE);
        m_made = m_oldBitmap != nullptr && ::BitBlt(m_dc, 0, 0, width, height, source, x, y, SRCCOPY);
    }
    ~CMonoMask()
    {
        if (m_dc != nullptr)
        {
            if (m_oldPalette != nullptr)
                ::SelectPalette(m_dc, m_oldPalette, FALSE);
            if (m_oldBitmap != nullptr)
                ::SelectObject(m_dc, m_oldBitmap);
            ::DeleteDC(m_dc);
        }
        if (m_palette != nullptr)
            ::DeleteObject(m_palette);
        if (m_bitmap != nullptr)
            ::DeleteObject(m_bitmap);
    }
    CMonoMask(const CMonoMask&) = delete;
    CMonoMask& operator=(const CMonoMask&) = delete;

    bool Made() const { return m_made; }
    HDC DC() const { return m_dc; }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    HPALETTE m_palette = nullptr;
    HPALETTE m_oldPalette = nullptr;
    bool m_made = false;
};

// The halftone patterns: 8 rows of 8 pixels, each row padded to 16 bits, a
// set bit where the picture comes through; solid, or every fourth column.
constexpr BYTE kSolidRows[16] = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
constexpr BYTE kSparseRows[16] = {0x88, 0, 0x88, 0, 0x88, 0, 0x88, 0, 0x88, 0, 0x88, 0, 0x88, 0, 0x88, 0};

// Every row of a pattern is the same, which the merge by fills relies on.
constexpr bool RowsAlike(const BYTE (&rows)[16])
{
    for (int i = 2; i < 16; i += 2)
        if (rows[i] != rows[0])
            return false;
    return true;
}
static_assert(RowsAlike(kSolidRows) && RowsAlike(kSparseRows));

// The window mask becomes: where the picture is drawn, in the halftone
// pattern.
bool ApplyHalftone(const CMonoMask& window, const CMonoMask& picture, int width, int height, bool solid)
{
    HBITMAP pattern = ::CreateBitmap(8, 8, 1, 1, solid ? kSolidRows : kSparseRows);
    HBRUSH brush = pattern != nullptr ? ::CreatePatternBrush(pattern) : nullptr;
    bool done = brush != nullptr;
    if (done)
    {
        HGDIOBJ oldBrush = ::SelectObject(window.DC(), brush);
        done =
            win_canvas_detail::SafeBitBlt(window.DC(), 0, 0, width, height, nullptr, 0, 0, WHITENESS) &&
            win_canvas_detail::SafeBitBlt(window.DC(), 0, 0, width, height, picture.DC(), 0, 0,
                                          kDestAndNotSource) &&
            win_canvas_detail::SafeBitBlt(window.DC(), 0, 0, width, height, nullptr, 0, 0, kDestAndPattern);
        ::SelectObject(window.DC(), oldBrush);
    }
    if (brush != nullptr)
        ::DeleteObject(brush);
    if (pattern != nullptr)
        ::DeleteObject(pattern);
    return done;
}

// The pixel memory of a DIB section, row by row from the top.
struct CDibRows
{
    BYTE* bits = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    int64_t stride = 0;
    bool bottomUp = false;
    int depth = 0;

    bool Read(HGDIOBJ bitmap)
    {
        DIBSECTION section;
        if (bitmap == nullptr ||
            ::GetObject(bitmap, sizeof section, &section) != static_cast<int>(sizeof section) ||
            section.dsBm.bmBits == nullptr)
            return false;
        bits = static_cast<BYTE*>(section.dsBm.bmBits);
        width = section.dsBm.bmWidth;
        height = std::abs(int64_t{section.dsBm.bmHeight});
        stride = section.dsBm.bmWidthBytes;
        bottomUp = section.dsBmih.biHeight > 0;
        depth = section.dsBm.bmBitsPixel;
        return true;
    }
    BYTE* Row(int64_t y) const { return bits + (bottomUp ? height - 1 - y : y) * stride; }
};

} // namespace

namespace win_canvas_detail
{

BlockTransfer SetBlockTransfer(BlockTransfer transfer)
{
    const BlockTransfer previous = s_blockTransfer;
    s_blockTransfer = transfer != nullptr ? transfer : GdiBlockTransfer;
    return previous;
}

// GDI does not say here why a transfer failed. Memory is the one cause that
// smaller transfers can cure, so every failure is tried again in bands.
bool SafeBitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                DWORD rop)
{
    if (s_blockTransfer(dest, x, y, width, height, source, sourceX, sourceY, rop))
        return true;
    if (width <= 0 || height <= 0)
        return false;
    const int64_t pixels = int64_t{width} * height;
    const int64_t bands = std::max<int64_t>(2, (pixels + kBandPixels - 1) / kBandPixels);
    const int rows = static_cast<int>((height + bands - 1) / bands);
    bool done = true;
    for (int top = 0; top < height; top += rows)
    {
        const int band = std::min(rows, height - top);
        done = s_blockTransfer(dest, x, y + top, width, band, source, sourceX, sourceY + top, rop) && done;
    }
    return done;
}

} // namespace win_canvas_detail

bool CWinCanvas::TakeKeptOffscreen(int width, int height)
{
    CKeptOffscreen& kept = m_keptOffscreen;
    // Made like the context it was made for.
    if (kept.dc != nullptr && kept.window != m_hdc)
        ForgetKeptOffscreen();
    if (kept.dc == nullptr)
    {
        if ((kept.dc = ::CreateCompatibleDC(m_hdc)) == nullptr)
            return false;
        kept.window = m_hdc;
    }
    if (kept.width < width || kept.height < height)
    {
        const int keptWidth = std::max(kept.width, width);
        const int keptHeight = std::max(kept.height, height);
        HBITMAP picture = ::CreateCompatibleBitmap(m_hdc, keptWidth, keptHeight);
        HGDIOBJ replaced = picture != nullptr ? ::SelectObject(kept.dc, picture) : nullptr;
        if (replaced == nullptr)
        {
            if (picture != nullptr)
                ::DeleteObject(picture);
            return false;
        }
        if (kept.picture != nullptr)
            ::DeleteObject(replaced);
        else
            kept.firstBitmap = replaced;
        kept.picture = picture;
        kept.width = keptWidth;
        kept.height = keptHeight;
        // A palette picture takes the colour table the window has when it
        // is made: it serves one level only.
        BITMAP made = {};
        kept.keep =
            ::GetObject(picture, sizeof made, &made) == static_cast<int>(sizeof made) && made.bmBitsPixel > 8;
    }
    const COLORREF paperColor = m_backgroundColor.ColorRef();
    if (kept.paper != nullptr && kept.paperColor != paperColor)
    {
        ::DeleteObject(kept.paper);
        kept.paper = nullptr;
    }
    if (kept.paper == nullptr && (kept.paper = ::CreateSolidBrush(paperColor)) != nullptr)
        kept.paperColor = paperColor;
    if (kept.parkedPen == nullptr)
        kept.parkedPen = ::CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    return kept.paper != nullptr && kept.parkedPen != nullptr;
}

void CWinCanvas::ForgetKeptOffscreen()
{
    CKeptOffscreen& kept = m_keptOffscreen;
    if (m_offscreenDC != nullptr)
    {
        // The level open draws with them: its end deletes them.
        kept.keep = false;
        return;
    }
    if (kept.dc != nullptr)
    {
        if (kept.picture != nullptr)
        {
            ::SelectObject(kept.dc, kept.firstBitmap);
            ::DeleteObject(kept.picture);
        }
        ::DeleteDC(kept.dc);
    }
    if (kept.paper != nullptr)
        ::DeleteObject(kept.paper);
    if (kept.parkedPen != nullptr)
        ::DeleteObject(kept.parkedPen);
    kept = CKeptOffscreen();
}

void CWinCanvas::BeginOffscreen(const CDRect& rect)
{
    // One level only. An entity that brackets part of its own drawing (the
    // shadow of a changemark) while the controller brackets the whole of it
    // draws into the level already open.
    if (++m_offscreenDepth != 1)
        return;

    m_offscreenActive = true;
    m_savedGraphicsMode = m_graphicsMode;
    if (rect.Width() == 0.0 || rect.Height() == 0.0)
        return;
    if (m_graphicsMode == GM_ADVANCED)
    {
        ::ModifyWorldTransform(m_hdc, nullptr, MWT_IDENTITY);
        m_savedGraphicsMode = ::SetGraphicsMode(m_hdc, GM_COMPATIBLE);
        m_graphicsMode = GM_COMPATIBLE;
    }

    RECT clip = {0, 0, 0, 0};
    const int clipKind = ::GetClipBox(m_hdc, &clip);
    // The area where the entity lands, turned by a pushed transform.
    const RECT mapped = TransformDeviceRect(WorldToDevice(rect)).ToRECT();
    RECT area = {std::max(clip.left, mapped.left), std::max(clip.top, mapped.top),
                 std::min(clip.right, mapped.right), std::min(clip.bottom, mapped.bottom)};
    if (clipKind == ERROR || clipKind == NULLREGION || area.left >= area.right || area.top >= area.bottom)
        return;
    // Whole bytes of a 1-bit picture, and the phase of every pattern.
    area.left = AlignDown8(area.left);
    area.top = AlignDown8(area.top);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;

    // A level takes what the last one of the paint left, as it was made.
    if (!TakeKeptOffscreen(width, height))
        return;
    HDC memory = m_keptOffscreen.dc;
    ::SaveDC(memory);
    ::SetBkColor(memory, ::GetBkColor(m_hdc));
    ::SetViewportOrgEx(memory, -area.left, -area.top, nullptr);
    ::IntersectClipRect(memory, area.left, area.top, area.right, area.bottom);
    RECT box = {0, 0, 0, 0};
    ::GetClipBox(memory, &box);
    ::FillRect(memory, &box, m_keptOffscreen.paper);

    // The pen and brush drawing goes on with move into the memory context;
    // the window holds parked ones meanwhile.
    HGDIOBJ brush = ::SelectObject(m_hdc, m_keptOffscreen.paper);
    ::SetBrushOrgEx(memory, -area.left, -area.top, nullptr);
    m_offscreenBrush = ::SelectObject(memory, brush);
    HGDIOBJ pen = ::SelectObject(m_hdc, m_keptOffscreen.parkedPen);
    m_offscreenPen = ::SelectObject(memory, pen);

    m_offscreenRect = area;
    m_offscreenWidth = width;
    m_offscreenHeight = height;
    m_offscreenDC = memory;
    std::swap(m_hdc, m_offscreenDC);
}

void CWinCanvas::EndOffscreen(bool halftone)
{
    // Nothing open: a stray end must not swallow the pairs after it.
    if (m_offscreenDepth == 0)
        return;
    if (--m_offscreenDepth != 0)
        return;

    m_offscreenActive = false;
    if (m_offscreenDC != nullptr)
    {
        std::swap(m_hdc, m_offscreenDC);
        HDC memory = m_offscreenDC;
        HGDIOBJ brush = ::SelectObject(memory, m_offscreenBrush);
        HGDIOBJ pen = ::SelectObject(memory, m_offscreenPen);
        ::SelectObject(m_hdc, brush);
        ::SelectObject(m_hdc, pen);

        if (!MergeIntoDib(halftone) && !(halftone && MergeHalftoneByFills()))
            MergeThroughMasks(halftone);

        // Back as it was taken, for the next level of the paint.
        ::RestoreDC(memory, -1);
        m_offscreenDC = nullptr;
        m_offscreenBrush = nullptr;
        m_offscreenPen = nullptr;
    }
    // Outside a paint, and for a palette picture, nothing is kept.
    if (!m_keptBrushes.active || !m_keptOffscreen.keep)
        ForgetKeptOffscreen();

    // The host's context goes back to the mode it was found in, also when
    // no area was found.
    if (m_savedGraphicsMode == GM_ADVANCED && m_graphicsMode != GM_ADVANCED)
    {
        ::SetGraphicsMode(m_hdc, GM_ADVANCED);
        m_graphicsMode = GM_ADVANCED;
        if (!m_transformStack.empty())
            ::SetWorldTransform(m_hdc, &m_transformStack.back());
    }
    m_offscreenRect = {0, 0, 0, 0};
    m_offscreenWidth = 0;
    m_offscreenHeight = 0;
}

bool CWinCanvas::MergeIntoDib(bool halftone)
{
    // The picture is made like the window: its depth tells the window's
    // without handing out the window's pixels, which would spoil a layer.
    CDibRows picture;
    if (!picture.Read(::GetCurrentObject(m_offscreenDC, OBJ_BITMAP)) || (picture.depth != 8 && picture.depth != 1))
        return false;
    CDibRows window;
    // Other depths go through the masks, which serve every picture.
    if (!window.Read(::GetCurrentObject(m_hdc, OBJ_BITMAP)) || picture.depth != window.depth)
        return false;

    RECT clip = {0, 0, 0, 0};
    const int clipKind = ::GetClipBox(m_hdc, &clip);
    if (clipKind == ERROR)
        return false;
    if (clipKind == NULLREGION)
        return true;
    const RECT& rect = m_offscreenRect;
    const int64_t left = std::max<int64_t>({rect.left, clip.left, 0});
    const int64_t top = std::max<int64_t>({rect.top, clip.top, 0});
    const int64_t right =
        std::min<int64_t>({rect.right, clip.right, window.width, int64_t{rect.left} + picture.width});
    const int64_t bottom =
        std::min<int64_t>({rect.bottom, clip.bottom, window.height, int64_t{rect.top} + picture.height});
    if (left >= right || top >= bottom)
        return true;

    ::GdiFlush();
    if (window.depth == 8)
    {
        RGBQUAD colours[256];
        const UINT count = ::GetDIBColorTable(m_hdc, 0, 256, colours);
        BYTE key = 15;
        for (UINT i = 0; i < count; ++i)
        {
            if (colours[i].rgbRed == m_backgroundColor.Red() &&
                colours[i].rgbGreen == m_backgroundColor.Green() &&
                colours[i].rgbBlue == m_backgroundColor.Blue())
            {
                key = static_cast<BYTE>(i);
                break;
            }
        }
        for (int64_t y = top; y < bottom; ++y)
        {
            BYTE* into = window.Row(y);
            const BYTE* from = picture.Row(y - rect.top);
            if (halftone)
            {
                // A checkerboard fixed to the window, whatever the area.
                for (int64_t x = left + ((left + y) & 1); x < right; x += 2)
                {
                    if (from[x - rect.left] != key)
                        into[x] = from[x - rect.left];
                }
            }
            else
            {
                for (int64_t x = left; x < right; ++x)
                {
                    if (into[x] == key)
                        into[x] = from[x - rect.left];
                }
            }
        }
        return true;
    }

    // 1 bit: the picture's drawn pixels darken every other window pixel.
    // The area's left is a whole byte of the picture.
    for (int64_t y = top; y < bottom; ++y)
    {
        BYTE* into = window.Row(y);
        const BYTE* from = picture.Row(y - rect.top);
        const BYTE pattern = (y & 1) == 0 ? 0x55 : 0xAA;
        for (int64_t byte = left / 8; byte * 8 < right; ++byte)
        {
            const BYTE drawn = from[byte - rect.left / 8];
            if (drawn == 0xFF)
                continue;
            BYTE inside = 0xFF;
            if (byte * 8 < left)
                inside &= static_cast<BYTE>(0xFF >> (left - byte * 8));
            if (byte * 8 + 8 > right)
                inside &= static_cast<BYTE>(0xFF << (byte * 8 + 8 - right));
            into[byte] &= static_cast<BYTE>((drawn | pattern) | ~inside);
        }
    }
    return true;
}

bool CWinCanvas::MergeHalftoneByFills()
{
    // The masks lay the pattern in the window's logical units: here they
    // are its pixels, moved at most.
    if (!m_drawsAtOnce || ::GetMapMode(m_hdc) != MM_TEXT)
        return false;
    CDibRows picture;
    if (!picture.Read(::GetCurrentObject(m_offscreenDC, OBJ_BITMAP)) || picture.depth != 32)
        return false;
    // The picture's pixels of the memory context's background colour count
    // as not drawn; a palette's colour is left to the masks.
    const COLORREF background = ::GetBkColor(m_offscreenDC);
    if ((background >> 24) == 0x01 || (background >> 24) == 0x10)
        return false;
    const uint32_t paper = uint32_t{GetRValue(background)} << 16 | uint32_t{GetGValue(background)} << 8 |
                           GetBValue(background);
    // The masks' transfer paints a solid brush, or black for none; other
    // brushes lay patterns of their own.
    HGDIOBJ brush = ::GetCurrentObject(m_hdc, OBJ_BRUSH);
    LOGBRUSH logBrush = {};
    if (brush == nullptr || ::GetObject(brush, sizeof logBrush, &logBrush) != static_cast<int>(sizeof logBrush))
        return false;
    if (logBrush.lbStyle == BS_NULL)
        brush = ::GetStockObject(BLACK_BRUSH);
    else if (logBrush.lbStyle != BS_SOLID)
        return false;

    // The runs of drawn pixels in the pattern, row by row, in the window's
    // logical units; rows that repeat the one above make one band. The
    // pattern's rows are all alike.
    const BYTE through = (m_solidHalftone ? kSolidRows : kSparseRows)[0];
    const int64_t width = std::min<int64_t>(m_offscreenWidth, picture.width);
    const int64_t height = std::min<int64_t>(m_offscreenHeight, picture.height);
    const LONG left = m_offscreenRect.left;
    const LONG top = m_offscreenRect.top;
    std::vector<RECT> rects;
    size_t band = 0;
    std::vector<std::pair<LONG, LONG>> runs;
    std::vector<std::pair<LONG, LONG>> previous;
    const uint32_t* above = nullptr;
    ::GdiFlush();
    for (int64_t y = 0; y < height; ++y)
    {
        const auto* row = reinterpret_cast<const uint32_t*>(picture.Row(y));
        // A row of the pixels above has their runs.
        const bool repeats =
            above != nullptr && std::memcmp(row, above, static_cast<size_t>(width) * sizeof(uint32_t)) == 0;
        above = row;
        if (repeats)
        {
            if (!previous.empty())
                for (size_t i = band; i < rects.size(); ++i)
                    ++rects[i].bottom;
            continue;
        }
        runs.clear();
        for (int64_t x = 0; x < width;)
        {
            while (x < width && ((row[x] & 0xFFFFFF) == paper || ((through >> (7 - x % 8)) & 1) == 0))
                ++x;
            const int64_t start = x;
            while (x < width && (row[x] & 0xFFFFFF) != paper && ((through >> (7 - x % 8)) & 1) != 0)
                ++x;
            if (x > start)
                runs.emplace_back(static_cast<LONG>(left + start), static_cast<LONG>(left + x));
        }
        if (!runs.empty() && runs == previous)
        {
            for (size_t i = band; i < rects.size(); ++i)
                ++rects[i].bottom;
            continue;
        }
        band = rects.size();
        for (const auto& [from, to] : runs)
            rects.push_back({from, static_cast<LONG>(top + y), to, static_cast<LONG>(top + y + 1)});
        std::swap(runs, previous);
    }
    // Each rectangle filled with the brush as the masks' transfer paints it.
    for (const RECT& rect : rects)
        if (::FillRect(m_hdc, &rect, static_cast<HBRUSH>(brush)) == 0)
            return false;
    return true;
}

void CWinCanvas::MergeThroughMasks(bool halftone)
{
    const int left = m_offscreenRect.left;
    const int top = m_offscreenRect.top;
    const int width = m_offscreenWidth;
    const int height = m_offscreenHeight;
    const CMonoMask window(m_hdc, left, top, width, height);
    const CMonoMask picture(m_offscreenDC, left, top, width, height);
    if (!window.Made() || !picture.Made())
        return;
    // The window mask: where the window shows the canvas colour and the
    // picture does not; with halftone, where the picture is drawn, in the
    // pattern.
    const bool masked = halftone ? ApplyHalftone(window, picture, width, height, m_solidHalftone)
                                 : win_canvas_detail::SafeBitBlt(window.DC(), 0, 0, width, height,
                                                                 picture.DC(), 0, 0, kDestAndNotSource);
    if (!masked)
        return;
    // White and black make the mask's ones all ones and its zeros all zeros.
    const COLORREF background = ::SetBkColor(m_hdc, RGB(255, 255, 255));
    const COLORREF text = ::SetTextColor(m_hdc, RGB(0, 0, 0));
    win_canvas_detail::SafeBitBlt(m_hdc, left, top, width, height, window.DC(), 0, 0, kBrushThroughMask);
    ::SetTextColor(m_hdc, text);
    ::SetBkColor(m_hdc, background);
}
