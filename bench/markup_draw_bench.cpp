// Markup entities drawn by the Windows canvas into a 32-bit back buffer, as
// the view draws them: the changemarks of a review (notes with a title and a
// message, some with a hyperlink) against rectangles of the same boxes and
// attributes, each set drawn whole every iteration. Prints the ratio.

#include "markup_page.h"
#include "markup_set.h"
#include "win_canvas.h"

#include "dib_surface.h"
#include "markup_document.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

namespace
{

// A fifth of them are changemarks.
constexpr int kReviewEntities = 10000;
constexpr int kPictureSize = 1000;

// One document of the notes or of their rectangles, read as the viewer
// reads one.
class CDrawnDocument
{
public:
    explicit CDrawnDocument(bool rectangles) : m_name(rectangles ? "rectangles.mrk" : "notes.mrk")
    {
        std::string text = ReviewNotesDocumentText(kReviewEntities, rectangles);
        m_set.Open(m_name, 0, nullptr);
        const int fd = memfd_create(m_name.c_str(), MFD_CLOEXEC);
        if (fd < 0)
            return;
        const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (written)
            m_set.LoadFd(m_name, fd, "viewer", "Arial", false);
        close(fd);
        if (!written)
            return;
        CMarkupDocument* document = m_set.Find(m_name);
        m_page = document != nullptr ? document->GetPage(0) : nullptr;
    }
    ~CDrawnDocument() { m_set.Close(m_name); }
    CDrawnDocument(const CDrawnDocument&) = delete;
    CDrawnDocument& operator=(const CDrawnDocument&) = delete;

    // The entities read, none when the read failed.
    size_t Count() const { return m_page != nullptr ? m_page->Entities().size() : 0; }

    void Draw(CCanvas& canvas) const
    {
        for (const auto& entity : m_page->Entities())
            entity->Draw(canvas, nullptr);
    }

private:
    std::string m_name;
    CMarkupSet m_set;
    CMarkupPage* m_page = nullptr;
};

// The back buffer white and a canvas on it as the view sets one up: the
// whole page over the picture, white paper, solid halftones.
void DrawEntities(benchmark::State& state, bool rectangles)
{
    const CDrawnDocument document(rectangles);
    if (document.Count() != kReviewEntities / 5)
    {
        state.SkipWithError("the markup was not read");
        return;
    }
    CDibSurface surface(kPictureSize);
    PatBlt(surface.dc, 0, 0, kPictureSize, kPictureSize, WHITENESS);
    CWinCanvas canvas;
    canvas.SetBackgroundColor(CVColor(255, 255, 255));
    canvas.SetDeviceContext(surface.dc);
    canvas.SetDeviceSize(CLPoint(kPictureSize, kPictureSize));
    canvas.SetView(COrientedRect().UnitRect());
    canvas.SetSolidHalftone(true);
    // As a paint of the view: its pens and brushes kept while it lasts.
    for (auto _ : state)
    {
        canvas.SelectDefaultPenBrush();
        document.Draw(canvas);
        canvas.RestorePenBrush();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(document.Count()));
    // The canvas leaves its last pen and brush selected.
    DeleteObject(SelectObject(surface.dc, GetStockObject(BLACK_PEN)));
    DeleteObject(SelectObject(surface.dc, GetStockObject(WHITE_BRUSH)));
}

void DrawChangemarks(benchmark::State& state)
{
    DrawEntities(state, false);
}

void DrawRectangles(benchmark::State& state)
{
    DrawEntities(state, true);
}

BENCHMARK(DrawChangemarks)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(DrawRectangles)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv,
        {{"a changemark drawn into a back buffer / a rectangle of the same box", "DrawChangemarks",
          "DrawRectangles", "<= 3"}});
}
