// The XML redline format under the markup set's structured load and save:
// whole documents read from files and saved through descriptors.

#include "entity_format_testing.h"
#include "markup_document.h"
#include "markup_document_testing.h"
#include "markup_entity_group.h"
#include "markup_exception.h"
#include "markup_set.h"
#include "xml_redline_testing.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

class XmlRedlineDocument : public MarkupDocumentTest
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitXmlRedline(KEPLAN_XML_DTD_DIR)); }

    XmlRedlineDocument()
    {
        std::string pattern = testing::TempDir() + "xml_redline_document_XXXXXX";
        m_folder = mkdtemp(pattern.data());
    }
    ~XmlRedlineDocument() override { std::filesystem::remove_all(m_folder); }

    std::string File(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Loads the bytes into a document of a set and saves it through a
    // descriptor over a file that holds old; the file's bytes afterwards.
    std::string LoadAndSave(const std::string& bytes, const std::string& old = "")
    {
        const std::string path = File("in.xml", bytes);
        CMarkupSet set;
        set.Open(path, 1, nullptr);
        {
            CXmlRedlineIO reader;
            set.LoadXml(reader, path, 0, "viewer", "Arial");
        }
        const std::string saved = File("out.xml", old);
        const int fd = open(saved.c_str(), O_RDWR);
        EXPECT_GE(fd, 0);
        {
            CXmlRedlineIO writer;
            EXPECT_TRUE(set.SaveXmlFd(writer, path, fd));
        }
        close(fd);
        set.Close(path);
        return FileBytes(saved);
    }

    // The offset of the reader's error loading the bytes, -1 without one.
    long LoadError(const std::string& bytes)
    {
        const std::string path = File("refused.xml", bytes);
        CMarkupSet set;
        set.Open(path, 1, nullptr);
        CXmlRedlineIO reader;
        const long offset = ErrorOffset([&] { set.LoadXml(reader, path, 0, "viewer", "Arial"); });
        set.Close(path);
        return offset;
    }

    std::string m_folder;
};

} // namespace

TEST_F(XmlRedlineDocument, EveryKindRoundTripsThroughADocument)
{
    // A document saves every kind as it read it, and what it saves reads
    // back to the same bytes.
    const std::string golden = FileBytes(XmlData("every_kind_document.xml"));
    const std::string saved = LoadAndSave(FileBytes(XmlData("every_kind.xml")));
    if (saved != golden)
        std::ofstream("every_kind_document.actual.xml", std::ios::binary) << saved;
    EXPECT_EQ(saved, golden) << "written beside the test as every_kind_document.actual.xml";
    EXPECT_EQ(LoadAndSave(golden), golden);
}

TEST_F(XmlRedlineDocument, ASaveOverALongerFileLeavesOnlyTheNewBytes)
{
    const std::string golden = FileBytes(XmlData("every_kind_document.xml"));
    EXPECT_EQ(LoadAndSave(golden, std::string(golden.size() * 3, 'x')), golden);
}

// A value the C library reads as infinite or not a number ("inf", "nan")
// where a real stands is damage, as in the native files: each real of the
// saved document replaced by one, in turn, is refused. The clip window of a
// saved view would be saved into a native note that no reader takes, and an
// infinite line width was read as the widest.
TEST_F(XmlRedlineDocument, RealsThatAreNotFiniteAreRefused)
{
    const std::string golden = FileBytes(XmlData("every_kind_document.xml"));
    const std::regex real(R"re(="(-?[0-9]+\.[0-9]+)"|>(-?[0-9]+\.[0-9]+)<)re");
    int reals = 0;
    // From the root on: the declaration's version is no value of the format.
    const auto root = golden.begin() + static_cast<std::ptrdiff_t>(golden.find("<ZEMXMLRedlineDocument"));
    for (auto match = std::sregex_iterator(root, golden.end(), real); match != std::sregex_iterator();
         ++match, ++reals)
    {
        const int group = (*match)[1].matched ? 1 : 2;
        const std::size_t at = static_cast<std::size_t>((root - golden.begin()) + match->position(group));
        for (const char* word : {"inf", "-inf", "nan", "NaN"})
        {
            std::string text = golden;
            text.replace(at, static_cast<std::size_t>(match->length(group)), word);
            const std::size_t opening = golden.rfind('<', at);
            EXPECT_GE(LoadError(text), 0) << golden.substr(opening, at - opening) << word;
        }
    }
    EXPECT_EQ(reals, 112);
}

TEST_F(XmlRedlineDocument, RefusedFilesAreInvalidMarkup)
{
    for (const auto& entry : std::filesystem::directory_iterator(XmlData("refused")))
        EXPECT_GE(LoadError(FileBytes(entry.path().string())), 0) << entry.path();

    const struct
    {
        const char* name;
        int groups;
        bool refused;
    } nestings[] = {{"groups up to the group cap", CMarkupEntityGroup::maxNesting, false},
                    {"groups past the group cap", CMarkupEntityGroup::maxNesting + 1, true},
                    {"nesting past the depth bound", 200000, true}};
    for (const auto& nesting : nestings)
    {
        XmlParts parts;
        for (int i = 0; i < nesting.groups; ++i)
            parts.entities += "<EntityGroup><Entities>";
        parts.entities += "<Rectangle><Extents><Left>0.1</Left><Bottom>0.1</Bottom><Right>0.2</Right>"
                          "<Top>0.2</Top></Extents></Rectangle>";
        for (int i = 0; i < nesting.groups; ++i)
            parts.entities += "</Entities></EntityGroup>";
        EXPECT_EQ(LoadError(XmlDocument(parts)) >= 0, nesting.refused) << nesting.name;
    }
}
