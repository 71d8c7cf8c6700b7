#pragma once

// Streamed articles: typed data only the control can read (line styles,
// overlay-image placements, hot spots, pen end caps, TrueType text), which
// the kernel streams in pieces to one hook. The hook puts the pieces
// together and hands a whole article to the handler of its type.

#include <crvkrnl.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CKernViewBase;
class CViewPalette;

// Piece kinds.
enum
{
    kArticleFirstPiece = 0,
    kArticleMiddlePiece = 1,
    kArticleLastPiece = 2,
    kArticleWhole = 3,
};

// Puts an article's pieces together. A piece that breaks the kernel's rules
// (a first or middle piece not smaller than the whole, pieces running past
// it or of another whole length, a last piece that does not complete it, a
// whole piece whose count is not the whole length, a negative count, a whole
// length above kMaxLength or below 1, no bytes) drops the article being
// assembled; a new first or whole piece drops an unfinished one; a middle
// or last piece without a first is ignored.
class CArticleAssembly
{
public:
    static constexpr int kMaxLength = 16 << 20;

    // Takes the record's piece; true when it completed an article, whose
    // bytes are then moved into article.
    bool Add(const DrawRecord& record, std::vector<uint8_t>& article);
    bool IsAssembling() const { return m_assembling; }
    size_t Filled() const { return m_filled; }
    void Clear();

private:
    std::vector<uint8_t> m_bytes;
    size_t m_filled = 0;
    bool m_assembling = false;
};

// The one assembly of the process (all views draw on the same thread).
CArticleAssembly& CurrentArticleAssembly();

// Draw slot 18 and markup draw slot 16: assembles the piece and, when the
// article is complete, dispatches it by type (3, 5, 6, 7, 8; others are
// ignored). An article shorter than its type's fixed fields is dropped. The
// host record's status word.
int HookArticle(DrawRecord* record);

// Bytes of the fixed fields of an article type (0 for types without a handler).
size_t ArticleFixedSize(int type);

// Type 7: the palette's wide pens get flat caps with mitre joins for a cap
// of 1, else round ones. 1, or 0 when the view, the record, the data or the
// palette is missing (nothing changes).
int SetPenCapArticle(CKernViewBase* view, const DrawRecord* record, std::span<const uint8_t> data,
                     CViewPalette* palette);

// Type 6: a new hot spot for the view's list, its target and label bounded
// to their fields. The hot spot is only recorded: drawing activates nothing.
// 1, or 0 when the view, the record or the data is missing.
int DrawHotspotArticle(CKernViewBase* view, const DrawRecord* record, std::span<const uint8_t> data);

// Type 5: the overlay image of the data's identifier, when the registry has
// it, registered with the record's view and drawn through a request
// (MakeOverlayDrawRequest). 1 when the image is registered, else 0.
int DrawOverlayImageArticle(const DrawRecord* record, std::span<const uint8_t> data);
