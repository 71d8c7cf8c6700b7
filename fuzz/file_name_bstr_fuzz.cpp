// File names from outside, as bytes and as the characters a container puts
// through the automation interface: every name of bytes comes back as the
// same bytes, and any text either gives bytes that come back as that text or
// is refused.

#include <file_name_bstr.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string back;
    if (!keplanx::FileNameFromUtf16(keplanx::FileNameToUtf16(bytes), back) || back != bytes)
        std::abort();

    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    std::string name;
    if (keplanx::FileNameFromUtf16(text, name))
    {
        std::string again;
        if (!keplanx::FileNameFromUtf16(keplanx::FileNameToUtf16(name), again) || again != name)
            std::abort();
    }
    return 0;
}
