/*
 * Implements the off-screen bitmap that the kernel renders into and that is then copied to the
 * window. CDibSection holds a format, a colour table and the GDI bitmap section; SetFormat must
 * run before Create, which builds the header from that format. CBackBuffer owns one section and a
 * memory device context. Prepare makes the context, remakes the section only when something it
 * depends on changed, selects it, and points both the host record's context and the raster target
 * at it. Render then clears and has the kernel parse, and Blit copies the result out.
 */
#include "back_buffer.h"

#include "dibloaf.h"
#include "logical_palette_p.h"
#include "view_palette.h"
#include "vui_kernel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// ---- CDibSection ----

CDibSection::~CDibSection()
{
    Destroy();
}

int CDibSection::SetFormat(int width, int height, int colorCount, const RGBQUAD* colors, int force8Bits)
{
    m_width = width;
    m_height = height;
    m_force8Bits = force8Bits;
    // With no colour pointer nothing is taken and the table stays zeroed; at most kMaxTableEntries
    // entries are copied.
    int taken = colors ? std::clamp(colorCount, 0, CViewPalette::kMaxTableEntries) : 0;
    std::fill(std::begin(m_colorTable), std::end(m_colorTable), RGBQUAD{0, 0, 0, 0});
    std::copy_n(colors ? colors : m_colorTable, taken, m_colorTable);
    m_colorCount = ColorCountFor(colorCount, force8Bits);
    m_depthCode = m_colorCount == 2 ? RASTER_DEPTH_1 : m_colorCount == 16 ? RASTER_DEPTH_4 : RASTER_DEPTH_8;
    m_bitsPerPixel = uint16_t(m_colorCount == 2 ? 1 : m_colorCount == 16 ? 4 : 8);
    return 1;
}

int CDibSection::ColorCountFor(int colorCount, int force8Bits)
{
    if (!force8Bits && colorCount <= 2)
        return 2;
    // For example, 2 colours give 2, 3 to 16 give 16, and 17 or more give 256; a set force flag
    // always gives 256.
    return force8Bits || colorCount > 16 ? 256 : 16;
}

int64_t CDibSection::GetStride() const
{
    // Rows are padded to 32 bits. A width of 100 at 4 bits is 400 bits, and (400 + 31) / 32 = 13
    // words, or 52 bytes. A negative width counts as 0.
    return (std::max<int64_t>(m_width, 0) * m_bitsPerPixel + 31) / 32 * 4;
}

int64_t CDibSection::BitsSize() const
{
    return GetStride() * std::max(m_height, 0);
}

int64_t CDibSection::TotalSize() const
{
    // Adds four bytes per colour-table entry and a fixed 44 bytes.
    return BitsSize() + int64_t(m_colorCount) * 4 + 44;
}

int CDibSection::Create(HDC dc)
{
    auto info = std::make_unique<BitmapInfo>();
    BITMAPINFOHEADER& h = info->header;
    h = {};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = m_width;
    h.biHeight = m_height;
    h.biPlanes = 1;
    h.biBitCount = m_bitsPerPixel;
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(std::min<int64_t>(BitsSize(), 0xFFFFFFFF));
    h.biClrUsed = DWORD(m_colorCount);
    std::copy_n(m_colorTable, m_colorCount, info->colors);
    if (m_bitmap)
    {
        // The raster writers may still point at these pixels, so they forget them before the
        // bitmap is deleted.
        ForgetRasterTarget(m_bits);
        ::DeleteObject(m_bitmap);
        m_bitmap = nullptr;
        m_bits = nullptr;
    }
    m_info = std::move(info);
    void* bits = nullptr;
    m_bitmap = ::CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(m_info.get()), DIB_RGB_COLORS,
                                  &bits, nullptr, 0);
    if (!m_bitmap)
    {
        char trace[80];
        std::snprintf(trace, sizeof trace, "CreateDIBSection() failed: GetLastError() = %d\n",
                      int(::GetLastError()));
        ::OutputDebugStringA(trace);
        return 0;
    }
    m_bits = static_cast<uint8_t*>(bits);
    return 1;
}

int CDibSection::FillRect(HDC, const RECT& rect, COLORREF color)
{
    if (!m_bitmap)
        return 1;
    HPALETTE table = CreateLogicalPalette(m_colorTable, m_colorCount);
    UINT nearest = table ? ::GetNearestPaletteIndex(table, color) : 0;
    int index = nearest == CLR_INVALID ? 0 : int(nearest);
    int stride = int(GetStride());
    RasterTarget saved = GetRasterTarget();
    // At 1 bit the span writers write ink, so the background says which bit.
    int background = m_depthCode == RASTER_DEPTH_1 ? (index == 0 ? 1 : 0) : index;
    // The raster target is switched to this section for the fill; the previous target is held in
    // saved.
    SetRasterTarget(m_depthCode, m_bits, stride, m_width, m_height, background, 0, m_bitmap);
    DrawRecord record{};
    record.colorIndex = record.colorIndexCopy = index;
    record.fill = 1;
    record.shape.rect = {int(rect.left), int(rect.top), int(rect.right), int(rect.bottom)};
    FillRectInRaster(&record);
    // A fill into another section than the target leaves the target alone.
    if (m_depthCode == RASTER_DEPTH_1)
        SetRasterTarget(m_depthCode, m_bits, stride, m_width, m_height, index, 0, m_bitmap);
    else
        RestoreRasterTarget(saved);
    if (table)
        ::DeleteObject(table);
    return 1;
}

int CDibSection::SetColorTable(HDC dc, int start, int count, const RGBQUAD* colors)
{
    // Returns the number of colours copied. For example, start 250 with count 10 in a 256-colour
    // section copies 6.
    if (!colors || start < 0 || start >= m_colorCount || count <= 0)
        return 0;
    int n = std::min(count, m_colorCount - start);
    std::copy_n(colors, n, m_colorTable + start);
    if (m_info)
        std::copy_n(colors, n, m_info->colors + start);
    if (m_bitmap)
        ::SetDIBColorTable(dc, UINT(start), UINT(n), colors);
    return n;
}

void CDibSection::Destroy()
{
    if (m_bitmap)
    {
        ForgetRasterTarget(m_bits);
        ::DeleteObject(m_bitmap);
    }
    m_bitmap = nullptr;
    m_bits = nullptr;
    m_info.reset();
}

// ---- CBackBuffer ----

CBackBuffer::~CBackBuffer()
{
    if (m_contextMade)
        DeleteDC();
    if (m_section)
        m_section->Destroy();
}

void CBackBuffer::DeleteDC()
{
    if (!m_dc)
        return;
    if (m_replacedBitmap)
        ::SelectObject(m_dc, m_replacedBitmap);
    m_replacedBitmap = nullptr;
    ::DeleteDC(m_dc);
    m_dc = nullptr;
}

bool CBackBuffer::MakeSection(CViewPalette& palette)
{
    if (!m_section)
        m_section = std::make_unique<CDibSection>();
    // The size comes from m_rect, so m_rect must already hold the new rectangle.
    m_section->SetFormat(m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, palette.GetUsedCount(),
                         palette.GetRgbQuads(), m_force8Bits);
    if (!m_section->Create(m_dc))
    {
        m_lastColorCount = -1; // the next preparation tries again
        return false;
    }
    m_colorCount = m_section->GetColorCount();
    return true;
}

void CBackBuffer::PointRasterTarget()
{
    HostRecord* host = m_viewport->GetUserData();
    // The depth follows the colour count: 2 colours give 1 bit, 3 to 16 give 4 bits, and more give
    // 8.
    int depth = m_colorCount <= 2 ? RASTER_DEPTH_1 : m_colorCount > 16 ? RASTER_DEPTH_8 : RASTER_DEPTH_4;
    int height = m_section->GetHeight();
    SetRasterTarget(depth, m_section->GetBits(), int(m_section->BitsSize() / height), m_section->GetWidth(),
                    height, host ? host->backgroundIndex : 0, 0, m_section->GetBitmap());
}

int CBackBuffer::Prepare(CVuiViewport* viewport, HDC target, const RECT& rect, int parseMode,
                         int foregroundPalette, int force, int clearWithBrush, int force8Bits)
{
    HostRecord* host = viewport ? viewport->GetUserData() : nullptr;
    if (!host || !host->palette)
        return 0;
    // The raster writers hold sizes in 16 bits.
    int64_t width = int64_t(rect.right) - rect.left, height = int64_t(rect.bottom) - rect.top;
    if (width <= 0 || height <= 0 || width > CDibSection::kMaxSide || height > CDibSection::kMaxSide)
        return 0;
    CViewPalette& palette = *host->palette;
    m_force8Bits = force8Bits;
    m_clearWithBrush = clearWithBrush;

    int used = palette.GetUsedCount();
    int compared = std::min(used, CViewPalette::kMaxTableEntries);
    const RGBQUAD* colors = palette.GetRgbQuads();
    // Only the used entries are compared, capped at the table size; a palette with no used colours
    // counts as unchanged.
    bool sameColors = compared <= 0 || (colors && m_section &&
                                        std::memcmp(colors, m_section->GetColorTable(),
                                                    size_t(compared) * sizeof(RGBQUAD)) == 0);
    // The old section is kept only when it has a bitmap, the colours, rectangle and count all
    // match the last preparation, and force is 0. Anything else marks the buffer dirty.
    bool clean = m_section && m_section->GetBitmap() && sameColors && EqualRect(&rect, &m_rect) &&
                 used == m_lastColorCount && force == 0;
    m_dirty = clean ? 0 : 1;
    m_lastColorCount = used;
    m_viewport = viewport;
    m_rect = rect;
    m_parseMode = parseMode;

    // The hooks must not draw through the context about to go.
    if (host->dc == m_dc)
        host->dc = nullptr;
    DeleteDC();
    m_dc = ::CreateCompatibleDC(target);
    if (!m_dc)
        return 0;
    m_contextMade = 1;
    // The palette index of the background colour sits in the upper 32 bits of the viewport's
    // background value.
    m_backgroundColor = palette.GetColor(int(viewport->GetBackground() >> 32));

    if ((m_dirty || !m_section) && !MakeSection(palette))
        return 0;
    if (!palette.GetPalette())
        palette.CreatePalette();
    if (palette.GetPalette())
        ::SelectPalette(m_dc, palette.GetPalette(), foregroundPalette ? FALSE : TRUE);
    // The context's original bitmap is kept so it can be put back before the context goes.
    m_replacedBitmap = ::SelectObject(m_dc, m_section->GetBitmap());
    host->dc = m_dc;
    PointRasterTarget();
    return 1;
}

int CBackBuffer::Render(const RECT& rect, int* status, int clear, bool takeNewColours)
{
    if (!m_viewport || !m_dc || !m_section || !m_section->GetBitmap())
        return 0;
    auto pass = [&]
    {
        if (clear && m_clearWithBrush)
        {
            HBRUSH brush = ::CreateSolidBrush(m_backgroundColor);
            HGDIOBJ old = ::SelectObject(m_dc, brush);
            ::PatBlt(m_dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, PATCOPY);
            ::SelectObject(m_dc, old);
            ::DeleteObject(brush);
        }
        else if (clear)
        {
            m_section->FillRect(m_dc, rect, m_backgroundColor);
        }
        RECT copy = rect;
        return m_viewport->ParseImages(m_parseMode, status, &copy, 0);
    };
    int result = pass();
    if (!takeNewColours)
        return result;

    // The kernel maps the colours it has not met yet while it renders, after
    // the section's table was made: pens took the nearest old colour and
    // runs wrote indexes the table lacked. Take them in and render again.
    HostRecord* host = m_viewport->GetUserData();
    CViewPalette* palette = host ? host->palette : nullptr;
    // Nothing new was met when the used count has not grown past the count the section was made
    // for.
    if (!palette || palette->GetUsedCount() <= m_lastColorCount)
        return result;
    int used = palette->GetUsedCount();
    // If the depth still holds the colours, for example 10 grown to 14 in a 16-colour section,
    // only the table changes. Growing to 17 needs 256 entries and a new section.
    if (CDibSection::ColorCountFor(used, m_force8Bits) == m_colorCount)
    {
        m_section->SetColorTable(m_dc, 0, std::min(used, CViewPalette::kMaxTableEntries),
                                 palette->GetRgbQuads());
    }
    else
    {
        // More colours than the depth holds: a deeper section.
        ::SelectObject(m_dc, m_replacedBitmap);
        if (!MakeSection(*palette))
        {
            // The context already holds its original bitmap again, so nothing is left to put back.
            m_replacedBitmap = nullptr;
            return 0;
        }
        m_replacedBitmap = ::SelectObject(m_dc, m_section->GetBitmap());
        PointRasterTarget();
    }
    // Recorded so that a later Prepare does not count these colours as a change.
    m_lastColorCount = used;
    return pass();
}

BOOL CBackBuffer::Blit(HDC target, const RECT& rect)
{
    if (!m_dc)
        return FALSE;
    // The same rectangle is used on both sides, so buffer pixel (x, y) lands on target pixel (x,
    // y).
    return ::BitBlt(target, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, m_dc,
                    rect.left, rect.top, SRCCOPY);
}
