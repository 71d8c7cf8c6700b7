/*
 * Tests how article pieces become whole articles and what each whole article type does once it
 * arrives. CArticleAssembly is driven directly with first, middle, last and whole pieces to check
 * which sequences complete an article and which are dropped. The Articles fixture streams byte
 * buffers through HookArticle, cut into chosen piece sizes, and checks the effects: the current
 * line style, the palette's pen caps, hot spots recorded on the view and overlays registered with
 * it. MakeOverlayDrawRequest and the two draw functions are also called directly to check field
 * mapping and refusal of short input. The line style, the current assembly and the overlay
 * registry are shared state, so the fixture's TearDown resets all three.
 */
#include "draw/article.h"
#include "draw/line_style.h"
#include "draw/overlay_draw_request.h"
#include "kern_hotspot.h"
#include "overlay_image.h"

#include "article_bytes.h"
#include "hook_testing.h"
#include "kern_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace
{

// kind is one of the piece constants or any other int; count becomes bytecount and full becomes
// fulllength; bytes false sends a null byte pointer.
struct Piece
{
    int kind;
    int count;
    int full;
    bool bytes = true;
};

// Pieces of one byte sequence 0, 1, 2, ... (each piece continuing where the
// one before ended); what the assembly completed.
std::vector<std::vector<uint8_t>> Assemble(CArticleAssembly& assembly, const std::vector<Piece>& pieces)
{
    std::vector<uint8_t> source(256);
    std::iota(source.begin(), source.end(), 0);
    std::vector<std::vector<uint8_t>> done;
    size_t at = 0;
    for (const Piece& p : pieces)
    {
        // A first or whole piece starts a new article, so its bytes come from the start of the
        // source again.
        if (p.kind == kArticleFirstPiece || p.kind == kArticleWhole)
            at = 0;
        DrawRecord record{};
        auto& a = record.shape.article;
        a.piece = p.kind;
        a.type = VUI_ARTICLE_PEN_CAP;
        a.bytecount = p.count;
        a.fulllength = p.full;
        a.bytes = p.bytes ? source.data() + at : nullptr;
        std::vector<uint8_t> article;
        if (assembly.Add(record, article))
            done.push_back(article);
        // Negative counts leave the offset where it was, so the following pieces still read
        // contiguous bytes.
        if (p.count > 0)
            at += size_t(p.count);
    }
    return done;
}

// The bytes 0 .. n-1, the expected content of an article of n bytes built by Assemble.
std::vector<uint8_t> Counting(int n)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

TEST(ArticleAssembly, PiecesMakeOneArticleOrNone)
{
    constexpr int F = kArticleFirstPiece, M = kArticleMiddlePiece, L = kArticleLastPiece, W = kArticleWhole;
    // Each case lists the pieces, the articles expected to be completed, and whether an unfinished
    // article is still held afterwards. Any fault in a sequence drops the whole article: a first
    // or middle piece reaching the whole length, a total that is short or too long, a mismatched
    // whole length, a negative count, a null pointer with a nonzero count, or a length of 0 or
    // above kMaxLength.
    const struct
    {
        const char* what;
        std::vector<Piece> pieces;
        std::vector<std::vector<uint8_t>> done;
        // What IsAssembling reports after the last piece. An unknown kind leaves the started
        // article in place.
        bool assembling;
    } cases[] = {
        {"a whole article", {{W, 25, 25}}, {Counting(25)}, false},
        {"10, 10 and 5 of 25", {{F, 10, 25}, {M, 10, 25}, {L, 5, 25}}, {Counting(25)}, false},
        {"a first and a last", {{F, 10, 25}, {L, 15, 25}}, {Counting(25)}, false},
        {"a middle piece without a first", {{M, 10, 25}}, {}, false},
        {"a last piece without a first", {{L, 10, 25}}, {}, false},
        {"a first piece as long as the whole", {{F, 25, 25}, {L, 0, 25}}, {}, false},
        {"a middle piece as long as the whole", {{F, 0, 25}, {M, 25, 25}, {L, 0, 25}}, {}, false},
        {"a middle piece running past the whole", {{F, 10, 25}, {M, 20, 25}, {L, 0, 25}}, {}, false},
        {"a last piece running past the whole", {{F, 10, 25}, {L, 20, 25}}, {}, false},
        {"a last piece short of the whole", {{F, 10, 25}, {M, 10, 25}, {L, 3, 25}}, {}, false},
        {"a piece of another whole length", {{F, 10, 25}, {M, 10, 30}, {L, 5, 25}}, {}, false},
        {"a negative count", {{F, 10, 25}, {M, -4, 25}, {L, 5, 25}}, {}, false},
        {"a negative first count", {{F, -1, 25}}, {}, false},
        {"a whole article above the limit",
         {{W, CArticleAssembly::kMaxLength + 1, CArticleAssembly::kMaxLength + 1}},
         {},
         false},
        {"a first piece above the limit", {{F, 10, CArticleAssembly::kMaxLength + 1}}, {}, false},
        {"a whole length of 0", {{W, 0, 0}}, {}, false},
        {"a whole piece shorter than its whole", {{W, 10, 25}}, {}, false},
        {"a whole piece longer than its whole", {{W, 30, 25}}, {}, false},
        {"a piece without bytes", {{F, 10, 25}, {M, 10, 25, false}, {L, 5, 25}}, {}, false},
        {"empty pieces without bytes", {{F, 0, 4, false}, {L, 4, 4}}, {Counting(4)}, false},
        {"a new first piece drops the unfinished one",
         {{F, 10, 25}, {F, 5, 8}, {L, 3, 8}},
         {Counting(8)},
         false},
        {"a whole piece drops the unfinished one, whose last piece is then ignored",
         {{F, 10, 25}, {W, 6, 6}, {L, 15, 25}},
         {Counting(6)},
         false},
        {"an unknown piece kind changes nothing", {{F, 10, 25}, {9, 5, 25}}, {}, true},
        {"an unfinished article", {{F, 10, 25}, {M, 10, 25}}, {}, true},
    };
    for (const auto& c : cases)
    {
        // A fresh assembly for each case, so no case sees pieces left over from another.
        CArticleAssembly assembly;
        EXPECT_EQ(Assemble(assembly, c.pieces), c.done) << c.what;
        EXPECT_EQ(assembly.IsAssembling(), c.assembling) << c.what;
    }
}

class Articles : public KernTest
{
protected:
    // The line style, the current assembly and the overlay registry outlive a test, so they are
    // reset before the base tear-down.
    void TearDown() override
    {
        ResetLineStyle();
        CurrentArticleAssembly().Clear();
        DeleteOverlayImageRegistry();
        KernTest::TearDown();
    }

    // Hands the data to HookArticle in pieces of `piece` bytes.
    static int Stream(DrawRecord record, int type, const std::vector<uint8_t>& data, size_t piece = 1 << 20)
    {
        int result = 0;
        size_t at = 0, full = data.size();
        do
        {
            size_t n = std::min(piece, full - at);
            auto& a = record.shape.article;
            a.type = type;
            a.fulllength = int(full);
            a.bytecount = int(n);
            a.bytes = data.data() + at;
            a.piece = n == full        ? kArticleWhole
                      : at == 0        ? kArticleFirstPiece
                      : at + n == full ? kArticleLastPiece
                                       : kArticleMiddlePiece;
            result = HookArticle(&record);
            at += n;
        } while (at < full);
        return result;
    }
};

TEST_F(Articles, ALineStyleArrivesWholeOrInPieces)
{
    CHookTarget t;
    // 24 fixed bytes plus four lengths give a 40-byte article. Piece sizes of 1 << 20, 10, 7 and 1
    // send it whole, then in 4, 6 and 40 pieces.
    CArticleBytes style = LineStyleArticle(2, 1, 1, {6, 3, 2, 3});
    for (size_t piece : {size_t(1) << 20, size_t(10), size_t(7), size_t(1)})
    {
        ResetLineStyle();
        // The expected result of 5 follows the status set here.
        t.status = 5;
        EXPECT_EQ(Stream(t.Record(), VUI_ARTICLE_LINE_STYLE, style.Bytes(), piece), 5);
        EXPECT_EQ(CurrentLineStyle().count, 4) << piece;
        EXPECT_EQ(CurrentLineStyle().generator, 1);
        // lengths[2] is the third of {6, 3, 2, 3}.
        EXPECT_DOUBLE_EQ(CurrentLineStyle().lengths[2], 2);
    }
}

TEST_F(Articles, AnArticleShorterThanItsTypesFixedFieldsIsDropped)
{
    CHookTarget t;
    CFakeKernView view;
    t.host.view = &view;
    const struct
    {
        int type;
        size_t size;
    } cases[] = {{VUI_ARTICLE_LINE_STYLE, 23},
                 {VUI_ARTICLE_OVERLAY, 275},
                 {VUI_ARTICLE_HOTSPOT, 595},
                 {VUI_ARTICLE_PEN_CAP, 3},
                 {VUI_ARTICLE_TEXT, 59}};
    for (const auto& c : cases)
    {
        // Filled with ones, so a field read from a dropped article would not look like zeros.
        std::vector<uint8_t> data(c.size, 1);
        // Markers that a dropped article must leave as they are: a line style count of 9 and round
        // pen caps.
        CurrentLineStyle().count = 9;
        t.palette.SetPenEndCap(CViewPalette::kRoundCaps);
        EXPECT_EQ(Stream(t.Record(), c.type, data, 100), 0);
        EXPECT_EQ(CurrentLineStyle().count, 9) << c.type;
        EXPECT_EQ(t.palette.GetPenEndCap(), CViewPalette::kRoundCaps) << c.type;
        EXPECT_TRUE(view.hotspots.empty()) << c.type;
    }
    EXPECT_EQ(t.picture.InkCount(), 0);
    // With no host record, a complete line style still returns 1, unlike the 0 of the dropped
    // articles above.
    DrawRecord orphan = t.Record();
    orphan.host = nullptr;
    EXPECT_EQ(Stream(orphan, VUI_ARTICLE_LINE_STYLE, LineStyleArticle(2, 0, 1, {4, 4}).Bytes()), 1);
    ResetLineStyle();
}

// Reads the extended pen description. GetObjectA returns the number of bytes written, so 0 means
// the handle was not a pen.
EXTLOGPEN PenOf(HPEN pen)
{
    EXTLOGPEN info{};
    EXPECT_GT(GetObjectA(pen, sizeof info, &info), 0);
    return info;
}

TEST_F(Articles, PenCapsMakeTheNextWidePenFlatOrRound)
{
    // Cap 1 with a view gives flat ends and mitred joins. Caps 0 and 2 give round. Without a view,
    // cap 1 changes nothing and the pen stays round.
    const struct
    {
        int cap;
        bool view;
        DWORD endCap, join;
    } cases[] = {
        {1, true, PS_ENDCAP_FLAT, PS_JOIN_MITER},
        {0, true, PS_ENDCAP_ROUND, PS_JOIN_ROUND},
        {2, true, PS_ENDCAP_ROUND, PS_JOIN_ROUND},
        {1, false, PS_ENDCAP_ROUND, PS_JOIN_ROUND},
    };
    for (const auto& c : cases)
    {
        CHookTarget t;
        CFakeKernView view;
        t.host.view = c.view ? &view : nullptr;
        Stream(t.Record(), VUI_ARTICLE_PEN_CAP, CArticleBytes().Int(c.cap).Bytes());
        // Index 0 with width 6, the wide pen whose style the cap decides.
        DWORD style = PenOf(t.palette.GetPen(0, 6)).elpPenStyle;
        EXPECT_EQ(style & PS_ENDCAP_MASK, c.endCap) << c.cap << " " << c.view;
        EXPECT_EQ(style & PS_JOIN_MASK, c.join) << c.cap << " " << c.view;
    }
}

// Lays out 4 + 260 + 264 + 8 * 8 + 4 = 596 bytes: kind, target, label, the drawn rectangle's two
// corners, the hit area's two corners, and page.
CArticleBytes HotspotArticle(int kind, const std::string& target, const std::string& label, double x1,
                             double y1, double x2, double y2, double u1, double v1, double u2, double v2,
                             int page)
{
    CArticleBytes data;
    data.Int(kind).Text(target, 260).Text(label, 264);
    data.Double(x1).Double(y1).Double(x2).Double(y2);
    data.Double(u1).Double(v1).Double(u2).Double(v2);
    data.Int(page);
    return data;
}

TEST_F(Articles, AHotSpotIsRecordedWithItsRectanglesOrderedAndActivatesNothing)
{
    CHookTarget t;
    CFakeKernView view;
    t.host.view = &view;
    // The corners are given in descending order, so the test can check that both rectangles come
    // out ordered.
    CArticleBytes data = HotspotArticle(0, "sheet 2", "next sheet", 40, 30, 10, 5, 0.75, 0.5, 0.25, 0.125, 1);
    // Pieces of 256 bytes cut the 596 into first 256, middle 256, last 84.
    Stream(t.Record(), VUI_ARTICLE_HOTSPOT, data.Bytes(), 256);
    ASSERT_EQ(view.hotspots.size(), 1u);
    const CKernHotspot& h = *view.hotspots[0];
    EXPECT_EQ(h.m_kind, 0);
    EXPECT_EQ(h.m_target, "sheet 2");
    EXPECT_EQ(h.m_label, "next sheet");
    EXPECT_EQ(h.m_pageIndex, 1);
    EXPECT_EQ(h.m_view, &view);
    // (40, 30) and (10, 5) are stored as min corner (10, 5) and max corner (40, 30); the hit area
    // is reordered the same way.
    EXPECT_EQ(h.m_rect, CDRect(CDPoint(10, 5), CDPoint(40, 30)));
    EXPECT_DOUBLE_EQ(h.m_hitArea.MinX(), 0.25);
    EXPECT_DOUBLE_EQ(h.m_hitArea.MaxX(), 0.75);
    EXPECT_DOUBLE_EQ(h.m_hitArea.MinY(), 0.125);
    EXPECT_DOUBLE_EQ(h.m_hitArea.MaxY(), 0.5);
    EXPECT_TRUE(view.attachedPages.empty()) << "drawing only records the hot spot";

    // The hit area holds its bounds; a page link attaches its page, from 1.
    EXPECT_TRUE(h.HitTest(CDPoint(0.25, 0.5)));
    EXPECT_TRUE(h.HitTest(CDPoint(0.5, 0.3)));
    EXPECT_FALSE(h.HitTest(CDPoint(0.76, 0.3)));
    EXPECT_FALSE(h.HitTest(CDPoint(20, 20))) << "the drawn rectangle is not the hit area";
    // Kind 0 with page index 1 attaches page 2.
    EXPECT_EQ(view.hotspots[0]->Activate(), 0);
    EXPECT_EQ(view.attachedPages, (std::vector<int>{2}));
    view.hotspots[0]->m_kind = 3;
    EXPECT_EQ(view.hotspots[0]->Activate(), 0);
    EXPECT_EQ(view.attachedPages.size(), 1u) << "other kinds do nothing";
    // Clear empties the target and drops the view, after which Activate attaches nothing.
    view.hotspots[0]->Clear();
    EXPECT_EQ(view.hotspots[0]->m_target, "");
    EXPECT_EQ(view.hotspots[0]->m_view, nullptr);
    EXPECT_EQ(view.hotspots[0]->Activate(), 0);
    EXPECT_EQ(view.attachedPages.size(), 1u) << "without a view nothing";

    // Without a view nothing is recorded.
    t.host.view = nullptr;
    Stream(t.Record(), VUI_ARTICLE_HOTSPOT, data.Bytes());
    EXPECT_EQ(view.hotspots.size(), 1u);
}

TEST_F(Articles, HotSpotTextsStayInsideTheirFields)
{
    CHookTarget t;
    CFakeKernView view;
    t.host.view = &view;
    // Neither text terminated: the target runs into the label, the label into the rectangles.
    CArticleBytes data =
        HotspotArticle(0, std::string(260, 'T'), std::string(264, 'L'), 1, 1, 2, 2, 0, 0, 1, 1, 0);
    DrawRecord record = t.Record();
    // Returns 0 with no view, with no record, or with 595 bytes, one below the 596 the layout
    // needs; only the full buffer records the hot spot.
    EXPECT_EQ(DrawHotspotArticle(&view, nullptr, data.Bytes()), 0);
    EXPECT_EQ(DrawHotspotArticle(nullptr, &record, data.Bytes()), 0);
    EXPECT_EQ(DrawHotspotArticle(&view, &record, std::span(data.Data(), 595)), 0);
    EXPECT_EQ(DrawHotspotArticle(&view, &record, data.Bytes()), 1);
    ASSERT_EQ(view.hotspots.size(), 1u);
    // Each text is cut at its field's end instead of running into the next field.
    EXPECT_EQ(view.hotspots[0]->m_target, std::string(260, 'T'));
    EXPECT_EQ(view.hotspots[0]->m_label, std::string(264, 'L'));
}

TEST(OverlayDrawRequest, CornersFollowTheOrientationAndTurnsAddUp)
{
    CViewPalette palette;
    palette.Init(256, 1, 1);
    // Red is added to the palette here, and the test expects colorIndex 2 to give it as colors[0].
    palette.FindIndex(RGB(255, 0, 0), 0);
    int status = 0;
    HostRecord host{};
    host.status = &status;
    host.palette = &palette;
    // A made-up handle, only compared, never drawn on.
    host.dc = reinterpret_cast<HDC>(0x1234);
    RECT placement = {1, 2, 300, 400};
    VuiDrawHook table[VUI_DRAW_SLOTS] = {};

    const struct
    {
        int orientation, turns;
        int corners[4];
        int expectedTurns;
    } cases[] = {
        {1, 0, {10, 20, 30, 40}, 1}, {2, 1, {30, 20, 10, 40}, 3}, {3, 2, {30, 40, 10, 20}, 1},
        {0, 3, {10, 40, 30, 20}, 3}, {4, 0, {10, 40, 30, 20}, 0}, {3, 3, {30, 40, 10, 20}, 2},
    };
    for (const auto& c : cases)
    {
        for (int background : {0, 1})
        {
            host.backgroundIndex = background;
            DrawRecord record{};
            record.host = &host;
            record.colorIndex = 2;
            auto& a = record.shape.article;
            a.placement = &placement;
            a.corners[0] = 10, a.corners[1] = 20, a.corners[2] = 30, a.corners[3] = 40;
            a.orientation = c.orientation;
            a.replaceAll = 1;
            a.drawTable = table;
            a.replaceMatching = 7;
            CArticleBytes data;
            // The name field, then the turns, then three ints; the tests expect the last two as
            // value1 and value2.
            data.Text("stamp.png", 260).Int(c.turns).Int(5).Int(-8).Int(9);
            COverlayDrawRequest request =
                MakeOverlayDrawRequest(record, data.Bytes(), reinterpret_cast<HWND>(0x99));
            std::string at = std::to_string(c.orientation) + "+" + std::to_string(c.turns);
            EXPECT_EQ(std::vector<int>(request.corners, request.corners + 4),
                      std::vector<int>(c.corners, c.corners + 4))
                << at;
            EXPECT_EQ(request.orientation, c.expectedTurns) << at;
            EXPECT_EQ(request.dc, host.dc);
            EXPECT_EQ(request.window, reinterpret_cast<HWND>(0x99));
            EXPECT_EQ(request.pageIndex, 0);
            EXPECT_EQ(request.drawTable, table);
            EXPECT_EQ(request.replaceAll, 1);
            EXPECT_EQ(request.replaceMatching, 7);
            EXPECT_EQ(request.colorIndexes[0], 2);
            EXPECT_EQ(request.colorIndexes[1], background);
            // The third colour index is 2 when the background index is 0, and 0 otherwise.
            EXPECT_EQ(request.colorIndexes[2], background == 0 ? 2 : 0);
            EXPECT_EQ(request.colors[0], RGB(255, 0, 0));
            EXPECT_EQ(request.colors[1], palette.GetColor(background));
            EXPECT_EQ(request.placement.right, 300);
            EXPECT_EQ(request.palette, &palette);
            EXPECT_EQ(request.colorMap, nullptr);
            EXPECT_EQ(request.mapColors, 1);
            EXPECT_EQ(request.value1, -8);
            EXPECT_EQ(request.value2, 9);
        }
    }
}

TEST_F(Articles, AnOverlayIsRegisteredWithTheViewOnlyWhenTheRegistryHasIt)
{
    CHookTarget t;
    CFakeKernView view;
    view.window = reinterpret_cast<HWND>(0x77);
    t.host.view = &view;
    // Only this id is known to the registry, so the request for id + 40 registers nothing.
    int id = GetOverlayImageRegistry()->Add("stamp.png", 0);
    for (int asked : {id + 40, id, id})
    {
        CArticleBytes data;
        data.Text("stamp.png", 260).Int(0).Int(asked).Int(0).Int(0);
        Stream(t.Record(), VUI_ARTICLE_OVERLAY, data.Bytes(), 100);
    }
    // Only the two requests for the registered id reach the view.
    EXPECT_EQ(view.overlays, (std::vector<int>{id, id}))
        << "every draw registers it; the view counts it once";
    t.host.view = nullptr;
    CArticleBytes data;
    data.Text("stamp.png", 260).Int(0).Int(id).Int(0).Int(0);
    DrawRecord record = t.Record();
    // Without a view the draw still returns 1. With 200 bytes, below the 276 the layout needs, it
    // returns 0.
    EXPECT_EQ(DrawOverlayImageArticle(&record, data.Bytes()), 1);
    EXPECT_EQ(DrawOverlayImageArticle(&record, std::span(data.Data(), 200)), 0);
}

} // namespace
