#pragma once

// The PDF page-content style every markup kind shares: its palette colours,
// stroke colours that stay visible on white paper, and the dash and width of
// its line in the page's export mode.

#include <string>

#include "vcolor.h"

class CVectorEntity;

// The colour of a palette index of the entity's page; black without a page.
CVColor PdfPaletteColor(const CVectorEntity& entity, int index);

// A stroke colour; white, which would vanish on the paper, goes as black.
void PdfMarkupStrokeColor(const CVColor& color, std::string& out);

// The dash and then the width of a line. Below mode 4 a line with a width
// is drawn continuous; in mode 4 a hairline with a pattern gets the width
// 0.0008, so that the pattern shows.
void PdfMarkupLineStyle(int lineStyle, double width, int mode, std::string& out);
