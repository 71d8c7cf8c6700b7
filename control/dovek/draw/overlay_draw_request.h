#pragma once

// What an overlay image is asked to draw with: where, in which colours and
// turned how, made from a type-5 article.

#include <crvkrnl.h>

#include <windows.h>

#include <cstdint>
#include <span>

class CViewPalette;

constexpr size_t kOverlayArticleSize = 276;

class COverlayDrawRequest
{
public:
    virtual ~COverlayDrawRequest() = default;

    HDC dc = nullptr;
    HWND window = nullptr; // the view's, or none
    int pageIndex = 0;     // of the overlay image
    const void* drawTable = nullptr;
    int replaceAll = 0;
    int reserved1 = 0;
    int reserved2 = 0;
    int replaceMatching = 0;
    // The record's colour, the background, and 2 over a background of index 0 (else 0).
    int colorIndexes[3] = {};
    COLORREF colors[3] = {};
    int orientation = 0; // quarter turns, 0 to 3
    RECT placement = {};
    int corners[4] = {};
    CViewPalette* palette = nullptr;
    const uint8_t* colorMap = nullptr; // set by the image for the length of its draw
    int mapColors = 1;
    int value1 = 0; // the data's two ints, handed on
    int value2 = 0;
    int reserved3 = 0;
};

// The request for a type-5 article (at least kOverlayArticleSize bytes) on
// the record's host record; window is the view's window or none.
COverlayDrawRequest MakeOverlayDrawRequest(const DrawRecord& record, std::span<const uint8_t> data,
                                           HWND window);
