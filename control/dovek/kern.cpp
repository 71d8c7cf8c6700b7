// The process-wide kernel binding.

#include "kern.h"

#include "overlay_image.h"
#include "paths.h"
#include "pfusrdrv.h"

#include <crvrfs.h>
#include <objbase.h>
#include <standin_process.h>
#include <standin_resource.h>
#include <winnls.h>
#include <winreg.h>

#include <algorithm>
#include <vector>

namespace
{

// The one binding of the process: CreateKern makes it, DeleteKern frees and clears it, and GetKern
// hands it out.
CKern* s_kern = nullptr;

const UINT kIniName = 54533;
const UINT kIniExtension = 54534;
// Added to the resource module the first time StringModule runs, so that LoadText finds the ini's
// name and extension by these identifiers.
const StandInString kStrings[] = {
    {kIniName, "crvdrv"},
    {kIniExtension, ".ini"},
};

HMODULE StringModule()
{
    // A function-local static is initialised once, on the first call, so the strings are added
    // exactly once and before any LoadStringA reads them.
    static const HMODULE module = []
    {
        HMODULE own = GetResourceInstance();
        StandInAddStrings(own, kStrings);
        return own;
    }();
    return module;
}

std::string LoadText(UINT id)
{
    char buffer[VUI_PATH_SIZE];
    // LoadStringA gives the count of characters copied, without the terminator; an identifier with
    // no string gives 0 and so an empty string.
    int length = LoadStringA(StringModule(), id, buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, size_t(length)) : std::string();
}

// Whether the control's class is registered with a server; the value itself
// is not used.
bool ControlClassRegistered()
{
    OLECHAR wide[64];
    char text[64];
    // A formatted CLSID takes 39 characters with its terminator, so both 64-character buffers hold
    // it.
    if (StringFromGUID2(CLSID_KeplanX, wide, 64) == 0 ||
        WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr) == 0)
        return false;
    std::string subKey = std::string("CLSID\\") + text + "\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    BYTE server[VUI_PATH_SIZE];
    DWORD size = sizeof server;
    // Reads the key's default value; a server path longer than the buffer fails the query and
    // counts as not registered.
    LSTATUS status = RegQueryValueExA(key, nullptr, nullptr, nullptr, server, &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

} // namespace

// ---- CKernStorage ----

int CKernStorage::AddImage(const char* fileName, int deleteFlag)
{
    return GetOverlayImageRegistry()->Add(fileName, deleteFlag);
}

int CKernStorage::AddScanline(int id, const uint8_t* data, int length)
{
    COverlayImage* image = GetOverlayImageRegistry()->FindById(id);
    return image != nullptr ? image->AddScanline(data, length, 0) : 0;
}

void* CKernStorage::SetPalette(int id, const void* entries, int count)
{
    COverlayImage* image = GetOverlayImageRegistry()->FindById(id);
    if (image == nullptr)
        return nullptr;
    image->SetPalette(static_cast<const OverlayPaletteEntry*>(entries), count);
    // The image itself goes back as an opaque pointer; an unknown identifier gives null.
    return image;
}

int CKernStorage::SetRasterSize(int id, int pixelsPerScanline, int scanlineCount)
{
    COverlayImage* image = GetOverlayImageRegistry()->FindById(id);
    return image != nullptr ? image->SetRasterSize(pixelsPerScanline, scanlineCount, 0) : 0;
}

// ---- CKern ----

CKern::CKern(DisplayTableFill fillDisplay)
{
    Start(fillDisplay);
    m_activeView = nullptr;
}

void CKern::Start(DisplayTableFill fillDisplay)
{
    // The kernel is kept only when it has a handle; otherwise m_kernel stays empty, and every
    // later step that checks it does nothing.
    auto kernel = std::make_unique<CVuiKernel>(0, 1);
    if (kernel->GetHandle() == 0)
        return;
    m_kernel = std::move(kernel);
    // Made now, so that the folders killed viewers left go at start.
    char scratch[kPathBytes];
    GetScratchDirectory(sizeof scratch, scratch);

    char cache[VUI_PATH_SIZE] = {};
    char folderPath[kPathBytes];
    // Each step needs the one before: the cache path, the "dsf" folder merged into it, then the
    // kernel making and opening that folder. A failure here leaves the callback tables
    // unregistered.
    if (!rfs_getDirectFilePath(cache) || !MergePath(folderPath, cache, nullptr, nullptr, nullptr, "dsf") ||
        !CreateFolder(folderPath))
        return;

    m_kernel->SetInputDriverExecFuncs(UsrDrvExecTable());
    // Cleared first, so any slot fillDisplay leaves alone, or every slot when it is null, holds no
    // hook.
    VuiDrawHook display[VUI_DISPLAY_SLOTS] = {};
    if (fillDisplay != nullptr)
        fillDisplay(display);
    m_kernel->SetDisplayFunc(display);
    // Set before the call, so the drivers start now when the class is registered, and otherwise a
    // later StartDrivers call finishes the set-up.
    m_driversPending = true;
    StartDrivers();
}

void CKern::StartDrivers()
{
    if (!m_driversPending || !m_kernel || !ControlClassRegistered())
        return;
    // Cleared before the driver list is made, so a failing CreateInputDriverList is not tried
    // again.
    m_driversPending = false;
    std::string ini;
    GetIniPath(ini);
    if (!m_kernel->CreateInputDriverList(ini.c_str()))
        return;
    m_kernel->SetInputDriverIni(ini.c_str());
    // Drivers beside the ini then load by their bare names.
    char directory[kPathBytes];
    if (MergePath(directory, ini.c_str(), nullptr, nullptr, "", ""))
        PathEnvInsert(directory, 1);
}

CKern::~CKern()
{
    // The folder is closed while the kernel still exists, because CloseFolder goes through it; the
    // kernel ends before the overlay images are freed.
    char cache[VUI_PATH_SIZE] = {};
    if (rfs_getDirectFilePath(cache))
        rfs_clean(cache);
    CloseFolder(0);
    m_kernel.reset();
    DeleteOverlayImageRegistry();
    RemoveEmptyScratchDirectory();
}

int CKern::GetIniPath(std::string& path)
{
    std::string name = LoadText(kIniName);
    std::string extension = LoadText(kIniExtension);
    char found[VUI_PATH_SIZE] = {};
    // SearchPathA gives 0 when nothing is found and the size it needs when the buffer is too
    // small; both fall through to the program's directory.
    DWORD length = SearchPathA(nullptr, name.c_str(), extension.c_str(), sizeof found, found, nullptr);
    if (length != 0 && length < sizeof found)
    {
        path = found;
        return 1;
    }
    // Beside the host program, whether or not it is there. A program path
    // too long for the buffer would be cut to another directory.
    std::vector<char> program(4096);
    // A path that fills the whole buffer was cut, so it is refused and the directory stays empty,
    // giving the bare "crvdrv.ini".
    DWORD programLength = GetModuleFileNameA(nullptr, program.data(), DWORD(program.size()));
    std::string directory;
    if (programLength != 0 && programLength < program.size())
    {
        directory.assign(program.data(), programLength);
        size_t separator = directory.find_last_of("\\/");
        // The separator is kept: "dir\host.exe" gives "dir\", then "dir\crvdrv.ini". A path
        // without one gives an empty directory.
        directory.resize(separator == std::string::npos ? 0 : separator + 1);
    }
    path = directory + name + extension;
    return 1;
}

bool CKern::CacheFolderUsable()
{
    char cache[VUI_PATH_SIZE] = {};
    // Only the result counts; the path written into the buffer is dropped.
    return rfs_makeDirectFilePath(cache) != 0;
}

int CKern::CreateFolder(const char* path)
{
    // The path is recorded only when the kernel reports exactly 1. A failed open still returns 1.
    if (!m_kernel || m_kernel->CreateFolder(path, 0) != 1)
        return 0;
    m_folderPath = path;
    OpenFolder();
    return 1;
}

bool CKern::OpenFolder()
{
    if (!m_folder && m_kernel)
        m_folder = m_kernel->OpenFolder();
    return m_folder != nullptr;
}

void CKern::CloseFolder(int flags)
{
    // The folder passes to the kernel's CloseFolder; without a kernel, the reset alone destroys
    // it.
    if (m_kernel && m_folder)
        m_kernel->CloseFolder(std::move(m_folder), flags);
    m_folder.reset();
}

void CKern::ViewDestroyed(const CKernViewBase* view)
{
    if (m_activeView == view)
        m_activeView = nullptr;
    std::erase(m_views, view);
    // The view's driver document is freed with its record, so a pointer a driver still holds to it
    // no longer matches any record.
    std::erase_if(m_driverDocuments, [view](const auto& entry) { return entry.first == view; });
    if (m_callingView == view)
        m_callingView = nullptr;
}

CKernViewBase* CKern::SetCallingView(CKernViewBase* view)
{
    // Returned so that nested calls can restore the outer view, as CKernCallScope does.
    CKernViewBase* outer = m_callingView;
    m_callingView = view;
    return outer;
}

void CKern::AddView(CKernViewBase* view)
{
    // Null and a view already listed are ignored, so each view appears once, in the order it was
    // first added.
    if (view != nullptr && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

CVuiDocument* CKern::DriverDocument(const CKernViewBase* view)
{
    for (auto& [owner, document] : m_driverDocuments)
        if (owner == view)
            return document.get();
    // The unique_ptr keeps the record's address stable when the vector grows, so every later call
    // for the view returns the same pointer.
    m_driverDocuments.emplace_back(view, CVuiDocumentPtr(new CVuiDocument()));
    return m_driverDocuments.back().second.get();
}

CKernViewBase* CKern::ViewOfDriverDocument(const void* document) const
{
    if (document == nullptr)
        return m_activeView;
    for (const auto& [owner, record] : m_driverDocuments)
    {
        if (static_cast<const void*>(record.get()) != document)
            continue;
        // Only a live view (or the active one) is handed back.
        if (owner == m_activeView)
            return m_activeView;
        // A record whose owner is neither active nor among the live views falls through, and the
        // active view is returned.
        for (CKernViewBase* view : m_views)
            if (view == owner)
                return view;
    }
    return m_activeView;
}

// ---- Process-wide accessors ----

CKern* GetKern()
{
    return s_kern;
}

void CreateKern(DisplayTableFill fillDisplay)
{
    // A second call does nothing; after DeleteKern a new binding can be made.
    if (s_kern == nullptr)
        s_kern = new CKern(fillDisplay);
}

void DeleteKern()
{
    delete s_kern;
    s_kern = nullptr;
}

HINSTANCE GetResourceInstance()
{
    return StandInCurrentModule();
}

HINSTANCE GetModuleInstance()
{
    return StandInCurrentModule();
}

int ReportDrawEvent(int, const void*, int, int, int)
{
    return 6;
}
