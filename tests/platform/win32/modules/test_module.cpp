// A library for the tests of libraries and resources. It is built several
// times under different tags; each copy registers its own resources when it
// loads and exports the same names as the others.

#include "standin_resource.h"

#include <windows.h>

#include <libloaderapi.h>

#include <atomic>
#include <thread>

#ifndef MODULE_TAG
#error "MODULE_TAG names the copy"
#endif

STANDIN_VERSION_INFO("\\VarFileInfo\\Translation=0409 04b0\n"
                     "\\StringFileInfo\\040904b0\\FileVersion=1, 2, 3, " MODULE_TAG "\n"
                     "\\StringFileInfo\\040904b0\\ProductName=Module " MODULE_TAG "\n");

extern "C" const char* StandInTestModuleTag()
{
    return MODULE_TAG;
}

extern "C" HMODULE StandInTestModuleHandle()
{
    return StandInCurrentModule();
}

// What StandInTestModuleWorker did, kept by the test that started it.
struct StandInTestWorkerState
{
    std::atomic<bool> referenced{false};
    std::atomic<bool> go{false};
    std::atomic<bool> unwound{false};
    std::atomic<bool> ranOn{false};
    HMODULE module = nullptr;
};

// A thread that holds its own reference to this library and gives it up as
// it ends.
extern "C" DWORD WINAPI StandInTestModuleWorker(LPVOID parameter)
{
    auto* state = static_cast<StandInTestWorkerState*>(parameter);
    // An address of this copy's own: the exported names may be another
    // copy's.
    static const char marker = 0;
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, &marker, &module))
        return 1;
    struct Witness
    {
        std::atomic<bool>& unwound;
        ~Witness() { unwound = true; }
    } witness{state->unwound};
    state->module = module;
    state->referenced = true;
    while (!state->go)
        std::this_thread::yield();
    FreeLibraryAndExitThread(module, 7);
    state->ranOn = true;
    return 0;
}

namespace
{

const StandInString kStrings[] = {
    {100, "Module " MODULE_TAG},
    {101, "The second string of module " MODULE_TAG},
};

const char kScript[] = "HKCR { " MODULE_TAG " }";

struct Registration
{
    Registration()
    {
        HMODULE module = StandInCurrentModule();
        StandInAddStrings(module, kStrings);
        StandInAddResource(module, "REGISTRY", MAKEINTRESOURCE(102), kScript, sizeof(kScript) - 1);
        const DWORD pixels[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
        StandInAddBitmap(module, MAKEINTRESOURCE(200), 3, 2, pixels);
    }
} registration;

} // namespace
