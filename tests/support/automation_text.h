#pragma once

// Text between the tests and the automation interface: UTF-8 strings to the
// wide strings BSTRs hold and back, and an event argument as a test writes
// it down.

#include <oleauto.h>
#include <winnls.h>

#include <string>

inline std::u16string Utf16(const std::string& utf8)
{
    std::u16string wide(utf8.size(), u'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           wide.data(), static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return wide;
}

inline std::string Utf8(BSTR text)
{
    const int length = static_cast<int>(SysStringLen(text));
    std::string narrow(static_cast<size_t>(length) * 3, '\0');
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(),
                                         static_cast<int>(narrow.size()), nullptr, nullptr);
    narrow.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return narrow;
}

// A long or a string, "&" before one passed by reference; "?" for the rest.
inline std::string VariantText(const VARIANT& argument)
{
    switch (argument.vt)
    {
        case VT_I4:
            return std::to_string(argument.lVal);
        case VT_BSTR:
            return Utf8(argument.bstrVal);
        case VT_BYREF | VT_I4:
            return std::string("&").append(std::to_string(*argument.plVal));
        case VT_BYREF | VT_BSTR:
            return std::string("&").append(Utf8(*argument.pbstrVal));
        default:
            return "?";
    }
}
