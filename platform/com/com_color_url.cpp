// OLE colours and the URL cache.

#include "olectl.h"
#include "standin_com.h"
#include "standin_names.h"
#include "urlmon.h"

#include "winuser.h"

#include <cctype>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

HRESULT OleTranslateColor(OLE_COLOR colour, HPALETTE palette, COLORREF* result)
{
    // The low three bytes are the colour value; the high byte, switched on below, says how to read
    // them.
    const DWORD rgb = colour & 0x00FFFFFF;
    COLORREF translated = 0;
    switch (colour >> 24)
    {
    case 0x00:
        // A plain RGB given with a palette gains the 0x02 high byte: 0x00123456 becomes
        // 0x02123456.
        translated = palette != nullptr ? (0x02000000 | rgb) : rgb;
        break;
    case 0x01: {
        // A palette index needs a palette, zero in bits 16 to 23, and a low 16-bit index below the
        // entry count, which GetPaletteEntries returns when given no buffer.
        if (palette == nullptr || (rgb & 0x00FF0000) != 0)
        {
            return E_INVALIDARG;
        }
        const UINT entries = GetPaletteEntries(palette, 0, 0, nullptr);
        if ((rgb & 0xFFFF) >= entries)
        {
            return E_INVALIDARG;
        }
        translated = colour;
        break;
    }
    case 0x02:
        translated = palette != nullptr ? colour : rgb;
        break;
    case 0x80:
        // A system colour index sits in the low byte alone and may not pass COLOR_INFOBK.
        if ((rgb & 0x00FFFF00) != 0 || (rgb & 0xFF) > COLOR_INFOBK)
        {
            return E_INVALIDARG;
        }
        translated = GetSysColor(static_cast<int>(rgb & 0xFF));
        break;
    default:
        return E_INVALIDARG;
    }
    // A null result still gets the validation, so a colour can be checked without being converted.
    if (result != nullptr)
    {
        *result = translated;
    }
    return S_OK;
}

namespace
{

// Only text is lowered, so prefix must be given in lowercase.
bool StartsWithIgnoringCase(const std::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    if (text.size() < length)
    {
        return false;
    }
    for (size_t i = 0; i < length; ++i)
    {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
        {
            return false;
        }
    }
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A file URL's path with its %xx escapes undone; false for a malformed
// escape or one that would make a terminator.
bool DecodeFileUrl(const std::string& url, std::string* path)
{
    std::string rest = url.substr(5); // after "file:"
    if (rest.compare(0, 2, "//") == 0)
    {
        rest.erase(0, 2);
        if (StartsWithIgnoringCase(rest, "localhost/"))
        {
            // Nine characters drop only localhost, keeping its slash as the path's root.
            rest.erase(0, 9);
        }
        else if (!rest.empty() && rest[0] != '/')
        {
            return false; // a file on another host
        }
    }
    path->clear();
    for (size_t i = 0; i < rest.size(); ++i)
    {
        if (rest[i] != '%')
        {
            path->push_back(rest[i]);
            continue;
        }
        // An escape needs two characters after the percent sign; a trailing % or %4 fails.
        if (i + 2 >= rest.size())
        {
            return false;
        }
        const int high = HexValue(rest[i + 1]);
        const int low = HexValue(rest[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
        {
            return false;
        }
        path->push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return !path->empty();
}

// Every non-null URL asked for, in order until cleared, including requests that then fail.
std::vector<std::string>& UrlRequests()
{
    static std::vector<std::string> requests;
    return requests;
}

bool HasScheme(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon < 2)
    {
        return false; // no scheme, or a drive letter
    }
    for (size_t i = 0; i < colon; ++i)
    {
        const char c = url[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
        {
            return false;
        }
    }
    return true;
}

} // namespace

HRESULT URLDownloadToCacheFileA(IUnknown*, LPCSTR url, LPSTR fileName, DWORD fileNameSize, DWORD,
                                IBindStatusCallback*)
{
    if (url != nullptr)
    {
        // The URL is logged before validation, so rejected requests appear in the log too.
        UrlRequests().push_back(url);
    }
    if (url == nullptr || fileName == nullptr || fileNameSize == 0)
    {
        return E_INVALIDARG;
    }
    const std::string name(url);
    std::string path;
    if (StartsWithIgnoringCase(name, "file:"))
    {
        if (!DecodeFileUrl(name, &path))
        {
            return INET_E_RESOURCE_NOT_FOUND;
        }
    }
    else if (HasScheme(name))
    {
        // Schemes other than file are never fetched; they fail at once.
        return INET_E_DOWNLOAD_FAILURE;
    }
    else
    {
        path = name;
    }
    struct stat status;
    // Only an existing regular file counts; stat sees the name mapped by StandInNameToFileSystem,
    // while the caller gets the unmapped path.
    if (path.empty() || stat(StandInNameToFileSystem(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    {
        return INET_E_RESOURCE_NOT_FOUND;
    }
    // The buffer needs room for the terminator: a path of 6 characters needs a size of at least 7.
    if (path.size() + 1 > fileNameSize)
    {
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    // The buffer may be the URL itself: path was copied out of it above.
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return S_OK;
}

std::vector<std::string> StandInUrlCacheRequests()
{
    return UrlRequests();
}

void StandInClearUrlCacheRequests()
{
    UrlRequests().clear();
}
