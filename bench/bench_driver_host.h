#pragma once

// The kernel's host for one format driver in a benchmark: the exec slots the
// kernel loads a document through, each sent on to the driver's entry point.
// The benchmark fills in the entry points (bound by name, or linked in).

#include "crvdrv.h"
#include "crvkrnl.h"
#include "driver_entry_points.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>

inline CDriverEntryPoints g_benchDriver;

inline int BenchHostLoad(const char*, int, int token, const char* file, void** record, char*, int page)
{
    return g_benchDriver.init(token, file, record, page);
}
inline int BenchHostValid(void* record)
{
    return g_benchDriver.valid(record);
}
inline int BenchHostPages(void* record, int* count)
{
    return g_benchDriver.pages(record, count);
}
inline int BenchHostHeader(void* record, FFImageHeader* header, int page)
{
    return g_benchDriver.header(record, header, page);
}
inline int BenchHostContext(void* record, int value)
{
    return g_benchDriver.context(record, value);
}
inline int BenchHostLoadImage(void* record, int page)
{
    return g_benchDriver.load(record, page);
}
inline int BenchHostUnload(void* record)
{
    return g_benchDriver.exit(record);
}

// Gives the kernel the host's slots and the driver list in ini.
inline void SetBenchDriverHost(VuiHandle kernel, const char* ini)
{
    VuiExecSlot exec[VUI_EXEC_SLOTS] = {};
    exec[VUI_EXEC_LOAD] = reinterpret_cast<VuiExecSlot>(&BenchHostLoad);
    exec[VUI_EXEC_VALID] = reinterpret_cast<VuiExecSlot>(&BenchHostValid);
    exec[VUI_EXEC_PAGES] = reinterpret_cast<VuiExecSlot>(&BenchHostPages);
    exec[VUI_EXEC_HEADER] = reinterpret_cast<VuiExecSlot>(&BenchHostHeader);
    exec[VUI_EXEC_CONTEXT] = reinterpret_cast<VuiExecSlot>(&BenchHostContext);
    exec[VUI_EXEC_LOAD_IMAGE] = reinterpret_cast<VuiExecSlot>(&BenchHostLoadImage);
    exec[VUI_EXEC_UNLOAD] = reinterpret_cast<VuiExecSlot>(&BenchHostUnload);
    vui_setInputDriverExecFuncs(kernel, exec);
    vui_createInputDriverList(kernel, ini);
}

// The DWF driver of the build bound into g_benchDriver, with a driver list
// naming it and a kernel folder, in a directory of the benchmark's (removed
// at the end).
class CDriverSetup
{
public:
    explicit CDriverSetup(std::filesystem::path directory) : m_directory(std::move(directory))
    {
        std::filesystem::create_directories(m_directory);
        const std::string driver = std::string(KEPLAN_DRIVER_DIR) + "/libCorvDwf.so";
        std::error_code ignored;
        std::filesystem::create_symlink(driver, m_directory / "libCorvDwf.so", ignored);
        ini = (m_directory / "crvdrv.ini").string();
        std::ofstream(ini) << "[crvkrnl]\nw2d=libCorvDwf.so\ndwf=libCorvDwf.so\n";
        m_module = dlopen(driver.c_str(), RTLD_NOW | RTLD_LOCAL);
        m_bound = m_module != nullptr && g_benchDriver.Bind(m_module);
    }
    ~CDriverSetup()
    {
        if (m_module)
            dlclose(m_module);
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }
    CDriverSetup(const CDriverSetup&) = delete;
    CDriverSetup& operator=(const CDriverSetup&) = delete;

    bool Ready() const { return m_bound; }
    std::string Folder() const { return (m_directory / "folder.dsf").string(); }

    // A new kernel with the folder opened and the driver list given, as the
    // viewer's kernel binding makes one.
    VuiHandle NewKernel(VuiHandle* folder) const
    {
        VuiHandle kernel = vui_create(0);
        vui_createFolder(kernel, Folder().c_str(), 0);
        *folder = vui_openFolder(kernel);
        SetBenchDriverHost(kernel, ini.c_str());
        vui_setInputDriverIni(kernel, ini.c_str());
        return kernel;
    }

    std::string ini;

private:
    std::filesystem::path m_directory;
    void* m_module = nullptr;
    bool m_bound = false;
};
