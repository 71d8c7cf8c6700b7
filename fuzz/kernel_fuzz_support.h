/*
 * Five hooks fold what they are handed into the volatile g_sink, and DrawDocument installs them in
 * a viewport's draw table: ReadRecord by default, ReadPoints on the point slots, the two run
 * readers on the run slots and MapColour on the colour slot. For each page and orientation it sets
 * the viewport's mode, inversion, palette and background, and recolours the shown page's images.
 * It then renders twice, once at the extents view and once with that view's scale raised to at
 * least MaxScale. One viewport, one hook table and one status serve every render.
 */
#pragma once

// Draws what a document holds through hooks that read all the kernel hands
// them: every page (up to three) at every orientation and draw mode, at
// extents and at the deepest zoom.

#include "crvkrnl_p.h"

#include <algorithm>
#include <memory>

namespace kernel_fuzz
{

// Volatile, so the stores cannot be dropped, and the sums feeding them, with their reads, must be
// computed.
inline volatile int g_sink;

inline int ReadRecord(DrawRecord* record)
{
    // Touch what each slot's record points to, as the control's hooks would.
    int sum = record->width + record->colorIndex;
    // The last byte is read only when piece is 0 to 3, bytes is set and bytecount lies in
    // 1..fulllength. For example, a bytecount of 5 reads bytes[4].
    if (record->shape.article.piece >= 0 && record->shape.article.piece <= 3 && record->shape.article.bytes &&
        record->shape.article.bytecount > 0 &&
        record->shape.article.bytecount <= record->shape.article.fulllength)
        sum += record->shape.article.bytes[record->shape.article.bytecount - 1];
    g_sink = sum;
    return 0;
}

inline int ReadPoints(DrawRecord* record)
{
    int sum = 0;
    for (int i = 0; i < record->shape.points.count; ++i)
        sum += record->shape.points.points[i].x + record->shape.points.points[i].y;
    g_sink = sum;
    return 0;
}

inline int ReadSingleRuns(DrawRecord* record)
{
    int sum = 0;
    // A run list ends at the first -1 value, and every value before it is summed.
    for (const int* r = record->shape.runs.runs; *r != -1; ++r)
        sum += *r;
    g_sink = sum;
    return 0;
}

inline int ReadColourRuns(DrawRecord* record)
{
    int sum = 0;
    // Colour runs come in pairs, and -1 is tested only at the start of a pair. For example, {3, 7,
    // -1} adds 10 and stops.
    for (const int* r = record->shape.runs.runs; *r != -1; r += 2)
        sum += r[0] + r[1];
    g_sink = sum;
    return 0;
}

inline int MapColour(DrawRecord* record)
{
    // Only the low byte of red becomes the index, stored in both fields. For example, a red of
    // 0x1234 gives 0x34.
    record->colorIndex = record->colorIndexCopy = record->shape.color.red & 0xFF;
    return 0;
}

inline void DrawDocument(const std::shared_ptr<crv::Document>& document)
{
    crv::Viewport viewport;
    viewport.device = {0, 0, 64, 48};
    // The host record lives in the viewport's own storage, so it lasts as long as the viewport.
    viewport.hostStorage.resize(sizeof(HostRecord) / 8 + 1);
    viewport.host = reinterpret_cast<HostRecord*>(viewport.hostStorage.data());
    viewport.document = document;
    // Every slot gets ReadRecord first, so a slot not set below still has a hook to call.
    viewport.draw.fill(&ReadRecord);
    for (int slot : {VUI_DRAW_POLYLINE, VUI_DRAW_POLYGON, VUI_DRAW_HIDE, VUI_DRAW_HIGHLIGHT, VUI_DRAW_STRIP,
                     VUI_DRAW_CLIP})
        viewport.draw[size_t(slot)] = &ReadPoints;
    viewport.draw[VUI_DRAW_VERT_RUNS] = viewport.draw[VUI_DRAW_HORZ_RUNS] = &ReadSingleRuns;
    viewport.draw[VUI_DRAW_VERT_COLOR_RUNS] = viewport.draw[VUI_DRAW_HORZ_COLOR_RUNS] = &ReadColourRuns;
    viewport.draw[VUI_DRAW_SET_COLOR] = &MapColour;
    // At most three pages are drawn. An empty document renders nothing.
    size_t pages = std::min<size_t>(document->pages.size(), 3);
    for (size_t page = 0; page < pages; ++page)
    {
        viewport.page = int(page);
        for (int orientation = 0; orientation < 4; ++orientation)
        {
            viewport.orientation = orientation;
            // Orientation 0 gives mode 0. Orientation 1 gives mode 1 with the palette type set.
            // Orientation 2 gives mode 0 inverted. Orientation 3 gives gray.
            viewport.drawMode = orientation == 3 ? VUI_DRAW_MODE_GRAY : orientation % 2;
            viewport.invert = orientation == 2;
            viewport.paletteType = orientation == 1;
            // Monochrome on black, the images turned white as the viewer turns them.
            viewport.background = orientation == 1 ? RGB(0, 0, 0) : RGB(255, 255, 255);
            // With no shown page, the images keep the colour they had.
            if (crv::Page* shown = viewport.ShownPage())
                for (const auto& image : shown->images)
                    image->colour = orientation == 1 ? RGB(255, 255, 255) : image->ownColour;
            viewport.view = crv::ExtentsView(viewport);
            int status = 0;
            // The same status goes to both renders and is not reset between them.
            crv::RenderViewport(viewport, nullptr, status);
            crv::ViewState deep = viewport.view;
            // Taking the max keeps the second render from zooming out past the extents scale.
            deep.scale = std::max(deep.scale, crv::MaxScale(viewport));
            viewport.view = deep;
            crv::RenderViewport(viewport, nullptr, status);
        }
    }
}

} // namespace kernel_fuzz
