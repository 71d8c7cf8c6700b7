// The tool bars' pictures are drawn once, when first asked for, through the
// graphics device interface into a strip, and kept as the module's bitmaps.

#include "toolbar_resources.h"

#include <standin_resource.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

namespace
{

// Each pair ties a button's command identifier to its tool tip text. AddToolBarResources hands the
// whole table to StandInAddStrings in one call, before either strip is drawn.
const StandInString kToolTips[] = {
    {32798, "Close Toolbar"},
    {32821, "Redline File"},
    {32835, "Print Document Page"},
    {32791, "Zoom Extents"},
    {32815, "Zoom Window"},
    {32792, "Zoom Width"},
    {32793, "Zoom In"},
    {32794, "Zoom Out"},
    {32795, "Monochrome"},
    {32781, "Color"},
    {32801, "Raster Mode"},
    {32799, "Change Background Color"},
    {32782, "Drawing Layers"},
    {32780, "Rotate Document View +90"},
    {32787, "First Page"},
    {32788, "Previous Page"},
    {32789, "Next Page"},
    {32790, "Last Page"},
    {32832, "Markup Layers"},
    {32803, "Select Tool"},
    {32808, "Line Tool"},
    {32809, "Arc Tool"},
    {32806, "Rectangle Tool"},
    {32805, "Ellipse Tool"},
    {32812, "Cloud Tool"},
    {32811, "Changemark Tool"},
    {32813, "Text Tool"},
    {32814, "Undo"},
    {32804, "Markup Properties"},
    {32987, "Font settings for Text Tool"},
};

// The background of every picture: Strip paints the whole strip with it before any picture draws.
// The drawing layers picture reuses it for its two lower layers, so those show only by their black
// outlines.
constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(192, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 160);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Draws in one picture of the strip, in the picture's own pixels.
class CPicture
{
public:
    // left is the picture's left edge in the strip, image index times picture width. A picture's
    // point x lands at left + x, and y is used unchanged because the strip is one picture tall.
    CPicture(HDC dc, int left) : m_dc(dc), m_left(left) {}

    // Draws an open polyline through the shifted points with a solid pen of the given width. The
    // pen is selected only for this call, and the previous object is put back before the pen is
    // deleted, so no deleted pen stays selected in the device context.
    void Lines(COLORREF colour, int width, std::initializer_list<POINT> points) const
    {
        HPEN pen = ::CreatePen(PS_SOLID, width, colour);
        HGDIOBJ old = ::SelectObject(m_dc, pen);
        std::vector<POINT> shifted = Shift(points);
        ::Polyline(m_dc, shifted.data(), static_cast<int>(shifted.size()));
        ::SelectObject(m_dc, old);
        ::DeleteObject(pen);
    }
    // Filled polygon with the given fill and WithBrush's black outline. Polygon closes the figure
    // itself, so the last point need not repeat the first, unlike the zoom window frame drawn with
    // Lines.
    void Shape(COLORREF fill, std::initializer_list<POINT> points) const
    {
        WithBrush(fill,
                  [&]
                  {
                      std::vector<POINT> shifted = Shift(points);
                      ::Polygon(m_dc, shifted.data(), static_cast<int>(shifted.size()));
                  });
    }
    // Shifts left and right into the picture. GDI's Rectangle leaves out the right and bottom
    // edges, so Box(fill, 2, 2, 18, 16) covers x 2 to 17 and y 2 to 15 of the picture.
    void Box(COLORREF fill, int left, int top, int right, int bottom) const
    {
        WithBrush(fill, [&] { ::Rectangle(m_dc, m_left + left, top, m_left + right, bottom); });
    }
    // Ellipse fitted in the box, with the same shifting and black outline as Box.
    void Oval(COLORREF fill, int left, int top, int right, int bottom) const
    {
        WithBrush(fill, [&] { ::Ellipse(m_dc, m_left + left, top, m_left + right, bottom); });
    }
    // Unfilled arc of the ellipse bounded by the box, from the ray toward from to the ray toward
    // to, in the device context's arc direction (counterclockwise unless changed). The end points
    // are shifted like the box, and the pen is always one pixel wide.
    void Curve(COLORREF colour, int left, int top, int right, int bottom, POINT from, POINT to) const
    {
        HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
        HGDIOBJ old = ::SelectObject(m_dc, pen);
        ::Arc(m_dc, m_left + left, top, m_left + right, bottom, m_left + from.x, from.y, m_left + to.x, to.y);
        ::SelectObject(m_dc, old);
        ::DeleteObject(pen);
    }
    // A magnifying glass over the left of the picture.
    void Lens() const
    {
        // A white circle in (2,2)-(13,13) with a two-pixel handle from (11,11) to (17,16). Zoom
        // window, zoom in and zoom out draw their marks inside the circle afterwards, so Lens must
        // come first.
        Oval(kWhite, 2, 2, 13, 13);
        Lines(kInk, 2, {{11, 11}, {17, 16}});
    }

private:
    // Copies the points into a vector, because the GDI calls take an array, adding m_left to each
    // x and leaving y alone.
    std::vector<POINT> Shift(std::initializer_list<POINT> points) const
    {
        std::vector<POINT> shifted;
        for (POINT p : points)
            shifted.push_back({m_left + p.x, p.y});
        return shifted;
    }
    // Runs draw with a solid brush of fill and the stock black pen selected, which gives every
    // filled shape a one-pixel black outline. The pen and brush are put back before the brush is
    // deleted; the stock pen is never deleted.
    template <class Draw>
    void WithBrush(COLORREF fill, Draw draw) const
    {
        HBRUSH brush = ::CreateSolidBrush(fill);
        HGDIOBJ oldBrush = ::SelectObject(m_dc, brush);
        HGDIOBJ oldPen = ::SelectObject(m_dc, ::GetStockObject(BLACK_PEN));
        draw();
        ::SelectObject(m_dc, oldPen);
        ::SelectObject(m_dc, oldBrush);
        ::DeleteObject(brush);
    }

    // The memory device context that holds the strip's bitmap. Strip creates and deletes it; a
    // CPicture only borrows it for one picture's drawing.
    HDC m_dc;
    // Offset added to every x coordinate; 0 for the first picture, 20 for the second control
    // picture.
    int m_left;
};

using PictureDraw = std::function<void(const CPicture&)>;

// The top bar's pictures by image index; an index no button shows stays
// empty.
std::vector<PictureDraw> ControlPictures()
{
    // One slot per image index, so entry i is drawn at x = i * 20. Indexes 4, 9, 10, 16, 18 to 21
    // and 26 stay empty functions, which Strip skips, leaving those slots plain face colour.
    std::vector<PictureDraw> pictures(kControlToolBarImages);
    pictures[0] = [](const CPicture& p) { // first page
        p.Lines(kInk, 2, {{5, 4}, {5, 14}});
        p.Shape(kInk, {{15, 4}, {7, 9}, {15, 14}});
    };
    // Previous and next page are the first and last page triangles without their bars.
    pictures[1] = [](const CPicture& p) { p.Shape(kInk, {{13, 4}, {6, 9}, {13, 14}}); };
    pictures[2] = [](const CPicture& p) { p.Shape(kInk, {{7, 4}, {14, 9}, {7, 14}}); };
    pictures[3] = [](const CPicture& p) { // last page
        p.Shape(kInk, {{5, 4}, {13, 9}, {5, 14}});
        p.Lines(kInk, 2, {{15, 4}, {15, 14}});
    };
    pictures[5] = [](const CPicture& p) { // redline file
        p.Shape(kWhite, {{4, 2}, {13, 2}, {16, 5}, {16, 16}, {4, 16}});
        p.Lines(kRed, 2, {{6, 12}, {10, 7}, {14, 10}});
    };
    pictures[6] = [](const CPicture& p) { // zoom extents
        p.Box(kWhite, 2, 2, 18, 16);
        p.Lines(kInk, 1, {{5, 5}, {15, 13}});
        p.Lines(kInk, 1, {{15, 5}, {5, 13}});
    };
    pictures[7] = [](const CPicture& p) { // zoom window
        p.Lens();
        p.Lines(kBlue, 1, {{5, 5}, {10, 5}, {10, 10}, {5, 10}, {5, 5}});
    };
    pictures[8] = [](const CPicture& p) { // zoom width
        p.Lines(kInk, 2, {{2, 9}, {17, 9}});
        p.Shape(kInk, {{2, 9}, {6, 5}, {6, 13}});
        p.Shape(kInk, {{17, 9}, {13, 5}, {13, 13}});
    };
    pictures[11] = [](const CPicture& p) { // zoom out
        p.Lens();
        p.Lines(kInk, 1, {{5, 7}, {11, 7}});
    };
    pictures[12] = [](const CPicture& p) { // colour
        p.Box(RGB(255, 0, 0), 2, 3, 8, 9);
        p.Box(RGB(0, 192, 0), 11, 3, 17, 9);
        p.Box(RGB(0, 0, 255), 6, 10, 13, 16);
    };
    pictures[13] = [](const CPicture& p) { // raster mode
        // A 4 by 4 checkerboard of 4-pixel cells spanning x 2 to 18 and y 1 to 17. A cell is ink
        // when row + column is odd, so cell (0,0) is white and (0,1) is ink.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                p.Box((row + column) % 2 ? kInk : kWhite, 2 + 4 * column, 1 + 4 * row, 6 + 4 * column,
                      5 + 4 * row);
    };
    pictures[14] = [](const CPicture& p) { // background colour
        p.Box(RGB(128, 128, 128), 2, 2, 18, 16);
        p.Box(kWhite, 6, 5, 14, 13);
    };
    pictures[15] = [](const CPicture& p) { // drawing layers
        // Drawn from the bottom layer (y 11 to 16) up to the top layer (y 3 to 8), so each later
        // one paints over the one below. Only the top layer is white.
        for (int layer = 2; layer >= 0; --layer)
            p.Shape(layer == 0 ? kWhite : kFace,
                    {{6, 3 + 4 * layer}, {18, 3 + 4 * layer}, {14, 8 + 4 * layer}, {2, 8 + 4 * layer}});
    };
    pictures[17] = [](const CPicture& p) { // monochrome
        p.Box(kWhite, 2, 3, 18, 15);
        p.Box(kInk, 10, 3, 18, 15);
    };
    // A cross of two lines with a triangle at each end, pointing up at (10,1), down at (10,17),
    // left at (2,9) and right at (18,9).
    pictures[22] = [](const CPicture& p) { // pan
        p.Lines(kInk, 1, {{10, 2}, {10, 16}});
        p.Lines(kInk, 1, {{3, 9}, {17, 9}});
        p.Shape(kInk, {{10, 1}, {7, 4}, {13, 4}});
        p.Shape(kInk, {{10, 17}, {7, 14}, {13, 14}});
        p.Shape(kInk, {{2, 9}, {5, 6}, {5, 12}});
        p.Shape(kInk, {{18, 9}, {15, 6}, {15, 12}});
    };
    pictures[23] = [](const CPicture& p) { // close
        p.Lines(kInk, 2, {{5, 4}, {15, 14}});
        p.Lines(kInk, 2, {{15, 4}, {5, 14}});
    };
    pictures[24] = [](const CPicture& p) { // zoom in
        p.Lens();
        p.Lines(kInk, 1, {{5, 7}, {11, 7}});
        p.Lines(kInk, 1, {{8, 4}, {8, 11}});
    };
    pictures[25] = [](const CPicture& p) { // rotate by 90
        // The arc runs counterclockwise from the right (16,9) to the top (9,3) of the circle in
        // (3,3)-(16,16), the upper right quarter. The triangle sits at the arc's right end and
        // points up.
        p.Curve(kInk, 3, 3, 16, 16, {16, 9}, {9, 3});
        p.Shape(kInk, {{16, 7}, {13, 11}, {19, 11}});
    };
    pictures[27] = [](const CPicture& p) { // print
        p.Box(kWhite, 5, 1, 15, 8);
        p.Box(RGB(128, 128, 128), 2, 7, 18, 14);
        p.Box(kWhite, 5, 12, 15, 17);
    };
    return pictures;
}

std::vector<PictureDraw> MarkupPictures()
{
    // A picture's image index is its position in this list, so adding or moving an entry shifts
    // every later picture. The strip width comes from the list's size, not from
    // kMarkupToolBarImages.
    return {
        [](const CPicture& p) { // markup layers
            p.Shape(kWhite, {{5, 2}, {16, 2}, {13, 10}, {2, 10}});
            p.Shape(kWhite, {{5, 7}, {16, 7}, {13, 15}, {2, 15}});
            p.Lines(kRed, 1, {{5, 11}, {12, 11}});
        },
        [](const CPicture& p) { // select
            p.Shape(kWhite, {{5, 2}, {5, 15}, {8, 12}, {11, 17}, {13, 16}, {10, 11}, {14, 11}});
        },
        [](const CPicture& p) {
            p.Lines(kRed, 2, {{3, 15}, {15, 3}});
        }, // line
        [](const CPicture& p) {
            // The ellipse box reaches y 24, below the 18-pixel strip. The arc goes
            // counterclockwise from the right (17,12) to the left (2,12), so only the upper half
            // is drawn, ending at y 12.
            p.Curve(kRed, 2, 3, 17, 24, {17, 12}, {2, 12});
        },                                                       // arc
        [](const CPicture& p) { p.Box(kWhite, 3, 4, 16, 14); },  // rectangle
        [](const CPicture& p) { p.Oval(kWhite, 2, 4, 17, 14); }, // ellipse
        [](const CPicture& p) {                                  // cloud
            // Three bumps on top and three below, each 6 pixels wide at x 2, 7 and 12, so
            // neighbours overlap by one pixel. Top arcs run right to left and bulge up; bottom
            // arcs run left to right and bulge down.
            for (int x : {2, 7, 12})
            {
                p.Curve(kRed, x, 2, x + 6, 8, {x + 6, 5}, {x, 5});
                p.Curve(kRed, x, 11, x + 6, 17, {x, 14}, {x + 6, 14});
            }
        },
        [](const CPicture& p) { // changemark
            p.Shape(kWhite, {{9, 2}, {17, 16}, {1, 16}});
            p.Lines(kRed, 2, {{9, 7}, {9, 12}});
        },
        [](const CPicture& p) { // text
            p.Lines(kInk, 2, {{4, 16}, {9, 2}, {14, 16}});
            p.Lines(kInk, 1, {{6, 11}, {12, 11}});
        },
        [](const CPicture& p) { // undo
            // Counterclockwise from the top (10,4) to the bottom (10,16) of the circle gives its
            // left half. The triangle at the top end points left.
            p.Curve(kInk, 4, 4, 16, 16, {10, 4}, {10, 16});
            p.Shape(kInk, {{10, 1}, {6, 4}, {10, 7}});
        },
        [](const CPicture& p) { // markup properties
            p.Box(kRed, 2, 2, 9, 9);
            p.Box(kBlue, 10, 2, 17, 9);
            p.Lines(kInk, 2, {{3, 13}, {16, 13}});
        },
        [](const CPicture& p) { // font
            p.Lines(kInk, 2, {{5, 16}, {5, 3}, {14, 3}});
            p.Lines(kInk, 2, {{5, 9}, {12, 9}});
        },
    };
}

// The pictures side by side in one strip of 32-bit pixels, top row first.
std::vector<DWORD> Strip(const std::vector<PictureDraw>& pictures, int width, int height)
{
    // Every picture gets the same width: 28 control pictures of 20 make a strip 560 wide, and 12
    // markup pictures of 19 make one 228 wide.
    const int stripWidth = width * static_cast<int>(pictures.size());
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = stripWidth;
    // A negative height makes the section top-down, so row 0 of bits is the picture's top row, as
    // the pixels are handed on.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits per pixel, rows need no padding, so bits holds exactly stripWidth * height
    // DWORDs, which the memcpy below relies on.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = ::CreateCompatibleDC(nullptr);
    // GDI draws straight into bits once the section is selected into the memory DC.
    HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<DWORD> pixels;
    // If the DC, the section or its bits could not be made, pixels stays empty, and AddStrip then
    // adds nothing.
    if (dc != nullptr && bitmap != nullptr && bits != nullptr)
    {
        // The DC's original bitmap is kept so it can be selected back before the section is
        // deleted.
        HGDIOBJ old = ::SelectObject(dc, bitmap);
        HBRUSH face = ::CreateSolidBrush(kFace);
        const RECT all = {0, 0, stripWidth, height};
        ::FillRect(dc, &all, face);
        ::DeleteObject(face);
        // Each non-empty picture draws at its own offset i * width on top of the face fill.
        for (size_t i = 0; i < pictures.size(); ++i)
            if (pictures[i])
                pictures[i](CPicture(dc, static_cast<int>(i) * width));
        ::GdiFlush();
        // GdiFlush, just before this, makes batched drawing reach bits before they are copied.
        pixels.resize(static_cast<size_t>(stripWidth) * static_cast<size_t>(height));
        std::memcpy(pixels.data(), bits, pixels.size() * sizeof(DWORD));
        // Clears the top byte of each pixel, so each value is plain 0x00RRGGBB whatever GDI left
        // in that byte.
        for (DWORD& pixel : pixels)
            pixel &= 0x00FFFFFF;
        ::SelectObject(dc, old);
    }
    // The section is deselected before it is deleted, and the DC is deleted last. The pixels were
    // copied out, so they outlive both.
    if (bitmap != nullptr)
        ::DeleteObject(bitmap);
    if (dc != nullptr)
        ::DeleteDC(dc);
    return pixels;
}

void AddStrip(HMODULE module, UINT id, const std::vector<PictureDraw>& pictures, int width)
{
    // An existing bitmap of this id in the module wins: nothing is drawn and nothing is added.
    HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(id), RT_BITMAP);
    if (found != nullptr)
        return;
    const std::vector<DWORD> pixels = Strip(pictures, width, kToolBarImageHeight);
    // The width passed must equal Strip's stripWidth, which is computed the same way, or the pixel
    // count would not match.
    if (!pixels.empty())
        StandInAddBitmap(module, MAKEINTRESOURCEA(id), width * static_cast<int>(pictures.size()),
                         kToolBarImageHeight, pixels.data());
}

} // namespace

void AddToolBarResources(HMODULE module)
{
    // Tool tips first, then the control and markup strips. Each picture list is built on every
    // call, but a strip is drawn only when its id is not yet a bitmap in the module.
    StandInAddStrings(module, kToolTips);
    AddStrip(module, IDB_CONTROL_TOOLBAR, ControlPictures(), kControlToolBarImageWidth);
    AddStrip(module, IDB_MARKUP_TOOLBAR, MarkupPictures(), kMarkupToolBarImageWidth);
}
