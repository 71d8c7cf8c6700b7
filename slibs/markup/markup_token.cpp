#include "markup_token.h"

#include "markup_exception.h"

#include <cctype>
#include <cstdint>
#include <locale.h>
#include <stdlib.h>

namespace
{

using Traits = std::istream::traits_type;

long StreamOffset(std::istream& in)
{
    // Asked of the buffer, not the stream: tellg refuses once the stream has
    // met the end of input, and the end-of-input token needs its offset too.
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr)
        return -1;
    const std::streampos pos = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    return pos == std::streampos(std::streamoff(-1)) ? -1 : static_cast<long>(std::streamoff(pos));
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Numbers in markup files always use a point, whatever locale the host set.
double ParseReal(const std::string& text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text.c_str(), nullptr, cLocale);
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

std::istream& CMarkupToken::Read(std::istream& in)
{
    m_text.clear();
    m_kind = kindEnd;
    if (!in.good())
    {
        m_pos = StreamOffset(in);
        if (m_fixedLength >= 1)
            throw CMarkupException::EValid(m_pos);
        return in;
    }

    int c = in.peek();
    while (c != Traits::eof() && std::isspace(c))
    {
        in.get();
        c = in.peek();
    }
    m_pos = StreamOffset(in);

    if (m_fixedLength >= 1)
        ReadString(in);
    else if (c == Traits::eof())
        return in;
    else if (IsIdentStart(c))
        ReadIdentifier(in);
    else if (IsQuote(c))
        ReadString(in);
    else if (IsDigit(c) || c == '-')
        ReadNumber(in);
    else
        ReadChar(in);
    return in;
}

void CMarkupToken::ReadChar(std::istream& in)
{
    m_text.push_back(static_cast<char>(in.get()));
    m_kind = kindCharacter;
}

void CMarkupToken::ReadIdentifier(std::istream& in)
{
    m_text.push_back(static_cast<char>(in.get()));
    while (IsIdentChar(in.peek()))
        m_text.push_back(static_cast<char>(in.get()));
    m_kind = kindIdentifier;
}

void CMarkupToken::ReadNumber(std::istream& in)
{
    m_kind = kindInteger;
    bool negative = false;
    if (in.peek() == '-')
    {
        in.get();
        negative = true;
    }
    // Wraps like the 32-bit arithmetic of the writers, so that an unsigned
    // value written in decimal reads back as the same bit pattern.
    std::uint32_t value = 0;
    for (int c = in.peek(); IsDigit(c); c = in.peek())
    {
        in.get();
        m_text.push_back(static_cast<char>(c));
        value = value * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative)
        value = 0u - value;
    m_int = static_cast<std::int32_t>(value);

    const int next = in.peek();
    if (next == '.' || next == 'E' || next == 'e')
        ReadRealPart(in, negative);
}

void CMarkupToken::ReadRealPart(std::istream& in, bool negative)
{
    enum
    {
        fraction,
        exponentMark,
        exponent,
        done
    };
    m_kind = kindReal;
    int state = in.peek() == '.' ? fraction : exponentMark;
    while (in.good() && state != done)
    {
        const int taken = in.get();
        if (taken == Traits::eof())
            break;
        m_text.push_back(static_cast<char>(taken));
        const int c = in.peek();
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
    m_real = ParseReal(m_text);
    if (negative)
        m_real = -m_real;
}

void CMarkupToken::ReadString(std::istream& in)
{
    if (m_fixedLength >= 1)
        ReadCountedString(in);
    else
        ReadQuotedString(in);
    m_kind = kindString;
}

void CMarkupToken::ReadQuotedString(std::istream& in)
{
    const int quote = in.get();
    for (;;)
    {
        int c = in.get();
        if (c == Traits::eof() || c == quote)
            return;
        if (c == '\\')
        {
            c = in.get();
            if (c == Traits::eof())
                return;
            StoreEscaped(m_text, c);
        }
        else
        {
            StorePlain(m_text, c);
        }
    }
}

void CMarkupToken::ReadCountedString(std::istream& in)
{
    // A count that the input cannot satisfy is a truncated or forged file.
    int counted = 0;
    while (counted < m_fixedLength)
    {
        int c = in.get();
        if (c == Traits::eof())
            throw CMarkupException::EValid(m_pos);
        bool counts;
        if (c == '\\')
        {
            c = in.get();
            if (c == Traits::eof())
                throw CMarkupException::EValid(m_pos);
            counts = StoreEscaped(m_text, c);
        }
        else
        {
            counts = StorePlain(m_text, c);
        }
        if (counts)
            ++counted;
    }
    in.get(); // the separator after the counted characters
}

bool CMarkupToken::IsIdentStart(int c) const
{
    return c != Traits::eof() && std::isalpha(c);
}

bool CMarkupToken::IsIdentChar(int c) const
{
    return c != Traits::eof() && (std::isalnum(c) || c == '_');
}

bool CMarkupToken::IsQuote(int c) const
{
    return c == '\'' || c == '"';
}

void CMarkupToken::GetUnescapedText(std::string& out) const
{
    out.clear();
    out.reserve(m_text.size());
    for (std::size_t i = 0; i < m_text.size(); ++i)
    {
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
