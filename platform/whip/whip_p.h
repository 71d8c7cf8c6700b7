#pragma once

// Inside of the W2D reader: the failure every layer throws, the byte input
// (stream actions or memory, with compressed sections inflated in chunks),
// the opcode parser and the package reader.

#include "standin_whip.h"
#include "whip_toolkit.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

// A failure that ends the call: the result it gives and what went wrong.
struct CWhipError
{
    WT_Result result;
    std::string message;
};

[[noreturn]] void ThrowWhip(WT_Result result, std::string message);

// An allocator whose room is not cleared as a vector grows: the reader's
// bytes are all written (read or inflated) before they are looked at, and
// clearing them first cost about what a read of them does.
template <typename T>
struct CUnclearedAllocator : std::allocator<T>
{
    using value_type = T;
    template <typename U>
    struct rebind
    {
        using other = CUnclearedAllocator<U>;
    };
    CUnclearedAllocator() = default;
    template <typename U>
    CUnclearedAllocator(const CUnclearedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
template <typename T, typename U>
bool operator==(const CUnclearedAllocator<T>&, const CUnclearedAllocator<U>&)
{
    return true;
}
using CBytes = std::vector<uint8_t, CUnclearedAllocator<uint8_t>>;

// The stream's own bytes: pulled through the file's read action in chunks,
// or held in memory (a package's entry).
class CRawSource
{
public:
    void Attach(WT_File& file) { m_file = &file; }
    void SetMemory(CBytes bytes);

    // Reads until at least count bytes from the start are held (or the
    // stream ends), keeping all of them; the number held.
    size_t HoldFromStart(size_t count);
    // The same, where a failing read does not fail here: it fails the read
    // that needs its bytes, later. True when the stream ended there.
    bool HoldFromStartQuietly(size_t count);
    // Every byte read from the stream from now on is also put here.
    void CopyInto(std::vector<uint8_t>* copy) { m_copy = copy; }
    bool Memory() const { return m_memory; }
    // Takes every remaining byte, after those held, up to limit in all.
    // sizeHint: the size the stream is likely to have, to make room once.
    CBytes TakeAll(long long limit, long long sizeHint = 0);

    // More bytes after m_pos; false at the end of the stream.
    bool Refill();
    long long Offset() const { return m_base + (long long)m_pos; }

    CBytes m_buffer;
    size_t m_pos = 0;
    size_t m_end = 0;

private:
    bool ReadMore();

    WT_File* m_file = nullptr;
    bool m_memory = false;
    bool m_ended = false;
    std::optional<CWhipError> m_pending; // a failed read not yet reported
    std::vector<uint8_t>* m_copy = nullptr;
    long long m_base = 0; // stream offset of m_buffer[0]
};

// Inflates one compressed section as the reader pulls.
class CSectionDecoder
{
public:
    // remaining: compressed bytes the section announces, or -1 when unknown.
    CSectionDecoder(CRawSource& raw, long long remaining) : m_raw(raw), m_remaining(remaining) {}
    virtual ~CSectionDecoder() = default;
    // Puts the next decoded bytes in out; false when the section has ended.
    virtual bool Produce(std::vector<uint8_t>& out) = 0;
    // Compressed bytes of the announced span not used by the data.
    long long Remaining() const { return m_remaining; }

protected:
    // The next span of raw bytes that belongs to the section (at least one).
    size_t RawSpan(const uint8_t*& data);
    void ConsumeRaw(size_t count);

    CRawSource& m_raw;
    long long m_remaining;
};

std::unique_ptr<CSectionDecoder> MakeZlibDecoder(CRawSource& raw, long long remaining);
std::unique_ptr<CSectionDecoder> MakeLzDecoder(CRawSource& raw, long long remaining);

// The opcode stream as the parser sees it: the raw bytes, or the decoded
// bytes of a compressed section while one runs.
class CW2dInput
{
public:
    explicit CW2dInput(CRawSource& raw) : m_raw(raw) { ResumeRaw(); }

    // The next byte, or -1 at the end of the stream or of a section.
    int Next()
    {
        if (m_cur < m_end)
            return *m_cur++;
        return SlowNext();
    }
    int Peek()
    {
        if (m_cur < m_end)
            return *m_cur;
        int c = SlowNext();
        if (c >= 0)
            --m_cur;
        return c;
    }

    // Bytes that can be taken without a refill, and taking them.
    size_t Available() const { return size_t(m_end - m_cur); }
    const uint8_t* Advance(size_t count)
    {
        const uint8_t* at = m_cur;
        m_cur += count;
        return at;
    }

    bool InSection() const { return m_decoder != nullptr; }
    bool SectionEnded() const { return m_sectionEnded; }
    void EnterSection(std::unique_ptr<CSectionDecoder> decoder);
    // After the section's data ended: its rest of span, then '}'.
    void LeaveSection();
    // Where the parser is, for messages.
    std::string Where() const;

    // Decoded bytes the stream's sections may give together: each is
    // bounded, and a stream may hold any number of them.
    long long m_inflateLimit = 0;

private:
    int SlowNext();
    void ResumeRaw();

    CRawSource& m_raw;
    std::unique_ptr<CSectionDecoder> m_decoder;
    std::vector<uint8_t> m_decoded;
    long long m_decodedBase = 0; // decoded offset of m_decoded[0]
    long long m_inflated = 0;    // decoded bytes of the sections left
    long long m_sectionStart = 0;
    bool m_sectionEnded = false;
    const uint8_t* m_cur = nullptr;
    const uint8_t* m_end = nullptr;
    const uint8_t* m_begin = nullptr;
};

// Reads the opcodes of one stream and hands objects to the file's actions.
class CW2dParser;

// Where a file lies and what it was when it was read: the same name, device,
// inode, size and modification time mean the same bytes.
struct CFileIdentity
{
    bool known = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0, seconds = 0, nanoseconds = 0;

    static CFileIdentity Of(const std::string& path);
    static CFileIdentity Of(int descriptor);
    bool operator==(const CFileIdentity& other) const;
};

struct zip;
struct zip_stat;

// A DWF 6 package held in memory. Once open it is shared: passes over its
// sheets read their entries from it, one at a time.
class CDwfPackage
{
public:
    CDwfPackage();
    ~CDwfPackage();
    // Opens the ZIP that starts at byte 12 (offsets count from byte 0) and
    // lists the sheets; throws CWhipError.
    void Open(CBytes bytes, const StandInWhipLimits& limits);
    // An entry inflated; missing is the result when there is none (the
    // package's own references are broken, a name from the caller is not).
    // inflated counts what one open of the package has inflated, against
    // the limit of all entries together.
    CBytes ReadEntry(const std::string& name, long long& inflated,
                                   WT_Result missing = WT_Result_Corrupt_File_Error);
    const std::vector<StandInWhipSheet>& Sheets() const { return m_sheets; }
    // What listing the sheets inflated: where an open's count starts.
    long long ListingInflated() const { return m_listingInflated; }
    const StandInWhipLimits& Limits() const { return m_limits; }

    // The file the package was read from, when it stayed the same while
    // it was read; a package without one is not shared.
    std::string m_path;
    CFileIdentity m_identity;

private:
    void ListSheets();
    // As ReadEntry, the entry held to largest bytes.
    CBytes ReadEntryWithin(const std::string& name, long long& inflated, WT_Result missing, long long largest);
    // A deflated entry read as its directory gives it: its deflated bytes
    // inflated at once into room of its size and checked against its CRC.
    // False, with nothing thrown, where anything differs or it is larger
    // than largest: the entry is then read through the ZIP library, which
    // tells what is wrong.
    bool InflateWhole(uint64_t index, const struct zip_stat& stat, long long inflated, long long largest,
                      CBytes& bytes);

    std::mutex m_lock; // the ZIP reads one entry at a time
    CBytes m_deflated; // an entry's deflated bytes, room kept
    CBytes m_bytes;
    struct zip* m_zip = nullptr;
    StandInWhipLimits m_limits;
    long long m_listingInflated = 0;
    std::vector<StandInWhipSheet> m_sheets;
};

// What one pass over a stream handed to the actions, kept so that another
// pass over the same bytes hands the same to its actions without reading
// them again (StandInWhipKeepPass, StandInWhipReplayPass). Objects are kept
// by kind, each kind in blocks that never move.
template <typename... Kinds>
struct CKeptKinds
{
    std::tuple<std::deque<Kinds>...> stores;

    // The kind's number: its place in the list.
    template <typename Kind>
    static constexpr uint8_t Number()
    {
        uint8_t number = 0;
        bool found = false;
        ((found = found || std::is_same_v<Kind, Kinds>, number += found ? 0 : 1), ...);
        return number;
    }
    template <typename Kind>
    std::deque<Kind>& Of()
    {
        return std::get<std::deque<Kind>>(stores);
    }
};
// Polylines and strips hold nothing of their own here: their points lie
// among the pass's points one object after another, and their objects'
// index is their count of points.
struct CKeptPolyline
{
};
struct CKeptPolytriangle
{
};
using CKeptObjects =
    CKeptKinds<WT_Color_Map, WT_Layer, WT_Outline_Ellipse, CKeptPolyline, CKeptPolytriangle, WT_View,
               WT_Units, WT_Line_Style, WT_Line_Pattern, WT_Text, WT_Image, WT_PNG_Group4_Image>;

class CW2dKeptPass
{
public:
    StandInWhipLimits limits;
    int major = 0, minor = 0;
    // What the parser read: the file it read, still what it was when the
    // pass ended; or the package (from such a file) and entry; or, for a
    // stream that is no file, its bytes (a package's entry inflated).
    std::string path;
    CFileIdentity identity;
    std::shared_ptr<CDwfPackage> package;
    std::string entry;
    bool hasBytes = false;
    std::vector<uint8_t> bytes;
    // The rendition of an object: the fields that change from object to
    // object, and the index of the rest, put down when it changed.
    struct CRendition
    {
        WT_Color color;
        WT_Integer32 lineWeight = 0;
        WT_Line_Pattern linePattern;
        WT_Boolean fill = false;
        WT_Boolean visibility = true;
        uint32_t rest = 0;
    };
    // The objects in the order they came, each by its kind and its place
    // among its kind's (a polyline's or strip's count of points), with the
    // rendition it came with and the step it came in (the calls of the pass
    // that gave WT_Result_Success, from 0).
    struct CObject
    {
        // Made in its place from its values: an object put together on the
        // stack bit field by bit field and copied whole stalls the copy.
        CObject(uint32_t atStep, uint32_t inLight, uint32_t place, uint8_t ofKind)
            : step(atStep), rendition(inLight), index(place), kind(ofKind)
        {
        }
        uint32_t step = 0;
        uint32_t rendition = 0; // in lights
        uint32_t index : 24;
        uint32_t kind : 8;
    };
    CKeptObjects kinds;
    std::deque<CObject> objects;
    // The renditions of the objects, each put down when it differs from the
    // one before.
    std::deque<CRendition> lights;
    uint32_t steps = 0;
    // The points of the polylines and strips, in blocks that never move,
    // each object's points together in the order the objects came: a block
    // is begun when the room left in the last is less than an object's.
    struct CPointBlock
    {
        std::unique_ptr<WT_Logical_Point[]> points;
        size_t size;
    };
    std::vector<CPointBlock> pointBlocks;
    WT_Logical_Point* pointEnd = nullptr;
    size_t pointRoom = 0;
    // Room for count points together.
    WT_Logical_Point* TakePoints(size_t count)
    {
        if (pointRoom < count)
            NewPointBlock(count);
        WT_Logical_Point* at = pointEnd - pointRoom;
        pointRoom -= count;
        return at;
    }
    void NewPointBlock(size_t count);
    // The rest of the renditions, without their colour maps, and the map of
    // each.
    std::deque<WT_Rendition> renditions;
    std::vector<uint32_t> renditionMaps;
    std::deque<WT_Color_Map> maps;
    uint32_t finalRendition = 0;
    long long size = 0;    // bytes held, about
    bool complete = false; // the pass read to the end, every action succeeding
    bool used = false;     // a pass replays it once

    // The rendition as it stands, put down when it differs from the last
    // (the rest of it as the versions say); its index among the lights.
    // Most objects come with the rendition of the one before.
    uint32_t KeepRendition(WT_Rendition& rendition, uint64_t version, uint64_t mapVersion,
                           uint64_t lightVersion)
    {
        if (version == m_version && lightVersion == m_lightVersion && m_lastLight != ~0u)
            return m_lastLight;
        return KeepChangedRendition(rendition, version, mapVersion, lightVersion);
    }

private:
    uint32_t KeepChangedRendition(WT_Rendition& rendition, uint64_t version, uint64_t mapVersion,
                                  uint64_t lightVersion);

    uint64_t m_version = ~uint64_t(0);
    uint64_t m_mapVersion = ~uint64_t(0);
    uint64_t m_lightVersion = ~uint64_t(0);
    uint32_t m_lastLight = ~0u; // the index the last call gave
};

// Everything a file holds between open and close.
class CW2dFileState
{
public:
    explicit CW2dFileState(WT_File& file);
    ~CW2dFileState();

    WT_Result Open();
    WT_Result ProcessNext();
    // What the named file is: the descriptor's file when the caller reads
    // it from there, else what the name names now.
    CFileIdentity Identity(const std::string& name) const;
    // The entry of the package into the raw source; false when it failed.
    // A pass that can replay the entry's objects does not read it.
    bool ReadPackageEntry();
    WT_Result StartParser();
    WT_Result Fail(const CWhipError& error);
    // A failure thrown in the pass: the pass ends with it.
    WT_Result PassFailed(const CWhipError& error);

    // Kept passes: whether the bytes held are the kept pass's; the next
    // step handed out again; the parser taking over after an action failed
    // at an object handed out again, the bytes read quietly up to it.
    bool Replayable(const CW2dKeptPass* pass) const;
    bool ReplayFits(const uint8_t* bytes, size_t size) const;
    // Most objects come with the rendition of the one before.
    void RestoreRendition(uint32_t index)
    {
        if (index != m_replayLight)
            RestoreChangedRendition(index);
    }
    void RestoreChangedRendition(uint32_t index);
    WT_Result HandOut(CW2dKeptPass& pass, const CW2dKeptPass::CObject& object);
    WT_Result StartReplay();
    WT_Result ReplayNext();
    void LeaveReplay(size_t objectsBefore, WT_Result failure);
    void KeepStep(WT_Result result);
    void EndKeptSteps(bool kept, WT_Result result);
    // Nothing more is kept, and nothing kept stays.
    void EndKeeping();

    WT_File& m_file;
    StandInWhipLimits m_limits;
    std::string m_message;
    bool m_streamOpened = false;
    bool m_isPackage = false;
    std::shared_ptr<CDwfPackage> m_package;
    long long m_inflated = 0; // entries inflated for this open
    std::string m_entry;
    std::vector<StandInWhipSheet> m_sheets;
    int m_major = 0;
    int m_minor = 0;
    WT_Rendition m_rendition;
    CRawSource m_raw;
    std::unique_ptr<CW2dInput> m_input;
    std::unique_ptr<CW2dParser> m_parser;
    WT_Result m_final = WT_Result_Success; // once the pass has ended

    // The pass being kept, and the kept pass being handed out again.
    std::shared_ptr<CW2dKeptPass> m_keeping;
    std::shared_ptr<CW2dKeptPass> m_replay;
    size_t m_replayStep = 0;
    size_t m_replayIndex = 0; // of the next object
    std::deque<CW2dKeptPass::CObject>::const_iterator m_replayObject;
    // The points handed out next, taken from the blocks as they were put there.
    size_t m_replayBlock = 0; // the block after the one being handed out
    const WT_Logical_Point* m_replayPointEnd = nullptr;
    size_t m_replayPointRoom = 0;
    uint32_t m_replayRest = ~0u;
    uint32_t m_replayLight = ~0u;
    // The objects the kept points are handed out in, their room kept.
    WT_Polyline m_replayPolyline;
    WT_Polytriangle m_replayPolytriangle;
};

// Reads "(KKK Vmm.nn)" from the first 12 bytes; false when they are not a
// DWF or W2D header.
bool ParseStreamHeader(const uint8_t* bytes, size_t size, int& major, int& minor);
