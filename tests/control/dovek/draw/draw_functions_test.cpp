/*
 * Checks which hook CDrawFunctions and CPrintDrawFunctions put in every slot of the draw, markup
 * draw and markup select tables under the screen, direct, outline, print, minimal and notify
 * set-ups. It also checks which run hooks each colour count selects, which tables get registered,
 * and what MeetColours does to the palette and the picture. Name turns hook pointers into short
 * labels, so tables compare as string vectors and a failure shows what each slot held; ScreenTable
 * builds the expected screen table around its variable slots. The DrawTables fixture, built on
 * DrawSessionTest, can give the host a white 32-bit picture whose non-white pixels count what was
 * drawn.
 */
#include "draw/article.h"
#include "draw/common_hooks.h"
#include "draw/dibloaf.h"
#include "draw/draw_functions.h"
#include "draw/primitive_hooks.h"

#include "draw_session.h"
#include "kernel_calls_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

// Hooks by name, so that a failing slot says what it held.
std::string Name(VuiDrawHook hook)
{
    // Keyed by function pointer. The notify hooks have a different type, so they are cast through
    // void (*)() to be stored; null reads as "-" and any hook not listed here as "?".
    static const std::map<VuiDrawHook, std::string> names = {
        {nullptr, "-"},
        {&HookBeginDraw, "begin"},
        {&HookEndDraw, "end"},
        {reinterpret_cast<VuiDrawHook>(reinterpret_cast<void (*)()>(&HookBeginDrawNotify)), "begin notify"},
        {reinterpret_cast<VuiDrawHook>(reinterpret_cast<void (*)()>(&HookEndDrawNotify)), "end notify"},
        {&HookNoOp, "no-op"},
        {&HookSetColorRgb, "colour"},
        {&HookSetColorBlack, "black"},
        {&HookReleaseColor, "release"},
        {&HookXorQuad, "xor quad"},
        {&HookLine, "line"},
        {&HookRectangle, "rectangle"},
        {&HookArc, "arc"},
        {&HookArcOutline, "arc outline"},
        {&HookCircle, "circle"},
        {&HookCircleOutline, "circle outline"},
        {&HookPolyline, "polyline"},
        {&HookPolygon, "polygon"},
        {&HookHidePolygon, "hide"},
        {&HookHighlightPolygon, "highlight"},
        {&HookArticle, "article"},
        {&HookTriangleStrip, "strip"},
        {&HookClipRegion, "clip"},
        {&HookVertRuns, "gdi v"},
        {&HookHorzRuns, "gdi h"},
        {&HookVertColorRuns, "gdi vc"},
        {&HookHorzColorRuns, "gdi hc"},
        {&RasterVertRuns8, "v8"},
        {&RasterHorzRuns8, "h8"},
        {&RasterVertColorRuns8, "vc8"},
        {&RasterHorzColorRuns8, "hc8"},
        {&RasterVertRuns4, "v4"},
        {&RasterHorzRuns4, "h4"},
        {&RasterVertColorRuns4, "vc4"},
        {&RasterHorzColorRuns4, "hc4"},
        {&RasterVertRuns1, "v1"},
        {&RasterHorzRuns1, "h1"},
        {&RasterVertColorRuns1, "vc1"},
        {&RasterHorzColorRuns1, "hc1"},
    };
    auto found = names.find(hook);
    return found == names.end() ? "?" : found->second;
}

// Labels of the slots from `from` up to, but not including, `to`.
std::vector<std::string> Names(const VuiDrawHook* table, int from, int to)
{
    std::vector<std::string> names;
    for (int slot = from; slot < to; ++slot)
        names.push_back(Name(table[slot]));
    return names;
}

std::vector<std::string> DrawTable(const CDrawFunctions& f)
{
    return Names(f.DrawTable(), 0, VUI_DRAW_SLOTS);
}

// The draw table after the screen's set-up, with slot 9 and the run slots given.
std::vector<std::string> ScreenTable(const std::string& slot9,
                                     std::vector<std::string> runs = {"v8", "h8", "vc8", "hc8"},
                                     const std::string& begin = "begin", const std::string& end = "end")
{
    // Thirty-one fixed slots, followed by the four run slots appended below.
    std::vector<std::string> table = {
        begin,   end,      "line",    "rectangle", "arc",  "circle",   "polyline", "polygon",
        "hide",  slot9,    "-",       "-",         "-",    "-",        "-",        "-",
        "-",     "-",      "article", "strip",     "clip", "xor quad", "-",        "no-op",
        "no-op", "colour", "-",       "release",   "-",    "-",        "-"};
    table.insert(table.end(), runs.begin(), runs.end());
    return table;
}

std::vector<std::string> Empty(int n)
{
    return std::vector<std::string>(size_t(n), "-");
}

// Slot 16 always holds the article hook, and slot 7 holds the highlight hook only when asked; the
// tests ask for it in direct mode.
std::vector<std::string> ScreenMarkup(bool highlight)
{
    std::vector<std::string> table = Empty(VUI_MARKUP_DRAW_SLOTS);
    table[7] = highlight ? "highlight" : "-";
    table[16] = "article";
    return table;
}

// The plain page has no highlight and the other page has one; that difference decides slot 9 in
// buffer mode.
const char* const kPlainPage = "ktd 1\npaper 0 0 4 3\npage\nimage vector\nline 1 1 2 2\n";
const char* const kHighlightPage = "ktd 1\npaper 0 0 4 3\npage\nimage vector\nhighlight 1 1 2 1 2 2\n";

// Three colours drawn over a rectangle, so a colour pass has colours to meet.
const char* const kColouredPage = "ktd 1\npaper 0 0 4 3\npage\nimage vector\nwidth 2\nrect 0.5 0.5 3.5 2.5\n"
                                  "colour 255 0 0\nline 0.5 1.5 3.5 1.5\ncolour 0 128 255\nline 1 0.5 1 2.5\n"
                                  "colour 40 200 40\nline 2 0.5 2 2.5\n";

class DrawTables : public DrawSessionTest
{
protected:
    // A white 32-bit picture of the viewport's size as the host's context.
    void DrawIntoPicture(int width, int height)
    {
        // A negative biHeight makes the picture top-down, and WHITENESS turns every pixel white,
        // so any drawing shows up in InkedInPicture.
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        m_pictureDc = CreateCompatibleDC(nullptr);
        m_picture = CreateDIBSection(m_pictureDc, &info, DIB_RGB_COLORS, &m_pictureBits, nullptr, 0);
        ASSERT_NE(m_picture, nullptr);
        m_oldPicture = SelectObject(m_pictureDc, m_picture);
        PatBlt(m_pictureDc, 0, 0, width, height, WHITENESS);
        m_pictureSize = size_t(width) * size_t(height);
        // The host draws into this picture from here on.
        host->dc = m_pictureDc;
    }
    size_t InkedInPicture() const
    {
        // GdiFlush makes batched GDI calls reach the bits before they are read; only the low 24
        // colour bits are compared with white.
        GdiFlush();
        const auto* bits = static_cast<const uint32_t*>(m_pictureBits);
        return size_t(std::count_if(bits, bits + m_pictureSize, [](uint32_t p) { return (p & 0xFFFFFF) != 0xFFFFFF; }));
    }
    void TearDown() override
    {
        // The host's context is detached before the picture is deleted, and the original bitmap is
        // selected back in before DeleteDC.
        if (m_pictureDc != nullptr)
        {
            if (host != nullptr)
                host->dc = nullptr;
            SelectObject(m_pictureDc, m_oldPicture);
            DeleteObject(m_picture);
            DeleteDC(m_pictureDc);
        }
        DrawSessionTest::TearDown();
    }

private:
    HDC m_pictureDc = nullptr;
    HBITMAP m_picture = nullptr;
    HGDIOBJ m_oldPicture = nullptr;
    void* m_pictureBits = nullptr;
    size_t m_pictureSize = 0;
};

TEST_F(DrawTables, ScreenSetUpGivesBufferPrimitivesAndRegistersTheThreeTables)
{
    Open(kPlainPage, 40, 30);
    CDrawFunctions tables;
    tables.SetViewport(viewport.get());
    int result = 1;
    // The calls made during set-up are captured; result starts at 1, so a 0 proves the call ran.
    auto calls = CallsOf([&] { result = tables.SetupAndRegister(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(tables.IsDirect(), 0);
    EXPECT_EQ(DrawTable(tables), ScreenTable("polygon"));
    EXPECT_EQ(Names(tables.MarkupDrawTable(), 0, VUI_MARKUP_DRAW_SLOTS), ScreenMarkup(false));
    EXPECT_EQ(Names(tables.MarkupSelectTable(), 0, VUI_MARKUP_SELECT_SLOTS), Empty(VUI_MARKUP_SELECT_SLOTS));
    std::vector<std::string> registered;
    // Only calls whose names start with vui_set_, cut before the argument list, count as
    // registrations, and they must come in this order.
    for (const std::string& call : calls)
        if (call.rfind("vui_set_", 0) == 0)
            registered.push_back(call.substr(0, call.find('(')));
    EXPECT_EQ(registered, (std::vector<std::string>{"vui_set_draw_functions", "vui_set_markup_draw_functions",
                                                    "vui_set_markup_select_functions"}));
}

TEST_F(DrawTables, SlotNineHighlightsByTheViewportOrByForceInDirectMode)
{
    const struct
    {
        const char* what;
        const char* page;
        bool direct;
        int force;
        const char* slot9;
    } cases[] = {
        {"buffer, no highlights", kPlainPage, false, 0, "polygon"},
        {"buffer, highlights", kHighlightPage, false, 0, "highlight"},
        {"direct, no highlights", kPlainPage, true, 0, "polygon"},
        {"direct, forced", kPlainPage, true, 1, "highlight"},
        {"direct, highlights", kHighlightPage, true, 0, "highlight"},
    };
    // In buffer mode, slot 9 follows whether the page has highlights; in direct mode, a force of 1
    // also gives the highlight hook.
    for (const auto& c : cases)
    {
        Open(c.page, 40, 30);
        CDrawFunctions tables;
        tables.SetViewport(viewport.get());
        if (c.direct)
            tables.SetDirectPrimitives(c.force);
        else
            tables.SetBufferPrimitives();
        EXPECT_EQ(Name(tables.DrawTable()[VUI_DRAW_HIGHLIGHT]), c.slot9) << c.what;
    }
}

TEST_F(DrawTables, DirectTablesForOnePaintAndBack)
{
    Open(kPlainPage, 40, 30);
    CDrawFunctions tables;
    tables.SetViewport(viewport.get());
    tables.SetupAndRegister();
    const std::vector<std::string> screen = DrawTable(tables);
    const std::vector<std::string> screenMarkup = Names(tables.MarkupDrawTable(), 0, VUI_MARKUP_DRAW_SLOTS);

    // SetupTables(1) returns 1 and switches to direct mode: GDI run hooks, plus the highlight in
    // markup slot 7.
    EXPECT_EQ(tables.SetupTables(1), 1);
    EXPECT_EQ(tables.IsDirect(), 1);
    EXPECT_EQ(DrawTable(tables), ScreenTable("polygon", {"gdi v", "gdi h", "gdi vc", "gdi hc"}));
    EXPECT_EQ(Names(tables.MarkupDrawTable(), 0, VUI_MARKUP_DRAW_SLOTS), ScreenMarkup(true))
        << "the markup highlight only in direct mode";
    tables.SelectRunHooks(2);
    EXPECT_EQ(Name(tables.DrawTable()[VUI_DRAW_VERT_RUNS]), "gdi v") << "direct tables keep their run hooks";

    // Going back restores both tables exactly and registers all three tables again.
    auto calls = CallsOf([&] { EXPECT_EQ(tables.SetupTables(0), 0); });
    EXPECT_EQ(DrawTable(tables), screen);
    EXPECT_EQ(Names(tables.MarkupDrawTable(), 0, VUI_MARKUP_DRAW_SLOTS), screenMarkup);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("vui_set_", 0) == 0; }),
              3)
        << "registered again";
}

TEST_F(DrawTables, RunHooksFollowTheColourCount)
{
    const struct
    {
        int colours;
        std::vector<std::string> runs;
    } cases[] = {
        {1, {"v1", "h1", "vc1", "hc1"}},  {2, {"v1", "h1", "vc1", "hc1"}},  {3, {"v4", "h4", "vc4", "hc4"}},
        {16, {"v4", "h4", "vc4", "hc4"}}, {17, {"v8", "h8", "vc8", "hc8"}}, {256, {"v8", "h8", "vc8", "hc8"}},
    };
    // Up to 2 colours pick the 1-bit writers, up to 16 the 4-bit writers, and more the 8-bit ones;
    // both boundaries, 2/3 and 16/17, are tried. In direct mode every count keeps the GDI hooks.
    for (const auto& c : cases)
    {
        CDrawFunctions tables;
        tables.SetupScreenTables();
        tables.SelectRunHooks(c.colours);
        EXPECT_EQ(Names(tables.DrawTable(), VUI_DRAW_VERT_RUNS, VUI_DRAW_SLOTS), c.runs) << c.colours;
        tables.SetDirectPrimitives(0);
        tables.SelectRunHooks(c.colours);
        EXPECT_EQ(Names(tables.DrawTable(), VUI_DRAW_VERT_RUNS, VUI_DRAW_SLOTS),
                  (std::vector<std::string>{"gdi v", "gdi h", "gdi vc", "gdi hc"}))
            << c.colours;
    }
}

TEST_F(DrawTables, OutlineNotesAndClearing)
{
    CDrawFunctions tables;
    tables.SetupScreenTables();
    // Outline mode swaps arc and circle for their outline hooks and draws polygons and strips as
    // polylines; SetOutlineHooks(0) restores the screen table.
    tables.SetOutlineMode(1);
    EXPECT_EQ(Names(tables.DrawTable(), VUI_DRAW_ARC, VUI_DRAW_POLYLINE),
              (std::vector<std::string>{"arc outline", "circle outline"}));
    EXPECT_EQ(Name(tables.DrawTable()[VUI_DRAW_POLYGON]), "polyline");
    EXPECT_EQ(Name(tables.DrawTable()[VUI_DRAW_STRIP]), "polyline");
    tables.SetOutlineHooks(0);
    EXPECT_EQ(DrawTable(tables), ScreenTable("polygon"));

    // ClearPrimitives empties the slots from line through clip, slot 9 and the run slots. It keeps
    // begin, end, xor quad, the no-ops, colour and release.
    tables.ClearPrimitives();
    const std::string none = "-";
    std::vector<std::string> cleared = ScreenTable(none, {none, none, none, none});
    std::fill(cleared.begin() + VUI_DRAW_LINE, cleared.begin() + VUI_DRAW_CLIP + 1, none);
    EXPECT_EQ(DrawTable(tables), cleared);

    // SetupNotifyOnly replaces only the begin and end slots.
    tables.SetupNotifyOnly();
    cleared[0] = "begin notify";
    cleared[1] = "end notify";
    EXPECT_EQ(DrawTable(tables), cleared);

    tables.ClearTables();
    EXPECT_EQ(DrawTable(tables), Empty(VUI_DRAW_SLOTS));
}

TEST_F(DrawTables, PrintTablesDrawMarkupThroughThePagesPrimitives)
{
    Open(kPlainPage, 40, 30);
    for (bool variant : {false, true})
    {
        std::unique_ptr<CDrawFunctions> tables;
        if (variant)
            tables = std::make_unique<CPrintDrawFunctions>();
        else
            tables = std::make_unique<CDrawFunctions>();
        tables->SetViewport(viewport.get());
        // For both classes, the print set-up makes the markup draw table equal the draw table's
        // slots from VUI_DRAW_LINE on, and leaves the select table empty.
        tables->SetupPrintTables();
        EXPECT_EQ(Names(tables->MarkupDrawTable(), 0, VUI_MARKUP_DRAW_SLOTS),
                  Names(tables->DrawTable(), VUI_DRAW_LINE, VUI_DRAW_LINE + VUI_MARKUP_DRAW_SLOTS))
            << variant;
        EXPECT_EQ(Names(tables->MarkupSelectTable(), 0, VUI_MARKUP_SELECT_SLOTS),
                  Empty(VUI_MARKUP_SELECT_SLOTS));
    }

    // The print variant keeps the markup table a copy whatever it sets up.
    CPrintDrawFunctions print;
    print.SetViewport(viewport.get());
    print.SelectRunHooks(256);
    EXPECT_EQ(print.SetupTables(1), 1);
    EXPECT_EQ(Names(print.MarkupDrawTable(), 0, VUI_MARKUP_DRAW_SLOTS),
              Names(print.DrawTable(), VUI_DRAW_LINE, VUI_DRAW_LINE + VUI_MARKUP_DRAW_SLOTS));
    EXPECT_EQ(print.SetupAndRegister(), 0);
    EXPECT_EQ(Names(print.MarkupDrawTable(), 0, VUI_MARKUP_DRAW_SLOTS),
              Names(print.DrawTable(), VUI_DRAW_LINE, VUI_DRAW_LINE + VUI_MARKUP_DRAW_SLOTS));
    EXPECT_EQ(Names(print.MarkupSelectTable(), 0, VUI_MARKUP_SELECT_SLOTS), Empty(VUI_MARKUP_SELECT_SLOTS));

    // The monochrome flag switches the colour slot between the black hook and the RGB colour hook.
    print.SetMonochromeColorHook(1);
    EXPECT_EQ(Name(print.DrawTable()[VUI_DRAW_SET_COLOR]), "black");
    print.SetMonochromeColorHook(0);
    EXPECT_EQ(Name(print.DrawTable()[VUI_DRAW_SET_COLOR]), "colour");

    // In both calls shown, SetupOutlineTables returns its first argument. With (1, 1, 1) the table
    // is the direct one with a highlighting slot 9 and outline hooks; with (0, 1, 0) it is the
    // plain screen table.
    EXPECT_EQ(print.SetupOutlineTables(1, 1, 1), 1);
    std::vector<std::string> outline = ScreenTable("highlight", {"gdi v", "gdi h", "gdi vc", "gdi hc"});
    outline[VUI_DRAW_ARC] = "arc outline", outline[VUI_DRAW_CIRCLE] = "circle outline";
    outline[VUI_DRAW_POLYGON] = outline[VUI_DRAW_STRIP] = "polyline";
    EXPECT_EQ(DrawTable(print), outline);
    EXPECT_EQ(print.SetupOutlineTables(0, 1, 0), 0);
    EXPECT_EQ(DrawTable(print), ScreenTable("polygon"));

    // The minimal set-up keeps only begin, end, the two no-op slots, colour and release.
    print.SetupMinimalTables();
    std::vector<std::string> minimal = Empty(VUI_DRAW_SLOTS);
    minimal[0] = "begin", minimal[1] = "end", minimal[23] = minimal[24] = "no-op";
    minimal[VUI_DRAW_SET_COLOR] = "colour", minimal[VUI_DRAW_RELEASE_COLOR] = "release";
    EXPECT_EQ(DrawTable(print), minimal);
}

} // namespace

TEST_F(DrawTables, MeetingTheColoursMapsThoseARenderMapsAndDrawsNothing)
{
    const RECT rect = {0, 0, 40, 30};
    int code = 0;
    Open(kColouredPage, 40, 30);
    // A plain render of the coloured page on a fresh session records the palette it builds, in
    // order, for comparison with the palette met below.
    ASSERT_EQ(viewport->ParseImages(1, &code, &rect, 0), 1);
    const std::vector<RGBQUAD> rendered(palette.GetRgbQuads(), palette.GetRgbQuads() + palette.GetUsedCount());

    Open(kColouredPage, 40, 30);
    DrawIntoPicture(40, 30);
    const int before = palette.GetUsedCount();
    const std::vector<std::string> screen = DrawTable(*tables);
    // MeetColours must register a draw table, parse once, and then register the screen table
    // again.
    const auto calls = CallsOf([&] { EXPECT_EQ(tables->MeetColours(1, rect, &code), 1); });
    std::vector<std::string> passes;
    for (const std::string& name : Names(calls))
        if (name == "vui_set_draw_functions" || name == "vui_parse_images")
            passes.push_back(name);
    EXPECT_EQ(passes, (std::vector<std::string>{"vui_set_draw_functions", "vui_parse_images",
                                                "vui_set_draw_functions"}));
    ASSERT_GE(palette.GetUsedCount(), before + 3) << "the three colours and the frame's";
    const std::vector<RGBQUAD> met(palette.GetRgbQuads(), palette.GetRgbQuads() + palette.GetUsedCount());
    // The met palette must equal the rendered one entry for entry.
    ASSERT_EQ(met.size(), rendered.size());
    for (size_t i = 0; i < met.size(); ++i)
        EXPECT_EQ(std::memcmp(&met[i], &rendered[i], sizeof(RGBQUAD)), 0) << "entry " << i;
    EXPECT_EQ(status, 0) << "the host's status as it was";
    EXPECT_EQ(InkedInPicture(), 0u) << "nothing drawn";
    EXPECT_EQ(DrawTable(*tables), screen);

    // The screen's table is registered again: a render draws, meeting no new colour.
    ASSERT_EQ(viewport->ParseImages(1, &code, &rect, 0), 1);
    EXPECT_GT(InkedInPicture(), 0u);
    // The render meets no new colour, so the palette keeps its size.
    EXPECT_EQ(palette.GetUsedCount(), int(met.size()));

    // A host that stops every pass stops this one too, its status kept.
    status = 7;
    // With the host's status at 7, MeetColours returns 0 and leaves the status at 7.
    EXPECT_EQ(tables->MeetColours(1, rect, &code), 0);
    EXPECT_EQ(status, 7);
    status = 0;
}
