// Layers: a memory context that draws what another would, into a blank
// bitmap of its own, laid over the other's picture afterwards.

#include "gdi_p.h"
#include "standin.h"

#include <cstring>

namespace gdi
{

namespace
{

// Raster writers store 0x00RRGGBB and Cairo 0xFFRRGGBB into 32-bit pixels:
// a top byte of neither is never drawn.
constexpr uint32_t kBlankLayerPixel = 0x5AA5A55Au;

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
    const size_t pixels = size_t(like.m_stride / 4) * size_t(like.m_height);
    bitmap->m_storage = ZeroedStorage(pixels * 4);
    if (!bitmap->m_storage)
    {
        delete bitmap;
        return nullptr;
    }
    bitmap->m_bits = bitmap->m_storage.get();
    FillPixels32(reinterpret_cast<uint32_t*>(bitmap->m_bits), pixels, kBlankLayerPixel);
    return bitmap;
}

} // namespace

void TaintLayerOf(const Bitmap* bitmap)
{
    if (bitmap && bitmap->m_owner && bitmap->m_owner->m_layer)
        bitmap->m_owner->m_layerTainted = true;
}

} // namespace gdi

using namespace gdi;

HDC StandInCreateLayerDC(HDC hdc)
{
    Dc* source = LookupDc(hdc);
    // A path being recorded would go on in the layer apart from the context's.
    if (!source || source->m_kind != DcKind::Memory || source->m_record || source->m_layer ||
        source->m_state.pathState == PathState::Open)
        return nullptr;
    const Bitmap* target = source->Target();
    if (!target || target->m_stock || !target->m_dib || target->m_bitsPerPixel != 32 || !target->m_bits ||
        target->m_stride != target->m_width * 4)
        return nullptr;
    Bitmap* bitmap = NewLayerBitmap(*target);
    if (!bitmap)
        return nullptr;
    Register(bitmap);
    auto* layer = new Dc(DcKind::Memory);
    Register(layer);
    layer->m_layer = true;
    layer->m_caps = source->m_caps;
    layer->m_playBase = source->m_playBase;
    // The whole state, each selected object counted once more for the layer;
    // the layer's own bitmap in place of the picture.
    ReleaseState(layer->m_state);
    layer->m_state = source->m_state;
    layer->m_state.bitmap = nullptr;
    RetainState(layer->m_state);
    SelectInto(layer->m_state, bitmap);
    bitmap->m_owner = layer;
    // The bitmap goes with the layer, as one deleted while selected does.
    bitmap->m_deletePending = true;
    InvalidateClip(*layer);
    return static_cast<HDC>(ToHandle(layer));
}

BOOL StandInMergeLayerDC(HDC layerHandle, HDC hdc)
{
    Dc* layer = LookupDc(layerHandle);
    Dc* dc = LookupDc(hdc);
    if (!layer || !dc || layer == dc || !layer->m_layer || layer->m_layerTainted || dc->m_record)
        return FALSE;
    const Bitmap* from = layer->Target();
    Bitmap* to = dc->Target();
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
