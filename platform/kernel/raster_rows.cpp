// A raster's rows: the scanline encodings decoded to runs, kept as runs or
// packed, whichever takes less, and the runs of a row given back either way.

#include "document_model.h"
#include "kernel_limits_p.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace crv
{

namespace
{

// Rows go into blocks of at most this size, so that a raster of many rows
// never copies what it holds to grow; no packed row is wider (100,000
// pixels of 8 bits).
constexpr size_t kBlockBytes = size_t(1) << 20;
constexpr size_t kRunsPerBlock = kBlockBytes / sizeof(RasterRun);
// Room for the tables of blocks, past the rows' own.
constexpr size_t kTableRoom = size_t(64) << 10;

// A row decoded: its pixels (the ink's bits of a two-colour row, the
// entries of a colour row, a byte each), and its runs while they take no
// more room than its pixels packed would: a row of many runs is not made
// into runs only to be packed. Kept for the thread.
struct DecodedRow
{
    std::vector<uint8_t> pixels;
    std::vector<RasterRun> runs;
    size_t count = 0;    // the runs, kept or not
    int32_t end = 0;     // where the last run ends
    int32_t highest = 0; // the highest entry
};

// Out of line: inlined, the thread's row would be looked up again at every run.
__attribute__((noinline)) DecodedRow& Decoded()
{
    thread_local DecodedRow row;
    return row;
}

// Sets the bits [start, end) of a row, the most significant bit first.
void SetBits(uint8_t* row, int start, int end)
{
    size_t first = size_t(start) / 8, last = size_t(end - 1) / 8;
    uint8_t head = uint8_t(0xFF >> (start % 8)), tail = uint8_t(0xFF << (7 - (end - 1) % 8));
    if (first == last)
    {
        row[first] |= head & tail;
        return;
    }
    row[first] |= head;
    std::memset(row + first + 1, 0xFF, last - first - 1);
    row[last] |= tail;
}

// The runs of a row as they are decoded: counted, and kept while there is
// room. A local of the decoder, so that writing the pixels does not make
// the counts be read again at every run.
struct RunTaker
{
    RasterRun* kept; // room for most
    size_t most;
    size_t count = 0;
    int32_t end = 0;

    void Add(const RasterRun& run)
    {
        if (count < most)
            kept[count] = run;
        ++count;
        end = run.end;
    }
    void Give(DecodedRow& row) const
    {
        row.count = count;
        row.end = end;
    }
};

bool DecodeTwoColourRow(const Raster& raster, const uint8_t* bytes, size_t size, DecodedRow& row, size_t most,
                        std::string& error)
{
    RunTaker taker{row.runs.data(), most};
    uint64_t position = 0;
    bool ink = false;
    size_t i = 0;
    // Pairs of short runs, background then ink, well inside the width: the
    // bulk of a row of many runs.
    uint8_t* bits = row.pixels.data();
    while (i + 1 < size && bytes[i] < 254 && bytes[i + 1] < 254 && position + 508 <= uint64_t(raster.width))
    {
        const uint32_t start = uint32_t(position) + bytes[i], length = bytes[i + 1];
        i += 2;
        position = start + length;
        if (length == 0)
            continue;
        if (start % 8 + length <= 64)
        {
            // The pixels have room past the width for a word.
            uint64_t word;
            std::memcpy(&word, bits + start / 8, sizeof word);
            word |= __builtin_bswap64(~uint64_t(0) << (64 - length) >> (start % 8));
            std::memcpy(bits + start / 8, &word, sizeof word);
        }
        else
        {
            SetBits(bits, int(start), int(start + length));
        }
        taker.Add(RasterRun{int32_t(start), int32_t(start + length), 0});
    }
    while (i < size)
    {
        uint32_t length = bytes[i++];
        if (length == 254 || length == 255)
        {
            size_t width = length == 254 ? 2 : 4;
            if (i + width > size)
            {
                error = "run length cut short";
                return false;
            }
            length = 0;
            for (size_t k = 0; k < width; ++k)
                length |= uint32_t(bytes[i + k]) << (8 * k);
            i += width;
        }
        if (length == 0xFFFF)
            break;
        uint64_t end = position + length;
        if (ink && length > 0 && position < uint64_t(raster.width))
        {
            RasterRun run{int32_t(position), int32_t(std::min<uint64_t>(end, uint64_t(raster.width))), 0};
            SetBits(bits, run.start, run.end);
            taker.Add(run);
        }
        position = end;
        ink = !ink;
    }
    taker.Give(row);
    return true;
}

bool DecodeColourRow(const Raster& raster, const uint8_t* bytes, size_t size, DecodedRow& row, size_t most,
                     std::string& error)
{
    RunTaker taker{row.runs.data(), most};
    uint8_t* pixels = row.pixels.data();
    uint64_t position = 0;
    size_t i = 0;
    uint8_t named = 0;   // the highest entry a record names
    uint8_t highest = 0; // the highest entry a run within the width has
    while (i < size)
    {
        if (i + 2 <= size && bytes[i] == 0xFF && bytes[i + 1] == 0xFF)
            break;
        if (i + 3 > size)
        {
            error = "colour record cut short";
            return false;
        }
        uint32_t length = uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8;
        uint8_t index = bytes[i + 2];
        i += 3;
        named = std::max(named, index);
        uint64_t end = position + length;
        if (length > 0 && position < uint64_t(raster.width))
        {
            RasterRun run{int32_t(position), int32_t(std::min<uint64_t>(end, uint64_t(raster.width))), index};
            uint8_t* at = pixels + run.start;
            if (run.end - run.start <= 8)
            {
                // The pixels have room past the width for a word.
                const uint64_t word = 0x0101010101010101ULL * index;
                std::memcpy(at, &word, sizeof word);
            }
            else
            {
                std::memset(at, index, size_t(run.end - run.start));
            }
            taker.Add(run);
            highest = std::max(highest, index);
        }
        position = end;
    }
    if (named >= raster.palette.size())
    {
        error = "palette entry " + std::to_string(named) + " missing";
        return false;
    }
    taker.Give(row);
    row.highest = highest;
    return true;
}

// A colour row's runs may end before the width, the rest showing the
// background: its packed pixels follow where they end, in 32 bits.
constexpr size_t kColourRowHead = sizeof(int32_t);

size_t PackedBytes(const Raster& raster, int bits)
{
    return (size_t(raster.width) * size_t(bits) + 7) / 8 + (raster.colour ? kColourRowHead : 0);
}

// The fewest of 1, 2, 4 and 8 bits that hold the entry.
int BitsOfEntry(int32_t entry)
{
    return entry < 2 ? 1 : entry < 4 ? 2 : entry < 16 ? 4 : 8;
}

// The most bits a row of the raster is packed at: a row names no entry
// its palette lacks.
int MostBits(const Raster& raster)
{
    return raster.colour ? BitsOfEntry(int32_t(std::max<size_t>(raster.palette.size(), 1)) - 1) : 1;
}

// Keeps the runs in the blocks, a block growing as a vector does up to its
// size; false when that would take the raster past the bound.
bool KeepRuns(Raster& raster, const RasterRun* runs, size_t count, size_t bound)
{
    while (count > 0)
    {
        if (raster.runBlocks.empty() || raster.runBlocks.back().size() == kRunsPerBlock)
            raster.runBlocks.emplace_back();
        std::vector<RasterRun>& block = raster.runBlocks.back();
        const size_t taken = std::min(count, kRunsPerBlock - block.size());
        const size_t needed = block.size() + taken;
        if (needed > block.capacity())
        {
            size_t more = std::min(kRunsPerBlock, std::max(needed, 2 * block.capacity()));
            auto past = [&] { return raster.HeldBytes() + (more - block.capacity()) * sizeof(RasterRun) > bound; };
            if (past())
                more = needed;
            if (past())
                return false;
            raster.blockBytes -= block.capacity() * sizeof(RasterRun);
            block.reserve(more);
            raster.blockBytes += block.capacity() * sizeof(RasterRun);
        }
        block.insert(block.end(), runs, runs + taken);
        runs += taken;
        count -= taken;
    }
    return true;
}

// A colour row's entries packed into out (zeroed).
void Pack(const DecodedRow& row, int bits, uint8_t* out)
{
    const int32_t end = row.end;
    std::memcpy(out, &end, kColourRowHead);
    out += kColourRowHead;
    const uint8_t* entries = row.pixels.data();
    if (bits == 8)
    {
        std::memcpy(out, entries, size_t(end));
        return;
    }
    const int perByte = 8 / bits;
    int32_t x = 0;
    // Whole bytes first.
    for (; x + perByte <= end; x += perByte)
    {
        unsigned byte = 0;
        for (int k = 0; k < perByte; ++k)
            byte = byte << bits | entries[x + k];
        out[x / perByte] = uint8_t(byte);
    }
    for (; x < end; ++x)
        out[x / perByte] |= uint8_t(entries[x] << (8 - bits * (x % perByte + 1)));
}

// The 64 bits from byte on, the most significant first; bytes past the row read as 0.
uint64_t WordAt(const uint8_t* row, size_t bytes, size_t byte)
{
    uint64_t word = 0;
    if (byte + 8 <= bytes)
    {
        std::memcpy(&word, row + byte, 8);
        return __builtin_bswap64(word);
    }
    for (size_t k = 0; k < 8; ++k)
        word = word << 8 | (byte + k < bytes ? row[byte + k] : 0);
    return word;
}

// The first position from p on whose bit is set (or clear), the width when none.
int NextBit(const uint8_t* row, int width, int p, bool set)
{
    const size_t bytes = (size_t(width) + 7) / 8;
    const uint64_t flip = set ? 0 : ~uint64_t(0);
    while (p < width)
    {
        uint64_t word = (WordAt(row, bytes, size_t(p) / 8) ^ flip) << (p % 8);
        int usable = 64 - p % 8;
        if (word != 0)
            return std::min(width, p + std::min(usable, __builtin_clzll(word)));
        p += usable;
    }
    return width;
}

void UnpackBits(const uint8_t* row, int width, std::vector<RasterRun>& runs)
{
    for (int p = NextBit(row, width, 0, true); p < width; p = NextBit(row, width, p, true))
    {
        int end = NextBit(row, width, p, false);
        runs.push_back({p, end, 0});
        p = end;
    }
}

void UnpackEntries(const uint8_t* row, int bits, std::vector<RasterRun>& runs)
{
    int32_t width = 0;
    std::memcpy(&width, row, kColourRowHead);
    row += kColourRowHead;
    const int perByte = 8 / bits, mask = (1 << bits) - 1;
    int32_t previous = -1;
    for (int x = 0; x < width; ++x)
    {
        int32_t entry = row[x / perByte] >> (8 - bits * (x % perByte + 1)) & mask;
        if (entry == previous)
            ++runs.back().end;
        else
            runs.push_back({x, x + 1, entry});
        previous = entry;
    }
}

// Sets columns [start, end) of words of 64 columns, the first the most significant bit.
void SetWordBits(uint64_t* words, size_t start, size_t end)
{
    size_t first = start / 64, last = (end - 1) / 64;
    uint64_t head = ~uint64_t(0) >> (start % 64), tail = ~uint64_t(0) << (63 - (end - 1) % 64);
    if (first == last)
    {
        words[first] |= head & tail;
        return;
    }
    words[first] |= head;
    std::fill(words + first + 1, words + last, ~uint64_t(0));
    words[last] |= tail;
}

} // namespace

void Raster::AddRowInk(int row, uint64_t* words, size_t first, size_t last) const
{
    int bits = 0;
    if (const uint8_t* packed = PackedRow(row, bits))
    {
        const size_t bytes = (size_t(width) + 7) / 8;
        for (size_t w = first; w < last; ++w)
            words[w - first] |= WordAt(packed, bytes, w * 8);
        return;
    }
    const size_t low = first * 64, high = last * 64;
    std::vector<RasterRun> scratch;
    for (const RasterRun& run : RowRuns(row, scratch))
    {
        size_t start = std::max(size_t(run.start), low), end = std::min(size_t(run.end), high);
        if (start < end)
            SetWordBits(words, start - low, end - low);
    }
}

size_t Raster::RunCount() const
{
    return runBlocks.empty() ? 0 : (runBlocks.size() - 1) * kRunsPerBlock + runBlocks.back().size();
}

void Raster::PadRows()
{
    const uint32_t end = uint32_t(RunCount());
    while (RowsRead() < height)
        rowStart.push_back(end);
}

size_t Raster::MostBytes() const
{
    const size_t rows = size_t(std::max(height, RowsRead() + 1));
    const size_t bytes = rows * (PackedBytes(*this, MostBits(*this)) + sizeof(uint64_t) + sizeof(uint32_t)) +
                         sizeof(uint32_t) + 2 * kBlockBytes + kTableRoom + palette.capacity() * sizeof(palette[0]);
    return std::min(bytes, size_t(kRasterBytes));
}

const uint8_t* Raster::PackedRow(int row, int& bits) const
{
    uint64_t at = size_t(row) < packedAt.size() ? packedAt[size_t(row)] : 0;
    if (at == 0)
        return nullptr;
    bits = int(at & 15);
    uint64_t position = at >> 4;
    return packedBlocks[size_t(position >> 20)].data() + (position & (kBlockBytes - 1));
}

std::span<const RasterRun> Raster::RowRuns(int row, std::vector<RasterRun>& scratch) const
{
    int bits = 0;
    const uint8_t* packed = PackedRow(row, bits);
    if (!packed)
    {
        const size_t first = rowStart[size_t(row)], count = rowStart[size_t(row) + 1] - first;
        if (count == 0)
            return {};
        const std::vector<RasterRun>& block = runBlocks[first / kRunsPerBlock];
        const size_t at = first % kRunsPerBlock;
        if (at + count <= block.size())
            return {block.data() + at, count};
        // A row that goes on into the next block is gathered.
        const std::vector<RasterRun>& next = runBlocks[first / kRunsPerBlock + 1];
        scratch.assign(block.begin() + ptrdiff_t(at), block.end());
        scratch.insert(scratch.end(), next.begin(), next.begin() + ptrdiff_t(count - scratch.size()));
        return scratch;
    }
    scratch.clear();
    if (colour)
        UnpackEntries(packed, bits, scratch);
    else
        UnpackBits(packed, width, scratch);
    return scratch;
}

bool AppendRasterRow(Raster& raster, const uint8_t* bytes, size_t size, std::string& error, bool* full)
{
    DecodedRow& decoded = Decoded();
    decoded.count = 0;
    decoded.end = 0;
    decoded.highest = 0;
    // Runs past as many as the most bits would hold in their room are not kept.
    const size_t most = PackedBytes(raster, raster.colour ? 8 : 1) / sizeof(RasterRun);
    if (decoded.runs.size() < most)
        decoded.runs.resize(most);
    if (raster.colour)
        decoded.pixels.resize(size_t(raster.width) + sizeof(uint64_t));
    else
        decoded.pixels.assign((size_t(raster.width) + 7) / 8 + sizeof(uint64_t), 0);
    if (!(raster.colour ? DecodeColourRow(raster, bytes, size, decoded, most, error)
                        : DecodeTwoColourRow(raster, bytes, size, decoded, most, error)))
        return false;
    const int bits = BitsOfEntry(decoded.highest);
    const size_t packed = PackedBytes(raster, bits);
    const size_t row = size_t(raster.RowsRead());
    const size_t bound = raster.MostBytes();
    auto refuse = [&error, full, bound]
    {
        if (full)
            *full = true;
        error = "the raster's rows take more than " + std::to_string(bound >> 20) + " MB";
        return false;
    };
    if (raster.rowStart.capacity() < row + 2)
        raster.rowStart.reserve(size_t(std::max(raster.height, int(row) + 1)) + 1);
    if (decoded.count * sizeof(RasterRun) <= packed)
    {
        if (!KeepRuns(raster, decoded.runs.data(), decoded.count, bound))
            return refuse();
    }
    else
    {
        if (raster.packedBlocks.empty() ||
            raster.packedBlocks.back().size() + packed > raster.packedBlocks.back().capacity())
        {
            // Whole rows packed at the most bits, as many as are left when
            // fewer: blocks of rows of fewer bits fill at least as far.
            const size_t full = PackedBytes(raster, MostBits(raster));
            const size_t rowsLeft = size_t(std::max(raster.height, int(row) + 1)) - row;
            const size_t block = std::max(packed, full * std::min(rowsLeft, std::max<size_t>(kBlockBytes / full, 1)));
            const size_t tables = raster.packedAt.capacity() < row + 1
                                      ? sizeof(uint64_t) * size_t(std::max(raster.height, int(row) + 1))
                                      : 0;
            if (raster.HeldBytes() + block + tables > bound)
                return refuse();
            raster.packedBlocks.emplace_back().reserve(block);
            raster.blockBytes += raster.packedBlocks.back().capacity();
        }
        std::vector<uint8_t>& block = raster.packedBlocks.back();
        uint64_t position = uint64_t(raster.packedBlocks.size() - 1) << 20 | block.size();
        if (raster.colour)
        {
            block.resize(block.size() + packed);
            Pack(decoded, bits, block.data() + block.size() - packed);
        }
        else
        {
            block.insert(block.end(), decoded.pixels.begin(), decoded.pixels.begin() + ptrdiff_t(packed));
        }
        if (raster.packedAt.capacity() < row + 1)
            raster.packedAt.reserve(size_t(std::max(raster.height, int(row) + 1)));
        raster.packedAt.resize(row + 1);
        raster.packedAt[row] = position << 4 | uint64_t(bits);
    }
    raster.rowStart.push_back(uint32_t(raster.RunCount()));
    return true;
}

} // namespace crv
