// The control's markup-file manager under a viewer window: new markups and
// their cookies, opening files for review and for editing, the editable
// markup's file across saves, the names it was opened under, and the
// reconciliation of the set with the kernel document.

#include "view/kern_view_markup_files_testing.h"

#include <descriptor_file.h>
#include <markup_document.h>
#include <office/office_page_result.h>
#include <scoped_env.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using namespace kernviewtest;
using testing::ElementsAre;
using testing::IsEmpty;

using MarkupFileManagerTest = KernViewMarkupFilesTest;

uint32_t CookieOfFile(const std::string& path)
{
    // Opens the file read-only only so FromFd can compute the cookie from it, then closes it, so
    // the helper leaves no descriptor on the file that later descriptor counts would see.
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    CDocumentCookie cookie;
    const uint32_t value = cookie.FromFd(fd);
    ::close(fd);
    return value;
}

// Gives the number after the "NewMarkup" prefix, or -1 for any other name: "NewMarkup12" has the
// prefix at position 0, substr(9) skips its nine letters and stoi gives 12, while "Other" gives
// -1.
int NumberOf(const std::string& name)
{
    return name.rfind("NewMarkup", 0) == 0 ? std::stoi(name.substr(9)) : -1;
}

// A descriptor writer that fails every write with ENOSPC, as a full disk would. Installed with
// SetDescriptorWriter, it makes each save attempt fail so a test can check the file is left as it
// was. Passing nullptr puts the normal writer back.
ssize_t FailingWriter(int, const void*, size_t, off_t)
{
    errno = ENOSPC;
    return -1;
}

// ---- New markups ----

TEST_F(MarkupFileManagerTest, NewMarkupsOfTwoControlsAreNumberedInTurn)
{
    OpenPage();
    // A second manager with no markups of its own. It gets the same view only for its NewMarkup
    // and is detached right after, so the fixture's manager is again the only one on the view.
    CMarkupFileManager second;
    std::string first;
    std::string next;
    ASSERT_TRUE(files.NewMarkup("L1", kAuthor, first));
    second.SetView(m_view.get());
    ASSERT_TRUE(second.NewMarkup("L1", kAuthor, next));
    second.SetView(nullptr);
    // The numbering is shared across managers: if the first name is NewMarkup1, the second must be
    // NewMarkup2.
    EXPECT_GT(NumberOf(first), 0) << first;
    EXPECT_EQ(NumberOf(next), NumberOf(first) + 1) << next;
    EXPECT_TRUE(Set().Contains(first));
    // Set() is the fixture manager's set, so the second manager's markup must not be in it.
    EXPECT_FALSE(Set().Contains(next)) << "each control has a set of its own";
    // The document's page count; the one layer editable and current.
    CMarkupDocument* document = Set().Find(first);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->PageCount(), 1);
    EXPECT_EQ(document->LayerCount(), 1);
    EXPECT_TRUE(document->IsEditable());
    EXPECT_TRUE(files.HasEditableFile());
}

TEST_F(MarkupFileManagerTest, ANewMarkupCarriesTheCookieOfTheDocumentShown)
{
    // OpenPage takes the page text and the file name, and m_documentPath then names the shown
    // file, whose cookie is read straight from disk.
    OpenPage(kVectorPage, "first.ktd");
    std::string name;
    ASSERT_TRUE(files.NewMarkup("L1", kAuthor, name));
    const uint32_t first = CookieOfFile(m_documentPath);
    EXPECT_EQ(Set().GetCookie(name).Value(), first);

    // The control shows another document: its markups get its cookie.
    OpenPage(std::string(kVectorPage) + "line 1 1 2 2\n", "second.ktd");
    ASSERT_TRUE(files.NewMarkup("L1", kAuthor, name));
    const uint32_t second = CookieOfFile(m_documentPath);
    // Equal cookies would let the next two checks pass without proving anything, so the test stops
    // here.
    ASSERT_NE(first, second);
    EXPECT_EQ(Set().GetCookie(name).Value(), second);
    // The manager's own cookie follows the shown document too, not only each new markup's.
    EXPECT_EQ(files.GetCookie().Value(), second);
}

// ---- Open ----

TEST_F(MarkupFileManagerTest, AFileWithABadTagIsReportedOnceAndNotKept)
{
    // Both open modes must fail alike on a bad tag. The page is reopened each round so the second
    // round starts from fresh state.
    for (bool editable : {false, true})
    {
        SCOPED_TRACE(editable ? "editable" : "review");
        OpenPage();
        const std::string path = PathOf("bad.mrk");
        // The header lines are followed by a page count that is not a number, which is the tag the
        // parse rejects.
        std::ofstream(path) << "<MARKUP 3 3 1>\n<LANGUAGE \"English\">\n<PAGE_COUNT x>\n";
        StandInClearRecords();
        EXPECT_FALSE(files.OpenMarkup(path, editable));
        // ElementsAre with one text fails if the same error is reported a second time.
        EXPECT_THAT(BoxTexts(), ElementsAre("Markup file line error."));
        EXPECT_EQ(StandInMessageBoxes().front().caption, "KeplanX Control");
        // Only the icon bits of the box type are compared, so the buttons may be anything.
        EXPECT_EQ(StandInMessageBoxes().front().type & MB_ICONMASK, UINT(MB_ICONWARNING));
        EXPECT_FALSE(Set().Contains(path));
        EXPECT_FALSE(files.HasEditableFile());
        // No descriptor is left on the bad file, even in editable mode, where a good file would be
        // kept open.
        EXPECT_EQ(OpenDescriptorsOf(path), 0);
        std::string name;
        EXPECT_FALSE(files.GetEditableMarkupPath(name));
    }
}

TEST_F(MarkupFileManagerTest, ACutFileIsReportedAndNotKept)
{
    OpenPage();
    const std::string whole = WriteMarkup("whole.mrk", {{kAuthor, "A"}}, 3);
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The last bytes cut, and the last entity's line with all after it.
    const std::size_t lastEntity = bytes.rfind("< RECT");
    ASSERT_NE(lastEntity, std::string::npos);
    // Two cuts. The first stops eight bytes short of the end, in the middle of the last line. The
    // second stops where the last "< RECT" starts, which drops that entity and everything after
    // it. Both must fail the same way.
    for (const std::size_t size : {bytes.size() - 8, lastEntity})
    {
        SCOPED_TRACE(size);
        const std::string path = PathOf("cut.mrk");
        // The file is truncated so each round fully replaces the previous, longer cut.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, size);
        StandInClearRecords();
        EXPECT_FALSE(files.OpenMarkup(path, true));
        EXPECT_THAT(BoxTexts(), ElementsAre("Markup file line error."));
        EXPECT_FALSE(Set().Contains(path));
        EXPECT_FALSE(files.HasEditableFile());
    }
}

TEST_F(MarkupFileManagerTest, AFileThatCannotBeOpenedIsReported)
{
    OpenPage();
    for (bool editable : {false, true})
    {
        StandInClearRecords();
        // A path that was never written fails at the open itself, which is told with a different
        // text from a parse error.
        EXPECT_FALSE(files.OpenMarkup(PathOf("missing.mrk"), editable));
        EXPECT_THAT(BoxTexts(), ElementsAre("Unable to open markup file."));
        EXPECT_FALSE(Set().Contains(PathOf("missing.mrk")));
    }
}

TEST_F(MarkupFileManagerTest, AReviewOpenOfAPathTheSetHoldsOpensNoFile)
{
    OpenPage();
    const std::string path = WriteMarkup("held.mrk", {{"bob", "B"}});
    ASSERT_TRUE(files.OpenMarkup(path, false));
    // A review open reads the file and does not keep it, so no descriptor stays on it.
    EXPECT_EQ(OpenDescriptorsOf(path), 0) << "a review markup's file is not kept";
    // Kernel calls are recorded only between the two StandInKernelRecordCalls, so the count covers
    // just the second open. Zero calls means the held document is reused without touching the
    // file.
    StandInKernelRecordCalls(1);
    EXPECT_TRUE(files.OpenMarkup(path, false));
    StandInKernelRecordCalls(0);
    EXPECT_EQ(StandInKernelCallCount(), 0);
    // The second open adds no duplicate entry to the set.
    EXPECT_THAT(Set().Documents(), testing::SizeIs(1));
}

TEST_F(MarkupFileManagerTest, AnEditableOpenOfAPathHeldForReviewKeepsItsFileWithoutReadingIt)
{
    OpenPage();
    const std::string path = WriteMarkup("held.mrk", {{kAuthor, "A"}});
    ASSERT_TRUE(files.OpenMarkup(path, false));
    ASSERT_EQ(EntitiesOf(*Set().Find(path)).size(), 1u);
    // The file changes on the disk; what the set holds is not read again.
    std::filesystem::rename(WriteMarkup("changed.mrk", {{kAuthor, "A"}}, 3), path);
    StandInKernelRecordCalls(1);
    EXPECT_TRUE(files.OpenMarkup(path, true));
    StandInKernelRecordCalls(0);
    std::vector<std::string> opens;
    // Only calls starting with "fss_" are kept, so other kernel calls made by the open don't
    // disturb the match. The single expected call is the "r+" open that keeps the file for later
    // writes.
    for (int i = 0; i < StandInKernelCallCount(); ++i)
        if (std::string(StandInKernelCall(i)).rfind("fss_", 0) == 0)
            opens.push_back(StandInKernelCall(i));
    EXPECT_THAT(opens, ElementsAre("fss_fopen(\"" + path + "\", \"r+\")"));
    EXPECT_EQ(EntitiesOf(*Set().Find(path)).size(), 1u);
    EXPECT_TRUE(files.HasEditableFile());
    // Exactly one descriptor on the path: the editable file now held.
    EXPECT_EQ(OpenDescriptorsOf(path), 1);
    std::string name;
    ASSERT_TRUE(files.GetEditableMarkupPath(name));
    EXPECT_EQ(name, path);
}

TEST_F(MarkupFileManagerTest, OneEditableFileIsHeldAtATime)
{
    OpenPage();
    const std::string first = WriteMarkup("first.mrk", {{kAuthor, "A"}});
    const std::string second = WriteMarkup("second.mrk", {{kAuthor, "B"}});
    const std::string third = WriteMarkup("third.mrk", {{kAuthor, "C"}});
    // Each editable open releases the previous editable file, whichever way it is reached: a path
    // held for review, a path the set lacks, or a new markup. So at most one descriptor is open at
    // any step.
    ASSERT_TRUE(files.OpenMarkup(first, true));
    EXPECT_EQ(OpenDescriptorsOf(first), 1);
    // A path the set holds for review, opened for editing.
    ASSERT_TRUE(files.OpenMarkup(second, false));
    ASSERT_TRUE(files.OpenMarkup(second, true));
    EXPECT_EQ(OpenDescriptorsOf(first), 0);
    EXPECT_EQ(OpenDescriptorsOf(second), 1);
    // A path the set lacks.
    ASSERT_TRUE(files.OpenMarkup(third, true));
    EXPECT_EQ(OpenDescriptorsOf(second), 0);
    EXPECT_EQ(OpenDescriptorsOf(third), 1);
    // A new markup.
    std::string name;
    // A new markup has no file, yet it still makes the manager drop third.mrk.
    ASSERT_TRUE(files.NewMarkup("L1", kAuthor, name));
    EXPECT_EQ(OpenDescriptorsOf(third), 0);
    // CloseFiles releases the editable file without taking a new one.
    files.CloseFiles();
    EXPECT_FALSE(files.HasEditableFile());
}

// ---- Save ----

TEST_F(MarkupFileManagerTest, SaveAsToAPathThatCannotBeMadeChangesNothing)
{
    OpenPage();
    // The fixture's NewMarkup gives an editable markup with no file behind it.
    NewMarkup();
    std::string before;
    ASSERT_TRUE(files.GetEditableMarkupPath(before));
    const std::string markup = KernelMarkup();
    // The directory "missing" is never created, so the file cannot be made.
    const std::string path = PathOf("missing/x.mrk");
    // The failure must leave the editable path, the held file, the kernel's markup name and the
    // local names as they were.
    EXPECT_FALSE(files.SaveMarkupAs(path));
    std::string after;
    ASSERT_TRUE(files.GetEditableMarkupPath(after));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(files.HasEditableFile());
    EXPECT_EQ(KernelMarkup(), markup);
    EXPECT_THAT(files.GetLocalNames(), IsEmpty());
    // The failed SaveAs did not bind the new markup to the target, so a plain Save still has
    // nowhere to write.
    EXPECT_FALSE(files.SaveMarkup()) << "a new markup has no file to write";
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(MarkupFileManagerTest, SavingIntoTheOwnFileNeverEmptiesItFirst)
{
    OpenPage();
    const std::string path = WriteMarkup("own.mrk", {{kAuthor, "A"}});
    // The file's bytes before any save. They are compared after the failed saves to show the file
    // was never emptied.
    const std::string old = Bytes(path);
    // Opened editable through the view, so the fixture's manager holds the file.
    ASSERT_TRUE(m_view->openMarkup(path, true, 0));
    // A change, so there is something to save and the markup counts as modified.
    AddRectangle();
    // Both SaveAs onto its own path and plain Save go through the failing writer. If either
    // emptied the file before writing, Bytes would no longer equal old.
    SetDescriptorWriter(FailingWriter);
    const bool savedAs = files.SaveMarkupAs(path);
    const bool saved = files.SaveMarkup();
    SetDescriptorWriter(nullptr);
    EXPECT_FALSE(savedAs);
    EXPECT_FALSE(saved);
    EXPECT_EQ(Bytes(path), old);
    // The change still counts as unsaved after both failures.
    EXPECT_TRUE(files.IsMarkupModified());
    EXPECT_TRUE(files.SaveMarkupAs(path));
    // With the normal writer back, both routes succeed and the file holds exactly what the
    // document writes.
    EXPECT_EQ(Bytes(path), Written(*Set().Find(path)));
    EXPECT_TRUE(files.SaveMarkup());
    EXPECT_EQ(Bytes(path), Written(*Set().Find(path)));
    // Still one descriptor: saving into its own file leaves no second one open.
    EXPECT_EQ(OpenDescriptorsOf(path), 1);
}

TEST_F(MarkupFileManagerTest, SaveAsWritesFirstAndRefusesTheFilesOfOtherMarkups)
{
    // The two outcomes besides success. A refusal, whose box text is built from the target below,
    // and a write failure, which has a fixed text.
    const std::string refused = "refused";
    const std::string cannot = "Can't save markup.\n";
    struct Case
    {
        const char* what;
        std::string target;
        const std::string* message; // null: saved
        // The per-case RLIMIT_FSIZE. 64 bytes makes the "full disk" case, and RLIM_INFINITY leaves
        // writing unlimited.
        rlim_t sizeLimit = RLIM_INFINITY;
    };
    std::filesystem::create_directories(PathOf("sub"));
    // Three refused targets reach review.mrk: by its own name, by a hard link and by a ".." path.
    // So the refusal has to compare the file itself, not how the path is spelt.
    const std::vector<Case> cases = {
        {"a new name", PathOf("new.mrk"), nullptr},
        {"its own name", PathOf("own.mrk"), nullptr},
        {"the review markup's file", PathOf("review.mrk"), &refused},
        {"the review markup's file by a hard link", PathOf("link.mrk"), &refused},
        {"the review markup's file by a '..' path", PathOf("sub/../review.mrk"), &refused},
        {"an unwritable directory", "/proc/keplan-save-as.mrk", &cannot},
        {"a full disk", PathOf("full.mrk"), &cannot, 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Closes the editable markup left by the previous case and removes the files a case may
        // have made, so each case starts from the same files.
        if (m_view != nullptr)
            m_view->CloseMarkup(0, 1, 0);
        for (const char* name : {"new.mrk", "link.mrk", "full.mrk"})
            std::filesystem::remove(PathOf(name));
        OpenPage();
        // The review markup of the case before is read again.
        std::vector<std::string> held;
        // Empties the set so review.mrk is read again from its freshly written three-entity file.
        Set().GetDocumentNames(held);
        for (const std::string& name : held)
            Set().Close(name);
        const std::string review = WriteMarkup("review.mrk", {{"bob", "B"}}, 3);
        const std::string own = WriteMarkup("own.mrk", {{kAuthor, "A"}});
        // link.mrk is a second name for review.mrk's file.
        std::filesystem::create_hard_link(review, PathOf("link.mrk"));
        ASSERT_TRUE(m_view->openMarkup(review, false, 0));
        ASSERT_TRUE(m_view->openMarkup(own, true, 0));
        AddRectangle();
        // Both files' bytes before the save, to show later that neither was written when it should
        // not be.
        const std::string reviewBytes = Bytes(review);
        const std::string ownBytes = Bytes(own);
        StandInClearRecords();

        struct rlimit before = {};
        ::getrlimit(RLIMIT_FSIZE, &before);
        // With SIGXFSZ ignored, a write past the 64-byte limit fails with EFBIG instead of ending
        // the test process. The limit and the handler are put back right after the save so later
        // cases write normally.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = before;
        limit.rlim_cur = c.sizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool saved = m_view->SaveMarkupTo(c.target);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);

        std::string bound;
        // Whatever the outcome, the manager still names an editable path.
        ASSERT_TRUE(files.GetEditableMarkupPath(bound));
        EXPECT_EQ(Bytes(review), reviewBytes) << "the review markup's file is never written";
        EXPECT_EQ(EntitiesOf(*Set().Find(review)).size(), 3u);
        if (c.message == nullptr)
        {
            EXPECT_TRUE(saved);
            EXPECT_THAT(BoxTexts(), IsEmpty());
            EXPECT_EQ(bound, c.target);
            EXPECT_EQ(KernelMarkup(), c.target);
            EXPECT_FALSE(files.IsMarkupModified());
            // Two entities: the one own.mrk was written with, plus the added rectangle.
            EXPECT_EQ(EntitiesOfFile(c.target).size(), 2u);
            EXPECT_EQ(OpenDescriptorsOf(c.target), 1) << "the markup's file is held";
            // When the markup is saved under another name, own.mrk itself must stay as it was.
            if (c.target != own)
            {
                EXPECT_EQ(Bytes(own), ownBytes);
            }
            continue;
        }
        EXPECT_FALSE(saved);
        // The refusal names the target as it was given, so "sub/../review.mrk" appears with its
        // dots.
        const std::string text = *c.message == refused ? "The markup can't be saved as\n " + c.target +
                                                             ":\nthat file is open as another markup."
                                                       : *c.message;
        EXPECT_THAT(BoxTexts(), ElementsAre(text));
        EXPECT_EQ(bound, own) << "the markup keeps its file and name";
        EXPECT_EQ(KernelMarkup(), own);
        EXPECT_TRUE(files.IsMarkupModified());
        EXPECT_EQ(Bytes(own), ownBytes);
        EXPECT_EQ(Set().Documents().size(), 2u);
        // A failed write under a new name must leave no partial file behind.
        if (*c.message == cannot)
        {
            EXPECT_FALSE(std::filesystem::exists(c.target)) << "no file of the new name is left";
        }
        // The markup still saves into its own file.
        EXPECT_TRUE(m_view->saveMarkup());
        EXPECT_EQ(EntitiesOfFile(own).size(), 2u);
        EXPECT_EQ(Bytes(review), reviewBytes);
    }
}

TEST_F(MarkupFileManagerTest, ASaveOverAFileAnotherProgramChangedAsksFirst)
{
    OpenPage();
    // Writes other bytes to a side file and renames it over the path, so the name now points to a
    // different file.
    const auto replace = [](const std::string& path)
    {
        std::ofstream(path + ".other") << "another program's bytes\n";
        std::filesystem::rename(path + ".other", path);
    };
    // Leaves the access time as it is and sets the modification time to a fixed value, so the
    // content and size stay the same.
    const auto touch = [](const std::string& path)
    {
        const timespec times[2] = {{0, UTIME_OMIT}, {1234567, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    // Appends one line break, so the size and time change but the entities do not.
    const auto grow = [](const std::string& path) { std::ofstream(path, std::ios::app) << "\n"; };
    // With the file removed there is nothing to overwrite: no question is asked and the save
    // writes the file anew.
    const auto remove = [](const std::string& path) { std::filesystem::remove(path); };
    struct Case
    {
        const char* what;
        std::function<void(const std::string&)> change;
        bool asked;
    } cases[] = {
        {"left alone", [](const std::string&) {}, false},
        {"replaced by another file", replace, true},
        {"given another modification time", touch, true},
        {"grown", grow, true},
        {"removed", remove, false},
    };
    int number = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh file per case, changed1.mrk to changed5.mrk, so no case meets an earlier case's
        // changed file.
        const std::string path = WriteMarkup("changed" + std::to_string(++number) + ".mrk", {{kAuthor, "A"}});
        ASSERT_TRUE(m_view->openMarkup(path, true, 0));
        AddRectangle();
        c.change(path);
        StandInClearRecords();
        if (c.asked)
        {
            const std::string theirs = Bytes(path);
            // The queued IDNO answers the question. The save then returns false, the other
            // program's bytes stay, and the question is the only box shown.
            StandInQueueMessageBoxAnswer(IDNO);
            EXPECT_FALSE(m_view->saveMarkup());
            EXPECT_EQ(Bytes(path), theirs) << "kept";
            ASSERT_EQ(StandInMessageBoxes().size(), 1u) << "asked, and no failure told after the No";
            EXPECT_EQ(StandInMessageBoxes()[0].text, "The markup file \"" + path +
                                                         "\" was changed by another program after it was "
                                                         "read.\nOverwrite it?");
            EXPECT_EQ(StandInMessageBoxes()[0].type & MB_TYPEMASK, UINT(MB_YESNO));
            // Queued for the next save, which then overwrites the file.
            StandInQueueMessageBoxAnswer(IDYES);
        }
        EXPECT_TRUE(m_view->saveMarkup());
        // Two boxes in the asked cases: the question before the No and the one before the Yes,
        // with no failure box.
        EXPECT_EQ(StandInMessageBoxes().size(), c.asked ? 2u : 0u);
        EXPECT_EQ(EntitiesOfFile(path).size(), 2u);
        // Saved, the file at the name is the one written: nothing to ask.
        StandInClearRecords();
        AddRectangle(0.5);
        EXPECT_TRUE(m_view->saveMarkup());
        EXPECT_TRUE(StandInMessageBoxes().empty());
        EXPECT_EQ(EntitiesOfFile(path).size(), 3u);
        // Closed so the next case's editable open starts with no markup held.
        m_view->CloseMarkup(0, 1, 0);
    }
}

TEST_F(MarkupFileManagerTest, AFailedReloadLeavesNoFileAndSaveAsStillWorks)
{
    OpenPage();
    const std::string path = WriteMarkup("gone.mrk", {{kAuthor, "A"}});
    ASSERT_TRUE(m_view->openMarkup(path, true, 0));
    // The file is moved away, so the reload cannot find it under its name.
    std::filesystem::rename(path, PathOf("moved.mrk"));
    files.ReloadEditableMarkup();
    // The failed reload drops the held file and leaves no descriptor on the moved one.
    EXPECT_FALSE(files.HasEditableFile());
    EXPECT_EQ(OpenDescriptorsOf(PathOf("moved.mrk")), 0);
    const std::string again = PathOf("again.mrk");
    // SaveAs still gives the markup a new file, plain Save then writes into it, and the kernel's
    // markup name follows.
    ASSERT_TRUE(files.SaveMarkupAs(again));
    ASSERT_TRUE(files.SaveMarkup());
    // One entity: the one read before the file was moved.
    EXPECT_EQ(EntitiesOfFile(again).size(), 1u);
    EXPECT_EQ(KernelMarkup(), again);
}

TEST_F(MarkupFileManagerTest, AReloadOfABadFileIsReportedAndKeepsNoFile)
{
    OpenPage();
    const std::string path = WriteMarkup("spoilt.mrk", {{kAuthor, "A"}});
    ASSERT_TRUE(m_view->openMarkup(path, true, 0));
    // The file is replaced in place by a single line with an unknown tag.
    std::ofstream(path, std::ios::trunc) << "<BOGUS>\n";
    StandInClearRecords();
    files.ReloadEditableMarkup();
    EXPECT_THAT(BoxTexts(), ElementsAre("Markup file line error."));
    EXPECT_FALSE(files.HasEditableFile());
    EXPECT_EQ(OpenDescriptorsOf(path), 0);
}

// ---- Names ----

TEST_F(MarkupFileManagerTest, ALocalNameReplacesALoneOneAndJoinsOthers)
{
    struct Case
    {
        std::vector<std::string> listed;
        std::vector<std::string> after;
    };
    // A lone local name is replaced by the new one. With two or more listed, the new name is added
    // after them.
    const std::vector<Case> cases = {
        {{}, {"new"}},
        {{"one"}, {"new"}},
        {{"one", "two"}, {"one", "two", "new"}},
    };
    for (const Case& c : cases)
    {
        // Each case starts from an empty list.
        files.ClearMarkupNames();
        for (const std::string& name : c.listed)
            files.AddMarkupName(name, "remote " + name);
        // The empty name set right after must leave the list unchanged, so an empty local name is
        // ignored.
        files.SetLocalMarkupName("new");
        files.SetLocalMarkupName("");
        EXPECT_EQ(files.GetLocalNames(), c.after);
        // Only local names change; the count of remote names stays as listed.
        EXPECT_EQ(files.GetRemoteNames().size(), c.listed.size()) << "the remote names stay";
        std::string first = "unchanged";
        // GetEditableMarkupName gives the first local name.
        EXPECT_TRUE(files.GetEditableMarkupName(first));
        EXPECT_EQ(first, c.after.front());
    }
    files.ClearMarkupNames();
    // With no names it returns false and leaves its argument untouched.
    std::string name = "unchanged";
    EXPECT_FALSE(files.GetEditableMarkupName(name));
    EXPECT_EQ(name, "unchanged");
    // A pair with either side empty adds no local name.
    files.AddMarkupName("", "remote");
    files.AddMarkupName("local", "");
    EXPECT_THAT(files.GetLocalNames(), IsEmpty());
}

// ---- Reconciliation ----

TEST_F(MarkupFileManagerTest, TheReconciliationCountsMrkImagesInAnyCaseAndNoOthers)
{
    OpenPage();
    // ".MRK" in capitals is taken and ".mrk2" is not: the extension has to be exactly mrk,
    // ignoring case.
    const std::string capitals = WriteMarkup("capitals.MRK", {{"bob", "B"}});
    const std::string longer = WriteMarkup("longer.mrk2", {{"bob", "B"}});
    const std::string plain = WriteMarkup("plain.mrk", {{"bob", "B"}});
    for (const std::string& path : {capitals, longer, plain})
        ASSERT_TRUE(AddPageImage(path));
    files.SyncMarkupsWithDocument();
    EXPECT_TRUE(Set().Contains(capitals));
    EXPECT_FALSE(Set().Contains(longer));
    EXPECT_TRUE(Set().Contains(plain));
    // The reconciliation leaves every image in the document, including the one it does not count.
    EXPECT_THAT(PageImages(), ElementsAre(m_documentPath, capitals, longer, plain));
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

TEST_F(MarkupFileManagerTest, DeadMarkupImagesSideBySideAllLeaveTheDocument)
{
    OpenPage();
    // Never written, so neither can be opened.
    const std::string first = PathOf("dead1.mrk");
    const std::string second = PathOf("dead2.mrk");
    const std::string live = WriteMarkup("live.mrk", {{"bob", "B"}});
    const std::string picture = PathOf("picture.png");
    // The two dead entries sit next to each other, so removing one must not skip the next. The
    // picture is typed PNG and is never treated as a markup.
    for (const std::string& path : {first, second, picture, live})
        ASSERT_TRUE(AddPageImage(path, path == picture ? "PNG" : "MRK"));
    StandInClearRecords();
    files.SyncMarkupsWithDocument();
    EXPECT_THAT(PageImages(), ElementsAre(m_documentPath, picture, live));
    // Each dead file gives two boxes, the general failure and then the one naming it, in the order
    // of the images.
    EXPECT_THAT(BoxTexts(),
                ElementsAre("Unable to open markup file.", "Unable to open the file \"" + first + "\".",
                            "Unable to open markup file.", "Unable to open the file \"" + second + "\"."));
    EXPECT_TRUE(Set().Contains(live));
}

TEST_F(MarkupFileManagerTest, DocumentsTheKernelNoLongerListsLeaveTheSetAndTheView)
{
    OpenPage();
    const std::string listed = WriteMarkup("listed.mrk", {{"bob", "B"}});
    const std::string unlisted = WriteMarkup("unlisted.mrk", {{"bob", "B"}});
    // Opened through the view, so it is among the document's images.
    ASSERT_TRUE(m_view->openMarkup(listed, false, 0));
    // Held and drawn, but not among the document's images.
    ASSERT_TRUE(files.OpenMarkup(unlisted, false));
    ASSERT_TRUE(Controller().AttachDocument(unlisted));
    // A name pair whose local name is an image path goes with its remote name; "other" stays.
    files.AddMarkupName(listed, "remote listed");
    files.AddMarkupName("other", "remote other");
    files.SyncMarkupsWithDocument();
    EXPECT_TRUE(Set().Contains(listed));
    EXPECT_FALSE(Set().Contains(unlisted));
    EXPECT_THAT(Attached(), ElementsAre(listed));
    EXPECT_THAT(files.GetLocalNames(), ElementsAre("other")) << "a name listed as an image goes";
    EXPECT_THAT(files.GetRemoteNames(), ElementsAre("remote other"));
}

TEST_F(MarkupFileManagerTest, TheEditableFileGoesWithTheEditableDocument)
{
    OpenPage();
    const std::string path = WriteMarkup("edit.mrk", {{kAuthor, "A"}});
    ASSERT_TRUE(m_view->openMarkup(path, true, 0));
    // Detached and removed from the shown document, so the kernel no longer lists the editable
    // markup.
    Controller().DetachDocument(path);
    CVuiDocumentPtr document = m_view->ShownDocument();
    ASSERT_NE(document, nullptr);
    document->RemoveMarkupFromDoc(0, 1);
    // The test's reference is released before the reconciliation.
    document.reset();
    files.SyncMarkupsWithDocument();
    EXPECT_FALSE(Set().Contains(path));
    EXPECT_FALSE(files.HasEditableFile());
    EXPECT_EQ(OpenDescriptorsOf(path), 0);
}

// ---- Office pages ----

TEST_F(MarkupFileManagerTest, TheViewsOfficePagesAreRenderedThroughTheManager)
{
    OpenPage();
    const std::string memo = PathOf("memo.txt");
    // Three pages separated by form feeds, matching the page count of 3 checked below.
    std::ofstream(memo) << "1\f2\f3";
    OfficePageResult result{};
    {
        // Without the viewer library: told, and no page.
        ScopedEnv path("PATH", m_root.c_str());
        StandInClearRecords();
        // 0 means no page was rendered.
        EXPECT_EQ(m_view->RenderOfficePage(memo.c_str(), 0, &result), 0);
        EXPECT_THAT(BoxTexts(), ElementsAre("Unable to load the program extension library sccvw.dll"));
        // After the failed load, CloseFiles leaves no office window.
        files.CloseFiles();
        EXPECT_EQ(files.GetOfficePages().GetOfficeWindow(), nullptr);
    }
    ScopedEnv path("PATH", KEPLAN_SCCVW_DIR);
    // TMPDIR points at the test root, so the rendered page's file is made there.
    ScopedEnv temporary("TMPDIR", m_root.c_str());
    ASSERT_EQ(m_view->RenderOfficePage(memo.c_str(), 0, &result), 1);
    EXPECT_TRUE(std::filesystem::exists(result.path)) << result.path;
    // The count, on the window's worker, ends as the view's page count.
    MSG message;
    // Messages are pumped until the queue quits, since GetMessageA returns 0 on WM_QUIT. Waiting
    // for the threads afterwards makes sure the worker's count has reached the view.
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    StandInWaitForThreads();
    EXPECT_EQ(m_view->GetPageCount(), 3);
    // CloseFiles also closes the office window.
    files.CloseFiles();
    EXPECT_EQ(files.GetOfficePages().GetOfficeWindow(), nullptr);
}

} // namespace
