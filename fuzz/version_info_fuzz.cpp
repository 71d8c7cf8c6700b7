// Version information: the input as the file of a module (its section
// headers, then the version text) and as a version text of its own; every
// block built answers the queries of the About box.

#include "version_p.h"
#include "winver.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

void Query(const std::string& text)
{
    std::vector<BYTE> block;
    if (!win32version::BuildBlock(text, block))
    {
        return;
    }
    WORD* translation = nullptr;
    UINT length = 0;
    char path[64] = "\\StringFileInfo\\040904b0\\FileVersion";
    if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translation),
                       &length) &&
        length >= 4)
    {
        std::snprintf(path, sizeof(path), "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0], translation[1]);
    }
    char* value = nullptr;
    if (VerQueryValueA(block.data(), path, reinterpret_cast<LPVOID*>(&value), &length) && length == 0)
    {
        std::abort(); // a string answers its length with the terminator
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto read = [data, size](uint64_t offset, void* out, size_t count) {
        if (offset > size || count > size - offset)
        {
            return false;
        }
        std::memcpy(out, data + offset, count);
        return true;
    };
    std::string text;
    if (win32version::FindVersionText(size, read, text) == win32version::SectionResult::Found)
    {
        Query(text);
    }
    Query(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
