#include "bstr_text.h"

#include "file_name_bstr.h"

#include <oleauto.h>
#include <standin_names.h>
#include <winnls.h>

#include <climits>
#include <string_view>

namespace
{

// The 8-bit form of the BSTR; false when it does not convert.
bool Narrow(UINT codePage, DWORD flags, BSTR text, std::string& result)
{
    result.clear();
    // Up to its first NUL, as the system's own conversions read it: the rest
    // would be lost to every C string the name goes into.
    UINT length = 0;
    const UINT stored = SysStringLen(text);
    while (length < stored && text[length] != 0)
        ++length;
    if (length == 0)
        return true;
    if (length > INT_MAX / 4)
        return false;
    const int wide = static_cast<int>(length);
    const int size = ::WideCharToMultiByte(codePage, flags, text, wide, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return false;
    result.resize(static_cast<size_t>(size));
    return ::WideCharToMultiByte(codePage, flags, text, wide, result.data(), size, nullptr, nullptr) == size;
}

BSTR Widen(UINT codePage, const std::string& text)
{
    if (text.empty() || text.size() > INT_MAX)
        return SysAllocStringLen(u"", 0);
    const int bytes = static_cast<int>(text.size());
    const int size = ::MultiByteToWideChar(codePage, 0, text.data(), bytes, nullptr, 0);
    if (size <= 0)
        return SysAllocStringLen(u"", 0);
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(size));
    if (result != nullptr)
        ::MultiByteToWideChar(codePage, 0, text.data(), bytes, result, size);
    return result;
}

} // namespace

std::string TextFromBstr(BSTR text)
{
    std::string result;
    Narrow(CP_ACP, 0, text, result);
    if (result.size() > kMaxNameLength)
        result.resize(kMaxNameLength);
    return result;
}

bool FileNameFromBstr(BSTR name, std::string& fileName)
{
    // Up to its first NUL, as every C string the name goes into reads it.
    UINT length = 0;
    const UINT stored = SysStringLen(name);
    while (length < stored && name[length] != 0)
        ++length;
    std::string converted;
    if (length > 0 && !keplanx::FileNameFromUtf16(std::u16string_view(name, length), converted))
        return false;
    if (converted.size() > kMaxNameLength)
        return false;
    fileName = StandInNameFromFileSystem(converted);
    return true;
}

BSTR BstrFromText(const std::string& text)
{
    return Widen(CP_ACP, text);
}

BSTR BstrFromFileName(const std::string& fileName)
{
    const std::u16string text = keplanx::FileNameToUtf16(StandInNameToFileSystem(fileName));
    if (text.size() > UINT_MAX)
        return SysAllocStringLen(u"", 0);
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}
