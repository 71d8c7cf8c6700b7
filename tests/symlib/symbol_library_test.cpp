// The library's calls: what they export, the symbols they list, extents,
// inch factor, blobs, and what they refuse.

#include "dwg_standin.h"
#include "symlib_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include <dlfcn.h>

namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Opens the built library through the dynamic linker and checks which symbols resolve by name.
// GetBlobData is looked up by its Itanium-mangled name for GetBlobData(char*, int&), so it is the
// one call exported with C++ linkage.
TEST(SymbolLibraryExports, TheSevenCallsAreFoundByName)
{
    // RTLD_NOW resolves every undefined symbol at load, so an unresolved reference inside the
    // library fails here with dlerror's text instead of later inside a call.
    void* library = dlopen(KEPLAN_TAMBLOR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"GetSymbolNames", "GetSymbolGeometry", "GetPaletteForLibrary", "GetExtents",
                             "GetInchesTranslationFactor", "GetCadOverlayData", "_Z11GetBlobDataPcRi"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // Nothing of the inside is exported.
    for (const char* name : {"g_symbolCollector", "OnEntityBegin", "_Z13OnEntityBeginPKvS0_"})
        EXPECT_EQ(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

TEST_F(SymbolLibraryTest, SamplesListTheirSymbols)
{
    int result = 0;
    std::vector<std::string> demo = Names(SamplePath("demo.dxf"), &result);
    // Result 1 means the drawing loaded and its blocks were walked. The failure tests below expect
    // 0 only for drawings that do not load, not for drawings that yield no symbols.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(demo.size(), 21u);
    // Names keep their windows-1252 bytes.
    EXPECT_NE(std::find(demo.begin(), demo.end(), "MIKROWELLENGER\xC4T"), demo.end());
    EXPECT_NE(std::find(demo.begin(), demo.end(), "GESCHIRRSP\xDCLMASCHINE"), demo.end());
    // The library sample's fifteen names are compared as a set, so the order in which
    // GetSymbolNames reports blocks is free to change.
    std::vector<std::string> library = Names(SamplePath("Complete-Lib-E.dxf"), &result);
    EXPECT_EQ(result, 1);
    EXPECT_THAT(library, UnorderedElementsAreArray({"DRESSER", "BEDSIDE TABLE", "DOUBLE BED", "WARDROBE", "SOFA",
                                                    "LOUNGER", "TV", "COFFEE TABLE", "TABLE", "CHAIR", "TOILET",
                                                    "BATH", "SINK", "KITCHEN SINK", "BREAKFAST BAR"}));
}

// Builds an ATTDEF entity from group codes. A block holding only this entity must yield no symbol
// in SymbolsAreNamedBlocksThatDraw, so attribute definitions do not count as drawing.
CDxfEntity AttributeDefinition()
{
    return std::move(
        CDxfEntity("ATTDEF").Layer("0").Point(10, 0, 0).Real(40, 1).Text(1, "x").Text(2, "TAG").Text(3, "Tag?").Int(70, 0));
}

// "L3", "C12": the blocks of a chain.
std::string Level(char chain, int level)
{
    std::string name(1, chain);
    name += std::to_string(level);
    return name;
}

// One table row: a label shown through SCOPED_TRACE, a callback that writes the case's blocks, and
// the block names expected back, compared as a set.
struct BlockCase
{
    const char* what;
    std::function<void(CDxfWriter&)> blocks;
    std::vector<std::string> symbols;
};

TEST_F(SymbolLibraryTest, SymbolsAreNamedBlocksThatDraw)
{
    // The rows pin the listing rule. Blocks written with flag 1 or 4, or with a name starting with
    // '*', are never listed even when they hold a line. Inserts of empty blocks, solids, attribute
    // definitions and viewports do not make a block draw. A cycle is listed only when some member
    // draws, and then every member is listed, since each reaches the circle through the other.
    const BlockCase cases[] = {
        {"anonymous", [](CDxfWriter& w) { w.Block("ANON", {DxfLine(0, 0, 1, 1)}, 1); }, {}},
        {"star name", [](CDxfWriter& w) { w.Block("*U1", {DxfLine(0, 0, 1, 1)}); }, {}},
        {"external reference", [](CDxfWriter& w) { w.Block("XREF", {DxfLine(0, 0, 1, 1)}, 4, "other.dxf"); }, {}},
        {"insert of a line",
         [](CDxfWriter& w) {
             w.Block("INNER", {DxfLine(0, 0, 1, 1)});
             w.Block("OUTER", {DxfInsert("INNER", 0, 0)});
         },
         {"INNER", "OUTER"}},
        {"inserts of empty blocks",
         [](CDxfWriter& w) {
             w.Block("EMPTY", {});
             w.Block("HOLLOW", {DxfInsert("EMPTY", 0, 0), DxfInsert("EMPTY", 1, 1)});
         },
         {}},
        {"solid, attribute definition and viewport only",
         [](CDxfWriter& w) {
             w.Block("FILL", {DxfSolid(0, 0, 1, 0, 0, 1, 1, 1)});
             w.Block("ATTRIBUTE", {AttributeDefinition()});
             w.Block("FRAME", {DxfViewport(0, 0, 10, 10, 2)});
         },
         {}},
        {"cycles without drawables",
         [](CDxfWriter& w) {
             w.Block("SELF", {DxfInsert("SELF", 0, 0)});
             w.Block("PING", {DxfInsert("PONG", 0, 0)});
             w.Block("PONG", {DxfInsert("PING", 0, 0)});
         },
         {}},
        {"a cycle that draws",
         [](CDxfWriter& w) {
             w.Block("HEN", {DxfInsert("EGG", 0, 0)});
             w.Block("EGG", {DxfInsert("HEN", 0, 0), DxfCircle(0, 0, 1)});
         },
         {"HEN", "EGG"}},
    };
    // Each row gets a fresh writer so no block leaks between cases. The result stays 1 even when
    // nothing is listed: an empty list is a success, not a failure.
    for (const BlockCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CDxfWriter writer;
        c.blocks(writer);
        int result = 0;
        EXPECT_THAT(Names(Save(writer), &result), UnorderedElementsAreArray(c.symbols));
        EXPECT_EQ(result, 1);
    }
}

TEST_F(SymbolLibraryTest, FanOutIsWalkedOnce)
{
    // 24 levels, each inserting the next three times: 3^24 walks when every
    // path is followed.
    for (bool draws : {false, true})
    {
        SCOPED_TRACE(draws ? "the last level draws" : "nothing draws");
        CDxfWriter writer;
        std::vector<std::string> expected;
        // Level n inserts level n+1 at three offsets. Following every path would visit 3^24 (about
        // 2.8e11) blocks, so this finishes in time only if each block's answer is kept after its
        // first walk, both when it draws and when it does not.
        for (int level = 0; level < 24; ++level)
        {
            std::string next = Level('L', level + 1);
            writer.Block(Level('L', level), {DxfInsert(next, 0, 0), DxfInsert(next, 1, 0), DxfInsert(next, 2, 0)});
            expected.push_back(Level('L', level));
        }
        std::vector<CDxfEntity> last;
        if (draws)
        {
            last.push_back(DxfLine(0, 0, 1, 1));
            expected.push_back("L24");
        }
        // L24 is written after the loop so the last level's inserts name an existing block. With a
        // line in it all 25 blocks are expected. Empty, it makes the expected list empty.
        writer.Block("L24", last);
        EXPECT_THAT(Names(Save(writer)), UnorderedElementsAreArray(draws ? expected : std::vector<std::string>{}));
    }
}

TEST_F(SymbolLibraryTest, DeepChainsCountAsFarAsTheyAreDrawn)
{
    // C0 inserts C1, ... C39 holds a line. A symbol is as deep as generation
    // expands inserts.
    CDxfWriter writer;
    for (int level = 0; level < 39; ++level)
        writer.Block(Level('C', level), {DxfInsert(Level('C', level + 1), 0, 0)});
    writer.Block("C39", {DxfLine(0, 0, 10, 5)});
    std::string drawing = Save(writer);
    std::vector<std::string> names = Names(drawing);
    // Only blocks within kDwgMaxInsertDepth levels of C39 reach its line. For a depth of 10, first
    // is 39 - 9 = 30, so C30 to C39 are listed (10 names) and C29 is not.
    int first = 39 - (kDwgMaxInsertDepth - 1);
    EXPECT_EQ(names.size(), size_t(40 - first));
    EXPECT_NE(std::find(names.begin(), names.end(), Level('C', first)), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), Level('C', first - 1)), names.end());
    // The shallowest one listed draws its line.
    std::vector<GeometryCall> calls = Geometry(drawing, Level('C', first));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].isStroke, 1);
}

TEST_F(SymbolLibraryTest, ExtentsAndInchFactorOfTheSamples)
{
    double extents[4] = {};
    ASSERT_EQ(GetExtents(m_initFile.c_str(), SamplePath("demo.dxf").c_str(), extents), 1);
    // Extents come back in the order min x, min y, max x, max y, the same order the header
    // comparison below uses. They must match exactly, not just approximately.
    EXPECT_THAT(extents, ElementsAre(0.3313683463181007, 0.75635853773111, 241.86108504018389, 179.54317761806359));
    EXPECT_EQ(GetInchesTranslationFactor(m_initFile.c_str(), SamplePath("demo.dxf").c_str()), 1.0);

    // The library's file holds no extents: those of its geometry come back,
    // as the toolkit computes them.
    std::string library = SamplePath("Complete-Lib-E.dxf");
    ASSERT_EQ(GetExtents(m_initFile.c_str(), library.c_str(), extents), 1);
    // The toolkit is driven directly to read the model extents it computes for this file. Messages
    // are silenced, the toolkit is initialised and the DXF reader enabled before DwgLoad, and the
    // drawing is closed before DwgShutdown.
    DwgSetPrintMessages(0);
    ASSERT_EQ(DwgInitialize(m_initFile.c_str()), 1);
    DwgEnableReader(kDwgReaderDxf);
    DwgDrawing* drawing = DwgLoad(library.c_str(), 1, 1);
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(DwgExtentsStored(drawing), 0);
    unsigned char header[kDwgHeaderSize];
    DwgGetHeader(drawing, header);
    DwgClose(drawing);
    DwgShutdown();
    // Each header extent is an x double followed by its y double 8 bytes later.
    EXPECT_THAT(extents, ElementsAre(At<double>(header, kDwgHeaderModelMin), At<double>(header, kDwgHeaderModelMin + 8),
                                     At<double>(header, kDwgHeaderModelMax), At<double>(header, kDwgHeaderModelMax + 8)));
    EXPECT_LT(extents[0], extents[2]);
    EXPECT_LT(extents[1], extents[3]);
    // 1/25.4 is about 0.03937 inches per millimetre. The demo sample gives exactly 1.0 instead.
    EXPECT_DOUBLE_EQ(GetInchesTranslationFactor(m_initFile.c_str(), library.c_str()), 1 / 25.4);
}

TEST_F(SymbolLibraryTest, DrawingsThatDoNotLoadGiveTheFailureValues)
{
    // Saving and then removing the file yields a temporary path that is known not to exist.
    std::string missing = Save("missing.dxf", "");
    std::filesystem::remove(missing);
    // The drawings that fail to load are a missing file, a .dwg of mostly filler bytes, a DXF with
    // a non-numeric coordinate, and an empty file.
    const std::string drawings[] = {
        missing,
        Save("drawing.dwg", std::string("AC1015\0\0\0\0\0\0\x01\x02", 14) + std::string(200, '\x55')),
        Save("garbage.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnot a number\n"),
        Save("empty.dxf", ""),
    };
    for (const std::string& drawing : drawings)
    {
        SCOPED_TRACE(drawing);
        // Outputs are preset to values no call returns (-1, 7s, 9), so the checks prove that
        // failures write 0 and leave extents untouched. A failed inch factor is 1.0.
        int result = -1;
        EXPECT_THAT(Names(drawing, &result), IsEmpty());
        EXPECT_EQ(result, 0);
        EXPECT_THAT(Geometry(drawing, "X", &result), IsEmpty());
        EXPECT_EQ(result, 0);
        double extents[4] = {7, 7, 7, 7};
        EXPECT_EQ(GetExtents(m_initFile.c_str(), drawing.c_str(), extents), 0);
        EXPECT_THAT(extents, ElementsAre(7, 7, 7, 7));
        EXPECT_EQ(GetInchesTranslationFactor(m_initFile.c_str(), drawing.c_str()), 1.0);
        SymbolPaletteEntry entries[4];
        int count = 5;
        EXPECT_EQ(GetPaletteForLibrary(m_initFile.c_str(), drawing.c_str(), entries, &count, 4), 0);
        // A blob reference is the drawing path, '#', then the object name given to
        // DxfBinaryObject.
        std::string reference = drawing + "#30";
        int length = 9;
        EXPECT_EQ(GetBlobData(reference.data(), length), nullptr);
        EXPECT_EQ(length, 0);
    }
    // A toolkit that does not start (its init file missing) loads nothing.
    double extents[4];
    // The removed file is passed as the init file, so the toolkit cannot start and even the sample
    // drawing gives 0.
    EXPECT_EQ(GetExtents(missing.c_str(), SamplePath("demo.dxf").c_str(), extents), 0);
}

TEST_F(SymbolLibraryTest, NullArgumentsGiveTheFailureValues)
{
    const char* init = m_initFile.c_str();
    std::string path = SamplePath("demo.dxf");
    const char* drawing = path.c_str();
    // Captureless lambdas, so they convert to the plain function pointers the C calls take. They
    // record nothing, because every call here must fail or be checked only by its result.
    auto names = [](const void*, void*) {};
    auto geometry = [](const void*, const void*, void*, double, double, int, int, int, int) { return 0; };
    SymbolPaletteEntry entries[8];
    int count = 0, flag = 0;
    double extents[4], point[2], values[4] = {4, 0, 0, 0};
    // Pass 0 nulls the init path and pass 1 nulls the drawing path. Every call must give its
    // failure value.
    for (int missing = 0; missing < 2; ++missing)
    {
        const char* i = missing == 0 ? nullptr : init;
        const char* d = missing == 1 ? nullptr : drawing;
        EXPECT_EQ(GetSymbolNames(i, d, names, nullptr), 0);
        EXPECT_EQ(GetSymbolGeometry(i, d, "HERD", geometry, nullptr), 0);
        EXPECT_EQ(GetPaletteForLibrary(i, d, entries, &count, 8), 0);
        EXPECT_EQ(GetExtents(i, d, extents), 0);
        EXPECT_EQ(GetInchesTranslationFactor(i, d), 1.0);
        EXPECT_EQ(GetCadOverlayData(i, d, point, values, &flag), 0);
    }
    // With both paths valid, each remaining pointer argument is nulled in turn. GetBlobData also
    // sets its length to 0.
    EXPECT_EQ(GetSymbolNames(init, drawing, nullptr, nullptr), 0);
    EXPECT_EQ(GetSymbolGeometry(init, drawing, nullptr, geometry, nullptr), 0);
    EXPECT_EQ(GetSymbolGeometry(init, drawing, "HERD", nullptr, nullptr), 0);
    EXPECT_EQ(GetPaletteForLibrary(init, drawing, nullptr, &count, 8), 0);
    EXPECT_EQ(GetPaletteForLibrary(init, drawing, entries, nullptr, 8), 0);
    EXPECT_EQ(GetExtents(init, drawing, nullptr), 0);
    EXPECT_EQ(GetCadOverlayData(init, drawing, nullptr, values, &flag), 0);
    EXPECT_EQ(GetCadOverlayData(init, drawing, point, nullptr, &flag), 0);
    EXPECT_EQ(GetCadOverlayData(init, drawing, point, values, nullptr), 0);
    int length = 3;
    EXPECT_EQ(GetBlobData(nullptr, length), nullptr);
    EXPECT_EQ(length, 0);
    // Empty paths likewise.
    EXPECT_EQ(GetExtents("", drawing, extents), 0);
    EXPECT_EQ(GetExtents(init, "", extents), 0);
    // The user value may be null.
    EXPECT_EQ(GetSymbolNames(init, drawing, names, nullptr), 1);
}

TEST_F(SymbolLibraryTest, LongerPathsAndNamesAreRefusedNotCut)
{
    CDxfWriter writer;
    std::string longName(255, 'S');
    writer.Block(longName, {DxfLine(0, 0, 1, 1)});
    std::string text = writer.Text();
    // Paths of 255 bytes open; one of 256 bytes is refused, though it exists.
    std::string directory = std::filesystem::temp_directory_path().string() + "/";
    // Each path is the temporary directory plus "symlib_<pid>_", padded with 'p' to exactly the
    // tested length. The pid keeps concurrent runs apart. Each path is tried both as a drawing and
    // as an init file.
    for (size_t length : {size_t(255), size_t(256)})
    {
        std::string path = directory + "symlib_" + std::to_string(getpid()) + "_";
        path += std::string(length - path.size(), 'p');
        std::ofstream(path, std::ios::binary) << text;
        // Registered in m_files so TearDown removes it even when an expectation fails.
        m_files.push_back(path);
        double extents[4];
        EXPECT_EQ(GetExtents(m_initFile.c_str(), path.c_str(), extents), length == 255 ? 1 : 0) << length;
        EXPECT_EQ(GetExtents(path.c_str(), SamplePath("demo.dxf").c_str(), extents), length == 255 ? 1 : 0) << length;
    }
    // A name of 256 bytes does not match the block named by its first 255.
    std::string drawing = Save("drawing.dxf", text);
    int result = -1;
    // The 256-byte name is refused with result 0 and no calls, rather than cut to 255 bytes and
    // matched. The exact 255-byte name gives the single line.
    EXPECT_THAT(Geometry(drawing, longName + "T", &result), IsEmpty());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Geometry(drawing, longName, &result).size(), 1u);
    EXPECT_EQ(result, 1);
}

TEST_F(SymbolLibraryTest, BlobsComeWholeWithAZeroAfter)
{
    std::vector<uint8_t> bytes(40000);
    // Each byte is the low byte of i*7 + i/256. For example i=300 gives 2100+1=2101, whose low
    // byte is 53. The i/256 term shifts the pattern every 256 bytes, so a misplaced or repeated
    // chunk fails the memcmp.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 256);
    CDxfWriter writer;
    writer.Object(DxfBinaryObject("3A", bytes));
    std::string drawing = Save(writer);
    std::string reference = drawing + "#3A";
    int length = 0;
    char* blob = GetBlobData(reference.data(), length);
    ASSERT_NE(blob, nullptr);
    ASSERT_EQ(length, 40000);
    EXPECT_EQ(std::memcmp(blob, bytes.data(), bytes.size()), 0);
    // The buffer holds one zero byte past the reported length and is released with std::free.
    EXPECT_EQ(blob[40000], 0);
    std::free(blob);

    // An unknown name, an empty name, no '#' at all, or no path before '#' each give null with
    // length 0.
    for (std::string bad : {drawing + "#3B", drawing + "#", drawing, std::string("#3A")})
    {
        length = 5;
        EXPECT_EQ(GetBlobData(bad.data(), length), nullptr) << bad;
        EXPECT_EQ(length, 0);
    }
}

TEST_F(SymbolLibraryTest, EveryCallLeavesTheToolkitShutDown)
{
    CDxfWriter writer;
    writer.Block("B", {DxfLine(0, 0, 1, 1)});
    writer.Entity(DxfInsert("B", 0, 0));
    writer.Object(DxfBinaryObject("3A", {1, 2, 3}));
    std::string drawing = Save(writer);
    const char* init = m_initFile.c_str();
    double extents[4], point[2], values[4] = {4, 0, 0, 0};
    int count = 0, flag = 0, length = 0;
    SymbolPaletteEntry entries[256];
    std::string reference = drawing + "#3A";
    // Each entry makes one public call and ignores its result. The only thing checked is the
    // toolkit's state afterwards.
    const std::function<void()> calls[] = {
        [&] { Names(drawing); },
        [&] { Geometry(drawing, "B"); },
        [&] { GetPaletteForLibrary(init, drawing.c_str(), entries, &count, 256); },
        [&] { GetExtents(init, drawing.c_str(), extents); },
        [&] { GetInchesTranslationFactor(init, drawing.c_str()); },
        [&] { GetCadOverlayData(init, drawing.c_str(), point, values, &flag); },
        [&] { std::free(GetBlobData(reference.data(), length)); },
    };
    DwgSetPrintMessages(0);
    for (const auto& call : calls)
    {
        call();
        // A direct DwgLoad after each call must fail with DwgStandInLastMessage reporting an
        // uninitialised toolkit, which shows the call ended with a shutdown.
        DwgEnableReader(kDwgReaderDxf);
        DwgDrawing* loaded = DwgLoad(drawing.c_str(), 1, 1);
        EXPECT_EQ(loaded, nullptr);
        EXPECT_STREQ(DwgStandInLastMessage(), "the toolkit is not initialised");
        // Closed only when the expectation already failed, so a loaded drawing does not carry into
        // the next call.
        if (loaded)
            DwgClose(loaded);
    }
}

} // namespace
