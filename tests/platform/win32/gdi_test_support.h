/*
 * Gives pixel tests a memory device context that draws into a DIB section whose bits the test
 * reads and writes directly, along with scoped selection of GDI objects and a helper that clips to
 * two boxes. Dib creates the context and the bitmap together, selects the bitmap in, and undoes
 * both in reverse order when destroyed. Row maps a top-to-bottom y to the stored row for either
 * orientation. At and Put decode or encode one pixel by bit depth, and Clear, Snapshot, Where,
 * Count and Ink are built on them. Selected owns the object it selects and deletes it after
 * restoring the previous one.
 */
#pragma once

// A memory device context over a DIB section, for tests that look at pixels.

#include "standin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// A file of the test's own in the temporary folder, named for this process.
inline std::string GdiTempPath(const std::string& name)
{
    // An unset or empty TMPDIR falls back to /tmp, and the process id keeps concurrent runs apart:
    // name "out" in process 123 gives /tmp/out-123.
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name + "-" + std::to_string(getpid());
}

// Owns a DC, a DIB section and the selection between them; At and Put handle 32, 24, 8 and 4 bpp
// by name and treat any other depth as 1 bpp.
struct Dib
{
    // bpp 1, 4 or 8 get a grey ramp colour table unless a table is given.
    Dib(int width, int height, int bpp = 32, bool topDown = true, std::vector<RGBQUAD> table = {})
        : w(width), h(height), bpp(bpp), topDown(topDown)
    {
        // The header plus room for a full 256-entry colour table, so a given table must hold at
        // most 256 entries.
        std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
        bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi->bmiHeader.biWidth = width;
        // A negative height asks for a top-down bitmap with row 0 first in memory; Row reads the
        // same flag to address rows.
        bmi->bmiHeader.biHeight = topDown ? -height : height;
        bmi->bmiHeader.biPlanes = 1;
        bmi->bmiHeader.biBitCount = WORD(bpp);
        bmi->bmiHeader.biCompression = BI_RGB;
        if (bpp <= 8)
        {
            int n = 1 << bpp;
            if (table.empty())
            {
                for (int i = 0; i < n; ++i)
                {
                    // The ramp spreads 0..255 evenly: at 4 bpp n is 16 and entry i is i * 17, and
                    // at 1 bpp the two entries are 0 and 255.
                    BYTE v = BYTE(n == 1 ? 0 : i * 255 / (n - 1));
                    table.push_back({v, v, v, 0});
                }
            }
            // biClrUsed records only the entries given, which may be fewer than 1 << bpp, as with
            // a 16-entry table at 8 bpp.
            bmi->bmiHeader.biClrUsed = DWORD(table.size());
            std::memcpy(bmi->bmiColors, table.data(), table.size() * sizeof(RGBQUAD));
        }
        dc = CreateCompatibleDC(nullptr);
        // bits receives the address of the pixel memory, which At and Put then address directly.
        bitmap = CreateDIBSection(dc, bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        // old keeps the DC's original bitmap so the destructor can put it back before deleting
        // this one.
        old = SelectObject(dc, bitmap);
        // Rows are padded to whole 32-bit words: width 10 at 4 bpp is 40 bits, rounded up to 64,
        // which is 8 bytes.
        stride = ((width * bpp + 31) / 32) * 4;
    }
    ~Dib()
    {
        // The bitmap is deselected first, because a bitmap still selected into a DC cannot be
        // deleted.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    // y counts from the top in either orientation; a bottom-up bitmap stores its top row last, at
    // h - 1 - y.
    uint8_t* Row(int y) const { return bits + (topDown ? y : h - 1 - y) * stride; }
    // Raw pixel value: 0x00RRGGBB at 32 bpp, the index at 1, 4 and 8 bpp.
    uint32_t At(int x, int y) const
    {
        const uint8_t* row = Row(y);
        switch (bpp)
        {
            case 32:
                // The top byte is masked off so a 32 bpp pixel compares as 0x00RRGGBB whatever its
                // alpha byte holds.
                return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
            case 24:
                return row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
            case 8:
                return row[x];
            case 4:
                // An even x is the high nibble and an odd x is the low one.
                return (x & 1) ? row[x / 2] & 0xF : row[x / 2] >> 4;
            default:
                // At 1 bpp, bit 7 of each byte is the leftmost of its eight pixels.
                return (row[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    // Goes through Put, so at 1, 4 and 8 bpp the value is a colour table index.
    void Clear(uint32_t value)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Put(x, y, value);
    }
    void Put(int x, int y, uint32_t value)
    {
        uint8_t* row = Row(y);
        switch (bpp)
        {
            case 32:
                reinterpret_cast<uint32_t*>(row)[x] = value;
                break;
            case 24:
                row[3 * x] = uint8_t(value);
                row[3 * x + 1] = uint8_t(value >> 8);
                row[3 * x + 2] = uint8_t(value >> 16);
                break;
            case 8:
                row[x] = uint8_t(value);
                break;
            case 4:
                // Only this pixel's nibble is replaced; value must fit in four bits, or at odd x
                // it spills into the neighbouring pixel.
                row[x / 2] = (x & 1) ? uint8_t((row[x / 2] & 0xF0) | value)
                                     : uint8_t((row[x / 2] & 0x0F) | value << 4);
                break;
            default:
                // Any non-zero value sets the bit.
                row[x / 8] = value ? uint8_t(row[x / 8] | (0x80 >> (x % 8)))
                                   : uint8_t(row[x / 8] & ~(0x80 >> (x % 8)));
                break;
        }
    }
    // Row-major, top row first, so two Dibs of the same size compare pixel for pixel.
    std::vector<uint32_t> Snapshot() const
    {
        std::vector<uint32_t> all;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                all.push_back(At(x, y));
        return all;
    }
    // Pixels equal to `value`, as "x,y" strings, in row order.
    std::vector<std::string> Where(uint32_t value) const
    {
        std::vector<std::string> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y) == value)
                    out.push_back(std::to_string(x) + "," + std::to_string(y));
        return out;
    }
    int Count(uint32_t value) const { return int(Where(value).size()); }
    // Bounding box of the pixels that differ from `background`; empty when none.
    RECT Ink(uint32_t background) const
    {
        // Starts inverted so the first inked pixel sets all four sides, and right stays -1 only if
        // none was found; one pixel at (3, 4) gives {3, 4, 4, 5}, with right and bottom exclusive.
        RECT r{w, h, -1, -1};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y) != background)
                {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        if (r.right < 0)
            return RECT{0, 0, 0, 0};
        return r;
    }
    // Saves the picture next to the test binary for a person to look at.
    void Save(const std::string& name) const
    {
        // The file is the given name with .png.actual appended.
        StandInWriteBitmapPng(bitmap, (name + ".png.actual").c_str());
    }

    int w, h, bpp;
    bool topDown;
    int stride = 0;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // Points into the section and is valid only while bitmap exists.
    uint8_t* bits = nullptr;
};

// Selects an object for the length of a scope and deletes it afterwards.
struct Selected
{
    // The previous object is saved so the destructor can restore it before deleting object, which
    // Selected owns from here on.
    Selected(HDC dc, HGDIOBJ object) : dc(dc), object(object) { old = SelectObject(dc, object); }
    ~Selected()
    {
        SelectObject(dc, old);
        DeleteObject(object);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
    HDC dc;
    HGDIOBJ object;
    HGDIOBJ old;
};

// Clips the context to the two boxes (left, top, right, bottom) together.
inline int SelectTwoBoxes(HDC dc, const RECT& one, const RECT& another)
{
    HRGN two = CreateRectRgn(one.left, one.top, one.right, one.bottom);
    HRGN other = CreateRectRgn(another.left, another.top, another.right, another.bottom);
    // The union is written into two, after which other has no further use.
    CombineRgn(two, two, other, RGN_OR);
    // SelectClipRgn keeps its own copy, so both regions can be deleted next; the region kind it
    // returns goes back to the caller.
    const int kind = SelectClipRgn(dc, two);
    DeleteObject(two);
    DeleteObject(other);
    return kind;
}

// Pixel values as At reads them at 32 bpp.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
