// Handles, stock objects, pens, brushes and palettes, and the calls common to
// every GDI object (SelectObject, DeleteObject, GetObject).

#include "gdi_p.h"
#include "standin.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace gdi
{

namespace
{

// Set of every live object, both stock and created ones, keyed by address. A handle is the
// object's own pointer, so Lookup finds it by casting the handle to Object*. Register,
// LookupInTable and Destroy reach it only under TableMutex.
std::unordered_set<Object*>& LiveObjects()
{
    static std::unordered_set<Object*> live;
    return live;
}

// Raised by Register and lowered by Destroy. Stock objects go straight into the set in StockTable
// without passing through Register, so this counts only the objects created through the API.
int& LiveCount()
{
    static int count = 0;
    return count;
}

// Builds a bare pen that is not yet registered; the StockTable constructor marks it stock and adds
// it to the live set.
Pen* MakeStockPen(COLORREF colour, int style)
{
    auto* pen = new Pen;
    pen->m_style = DWORD(style);
    pen->m_colour = colour;
    return pen;
}

Brush* MakeStockBrush(COLORREF colour, UINT style)
{
    auto* brush = new Brush;
    brush->m_style = style;
    brush->m_colour = colour;
    return brush;
}

// The face is widened one char at a time by a plain cast, and at most LF_FACESIZE - 1 characters
// are written, so the last slot of lfFaceName is never touched; a 12-character face such as "MS
// Shell Dlg" fits whole.
Font* MakeStockFont(LONG height, LONG weight, BYTE pitchAndFamily, const char* face)
{
    auto* font = new Font;
    font->m_logFont.lfHeight = height;
    font->m_logFont.lfWeight = weight;
    font->m_logFont.lfPitchAndFamily = pitchAndFamily;
    font->m_faceName = face;
    for (size_t i = 0; i < font->m_faceName.size() && i < LF_FACESIZE - 1; ++i)
        font->m_logFont.lfFaceName[i] = WCHAR(face[i]);
    return font;
}

// Each of the twenty table rows becomes one palette entry with its flags byte set to 0.
Palette* MakeDefaultPalette()
{
    // The twenty static colours of the system palette.
    static const BYTE colours[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                        {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                        {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                        {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                        {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    auto* palette = new Palette;
    for (const auto& c : colours)
        palette->m_entries.push_back({c[0], c[1], c[2], 0});
    return palette;
}

// Slots are indexed by the GetStockObject constants. Any slot not assigned in the constructor
// stays null, and StockObject returns that null for it. The default bitmap has no index in the
// table, so it is kept apart and reached through StockBitmap.
struct StockTable
{
    Object* objects[20] = {};
    Bitmap* bitmap = nullptr;

    StockTable()
    {
        objects[WHITE_BRUSH] = MakeStockBrush(RGB(255, 255, 255), BS_SOLID);
        objects[LTGRAY_BRUSH] = MakeStockBrush(RGB(192, 192, 192), BS_SOLID);
        objects[GRAY_BRUSH] = MakeStockBrush(RGB(128, 128, 128), BS_SOLID);
        objects[DKGRAY_BRUSH] = MakeStockBrush(RGB(64, 64, 64), BS_SOLID);
        objects[BLACK_BRUSH] = MakeStockBrush(RGB(0, 0, 0), BS_SOLID);
        objects[NULL_BRUSH] = MakeStockBrush(0, BS_NULL);
        objects[WHITE_PEN] = MakeStockPen(RGB(255, 255, 255), PS_SOLID);
        objects[BLACK_PEN] = MakeStockPen(RGB(0, 0, 0), PS_SOLID);
        objects[NULL_PEN] = MakeStockPen(0, PS_NULL);
        objects[OEM_FIXED_FONT] = MakeStockFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Terminal");
        objects[ANSI_FIXED_FONT] = MakeStockFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier");
        objects[ANSI_VAR_FONT] = MakeStockFont(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
        objects[SYSTEM_FONT] = MakeStockFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
        objects[DEVICE_DEFAULT_FONT] = MakeStockFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
        objects[DEFAULT_PALETTE] = MakeDefaultPalette();
        objects[SYSTEM_FIXED_FONT] = MakeStockFont(15, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Fixedsys");
        objects[DEFAULT_GUI_FONT] = MakeStockFont(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
        auto* dcBrush = MakeStockBrush(RGB(255, 255, 255), BS_SOLID);
        dcBrush->m_dcBrush = true;
        objects[DC_BRUSH] = dcBrush;
        auto* dcPen = MakeStockPen(RGB(0, 0, 0), PS_SOLID);
        dcPen->m_dcPen = true;
        objects[DC_PEN] = dcPen;

        // A 1x1, 1-bit bitmap whose single 4-byte row is zeroed, so its one pixel is index 0, the
        // first (black) entry of its two-colour table.
        bitmap = new Bitmap;
        bitmap->m_width = 1;
        bitmap->m_height = 1;
        bitmap->m_bitsPerPixel = 1;
        bitmap->m_stride = 4;
        bitmap->m_storage = ZeroedStorage(4);
        bitmap->m_bits = bitmap->m_storage.get();
        bitmap->m_colours = {{0, 0, 0, 0}, {255, 255, 255, 0}};

        // The stock flag makes DeleteObject return TRUE without destroying, and keeps ReleaseHeld
        // from ever destroying. These objects are inserted directly rather than through Register,
        // so LiveCount leaves them out.
        for (Object* object : objects)
        {
            if (object)
            {
                object->m_stock = true;
                LiveObjects().insert(object);
            }
        }
        bitmap->m_stock = true;
        LiveObjects().insert(bitmap);
    }
};

// The first call builds the table. Register and LookupInTable call this before taking the lock, so
// the stock objects are in the live set before any handle is added or looked up.
StockTable& Stock()
{
    static StockTable* table = new StockTable; // never freed: handles stay valid at exit
    return *table;
}

} // namespace

// Recursive because ReleaseHeld runs with the lock held and may call Destroy, which takes it
// again. It is allocated on the heap and never freed, like the stock table.
std::recursive_mutex& TableMutex()
{
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

// Builds the stock table first, so created objects and stock objects share one set.
void Register(Object* object)
{
    Stock();
    std::lock_guard<std::recursive_mutex> lock(TableMutex());
    LiveObjects().insert(object);
    ++LiveCount();
}

namespace
{

// Counts the objects destroyed. Each thread keeps the last few handles it
// found live, with the count as it was then: while no object has gone since,
// they are live still, and a drawing call (a context, a pen, a brush each)
// finds them without the table's lock.
std::atomic<uint64_t> g_destroyedCount{0};

// The default destroyed value is all ones, so an empty entry matches only if the global counter
// ever reached that value.
struct FoundHandle
{
    HGDIOBJ handle = nullptr;
    Object* object = nullptr;
    uint64_t destroyed = ~uint64_t{0};
};

// Four entries per thread, overwritten in turn at the index in next.
struct FoundHandles
{
    static constexpr unsigned kSize = 4;
    FoundHandle entries[kSize];
    unsigned next = 0;

    // An entry matches only if no Destroy has happened anywhere since it was saved. A single
    // deletion invalidates every entry in every thread, because a freed address can come back as a
    // new object.
    Object* Find(HGDIOBJ handle, uint64_t destroyed) const
    {
        for (const FoundHandle& entry : entries)
            if (entry.handle == handle && entry.destroyed == destroyed)
                return entry.object;
        return nullptr;
    }
};

// Every drawing call reaches it: in the initial-exec model its address is a
// fixed offset from the thread pointer, found without a call into the
// loader. It is small enough for the static block even when the library is
// loaded late.
[[gnu::tls_model("initial-exec")]] thread_local FoundHandles t_foundHandles;

// Looks the handle up in the table and keeps it among the thread's found
// handles; apart from the lookup itself so that a found handle costs no
// saving of registers.
[[gnu::noinline]] Object* LookupInTable(HGDIOBJ handle, FoundHandles* found)
{
    Stock();
    std::lock_guard<std::recursive_mutex> lock(TableMutex());
    auto& live = LiveObjects();
    auto it = live.find(static_cast<Object*>(handle));
    if (it == live.end())
        return nullptr;
    // The count read again under the lock: no object goes while it is held.
    found->entries[found->next] = {handle, *it, g_destroyedCount.load(std::memory_order_relaxed)};
    // Round-robin replacement: after slot 3 is filled, next wraps to 0, so the oldest entry goes
    // first.
    found->next = (found->next + 1) % FoundHandles::kSize;
    return *it;
}

} // namespace

// A null handle returns null without touching the table. The fast path reads the counter with
// acquire ordering, which pairs with the acq_rel increment in Destroy, before trusting a saved
// entry.
Object* Lookup(HGDIOBJ handle)
{
    if (!handle)
        return nullptr;
    FoundHandles* found = &t_foundHandles;
    // The thread's copy asked for once: otherwise the compiler asks again at
    // each entry, which costs more than the entry.
    asm("" : "+r"(found));
    if (Object* object = found->Find(handle, g_destroyedCount.load(std::memory_order_acquire)))
        return object;
    return LookupInTable(handle, found);
}

// Beside Lookup, which it takes in: nearly every call looks its context up.
Dc* LookupDc(HDC hdc)
{
    return LookupAs<Dc>(hdc, OBJ_DC);
}

// The counter is raised under the lock and before the delete. From then on, a thread that reads
// the counter no longer matches any entry naming this object. Recorded references are dropped
// first with ForgetRecorded.
void Destroy(Object* object)
{
    ForgetRecorded(object);
    {
        std::lock_guard<std::recursive_mutex> lock(TableMutex());
        LiveObjects().erase(object);
        --LiveCount();
        g_destroyedCount.fetch_add(1, std::memory_order_acq_rel);
    }
    delete object;
}

// Ignores null. It takes the lock because use counts are shared between threads and are also
// changed by SelectInto and ReleaseHeld.
void Retain(Object* object)
{
    std::lock_guard<std::recursive_mutex> lock(TableMutex());
    if (object)
        ++object->m_useCount;
}

// A use of the object ends; the table's lock is held.
static void ReleaseHeld(Object* object)
{
    // When a bitmap leaves its last DC, its owner is cleared, so another memory DC may then select
    // it; SelectObject checks m_owner for that.
    --object->m_useCount;
    if (object->m_type == OBJ_BITMAP && object->m_useCount == 0)
    {
        auto* bitmap = static_cast<Bitmap*>(object);
        bitmap->m_owner = nullptr;
    }
    // This carries out a deletion deferred by DeleteObject: the last release of an object still
    // selected at the time destroys it. Stock objects are never destroyed here.
    if (object->m_useCount == 0 && object->m_deletePending && !object->m_stock)
        Destroy(object);
}

void Release(Object* object)
{
    if (!object)
        return;
    std::lock_guard<std::recursive_mutex> lock(TableMutex());
    ReleaseHeld(object);
}

Bitmap* StockBitmap()
{
    return Stock().bitmap;
}

Object* StockObject(int index)
{
    if (index < 0 || index >= 20)
        return nullptr;
    return Stock().objects[index];
}

// Plain and extended pens share the pen slot. Any other type returns null, so the caller sees no
// previous object.
static Object* SlotGet(const DcState& state, DWORD type)
{
    switch (type)
    {
        case OBJ_PEN:
        case OBJ_EXTPEN:
            return state.pen;
        case OBJ_BRUSH:
            return state.brush;
        case OBJ_FONT:
            return state.font;
        case OBJ_PAL:
            return state.palette;
        case OBJ_BITMAP:
            return state.bitmap;
        default:
            return nullptr;
    }
}

// The slot is chosen by the object's own type. A type without a slot leaves the state unchanged.
static void SlotSet(DcState& state, Object* object)
{
    switch (object->m_type)
    {
        case OBJ_PEN:
            state.pen = static_cast<Pen*>(object);
            break;
        case OBJ_BRUSH:
            state.brush = static_cast<Brush*>(object);
            break;
        case OBJ_FONT:
            state.font = static_cast<Font*>(object);
            break;
        case OBJ_PAL:
            state.palette = static_cast<Palette*>(object);
            break;
        case OBJ_BITMAP:
            state.bitmap = static_cast<Bitmap*>(object);
            break;
        default:
            break;
    }
}

// The new object's count is raised before the old one is released. Reselecting the selected object
// therefore never drops it to zero in between: a count of 1 goes to 2, then back to 1.
void SelectInto(DcState& state, Object* object)
{
    // Both counts under one hold of the lock: drawings select a pen and a
    // brush for each thing they draw.
    std::lock_guard<std::recursive_mutex> lock(TableMutex());
    Object* previous = SlotGet(state, object->m_type);
    ++object->m_useCount;
    SlotSet(state, object);
    if (previous)
        ReleaseHeld(previous);
}

// Adds one reference for each non-null slot, for a copy of the state that is to hold its own
// references. It must be balanced by ReleaseState.
void RetainState(const DcState& state)
{
    Retain(state.pen);
    Retain(state.brush);
    Retain(state.font);
    Retain(state.palette);
    Retain(state.bitmap);
}

// Each Release takes the lock on its own. The slots are then nulled, so a second call releases
// nothing.
void ReleaseState(DcState& state)
{
    Release(state.pen);
    Release(state.brush);
    Release(state.font);
    Release(state.palette);
    Release(state.bitmap);
    state.pen = nullptr;
    state.brush = nullptr;
    state.font = nullptr;
    state.palette = nullptr;
    state.bitmap = nullptr;
}

// The stock DC pen takes its colour from the DC's state rather than from the pen, so one object
// can serve every DC.
COLORREF PenColour(const Dc& dc, const Pen* pen)
{
    return pen->m_dcPen ? dc.m_state.dcPenColour : pen->m_colour;
}

} // namespace gdi

using namespace gdi;

// Stock objects are left out of the count, so after every created object is deleted it reads 0.
int StandInLiveObjectCount()
{
    std::lock_guard<std::recursive_mutex> lock(TableMutex());
    return LiveCount();
}

// An index outside 0..19, or a slot with no stock object, gives null.
HGDIOBJ GetStockObject(int i)
{
    return ToHandle(StockObject(i));
}

// Refines the stored type. An extended pen reports OBJ_EXTPEN; a DC reports OBJ_MEMDC,
// OBJ_ENHMETADC or OBJ_DC by its kind. An unknown handle gives 0.
DWORD GetObjectType(HGDIOBJ h)
{
    Object* object = Lookup(h);
    if (!object)
        return 0;
    if (object->m_type == OBJ_PEN && static_cast<Pen*>(object)->m_extended)
        return OBJ_EXTPEN;
    if (object->m_type == OBJ_DC)
    {
        DcKind kind = static_cast<Dc*>(object)->m_kind;
        return kind == DcKind::Memory ? OBJ_MEMDC : kind == DcKind::Metafile ? OBJ_ENHMETADC : OBJ_DC;
    }
    return object->m_type;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    Dc* dc = LookupDc(hdc);
    Object* object = Lookup(h);
    if (!dc || !object)
        return nullptr;
    switch (object->m_type)
    {
        case OBJ_PEN:
        case OBJ_BRUSH:
        case OBJ_FONT:
        {
            Object* previous = SlotGet(dc->m_state, object->m_type);
            // Reselecting the current object returns its own handle without changing counts or
            // recording anything.
            if (previous == object)
                return h;
            // An object already deleted but still held elsewhere cannot be selected again.
            if (object->m_deletePending)
                return nullptr;
            SelectInto(dc->m_state, object);
            if (dc->m_record)
                RecordSelect(*dc, object);
            return ToHandle(previous);
        }
        case OBJ_BITMAP:
        {
            auto* bitmap = static_cast<Bitmap*>(object);
            // Bitmaps can be selected only into memory DCs; any other kind of DC gets null.
            if (dc->m_kind != DcKind::Memory)
                return nullptr;
            Bitmap* previous = dc->m_state.bitmap;
            if (previous == bitmap)
                return h;
            if (dc->m_layer)
                dc->m_layerTainted = true;
            // Stock and window-surface bitmaps may sit in several DCs at once and never get an
            // owner. Any other bitmap belongs to one DC at a time until ReleaseHeld clears its
            // owner.
            const bool shared = bitmap->m_stock || bitmap->m_windowSurface;
            if (!shared && bitmap->m_owner && bitmap->m_owner != dc)
                return nullptr;
            if (!shared)
                bitmap->m_owner = dc;
            SelectInto(dc->m_state, bitmap);
            // A new bitmap resets the clip to the whole surface, as on Windows.
            dc->m_state.hasClip = false;
            dc->m_state.clip.reset();
            InvalidateClip(*dc);
            return ToHandle(previous);
        }
        case OBJ_REGION:
        {
            // A region fills no slot. It is handed to SelectClipRgn, and the region kind that call
            // returns is passed back in place of a handle.
            int kind = SelectClipRgn(hdc, static_cast<HRGN>(h));
            return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
        }
        default:
            return nullptr;
    }
}

// DC handles cannot be deleted here and give FALSE. Stock objects report TRUE but stay.
BOOL DeleteObject(HGDIOBJ ho)
{
    Object* object = Lookup(ho);
    if (!object || object->m_type == OBJ_DC)
        return FALSE;
    if (object->m_stock)
        return TRUE;
    // Recording is skipped only for a bitmap still in use, which is the one case below that
    // refuses the deletion.
    if (object->m_type != OBJ_BITMAP || object->m_useCount == 0)
        RecordDeleted(object);
    // For example, a brush selected into two DCs has a count of 2. It is marked pending here and
    // destroyed by the second release.
    if (object->m_useCount > 0)
    {
        // Windows refuses to delete a selected bitmap; pens, brushes and fonts
        // go when they are deselected.
        if (object->m_type == OBJ_BITMAP)
            return FALSE;
        object->m_deletePending = true;
        return TRUE;
    }
    Destroy(object);
    return TRUE;
}

// An OBJ_EXTPEN request returns the pen slot, whether or not the pen there is extended.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return nullptr;
    switch (type)
    {
        case OBJ_PEN:
        case OBJ_EXTPEN:
            return ToHandle(dc->m_state.pen);
        case OBJ_BRUSH:
            return ToHandle(dc->m_state.brush);
        case OBJ_FONT:
            return ToHandle(dc->m_state.font);
        case OBJ_PAL:
            return ToHandle(dc->m_state.palette);
        case OBJ_BITMAP:
            return ToHandle(dc->m_state.bitmap);
        default:
            return nullptr;
    }
}

// With no buffer, it returns the size needed. Otherwise it copies min(c, size) bytes: c = 10 and
// size = 16 copies 10 and returns 10. A c of 0 or less copies nothing and returns 0.
static int CopyOut(LPVOID pv, int c, const void* data, int size)
{
    if (!pv)
        return size;
    int n = std::min(c, size);
    if (n <= 0)
        return 0;
    std::memcpy(pv, data, size_t(n));
    return n;
}

// The type is always 0 and the planes always 1. Only DIBs expose their real stride and a pointer
// to their pixels.
static void FillBitmapRecord(const Bitmap& bitmap, BITMAP& bm)
{
    bm.bmType = 0;
    bm.bmWidth = bitmap.m_width;
    bm.bmHeight = bitmap.m_height;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = WORD(bitmap.m_bitsPerPixel);
    if (bitmap.m_dib)
    {
        bm.bmWidthBytes = bitmap.m_stride;
        bm.bmBits = bitmap.m_bits;
    }
    else
    {
        // Device-dependent bitmaps report word-aligned rows and no bits.
        bm.bmWidthBytes = LONG(WordRowBytes(bitmap.m_width, bitmap.m_bitsPerPixel));
        bm.bmBits = nullptr;
    }
}

// The wide flag matters only for fonts, where it chooses LOGFONTW or LOGFONTA.
static int GetObjectCommon(HANDLE h, int c, LPVOID pv, bool wide)
{
    Object* object = Lookup(h);
    if (!object)
        return 0;
    switch (object->m_type)
    {
        case OBJ_PEN:
        {
            auto* pen = static_cast<Pen*>(object);
            if (pen->m_extended)
            {
                // The size is the header up to the style array plus four bytes per entry. The
                // buffer is never smaller than EXTLOGPEN, so the header writes fit when n is 0.
                // The caller is still told the unpadded size.
                size_t n = pen->m_userStyle.size();
                size_t size = offsetof(EXTLOGPEN, elpStyleEntry) + n * sizeof(DWORD);
                std::vector<uint8_t> buffer(std::max(size, sizeof(EXTLOGPEN)));
                auto* elp = reinterpret_cast<EXTLOGPEN*>(buffer.data());
                elp->elpPenStyle = pen->m_style;
                elp->elpWidth = DWORD(pen->m_width);
                elp->elpBrushStyle = pen->m_brushStyle;
                elp->elpColor = pen->m_colour;
                elp->elpHatch = pen->m_hatch;
                elp->elpNumEntries = DWORD(n);
                if (n)
                    std::memcpy(buffer.data() + offsetof(EXTLOGPEN, elpStyleEntry), pen->m_userStyle.data(),
                                n * sizeof(DWORD));
                // A buffer too small for the whole record gets nothing, unlike the partial copy
                // CopyOut would make.
                if (pv && c < int(size))
                    return 0;
                return CopyOut(pv, c, buffer.data(), int(size));
            }
            // Only the x part of the width is set; y stays 0.
            LOGPEN lp{};
            lp.lopnStyle = pen->m_style;
            lp.lopnWidth.x = pen->m_width;
            lp.lopnColor = pen->m_colour;
            return CopyOut(pv, c, &lp, sizeof(lp));
        }
        case OBJ_BRUSH:
        {
            auto* brush = static_cast<Brush*>(object);
            LOGBRUSH lb{};
            lb.lbStyle = brush->m_style;
            lb.lbColor = brush->m_colour;
            // For a pattern brush, lbHatch carries back the bitmap handle given at creation.
            lb.lbHatch = brush->m_style == BS_PATTERN ? reinterpret_cast<ULONG_PTR>(brush->m_patternBitmap)
                                                      : brush->m_hatch;
            return CopyOut(pv, c, &lb, sizeof(lb));
        }
        case OBJ_FONT:
        {
            auto* font = static_cast<Font*>(object);
            if (wide)
                return CopyOut(pv, c, &font->m_logFont, sizeof(LOGFONTW));
            LOGFONTA lf{};
            // The fields before the face name share one layout in both structures and are copied
            // as they are. The face is then narrowed from m_faceName to at most LF_FACESIZE - 1
            // bytes, so the last byte keeps the zero from lf{}.
            std::memcpy(&lf, &font->m_logFont, offsetof(LOGFONTA, lfFaceName));
            std::strncpy(lf.lfFaceName, font->m_faceName.c_str(), LF_FACESIZE - 1);
            return CopyOut(pv, c, &lf, sizeof(lf));
        }
        case OBJ_PAL:
        {
            // For a palette, only its entry count is given, as a two-byte WORD.
            WORD count = WORD(static_cast<Palette*>(object)->m_entries.size());
            return CopyOut(pv, c, &count, sizeof(count));
        }
        case OBJ_BITMAP:
        {
            auto* bitmap = static_cast<Bitmap*>(object);
            // The record hands out where the pixels lie.
            if (pv)
                TaintLayerOf(bitmap);
            // A DIB yields a DIBSECTION for a size query or a large enough buffer. A smaller
            // buffer falls back to BITMAP, and one smaller than BITMAP gets 0.
            if (bitmap->m_dib && (!pv || c >= int(sizeof(DIBSECTION))))
            {
                DIBSECTION ds{};
                FillBitmapRecord(*bitmap, ds.dsBm);
                ds.dsBmih = bitmap->m_header;
                std::memcpy(ds.dsBitfields, bitmap->m_bitfields, sizeof(ds.dsBitfields));
                return CopyOut(pv, c, &ds, sizeof(ds));
            }
            if (pv && c < int(sizeof(BITMAP)))
                return 0;
            BITMAP bm{};
            FillBitmapRecord(*bitmap, bm);
            return CopyOut(pv, c, &bm, sizeof(bm));
        }
        default:
            return 0;
    }
}

int GetObjectA(HANDLE h, int c, LPVOID pv)
{
    return GetObjectCommon(h, c, pv, false);
}
int GetObjectW(HANDLE h, int c, LPVOID pv)
{
    return GetObjectCommon(h, c, pv, true);
}

// Only checks that the handle is live; nothing else changes.
BOOL UnrealizeObject(HGDIOBJ h)
{
    return Lookup(h) ? TRUE : FALSE;
}

// Pens.

HPEN CreatePen(int style, int width, COLORREF color)
{
    // An out-of-range style becomes PS_SOLID, and a negative width is made positive: -3 becomes 3.
    if (style < PS_SOLID || style > PS_INSIDEFRAME)
        style = PS_SOLID;
    auto* pen = new Pen;
    pen->m_style = DWORD(style);
    pen->m_width = width < 0 ? -width : width;
    pen->m_colour = color;
    Register(pen);
    return static_cast<HPEN>(ToHandle(pen));
}

// Only the x part of lopnWidth is used.
HPEN CreatePenIndirect(const LOGPEN* lp)
{
    if (!lp)
        return nullptr;
    return CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

// A user style needs 1 to 16 entries and an array; every other style must pass neither. A cosmetic
// pen must be 1 wide with a solid brush and no end-cap or join bits. A geometric pen cannot use
// PS_ALTERNATE.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD styleCount, const DWORD* styles)
{
    if (!lb)
        return nullptr;
    DWORD kind = style & PS_STYLE_MASK;
    bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    if (kind > PS_ALTERNATE)
        return nullptr;
    if (kind == PS_USERSTYLE)
    {
        if (styleCount == 0 || styleCount > 16 || !styles)
            return nullptr;
    }
    else if (styleCount != 0 || styles)
        return nullptr;
    if (!geometric)
    {
        if (width != 1 || lb->lbStyle != BS_SOLID || (style & (PS_ENDCAP_MASK | PS_JOIN_MASK)))
            return nullptr;
    }
    else if (kind == PS_ALTERNATE)
        return nullptr;
    auto* pen = new Pen;
    pen->m_extended = true;
    pen->m_style = style;
    pen->m_width = int(width);
    pen->m_colour = lb->lbColor;
    pen->m_brushStyle = lb->lbStyle;
    pen->m_hatch = lb->lbHatch;
    // A null brush replaces only the style bits with PS_NULL; the type, end-cap and join bits are
    // kept.
    if (lb->lbStyle == BS_NULL)
        pen->m_style = (style & ~DWORD(PS_STYLE_MASK)) | PS_NULL;
    if (kind == PS_USERSTYLE)
        pen->m_userStyle.assign(styles, styles + styleCount);
    Register(pen);
    return static_cast<HPEN>(ToHandle(pen));
}

// Brushes.

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto* brush = new Brush;
    brush->m_style = BS_SOLID;
    brush->m_colour = color;
    Register(brush);
    return static_cast<HBRUSH>(ToHandle(brush));
}

// Builds an 8x8 one-bit pattern. Pixels on the hatch lines are set to 0 and all others stay 1,
// with the background transparent. HS_FDIAGONAL marks (0,0) through (7,7), and HS_BDIAGONAL marks
// (7,0), (6,1) and so on. Within the range CreateHatchBrush accepts, the default branch is reached
// only by HS_DIAGCROSS.
static std::shared_ptr<Pattern> HatchPattern(int hatch, COLORREF colour)
{
    auto pattern = std::make_shared<Pattern>();
    pattern->m_width = 8;
    pattern->m_height = 8;
    pattern->m_mono = true;
    pattern->m_transparentBackground = true;
    pattern->m_foreground = colour;
    pattern->m_bits.assign(64, 1);
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            bool line = false;
            switch (hatch)
            {
                case HS_HORIZONTAL:
                    line = y == 7;
                    break;
                case HS_VERTICAL:
                    line = x == 7;
                    break;
                case HS_FDIAGONAL:
                    line = x == y;
                    break;
                case HS_BDIAGONAL:
                    line = x + y == 7;
                    break;
                case HS_CROSS:
                    line = x == 7 || y == 7;
                    break;
                default:
                    line = x == y || x + y == 7;
                    break;
            }
            if (line)
                pattern->m_bits[size_t(y * 8 + x)] = 0;
        }
    }
    return pattern;
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return nullptr;
    auto* brush = new Brush;
    brush->m_style = BS_HATCHED;
    brush->m_colour = color;
    brush->m_hatch = ULONG_PTR(hatch);
    brush->m_pattern = HatchPattern(hatch, color);
    Register(brush);
    return static_cast<HBRUSH>(ToHandle(brush));
}

// The bitmap's pixels are copied now, so later drawing on the bitmap leaves the brush unchanged. A
// 1-bit bitmap keeps its raw pixel values as bits; any other depth keeps converted colours. The
// handle is stored only to be given back by GetObject.
HBRUSH CreatePatternBrush(HBITMAP hbm)
{
    auto* bitmap = LookupAs<Bitmap>(hbm, OBJ_BITMAP);
    if (!bitmap)
        return nullptr;
    TaintLayerOf(bitmap);
    auto pattern = std::make_shared<Pattern>();
    pattern->m_width = bitmap->m_width;
    pattern->m_height = bitmap->m_height;
    pattern->m_mono = bitmap->m_bitsPerPixel == 1;
    Surface s = SurfaceOf(*bitmap);
    for (int y = 0; y < bitmap->m_height; ++y)
    {
        for (int x = 0; x < bitmap->m_width; ++x)
        {
            uint32_t v = ReadPixel(s, x, y);
            if (pattern->m_mono)
                pattern->m_bits.push_back(uint8_t(v));
            else
                pattern->m_colours.push_back(DeviceToColour(s, v));
        }
    }
    auto* brush = new Brush;
    brush->m_style = BS_PATTERN;
    brush->m_pattern = pattern;
    brush->m_patternBitmap = hbm;
    Register(brush);
    return static_cast<HBRUSH>(ToHandle(brush));
}

// A null brush keeps the default colour. BS_PATTERN8X8 is treated like BS_PATTERN, with lbHatch
// read as the bitmap handle. Any other style gives null.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb)
{
    if (!lb)
        return nullptr;
    switch (lb->lbStyle)
    {
        case BS_SOLID:
            return CreateSolidBrush(lb->lbColor);
        case BS_NULL:
        {
            auto* brush = new Brush;
            brush->m_style = BS_NULL;
            Register(brush);
            return static_cast<HBRUSH>(ToHandle(brush));
        }
        case BS_HATCHED:
            return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
        case BS_PATTERN:
        case BS_PATTERN8X8:
            return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
        default:
            return nullptr;
    }
}

// Palettes.

HPALETTE CreatePalette(const LOGPALETTE* lp)
{
    // The entries, flags included, are copied as given, palNumEntries of them, so the array must
    // hold that many.
    if (!lp || lp->palNumEntries == 0 || lp->palVersion != 0x300)
        return nullptr;
    auto* palette = new Palette;
    palette->m_entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    Register(palette);
    return static_cast<HPALETTE>(ToHandle(palette));
}

// The third argument is ignored. Reselecting the current palette still passes through SelectInto,
// whose order of steps keeps its count balanced.
HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL)
{
    Dc* dc = LookupDc(hdc);
    auto* palette = LookupAs<Palette>(pal, OBJ_PAL);
    if (!dc || !palette)
        return nullptr;
    Palette* previous = dc->m_state.palette;
    SelectInto(dc->m_state, palette);
    if (dc->m_record)
        RecordPaletteSelect(*dc, palette);
    return static_cast<HPALETTE>(ToHandle(previous));
}

// A DC with no palette, or with the stock default palette, reports 0 entries mapped.
UINT RealizePalette(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return UINT(GDI_ERROR);
    if (dc->m_record)
        RecordValues(*dc, EMR_REALIZEPALETTE, {});
    // Memory bitmaps have no hardware palette to map into: every entry maps.
    return dc->m_state.palette && !dc->m_state.palette->m_stock ? UINT(dc->m_state.palette->m_entries.size())
                                                                : 0;
}

// The entries are rearranged into blue, green, red order, and the top byte of the colour is masked
// off, so only the RGB part takes part in the search.
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF color)
{
    auto* palette = LookupAs<Palette>(pal, OBJ_PAL);
    if (!palette)
        return CLR_INVALID;
    std::vector<RGBQUAD> table;
    for (const PALETTEENTRY& e : palette->m_entries)
        table.push_back({e.peBlue, e.peGreen, e.peRed, 0});
    return NearestIndex(table.data(), int(table.size()), color & 0xFFFFFF);
}

// A null array returns the total count. For example, with 20 entries, start 18 and count 5, only 2
// are copied and 2 is returned.
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, LPPALETTEENTRY entries)
{
    auto* palette = LookupAs<Palette>(pal, OBJ_PAL);
    if (!palette)
        return 0;
    UINT size = UINT(palette->m_entries.size());
    if (!entries)
        return size;
    if (start >= size)
        return 0;
    UINT n = std::min(count, size - start);
    std::copy_n(palette->m_entries.begin() + start, n, entries);
    return n;
}

// The stock palette cannot be changed. Writes are clipped to the end of the palette in the same
// way as reads.
UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* entries)
{
    auto* palette = LookupAs<Palette>(pal, OBJ_PAL);
    if (!palette || !entries || palette->m_stock)
        return 0;
    UINT size = UINT(palette->m_entries.size());
    if (start >= size)
        return 0;
    UINT n = std::min(count, size - start);
    std::copy_n(entries, n, palette->m_entries.begin() + start);
    return n;
}

UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, LPPALETTEENTRY entries)
{
    // The screen is a true-colour device: it has no system palette.
    (void)hdc;
    (void)start;
    (void)count;
    (void)entries;
    return 0;
}
