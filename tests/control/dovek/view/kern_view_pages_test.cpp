// The viewer window's pages: one page change per paint, the moves between
// the pages of a document, a page the kernel cannot attach, and a sheet the
// kernel let go shown again.

#include "failing_page_loader.h"
#include "kern_view_layers_testing.h"

#include "kern_test_support.h"
#include "kernel_calls_testing.h"
#include "kernel_status_message.h"
#include "kernel_test_support.h"
#include "overlay_image.h"
#include "sample_path.h"
#include "scoped_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace
{

using namespace kernviewtest;

// A page of vector content: a line.
std::string Pages(int count)
{
    // The header is followed by one "page" entry per page, each with a vector line whose last
    // number is page + 1, so no two pages carry the same line. A count of 0 gives the header
    // alone.
    std::string text = "ktd 1\npaper 0 0 4 3\nresolution 100\n";
    for (int page = 0; page < count; ++page)
        text += "page\nimage vector\nline 0 0 4 " + std::to_string(page + 1) + "\n";
    return text;
}

// Adds OpenPages to the layers fixture, so every test here starts from a shown document whose page
// count has already been checked.
class KernViewPagesTest : public KernViewLayersTest
{
protected:
    void OpenPages(int count)
    {
        // ASSERT_NO_FATAL_FAILURE returns from this helper when ShowDocument hit a fatal failure,
        // so the page count is not read from a document that was never shown.
        ASSERT_NO_FATAL_FAILURE(ShowDocument("pages.ktd", Pages(count)));
        ASSERT_EQ(m_view->GetPageCount(), count);
    }
};

TEST_F(KernViewPagesTest, WithoutAViewportThePageIsTheFirst)
{
    // OpenView only builds the document, and no Paint follows, so no viewport exists yet when the
    // page is read and the moves are made.
    ASSERT_EQ(OpenView(WriteDocument("pages.ktd", Pages(3))), 1);
    ASSERT_EQ(m_view->GetViewport(), nullptr);
    EXPECT_EQ(m_view->GetCurrentPage(), 1);
    const auto calls = CallsOf(
        [&]
        {
            m_view->NextPage();
            m_view->LastPage();
        });
    // With no viewport, neither NextPage nor LastPage reaches the kernel: the page stays 1 and
    // nothing is attached.
    EXPECT_EQ(CountOf(calls, "vui_attachPageNumber"), 0);
}

TEST_F(KernViewPagesTest, OnAOnePageDocumentNoMoveAttachesAPage)
{
    OpenPages(1);
    const auto calls = CallsOf(
        [&]
        {
            // AttachPage returns 0 here because page 1 is already the page shown, not because an
            // attach failed.
            EXPECT_EQ(m_view->AttachPage(1), 0);
            m_view->NextPage();
            m_view->LastPage();
            m_view->FirstPage();
        });
    EXPECT_EQ(CountOf(calls, "vui_attachPageNumber"), 0);
    // None of the four moves left a change waiting for the next paint.
    EXPECT_FALSE(m_view->IsPageChangePending());
    EXPECT_EQ(m_view->GetCurrentPage(), 1);
}

TEST_F(KernViewPagesTest, ASecondPageChangeBeforeTheRepaintIsIgnored)
{
    OpenPages(4);
    const auto calls = CallsOf(
        [&]
        {
            m_view->NextPage();
            m_view->NextPage();
            m_view->LastPage();
        });
    // Only NextPage, the first of the three moves, reached the kernel. The second NextPage and the
    // LastPage were dropped, not queued, so the page is 2 and not 4.
    EXPECT_EQ(Named(calls, "vui_attachPageNumber").size(), 1u);
    EXPECT_EQ(m_view->GetCurrentPage(), 2);
    // The paint completes the pending change. After it, a move is taken again: NextPage goes from
    // 2 to 3.
    Paint();
    EXPECT_FALSE(m_view->IsPageChangePending());
    m_view->NextPage();
    EXPECT_EQ(m_view->GetCurrentPage(), 3);
}

TEST_F(KernViewPagesTest, MovesOverFourPages)
{
    OpenPages(4);
    struct Case
    {
        const char* move;
        // A pointer to a CKernView member, called below through m_view.get()->*, so a single loop
        // body serves every kind of move.
        void (CKernView::*call)();
        int page;
    } cases[] = {
        {"last", &CKernView::LastPage, 4},
        {"next on the last", &CKernView::NextPage, 4},
        {"previous", &CKernView::PrevPage, 3},
        {"first", &CKernView::FirstPage, 1},
        {"previous on the first", &CKernView::PrevPage, 1},
        {"next", &CKernView::NextPage, 2},
        {"next", &CKernView::NextPage, 3},
        {"previous", &CKernView::PrevPage, 2},
    };
    // The cases run in order, each from the page the previous one left. LastPage goes to 4,
    // NextPage on 4 stays at 4, PrevPage goes to 3, FirstPage to 1, PrevPage on 1 stays at 1, then
    // 2, 3 and back to 2.
    for (const Case& c : cases)
    {
        (m_view.get()->*c.call)();
        EXPECT_EQ(m_view->GetCurrentPage(), c.page) << c.move;
        // The kernel's page and the markup's go together.
        EXPECT_EQ(Controller().PageIndex(), c.page - 1) << c.move;
        // Without a paint between moves, the next move would be dropped as a second change before
        // the repaint.
        Paint();
    }
}

TEST_F(KernViewPagesTest, AFailedAttachKeepsThePageAndSetsUpItsLists)
{
    OpenPages(4);
    // The lists are built and current before the markup comes.
    std::string text;
    // Index 0 gives no layer info while no markup is attached.
    EXPECT_FALSE(m_view->GetMarkupLayerInfo(0, text));
    AttachMarkup("review.mrk", {{"walls", "bob"}}, false);
    // The markup is attached, but its layer is not readable at index 1 until something rebuilds
    // the lists. The failed attach below is what does it.
    EXPECT_FALSE(m_view->GetMarkupLayerInfo(1, text)) << "the lists are not rebuilt yet";

    // Clears the recorded message boxes, so the single box counted below can only come from
    // AttachPage(9).
    StandInClearRecords();
    // Page 9 does not exist in a four-page document. AttachPage reports the failure by returning
    // 0.
    const auto calls = CallsOf([&] { EXPECT_EQ(m_view->AttachPage(9), 0); });
    std::string expected;
    KernelStatusMessage(expected, 6, 0, 19, nullptr);
    // The same status text goes both into the error text and into the one message box.
    EXPECT_EQ(m_view->GetErrorText(), expected);
    ASSERT_EQ(StandInMessageBoxes().size(), 1u);
    EXPECT_EQ(StandInMessageBoxes()[0].text, expected);
    // The palette is still registered once, even though the attach failed.
    EXPECT_EQ(CountOf(calls, "vui_register_palette"), 1);
    EXPECT_EQ(Controller().PageIndex(), 0) << "the markup stays with the kernel's page";
    EXPECT_TRUE(m_view->IsDirty());
    // After the rebuild, the image layer list holds two texts: one for all layers and one for
    // layer 0.
    EXPECT_EQ(m_view->LayerListTexts(CKernView::kImageLayers).size(), 2u) << "rebuilt: all, and layer 0";
    ASSERT_TRUE(m_view->GetMarkupLayerInfo(1, text));
    EXPECT_EQ(text, "bob, walls");
    EXPECT_EQ(m_view->GetCurrentPage(), 1) << "the kernel's page stays";
}

TEST_F(KernViewPagesTest, APageThatFailsToLoadLeavesDrawingAndMarkupOnThePageShown)
{
    // UseFailingPageLoader is set before the document is shown. In the cases below, page 2 is the
    // page that fails: every move onto it keeps the page shown and raises one message box, while
    // moves onto pages 1 and 3 raise none.
    UseFailingPageLoader();
    ASSERT_NO_FATAL_FAILURE(ShowDocument("pages.kpf", Pages(3)));
    ASSERT_EQ(m_view->GetPageCount(), 3);
    std::string expected;
    KernelStatusMessage(expected, 6, 0, kFailingPageCode, nullptr);
    struct Case
    {
        const char* move;
        // A std::function rather than a member pointer, because AttachPage takes a page number and
        // the other moves take nothing.
        std::function<void()> call;
        int page;
        bool message;
    } cases[] = {
        {"next onto the failing page", [&] { m_view->NextPage(); }, 1, true},
        {"go to the failing page", [&] { m_view->AttachPage(2); }, 1, true},
        {"last", [&] { m_view->LastPage(); }, 3, false},
        {"previous onto the failing page", [&] { m_view->PrevPage(); }, 3, true},
        {"first", [&] { m_view->FirstPage(); }, 1, false},
    };
    for (const Case& c : cases)
    {
        // Cleared in each case, so each case sees only the boxes its own move raised.
        StandInClearRecords();
        c.call();
        EXPECT_EQ(m_view->GetCurrentPage(), c.page) << c.move;
        EXPECT_EQ(Controller().PageIndex(), c.page - 1) << c.move;
        if (c.message)
        {
            ASSERT_EQ(StandInMessageBoxes().size(), 1u) << c.move;
            EXPECT_EQ(StandInMessageBoxes()[0].text, expected) << c.move;
            // The box is owned by the view's window.
            EXPECT_EQ(StandInMessageBoxes()[0].owner, m_view->m_hWnd) << c.move;
        }
        else
        {
            EXPECT_TRUE(StandInMessageBoxes().empty()) << c.move;
        }
        Paint();
        // A page that failed to load still leaves the view attached to the page it kept.
        EXPECT_TRUE(m_view->IsAttached()) << c.move;
    }
}

// A sheet the kernel let go while another was shown is read again when it
// is shown again, and looks as it did; the raster a sheet carries is handed
// to the overlay images once, not again with each reading.
TEST_F(KernViewPagesTest, ASheetLetGoIsShownAgainAsItWasShownFirst)
{
    struct Case
    {
        const char* sample;
        int sheet;
        int overlays; // the overlay images the sheet draws
    };
    const Case cases[] = {
        {"1 - IRD Addition.dwf", 1, 0},
        {"UT_Symbols.dwf", 10, 1}, // red_circle_24bit, an embedded raster
    };
    const ScopedEnv path("PATH", KEPLAN_DRIVER_DIR);
    RegisterKeplanXClass();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sample);
        // Each case closes the view and makes a new kern, so pages and overlays read for one
        // sample do not carry over to the next.
        CloseView();
        DeleteKern();
        CreateKern();
        ASSERT_EQ(OpenView(SamplePath(c.sample)), 1);
        Paint();
        ASSERT_TRUE(m_view->IsAttached()) << m_view->GetErrorText();
        // Sheet 1 is shown by the first paint. Any other sheet needs its own attach and a paint
        // before its picture is taken.
        if (c.sheet > 1)
        {
            ASSERT_EQ(m_view->AttachPage(c.sheet), 1) << m_view->GetErrorText();
            Paint();
        }
        // Captures every pixel, row by row. Two pictures compare equal only when they match pixel
        // for pixel.
        const auto picture = [this]
        {
            std::vector<COLORREF> pixels;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    pixels.push_back(Pixel(x, y));
            return pixels;
        };
        // The overlay images drawn for the document.
        const auto overlays = [this]
        {
            char mainImage[VUI_PATH_SIZE] = {};
            char type[VUI_TYPE_SIZE] = {};
            vui_getMainImageForDoc(m_view->ShownDocument()->GetHandle(), mainImage, type);
            int count = 0;
            COverlayImage* image = nullptr;
            while (GetOverlayImageRegistry()->NextByDocumentName(image, mainImage) != 0)
                ++count;
            return count;
        };
        const VuiHandle kernel = GetKern()->GetKernel()->GetHandle();
        const std::vector<COLORREF> first = picture();
        // The page index counts from 0, so sheet 10 is page 9. While the sheet is shown, the
        // kernel holds bytes for it.
        ASSERT_GT(StandInKernelPageBytes(kernel, 0, c.sheet - 1), 0);
        const int drawn = overlays();
        EXPECT_EQ(drawn, c.overlays);
        // A budget of 0 for hidden pages while this object lives. Moving off the sheet is then
        // expected to release its bytes, as the letGo == 0 check below requires.
        const CHiddenPageBudget nothing(0);
        m_view->NextPage();
        Paint();
        const std::vector<COLORREF> second = picture();
        // Counted after the sheet was let go. The final check requires that reading the sheet
        // again registers no further overlay images.
        const int meanwhile = overlays();
        const long long letGo = StandInKernelPageBytes(kernel, 0, c.sheet - 1);
        m_view->PrevPage();
        Paint();
        const std::vector<COLORREF> again = picture();
        EXPECT_EQ(m_view->GetCurrentPage(), c.sheet);
        EXPECT_EQ(letGo, 0);
        // The next sheet must look different, otherwise comparing again with first would prove
        // nothing.
        EXPECT_NE(second, first);
        EXPECT_TRUE(again == first) << "the sheet looks otherwise after it was read again";
        EXPECT_EQ(overlays(), meanwhile);
    }
}

} // namespace
