// The load road through the input-driver table: slot order, statuses that
// stop it, files of several pages and appended pages.

#include "driver_test_support.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <unistd.h>

namespace
{

// Turns a braced list of slot numbers into a vector to compare with CTestHost::slots.
std::vector<int> Road(std::initializer_list<int> slots)
{
    return std::vector<int>(slots);
}

// A good attach gives 0 with load code 0. It calls the host's slots in the fixed order below, and
// each driver entry from ffInit to ffExit once.
TEST(DriverRoad, AnImageLoadsThroughEverySlotInOrderAndDraws)
{
    CDriverSession session;
    CRecordingTables tables;
    VuiHandle viewport = 0;
    int load = -1;
    // On failure, the kernel's last message is streamed into the output.
    ASSERT_EQ(session.Attach(session.Write("a.tst", "x"), viewport, tables, load), 0) << StandInKernelLastMessage();
    EXPECT_EQ(load, 0);
    EXPECT_EQ(CTestHost::slots, Road({3, 5, 6, 7, 8, 4, 11, 9, 10}));
    EXPECT_EQ(TestDriver()->calls,
              (std::vector<std::string>{"ffInit " + session.Path("a.tst") + " 0", "ffVersion", "ffValid", "ffPages",
                                        "ffHeader 0", "ffContext 1", "ffLoad 0", "ffExit"}));
    // live must be back to 0 once the load ends, after success as after failure.
    EXPECT_EQ(CTestHost::live, 0);
    ASSERT_FALSE(CTestHost::messages.empty());
    // The first message is a text message that carries the driver's record.
    EXPECT_EQ(CTestHost::messages.front().kind, VUI_MESSAGE_TEXT);
    EXPECT_NE(CTestHost::messages.front().driverRecord, nullptr);
    // The loaded image parses as one item, drawn as one polyline.
    EXPECT_EQ(session.Parse(viewport, tables), 1);
    EXPECT_EQ(tables.Of(VUI_DRAW_POLYLINE).size(), 1u);
    // Nothing of the load is left: no token, connection or image handle.
    vui_close_viewport(session.kernel, viewport);
}

// Each driver entry in turn returns a status other than 2. The attach then gives 6 with that
// status as its load code and stops calling slots at once. ffExit still runs exactly once, and the
// last message is an error that carries the same status.
TEST(DriverRoad, TheFirstStatusOtherThanTwoStopsAndUnloadsOnce)
{
    struct Step
    {
        const char* entry;
        std::vector<int> slots; // up to the stop, then the unload
    };
    // Each road is the good road cut after the failing entry's slot, with 10 added. For ffLoad
    // nothing is cut, so its road matches the good one.
    const Step steps[] = {
        {"ffValid", {3, 5, 6, 10}},
        {"ffPages", {3, 5, 6, 7, 10}},
        {"ffHeader", {3, 5, 6, 7, 8, 10}},
        {"ffContext", {3, 5, 6, 7, 8, 4, 10}},
        {"ffLoad", {3, 5, 6, 7, 8, 4, 11, 9, 10}},
    };
    for (int status : {3, 14, 16, 20, 23, 25})
        for (const Step& step : steps)
        {
            SCOPED_TRACE(std::string(step.entry) + " " + std::to_string(status));
            CDriverSession session;
            // The driver's statuses are keyed by entry name.
            TestDriver()->statuses[step.entry] = status;
            CRecordingTables tables;
            VuiHandle viewport = 0;
            int load = -1;
            EXPECT_EQ(session.Attach(session.Write("a.tst", "x"), viewport, tables, load), 6);
            EXPECT_EQ(load, status);
            EXPECT_EQ(CTestHost::slots, step.slots);
            EXPECT_EQ(TestDriver()->exits, 1);
            EXPECT_EQ(CTestHost::live, 0);
            ASSERT_FALSE(CTestHost::messages.empty());
            EXPECT_EQ(CTestHost::messages.back().kind, VUI_MESSAGE_ERROR);
            EXPECT_EQ(CTestHost::messages.back().status, status);
        }
}

// When ffInit fails, the road ends at slot 3 and ffExit is never called, because nothing was
// loaded.
TEST(DriverRoad, AFailedLoadSlotLeavesNothingToUnload)
{
    CDriverSession session;
    TestDriver()->statuses["ffInit"] = 20;
    CRecordingTables tables;
    VuiHandle viewport = 0;
    int load = -1;
    EXPECT_EQ(session.Attach(session.Write("a.tst", "x"), viewport, tables, load), 6);
    EXPECT_EQ(load, 20);
    EXPECT_EQ(CTestHost::slots, Road({3}));
    EXPECT_EQ(TestDriver()->exits, 0);
}

// With any one of these slots null, the attach gives 6 with load code 23 before it calls any slot.
TEST(DriverRoad, ANeededSlotLeftNullGives23WithoutLoading)
{
    for (int slot : {VUI_EXEC_LOAD, VUI_EXEC_CONTEXT, VUI_EXEC_VALID, VUI_EXEC_PAGES, VUI_EXEC_HEADER,
                     VUI_EXEC_LOAD_IMAGE, VUI_EXEC_UNLOAD})
    {
        SCOPED_TRACE(slot);
        CDriverSession session;
        session.table[size_t(slot)] = nullptr;
        // The changed table takes effect only once it is handed to the kernel again.
        vui_setInputDriverExecFuncs(session.kernel, session.table.data());
        CRecordingTables tables;
        VuiHandle viewport = 0;
        int load = -1;
        EXPECT_EQ(session.Attach(session.Write("a.tst", "x"), viewport, tables, load), 6);
        EXPECT_EQ(load, 23);
        EXPECT_TRUE(CTestHost::slots.empty());
    }
}

// The driver's header entry is replaced by each case. The kernel itself refuses what the entry
// produces and gives the load code of the case, and ffExit still runs once.
TEST(DriverRoad, TheKernelsOwnRefusalsGiveTheirLoadCodes)
{
    struct Case
    {
        const char* what;
        std::function<int(DuiWord, FFImageHeader*, int, DuiWord&)> header;
        int load;
    };
    const Case cases[] = {
        {"a header answered 2 without an image", [](DuiWord, FFImageHeader*, int, DuiWord&) { return FF_OK; }, 14},
        {"inverted extents",
         [](DuiWord kernel, FFImageHeader* header, int, DuiWord& image)
         {
             // Whether dui_createImage refuses this header or a later check does, the attach must
             // end with load code 18.
             header->kind = VUI_IMAGE_VECTOR;
             header->extents[0] = 10;
             image = dui_createImage(kernel, DuiWord(header));
             return image ? FF_OK : FF_NO_IMAGE;
         },
         18},
        {"extents that are not finite",
         [](DuiWord kernel, FFImageHeader* header, int, DuiWord& image)
         {
             header->kind = VUI_IMAGE_VECTOR;
             // The entry returns FF_OK even here, so the kernel has to find the infinite extent
             // itself.
             header->extents[3] = std::numeric_limits<double>::infinity();
             image = dui_createImage(kernel, DuiWord(header));
             return FF_OK; // a driver that does not look at the answer
         },
         18},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CDriverSession session;
        TestDriver()->header = c.header;
        CRecordingTables tables;
        VuiHandle viewport = 0;
        int load = -1;
        EXPECT_EQ(session.Attach(session.Write("a.tst", "x"), viewport, tables, load), 6);
        EXPECT_EQ(load, c.load);
        EXPECT_EQ(TestDriver()->exits, 1);
    }
}

// The upper-case extension must match the list's entry whatever its case, and the host gets the
// full path rather than the bare name.
TEST(DriverRoad, ExtensionsMatchInAnyCaseAndHostsGetFullPaths)
{
    CDriverSession session;
    CRecordingTables tables;
    VuiHandle viewport = 0;
    int load = -1;
    // "Ts2" in the list, a value with a description after its comma.
    ASSERT_EQ(session.Attach(session.Write("b.TS2", "x"), viewport, tables, load), 0) << StandInKernelLastMessage();
    ASSERT_EQ(CTestHost::files.size(), 1u);
    EXPECT_EQ(CTestHost::files[0], session.Path("b.TS2"));
}

// vui_createInputDriverList gives 0 for a missing ini file and for one without the [crvkrnl]
// section. It gives 1 once that section names the test driver.
TEST(DriverRoad, TheDriverListNeedsTheFileAndItsSection)
{
    CKernelSession session;
    EXPECT_EQ(vui_createInputDriverList(session.kernel, session.Path("missing.ini").c_str()), 0);
    std::string other = session.Write("other.ini", "[idrivers]\npng=01libcrvraster.so\n");
    EXPECT_EQ(vui_createInputDriverList(session.kernel, other.c_str()), 0);
    // Libraries are named beside the ini, never elsewhere.
    std::string ini = session.Write("crvdrv.ini", "[crvkrnl]\ntst=../libkerneltestdriver.so\n");
    EXPECT_EQ(vui_createInputDriverList(session.kernel, ini.c_str()), 1);
    CRecordingTables tables;
    int load = -1;
    int index = session.Build(session.Write("a.tst", "x"));
    // The listed driver is then used through Build and Show, and this test expects Show to give 3.
    EXPECT_EQ(session.Show(session.NewViewport(100, 100), index, tables, &load), 3);
}

// The page a page attach loads, and the files the driver is handed.
struct PageCase
{
    // The page names the driver reports, one per line; a trailing newline adds no name.
    const char* names;
    int pages;
    // The page attached after the first attach.
    int attach;
    std::string file;   // relative to the document
    // The header value the host sees for that page, which is also the number ffLoad gets.
    int headerValue;
};

TEST(DriverRoad, AFileOfSeveralPagesBecomesPagesLoadedWhenAttached)
{
    // When each page has a name that can be a member, the page's file is the document path plus
    // "(name)" and its header value is 0. Otherwise the file is the document path itself and the
    // header value is the page index. For example, "a\nb" names only 2 of 3 pages, so page 2 loads
    // from path with value 2.
    const PageCase cases[] = {
        {"a\nb\nc", 3, 1, "(b)", 0},
        {"a\nb\nc\n", 3, 2, "(c)", 0},
        {"", 3, 2, "", 2},
        {"a\nb", 3, 2, "", 2},       // not every page named: by index
        {"a\nb\nc\nd", 3, 1, "", 1}, // more names than pages: by index
        {"a\nb(1)\nc", 3, 1, "", 1}, // a name that cannot be a member
    };
    for (const PageCase& c : cases)
    {
        SCOPED_TRACE(c.names);
        CDriverSession session;
        TestDriver()->pages = c.pages;
        TestDriver()->pageNames = c.names;
        CRecordingTables tables;
        VuiHandle viewport = 0;
        int load = -1;
        std::string path = session.Write("f.tst", "x");
        ASSERT_EQ(session.Attach(path, viewport, tables, load), 0);
        EXPECT_EQ(vui_getPageCount(session.kernel, viewport), c.pages);
        // Only what the page attach records is compared from here on.
        CTestHost::Reset();
        TestDriver()->calls.clear();
        // Members do not make pages again.
        TestDriver()->pages = 7;
        ASSERT_EQ(vui_attachPageNumber(session.kernel, viewport, c.attach, &load, nullptr), 0)
            << StandInKernelLastMessage();
        EXPECT_EQ(vui_getPageCount(session.kernel, viewport), c.pages);
        ASSERT_EQ(CTestHost::files.size(), 1u);
        EXPECT_EQ(CTestHost::files[0], path + c.file);
        EXPECT_EQ(CTestHost::headerValues, std::vector<int>{c.headerValue});
        // ffLoad must be called with the header value.
        EXPECT_NE(std::find(TestDriver()->calls.begin(), TestDriver()->calls.end(),
                            "ffLoad " + std::to_string(c.headerValue)),
                  TestDriver()->calls.end());
        // The page's stored file name, read back through its document, must match the file handed
        // to the host.
        char name[VUI_PATH_SIZE];
        VuiHandle document = vui_getDoc(session.folder, 0);
        VuiHandle page = vui_getPage(document, c.attach);
        vui_getSpecsForPage(page, nullptr, nullptr, name, nullptr, nullptr);
        EXPECT_EQ(std::string(name), path + c.file);
        // Handles from vui_getPage and vui_getDoc are given back in the reverse order.
        vui_putPage(page);
        vui_putDoc(document);
        // A page loads once.
        CTestHost::Reset();
        // Going to page 0 and back to the attached page calls no slot.
        ASSERT_EQ(vui_attachPageNumber(session.kernel, viewport, 0, &load, nullptr), 0);
        ASSERT_EQ(vui_attachPageNumber(session.kernel, viewport, c.attach, &load, nullptr), 0);
        EXPECT_TRUE(CTestHost::slots.empty());
    }
}

TEST(DriverRoad, APageCountOverTheLimitGives19)
{
    // Zero, a negative count and one page over the kernel's limit all give 6 with load code 19.
    for (int pages : {0, -3, StandInKernelGetLimits()->pages + 1})
    {
        CDriverSession session;
        TestDriver()->pages = pages;
        CRecordingTables tables;
        VuiHandle viewport = 0;
        int load = -1;
        EXPECT_EQ(session.Attach(session.Write("f.tst", "x"), viewport, tables, load), 6);
        EXPECT_EQ(load, 19);
        EXPECT_EQ(CTestHost::live, 0);
    }
}

// A new page gets the document's main image with page index 4. Attaching it hands the host the
// document file itself with header value 4, and it draws.
TEST(DriverRoad, AnAppendedPageLoadsWithItsIndex)
{
    CDriverSession session;
    CRecordingTables tables;
    VuiHandle viewport = 0;
    int load = -1;
    std::string path = session.Write("f.tst", "x");
    ASSERT_EQ(session.Attach(path, viewport, tables, load), 0);
    // As the markup-file manager appends office pages.
    VuiHandle document = vui_getDoc(session.folder, 0);
    char main[VUI_PATH_SIZE], type[VUI_TYPE_SIZE];
    // These calls give 1 on success.
    ASSERT_EQ(vui_getMainImageForDoc(document, main, type), 1);
    VuiHandle page = vui_addPage(document);
    ASSERT_EQ(vui_addImageToPage(session.kernel, page, main, type), 1);
    VuiHandle image = vui_getImage(page, 0);
    ASSERT_EQ(vui_setImagePageIndex(image, 4), 1);
    vui_putImage(image);
    vui_putPage(page);
    vui_putDoc(document);
    CTestHost::Reset();
    ASSERT_EQ(vui_attachPageNumber(session.kernel, viewport, 1, &load, nullptr), 0) << StandInKernelLastMessage();
    EXPECT_EQ(CTestHost::headerValues, std::vector<int>{4});
    EXPECT_EQ(CTestHost::files, std::vector<std::string>{path});
    EXPECT_EQ(session.Parse(viewport, tables), 1);
    EXPECT_EQ(tables.Of(VUI_DRAW_POLYLINE).size(), 1u);
}

// A failed page load gives 6 with load code 16 and leaves the current page at 0. Once the statuses
// are cleared, the same attach gives 0 and moves to page 1.
TEST(DriverRoad, APageThatFailsToLoadReportsItsCodeAndIsTriedAgain)
{
    CDriverSession session;
    TestDriver()->pages = 2;
    CRecordingTables tables;
    VuiHandle viewport = 0;
    int load = -1;
    ASSERT_EQ(session.Attach(session.Write("f.tst", "x"), viewport, tables, load), 0);
    TestDriver()->statuses["ffLoad"] = 16;
    EXPECT_EQ(vui_attachPageNumber(session.kernel, viewport, 1, &load, nullptr), 6);
    EXPECT_EQ(load, 16);
    EXPECT_EQ(vui_getCurrentPage(session.kernel, viewport), 0);
    TestDriver()->statuses.clear();
    EXPECT_EQ(vui_attachPageNumber(session.kernel, viewport, 1, &load, nullptr), 0);
    EXPECT_EQ(vui_getCurrentPage(session.kernel, viewport), 1);
}

// The test driver's file of pages, each of lines lines placed by the
// page's number; the "Hidden" layer holds every other line.
void UsePagesOfLines(int pages, int lines)
{
    // The load entry set here applies to every later attach, until it is replaced.
    TestDriver()->pages = pages;
    TestDriver()->load = [lines](DuiWord, DuiWord image, int page) -> int
    {
        // Each load registers a Hidden layer, then inserts lines two-point polylines. Lines with
        // odd i go on that layer and lines with even i on layer 0.
        DwfLayerRecord layer{};
        std::strcpy(layer.name, "Hidden");
        const int hidden = dui_registerLayer(image, DuiWord(&layer));
        for (int i = 0; i < lines; ++i)
        {
            // The x values shift by 10 for each page number, so each page draws differently.
            const double points[] = {100.0 + 10 * page, 100.0 + i % 800, 900.0 - 10 * page, 900.0 - i % 700};
            DwfPolyRecord poly{points, 2, {i % 2 ? hidden : 0, 0, -1, 0, 0}};
            // A status other than FF_OK from an insert ends the load with that status.
            if (int status = dui_insertPlineD(image, DuiWord(&poly)); status != FF_OK)
                return status;
        }
        return FF_OK;
    };
}

// A viewport showing the first of the pages of lines.
struct CPagesShown
{
    // more runs after UsePagesOfLines and before the attach, so it can wrap the load entry just
    // installed.
    CPagesShown(int pages, int lines, const std::function<void()>& more = nullptr)
    {
        UsePagesOfLines(pages, lines);
        if (more)
            more();
        EXPECT_EQ(session.Attach(session.Write("f.tst", "x"), viewport, tables, load), 0)
            << StandInKernelLastMessage();
    }
    // The category of the attach, with the load code in load.
    int Attach(int page) { return vui_attachPageNumber(session.kernel, viewport, page, &load, nullptr); }
    std::vector<std::vector<long>> Drawn() { return DrawnPolylines(session, viewport, tables); }
    // The bytes the kernel holds for page of document 0; a page with more than 0 counts as held.
    long long Bytes(int page) const { return StandInKernelPageBytes(session.kernel, 0, page); }
    // The pages that hold what was read.
    std::vector<int> Held(int pages) const
    {
        std::vector<int> held;
        for (int page = 0; page < pages; ++page)
            if (Bytes(page) > 0)
                held.push_back(page);
        return held;
    }

    CDriverSession session;
    CRecordingTables tables;
    VuiHandle viewport = 0;
    int load = -1;
};

TEST(DriverRoad, PagesNoViewportShowsAreLetGoPastTheBudgetLeastRecentlyShownFirst)
{
    constexpr int kPages = 5;
    struct Case
    {
        const char* what;
        double budget; // in pages
        std::vector<int> visits;
        std::vector<int> held; // after the last visit
        int reads;             // of pages, the first one's included
    };
    const Case cases[] = {
        {"no room: the page shown alone", 0.5, {1, 2, 3, 4}, {4}, 5},
        {"room for two", 2.5, {1, 2, 3, 4}, {2, 3, 4}, 5},
        {"a page shown again goes last", 2.5, {1, 2, 0, 3}, {0, 2, 3}, 4},
        {"a page let go is read again", 0.5, {1, 0, 1}, {1}, 4},
        {"room for all: nothing read twice", 10, {1, 2, 3, 4, 0, 1}, {0, 1, 2, 3, 4}, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPagesShown shown(kPages, 2000);
        const long long page = shown.Bytes(0);
        // A check that the page holds enough bytes for the budget multiples to count.
        ASSERT_GT(page, 2000 * 50);
        // The budget is page 0's bytes times c.budget, rounded down.
        const long long budget = (long long)(c.budget * double(page));
        CHiddenPageBudget scope(budget);
        for (int visit : c.visits)
        {
            ASSERT_EQ(shown.Attach(visit), 0) << StandInKernelLastMessage();
            long long hidden = 0;
            for (int other = 0; other < kPages; ++other)
                hidden += other == visit ? 0 : shown.Bytes(other);
            EXPECT_LE(hidden, budget) << "at page " << visit;
        }
        EXPECT_EQ(shown.Held(kPages), c.held);
        // Each read of a page ends in one ffExit, so counting ffExit counts the reads.
        EXPECT_EQ(std::count(TestDriver()->calls.begin(), TestDriver()->calls.end(), "ffExit"), c.reads);
    }
}

// Page 0 has layer 1 hidden and a colour set before it is drawn. With a zero budget, showing page
// 1 lets page 0 go, and showing 0 again reads it anew. The layer must still be hidden and the
// drawing must be unchanged.
TEST(DriverRoad, APageLetGoDrawsAgainAsItDidWithTheLayersItHid)
{
    CPagesShown shown(2, 300);
    // Two layers: layer 0 and Hidden.
    ASSERT_EQ(vui_count_image_layer(shown.viewport, 0, 1), 2);
    ASSERT_EQ(vui_change_image_layer(shown.viewport, 0, 0, 1), 1);
    ASSERT_EQ(vui_set_image_rgb(shown.viewport, 0, 0, 128, 0), 1);
    const auto first = shown.Drawn();
    // Half of the 300 lines are on the hidden layer and are not drawn.
    ASSERT_EQ(first.size(), 150u);
    CHiddenPageBudget nothing(0);
    ASSERT_EQ(shown.Attach(1), 0);
    ASSERT_EQ(shown.Held(2), std::vector<int>{1});
    ASSERT_EQ(shown.Attach(0), 0);
    EXPECT_EQ(shown.Held(2), std::vector<int>{0});
    int visible = 1;
    EXPECT_EQ(vui_inquire_image_layer_visible(shown.viewport, &visible, 0, 1), 1);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(shown.Drawn(), first);
}

// Even with a zero budget, each case holds pages other than the one shown: pages another viewport
// shows, and every page of the kernel's own format.
TEST(DriverRoad, WhatIsNotLetGo)
{
    struct Case
    {
        const char* what;
        // Shows page 0 in the first viewport.
        std::function<void(CDriverSession&, VuiHandle& first, CRecordingTables& tables)> open;
        std::vector<int> held;
    };
    const auto attachFile = [](CDriverSession& session, VuiHandle& first, CRecordingTables& tables)
    {
        int load = -1;
        ASSERT_EQ(session.Attach(session.Write("f.tst", "x"), first, tables, load), 0);
    };
    const Case cases[] = {
        {"a page another viewport shows",
         [&](CDriverSession& session, VuiHandle& first, CRecordingTables& tables)
         {
             UsePagesOfLines(4, 100);
             attachFile(session, first, tables);
             const VuiHandle second = session.NewViewport(200, 200);
             ASSERT_EQ(session.Show(second, 0, tables), 0);
             int load = -1;
             // The second viewport ends on page 1, so 1 stays held along with the page first shows
             // last, which is 3.
             ASSERT_EQ(vui_attachPageNumber(session.kernel, second, 1, &load, nullptr), 0);
         },
         {1, 3}},
        {"pages of the kernel's own format, which it reads whole",
         [](CDriverSession& session, VuiHandle& first, CRecordingTables& tables)
         {
             // Four pages, each a vector image of one line, with the line's end differing by page.
             std::string ktd = "ktd 1\npaper 0 0 4 3\n";
             for (int page = 0; page < 4; ++page)
                 ktd += "page\nimage vector\nline 0 0 4 " + std::to_string(page + 1) + "\n";
             first = session.NewViewport(200, 200);
             ASSERT_EQ(session.Show(first, session.Build(session.Write("f.ktd", ktd)), tables), 0);
         },
         {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CDriverSession session;
        CRecordingTables tables;
        VuiHandle first = 0;
        // Stops the case if an assertion inside open failed.
        ASSERT_NO_FATAL_FAILURE(c.open(session, first, tables));
        CHiddenPageBudget nothing(0);
        int load = -1;
        for (int page : {2, 3})
            ASSERT_EQ(vui_attachPageNumber(session.kernel, first, page, &load, nullptr), 0)
                << StandInKernelLastMessage();
        std::vector<int> held;
        for (int page = 0; page < 4; ++page)
            if (StandInKernelPageBytes(session.kernel, 0, page) > 0)
                held.push_back(page);
        EXPECT_EQ(held, c.held);
    }
}

// Page 0 of pages of lines also sends an overlay, of a file beside the
// document or of a raster the driver writes into the temporary directory
// at each read; before its second read, again may change the reference
// and the bytes, or leave it out (false).
struct COverlaidPages
{
    using Again = std::function<bool(DwfFileReference&, std::string& bytes)>;

    // files and reads are declared before pages, so they exist when its constructor runs the hook
    // and the load.
    COverlaidPages(bool written, Again again) : pages(2, 100, [this, written, again] { Send(written, again); }) {}
    // Removes the rasters the driver wrote; any already gone are skipped by
    // std::filesystem::remove.
    ~COverlaidPages()
    {
        for (const std::string& file : files)
            std::filesystem::remove(file);
    }

    std::vector<std::vector<long>> Drawn()
    {
        return DrawnPolylinesAndOverlays(pages.session, pages.viewport, pages.tables);
    }

    std::vector<std::string> files; // those the driver wrote
    int reads = 0;                  // of page 0
    CPagesShown pages;

private:
    void Send(bool written, const Again& again)
    {
        // Wraps the lines entry that is current at install time and calls it first.
        TestDriver()->load = [this, written, again, lines = TestDriver()->load](DuiWord kernel, DuiWord image,
                                                                                int page) -> int
        {
            // Only page 0 gets the overlay, and a failed lines load passes its status through.
            if (int status = lines(kernel, image, page); status != FF_OK || page != 0)
                return status;
            DwfFileReference reference{};
            reference.x0 = reference.y0 = 100;
            reference.x1 = reference.y1 = 500;
            reference.attributes = {0, 0, -1, 0, 0};
            reference.flag1 = reference.flag2 = 1;
            std::string bytes = "raster";
            // The first read always sends the overlay. On later reads, again may change the
            // reference or the bytes, or return false so that no overlay is sent.
            if (++reads > 1 && again && !again(reference, bytes))
                return FF_OK;
            std::string path = "raster.png";
            // Each written raster gets its own temporary file, named from the process id and the
            // read count. A file beside the document keeps the relative name.
            if (written)
            {
                path = (std::filesystem::temp_directory_path() /
                        ("driver-road-" + std::to_string(::getpid()) + "-" + std::to_string(reads) + ".png"))
                           .string();
                std::ofstream(path, std::ios::binary) << bytes;
                files.push_back(path);
            }
            std::strcpy(reference.path, path.c_str());
            return dui_insertExternalFileReference(image, kernel, DuiWord(&reference), written ? 1 : 0);
        };
    }
};

// A page whose overlay files went to the storage object is let go as any
// other; read again, it takes back the identifiers of the overlays that are
// still the same, so that the storage object sees each file once and the
// page draws as it did. An overlay moved, changed or gone meanwhile, or
// whose raster the storage object removed, is handed over as new or not at
// all; no raster the driver wrote is left behind.
TEST(DriverRoad, APageLetGoTakesBackTheOverlaysItHandedToTheStorageObject)
{
    struct Case
    {
        const char* what;
        bool written;
        COverlaidPages::Again again;
        bool removed; // the storage object removed the first raster meanwhile
        size_t handed;
        bool alike;
    };
    // Moves the overlay's corner and still sends it; the comma operator returns true.
    const auto move = [](DwfFileReference& reference, std::string&) { return reference.x1 = 600, true; };
    // An overlay that is the same on the second read keeps its identifier, so handed is 1. A
    // moved, changed or removed raster is handed over again, so handed is 2. A gone overlay is
    // handed only once but draws differently.
    const Case cases[] = {
        {"a file beside the document", false, nullptr, false, 1, true},
        {"a raster the driver writes again", true, nullptr, false, 1, true},
        {"a file beside the document moved", false, move, false, 2, false},
        {"a raster moved", true, move, false, 2, false},
        {"a raster of other bytes", true, [](DwfFileReference&, std::string& bytes) { return bytes = "other", true; },
         false, 2, false},
        {"an overlay gone", true, [](DwfFileReference&, std::string&) { return false; }, false, 1, false},
        {"a raster the storage object removed", true, nullptr, true, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CRecordingStorage storage;
        // The storage object is installed for the block below and removed only after shown has
        // been destroyed.
        vui_setstorage(0, &storage);
        {
            COverlaidPages shown(c.written, c.again);
            const auto first = shown.Drawn();
            // All 100 lines of page 0 are drawn, plus the one overlay.
            ASSERT_EQ(first.size(), 101u);
            CHiddenPageBudget nothing(0);
            ASSERT_EQ(shown.pages.Attach(1), 0);
            EXPECT_EQ(shown.pages.Held(2), std::vector<int>{1});
            if (c.removed)
                std::filesystem::remove(shown.files[0]);
            ASSERT_EQ(shown.pages.Attach(0), 0) << StandInKernelLastMessage();
            EXPECT_EQ(shown.reads, 2);
            const auto again = shown.Drawn();
            const auto handed = storage.Of("AddImage");
            EXPECT_EQ(handed.size(), c.handed);
            EXPECT_EQ(again == first, c.alike);
            // The page draws what the storage object holds now.
            if (again.size() > 100 && !handed.empty())
            {
                // The last value of the last drawn item must be the identifier from the latest
                // AddImage.
                EXPECT_EQ(again.back().back(), handed.back()->id);
            }
            for (const std::string& file : shown.files)
            {
                // A written file must exist only if it was handed with flag 1 and the test did not
                // remove it.
                const bool kept = std::any_of(handed.begin(), handed.end(),
                                              [&](const auto* call) { return call->file == file && call->flag == 1; });
                EXPECT_EQ(std::filesystem::exists(file), kept && !(c.removed && file == shown.files[0])) << file;
            }
        }
        vui_setstorage(0, nullptr);
    }
}

// A raster the driver wrote once and places three times goes to the
// storage object once, for all three placements; read again after the page
// was let go, the placements take its identifier back and the driver's new
// copy goes.
TEST(DriverRoad, ARasterPlacedAgainGoesToTheStorageObjectOnce)
{
    // The same file placed three times makes one AddImage, and each of the three drawn overlays
    // ends in its identifier. After the second read, no new AddImage is made, the first file
    // stays, and the driver's second copy is removed.
    CRecordingStorage storage;
    vui_setstorage(0, &storage);
    {
        std::vector<std::string> files;
        int reads = 0;
        CPagesShown pages(2, 100,
                          [&files, &reads]
                          {
                              TestDriver()->load = [&files, &reads, lines = TestDriver()->load](
                                                       DuiWord kernel, DuiWord image, int page) -> int
                              {
                                  if (int status = lines(kernel, image, page); status != FF_OK || page != 0)
                                      return status;
                                  files.push_back((std::filesystem::temp_directory_path() /
                                                   ("driver-road-again-" + std::to_string(::getpid()) + "-" +
                                                    std::to_string(++reads) + ".png"))
                                                      .string());
                                  std::ofstream(files.back(), std::ios::binary) << "raster";
                                  for (int k = 0; k < 3; ++k)
                                  {
                                      DwfFileReference reference{};
                                      reference.x0 = reference.y0 = 100 + 100 * k;
                                      reference.x1 = reference.y1 = 150 + 100 * k;
                                      reference.attributes = {0, 0, -1, 0, 0};
                                      reference.flag1 = reference.flag2 = 1;
                                      std::strcpy(reference.path, files.back().c_str());
                                      if (int status =
                                              dui_insertExternalFileReference(image, kernel, DuiWord(&reference), 1);
                                          status != FF_OK)
                                          return status;
                                  }
                                  return FF_OK;
                              };
                          });
        const auto first = DrawnPolylinesAndOverlays(pages.session, pages.viewport, pages.tables);
        // 100 lines plus three placements.
        ASSERT_EQ(first.size(), 103u);
        ASSERT_EQ(storage.Of("AddImage").size(), 1u);
        const int id = storage.Of("AddImage")[0]->id;
        for (size_t k = 100; k < first.size(); ++k)
            EXPECT_EQ(first[k].back(), id);
        CHiddenPageBudget nothing(0);
        ASSERT_EQ(pages.Attach(1), 0);
        EXPECT_EQ(pages.Held(2), std::vector<int>{1});
        ASSERT_EQ(pages.Attach(0), 0) << StandInKernelLastMessage();
        EXPECT_EQ(reads, 2);
        EXPECT_EQ(DrawnPolylinesAndOverlays(pages.session, pages.viewport, pages.tables), first);
        EXPECT_EQ(storage.Of("AddImage").size(), 1u);
        ASSERT_EQ(files.size(), 2u);
        EXPECT_TRUE(std::filesystem::exists(files[0]));
        EXPECT_FALSE(std::filesystem::exists(files[1]));
        for (const std::string& file : files)
            std::filesystem::remove(file);
    }
    vui_setstorage(0, nullptr);
}

// If page 0 fails to load again after it was let go, the attach gives 6 with FF_CORRUPT as its
// load code, and the viewport stays on page 1 with the same drawing. With the status cleared, page
// 0 loads and becomes the only page held.
TEST(DriverRoad, APageLetGoThatFailsToLoadAgainLeavesThePageShown)
{
    CPagesShown shown(2, 100);
    CHiddenPageBudget nothing(0);
    ASSERT_EQ(shown.Attach(1), 0);
    const auto drawn = shown.Drawn();
    TestDriver()->statuses["ffLoad"] = FF_CORRUPT;
    EXPECT_EQ(shown.Attach(0), 6);
    EXPECT_EQ(shown.load, FF_CORRUPT);
    EXPECT_EQ(vui_getCurrentPage(shown.session.kernel, shown.viewport), 1);
    EXPECT_EQ(shown.Drawn(), drawn);
    TestDriver()->statuses.clear();
    EXPECT_EQ(shown.Attach(0), 0);
    EXPECT_EQ(shown.Held(2), std::vector<int>{0});
}

// A host callback made while the load runs must be able to find the document. Its attempt to close
// the folder must give 0, and the document must stay.
TEST(DriverRoad, CallsBackDuringALoadAreServedAndTheFolderKeepsItsDocuments)
{
    CDriverSession session;
    // Static locals, so the lambda can reach them without captures.
    static VuiHandle s_kernel, s_folder;
    static int s_served;
    s_kernel = session.kernel;
    s_folder = session.folder;
    s_served = 0;
    CTestHost::inside = [](int slot)
    {
        // Only the interface slot's call is served.
        if (slot != VUI_EXEC_IFACE)
            return;
        // As the host's interface slot does: the active view's document by its safe identifier.
        VuiHandle document = vui_getDoc(s_folder, 0);
        if (document && vui_getDocPageCount(document) == 1 && vui_putDoc(document) == 1)
            ++s_served;
        // Closing the folder now would pull the document from under the load.
        EXPECT_EQ(vui_closeFolder(s_kernel, s_folder, 0), 0);
    };
    CRecordingTables tables;
    VuiHandle viewport = 0;
    int load = -1;
    ASSERT_EQ(session.Attach(session.Write("f.tst", "x"), viewport, tables, load), 0);
    EXPECT_EQ(s_served, 1);
    // The lookup of the file's path must still give 0 after the load.
    EXPECT_EQ(vui_findDocByName(session.folder, session.Path("f.tst").c_str(), 0), 0);
}

} // namespace
