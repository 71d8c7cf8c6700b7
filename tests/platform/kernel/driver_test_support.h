#pragma once

// A host of the kernel's input-driver table for tests, as the control's is:
// it loads a driver library with dlopen, binds its entry points by name and
// writes down which slots the kernel called. Beside it a storage object
// that writes down what reaches it, and a kernel session whose driver list
// names the test driver and the raster driver.

#include "crvdrv.h"
#include "driver_entry_points.h"
#include "kernel_test_support.h"
#include "test_driver.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

class CTestHost
{
public:
    struct Loaded : CDriverEntryPoints
    {
        void* module = nullptr;
        void* driverContext = nullptr;
    };

    static std::array<VuiExecSlot, VUI_EXEC_SLOTS> Table()
    {
        std::array<VuiExecSlot, VUI_EXEC_SLOTS> table{};
        table[VUI_EXEC_MESSAGE] = reinterpret_cast<VuiExecSlot>(&Message);
        table[VUI_EXEC_LOAD] = reinterpret_cast<VuiExecSlot>(&Load);
        table[VUI_EXEC_CONTEXT] = reinterpret_cast<VuiExecSlot>(&Context);
        table[VUI_EXEC_VERSION] = reinterpret_cast<VuiExecSlot>(&Version);
        table[VUI_EXEC_VALID] = reinterpret_cast<VuiExecSlot>(&Valid);
        table[VUI_EXEC_PAGES] = reinterpret_cast<VuiExecSlot>(&Pages);
        table[VUI_EXEC_HEADER] = reinterpret_cast<VuiExecSlot>(&Header);
        table[VUI_EXEC_LOAD_IMAGE] = reinterpret_cast<VuiExecSlot>(&LoadImage);
        table[VUI_EXEC_UNLOAD] = reinterpret_cast<VuiExecSlot>(&Unload);
        table[VUI_EXEC_IFACE] = reinterpret_cast<VuiExecSlot>(&Interface);
        return table;
    }

    static void Reset()
    {
        slots.clear();
        messages.clear();
        files.clear();
        headerValues.clear();
        live = 0;
        inside = nullptr;
    }

    // Slots the kernel called, messages (slot 0) left out.
    static inline std::vector<int> slots;
    static inline std::vector<VuiKernelMessage> messages;
    static inline std::vector<std::string> files; // the files slot 3 was given
    static inline std::vector<int> headerValues;
    static inline int live = 0; // records loaded and not unloaded
    // Called inside every slot but 0, to try calls back into the kernel.
    static inline void (*inside)(int slot) = nullptr;

private:
    static void Called(int slot)
    {
        slots.push_back(slot);
        if (inside)
            inside(slot);
    }

    static void Message(VuiKernelMessage* message) { messages.push_back(*message); }

    static int Load(const char* driver, int, int token, const char* file, void** record, char* errorName, int page)
    {
        Called(VUI_EXEC_LOAD);
        files.push_back(file);
        void* module = dlopen(driver, RTLD_NOW | RTLD_LOCAL);
        if (!module)
        {
            std::snprintf(errorName, VUI_PATH_SIZE, "%s", driver);
            return FF_CANNOT_OPEN;
        }
        auto* loaded = new Loaded;
        loaded->module = module;
        if (!loaded->Bind(module))
        {
            dlclose(module);
            delete loaded;
            return FF_NO_ENTRY_POINT;
        }
        int status = loaded->init(token, file, &loaded->driverContext, page);
        if (status != FF_OK)
        {
            dlclose(module);
            delete loaded;
            return status;
        }
        ++live;
        *record = loaded;
        return FF_OK;
    }

    static Loaded* Of(void* record) { return static_cast<Loaded*>(record); }
    static int Context(void* record, int value)
    {
        Called(VUI_EXEC_CONTEXT);
        return Of(record)->context(Of(record)->driverContext, value);
    }
    static FFVersionInfo* Version(void* record)
    {
        Called(VUI_EXEC_VERSION);
        return Of(record)->version();
    }
    static int Valid(void* record)
    {
        Called(VUI_EXEC_VALID);
        return Of(record)->valid(Of(record)->driverContext);
    }
    static int Pages(void* record, int* count)
    {
        Called(VUI_EXEC_PAGES);
        return Of(record)->pages(Of(record)->driverContext, count);
    }
    static int Header(void* record, FFImageHeader* header, int value)
    {
        Called(VUI_EXEC_HEADER);
        headerValues.push_back(value);
        return Of(record)->header(Of(record)->driverContext, header, value);
    }
    static int LoadImage(void* record, int value)
    {
        Called(VUI_EXEC_LOAD_IMAGE);
        return Of(record)->load(Of(record)->driverContext, value);
    }
    static int Unload(void* record)
    {
        Called(VUI_EXEC_UNLOAD);
        Loaded* loaded = Of(record);
        loaded->exit(loaded->driverContext);
        dlclose(loaded->module);
        delete loaded;
        --live;
        return FF_OK;
    }
    static int Interface(void*)
    {
        Called(VUI_EXEC_IFACE);
        return FF_OK;
    }
};

// The storage object of overlay images, writing down what reaches it.
class CRecordingStorage : public CVuiStorage
{
public:
    struct Call
    {
        std::string what; // "AddImage", "SetPalette", "SetRasterSize", "AddScanline"
        int id = 0;
        std::string file;
        int flag = 0;
        int a = 0, b = 0;
        std::vector<uint8_t> bytes;      // a scanline
        std::vector<int32_t> entries;    // a palette
    };

    int AddImage(const char* fileName, int deleteFlag) override
    {
        Call call = Made("AddImage", ++m_next);
        call.file = fileName;
        call.flag = deleteFlag;
        calls.push_back(call);
        return m_next;
    }
    int AddScanline(int id, const uint8_t* data, int length) override
    {
        Call call = Made("AddScanline", id);
        call.bytes.assign(data, data + length);
        calls.push_back(call);
        return 1;
    }
    void* SetPalette(int id, const void* entries, int count) override
    {
        Call call = Made("SetPalette", id);
        auto* e = static_cast<const int32_t*>(entries);
        call.entries.assign(e, e + 3 * count);
        calls.push_back(call);
        return this;
    }
    int SetRasterSize(int id, int pixels, int scanlines) override
    {
        Call call = Made("SetRasterSize", id);
        call.a = pixels;
        call.b = scanlines;
        calls.push_back(call);
        return 1;
    }

    std::vector<std::string> Order() const
    {
        std::vector<std::string> order;
        for (const auto& c : calls)
            if (order.empty() || order.back() != c.what)
                order.push_back(c.what);
        return order;
    }
    std::vector<const Call*> Of(const std::string& what) const
    {
        std::vector<const Call*> found;
        for (const auto& c : calls)
            if (c.what == what)
                found.push_back(&c);
        return found;
    }

    std::vector<Call> calls;

private:
    static Call Made(const char* what, int id)
    {
        Call call;
        call.what = what;
        call.id = id;
        return call;
    }

    int m_next = 0;
};

// A kernel session whose driver list maps "tst" to the test driver and the
// raster formats to the raster driver, with the test host's table.
class CDriverSession : public CKernelSession
{
public:
    explicit CDriverSession(const std::string& extra = "")
    {
        CTestHost::Reset();
        TestDriver()->Reset();
        std::filesystem::create_symlink(KEPLAN_TEST_DRIVER, Path("libkerneltestdriver.so"));
        std::filesystem::create_symlink(std::string(KEPLAN_DRIVER_DIR) + "/libcrvraster.so", Path("libcrvraster.so"));
        ini = Write("crvdrv.ini", "[crvkrnl]\ntst=libkerneltestdriver.so\nTs2 = libkerneltestdriver.so, test\n"
                                  "png=libcrvraster.so\njpg=libcrvraster.so\ntif=libcrvraster.so\n"
                                  "cal=libcrvraster.so\nbmp=libcrvraster.so\nrtl=libcrvraster.so\n" +
                                      extra);
        table = CTestHost::Table();
        vui_setInputDriverExecFuncs(kernel, table.data());
        EXPECT_EQ(vui_createInputDriverList(kernel, ini.c_str()), 1);
        vui_setInputDriverIni(kernel, ini.c_str());
    }
    ~CDriverSession()
    {
        TestDriver()->Reset();
        CTestHost::Reset();
    }

    // Builds and attaches the file in a viewport: the category, with the load code.
    int Attach(const std::string& path, VuiHandle& viewport, CRecordingTables& tables, int& loadCode)
    {
        int index = Build(path);
        EXPECT_GE(index, 0);
        viewport = NewViewport(1100, 850);
        return Show(viewport, index, tables, &loadCode);
    }

    std::string ini;
    std::array<VuiExecSlot, VUI_EXEC_SLOTS> table{};
};

// A driver's entry points (the raster driver's unless named), bound by name
// as the direct loader binds them.
struct DirectDriver
{
    explicit DirectDriver(const std::string& library = std::string(KEPLAN_DRIVER_DIR) + "/libcrvraster.so")
    {
        module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(module, nullptr) << dlerror();
        if (module)
            entryPoints.Bind(module);
    }
    ~DirectDriver()
    {
        if (module)
            dlclose(module);
    }
    int Run(const std::string& file, int page = 0, int* pageCount = nullptr) const
    {
        return entryPoints.RunDirect(file, page, pageCount);
    }

    // The same in the kernel's storage mode, as an overlay image loads: what
    // the driver reads goes to the storage object under the handle id.
    int RunInStorage(CRecordingStorage& storage, const std::string& file, int page = 0, int* pageCount = nullptr,
                     int id = 7) const
    {
        vui_setstorage(1, &storage);
        vui_setstoragehandle(id);
        int status = Run(file, page, pageCount);
        // The storage object goes with the call: later loads must not reach it.
        vui_setstorage(0, nullptr);
        return status;
    }

    void* module = nullptr;
    CDriverEntryPoints entryPoints;
};

inline std::string RasterFixture(const std::string& name)
{
    return std::string(KEPLAN_TEST_DATA) + "/kernel/raster/" + name;
}
