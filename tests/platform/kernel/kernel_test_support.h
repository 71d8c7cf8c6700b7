#pragma once

// Recording tables for the viewing kernel: every hook of the draw and
// display tables writes down what the kernel handed it (the record, its
// points and runs, articles assembled from their pieces), slot 25 hands out
// palette indexes in order, and a session with a kernel, a folder and .ktd
// files in a scratch directory.

#include "crvkrnl.h"
#include "kernel_standin.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

struct HookCall
{
    int slot = 0;
    DrawRecord record{};
    std::vector<POINT> points;  // point slots
    std::vector<int> runs;      // run slots, up to and with the -1
    std::vector<uint8_t> bytes; // article: the whole article, on its last piece
    bool articleWhole = false;  // this call completed an article
};

class CRecordingTables
{
public:
    CRecordingTables()
    {
        Fill(std::make_index_sequence<VUI_DRAW_SLOTS>());
        display = {&Display<0>, &Display<1>, &Display<2>, &Display<3>, &Display<4>};
        s_current = this;
    }
    ~CRecordingTables()
    {
        if (s_current == this)
            s_current = nullptr;
    }
    CRecordingTables(const CRecordingTables&) = delete;
    CRecordingTables& operator=(const CRecordingTables&) = delete;

    std::array<VuiDrawHook, VUI_DRAW_SLOTS> draw{};
    std::array<VuiDrawHook, VUI_DISPLAY_SLOTS> display{};
    std::vector<HookCall> calls;
    std::vector<HookCall> displayCalls;
    std::map<COLORREF, int> palette; // colours handed out through slot 25
    std::vector<int> released;       // indexes given back through slot 27
    std::vector<std::string> articleFaults;
    // Called inside every draw hook after it was recorded, to try calls back into the kernel.
    std::function<void(int slot, DrawRecord*)> inside;

    std::vector<int> Slots() const
    {
        std::vector<int> slots;
        for (const auto& c : calls)
            slots.push_back(c.slot);
        return slots;
    }
    std::vector<const HookCall*> Of(int slot) const
    {
        std::vector<const HookCall*> found;
        for (const auto& c : calls)
            if (c.slot == slot)
                found.push_back(&c);
        return found;
    }
    std::vector<const HookCall*> Articles(int type) const
    {
        std::vector<const HookCall*> found;
        for (const auto& c : calls)
            if (c.slot == VUI_DRAW_ARTICLE && c.articleWhole && c.record.shape.article.type == type)
                found.push_back(&c);
        return found;
    }
    int IndexOf(COLORREF colour) const
    {
        auto it = palette.find(colour);
        return it == palette.end() ? -1 : it->second;
    }

    static CRecordingTables* s_current;

private:
    template <size_t... Slots>
    void Fill(std::index_sequence<Slots...>)
    {
        draw = {&Draw<int(Slots)>...};
    }

    template <int Slot>
    static int Draw(DrawRecord* record)
    {
        if (s_current)
            s_current->Add(Slot, record);
        return 0;
    }

    template <int Slot>
    static int Display(DrawRecord* record)
    {
        if (s_current)
        {
            HookCall call;
            call.slot = Slot;
            call.record = *record;
            s_current->displayCalls.push_back(call);
        }
        return 0;
    }

    void Add(int slot, DrawRecord* record)
    {
        HookCall call;
        call.slot = slot;
        call.record = *record;
        switch (slot)
        {
            case VUI_DRAW_POLYLINE:
            case VUI_DRAW_POLYGON:
            case VUI_DRAW_HIDE:
            case VUI_DRAW_HIGHLIGHT:
            case VUI_DRAW_STRIP:
            case VUI_DRAW_CLIP:
                call.points.assign(record->shape.points.points,
                                   record->shape.points.points + record->shape.points.count);
                break;
            case VUI_DRAW_VERT_RUNS:
            case VUI_DRAW_HORZ_RUNS:
            case VUI_DRAW_VERT_COLOR_RUNS:
            case VUI_DRAW_HORZ_COLOR_RUNS:
                for (const int* r = record->shape.runs.runs;; ++r)
                {
                    call.runs.push_back(*r);
                    // Single-colour lists end at -1 anywhere, colour lists at a start.
                    bool colour = slot == VUI_DRAW_VERT_COLOR_RUNS || slot == VUI_DRAW_HORZ_COLOR_RUNS;
                    if (*r == -1 && (!colour || call.runs.size() % 2 == 1))
                        break;
                }
                break;
            case VUI_DRAW_SET_COLOR:
            {
                COLORREF colour =
                    RGB(record->shape.color.red, record->shape.color.green, record->shape.color.blue);
                auto it = palette.find(colour);
                int index = it == palette.end() ? int(palette.size()) : it->second;
                palette.emplace(colour, index);
                record->colorIndex = record->colorIndexCopy = index;
                break;
            }
            case VUI_DRAW_RELEASE_COLOR:
                released.push_back(record->colorIndex);
                break;
            case VUI_DRAW_ARTICLE:
                Assemble(call, *record);
                break;
            default:
                break;
        }
        calls.push_back(std::move(call));
        if (inside)
            inside(slot, record);
    }

    // As the control's article hook assembles pieces, checking the kernel's rules.
    void Assemble(HookCall& call, const DrawRecord& record)
    {
        const auto& a = record.shape.article;
        if (a.bytecount < 0 || a.bytecount > a.fulllength)
            articleFaults.push_back("piece larger than its article");
        switch (a.piece)
        {
            case 0:
                if (a.bytecount >= a.fulllength)
                    articleFaults.push_back("first piece not smaller than the article");
                m_article.assign(a.bytes, a.bytes + a.bytecount);
                m_assembling = true;
                break;
            case 1:
            case 2:
                if (!m_assembling)
                    articleFaults.push_back("piece without a first piece");
                m_article.insert(m_article.end(), a.bytes, a.bytes + a.bytecount);
                if (a.piece == 2)
                {
                    if (int(m_article.size()) != a.fulllength)
                        articleFaults.push_back("pieces do not add up to the article");
                    call.bytes = m_article;
                    call.articleWhole = true;
                    m_assembling = false;
                }
                else if (int(m_article.size()) >= a.fulllength)
                {
                    articleFaults.push_back("middle piece fills the article");
                }
                break;
            case 3:
                if (a.bytecount != a.fulllength)
                    articleFaults.push_back("whole article of another length");
                call.bytes.assign(a.bytes, a.bytes + a.bytecount);
                call.articleWhole = true;
                break;
            default:
                articleFaults.push_back("unknown piece kind");
        }
    }

    std::vector<uint8_t> m_article;
    bool m_assembling = false;
};

inline CRecordingTables* CRecordingTables::s_current = nullptr;

template <class T>
T ArticleValue(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value{};
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The runs of the run slots painted into a grid as the control's run
// writers paint them: palette indexes by pixel, -1 where nothing was
// written (or only the background).
struct Grid
{
    Grid(int width, int height) : w(width), h(height), cells(size_t(width * height), -1) {}
    int& At(int x, int y) { return cells[size_t(y * w + x)]; }
    int w, h;
    std::vector<int> cells;
    int outside = 0; // writes that fell outside the grid
};

inline Grid PaintRuns(const CRecordingTables& tables, int width, int height, int background)
{
    Grid grid(width, height);
    auto put = [&](int x, int y, int colour)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            ++grid.outside;
        else if (colour != background)
            grid.At(x, y) = colour;
    };
    for (const HookCall& c : tables.calls)
    {
        bool vertical = c.slot == VUI_DRAW_VERT_RUNS || c.slot == VUI_DRAW_VERT_COLOR_RUNS;
        int at = c.record.shape.runs.position;
        if (c.slot == VUI_DRAW_VERT_RUNS || c.slot == VUI_DRAW_HORZ_RUNS)
        {
            for (size_t i = 0; i + 1 < c.runs.size() && c.runs[i] != -1 && c.runs[i + 1] != -1; i += 2)
                for (int p = c.runs[i]; p < c.runs[i + 1]; ++p)
                    vertical ? put(at, p, c.record.colorIndexCopy) : put(p, at, c.record.colorIndexCopy);
        }
        else if (c.slot == VUI_DRAW_VERT_COLOR_RUNS || c.slot == VUI_DRAW_HORZ_COLOR_RUNS)
        {
            for (size_t i = 0; i + 2 < c.runs.size() && c.runs[i + 2] != -1; i += 2)
                for (int p = c.runs[i]; p < c.runs[i + 2]; ++p)
                    vertical ? put(at, p, c.runs[i + 1]) : put(p, at, c.runs[i + 1]);
        }
    }
    return grid;
}

// A kernel with an open folder, and .ktd files in a scratch directory that
// goes with the session.
class CKernelSession
{
public:
    CKernelSession()
    {
        m_directory = std::filesystem::temp_directory_path() /
                      ("kernel-test-" + std::to_string(::getpid()) + "-" + std::to_string(s_sessions++));
        std::filesystem::create_directories(m_directory);
        kernel = vui_create(0);
        std::string folderPath = (m_directory / "folder.dsf").string();
        EXPECT_EQ(vui_createFolder(kernel, folderPath.c_str(), 0), 1);
        folder = vui_openFolder(kernel);
    }
    ~CKernelSession()
    {
        if (kernel)
        {
            vui_closeFolder(kernel, folder, 0);
            vui_delete(kernel);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }
    CKernelSession(const CKernelSession&) = delete;
    CKernelSession& operator=(const CKernelSession&) = delete;

    std::string Write(const std::string& name, const std::string& text) const
    {
        std::string path = (m_directory / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Path(const std::string& name) const { return (m_directory / name).string(); }

    int Build(const std::string& path, const char* extension = "")
    {
        char buffer[VUI_PATH_SIZE] = {};
        std::strncpy(buffer, path.c_str(), VUI_PATH_SIZE - 1);
        char failed[VUI_PATH_SIZE] = {};
        int pages = -1;
        return vui_buildAutoDoc(kernel, folder, buffer, &pages, nullptr, 0, nullptr, failed, extension, 0, 0);
    }

    VuiHandle NewViewport(int width, int height)
    {
        RECT rect = {0, 0, width, height};
        return vui_new_viewport(kernel, &rect, int(sizeof(HostRecord)));
    }

    // A viewport of the size with the tables, attached to the document: the category.
    int Show(VuiHandle viewport, int index, CRecordingTables& tables, int* loadCode = nullptr)
    {
        vui_set_draw_functions(viewport, tables.draw.data());
        vui_set_display_func(kernel, tables.display.data());
        int load = -1, markup = -1;
        int category = vui_attachDoc(kernel, viewport, index, -1, &load, &markup, "");
        if (loadCode)
            *loadCode = load;
        EXPECT_EQ(markup, 0);
        return category;
    }

    // Writes, builds and shows a .ktd text in a viewport; the viewport.
    VuiHandle Open(const std::string& text, CRecordingTables& tables, int width = 1100, int height = 850)
    {
        int index = Build(Write("page" + std::to_string(m_files++) + ".ktd", text));
        EXPECT_GE(index, 0);
        VuiHandle viewport = NewViewport(width, height);
        EXPECT_EQ(Show(viewport, index, tables), 0) << StandInKernelLastMessage();
        return viewport;
    }

    int Parse(VuiHandle viewport, CRecordingTables& tables, const RECT* rect = nullptr)
    {
        tables.calls.clear();
        int status = 0;
        int drawn = vui_parse_images(viewport, 3, &status, rect, 0);
        m_lastStatus = status;
        return drawn;
    }
    int LastStatus() const { return m_lastStatus; }

    VuiHandle kernel = 0;
    VuiHandle folder = 0;

private:
    std::filesystem::path m_directory;
    int m_files = 0;
    int m_lastStatus = 0;
    static inline int s_sessions = 0;
};

// The budget of the pages no viewport shows, for a scope.
class CHiddenPageBudget
{
public:
    explicit CHiddenPageBudget(long long bytes) { StandInKernelSetHiddenPageBytes(bytes); }
    ~CHiddenPageBudget() { StandInKernelSetHiddenPageBytes(-1); }
    CHiddenPageBudget(const CHiddenPageBudget&) = delete;
    CHiddenPageBudget& operator=(const CHiddenPageBudget&) = delete;
};

// The polylines a render of the viewport draws: each its colour index, then
// its points in device pixels.
inline std::vector<std::vector<long>> DrawnPolylines(CKernelSession& session, VuiHandle viewport,
                                                     CRecordingTables& tables)
{
    EXPECT_EQ(session.Parse(viewport, tables), 1);
    std::vector<std::vector<long>> lines;
    for (const HookCall* call : tables.Of(VUI_DRAW_POLYLINE))
    {
        std::vector<long> line{long(call->record.colorIndexCopy)};
        for (const POINT& point : call->points)
            line.insert(line.end(), {long(point.x), long(point.y)});
        lines.push_back(line);
    }
    return lines;
}

// The same, then each overlay a render draws: its file's characters, then
// the storage object's identifier of it.
inline std::vector<std::vector<long>> DrawnPolylinesAndOverlays(CKernelSession& session, VuiHandle viewport,
                                                                CRecordingTables& tables)
{
    auto drawn = DrawnPolylines(session, viewport, tables);
    for (const HookCall* overlay : tables.Articles(VUI_ARTICLE_OVERLAY))
    {
        const char* file = reinterpret_cast<const char*>(overlay->bytes.data());
        std::vector<long> seen(file, file + strnlen(file, 260));
        seen.push_back(ArticleValue<int>(overlay->bytes, 264));
        drawn.push_back(seen);
    }
    return drawn;
}

// A .ktd page of 11 x 8.5 inches with one vector image holding the lines given.
inline std::string KtdPage(const std::string& body, const std::string& paper = "0 0 11 8.5")
{
    return "ktd 1\npaper " + paper + "\npage\nimage vector\n" + body;
}
