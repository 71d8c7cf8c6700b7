// The binary block of the native format: a tag whose "UUE" block is
// decoded. The bytes it gives, written as a block again, must read back to
// the same bytes. Only the tag parser's own error may leave.

#include "markup_exception.h"
#include "markup_tag.h"
#include "mrk_uue_block.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size),
                          std::ios::in | std::ios::binary);
    try
    {
        CMarkupTag parent;
        parent.Read(in);
        std::string bytes;
        if (!ReadMrkUueBlock(parent, bytes))
            return 0;
        // The lines are taken: a second reading finds the block empty.
        std::string rest;
        ReadMrkUueBlock(parent, rest);
        if (!rest.empty())
            std::abort();

        std::ostringstream out;
        out << "< BMRK\n";
        WriteMrkUueBlock(out, bytes);
        out << ">\n";
        std::istringstream written(out.str(), std::ios::in | std::ios::binary);
        CMarkupTag copy;
        copy.Read(written);
        std::string back;
        if (!ReadMrkUueBlock(copy, back) || back != bytes)
        {
            std::fprintf(stderr, "a written block reads back to other bytes:\n%s", out.str().c_str());
            std::abort();
        }
    }
    catch (const CMarkupException::EValid&)
    {
    }
    return 0;
}
