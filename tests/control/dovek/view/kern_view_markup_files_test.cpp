// The viewer window's markup commands as a container sees them: the events
// each road raises and what a cancel does, the prompts, what the kernel
// document is told, and markup that survives a save, a close and an open.

#include "view/kern_view_markup_files_testing.h"

#include "dialogs/layer_dialogs.h"

#include <descriptor_file.h>
#include <markup_document.h>
#include <standin_process.h>
#include <standin_resource.h>

#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace
{

using namespace kernviewtest;
using testing::ElementsAre;
using testing::IsEmpty;

using KernViewMarkupCommandsTest = KernViewMarkupFilesTest;

// Scripts the next run of the layer-name dialog, found by its IDD in the current module; it must
// be called before the code that shows the dialog.
void ScriptLayerNameDialog(std::vector<StandInStep> steps)
{
    StandInScriptDialog(StandInCurrentModule(), MAKEINTRESOURCEA(CLayerNameDialog::IDD), std::move(steps));
}

// Reads a dialog item's text into a 256-byte buffer, so longer texts come back cut short.
std::string DialogText(HWND dialog, int item)
{
    char text[256] = {};
    GetDlgItemTextA(dialog, item, text, sizeof text);
    return text;
}

// A failing write for the saves that must keep the old file.
ssize_t FailingWriter(int, const void*, size_t, off_t)
{
    // Fails like a write call would: errno is set to EIO and -1 is returned, so no bytes ever
    // reach the file.
    errno = EIO;
    return -1;
}

// ---- New ----

TEST_F(KernViewMarkupCommandsTest, NewMarkupRefusesWhileAnEditableMarkupIsOpen)
{
    // The fixture's NewMarkup leaves one editable markup open, which makes the second request
    // below the one that must be refused.
    OpenPage();
    NewMarkup();
    // The refusal raises no event at all, not even the pre event, and the editable layer count
    // stays at 1.
    EXPECT_FALSE(m_view->NewMarkup("L2", "bob"));
    EXPECT_THAT(Events(), IsEmpty());
    EXPECT_EQ(m_view->GetEditableLayerCount(), 1);
}

// With both names empty, NewMarkup shows the layer-name dialog filled with "Untitled" and the
// view's author; the script reads both items and then clicks OK.
TEST_F(KernViewMarkupCommandsTest, NewMarkupWithoutNamesAsksStartingFromUntitledAndTheAuthor)
{
    OpenPage();
    std::string shownLayer;
    std::string shownAuthor;
    ScriptLayerNameDialog({StandInCall(
                               [&](HWND dialog)
                               {
                                   shownLayer = DialogText(dialog, CLayerNameDialog::kLayerName);
                                   shownAuthor = DialogText(dialog, CLayerNameDialog::kAuthor);
                               }),
                           StandInClick(IDOK)});
    ASSERT_TRUE(m_view->NewMarkup("", ""));
    EXPECT_EQ(shownLayer, "Untitled");
    EXPECT_EQ(shownAuthor, kAuthor);
    EXPECT_THAT(Events(), ElementsAre("PreNewMarkup ann|Untitled", "NewMarkupCreated ann|Untitled"));

    // One editable document, its layer the author's and active, registered
    // as the kernel document's markup.
    std::string name;
    ASSERT_TRUE(files.GetEditableMarkupPath(name));
    // rfind with position 0 is a prefix test: the generated document name starts with "NewMarkup".
    EXPECT_EQ(name.rfind("NewMarkup", 0), 0u) << name;
    EXPECT_EQ(KernelMarkup(), name);
    EXPECT_THAT(Attached(), ElementsAre(name));
    EXPECT_EQ(m_view->GetActiveLayer(), 0);
    std::string layer;
    ASSERT_TRUE(m_view->GetEditableLayerInfo(0, layer));
    // Searching for ", " from index 5 skips the separator between author and name and cuts at the
    // next one, so only "author, name" is compared and whatever follows is ignored.
    EXPECT_EQ(layer.substr(0, layer.find(", ", 5)), "ann, Untitled");
    EXPECT_TRUE(files.HasEditableFile());
    // GetEditableMarkupInfo stays true while the markup has never been saved; the save tests below
    // see it turn false after a save.
    EXPECT_TRUE(m_view->GetEditableMarkupInfo()) << "never saved";
}

// The host's PreNewMarkup handler rewrites the author and the layer name; the pre event still
// shows the names that were asked for, while the creation event and the stored layer carry the
// host's names.
TEST_F(KernViewMarkupCommandsTest, TheHostsNamesInPreNewMarkupAreTheNewMarkups)
{
    OpenPage();
    events.editNew = [](std::string& author, std::string& layer)
    {
        author = "carl";
        layer = "Host";
    };
    ASSERT_TRUE(m_view->NewMarkup("L1", ""));
    EXPECT_THAT(Events(), ElementsAre("PreNewMarkup ann|L1", "NewMarkupCreated carl|Host"));
    // Only a container for GetLayer to fill; its initial values play no part.
    CLayerProp layer("", "", false, 0);
    bool visible = false;
    ASSERT_TRUE(Controller().GetLayer(0, 0, layer, visible));
    EXPECT_EQ(layer.m_author, "carl");
    EXPECT_EQ(layer.m_name, "Host");
}

// ---- Every road's events ----

TEST_F(KernViewMarkupCommandsTest, EachRoadRaisesItsPreEventFirstAndACancelStopsIt)
{
    // Each road has a setup that runs on a fresh page, the command itself, the prefixes of its pre
    // and post events, and a check that the command took effect.
    struct Case
    {
        const char* road;
        std::function<void()> setup;
        std::function<bool()> act;
        std::string pre;
        std::string post;
        std::function<bool()> done;
    };
    // The saved path is removed before every run, so exists() only reports a file written in that
    // run.
    const std::string saved = PathOf("saved.mrk");
    // Captured by reference: the setup writes the markup file, and the command that runs after it
    // reads the path.
    std::string editable;
    const std::vector<Case> cases = {
        {"new", [] {}, [&] { return m_view->NewMarkup("L1", ""); }, "PreNewMarkup", "NewMarkupCreated",
         [&] { return m_view->HasEditableMarkup(); }},
        {"open editable",
         [&] {
             // Writes a markup file with one layer that belongs to the view's author.
             editable = WriteMarkup("edit.mrk", {{kAuthor, "A"}});
         },
         [&] { return m_view->openMarkup(editable, true, 0); }, "PreOpenMarkup", "MarkupOpened",
         [&] { return m_view->HasEditableMarkup(); }},
        {"open for review",
         [&] {
             editable = WriteMarkup("review.mrk", {{"bob", "B"}});
         },
         [&] { return m_view->openMarkup(editable, false, 0); }, "PreOpenMarkup", "MarkupOpened",
         [&] { return m_view->HasReviewMarkup(); }},
        {"save to a path", [&] { NewMarkup(); }, [&] { return m_view->SaveMarkupTo(saved); }, "PreSaveMarkup",
         "MarkupSaved", [&] { return std::filesystem::exists(saved); }},
        {"save into its file",
         [&]
         {
             // ASSERT_TRUE inside a lambda only leaves the lambda, so a failure here still lets
             // the run go on to act.
             ASSERT_TRUE(m_view->openMarkup(WriteMarkup("own.mrk", {{kAuthor, "A"}}), true, 0));
             AddRectangle();
             // Cleared so that the rectangle's own log entries are not taken for events of the
             // save.
             log.clear();
         },
         [&] { return m_view->saveMarkup(); }, "PreSaveMarkup", "MarkupSaved",
         [&] { return !m_view->IsMarkupModified(); }},
        {"close", [&] { NewMarkup(); }, [&] { return m_view->CloseMarkup(0, 1, 0); }, "PreCloseMarkup",
         "MarkupClosed", [&] { return !m_view->HasMarkup(); }},
    };
    // Gives each run its own page file name, so no run reopens the page of the one before.
    int document = 0;
    for (const Case& c : cases)
        for (bool cancelled : {true, false})
        {
            SCOPED_TRACE(std::string(c.road) + (cancelled ? ", cancelled" : ""));
            events.cancel.clear();
            // A third argument of 0 closes without asking and drops any changes, so every run
            // starts with no markup.
            if (m_view != nullptr)
                m_view->CloseMarkup(0, 1, 0);
            std::filesystem::remove(saved);
            OpenPage(kVectorPage, "page" + std::to_string(++document) + ".ktd");
            c.setup();
            log.clear();
            if (cancelled)
                events.cancel.insert(c.pre);
            const bool result = c.act();
            const std::vector<std::string> seen = Events();
            ASSERT_FALSE(seen.empty());
            // rfind with position 0 tests that the first event starts with the road's pre event
            // name.
            EXPECT_EQ(seen.front().rfind(c.pre, 0), 0u) << seen.front();
            if (cancelled)
            {
                EXPECT_FALSE(result);
                // A cancelled road raises its pre event and nothing else, and returns false.
                EXPECT_EQ(seen.size(), 1u) << seen.back();
                EXPECT_FALSE(c.done());
            }
            else
            {
                EXPECT_TRUE(result);
                EXPECT_EQ(seen.back().rfind(c.post, 0), 0u) << seen.back();
                EXPECT_TRUE(c.done());
            }
            // No faults may be left recorded in the markup set by either outcome.
            EXPECT_THAT(SetFaults(), IsEmpty());
        }
}

// ---- Open ----

TEST_F(KernViewMarkupCommandsTest, AnEditableOpenWhileOneIsAttachedOnlyReportsTheOpen)
{
    OpenPage();
    const std::string first = WriteMarkup("first.mrk", {{kAuthor, "A"}});
    const std::string second = WriteMarkup("second.mrk", {{kAuthor, "B"}});
    ASSERT_TRUE(m_view->openMarkup(first, true, 0));
    log.clear();
    // Both an empty path and a second file, opened while an editable markup is attached, only
    // raise MarkupOpened with the path that was asked for; neither is read from disk, and the
    // attached list keeps the first markup only.
    for (const std::string& path : {std::string(), second})
    {
        SCOPED_TRACE(path);
        log.clear();
        StandInKernelRecordCalls(1);
        EXPECT_TRUE(m_view->openMarkup(path, true, 0));
        StandInKernelRecordCalls(0);
        EXPECT_THAT(Events(), ElementsAre("MarkupOpened " + path + " 10"));
        EXPECT_THAT(Attached(), ElementsAre(first)) << "attached once";
        for (int i = 0; i < StandInKernelCallCount(); ++i)
            EXPECT_EQ(std::string(StandInKernelCall(i)).find("fss_fopen"), std::string::npos)
                << StandInKernelCall(i);
    }
    // The second file never enters the set.
    EXPECT_FALSE(Set().Contains(second));
}

TEST_F(KernViewMarkupCommandsTest, AReviewOpenOfTheEditableMarkupsOwnFileIsRefused)
{
    OpenPage();
    const std::string path = WriteMarkup("own.mrk", {{kAuthor, "A"}});
    ASSERT_TRUE(m_view->openMarkup(path, true, 0));
    // An upper-case copy of the path: the refusal must match the editable markup's file whatever
    // the letter case.
    std::string upper = path;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Also once a cancelled close dropped the names it was opened under.
    for (bool namesDropped : {false, true})
    {
        SCOPED_TRACE(namesDropped ? "names dropped" : "names kept");
        if (namesDropped)
        {
            // A cancelled PreCloseMarkup makes the close fail, but the editable markup's names are
            // dropped all the same, which the failing GetEditableMarkupName then confirms.
            events.cancel = {"PreCloseMarkup"};
            EXPECT_FALSE(m_view->CloseMarkup(0, 1, -1));
            events.cancel.clear();
            std::string name;
            EXPECT_FALSE(files.GetEditableMarkupName(name));
        }
        for (const std::string& asked : {path, upper})
        {
            log.clear();
            // Clears the records so that BoxTexts and StandInMessageBoxes only hold this open's
            // box.
            StandInClearRecords();
            EXPECT_FALSE(m_view->openMarkup(asked, false, 0));
            EXPECT_THAT(BoxTexts(),
                        ElementsAre("You already opened this markup for editing. Please close it, "
                                    "before opening it for review."));
            // The refusal box is owned by the control's parent window, m_parent.
            EXPECT_EQ(StandInMessageBoxes().front().owner, m_parent) << "the control's window";
            EXPECT_THAT(Events(), IsEmpty());
            EXPECT_TRUE(m_view->HasEditableMarkup());
            EXPECT_FALSE(m_view->HasReviewMarkup());
        }
    }
}

TEST_F(KernViewMarkupCommandsTest, AReviewMarkupOpenedAfterTheEditableOneAttachesItself)
{
    OpenPage();
    const std::string editable = WriteMarkup("edit.mrk", {{kAuthor, "A"}});
    const std::string review = WriteMarkup("review.mrk", {{"bob", "B"}});
    const std::string another = WriteMarkup("another.mrk", {{"carl", "C"}});
    ASSERT_TRUE(m_view->openMarkup(editable, true, 0));
    ASSERT_TRUE(m_view->openMarkup(review, false, 0));
    // The editable markup is always kept last in the attached list; each review markup is placed
    // before it.
    EXPECT_THAT(Attached(), ElementsAre(review, editable)) << "the editable markup stays on top";
    ASSERT_TRUE(m_view->openMarkup(another, false, 0));
    EXPECT_THAT(Attached(), ElementsAre(review, another, editable));
    // Opened again, a review markup is not attached twice.
    ASSERT_TRUE(m_view->openMarkup(review, false, 0));
    EXPECT_THAT(Attached(), ElementsAre(review, another, editable));
    // The page's images list the document and the review files only; the editable markup is
    // registered as the kernel's markup instead.
    EXPECT_THAT(PageImages(), ElementsAre(m_documentPath, review, another));
    EXPECT_EQ(KernelMarkup(), editable);
    // Four entries: one entry for all layers, plus one for each of the three layers of the three
    // files.
    EXPECT_EQ(m_view->GetMarkupLayerCount(), 4) << "one entry for all, three layers";
}

// The page's extra image moves the indices, so attaching by position would pick the wrong
// document; the expectation shows the review attached by its name.
TEST_F(KernViewMarkupCommandsTest, AReviewMarkupIsAttachedByNameWhateverThePageHolds)
{
    // Two images on the page: the page's images and the set's documents
    // are not in step.
    OpenPage(std::string(kVectorPage) + "image vector\nline 1 1 2 2\n");
    ASSERT_EQ(PageImages().size(), 2u);
    const std::string editable = WriteMarkup("edit.mrk", {{kAuthor, "A"}});
    const std::string review = WriteMarkup("review.mrk", {{"bob", "B"}});
    ASSERT_TRUE(m_view->openMarkup(editable, true, 0));
    ASSERT_TRUE(m_view->openMarkup(review, false, 0));
    EXPECT_THAT(Attached(), ElementsAre(review, editable));
}

// A review open that fails leaves the kernel document's markup at the editable file, and a later
// successful review open still keeps the editable markup attached and in the set.
TEST_F(KernViewMarkupCommandsTest, AReviewThatCannotBeReadLeavesTheEditableMarkupRegistered)
{
    OpenPage();
    const std::string editable = WriteMarkup("edit.mrk", {{kAuthor, "A"}});
    ASSERT_TRUE(m_view->openMarkup(editable, true, 0));
    EXPECT_FALSE(m_view->openMarkup(PathOf("missing.mrk"), false, 0));
    EXPECT_EQ(KernelMarkup(), editable);
    // A later reconciliation keeps it.
    const std::string review = WriteMarkup("review.mrk", {{"bob", "B"}});
    ASSERT_TRUE(m_view->openMarkup(review, false, 0));
    EXPECT_THAT(Attached(), ElementsAre(review, editable));
    EXPECT_TRUE(Set().Contains(editable));
}

// A large review is drawn while it is read: its tool bar goes up first, so
// that the view has the size it is painted at, and the paint after takes
// what was drawn; a review that cannot be read takes its tool bar down again.
TEST_F(KernViewMarkupCommandsTest, ALargeReviewIsDrawnWhileItIsReadForThePaintAfter)
{
    // Counts the log entries that equal the given text exactly.
    const auto bars = [this](const char* what) { return std::count(log.begin(), log.end(), std::string(what)); };
    OpenPage();
    // Controller settings for this test; with them, a review with two layers is drawn as it is
    // read, and the first paint takes 40 of what was drawn.
    Controller().SetReadAheadBytes(0);
    Controller().SetLayerThreads(2);
    Controller().SetReadAheadFinishes(true);
    const std::string review = WriteMarkup("review.mrk", {{"bob", "B"}, {"carl", "C"}}, 20);
    ASSERT_TRUE(m_view->openMarkup(review, false, 0));
    EXPECT_EQ(bars("CreateMarkupToolBar"), 1);
    Paint();
    EXPECT_EQ(Controller().ReadAheadTaken(), 40U);
    Repaint();
    EXPECT_EQ(Controller().ReadAheadTaken(), 0U) << "only the first paint takes it";

    // A fresh page for the failing case, with the same settings except the one that lets the read
    // finish.
    OpenPage();
    Controller().SetReadAheadBytes(0);
    Controller().SetLayerThreads(2);
    const std::string text = Bytes(review);
    const std::string broken = PathOf("broken.mrk");
    // Keeps the first two thirds of the review's bytes and appends a record that is never closed,
    // so the read fails partway through the file; a 900-byte review, for example, keeps 600 bytes.
    std::ofstream(broken, std::ios::binary) << text.substr(0, text.size() * 2 / 3) << "< RECT < EXT 1 > > > >\n";
    EXPECT_FALSE(m_view->openMarkup(broken, false, 0));
    // The bar count comes from the new log: the failing open raises the tool bar once and takes it
    // down once, so no bar is left.
    EXPECT_EQ(bars("CreateMarkupToolBar"), 1);
    EXPECT_EQ(bars("DestroyMarkupToolBar"), 1);
    EXPECT_FALSE(events.HasMarkupToolBar());
    // The failed read shows exactly one message box.
    EXPECT_EQ(BoxTexts().size(), 1U);
    Repaint();
    // Nothing drawn by the failed read is left for the next paint to take.
    EXPECT_EQ(Controller().ReadAheadTaken(), 0U);
}

// An empty path opens the common Open dialog; a chosen file opens with both events, a cancel opens
// nothing, and a dialog failure shows the invalid-name box without raising any event.
TEST_F(KernViewMarkupCommandsTest, AnOpenWithoutAPathAsksForAMarkupFile)
{
    OpenPage();
    const std::string path = WriteMarkup("chosen.mrk", {{kAuthor, "A"}});
    struct Case
    {
        const char* what;
        std::vector<StandInStep> steps;
        bool opened;
        std::vector<std::string> boxes;
    };
    const std::vector<Case> cases = {
        {"chosen", {StandInPath(path)}, true, {}},
        {"cancelled", {StandInCancel()}, false, {}},
        {"failed",
         {StandInFail(CDERR_INITIALIZATION)},
         false,
         {"Selected name invalid.\n Operation canceled."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Closes whatever the previous case opened, dropping changes, so HasEditableMarkup
        // reflects only this case.
        m_view->CloseMarkup(0, 1, 0);
        log.clear();
        StandInClearRecords();
        StandInScriptCommonDialog(StandInCommonDialog::Open, c.steps);
        EXPECT_EQ(m_view->openMarkup("", true, 0), c.opened);
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(m_view->HasEditableMarkup(), c.opened);
        if (c.opened)
            EXPECT_THAT(Events(),
                        ElementsAre("PreOpenMarkup " + path + " 1", "MarkupOpened " + path + " 10"));
        else
            EXPECT_THAT(Events(), IsEmpty());
    }
}

// The host's PreOpenMarkup handler swaps the path and clears the editing flag: the other file is
// opened for review, and the file that was asked for is never read into the set.
TEST_F(KernViewMarkupCommandsTest, TheHostsPathAndFlagInPreOpenMarkupAreOpened)
{
    OpenPage();
    const std::string asked = WriteMarkup("asked.mrk", {{kAuthor, "A"}});
    const std::string instead = WriteMarkup("instead.mrk", {{"bob", "B"}});
    events.editOpen = [&](std::string& path, bool& editing)
    {
        path = instead;
        editing = false;
    };
    ASSERT_TRUE(m_view->openMarkup(asked, true, 0));
    EXPECT_THAT(Events(), ElementsAre("PreOpenMarkup " + asked + " 1", "MarkupOpened " + instead + " 00"));
    EXPECT_TRUE(m_view->HasReviewMarkup());
    EXPECT_FALSE(m_view->HasEditableMarkup());
    EXPECT_FALSE(Set().Contains(asked));
}

// A host that sets editing on a review open while an editable markup is attached gets a refusal
// after the pre event; the editable markup stays attached, keeps its one file descriptor, and
// still saves.
TEST_F(KernViewMarkupCommandsTest, AHostCannotMakeASecondMarkupEditable)
{
    OpenPage();
    const std::string editable = WriteMarkup("edit.mrk", {{kAuthor, "A"}});
    const std::string review = WriteMarkup("review.mrk", {{"bob", "B"}});
    ASSERT_TRUE(m_view->openMarkup(editable, true, 0));
    AddRectangle();
    log.clear();
    events.editOpen = [](std::string&, bool& editing) { editing = true; };
    EXPECT_FALSE(m_view->openMarkup(review, false, 0));
    EXPECT_THAT(Events(), ElementsAre("PreOpenMarkup " + review + " 0"));
    EXPECT_THAT(Attached(), ElementsAre(editable));
    EXPECT_EQ(OpenDescriptorsOf(editable), 1) << "its file is still the editable markup's";
    EXPECT_TRUE(m_view->saveMarkup());
    // Two entities: the one the file was written with, plus the added rectangle.
    EXPECT_EQ(EntitiesOfFile(editable).size(), 2u);
}

// ---- The author's own layer ----

TEST_F(KernViewMarkupCommandsTest, AnEditableOpenMakesOneOfTheAuthorsLayersActive)
{
    // Each case gives the file's layers, the scripted answers of the editable-layers dialog, the
    // layer-name dialog steps, and how many messages, dialog runs and layers are expected, along
    // with the layer that ends up active.
    struct Case
    {
        const char* what;
        std::vector<LayerOf> layers;
        // Each run of the editable-layers dialog takes the next step and returns its result.
        std::vector<std::function<INT_PTR(CKernView&)>> steps;
        std::vector<StandInStep> nameDialog;
        int messages;
        int dialogRuns;
        std::string activeLayer; // "author, name"
        int layerCount;
    };
    // Returns OK without changing the active layer, so the own-layer check fails again and the
    // dialog is shown once more.
    const auto unchanged = [](CKernView&) -> INT_PTR { return IDOK; };
    const auto activateSecond = [](CKernView& view) -> INT_PTR
    {
        EXPECT_TRUE(view.SetActiveLayer(1));
        return IDOK;
    };
    // The author's own layer already active asks nothing; an active foreign layer brings the
    // message and the dialog back until an own layer is active; a dialog without steps runs once;
    // a file with no own layer gets a new layer through the name dialog, named "Untitled" when
    // that dialog is escaped.
    const std::vector<Case> cases = {
        {"the active layer is the author's",
         {{kAuthor, "Mine"}, {"bob", "His"}},
         {},
         {},
         0,
         0,
         "ann, Mine",
         2},
        {"asked until an own layer is active",
         {{"bob", "His"}, {kAuthor, "Mine"}},
         {unchanged, activateSecond},
         {},
         2,
         2,
         "ann, Mine",
         2},
        {"a dialog that cannot run", {{"bob", "His"}, {kAuthor, "Mine"}}, {}, {}, 1, 1, "ann, Mine", 2},
        {"no layer of the author's: named",
         {{"bob", "His"}},
         {},
         {StandInType(CLayerNameDialog::kLayerName, "Fresh"), StandInClick(IDOK)},
         0,
         0,
         "ann, Fresh",
         2},
        {"no layer of the author's: the name closed",
         {{"bob", "His"}},
         {},
         {StandInEscape()},
         0,
         0,
         "ann, Untitled",
         2},
    };
    int file = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (m_view != nullptr)
            m_view->CloseMarkup(0, 1, 0);
        OpenPage(kVectorPage, "page" + std::to_string(++file) + ".ktd");
        const std::string path = WriteMarkup("layers" + std::to_string(file) + ".mrk", c.layers);
        StandInClearRecords();
        // Copied into the fixture's queue; the check at the end of the loop requires every step to
        // have been used.
        scripted.layerSteps.assign(c.steps.begin(), c.steps.end());
        if (!c.nameDialog.empty())
            ScriptLayerNameDialog(c.nameDialog);
        ASSERT_TRUE(m_view->openMarkup(path, true, 0));
        EXPECT_EQ(static_cast<int>(Matching(log, "EditableLayersDialog").size()), c.dialogRuns);
        int messages = 0;
        for (const std::string& text : BoxTexts())
            messages += text == "MUST SET EDITABLE MARKUP LAYER" ? 1 : 0;
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(m_view->GetEditableLayerCount(), c.layerCount);
        std::string active;
        ASSERT_TRUE(m_view->GetEditableLayerInfo(m_view->GetActiveLayer(), active));
        EXPECT_EQ(active.substr(0, c.activeLayer.size()), c.activeLayer);
        EXPECT_TRUE(scripted.layerSteps.empty());
    }
}

// ---- Save ----

TEST_F(KernViewMarkupCommandsTest, SavingANeverSavedMarkupGoesTheSaveAsRoad)
{
    // Saving a markup that was never saved shows the Save dialog titled "Save Markup File As"; a
    // chosen path saves it and registers it, while a cancel raises no event and leaves it never
    // saved.
    struct Case
    {
        const char* what;
        bool chosen;
        bool saved;
    };
    const std::string path = PathOf("chosen.mrk");
    for (const Case& c : {Case{"chosen", true, true}, Case{"cancelled", false, false}})
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        OpenPage();
        NewMarkup();
        std::string title;
        // The first step reads the dialog's title before the path or cancel step answers it.
        std::vector<StandInStep> steps = {StandInCall(
            [&](HWND dialog)
            {
                char text[128] = {};
                GetWindowTextA(dialog, text, sizeof text);
                title = text;
            })};
        steps.push_back(c.chosen ? StandInPath(path) : StandInCancel());
        StandInScriptCommonDialog(StandInCommonDialog::Save, steps);
        EXPECT_EQ(m_view->saveMarkup(), c.saved);
        EXPECT_EQ(title, "Save Markup File As");
        EXPECT_EQ(std::filesystem::exists(path), c.saved);
        if (c.saved)
        {
            EXPECT_THAT(Events(), ElementsAre("PreSaveMarkup " + path, "MarkupSaved " + path));
            EXPECT_FALSE(m_view->GetEditableMarkupInfo()) << "saved now";
            EXPECT_EQ(KernelMarkup(), path);
            std::string name;
            EXPECT_TRUE(files.GetEditableMarkupName(name));
            EXPECT_EQ(name, path);
        }
        else
        {
            EXPECT_THAT(Events(), IsEmpty());
            EXPECT_TRUE(m_view->GetEditableMarkupInfo());
        }
        // Closes without saving, so the next case opens a new markup on a clean view.
        m_view->CloseMarkup(0, 1, 0);
    }
}

// A name with the txt extension is refused only after PreSaveMarkup has been raised; the failure
// box is owned by m_parent, and no file is written.
TEST_F(KernViewMarkupCommandsTest, SaveAsUnderATxtNameFailsAfterPreSaveMarkup)
{
    OpenPage();
    NewMarkup();
    const std::string path = PathOf("notes.txt");
    EXPECT_FALSE(m_view->saveMarkupAs(path));
    EXPECT_THAT(Events(), ElementsAre("PreSaveMarkup " + path));
    EXPECT_THAT(BoxTexts(), ElementsAre("Can't save markup.\n"));
    EXPECT_EQ(StandInMessageBoxes().front().owner, m_parent);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(m_view->GetEditableMarkupInfo()) << "still never saved";
}

// The host's PreSaveMarkup handler rewrites the name: the file is written under the host's name
// only, and MarkupSaved reports that name.
TEST_F(KernViewMarkupCommandsTest, TheHostsNameInPreSaveMarkupIsTheFileWritten)
{
    OpenPage();
    NewMarkup();
    const std::string asked = PathOf("asked.mrk");
    const std::string instead = PathOf("instead.mrk");
    events.editSave = [&](std::string& name) { name = instead; };
    ASSERT_TRUE(m_view->SaveMarkupTo(asked));
    EXPECT_THAT(Events(), ElementsAre("PreSaveMarkup " + asked, "MarkupSaved " + instead));
    EXPECT_FALSE(std::filesystem::exists(asked));
    EXPECT_TRUE(std::filesystem::exists(instead));
}

// ---- Close ----

TEST_F(KernViewMarkupCommandsTest, ClosingAnUnmodifiedMarkupAsksNothingAndUnregistersIt)
{
    // A close with -1 asks only when there are changes; the trailing digit of PreCloseMarkup is 0
    // here and 1 in the modified cases below.
    OpenPage();
    const std::string path = WriteMarkup("plain.mrk", {{kAuthor, "A"}});
    ASSERT_TRUE(m_view->openMarkup(path, true, 0));
    EXPECT_EQ(KernelMarkup(), path);
    // The open editable markup holds one descriptor on its file; the close must release it.
    EXPECT_EQ(OpenDescriptorsOf(path), 1);
    log.clear();
    StandInClearRecords();
    EXPECT_TRUE(m_view->CloseMarkup(0, 1, -1));
    EXPECT_THAT(BoxTexts(), IsEmpty());
    EXPECT_THAT(Events(), ElementsAre("PreCloseMarkup 0", "MarkupClosed"));
    EXPECT_EQ(KernelMarkup(), "");
    EXPECT_FALSE(Set().Contains(path));
    EXPECT_FALSE(m_view->HasMarkup());
    EXPECT_FALSE(files.HasEditableFile());
    EXPECT_EQ(OpenDescriptorsOf(path), 0);
    EXPECT_THAT(Matching(log, "DestroyMarkupToolBar"), ElementsAre("DestroyMarkupToolBar"));
}

// Closing a review markup detaches it but keeps it among the page's images, so a later open
// attaches it again without reading its file.
TEST_F(KernViewMarkupCommandsTest, ClosingAReviewMarkupKeepsItListedWithTheDocument)
{
    OpenPage();
    const std::string review = WriteMarkup("review.mrk", {{"bob", "B"}});
    ASSERT_TRUE(m_view->openMarkup(review, false, 0));
    EXPECT_TRUE(m_view->CloseMarkup(0, 1, -1));
    EXPECT_THAT(Attached(), IsEmpty());
    EXPECT_THAT(PageImages(), ElementsAre(m_documentPath, review));
    // Opened again it is attached again, not read again.
    StandInKernelRecordCalls(1);
    ASSERT_TRUE(m_view->openMarkup(review, false, 0));
    StandInKernelRecordCalls(0);
    EXPECT_THAT(Attached(), ElementsAre(review));
    for (int i = 0; i < StandInKernelCallCount(); ++i)
        EXPECT_EQ(std::string(StandInKernelCall(i)).find("fss_fopen"), std::string::npos)
            << StandInKernelCall(i);
}

// Discarding the changes of a markup that has a file reads that file again, with mode r+, so that
// a document shared with another set matches the file and is no longer modified.
TEST_F(KernViewMarkupCommandsTest, DiscardingTheChangesOfAMarkupWithAFileReadsItAgain)
{
    OpenPage();
    const std::string path = WriteMarkup("discard.mrk", {{kAuthor, "A"}});
    ASSERT_TRUE(m_view->openMarkup(path, true, 0));
    // Another window of the process holds the same document.
    CMarkupSet other;
    CMarkupDocument* shared = other.Open(path, 1, nullptr);
    ASSERT_EQ(shared, Set().Find(path));
    AddRectangle();
    ASSERT_TRUE(m_view->IsMarkupModified());
    ASSERT_EQ(EntitiesOf(*shared).size(), 2u);
    log.clear();
    StandInClearRecords();
    StandInKernelRecordCalls(1);
    EXPECT_TRUE(m_view->CloseMarkup(0, 1, 0));
    StandInKernelRecordCalls(0);
    EXPECT_THAT(BoxTexts(), IsEmpty());
    EXPECT_THAT(Events(), ElementsAre("PreCloseMarkup 1", "MarkupClosed"));
    // Difference returns an empty string when both entity lists match.
    EXPECT_EQ(Difference(EntitiesOfFile(path), EntitiesOf(*shared)), "");
    EXPECT_FALSE(shared->IsModified());
    EXPECT_FALSE(Set().Contains(path));
    bool read = false;
    for (int i = 0; i < StandInKernelCallCount(); ++i)
        read = read || std::string(StandInKernelCall(i)) == "fss_fopen(\"" + path + "\", \"r+\")";
    EXPECT_TRUE(read);
    EXPECT_EQ(OpenDescriptorsOf(path), 0);
}

// The second CloseMarkup argument picks the buttons, 1 for yes-no-cancel and 0 for yes-no; a
// cancel is taken as no while the control is being destroyed.
TEST_F(KernViewMarkupCommandsTest, TheSavePromptsAnswersDecideTheClose)
{
    struct Case
    {
        const char* what;
        int promptKind;
        int answer;
        bool destroying;
        bool result;
        bool closed;
        int entitiesInFile;
    };
    const std::vector<Case> cases = {
        {"yes saves", 1, IDYES, false, true, true, 2},
        {"no discards", 1, IDNO, false, true, true, 1},
        {"the user's cancel keeps the markup", 1, IDCANCEL, false, false, false, 1},
        {"a cancel while the control goes is a no", 1, IDCANCEL, true, true, true, 1},
        {"yes and no only", 0, IDNO, false, true, true, 1},
    };
    int file = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        events.destroying = false;
        if (m_view != nullptr)
            m_view->CloseMarkup(0, 1, 0);
        OpenPage(kVectorPage, "page" + std::to_string(++file) + ".ktd");
        const std::string path = WriteMarkup("prompt" + std::to_string(file) + ".mrk", {{kAuthor, "A"}});
        ASSERT_TRUE(m_view->openMarkup(path, true, 0));
        AddRectangle();
        // Adds a second name for the markup; it must survive only when the markup stays open.
        files.AddMarkupName(path, "https://example.com/" + std::to_string(file) + ".mrk");
        log.clear();
        StandInClearRecords();
        events.destroying = c.destroying;
        // Queues the answer for the next message box, which is the save prompt.
        StandInQueueMessageBoxAnswer(c.answer);
        EXPECT_EQ(m_view->CloseMarkup(0, c.promptKind, -1), c.result);
        ASSERT_EQ(StandInMessageBoxes().size(), 1u);
        const StandInMessageBoxRecord& box = StandInMessageBoxes().front();
        EXPECT_EQ(box.text, "Would you like to save the markup for\n " + m_documentPath + "?");
        EXPECT_EQ(box.caption, "KeplanX Control");
        // MB_TYPEMASK keeps only the button bits of the box type.
        EXPECT_EQ(box.type & MB_TYPEMASK, UINT(c.promptKind == 1 ? MB_YESNOCANCEL : MB_YESNO));
        EXPECT_EQ(box.type & (MB_ICONQUESTION | MB_TASKMODAL | MB_SETFOREGROUND),
                  UINT(MB_ICONQUESTION | MB_TASKMODAL | MB_SETFOREGROUND));
        // The save prompt is owned by the view's window, unlike the open refusal, which is owned
        // by m_parent.
        EXPECT_EQ(box.owner, m_view->m_hWnd);
        EXPECT_EQ(Events().back() == "MarkupClosed", c.closed) << "only when the markup closed";
        std::string name;
        EXPECT_EQ(files.GetEditableMarkupName(name), !c.closed) << "a markup that stays keeps its names";
        EXPECT_EQ(m_view->HasEditableMarkup(), !c.closed);
        EXPECT_EQ(KernelMarkup(), c.closed ? "" : path);
        EXPECT_EQ(EntitiesOfFile(path).size(), static_cast<size_t>(c.entitiesInFile));
        // A markup the cancel kept open still saves into its own file, giving 2 entities.
        if (!c.closed)
        {
            // The markup stays open and still saves into its own file.
            events.destroying = false;
            EXPECT_TRUE(m_view->saveMarkup());
            EXPECT_EQ(EntitiesOfFile(path).size(), 2u);
        }
    }
    events.destroying = false;
}

// The names of the page and the review hold bytes beyond ASCII, and every box must show those
// bytes exactly as the paths were given.
TEST_F(KernViewMarkupCommandsTest, PathsInMessagesAreInTheSystemCodePage)
{
    OpenPage(kVectorPage, "Pl\xE4ne.ktd");
    NewMarkup();
    AddRectangle();
    const std::string review = PathOf("R\xFC"
                                      "ckblick.mrk");
    // Adds a page image for a review file that does not exist; syncing then tries to open it and
    // shows the two failure boxes before the save prompt.
    ASSERT_TRUE(AddPageImage(review));
    StandInClearRecords();
    files.SyncMarkupsWithDocument();
    // The answer for the save prompt, which comes after the two failure boxes.
    StandInQueueMessageBoxAnswer(IDNO);
    EXPECT_TRUE(m_view->CloseMarkup(0, 1, -1));
    EXPECT_THAT(BoxTexts(),
                ElementsAre("Unable to open markup file.",
                            "Unable to open the file \"" + m_root.string() +
                                "/R\xFC"
                                "ckblick.mrk\".",
                            "Would you like to save the markup for\n " + m_root.string() + "/Pl\xE4ne.ktd?"));
}

// A cancelled PreCloseMarkup keeps the markup and raises only that one event; while the control is
// being destroyed, the close goes through all the same and raises MarkupClosed as well.
TEST_F(KernViewMarkupCommandsTest, ACancelledPreCloseMarkupKeepsTheMarkupUnlessTheControlGoes)
{
    for (bool destroying : {false, true})
    {
        SCOPED_TRACE(destroying ? "destroying" : "not destroying");
        events.cancel.clear();
        events.destroying = false;
        if (m_view != nullptr)
            m_view->CloseMarkup(0, 1, 0);
        OpenPage(kVectorPage, destroying ? "a.ktd" : "b.ktd");
        NewMarkup();
        events.cancel = {"PreCloseMarkup"};
        events.destroying = destroying;
        EXPECT_EQ(m_view->CloseMarkup(0, 1, -1), destroying);
        EXPECT_EQ(m_view->HasEditableMarkup(), !destroying);
        EXPECT_EQ(Events().size(), destroying ? 2u : 1u);
    }
    events.cancel.clear();
    events.destroying = false;
}

// A third argument of 1 saves without asking; since the markup was never saved, the Save dialog
// gives the path, and the save events come between the close's events.
TEST_F(KernViewMarkupCommandsTest, YesOnANeverSavedMarkupSavesItAsAndCloses)
{
    OpenPage();
    NewMarkup();
    AddRectangle();
    const std::string path = PathOf("asked.mrk");
    StandInScriptCommonDialog(StandInCommonDialog::Save, {StandInPath(path)});
    EXPECT_TRUE(m_view->CloseMarkup(0, 1, 1));
    EXPECT_THAT(Events(), ElementsAre("PreCloseMarkup 1", "PreSaveMarkup " + path, "MarkupSaved " + path,
                                      "MarkupClosed"));
    // One entity: the new markup holds only the added rectangle.
    EXPECT_EQ(EntitiesOfFile(path).size(), 1u);
    EXPECT_FALSE(m_view->HasMarkup());
    EXPECT_EQ(KernelMarkup(), "");
    EXPECT_EQ(OpenDescriptorsOf(path), 0);
}

// ---- Files ----

TEST_F(KernViewMarkupCommandsTest, ANewMarkupSurvivesSaveCloseAndOpen)
{
    // Draws a line through the controller's mouse calls: press, a move with the button down, then
    // release.
    OpenPage();
    NewMarkup();
    m_view->SelectTool(ID_LINE_TOOL);
    Controller().OnLButtonDown(60, 60);
    Controller().OnMouseMove(200, 150, true);
    Controller().OnLButtonUp(200, 150);
    std::string name;
    ASSERT_TRUE(files.GetEditableMarkupPath(name));
    CMarkupPage& page = *Set().Find(name)->GetPage(0);
    ASSERT_EQ(page.Entities().size(), 1u);
    // The files keep no text height for a line: it reads back as the
    // record's default.
    page.Entities().front()->Properties().SetTextHeight(CVectEntityProp().TextHeight());
    const std::vector<CEntityState> drawn = EntitiesOf(*Set().Find(name));
    ASSERT_EQ(drawn.size(), 1u);

    const std::string path = PathOf("drawn.mrk");
    ASSERT_TRUE(m_view->SaveMarkupTo(path));
    EXPECT_FALSE(m_view->IsMarkupModified());
    StandInClearRecords();
    ASSERT_TRUE(m_view->CloseMarkup(0, 1, -1));
    EXPECT_THAT(BoxTexts(), IsEmpty()) << "saved, so nothing to ask";
    EXPECT_FALSE(Set().Contains(path));

    ASSERT_TRUE(m_view->openMarkup(path, true, 0));
    // The reopened document's entities must match the snapshot taken before the save.
    EXPECT_EQ(Difference(drawn, EntitiesOf(*Set().Find(path))), "");
    EXPECT_THAT(SetFaults(), IsEmpty());
    EXPECT_EQ(KernelMarkup(), path);
}

// A line drawn on a new markup, after a markup with a selected line was closed without saving, is
// written to the new file.
TEST_F(KernViewMarkupCommandsTest, ALineDrawnOnANewMarkupAfterADiscardedOneIsSaved)
{
    OpenPage();
    // A markup with a file, read again when its changes are discarded.
    ASSERT_TRUE(m_view->openMarkup(WriteMarkup("discarded.mrk", {{kAuthor, "A"}}), true, 0));
    auto drawLine = [&]
    {
        m_view->SelectTool(ID_LINE_TOOL);
        Controller().OnLButtonDown(60, 60);
        Controller().OnMouseMove(200, 150, true);
        Controller().OnLButtonUp(200, 150);
    };
    drawLine();
    // The line selected, then the markup closed without saving.
    m_view->SelectTool(ID_SELECT_TOOL);
    Controller().OnLButtonDown(130, 105);
    Controller().OnLButtonUp(130, 105);
    ASSERT_EQ(Controller().SelectionCount(), 1);
    ASSERT_TRUE(m_view->CloseMarkup(0, 1, 0));
    ASSERT_FALSE(m_view->HasMarkup());

    NewMarkup();
    drawLine();
    const std::string path = PathOf("after-discard.mrk");
    ASSERT_TRUE(m_view->SaveMarkupTo(path));
    const std::vector<CEntityState> saved = EntitiesOfFile(path);
    ASSERT_EQ(saved.size(), 1u);
    const std::string text = Bytes(path);
    // The saved text holds a LINE record, so the line reached the file as a line.
    EXPECT_NE(text.find("< LINE "), std::string::npos) << text;
}

// Every tool has worked on the markup's page before it closes; none keeps
// that page, whether the markup was unchanged, read again from its file or
// saved, and the line tool draws into the next markup.
TEST_F(KernViewMarkupCommandsTest, NoToolKeepsAPageOfAClosedMarkup)
{
    // Every tool the test selects; each must be tied to the editable page while it is open, and to
    // no page after the close.
    const int tools[] = {ID_SELECT_TOOL, ID_ELLIPSE_TOOL, ID_RECTANGLE_TOOL, ID_ARC_TOOL, ID_CHANGEMARK_TOOL,
                         ID_CLOUD_TOOL,  ID_TEXT_TOOL,    ID_PAN_TOOL,       ID_LINE_TOOL};
    // Three closes: unchanged, changed and discarded with save 0, and changed and saved with save
    // 1.
    const struct
    {
        const char* what;
        bool changed;
        int save;
    } closes[] = {{"unchanged", false, 0}, {"changes discarded, read again", true, 0}, {"saved", true, 1}};
    OpenPage();
    int file = 0;
    for (const auto& close : closes)
    {
        SCOPED_TRACE(close.what);
        ASSERT_TRUE(m_view->openMarkup(WriteMarkup("closed" + std::to_string(++file) + ".mrk", {{kAuthor, "A"}}),
                                       true, 0));
        CMarkupPage* page = Controller().EditablePage();
        ASSERT_NE(page, nullptr);
        for (int command : tools)
        {
            m_view->SelectTool(command);
            ASSERT_EQ(m_view->GetToolForCommand(command)->Document(), page) << command;
        }
        if (close.changed)
            AddRectangle();
        ASSERT_TRUE(m_view->CloseMarkup(0, 1, close.save));
        for (int command : tools)
            EXPECT_EQ(m_view->GetToolForCommand(command)->Document(), nullptr) << command;
        // After the close, the tool for command 0 holds no page either and becomes the
        // controller's current tool.
        EXPECT_EQ(m_view->GetToolForCommand(0)->Document(), nullptr);
        EXPECT_EQ(Controller().CurrentTool(), m_view->GetToolForCommand(0));
    }
    // A new markup's page is what the line tool gets when it is selected next.
    NewMarkup();
    m_view->SelectTool(ID_LINE_TOOL);
    EXPECT_EQ(m_view->GetToolForCommand(ID_LINE_TOOL)->Document(), Controller().EditablePage());
}

// A second save of a shorter document must truncate the file, so no bytes of the longer save are
// left at its end.
TEST_F(KernViewMarkupCommandsTest, ASecondSaveOfAShorterMarkupLeavesExactlyItsBytes)
{
    OpenPage();
    NewMarkup();
    for (double at : {0.1, 0.3, 0.5})
        AddRectangle(at);
    const std::string path = PathOf("shorter.mrk");
    ASSERT_TRUE(m_view->SaveMarkupTo(path));
    const std::string longer = Bytes(path);
    CMarkupDocument& document = *Set().Find(path);
    // Written gives the bytes the document would write, so the file must match them exactly.
    EXPECT_EQ(longer, Written(document));

    // Marks every entity but the first as deleted, then sets the document modified so that
    // saveMarkup writes it.
    for (const auto& entity : document.GetPage(0)->Entities())
        if (&entity != &document.GetPage(0)->Entities().front())
            entity->SetDeleted(true);
    document.SetModified(true);
    ASSERT_TRUE(m_view->saveMarkup());
    const std::string shorter = Bytes(path);
    EXPECT_LT(shorter.size(), longer.size());
    EXPECT_EQ(shorter, Written(document));
    EXPECT_EQ(EntitiesOfFile(path).size(), 1u);
}

// A save that fails, either through the file-size limit or through a failing write, shows a box,
// raises only the pre event, leaves the old bytes as they were and keeps the markup modified.
TEST_F(KernViewMarkupCommandsTest, ASaveThatCannotBeWrittenLeavesTheOldFileWhole)
{
    struct Case
    {
        const char* what;
        std::function<void()> stop;
        std::function<void()> restore;
    };
    // Saves the current file-size limit so that restore can put it back exactly.
    rlimit limit = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit original = limit;
    std::string old;
    const std::vector<Case> cases = {
        {"the file-size limit",
         [&]
         {
             // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending
             // the process.
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = original;
             // The limit sits 64 bytes above the old file, which the 40 extra rectangles go past;
             // an old file of 500 bytes gives a limit of 564.
             small.rlim_cur = old.size() + 64;
             ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
         },
         [&]
         {
             setrlimit(RLIMIT_FSIZE, &original);
             std::signal(SIGXFSZ, SIG_DFL);
         }},
        {"a failing write", [] { SetDescriptorWriter(FailingWriter); }, [] { SetDescriptorWriter(nullptr); }},
    };
    int file = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (m_view != nullptr)
            m_view->CloseMarkup(0, 1, 0);
        OpenPage(kVectorPage, "page" + std::to_string(++file) + ".ktd");
        NewMarkup();
        AddRectangle();
        const std::string path = PathOf("whole" + std::to_string(file) + ".mrk");
        ASSERT_TRUE(m_view->SaveMarkupTo(path));
        // Captured by reference, so the size-limit case reads this run's old size when stop runs.
        old = Bytes(path);
        // Forty more rectangles, at 0.00 to 0.39, make the next save larger than the first.
        for (int i = 0; i < 40; ++i)
            AddRectangle(0.01 * i);
        log.clear();
        StandInClearRecords();
        c.stop();
        const bool saved = m_view->saveMarkup();
        // Restore runs before any expectation, so a failed check cannot leave the limit or the
        // writer in place.
        c.restore();
        EXPECT_FALSE(saved);
        EXPECT_THAT(BoxTexts(), ElementsAre("Can't save markup.\n"));
        EXPECT_THAT(Events(), ElementsAre("PreSaveMarkup " + path));
        EXPECT_EQ(Bytes(path), old);
        EXPECT_TRUE(m_view->IsMarkupModified());
        // Once it can be written, the same markup saves.
        EXPECT_TRUE(m_view->saveMarkup());
        // 41 entities: the first rectangle plus the forty added after it.
        EXPECT_EQ(EntitiesOfFile(path).size(), 41u);
    }
}

TEST_F(KernViewMarkupCommandsTest, ANameBeyondAsciiSavesUnderItsOwnNameAndOpensUnchanged)
{
    struct Case
    {
        const char* name;   // as the system has it (windows-1252)
        const char* onDisk; // as the file system has it
        bool before;        // a file of that name is there before the save
    };
    const Case cases[] = {
        // The code page's letters are UTF-8 on disk.
        {"Zeichnung \xC4nderung \x80.mrk", "Zeichnung \xC3\x84nderung \xE2\x82\xAC.mrk", false},
        // A run holding a character the code page lacks stays as it came,
        // the next run (after the blank) is the code page's.
        {"\xE5\x9B\xB3\xE9\x9D\xA2 \xE4.mrk", "\xE5\x9B\xB3\xE9\x9D\xA2 \xC3\xA4.mrk", false},
        // A name an older build stored as the code page's bytes is found.
        {"alt \xE4.mrk", "alt \xE4.mrk", true},
    };
    OpenPage();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.onDisk);
        const std::string path = PathOf(c.name);
        const std::string file = PathOf(c.onDisk);
        // An empty file already under the stored name: the save must write into that file rather
        // than make another.
        if (c.before)
            std::ofstream(file).close();
        NewMarkup();
        AddRectangle();
        ASSERT_TRUE(m_view->SaveMarkupTo(path));
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(EntitiesOfFile(file).size(), 1u);
        ASSERT_TRUE(m_view->CloseMarkup(0, 1, -1));
        log.clear();
        ASSERT_TRUE(m_view->openMarkup(path, true, 0));
        // Reopened under the name it was saved with, the events report that same name.
        EXPECT_THAT(Events(), ElementsAre("PreOpenMarkup " + path + " 1", "MarkupOpened " + path + " 10"));
        ASSERT_TRUE(m_view->CloseMarkup(0, 1, -1));
    }
    // Nothing else was made: each file under its one name.
    size_t files = 0;
    // Counts the markup files in the test folder; there must be one per case and no more.
    for (const auto& entry : std::filesystem::directory_iterator(PathOf("")))
        files += entry.path().extension() == ".mrk";
    EXPECT_EQ(files, std::size(cases));
}

} // namespace
