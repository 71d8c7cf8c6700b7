// Articles of every type as the kernel streams them to the article hook, in
// pieces that keep its rules or, half of the time, pieces whose kinds and
// counts come from the input, drawn into a small bitmap section; then a
// line, a polyline and an arc in whatever line style the input left.
//
// Input: type selector, piece size, orientation, mode, then the article.

#include "draw/article.h"
#include "draw/line_style.h"
#include "draw/primitive_hooks.h"
#include "draw/view_palette.h"
#include "kern.h"
#include "kern_hotspot.h"
#include "overlay_image.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

class CFuzzView : public CKernViewBase
{
public:
    int GetDocSafeId() const override { return -1; }
    bool HasMarkupFileManager() const override { return false; }
    int32_t GetDriverValue() const override { return 0; }
    void SetDriverValue(int32_t) override {}
    int RenderOfficePage(const char*, int, void*) override { return 0; }
    int32_t GetOfficeDocument() const override { return 0; }
    void SetOfficeDocument(int32_t) override {}
    HWND GetViewWindow() const override { return nullptr; }
    CVuiViewport* GetViewport() const override { return nullptr; }
    void SetDrawBusy(int) override {}
    void RegisterOverlayImage(int) override {}
    bool AddHotspot(std::unique_ptr<CKernHotspot> hotspot) override
    {
        // What the view keeps: the texts, bounded by their fields.
        if (!hotspot || hotspot->m_target.size() > 260 || hotspot->m_label.size() > 264)
            __builtin_trap();
        return true;
    }
    bool FetchRelativeFile(char*) override { return false; }
    int AttachPage(int) override { return 0; }
};

struct Target
{
    Target()
    {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -48, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(dc, bitmap);
        palette.Init(256, 1, 1);
        palette.FindIndex(RGB(255, 0, 0), 0);
        host.dc = dc;
        host.palette = &palette;
        host.status = &status;
        host.painting = 1;
        host.backgroundIndex = 1;
        host.view = &view;
        GetOverlayImageRegistry()->Add("stamp.png", 0);
    }
    HDC dc;
    HBITMAP bitmap;
    CViewPalette palette;
    CFuzzView view;
    HostRecord host{};
    int status = 0;
};

const int kTypes[] = {VUI_ARTICLE_LINE_STYLE, VUI_ARTICLE_OVERLAY, VUI_ARTICLE_HOTSPOT, VUI_ARTICLE_PEN_CAP,
                      VUI_ARTICLE_TEXT};

DrawRecord Record(Target& target, int orientation)
{
    DrawRecord record{};
    record.host = &target.host;
    record.colorIndex = record.colorIndexCopy = 2;
    record.width = 1;
    record.scale = 0.05;
    record.shape.article.startX = 10;
    record.shape.article.startY = 30;
    record.shape.article.orientation = orientation;
    return record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Target target;
    if (size < 4)
        return 0;
    int type = data[0] < 5 * 50 ? kTypes[data[0] % 5] : data[0];
    size_t piece = data[1] == 0 ? size : data[1];
    int orientation = data[2] % 8 - 2;
    bool ruled = (data[3] & 1) == 0;
    const uint8_t* bytes = data + 4;
    size_t full = size - 4;

    ResetLineStyle();
    CurrentArticleAssembly().Clear();
    DrawRecord base = Record(target, orientation);
    if (ruled)
    {
        size_t at = 0;
        do
        {
            size_t n = std::min(piece, full - at);
            DrawRecord record = base;
            auto& a = record.shape.article;
            a.type = type;
            a.fulllength = int(full);
            a.bytecount = int(n);
            a.bytes = bytes + at;
            a.piece = n == full        ? kArticleWhole
                      : at == 0        ? kArticleFirstPiece
                      : at + n == full ? kArticleLastPiece
                                       : kArticleMiddlePiece;
            HookArticle(&record);
            at += n;
        } while (at < full);
    }
    else
    {
        // Pieces of a kernel that breaks the rules: kind, count and whole
        // length from the input, the bytes from the rest of it.
        size_t at = 0;
        while (at + 9 <= full)
        {
            int32_t count, length;
            std::memcpy(&count, bytes + at + 1, 4);
            std::memcpy(&length, bytes + at + 5, 4);
            DrawRecord record = base;
            auto& a = record.shape.article;
            a.piece = bytes[at] % 5;
            a.type = type;
            at += 9;
            size_t held = full - at;
            // The kernel's count never exceeds the bytes it hands over.
            a.bytecount = count < 0 || size_t(count) <= held ? count : int(held);
            a.fulllength = length % (1 << 12);
            a.bytes = bytes + at;
            HookArticle(&record);
            at += a.bytecount > 0 ? size_t(a.bytecount) : 0;
        }
    }

    // Whatever style is left draws.
    DrawRecord line = base;
    line.shape.line = {2, 3, 60, 44};
    HookLine(&line);
    std::vector<POINT> points = {{1, 1}, {62, 5}, {30, 46}, {1, 1}};
    DrawRecord polyline = base;
    polyline.shape.points = {int(points.size()), points.data()};
    HookPolyline(&polyline);
    DrawRecord arc = base;
    arc.shape.arc = {32, 24, 20, data[2] * 15, data[3] * 15};
    HookArc(&arc);
    return 0;
}
