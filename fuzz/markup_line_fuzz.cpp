// The markup line's structured element and DAF record, with values taken
// from the input (its native tags and older records, and the circular arc's
// tags, go through markup_entity_fuzz). Every line read is written and read
// back, drawn on the recording canvas, hit, moved, dragged, turned and
// exported. Only the readers' own error may leave.

#include "daf_object.h"
#include "markup_exception.h"
#include "markup_kinds.h"
#include "markup_line.h"
#include "markup_round_trip.h"
#include "recording_canvas.h"
#include "recording_persist.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

CKindsPage NewPage()
{
    return CKindsPage({{255, 0, 0}, {0, 0, 255}, {255, 255, 255}, {230, 230, 230}},
                     {{"markup", "reviewer"}, {"Notes", "reviewer"}});
}

template <class Kind>
Kind& NewEntity(CKindsPage& page)
{
    auto entity = std::make_unique<Kind>(CDRect(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0)), CVectEntityProp(), &page);
    return static_cast<Kind&>(*page.AddEntity(std::move(entity), false, false));
}

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// Holds the line to the round-trip rule in both formats, then puts it through
// what the viewer and the exports do with an entity.
void Exercise(CMarkupLine& line, CKindsPage& page)
{
    for (const std::string& fault : {NativeRoundTripFault(line, page, true), XmlRoundTripFault(line, page)})
        if (!fault.empty())
            Fail(fault);

    CRecordingCanvas canvas(1000, 1000);
    line.Draw(canvas, nullptr);
    const CDPoint centre = line.Bounds().Centre();
    line.HitTest(centre, canvas);
    std::ostringstream dxf;
    line.WriteDxf(dxf, COrientedRect::FromVectors(CDPoint(100.0, 0.0), CDPoint(0.0, 100.0), CDPoint(5.0, 7.0)));
    std::string pdf;
    line.ExportPdf(pdf, 1.0, {}, &canvas, 4);
    line.Move(CDPoint(0.01, -0.01), canvas);
    canvas.SetKeys(false, true, false);
    line.DragHandle(1, CDPoint(0.3, 0.6), canvas);
    line.Draw(canvas, nullptr);
    line.RotateAbout(centre, CAngle(30.0));
    line.Draw(canvas, nullptr);
    std::unique_ptr<CVectorEntity> clone = line.CloneDetached();
    clone->Draw(canvas, nullptr);
}

void ReadElement(FuzzedDataProvider& data)
{
    CKindsPage page = NewPage();
    CRecordingPersist persist;
    // The structured factory makes a line for a "Line" or an "Arrow" and
    // gives it the element's code.
    const int element = persist.AddElement("Entity", -1, data.ConsumeIntegralInRange(0, 2));
    CRecordingPersist::Element& stored = persist.At(element);
    if (data.ConsumeBool())
        stored.arrows = std::make_pair(data.ConsumeIntegral<int>(), data.ConsumeIntegral<int>());
    if (data.ConsumeBool())
    {
        CRecordingPersist::Attributes attributes;
        attributes.colour = data.ConsumeIntegralInRange(-1, 5);
        attributes.lineWidth = data.ConsumeFloatingPoint<double>();
        attributes.lineStyle = data.ConsumeIntegralInRange(-1, 6);
        attributes.layer = data.ConsumeIntegralInRange(-1, 2);
        stored.attributes = attributes;
    }
    std::vector<CDPoint> points(data.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (CDPoint& point : points)
        point = CDPoint(data.ConsumeFloatingPoint<double>(), data.ConsumeFloatingPoint<double>());
    stored.points = points;

    auto& line = NewEntity<CMarkupLine>(page);
    line.SetTypeCode(stored.typeCode);
    line.ReadXml(persist, *persist.Handle(element), CMarkupExtent());
    Exercise(line, page);
}

void ImportDaf(FuzzedDataProvider& data)
{
    CKindsPage page = NewPage();
    CDafObject record;
    record.m_lineWidthIndex = data.ConsumeIntegral<int>();
    record.m_frameLeft = data.ConsumeIntegral<int>();
    record.m_frameTop = data.ConsumeIntegral<int>();
    record.m_frameRight = data.ConsumeIntegral<int>();
    record.m_frameBottom = data.ConsumeIntegral<int>();
    auto& line = NewEntity<CMarkupLine>(page);
    line.ImportDaf(record);
    const double width = data.ConsumeFloatingPoint<double>();
    const double height = data.ConsumeFloatingPoint<double>();
    line.MapFromPage(CDRect(CDPoint(0.0, 0.0), CDPoint(width, height)));
    if (line.IsMapped())
        Exercise(line, page);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const auto tolerating = [](auto&& read)
    {
        try
        {
            read();
        }
        catch (const CMarkupException::EValid&)
        {
        }
    };
    tolerating([&] { ReadElement(data); });
    tolerating([&] { ImportDaf(data); });
    return 0;
}
