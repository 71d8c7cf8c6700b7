#pragma once

// The pictures inside an overlay image, drawn in list order for one
// request: the base of every overlay entity, and the raster entity that
// keeps a driver's scanlines run-length encoded and hands them, row by row
// or column by column, to the raster-run hooks of the kernel's drawing
// table (slots 31 to 34). A row whose encoding would take more room than
// its pixels packed is kept packed instead, and read as the runs it holds:
// an entity holds no more than its pixels packed, however finely its rows
// break up.
//
// Destinations and visible ranges are half-open, as every device rectangle
// is: a row or column at the right or bottom edge is not drawn.

#include <crvkrnl.h>

#include <cstdint>
#include <memory>
#include <vector>

class COverlayDrawRequest;

class COverlayEntity
{
public:
    enum Mode
    {
        kNotRaster = 0,
        kColorRaster = 1,
        kBiLevelRaster = 2,
    };

    virtual ~COverlayEntity() = default;
    virtual void Draw(COverlayDrawRequest& request);
    virtual void BeginDraw(COverlayDrawRequest& request);
    virtual void EndDraw(COverlayDrawRequest& request);

    int GetMode() const { return m_mode; }
    void SetMode(int mode) { m_mode = mode; }

protected:
    int m_mode = kNotRaster;
};

// One source row, encoded. The run lists it decodes are what the run hooks
// read, in increasing device positions: (start, end) pairs for a bi-level
// row, start, colour, start, colour, ..., end, 0 for a colour row, each
// ended by -1. A row that cannot reach the visible range decodes to nothing.
class CScanline
{
public:
    virtual ~CScanline() = default;
    // Copies the encoded bytes; a length of 0 stores the empty scanline.
    virtual void SetData(const uint8_t* bytes, int length);
    // The run list to the hook of its kind, when the table has one.
    virtual void EmitHorizontal(const VuiDrawHook* table, DrawRecord& record) const = 0;
    virtual void EmitVertical(const VuiDrawHook* table, DrawRecord& record) const = 0;
    // The row laid over the destination [destLow, destHigh) at scale device
    // pixels per source pixel, its first pixel at destLow (forward) or at
    // destHigh - 1 (backward), seen through [visibleLow, visibleHigh):
    // true when the list holds something to draw. Palette entries become
    // view-palette indexes through the colour map (none: kept).
    virtual bool DecodeForward(const uint8_t* colorMap, int destLow, int destHigh, int visibleLow,
                               int visibleHigh, double scale, std::vector<int>& runs) const = 0;
    virtual bool DecodeBackward(const uint8_t* colorMap, int destLow, int destHigh, int visibleLow,
                                int visibleHigh, double scale, std::vector<int>& runs) const = 0;

    const std::vector<uint8_t>& GetData() const { return m_data; }
    // Keeps the encoded row as its first width pixels packed instead of as
    // SetData would, when that takes less room: whether it did (nothing
    // changed when not). Packed rows hold their bits (bi-level, most
    // significant first, 1 ink) or, after where the runs end (32 bits),
    // their entries of 1, 2, 4 or 8 bits.
    virtual bool SetPacked(const uint8_t* bytes, int length, int width) = 0;
    // 0 for an encoded row, else its bits a pixel.
    int GetPackedBits() const { return m_packedBits; }
    int GetPackedWidth() const { return m_packedWidth; }

protected:
    virtual std::vector<uint8_t> EmptyData() const = 0;

    std::vector<uint8_t> m_data;
    int32_t m_packedWidth = 0;
    uint8_t m_packedBits = 0;
};

// Run lengths in source pixels, background first, alternating: a byte 0 to
// 253, or 254 and 16 bits, or 255 and 32 bits (little-endian); 0xFFFF ends.
class CBiLevelScanline : public CScanline
{
public:
    void EmitHorizontal(const VuiDrawHook* table, DrawRecord& record) const override;
    void EmitVertical(const VuiDrawHook* table, DrawRecord& record) const override;
    bool DecodeForward(const uint8_t* colorMap, int destLow, int destHigh, int visibleLow, int visibleHigh,
                       double scale, std::vector<int>& runs) const override;
    bool DecodeBackward(const uint8_t* colorMap, int destLow, int destHigh, int visibleLow, int visibleHigh,
                        double scale, std::vector<int>& runs) const override;
    bool SetPacked(const uint8_t* bytes, int length, int width) override;

protected:
    std::vector<uint8_t> EmptyData() const override { return {254, 0xFF, 0xFF}; }
};

// Records of a 16-bit run length and an 8-bit palette entry; a length of
// 0xFFFF ends.
class CColorScanline : public CScanline
{
public:
    void EmitHorizontal(const VuiDrawHook* table, DrawRecord& record) const override;
    void EmitVertical(const VuiDrawHook* table, DrawRecord& record) const override;
    bool DecodeForward(const uint8_t* colorMap, int destLow, int destHigh, int visibleLow, int visibleHigh,
                       double scale, std::vector<int>& runs) const override;
    bool DecodeBackward(const uint8_t* colorMap, int destLow, int destHigh, int visibleLow, int visibleHigh,
                        double scale, std::vector<int>& runs) const override;
    bool SetPacked(const uint8_t* bytes, int length, int width) override;

protected:
    std::vector<uint8_t> EmptyData() const override { return {0xFF, 0xFF, 0, 0}; }
};

class CRasterEntity : public COverlayEntity
{
public:
    // The raster driver's limits: past them a size is refused.
    static constexpr uint32_t kMaxSide = 100000;
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 30;

    // Bi-level, every source row drawn.
    CRasterEntity();

    // Appends a row in the encoding of the entity's mode, packed where that
    // takes less room. Rows past the size's count, which are never drawn,
    // are not kept, nor any of a raster whose size was refused.
    void AddScanline(const uint8_t* bytes, int length);
    // Sets the size; a size past the limits above is refused (IsRefused)
    // and keeps no row.
    void SetRasterSize(uint32_t pixelsPerScanline, uint32_t scanlineCount);
    bool IsRefused() const { return m_refused; }
    uint32_t GetScanlinePixelLength() const { return m_ScanlinePixelLength; }
    uint32_t GetNumScanlines() const { return m_NumScanlines; }
    const std::vector<std::unique_ptr<CScanline>>& GetScanlines() const { return m_scanlines; }
    // The memory the scanlines take.
    size_t HeldBytes() const;
    // 1: every source row that falls on a device row is drawn into it; 0:
    // the nearest one only; any other value draws nothing.
    void SetDrawAll(int drawAll) { m_drawAll = drawAll; }
    int GetDrawAll() const { return m_drawAll; }

    // The rows scaled onto the request's destination, within its clip,
    // turned by its orientation (1 to 3 quarter turns clockwise).
    void Draw(COverlayDrawRequest& request) override;

private:
    std::vector<std::unique_ptr<CScanline>> m_scanlines;
    bool m_refused = false;
    int m_drawAll = 1;
    uint32_t m_NumScanlines = 0;
    uint32_t m_ScanlinePixelLength = 0;
};
