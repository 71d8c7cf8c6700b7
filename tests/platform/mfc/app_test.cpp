// The application: the command line, the profile, the recent-file list and
// the run loop.

#include "mfc_test_support.h"

#include <filesystem>
#include <fstream>

using namespace mfctest;

namespace
{

// One ParseParam call as it was received. The defaulted == lets EXPECT_EQ compare whole vectors of
// them.
struct Param
{
    std::string text;
    bool flag;
    bool last;
    bool operator==(const Param&) const = default;
};

class CRecordingCommandLineInfo : public CCommandLineInfo
{
public:
    // Each call is recorded instead of parsed, so the test sees exactly what ParseCommandLine
    // passes on, with BOOLs turned into bool.
    void ParseParam(const TCHAR* param, BOOL flag, BOOL last) override
    {
        params.push_back({param, flag != FALSE, last != FALSE});
    }
    std::vector<Param> params;
};

} // namespace

TEST_F(MfcTest, ParseParamGetsEachArgumentWithItsFlagAndLastMarks)
{
    // The arguments that follow the program name, and the calls expected for them. A flag arrives
    // without its leading '-', only the final argument is marked last, and a lone "-" counts as no
    // flag.
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<Param> params;
    } cases[] = {
        {{}, {}},
        {{"doc.dwg"}, {{"doc.dwg", false, true}}},
        {{"-f", "list.txt", "-s", "doc.dwg"},
         {{"f", true, false}, {"list.txt", false, false}, {"s", true, false}, {"doc.dwg", false, true}}},
        // An absolute path is no flag: only '-' marks one here.
        {{"/plans/a.dwg"}, {{"/plans/a.dwg", false, true}}},
        {{"-r", "/marks/a.mrk", "-o", "/marks/b.mrk"},
         {{"r", true, false}, {"/marks/a.mrk", false, false}, {"o", true, false}, {"/marks/b.mrk", false, true}}},
        {{"-"}, {{"-", false, true}}},
        {{"-nologo"}, {{"nologo", true, true}}},
    };
    // One app serves every case. m_arguments is reset each time, and its first element is the
    // program name, which is never passed on; the empty case therefore expects no calls.
    CWinApp app("Keplan");
    for (const Case& c : cases)
    {
        app.m_arguments = {"keplan"};
        app.m_arguments.insert(app.m_arguments.end(), c.arguments.begin(), c.arguments.end());
        CRecordingCommandLineInfo info;
        app.ParseCommandLine(info);
        // On a failure the message shows the case's arguments.
        EXPECT_EQ(info.params, c.params) << testing::PrintToString(c.arguments);
    }
}

TEST_F(MfcTest, TheStandardParserTakesTheDocumentAndTheSplashSwitch)
{
    CWinApp app("Keplan");
    app.m_arguments = {"keplan", "-nologo", "/plans/a.dwg"};
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    // -nologo is taken as the splash switch and the non-flag argument as the document. Together
    // they give the FileOpen shell command.
    EXPECT_FALSE(info.m_bShowSplash);
    EXPECT_STREQ(info.m_strFileName, "/plans/a.dwg");
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
}

TEST_F(MfcTest, ProfileValuesSurviveARestart)
{
    {
        // The first app writes and exits inside its own scope, so the second app reads what was
        // stored, not what was kept in memory.
        CTestApp app;
        ASSERT_TRUE(app.InitApplication() && app.InitInstance());
        EXPECT_TRUE(app.WriteProfileInt("Settings", "LastBackColor", 0xC0C0C0));
        EXPECT_TRUE(app.WriteProfileString("Settings", "LastDir", "/plans/"));
        EXPECT_TRUE(app.WriteProfileInt("Settings", "MonochromeMode", 1));
        app.ExitInstance();
    }
    CTestApp app;
    ASSERT_TRUE(app.InitApplication() && app.InitInstance());
    // GetProfileInt answers unsigned, hence the u suffixes. A missing entry gives back the default
    // passed in.
    EXPECT_EQ(app.GetProfileInt("Settings", "LastBackColor", 0xFFFFFF), 0xC0C0C0u);
    EXPECT_STREQ(app.GetProfileString("Settings", "LastDir"), "/plans/");
    EXPECT_EQ(app.GetProfileInt("Settings", "MonochromeMode", 0), 1u);
    EXPECT_EQ(app.GetProfileInt("Settings", "Missing", 7), 7u);
    EXPECT_STREQ(app.GetProfileString("Settings", "Missing", "none"), "none");
    // A string that is missing and has no default comes back empty.
    EXPECT_STREQ(app.GetProfileString("LastSettings", "Directory"), "");

    // The values live under the company's and the program's keys.
    HKEY key = nullptr;
    // The section is stored under HKEY_CURRENT_USER\Software, then the company key, the
    // application name and the section name.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\KeplanTests\\Keplan\\Settings", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Six files, where A.dwg differs from a.dwg only in case.
TEST_F(MfcTest, TheRecentFileListKeepsFourNewestFirstWithoutRepeats)
{
    std::vector<std::string> paths;
    for (const char* name : {"a.dwg", "b.dwg", "c.dwg", "d.dwg", "e.dwg", "A.dwg"})
    {
        paths.push_back(Path(name));
    }
    std::filesystem::create_directories(m_dir);
    for (const std::string& path : paths)
    {
        std::ofstream(path) << "drawing";
    }
    // Indices into paths. added is the order of AddToRecentFileList calls; list is what a
    // restarted app shows, newest first and at most four. For example, 0,1,2,3,1 moves b back to
    // the front and gives 1,3,2,0.
    struct Case
    {
        std::vector<int> added;
        std::vector<int> list;
    } cases[] = {
        {{0}, {0}},
        {{0, 1, 2, 3, 4}, {4, 3, 2, 1}},
        {{0, 1, 2, 3, 1}, {1, 3, 2, 0}},
        {{0, 1, 0, 0}, {0, 1}},
        // Case matters here: a.dwg and A.dwg are two files.
        {{0, 5}, {5, 0}},
    };
    for (const Case& c : cases)
    {
        // Each case starts from a fresh user and an empty registry directory, so no list is
        // carried over from the previous case.
        StandInResetUser();
        std::filesystem::remove_all(m_dir / "registry");
        std::filesystem::create_directories(m_dir / "registry");
        std::vector<std::string> expected;
        for (int index : c.list)
        {
            expected.push_back(paths[static_cast<size_t>(index)]);
        }
        {
            CTestApp app;
            ASSERT_TRUE(app.InitApplication() && app.InitInstance());
            for (int index : c.added)
            {
                app.AddToRecentFileList(paths[static_cast<size_t>(index)].c_str());
            }
            app.ExitInstance();
        }
        CTestApp app;
        ASSERT_TRUE(app.InitApplication() && app.InitInstance());
        ASSERT_TRUE(app.m_pRecentFileList);
        std::vector<std::string> list;
        for (int i = 0; i < app.m_pRecentFileList->GetCount(); ++i)
        {
            list.push_back((*app.m_pRecentFileList)[i].str());
        }
        EXPECT_EQ(list, expected) << "after a restart, " << testing::PrintToString(c.added);

        // The File menu shows them, numbered, where the list's item stands.
        CMenu* file = app.Frame()->GetMenu()->GetSubMenu(0);
        // WM_INITMENUPOPUP makes the frame put the recent files into the File menu before it is
        // read.
        app.Frame()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu), 0);
        for (size_t i = 0; i < expected.size(); ++i)
        {
            CString text;
            // Entries start at position 2 and read "&1 path", "&2 path", and so on, with IDs
            // counting up from ID_FILE_MRU_FILE1.
            file->GetMenuString(static_cast<UINT>(2 + i), text, MF_BYPOSITION);
            CString wanted;
            wanted.Format("&%zu %s", i + 1, expected[i].c_str());
            EXPECT_STREQ(text, wanted);
            EXPECT_EQ(file->GetMenuItemID(static_cast<int>(2 + i)), ID_FILE_MRU_FILE1 + i);
        }
        // Besides the entries the menu has four items, so three entries give seven.
        EXPECT_EQ(file->GetMenuItemCount(), 4 + expected.size()) << "Open, two separators and Exit besides";
    }

    // An entry opens through the document's OnOpenDocument.
    CTestApp app;
    ASSERT_TRUE(app.InitApplication() && app.InitInstance());
    // The registry still holds the last case, 5 then 0, so the second entry (FILE1 + 1) is
    // paths[0], a.dwg.
    app.Frame()->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 1);
    EXPECT_EQ(app.Document()->m_opened, std::vector<std::string>{paths[0]});
    EXPECT_STREQ(app.Document()->GetTitle(), "Untitled") << "the title is left to OnOpenDocument";
}

TEST_F(MfcTest, ARecentFileThatNoLongerOpensIsToldAndDropped)
{
    CTestApp app;
    ASSERT_TRUE(app.InitApplication() && app.InitInstance());
    // gone.dwg is never created, so opening it fails. The user gets one box naming it, the entry
    // leaves the list, and the document opens nothing.
    app.AddToRecentFileList(Path("gone.dwg").c_str());
    app.Frame()->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1);
    ASSERT_EQ(StandInMessageBoxes().size(), 1u);
    EXPECT_NE(StandInMessageBoxes()[0].text.find("gone.dwg"), std::string::npos);
    EXPECT_EQ(app.m_pRecentFileList->GetCount(), 0);
    EXPECT_TRUE(app.Document()->m_opened.empty());
}

TEST_F(MfcTest, RunEndsWhenTheMainFrameCloses)
{
    CTestApp app;
    ASSERT_TRUE(app.InitApplication() && app.InitInstance());
    HWND frame = app.Frame()->m_hWnd;
    // Both messages are posted, so Run handles the view command first. The exit then destroys the
    // frame, clears m_pMainWnd and ends Run with 0.
    app.Frame()->PostMessage(WM_COMMAND, kViewCommand);
    app.Frame()->PostMessage(WM_COMMAND, ID_APP_EXIT);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(Log(), std::vector<std::string>{"view"});
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}
