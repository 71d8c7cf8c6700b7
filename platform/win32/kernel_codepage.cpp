// Windows-1252 and UTF-8 to and from UTF-16 (char16_t) and UTF-32 (WCHAR).
//
// The table is ours: 0x80 to 0x9F hold the typographic characters of the
// code page, and the five bytes it leaves undefined stand for the C1
// controls of the same number, as on Windows, so that every byte survives
// a round trip. UTF-8 goes through iconv.

#include "winerror.h"
#include "winnls.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <type_traits>
#include <utility>

namespace
{

// Indexed by byte minus 0x80: byte 0x80 gives U+20AC. The five entries equal to their own byte
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) are the undefined bytes.
const char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t ToUnicode(unsigned char byte)
{
    // Bytes outside 0x80 to 0x9F have the code point of the same number.
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

// The byte for a code point, or -1 when the code page has none.
int FromUnicode(char32_t c)
{
    // U+0080 to U+009F are found only through the table: U+0081 gives 0x81, but U+0080 gives -1,
    // because slot 0x80 holds U+20AC.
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
    // CP_ACP and CP_THREAD_ACP are handled as 1252; only CP_UTF8 takes the iconv path.
    return codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == 1252 || codePage == CP_UTF8;
}

// Native byte order, so iconv's output bytes can be copied straight into char32_t.
const char* const kCodePoints = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";
const char32_t kReplacement = 0xFFFD;

// Converts with iconv; each input unit (inUnit bytes) that does not start a
// valid sequence gives the replacement instead. False when one did, or when
// iconv cannot convert at all (out then empty).
bool Convert(const char* to, const char* from, const char* in, size_t inBytes, size_t inUnit,
             std::string& out, const std::string& replacement)
{
    // Cleared first, so a failed iconv_open leaves out empty.
    out.clear();
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
    {
        return false;
    }
    bool valid = true;
    char* input = const_cast<char*>(in);
    char chunk[256];
    while (inBytes > 0)
    {
        char* output = chunk;
        size_t outLeft = sizeof(chunk);
        size_t result = iconv(converter, &input, &inBytes, &output, &outLeft);
        // The bytes iconv wrote into the chunk are kept before the result is checked, so output
        // made before an error survives.
        out.append(chunk, static_cast<size_t>(output - chunk));
        // E2BIG only means the chunk filled up; the loop goes on with an empty chunk.
        if (result == static_cast<size_t>(-1) && errno != E2BIG)
        {
            // EILSEQ or EINVAL: a bad or cut sequence.
            size_t skipped = inBytes < inUnit ? inBytes : inUnit;
            // Skips one input unit (one byte for UTF-8, four for UTF-32), or whatever is left if
            // less.
            input += skipped;
            inBytes -= skipped;
            out += replacement;
            valid = false;
            // Resets the converter's shift state, so decoding starts fresh after the skipped unit.
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(converter);
    return valid;
}

// The code points of UTF-8 bytes.
bool DecodeUtf8(const char* bytes, size_t count, std::u32string& points)
{
    // U+FFFD as raw bytes in native order, matching the UTF-32 output it is spliced into.
    std::string replacement(reinterpret_cast<const char*>(&kReplacement), sizeof(kReplacement));
    std::string out;
    bool valid = Convert(kCodePoints, "UTF-8", bytes, count, 1, out, replacement);
    // Division drops any partial unit; memcpy avoids reading the string's bytes as char32_t in
    // place.
    points.assign(out.size() / sizeof(char32_t), 0);
    std::memcpy(points.data(), out.data(), points.size() * sizeof(char32_t));
    return valid;
}

// UTF-8 bytes of code points; unpaired surrogates become the replacement.
bool EncodeUtf8(std::u32string points, std::string& bytes)
{
    bool valid = true;
    for (char32_t& c : points)
    {
        // Surrogates and values above U+10FFFF cannot be written as UTF-8. They are replaced
        // before iconv sees them, and valid reports only this scan, not Convert's result.
        if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
        {
            c = kReplacement;
            valid = false;
        }
    }
    Convert("UTF-8", kCodePoints, reinterpret_cast<const char*>(points.data()),
            points.size() * sizeof(char32_t), sizeof(char32_t), bytes, "\xEF\xBF\xBD");
    return valid;
}

void Append(std::u16string& units, char32_t c)
{
    // Split into a surrogate pair, e.g. U+1F600: 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 &
    // 0x3FF = 0x200 gives 0xDE00.
    if (c >= 0x10000)
    {
        units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    else
    {
        units += static_cast<char16_t>(c);
    }
}

void Append(std::wstring& units, char32_t c)
{
    // One unit per code point, so nothing is split.
    units += static_cast<WCHAR>(c);
}

// Selects the string whose Append overload matches the unit type.
template <typename Unit>
using Units = std::conditional_t<std::is_same_v<Unit, char16_t>, std::u16string, std::wstring>;

template <typename Unit>
int Utf8ToWide(DWORD flags, LPCSTR multiByte, size_t count, Unit* wide, int wideCount)
{
    // Stricter than ToWide: with CP_UTF8, MB_PRECOMPOSED and the other flags ToWide accepts fail
    // here with ERROR_INVALID_FLAGS.
    if ((flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) != 0)
    {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    std::u32string points;
    // Without MB_ERR_INVALID_CHARS, bad bytes come out as U+FFFD and the call succeeds.
    if (!DecodeUtf8(multiByte, count, points) && (flags & MB_ERR_INVALID_CHARS) != 0)
    {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    Units<Unit> units;
    for (char32_t c : points)
    {
        Append(units, c);
    }
    // A wideCount of 0 only asks for the size; nothing is written.
    if (wideCount == 0)
    {
        return static_cast<int>(units.size());
    }
    // Too small a buffer gets nothing written.
    if (units.size() > static_cast<size_t>(wideCount))
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(units.begin(), units.end(), wide);
    return static_cast<int>(units.size());
}

template <typename Unit>
int ToWide(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, Unit* wide, int wideCount)
{
    const DWORD knownFlags = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    // A count of -1 means the text ends at a null byte; 0 and values below -1 are rejected. A null
    // buffer is allowed only for a size query.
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
    // The count must fit in the int result.
    if (count > 0x7FFFFFFF)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (codePage == CP_UTF8)
    {
        return Utf8ToWide(flags, multiByte, count, wide, wideCount);
    }
    // Each 1252 byte gives exactly one unit, so the size is the byte count.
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
        // Every byte has a code point, so this path cannot fail and MB_ERR_INVALID_CHARS has no
        // effect.
        wide[i] = static_cast<Unit>(ToUnicode(static_cast<unsigned char>(multiByte[i])));
    }
    return static_cast<int>(count);
}

// The next code point of a wide string and the units it takes.
char32_t Next(const char16_t* text, size_t count, size_t& i)
{
    char16_t unit = text[i++];
    // Only a high surrogate followed, within count, by a low one combines, e.g. 0xD83D 0xDE00
    // gives U+1F600. Unpaired halves pass through, and EncodeUtf8 replaces them.
    if (unit >= 0xD800 && unit < 0xDC00 && i < count && text[i] >= 0xDC00 && text[i] < 0xE000)
    {
        char32_t low = text[i++];
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
    }
    return unit;
}

char32_t Next(const WCHAR* text, size_t, size_t& i)
{
    // A WCHAR unit is already a code point; the count is not needed.
    return static_cast<char32_t>(text[i++]);
}

template <typename Unit>
size_t Length(const Unit* text)
{
    // Counts units before the zero; the caller adds one so the terminator is converted too.
    size_t length = 0;
    while (text[length] != 0)
    {
        ++length;
    }
    return length;
}

template <typename Unit>
int WideToUtf8(DWORD flags, const Unit* wide, size_t count, LPSTR multiByte, int multiByteCount,
               LPCSTR defaultChar, LPBOOL usedDefaultChar)
{
    // The UTF-8 path takes no default character and no flag pointer.
    if (defaultChar != nullptr || usedDefaultChar != nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0)
    {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    std::u32string points;
    for (size_t i = 0; i < count;)
    {
        points += Next(wide, count, i);
    }
    std::string bytes;
    if (!EncodeUtf8(std::move(points), bytes) && (flags & WC_ERR_INVALID_CHARS) != 0)
    {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // Size query: the full conversion still runs, so the size counts any replacements.
    if (multiByteCount == 0)
    {
        return static_cast<int>(bytes.size());
    }
    if (bytes.size() > static_cast<size_t>(multiByteCount))
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(multiByte, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

template <typename Unit>
int ToMultiByte(UINT codePage, DWORD flags, const Unit* wide, int wideCount, LPSTR multiByte,
                int multiByteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar)
{
    const DWORD knownFlags = WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS |
                             WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;
    // Checks the arguments by the same rules as ToWide.
    if (!KnownCodePage(codePage) || wide == nullptr || wideCount == 0 || wideCount < -1 ||
        multiByteCount < 0 || (multiByte == nullptr && multiByteCount != 0))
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
    if (codePage == CP_UTF8)
    {
        return WideToUtf8(flags, wide, count, multiByte, multiByteCount, defaultChar, usedDefaultChar);
    }
    // Characters the code page lacks become the first byte of defaultChar, or '?' when none is
    // given.
    char fallback = defaultChar != nullptr ? defaultChar[0] : '?';
    bool usedDefault = false;
    size_t written = 0;
    for (size_t i = 0; i < count;)
    {
        // One byte per code point, so a char16_t surrogate pair gives a single fallback byte.
        int byte = FromUnicode(Next(wide, count, i));
        if (byte < 0)
        {
            byte = static_cast<unsigned char>(fallback);
            usedDefault = true;
        }
        if (multiByteCount != 0)
        {
            // A full buffer fails the call; bytes already written stay, and usedDefaultChar is
            // left as it was.
            if (written == static_cast<size_t>(multiByteCount))
            {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            multiByte[written] = static_cast<char>(byte);
        }
        ++written;
    }
    // Set only when the call succeeds.
    if (usedDefaultChar != nullptr)
    {
        *usedDefaultChar = usedDefault ? TRUE : FALSE;
    }
    return static_cast<int>(written);
}

bool IsHigh(char byte)
{
    // The cast matters where char is signed.
    return static_cast<unsigned char>(byte) >= 0x80;
}

// Calls `each` with every stretch of the text: an ASCII one, or a run of
// bytes of 0x80 and above (high true).
template <typename Each>
void ForEachRun(std::string_view text, Each each)
{
    // E.g. "a\xC3\xA9b" gives "a" (false), "\xC3\xA9" (true), then "b" (false).
    size_t start = 0;
    while (start < text.size())
    {
        const bool high = IsHigh(text[start]);
        size_t end = start;
        while (end < text.size() && IsHigh(text[end]) == high)
        {
            ++end;
        }
        each(text.substr(start, end - start), high);
        start = end;
    }
}

// How a run reads as UTF-8.
enum class RunKind
{
    NotUtf8,
    CodePageUtf8, // every character one the code page holds
    ForeignUtf8,  // at least one character the code page lacks
};

RunKind KindOf(std::string_view run, std::u32string& points)
{
    // Most runs of a text are a letter or two of the code page, which start
    // no UTF-8 sequence: they are told without the converter.
    const auto lead = static_cast<unsigned char>(run.front());
    // Only 0xC2 to 0xF4 can lead a multi-byte sequence, so a lone 0xE9 is NotUtf8. Any bad
    // sequence in the run also makes it NotUtf8.
    if (run.size() < 2 || lead < 0xC2 || lead > 0xF4 || !DecodeUtf8(run.data(), run.size(), points))
    {
        return RunKind::NotUtf8;
    }
    // E.g. "\xC3\xA9" decodes to U+00E9, which 1252 has, so it is CodePageUtf8.
    return std::all_of(points.begin(), points.end(), [](char32_t c) { return FromUnicode(c) >= 0; })
               ? RunKind::CodePageUtf8
               : RunKind::ForeignUtf8;
}

std::string MapToFileSystem(std::string_view name)
{
    std::string out;
    ForEachRun(name,
               [&out](std::string_view run, bool high)
               {
                   std::u32string points;
                   // ASCII and foreign UTF-8 runs are copied as they are. Every other run is read
                   // as 1252 bytes, even one that is already code-page UTF-8: "\xC3\xA9" becomes
                   // U+00C3 U+00A9.
                   if (!high || KindOf(run, points) == RunKind::ForeignUtf8)
                   {
                       out += run;
                       return;
                   }
                   // Clears what KindOf may have decoded before the run is refilled byte by byte.
                   points.clear();
                   for (char byte : run)
                   {
                       points += ToUnicode(static_cast<unsigned char>(byte));
                   }
                   std::string bytes;
                   EncodeUtf8(std::move(points), bytes);
                   out += bytes;
               });
    return out;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

} // namespace

std::string StandInNameFromFileSystem(std::string_view name)
{
    std::string out;
    ForEachRun(name,
               [&out](std::string_view run, bool high)
               {
                   std::u32string points;
                   // Only UTF-8 runs of code-page characters shrink to one byte each, e.g.
                   // "\xC3\xA9" to 0xE9. Everything else is kept byte for byte.
                   if (!high || KindOf(run, points) != RunKind::CodePageUtf8)
                   {
                       out += run;
                       return;
                   }
                   for (char32_t c : points)
                   {
                       // Cannot be -1 here, because KindOf checked every point.
                       out += static_cast<char>(FromUnicode(c));
                   }
               });
    return out;
}

std::string StandInNameToFileSystem(std::string_view path)
{
    std::string mapped = MapToFileSystem(path);
    // The mapped path wins if mapping changed nothing or something exists there.
    if (mapped == path || Exists(mapped))
    {
        return mapped;
    }
    std::string asItStands(path);
    if (Exists(asItStands))
    {
        return asItStands;
    }
    const size_t slash = asItStands.rfind('/');
    // slash > 0 skips a path whose only slash is the leading one.
    if (slash != std::string::npos && slash > 0)
    {
        const std::string folder = asItStands.substr(0, slash);
        // When the folder exists only under its unmapped name, the unmapped path is kept so the
        // file stays in that folder.
        if (!Exists(MapToFileSystem(folder)) && Exists(folder))
        {
            return asItStands;
        }
    }
    return mapped;
}

std::u32string StandInShownCharacters(std::string_view text)
{
    std::u32string shown;
    ForEachRun(text,
               [&shown](std::string_view run, bool high)
               {
                   std::u32string points;
                   // Foreign UTF-8 runs show their decoded characters, with those outside the code
                   // page as U+FFFD. Every other run shows as 1252 bytes, so code-page UTF-8
                   // "\xC3\xA9" shows as U+00C3 U+00A9.
                   if (high && KindOf(run, points) == RunKind::ForeignUtf8)
                   {
                       for (char32_t c : points)
                       {
                           shown += FromUnicode(c) >= 0 ? c : kReplacement;
                       }
                       return;
                   }
                   for (char byte : run)
                   {
                       shown += ToUnicode(static_cast<unsigned char>(byte));
                   }
               });
    return shown;
}

std::string StandInShownUtf8(std::string_view text)
{
    std::string bytes;
    // Its valid flag is ignored; the code points come from the table, from decoding, or are
    // U+FFFD.
    EncodeUtf8(StandInShownCharacters(text), bytes);
    return bytes;
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               char16_t* wideChar, int wideCharCount)
{
    return ToWide(codePage, flags, multiByte, multiByteCount, wideChar, wideCharCount);
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               WCHAR* wideChar, int wideCharCount)
{
    return ToWide(codePage, flags, multiByte, multiByteCount, wideChar, wideCharCount);
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               std::nullptr_t, int wideCharCount)
{
    // A literal nullptr would match both pointer overloads; this one sends it to the char16_t
    // version for a size query.
    return ToWide(codePage, flags, multiByte, multiByteCount, static_cast<char16_t*>(nullptr), wideCharCount);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wideChar, int wideCharCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar)
{
    // Both overloads share ToMultiByte; the unit type picks the matching Next and Length.
    return ToMultiByte(codePage, flags, wideChar, wideCharCount, multiByte, multiByteCount, defaultChar,
                       usedDefaultChar);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wideChar, int wideCharCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar)
{
    return ToMultiByte(codePage, flags, wideChar, wideCharCount, multiByte, multiByteCount, defaultChar,
                       usedDefaultChar);
}
