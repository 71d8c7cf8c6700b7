#pragma once

// Inside of the W2D reader: the failure every layer throws, the byte input
// (stream actions or memory, with compressed sections inflated in chunks),
// the opcode parser and the package reader.

#include "standin_whip.h"
#include "whip_toolkit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A failure that ends the call: the result it gives and what went wrong.
struct CWhipError
{
    WT_Result result;
    std::string message;
};

[[noreturn]] void ThrowWhip(WT_Result result, std::string message);

// The stream's own bytes: pulled through the file's read action in chunks,
// or held in memory (a package's entry).
class CRawSource
{
public:
    void Attach(WT_File& file) { m_file = &file; }
    void SetMemory(std::vector<uint8_t> bytes);

    // Reads until at least count bytes from the start are held (or the
    // stream ends), keeping all of them; the number held.
    size_t HoldFromStart(size_t count);
    // Takes every remaining byte, after those held, up to limit in all.
    std::vector<uint8_t> TakeAll(long long limit);

    // More bytes after m_pos; false at the end of the stream.
    bool Refill();
    long long Offset() const { return m_base + (long long)m_pos; }

    std::vector<uint8_t> m_buffer;
    size_t m_pos = 0;
    size_t m_end = 0;

private:
    bool ReadMore();

    WT_File* m_file = nullptr;
    bool m_memory = false;
    bool m_ended = false;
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

    bool InSection() const { return m_decoder != nullptr; }
    bool SectionEnded() const { return m_sectionEnded; }
    void EnterSection(std::unique_ptr<CSectionDecoder> decoder);
    // After the section's data ended: its rest of span, then '}'.
    void LeaveSection();
    // Where the parser is, for messages.
    std::string Where() const;

    long long m_sectionLimit = 0; // decoded bytes one section may give

private:
    int SlowNext();
    void ResumeRaw();

    CRawSource& m_raw;
    std::unique_ptr<CSectionDecoder> m_decoder;
    std::vector<uint8_t> m_decoded;
    long long m_decodedBase = 0; // decoded offset of m_decoded[0]
    long long m_sectionStart = 0;
    bool m_sectionEnded = false;
    const uint8_t* m_cur = nullptr;
    const uint8_t* m_end = nullptr;
    const uint8_t* m_begin = nullptr;
};

// Reads the opcodes of one stream and hands objects to the file's actions.
class CW2dParser;

// A DWF 6 package held in memory.
class CDwfPackage
{
public:
    CDwfPackage();
    ~CDwfPackage();
    // Opens the ZIP that starts at byte 12 (offsets count from byte 0) and
    // lists the sheets; throws CWhipError.
    void Open(std::vector<uint8_t> bytes, const StandInWhipLimits& limits);
    // An entry inflated; missing is the result when there is none (the
    // package's own references are broken, a name from the caller is not).
    std::vector<uint8_t> ReadEntry(const std::string& name, WT_Result missing = WT_Result_Corrupt_File_Error);
    const std::vector<StandInWhipSheet>& Sheets() const { return m_sheets; }

private:
    void ListSheets();

    std::vector<uint8_t> m_bytes;
    struct zip* m_zip = nullptr;
    StandInWhipLimits m_limits;
    long long m_inflated = 0;
    std::vector<StandInWhipSheet> m_sheets;
};

// Everything a file holds between open and close.
class CW2dFileState
{
public:
    explicit CW2dFileState(WT_File& file);
    ~CW2dFileState();

    WT_Result Open();
    WT_Result ProcessNext();
    WT_Result Fail(const CWhipError& error);

    WT_File& m_file;
    StandInWhipLimits m_limits;
    std::string m_message;
    bool m_streamOpened = false;
    bool m_isPackage = false;
    std::string m_entry;
    std::vector<StandInWhipSheet> m_sheets;
    int m_major = 0;
    int m_minor = 0;
    WT_Rendition m_rendition;
    CRawSource m_raw;
    std::unique_ptr<CW2dInput> m_input;
    std::unique_ptr<CW2dParser> m_parser;
    WT_Result m_final = WT_Result_Success; // once the pass has ended
};

// Reads "(KKK Vmm.nn)" from the first 12 bytes; false when they are not a
// DWF or W2D header.
bool ParseStreamHeader(const uint8_t* bytes, size_t size, int& major, int& minor);
