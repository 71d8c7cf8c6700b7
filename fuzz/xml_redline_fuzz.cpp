// The XML redline reader on a whole file, parsed from memory: every value of
// the document is read as the document, its pages and its entities read
// them, and written again under the round-trip rule: what the writer makes
// of it reads back and writes the same bytes. The parser's limits (depth,
// entity expansions, no outside entities) keep every input quick.

#include "xml_redline_io.h"
#include "xml_redline_walk.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!InitXmlRedline(KEPLAN_XML_DTD_DIR))
    {
        std::fprintf(stderr, "the XML library did not start\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string written;
    if (!RewriteXml(bytes, written))
        return 0;
    std::string again;
    if (!RewriteXml(written, again))
    {
        std::fprintf(stderr, "the writer's document does not read:\n%s\n", written.c_str());
        std::abort();
    }
    if (again != written)
    {
        std::fprintf(stderr, "the writer's document reads back otherwise:\n%s\n--- again:\n%s\n",
                     written.c_str(), again.c_str());
        std::abort();
    }
    return 0;
}
