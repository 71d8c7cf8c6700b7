// The viewer window's document and paint: the build, the attach at the
// first paint, dirty and clean paints through the back buffer, paints into
// a metafile and a device that cannot copy bitmaps, the failures and their
// texts, and the band copy of printing.

#include "kern_view_testing.h"

#include "draw/draw_functions.h"
#include "kernel_calls_testing.h"
#include "kernel_status_message.h"

#include <standin.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace
{

using namespace kernviewtest;
using testing::ElementsAre;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Finds the first call whose text starts with the name followed by "(", so a call whose name is
// longer but shares the same start does not match. A missing call yields calls.size(), which lies
// past every call that is present, so an EXPECT_LT with a missing first call fails.
size_t IndexOf(const std::vector<std::string>& calls, const std::string& name)
{
    const auto found = std::find_if(calls.begin(), calls.end(),
                                    [&](const std::string& c) { return c.rfind(name + "(", 0) == 0; });
    return static_cast<size_t>(found - calls.begin());
}

// The page of kVectorPage fills the 320 x 240 view at 80 pixels an inch:
// the frame runs from (40, 40) to (280, 200), the red line along y 120.
bool RedLineShows(const std::function<COLORREF(int, int)>& pixel)
{
    // Scans column 160 from four rows above the line's row 120 to four rows below it, so a line
    // drawn a few pixels off still counts.
    for (int y = 116; y <= 124; ++y)
        if (pixel(160, y) == kRed)
            return true;
    return false;
}

TEST_F(KernViewTest, AMissingFileIsNoDocument)
{
    // A file that does not exist makes OpenView return 0 and leaves the view not drawable.
    EXPECT_EQ(OpenView((m_root / "missing.ktd").string()), 0);
    EXPECT_EQ(m_view->GetErrorText(), "Error Building Document!");
    EXPECT_FALSE(m_view->IsDrawable());
}

TEST_F(KernViewTest, TheControlsExtensionNamesTheFormatOfAPathWithADot)
{
    // Neither file's name has an extension: the kernel takes the format
    // from the control's, which the view hands it only when the path holds
    // a dot (here in a directory's name).
    std::filesystem::create_directories(m_root / "docs.d");
    // The file name has no dot, but its directory "docs.d" does, so the path as a whole holds a
    // dot.
    const std::string dotted = (m_root / "docs.d" / "sheet").string();
    std::ofstream(dotted) << kVectorPage;
    // Written under m_root with no extension at all. In the last case below, this path does not
    // attach even with "ktd" as the control's extension.
    const std::string plain = WriteDocument("sheet", kVectorPage);
    struct Case
    {
        std::string path;
        std::string extension;
        bool attached;
    } cases[] = {
        {dotted, "ktd", true},
        {dotted, "ktdx", false},
        {dotted, "", false},
        {plain, "ktd", false},
    };
    for (const Case& c : cases)
    {
        // Set before OpenView, so the build sees this case's extension.
        control.extension = c.extension;
        ASSERT_EQ(OpenView(c.path), 1);
        Paint();
        EXPECT_EQ(m_view->IsAttached(), c.attached) << c.path << " " << c.extension;
    }
}

TEST_F(KernViewTest, TheFirstPaintMakesTheMarkupSideSwitchesStorageOffThenAttachesAndRenders)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    EXPECT_FALSE(m_view->IsAttached()) << "the build attaches nothing";
    const auto calls = CallsOf([&] { Paint(); });
    ASSERT_TRUE(m_view->IsAttached());
    // The markup side is set up and storage is switched off before anything is attached. "Redraw"
    // comes after the render.
    EXPECT_THAT(log, ElementsAre("SetView", "SelectTool 0", "SetStorage 0 after tools", "Redraw"));
    // The kernel sees its storage switched off before the viewport exists, and the viewport exists
    // before the document is attached to it.
    EXPECT_LT(IndexOf(calls, "vui_setstorage"), IndexOf(calls, "vui_new_viewport"));
    EXPECT_LT(IndexOf(calls, "vui_new_viewport"), IndexOf(calls, "vui_attachDoc"));
    const std::string& viewport = calls[IndexOf(calls, "vui_new_viewport")];
    // The vui_new_viewport call must end with sizeof(HostRecord), so the record size handed to the
    // kernel matches the struct as compiled here.
    EXPECT_NE(viewport.find(", " + std::to_string(sizeof(HostRecord)) + ")"), std::string::npos)
        << "the host record as this build lays it out: " << viewport;
    EXPECT_LT(IndexOf(calls, "vui_attachDoc"), IndexOf(calls, "vui_parse_images"));
    // The first dirty paint renders twice, the back buffer once more for the
    // colours the kernel met in the first.
    EXPECT_GE(CountOf(calls, "vui_parse_images"), 2);
    // After the first paint the view is clean, so the next paint only copies.
    EXPECT_FALSE(m_view->IsDirty());
    EXPECT_EQ(m_view->GetCurrentPage(), 1);
    EXPECT_EQ(m_view->GetPageCount(), 1);

    EXPECT_TRUE(RedLineShows([&](int x, int y) { return Pixel(x, y); }));
    EXPECT_EQ(Pixel(10, 10), kWhite) << "paper outside the frame";
    EXPECT_EQ(Pixel(160, 60), kWhite) << "paper inside the frame";
    bool frame = false;
    // Looks for the frame's black left edge within four pixels either side of x 40, on row 80.
    for (int x = 36; x <= 44; ++x)
        frame = frame || Pixel(x, 80) == kBlack;
    EXPECT_TRUE(frame) << "the frame's left edge";
}

TEST_F(KernViewTest, ACleanPaintOnlyCopiesTheBackBuffer)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    Paint();
    // Scribble over the window; the copy brings the page back.
    RECT all = {0, 0, kWidth, kHeight};
    // Paints straight onto the window's DC, past the back buffer, so only a copy from the buffer
    // can bring white back.
    FillRect(m_view->ViewDC(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ASSERT_EQ(Pixel(10, 10), kBlack);
    const auto calls = CallsOf([&] { Repaint(); });
    // No render takes place: the restored page comes from the back buffer alone.
    EXPECT_EQ(CountOf(calls, "vui_parse_images"), 0);
    EXPECT_EQ(Pixel(10, 10), kWhite);
    EXPECT_TRUE(RedLineShows([&](int x, int y) { return Pixel(x, y); }));
    EXPECT_EQ(Count(log, "Redraw"), 2) << "after every paint";
}

TEST_F(KernViewTest, AMetafileGetsThePageButNoMarkup)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    Paint();
    // Blue markup over the lower left quarter of the page.
    AddMarkupRectangle(CDRect(CDPoint(0.1, 0.1), CDPoint(0.4, 0.4)), CVColor(0, 0, 255), true);
    // Refresh comes before the paint, so the markup just added is drawn rather than the old buffer
    // copied.
    m_view->Refresh();
    Paint();
    ASSERT_EQ(Pixel(60, 200), RGB(0, 0, 255)) << "the window shows the markup";

    HDC metafile = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(metafile, nullptr);
    const RECT area = {0, 0, kWidth, kHeight};
    m_view->Refresh();
    // Draw into the metafile returns 1. The window showed the markup just before, yet the metafile
    // must not carry it.
    EXPECT_EQ(m_view->Draw(m_view->m_hWnd, metafile, area), 1);
    HENHMETAFILE picture = CloseEnhMetaFile(metafile);
    ASSERT_NE(picture, nullptr);

    // Played into a bitmap of the view's size.
    HDC memory = CreateCompatibleDC(nullptr);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    // A negative height makes the DIB top-down, so GetPixel rows count downward as the window's
    // do.
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // The bitmap is filled white first, so any pixel the metafile leaves unpainted reads as paper,
    // not as undefined bits.
    FillRect(memory, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PlayEnhMetaFile(memory, picture, &area);
    EXPECT_TRUE(RedLineShows([&](int x, int y) { return GetPixel(memory, x, y); })) << "the page";
    // The window showed blue at this point, so anything other than blue means the markup was left
    // out.
    EXPECT_NE(GetPixel(memory, 60, 200), RGB(0, 0, 255)) << "no markup";
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    DeleteEnhMetaFile(picture);
}

TEST_F(KernViewTest, ADeviceThatCannotCopyBitmapsIsPaintedDirectlyAndTheTablesComeBack)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    Paint();
    CDrawFunctions* tables = m_view->GetDrawFunctions();
    ASSERT_NE(tables, nullptr);
    // Keeps the buffer table's line hook, to check afterwards that Draw put the same table back.
    const VuiDrawHook bufferLine = tables->DrawTable()[VUI_DRAW_LINE];
    HDC printer = CreateCompatibleDC(nullptr);
    // A RASTERCAPS of 0 gives the device no bitmap abilities, which sends Draw down the direct
    // road.
    ASSERT_TRUE(StandInSetDeviceCaps(printer, RASTERCAPS, 0));
    const RECT area = {0, 0, kWidth, kHeight};
    m_view->Refresh();
    const auto calls = CallsOf([&] { EXPECT_EQ(m_view->Draw(m_view->m_hWnd, printer, area), 1); });
    // The functions are set twice: once to the direct table for this device, and once back to the
    // buffer's.
    EXPECT_EQ(CountOf(calls, "vui_set_draw_functions"), 2) << "switched to direct and back";
    const size_t parse = IndexOf(calls, "vui_parse_images");
    ASSERT_LT(parse, calls.size());
    EXPECT_EQ(calls[parse].find("vui_parse_images(") + 0, 0u);
    EXPECT_NE(calls[parse].find(", 3, "), std::string::npos) << calls[parse];
    EXPECT_EQ(tables->IsDirect(), 0);
    // The window's table is the one it had before: not direct, and with the same line hook.
    EXPECT_EQ(tables->DrawTable()[VUI_DRAW_LINE], bufferLine);
    DeleteDC(printer);
}

TEST_F(KernViewTest, ADrawIntoAnEmptyRectangleLeavesTheAttachToTheFirstPaint)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    HDC metafile = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(metafile, nullptr);
    // Each rectangle is empty: zero size, zero height, and a right edge left of the left edge.
    for (const RECT& empty : {RECT{0, 0, 0, 0}, RECT{0, 0, kWidth, 0}, RECT{10, 10, 5, 40}})
    {
        // An empty Draw returns 0 and creates no viewport. The view stays drawable, so the attach
        // is left to the first paint.
        const auto calls = CallsOf([&] { EXPECT_EQ(m_view->Draw(m_view->m_hWnd, metafile, empty), 0); });
        EXPECT_EQ(CountOf(calls, "vui_new_viewport"), 0);
        EXPECT_FALSE(m_view->IsAttached());
        EXPECT_TRUE(m_view->IsDrawable());
    }
    DeleteEnhMetaFile(CloseEnhMetaFile(metafile));
    // The later repaint still attaches, because none of the empty Draws marked the document as
    // failed.
    Repaint();
    EXPECT_TRUE(m_view->IsAttached()) << m_view->GetErrorText();
    EXPECT_TRUE(RedLineShows([&](int x, int y) { return Pixel(x, y); })) << "the page";
}

TEST_F(KernViewTest, AFailedAttachShowsItsTextOnEveryPaint)
{
    // The document's line has two numbers where the other documents give four. OpenView still
    // returns 1, because the build does not load the page.
    const std::string path = WriteDocument("bad.ktd", "ktd 1\npage\nimage vector\nline 1 1\n");
    ASSERT_EQ(OpenView(path), 1) << "built, not yet loaded";
    // With a toolbar present, the failure path has one to destroy: DestroyToolBar is expected
    // exactly once below.
    control.hasToolBar = true;
    // Three paints: the first tries the attach and fails, and each of the three shows the text.
    for (int paint = 0; paint < 3; ++paint)
        Repaint();
    EXPECT_FALSE(m_view->IsAttached());
    EXPECT_FALSE(m_view->IsDrawable());
    EXPECT_EQ(m_view->GetErrorText().substr(0, 15), "File load error");
    // The attach empties them, then every paint that shows the text.
    EXPECT_EQ(Count(log, "ClearFileNames"), 4);
    // The control is told once, while it still names the file.
    EXPECT_EQ(Count(log, "ReportUndrawn"), 1);
    // The first ClearFileNames comes right after ReportUndrawn, so the control is told before its
    // file names are emptied.
    EXPECT_EQ(std::find(log.begin(), log.end(), "ReportUndrawn") + 1,
              std::find(log.begin(), log.end(), "ClearFileNames"));
    EXPECT_EQ(control.undrawnText, m_view->GetErrorText());
    EXPECT_EQ(Count(log, "DestroyToolBar"), 1);
    // No paint here is a successful render, so nothing logs Redraw.
    EXPECT_EQ(Count(log, "Redraw"), 0);
    EXPECT_EQ(Pixel(5, 5), kWhite) << "the background";
    bool text = false;
    // Looks for ink in the 16 rows around the window's middle, where the centred text lies.
    for (int x = 0; x < kWidth && !text; ++x)
        for (int y = kHeight / 2 - 8; y < kHeight / 2 + 8 && !text; ++y)
            text = Pixel(x, y) != kWhite;
    EXPECT_TRUE(text) << "the text, centred";
    // "File load error:" and its details each on a line of their own: two
    // bands of ink rows, no glyph for the line feed.
    ASSERT_NE(m_view->GetErrorText().find('\n'), std::string::npos);
    int bands = 0;
    bool previous = false;
    for (int y = 0; y < kHeight; ++y)
    {
        bool ink = false;
        for (int x = 0; x < kWidth && !ink; ++x)
            ink = Pixel(x, y) != kWhite;
        // A band starts at each inked row that follows a row without ink. Rows with no ink, ink,
        // ink, no ink, ink count as two bands.
        bands += ink && !previous ? 1 : 0;
        previous = ink;
    }
    EXPECT_EQ(bands, 2);
}

TEST_F(KernViewTest, ARasterOnlyPageSwitchesToFullDraw)
{
    const std::string raster = WriteDocument("scan.ktd", "ktd 1\npaper 0 0 4 3\npage\nimage bilevel\n"
                                                         "raster 0 0 4 3 8 6\n"
                                                         "row 0008\nrow 0008\nrow 0008\nrow 0008\nrow 0008\n"
                                                         "row 0008\n");
    struct Case
    {
        const char* what;
        std::string path;
        int drawMode;
    } cases[] = {
        {"vector", WriteDocument("page.ktd", kVectorPage), VUI_DRAW_MODE_SAMPLE},
        {"raster only", raster, VUI_DRAW_MODE_FULL},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(OpenView(c.path), 1) << c.what;
        Paint();
        ASSERT_TRUE(m_view->IsAttached()) << c.what << ": " << m_view->GetErrorText();
        // A page with vector content keeps sample draw mode. A page holding only a raster is
        // switched to full draw.
        EXPECT_EQ(m_view->GetViewport()->GetDrawMode(), c.drawMode) << c.what;
    }
}

TEST_F(KernViewTest, WithDrawingOffAPaintDrawsNothingAndThePageChangeWaits)
{
    const std::string path =
        WriteDocument("two.ktd", std::string(kVectorPage) + "page\nimage vector\nline 0 0 4 3\n");
    ASSERT_EQ(OpenView(path), 1);
    Paint();
    ASSERT_EQ(m_view->GetPageCount(), 2);
    // The page change is left pending until a paint carries it out.
    m_view->AttachPage(2);
    ASSERT_TRUE(m_view->IsPageChangePending());
    SendMessageA(m_view->m_hWnd, WM_KERNVIEW_DRAWING_OFF, 0, 0);
    // The log is cleared, so the empty checks below refer to the repaint alone.
    log.clear();
    const auto calls = CallsOf([&] { Repaint(); });
    // With drawing off, the repaint makes no kernel call, tells the control nothing and leaves the
    // page change waiting.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(m_view->IsPageChangePending());
    SendMessageA(m_view->m_hWnd, WM_KERNVIEW_DRAWING_ON, 0, 0);
    Repaint();
    EXPECT_FALSE(m_view->IsPageChangePending());
    // Once drawing is back on, one repaint completes the waiting change and logs only "Redraw".
    EXPECT_THAT(log, ElementsAre("Redraw"));
}

TEST_F(KernViewTest, AFailedRenderShowsTheLoadErrorWithTheParseStatus)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    Paint();
    // A viewport without a draw table renders nothing.
    const VuiDrawHook none[VUI_DRAW_SLOTS] = {};
    // An all-null draw table on the live viewport makes the next render fail, which exercises the
    // error path after a successful attach.
    vui_set_draw_functions(m_view->GetViewport()->GetHandle(), none);
    m_view->Refresh();
    Paint();
    std::string expected;
    KernelStatusMessage(expected, 6, 0, 14, nullptr);
    EXPECT_EQ(m_view->GetErrorText(), expected);
    EXPECT_NE(expected.find("File load error"), std::string::npos);
    EXPECT_FALSE(m_view->IsDrawable());
    // As with a failed attach, the file names are cleared when the render fails.
    EXPECT_TRUE(control.fileNamesCleared);
}

TEST_F(KernViewTest, AFileBesideTheDocumentIsFetchedThroughTheControl)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    struct Case
    {
        HRESULT result;
        bool fetched;
        const char* left;
    } cases[] = {
        {S_OK, true, "/cache/stamp.tif"},
        {S_FALSE, false, "stamp.tif"},
        {E_FAIL, false, "stamp.tif"},
    };
    for (const Case& c : cases)
    {
        control.downloadResult = c.result;
        control.downloadPath = "/cache/stamp.tif";
        // FetchRelativeFile writes the fetched path back into this buffer, so it is given
        // VUI_PATH_SIZE bytes.
        char name[VUI_PATH_SIZE] = "stamp.tif";
        EXPECT_EQ(m_view->FetchRelativeFile(name), c.fetched);
        EXPECT_STREQ(name, c.left);
    }
    // Every download request is logged ending in " 1", the flag this code passes for a file
    // relative to the document.
    EXPECT_THAT(Matching(log, "DownloadFile"), testing::Each(testing::EndsWith(" 1")))
        << "relative to the document";
}

TEST_F(KernViewTest, ABandCopyThatTheDeviceRefusesFails)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    Paint();
    HDC printer = StandInCreatePrinterDC((m_root / "band.pdf").c_str(), 100, 1000, 1000);
    ASSERT_NE(printer, nullptr);
    // The page height is used as the top of the last case's band, which puts that band just below
    // the page.
    const int pageHeight = GetDeviceCaps(printer, VERTRES);
    const int caps = GetDeviceCaps(printer, RASTERCAPS);
    const RECT source = {0, 0, kWidth, kHeight};
    struct Case
    {
        const char* what;
        int rasterCaps;
        int failures;
        int top;
        bool good;
    } cases[] = {
        {"stretched", caps | RC_STRETCHDIB, 0, 0, true},
        {"stretched, refused", caps | RC_STRETCHDIB, 1, 0, false},
        {"copied", caps & ~RC_STRETCHDIB, 0, 0, true},
        {"copied, refused", caps & ~RC_STRETCHDIB, 1, 0, false},
        {"below the page, nothing copied", caps | RC_STRETCHDIB, 1, pageHeight, true},
    };
    // Each BlitPrintBand runs inside one started document and page, as a printed band would.
    ASSERT_EQ(StartDocA(printer, nullptr), 1);
    StartPage(printer);
    for (const Case& c : cases)
    {
        StandInSetDeviceCaps(printer, RASTERCAPS, c.rasterCaps);
        StandInFailPrinterTransfers(c.failures, ERROR_NOT_ENOUGH_MEMORY);
        const RECT target = {0, c.top, kWidth, c.top + kHeight};
        EXPECT_EQ(m_view->BlitPrintBand(printer, target, source), c.good) << c.what;
        EXPECT_EQ(m_view->LastBlitGood(), c.good) << c.what;
        // Clears the queued failures, so a transfer a case did not use cannot fail the next case.
        StandInFailPrinterTransfers(0, 0);
    }
    EndPage(printer);
    EndDoc(printer);
    DeleteDC(printer);
}

TEST_F(KernViewTest, ASheetShowsZoomsScrollsAndCarriesMarkup)
{
    const std::string sheet = (m_root / "sheet.ktd").string();
    // Copied into m_root, so the view opens it beside the test's other files.
    std::filesystem::copy_file(std::filesystem::path(KEPLAN_TEST_DATA) / "kernel" / "sheet.ktd", sheet);
    ASSERT_EQ(OpenView(sheet), 1);
    Paint();
    ASSERT_TRUE(m_view->IsAttached()) << m_view->GetErrorText();
    // Samples every other pixel in each direction, which is a quarter of the window.
    const auto nonWhite = [&]
    {
        int count = 0;
        for (int y = 0; y < kHeight; y += 2)
            for (int x = 0; x < kWidth; x += 2)
                count += Pixel(x, y) != kWhite ? 1 : 0;
        return count;
    };
    const int atExtents = nonWhite();
    EXPECT_GT(atExtents, 0) << "the sheet shows";

    m_view->ZoomIn();
    Paint();
    RECT zoomed = {};
    m_view->GetViewport()->GetClipSize(&zoomed);
    // After ZoomIn, the viewport's clip spans less than kClipSpan across.
    EXPECT_LT(zoomed.right - zoomed.left, CKernView::kClipSpan);

    m_view->HScroll(SB_PAGEDOWN, 0);
    Paint();
    RECT scrolled = {};
    m_view->GetViewport()->GetClipSize(&scrolled);
    EXPECT_GT(scrolled.left, zoomed.left);
    // The horizontal scroll position follows the clip's left edge after the page-down scroll.
    EXPECT_EQ(GetScrollPos(m_view->m_hWnd, SB_HORZ), scrolled.left);

    // Back at the extents, so the markup placed around the page's middle lies under the window's
    // centre.
    m_view->ZoomExtents();
    Paint();
    AddMarkupRectangle(CDRect(CDPoint(0.45, 0.45), CDPoint(0.55, 0.55)), CVColor(0, 160, 0), true);
    m_view->Refresh();
    Paint();
    EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2), RGB(0, 160, 0)) << "the markup over the sheet";
}

} // namespace
