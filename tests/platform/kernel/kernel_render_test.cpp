// The pass through the draw table: the order of the calls, each primitive in
// its slot, colours, articles, overlays, and callbacks that call back.

#include "kernel_test_support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>

using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

// Tests for how the kernel drives a viewport's draw table during a parse pass: the order of the
// begin, colour, clip and end calls, which slot each page primitive reaches, how colours are
// mapped, cached and re-registered, and the byte layout of text, hot spot, line style and overlay
// articles. Each test opens a page through CKernelSession, installs the hooks of a
// CRecordingTables, runs session.Parse, and inspects the recorded HookCall entries by slot or
// article type. Hooks can run test code through tables.inside, which lets tests play a palette
// with limited room, call back into the kernel mid-pass, or set the status word. Colour
// expectations go through tables.IndexOf, so they hold whatever index the recording hook hands out
// for a colour.
const COLORREF kWhite = RGB(255, 255, 255);

// A storage object that hands out identifiers and remembers the files.
class COverlayRecordingStorage : public CVuiStorage
{
public:
    // Records each registered file and its flag, and returns the file count plus 40 as the
    // identifier, so the first image gets 41 and the second 42; the overlay test reads these
    // numbers back from the article bytes.
    int AddImage(const char* fileName, int deleteFlag) override
    {
        files.push_back(fileName);
        deleteFlags.push_back(deleteFlag);
        return int(files.size()) + 40;
    }
    // The raster-building calls do nothing here, because the overlay test only checks the
    // registration.
    int AddScanline(int, const uint8_t*, int) override { return 0; }
    void* SetPalette(int, const void*, int) override { return nullptr; }
    int SetRasterSize(int, int, int) override { return 0; }

    std::vector<std::string> files;
    std::vector<int> deleteFlags;
};

// As a print in two colours has it: the palette registered through a
// colour hook that maps every colour to the one index, then the plain hook
// back.
void RegisterThePaletteThroughOneIndex(VuiHandle viewport, CRecordingTables& tables, int index)
{
    // Every colour asked for while this hook is installed gets the same index, in both the index
    // and its copy, so every colour the palette registers lands on that one entry.
    tables.inside = [index](int slot, DrawRecord* record)
    {
        if (slot == VUI_DRAW_SET_COLOR)
            record->colorIndex = record->colorIndexCopy = index;
    };
    // The table is handed over again after tables.inside changes, both before registering the
    // palette and after switching back, so the kernel is working with the table that is current at
    // each step.
    vui_set_draw_functions(viewport, tables.draw.data());
    // An ASSERT in a void helper returns only from the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    ASSERT_EQ(vui_register_palette(viewport), 1);
    tables.inside = nullptr;
    vui_set_draw_functions(viewport, tables.draw.data());
}

// Removes article and colour calls so that a slot sequence compares equal however many pen cap,
// line style or colour calls the pass makes.
std::vector<int> WithoutArticles(const std::vector<int>& slots)
{
    std::vector<int> out;
    for (int s : slots)
        if (s != VUI_DRAW_ARTICLE && s != VUI_DRAW_SET_COLOR)
            out.push_back(s);
    return out;
}

} // namespace

// Traces one complete pass with a paint rectangle: begin, colour mapping, clip on, strokes, clip
// off, end.
TEST(KernelRender, APassBeginsMapsClipsDrawsAndEnds)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport =
        session.Open(KtdPage("colour 255 0 0\nline 1 7 2 7.5\ncolour 0 0 255\nline 2 7 2.5 7.5\n"), tables);
    // The attach maps the background, so that its index is known before any pass.
    ASSERT_THAT(tables.Slots(), ElementsAre(VUI_DRAW_SET_COLOR));
    EXPECT_EQ(tables.IndexOf(kWhite), 0);
    RECT paint = {10, 20, 300, 200};
    // A paint rectangle is passed to this parse; the later parse in this test passes none.
    ASSERT_EQ(session.Parse(viewport, tables, &paint), 1);
    EXPECT_EQ(session.LastStatus(), 2);
    std::vector<int> slots = tables.Slots();
    ASSERT_GE(slots.size(), 4u);
    EXPECT_EQ(slots.front(), VUI_DRAW_BEGIN);
    EXPECT_EQ(slots.back(), VUI_DRAW_END);
    // The colours not yet mapped (the background was, at attach) come right after the begin.
    EXPECT_THAT(std::vector<int>(slots.begin(), slots.begin() + 4),
                ElementsAre(VUI_DRAW_BEGIN, VUI_DRAW_SET_COLOR, VUI_DRAW_SET_COLOR, VUI_DRAW_SET_COLOR));
    auto clips = tables.Of(VUI_DRAW_CLIP);
    ASSERT_EQ(clips.size(), 2u);
    // The first clip uses mode 0 and carries the four corners of the paint rectangle: point 0
    // starts at x 10 and point 2 reaches y 200.
    EXPECT_EQ(clips[0]->record.clipMode, 0);
    EXPECT_THAT(clips[0]->points.size(), 4u);
    EXPECT_EQ(clips[0]->points[0].x, 10);
    EXPECT_EQ(clips[0]->points[2].y, 200);
    EXPECT_EQ(clips[1]->record.clipMode, 1) << "the clip is taken off before the end";
    EXPECT_EQ(slots[slots.size() - 2], VUI_DRAW_CLIP);
    auto lines = tables.Of(VUI_DRAW_LINE);
    ASSERT_EQ(lines.size(), 2u);
    // Each line carries the index of the colour in force when it was drawn, in both colorIndex and
    // colorIndexCopy, along with the viewport's user data as its host.
    EXPECT_EQ(lines[0]->record.colorIndex, tables.IndexOf(RGB(255, 0, 0)));
    EXPECT_EQ(lines[1]->record.colorIndexCopy, tables.IndexOf(RGB(0, 0, 255)));
    EXPECT_EQ(lines[0]->record.host, vui_get_user_data(viewport));

    // Cached colours are not mapped again.
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    // The second parse makes no colour calls at all: the kernel keeps the indexes it got on the
    // first pass.
    EXPECT_TRUE(tables.Of(VUI_DRAW_SET_COLOR).empty());
}

TEST(KernelRender, EachPrimitiveGoesToItsSlot)
{
    struct Case
    {
        const char* line;
        int slot;
    };
    // Each case is a one-line page and the slot its primitive must reach; text and hot spots both
    // arrive as articles.
    const Case cases[] = {
        {"line 1 1 2 2", VUI_DRAW_LINE},
        {"rect 1 1 2 2", VUI_DRAW_RECTANGLE},
        {"arc 3 3 1 0 90", VUI_DRAW_ARC},
        {"circle 3 3 1", VUI_DRAW_CIRCLE},
        {"polyline 1 1 2 2 3 1", VUI_DRAW_POLYLINE},
        {"polygon 1 1 2 2 3 1", VUI_DRAW_POLYGON},
        {"hide 1 1 2 2 3 1", VUI_DRAW_HIDE},
        {"highlight 1 1 2 2 3 1", VUI_DRAW_HIGHLIGHT},
        {"strip 1 1 2 2 3 1 4 2", VUI_DRAW_STRIP},
        {"text 1 1 0.2 0 \"a\"", VUI_DRAW_ARTICLE},
        {"hotspot 0 \"\" 1 1 1 2 2 \"go\"", VUI_DRAW_ARTICLE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        CKernelSession session;
        CRecordingTables tables;
        VuiHandle viewport = session.Open(KtdPage(std::string(c.line) + "\n"), tables);
        ASSERT_EQ(session.Parse(viewport, tables), 1);
        std::vector<int> slots = tables.Slots();
        // Begin, end, clip and colour calls are removed; any articles that come before a stroke
        // stay, which is why only the last slot is compared.
        slots.erase(std::remove_if(slots.begin(), slots.end(),
                                   [](int s) {
                                       return s == VUI_DRAW_BEGIN || s == VUI_DRAW_END ||
                                              s == VUI_DRAW_CLIP || s == VUI_DRAW_SET_COLOR;
                                   }),
                    slots.end());
        // Strokes come after their pen cap (and a line style) article.
        EXPECT_FALSE(slots.empty());
        EXPECT_EQ(slots.back(), c.slot);
    }
}

// Checks the device coordinates and tenths of a degree sent to the arc and strip slots, first
// upright and then after a quarter turn.
TEST(KernelRender, ArcsTurnWithThePageAndPointsArriveInDevicePixels)
{
    CKernelSession session;
    CRecordingTables tables;
    // A page of 4 x 3 inches in a window of 400 x 300: 100 pixels an inch.
    VuiHandle viewport = session.Open(KtdPage("fill on\narc 2 1.5 1 30 120\nstrip 0 0 1 0 0 1\n", "0 0 4 3"),
                                      tables, 400, 300);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    auto arcs = tables.Of(VUI_DRAW_ARC);
    ASSERT_EQ(arcs.size(), 1u);
    const auto& arc = arcs[0]->record.shape.arc;
    // Centre (2, 1.5) becomes (200, 300 - 150 = 150), and radius 1 becomes 100.
    EXPECT_EQ(arc.cx, 200);
    EXPECT_EQ(arc.cy, 150);
    EXPECT_EQ(arc.radius, 100);
    // Angles arrive in tenths of a degree: 30 becomes 300 and 120 becomes 1200.
    EXPECT_EQ(arc.start, 300);
    EXPECT_EQ(arc.end, 1200);
    EXPECT_EQ(arcs[0]->record.fill, 1);
    auto strip = tables.Of(VUI_DRAW_STRIP);
    ASSERT_EQ(strip.size(), 1u);
    // Strip point (1, 0) has x 100, and point (0, 1) has y 300 - 100 = 200.
    EXPECT_EQ(strip[0]->points[1].x, 100);
    EXPECT_EQ(strip[0]->points[2].y, 200);

    // The window is swapped to 300 by 400 and zoomed to the extents, so the turned page fits in it
    // at the same scale.
    RECT window = {0, 0, 300, 400};
    vui_resize_viewport(viewport, &window);
    vui_set_orient(viewport, 1);
    vui_zoom_extents(viewport);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    const auto& turned = tables.Of(VUI_DRAW_ARC)[0]->record.shape.arc;
    // Turning the page by a quarter takes 90 degrees off each angle and keeps the result in 0 to
    // 3600 tenths: 30 - 90 = -60 gives 3000, and 120 - 90 = 30 gives 300.
    EXPECT_EQ(turned.start, 3600 - 600) << "a quarter turn clockwise takes 90 degrees off";
    EXPECT_EQ(turned.end, 300);
}

TEST(KernelRender, NullSlotsAreSkipped)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport =
        session.Open(KtdPage("colour 1 2 3\nline 1 1 2 2\nrect 1 1 2 2\ntext 1 1 1 0 \"x\"\n"), tables);
    // The copy gets some slots set to null, the begin slot among them. CRecordingTables keeps its
    // own table unchanged, so its other hooks still record.
    auto table = tables.draw;
    table[VUI_DRAW_SET_COLOR] = nullptr;
    table[VUI_DRAW_LINE] = nullptr;
    table[VUI_DRAW_ARTICLE] = nullptr;
    table[VUI_DRAW_BEGIN] = nullptr;
    vui_set_draw_functions(viewport, table.data());
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    // Only the rectangle, the two clips and the end are called; the line, the text article, the
    // begin and every colour request are skipped.
    EXPECT_THAT(WithoutArticles(tables.Slots()),
                ElementsAre(VUI_DRAW_CLIP, VUI_DRAW_RECTANGLE, VUI_DRAW_CLIP, VUI_DRAW_END));
    // With no colour slot, colours are never mapped, and primitives carry index 0.
    EXPECT_EQ(tables.Of(VUI_DRAW_RECTANGLE)[0]->record.colorIndex, 0) << "no colour slot: index 0";

    // A table with every slot null makes vui_parse_images return 0 and report status 14.
    std::array<VuiDrawHook, VUI_DRAW_SLOTS> none{};
    vui_set_draw_functions(viewport, none.data());
    int status = 0;
    EXPECT_EQ(vui_parse_images(viewport, 3, &status, nullptr, 0), 0);
    EXPECT_EQ(status, 14);
}

// Shows the packing of vui_get_background: the RGB value in the low 32 bits and the mapped palette
// index in the high 32.
TEST(KernelRender, TheBackgroundIndexIsKnownBeforeTheFirstPass)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(KtdPage("line 1 1 2 2\n"), tables);
    int64_t background = vui_get_background(viewport);
    EXPECT_EQ(background & 0xFFFFFFFF, int64_t(kWhite));
    EXPECT_EQ(background >> 32, tables.IndexOf(kWhite));
    EXPECT_GE(tables.IndexOf(kWhite), 0);
    // Setting a new background colour does not map it right away; the value read after it, in the
    // high half, is the index of the new colour.
    vui_set_background_rgb(viewport, 0, 0, 64);
    background = vui_get_background(viewport);
    EXPECT_EQ(background >> 32, tables.IndexOf(RGB(0, 0, 64))) << "a new background is mapped when asked for";
}

// Re-registering the palette maps the page's colours again straight away, gives back no indexes,
// and leaves the background for its next use.
TEST(KernelRender, RegisteringThePaletteMapsTheImagesColoursAgainAndTheBackgroundAtItsNextUse)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(KtdPage("colour 10 20 30\nline 1 1 2 2\n"), tables);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    // The calls are cleared so that only what the registration triggers is recorded.
    tables.calls.clear();
    ASSERT_EQ(vui_register_palette(viewport), 1);
    // The ink (black) and the line's colour mapped again, nothing given back:
    // the indexes may be those of a palette made anew.
    EXPECT_THAT(tables.Slots(), ElementsAre(VUI_DRAW_SET_COLOR, VUI_DRAW_SET_COLOR));
    // No colour is released, so a palette that never reuses given-back entries cannot lose a
    // colour in between.
    EXPECT_THAT(tables.released, IsEmpty());
    std::vector<COLORREF> mapped;
    for (const HookCall* call : tables.Of(VUI_DRAW_SET_COLOR))
        mapped.push_back(
            RGB(call->record.shape.color.red, call->record.shape.color.green, call->record.shape.color.blue));
    EXPECT_THAT(mapped, ElementsAre(RGB(0, 0, 0), RGB(10, 20, 30)));

    tables.calls.clear();
    // On the next pass only the background (white) is mapped again; the page's colours kept their
    // new indexes.
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    auto again = tables.Of(VUI_DRAW_SET_COLOR);
    ASSERT_EQ(again.size(), 1u) << "only the background is asked for";
    EXPECT_EQ(RGB(again[0]->record.shape.color.red, again[0]->record.shape.color.green,
                  again[0]->record.shape.color.blue),
              kWhite);
}

// A print in two colours registers a colour hook that makes every colour
// black, registers the palette, then goes back to the plain hook: the
// images keep black, the page stays white.
TEST(KernelRender, ANewTableKeepsTheColoursThePaletteMappedThroughTheOldOne)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(KtdPage("colour 255 255 0\nline 1 1 2 2\n"), tables);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    // 77 is just a marker index, chosen so it can be told apart from white's index.
    constexpr int kBlackIndex = 77;
    ASSERT_NO_FATAL_FAILURE(RegisterThePaletteThroughOneIndex(viewport, tables, kBlackIndex));

    tables.calls.clear();
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    auto lines = tables.Of(VUI_DRAW_LINE);
    ASSERT_EQ(lines.size(), 1u);
    // The line was yellow on the page, but it keeps the index it got while every colour was forced
    // to 77, even though the plain table is now back.
    EXPECT_EQ(lines[0]->record.colorIndex, kBlackIndex) << "the yellow line stays black";
    // The background is mapped again through the plain hook, so the page stays white rather than
    // taking 77.
    EXPECT_EQ(vui_get_background(viewport) >> 32, tables.IndexOf(kWhite)) << "the page is white";
    EXPECT_NE(tables.IndexOf(kWhite), kBlackIndex);
}

// The same print from a view on black, where the viewer made the image
// white: the image's white goes black, the page turns white all the same.
TEST(KernelRender, ThePageTakesItsWhiteFromThePlainHookWhenAnImagesWhiteWentBlack)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(KtdPage("line 1 1 2 2\n"), tables);
    // The background goes black and image 0 is made white, as on a black view, before the palette
    // is registered through the single index.
    vui_set_background_rgb(viewport, 0, 0, 0);
    vui_set_image_rgb(viewport, 0, 255, 255, 255);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    constexpr int kBlackIndex = 77;
    ASSERT_NO_FATAL_FAILURE(RegisterThePaletteThroughOneIndex(viewport, tables, kBlackIndex));
    // The background goes back to white after registering; the page must take its white index from
    // the plain hook.
    vui_set_background_rgb(viewport, 255, 255, 255);

    ASSERT_EQ(session.Parse(viewport, tables), 1);
    auto lines = tables.Of(VUI_DRAW_LINE);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->record.colorIndex, kBlackIndex) << "the white line prints black";
    EXPECT_EQ(vui_get_background(viewport) >> 32, tables.IndexOf(kWhite)) << "the page is white";
    EXPECT_NE(tables.IndexOf(kWhite), kBlackIndex);
}

// The view's palette never hands out an entry again once it was given back,
// and a full one has no room for a colour it does not hold: the kernel
// keeps a page's colours when it registers them again (as the view has it
// do after every page change) only if no entry is given back before its
// colour is mapped again.
TEST(KernelRender, RegisteringAFullPaletteAgainKeepsEveryColour)
{
    // Plays a palette that never hands out an entry again once all its uses are given back, and
    // that cannot grow once full.
    struct Entry
    {
        COLORREF colour;
        int uses;
    };
    std::vector<Entry> entries;
    size_t capacity = 256;
    CKernelSession session;
    CRecordingTables tables;
    tables.inside = [&](int slot, DrawRecord* record)
    {
        if (slot == VUI_DRAW_SET_COLOR)
        {
            const COLORREF colour =
                RGB(record->shape.color.red, record->shape.color.green, record->shape.color.blue);
            // A colour is found only in an entry that still has uses. When the same colour sits in
            // more than one live entry the loop keeps the last match, and an entry with zero uses
            // is never matched again.
            int index = -1;
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].uses > 0 && entries[i].colour == colour)
                    index = int(i);
            // A new entry is only added below capacity. When the palette is full and the colour is
            // not found, the index stays -1, and that is what the line then carries.
            if (index < 0 && entries.size() < capacity)
            {
                entries.push_back({colour, 0});
                index = int(entries.size()) - 1;
            }
            if (index >= 0)
                ++entries[size_t(index)].uses;
            record->colorIndex = record->colorIndexCopy = index;
        }
        else if (slot == VUI_DRAW_RELEASE_COLOR && record->colorIndex >= 0 &&
                 size_t(record->colorIndex) < entries.size())
        {
            --entries[size_t(record->colorIndex)].uses;
        }
    };
    VuiHandle viewport = session.Open(
        KtdPage("colour 255 0 0\nline 1 1 2 2\ncolour 0 128 0\nline 2 2 3 3\ncolour 0 0 255\nline 3 3 4 4\n"),
        tables);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    // After the first pass the capacity is clamped to the entries in use, so the palette is now
    // full. If the kernel released a colour before mapping it again, the colour would have nowhere
    // to go.
    capacity = entries.size();
    ASSERT_EQ(vui_register_palette(viewport), 1);
    tables.calls.clear();
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    std::vector<COLORREF> drawn;
    for (const HookCall* line : tables.Of(VUI_DRAW_LINE))
    {
        const int index = line->record.colorIndex;
        // Each line must point at an entry that still has uses; an index of -1, or one left at
        // zero uses by a release, fails here.
        ASSERT_TRUE(index >= 0 && size_t(index) < entries.size() && entries[size_t(index)].uses > 0)
            << "a line drawn with the index " << index << ", which holds no colour";
        drawn.push_back(entries[size_t(index)].colour);
    }
    EXPECT_THAT(drawn, ElementsAre(RGB(255, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255)));
}

TEST(KernelRender, MonochromeAndInvertChangeTheColoursDrawn)
{
    CKernelSession session;
    CRecordingTables tables;
    // The image line gives the image an ink colour of 0 0 200; the invert case below expects the
    // page to be filled with that colour.
    VuiHandle viewport = session.Open("ktd 1\npage\nimage vector 0 0 200\ncolour 200 0 0\nline 1 1 2 2\n"
                                      "colour 255 255 255\nline 2 2 3 3\ncolour ink\nline 3 3 4 4\n",
                                      tables);
    // Palette type 1 maps the colours to black and white: the dark red line and the ink go black,
    // and a line already in the background's white stays white.
    ASSERT_EQ(vui_set_palette_type(viewport, 1), 1);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    auto lines = tables.Of(VUI_DRAW_LINE);
    ASSERT_EQ(lines.size(), 3u);
    int black = tables.IndexOf(RGB(0, 0, 0)), white = tables.IndexOf(kWhite);
    EXPECT_EQ(lines[0]->record.colorIndex, black);
    EXPECT_EQ(lines[1]->record.colorIndex, white) << "the background's colour stays";
    EXPECT_EQ(lines[2]->record.colorIndex, black);
    // The image's colour 0, read back with its index in the high 32 bits, has also become black.
    EXPECT_EQ(vui_get_image_color(viewport, 0) >> 32, black);

    vui_set_palette_type(viewport, 0);
    // Inverted, the pass starts with one filled rectangle in the ink colour to cover the page, and
    // the ink line is drawn in the white background instead.
    vui_set_invert(viewport, 1);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    auto fills = tables.Of(VUI_DRAW_RECTANGLE);
    ASSERT_EQ(fills.size(), 1u) << "the page takes the ink";
    EXPECT_EQ(fills[0]->record.fill, 1);
    EXPECT_EQ(fills[0]->record.colorIndex, tables.IndexOf(RGB(0, 0, 200)));
    EXPECT_EQ(tables.Of(VUI_DRAW_LINE)[2]->record.colorIndex, white) << "and the ink the background";
}

TEST(KernelRender, WhatFallsOnTheBackgroundTakesTheColourTheImageWasTurnedTo)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open("ktd 1\npage\nimage vector\ncolour 0 0 0\nline 1 1 2 2\n"
                                      "colour 128 128 128\nline 2 2 3 3\ncolour 200 0 0\nline 3 3 4 4\n",
                                      tables);
    // Each case sets the background and image 0's colour, then checks the three lines' colours in
    // order: black, grey, red.
    const COLORREF black = RGB(0, 0, 0), grey = RGB(128, 128, 128), red = RGB(200, 0, 0);
    // As the viewer turns an image that falls on the background white or black.
    struct Case
    {
        COLORREF background, image;
        COLORREF drawn[3]; // the black, grey and red lines
    } cases[] = {
        {black, kWhite, {kWhite, grey, red}},
        {grey, kWhite, {black, kWhite, red}},
        {kWhite, black, {black, grey, red}},
        // The image in the sheet's own colour: the sheet's colours stand.
        {grey, black, {black, grey, red}},
        {black, black, {black, grey, red}},
    };
    // The same viewport is parsed again for each case, so each parse must take in the colours just
    // set.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.background << " " << c.image);
        vui_set_background_rgb(viewport, GetRValue(c.background), GetGValue(c.background),
                               GetBValue(c.background));
        vui_set_image_rgb(viewport, 0, GetRValue(c.image), GetGValue(c.image), GetBValue(c.image));
        ASSERT_EQ(session.Parse(viewport, tables), 1);
        auto lines = tables.Of(VUI_DRAW_LINE);
        ASSERT_EQ(lines.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(lines[i]->record.colorIndex, tables.IndexOf(c.drawn[i])) << i;
    }
    // Inverted, the page takes the ink and what has the background's colour shows on it as it is.
    vui_set_background_rgb(viewport, 0, 0, 0);
    vui_set_image_rgb(viewport, 0, 255, 255, 255);
    vui_set_invert(viewport, 1);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    EXPECT_EQ(tables.Of(VUI_DRAW_RECTANGLE).at(0)->record.colorIndex, tables.IndexOf(kWhite));
    EXPECT_EQ(tables.Of(VUI_DRAW_LINE).at(0)->record.colorIndex, tables.IndexOf(black));
}

TEST(KernelRender, LongArticlesArriveInPiecesThatMakeThemWhole)
{
    CKernelSession session;
    CRecordingTables tables;
    // 700 characters is more than fits in one article piece; tables.articleFaults stays empty only
    // if the pieces put back together form whole articles.
    std::string words(700, 'w');
    VuiHandle viewport = session.Open(KtdPage("colour 9 9 9\ntext 2 3 0.25 30 \"" + words +
                                              "\" \"Serif\"\n"
                                              "hotspot 0 \"sheet\" 1 1 1 2 2 \"to the next sheet\"\n"),
                                      tables);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    EXPECT_THAT(tables.articleFaults, IsEmpty());
    int pieces = int(tables.Of(VUI_DRAW_ARTICLE).size());
    EXPECT_GT(pieces, 6) << "text and hot spot both beyond one piece";

    auto texts = tables.Articles(VUI_ARTICLE_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    const auto& t = texts[0]->bytes;
    // The 0.25 inch height is stored as 250 thousandths of an inch, and the angle of 30 as 30.
    EXPECT_FLOAT_EQ(ArticleValue<float>(t, 12), 250.0f) << "height in thousandths of an inch";
    EXPECT_FLOAT_EQ(ArticleValue<float>(t, 16), 30.0f);
    EXPECT_STREQ(reinterpret_cast<const char*>(t.data() + 24), "Serif");
    EXPECT_EQ(ArticleValue<int>(t, 56), 2);
    EXPECT_EQ(ArticleValue<int>(t, 60), 0) << "colour item";
    EXPECT_EQ(ArticleValue<int>(t, 68), tables.IndexOf(RGB(9, 9, 9)));
    EXPECT_EQ(ArticleValue<int>(t, 72), 9) << "text item";
    // The text holds its 700-character count, followed by UTF-16 characters from byte 84, so the
    // last one is at 84 + 2 * 699 = 1482.
    EXPECT_EQ(ArticleValue<int>(t, 80), 700);
    EXPECT_EQ(ArticleValue<char16_t>(t, 84 + 2 * 699), u'w');
    // With 100 pixels an inch on a page 850 pixels high, x 2 becomes 200 and y 3 becomes 850 - 300
    // = 550.
    EXPECT_EQ(texts[0]->record.shape.article.startX, 200);
    EXPECT_EQ(texts[0]->record.shape.article.startY, 850 - 300);
    // 100 pixels an inch divided by 1000 thousandths an inch gives 0.1 pixels per thousandth.
    EXPECT_DOUBLE_EQ(texts[0]->record.scale, 0.1) << "device pixels per thousandth of an inch";

    auto hotspots = tables.Articles(VUI_ARTICLE_HOTSPOT);
    ASSERT_EQ(hotspots.size(), 1u);
    const auto& h = hotspots[0]->bytes;
    // A hot spot article has a fixed size of 596 bytes: the target at byte 4 and the label at byte
    // 264.
    ASSERT_EQ(h.size(), 596u);
    EXPECT_STREQ(reinterpret_cast<const char*>(h.data() + 4), "sheet");
    EXPECT_STREQ(reinterpret_cast<const char*>(h.data() + 264), "to the next sheet");
    // The hit area is given as a fraction of the page: x 1 of 11 inches, and y 2 of 8.5 inches.
    EXPECT_DOUBLE_EQ(ArticleValue<double>(h, 560), 1 / 11.0) << "the hit area in the page's unit square";
    EXPECT_DOUBLE_EQ(ArticleValue<double>(h, 584), 2 / 8.5);
    EXPECT_EQ(ArticleValue<int>(h, 592), 1);
}

TEST(KernelRender, LineStylesAndPenCapsGoOutOnlyWhenTheyChange)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(KtdPage("style 1 2 1.5 40 20\nline 1 1 2 2\nline 2 2 3 3\nstyle solid\n"
                                              "cap flat\nline 3 3 4 4\nrect 1 1 2 2\n"),
                                      tables);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    std::vector<int> kinds;
    // Articles are listed by type and strokes by their negated slot number, so one list shows the
    // order of both without a slot being read as an article type.
    for (const HookCall& c : tables.calls)
        if (c.slot == VUI_DRAW_ARTICLE)
            kinds.push_back(c.record.shape.article.type);
        else if (c.slot == VUI_DRAW_LINE || c.slot == VUI_DRAW_RECTANGLE)
            kinds.push_back(-c.slot);
    // The first line brings a pen cap and a line style, and the second brings none. Once the cap
    // and style change, both go out again before the third line, and the rectangle brings none.
    EXPECT_THAT(kinds, ElementsAre(VUI_ARTICLE_PEN_CAP, VUI_ARTICLE_LINE_STYLE, -VUI_DRAW_LINE,
                                   -VUI_DRAW_LINE, VUI_ARTICLE_PEN_CAP, VUI_ARTICLE_LINE_STYLE,
                                   -VUI_DRAW_LINE, -VUI_DRAW_RECTANGLE));
    auto styles = tables.Articles(VUI_ARTICLE_LINE_STYLE);
    const auto& s = styles[0]->bytes;
    EXPECT_EQ(ArticleValue<int>(s, 0), 1);
    EXPECT_EQ(ArticleValue<int>(s, 4), 2);
    EXPECT_DOUBLE_EQ(ArticleValue<double>(s, 8), 1.5);
    EXPECT_EQ(ArticleValue<int>(s, 16), 2);
    EXPECT_EQ(ArticleValue<uint32_t>(s, 28), 20u);
    // The second style article, after "style solid", has 0 where the first had 2, and the second
    // pen cap article starts with 1.
    EXPECT_EQ(ArticleValue<int>(styles[1]->bytes, 16), 0) << "back to solid";
    EXPECT_EQ(ArticleValue<int>(tables.Articles(VUI_ARTICLE_PEN_CAP)[1]->bytes, 0), 1);
}

TEST(KernelRender, OverlaysRegisterThroughTheFetchSlotAndTheStorageObject)
{
    CKernelSession session;
    CRecordingTables tables;
    // The storage object is registered globally with vui_setstorage and removed at the end of the
    // test, so it is not used after it goes out of scope.
    COverlayRecordingStorage storage;
    vui_setstorage(0, &storage);
    session.Write("beside.tif", "x");
    std::string fetched = session.Write("fetched.tif", "y");
    // A lambda can only become a VuiAxHook function pointer if it captures nothing, so what it
    // reads and records lives in statics, which are reset here.
    static std::vector<std::string> asked;
    static std::string answer;
    asked.clear();
    answer = fetched;
    VuiAxHook ax[1] = {[](char* name)
                       {
                           asked.push_back(name);
                           // The name buffer is written back in place with the path of the fetched
                           // file; the copy is kept to VUI_PATH_SIZE - 1 characters.
                           std::strncpy(name, answer.c_str(), VUI_PATH_SIZE - 1);
                           return 1;
                       }};
    int index = session.Build(session.Write("sheet.ktd", KtdPage("overlay \"beside.tif\" 1 1 3 2 1 7 8\n"
                                                                 "overlay \"far/away.tif\" 4 4 5 5\n"
                                                                 "overlay \"../escape.tif\" 4 4 5 5\n")));
    VuiHandle viewport = session.NewViewport(1100, 850);
    vui_set_ax_functions(viewport, ax);
    ASSERT_EQ(session.Show(viewport, index, tables), 0);
    // The file next to the document is found without the hook. The "../escape.tif" overlay is
    // neither passed to the hook nor registered, so only two files reach the storage object.
    EXPECT_THAT(asked, ElementsAre("far/away.tif")) << "only the file not beside the document is fetched";
    ASSERT_EQ(storage.files.size(), 2u);
    EXPECT_EQ(storage.files[0], session.Path("beside.tif"));
    EXPECT_EQ(storage.files[1], fetched);

    // Monochrome is switched on before the parse so the overlay article carries replaceAll 1.
    vui_set_palette_type(viewport, 1);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    auto overlays = tables.Articles(VUI_ARTICLE_OVERLAY);
    ASSERT_EQ(overlays.size(), 2u);
    const auto& a = overlays[0]->record.shape.article;
    // Corners (1, 1) and (3, 2) at 100 pixels an inch on an 850 pixel page give (100, 750) and
    // (300, 650).
    EXPECT_EQ(a.corners[0], 100) << "lower-left corner";
    EXPECT_EQ(a.corners[1], 750);
    EXPECT_EQ(a.corners[2], 300) << "upper-right corner";
    EXPECT_EQ(a.corners[3], 650);
    ASSERT_NE(a.placement, nullptr);
    EXPECT_NE(a.drawTable, nullptr);
    EXPECT_EQ(a.replaceAll, 1) << "monochrome";
    const auto& data = overlays[0]->bytes;
    EXPECT_STREQ(reinterpret_cast<const char*>(data.data()), "beside.tif");
    EXPECT_EQ(ArticleValue<int>(data, 260), 1);
    // Byte 264 holds the identifier the storage object handed back: 41 for the first overlay and
    // 42 for the second.
    EXPECT_EQ(ArticleValue<int>(data, 264), 41);
    EXPECT_EQ(ArticleValue<int>(data, 268), 7);
    EXPECT_EQ(ArticleValue<int>(data, 272), 8);
    EXPECT_EQ(ArticleValue<int>(overlays[1]->bytes, 264), 42);
    vui_setstorage(0, nullptr);
}

TEST(KernelRender, CallsThatWouldPullThePassApartAreRefusedFromInsideIt)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport =
        session.Open("ktd 1\npage\nimage vector\nline 1 1 2 2\npage\nimage vector\n", tables);
    // The document reference taken here is handed back with vui_putDoc at the end of the test.
    VuiHandle doc = vui_getDoc(session.folder, 0);
    std::vector<int> answers;
    // From inside the line hook, mid-pass, each call that could change or destroy the viewport,
    // document, folder or kernel is tried, and its answer recorded.
    tables.inside = [&](int slot, DrawRecord*)
    {
        if (slot != VUI_DRAW_LINE)
            return;
        int status = 0, load = 0, markup = 0;
        answers.push_back(vui_parse_images(viewport, 3, &status, nullptr, 0));
        // Entries are recorded as booleans where the refusal is not a plain 0: the second entry is
        // 1 only if the nested parse reported status 23, and the third is 0 only if attaching a
        // page did not return 0.
        answers.push_back(status == 23);
        answers.push_back(vui_attachPageNumber(session.kernel, viewport, 1, &load, &markup) == 0);
        answers.push_back(vui_removeImageFromDoc(doc, 0, 0, 1, nullptr));
        answers.push_back(vui_close_viewport(session.kernel, viewport));
        answers.push_back(vui_zoom_in(viewport, 2));
        answers.push_back(vui_set_draw_functions(viewport, nullptr));
        answers.push_back(vui_register_palette(viewport));
        answers.push_back(vui_closeFolder(session.kernel, session.folder, 0));
        answers.push_back(vui_delete(session.kernel));
    };
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    // Every call was refused. After the pass, the page is still 0 and a new parse succeeds, so
    // nothing was torn down.
    EXPECT_THAT(answers, ElementsAre(0, 1, 0, 0, 0, 0, 0, 0, 0, 0));
    tables.inside = nullptr;
    EXPECT_EQ(vui_getCurrentPage(session.kernel, viewport), 0);
    EXPECT_EQ(session.Parse(viewport, tables), 1) << "everything still stands";
    vui_putDoc(doc);
}

TEST(KernelRender, AColourHookThatAsksForColoursIsNotCalledAgainFromInside)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(KtdPage("colour 1 2 3\nline 1 1 2 2\n"), tables);
    int inner = 0;
    // This colour hook sets a new background and asks for it; each time the green value differs,
    // so each request is for a colour not yet mapped.
    tables.inside = [&](int slot, DrawRecord*)
    {
        if (slot == VUI_DRAW_SET_COLOR)
        {
            ++inner;
            vui_set_background_rgb(viewport, 0, inner, 0);
            vui_get_background(viewport);
        }
    };
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    // Only the two colours of the pass reach the hook; the backgrounds asked for from inside it do
    // not call the hook again.
    EXPECT_EQ(inner, 2) << "the ink and the line's colour, each once";
    tables.inside = nullptr;
}

TEST(KernelRender, AHookThatSetsTheStatusWordStopsThePass)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(KtdPage("line 1 1 2 2\nline 2 2 3 3\n"), tables);
    int word = 0;
    // The status word points at a local, and it is cleared at the end of the test so the viewport
    // does not keep a pointer to it afterwards.
    vui_get_user_data(viewport)->status = &word;
    tables.inside = [&](int slot, DrawRecord*)
    {
        if (slot == VUI_DRAW_LINE)
            word = 1;
    };
    // Setting the word during the first line stops the pass: the parse returns 0 with status 23,
    // the second line is never drawn, and the end slot is still called.
    EXPECT_EQ(session.Parse(viewport, tables), 0);
    EXPECT_EQ(session.LastStatus(), 23);
    EXPECT_EQ(tables.Of(VUI_DRAW_LINE).size(), 1u);
    EXPECT_EQ(tables.Slots().back(), VUI_DRAW_END) << "the end of drawing still comes";
    vui_get_user_data(viewport)->status = nullptr;
}

TEST(KernelRender, TablesAreCopiedAndClosingAViewportCallsNothing)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(KtdPage("line 1 1 2 2\n"), tables);
    // The table is copied into a heap array, handed to the kernel and freed at once; the next
    // parse still calls the hooks, so the kernel kept its own copy.
    auto mine = std::make_unique<VuiDrawHook[]>(VUI_DRAW_SLOTS);
    std::copy(tables.draw.begin(), tables.draw.end(), mine.get());
    vui_set_draw_functions(viewport, mine.get());
    mine.reset(); // the caller frees its table, as the view does before closing
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    EXPECT_EQ(tables.Of(VUI_DRAW_LINE).size(), 1u);
    tables.calls.clear();
    tables.display = {};
    // Closing the viewport calls no hook at all.
    EXPECT_EQ(vui_close_viewport(session.kernel, viewport), 1);
    EXPECT_THAT(tables.calls, IsEmpty());
}

TEST(KernelRender, ImagesAnswerTheirKindsLayersAndStates)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport =
        session.Open("ktd 1\npage\nimage vector\nlayer walls\nline 1 1 2 2\nlayer doors off\nline 2 2 3 3\n"
                     "image vector\ncolour 1 1 1\ncolour 2 2 2\nhighlight 1 1 2 2 3 1\n"
                     "image bilevel\nraster 0 0 1 1 2 2\nrow 0101\nrow 0101\n",
                     tables);
    // The page holds three images: a vector image with two layers, a vector image with colours and
    // a highlight, and a bilevel raster.
    EXPECT_EQ(vui_get_imagecount(viewport), 3);
    EXPECT_EQ(vui_get_image_type(viewport, 0), VUI_IMAGE_VECTOR);
    EXPECT_EQ(vui_get_image_type(viewport, 1), VUI_IMAGE_VECTOR | VUI_IMAGE_HIGHLIGHTS | VUI_IMAGE_COLORS);
    EXPECT_EQ(vui_get_image_type(viewport, 2), VUI_IMAGE_RASTER);
    EXPECT_EQ(vui_get_image_type(viewport, -1), 0xC003);
    EXPECT_EQ(vui_has_image_type(viewport, VUI_IMAGE_HIGHLIGHTS), 1);
    // No single image is both raster and vector, so asking for both answers 0 even though each
    // kind is present.
    EXPECT_EQ(vui_has_image_type(viewport, VUI_IMAGE_RASTER | VUI_IMAGE_VECTOR), 0) << "no image holds both";

    EXPECT_EQ(vui_count_image_layer(viewport, 0, 1), 2);
    EXPECT_EQ(vui_count_image_layer(viewport, 0, 0), 1);
    char name[VUI_LAYER_NAME_SIZE], info[VUI_LAYER_INFO_SIZE];
    int visible = -1;
    ASSERT_EQ(vui_inquire_image_layer(viewport, name, info, &visible, 0, 1), 1);
    EXPECT_STREQ(name, "doors");
    EXPECT_EQ(visible, 0);
    // The "doors" layer was created off, so only the line in "walls" is drawn at first.
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    EXPECT_EQ(tables.Of(VUI_DRAW_LINE).size(), 1u);
    // Changing the layer with a last argument of 1 answers 1, and with 2 answers 0; after these
    // calls both lines are drawn.
    EXPECT_EQ(vui_change_image_layer(viewport, 1, 0, 1), 1);
    EXPECT_EQ(vui_change_image_layer(viewport, 1, 0, 2), 0);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    EXPECT_EQ(tables.Of(VUI_DRAW_LINE).size(), 2u);
    // Switching image 0's state to 0 stops it from drawing any of its lines, and reading the state
    // back gives 0.
    EXPECT_EQ(vui_set_image_state(viewport, 0, 0), 1);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    EXPECT_TRUE(tables.Of(VUI_DRAW_LINE).empty());
    EXPECT_EQ(vui_get_image_state(viewport, 0), 0);
}

TEST(KernelRender, TheFixtureSheetsDrawEveryKindAtEveryOrientation)
{
    CKernelSession session;
    CRecordingTables tables;
    int index = session.Build(KEPLAN_TEST_DATA "/kernel/sheet.ktd");
    ASSERT_GE(index, 0);
    VuiHandle viewport = session.NewViewport(800, 600);
    ASSERT_EQ(session.Show(viewport, index, tables), 0) << StandInKernelLastMessage();
    vui_change_image_layer(viewport, 1, 0, 2); // the notes
    std::set<int> slots;
    // Each of the two pages is drawn at all four orientations. Draw mode goes 0, 1, 0, then gray,
    // so the slots seen cover the sheet in every mode.
    for (int page = 0; page < 2; ++page)
    {
        int load = 0, markup = 0;
        ASSERT_EQ(vui_attachPageNumber(session.kernel, viewport, page, &load, &markup), 0);
        for (int o = 0; o < 4; ++o)
        {
            vui_set_orient(viewport, o);
            vui_set_draw_mode(viewport, o == 3 ? VUI_DRAW_MODE_GRAY : o % 2);
            ASSERT_EQ(session.Parse(viewport, tables), 1);
            EXPECT_THAT(tables.articleFaults, IsEmpty());
            for (const HookCall& c : tables.calls)
                slots.insert(c.slot);
        }
    }
    // Each of these 14 slots must have been called at least once, in some pass on some page.
    for (int slot :
         {VUI_DRAW_LINE, VUI_DRAW_RECTANGLE, VUI_DRAW_ARC, VUI_DRAW_CIRCLE, VUI_DRAW_POLYLINE,
          VUI_DRAW_POLYGON, VUI_DRAW_HIDE, VUI_DRAW_HIGHLIGHT, VUI_DRAW_ARTICLE, VUI_DRAW_STRIP,
          VUI_DRAW_VERT_RUNS, VUI_DRAW_HORZ_RUNS, VUI_DRAW_VERT_COLOR_RUNS, VUI_DRAW_HORZ_COLOR_RUNS})
        EXPECT_TRUE(slots.count(slot)) << slot;
}
