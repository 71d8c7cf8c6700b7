// The DAF redline import on a whole file: parsed and turned into a fresh
// document as the markup set loads one, then its pages mapped and exported
// as DXF and saved in the native format, as a user would after an import,
// and drawn as the viewer's markup overlay draws it. Only the reader's own
// errors may leave.

#include "daf_parser.h"
#include "markup_document.h"
#include "markup_drawing_fuzz.h"
#include "markup_exception.h"
#include "quiet_markup_readers.h"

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

bool PageExtents(int, CDRect& extents, int)
{
    extents = CDRect(CDPoint(0.0, 0.0), CDPoint(1000.0, 800.0));
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietMarkupReaders();
    g_pageExtentsHook = &PageExtents;

    CMarkupDocument document("fuzz.daf", CVColor(255, 255, 255), CVColor(0, 0, 0), 1, std::vector<CVColor>());
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::in | std::ios::binary);
    try
    {
        document.ReadDaf(in, fileTime, "Fuzzer", "Arial");
    }
    catch (const CMarkupException::EValid&)
    {
        return 0;
    }
    catch (const CDocuDafParser::parseException&)
    {
        return 0;
    }
    std::ostringstream dxf;
    document.WriteDxf(dxf, COrientedRect(1.0), 0);
    DrawMarkupDocument(document);
    std::ostringstream mrk(std::ios::out | std::ios::binary);
    document.WriteMrk(mrk);

    // What the import saved reads back.
    CMarkupDocument reread("fuzz.mrk", CVColor(255, 255, 255), CVColor(0, 0, 0), 1, std::vector<CVColor>());
    std::istringstream saved(mrk.str(), std::ios::in | std::ios::binary);
    try
    {
        reread.ReadMrk(saved, fileTime, "Fuzzer", "Arial");
    }
    catch (const CMarkupException::EValid& error)
    {
        std::fprintf(stderr, "an imported document saves unreadably at %ld:\n%s\n", error.Position(),
                     mrk.str().c_str());
        std::abort();
    }
    return 0;
}
