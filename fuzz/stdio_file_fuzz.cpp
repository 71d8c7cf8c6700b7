// Text files read a line at a time, as the viewer reads its list files: any
// bytes give lines that together hold every byte but the line ends.

#include "afx.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (stream == nullptr)
    {
        return 0;
    }
    CStdioFile file(stream);
    size_t taken = 0;
    size_t lines = 0;
    CString line;
    while (file.ReadString(line))
    {
        taken += static_cast<size_t>(line.GetLength());
        if (++lines > size + 1)
        {
            abort();
        }
    }
    if (taken > size)
    {
        abort();
    }
    return 0;
}
