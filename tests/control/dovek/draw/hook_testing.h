#pragma once

// Records as the kernel hands them to the drawing hooks: a host record with
// its status word and a view palette, draw records pointing to it, and a
// white 32-bit picture as the target.

#include "draw/view_palette.h"

#include "win_canvas_support.h"

#include <crvkrnl.h>

#include <gtest/gtest.h>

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

// A picture with a palette of black (0), white (1) and the colours given,
// in order from index 2.
struct CHookTarget : CHookHost
{
    explicit CHookTarget(int width = 64, int height = 48, std::vector<COLORREF> colours = {})
        : picture(width, height)
    {
        EXPECT_EQ(palette.Init(256, 1, 1), 1);
        for (COLORREF colour : colours)
            palette.FindIndex(colour, 0);
        host.dc = picture.DC();
        host.palette = &palette;
        host.backgroundIndex = 1;
        host.painting = 1;
    }
    DrawRecord Coloured(int index, int width = 1)
    {
        DrawRecord record = Record();
        record.colorIndex = record.colorIndexCopy = index;
        record.width = width;
        return record;
    }
    // The picture's pixel as a colour reference.
    COLORREF At(int x, int y) const
    {
        uint32_t p = picture.At(x, y);
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    bool Ink(int x, int y) const { return picture.At(x, y) != 0xFFFFFF; }

    CViewPalette palette;
    wincanvastest::CPicture picture;
};
