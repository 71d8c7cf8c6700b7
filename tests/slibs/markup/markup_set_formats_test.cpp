/*
 * Checks the markup set's savers and loaders for DXF, a text dump and a structured persist format,
 * through raw descriptors and stdio streams. The fixture opens "doc.mrk" with two pages holding a
 * changemark each. Each test compares the bytes a save leaves with what the document writes to
 * memory through TextDump, Outline or Dxf. The Saver table pairs a descriptor save, an optional
 * stream save and that expected text, so one loop covers every format. Documents are shared by
 * name, so every test closes what it opened.
 */
#include "markup_set.h"

#include "markup_changemark.h"
#include "markup_document_testing.h"
#include "mrk_document_testing.h"
#include "markup_rectangle.h"
#include "recording_persist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <locale>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Persist = CRecordingPersist;

class MarkupSetFormats : public MarkupFolderTest
{
protected:
    MarkupSetFormats() : MarkupFolderTest("markup_set_formats") {}

    // A document "doc.mrk" in the set, two pages with a changemark each.
    CMarkupDocument& Document()
    {
        // Opens with 2 pages and no template. If the name is already open, that same document is
        // returned, so without the Close at the end of each loop pass the next call would add a
        // second layer and two more changemarks to it.
        CMarkupDocument& document = *m_set.Open("doc.mrk", 2, nullptr);
        document.AddLayer("Markup", "ann");
        for (int i = 0; i < 2; ++i)
        {
            CMarkupPage& page = *document.GetPage(i);
            auto changemark =
                std::make_unique<CMarkupChangemark>(CDRect(CDPoint(0.1, 0.1), CDPoint(0.3, 0.2)), CVectEntityProp(), &page);
            changemark->SetNoteTexts("Title " + std::to_string(i), "A message on page " + std::to_string(i), "");
            page.AddEntity(std::move(changemark), false, false);
        }
        // Marked modified so the failure tests can check that the flags survive, and the
        // structured save test can see them cleared.
        document.SetModified(true);
        return document;
    }

    // Every save and load below looks its document up by name in this set; names it does not hold
    // make them fail or do nothing.
    CMarkupSet m_set;
};

// Expected bytes of a text dump save: the document's own dump written into memory.
std::string TextDump(const CMarkupDocument& document)
{
    std::ostringstream out;
    document.WriteTextDump(out);
    return out.str();
}

// Expected bytes of a structured save: the document written through a fresh recording persist
// under the name the saver uses.
std::string Outline(CMarkupDocument& document)
{
    Persist persist;
    std::ostringstream out;
    document.WritePersist(persist, "doc.mrk", out);
    return out.str();
}

// A save through a descriptor and one through a stream.
struct Saver
{
    const char* name;
    std::function<bool(CMarkupSet&, int)> byDescriptor;
    // Empty for the structured format, which the loop then tests only by descriptor.
    std::function<bool(CMarkupSet&, FILE*)> byStream;
    // Computes from the open document the bytes that a successful save must leave in the file.
    std::function<std::string(CMarkupDocument&)> expected;
};

// Drawing units of 100 by 70, moved by (5, 5).
const COrientedRect drawing = COrientedRect::FromVectors(CDPoint(100.0, 0.0), CDPoint(0.0, 70.0), CDPoint(5.0, 5.0));

std::string Dxf(CMarkupDocument& document, int pageIndex)
{
    // Binary, so no line ending is translated and the DXF test sees the bytes as written.
    std::ostringstream out(std::ios::out | std::ios::binary);
    document.WriteDxf(out, drawing, pageIndex);
    return out.str();
}

// The stream savers name the document "Doc.MRK" and "DOC.mrk" to show the set finds it whatever
// the letter case; DXF saves page 1, the second of the fixture's two.
std::vector<Saver> Savers()
{
    return {
        {"DXF", [](CMarkupSet& set, int fd) { return set.SaveDxfFd("doc.mrk", fd, drawing, 1); },
         [](CMarkupSet& set, FILE* stream) { return set.SaveDxf("Doc.MRK", stream, drawing, 1); },
         [](CMarkupDocument& document) { return Dxf(document, 1); }},
        {"text dump", [](CMarkupSet& set, int fd) { return set.SaveTextDumpFd("doc.mrk", fd); },
         [](CMarkupSet& set, FILE* stream) { return set.SaveTextDump("DOC.mrk", stream); },
         [](CMarkupDocument& document) { return TextDump(document); }},
        {"structured",
         [](CMarkupSet& set, int fd)
         {
             // A fresh writer for each save, as Outline uses for the expected text.
             Persist writer;
             return set.SaveXmlFd(writer, "doc.mrk", fd);
         },
         nullptr, [](CMarkupDocument& document) { return Outline(document); }},
    };
}

TEST_F(MarkupSetFormats, SavesReplaceTheWholeFileAndKeepTheDescriptor)
{
    for (const Saver& saver : Savers())
    {
        SCOPED_TRACE(saver.name);
        CMarkupDocument& document = Document();
        const std::string expected = saver.expected(document);
        ASSERT_GT(expected.size(), 20u);
        // Old content of 20000 bytes, far longer than the expected text, so an equal result shows
        // the save replaced the file rather than writing over its start.
        const std::string path = File("saved.txt", std::string(20000, 'x'));
        const int fd = open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(saver.byDescriptor(m_set, fd));
        EXPECT_EQ(Contents(path), expected);
        // After the save the caller's descriptor is still open and positioned at the start, so it
        // can go on being used.
        EXPECT_NE(fcntl(fd, F_GETFD), -1);
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
        close(fd);

        if (saver.byStream)
        {
            File("saved.txt", std::string(20000, 'y'));
            FILE* stream = std::fopen(path.c_str(), "r+b");
            ASSERT_NE(stream, nullptr);
            // Held back in the stream's buffer: written before, not over.
            std::fputs("held back", stream);
            struct stat before = {};
            ASSERT_EQ(fstat(fileno(stream), &before), 0);
            ASSERT_TRUE(saver.byStream(m_set, stream));
            // The stream goes on over the new file, at its start.
            struct stat after = {};
            struct stat named = {};
            ASSERT_EQ(fstat(fileno(stream), &after), 0);
            ASSERT_EQ(stat(path.c_str(), &named), 0);
            // A different inode shows the file was replaced by a new one; matching the inode now
            // at the path shows the stream's descriptor was moved onto that new file.
            EXPECT_NE(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_ino, named.st_ino);
            std::rewind(stream);
            std::fputc('#', stream);
            std::fclose(stream);
            // The '#' written after the rewind lands on the first byte of the saved text, and the
            // buffered "held back" appears nowhere in the new file.
            EXPECT_EQ(Contents(path), "#" + expected.substr(1));
        }
        // Closed on every pass so the next Document() starts from a fresh document.
        m_set.Close("doc.mrk");
    }
}

TEST_F(MarkupSetFormats, AFailedSaveLeavesTheOldBytes)
{
    for (const Saver& saver : Savers())
    {
        SCOPED_TRACE(saver.name);
        CMarkupDocument& document = Document();
        const std::string path = File("kept.txt", "old bytes");
        // Read-only, so any write the save tries fails.
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_FALSE(saver.byDescriptor(m_set, fd));
        close(fd);
        EXPECT_EQ(Contents(path), "old bytes");
        // A failed save leaves the document flagged both modified and unsaved.
        EXPECT_TRUE(document.IsModified());
        EXPECT_TRUE(document.IsUnsaved());
        m_set.Close("doc.mrk");
    }
}

TEST_F(MarkupSetFormats, AStructuredSaveClearsTheFlagsOnlyWhenTheFileIsWritten)
{
    CMarkupDocument& document = Document();
    const std::string path = File("saved.xml", "old bytes");
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A writer that makes no document writes nothing.
    Persist refusing;
    // The persist is told to fail its CreateDocument writer.
    refusing.m_failingWriters.insert("CreateDocument");
    EXPECT_FALSE(m_set.SaveXmlFd(refusing, "doc.mrk", fd));
    EXPECT_EQ(Contents(path), "old bytes");
    EXPECT_TRUE(document.IsModified());

    Persist writer;
    // The same descriptor takes a second save after the refused one.
    EXPECT_TRUE(m_set.SaveXmlFd(writer, "doc.mrk", fd));
    EXPECT_FALSE(document.IsModified());
    EXPECT_FALSE(document.IsUnsaved());
    // Every handle the writer opened during the save was released.
    EXPECT_EQ(writer.LiveHandles(), 0);
    close(fd);
    m_set.Close("doc.mrk");
}

TEST_F(MarkupSetFormats, LoadXmlReadsTheNamedDocumentThroughTheReader)
{
    CMarkupDocument& document = Document();
    Persist file;
    std::ostringstream out;
    // Records the document into file, which then serves as the reader for LoadXml.
    document.WritePersist(file, "doc.mrk", out);
    CMarkupDocument& other = *m_set.Open("other.mrk", 1, nullptr);
    // The name matches whatever its letter case; the font face passed here is the one the loaded
    // entities get, as the check on page 1's first entity shows.
    m_set.LoadXml(file, "OTHER.mrk", 1234, "viewer", "Arial");
    EXPECT_EQ(other.PageCount(), 2);
    EXPECT_EQ(TextDump(other), TextDump(document));
    EXPECT_EQ(other.FindPage(1)->Entities()[0]->Properties().FontFace(), std::string("Arial"));

    // The reader's error passes through.
    Persist empty;
    // An empty reader yields an error at offset 0, and it reaches ErrorOffset rather than being
    // swallowed by the set.
    EXPECT_EQ(ErrorOffset([&] { m_set.LoadXml(empty, "other.mrk", 1234, "viewer", "Arial"); }), 0);
    m_set.Close("doc.mrk");
    m_set.Close("other.mrk");
}

TEST_F(MarkupSetFormats, TheDafFlagReadsADafRedlineInPlaceOfTheNativeReader)
{
    std::ifstream in(std::string(KEPLAN_TEST_DATA) + "/markup/daf/version1.daf", std::ios::binary);
    // The whole sample read into memory; the next check fails if it could not be read.
    const std::string daf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(daf.empty());
    const std::string path = File("redline.daf", daf);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat status = {};
    ASSERT_EQ(fstat(fd, &status), 0);

    // What the DAF import makes of the bytes, read directly.
    auto expected = EmptyDocument(1);
    std::istringstream bytes(daf, std::ios::in | std::ios::binary);
    // Reads the same bytes directly with the file's modification time, giving the document that
    // both set loads must equal.
    expected->ReadDaf(bytes, status.st_mtime, "viewer", "Arial");
    ASSERT_GT(expected->FindPage(0)->EntityCount(), 0);

    CMarkupDocument& byDescriptor = *m_set.Open("by descriptor", 1, nullptr);
    // The last argument true selects the DAF reader.
    m_set.LoadFd("by descriptor", fd, "viewer", "Arial", true);
    CMarkupDocument& byStream = *m_set.Open("by stream", 1, nullptr);
    FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    m_set.Load("by stream", stream, "viewer", "Arial", true);
    std::fclose(stream);
    EXPECT_EQ(WrittenDocument(byDescriptor), WrittenDocument(*expected));
    EXPECT_EQ(WrittenDocument(byStream), WrittenDocument(*expected));

    // Without the flag the native reader refuses the same bytes.
    CMarkupDocument& native = *m_set.Open("native", 1, nullptr);
    // With the flag off, the native reader raises an error on these bytes and leaves page 0
    // without entities.
    EXPECT_NE(ErrorOffset([&] { m_set.LoadFd("native", fd, "viewer", "Arial", false); }), -1);
    EXPECT_EQ(native.FindPage(0)->EntityCount(), 0);
    close(fd);
    m_set.Close("by descriptor");
    m_set.Close("by stream");
    m_set.Close("native");
}

TEST_F(MarkupSetFormats, ADxfPageTheExportRefusesLeavesTheFile)
{
    Document();
    const std::string path = File("refused.dxf", "old bytes");
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Page -1 and kMaxPageCount are both outside the pages a document can have, so both saves are
    // refused and the file keeps its bytes.
    EXPECT_FALSE(m_set.SaveDxfFd("doc.mrk", fd, drawing, -1));
    EXPECT_FALSE(m_set.SaveDxfFd("doc.mrk", fd, drawing, CMarkupDocument::kMaxPageCount));
    close(fd);
    EXPECT_EQ(Contents(path), "old bytes");
    m_set.Close("doc.mrk");
}

TEST_F(MarkupSetFormats, DxfLinesEndInALineFeed)
{
    const std::string dxf = Dxf(Document(), 0);
    // No carriage return anywhere, and the text ends with a line feed.
    EXPECT_EQ(dxf.find('\r'), std::string::npos);
    EXPECT_EQ(dxf.back(), '\n');
    m_set.Close("doc.mrk");
}

// Digits grouped one by one: 12 is written "1,2".
class CGroupingPunct : public std::numpunct<char>
{
protected:
    char do_thousands_sep() const override { return ','; }
    // Grouping "\1" puts a separator between every digit, so any number formatted through this
    // facet would show it.
    std::string do_grouping() const override { return "\1"; }
};

TEST_F(MarkupSetFormats, SavesWriteInTheClassicLocaleWhateverTheProgramsIs)
{
    // Twelve pages, so the dump holds the number 12, which the grouping facet would write as
    // "1,2".
    CMarkupDocument& document = *m_set.Open("doc.mrk", 12, nullptr);
    const std::string path = File("dump.txt", "");
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // std::locale::global returns the locale it replaces, kept here to restore it.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CGroupingPunct));
    const bool saved = m_set.SaveTextDumpFd("doc.mrk", fd);
    // Restored before any assertion, so a failed check cannot leave the grouping locale for later
    // tests; TextDump below then formats in the restored locale.
    std::locale::global(previous);
    close(fd);
    ASSERT_TRUE(saved);
    EXPECT_EQ(Contents(path), TextDump(document));
    EXPECT_NE(Contents(path).find("******** 12 ********"), std::string::npos);
    m_set.Close("doc.mrk");
}

TEST_F(MarkupSetFormats, NamesTheSetDoesNotHoldReadAndWriteNothing)
{
    const std::string path = File("other.txt", "old");
    const int fd = open(path.c_str(), O_RDWR);
    Persist persist;
    // No document is opened, so every call below names a document the set does not hold.
    m_set.LoadXml(persist, "other.mrk", 0, "viewer", "Arial");
    EXPECT_FALSE(m_set.SaveXmlFd(persist, "other.mrk", fd));
    // Neither the load nor the save made any call on the persist.
    EXPECT_TRUE(persist.m_calls.empty());
    EXPECT_FALSE(m_set.SaveTextDumpFd("other.mrk", fd));
    // A duplicate descriptor, so closing the stream leaves fd to be closed on its own.
    FILE* stream = fdopen(dup(fd), "r+b");
    EXPECT_FALSE(m_set.SaveTextDump("other.mrk", stream));
    // A null stream is refused as well.
    EXPECT_FALSE(m_set.SaveTextDump("other.mrk", nullptr));
    EXPECT_FALSE(m_set.SaveDxfFd("other.mrk", fd, drawing, 0));
    EXPECT_FALSE(m_set.SaveDxf("other.mrk", stream, drawing, 0));
    // The DAF flag reads nothing either.
    m_set.LoadFd("other.mrk", fd, "viewer", "Arial", true);
    std::fclose(stream);
    close(fd);
    // Nothing was written through either handle.
    EXPECT_EQ(Contents(path), "old");
    // Even the load with the DAF flag opened no document.
    EXPECT_TRUE(CMarkupSet::OpenDocuments().empty());
}

} // namespace
