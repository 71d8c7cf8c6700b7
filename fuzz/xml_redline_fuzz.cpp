// The XML redline reader on a whole file, parsed from memory. Every value of
// the document is read through the interface and written again under the
// round-trip rule: what the writer makes of it reads back and writes the
// same bytes. Then the file is read into a markup document as the markup
// set loads one; only the reader's own error may leave, and the document
// saves to a file that reads. The parser's limits (depth, entity
// expansions, no outside entities) keep every input quick.

#include "markup_document.h"
#include "markup_exception.h"
#include "xml_redline_io.h"
#include "xml_redline_walk.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Reads the bytes in place of the file at the path.
class CMemoryXmlRedlineIO : public CXmlRedlineIO
{
public:
    explicit CMemoryXmlRedlineIO(std::string_view bytes) : m_bytes(bytes) {}

    CPersistNodePtr OpenRead(const std::string&) override { return OpenReadMemory(m_bytes); }

private:
    std::string_view m_bytes;
};

[[noreturn]] void Fail(const char* what, const std::string& bytes)
{
    std::fprintf(stderr, "%s\n--- bytes:\n%s\n", what, bytes.c_str());
    std::abort();
}

void ReadDocument(std::string_view bytes)
{
    CMarkupDocument document("fuzz.xml", CVColor(255, 255, 255), CVColor(0, 0, 0), 1, std::vector<CVColor>());
    try
    {
        CMemoryXmlRedlineIO reader(bytes);
        document.ReadPersist(reader, "fuzz.xml", 1500000000, "Arial");
    }
    catch (const CMarkupException::EValid&)
    {
        return;
    }
    CXmlRedlineIO writer;
    std::ostringstream out;
    if (!document.WritePersist(writer, "fuzz.xml", out))
        Fail("the document does not save", std::string(bytes));
    CXmlRedlineIO check;
    if (check.OpenReadMemory(out.str()) == nullptr)
        Fail("the saved document does not read", out.str());
}

} // namespace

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
        Fail("the writer's document does not read", written);
    if (again != written)
        Fail("the writer's document reads back otherwise", written + "\n--- again:\n" + again);
    ReadDocument(bytes);
    return 0;
}
