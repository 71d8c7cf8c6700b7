// The look of the viewer window: the view saved into an entity note and
// restored from it, the background against the images' colours, the raster
// modes and monochrome.

#include "kern_view_testing.h"

#include "kernel_calls_testing.h"

#include <entity_note.h>
#include <markup_changemark.h>
#include <xml_redline_io.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>

namespace
{

using namespace kernviewtest;
using testing::ElementsAre;

// Two pages; image 0 of the first has two layers.
const char* const kLayeredDocument = "ktd 1\n"
                                     "paper 0 0 4 3\n"
                                     "resolution 100\n"
                                     "page\n"
                                     "image vector\n"
                                     "layer walls\n"
                                     "rect 0.5 0.5 3.5 2.5\n"
                                     "layer doors\n"
                                     "line 0.5 1.5 3.5 1.5\n"
                                     "page\n"
                                     "image vector\n"
                                     "line 0 0 4 3\n";

class KernViewStateTest : public KernViewTest
{
protected:
    // Opens the two-page layered document and paints it. A fatal failure inside ends only this
    // helper, and callers do not wrap it, so a test goes on with whatever view OpenView left in
    // m_view.
    void OpenLayered()
    {
        ASSERT_NO_FATAL_FAILURE(ShowDocument("layered.ktd", kLayeredDocument));
    }
    // Zero-filled first, so a GetClip that writes nothing gives an all-zero rectangle instead of
    // garbage.
    RECT Clip() const
    {
        RECT clip = {};
        m_view->GetViewport()->GetClip(&clip);
        return clip;
    }
};

// A note flagged as a PDF view is accepted but ignored. SetViewState still returns 1, yet it makes
// no kernel calls and writes no log entries. The page stays 1 although the note names page 2.
TEST_F(KernViewStateTest, ANoteOfAPdfViewChangesNothing)
{
    OpenLayered();
    CEntityNote note;
    note.m_isPdfView = true;
    note.m_viewedPage = 2;
    note.m_orientation = 1;
    note.m_clipWindow = {0.0, 0.0, 1.0, 1.0};
    note.m_monochrome = true;
    // Drops the entries that opening and painting wrote, so only what SetViewState logs is
    // counted.
    log.clear();
    const auto calls = CallsOf([&] { EXPECT_EQ(m_view->SetViewState(note), 1); });
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(m_view->GetCurrentPage(), 1);
}

TEST_F(KernViewStateTest, ExtentsAndWidthAreSavedAsSuchAndRestoredInTheSavedOrientation)
{
    OpenLayered();
    // One zoom kind per case. window is the fixed share the note must hold for it, restoredBy is
    // the kernel call that must run exactly once on restore, and zoomFlags is what the view must
    // report afterwards.
    struct Case
    {
        const char* what;
        std::function<void()> zoom;
        std::array<double, 4> window;
        const char* restoredBy;
        int zoomFlags;
    } cases[] = {
        {"extents",
         [&] { m_view->ZoomExtents(); },
         {0, 0, 1, 1},
         "vui_zoom_extents",
         CKernView::kZoomExtentsFlag},
        {"width", [&] { m_view->ZoomWidth(); }, {0, 1, 1, 1}, "vui_zoom_width", CKernView::kZoomWidthFlag},
    };
    for (const Case& c : cases)
    {
        m_view->SetOrientation(1);
        // The extra ZoomIn leaves the view at some other zoom, so the saved state comes from
        // c.zoom and not from a leftover.
        m_view->ZoomIn();
        c.zoom();
        CEntityNote note;
        ASSERT_EQ(m_view->GetViewState(note, 0), 1);
        // Extents and width are not saved from the clip but as fixed windows: {0,0,1,1} for
        // extents and {0,1,1,1} for width.
        EXPECT_EQ(note.m_clipWindow, c.window) << c.what;
        EXPECT_EQ(note.m_orientation, 1) << c.what;
        EXPECT_TRUE(note.m_valid);

        // Moves orientation and zoom away from what was saved, so the restore must bring back
        // both.
        m_view->SetOrientation(0);
        m_view->ZoomIn();
        log.clear();
        const auto calls = CallsOf([&] { m_view->SetViewState(note); });
        EXPECT_EQ(m_view->GetOrient(), 1) << c.what;
        EXPECT_EQ(CountOf(calls, c.restoredBy), 1) << c.what;
        EXPECT_EQ(m_view->GetZoomFlags(), c.zoomFlags) << c.what;
        // The restore also selects tool 0 through the control, whose SelectTool writes "SelectTool
        // <n>" to the log.
        EXPECT_THAT(Matching(log, "SelectTool"), testing::Contains("SelectTool 0")) << c.what;
    }
}

TEST_F(KernViewStateTest, AScrolledViewSavesItsClipAsShares)
{
    OpenLayered();
    m_view->ZoomExtents();
    m_view->ZoomIn();
    // The flag claims extents while the clip is zoomed in. The saved window must still come from
    // the clip and not be the fixed {0,0,1,1}.
    m_view->SetZoomFlags(CKernView::kZoomExtentsFlag);
    CEntityNote note;
    m_view->GetViewState(note, 1);
    // The page's share of the clip, whatever the last zoom was.
    const RECT clip = Clip();
    CDRect page;
    ASSERT_TRUE(m_view->GetPageExtentsInClipUnits(page));
    // Each share is the clip edge's offset from the page's minimum, divided by the page's size.
    // For example, a page with MinX 10 and width 200 and a clip left of 60 gives 0.25.
    EXPECT_DOUBLE_EQ(note.m_clipWindow[0], (clip.left - page.MinX()) / page.Width());
    EXPECT_DOUBLE_EQ(note.m_clipWindow[3], (clip.bottom - page.MinY()) / page.Height());
    EXPECT_NE(note.m_clipWindow, (std::array<double, 4>{0, 0, 1, 1}));
}

TEST_F(KernViewStateTest, ANoteAfterASetViewOrAPanSavesTheRegionOnTheScreen)
{
    // A window wider than the page: the page's width leaves room to pan
    // up and down.
    ASSERT_NO_FATAL_FAILURE(ShowDocument("layered.ktd", kLayeredDocument, kWidth, kHeight / 2));
    struct Case
    {
        const char* what;
        std::function<void()> zoom;
        std::function<void()> move;
    } cases[] = {
        {"width, then a view set", [&] { m_view->ZoomWidth(); },
         [&] { m_view->SetCurrentView(CDRect(CDPoint(0.176, 0.3), CDPoint(0.424, 0.5))); }},
        {"extents, then a view set", [&] { m_view->ZoomExtents(); },
         [&] { m_view->SetCurrentView(CDRect(CDPoint(0.5, 0.5), CDPoint(0.75, 0.75))); }},
        {"width, then a pan", [&] { m_view->ZoomWidth(); },
         [&] { m_view->PanByPixels(CLPoint(100, 100), CLPoint(100, 60)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.zoom();
        const RECT zoomed = Clip();
        c.move();
        const RECT shown = Clip();
        // Guards the case itself: had the move left the view where it was, the restore below would
        // prove nothing.
        ASSERT_NE(shown.top, zoomed.top) << "the view moved";
        CEntityNote note;
        ASSERT_EQ(m_view->GetViewState(note, 0), 1);
        // Neither the extents window nor the width window may be saved after a move; the note must
        // hold the region actually on screen.
        EXPECT_NE(note.m_clipWindow, (std::array<double, 4>{0, 0, 1, 1}));
        EXPECT_NE(note.m_clipWindow, (std::array<double, 4>{0, 1, 1, 1}));

        // Zooming to extents first means SetViewState has to move the clip back. A restore within
        // two pixels on each edge passes.
        m_view->ZoomExtents();
        m_view->SetViewState(note);
        const RECT restored = Clip();
        EXPECT_NEAR(restored.left, shown.left, 2);
        EXPECT_NEAR(restored.top, shown.top, 2);
        EXPECT_NEAR(restored.right, shown.right, 2);
        EXPECT_NEAR(restored.bottom, shown.bottom, 2);
    }
}

TEST_F(KernViewStateTest, AClipSavedInPortraitKeepsItsCentreAndWidensInLandscape)
{
    OpenLayered();
    m_view->ZoomIn();
    m_view->ZoomIn();
    // Two zoom-ins and a page scroll to the right put the clip off the page's centre, so the
    // centre checks below mean something.
    m_view->HScroll(SB_PAGEDOWN, 0);
    CEntityNote note;
    m_view->GetViewState(note, 1);
    const RECT saved = Clip();
    m_view->SetOrientation(1);
    const RECT turned = Clip();
    // The landscape clip's height over its width. The restored clip's width over its height must
    // match this within 0.01.
    const double aspect = static_cast<double>(turned.bottom - turned.top) / (turned.right - turned.left);

    m_view->SetViewState(note);
    const RECT restored = Clip();
    // The note's orientation (0) wins over the current landscape orientation.
    EXPECT_EQ(m_view->GetOrient(), 0) << "the saved orientation";
    EXPECT_NEAR((restored.left + restored.right) / 2.0, (saved.left + saved.right) / 2.0, 1.0);
    EXPECT_NEAR((restored.top + restored.bottom) / 2.0, (saved.top + saved.bottom) / 2.0, 1.0);
    // The restored clip contains the saved one, within a pixel on each side, while keeping its
    // centre.
    EXPECT_LE(restored.left, saved.left + 1);
    EXPECT_GE(restored.right, saved.right - 1);
    EXPECT_LE(restored.top, saved.top + 1);
    EXPECT_GE(restored.bottom, saved.bottom - 1);
    const double restoredAspect =
        static_cast<double>(restored.right - restored.left) / (restored.bottom - restored.top);
    EXPECT_NEAR(restoredAspect, aspect, 0.01) << "the current clip's aspect";
    // A view restored from a clip counts as scrolled, not as any fixed zoom.
    EXPECT_EQ(m_view->GetZoomFlags(), CKernView::kScrolled);
}

TEST_F(KernViewStateTest, LayerStatesAllOffHideTheImage)
{
    OpenLayered();
    struct Case
    {
        std::vector<uint8_t> states;
        std::vector<std::string> imageState;
        int layerChanges;
    } cases[] = {
        {{0, 0}, {"vui_set_image_state(%, 0, 0)"}, 0},
        {{1, 0}, {"vui_set_image_state(%, 0, 1)"}, 2},
        {{0}, {"vui_set_image_state(%, 0, 0)"}, 0},
    };
    for (const Case& c : cases)
    {
        CEntityNote note;
        m_view->GetViewState(note, 1);
        note.m_layerStates = c.states;
        const auto calls = CallsOf([&] { m_view->SetViewState(note); });
        // The viewport's handle replaces the '%' in each expected call text.
        const std::string handle = std::to_string(m_view->GetViewport()->GetHandle());
        std::vector<std::string> expected;
        // The call text is taken by value, so replace edits a copy and the case table stays
        // unchanged.
        for (std::string call : c.imageState)
            expected.push_back(call.replace(call.find('%'), 1, handle));
        EXPECT_EQ(Named(calls, "vui_set_image_state"), expected);
        EXPECT_EQ(CountOf(calls, "vui_change_image_layer"), c.layerChanges);
    }
}

TEST_F(KernViewStateTest, ANoteWrittenAsXmlRedlineRestoresTheView)
{
    // The XML redline support must be set up from the DTD directory before any save or load.
    ASSERT_TRUE(InitXmlRedline(KEPLAN_XML_DTD_DIR));
    OpenLayered();
    m_view->ZoomIn();
    // A zoom-in and a page scroll down give a clip that differs from the extents the test later
    // zooms to.
    m_view->VScroll(SB_PAGEDOWN, 0);
    CEntityNote saved;
    m_view->GetViewState(saved, 1);
    const RECT clip = Clip();

    // A changemark carries the note into a file and back.
    const std::string path = (m_root / "notes.xml").string();
    CMarkupSet& set = manager.GetMarkupSet();
    {
        // A fresh markup document at the path, with one layer to hold the changemark.
        CMarkupDocument* document = set.Open(path, 1, nullptr);
        document->AddLayer("L0", "ann");
        CMarkupPage& page = *document->GetPage(0);
        CVectEntityProp prop;
        auto mark =
            std::make_unique<CMarkupChangemark>(CDRect(CDPoint(0.2, 0.2), CDPoint(0.3, 0.3)), prop, &page);
        // The page takes ownership of the changemark and returns the entity, which carries the
        // saved note.
        CVectorEntity* entity = page.AddEntity(std::move(mark), false, false);
        entity->AttachNote(saved);
        // The file is created or truncated with owner-only access. SaveXmlFd writes through this
        // descriptor, which is closed before the set forgets the document.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        CXmlRedlineIO writer;
        EXPECT_TRUE(set.SaveXmlFd(writer, path, fd));
        close(fd);
        // Closing and reopening makes LoadXml rebuild the entity from the file, not find it still
        // in memory.
        set.Close(path);
    }
    set.Open(path, 1, nullptr);
    {
        CXmlRedlineIO reader;
        set.LoadXml(reader, path, 0, "viewer", "Arial");
    }
    CMarkupDocument* document = set.Find(path);
    ASSERT_NE(document, nullptr);
    CEntityNote read;
    const auto& entities = document->GetPage(0)->Entities();
    ASSERT_EQ(entities.size(), 1u);
    // The single entity's note is read back into read, so the view is restored from what went
    // through the file.
    ASSERT_TRUE(entities[0]->GetNote(nullptr, &read));

    m_view->ZoomExtents();
    // Both zoom and orientation are moved away, so the note must restore both; the saved
    // orientation was 0.
    m_view->SetOrientation(2);
    m_view->SetViewState(read);
    const RECT restored = Clip();
    EXPECT_EQ(m_view->GetOrient(), 0);
    EXPECT_NEAR(restored.left, clip.left, 1);
    EXPECT_NEAR(restored.top, clip.top, 1);
    EXPECT_NEAR(restored.right, clip.right, 1);
    EXPECT_NEAR(restored.bottom, clip.bottom, 1);
    set.Close(path);
}

TEST_F(KernViewStateTest, ANoteFromAFileRestoresWhatItCanWhateverItHolds)
{
    OpenLayered();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The windows tried are NaN, infinite, of extreme size, reversed (left past right, bottom
    // below top), of zero size, and of zero width.
    const std::array<double, 4> windows[] = {
        {nan, nan, nan, nan}, {-inf, 0, inf, 1}, {1e308, -1e308, -1e308, 1e308}, {0.75, 0.8, 0.25, 0.2},
        {0.5, 0.5, 0.5, 0.5}, {0.2, 0.3, 0.2, 0.9},
    };
    for (const auto& window : windows)
    {
        CEntityNote note;
        m_view->GetViewState(note, 1);
        note.m_clipWindow = window;
        // The other fields go out of range too: an unknown orientation, a negative raster mode, a
        // page past the end, and more layer states than the image has layers.
        note.m_orientation = 7;
        note.m_rasterMode = -3;
        note.m_viewedPage = 1000;
        note.m_layerStates.assign(500, 1);
        EXPECT_EQ(m_view->SetViewState(note), 1);
        RECT clip = {};
        m_view->GetViewport()->GetClip(&clip);
        // Whatever the window held, the clip that results keeps its edges in order.
        EXPECT_LE(clip.left, clip.right);
        EXPECT_LE(clip.top, clip.bottom);
        EXPECT_EQ(m_view->GetOrient(), 0) << "an orientation out of range is none";
        // The view must still paint and stay drawable after each such note.
        Repaint();
        EXPECT_TRUE(m_view->IsDrawable());
    }
}

TEST_F(KernViewStateTest, ANotesPageOutsideTheDocumentIsRefusedWithoutRoomMadeForIt)
{
    OpenLayered();
    struct Case
    {
        int page;
        int shown;
        bool refused;
    } cases[] = {
        {0, 1, true}, {-1, 1, true}, {2, 2, false}, {3, 2, true}, {2000000000, 2, true}, {1, 1, false},
    };
    // The peak resident size is taken around all the cases. A growth of 32 * 1024 kilobytes or
    // more fails, so the view must not build anything sized by a page number such as 2000000000.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.page);
        CEntityNote note;
        m_view->GetViewState(note, 1);
        note.m_viewedPage = c.page;
        // Clears the recorded message boxes, so each case sees only its own refusal.
        StandInClearRecords();
        m_view->SetViewState(note);
        Repaint();
        EXPECT_EQ(m_view->GetCurrentPage(), c.shown);
        // The markup controller's page index counts from 0, so it is one less than the view's
        // page.
        EXPECT_EQ(m_view->GetMarkupController()->PageIndex(), c.shown - 1);
        ASSERT_EQ(StandInMessageBoxes().size(), c.refused ? 1u : 0u);
        if (c.refused)
        {
            EXPECT_EQ(StandInMessageBoxes()[0].text, "The note's view is on page " + std::to_string(c.page) +
                                                         ", which this document does not have.");
        }
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "kilobytes more at the peak";
}

TEST_F(KernViewStateTest, AnImageOnTheBackgroundsColourTurnsWhiteOnDarkAndBlackOnLight)
{
    struct Case
    {
        COLORREF colour;
        COLORREF turnedTo;
    } cases[] = {
        {RGB(0, 0, 0), RGB(255, 255, 255)},
        {RGB(125, 125, 125), RGB(255, 255, 255)}, // 375
        {RGB(126, 125, 126), RGB(0, 0, 0)},       // 377
        {RGB(255, 255, 255), RGB(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        char text[160];
        // The colour goes into the image line of the document. The buffer of 160 chars holds the
        // text with three channels of up to three digits each.
        std::snprintf(text, sizeof text, "ktd 1\npaper 0 0 4 3\npage\nimage vector %d %d %d\nline 0 0 4 3\n",
                      GetRValue(c.colour), GetGValue(c.colour), GetBValue(c.colour));
        // Calls OpenView directly, so a document that opens is enough; attachment is not asserted.
        ASSERT_EQ(OpenView(WriteDocument("ink.ktd", text)), 1);
        Paint();
        m_view->SetBackgroundColor(c.colour, 1);
        EXPECT_EQ(m_view->GetViewport()->GetImageRgb(0), c.turnedTo) << std::hex << c.colour;
        // The view hands the colour on to the file manager, whose markup set stores it as well.
        EXPECT_EQ(manager.GetMarkupSet().BackgroundColor(),
                  CVColor(GetRValue(c.colour), GetGValue(c.colour), GetBValue(c.colour)));
    }
    // An image of another colour keeps it.
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    Paint();
    m_view->SetBackgroundColor(RGB(0, 0, 128), 1);
    EXPECT_EQ(m_view->GetViewport()->GetImageRgb(0), RGB(0, 0, 0));
}

// A sheet drawn in colours of its own, as a format driver gives them: black
// strokes, a black fill and text, a stroke in the grey the view takes for its
// background, a red stroke; and a scan beside it.
const char* const kOwnColoursSheet = "ktd 1\n"
                                     "paper 0 0 4 3\n"
                                     "resolution 100\n"
                                     "page\n"
                                     "image vector\n"
                                     "width 2\n"
                                     "colour 0 0 0\n"
                                     "rect 0.2 0.2 3.8 2.8\n"
                                     "fill on\n"
                                     "rect 0.4 0.4 0.9 0.9\n"
                                     "fill off\n"
                                     "text 1.2 0.5 0.3 0 \"Plan\" \"Sans\"\n"
                                     "colour 192 192 192\n"
                                     "line 0.4 2.4 3.6 2.4\n"
                                     "colour 255 0 0\n"
                                     "line 0.4 1.6 3.6 1.6\n"
                                     "image bilevel\n"
                                     "raster 2.8 0.4 3.4 1.0 3 3\n"
                                     "row 0003FEFFFF\n"
                                     "row 010101FEFFFF\n"
                                     "row 0003FEFFFF\n";

TEST_F(KernViewStateTest, TheSheetShowsItsStrokesFillsAndScanOnBlackGreyAndWhite)
{
    ASSERT_NO_FATAL_FAILURE(ShowDocument("own.ktd", kOwnColoursSheet));
    // The border's box on the first paint places the page on the view.
    int left = kWidth, top = kHeight, right = -1, bottom = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            if (Pixel(x, y) != RGB(0, 0, 0))
                continue;
            left = std::min(left, x), top = std::min(top, y);
            right = std::max(right, x), bottom = std::max(bottom, y);
        }
    // The box must span more than half the window, or the border was not found and the mapping
    // below would be meaningless.
    ASSERT_GT(right - left, kWidth / 2);
    // Maps a page point to a pixel from the border's box, which runs 0.2 to 3.8 across and 0.2 to
    // 2.8 up, with y flipped. For example, (2.0, 1.5) gives left plus half the box width and top
    // plus half its height.
    auto device = [&](double x, double y)
    {
        return POINT{left + int(std::lround((x - 0.2) / 3.6 * (right - left))),
                     top + int(std::lround((2.8 - y) / 2.6 * (bottom - top)))};
    };
    // Whether the colour is within a pixel of the page's point.
    auto shows = [&](double x, double y, COLORREF colour)
    {
        const POINT p = device(x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Pixel(p.x + dx, p.y + dy) == colour)
                    return true;
        return false;
    };
    const COLORREF black = RGB(0, 0, 0), grey = RGB(192, 192, 192), white = RGB(255, 255, 255),
                   red = RGB(255, 0, 0);
    // In the tool bar's order. The viewer turns an image that falls on the
    // background white or black, and the one the black made white stays
    // white on the grey, which it does not fall on; while the image is so
    // turned, what falls on the background takes its colour. Monochrome
    // draws the rest black.
    struct Case
    {
        COLORREF background;
        COLORREF black, grey, red; // the sheet's strokes of these colours
        COLORREF scan;
    };
    // Each row gives a background in tool-bar order and the colour each mark must show on it.
    const Case colour[] = {
        {black, white, grey, red, white},
        {grey, black, white, red, white},
        {white, black, grey, red, black},
    };
    const Case monochrome[] = {
        {black, white, white, white, white},
        {grey, black, black, black, black},
        {white, black, black, black, black},
    };
    // The mask of non-background pixels from the first case. All six backgrounds must produce the
    // same mask.
    std::vector<bool> first;
    for (const auto* cases : {colour, monochrome})
    {
        if (cases == monochrome)
        {
            // Turned on once, before the monochrome rows; it stays on for all three.
            ASSERT_EQ(m_view->ToggleMonochrome(), 1);
        }
        for (size_t i = 0; i < 3; ++i)
        {
            const Case& c = cases[i];
            SCOPED_TRACE(testing::Message() << (cases == monochrome ? "monochrome " : "colour ") << i);
            m_view->SetBackgroundColor(c.background, 1);
            Paint();
            EXPECT_TRUE(shows(0.65, 0.65, c.black)) << "the fill";
            EXPECT_TRUE(shows(0.2, 1.5, c.black)) << "the border";
            EXPECT_TRUE(shows(2.0, 2.4, c.grey)) << "the grey stroke";
            EXPECT_TRUE(shows(2.0, 1.6, c.red)) << "the red stroke";
            EXPECT_TRUE(shows(3.1, 0.7, c.scan)) << "the scan";
            // Nothing vanishes into the background.
            std::vector<bool> mask(size_t(kWidth) * kHeight);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    mask[size_t(y) * kWidth + size_t(x)] = Pixel(x, y) != c.background;
            if (first.empty())
                first = mask;
            else
                EXPECT_TRUE(mask == first) << "the pixels drawn on the first background";
        }
    }
}

TEST_F(KernViewStateTest, RasterModesAndTheirCommands)
{
    OpenLayered();
    struct Case
    {
        int mode;
        int drawMode;
        int result;
    } cases[] = {
        {1, VUI_DRAW_MODE_SAMPLE, 1},
        {2, VUI_DRAW_MODE_FULL, 2},
        {3, VUI_DRAW_MODE_GRAY, 3},
        {ID_SAMPLE_DRAW, VUI_DRAW_MODE_SAMPLE, 1},
        {ID_FULL_DRAW, VUI_DRAW_MODE_FULL, 2},
        {ID_SCALE_TO_GRAY, VUI_DRAW_MODE_GRAY, 3},
        {7, VUI_DRAW_MODE_SAMPLE, 0},
    };
    for (const Case& c : cases)
    {
        // Each case starts from full drawing, so a change to sample or grey is visible.
        m_view->GetViewport()->SetDrawMode(VUI_DRAW_MODE_FULL);
        const auto calls = CallsOf([&] { EXPECT_EQ(m_view->SetRasterMode(c.mode), c.result) << c.mode; });
        EXPECT_EQ(m_view->GetViewport()->GetDrawMode(), c.drawMode) << c.mode;
        // Every call registers the palette once and marks the view dirty, even when the mode is
        // unknown.
        EXPECT_EQ(CountOf(calls, "vui_register_palette"), 1) << c.mode;
        EXPECT_TRUE(m_view->IsDirty()) << c.mode;
    }
}

TEST_F(KernViewStateTest, MonochromeTogglesOnThenOff)
{
    OpenLayered();
    // The return value tells which way the toggle went: 1 when turned on, 2 when turned off. The
    // palette type follows.
    EXPECT_EQ(m_view->ToggleMonochrome(), 1);
    EXPECT_EQ(m_view->GetViewport()->GetPaletteType(), 1);
    EXPECT_EQ(m_view->ToggleMonochrome(), 2);
    EXPECT_EQ(m_view->GetViewport()->GetPaletteType(), 0);
}

TEST_F(KernViewStateTest, ImageIndexesPastTheImagesNameMarkupDocuments)
{
    OpenLayered();
    AddMarkupRectangle(CDRect(CDPoint(0.1, 0.1), CDPoint(0.2, 0.2)), CVColor(255, 0, 0), false);
    CMarkupController* controller = m_view->GetMarkupController();
    CLayerProp entry("", "", false, 0);
    bool visible = true;
    // Indexes from the image count on address markup documents. Index == count is the first one,
    // the editable edit.mrk added above.
    const int images = m_view->GetViewport()->GetImageCount();
    m_view->SetImageLayerState(images, 0, 0);
    ASSERT_TRUE(controller->GetLayer(0, 0, entry, visible));
    EXPECT_FALSE(visible);
    // -1 also reaches the editable document; this call turns its layer 0 back on.
    m_view->SetImageLayerState(-1, 0, 1);
    ASSERT_TRUE(controller->GetLayer(0, 0, entry, visible));
    EXPECT_TRUE(visible) << "-1: the editable document";

    // An index inside the images goes to the kernel as a layer change.
    const auto calls = CallsOf([&] { m_view->SetImageLayerState(0, 1, 0); });
    EXPECT_EQ(CountOf(calls, "vui_change_image_layer"), 1);
}

} // namespace
