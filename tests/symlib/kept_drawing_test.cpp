// The last drawing loaded serves the next calls while its file is the same:
// the samples answer as a drawing loaded for every call answered (digests
// taken before the drawing was kept), call after call; a file replaced by
// another of the same size, or removed, answers for what is there now.

#include "symlib_test_support.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace
{

// Every byte the calls hand out, hashed (FNV-1a, 64 bits).
class CAnswers
{
public:
    void Add(const void* bytes, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            m_hash ^= static_cast<const unsigned char*>(bytes)[i];
            m_hash *= 1099511628211ULL;
        }
    }
    template <class T>
    void Add(const T& value)
    {
        Add(&value, sizeof value);
    }
    uint64_t Hash() const { return m_hash; }

    static void TakeName(const void* blockHeader, void* user)
    {
        auto* answers = static_cast<CAnswers*>(user);
        answers->Add(blockHeader, kDwgBlockHeaderSize);
        answers->m_names.emplace_back(static_cast<const char*>(blockHeader) + kDwgBlockName);
    }
    static int TakeGeometry(const void* header, const void* record, void* user, double scaleX, double scaleY,
                            int isStroke, int lastOfRun, int filled, int isText)
    {
        auto* answers = static_cast<CAnswers*>(user);
        answers->Add(header, kDwgEntityHeaderSize);
        answers->Add(record, kDwgEntityRecordSize);
        for (double v : {scaleX, scaleY})
            answers->Add(v);
        for (int v : {isStroke, lastOfRun, filled, isText})
            answers->Add(v);
        return 1;
    }

    std::vector<std::string> m_names;

private:
    uint64_t m_hash = 14695981039346656037ULL;
};

// What every call answers for the drawing, in the order a caller asks.
uint64_t AnswersFor(const std::string& init, const std::string& drawing)
{
    CAnswers answers;
    answers.Add(GetSymbolNames(init.c_str(), drawing.c_str(), &CAnswers::TakeName, &answers));
    for (const std::string& name : std::vector<std::string>(answers.m_names))
        answers.Add(
            GetSymbolGeometry(init.c_str(), drawing.c_str(), name.c_str(), &CAnswers::TakeGeometry, &answers));
    SymbolPaletteEntry palette[256] = {};
    int count = 0;
    answers.Add(GetPaletteForLibrary(init.c_str(), drawing.c_str(), palette, &count, 256));
    answers.Add(palette);
    answers.Add(count);
    double extents[4] = {};
    answers.Add(GetExtents(init.c_str(), drawing.c_str(), extents));
    answers.Add(extents);
    answers.Add(GetInchesTranslationFactor(init.c_str(), drawing.c_str()));
    double point[2] = {}, values[4] = {4, 0, 0, 0};
    int flag = -1;
    answers.Add(GetCadOverlayData(init.c_str(), drawing.c_str(), point, values, &flag));
    answers.Add(point);
    answers.Add(values);
    answers.Add(flag);
    return answers.Hash();
}

struct SampleCase
{
    const char* name;
    uint64_t digest;
};

TEST_F(SymbolLibraryTest, SamplesAnswerAsAFreshLoadDid)
{
    const SampleCase cases[] = {
        {"demo.dxf", 0x178f79f0fea3bfe1ULL},
        {"Complete-Lib-E.dxf", 0xb558bd9c1f267d38ULL},
    };
    for (const SampleCase& c : cases)
    {
        std::string sample = SamplePath(c.name);
        // The first round loads the drawing, the second finds it kept.
        uint64_t first = AnswersFor(m_initFile, sample);
        EXPECT_EQ(first, c.digest) << c.name;
        EXPECT_EQ(AnswersFor(m_initFile, sample), first) << c.name;
    }
    // From one sample to the other and back.
    EXPECT_EQ(AnswersFor(m_initFile, SamplePath("demo.dxf")), cases[0].digest);
}

TEST_F(SymbolLibraryTest, AReplacedFileOfTheSameSizeIsLoadedAgain)
{
    auto drawing = [](double x)
    {
        CDxfWriter writer;
        writer.Block("B", {DxfLine(0, 0, x, x)});
        writer.Entity(DxfInsert("B", 0, 0));
        return writer.Text();
    };
    std::string one = drawing(1), two = drawing(2);
    ASSERT_EQ(one.size(), two.size());
    std::string path = Save("replaced.dxf", one);
    double extents[4] = {};
    ASSERT_EQ(GetExtents(m_initFile.c_str(), path.c_str(), extents), 1);
    EXPECT_EQ(extents[2], 1);

    // Written over in place, a second later by its time.
    auto written = std::filesystem::last_write_time(path);
    std::ofstream(path, std::ios::binary | std::ios::in) << two;
    std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
    ASSERT_EQ(GetExtents(m_initFile.c_str(), path.c_str(), extents), 1);
    EXPECT_EQ(extents[2], 2);

    // Replaced by another file with the first one's time.
    std::string other = Save("other.dxf", one);
    std::filesystem::last_write_time(other, written + std::chrono::seconds(1));
    std::filesystem::rename(other, path);
    ASSERT_EQ(GetExtents(m_initFile.c_str(), path.c_str(), extents), 1);
    EXPECT_EQ(extents[2], 1);

    // Gone: nothing answers for it any more.
    std::filesystem::remove(path);
    EXPECT_EQ(GetExtents(m_initFile.c_str(), path.c_str(), extents), 0);
    EXPECT_EQ(GetInchesTranslationFactor(m_initFile.c_str(), path.c_str()), 1.0);
}

} // namespace
