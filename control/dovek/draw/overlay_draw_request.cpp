/*
 * Fills a COverlayDrawRequest from a type-5 article's record and its raw bytes. The host record
 * gives the context, palette and background; without a host these are null and 0, and every colour
 * is 0. Three colour indexes are looked up in the palette. The turn is the article's orientation
 * plus the data's int at 260. The corners are reordered by the article's own orientation, and the
 * ints at 268 and 272 are passed through.
 */
#include "overlay_draw_request.h"

#include "draw_numbers_p.h"
#include "view_palette.h"

#include <cstring>

COverlayDrawRequest MakeOverlayDrawRequest(const DrawRecord& record, std::span<const uint8_t> data,
                                           HWND window)
{
    COverlayDrawRequest request;
    const auto& article = record.shape.article;
    const HostRecord* host = record.host;
    request.dc = host ? host->dc : nullptr;
    request.window = window;
    request.drawTable = article.drawTable;
    request.replaceAll = article.replaceAll;
    request.replaceMatching = article.replaceMatching;

    int background = host ? host->backgroundIndex : 0;
    request.colorIndexes[0] = record.colorIndex;
    request.colorIndexes[1] = background;
    // A background of 0 gives a third index of 2; any other background, 5 for example, gives 0.
    request.colorIndexes[2] = background == 0 ? 2 : 0;
    request.palette = host ? host->palette : nullptr;
    for (int i = 0; i < 3; ++i)
        request.colors[i] = request.palette ? request.palette->GetColor(request.colorIndexes[i]) : 0;

    // Sums of 0-3 and 0-3 come back into a turn; any other sum as well.
    long long turns = (static_cast<long long>(article.orientation) + dovekdraw::Read<int32_t>(data, 260)) % 4;
    // The remainder keeps the dividend's sign, so a sum of -1 stays -1 and then becomes 3. A sum
    // of 3 plus 2 gives 1.
    request.orientation = int(turns < 0 ? turns + 4 : turns);
    if (article.placement)
        request.placement = *article.placement;

    const int* c = article.corners; // the record's ints at 32, 36, 40, 44
    // The order is chosen by the article's orientation, not the summed one. Orientation 0 and
    // values outside 1 to 3 take the default order 0, 3, 2, 1.
    switch (article.orientation)
    {
        case 1:
            request.corners[0] = c[0], request.corners[1] = c[1], request.corners[2] = c[2],
            request.corners[3] = c[3];
            break;
        case 2:
            request.corners[0] = c[2], request.corners[1] = c[1], request.corners[2] = c[0],
            request.corners[3] = c[3];
            break;
        case 3:
            request.corners[0] = c[2], request.corners[1] = c[3], request.corners[2] = c[0],
            request.corners[3] = c[1];
            break;
        default:
            request.corners[0] = c[0], request.corners[1] = c[3], request.corners[2] = c[2],
            request.corners[3] = c[1];
            break;
    }
    // Read does not check bounds, so data must hold at least kOverlayArticleSize bytes.
    request.value1 = dovekdraw::Read<int32_t>(data, 268);
    request.value2 = dovekdraw::Read<int32_t>(data, 272);
    return request;
}
