/*
 * Implements the out-of-line parts of the region map and the view map. The region map maps in both
 * directions: from world points to fractional device coordinates, and from pixels back to world
 * points and parallelograms. The view map derives the world region behind the whole extended
 * rectangle and caches whether its invariants hold. On top of the map it provides the canvas
 * measures, and it tests the zoom cap on a copy of itself.
 */
#include "vmap.h"

bool CRegionMap::MapPointExact(const CDPoint& world, CDPoint& device) const
{
    AssertValid();
    const CDPoint unit = m_toUnit.Apply(world);
    if (!unit.IsInUnitSquare())
        return false;
    const double width = m_mapSize.Width();
    const double height = m_mapSize.Height();
    const double fx = unit.X() * width;
    const double fy = (1.0 - unit.Y()) * height;
    // (low + size) - 1 - size: the far-side formula of MapPoint without rounding.
    const double left = m_mapSize.Left();
    const double top = m_mapSize.Top();
    // For example, with left 0, width 10 and origin x 5, a unit x of 0.7 gives fx 7, which is past
    // the origin, so x = -1 + 7 = 6. RoundToPixel gives the same pixel 6.
    const double x = m_origin.X() >= fx ? left + fx : ((left + width) - 1.0 - width) + fx;
    const double y = m_origin.Y() >= fy ? top + fy : ((top + height) - 1.0 - height) + fy;
    device = CDPoint(x, y);
    return true;
}

CLPoint CRegionMap::NearestPixel(const CDPoint& world) const
{
    const CDPoint unit = m_toUnit.Apply(world);
    // Clamping keeps the unit point inside the square, so UnitToPixel always receives an in-range
    // distance.
    auto clamp = [](double v) { return v >= 0.0 ? (v <= 1.0 ? v : 1.0) : 0.0; }; // NaN goes to 0
    return UnitToPixel(CDPoint(clamp(unit.X()), clamp(unit.Y())));
}

CDPoint CRegionMap::PixelPoint(const CLPoint& device) const
{
    AssertValid();
    const double fx = PixelDistance(device.X(), m_origin.X(), m_mapSize.Left());
    const double fy = PixelDistance(device.Y(), m_origin.Y(), m_mapSize.Top());
    // Unit y is flipped because device y grows downwards. For example, with low 0 and origin 5,
    // pixel 3 gives 3.5 (its centre), and pixel 6 gives 7.
    return m_mappedRegion.Apply(CDPoint(fx / m_mapSize.Width(), 1.0 - fy / m_mapSize.Height()));
}

COrientedRect CRegionMap::PixelRegion(const CLPoint& device) const
{
    AssertValid();
    const double width = m_mapSize.Width();
    const double height = m_mapSize.Height();
    const double px = device.X();
    const double py = device.Y();
    const COrientedRect cell = COrientedRect::FromVectors(
        CDPoint(1.0 / width, 0.0), CDPoint(0.0, 1.0 / height),
        CDPoint((px - m_mapSize.Left()) / width, (m_mapSize.Bottom() - py - 1.0) / height));
    return m_mappedRegion.MapRect(cell);
}

CDRect CRegionMap::DeviceToWorld(const CLRect& device) const
{
    AssertValid();
    return Union(PixelRegion(device.LowCorner()).BoundingRect(),
                 PixelRegion(device.HighCorner()).BoundingRect());
}

void CViewMap::Update()
{
    if (m_extendedSizeSet && m_mapSizeSet && m_viewRegionSet)
    {
        const CLRect& extended = m_map.m_mapSize;
        const CDPoint corner00 = m_viewRegion.Corner00();
        // World vectors of one pixel along device x and upwards.
        const CDPoint px = (m_viewRegion.Corner10() - corner00) / static_cast<double>(m_mapSize.Width());
        const CDPoint py = (m_viewRegion.Corner01() - corner00) / static_cast<double>(m_mapSize.Height());
        const double dx = static_cast<double>(m_mapSize.Left()) - extended.Left();
        // The Bottom edges are measured because unit y starts at the device Bottom.
        const double dy = static_cast<double>(extended.Bottom()) - m_mapSize.Bottom();
        // The world point at the extended corner (Left, Bottom).
        const CDPoint origin = corner00 - (px * dx + py * dy);
        const CDPoint xEnd = origin + px * static_cast<double>(extended.Width());
        const CDPoint yEnd = origin + py * static_cast<double>(extended.Height());
        m_map.SetMappedRegion(COrientedRect(origin, xEnd, yEnd));
    }
    // This is refreshed even when not every part is set, so that AssertValid only reads the flag.
    m_invariantsHold = InvariantsHold();
}

bool CViewMap::InvariantsHold() const
{
    const CLRect& extended = m_map.m_mapSize;
    return extended.Width() != 0 && extended.Height() != 0 && m_mapSize.Width() != 0 &&
           m_mapSize.Height() != 0 && extended.Encloses(m_mapSize) && m_map.EnclosesUnitPage();
}

CDPoint CViewMap::PixelSize() const
{
    // Under a rotation this bounding rectangle is larger than the pixel.
    const CDRect cell = DevicePointRegion(m_mapSize.LowCorner()).BoundingRect();
    return CDPoint(cell.Width(), cell.Height());
}

CDPoint CViewMap::ToleranceWorldSize(LONG tolerance) const
{
    // This spans tolerance + 1 pixels per axis; a tolerance of 2 covers three pixels.
    const CDRect span = Union(DevicePointRegion(CLPoint(0, 0)).BoundingRect(),
                              DevicePointRegion(CLPoint(tolerance, tolerance)).BoundingRect());
    return CDPoint(span.Width(), span.Height());
}

CLPoint CViewMap::WorldSizeToDevice(const CDPoint& v) const
{
    // The absolute values drop the sign that the flipped y axis gives.
    const CLPoint size = MapPoint(v) - MapPoint(CDPoint(0.0, 0.0));
    return CLPoint(size.X() < 0 ? -size.X() : size.X(), size.Y() < 0 ? -size.Y() : size.Y());
}

bool CViewMap::WouldLeavePage(const COrientedRect& region) const
{
    (void)m_map.MapSize();
    CViewMap trial(*this);
    // On the copy, SetViewRegion runs Update, so the test sees the derived region while this map
    // stays untouched.
    trial.SetViewRegion(region);
    return trial.IsOutOfPage();
}
