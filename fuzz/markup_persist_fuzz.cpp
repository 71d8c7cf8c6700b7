// The structured markup import on a whole file: the fuzz bytes build a file
// in the recording persistence (header, layer table, palette, pages, and
// entities of any type code with any of their values, groups holding more),
// which is read into a document that already holds layers, pages and an
// entity, as the markup set's structured load reads one. Every handle must
// be released, whatever happened; the document read is drawn, exported
// through the recording persistence and read back, which must succeed. Only
// the import's own error may leave it.

#include "markup_document.h"
#include "markup_exception.h"
#include "markup_rectangle.h"
#include "quiet_markup_readers.h"
#include "recording_canvas.h"
#include "recording_persist.h"

#include <fuzzer/FuzzedDataProvider.h>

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

using Persist = CRecordingPersist;

constexpr std::time_t defaultTime = 1500000000;
// Entries, pages and entities stored at most: counts may announce more.
constexpr int mostStored = 6;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool Often(FuzzedDataProvider& values)
{
    return values.ConsumeIntegralInRange(0, 7) != 0;
}

// Small mostly, anything now and then.
int Count(FuzzedDataProvider& values, int usual)
{
    switch (values.ConsumeIntegralInRange(0, 15))
    {
        case 0:
            return values.ConsumeIntegral<int>();
        case 1:
            return -1;
        default:
            return values.ConsumeIntegralInRange(0, usual);
    }
}

int TypeCode(FuzzedDataProvider& values)
{
    return values.ConsumeIntegralInRange(0, 15) == 0 ? values.ConsumeIntegral<int>()
                                                     : values.ConsumeIntegralInRange(-1, 17);
}

// On and about the page mostly, anything a double holds now and then.
double Coordinate(FuzzedDataProvider& values)
{
    return values.ConsumeIntegralInRange(0, 7) == 0 ? values.ConsumeFloatingPoint<double>()
                                                    : values.ConsumeFloatingPointInRange(-0.1, 1.1);
}

std::string Text(FuzzedDataProvider& values)
{
    return values.ConsumeRandomLengthString(24);
}

void AddEntity(Persist& persist, int parent, FuzzedDataProvider& values, int depth);

// Whatever values an entity element may hold, each there or not.
void FillEntity(Persist& persist, int id, FuzzedDataProvider& values, int depth)
{
    if (values.ConsumeBool())
        persist.At(id).attributes =
            Persist::Attributes{Count(values, 20), values.ConsumeFloatingPointInRange(0.0, 0.1), Count(values, 5),
                                Count(values, 4), values.ConsumeIntegral<std::time_t>(), Text(values)};
    if (values.ConsumeBool())
        persist.At(id).extents = Persist::Extents{Coordinate(values), Coordinate(values), Coordinate(values),
                                                  Coordinate(values)};
    if (values.ConsumeBool())
        persist.At(id).fill = Persist::FillType{values.ConsumeBool(), values.ConsumeBool(), values.ConsumeBool()};
    if (values.ConsumeBool())
    {
        std::vector<CDPoint> points(values.ConsumeIntegralInRange<std::size_t>(0, 8));
        for (CDPoint& point : points)
            point = CDPoint(Coordinate(values), Coordinate(values));
        persist.At(id).points = points;
    }
    if (values.ConsumeBool())
        persist.At(id).arrows = std::make_pair(Count(values, 3), Count(values, 3));
    if (values.ConsumeBool())
        persist.At(id).sweep = std::make_pair(values.ConsumeFloatingPointInRange(-720.0, 720.0),
                                              values.ConsumeFloatingPointInRange(-720.0, 720.0));
    if (values.ConsumeBool())
        persist.At(id).text = Persist::TextAttributes{
            Count(values, 20),  Count(values, 4),
            values.ConsumeIntegral<std::time_t>(),
            Text(values),       values.ConsumeBool() ? values.ConsumeFloatingPoint<double>() : 90.0 * Count(values, 4),
            values.ConsumeBool(), values.ConsumeBool(),
            values.ConsumeBool(), values.ConsumeBool() ? values.ConsumeFloatingPoint<double>()
                                                       : values.ConsumeFloatingPointInRange(0.005, 0.2),
            Text(values)};
    if (values.ConsumeBool())
        persist.At(id).point = CDPoint(Coordinate(values), Coordinate(values));
    if (values.ConsumeBool())
        persist.At(id).strings.push_back(Text(values));
    if (values.ConsumeBool())
    {
        const int lines = persist.AddElement("TextLines", id);
        persist.At(lines).count = Count(values, mostStored);
        for (int i = values.ConsumeIntegralInRange(0, mostStored); i > 0; --i)
            persist.At(lines).strings.push_back(Text(values));
        if (values.ConsumeBool())
            persist.At(lines).unreadableStrings.insert(values.ConsumeIntegralInRange(0, mostStored));
    }
    if (values.ConsumeBool())
        persist.At(id).note = Persist::NoteTexts{Text(values), Text(values), Text(values)};
    if (depth < 3)
        for (int i = values.ConsumeIntegralInRange(0, 3); i > 0; --i)
            AddEntity(persist, id, values, depth + 1);
}

void AddEntity(Persist& persist, int parent, FuzzedDataProvider& values, int depth)
{
    const int id = persist.AddElement("Entity", parent, TypeCode(values));
    FillEntity(persist, id, values, depth);
}

void BuildFile(Persist& persist, FuzzedDataProvider& values)
{
    const int root = persist.AddElement("Document");
    persist.m_root = Often(values) ? root : -1;
    if (Often(values))
        persist.At(root).header = Persist::Header{Count(values, 6), Count(values, 6), Count(values, 6),
                                                  values.ConsumeIntegral<unsigned>(), Text(values), Text(values)};
    if (Often(values))
    {
        const int table = persist.AddElement("LayerTable", root);
        persist.At(table).count = Count(values, mostStored);
        persist.At(table).currentLayer = values.ConsumeIntegralInRange(-2, 8);
        for (int i = 0; i < mostStored; ++i)
            if (Often(values))
                persist.At(table).layers[i] =
                    Persist::LayerEntry{Text(values), Text(values), values.ConsumeBool(),
                                        values.ConsumeIntegral<std::time_t>()};
    }
    if (Often(values))
    {
        const int palette = persist.AddElement("Palette", root);
        persist.At(palette).count = Count(values, mostStored);
        for (int i = 0; i < mostStored; ++i)
            if (Often(values))
                persist.At(palette).colours[i] = {values.ConsumeIntegral<int>(), values.ConsumeIntegral<int>(),
                                                  values.ConsumeIntegral<int>()};
    }
    if (Often(values))
    {
        const int pages = persist.AddElement("Pages", root);
        persist.At(pages).count = Count(values, 4);
        for (int i = values.ConsumeIntegralInRange(0, 4); i > 0; --i)
        {
            const int page = persist.AddElement("Page", pages);
            persist.At(page).pageIndex = values.ConsumeIntegralInRange(-1, 4);
            for (int j = values.ConsumeIntegralInRange(0, mostStored); j > 0; --j)
                AddEntity(persist, page, values, 0);
        }
    }
}

// As the markup set holds a document before loading into it: two pages,
// two layers, a rectangle on the second layer of the second page.
std::unique_ptr<CMarkupDocument> NewDocument()
{
    auto document = std::make_unique<CMarkupDocument>("fuzz.xml", CVColor(255, 255, 255), CVColor(0, 0, 0), 2,
                                                      std::vector<CVColor>());
    document->AddLayer("markup", "reviewer");
    document->AddLayer("notes", "");
    CMarkupPage& page = *document->GetPage(1);
    CVectEntityProp properties;
    properties.SetLayer(1);
    page.AddEntity(std::make_unique<CMarkupRectangle>(CDRect(CDPoint(0.1, 0.1), CDPoint(0.4, 0.3)), properties,
                                                      &page),
                   false, false);
    return document;
}

// Draws every page; what the system writes of the document reads back.
void Exercise(CMarkupDocument& document)
{
    CRecordingCanvas canvas(1000, 1000);
    for (int i = 0; i < document.PageCount(); ++i)
        for (const auto& entity : document.FindPage(i)->Entities())
            entity->Draw(canvas, nullptr);

    Persist written;
    std::ostringstream out;
    document.WritePersist(written, document.Name().c_str(), out);
    if (written.LiveHandles() != 0)
        Fail("the export left a handle");
    auto copy = NewDocument();
    try
    {
        copy->ReadPersist(written, document.Name(), defaultTime, "Arial");
    }
    catch (const CMarkupException::EValid&)
    {
        Fail("an exported document is refused");
    }
    if (written.LiveHandles() != 0)
        Fail("reading the export left a handle");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietMarkupReaders();

    FuzzedDataProvider values(data, size);
    Persist file;
    BuildFile(file, values);
    const auto document = NewDocument();
    try
    {
        document->ReadPersist(file, "fuzz.xml", defaultTime, "Arial");
    }
    catch (const CMarkupException::EValid&)
    {
    }
    if (file.LiveHandles() != 0)
        Fail("the import left a handle");
    Exercise(*document);
    return 0;
}
