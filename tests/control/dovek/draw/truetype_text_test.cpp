/*
 * Tests how a type-8 text article becomes a font and drawn text. TrueTypeTextState::Begin reads
 * the header and a colour index into font, alignment and colour. ApplyItems then walks the items
 * that follow, changing the font or drawing text on the state's DC, and DrawTrueTypeArticle does
 * both and restores the context. CTextArticle builds the bytes and TextTarget gives a small red
 * and blue picture to draw on. The cases trace angles, character sets, weights, factors, advances,
 * scales and surrogates, and check that broken or non-finite input stops the walk or draws
 * nothing.
 */
#include "draw/truetype_text.h"

#include "article_bytes.h"
#include "hook_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

using wincanvastest::InkBox;

constexpr COLORREF kTextRed = RGB(255, 0, 0);
constexpr COLORREF kTextBlue = RGB(0, 0, 255);
// Colour indices standing for red and blue, as passed to Begin or in a colour item.
constexpr int kTextRedIndex = 2, kTextBlueIndex = 3;

// A type-8 article: the header, then items counted as they are added.
class CTextArticle
{
public:
    // The header holds three alignment ints, a float height and angle, a character-set int, a
    // 32-byte face and an item count of 0. That makes 6 × 4 + 32 = 56 bytes, which is the offset
    // Count patches.
    explicit CTextArticle(float height = 20, float angle = 0, int vertical = 0, int horizontal = 1,
                          int rightToLeft = 0, int characterSet = 0, const std::string& face = "")
    {
        m_bytes.Int(vertical).Int(horizontal).Int(rightToLeft).Float(height).Float(angle).Int(characterSet);
        m_bytes.Text(face, 32).Int(0);
    }
    CTextArticle& Item(int kind, const CArticleBytes& value, int size = -1)
    {
        // An item is kind, size and value, and the size counts the 8 bytes of kind and size, so an
        // int value makes 12. An explicit size lets tests build broken items.
        m_bytes.Int(kind).Int(size < 0 ? int(8 + value.Size()) : size).Append(value);
        return Count();
    }
    CTextArticle& Text(const std::u16string& text)
    {
        CArticleBytes value;
        value.Int(int(text.size())).Utf16(text);
        return Item(kTextItemText, value);
    }
    CTextArticle& Advances(const std::vector<double>& advances)
    {
        CArticleBytes value;
        value.Int(int(advances.size())).Int(0);
        for (double a : advances)
            value.Double(a);
        return Item(kTextItemAdvances, value);
    }
    CTextArticle& Double(int kind, double v) { return Item(kind, CArticleBytes().Double(v)); }
    CTextArticle& Int(int kind, int v) { return Item(kind, CArticleBytes().Int(v)); }
    // Raw bytes after the items (a broken item), counted as one.
    CTextArticle& Raw(const CArticleBytes& bytes)
    {
        m_bytes.Append(bytes);
        return Count();
    }
    std::vector<uint8_t> Bytes() const { return m_bytes.Bytes(); }

private:
    CTextArticle& Count()
    {
        // Rewrites the header's count after every item or raw block, so Bytes is always a whole
        // article.
        m_bytes.PatchInt(56, ++m_items);
        return *this;
    }
    CArticleBytes m_bytes;
    int m_items = 0;
};

struct TextTarget : CHookTarget
{
    TextTarget(int width = 160, int height = 60) : CHookTarget(width, height, {kTextRed, kTextBlue}) {}
    DrawRecord At(int x, int y, int orientation = 0)
    {
        // Starts from a record coloured with red's index, then sets the article's start point and
        // the page orientation.
        DrawRecord record = Coloured(kTextRedIndex);
        record.shape.article.startX = x;
        record.shape.article.startY = y;
        record.shape.article.orientation = orientation;
        return record;
    }
};

TEST(TrueTypeText, TheAngleTurnsWithThePageIntoOneTurn)
{
    const struct
    {
        float angle;
        int orientation;
        int escapement;
    } cases[] = {{30, 1, 3000},  {30, 0, 300}, {0, 0, 0},       {-30, 0, 3300},
                 {765, 2, 2250}, {0, 3, 900},  {-1000, 7, 1700}};
    for (const auto& c : cases)
    {
        TextTarget t;
        TrueTypeTextState state(t.picture.DC(), &t.palette, 1);
        DrawRecord record = t.At(10, 30, c.orientation);
        ASSERT_TRUE(state.Begin(record, CTextArticle(20, c.angle).Bytes(), kTextRedIndex));
        EXPECT_EQ(state.Font().lfEscapement, c.escapement) << c.angle << " at " << c.orientation;
        EXPECT_EQ(state.Font().lfOrientation, c.escapement);
    }
}

TEST(TrueTypeText, HeaderGivesAlignmentCharacterSetFaceAndColour)
{
    const struct
    {
        int vertical, horizontal, rightToLeft;
        UINT alignment;
    } alignments[] = {{1, 0, 0, TA_BOTTOM | TA_CENTER},
                      {2, 2, 0, TA_TOP | TA_RIGHT},
                      {0, 1, 1, TA_BASELINE | TA_LEFT | TA_RTLREADING},
                      {5, 9, 0, TA_BASELINE | TA_LEFT}};
    // Vertical 0, 1 and 2 give baseline, bottom and top; horizontal 1, 0 and 2 give left, centre
    // and right. The out-of-range 5 and 9 fall back to baseline and left, and a set right-to-left
    // flag adds TA_RTLREADING.
    for (const auto& a : alignments)
    {
        TextTarget t;
        TrueTypeTextState state(t.picture.DC(), &t.palette, 1);
        DrawRecord record = t.At(0, 0);
        ASSERT_TRUE(state.Begin(record, CTextArticle(12, 0, a.vertical, a.horizontal, a.rightToLeft).Bytes(),
                                kTextBlueIndex));
        EXPECT_EQ(state.Alignment(), a.alignment) << a.vertical << " " << a.horizontal;
        EXPECT_EQ(state.TextColor(), kTextBlue);
        EXPECT_EQ(state.Font().lfHeight, 12);
        EXPECT_EQ(state.Font().lfWeight, FW_NORMAL);
        EXPECT_EQ(state.Font().lfOutPrecision, OUT_TT_PRECIS);
        EXPECT_EQ(state.Font().lfPitchAndFamily, VARIABLE_PITCH);
    }

    const std::pair<int, BYTE> sets[] = {
        {0, ANSI_CHARSET},       {1, BALTIC_CHARSET},   {2, CHINESEBIG5_CHARSET}, {3, DEFAULT_CHARSET},
        {4, EASTEUROPE_CHARSET}, {5, GB2312_CHARSET},   {6, GREEK_CHARSET},       {7, HANGUL_CHARSET},
        {8, MAC_CHARSET},        {9, OEM_CHARSET},      {10, RUSSIAN_CHARSET},    {11, SHIFTJIS_CHARSET},
        {12, SYMBOL_CHARSET},    {13, TURKISH_CHARSET}, {14, HEBREW_CHARSET},     {15, ARABIC_CHARSET},
        {16, THAI_CHARSET},      {17, DEFAULT_CHARSET}, {-1, DEFAULT_CHARSET}};
    // Codes 0 to 16 map onto the Windows sets, with 3 meaning DEFAULT_CHARSET. The outside codes
    // 17 and −1 also give DEFAULT_CHARSET.
    for (const auto& [code, set] : sets)
        EXPECT_EQ(TextCharacterSet(code), set) << code;

    TextTarget t;
    TrueTypeTextState state(t.picture.DC(), &t.palette, 1);
    DrawRecord record = t.At(0, 0);
    // A face that fills all 32 bytes with no terminator is cut to 31 bytes and ended, so it fits
    // lfFaceName.
    ASSERT_TRUE(state.Begin(record, CTextArticle(12, 0, 0, 1, 0, 11, std::string(32, 'F')).Bytes(), 0));
    EXPECT_EQ(std::string(state.Font().lfFaceName), std::string(31, 'F')) << "cut to 31 bytes and ended";
    EXPECT_EQ(state.Font().lfCharSet, SHIFTJIS_CHARSET);
}

TEST(TrueTypeText, ItemsChangeTheFont)
{
    TextTarget t;
    CTextArticle article(12);
    // Fractions are cut toward zero: 30.9 gives 30, −7.8 gives −7 and an extra of 2.5 gives 2.
    // Weight 7 gives 700. The face value is an int, then 40 G's in a 32-byte field, read as 31.
    // Unknown kind 99 alters no checked field.
    article.Int(kTextItemColor, kTextBlueIndex)
        .Double(kTextItemHeight, 30.9)
        .Double(kTextItemWidth, -7.8)
        .Double(kTextItemExtra, 2.5)
        .Int(kTextItemWeight, 7)
        .Item(kTextItemItalic, CArticleBytes().Int(1))
        .Item(kTextItemUnderline, CArticleBytes().Int(1))
        .Item(kTextItemStrikeOut, CArticleBytes().Int(0))
        .Item(kTextItemFace, CArticleBytes().Int(0).Text(std::string(40, 'G'), 32))
        .Int(99, 5);
    TrueTypeTextState state(t.picture.DC(), &t.palette, 1);
    DrawRecord record = t.At(0, 0);
    ASSERT_TRUE(state.Begin(record, article.Bytes(), kTextRedIndex));
    state.ApplyItems(article.Bytes());
    EXPECT_EQ(state.TextColor(), kTextBlue);
    EXPECT_EQ(state.Font().lfHeight, 30);
    EXPECT_EQ(state.Font().lfWidth, -7);
    EXPECT_EQ(state.CharacterExtra(), 2);
    EXPECT_EQ(state.Font().lfWeight, 700);
    EXPECT_EQ(state.Font().lfItalic, 1);
    EXPECT_EQ(state.Font().lfUnderline, 1);
    EXPECT_EQ(state.Font().lfStrikeOut, 0);
    EXPECT_EQ(std::string(state.Font().lfFaceName), std::string(31, 'G'));

    // Weight codes 4, 12, −1 and 10 all leave the normal 400.
    for (int code : {4, 12, -1, 10})
    {
        CTextArticle weights(12);
        weights.Int(kTextItemWeight, code);
        TrueTypeTextState w(t.picture.DC(), &t.palette, 1);
        ASSERT_TRUE(w.Begin(record, weights.Bytes(), 0));
        w.ApplyItems(weights.Bytes());
        EXPECT_EQ(w.Font().lfWeight, 400) << code;
    }
}

TEST(TrueTypeText, FactorItemsScaleTheAverageCharacterWidth)
{
    TextTarget t;
    CTextArticle article(40);
    // A width factor of 2 sets the width to twice the 40-unit font's average character width, so
    // it is over 20 and even. The extra set before it survives.
    article.Double(kTextItemExtra, 3).Double(kTextItemWidthFactor, 2);
    TrueTypeTextState state(t.picture.DC(), &t.palette, 1);
    DrawRecord record = t.At(0, 0);
    ASSERT_TRUE(state.Begin(record, article.Bytes(), 0));
    state.ApplyItems(article.Bytes());
    int width = state.Font().lfWidth;
    EXPECT_GT(width, 20) << "twice the average width of a 40-unit font";
    EXPECT_EQ(width % 2, 0);
    EXPECT_EQ(state.CharacterExtra(), 3) << "the extra comes back";

    CTextArticle extra(40);
    // An extra factor of 0.5 gives half the average width, and the width above was twice the
    // average, so the extra is width / 4.
    extra.Double(kTextItemWidth, 9).Double(kTextItemExtraFactor, 0.5);
    TrueTypeTextState second(t.picture.DC(), &t.palette, 1);
    ASSERT_TRUE(second.Begin(record, extra.Bytes(), 0));
    second.ApplyItems(extra.Bytes());
    EXPECT_EQ(second.CharacterExtra(), width / 4) << "half the average width";
    EXPECT_EQ(second.Font().lfWidth, 9) << "the width comes back";
}

TEST(TrueTypeText, ItemsStopAtOneTooSmallForItsKindOrPastTheArticle)
{
    const struct
    {
        const char* what;
        CArticleBytes broken;
    } cases[] = {
        {"size 0", CArticleBytes().Int(kTextItemHeight).Int(0).Double(50)},
        {"smaller than its kind reads", CArticleBytes().Int(kTextItemHeight).Int(12).Int(50)},
        {"past the article", CArticleBytes().Int(kTextItemHeight).Int(64).Double(50)},
        {"a face cut short", CArticleBytes().Int(kTextItemFace).Int(20).Int(0).Text("X", 8)},
        {"a text longer than its item", CArticleBytes().Int(kTextItemText).Int(14).Int(40).Int(0x410041)},
        {"advances longer than their item",
         CArticleBytes().Int(kTextItemAdvances).Int(24).Int(9).Int(0).Double(4)},
        {"half an item", CArticleBytes().Int(kTextItemHeight)},
    };
    // Each broken item is followed by height 77 and the text AAAA, and neither may apply. Size 0
    // is below the 8-byte kind and size. Size 12 leaves 4 bytes for an 8-byte double, and 64 runs
    // past the end. A size of 20 leaves 12 bytes for a face needing 36. Size 14 cannot hold 40
    // characters, and 24 holds one of nine advances.
    for (const auto& c : cases)
    {
        TextTarget t;
        CTextArticle article(12);
        article.Raw(c.broken).Double(kTextItemHeight, 77).Text(u"AAAA");
        TrueTypeTextState state(t.picture.DC(), &t.palette, 1);
        DrawRecord record = t.At(20, 40);
        ASSERT_TRUE(state.Begin(record, article.Bytes(), kTextRedIndex));
        state.ApplyItems(article.Bytes());
        EXPECT_EQ(state.Font().lfHeight, 12) << c.what << ": nothing after it applies";
        EXPECT_EQ(t.picture.InkCount(), 0) << c.what;
    }
}

TEST(TrueTypeText, TextsOfNoCharactersDrawNothing)
{
    for (int n : {0, -3})
    {
        TextTarget t;
        CTextArticle article(20);
        // Counts of 0 and −3 carry no characters; only the following A inks, starting near x = 20.
        article.Item(kTextItemText, CArticleBytes().Int(n)).Text(u"A");
        DrawRecord record = t.At(20, 40);
        EXPECT_EQ(DrawTrueTypeArticle(t.picture.DC(), &record, article.Bytes(), kTextRedIndex, &t.palette, 1), 1);
        RECT box = InkBox(t.picture);
        EXPECT_GE(box.left, 18) << n << ": only the A, at the start point";
        EXPECT_LT(box.right, 40) << n;
    }
}

TEST(TrueTypeText, DrawsInTheColourAtTheStartPointAndRestoresTheContext)
{
    TextTarget t;
    HDC dc = t.picture.DC();
    // The font, text colour, background mode and object count are taken first, so the closing
    // checks prove the call restores the context and deletes what it created.
    HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
    COLORREF colour = GetTextColor(dc);
    int mode = GetBkMode(dc);
    int objects = StandInLiveObjectCount();
    CTextArticle article(24);
    article.Text(u"HH");
    DrawRecord record = t.At(30, 40);
    DrawTrueTypeArticle(dc, &record, article.Bytes(), kTextRedIndex, &t.palette, 1);
    RECT box = InkBox(t.picture);
    // Ink starts at or just right of x = 30 and sits on the baseline y = 40, no higher than the
    // 24-unit height allows.
    EXPECT_GE(box.left, 30);
    EXPECT_LE(box.left, 34);
    EXPECT_LE(box.bottom, 41) << "on the baseline";
    EXPECT_GE(box.top, 40 - 24);
    int red = 0;
    for (uint32_t p : t.picture.Pixels())
        red += p == 0xFF0000;
    EXPECT_GT(red, 20);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
    EXPECT_EQ(GetTextColor(dc), colour);
    EXPECT_EQ(GetBkMode(dc), mode);
    EXPECT_EQ(StandInLiveObjectCount(), objects);
}

TEST(TrueTypeText, GivenAdvancesServeTheNextTextOnly)
{
    TextTarget t;
    CTextArticle article(20);
    article.Advances({60}).Text(u"II");
    TrueTypeTextState state(t.picture.DC(), &t.palette, 1);
    DrawRecord record = t.At(10, 40);
    ASSERT_TRUE(state.Begin(record, article.Bytes(), kTextRedIndex));
    state.ApplyItems(article.Bytes());
    EXPECT_EQ(state.AdvanceCount(), 0) << "consumed by the text";
    RECT spread = InkBox(t.picture);
    EXPECT_GE(spread.right - spread.left, 60) << "the second I sixty units on";
    double afterFirst = state.X();
    EXPECT_GT(afterFirst, 10 + 60);

    // The next text is measured again.
    CTextArticle again(20);
    // Without advances the same II is measured, and its ink spans under 30 units.
    again.Text(u"II");
    TextTarget u;
    TrueTypeTextState measured(u.picture.DC(), &u.palette, 1);
    ASSERT_TRUE(measured.Begin(record, again.Bytes(), kTextRedIndex));
    measured.ApplyItems(again.Bytes());
    RECT tight = InkBox(u.picture);
    EXPECT_LT(tight.right - tight.left, 30);

    // Too few advances for the text: measured as well.
    CTextArticle few(20);
    // One advance cannot cover the three characters of III, so the text is measured instead.
    few.Advances({60}).Text(u"III");
    TextTarget v;
    TrueTypeTextState fewer(v.picture.DC(), &v.palette, 1);
    ASSERT_TRUE(fewer.Begin(record, few.Bytes(), kTextRedIndex));
    fewer.ApplyItems(few.Bytes());
    EXPECT_LT(InkBox(v.picture).right - InkBox(v.picture).left, 40);
}

TEST(TrueTypeText, TheScaleTurnsUnitsIntoPixelsAndHugeFontsAreMeasuredAtATenth)
{
    // The same text 40 pixels high: 40 units at scale 1, 40000 at scale 0.001.
    double ends[2];
    RECT boxes[2];
    const struct
    {
        float height;
        double scale;
    } cases[] = {{40, 1}, {40000, 0.001}};
    for (int i = 0; i < 2; ++i)
    {
        TextTarget t(200, 80);
        CTextArticle article(cases[i].height);
        article.Text(u"MW");
        TrueTypeTextState state(t.picture.DC(), &t.palette, cases[i].scale);
        DrawRecord record = t.At(10, 60);
        ASSERT_TRUE(state.Begin(record, article.Bytes(), kTextRedIndex));
        state.ApplyItems(article.Bytes());
        ends[i] = state.X();
        boxes[i] = InkBox(t.picture);
    }
    EXPECT_NEAR(ends[1], ends[0], 2);
    EXPECT_NEAR(boxes[1].right, boxes[0].right, 2);
    EXPECT_NEAR(boxes[1].top, boxes[0].top, 2);
    EXPECT_GT(ends[0], 40);
}

TEST(TrueTypeText, RunsOfLongAdvancesMoveThePositionOnce)
{
    // Advances of 40000 units: the characters go one by one; the position
    // moves by the run's length, not by its advances as well.
    TextTarget t;
    CTextArticle article(20);
    // The end X lies between 40010 and 40040: the start, the one 40000 advance and the last I's
    // width, not the advance counted twice.
    article.Advances({40000}).Text(u"II");
    TrueTypeTextState state(t.picture.DC(), &t.palette, 1);
    DrawRecord record = t.At(10, 40);
    ASSERT_TRUE(state.Begin(record, article.Bytes(), kTextRedIndex));
    state.ApplyItems(article.Bytes());
    EXPECT_GT(state.X(), 10 + 40000);
    EXPECT_LT(state.X(), 10 + 40000 + 30);
    EXPECT_GT(t.picture.InkCount(), 0) << "the first I";
}

TEST(TrueTypeText, ASurrogatePairIsOneCharacter)
{
    double ends[2];
    // The first is U+1D11E as a proper pair; the second puts the halves in reverse, which counts
    // as two characters and ends over 1.5 times as far.
    const std::u16string texts[2] = {u"\U0001D11E", std::u16string{0xDD1E, 0xD834}};
    for (int i = 0; i < 2; ++i)
    {
        TextTarget t;
        CTextArticle article(20);
        article.Text(texts[i]);
        TrueTypeTextState state(t.picture.DC(), &t.palette, 1);
        DrawRecord record = t.At(0, 40);
        ASSERT_TRUE(state.Begin(record, article.Bytes(), kTextRedIndex));
        state.ApplyItems(article.Bytes());
        ends[i] = state.X();
    }
    EXPECT_GT(ends[0], 0);
    EXPECT_GT(ends[1], ends[0] * 1.5) << "two lone halves are two characters";
}

TEST(TrueTypeText, AHeaderOfNoFiniteHeightOrAngleDrawsNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // A NaN or infinite height or angle still returns 1 but inks nothing.
    const std::pair<float, float> cases[] = {{nan, 0}, {inf, 0}, {20, nan}, {20, -inf}};
    for (const auto& [height, angle] : cases)
    {
        TextTarget t;
        CTextArticle article(height, angle);
        article.Text(u"HHHH");
        DrawRecord record = t.At(20, 40);
        EXPECT_EQ(DrawTrueTypeArticle(t.picture.DC(), &record, article.Bytes(), kTextRedIndex, &t.palette, 1), 1);
        EXPECT_EQ(t.picture.InkCount(), 0) << height << " " << angle;
    }
}

TEST(TrueTypeText, HugeValuesSaturateInsteadOfOverflowing)
{
    const struct
    {
        const char* what;
        float height;
        double scale;
        int start;
    } cases[] = {{"a height past int", 3e38f, 1, 20},
                 {"a scale past int", 20, 1e300, 20},
                 {"a start point at the end of int", 20, 1, 2147483647}};
    for (const auto& c : cases)
    {
        TextTarget t;
        CTextArticle article(c.height);
        // Every case also carries a 1e300 advance and a −1e300 height item. The call must return 1
        // with a float height near its limit, a scale of 1e300 or a start x of INT_MAX.
        article.Advances({1e300}).Text(u"HH").Double(kTextItemHeight, -1e300).Text(u"H");
        DrawRecord record = t.At(c.start, 40);
        EXPECT_EQ(
            DrawTrueTypeArticle(t.picture.DC(), &record, article.Bytes(), kTextRedIndex, &t.palette, c.scale), 1)
            << c.what;
    }
}

} // namespace
