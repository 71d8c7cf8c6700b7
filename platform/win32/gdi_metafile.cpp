// Enhanced metafiles: a context that records drawing calls as records in the
// published layout, the metafile objects, their files, and playback.
//
// Records are written and read field by field, little-endian, with text in
// 16-bit units, so that files are the same on every host. A metafile that
// comes from outside is checked whole before anything of it is drawn.

#include "gdi_p.h"
#include "standin.h"
#include "standin_names.h"
#include "winbase.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gdi
{

namespace
{

// Handles a metafile may name; the header's count is refused above this.
constexpr uint32_t kMaxHandles = 4096;
// The largest metafile read from a file or from memory.
constexpr uint64_t kMaxMetafileBytes = 256u << 20;
constexpr uint32_t kHeaderBytes = 108;
constexpr size_t kLogFontBytes = 92;
constexpr uint32_t kStockBit = 0x80000000u;

// Prints "gdi: metafile: what", followed by ": detail" only when detail is non-null and non-empty.
void Log(const char* what, const char* detail)
{
    std::fprintf(stderr, "gdi: metafile: %s%s%s\n", what, detail && *detail ? ": " : "", detail ? detail : "");
}

// Room for n more bytes. A printed page records hundreds of thousands of
// small records: each grows in one step instead of byte by byte, which
// would leave the heap in pieces that slow every allocation after it.
void Room(std::vector<uint8_t>& b, size_t n)
{
    // The new capacity is the largest of the size needed, twice the old capacity and 64: with 100
    // bytes used in a capacity of 128, a request for 40 more reserves 256.
    if (b.capacity() - b.size() < n)
        b.reserve(std::max({b.size() + n, b.capacity() * 2, size_t(64)}));
}

// Little-endian fields.
// Bytes appended one by one into the room made for them: no reallocation.
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    // The lowest byte goes first: 0x11223344 is stored as 44 33 22 11.
    Room(b, 4);
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v >> 16));
    b.push_back(uint8_t(v >> 24));
}
void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    Room(b, 2);
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void PutFloat(std::vector<uint8_t>& b, float f)
{
    // The float's bit pattern is copied through memcpy, so it is stored as its four IEEE bytes
    // without an aliasing cast.
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}
void PutRect(std::vector<uint8_t>& b, int l, int t, int r, int bottom)
{
    // Making room for all 16 bytes first means the four Put32 calls never reallocate.
    Room(b, 16);
    Put32(b, uint32_t(l));
    Put32(b, uint32_t(t));
    Put32(b, uint32_t(r));
    Put32(b, uint32_t(bottom));
}
void Pad4(std::vector<uint8_t>& b)
{
    // Zeros are appended up to the next multiple of 4: a size of 10 becomes 12.
    while (b.size() % 4)
        b.push_back(0);
}

uint32_t Get32(const uint8_t* p)
{
    // Reads byte by byte, so the pointer needs no alignment and the result does not depend on the
    // host's byte order.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t GetI32(const uint8_t* p)
{
    return int32_t(Get32(p));
}
uint16_t Get16(const uint8_t* p)
{
    // The bytes are promoted to int before the shift, so the high byte is not lost.
    return uint16_t(p[0] | p[1] << 8);
}
float GetFloat(const uint8_t* p)
{
    uint32_t v = Get32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

std::mutex& RecordersMutex()
{
    // Made once on the heap and never destroyed, so it can still be locked however late a recorder
    // or an object is deleted while the program exits.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::vector<MetaRecorder*>& Recorders()
{
    static std::vector<MetaRecorder*>* list = new std::vector<MetaRecorder*>;
    return *list;
}

} // namespace

// The state of one recording. Its constructor and destructor add and remove it from the global
// list under the mutex, so RecordDeleted and ForgetRecorded see exactly the recorders that are
// alive. Copying is deleted because the list holds each recorder's address.
struct MetaRecorder
{
    MetaRecorder()
    {
        std::lock_guard<std::mutex> lock(RecordersMutex());
        Recorders().push_back(this);
    }
    ~MetaRecorder()
    {
        std::lock_guard<std::mutex> lock(RecordersMutex());
        auto& list = Recorders();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    MetaRecorder(const MetaRecorder&) = delete;
    MetaRecorder& operator=(const MetaRecorder&) = delete;

    std::vector<uint8_t> records; // after room for the header at the front
    // Records written so far, not counting the header or the end record; FinishRecording adds
    // those two.
    uint32_t count = 0;
    std::map<const Object*, uint32_t> handles; // objects created in the metafile, by index
    // True where an index is in use; its size becomes the header's handle count, so it never
    // shrinks.
    std::vector<bool> slots{true};             // index 0 is the metafile itself
    bool haveBounds = false;
    // Device-pixel bounds, edges included; they hold nothing until haveBounds is set.
    int left = 0, top = 0, right = -1, bottom = -1;
    // Set when the drawing needs more than plain copying, such as a mix mode other than copy pen,
    // a patterned brush or a raster operation other than plain copying; FinishRecording reports it
    // to its caller.
    bool rasterOps = false;
    std::string file;
    bool frameGiven = false;
    // When given, this frame is written unchanged in 0.01 mm; otherwise FinishRecording works it
    // out from the bounds.
    RECT frame{};
    std::string description;
    // A printer's page is recorded for playback alone, and its drawing code
    // selects a pen and a brush around each primitive and puts the old ones
    // back after it. There the pen and brush selections wait until another
    // record is written, and go only where the player does not already hold
    // them: every other record meets the same selections as before, and the
    // page plays a fraction of the selections. 0: none waiting.
    bool deferSelects = false;
    uint32_t waitingPen = 0, waitingBrush = 0;
    // There too a font is made for each text and deleted after it: a
    // deleted font stays in the player's table, named by its LOGFONT, and
    // the next font made the same takes its index without a record.
    static constexpr size_t kMostKeptFonts = 64;
    // Keyed by the 92 LOGFONT bytes that PutLogFont writes, so fonts alike in every written byte
    // share one kept index, and a second font with the same bytes finds its key already taken.
    std::map<std::array<uint8_t, kLogFontBytes>, uint32_t> keptFonts;
    // The pen and brush the player holds after the records so far, as far
    // as known; kUnknownIndex where a record may have changed them.
    static constexpr uint32_t kUnknownIndex = ~uint32_t(0);
    uint32_t playedPen = kUnknownIndex, playedBrush = kUnknownIndex;

    // Records after which the player's pen and brush are still those it held.
    static bool KeepsSelections(DWORD type)
    {
        // Drawing and creating records leave the player's selections as they were; any other type,
        // a selection included, may change them, so BeforeRecord forgets what the player is known
        // to hold.
        switch (type)
        {
            case EMR_POLYLINE16:
            case EMR_POLYLINE:
            case EMR_POLYGON16:
            case EMR_POLYGON:
            case EMR_POLYPOLYGON16:
            case EMR_MOVETOEX:
            case EMR_LINETO:
            case EMR_RECTANGLE:
            case EMR_ELLIPSE:
            case EMR_ARC:
            case EMR_PIE:
            case EMR_SETPOLYFILLMODE:
            case EMR_CREATEPEN:
            case EMR_EXTCREATEPEN:
            case EMR_CREATEBRUSHINDIRECT:
                return true;
            default:
                return false;
        }
    }
    // A pen or brush selected; false when selections are written at once.
    bool DeferSelect(DWORD objectType, uint32_t index)
    {
        // Only pens and brushes wait, and only when deferral is on; the latest selection
        // overwrites the one waiting, so a pen selected and then swapped back before any drawing
        // costs nothing.
        if (!deferSelects || (objectType != OBJ_PEN && objectType != OBJ_BRUSH))
            return false;
        (objectType == OBJ_PEN ? waitingPen : waitingBrush) = index;
        return true;
    }
    void WriteWaitingSelects()
    {
        // Both waiting indices are taken and cleared together; the pen is written before the
        // brush, and an index the player already holds is skipped. With the played pen 5 and pen 5
        // and brush 7 waiting, one record selects brush 7.
        const uint32_t pen = std::exchange(waitingPen, 0), brush = std::exchange(waitingBrush, 0);
        for (auto [index, played] : {std::pair{pen, &playedPen}, std::pair{brush, &playedBrush}})
        {
            if (index == 0 || index == *played)
                continue;
            Room(records, 12);
            Put32(records, EMR_SELECTOBJECT);
            Put32(records, 12);
            Put32(records, index);
            ++count;
            *played = index;
        }
    }
    void BeforeRecord(DWORD type)
    {
        // Waiting selections go out before the record that needs them, so each drawing meets the
        // objects that were current when it was made.
        if (waitingPen != 0 || waitingBrush != 0)
            WriteWaitingSelects();
        if (deferSelects && !KeepsSelections(type))
            playedPen = playedBrush = kUnknownIndex;
    }

    void Emit(DWORD type, const std::vector<uint8_t>& body)
    {
        BeforeRecord(type);
        // The size field rounds the body up to a multiple of 4, and the room includes the padding:
        // a 10-byte body makes a 20-byte record with two zero bytes after it.
        Room(records, 8 + body.size() + 3);
        Put32(records, type);
        Put32(records, uint32_t(8 + (body.size() + 3) / 4 * 4));
        records.insert(records.end(), body.begin(), body.end());
        Pad4(records);
        ++count;
    }
    // A record whose body of `bodyBytes` (a multiple of 4) `write` appends
    // to the records in place.
    template <typename Write>
    void EmitInPlace(DWORD type, size_t bodyBytes, Write&& write)
    {
        // The caller must append exactly bodyBytes, because the size field is written before the
        // body and is not checked against it.
        BeforeRecord(type);
        Room(records, 8 + bodyBytes);
        Put32(records, type);
        Put32(records, uint32_t(8 + bodyBytes));
        write(records);
        ++count;
    }
    // A record of 32-bit values, written in place.
    void EmitValues(DWORD type, std::initializer_list<int32_t> values)
    {
        // Every value becomes four bytes: two values make a 16-byte record.
        BeforeRecord(type);
        Room(records, 8 + 4 * values.size());
        Put32(records, type);
        Put32(records, uint32_t(8 + 4 * values.size()));
        for (int32_t v : values)
            Put32(records, uint32_t(v));
        ++count;
    }
    uint32_t Allocate()
    {
        // Takes the lowest free index from 1 up, so indices freed by deleted objects are used
        // again; index 0 is never handed out.
        for (size_t i = 1; i < slots.size(); ++i)
        {
            if (!slots[i])
            {
                slots[i] = true;
                return uint32_t(i);
            }
        }
        slots.push_back(true);
        return uint32_t(slots.size() - 1);
    }
    void Include(double x, double y, double margin)
    {
        // The box of the point plus or minus the margin is rounded outwards: x = 10.2 with a
        // margin of 1 gives a left edge of 9 and a right edge of 12.
        int l = RoundToInt(std::floor(x - margin)), t = RoundToInt(std::floor(y - margin));
        int r = RoundToInt(std::ceil(x + margin)), b = RoundToInt(std::ceil(y + margin));
        if (!haveBounds)
        {
            left = l, top = t, right = r, bottom = b;
            haveBounds = true;
            return;
        }
        left = std::min(left, l), top = std::min(top, t);
        right = std::max(right, r), bottom = std::max(bottom, b);
    }
};

void MetaRecorderDelete::operator()(MetaRecorder* recorder) const
{
    // Defined here, where MetaRecorder is a complete type, so the owning pointer can delete it.
    delete recorder;
}

namespace
{

// The point is mapped to device pixels and grown by half the pen's device width plus one, but
// never by less than 1: a pen 6 pixels wide grows it by 4.
void Include(Dc& dc, double x, double y)
{
    double dx, dy;
    dc.ToDevice(x, y, dx, dy);
    double margin = std::max(1.0, PenDeviceWidth(dc, dc.m_state.pen) / 2 + 1);
    dc.m_record->Include(dx, dy, margin);
}

int StockIndex(const Object* object)
{
    // Non-stock objects are -1 at once; a stock object is found by asking for each stock number
    // from 0 to DC_PEN in turn.
    if (!object->m_stock)
        return -1;
    for (int i = 0; i <= DC_PEN; ++i)
    {
        if (StockObject(i) == object)
            return i;
    }
    return -1;
}

// The LOGFONTW of the published layout: 92 bytes, the face in 16-bit units.
void PutLogFont(std::vector<uint8_t>& b, const LOGFONTW& lf)
{
    // Five 32-bit fields make 20 bytes, eight single bytes follow, and then the face takes
    // LF_FACESIZE 16-bit units; a character that does not fit in 16 bits is written as '?'.
    Put32(b, uint32_t(lf.lfHeight));
    Put32(b, uint32_t(lf.lfWidth));
    Put32(b, uint32_t(lf.lfEscapement));
    Put32(b, uint32_t(lf.lfOrientation));
    Put32(b, uint32_t(lf.lfWeight));
    for (BYTE v : {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet, lf.lfOutPrecision,
                   lf.lfClipPrecision, lf.lfQuality, lf.lfPitchAndFamily})
        b.push_back(v);
    for (int i = 0; i < LF_FACESIZE; ++i)
    {
        WCHAR c = lf.lfFaceName[i];
        Put16(b, uint16_t(uint32_t(c) < 0x10000 ? c : '?'));
    }
}

bool EmitCreate(Dc& dc, Object* object, uint32_t index)
{
    // Every body starts with the index the object will have in the player's table. The return is
    // false when the object cannot be described in a record, such as a patterned brush or a type
    // with no case below, and the caller then gives the index back.
    MetaRecorder& m = *dc.m_record;
    std::vector<uint8_t> body;
    Put32(body, index);
    switch (object->m_type)
    {
        case OBJ_PEN:
        {
            auto* pen = static_cast<Pen*>(object);
            if (!pen->m_extended)
            {
                // A plain pen's fields are its style, its width as x, a zero y width and its
                // colour.
                Put32(body, pen->m_style);
                Put32(body, uint32_t(pen->m_width));
                Put32(body, 0);
                Put32(body, pen->m_colour);
                m.Emit(EMR_CREATEPEN, body);
                return true;
            }
            if (pen->m_brushStyle != BS_SOLID && pen->m_brushStyle != BS_NULL && pen->m_brushStyle != BS_HATCHED)
                return false;
            for (int i = 0; i < 4; ++i)
                Put32(body, 0); // no pattern bitmap
            Put32(body, pen->m_style);
            Put32(body, uint32_t(pen->m_width));
            Put32(body, pen->m_brushStyle);
            Put32(body, pen->m_colour);
            Put32(body, uint32_t(pen->m_hatch));
            Put32(body, uint32_t(pen->m_userStyle.size()));
            for (DWORD entry : pen->m_userStyle)
                Put32(body, entry);
            m.Emit(EMR_EXTCREATEPEN, body);
            return true;
        }
        case OBJ_BRUSH:
        {
            auto* brush = static_cast<Brush*>(object);
            if (brush->m_style != BS_SOLID && brush->m_style != BS_NULL && brush->m_style != BS_HATCHED)
                return false;
            Put32(body, brush->m_style);
            Put32(body, brush->m_colour);
            Put32(body, uint32_t(brush->m_hatch));
            m.Emit(EMR_CREATEBRUSHINDIRECT, body);
            return true;
        }
        case OBJ_FONT:
        {
            PutLogFont(body, static_cast<Font*>(object)->m_logFont);
            // The body is zero-filled to the index plus 320 bytes; the LOGFONT takes the first 92
            // of those, giving a 332-byte record.
            body.resize(4 + 320, 0); // the full name, style and script fields, empty
            m.Emit(EMR_EXTCREATEFONTINDIRECTW, body);
            return true;
        }
        case OBJ_PAL:
        {
            auto* palette = static_cast<Palette*>(object);
            // The version and the entry count, then four bytes per entry in red, green, blue and
            // flags order.
            Put16(body, 0x300);
            Put16(body, uint16_t(palette->m_entries.size()));
            for (const PALETTEENTRY& e : palette->m_entries)
            {
                body.push_back(e.peRed);
                body.push_back(e.peGreen);
                body.push_back(e.peBlue);
                body.push_back(e.peFlags);
            }
            m.Emit(EMR_CREATEPALETTE, body);
            return true;
        }
        default:
            return false;
    }
}

std::array<uint8_t, kLogFontBytes> LogFontBytes(const Object* font)
{
    // Serialised exactly as in a create record, so two fonts share a key only when their written
    // records would be identical.
    std::vector<uint8_t> written;
    PutLogFont(written, static_cast<const Font*>(font)->m_logFont);
    std::array<uint8_t, kLogFontBytes> bytes{};
    std::copy_n(written.begin(), std::min(written.size(), bytes.size()), bytes.begin());
    return bytes;
}

// The index naming an object in the metafile, creating it there first; 0
// when the object has no record.
uint32_t RecordedIndex(Dc& dc, Object* object)
{
    // A stock object needs no record: its number is sent with the stock bit set, so stock number 7
    // becomes 0x80000007.
    int stock = StockIndex(object);
    if (stock >= 0)
        return kStockBit | uint32_t(stock);
    MetaRecorder& m = *dc.m_record;
    auto it = m.handles.find(object);
    if (it != m.handles.end())
        return it->second;
    // With deferral on, a deleted font's index stays in the player's table; a new font with the
    // same LOGFONT takes it back without a create record and leaves the kept set, so the index is
    // never given to two fonts.
    if (object->m_type == OBJ_FONT && !m.keptFonts.empty())
    {
        auto kept = m.keptFonts.find(LogFontBytes(object));
        if (kept != m.keptFonts.end())
        {
            const uint32_t index = kept->second;
            m.keptFonts.erase(kept);
            m.handles[object] = index;
            return index;
        }
    }
    uint32_t index = m.Allocate();
    // When no create record can be written, the index is freed again and 0 tells the caller that
    // nothing is named.
    if (!EmitCreate(dc, object, index))
    {
        m.slots[index] = false;
        return 0;
    }
    m.handles[object] = index;
    return index;
}

void NoteRop2(Dc& dc)
{
    // Any mix mode other than copy pen marks the recording as needing raster work.
    if (dc.m_state.rop2 != R2_COPYPEN)
        dc.m_record->rasterOps = true;
}

// A metafile played into a recording context (an overlay onto a printer's
// page) maps its frame with the player's base, which no record carries: each
// drawing record is then wrapped in a saved state whose world transform is
// the whole map from the player's logical units to this device.
class BasedRecord
{
public:
    // The wrapping is on only while a playback has set a non-identity base. It saves the state,
    // sets text mode with zero origins and loads the whole logical-to-device map as the world
    // transform, so the wrapped record lands on the same device pixels as here. The destructor's
    // restore with -1 returns to the state saved just before.
    explicit BasedRecord(Dc& dc) : m_dc(dc), m_on(!dc.m_playBase.IsIdentity())
    {
        if (!m_on)
            return;
        Matrix m = dc.LogicalToDevice();
        Emit({EMR_SAVEDC}, {});
        Emit({EMR_SETMAPMODE}, {MM_TEXT});
        Emit({EMR_SETWINDOWORGEX}, {0, 0});
        Emit({EMR_SETVIEWPORTORGEX}, {0, 0});
        std::vector<uint8_t> body;
        for (double f : {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy})
            PutFloat(body, float(f));
        dc.m_record->Emit(EMR_SETWORLDTRANSFORM, body);
    }
    ~BasedRecord()
    {
        if (m_on)
            Emit({EMR_RESTOREDC}, {-1});
    }
    BasedRecord(const BasedRecord&) = delete;
    BasedRecord& operator=(const BasedRecord&) = delete;
    bool On() const { return m_on; }

private:
    void Emit(std::initializer_list<DWORD> type, std::initializer_list<int32_t> values)
    {
        // The type arrives as a one-element braced list; only its first element is used.
        m_dc.m_record->EmitValues(*type.begin(), values);
    }
    Dc& m_dc;
    bool m_on;
};

bool CopyLikeRop(uint8_t rop)
{
    // Only these four values of the operation byte count as plain copying; any other one marks the
    // recording as needing raster work.
    return rop == 0xCC || rop == 0xF0 || rop == 0x00 || rop == 0xFF;
}

bool Fits16(const POINT* pts, size_t count)
{
    // True only when every coordinate fits a signed 16-bit value, from -32768 to 32767.
    for (size_t i = 0; i < count; ++i)
    {
        if (pts[i].x < -32768 || pts[i].x > 32767 || pts[i].y < -32768 || pts[i].y > 32767)
            return false;
    }
    return true;
}

void PutPoints(std::vector<uint8_t>& b, const POINT* pts, size_t count, bool small)
{
    // Points are written straight into bytes added at the end: 4 bytes a point in the 16-bit form
    // and 8 in the 32-bit one. The 16-bit form keeps only the low 16 bits, so it relies on Fits16
    // having held.
    Room(b, count * (small ? 4 : 8));
    const size_t at = b.size();
    b.resize(at + count * (small ? 4 : 8));
    uint8_t* out = b.data() + at;
    auto put = [&out](uint32_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            *out++ = uint8_t(v >> (8 * i));
    };
    for (size_t i = 0; i < count; ++i)
    {
        if (small)
        {
            put(uint16_t(int16_t(pts[i].x)), 2);
            put(uint16_t(int16_t(pts[i].y)), 2);
        }
        else
        {
            put(uint32_t(pts[i].x), 4);
            put(uint32_t(pts[i].y), 4);
        }
    }
}

// Device bounds of points, edges included, for the records that carry them.
void PutPointBounds(Dc& dc, std::vector<uint8_t>& b, const POINT* pts, size_t count)
{
    // With no points the written rectangle is 0, 0, -1, -1, which marks it empty; otherwise the
    // extremes are rounded outwards, so device points (1.5, 2) and (4, 7.2) give 1, 2, 4, 8.
    double l = 0, t = 0, r = -1, bt = -1;
    for (size_t i = 0; i < count; ++i)
    {
        double x, y;
        dc.ToDevice(pts[i].x, pts[i].y, x, y);
        if (i == 0)
            l = r = x, t = bt = y;
        l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), bt = std::max(bt, y);
    }
    // The recording's bounds grow by the pen's margin around every point,
    // rounded outwards: around the two extreme corners is the same.
    if (count > 0)
    {
        const double margin = std::max(1.0, PenDeviceWidth(dc, dc.m_state.pen) / 2 + 1);
        dc.m_record->Include(l, t, margin);
        dc.m_record->Include(r, bt, margin);
    }
    PutRect(b, RoundToInt(std::floor(l)), RoundToInt(std::floor(t)), RoundToInt(std::ceil(r)),
            RoundToInt(std::ceil(bt)));
}

// A DIB's parts: header with colour table (or masks), and bits.
struct DibParts
{
    uint32_t headerBytes = 0; // BITMAPINFOHEADER and colour table
    uint64_t bitsBytes = 0;
};

bool MeasureDib(const uint8_t* info, uint64_t infoBytes, UINT usage, DibParts& parts)
{
    // A header must be at least 40 bytes, have one plane, a positive width, a non-zero height, a
    // bit depth from the list and a compression this code can read; the size must also pass
    // BitmapSizeAllowed.
    if (infoBytes < 40)
        return false;
    uint32_t size = Get32(info);
    int32_t width = GetI32(info + 4), height = GetI32(info + 8);
    uint16_t planes = Get16(info + 12), bpp = Get16(info + 14);
    uint32_t compression = Get32(info + 16), used = Get32(info + 32);
    if (size < 40 || size > infoBytes || planes != 1 || width <= 0 || height == 0 || height == INT32_MIN)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return false;
    if (!BitmapSizeAllowed(width, std::abs(int64_t(height)), bpp))
        return false;
    uint64_t entries = 0;
    // Up to 8 bits per pixel the table holds the used count or, when that is 0, every colour: 8
    // bits and 0 used give 256 entries, and 40 + 256 * 4 makes a 1064-byte header.
    if (bpp <= 8)
    {
        uint64_t most = 1u << bpp;
        if (used > most)
            return false;
        entries = used ? used : most;
    }
    else if (compression == BI_BITFIELDS && size == 40)
        entries = 3;
    // Palette indices are 2 bytes an entry, colours 4.
    uint64_t entryBytes = (usage == DIB_PAL_COLORS && bpp <= 8) ? 2 : 4;
    uint64_t header = size + entries * entryBytes;
    if (header > infoBytes)
        return false;
    parts.headerBytes = uint32_t(header);
    // The bit bytes come from the rows times the height's absolute value, since a negative height
    // marks rows stored from the top.
    parts.bitsBytes = uint64_t(DibRowBytes(width, bpp)) * uint64_t(std::abs(int64_t(height)));
    return true;
}

// The description's characters in 16 bits, each of its two parts ended by
// a zero, padded to 4 bytes.
std::vector<uint8_t> DescriptionBytes(const std::string& text)
{
    // Each byte of the text becomes one 16-bit unit without decoding. "app\0pic" gives 7 units and
    // two zeros, 18 bytes, padded to 20; empty text gives no bytes at all.
    std::vector<uint8_t> description;
    for (char c : text)
        Put16(description, uint8_t(c));
    if (!text.empty())
    {
        Put16(description, 0);
        Put16(description, 0);
    }
    Pad4(description);
    return description;
}

} // namespace

// Recording.

void StartRecording(Dc& dc, const std::string& file, const RECT* frame, const std::string& description)
{
    // The zeroed header room is sized with the same DescriptionBytes as FinishRecording uses, so
    // the header fits its room exactly.
    dc.m_record.reset(new MetaRecorder);
    dc.m_record->file = file;
    dc.m_record->description = description;
    // Room for the header, written when the recording finishes.
    dc.m_record->records.resize(kHeaderBytes + DescriptionBytes(description).size());
    if (frame)
    {
        dc.m_record->frameGiven = true;
        dc.m_record->frame = *frame;
    }
}

bool RefuseUnrecorded(const Dc& dc, const char* call)
{
    // False lets a context that is not recording go on; a recording context is refused and logged,
    // because the call has no record.
    if (!dc.m_record)
        return false;
    Log("no record for", call);
    return true;
}

Dc* UnrecordedDc(HDC hdc, const char* call)
{
    // Null both for an unknown handle and for a recording context.
    Dc* dc = LookupDc(hdc);
    return dc && RefuseUnrecorded(*dc, call) ? nullptr : dc;
}

void RecordValues(Dc& dc, DWORD type, std::initializer_list<int32_t> values)
{
    dc.m_record->EmitValues(type, values);
}

void RecordXform(Dc& dc, DWORD type, const XFORM& xform, int mode)
{
    // Six floats make a 32-byte record; the modifying form adds the mode and makes it 36, the
    // sizes CheckRecord requires.
    std::vector<uint8_t> body;
    for (float f : {xform.eM11, xform.eM12, xform.eM21, xform.eM22, xform.eDx, xform.eDy})
        PutFloat(body, f);
    if (type == EMR_MODIFYWORLDTRANSFORM)
        Put32(body, uint32_t(mode));
    dc.m_record->Emit(type, body);
}

void RecordSelect(Dc& dc, Object* object)
{
    // The vector road of printing paints brushes as plain colours: a page
    // that fills with a hatch goes as an image.
    if (object->m_type == OBJ_BRUSH)
    {
        // Patterned and hatched brushes mark the recording for raster work before their index is
        // known.
        UINT style = static_cast<Brush*>(object)->m_style;
        if (style != BS_SOLID && style != BS_NULL)
            dc.m_record->rasterOps = true;
    }
    uint32_t index = RecordedIndex(dc, object);
    // Index 0 means no create record could be written, so no selection is recorded either.
    if (!index)
    {
        Log("no record for the object selected", nullptr);
        return;
    }
    if (!dc.m_record->DeferSelect(object->m_type, index))
        RecordValues(dc, EMR_SELECTOBJECT, {int32_t(index)});
}

void RecordPaletteSelect(Dc& dc, Palette* palette)
{
    uint32_t index = RecordedIndex(dc, palette);
    if (index)
        RecordValues(dc, EMR_SELECTPALETTE, {int32_t(index)});
}

void RecordDeleted(const Object* object)
{
    // Runs for every live recording, under the same lock as the recorders' list.
    std::lock_guard<std::mutex> lock(RecordersMutex());
    for (MetaRecorder* m : Recorders())
    {
        auto it = m->handles.find(object);
        if (it == m->handles.end())
            continue;
        // In deferred mode a font is kept rather than deleted, while fewer than kMostKeptFonts are
        // kept and no font with the same bytes is already kept. It leaves handles, but its index
        // stays taken and it stays in the player's table.
        if (object->m_type == OBJ_FONT && m->deferSelects &&
            m->keptFonts.size() < MetaRecorder::kMostKeptFonts &&
            m->keptFonts.emplace(LogFontBytes(object), it->second).second)
        {
            m->handles.erase(it);
            continue;
        }
        std::vector<uint8_t> body;
        Put32(body, it->second);
        // Any other object gets a delete record, and its index becomes free for Allocate.
        m->Emit(EMR_DELETEOBJECT, body);
        m->slots[it->second] = false;
        m->handles.erase(it);
    }
}

void ForgetRecorded(const Object* object)
{
    // Frees the index without any record: the player still holds the old object there until a
    // later create record for that index replaces it, and Store deletes the old one then.
    std::lock_guard<std::mutex> lock(RecordersMutex());
    for (MetaRecorder* m : Recorders())
    {
        auto it = m->handles.find(object);
        if (it == m->handles.end())
            continue;
        m->slots[it->second] = false;
        m->handles.erase(it);
    }
}

void RecordShape(Dc& dc, DWORD type, std::initializer_list<int32_t> values, bool filled)
{
    NoteRop2(dc);
    const int32_t* v = values.begin();
    // The bounds take the first two coordinate pairs, or the first one when only a point is given.
    if (values.size() >= 4)
    {
        Include(dc, v[0], v[1]);
        Include(dc, v[2], v[3]);
    }
    else if (values.size() >= 2)
        Include(dc, v[0], v[1]);
    (void)filled;
    std::optional<BasedRecord> based;
    // A move is not wrapped, since the restore that ends the wrapping would put the old current
    // position back.
    if (type != EMR_MOVETOEX)
        based.emplace(dc);
    RecordValues(dc, type, values);
}

void RecordLineTo(Dc& dc, int x, int y)
{
    // With a base set, the line becomes a two-point polyline from the current position, and an
    // unwrapped move then leaves the player's position at the end, as a plain LineTo would.
    if (dc.m_playBase.IsIdentity())
    {
        RecordShape(dc, EMR_LINETO, {x, y}, false);
        return;
    }
    // From the current position, which the wrapping state would restore.
    POINT pts[2] = {dc.m_state.position, {x, y}};
    RecordPolyline(dc, false, pts, 2);
    RecordValues(dc, EMR_MOVETOEX, {x, y});
}

void RecordClipBox(Dc& dc, int left, int top, int right, int bottom)
{
    // Without a base the logical rectangle is recorded as it is.
    if (dc.m_playBase.IsIdentity())
    {
        RecordValues(dc, EMR_INTERSECTCLIPRECT, {left, top, right, bottom});
        return;
    }
    // With a base, the rectangle's corners are mapped to device pixels, put in order and rounded,
    // and the box is recorded as a device region combined by intersection, since the player maps
    // clip regions with its base.
    double ax, ay, bx, by;
    dc.ToDevice(left, top, ax, ay);
    dc.ToDevice(right, bottom, bx, by);
    pixman_region32_t box;
    int x1 = RoundToInt(std::min(ax, bx)), x2 = RoundToInt(std::max(ax, bx));
    int y1 = RoundToInt(std::min(ay, by)), y2 = RoundToInt(std::max(ay, by));
    pixman_region32_init_rect(&box, x1, y1, SpanOf(x1, x2), SpanOf(y1, y2));
    RecordClip(dc, &box, RGN_AND);
    pixman_region32_fini(&box);
}

void RecordPolyline(Dc& dc, bool closed, const POINT* pts, int count)
{
    NoteRop2(dc);
    BasedRecord based(dc);
    // The 16-bit form is used when every point fits; the body is 16 bytes of bounds, a 4-byte
    // count and the points, so 3 small points make a 32-byte body.
    bool small = Fits16(pts, size_t(count));
    DWORD type = closed ? (small ? EMR_POLYGON16 : EMR_POLYGON) : (small ? EMR_POLYLINE16 : EMR_POLYLINE);
    dc.m_record->EmitInPlace(type, 20 + size_t(count) * (small ? 4 : 8),
                             [&](std::vector<uint8_t>& body)
                             {
                                 PutPointBounds(dc, body, pts, size_t(count));
                                 Put32(body, uint32_t(count));
                                 PutPoints(body, pts, size_t(count), small);
                             });
}

void RecordPathUse(Dc& dc, DWORD type)
{
    NoteRop2(dc);
    std::vector<uint8_t> body;
    // Path records carry an empty bounds rectangle, 0, 0, -1, -1.
    PutRect(body, 0, 0, -1, -1);
    dc.m_record->Emit(type, body);
}

bool RecordPolyPoints(Dc& dc, DWORD type, const POINT* pts, const BYTE* types, DWORD count)
{
    // Only the 16-bit record forms exist here, so any point beyond that range refuses the call.
    if (!Fits16(pts, count))
    {
        Log("no record for points beyond 16 bits", nullptr);
        return false;
    }
    NoteRop2(dc);
    {
        BasedRecord based(dc);
        std::vector<uint8_t> body;
        PutPointBounds(dc, body, pts, count);
        Put32(body, count);
        PutPoints(body, pts, count, true);
        // Polydraw records add one type byte per point, and Emit pads them to 4.
        if (types)
            body.insert(body.end(), types, types + count);
        dc.m_record->Emit(type, body);
    }
    // The current position moves to the last point for every type except a plain bezier, which
    // does not use it.
    if (type != EMR_POLYBEZIER16)
        dc.m_state.position = pts[count - 1];
    return true;
}

void RecordPolyPolygon(Dc& dc, const POINT* pts, const INT* counts, int polygons)
{
    NoteRop2(dc);
    // The point total is the sum of the polygon counts. The body holds bounds, the polygon count,
    // the point total, each count and then the points.
    size_t total = 0;
    for (int i = 0; i < polygons; ++i)
        total += size_t(counts[i]);
    BasedRecord based(dc);
    bool small = Fits16(pts, total);
    std::vector<uint8_t> body;
    PutPointBounds(dc, body, pts, total);
    Put32(body, uint32_t(polygons));
    Put32(body, uint32_t(total));
    for (int i = 0; i < polygons; ++i)
        Put32(body, uint32_t(counts[i]));
    PutPoints(body, pts, total, small);
    dc.m_record->Emit(small ? EMR_POLYPOLYGON16 : EMR_POLYPOLYGON, body);
}

void RecordClip(Dc& dc, const pixman_region32_t* region, int mode)
{
    std::vector<uint8_t> body;
    int n = 0;
    // A null region writes a zero data size; at playback that resets the clip when the mode is
    // RGN_COPY.
    const pixman_box32_t* boxes = region ? pixman_region32_rectangles(const_cast<pixman_region32_t*>(region), &n)
                                         : nullptr;
    // The data is a 32-byte header and 16 bytes per rectangle: two rectangles make 64 bytes.
    Put32(body, region ? uint32_t(32 + 16 * n) : 0);
    Put32(body, uint32_t(mode));
    if (region)
    {
        const pixman_box32_t* extents = pixman_region32_extents(const_cast<pixman_region32_t*>(region));
        Put32(body, 32);
        Put32(body, RDH_RECTANGLES);
        Put32(body, uint32_t(n));
        Put32(body, uint32_t(16 * n));
        PutRect(body, extents->x1, extents->y1, extents->x2, extents->y2);
        for (int i = 0; i < n; ++i)
            PutRect(body, boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2);
    }
    dc.m_record->Emit(EMR_EXTSELECTCLIPRGN, body);
}

void RecordText(Dc& dc, int x, int y, UINT options, const RECT* rc, const std::u32string& text,
                const INT* dx)
{
    Include(dc, x, y);
    BasedRecord based(dc);
    std::vector<uint8_t> body;
    PutRect(body, 0, 0, -1, -1);
    // Wrapped text always uses advanced mode, because its map is carried in the world transform.
    bool advanced = based.On() || dc.m_state.graphicsMode == GM_ADVANCED;
    Put32(body, uint32_t(advanced ? GM_ADVANCED : GM_COMPATIBLE));
    // Compatible mode: the scales are 0.01 mm per device pixel.
    float sx = advanced ? 0.0f : float(100.0 * dc.Caps(HORZSIZE) / std::max(1, dc.Caps(HORZRES)));
    float sy = advanced ? 0.0f : float(100.0 * dc.Caps(VERTSIZE) / std::max(1, dc.Caps(VERTRES)));
    PutFloat(body, sx);
    PutFloat(body, sy);
    uint32_t n = uint32_t(text.size());
    // With ETO_PDY each character has an x and a y advance, so there are twice as many values.
    uint32_t dxCount = dx ? n * ((options & ETO_PDY) ? 2 : 1) : 0;
    // Offsets count from the record's start: type, size, bounds, mode and scales end at 36, the
    // fixed fields end at 76, and the string starts there. Three characters take 6 bytes padded to
    // 8, so the advances start at 84.
    uint32_t offString = 76;
    uint32_t offDx = dx ? offString + (n * 2 + 3) / 4 * 4 : 0;
    Put32(body, uint32_t(x));
    Put32(body, uint32_t(y));
    Put32(body, n);
    Put32(body, offString);
    Put32(body, options);
    if (rc)
        PutRect(body, rc->left, rc->top, rc->right, rc->bottom);
    else
        PutRect(body, 0, 0, -1, -1);
    Put32(body, offDx);
    for (char32_t c : text)
        Put16(body, uint16_t(c < 0x10000 ? c : U'?'));
    Pad4(body);
    for (uint32_t i = 0; i < dxCount; ++i)
        Put32(body, uint32_t(dx[i]));
    dc.m_record->Emit(EMR_EXTTEXTOUTW, body);
}

bool RecordBlit(Dc& dc, int x, int y, int w, int h, Dc* sourceDc, int sx, int sy, int sw, int sh, DWORD rop,
                bool stretch)
{
    // The operation byte is taken from bits 16 to 23 of rop.
    uint8_t code = uint8_t(rop >> 16);
    if (!CopyLikeRop(code))
        dc.m_record->rasterOps = true;
    Include(dc, x, y);
    Include(dc, double(x) + w, double(y) + h);
    BasedRecord based(dc);
    std::vector<uint8_t> body;
    PutRect(body, 0, 0, -1, -1);
    Put32(body, uint32_t(x));
    Put32(body, uint32_t(y));
    Put32(body, uint32_t(w));
    Put32(body, uint32_t(h));
    Put32(body, rop);
    // With no source the record carries no bitmap: its info and bit sizes are zero, and playback
    // fills with the pattern.
    if (!sourceDc)
    {
        Put32(body, 0); // xSrc
        Put32(body, 0); // ySrc
        for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
            PutFloat(body, f);
        for (int i = 0; i < 6; ++i)
            Put32(body, 0); // background, usage, no bitmap
        dc.m_record->Emit(EMR_BITBLT, body);
        return true;
    }
    Bitmap* source = sourceDc->Target();
    if (!source)
        return false;
    // The source as device pixels; a transfer without stretching takes as
    // many as the destination covers.
    double ax, ay, bx, by;
    sourceDc->ToDevice(sx, sy, ax, ay);
    double dx0, dy0, dx1, dy1;
    dc.ToDevice(x, y, dx0, dy0);
    dc.ToDevice(double(x) + w, double(y) + h, dx1, dy1);
    int left = RoundToInt(ax), top = RoundToInt(ay);
    int width, height;
    if (stretch)
    {
        sourceDc->ToDevice(double(sx) + sw, double(sy) + sh, bx, by);
        width = RoundToInt(bx) - left;
        height = RoundToInt(by) - top;
    }
    else
    {
        width = std::abs(RoundToInt(dx1) - RoundToInt(dx0));
        height = std::abs(RoundToInt(dy1) - RoundToInt(dy0));
    }
    // A negative extent is turned round so the box grows rightwards and downwards: a width of -5
    // at left 10 becomes width 5 from left 6.
    if (width < 0)
    {
        left += width + 1;
        width = -width;
    }
    if (height < 0)
    {
        top += height + 1;
        height = -height;
    }
    if (width == 0 || height == 0 || !BitmapSizeAllowed(width, height, 32))
        return false;
    Surface s = SurfaceOf(*source);
    COLORREF text = ResolveColour(dc, dc.m_state.textColour), back = ResolveColour(dc, dc.m_state.bkColour);
    std::vector<uint8_t> info;
    Put32(info, 40);
    Put32(info, uint32_t(width));
    Put32(info, uint32_t(-height)); // rows from the top
    Put16(info, 1);
    Put16(info, 32);
    for (int i = 0; i < 6; ++i)
        Put32(info, 0);
    std::vector<uint8_t> bits;
    bits.reserve(size_t(width) * size_t(height) * 4);
    // The source is read pixel by pixel into a 32-bit top-down copy. Points outside the source
    // bitmap are white, and a one-bit source maps set bits to the background colour and clear bits
    // to the text colour.
    for (int row = 0; row < height; ++row)
    {
        for (int col = 0; col < width; ++col)
        {
            int px = left + col, py = top + row;
            COLORREF c = RGB(255, 255, 255);
            if (px >= 0 && py >= 0 && px < s.width && py < s.height)
            {
                uint32_t v = ReadPixel(s, px, py);
                c = s.bpp == 1 ? (v ? back : text) : DeviceToColour(s, v);
            }
            bits.push_back(GetBValue(c));
            bits.push_back(GetGValue(c));
            bits.push_back(GetRValue(c));
            bits.push_back(0);
        }
    }
    // A plain transfer copies one to one, so whenever the pixels taken differ from the logical
    // extent the record becomes a stretch with the source size added, which makes the fixed part
    // 108 bytes instead of 100.
    bool asStretch = stretch || std::abs(w) != width || std::abs(h) != height;
    uint32_t fixedBytes = asStretch ? 108 : 100;
    Put32(body, 0); // xSrc
    Put32(body, 0); // ySrc
    for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
        PutFloat(body, f);
    Put32(body, back);
    Put32(body, DIB_RGB_COLORS);
    Put32(body, fixedBytes);
    // Offsets from the record start: the header comes right after the fixed part and the bits
    // right after the header.
    Put32(body, uint32_t(info.size()));
    Put32(body, fixedBytes + uint32_t(info.size()));
    Put32(body, uint32_t(bits.size()));
    if (asStretch)
    {
        Put32(body, uint32_t(width));
        Put32(body, uint32_t(height));
    }
    body.insert(body.end(), info.begin(), info.end());
    body.insert(body.end(), bits.begin(), bits.end());
    dc.m_record->Emit(asStretch ? EMR_STRETCHBLT : EMR_BITBLT, body);
    return true;
}

bool RecordStretchDib(Dc& dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                      const BITMAPINFO* bmi, UINT usage, DWORD rop)
{
    DibParts parts;
    auto* info = reinterpret_cast<const uint8_t*>(bmi);
    // The header is read in place; the stand-in's structure has the published layout.
    uint64_t available = 40 + 256 * 4 + 12;
    // The header is measured from the caller's structure and the bit bytes are worked out from it;
    // bits larger than the largest metafile refuse the call.
    if (!MeasureDib(info, available, usage, parts) || parts.bitsBytes > kMaxMetafileBytes)
    {
        Log("no record for this DIB", "StretchDIBits");
        return false;
    }
    if (!CopyLikeRop(uint8_t(rop >> 16)))
        dc.m_record->rasterOps = true;
    Include(dc, x, y);
    Include(dc, double(x) + w, double(y) + h);
    BasedRecord based(dc);
    std::vector<uint8_t> body;
    PutRect(body, 0, 0, -1, -1);
    uint32_t fixedBytes = 80;
    // The header is padded to 4, so the bits start aligned at 80 plus the padded size.
    uint32_t infoBytes = (parts.headerBytes + 3) / 4 * 4;
    for (int32_t v : {x, y, sx, sy, sw, sh})
        Put32(body, uint32_t(v));
    Put32(body, fixedBytes);
    Put32(body, parts.headerBytes);
    Put32(body, fixedBytes + infoBytes);
    Put32(body, uint32_t(parts.bitsBytes));
    Put32(body, usage);
    Put32(body, rop);
    Put32(body, uint32_t(w));
    Put32(body, uint32_t(h));
    body.insert(body.end(), info, info + parts.headerBytes);
    Pad4(body);
    auto* data = static_cast<const uint8_t*>(bits);
    body.insert(body.end(), data, data + parts.bitsBytes);
    dc.m_record->Emit(EMR_STRETCHDIBITS, body);
    return true;
}

std::vector<uint8_t> FinishRecording(Dc& dc, bool* rasterOps)
{
    MetaRecorder& m = *dc.m_record;
    // Selections still waiting are written first, so they come before the end record.
    m.WriteWaitingSelects();
    if (rasterOps)
        *rasterOps = m.rasterOps;
    int devW = std::max(1, dc.Caps(HORZRES)), devH = std::max(1, dc.Caps(VERTRES));
    int mmW = std::max(1, dc.Caps(HORZSIZE)), mmH = std::max(1, dc.Caps(VERTSIZE));
    // Bounds of 0, 0, -1, -1 mark a recording that drew nothing.
    RECT bounds = m.haveBounds ? RECT{m.left, m.top, m.right, m.bottom} : RECT{0, 0, -1, -1};
    RECT frame = m.frame;
    if (!m.frameGiven)
    {
        // From the bounds, in 0.01 mm; playback turns it back into the same pixels.
        double kx = mmW * 100.0 / devW, ky = mmH * 100.0 / devH;
        frame = m.haveBounds ? RECT{LONG(std::lround(bounds.left * kx)), LONG(std::lround(bounds.top * ky)),
                                    LONG(std::lround((bounds.right + 1) * kx)),
                                    LONG(std::lround((bounds.bottom + 1) * ky))}
                             : RECT{0, 0, 0, 0};
    }
    const std::vector<uint8_t> description = DescriptionBytes(m.description);
    // The header goes into the room kept for it at the records' front, and
    // the records become the metafile's bytes without a copy.
    std::vector<uint8_t> out;
    uint32_t headerSize = kHeaderBytes + uint32_t(description.size());
    // The records already include the header's room; the 20 bytes are the end record added below.
    uint32_t total = uint32_t(m.records.size()) + 20;
    out.reserve(headerSize);
    Put32(out, EMR_HEADER);
    Put32(out, headerSize);
    PutRect(out, bounds.left, bounds.top, bounds.right, bounds.bottom);
    PutRect(out, frame.left, frame.top, frame.right, frame.bottom);
    Put32(out, ENHMETA_SIGNATURE);
    Put32(out, 0x10000);
    Put32(out, total);
    // The header and the end record are records too, hence + 2; the handle count is the number of
    // slots ever used, index 0 included.
    Put32(out, m.count + 2);
    Put16(out, uint16_t(m.slots.size()));
    Put16(out, 0);
    // The description length counts 16-bit units including the two zeros, and it sits right after
    // the fixed 108-byte header.
    Put32(out, m.description.empty() ? 0 : uint32_t(m.description.size() + 2));
    Put32(out, m.description.empty() ? 0 : kHeaderBytes);
    Put32(out, 0);
    Put32(out, uint32_t(devW));
    Put32(out, uint32_t(devH));
    Put32(out, uint32_t(mmW));
    Put32(out, uint32_t(mmH));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    // The micrometre size is the millimetre size times 1000.
    Put32(out, uint32_t(mmW * 1000));
    Put32(out, uint32_t(mmH * 1000));
    out.insert(out.end(), description.begin(), description.end());
    std::memcpy(m.records.data(), out.data(), headerSize);
    out = std::move(m.records);
    // The end record: type, a size of 20, no palette entries, their offset 16, and its own size
    // again as the last field.
    Put32(out, EMR_EOF);
    Put32(out, 20);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 20);
    // The recorder is destroyed here, so the context no longer records after this call.
    dc.m_record.reset();
    return out;
}

// Metafiles and their checks.

struct EnhMetaFile : Object
{
    EnhMetaFile() : Object(OBJ_ENHMETAFILE) {}
    std::vector<uint8_t> bytes;
};

namespace
{

EnhMetaFile* LookupMetafile(HENHMETAFILE h)
{
    // Null when the handle names nothing or names an object of another type.
    return LookupAs<EnhMetaFile>(h, OBJ_ENHMETAFILE);
}

HENHMETAFILE NewMetafile(std::vector<uint8_t> bytes)
{
    // Takes the bytes as they are, without any check, and registers the object behind a new
    // handle.
    auto* m = new EnhMetaFile;
    m->bytes = std::move(bytes);
    Register(m);
    return static_cast<HENHMETAFILE>(ToHandle(m));
}

bool IsCreate(uint32_t type)
{
    return type == EMR_CREATEPEN || type == EMR_EXTCREATEPEN || type == EMR_CREATEBRUSHINDIRECT ||
           type == EMR_EXTCREATEFONTINDIRECTW || type == EMR_CREATEPALETTE;
}

bool ValidStock(uint32_t index)
{
    // The stock bit is masked off before the number is compared.
    uint32_t i = index & ~kStockBit;
    return i <= DC_PEN && i != 9;
}

// A DIB inside a record: header and bits where the record says, each inside it.
bool CheckDib(const uint8_t* r, uint32_t size, uint32_t offInfo, uint32_t infoBytes, uint32_t offBits,
              uint32_t bitsBytes, UINT usage, uint32_t fixedBytes, std::string& why)
{
    // Sums are taken in 64 bits, so an offset near the top of the 32-bit range cannot wrap round
    // into the record.
    if (uint64_t(offInfo) < fixedBytes || uint64_t(offInfo) + infoBytes > size || uint64_t(offBits) < fixedBytes ||
        uint64_t(offBits) + bitsBytes > size)
    {
        why = "a bitmap beyond its record";
        return false;
    }
    DibParts parts;
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)
    {
        why = "a bitmap of unknown colour use";
        return false;
    }
    if (!MeasureDib(r + offInfo, infoBytes, usage, parts))
    {
        why = "a bitmap header that does not hold";
        return false;
    }
    if (parts.bitsBytes > bitsBytes)
    {
        why = "bitmap bits shorter than the bitmap";
        return false;
    }
    return true;
}

// The fields of one record against its size. Handle indices are checked by the caller.
bool CheckRecord(const uint8_t* r, uint32_t size, std::string& why)
{
    // Each type needs its fixed fields inside the record, and each count it carries must fit too.
    // A 16-bit polyline of 3 points needs 28 + 12 = 40 bytes. Counts are multiplied in 64 bits so
    // they cannot wrap. Types not listed pass here and are skipped at playback.
    uint32_t type = Get32(r);
    auto least = [&](uint64_t bytes)
    {
        if (size >= bytes)
            return true;
        why = "a record shorter than its fields";
        return false;
    };
    switch (type)
    {
        case EMR_SAVEDC:
        case EMR_REALIZEPALETTE:
        case EMR_BEGINPATH:
        case EMR_ENDPATH:
        case EMR_CLOSEFIGURE:
        case EMR_ABORTPATH:
            return true;
        case EMR_FILLPATH:
        case EMR_STROKEPATH:
        case EMR_STROKEANDFILLPATH:
            return least(24);
        case EMR_SELECTCLIPPATH:
            return least(12);
        case EMR_POLYBEZIER16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16:
        case EMR_POLYDRAW16:
        {
            if (!least(28))
                return false;
            uint64_t n = Get32(r + 24);
            return least(28 + n * (type == EMR_POLYDRAW16 ? 5 : 4));
        }
        case EMR_SETMAPMODE:
        case EMR_SETBKMODE:
        case EMR_SETPOLYFILLMODE:
        case EMR_SETROP2:
        case EMR_SETSTRETCHBLTMODE:
        case EMR_SETTEXTALIGN:
        case EMR_SETTEXTCOLOR:
        case EMR_SETBKCOLOR:
        case EMR_RESTOREDC:
        case EMR_SELECTOBJECT:
        case EMR_DELETEOBJECT:
        case EMR_SELECTPALETTE:
            return least(12);
        case EMR_SETWINDOWEXTEX:
        case EMR_SETWINDOWORGEX:
        case EMR_SETVIEWPORTEXTEX:
        case EMR_SETVIEWPORTORGEX:
        case EMR_SETBRUSHORGEX:
        case EMR_MOVETOEX:
        case EMR_LINETO:
            return least(16);
        case EMR_INTERSECTCLIPRECT:
        case EMR_RECTANGLE:
        case EMR_ELLIPSE:
        case EMR_CREATEBRUSHINDIRECT:
            return least(24);
        case EMR_CREATEPEN:
            return least(28);
        case EMR_SETWORLDTRANSFORM:
            return least(32);
        case EMR_MODIFYWORLDTRANSFORM:
            return least(36);
        case EMR_ARC:
        case EMR_PIE:
            return least(40);
        case EMR_EOF:
            return least(20);
        case EMR_EXTCREATEFONTINDIRECTW:
            return least(12 + 92);
        case EMR_CREATEPALETTE:
        {
            if (!least(16))
                return false;
            // Between 1 and 1024 palette entries, at four bytes each.
            uint32_t n = Get16(r + 14);
            if (n == 0 || n > 1024)
            {
                why = "a palette of no or too many entries";
                return false;
            }
            return least(16 + 4ull * n);
        }
        case EMR_EXTCREATEPEN:
        {
            if (!least(52))
                return false;
            // At most 16 style entries, at four bytes each after the 52 fixed bytes.
            uint32_t n = Get32(r + 48);
            if (n > 16)
            {
                why = "a pen of too many style entries";
                return false;
            }
            return least(52 + 4ull * n);
        }
        case EMR_POLYLINE16:
        case EMR_POLYGON16:
        case EMR_POLYLINE:
        case EMR_POLYGON:
        {
            if (!least(28))
                return false;
            uint64_t n = Get32(r + 24);
            uint64_t each = (type == EMR_POLYLINE16 || type == EMR_POLYGON16) ? 4 : 8;
            return least(28 + n * each);
        }
        case EMR_POLYPOLYGON16:
        case EMR_POLYPOLYGON:
        {
            if (!least(32))
                return false;
            // Each polygon count must be present, and the counts must add up to the number of
            // points, which is read next.
            uint64_t polys = Get32(r + 24), points = Get32(r + 28);
            uint64_t each = type == EMR_POLYPOLYGON16 ? 4 : 8;
            if (!least(32 + polys * 4 + points * each))
                return false;
            uint64_t sum = 0;
            for (uint64_t i = 0; i < polys; ++i)
                sum += Get32(r + 32 + i * 4);
            if (sum != points)
            {
                why = "polygon counts that do not add up to the points";
                return false;
            }
            return true;
        }
        case EMR_EXTSELECTCLIPRGN:
        {
            if (!least(16))
                return false;
            uint64_t bytes = Get32(r + 8);
            if (!least(16 + bytes))
                return false;
            if (bytes == 0)
                return true;
            // Region data must start with a 32-byte header of rectangle type, and the rectangles
            // it counts must fit in the given size.
            if (bytes < 32 || Get32(r + 16) != 32 || Get32(r + 20) != RDH_RECTANGLES ||
                32 + 16ull * Get32(r + 24) > bytes)
            {
                why = "clip region data that does not hold";
                return false;
            }
            return true;
        }
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        {
            uint32_t fixed = type == EMR_BITBLT ? 100 : 108;
            if (!least(fixed))
                return false;
            // The bitmap's fields sit at the same offsets in both transfer forms; zero info and
            // bit sizes mean a pattern fill with nothing to check.
            uint32_t offInfo = Get32(r + 84), infoBytes = Get32(r + 88), offBits = Get32(r + 92),
                     bitsBytes = Get32(r + 96);
            if (infoBytes == 0 && bitsBytes == 0)
                return true;
            return CheckDib(r, size, offInfo, infoBytes, offBits, bitsBytes, Get32(r + 80), fixed, why);
        }
        case EMR_STRETCHDIBITS:
        {
            if (!least(80))
                return false;
            return CheckDib(r, size, Get32(r + 48), Get32(r + 52), Get32(r + 56), Get32(r + 60), Get32(r + 64), 80,
                            why);
        }
        case EMR_EXTTEXTOUTW:
        {
            if (!least(76))
                return false;
            uint64_t n = Get32(r + 44), offString = Get32(r + 48), options = Get32(r + 52),
                     offDx = Get32(r + 72);
            // The text and its advances must lie after the fixed 76 bytes and inside the record,
            // with two values a character under ETO_PDY.
            if (offString < 76 || offString + 2 * n > size)
            {
                why = "text beyond its record";
                return false;
            }
            if (offDx && (offDx < 76 || offDx + 4 * n * ((options & ETO_PDY) ? 2 : 1) > size))
            {
                why = "character advances beyond their record";
                return false;
            }
            return true;
        }
        default:
            return true; // skipped at playback
    }
}

// Handle indices of one record against the live objects of a playback.
bool CheckHandles(const uint8_t* r, const std::vector<bool>& live, std::string& why)
{
    // A create record may name any index from 1 below the handle count, even one in use, because
    // Store replaces it. A selection or deletion must name a known stock object or an index
    // created earlier and not yet deleted.
    uint32_t type = Get32(r);
    if (IsCreate(type))
    {
        uint32_t index = Get32(r + 8);
        if (index == 0 || index >= live.size())
        {
            why = "an object index beyond the handle count";
            return false;
        }
        return true;
    }
    if (type == EMR_SELECTOBJECT || type == EMR_DELETEOBJECT || type == EMR_SELECTPALETTE)
    {
        uint32_t index = Get32(r + 8);
        if (index & kStockBit)
        {
            if (!ValidStock(index))
            {
                why = "an unknown stock object";
                return false;
            }
            return true;
        }
        if (index == 0 || index >= live.size() || !live[index])
        {
            why = "an object index that names no object";
            return false;
        }
    }
    return true;
}

// The whole metafile: header, every record inside the file and sound, and
// the end record last.
bool CheckMetafile(const uint8_t* data, size_t size, std::string& why)
{
    // The file must be at least 88 bytes and no larger than kMaxMetafileBytes. Its recorded total
    // must lie inside the file and leave room for the header and a 20-byte end record.
    if (size < 88 || size > kMaxMetafileBytes)
    {
        why = "not the size of a metafile";
        return false;
    }
    uint32_t headerSize = Get32(data + 4);
    if (Get32(data) != EMR_HEADER || Get32(data + 40) != ENHMETA_SIGNATURE)
    {
        why = "no metafile header";
        return false;
    }
    uint32_t total = Get32(data + 48);
    if (headerSize < 88 || headerSize % 4 || headerSize > size || total > size || total < headerSize + 20)
    {
        why = "header sizes beyond the file";
        return false;
    }
    uint32_t handles = Get16(data + 56);
    if (handles == 0 || handles > kMaxHandles)
    {
        why = "a handle count out of bounds";
        return false;
    }
    uint64_t descriptionChars = Get32(data + 60), descriptionAt = Get32(data + 64);
    // The description, at two bytes a character, must lie inside the header after its first 88
    // bytes.
    if (descriptionChars && (descriptionAt < 88 || descriptionAt + 2 * descriptionChars > headerSize))
    {
        why = "a description beyond the header";
        return false;
    }
    // The live table follows creations and deletions in file order, so a record naming an object
    // deleted earlier is refused.
    std::vector<bool> live(handles, false);
    uint32_t at = headerSize;
    while (true)
    {
        if (uint64_t(at) + 8 > total)
        {
            why = "no end record";
            return false;
        }
        uint32_t type = Get32(data + at), recordSize = Get32(data + at + 4);
        if (recordSize < 8 || recordSize % 4 || uint64_t(at) + recordSize > total)
        {
            why = "a record of a wrong size";
            return false;
        }
        const uint8_t* r = data + at;
        // A header anywhere after the first is refused, and so is any record that fails its fields
        // or names a dead object.
        if (type == EMR_HEADER || !CheckRecord(r, recordSize, why) || !CheckHandles(r, live, why))
        {
            if (type == EMR_HEADER)
                why = "a second header";
            return false;
        }
        if (IsCreate(type))
            live[Get32(r + 8)] = true;
        else if (type == EMR_DELETEOBJECT && !(Get32(r + 8) & kStockBit))
            live[Get32(r + 8)] = false;
        at += recordSize;
        if (type == EMR_EOF)
        {
            // The walk succeeds only when the end record finishes exactly at the recorded total.
            if (at != total)
            {
                why = "records after the end record";
                return false;
            }
            return true;
        }
    }
}

HENHMETAFILE CheckedMetafile(std::vector<uint8_t> bytes)
{
    std::string why;
    if (!CheckMetafile(bytes.data(), bytes.size(), why))
    {
        Log("refused", why.c_str());
        return nullptr;
    }
    // Bytes after the recorded total are dropped before the metafile is made.
    bytes.resize(Get32(bytes.data() + 48));
    return NewMetafile(std::move(bytes));
}

// A new scratch file beside path, made exclusively (never a file or a link
// found there): its descriptor and name, or -1.
int MakeScratch(const std::string& path, std::string& scratch)
{
    // The name gets a random value and a serial number in hex. O_EXCL and O_NOFOLLOW refuse any
    // file or link already there. Only a name that exists already is retried, up to 100 times; any
    // other failure returns -1 at once, with errno set.
    static std::atomic<unsigned> serial{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".partial-%x%x", random(), serial++);
        scratch = path + suffix;
        int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteWhole(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = StandInNameToFileSystem(name);
    // Written beside and moved over, so that a failed write leaves the old
    // file whole; the new file keeps the old one's mode.
    std::string scratch;
    int fd = MakeScratch(path, scratch);
    if (fd < 0)
        return false;
    struct stat old;
    // The old mode is copied only when a regular file is there; no file, or something else in its
    // place, leaves the new file's own mode.
    bool written =
        ::lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || ::fchmod(fd, old.st_mode & 07777) == 0;
    // An interrupted write is retried; a write that returns 0 or fails stops the loop, and a
    // failed close also counts as a failed write.
    for (size_t at = 0; written && at < bytes.size();)
    {
        ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        at += written ? size_t(n) : 0;
    }
    written = ::close(fd) == 0 && written;
    // The rename replaces the old file in one step; on any failure the scratch file is removed and
    // the old file stays as it was.
    if (!written || std::rename(scratch.c_str(), path.c_str()) != 0)
    {
        ::unlink(scratch.c_str());
        return false;
    }
    return true;
}

} // namespace

// Takes recorded bytes as they are, without CheckMetafile.
HENHMETAFILE MetafileFromBytes(std::vector<uint8_t> bytes)
{
    // Our own recordings: no bound on their size, which is the pages'.
    return NewMetafile(std::move(bytes));
}

const std::vector<uint8_t>* MetafileBytes(HENHMETAFILE h)
{
    EnhMetaFile* m = LookupMetafile(h);
    // The pointer stays valid only until the metafile is deleted.
    return m ? &m->bytes : nullptr;
}

// Playback.

namespace
{

HGDIOBJ Named(HANDLETABLE* table, UINT handles, uint32_t index)
{
    // Stock names go to GetStockObject; an index of 0 or beyond the table gives null, and an index
    // in range gives the table entry, which may be null.
    if (index & kStockBit)
        return ValidStock(index) ? GetStockObject(int(index & ~kStockBit)) : nullptr;
    if (index == 0 || index >= handles)
        return nullptr;
    return table->objectHandle[index];
}

void Store(HANDLETABLE* table, UINT handles, uint32_t index, HGDIOBJ object)
{
    // A created object with no valid index is deleted at once, and an object already at the index
    // is deleted before being replaced, so none of them leaks.
    if (index == 0 || index >= handles)
    {
        if (object)
            DeleteObject(object);
        return;
    }
    if (table->objectHandle[index])
        DeleteObject(table->objectHandle[index]);
    table->objectHandle[index] = object;
}

std::vector<POINT> ReadPoints(const uint8_t* p, size_t count, bool small)
{
    std::vector<POINT> pts(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Small points are sign-extended from 16 bits: 0xFFFF reads as -1.
        if (small)
            pts[i] = {int16_t(Get16(p + 4 * i)), int16_t(Get16(p + 4 * i + 2))};
        else
            pts[i] = {GetI32(p + 8 * i), GetI32(p + 8 * i + 4)};
    }
    return pts;
}

XFORM ReadXform(const uint8_t* p)
{
    return XFORM{GetFloat(p), GetFloat(p + 4), GetFloat(p + 8), GetFloat(p + 12), GetFloat(p + 16), GetFloat(p + 20)};
}

// The header and bits of a record's bitmap, copied so that they are aligned
// as the structures need, whatever offsets the file gave.
struct AlignedDib
{
    std::vector<uint32_t> info;
    std::vector<uint32_t> bits;
    // Both copies are zero-filled: the header buffer is never smaller than a BITMAPINFO, and the
    // bits get one spare word, so reads past the header's first colour or the last row's end stay
    // inside the buffers.
    AlignedDib(const uint8_t* r, uint32_t offInfo, uint32_t infoBytes, uint32_t offBits, uint32_t bitsBytes)
        : info((std::max<uint32_t>(infoBytes, sizeof(BITMAPINFO)) + 3) / 4), bits((bitsBytes + 3) / 4 + 1)
    {
        std::memcpy(info.data(), r + offInfo, infoBytes);
        std::memcpy(bits.data(), r + offBits, bitsBytes);
    }
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// A bitmap of a record drawn with StretchDIBits; source rows counted from the top.
void PlayDib(HDC hdc, const uint8_t* r, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
             uint32_t offInfo, uint32_t infoBytes, uint32_t offBits, uint32_t bitsBytes, UINT usage, DWORD rop)
{
    AlignedDib dib(r, offInfo, infoBytes, offBits, bitsBytes);
    // Records count source rows from the top; for a bottom-up bitmap the row is flipped: height
    // 100, sy 10 and sh 20 give 70.
    int32_t height = GetI32(r + offInfo + 8);
    if (height > 0)
        sy = height - sy - sh;
    StretchDIBits(hdc, x, y, w, h, sx, sy, sw, sh, dib.bits.data(), dib.Info(), usage, rop);
}

void PlayText(HDC hdc, Dc& dc, const uint8_t* r, uint32_t size)
{
    (void)size;
    // Any mode value other than advanced plays as compatible.
    int mode = GetI32(r + 24) == GM_ADVANCED ? GM_ADVANCED : GM_COMPATIBLE;
    uint32_t n = Get32(r + 44), offString = Get32(r + 48), options = Get32(r + 52), offDx = Get32(r + 72);
    RECT rc{GetI32(r + 56), GetI32(r + 60), GetI32(r + 64), GetI32(r + 68)};
    std::wstring text(n, L' ');
    for (uint32_t i = 0; i < n; ++i)
        text[i] = wchar_t(Get16(r + offString + 2 * i));
    std::vector<INT> dx;
    if (offDx)
    {
        uint32_t count = n * ((options & ETO_PDY) ? 2 : 1);
        dx.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            dx[i] = GetI32(r + offDx + 4 * i);
    }
    // Text keeps the graphics mode it was recorded in.
    int before = dc.m_state.graphicsMode;
    dc.m_state.graphicsMode = mode;
    // The rectangle is passed only when the options opaque or clip with it.
    ExtTextOutW(hdc, GetI32(r + 36), GetI32(r + 40), options, (options & (ETO_OPAQUE | ETO_CLIPPED)) ? &rc : nullptr,
                text.c_str(), n, offDx ? dx.data() : nullptr);
    dc.m_state.graphicsMode = before;
}

void PlayClip(HDC hdc, Dc& dc, const uint8_t* r)
{
    uint32_t bytes = Get32(r + 8);
    int mode = GetI32(r + 12);
    // Zero region bytes reset the clip only under RGN_COPY; every other mode leaves it as it is.
    if (bytes == 0)
    {
        if (mode == RGN_COPY)
            ExtSelectClipRgn(hdc, nullptr, RGN_COPY);
        return;
    }
    // Device pixels of the metafile into this context's.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    uint32_t n = Get32(r + 24);
    for (uint32_t i = 0; i < n; ++i)
    {
        // Each rectangle's four corners are mapped through the play base, and their extremes make
        // a device box; the boxes are joined into one region that is applied with the record's
        // mode.
        const uint8_t* box = r + 16 + 32 + 16 * i;
        double xs[2] = {double(GetI32(box)), double(GetI32(box + 8))};
        double ys[2] = {double(GetI32(box + 4)), double(GetI32(box + 12))};
        double l = 1e18, t = 1e18, rr = -1e18, b = -1e18;
        for (double px : xs)
        {
            for (double py : ys)
            {
                double ox, oy;
                dc.m_playBase.Apply(px, py, ox, oy);
                l = std::min(l, ox), t = std::min(t, oy), rr = std::max(rr, ox), b = std::max(b, oy);
            }
        }
        HRGN piece = CreateRectRgn(RoundToInt(l), RoundToInt(t), RoundToInt(rr), RoundToInt(b));
        CombineRgn(region, region, piece, RGN_OR);
        DeleteObject(piece);
    }
    ExtSelectClipRgn(hdc, region, mode);
    DeleteObject(region);
}

// A transfer's source rectangle within 2^28 pixels of the origin, so that
// working it out against its bitmap cannot overflow; others are skipped.
bool SourceInReach(const uint8_t* r, uint32_t type)
{
    // The fields checked are the destination origin and the source origin for STRETCHDIBITS, and
    // the source origin and destination size for the blits, plus the source size of a stretch. Any
    // value of 2^28 (268435456) or more in size skips the record.
    std::vector<int32_t> values;
    if (type == EMR_STRETCHDIBITS)
        values = {GetI32(r + 24), GetI32(r + 28), GetI32(r + 32), GetI32(r + 36)};
    else
    {
        values = {GetI32(r + 44), GetI32(r + 48), GetI32(r + 32), GetI32(r + 36)};
        if (type == EMR_STRETCHBLT)
            values.insert(values.end(), {GetI32(r + 100), GetI32(r + 104)});
    }
    for (int32_t v : values)
    {
        if (v <= -(1 << 28) || v >= (1 << 28))
        {
            Log("transfer skipped", "a source beyond reach");
            return false;
        }
    }
    return true;
}

bool PlayOne(HDC hdc, HANDLETABLE* table, const uint8_t* r, uint32_t size, UINT handles)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return false;
    uint32_t type = Get32(r);
    // v(i) reads the i-th signed 32-bit field after the type and size.
    auto v = [&](int i) { return GetI32(r + 8 + 4 * i); };
    switch (type)
    {
        case EMR_HEADER:
        case EMR_EOF:
            return true;
        case EMR_SETMAPMODE:
            return SetMapMode(hdc, v(0)) != 0;
        case EMR_SETWINDOWEXTEX:
            return SetWindowExtEx(hdc, v(0), v(1), nullptr);
        case EMR_SETWINDOWORGEX:
            return SetWindowOrgEx(hdc, v(0), v(1), nullptr);
        case EMR_SETVIEWPORTEXTEX:
            return SetViewportExtEx(hdc, v(0), v(1), nullptr);
        case EMR_SETVIEWPORTORGEX:
            return SetViewportOrgEx(hdc, v(0), v(1), nullptr);
        case EMR_SETBRUSHORGEX:
            return SetBrushOrgEx(hdc, v(0), v(1), nullptr);
        case EMR_SETBKMODE:
            return SetBkMode(hdc, v(0)) != 0;
        case EMR_SETBKCOLOR:
            return SetBkColor(hdc, COLORREF(v(0))) != CLR_INVALID;
        case EMR_SETTEXTCOLOR:
            return SetTextColor(hdc, COLORREF(v(0))) != CLR_INVALID;
        case EMR_SETTEXTALIGN:
            return SetTextAlign(hdc, UINT(v(0))) != UINT(GDI_ERROR);
        case EMR_SETPOLYFILLMODE:
            return SetPolyFillMode(hdc, v(0)) != 0;
        case EMR_SETROP2:
            return SetROP2(hdc, v(0)) != 0;
        case EMR_SETSTRETCHBLTMODE:
            return SetStretchBltMode(hdc, v(0)) != 0;
        case EMR_SETWORLDTRANSFORM:
        {
            XFORM x = ReadXform(r + 8);
            dc->m_state.graphicsMode = GM_ADVANCED;
            return SetWorldTransform(hdc, &x);
        }
        case EMR_MODIFYWORLDTRANSFORM:
        {
            XFORM x = ReadXform(r + 8);
            dc->m_state.graphicsMode = GM_ADVANCED;
            return ModifyWorldTransform(hdc, &x, DWORD(v(6)));
        }
        case EMR_SAVEDC:
            return SaveDC(hdc) != 0;
        case EMR_RESTOREDC:
        {
            int64_t depth = int64_t(dc->m_saved.size());
            int64_t n = v(0);
            // A negative level counts back from the current depth and a positive one up from the
            // playback floor: depth 5 with -1 gives 5, and a floor of 3 with 1 gives 4. Levels at
            // or below the floor are refused, so a metafile cannot restore past the save its
            // playback made.
            int64_t level = n < 0 ? depth + 1 + n : dc->m_playFloor + n;
            if (level <= dc->m_playFloor || level > depth)
                return false;
            return RestoreDC(hdc, int(level));
        }
        case EMR_INTERSECTCLIPRECT:
            return IntersectClipRect(hdc, v(0), v(1), v(2), v(3)) != ERROR;
        case EMR_EXTSELECTCLIPRGN:
            PlayClip(hdc, *dc, r);
            return true;
        case EMR_SELECTOBJECT:
        {
            HGDIOBJ object = Named(table, handles, Get32(r + 8));
            return object && SelectObject(hdc, object);
        }
        case EMR_DELETEOBJECT:
        {
            uint32_t index = Get32(r + 8);
            // Stock and out-of-range indices are ignored and count as success; the entry is
            // cleared before the delete, so a later selection finds nothing there.
            if ((index & kStockBit) || index == 0 || index >= handles)
                return true;
            HGDIOBJ object = table->objectHandle[index];
            table->objectHandle[index] = nullptr;
            return object && DeleteObject(object);
        }
        case EMR_CREATEPEN:
        {
            // The fields after the index are style, x width, y width and colour; the y width is
            // not used.
            HPEN pen = CreatePen(v(1), v(2), COLORREF(v(4)));
            Store(table, handles, Get32(r + 8), pen);
            return pen != nullptr;
        }
        case EMR_EXTCREATEPEN:
        {
            UINT brushStyle = UINT(v(7));
            if (brushStyle != BS_SOLID && brushStyle != BS_NULL && brushStyle != BS_HATCHED)
                return false;
            LOGBRUSH lb{brushStyle, COLORREF(v(8)), ULONG_PTR(uint32_t(v(9)))};
            DWORD n = DWORD(v(10));
            // CheckRecord has limited n to 16, read from offset 52.
            std::vector<DWORD> styles(n);
            for (DWORD i = 0; i < n; ++i)
                styles[i] = Get32(r + 52 + 4 * i);
            HPEN pen = ExtCreatePen(DWORD(v(5)), DWORD(v(6)), &lb, n, n ? styles.data() : nullptr);
            Store(table, handles, Get32(r + 8), pen);
            return pen != nullptr;
        }
        case EMR_CREATEBRUSHINDIRECT:
        {
            // Only the kinds whose third field is no handle.
            UINT style = UINT(v(1));
            if (style != BS_SOLID && style != BS_NULL && style != BS_HATCHED)
                return false;
            LOGBRUSH lb{style, COLORREF(v(2)), ULONG_PTR(uint32_t(v(3)))};
            HBRUSH brush = CreateBrushIndirect(&lb);
            Store(table, handles, Get32(r + 8), brush);
            return brush != nullptr;
        }
        case EMR_EXTCREATEFONTINDIRECTW:
        {
            const uint8_t* p = r + 12;
            LOGFONTW lf{};
            lf.lfHeight = GetI32(p);
            lf.lfWidth = GetI32(p + 4);
            lf.lfEscapement = GetI32(p + 8);
            lf.lfOrientation = GetI32(p + 12);
            lf.lfWeight = GetI32(p + 16);
            lf.lfItalic = p[20];
            lf.lfUnderline = p[21];
            lf.lfStrikeOut = p[22];
            lf.lfCharSet = p[23];
            lf.lfOutPrecision = p[24];
            lf.lfClipPrecision = p[25];
            lf.lfQuality = p[26];
            lf.lfPitchAndFamily = p[27];
            // Only LF_FACESIZE - 1 units are copied into the zeroed structure, so the face always
            // ends with a zero.
            for (int i = 0; i < LF_FACESIZE - 1; ++i)
                lf.lfFaceName[i] = WCHAR(Get16(p + 28 + 2 * i));
            HFONT font = CreateFontIndirectW(&lf);
            Store(table, handles, Get32(r + 8), font);
            return font != nullptr;
        }
        case EMR_CREATEPALETTE:
        {
            uint32_t n = Get16(r + 14);
            // The buffer holds the structure's own entry plus n more, so all n entries fit.
            std::vector<uint8_t> storage(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
            auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
            lp->palVersion = 0x300;
            lp->palNumEntries = WORD(n);
            for (uint32_t i = 0; i < n; ++i)
                lp->palPalEntry[i] = {r[16 + 4 * i], r[17 + 4 * i], r[18 + 4 * i], r[19 + 4 * i]};
            HPALETTE palette = CreatePalette(lp);
            Store(table, handles, Get32(r + 8), palette);
            return palette != nullptr;
        }
        case EMR_SELECTPALETTE:
        {
            HGDIOBJ palette = Named(table, handles, Get32(r + 8));
            return palette && SelectPalette(hdc, static_cast<HPALETTE>(palette), FALSE);
        }
        case EMR_REALIZEPALETTE:
            return RealizePalette(hdc) != UINT(GDI_ERROR);
        case EMR_BEGINPATH:
            return BeginPath(hdc);
        case EMR_ENDPATH:
            return EndPath(hdc);
        case EMR_CLOSEFIGURE:
            return CloseFigure(hdc);
        case EMR_ABORTPATH:
            return AbortPath(hdc);
        case EMR_FILLPATH:
            return FillPath(hdc);
        case EMR_STROKEPATH:
            return StrokePath(hdc);
        case EMR_STROKEANDFILLPATH:
            return StrokeAndFillPath(hdc);
        case EMR_SELECTCLIPPATH:
            return SelectClipPath(hdc, v(0));
        case EMR_POLYBEZIER16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16:
        case EMR_POLYDRAW16:
        {
            uint32_t n = Get32(r + 24);
            std::vector<POINT> pts = ReadPoints(r + 28, n, true);
            if (type == EMR_POLYBEZIER16)
                return PolyBezier(hdc, pts.data(), n);
            if (type == EMR_POLYBEZIERTO16)
                return PolyBezierTo(hdc, pts.data(), n);
            if (type == EMR_POLYLINETO16)
                return PolylineTo(hdc, pts.data(), n);
            if (n > uint32_t(INT32_MAX))
                return false;
            // Polydraw type bytes follow the points, one per point.
            return PolyDraw(hdc, pts.data(), r + 28 + 4 * size_t(n), int(n));
        }
        case EMR_MOVETOEX:
            return MoveToEx(hdc, v(0), v(1), nullptr);
        case EMR_LINETO:
            return LineTo(hdc, v(0), v(1));
        case EMR_POLYLINE16:
        case EMR_POLYGON16:
        case EMR_POLYLINE:
        case EMR_POLYGON:
        {
            bool small = type == EMR_POLYLINE16 || type == EMR_POLYGON16;
            std::vector<POINT> pts = ReadPoints(r + 28, Get32(r + 24), small);
            if (pts.size() > size_t(INT32_MAX))
                return false;
            if (type == EMR_POLYLINE16 || type == EMR_POLYLINE)
                return Polyline(hdc, pts.data(), int(pts.size()));
            return Polygon(hdc, pts.data(), int(pts.size()));
        }
        case EMR_POLYPOLYGON16:
        case EMR_POLYPOLYGON:
        {
            uint32_t polys = Get32(r + 24), points = Get32(r + 28);
            // Zero polygons, or counts beyond INT_MAX, fail; CheckRecord has already matched the
            // counts' sum to the points.
            if (polys == 0 || polys > uint32_t(INT32_MAX))
                return false;
            std::vector<INT> counts(polys);
            for (uint32_t i = 0; i < polys; ++i)
            {
                uint32_t c = Get32(r + 32 + 4 * i);
                if (c > uint32_t(INT32_MAX))
                    return false;
                counts[i] = INT(c);
            }
            std::vector<POINT> pts = ReadPoints(r + 32 + 4 * size_t(polys), points, type == EMR_POLYPOLYGON16);
            return PolyPolygon(hdc, pts.data(), counts.data(), int(polys));
        }
        case EMR_RECTANGLE:
            return Rectangle(hdc, v(0), v(1), v(2), v(3));
        case EMR_ELLIPSE:
            return Ellipse(hdc, v(0), v(1), v(2), v(3));
        case EMR_ARC:
            return Arc(hdc, v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7));
        case EMR_PIE:
            return Pie(hdc, v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7));
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        {
            if (!SourceInReach(r, type))
                return false;
            int x = v(4), y = v(5), w = v(6), h = v(7);
            DWORD rop = DWORD(v(8));
            uint32_t offInfo = Get32(r + 84), infoBytes = Get32(r + 88), offBits = Get32(r + 92),
                     bitsBytes = Get32(r + 96);
            // A transfer with no bitmap is a pattern fill.
            if (infoBytes == 0 && bitsBytes == 0)
                return PatBlt(hdc, x, y, w, h, rop);
            // A plain transfer takes a source the size of its destination.
            int sw = type == EMR_STRETCHBLT ? GetI32(r + 100) : std::abs(w);
            int sh = type == EMR_STRETCHBLT ? GetI32(r + 104) : std::abs(h);
            PlayDib(hdc, r, x, y, w, h, v(9), v(10), sw, sh, offInfo, infoBytes, offBits, bitsBytes,
                    UINT(Get32(r + 80)), rop);
            return true;
        }
        case EMR_STRETCHDIBITS:
        {
            if (!SourceInReach(r, type))
                return false;
            AlignedDib dib(r, Get32(r + 48), Get32(r + 52), Get32(r + 56), Get32(r + 60));
            // The destination size sits at 72 and 76, after the source fields, the offsets, the
            // usage and the operation.
            return StretchDIBits(hdc, v(4), v(5), GetI32(r + 72), GetI32(r + 76), v(6), v(7), v(8), v(9),
                                 dib.bits.data(), dib.Info(), Get32(r + 64), Get32(r + 68)) != 0;
        }
        case EMR_EXTTEXTOUTW:
            PlayText(hdc, *dc, r, size);
            return true;
        default:
        {
            char number[16];
            std::snprintf(number, sizeof number, "%u", type);
            Log("record skipped", number);
            return true;
        }
    }
}

// The player's view of a context between the start and the end of a playback.
struct Playback
{
    // Holds what playback changed: the destructor restores the save made at the start, puts back
    // the old base and floor, and deletes every object still in the table from index 1, but only
    // while the handle still names the same context.
    HDC hdc = nullptr;
    Dc* dc = nullptr;
    Matrix base;
    int floor = 0;
    int savedFloor = 0;
    std::vector<HGDIOBJ> table;

    ~Playback()
    {
        if (dc && LookupDc(hdc) == dc)
        {
            RestoreDC(hdc, floor);
            dc->m_playBase = base;
            dc->m_playFloor = savedFloor;
        }
        for (size_t i = 1; i < table.size(); ++i)
        {
            if (table[i])
                DeleteObject(table[i]);
        }
    }
};

// Maps the frame onto `rect` of the context and starts from the default state.
bool BeginPlayback(Playback& p, HDC hdc, const std::vector<uint8_t>& bytes, const RECT* rect)
{
    // The table has one entry per handle in the header; with no context the playback only
    // enumerates and touches no drawing state.
    p.table.assign(Get16(bytes.data() + 56), nullptr);
    p.hdc = hdc;
    if (!hdc)
        return true;
    Dc* dc = LookupDc(hdc);
    if (!dc || !rect)
        return false;
    const uint8_t* h = bytes.data();
    // The frame, in 0.01 mm, becomes pixels of the recording device by way of micrometres: a right
    // edge of 2100 on a 2480-pixel device 210000 micrometres wide gives 2100 * 10 * 2480 / 210000
    // = 248.
    double devW = std::max(1, GetI32(h + 72)), devH = std::max(1, GetI32(h + 76));
    double umW = GetI32(h + 80) * 1000.0, umH = GetI32(h + 84) * 1000.0;
    if (Get32(h + 4) >= 108 && GetI32(h + 100) > 0 && GetI32(h + 104) > 0)
    {
        umW = GetI32(h + 100);
        umH = GetI32(h + 104);
    }
    double fl = 0, ft = 0, fr = 0, fb = 0;
    if (umW > 0 && umH > 0)
    {
        fl = std::round(GetI32(h + 24) * 10.0 * devW / umW);
        ft = std::round(GetI32(h + 28) * 10.0 * devH / umH);
        fr = std::round(GetI32(h + 32) * 10.0 * devW / umW);
        fb = std::round(GetI32(h + 36) * 10.0 * devH / umH);
    }
    // An empty frame falls back to the device bounds, with their inclusive edges made exclusive,
    // and an empty bounds to a unit square.
    if (fr <= fl || fb <= ft)
    {
        fl = GetI32(h + 8), ft = GetI32(h + 12), fr = double(GetI32(h + 16)) + 1, fb = double(GetI32(h + 20)) + 1;
        if (fr <= fl || fb <= ft)
            fl = ft = 0, fr = fb = 1;
    }
    Matrix place;
    // place maps the frame onto the rectangle, and onto then adds the context's own
    // logical-to-device map.
    place.m11 = (double(rect->right) - rect->left) / (fr - fl);
    place.m22 = (double(rect->bottom) - rect->top) / (fb - ft);
    place.dx = rect->left - fl * place.m11;
    place.dy = rect->top - ft * place.m22;
    Matrix onto = place.Then(dc->LogicalToDevice());

    p.dc = dc;
    p.base = dc->m_playBase;
    p.savedFloor = dc->m_playFloor;
    // The save level becomes the floor that restore records cannot go below.
    p.floor = SaveDC(hdc);
    DcState& s = dc->m_state;
    // The state is reset to defaults, so records play the same whatever the context held before.
    s.mapMode = MM_TEXT;
    s.windowOrg = {0, 0};
    s.windowExt = {1, 1};
    s.viewportOrg = {0, 0};
    s.viewportExt = {1, 1};
    s.world = Matrix{};
    s.graphicsMode = GM_COMPATIBLE;
    s.bkColour = RGB(255, 255, 255);
    s.textColour = RGB(0, 0, 0);
    s.bkMode = OPAQUE;
    s.rop2 = R2_COPYPEN;
    s.polyFillMode = ALTERNATE;
    s.stretchMode = BLACKONWHITE;
    s.textAlign = TA_TOP | TA_LEFT | TA_NOUPDATECP;
    s.charExtra = 0;
    s.arcDirection = AD_COUNTERCLOCKWISE;
    s.position = {0, 0};
    s.brushOrg = {0, 0};
    SelectInto(s, StockObject(BLACK_PEN));
    SelectInto(s, StockObject(WHITE_BRUSH));
    SelectInto(s, StockObject(SYSTEM_FONT));
    dc->m_playBase = onto;
    dc->m_playFloor = p.floor;
    return true;
}

} // namespace

} // namespace gdi

using namespace gdi;

HDC CreateEnhMetaFileA(HDC reference, LPCSTR file, const RECT* frame, LPCSTR description)
{
    // A handle that names no context fails; without a reference the new context keeps its default
    // caps.
    Dc* ref = reference ? LookupDc(reference) : nullptr;
    if (reference && !ref)
        return nullptr;
    auto* dc = new Dc(DcKind::Metafile);
    if (ref)
        dc->m_caps = ref->m_caps;
    dc->m_caps[TECHNOLOGY] = DT_METAFILE;
    Register(dc);
    std::string text;
    // The description is two strings, each ended by a zero.
    if (description)
    {
        const char* p = description;
        // Joins at most two strings, each ended by a zero, and drops the last zero: "App\0Pic\0\0"
        // gives "App\0Pic".
        for (int part = 0; part < 2 && *p; ++part)
        {
            size_t n = std::strlen(p);
            text.append(p, n);
            text.push_back('\0');
            p += n + 1;
        }
        if (!text.empty())
            text.pop_back();
    }
    StartRecording(*dc, file ? file : "", frame, text);
    return static_cast<HDC>(ToHandle(dc));
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    if (!dc || dc->m_kind != DcKind::Metafile || !dc->m_record)
        return nullptr;
    std::string file = dc->m_record->file;
    std::vector<uint8_t> bytes = FinishRecording(*dc);
    // The context is destroyed before the file is written; a failed write returns null, and the
    // recorded bytes are lost.
    Destroy(dc);
    if (!file.empty() && !WriteWhole(file, bytes))
        return nullptr;
    return NewMetafile(std::move(bytes));
}

HENHMETAFILE GetEnhMetaFileA(LPCSTR file)
{
    if (!file)
        return nullptr;
    std::ifstream in(StandInNameToFileSystem(file), std::ios::binary);
    if (!in)
        return nullptr;
    in.seekg(0, std::ios::end);
    std::streamoff length = in.tellg();
    // The size is checked before anything is read, and the bytes then pass CheckedMetafile.
    if (length < 0 || uint64_t(length) > kMaxMetafileBytes)
        return nullptr;
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length))
        return nullptr;
    return CheckedMetafile(std::move(bytes));
}

BOOL DeleteEnhMetaFile(HENHMETAFILE hemf)
{
    EnhMetaFile* m = LookupMetafile(hemf);
    if (!m)
        return FALSE;
    Destroy(m);
    return TRUE;
}

UINT GetEnhMetaFileBits(HENHMETAFILE hemf, UINT size, LPBYTE data)
{
    EnhMetaFile* m = LookupMetafile(hemf);
    if (!m)
        return 0;
    // A null buffer asks for the size; a buffer too small gets 0 and nothing is copied.
    if (!data)
        return UINT(m->bytes.size());
    if (size < m->bytes.size())
        return 0;
    std::memcpy(data, m->bytes.data(), m->bytes.size());
    return UINT(m->bytes.size());
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data)
{
    if (!data)
        return nullptr;
    return CheckedMetafile(std::vector<uint8_t>(data, data + size));
}

UINT GetEnhMetaFileHeader(HENHMETAFILE hemf, UINT size, ENHMETAHEADER* header)
{
    EnhMetaFile* m = LookupMetafile(hemf);
    if (!m)
        return 0;
    // At most the smaller of the stored header size and the structure's size is reported or
    // copied.
    UINT whole = std::min<UINT>(Get32(m->bytes.data() + 4), UINT(sizeof(ENHMETAHEADER)));
    if (!header)
        return whole;
    ENHMETAHEADER h{};
    const uint8_t* p = m->bytes.data();
    h.iType = Get32(p);
    h.nSize = Get32(p + 4);
    h.rclBounds = {GetI32(p + 8), GetI32(p + 12), GetI32(p + 16), GetI32(p + 20)};
    h.rclFrame = {GetI32(p + 24), GetI32(p + 28), GetI32(p + 32), GetI32(p + 36)};
    h.dSignature = Get32(p + 40);
    h.nVersion = Get32(p + 44);
    h.nBytes = Get32(p + 48);
    h.nRecords = Get32(p + 52);
    h.nHandles = Get16(p + 56);
    h.nDescription = Get32(p + 60);
    h.offDescription = Get32(p + 64);
    h.nPalEntries = Get32(p + 68);
    h.szlDevice = {GetI32(p + 72), GetI32(p + 76)};
    h.szlMillimeters = {GetI32(p + 80), GetI32(p + 84)};
    // The extension fields are read only from headers of 108 bytes or more; otherwise they stay
    // zero.
    if (h.nSize >= 108)
    {
        h.cbPixelFormat = Get32(p + 88);
        h.offPixelFormat = Get32(p + 92);
        h.bOpenGL = Get32(p + 96);
        h.szlMicrometers = {GetI32(p + 100), GetI32(p + 104)};
    }
    UINT n = std::min(size, whole);
    std::memcpy(header, &h, n);
    return n;
}

// The records of a metafile's bytes handed to `proc` in turn.
static BOOL EnumMetafileBytes(HDC hdc, HENHMETAFILE hemf, const std::vector<uint8_t>& bytes, ENHMFENUMPROC proc,
                              LPVOID data, const RECT* rect)
{
    Playback playback;
    if (!BeginPlayback(playback, hdc, bytes, rect))
        return FALSE;
    // Index 0 names the metafile only while the callback runs, and is cleared before Playback's
    // destructor walks the table.
    playback.table[0] = hemf;
    auto* table = reinterpret_cast<HANDLETABLE*>(playback.table.data());
    int handles = int(playback.table.size());
    uint32_t at = 0, total = uint32_t(bytes.size());
    // Records are handed out aligned, each in its own copy; the storage is
    // kept from one record to the next.
    std::vector<uint32_t> aligned;
    // Each record is copied to 32-bit storage, so the callback's structure is aligned; a callback
    // returning 0 stops the walk with FALSE.
    while (at < total)
    {
        uint32_t size = Get32(bytes.data() + at + 4);
        aligned.assign((size + 3) / 4, 0);
        std::memcpy(aligned.data(), bytes.data() + at, size);
        if (!proc(hdc, table, reinterpret_cast<const ENHMETARECORD*>(aligned.data()), handles, LPARAM(data)))
            return FALSE;
        at += size;
    }
    playback.table[0] = nullptr;
    return TRUE;
}

BOOL EnumEnhMetaFile(HDC hdc, HENHMETAFILE hemf, ENHMFENUMPROC proc, LPVOID data, const RECT* rect)
{
    EnhMetaFile* m = LookupMetafile(hemf);
    if (!m || !proc)
        return FALSE;
    // The callback may delete the metafile; play from a copy.
    const std::vector<uint8_t> bytes = m->bytes;
    return EnumMetafileBytes(hdc, hemf, bytes, proc, data, rect);
}

static int PlayEveryRecord(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM)
{
    // A record that fails to play is ignored, and playback goes on with the next.
    PlayEnhMetaFileRecord(hdc, table, record, UINT(handles));
    return 1;
}

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hemf, const RECT* rect)
{
    // A null rectangle fails here, although enumeration alone allows one.
    if (!LookupDc(hdc) || !rect)
        return FALSE;
    EnhMetaFile* m = LookupMetafile(hemf);
    if (!m)
        return FALSE;
    // Played records cannot delete the metafile (its index is refused), so
    // a printed page's megabytes are played where they lie, not copied.
    return EnumMetafileBytes(hdc, hemf, m->bytes, PlayEveryRecord, nullptr, rect);
}

BOOL PlayEnhMetaFileRecord(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, UINT handles)
{
    // A record is refused unless its size is at least 8 and a multiple of 4 and it passes
    // CheckRecord; a selection must also name an object that exists.
    if (!record || !table || record->nSize < 8 || record->nSize % 4)
        return FALSE;
    auto* r = reinterpret_cast<const uint8_t*>(record);
    std::string why;
    if (!CheckRecord(r, record->nSize, why))
    {
        Log("record refused", why.c_str());
        return FALSE;
    }
    uint32_t type = record->iType;
    if ((type == EMR_SELECTOBJECT || type == EMR_SELECTPALETTE) && !Named(table, handles, Get32(r + 8)))
        return FALSE;
    return PlayOne(hdc, table, r, record->nSize, handles) ? TRUE : FALSE;
}

HMETAFILE GetMetaFileA(LPCSTR)
{
    return nullptr;
}

UINT GetMetaFileBitsEx(HMETAFILE, UINT, LPVOID)
{
    return 0;
}

HENHMETAFILE SetWinMetaFileBits(UINT, const BYTE*, HDC, const void*)
{
    return nullptr;
}

BOOL DeleteMetaFile(HMETAFILE)
{
    return FALSE;
}

namespace gdi
{

void PlayEnhMetaFileWhile(HDC hdc, HENHMETAFILE hemf, const RECT* rect, const std::function<bool()>& goOn)
{
    EnhMetaFile* m = LookupMetafile(hemf);
    if (!LookupDc(hdc) || !rect || !m)
        return;
    // goOn is called after each record, and false stops the playback; it travels through the
    // callback's LPARAM.
    const auto playWhile =
        [](HDC to, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM data)
    {
        PlayEnhMetaFileRecord(to, table, record, UINT(handles));
        return (*reinterpret_cast<const std::function<bool()>*>(data))() ? 1 : 0;
    };
    EnumMetafileBytes(hdc, hemf, m->bytes, playWhile, const_cast<std::function<bool()>*>(&goOn), rect);
}

void DeferRecordedSelects(Dc& dc)
{
    // Turns deferral on for the rest of the recording; the context must be recording.
    dc.m_record->deferSelects = true;
}

void RecordCurrentState(Dc& dc)
{
    // Writes the context's state as records, so a recording started on a used context plays from
    // that state. Extents go only with the two scalable map modes and the world transform only
    // when it is advanced and not identity; the palette comes before the objects, and the clip
    // comes last.
    const DcState& s = dc.m_state;
    RecordValues(dc, EMR_SETMAPMODE, {s.mapMode});
    RecordValues(dc, EMR_SETWINDOWORGEX, {s.windowOrg.x, s.windowOrg.y});
    RecordValues(dc, EMR_SETVIEWPORTORGEX, {s.viewportOrg.x, s.viewportOrg.y});
    if (s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC)
    {
        RecordValues(dc, EMR_SETWINDOWEXTEX, {s.windowExt.cx, s.windowExt.cy});
        RecordValues(dc, EMR_SETVIEWPORTEXTEX, {s.viewportExt.cx, s.viewportExt.cy});
    }
    if (s.graphicsMode == GM_ADVANCED && !s.world.IsIdentity())
    {
        XFORM x{FLOAT(s.world.m11), FLOAT(s.world.m12), FLOAT(s.world.m21),
                FLOAT(s.world.m22), FLOAT(s.world.dx),  FLOAT(s.world.dy)};
        RecordXform(dc, EMR_SETWORLDTRANSFORM, x, 0);
    }
    RecordValues(dc, EMR_SETBKCOLOR, {int32_t(s.bkColour)});
    RecordValues(dc, EMR_SETBKMODE, {s.bkMode});
    RecordValues(dc, EMR_SETTEXTCOLOR, {int32_t(s.textColour)});
    RecordValues(dc, EMR_SETTEXTALIGN, {int32_t(s.textAlign)});
    RecordValues(dc, EMR_SETROP2, {s.rop2});
    RecordValues(dc, EMR_SETPOLYFILLMODE, {s.polyFillMode});
    RecordValues(dc, EMR_SETSTRETCHBLTMODE, {s.stretchMode});
    RecordValues(dc, EMR_SETBRUSHORGEX, {s.brushOrg.x, s.brushOrg.y});
    if (s.palette && !s.palette->m_stock)
        RecordPaletteSelect(dc, s.palette);
    for (Object* object : {static_cast<Object*>(s.pen), static_cast<Object*>(s.brush), static_cast<Object*>(s.font)})
    {
        if (object)
            RecordSelect(dc, object);
    }
    RecordValues(dc, EMR_MOVETOEX, {s.position.x, s.position.y});
    if (s.hasClip && s.clip)
        RecordClip(dc, s.clip.get(), RGN_COPY);
}

} // namespace gdi
