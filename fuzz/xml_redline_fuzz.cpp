// The XML redline reader on a whole file, parsed from memory. Every value of
// the document is read through the interface and written again (the walk
// of the persistence interface). Then the file is read into a markup
// document as the markup set loads one; only the reader's own error may
// leave. The document saves, what it saved reads back into a document that
// saves the same bytes, and that document draws. The parser's limits
// (depth, entity expansions, no outside entities) keep every input quick;
// the library starts once for the process.

#include "markup_document.h"
#include "markup_drawing_fuzz.h"
#include "markup_exception.h"
#include "xml_redline_io.h"
#include "xml_redline_walk.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

// The bytes read into a fresh document as the markup set loads one; none
// when the reader refuses them.
std::unique_ptr<CMarkupDocument> Read(std::string_view bytes)
{
    auto document = std::make_unique<CMarkupDocument>("fuzz.xml", CVColor(255, 255, 255), CVColor(0, 0, 0), 1,
                                                      std::vector<CVColor>());
    try
    {
        CMemoryXmlRedlineIO reader(bytes);
        document->ReadPersist(reader, "fuzz.xml", 1500000000, "Arial");
    }
    catch (const CMarkupException::EValid&)
    {
        return nullptr;
    }
    return document;
}

std::string Saved(CMarkupDocument& document, const std::string& read)
{
    CXmlRedlineIO writer;
    std::ostringstream out;
    if (!document.WritePersist(writer, "fuzz.xml", out))
        Fail("the document does not save", read);
    return out.str();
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
    const auto document = Read(bytes);
    if (!document)
        return 0;
    const std::string saved = Saved(*document, std::string(bytes));
    const auto reread = Read(saved);
    if (!reread)
        Fail("the saved document does not read", saved);
    if (Saved(*reread, saved) != saved)
        Fail("the saved document reads back otherwise", saved);
    DrawMarkupDocument(*reread);
    return 0;
}
