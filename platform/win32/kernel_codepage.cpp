// Windows-1252 to and from UTF-16 (char16_t) and UTF-32 (WCHAR).
//
// The table is ours: 0x80 to 0x9F hold the typographic characters of the
// code page, and the five bytes it leaves undefined stand for the C1
// controls of the same number, as on Windows, so that every byte survives
// a round trip.

#include "winerror.h"
#include "winnls.h"

#include <cstring>

namespace
{

const char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t ToUnicode(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

// The byte for a code point, or -1 when the code page has none.
int FromUnicode(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
    {
        return static_cast<int>(c);
    }
    for (int i = 0; i < 32; ++i)
    {
        if (kHighControls[i] == c)
        {
            return 0x80 + i;
        }
    }
    return -1;
}

bool KnownCodePage(UINT codePage)
{
    return codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == 1252;
}

template <typename Unit>
int ToWide(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, Unit* wide, int wideCount)
{
    const DWORD knownFlags = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    if (!KnownCodePage(codePage) || multiByte == nullptr || multiByteCount == 0 || multiByteCount < -1 ||
        wideCount < 0 || (wide == nullptr && wideCount != 0))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~knownFlags) != 0)
    {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // With -1 the terminator is converted and counted too.
    size_t count = multiByteCount == -1 ? std::strlen(multiByte) + 1 : static_cast<size_t>(multiByteCount);
    if (count > 0x7FFFFFFF)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (wideCount == 0)
    {
        return static_cast<int>(count);
    }
    if (count > static_cast<size_t>(wideCount))
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (size_t i = 0; i < count; ++i)
    {
        wide[i] = static_cast<Unit>(ToUnicode(static_cast<unsigned char>(multiByte[i])));
    }
    return static_cast<int>(count);
}

// The next code point of a wide string and the units it takes.
char32_t Next(const char16_t* text, size_t count, size_t& i)
{
    char16_t unit = text[i++];
    if (unit >= 0xD800 && unit < 0xDC00 && i < count && text[i] >= 0xDC00 && text[i] < 0xE000)
    {
        char32_t low = text[i++];
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
    }
    return unit;
}

char32_t Next(const WCHAR* text, size_t, size_t& i)
{
    return static_cast<char32_t>(text[i++]);
}

template <typename Unit>
size_t Length(const Unit* text)
{
    size_t length = 0;
    while (text[length] != 0)
    {
        ++length;
    }
    return length;
}

template <typename Unit>
int ToMultiByte(UINT codePage, DWORD flags, const Unit* wide, int wideCount, LPSTR multiByte, int multiByteCount,
                LPCSTR defaultChar, LPBOOL usedDefaultChar)
{
    const DWORD knownFlags =
        WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS | WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;
    if (!KnownCodePage(codePage) || wide == nullptr || wideCount == 0 || wideCount < -1 || multiByteCount < 0 ||
        (multiByte == nullptr && multiByteCount != 0))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~knownFlags) != 0)
    {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    size_t count = wideCount == -1 ? Length(wide) + 1 : static_cast<size_t>(wideCount);
    char fallback = defaultChar != nullptr ? defaultChar[0] : '?';
    bool usedDefault = false;
    size_t written = 0;
    for (size_t i = 0; i < count;)
    {
        int byte = FromUnicode(Next(wide, count, i));
        if (byte < 0)
        {
            byte = static_cast<unsigned char>(fallback);
            usedDefault = true;
        }
        if (multiByteCount != 0)
        {
            if (written == static_cast<size_t>(multiByteCount))
            {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            multiByte[written] = static_cast<char>(byte);
        }
        ++written;
    }
    if (usedDefaultChar != nullptr)
    {
        *usedDefaultChar = usedDefault ? TRUE : FALSE;
    }
    return static_cast<int>(written);
}

} // namespace

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               char16_t* wideChar, int wideCharCount)
{
    return ToWide(codePage, flags, multiByte, multiByteCount, wideChar, wideCharCount);
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, WCHAR* wideChar,
                               int wideCharCount)
{
    return ToWide(codePage, flags, multiByte, multiByteCount, wideChar, wideCharCount);
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, std::nullptr_t,
                               int wideCharCount)
{
    return ToWide(codePage, flags, multiByte, multiByteCount, static_cast<char16_t*>(nullptr), wideCharCount);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wideChar, int wideCharCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar)
{
    return ToMultiByte(codePage, flags, wideChar, wideCharCount, multiByte, multiByteCount, defaultChar,
                       usedDefaultChar);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wideChar, int wideCharCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar)
{
    return ToMultiByte(codePage, flags, wideChar, wideCharCount, multiByte, multiByteCount, defaultChar,
                       usedDefaultChar);
}
