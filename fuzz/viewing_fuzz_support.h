#pragma once

// The viewer's road for the fuzz targets of format drivers: a kernel whose
// input-driver table runs driver libraries bound by name from the build's
// driver folder (as the control's host binds them), the input loaded as a
// document, attached to a viewport and drawn through GDI into a bitmap; and
// a driver run alone in the kernel's storage mode, as an overlay image runs
// one. The rasters a driver writes for the kernel reach the storage object,
// which reads each back through the raster driver in storage mode, as
// overlay images do, and removes it.
//
// Every input gets a directory of its own (its temporary directory too),
// removed after the input: libFuzzer ends without running exit handlers. A
// load and close must leave nothing behind in it but what the target wrote.

#include "crvdrv.h"
#include "crvkrnl.h"

#include <windows.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace viewing_fuzz
{

inline volatile long g_sink;

// A driver library, loaded once for the process and never unloaded, so that
// its coverage counters stay where the fuzzer found them.
struct CDriverLibrary
{
    FFInitProc init = nullptr;
    FFVersionProc version = nullptr;
    FFValidProc valid = nullptr;
    FFPagesProc pages = nullptr;
    FFHeaderProc header = nullptr;
    FFContextProc context = nullptr;
    FFLoadProc load = nullptr;
    FFExitProc exit = nullptr;

    // The library of the file name (a driver list names it beside its ini)
    // in the driver folder; null when it does not bind.
    static const CDriverLibrary* Get(const std::string& path)
    {
        static std::map<std::string, std::unique_ptr<CDriverLibrary>> libraries;
        std::string name = path.substr(path.find_last_of('/') + 1);
        auto found = libraries.find(name);
        if (found != libraries.end())
            return found->second.get();
        std::unique_ptr<CDriverLibrary>& library = libraries[name];
        void* module = dlopen((std::string(KEPLAN_DRIVER_DIR) + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            return nullptr;
        auto bound = std::make_unique<CDriverLibrary>();
        bound->init = reinterpret_cast<FFInitProc>(dlsym(module, "ffInit"));
        bound->version = reinterpret_cast<FFVersionProc>(dlsym(module, "ffVersion"));
        bound->valid = reinterpret_cast<FFValidProc>(dlsym(module, "ffValid"));
        bound->pages = reinterpret_cast<FFPagesProc>(dlsym(module, "ffPages"));
        bound->header = reinterpret_cast<FFHeaderProc>(dlsym(module, "ffHeader"));
        bound->context = reinterpret_cast<FFContextProc>(dlsym(module, "ffContext"));
        bound->load = reinterpret_cast<FFLoadProc>(dlsym(module, "ffLoad"));
        bound->exit = reinterpret_cast<FFExitProc>(dlsym(module, "ffExit"));
        if (bound->init && bound->version && bound->valid && bound->pages && bound->header && bound->context &&
            bound->load && bound->exit)
            library = std::move(bound);
        return library.get();
    }

    // ffInit to ffExit in storage mode, each step only after a success, as
    // the direct loader of an overlay image runs it: the status.
    int RunDirect(const std::string& file, int page = 0) const
    {
        void* driverContext = nullptr;
        int status = init(1, file.c_str(), &driverContext, page);
        int count = 0;
        FFImageHeader imageHeader{};
        if (status == FF_OK)
            status = valid(driverContext);
        if (status == FF_OK)
            status = pages(driverContext, &count);
        if (status == FF_OK)
            status = header(driverContext, &imageHeader, 0);
        if (status == FF_OK)
            status = context(driverContext, 1);
        if (status == FF_OK)
            status = load(driverContext, 0);
        if (driverContext)
            exit(driverContext);
        return status;
    }
};

// The input-driver table of the host: each load binds the library the
// driver list names.
struct CHost
{
    struct Loaded
    {
        const CDriverLibrary* library;
        void* context = nullptr;
    };

    static std::array<VuiExecSlot, VUI_EXEC_SLOTS> Table()
    {
        std::array<VuiExecSlot, VUI_EXEC_SLOTS> table{};
        table[VUI_EXEC_LOAD] = reinterpret_cast<VuiExecSlot>(&Load);
        table[VUI_EXEC_CONTEXT] = reinterpret_cast<VuiExecSlot>(&Context);
        table[VUI_EXEC_VERSION] = reinterpret_cast<VuiExecSlot>(&Version);
        table[VUI_EXEC_VALID] = reinterpret_cast<VuiExecSlot>(&Valid);
        table[VUI_EXEC_PAGES] = reinterpret_cast<VuiExecSlot>(&Pages);
        table[VUI_EXEC_HEADER] = reinterpret_cast<VuiExecSlot>(&Header);
        table[VUI_EXEC_LOAD_IMAGE] = reinterpret_cast<VuiExecSlot>(&LoadImage);
        table[VUI_EXEC_UNLOAD] = reinterpret_cast<VuiExecSlot>(&Unload);
        return table;
    }

private:
    static Loaded* Of(void* record) { return static_cast<Loaded*>(record); }
    static int Load(const char* driver, int, int token, const char* file, void** record, char* errorName, int page)
    {
        const CDriverLibrary* library = CDriverLibrary::Get(driver);
        if (!library)
        {
            std::snprintf(errorName, VUI_PATH_SIZE, "%s", driver);
            return FF_CANNOT_OPEN;
        }
        auto loaded = std::make_unique<Loaded>(Loaded{library});
        int status = library->init(token, file, &loaded->context, page);
        if (status != FF_OK)
            return status;
        *record = loaded.release();
        return FF_OK;
    }
    static int Context(void* record, int value) { return Of(record)->library->context(Of(record)->context, value); }
    static FFVersionInfo* Version(void* record) { return Of(record)->library->version(); }
    static int Valid(void* record) { return Of(record)->library->valid(Of(record)->context); }
    static int Pages(void* record, int* count) { return Of(record)->library->pages(Of(record)->context, count); }
    static int Header(void* record, FFImageHeader* header, int value)
    {
        return Of(record)->library->header(Of(record)->context, header, value);
    }
    static int LoadImage(void* record, int value) { return Of(record)->library->load(Of(record)->context, value); }
    static int Unload(void* record)
    {
        std::unique_ptr<Loaded> loaded(Of(record));
        loaded->library->exit(loaded->context);
        return FF_OK;
    }
};

// Where overlay rasters go: each file is read back through the raster
// driver in storage mode, its rows taken, and removed when handed over so.
class COverlayStorage : public CVuiStorage
{
public:
    ~COverlayStorage() override { ReadAndRemove(); }

    int AddImage(const char* fileName, int deleteFlag) override
    {
        m_files.push_back({fileName, deleteFlag != 0});
        return int(m_files.size());
    }
    int AddScanline(int, const uint8_t* data, int length) override
    {
        long sum = 0;
        for (int i = 0; i < length; ++i)
            sum += data[i];
        g_sink = sum;
        return 1;
    }
    void* SetPalette(int, const void* entries, int count) override
    {
        g_sink = count > 0 ? static_cast<const int32_t*>(entries)[3 * count - 1] : 0;
        return this;
    }
    int SetRasterSize(int, int pixels, int scanlines) override
    {
        g_sink = long(pixels) * scanlines;
        return 1;
    }

    // Reads every raster handed over so far, then removes those handed over for good.
    void ReadAndRemove()
    {
        const CDriverLibrary* raster = CDriverLibrary::Get("libcrvraster.so");
        for (size_t i = 0; i < m_files.size(); ++i)
        {
            if (raster)
            {
                vui_setstorage(1, this);
                vui_setstoragehandle(int(i) + 1);
                raster->RunDirect(m_files[i].path);
                vui_setstorage(0, nullptr);
            }
            if (m_files[i].remove)
                std::remove(m_files[i].path.c_str());
        }
        m_files.clear();
    }

private:
    struct File
    {
        std::string path;
        bool remove;
    };
    std::vector<File> m_files;
};

// A 32-bit DIB section, the back buffer the hooks draw into.
class CBitmap
{
public:
    CBitmap(int width, int height)
    {
        BITMAPINFO bmi{};
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        m_dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(m_dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~CBitmap()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    HDC Dc() const { return m_dc; }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
};

// Drawing hooks that draw what the kernel hands them with GDI, as the
// control's hooks do: colours from a palette the colour hook fills, pens of
// the record's width, text articles as their text.
namespace hooks
{

inline std::array<COLORREF, 256>& Palette()
{
    static std::array<COLORREF, 256> palette{};
    return palette;
}

// The record's pen and brush selected into the bitmap for the scope.
class CInk
{
public:
    explicit CInk(const DrawRecord* record)
        : m_dc(record->host->dc), m_colour(Palette()[size_t(record->colorIndex) & 0xFF])
    {
        m_pen = CreatePen(PS_SOLID, std::clamp(record->width, 0, 64), m_colour);
        m_brush = record->fill ? CreateSolidBrush(m_colour) : HBRUSH(GetStockObject(NULL_BRUSH));
        m_oldPen = SelectObject(m_dc, m_pen);
        m_oldBrush = SelectObject(m_dc, m_brush);
    }
    ~CInk()
    {
        SelectObject(m_dc, m_oldPen);
        SelectObject(m_dc, m_oldBrush);
        DeleteObject(m_pen);
        DeleteObject(m_brush);
    }
    CInk(const CInk&) = delete;
    CInk& operator=(const CInk&) = delete;
    HDC Dc() const { return m_dc; }
    COLORREF Colour() const { return m_colour; }

private:
    HDC m_dc;
    COLORREF m_colour;
    HPEN m_pen;
    HBRUSH m_brush;
    HGDIOBJ m_oldPen, m_oldBrush;
};

inline int SetColour(DrawRecord* record)
{
    int index = (record->shape.color.red + 3 * record->shape.color.green + 7 * record->shape.color.blue) & 0xFF;
    Palette()[size_t(index)] =
        RGB(record->shape.color.red & 0xFF, record->shape.color.green & 0xFF, record->shape.color.blue & 0xFF);
    record->colorIndex = record->colorIndexCopy = index;
    return 0;
}

inline int Line(DrawRecord* record)
{
    CInk ink(record);
    MoveToEx(ink.Dc(), record->shape.line.x1, record->shape.line.y1, nullptr);
    LineTo(ink.Dc(), record->shape.line.x2, record->shape.line.y2);
    return 0;
}

inline int Rectangle(DrawRecord* record)
{
    CInk ink(record);
    ::Rectangle(ink.Dc(), record->shape.rect.left, record->shape.rect.top, record->shape.rect.right,
                record->shape.rect.bottom);
    return 0;
}

inline int Arc(DrawRecord* record)
{
    CInk ink(record);
    const auto& a = record->shape.arc;
    double start = a.start * M_PI / 1800, end = a.end * M_PI / 1800;
    int x0 = int(std::lround(a.cx + a.radius * std::cos(start))), y0 = int(std::lround(a.cy - a.radius * std::sin(start)));
    int x1 = int(std::lround(a.cx + a.radius * std::cos(end))), y1 = int(std::lround(a.cy - a.radius * std::sin(end)));
    ::Arc(ink.Dc(), a.cx - a.radius, a.cy - a.radius, a.cx + a.radius, a.cy + a.radius, x0, y0, x1, y1);
    return 0;
}

inline int Circle(DrawRecord* record)
{
    CInk ink(record);
    const auto& a = record->shape.arc;
    Ellipse(ink.Dc(), a.cx - a.radius, a.cy - a.radius, a.cx + a.radius, a.cy + a.radius);
    return 0;
}

inline int Polyline(DrawRecord* record)
{
    CInk ink(record);
    ::Polyline(ink.Dc(), record->shape.points.points, record->shape.points.count);
    return 0;
}

inline int Polygon(DrawRecord* record)
{
    CInk ink(record);
    ::Polygon(ink.Dc(), record->shape.points.points, record->shape.points.count);
    return 0;
}

inline int Strip(DrawRecord* record)
{
    CInk ink(record);
    for (int i = 0; i + 2 < record->shape.points.count; ++i)
        ::Polygon(ink.Dc(), record->shape.points.points + i, 3);
    return 0;
}

inline int Clip(DrawRecord* record)
{
    HDC dc = record->host->dc;
    if (record->clipMode == 1 || record->shape.points.count < 3)
    {
        SelectClipRgn(dc, nullptr);
        return 0;
    }
    static const int kModes[] = {RGN_COPY, RGN_COPY, RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF};
    HRGN region = CreatePolygonRgn(record->shape.points.points, record->shape.points.count, ALTERNATE);
    ExtSelectClipRgn(dc, region, kModes[std::clamp(record->clipMode, 0, 5)]);
    DeleteObject(region);
    return 0;
}

inline int HorizontalRuns(DrawRecord* record)
{
    CInk ink(record);
    for (const int* r = record->shape.runs.runs; r[0] != -1 && r[1] != -1; r += 2)
        PatBlt(ink.Dc(), r[0], record->shape.runs.position, r[1] - r[0], 1, BLACKNESS);
    return 0;
}

inline int VerticalRuns(DrawRecord* record)
{
    CInk ink(record);
    for (const int* r = record->shape.runs.runs; r[0] != -1 && r[1] != -1; r += 2)
        PatBlt(ink.Dc(), record->shape.runs.position, r[0], 1, r[1] - r[0], BLACKNESS);
    return 0;
}

// (start, colour) pairs: each run reaches the next one's start.
template <bool horizontal>
int ColourRuns(DrawRecord* record)
{
    HDC dc = record->host->dc;
    for (const int* r = record->shape.runs.runs; r[0] != -1; r += 2)
    {
        int end = r[2] != -1 ? r[2] : r[0] + 1;
        HBRUSH brush = CreateSolidBrush(Palette()[size_t(r[1]) & 0xFF]);
        RECT box = horizontal ? RECT{r[0], record->shape.runs.position, end, record->shape.runs.position + 1}
                              : RECT{record->shape.runs.position, r[0], record->shape.runs.position + 1, end};
        FillRect(dc, &box, brush);
        DeleteObject(brush);
    }
    return 0;
}

// A text article's text items drawn at its start point; other articles read.
inline int Article(DrawRecord* record)
{
    const auto& a = record->shape.article;
    if (!a.bytes || a.bytecount <= 0)
        return 0;
    long sum = a.bytes[a.bytecount - 1];
    if (a.type == VUI_ARTICLE_OVERLAY && a.placement)
        sum += a.placement->right - a.placement->left + a.corners[0] + a.corners[3];
    if (a.type == VUI_ARTICLE_TEXT && a.piece == 3 && a.bytecount >= 60)
    {
        auto word = [&](size_t at)
        {
            int32_t v = 0;
            if (at + 4 <= size_t(a.bytecount))
                std::memcpy(&v, a.bytes + at, 4);
            return v;
        };
        int count = word(56);
        size_t at = 60;
        for (int i = 0; i < count && at + 12 <= size_t(a.bytecount); ++i)
        {
            int kind = word(at), size = word(at + 4);
            if (kind == 9)
            {
                int length = word(at + 8);
                if (length > 0 && at + 12 + 2 * size_t(length) <= size_t(a.bytecount))
                {
                    std::u16string text(size_t(length), u' ');
                    std::memcpy(text.data(), a.bytes + at + 12, 2 * size_t(length));
                    SetBkMode(record->host->dc, TRANSPARENT);
                    TextOutW(record->host->dc, a.startX, a.startY, reinterpret_cast<LPCWSTR>(text.c_str()),
                             length);
                }
            }
            if (size < 8)
                break;
            at += size_t(size);
        }
    }
    g_sink = sum;
    return 0;
}

inline int Nothing(DrawRecord*)
{
    return 0;
}

inline std::array<VuiDrawHook, VUI_DRAW_SLOTS> Table()
{
    std::array<VuiDrawHook, VUI_DRAW_SLOTS> table;
    table.fill(&Nothing);
    table[VUI_DRAW_SET_COLOR] = &SetColour;
    table[VUI_DRAW_LINE] = &Line;
    table[VUI_DRAW_RECTANGLE] = &Rectangle;
    table[VUI_DRAW_ARC] = &Arc;
    table[VUI_DRAW_CIRCLE] = &Circle;
    table[VUI_DRAW_POLYLINE] = &Polyline;
    table[VUI_DRAW_POLYGON] = table[VUI_DRAW_HIDE] = table[VUI_DRAW_HIGHLIGHT] = &Polygon;
    table[VUI_DRAW_STRIP] = &Strip;
    table[VUI_DRAW_CLIP] = &Clip;
    table[VUI_DRAW_ARTICLE] = &Article;
    table[VUI_DRAW_HORZ_RUNS] = &HorizontalRuns;
    table[VUI_DRAW_VERT_RUNS] = &VerticalRuns;
    table[VUI_DRAW_HORZ_COLOR_RUNS] = &ColourRuns<true>;
    table[VUI_DRAW_VERT_COLOR_RUNS] = &ColourRuns<false>;
    return table;
}

} // namespace hooks

// One input's directory: made empty, also the temporary directory while
// the input runs, and removed with all it holds.
class CInputDirectory
{
public:
    CInputDirectory()
    {
        char name[] = "/tmp/keplan_fuzz_XXXXXX";
        if (mkdtemp(name))
            m_path = name;
        if (const char* old = std::getenv("TMPDIR"))
            m_oldTemporary = old;
        setenv("TMPDIR", m_path.c_str(), 1);
    }
    ~CInputDirectory()
    {
        if (m_oldTemporary.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", m_oldTemporary.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CInputDirectory(const CInputDirectory&) = delete;
    CInputDirectory& operator=(const CInputDirectory&) = delete;

    bool Made() const { return !m_path.empty(); }

    // Writes the file into the directory: its path, empty when it cannot be written.
    std::string Write(const std::string& name, const void* bytes, size_t size) const
    {
        std::string path = m_path + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(static_cast<const char*>(bytes), std::streamsize(size));
        return out.good() ? path : std::string();
    }

    // The names of what the directory holds.
    std::vector<std::string> Held() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(m_path, ignored))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::string m_path;
    std::string m_oldTemporary;
};

// Loads the file as a document of a kernel whose driver list is the ini,
// attaches the page to a viewport at the orientation and draws it into a
// bitmap, then once more zoomed in on its middle.
inline void View(const std::string& ini, const std::string& file, int page, int orientation, CVuiStorage* storage)
{
    constexpr int kWidth = 64, kHeight = 48;
    VuiHandle kernel = vui_create(0);
    std::string folderPath = file + ".dsf";
    vui_createFolder(kernel, folderPath.c_str(), 0);
    VuiHandle folder = vui_openFolder(kernel);
    auto exec = CHost::Table();
    vui_setInputDriverExecFuncs(kernel, exec.data());
    vui_createInputDriverList(kernel, ini.c_str());
    vui_setInputDriverIni(kernel, ini.c_str());
    vui_setstorage(0, storage);
    char path[VUI_PATH_SIZE] = {};
    std::strncpy(path, file.c_str(), VUI_PATH_SIZE - 1);
    int index = vui_buildAutoDoc(kernel, folder, path, nullptr, nullptr, 0, nullptr, nullptr, "", 0, 0);
    RECT rect = {0, 0, kWidth, kHeight};
    VuiHandle viewport = vui_new_viewport(kernel, &rect, int(sizeof(HostRecord)));
    auto table = hooks::Table();
    vui_set_draw_functions(viewport, table.data());
    vui_set_draw_mode(viewport, VUI_DRAW_MODE_FULL);
    CBitmap bitmap(kWidth, kHeight);
    int load = 0, markup = 0;
    if (index >= 0 && vui_attachDoc(kernel, viewport, index, page, &load, &markup, "") == 0)
    {
        vui_set_orient(viewport, orientation);
        vui_get_user_data(viewport)->dc = bitmap.Dc();
        int status = 0;
        vui_parse_images(viewport, 3, &status, nullptr, 0);
        POINT middle = {kWidth / 2, kHeight / 2};
        vui_zoom_in_point(viewport, middle, 4);
        status = 0;
        vui_parse_images(viewport, 3, &status, nullptr, 0);
    }
    vui_setstorage(0, nullptr);
    vui_close_viewport(kernel, viewport);
    vui_closeFolder(kernel, folder, 0);
    vui_delete(kernel);
}

} // namespace viewing_fuzz
