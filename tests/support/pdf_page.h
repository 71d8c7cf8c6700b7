#pragma once

// A one-page PDF file around page content, as a caller of the markup's PDF
// export builds it: the content drawn on the unit square scaled to the page
// (inside a border, when one is given), and font resources that name
// standard faces in WinAnsiEncoding, windows-1252 by another name.

#include <string>
#include <utility>
#include <vector>

struct CPdfFontResource
{
    std::string name;     // the resource name the content uses
    std::string baseFont; // a standard face: "Times-Roman", "Helvetica-Bold", ...
};

std::string OnePagePdf(const std::string& content, double widthPoints, double heightPoints,
                       const std::vector<CPdfFontResource>& fonts, double borderPoints = 0.0);
