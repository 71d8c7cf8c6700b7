// The byte input of the reader: the stream's bytes through the read action,
// and compressed sections (the format's own LZ and zlib) inflated a chunk at
// a time as the parser pulls.

#include "whip_p.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

namespace
{

// The size of each stream read and of the output that one zlib Produce call aims for.
constexpr size_t kChunk = 64 * 1024;

// A preset dictionary of a zlib section: its Adler-32 id and its bytes.
struct CPresetDictionary
{
    uint32_t id;
    const uint8_t* bytes;
    size_t size;
};

// Dictionaries known to this reader. Some classic writers deflate with one
// (id 0x5CBC15B9) that no public document gives; such a section fails with
// a message naming the id until its bytes are entered here.
constexpr CPresetDictionary kPresetDictionaries[] = {
    {0x5CBC15B9u, nullptr, 0},
};

// Inflates a zlib section step by step. Each Produce call fills up to kChunk bytes, pulling raw
// bytes from the section's span only when needed, and throws on any zlib failure.
class CZlibDecoder : public CSectionDecoder
{
public:
    CZlibDecoder(CRawSource& raw, long long remaining) : CSectionDecoder(raw, remaining)
    {
        std::memset(&m_stream, 0, sizeof(m_stream));
        if (inflateInit(&m_stream) != Z_OK)
            ThrowWhip(WT_Result_Out_Of_Memory_Error, "zlib cannot start inflating");
    }
    ~CZlibDecoder() override { inflateEnd(&m_stream); }

    bool Produce(std::vector<uint8_t>& out) override
    {
        // After the stream's end every call yields nothing, which SlowNext takes as the end of the
        // section.
        if (m_finished)
            return false;
        out.resize(kChunk);
        m_stream.next_out = out.data();
        m_stream.avail_out = uInt(out.size());
        // Repeats until at least one byte comes out or the stream ends, so a call that returns
        // true always delivers data.
        while (m_stream.avail_out == out.size())
        {
            // Output left inside zlib comes out before more input goes in.
            const uint8_t* data = nullptr;
            // New input is offered only when the last inflate left room in the output or stalled.
            // RawSpan throws if the section's span runs out first.
            size_t span = m_needInput ? RawSpan(data) : 0;
            m_stream.next_in = const_cast<Bytef*>(data);
            // avail_in is a 32-bit count, and the 1 GiB cap keeps the cast from wrapping.
            m_stream.avail_in = uInt(std::min<size_t>(span, 1u << 30));
            uInt given = m_stream.avail_in;
            int status = inflate(&m_stream, Z_NO_FLUSH);
            ConsumeRaw(given - m_stream.avail_in);
            m_needInput = m_stream.avail_out != 0 || status == Z_BUF_ERROR;
            // The id zlib reports is looked up in the table, and only an entry that has bytes
            // counts. Once the dictionary is set, the loop calls inflate again.
            if (status == Z_NEED_DICT)
            {
                uint32_t id = uint32_t(m_stream.adler);
                const CPresetDictionary* known = nullptr;
                for (const CPresetDictionary& dictionary : kPresetDictionaries)
                    if (dictionary.id == id && dictionary.bytes != nullptr)
                        known = &dictionary;
                if (known == nullptr)
                {
                    char text[120];
                    std::snprintf(text, sizeof(text),
                                  "the zlib section needs preset dictionary 0x%08X, which this reader lacks", id);
                    ThrowWhip(WT_Result_Corrupt_File_Error, text);
                }
                if (inflateSetDictionary(&m_stream, known->bytes, uInt(known->size)) != Z_OK)
                    ThrowWhip(WT_Result_Corrupt_File_Error, "the zlib section refuses its preset dictionary");
                continue;
            }
            if (status == Z_STREAM_END)
            {
                m_finished = true;
                break;
            }
            if (status == Z_MEM_ERROR)
                ThrowWhip(WT_Result_Out_Of_Memory_Error, "out of memory inflating a zlib section");
            if (status != Z_OK && status != Z_BUF_ERROR)
                ThrowWhip(WT_Result_Corrupt_File_Error,
                          std::string("broken zlib section: ") + (m_stream.msg ? m_stream.msg : "bad data"));
        }
        // Trims out to the bytes inflate actually wrote.
        out.resize(out.size() - m_stream.avail_out);
        return !out.empty();
    }

private:
    z_stream m_stream;
    bool m_finished = false;
    bool m_needInput = true;
};

// The format's LZ: a code byte whose low nibble counts literals and whose
// high nibble gives a copy from the last 65,536 bytes put out.
class CLzDecoder : public CSectionDecoder
{
public:
    using CSectionDecoder::CSectionDecoder;

    // Decodes codes until a zero code byte or a full chunk. One code's literals and copy are
    // written whole, so out may pass kChunk. Example: code 0x23 gives 3 literals, then a copy of 2
    // + 3 = 5 bytes.
    bool Produce(std::vector<uint8_t>& out) override
    {
        out.clear();
        while (!m_finished && out.size() < kChunk)
        {
            int code = RawByte();
            if (code == 0)
            {
                m_finished = true;
                break;
            }
            int literals = code & 0x0F;
            // A low nibble of 15 reads one more byte, giving 15 to 270 literals.
            if (literals == 15)
                literals = RawByte() + 15;
            for (int i = 0; i < literals; ++i)
                Put(out, uint8_t(RawByte()));
            int copy = code >> 4;
            if (copy == 0)
                continue;
            copy = copy == 15 ? RawByte() + 18 : copy + 3;
            int offset = RawByte();
            offset |= RawByte() << 8;
            // Offset 0 starts at the last byte put out. The copy may overlap the bytes it is
            // writing, so 'a' followed by offset 0 and copy 4 gives "aaaa".
            long long from = m_total - 1 - offset;
            if (from < 0)
                ThrowWhip(WT_Result_Corrupt_File_Error, "an LZ copy reaches before the start of its history");
            for (int i = 0; i < copy; ++i)
                Put(out, m_history[size_t(from + i) & 0xFFFF]);
        }
        return !out.empty();
    }

private:
    // RawSpan throws once the section's span or the stream is used up, so a truncated section
    // fails instead of reading on.
    int RawByte()
    {
        const uint8_t* data = nullptr;
        RawSpan(data);
        int c = *data;
        ConsumeRaw(1);
        return c;
    }
    void Put(std::vector<uint8_t>& out, uint8_t c)
    {
        // A ring buffer indexed by the running total modulo 65536.
        m_history[size_t(m_total) & 0xFFFF] = c;
        ++m_total;
        out.push_back(c);
    }

    uint8_t m_history[65536] = {};
    long long m_total = 0;
    bool m_finished = false;
};

} // namespace

// Every reader failure travels as a CWhipError that carries the result code and the message.
void ThrowWhip(WT_Result result, std::string message)
{
    throw CWhipError{result, std::move(message)};
}

std::unique_ptr<CSectionDecoder> MakeZlibDecoder(CRawSource& raw, long long remaining)
{
    return std::make_unique<CZlibDecoder>(raw, remaining);
}

std::unique_ptr<CSectionDecoder> MakeLzDecoder(CRawSource& raw, long long remaining)
{
    return std::make_unique<CLzDecoder>(raw, remaining);
}

// ---- raw bytes ----

void CRawSource::SetMemory(CBytes bytes)
{
    // The whole input is present at once. m_ended stops ReadMore, and m_memory stops Refill from
    // dropping the buffer.
    m_buffer = std::move(bytes);
    m_pos = 0;
    m_end = m_buffer.size();
    m_base = 0;
    m_memory = true;
    m_ended = true;
}

// Appends up to one chunk after m_end. A failure kept by HoldFromStartQuietly is rethrown first.
// End of file, waiting for data, or a successful read of 0 bytes marks the stream ended for good.
// The bytes read are also copied to m_copy when it is set.
bool CRawSource::ReadMore()
{
    if (m_pending)
    {
        CWhipError failure = std::move(*m_pending);
        m_pending.reset();
        throw failure;
    }
    if (m_ended || m_file == nullptr)
        return false;
    // The buffer only grows, so it may be larger than m_end.
    if (m_buffer.size() < m_end + kChunk)
        m_buffer.resize(m_end + kChunk);
    int got = 0;
    WT_Stream_Read_Action read = m_file->stream_read_action();
    WT_Result result = read ? read(*m_file, int(kChunk), got, m_buffer.data() + m_end) : WT_Result_File_Open_Error;
    if (result == WT_Result_End_Of_File_Error || result == WT_Result_Waiting_For_Data ||
        (result == WT_Result_Success && got == 0))
    {
        m_ended = true;
        return false;
    }
    if (result != WT_Result_Success)
        ThrowWhip(result, "the stream's read action failed");
    if (got < 0 || size_t(got) > kChunk)
        ThrowWhip(WT_Result_Corrupt_File_Error,
                  "the stream's read action reported more bytes than it was asked for");
    if (m_copy)
        m_copy->insert(m_copy->end(), m_buffer.data() + m_end, m_buffer.data() + m_end + got);
    m_end += size_t(got);
    return true;
}

// Reads until count bytes from the start are held or the stream ends, and returns what is held,
// which may be less.
size_t CRawSource::HoldFromStart(size_t count)
{
    while (m_end < count && ReadMore())
    {
    }
    return m_end;
}

// Gives true only when the stream ends short of count. A thrown failure is kept in m_pending,
// false is returned, and the next ReadMore rethrows it.
bool CRawSource::HoldFromStartQuietly(size_t count)
{
    // Room for all of it at once: the bytes are not copied as they come.
    if (m_buffer.capacity() < count + kChunk)
        m_buffer.reserve(count + kChunk);
    try
    {
        while (m_end < count)
            if (!ReadMore())
                return true;
        return false;
    }
    catch (const CWhipError& failure)
    {
        m_pending = failure;
        return false;
    }
}

// Reads to the end of the stream and hands over the whole buffer, leaving the source empty. A size
// hint within the limit reserves the room in advance.
CBytes CRawSource::TakeAll(long long limit, long long sizeHint)
{
    if (sizeHint > 0 && sizeHint <= limit)
        m_buffer.reserve(size_t(sizeHint) + kChunk);
    do
    {
        if ((long long)m_end > limit)
            ThrowWhip(WT_Result_Corrupt_File_Error,
                      "the package is larger than the " + std::to_string(limit) + " bytes this reader holds");
    } while (ReadMore());
    m_buffer.resize(m_end);
    CBytes all = std::move(m_buffer);
    m_buffer.clear();
    m_pos = m_end = 0;
    return all;
}

// When the parser has used every held byte, the buffer restarts at 0 and m_base advances by the
// bytes dropped, so stream offsets stay absolute. Memory input is never refilled.
bool CRawSource::Refill()
{
    if (m_pos < m_end)
        return true;
    if (m_memory)
        return false;
    m_base += (long long)m_end;
    m_pos = m_end = 0;
    return ReadMore();
}

// ---- sections ----

size_t CSectionDecoder::RawSpan(const uint8_t*& data)
{
    // m_remaining of 0 means the announced span is used up. A negative value means there is no
    // span, and only the stream's end bounds the section.
    if (m_remaining == 0 || !m_raw.Refill())
        ThrowWhip(WT_Result_Corrupt_File_Error, "the compressed section ends before its data does");
    size_t span = m_raw.m_end - m_raw.m_pos;
    if (m_remaining > 0)
        span = size_t(std::min<long long>((long long)span, m_remaining));
    data = m_raw.m_buffer.data() + m_raw.m_pos;
    return span;
}

void CSectionDecoder::ConsumeRaw(size_t count)
{
    m_raw.m_pos += count;
    if (m_remaining > 0)
        m_remaining -= (long long)count;
}

// Points the parser back at the raw buffer, which a resize in ReadMore may have moved.
void CW2dInput::ResumeRaw()
{
    m_begin = m_raw.m_buffer.data();
    m_cur = m_begin + m_raw.m_pos;
    m_end = m_begin + m_raw.m_end;
}

// Called when the parser's window is empty. Inside a section it asks the decoder for the next
// chunk and checks the inflate total. Outside a section it saves the parser's position and refills
// from the stream. It returns -1 at the end.
int CW2dInput::SlowNext()
{
    if (m_decoder)
    {
        if (m_sectionEnded)
            return -1;
        // m_decodedBase counts the decoded bytes that came before the current chunk, for Where and
        // for the limit.
        m_decodedBase += (long long)m_decoded.size();
        if (!m_decoder->Produce(m_decoded))
        {
            m_decoded.clear();
            m_sectionEnded = true;
            m_cur = m_end = m_begin = nullptr;
            return -1;
        }
        // The limit covers earlier sections (m_inflated) plus this section's output so far.
        if (m_inflated + m_decodedBase + (long long)m_decoded.size() > m_inflateLimit)
            ThrowWhip(WT_Result_Corrupt_File_Error, "the stream's compressed sections inflate past " +
                                                        std::to_string(m_inflateLimit) + " bytes");
        m_begin = m_cur = m_decoded.data();
        m_end = m_begin + m_decoded.size();
        return *m_cur++;
    }
    m_raw.m_pos = size_t(m_end - m_begin);
    const bool more = m_raw.Refill();
    // At the end too: where the parser stands is where the stream ended,
    // whatever the size of the reads that brought its bytes.
    ResumeRaw();
    if (!more)
        return -1;
    return *m_cur++;
}

void CW2dInput::EnterSection(std::unique_ptr<CSectionDecoder> decoder)
{
    // Stores the parser's position in the raw source so that the decoder starts reading from
    // there.
    m_raw.m_pos = size_t(m_cur - m_begin);
    m_sectionStart = m_raw.Offset();
    m_decoder = std::move(decoder);
    m_decoded.clear();
    m_decodedBase = 0;
    m_sectionEnded = false;
    m_begin = m_cur = m_end = nullptr;
}

// Skips whatever is left of the section's announced span, adds the section's output to m_inflated,
// and requires a closing '}'.
void CW2dInput::LeaveSection()
{
    // The data may stop short of the span the opcode announced.
    long long rest = m_decoder->Remaining();
    m_decoder.reset();
    m_inflated += m_decodedBase + (long long)m_decoded.size();
    m_sectionEnded = false;
    ResumeRaw();
    // With the decoder gone, Next reads raw stream bytes again.
    for (; rest > 0; --rest)
        if (Next() < 0)
            ThrowWhip(WT_Result_Corrupt_File_Error, "the stream ends inside a compressed section");
    if (Next() != '}')
        ThrowWhip(WT_Result_Corrupt_File_Error, "a compressed section is not closed by '}'");
}

// Inside a section it reports the offset within the decoded output. Otherwise it turns the
// parser's pointer into an offset in the stream.
std::string CW2dInput::Where() const
{
    if (m_decoder)
    {
        long long decoded = m_decodedBase + (m_cur ? (long long)(m_cur - m_begin) : 0);
        return "offset " + std::to_string(decoded) + " of the compressed section at offset " +
               std::to_string(m_sectionStart);
    }
    return "offset " + std::to_string(m_raw.Offset() - (long long)m_raw.m_pos + (long long)(m_cur - m_begin));
}
