#pragma once

// Dashed lines in software: three generators lay a pattern of lengths along
// a polyline and hand the drawn pieces to a point batcher, which joins
// touching pieces into one Polyline and turns pieces shorter than a pixel
// into dots. They draw with the pen selected in the device context.

#include <windows.h>

constexpr int kSegmentBatchPoints = 4000;

// Generators laying a pattern along a polyline (DrawStyledPolyline).
enum
{
    kDashPlain = 0,
    kDashFitSegment = 1,
    kDashFitWhole = 2,
};

// Within a pixel of each other: the two points join.
bool IsNearPoint(int x1, int y1, int x2, int y2);

// Batches points into polylines on a device context. The batch lives in one
// buffer of the process, so one collector draws at a time.
class SegmentCollector
{
public:
    explicit SegmentCollector(HDC dc) : m_dc(dc) {}
    ~SegmentCollector() { Flush(); }
    SegmentCollector(const SegmentCollector&) = delete;
    SegmentCollector& operator=(const SegmentCollector&) = delete;

    // Starts a new polyline there, unless the batch already ends near it.
    void MoveTo(int x, int y);
    // Goes on to the point (dropped when near the last one); dot marks a
    // piece drawn as a single pixel.
    void LineTo(int x, int y, bool dot = false);
    // Draws the batch and empties it.
    void Flush();

    int Count() const { return m_count; }
    HDC DC() const { return m_dc; }

private:
    int m_count = 0;
    int m_dot = 0;
    HDC m_dc;
};

// Generators over points (at least 2) and lengths in device pixels, drawn
// and skipped by turns. A pattern DrawStyledPolyline would not dash is
// drawn solid.
void DashPlain(SegmentCollector& collector, const POINT* points, int count, const double* lengths,
               int lengthCount);
void DashFitSegment(SegmentCollector& collector, const POINT* points, int count, const double* lengths,
                    int lengthCount);
void DashFitWhole(SegmentCollector& collector, const POINT* points, int count, const double* lengths,
                  int lengthCount);

// Runs a generator (kDashPlain, kDashFitSegment, kDashFitWhole; another
// draws nothing) over the polyline. A pattern with a length that is not
// finite or below 0, or summing to no more than its count, draws the
// polyline solid. Fewer than 2 points draw nothing.
void DrawStyledPolyline(HDC dc, const POINT* points, int count, int width, const double* lengths,
                        int lengthCount, int generator);

// An arc of radius r around (cx, cy) from start to end (radians,
// counter-clockwise with y up; equal angles make a full circle), as a
// polyline dashed with generator 2 when unitKind is 1, else 0. A negative or
// non-finite radius or angle draws nothing.
void DrawStyledArc(HDC dc, double r, int cx, int cy, double start, double end, int width,
                   const double* lengths, int lengthCount, int unitKind);
