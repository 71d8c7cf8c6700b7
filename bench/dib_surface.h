#pragma once

// A 32-bit DIB section (square unless told otherwise) selected into a memory device context: the
// surface the benchmarks draw on through the GDI stand-in.

#include <windows.h>

struct CDibSurface
{
    explicit CDibSurface(int size) : CDibSurface(size, size) {}
    CDibSurface(int width, int height)
    {
        BITMAPINFO bmi{};
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~CDibSurface()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    CDibSurface(const CDibSurface&) = delete;
    CDibSurface& operator=(const CDibSurface&) = delete;

    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    // Top-down rows of 32-bit pixels, width * 4 bytes each.
    void* bits = nullptr;
};
