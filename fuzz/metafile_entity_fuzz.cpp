// A metafile laid over a page as an overlay: read from its file, replayed
// with colour substitution upright and turned into a DIB section. Whatever
// it holds, the replay stays inside the target and gives back its objects.

#include "draw/overlay_draw_request.h"
#include "overlay/metafile_entity.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The process id keeps parallel fuzzing jobs from sharing one file; being static, the name is
    // built once per process.
    static const std::string path = "/tmp/keplan-metafile-entity-fuzz-" + std::to_string(getpid()) + ".emf";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    CMetafileEntity entity;
    bool loaded = entity.LoadFile(path.c_str());
    // The file is gone before drawing, so the replay below works only from what LoadFile kept.
    std::remove(path.c_str());
    if (!loaded)
        return 0;

    // A 24 by 24, 32-bit DIB; the positive height makes it bottom-up.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 24;
    info.bmiHeader.biHeight = 24;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The pen and brush selected before any drawing, so each pass can be checked for leaving them
    // in place.
    HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN), brush = GetCurrentObject(dc, OBJ_BRUSH);
    // One pass per orientation 0 to 3; odd passes set replaceAll and value2 to 1, for example q =
    // 3 gives 3 & 1 = 1, even passes set them to 0.
    for (int q = 0; q < 4; ++q)
    {
        COverlayDrawRequest request;
        request.dc = dc;
        request.orientation = q;
        request.corners[0] = 2, request.corners[1] = 3, request.corners[2] = 20, request.corners[3] = 17;
        request.placement = {0, 0, 24, 24};
        request.colors[1] = RGB(255, 255, 255);
        request.colors[2] = RGB(0, 0, 255);
        request.replaceAll = request.value2 = q & 1;
        request.replaceMatching = request.value1 = 1;
        entity.BeginDraw(request);
        entity.Draw(request);
        entity.EndDraw(request);
        // Traps if a pass changed the request's DC or left another pen or brush selected.
        if (request.dc != dc || GetCurrentObject(dc, OBJ_PEN) != pen ||
            GetCurrentObject(dc, OBJ_BRUSH) != brush)
            __builtin_trap();
    }
    // The original bitmap goes back in first, since GDI does not delete a bitmap that is still
    // selected into a DC.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}
