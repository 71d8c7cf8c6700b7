#pragma once

// PDF page-content operators as text. Each writer appends one operator, or a
// short run of them, to a growing content string; the entities' PDF exports
// are made of these pieces. Every piece starts with a blank (most also end
// with one), so pieces follow each other without separators.
//
// Numbers are written as "%f" writes them in the C locale: fixed point, six
// decimals, a point as decimal separator whatever the process locale, never
// an exponent, and as long as the value needs (1e300 gives 301 digits before
// the point). They are written as the callers give them: the entities pass
// page coordinates and page-relative lengths.

#include <span>
#include <string>
#include <vector>

#include "point_rect.h"
#include "vcolor.h"

// " r g b " with each component over 255.
void PdfColorComponents(const CVColor& color, std::string& out);
// The components, then " rg ".
void PdfFillColor(const CVColor& color, std::string& out);
// The components, then " RG ".
void PdfStrokeColor(const CVColor& color, std::string& out);
// " w w ".
void PdfLineWidth(double width, std::string& out);
// The dash pattern of a line style of the property record; every style
// without a pattern of its own (continuous included) gives " [] 0 d ".
void PdfDash(int lineStyle, std::string& out);
// A complete stroked segment.
void PdfLine(const CDPoint& from, const CDPoint& to, std::string& out);
// A move-to the first point and a line-to every further one, unpainted. An
// empty list writes nothing. Always true.
bool PdfPath(const std::vector<CDPoint>& points, std::string& out);
// " x y width height re ", unpainted.
void PdfRectangle(const CDRect& rect, std::string& out);

// Drops every blank of a font face name ("Times New Roman" becomes
// "TimesNewRoman").
void PdfFontName(std::string& name);
// " /name size Tf ".
void PdfFont(const std::string& resourceName, double size, std::string& out);
// " matrix x y Tm ": matrixText holds the first four matrix numbers, already
// formatted by the caller.
void PdfTextMatrix(const CDPoint& origin, std::string& out, const std::string& matrixText);
// " leading TL ".
void PdfLeading(double leading, std::string& out);
// output becomes input with a backslash before every parenthesis and every
// backslash; all other bytes pass unchanged.
void PdfEscape(const std::string& input, std::string& output);

// The arc of the ellipse inscribed in rect, counter-clockwise from the
// direction of start to that of end, as Bezier pieces cut at the quadrant
// boundaries (each piece its own subpath), then stroked once. Equal angles
// write only the stroke, and so does an arc without angles: a rectangle
// without width or height, or an end point at the centre.
void PdfArc(const CDRect& rect, const CDPoint& start, const CDPoint& end, std::string& out);
// The four Bezier points of one arc piece of at most 90 degrees from the
// angle fromDegrees to toDegrees on the ellipse of centre and radii (half
// width, half height); the radii must not be 0.
void PdfArcSegment(const CDPoint& centre, const CDPoint& radii, double fromDegrees, double toDegrees,
                   std::span<CDPoint, 4> points);
// The intersection of the line through the origin in direction (dx, dy) with
// the line through (px, py) in direction (tx, ty); false, result untouched,
// for parallel lines.
bool BezierControlPoint(double dx, double dy, double px, double py, double tx, double ty, CDPoint& result);

// "%f" of the value, appended.
void AppendPdfNumber(double value, std::string& out);
