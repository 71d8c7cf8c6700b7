// Documents in the folder: building, attaching, pages, images, markups, and
// the handles that reach them.

#include "kernel_test_support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{

// Two pages, each with one vector image of one line; only the second image gives a colour, red, so
// reading the image's red value tells which page is attached.
const char* const kTwoPages =
    "ktd 1\npage\nimage vector\nline 0 0 1 1\npage\nimage vector 255 0 0\nline 1 1 2 2\n";

} // namespace

TEST(KernelDocument, BuildAndAttachReportEachFailureByItsCode)
{
    CKernelSession session;
    CRecordingTables tables;
    // Build returns -1 when the file cannot be had, else the folder index of the new document,
    // which Show then takes.
    EXPECT_EQ(session.Build(session.Path("missing.ktd")), -1) << "a missing file";

    // A file of no known type builds, and fails at attach as category 3.
    int index = session.Build(session.Write("plan.xyz", "anything"));
    ASSERT_GE(index, 0);
    VuiHandle viewport = session.NewViewport(400, 300);
    int load = -1;
    // Show returns the failure's category and writes the kernel's load code through its last
    // argument.
    EXPECT_EQ(session.Show(viewport, index, tables, &load), 3);
    EXPECT_EQ(load, 0);

    // A bad line: category 6, load code 11, the line number in the message.
    index = session.Build(session.Write("bad.ktd", "ktd 1\npage\nimage vector\n\nline 0 0 1\n"));
    EXPECT_EQ(session.Show(viewport, index, tables, &load), 6);
    EXPECT_EQ(load, 11);
    EXPECT_THAT(StandInKernelLastMessage(), testing::StartsWith("line 5: "));
    EXPECT_EQ(vui_getPageCount(session.kernel, viewport), 0) << "a failed attach shows nothing";
    int status = 0;
    // The status argument is written even when the parse of an empty viewport returns 0.
    EXPECT_EQ(vui_parse_images(viewport, 3, &status, nullptr, 0), 0);
    EXPECT_EQ(status, 14);
}

TEST(KernelDocument, TheFormatComesFromTheExtensionElseFromAtMostFourCharactersOfTheArgument)
{
    CKernelSession session;
    CRecordingTables tables;
    std::string path = session.Write("drawing", KtdPage("line 0 0 1 1\n"));
    // The caller's extension sits in exactly four bytes, terminated only when
    // shorter: the sanitizer build sees any read past them.
    auto extension = std::make_unique<char[]>(4);
    // The three letters and their terminator fill the four bytes exactly, while KTDX below fills
    // them with no terminator at all.
    std::memcpy(extension.get(), "ktd", 4);
    int index = session.Build(path, extension.get());
    VuiHandle viewport = session.NewViewport(400, 300);
    EXPECT_EQ(session.Show(viewport, index, tables), 0);
    std::memcpy(extension.get(), "KTDX", 4);
    index = session.Build(path, extension.get());
    EXPECT_EQ(session.Show(viewport, index, tables), 3) << "KTDX is no type";
    // The argument is used only when the path has no extension of its own: plan.ktd loads even
    // with XYZ given.
    index = session.Build(session.Write("plan.ktd", KtdPage("")), "XYZ");
    EXPECT_EQ(session.Show(viewport, index, tables), 0) << "the path's own extension wins";
}

TEST(KernelDocument, PagesAttachByNumberAndShowTheirOwnImages)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(kTwoPages, tables);
    EXPECT_EQ(vui_getPageCount(session.kernel, viewport), 2);
    EXPECT_EQ(vui_getCurrentPage(session.kernel, viewport), 0);

    int load = -1, markup = -1;
    // Page numbers count from 0, so 1 attaches the second page and its red image.
    EXPECT_EQ(vui_attachPageNumber(session.kernel, viewport, 1, &load, &markup), 0);
    EXPECT_EQ(vui_getCurrentPage(session.kernel, viewport), 1);
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(vui_get_image_rgb(viewport, 0, &r, &g, &b), 1);
    EXPECT_EQ(r, 255) << "page 1's image";

    // With two pages, 2 is one past the last.
    EXPECT_EQ(vui_attachPageNumber(session.kernel, viewport, 2, &load, &markup), 6);
    EXPECT_EQ(load, 19);
    EXPECT_EQ(vui_getCurrentPage(session.kernel, viewport), 1)
        << "a page that does not exist changes nothing";
}

TEST(KernelDocument, MarkupsAndReviewImagesAreListedButNeverDrawn)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(KtdPage("line 0 0 1 1\n"), tables);
    VuiHandle folderDoc = vui_getDoc(session.folder, 0);
    VuiHandle page = vui_getPage(folderDoc, 0);
    ASSERT_NE(page, 0);

    EXPECT_EQ(vui_getMarkup(page), 0);
    ASSERT_EQ(vui_addMarkupToPage(page, "/tmp/edit.mrk"), 1);
    VuiHandle markup = vui_getMarkup(page);
    char path[VUI_PATH_SIZE] = {};
    ASSERT_EQ(vui_getSpecsForImage(markup, nullptr, path, nullptr), 1);
    EXPECT_STREQ(path, "/tmp/edit.mrk");
    // Every handle vui_getMarkup hands out is given back with vui_putMarkup, as the live-handle
    // count in a later test requires.
    vui_putMarkup(markup);
    // The document's new markup path is what a fresh markup handle of the page reports.
    ASSERT_EQ(vui_setDocMarkupPath(folderDoc, "/tmp/other.mrk"), 1);
    markup = vui_getMarkup(page);
    vui_getSpecsForImage(markup, nullptr, path, nullptr);
    EXPECT_STREQ(path, "/tmp/other.mrk");
    vui_putMarkup(markup);
    EXPECT_EQ(vui_removeMarkupFromDoc(folderDoc, 0, 1), 1);
    EXPECT_EQ(vui_getMarkup(page), 0) << "a removed markup is no longer listed";

    // An image of type MRK joins the page's list, bringing it to 2 beside the vector image, but
    // the viewport's image count and the lines drawn leave it out.
    ASSERT_EQ(vui_addImageToPage(session.kernel, page, "/tmp/review.mrk", "MRK"), 1);
    int count = 0;
    ASSERT_EQ(vui_getSpecsForPage(page, nullptr, &count, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(count, 2) << "the page lists the review markup";
    EXPECT_EQ(vui_get_imagecount(viewport), 1) << "viewport indexes count drawn images only";
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    EXPECT_EQ(tables.Of(VUI_DRAW_LINE).size(), 1u) << "MRK draws nothing";

    // The removed image's path is copied into the buffer given, and the page's list falls back to
    // the vector image alone.
    EXPECT_EQ(vui_removeImageFromDoc(folderDoc, 0, 1, 1, path), 1);
    EXPECT_STREQ(path, "/tmp/review.mrk");
    vui_getSpecsForPage(page, nullptr, &count, nullptr, nullptr, nullptr);
    EXPECT_EQ(count, 1);
    vui_putPage(page);
    vui_putDoc(folderDoc);
}

TEST(KernelDocument, SafeIdentifiersSurviveTheFolderDroppingItsOldestDocuments)
{
    CKernelSession session;
    CRecordingTables tables;
    // Building keep more documents after the first two puts keep + 2 into a folder that holds
    // keep, so two must go.
    const int keep = StandInKernelGetLimits()->folderDocuments;
    std::string path = session.Write("a.ktd", KtdPage(""));
    // The first document is held by a handle, the second shown by a viewport.
    ASSERT_EQ(session.Build(path), 0);
    ASSERT_EQ(session.Build(path), 1);
    VuiHandle held = vui_getDoc(session.folder, 0);
    int heldId = vui_getDocSafeId(held);
    VuiHandle viewport = session.NewViewport(200, 200);
    ASSERT_EQ(session.Show(viewport, 1, tables), 0);
    VuiHandle shownDoc = vui_getDoc(session.folder, 1);
    int shownId = vui_getDocSafeId(shownDoc);
    // This handle is given back, but the viewport still shows the document, which keeps it from
    // being dropped.
    vui_putDoc(shownDoc);

    std::vector<int> ids;
    for (int i = 0; i < keep; ++i)
    {
        int index = session.Build(path);
        ASSERT_GE(index, 0);
        VuiHandle d = vui_getDoc(session.folder, index);
        ids.push_back(vui_getDocSafeId(d));
        vui_putDoc(d);
    }
    // Two of the new ones went; the held and shown ones stay, and no identifier came twice.
    EXPECT_EQ(vui_getDocIndex(held), 0);
    VuiHandle again = vui_getSafeIdDoc(session.folder, shownId);
    EXPECT_NE(again, 0);
    EXPECT_EQ(vui_getDocIndex(again), 1);
    vui_putDoc(again);
    // Held at 0 and shown at 1 stay, the first two new ones go, and the rest move up to indexes 2
    // through keep - 1, the last of them to keep - 1.
    EXPECT_EQ(vui_getSafeIdDoc(session.folder, ids[0]), 0) << "the oldest unused one was dropped";
    VuiHandle last = vui_getSafeIdDoc(session.folder, ids.back());
    ASSERT_NE(last, 0);
    EXPECT_EQ(vui_getDocIndex(last), keep - 1) << "indexes moved up";
    vui_putDoc(last);
    ids.push_back(heldId);
    ids.push_back(shownId);
    std::sort(ids.begin(), ids.end());
    // Once sorted, an identifier given twice would stand next to itself, which adjacent_find would
    // find.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    vui_putDoc(held);
}

TEST(KernelDocument, ReleasedAndClosedHandlesAreRefused)
{
    CKernelSession session;
    CRecordingTables tables;
    VuiHandle viewport = session.Open(kTwoPages, tables);
    VuiHandle doc = vui_getDoc(session.folder, 0);
    VuiHandle page = vui_getPage(doc, 0);
    VuiHandle image = vui_getImage(page, 0);
    ASSERT_NE(image, 0);
    EXPECT_EQ(vui_putImage(image), 1);
    // A handle given back once is refused when given back again and by the queries after it.
    EXPECT_EQ(vui_putImage(image), 0);
    EXPECT_EQ(vui_getSpecsForImage(image, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(vui_putPage(page), 1);
    EXPECT_EQ(vui_getImage(page, 0), 0);
    EXPECT_EQ(vui_putDoc(doc), 1);
    EXPECT_EQ(vui_getDocPageCount(doc), 0);
    EXPECT_EQ(vui_putPage(doc), 0) << "a handle of another kind";

    // An image removed while a handle holds it: the handle goes stale.
    doc = vui_getDoc(session.folder, 0);
    page = vui_getPage(doc, 0);
    image = vui_getImage(page, 0);
    // The path buffer may be null when the removed image's path is not wanted.
    ASSERT_EQ(vui_removeImageFromDoc(doc, 0, 0, 1, nullptr), 1);
    EXPECT_EQ(vui_getSpecsForImage(image, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(vui_setImagePageIndex(image, 1), 0);
    vui_putImage(image);
    vui_putPage(page);
    vui_putDoc(doc);

    EXPECT_EQ(vui_close_viewport(session.kernel, viewport), 1);
    // A second close is refused, and the closed viewport answers a zoom with 0 and its host record
    // with null.
    EXPECT_EQ(vui_close_viewport(session.kernel, viewport), 0);
    EXPECT_EQ(vui_zoom_extents(viewport), 0);
    EXPECT_EQ(vui_get_user_data(viewport), nullptr);
}

TEST(KernelDocument, ABalancedSessionLeavesNoLiveHandle)
{
    int before = StandInKernelLiveHandles();
    VuiHandle forgotten = 0;
    {
        CKernelSession session;
        CRecordingTables tables;
        VuiHandle viewport = session.Open(kTwoPages, tables);
        VuiHandle first = vui_getDoc(session.folder, 0);
        // Reaching the same document by its safe identifier gives a second handle, counted apart
        // from the first.
        VuiHandle second = vui_getSafeIdDoc(session.folder, vui_getDocSafeId(first));
        VuiHandle page = vui_getPage(second, 1);
        VuiHandle image = vui_getImage(page, 0);
        vui_addMarkupToPage(page, "/tmp/a.mrk");
        VuiHandle markup = vui_getMarkup(page);
        VuiHandle command = vui_new_cmd(session.kernel, 1);
        // Kernel, folder, viewport, command, two documents, page, image, markup.
        EXPECT_EQ(StandInKernelLiveHandles(), before + 9);
        vui_putMarkup(markup);
        vui_putImage(image);
        vui_putPage(page);
        vui_putDoc(second);
        vui_free_cmd(command);
        vui_close_viewport(session.kernel, viewport);
        // The first handle is never given back inside the scope, so the session's end does not
        // release it and it stays counted.
        forgotten = first; // given back only after the session
    }
    EXPECT_EQ(StandInKernelLiveHandles(), before + 1) << "a handle not given back is still counted";
    EXPECT_EQ(vui_putDoc(forgotten), 1);
    EXPECT_EQ(StandInKernelLiveHandles(), before);
}

TEST(KernelDocument, TheHostRecordIsTheCallersSizeAndNoLess)
{
    CKernelSession session;
    RECT rect = {0, 0, 100, 100};
    EXPECT_EQ(vui_new_viewport(session.kernel, &rect, 96), 0) << "the 32-bit size is too small here";
    // The size must cover HostRecord; the 64 bytes past it belong to the caller too.
    VuiHandle viewport = vui_new_viewport(session.kernel, &rect, int(sizeof(HostRecord)) + 64);
    ASSERT_NE(viewport, 0);
    HostRecord* host = vui_get_user_data(viewport);
    ASSERT_NE(host, nullptr);
    std::vector<char> zeros(sizeof(HostRecord) + 64, 0);
    EXPECT_EQ(std::memcmp(host, zeros.data(), zeros.size()), 0) << "a new host record holds only zeros";
    std::memset(host, 0xAB, sizeof(HostRecord) + 64); // all of it is the caller's
    host->status = nullptr;
    RECT empty = {0, 0, 0, 10};
    // A rectangle of no width is refused even with a size large enough.
    EXPECT_EQ(vui_new_viewport(session.kernel, &empty, int(sizeof(HostRecord))), 0);
}

TEST(KernelDocument, CallsAreRecordedWithTheirArguments)
{
    CKernelSession session;
    // Calls are recorded only while recording is on, so the zoom out after it is not one of the
    // four.
    StandInKernelRecordCalls(1);
    RECT rect = {0, 0, 10, 20};
    vui_new_viewport(session.kernel, &rect, 200);
    // The handle 77 is written down as passed, whatever it refers to.
    vui_zoom_in(77, 1.25);
    vui_pan_clip_size(POINT{3, -4}, 77);
    vui_setPaperClip(77, nullptr, 1, 1);
    StandInKernelRecordCalls(0);
    vui_zoom_out(77, 2);
    ASSERT_EQ(StandInKernelCallCount(), 4);
    // A RECT is written as (left,top,right,bottom), a POINT as (x,y), a null pointer as null, and
    // 1.25 as 1.25.
    EXPECT_STREQ(StandInKernelCall(0),
                 ("vui_new_viewport(" + std::to_string(session.kernel) + ", (0,0,10,20), 200)").c_str());
    EXPECT_STREQ(StandInKernelCall(1), "vui_zoom_in(77, 1.25)");
    EXPECT_STREQ(StandInKernelCall(2), "vui_pan_clip_size((3,-4), 77)");
    EXPECT_STREQ(StandInKernelCall(3), "vui_setPaperClip(77, null, 1, 1)");
    // An index past the last recorded call gives null.
    EXPECT_EQ(StandInKernelCall(4), nullptr);
}
