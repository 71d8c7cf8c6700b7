// The note marker of entities: a paper clip drawn over the left part of the
// entity's bounds.

#include "vector_entity.h"

#include <algorithm>
#include <cmath>

#include "canvas.h"

namespace
{
double RoundToMicro(double value)
{
    return std::round(value * 1e6) / 1e6;
}

// Samples a half circle every 18 degrees after its start, which is the
// outline's last point already, up to its end.
void AddHalfCircle(std::vector<CDPoint>& outline, const CDPoint& centre, double radius, double startDegrees,
                   double stepDegrees)
{
    for (int i = 1; i <= 10; ++i)
    {
        const double radians = (startDegrees + i * stepDegrees) / 180.0 * kPi;
        outline.emplace_back(RoundToMicro(centre.X() + radius * std::cos(radians)),
                             RoundToMicro(centre.Y() + radius * std::sin(radians)));
    }
}

std::vector<CDPoint> BuildNoteGlyphOutline()
{
    std::vector<CDPoint> outline;
    outline.reserve(35);
    outline.emplace_back(0.0, 0.3);
    outline.emplace_back(0.0, 0.8845);
    // Outer bend over the top, inner bend under the bottom, innermost bend
    // over the top again.
    AddHalfCircle(outline, CDPoint(0.1155, 0.8845), 0.1155, 180.0, -18.0);
    outline.emplace_back(0.231, 0.12);
    AddHalfCircle(outline, CDPoint(0.1386, 0.12), 0.0924, 0.0, -18.0);
    outline.emplace_back(0.0462, 0.7);
    AddHalfCircle(outline, CDPoint(0.1155, 0.7), 0.0693, 180.0, -18.0);
    outline.emplace_back(0.1848, 0.3);
    return outline;
}
} // namespace

const std::vector<CDPoint>& CVectorEntity::NoteGlyphOutline()
{
    static const std::vector<CDPoint> outline = BuildNoteGlyphOutline();
    return outline;
}

void CVectorEntity::DrawNoteMarker(CCanvas& canvas, bool suppress)
{
    const double size = m_bounds.Height() / 2.0;
    const CDPoint anchor(m_bounds.MinX() + m_bounds.Width() / 10.0,
                         m_bounds.MinY() + m_bounds.Height() / 2.0);
    if (!suppress)
        DrawNoteGlyph(canvas, anchor, size);
}

void CVectorEntity::DrawNoteGlyph(CCanvas& canvas, const CDPoint& anchor, double size)
{
    // Square on the screen even where the pixels of the page are not.
    const CDPoint pixel = canvas.PixelSize();
    const double aspect = pixel.X() / pixel.Y();
    const CDPoint scale(aspect * size, size);
    const double unit = size / 35.0;
    const CDPoint origin(anchor.X(), anchor.Y() - unit / 2.0);

    std::vector<CDPoint> points;
    points.reserve(NoteGlyphOutline().size());
    for (const CDPoint& p : NoteGlyphOutline())
        points.emplace_back(origin.X() + p.X() * scale.X(), origin.Y() + p.Y() * scale.Y());

    const CVColor black(0, 0, 0);
    canvas.SetPen(&black, 1, unit);
    canvas.PushRotation(m_bounds.Centre(), -canvas.ViewAngle(), 1.0);
    canvas.DrawPolyline(points);
    canvas.PopTransform();
}
