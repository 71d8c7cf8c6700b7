// Libraries loaded by name, module handles and the files behind them.
//
// A module handle is the address at which the module's file is mapped, so
// that the module can find its own handle (StandInCurrentModule) and the
// resources it registered under it. Each LoadLibraryA that succeeds is one
// dlopen, and each FreeLibrary one dlclose, so the loader's counts are the
// counts Windows keeps.

#include "kernel_p.h"
#include "libloaderapi.h"
#include "standin_process.h"
#include "standin_user.h"
#include "winbase.h"
#include "winerror.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <elf.h>
#include <map>
#include <mutex>

namespace
{

struct LoadedLibrary
{
    void* handle = nullptr;
    int count = 0;
};

struct Modules
{
    std::mutex mutex;
    std::map<HMODULE, LoadedLibrary> loaded;    // by LoadLibraryA
    std::map<std::string, HMODULE> registered;  // StandInRegisterModule, by resource key
    uintptr_t nextRegistered = 0x20000000;
};

Modules& TheModules()
{
    static Modules* modules = new Modules;
    return *modules;
}

thread_local std::string loadError;

bool IsNumber(LPCSTR name)
{
    return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0;
}

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
#define KEPLAN_FIND_OBJECT 1

// The program's link map and the lowest page of its mappings. The kernel
// maps the program, not the loader: where its segments leave a page between
// them, the loader finds an address in the program by segment, and names the
// start of that segment rather than of the program.
struct ProgramObject
{
    link_map* map = nullptr;
    void* start = nullptr;
};

int FirstObjectStart(dl_phdr_info* info, size_t, void* data)
{
    uintptr_t lowest = UINTPTR_MAX;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
    {
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
            lowest = info->dlpi_phdr[i].p_vaddr;
    }
    if (lowest != UINTPTR_MAX)
    {
        const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        *static_cast<void**>(data) = reinterpret_cast<void*>(info->dlpi_addr + (lowest & ~(page - 1)));
    }
    return 1;  // the program comes first; the rest are not wanted
}

const ProgramObject& Program()
{
    static const ProgramObject program = [] {
        ProgramObject found;
        if (void* self = dlopen(nullptr, RTLD_LAZY))
        {
            if (dlinfo(self, RTLD_DI_LINKMAP, &found.map) != 0)
                found.map = nullptr;
            dlclose(self);
        }
        dl_iterate_phdr(FirstObjectStart, &found.start);
        return found;
    }();
    return program;
}
#endif

// The start of the mapping of the object that holds the address, and its
// link map; false for an address in no object. Only the object is wanted:
// dladdr would also search its symbols for the one nearest the address.
bool ObjectAt(const void* address, void*& start, link_map*& map)
{
#ifdef KEPLAN_FIND_OBJECT
    dl_find_object found;
    if (_dl_find_object(const_cast<void*>(address), &found) != 0)
        return false;
    start = found.dlfo_map_start;
    map = found.dlfo_link_map;
    const ProgramObject& program = Program();
    if (map != nullptr && map == program.map && program.start != nullptr)
        start = program.start;
    return true;
#else
    Dl_info info;
    void* extra = nullptr;
    if (dladdr1(address, &info, &extra, RTLD_DL_LINKMAP) == 0)
        return false;
    start = info.dli_fbase;
    map = static_cast<link_map*>(extra);
    return true;
#endif
}

HMODULE BaseOf(void* handle)
{
    link_map* map = nullptr;
    if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
    {
        return nullptr;
    }
    return StandInModuleOf(map->l_ld);
}

// The file a module was loaded from, or empty for no module at that address.
std::string FileOf(HMODULE module)
{
    if (module == nullptr)
    {
        return std::string();
    }
    if (module == win32kernel::MainModule())
    {
        return win32kernel::ProgramPath();
    }
    void* start = nullptr;
    link_map* map = nullptr;
    if (!ObjectAt(module, start, map) || start != module || map == nullptr || map->l_name == nullptr)
    {
        return std::string();
    }
    std::string name = map->l_name;
    if (!name.empty() && name[0] != '/')
    {
        char* absolute = realpath(name.c_str(), nullptr);
        if (absolute != nullptr)
        {
            name = absolute;
            std::free(absolute);
        }
    }
    return name;
}

HMODULE Opened(void* handle)
{
    HMODULE module = BaseOf(handle);
    if (module == nullptr)
    {
        dlclose(handle);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Modules& modules = TheModules();
    std::lock_guard<std::mutex> lock(modules.mutex);
    LoadedLibrary& library = modules.loaded[module];
    library.handle = handle;
    ++library.count;
    return module;
}

} // namespace

namespace win32kernel
{

namespace
{

bool EndsWith(const std::string& text, const char* tail)
{
    size_t length = std::char_traits<char>::length(tail);
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

} // namespace

std::string LibraryFileName(const std::string& name)
{
    std::string lower = Lower(name);
    if (EndsWith(lower, ".dll") || EndsWith(lower, ".ocx"))
    {
        return "lib" + lower.substr(0, lower.size() - 4) + ".so";
    }
    if (name.find('.') == std::string::npos)
    {
        return "lib" + lower + ".so";
    }
    return name;
}

HMODULE MainModule()
{
    static HMODULE main = BaseOf(dlopen(nullptr, RTLD_LAZY));
    return main;
}

} // namespace win32kernel

using namespace win32kernel;

HMODULE StandInModuleOf(const void* address)
{
    void* start = nullptr;
    link_map* map = nullptr;
    if (address == nullptr || !ObjectAt(address, start, map))
    {
        return nullptr;
    }
    return static_cast<HMODULE>(start);
}

std::string StandInLoadLibraryError()
{
    return loadError;
}

HMODULE StandInRegisterModule(LPCSTR name)
{
    if (name == nullptr)
    {
        return MainModule();
    }
    Modules& modules = TheModules();
    std::lock_guard<std::mutex> lock(modules.mutex);
    HMODULE& module = modules.registered[ResourceKey(name)];
    if (module == nullptr)
    {
        modules.nextRegistered += 0x10000;
        module = reinterpret_cast<HMODULE>(modules.nextRegistered);
    }
    return module;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    if (moduleName == nullptr)
    {
        return MainModule();
    }
    Modules& modules = TheModules();
    {
        std::lock_guard<std::mutex> lock(modules.mutex);
        auto found = modules.registered.find(ResourceKey(moduleName));
        if (found != modules.registered.end())
        {
            return found->second;
        }
    }
    std::string name = moduleName;
    size_t slash = name.rfind('/');
    std::string file = slash == std::string::npos ? LibraryFileName(name)
                                                  : name.substr(0, slash + 1) + LibraryFileName(name.substr(slash + 1));
    void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    HMODULE module = BaseOf(handle);
    dlclose(handle);
    return module;
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName)
{
    return LoadLibraryExA(fileName, nullptr, 0);
}

HMODULE WINAPI LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags)
{
    if (fileName == nullptr || *fileName == '\0' || file != nullptr || (flags & ~LOAD_WITH_ALTERED_SEARCH_PATH) != 0)
    {
        loadError = "no library named, or a way of loading that is not supported";
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name = fileName;
    size_t slash = name.rfind('/');
    std::string directory = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    std::string libraryName = LibraryFileName(name.substr(directory.size()));
    std::vector<std::string> candidates;
    if (!directory.empty() && directory[0] == '/')
    {
        candidates.push_back(directory + libraryName);
    }
    else
    {
        if (directory.empty())
        {
            // The library a driver names may be linked in already: the same
            // module then answers.
            if (void* handle = dlopen(libraryName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD))
            {
                return Opened(handle);
            }
        }
        for (const std::string& searched : StandardSearchDirectories())
        {
            candidates.push_back(searched + directory + libraryName);
        }
    }
    for (const std::string& candidate : candidates)
    {
        if (!IsFile(candidate))
        {
            continue;
        }
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            const char* error = dlerror();
            loadError = error != nullptr ? error : candidate + ": cannot be loaded";
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        return Opened(handle);
    }
    loadError = directory + libraryName + ": not found" +
                (directory.empty() || directory[0] != '/' ? " in the program's directory or PATH" : "");
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL WINAPI FreeLibrary(HMODULE module)
{
    Modules& modules = TheModules();
    void* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(modules.mutex);
        auto found = modules.loaded.find(module);
        if (found == modules.loaded.end())
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        handle = found->second.handle;
        if (--found->second.count == 0)
        {
            modules.loaded.erase(found);
        }
    }
    // Outside the lock: the library's destructors may free libraries too.
    dlclose(handle);
    if (StandInModuleOf(module) != module)
    {
        ForgetModuleResources(module);
    }
    return TRUE;
}

BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module)
{
    constexpr DWORD known = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    const bool pin = (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0;
    const bool unchanged = (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) != 0;
    if (module == nullptr || (flags & ~known) != 0 || (pin && unchanged))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    HMODULE found = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) != 0
                        ? StandInModuleOf(moduleName)
                        : GetModuleHandleA(moduleName);
    if (found == nullptr)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if (!unchanged)
    {
        // One more dlopen of the mapped file, as one more LoadLibraryA; a
        // pinned one is never closed.
        const bool program = found == win32kernel::MainModule();
        const std::string file = FileOf(found);
        void* handle = program ? dlopen(nullptr, RTLD_NOW)
                               : (file.empty() ? nullptr : dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD));
        if (handle == nullptr)
        {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        if (!pin)
        {
            Modules& modules = TheModules();
            std::lock_guard<std::mutex> lock(modules.mutex);
            LoadedLibrary& library = modules.loaded[found];
            library.handle = handle;
            ++library.count;
        }
    }
    *module = found;
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName)
{
    if (procName == nullptr || IsNumber(procName))
    {
        SetLastError(procName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // A library loaded by name answers through its own handle: a driver
    // asks for a whole table of functions at every load.
    void* handle = nullptr;
    bool opened = false;
    {
        Modules& modules = TheModules();
        std::lock_guard<std::mutex> lock(modules.mutex);
        auto found = modules.loaded.find(module);
        if (found != modules.loaded.end())
        {
            handle = found->second.handle;
        }
    }
    if (handle == nullptr)
    {
        std::string file = FileOf(module);
        if (file.empty())
        {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        handle = module == MainModule() ? dlopen(nullptr, RTLD_LAZY) : dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr)
        {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        opened = true;
    }
    void* symbol = dlsym(handle, procName);
    // Only the module's own exports count, not those of the libraries it
    // depends on: the object holding the symbol is the module's.
    link_map* own = nullptr;
    dl_find_object holder{};
    bool owned = symbol != nullptr && dlinfo(handle, RTLD_DI_LINKMAP, &own) == 0 && own != nullptr &&
                 _dl_find_object(symbol, &holder) == 0 && holder.dlfo_link_map == own;
    if (opened)
    {
        dlclose(handle);
    }
    if (!owned)
    {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    std::string file = FileOf(module == nullptr ? MainModule() : module);
    if (file.empty())
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    DWORD copied = CopyCut(file, fileName, size);
    if (copied < file.size())
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    SetLastError(ERROR_SUCCESS);
    return copied;
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE)
{
    // Libraries here get no calls at thread start or end anyway.
    return TRUE;
}
