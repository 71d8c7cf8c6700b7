// Office pages through the outside viewer stand-in: page sizes, the
// metafile of a page, the count on the worker thread and what it leaves
// behind, and the roads that fail.

#include "kern_test_support.h"

#include "kernel_status_message.h"
#include "module_lock.h"
#include "office/office_pages.h"

#include <sccvw.h>
#include <standin_user.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// Answers the owner and safe id from its fields and appends each page-count notice to counts in
// arrival order.
class CFakeOfficeHost : public COfficePagesHost
{
public:
    HWND GetOfficeMessageOwner() const override { return owner; }
    int GetOfficeDocSafeId() const override { return safeId; }
    void SetOfficePageCount(int count) override { counts.push_back(count); }

    HWND owner = nullptr;
    int safeId = -1;
    std::vector<int> counts;
};

// A view whose office pages are the test's.
class COfficeKernView : public CFakeKernView
{
public:
    // Only a reference is kept: the pages object must outlive this view.
    explicit COfficeKernView(COfficePages& pages) : m_pages(pages) {}
    int RenderOfficePage(const char* fileName, int pageIndex, void* pageResult) override
    {
        return m_pages.RenderOfficePage(fileName, pageIndex, pageResult);
    }

private:
    COfficePages& m_pages;
};

// Serves the worker until it and its messages are done.
void RunCount()
{
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    StandInWaitForThreads();
}

class OfficePagesTest : public KernTest
{
protected:
    void SetUp() override
    {
        KernTest::SetUp();
        const char* tmp = std::getenv("TMPDIR");
        m_savedTmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
        // Scratch("tmp/x") creates root/tmp, and its parent is that folder, so temporary metafiles
        // land inside the scratch directory.
        setenv("TMPDIR", Scratch("tmp/x").parent_path().c_str(), 1);
        *ViewerSwitches() = {};
        StandInClearRecords();
        m_priority = GetThreadPriority(GetCurrentThread());
        // Lowered so tests can see a count raise the thread to highest and return it to this
        // level.
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    }

    void TearDown() override
    {
        // The pages go first, then RunCount drains any worker and its messages, before the viewer
        // switches and environment are restored.
        m_pages.reset();
        RunCount();
        if (SccViewerTestSwitches* switches = ViewerSwitches())
            *switches = {};
        SetThreadPriority(GetCurrentThread(), m_priority);
        if (m_savedTmp)
            setenv("TMPDIR", m_savedTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
        KernTest::TearDown();
    }

    // The viewer library on PATH (loaded once for the process).
    static void ViewerOnPath(const std::string& more = "")
    {
        // PATH is replaced, not extended: only the viewer's folder, plus more after a colon when
        // given, e.g. more "/x" gives KEPLAN_SCCVW_DIR:/x.
        setenv("PATH", (std::string(KEPLAN_SCCVW_DIR) + (more.empty() ? "" : ":" + more)).c_str(), 1);
    }

    // The viewer's test switches, once the library is loaded.
    static SccViewerTestSwitches* ViewerSwitches()
    {
        // The fallback lets callers write through the pointer before the library is loaded; those
        // writes reach no viewer.
        static SccViewerTestSwitches none;
        HMODULE module = GetModuleHandleA("libsccvw.so");
        auto testing =
            module ? reinterpret_cast<SccViewerTestingProc>(GetProcAddress(module, "SccViewerTesting"))
                   : nullptr;
        // The library's test hook hands back its own switch block, so writes through the pointer
        // change how the loaded viewer behaves.
        return testing ? testing() : &none;
    }

    COfficePages& Pages()
    {
        // Made on first use and tied to m_host; TearDown resets it before draining the worker.
        if (!m_pages)
            m_pages = std::make_unique<COfficePages>(m_host);
        return *m_pages;
    }

    std::string Document(const std::string& name, const std::string& text) { return Write(name, text); }

    CFakeOfficeHost m_host;
    std::unique_ptr<COfficePages> m_pages;
    std::optional<std::string> m_savedTmp;
    int m_priority = 0;
};

TEST_F(OfficePagesTest, APageIsItsSizeForKnownSectionsElseLetter)
{
    ViewerOnPath();
    ASSERT_NE(LoadLibraryA("sccvw.dll"), nullptr);
    std::string landscape = Document("landscape.txt", "#pagesize 15840 12240\nwide\n");
    struct Case
    {
        const char* name;
        SccViewerTestSwitches switches;
        double width, height; // inches
    } cases[] = {
        {"a word-processor section", {}, 11, 8.5},
        {"a drawing", {SCCVIEWER_SECTION_DRAWING, 0, 0, 0, 0}, 11, 8.5},
        {"a presentation", {SCCVIEWER_SECTION_PRESENTATION, 0, 0, 0, 0}, 11, 8.5},
        {"a spreadsheet", {4, 0, 0, 0, 0}, 8.5, 11},
        {"a failed section request", {0, 1, 0, 0, 0}, 8.5, 11},
        {"a page of no size", {0, 0, 1, 0, 0}, 8.5, 11},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        *ViewerSwitches() = c.switches;
        // A fresh pages object for each row, so each render runs under that row's switches.
        COfficePages pages(m_host);
        OfficePageResult result;
        // The fill pattern makes any byte the render leaves unset show; the 16 reserved bytes must
        // come back zeroed.
        std::memset(&result, 0x5A, sizeof result);
        ASSERT_EQ(pages.RenderOfficePage(landscape.c_str(), 0, &result), 1);
        EXPECT_EQ(result.widthInches, c.width);
        EXPECT_EQ(result.heightInches, c.height);
        EXPECT_EQ(std::vector<uint8_t>(result.reserved264, result.reserved264 + 16),
                  std::vector<uint8_t>(16, 0));
        HENHMETAFILE metafile = GetEnhMetaFileA(result.path);
        ASSERT_NE(metafile, nullptr) << result.path;
        ENHMETAHEADER header{};
        GetEnhMetaFileHeader(metafile, sizeof header, &header);
        // An EMF frame is in hundredths of a millimetre: 11 in x 2540 = 27940 and 8.5 in x 2540 =
        // 21590.
        EXPECT_EQ(header.rclFrame.right, LONG(c.width * 2540));
        EXPECT_EQ(header.rclFrame.bottom, LONG(c.height * 2540));
        DeleteEnhMetaFile(metafile);
        struct stat info;
        ASSERT_EQ(stat(result.path, &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "the temporary file stays private";
        pages.CloseOfficeWindow();
        // The window is closed and the worker drained before the next row.
        RunCount();
    }
}

TEST_F(OfficePagesTest, ANothingDrawnPageKeepsItsFrame)
{
    ViewerOnPath();
    std::string memo = Document("memo.txt", "one");
    ASSERT_NE(LoadLibraryA("sccvw.dll"), nullptr);
    ViewerSwitches()->zeroDrawnSize = 1;
    OfficePageResult result{};
    ASSERT_EQ(Pages().RenderOfficePage(memo.c_str(), 0, &result), 1);
    HENHMETAFILE metafile = GetEnhMetaFileA(result.path);
    ASSERT_NE(metafile, nullptr);
    ENHMETAHEADER header{};
    GetEnhMetaFileHeader(metafile, sizeof header, &header);
    // With nothing drawn the frame is still letter size: 8.5 x 2540 = 21590 wide and 11 x 2540 =
    // 27940 high.
    EXPECT_EQ(header.rclFrame.right, 21590);
    EXPECT_EQ(header.rclFrame.bottom, 27940);
    DeleteEnhMetaFile(metafile);
}

TEST_F(OfficePagesTest, TheCountReportsEachPageThenEndsAndRestoresThePriority)
{
    ViewerOnPath();
    // Form feeds split the text, so this memo has four pages.
    std::string memo = Document("memo.txt", "1\f2\f3\f4");
    OfficePageResult result{};
    ASSERT_EQ(Pages().RenderOfficePage(memo.c_str(), 0, &result), 1);
    // While the worker counts, the calling thread runs at highest priority.
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    EXPECT_EQ(OfficeWorkersRunning(), 1);
    EXPECT_EQ(ModuleLockCount(), 1) << "the worker holds the library";
    ASSERT_EQ(Pages().RenderOfficePage(memo.c_str(), 1, &result), 1);
    EXPECT_EQ(OfficeWorkersRunning(), 1) << "a second render starts no second worker";
    RunCount();
    // The draw request for page 3 answered 22: four notices, then -1.
    EXPECT_EQ(m_host.counts, (std::vector<int>{1, 2, 3, 4, 4}));
    // After the count the pages object reports the total the notices ended on.
    EXPECT_EQ(Pages().GetOfficePageCount(), 4);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(OfficeWorkersRunning(), 0);
    EXPECT_EQ(ModuleLockCount(), 0);
    EXPECT_FALSE(Pages().GetOfficeWindow()->IsCounting());
}

TEST_F(OfficePagesTest, AWindowDestroyedDuringTheCountEndsItWithoutTheLastNotice)
{
    ViewerOnPath();
    std::string memo = Document("memo.txt", "1\f2\f3");
    OfficePageResult result{};
    ASSERT_EQ(Pages().RenderOfficePage(memo.c_str(), 0, &result), 1);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    // Closing the window mid-count returns the priority at once, and the worker ends without
    // sending any notice.
    Pages().CloseOfficeWindow();
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
    RunCount();
    EXPECT_EQ(m_host.counts, std::vector<int>{});
    EXPECT_EQ(OfficeWorkersRunning(), 0);
    EXPECT_EQ(ModuleLockCount(), 0);
}

TEST_F(OfficePagesTest, AViewerThatCannotStartIsToldOnceAndLaterPagesFail)
{
    struct Case
    {
        const char* name;
        bool library;
        const char* file;
        std::string text;
    } cases[] = {
        {"no library", false, "memo.txt", "Unable to load the program extension library sccvw.dll"},
        {"a file it cannot open", true, "m\xE9mo.doc", "Unable to open the file \"%s/m\xE9mo.doc\"."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!c.library)
        {
            // PATH now names only the scratch root, which holds no viewer library; a library
            // already loaded by an earlier test cannot be unloaded, so that row is skipped.
            setenv("PATH", m_root.c_str(), 1);
            if (LibraryLoaded(std::string(KEPLAN_SCCVW_DIR) + "/libsccvw.so"))
            {
                std::printf("the viewer library is already loaded: its absence is not tried\n");
                continue;
            }
        }
        else
        {
            ViewerOnPath();
        }
        StandInClearRecords();
        // A non-null owner, so the test can check that the message box is attached to the host's
        // window.
        m_host.owner = reinterpret_cast<HWND>(0x1234);
        std::string file = (m_root / c.file).string();
        COfficePages pages(m_host);
        OfficePageResult result{};
        // Both pages fail, but only one message box appears: after the first failure later pages
        // fail without telling again.
        EXPECT_EQ(pages.RenderOfficePage(file.c_str(), 0, &result), 0);
        EXPECT_EQ(pages.RenderOfficePage(file.c_str(), 1, &result), 0);
        ASSERT_EQ(StandInMessageBoxes().size(), 1u);
        // FillTableString puts the scratch root into the %s of the expected text.
        EXPECT_EQ(StandInMessageBoxes()[0].text, FillTableString(c.text, m_root.string()));
        EXPECT_EQ(StandInMessageBoxes()[0].caption, " Warning");
        EXPECT_EQ(StandInMessageBoxes()[0].type, UINT(MB_ICONWARNING));
        EXPECT_EQ(StandInMessageBoxes()[0].owner, m_host.owner);
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
    }
}

TEST_F(OfficePagesTest, APageWhoseMetafileCannotBeMadeFails)
{
    ViewerOnPath();
    std::string memo = Document("memo.txt", "one");
    // TMPDIR names a folder that does not exist, so the temporary metafile cannot be created.
    setenv("TMPDIR", (m_root / "missing").c_str(), 1);
    OfficePageResult result{};
    EXPECT_EQ(Pages().RenderOfficePage(memo.c_str(), 0, &result), 0);
    EXPECT_EQ(OfficeWorkersRunning(), 0) << "nothing is counted for a page that was not made";
}

TEST_F(OfficePagesTest, APageThatCannotBeWrittenLeavesNoFileBehind)
{
    ViewerOnPath();
    std::string memo = Document("memo.txt", "one");
    const fs::path temporary = Scratch("tmp/x").parent_path();
    fs::create_directories(temporary);
    // A disk that takes no more bytes: the temporary name is made, the
    // metafile cannot be written into it.
    rlimit saved = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Files may grow to at most 16 bytes, so the temporary name can be created but the metafile
    // cannot be written into it.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    OfficePageResult result{};
    const int first = Pages().RenderOfficePage(memo.c_str(), 0, &result);
    const int second = Pages().RenderOfficePage(memo.c_str(), 0, &result);
    // Restored before the checks, so an assertion that stops the test cannot leave the limit in
    // place.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    // A failed render clears the result path.
    EXPECT_STREQ(result.path, "");
    // The process's scratch folder may stay, with its mark; nothing else
    // may be left in it.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(temporary))
        if (!entry.is_directory() && entry.path().filename().string()[0] != '.')
            left.push_back(fs::relative(entry.path(), temporary).string());
    EXPECT_EQ(left, std::vector<std::string>{}) << "failed pages leave nothing in the temporary directory";
    EXPECT_EQ(OfficeWorkersRunning(), 0);
}

TEST_F(OfficePagesTest, AMetafileIsRewrittenInPlaceLeavingALinkBesideItAlone)
{
    ViewerOnPath();
    std::string memo = Document("memo.txt", "one");
    ASSERT_NE(LoadLibraryA("sccvw.dll"), nullptr);
    COfficeDocumentWindow window(nullptr);
    ASSERT_TRUE(window.Create());
    ASSERT_TRUE(window.OpenFile(memo.c_str()));
    std::string victim = Write("victim", "kept");
    OfficePageResult result{};
    std::string page = Write("tmp/page.emf", "");
    // Write creates the file with the default mode; 0600 is set here so the later check shows the
    // rewrite kept it.
    chmod(page.c_str(), 0600);
    std::strcpy(result.path, page.c_str());
    // A symlink sits at page.emf.partial and points at victim; the render must not write through
    // it.
    ASSERT_EQ(symlink(victim.c_str(), (page + ".partial").c_str()), 0);
    ASSERT_TRUE(window.RenderPageToMetafile(0, result));
    std::ifstream in(victim);
    // The target of the link still holds its original bytes.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
    HENHMETAFILE metafile = GetEnhMetaFileA(page.c_str());
    EXPECT_NE(metafile, nullptr);
    DeleteEnhMetaFile(metafile);
    struct stat info;
    ASSERT_EQ(stat(page.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(OfficePagesTest, AWindowWithoutFileRendersNothing)
{
    ViewerOnPath();
    ASSERT_NE(LoadLibraryA("sccvw.dll"), nullptr);
    COfficeDocumentWindow window(nullptr);
    OfficePageResult result{};
    std::strcpy(result.path, Scratch("tmp/never.emf").c_str());
    // Rendering fails before Create and again after Create with no file open, and no file appears
    // at the path.
    EXPECT_FALSE(window.RenderPageToMetafile(0, result)) << "never made";
    ASSERT_TRUE(window.Create());
    EXPECT_FALSE(window.RenderPageToMetafile(0, result)) << "no file open";
    EXPECT_FALSE(fs::exists(result.path));
}

TEST(CreatePriorityThread, TheThreadRunsAtThePriorityGiven)
{
    // Static, so the captureless lambda, which converts to a thread function pointer, can write
    // it.
    static int seen = 0;
    HANDLE thread = CreatePriorityThread(
        [](LPVOID) -> DWORD
        {
            seen = GetThreadPriority(GetCurrentThread());
            return 0;
        },
        nullptr, THREAD_PRIORITY_LOWEST);
    ASSERT_NE(thread, nullptr);
    // The thread is waited for before seen is read.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(seen, THREAD_PRIORITY_LOWEST);
    // With no thread function, CreatePriorityThread returns nullptr.
    EXPECT_EQ(CreatePriorityThread(nullptr, nullptr, THREAD_PRIORITY_LOWEST), nullptr);
}

} // namespace
