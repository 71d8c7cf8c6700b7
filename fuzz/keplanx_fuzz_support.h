#pragma once

// The KeplanX control's world for its fuzz targets, as a container has it
// headless: a scratch directory of the process holding the cache, the
// registry (the control's class registered by a script of the target's
// own), the temporary directory, a working directory and crvdrv.ini on the
// PATH. Each input starts from the same world: the window layer's state,
// the registry, the working and temporary directories are put back as they
// were after the start, so that inputs do not depend on each other.
//
// The control's library stays loaded for the process, so that its coverage
// counters stay where the fuzzer found them.

#include "atlbase.h"
#include "keplanx_class_script.h"
#include "keplanx_ids.h"
#include "standin_com.h"
#include "standin_process.h"
#include "standin_user.h"

#include <objbase.h>
#include <winreg.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace keplanx_fuzz
{

using keplanx_class::kControlClass;
using keplanx_class::kRegistration;

// The world's working directory is not the one the fuzzer was started in:
// crash inputs still go there, unless the command line says where.
inline void KeepArtifactsInStartDirectory(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::string((*argv)[i]).rfind("-artifact_prefix=", 0) == 0)
            return;
    static std::string prefix = "-artifact_prefix=" + std::filesystem::current_path().string() + "/";
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.push_back(prefix.data());
    arguments.push_back(nullptr);
    *argv = arguments.data();
    ++*argc;
}

class CWorld
{
public:
    // Makes the world once for the process, with crvdrv.ini holding the
    // text; aborts when it cannot (the target would test nothing).
    static CWorld& Make(const std::string& ini)
    {
        static CWorld world(ini);
        return world;
    }

    const std::filesystem::path& Root() const { return m_root; }
    // Where relative names land, and the temporary directory.
    std::filesystem::path Work() const { return m_root / "work"; }
    std::filesystem::path Temporary() const { return m_root / "tmp"; }

    // Puts the world back as it was after the start.
    void Reset() const
    {
        StandInResetUser();
        StandInClearUrlCacheRequests();
        std::error_code ignored;
        for (const char* emptied : {"work", "tmp", "registry"})
        {
            std::filesystem::remove_all(m_root / emptied, ignored);
            std::filesystem::create_directories(m_root / emptied, ignored);
        }
        // The registry refuses a folder its group may write in.
        std::filesystem::permissions(m_root / "registry", std::filesystem::perms::owner_all, ignored);
        std::filesystem::copy(m_root / "registry.start", m_root / "registry",
                              std::filesystem::copy_options::recursive, ignored);
        // The registry's files are read afresh after this.
        StandInSetRegistryRoot((m_root / "registry").c_str());
        if (chdir(Work().c_str()) != 0)
            std::abort();
    }

    void WriteIni(const std::string& text) const { std::ofstream(m_root / "crvdrv.ini") << text; }

private:
    explicit CWorld(const std::string& ini)
    {
        char root[] = "/tmp/keplan-keplanx-fuzz-XXXXXX";
        if (mkdtemp(root) == nullptr)
            std::abort();
        m_root = root;
        static const std::string removed = root;
        std::atexit(
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all(removed, ignored);
            });
        std::filesystem::create_directories(m_root / "work");
        std::filesystem::create_directories(m_root / "tmp");
        setenv("KEPLAN_DISPLAY", "headless", 1);
        setenv("XDG_CACHE_HOME", (m_root / "cache").c_str(), 1);
        setenv("TMPDIR", Temporary().c_str(), 1);
        const char* path = std::getenv("PATH");
        setenv("PATH", (m_root.string() + ":" + (path != nullptr ? path : "")).c_str(), 1);
        WriteIni(ini);
        StandInSetRegistryRoot((m_root / "registry").c_str());
        if (FAILED(CoInitialize(nullptr)) ||
            FAILED(StandInRegistrarRun(kRegistration, sizeof kRegistration - 1, TRUE, KEPLANX_LIBRARY, nullptr)))
            std::abort();
        // The registration is kept until flushed: the copy is of the files.
        RegFlushKey(HKEY_CLASSES_ROOT);
        std::error_code failed;
        std::filesystem::copy(m_root / "registry", m_root / "registry.start",
                              std::filesystem::copy_options::recursive, failed);
        if (failed || chdir(Work().c_str()) != 0)
            std::abort();
    }

    std::filesystem::path m_root;
};

} // namespace keplanx_fuzz
