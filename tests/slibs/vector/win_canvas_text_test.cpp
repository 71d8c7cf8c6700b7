// The Windows canvas: text drawn as glyph outlines, fonts, text measuring
// and the caret.

#include "win_canvas_support.h"

#include "invariant_capture.h"
#include "standin_user.h"
#include "win_canvas_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
using namespace wincanvastest;
using win_canvas_detail::GlyphPathCacheState;

constexpr int kTextSize = 200;

// The page turned by a quarter turn on a square device: 90 turns it
// clockwise on the screen, so that page x runs downwards.
COrientedRect QuarterTurnedPage(int angle)
{
    switch (angle)
    {
        case 90:
            return COrientedRect::FromVectors(CDPoint(0, 1), CDPoint(-1, 0), CDPoint(1, 0));
        case 180:
            return COrientedRect::FromVectors(CDPoint(-1, 0), CDPoint(0, -1), CDPoint(1, 1));
        case 270:
            return COrientedRect::FromVectors(CDPoint(0, -1), CDPoint(1, 0), CDPoint(0, 1));
        default:
            return COrientedRect().UnitRect();
    }
}

class WinCanvasText : public testing::Test
{
protected:
    void SetUp() override
    {
        m_measure = CreateCompatibleDC(nullptr);
        Wire(m_canvas, m_picture);
        m_canvas.SetMeasureContext(m_measure);
        const CVColor black(0, 0, 0);
        m_canvas.SetPen(&black, 1, 0.0);
        m_canvas.SetBrush(&black, 1, false);
    }
    void TearDown() override
    {
        m_canvas.SelectFontHandle(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
        DeleteDC(m_measure);
        if (HasFailure())
            m_picture.Save(testing::UnitTest::GetInstance()->current_test_info()->name());
        EXPECT_TRUE(m_invariants.Empty()) << m_invariants.Texts().front();
    }

    // Draws the text into a device box whose top-left corner is at (x, y),
    // between BeginText and EndText, as the text entity does.
    bool Draw(const char* text, int count, LONG x, LONG y, LONG width, LONG height)
    {
        const CLRect box = DeviceRect(x, y, x + width, y + height);
        m_canvas.BeginTextDevice(box);
        const bool drawn = m_canvas.DrawTextDevice(x, y + height, text, count, box);
        m_canvas.EndText();
        return drawn;
    }

    // SetFont, deleting the font it replaces (a stock font stays).
    void UseFont(const char* face, int pointSize, bool italic, bool bold)
    {
        DeleteObject(m_canvas.SetFont(face, pointSize, italic, bold));
    }

    size_t Outlines() const { return GlyphPathCacheState().outlinesTaken; }
    size_t Entries() const { return GlyphPathCacheState().entries; }

    InvariantCapture m_invariants;
    CPicture m_picture{kTextSize, kTextSize};
    CWinCanvas m_canvas;
    HDC m_measure = nullptr;
};

TEST_F(WinCanvasText, SingleCharactersAreOutlinedOnceAndLongerTextsEveryTime)
{
    UseFont("Arial", 12, false, false);
    ASSERT_EQ(Entries(), 0u);
    const size_t before = Outlines();

    EXPECT_TRUE(Draw("A", 1, 10, 10, 40, 40));
    EXPECT_TRUE(Draw("A", 1, 60, 10, 40, 40));
    EXPECT_EQ(Outlines(), before + 1);
    EXPECT_EQ(Entries(), 1u);

    EXPECT_TRUE(Draw("AB", 2, 10, 60, 80, 40));
    EXPECT_TRUE(Draw("AB", 2, 10, 110, 80, 40));
    EXPECT_EQ(Outlines(), before + 3);
    EXPECT_EQ(Entries(), 1u) << "the outlines of longer texts are not kept";

    // Only the characters drawn count: the first of "AB" is the cached A.
    EXPECT_TRUE(Draw("AB", 1, 110, 10, 40, 40));
    EXPECT_EQ(Outlines(), before + 3);
}

// A one-character draw of a longer text draws that character, even right
// after the whole text was drawn.
TEST_F(WinCanvasText, OneCharacterOfALongerTextDrawsThatCharacterOnly)
{
    UseFont("Arial", 12, false, false);
    ASSERT_TRUE(Draw("WM", 2, 10, 10, 80, 60));
    m_picture.Clear(0xFFFFFF);
    ASSERT_TRUE(Draw("WM", 1, 10, 10, 80, 60));
    const std::vector<uint32_t> firstOfTwo = m_picture.Pixels();

    m_picture.Clear(0xFFFFFF);
    ASSERT_TRUE(Draw("W", 1, 10, 10, 80, 60));
    EXPECT_EQ(m_picture.Pixels(), firstOfTwo);
    EXPECT_GT(m_picture.InkCount(), 100);
}

// Outlines are kept for each face and style, so that texts of different
// fonts drawn in turn take each outline once; a turn of the view empties
// the cache.
TEST_F(WinCanvasText, OutlinesAreKeptPerFaceAndStyleAndEmptiedWhenTheViewTurns)
{
    struct Step
    {
        const char* what;
        const char* face;
        bool italic;
        bool bold;
        int viewAngle;
        bool taken;     // the outline of the next draw is taken anew
        size_t entries; // kept after that draw
    };
    const Step steps[] = {
        {"the same face and style", "Arial", false, false, 0, false, 1},
        {"size only", nullptr, false, false, 0, false, 1},
        {"bold", "Arial", false, true, 0, true, 2},
        {"bold again", "Arial", false, true, 0, false, 2},
        {"italic", "Arial", true, true, 0, true, 3},
        {"another face", "Times New Roman", true, true, 0, true, 4},
        {"the first face and style again", "Arial", false, false, 0, false, 4},
        {"the view turns", nullptr, false, false, 90, true, 1},
        {"the view stays", nullptr, false, false, 90, false, 1},
        {"the view turns back", nullptr, false, false, 0, true, 1},
    };
    UseFont("Arial", 12, false, false);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(Draw("A", 1, 10, 10, 40, 40));
        m_canvas.SetView(QuarterTurnedPage(step.viewAngle));
        UseFont(step.face, 12, step.italic, step.bold);
        const size_t before = Outlines();
        ASSERT_TRUE(Draw("A", 1, 10, 10, 40, 40));
        EXPECT_EQ(Outlines(), before + (step.taken ? 1 : 0));
        EXPECT_EQ(Entries(), step.entries);
    }
}

// A kept outline draws what a fresh one draws.
TEST_F(WinCanvasText, AKeptOutlineDrawsAsTheFirstDid)
{
    UseFont("Arial", 12, false, true);
    ASSERT_TRUE(Draw("g", 1, 10, 10, 40, 60));
    const std::vector<uint32_t> first = m_picture.Pixels();
    UseFont("Times New Roman", 12, false, false);
    ASSERT_TRUE(Draw("g", 1, 60, 10, 40, 60));
    UseFont("Arial", 12, false, true);
    m_picture.Clear(0xFFFFFF);
    const size_t before = Outlines();
    ASSERT_TRUE(Draw("g", 1, 10, 10, 40, 60));
    EXPECT_EQ(Outlines(), before);
    EXPECT_EQ(m_picture.Pixels(), first);
}

// Characters of two faces and two weights drawn in turn (each found by
// its character while its font stays) draw what outlines taken afresh for
// each draw.
TEST_F(WinCanvasText, CharactersOfFontsInTurnDrawAsFreshOutlines)
{
    struct Font
    {
        const char* face;
        bool bold;
    };
    const Font fonts[] = {{"Arial", false}, {"Times New Roman", false}, {"Arial", true}, {"Arial", false}};
    const char characters[] = {'n', 'g', '8', 'n', 'W'};
    const auto drawAll = [&](bool afresh)
    {
        m_picture.Clear(0xFFFFFF);
        LONG x = 2, y = 4;
        for (int round = 0; round < 2; ++round)
        {
            for (const Font& font : fonts)
            {
                UseFont(font.face, 12, false, font.bold);
                for (const char c : characters)
                {
                    if (afresh)
                        win_canvas_detail::ClearGlyphPathCache();
                    EXPECT_TRUE(Draw(&c, 1, x, y, 14, 24));
                    x += 16;
                    if (x + 16 > kTextSize)
                    {
                        x = 2;
                        y += 28;
                    }
                }
            }
        }
        return m_picture.Pixels();
    };
    const std::vector<uint32_t> kept = drawAll(false);
    EXPECT_EQ(drawAll(true), kept);
    EXPECT_GT(m_picture.InkCount(), 2000);
}

// One character drawn in turn into boxes a little wider, narrower, taller
// (more sizes than are kept scaled), at whole and odd places, draws each
// time what an outline taken afresh for that box draws.
TEST_F(WinCanvasText, ACharacterInBoxesOfManySizesInTurnDrawsAsAFreshOutline)
{
    UseFont("Arial", 12, false, false);
    struct Box
    {
        LONG x, y, width, height;
    };
    const Box boxes[] = {{3, 4, 20, 30},   {30, 4, 21, 30},   {57, 5, 22, 31},  {85, 4, 23, 30},
                         {113, 7, 24, 33}, {141, 4, 20, 30},  {3, 50, 22, 31},  {30, 51, 25, 30},
                         {60, 50, 21, 30}, {90, 49, 20, 30},  {120, 50, 23, 32}, {150, 52, 20, 30},
                         {5, 100, 9, 12},  {20, 100, 10, 12}, {35, 101, 9, 13}, {50, 100, 60, 90}};
    for (const char c : {'n', 'g', '8', 'W'})
    {
        SCOPED_TRACE(c);
        m_picture.Clear(0xFFFFFF);
        for (const Box& box : boxes)
            ASSERT_TRUE(Draw(&c, 1, box.x, box.y, box.width, box.height));
        const std::vector<uint32_t> kept = m_picture.Pixels();
        m_picture.Clear(0xFFFFFF);
        for (const Box& box : boxes)
        {
            win_canvas_detail::ClearGlyphPathCache();
            ASSERT_TRUE(Draw(&c, 1, box.x, box.y, box.width, box.height));
        }
        EXPECT_EQ(m_picture.Pixels(), kept);
        EXPECT_GT(m_picture.InkCount(), 400);
    }
}

TEST_F(WinCanvasText, CacheIsBounded)
{
    UseFont("Arial", 12, false, false);
    const size_t limit = GlyphPathCacheState().limit;
    // Every capital at many sizes of the measuring font, until it is full.
    for (int size = 1; size < 100 && Entries() < limit; ++size)
    {
        UseFont(nullptr, size, false, false);
        for (char c = 'A'; c <= 'Z' && Entries() < limit; ++c)
            m_canvas.DrawTextDevice(10, 50, &c, 1, DeviceRect(10, 10, 50, 50));
    }
    ASSERT_EQ(Entries(), limit);
    const char c = 'a';
    m_canvas.DrawTextDevice(10, 50, &c, 1, DeviceRect(10, 10, 50, 50));
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(WinCanvasText, OutlineIsStretchedIntoItsBox)
{
    // Filled only: a pen's width does not stretch.
    m_canvas.SetPen(nullptr, 0, 0.0);
    UseFont("Arial", 12, false, false);
    ASSERT_TRUE(Draw("H", 1, 10, 10, 30, 60));
    const RECT narrow = InkBox(m_picture);
    m_picture.Clear(0xFFFFFF);
    ASSERT_TRUE(Draw("H", 1, 10, 10, 60, 60));
    const RECT wide = InkBox(m_picture);

    EXPECT_EQ(wide.top, narrow.top);
    EXPECT_EQ(wide.bottom, narrow.bottom);
    EXPECT_NEAR(wide.left - 10, 2 * (narrow.left - 10), 1);
    EXPECT_NEAR(wide.right - wide.left, 2 * (narrow.right - narrow.left), 2);
    // The box is the text's cell: the capital lies inside it.
    EXPECT_GE(narrow.left, 10);
    EXPECT_LE(narrow.right, 40);
    EXPECT_GE(narrow.top, 10);
    EXPECT_LE(narrow.bottom, 70);
    EXPECT_GT(narrow.bottom - narrow.top, 30);
}

// The reference point is the device image of the box's low corner; the
// text fills the box at every quarter turn of the view.
TEST_F(WinCanvasText, TextFillsItsBoxAtEveryQuarterTurn)
{
    const CDRect box(CDPoint(0.2, 0.3), CDPoint(0.6, 0.5));
    for (const int angle : {0, 90, 180, 270})
    {
        SCOPED_TRACE(angle);
        m_picture.Clear(0xFFFFFF);
        ASSERT_TRUE(m_canvas.SetView(QuarterTurnedPage(angle)));
        ASSERT_EQ(m_canvas.ViewAngle(), CAngle(angle));
        UseFont("Arial", 12, false, false);
        m_canvas.BeginText(box);
        ASSERT_TRUE(m_canvas.DrawText(box.LowCorner(), "HH", 2, box));
        m_canvas.EndText();

        const CLRect device = m_canvas.WorldToDevice(box);
        const RECT ink = InkBox(m_picture);
        EXPECT_GE(ink.left, device.Left());
        EXPECT_GE(ink.top, device.Top());
        EXPECT_LE(ink.right, device.Right());
        EXPECT_LE(ink.bottom, device.Bottom());
        // The capitals take most of the box along the text and across it.
        const bool turned = angle == 90 || angle == 270;
        const LONG along = turned ? ink.bottom - ink.top : ink.right - ink.left;
        const LONG across = turned ? ink.right - ink.left : ink.bottom - ink.top;
        EXPECT_GT(along, (turned ? device.Height() : device.Width()) * 3 / 4);
        EXPECT_GT(across, (turned ? device.Width() : device.Height()) / 2);
    }
}

// At a view turned by 90 degrees the page's x runs down the screen and its
// y to the right: "AB" reads downwards, the A's apex pointing right.
TEST_F(WinCanvasText, TextTurnsWithTheView)
{
    ASSERT_TRUE(m_canvas.SetView(QuarterTurnedPage(90)));
    const CDRect box(CDPoint(0.1, 0.3), CDPoint(0.9, 0.6));
    UseFont("Arial", 12, false, false);
    m_canvas.BeginText(box);
    ASSERT_TRUE(m_canvas.DrawText(box.LowCorner(), "AB", 2, box));
    m_canvas.EndText();

    const RECT ink = InkBox(m_picture);
    ASSERT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left)) << "the text runs down the screen";
    const LONG middle = (ink.top + ink.bottom) / 2;
    const RECT a = InkBox(m_picture, {ink.left, ink.top, ink.right, middle});
    const RECT b = InkBox(m_picture, {ink.left, middle, ink.right, ink.bottom});
    // The A's legs spread wide at its baseline (left) and meet at its apex
    // (right); the B is as tall at both ends.
    auto spread = [this](const RECT& glyph, LONG column)
    {
        const RECT cut = InkBox(m_picture, {column, glyph.top, column + 2, glyph.bottom});
        return cut.bottom - cut.top;
    };
    EXPECT_GT(spread(a, a.left), 3 * spread(a, a.right - 2));
    EXPECT_LT(spread(b, b.left) * 2, 3 * spread(b, b.right - 2));
    EXPECT_GT(spread(b, b.left) * 3, 2 * spread(b, b.right - 2));
}

// An outline of many more points than the buffers once held.
TEST_F(WinCanvasText, LongTextsOfManyPointsAreDrawnWhole)
{
    std::string text(120, '@');
    HDC probe = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(200, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(probe, font);
    BeginPath(probe);
    TextOutA(probe, 0, 0, text.data(), static_cast<int>(text.size()));
    EndPath(probe);
    EXPECT_GT(GetPath(probe, nullptr, nullptr, 0), 5000);
    SelectObject(probe, old);
    DeleteObject(font);
    DeleteDC(probe);

    UseFont("Arial", 12, false, false);
    ASSERT_TRUE(Draw(text.data(), static_cast<int>(text.size()), 0, 10, kTextSize, 60));
    const RECT ink = InkBox(m_picture);
    EXPECT_LE(ink.left, 2);
    EXPECT_GE(ink.right, kTextSize - 3);
}

// Characters drawn on a context that draws itself, where their outlines
// go to the context in one call, give the pixels of the same characters
// drawn on a metafile's context, where they are recorded call by call, and
// played record by record into the picture: every face, weight, size and
// place, kept or taken afresh, upright and turned by the canvas.
TEST_F(WinCanvasText, CharactersDrawAsTheirRecordedPathCalls)
{
    const auto drawAll = [&](bool afresh, bool turned)
    {
        struct Font
        {
            const char* face;
            bool italic, bold;
        };
        const Font fonts[] = {{"Arial", false, false}, {"Times New Roman", true, false}, {"Arial", false, true}};
        if (turned)
            m_canvas.PushRotation(CDPoint(0.5, 0.5), CAngle(-20.0), 1.0);
        LONG x = 1, y = 3;
        for (const Font& font : fonts)
        {
            UseFont(font.face, 12, font.italic, font.bold);
            for (const char c : std::string("gW8@iAo%"))
            {
                for (const LONG size : {9L, 17L, 30L})
                {
                    if (afresh)
                        win_canvas_detail::ClearGlyphPathCache();
                    EXPECT_TRUE(Draw(&c, 1, x, y, size * 2 / 3, size));
                    x += size * 2 / 3 + 1;
                    if (x + 22 > kTextSize)
                    {
                        x = 1 + y % 3;
                        y += 32;
                    }
                }
            }
        }
        if (turned)
            m_canvas.PopTransform();
    };
    // What the records of the drawing draw, played one by one.
    const auto playRecorded = [&](bool turned)
    {
        HDC recording = CreateEnhMetaFileA(m_picture.DC(), nullptr, nullptr, nullptr);
        EXPECT_NE(recording, nullptr);
        m_canvas.SetDeviceContext(recording);
        const CVColor black(0, 0, 0);
        m_canvas.SetPen(&black, 1, 0.0);
        m_canvas.SetBrush(&black, 1, false);
        drawAll(false, turned);
        FreeSelectedPenAndBrush(recording);
        HENHMETAFILE recorded = CloseEnhMetaFile(recording);
        m_canvas.SetDeviceContext(m_picture.DC());
        m_canvas.SetPen(&black, 1, 0.0);
        m_canvas.SetBrush(&black, 1, false);
        std::vector<BYTE> bytes(GetEnhMetaFileBits(recorded, 0, nullptr));
        EXPECT_EQ(GetEnhMetaFileBits(recorded, static_cast<UINT>(bytes.size()), bytes.data()), bytes.size());
        DeleteEnhMetaFile(recorded);
        m_picture.Clear(0xFFFFFF);
        if (bytes.size() < sizeof(ENHMETAHEADER))
            return size_t{0};
        const auto* header = reinterpret_cast<const ENHMETAHEADER*>(bytes.data());
        std::vector<HGDIOBJ> handles(header->nHandles + 1u, nullptr);
        auto* table = reinterpret_cast<HANDLETABLE*>(handles.data());
        HDC picture = m_picture.DC();
        const int saved = SaveDC(picture);
        size_t paths = 0;
        for (size_t at = header->nSize; at + 8 <= bytes.size();)
        {
            const auto* record = reinterpret_cast<const ENHMETARECORD*>(bytes.data() + at);
            if (record->nSize < 8)
                break;
            paths += record->iType == EMR_STROKEANDFILLPATH ? 1 : 0;
            if (record->iType != EMR_EOF)
                PlayEnhMetaFileRecord(picture, table, record, header->nHandles);
            at += record->nSize;
        }
        RestoreDC(picture, saved);
        for (size_t i = 1; i < handles.size(); ++i)
            if (handles[i] != nullptr)
                DeleteObject(handles[i]);
        return paths;
    };
    for (const bool turned : {false, true})
    {
        SCOPED_TRACE(turned ? "turned" : "upright");
        m_picture.Clear(0xFFFFFF);
        drawAll(false, turned);
        const std::vector<uint32_t> direct = m_picture.Pixels();
        EXPECT_GT(m_picture.InkCount(), 3000);
        m_picture.Clear(0xFFFFFF);
        drawAll(true, turned);
        EXPECT_EQ(m_picture.Pixels(), direct) << "outlines taken afresh";
        EXPECT_EQ(playRecorded(turned), 72u);
        EXPECT_EQ(m_picture.Pixels(), direct) << "played from the records";
    }
}

TEST_F(WinCanvasText, TextWithoutOutlineDrawsNothing)
{
    UseFont("Arial", 12, false, false);
    EXPECT_FALSE(Draw("  ", 2, 10, 10, 40, 40));
    EXPECT_FALSE(Draw("A", 0, 10, 10, 40, 40));
    EXPECT_FALSE(Draw(nullptr, 1, 10, 10, 40, 40));
    EXPECT_EQ(m_picture.InkCount(), 0);
}

TEST_F(WinCanvasText, SetFontMakesTheOutlineFontOfTheMeasuringContext)
{
    ASSERT_TRUE(m_canvas.SetView(QuarterTurnedPage(90)));
    HGDIOBJ original = GetCurrentObject(m_measure, OBJ_FONT);
    EXPECT_EQ(m_canvas.SetFont(nullptr, 0, true, true), nullptr);
    EXPECT_EQ(GetCurrentObject(m_measure, OBJ_FONT), original);

    EXPECT_EQ(m_canvas.SetFont("Arial", 12, true, true), original);
    LOGFONT font = {};
    GetObject(GetCurrentObject(m_measure, OBJ_FONT), sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, "Arial");
    EXPECT_EQ(font.lfHeight, MulDiv(12, GetDeviceCaps(m_measure, LOGPIXELSY), 72));
    EXPECT_EQ(font.lfWeight, 900);
    EXPECT_EQ(font.lfItalic, 1);
    EXPECT_EQ(font.lfEscapement, -900);
    EXPECT_EQ(font.lfOrientation, -900);

    // BeginText makes a 400-point font of the same face; EndText gives the
    // face font back and deletes the large one.
    HGDIOBJ faceFont = GetCurrentObject(m_measure, OBJ_FONT);
    const int live = StandInLiveObjectCount();
    m_canvas.BeginTextDevice(DeviceRect(0, 0, 10, 10));
    GetObject(GetCurrentObject(m_measure, OBJ_FONT), sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, "Arial");
    EXPECT_EQ(font.lfHeight, MulDiv(400, GetDeviceCaps(m_measure, LOGPIXELSY), 72));
    m_canvas.EndText();
    EXPECT_EQ(GetCurrentObject(m_measure, OBJ_FONT), faceFont);
    EXPECT_EQ(StandInLiveObjectCount(), live);
}

// Aspects kept from earlier measures: characters of several fonts asked for
// in turn, again and again, are each their own font's measure at 72 pixels.
TEST_F(WinCanvasText, CharacterAspectsOfFontsInTurnAreEachTheirFontsMeasure)
{
    struct Font
    {
        const char* face;
        int weight;
        BYTE italic;
    };
    const Font fonts[] = {{"Arial", 400, 0}, {"Times New Roman", 400, 0}, {"Arial", 900, 0}, {"Arial", 400, 1}};
    const char characters[] = {'W', 'i', 'm', '1', ' ', 'W'};
    HGDIOBJ original = GetCurrentObject(m_picture.DC(), OBJ_FONT);
    for (int round = 0; round < 3; ++round)
        for (const Font& font : fonts)
        {
            HFONT selected = CreateFontA(20, 0, 0, 0, font.weight, font.italic, 0, 0, 0, 0, 0, 0, 0, font.face);
            HFONT large = CreateFontA(72, 0, 0, 0, font.weight, font.italic, 0, 0, 0, 0, 0, 0, 0, font.face);
            for (const char c : characters)
            {
                SCOPED_TRACE(std::string(font.face) + " " + std::to_string(font.weight) + " " + c);
                HGDIOBJ previous = SelectObject(m_picture.DC(), large);
                SIZE size = {};
                GetTextExtentPoint32A(m_picture.DC(), &c, 1, &size);
                SelectObject(m_picture.DC(), selected);
                ASSERT_GT(size.cy, 0);
                EXPECT_DOUBLE_EQ(m_canvas.CharAspect(c), static_cast<double>(size.cx) / size.cy);
                SelectObject(m_picture.DC(), previous);
            }
            DeleteObject(selected);
            DeleteObject(large);
        }
    SelectObject(m_picture.DC(), original);
}

TEST_F(WinCanvasText, FontsOfTheDrawingContextAndTheirMeasures)
{
    HGDIOBJ original = GetCurrentObject(m_picture.DC(), OBJ_FONT);
    EXPECT_EQ(m_canvas.SelectFontDevice(DeviceRect(0, 0, 30, 20), "Arial"), original);
    int height = 0;
    m_canvas.FontHeightDevice(height);
    EXPECT_EQ(height, 20);
    LOGFONT font = {};
    GetObject(GetCurrentObject(m_picture.DC(), OBJ_FONT), sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, "Arial");
    EXPECT_EQ(font.lfWeight, 400);

    SIZE size = {};
    GetTextExtentPoint32A(m_picture.DC(), "Hello", 5, &size);
    CLRect extent;
    m_canvas.TextExtentDevice("Hello", 5, extent);
    EXPECT_EQ(extent, DeviceRect(0, 0, size.cx, size.cy));
    ASSERT_TRUE(m_canvas.SetView(QuarterTurnedPage(270)));
    m_canvas.TextExtentDevice("Hello", 5, extent);
    EXPECT_EQ(extent, DeviceRect(0, 0, size.cy, size.cx));

    // Measured at 72 pixels, with the font of the context given back.
    HGDIOBJ selected = GetCurrentObject(m_picture.DC(), OBJ_FONT);
    const int live = StandInLiveObjectCount();
    HFONT large = CreateFontA(72, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ previous = SelectObject(m_picture.DC(), large);
    GetTextExtentPoint32A(m_picture.DC(), "W", 1, &size);
    SelectObject(m_picture.DC(), previous);
    DeleteObject(large);
    EXPECT_DOUBLE_EQ(m_canvas.CharAspect('W'), static_cast<double>(size.cx) / size.cy);
    EXPECT_EQ(GetCurrentObject(m_picture.DC(), OBJ_FONT), selected);
    EXPECT_EQ(StandInLiveObjectCount(), live);

    DeleteObject(SelectObject(m_picture.DC(), original));
    EXPECT_EQ(m_canvas.StringWidth("anything"), 0.0);
}

// A text is measured with a font of the drawing context while the font of
// the measuring context is out (the text entity's measuring within its
// drawing): each font given back returns to the context it came from, and
// every font made is deleted, when the two contexts differ as in a view.
TEST_F(WinCanvasText, FontsGivenBackReturnToTheContextTheyCameFrom)
{
    HGDIOBJ deviceFont = GetCurrentObject(m_picture.DC(), OBJ_FONT);
    HGDIOBJ measureFont = GetCurrentObject(m_measure, OBJ_FONT);
    const int live = StandInLiveObjectCount();
    for (int round = 0; round < 3; ++round)
    {
        HFONT keptMeasure = m_canvas.SetFont("Arial", 72, false, false);
        HFONT keptDevice = m_canvas.SelectFontDevice(DeviceRect(0, 0, 30, 20), "Arial");
        EXPECT_EQ(keptDevice, deviceFont);
        m_canvas.SelectFontHandle(keptDevice);
        EXPECT_EQ(GetCurrentObject(m_picture.DC(), OBJ_FONT), deviceFont) << round;
        m_canvas.SelectFontHandle(keptMeasure);
        EXPECT_EQ(GetCurrentObject(m_measure, OBJ_FONT), measureFont) << round;
        EXPECT_EQ(StandInLiveObjectCount(), live) << round;
    }
}

// While pens and brushes are kept (a paint), the fonts made are kept too:
// each is made once however often it is asked for, one held to be given back
// stays good however many others are made, and RestorePenBrush deletes them.
TEST_F(WinCanvasText, FontsOfAPaintAreMadeOnceAndGoWithItsPensAndBrushes)
{
    HGDIOBJ deviceFont = GetCurrentObject(m_picture.DC(), OBJ_FONT);
    HGDIOBJ measureFont = GetCurrentObject(m_measure, OBJ_FONT);
    const int live = StandInLiveObjectCount();
    m_canvas.SelectDefaultPenBrush();
    const int painting = StandInLiveObjectCount();
    HGDIOBJ firstMeasure = nullptr;
    HGDIOBJ firstDevice = nullptr;
    for (int round = 0; round < 3; ++round)
    {
        HFONT heldMeasure = m_canvas.SetFont("Arial", 72, false, false);
        HFONT held = m_canvas.SetFont("Arial", 36, false, false);
        HFONT heldDevice = m_canvas.SelectFontDevice(DeviceRect(0, 0, 30, 20), "Arial");
        EXPECT_EQ(heldDevice, deviceFont);
        if (round == 0)
        {
            firstMeasure = held;
            firstDevice = GetCurrentObject(m_picture.DC(), OBJ_FONT);
        }
        EXPECT_EQ(held, firstMeasure) << round;
        EXPECT_EQ(GetCurrentObject(m_picture.DC(), OBJ_FONT), firstDevice) << round;
        // More sizes than are kept: the font held stays good.
        for (int size = 10; size < 30; ++size)
            m_canvas.SelectFontHandle(m_canvas.SetFont("Arial", size, false, false));
        m_canvas.SelectFontHandle(heldDevice);
        m_canvas.SelectFontHandle(held);
        EXPECT_EQ(GetCurrentObject(m_measure, OBJ_FONT), firstMeasure) << round;
        m_canvas.SelectFontHandle(heldMeasure);
        EXPECT_EQ(GetCurrentObject(m_measure, OBJ_FONT), measureFont) << round;
        EXPECT_EQ(GetCurrentObject(m_picture.DC(), OBJ_FONT), deviceFont) << round;
        EXPECT_EQ(StandInLiveObjectCount(), painting + 8) << round;
    }
    m_canvas.RestorePenBrush();
    EXPECT_EQ(StandInLiveObjectCount(), live);
    EXPECT_EQ(GetObjectType(firstMeasure), 0u);
}

TEST_F(WinCanvasText, MeasuringWithoutAFontThrows)
{
    CWinCanvas bare;
    ShowWholePage(bare, kTextSize, kTextSize);
    CLRect extent;
    EXPECT_THROW(bare.TextExtentDevice("A", 1, extent), CWinCanvas::CNoFontException);
    EXPECT_THROW(bare.CharAspect('A'), CWinCanvas::CNoFontException);
    CDRect world;
    EXPECT_THROW(bare.TextExtent("A", 1, world), CWinCanvas::CNoFontException);
}

class WinCanvasCaret : public WinCanvasText
{
protected:
    void SetUp() override
    {
        WinCanvasText::SetUp();
        StandInResetUser();
        m_window = CreatePlainWindow("CanvasCaretWindow", kTextSize, kTextSize);
        ASSERT_NE(m_window, nullptr);
        m_canvas.SetWindow(m_window);
        m_canvas.SelectFontDevice(DeviceRect(0, 0, 0, 20), "Arial");
        SIZE letter = {};
        GetTextExtentPoint32A(m_picture.DC(), "A", 1, &letter);
        m_letterHeight = letter.cy;
    }
    void TearDown() override
    {
        DeleteObject(SelectObject(m_picture.DC(), GetStockObject(SYSTEM_FONT)));
        StandInResetUser();
        WinCanvasText::TearDown();
    }

    HWND m_window = nullptr;
    LONG m_letterHeight = 0;
};

TEST_F(WinCanvasCaret, CaretSizes)
{
    ASSERT_GT(m_letterHeight, 2);
    struct Case
    {
        const char* what;
        LONG width;
        LONG height;
        double angle;
        LONG madeWidth;
        LONG madeHeight;
    };
    const Case cases[] = {
        {"no size: as high as the letter A", 0, 0, 0.0, 2, m_letterHeight},
        {"no size, turned", 0, 0, 90.0, m_letterHeight, 2},
        {"turned the other way", 0, 0, -270.0, m_letterHeight, 2},
        {"a given size", 3, 17, 0.0, 3, 17},
        {"a given size, turned", 3, 17, 270.0, 17, 3},
        {"half turned: as given", 3, 17, 180.0, 3, 17},
        {"an odd angle: as given", 3, 17, 45.0, 3, 17},
        {"no width", 0, 17, 0.0, 2, 17},
        {"negative sizes", -4, -1, 0.0, 2, 2},
        {"a fraction of a turn short of 90", 3, 17, 90.7, 17, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_canvas.CreateCaretDevice(CLPoint(c.width, c.height), c.angle),
                  CLPoint(c.madeWidth, c.madeHeight));
        const StandInCaretState caret = StandInGetCaret();
        EXPECT_TRUE(caret.exists);
        EXPECT_EQ(caret.owner, m_window);
        EXPECT_EQ(caret.bitmap, nullptr);
        EXPECT_EQ(caret.width, c.madeWidth);
        EXPECT_EQ(caret.height, c.madeHeight);
    }
}

TEST_F(WinCanvasCaret, CaretFollowsTheSystemCaret)
{
    m_canvas.CreateCaretDevice(CLPoint(2, 10), 0.0);
    m_canvas.SetCaretPosDevice(CLPoint(17, 23));
    EXPECT_EQ(StandInGetCaret().position.x, 17);
    EXPECT_EQ(StandInGetCaret().position.y, 23);
    m_canvas.ShowCaret();
    EXPECT_EQ(StandInGetCaret().hideCount, 0);
    m_canvas.HideCaret();
    EXPECT_EQ(StandInGetCaret().hideCount, 1);
    m_canvas.DestroyCaret();
    EXPECT_FALSE(StandInGetCaret().exists);
}

TEST_F(WinCanvasCaret, CaretWithoutAFontTakesTheSmallestHeight)
{
    CWinCanvas bare;
    ShowWholePage(bare, kTextSize, kTextSize);
    bare.SetWindow(m_window);
    EXPECT_EQ(bare.CreateCaretDevice(CLPoint(0, 0), 0.0), CLPoint(2, 2));
}

} // namespace
