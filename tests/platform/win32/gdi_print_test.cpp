// Printing: pages recorded as metafiles and written to PDF, read back with
// poppler's pdfinfo and pdftoppm and held to the PNG of what was drawn.

#include "gdi_test_support.h"

#include "child_process.h"
#include "outside_program.h"
#include "pdf_picture.h"
#include "scoped_env.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <pthread.h>
#include <thread>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr int kDpi = 100;
// 2 by 1.5 inches: 200 by 150 printer pixels.
constexpr int kPaperW = 508;
constexpr int kPaperH = 381;

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

std::string PagePng(const std::string& pdf, int page)
{
    return pdf + "." + std::to_string(page) + ".png";
}

CRgbPicture ReadPng(const std::string& path)
{
    CRgbPicture picture;
    EXPECT_TRUE(ReadPngPicture(path, picture)) << path;
    return picture;
}

// The PDF's page rendered at the printer's resolution.
CRgbPicture Rendered(const std::string& pdf, int page, const char* renderer = "pdftoppm")
{
    CRgbPicture picture;
    EXPECT_TRUE(RenderPdfPage(pdf, kDpi, page, picture, renderer));
    return picture;
}

struct Printer
{
    explicit Printer(const std::string& pdf) : path(pdf)
    {
        dc = StandInCreatePrinterDC(pdf.c_str(), kDpi, kPaperW, kPaperH);
    }
    ~Printer()
    {
        DeleteDC(dc);
        std::remove(path.c_str());
        for (int page = 1; page <= 4; ++page)
            std::remove(PagePng(path, page).c_str());
    }
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    std::string path;
    HDC dc = nullptr;
};

void Lines(HDC dc)
{
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 20, 20, 80, 60);
    MoveToEx(dc, 10, 100, nullptr);
    LineTo(dc, 150, 100);
    for (int x = 100; x < 190; x += 6)
    {
        MoveToEx(dc, x, 10, nullptr);
        LineTo(dc, x, 90);
    }
}

// A highlight as the markup draws it: the brush merged through a mask that
// is white where the highlight covers (checkered here), ROP 0xE20746.
void Highlight(HDC dc)
{
    std::vector<uint8_t> rows(16 * 4, 0);
    for (int y = 0; y < 16; ++y)
        rows[size_t(y) * 4] = rows[size_t(y) * 4 + 1] = (y % 2) ? 0xAA : 0x55;
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
    std::vector<uint8_t> words;
    for (int y = 0; y < 16; ++y)
    {
        words.push_back(rows[size_t(y) * 4]);
        words.push_back(rows[size_t(y) * 4 + 1]);
    }
    SetBitmapBits(mask, LONG(words.size()), words.data());
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, mask);
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    HGDIOBJ oldBrush = SelectObject(dc, yellow);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    StretchBlt(dc, 96, 20, 64, 64, memory, 0, 0, 16, 16, 0x00E20746);
    SelectObject(dc, oldBrush);
    DeleteObject(yellow);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(mask);
}

void XorTwice(HDC dc)
{
    HBRUSH band = CreateSolidBrush(RGB(0, 200, 255));
    RECT r{0, 110, 200, 130};
    FillRect(dc, &r, band);
    DeleteObject(band);
    int old = SetROP2(dc, R2_XORPEN);
    for (int pass = 0; pass < 2; ++pass)
    {
        MoveToEx(dc, 0, 120, nullptr);
        LineTo(dc, 200, 120);
    }
    SetROP2(dc, old);
}

} // namespace

TEST(GdiPrint, PagesAreWhatWasDrawn)
{
    StandInKeepPrintedPages(TRUE);
    Printer printer(GdiTempPath("gdi-print-pages.pdf"));
    ASSERT_NE(printer.dc, nullptr);
    DOCINFOA info{sizeof(DOCINFOA), "Pages", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(printer.dc, &info), 0);
    ASSERT_GT(StartPage(printer.dc), 0);
    Lines(printer.dc);
    ASSERT_GT(EndPage(printer.dc), 0);
    ASSERT_GT(StartPage(printer.dc), 0);
    Lines(printer.dc);
    XorTwice(printer.dc);
    Highlight(printer.dc);
    ASSERT_GT(EndPage(printer.dc), 0);
    ASSERT_GT(EndDoc(printer.dc), 0);
    StandInKeepPrintedPages(FALSE);

    std::string facts;
    ASSERT_TRUE(RunOutside({"pdfinfo", printer.path}, &facts));
    size_t pages = facts.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << facts;
    EXPECT_EQ(std::atoi(facts.c_str() + pages + 6), 2) << facts;
    EXPECT_NE(facts.find("144 x 108 pts"), std::string::npos) << facts;

    CRgbPicture vector = ReadPng(PagePng(printer.path, 1));
    CRgbPicture image = ReadPng(PagePng(printer.path, 2));
    ASSERT_EQ(vector.width, 200);
    ASSERT_EQ(vector.height, 150);
    ASSERT_EQ(image.width, 200);

    // The PNG holds exactly what GDI drew.
    struct Pixel
    {
        const char* what;
        int x, y;
        uint32_t page1, page2;
    };
    const Pixel pixels[] = {
        {"rectangle corner", 20, 20, 0x000000, 0x000000},
        {"rectangle's far corner", 79, 59, 0x000000, 0x000000},
        {"outside the rectangle", 80, 60, 0xFFFFFF, 0xFFFFFF},
        {"line", 148, 100, 0x000000, 0x000000},
        {"the line's end pixel", 150, 100, 0xFFFFFF, 0xFFFFFF},
        {"XOR drawn twice leaves the band", 50, 120, 0xFFFFFF, 0x00C8FF},
        {"highlight where the mask is white", 101, 20, 0xFFFFFF, 0xFFFF00},
        {"line under the highlight where the mask is black", 100, 24, 0x000000, 0x000000},
        {"line under the highlight where the mask is white", 100, 20, 0x000000, 0xFFFF00},
        {"highlight where the mask is black", 97, 20, 0xFFFFFF, 0xFFFFFF},
    };
    for (const Pixel& p : pixels)
    {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(vector.At(p.x, p.y), p.page1);
        EXPECT_EQ(image.At(p.x, p.y), p.page2);
    }

    // The image page is the PNG; the vector page is inked where the PNG is.
    CRgbPicture first = Rendered(printer.path, 1);
    CRgbPicture second = Rendered(printer.path, 2, "pdftocairo");
    CRgbPicture smoothed = Rendered(printer.path, 2);
    ASSERT_EQ(first.width, 200);
    ASSERT_EQ(second.width, 200);
    EXPECT_EQ(second.rgb, image.rgb);
    EXPECT_EQ(InkApart(vector, first), 0);
    EXPECT_EQ(InkApart(first, vector), 0);
    EXPECT_EQ(InkApart(image, smoothed), 0);
    EXPECT_EQ(InkApart(smoothed, image), 0);
    int linesFound = 0;
    for (int y = 20; y < 84; ++y)
        linesFound += second.At(100, y) == 0 ? 1 : 0;
    EXPECT_EQ(linesFound, 32) << "the lines show through the highlight";
}

namespace
{

// Pens and brushes selected around each shape and put back after it, as the
// viewer's drawing code does, with saved states, deletions and clips between
// them.
void ShapesInTheirOwnTools(HDC dc)
{
    HPEN pens[3] = {CreatePen(PS_SOLID, 1, RGB(200, 0, 0)), CreatePen(PS_SOLID, 3, RGB(0, 0, 200)),
                    CreatePen(PS_SOLID, 1, RGB(0, 150, 0))};
    // Runs of one pen, then the next.
    for (int i = 0; i < 12; ++i)
    {
        HGDIOBJ oldPen = SelectObject(dc, pens[i / 4]);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        POINT line[3] = {{5 + i * 8, 10}, {9 + i * 8, 40}, {5 + i * 8, 60}};
        Polyline(dc, line, 3);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
    }
    // A brush made, used, put back and deleted for each shape: the next one
    // may take its place among the page's objects.
    for (int i = 0; i < 6; ++i)
    {
        HBRUSH brush = CreateSolidBrush(i % 2 ? RGB(255, 200, 0) : RGB(0, 200, 255));
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, pens[i % 3]);
        Rectangle(dc, 110 + i % 3 * 28, 8 + i / 3 * 30, 130 + i % 3 * 28, 32 + i / 3 * 30);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    }
    // Saved and restored states between selections.
    SelectObject(dc, pens[1]);
    const int saved = SaveDC(dc);
    SelectObject(dc, pens[0]);
    MoveToEx(dc, 10, 80, nullptr);
    LineTo(dc, 190, 80);
    RestoreDC(dc, saved);
    MoveToEx(dc, 10, 90, nullptr);
    LineTo(dc, 190, 90);
    SelectObject(dc, pens[0]);
    SaveDC(dc);
    SelectObject(dc, pens[2]);
    RestoreDC(dc, -1);
    MoveToEx(dc, 10, 100, nullptr);
    LineTo(dc, 190, 100);
    // Selected and put back with nothing drawn between.
    SelectObject(dc, pens[1]);
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    SelectObject(dc, pens[0]);
    Ellipse(dc, 20, 108, 80, 140);
    // A pen deleted while selected goes once another takes its place.
    SelectObject(dc, pens[2]);
    DeleteObject(pens[2]);
    MoveToEx(dc, 90, 112, nullptr);
    LineTo(dc, 190, 112);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveToEx(dc, 90, 120, nullptr);
    LineTo(dc, 190, 120);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pens[0]);
    DeleteObject(pens[1]);
    Rectangle(dc, 100, 126, 180, 146);
    // Clipped and whole in turn.
    const int whole = SaveDC(dc);
    IntersectClipRect(dc, 100, 60, 150, 75);
    MoveToEx(dc, 90, 66, nullptr);
    LineTo(dc, 190, 66);
    RestoreDC(dc, whole);
    MoveToEx(dc, 90, 70, nullptr);
    LineTo(dc, 190, 70);
    HRGN band = CreateRectRgn(0, 0, 60, 150);
    SelectClipRgn(dc, band);
    DeleteObject(band);
    MoveToEx(dc, 10, 74, nullptr);
    LineTo(dc, 190, 74);
    SelectClipRgn(dc, nullptr);
    MoveToEx(dc, 10, 104, nullptr);
    LineTo(dc, 190, 104);
}

// The drawing on a white memory context of the printers' 200 by 150 pixels.
CRgbPicture OnAMemoryContext(const std::function<void(HDC)>& draw)
{
    Dib drawn(200, 150);
    drawn.Clear(0xFFFFFF);
    draw(drawn.dc);
    CRgbPicture picture;
    picture.width = 200;
    picture.height = 150;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            picture.rgb.push_back(drawn.At(x, y));
    return picture;
}

// The drawing printed as the one page of a document, the page's picture
// kept beside it.
void PrintOnePage(const Printer& printer, const char* name, const std::function<void(HDC)>& draw)
{
    StandInKeepPrintedPages(TRUE);
    DOCINFOA info{sizeof(DOCINFOA), name, nullptr, nullptr, 0};
    const bool started = StartDocA(printer.dc, &info) > 0 && StartPage(printer.dc) > 0;
    if (started)
        draw(printer.dc);
    EXPECT_TRUE(started && EndPage(printer.dc) > 0 && EndDoc(printer.dc) > 0) << name;
    StandInKeepPrintedPages(FALSE);
}

} // namespace

TEST(GdiPrint, ShapesDrawnInTheirOwnPensAndBrushesPrintAsOnAMemoryContext)
{
    const CRgbPicture expected = OnAMemoryContext(ShapesInTheirOwnTools);
    Printer printer(GdiTempPath("gdi-print-tools.pdf"));
    ASSERT_NE(printer.dc, nullptr);
    PrintOnePage(printer, "Tools", ShapesInTheirOwnTools);

    CRgbPicture played = ReadPng(PagePng(printer.path, 1));
    ASSERT_EQ(played.width, 200);
    ASSERT_EQ(played.height, 150);
    EXPECT_EQ(played.rgb, expected.rgb);
    // The vector page is inked where the memory context is.
    CRgbPicture page = Rendered(printer.path, 1);
    ASSERT_EQ(page.width, 200);
    EXPECT_EQ(InkApart(expected, page), 0);
    EXPECT_EQ(InkApart(page, expected), 0);
}

TEST(GdiPrint, APageSentInBandsEqualsItSentWhole)
{
    Dib picture(120, 90);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            picture.Put(x, y, uint32_t((x * 2) << 16 | (y * 2) << 8 | ((x + y) & 0xFF)));
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 120, -90, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    using Send = std::function<void(HDC, int top, int rows)>;
    struct Case
    {
        const char* name;
        Send send;
    };
    const Case cases[] = {
        {"StretchDIBits",
         [&](HDC dc, int top, int rows)
         {
             BITMAPINFO band = bmi;
             band.bmiHeader.biHeight = -rows;
             StretchDIBits(dc, 10, 10 + top, 120, rows, 0, 0, 120, rows, picture.Row(top), &band, DIB_RGB_COLORS,
                           SRCCOPY);
         }},
        {"BitBlt", [&](HDC dc, int top, int rows) { BitBlt(dc, 10, 10 + top, 120, rows, picture.dc, 0, top, SRCCOPY); }},
    };
    StandInKeepPrintedPages(TRUE);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<CRgbPicture> pages;
        for (int bands : {1, 4})
        {
            Printer printer(GdiTempPath("gdi-print-bands.pdf"));
            DOCINFOA info{sizeof(DOCINFOA), "Bands", nullptr, nullptr, 0};
            ASSERT_GT(StartDocA(printer.dc, &info), 0);
            StartPage(printer.dc);
            int height = (90 + bands - 1) / bands;
            for (int top = 0; top < 90; top += height)
                c.send(printer.dc, top, std::min(height, 90 - top));
            EndPage(printer.dc);
            EndDoc(printer.dc);
            pages.push_back(ReadPng(PagePng(printer.path, 1)));
        }
        ASSERT_EQ(pages[0].width, 200);
        EXPECT_EQ(pages[0].rgb, pages[1].rgb);
        EXPECT_EQ(pages[0].At(10, 10), 0x000000u);
        EXPECT_EQ(pages[0].At(129, 99), uint32_t((119 * 2) << 16 | (89 * 2) << 8 | 208));
    }
    StandInKeepPrintedPages(FALSE);
}

TEST(GdiPrint, AnAbortedJobLeavesNoFileAndRefusesItsCalls)
{
    Printer printer(GdiTempPath("gdi-print-abort.pdf"));
    DOCINFOA info{sizeof(DOCINFOA), "Aborted", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(printer.dc, &info), 0);
    ASSERT_GT(StartPage(printer.dc), 0);
    Rectangle(printer.dc, 10, 10, 50, 50);
    EXPECT_GT(AbortDoc(printer.dc), 0);
    EXPECT_FALSE(Exists(printer.path));
    EXPECT_EQ(EndPage(printer.dc), SP_ERROR);
    EXPECT_EQ(StartPage(printer.dc), SP_ERROR);
    EXPECT_EQ(EndDoc(printer.dc), SP_ERROR);
    EXPECT_FALSE(Exists(printer.path));
    ASSERT_GT(StartDocA(printer.dc, &info), 0) << "a new job may start";
    EXPECT_GT(EndDoc(printer.dc), 0);
    EXPECT_TRUE(Exists(printer.path));
}

TEST(GdiPrint, TransfersNeedTheCapabilityAndCanBeMadeToFail)
{
    Dib source(8, 8);
    const uint32_t pixels[4] = {0, 0, 0, 0};
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    auto blit = [&](HDC dc) { return BitBlt(dc, 0, 0, 8, 8, source.dc, 0, 0, SRCCOPY) != FALSE; };
    auto stretch = [&](HDC dc)
    { return StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 2, 2, pixels, &bmi, DIB_RGB_COLORS, SRCCOPY) != 0; };
    struct Case
    {
        const char* name;
        int removed;   // capability taken away
        int failures;  // transfers made to fail
        std::function<bool(HDC)> transfer;
        DWORD error;
    };
    const Case cases[] = {
        {"BitBlt without RC_BITBLT", RC_BITBLT, 0, blit, ERROR_NOT_SUPPORTED},
        {"StretchDIBits without RC_STRETCHDIB", RC_STRETCHDIB, 0, stretch, ERROR_NOT_SUPPORTED},
        {"BitBlt made to fail", 0, 1, blit, ERROR_NOT_ENOUGH_MEMORY},
        {"StretchDIBits made to fail", 0, 1, stretch, ERROR_NOT_ENOUGH_MEMORY},
        {"BitBlt with everything", 0, 0, blit, 0},
        {"BitBlt without RC_STRETCHDIB", RC_STRETCHDIB, 0, blit, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Printer printer(GdiTempPath("gdi-print-caps.pdf"));
        StandInSetDeviceCaps(printer.dc, RASTERCAPS, GetDeviceCaps(printer.dc, RASTERCAPS) & ~c.removed);
        DOCINFOA info{sizeof(DOCINFOA), "Caps", nullptr, nullptr, 0};
        ASSERT_GT(StartDocA(printer.dc, &info), 0);
        StartPage(printer.dc);
        StandInFailPrinterTransfers(c.failures, ERROR_NOT_ENOUGH_MEMORY);
        SetLastError(0);
        EXPECT_EQ(c.transfer(printer.dc), c.error == 0);
        EXPECT_EQ(GetLastError(), c.error);
        if (c.failures)
        {
            EXPECT_TRUE(c.transfer(printer.dc)) << "only the next transfers fail";
        }
        StandInFailPrinterTransfers(0, 0);
        EndPage(printer.dc);
        EndDoc(printer.dc);
    }
}

// The files of a folder, sorted.
std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str()))
    {
        while (dirent* e = readdir(d))
        {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A job without a file of its own goes to the output folder, else the
// documents folder, else home, else the temporary folder, named after the
// document's own name; a folder others may write to gets a private file.
TEST(GdiPrint, EachJobGetsItsOwnFileNamedAfterTheDocument)
{
    const std::string root = GdiTempPath("gdi-print-jobs");
    const std::string own = root + "/own", home = root + "/home", shared = root + "/shared";
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string missing = root + "/missing";
    const mode_t oldMask = umask(022);
    struct Case
    {
        const char* what;
        const char* title;
        const char* output; // the output folder, or none
        const char* documents;
        const char* home;
        const char* tmp;
        std::string folder; // where the files go
        std::vector<std::string> names;
        mode_t mode;
    } cases[] = {
        {"output folder", "/home/user/plans/site.dwf", own.c_str(), shared.c_str(), home.c_str(), nullptr, own,
         {"site-1.pdf", "site-2.pdf"}, 0644},
        {"shared output folder", "C:\\plans\\site.dwf", shared.c_str(), nullptr, nullptr, nullptr, shared,
         {"site-1.pdf", "site-2.pdf"}, 0600},
        {"documents", "plans/1 - IRD Addition.dwf", nullptr, own.c_str(), home.c_str(), shared.c_str(), own,
         {"1 - IRD Addition-1.pdf", "1 - IRD Addition-2.pdf"}, 0644},
        {"home", "site", nullptr, nullptr, home.c_str(), shared.c_str(), home, {"site-1.pdf", "site-2.pdf"}, 0644},
        {"temporary", ".hidden.ktd", nullptr, missing.c_str(), missing.c_str(), shared.c_str(), shared,
         {"hidden-1.pdf", "hidden-2.pdf"}, 0600},
        {"no name", "../plans/..\x01sheet", own.c_str(), nullptr, nullptr, nullptr, own,
         {"document-1.pdf", "document-2.pdf"}, 0644},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedEnv documents("XDG_DOCUMENTS_DIR", c.documents);
        ScopedEnv homeDir("HOME", c.home);
        ScopedEnv tmp("TMPDIR", c.tmp);
        StandInSetPrinterOutputDirectory(c.output);
        DEVMODEA mode{};
        mode.dmSize = sizeof(mode);
        HDC printer = CreateDCA("WINSPOOL", "Any printer", nullptr, &mode);
        ASSERT_NE(printer, nullptr);
        for (int job = 0; job < 2; ++job)
        {
            DOCINFOA info{sizeof(DOCINFOA), c.title, nullptr, nullptr, 0};
            ASSERT_GT(StartDocA(printer, &info), 0);
            StartPage(printer);
            Rectangle(printer, 10, 10, 100, 100);
            EndPage(printer);
            ASSERT_GT(EndDoc(printer), 0);
        }
        DeleteDC(printer);
        StandInSetPrinterOutputDirectory(nullptr);
        EXPECT_EQ(FilesIn(c.folder), c.names);
        for (const std::string& name : FilesIn(c.folder))
        {
            struct stat st{};
            ASSERT_EQ(stat((c.folder + "/" + name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, c.mode) << name;
            std::remove((c.folder + "/" + name).c_str());
        }
    }
    umask(oldMask);
    for (const std::string& dir : {own, home, shared})
        rmdir(dir.c_str());
    rmdir(root.c_str());
}

// What another user renames over a print job's file as it is taken (empty:
// nothing).
std::string g_renamedOverJobFile;

void RenameOverJobFile(const char* path)
{
    if (!g_renamedOverJobFile.empty())
    {
        EXPECT_EQ(std::rename(g_renamedOverJobFile.c_str(), path), 0) << path;
    }
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An output folder others may write in (no sticky bit) beside a file of the
// user's, the victim; both go with the object.
struct OpenOutputFolder
{
    explicit OpenOutputFolder(const std::string& name)
        : root(GdiTempPath(name)), shared(root + "/shared"), victim(root + "/victim")
    {
        EXPECT_EQ(mkdir(root.c_str(), 0700), 0);
        EXPECT_EQ(mkdir(shared.c_str(), 0700), 0);
        EXPECT_EQ(chmod(shared.c_str(), 0777), 0);
        std::ofstream(victim) << kept;
        StandInSetPrinterOutputDirectory(shared.c_str());
    }
    ~OpenOutputFolder()
    {
        StandInSetPrinterOutputDirectory(nullptr);
        for (const std::string& name : FilesIn(shared))
            std::remove((shared + "/" + name).c_str());
        std::remove(victim.c_str());
        rmdir(shared.c_str());
        rmdir(root.c_str());
    }
    OpenOutputFolder(const OpenOutputFolder&) = delete;
    OpenOutputFolder& operator=(const OpenOutputFolder&) = delete;
    const std::string root, shared, victim;
    const std::string kept = "the user's own file\n";
};

// In an output folder others may write in (no sticky bit), what is renamed
// over a job's file after the job took it is never written, nor removed
// when the job is cancelled: a link to a file of the user's, or another
// file of the user's.
TEST(GdiPrint, AJobWritesAndCancelsOnlyTheFileItTook)
{
    const OpenOutputFolder folder("gdi-print-taken");
    const std::string &shared = folder.shared, &victim = folder.victim, &kept = folder.kept;
    const struct
    {
        const char* what;
        bool link;       // a link to the victim, else a file of the user's
        bool cancelled;  // AbortDoc, else EndDoc
        const char* given; // the context's own file in the folder, else one per job
    } cases[] = {
        {"a link, the job ended", true, false, nullptr},
        {"a link, the job cancelled", true, true, nullptr},
        {"a file of the user's, the job cancelled", false, true, nullptr},
        {"a link, the context's file", true, false, "given.pdf"},
        {"a file of the user's, the context's file cancelled", false, true, "given.pdf"},
    };
    StandInSetPrintFileHook(RenameOverJobFile);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::ofstream(victim) << kept;
        g_renamedOverJobFile = shared + "/.planted";
        if (c.link)
            ASSERT_EQ(symlink(victim.c_str(), g_renamedOverJobFile.c_str()), 0);
        else
            std::ofstream(g_renamedOverJobFile) << kept;
        HDC printer = nullptr;
        if (c.given != nullptr)
        {
            printer = StandInCreatePrinterDC((shared + "/" + c.given).c_str(), kDpi, kPaperW, kPaperH);
        }
        else
        {
            DEVMODEA mode{};
            mode.dmSize = sizeof(mode);
            printer = CreateDCA("WINSPOOL", "Any printer", nullptr, &mode);
        }
        ASSERT_NE(printer, nullptr);
        DOCINFOA info{sizeof(DOCINFOA), "plan.dwf", nullptr, nullptr, 0};
        ASSERT_GT(StartDocA(printer, &info), 0);
        g_renamedOverJobFile.clear();
        StartPage(printer);
        Rectangle(printer, 10, 10, 100, 100);
        EndPage(printer);
        EXPECT_GT(c.cancelled ? AbortDoc(printer) : EndDoc(printer), 0);
        DeleteDC(printer);

        EXPECT_EQ(FileText(victim), kept);
        const std::string name = shared + "/" + (c.given != nullptr ? c.given : "plan-1.pdf");
        struct stat st{};
        ASSERT_EQ(lstat(name.c_str(), &st), 0) << "what was renamed there stays";
        EXPECT_EQ(S_ISLNK(st.st_mode), c.link);
        EXPECT_EQ(FileText(name), kept);
        EXPECT_EQ(FilesIn(shared).size(), 1u);
        for (const std::string& file : FilesIn(shared))
            std::remove((shared + "/" + file).c_str());
    }
    StandInSetPrintFileHook(nullptr);
}

// Another user who may write in the output folder (no sticky bit) renames a
// link to a file of the user's over each print file the moment it is made:
// the turner shares one processor with a printing thread that runs only
// when the turner waits, so that it always goes first. The jobs write, and
// cancel, only the files they made, never the file the link leads to.
TEST(GdiPrint, APrintWritesOnlyTheFileItMadeWhateverIsRenamedOverItsName)
{
    const OpenOutputFolder folder("gdi-print-turned");
    const std::string &shared = folder.shared, &victim = folder.victim;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t parent = getpid();
    const pid_t turner = fork();
    ASSERT_GE(turner, 0);
    if (turner == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(0);
        const int watch = inotify_init1(IN_CLOEXEC);
        if (sched_setaffinity(0, sizeof one, &one) != 0 || watch < 0 ||
            inotify_add_watch(watch, shared.c_str(), IN_CREATE) < 0 || write(ready[1], "r", 1) != 1)
            _exit(1);
        const std::string turning = shared + "/.turning";
        alignas(inotify_event) char events[4096];
        for (ssize_t size; (size = read(watch, events, sizeof events)) > 0;)
        {
            for (char* at = events; at < events + size;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                const std::string name = event->len > 0 ? event->name : "";
                if (name.size() < 4 || name.compare(name.size() - 4, 4, ".pdf") != 0)
                    continue;
                ::unlink(turning.c_str());
                if (::symlink(victim.c_str(), turning.c_str()) == 0)
                    ::rename(turning.c_str(), (shared + "/" + name).c_str());
            }
        }
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);

    constexpr int kJobs = 4;
    std::thread printing(
        [&]
        {
            const sched_param idle{};
            EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
            EXPECT_EQ(pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle), 0);
            DEVMODEA mode{};
            mode.dmSize = sizeof(mode);
            HDC printer = CreateDCA("WINSPOOL", "Any printer", nullptr, &mode);
            ASSERT_NE(printer, nullptr);
            for (int job = 0; job < kJobs; ++job)
            {
                DOCINFOA info{sizeof(DOCINFOA), "plan.dwf", nullptr, nullptr, 0};
                ASSERT_GT(StartDocA(printer, &info), 0) << job;
                StartPage(printer);
                Rectangle(printer, 10, 10, 100, 100);
                EndPage(printer);
                // Every other job is cancelled: only a file it made may go.
                if (job % 2 == 0)
                    EXPECT_GT(EndDoc(printer), 0) << job;
                else
                    EXPECT_GT(AbortDoc(printer), 0) << job;
            }
            DeleteDC(printer);
        });
    printing.join();
    kill(turner, SIGKILL);
    int status = 0;
    waitpid(turner, &status, 0);

    EXPECT_EQ(FileText(victim), folder.kept);
    // Every name a job took is a link now, or the PDF of an ended job whose
    // name the turner had not reached yet; and the turner did reach some,
    // or the jobs met no race.
    int links = 0;
    for (const std::string& name : FilesIn(shared))
    {
        struct stat st{};
        ASSERT_EQ(lstat((shared + "/" + name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && FileText(shared + "/" + name).rfind("%PDF", 0) == 0))
            << name;
        links += S_ISLNK(st.st_mode) && name != ".turning" ? 1 : 0;
    }
    EXPECT_GT(links, 0) << "no link was renamed over a job's file";
}

// What became of a job that prints a page of a few thousand lines (the
// PDF some tens of kilobytes) on a printer context: the first call that
// failed and why, the last error it left, the files of the folder after.
struct CFailedJob
{
    std::string failed; // "StartDoc", "EndPage", "EndDoc" or "" (printed)
    std::string problem;
    DWORD error = 0;
    std::vector<std::string> files;
};

CFailedJob PrintInto(const std::string& folder, const char* output)
{
    CFailedJob result;
    HDC printer = nullptr;
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    StandInSetPrinterOutputDirectory(folder.c_str());
    printer = CreateDCA("WINSPOOL", "Any printer", nullptr, &mode);
    DOCINFOA info{sizeof(DOCINFOA), "plan.dwf", output, nullptr, 0};
    const auto failed = [&](const char* call)
    {
        result.failed = call;
        result.problem = StandInPrintProblem(printer);
        result.error = GetLastError();
    };
    SetLastError(0);
    if (StartDocA(printer, &info) <= 0)
    {
        failed("StartDoc");
    }
    else
    {
        StartPage(printer);
        unsigned seed = 1;
        for (int i = 0; i < 6000; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            MoveToEx(printer, int(seed >> 8) % 1000, int(seed >> 18) % 1000, nullptr);
            LineTo(printer, int(seed >> 4) % 1000, int(seed >> 14) % 1000);
        }
        if (EndPage(printer) <= 0)
            failed("EndPage");
        if (EndDoc(printer) <= 0 && result.failed.empty())
            failed("EndDoc");
    }
    DeleteDC(printer);
    StandInSetPrinterOutputDirectory(nullptr);
    result.files = FilesIn(folder);
    return result;
}

// A job that cannot write its file says why, naming the folder or the
// file, leaves no file of its own behind and touches nothing else: an
// output folder that is not there, one the user may not write in, a disk
// that fills up before the job starts or while it writes (a tmpfs of 64 KB
// in a mount namespace of its own, or a file that may not grow so far),
// and a file named through DOCINFO that is a pipe (with its reader or
// without), a link or a folder.
TEST(GdiPrint, AJobThatCannotWriteSaysWhyAndLeavesNoFile)
{
    const std::string root = GdiTempPath("gdi-print-failing");
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    const std::string folder = root + "/out", missing = root + "/missing";
    const std::string victim = root + "/victim";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::ofstream(victim) << "the user's own file\n";
    ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink(victim.c_str(), (folder + "/link.pdf").c_str()), 0);
    ASSERT_EQ(mkdir((folder + "/sub.pdf").c_str(), 0700), 0);
    const std::vector<std::string> kept = {"link.pdf", "pipe", "sub.pdf"};
    const auto quoted = [](const std::string& path) { return "\"" + path + "\""; };
    struct Case
    {
        const char* what;
        std::function<CFailedJob()> print;
        std::string failed;
        std::string problem;
        DWORD error;
    };
    const Case cases[] = {
        {"an output folder that is not there", [&] { return PrintInto(missing, nullptr); }, "StartDoc",
         "the folder " + quoted(missing) + " was not found", ERROR_PATH_NOT_FOUND},
        {"an output folder that is a pipe", [&] { return PrintInto(folder + "/pipe", nullptr); }, "StartDoc",
         quoted(folder + "/pipe") + " is not a folder", ERROR_PATH_NOT_FOUND},
        {"an output folder under a file", [&] { return PrintInto(victim + "/out", nullptr); }, "StartDoc",
         "the folder " + quoted(victim + "/out") + " was not found", ERROR_PATH_NOT_FOUND},
        {"a pipe without its reader",
         [&] { return PrintInto(folder, (folder + "/pipe").c_str()); }, "StartDoc",
         quoted(folder + "/pipe") + " is not a regular file", ERROR_ACCESS_DENIED},
        {"a pipe with its reader",
         [&]
         {
             const int reader = open((folder + "/pipe").c_str(), O_RDONLY | O_NONBLOCK);
             CFailedJob job = PrintInto(folder, (folder + "/pipe").c_str());
             char byte = 0;
             if (read(reader, &byte, 1) > 0)
                 job.problem = "the pipe was written";
             close(reader);
             return job;
         },
         "StartDoc", quoted(folder + "/pipe") + " is not a regular file", ERROR_ACCESS_DENIED},
        {"a link to a file of the user's", [&] { return PrintInto(folder, (folder + "/link.pdf").c_str()); },
         "StartDoc", quoted(folder + "/link.pdf") + " is not a regular file", ERROR_ACCESS_DENIED},
        {"a folder", [&] { return PrintInto(folder, (folder + "/sub.pdf").c_str()); }, "StartDoc",
         quoted(folder + "/sub.pdf") + " is not a regular file", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CFailedJob job = c.print();
        EXPECT_EQ(job.failed, c.failed);
        EXPECT_EQ(job.problem, c.problem);
        EXPECT_EQ(job.error, c.error);
        EXPECT_EQ(FilesIn(folder), kept) << "nothing made, nothing taken away";
        EXPECT_EQ(FileText(victim), "the user's own file\n");
    }

    // A folder the user may not write in: as another user when the tests
    // run as root, whom its mode does not hold back.
    const std::string closed = root + "/closed";
    ASSERT_EQ(mkdir(closed.c_str(), 0755), 0);
    std::string found = InChild(
        [&]
        {
            if (geteuid() != 0)
                chmod(closed.c_str(), 0555);
            else if (!BecomeNobody())
                return std::string("skip: the user cannot be changed");
            const CFailedJob job = PrintInto(closed, nullptr);
            std::string wrong;
            if (job.failed != "StartDoc" || job.error != ERROR_ACCESS_DENIED || !job.files.empty())
                wrong += "failed at " + job.failed + " with " + std::to_string(job.error) + "; ";
            if (job.problem != "nothing can be written into the folder " + quoted(closed) + ": access is denied")
                wrong += job.problem;
            return wrong;
        });
    if (IsSkip(found))
        std::printf("%s\n", found.c_str());
    else
        EXPECT_EQ(found, "") << "a folder without write permission";

    // A disk full before the job and one that fills while it writes: the
    // tmpfs holds 64 KB, which a file of the user's fills but for the room
    // given.
    const std::string small = root + "/small";
    ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
    for (const int room : {0, 8192})
    {
        SCOPED_TRACE(room);
        found = InChild(
            [&]
            {
                if (!OwnMounts())
                    return std::string("skip: no mount namespace here");
                if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
                    return std::string("skip: the mount was refused");
                {
                    std::ofstream filler(small + "/filler", std::ios::binary);
                    filler << std::string(64 * 1024 - size_t(room), 'x');
                }
                const CFailedJob job = PrintInto(small, nullptr);
                std::string wrong;
                if (job.failed.empty() || job.error != ERROR_DISK_FULL)
                    wrong += "failed at '" + job.failed + "' with " + std::to_string(job.error) + "; ";
                if (job.problem != quoted(small + "/plan-1.pdf") + " could not be written: the disk is full")
                    wrong += job.problem + "; ";
                if (job.files != std::vector<std::string>{"filler"})
                    wrong += "files left: " + std::to_string(job.files.size());
                return wrong;
            });
        if (IsSkip(found))
            std::printf("%s\n", found.c_str());
        else
            EXPECT_EQ(found, "") << "a full disk";
    }

    // A file that may not grow past 512 bytes, as on a disk that fills as the
    // document ends: its page is written, its end is not.
    {
        const std::string limited = root + "/limited.pdf";
        HDC printer = StandInCreatePrinterDC(limited.c_str(), kDpi, kPaperW, kPaperH);
        DOCINFOA info{sizeof(DOCINFOA), "Limited", nullptr, nullptr, 0};
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        void (*oldSignal)(int) = signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 512;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int started = StartDocA(printer, &info);
        StartPage(printer);
        MoveToEx(printer, 10, 20, nullptr);
        LineTo(printer, 150, 20);
        const int pageEnded = EndPage(printer);
        const int ended = EndDoc(printer);
        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, oldSignal);
        EXPECT_GT(started, 0);
        EXPECT_GT(pageEnded, 0);
        EXPECT_EQ(ended, SP_ERROR);
        EXPECT_EQ(StandInPrintProblem(printer), quoted(limited) + " could not be written: the file is too large");
        EXPECT_FALSE(Exists(limited));
        DeleteDC(printer);
    }

    for (const std::string& name : FilesIn(folder))
        remove((folder + "/" + name).c_str());
    rmdir((folder + "/sub.pdf").c_str());
    for (const std::string& dir : {folder, closed, small})
        rmdir(dir.c_str());
    remove(victim.c_str());
    rmdir(root.c_str());
}

TEST(GdiPrint, AHatchedPagePrintsAsDrawn)
{
    StandInKeepPrintedPages(TRUE);
    Printer printer(GdiTempPath("gdi-print-hatch.pdf"));
    DOCINFOA info{sizeof(DOCINFOA), "Hatch", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(printer.dc, &info), 0);
    StartPage(printer.dc);
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(printer.dc, hatch);
    Rectangle(printer.dc, 10, 10, 120, 90);
    SelectObject(printer.dc, old);
    DeleteObject(hatch);
    EndPage(printer.dc);
    EndDoc(printer.dc);
    StandInKeepPrintedPages(FALSE);
    CRgbPicture drawn = ReadPng(PagePng(printer.path, 1));
    ASSERT_EQ(drawn.width, 200);
    int white = 0, blue = 0;
    for (int y = 12; y < 88; ++y)
        for (int x = 12; x < 118; ++x)
            (drawn.At(x, y) == 0xFFFFFF ? white : blue) += drawn.At(x, y) == 0x0000FF || drawn.At(x, y) == 0xFFFFFF;
    EXPECT_GT(white, blue) << "white between the hatch lines";
    EXPECT_GT(blue, 0);
    EXPECT_EQ(Rendered(printer.path, 1, "pdftocairo").rgb, drawn.rgb);
}

// One-pixel lines at resolutions whose scale to points Cairo divides out of
// a stroke exactly (300, 150, 600) and at ones where it does not (100, 200):
// every page renders as Cairo's own stroke of the pixels' centres, one
// printer pixel wide under the page's scale.
TEST(GdiPrint, OnePixelLinesRenderAsCairosScaledStroke)
{
    // Short steps as a drawing's hatching makes them (one drawn twice), a
    // diagonal, a long straight line and a closed turn, in device pixels.
    const std::vector<std::vector<POINT>> lines = {
        {{30, 40}, {32, 42}}, {{30, 40}, {32, 42}}, {{31, 40}, {33, 41}}, {{33, 44}, {33, 45}},
        {{5, 5}, {190, 140}}, {{10, 100}, {150, 100}}, {{60, 20}, {120, 24}, {90, 70}, {60, 20}},
    };
    for (int dpi : {300, 150, 600, 100, 200})
    {
        SCOPED_TRACE(dpi);
        const std::string printed = GdiTempPath("gdi-print-hairline.pdf");
        const std::string reference = GdiTempPath("gdi-print-hairline-cairo.pdf");
        HDC dc = StandInCreatePrinterDC(printed.c_str(), dpi, kPaperW, kPaperH);
        ASSERT_NE(dc, nullptr);
        DOCINFOA info{sizeof(DOCINFOA), "Hairlines", nullptr, nullptr, 0};
        ASSERT_GT(StartDocA(dc, &info), 0);
        ASSERT_GT(StartPage(dc), 0);
        for (const std::vector<POINT>& line : lines)
            Polyline(dc, line.data(), int(line.size()));
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
        DeleteDC(dc);

        cairo_surface_t* surface =
            cairo_pdf_surface_create(reference.c_str(), kPaperW / 254.0 * 72.0, kPaperH / 254.0 * 72.0);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 72.0 / dpi, 72.0 / dpi);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1.0);
        for (const std::vector<POINT>& line : lines)
        {
            cairo_move_to(cr, line[0].x + 0.5, line[0].y + 0.5);
            for (size_t i = 1; i < line.size(); ++i)
                cairo_line_to(cr, line[i].x + 0.5, line[i].y + 0.5);
            cairo_stroke(cr);
        }
        cairo_show_page(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);

        CRgbPicture page, expected;
        ASSERT_TRUE(RenderPdfPage(printed, dpi, 1, page));
        ASSERT_TRUE(RenderPdfPage(reference, dpi, 1, expected));
        EXPECT_EQ(page.width, expected.width);
        EXPECT_EQ(page.rgb, expected.rgb);
        int inked = 0;
        for (uint32_t pixel : page.rgb)
            inked += pixel != 0xFFFFFF ? 1 : 0;
        EXPECT_GT(inked, 185);
        std::remove(printed.c_str());
        std::remove(reference.c_str());
    }
}

namespace
{

// The lines a page's content strokes, as qpdf writes the content out
// uncompressed: each from and to point with the colour it was stroked in,
// in the order written, and how many strokes there were.
struct CStrokedLines
{
    int strokes = 0;
    std::vector<std::string> lines; // "r g b: x0 y0 x1 y1"
};

CStrokedLines StrokedLines(const std::string& pdf)
{
    CStrokedLines stroked;
    std::string content;
    EXPECT_TRUE(RunOutside({"qpdf", "--qdf", "--object-streams=disable", pdf, "-"}, &content));
    std::vector<std::string> operands;
    std::string colour, from;
    std::istringstream words(content);
    for (std::string word; words >> word;)
    {
        if (word == "RG" && operands.size() >= 3)
        {
            const size_t n = operands.size();
            colour = operands[n - 3] + " " + operands[n - 2] + " " + operands[n - 1];
        }
        else if (word == "m" && operands.size() >= 2)
            from = operands[operands.size() - 2] + " " + operands.back();
        else if (word == "l" && operands.size() >= 2)
        {
            const std::string to = operands[operands.size() - 2] + " " + operands.back();
            stroked.lines.push_back(colour + ": " + from + " " + to);
            from = to;
        }
        else if (word == "S")
            ++stroked.strokes;
        const unsigned char first = static_cast<unsigned char>(word[0]);
        if (std::isdigit(first) || first == '-' || first == '.')
            operands.push_back(word);
        else
            operands.clear();
    }
    return stroked;
}

} // namespace

// A sheet of tens of thousands of short lines, a pen a run of them and the
// clip changed once, as a dense drawing sends them: every line drawn is in
// the PDF, in the order drawn and in its pen's colour, a line that stays on
// one pixel is left out, and past the page's first 8,192 lines they share
// strokes, each of which Cairo keeps whole until the page is shown.
TEST(GdiPrint, ADensePagePrintsEveryLineInFewStrokes)
{
    // 144 dots per inch: half a point a pixel, which Cairo divides out
    // exactly, so the content holds the pixels' centres halved.
    constexpr int kDense = 144;
    const std::string path = GdiTempPath("gdi-print-dense.pdf");
    HDC dc = StandInCreatePrinterDC(path.c_str(), kDense, kPaperW, kPaperH);
    ASSERT_NE(dc, nullptr);
    DOCINFOA info{sizeof(DOCINFOA), "Dense", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    const COLORREF colours[] = {RGB(0, 0, 0), RGB(0, 0, 255), RGB(255, 0, 0)};
    const char* written[] = {"0 0 0", "0 0 1", "1 0 0"};
    const auto half = [](int v)
    {
        std::ostringstream text;
        text << (v + 0.5) / 2;
        return text.str();
    };
    std::vector<std::string> expected;
    constexpr int kLines = 72000;
    HPEN pen = nullptr;
    for (int i = 0; i < kLines; ++i)
    {
        if (i % 5000 == 0)
        {
            HPEN next = CreatePen(PS_SOLID, 0, colours[(i / 5000) % 3]);
            SelectObject(dc, next);
            if (pen != nullptr)
                DeleteObject(pen);
            pen = next;
        }
        if (i == kLines / 2)
            IntersectClipRect(dc, 0, 0, width, height - 1);
        const int x = (i * 7) % (width - 4), y = (i / 40) % (height - 4);
        const int dx = i % 3, dy = (i / 3) % 2;
        MoveToEx(dc, x, y, nullptr);
        LineTo(dc, x + dx, y + dy);
        if (dx != 0 || dy != 0)
            expected.push_back(std::string(written[(i / 5000) % 3]) + ": " + half(x) + " " + half(y) + " " +
                               half(x + dx) + " " + half(y + dy));
    }
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    DeleteObject(pen);

    const CStrokedLines stroked = StrokedLines(path);
    EXPECT_EQ(stroked.lines, expected);
    EXPECT_GT(stroked.strokes, 8192);
    EXPECT_LT(stroked.strokes, 8192 + 40) << "lines past the first share strokes";
    std::remove(path.c_str());
}

#if defined(__SANITIZE_ADDRESS__)
#define GDI_PRINT_TEST_OWN_ALLOCATOR
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GDI_PRINT_TEST_OWN_ALLOCATOR
#endif
#endif

namespace
{

// A block of megabytes from the heap, written through; whether it lies in
// the heap, and the heap's end then.
struct CHeapBlockProbe
{
    char* block = nullptr;
    bool inHeap = false;
    uintptr_t heapEnd = 0;

    explicit CHeapBlockProbe(size_t bytes) : block(static_cast<char*>(std::malloc(bytes)))
    {
        if (block != nullptr)
            std::memset(block, 1, bytes);
        heapEnd = reinterpret_cast<uintptr_t>(sbrk(0));
        inHeap = block != nullptr && reinterpret_cast<uintptr_t>(block) < heapEnd;
    }
    // The heap's end once the block is freed.
    uintptr_t Free()
    {
        std::free(block);
        block = nullptr;
        return reinterpret_cast<uintptr_t>(sbrk(0));
    }
};

} // namespace

TEST(GdiPrint, AKeptHeapHoldsWhatItFreesBeforeAndAfterADocumentPrints)
{
#ifdef GDI_PRINT_TEST_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator has a heap of its own";
#else
    StandInKeepHeap();
    StandInKeepHeap(); // once is what counts
    CHeapBlockProbe before(6u << 20);
    EXPECT_TRUE(before.inHeap) << "a block of 6 MB comes from the heap";
    EXPECT_EQ(before.Free(), before.heapEnd) << "what the heap freed stays with it";

    Printer printer(GdiTempPath("gdi-print-kept-heap.pdf"));
    DOCINFOA info{sizeof(DOCINFOA), "Kept heap", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(printer.dc, &info), 0);
    ASSERT_GT(StartPage(printer.dc), 0);
    Rectangle(printer.dc, 10, 10, 50, 50);
    ASSERT_GT(EndPage(printer.dc), 0);
    ASSERT_GT(EndDoc(printer.dc), 0);

    CHeapBlockProbe after(6u << 20);
    EXPECT_TRUE(after.inHeap) << "after the document";
    EXPECT_EQ(after.Free(), after.heapEnd) << "the document's end gave nothing back";
#endif
}

namespace
{

// Drawing operations as dense sheets send them, each one a separate
// operation on a vector page: one-pixel lines whose colour changes every
// line, lines each followed by a small fill, filled triangles, and words.
enum class DenseKind
{
    Lines,
    LinesAndFills,
    Triangles,
    Words,
};

void DrawOperations(HDC dc, DenseKind kind, int operations)
{
    HPEN pens[2] = {CreatePen(PS_SOLID, 0, RGB(200, 0, 0)), CreatePen(PS_SOLID, 0, RGB(0, 0, 200))};
    HBRUSH brushes[2] = {CreateSolidBrush(RGB(0, 150, 0)), CreateSolidBrush(RGB(250, 180, 0))};
    const HGDIOBJ oldPen = SelectObject(dc, pens[0]);
    const HGDIOBJ oldBrush = SelectObject(dc, brushes[0]);
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < operations; ++i)
    {
        const int x = (i * 7) % 190, y = (i * 13) % 140;
        SelectObject(dc, pens[i % 2]);
        SelectObject(dc, brushes[i % 2]);
        switch (kind)
        {
            case DenseKind::Lines:
                MoveToEx(dc, x, y, nullptr);
                LineTo(dc, x + 6, y + 4);
                break;
            case DenseKind::LinesAndFills:
                if (i % 2 == 0)
                {
                    MoveToEx(dc, x, y, nullptr);
                    LineTo(dc, x + 6, y + 4);
                }
                else
                {
                    const RECT small{x, y, x + 3, y + 3};
                    FillRect(dc, &small, brushes[i / 2 % 2]);
                }
                break;
            case DenseKind::Triangles:
            {
                SelectObject(dc, GetStockObject(NULL_PEN));
                const POINT corners[3] = {{x, y}, {x + 6, y}, {x + 3, y + 5}};
                Polygon(dc, corners, 3);
                break;
            }
            case DenseKind::Words:
            {
                // A font made for each, as the viewer's text drawing does.
                HFONT font = CreateFontA(-8, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
                const HGDIOBJ oldFont = SelectObject(dc, font);
                SetTextColor(dc, i % 2 ? RGB(0, 0, 200) : RGB(200, 0, 0));
                TextOutA(dc, x, y, "l", 1);
                SelectObject(dc, oldFont);
                DeleteObject(font);
                break;
            }
        }
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    for (int i = 0; i < 2; ++i)
    {
        DeleteObject(pens[i]);
        DeleteObject(brushes[i]);
    }
}

// The pages of a PDF that hold an image, as pdfimages lists them.
std::vector<int> PagesWithImages(const std::string& pdf)
{
    std::string listed;
    EXPECT_TRUE(RunOutside({"pdfimages", "-list", pdf}, &listed));
    std::vector<int> pages;
    std::istringstream lines(listed);
    std::string line;
    std::getline(lines, line); // the heading
    std::getline(lines, line); // its rule
    while (std::getline(lines, line))
    {
        int page = 0;
        if (std::istringstream(line) >> page && (pages.empty() || pages.back() != page))
            pages.push_back(page);
    }
    return pages;
}

#ifndef GDI_PRINT_TEST_OWN_ALLOCATOR
long DataKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmData:", 0) == 0)
            return std::atol(line.c_str() + 7);
    return -1;
}
#endif

} // namespace

// Cairo keeps about a kilobyte for every drawing operation of a PDF page
// until the page is shown. A page keeps its vectors while they take no more
// than its picture at 4 bytes a pixel, or 16 MB (16,384 operations) on small
// paper, however many lines of one colour share a stroke; one operation
// more, of whatever kind, and it goes as that picture, the same one.
TEST(GdiPrint, APageKeepsItsVectorsWithinWhatItsPictureTakes)
{
    struct Case
    {
        const char* what;
        DenseKind kind;
        int operations;
        bool image;
    };
    constexpr int kLeast = 1 << 14;
    // 2540 by 1778 pixels (10 by 7 inches): a picture of 17,641 kilobytes.
    constexpr int kLarge = 2540 * 1778 * 4 / 1024;
    struct Paper
    {
        int dpi, width, height; // tenths of a millimetre
        std::vector<Case> cases;
    } papers[] = {
        {kDpi,
         kPaperW,
         kPaperH,
         {
             {"lines of changing colours", DenseKind::Lines, kLeast, false},
             {"one line more", DenseKind::Lines, kLeast + 1, true},
             {"lines and fills", DenseKind::LinesAndFills, kLeast, false},
             {"one fill more", DenseKind::LinesAndFills, kLeast + 1, true},
             {"triangles", DenseKind::Triangles, kLeast, false},
             {"one triangle more", DenseKind::Triangles, kLeast + 1, true},
             {"words", DenseKind::Words, kLeast, false},
             {"one word more", DenseKind::Words, kLeast + 1, true},
         }},
        // At 254 dots per inch a tenth of a millimetre is a pixel.
        {254,
         2540,
         1778,
         {
             {"lines on large paper", DenseKind::Lines, kLarge, false},
             {"one line more on large paper", DenseKind::Lines, kLarge + 1, true},
         }},
    };
    for (const Paper& paper : papers)
    {
        StandInKeepPrintedPages(TRUE);
        const std::string path = GdiTempPath("gdi-print-budget.pdf");
        HDC dc = StandInCreatePrinterDC(path.c_str(), paper.dpi, paper.width, paper.height);
        ASSERT_NE(dc, nullptr);
        DOCINFOA info{sizeof(DOCINFOA), "Budget", nullptr, nullptr, 0};
        ASSERT_GT(StartDocA(dc, &info), 0);
        for (const Case& c : paper.cases)
        {
            ASSERT_GT(StartPage(dc), 0);
            DrawOperations(dc, c.kind, c.operations);
            ASSERT_GT(EndPage(dc), 0) << c.what;
        }
        // Lines of one colour share strokes: far more of them stay vectors.
        ASSERT_GT(StartPage(dc), 0);
        for (int i = 0; i < 8 * kLeast; ++i)
        {
            MoveToEx(dc, i % 190, i % 140, nullptr);
            LineTo(dc, i % 190 + 5, i % 140 + 3);
        }
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        StandInKeepPrintedPages(FALSE);

        std::vector<int> expected;
        for (size_t page = 0; page < paper.cases.size(); ++page)
            if (paper.cases[page].image)
                expected.push_back(int(page) + 1);
        EXPECT_EQ(PagesWithImages(path), expected);
        for (int page : expected)
        {
            SCOPED_TRACE(paper.cases[size_t(page) - 1].what);
            const CRgbPicture drawn = ReadPng(PagePng(path, page));
            CRgbPicture printed;
            ASSERT_TRUE(RenderPdfPage(path, paper.dpi, page, printed, "pdftocairo"));
            ASSERT_EQ(printed.width, drawn.width);
            EXPECT_EQ(printed.rgb, drawn.rgb);
        }
        for (size_t page = 1; page <= paper.cases.size() + 1; ++page)
            std::remove(PagePng(path, int(page)).c_str());
        std::remove(path.c_str());
    }
}

// Pages of operations whose colour changes every time, which Cairo would
// keep as 150 MB, and of words each in a font of its own, which the page's
// records would hold as 40 MB, print in what their records (a font made
// again the same is recorded once) and their paper's picture take.
TEST(GdiPrint, ADensePagePrintsWithinItsRecordsAndItsPicture)
{
#ifdef GDI_PRINT_TEST_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator maps memory of its own";
#else
    const std::string path = GdiTempPath("gdi-print-bounded.pdf");
    const struct
    {
        DenseKind kind;
        int operations;
    } cases[] = {{DenseKind::Lines, 150000}, {DenseKind::Words, 100000}};
    for (const auto& c : cases)
    {
        const std::string found = InChild(
            [&]() -> std::string
            {
                HDC dc = StandInCreatePrinterDC(path.c_str(), kDpi, kPaperW, kPaperH);
                DOCINFOA info{sizeof(DOCINFOA), "Bounded", nullptr, nullptr, 0};
                if (dc == nullptr || StartDocA(dc, &info) <= 0 || StartPage(dc) <= 0)
                    return "no page";
                rlimit limit{};
                getrlimit(RLIMIT_DATA, &limit);
                limit.rlim_cur = rlim_t(DataKilobytes() + (64 << 10)) << 10;
                if (setrlimit(RLIMIT_DATA, &limit) != 0)
                    return "skip: no limit on the data segment";
                try
                {
                    DrawOperations(dc, c.kind, c.operations);
                    if (EndPage(dc) <= 0 || EndDoc(dc) <= 0)
                        return "failed: " + StandInPrintProblem(dc);
                }
                catch (const std::bad_alloc&)
                {
                    return "out of memory";
                }
                DeleteDC(dc);
                return "";
            });
        std::remove(path.c_str());
        if (IsSkip(found))
            GTEST_SKIP() << found;
        EXPECT_EQ(found, "") << c.operations;
    }
#endif
}

// Words each in a font made for it and deleted after, in three faces by
// turns: the page's records keep a deleted font for the next one made the
// same, and play back as the words were drawn.
TEST(GdiPrint, FontsMadeAgainPrintAsOnAMemoryContext)
{
    const auto words = [](HDC dc)
    {
        SetBkMode(dc, TRANSPARENT);
        for (int i = 0; i < 60; ++i)
        {
            const int weight = i % 3 == 1 ? FW_BOLD : FW_NORMAL;
            HFONT font = CreateFontA(-(10 + i % 3 * 4), 0, i % 3 == 2 ? 900 : 0, 0, weight, 0, 0, 0,
                                     ANSI_CHARSET, 0, 0, 0, 0, "Arial");
            const HGDIOBJ old = SelectObject(dc, font);
            SetTextColor(dc, i % 2 ? RGB(0, 0, 200) : RGB(200, 0, 0));
            TextOutA(dc, 10 + i % 6 * 30, 20 + i / 6 * 12, "Ab", 2);
            SelectObject(dc, old);
            DeleteObject(font);
        }
    };
    Printer printer(GdiTempPath("gdi-print-fonts.pdf"));
    ASSERT_NE(printer.dc, nullptr);
    PrintOnePage(printer, "Fonts", words);
    EXPECT_EQ(ReadPng(PagePng(printer.path, 1)).rgb, OnAMemoryContext(words).rgb);
}
