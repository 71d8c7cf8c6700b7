// Layers: a memory context that draws what another would, into a blank
// bitmap of its own, laid over the other's picture afterwards.

#include "gdi_p.h"
#include "standin.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

namespace gdi
{

namespace
{

// Raster writers store 0x00RRGGBB and Cairo 0xFFRRGGBB into 32-bit pixels:
// a top byte of neither is never drawn.
constexpr uint32_t kBlankLayerPixel = 0x5AA5A55Au;

// Lets drawing meant for a 32-bit memory context go first into a separate layer and be laid over
// that context's picture afterwards. StandInCreateLayerDC builds a new memory context that carries
// the source's whole state and is given a bitmap of the same shape, every pixel of which is set to
// kBlankLayerPixel. Drawing into the layer changes only the pixels it touches. StandInMergeLayerDC
// then copies onto the target each layer pixel that no longer holds the blank value. TaintLayerOf
// marks a layer whose bitmap has been reached in some other way, and a marked layer is never
// merged. StandInCopyContextDC and StandInSameDrawingState copy and compare a context's drawing
// state.
Bitmap* NewLayerBitmap(const Bitmap& like)
{
    auto* bitmap = new Bitmap;
    bitmap->m_width = like.m_width;
    bitmap->m_height = like.m_height;
    bitmap->m_bitsPerPixel = 32;
    bitmap->m_stride = like.m_stride;
    bitmap->m_dib = true;
    bitmap->m_topDown = like.m_topDown;
    bitmap->m_header = like.m_header;
    std::memcpy(bitmap->m_bitfields, like.m_bitfields, sizeof bitmap->m_bitfields);
    bitmap->m_colours = like.m_colours;
    // The count is whole 32-bit words per row times the rows: a stride of 400 bytes and a height
    // of 3 give 300 pixels, or 1200 bytes of storage.
    const size_t pixels = size_t(like.m_stride / 4) * size_t(like.m_height);
    bitmap->m_storage = ZeroedStorage(pixels * 4);
    if (!bitmap->m_storage)
    {
        delete bitmap;
        return nullptr;
    }
    bitmap->m_bits = bitmap->m_storage.get();
    // Every pixel starts as the blank value, so the merge can tell an untouched pixel from a drawn
    // one.
    FillPixels32(reinterpret_cast<uint32_t*>(bitmap->m_bits), pixels, kBlankLayerPixel);
    return bitmap;
}

// True for the same pointer, or for two fonts whose faces and every LOGFONTW field match; a null
// font matches only another null.
bool SameFont(const Font* a, const Font* b)
{
    if (a == b)
        return true;
    if (!a || !b || a->m_faceName != b->m_faceName)
        return false;
    const LOGFONTW& x = a->m_logFont;
    const LOGFONTW& y = b->m_logFont;
    return x.lfHeight == y.lfHeight && x.lfWidth == y.lfWidth && x.lfEscapement == y.lfEscapement &&
           x.lfOrientation == y.lfOrientation && x.lfWeight == y.lfWeight && x.lfItalic == y.lfItalic &&
           x.lfUnderline == y.lfUnderline && x.lfStrikeOut == y.lfStrikeOut && x.lfCharSet == y.lfCharSet &&
           x.lfOutPrecision == y.lfOutPrecision && x.lfClipPrecision == y.lfClipPrecision &&
           x.lfQuality == y.lfQuality && x.lfPitchAndFamily == y.lfPitchAndFamily &&
           std::memcmp(x.lfFaceName, y.lfFaceName, sizeof x.lfFaceName) == 0;
}

// Palettes match when they are the same pointer or have equal counts and entries equal in all four
// bytes.
bool SamePalette(const Palette* a, const Palette* b)
{
    return a == b || (a && b && a->m_entries.size() == b->m_entries.size() &&
                      std::equal(a->m_entries.begin(), a->m_entries.end(), b->m_entries.begin(),
                                 [](const PALETTEENTRY& x, const PALETTEENTRY& y)
                                 {
                                     return x.peRed == y.peRed && x.peGreen == y.peGreen && x.peBlue == y.peBlue &&
                                            x.peFlags == y.peFlags;
                                 }));
}

// Compares layout and colour table, never the pixels; a null on either side fails, so two missing
// bitmaps do not match.
bool SamePictureShape(const Bitmap* a, const Bitmap* b)
{
    return a && b && a->m_width == b->m_width && a->m_height == b->m_height &&
           a->m_bitsPerPixel == b->m_bitsPerPixel && a->m_stride == b->m_stride && a->m_dib == b->m_dib &&
           a->m_topDown == b->m_topDown && a->m_colours.size() == b->m_colours.size() &&
           std::memcmp(a->m_bitfields, b->m_bitfields, sizeof a->m_bitfields) == 0 &&
           (a->m_colours.empty() ||
            std::memcmp(a->m_colours.data(), b->m_colours.data(), a->m_colours.size() * sizeof(RGBQUAD)) == 0);
}

bool SameMatrix(const Matrix& a, const Matrix& b)
{
    return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22 && a.dx == b.dx && a.dy == b.dy;
}

// Two contexts without a clip match whatever regions they hold; with clips, the same region
// pointer or equal pixman regions match, and a null region against a real one does not.
bool SameClip(const DcState& a, const DcState& b)
{
    if (a.hasClip != b.hasClip)
        return false;
    if (!a.hasClip || a.clip == b.clip)
        return true;
    return a.clip && b.clip && pixman_region32_equal(a.clip.get(), b.clip.get());
}

// The pen, the brush, the current position and a finished path are each
// drawing's own: not compared.
bool SameState(const DcState& a, const DcState& b)
{
    // The final open-path test means a context that is recording a path never matches any other
    // context, not even one in an identical state.
    return SameFont(a.font, b.font) &&
           SamePalette(a.palette, b.palette) && SamePictureShape(a.bitmap, b.bitmap) && a.bkColour == b.bkColour &&
           a.textColour == b.textColour && a.dcBrushColour == b.dcBrushColour && a.dcPenColour == b.dcPenColour &&
           a.bkMode == b.bkMode && a.rop2 == b.rop2 && a.polyFillMode == b.polyFillMode &&
           a.stretchMode == b.stretchMode && a.textAlign == b.textAlign && a.charExtra == b.charExtra &&
           a.graphicsMode == b.graphicsMode && SameMatrix(a.world, b.world) && a.mapMode == b.mapMode &&
           a.windowOrg.x == b.windowOrg.x && a.windowOrg.y == b.windowOrg.y && a.windowExt.cx == b.windowExt.cx &&
           a.windowExt.cy == b.windowExt.cy && a.viewportOrg.x == b.viewportOrg.x &&
           a.viewportOrg.y == b.viewportOrg.y && a.viewportExt.cx == b.viewportExt.cx &&
           a.viewportExt.cy == b.viewportExt.cy && a.brushOrg.x == b.brushOrg.x && a.brushOrg.y == b.brushOrg.y &&
           a.arcDirection == b.arcDirection && a.miterLimit == b.miterLimit && SameClip(a, b) &&
           a.pathState != PathState::Open && b.pathState != PathState::Open;
}

// A memory context in the whole state of the source, each selected object
// counted once more for it, the bitmap given in place of the source's.
Dc* NewDcInStateOf(const Dc& source, Bitmap* bitmap)
{
    auto* dc = new Dc(DcKind::Memory);
    Register(dc);
    dc->m_caps = source.m_caps;
    dc->m_playBase = source.m_playBase;
    // The new context's own default state is released before it is overwritten, so the object
    // counts it took stay balanced.
    ReleaseState(dc->m_state);
    dc->m_state = source.m_state;
    // The source's bitmap is cleared before RetainState, so the new context never takes a count on
    // a bitmap it will not hold; SelectInto then gives it the bitmap it was handed.
    dc->m_state.bitmap = nullptr;
    RetainState(dc->m_state);
    SelectInto(dc->m_state, bitmap);
    return dc;
}

} // namespace

// Sets the flag that StandInMergeLayerDC checks; a bitmap with no owner, or one whose owner is not
// a layer, is left as it is.
void TaintLayerOf(const Bitmap* bitmap)
{
    if (bitmap && bitmap->m_owner && bitmap->m_owner->m_layer)
        bitmap->m_owner->m_layerTainted = true;
}

} // namespace gdi

using namespace gdi;

HDC StandInCreateLayerDC(HDC hdc)
{
    // Only a plain memory context can have a layer: not one that is recording a metafile, and not
    // one that is itself a layer, so layers never nest.
    Dc* source = LookupDc(hdc);
    // A path being recorded would go on in the layer apart from the context's.
    if (!source || source->m_kind != DcKind::Memory || source->m_record || source->m_layer ||
        source->m_state.pathState == PathState::Open)
        return nullptr;
    const Bitmap* target = source->Target();
    // The rows must be packed, with the stride exactly four times the width (for example 100
    // pixels and 400 bytes), so the merge's flat loop over stride/4 times height touches exactly
    // the picture's pixels.
    if (!target || target->m_stock || !target->m_dib || target->m_bitsPerPixel != 32 || !target->m_bits ||
        target->m_stride != target->m_width * 4)
        return nullptr;
    Bitmap* bitmap = NewLayerBitmap(*target);
    if (!bitmap)
        return nullptr;
    // The owner link is what TaintLayerOf follows from the bitmap back to this layer.
    Register(bitmap);
    Dc* layer = NewDcInStateOf(*source, bitmap);
    layer->m_layer = true;
    bitmap->m_owner = layer;
    // The bitmap goes with the layer, as one deleted while selected does.
    bitmap->m_deletePending = true;
    InvalidateClip(*layer);
    return static_cast<HDC>(ToHandle(layer));
}

HDC StandInCopyContextDC(HDC hdc)
{
    Dc* source = LookupDc(hdc);
    // Unlike a layer, any kind of context may be copied, as long as it is not recording a metafile
    // or a path.
    if (!source || source->m_record || source->m_state.pathState == PathState::Open)
        return nullptr;
    Dc* copy = NewDcInStateOf(*source, StockBitmap());
    // A clip of the source's picture means nothing over one pixel.
    copy->m_state.hasClip = false;
    copy->m_state.clip.reset();
    InvalidateClip(*copy);
    return static_cast<HDC>(ToHandle(copy));
}

BOOL StandInMergeLayerDC(HDC layerHandle, HDC hdc)
{
    Dc* layer = LookupDc(layerHandle);
    Dc* dc = LookupDc(hdc);
    // The merge is refused for a layer merged into itself, for a handle that is not a layer, for a
    // tainted layer and for a target that is recording.
    if (!layer || !dc || layer == dc || !layer->m_layer || layer->m_layerTainted || dc->m_record)
        return FALSE;
    const Bitmap* from = layer->Target();
    Bitmap* to = dc->Target();
    // The layer bitmap was made like its source, so only the target's format and its shape against
    // the layer are checked here.
    if (!from || !to || to->m_bitsPerPixel != 32 || !to->m_bits || to->m_width != from->m_width ||
        to->m_height != from->m_height || to->m_stride != from->m_stride || to->m_topDown != from->m_topDown)
        return FALSE;
    const size_t count = size_t(from->m_stride / 4) * size_t(from->m_height);
    const auto* in = reinterpret_cast<const uint32_t*>(from->m_bits);
    auto* out = reinterpret_cast<uint32_t*>(to->m_bits);
    for (size_t i = 0; i < count; ++i)
        out[i] = in[i] != kBlankLayerPixel ? in[i] : out[i];
    return TRUE;
}

BOOL StandInSameDrawingState(HDC a, HDC b)
{
    const Dc* x = LookupDc(a);
    const Dc* y = LookupDc(b);
    // Only memory contexts that are not recording can be compared; the same handle matches at
    // once, and otherwise the caps, the playback base, the save depth and the drawing state must
    // all agree.
    if (!x || !y || x->m_kind != DcKind::Memory || y->m_kind != DcKind::Memory || x->m_record || y->m_record)
        return FALSE;
    return x == y || (x->m_caps == y->m_caps && SameMatrix(x->m_playBase, y->m_playBase) &&
                      x->m_saved.size() == y->m_saved.size() && SameState(x->m_state, y->m_state));
}
