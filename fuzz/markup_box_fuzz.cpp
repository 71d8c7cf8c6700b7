// The readers of the box kinds (rectangle, ellipse, crossout, cloud, arc):
// every tag of the input read by the kind its keyword names, the cloud's
// older text reader over the whole input, and each kind's structured reader
// over values taken from the input. Each entity read is drawn, exported,
// written and read back. Only the readers' own error may leave.

#include "markup_arc.h"
#include "markup_cloud.h"
#include "markup_crossout.h"
#include "markup_exception.h"
#include "markup_rectangle.h"
#include "markup_tag.h"
#include "recording_canvas.h"
#include "recording_persist.h"
#include "test_page.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace
{

// The order matches the switch in NewEntity, and kindCount bounds the kind that ReadStructured
// draws.
enum Kind
{
    rectangle,
    ellipse,
    crossout,
    cloud,
    arc,
    kindCount,
};

CVectorEntity& NewEntity(Kind kind, CEntityContainer& page)
{
    // Each entity starts on the unit square before its own reader runs.
    const CDRect unit(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0));
    std::unique_ptr<CVectorEntity> entity;
    switch (kind)
    {
        case rectangle:
            entity = std::make_unique<CMarkupRectangle>(unit, CVectEntityProp(), &page);
            break;
        case ellipse:
            entity = std::make_unique<CMarkupEllipse>(unit, CVectEntityProp(), &page);
            break;
        case crossout:
            entity = std::make_unique<CMarkupCrossout>(unit, CVectEntityProp(), &page);
            break;
        case cloud:
            entity = std::make_unique<CMarkupCloud>(unit, CVectEntityProp(), &page);
            break;
        case arc:
        // Any value outside the named kinds, kindCount among them, makes an arc.
        default:
            entity = std::make_unique<CMarkupArc>(unit, CVectEntityProp(), &page);
            break;
    }
    // The page takes ownership, so the returned reference is good only while the page lives.
    return *page.AddEntity(std::move(entity), false, false);
}

// The kind the page's factory makes for a keyword; false for any other.
bool KindOf(const CMarkupTag& tag, Kind& kind)
{
    const std::string& keyword = tag.Text();
    int groupType = 0;
    // Keywords are tested first, so a "RECT" tag with GROUP 17 is a rectangle. Among the GROUP
    // values, 17 is tested before 15.
    if (keyword == "RECT" || keyword == "FRCT")
        kind = rectangle;
    else if (keyword == "ELPS" || keyword == "CIRC")
        kind = ellipse;
    else if (keyword == "XOUT" || (tag.GetIntIfNamed("GROUP", groupType) && groupType == 17))
        kind = crossout;
    else if (keyword == "CLOUD" || (tag.GetIntIfNamed("GROUP", groupType) && groupType == 15))
        kind = cloud;
    else if (keyword == "ARC")
        kind = arc;
    else
        return false;
    return true;
}

std::string Written(CVectorEntity& entity)
{
    std::ostringstream out;
    // The entity's native tag, as text.
    entity.WriteTag(out);
    return out.str();
}

// Draws and exports the entity, then reads its tag back twice: after one
// reading the written form must stand still.
void Exercise(Kind kind, CVectorEntity& entity, CEntityContainer& page)
{
    CRecordingCanvas canvas(1000, 700);
    entity.Draw(canvas, nullptr);
    // The hit point is the centre of the entity's own bounds.
    entity.HitTest(entity.Bounds().Centre(), canvas);
    std::ostringstream dxf;
    // The DXF transform uses axes (100, 0) and (0, 70) and origin (5, 5).
    entity.WriteDxf(dxf, COrientedRect::FromVectors(CDPoint(100.0, 0.0), CDPoint(0.0, 70.0), CDPoint(5.0, 5.0)));
    std::string pdf;
    entity.ExportPdf(pdf, 1.0, {}, &canvas, 4);
    // The type code is brought up to date before the first write.
    entity.UpdateTypeCode();

    std::string written = Written(entity);
    std::string previous;
    // Round 0 reads W0 and writes W1, and round 1 reads W1 and writes W2. W1 must equal W2, so the
    // first reading may normalise but the second may not.
    for (int round = 0; round < 2; ++round)
    {
        std::istringstream in(written, std::ios::in | std::ios::binary);
        CMarkupTag tag;
        tag.Read(in);
        // Each copy is added to the same page, so every call leaves two more entities on it.
        CVectorEntity& copy = NewEntity(kind, page);
        copy.ReadTag(tag, CMarkupExtent());
        previous = written;
        written = Written(copy);
    }
    if (written != previous)
        std::abort();
}

void ReadTags(const std::string& text)
{
    // One stream serves the whole input, and each pass reads the next tag from where the last
    // stopped.
    std::istringstream in(text, std::ios::in | std::ios::binary);
    for (;;)
    {
        // A fresh page per tag keeps entities from piling up across tags.
        CTestPage page({{255, 0, 0}, {0, 0, 255}}, {{"markup", "reviewer"}});
        CMarkupTag tag;
        try
        {
            tag.Read(in);
        }
        catch (const CMarkupException::EValid&)
        {
            // A tag that fails to read ends the whole scan, not just that tag.
            return;
        }
        if (tag.IsEnd())
            return;
        Kind kind;
        // Tags of other keywords are skipped, and the scan goes on.
        if (!KindOf(tag, kind))
            continue;
        // An EValid from the read or from Exercise drops only this tag. A round-trip mismatch
        // still aborts.
        try
        {
            CVectorEntity& entity = NewEntity(kind, page);
            // This read uses the 0, 0, 2, 1.5 extent, while the copies in Exercise read under the
            // default one.
            entity.ReadTag(tag, CMarkupExtent(0.0, 0.0, 2.0, 1.5, 0.0));
            Exercise(kind, entity, page);
        }
        catch (const CMarkupException::EValid&)
        {
        }
    }
}

void ReadOlderCloud(const std::string& text)
{
    CTestPage page({{255, 0, 0}}, {{"markup", "reviewer"}});
    std::istringstream in(text, std::ios::in | std::ios::binary);
    try
    {
        CVectorEntity& entity = NewEntity(cloud, page);
        // The whole input, from its first byte, goes to the older reader, apart from the tag scan.
        entity.ReadOldTag(in, CMarkupExtent(), 0);
        Exercise(cloud, entity, page);
    }
    catch (const CMarkupException::EValid&)
    {
    }
}

void ReadStructured(const std::uint8_t* data, std::size_t size)
{
    // FuzzedDataProvider yields false and zeros once the data runs out, so a short input leaves
    // every optional part below unset.
    FuzzedDataProvider values(data, size);
    CRecordingPersist persist;
    const int id = persist.AddElement("Entity");
    CRecordingPersist::Element& element = persist.At(id);
    // Kind is in 0..4, so kindCount itself is never drawn here.
    const Kind kind = static_cast<Kind>(values.ConsumeIntegralInRange<int>(0, kindCount - 1));
    if (values.ConsumeBool())
        element.attributes = CRecordingPersist::Attributes{values.ConsumeIntegral<int>(),
                                                           values.ConsumeFloatingPoint<double>(),
                                                           values.ConsumeIntegral<int>(),
                                                           values.ConsumeIntegral<int>(),
                                                           values.ConsumeIntegral<std::time_t>(),
                                                           values.ConsumeRandomLengthString(40)};
    if (values.ConsumeBool())
        element.extents =
            CRecordingPersist::Extents{values.ConsumeFloatingPoint<double>(), values.ConsumeFloatingPoint<double>(),
                                       values.ConsumeFloatingPoint<double>(), values.ConsumeFloatingPoint<double>()};
    if (values.ConsumeBool())
        element.fill = CRecordingPersist::FillType{values.ConsumeBool(), values.ConsumeBool(), values.ConsumeBool()};
    if (values.ConsumeBool())
        element.sweep = std::pair<double, double>(values.ConsumeFloatingPoint<double>(),
                                                  values.ConsumeFloatingPoint<double>());

    // This page adds a second layer, "Notes", to the one the other readers use.
    CTestPage page({{255, 0, 0}, {0, 0, 255}}, {{"markup", "reviewer"}, {"Notes", "reviewer"}});
    try
    {
        CVectorEntity& entity = NewEntity(kind, page);
        // The element is read through its handle under the default extent.
        entity.ReadXml(persist, *persist.Handle(id), CMarkupExtent());
        Exercise(kind, entity, page);
    }
    catch (const CMarkupException::EValid&)
    {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The same bytes go to all three readers in turn, each on its own page, so what one reads does
    // not reach the next.
    ReadTags(text);
    ReadOlderCloud(text);
    ReadStructured(data, size);
    return 0;
}
