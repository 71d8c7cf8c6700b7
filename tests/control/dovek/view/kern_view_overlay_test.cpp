// Overlay images and office pages in the viewer window: a PNG laid over a
// .ktd page, the use counts of images shared by views, and an office text
// of two pages shown page by page through the office viewer stand-in.

#include "kern_view_testing.h"

#include "kern_test_support.h"
#include "office/office_pages.h"
#include "overlay_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace kernviewtest;

// The environment a test changes, given back after it.
class CSavedEnvironment
{
public:
    explicit CSavedEnvironment(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
        {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt so the destructor unsets it rather than setting
            // it empty.
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~CSavedEnvironment()
    {
        for (const auto& [name, value] : m_saved)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// What the office pages need of the control's view, for the test's manager.
class COfficeHost : public COfficePagesHost
{
public:
    explicit COfficeHost(CRecordingFileManager& manager) : m_manager(manager) {}
    // The view is looked up from the manager at every call, so the host follows views opened and
    // closed; with none it answers a null owner, id -1, or does nothing.
    HWND GetOfficeMessageOwner() const override { return View() ? View()->m_hWnd : nullptr; }
    int GetOfficeDocSafeId() const override { return View() ? View()->GetDocSafeId() : -1; }
    void SetOfficePageCount(int count) override
    {
        if (View())
            View()->SetPageCount(count);
    }

private:
    CKernView* View() const { return m_manager.GetView(); }
    CRecordingFileManager& m_manager;
};

class KernViewOverlay : public KernViewTest
{
protected:
    void SetUp() override
    {
        KernViewTest::SetUp();
        // Temporary files, such as office page metafiles, land under the test root; the priority
        // is saved because the office count raises it.
        setenv("TMPDIR", Scratch("tmp").c_str(), 1);
        m_priority = GetThreadPriority(GetCurrentThread());
    }
    // The view closes before the office pages are dropped, then the queue is pumped until
    // GetMessageA returns 0 or -1 and worker threads are joined before the priority is restored.
    void TearDown() override
    {
        CloseView();
        m_office.reset();
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0)
            DispatchMessageA(&message);
        StandInWaitForThreads();
        SetThreadPriority(GetCurrentThread(), m_priority);
        KernViewTest::TearDown();
    }

    fs::path Scratch(const std::string& directory)
    {
        fs::path path = m_root / directory;
        fs::create_directories(path);
        return path;
    }

    // The kernel binding again, with crvdrv.ini of the directory on PATH.
    void RestartKern(const std::string& path)
    {
        setenv("PATH", path.c_str(), 1);
        RegisterKeplanXClass();
        DeleteKern();
        CreateKern();
        ASSERT_NE(GetKern()->GetFolder(), nullptr);
    }

    // Office pages through the viewer stand-in and the office test driver.
    void StartOffice()
    {
        fs::path drivers = Scratch("drivers");
        // The ini maps the txt extension to the test office driver, which the symlink places
        // beside it.
        std::ofstream(drivers / "crvdrv.ini") << "[crvkrnl]\ntxt=libofficetestdrv.so\n";
        fs::create_symlink(KEPLAN_OFFICE_DRIVER, drivers / "libofficetestdrv.so");
        RestartKern(drivers.string() + ":" + KEPLAN_SCCVW_DIR);
        m_office = std::make_unique<COfficePages>(m_officeHost);
        // The lambda captures this and uses m_office, which TearDown resets only after the view is
        // closed.
        manager.renderOfficePage = [this](const char* file, int page, void* result)
        { return m_office->RenderOfficePage(file, page, result); };
    }

    // Serves the counting worker until it is done.
    static void RunCount()
    {
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0)
            DispatchMessageA(&message);
        StandInWaitForThreads();
    }

    // Counts black pixels in the half-open rectangle, right and bottom edges excluded.
    int Ink(const RECT& area) const
    {
        int ink = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                ink += Pixel(x, y) == RGB(0, 0, 0);
        return ink;
    }

    // Rows are joined without separators; two pictures compare equal only when every black pixel
    // matches.
    std::string Picture(const RECT& area) const
    {
        std::string picture;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                picture += Pixel(x, y) == RGB(0, 0, 0) ? 'X' : '.';
        return picture;
    }

    // The saved values are the ones before SetUp, since members are built before it runs.
    CSavedEnvironment m_environment{"PATH", "TMPDIR"};
    COfficeHost m_officeHost{manager};
    std::unique_ptr<COfficePages> m_office;
    int m_priority = 0;
};

TEST_F(KernViewOverlay, APngOverlayShowsOverItsPage)
{
    RestartKern(KEPLAN_DRIVER_DIR);
    fs::copy_file(std::string(KEPLAN_TEST_DATA) + "/kernel/raster/bilevel.png", m_root / "bilevel.png");
    // 4 x 3 inches shown in 320 x 240 pixels: 80 a inch. The 16 x 4 image
    // over 1.6 x 0.4 inches: 8 pixels a column and a row.
    std::string page = WriteDocument("page.ktd", "ktd 1\npaper 0 0 4 3\npage\nimage vector\ncolour ink\n"
                                                 "overlay \"bilevel.png\" 1.0 1.0 2.6 1.4\n");
    ASSERT_NE(OpenView(page), 0);
    Paint();
    ASSERT_EQ(m_view->OverlayImageIds().size(), 1u);
    COverlayImage* image = GetOverlayImageRegistry()->FindById(m_view->OverlayImageIds()[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsLoaded());
    EXPECT_EQ(image->GetUseCount(), 1);
    // Find the image's top left corner: the first ink of row 1 lies at column 2.
    int left = -1, top = -1;
    for (int y = 0; y < kHeight && top < 0; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (Pixel(x, y) == RGB(0, 0, 0))
            {
                left = x - 2 * 8, top = y - 8;
                break;
            }
    ASSERT_GE(top, 0) << "the overlay shows";
    std::string rows;
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 16; ++column)
            rows += Pixel(left + 8 * column + 4, top + 8 * row + 4) == RGB(0, 0, 0) ? 'X' : '.';
        rows += '\n';
    }
    EXPECT_EQ(rows, "................\n"
                    "..XXXX..........\n"
                    "XXXXXXXXXXXXXXXX\n"
                    "...............X\n");
    // Each image pixel covers 8 x 8 = 64 screen pixels; rows of 4, 16 and 1 inked pixels give (4 +
    // 16 + 1) x 64 = 1344.
    EXPECT_EQ(Ink({0, 0, kWidth, kHeight}), 4 * 64 + 16 * 64 + 64);
}

// The bi-level fixture made to say another size, its header's checksum
// made good.
std::string PngSaying(uint32_t width, uint32_t height)
{
    std::ifstream in(std::string(KEPLAN_TEST_DATA) + "/kernel/raster/bilevel.png", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    for (int k = 0; k < 4; ++k)
    {
        bytes[size_t(16 + k)] = char(width >> (24 - 8 * k));
        bytes[size_t(20 + k)] = char(height >> (24 - 8 * k));
    }
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 12; i < 12 + 17; ++i)
    {
        crc ^= uint8_t(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc = ~crc;
    for (int k = 0; k < 4; ++k)
        bytes[size_t(29 + k)] = char(crc >> (24 - 8 * k));
    return bytes;
}

// Images past the pixel limits are not shown, and the view says why once
// for all of them, after its paint; the page and its other images show.
TEST_F(KernViewOverlay, ImagesTooLargeToHoldAreNotShownAndSaySoOnce)
{
    RestartKern(KEPLAN_DRIVER_DIR);
    fs::copy_file(std::string(KEPLAN_TEST_DATA) + "/kernel/raster/bilevel.png", m_root / "bilevel.png");
    std::ofstream(m_root / "huge.png", std::ios::binary) << PngSaying(40000, 40000);
    std::ofstream(m_root / "wide.png", std::ios::binary) << PngSaying(200000, 4);
    std::string page = WriteDocument("page.ktd", "ktd 1\npaper 0 0 4 3\npage\nimage vector\ncolour ink\n"
                                                 "overlay \"huge.png\" 0.2 0.2 0.8 0.8\n"
                                                 "overlay \"bilevel.png\" 1.0 1.0 2.6 1.4\n"
                                                 "overlay \"wide.png\" 3.0 2.0 3.8 2.8\n");
    // Boxes shown before this point are counted so only this drawing's are checked.
    const size_t boxes = StandInMessageBoxes().size();
    ASSERT_NE(OpenView(page), 0);
    Paint();
    ASSERT_EQ(m_view->OverlayImageIds().size(), 3u);
    std::vector<bool> loaded;
    for (int id : m_view->OverlayImageIds())
        loaded.push_back(GetOverlayImageRegistry()->FindById(id)->IsLoaded());
    // Both oversized images are refused without stopping the one that fits, and only one box
    // speaks for the two.
    EXPECT_EQ(loaded, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Ink({0, 0, kWidth, kHeight}), 4 * 64 + 16 * 64 + 64) << "the image that fits shows";
    ASSERT_EQ(StandInMessageBoxes().size(), boxes + 1);
    EXPECT_EQ(StandInMessageBoxes().back().text,
              "An image of this drawing is not shown.\nFile load error:\n   Out of image cache space.");
    Repaint();
    EXPECT_EQ(StandInMessageBoxes().size(), boxes + 1) << "said once";
}

// Images of one drawing that hold more together than the budget: those
// that fit show, the rest are refused once with the message, and a later
// drawing reads none of them again (their files may be gone by then) and
// shows the same.
TEST_F(KernViewOverlay, ImagesPastTheBudgetOfOneDrawingAreRefusedOnceNotReadAtEveryDrawing)
{
    RestartKern(KEPLAN_DRIVER_DIR);
    for (const char* name : {"a.png", "b.png", "c.png"})
        fs::copy_file(std::string(KEPLAN_TEST_DATA) + "/kernel/raster/bilevel.png", m_root / name);
    std::string page = WriteDocument("page.ktd", "ktd 1\npaper 0 0 4 3\npage\nimage vector\ncolour ink\n"
                                                 "overlay \"a.png\" 0.2 0.2 1.8 0.6\n"
                                                 "overlay \"b.png\" 2.0 1.0 3.6 1.4\n"
                                                 "overlay \"c.png\" 0.2 2.0 1.8 2.4\n");
    ASSERT_NE(OpenView(page), 0);
    Paint();
    ASSERT_EQ(m_view->OverlayImageIds().size(), 3u);
    std::vector<COverlayImage*> images;
    for (int id : m_view->OverlayImageIds())
        images.push_back(GetOverlayImageRegistry()->FindById(id));
    // One image's held size sets a budget of two and a half images: after LetGo, a and b reload
    // within it and c is refused.
    const size_t one = images[0]->GetHeldBytes();
    ASSERT_GT(one, 0u);
    // Room for two and a half of them.
    GetOverlayImageRegistry()->SetHeldBudget(one * 5 / 2);
    for (COverlayImage* image : images)
        image->LetGo();
    const size_t boxes = StandInMessageBoxes().size();
    m_view->Refresh();
    Paint();
    const auto loaded = [&]
    {
        std::vector<bool> which;
        for (const COverlayImage* image : images)
            which.push_back(image->IsLoaded());
        return which;
    };
    EXPECT_EQ(loaded(), (std::vector<bool>{true, true, false}));
    ASSERT_EQ(StandInMessageBoxes().size(), boxes + 1);
    EXPECT_EQ(StandInMessageBoxes().back().text,
              "An image of this drawing is not shown.\nFile load error:\n   Out of image cache space.");
    const int ink = Ink({0, 0, kWidth, kHeight});
    EXPECT_GT(ink, 0);
    // With the files gone, the second drawing must reuse the held images and not retry the refused
    // one, so the ink and box count stay unchanged.
    for (const char* name : {"a.png", "b.png", "c.png"})
        fs::remove(m_root / name);
    m_view->Refresh();
    Paint();
    EXPECT_EQ(loaded(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(Ink({0, 0, kWidth, kHeight}), ink);
    EXPECT_EQ(StandInMessageBoxes().size(), boxes + 1) << "said once";
    // The registry outlives the test, so its budget goes back to 256 MiB.
    GetOverlayImageRegistry()->SetHeldBudget(size_t(256) << 20);
}

TEST_F(KernViewOverlay, AnImageLivesUntilTheLastViewThatUsesItGoes)
{
    fs::path file = m_root / "stamp.png";
    std::ofstream(file) << "stamp";
    int id = GetOverlayImageRegistry()->Add(file.c_str(), 1);
    auto first = std::make_unique<CKernView>(GetKern(), &control);
    auto second = std::make_unique<CKernView>(GetKern(), &control);
    first->RegisterOverlayImage(id);
    first->RegisterOverlayImage(id);
    second->RegisterOverlayImage(id);
    // Use counts count views, not registrations: the first view registers twice yet adds one.
    EXPECT_EQ(GetOverlayImageRegistry()->FindById(id)->GetUseCount(), 2);
    first.reset();
    ASSERT_NE(GetOverlayImageRegistry()->FindById(id), nullptr);
    EXPECT_EQ(GetOverlayImageRegistry()->FindById(id)->GetUseCount(), 1);
    EXPECT_TRUE(fs::exists(file));
    second.reset();
    EXPECT_EQ(GetOverlayImageRegistry()->FindById(id), nullptr);
    // The image was added with 1, which these checks show as delete-on-close: the last view's
    // release removes the entry and its file.
    EXPECT_FALSE(fs::exists(file)) << "a delete-on-close image takes its file with it";
}

TEST_F(KernViewOverlay, ATwoPageOfficeTextShowsPageByPage)
{
    StartOffice();
    // The form feed splits the text into two pages.
    std::string memo = WriteDocument("memo.txt", "First page\nof the memo\n\fSecond\n");
    // A priority below normal makes the raise to highest during the count, and the return
    // afterwards, observable.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    ASSERT_NE(OpenView(memo, 340, 440), 0) << StandInKernelLastMessage();
    Paint();
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST) << "the count runs";
    EXPECT_EQ(m_view->GetOfficeDocument(), 1) << "its first page came from the office viewer";
    RunCount();
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(m_view->GetPageCount(), 2);
    EXPECT_EQ(m_office->GetOfficePageCount(), 2);
    Repaint();
    RECT page = {0, 0, 340, 440};
    std::string first = Picture(page);
    EXPECT_GT(Ink(page), 20) << "the first page's lines";
    ASSERT_EQ(m_view->OverlayImageIds().size(), 1u);
    std::string firstMetafile =
        GetOverlayImageRegistry()->FindById(m_view->OverlayImageIds()[0])->GetFileName();
    EXPECT_EQ(fs::path(firstMetafile).extension(), ".emf");

    // Attaching page 2 adds a second overlay image for its metafile rather than replacing the
    // first.
    m_view->AttachPage(2);
    Paint();
    EXPECT_EQ(m_view->GetOfficeDocument(), 1) << "its page came from the office viewer";
    EXPECT_GT(Ink(page), 10) << "the second page's line";
    EXPECT_NE(Picture(page), first);
    EXPECT_EQ(m_view->OverlayImageIds().size(), 2u);

    // The markup overlay draws without contrast colours: a white box on
    // the white page stays unseen, where a drawing's markup would show it.
    std::string plain = Picture(page);
    AddMarkupRectangle(CDRect(CDPoint(0.1, 0.1), CDPoint(0.4, 0.3)), CVColor(255, 255, 255), true);
    Repaint();
    EXPECT_EQ(Picture(page), plain);
    // Setting the office flag to 0 makes the markup draw in contrast colours again, which brings
    // the white box out.
    m_view->SetOfficeDocument(0);
    Repaint();
    EXPECT_NE(Picture(page), plain) << "in contrast colours";
    CloseView();
    EXPECT_FALSE(fs::exists(firstMetafile)) << "the page's metafile goes with its image";
}

// A count that finds only the page already held must not append a page, and still restores the
// priority it raised.
TEST_F(KernViewOverlay, ACountTheDocumentAlreadyHoldsAppendsNoPageAndRestoresThePriority)
{
    StartOffice();
    std::string note = WriteDocument("note.txt", "A page alone\n");
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    ASSERT_NE(OpenView(note, 340, 440), 0) << StandInKernelLastMessage();
    Paint();
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    RunCount();
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(m_view->GetPageCount(), 1);
    CVuiDocumentPtr document = GetKern()->GetFolder()->GetSafeIdDoc(m_view->GetDocSafeId());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetDocPageCount(), 1);
}

} // namespace
