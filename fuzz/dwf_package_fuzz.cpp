// DWF 6 packages: the ZIP, the manifest and descriptors, then the first
// sheet's stream. The ZIP reader refuses an entry whose bytes do not match
// its checksum, so the package is built from the input, with checksums that
// hold, and the mutations reach what lies inside:
//   byte 0: flags; bit 0 deflates the entries (else they are stored)
//   then entries: a byte of name length, the name, two bytes (little end
//   first) of data length, the data; the last entry takes what is left.
// An input that is a package already ("(DWF V06.00)PK...") is read as it
// is, so that its directory is mutated too.

#include "whip_fuzz_support.h"

#include <zlib.h>

#include <string>
#include <vector>

namespace
{

struct CEntry
{
    std::string name;
    std::vector<uint8_t> data;
};

std::vector<CEntry> Entries(const uint8_t* data, size_t size)
{
    std::vector<CEntry> entries;
    size_t at = 0;
    while (at < size && entries.size() < 64)
    {
        size_t nameLength = data[at++];
        if (size - at < nameLength)
            break;
        CEntry entry;
        entry.name.assign(reinterpret_cast<const char*>(data + at), nameLength);
        at += nameLength;
        size_t length = size - at;
        if (length >= 2)
        {
            length = std::min<size_t>(data[at] | data[at + 1] << 8, length - 2);
            at += 2;
        }
        else
            at = size, length = 0;
        entry.data.assign(data + at, data + at + length);
        at += length;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&stream, uLong(data.size())));
    stream.next_in = const_cast<uint8_t*>(data.data());
    stream.avail_in = uInt(data.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A ZIP of the entries, behind the package header.
std::vector<uint8_t> Package(const std::vector<CEntry>& entries, bool deflate)
{
    static const char kHeader[] = "(DWF V06.00)";
    std::vector<uint8_t> out(kHeader, kHeader + 12), directory;
    for (const CEntry& entry : entries)
    {
        const uint32_t crc = uint32_t(crc32(0, entry.data.data(), uInt(entry.data.size())));
        const std::vector<uint8_t> stored = deflate ? Deflated(entry.data) : entry.data;
        // Offsets count from the file's start, the package header included.
        const uint32_t offset = uint32_t(out.size());
        auto common = [&](std::vector<uint8_t>& record)
        {
            Put16(record, 20);             // version needed
            Put16(record, 0);              // flags
            Put16(record, deflate ? 8 : 0); // method
            Put16(record, 0);              // time
            Put16(record, 0x21);           // date: 1980-01-01
            Put32(record, crc);
            Put32(record, uint32_t(stored.size()));
            Put32(record, uint32_t(entry.data.size()));
            Put16(record, uint32_t(entry.name.size()));
            Put16(record, 0); // extra field
        };
        Put32(out, 0x04034B50);
        common(out);
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.insert(out.end(), stored.begin(), stored.end());
        Put32(directory, 0x02014B50);
        Put16(directory, 20); // made by
        common(directory);
        Put16(directory, 0); // comment
        Put16(directory, 0); // disk
        Put16(directory, 0); // internal attributes
        Put32(directory, 0); // external attributes
        Put32(directory, offset);
        directory.insert(directory.end(), entry.name.begin(), entry.name.end());
    }
    const uint32_t start = uint32_t(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, uint32_t(entries.size()));
    Put16(out, uint32_t(entries.size()));
    Put32(out, uint32_t(directory.size()));
    Put32(out, start);
    Put16(out, 0);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= 14 && std::memcmp(data, "(DWF", 4) == 0 && data[12] == 'P' && data[13] == 'K')
    {
        whip_fuzz::Run(data, size);
        return 0;
    }
    if (size < 1)
        return 0;
    const std::vector<uint8_t> package = Package(Entries(data + 1, size - 1), data[0] & 1);
    whip_fuzz::Run(package.data(), package.size());
    return 0;
}
