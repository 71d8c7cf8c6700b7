// The readers of the markup line and the markup circular arc: their native
// tags ("CARC" for the arc, any other keyword for the line), the line's older
// records, its structured element and its DAF record. Every entity read is
// written and read back, drawn on the recording canvas, hit, moved, dragged
// and exported. Only the readers' own error may leave.

#include "daf_object.h"
#include "markup_circular_arc.h"
#include "markup_exception.h"
#include "markup_line.h"
#include "markup_tag.h"
#include "recording_canvas.h"
#include "recording_persist.h"
#include "test_page.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

CTestPage NewPage()
{
    return CTestPage({{255, 0, 0}, {0, 0, 255}, {255, 255, 255}, {230, 230, 230}},
                     {{"markup", "reviewer"}, {"Notes", "reviewer"}});
}

template <class Kind>
Kind& NewEntity(CTestPage& page)
{
    auto entity = std::make_unique<Kind>(CDRect(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0)), CVectEntityProp(), &page);
    return static_cast<Kind&>(*page.AddEntity(std::move(entity), false, false));
}

std::unique_ptr<CMarkupTag> Parse(const std::string& text)
{
    std::istringstream in(text, std::ios::in | std::ios::binary);
    auto tag = std::make_unique<CMarkupTag>();
    tag->Read(in);
    return tag;
}

// Writes the entity, reads it back into a fresh one of its kind, then puts
// both through what the viewer and the exports do with an entity.
template <class Kind>
void Exercise(Kind& entity, CTestPage& page)
{
    CRecordingCanvas canvas(1000, 1000);
    std::ostringstream written;
    entity.WriteTag(written);
    if (!written.str().empty())
    {
        try
        {
            Kind& copy = NewEntity<Kind>(page);
            copy.ReadTag(*Parse(written.str()), CMarkupExtent());
            copy.Draw(canvas, nullptr);
        }
        catch (const CMarkupException::EValid&)
        {
        }
    }

    entity.Draw(canvas, nullptr);
    const CDPoint centre = entity.Bounds().Centre();
    entity.HitTest(centre, canvas);
    std::ostringstream dxf;
    entity.WriteDxf(dxf, COrientedRect::FromVectors(CDPoint(100.0, 0.0), CDPoint(0.0, 100.0), CDPoint(5.0, 7.0)));
    std::string pdf;
    entity.ExportPdf(pdf, 1.0, {}, &canvas, 4);
    entity.Move(CDPoint(0.01, -0.01), canvas);
    canvas.SetKeys(false, true, false);
    entity.DragHandle(1, CDPoint(0.3, 0.6), canvas);
    entity.Draw(canvas, nullptr);
    entity.RotateAbout(centre, CAngle(30.0));
    entity.Draw(canvas, nullptr);
    std::unique_ptr<CVectorEntity> clone = entity.CloneDetached();
    clone->Draw(canvas, nullptr);
}

void ReadTags(const std::string& text)
{
    CTestPage page = NewPage();
    std::istringstream in(text, std::ios::in | std::ios::binary);
    for (int count = 0; count < 64; ++count)
    {
        CMarkupTag tag;
        tag.Read(in);
        if (tag.IsEnd())
            break;
        try
        {
            if (tag.Text() == "CARC")
            {
                auto& arc = NewEntity<CMarkupCircularArc>(page);
                arc.ReadTag(tag, CMarkupExtent());
                Exercise(arc, page);
            }
            else
            {
                auto& line = NewEntity<CMarkupLine>(page);
                line.ReadTag(tag, CMarkupExtent());
                Exercise(line, page);
            }
        }
        catch (const CMarkupException::EValid&)
        {
        }
    }
}

void ReadOlderRecords(const std::string& text)
{
    CTestPage page = NewPage();
    std::istringstream in(text, std::ios::in | std::ios::binary);
    for (int count = 0; count < 64 && in && in.peek() != std::char_traits<char>::eof(); ++count)
    {
        auto& line = NewEntity<CMarkupLine>(page);
        // The page reader gives up at the first record refused.
        line.ReadOldTag(in, CMarkupExtent(0.0, 0.0, 2.0, 1.0, count % 2 == 0 ? 0.0 : 90.0), 0);
        Exercise(line, page);
    }
}

void ReadElement(FuzzedDataProvider& data)
{
    CTestPage page = NewPage();
    CRecordingPersist persist;
    const int element = persist.AddElement("Entity", -1, data.ConsumeIntegralInRange(0, 3));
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

    const int entities = persist.AddElement("Entities");
    auto parent = persist.Handle(entities);
    std::unique_ptr<CPersistNode> written;
    line.WriteXml(persist, nullptr, *parent, written);
    if (written == nullptr)
        return;
    auto& copy = NewEntity<CMarkupLine>(page);
    copy.SetTypeCode(persist.At(CRecordingPersist::IdOf(*written)).typeCode);
    copy.ReadXml(persist, *written, CMarkupExtent());
}

void ImportDaf(FuzzedDataProvider& data)
{
    CTestPage page = NewPage();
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
    const std::string text(reinterpret_cast<const char*>(bytes), size);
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
    tolerating([&] { ReadTags(text); });
    tolerating([&] { ReadOlderRecords(text); });
    tolerating([&] { ReadElement(data); });
    tolerating([&] { ImportDaf(data); });
    return 0;
}
