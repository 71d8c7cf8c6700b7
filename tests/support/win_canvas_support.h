#pragma once

// Pictures for the tests of the Windows canvas: a memory context over a DIB
// section, whose pixels a test reads and compares, and a canvas drawing on
// it with the whole page over the picture.

#include "recording_canvas.h"
#include "standin.h"
#include "win_canvas.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wincanvastest
{

// The canvas leaves its last pen and brush selected in the context, which
// its owner frees: stock objects go back in, and the others are deleted.
inline void FreeSelectedPenAndBrush(HDC dc)
{
    DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
    DeleteObject(SelectObject(dc, GetStockObject(WHITE_BRUSH)));
}

// A DIB section selected into its own memory context, 32 bits per pixel
// (pixels read as 0xRRGGBB) or 8 bits with a colour table (pixels read as
// indices). Starts white, or index 0.
class CPicture
{
public:
    CPicture(int width, int height, const std::vector<RGBQUAD>& table = {}, bool bottomUp = false)
        : m_width(width), m_height(height), m_bitsPerPixel(table.empty() ? 32 : 8)
    {
        std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* header = reinterpret_cast<BITMAPINFO*>(info.data());
        header->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        header->bmiHeader.biWidth = width;
        header->bmiHeader.biHeight = bottomUp ? height : -height;
        header->bmiHeader.biPlanes = 1;
        header->bmiHeader.biBitCount = static_cast<WORD>(m_bitsPerPixel);
        header->bmiHeader.biCompression = BI_RGB;
        header->bmiHeader.biClrUsed = static_cast<DWORD>(table.size());
        if (!table.empty())
            std::memcpy(header->bmiColors, table.data(), table.size() * sizeof(RGBQUAD));
        m_dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(m_dc, header, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<uint8_t*>(bits);
        m_old = SelectObject(m_dc, m_bitmap);
        m_stride = ((width * m_bitsPerPixel + 31) / 32) * 4;
        m_bottomUp = bottomUp;
        Clear(m_bitsPerPixel == 32 ? 0xFFFFFF : 0);
    }
    ~CPicture()
    {
        FreeSelectedPenAndBrush(m_dc);
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;

    HDC DC() const { return m_dc; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Every 32-bit pixel whole, the top byte too, row by row from the top.
    std::vector<uint32_t> AllBits() const
    {
        GdiFlush();
        std::vector<uint32_t> all;
        all.reserve(static_cast<size_t>(m_width) * static_cast<size_t>(m_height));
        for (int y = 0; y < m_height; ++y)
        {
            const auto* row = reinterpret_cast<const uint32_t*>(Row(y));
            all.insert(all.end(), row, row + m_width);
        }
        return all;
    }
    uint32_t At(int x, int y) const
    {
        GdiFlush();
        const uint8_t* row = Row(y);
        if (m_bitsPerPixel == 8)
            return row[x];
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    }
    void Put(int x, int y, uint32_t value)
    {
        GdiFlush();
        uint8_t* row = Row(y);
        if (m_bitsPerPixel == 8)
            row[x] = static_cast<uint8_t>(value);
        else
            reinterpret_cast<uint32_t*>(row)[x] = value;
    }
    void Clear(uint32_t value)
    {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                Put(x, y, value);
    }
    std::vector<uint32_t> Pixels() const
    {
        std::vector<uint32_t> all;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                all.push_back(At(x, y));
        return all;
    }
    // The pixels that are not white (32 bits) or not index 0, as "x,y".
    std::vector<std::string> Ink() const
    {
        std::vector<std::string> ink;
        const uint32_t paper = m_bitsPerPixel == 32 ? 0xFFFFFF : 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (At(x, y) != paper)
                    ink.push_back(std::to_string(x) + "," + std::to_string(y));
        return ink;
    }
    int InkCount() const { return static_cast<int>(Ink().size()); }
    // Writes the picture beside the test program, for a person to look at.
    void Save(const std::string& name) const
    {
        StandInWriteBitmapPng(m_bitmap, (name + ".png.actual").c_str());
    }

private:
    uint8_t* Row(int y) const
    {
        return m_bits + static_cast<ptrdiff_t>(m_bottomUp ? m_height - 1 - y : y) * m_stride;
    }

    int m_width;
    int m_height;
    int m_bitsPerPixel;
    int m_stride = 0;
    bool m_bottomUp = false;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    uint8_t* m_bits = nullptr;
};

// The box of the pixels that differ from white, as [left, right) x [top,
// bottom); all zero when there are none.
inline RECT InkBox(const CPicture& picture, const RECT& within)
{
    RECT box = {within.right, within.bottom, -1, -1};
    for (int y = within.top; y < within.bottom; ++y)
    {
        for (int x = within.left; x < within.right; ++x)
        {
            if (picture.At(x, y) == 0xFFFFFF)
                continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    return box.right < 0 ? RECT{0, 0, 0, 0} : box;
}

inline RECT InkBox(const CPicture& picture)
{
    return InkBox(picture, RECT{0, 0, picture.Width(), picture.Height()});
}

inline LRESULT CALLBACK PlainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A visible popup window of the given client size, of a class that does
// nothing of its own.
inline HWND CreatePlainWindow(const char* className, int width, int height)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, className, "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                           nullptr, nullptr);
}

// The pixel value a COLORREF takes in a 32-bit picture.
inline uint32_t PixelOf(COLORREF color)
{
    return static_cast<uint32_t>(GetRValue(color)) << 16 | static_cast<uint32_t>(GetGValue(color)) << 8 |
           GetBValue(color);
}

// A canvas on a picture, the whole page over the picture, white as the
// canvas colour (the paper of a new picture).
inline void Wire(CWinCanvas& canvas, const CPicture& picture)
{
    canvas.SetBackgroundColor(CVColor(255, 255, 255));
    canvas.SetDeviceContext(picture.DC());
    ShowWholePage(canvas, picture.Width(), picture.Height());
}

// The world width of a pen of the given device width on a square picture
// of the given size.
inline double PenOfPixels(double pixels, int size)
{
    return pixels / size;
}

} // namespace wincanvastest
