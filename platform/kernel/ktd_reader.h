#pragma once

// The kernel's own drawing format, .ktd: a directive a line, so that the
// viewer can be tried without format drivers. Words are separated by blanks;
// "quoted text" may hold blanks, \" and \\. Lines starting with # are
// comments. Numbers are decimal; coordinates are inches, y up.
//
//   ktd 1                            first line
//   paper X0 Y0 X1 Y1                paper limits of this and the later pages (0 0 11 8.5)
//   resolution DPI                   raster pixels per inch of this and the later pages (200)
//   page                             starts a page
//   image vector|bilevel|colour [R G B]
//                                    starts an image of the page; R G B its colour (black)
//   layer NAME [off]                 later primitives go to this layer ("0" at first)
//   colour R G B | colour ink        colour of the later primitives (ink: the image's)
//   width N                          pen width in device pixels, 0 to 64
//   fill on|off                      rectangles, arcs and circles filled
//   style solid | style UNIT GENERATOR SCALE LENGTH...
//                                    dash pattern of the later primitives (1 to 12 lengths)
//   cap round|flat                   pen end caps
//   line X1 Y1 X2 Y2
//   rect X0 Y0 X1 Y1
//   arc CX CY R START END            degrees, counter-clockwise
//   circle CX CY R
//   polyline X Y X Y ...             2 points or more
//   polygon|hide|highlight|strip X Y X Y X Y ...
//                                    3 points or more; hide covers with the background,
//                                    highlight lays a stipple, strip is a triangle strip
//   text X Y HEIGHT ANGLE "TEXT" ["FACE"]
//   hotspot KIND "TARGET" PAGE X0 Y0 X1 Y1 "LABEL"
//                                    KIND 0 links to PAGE (0-based)
//   overlay "FILE" X0 Y0 X1 Y1 [TURNS [V1 V2]]
//                                    an overlay image over the rectangle, turned by TURNS
//   raster X0 Y0 X1 Y1 WIDTH HEIGHT  the raster of a bilevel or colour image, then
//   palette R G B                    (colour) its entries, then
//   row HEX...                       HEIGHT scanlines, top first, in the overlay scanline
//                                    encodings: two-colour run lengths (background first;
//                                    bytes 0-253, 254 + 16 bits, 255 + 32 bits; 0xFFFF ends),
//                                    colour records (16-bit length, 8-bit entry; 0xFFFF ends)
//
// Sizes, counts and coordinates are bounded (StandInKernelGetLimits). A line
// the reader cannot take fails the whole document with load code 11 and a
// message naming the line.

#include "document_model.h"

#include <string>
#include <string_view>

namespace crv
{

constexpr int kLoadCorrupt = 11;

// Reads a .ktd text into the document's pages and styles (replacing them);
// the images take imagePath as their path. 0, or kLoadCorrupt with the
// message "line N: ...".
int ReadKtd(std::string_view text, const std::string& imagePath, Document& document, std::string& message);

// The loader of "KTD" documents.
std::unique_ptr<CDocumentLoader> MakeKtdLoader();

} // namespace crv
