#include "vui_command.h"
#include "vui_kernel.h"

#include <kernel_standin.h>

#include "kernel_calls_testing.h"
#include "scoped_env.h"
#include "scratch_directory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// A scratch directory that also holds the user's cache directory, so that
// the remote file system never touches the real one.
class VuiKernelTest : public ::testing::Test
{
protected:
    // The live handle count is taken at the start, so a test can check that it returns to this
    // value once its objects are gone.
    void SetUp() override
    {
        m_scratch.emplace("keplan-vui");
        m_root = m_scratch->root;
        m_liveBefore = StandInKernelLiveHandles();
    }
    void TearDown() override
    {
        // Ends the scratch directory, and with it the cache inside it, before the next test's
        // SetUp.
        m_scratch.reset();
    }

    // Each call copies the test data sheet into the scratch root, overwriting any earlier copy.
    // Lookups by name later use this path under m_root.
    std::string Sheet() const
    {
        fs::path path = m_root / "sheet.ktd";
        fs::copy_file(fs::path(KEPLAN_TEST_DATA) / "kernel" / "sheet.ktd", path,
                      fs::copy_options::overwrite_existing);
        return path.string();
    }

    // A kernel with an open folder.
    struct Session
    {
        CVuiKernel kernel{0, 1};
        std::unique_ptr<CVuiFolder> folder;
        explicit Session(const fs::path& root)
        {
            // CreateFolder is expected to return 1.
            EXPECT_EQ(kernel.CreateFolder((root / "docs.dsf").c_str(), 0), 1);
            folder = kernel.OpenFolder();
            EXPECT_NE(folder, nullptr);
        }
        // The folder is moved back into the kernel, so the Session no longer holds it.
        ~Session() { kernel.CloseFolder(std::move(folder), 0); }
        CVuiDocumentPtr Build(const std::string& file)
        {
            // strncpy copies at most one byte less than the buffer, and the buffer starts zeroed,
            // so a name that is too long is cut short but still ends in a NUL. BuildAutoDoc gives
            // null when the build fails, as the missing.ktd case below expects.
            char path[VUI_PATH_SIZE] = {};
            std::strncpy(path, file.c_str(), sizeof path - 1);
            char failed[VUI_PATH_SIZE] = {};
            int pages = -1;
            return kernel.BuildAutoDoc(folder.get(), path, &pages, nullptr, 0, nullptr, failed, "", 0, 0);
        }
    };

    std::optional<CachedScratchDirectory> m_scratch;
    fs::path m_root;
    int m_liveBefore = 0;
};

TEST_F(VuiKernelTest, TheFirstKernelStartsTheRemoteFileSystemOnce)
{
    // Only the first kernel makes the direct file path and calls rfs_init before its vui_create;
    // the second kernel only calls vui_create.
    std::optional<CVuiKernel> first;
    std::optional<CVuiKernel> second;
    auto made = CallsOf([&] {
        first.emplace(0, 1);
        second.emplace(0, 1);
    });
    EXPECT_EQ(Names(made), (std::vector<std::string>{"rfs_makeDirectFilePath", "rfs_init", "vui_create",
                                                     "vui_create"}));
    EXPECT_TRUE(CVuiKernel::RemoteFilesStarted());
    // The cache is made under m_root because the scratch directory stands as the user's cache
    // directory.
    EXPECT_TRUE(fs::is_directory(m_root / "cache")) << "the cache lies where the user's cache is";

    auto ended = CallsOf([&] {
        second.reset();
        first.reset();
    });
    // Resetting the second kernel deletes only that kernel; rfs_exit comes with the later reset,
    // just before that kernel's vui_delete.
    EXPECT_EQ(Names(ended), (std::vector<std::string>{"vui_delete", "rfs_exit", "vui_delete"}));
    EXPECT_FALSE(CVuiKernel::RemoteFilesStarted());
}

// With no cache directory, neither rfs_init nor rfs_exit is called, while the kernel itself is
// still created and deleted.
TEST_F(VuiKernelTest, WithoutACacheDirectoryNothingIsStartedOrEnded)
{
    // The cache directory's parent is a file, and so is the temporary
    // directory that would stand in for it: no directory can be made.
    std::ofstream(m_root / "cache") << "x";
    ScopedEnv temporary("TMPDIR", (m_root / "cache").c_str());
    std::optional<CVuiKernel> kernel;
    auto calls = CallsOf([&] {
        kernel.emplace(0, 1);
        kernel.reset();
    });
    EXPECT_EQ(Names(calls), (std::vector<std::string>{"rfs_makeDirectFilePath", "vui_create", "vui_delete"}));
}

TEST_F(VuiKernelTest, HandlesThatComeBackEmptyGiveNoWrapper)
{
    {
        Session s(m_root);
        // Each lookup that finds nothing gives null rather than a wrapper around an empty handle;
        // the live count after the Session scope then shows that nothing was left taken.
        EXPECT_EQ(s.Build((m_root / "missing.ktd").string()), nullptr);
        EXPECT_EQ(s.kernel.FindDocByName(s.folder.get(), "nothing", 1), nullptr);
        EXPECT_EQ(s.folder->GetSafeIdDoc(12345), nullptr);
        // A host record size of 0 is refused; VuiViewportTest passes sizeof(HostRecord).
        EXPECT_EQ(s.kernel.NewViewport(nullptr, 0), nullptr) << "a host record too small is refused";
    }
    EXPECT_EQ(StandInKernelLiveHandles(), m_liveBefore);
}

TEST_F(VuiKernelTest, ReleaseWithoutAHandleCallsNoKernel)
{
    auto calls = CallsOf([] {
        (new CVuiDocument(0))->Release();
        CVuiPage* page = nullptr;
        CVuiImage* image = nullptr;
        page = new CVuiPage(0);
        image = new CVuiImage(0, true);
        StandInKernelRecordCalls(1); // the constructors asked for their specs
        page->Release();
        image->Release();
    });
    EXPECT_TRUE(calls.empty()) << calls.front();
}

// After the first PutDoc the handle reads 0, so the second call has no handle to give back and
// reaches no kernel.
TEST_F(VuiKernelTest, ADocumentIsGivenBackOnce)
{
    Session s(m_root);
    CVuiDocumentPtr doc = s.Build(Sheet());
    ASSERT_NE(doc, nullptr);
    auto calls = CallsOf([&] {
        doc->PutDoc();
        doc->PutDoc();
    });
    EXPECT_EQ(Names(calls), std::vector<std::string>{"vui_putDoc"});
    EXPECT_EQ(doc->GetHandle(), 0);
}

// CopyFrom copies the handle value 7 and leaves a with it. Reset(9) then changes b only.
TEST_F(VuiKernelTest, CopyFromTakesTheHandleAndResetReplacesIt)
{
    CVuiDocument a(7);
    CVuiDocument b;
    b.CopyFrom(a);
    EXPECT_EQ(b.GetHandle(), 7);
    b.Reset(9);
    EXPECT_EQ(b.GetHandle(), 9);
    EXPECT_EQ(a.GetHandle(), 7);
}

// A viewport on the first page of the sheet.
class VuiViewportTest : public VuiKernelTest
{
protected:
    // SetUp builds in order: session, then document, then viewport, then the attach. AttachDoc is
    // expected to return 0.
    void SetUp() override
    {
        VuiKernelTest::SetUp();
        m_session.emplace(m_root);
        m_doc = m_session->Build(Sheet());
        ASSERT_NE(m_doc, nullptr);
        RECT rect = {0, 0, 400, 300};
        m_viewport = m_session->kernel.NewViewport(&rect, int(sizeof(HostRecord)));
        ASSERT_NE(m_viewport, nullptr);
        int load = 0;
        int markup = 0;
        ASSERT_EQ(m_session->kernel.AttachDoc(m_viewport.get(), m_doc->GetDocIndex(), -1, &load, &markup, ""), 0);
    }
    // Tears down in the reverse of SetUp's order. The null check covers a SetUp that stopped at an
    // assert before the viewport existed.
    void TearDown() override
    {
        if (m_viewport)
            m_session->kernel.CloseViewport(m_viewport.get());
        m_viewport.reset();
        m_doc.reset();
        m_session.reset();
        VuiKernelTest::TearDown();
    }

    std::optional<Session> m_session;
    CVuiDocumentPtr m_doc;
    std::unique_ptr<CVuiViewport> m_viewport;
};

// The recorded argument lists show the kernel's own order: the point comes before the handle in
// vui_pan_clip_size, and the viewport handle comes first in vui_change_image_layer. "out" marks
// the status pointer.
TEST_F(VuiViewportTest, ArgumentsReachTheKernelInItsOrder)
{
    VuiHandle v = m_viewport->GetHandle();
    std::string h = std::to_string(v);
    RECT rect = {0, 0, 400, 300};
    int status = 0;
    auto calls = CallsOf([&] {
        m_viewport->ParseImages(VUI_DRAW_MODE_FULL, &status, &rect, 77);
        m_viewport->PanClipSize(POINT{120, -40});
        m_viewport->CountImageLayer(0);
        m_session->kernel.ChangeImageLayer(1, 0, 2, m_viewport.get());
    });
    ASSERT_EQ(calls.size(), 4u);
    // The last argument is always 0, whatever the caller passed.
    EXPECT_EQ(calls[0], "vui_parse_images(" + h + ", 1, out, (0,0,400,300), 0)") << "never the caller's 77";
    EXPECT_EQ(calls[1], "vui_pan_clip_size((120,-40), " + h + ")");
    EXPECT_EQ(calls[2], "vui_count_image_layer(" + h + ", 0, 1)");
    EXPECT_EQ(calls[3], "vui_change_image_layer(" + h + ", 1, 0, 2)");
}

// The sheet has two pages. After the attach with -1 the current page is 0, and AttachPageNumber(1)
// makes it 1, so page numbers count from zero.
TEST_F(VuiViewportTest, PagesCountFromZero)
{
    CVuiKernel& k = m_session->kernel;
    EXPECT_EQ(k.GetPageCount(m_viewport.get()), 2);
    EXPECT_EQ(k.GetCurrentPage(m_viewport.get()), 0);
    int load = 0;
    int markup = 0;
    EXPECT_EQ(k.AttachPageNumber(m_viewport.get(), 1, &load, &markup), 0);
    EXPECT_EQ(k.GetCurrentPage(m_viewport.get()), 1);
}

// order[i] names the raw limit (0 x0, 1 y0, 2 x1, 3 y1) that lands in place i. At orientation 1,
// place 0 gets raw[3], that is y1, and place 1 gets x0.
TEST_F(VuiViewportTest, PaperLimitsTurnWithTheView)
{
    struct Case
    {
        int orientation;
        int order[4]; // which of x0, y0, x1, y1 lands in each place
    } cases[] = {
        {0, {0, 1, 2, 3}},
        {1, {3, 0, 1, 2}},
        {2, {2, 3, 0, 1}},
        {3, {1, 2, 3, 0}},
    };
    for (const Case& c : cases)
    {
        m_viewport->SetOrient(c.orientation);
        double raw[4];
        vui_getPaperLimits(m_viewport->GetHandle(), raw);
        double turned[4];
        m_viewport->GetOrientedPaperLimits(turned);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(turned[i], raw[c.order[i]]) << "orientation " << c.orientation << " place " << i;
    }
}

// A non-zero return means the view changed. SetOrientNext from 0 has already turned the view to 1,
// so SetOrient(1) changes nothing and returns 0.
TEST_F(VuiViewportTest, SettersReportWhetherTheViewChanged)
{
    EXPECT_NE(m_viewport->ZoomIn(2.0), 0);
    EXPECT_NE(m_viewport->ZoomPrevious(), 0);
    EXPECT_NE(m_viewport->SetOrientNext(), 0);
    EXPECT_EQ(m_viewport->SetOrient(1), 0) << "already at a quarter turn";
    EXPECT_NE(m_viewport->SetOrientPrevious(), 0);
    m_viewport->SetBackgroundRgb(RGB(10, 20, 30));
    // Only the low 24 bits of the background are compared.
    EXPECT_EQ(m_viewport->GetBackground() & 0xFFFFFF, int64_t(RGB(10, 20, 30)));
    m_viewport->SetImageRgb(0, RGB(200, 100, 50));
    EXPECT_EQ(m_viewport->GetImageRgb(0), RGB(200, 100, 50));
}

// A command destroyed while started is cancelled and then freed, and the live count comes back to
// what it was. ASSERT_TRUE inside the lambda returns only from the lambda.
TEST_F(VuiViewportTest, CommandsCancelWhenDestroyedStarted)
{
    VuiHandle v = m_viewport->GetHandle();
    VuiHandle k = m_session->kernel.GetHandle();
    int live = StandInKernelLiveHandles();
    auto calls = CallsOf([&] {
        CZoomPanCommand command;
        ASSERT_TRUE(command.Create(k, 1));
        POINT press = {10, 10};
        command.StartViewCmd(v, &press);
        command.RectangleMove(v, POINT{50, 40}, 1);
        command.Redraw(v);
    });
    EXPECT_EQ(Names(calls), (std::vector<std::string>{"vui_new_cmd", "vui_start_view_cmd", "vui_zoompan_move",
                                                     "vui_zoompan_redraw", "vui_cancel_cmd", "vui_free_cmd"}));
    EXPECT_EQ(StandInKernelLiveHandles(), live);

    calls = CallsOf([&] {
        CZoomPanCommand command;
        ASSERT_TRUE(command.Create(k, 1));
        POINT press = {10, 10};
        command.StartViewCmd(v, &press);
        command.End(v, POINT{50, 40}, 1);
        // A command ended normally is no longer started, so its destruction frees it without a
        // cancel.
        EXPECT_FALSE(command.IsStarted());
    });
    EXPECT_EQ(Names(calls), (std::vector<std::string>{"vui_new_cmd", "vui_start_view_cmd", "vui_zoompan_end",
                                                     "vui_free_cmd"}));
}

// Creating a second time and then destroying the command leaves the live count unchanged, so
// neither kernel command handle is left taken. End without a start returns 0.
TEST_F(VuiViewportTest, ACommandCreatedAgainFreesTheOldOne)
{
    int live = StandInKernelLiveHandles();
    {
        CVuiCommand command;
        ASSERT_TRUE(command.Create(m_session->kernel.GetHandle(), 1));
        ASSERT_TRUE(command.Create(m_session->kernel.GetHandle(), 1));
        EXPECT_EQ(command.End(m_viewport->GetHandle(), POINT{1, 1}, 0), 0);
    }
    EXPECT_EQ(StandInKernelLiveHandles(), live);
}

TEST_F(VuiViewportTest, DocumentPageAndImageGiveTheirHandlesBack)
{
    int live = StandInKernelLiveHandles();
    {
        Session& s = *m_session;
        // The document is looked up by the path of the copied sheet and is found at the same index
        // as m_doc.
        CVuiDocumentPtr doc = s.kernel.FindDocByName(s.folder.get(), (m_root / "sheet.ktd").c_str(), 0);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->GetSpecsForDoc());
        EXPECT_EQ(doc->CachedPageCount(), 2);
        EXPECT_EQ(doc->CachedIndex(), m_doc->GetDocIndex());
        EXPECT_STREQ(doc->GetDocName(), (m_root / "sheet.ktd").c_str());
        EXPECT_EQ(doc->GetDocPageCount(), 2);
        EXPECT_TRUE(doc->IsDocValid());

        CVuiDocumentPtr bySafeId = s.folder->GetSafeIdDoc(doc->GetDocSafeId());
        ASSERT_NE(bySafeId, nullptr);
        EXPECT_EQ(bySafeId->GetDocIndex(), doc->GetDocIndex());

        CVuiPagePtr page = doc->GetPage(1);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetPageIndex(), 1);
        EXPECT_GE(page->GetImageCount(), 1);
        CVuiImagePtr image = page->GetImage(0);
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->IsMarkup());
        // Out-of-range page and image numbers give null.
        EXPECT_EQ(doc->GetPage(99), nullptr);
        EXPECT_EQ(page->GetImage(99), nullptr);
        // While the wrappers are held, the live count is higher than before; it returns once they
        // go out of scope.
        EXPECT_GT(StandInKernelLiveHandles(), live);
    }
    EXPECT_EQ(StandInKernelLiveHandles(), live) << "every handle went back to the kernel";
}

TEST_F(VuiViewportTest, AnAddedMarkupComesBackAsAMarkupImage)
{
    CVuiPagePtr page = m_doc->GetPage(0);
    ASSERT_NE(page, nullptr);
    std::string markup = (m_root / "review.mrk").string();
    // An empty markup file is enough for AddMarkupToPage here.
    std::ofstream(markup) << "";
    page->AddMarkupToPage(markup.c_str());
    CVuiImagePtr found = page->GetMarkup();
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->IsMarkup());
    EXPECT_STREQ(found->GetPath(), markup.c_str());
    // Dropping the last pointer to a markup image gives it back with vui_putMarkup, the only
    // kernel call made.
    auto calls = CallsOf([&] { found.reset(); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Names(calls)[0], "vui_putMarkup");
}

} // namespace
