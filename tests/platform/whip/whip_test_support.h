#pragma once

// What the W2D tests share: streams held in memory behind the stream
// actions, a recorder of every object handed to an action, a writer of W2D
// bytes and a writer of DWF packages.

#include "sample_path.h"
#include "standin_whip.h"
#include "whip_toolkit.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes ReadFileBytes(const std::string& path);

// Lowers the limits for one test.
class CLimitScope
{
public:
    explicit CLimitScope(StandInWhipLimits limits) : m_old(StandInWhipGetLimits()) { StandInWhipSetLimits(limits); }
    ~CLimitScope() { StandInWhipSetLimits(m_old); }
    CLimitScope(const CLimitScope&) = delete;
    CLimitScope& operator=(const CLimitScope&) = delete;

private:
    StandInWhipLimits m_old;
};

// Stream actions over bytes in memory (the file's stream user data).
struct CMemoryStream
{
    Bytes bytes;
    size_t pos = 0;
    int chunk = 1 << 30; // most bytes one read hands out
};
void UseMemoryStream(WT_File& file, CMemoryStream& stream);

// Everything the actions saw, with the rendition at each polyline.
struct CRecord
{
    struct CLine
    {
        std::vector<WT_Logical_Point> points;
        int color = 0;
        int weight = 0;
    };
    std::vector<CLine> polylines;
    std::vector<std::vector<WT_Logical_Point>> polytriangles;
    std::vector<WT_Outline_Ellipse> ellipses;
    std::vector<std::string> texts;
    std::vector<WT_Text> textObjects;
    std::vector<WT_PNG_Group4_Image> images; // compressed ones too
    std::vector<WT_Layer> layers;
    std::vector<WT_View> views;
    std::vector<WT_Units> units;
    std::vector<int> colorMapSizes;
    std::vector<int> linePatterns;
    std::vector<double> patternScales;
    std::vector<std::string> fonts; // font name at each text
    int abortAfter = -1;            // polylines before an action answers 10
};

// Installs actions that record into the record (the file's user data).
void Record(WT_File& file, CRecord& record);

// Opens, reads to the end and closes; the result of the last call (3 after
// (EndOfDWF)) and its message.
struct CPass
{
    WT_Result open = WT_Result_Success;
    WT_Result end = WT_Result_Success;
    std::string message;
    int version = 0;
    int fillChanges = 0; // of the rendition, seen between objects
    std::vector<StandInWhipSheet> sheets;
    std::string entry;
};
CPass ReadPass(WT_File& file, CRecord& record);
// In reads of at most chunk bytes.
CPass ReadBytes(const Bytes& bytes, CRecord& record, const char* name = "memory.w2d", int chunk = 1 << 30);
CPass ReadPath(const std::string& path, CRecord& record);

// Little-endian W2D bytes.
class CW2dWriter
{
public:
    explicit CW2dWriter(const char* header = "(W2D V06.00)") { Text(header); }
    CW2dWriter& Text(const std::string& text);
    CW2dWriter& Byte(int value);
    CW2dWriter& U16(int value);
    CW2dWriter& U32(uint32_t value);
    CW2dWriter& Point16(int dx, int dy) { return U16(dx).U16(dy); }
    CW2dWriter& Point32(int32_t dx, int32_t dy) { return U32(uint32_t(dx)).U32(uint32_t(dy)); }
    CW2dWriter& Raw(const Bytes& bytes);
    CW2dWriter& End() { return Text("(EndOfDWF)"); }
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// zlib-compressed bytes (with the zlib header and checksum).
Bytes Deflate(const Bytes& data);
// The format's LZ code for data, as literals only.
inline Bytes LzLiterals(const Bytes& data)
{
    Bytes out;
    size_t i = 0;
    while (i < data.size())
    {
        // A count below 15 in the code, else 15 and the count past it.
        size_t count = std::min<size_t>(data.size() - i, 270);
        if (count >= 15)
        {
            out.push_back(0x0F);
            out.push_back(uint8_t(count - 15));
        }
        else
        {
            out.push_back(uint8_t(count));
        }
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + count));
        i += count;
    }
    out.push_back(0);
    return out;
}
// An LZ section of a stream that inflates to size bytes: a literal space,
// then the spaces as copies of 273 bytes from the one before, then a line.
// The section stays small however much it inflates to.
inline Bytes LzSection(long long size)
{
    Bytes lz = {0x01, ' '};
    long long spaces = size - 11;
    for (; spaces >= 273; spaces -= 273)
        lz.insert(lz.end(), {0xF0, 255, 0, 0});
    Bytes rest(size_t(spaces), ' ');
    const std::string line = "L 1,2 3,4 ";
    rest.insert(rest.end(), line.begin(), line.end());
    const Bytes literals = LzLiterals(rest);
    lz.insert(lz.end(), literals.begin(), literals.end());
    const uint32_t length = uint32_t(lz.size() + 3);
    // The opcode, the length past it (little-endian) and the LZ format's code.
    Bytes section = {'{'};
    for (int shift = 0; shift < 32; shift += 8)
        section.push_back(uint8_t(length >> shift));
    section.insert(section.end(), {0x10, 0});
    section.insert(section.end(), lz.begin(), lz.end());
    section.push_back('}');
    return section;
}

// A DWF 6 package written with libzip, its offsets moved to count from the
// 12-byte header. Entries deflated unless stored is set.
struct CPackageEntry
{
    std::string name;
    Bytes data;
    bool stored = false;
};
Bytes MakePackage(const std::vector<CPackageEntry>& entries);
// A manifest, then a descriptor and a stream for each sheet (title, entry,
// plot order); the last stream serves the sheets beyond the streams given.
std::vector<CPackageEntry> SheetEntries(const std::vector<StandInWhipSheet>& sheets, const std::vector<Bytes>& streams);
Bytes BytesOf(const std::string& text);
// A package of one sheet named by up to nine sections, whose manifest
// (entry 0) or descriptor (entry 1) holds the text inside before its root
// element closes.
Bytes PackageWithInside(size_t entry, const std::string& inside, int sections = 1);
// Elements nested depth deep.
std::string NestedElements(int depth);

// Offsets of the ZIP records of a package, for tests that break them.
struct CZipLayout
{
    size_t endRecord = 0;
    size_t directory = 0;
    std::vector<size_t> central; // one per entry
    std::vector<size_t> local;
};
CZipLayout ZipLayout(const Bytes& package);
void Put16(Bytes& bytes, size_t at, uint32_t value);
void Put32(Bytes& bytes, size_t at, uint32_t value);
uint32_t Get32(const Bytes& bytes, size_t at);

// A sample (or "sample(entry)") read once per test program.
struct CSampleRead
{
    CRecord record;
    CPass pass;
};
const CSampleRead& ReadSample(const std::string& path);

std::string WriteTempFile(const std::string& name, const Bytes& bytes);
