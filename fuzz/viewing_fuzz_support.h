#pragma once

// The viewer's road for the fuzz targets of format drivers: a kernel whose
// input-driver table runs driver libraries bound by name from the build's
// driver folder (as the control's host binds them), the input loaded as a
// document, attached to a viewport and rendered through the control's
// drawing tables into a back buffer, as a view paints; and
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
#include "kernel_standin.h"
#include "draw/back_buffer.h"
#include "driver_entry_points.h"
#include "draw/draw_functions.h"
#include "draw/view_palette.h"
#include "vui_kernel.h"

#include <windows.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
struct CDriverLibrary : CDriverEntryPoints
{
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
        if (bound->Bind(module))
            library = std::move(bound);
        return library.get();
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

// One input's directory: made empty, also the temporary directory while
// the input runs, and removed with all it holds. Its name is drawn once for
// the process: the C library keeps every value an environment variable
// ever had, so a new name per input would grow the heap at every input.
class CInputDirectory
{
public:
    CInputDirectory()
    {
        static const std::string name = []
        {
            char drawn[] = "/tmp/keplan_fuzz_XXXXXX";
            if (!mkdtemp(drawn))
                return std::string();
            ::rmdir(drawn);
            return std::string(drawn);
        }();
        if (name.empty() || ::mkdir(name.c_str(), 0700) != 0)
            return;
        m_path = name;
        if (const char* old = std::getenv("TMPDIR"))
            m_oldTemporary = old;
        setenv("TMPDIR", m_path.c_str(), 1);
    }
    ~CInputDirectory()
    {
        if (m_path.empty())
            return;
        if (m_oldTemporary.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", m_oldTemporary.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CInputDirectory(const CInputDirectory&) = delete;
    CInputDirectory& operator=(const CInputDirectory&) = delete;

    // Writes the file into the directory: its path, empty when it cannot be written.
    std::string Write(const std::string& name, const void* bytes, size_t size) const
    {
        if (m_path.empty())
            return std::string();
        std::string path = m_path + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(static_cast<const char*>(bytes), std::streamsize(size));
        return out.good() ? path : std::string();
    }

    // The files the directory holds, the process's scratch folder in it
    // included (the folders themselves may stay, and so does the mark a
    // scratch folder keeps for its process's life).
    std::vector<std::string> Held() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored))
            if (!entry.is_directory() && entry.path().filename().string()[0] != '.')
                names.push_back(entry.path().lexically_relative(m_path).string());
        return names;
    }

private:
    std::string m_path;
    std::string m_oldTemporary;
};

// Loads the file as a document of a kernel whose driver list is the ini,
// attaches the page to a viewport at the orientation and renders it as a
// view paints: the control's drawing tables, a view palette and a back
// buffer; then once more zoomed in on its middle. With comeBack, the page
// is then let go while another page is shown, attached again and rendered
// again, as paging through a document does.
inline void View(const std::string& ini, const std::string& file, int page, int orientation, CVuiStorage* storage,
                 bool comeBack = false)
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
    const RECT rect = {0, 0, kWidth, kHeight};
    VuiHandle handle = vui_new_viewport(kernel, &rect, int(sizeof(HostRecord)));
    {
        CVuiViewport viewport(handle);
        CViewPalette palette;
        palette.Init(256, 1, 1);
        int status = 0;
        HostRecord* host = viewport.GetUserData();
        host->palette = &palette;
        host->status = &status;
        CDrawFunctions tables;
        tables.SetViewport(&viewport);
        tables.SetupAndRegister();
        int load = 0, markup = 0;
        if (index >= 0 && vui_attachDoc(kernel, handle, index, page, &load, &markup, "") == 0)
        {
            tables.SetupAndRegister();
            host->backgroundIndex = int(vui_get_background(handle) >> 32);
            vui_set_orient(handle, orientation);
            HDC target = CreateCompatibleDC(nullptr);
            CBackBuffer buffer;
            if (buffer.Prepare(&viewport, target, rect, 1, 1, 1, 0, 1) == 1)
            {
                int parseStatus = 2;
                buffer.Render(rect, &parseStatus, 1);
                const POINT middle = {kWidth / 2, kHeight / 2};
                vui_zoom_in_point(handle, middle, 4);
                parseStatus = 2;
                buffer.Render(rect, &parseStatus, 1);
                if (comeBack)
                {
                    // Overlay images the render loaded leave the control's
                    // own storage object set: the pages change with this
                    // road's, as the first attach did.
                    vui_setstorage(0, storage);
                    StandInKernelSetHiddenPageBytes(0);
                    if (vui_attachPageNumber(kernel, handle, page == 0 ? 1 : 0, &load, &markup) == 0 &&
                        vui_attachPageNumber(kernel, handle, page, &load, &markup) == 0)
                    {
                        parseStatus = 2;
                        buffer.Render(rect, &parseStatus, 1);
                    }
                    StandInKernelSetHiddenPageBytes(-1);
                }
            }
            DeleteDC(target);
        }
        host->palette = nullptr;
        host->status = nullptr;
    }
    vui_setstorage(0, nullptr);
    vui_close_viewport(kernel, handle);
    vui_closeFolder(kernel, folder, 0);
    vui_delete(kernel);
}

} // namespace viewing_fuzz
