// The viewer window's life: its message map before and after the document
// is attached, the active view, the order of its destruction, the overlay
// images and hot spots it keeps, and the resources it leaves behind.

#include "kern_view_testing.h"

#include "kern_hotspot.h"
#include "kernel_calls_testing.h"
#include "overlay_image.h"

#include <invariant.h>
#include <markup_controller.h>
#include <markup_set.h>
#include <standin.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace
{

using namespace kernviewtest;
using testing::ElementsAre;

struct MessageCase
{
    const char* what;
    UINT message;
    WPARAM wParam;
    bool handledBefore;
    bool handledAfter;
};

// Runs the same message table twice against ProcessWindowMessage, first on a view whose document
// is open but not yet attached, then after a paint has attached it; a nonzero return means the
// view claimed the message.
TEST_F(KernViewTest, BeforeAttachOnlySizeAndScrollAreHandled)
{
    // OpenView returns 1 when the document opened; no paint has happened yet, so the view is not
    // attached at this point.
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    // The recording input writes an "input ..." entry into the log for each event the view hands
    // to it, which is how the expectation below sees what was routed.
    m_view->SetInput(std::make_unique<CRecordingInput>(log));
    // Only the size and the two scroll messages are claimed before the attach; every row is
    // claimed after it, including the view's own drawing messages and its command ids.
    const MessageCase cases[] = {
        {"size", WM_SIZE, 0, true, true},
        {"horizontal scroll", WM_HSCROLL, SB_ENDSCROLL, true, true},
        {"vertical scroll", WM_VSCROLL, SB_ENDSCROLL, true, true},
        {"key", WM_KEYDOWN, VK_LEFT, false, true},
        {"character", WM_CHAR, 'a', false, true},
        {"left down", WM_LBUTTONDOWN, MK_LBUTTON, false, true},
        {"left up", WM_LBUTTONUP, 0, false, true},
        {"double click", WM_LBUTTONDBLCLK, MK_LBUTTON, false, true},
        {"right down", WM_RBUTTONDOWN, MK_RBUTTON, false, true},
        {"move", WM_MOUSEMOVE, 0, false, true},
        {"erase", WM_ERASEBKGND, 0, false, true},
        {"drawing off", WM_KERNVIEW_DRAWING_OFF, 0, false, true},
        {"drawing on", WM_KERNVIEW_DRAWING_ON, 0, false, true},
        {"zoom in", WM_COMMAND, ID_ZOOM_IN, false, true},
        {"zoom extents", WM_COMMAND, ID_ZOOM_EXTENTS, false, true},
        {"a tool", WM_COMMAND, ID_LINE_TOOL, false, true},
    };
    const HWND hwnd = m_view->m_hWnd;
    // The unattached pass must run first: its Paint attaches the document, and no step here ever
    // detaches it again.
    for (bool attached : {false, true})
    {
        if (attached)
        {
            // The first paint is what attaches the document, as the assertion on the next line
            // requires before the second pass.
            Paint();
            ASSERT_TRUE(m_view->IsAttached());
        }
        for (const MessageCase& c : cases)
        {
            // Starts at -1 only so that the value is defined; this loop checks the return value,
            // never the result.
            LRESULT result = -1;
            EXPECT_EQ(m_view->ProcessWindowMessage(hwnd, c.message, c.wParam, 0, result) != 0,
                      attached ? c.handledAfter : c.handledBefore)
                << c.what << (attached ? " after" : " before") << " the attach";
        }
    }
    // Input reached the router only once the document was attached.
    EXPECT_THAT(Matching(log, "input"),
                ElementsAre("input KeyDown", "input Char", "input LButtonDown", "input LButtonUp",
                            "input LButtonDblClk", "input RButtonDown", "input MouseMove"));
    // The erase of an attached view erases nothing and says so.
    LRESULT erased = 0;
    // The result was set to 0 just above, so a 1 here can only come from the attached view's erase
    // handler.
    m_view->ProcessWindowMessage(hwnd, WM_ERASEBKGND, 0, 0, erased);
    EXPECT_EQ(erased, 1);
}

// Uses SendMessageA rather than ProcessWindowMessage, so whatever the view's map leaves goes on to
// the window's default procedure, and its answers can be checked.
TEST_F(KernViewTest, BeforeAttachTheDefaultProcedureGetsWhatTheViewLeaves)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    const HWND hwnd = m_view->m_hWnd;
    // No background brush: the default procedure erases nothing.
    EXPECT_EQ(SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(m_view->ViewDC()), 0), 0);
    // Before the attach the view does not claim this command (see the table above), so no tool
    // selection may be logged.
    SendMessageA(hwnd, WM_COMMAND, ID_ZOOM_EXTENTS, 0);
    EXPECT_TRUE(Matching(log, "SelectTool").empty()) << "the zoom command was not the view's yet";
    // Attaches the document; from here on the view handles the zoom command itself.
    Paint();
    SendMessageA(hwnd, WM_COMMAND, ID_ZOOM_EXTENTS, 0);
    // Two "SelectTool 0" entries are expected once the view is attached: one logged by the markup
    // side on attach, one by zoom extents.
    EXPECT_EQ(Matching(log, "SelectTool 0").size(), 2u) << "the markup side's, then zoom extents'";
    // After the attach the view answers the erase with 1, so the default procedure does not erase
    // the background either.
    EXPECT_EQ(SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(m_view->ViewDC()), 0), 1);
}

// A WM_COMMAND that carries a nonzero notification code in its high word is never claimed, not
// even for a custom menu item the control has registered.
TEST_F(KernViewTest, ACommandWithANotificationCodeIsNotTheViews)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    // Registers 40001 as a custom item; this makes sure its refusal below comes from the
    // notification code and not from the view not knowing the id.
    control.customItems = {40001};
    Paint();
    const HWND hwnd = m_view->m_hWnd;
    for (WPARAM id : {WPARAM(ID_ZOOM_EXTENTS), WPARAM(40001), WPARAM(ID_LINE_TOOL)})
    {
        LRESULT result = 0;
        // MAKEWPARAM puts the id in the low word and 1 in the high word, where the notification
        // code is read from.
        EXPECT_FALSE(m_view->ProcessWindowMessage(hwnd, WM_COMMAND, MAKEWPARAM(id, 1), 0, result)) << id;
    }
    EXPECT_TRUE(Matching(log, "CustomMenuCommand").empty());
}

// The kernel's active view is always the most recently built one; destroying any other view leaves
// it alone, and destroying the active one leaves null.
TEST_F(KernViewTest, TheNewestViewIsActiveAndOnlyItsDestructionClearsIt)
{
    const std::string page = WriteDocument("page.ktd", kVectorPage);
    // Built directly, without OpenView, so no document or window is involved; only the
    // constructor's and destructor's effect on the active view is checked.
    auto first = std::make_unique<CKernView>(GetKern(), &control);
    EXPECT_EQ(GetKern()->GetActiveView(), first.get());
    auto second = std::make_unique<CKernView>(GetKern(), &control);
    EXPECT_EQ(GetKern()->GetActiveView(), second.get());
    first.reset();
    EXPECT_EQ(GetKern()->GetActiveView(), second.get()) << "another view went";
    second.reset();
    EXPECT_EQ(GetKern()->GetActiveView(), nullptr) << "the active view went";
}

// A mouse handler that notes, when it goes, what of the view is still there.
class CWitnessHandler : public CRecordingMouseHandler
{
public:
    // Keeps references to both the log and the view; the view owns this handler and deletes it
    // while it is being destroyed, so both are still there when the destructor runs.
    CWitnessHandler(EventLog& log, CKernView& view)
        : CRecordingMouseHandler(log, "handler"), m_log(log), m_view(view)
    {
    }
    // Takes a snapshot at the moment of deletion: whether the markup controller and the viewport
    // are still there, plus the number of kernel calls recorded so far, which the test then
    // compares with the position of the viewport close.
    ~CWitnessHandler() override
    {
        m_log.push_back(std::string("at the handler: markup side ") +
                        (m_view.GetMarkupController() != nullptr ? "there" : "gone") + ", viewport " +
                        (m_view.GetViewport() != nullptr ? "open" : "closed") + ", kernel calls " +
                        std::to_string(StandInKernelCallCount()));
    }

private:
    EventLog& m_log;
    CKernView& m_view;
};

// Checks the order in which the view is torn down: the markup files close first, then the view is
// detached, then the mouse handler goes while the viewport is still open, then the viewport
// closes, and the overlay and the active view are released.
TEST_F(KernViewTest, DestructionGoesMarkupSideHandlerTablesViewportOverlaysActiveView)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    Paint();
    m_view->assignMouseHandler(std::make_unique<CWitnessHandler>(log, *m_view));
    // Add returns the registry's id; after one registration the use count is 1, so the view's
    // destruction must be what frees the image.
    const int overlay = GetOverlayImageRegistry()->Add("stamp.tif", 0);
    m_view->RegisterOverlayImage(overlay);
    ASSERT_EQ(GetOverlayImageRegistry()->FindById(overlay)->GetUseCount(), 1);
    // Cleared so that the log holds only what destruction writes.
    log.clear();

    // Kernel-call recording starts right before the close, so the handler's recorded count and the
    // indices in calls share the same origin.
    StandInKernelRecordCalls(1);
    CloseView();
    // The calls are copied out before recording is switched off, since the count is read inside
    // the loop.
    std::vector<std::string> calls;
    for (int i = 0; i < StandInKernelCallCount(); ++i)
        calls.emplace_back(StandInKernelCall(i));
    StandInKernelRecordCalls(0);

    // StartsWith is needed because the witness entry ends with a call count that varies from run
    // to run.
    ASSERT_THAT(log, ElementsAre("CloseFiles", "SetView none",
                                 testing::StartsWith("at the handler: markup side gone, viewport open"),
                                 "handler deleted"));
    // rfind with position 0 only matches at the start of the string, so this finds the first
    // recorded call whose name begins with vui_close_viewport.
    const auto closed =
        std::find_if(calls.begin(), calls.end(),
                     [](const std::string& c) { return c.rfind("vui_close_viewport(", 0) == 0; });
    ASSERT_NE(closed, calls.end());
    const std::string& witness = log[2];
    // The count is the text after the last blank of the witness entry.
    const int callsAtHandler = std::stoi(witness.substr(witness.rfind(' ') + 1));
    // The handler must have seen no more calls than come before the close. For example, with the
    // close at index 5, a witness count of 3 passes and a count of 6 fails.
    EXPECT_LE(callsAtHandler, closed - calls.begin()) << "the handler goes before the viewport closes";
    EXPECT_EQ(GetOverlayImageRegistry()->FindById(overlay), nullptr) << "its last use went with the view";
    EXPECT_EQ(GetKern()->GetActiveView(), nullptr);
}

// The first handler, built with a third argument of 0, is still cancelled and deleted when the
// second takes its place; the second handler logs nothing while it stays.
TEST_F(KernViewTest, AHandlerThatCannotCancelIsReplacedAnyway)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    m_view->assignMouseHandler(std::make_unique<CRecordingMouseHandler>(log, "first", 0));
    m_view->assignMouseHandler(std::make_unique<CRecordingMouseHandler>(log, "second"));
    EXPECT_THAT(log, ElementsAre("first cancelled", "first deleted"));
}

TEST_F(KernViewTest, MarkupLayerListsWithoutLayersAnswerNothing)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    Paint();
    CMarkupSet& set = manager.GetMarkupSet();
    set.Open("empty.mrk", 1, nullptr);
    set.Open("one.mrk", 1, nullptr);
    CMarkupController* controller = m_view->GetMarkupController();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(controller->AttachDocument("empty.mrk"));
    ASSERT_TRUE(controller->AttachDocument("one.mrk"));
    std::string text;
    // Starts at -1 so the check after a failed call can tell that GetMarkupLayerVisible left it
    // untouched.
    int visible = -1;
    // No layer: no "All Redline Layers OFF " entry either.
    EXPECT_FALSE(m_view->GetMarkupLayerInfo(0, text)) << "rebuilt, empty";
    EXPECT_FALSE(m_view->GetMarkupLayerVisible(0, visible));
    EXPECT_EQ(visible, -1);

    // The lists only show the new layer after RefreshMarkupLayerLists; entry 0 is then the all-off
    // entry and entry 1 shows "author, name".
    set.AddLayer("one.mrk", "walls", "ann");
    m_view->RefreshMarkupLayerLists();
    ASSERT_TRUE(m_view->GetMarkupLayerInfo(0, text));
    EXPECT_EQ(text, "All Redline Layers OFF ");
    ASSERT_TRUE(m_view->GetMarkupLayerInfo(1, text));
    EXPECT_EQ(text, "ann, walls");
    EXPECT_TRUE(m_view->GetMarkupLayerVisible(1, visible));
    EXPECT_EQ(visible, 1);
}

// A second registration of the same id neither adds a second list entry nor raises the use count
// to 2.
TEST_F(KernViewTest, AnOverlayRegisteredTwiceIsListedAndCountedOnce)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    Paint();
    const int overlay = GetOverlayImageRegistry()->Add("stamp.tif", 0);
    m_view->RegisterOverlayImage(overlay);
    m_view->RegisterOverlayImage(overlay);
    EXPECT_THAT(m_view->OverlayImageIds(), ElementsAre(overlay));
    const COverlayImage* image = GetOverlayImageRegistry()->FindById(overlay);
    EXPECT_EQ(image->GetUseCount(), 1);
    // The image records the full path of the view's document under m_root.
    EXPECT_EQ(image->GetDocumentName(), m_root / "page.ktd") << "the document it was drawn for";

    // Another view of the same document collects it from the registry.
    m_view->ReleaseOverlayImages();
    // Releasing drops the view's single use; once the count reaches zero, the registry no longer
    // finds the id.
    EXPECT_EQ(GetOverlayImageRegistry()->FindById(overlay), nullptr);
}

// Registering an overlay whose path names the view's own document file posts a
// WM_KERNVIEW_REMOVE_IMAGE for each other image of that file, but never for image 0, the main one;
// an unrelated path posts nothing.
TEST_F(KernViewTest, AnOverlayOfTheDocumentsOwnFileRemovesOnlyTheOtherImagesOfThatFile)
{
    // Both images of the page come from the one file.
    const std::string path = WriteDocument("two.ktd", std::string(kVectorPage) + "image vector\n"
                                                                                 "line 1 1 2 2\n");
    ASSERT_EQ(OpenView(path), 1);
    Paint();
    ASSERT_EQ(m_view->GetViewport()->GetImageCount(), 2);
    // Dispatches whatever opening and painting left in the queue, so the loop below only sees
    // messages that the registration posted.
    StandInPumpUntilIdle();
    // Each row gives an overlay path and the image indices whose removals must be posted for it;
    // the second row differs from the document's path in folder and letter case, yet still
    // matches.
    struct Case
    {
        const char* overlay;
        std::vector<WPARAM> removed;
    } cases[] = {
        {"elsewhere/other.tif", {}},
        {"C:\\shared\\TWO.KTD", {1}},
    };
    for (const Case& c : cases)
    {
        const int overlay = GetOverlayImageRegistry()->Add(c.overlay, 0);
        m_view->RegisterOverlayImage(overlay);
        std::vector<WPARAM> posted;
        MSG message;
        // PM_REMOVE takes the posted removals off the queue without dispatching them, so the page
        // keeps both images until the explicit send below.
        while (PeekMessageA(&message, m_view->m_hWnd, WM_KERNVIEW_REMOVE_IMAGE, WM_KERNVIEW_REMOVE_IMAGE,
                            PM_REMOVE))
            posted.push_back(message.wParam);
        EXPECT_EQ(posted, c.removed) << c.overlay;
    }
    // Sent synchronously, as the posted message would have been handled, to remove image 1.
    SendMessageA(m_view->m_hWnd, WM_KERNVIEW_REMOVE_IMAGE, 1, 0);
    // Reads the page back through the kernel's folder by the view's safe id, not through the
    // viewport.
    CVuiDocumentPtr document = GetKern()->GetFolder()->GetSafeIdDoc(m_view->GetDocSafeId());
    ASSERT_NE(document, nullptr);
    CVuiPagePtr page = document->GetPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetImageCount(), 1) << "the main image stays";
}

// Several removals are posted together, but the images shift down as each one goes; the
// expectation shows that the images of the document's own file are removed and the other file's
// image is kept. For example, after index 1 goes, the old index 2 becomes 1 and the other file
// moves from 3 to 2, so a removal that kept the old index 2 would take the wrong image.
TEST_F(KernViewTest, PostedRemovalsTakeTheImagesMeantWhereverTheyHaveMoved)
{
    // Page 0: the document's own image, two more of its file, then one of
    // another file that moves down as the two go.
    const std::string path = WriteDocument("three.ktd", std::string(kVectorPage) + "image vector\n"
                                                                                   "line 1 1 2 2\n"
                                                                                   "image vector\n"
                                                                                   "line 2 2 3 3\n");
    ASSERT_EQ(OpenView(path), 1);
    Paint();
    StandInPumpUntilIdle();
    // The names of page 0's images as the kernel holds them now.
    const auto images = [&]
    {
        std::vector<std::string> names;
        CVuiDocumentPtr document = GetKern()->GetFolder()->GetSafeIdDoc(m_view->GetDocSafeId());
        CVuiPagePtr page = document != nullptr ? document->GetPage(0) : nullptr;
        for (int i = 0; page != nullptr && i < page->GetImageCount(); ++i)
            if (CVuiImagePtr image = page->GetImage(i))
                names.push_back(std::filesystem::path(image->GetPath()).filename().string());
        return names;
    };
    {
        CVuiDocumentPtr document = GetKern()->GetFolder()->GetSafeIdDoc(m_view->GetDocSafeId());
        ASSERT_NE(document, nullptr);
        CVuiPagePtr page = document->GetPage(0);
        ASSERT_NE(page, nullptr);
        const std::string other = WriteDocument("other.ktd", kVectorPage);
        // AddImageToPage returns 1 on success; the new image is appended, so the other file sits
        // at index 3.
        ASSERT_EQ(page->AddImageToPage(*GetKern()->GetKernel(), other.c_str(), "KTD", 0), 1);
    }
    ASSERT_THAT(images(), ElementsAre("three.ktd", "three.ktd", "three.ktd", "other.ktd"));

    const int overlay = GetOverlayImageRegistry()->Add("C:\\shared\\THREE.KTD", 0);
    m_view->RegisterOverlayImage(overlay);
    // Dispatches the removals that the registration posted.
    StandInPumpUntilIdle();
    EXPECT_THAT(images(), ElementsAre("three.ktd", "other.ktd"))
        << "the main image and the other file's stay";
}

// The document has one hotspot on page 1 and a second page; every render clears the hotspot list
// before filling it, so repeated renders never pile up duplicates.
TEST_F(KernViewTest, EachRenderStartsTheHotSpotsAgain)
{
    const std::string path =
        WriteDocument("linked.ktd", std::string(kVectorPage) + "hotspot 0 \"\" 1 1 1 2 2 \"next sheet\"\n"
                                                               "page\nimage vector\nline 0 0 1 1\n");
    ASSERT_EQ(OpenView(path), 1);
    Paint();
    // The first paint renders twice, yet the count stays at 1.
    EXPECT_EQ(m_view->HotspotCount(), 1u) << "the first paint renders twice";
    // Refresh forces another render on the next paint; the count must still be 1.
    m_view->Refresh();
    Paint();
    EXPECT_EQ(m_view->HotspotCount(), 1u);

    // The link leads to its page.
    CKernHotspot* link = m_view->FindHotspot(CDPoint(0.375, 0.5));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(m_view->FindHotspot(CDPoint(0.9, 0.9)), nullptr);
    // Acting on the covered point follows the link, so the view is expected to be on page 2
    // afterwards.
    m_view->HotspotAction(CDPoint(0.375, 0.5));
    EXPECT_EQ(m_view->GetCurrentPage(), 2);
}

// Compares the count of live device objects before and after views are painted, zoomed and
// destroyed.
TEST_F(KernViewTest, PaintingLeavesNoDeviceObjectBehind)
{
    const std::string path = WriteDocument("page.ktd", kVectorPage);
    // What the process makes once, on its first paint, stays.
    ASSERT_EQ(OpenView(path), 1);
    // A first full open, paint and close makes the objects the process creates once, so they are
    // already part of the baseline.
    Paint();
    CloseView();
    const int before = StandInLiveObjectCount();
    ASSERT_EQ(OpenView(path), 1);
    Paint();
    // Taken after a single paint; ten more refreshed paints must not add anything to it.
    const int afterFirst = StandInLiveObjectCount();
    for (int i = 0; i < 10; ++i)
    {
        m_view->Refresh();
        Paint();
    }
    EXPECT_EQ(StandInLiveObjectCount(), afterFirst) << "ten paints";
    m_view->ZoomIn();
    Paint();
    m_view->ZoomExtents();
    Paint();
    CloseView();
    // Zooming and destroying the view must bring the count back to the baseline taken before this
    // view existed.
    EXPECT_EQ(StandInLiveObjectCount(), before) << "a view painted, zoomed and destroyed";
}

TEST_F(KernViewTest, TheAuthorIsTheLoginNameAndANullOneIsRefused)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    char user[128] = {};
    // GetUserNameA reads the buffer size from here and writes the length it used back into it.
    DWORD size = sizeof user;
    ASSERT_TRUE(GetUserNameA(user, &size));
    EXPECT_EQ(m_view->GetAuthor(), user);
    std::vector<std::string> reports;
    // The invariant sink is swapped out only around the null SetAuthor, and the old one is put
    // back straight away so later code reports as before.
    InvariantSink old =
        SetInvariantSink([&](const char* text, const char*, int) { reports.emplace_back(text); });
    m_view->SetAuthor(nullptr);
    SetInvariantSink(old);
    // The null author is reported once, with the invariant text "csAuthor", and the author already
    // set is kept.
    EXPECT_THAT(reports, ElementsAre("csAuthor"));
    EXPECT_EQ(m_view->GetAuthor(), user);
}

} // namespace
