#pragma once

// A scratch world for the kernel binding: the user's cache, the registry,
// PATH and the working directory all point into a scratch directory while
// a test runs and come back after it; a fake viewer window; and the paths
// of the host test drivers.

#include "host_test_driver.h"
#include "kern.h"
#include "kern_hotspot.h"
#include "scratch_directory.h"

#include <kernel_standin.h>
#include <objbase.h>
#include <standin_process.h>
#include <winnls.h>
#include <winreg.h>

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

// Setters store into the fields below, and the action calls append their arguments in call order,
// so a test can assert what the binding asked for and in what sequence.
class CFakeKernView : public CKernViewBase
{
public:
    int GetDocSafeId() const override { return safeId; }
    bool HasMarkupFileManager() const override { return manager; }
    int32_t GetDriverValue() const override { return driverValue; }
    void SetDriverValue(int32_t value) override { driverValue = value; }
    // The pointer is kept as given and never read; the answer is renderResult, which is 1 unless
    // the test changes it.
    int RenderOfficePage(const char* fileName, int pageIndex, void* pageResult) override
    {
        rendered.push_back({fileName, pageIndex, pageResult});
        return renderResult;
    }
    int32_t GetOfficeDocument() const override { return office; }
    void SetOfficeDocument(int32_t flag) override { office = flag; }
    HWND GetViewWindow() const override { return window; }
    CVuiViewport* GetViewport() const override { return viewport; }
    void SetDrawBusy(int busy) override { drawBusy.push_back(busy); }
    void RegisterOverlayImage(int id) override { overlays.push_back(id); }
    // A null hotspot is refused with false and not recorded; otherwise ownership moves into
    // hotspots.
    bool AddHotspot(std::unique_ptr<CKernHotspot> hotspot) override
    {
        if (!hotspot)
            return false;
        hotspots.push_back(std::move(hotspot));
        return true;
    }
    // The name is recorded before the outcome is decided, so failed fetches are recorded too; on
    // success fileName is overwritten in place, so the caller's buffer must hold VUI_PATH_SIZE
    // chars.
    bool FetchRelativeFile(char* fileName) override
    {
        fetched.push_back(fileName);
        if (fetchedPath.empty())
            return false;
        std::strncpy(fileName, fetchedPath.c_str(), VUI_PATH_SIZE - 1);
        // strncpy leaves no terminator when the source fills the limit, e.g. a fetchedPath of
        // VUI_PATH_SIZE chars is cut to VUI_PATH_SIZE - 1 plus this null.
        fileName[VUI_PATH_SIZE - 1] = '\0';
        return true;
    }
    int AttachPage(int page) override
    {
        attachedPages.push_back(page);
        return 1;
    }

    struct Render
    {
        std::string fileName;
        int pageIndex;
        void* pageResult;
    };
    int safeId = -1;
    bool manager = true;
    int32_t driverValue = 0;
    int32_t office = 0;
    int renderResult = 1;
    std::vector<Render> rendered;
    HWND window = nullptr;
    CVuiViewport* viewport = nullptr;
    std::vector<int> drawBusy; // each SetDrawBusy
    std::vector<int> overlays; // each RegisterOverlayImage
    std::vector<std::unique_ptr<CKernHotspot>> hotspots;
    std::vector<std::string> fetched; // names asked for
    std::string fetchedPath;          // the local copy FetchRelativeFile gives; empty: it fails
    std::vector<int> attachedPages;
};

inline std::string HostDriverPath(const char* variant)
{
    // For example, HostDriverPath("x") gives KEPLAN_HOST_DRIVER_DIR followed by
    // "/libhostdrv_x.so".
    return std::string(KEPLAN_HOST_DRIVER_DIR) + "/libhostdrv_" + variant + ".so";
}

// Whether the process has the library loaded.
inline bool LibraryLoaded(const std::string& path)
{
    // RTLD_NOLOAD only looks up an already loaded library; the reference a hit adds is dropped
    // again, so checking leaves the load count unchanged.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// The control's class as registration leaves it (crvdrv.ini then goes to
// the kernel).
inline void RegisterKeplanXClass()
{
    OLECHAR wide[64];
    char text[64];
    // ASSERT_* in a void helper returns from it on failure, so a failed step leaves the later ones
    // undone; the caller should check HasFatalFailure.
    ASSERT_NE(StringFromGUID2(CLSID_KeplanX, wide, 64), 0);
    ASSERT_NE(WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr), 0);
    HKEY key = nullptr;
    std::string subKey = std::string("CLSID\\") + text + "\\InprocServer32";
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const char server[] = "/opt/keplan/libkeplanx.so";
    // sizeof server counts the terminating null, which the REG_SZ data length includes.
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(server), sizeof server),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class KernTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // m_root is copied out so Scratch and Write need not go through the optional.
        m_scratch.emplace("keplan-kern");
        m_root = m_scratch->root;
        // Tests may set it; it comes back.
        m_path.emplace("PATH", std::getenv("PATH"));
        m_cwd = std::filesystem::current_path();
        // Registry writes during the test land under root/registry and vanish with the scratch
        // directory.
        StandInSetRegistryRoot((m_root / "registry").c_str());
        HostDriver()->Reset();
        // Taken last, after the driver reset, as the baseline a test can compare the kernel's live
        // handle count against.
        m_liveBefore = StandInKernelLiveHandles();
    }

    void TearDown() override
    {
        // The binding is deleted first, while the registry root, working directory and scratch
        // directory it was set up with still exist.
        DeleteKern();
        HostDriver()->Reset();
        // The floating-point rounding mode goes back to the default in case the test or the kernel
        // changed it.
        std::fesetround(FE_TONEAREST);
        StandInSetRegistryRoot(nullptr);
        std::filesystem::current_path(m_cwd);
        m_path.reset();
        // Removed last, once the working directory has moved back out of it.
        m_scratch.reset();
    }

    // Only the parent folders are created: Scratch("tmp/x") makes root/tmp and returns root/tmp/x
    // without creating x.
    std::filesystem::path Scratch(const std::string& name) const
    {
        std::filesystem::path path = m_root / name;
        std::filesystem::create_directories(path.parent_path());
        return path;
    }

    std::string Write(const std::string& name, const std::string& text) const
    {
        std::filesystem::path path = Scratch(name);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before its path is returned; an existing file is replaced.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // The control's class as registration leaves it.
    static void RegisterControlClass() { RegisterKeplanXClass(); }

    // A document built in the binding's folder.
    CVuiDocumentPtr Build(const std::string& file) const
    {
        // Needs a live binding from GetKern; the document is built in that binding's folder.
        CKern* kern = GetKern();
        char path[VUI_PATH_SIZE] = {};
        // Longer names are cut to VUI_PATH_SIZE - 1 chars; the zeroed buffer keeps the terminator.
        std::strncpy(path, file.c_str(), sizeof path - 1);
        char failed[VUI_PATH_SIZE] = {};
        // The page count and the failed-file buffer are outputs that Build discards.
        int pages = -1;
        return kern->GetKernel()->BuildAutoDoc(kern->GetFolder(), path, &pages, nullptr, 0, nullptr, failed,
                                               "", 0, 0);
    }

    std::optional<CachedScratchDirectory> m_scratch;
    std::optional<ScopedEnv> m_path;
    std::filesystem::path m_root;
    std::filesystem::path m_cwd;
    int m_liveBefore = 0;
};
