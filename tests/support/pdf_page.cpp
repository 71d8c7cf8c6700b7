/*
 * Builds a minimal PDF file in memory. The page's content is wrapped in a transform that maps the
 * unit square onto the page inside the border. Objects are numbered by their place in the list: 1
 * is the catalog, 2 the page tree, 3 the page, 4 the content stream, and 5 onward one Type1 font
 * for each resource, in the order of fonts. Each object's byte offset is noted as it is appended,
 * then written into the cross-reference table and trailer that close the file.
 */
#include "pdf_page.h"

#include <cstdio>

namespace
{

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

} // namespace

std::string OnePagePdf(const std::string& content, double widthPoints, double heightPoints,
                       const std::vector<CPdfFontResource>& fonts, double borderPoints)
{
    // The cm matrix [w 0 0 h b b] maps the unit square onto the page inside the border. For width
    // 100, height 50 and border 10, the corner (1,1) lands at (110,60). q and Q keep the transform
    // from outliving the content.
    const std::string page = "q " + Number(widthPoints) + " 0 0 " + Number(heightPoints) + " " +
                             Number(borderPoints) + " " + Number(borderPoints) + " cm\n" + content + "\nQ\n";
    std::string resources;
    // Resource i refers to object 5 + i, which holds only while the font objects are appended
    // right after the four fixed objects and in the same order.
    for (size_t i = 0; i < fonts.size(); ++i)
        resources += "/" + fonts[i].name + " " + std::to_string(5 + i) + " 0 R ";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(widthPoints + 2 * borderPoints) + " " +
            Number(heightPoints + 2 * borderPoints) + "] /Contents 4 0 R /Resources << /Font << " +
            resources + ">> >> >>",
        "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "endstream",
    };
    for (const CPdfFontResource& font : fonts)
        objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /" + font.baseFont +
                          " /Encoding /WinAnsiEncoding >>");
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i)
    {
        // The offset is taken before the object is appended, so each entry points at the first
        // byte of its "N 0 obj" line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t table = pdf.size();
    // Entry 0 is the head of the free list. Each entry is 20 bytes: a 10-digit offset, a 5-digit
    // generation, the n flag, a space and a newline. The count is the objects plus that head.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets)
    {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    // startxref holds the byte offset of the "xref" keyword, which was taken before the table was
    // appended.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    return pdf;
}
