#pragma once

// The exports of a whole page as a user makes them: the pages of
// tests/data/markup/documents/export.mrk (page 0 one entity of every kind,
// page 1 the lines and circular arcs of every head type at one and at two
// ends), read and exported as they are or after one drawing, each entity of
// a page in a cell of its own.

#include "layout_canvas.h"
#include "markup_document_testing.h"
#include "mrk_document_testing.h"
#include "win_canvas_support.h"

#include <list>
#include <sstream>
#include <string>

inline constexpr int kKindsPage = 0;
inline constexpr int kArrowsPage = 1;

inline std::unique_ptr<CMarkupDocument> ReadExportFixture()
{
    return ReadDocument(DocumentFixture("export.mrk"));
}

// Draws every live entity of the page once, as a view showing the whole
// page at the page's size draws it: the size the page-extents hook gives,
// else a page of the shape (width over height) the export places it in.
inline void DrawOnce(CMarkupPage& page, double shape = 1.0)
{
    CDRect extents;
    extents.SetUnit();
    const CLPoint size =
        page.PageExtents(page.PageIndex(), extents, 0) ? page.LayoutPageSize() : LayoutSizeOfShape(shape);
    wincanvastest::CPicture picture(size.X(), size.Y());
    CWinCanvas canvas;
    wincanvastest::Wire(canvas, picture);
    canvas.SetMeasureContext(picture.DC());
    for (const auto& entity : page.Entities())
        if (!entity->IsDeleted())
            entity->Draw(canvas, nullptr);
}

inline std::string ExportedDxf(CMarkupDocument& document, int pageIndex, const COrientedRect& transform)
{
    std::ostringstream out(std::ios::out | std::ios::binary);
    EXPECT_TRUE(document.WriteDxf(out, transform, pageIndex));
    return out.str();
}

// A text of the system as the outside programs read it.
inline std::string Utf8FromWindows1252(const std::string& text)
{
    std::string utf8;
    for (const char c : text)
    {
        wchar_t wide = 0;
        MultiByteToWideChar(1252, 0, &c, 1, &wide, 1);
        const auto u = static_cast<unsigned>(wide);
        if (u < 0x80)
            utf8 += static_cast<char>(u);
        else if (u < 0x800)
            utf8 += {static_cast<char>(0xC0 | u >> 6), static_cast<char>(0x80 | (u & 0x3F))};
        else
            utf8 += {static_cast<char>(0xE0 | u >> 12), static_cast<char>(0x80 | (u >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (u & 0x3F))};
    }
    return utf8;
}

// Bytes as lowercase hexadecimal digits, as Python's bytes.hex() gives them.
inline std::string HexBytes(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes)
        hex += {digits[static_cast<unsigned char>(c) >> 4], digits[static_cast<unsigned char>(c) & 15]};
    return hex;
}

inline std::string ExportedPdf(CMarkupDocument& document, int pageIndex,
                               const std::list<std::string>& fonts = {})
{
    std::string out;
    document.ExportPdfPage(pageIndex, out, 1.0, fonts, nullptr, 0);
    return out;
}
