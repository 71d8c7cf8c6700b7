// The entity readers of the native and the older markup format, one program
// for every kind: the kinds table (tests/support/markup_kinds.h) names the
// entity each keyword makes, so a kind joins with its row there. Input that
// starts with "<" is read as native tags, anything else as older records.
// Each entity read is drawn on the recording canvas, exported, and written
// and read back under the round-trip rule, as read and once more after its
// bounds are worked out again as an edit does. Only the readers' own error
// may leave.

#include "invariant.h"
#include "markup_exception.h"
#include "markup_kinds.h"
#include "markup_round_trip.h"
#include "markup_tag.h"
#include "markup_token.h"
#include "old_mrk_attributes.h"
#include "recording_canvas.h"
#include "test_page.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void Exercise(CVectorEntity& entity, CTestPage& page)
{
    CRecordingCanvas canvas(1000, 1000);
    entity.Draw(canvas, nullptr);
    entity.HitTest(entity.Bounds().Centre(), canvas);
    std::ostringstream dxf;
    entity.WriteDxf(dxf, COrientedRect(1.0));
    std::string pdf;
    entity.ExportPdf(pdf, 1.0, {}, &canvas, 4);

    std::string fault = NativeRoundTripFault(entity, page, true);
    if (!fault.empty())
        Fail(fault);
    CDRect bounds;
    entity.DrawBounds(bounds);
    fault = NativeRoundTripFault(entity, page, true);
    if (!fault.empty())
        Fail("once its bounds are worked out, " + fault);
}

CTestPage NewPage()
{
    return CTestPage({{255, 0, 0}, {0, 0, 0}, {255, 255, 255}}, {{"markup", "reviewer"}, {"Notes", ""}});
}

void ReadNative(std::istream& in)
{
    CTestPage page = NewPage();
    for (;;)
    {
        CMarkupTag tag;
        tag.Read(in);
        if (tag.IsEnd())
            return;
        const MarkupKind* kind = FindMarkupKind(tag.Text());
        if (kind == nullptr)
            continue;
        auto entity = kind->make(page);
        entity->SetCurrentFormat(true);
        entity->ReadTag(tag, CMarkupExtent());
        Exercise(*entity, page);
    }
}

void ReadOlder(std::istream& in)
{
    CTestPage page = NewPage();
    CMarkupToken token;
    for (;;)
    {
        token.Read(in);
        if (token.IsEnd())
            return;
        if (!token.IsIdentifier())
            continue;
        // The older page reader's own renaming.
        const std::string keyword = token.Text() == "PLIN" ? "LINP" : token.Text();
        const MarkupKind* kind = FindMarkupKind(keyword);
        if (kind == nullptr)
        {
            ReadOldMrkEntityAttributes(in, CMarkupExtent(), nullptr);
            continue;
        }
        auto entity = kind->make(page);
        const int value = ReadOldMrkEntityAttributes(in, CMarkupExtent(), entity.get());
        entity->ReadOldTag(in, CMarkupExtent(), value);
        Exercise(*entity, page);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Invariant reports only diagnose (a width far beyond the device makes
    // the view map speak); they change nothing and cost the run its speed.
    static const InvariantSink previous = SetInvariantSink([](const char*, const char*, int) {});
    (void)previous;

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text, std::ios::in | std::ios::binary);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    try
    {
        if (first != std::string::npos && text[first] == '<')
            ReadNative(in);
        else
            ReadOlder(in);
    }
    catch (const CMarkupException::EValid&)
    {
    }
    return 0;
}
