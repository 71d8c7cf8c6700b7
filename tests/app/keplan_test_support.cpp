/*
 * Builds the scratch world the viewer's tests run in and drives the program's application inside
 * the test process. SetUp makes a temporary root with bin, docs, registry, cache and runtime
 * folders, links the drivers and a test ini into bin, points the cache, runtime and PATH variables
 * there after saving their old values, and registers the control's class in the scratch registry.
 * TearDown stops the application, checks the control's library was unloaded and restores the saved
 * variables. Frame, View, Doc and Command reach the application, so they work only between Start
 * and Stop. ProgramDirectory and StandAloneProgramDirectory build separate directories for
 * programs run as child processes.
 */
#include "keplan_test_support.h"
#include "keplanx_class_script.h"
#include "outside_program.h"

#include <atlbase.h>
#include <winreg.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace keplantest
{

using keplanx_class::kRegistration;

void RegisterControlClass(const std::filesystem::path& directory)
{
    // The registry root is set only around the registration and set back to nullptr afterwards;
    // the length passed is the script array's size less its terminating null.
    StandInSetRegistryRoot(directory.c_str());
    EXPECT_EQ(StandInRegistrarRun(kRegistration, sizeof kRegistration - 1, TRUE, KEPLANX_LIBRARY, nullptr),
              S_OK);
    StandInSetRegistryRoot(nullptr);
}

// Keeps every project line outside the old [KeplanX] section and puts the given section first. For
// a project "[A]\na=1\n[KeplanX]\nx=1\n[B]" and section "y=2", the result is
// "[KeplanX]\ny=2\n\n[A]\na=1\n[B]\n". If the project ini cannot be read, only the new section is
// returned.
std::string IniText(const std::string& keplanXSection)
{
    std::ifstream project(std::string(KEPLAN_DRIVER_DIR) + "/crvdrv.ini");
    std::string text;
    bool keplanX = false;
    for (std::string line; std::getline(project, line);)
    {
        if (!line.empty() && line[0] == '[')
        {
            // Any header line decides the state, so skipping ends at the next section's header;
            // only an exact "[KeplanX]" starts it.
            keplanX = line == "[KeplanX]";
        }
        if (!keplanX)
        {
            text += line + "\n";
        }
    }
    return "[KeplanX]\n" + keplanXSection + "\n\n" + text;
}

std::string ProgramDirectory(const std::filesystem::path& directory, const std::string& keplanXSection,
                             bool withControl)
{
    std::filesystem::create_directories(directory);
    const std::filesystem::path program = directory / "keplan";
    // Overwriting lets a directory that is used again get a fresh copy of the program.
    std::filesystem::copy_file(KEPLAN_PROGRAM, program, std::filesystem::copy_options::overwrite_existing);
    std::vector<const char*> libraries = {"libcrvraster.so", "libCorvDwf.so"};
    if (withControl)
    {
        libraries.push_back("libkeplanx.so");
    }
    for (const char* library : libraries)
    {
        std::filesystem::create_symlink(std::filesystem::path(KEPLAN_DRIVER_DIR) / library,
                                        directory / library);
    }
    std::ofstream(directory / "crvdrv.ini") << IniText(keplanXSection);
    return program.string();
}

void StandAloneProgramDirectory(const std::filesystem::path& directory, const std::string& keplanXSection,
                                std::string& program, std::vector<std::string>& environment)
{
    namespace fs = std::filesystem;
    program = ProgramDirectory(directory, keplanXSection);
    environment = {"LD_LIBRARY_PATH=" + directory.string()};
    // A sanitizer's options may name a suppression file in the checkout,
    // which the other user cannot read: the run gets a copy beside it.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
    {
        const char* value = std::getenv(name);
        std::string options = value ? value : "";
        const size_t at = options.find("suppressions=");
        if (at == std::string::npos)
            continue;
        // The file name runs to the next ':' or the end. For
        // "detect_leaks=1:suppressions=/src/a.supp:x=1" it is "/src/a.supp", replaced by
        // directory/ASAN_OPTIONS.supp in the variable passed on.
        const size_t start = at + std::strlen("suppressions=");
        const size_t end = options.find(':', start);
        const fs::path file =
            options.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const fs::path copy = directory / (std::string(name) + ".supp");
        std::error_code error;
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << name << " names " << file << ", which cannot be copied: " << error.message();
        options.replace(start, file.string().size(), copy.string());
        environment.push_back(std::string(name) + "=" + options);
    }
    // The build tree's prefix with a trailing slash, tested as a leading match further down.
    const std::string build = fs::path(KEPLAN_DRIVER_DIR).parent_path().string() + "/";
    std::vector<fs::path> files;
    // The entries are gathered first because links are removed and files created in this directory
    // below, which must not happen during the iteration itself.
    for (const auto& entry : fs::directory_iterator(directory))
    {
        if (entry.path().extension() == ".so" || entry.path() == program)
            files.push_back(entry.path());
    }
    for (const fs::path& file : files)
    {
        if (fs::is_symlink(file))
        {
            // Each link is replaced by a real copy of its target, so the other user needs no
            // access to the build tree to load it.
            const fs::path target = fs::read_symlink(file);
            fs::remove(file);
            fs::copy_file(target, file);
        }
    }
    // What the loader finds for each, as the build left it: the build's own
    // libraries, reached through run paths into the build tree.
    std::set<fs::path> libraries;
    for (const fs::path& file : files)
    {
        const CProgramRun run = RunProgram({"ldd", file.string()});
        ASSERT_EQ(run.status, 0) << "ldd " << file << ":\n" << run.out << run.err;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
        {
            // ldd lines read "libx.so => /path/libx.so (0x...)"; lines without " => ", such as the
            // loader's own, are skipped.
            const size_t arrow = line.find(" => ");
            if (arrow == std::string::npos)
                continue;
            // For "libx.so => not found" there is no " (", so the length wraps to a huge value and
            // substr takes the rest of the line, "not found".
            const std::string found = line.substr(arrow + 4, line.rfind(" (") - arrow - 4);
            ASSERT_NE(found, "not found") << file << " needs a library the loader does not find:" << line;
            if (found.rfind(build, 0) == 0)
                libraries.insert(found);
        }
    }
    // The set merges libraries that several files need, so each one is copied once.
    for (const fs::path& library : libraries)
        fs::copy_file(library, directory / library.filename(), fs::copy_options::overwrite_existing);
}

void KeplanAppTest::SetUp()
{
    // mkdtemp replaces the X's in place, so pattern then holds the directory that was made.
    char pattern[] = "/tmp/keplan-app-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    for (const char* folder : {"bin", "docs", "registry", "cache", "runtime"})
    {
        std::filesystem::create_directories(m_root / folder);
    }
    // A runtime directory must be readable by its owner only.
    chmod((m_root / "runtime").c_str(), 0700);
    // The drivers beside an ini of the test's own.
    for (const char* driver : {"libcrvraster.so", "libCorvDwf.so"})
    {
        std::filesystem::create_symlink(std::filesystem::path(KEPLAN_DRIVER_DIR) / driver,
                                        m_root / "bin" / driver);
    }
    WriteIni("");
    // The old values are saved before the setenv calls below, so that TearDown can restore or
    // unset each one.
    for (const char* name : {"XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "PATH"})
    {
        const char* value = std::getenv(name);
        m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("XDG_CACHE_HOME", (m_root / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (m_root / "runtime").c_str(), 1);
    const char* path = std::getenv("PATH");
    // The scratch bin comes first, so the test's ini and drivers are found before any others.
    setenv("PATH", ((m_root / "bin").string() + ":" + (path != nullptr ? path : "")).c_str(), 1);
    StandInSetRegistryRoot((m_root / "registry").c_str());
    StandInResetUser();
    // COM is initialised before the registrar runs and is uninitialised in TearDown.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(StandInRegistrarRun(kRegistration, sizeof kRegistration - 1, TRUE, KEPLANX_LIBRARY, nullptr),
              S_OK);
    // Written now, for the programs the tests start beside this one.
    ASSERT_EQ(RegFlushKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
}

void KeplanAppTest::TearDown()
{
    // The application goes first, then unused libraries are freed and COM is uninitialised; only
    // after this can the loaded-server count be expected to be zero.
    Stop();
    CoFreeUnusedLibraries();
    CoUninitialize();
    EXPECT_EQ(StandInLoadedServerCount(), 0u) << "the control's library was let go";
    StandInResetUser();
    StandInSetRegistryRoot(nullptr);
    for (const auto& [name, value] : m_saved)
    {
        if (value)
        {
            setenv(name.c_str(), value->c_str(), 1);
        }
        else
        {
            unsetenv(name.c_str());
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

void KeplanAppTest::Start(std::vector<std::string> arguments)
{
    m_app = std::make_unique<CKeplanApp>();
    // The program's name comes first, as argv[0] would.
    m_app->m_arguments = {"keplan"};
    m_app->m_arguments.insert(m_app->m_arguments.end(), arguments.begin(), arguments.end());
    ASSERT_TRUE(m_app->InitApplication());
    ASSERT_TRUE(m_app->InitInstance());
    StandInPumpUntilIdle();
}

void KeplanAppTest::Stop()
{
    // Returns at once when no application runs, so TearDown can call it after a test's own Stop.
    if (!m_app)
    {
        return;
    }
    if (m_app->m_pMainWnd != nullptr)
    {
        m_app->m_pMainWnd->DestroyWindow();
    }
    m_app->ExitInstance();
    m_app.reset();
    StandInPumpUntilIdle();
}

void KeplanAppTest::WriteIni(const std::string& keplanXSection) const
{
    std::ofstream(m_root / "bin" / "crvdrv.ini") << IniText(keplanXSection);
}

std::string KeplanAppTest::WriteDocument(const std::string& name, const std::string& text) const
{
    const std::filesystem::path path = m_root / "docs" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

CMainFrame* KeplanAppTest::Frame() const
{
    return static_cast<CMainFrame*>(m_app->m_pMainWnd);
}

CKeplanView* KeplanAppTest::View() const
{
    return static_cast<CKeplanView*>(Frame()->GetActiveView());
}

CKeplanDoc* KeplanAppTest::Doc() const
{
    return static_cast<CKeplanDoc*>(Frame()->GetActiveDocument());
}

void KeplanAppTest::Command(UINT id)
{
    Frame()->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    StandInPumpUntilIdle();
}

CCommandState KeplanAppTest::State(UINT id)
{
    CCommandState state;
    state.m_nID = id;
    // With disable-if-no-handler set, a command that no handler updates reports itself disabled.
    state.DoUpdate(Frame(), TRUE);
    return state;
}

bool KeplanAppTest::MenuGreyed(UINT position) const
{
    return (::GetMenuState(::GetMenu(Frame()->m_hWnd), position, MF_BYPOSITION) & MF_GRAYED) != 0;
}

void KeplanAppTest::MakeMarkup(const std::string& path)
{
    // The Save dialog is scripted before Save As is sent, so the program's dialog receives the
    // path when it opens.
    Command(ID_MARKUP_NEW);
    ASSERT_EQ(Control().TotalEditableLayers(), 1);
    StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInPath(path)});
    Command(ID_MARKUP_SAVE_AS);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    Command(ID_MARKUP_CLOSE);
    ASSERT_EQ(Control().TotalMarkupLayers(), 0);
}

std::string KeplanAppTest::Setting(const char* name)
{
    return m_app->GetProfileString("Settings", name).str();
}

int KeplanAppTest::SettingInt(const char* name, int fallback)
{
    // The fallback defaults to -1 in the header, which marks a setting that is absent.
    return static_cast<int>(m_app->GetProfileInt("Settings", name, fallback));
}

} // namespace keplantest
