/*
 * Test helpers that feed W2D data to a WT_File from memory or disk, record what the reader
 * reports, and build W2D byte streams and DWF packages to read. UseMemoryStream routes the file's
 * stream callbacks to a CMemoryStream, Record routes object callbacks into a CRecord, and ReadPass
 * opens the file, drains process_next_object, closes it and returns a CPass summary. The byte
 * helpers write little-endian values; MakePackage zips entries with libzip, prefixes a text header
 * and shifts the zip offsets to count from the package's first byte. The stream and record objects
 * must outlive every read that uses them.
 */
#include "whip_test_support.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <unistd.h>

Bytes ReadFileBytes(const std::string& path)
{
    // A path that cannot be opened leaves the stream failed, so both iterators compare equal and
    // the result is empty rather than an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- memory streams ----

namespace
{

WT_Result MemoryOpen(WT_File& file)
{
    // Rewinding on open lets the same stream be read again from its first byte.
    static_cast<CMemoryStream*>(file.stream_user_data())->pos = 0;
    return WT_Result_Success;
}

WT_Result MemoryClose(WT_File&)
{
    return WT_Result_Success;
}

WT_Result MemoryRead(WT_File& file, int desired, int& bytesRead, void* buffer)
{
    // The read hands out at most chunk bytes per call, so tests can force short reads: with 10
    // bytes left, desired 4096 and chunk 3, count is 3.
    CMemoryStream& stream = *static_cast<CMemoryStream*>(file.stream_user_data());
    size_t left = stream.bytes.size() - stream.pos;
    // Once pos reaches the end, every further read reports end of file with zero bytes.
    if (left == 0)
    {
        bytesRead = 0;
        return WT_Result_End_Of_File_Error;
    }
    size_t count = std::min({left, size_t(desired), size_t(stream.chunk)});
    std::memcpy(buffer, stream.bytes.data() + stream.pos, count);
    stream.pos += count;
    bytesRead = int(count);
    return WT_Result_Success;
}

WT_Result MemorySeek(WT_File&, int, int& moved)
{
    // Seeking is not supported: it reports no movement and the end-of-file result.
    moved = 0;
    return WT_Result_End_Of_File_Error;
}

CRecord& RecordOf(WT_File& file)
{
    return *static_cast<CRecord*>(file.user_data());
}

WT_Result OnPolyline(WT_Polyline& polyline, WT_File& file)
{
    CRecord& record = RecordOf(file);
    // A negative abortAfter never aborts; with abortAfter 2, the third polyline returns the abort
    // result and is not recorded.
    if (record.abortAfter >= 0 && int(record.polylines.size()) >= record.abortAfter)
        return WT_Result_User_Requested_Abort;
    // The colour index and line weight come from the rendition current when the polyline arrives,
    // not from the polyline itself.
    record.polylines.push_back({std::vector<WT_Logical_Point>(polyline.points(), polyline.points() + polyline.count()),
                                file.rendition().color().index(), file.rendition().line_weight()});
    return WT_Result_Success;
}

WT_Result OnPolytriangle(WT_Polytriangle& strip, WT_File& file)
{
    RecordOf(file).polytriangles.emplace_back(strip.points(), strip.points() + strip.count());
    return WT_Result_Success;
}

WT_Result OnEllipse(WT_Outline_Ellipse& ellipse, WT_File& file)
{
    RecordOf(file).ellipses.push_back(ellipse);
    return WT_Result_Success;
}

WT_Result OnText(WT_Text& text, WT_File& file)
{
    CRecord& record = RecordOf(file);
    const WT_String& s = text.string();
    // Non-ASCII text becomes one '?' per character, so lengths still match; texts, textObjects and
    // fonts get one entry per call and stay index-aligned.
    record.texts.push_back(s.is_ascii() ? s.ascii() : std::string(size_t(s.length()), '?'));
    record.textObjects.push_back(text);
    const WT_String& font = file.rendition().font().font_name();
    record.fonts.push_back(font.is_ascii() ? font.ascii() : "");
    return WT_Result_Success;
}

WT_Result OnImage(WT_Image& image, WT_File& file)
{
    WT_PNG_Group4_Image copy;
    // Assigning through the base reference copies only the WT_Image part, so plain and PNG/Group4
    // images share one list.
    static_cast<WT_Image&>(copy) = image;
    RecordOf(file).images.push_back(copy);
    return WT_Result_Success;
}

WT_Result OnCompressedImage(WT_PNG_Group4_Image& image, WT_File& file)
{
    RecordOf(file).images.push_back(image);
    return WT_Result_Success;
}

WT_Result OnLayer(WT_Layer& layer, WT_File& file)
{
    RecordOf(file).layers.push_back(layer);
    return WT_Result_Success;
}

WT_Result OnView(WT_View& view, WT_File& file)
{
    RecordOf(file).views.push_back(view);
    return WT_Result_Success;
}

WT_Result OnUnits(WT_Units& units, WT_File& file)
{
    RecordOf(file).units.push_back(units);
    return WT_Result_Success;
}

WT_Result OnColorMap(WT_Color_Map& map, WT_File& file)
{
    // Only the map's size is kept, not its colours.
    RecordOf(file).colorMapSizes.push_back(map.size());
    return WT_Result_Success;
}

WT_Result OnLinePattern(WT_Line_Pattern& pattern, WT_File& file)
{
    RecordOf(file).linePatterns.push_back(pattern.pattern_id());
    return WT_Result_Success;
}

WT_Result OnLineStyle(WT_Line_Style& style, WT_File& file)
{
    RecordOf(file).patternScales.push_back(style.pattern_scale());
    return WT_Result_Success;
}

} // namespace

void UseMemoryStream(WT_File& file, CMemoryStream& stream)
{
    // The stream pointer is stored, not the data, so the stream must stay alive until the file is
    // closed.
    file.set_stream_user_data(&stream);
    file.set_stream_open_action(MemoryOpen);
    file.set_stream_close_action(MemoryClose);
    file.set_stream_read_action(MemoryRead);
    file.set_stream_seek_action(MemorySeek);
}

void Record(WT_File& file, CRecord& record)
{
    // Each callback casts user_data back to CRecord, so the record must outlive the read.
    file.set_user_data(&record);
    file.set_polyline_action(OnPolyline);
    file.set_polytriangle_action(OnPolytriangle);
    file.set_outline_ellipse_action(OnEllipse);
    file.set_text_action(OnText);
    file.set_image_action(OnImage);
    file.set_png_group4_image_action(OnCompressedImage);
    file.set_layer_action(OnLayer);
    file.set_view_action(OnView);
    file.set_units_action(OnUnits);
    file.set_color_map_action(OnColorMap);
    file.set_line_pattern_action(OnLinePattern);
    file.set_line_style_action(OnLineStyle);
}

CPass ReadPass(WT_File& file, CRecord& record)
{
    CPass pass;
    Record(file, record);
    file.set_file_mode(WT_File::File_Read);
    pass.open = file.open();
    // Message, sheets and entry are captured right after open, so they are set even when open
    // fails; the message is read again after processing.
    pass.message = StandInWhipMessage(file);
    pass.sheets = StandInWhipSheets(file);
    pass.entry = StandInWhipEntry(file);
    if (pass.open == WT_Result_Success)
    {
        pass.version = file.decimal_revision();
        // Every success consumes input, so this ends; the bound catches a
        // reader that stops consuming.
        bool fill = file.rendition().fill();
        for (long calls = 0; calls < 10000000; ++calls)
        {
            // If the bound is reached, end stays WT_Result_Success; otherwise it holds the first
            // non-success result, usually end of file.
            pass.end = file.process_next_object();
            if (pass.end != WT_Result_Success)
                break;
            // Counts toggles of the rendition's fill flag between objects: false, true, false
            // gives fillChanges 2.
            if (file.rendition().fill() != fill)
            {
                fill = !fill;
                ++pass.fillChanges;
            }
        }
        pass.message = StandInWhipMessage(file);
    }
    file.close();
    return pass;
}

CPass ReadBytes(const Bytes& bytes, CRecord& record, const char* name, int chunk)
{
    WT_File file;
    // The stream lives on this frame, which is enough because ReadPass closes the file before
    // returning.
    CMemoryStream stream{bytes, 0, chunk};
    UseMemoryStream(file, stream);
    file.set_filename(name);
    return ReadPass(file, record);
}

CPass ReadPath(const std::string& path, CRecord& record)
{
    WT_File file;
    file.set_filename(path.c_str());
    return ReadPass(file, record);
}

const CSampleRead& ReadSample(const std::string& path)
{
    // Results are cached per path for the life of the program, so a second call returns the same
    // object without reading again.
    static std::map<std::string, std::unique_ptr<CSampleRead>> reads;
    std::unique_ptr<CSampleRead>& read = reads[path];
    if (!read)
    {
        read = std::make_unique<CSampleRead>();
        read->pass = ReadPath(path, read->record);
    }
    return *read;
}

// ---- writers ----

CW2dWriter& CW2dWriter::Text(const std::string& text)
{
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

CW2dWriter& CW2dWriter::Byte(int value)
{
    m_bytes.push_back(uint8_t(value));
    return *this;
}

CW2dWriter& CW2dWriter::U16(int value)
{
    // Little-endian: the low byte goes first, so U16(0x1234) writes 34 12.
    return Byte(value & 0xFF).Byte((value >> 8) & 0xFF);
}

CW2dWriter& CW2dWriter::U32(uint32_t value)
{
    // The low half goes first, so U32(0x12345678) writes 78 56 34 12.
    return U16(int(value & 0xFFFF)).U16(int(value >> 16));
}

CW2dWriter& CW2dWriter::Raw(const Bytes& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes Deflate(const Bytes& data)
{
    // compressBound gives the worst-case size; compress writes a zlib-wrapped stream, updates size
    // to the bytes actually used, and the buffer is trimmed to that.
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    if (compress(out.data(), &size, data.data(), uLong(data.size())) != Z_OK)
        throw std::runtime_error("compress failed");
    out.resize(size);
    return out;
}

Bytes BytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

void Put16(Bytes& bytes, size_t at, uint32_t value)
{
    // at() throws std::out_of_range instead of writing past the end.
    bytes.at(at) = uint8_t(value);
    bytes.at(at + 1) = uint8_t(value >> 8);
}

void Put32(Bytes& bytes, size_t at, uint32_t value)
{
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

uint32_t Get32(const Bytes& bytes, size_t at)
{
    // Reads four bytes little-endian; at() throws if fewer than four remain.
    return uint32_t(bytes.at(at)) | uint32_t(bytes.at(at + 1)) << 8 | uint32_t(bytes.at(at + 2)) << 16 |
           uint32_t(bytes.at(at + 3)) << 24;
}

namespace
{

uint16_t Get16(const Bytes& bytes, size_t at)
{
    return uint16_t(bytes.at(at) | bytes.at(at + 1) << 8);
}

} // namespace

CZipLayout ZipLayout(const Bytes& package)
{
    CZipLayout layout;
    // The end record must fill the last 22 bytes, so an archive carrying a comment is rejected
    // with "no end record".
    layout.endRecord = package.size() - 22;
    if (Get32(package, layout.endRecord) != 0x06054b50)
        throw std::runtime_error("no end record");
    // Offset 16 of the end record holds the central directory offset and offset 10 the entry
    // count.
    layout.directory = Get32(package, layout.endRecord + 16);
    size_t at = layout.directory;
    for (int i = 0, n = Get16(package, layout.endRecord + 10); i < n; ++i)
    {
        layout.central.push_back(at);
        layout.local.push_back(Get32(package, at + 42));
        // Each central header is 46 fixed bytes followed by the name, extra and comment, whose
        // lengths sit at offsets 28, 30 and 32; offset 42 holds the local header offset.
        at += 46 + Get16(package, at + 28) + Get16(package, at + 30) + Get16(package, at + 32);
    }
    return layout;
}

Bytes MakePackage(const std::vector<CPackageEntry>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Keeping a reference lets the buffer source survive zip_close, so the finished archive can be
    // read back from it.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        throw std::runtime_error("zip_open_from_source failed");
    for (const CPackageEntry& entry : entries)
    {
        zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_RAW);
        if (index < 0)
            throw std::runtime_error("zip_file_add failed");
        zip_set_file_compression(archive, zip_uint64_t(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("zip_close failed");
    // The written archive is read back by seeking to the end for its size, then reading it all
    // from the start.
    zip_source_open(target);
    zip_source_seek(target, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    Bytes zip(size_t(size > 0 ? size : 0));
    zip_source_read(target, zip.data(), zip.size());
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&error);

    // This header is 12 bytes, so every zip offset in the package moves by 12.
    Bytes package = BytesOf("(DWF V06.00)");
    package.insert(package.end(), zip.begin(), zip.end());
    // The package's offsets count from its first byte, header included.
    CZipLayout layout = ZipLayout(Bytes(zip));
    // Each central entry's local header offset at +42 is shifted by 12: a local header at 0 in the
    // zip becomes 12 in the package.
    for (size_t central : layout.central)
        Put32(package, 12 + central + 42, Get32(zip, central + 42) + 12);
    // The end record's central directory offset gets the same shift of 12.
    Put32(package, 12 + layout.endRecord + 16, uint32_t(layout.directory + 12));
    return package;
}

std::vector<CPackageEntry> SheetEntries(const std::vector<StandInWhipSheet>& sheets, const std::vector<Bytes>& streams)
{
    std::vector<CPackageEntry> entries;
    std::string manifest = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<dwf:Manifest xmlns:dwf=\"DWF-Manifest:6.0\" version=\"6.0\"><dwf:Sections>";
    int n = 0;
    for (const StandInWhipSheet& sheet : sheets)
    {
        // Sections are numbered from 1: section1, section2 and so on.
        std::string folder = "section" + std::to_string(++n);
        std::string descriptor = folder + "\\descriptor.xml";
        manifest += "<dwf:Section type=\"com.autodesk.dwf.ePlot\" name=\"" + folder + "\" title=\"" + sheet.title +
                    "\"><dwf:Toc><dwf:Resource dwf:role=\"2d streaming graphics\" dwf:mime=\"application/x-w2d\" "
                    "dwf:href=\"" +
                    sheet.entry + "\"/><dwf:Resource role=\"descriptor\" mime=\"text/xml\" href=\"" + descriptor +
                    "\"/></dwf:Toc></dwf:Section>";
        std::string page = "<ePlot:Page xmlns:ePlot=\"DWF-ePlot:1.2\" plotOrder=\"" + std::to_string(sheet.plotOrder) +
                           "\"><ePlot:Resources><ePlot:GraphicResource role=\"2d streaming graphics\" "
                           "mime=\"application/x-w2d\" href=\"" +
                           sheet.entry + "\"/></ePlot:Resources></ePlot:Page>";
        entries.push_back({descriptor, BytesOf(page)});
        // Sheet n takes stream n, and sheets past the last stream reuse it: three sheets and one
        // stream all get stream 0.
        entries.push_back({sheet.entry, streams[std::min(size_t(n), streams.size()) - 1]});
    }
    manifest += "</dwf:Sections></dwf:Manifest>";
    // The manifest goes first, so entries are manifest, then a descriptor and stream pair per
    // sheet.
    entries.insert(entries.begin(), {"manifest.xml", BytesOf(manifest)});
    return entries;
}

Bytes PackageWithInside(size_t entry, const std::string& inside, int sections)
{
    std::vector<StandInWhipSheet> sheets;
    for (int i = 0; i < sections; ++i)
        sheets.push_back({"Sheet", "s\\only.w2d", 1.0});
    std::vector<CPackageEntry> entries = SheetEntries(sheets, {CW2dWriter().Text("L 1,1 2,2").End().bytes()});
    // Every section names the first one's descriptor.
    std::string manifest(entries[0].data.begin(), entries[0].data.end());
    // Each match of "section" has its digit at at + 7 overwritten with '1', so section2 becomes
    // section1.
    for (size_t at = 0; (at = manifest.find("section", at)) != std::string::npos; at += 8)
        manifest[at + 7] = '1';
    entries[0].data = BytesOf(manifest);
    // Only the manifest, the first descriptor and the first stream are kept, so entry 0 is the
    // manifest, 1 the descriptor and 2 the stream.
    entries.resize(3);
    // Copied whole: the text may be tens of megabytes.
    Bytes& data = entries[entry].data;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(inside.data());
    const std::string text(reinterpret_cast<const char*>(data.data()), data.size());
    // The inside text goes just before the last "</" in the chosen entry, which places it inside
    // that entry's closing tag.
    data.insert(data.begin() + long(text.rfind("</")), bytes, bytes + inside.size());
    return MakePackage(entries);
}

std::string NestedElements(int depth)
{
    std::string text;
    // With depth 3 the result is <x><x><x></x></x></x>, 7 characters per level.
    for (int i = 0; i < depth; ++i)
        text += "<x>";
    for (int i = 0; i < depth; ++i)
        text += "</x>";
    return text;
}

std::string WriteTempFile(const std::string& name, const Bytes& bytes)
{
    // The folder goes with the test program.
    struct CScratch
    {
        std::string path;
        CScratch()
        {
            char pattern[] = "/tmp/whip_test_XXXXXX";
            // mkdtemp replaces the X's in place with a unique name and creates the directory.
            path = mkdtemp(pattern);
        }
        ~CScratch() { std::filesystem::remove_all(path); }
    };
    // The static is built on the first call, so one directory serves the whole run and is removed
    // at program exit.
    static CScratch scratch;
    std::string path = scratch.path + "/" + name;
    // An existing file with the same name in the folder is overwritten.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return path;
}
