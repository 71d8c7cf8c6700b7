#pragma once

// The view map between page coordinates (the unit square, y up) and device
// pixels (y down) of one canvas, and the zoom cap: a view is refused when the
// page would leave the device coordinates the graphics device can address.

#include "invariant.h"
#include "point_rect.h"

#include <cstddef>
#include <cstdint>

// Maps a world region onto an integer device rectangle: unit coordinate
// (0, 0) lies at the device corner (Left, Bottom), (1, 0) at (Right, Bottom),
// (0, 1) at (Left, Top).
class CRegionMap
{
public:
    CRegionMap() : m_toUnit(m_mappedRegion.Inverse()) {}

    CLRect MapSize() const
    {
        if (m_mapSize.IsInitialized())
        {
            VASSERT(m_mapSize.Width() != 0);
            VASSERT(m_mapSize.Height() != 0);
        }
        return m_mapSize;
    }
    void SetMapSize(const CLRect& size) { m_mapSize = size; }

    COrientedRect MappedRegion() const
    {
        (void)m_mappedRegion.IsInitialized();
        return m_mappedRegion;
    }
    void SetMappedRegion(const COrientedRect& region)
    {
        m_mappedRegion = region;
        m_toUnit = region.Inverse();
    }

    // The device origin decides on which side a fractional coordinate is
    // rounded (MapPoint).
    CLPoint Origin() const { return m_origin; }
    void SetOrigin(const CLPoint& origin) { m_origin = origin; }

    void AssertValid() const
    {
        VASSERT(m_mapSize.Width() != 0);
        VASSERT(m_mapSize.Height() != 0);
    }

    // The pixel of a world point; false, with the output untouched, when the
    // point lies outside the mapped region.
    bool MapPoint(const CDPoint& world, CLPoint& device) const
    {
        AssertValid();
        const CDPoint unit = m_toUnit.Apply(world);
        if (!unit.IsInUnitSquare())
            return false;
        device = UnitToPixel(unit);
        return true;
    }
    // MapPoint of several points, the map's measures read once: bit i of
    // the result is set when point i lies outside, its output untouched.
    template <size_t N>
    unsigned MapPoints(const CDPoint (&world)[N], CLPoint (&device)[N]) const
    {
        static_assert(N <= 32);
        AssertValid();
        const COrientedRect toUnit = m_toUnit;
        const PixelGrid grid = Grid();
        unsigned outside = 0;
        for (size_t i = 0; i < N; ++i)
        {
            const CDPoint unit = toUnit.Apply(world[i]);
            if (unit.IsInUnitSquare())
                device[i] = grid.UnitToPixel(unit);
            else
                outside |= 1u << i;
        }
        return outside;
    }
    // As MapPoint, with fractional device coordinates.
    bool MapPointExact(const CDPoint& world, CDPoint& device) const;
    // The pixel whose cell is nearest to a world point outside the region.
    CLPoint NearestPixel(const CDPoint& world) const;

    // The world point that MapPoint takes back to the pixel, half a pixel
    // from the coordinates that round to its neighbours: its cell's centre
    // where coordinates are truncated (up to the origin), and half a pixel
    // further right and down where they are rounded from the far edge (an
    // exact coordinate c lands on c - 1 there). Only a pixel that nothing
    // lands on, the -1 whose coordinates go to 0, does not come back.
    CDPoint PixelPoint(const CLPoint& device) const;
    // The world parallelogram that one pixel covers.
    COrientedRect PixelRegion(const CLPoint& device) const;
    // The world rectangle covering a device rectangle; it reaches one pixel
    // beyond the rectangle on the right and at the bottom.
    CDRect DeviceToWorld(const CLRect& device) const;

    bool operator==(const CRegionMap&) const = default;

    // The mapped region encloses the page (checks nothing, reports nothing).
    bool EnclosesUnitPage() const
    {
        return m_toUnit.Apply(CDPoint(0.0, 0.0)).IsInUnitSquare() &&
               m_toUnit.Apply(CDPoint(1.0, 0.0)).IsInUnitSquare() &&
               m_toUnit.Apply(CDPoint(0.0, 1.0)).IsInUnitSquare() &&
               m_toUnit.Apply(CDPoint(1.0, 1.0)).IsInUnitSquare();
    }

private:
    friend class CViewMap;

    // The measures that take unit coordinates to pixels.
    struct PixelGrid
    {
        LONG left, top, width, height;
        double originX, originY;

        CLPoint UnitToPixel(const CDPoint& unit) const
        {
            const double fx = unit.X() * width;
            const double fy = (1.0 - unit.Y()) * height;
            return CLPoint(RoundToPixel(fx, originX, left, width), RoundToPixel(fy, originY, top, height));
        }
    };
    PixelGrid Grid() const
    {
        return PixelGrid{m_mapSize.Left(),
                         m_mapSize.Top(),
                         m_mapSize.Width(),
                         m_mapSize.Height(),
                         static_cast<double>(m_origin.X()),
                         static_cast<double>(m_origin.Y())};
    }
    CLPoint UnitToPixel(const CDPoint& unit) const { return Grid().UnitToPixel(unit); }

    // The distance from the low edge that RoundToPixel takes to the pixel,
    // half a pixel from where its neighbours begin.
    static double PixelDistance(LONG pixel, LONG origin, LONG low)
    {
        const double truncated = static_cast<double>(pixel) - low + 0.5;
        const double rounded = truncated + 0.5;
        return static_cast<double>(origin) >= rounded ? truncated : rounded;
    }

    // f is the distance from the low edge, in [0, size]. Coordinates on the
    // origin's side are truncated; the others are rounded from the high edge,
    // so that an exact coordinate c lands on pixel c - 1 with halves going to
    // the lower pixel, and the page edges 0 and W land on 0 and W - 1.
    static LONG RoundToPixel(double f, double origin, LONG low, LONG size)
    {
        if (origin >= f)
        {
            const int64_t pixel = int64_t{low} + static_cast<int64_t>(f);
            return static_cast<LONG>(pixel == size ? int64_t{size} - 1 : pixel);
        }
        const double fromHigh = size - f;
        const int64_t rounded =
            fromHigh > 0.0 ? static_cast<int64_t>(fromHigh + 0.5) : static_cast<int64_t>(fromHigh - 0.5);
        const int64_t pixel = int64_t{low} + size - 1 - rounded;
        return static_cast<LONG>(pixel == -1 ? 0 : pixel);
    }

    CLRect m_mapSize;
    COrientedRect m_mappedRegion;
    CLPoint m_origin;
    // The inverse of m_mappedRegion, kept with it so that mapping a point
    // costs no division.
    COrientedRect m_toUnit;
};

// The visible device rectangle (the window's client area) and the visible
// world region; from them it derives the world region behind the whole
// extended device rectangle [-M, M) x [-M, M), which its region map maps.
class CViewMap
{
public:
    bool operator==(const CViewMap&) const = default;

    void SetExtendedMapSize(const CLRect& size)
    {
        m_map.SetMapSize(size);
        m_extendedSizeSet = true;
        Update();
    }
    void SetMapSize(const CLRect& size)
    {
        m_mapSize = size;
        m_mapSizeSet = true;
        Update();
    }
    void SetOrigin(const CLPoint& origin) { m_map.SetOrigin(origin); }
    void SetViewRegion(const COrientedRect& region)
    {
        m_viewRegion = region;
        m_viewRegionSet = true;
        Update();
    }
    // Sets the view region unless the zoom cap refuses it; a refused region
    // leaves the map as it was.
    bool TrySetViewRegion(const COrientedRect& region)
    {
        if (WouldLeavePage(region))
            return false;
        SetViewRegion(region);
        return true;
    }
    // Recomputes the extended world region once sizes and view region are set.
    void Update();

    CLRect MapSize() const
    {
        if (m_mapSize.IsInitialized())
        {
            VASSERT(m_mapSize.Width() != 0);
            VASSERT(m_mapSize.Height() != 0);
        }
        return m_mapSize;
    }
    CLRect ExtendedMapSize() const
    {
        const CLRect& extended = m_map.m_mapSize;
        if (extended.IsInitialized())
        {
            VASSERT_TEXT(extended.Width() != 0, "m_map.MapSize().Width() != 0");
            VASSERT_TEXT(extended.Height() != 0, "m_map.MapSize().Height() != 0");
        }
        return extended;
    }
    COrientedRect ViewRegion() const
    {
        (void)m_viewRegion.IsInitialized();
        return m_viewRegion;
    }
    const CRegionMap& RegionMap() const { return m_map; }
    bool IsExtendedMapSizeSet() const { return m_extendedSizeSet; }
    bool IsMapSizeSet() const { return m_mapSizeSet; }
    bool IsViewRegionSet() const { return m_viewRegionSet; }

    void AssertValid() const
    {
        // Only a broken map pays for the checks themselves.
        if (!m_invariantsHold)
            ReportBrokenInvariants();
    }

    // The pixel of a world point. A point outside the extended region is
    // reported and gets the nearest pixel of the extended rectangle.
    CLPoint MapPoint(const CDPoint& world) const
    {
        AssertValid();
        CLPoint device;
        const bool successful = m_map.MapPoint(world, device);
        VASSERT(successful == true);
        if (!successful)
            device = m_map.NearestPixel(world);
        return device;
    }
    // MapPoint of each point: the map checked once, each point mapped inline
    // by the same arithmetic.
    template <size_t N>
    void MapPoints(const CDPoint (&world)[N], CLPoint (&device)[N]) const
    {
        AssertValid();
        if (const unsigned outside = m_map.MapPoints(world, device))
        {
            for (size_t i = 0; i < N; ++i)
                if (outside & (1u << i))
                    device[i] = MapPointOutside(world[i]);
        }
    }
    // Fractional device coordinates; the output stays unset when the point
    // lies outside the extended region.
    CDPoint MapPointExact(const CDPoint& world) const
    {
        AssertValid();
        CDPoint device;
        m_map.MapPointExact(world, device);
        return device;
    }
    COrientedRect DevicePointRegion(const CLPoint& device) const
    {
        AssertValid();
        return m_map.PixelRegion(device);
    }
    CDRect DeviceToWorld(const CLRect& device) const
    {
        AssertValid();
        return m_map.DeviceToWorld(device);
    }

    // The canvas's measures over the map.
    // World size of the pixel at the visible rectangle's low corner.
    CDPoint PixelSize() const;
    // The world point of one pixel, which MapPoint takes back to it.
    CDPoint DeviceToWorld(const CLPoint& device) const
    {
        AssertValid();
        return m_map.PixelPoint(device);
    }
    // World size of the pixels (0, 0) to (tolerance, tolerance).
    CDPoint ToleranceWorldSize(LONG tolerance) const;
    // Device size of a world vector, per axis.
    CLPoint WorldSizeToDevice(const CDPoint& v) const;

    // The zoom cap: whether the region as view would push any part of the
    // page outside the extended rectangle. The map is not changed.
    bool WouldLeavePage(const COrientedRect& region) const;
    bool IsOutOfPage() const
    {
        m_map.AssertValid();
        return !m_map.EnclosesUnitPage();
    }

private:
    void ReportBrokenInvariants() const;
    bool InvariantsHold() const;
    // A point outside the extended region is reported as MapPoint reports it.
    [[gnu::cold, gnu::noinline]] CLPoint MapPointOutside(const CDPoint& world) const
    {
        const bool successful = false;
        VASSERT(successful == true);
        return m_map.NearestPixel(world);
    }

    CRegionMap m_map;
    CLRect m_mapSize;
    COrientedRect m_viewRegion;
    bool m_extendedSizeSet = false;
    bool m_mapSizeSet = false;
    bool m_viewRegionSet = false;
    // Whether the invariants held after the last change.
    bool m_invariantsHold = false;
};

inline void CViewMap::ReportBrokenInvariants() const
{
    m_map.AssertValid();
    VASSERT(m_mapSize.Width() != 0);
    VASSERT(m_mapSize.Height() != 0);
    VASSERT_TEXT(m_map.m_mapSize.Encloses(m_mapSize), "m_map.MapSize().Encloses(m_mapSize)");
    VASSERT_TEXT(m_map.EnclosesUnitPage(), "m_map.MappedRegion().Encloses(COrientedRect().UnitRect())");
}
