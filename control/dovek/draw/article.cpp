/*
 * Reassembles typed articles that the kernel streams in pieces and dispatches each complete one to
 * the handler of its type. HookArticle feeds every piece to the process-wide CArticleAssembly.
 * Only when Add reports a finished article at least ArticleFixedSize bytes long does a handler run
 * and read fields at fixed offsets. The hot spot handler hands a new CKernHotspot to the view, the
 * overlay handler looks its image up in the registry, and the pen cap handler changes the
 * palette's caps.
 */
#include "article.h"

#include "draw_numbers_p.h"
#include "hook_record_p.h"
#include "kern.h"
#include "kern_hotspot.h"
#include "line_style.h"
#include "overlay_draw_request.h"
#include "overlay_image.h"
#include "truetype_text.h"
#include "view_palette.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

using dovekdraw::Read;

namespace
{

// A text field of the article: up to its first NUL, never past the field.
std::string Field(std::span<const uint8_t> bytes, size_t at, size_t size)
{
    // Callers check the span's length first, so at + size stays inside it and strnlen stops at the
    // field's end even when it holds no NUL.
    const char* text = reinterpret_cast<const char*>(bytes.data() + at);
    return std::string(text, strnlen(text, size));
}

// Layout as DrawHotspotArticle reads it: kind at 0, a 260-byte target at 4, a 264-byte label at
// 264, two rectangles of four doubles at 528 and 560, and the page index at 592, so 592 + 4 = 596.
constexpr size_t kHotspotArticleSize = 596;

} // namespace

bool CArticleAssembly::Add(const DrawRecord& record, std::vector<uint8_t>& article)
{
    const auto& piece = record.shape.article;
    const int full = piece.fulllength, count = piece.bytecount;
    // A piece of zero bytes may come without a buffer; any other piece needs one.
    const bool bytesHeld = count == 0 || piece.bytes;
    switch (piece.piece)
    {
        case kArticleFirstPiece:
            // A first piece drops any unfinished article, even when the new piece is then
            // rejected.
            Clear();
            // A first piece must leave room for more. With full 10, counts 0 to 9 pass and 10
            // fails, because a whole article comes as kArticleWhole.
            if (full < 1 || full > kMaxLength || count < 0 || count >= full || !bytesHeld)
                return false;
            try
            {
                // The buffer takes the whole length at once and is zero-filled; later pieces copy
                // in at m_filled.
                m_bytes.assign(size_t(full), 0);
            }
            catch (const std::bad_alloc&)
            {
                return false;
            }
            if (count > 0)
                std::memcpy(m_bytes.data(), piece.bytes, size_t(count));
            m_filled = size_t(count);
            m_assembling = true;
            return false;
        case kArticleMiddlePiece:
        case kArticleLastPiece:
        {
            if (!m_assembling)
                return false;
            bool last = piece.piece == kArticleLastPiece;
            // Example for full 10 after a first piece of 4: a middle piece of 3 brings m_filled to
            // 7, and the last piece must then be exactly 3. A last piece of 2 or 4, or a piece
            // naming another full length, drops the assembly.
            if (size_t(full) != m_bytes.size() || count < 0 || !bytesHeld ||
                size_t(count) > m_bytes.size() - m_filled || (!last && count >= full) ||
                (last && m_filled + size_t(count) != m_bytes.size()))
            {
                Clear();
                return false;
            }
            if (count > 0)
                std::memcpy(m_bytes.data() + m_filled, piece.bytes, size_t(count));
            m_filled += size_t(count);
            if (!last)
                return false;
            // The bytes move to the caller, and Clear leaves the assembly ready for the next first
            // piece.
            article = std::move(m_bytes);
            Clear();
            return true;
        }
        case kArticleWhole:
            Clear();
            if (full < 1 || full > kMaxLength || count != full || !piece.bytes)
                return false;
            try
            {
                article.assign(piece.bytes, piece.bytes + full);
            }
            catch (const std::bad_alloc&)
            {
                return false;
            }
            return true;
        default:
            return false;
    }
}

void CArticleAssembly::Clear()
{
    m_bytes = {};
    m_filled = 0;
    m_assembling = false;
}

CArticleAssembly& CurrentArticleAssembly()
{
    static CArticleAssembly assembly;
    return assembly;
}

size_t ArticleFixedSize(int type)
{
    switch (type)
    {
        case VUI_ARTICLE_LINE_STYLE:
            return 24;
        case VUI_ARTICLE_OVERLAY:
            return kOverlayArticleSize;
        case VUI_ARTICLE_HOTSPOT:
            return kHotspotArticleSize;
        case VUI_ARTICLE_PEN_CAP:
            return 4;
        case VUI_ARTICLE_TEXT:
            return kTextHeaderSize;
        default:
            return 0;
    }
}

int HookArticle(DrawRecord* record)
{
    if (!record || !record->host)
        return 1;
    // Taken out of the assembly before a handler runs, so that a handler
    // drawing through the tables again starts from a clear one.
    std::vector<uint8_t> article;
    if (CurrentArticleAssembly().Add(*record, article))
    {
        int type = record->shape.article.type;
        std::span<const uint8_t> data(article);
        HostRecord& host = *record->host;
        // Types without a handler have a fixed size of 0, so they pass this check and fall to the
        // default case. The host status is returned in every case.
        if (data.size() >= ArticleFixedSize(type))
        {
            switch (type)
            {
                case VUI_ARTICLE_LINE_STYLE:
                    SetLineStyle(host.dc, data.data(), data.size(), record->scale);
                    break;
                case VUI_ARTICLE_OVERLAY:
                    DrawOverlayImageArticle(record, data);
                    break;
                case VUI_ARTICLE_HOTSPOT:
                    DrawHotspotArticle(host.view, record, data);
                    break;
                case VUI_ARTICLE_PEN_CAP:
                    SetPenCapArticle(host.view, record, data, host.palette);
                    break;
                case VUI_ARTICLE_TEXT:
                    DrawTrueTypeArticle(host.dc, record, data, record->colorIndex, host.palette,
                                        record->scale);
                    break;
                default:
                    break;
            }
        }
    }
    return dovekdraw::HostStatus(record);
}

int SetPenCapArticle(CKernViewBase* view, const DrawRecord* record, std::span<const uint8_t> data,
                     CViewPalette* palette)
{
    if (!view || !record || data.size() < 4 || !palette)
        return 0;
    // A cap value of 1 selects flat caps; every other value, including 0, selects round ones.
    palette->SetPenEndCap(Read<int32_t>(data, 0) == 1 ? CViewPalette::kFlatCaps : CViewPalette::kRoundCaps);
    return 1;
}

int DrawHotspotArticle(CKernViewBase* view, const DrawRecord* record, std::span<const uint8_t> data)
{
    if (!view || !record || data.size() < kHotspotArticleSize)
        return 0;
    auto hotspot = std::make_unique<CKernHotspot>();
    hotspot->m_kind = Read<int32_t>(data, 0);
    hotspot->m_target = Field(data, 4, 260);
    hotspot->m_label = Field(data, 264, 264);
    hotspot->m_rect = CDRect(CDPoint(Read<double>(data, 528), Read<double>(data, 536)),
                             CDPoint(Read<double>(data, 544), Read<double>(data, 552)));
    hotspot->m_hitArea = CDRect(CDPoint(Read<double>(data, 560), Read<double>(data, 568)),
                                CDPoint(Read<double>(data, 576), Read<double>(data, 584)));
    hotspot->m_pageIndex = Read<int32_t>(data, 592);
    hotspot->m_view = view;
    view->AddHotspot(std::move(hotspot));
    return 1;
}

int DrawOverlayImageArticle(const DrawRecord* record, std::span<const uint8_t> data)
{
    if (!record || data.size() < kOverlayArticleSize)
        return 0;
    // The image identifier is read at byte 264 of the overlay article.
    int id = Read<int32_t>(data, 264);
    COverlayImage* image = GetOverlayImageRegistry()->FindById(id);
    if (!image)
        return 0;
    CKernViewBase* view = record->host ? record->host->view : nullptr;
    COverlayDrawRequest request =
        MakeOverlayDrawRequest(*record, data, view ? view->GetViewWindow() : nullptr);
    if (view)
        view->RegisterOverlayImage(id);
    image->Draw(request);
    return 1;
}
