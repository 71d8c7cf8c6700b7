/*
 * Two arc entities and the geometry they share. CVectorArc keeps three page points. DrawBounds
 * finds the circle through them after dividing each point by the pixel size that Draw cached, and
 * sets m_geometryValid, which Draw, HitTest, Move and ScaleAbout consult. CVectorEllipticArc draws
 * the ellipse of its bounds and keeps two reference angles as the truth. Every change of bounds
 * rebuilds the reference points from those angles through PointAt, and a dragged point goes back
 * to an angle through AngleOf.
 */
#include "vector_arc.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "canvas.h"
#include "entity_container.h"

namespace
{

// Cursor code of the four-way arrow.
constexpr int kCursorSizeAll = 3;

// Reference points sit on this share of the half axes, inside the outline.
constexpr double kReferenceScale = 0.8;

// Three points whose chords make an angle with a sine below this lie on one
// line as far as doubles can tell.
constexpr double kCollinearSine = 1e-12;

// Used as a predicate by IsValidArc.
bool IsFinite(const CDPoint& p)
{
    return std::isfinite(p.X()) && std::isfinite(p.Y());
}

struct Circle
{
    double cx = 0.0;
    double cy = 0.0;
    double radius = 0.0;
};

// The circle through three points; false when they lie on one line (two of
// them coinciding included) or the result is not finite.
bool CircleThrough(const CDPoint& q0, const CDPoint& q1, const CDPoint& q2, Circle& circle)
{
    // Non-finite input is refused before any arithmetic.
    if (!IsFinite(q0) || !IsFinite(q1) || !IsFinite(q2))
        return false;
    const double l =
        q2.X() * (q0.Y() - q1.Y()) + q2.Y() * (q1.X() - q0.X()) + q1.Y() * q0.X() - q1.X() * q0.Y();
    // l is the cross product of the chords from q0.
    const double chords = (q1 - q0).Length() * (q2 - q0).Length();
    // Dividing by the chord lengths turns the test into the sine of the angle at q0, so it does
    // not depend on scale; the negated comparison also refuses a NaN l.
    if (chords == 0.0 || !(std::fabs(l) > kCollinearSine * chords))
        return false;

    const double x0 = q0.X() * q0.X();
    const double x1 = q1.X() * q1.X();
    const double x2 = q2.X() * q2.X();
    const double y0 = q0.Y() * q0.Y();
    const double y1 = q1.Y() * q1.Y();
    // Worked: q0 (0,0), q1 (2,0) and q2 (0,2) give l = 4 and n = 8, so cx = 1; q1 shares q0's
    // height, so q2 gives cy = -4 / -4 = 1, and the radius is the square root of 2.
    const double n = q2.Y() * (q2.Y() * q0.Y() - x0 + x1 - y0 - q2.Y() * q1.Y() + y1) +
                     q1.Y() * (x0 - x2 - q1.Y() * q0.Y() + y0) + q0.Y() * (x2 - x1);
    const double cx = n / (2.0 * l);

    // The perpendicular bisector of q0 and a point at another height.
    double cy = q0.Y();
    // qk must differ in height from q0, or the denominator below is zero; with no such point, cy
    // stays at q0's height.
    const CDPoint* qk = q0.Y() != q1.Y() ? &q1 : (q0.Y() != q2.Y() ? &q2 : nullptr);
    if (qk != nullptr)
        cy = ((2.0 * cx - qk->X()) * qk->X() + (q0.X() - 2.0 * cx) * q0.X() + y0 - qk->Y() * qk->Y()) /
             (2.0 * (q0.Y() - qk->Y()));

    const double radius = (q0 - CDPoint(cx, cy)).Length();
    // Large coordinates can still overflow to infinity here.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius))
        return false;
    circle = Circle{cx, cy, radius};
    return true;
}

CAngle DirectionFrom(double cx, double cy, const CDPoint& q)
{
    CAngle angle;
    // atan2 of the offset from the centre, in the same units as q and the centre.
    angle.SetRadians(std::atan2(q.Y() - cy, q.X() - cx));
    return angle;
}

CDPoint ScaledAbout(const CDPoint& p, const CDPoint& centre, const CDPoint& factors)
{
    // Each axis scales its offset from the centre by its own factor.
    return (p - centre) * factors + centre;
}

} // namespace

// Whether b lies on the sweep of increasing angle from a to c. With c above a the sweep is a plain
// interval; otherwise it wraps through 0, so a 350 and c 10 hold b 5 but not b 180. Equal a and c
// take the wrapping branch and hold every b, a whole turn.
bool IsAngleBetween(const CAngle& a, const CAngle& b, const CAngle& c)
{
    if (c > a)
        return a <= b && b <= c;
    return b >= a || b <= c;
}

// Appends one point per whole degree of the ellipse in rect, without clearing points. It returns
// false and adds nothing for non-finite angles or a sweep of three whole degrees or less.
bool SampleEllipseArc(const CDRect& rect, std::vector<CDPoint>& points, double start, double end)
{
    if (!std::isfinite(start) || !std::isfinite(end))
        return false;
    // Stored angles are normalised only once, so a file can hand in any
    // finite value.
    auto normalised = [](double degrees)
    {
        // fmod keeps the sign, so -90 becomes 270; a tiny negative value can round up to exactly
        // 360, which maps to 0.
        double d = std::fmod(degrees, 360.0);
        if (d < 0.0)
            d += 360.0;
        return d >= 360.0 ? 0.0 : d;
    };
    start = normalised(start);
    end = normalised(end);

    // Degrees are truncated, so a start of 10.7 samples from 10.
    const int s = static_cast<int>(start);
    const int e = static_cast<int>(end);
    // The sweep in whole degrees, the way the samples run: through 0 when
    // start is not below end.
    const int sweep = start < end ? e - s : e - s + 360;
    // Start 10.7 and end 12.2 give s 10, e 12 and sweep 2, which is refused; start 350 and end 10
    // give 20; equal angles give 360, a whole ellipse.
    if (sweep <= 3)
        return false;

    const CDPoint c = rect.Centre();
    const double rx = (rect.MaxX() - rect.MinX()) / 2.0;
    const double ry = (rect.MaxY() - rect.MinY()) / 2.0;
    // The point at the given degree, offset from the centre by cos times rx and sin times ry.
    auto sample = [&](int degrees)
    {
        const double t = degrees / 180.0 * kPi;
        points.emplace_back(c.X() + rx * std::cos(t), c.Y() + ry * std::sin(t));
    };
    // Wrapping: 350 to 10 samples 350 to 359 and then 0 to 9, twenty points; the loops stop below
    // end as a double, so an end of 10.5 also samples 10.
    if (start >= end)
    {
        for (int i = s; i < 360; ++i)
            sample(i);
        for (int i = 0; i < end; ++i)
            sample(i);
    }
    else
    {
        for (int i = s; i < end; ++i)
            sample(i);
    }
    return true;
}

// The circular arc.

CVectorArc::CVectorArc(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container)
    : CVectorEntity(bounds, properties, container)
{
    // Run once at construction so that a new arc starts unfilled.
    OnPropertiesChanged(0);
}

CVectorArc::CVectorArc(const CVectorArc& source)
    : CVectorEntity(source), m_pixelSize(source.m_pixelSize), m_reversed(source.m_reversed),
      m_arcRect(source.m_arcRect), m_geometryValid(source.m_geometryValid)
{
    m_points = source.m_points;
}

CVectorArc& CVectorArc::operator=(const CVectorArc& source)
{
    CVectorEntity::operator=(source);
    m_pixelSize = source.m_pixelSize;
    m_reversed = source.m_reversed;
    m_arcRect = source.m_arcRect;
    m_geometryValid = source.m_geometryValid;
    return *this;
}

void CVectorArc::AddPoint(const CDPoint& point)
{
    // Points are appended; IsValidArc wants exactly three, and layout uses the first three.
    m_points.push_back(point);
}

CDRect CVectorArc::ArcRect() const
{
    return m_arcRect;
}

bool CVectorArc::IsReversed() const
{
    return m_reversed;
}

bool CVectorArc::IsValidArc() const
{
    Circle circle;
    // Tests the raw page points, while DrawBounds tests them divided by the pixel size.
    return m_points.size() == 3 && CircleThrough(m_points[0], m_points[1], m_points[2], circle);
}

CVectorEntity* CVectorArc::Clone(CEntityContainer* container) const
{
    return CloneShape(container);
}

CVectorEntity* CVectorArc::CloneShape(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CVectorArc>(*this), container);
}

// The source must be a CVectorArc; the cast is not checked.
void CVectorArc::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CVectorArc&>(source);
}

void CVectorArc::OnPropertiesChanged(int flags)
{
    (void)flags;
    // An arc is never filled unless hide or highlight is set, which SetFilled keeps on.
    m_prop.SetFilled(false);
}

void CVectorArc::DrawBounds(CDRect& bounds)
{
    // Cleared first, so each early return leaves the geometry invalid.
    m_geometryValid = false;
    Circle circle;
    // Dividing by the pixel size finds the circle on the screen grid, so with unequal pixel sides
    // the arc is round on screen and an ellipse in page units.
    if (m_points.size() < 3 || !CircleThrough(m_points[0] / m_pixelSize, m_points[1] / m_pixelSize,
                                              m_points[2] / m_pixelSize, circle))
    {
        // No circle: the box of the points keeps the entity selectable.
        if (!m_points.empty())
        {
            CDRect box(m_points.front(), m_points.front());
            for (const CDPoint& p : m_points)
                box |= CDRect(p, p);
            AssignBounds(box);
        }
        // With no points at all, m_bounds stays as it was.
        bounds = m_bounds;
        return;
    }

    const CDPoint& s = m_pixelSize;
    std::array<CAngle, 3> angles;
    for (size_t i = 0; i < 3; ++i)
        angles[i] = DirectionFrom(circle.cx, circle.cy, m_points[i] / s);
    // Reversed when the middle point lies on the increasing sweep from point 0 to point 2; the arc
    // then runs from point 0, otherwise from point 2.
    m_reversed = IsAngleBetween(angles[0], angles[1], angles[2]);

    // Back to page units: the radius stretches by each pixel side, giving rx and ry.
    const CDPoint centre(circle.cx * s.X(), circle.cy * s.Y());
    const double rx = circle.radius * s.X();
    const double ry = circle.radius * s.Y();
    m_arcRect = CDRect(CDRange::FromCentre(centre.X(), rx), CDRange::FromCentre(centre.Y(), ry));

    // The box starts from the two end points and takes each axis extreme that the sweep passes; a
    // sweep from 350 to 100 degrees passes 0 and 90 and adds centre plus (rx, 0) and centre plus
    // (0, ry). Scaling by positive pixel sides keeps the axis directions, so the angles found on
    // the screen grid can test the page extremes.
    CDRect b(m_points[0], m_points[2]);
    const CAngle& start = m_reversed ? angles[0] : angles[2];
    const CAngle& end = m_reversed ? angles[2] : angles[0];
    const std::array<CDPoint, 4> extremes = {centre + CDPoint(rx, 0.0), centre + CDPoint(0.0, ry),
                                             centre - CDPoint(rx, 0.0), centre - CDPoint(0.0, ry)};
    for (size_t i = 0; i < extremes.size(); ++i)
        if (IsAngleBetween(start, CAngle(90.0 * static_cast<double>(i)), end))
            b |= CDRect(extremes[i], extremes[i]);

    AssignBounds(b);
    m_geometryValid = true;
    bounds = b;
}

void CVectorArc::Draw(CCanvas& canvas, const CDRect* region)
{
    (void)region;
    // The bounding rectangle of the canvas's region for pixel (0,0) gives the size of one pixel.
    const CDRect pixel = canvas.PixelRegion(CLPoint(0, 0)).BoundingRect();
    const CDPoint pixelSize(pixel.Width(), pixel.Height());
    // A map that is not set up yet gives no size to divide by.
    if (IsFinite(pixelSize) && pixelSize.X() > 0.0 && pixelSize.Y() > 0.0)
        m_pixelSize = pixelSize;
    // Layout runs here when nothing has made it valid yet, now that a pixel size may be known.
    if (!m_geometryValid)
    {
        CDRect bounds;
        DrawBounds(bounds);
    }
    // Without a container there is no palette, so nothing is drawn.
    if (!m_geometryValid || m_container == nullptr)
        return;
    const CVColor color = m_container->LookupPaletteColor(m_prop.Color());
    // An empty brush: only the outline is drawn.
    canvas.SetBrush(nullptr, 0, false);
    canvas.SetPen(&color, m_prop.LineStyle(), m_prop.LineWidth());
    // Start and end follow the order that DrawBounds chose.
    if (m_reversed)
        canvas.DrawArc(m_arcRect, m_points[0], m_points[2]);
    else
        canvas.DrawArc(m_arcRect, m_points[2], m_points[0]);
}

bool CVectorArc::HitTest(const CDPoint& point, CCanvas& canvas) const
{
    if (!CVectorEntity::HitTest(point, canvas))
        return false;
    // An arc not yet laid out cannot be hit.
    if (!m_geometryValid || m_points.size() < 3)
        return false;
    // The same start and end order as Draw.
    const CDPoint& start = m_reversed ? m_points[0] : m_points[2];
    const CDPoint& end = m_reversed ? m_points[2] : m_points[0];
    return canvas.HitTestArc(point, m_arcRect, start, end, m_prop.LineWidth());
}

int CVectorArc::HandleCount() const
{
    return 3;
}

void CVectorArc::HandlePosition(CDPoint& position, int handle) const
{
    // Handles are 1-based, so handle 1 is point 0; anything out of range falls back to the first
    // point or to the centre of the bounds.
    if (handle >= 1 && handle <= static_cast<int>(m_points.size()))
        position = m_points[static_cast<size_t>(handle - 1)];
    else if (!m_points.empty())
        position = m_points.front();
    else
        position = m_bounds.Centre();
}

int CVectorArc::HandleCursor(int handle, CCanvas& canvas) const
{
    (void)handle;
    (void)canvas;
    return kCursorSizeAll;
}

bool CVectorArc::DragHandle(int handle, const CDPoint& point, CCanvas& canvas)
{
    if (!point.IsInUnitSquare())
        return false;
    if (m_points.size() < 3 || handle < 1 || handle > 3)
        return false;
    CDPoint& moving = m_points[static_cast<size_t>(handle - 1)];
    if (moving == point)
        return false;
    // An arc with two coinciding points refuses every drag.
    if (m_points[0] == m_points[2] || m_points[0] == m_points[1] || m_points[1] == m_points[2])
        return false;

    // The old area is invalidated before the move and the new one after it, so both repaint.
    Invalidate(canvas);
    const CDPoint old = moving;
    moving = point;
    CDRect bounds;
    DrawBounds(bounds);
    if (m_geometryValid && bounds.IsInUnitSquare())
    {
        Invalidate(canvas);
        return true;
    }
    // Refused: the point goes back and the earlier geometry is rebuilt.
    moving = old;
    DrawBounds(bounds);
    return false;
}

bool CVectorArc::Move(const CDPoint& offset, CCanvas& canvas)
{
    // Layout is redone only when it was valid, so an arc not yet laid out waits for Draw.
    return MoveBoundsWith(offset, canvas,
                          [&]
                          {
                              MovePoints(m_points, offset);
                              // The circle through the points as kept, as a
                              // reopened arc finds it.
                              if (m_geometryValid)
                              {
                                  CDRect bounds;
                                  DrawBounds(bounds);
                              }
                          });
}

void CVectorArc::ScaleAbout(const CDPoint& centre, const CDPoint& factors)
{
    CVectorEntity::ScaleAbout(centre, factors);
    // The arc rectangle moves into the centre's frame, scales and moves back, matching the points.
    if (m_geometryValid)
    {
        m_arcRect -= centre;
        m_arcRect.Scale(factors);
        m_arcRect += centre;
    }
    for (CDPoint& p : m_points)
        p = RoundedAsWritten(ScaledAbout(p, centre, factors));
}

bool CVectorArc::NeedsLayout() const
{
    return !m_geometryValid;
}

bool CVectorArc::RotateAbout(const CDPoint& centre, const CAngle& angle)
{
    // A zero turn changes nothing and returns false.
    if (angle.Degrees() == 0.0)
        return false;
    // Invalidated first so that DrawBounds lays out the rotated points.
    m_geometryValid = false;
    for (CDPoint& p : m_points)
        p = RoundedAsWritten(RotatePoint(p, centre, angle));
    CDRect bounds;
    DrawBounds(bounds);
    return true;
}

// The elliptic arc.

CVectorEllipticArc::CVectorEllipticArc(const CDRect& bounds, const CVectEntityProp& properties,
                                       CEntityContainer* container)
    : CVectorRectangle(bounds, properties, container)
{
    // Clears the filled flag, as the circular arc does.
    OnPropertiesChanged(0);
}

// A point on the ellipse shrunk to kReferenceScale of the half axes; bounds (0,0)-(10,4) at angle
// 0 give (9,2). Always returns true.
bool CVectorEllipticArc::PointAt(const CDRect& rect, const CAngle& angle, CDPoint& point)
{
    const CDPoint c = rect.Centre();
    const double t = angle.Radians();
    point = CDPoint(c.X() + std::cos(t) * (rect.Width() / 2.0 * kReferenceScale),
                    c.Y() + std::sin(t) * (rect.Height() / 2.0 * kReferenceScale));
    return true;
}

// The parametric angle of a point, the inverse of PointAt: the offsets divided by the half axes go
// to atan2, and the result lies in [0, 2 pi).
bool CVectorEllipticArc::AngleOf(const CDRect& rect, const CDPoint& point, CAngle& angle)
{
    const CDPoint d = point - rect.Centre();
    double t = 0.0;
    // Points on an axis through the centre take exact angles, so (9,2) in bounds (0,0)-(10,4)
    // gives 0; the centre itself gives 3 pi / 2.
    if (d.X() != 0.0 && d.Y() != 0.0)
    {
        t = std::atan2(d.Y() / (rect.Height() / 2.0), d.X() / (rect.Width() / 2.0));
        if (t < 0.0)
            t += 2.0 * kPi;
    }
    else if (d.X() != 0.0)
        t = d.X() > 0.0 ? 0.0 : kPi;
    else
        t = d.Y() > 0.0 ? kPi / 2.0 : 3.0 * kPi / 2.0;
    // A non-finite result leaves angle untouched and returns false.
    if (!std::isfinite(t))
        return false;
    angle.SetRadians(t);
    return true;
}

void CVectorEllipticArc::AddReferenceAngle(const CAngle& angle)
{
    // The angle as the files keep it, and the point it gives on the bounds.
    const CAngle kept(RealAsWritten(angle.Degrees()));
    CDPoint p;
    PointAt(m_bounds, kept, p);
    // Both lists grow together, with point and angle at one index.
    m_refPoints.push_back(p);
    m_refAngles.push_back(kept);
}

void CVectorEllipticArc::UpdateReferencePoints(const CAngle& a, const CAngle& b)
{
    // Appends both; entries already there stay, and IsValidArc needs exactly two.
    AddReferenceAngle(a);
    AddReferenceAngle(b);
}

bool CVectorEllipticArc::IsValidArc() const
{
    // Exactly two finite points and two finite angles.
    return m_refPoints.size() == 2 && m_refAngles.size() == 2 &&
           std::all_of(m_refPoints.begin(), m_refPoints.end(), IsFinite) &&
           std::all_of(m_refAngles.begin(), m_refAngles.end(),
                       [](const CAngle& a) { return std::isfinite(a.Degrees()); });
}

CVectorEntity* CVectorEllipticArc::CloneShape(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CVectorEllipticArc>(*this), container);
}

void CVectorEllipticArc::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CVectorEllipticArc&>(source);
}

void CVectorEllipticArc::OnPropertiesChanged(int flags)
{
    (void)flags;
    m_prop.SetFilled(false);
}

void CVectorEllipticArc::Draw(CCanvas& canvas, const CDRect* region)
{
    (void)region;
    if (m_container == nullptr)
        return;
    const CVColor color = m_container->LookupPaletteColor(m_prop.Color());
    const bool turned = m_prop.Angle() != 0.0;
    // A turned arc draws inside a rotation about the centre of its bounds, popped after drawing.
    if (turned)
        canvas.PushRotation(m_bounds.Centre(), CAngle(m_prop.Angle()), 1.0);
    canvas.SetBrush(nullptr, 0, false);
    canvas.SetPen(&color, m_prop.LineStyle(), m_prop.LineWidth());
    // The canvas draws nothing for equal end points: that arc is a whole
    // turn, as the writers take it.
    if (m_refPoints.size() == 2 && m_refPoints[0] != m_refPoints[1])
        canvas.DrawArc(m_bounds, m_refPoints[0], m_refPoints[1]);
    else
        canvas.DrawEllipse(m_bounds);
    if (turned)
        canvas.PopTransform();
}

bool CVectorEllipticArc::HitTest(const CDPoint& point, CCanvas& canvas) const
{
    if (!CVectorEntity::HitTest(point, canvas))
        return false;
    const double width = m_prop.LineWidth();
    // A single reference point is never hit; no points, or two equal ones, test the whole outline.
    if (m_refPoints.size() == 1)
        return false;
    if (m_refPoints.empty() || m_refPoints[0] == m_refPoints[1])
        return canvas.HitTestEllipse(point, m_bounds, false, width);
    return canvas.HitTestArc(point, m_bounds, m_refPoints[0], m_refPoints[1], width);
}

void CVectorEllipticArc::DrawHandles(CCanvas& canvas, int mode)
{
    // After the base handles, a line in the contrast colour runs from the centre to each reference
    // point, skipped for a point on an axis through the centre.
    CVectorEntity::DrawHandles(canvas, mode);
    if (m_container == nullptr)
        return;
    const CDPoint centre = m_bounds.Centre();
    for (const CDPoint& p : m_refPoints)
    {
        const CDPoint d = p - centre;
        if (d.X() == 0.0 || d.Y() == 0.0)
            continue;
        const CVColor color = m_container->LookupPaletteColor(CEntityContainer::kContrastColorIndex);
        canvas.SetPen(&color, 1, 0.0);
        canvas.DrawLine(centre, p);
    }
}

void CVectorEllipticArc::DrawReferenceHandles(CCanvas& canvas)
{
    // Points are rebuilt from the angles before marking, so they follow any change of bounds.
    const size_t count = std::min(m_refAngles.size(), m_refPoints.size());
    for (size_t i = 0; i < count; ++i)
    {
        PointAt(m_bounds, m_refAngles[i], m_refPoints[i]);
        canvas.InvertPoint(m_refPoints[i]);
    }
}

int CVectorEllipticArc::HandleCount() const
{
    // Eight bounds handles, then one per reference point; with two points, handles 9 and 10 are
    // references 0 and 1.
    return 8 + static_cast<int>(m_refPoints.size());
}

void CVectorEllipticArc::HandlePosition(CDPoint& position, int handle) const
{
    const int reference = handle - 9;
    if (reference >= 0 && reference < static_cast<int>(m_refPoints.size()))
        position = m_refPoints[static_cast<size_t>(reference)];
    else
        CVectorRectangle::HandlePosition(position, handle);
}

int CVectorEllipticArc::HandleCursor(int handle, CCanvas& canvas) const
{
    // Reference handles show the four-way arrow.
    if (handle > 8)
        return kCursorSizeAll;
    return CVectorRectangle::HandleCursor(handle, canvas);
}

int CVectorEllipticArc::MapHandle(int handle, const CDPoint& point) const
{
    // Reference handles are never remapped.
    if (handle <= 8)
        return CVectorRectangle::MapHandle(handle, point);
    return handle;
}

bool CVectorEllipticArc::DragHandle(int handle, const CDPoint& point, CCanvas& canvas)
{
    // Handle and target must be in range, and a drag to where the handle already is does nothing.
    if (!point.IsInUnitSquare() || handle < 1 || handle > HandleCount())
        return false;
    CDPoint position;
    HandlePosition(position, handle);
    if (position == point)
        return false;

    if (handle <= 8)
    {
        CDRect resized;
        ResizedBounds(resized, handle, point, canvas);
        if (!resized.IsInUnitSquare())
            return false;
        // The reference points follow their angles onto the resized bounds before SetBounds takes
        // them.
        const size_t count = std::min(m_refAngles.size(), m_refPoints.size());
        for (size_t i = 0; i < count; ++i)
            PointAt(resized, m_refAngles[i], m_refPoints[i]);
        return SetBounds(resized, canvas);
    }

    // A reference handle must be dropped inside the bounds.
    if (!m_bounds.Contains(point))
        return false;
    const size_t reference = static_cast<size_t>(handle - 9);
    CAngle angle;
    if (reference >= m_refAngles.size() || !AngleOf(m_bounds, point, angle))
        return false;
    // The angle as the files keep it, the point on the bounds at that angle.
    m_refAngles[reference] = CAngle(RealAsWritten(angle.Degrees()));
    // The handle lands on the shrunk ellipse at that angle, not where it was dropped.
    PointAt(m_bounds, m_refAngles[reference], m_refPoints[reference]);
    return Invalidate(canvas);
}

bool CVectorEllipticArc::Move(const CDPoint& offset, CCanvas& canvas)
{
    // The reference points follow from the angles on the bounds, as they do
    // for an arc read from a file.
    return MoveBoundsWith(offset, canvas,
                          [&]
                          {
                              const size_t count = std::min(m_refAngles.size(), m_refPoints.size());
                              for (size_t i = 0; i < count; ++i)
                                  PointAt(m_bounds, m_refAngles[i], m_refPoints[i]);
                          });
}

void CVectorEllipticArc::ScaleAbout(const CDPoint& centre, const CDPoint& factors)
{
    CVectorEntity::ScaleAbout(centre, factors);
    const size_t count = std::min(m_refAngles.size(), m_refPoints.size());
    for (size_t i = 0; i < count; ++i)
    {
        // The angle as the files keep it, the point on the bounds at that
        // angle.
        CAngle angle = m_refAngles[i];
        // When AngleOf fails, the old angle copied in above stays.
        AngleOf(m_bounds, ScaledAbout(m_refPoints[i], centre, factors), angle);
        m_refAngles[i] = CAngle(RealAsWritten(angle.Degrees()));
        PointAt(m_bounds, m_refAngles[i], m_refPoints[i]);
    }
}

bool CVectorEllipticArc::RotateAbout(const CDPoint& centre, const CAngle& angle)
{
    if (angle.Degrees() == 0.0)
        return false;
    // At most two angles are turned, before the base rotation changes the bounds.
    std::vector<CAngle> turned;
    for (size_t i = 0; i < m_refAngles.size() && i < 2; ++i)
        turned.push_back(m_refAngles[i] + angle);
    CVectorRectangle::RotateAbout(centre, angle);
    // The lists are rebuilt from the turned angles on the rotated bounds; the result is true
    // whatever the base rotation returned.
    m_refPoints.clear();
    m_refAngles.clear();
    for (const CAngle& a : turned)
        AddReferenceAngle(a);
    return true;
}
