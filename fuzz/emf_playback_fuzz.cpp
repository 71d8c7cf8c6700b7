// Enhanced metafiles from outside (overlay .emf files): load the bytes, and
// when they are accepted, enumerate and play them into a small DIB. Refused
// files only give a null handle; nothing may be drawn out of bounds.

#include "standin.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace
{

int PlayAll(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM)
{
    PlayEnhMetaFileRecord(dc, table, record, UINT(handles));
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    HENHMETAFILE emf = SetEnhMetaFileBits(UINT(size), data);
    if (!emf)
        return 0;
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -24, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, target);
    RECT small{2, 3, 30, 20};
    PlayEnhMetaFile(dc, emf, &small);
    RECT mirrored{30, 20, 0, 0};
    EnumEnhMetaFile(dc, emf, PlayAll, nullptr, &mirrored);
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    DeleteEnhMetaFile(emf);
    return 0;
}
