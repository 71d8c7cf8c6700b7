/*
 * Plays enhanced metafiles into an overlay request, swapping one colour for another in
 * text-colour, pen and brush records, and turns drawing by quarter turns through an offscreen
 * bitmap. CRotatedOverlayEntity::BeginDraw saves the request's DC, orientation, clip and corners,
 * points the request at a memory DC whose bitmap holds the visible part turned back, and fills it
 * with colour 1. EndDraw restores the request and copies back every offscreen pixel that differs
 * from that fill, turned into place, so calls must come in BeginDraw/EndDraw pairs.
 * CMetafileEntity::Draw enumerates records through MetafileRecordProc, which shares a
 * MetafileColorContext holding the colours, the objects it made and the ones to reselect.
 */
#include "metafile_entity.h"

#include "draw/overlay_draw_request.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

// In a select record, this bit of the object index marks a stock object; the remaining bits are
// the number handed to GetStockObject.
constexpr uint32_t kStockObject = 0x80000000u;
// A BitBlt record with this raster operation also gets the line drawn by PatternLine.
constexpr DWORD kPatternCopy = 0x00F00021; // PATCOPY

// Only the low 24 bits count, so 0x020000FF and 0x000000FF compare equal.
bool SameColor(COLORREF a, COLORREF b)
{
    return (a & 0xFFFFFF) == (b & 0xFFFFFF);
}

// Read through memcpy, so any byte offset works; offset + 4 must lie within the record.
uint32_t Field(const ENHMETARECORD* record, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(record) + offset, 4);
    return value;
}

void PlayRecord(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles)
{
    PlayEnhMetaFileRecord(dc, table, record, UINT(handles));
}

// Selects made into the context's slot for its kind: the object made before
// is deleted once it is no longer selected.
template <class Handle>
void SelectMade(HDC dc, Handle made, Handle& slot)
{
    // A failed creation leaves the current selection and the slot's object as they were.
    if (made == nullptr)
        return;
    SelectObject(dc, made);
    if (slot != nullptr)
        DeleteObject(slot);
    slot = made;
}

// The object of a select record in the substitution's colour, when it is a
// pen or brush of the colour to replace; false to play the record.
bool SelectReplaced(HDC dc, HGDIOBJ object, MetafileColorContext& context)
{
    // With replaceAll set, every pen and brush is replaced; otherwise only those whose colour
    // matches fromColor.
    auto replaced = [&](COLORREF color)
    { return context.replaceAll != 0 || SameColor(color, context.fromColor); };
    switch (GetObjectType(object))
    {
        case OBJ_EXTPEN:
        {
            // An extended pen is variable length; with no buffer, GetObjectA returns the size it
            // needs, and anything shorter than the header without its style array is played
            // unchanged.
            int size = GetObjectA(object, 0, nullptr);
            if (size < int(sizeof(EXTLOGPEN) - sizeof(DWORD)))
                return false;
            // At least a full EXTLOGPEN, so reading the header fields never runs past the buffer.
            std::vector<uint8_t> bytes(std::max(size_t(size), sizeof(EXTLOGPEN)));
            GetObjectA(object, size, bytes.data());
            const auto* pen = reinterpret_cast<const EXTLOGPEN*>(bytes.data());
            if (!replaced(pen->elpColor))
                return false;
            // Style, width and style entries are kept; only the colour becomes a solid toColor
            // brush.
            LOGBRUSH brush = {BS_SOLID, context.toColor, 0};
            // The entry count is capped at the style DWORDs the buffer holds after elpStyleEntry:
            // two in the buffer and five claimed gives two.
            DWORD entries =
                std::min<DWORD>(pen->elpNumEntries,
                                DWORD((bytes.size() - offsetof(EXTLOGPEN, elpStyleEntry)) / sizeof(DWORD)));
            SelectMade(dc,
                       ExtCreatePen(pen->elpPenStyle, pen->elpWidth, &brush, entries,
                                    entries ? pen->elpStyleEntry : nullptr),
                       context.extendedPen);
            return true;
        }
        case OBJ_PEN:
        {
            LOGPEN pen{};
            // A pen GetObjectA cannot read, or of another colour, is played as recorded.
            if (GetObjectA(object, sizeof pen, &pen) == 0 || !replaced(pen.lopnColor))
                return false;
            pen.lopnColor = context.toColor;
            SelectMade(dc, CreatePenIndirect(&pen), context.pen);
            return true;
        }
        case OBJ_BRUSH:
        {
            LOGBRUSH brush{};
            if (GetObjectA(object, sizeof brush, &brush) == 0 || !replaced(brush.lbColor))
                return false;
            brush.lbColor = context.toColor;
            SelectMade(dc, CreateBrushIndirect(&brush), context.brush);
            return true;
        }
        // Fonts, palettes and any other object kind are never substituted.
        default:
            return false;
    }
}

// A pattern copy also draws its long side as a line in the brush's colour,
// so that a bar too thin to fill still shows.
void PatternLine(HDC dc, const ENHMETARECORD* record, const MetafileColorContext& context)
{
    // The record's numbers are a file's: the end is worked out wide and kept
    // to the coordinate range.
    int64_t x = int32_t(Field(record, 24)), y = int32_t(Field(record, 28));
    int64_t cx = int32_t(Field(record, 32)), cy = int32_t(Field(record, 36));
    // Clamped to the 32-bit range: x = 2147483000 with cx = 1000 gives an end of 2147483999, drawn
    // at INT32_MAX.
    auto coordinate = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    LOGBRUSH brush{};
    // The colour comes from the brush currently selected, the one the pattern copy fills with.
    GetObjectA(GetCurrentObject(dc, OBJ_BRUSH), sizeof brush, &brush);
    COLORREF color = brush.lbColor;
    // Only replaceMatching is tested here; under replaceAll the selected brush was already swapped
    // by SelectReplaced and carries toColor.
    if (context.replaceMatching != 0 && SameColor(color, context.fromColor))
        color = context.toColor;
    // Width 0 draws one device pixel wide whatever the mapping.
    HPEN pen = CreatePen(PS_SOLID, 0, color);
    HGDIOBJ old = SelectObject(dc, pen);
    POINT position{};
    // The current position is saved and restored at the end, so later line records in the stream
    // start where they would have.
    MoveToEx(dc, coordinate(x), coordinate(y), &position);
    // Ties go horizontal: cx = 50, cy = 2 draws from (x, y) towards (x + 49, y).
    if (std::abs(cx) >= std::abs(cy))
        LineTo(dc, coordinate(x + cx - 1), coordinate(y));
    else
        LineTo(dc, coordinate(x), coordinate(y + cy - 1));
    MoveToEx(dc, position.x, position.y, nullptr);
    SelectObject(dc, old);
    DeleteObject(pen);
}

} // namespace

// ---- CRotatedOverlayEntity ----

CRotatedOverlayEntity::~CRotatedOverlayEntity()
{
    // Releases the memory DC and bitmap if EndDraw never ran.
    FreeOffscreen();
}

// Draws nothing itself.
void CRotatedOverlayEntity::Draw(COverlayDrawRequest&) {}

void CRotatedOverlayEntity::BeginDraw(COverlayDrawRequest& request)
{
    const int q = request.orientation;
    // Orientations outside 1 to 3 leave the request untouched, and EndDraw then does nothing.
    m_rotating = q >= 1 && q <= 3;
    if (!m_rotating)
        return;
    m_savedDc = request.dc;
    m_savedOrientation = q;
    m_savedClip = request.placement;
    std::copy_n(request.corners, 4, m_savedCorners);
    const int dl = request.corners[0], dt = request.corners[1], dr = request.corners[2],
              db = request.corners[3];

    // Zeroed so a failed GetObjectA leaves bmBits null and the target counts as no DIB section.
    m_target = {};
    HGDIOBJ targetBitmap = GetCurrentObject(request.dc, OBJ_BITMAP);
    // GetObjectA fills a whole DIBSECTION only for a DIB section, whose pixels EndDraw writes
    // directly.
    bool dib = targetBitmap != nullptr &&
               GetObjectA(targetBitmap, sizeof m_target, &m_target) == int(sizeof m_target) &&
               m_target.dsBm.bmBits != nullptr;
    m_memoryDc = CreateCompatibleDC(request.dc);
    int width = dib ? m_target.dsBm.bmWidth : 0, height = dib ? m_target.dsBm.bmHeight : 0;
    // Destination clipped to the target bitmap; without a DIB section the width and height are 0
    // and the range is empty.
    m_visible = {std::max(dl, 0), std::max(dt, 0), std::min(dr, width), std::min(db, height)};
    const int vl = m_visible.left, vt = m_visible.top, vr = m_visible.right, vb = m_visible.bottom;
    const int vw = std::max(vr - vl, 0), vh = std::max(vb - vt, 0);
    // Odd turns swap sides: the offscreen width is the visible height.
    int offWidth = vh, offHeight = vw;
    // Destination in offscreen coordinates. Turn 1, visible {0,0,100,50}, destination
    // {10,5,60,45}: {5,40,45,90} on a 50 by 100 bitmap, which EndDraw maps back to the
    // destination.
    switch (q)
    {
        case 1:
            m_rotated = {dt - vt, vr - dr, db - vt, vr - dl};
            break;
        case 2:
            m_rotated = {vr - dr, vb - db, vr - dl, vb - dt};
            offWidth = vw, offHeight = vh;
            break;
        default:
            m_rotated = {vb - db, dl - vl, vb - dt, dr - vl};
            break;
    }
    // 0 means EndDraw copies nothing back.
    m_bytesPerPixel = 0;
    if (dib && vw > 0 && vh > 0 && m_memoryDc != nullptr)
    {
        // Copying back needs a DIB section of the target's depth; any other bitmap is deleted
        // below and drawing lands in the bare memory DC.
        m_bitmap = CreateCompatibleBitmap(request.dc, offWidth, offHeight);
        m_offscreen = {};
        if (m_bitmap != nullptr &&
            GetObjectA(m_bitmap, sizeof m_offscreen, &m_offscreen) == int(sizeof m_offscreen) &&
            m_offscreen.dsBm.bmBits != nullptr && m_offscreen.dsBm.bmBitsPixel == m_target.dsBm.bmBitsPixel)
        {
            m_replaced = SelectObject(m_memoryDc, m_bitmap);
            // Depths under 8 bits give 0 here, so nothing is copied back.
            m_bytesPerPixel = m_offscreen.dsBm.bmBitsPixel / 8;
            if (m_offscreen.dsBm.bmBitsPixel <= 8)
            {
                // Each byte is one 8-bit pixel set to the palette index of colour 1.
                std::memset(m_offscreen.dsBm.bmBits, request.colorIndexes[1],
                            size_t(m_offscreen.dsBm.bmWidthBytes) * size_t(offHeight));
            }
            else
            {
                HBRUSH brush = CreateSolidBrush(request.colors[1]);
                HGDIOBJ oldPen = SelectObject(m_memoryDc, GetStockObject(NULL_PEN));
                HGDIOBJ oldBrush = SelectObject(m_memoryDc, brush);
                // One pixel larger because a rectangle drawn with a null pen leaves out its right
                // and bottom edges.
                Rectangle(m_memoryDc, 0, 0, offWidth + 1, offHeight + 1);
                SelectObject(m_memoryDc, oldBrush);
                SelectObject(m_memoryDc, oldPen);
                DeleteObject(brush);
                // Flushed so the fill is in the bits before the first pixel is read.
                GdiFlush();
            }
            // The first pixel's bytes become the key: any pixel still equal to it, including one
            // drawn in colour 1, is skipped by EndDraw.
            std::memcpy(m_transparent, m_offscreen.dsBm.bmBits, size_t(std::min(m_bytesPerPixel, 4)));
        }
        else if (m_bitmap != nullptr)
        {
            DeleteObject(m_bitmap);
            m_bitmap = nullptr;
        }
    }
    // From here until EndDraw, drawing through the request goes unturned into the offscreen
    // bitmap.
    request.dc = m_memoryDc;
    request.orientation = 0;
    request.placement = {0, 0, offWidth, offHeight};
    request.corners[0] = m_rotated.left;
    request.corners[1] = m_rotated.top;
    request.corners[2] = m_rotated.right;
    request.corners[3] = m_rotated.bottom;
}

void CRotatedOverlayEntity::EndDraw(COverlayDrawRequest& request)
{
    if (!m_rotating)
        return;
    request.dc = m_savedDc;
    request.orientation = m_savedOrientation;
    request.placement = m_savedClip;
    std::copy_n(m_savedCorners, 4, request.corners);
    m_rotating = false;
    // Whole bytes only: a target of fewer bits a pixel keeps what it had.
    if (m_bitmap != nullptr && m_bytesPerPixel > 0 && m_bytesPerPixel <= 4)
    {
        // Pending GDI drawing must reach the bits before they are read.
        GdiFlush();
        const BITMAP& off = m_offscreen.dsBm;
        const BITMAP& target = m_target.dsBm;
        // Rows of a bottom-up section lie in memory from the bottom.
        auto row = [](const DIBSECTION& section, int y)
        {
            const BITMAP& bm = section.dsBm;
            int memoryRow = section.dsBmih.biHeight < 0 ? y : bm.bmHeight - 1 - y;
            return static_cast<uint8_t*>(bm.bmBits) + size_t(memoryRow) * size_t(bm.bmWidthBytes);
        };
        const size_t bytes = size_t(m_bytesPerPixel);
        const int vl = m_visible.left, vt = m_visible.top, vr = m_visible.right, vb = m_visible.bottom;
        // Each pixel differing from the key goes to its turned place; turn 2 sends offscreen (0,0)
        // to (vr - 1, vb - 1).
        for (int v = 0; v < off.bmHeight; ++v)
        {
            const uint8_t* source = row(m_offscreen, v);
            for (int u = 0; u < off.bmWidth; ++u, source += bytes)
            {
                if (std::memcmp(source, m_transparent, bytes) == 0)
                    continue;
                int x = 0, y = 0;
                switch (m_savedOrientation)
                {
                    case 1:
                        x = vr - 1 - v, y = vt + u;
                        break;
                    case 2:
                        x = vr - 1 - u, y = vb - 1 - v;
                        break;
                    default:
                        x = vl + v, y = vb - 1 - u;
                        break;
                }
                // Pixels turned outside the target bitmap are dropped.
                if (x < 0 || y < 0 || x >= target.bmWidth || y >= target.bmHeight)
                    continue;
                std::memcpy(row(m_target, y) + size_t(x) * bytes, source, bytes);
            }
        }
    }
    FreeOffscreen();
}

// The memory DC's own bitmap is reselected before ours is deleted, and everything is reset, so a
// second call, as from the destructor after EndDraw, does nothing.
void CRotatedOverlayEntity::FreeOffscreen()
{
    if (m_memoryDc != nullptr && m_replaced != nullptr)
        SelectObject(m_memoryDc, m_replaced);
    if (m_bitmap != nullptr)
        DeleteObject(m_bitmap);
    if (m_memoryDc != nullptr)
        DeleteDC(m_memoryDc);
    m_memoryDc = nullptr;
    m_bitmap = nullptr;
    m_replaced = nullptr;
    m_bytesPerPixel = 0;
}

// ---- CMetafileEntity ----

CMetafileEntity::~CMetafileEntity()
{
    if (m_metafile != nullptr)
        DeleteEnhMetaFile(m_metafile);
}

bool CMetafileEntity::LoadFile(const char* fileName)
{
    if (fileName == nullptr)
        return false;
    // The previous picture goes first, so a failed load leaves no picture.
    if (m_metafile != nullptr)
        DeleteEnhMetaFile(m_metafile);
    m_metafile = GetEnhMetaFileA(fileName);
    if (m_metafile == nullptr)
    {
        // Falls back to an old-style Windows metafile, converted; the original handle is freed
        // either way.
        if (HMETAFILE windows = GetMetaFileA(fileName))
        {
            m_metafile = ConvertMetafile(windows);
            DeleteMetaFile(windows);
        }
    }
    return m_metafile != nullptr;
}

HENHMETAFILE CMetafileEntity::ConvertMetafile(HMETAFILE metafile)
{
    // The first call gives the size, the second fills the buffer; a short read fails.
    UINT size = GetMetaFileBitsEx(metafile, 0, nullptr);
    if (size == 0)
        return nullptr;
    std::vector<uint8_t> bits(size);
    if (GetMetaFileBitsEx(metafile, size, bits.data()) != size)
        return nullptr;
    HENHMETAFILE converted = SetWinMetaFileBits(size, bits.data(), nullptr, nullptr);
    if (converted == nullptr)
        return nullptr;
    // The converted picture is read back so its header can be edited; the handle is deleted
    // whether or not the read worked.
    UINT enhancedSize = GetEnhMetaFileBits(converted, 0, nullptr);
    std::vector<uint8_t> enhanced(enhancedSize);
    bool read = enhancedSize >= sizeof(ENHMETAHEADER) &&
                GetEnhMetaFileBits(converted, enhancedSize, enhanced.data()) == enhancedSize;
    DeleteEnhMetaFile(converted);
    if (!read)
        return nullptr;
    ENHMETAHEADER header;
    std::memcpy(&header, enhanced.data(), sizeof header);
    // Rewritten only when the header is valid and every size positive.
    if (header.iType == EMR_HEADER && header.szlMillimeters.cx > 0 && header.szlMillimeters.cy > 0 &&
        header.szlDevice.cx > 0 && header.szlDevice.cy > 0)
    {
        // Bounds cover the whole reference device; the frame, in hundredths of a millimetre,
        // follows from pixels per millimetre: 1920 by 1080 over 320 by 180 mm gives 6 a millimetre
        // and a frame of 32000 by 18000.
        header.rclBounds = {0, 0, header.szlDevice.cx, header.szlDevice.cy};
        double perX = double(header.szlDevice.cx) / header.szlMillimeters.cx;
        double perY = double(header.szlDevice.cy) / header.szlMillimeters.cy;
        header.rclFrame = {0, 0, LONG(header.szlDevice.cx * 100 / perX),
                           LONG(header.szlDevice.cy * 100 / perY)};
        std::memcpy(enhanced.data(), &header, sizeof header);
    }
    return SetEnhMetaFileBits(enhancedSize, enhanced.data());
}

void CMetafileEntity::Draw(COverlayDrawRequest& request)
{
    // Nothing is drawn without a picture or a DC.
    if (m_metafile == nullptr || request.dc == nullptr)
        return;
    HDC dc = request.dc;
    m_context = {};
    m_context.fromColor = request.colors[1];
    m_context.toColor = request.colors[2];
    // Bitwise AND: a substitution is on only when the flag and its value share a set bit.
    m_context.replaceMatching = request.replaceMatching & request.value1;
    m_context.replaceAll = request.replaceAll & request.value2;
    // The DC's own objects are kept to reselect after the callback has selected made ones.
    m_context.oldPen = GetCurrentObject(dc, OBJ_PEN);
    m_context.oldExtendedPen = m_context.oldPen;
    m_context.oldBrush = GetCurrentObject(dc, OBJ_BRUSH);
    RECT destination = {request.corners[0], request.corners[1], request.corners[2], request.corners[3]};
    // The picture's frame is stretched onto the request's corners.
    EnumEnhMetaFile(dc, m_metafile, &MetafileRecordProc, &m_context, &destination);
    // Reselected before the made objects are deleted, so none is deleted while selected.
    SelectObject(dc, m_context.oldPen);
    SelectObject(dc, m_context.oldBrush);
    for (HGDIOBJ made : {static_cast<HGDIOBJ>(m_context.pen), static_cast<HGDIOBJ>(m_context.extendedPen),
                         static_cast<HGDIOBJ>(m_context.brush)})
        if (made != nullptr)
            DeleteObject(made);
    // Cleared so no handle of this draw outlives it.
    m_context = {};
}

int CALLBACK MetafileRecordProc(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles,
                                LPARAM data)
{
    // Returns 1 on every path, so enumeration runs through every record.
    auto& context = *reinterpret_cast<MetafileColorContext*>(data);
    const bool substitute = context.replaceMatching != 0 || context.replaceAll != 0;
    switch (record->iType)
    {
        case EMR_SETTEXTCOLOR:
            if (substitute &&
                (context.replaceAll != 0 || SameColor(COLORREF(Field(record, 8)), context.fromColor)))
            {
                SetTextColor(dc, context.toColor);
                // The recorded colour is not played, so toColor stays in effect.
                return 1;
            }
            break;
        case EMR_SELECTOBJECT:
            // At least 12 bytes, so the index at offset 8 lies within the record.
            if (substitute && record->nSize >= 12)
            {
                uint32_t index = Field(record, 8);
                HGDIOBJ object = nullptr;
                if ((index & kStockObject) != 0)
                    object = GetStockObject(int(index & ~kStockObject));
                else if (table != nullptr && index < uint32_t(std::max(handles, 0)))
                    object = table->objectHandle[index];
                if (object != nullptr && SelectReplaced(dc, object, context))
                    return 1;
            }
            break;
        case EMR_BITBLT:
            // At least 44 bytes, so the raster operation at offset 40 exists; after the line the
            // record is still played below.
            if (record->nSize >= 44 && Field(record, 40) == kPatternCopy)
                PatternLine(dc, record, context);
            break;
        case EMR_STRETCHBLT:
        case EMR_STRETCHDIBITS:
            // Stretched images are halftoned, and the brush origin is reset to 0,0 after the mode
            // change, as halftoning uses it.
            SetStretchBltMode(dc, HALFTONE);
            SetBrushOrgEx(dc, 0, 0, nullptr);
            break;
        case EMR_EXTTEXTOUTW:
        {
            // 36 bytes reaches the graphics mode and both scales.
            if (record->nSize < 36)
                break;
            float xScale, yScale;
            std::memcpy(&xScale, reinterpret_cast<const uint8_t*>(record) + 28, 4);
            std::memcpy(&yScale, reinterpret_cast<const uint8_t*>(record) + 32, 4);
            // A compatible-mode text record with positive scales is played from a copy marked
            // advanced, and the original is not played.
            if (Field(record, 24) == GM_COMPATIBLE && xScale > 0 && yScale > 0)
            {
                std::vector<uint32_t> copy(record->nSize / 4);
                std::memcpy(copy.data(), record, copy.size() * 4);
                // Word 6 is the graphics mode at byte offset 24.
                copy[6] = GM_ADVANCED;
                PlayRecord(dc, table, reinterpret_cast<const ENHMETARECORD*>(copy.data()), handles);
                return 1;
            }
            break;
        }
        default:
            break;
    }
    // Records not handled above are played as recorded.
    PlayRecord(dc, table, record, handles);
    return 1;
}
