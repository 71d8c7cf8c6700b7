#include "pfusrdrv.h"

#include "kern_test_support.h"
#include "kernel_calls_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace
{

using DriverHostTest = KernTest;

// The file name handed to ffInit, and so part of the recorded ffInit call strings below.
const char* const kFile = "/srv/plans/plan.tst";

// Loads the named host driver variant and expects FF_OK. kernelArgument and pageIndex reach ffInit
// as its third and fourth arguments, so the defaults record "ffInit /srv/plans/plan.tst 5 3". A
// failed load leaves the record pointer untouched, so the result is then null.
UsrDrvRecord* Load(const char* variant, const std::string& file = kFile, int kernelArgument = 5,
                   int pageIndex = 3)
{
    void* record = nullptr;
    char error[VUI_PATH_SIZE] = {};
    int status = UsrDrvLoad(HostDriverPath(variant).c_str(), 0, kernelArgument, file.c_str(), &record, error,
                            pageIndex);
    EXPECT_EQ(status, FF_OK);
    return static_cast<UsrDrvRecord*>(record);
}

// Copies the first pageNameCount entries into strings, so records are compared by their names'
// text rather than by pointers.
std::vector<std::string> PageNames(const UsrDrvRecord& record)
{
    std::vector<std::string> names;
    for (int i = 0; i < record.pageNameCount; ++i)
        names.emplace_back(record.pageNames[i]);
    return names;
}

TEST_F(DriverHostTest, ABalancedLoadAndUnloadLeaveNothingLoaded)
{
    std::string library = HostDriverPath("full");
    ASSERT_FALSE(LibraryLoaded(library));
    UsrDrvRecord* record = Load("full");
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(LibraryLoaded(library));
    EXPECT_NE(record->module, nullptr);
    EXPECT_NE(record->ffIFace, nullptr);
    EXPECT_EQ(record->kernelArgument, 5);
    EXPECT_STREQ(record->fileName, kFile);
    EXPECT_NE(record->version, nullptr);
    // The page index of the load is ffInit's fourth argument.
    EXPECT_EQ(HostDriver()->calls,
              (std::vector<std::string>{"ffVersion", std::string("ffInit ") + kFile + " 5 3"}));

    EXPECT_EQ(UsrDrvUnload(record), FF_OK);
    // Unload ends the context recorded as #1, the same one every later entry call receives, before
    // the library is released.
    EXPECT_EQ(HostDriver()->calls.back(), "ffExit #1");
    EXPECT_FALSE(LibraryLoaded(library));
    // Every context the driver made has been ended by the unload.
    EXPECT_EQ(HostDriver()->liveContexts, 0);
}

TEST_F(DriverHostTest, AFailedLoadLeavesNothingLoaded)
{
    std::string init = std::string("ffInit ") + kFile + " 5 3";
    // Each case gives what goes wrong, the library to load, how to script the host driver, and the
    // status and calls expected. An ffInit that throws after storing its context still gets
    // ffExit; an ffInit that refuses gets none.
    struct Case
    {
        const char* what;
        std::string library;
        std::function<void(HostDriverState&)> set;
        int status;
        std::vector<std::string> calls;
    } cases[] = {
        {"no ffLoad", HostDriverPath("noload"), nullptr, FF_NO_ENTRY_POINT, {}},
        {"ffInit throws after storing its context",
         HostDriverPath("full"),
         [](HostDriverState& s) { s.throws.insert("ffInit"); },
         FF_EXCEPTION,
         {"ffVersion", init, "ffExit #1"}},
        {"ffInit refuses",
         HostDriverPath("full"),
         [](HostDriverState& s) { s.statuses["ffInit"] = FF_CANNOT_OPEN; },
         FF_CANNOT_OPEN,
         {"ffVersion", init}},
        {"ffVersion throws",
         HostDriverPath("full"),
         [](HostDriverState& s) { s.throws.insert("ffVersion"); },
         FF_EXCEPTION,
         {"ffVersion"}},
        {"no library", m_root.string() + "/libmissing.so", nullptr, FF_CANNOT_OPEN, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HostDriver()->Reset();
        if (c.set)
            c.set(*HostDriver());
        // The record pointer points at itself, so any write by a failing load would show in the
        // check below.
        void* record = &record;
        char error[VUI_PATH_SIZE];
        // A stale message lets the check tell whether the error buffer was written at all.
        std::strcpy(error, "stale");
        EXPECT_EQ(UsrDrvLoad(c.library.c_str(), 0, 5, kFile, &record, error, 3), c.status);
        EXPECT_EQ(record, &record) << "no record is given out";
        EXPECT_EQ(HostDriver()->calls, c.calls);
        EXPECT_FALSE(LibraryLoaded(c.library));
        EXPECT_EQ(HostDriver()->liveContexts, 0);
        // Only a library that could not be opened leaves its path in the buffer. The refusing
        // ffInit also answers FF_CANNOT_OPEN, but it made calls, so it is skipped here.
        if (c.status == FF_CANNOT_OPEN && c.calls.empty())
        {
            EXPECT_EQ(std::string(error), c.library) << "the library's name for the message";
        }
    }
}

TEST_F(DriverHostTest, TheDriverNameFitsTheErrorBuffer)
{
    // A 312-character path that cannot be opened and is longer than the error buffer.
    std::string library = "/nowhere/" + std::string(300, 'd') + ".so";
    // The guard follows the buffer directly, so any byte written past VUI_PATH_SIZE would land in
    // it and change its 'G' fill.
    struct
    {
        char error[VUI_PATH_SIZE];
        char guard[8];
    } g;
    std::memset(&g, 'G', sizeof g);
    void* record = nullptr;
    EXPECT_EQ(UsrDrvLoad(library.c_str(), 0, 5, kFile, &record, g.error, 3), FF_CANNOT_OPEN);
    // The name is cut to VUI_PATH_SIZE - 1 characters, so the terminator still fits inside the
    // buffer.
    EXPECT_EQ(std::string(g.error), library.substr(0, VUI_PATH_SIZE - 1));
    EXPECT_EQ(std::string(g.guard, 8), std::string(8, 'G'));
    // A null error buffer is accepted, and the status stays FF_CANNOT_OPEN.
    EXPECT_EQ(UsrDrvLoad(library.c_str(), 0, 5, kFile, &record, nullptr, 3), FF_CANNOT_OPEN)
        << "no buffer given";
}

TEST_F(DriverHostTest, AFileNameTooLongForTheRecordIsRefusedNotCut)
{
    // One slash plus kUsrDrvFileNameBytes - 2 letters makes kUsrDrvFileNameBytes - 1 characters.
    // That leaves exactly room for the terminator in fileName.
    std::string fits = "/" + std::string(kUsrDrvFileNameBytes - 2, 'f');
    UsrDrvRecord* record = Load("full", fits);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(record->fileName), fits);
    UsrDrvUnload(record);

    HostDriver()->Reset();
    // One more character no longer fits, and the load refuses it rather than storing a cut name.
    std::string tooLong = fits + "x";
    void* refused = nullptr;
    EXPECT_EQ(UsrDrvLoad(HostDriverPath("full").c_str(), 0, 5, tooLong.c_str(), &refused, nullptr, 0),
              FF_CANNOT_OPEN);
    EXPECT_EQ(refused, nullptr);
    // The refusal comes before the library is opened, so the driver records no call.
    EXPECT_TRUE(HostDriver()->calls.empty());
    EXPECT_FALSE(LibraryLoaded(HostDriverPath("full")));
}

TEST_F(DriverHostTest, ARecordWithoutADriverAnswers23)
{
    // A zeroed record has no module or entry points, and the null handle is tried the same way.
    UsrDrvRecord record{};
    FFImageHeader header{};
    int pages = 0;
    for (void* handle : {static_cast<void*>(&record), static_cast<void*>(nullptr)})
    {
        EXPECT_EQ(UsrDrvContext(handle, 1), FF_NO_ENTRY_POINT);
        EXPECT_EQ(UsrDrvValid(handle), FF_NO_ENTRY_POINT);
        EXPECT_EQ(UsrDrvPages(handle, &pages), FF_NO_ENTRY_POINT);
        EXPECT_EQ(UsrDrvHeader(handle, &header, 0), FF_NO_ENTRY_POINT);
        EXPECT_EQ(UsrDrvLoadImage(handle, 0), FF_NO_ENTRY_POINT);
        EXPECT_EQ(UsrDrvVersion(handle), nullptr);
        // With no ffIFace there is nothing to call, so UsrDrvIFace answers FF_OK rather than
        // FF_NO_ENTRY_POINT.
        EXPECT_EQ(UsrDrvIFace(handle), FF_OK);
    }
    // Unloading a heap record that holds no library still reports FF_OK.
    EXPECT_EQ(UsrDrvUnload(new UsrDrvRecord{}), FF_OK);
}

TEST_F(DriverHostTest, CallsPassTheContextAndAnyStatusButTwoResetsTheNames)
{
    using Call = int (*)(void*);
    // Each case pairs a wrapper with the call string it should leave: the context #1 followed by
    // the wrapper's own arguments.
    struct Case
    {
        const char* entry;
        Call call;
        std::string written;
    } cases[] = {
        {"ffContext", [](void* r) { return UsrDrvContext(r, 1); }, "ffContext #1 1"},
        {"ffValid", [](void* r) { return UsrDrvValid(r); }, "ffValid #1"},
        {"ffPages",
         [](void* r)
         {
             int pages = 0;
             int status = UsrDrvPages(r, &pages);
             // A successful ffPages must also report the scripted 4 pages. Any other count becomes
             // -1, so the status comparison fails.
             return status == FF_OK && pages != 4 ? -1 : status;
         },
         "ffPages #1"},
        {"ffHeader",
         [](void* r)
         {
             FFImageHeader header{};
             return UsrDrvHeader(r, &header, 2);
         },
         "ffHeader #1 2"},
    };
    // Each entry is tried answering FF_OK, a refusal and a throw; the throw is expected back as
    // FF_EXCEPTION.
    for (const Case& c : cases)
        for (int outcome : {FF_OK, FF_NO_IMAGE, FF_EXCEPTION})
        {
            SCOPED_TRACE(std::string(c.entry) + " answering " + std::to_string(outcome));
            HostDriver()->Reset();
            // Two names, so the record starts with pageNameCount 2, and a clearing by a failed
            // call is visible.
            HostDriver()->pageNames = "a\nb";
            HostDriver()->pages = 4;
            if (outcome == FF_EXCEPTION)
                HostDriver()->throws.insert(c.entry);
            else
                HostDriver()->statuses[c.entry] = outcome;
            UsrDrvRecord* record = Load("full");
            ASSERT_EQ(record->pageNameCount, 2);
            EXPECT_EQ(c.call(record), outcome);
            EXPECT_EQ(HostDriver()->calls.back(), c.written);
            // Any outcome but FF_OK resets the page names to none and leaves the first slot null.
            EXPECT_EQ(record->pageNameCount, outcome == FF_OK ? 2 : 0);
            EXPECT_EQ(record->pageNames[0] == nullptr, outcome != FF_OK);
            // UsrDrvVersion hands back the version pointer stored at load, whatever the earlier
            // call answered.
            EXPECT_EQ(UsrDrvVersion(record), record->version);
            UsrDrvUnload(record);
        }
}

TEST_F(DriverHostTest, LoadImageEndsThePageNamesWhateverItAnswers)
{
    // ffLoad clears the names whether it answers FF_OK or FF_CORRUPT, unlike the calls in the
    // previous test.
    for (int outcome : {FF_OK, FF_CORRUPT})
    {
        HostDriver()->Reset();
        HostDriver()->pageNames = "a\nb";
        HostDriver()->statuses["ffLoad"] = outcome;
        UsrDrvRecord* record = Load("full");
        EXPECT_EQ(UsrDrvLoadImage(record, 1), outcome);
        EXPECT_EQ(HostDriver()->calls.back(), "ffLoad #1 1");
        EXPECT_EQ(record->pageNameCount, 0);
        EXPECT_EQ(record->pageNames[0], nullptr);
        UsrDrvUnload(record);
    }
}

TEST(UsrDrvSplitNames, KeepsAtMostFiveNames)
{
    // Six names keep only the first five. A trailing newline adds no empty name, while an empty
    // line between two names is kept. Empty and null text give no names.
    struct Case
    {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"a\nb\nc\nd\ne\nf", {"a", "b", "c", "d", "e"}},
        {"one", {"one"}},
        {"a\nb\n", {"a", "b"}},
        {"", {}},
        {"a\n\nb", {"a", "", "b"}},
        {nullptr, {}},
    };
    for (const Case& c : cases)
    {
        // The second field holds the newline-separated name text under test.
        FFVersionInfo version = {"d", c.text, "1", nullptr};
        UsrDrvRecord record{};
        record.version = &version;
        UsrDrvSplitNames(&record);
        EXPECT_EQ(PageNames(record), c.names) << (c.text ? c.text : "(null)");
        // Splitting leaves no page name current.
        EXPECT_EQ(record.currentPageName, -1);
        // Reset drops the names, so the first slot is null again.
        UsrDrvReset(&record);
        EXPECT_EQ(record.pageNames[0], nullptr);
    }
    // A record without a version record splits to no names.
    UsrDrvRecord withoutVersion{};
    UsrDrvSplitNames(&withoutVersion);
    EXPECT_EQ(withoutVersion.pageNameCount, 0);
    EXPECT_EQ(withoutVersion.pageNames[0], nullptr);
}

TEST_F(DriverHostTest, ADriverWithoutAVersionRecordHasNoNames)
{
    // ffVersion answers with a null record; the load still succeeds and leaves the record with no
    // version and no names.
    HostDriver()->nullVersion = true;
    UsrDrvRecord* record = Load("full");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->version, nullptr);
    EXPECT_EQ(record->pageNameCount, 0);
    EXPECT_EQ(UsrDrvVersion(record), nullptr);
    UsrDrvUnload(record);
}

TEST(UserDrvMesgFund, ProgressMovesTheCurrentPageName)
{
    // With three names, 75% makes 2 current, 100% makes 3, 51% makes 0, and 50% or less leaves -1.
    // An INT32_MAX percentage still gives 3, an empty name list stays at -1, and only
    // VUI_MESSAGE_PROGRESS moves the name.
    struct Case
    {
        int32_t kind;
        int32_t percent;
        const char* names;
        int current;
    } cases[] = {
        {VUI_MESSAGE_PROGRESS, 75, "x\ny\nz", 2},
        {VUI_MESSAGE_PROGRESS, 100, "x\ny\nz", 3},
        {VUI_MESSAGE_PROGRESS, 51, "x\ny\nz", 0},
        {VUI_MESSAGE_PROGRESS, 50, "x\ny\nz", -1},
        {VUI_MESSAGE_PROGRESS, 10, "x\ny\nz", -1},
        {VUI_MESSAGE_PROGRESS, INT32_MAX, "x\ny\nz", 3},
        {VUI_MESSAGE_PROGRESS, 100, "", -1},
        {VUI_MESSAGE_ERROR, 100, "x\ny\nz", -1},
        {VUI_MESSAGE_TEXT, 100, "x\ny\nz", -1},
        {VUI_MESSAGE_RETRIEVING, 100, "x\ny\nz", -1},
        {7, 100, "x\ny\nz", -1},
    };
    for (const Case& c : cases)
    {
        FFVersionInfo version = {"d", c.names, "1", nullptr};
        UsrDrvRecord record{};
        record.version = &version;
        UsrDrvSplitNames(&record);
        VuiKernelMessage message{};
        message.driverRecord = &record;
        message.kind = c.kind;
        message.percent = c.percent;
        // The text is left unterminated, and the expectations must hold with it that way.
        std::memset(message.text, 'x', sizeof message.text); // unterminated
        UserDrvMesgFund(&message);
        EXPECT_EQ(record.currentPageName, c.current) << "kind " << c.kind << ", " << c.percent << "%";
        UsrDrvReset(&record);
    }
    // A message without a driver record, and a null message, are only required to return.
    VuiKernelMessage withoutRecord{};
    withoutRecord.percent = 100;
    UserDrvMesgFund(&withoutRecord);
    UserDrvMesgFund(nullptr);
}

TEST_F(DriverHostTest, AFailedLoadOfAClosedFolderLeavesTheBindingWithoutOne)
{
    // The kernel binding starts with its folder closed.
    CreateKern();
    CKern* kern = GetKern();
    kern->CloseFolder(0);
    ASSERT_EQ(kern->GetFolder(), nullptr);
    UsrDrvRecord* record = Load("full");

    // CallsOf collects the kernel calls made inside the function it is given.
    auto succeeded = CallsOf([&] { EXPECT_EQ(UsrDrvLoadImage(record, 0), FF_OK); });
    EXPECT_TRUE(succeeded.empty()) << "a load that went well asks nothing of the kernel";

    HostDriver()->statuses["ffLoad"] = FF_CORRUPT;
    // A failed ffLoad makes three kernel calls: it opens the folder, looks up the loaded file with
    // 0, then closes the folder with 1. The binding ends without a folder.
    auto failed = CallsOf([&] { EXPECT_EQ(UsrDrvLoadImage(record, 0), FF_CORRUPT); });
    EXPECT_EQ(Names(failed),
              (std::vector<std::string>{"vui_openFolder", "vui_findDocByName", "vui_closeFolder"}));
    EXPECT_NE(failed[1].find(std::string("\"") + kFile + "\", 0)"), std::string::npos) << failed[1];
    EXPECT_NE(failed[2].find(", 1)"), std::string::npos) << failed[2];
    EXPECT_EQ(kern->GetFolder(), nullptr) << "the binding holds no folder it no longer has";
    // The folder can still be opened after that round trip.
    EXPECT_TRUE(kern->OpenFolder());
    UsrDrvUnload(record);
}

TEST_F(DriverHostTest, ADriverWithoutFFIFaceIsAskedNothing)
{
    CreateKern();
    CFakeKernView view;
    GetKern()->SetActiveView(&view);
    UsrDrvRecord* record = Load("noiface");
    EXPECT_EQ(record->ffIFace, nullptr);
    // With no ffIFace entry, UsrDrvIFace answers FF_OK and makes no kernel calls.
    auto calls = CallsOf([&] { EXPECT_EQ(UsrDrvIFace(record), FF_OK); });
    EXPECT_TRUE(calls.empty());
    // Only the two load-time entries reached the driver.
    EXPECT_EQ(HostDriver()->calls.size(), 2u) << "ffVersion and ffInit only";
    UsrDrvUnload(record);
}

TEST_F(DriverHostTest, FFIFaceGetsTheActiveViewsDocumentAndFourFunctions)
{
    CreateKern();
    std::string sheet = Write("sheet.ktd", "ktd 1\npaper 0 0 11 8.5\npage\nimage vector\n");
    // The document is built inside a scope, so only its safe id outlives it; the view names the
    // document by that id.
    int safeId = 0;
    {
        CVuiDocumentPtr document = Build(sheet);
        ASSERT_NE(document, nullptr);
        safeId = document->GetDocSafeId();
    }
    // The live handle count before the call, compared after it to show that each handle went back.
    int live = StandInKernelLiveHandles();
    CFakeKernView view;
    view.safeId = safeId;
    GetKern()->SetActiveView(&view);
    char pageResult[VUI_PATH_SIZE] = {};
    int rendered = -1;
    int32_t got = 0;
    // Runs inside ffIFace with the record the driver was handed, calling the set, get and render
    // functions through it.
    HostDriver()->insideIFace = [&](void* handed)
    {
        auto* iface = static_cast<DrvIfaceRecord*>(handed);
        iface->setValue(iface->document, 42);
        got = iface->getValue(iface->document);
        rendered = iface->renderPage(iface->document, "/srv/memo.doc", 2, pageResult);
    };
    UsrDrvRecord* record = Load("full");
    EXPECT_EQ(UsrDrvIFace(record), FF_OK);
    // The host driver keeps the six words it was handed. They are a 1, the document pointer, then
    // the set, get, available and render functions in that order.
    const std::vector<intptr_t>& words = HostDriver()->iface;
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[0], 1);
    EXPECT_NE(words[1], 0);
    EXPECT_EQ(words[2], reinterpret_cast<intptr_t>(&DrvIfaceSetValue));
    EXPECT_EQ(words[3], reinterpret_cast<intptr_t>(&DrvIfaceGetValue));
    EXPECT_EQ(words[4], reinterpret_cast<intptr_t>(&DrvIfaceAvailable));
    EXPECT_EQ(words[5], reinterpret_cast<intptr_t>(&DrvIfaceRenderPage));
    EXPECT_EQ(StandInKernelLiveHandles(), live) << "the document is released after the call";
    EXPECT_EQ(view.driverValue, 42);
    EXPECT_EQ(got, 42);
    // RenderPage answered 1, and the render reached the view with its file name, page index and
    // result buffer.
    EXPECT_EQ(rendered, 1);
    ASSERT_EQ(view.rendered.size(), 1u);
    EXPECT_EQ(view.rendered[0].fileName, "/srv/memo.doc");
    EXPECT_EQ(view.rendered[0].pageIndex, 2);
    EXPECT_EQ(view.rendered[0].pageResult, pageResult);
    EXPECT_EQ(view.office, 1);

    // A view whose document the folder does not know gets an empty record.
    view.safeId = -1;
    // Without the callback, only the handed record is left to check.
    HostDriver()->insideIFace = nullptr;
    EXPECT_EQ(UsrDrvIFace(record), FF_OK);
    EXPECT_EQ(HostDriver()->iface, std::vector<intptr_t>(6, 0));

    // What ffIFace answers is the status; a failure ends the page names.
    HostDriver()->statuses["ffIFace"] = FF_NO_INTERFACE;
    // The status from ffIFace comes back unchanged, and a throw comes back as FF_EXCEPTION.
    EXPECT_EQ(UsrDrvIFace(record), FF_NO_INTERFACE);
    HostDriver()->throws.insert("ffIFace");
    EXPECT_EQ(UsrDrvIFace(record), FF_EXCEPTION);
    UsrDrvUnload(record);
    EXPECT_EQ(StandInKernelLiveHandles(), live);
}

TEST_F(DriverHostTest, ADriverKeepsTheDocumentOfTheViewThatLoadsItAndNamesThatViewWithIt)
{
    CreateKern();
    int safeIds[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        CVuiDocumentPtr document = Build(
            Write("sheet" + std::to_string(i) + ".ktd", "ktd 1\npaper 0 0 11 8.5\npage\nimage vector\n"));
        ASSERT_NE(document, nullptr);
        safeIds[i] = document->GetDocSafeId();
    }
    // The first view is made first and so is not the active view; each
    // loads a driver while it calls the kernel.
    CFakeKernView views[2];
    // Each view is added and made active in turn, so the second ends as the active view.
    for (int i = 0; i < 2; ++i)
    {
        views[i].safeId = safeIds[i];
        GetKern()->AddView(&views[i]);
        GetKern()->SetActiveView(&views[i]);
    }
    const int live = StandInKernelLiveHandles();
    UsrDrvRecord* record = Load("full");
    std::vector<intptr_t> handed[2];
    for (int i = 0; i < 2; ++i)
    {
        // Inside the scope the kernel is being called by views[i], so that view's document goes
        // into the record.
        CKernCallScope calling(GetKern(), &views[i]);
        ASSERT_EQ(UsrDrvIFace(record), FF_OK);
        handed[i] = HostDriver()->iface;
        ASSERT_EQ(handed[i].size(), 6u);
        ASSERT_NE(handed[i][1], 0);
    }
    UsrDrvUnload(record);
    EXPECT_NE(handed[0][1], handed[1][1]) << "each view has a document record of its own";
    EXPECT_EQ(StandInKernelLiveHandles(), live) << "the kernel handles go back after each call";

    // The drivers call back after ffIFace, as a driver that renders its
    // page in ffLoad does: each record names its own view.
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        // The words kept from each record are called after the unload, as a driver calling back
        // later would. Each record must still reach its own view.
        auto* document = reinterpret_cast<CVuiDocument*>(handed[i][1]);
        reinterpret_cast<DrvIfaceSetValueProc>(handed[i][2])(document, 10 + i);
        EXPECT_EQ(reinterpret_cast<DrvIfaceGetValueProc>(handed[i][3])(document), 10 + i);
        char pageResult[VUI_PATH_SIZE] = {};
        EXPECT_EQ(
            reinterpret_cast<DrvIfaceRenderPageProc>(handed[i][5])(document, "/srv/memo.doc", i, pageResult),
            1);
        EXPECT_EQ(views[i].driverValue, 10 + i);
        ASSERT_EQ(views[i].rendered.size(), 1u);
        EXPECT_EQ(views[i].rendered[0].pageIndex, i);
        EXPECT_EQ(views[i].office, 1);
    }

    // A pointer no view was handed, whatever it points to, is not read: the
    // call serves the active view.
    std::string notADocument = "not a document";
    // The active view is views[1], so the value lands there, while views[0] keeps the 10 it was
    // given.
    DrvIfaceSetValue(reinterpret_cast<CVuiDocument*>(&notADocument), 5);
    EXPECT_EQ(views[1].driverValue, 5);
    EXPECT_EQ(views[0].driverValue, 10);

    // A view that goes takes its record with it; the other's still names it.
    GetKern()->ViewDestroyed(&views[1]);
    DrvIfaceSetValue(reinterpret_cast<CVuiDocument*>(handed[0][1]), 7);
    EXPECT_EQ(views[0].driverValue, 7);
    GetKern()->ViewDestroyed(&views[0]);
}

TEST_F(DriverHostTest, TheInterfaceFunctionsNeedAViewWithAManager)
{
    // Three ways to lack a view with a markup-file manager: no binding, a binding with no active
    // view, and an active view without a manager.
    struct Case
    {
        const char* what;
        bool kern;
        bool view;
        bool manager;
    } cases[] = {
        {"no binding", false, false, false},
        {"no active view", true, false, false},
        {"a view without a markup-file manager", true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.kern)
            CreateKern();
        CFakeKernView view;
        view.manager = c.manager;
        view.driverValue = 9;
        if (c.view)
            GetKern()->SetActiveView(&view);
        // Each function is called with a null document, and the view's driverValue of 9 must stay.
        DrvIfaceSetValue(nullptr, 42);
        EXPECT_EQ(view.driverValue, 9);
        EXPECT_EQ(DrvIfaceGetValue(nullptr), 0);
        EXPECT_EQ(DrvIfaceRenderPage(nullptr, "/srv/memo.doc", 0, nullptr), 0);
        EXPECT_TRUE(view.rendered.empty());
        EXPECT_EQ(view.office, 0);
        // Available answers 1 even without a view.
        EXPECT_EQ(DrvIfaceAvailable(nullptr), 1);
        // Deleting the binding lets the next case start without one.
        DeleteKern();
    }
}

TEST_F(DriverHostTest, EveryCallIntoADriverStartsRoundingToNearest)
{
    CreateKern();
    // The driver changes the rounding mode inside its entries, and the test starts out rounding
    // down. To-nearest at every entry therefore shows the host set it before each call.
    HostDriver()->changeRounding = true;
    std::fesetround(FE_DOWNWARD);
    UsrDrvRecord* record = Load("full");
    FFImageHeader header{};
    int pages = 0;
    UsrDrvVersion(record);
    UsrDrvValid(record);
    UsrDrvPages(record, &pages);
    UsrDrvHeader(record, &header, 0);
    UsrDrvContext(record, 1);
    UsrDrvIFace(record);
    UsrDrvLoadImage(record, 0);
    UsrDrvUnload(record);
    CDirectDriver direct;
    direct.SetLibraryName(HostDriverPath("full"));
    ASSERT_TRUE(direct.Load());
    EXPECT_TRUE(direct.Run(kFile, &header));
    const std::vector<int>& rounding = HostDriver()->roundingAtEntry;
    // The 16 entries are ffVersion and ffInit at load, six from the wrappers, ffExit at unload,
    // and seven from Run. UsrDrvVersion adds none.
    EXPECT_EQ(rounding.size(), 16u);
    EXPECT_EQ(std::count(rounding.begin(), rounding.end(), FE_TONEAREST), std::ptrdiff_t(rounding.size()));
}

TEST_F(DriverHostTest, TheDirectLoaderNeedsTheNineEntryPoints)
{
    // Empty and missing names fail with no module kept. The library without ffLoad fails but keeps
    // its module until Unload. The library without ffIFace loads, so ffIFace is not required.
    struct Case
    {
        std::string library;
        bool loads;
        bool kept;
    } cases[] = {
        {"", false, false},
        {m_root.string() + "/libmissing.so", false, false},
        {HostDriverPath("noload"), false, true},
        {HostDriverPath("noiface"), true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.library);
        CDirectDriver driver;
        driver.SetLibraryName(c.library);
        EXPECT_EQ(driver.Load(), c.loads);
        EXPECT_EQ(driver.GetModule() != nullptr, c.kept) << "a library without them stays until Unload";
        driver.Unload();
        EXPECT_EQ(driver.GetModule(), nullptr);
        EXPECT_EQ(driver.GetLibraryName(), c.library) << "Unload keeps the name";
        if (!c.library.empty())
        {
            EXPECT_FALSE(LibraryLoaded(c.library));
        }
    }
    {
        // The driver is destroyed at the end of this scope without a call to Unload.
        CDirectDriver driver;
        driver.SetLibraryName(HostDriverPath("full"));
        ASSERT_TRUE(driver.Load());
    }
    EXPECT_FALSE(LibraryLoaded(HostDriverPath("full"))) << "the destructor unloads";
}

TEST_F(DriverHostTest, TheDirectLoaderRunsTheProtocolInOrder)
{
    // Run hands ffInit 1 and page index 0.
    std::string init = std::string("ffInit ") + kFile + " 1 0";
    std::vector<std::string> all = {
        init, "ffValid #1", "ffPages #1", "ffHeader #1 0", "ffContext #1 1", "ffLoad #1 0", "ffExit #1"};
    // A refusal or throw after ffInit still ends with ffExit. A failing ffExit makes Run fail
    // though every call was made. An ffInit that refuses gets no ffExit.
    struct Case
    {
        const char* what;
        std::function<void(HostDriverState&)> set;
        bool result;
        std::vector<std::string> calls;
    } cases[] = {
        {"every call answers 2", nullptr, true, all},
        {"ffValid refuses the file",
         [](HostDriverState& s) { s.statuses["ffValid"] = FF_NO_IMAGE; },
         false,
         {init, "ffValid #1", "ffExit #1"}},
        {"ffPages throws",
         [](HostDriverState& s) { s.throws.insert("ffPages"); },
         false,
         {init, "ffValid #1", "ffPages #1", "ffExit #1"}},
        {"ffExit fails", [](HostDriverState& s) { s.statuses["ffExit"] = FF_CORRUPT; }, false, all},
        // Without a context there is nothing to end.
        {"ffInit fails", [](HostDriverState& s) { s.statuses["ffInit"] = FF_CANNOT_OPEN; }, false, {init}},
        {"ffInit throws", [](HostDriverState& s) { s.throws.insert("ffInit"); }, false, {init, "ffExit #1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HostDriver()->Reset();
        if (c.set)
            c.set(*HostDriver());
        CDirectDriver driver;
        driver.SetLibraryName(HostDriverPath("full"));
        ASSERT_TRUE(driver.Load());
        FFImageHeader header{};
        EXPECT_EQ(driver.Run(kFile, &header), c.result);
        EXPECT_EQ(HostDriver()->calls, c.calls);
        // Whatever the outcome, no context is left alive.
        EXPECT_EQ(HostDriver()->liveContexts, 0);
    }
    // A driver with no library name that was never loaded fails Run without calling anything.
    CDirectDriver unnamed;
    FFImageHeader header{};
    HostDriver()->Reset();
    EXPECT_FALSE(unnamed.Run(kFile, &header));
    EXPECT_TRUE(HostDriver()->calls.empty());
}

} // namespace
