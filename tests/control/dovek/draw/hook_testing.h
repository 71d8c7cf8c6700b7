#pragma once

// Records as the kernel hands them to the drawing hooks: a host record with
// its status word, and draw records pointing to it.

#include <crvkrnl.h>

#include <vector>

struct CHookHost
{
    CHookHost() { host.status = &status; }
    CHookHost(const CHookHost&) = delete;
    CHookHost& operator=(const CHookHost&) = delete;

    DrawRecord Record()
    {
        DrawRecord record{};
        record.host = &host;
        record.scale = 1;
        return record;
    }
    DrawRecord Line(int x1, int y1, int x2, int y2)
    {
        DrawRecord record = Record();
        record.shape.line = {x1, y1, x2, y2};
        return record;
    }
    // Points held by the caller's vector.
    DrawRecord Points(std::vector<POINT>& points)
    {
        DrawRecord record = Record();
        record.shape.points = {int(points.size()), points.data()};
        return record;
    }

    int status = 0;
    HostRecord host{};
};
