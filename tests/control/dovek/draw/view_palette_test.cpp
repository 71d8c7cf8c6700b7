#include "draw/view_palette.h"
#include "draw/view_palette_p.h"

#include <standin.h>

#include <gtest/gtest.h>
#include <scoped_env.h>

#include <vector>

namespace
{

// RGB packs red into the low byte, so these compare directly with GetColor and with COLORREF
// fields read back from pens.
constexpr COLORREF kPaletteBlack = RGB(0, 0, 0);
constexpr COLORREF kPaletteWhite = RGB(255, 255, 255);
constexpr COLORREF kPaletteRed = RGB(255, 0, 0);
constexpr COLORREF kPaletteGreen = RGB(0, 255, 0);
constexpr COLORREF kPaletteBlue = RGB(0, 0, 255);

// Returns -1 when GetEntry finds no entry, so a missing entry can be told apart from one with zero
// uses.
int Uses(const CViewPalette& palette, int index)
{
    const CPaletteEntry* entry = palette.GetEntry(index);
    return entry ? entry->m_uses : -1;
}

// EXPECT rather than ASSERT because gtest's ASSERT only works in functions returning void; on
// failure the zero-filled EXTLOGPEN is returned.
EXTLOGPEN ExtendedPen(HPEN pen)
{
    EXTLOGPEN info{};
    // GetObjectA fills an EXTLOGPEN only for pens made by ExtCreatePen; the width-4 pens below are
    // read this way.
    EXPECT_GT(GetObjectA(pen, sizeof info, &info), 0);
    return info;
}

} // namespace

TEST(ViewPalette, BlackAndWhiteAreReservedFirstAndCountEachAsk)
{
    CViewPalette palette;
    // The third argument reserves black and white: they take entries 0 and 1 and count one use
    // each before anything is asked.
    ASSERT_EQ(palette.Init(256, 1, 1), 1);
    EXPECT_EQ(palette.GetUsedCount(), 2);
    EXPECT_EQ(palette.FindIndex(kPaletteBlack, 0), 0);
    EXPECT_EQ(palette.FindIndex(kPaletteWhite, 0), 1);
    // A use is counted for the reservation and another for this FindIndex, giving 2.
    EXPECT_EQ(Uses(palette, 0), 2);
    EXPECT_EQ(Uses(palette, 1), 2);
    // Red matches neither reserved entry and there is room, so it takes the next free entry, 2,
    // and the used count rises to 3.
    EXPECT_EQ(palette.FindIndex(kPaletteRed, 0), 2);
    EXPECT_EQ(palette.GetColor(2), kPaletteRed);
    EXPECT_EQ(palette.GetUsedCount(), 3);
}

TEST(ViewPalette, ATwoColourPaletteMapsEveryColourToTheNearerOfBlackAndWhite)
{
    struct Case
    {
        COLORREF color;
        int index;
        const char* why;
    };
    // With capacity 2 the reserved black and white fill the palette, so every colour is answered
    // by the nearer of the two and no entry is added.
    const Case cases[] = {
        {RGB(127, 127, 127), 0, "grey below the middle"},
        {RGB(128, 128, 128), 1, "grey above the middle"},
        {kPaletteRed, 0, "510 from black, 765 from white"},
        {RGB(255, 255, 0), 1, "765 from black, 510 from white"},
        {RGB(255, 127, 0), 0, "637 against 638"},
        {RGB(255, 128, 0), 1, "638 against 637"},
        {RGB(255, 1, 126), 0, "637 from both: a tie goes to black"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        CViewPalette palette;
        ASSERT_EQ(palette.Init(2, 1, 1), 1);
        EXPECT_EQ(palette.FindIndex(c.color, 0), c.index);
        EXPECT_EQ(palette.GetUsedCount(), 2);
        EXPECT_EQ(palette.GetColor(c.index), c.index ? kPaletteWhite : kPaletteBlack);
    }
    EXPECT_EQ(CViewPalette::Distance(RGB(255, 1, 126), kPaletteBlack), 637);
    EXPECT_EQ(CViewPalette::Distance(RGB(255, 1, 126), kPaletteWhite), 637);
}

TEST(ViewPalette, AReleasedColourIsNotFoundAgainButGetsANewEntryWhileThereIsRoom)
{
    CViewPalette palette;
    // No black and white are reserved here, so the first colour takes entry 0.
    ASSERT_EQ(palette.Init(3, 1, 0), 1);
    EXPECT_EQ(palette.FindIndex(kPaletteRed, 0), 0);
    // Release drops the last use; the entry's colour is cleared to black and it no longer counts
    // as a match.
    EXPECT_EQ(palette.Release(0), 0);
    EXPECT_EQ(palette.GetColor(0), kPaletteBlack) << "a released entry goes black";
    // FindNearest skips entries not in use, so with the only entry released it answers -1.
    EXPECT_EQ(palette.FindNearest(kPaletteRed), -1);
    // The next free index only moves forward: red gets entry 1 rather than reusing the released
    // entry 0.
    EXPECT_EQ(palette.FindIndex(kPaletteRed, 0), 1);
    EXPECT_EQ(palette.GetUsedCount(), 2);
    EXPECT_EQ(palette.GetNextFree(), 2);

    // A reserved entry keeps its colour through its last release.
    EXPECT_EQ(palette.FindIndex(kPaletteBlue, 1), 2);
    EXPECT_EQ(palette.Release(2), 0);
    EXPECT_EQ(palette.GetColor(2), kPaletteBlue);
}

TEST(ViewPalette, AFullPaletteAnswersTheNearestEntryHoweverFar)
{
    CViewPalette palette;
    ASSERT_EQ(palette.Init(3, 1, 0), 1);
    EXPECT_EQ(palette.FindIndex(kPaletteRed, 0), 0);
    EXPECT_EQ(palette.FindIndex(kPaletteGreen, 0), 1);
    EXPECT_EQ(palette.FindIndex(kPaletteBlue, 0), 2);
    // The palette is full, so this colour gets the nearest of red, green and blue, which is blue;
    // the ask adds a use to entry 2.
    EXPECT_EQ(palette.FindIndex(RGB(200, 190, 255), 0), 2);
    // Ties among equally far entries go to the lowest index, as in the two-colour case.
    EXPECT_EQ(palette.FindIndex(kPaletteWhite, 0), 0) << "equally far from all three: the first";
    EXPECT_EQ(palette.GetUsedCount(), 3);
    EXPECT_EQ(Uses(palette, 0), 2);
    EXPECT_EQ(Uses(palette, 2), 2);
    // The mean of the three distances over (3 + 1).
    EXPECT_EQ(palette.GetAverageDistance(), 3 * 765 / 4);
}

TEST(ViewPalette, OutOfRangeAndEmptyAskingsAnswerZero)
{
    CViewPalette palette;
    // Before Init there are no entries, and GetColor answers 0 rather than failing.
    EXPECT_EQ(palette.GetColor(0), 0u) << "no entries before Init";
    EXPECT_EQ(palette.Release(0), 0);
    ASSERT_EQ(palette.Init(2, 1, 1), 1);
    // Indexes below zero and at or past the capacity are out of range, so each call here must
    // leave entries 0 and 1 untouched.
    for (int index : {-1, 2, 1000})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(palette.GetColor(index), 0u);
        EXPECT_EQ(palette.Release(index), 0);
        EXPECT_EQ(palette.GetEntry(index), nullptr);
    }
    // White and black keep only their reservation's single use, because none of the calls above
    // changed a count.
    EXPECT_EQ(Uses(palette, 0), 1);
    EXPECT_EQ(Uses(palette, 1), 1);
    EXPECT_EQ(palette.GetColor(1), kPaletteWhite);
}

TEST(ViewPalette, ACapacityBelowOneBecomesTwo)
{
    CViewPalette palette;
    // A capacity of 0 is raised to 2, which leaves room for the reserved black and white.
    ASSERT_EQ(palette.Init(0, 1, 1), 1);
    EXPECT_EQ(palette.GetCapacity(), 2);
    EXPECT_EQ(palette.GetColor(1), kPaletteWhite);
}

TEST(ViewPalette, TheColourTableHoldsEveryEntryUsedReleasedOrNot)
{
    CViewPalette palette;
    ASSERT_EQ(palette.Init(4, 1, 0), 1);
    // Entry 0 gets this colour and entry 1 the next, which is then released and cleared to black.
    palette.FindIndex(RGB(10, 20, 30), 0);
    palette.FindIndex(RGB(40, 50, 60), 0);
    palette.Release(1);
    const RGBQUAD* table = palette.GetRgbQuads();
    ASSERT_NE(table, nullptr);
    // RGBQUAD stores blue, green, red, reserved in that order, so RGB(10, 20, 30) reads {30, 20,
    // 10, 0}; the released entry and the two never-used entries are all zero.
    const RGBQUAD expected[4] = {{30, 20, 10, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i].rgbBlue, expected[i].rgbBlue);
        EXPECT_EQ(table[i].rgbGreen, expected[i].rgbGreen);
        EXPECT_EQ(table[i].rgbRed, expected[i].rgbRed);
        EXPECT_EQ(table[i].rgbReserved, 0);
    }
    // Rebuilt on every call.
    palette.FindIndex(RGB(70, 80, 90), 0);
    EXPECT_EQ(palette.GetRgbQuads()[2].rgbRed, 70);
}

TEST(ViewPalette, TheLogicalPaletteIsMadeOnlyOnceAColourIsUsedAndKeepsItsMomentsEntries)
{
    CViewPalette palette;
    ASSERT_EQ(palette.Init(4, 1, 0), 1);
    // While no colour has been asked for, CreatePalette makes no logical palette.
    palette.CreatePalette();
    EXPECT_EQ(palette.GetPalette(), nullptr);
    palette.FindIndex(kPaletteRed, 0);
    palette.CreatePalette();
    HPALETTE made = palette.GetPalette();
    ASSERT_NE(made, nullptr);
    // Green is asked for after the palette was made, so the GDI palette still holds black at entry
    // 1: the palette is a snapshot taken at CreatePalette.
    palette.FindIndex(kPaletteGreen, 0);
    PALETTEENTRY entries[4] = {};
    ASSERT_EQ(GetPaletteEntries(made, 0, 4, entries), 4u);
    EXPECT_EQ(RGB(entries[0].peRed, entries[0].peGreen, entries[0].peBlue), kPaletteRed);
    EXPECT_EQ(RGB(entries[1].peRed, entries[1].peGreen, entries[1].peBlue), kPaletteBlack) << "green came later";
    EXPECT_EQ(entries[0].peFlags, 0);
}

TEST(ViewPalette, DestroyLeavesNoGdiObjectBehind)
{
    // StandInLiveObjectCount counts live GDI objects, so the checks below show exactly which pens
    // and palettes are alive.
    int before = StandInLiveObjectCount();
    {
        CViewPalette palette;
        ASSERT_EQ(palette.Init(256, 1, 1), 1);
        int red = palette.FindIndex(kPaletteRed, 0);
        palette.GetPen(red, 1);
        palette.GetPen(0, 6);
        palette.CreatePalette();
        // Two pens, one for each entry asked, plus the logical palette make three objects.
        EXPECT_EQ(StandInLiveObjectCount(), before + 3);
        palette.Destroy();
        EXPECT_EQ(StandInLiveObjectCount(), before);
        EXPECT_FALSE(palette.HasEntries());
        // After Destroy, Init starts a fresh palette, and the pen and palette made next are owned
        // by it.
        ASSERT_EQ(palette.Init(16, 1, 1), 1);
        palette.GetPen(1, 2);
        palette.CreatePalette();
        // A second Init on a live palette frees the pen and palette made after the first, bringing
        // the count back to before.
        ASSERT_EQ(palette.Init(16, 1, 1), 1) << "Init drops what was made before";
        EXPECT_EQ(StandInLiveObjectCount(), before);
        palette.GetPen(1, 2);
    }
    EXPECT_EQ(StandInLiveObjectCount(), before) << "the destructor too";
}

// A palette whose entries could not be allocated has none: it answers as an
// empty palette and writes nowhere.
TEST(ViewPalette, AfterAFailedInitEveryAskingAnswersWithoutEntries)
{
    CViewPalette palette;
    // Makes the next allocation inside the palette fail, so Init cannot allocate its entry array.
    FailViewPaletteAllocations(1);
    // The failure message goes to stderr only while KEPLAN_TRACE is set, which is why it is set
    // here.
    ScopedEnv listener("KEPLAN_TRACE", "1");
    testing::internal::CaptureStderr();
    EXPECT_EQ(palette.Init(256, 1, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to allocate palette entry array!\n");
    EXPECT_FALSE(palette.HasEntries());
    // With no entries FindIndex answers 0 even for a reserved ask, and FindNearest answers -1.
    EXPECT_EQ(palette.FindIndex(kPaletteRed, 1), 0);
    EXPECT_EQ(palette.FindNearest(kPaletteRed), -1);
    EXPECT_EQ(palette.GetUsedCount(), 0);
    EXPECT_EQ(palette.GetColor(0), 0u);
    EXPECT_EQ(palette.Release(0), 0);
    EXPECT_EQ(palette.GetRgbQuads(), nullptr);
    // Without an entry to hold a pen, GetPen falls back to the stock black pen, which is not a new
    // object to free.
    EXPECT_EQ(palette.GetPen(0, 8), GetStockObject(BLACK_PEN));
    palette.CreatePalette();
    EXPECT_EQ(palette.GetPalette(), nullptr);
    EXPECT_EQ(palette.Init(2, 1, 1), 1) << "the next Init starts afresh";
    EXPECT_EQ(palette.FindIndex(kPaletteWhite, 0), 1);
}

TEST(ViewPalette, WithoutSharingEveryAskingTakesANewEntryUntilFullThenTheNearest)
{
    CViewPalette palette;
    // A second argument of 0 turns sharing off: even an exact match is not reused while free
    // entries remain.
    ASSERT_EQ(palette.Init(3, 0, 0), 1);
    EXPECT_EQ(palette.FindIndex(kPaletteRed, 0), 0);
    // Without sharing, a second red takes a new entry, 1, instead of entry 0.
    EXPECT_EQ(palette.FindIndex(kPaletteRed, 0), 1);
    EXPECT_EQ(palette.FindIndex(kPaletteBlue, 0), 2);
    // The palette is now full, so a near-blue gets the nearest entry, blue at 2.
    EXPECT_EQ(palette.FindIndex(RGB(0, 0, 250), 0), 2);
    // Entries 0 and 1 are both exact matches; the tie goes to the lower index, entry 0.
    EXPECT_EQ(palette.FindIndex(kPaletteRed, 0), 0);
    EXPECT_EQ(palette.GetUsedCount(), 3);
    EXPECT_EQ(palette.GetNextFree(), 3);
    EXPECT_EQ(Uses(palette, 0), 2);
    EXPECT_EQ(Uses(palette, 2), 2);
}

// A two-colour palette whose black and white were both given back (as when
// the kernel releases an old palette's indexes into it) is full with no entry
// in use: a colour then takes entry 0 again.
TEST(ViewPalette, AFullPaletteWithEveryEntryReleasedGivesEntryZeroTheColour)
{
    CViewPalette palette;
    ASSERT_EQ(palette.Init(2, 1, 1), 1);
    // Each release drops the reservation's single use, leaving both entries unused while the next
    // free index stays at the capacity.
    EXPECT_EQ(palette.Release(0), 0);
    EXPECT_EQ(palette.Release(1), 0);
    // An index beyond the entries is ignored and answers 0.
    EXPECT_EQ(palette.Release(7), 0) << "beyond the entries";
    // With no free entry and none in use there is nothing nearest, so the colour is written into
    // entry 0.
    EXPECT_EQ(palette.FindIndex(kPaletteWhite, 0), 0);
    EXPECT_EQ(palette.GetColor(0), kPaletteWhite);
    EXPECT_EQ(Uses(palette, 0), 1);
    // Entry 0, now white, is the only entry in use, so it answers for black too.
    EXPECT_EQ(palette.FindIndex(kPaletteBlack, 0), 0) << "full: the nearest used entry";
    EXPECT_EQ(palette.GetUsedCount(), 2);
}

TEST(ViewPalette, PensAreCosmeticUpToWidthThreeAndGeometricWithTheEndCapAbove)
{
    CViewPalette palette;
    ASSERT_EQ(palette.Init(256, 1, 1), 1);
    // Widths up to 3 give a cosmetic pen from CreatePen, which GetObjectA reads back as a LOGPEN.
    int red = palette.FindIndex(kPaletteRed, 0);

    LOGPEN thin{};
    ASSERT_EQ(GetObjectA(palette.GetPen(red, 3), sizeof thin, &thin), int(sizeof thin));
    EXPECT_EQ(thin.lopnStyle, UINT(PS_SOLID));
    EXPECT_EQ(thin.lopnWidth.x, 3);
    EXPECT_EQ(thin.lopnColor, kPaletteRed);

    // From width 4 the pen is geometric, made with a solid brush and, by default, round end caps
    // and joins.
    EXTLOGPEN wide = ExtendedPen(palette.GetPen(red, 4));
    EXPECT_EQ(wide.elpPenStyle, DWORD(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND));
    EXPECT_EQ(wide.elpWidth, 4u);
    EXPECT_EQ(wide.elpBrushStyle, UINT(BS_SOLID));
    EXPECT_EQ(wide.elpColor, kPaletteRed);
    EXPECT_EQ(wide.elpNumEntries, 0u);

    // Flat caps go with mitred joins; the pen cached for entry `red` at width 4 is replaced even
    // though its width is unchanged.
    palette.SetPenEndCap(CViewPalette::kFlatCaps);
    EXTLOGPEN flat = ExtendedPen(palette.GetPen(red, 4));
    EXPECT_EQ(flat.elpPenStyle, DWORD(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER))
        << "a cap article between two wide lines of one width changes the pen";
    EXPECT_EQ(flat.elpWidth, 4u);
}

TEST(ViewPalette, OnePenIsCachedPerEntryAndAnotherWidthReplacesIt)
{
    CViewPalette palette;
    ASSERT_EQ(palette.Init(256, 1, 1), 1);
    int before = StandInLiveObjectCount();
    // The pen is cached on the entry together with its width.
    HPEN first = palette.GetPen(0, 1);
    EXPECT_EQ(palette.GetPen(0, 1), first) << "the same width reuses the pen";
    EXPECT_EQ(StandInLiveObjectCount(), before + 1);
    // Each change of width deletes the cached pen and makes a new one, so the live object count
    // stays at one more than before.
    for (int width : {5, 1, 5, 2})
    {
        SCOPED_TRACE(width);
        HPEN pen = palette.GetPen(0, width);
        EXPECT_EQ(palette.GetEntry(0)->m_penWidth, width);
        EXPECT_EQ(palette.GetEntry(0)->m_pen, pen);
        EXPECT_EQ(StandInLiveObjectCount(), before + 1) << "the old pen is deleted";
    }
    // Entry 1 gets its own pen, separate from entry 0's.
    palette.GetPen(1, 2);
    EXPECT_EQ(StandInLiveObjectCount(), before + 2) << "each entry its own";
    // An index outside the entries takes entry 0's pen.
    EXPECT_EQ(palette.GetPen(300, 2), palette.GetEntry(0)->m_pen);
    EXPECT_EQ(palette.GetPen(-1, 2), palette.GetEntry(0)->m_pen);
}
