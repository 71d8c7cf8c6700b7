// The KeplanX control's persisted properties, as a container hands them to
// a control it makes by its class: each input is the property stream of a
// new control without a window, whose puts take the names (file names,
// URLs, markup names) and values it holds; the control then saves itself.

#include "atlctl.h"
#include "keplanx_ids.h"
#include "standin_process.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

const char kRegistration[] = R"(HKCR
{
    NoRemove CLSID
    {
        ForceRemove {D1AED11F-3900-4E0B-AF4C-879466619779} = s 'KeplanX Control'
        {
            InprocServer32 = s '%MODULE%'
        }
    }
})";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A world of its own: cache, registry and crvdrv.ini in a scratch
    // directory, windows headless.
    static char root[] = "/tmp/keplan-keplanx-fuzz-XXXXXX";
    if (mkdtemp(root) == nullptr)
        std::abort();
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
    const std::string directory = root;
    setenv("KEPLAN_DISPLAY", "headless", 1);
    setenv("XDG_CACHE_HOME", (directory + "/cache").c_str(), 1);
    const char* path = std::getenv("PATH");
    setenv("PATH", (directory + ":" + (path != nullptr ? path : "")).c_str(), 1);
    std::ofstream(directory + "/crvdrv.ini") << "[KeplanX]\n[CadHybrid]\nRCADRef=RLC\nCADOverlay=TIF\n";
    StandInSetRegistryRoot((directory + "/registry").c_str());
    if (FAILED(CoInitialize(nullptr)) ||
        FAILED(StandInRegistrarRun(kRegistration, sizeof kRegistration - 1, TRUE, KEPLANX_LIBRARY, nullptr)))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IPersistStreamInit* control = nullptr;
    if (FAILED(CoCreateInstance(CLSID_KeplanX, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStreamInit,
                                reinterpret_cast<void**>(&control))))
        std::abort();
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    stream->Write(data, static_cast<ULONG>(size), nullptr);
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    control->Load(stream);
    stream->Release();
    IStream* saved = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &saved);
    control->Save(saved, TRUE);
    saved->Release();
    control->Release();
    return 0;
}
