// The DWF driver through the kernel: sample drawings open as pages of lines,
// fills and embedded rasters; small streams hold the driver to its arcs,
// layers, weights, text records and raster files, as the kernel receives
// them through the driver interface manager.

#include "crvdim.h"
#include "driver_test_support.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zip.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace
{

std::string Sample(const char* name)
{
    return std::string(KEPLAN_SAMPLES) + "/" + name;
}

struct Sent
{
    std::string name;
    std::vector<StandInDuiValue> values;
    int result = 0;
    std::vector<unsigned char> record;

    template <class Record>
    Record As() const
    {
        Record r{};
        std::memcpy(&r, record.data(), std::min(sizeof r, record.size()));
        return r;
    }
};

// A session whose driver list also sends DWF and W2D files to the DWF driver.
class CDwfSession : public CDriverSession
{
public:
    explicit CDwfSession(const std::string& extra = "")
        : CDriverSession("dwf=libCorvDwf.so\nw2d=libCorvDwf.so\n" + extra)
    {
    }

    // Opens the file as a document in a viewport and keeps the driver's dui_* calls.
    int Open(const std::string& path, CRecordingTables& tables, VuiHandle& viewport)
    {
        StandInDuiRecordCalls(1);
        int load = -1;
        int category = Attach(path, viewport, tables, load);
        for (int i = 0; i < StandInDuiCallCount(); ++i)
        {
            const StandInDuiCall* call = StandInDuiGetCall(i);
            sent.push_back({call->name,
                            {call->values, call->values + call->valueCount},
                            call->result,
                            {call->record, call->record + call->recordSize}});
        }
        StandInDuiRecordCalls(0);
        return category == 0 ? 0 : load;
    }

    int OpenStream(const std::string& body, const std::string& header = "(W2D V06.00)")
    {
        CRecordingTables tables;
        VuiHandle viewport = 0;
        return Open(Write("drawing.w2d", header + body + "(EndOfDWF)"), tables, viewport);
    }

    std::vector<const Sent*> Of(const std::string& name) const
    {
        std::vector<const Sent*> found;
        for (const auto& s : sent)
            if (s.name == name)
                found.push_back(&s);
        return found;
    }

    ~CDwfSession()
    {
        // The driver leaves its rasters for the kernel; the tests take them away.
        for (const Sent* s : Of("dui_insertExternalFileReference"))
            std::remove(s->As<DwfFileReference>().path);
    }

    std::vector<Sent> sent;
};

std::string DriverPath()
{
    return std::string(KEPLAN_DRIVER_DIR) + "/libCorvDwf.so";
}

struct LinkedSession : CDwfSession
{
    explicit LinkedSession(const std::string& extra = "") : CDwfSession(extra)
    {
        std::filesystem::create_symlink(DriverPath(), Path("libCorvDwf.so"));
    }
};

TEST(DwfDriver, AnAsciiStreamOpensAsAPageOfLines)
{
    LinkedSession session;
    std::string path = session.Path("ocean_90.w2d");
    std::filesystem::create_symlink(Sample("ocean_90.w2d"), path);
    CRecordingTables tables;
    VuiHandle viewport = 0;
    ASSERT_EQ(session.Open(path, tables, viewport), 0) << StandInKernelLastMessage();
    EXPECT_EQ(vui_getPageCount(session.kernel, viewport), 1);
    // The toolkit hands contours to no action: the ocean is all lines.
    EXPECT_EQ(session.Of("dui_insertPlineD").size(), 6977u);
    EXPECT_EQ(session.Of("dui_registerLinestyle").size(), 17u);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    EXPECT_GT(tables.Of(VUI_DRAW_POLYLINE).size(), 1000u);
    // Progress came every thousand objects.
    EXPECT_GT(session.Of("dui_showPercent").size(), 5u);
}

TEST(DwfDriver, ThePackagesFirstSheetOpens)
{
    LinkedSession session;
    std::string path = session.Path("ird.dwf");
    std::filesystem::create_symlink(Sample("1 - IRD Addition.dwf"), path);
    CRecordingTables tables;
    VuiHandle viewport = 0;
    ASSERT_EQ(session.Open(path, tables, viewport), 0) << StandInKernelLastMessage();
    EXPECT_EQ(session.Of("dui_insertPlineD").size(), 1914u);
    EXPECT_EQ(session.Of("dui_insertArcD").size(), 1u);
    ASSERT_EQ(session.Parse(viewport, tables), 1);
    EXPECT_GT(tables.Of(VUI_DRAW_POLYLINE).size() + tables.Of(VUI_DRAW_LINE).size(), 1000u);
}

TEST(DwfDriver, PackagesOpenAndACorruptOneIsRefused)
{
    for (const char* name : {"SpaceShip.dwf", "content.dwf", "UT_Symbols.dwf"})
    {
        SCOPED_TRACE(name);
        LinkedSession session;
        std::string path = session.Path(name);
        std::filesystem::create_symlink(Sample(name), path);
        CRecordingTables tables;
        VuiHandle viewport = 0;
        ASSERT_EQ(session.Open(path, tables, viewport), 0) << StandInKernelLastMessage();
        EXPECT_EQ(session.Parse(viewport, tables), 1);
        EXPECT_FALSE(tables.calls.empty());
    }
    LinkedSession session;
    std::string path = session.Path("CorruptedDwf.dwf");
    std::filesystem::create_symlink(Sample("CorruptedDwf.dwf"), path);
    CRecordingTables tables;
    VuiHandle viewport = 0;
    EXPECT_NE(session.Open(path, tables, viewport), 0);
}

// The W2D sheets of a package, each written as a stream of its own.
std::vector<std::string> WriteSheets(const std::string& package, const CKernelSession& session)
{
    std::vector<std::string> sheets;
    int error = 0;
    zip_t* archive = zip_open(package.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return sheets;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
    {
        zip_stat_t stat;
        std::string name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".w2d") != 0 ||
            zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0)
            continue;
        std::string bytes(size_t(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (file && zip_fread(file, bytes.data(), bytes.size()) == zip_int64_t(bytes.size()))
            sheets.push_back(session.Write("sheet" + std::to_string(sheets.size()) + ".w2d", bytes));
        if (file)
            zip_fclose(file);
    }
    zip_discard(archive);
    return sheets;
}

// Files under the directory, its folders' included.
size_t FilesUnder(const std::filesystem::path& directory)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
        count += entry.is_directory() ? 0 : 1;
    return count;
}

// A storage object that removes what it was handed with the delete flag, as
// the viewer's overlay images do.
struct CRemovingStorage : CRecordingStorage
{
    ~CRemovingStorage()
    {
        for (const Call* call : Of("AddImage"))
            if (call->flag)
                std::filesystem::remove(call->file);
    }
};

// Every raster a load writes goes when its document closes, or reaches the
// storage object with its delete flag: a load and close of each sample (and
// of each sheet of UT_Symbols.dwf, where the rasters are) leaves the
// temporary directory as it was, whether the kernel keeps the files, a
// storage object takes them, or an overlay image runs the driver in storage
// mode.
TEST(DwfDriver, EverySampleLeavesTheTemporaryDirectoryAsItWas)
{
    const auto temporary =
        std::filesystem::temp_directory_path() / ("dwf-temporary-" + std::to_string(::getpid()));
    std::filesystem::create_directories(temporary);
    ScopedEnv tmpdir("TMPDIR", temporary.c_str());
    const size_t before = FilesUnder(temporary);
    enum class Host
    {
        Document,
        DocumentWithStorage,
        StorageMode
    };
    size_t handed = 0;
    for (Host host : {Host::Document, Host::DocumentWithStorage, Host::StorageMode})
    {
        for (const char* name : {"UT_Symbols.dwf", "SpaceShip.dwf", "content.dwf", "1 - IRD Addition.dwf",
                                 "CorruptedDwf.dwf", "ocean_90.w2d", "Shuttle.w2d", "UT_Symbols.dwf sheets"})
        {
            SCOPED_TRACE(std::string(name) + ", host " + std::to_string(int(host)));
            {
                CRemovingStorage storage;
                LinkedSession session;
                std::vector<std::string> files;
                if (std::strstr(name, " sheets"))
                    files = WriteSheets(Sample("UT_Symbols.dwf"), session);
                else
                {
                    files.push_back(session.Path(std::string("drawing") + std::strrchr(name, '.')));
                    std::filesystem::create_symlink(Sample(name), files.back());
                }
                for (const std::string& file : files)
                {
                    if (host == Host::StorageMode)
                    {
                        vui_setstorage(1, &storage);
                        DirectDriver(DriverPath()).Run(file);
                    }
                    else
                    {
                        vui_setstorage(0, host == Host::DocumentWithStorage ? &storage : nullptr);
                        CRecordingTables tables;
                        VuiHandle viewport = 0;
                        int load = -1;
                        session.Attach(file, viewport, tables, load);
                        session.Parse(viewport, tables);
                    }
                    vui_setstorage(0, nullptr);
                }
                if (host != Host::Document)
                    handed += storage.Of("AddImage").size();
            }
            EXPECT_EQ(FilesUnder(temporary), before);
        }
    }
    EXPECT_GE(handed, 2 * 8u) << "the sheets' rasters reach the storage object";
    std::filesystem::remove_all(temporary);
}

TEST(DwfDriver, OutlineEllipsesBecomeArcsInTenthsOfADegree)
{
    struct Case
    {
        const char* stream;
        std::vector<std::pair<double, double>> arcs;
        double radius;
    };
    const Case cases[] = {
        {"(Circle 100,100 50)", {{0, 3599}}, 50},
        {"(Ellipse 100,100 50,50 0,60000 16384)",
         {{900, 3600}, {0, 60000 * 0.054931640625 + 900 - 3600}},
         50},
        {"(Ellipse 100,100 80,20 0,16384)", {{0, 900}}, 80},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stream);
        LinkedSession session;
        ASSERT_EQ(session.OpenStream(std::string("(View 0,0 1000,1000)") + c.stream), 0)
            << StandInKernelLastMessage();
        auto arcs = session.Of("dui_insertArcD");
        ASSERT_EQ(arcs.size(), c.arcs.size());
        for (size_t i = 0; i < arcs.size(); ++i)
        {
            auto arc = arcs[i]->As<DwfArcRecord>();
            EXPECT_DOUBLE_EQ(arc.startAngle, c.arcs[i].first);
            EXPECT_NEAR(arc.endAngle, c.arcs[i].second, 1e-9);
            EXPECT_EQ(arc.radius, c.radius);
            EXPECT_EQ(arc.centerX, 100);
        }
    }
}

TEST(DwfDriver, LayersAreRegisteredByNameAndSelectedByNumber)
{
    LinkedSession session;
    ASSERT_EQ(
        session.OpenStream("(View 0,0 1000,1000)(Layer 7 walls)(Layer 3 doors)L 1,1 2,2(Layer 7)L 3,3 4,4"),
        0)
        << StandInKernelLastMessage();
    auto layers = session.Of("dui_registerLayer");
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_STREQ(layers[0]->As<DwfLayerRecord>().name, "walls");
    EXPECT_STREQ(layers[0]->As<DwfLayerRecord>().source, "DWF");
    auto lines = session.Of("dui_insertPlineD");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->As<DwfPolyRecord>().attributes.layer, layers[1]->result);
    EXPECT_EQ(lines[1]->As<DwfPolyRecord>().attributes.layer, layers[0]->result);
}

TEST(DwfDriver, RefusedLayerEndsTheLoadWithItsStatus)
{
    LinkedSession session;
    StandInDuiRefuse(STANDIN_DUI_REFUSE_LAYERS);
    int load = session.OpenStream("(View 0,0 1000,1000)(Layer 7 walls)L 1,1 2,2");
    StandInDuiRefuse(0);
    EXPECT_EQ(load, FF_BAD_LAYER);
    EXPECT_TRUE(session.Of("dui_insertPlineD").empty());
}

TEST(DwfDriver, HeavyWeightsAreCutInScaleWithTheImage)
{
    // Extents 0..100000 wide and 0 high: a diagonal of 100,000.
    LinkedSession session;
    ASSERT_EQ(session.OpenStream("(View 0,0 100000,1)(LineWeight 500)L 0,0 10,1(LineWeight 50)L 0,0 10,1"),
              0);
    auto lines = session.Of("dui_insertPlineD");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[0]->As<DwfPolyRecord>().attributes.weight, 5.0);
    EXPECT_DOUBLE_EQ(lines[1]->As<DwfPolyRecord>().attributes.weight, 50.0);
}

TEST(DwfDriver, UnfilledTrianglesAndTextSendNothing)
{
    LinkedSession session;
    ASSERT_EQ(session.OpenStream("(View 0,0 1000,1000)T 3 0,0 10,0 0,10(Text 5,6 'hi')F T 3 0,0 10,0 0,10"),
              0);
    EXPECT_EQ(session.Of("dui_insertTriStripD").size(), 1u);
    EXPECT_TRUE(session.Of("dui_startTruetypeTextEx").empty());
    EXPECT_TRUE(session.Of("dui_insertTextD").empty());
}

TEST(DwfDriver, FillsAndRastersReachTheDrawingHooks)
{
    LinkedSession session;
    std::string path = session.Write("drawing.w2d", "(W2D V06.00)(View 0,0 1000,1000)F T 3 0,0 1000,0 0,1000"
                                                    "(Image 'RGB' 2 2,1 500,500 1000,1000 (6 FF000000FF00))"
                                                    "(EndOfDWF)");
    // The kernel hands overlay files to the storage object, which the viewer's overlay host is.
    CRecordingStorage storage;
    vui_setstorage(0, &storage);
    CRecordingTables tables;
    VuiHandle viewport = 0;
    int opened = session.Open(path, tables, viewport);
    int drawn = session.Parse(viewport, tables);
    vui_setstorage(0, nullptr);
    ASSERT_EQ(opened, 0) << StandInKernelLastMessage();
    ASSERT_EQ(drawn, 1);
    EXPECT_EQ(tables.Of(VUI_DRAW_STRIP).size() + tables.Of(VUI_DRAW_POLYGON).size(), 1u);
    auto added = storage.Of("AddImage");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->file.substr(added[0]->file.size() - 4), ".bmp");
    EXPECT_EQ(tables.Articles(VUI_ARTICLE_OVERLAY).size(), 1u);

    // The file holds the raster's pixels: one row, red then green.
    std::ifstream in(added[0]->file, std::ios::binary);
    std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bmp.size(), 54u + 8);
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.end()),
              (std::vector<uint8_t>{0xFF, 0, 0, 0, 0xFF, 0, 0, 0}));
}

TEST(DwfDriver, TruetypeTextIsBuiltItemByItem)
{
    LinkedSession session;
    ASSERT_EQ(session.OpenStream("(View 0,0 1000,1000)F(Font (Name 'Arial') (Height 30) (Style bold) "
                                 "(Rotation 16384))(Text 100,200 'hi there')"),
              0);
    auto starts = session.Of("dui_startTruetypeTextEx");
    ASSERT_EQ(starts.size(), 1u);
    float angle = 0;
    uint32_t bits = uint32_t(starts[0]->values[2].word);
    std::memcpy(&angle, &bits, sizeof angle);
    EXPECT_FLOAT_EQ(angle, 90.0f);
    EXPECT_NEAR(starts[0]->values[4].real, 30 * 1.11, 1e-9);
    std::vector<int64_t> kinds;
    std::map<int64_t, const Sent*> items;
    for (const Sent* s : session.Of("dui_addTruetypeTextItem"))
    {
        kinds.push_back(s->values[2].word);
        items[s->values[2].word] = s;
    }
    EXPECT_EQ(kinds, (std::vector<int64_t>{4, 5, 10, 11, 9}));
    EXPECT_EQ(items[4]->values[3].word, 7);
    EXPECT_DOUBLE_EQ(items[10]->values[5].real, 1 / 1.11);
    EXPECT_DOUBLE_EQ(items[11]->values[5].real, 0.0);
    EXPECT_EQ(items[9]->values[4].word, 8);
    EXPECT_EQ(session.Of("dui_insertTruetypeText").size(), 1u);
    EXPECT_EQ(session.Of("dui_freeTruetypeText").size(), 1u);
}

TEST(DwfDriver, CdlTruetypeTextCarriesItsLength)
{
    LinkedSession session("[cdl_section]\ncdl=True\n");
    ASSERT_EQ(session.OpenStream("(View 0,0 1000,1000)F(Font (Name 'Arial') (Height 30))"
                                 "(Text 100,200 'abc' (Bounds 100,200 160,200 160,230 100,230))"),
              0);
    ASSERT_EQ(session.Of("dui_startTruetypeTextEx").size(), 1u);
    std::vector<int64_t> kinds;
    std::map<int64_t, const Sent*> items;
    for (const Sent* s : session.Of("dui_addTruetypeTextItem"))
    {
        kinds.push_back(s->values[2].word);
        items[s->values[2].word] = s;
    }
    EXPECT_EQ(kinds, (std::vector<int64_t>{4, 5, 10, 11, 12, 9}));
    EXPECT_DOUBLE_EQ(items[10]->values[5].real, 1.0);
    EXPECT_DOUBLE_EQ(items[11]->values[5].real, 0.0);
    EXPECT_EQ(items[12]->values[3].word, 1);
}

TEST(DwfDriver, PlainTextRecordsFollowTheSettings)
{
    std::string longText(300, 'a');
    struct Case
    {
        const char* settings;
        std::string text;
        int sent;
        int length;
    };
    const Case cases[] = {
        {"[DWF]\nUseTTF=off\n", "hello", 1, 5},
        {"[DWF]\nUseTTF=off\n", longText, 1, 254},
        {"[DWF]\nUseTTF=false\n[cdl_section]\ncdl=TRUE\n", longText, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settings + std::to_string(c.text.size()));
        LinkedSession session(c.settings);
        ASSERT_EQ(session.OpenStream("(View 0,0 1000,1000)F(Font (Height 20) (Rotation 16384))(Text 10,20 '" +
                                     c.text + "')"),
                  0);
        EXPECT_TRUE(session.Of("dui_startTruetypeTextEx").empty());
        auto texts = session.Of("dui_insertTextD");
        ASSERT_EQ(int(texts.size()), c.sent);
        if (c.sent == 0)
            continue;
        auto record = texts[0]->As<DwfTextRecord>();
        EXPECT_EQ(record.length, c.length);
        EXPECT_EQ(std::strlen(record.text), std::min<size_t>(c.text.size(), 255));
        EXPECT_DOUBLE_EQ(record.angle, 90.0);
        EXPECT_DOUBLE_EQ(record.height, 20.0);
        EXPECT_DOUBLE_EQ(record.width, c.length * 20.0 * 0.4);
        EXPECT_EQ(record.scale, 1.0);
    }
}

std::vector<uint8_t> FileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(DwfDriver, EmbeddedRastersBecomeFilesTheKernelPlaces)
{
    LinkedSession session;
    // A 3 x 2 indexed image on the default map, a 5 x 1 RGB one, one of a
    // format without a file, and a PNG whose bytes go out as they are.
    ASSERT_EQ(session.OpenStream("(View 0,0 1000,1000)"
                                 "(Image 'indexed' 1 3,2 10,10 40,30 (6 010203040506))"
                                 "(Image 'RGB' 2 5,1 50,50 100,60 (15 FF000000FF000000FFFFFFFF000000))"
                                 "(Image 'bitonal' 3 1,1 0,0 1,1 (1 00))"),
              0)
        << StandInKernelLastMessage();
    auto references = session.Of("dui_insertExternalFileReference");
    ASSERT_EQ(references.size(), 2u);
    auto indexed = references[0]->As<DwfFileReference>();
    EXPECT_EQ(std::string(indexed.path).substr(std::strlen(indexed.path) - 4), ".bmp");
    EXPECT_EQ(indexed.x0, 10);
    EXPECT_EQ(indexed.y1, 30);
    EXPECT_EQ(indexed.flag1, 1);
    std::vector<uint8_t> bmp = FileBytes(indexed.path);
    ASSERT_EQ(bmp.size(), 14u + 40 + 1024 + 2 * 4);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[28], 8); // bit count
    // The last row first, padded from 3 to 4 bytes.
    EXPECT_EQ(std::vector<uint8_t>(bmp.end() - 8, bmp.end()), (std::vector<uint8_t>{4, 5, 6, 0, 1, 2, 3, 0}));

    auto rgb = references[1]->As<DwfFileReference>();
    std::vector<uint8_t> rgbBytes = FileBytes(rgb.path);
    ASSERT_EQ(rgbBytes.size(), 54u + 16);
    EXPECT_EQ(rgbBytes[28], 24);
    EXPECT_NE(std::string(indexed.path), std::string(rgb.path));
}

TEST(DwfDriver, AnIndexedRasterOnASmallMapIsStillOneBytePerPixel)
{
    LinkedSession session;
    ASSERT_EQ(session.OpenStream("(View 0,0 1000,1000)(ColorMap 2 0,0,255,255 0,255,0,255)"
                                 "(Image 'indexed' 1 2,1 10,10 40,30 (2 0100))"),
              0);
    auto references = session.Of("dui_insertExternalFileReference");
    ASSERT_EQ(references.size(), 1u);
    std::vector<uint8_t> bmp = FileBytes(references[0]->As<DwfFileReference>().path);
    // A bit count of 1 would make readers take the row for eight pixels of one byte.
    ASSERT_EQ(bmp.size(), 54u + 2 * 4 + 4);
    EXPECT_EQ(bmp[28], 8);
    EXPECT_EQ(bmp[46], 2); // colours used
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.begin() + 62),
              (std::vector<uint8_t>{255, 0, 0, 0, 0, 255, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bmp.end() - 4, bmp.end()), (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST(DwfDriver, LinePatternsAndScalesSelectTheRegisteredStyles)
{
    LinkedSession session;
    ASSERT_EQ(session.OpenStream(
                  "(View 0,0 1000,1000)L 0,0 1,1(LinePattern Dashed)(LineStyle (LinePatternScale 400))"
                  "L 0,0 1,1"),
              0);
    auto styles = session.Of("dui_registerLinestyle");
    ASSERT_EQ(styles.size(), 17u);
    EXPECT_STREQ(styles[7]->As<DwfLineStyle>().name, "Short_Dash_X2");
    EXPECT_EQ(styles[7]->As<DwfLineStyle>().total, 33.2);
    auto lines = session.Of("dui_insertPlineD");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->As<DwfPolyRecord>().attributes.lineStyle, styles[0]->result);
    EXPECT_EQ(lines[1]->As<DwfPolyRecord>().attributes.lineStyle, styles[1]->result);
    auto scales = session.Of("dui_setLineStyleScale");
    ASSERT_EQ(scales.size(), 2u); // the load's own 1.0, then the file's
    EXPECT_EQ(scales[0]->values[1].real, 1.0);
    EXPECT_EQ(scales[1]->values[1].real, 10.0);
}

TEST(DwfDriver, TheTruetypeSettingReadsAsTheViewerAlwaysHas)
{
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"[DWF]\nUseTTF=Yes\n", true},
        {"[DWF]\nUseTTF=on\n", true},
        {"[DWF]\nUseTTF=1\n", true},
        {"[DWF]\nUseTTF=false\n", false},
        {"[DWF]\nUseTTF=no\n", false},
    };
    for (const auto& [settings, trueType] : cases)
    {
        SCOPED_TRACE(settings);
        LinkedSession session(settings);
        ASSERT_EQ(session.OpenStream("(View 0,0 1000,1000)F(Font (Height 20))(Text 10,20 'ab')"), 0);
        EXPECT_EQ(session.Of("dui_startTruetypeTextEx").size(), trueType ? 1u : 0u);
        EXPECT_EQ(session.Of("dui_insertTextD").size(), trueType ? 0u : 1u);
    }
}

TEST(DwfDriver, VersionRecordAndIdentifier)
{
    void* module = dlopen(DriverPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto version = reinterpret_cast<FFVersionProc>(dlsym(module, "ffVersion"));
    ASSERT_NE(version, nullptr);
    FFVersionInfo* first = version();
    EXPECT_EQ(first, version());
    EXPECT_STREQ(first->description, "DWF File Format");
    EXPECT_STREQ(first->version, "6.2.11");
    EXPECT_STREQ(first->pageNames, "");
    EXPECT_EQ(*static_cast<const int32_t*>(first->capabilities), 49);
    dlclose(module);

    CDriverInterfaceManager manager(0);
    DIMDriverID id = DIMDriverUnknown;
    ASSERT_TRUE(manager.GetDriverID(DriverPath(), id));
    EXPECT_EQ(id, DIMDriverDWF);
}

TEST(DwfDriver, ImageExtentsAreScaledIntoTheKernelsRange)
{
    struct Case
    {
        const char* stream;
        double extents[4];
    };
    const Case cases[] = {
        // Spans below 1e9 keep file units, shifted to start at 0, with a margin of 1 %.
        {"(View 100,200 1100,700)", {-10, -5, 1010, 505}},
        {"(View 0,0 999999999,1)", {-9999999.99, -0.01, 1009999998.99, 1.01}},
        // From 1e9 on the span is divided into 0 to 1e9.
        {"(View 0,0 1000000000,1)", {-1e7, -0.01, 1.01e9, 1.01}},
        {"(View -2000000000,0 2000000000,4)", {-1e7, -0.01, 1.01e9, 1.01}},
        // A point more than 1e9 beyond the extents does not grow them.
        {"L 0,0 100,100 L 2000000000,0 2000000001,1", {-1, -1, 101, 101}},
        // Without geometry the extents stay ordered.
        {"", {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stream);
        LinkedSession session;
        session.OpenStream(c.stream);
        auto images = session.Of("dui_createImage");
        ASSERT_EQ(images.size(), 1u);
        auto header = images[0]->As<FFImageHeader>();
        EXPECT_EQ(header.kind, 0x8002);
        EXPECT_EQ(header.imageParam, 1016);
        EXPECT_LE(header.extents[0], header.extents[2]);
        EXPECT_LE(header.extents[1], header.extents[3]);
        if (std::string(c.stream).empty())
            continue;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(header.extents[k], c.extents[k], 1e-3) << k;
    }
}

} // namespace
