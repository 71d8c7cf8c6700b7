// Fonts and text: sizes, metrics, placement, rotation, advances and text as
// outlines.

#include "gdi_test_support.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

namespace
{

// Escapement and orientation both take the angle in tenths of a degree; a negative height asks for
// the character height and a positive one for the cell height.
HFONT Font(int height, const char* face = "Arial", int weight = FW_NORMAL, int escapement = 0)
{
    return CreateFontA(height, 0, escapement, escapement, weight, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

// Fails the test when the call fails but still returns, so later checks in the test still run.
SIZE Extent(HDC dc, const char* text)
{
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size));
    return size;
}

// White paper, black ink and a transparent background, so only glyph pixels change and At reads
// them as kBlack.
void Prepare(Dib& dib)
{
    dib.Clear(kWhite);
    SetBkMode(dib.dc, TRANSPARENT);
    SetTextColor(dib.dc, RGB(0, 0, 0));
}

} // namespace

TEST(GdiText, TextDrawnWhileTheFontsAreSetUpElsewhereIsTheTextDrawnAfter)
{
    // The set-up on its own thread and the first text race for the font
    // library; each call afterwards finds it made.
    StandInPrepareFonts();
    // Each call draws into a fresh bitmap with its own font, so nothing carries over between calls
    // except the font library's state.
    const auto draw = []
    {
        auto dib = std::make_unique<Dib>(120, 30);
        Prepare(*dib);
        HFONT font = Font(16, "MS Sans Serif", FW_BOLD);
        HGDIOBJ old = SelectObject(dib->dc, font);
        RECT area = {0, 0, 120, 30};
        DrawTextA(dib->dc, "Keplan - IRD", -1, &area, DT_SINGLELINE | DT_VCENTER);
        SelectObject(dib->dc, old);
        DeleteObject(font);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 120; ++x)
                pixels.push_back(dib->At(x, y));
        return pixels;
    };
    // The first drawing may overlap the set-up started just above, while the second comes after a
    // further set-up call; the two must match pixel for pixel.
    const std::vector<uint32_t> first = draw();
    StandInPrepareFonts();
    EXPECT_EQ(draw(), first);
    // More than 20 black pixels rules out two equal blank pictures passing.
    EXPECT_GT(std::count(first.begin(), first.end(), 0u), 20) << "the text drew";
}

TEST(GdiText, ExtentGrowsWithTheFontHeight)
{
    Dib dib(10, 10);
    int previousWidth = 0, previousHeight = 0;
    // The heights are negative, so they are character heights, and each one must widen and
    // heighten the extent.
    for (int height : {-10, -20, -40, -80})
    {
        Selected font(dib.dc, Font(height));
        SIZE size = Extent(dib.dc, "Markup text");
        EXPECT_GT(size.cx, previousWidth) << height;
        EXPECT_GT(size.cy, previousHeight) << height;
        previousWidth = size.cx;
        previousHeight = size.cy;
    }
    // f40 is selected over f20, so the extent just after it uses the 40-pixel font; at scope end
    // they are released in reverse order, restoring the original font.
    Selected f20(dib.dc, Font(-20));
    SIZE twenty = Extent(dib.dc, "Markup text");
    Selected f40(dib.dc, Font(-40));
    SIZE forty = Extent(dib.dc, "Markup text");
    // Twice the height gives about twice the width, and 12 pixels of slack allow for rounding in
    // each glyph's advance.
    EXPECT_NEAR(forty.cx, 2 * twenty.cx, 12) << "widths scale with the height";
    // The empty string measures zero wide but still has the line height of the font selected last,
    // the 40-pixel one.
    SIZE empty = Extent(dib.dc, "");
    EXPECT_EQ(empty.cx, 0);
    EXPECT_EQ(empty.cy, forty.cy);
}

// Text at the zoom cap asks for heights near a billion pixels: its measures
// grow with the height up to the end of the int range and stay there.
TEST(GdiText, MeasuresOfHugeTextStayAtTheEndOfTheRange)
{
    Dib dib(10, 10);
    SIZE previous{0, 0};
    LONG previousHeight = 0;
    // Negating INT_MIN overflows an int, so the last two heights test the very edge; each measure
    // only has to stay non-decreasing from one height to the next.
    for (int height : {-1000000, -100000000, -1000000000, INT_MIN + 1, INT_MIN})
    {
        SCOPED_TRACE(height);
        Selected font(dib.dc, Font(height));
        const SIZE size = Extent(dib.dc, "Markup text");
        EXPECT_GE(size.cx, previous.cx);
        EXPECT_GE(size.cy, previous.cy);
        previous = size;
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(dib.dc, &tm));
        EXPECT_GE(tm.tmHeight, previousHeight);
        EXPECT_GT(tm.tmAveCharWidth, 0);
        previousHeight = tm.tmHeight;
        ABC abc{};
        ASSERT_TRUE(GetCharABCWidthsA(dib.dc, 'W', 'W', &abc));
        // The three ABC parts are summed as 64-bit so the total cannot overflow when each part is
        // near INT_MAX.
        EXPECT_GT(int64_t{abc.abcA} + abc.abcB + abc.abcC, 0);
        RECT box{0, 0, 10, 10};
        // A non-zero return is the measured height, and the box must stay well-formed rather than
        // wrap round.
        EXPECT_GT(DrawTextA(dib.dc, "Markup\ntext", -1, &box, DT_CALCRECT), 0);
        EXPECT_GE(box.bottom, box.top);
        EXPECT_GE(box.right, box.left);
    }
    // After the largest request, the width and the cell height must have reached INT_MAX exactly.
    EXPECT_EQ(previous.cx, INT_MAX);
    EXPECT_EQ(previousHeight, INT_MAX);

    // A negative count is no text to draw.
    Selected font(dib.dc, Font(-10));
    // TextOut fails on a count of -1, unlike DrawText, and succeeds on a count of zero while
    // drawing nothing.
    EXPECT_FALSE(TextOutA(dib.dc, 0, 0, "text", -1));
    EXPECT_FALSE(TextOutW(dib.dc, 0, 0, L"text", -1));
    EXPECT_TRUE(TextOutA(dib.dc, 0, 0, "text", 0));
}

TEST(GdiText, HeightsNameTheCellOrTheCharacter)
{
    Dib dib(10, 10);
    TEXTMETRICA tm{};
    {
        Selected font(dib.dc, Font(30));
        ASSERT_TRUE(GetTextMetricsA(dib.dc, &tm));
        EXPECT_NEAR(tm.tmHeight, 30, 1) << "a positive height is the cell height";
        // The cell splits exactly into the ascent above the baseline and the descent below it.
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_GT(tm.tmInternalLeading, 0);
    }
    {
        Selected font(dib.dc, Font(-30));
        ASSERT_TRUE(GetTextMetricsA(dib.dc, &tm));
        EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, 30, 1) << "a negative height is the character height";
        EXPECT_EQ(tm.tmWeight, FW_NORMAL);
        EXPECT_NE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << "set for variable pitch, as in Windows";
        EXPECT_NE(tm.tmPitchAndFamily & TMPF_TRUETYPE, 0);
    }
    // A mapping mode scales the font: 0.1 mm units, 100 units = 3.78 pixels per mm.
    SetMapMode(dib.dc, MM_LOMETRIC);
    Selected font(dib.dc, Font(-100));
    ASSERT_TRUE(GetTextMetricsA(dib.dc, &tm));
    // 100 units is 10 mm, about 37.8 pixels, so the tolerance of 4 units is about one and a half
    // pixels of rounding on the way to pixels and back.
    EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, 100, 4) << "metrics come back in logical units";
}

TEST(GdiText, WindowsFacesMapToInstalledOnes)
{
    Dib dib(10, 10);
    TEXTMETRICA arial{}, liberation{}, courier{};
    {
        Selected f(dib.dc, Font(-20, "Arial"));
        GetTextMetricsA(dib.dc, &arial);
        char name[LF_FACESIZE] = {};
        // The face name reported is the one asked for, while the metrics below must equal those of
        // Liberation Sans.
        GetTextFaceA(dib.dc, LF_FACESIZE, name);
        EXPECT_STREQ(name, "Arial");
    }
    {
        Selected f(dib.dc, Font(-20, "Liberation Sans"));
        GetTextMetricsA(dib.dc, &liberation);
    }
    EXPECT_EQ(arial.tmAveCharWidth, liberation.tmAveCharWidth);
    EXPECT_EQ(arial.tmHeight, liberation.tmHeight);
    Selected f(dib.dc, Font(-20, "Courier New"));
    GetTextMetricsA(dib.dc, &courier);
    // TMPF_FIXED_PITCH is clear for a fixed-pitch font, because the bit's meaning is inverted.
    EXPECT_EQ(courier.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << "fixed pitch";
    INT widths[2] = {};
    ASSERT_TRUE(GetCharWidth32A(dib.dc, 'i', 'i', widths));
    ASSERT_TRUE(GetCharWidth32A(dib.dc, 'W', 'W', widths + 1));
    // A narrow letter and a wide letter with equal advances confirm the fixed pitch.
    EXPECT_EQ(widths[0], widths[1]);
    Selected unknown(dib.dc, Font(-20, "No Such Face Anywhere"));
    EXPECT_GT(Extent(dib.dc, "x").cx, 0) << "an unknown face falls back to an installed one";
}

TEST(GdiText, TextLiesWhereTheAlignmentPutsIt)
{
    Dib dib(200, 100);
    Selected font(dib.dc, Font(-24));
    // Measured before any alignment change, so size and tm describe the default TA_TOP | TA_LEFT
    // placement.
    SIZE size = Extent(dib.dc, "Hxg");
    TEXTMETRICA tm{};
    GetTextMetricsA(dib.dc, &tm);

    Prepare(dib);
    TextOutA(dib.dc, 50, 20, "Hxg", 3);
    // The reference box: the ink from origin (50, 20) must lie inside the text cell there.
    RECT top = dib.Ink(kWhite);
    EXPECT_GE(top.left, 50);
    EXPECT_LE(top.right, 50 + size.cx);
    EXPECT_GE(top.top, 20);
    EXPECT_LE(top.bottom, 20 + size.cy);

    struct Case
    {
        UINT align;
        int dx, dy; // expected shift of the ink against TA_TOP | TA_LEFT
    };
    // The shifts follow from where the reference point sits in the cell. With TA_BASELINE at y 60,
    // the baseline is at 60 and the cell top at 60 - tmAscent. TA_BOTTOM raises the cell by its
    // whole height, and TA_RIGHT and TA_CENTER move it left by the full and half width.
    const Case cases[] = {{TA_BASELINE | TA_LEFT, 0, -tm.tmAscent},
                          {TA_BOTTOM | TA_LEFT, 0, -tm.tmHeight},
                          {TA_TOP | TA_RIGHT, -size.cx, 0},
                          {TA_TOP | TA_CENTER, -size.cx / 2, 0}};
    for (const Case& c : cases)
    {
        Prepare(dib);
        SetTextAlign(dib.dc, c.align);
        TextOutA(dib.dc, 50, 60, "Hxg", 3);
        RECT ink = dib.Ink(kWhite);
        EXPECT_NEAR(ink.left, top.left + c.dx, 1) << c.align;
        // These origins are 40 pixels below the first drawing's, hence top.top + 40.
        EXPECT_NEAR(ink.top, top.top + 40 + c.dy, 1) << c.align;
    }

    Prepare(dib);
    // With TA_UPDATECP the given (0, 0) is ignored: the text starts at the current position, which
    // then moves right by the text's width while y stays the same.
    SetTextAlign(dib.dc, TA_UPDATECP);
    MoveToEx(dib.dc, 10, 10, nullptr);
    TextOutA(dib.dc, 0, 0, "Hxg", 3);
    POINT at{};
    GetCurrentPositionEx(dib.dc, &at);
    EXPECT_EQ(at.x, 10 + size.cx);
    EXPECT_EQ(at.y, 10);
}

TEST(GdiText, EscapementTurnsTheText)
{
    Dib dib(80, 200);
    Prepare(dib);
    // 900 tenths of a degree is a quarter turn counter-clockwise, so the baseline runs up the
    // bitmap from the reference point.
    Selected font(dib.dc, Font(-20, "Arial", FW_NORMAL, 900));
    SetTextAlign(dib.dc, TA_BASELINE | TA_LEFT);
    TextOutA(dib.dc, 40, 180, "UPWARD", 6);
    RECT ink = dib.Ink(kWhite);
    EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left)) << "tall and narrow";
    EXPECT_LE(ink.bottom, 181);
    EXPECT_LT(ink.top, 120) << "runs up from the reference point";
    // Turned this way, the glyphs' tops face left, so the ink stays at or left of x 40, allowing
    // one pixel.
    EXPECT_LE(ink.right, 41) << "the glyphs stand on the left of the upward baseline";
}

TEST(GdiText, GivenAdvancesPlaceEveryCharacter)
{
    Dib dib(200, 40);
    Prepare(dib);
    Selected font(dib.dc, Font(-20));
    // dx gives each character's advance in place of the font's own, so the three stems start 50
    // pixels apart.
    const INT dx[3] = {50, 50, 50};
    ExtTextOutA(dib.dc, 10, 5, 0, nullptr, "III", 3, dx);
    std::vector<int> starts;
    // A start is a column with black ink whose left neighbour has none; each 'I' is a single stem,
    // so each gives exactly one start.
    for (int x = 1; x < dib.w; ++x)
    {
        bool ink = false, before = false;
        for (int y = 0; y < dib.h; ++y)
        {
            ink |= dib.At(x, y) == kBlack;
            before |= dib.At(x - 1, y) == kBlack;
        }
        if (ink && !before)
            starts.push_back(x);
    }
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[1] - starts[0], 50);
    EXPECT_EQ(starts[2] - starts[1], 50);

    const WCHAR wide[] = L"III";
    Dib other(200, 40);
    Prepare(other);
    Selected font2(other.dc, Font(-20));
    ExtTextOutW(other.dc, 10, 5, 0, nullptr, wide, 3, dx);
    // The wide call with the same advances must produce an identical image.
    EXPECT_EQ(other.Snapshot(), dib.Snapshot()) << "the wide form draws the same";
}

TEST(GdiText, OpaqueAndClippedOutput)
{
    Dib dib(100, 40);
    dib.Clear(kWhite);
    Selected font(dib.dc, Font(-30));
    SetBkColor(dib.dc, RGB(0, 0, 255));
    // A 30 by 20 box: ETO_OPAQUE fills it with the background colour, and ETO_CLIPPED keeps the
    // 30-pixel glyphs inside it.
    RECT box{10, 5, 40, 25};
    ExtTextOutA(dib.dc, 10, 5, ETO_OPAQUE | ETO_CLIPPED, &box, "WWWWW", 5, nullptr);
    RECT ink = dib.Ink(kWhite);
    EXPECT_EQ(ink.left, 10);
    EXPECT_EQ(ink.top, 5);
    EXPECT_EQ(ink.right, 40);
    EXPECT_EQ(ink.bottom, 25);
    EXPECT_GT(dib.Count(kBlack), 20);
    // Every pixel in the box is either fill or glyph. 0x0000FF is RGB(0, 0, 255) as At reads it,
    // as 0x00RRGGBB, and 30 * 20 is the box's area.
    EXPECT_EQ(dib.Count(0x0000FF) + dib.Count(kBlack), 30 * 20);

    // The opaque background mode paints the text cell.
    dib.Clear(kWhite);
    // The background colour is still the blue set above; OPAQUE fills the cell behind the glyphs,
    // so the ink ends exactly at the extent.
    SetBkMode(dib.dc, OPAQUE);
    TextOutA(dib.dc, 0, 0, "ab", 2);
    SIZE size = Extent(dib.dc, "ab");
    ink = dib.Ink(kWhite);
    EXPECT_EQ(ink.right, size.cx);
    EXPECT_EQ(ink.bottom, size.cy);
}

TEST(GdiText, TextInAPathIsGlyphOutlines)
{
    HDC dc = CreateCompatibleDC(nullptr);
    Selected font(dc, Font(-40));
    BeginPath(dc);
    TextOutA(dc, 100, 50, "O", 1);
    EndPath(dc);
    // Called with no buffers, GetPath returns the number of points, which sizes the two buffers.
    int n = GetPath(dc, nullptr, nullptr, 0);
    ASSERT_GT(n, 8);
    std::vector<POINT> pts(static_cast<size_t>(n));
    std::vector<BYTE> types(static_cast<size_t>(n));
    GetPath(dc, pts.data(), types.data(), n);
    int moves = 0, closes = 0, curves = 0;
    for (int i = 0; i < n; ++i)
    {
        moves += types[size_t(i)] == PT_MOVETO;
        closes += (types[size_t(i)] & PT_CLOSEFIGURE) != 0;
        // The close flag is masked off so a closing Bezier point still counts as a curve.
        curves += (types[size_t(i)] & ~PT_CLOSEFIGURE) == PT_BEZIERTO;
        // Every outline point lies inside the 40-pixel cell whose corner is at (100, 50).
        EXPECT_GE(pts[size_t(i)].x, 100);
        EXPECT_LT(pts[size_t(i)].x, 140);
        EXPECT_GE(pts[size_t(i)].y, 50);
        EXPECT_LT(pts[size_t(i)].y, 100);
    }
    EXPECT_EQ(moves, 2) << "an O has an outer and an inner contour";
    EXPECT_EQ(closes, 2);
    EXPECT_GT(curves, 0);

    // Filled, the outline gives the same pixels as the text drawn directly.
    Dib direct(160, 100), filled(160, 100);
    for (Dib* d : {&direct, &filled})
    {
        Prepare(*d);
        // A stock brush is selected directly rather than through Selected, which would delete it.
        SelectObject(d->dc, GetStockObject(BLACK_BRUSH));
        SetPolyFillMode(d->dc, WINDING);
    }
    Selected f1(direct.dc, Font(-40));
    Selected f2(filled.dc, Font(-40));
    TextOutA(direct.dc, 100, 50, "O", 1);
    BeginPath(filled.dc);
    TextOutA(filled.dc, 100, 50, "O", 1);
    EndPath(filled.dc);
    FillPath(filled.dc);
    // The filled path must match the directly drawn glyph pixel for pixel.
    EXPECT_EQ(filled.Snapshot(), direct.Snapshot());
    DeleteDC(dc);
}

TEST(GdiText, BoldAndEightBitTargets)
{
    Dib dib(120, 40);
    Prepare(dib);
    {
        Selected normal(dib.dc, Font(-24, "Arial", FW_NORMAL));
        TextOutA(dib.dc, 2, 2, "Bold", 4);
    }
    // The black pixel count at regular weight is the baseline for bold.
    int thin = dib.Count(kBlack);
    Prepare(dib);
    {
        Selected bold(dib.dc, Font(-24, "Arial", FW_BOLD));
        TextOutA(dib.dc, 2, 2, "Bold", 4);
    }
    // Bold must cover at least a quarter more pixels.
    EXPECT_GT(dib.Count(kBlack), thin * 5 / 4);

    // Every entry is white except index 6, which is exactly the text colour.
    std::vector<RGBQUAD> table(16, RGBQUAD{255, 255, 255, 0});
    table[6] = {0, 128, 0, 0};
    // At 8 bpp and bottom-up, so Row's flipped addressing is exercised too.
    Dib eight(60, 30, 8, false, table);
    eight.Clear(0);
    SetBkMode(eight.dc, TRANSPARENT);
    SetTextColor(eight.dc, RGB(0, 128, 0));
    Selected f(eight.dc, Font(-20));
    TextOutA(eight.dc, 2, 2, "Ok", 2);
    EXPECT_GT(eight.Count(6), 20);
    // All 1800 pixels are index 6 or index 0, so the text drew in the exact table colour with no
    // blended shades.
    EXPECT_EQ(eight.Count(6) + eight.Count(0), 60 * 30);
}

TEST(GdiText, DrawTextPlacesAndMeasures)
{
    Dib dib(200, 100);
    Prepare(dib);
    Selected font(dib.dc, Font(-16));
    SIZE size = Extent(dib.dc, "File");
    RECT calc{10, 10, 10, 10};
    // DT_CALCRECT returns the height and only sets the rectangle; the '&' is taken as a prefix and
    // not measured, so the width equals that of plain "File".
    int height = DrawTextA(dib.dc, "&File", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(height, size.cy);
    EXPECT_EQ(calc.right - calc.left, size.cx) << "the prefix character is not shown";
    EXPECT_EQ(dib.Count(kBlack), 0) << "measuring draws nothing";

    RECT two{0, 0, 200, 0};
    // With a fixed width and zero height, DT_CALCRECT extends the bottom by one line height for
    // each line of text.
    DrawTextA(dib.dc, "one\ntwo", -1, &two, DT_CALCRECT);
    EXPECT_EQ(two.bottom, 2 * size.cy);

    RECT area{20, 20, 180, 80};
    DrawTextA(dib.dc, "Mid", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT ink = dib.Ink(kWhite);
    // The area spans 20..180 by 20..80, so its centre is (100, 50), and the centre of the ink must
    // land within a few pixels of it.
    EXPECT_NEAR((ink.left + ink.right) / 2, 100, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2, 50, 4);

    Prepare(dib);
    RECT narrow{0, 0, 60, 100};
    // In a 60-pixel box the four words need at least three lines, and wrapping keeps right within
    // the box.
    int lines = DrawTextA(dib.dc, "many words wrap here", -1, &narrow, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_GE(lines, 3 * size.cy);
    EXPECT_LE(narrow.right, 60);
}

// Eight-bit text draws the characters it stands for, as the same wide text
// draws: the code page's bytes as theirs, and a run a name from the file
// system carried as UTF-8 (a character the code page lacks) as its
// characters, the replacement for each one the code page lacks.
TEST(GdiText, EightBitTextDrawsTheCharactersItStandsFor)
{
    const struct
    {
        const char* text;
        const wchar_t* shown;
    } cases[] = {
        {"\xDC"
         "berpr\xFC"
         "fung \x96 Grundri\xDF.dwf",
         L"\u00DCberpr\u00FCfung \u2013 Grundri\u00DF.dwf"},
        {"\xCE\xA9\xC3\xA4 \xE4.dwf", L"\uFFFD\u00E4 \u00E4.dwf"},
        {"\xC3\xA4\xFF", L"\u00C3\u00A4\u00FF"},
    };
    const auto pixels = [](const Dib& dib)
    {
        std::vector<uint32_t> all;
        for (int y = 0; y < dib.h; ++y)
            for (int x = 0; x < dib.w; ++x)
                all.push_back(dib.At(x, y));
        return all;
    };
    // Each case pairs eight-bit text with the wide text it must render as. Both are drawn twice,
    // by DrawText in the top 30 rows and by TextOut below, and then the whole images and the
    // extents are compared.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        Dib narrow(320, 60), wide(320, 60);
        Prepare(narrow);
        Prepare(wide);
        Selected narrowFont(narrow.dc, Font(-16));
        Selected wideFont(wide.dc, Font(-16));
        RECT line{0, 0, 320, 30};
        DrawTextA(narrow.dc, c.text, -1, &line, DT_SINGLELINE | DT_NOPREFIX);
        DrawTextW(wide.dc, c.shown, -1, &line, DT_SINGLELINE | DT_NOPREFIX);
        TextOutA(narrow.dc, 0, 30, c.text, int(std::strlen(c.text)));
        TextOutW(wide.dc, 0, 30, c.shown, int(std::wcslen(c.shown)));
        EXPECT_GT(narrow.Count(kBlack), 0);
        // Compared as a boolean, so a failure is reported without printing the 19200 pixels of
        // each image.
        EXPECT_TRUE(pixels(narrow) == pixels(wide));
        SIZE a{}, w{};
        EXPECT_TRUE(GetTextExtentPoint32A(narrow.dc, c.text, int(std::strlen(c.text)), &a));
        EXPECT_TRUE(GetTextExtentPoint32W(wide.dc, c.shown, int(std::wcslen(c.shown)), &w));
        EXPECT_EQ(a.cx, w.cx);
    }
}

// A line too wide for its box shows "..." where text is left out: at its
// end (DT_END_ELLIPSIS), or, for a path, before its last part, which stays
// whole while it fits and else keeps its end (DT_PATH_ELLIPSIS); as much of
// the rest as fits is shown. Each draws as its shortened text does, and
// measures so.
TEST(GdiText, EllipsesMarkWhatALineTooWideForItsBoxLeavesOut)
{
    struct Case
    {
        const char* name;
        const char* text;
        UINT format;
        const char* shown;
    };
    const Case cases[] = {
        {"a path", "/home/reviewer/projects/site-a/drawings", DT_PATH_ELLIPSIS, "/home/revi.../drawings"},
        {"a Windows path", "C:\\plans\\site-a\\drawing.dwf", DT_PATH_ELLIPSIS, "C:\\pla...\\drawing.dwf"},
        {"a path whose last part alone is too wide", "/home/reviewer/drawings-of-the-site", DT_PATH_ELLIPSIS,
         "...of-the-site"},
        {"a name in no folder", "drawings-of-the-site", DT_PATH_ELLIPSIS, "...the-site"},
        {"a path that fits", "/home/reviewer", DT_PATH_ELLIPSIS, "/home/reviewer"},
        {"the end of a line", "Selected name invalid.", DT_END_ELLIPSIS, "Selected na..."},
        {"a line that fits", "Selected name invalid.", DT_END_ELLIPSIS, "Selected name invalid."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Dib cut(300, 30);
        Dib plain(300, 30);
        Prepare(cut);
        Prepare(plain);
        Selected cutFont(cut.dc, Font(-16));
        Selected plainFont(plain.dc, Font(-16));
        // Room for the shortened text and less than a letter more.
        const RECT box = {10, 5, 10 + Extent(plain.dc, c.shown).cx + 1, 25};
        RECT area = box;
        DrawTextA(cut.dc, c.text, -1, &area, c.format | DT_SINGLELINE | DT_NOPREFIX);
        area = box;
        DrawTextA(plain.dc, c.shown, -1, &area, DT_SINGLELINE | DT_NOPREFIX);
        // More than 20 non-white pixels out of 9000 rules out both images being blank.
        EXPECT_GT(300 * 30 - cut.Count(kWhite), 20) << "the text drew";
        bool same = true;
        // The loops stop at the first pixel that differs.
        for (int y = 0; y < 30 && same; ++y)
            for (int x = 0; x < 300 && same; ++x)
                same = cut.At(x, y) == plain.At(x, y);
        EXPECT_TRUE(same) << "drawn as \"" << c.shown << "\"";
        RECT measured = box;
        // With DT_CALCRECT the box is set to the width of the shortened text, not of the original.
        DrawTextA(cut.dc, c.text, -1, &measured, c.format | DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        EXPECT_EQ(measured.right - measured.left, Extent(plain.dc, c.shown).cx);
    }
}

// DrawText underlines the character after a single '&' (a menu's or a
// control's letter for the keyboard): the text draws as without the '&',
// and one row of ink below the line lies under that character alone.
// "&&" is a plain '&'; DT_HIDEPREFIX leaves the line out, DT_PREFIXONLY
// draws the line alone.
TEST(GdiText, DrawTextUnderlinesThePrefixedCharacter)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* plain; // as drawn without prefixes
        UINT format;
        const char* before; // the line's text before the underlined character, none for no line
        const char* letter;
        int line;
    };
    const Case cases[] = {
        {"the first letter", "&File", "File", DT_SINGLELINE, "", "F", 0},
        {"inside", "Save &As...", "Save As...", DT_SINGLELINE, "Save ", "A", 0},
        {"a plain ampersand", "R&&D", "R&D", DT_SINGLELINE, nullptr, "", 0},
        {"after a plain ampersand", "R&&&D", "R&D", DT_SINGLELINE, "R&", "D", 0},
        {"hidden", "&File", "File", DT_SINGLELINE | DT_HIDEPREFIX, nullptr, "", 0},
        {"the second line", "one\nt&wo", "one\ntwo", 0, "t", "w", 1},
        {"a wrapped line", "many words &wrap", "many words wrap", DT_WORDBREAK, "", "w", 2}, // in a narrow box
        {"after a tab", "a\t&b", "a\tb", DT_SINGLELINE | DT_EXPANDTABS, "a        ", "b", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Dib marked(200, 80);
        Dib plain(200, 80);
        Prepare(marked);
        Prepare(plain);
        Selected markedFont(marked.dc, Font(-16));
        Selected plainFont(plain.dc, Font(-16));
        // The wrapped case gets a 60-pixel-wide box so its letter falls on the third line; the
        // other cases get 180 pixels from x 10.
        const RECT box = {10, 5, (c.format & DT_WORDBREAK) ? 60 : 190, 75};
        RECT area = box;
        DrawTextA(marked.dc, c.text, -1, &area, c.format);
        area = box;
        // DT_NOPREFIX draws the text with no underline, so any pixel that differs from the marked
        // drawing belongs to the underline.
        DrawTextA(plain.dc, c.plain, -1, &area, c.format | DT_NOPREFIX);
        EXPECT_GT(200 * 80 - plain.Count(kWhite), 20) << "the text drew";
        TEXTMETRICA metrics = {};
        GetTextMetricsA(plain.dc, &metrics);
        // Starts inverted, so IsRectEmpty holds when no pixel differs.
        RECT line = {200, 80, 0, 0}; // what differs
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 200; ++x)
                if (marked.At(x, y) != plain.At(x, y))
                {
                    // Each difference must be added ink, never ink removed.
                    EXPECT_EQ(marked.At(x, y), kBlack) << x << ", " << y;
                    line = {std::min<LONG>(line.left, x), std::min<LONG>(line.top, y),
                            std::max<LONG>(line.right, x + 1), std::max<LONG>(line.bottom, y + 1)};
                }
        if (c.before == nullptr)
        {
            EXPECT_TRUE(IsRectEmpty(&line)) << "nothing underlined";
            continue;
        }
        // The underline runs from the width of the text before the letter to that width plus the
        // letter, both offset by the box's left edge at 10; in the tab case, before spells out the
        // tab's expansion in spaces.
        const int left = 10 + Extent(plain.dc, c.before).cx;
        const int right = 10 + Extent(plain.dc, (std::string(c.before) + c.letter).c_str()).cx;
        const int top = 5 + c.line * metrics.tmHeight;
        EXPECT_EQ(line.left, left);
        EXPECT_EQ(line.right, right);
        EXPECT_EQ(line.bottom - line.top, 1) << "one row";
        EXPECT_GE(line.top, top + metrics.tmAscent) << "below the base line";
        EXPECT_LT(line.top, top + metrics.tmHeight) << "within the line";
        // The added black pixels equal the span, so the single row has no gaps.
        EXPECT_EQ(marked.Count(kBlack) - plain.Count(kBlack), right - left) << "the row is whole";

        Dib only(200, 80);
        Prepare(only);
        Selected onlyFont(only.dc, Font(-16));
        area = box;
        // DT_PREFIXONLY must draw exactly the rectangle found from the difference.
        DrawTextA(only.dc, c.text, -1, &area, c.format | DT_PREFIXONLY);
        const RECT ink = only.Ink(kWhite);
        EXPECT_TRUE(EqualRect(&ink, &line)) << "the line alone";
    }
}
