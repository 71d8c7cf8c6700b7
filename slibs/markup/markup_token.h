#pragma once

// One lexical token of the tagged text markup formats, read from a seekable
// byte stream opened in binary mode. Positions are byte offsets from the start
// of the stream. The same object is reused for every token of a stream.

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

// The bytes tokens are read from, as from a stream over them: offsets count
// from the stream's start (the first byte's offset is given), and the end
// is met, for good, when a read passes it. The bytes are held in memory
// whole, or come in pieces from a source; then only those after the mark,
// else the unread ones, are kept.
class CMarkupBytes
{
public:
    // Appends what follows to more; false at the end.
    using Source = bool (*)(void* context, std::string& more);

    explicit CMarkupBytes(std::string_view bytes, long offset = 0)
        : m_begin(bytes.data()), m_at(bytes.data()), m_end(bytes.data() + bytes.size()), m_offset(offset)
    {
    }
    CMarkupBytes(Source source, void* context) : m_source(source), m_context(context) {}
    CMarkupBytes(const CMarkupBytes&) = delete;
    CMarkupBytes& operator=(const CMarkupBytes&) = delete;

    // The next byte as an unsigned char, or -1 at the end.
    int Peek()
    {
        if (m_at < m_end)
            return static_cast<unsigned char>(*m_at);
        return PeekMore();
    }
    int Get()
    {
        int c = Peek();
        if (c >= 0)
            ++m_at;
        return c;
    }
    bool Good() const { return !m_ended; }
    long Offset() const { return m_offset + static_cast<long>(m_at - m_begin); }

    // Where Rewind goes back to; the bytes from here on are kept until
    // Unmark lets them go as they are read.
    void Mark();
    void Rewind();
    void Unmark() { m_mark = -1; }

private:
    int PeekMore();

    const char* m_begin = nullptr;
    const char* m_at = nullptr;
    const char* m_end = nullptr;
    long m_offset = 0; // of m_begin
    bool m_ended = false;
    long m_mark = -1;
    bool m_markEnded = false;
    Source m_source = nullptr;
    void* m_context = nullptr;
    std::string m_held; // the pieces kept, from m_offset on
};

// A stream over bytes in memory, without a copy of them.
class CMarkupByteStream : public std::istream
{
public:
    explicit CMarkupByteStream(std::string_view bytes);
    CMarkupByteStream(const CMarkupByteStream&) = delete;
    CMarkupByteStream& operator=(const CMarkupByteStream&) = delete;

private:
    class CBuffer : public std::streambuf
    {
    public:
        explicit CBuffer(std::string_view bytes);

    protected:
        pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    };
    CBuffer m_buffer;
};

// A stream over markup bytes as they come, for the readers of streams; its
// offsets are the bytes' own.
class CMarkupBytesStream : public std::istream
{
public:
    explicit CMarkupBytesStream(CMarkupBytes& bytes);
    CMarkupBytesStream(const CMarkupBytesStream&) = delete;
    CMarkupBytesStream& operator=(const CMarkupBytesStream&) = delete;

private:
    class CBuffer : public std::streambuf
    {
    public:
        explicit CBuffer(CMarkupBytes& bytes) : m_bytes(bytes), m_offset(bytes.Offset()) {}

    protected:
        int_type underflow() override;
        // Tells where it stands; goes nowhere.
        pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;

    private:
        CMarkupBytes& m_bytes;
        std::string m_piece;
        long m_offset = 0; // of the piece's first byte
    };
    CBuffer m_buffer;
};

class CMarkupToken
{
public:
    enum : int
    {
        kindCharacter = 0,
        kindString = 1,
        kindIdentifier = 2,
        kindReal = 4,
        kindInteger = 5,
        kindEnd = 6,
    };

    // No writer writes a word (an identifier or a number) near this long:
    // a longer one is damage, refused before it fills memory.
    static constexpr std::size_t maxWordLength = 1024;
    // The characters of a string, as its escapes read: the longest string
    // written is a text's, which the model keeps to this. A longer one is
    // damage, refused before it fills memory.
    static constexpr std::size_t maxStringLength = std::size_t(1) << 20;

    explicit CMarkupToken(int fixedLength = 0) : m_fixedLength(fixedLength) {}

    // Reads the next token into this object. At the end of input the kind is
    // kindEnd with an empty text. A counted string (fixed length 1 or more)
    // that the input ends inside, a word longer than maxWordLength and a
    // string longer than maxStringLength throw CMarkupException::EValid at
    // the token. A string ends at a NUL, which is left unread: the string
    // is not well formed.
    std::istream& Read(std::istream& in);
    void Read(CMarkupBytes& in);

    // The text with the stored escapes of "<" and ">" turned back into the
    // plain brackets.
    void GetUnescapedText(std::string& out) const;
    std::string UnescapedText() const;

    const std::string& Text() const { return m_text; }
    void SetText(std::string text) { m_text = std::move(text); }
    double Real() const { return m_real; }
    void SetReal(double value) { m_real = value; }
    int Int() const { return m_int; }
    void SetInt(int value) { m_int = value; }
    int Kind() const { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }
    long Position() const { return m_pos; }
    void SetPosition(long position) { m_pos = position; }
    int FixedLength() const { return m_fixedLength; }
    void SetFixedLength(int length) { m_fixedLength = length; }

    bool IsEnd() const { return m_kind == kindEnd; }
    bool IsIdentifier() const { return m_kind == kindIdentifier; }
    bool IsInteger() const { return m_kind == kindInteger; }
    bool IsReal() const { return m_kind == kindReal; }
    bool IsNumber() const { return m_kind == kindInteger || m_kind == kindReal; }
    // For a number: whether it had digits, its text was a number to its end,
    // and a blank, a bracket or the end of input came after it. Otherwise it
    // is damage ("-x", "1e", "0.29&3", "12ab"). For a string: whether it
    // met no NUL, which no writer writes.
    bool IsWellFormed() const { return m_wellFormed; }

private:
    template <class Input>
    void ReadFrom(Input& in);
    template <class Input>
    void ReadString(Input& in);
    template <class Input>
    void ReadIdentifier(Input& in);
    template <class Input>
    void ReadNumber(Input& in);
    template <class Input>
    void ReadRealPart(Input& in, bool negative);
    template <class Input>
    void ReadQuotedString(Input& in);
    template <class Input>
    void ReadCountedString(Input& in);
    template <class Input>
    void TakeWordCharacter(Input& in);
    // Throws once a string would take more than maxStringLength characters.
    void CountStringCharacter(std::size_t& count) const;
    // Whether c is a NUL, which ends a string that is then not well formed.
    bool EndsAtNul(int c);

    std::string m_text;
    double m_real = -999.0;
    int m_int = -999;
    int m_kind = kindCharacter;
    long m_pos = -1;
    int m_fixedLength = 0;
    bool m_wellFormed = true;
};
