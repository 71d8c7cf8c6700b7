// The changemark's and the group's readers: the input read as native tags
// (a "POST" with its binary blocks, a "GROUP" with its members, nested ones
// too) and as the body of an older-format group. Every entity read is drawn
// on the recording canvas, exported, written and read back, and a copy read
// back writes what it was read from. Only the readers' own error may leave.

#include "kinds_page.h"
#include "markup_exception.h"
#include "markup_tag.h"
#include "recording_canvas.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace
{

std::string WrittenTag(CVectorEntity& entity)
{
    std::ostringstream out;
    entity.WriteTag(out);
    return out.str();
}

// Reads an entity tag as the page reader does: the kind from the keyword
// and the TYPE, then the entity's own reader. None for a kind the page does
// not make.
std::unique_ptr<CVectorEntity> ReadEntity(CMarkupTag& tag, CKindsPage& page)
{
    int kind = -1;
    tag.TakeInts("TYPE", &kind);
    std::unique_ptr<CVectorEntity> entity = page.CreateEntityFromTag(tag.UnescapedText(), kind);
    if (entity == nullptr)
        return nullptr;
    entity->SetFormatVersion(3, 3, 0);
    entity->SetCurrentFormat(true);
    entity->ReadTag(tag, CMarkupExtent());
    return entity;
}

// Stops the run, showing the tag at fault.
[[noreturn]] void Fail(const char* what, const std::string& written)
{
    std::fprintf(stderr, "%s:\n%s\n", what, written.c_str());
    std::abort();
}

// The entity read back from what it writes; it must read.
std::unique_ptr<CVectorEntity> ReadBack(CVectorEntity& entity, CKindsPage& page)
{
    const std::string written = WrittenTag(entity);
    std::istringstream in(written, std::ios::in | std::ios::binary);
    CMarkupTag tag;
    tag.Read(in);
    std::unique_ptr<CVectorEntity> copy;
    try
    {
        copy = ReadEntity(tag, page);
    }
    catch (const CMarkupException::EValid&)
    {
        Fail("a written entity does not read back", written);
    }
    if (copy == nullptr)
        Fail("a written kind is not made again", written);
    return copy;
}

// What a read entity must stand: drawing, the exports, and a round trip
// through its tag, which after the first one writes the same tag again (a
// group writes the bounds it last worked out, which reading recomputes).
void Exercise(CVectorEntity& entity, CKindsPage& page)
{
    CRecordingCanvas canvas(200, 100);
    canvas.CreateToolTips();
    entity.Draw(canvas, nullptr);
    entity.Draw(canvas, nullptr);
    std::string pdf;
    entity.ExportPdf(pdf, 0.7, {}, nullptr, 4);
    std::ostringstream other;
    entity.WriteDxf(other, COrientedRect(100.0));
    entity.DumpText(other);

    std::unique_ptr<CVectorEntity> copy = ReadBack(entity, page);
    const std::string written = WrittenTag(*copy);
    if (WrittenTag(*ReadBack(*copy, page)) != written)
        Fail("a copy read back writes another tag", written);
}

void ReadNative(const std::string& data, CKindsPage& page)
{
    std::istringstream in(data, std::ios::in | std::ios::binary);
    for (int count = 0; count < 64; ++count)
    {
        CMarkupTag tag;
        tag.Read(in);
        if (tag.IsEnd())
            return;
        if (std::unique_ptr<CVectorEntity> entity = ReadEntity(tag, page))
            Exercise(*entity, page);
    }
}

void ReadOlderGroup(const std::string& data, CKindsPage& page)
{
    std::istringstream in(data, std::ios::in | std::ios::binary);
    CMarkupEntityGroup group(CVectEntityProp(), &page, CEntityList());
    group.ReadOldTag(in, CMarkupExtent(), 0);
    Exercise(group, page);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Reports of unknown kinds go nowhere; the sanitizers still report.
    std::cerr.rdbuf(nullptr);
    const std::string text(reinterpret_cast<const char*>(data), size);
    CKindsPage page({{255, 0, 0}, {0, 0, 0}, {255, 255, 255}},
                    {{"markup", "reviewer"}, {"notes", "reviewer"}});
    for (auto read : {ReadNative, ReadOlderGroup})
    {
        try
        {
            read(text, page);
        }
        catch (const CMarkupException::EValid&)
        {
        }
    }
    return 0;
}
