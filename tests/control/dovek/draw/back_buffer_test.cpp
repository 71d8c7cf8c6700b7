/*
 * Renders small .ktd pages through the kernel into a CBackBuffer and checks the resulting DIB
 * section: pixels at every depth and orientation, colour tables, when the section is kept or
 * rebuilt, size limits, clearing, blitting, object counts and failures. Session sets up a kernel,
 * a folder and a one-page-at-a-time document in a viewport. The viewport's host record points at
 * the session's palette and status word, and the draw table comes from DrawTable for the chosen
 * depth. Each rendering test calls Prepare on the buffer before Render, reads the section, and
 * compares pixels with colours worked out from the page description through PaperPoint and palette
 * lookups. The CDibSection tests at the end work on a section directly, partly without a Session.
 */
#include "draw/back_buffer.h"
#include "draw/dibloaf.h"
#include "draw/view_palette.h"
#include "vui_kernel.h"

#include "section_pixels.h"

#include <crvkrnl.h>
#include <kernel_standin.h>
#include <standin.h>

#include <gtest/gtest.h>
#include <scoped_env.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A draw table of the back buffer's own: colours through the palette, lines
// through the device interface, raster runs through the writers of one depth.
int MapColor(DrawRecord* record)
{
    HostRecord* host = record->host;
    const auto& c = record->shape.color;
    record->colorIndex = record->colorIndexCopy =
        host->palette->FindIndex(RGB(c.red & 0xFF, c.green & 0xFF, c.blue & 0xFF), 0);
    return *host->status;
}

int ReleaseColor(DrawRecord* record)
{
    return record->host->palette->Release(record->colorIndex);
}

int DrawLine(DrawRecord* record)
{
    // Selects the palette's pen for this index and width, draws the line, then selects the
    // previous object back so the pen is not left in the device context.
    HostRecord* host = record->host;
    HGDIOBJ old = SelectObject(host->dc, host->palette->GetPen(record->colorIndex, record->width));
    const auto& l = record->shape.line;
    MoveToEx(host->dc, l.x1, l.y1, nullptr);
    LineTo(host->dc, l.x2, l.y2);
    SelectObject(host->dc, old);
    return *host->status;
}

std::vector<VuiDrawHook> DrawTable(int depth)
{
    // Slots left unset stay null. Any depth other than 1 and 4 gets the 8-bit run writers.
    std::vector<VuiDrawHook> table(VUI_DRAW_SLOTS, nullptr);
    table[VUI_DRAW_SET_COLOR] = MapColor;
    table[VUI_DRAW_RELEASE_COLOR] = ReleaseColor;
    table[VUI_DRAW_LINE] = DrawLine;
    switch (depth)
    {
        case RASTER_DEPTH_1:
            table[VUI_DRAW_VERT_RUNS] = RasterVertRuns1;
            table[VUI_DRAW_HORZ_RUNS] = RasterHorzRuns1;
            table[VUI_DRAW_VERT_COLOR_RUNS] = RasterVertColorRuns1;
            table[VUI_DRAW_HORZ_COLOR_RUNS] = RasterHorzColorRuns1;
            break;
        case RASTER_DEPTH_4:
            table[VUI_DRAW_VERT_RUNS] = RasterVertRuns4;
            table[VUI_DRAW_HORZ_RUNS] = RasterHorzRuns4;
            table[VUI_DRAW_VERT_COLOR_RUNS] = RasterVertColorRuns4;
            table[VUI_DRAW_HORZ_COLOR_RUNS] = RasterHorzColorRuns4;
            break;
        default:
            table[VUI_DRAW_VERT_RUNS] = RasterVertRuns8;
            table[VUI_DRAW_HORZ_RUNS] = RasterHorzRuns8;
            table[VUI_DRAW_VERT_COLOR_RUNS] = RasterVertColorRuns8;
            table[VUI_DRAW_HORZ_COLOR_RUNS] = RasterHorzColorRuns8;
            break;
    }
    return table;
}

// A kernel showing the first page of a .ktd text in a viewport whose host
// record holds a palette and a status word, with the draw table above.
class Session
{
public:
    // The draw table is built first, in the initialiser, because the viewport is handed
    // m_table.data() further down. Palette, status, background and draw functions are all in place
    // before the document is attached. backgroundIndex is read after attaching.
    Session(const std::string& ktd, int width, int height, int capacity = 256,
            int tableDepth = RASTER_DEPTH_8, COLORREF background = kWhite)
        : m_table(DrawTable(tableDepth))
    {
        // The process id and a per-instance counter give each session its own directory, so
        // sessions in one run do not share files.
        m_directory = fs::temp_directory_path() /
                      ("back-buffer-test-" + std::to_string(::getpid()) + "-" + std::to_string(s_count++));
        fs::create_directories(m_directory);
        kernel = vui_create(0);
        EXPECT_EQ(vui_createFolder(kernel, (m_directory / "folder.dsf").c_str(), 0), 1);
        m_folder = vui_openFolder(kernel);
        std::string path = (m_directory / "page.ktd").string();
        std::ofstream(path) << ktd;
        char buffer[VUI_PATH_SIZE] = {};
        // Copies at most VUI_PATH_SIZE - 1 characters, leaving the last byte of the zeroed buffer
        // as the terminator.
        path.copy(buffer, VUI_PATH_SIZE - 1);
        char failed[VUI_PATH_SIZE] = {};
        int pages = 0;
        // A negative index means the document was not built; the kernel's last message says why.
        int index = vui_buildAutoDoc(kernel, m_folder, buffer, &pages, nullptr, 0, nullptr, failed, "", 0, 0);
        EXPECT_GE(index, 0) << StandInKernelLastMessage();
        RECT rect = {0, 0, width, height};
        // The viewport reserves space for a HostRecord as its user data, which GetUserData then
        // returns.
        viewport = std::make_unique<CVuiViewport>(vui_new_viewport(kernel, &rect, int(sizeof(HostRecord))));
        host = viewport->GetUserData();
        host->palette = &palette;
        host->status = &status;
        EXPECT_EQ(palette.Init(capacity, 1, 1), 1);
        viewport->SetBackgroundRgb(background);
        viewport->SetDrawFunctions(m_table.data());
        int load = 0, markup = 0;
        EXPECT_EQ(vui_attachDoc(kernel, viewport->GetHandle(), index, -1, &load, &markup, ""), 0)
            << StandInKernelLastMessage();
        // The background's palette index is taken from the upper 32 bits of GetBackground.
        host->backgroundIndex = int(viewport->GetBackground() >> 32);
    }
    ~Session()
    {
        // Closes in the reverse order of creation, then removes the directory, ignoring any error.
        vui_close_viewport(kernel, viewport->GetHandle());
        vui_closeFolder(kernel, m_folder, 0);
        vui_delete(kernel);
        std::error_code ignored;
        fs::remove_all(m_directory, ignored);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    VuiHandle kernel = 0;
    std::unique_ptr<CVuiViewport> viewport;
    HostRecord* host = nullptr;
    CViewPalette palette;
    int status = 0;      // the hooks' word: nonzero stops a pass
    int parseStatus = 2; // what the kernel reports of a pass

private:
    std::vector<VuiDrawHook> m_table;
    fs::path m_directory;
    VuiHandle m_folder = 0;
    // Shared by every session in the process, so each gets a distinct directory.
    static inline int s_count = 0;
};

// A page of 8 x 3 inches: a two-colour raster on its left half, a colour
// raster on its right half, each 4 x 3 pixels of an inch.
const char* const kRasterPage = "ktd 1\npaper 0 0 8 3\npage\n"
                                "image bilevel\nraster 0 0 4 3 4 3\n"
                                "row 0001FEFFFF\nrow 0002FEFFFF\nrow 0301FEFFFF\n"
                                "image colour\nraster 4 0 8 3 4 3\n"
                                "palette 255 0 0\npalette 0 255 0\npalette 0 0 255\n"
                                "row 010000 020001 010002 FFFF\nrow 040002 FFFF\nrow 010001 020000 FFFF\n";
// Expected colours per raster pixel, row 0 at the top of the page: kInk for columns 0-3, kColours
// for columns 4-7.
const char* const kInk[3] = {"X...", "XX..", "...X"};
const char* const kColours[3] = {"RGGB", "BBBB", "GRR."};

COLORREF ColourOf(char c)
{
    // '.' and any character not listed give white.
    switch (c)
    {
        case 'X':
            return kBlack;
        case 'R':
            return RGB(255, 0, 0);
        case 'G':
            return RGB(0, 255, 0);
        case 'B':
            return RGB(0, 0, 255);
        default:
            return kWhite;
    }
}

// The paper point under the centre of a device pixel, for a page of w x h
// inches shown turned by the orientation at `scale` pixels an inch.
void PaperPoint(int orientation, int x, int y, double w, double h, double scale, double& px, double& py)
{
    double deviceHeight = (orientation % 2 ? w : h) * scale;
    double u = (x + 0.5) / scale, v = (deviceHeight - (y + 0.5)) / scale;
    switch (orientation)
    {
        case 1:
            px = w - v, py = u;
            break;
        case 2:
            px = w - u, py = h - v;
            break;
        case 3:
            px = v, py = h - u;
            break;
        default:
            px = u, py = v;
            break;
    }
}

COLORREF RasterPageColour(int orientation, int x, int y)
{
    double px, py;
    // 10 pixels an inch, the scale at which ZoomExtents fits the 8 x 3 page into the 80 x 30 view
    // the test uses.
    PaperPoint(orientation, x, y, 8, 3, 10, px, py);
    // Row counts down from the top of the page. Orientation 0, pixel (5, 5) gives paper point
    // (0.55, 2.45), which is column 0, row 0: kInk[0][0], 'X', black.
    int column = int(std::floor(px)), row = int(std::floor(3 - py));
    if (row < 0 || row > 2 || column < 0 || column > 7)
        return kWhite;
    return column < 4 ? ColourOf(kInk[row][column]) : ColourOf(kColours[row][column - 4]);
}

struct BufferCase
{
    const char* what;
    int capacity;
    int force8Bits;
    int tableDepth;
    int bitsPerPixel;
};

} // namespace

TEST(BackBuffer, ARasterPageRendersThroughTheRunWritersAtEveryDepthAndOrientation)
{
    const BufferCase cases[] = {
        {"8 bits for the screen", 256, 1, RASTER_DEPTH_8, 8},
        {"4 bits for five colours", 256, 0, RASTER_DEPTH_4, 4},
        {"1 bit for black and white", 2, 0, RASTER_DEPTH_1, 1},
    };
    for (const BufferCase& c : cases)
        for (int orientation = 0; orientation < 4; ++orientation)
        {
            SCOPED_TRACE(std::string(c.what) + ", orientation " + std::to_string(orientation));
            // The viewport is 80 x 30, or 30 x 80 when turned, so the page fills it at 10 pixels
            // an inch.
            int w = orientation % 2 ? 30 : 80, h = orientation % 2 ? 80 : 30;
            Session session(kRasterPage, w, h, c.capacity, c.tableDepth);
            session.viewport->SetOrient(orientation);
            session.viewport->ZoomExtents();
            CBackBuffer buffer;
            RECT rect = {0, 0, w, h};
            ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, 0, c.force8Bits), 1);
            ASSERT_EQ(buffer.Render(rect, &session.parseStatus, 1), 1) << StandInKernelLastMessage();
            const CDibSection& section = *buffer.GetSection();
            ASSERT_EQ(section.GetBitsPerPixel(), c.bitsPerPixel);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    // Expected and actual are compared as palette indexes of nearest colours,
                    // since the 1- and 4-bit sections cannot hold every page colour.
                    int expected = session.palette.FindNearest(RasterPageColour(orientation, x, y));
                    wrong += PixelIndex(section, x, y) != expected;
                }
            EXPECT_EQ(wrong, 0);
        }
}

// Shrunk below a device pixel a source pixel, a two-colour raster comes in
// draw mode 3 as colour runs of greys: a quarter, or three quarters, of ink.
TEST(BackBuffer, AShrunkTwoColourRasterInGreysReachesEightAndOneBitSections)
{
    std::string ktd = "ktd 1\npaper 0 0 8 8\npage\nimage bilevel\nraster 0 0 8 8 8 8\n";
    for (int r = 0; r < 8; ++r)
        ktd += r % 2 ? "row 00010101FEFFFF\n" : "row 0005010101FEFFFF\n";
    const COLORREF darkGrey = RGB(64, 64, 64), lightGrey = RGB(191, 191, 191);
    const BufferCase cases[] = {
        {"8 bits", 256, 1, RASTER_DEPTH_8, 8},
        {"1 bit", 2, 0, RASTER_DEPTH_1, 1},
    };
    for (const BufferCase& c : cases)
        for (int orientation : {0, 1})
        {
            SCOPED_TRACE(std::string(c.what) + ", orientation " + std::to_string(orientation));
            Session session(ktd, 4, 4, c.capacity, c.tableDepth);
            session.viewport->SetOrient(orientation);
            session.viewport->ZoomExtents();
            ASSERT_EQ(session.viewport->SetDrawMode(VUI_DRAW_MODE_GRAY), 1);
            // At 0.5 the 8 x 8 raster covers the 4 x 4 view, so each device pixel holds 2 x 2
            // raster pixels.
            ASSERT_DOUBLE_EQ(session.viewport->GetZoomAbsolute(), 0.5);
            CBackBuffer buffer;
            RECT rect = {0, 0, 4, 4};
            ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, 0, c.force8Bits), 1);
            ASSERT_EQ(buffer.Render(rect, &session.parseStatus, 1), 1);
            const CDibSection& section = *buffer.GetSection();
            ASSERT_EQ(section.GetBitsPerPixel(), c.bitsPerPixel);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    double px, py;
                    PaperPoint(orientation, x, y, 8, 8, 0.5, px, py);
                    // Three quarters of ink on the left half of the page, a quarter on the right.
                    COLORREF grey = px < 4 ? darkGrey : lightGrey;
                    EXPECT_EQ(PixelIndex(section, x, y), session.palette.FindNearest(grey)) << x << "," << y;
                }
            if (c.bitsPerPixel == 1)
            {
                // With two palette entries, dark grey maps to index 0 and light grey to index 1,
                // the background.
                EXPECT_EQ(session.palette.FindNearest(darkGrey), 0);
                EXPECT_EQ(session.palette.FindNearest(lightGrey), 1) << "the background: skipped";
            }
        }
}

TEST(BackBuffer, ColoursTheKernelMeetsWhileRenderingGoIntoTheTableAndTheRectangleIsRenderedAgain)
{
    // The second page brings colours the first lacks, for runs and for pens.
    const std::string ktd = "ktd 1\npaper 0 0 4 1\npage\nimage colour\nraster 0 0 4 1 4 1\n"
                            "palette 255 0 0\nrow 040000 FFFF\n"
                            "page\nimage colour\nraster 0 0 4 1 4 1\n"
                            "palette 0 255 0\npalette 0 0 255\nrow 020000 020001 FFFF\n"
                            "image vector\ncolour 255 0 255\nline 0 0.45 4 0.45\n";
    // 40 x 10 pixels for a 4 x 1 inch page, 10 pixels an inch.
    Session session(ktd, 40, 10);
    CBackBuffer buffer;
    RECT rect = {0, 0, 40, 10};
    ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, 0, 1), 1);
    ASSERT_EQ(buffer.Render(rect, &session.parseStatus, 1), 1);
    EXPECT_EQ(PixelColor(*buffer.GetSection(), 5, 5), RGB(255, 0, 0));

    int load = 0, markup = 0;
    // Page number 1 reaches the second page, whose colours the assertions below check.
    ASSERT_EQ(vui_attachPageNumber(session.kernel, session.viewport->GetHandle(), 1, &load, &markup), 0);
    ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, 0, 1), 1);
    // The palette has not changed since the last preparation, so the section is not rebuilt yet.
    EXPECT_EQ(buffer.IsDirty(), 0) << "the page's colours are not known before it renders";
    int used = session.palette.GetUsedCount();
    ASSERT_EQ(buffer.Render(rect, &session.parseStatus, 1), 1);
    // Green, blue and magenta join the palette during the render.
    EXPECT_EQ(session.palette.GetUsedCount(), used + 3);
    const CDibSection& section = *buffer.GetSection();
    EXPECT_EQ(PixelColor(section, 5, 2), RGB(0, 255, 0));
    EXPECT_EQ(PixelColor(section, 35, 2), RGB(0, 0, 255));
    int lineRow = -1;
    for (int y = 0; y < 10; ++y)
        if (PixelColor(section, 20, y) == RGB(255, 0, 255))
            lineRow = y;
    EXPECT_NE(lineRow, -1) << "the pen found its colour in the table";
    // The next preparation finds the table as the palette has it.
    ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, 0, 1), 1);
    EXPECT_EQ(buffer.IsDirty(), 0);
}

TEST(BackBuffer, ARenderThatLeavesNewColoursToTheNextPreparationDrawsTheSamePixelsAfterIt)
{
    // As the view's first paint renders, prepares again and renders.
    const std::string ktd = "ktd 1\npaper 0 0 4 1\npage\nimage colour\nraster 0 0 4 1 4 1\n"
                            "palette 0 255 0\npalette 0 0 255\nrow 020000 020001 FFFF\n"
                            "image vector\ncolour 255 0 255\nline 0 0.45 4 0.45\n";
    RECT rect = {0, 0, 40, 10};
    std::vector<COLORREF> pixels[2];
    // The first pass lets the render take new colours in; the second leaves them to the next
    // Prepare, which then reports dirty. Both must end with the same pixels.
    for (bool takeNewColours : {true, false})
    {
        SCOPED_TRACE(takeNewColours ? "colours taken in by the render" : "colours left to the preparation");
        Session session(ktd, 40, 10);
        CBackBuffer buffer;
        ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, 0, 1), 1);
        const int used = session.palette.GetUsedCount();
        ASSERT_EQ(buffer.Render(rect, &session.parseStatus, 1, takeNewColours), 1);
        EXPECT_EQ(session.palette.GetUsedCount(), used + 3);
        ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, 0, 1), 1);
        EXPECT_EQ(buffer.IsDirty(), takeNewColours ? 0 : 1);
        ASSERT_EQ(buffer.Render(rect, &session.parseStatus, 1), 1);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 40; ++x)
                pixels[takeNewColours ? 0 : 1].push_back(PixelColor(*buffer.GetSection(), x, y));
    }
    EXPECT_EQ(pixels[0], pixels[1]);
    EXPECT_NE(std::count(pixels[1].begin(), pixels[1].end(), RGB(255, 0, 255)), 0);
    EXPECT_NE(std::count(pixels[1].begin(), pixels[1].end(), RGB(0, 0, 255)), 0);
}

TEST(BackBuffer, TheSectionIsKeptUntilTheRectangleThePaletteOrForceChanges)
{
    Session session("ktd 1\npage\nimage vector\n", 50, 40);
    CBackBuffer buffer;
    RECT rect = {0, 0, 50, 40};
    ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, 0, 1), 1);
    EXPECT_EQ(buffer.IsDirty(), 1) << "the first preparation makes the section";
    CDibSection* section = buffer.GetSection();
    HBITMAP bitmap = section->GetBitmap();
    // Same rectangle, same palette, no force: the section and its bitmap are kept.
    ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, 0, 1), 1);
    EXPECT_EQ(buffer.IsDirty(), 0);
    EXPECT_EQ(buffer.GetSection(), section);
    EXPECT_EQ(section->GetBitmap(), bitmap);

    struct Change
    {
        const char* what;
        RECT rect;
        int force;
        bool newColour;
    };
    // Each change makes one preparation rebuild and the next keep. The force case keeps the
    // 41-pixel height, so only force causes its rebuild.
    const Change changes[] = {
        {"a new colour", {0, 0, 50, 40}, 0, true},
        {"a new rectangle", {0, 0, 50, 41}, 0, false},
        {"force", {0, 0, 50, 41}, 1, false},
    };
    for (const Change& c : changes)
    {
        SCOPED_TRACE(c.what);
        // One colour added to the palette is enough to mark the section dirty.
        if (c.newColour)
            session.palette.FindIndex(RGB(1, 2, 3), 0);
        ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, c.rect, 1, 1, c.force, 0, 1), 1);
        EXPECT_EQ(buffer.IsDirty(), 1);
        ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, c.rect, 1, 1, 0, 0, 1), 1);
        EXPECT_EQ(buffer.IsDirty(), 0);
    }
    EXPECT_EQ(buffer.GetSection()->GetHeight(), 41);
    // The buffer's device context, a memory DC, is what the hooks draw into.
    EXPECT_EQ(session.host->dc, buffer.GetDC()) << "the kernel's hooks draw into the buffer";
    EXPECT_EQ(GetObjectType(session.host->dc), DWORD(OBJ_MEMDC));
}

TEST(BackBuffer, TheSectionsColourTableHoldsAtMostTwoHundredAndFiftySixColours)
{
    Session session("ktd 1\npage\nimage vector\n", 8, 8, 300);
    // With Init's own entries, the assertion below shows the 298 added colours fill all 300
    // places.
    for (int i = 0; i < 298; ++i)
        session.palette.FindIndex(RGB(i % 256, i / 256, 7), 0);
    ASSERT_EQ(session.palette.GetUsedCount(), 300);
    CBackBuffer buffer;
    RECT rect = {0, 0, 8, 8};
    ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, 0, 0), 1);
    const CDibSection& section = *buffer.GetSection();
    // The section's table is capped at 256 and holds the palette's first 256 entries.
    EXPECT_EQ(section.GetColorCount(), 256);
    EXPECT_EQ(std::memcmp(section.GetColorTable(), session.palette.GetRgbQuads(), 256 * sizeof(RGBQUAD)), 0);
    ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, 0, 0), 1);
    EXPECT_EQ(buffer.IsDirty(), 0);
}

TEST(BackBuffer, ATwoColourPaletteWithoutForceGivesAOneBitSectionOfTwoColours)
{
    // Palette capacity 2 and no force, so Prepare makes a 1-bit section.
    Session session("ktd 1\npage\nimage vector\n", 20, 3, 2);
    CBackBuffer buffer;
    RECT rect = {0, 0, 20, 3};
    ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, 0, 0), 1);
    CDibSection& section = *buffer.GetSection();
    EXPECT_EQ(section.GetBitsPerPixel(), 1);
    EXPECT_EQ(buffer.GetColorCount(), 2);
    DIBSECTION info{};
    ASSERT_EQ(GetObjectA(section.GetBitmap(), sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.dsBmih.biBitCount, 1);
    EXPECT_EQ(info.dsBmih.biClrUsed, 2u);
    // A positive height marks the DIB as bottom-up.
    EXPECT_GT(info.dsBmih.biHeight, 0) << "bottom-up";
    RGBQUAD table[4] = {};
    EXPECT_EQ(GetDIBColorTable(buffer.GetDC(), 0, 4, table), 2u);
    EXPECT_EQ(table[1].rgbRed, 255);

    std::memset(section.GetBits(), 0, size_t(section.BitsSize()));
    // Right and bottom are exclusive: x 2-10 and y 1-2 become index 1, everything else stays 0.
    RECT white = {2, 1, 11, 3};
    EXPECT_EQ(section.FillRect(buffer.GetDC(), white, kWhite), 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(PixelIndex(section, x, y), x >= 2 && x < 11 && y >= 1 ? 1 : 0) << x << "," << y;
    // Each fill leaves its own transparent value in the global raster target, checked after both
    // fills.
    EXPECT_EQ(GetRasterTarget().transparent, 0xFF) << "the target keeps white as its background";
    RECT black = {0, 0, 20, 2};
    // A dark grey maps to index 0, so row 1 goes back to 0 across the whole width.
    section.FillRect(buffer.GetDC(), black, RGB(20, 20, 20));
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(PixelIndex(section, x, 1), 0) << x;
    EXPECT_EQ(GetRasterTarget().transparent, 0);
}

TEST(BackBuffer, AFillOfAnotherSectionLeavesTheRasterTargetWhereItWas)
{
    std::vector<uint8_t> pixels(4 * 4, 0x11);
    // The global raster target is set to a buffer of the test's own before the fill.
    SetRasterTarget(RASTER_DEPTH_8, pixels.data(), 4, 4, 4, 3, 0, nullptr);
    CDibSection section;
    // RGBQUAD holds blue, green, red in that order, so entry 2 is red, the nearest to RGB(250, 0,
    // 0).
    RGBQUAD colours[3] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}};
    section.SetFormat(6, 2, 3, colours, 1);
    ASSERT_EQ(section.Create(nullptr), 1);
    RECT all = {0, 0, 6, 2};
    section.FillRect(nullptr, all, RGB(250, 0, 0));
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(PixelIndex(section, x, 0), 2) << x;
    // The fill leaves the target's bits and transparent value as set above, and the pixels it
    // pointed at untouched.
    EXPECT_EQ(GetRasterTarget().bits, pixels.data());
    EXPECT_EQ(GetRasterTarget().transparent, 3);
    EXPECT_EQ(pixels, std::vector<uint8_t>(16, 0x11));
}

TEST(BackBuffer, TotalSizeCountsPixelsColourTableAndHeader)
{
    struct Case
    {
        int width, height, colours, force;
        int64_t total;
    };
    // Rows are padded to 4 bytes. 8 bits give 100 bytes, 1 bit gives 13 padded to 16, 4 bits give
    // 50 padded to 52. The table is 4 bytes a colour, and 44 is added for the header. Forcing with
    // 2 colours gives 8 bits and a 1024-byte table. 40000 x 60000 is 2.4e9 bytes, beyond int32.
    const Case cases[] = {
        {100, 100, 256, 0, 100 * 100 + 1024 + 44},
        {100, 100, 2, 1, 100 * 100 + 1024 + 44},
        {100, 100, 2, 0, 16 * 100 + 8 + 44},
        {100, 100, 16, 0, 52 * 100 + 64 + 44},
        {40000, 60000, 256, 1, 40000LL * 60000 + 1024 + 44},
    };
    for (const Case& c : cases)
    {
        CDibSection section;
        EXPECT_EQ(section.SetFormat(c.width, c.height, c.colours, nullptr, c.force), 1);
        EXPECT_EQ(section.TotalSize(), c.total) << c.width << " x " << c.height << ", " << c.colours;
    }
}

TEST(BackBuffer, ARectangleWithoutPixelsOrWiderThanSixteenBitsIsRefused)
{
    Session session("ktd 1\npage\nimage vector\n", 50, 40);
    CBackBuffer buffer;
    // Refused: an empty width or height, a right or bottom before left or top, a width or height
    // of 32768, a span of 40000, and a height too large for an int.
    const RECT refused[] = {
        {0, 0, 0, 10},    {0, 0, 10, 0},    {5, 0, 4, 10},         {0, 9, 10, 3},
        {0, 0, 32768, 1}, {0, 0, 1, 32768}, {-20000, 0, 20000, 1}, {0, -2147483647, 1, 2147483647},
    };
    for (const RECT& rect : refused)
    {
        SCOPED_TRACE(std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                     std::to_string(rect.right) + "," + std::to_string(rect.bottom));
        EXPECT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, 0, 1), 0);
        EXPECT_EQ(buffer.GetSection(), nullptr);
    }
    RECT widest = {0, 0, 32767, 1};
    // 32767 is the widest accepted, and the raster target takes that width.
    EXPECT_EQ(buffer.Prepare(session.viewport.get(), nullptr, widest, 1, 1, 0, 0, 1), 1);
    EXPECT_EQ(GetRasterTarget().width, 32767);
}

TEST(BackBuffer, RenderClearsWithTheBrushOrThroughTheSectionThenParses)
{
    // A dark background, and a short vertical line from (20, 10) up to (20, 4).
    const std::string ktd = "ktd 1\npaper 0 0 4 2\npage\nimage vector\ncolour 255 255 0\nline 2 1 2 1.6\n";
    // 40 x 20 pixels for a 4 x 2 inch page, 10 pixels an inch.
    const COLORREF background = RGB(10, 20, 30);
    for (int brush : {0, 1})
    {
        SCOPED_TRACE(brush ? "brush" : "section");
        Session session(ktd, 40, 20, 256, RASTER_DEPTH_8, background);
        CBackBuffer buffer;
        RECT rect = {0, 0, 40, 20};
        ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, brush, 1), 1);
        EXPECT_EQ(buffer.GetBackgroundColor(), background);
        CDibSection& section = *buffer.GetSection();
        // 0xEE marks pixels nothing has written to since.
        std::memset(section.GetBits(), 0xEE, size_t(section.BitsSize()));
        // Without clearing and with nothing new to draw, the marked pixels stay as they are.
        EXPECT_EQ(buffer.Render(rect, &session.parseStatus, 0), 1);
        EXPECT_EQ(PixelIndex(section, 0, 0), 0xEE) << "no clearing asked";
        RECT part = {5, 3, 30, 12};
        // Clears and renders only inside `part`; pixels outside keep 0xEE.
        EXPECT_EQ(buffer.Render(part, &session.parseStatus, 1), 1);
        int backgroundIndex = session.host->backgroundIndex;
        EXPECT_EQ(PixelColor(section, 6, 4), background);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
            {
                bool inside = x >= 5 && x < 30 && y >= 3 && y < 12;
                int index = PixelIndex(section, x, y);
                if (!inside)
                    EXPECT_EQ(index, 0xEE) << x << "," << y;
                else if (x == 20 && y >= 5 && y <= 10)
                    EXPECT_EQ(PixelColor(section, x, y), RGB(255, 255, 0)) << y;
                else
                    EXPECT_EQ(index, backgroundIndex) << x << "," << y;
            }
        EXPECT_EQ(buffer.EndRender(), 1);
    }
}

TEST(BackBuffer, BlitCopiesTheRectangleToTheSamePlace)
{
    Session session("ktd 1\npaper 0 0 4 2\npage\nimage vector\ncolour 255 0 0\nline 2 0 2 2\n", 40, 20);
    CBackBuffer buffer;
    RECT rect = {0, 0, 40, 20};
    ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, 0, 1), 1);
    ASSERT_EQ(buffer.Render(rect, &session.parseStatus, 1), 1);

    BITMAPINFO info{};
    // A 32-bit top-down DIB (negative height), whose pixels read as 0x00RRGGBB.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 40, -20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t* pixels = nullptr;
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP bitmap =
        CreateDIBSection(screen, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels), nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(screen, bitmap);
    std::fill(pixels, pixels + 40 * 20, 0x123456u);
    RECT part = {15, 5, 25, 15};
    EXPECT_TRUE(buffer.Blit(screen, part));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
        {
            bool inside = x >= 15 && x < 25 && y >= 5 && y < 15;
            COLORREF c = PixelColor(*buffer.GetSection(), x, y);
            uint32_t expected =
                inside ? uint32_t(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c) : 0x123456u;
            EXPECT_EQ(pixels[y * 40 + x] & 0xFFFFFF, expected) << x << "," << y;
        }
    // The line at x = 2 inches lies at column 20.
    EXPECT_EQ(pixels[10 * 40 + 20] & 0xFFFFFF, 0xFF0000u) << "the red line";
    SelectObject(screen, old);
    DeleteObject(bitmap);
    DeleteDC(screen);
}

TEST(BackBuffer, PreparingAgainAndAgainLeavesNoObjectBehind)
{
    Session session("ktd 1\npage\nimage vector\n", 30, 20);
    int before = StandInLiveObjectCount();
    {
        CBackBuffer buffer;
        RECT rect = {0, 0, 30, 20};
        ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, 1, 0, 0, 1), 1);
        int prepared = StandInLiveObjectCount();
        for (int i = 0; i < 100; ++i)
        {
            rect.bottom = 20 + i % 3;
            // Varies the height from 20 to 22, alternates the fifth argument, and forces every
            // fifth preparation.
            ASSERT_EQ(buffer.Prepare(session.viewport.get(), nullptr, rect, 1, i % 2, i % 5 == 0, 0, 1), 1);
            ASSERT_EQ(buffer.Render(rect, &session.parseStatus, 1), 1);
        }
        EXPECT_EQ(StandInLiveObjectCount(), prepared);
    }
    session.palette.Destroy();
    // The count returns to its first value only once the buffer is destroyed and the palette's
    // objects are released.
    EXPECT_EQ(StandInLiveObjectCount(), before) << "the buffer and the palette gave back all they made";
}

TEST(BackBuffer, AFailedSectionIsTracedAndRefused)
{
    CDibSection section;
    // 70000 x 70000 at 8 bits is about 4.9e9 bytes, too large for CreateDIBSection.
    section.SetFormat(70000, 70000, 256, nullptr, 1);
    // With KEPLAN_TRACE set, the failure is written to stderr as one line ending in a newline.
    ScopedEnv listener("KEPLAN_TRACE", "1");
    testing::internal::CaptureStderr();
    EXPECT_EQ(section.Create(nullptr), 0);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(trace.rfind("CreateDIBSection() failed: GetLastError() = ", 0), 0u) << trace;
    EXPECT_EQ(trace.back(), '\n');
    EXPECT_EQ(section.GetBitmap(), nullptr);
    EXPECT_EQ(section.GetBits(), nullptr);

    Session session("ktd 1\npage\nimage vector\n", 30, 20);
    CBackBuffer buffer;
    // Render before any Prepare returns 0.
    EXPECT_EQ(buffer.Render(RECT{0, 0, 30, 20}, &session.parseStatus, 1), 0) << "nothing prepared";
    EXPECT_FALSE(buffer.Blit(nullptr, RECT{0, 0, 30, 20}));
    EXPECT_EQ(buffer.Prepare(nullptr, nullptr, RECT{0, 0, 30, 20}, 1, 1, 0, 0, 1), 0);
    // Without a palette in the host record, Prepare refuses.
    session.host->palette = nullptr;
    EXPECT_EQ(buffer.Prepare(session.viewport.get(), nullptr, RECT{0, 0, 30, 20}, 1, 1, 0, 0, 1), 0)
        << "no palette in the host record";
}
