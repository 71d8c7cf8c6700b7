/*
 * Tests how a markup set loads documents from and saves them to caller-owned streams and file
 * descriptors. Each test opens a named document in a CMarkupSet, then loads or saves through that
 * name and compares the result with fixture text or with the document's written form. The tests
 * check that descriptor offsets are left alone, that the file time fills in missing times, and
 * that load errors pass through. They also check that saves truncate, that failed saves leave both
 * the old bytes and the modified flags in place, and that names never opened leave everything
 * untouched.
 */
#include "markup_set.h"

#include "entity_format_testing.h"
#include "markup_document_testing.h"
#include "mrk_document_testing.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// A one-page document whose single rectangle carries no time, so any time it gets on load must
// come from the file.
const std::string rectangleWithoutTime =
    "< ID 'Brandelwick Graphics Markup'< VER 3 3 > < REV 1 > >\n< LANG 'English' 'USA' >\n"
    "< PAGE_COUNT 1 > < NOTE_ID 1 > < EDIT_LAYER 0 >\n"
    "< TABLES < LAYERTABLE 1 < LAYER 'Markup' 'ann' 1 '' > > < PALETTE 1 < RGB 1 2 3 > > >\n"
    "< PAGE 0 < PAGE_DATA < RECT < EXT 0.1 0.1 0.2 0.2 > > > >\n";

// Each test writes its files through File into the folder this fixture is given.
class MarkupSetFiles : public MarkupFolderTest
{
protected:
    MarkupSetFiles() : MarkupFolderTest("markup_set_files") {}

};

TEST_F(MarkupSetFiles, AStreamAndItsDescriptorLoadTheSameDocument)
{
    const std::string path = File("every_kind.mrk", DocumentFixture("every_kind.mrk"));
    CMarkupSet set;
    CMarkupDocument* byStream = set.Open("stream.mrk", 1, nullptr);
    CMarkupDocument* byDescriptor = set.Open("descriptor.mrk", 1, nullptr);

    FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    // The upper-case name is expected to reach the document opened as stream.mrk, so names are
    // matched regardless of case.
    set.Load("STREAM.mrk", stream, "viewer", "Arial", false);
    std::fclose(stream);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Read from the start, the descriptor's offset left where it was.
    ASSERT_EQ(lseek(fd, 17, SEEK_SET), 17);
    set.LoadFd("descriptor.mrk", fd, "viewer", "Arial", false);
    // The load leaves the caller's offset at 17, even though it read the whole file.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 17);
    close(fd);

    EXPECT_EQ(byStream->FindPage(0)->EntityCount(), 13);
    EXPECT_EQ(WrittenDocument(*byStream), DocumentFixture("every_kind.mrk"));
    EXPECT_EQ(WrittenDocument(*byDescriptor), WrittenDocument(*byStream));
    set.Close("stream.mrk");
    set.Close("descriptor.mrk");
}

TEST_F(MarkupSetFiles, TheFileTimeStandsInForMissingTimes)
{
    const std::string path = File("times.mrk", rectangleWithoutTime);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Access and modification times are both set to 1500000000 seconds, and the test expects that
    // value for both the layer and the entity.
    const timespec times[2] = {{1500000000, 0}, {1500000000, 0}};
    ASSERT_EQ(futimens(fd, times), 0);
    CMarkupSet set;
    CMarkupDocument* document = set.Open("times.mrk", 1, nullptr);
    set.LoadFd("times.mrk", fd, "viewer", "Arial", false);
    close(fd);
    EXPECT_EQ(document->Layer(0)->m_time, 1500000000);
    EXPECT_EQ(document->FindPage(0)->Entities()[0]->Properties().Time(), 1500000000);
    set.Close("times.mrk");
}

TEST_F(MarkupSetFiles, LoadErrorsPassThrough)
{
    CMarkupSet set;
    set.Open("bad.mrk", 1, nullptr);
    const std::string bad = File("bad.mrk", "< ID 'Other'< VER 3 3 > < REV 1 > >\n");
    int fd = open(bad.c_str(), O_RDONLY);
    // A wrong ID header is expected to fail at offset 1.
    EXPECT_EQ(ErrorOffset([&] { set.LoadFd("bad.mrk", fd, "viewer", "Arial", false); }), 1);
    close(fd);
    // A descriptor that cannot be read.
    fd = open(bad.c_str(), O_WRONLY);
    // A write-only descriptor is expected to fail at offset 0.
    EXPECT_EQ(ErrorOffset([&] { set.LoadFd("bad.mrk", fd, "viewer", "Arial", false); }), 0);
    close(fd);
    // An older file.
    const std::string older = File("older.txt", DocumentFixture("older.txt"));
    fd = open(older.c_str(), O_RDONLY);
    // The older format is expected to write to stderr; that output is captured only to keep the
    // test log quiet.
    testing::internal::CaptureStderr();
    set.LoadFd("bad.mrk", fd, "viewer", "Arial", false);
    testing::internal::GetCapturedStderr();
    close(fd);
    EXPECT_EQ(set.Find("bad.mrk")->Layer(0)->m_name, "Notes 4");
    set.Close("bad.mrk");
}

TEST_F(MarkupSetFiles, SavingCutsTheFileAndKeepsTheDescriptor)
{
    // The 20000 filler bytes are longer than the document, so the equality check below only holds
    // if the save cuts the file.
    const std::string path = File("saved.mrk", std::string(20000, 'x'));
    CMarkupSet set;
    CMarkupDocument* document = set.Open("saved.mrk", 2, nullptr);
    document->AddLayer("Markup", "ann");
    document->SetModified(true);
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);

    ASSERT_TRUE(set.SaveMrkFd("saved.mrk", fd));
    const std::string first = Contents(path);
    EXPECT_EQ(first, WrittenDocument(*document));
    EXPECT_FALSE(document->IsModified());
    EXPECT_FALSE(document->IsUnsaved());

    // The descriptor stays the caller's: longer and shorter again.
    MarkupDocumentTest::AddProbe(*document->GetPage(1), 0);
    document->AddLayer("Notes", "bob");
    ASSERT_TRUE(set.SaveMrkFd("saved.mrk", fd));
    EXPECT_GT(Contents(path).size(), first.size());
    // Deleting the layer shrinks the document again, so the next save must cut what the longer
    // save left.
    document->DeleteLayer(1);
    ASSERT_TRUE(set.SaveMrkFd("saved.mrk", fd));
    EXPECT_EQ(Contents(path), WrittenDocument(*document));
    // F_GETFD still succeeds, so the save did not close the caller's descriptor.
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    close(fd);

    // The stream is flushed first, so that what it held back lands before
    // the document and not over it.
    FILE* stream = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(stream, nullptr);
    std::fputs("held back", stream);
    document->SetModified(true);
    ASSERT_TRUE(set.SaveMrk("saved.mrk", stream));
    // The stream reads the new file.
    std::rewind(stream);
    // Five bytes with the last one zero let four read bytes compare as a string.
    char head[5] = {};
    EXPECT_EQ(std::fread(head, 1, 4, stream), 4u);
    std::fclose(stream);
    EXPECT_EQ(Contents(path), WrittenDocument(*document));
    EXPECT_EQ(std::string(head), Contents(path).substr(0, 4));
    set.Close("saved.mrk");
}

TEST_F(MarkupSetFiles, AFailedSaveLeavesTheOldBytesAndTheDocumentModified)
{
    const std::string old = DocumentFixture("example.mrk");
    const std::string path = File("kept.mrk", old);
    CMarkupSet set;
    CMarkupDocument* document = set.Open("kept.mrk", 1, nullptr);
    // A 4000-character layer name makes the written document exceed the 2048-byte limit set below.
    document->AddLayer(std::string(4000, 'n'), "ann");
    document->SetModified(true);

    const int readOnly = open(path.c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    EXPECT_FALSE(set.SaveMrkFd("kept.mrk", readOnly));
    close(readOnly);
    EXPECT_EQ(Contents(path), old);
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(document->IsUnsaved());

    // A file-size limit below the length of the document.
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    rlimit limit = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    limit.rlim_cur = 2048;
    // SIGXFSZ is ignored so that passing the limit makes the write fail instead of killing the
    // process.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool written = set.SaveMrkFd("kept.mrk", fd);
    // The limit and the handler are restored before any expectation, so a failure cannot leak them
    // into later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    close(fd);
    EXPECT_FALSE(written);
    EXPECT_EQ(Contents(path), old);
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(document->IsUnsaved());
    set.Close("kept.mrk");
}

TEST_F(MarkupSetFiles, NamesTheSetDoesNotHold)
{
    const std::string path = File("other.mrk", "old");
    const int fd = open(path.c_str(), O_RDWR);
    CMarkupSet set;
    set.LoadFd("other.mrk", fd, "viewer", "Arial", false);
    // A load through descriptor -1 is also expected to do nothing for a name the set does not
    // hold.
    set.LoadFd("other.mrk", -1, "viewer", "Arial", false);
    EXPECT_FALSE(set.SaveMrkFd("other.mrk", fd));
    EXPECT_FALSE(set.SaveMrk("other.mrk", nullptr));
    close(fd);
    EXPECT_EQ(Contents(path), "old");
    // Loading by an unheld name must not open a document as a side effect.
    EXPECT_TRUE(CMarkupSet::OpenDocuments().empty());
}

} // namespace
