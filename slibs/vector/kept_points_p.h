#pragma once

// Point storage kept from one drawing call to the next on the same thread: a
// markup draws thousands of polylines and polygons. Taken out while in use,
// so that a drawing call made meanwhile has its own; a very long line's room
// is not kept.

#include "thread_kept.h"

#include <utility>
#include <vector>

template <class Point>
class CKeptPoints
{
public:
    static std::vector<Point> Take()
    {
        std::vector<Point> points = std::move(Kept());
        points.clear();
        return points;
    }

    static void GiveBack(std::vector<Point>&& points)
    {
        if (points.capacity() <= 4096)
            Kept() = std::move(points);
    }

private:
    static std::vector<Point>& Kept() { return CThreadKept<std::vector<Point>, CKeptPoints>::Get(); }
};
