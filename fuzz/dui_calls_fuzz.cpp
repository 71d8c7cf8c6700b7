// The driver user interface under a driver that sends what the bytes say:
// every call with valid pointers but hostile values (sizes, counts, handles,
// coordinates, unterminated texts), in a load or in storage mode; what a
// load leaves is then drawn through the pass.

#include "driver_p.h"
#include "kernel_fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

// Reads the fuzz input front to back; every reader yields zeros once the bytes run out, so a case
// that begins near the end still gets complete arguments, and More is what ends the loop.
class CBytes
{
public:
    CBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Builds the word little end first: bytes 01 02 00 00 give 0x00000201, 513; missing bytes
    // count as zero.
    int32_t I32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(U8()) << (8 * i);
        return int32_t(v);
    }
    // Small counts mostly, with the edges a driver gets wrong.
    int32_t Count(int32_t most)
    {
        // A pick below 7 takes an edge clamped to most, so with most 32, pick 6 gives 32 while
        // pick 5 still gives INT32_MIN; any other pick takes the next byte modulo most+1, so 40
        // becomes 7.
        static const int32_t edges[] = {-1, 0, 1, 2, 3, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
        uint8_t pick = U8();
        if (pick < 7)
            return std::min(edges[pick], most);
        return int32_t(U8()) % (most + 1);
    }
    double Real()
    {
        // Fifteen fixed values, among them NaN, both infinities and magnitudes near the double
        // limits.
        static const double values[] = {0, 1, -1, 0.5, 1000, -1e9, 1e9, 1e300, -1e300, 1e-300,
                                        std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(), 3600, 65536};
        uint8_t pick = U8();
        if (pick < sizeof values / sizeof values[0])
            return values[pick];
        // A pick of 15 or more becomes the high byte of a signed 16-bit value: pick 0x80 then 0x00
        // gives -32768, pick 20 then 1 gives 5121.
        return double(int16_t(uint16_t(pick) << 8 | U8()));
    }
    // Past the end of the input the rest of the buffer is filled with zeros.
    void Fill(void* out, size_t size)
    {
        auto* p = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < size; ++i)
            p[i] = U8();
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Storage for storage mode that touches every byte and entry the driver passes, so a length or
// count larger than its buffer shows up as an out-of-bounds read.
class CFuzzStorage : public CVuiStorage
{
public:
    // A nonzero identifier, the name's length plus one.
    int AddImage(const char* fileName, int) override { return int(std::strlen(fileName)) + 1; }
    int AddScanline(int, const uint8_t* data, int length) override
    {
        for (int i = 0; i < length; ++i)
            kernel_fuzz::g_sink = data[i];
        return 1;
    }
    // Reads three int32 values per palette entry, so a count of 256 needs all 768 of the colours
    // array the caller can pass; returns a non-null pointer.
    void* SetPalette(int, const void* entries, int count) override
    {
        for (int i = 0; i < 3 * count; ++i)
            kernel_fuzz::g_sink = static_cast<const int32_t*>(entries)[i];
        return this;
    }
    int SetRasterSize(int, int, int) override { return 1; }
};

// Each field is mostly a small plausible value, else a raw one; every guard consumes a byte of its
// own before the value's byte.
DwfAttributes Attributes(CBytes& in)
{
    DwfAttributes a{};
    a.layer = in.U8() < 200 ? int32_t(in.U8() % 4) : in.I32();
    a.color = in.U8() < 200 ? int32_t(in.U8()) : in.I32();
    a.lineStyle = in.U8() < 128 ? -1 : int32_t(in.U8() % 4) - 1;
    a.weight = in.Real();
    return a;
}

// A handle word: the one asked for mostly, else another or a made-up one.
DuiWord Handle(CBytes& in, DuiWord wanted, const std::vector<DuiWord>& handles)
{
    // Below 200, or with no handles yet, the wanted handle; 200 to 239 an earlier handle by index;
    // 240 and up four raw bytes.
    uint8_t pick = in.U8();
    if (pick < 200 || handles.empty())
        return wanted;
    if (pick < 240)
        return handles[pick % handles.size()];
    return DuiWord(in.I32());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CBytes in(data, size);
    // Bit 0 of the first byte picks storage mode over a driver load of the document.
    bool storage = in.U8() & 1;
    CFuzzStorage store;
    crv::Kernel kernel;
    auto document = std::make_shared<crv::Document>();
    document->path = "fuzz";
    crv::DriverLoad load;
    load.kernel = &kernel;
    load.document = document.get();
    // The storage must be set before the load begins and is cleared only after the load ends.
    vui_setstorage(storage ? 1 : 0, &store);
    vui_setstoragehandle(1);
    crv::BeginDriverLoad(load);
    // In storage mode the connection word comes from the input; in a load it is the load's own
    // token.
    DuiWord connection = dui_init(storage ? DuiWord(in.I32()) : DuiWord(load.token));
    DuiWord image = 0, text = 0;
    std::vector<DuiWord> handles = {connection};
    // Only the first three entries are set, red, green and blue; the rest are zero, and the size
    // covers a colour count of up to 256.
    static const int32_t colours[3 * 256] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    // At most 256 calls, ending early once the input is used up.
    for (int op = 0; op < 256 && in.More(); ++op)
    {
        // The target is chosen before the call kind, so it always consumes at least one byte.
        DuiWord target = Handle(in, image, handles);
        switch (in.U8() % 16)
        {
            case 0:
            {
                FFImageHeader header{};
                static const uint16_t kinds[] = {1, 2, 0x8001, 0x8002, 3, 0, 0x4002};
                header.kind = kinds[in.U8() % 7];
                for (double& e : header.extents)
                    e = in.Real();
                header.colorCount = in.Count(256);
                // A pick of 250 or more passes no colour table, whatever the colour count says.
                header.colorTable = in.U8() < 250 ? colours : nullptr;
                for (int i = 0; i < 4; ++i)
                    header.reserved88[i] = in.U8() < 200 ? int32_t(in.U8()) : in.I32();
                // Only a nonzero result becomes the current image and joins the handles later
                // picks can reuse.
                DuiWord made = dui_createImage(Handle(in, connection, handles), DuiWord(&header));
                if (made)
                {
                    image = made;
                    handles.push_back(made);
                }
                break;
            }
            case 1:
            case 2:
            {
                double points[64];
                for (double& p : points)
                    p = in.Real();
                // The points pointer is null for a pick of 250 or more, and the count may still be
                // -1 or INT32_MIN.
                DwfPolyRecord poly{in.U8() < 250 ? points : nullptr, in.Count(32), Attributes(in)};
                // The parity of the call number, not the case, chooses polyline or triangle strip.
                if (op % 2)
                    dui_insertPlineD(target, DuiWord(&poly));
                else
                    dui_insertTriStripD(target, DuiWord(&poly));
                break;
            }
            case 3:
            {
                DwfArcRecord arc{in.Real(), in.Real(), in.Real(), in.Real(), in.Real(), Attributes(in)};
                dui_insertArcD(target, DuiWord(&arc));
                break;
            }
            case 4:
            {
                DwfTextRecord record{};
                record.x = in.Real(), record.y = in.Real(), record.height = in.Real(), record.width = in.Real();
                record.angle = in.Real();
                // Mostly a short fill that leaves the zeroed rest as terminator, else the whole
                // buffer with no terminator; the length then claims up to 300 independently.
                in.Fill(record.text, in.U8() < 200 ? in.U8() % 16 : sizeof record.text);
                record.length = in.Count(300);
                record.attributes = Attributes(in);
                dui_insertTextD(target, DuiWord(&record));
                break;
            }
            case 5:
            {
                DwfLayerRecord layer{};
                in.Fill(layer.name, in.U8() < 200 ? in.U8() % 8 : sizeof layer.name);
                dui_registerLayer(target, DuiWord(&layer));
                break;
            }
            case 6:
            {
                DwfLineStyle style{};
                style.count = in.Count(14);
                for (double& e : style.elements)
                    e = in.Real();
                dui_registerLinestyle(target, DuiWord(&style));
                break;
            }
            case 7:
                dui_setLineStyleScale(target, in.Real());
                dui_setLineStyleType(target, in.U8() % 3);
                dui_setLineStyleJustificationType(target, in.I32());
                break;
            case 8:
            {
                // A row of 0 to 255 bytes.
                std::vector<uint8_t> row(in.U8());
                in.Fill(row.data(), row.size());
                DuiWord length = in.U8() < 250 ? DuiWord(row.size()) : DuiWord(in.I32());
                // The length never exceeds the row; a larger raw value is passed negated, so 1000
                // with a 10-byte row becomes -1000.
                if (length > DuiWord(row.size()))
                    length = -length;
                dui_insertScanline(target, DuiWord(row.data()), length);
                break;
            }
            case 9:
            {
                double point[2] = {in.Real(), in.Real()}, box[4] = {};
                DwfAttributes attributes = Attributes(in);
                // As long as the kernel reads a face: an unterminated one is the driver's to refuse.
                char face[256];
                std::memset(face, 'f', sizeof face);
                // Either a NUL within the first 40 bytes, or an 'x' in the last byte, leaving the
                // face with no terminator at all.
                face[in.U8() < 250 ? in.U8() % 40 : sizeof face - 1] = in.U8() < 250 ? '\0' : 'x';
                float angle = float(in.Real());
                uint32_t bits;
                // The angle goes through the word as the bit pattern of a float, not as a
                // converted number.
                std::memcpy(&bits, &angle, 4);
                DuiWord made = dui_startTruetypeTextEx(target, DuiWord(point), DuiWord(bits), DuiWord(face),
                                                       in.Real(), DuiWord(box), DuiWord(&attributes), in.I32(),
                                                       in.I32(), in.I32(), in.I32());
                if (made)
                {
                    text = made;
                    handles.push_back(made);
                }
                break;
            }
            case 10:
            {
                char16_t characters[64];
                double advances[8];
                char face[256];
                in.Fill(characters, sizeof characters);
                for (double& a : advances)
                    a = in.Real();
                std::memset(face, 'f', sizeof face);
                face[in.U8() < 250 ? in.U8() % 40 : sizeof face - 1] = in.U8() < 250 ? '\0' : 'x';
                int kind = in.U8() % 14;
                // Kind 12 pairs a count of up to 8 with the eight advances, kind 9 a count of up
                // to 64 with the 64 characters and kind 8 the face; any other kind gets raw words.
                DuiWord b = kind == 12 ? in.Count(8) : in.I32();
                DuiWord c = kind == 9 ? in.Count(64) : in.I32();
                DuiWord e = kind == 8 ? DuiWord(face) : kind == 12 ? DuiWord(advances) : DuiWord(characters);
                dui_addTruetypeTextItem(target, Handle(in, text, handles), kind, b, c, in.Real(), e);
                break;
            }
            case 11:
                if (in.U8() & 1)
                    dui_insertTruetypeText(target, Handle(in, text, handles));
                else
                    dui_freeTruetypeText(target, Handle(in, text, handles));
                break;
            case 12:
            {
                DwfFileReference reference{};
                in.Fill(reference.path, in.U8() < 200 ? in.U8() % 12 : sizeof reference.path);
                reference.x0 = in.Real(), reference.y0 = in.Real(), reference.x1 = in.Real(), reference.y1 = in.Real();
                reference.attributes = Attributes(in);
                reference.flag1 = in.I32();
                dui_insertExternalFileReference(target, Handle(in, connection, handles), DuiWord(&reference), in.U8());
                break;
            }
            case 13:
            {
                char section[VUI_PATH_SIZE], key[VUI_PATH_SIZE], value[VUI_PATH_SIZE];
                std::memset(section, 's', sizeof section);
                std::memset(key, 'k', sizeof key);
                // Terminated inside the buffer, or not at all.
                if (in.U8() < 250)
                    section[in.U8() % 16] = '\0';
                key[in.U8() % 16] = '\0';
                dui_getConfigParam(Handle(in, connection, handles), section, key, value);
                break;
            }
            case 14:
                dui_showPercent(Handle(in, connection, handles), in.I32());
                dui_updateContext(Handle(in, connection, handles), in.I32());
                // Begin and end always go to the real connection, whatever handles the two calls
                // before were given.
                dui_beginLoad(connection);
                dui_endLoad(connection);
                break;
            default:
                if (in.U8() & 1)
                    dui_closeImage(target);
                else
                    dui_exit(Handle(in, connection, handles));
                break;
        }
    }
    // Only a load that left an image gets a page holding one image for it to be committed into.
    if (!storage && load.image)
    {
        auto page = std::make_shared<crv::Page>();
        auto shown = std::make_shared<crv::Image>();
        page->images.push_back(shown);
        document->pages.push_back(page);
        crv::CommitDriverImage(*load.image, *page, *shown);
    }
    // The load ends before the storage is cleared, as it began after it was set.
    crv::EndDriverLoad(load);
    vui_setstorage(0, nullptr);
    // Drawing runs only on pages the commit above added.
    if (!document->pages.empty())
        kernel_fuzz::DrawDocument(document);
    return 0;
}
