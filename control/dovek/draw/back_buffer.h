#pragma once

// The view's off-screen picture: the kernel renders into a bitmap section
// with the view palette's colours as its colour table, and a paint that
// finds the view clean copies it to the window. Vector primitives reach the
// section through its memory device context, raster runs straight through
// its pixels (dibloaf.h). Printing renders its bands through the same
// object, at 1, 4 or 8 bits per pixel.

#include <windows.h>

#include <cstdint>
#include <memory>

class CViewPalette;
class CVuiViewport;

// A bottom-up device-independent bitmap section of 1, 4 or 8 bits per pixel,
// rows padded to 4 bytes: screen row y lies at (height - 1 - y) * stride.
class CDibSection
{
public:
    // The most pixels a section has each way (the raster writers' limit).
    static constexpr int kMaxSide = 32767;

    CDibSection() = default;
    ~CDibSection();
    CDibSection(const CDibSection&) = delete;
    CDibSection& operator=(const CDibSection&) = delete;

    // Takes the size, the first colors (at most 256; the rest of the table
    // 0) and the force flag; the colour count becomes 2 (1 bit) for at most
    // 2 colours without force, 256 (8 bits) with force or above 16, else 16.
    // 1.
    int SetFormat(int width, int height, int colorCount, const RGBQUAD* colors, int force8Bits);
    // The colour count a section of colorCount colours gets: 2, 16 or 256.
    static int ColorCountFor(int colorCount, int force8Bits);
    // Bytes of the pixels at the format's depth.
    int64_t BitsSize() const;
    // Bytes a section of the format needs: pixels, colour table and header.
    int64_t TotalSize() const;
    // Makes the bitmap of the format (the old one deleted); 0 on failure,
    // with a trace.
    int Create(HDC dc);
    // Fills the rectangle (right and bottom excluded) with the colour-table
    // index nearest to the colour; 1.
    int FillRect(HDC dc, const RECT& rect, COLORREF color);
    // Puts colours into the table from index start on, in the bitmap too.
    int SetColorTable(HDC dc, int start, int count, const RGBQUAD* colors);
    // Deletes the bitmap and its information.
    void Destroy();

    HBITMAP GetBitmap() const { return m_bitmap; }
    uint8_t* GetBits() const { return m_bits; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetColorCount() const { return m_colorCount; }
    int GetDepthCode() const { return m_depthCode; } // 0 1 bit, 1 4 bits, 2 8 bits
    int GetBitsPerPixel() const { return m_bitsPerPixel; }
    int64_t GetStride() const;
    const RGBQUAD* GetColorTable() const { return m_colorTable; }

private:
    struct BitmapInfo
    {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    };

    HBITMAP m_bitmap = nullptr;
    std::unique_ptr<BitmapInfo> m_info;
    uint8_t* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_colorCount = 2;
    int m_depthCode = 0;
    uint16_t m_bitsPerPixel = 1;
    RGBQUAD m_colorTable[256] = {};
    int m_force8Bits = 1;
};

class CBackBuffer
{
public:
    CBackBuffer() = default;
    virtual ~CBackBuffer();
    CBackBuffer(const CBackBuffer&) = delete;
    CBackBuffer& operator=(const CBackBuffer&) = delete;

    // Readies the buffer for a rendering of the viewport into rect: a new
    // memory device context compatible with target, the section made again
    // when the rectangle, the palette's colours or its count changed or
    // force is set, the palette selected (as a foreground palette when
    // foregroundPalette is set), the host record's device context pointed
    // at the buffer and the raster target at the section. 1, or 0 when it
    // cannot be made or the rectangle is empty or wider or higher than
    // CDibSection::kMaxSide.
    int Prepare(CVuiViewport* viewport, HDC target, const RECT& rect, int parseMode, int foregroundPalette,
                int force, int clearWithBrush, int force8Bits);
    // Clears rect with the background colour when asked (a brush or the
    // section's pixels, as prepared), then has the kernel render; the
    // kernel's result. Colours the kernel met for the first time while
    // rendering go into the section's table, and the rectangle is rendered
    // once more, unless the caller prepares the buffer again and renders
    // anyway (takeNewColours false: the preparation takes them in).
    int Render(const RECT& rect, int* status, int clear, bool takeNewColours = true);
    int EndRender() { return 1; }
    // Copies rect of the buffer to the same place on the target.
    BOOL Blit(HDC target, const RECT& rect);

    int IsDirty() const { return m_dirty; }
    HDC GetDC() const { return m_dc; }
    CDibSection* GetSection() const { return m_section.get(); }
    int GetColorCount() const { return m_colorCount; }
    COLORREF GetBackgroundColor() const { return m_backgroundColor; }

private:
    // Makes the section for the palette and selects it; false on failure.
    bool MakeSection(CViewPalette& palette);
    void PointRasterTarget();
    void DeleteDC();

    RECT m_rect = {-1, -1, -1, -1};
    std::unique_ptr<CDibSection> m_section;
    HDC m_dc = nullptr;
    CVuiViewport* m_viewport = nullptr;
    int m_parseMode = 1;
    int m_dirty = 1;
    int m_lastColorCount = -1;
    COLORREF m_backgroundColor = 0;
    int m_force8Bits = 0;
    int m_clearWithBrush = 0;
    int m_contextMade = 0;
    int m_colorCount = 0;
    HGDIOBJ m_replacedBitmap = nullptr;
};
