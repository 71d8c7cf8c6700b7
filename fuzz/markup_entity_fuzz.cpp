// The entity readers of the native, the older and the structured markup
// formats, one program for every kind: the markup page's factories make the
// entity of each keyword, "GROUP" type and type code, and the kinds table
// (tests/support/markup_kinds.h) lists the structured forms. Input that
// starts with "<" is read as native tags, anything else by the older page
// reader, under the page mapping its last byte picks. Every input also fills one
// structured element of a kind it picks (attributes, extents, fill type,
// point list, sweep), read through the recording persistence. Each entity
// read is drawn on the recording canvas, exported (DXF under a transform
// that scales and moves), and written and read back in both formats under
// the round-trip rule, as read and once more after its bounds are worked
// out again as an edit does. Only the readers' own error may leave.

#include "markup_document.h"
#include "markup_exception.h"
#include "markup_kinds.h"
#include "markup_round_trip.h"
#include "markup_tag.h"
#include "quiet_markup_readers.h"
#include "recording_canvas.h"
#include "recording_persist.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void Check(const std::string& fault, const char* when)
{
    if (!fault.empty())
        Fail(when + fault);
}

void Exercise(CVectorEntity& entity, CEntityContainer& page)
{
    CRecordingCanvas canvas(1000, 1000);
    entity.Draw(canvas, nullptr);
    entity.HitTest(entity.Bounds().Centre(), canvas);
    std::ostringstream dxf;
    entity.WriteDxf(dxf, COrientedRect::FromVectors(CDPoint(100.0, 0.0), CDPoint(0.0, 70.0), CDPoint(5.0, 5.0)));
    std::string pdf;
    entity.ExportPdf(pdf, 1.0, {}, &canvas, 4);
    entity.UpdateTypeCode();
    // A kind without a structured form (the circular arc), or a group
    // holding one, keeps to the native format.
    const bool structured = HasStructuredForm(entity);

    Check(NativeRoundTripFault(entity, page, true), "");
    if (structured)
        Check(XmlRoundTripFault(entity, page, true), "structured: ");
    CDRect bounds;
    entity.DrawBounds(bounds);
    Check(NativeRoundTripFault(entity, page, true), "once its bounds are worked out, ");
    if (structured)
        Check(XmlRoundTripFault(entity, page, true), "structured, once its bounds are worked out: ");
}

CKindsPage NewPage()
{
    return CKindsPage({{255, 0, 0}, {0, 0, 0}, {255, 255, 255}}, {{"markup", "reviewer"}, {"Notes", ""}});
}

void ReadNative(std::istream& in, const CMarkupExtent& mapping)
{
    CKindsPage page = NewPage();
    for (;;)
    {
        CMarkupTag tag;
        tag.Read(in);
        if (tag.IsEnd())
            return;
        if (auto entity = ReadMarkupEntity(tag, page, mapping))
            Exercise(*entity, page);
    }
}

// The older page reader itself, on a page of a document with the kinds
// page's tables; the entities it read before an error are exercised too.
void ReadOlder(std::istream& in, const CMarkupExtent& mapping)
{
    CMarkupDocument document("fuzz", CVColor(255, 255, 255), CVColor(0, 0, 0), 1,
                             {{255, 0, 0}, {0, 0, 0}, {255, 255, 255}});
    document.AddLayer("markup", "reviewer");
    document.AddLayer("Notes", "");
    CMarkupPage& page = *document.GetPage(0);
    page.SetLayerCount(document.LayerCount());
    bool refused = false;
    try
    {
        page.ReadOldMrk(in, 0, document.Layers(), mapping, nullptr);
    }
    catch (const CMarkupException::EValid&)
    {
        refused = true;
    }
    for (const auto& entity : page.Entities())
        Exercise(*entity, page);
    if (refused)
        throw CMarkupException::EValid(0);
}

// On and about the page mostly, anything a double holds now and then.
double Coordinate(FuzzedDataProvider& values)
{
    return values.ConsumeBool() ? values.ConsumeFloatingPoint<double>()
                                : values.ConsumeFloatingPointInRange(-0.1, 1.1);
}

void ReadStructured(const std::uint8_t* data, std::size_t size, const CMarkupExtent& mapping)
{
    std::vector<const MarkupKind*> kinds;
    for (const MarkupKind& kind : MarkupKinds())
        if (kind.typeCode != 0)
            kinds.push_back(&kind);
    FuzzedDataProvider values(data, size);
    const MarkupKind& kind = *kinds[values.ConsumeIntegralInRange<std::size_t>(0, kinds.size() - 1)];

    CRecordingPersist persist;
    const int id = persist.AddElement("Entity", -1, kind.typeCode);
    CRecordingPersist::Element& element = persist.At(id);
    if (values.ConsumeBool())
        element.attributes = CRecordingPersist::Attributes{values.ConsumeIntegral<int>(),
                                                           values.ConsumeFloatingPoint<double>(),
                                                           values.ConsumeIntegral<int>(),
                                                           values.ConsumeIntegral<int>(),
                                                           values.ConsumeIntegral<std::time_t>(),
                                                           values.ConsumeRandomLengthString(40)};
    if (values.ConsumeBool())
        element.extents = CRecordingPersist::Extents{Coordinate(values), Coordinate(values), Coordinate(values),
                                                     Coordinate(values)};
    if (values.ConsumeBool())
        element.fill = CRecordingPersist::FillType{values.ConsumeBool(), values.ConsumeBool(), values.ConsumeBool()};
    if (values.ConsumeBool())
    {
        std::vector<CDPoint> points(values.ConsumeIntegralInRange<std::size_t>(0, 12));
        for (CDPoint& point : points)
            point = CDPoint(Coordinate(values), Coordinate(values));
        element.points = points;
    }
    if (values.ConsumeBool())
        element.sweep = std::pair<double, double>(values.ConsumeFloatingPoint<double>(),
                                                  values.ConsumeFloatingPoint<double>());

    CKindsPage page = NewPage();
    auto entity = kind.make(page);
    entity->SetTypeCode(kind.typeCode);
    entity->SetCurrentFormat(true);
    try
    {
        entity->ReadXml(persist, *persist.Handle(id), mapping);
    }
    catch (const CMarkupException::EValid&)
    {
        return;
    }
    Exercise(*entity, page);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietMarkupReaders();

    // Files of a page larger than the unit square as well.
    const CMarkupExtent mapping =
        size > 0 && (data[size - 1] & 1) != 0 ? CMarkupExtent(0.0, 0.0, 2.0, 1.5, 0.0) : CMarkupExtent();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text, std::ios::in | std::ios::binary);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    try
    {
        if (first != std::string::npos && text[first] == '<')
            ReadNative(in, mapping);
        else
            ReadOlder(in, mapping);
    }
    catch (const CMarkupException::EValid&)
    {
    }
    ReadStructured(data, size, mapping);
    return 0;
}
