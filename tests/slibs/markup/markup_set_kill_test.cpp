// Every saver of the markup set killed at moments spread over its save: the
// file is always its old bytes or its new ones.

#include "descriptor_file.h"
#include "markup_changemark.h"
#include "markup_document_testing.h"
#include "markup_set.h"
#include "mrk_document_testing.h"
#include "xml_redline_io.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// A review of four pages on two layers, each page the count of rectangles,
// lines and polylines and a text for every tenth.
std::string GeneratedReview(int triples)
{
    std::ostringstream out;
    out << "< ID 'Brandelwick Graphics Markup'< VER 3 3 > < REV 1 > >\n< LANG 'English' 'USA' >\n"
           "< PAGE_COUNT 4 > < NOTE_ID 1 > < EDIT_LAYER 0 >\n"
           "< TABLES < LAYERTABLE 2 < LAYER 'Markup' 'ann' 1 1700000000 > < LAYER 'Checks' 'bob' 1 "
           "1700000001 > >\n"
           "< PALETTE 3 < RGB 255 0 0 > < RGB 0 128 0 > < RGB 0 0 255 > > >\n";
    for (int page = 0; page < 4; ++page)
    {
        out << "< PAGE " << page << " < PAGE_DATA\n";
        for (int i = 0; i < triples; ++i)
        {
            const double x = (i % 97) / 100.0;
            const double y = (i % 89) / 100.0;
            const int layer = i % 2;
            const char* author = layer == 0 ? "ann" : "bob";
            out << "< RECT < EXT " << x << ' ' << y << ' ' << x + 0.02 << ' ' << y + 0.01 << " > < COLOR "
                << i % 3 << " > < LWID 0.002 > < LNUM " << layer << " > < TIME " << 1700000000 + i
                << " > < AUTHOR '" << author << "' > >\n";
            out << "< LINE < COLOR 2 > < LWID 0.001 > < LNUM " << layer << " > < TIME 1700000000 > < AUTHOR '"
                << author << "' >< PT " << x << ' ' << y << " >< PT " << y << ' ' << x << " > >\n";
            out << "< MLIN < EXT 0.1 0.1 0.9 0.8 > < COLOR 1 > < LWID 0.004 > < LNUM " << layer
                << " > < TIME 1700000000 > < AUTHOR '" << author << "' > < PTS 3 " << x << ' ' << y
                << " 0.5 0.8 0.9 0.2 > >\n";
            if (i % 10 == 0)
                out << "< ASC < EXT " << x << ' ' << y << ' ' << x + 0.2 << ' ' << y + 0.03
                    << " > < COLOR 1 > < LWID 1 > < LNUM " << layer << " > < TIME 1700000000 > < AUTHOR '"
                    << author << "' > < FONT 'Arial'> < PT " << x << ' ' << y + 0.03
                    << " > < SLANT 0 >< SIZE 0 0.02 > < SCHEMA 1 > <TEXT 'Check " << page << '.' << i
                    << "' > >\n";
        }
        out << "> >\n";
    }
    return out.str();
}

// The child's writer: pieces of g_piece bytes, the process stopped after
// each for the parent to look at the file and perhaps kill it.
size_t g_piece = 0;
ssize_t StoppingWriter(int fd, const void* bytes, size_t count, off_t offset)
{
    const ssize_t written = pwrite(fd, bytes, std::min(count, g_piece), offset);
    raise(SIGSTOP);
    return written;
}

// Writes a save makes of its text.
constexpr int kWrites = 12;
// The writes a save is killed after, one child each (0: the save is left to
// end); every child is looked at after each of its writes as well.
constexpr int kKills[] = {1, kWrites / 2, kWrites, 0};

const COrientedRect killDrawing =
    COrientedRect::FromVectors(CDPoint(100.0, 0.0), CDPoint(0.0, 70.0), CDPoint(5.0, 5.0));

// The review of a few megabytes, and one small enough for the XML writer
// to write again and again.
const char* const large = "review.mrk";
const char* const small = "small.mrk";

struct KillSaver
{
    const char* name;
    const char* document;
    std::function<bool(CMarkupSet&, int)> save;
    std::function<std::string(CMarkupDocument&)> text;
};

std::vector<KillSaver> KillSavers()
{
    return {
        {"native", large, [](CMarkupSet& set, int fd) { return set.SaveMrkFd(large, fd); },
         [](CMarkupDocument& document) { return WrittenDocument(document); }},
        {"XML", small,
         [](CMarkupSet& set, int fd)
         {
             CXmlRedlineIO writer;
             return set.SaveXmlFd(writer, small, fd);
         },
         [](CMarkupDocument& document)
         {
             CXmlRedlineIO writer;
             std::ostringstream out;
             document.WritePersist(writer, small, out);
             return out.str();
         }},
        {"DXF", large, [](CMarkupSet& set, int fd) { return set.SaveDxfFd(large, fd, killDrawing, 2); },
         [](CMarkupDocument& document)
         {
             std::ostringstream out(std::ios::out | std::ios::binary);
             document.WriteDxf(out, killDrawing, 2);
             return out.str();
         }},
        {"text dump", large, [](CMarkupSet& set, int fd) { return set.SaveTextDumpFd(large, fd); },
         [](CMarkupDocument& document)
         {
             std::ostringstream out;
             document.WriteTextDump(out);
             return out.str();
         }},
    };
}

class MarkupSetKill : public MarkupFolderTest
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitXmlRedline(KEPLAN_XML_DTD_DIR)); }

    MarkupSetKill() : MarkupFolderTest("markup_set_kill") {}
    ~MarkupSetKill() override { std::filesystem::remove_all(m_folder); }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The generated review loaded through a descriptor into the set, and
    // changed: a reviewer's layer of changemarks. Its file's bytes.
    std::string LoadAndChange(const std::string& name, int triples)
    {
        const std::string bytes = GeneratedReview(triples);
        const std::string path = File(name, bytes);
        const int fd = open(path.c_str(), O_RDWR);
        EXPECT_GE(fd, 0);
        CMarkupDocument& document = *m_set.Open(name, 1, nullptr);
        m_set.LoadFd(name, fd, "ann", "Arial", false);
        close(fd);
        unlink(path.c_str());
        EXPECT_EQ(document.FindPage(3)->EntityCount(), triples * 3 + (triples + 9) / 10);
        document.AddLayer("Second look", "carl");
        CVectEntityProp properties;
        properties.SetLayer(2);
        properties.SetAuthor("carl");
        properties.SetTime(1700000100);
        for (int i = 0; i < 4 * 50; ++i)
        {
            CMarkupPage& page = *document.GetPage(i % 4);
            const double x = (i % 50) / 60.0;
            auto changemark = std::make_unique<CMarkupChangemark>(
                CDRect(CDPoint(x, 0.1), CDPoint(x + 0.02, 0.12)), properties, &page);
            changemark->SetNoteTexts("Check " + std::to_string(i),
                                     "The clearance at this mark is below the drawing's note.", "");
            page.AddEntity(std::move(changemark), false, false);
        }
        document.SetModified(true);
        return bytes;
    }

    CMarkupSet m_set;
};

TEST_F(MarkupSetKill, AKilledSaveLeavesTheOldBytesOrTheNew)
{
    const std::map<std::string, std::string> old = {{large, LoadAndChange(large, 1100)},
                                                    {small, LoadAndChange(small, 40)}};
    ASSERT_GT(old.at(large).size(), 1500000u);
    const std::string path = m_folder + "/saved.mrk";
    const std::vector<std::string> alone = {"saved.mrk"};
    const std::vector<std::string> withScratch = {".saved.mrk.saving", "saved.mrk"};

    for (const KillSaver& saver : KillSavers())
    {
        SCOPED_TRACE(saver.name);
        const std::string& before = old.at(saver.document);
        const std::string saved = saver.text(*m_set.Find(saver.document));
        ASSERT_GT(saved.size(), static_cast<size_t>(kWrites) * 1000);
        g_piece = (saved.size() + kWrites - 1) / kWrites;
        File("saved.mrk", before);
        for (const int killAt : kKills)
        {
            SCOPED_TRACE(killAt);
            const int fd = open(path.c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0)
            {
                SetDescriptorWriter(StoppingWriter);
                _exit(saver.save(m_set, fd) ? 0 : 1);
            }
            close(fd);
            // Stopped after a write, the file is what a kill then leaves:
            // the old bytes, the scratch file beside them.
            int status = 0;
            int writes = 0;
            // A wait cut short by a signal of the busy test process is waited again.
            auto next = [&]
            {
                pid_t waited;
                do
                    waited = waitpid(child, &status, WUNTRACED);
                while (waited < 0 && errno == EINTR);
                return waited == child;
            };
            while (next() && WIFSTOPPED(status))
            {
                ++writes;
                EXPECT_TRUE(Contents(path) == before) << "stopped after write " << writes;
                EXPECT_EQ(Names(), withScratch);
                kill(child, writes == killAt ? SIGKILL : SIGCONT);
            }
            if (killAt != 0)
            {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
                EXPECT_EQ(writes, killAt);
                EXPECT_TRUE(Contents(path) == before);
                // Left for the next save to clear.
                EXPECT_EQ(Names(), withScratch);
                continue;
            }
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(writes, kWrites);
            EXPECT_TRUE(Contents(path) == saved);
            EXPECT_EQ(Names(), alone);
        }
    }
    // Both files read: the old ones were loaded, the new native one reads
    // back to its own bytes.
    const std::string saved = WrittenDocument(*m_set.Find(large));
    EXPECT_TRUE(WrittenDocument(*ReadDocument(saved)) == saved);
    m_set.Close(large);
    m_set.Close(small);
}

} // namespace
