// PNG pictures of bitmaps, so that a person can look at what was drawn.

#include "gdi_p.h"
#include "standin.h"

#include <png.h>

#include <cstring>

using namespace gdi;

BOOL StandInWriteBitmapPng(HBITMAP bitmap, const char* path)
{
    auto* b = LookupAs<Bitmap>(bitmap, OBJ_BITMAP);
    if (!b || !path)
        return FALSE;
    Surface s = SurfaceOf(*b);
    std::vector<uint8_t> rgb(size_t(b->m_width) * size_t(b->m_height) * 3);
    for (int y = 0; y < b->m_height; ++y)
    {
        uint8_t* out = rgb.data() + size_t(y) * size_t(b->m_width) * 3;
        for (int x = 0; x < b->m_width; ++x)
        {
            COLORREF c = DeviceToColour(s, ReadPixel(s, x, y));
            out[3 * x] = GetRValue(c);
            out[3 * x + 1] = GetGValue(c);
            out[3 * x + 2] = GetBValue(c);
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(b->m_width);
    image.height = png_uint_32(b->m_height);
    image.format = PNG_FORMAT_RGB;
    int ok = png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok ? TRUE : FALSE;
}

BOOL StandInWriteDCPng(HDC hdc, const char* path)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || !dc->Target())
        return FALSE;
    return StandInWriteBitmapPng(static_cast<HBITMAP>(ToHandle(dc->Target())), path);
}
