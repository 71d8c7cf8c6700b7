// The markup document readers, native and older, on a whole file: the file
// is read into a fresh document as the markup set loads one, then saved and
// read again under the round-trip rule: what the system writes reads back,
// and writes the same bytes again after at most one normalisation. Only the
// reader's own error may leave. Read again in small pieces, as a descriptor
// gives a file, it reads the same. What was read draws as the viewer's
// markup overlay draws it.

#include "markup_document.h"
#include "markup_drawing_fuzz.h"
#include "markup_exception.h"
#include "markup_token.h"
#include "quiet_markup_readers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr std::time_t fileTime = 1500000000;

[[noreturn]] void Fail(const std::string& what, const std::string& bytes)
{
    std::fprintf(stderr, "%s\n--- bytes:\n%s\n", what.c_str(), bytes.c_str());
    std::abort();
}

// A document as the markup file manager opens one before loading it.
std::unique_ptr<CMarkupDocument> NewDocument()
{
    return std::make_unique<CMarkupDocument>("fuzz.mrk", CVColor(255, 255, 255), CVColor(0, 0, 0), 1,
                                             std::vector<CVColor>());
}

void Read(CMarkupDocument& document, const std::string& bytes)
{
    std::istringstream in(bytes, std::ios::in | std::ios::binary);
    document.ReadMrk(in, fileTime, "Fuzzer", "Arial");
}

std::string Written(CMarkupDocument& document)
{
    std::ostringstream out(std::ios::out | std::ios::binary);
    document.WriteMrk(out);
    return out.str();
}

// What the system wrote, read back and written again.
std::string Rewritten(const std::string& bytes)
{
    const auto document = NewDocument();
    try
    {
        Read(*document, bytes);
    }
    catch (const CMarkupException::EValid& error)
    {
        Fail("a saved document is refused at offset " + std::to_string(error.Position()), bytes);
    }
    return Written(*document);
}

// The bytes a few at a time.
struct CPieces
{
    const std::string& bytes;
    std::size_t size;
    std::size_t at = 0;

    static bool Next(void* context, std::string& more)
    {
        auto* pieces = static_cast<CPieces*>(context);
        std::size_t count = std::min(pieces->size, pieces->bytes.size() - pieces->at);
        more.append(pieces->bytes, pieces->at, count);
        pieces->at += count;
        return count > 0;
    }
};

// The document written, or the offset of the error.
std::string Outcome(const std::string& bytes, std::size_t pieceSize)
{
    const auto document = NewDocument();
    try
    {
        if (pieceSize == 0)
        {
            Read(*document, bytes);
        }
        else
        {
            CPieces pieces{bytes, pieceSize};
            CMarkupBytes in(&CPieces::Next, &pieces);
            document->ReadMrk(in, fileTime, "Fuzzer", "Arial");
        }
    }
    catch (const CMarkupException::EValid& error)
    {
        return "error at " + std::to_string(error.Position());
    }
    return Written(*document);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietMarkupReaders();

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (Outcome(bytes, 1 + size % 13) != Outcome(bytes, 0))
        Fail("read in pieces, the document is another", bytes);

    const auto document = NewDocument();
    try
    {
        Read(*document, bytes);
    }
    catch (const CMarkupException::EValid&)
    {
        return 0;
    }
    DrawMarkupDocument(*document);
    const std::string first = Written(*document);
    const std::string second = Rewritten(first);
    if (second != first && Rewritten(second) != second)
        Fail("a saved document changes at every save", second);
    return 0;
}
