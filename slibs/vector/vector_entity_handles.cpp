// Hit testing, handles, resizing and the derived bounds of the entity base:
// a box with eight handles on its corners and edge midpoints.

#include "vector_entity.h"

#include "canvas.h"

// The test is on the bounds rectangle, not the drawn shape: it is grown by half the line width
// unless filled, then by the canvas's tolerance, so a point just outside a thin outline still
// hits.
bool CVectorEntity::HitTest(const CDPoint& point, CCanvas& canvas) const
{
    CDRect r = m_bounds;
    if (!m_prop.IsFilled())
        r.Inflate(m_prop.LineWidth() / 2.0);
    r.Inflate(canvas.ToleranceWorldSize());
    return r.Contains(point);
}

int CVectorEntity::HitCode(const CDPoint& point, bool withHandles, CCanvas& canvas) const
{
    // The order matters: a point near the outline but outside the bare bounds gives kHitEntity,
    // and one inside the bounds gives kHitEntity too, so kHitInsideBounds is only reachable when
    // HitTest fails yet the bare bounds contain the point.
    if (!withHandles)
    {
        if (HitTest(point, canvas))
            return kHitEntity;
        return m_bounds.Contains(point) ? kHitInsideBounds : kHitNothing;
    }
    const int count = HandleCount();
    // Handles are tried from 1 upwards and the first one near the point wins, so where handles
    // overlap on a tiny entity the lower number is returned; 0 (kHitNothing) means no handle.
    for (int handle = 1; handle <= count; ++handle)
    {
        CDPoint position;
        HandlePosition(position, handle);
        if (canvas.IsNear(position, point))
            return handle;
    }
    return kHitNothing;
}

void CVectorEntity::DrawHandles(CCanvas& canvas, int mode)
{
    // Modes other than 1 and 2 return before any handle is drawn.
    if (mode != 1 && mode != 2)
        return;
    const int count = HandleCount();
    for (int handle = 1; handle <= count; ++handle)
    {
        CDPoint position;
        HandlePosition(position, handle);
        canvas.InvertPoint(position);
    }
}

int CVectorEntity::HandleCount() const
{
    return 8;
}

// Handle 1 is also the default here, so numbers outside 2 to 8 land on the top-left corner, as
// ResizedBounds does.
void CVectorEntity::HandlePosition(CDPoint& position, int handle) const
{
    const double xl = m_bounds.MinX();
    const double xh = m_bounds.MaxX();
    const double yl = m_bounds.MinY();
    const double yh = m_bounds.MaxY();
    const CDPoint centre = m_bounds.Centre();
    switch (handle)
    {
        case 2:
            position = CDPoint(centre.X(), yh);
            break;
        case 3:
            position = CDPoint(xh, yh);
            break;
        case 4:
            position = CDPoint(xh, centre.Y());
            break;
        case 5:
            position = CDPoint(xh, yl);
            break;
        case 6:
            position = CDPoint(centre.X(), yl);
            break;
        case 7:
            position = CDPoint(xl, yl);
            break;
        case 8:
            position = CDPoint(xl, centre.Y());
            break;
        default:
            position = CDPoint(xl, yh);
            break;
    }
}

int CVectorEntity::OppositeHandle(int handle) const
{
    // Adding 4 modulo 8 within 1 to 8: handle 1 gives ((4)&7)+1 = 5, 5 gives (8&7)+1 = 1, 8 gives
    // (11&7)+1 = 4.
    return ((handle + 3) & 7) + 1;
}

int CVectorEntity::HandleCursor(int handle, CCanvas& canvas) const
{
    int n = handle;
    // The angles are compared exactly; each quarter turn shifts the handle by two places, and any
    // other angle leaves it unshifted.
    const double view = canvas.ViewAngle().Degrees();
    if (view == 90.0)
        n += 2;
    else if (view == 180.0)
        n += 4;
    else if (view == 270.0)
        n += 6;
    // A single wrap suffices since n is at most 8 + 6; for example handle 2 at a view of 90
    // becomes 4 and takes the east-west cursor.
    if (n > 8)
        n -= 8;
    switch (n)
    {
        case 2:
        case 6:
            return kCursorSizeNs;
        case 3:
        case 7:
            return kCursorSizeNesw;
        case 4:
        case 8:
            return kCursorSizeWe;
        default:
            return kCursorSizeNwse;
    }
}

bool CVectorEntity::DragHandle(int handle, const CDPoint& point, CCanvas& canvas)
{
    // The check runs before SetBounds, so a refused drag leaves the bounds and the screen as they
    // were.
    CDRect r;
    ResizedBounds(r, handle, point, canvas);
    if (!r.IsInUnitSquare())
        return false;
    return SetBounds(r, canvas);
}

int CVectorEntity::MapHandle(int handle, const CDPoint& point) const
{
    (void)point;
    return handle;
}

void CVectorEntity::ResizedBounds(CDRect& bounds, int handle, const CDPoint& point, CCanvas& canvas) const
{
    // Out-of-range handles fall back to 1, matching HandlePosition.
    if (handle < 2 || handle > 8)
        handle = 1;
    double left = m_bounds.MinX();
    double right = m_bounds.MaxX();
    double bottom = m_bounds.MinY();
    double top = m_bounds.MaxY();
    // An edge dragged outwards squares on the longer side.
    bool grow = false;
    // Corner handles move two edges and edge handles one; grow is set only for an edge moved
    // outwards.
    switch (handle)
    {
        case 1:
            left = point.X();
            top = point.Y();
            break;
        case 2:
            grow = point.Y() > top;
            top = point.Y();
            break;
        case 3:
            right = point.X();
            top = point.Y();
            break;
        case 4:
            grow = point.X() > right;
            right = point.X();
            break;
        case 5:
            right = point.X();
            bottom = point.Y();
            break;
        case 6:
            grow = point.Y() < bottom;
            bottom = point.Y();
            break;
        case 7:
            left = point.X();
            bottom = point.Y();
            break;
        case 8:
            grow = point.X() < left;
            left = point.X();
            break;
    }
    // Spanned by the corners, so a drag across the opposite edge flips the
    // box instead of inverting it.
    CDRect r(CDPoint(left, top), CDPoint(right, bottom));

    // A drag that has crossed the opposite edge is left unsquared.
    if ((canvas.IsShiftDown() || m_keepSquare) && right - left > 0.0 && top - bottom > 0.0)
    {
        CDPoint anchor;
        CDPoint moving;
        // The anchor is the corner kept fixed on the side opposite the dragged handle, and moving
        // is the corner ConstrainSquare adjusts; edge handles 2, 4 and 6 pair with a neighbouring
        // corner's anchor.
        switch (handle)
        {
            case 1:
                anchor = CDPoint(right, bottom);
                moving = CDPoint(left, top);
                break;
            case 2:
            case 3:
                anchor = CDPoint(left, bottom);
                moving = CDPoint(right, top);
                break;
            case 4:
            case 5:
            case 6:
                anchor = CDPoint(left, top);
                moving = CDPoint(right, bottom);
                break;
            default:
                anchor = CDPoint(right, top);
                moving = CDPoint(left, bottom);
                break;
        }
        canvas.ConstrainSquare(anchor, moving, grow);
        // The squaring makes new coordinates: kept as the files keep them.
        r = RoundedAsWritten(CDRect(anchor, moving));
    }
    bounds = r;
}

void CVectorEntity::DrawBounds(CDRect& bounds)
{
    CDRect r = m_bounds;
    // Only a positive angle is turned: the box enclosing the four turned corners replaces the
    // bounds.
    if (m_prop.Angle() > 0.0)
    {
        COrientedRect oriented;
        OrientedBounds(oriented);
        r = CDRect(oriented.Corner00(), oriented.Corner10());
        r |= CDRect(oriented.Corner01(), oriented.Corner11());
    }
    // Unlike HitTest, the half line width is added even for filled entities.
    r.Inflate(m_prop.LineWidth() / 2.0);
    bounds = r;
}

bool CVectorEntity::BoundsOfPoints(CDRect& bounds, const std::vector<CDPoint>& points) const
{
    if (points.empty())
        return false;
    // The box is the union of the rectangles spanned by consecutive points, grown by half the line
    // width: points (0.1,0.1) and (0.3,0.2) with width 0.02 give 0.09 to 0.31 by 0.09 to 0.21.
    CDRect b(points.front(), points.front());
    for (size_t i = 1; i < points.size(); ++i)
        b |= CDRect(points[i - 1], points[i]);
    b.Inflate(m_prop.LineWidth() / 2.0);
    if (!b.IsInUnitSquare())
        return false;
    bounds = b;
    return true;
}

void CVectorEntity::OrientedBounds(COrientedRect& oriented) const
{
    // The unit square's x axis maps to the width, its y axis to the height, with its origin at the
    // low corner.
    oriented = COrientedRect::FromVectors(CDPoint(m_bounds.Width(), 0.0), CDPoint(0.0, m_bounds.Height()),
                                          m_bounds.LowCorner());
    if (m_prop.Angle() > 0.0)
        oriented *= COrientedRect(CAngle(m_prop.Angle()));
}

void CVectorEntity::ScaleAbout(const CDPoint& centre, const CDPoint& factors)
{
    // Scaling is done relative to the centre: bounds 0.2 to 0.4 scaled by 2 about 0.2 become 0.2
    // to 0.6.
    m_bounds -= centre;
    m_bounds.Scale(factors);
    m_bounds = RoundedAsWritten(m_bounds + centre);
}

bool CVectorEntity::RotateAbout(const CDPoint& centre, const CAngle& angle)
{
    (void)centre;
    (void)angle;
    // The base refuses every rotation and changes nothing.
    return false;
}

void CVectorEntity::ScaleByHandle(int handle, const CDPoint& point, CCanvas& canvas)
{
    // The old area is repainted even if the drag is then refused.
    Invalidate(canvas);
    CDPoint handlePoint;
    CDPoint anchor;
    HandlePosition(handlePoint, handle);
    HandlePosition(anchor, OppositeHandle(handle));
    const CDPoint span = handlePoint - anchor;
    const CDPoint reach = point - anchor;
    // Each factor is the point's reach from the anchor over the handle's: handle 3 at (0.4,0.6),
    // anchor (0.2,0.2), point (0.5,0.6) give 1.5 and 1; a zero span, as along an edge handle's
    // fixed axis, keeps factor 1.
    const double fx = span.X() != 0.0 ? reach.X() / span.X() : 1.0;
    const double fy = span.Y() != 0.0 ? reach.Y() / span.Y() : 1.0;
    // A drag across the opposite handle would mirror the entity.
    if (fx > 0.0 && fy > 0.0)
    {
        ScaleAbout(anchor, CDPoint(fx, fy));
        Invalidate(canvas);
    }
}
