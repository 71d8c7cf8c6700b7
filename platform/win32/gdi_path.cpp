// Paths: recorded in device coordinates by the drawing calls between
// BeginPath and EndPath, then read back, stroked, filled or made a region.

#include "gdi_p.h"
#include "standin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace gdi
{

static bool ClosedPath(const Dc& dc)
{
    return dc.m_state.pathState == PathState::Closed;
}

static void DiscardPath(Dc& dc)
{
    dc.m_state.path.Clear();
    dc.m_state.pathState = PathState::None;
    dc.m_state.pathFigureOpen = false;
}

// Drawing a path uses it up.
static Dc* TakeClosedPath(HDC hdc, DevicePath& path)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !ClosedPath(*dc))
        return nullptr;
    path = std::move(dc->m_state.path);
    DiscardPath(*dc);
    return dc;
}

// Hands the used path's storage back to the context, emptied, when no new
// path was begun meanwhile: the next path grows into it without allocating.
static void ReturnPathStorage(Dc& dc, DevicePath& path)
{
    if (dc.m_state.pathState != PathState::None || !dc.m_state.path.Empty())
        return;
    path.Clear();
    dc.m_state.path = std::move(path);
}

} // namespace gdi

using namespace gdi;

// A recording context (a metafile's, a printer's page) records each path
// call for playback and keeps its path as a memory context does, so that
// GetPath answers there too.

BOOL BeginPath(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    if (dc->m_record)
        RecordValues(*dc, EMR_BEGINPATH, {});
    dc->m_state.path.Clear();
    dc->m_state.pathState = PathState::Open;
    dc->m_state.pathFigureOpen = false;
    return TRUE;
}

BOOL EndPath(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || dc->m_state.pathState != PathState::Open)
        return FALSE;
    if (dc->m_record)
        RecordValues(*dc, EMR_ENDPATH, {});
    dc->m_state.pathState = PathState::Closed;
    dc->m_state.pathFigureOpen = false;
    return TRUE;
}

BOOL AbortPath(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    if (dc->m_record)
        RecordValues(*dc, EMR_ABORTPATH, {});
    DiscardPath(*dc);
    return TRUE;
}

BOOL CloseFigure(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || dc->m_state.pathState != PathState::Open || dc->m_state.path.Empty())
        return FALSE;
    if (dc->m_record)
        RecordValues(*dc, EMR_CLOSEFIGURE, {});
    dc->m_state.path.Close();
    dc->m_state.pathFigureOpen = false;
    return TRUE;
}

int GetPath(HDC hdc, LPPOINT pts, LPBYTE types, int count)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !ClosedPath(*dc))
        return -1;
    const DevicePath& path = dc->m_state.path;
    int n = int(path.Size());
    if (count == 0)
        return n;
    if (count < n || !pts || !types)
        return -1;
    Matrix inverse;
    if (!dc->LogicalToDevice().Invert(inverse))
        return -1;
    for (int i = 0; i < n; ++i)
    {
        double x, y;
        inverse.Apply(path.m_x[size_t(i)], path.m_y[size_t(i)], x, y);
        pts[i] = {RoundToInt(x), RoundToInt(y)};
        types[i] = path.m_types[size_t(i)];
    }
    return n;
}

BOOL StrokePath(HDC hdc)
{
    DevicePath path;
    Dc* dc = TakeClosedPath(hdc, path);
    if (!dc)
        return FALSE;
    if (dc->m_record)
        RecordPathUse(*dc, EMR_STROKEPATH);
    else
        StrokeDevicePath(*dc, path, dc->m_state.pen);
    ReturnPathStorage(*dc, path);
    return TRUE;
}

BOOL FillPath(HDC hdc)
{
    DevicePath path;
    Dc* dc = TakeClosedPath(hdc, path);
    if (!dc)
        return FALSE;
    if (dc->m_record)
        RecordPathUse(*dc, EMR_FILLPATH);
    else
        FillDevicePath(*dc, path, dc->m_state.polyFillMode, dc->m_state.brush);
    ReturnPathStorage(*dc, path);
    return TRUE;
}

namespace gdi
{

// StrokeAndFillPath of a context that draws itself, with the path taken.
static void StrokeAndFillTaken(Dc& dc, DevicePath& path, StandInKeptFigures* kept)
{
    // Text draws thousands of small outlines of a few shapes.
    if (!FillAndStrokeKeptOutline(dc, path, kept))
    {
        FillDevicePath(dc, path, dc.m_state.polyFillMode, dc.m_state.brush);
        // The fill closes every figure; so does the outline around it.
        CloseEveryFigure(path);
        StrokeDevicePath(dc, path, dc.m_state.pen);
    }
    ReturnPathStorage(dc, path);
}

} // namespace gdi

BOOL StrokeAndFillPath(HDC hdc)
{
    DevicePath path;
    Dc* dc = TakeClosedPath(hdc, path);
    if (!dc)
        return FALSE;
    if (dc->m_record)
    {
        RecordPathUse(*dc, EMR_STROKEANDFILLPATH);
        return TRUE;
    }
    StrokeAndFillTaken(*dc, path, nullptr);
    return TRUE;
}

namespace gdi
{

// A point moved, false when it would leave the range of a coordinate.
static bool MovedPoint(const POINT& p, const POINT& move, POINT& moved)
{
    const int64_t x = int64_t{p.x} + move.x, y = int64_t{p.y} + move.y;
    constexpr int64_t lowest = std::numeric_limits<LONG>::min(), highest = std::numeric_limits<LONG>::max();
    if (x < lowest || x > highest || y < lowest || y > highest)
        return false;
    moved = {LONG(x), LONG(y)};
    return true;
}

} // namespace gdi

BOOL StandInStrokeAndFillFigures(HDC hdc, const POINT* pts, const BYTE* types, int count, POINT move,
                                 StandInKeptFigures* kept)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || dc->m_record || !pts || !types || count <= 0 || types[0] != PT_MOVETO)
        return FALSE;
    POINT first, last;
    if (!MovedPoint(pts[0], move, first) || !MovedPoint(pts[count - 1], move, last))
        return FALSE;
    // The shape moved by whole pixels has the pixels kept for it moved as
    // far (see FillAndStrokeKeptOutline). Only such a map keeps the shape
    // in device pixels what it is in logical units, for every outline held
    // and kept.
    const Matrix m = dc->LogicalToDevice();
    if (!m.IsTranslation() || m.dx != std::floor(m.dx) || m.dy != std::floor(m.dy))
        kept = nullptr;
    if (kept && FillAndStrokeKeptFigures(*dc, *kept, double(first.x) + m.dx, double(first.y) + m.dy))
    {
        DiscardPath(*dc);
        dc->m_state.position = last;
        return TRUE;
    }
    // The types GetPath gives back: curves in threes; every point moved
    // within the range.
    POINT moved;
    for (int i = 0; i < count; ++i)
    {
        if (!MovedPoint(pts[i], move, moved))
            return FALSE;
        const BYTE kind = types[i] & ~PT_CLOSEFIGURE;
        if (kind == PT_BEZIERTO)
        {
            if (i + 2 >= count || (types[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
                (types[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO || !MovedPoint(pts[i + 1], move, moved) ||
                !MovedPoint(pts[i + 2], move, moved))
                return FALSE;
            i += 2;
        }
        else if (kind != PT_MOVETO && kind != PT_LINETO)
            return FALSE;
    }
    // Built where the path calls would record it, with the same mapping of
    // each point, and used up as StrokeAndFillPath uses it.
    DevicePath path = std::move(dc->m_state.path);
    DiscardPath(*dc);
    path.Clear();
    path.m_x.resize(size_t(count));
    path.m_y.resize(size_t(count));
    path.m_types.assign(types, types + count);
    const bool translation = m.IsTranslation();
    for (size_t i = 0; i < size_t(count); ++i)
    {
        MovedPoint(pts[i], move, moved);
        if (translation)
        {
            // As AddMapped maps them.
            path.m_x[i] = double(moved.x) + m.dx;
            path.m_y[i] = double(moved.y) + m.dy;
        }
        else
            m.Apply(moved.x, moved.y, path.m_x[i], path.m_y[i]);
    }
    dc->m_state.position = last;
    StrokeAndFillTaken(*dc, path, kept);
    return TRUE;
}

BOOL FlattenPath(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !ClosedPath(*dc))
        return FALSE;
    DevicePath flat;
    for (const FlatFigure& line : Flatten(dc->m_state.path))
    {
        for (size_t i = 0; i < line.x.size(); ++i)
            flat.Add(line.x[i], line.y[i], i == 0 ? PT_MOVETO : PT_LINETO);
        if (line.closed)
            flat.Close();
    }
    dc->m_state.path = std::move(flat);
    return TRUE;
}

HRGN PathToRegion(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !ClosedPath(*dc))
        return nullptr;
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    auto* region = LookupAs<Region>(rgn, OBJ_REGION);
    RegionFromPath(&region->m_region, dc->m_state.path, dc->m_state.polyFillMode);
    DiscardPath(*dc);
    return rgn;
}

BOOL SelectClipPath(HDC hdc, int mode)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !ClosedPath(*dc))
        return FALSE;
    // Recorded as the path call alone: playback makes the region itself.
    if (dc->m_record)
        RecordValues(*dc, EMR_SELECTCLIPPATH, {mode});
    pixman_region32_t region;
    pixman_region32_init(&region);
    RegionFromPath(&region, dc->m_state.path, dc->m_state.polyFillMode);
    DiscardPath(*dc);
    int result = CombineClip(*dc, &region, mode);
    pixman_region32_fini(&region);
    return result != ERROR ? TRUE : FALSE;
}
