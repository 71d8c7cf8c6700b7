#pragma once

// Draws what a markup document holds as the viewer's markup overlay does:
// every page (up to three), every layer shown, with a Windows canvas into a
// bitmap, the whole unit page in view, measuring text on the same context.

#include "markup_document.h"
#include "markup_page.h"
#include "recording_canvas.h"
#include "win_canvas.h"

#include <windows.h>

#include <algorithm>

inline void DrawMarkupDocument(CMarkupDocument& document)
{
    constexpr int kWidth = 96, kHeight = 72;
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    {
        CWinCanvas canvas;
        canvas.SetBackgroundColor(CVColor(255, 255, 255));
        canvas.SetDeviceContext(dc);
        canvas.SetMeasureContext(dc);
        ShowWholePage(canvas, kWidth, kHeight);
        const CLayerSet layers(document.LayerCount(), true);
        // Entities may lie anywhere: the region takes them all.
        const CDRect everywhere(CDPoint(-1e9, -1e9), CDPoint(1e9, 1e9));
        for (int i = 0; i < std::min(document.PageCount(), 3); ++i)
            if (CMarkupPage* page = document.FindPage(i))
                page->Draw(canvas, everywhere, layers);
    }
    // The canvas leaves its last pen and brush selected.
    DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
    DeleteObject(SelectObject(dc, GetStockObject(WHITE_BRUSH)));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}
