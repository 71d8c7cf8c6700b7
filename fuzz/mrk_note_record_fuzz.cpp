// The note record inside a native entity's bookmark block, read as a file
// of version 3.3 or later and as an older one. A record the reader takes
// must write a record that reads back to the same note and writes the same
// bytes again. Nothing may leave: the reader reports by its result.

#include "entity_note.h"
#include "mrk_note_record.h"
#include "point_rect.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

[[noreturn]] void Fail(const char* what, const std::string& record)
{
    std::fprintf(stderr, "%s: '%s'\n", what, record.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view record(reinterpret_cast<const char*>(data), size);
    for (const bool currentFormat : {true, false})
    {
        CEntityNote note;
        if (!ReadMrkNoteRecord(record, note, CDRect(), currentFormat))
            continue;
        std::string written;
        WriteMrkNoteRecord(written, note, CDRect());
        CEntityNote back;
        if (!ReadMrkNoteRecord(written, back, CDRect(), true))
            Fail("a written record is refused", written);
        std::string again;
        WriteMrkNoteRecord(again, back, CDRect());
        if (again != written)
            Fail("a written record reads back to another note", written);
    }
    return 0;
}
