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

// The written document with every time stamp taken from the clock while it
// was read (an older file's entities carry none, and are stamped as they
// are made) said as "now": two reads a second apart are the same document.
std::string WithReadingTimes(const std::string& written, std::time_t from, std::time_t to)
{
    static const std::string tag = "< TIME ";
    std::string out;
    std::size_t at = 0;
    for (std::size_t found; (found = written.find(tag, at)) != std::string::npos;)
    {
        std::size_t digits = found + tag.size(), end = digits;
        while (end < written.size() && written[end] >= '0' && written[end] <= '9')
            ++end;
        out.append(written, at, digits - at);
        long long value = end > digits && end - digits < 18 ? std::stoll(written.substr(digits, end - digits)) : -1;
        out.append(value >= from && value <= to ? "now" : written.substr(digits, end - digits));
        at = end;
    }
    out.append(written, at, std::string::npos);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietMarkupReaders();

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::time_t before = std::time(nullptr);
    const std::string inPieces = Outcome(bytes, 1 + size % 13), whole = Outcome(bytes, 0);
    const std::time_t after = std::time(nullptr);
    if (inPieces != whole &&
        WithReadingTimes(inPieces, before, after) != WithReadingTimes(whole, before, after))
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
