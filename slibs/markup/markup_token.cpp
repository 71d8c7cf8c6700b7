/*
 * Splits markup input into tokens: identifiers, quoted or counted strings, integers, reals, end of
 * input, and single other characters. One templated ReadFrom serves both a std::istream (through
 * CStreamInput) and a CMarkupBytes, which serves bytes from memory or pulls pieces from a source,
 * keeping those after a mark so Rewind can return to it. CMarkupByteStream and CMarkupBytesStream
 * let stream readers read the same bytes, with offsets that match the bytes' own. The fixed length
 * set on a token before Read makes the next token a counted string. In strings, '<' and '>' are
 * stored with a backslash before them, which GetUnescapedText takes out again.
 */
#include "markup_token.h"

#include "markup_exception.h"

#include <cctype>
#include <cstdint>
#include <locale.h>
#include <stdlib.h>

namespace
{

using Traits = std::istream::traits_type;

long StreamOffset(const std::istream& in)
{
    // Asked of the buffer, not the stream: tellg refuses once the stream has
    // met the end of input, and the end-of-input token needs its offset too.
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr)
        return -1;
    const std::streampos pos = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    // A buffer that cannot tell its place answers -1 as a streampos; that becomes -1 here, as a
    // missing buffer does.
    return pos == std::streampos(std::streamoff(-1)) ? -1 : static_cast<long>(std::streamoff(pos));
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Numbers in markup files always use a point, whatever locale the host set.
double ParseReal(const std::string& text, std::size_t& used)
{
    // Made once, on the first call, and kept; strtod_l then takes '.' as the decimal point
    // whatever setlocale chose.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale);
    // used counts what strtod_l took: for "1e" it stops after "1", so the caller can see the text
    // was not all a number.
    used = static_cast<std::size_t>(end - text.c_str());
    return value;
}

bool IsBracket(int c)
{
    return c == '<' || c == '>';
}

// Stores one character of a string as the tokenizer keeps it; returns whether
// it counts towards the length of a counted string.
bool StorePlain(std::string& text, int c)
{
    if (IsBracket(c))
    {
        // A bracket is stored as backslash and bracket and does not count towards a counted
        // string's length.
        text.push_back('\\');
        text.push_back(static_cast<char>(c));
        return false;
    }
    text.push_back(static_cast<char>(c));
    return true;
}

// The same for the character after a backslash.
bool StoreEscaped(std::string& text, int c)
{
    switch (c)
    {
        // Both \n and \r store a carriage return; like \t, they do not count towards a counted
        // string's length.
        case 'n':
        case 'r':
            text.push_back('\r');
            return false;
        case 't':
            text.push_back('\t');
            return false;
        default:
            return StorePlain(text, c);
    }
}

} // namespace

namespace
{

// A stream as the tokenizer reads it: byte by byte, with its offsets.
class CStreamInput
{
public:
    explicit CStreamInput(std::istream& in) : m_in(in) {}
    int Peek() { return m_in.peek(); }
    int Get() { return m_in.get(); }
    bool Good() const { return m_in.good(); }
    long Offset() const { return StreamOffset(m_in); }

private:
    std::istream& m_in;
};

constexpr int kEnd = -1;
// Every comparison with kEnd serves both inputs, so the stream's eof and the -1 of CMarkupBytes
// must agree.
static_assert(Traits::eof() == kEnd, "both inputs end with the same value");

bool IsIdentStart(int c)
{
    // std::isalpha takes only unsigned char values or EOF: both inputs give bytes as 0 to 255, and
    // -1 is kept out first.
    return c != kEnd && std::isalpha(c);
}

bool IsIdentChar(int c)
{
    return c != kEnd && (std::isalnum(c) || c == '_');
}

bool IsQuote(int c)
{
    return c == '\'' || c == '"';
}

} // namespace

void CMarkupBytes::Mark()
{
    // The mark is an absolute offset, so it stays right when PeekMore drops bytes before it and
    // moves m_begin.
    m_mark = Offset();
    m_markEnded = m_ended;
}

void CMarkupBytes::Rewind()
{
    if (m_mark < 0)
        return;
    // m_mark - m_offset is the mark's index in the bytes held now; PeekMore erases nothing from
    // the mark on. Restoring m_ended undoes an end met after the mark.
    m_at = m_begin + (m_mark - m_offset);
    m_ended = m_markEnded;
}

int CMarkupBytes::PeekMore()
{
    if (m_source != nullptr && !m_ended)
    {
        // What is kept: from the mark, else from what was not read yet.
        const long keep = m_mark >= 0 ? m_mark : Offset();
        const size_t read = static_cast<size_t>(m_at - m_begin);
        // Example: m_offset 100, mark 120, m_at 50 bytes in: 20 bytes are erased, m_offset becomes
        // 120 and m_at lands 30 bytes into the held string.
        m_held.erase(0, static_cast<size_t>(keep - m_offset));
        const size_t at = read - static_cast<size_t>(keep - m_offset);
        m_offset = keep;
        m_source(m_context, m_held);
        // The pointers are taken again after the source call, since appending to m_held can move
        // its bytes.
        m_begin = m_held.data();
        m_at = m_begin + at;
        m_end = m_begin + m_held.size();
        // The end is judged by whether the call left a byte at m_at.
        if (m_at < m_end)
            return static_cast<unsigned char>(*m_at);
    }
    // Once set, Peek at the end returns -1 without calling the source again, until Rewind restores
    // an earlier state.
    m_ended = true;
    return -1;
}

CMarkupByteStream::CBuffer::CBuffer(std::string_view bytes)
{
    // setg takes non-const pointers; no put area is set, so only the get area is used.
    char* start = const_cast<char*>(bytes.data());
    setg(start, start, start + bytes.size());
}

CMarkupByteStream::CBuffer::pos_type CMarkupByteStream::CBuffer::seekoff(off_type offset, std::ios_base::seekdir way,
                                                                       std::ios_base::openmode which)
{
    // from is the base the seekdir names: 0, the current index, or the size. Example: size 10, at
    // 4, offset -6 gives -2, refused with -1.
    const off_type from = way == std::ios_base::beg ? 0 : way == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
    const off_type to = from + offset;
    if (!(which & std::ios_base::in) || to < 0 || to > egptr() - eback())
        return pos_type(off_type(-1));
    setg(eback(), eback() + to, egptr());
    return pos_type(to);
}

CMarkupByteStream::CBuffer::pos_type CMarkupByteStream::CBuffer::seekpos(pos_type position,
                                                                       std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

CMarkupByteStream::CMarkupByteStream(std::string_view bytes) : std::istream(nullptr), m_buffer(bytes)
{
    rdbuf(&m_buffer);
}

CMarkupBytesStream::CBuffer::int_type CMarkupBytesStream::CBuffer::underflow()
{
    // The piece's start offset is taken before reading, so seekoff can add the place reached
    // within it; pieces hold at most 65536 bytes.
    m_offset = m_bytes.Offset();
    m_piece.clear();
    for (int c; m_piece.size() < (1u << 16) && (c = m_bytes.Get()) != kEnd;)
        m_piece.push_back(static_cast<char>(c));
    char* start = m_piece.data();
    setg(start, start, start + m_piece.size());
    return m_piece.empty() ? traits_type::eof() : traits_type::to_int_type(*start);
}

CMarkupBytesStream::CBuffer::pos_type CMarkupBytesStream::CBuffer::seekoff(off_type offset,
                                                                           std::ios_base::seekdir way,
                                                                           std::ios_base::openmode which)
{
    // Only a query of the current place is answered; every real move returns -1.
    if (offset != 0 || way != std::ios_base::cur || !(which & std::ios_base::in))
        return pos_type(off_type(-1));
    return pos_type(off_type(m_offset + (gptr() - eback())));
}

CMarkupBytesStream::CMarkupBytesStream(CMarkupBytes& bytes) : std::istream(nullptr), m_buffer(bytes)
{
    rdbuf(&m_buffer);
}

std::istream& CMarkupToken::Read(std::istream& in)
{
    CStreamInput input(in);
    ReadFrom(input);
    return in;
}

void CMarkupToken::Read(CMarkupBytes& in)
{
    ReadFrom(in);
}

template <class Input>
void CMarkupToken::ReadFrom(Input& in)
{
    // The token is reset first, so a reused object keeps nothing of the last token; kindEnd stays
    // when nothing is read.
    m_text.clear();
    m_kind = kindEnd;
    m_wellFormed = true;
    // Input already ended or failed gives an end token at its offset, unless a counted string was
    // expected, which cannot then be read.
    if (!in.Good())
    {
        m_pos = in.Offset();
        if (m_fixedLength >= 1)
            throw CMarkupException::EValid(m_pos);
        return;
    }

    int c = in.Peek();
    while (c != kEnd && std::isspace(c))
    {
        in.Get();
        c = in.Peek();
    }
    m_pos = in.Offset();

    // A fixed length makes the token a counted string whatever its first byte is, even a quote.
    if (m_fixedLength >= 1)
        ReadString(in);
    else if (c == kEnd)
        return;
    else if (IsIdentStart(c))
        ReadIdentifier(in);
    else if (IsQuote(c))
        ReadString(in);
    else if (IsDigit(c) || c == '-')
        ReadNumber(in);
    else
    {
        m_text.push_back(static_cast<char>(in.Get()));
        m_kind = kindCharacter;
    }
}

template <class Input>
void CMarkupToken::ReadIdentifier(Input& in)
{
    m_text.push_back(static_cast<char>(in.Get()));
    while (IsIdentChar(in.Peek()))
        TakeWordCharacter(in);
    m_kind = kindIdentifier;
}

template <class Input>
void CMarkupToken::TakeWordCharacter(Input& in)
{
    // The check runs before each append, so a word stops at maxWordLength characters and the next
    // one throws.
    if (m_text.size() >= maxWordLength)
        throw CMarkupException::EValid(m_pos);
    m_text.push_back(static_cast<char>(in.Get()));
}

template <class Input>
void CMarkupToken::ReadNumber(Input& in)
{
    m_kind = kindInteger;
    bool negative = false;
    if (in.Peek() == '-')
    {
        in.Get();
        negative = true;
    }
    // Wraps like the 32-bit arithmetic of the writers, so that an unsigned
    // value written in decimal reads back as the same bit pattern.
    std::uint32_t value = 0;
    for (int c = in.Peek(); IsDigit(c); c = in.Peek())
    {
        TakeWordCharacter(in);
        // Example: "4294967298" wraps to 2; "-5" builds 5, then 0u - 5 is 4294967291, which reads
        // as -5.
        value = value * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative)
        value = 0u - value;
    m_int = static_cast<std::int32_t>(value);

    // The '-' was never stored, so "-" alone leaves the text empty.
    const bool digits = !m_text.empty();
    const int next = in.Peek();
    if (next == '.' || next == 'E' || next == 'e')
        ReadRealPart(in, negative);
    const int after = in.Peek();
    // Example: "12ab" has digits but 'a' follows, so it is not well formed, though m_int is 12.
    m_wellFormed = m_wellFormed && (digits || m_kind == kindReal) &&
                   (after == kEnd || std::isspace(after) || IsBracket(after));
}

template <class Input>
void CMarkupToken::ReadRealPart(Input& in, bool negative)
{
    enum
    {
        fraction,
        exponentMark,
        exponent,
        done
    };
    m_kind = kindReal;
    int state = in.Peek() == '.' ? fraction : exponentMark;
    while (in.Good() && state != done)
    {
        // Get at the end puts the stream into its end state, and the loop stops.
        if (in.Peek() == kEnd)
        {
            in.Get();
            break;
        }
        // Each pass stores the current byte, then the next one picks the state. Example: for
        // "1.5e-3 ", '.', '5', 'e', '-' and '3' are stored, and the blank ends it.
        TakeWordCharacter(in);
        const int c = in.Peek();
        switch (state)
        {
            case fraction:
                if (c == 'E' || c == 'e')
                    state = exponentMark;
                else if (!IsDigit(c))
                    state = done;
                break;
            case exponentMark:
                state = (c == '-' || c == '+' || IsDigit(c)) ? exponent : done;
                break;
            case exponent:
                if (!IsDigit(c))
                    state = done;
                break;
        }
    }
    // "1e" or "." alone are not numbers, though strtod takes a part of them.
    std::size_t used = 0;
    m_real = ParseReal(m_text, used);
    m_wellFormed = used == m_text.size() && m_text.find_first_of("0123456789") != std::string::npos;
    if (negative)
        m_real = -m_real;
}

template <class Input>
void CMarkupToken::ReadString(Input& in)
{
    if (m_fixedLength >= 1)
        ReadCountedString(in);
    else
        ReadQuotedString(in);
    m_kind = kindString;
}

template <class Input>
void CMarkupToken::ReadQuotedString(Input& in)
{
    // Only the opening quote closes: 'a"b' reads as a"b, and an escaped quote is kept.
    const int quote = in.Get();
    std::size_t count = 0;
    for (;;)
    {
        int c = in.Peek();
        // At the end of input or a NUL the string stops without its closing quote; a NUL is left
        // unread.
        if (c == kEnd || EndsAtNul(c))
            return;
        in.Get();
        if (c == quote)
            return;
        // Each character, or escape pair, counts once towards maxStringLength, whatever it stores.
        CountStringCharacter(count);
        if (c == '\\')
        {
            c = in.Peek();
            if (c == kEnd || EndsAtNul(c))
                return;
            StoreEscaped(m_text, in.Get());
        }
        else
        {
            StorePlain(m_text, c);
        }
    }
}

template <class Input>
void CMarkupToken::ReadCountedString(Input& in)
{
    // A count that the input cannot satisfy is a truncated or forged file.
    int counted = 0;
    std::size_t count = 0;
    while (counted < m_fixedLength)
    {
        if (EndsAtNul(in.Peek()))
            return;
        CountStringCharacter(count);
        int c = in.Get();
        if (c == kEnd)
            throw CMarkupException::EValid(m_pos);
        bool counts;
        if (c == '\\')
        {
            if (EndsAtNul(in.Peek()))
                return;
            c = in.Get();
            if (c == kEnd)
                throw CMarkupException::EValid(m_pos);
            counts = StoreEscaped(m_text, c);
        }
        else
        {
            counts = StorePlain(m_text, c);
        }
        // Example: a count of 3 over "a\<bc" takes a, the escaped bracket, b and c, as the bracket
        // does not count.
        if (counts)
            ++counted;
    }
    in.Get(); // the separator after the counted characters
}

void CMarkupToken::CountStringCharacter(std::size_t& count) const
{
    // The test comes before the increment, so exactly maxStringLength characters pass.
    if (count == maxStringLength)
        throw CMarkupException::EValid(m_pos);
    ++count;
}

bool CMarkupToken::EndsAtNul(int c)
{
    // No writer writes one: a string that went on past it could take in a
    // whole file of zero bytes.
    if (c != 0)
        return false;
    // The flag stays false until the next read resets it.
    m_wellFormed = false;
    return true;
}

void CMarkupToken::GetUnescapedText(std::string& out) const
{
    out.clear();
    out.reserve(m_text.size());
    for (std::size_t i = 0; i < m_text.size(); ++i)
    {
        // Only a backslash before a bracket, as StorePlain adds it, is dropped: "a\<b" gives
        // "a<b", and other backslashes stay.
        if (m_text[i] == '\\' && i + 1 < m_text.size() && IsBracket(m_text[i + 1]))
            ++i;
        out.push_back(m_text[i]);
    }
}

std::string CMarkupToken::UnescapedText() const
{
    std::string text;
    GetUnescapedText(text);
    return text;
}
