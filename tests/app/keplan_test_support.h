#pragma once

// The viewer program in the test's process: a scratch world (registry,
// cache, runtime directory, a crvdrv.ini of the test's own beside the
// drivers on PATH), the control's library registered by its own entry
// point, and the program's application started with a command line. The
// application is ended and the control's library let go after each test.

#include "Keplan.h"
#include "KeplanDoc.h"
#include "KeplanView.h"
#include "MainFrm.h"
#include "Splash.h"
#include "resource.h"

#include <objbase.h>
#include <standin_com.h>
#include <standin_process.h>
#include <standin_user.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace keplantest
{

// A drawing of the kernel's own format: pages of a red line in a frame.
inline std::string KernelDocument(int pages)
{
    std::string text = "ktd 1\npaper 0 0 4 3\nresolution 100\n";
    for (int i = 0; i < pages; ++i)
    {
        text += "page\nimage vector\nwidth 2\nrect 0.5 0.5 3.5 2.5\ncolour 255 0 0\nline 0.5 1.5 3.5 1.5\n";
    }
    return text;
}

// A directory holding a copy of the program (its own directory is where it
// reads crvdrv.ini), the control's library and the drivers beside it, and
// a crvdrv.ini of the given [KeplanX] lines over the project's sections.
// Without the library when `withControl` is false. The program's path.
std::string ProgramDirectory(const std::filesystem::path& directory, const std::string& keplanXSection,
                             bool withControl = true);
// As ProgramDirectory, for a program run as another user, who may not be
// able to enter the build tree (a checkout in /root, say): the control and
// the drivers are copies, and the build's own libraries that they and the
// program load lie beside them, as do the sanitizers' suppression files
// the environment names. `environment` receives the words that send the
// loader there first and the sanitizers to those copies. A library that
// cannot be found or copied fails the test, named.
void StandAloneProgramDirectory(const std::filesystem::path& directory, const std::string& keplanXSection,
                                std::string& program, std::vector<std::string>& environment);
// Registers the control's class (the library as built) in the registry
// kept in directory, as the library's own script does; only the class, not
// the file types, which are slow to write.
void RegisterControlClass(const std::filesystem::path& directory);
// The project's crvdrv.ini with the [KeplanX] lines in place of its own.
std::string IniText(const std::string& keplanXSection);

// What update handlers say of a command.
struct CCommandState : CCmdUI
{
    bool enabled = true;
    int checked = 0;
    void Enable(BOOL on) override
    {
        enabled = on != FALSE;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int check) override { checked = check; }
};

class KeplanAppTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the application with the arguments after the program's name:
    // InitInstance, then the queue run until idle.
    void Start(std::vector<std::string> arguments = {});
    // Ends it as its loop's end would: the main window goes, then
    // ExitInstance.
    void Stop();
    // Moves the clock past the splash window and the start-up timer.
    static void RunStartUp() { StandInRunFor(CKeplanView::kStartDelay + 10); }

    void WriteIni(const std::string& keplanXSection) const;
    // A file in the scratch documents' directory; its path.
    std::string WriteDocument(const std::string& name, const std::string& text) const;
    std::string Document(const std::string& name) const { return (m_root / "docs" / name).string(); }

    CKeplanApp& App() { return *m_app; }
    CMainFrame* Frame() const;
    CKeplanView* View() const;
    CKeplanDoc* Doc() const;
    CKeplanX& Control() const { return View()->Control(); }

    // A command as the menu or tool bar sends it; the queue then runs.
    void Command(UINT id);
    CCommandState State(UINT id);
    // A menu bar's top-level item greyed.
    bool MenuGreyed(UINT position) const;

    // Saves a new editable markup of the shown document to path through the
    // program's own commands, and closes it.
    void MakeMarkup(const std::string& path);

    std::string Setting(const char* name);
    int SettingInt(const char* name, int fallback = -1);

    std::filesystem::path m_root;

private:
    std::unique_ptr<CKeplanApp> m_app;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace keplantest
