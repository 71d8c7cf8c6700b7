// The viewer window's print job, through the stand-in's PDF printer: the
// dialog, PrePrintView and ViewPrinted, the three roads a page takes
// (straight onto the printer, a raster whole, a raster in bands), the view
// given back as it was, and the job's failures. Printed pages are read
// from the PNG the printer keeps of each page.

#include "failing_page_loader.h"
#include "kern_view_testing.h"

#include "draw/view_palette.h"
#include "kernel_calls_testing.h"
#include "outside_program.h"
#include "pdf_picture.h"
#include "view/print_progress.h"

#include <markup_line.h>
#include <overlay_image.h>
#include <standin.h>

#include <commdlg.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

namespace
{

using namespace kernviewtest;

// These are 0xRRGGBB values as read from the printed PNGs: red in the high byte. They are not
// COLORREFs, which keep red in the low byte.
constexpr uint32_t kWhitePixel = 0xFFFFFF;
constexpr uint32_t kBlackPixel = 0x000000;
constexpr uint32_t kYellowPixel = 0xFFFF00;
constexpr uint32_t kRedPixel = 0xFF0000;

// 4 x 3 inches at 100 dots per inch: pages of 400 x 300 printer pixels, the
// pages of the documents below filling them exactly.
constexpr int kDotsPerInch = 100;
constexpr StandInPageSetup kSmallPaper{1016, 762, false, kDotsPerInch};

std::string VectorPages(int pages)
{
    // Page 1 is kVectorPage. Every further page is the same diagonal from (0.5, 0.5) to (3.5, 2.5)
    // inches, whose middle (2, 1.5) lands on printer pixel (200, 150), where the tests look for
    // it. A count of 1 or less gives kVectorPage alone.
    std::string text = kVectorPage;
    for (int page = 1; page < pages; ++page)
        text += "page\nimage vector\nline 0.5 0.5 3.5 2.5\n";
    return text;
}

// A raster of rows of the same runs: the first paper, then ink, then paper
// again and so on, each at most 253 pixels.
std::string RasterRows(int rows, std::initializer_list<int> runs)
{
    std::string row = "row ";
    char hex[3];
    // Each run becomes two upper-case hex digits: {200, 200} gives "row C8C8".
    for (int run : runs)
    {
        std::snprintf(hex, sizeof hex, "%02X", run);
        row += hex;
    }
    std::string text;
    for (int y = 0; y < rows; ++y)
        text += row + "\n";
    return text;
}

// A two-colour scan in yellow ink at 100 dots per inch: its right half
// inked, the left half paper.
std::string YellowScan(int pages = 1)
{
    std::string text = "ktd 1\npaper 0 0 4 3\nresolution 100\n";
    for (int page = 0; page < pages; ++page)
        text += "page\nimage bilevel 255 255 0\nraster 0 0 4 3 400 300\n" + RasterRows(300, {200, 200});
    return text;
}

// The yellow scan under a drawing of red and blue lines on the same page.
std::string YellowScanUnderLines()
{
    return "ktd 1\npaper 0 0 4 3\nresolution 100\npage\nimage bilevel 255 255 0\nraster 0 0 4 3 400 300\n" +
           RasterRows(300, {200, 200}) +
           "image vector\nwidth 3\ncolour 255 0 0\nline 0 1.5 4 1.5\ncolour 0 0 255\nline 0 2 4 2\n";
}

bool Bluish(uint32_t pixel)
{
    // A tolerant test: blue above 0xC0, red and green below 0x60.
    return (pixel & 0xFF) > 0xC0 && ((pixel >> 16) & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60;
}

int Count(const CRgbPicture& picture, const std::function<bool(uint32_t)>& wanted)
{
    return static_cast<int>(std::count_if(picture.rgb.begin(), picture.rgb.end(), wanted));
}

class KernViewPrintTest : public KernViewTest
{
protected:
    void SetUp() override
    {
        KernViewTest::SetUp();
        // The page setup found is saved here and given back in TearDown. Printed pages are kept,
        // so every PDF has a PNG beside it for each page.
        m_oldSetup = StandInGetPageSetup();
        m_output = m_root / "printed";
        std::filesystem::create_directories(m_output);
        StandInSetPrinterOutputDirectory(m_output.c_str());
        ASSERT_TRUE(StandInSetPageSetup(kSmallPaper));
        StandInKeepPrintedPages(TRUE);
    }

    void TearDown() override
    {
        // Undoes SetUp and any printer-context failures a test left queued, before the base
        // fixture tears down.
        StandInKeepPrintedPages(FALSE);
        StandInFailPrinterContexts(0);
        StandInSetPrinterOutputDirectory(nullptr);
        StandInSetPageSetup(m_oldSetup);
        KernViewTest::TearDown();
    }

    // The view over the document, painted once.
    void Show(const std::string& text, const char* name = "sheet.ktd")
    {
        ASSERT_EQ(OpenView(WriteDocument(name, text)), 1);
        Paint();
        ASSERT_TRUE(m_view->IsAttached());
    }

    // A print through the dialog, answered by the steps.
    void PrintWith(std::vector<StandInStep> steps, bool currentPageOnly = false)
    {
        // The dialog is scripted before Print, because Print(false, ...) runs the print dialog and
        // would otherwise wait for input.
        StandInScriptCommonDialog(StandInCommonDialog::Print, std::move(steps));
        m_view->Print(false, currentPageOnly);
    }

    std::vector<std::string> PrintedFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(m_output))
            if (entry.path().extension() == ".pdf")
                files.push_back(entry.path().string());
        // Only .pdf files are listed, sorted, so the PNGs beside them are not counted.
        std::sort(files.begin(), files.end());
        return files;
    }

    // The page (from 1) of the only file printed, as the printer drew it.
    CRgbPicture PrintedPage(int page = 1) const
    {
        CRgbPicture picture;
        const std::vector<std::string> files = PrintedFiles();
        EXPECT_EQ(files.size(), 1u);
        if (files.size() == 1)
        {
            // A page's picture is the file "<pdf>.<page>.png". When the printed file count is not
            // 1, the EXPECT records the failure and an empty picture is returned.
            EXPECT_TRUE(ReadPngPicture(files[0] + "." + std::to_string(page) + ".png", picture));
        }
        return picture;
    }

    // The window's pixels as they stand.
    std::vector<COLORREF> WindowPixels() const
    {
        std::vector<COLORREF> pixels;
        for (int y = 0; y < kHeight; y += 2)
            for (int x = 0; x < kWidth; x += 2)
                pixels.push_back(Pixel(x, y));
        return pixels;
    }

    // A markup line between two page points, in blue, on the editable
    // markup's first page.
    void AddMarkupLine(const CDPoint& from, const CDPoint& to)
    {
        // The tiny rectangle gives an editable markup document. Its blue colour index and first
        // page then carry the line.
        CMarkupDocument* document =
            AddMarkupRectangle(CDRect(CDPoint(0.0, 0.0), CDPoint(0.01, 0.01)), CVColor(0, 0, 255), false);
        CVectEntityProp prop;
        prop.SetColor(document->ColorIndex(CVColor(0, 0, 255)));
        prop.SetLineWidth(0.005);
        CMarkupPage& page = *document->GetPage(0);
        auto line = std::make_unique<CMarkupLine>(CDRect(from, to), prop, &page);
        // The constructor receives only the bounding rectangle, so the two end points are set
        // explicitly.
        line->Points() = {from, to};
        page.AddEntity(std::move(line), false, false);
    }

    // The live objects once the dialog has run: its first run makes what
    // every later one shares.
    int LiveObjectsAfterADialog()
    {
        // A cancelled dialog comes first, so the count taken includes whatever the first dialog
        // leaves for later ones to share.
        PrintWith({StandInCancel()});
        return StandInLiveObjectCount();
    }

    // The printer context of the running job, from PrePrintView on.
    HDC JobPrinter() const
    {
        const PRINTDLGA* dialog = m_view->GetPrintDialog();
        // There is no print dialog record before the first print, and then no context either.
        return dialog != nullptr ? dialog->hDC : nullptr;
    }

    StandInPageSetup m_oldSetup;
    std::filesystem::path m_output;
};

TEST_F(KernViewPrintTest, TheDialogOffersPagesAndTheSelectionByTheDocument)
{
    struct Case
    {
        int pages;
        bool currentPageOnly;
        bool selectionOffered;
        bool pagesOffered;
        bool selectionChosen;
    } cases[] = {
        {1, true, true, false, true},
        {1, false, false, false, false},
        {2, true, true, true, true},
        {2, false, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pages << " pages, current page only " << c.currentPageOnly);
        Show(VectorPages(c.pages));
        bool selectionOffered = false;
        bool pagesOffered = false;
        bool selectionChosen = false;
        PrintWith({StandInCall(
                       [&](HWND dialog)
                       {
                           // rad2 and rad3 are the print dialog's selection and page-range
                           // buttons.
                           selectionOffered = IsWindowEnabled(GetDlgItem(dialog, rad2)) != FALSE;
                           pagesOffered = IsWindowEnabled(GetDlgItem(dialog, rad3)) != FALSE;
                           selectionChosen = IsDlgButtonChecked(dialog, rad2) == BST_CHECKED;
                       }),
                   StandInCancel()},
                  c.currentPageOnly);
        EXPECT_EQ(selectionOffered, c.selectionOffered);
        EXPECT_EQ(pagesOffered, c.pagesOffered);
        EXPECT_EQ(selectionChosen, c.selectionChosen);
        // After a cancel, no PrePrintView is logged and no file is printed.
        EXPECT_EQ(m_view->GetPrintDialog(), nullptr) << "a cancelled dialog's record goes";
        EXPECT_TRUE(Matching(log, "PrePrintView").empty());
        EXPECT_TRUE(PrintedFiles().empty());
    }
}

TEST_F(KernViewPrintTest, AVectorPagePrintsStraightOntoThePrinterWithItsMarkup)
{
    Show(kVectorPage);
    AddMarkupRectangle(CDRect(CDPoint(0.6, 0.6), CDPoint(0.8, 0.8)), CVColor(0, 0, 255), true);
    const auto calls = CallsOf([&] { PrintWith({StandInPrintAll()}); });

    EXPECT_THAT(
        Matching(log, "PrePrintView"),
        testing::ElementsAre("PrePrintView " + std::to_string(PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS)));
    EXPECT_EQ(Matching(log, "ViewPrinted").size(), 1u);
    const auto parses = Named(calls, "vui_parse_images");
    ASSERT_FALSE(parses.empty());
    // The first parse passes "null" instead of a band, so the whole page is rendered in one pass.
    EXPECT_NE(parses[0].find("null"), std::string::npos) << "one pass over the whole page: " << parses[0];

    const CRgbPicture page = PrintedPage();
    ASSERT_EQ(page.width, 400);
    ASSERT_EQ(page.height, 300);
    // The frame from (50, 50) to (350, 250), the red line along y 150, the
    // markup's square over (240, 60) to (320, 120).
    EXPECT_EQ(page.At(50, 100), kBlackPixel);
    EXPECT_EQ(page.At(200, 150), kRedPixel);
    EXPECT_EQ(page.At(150, 100), kWhitePixel);
    EXPECT_TRUE(Bluish(page.At(280, 90))) << std::hex << page.At(280, 90);
    EXPECT_FALSE(Bluish(page.At(200, 200)));
}

TEST_F(KernViewPrintTest, APlainScanPrintsInTwoColoursAndTheViewKeepsItsOwn)
{
    Show(YellowScan());
    EXPECT_EQ(Pixel(240, 120), RGB(255, 255, 0));
    PrintWith({StandInPrintAll()});

    const CRgbPicture page = PrintedPage();
    EXPECT_EQ(page.At(300, 150), kBlackPixel) << "the yellow ink prints black";
    EXPECT_EQ(page.At(100, 150), kWhitePixel);
    // Every pixel is black or white: the two-colour road prints ink black, whatever colour it has
    // on screen.
    EXPECT_EQ(Count(page, [](uint32_t p) { return p != kBlackPixel && p != kWhitePixel; }), 0);

    // The view's palette as the attach made it: the ink yellow again, the
    // paper white.
    EXPECT_EQ(m_view->GetPalette()->GetCapacity(), 256);
    Repaint();
    EXPECT_EQ(Pixel(240, 120), RGB(255, 255, 0));
    EXPECT_EQ(Pixel(80, 120), RGB(255, 255, 255));
}

TEST_F(KernViewPrintTest, EveryPageOfAPlainScanPrintsInTwoColours)
{
    Show(YellowScan(2));
    PrintWith({StandInPrintAll()});
    for (int page = 1; page <= 2; ++page)
    {
        SCOPED_TRACE(page);
        const CRgbPicture picture = PrintedPage(page);
        EXPECT_EQ(picture.At(300, 150), kBlackPixel);
        EXPECT_EQ(picture.At(100, 150), kWhitePixel);
    }
}

// An overlay raster in palette colours keeps the page in its colours.
TEST_F(KernViewPrintTest, AScanUnderAColourOverlayPrintsInColour)
{
    Show(YellowScan());
    COverlayImageRegistry* registry = GetOverlayImageRegistry();
    // Three overlays: "gone" is removed once registered, "plain" has no palette, and only
    // "coloured" has a palette and a raster size.
    const int gone = registry->Add("gone.png", 0);
    const int plain = registry->Add("plain.png", 0);
    const int coloured = registry->Add("coloured.png", 0);
    const OverlayPaletteEntry entries[] = {{255, 0, 0}, {0, 0, 255}};
    registry->FindById(coloured)->SetPalette(entries, 2);
    registry->FindById(coloured)->SetRasterSize(4, 2, 0);

    EXPECT_FALSE(m_view->HasRasterOverlay()) << "no overlay";
    m_view->RegisterOverlayImage(gone);
    registry->RemoveById(gone);
    m_view->RegisterOverlayImage(plain);
    m_view->RegisterOverlayImage(coloured);
    // HasRasterOverlay looks at the first registered overlay still in the registry. "gone" has
    // left it, so "plain" is first and draws no raster. Removing "plain" makes "coloured" first.
    EXPECT_FALSE(m_view->HasRasterOverlay()) << "the first the registry holds draws no raster";
    registry->RemoveById(plain);
    EXPECT_TRUE(m_view->HasRasterOverlay());

    PrintWith({StandInPrintAll()});
    // With a raster overlay in palette colours, the scan keeps its yellow on paper instead of
    // printing black.
    EXPECT_EQ(PrintedPage().At(300, 150), kYellowPixel);
}

// With markup a scan goes through the bands in its colours, the markup
// drawn over each band where the page puts it.
TEST_F(KernViewPrintTest, AScanWithMarkupPrintsInBandsWithTheMarkupStraightAcrossTheirEdges)
{
    // At 200 dots per inch the 4 x 3 inch page is 800 x 600 printer pixels.
    ASSERT_TRUE(StandInSetPageSetup(StandInPageSetup{1016, 762, false, 200}));
    Show(YellowScan());
    AddMarkupLine(CDPoint(0.05, 0.05), CDPoint(0.95, 0.95));
    // Without RC_BITMAP64 a device bitmap holds 65535 bytes: the 800 x 600
    // page at 8 bits a pixel takes 8 bands of 75 rows.
    control.onPrePrintView = [&](int) {
        StandInSetDeviceCaps(JobPrinter(), RASTERCAPS,
                             GetDeviceCaps(JobPrinter(), RASTERCAPS) & ~RC_BITMAP64);
    };
    const auto calls = CallsOf([&] { PrintWith({StandInPrintAll()}); });
    // One pan per band, eight in all.
    EXPECT_EQ(CountOf(calls, "vui_pan"), 8);

    const CRgbPicture page = PrintedPage();
    ASSERT_EQ(page.width, 800);
    ASSERT_EQ(page.height, 600);
    EXPECT_EQ(page.At(600, 300), kYellowPixel) << "in colour";
    std::vector<int> bandsInked(8, 0);
    double worst = 0.0;
    // Rows 40 to 559 are the rows the markup line crosses. Every one of them must show some blue.
    for (int y = 40; y < 560; ++y)
    {
        int left = 0;
        while (left < page.width && !Bluish(page.At(left, y)))
            ++left;
        ASSERT_LT(left, page.width) << "no markup on row " << y;
        int right = left;
        while (right + 1 < page.width && Bluish(page.At(right + 1, y)))
            ++right;
        // The band a row belongs to: row 300 lies in band 4, which covers rows 300 to 374.
        ++bandsInked[static_cast<size_t>(y / 75)];
        // The line runs from (40, 570) to (760, 30).
        const double expected = 40.0 + (570.0 - (y + 0.5)) * 720.0 / 540.0;
        // The middle of the blue run from left to right, taken at pixel centres, against the
        // expected x.
        worst = std::max(worst, std::fabs((left + right + 1) / 2.0 - expected));
    }
    // A run shifted by more than 1.5 pixels on any row means a band drew the markup out of place.
    EXPECT_LE(worst, 1.5) << "the markup leaves its line at a band's edge";
    EXPECT_THAT(bandsInked, testing::Each(testing::Gt(0)));
}

TEST_F(KernViewPrintTest, ARasterNeedingAsManyBandsAsRowsAbortsTheJob)
{
    Show(YellowScan(2));
    AddMarkupLine(CDPoint(0.1, 0.1), CDPoint(0.9, 0.9));
    // A page one row high: one band is already as many as its rows.
    control.onPrePrintView = [&](int) { StandInSetDeviceCaps(JobPrinter(), VERTRES, 1); };
    const auto calls = CallsOf([&] { PrintWith({StandInPrintAll()}); });

    ASSERT_EQ(StandInMessageBoxes().size(), 1u) << "the second page is not visited";
    EXPECT_EQ(StandInMessageBoxes()[0].text,
              "Print aborted:  The desired output is too large for the memory of the printer or computer.");
    EXPECT_EQ(StandInMessageBoxes()[0].caption, "KeplanX Control");
    // The only renders are of the 320 x 240 window viewport. No page was rendered for the printer.
    EXPECT_THAT(Named(calls, "vui_parse_images"), testing::Each(testing::HasSubstr("(0,0,320,240)")))
        << "only the view's repaint renders";
    EXPECT_EQ(CountOf(calls, "vui_attachPageNumber"), 0);
    EXPECT_TRUE(PrintedFiles().empty());
    EXPECT_EQ(Matching(log, "ViewPrinted").size(), 1u);
    EXPECT_EQ(m_view->GetCurrentPage(), 1);
    // After the abort the view is back on page 1 and no longer printing.
    EXPECT_FALSE(m_view->IsPrinting());
}

TEST_F(KernViewPrintTest, ASmallRasterIsEnlargedBeforeItIsFitted)
{
    struct Case
    {
        const char* paper;
        int resolution;
        int width, height;    // the raster's pixels
        const char* rendered; // the viewport the raster is rendered in
        int top, bottom;      // its ink on the page, rows
    } cases[] = {
        // 90 x 60 pixels at 200 dots per inch: 350 rows, 525 columns.
        {"0 0 0.45 0.3", 200, 90, 60, "(0,0,525,350)", 17, 283},
        // At 600 the rule would give no rows: the raster keeps its 60.
        {"0 0 0.1 0.1", 600, 60, 60, "(0,0,60,60)", 0, 300},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.paper);
        log.clear();
        std::filesystem::remove_all(m_output);
        std::filesystem::create_directories(m_output);
        // RasterRows(height, {0, width}) gives rows with no paper run followed by a full row of
        // ink, so the whole raster is inked.
        Show("ktd 1\npaper " + std::string(c.paper) + "\nresolution " + std::to_string(c.resolution) +
             "\npage\nimage bilevel\nraster " + c.paper + " " + std::to_string(c.width) + " " +
             std::to_string(c.height) + "\n" + RasterRows(c.height, {0, c.width}));
        const auto calls = CallsOf([&] { PrintWith({StandInPrintAll()}); });
        // The raster is rendered in the enlarged viewport the case gives, which is larger than its
        // own pixels.
        EXPECT_THAT(Named(calls, "vui_resize_viewport"),
                    testing::Contains(testing::HasSubstr(std::string(", ") + c.rendered + ")")));
        const CRgbPicture page = PrintedPage();
        ASSERT_EQ(page.height, 300);
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < page.height; ++y)
            if (page.At(200, y) == kBlackPixel)
                bottom = y + 1, top = top < 0 ? y : top;
        // The 0.45 x 0.3 inch raster is 1.5 times as wide as high. Fitted across the 400-pixel
        // page it is 266.7 rows high, centred from row 16.7 to 283.3. The square raster of the
        // second case fills the height, rows 0 to 300.
        EXPECT_NEAR(top, c.top, 1);
        EXPECT_NEAR(bottom, c.bottom, 1);
    }
}

TEST_F(KernViewPrintTest, AScanWithoutWidthPrintsNothingOfIt)
{
    // An inch-wide pixel on paper a thousandth of an inch wide.
    Show("ktd 1\npaper 0 0 0.01 1\npage\nimage bilevel\nraster 0 0 1 1 1 1\nrow 0001\n");
    PrintWith({StandInPrintAll()});
    const CRgbPicture page = PrintedPage();
    // An inch-wide pixel on paper a thousandth of an inch wide prints nothing, yet the job still
    // ends with ViewPrinted.
    EXPECT_EQ(Count(page, [](uint32_t p) { return p != kWhitePixel; }), 0);
    EXPECT_EQ(Matching(log, "ViewPrinted").size(), 1u);
}

TEST_F(KernViewPrintTest, ScaleToGrayPrintsInFullDrawAndComesBack)
{
    Show(YellowScan());
    m_view->SetRasterMode(3);
    Paint();
    const auto calls = CallsOf([&] { PrintWith({StandInPrintAll()}); });
    const auto modes = Named(calls, "vui_set_draw_mode");
    ASSERT_GE(modes.size(), 2u);
    // The draw mode is set to 1 for the print before anything is rendered, and the last switch
    // restores 3.
    EXPECT_THAT(modes.front(), testing::EndsWith(", 1)"));
    EXPECT_THAT(modes.back(), testing::EndsWith(", 3)"));
    const auto firstParse =
        std::find_if(calls.begin(), calls.end(),
                     [](const std::string& c) { return c.rfind("vui_parse_images(", 0) == 0; });
    ASSERT_NE(firstParse, calls.end());
    EXPECT_LT(std::find(calls.begin(), calls.end(), modes.front()), firstParse);
    // The viewport is back in the mode set before printing.
    EXPECT_EQ(m_view->GetViewport()->GetDrawMode(), 3);
}

TEST_F(KernViewPrintTest, ABandThePrinterRefusesEndsTheJobWithAMessage)
{
    Show(YellowScan(2));
    AddMarkupLine(CDPoint(0.1, 0.1), CDPoint(0.9, 0.9));
    control.onPrePrintView = [&](int)
    {
        StandInSetDeviceCaps(JobPrinter(), RASTERCAPS,
                             GetDeviceCaps(JobPrinter(), RASTERCAPS) & ~RC_BITMAP64);
        // The first band transfer is refused, so the job stops before any pan to a second band.
        StandInFailPrinterTransfers(1, ERROR_NOT_ENOUGH_MEMORY);
    };
    const auto calls = CallsOf([&] { PrintWith({StandInPrintAll()}); });
    ASSERT_EQ(StandInMessageBoxes().size(), 1u);
    EXPECT_EQ(StandInMessageBoxes()[0].text, "File to big for printing.");
    EXPECT_EQ(CountOf(calls, "vui_pan"), 0) << "no band after the refused one";
    EXPECT_EQ(CountOf(calls, "vui_attachPageNumber"), 0) << "no page after it";
    EXPECT_TRUE(PrintedFiles().empty());
    EXPECT_EQ(Matching(log, "ViewPrinted").size(), 1u);
    // LastBlitGood reads true again once the job has ended.
    EXPECT_TRUE(m_view->LastBlitGood());
}

TEST_F(KernViewPrintTest, PageExtentsInRasterPixelsOrInClipUnits)
{
    ASSERT_EQ(OpenView(WriteDocument("sheet.ktd", YellowScan())), 1);
    CDRect extents;
    double resolution = 0.0;
    // Before the first paint there is nothing attached to report extents from.
    EXPECT_FALSE(m_view->GetPageExtents(1, extents, &resolution)) << "not attached yet";
    Paint();
    ASSERT_TRUE(m_view->GetPageExtents(1, extents, &resolution));
    // With a resolution pointer, the extents come in raster pixels: 400 x 300 at 100 dots per
    // inch.
    EXPECT_DOUBLE_EQ(resolution, 100.0);
    EXPECT_EQ(extents, CDRect(CDPoint(0.0, 0.0), CDPoint(400.0, 300.0)));
    ASSERT_TRUE(m_view->GetPageExtents(1, extents, nullptr));
    // Without the pointer, they come in clip units: 4000 x 3000 here, ten times the pixel extents.
    EXPECT_EQ(extents, CDRect(CDPoint(0.0, 0.0), CDPoint(4000.0, 3000.0)));
}

TEST_F(KernViewPrintTest, AfterPrintingTheViewShowsWhatItShowedBefore)
{
    Show(VectorPages(2));
    m_view->NextPage();
    Paint();
    m_view->ZoomIn();
    // A black screen background set before printing. The printed pages below must still be white.
    m_view->SetBackgroundColor(RGB(0, 0, 0), 1);
    Paint();
    // The window, clip, zoom flags, command and client size are recorded before printing. The
    // checks after the repaint compare against each of them.
    const std::vector<COLORREF> before = WindowPixels();
    double clipBefore[4] = {};
    ASSERT_TRUE(m_view->GetPaperClip(clipBefore));
    const int zoomFlags = m_view->GetZoomFlags();
    const int command = m_view->GetCurrentCommand();
    const SIZE client = m_view->GetClientSize();

    PrintWith({StandInPrintAll()});
    ASSERT_EQ(Matching(log, "ViewPrinted").size(), 1u);
    // The pages print on white, the ink black.
    const CRgbPicture first = PrintedPage(1);
    EXPECT_EQ(first.At(10, 10), kWhitePixel);
    EXPECT_EQ(first.At(50, 100), kBlackPixel) << "the frame";
    const CRgbPicture second = PrintedPage(2);
    EXPECT_EQ(second.At(10, 10), kWhitePixel);
    EXPECT_EQ(second.At(200, 150), kBlackPixel) << "the diagonal";

    Repaint();
    EXPECT_EQ(m_view->GetCurrentPage(), 2);
    double clipAfter[4] = {};
    ASSERT_TRUE(m_view->GetPaperClip(clipAfter));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(clipAfter[i], clipBefore[i], 1e-9) << i;
    EXPECT_EQ(m_view->GetZoomFlags(), zoomFlags);
    EXPECT_EQ(m_view->GetCurrentCommand(), command);
    EXPECT_EQ(m_view->GetClientSize().cx, client.cx);
    EXPECT_EQ(m_view->GetClientSize().cy, client.cy);
    EXPECT_EQ(WindowPixels(), before);
}

TEST_F(KernViewPrintTest, ACancelInPrePrintViewPrintsNothing)
{
    Show(kVectorPage);
    const int objects = LiveObjectsAfterADialog();
    // The control cancels inside PrePrintView, so the job stops before anything is printed.
    control.cancelPrint = true;
    PrintWith({StandInPrintAll()});
    EXPECT_EQ(Matching(log, "PrePrintView").size(), 1u);
    EXPECT_TRUE(Matching(log, "ViewPrinted").empty());
    EXPECT_TRUE(PrintedFiles().empty());
    ASSERT_NE(m_view->GetPrintDialog(), nullptr) << "the printer chosen is kept";
    // The chosen printer is kept in the dialog record, but its context is released.
    EXPECT_EQ(m_view->GetPrintDialog()->hDC, nullptr);
    EXPECT_EQ(StandInLiveObjectCount(), objects);
}

TEST_F(KernViewPrintTest, JobsAndACancelledDialogLeaveNoContextBehind)
{
    Show(kVectorPage);
    const int objects = LiveObjectsAfterADialog();
    PrintWith({StandInPrintAll()});
    Paint();
    ASSERT_NE(m_view->GetPrintDialog(), nullptr);
    EXPECT_EQ(m_view->GetPrintDialog()->hDC, nullptr) << "the job's context went with the job";
    EXPECT_EQ(StandInLiveObjectCount(), objects);
    // A quick print of the current page, with no dialog. Together with the dialog print above it,
    // it makes the two files counted below. The cancelled dialog adds none.
    m_view->Print(true, true);
    Paint();
    EXPECT_EQ(StandInLiveObjectCount(), objects);
    PrintWith({StandInCancel()});
    Paint();
    EXPECT_EQ(PrintedFiles().size(), 2u);
    EXPECT_EQ(Matching(log, "PrePrintView").size(), 2u);
    EXPECT_THAT(Matching(log, "ViewPrinted"), testing::SizeIs(2));
    EXPECT_EQ(StandInLiveObjectCount(), objects);
}

TEST_F(KernViewPrintTest, WithoutAPrinterOrAnOutputNothingIsPrintedAndTheViewStays)
{
    struct Case
    {
        const char* name;
        bool quick;
        bool unreachable;
        bool unwritable;
    } cases[] = {
        {"quick, no printer", true, true, false},
        {"dialog, no printer", false, true, false},
        {"quick, an output that cannot be written", true, false, true},
        {"dialog, an output that cannot be written", false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.clear();
        Show(kVectorPage);
        m_view->ZoomIn();
        Paint();
        const std::vector<COLORREF> before = WindowPixels();
        const int objects = LiveObjectsAfterADialog();
        // With 1 queued, the next printer context fails to be created, so no printer is reachable.
        StandInFailPrinterContexts(c.unreachable ? 1 : 0);
        // A folder that does not exist gives the printer nowhere to write its file.
        if (c.unwritable)
            StandInSetPrinterOutputDirectory((m_root / "no such folder").c_str());
        const auto calls = CallsOf(
            [&]
            {
                if (!c.quick)
                    StandInScriptCommonDialog(StandInCommonDialog::Print, {StandInPrintAll()});
                m_view->Print(c.quick, true);
            });
        // Put back before the checks, so the next case and TearDown see the usual output folder.
        StandInSetPrinterOutputDirectory(m_output.c_str());
        EXPECT_EQ(CountOf(calls, "vui_parse_images"), 0);
        EXPECT_EQ(CountOf(calls, "vui_resize_viewport"), 0);
        // An unwritable output still gets a printer context, so PrePrintView runs. An unreachable
        // printer gets no PrePrintView.
        EXPECT_EQ(Matching(log, "PrePrintView").size(), c.unreachable ? 0u : 1u)
            << "PrePrintView only with a printer";
        EXPECT_TRUE(Matching(log, "ViewPrinted").empty());
        EXPECT_TRUE(PrintedFiles().empty());
        EXPECT_FALSE(m_view->IsPrinting());
        EXPECT_EQ(StandInLiveObjectCount(), objects);
        Repaint();
        // The window is exactly as it was, zoom included.
        EXPECT_EQ(WindowPixels(), before);
    }
}

TEST_F(KernViewPrintTest, APrintAskedForWhileOneRunsIsRefused)
{
    Show(kVectorPage);
    control.onPrePrintView = [&](int)
    {
        // Both prints asked for inside PrePrintView are refused while the job runs, as is the one
        // asked for from inside the dialog.
        m_view->Print(false, false);
        m_view->Print(true, true);
    };
    const size_t reports = StandInScriptReport().size();
    PrintWith({StandInCall([&](HWND) { m_view->Print(true, true); }), StandInPrintAll()});
    EXPECT_EQ(Matching(log, "PrePrintView").size(), 1u);
    EXPECT_EQ(Matching(log, "ViewPrinted").size(), 1u);
    EXPECT_EQ(PrintedFiles().size(), 1u);
    // The script report did not grow, so no second dialog ran.
    EXPECT_EQ(StandInScriptReport().size(), reports) << "no second dialog ran";

    // Once the job ended a print starts again.
    control.onPrePrintView = nullptr;
    m_view->Print(true, true);
    EXPECT_EQ(PrintedFiles().size(), 2u);
}

TEST_F(KernViewPrintTest, AContainerThatEndsTheViewInPrePrintViewEndsTheJob)
{
    Show(kVectorPage);
    LiveObjectsAfterADialog();
    CloseView();
    const int objects = StandInLiveObjectCount();
    Show(kVectorPage);
    control.onPrePrintView = [&](int) { CloseView(); };
    StandInScriptCommonDialog(StandInCommonDialog::Print, {StandInPrintAll()});
    m_view->Print(false, false);
    // Closing the view inside PrePrintView ends the job: the view is gone and no file is written.
    EXPECT_EQ(m_view, nullptr);
    EXPECT_TRUE(PrintedFiles().empty());
    // The count is taken after one dialog and a closed view, so objects shared by dialogs are not
    // mistaken for leaks.
    EXPECT_EQ(StandInLiveObjectCount(), objects) << "the printer's context went with the view";
}

TEST_F(KernViewPrintTest, ABandOutsideThePageIsSkippedAndThePrintersPaletteStays)
{
    Show(YellowScan());
    HDC printer = StandInCreatePrinterDC((m_output / "band.pdf").c_str(), kDotsPerInch, 1016, 762);
    ASSERT_NE(printer, nullptr);
    // The printer's palette before any band, compared after each RenderPrintBand.
    const HGDIOBJ palette = GetCurrentObject(printer, OBJ_PAL);
    const RECT band = {0, 0, 400, 100};

    const auto inside = CallsOf([&] { EXPECT_TRUE(m_view->RenderPrintBand(printer, band)); });
    // A band inside the page renders once and leaves the printer's palette selected as it was.
    EXPECT_EQ(CountOf(inside, "vui_parse_images"), 1);
    EXPECT_EQ(GetCurrentObject(printer, OBJ_PAL), palette);

    // The view far below the page.
    const RECT down = {0, 100000, 0, 0};
    vui_pan(m_view->GetViewport()->GetHandle(), &down);
    RECT clip = {0, 0, 0, 0};
    m_view->GetViewport()->GetClipSize(&clip);
    // The pan puts the clip's top past kClipSpan, below the page.
    ASSERT_GT(clip.top, CKernView::kClipSpan);
    const auto outside = CallsOf([&] { EXPECT_TRUE(m_view->RenderPrintBand(printer, band)); });
    // A band outside the page is skipped without a render, and RenderPrintBand still returns true.
    EXPECT_EQ(CountOf(outside, "vui_parse_images"), 0);
    EXPECT_EQ(GetCurrentObject(printer, OBJ_PAL), palette);
    DeleteDC(printer);
}

TEST_F(KernViewPrintTest, ThePrintCommandPrintsTheCurrentPage)
{
    Show(VectorPages(3));
    m_view->NextPage();
    Paint();
    StandInScriptCommonDialog(StandInCommonDialog::Print, {StandInPrintSelection()});
    SendMessageA(m_view->m_hWnd, WM_COMMAND, ID_PRINT, 0);
    const auto flags = Matching(log, "PrePrintView");
    ASSERT_EQ(flags.size(), 1u);
    // ID_PRINT asks for the current page: the flags carry PD_SELECTION, and the dialog's selection
    // is taken.
    EXPECT_EQ(flags[0], "PrePrintView " + std::to_string(PD_RETURNDC | PD_SELECTION));
    // The second page only: its diagonal.
    const CRgbPicture page = PrintedPage();
    EXPECT_EQ(page.At(200, 150), kBlackPixel);
    // No second PNG exists, so only one page was printed.
    EXPECT_FALSE(std::filesystem::exists(PrintedFiles()[0] + ".2.png"));
    // After the command the current tool is the select tool.
    EXPECT_EQ(m_view->GetCurrentToolCommand(), ID_SELECT_TOOL);
}

TEST_F(KernViewPrintTest, APageThatFailsToLoadIsNotPrintedUnderItsNumber)
{
    UseFailingPageLoader();
    Show(VectorPages(3), "sheet.kpf");
    StandInClearRecords();
    PrintWith({StandInPrintAll()});
    // The first page, then the third: the first page's frame is not printed
    // again in the second's place.
    EXPECT_EQ(PrintedPage(1).At(50, 100), kBlackPixel) << "the frame";
    const CRgbPicture second = PrintedPage(2);
    EXPECT_EQ(second.At(200, 150), kBlackPixel) << "the third page's diagonal";
    EXPECT_EQ(second.At(50, 100), kWhitePixel);
    EXPECT_FALSE(std::filesystem::exists(PrintedFiles()[0] + ".3.png"));
    // The failed page raises one message box.
    EXPECT_EQ(StandInMessageBoxes().size(), 1u);
    Repaint();
    // After the job the view shows page 1 again.
    EXPECT_EQ(m_view->GetCurrentPage(), 1);
}

TEST_F(KernViewPrintTest, AQuickPrintPrintsTheCurrentPageWithoutADialog)
{
    Show(VectorPages(3));
    m_view->NextPage();
    Paint();
    const size_t reports = StandInScriptReport().size();
    m_view->Print(true, true);
    EXPECT_EQ(StandInScriptReport().size(), reports) << "no dialog ran";
    EXPECT_THAT(Matching(log, "PrePrintView"),
                testing::ElementsAre("PrePrintView " + std::to_string(PD_RETURNDEFAULT | PD_RETURNDC)));
    EXPECT_EQ(PrintedPage().At(200, 150), kBlackPixel) << "the second page's diagonal";
    EXPECT_FALSE(std::filesystem::exists(PrintedFiles()[0] + ".2.png"));
}

// Each road's file is a PDF that other programs read as it was printed.
TEST_F(KernViewPrintTest, EachRoadGivesAPdfThatOtherProgramsRead)
{
    struct Case
    {
        const char* name;
        std::string document;
        bool markup;
        bool small; // device bitmaps of 65535 bytes
    } cases[] = {
        {"direct", kVectorPage, true, false},
        {"whole", YellowScan(), false, false},
        {"bands", YellowScan(), true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_output);
        std::filesystem::create_directories(m_output);
        Show(c.document);
        if (c.markup)
            AddMarkupLine(CDPoint(0.1, 0.1), CDPoint(0.9, 0.9));
        control.onPrePrintView = [&](int)
        {
            if (c.small)
                StandInSetDeviceCaps(JobPrinter(), RASTERCAPS,
                                     GetDeviceCaps(JobPrinter(), RASTERCAPS) & ~RC_BITMAP64);
        };
        PrintWith({StandInPrintAll()});
        const std::vector<std::string> files = PrintedFiles();
        ASSERT_EQ(files.size(), 1u);
        // qpdf checks the file's structure.
        EXPECT_TRUE(RunOutside({"qpdf", "--check", files[0]}));
        CRgbPicture rendered;
        // The rendered PDF is compared ink for ink with the PNG the printer kept. InkApart runs in
        // both directions, so neither picture has ink the other lacks.
        ASSERT_TRUE(RenderPdfPage(files[0], kDotsPerInch, 1, rendered));
        const CRgbPicture printed = PrintedPage();
        ASSERT_EQ(rendered.width, printed.width);
        ASSERT_EQ(rendered.height, printed.height);
        EXPECT_EQ(InkApart(printed, rendered), 0);
        EXPECT_EQ(InkApart(rendered, printed), 0);
    }
}

// A two-colour raster sharing its page with vector lines keeps its own
// colour on every road: the screen, straight onto the printer (a vector
// page), and the file other programs read.
TEST_F(KernViewPrintTest, AScanUnderVectorLinesPrintsInItsOwnColour)
{
    Show(YellowScanUnderLines());
    EXPECT_EQ(Pixel(240, 60), RGB(255, 255, 0)) << "the screen";
    EXPECT_EQ(Pixel(80, 60), RGB(255, 255, 255));
    PrintWith({StandInPrintAll()});

    const CRgbPicture page = PrintedPage();
    ASSERT_EQ(page.width, 400);
    EXPECT_EQ(page.At(300, 60), kYellowPixel) << std::hex << page.At(300, 60);
    EXPECT_EQ(page.At(300, 240), kYellowPixel);
    EXPECT_EQ(page.At(100, 60), kWhitePixel);
    EXPECT_EQ(page.At(100, 150), kRedPixel);
    EXPECT_EQ(page.At(300, 150), kRedPixel) << "the line over the scan";
    EXPECT_TRUE(Bluish(page.At(100, 100)));
    // No pixel prints black: this page does not take the two-colour road that turns ink black.
    EXPECT_EQ(Count(page, [](uint32_t p) { return p == kBlackPixel; }), 0) << "nothing prints black";

    CRgbPicture rendered;
    ASSERT_TRUE(RenderPdfPage(PrintedFiles()[0], kDotsPerInch, 1, rendered));
    ASSERT_EQ(rendered.width, 400);
    EXPECT_EQ(rendered.At(300, 60), kYellowPixel) << std::hex << rendered.At(300, 60);
    // The file other programs read keeps the scan's yellow and the lines' red as well.
    EXPECT_EQ(rendered.At(100, 150), kRedPixel) << std::hex << rendered.At(100, 150);
    EXPECT_EQ(rendered.At(100, 60), kWhitePixel);
}

// A window of the test's own that the job's pumps paint: it reads the
// progress window each time, as a person looking at the screen would, and
// presses Cancel (or does what it is given) when the job shows the page it
// waits for.
struct CProgressWatcher
{
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Messages that arrive before the constructor stores this pointer find null and go to
        // DefWindowProcA.
        auto* self = reinterpret_cast<CProgressWatcher*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (message != WM_PAINT || self == nullptr)
            return DefWindowProcA(hwnd, message, wParam, lParam);
        PAINTSTRUCT paint;
        // BeginPaint and EndPaint validate the window, so this WM_PAINT is handled once. The
        // InvalidateRect at the end arms the next one.
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        // Once between two stretches of the job's work (the kernel calls
        // made in between tell them apart).
        const int calls = StandInKernelCallCount();
        HWND progress = FindWindowA(CPrintProgress::kClassName, nullptr);
        // A paint counts only when the kernel call count has changed since the last counted paint,
        // so repeated pumps between two stretches of work count once.
        if (progress != nullptr && calls != self->calls)
        {
            ++self->paints;
            // Stays false once the progress window's owner is seen disabled at any counted paint.
            self->ownerEnabled = self->ownerEnabled && IsWindowEnabled(GetWindow(progress, GW_OWNER));
            char text[64] = "";
            HWND label = GetWindow(progress, GW_CHILD);
            GetWindowTextA(label, text, sizeof text);
            // A text is recorded only when it differs from the last recorded one, so a page shown
            // over many paints appears once.
            if (self->texts.empty() || self->texts.back() != text)
                self->texts.push_back(text);
            // seen counts only the paints that show cancelAt. The action fires on the
            // cancelSeen-th of them, and clearing cancelAt keeps it from firing again.
            if (self->cancelAt == text && ++self->seen == self->cancelSeen)
            {
                self->cancelAt.clear();
                if (self->act)
                    self->act();
                else
                    PostMessageA(GetWindow(label, GW_HWNDNEXT), BM_CLICK, 0, 0);
            }
            self->calls = calls;
        }
        // Painted again at the job's next pump.
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }

    CProgressWatcher(std::string cancel, int times, std::function<void()> instead = nullptr)
        : cancelAt(std::move(cancel)), cancelSeen(times), act(std::move(instead))
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = Proc;
        windowClass.lpszClassName = "ProgressWatcher";
        RegisterClassA(&windowClass);
        // A small visible popup of the test's own, painted when the job pumps messages.
        hwnd = CreateWindowExA(0, "ProgressWatcher", "", WS_POPUP | WS_VISIBLE, 500, 500, 20, 20, nullptr,
                               nullptr, nullptr, nullptr);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Validated at once, so it does not paint before Watch arms it.
        ValidateRect(hwnd, nullptr);
    }
    ~CProgressWatcher() { DestroyWindow(hwnd); }

    // From the job's start on.
    void Watch() { InvalidateRect(hwnd, nullptr, FALSE); }

    HWND hwnd = nullptr;
    // Cancel when this text was seen so many times.
    std::string cancelAt;
    int cancelSeen = 1;
    std::function<void()> act;
    int seen = 0;
    // -1 means no paint has been counted yet.
    int calls = -1;
    std::vector<std::string> texts;
    int paints = 0;
    bool ownerEnabled = true;
};

// The job tells its page in a window of its own that keeps painting, and
// its Cancel ends the job between pages or bands with nothing written.
TEST_F(KernViewPrintTest, TheJobShowsItsPageAndItsCancelLeavesNoFile)
{
    struct Case
    {
        const char* name;
        std::string document;
        std::vector<StandInStep> steps;
        std::string cancelAt; // empty: never
        std::vector<std::string> texts;
        bool bands; // cancelled at the second band
    } cases[] = {
        {"whole job", VectorPages(3), {StandInPrintAll()}, "", {"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"}, false},
        {"pages 2-3", VectorPages(3), {StandInPrintRange(2, 3)}, "", {"Page 1 of 2", "Page 2 of 2"}, false},
        {"cancelled", VectorPages(3), {StandInPrintAll()}, "Page 2 of 3", {"Page 1 of 3", "Page 2 of 3"}, false},
        {"cancelled in bands", YellowScan(), {StandInPrintAll()}, "Page 1 of 1", {"Page 1 of 1"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_output);
        std::filesystem::create_directories(m_output);
        Show(c.document);
        if (c.bands)
            AddMarkupLine(CDPoint(0.1, 0.1), CDPoint(0.9, 0.9));
        // For the band case the cancel comes at the second sighting of "Page 1 of 1", that is at
        // the second band.
        CProgressWatcher watcher(c.cancelAt, c.bands ? 2 : 1);
        control.onPrePrintView = [&](int)
        {
            if (c.bands)
                StandInSetDeviceCaps(JobPrinter(), RASTERCAPS,
                                     GetDeviceCaps(JobPrinter(), RASTERCAPS) & ~RC_BITMAP64);
            // Armed in PrePrintView, so watching starts as the job starts.
            watcher.Watch();
        };
        log.clear();
        const auto calls = CallsOf([&] { PrintWith(c.steps); });
        if (c.bands)
        {
            // Only the first band was reached before the cancel: one pan.
            EXPECT_EQ(CountOf(calls, "vui_pan"), 1) << "the first of two bands only";
        }
        EXPECT_EQ(watcher.texts, c.texts);
        EXPECT_GE(watcher.paints, static_cast<int>(c.texts.size()));
        // The windows behind the progress window were disabled at some counted paint.
        EXPECT_FALSE(watcher.ownerEnabled) << "the windows behind wait for the job";
        EXPECT_EQ(FindWindowA(CPrintProgress::kClassName, nullptr), nullptr) << "gone with the job";
        // The top-level window is enabled again once the job is over.
        EXPECT_TRUE(IsWindowEnabled(GetAncestor(m_view->m_hWnd, GA_ROOT)));
        EXPECT_EQ(Matching(log, "ViewPrinted").size(), 1u);
        if (c.cancelAt.empty())
        {
            EXPECT_EQ(PrintedFiles().size(), 1u);
        }
        else
        {
            EXPECT_TRUE(PrintedFiles().empty()) << "a cancelled job leaves no file";
        }
    }
}

// Wherever the job lets the program run (its pumps between pages and
// bands, its messages), a container may end the view: the job touches it no
// more, raises no ViewPrinted and leaves no file.
TEST_F(KernViewPrintTest, AViewEndedWhileItPrintsIsNotTouchedAgain)
{
    const auto withoutBitmap64 = [&]
    {
        StandInSetDeviceCaps(JobPrinter(), RASTERCAPS,
                             GetDeviceCaps(JobPrinter(), RASTERCAPS) & ~RC_BITMAP64);
    };
    struct Case
    {
        const char* name;
        std::string document;
        const char* file;
        bool markup;
        std::function<void()> atPrePrintView;
        std::string endAt; // the page the progress window shows; empty: in a message box
        // A case that ends in a message box closes the view from the scripted box. The others
        // close it from the watcher at the endSeen-th sighting of endAt.
        int endSeen;
    } cases[] = {
        {"between two bands", YellowScan(), "sheet.ktd", true, withoutBitmap64, "Page 1 of 1", 2},
        {"between two pages", VectorPages(3), "sheet.ktd", false, nullptr, "Page 2 of 3", 1},
        {"a page that fails to load", VectorPages(3), "sheet.kpf", false, nullptr, "", 0},
        {"a page too large", YellowScan(2), "sheet.ktd", true,
         [&] { StandInSetDeviceCaps(JobPrinter(), VERTRES, 1); }, "", 0},
        {"a band the printer refuses", YellowScan(), "sheet.ktd", true,
         [&]
         {
             withoutBitmap64();
             StandInFailPrinterTransfers(1, ERROR_NOT_ENOUGH_MEMORY);
         },
         "", 0},
    };
    UseFailingPageLoader();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_output);
        std::filesystem::create_directories(m_output);
        log.clear();
        // Each case starts with "edit.mrk" closed in the markup set.
        manager.GetMarkupSet().Close("edit.mrk");
        Show(c.document, c.file);
        if (c.markup)
            AddMarkupLine(CDPoint(0.1, 0.1), CDPoint(0.9, 0.9));
        // A watcher paints at every pump: it would keep a message box's loop
        // from falling idle.
        std::optional<CProgressWatcher> watcher;
        if (c.endAt.empty())
            StandInScriptMessageBox({StandInCall([&](HWND) { CloseView(); }), StandInClick(IDOK)});
        else
            watcher.emplace(c.endAt, c.endSeen, [&] { CloseView(); });
        control.onPrePrintView = [&](int)
        {
            if (c.atPrePrintView)
                c.atPrePrintView();
            if (watcher)
                watcher->Watch();
        };
        // The watcher tells the job's stretches apart by the kernel calls.
        CallsOf([&] { PrintWith({StandInPrintAll()}); });
        // Every case ends with the view gone, no ViewPrinted and no file.
        EXPECT_EQ(m_view, nullptr) << "ended where the case says";
        EXPECT_TRUE(Matching(log, "ViewPrinted").empty());
        EXPECT_TRUE(PrintedFiles().empty()) << "a job that did not end leaves no file";
        EXPECT_EQ(FindWindowA(CPrintProgress::kClassName, nullptr), nullptr);
        // Reset before the next case. The lambda refers to this case's watcher and c, which go out
        // of scope at the end of the iteration.
        control.onPrePrintView = nullptr;
    }
}

} // namespace
