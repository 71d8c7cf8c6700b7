#include "line_style.h"

#include "draw_numbers_p.h"

#include <cmath>
#include <cstring>
#include <span>

using dovekdraw::Read;

namespace
{

LineStyle g_lineStyle;

constexpr size_t kFixedFields = 24;

} // namespace

LineStyle& CurrentLineStyle()
{
    return g_lineStyle;
}

void ResetLineStyle()
{
    g_lineStyle.count = 0;
}

bool SetLineStyle(HDC target, const uint8_t* data, size_t size, double drawingScale)
{
    if (!data || size < kFixedFields)
        return false;
    const std::span<const uint8_t> bytes(data, size);
    LineStyle& style = g_lineStyle;
    style.unitKind = Read<int32_t>(bytes, 0);
    style.generator = Read<int32_t>(bytes, 4);
    style.scale = Read<double>(bytes, 8);
    int count = Read<int32_t>(bytes, 16);
    style.reserved = Read<int32_t>(bytes, 20);
    // The article does not bound its count: the style keeps 12, and reads
    // only lengths the article holds.
    size_t held = (size - kFixedFields) / 4;
    if (count < 0)
        count = 0;
    if (count > kLineStyleMaxLengths)
        count = kLineStyleMaxLengths;
    if (size_t(count) > held)
        count = int(held);

    double factor = 1;
    if (style.unitKind == 0)
        factor = style.scale * GetDeviceCaps(target, LOGPIXELSX) / 72;
    else if (style.unitKind == 1)
        factor = style.scale * drawingScale;
    double sum = 0;
    bool finite = std::isfinite(style.scale) && std::isfinite(factor);
    for (int i = 0; i < count; ++i)
    {
        double length = Read<uint32_t>(bytes, kFixedFields + 4 * size_t(i)) * factor;
        finite = finite && std::isfinite(length);
        style.lengths[i] = length;
        sum += length;
    }
    // On average a pixel or less a length, or a pattern that is not finite
    // (the generators would never get along it): solid.
    style.count = finite && std::isfinite(sum) && sum > count ? count : 0;
    return true;
}
