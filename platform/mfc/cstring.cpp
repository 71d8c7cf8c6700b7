// The string, over std::string.

#include "mfc_p.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

char CString::GetAt(int index) const
{
    // An index out of range reads as '\0' instead of failing.
    return index >= 0 && index < GetLength() ? m_text[static_cast<size_t>(index)] : '\0';
}

void CString::SetAt(int index, char ch)
{
    // Writes out of range are ignored.
    if (index >= 0 && index < GetLength())
    {
        m_text[static_cast<size_t>(index)] = ch;
    }
}

CString CString::Left(int count) const
{
    // count is clamped to 0..length, so Left(-1) is empty and Left(99) on "abc" is "abc".
    return m_text.substr(0, static_cast<size_t>(std::clamp(count, 0, GetLength())));
}

CString CString::Mid(int first) const
{
    // Passing the full length as the count takes the rest, since the overload below clamps it to
    // what remains.
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const
{
    // first is clamped before count, so count can be limited to what remains. For "hello", Mid(3,
    // 10) gives first 3 and count 2, which is "lo".
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count));
}

CString CString::Right(int count) const
{
    count = std::clamp(count, 0, GetLength());
    // For "hello", Right(2) starts at 5 - 2 = 3, giving "lo".
    return m_text.substr(static_cast<size_t>(GetLength() - count));
}

CString CString::SpanExcluding(LPCTSTR charSet) const
{
    // With no character from the set present, find_first_of returns npos and the min keeps the
    // whole string. A null set acts as empty, so the whole string is returned.
    return m_text.substr(0, std::min(m_text.size(), m_text.find_first_of(charSet != nullptr ? charSet : "")));
}

CString CString::SpanIncluding(LPCTSTR charSet) const
{
    // With a null or empty set, find_first_not_of returns 0, so the result is empty.
    return m_text.substr(0, std::min(m_text.size(), m_text.find_first_not_of(charSet != nullptr ? charSet : "")));
}

int CString::Find(char ch, int start) const
{
    // A start equal to the length is allowed and simply finds nothing.
    if (start < 0 || start > GetLength())
    {
        return -1;
    }
    size_t found = m_text.find(ch, static_cast<size_t>(start));
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

int CString::Find(LPCTSTR sub, int start) const
{
    if (sub == nullptr || start < 0 || start > GetLength())
    {
        return -1;
    }
    size_t found = m_text.find(sub, static_cast<size_t>(start));
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

int CString::ReverseFind(char ch) const
{
    size_t found = m_text.rfind(ch);
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

int CString::Compare(LPCTSTR other) const
{
    // A null argument compares as the empty string.
    return strcmp(m_text.c_str(), other != nullptr ? other : "");
}

int CString::CompareNoCase(LPCTSTR other) const
{
    return strcasecmp(m_text.c_str(), other != nullptr ? other : "");
}

void CString::MakeUpper()
{
    for (char& ch : m_text)
    {
        // The cast to unsigned char keeps bytes above 127 valid for toupper. A negative char
        // passed as is would be undefined.
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    }
}

void CString::MakeLower()
{
    for (char& ch : m_text)
    {
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    }
}

void CString::TrimLeft()
{
    size_t first = 0;
    // Whitespace follows isspace for the current C locale, so tabs and newlines are trimmed too.
    while (first < m_text.size() && isspace(static_cast<unsigned char>(m_text[first])))
    {
        ++first;
    }
    m_text.erase(0, first);
}

void CString::TrimRight()
{
    while (!m_text.empty() && isspace(static_cast<unsigned char>(m_text.back())))
    {
        m_text.pop_back();
    }
}

void CString::Format(LPCTSTR format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // vsnprintf uses up the va_list, so a copy is made for the second pass.
    va_copy(again, args);
    // The first pass only measures. For Format("%d", 42) it returns 2, so a buffer of 3 is written
    // and then cut back to "42".
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0)
    {
        // A negative result is a formatting error and leaves the string empty.
        m_text.clear();
    }
    else
    {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(length));
        m_text = std::move(text);
    }
    va_end(again);
}

BOOL CString::LoadString(UINT id)
{
    char buffer[4096];
    int length = ::LoadStringA(AfxGetResourceHandle(), id, buffer, sizeof buffer);
    // A failed load returns 0 and leaves the string empty. Resource text longer than the 4096-byte
    // buffer comes back cut short.
    m_text.assign(buffer, static_cast<size_t>(std::max(length, 0)));
    // FALSE covers both a missing resource and an empty one.
    return length > 0;
}

LPTSTR CString::GetBuffer(int minLength)
{
    // The buffer only grows. A smaller request keeps the current length and contents.
    if (minLength > GetLength())
    {
        m_text.resize(static_cast<size_t>(minLength));
    }
    return m_text.data();
}

LPTSTR CString::GetBufferSetLength(int length)
{
    m_text.resize(static_cast<size_t>(std::max(length, 0)));
    // A negative length gives an empty buffer.
    return m_text.data();
}

void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0)
    {
        // With -1 the length is cut at the first '\0' written into the buffer, but never grows
        // past the current size.
        m_text.resize(strnlen(m_text.c_str(), m_text.size()));
    }
    else
    {
        m_text.resize(static_cast<size_t>(newLength));
    }
}

CString& CString::operator=(const char* text)
{
    // Assigning null gives an empty string.
    m_text = text != nullptr ? text : "";
    return *this;
}

CString& CString::operator=(char ch)
{
    m_text.assign(1, ch);
    return *this;
}

CString& CString::operator+=(const CString& other)
{
    m_text += other.m_text;
    return *this;
}

CString& CString::operator+=(const char* text)
{
    // Appending null leaves the string unchanged.
    if (text != nullptr)
    {
        m_text += text;
    }
    return *this;
}

CString& CString::operator+=(char ch)
{
    m_text += ch;
    return *this;
}

CString operator+(const CString& a, const CString& b)
{
    return a.m_text + b.m_text;
}

CString operator+(const CString& a, const char* b)
{
    CString result = a;
    result += b;
    return result;
}

CString operator+(const char* a, const CString& b)
{
    CString result = a;
    result += b;
    return result;
}

CString operator+(const CString& a, char b)
{
    return a.m_text + b;
}

CString operator+(char a, const CString& b)
{
    return a + b.m_text;
}

CString AfxLoadString(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}
