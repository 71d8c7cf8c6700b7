// The DWF driver through the kernel: sample drawings open as pages of lines,
// fills and embedded rasters; small streams hold the driver to its arcs,
// layers, weights, text records and raster files, as the kernel receives
// them through the driver interface manager.

#include "sample_path.h"
#include "child_process.h"
#include "crvdim.h"
#include "driver_test_support.h"
#include "file_times.h"
#include "raster_reader.h"
#include "read_count.h"
#include "scoped_env.h"
#include "standin_whip.h"
#include "whip_test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace
{

// The path of a named file among the test samples.
std::string Sample(const char* name)
{
    return SamplePath(name);
}

// One dui_* call as the kernel logged it. It holds the name, the argument values, the result the
// export returned and a copy of the record bytes the call pointed at.
struct Sent
{
    std::string name;
    std::vector<StandInDuiValue> values;
    int result = 0;
    std::vector<unsigned char> record;

    template <class Record>
    Record As() const
    {
        // Starts from a value-initialised Record and copies at most sizeof(Record) bytes. A logged
        // record shorter than the type leaves the tail zero, and a longer one is cut to fit.
        Record r{};
        std::memcpy(&r, record.data(), std::min(sizeof r, record.size()));
        return r;
    }

    // The points a polyline or strip record named.
    std::vector<std::pair<double, double>> Points() const
    {
        std::vector<std::pair<double, double>> points;
        // Reads x,y doubles starting right after the fixed DwfPolyRecord header, 16 bytes a pair,
        // and stops when less than a full pair remains. A record 48 bytes past the header gives
        // three points, and one no longer than the header gives none.
        for (size_t at = sizeof(DwfPolyRecord); at + 2 * sizeof(double) <= record.size(); at += 2 * sizeof(double))
        {
            double xy[2];
            std::memcpy(xy, record.data() + at, sizeof xy);
            points.push_back({xy[0], xy[1]});
        }
        return points;
    }
};

// A session whose driver list also sends DWF and W2D files to the DWF driver.
class CDwfSession : public CDriverSession
{
public:
    // Any extra settings are appended after the two driver lines, so a test can add whole sections
    // such as [DWF] or [cdl_section].
    explicit CDwfSession(const std::string& extra = "")
        : CDriverSession("dwf=libCorvDwf.so\nw2d=libCorvDwf.so\n" + extra)
    {
    }

    // Opens the file as a document in a viewport and keeps the driver's dui_* calls.
    int Open(const std::string& path, CRecordingTables& tables, VuiHandle& viewport)
    {
        int load = -1;
        int category = 0;
        Recorded([&] { category = Attach(path, viewport, tables, load); });
        // A category of 0 means the attach succeeded, and then the result is 0. Otherwise the
        // driver's own load code is returned, which is what the tests compare with the FF_* codes.
        return category == 0 ? 0 : load;
    }

    // Attaches another page of the open document, keeping the driver's calls.
    int AttachPage(VuiHandle viewport, int page)
    {
        int load = -1, markup = -1, category = 0;
        // Markup starts at -1 and its value is not used. Only the category and the load code
        // decide the result, as in Open.
        Recorded([&] { category = vui_attachPageNumber(kernel, viewport, page, &load, &markup); });
        return category == 0 ? 0 : load;
    }

    // Wraps the body between the header and (EndOfDWF) and writes it as drawing.w2d. It then opens
    // that file with tables and a viewport that are thrown away, so only the logged calls and the
    // load code remain.
    int OpenStream(const std::string& body, const std::string& header = "(W2D V06.00)")
    {
        CRecordingTables tables;
        VuiHandle viewport = 0;
        return Open(Write("drawing.w2d", header + body + "(EndOfDWF)"), tables, viewport);
    }

    // The calls of a name, from the call at from on.
    std::vector<const Sent*> Of(const std::string& name, size_t from = 0) const
    {
        // The pointers point into sent. They stay valid only until sent grows again, because a
        // later Open or AttachPage may reallocate it.
        std::vector<const Sent*> found;
        for (size_t i = from; i < sent.size(); ++i)
            if (sent[i].name == name)
                found.push_back(&sent[i]);
        return found;
    }

    ~CDwfSession()
    {
        // The driver leaves its rasters for the kernel; the tests take them away.
        for (const Sent* s : Of("dui_insertExternalFileReference"))
            std::remove(s->As<DwfFileReference>().path);
    }

    // Every call logged across all Open and AttachPage calls of the session, in order. Tests take
    // its size before an attach and use it as the from index for that attach's calls.
    std::vector<Sent> sent;

private:
    template <class Step>
    void Recorded(Step step)
    {
        // Recording is on only while the step runs. Each logged call is copied out in full, its
        // record bytes included, so the Sent entries hold no pointers into the kernel's log.
        StandInDuiRecordCalls(1);
        step();
        for (int i = 0; i < StandInDuiCallCount(); ++i)
        {
            const StandInDuiCall* call = StandInDuiGetCall(i);
            sent.push_back({call->name,
                            {call->values, call->values + call->valueCount},
                            call->result,
                            {call->record, call->record + call->recordSize}});
        }
        StandInDuiRecordCalls(0);
    }
};

std::string DriverPath()
{
    return std::string(KEPLAN_DRIVER_DIR) + "/libCorvDwf.so";
}

// A DWF session whose directory holds a link to the built driver under the name the driver list
// gives.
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
    // On failure the kernel's last message explains why the open was refused.
    ASSERT_EQ(session.Open(path, tables, viewport), 0) << StandInKernelLastMessage();
    EXPECT_EQ(vui_getPageCount(session.kernel, viewport), 1);
    // The toolkit hands contours to no action: the ocean is all lines.
    EXPECT_EQ(session.Of("dui_insertPlineD").size(), 6977u);
    // The driver registers 17 line styles on every load, whatever the file draws.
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

TEST(DwfDriver, PackagesOpenAndDraw)
{
    // Each package gets its own session and is only required to open and to draw something.
    for (const char* name : {"content.dwf", "UT_Symbols.dwf"})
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
}

// The files under a directory, its folders' included, not the marks of
// the scratch folders.
size_t FilesUnder(const std::filesystem::path& directory)
{
    size_t count = 0;
    // Directories are not counted, and neither is any file whose name starts with a dot, at any
    // depth.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
        count += entry.is_directory() || entry.path().filename().string()[0] == '.' ? 0 : 1;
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
// storage object with its delete flag: a load and close of each sample (of
// every sheet of UT_Symbols.dwf, whose sheets hold rasters) leaves the
// temporary directory as it was. UT_Symbols.dwf is also loaded with a
// storage object that takes the rasters, and run in storage mode as an
// overlay image runs a driver.
TEST(DwfDriver, EverySampleLeavesTheTemporaryDirectoryAsItWas)
{
    // The directory is named by process id, so concurrent runs do not count each other's files.
    // TMPDIR sends the driver's rasters into it for the whole test.
    const auto temporary =
        std::filesystem::temp_directory_path() / ("dwf-temporary-" + std::to_string(::getpid()));
    std::filesystem::create_directories(temporary);
    ScopedEnv tmpdir("TMPDIR", temporary.c_str());
    const size_t before = FilesUnder(temporary);
    // Document attaches through the kernel with no storage object. DocumentWithStorage does the
    // same with one set. StorageMode runs the driver directly into the storage object.
    enum class Host
    {
        Document,
        DocumentWithStorage,
        StorageMode
    };
    const std::pair<const char*, Host> cases[] = {
        {"UT_Symbols.dwf", Host::Document},
        {"UT_Symbols.dwf", Host::DocumentWithStorage},
        {"UT_Symbols.dwf", Host::StorageMode},
        {"SpaceShip.dwf", Host::Document},
        {"content.dwf", Host::Document},
        {"1 - IRD Addition.dwf", Host::Document},
        {"CorruptedDwf.dwf", Host::Document},
        {"ocean_90.w2d", Host::Document},
        {"Shuttle.w2d", Host::Document},
    };
    for (const auto& [name, host] : cases)
    {
        SCOPED_TRACE(std::string(name) + ", host " + std::to_string(int(host)));
        {
            // Storage is declared before the session, so it is destroyed after it. The document
            // closes first, then the flagged rasters are removed, and only then are the files
            // counted.
            CRemovingStorage storage;
            LinkedSession session;
            std::string path = session.Path(std::string("drawing") + std::strrchr(name, '.'));
            std::filesystem::create_symlink(Sample(name), path);
            if (host == Host::StorageMode)
            {
                // The first run writes the real page count through the pointer, so a count that
                // starts at 1 lets the loop go on to every sheet.
                int pages = 1;
                for (int page = 0; page < pages; ++page)
                    DirectDriver(DriverPath()).RunInStorage(storage, path, page, &pages);
            }
            else
            {
                // The storage object is set only for this case and cleared right after, so no
                // later call reaches it once it is destroyed.
                vui_setstorage(0, host == Host::DocumentWithStorage ? &storage : nullptr);
                CRecordingTables tables;
                VuiHandle viewport = 0;
                int load = -1;
                // Only UT_Symbols.dwf is paged through every sheet, because its sheets hold the
                // rasters. The others attach and draw page 0 alone.
                const bool everySheet = std::strcmp(name, "UT_Symbols.dwf") == 0;
                if (session.Attach(path, viewport, tables, load) == 0)
                    for (int page = 0; page < (everySheet ? vui_getPageCount(session.kernel, viewport) : 1); ++page)
                    {
                        int markup = 0;
                        vui_attachPageNumber(session.kernel, viewport, page, &load, &markup);
                        session.Parse(viewport, tables);
                    }
                vui_setstorage(0, nullptr);
            }
            if (host != Host::Document)
            {
                // At least eight rasters reach the storage object in both modes that have one.
                EXPECT_GE(storage.Of("AddImage").size(), 8u) << "the sheets' rasters reach the storage object";
            }
        }
        // Counted outside the inner scope, after both destructors have run.
        EXPECT_EQ(FilesUnder(temporary), before);
    }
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
    // Angles in the stream are in units of 1/65536 turn, and 0.054931640625 is 3600/65536, which
    // turns them into tenths of a degree. The tilt of 16384 is 900, and 60000 is about 3295.9.
    // Tilted, the arc runs from 900 to about 4195.9, past 3600, so it is sent as 900 to 3600 and
    // then 0 to about 595.9. The circle goes as a single arc from 0 to 3599.
    const Case cases[] = {
        {"(Circle 100,100 50)", {{0, 3599}}, 50},
        {"(Ellipse 100,100 50,50 0,60000 16384)",
         {{900, 3600}, {0, 60000 * 0.054931640625 + 900 - 3600}},
         50},
        {"(Ellipse 100,100 50,50 0,16384)", {{0, 900}}, 50},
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
            // Radius and centre pass through unscaled, because the view starts at 0,0.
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
    // Each registration names DWF as its source.
    EXPECT_STREQ(layers[0]->As<DwfLayerRecord>().source, "DWF");
    auto lines = session.Of("dui_insertPlineD");
    ASSERT_EQ(lines.size(), 2u);
    // The first line was drawn while layer 3 was current, so it carries the handle of the second
    // registration. The second line carries layer 7's.
    EXPECT_EQ(lines[0]->As<DwfPolyRecord>().attributes.layer, layers[1]->result);
    EXPECT_EQ(lines[1]->As<DwfPolyRecord>().attributes.layer, layers[0]->result);
}

TEST(DwfDriver, RefusedLayerEndsTheLoadWithItsStatus)
{
    LinkedSession session;
    // Refusal is switched on only around the load and off again before any check, so later tests
    // register layers normally.
    StandInDuiRefuse(STANDIN_DUI_REFUSE_LAYERS);
    int load = session.OpenStream("(View 0,0 1000,1000)(Layer 7 walls)L 1,1 2,2");
    StandInDuiRefuse(0);
    EXPECT_EQ(load, FF_BAD_LAYER);
    // The load stops at the refused layer, before the line that follows it.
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
    // A weight of 500 reaches the kernel as 5.0, while 50 passes unchanged.
    EXPECT_DOUBLE_EQ(lines[0]->As<DwfPolyRecord>().attributes.weight, 5.0);
    EXPECT_DOUBLE_EQ(lines[1]->As<DwfPolyRecord>().attributes.weight, 50.0);
}

TEST(DwfDriver, UnfilledTrianglesAndTextSendNothing)
{
    LinkedSession session;
    ASSERT_EQ(session.OpenStream("(View 0,0 1000,1000)T 3 0,0 10,0 0,10(Text 5,6 'hi')F T 3 0,0 10,0 0,10"),
              0);
    // Only the triangle after F, the filled one, is sent as a strip. The text sends neither a
    // truetype nor a plain text record.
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
    // The storage object must be set before the open, because the raster is handed to it while the
    // kernel loads.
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

    // The file holds the raster's pixels: one row, red then green, as blue, green, red.
    std::ifstream in(added[0]->file, std::ios::binary);
    std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), {});
    // 54 header bytes, then one row of two pixels at 3 bytes each. That is 6 bytes, padded to a
    // multiple of 4, making 8.
    ASSERT_EQ(bmp.size(), 54u + 8);
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.end()),
              (std::vector<uint8_t>{0, 0, 0xFF, 0, 0xFF, 0, 0, 0}));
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
    // The angle travels as the bit pattern of a 32-bit float in the third value's word. A rotation
    // of 16384, a quarter turn, reads back as 90 degrees.
    uint32_t bits = uint32_t(starts[0]->values[2].word);
    std::memcpy(&angle, &bits, sizeof angle);
    EXPECT_FLOAT_EQ(angle, 90.0f);
    // The font height of 30 is sent multiplied by 1.11.
    EXPECT_NEAR(starts[0]->values[4].real, 30 * 1.11, 1e-9);
    std::vector<int64_t> kinds;
    // Items are keyed by their kind in the third value. A kind that occurs twice keeps only its
    // last item in the map, while kinds keeps every one in order.
    std::map<int64_t, const Sent*> items;
    for (const Sent* s : session.Of("dui_addTruetypeTextItem"))
    {
        kinds.push_back(s->values[2].word);
        items[s->values[2].word] = s;
    }
    EXPECT_EQ(kinds, (std::vector<int64_t>{4, 5, 10, 11, 9}));
    EXPECT_EQ(items[4]->values[3].word, 7);
    // This item carries 1/1.11, the inverse of the factor applied to the height.
    EXPECT_DOUBLE_EQ(items[10]->values[5].real, 1 / 1.11);
    EXPECT_DOUBLE_EQ(items[11]->values[5].real, 0.0);
    // 8 is the length of "hi there".
    EXPECT_EQ(items[9]->values[4].word, 8);
    EXPECT_EQ(session.Of("dui_insertTruetypeText").size(), 1u);
    EXPECT_EQ(session.Of("dui_freeTruetypeText").size(), 1u);
}

TEST(DwfDriver, CdlTruetypeTextCarriesItsLength)
{
    // With cdl on, one more item kind, 12, comes between 11 and 9, and the kind-10 item carries
    // 1.0 instead of 1/1.11.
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
    // Each case gives the settings, the text, how many plain records it must send and the length
    // they carry. 300 characters go out as length 254, while the text field holds at most 255
    // characters. With UseTTF=false and cdl on, neither kind of text record is sent.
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
        // The width is derived as length × height × 0.4, so "hello" at height 20 is 5 × 20 × 0.4 =
        // 40.
        EXPECT_DOUBLE_EQ(record.width, c.length * 20.0 * 0.4);
        EXPECT_EQ(record.scale, 1.0);
    }
}

// The whole file as bytes; a file that cannot be opened gives an empty vector.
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
                                 "(Image 'bitonal' 3 1,1 0,0 1,1 (1 00))"
                                 "(Group4PNGImage 'PNG' 4 4,2 60,60 80,70 (12 89504E470D0A1A0A01020304))"),
              0)
        << StandInKernelLastMessage();
    auto references = session.Of("dui_insertExternalFileReference");
    // Four images but three references: the bitonal one gets no file.
    ASSERT_EQ(references.size(), 3u);
    auto indexed = references[0]->As<DwfFileReference>();
    EXPECT_EQ(std::string(indexed.path).substr(std::strlen(indexed.path) - 4), ".bmp");
    EXPECT_EQ(indexed.x0, 10);
    EXPECT_EQ(indexed.y1, 30);
    EXPECT_EQ(indexed.flag1, 1);
    std::vector<uint8_t> bmp = FileBytes(indexed.path);
    // 14 bytes of file header, 40 of info header, 256 palette entries of 4 bytes, then two rows of
    // 3 pixels, each padded to 4 bytes.
    ASSERT_EQ(bmp.size(), 14u + 40 + 1024 + 2 * 4);
    EXPECT_EQ(bmp[0], 'B');
    // Byte 28 of a bitmap is its bits-per-pixel field.
    EXPECT_EQ(bmp[28], 8); // bit count
    // The last row first, padded from 3 to 4 bytes.
    EXPECT_EQ(std::vector<uint8_t>(bmp.end() - 8, bmp.end()), (std::vector<uint8_t>{4, 5, 6, 0, 1, 2, 3, 0}));

    auto rgb = references[1]->As<DwfFileReference>();
    std::vector<uint8_t> rgbBytes = FileBytes(rgb.path);
    // One row of five pixels is 15 bytes, padded to 16, behind a 54-byte header with no palette.
    ASSERT_EQ(rgbBytes.size(), 54u + 16);
    EXPECT_EQ(rgbBytes[28], 24);
    EXPECT_NE(std::string(indexed.path), std::string(rgb.path));

    auto png = references[2]->As<DwfFileReference>();
    EXPECT_EQ(std::string(png.path).substr(std::strlen(png.path) - 4), ".png");
    // The PNG's bytes reach the file exactly as the stream carried them.
    EXPECT_EQ(FileBytes(png.path), (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3, 4}));
}

// The first bytes of a PNG whose header says the size.
std::string PngHead(uint32_t width, uint32_t height)
{
    // The 8-byte signature, a chunk length and IHDR, 16 bytes in all. The length is given
    // explicitly because the string holds zero bytes. Each side follows big-endian, so 40000 is
    // written as 00 00 9C 40.
    std::string head("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    for (uint32_t side : {width, height})
        for (int k = 0; k < 4; ++k)
            head += char(side >> (24 - 8 * k));
    return head + std::string("\x01\x00\x00\x00\x00", 5) + "CRC!";
}

// The first bytes of a JPEG whose frame says the size, behind an APP0 marker.
std::string JpegHead(uint32_t width, uint32_t height)
{
    // The marker string also holds zero bytes, so its length of 13 is explicit. The sides are
    // appended height first, each as two big-endian bytes.
    std::string head("\xFF\xD8\xFF\xE0\x00\x04..\xFF\xC2\x00\x0B\x08", 13);
    for (uint32_t side : {height, width})
        head += {char(side >> 8), char(side)};
    return head + std::string("\x01\x01\x11\x00", 4);
}

// A binary image opcode of the format, columns and rows around data of the
// size (its start given, the rest filler): what comes before the data, and
// the closing brace after it is written.
std::string BinaryImageStart(int format, int columns, int rows, uint32_t size)
{
    // The opcode's size word counts everything after it. That is 30 bytes of fields from the
    // format to the data size, then the data, then the closing brace: size + 31. The compressed
    // formats 9, 12 and 13 carry one extra zero word, which makes size + 35.
    const bool compressed = format == 9 || format == 12 || format == 13;
    CW2dWriter opcode("");
    opcode.Text("{").U32(size + (compressed ? 35 : 31)).U16(format).U16(columns).U16(rows);
    opcode.Point32(10, 10).Point32(40, 30).U32(7);
    if (compressed)
        opcode.U32(0);
    opcode.U32(size);
    return std::string(opcode.bytes().begin(), opcode.bytes().end());
}

// A W2D stream of images written to the file a megabyte at a time, none of
// it held: each image starts with its bytes and is filled up to its size.
struct EmbeddedImage
{
    int format;
    int columns, rows;
    std::string start;
    uint32_t size;
};
// Writes at most 1 MiB of filler at a time, so building even a 48 MiB image never holds it in
// memory. Each image's start must be no longer than its size. The line after the images shows
// whether the reader went on past them.
void WriteImageSheet(const std::string& path, const std::vector<EmbeddedImage>& images)
{
    std::ofstream out(path, std::ios::binary);
    out << "(W2D V06.00)(View 0,0 1000,1000)";
    const std::string filler(1 << 20, '\x5A');
    for (const EmbeddedImage& image : images)
    {
        out << BinaryImageStart(image.format, image.columns, image.rows, image.size) << image.start;
        for (size_t left = image.size - image.start.size(); left > 0;)
        {
            const size_t piece = std::min(left, filler.size());
            out.write(filler.data(), std::streamsize(piece));
            left -= piece;
        }
        out << "}";
    }
    out << "L 0,0 10,10(EndOfDWF)";
}

// ru_maxrss is in kilobytes on Linux. It is a high-water mark that never falls, so the difference
// of two readings measures only how far the peak rose in between.
long long PeakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (long long)usage.ru_maxrss * 1024;
}

// The status the raster reader gives the file: what the view says of it.
int RasterStatus(const char* path)
{
    // Opens the file read-only and asks the raster reader for its data. -1 means no data came from
    // the descriptor, 0 means the raster opened, and anything else is the reader's refusal status.
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    crvraster::RasterData data = crvraster::RasterDescriptor(descriptor);
    if (!data)
        return -1;
    int status = 0;
    std::string error;
    return crvraster::OpenRaster(crvraster::FormatOf(*data), data, 0, status, error) ? 0 : status;
}

// An embedded image whose size the raster readers refuse, by the header of
// its PNG or JPEG or by its opcode's columns and rows, is not read: its
// file says the size and is refused as too large, as the view then tells.
// One within the limits goes out as it came, however its opcode sizes it.
TEST(DwfDriver, EmbeddedImagesPastThePixelLimitsAreRefusedFromTheirHeader)
{
    struct Case
    {
        const char* what;
        EmbeddedImage image;
        bool refused;
    };
    // A refused image becomes a PNG of under 100 bytes whose header states the size. Any other
    // image is written byte for byte. For a PNG the header's own size decides, so 300 × 200 inside
    // an opcode of 65535 × 65535 is accepted.
    const std::vector<Case> cases = {
        {"a PNG of 40000 x 40000", {12, 100, 100, PngHead(40000, 40000), 4096}, true},
        {"a PNG of 200000 x 4", {12, 100, 100, PngHead(200000, 4), 4096}, true},
        {"a PNG within the limits in an opcode past them", {12, 65535, 65535, PngHead(300, 200), 4096}, false},
        {"a progressive JPEG of 40000 x 40000", {8, 100, 100, JpegHead(40000, 40000), 4096}, true},
        {"a JPEG of 30000 x 30000", {8, 100, 100, JpegHead(30000, 30000), 4096}, false},
        {"a Group 4 scan of 65535 x 65535", {9, 65535, 65535, "II*", 4096}, true},
        {"RGB pixels of 65535 x 20000", {6, 65535, 20000, "", 4096}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LinkedSession session;
        const std::string path = session.Path("image.w2d");
        WriteImageSheet(path, {c.image});
        CRecordingTables tables;
        VuiHandle viewport = 0;
        ASSERT_EQ(session.Open(path, tables, viewport), 0) << StandInKernelLastMessage();
        auto references = session.Of("dui_insertExternalFileReference");
        ASSERT_EQ(references.size(), 1u);
        const auto reference = references[0]->As<DwfFileReference>();
        const std::vector<uint8_t> bytes = FileBytes(reference.path);
        if (c.refused)
        {
            EXPECT_EQ(std::string(reference.path).substr(std::strlen(reference.path) - 4), ".png");
            EXPECT_LT(bytes.size(), 100u);
            EXPECT_EQ(RasterStatus(reference.path), crvraster::kRasterTooLarge);
        }
        else
        {
            ASSERT_EQ(bytes.size(), c.image.size);
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + long(c.image.start.size())), c.image.start);
        }
        // 40 is the second corner written by BinaryImageStart, whatever happened to the image.
        EXPECT_EQ(reference.x1, 40);
    }
}

// Large images past the limits, one or ten a sheet, cost the load none of
// their bytes: the peak of the process grows by far less than one of them.
TEST(DwfDriver, ImagesPastTheLimitsAreNotHeldWhileTheSheetLoads)
{
    for (int count : {1, 10})
    {
        SCOPED_TRACE(std::to_string(count) + " a sheet");
        LinkedSession session;
        const std::string path = session.Path("large.w2d");
        // Each image is 48 MiB. The peak may rise by less than 12 MiB, a quarter of one image,
        // even when ten of them, 480 MiB, stand in the sheet.
        constexpr uint32_t kSize = 48u << 20;
        WriteImageSheet(path, std::vector<EmbeddedImage>(size_t(count), {12, 40000, 40000, PngHead(40000, 40000), kSize}));
        const long long before = PeakResidentBytes();
        CRecordingTables tables;
        VuiHandle viewport = 0;
        ASSERT_EQ(session.Open(path, tables, viewport), 0) << StandInKernelLastMessage();
        EXPECT_LT(PeakResidentBytes() - before, kSize / 4);
        auto references = session.Of("dui_insertExternalFileReference");
        ASSERT_EQ(references.size(), size_t(count));
        for (const Sent* reference : references)
            EXPECT_EQ(RasterStatus(reference->As<DwfFileReference>().path), crvraster::kRasterTooLarge);
        EXPECT_EQ(session.Of("dui_insertPlineD").size(), 1u) << "the sheet past the images is read";
        // The large sheet is deleted at once, so ten cases' worth of sheets never sit on disk
        // together.
        std::remove(path.c_str());
    }
}

// A large image within the limits goes to its file as it is read, never
// held whole: the peak of the process grows by far less than the image while
// the sheet loads, and the file holds the image's bytes as they came. A copy
// of it names the same file.
TEST(DwfDriver, ImagesWithinTheLimitsGoToTheirFileAsTheyAreRead)
{
    LinkedSession session;
    const std::string directory = session.Path("tmp");
    std::filesystem::create_directory(directory);
    ScopedEnv tmpdir("TMPDIR", directory.c_str());
    const std::string path = session.Path("large.w2d");
    // 24 MiB, so the peak may rise by at most 6 MiB while two copies of the image are read.
    constexpr uint32_t kSize = 24u << 20;
    const EmbeddedImage image{12, 5000, 5000, PngHead(5000, 5000), kSize};
    WriteImageSheet(path, {image, image});
    const long long before = PeakResidentBytes();
    CRecordingTables tables;
    VuiHandle viewport = 0;
    ASSERT_EQ(session.Open(path, tables, viewport), 0) << StandInKernelLastMessage();
    EXPECT_LT(PeakResidentBytes() - before, kSize / 4);
    std::remove(path.c_str());

    auto references = session.Of("dui_insertExternalFileReference");
    ASSERT_EQ(references.size(), 2u);
    const std::string file = references[0]->As<DwfFileReference>().path;
    EXPECT_EQ(file, references[1]->As<DwfFileReference>().path);
    // TMPDIR is the fresh directory, so the one file counted is the shared raster.
    EXPECT_EQ(FilesUnder(directory), 1u);
    // The image's start, then the filler the sheet was written with.
    std::ifstream in(file, std::ios::binary);
    std::string piece(image.start.size(), '\0');
    ASSERT_TRUE(in.read(piece.data(), std::streamsize(piece.size())));
    EXPECT_EQ(piece, image.start);
    size_t filler = 0;
    piece.assign(1 << 20, '\0');
    // read fails on a short last piece but still sets gcount, so that piece is checked too. The
    // break after a short piece then ends the loop.
    while (in.read(piece.data(), std::streamsize(piece.size())) || in.gcount() > 0)
    {
        const size_t read = size_t(in.gcount());
        ASSERT_EQ(std::count(piece.begin(), piece.begin() + long(read), '\x5A'), long(read)) << "at " << filler;
        filler += read;
        if (read < piece.size())
            break;
    }
    EXPECT_EQ(filler, kSize - image.start.size());
}

// Rasters of the same bytes in a sheet share one file, which the storage
// object is handed once however often the sheet places it; a sheet of more
// distinct rasters than a sheet may hold is a damaged one, and leaves no
// more files than that behind.
TEST(DwfDriver, RastersOfTheSameBytesShareAFileAndTooManyMakeADamagedSheet)
{
    struct Case
    {
        const char* what;
        int count;
        bool distinct;
        int load;
        size_t files;
    };
    // Each case gives its raster count, whether their bytes differ, the load code expected, and
    // how many distinct files must be named. 1000 distinct rasters still load. From 1001 on the
    // sheet is corrupt, and at most 1000 files are made.
    const Case cases[] = {
        {"5,000 copies of one raster", 5000, false, 0, 1},
        {"1,000 distinct rasters", 1000, true, 0, 1000},
        {"1,001 distinct rasters", 1001, true, FF_CORRUPT, 1000},
        {"20,000 distinct rasters", 20000, true, FF_CORRUPT, 1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LinkedSession session;
        std::string directory = session.Path("tmp");
        std::filesystem::create_directory(directory);
        ScopedEnv tmpdir("TMPDIR", directory.c_str());
        std::string body = "(View 0,0 1000,1000)";
        for (int i = 0; i < c.count; ++i)
        {
            char image[96];
            const int value = c.distinct ? i : 7;
            // Each raster is 1 × 1 pixel, placed on a 900 × 900 grid, its red and green bytes the
            // low and high bytes of value. For i = 1234: at 334,1, with bytes D2 04 00. The copies
            // all use value 7 and so share identical bytes.
            std::snprintf(image, sizeof image, "(Image 'RGB' 6 1,1 %d,%d %d,%d (3 %02X%02X00))", i % 900, i / 900 % 900,
                          i % 900 + 10, i / 900 % 900 + 10, value & 0xFF, value >> 8 & 0xFF);
            body += image;
        }
        CRecordingStorage storage;
        vui_setstorage(0, &storage);
        const int load = session.OpenStream(body);
        vui_setstorage(0, nullptr);
        EXPECT_EQ(load, c.load) << StandInKernelLastMessage();
        const size_t made = FilesUnder(directory);
        // A failed load may have removed some files already, so only an upper bound holds here.
        // The references still named the full 1000 distinct paths.
        EXPECT_LE(made, c.files);
        std::set<std::string> named;
        for (const Sent* reference : session.Of("dui_insertExternalFileReference"))
            named.insert(reference->As<DwfFileReference>().path);
        EXPECT_EQ(named.size(), c.files);
        if (c.load == 0)
        {
            // Every placement is sent, while the storage object is handed each distinct file only
            // once.
            EXPECT_EQ(session.Of("dui_insertExternalFileReference").size(), size_t(c.count));
            EXPECT_EQ(storage.Of("AddImage").size(), c.files);
            EXPECT_EQ(made, c.files);
        }
    }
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
    // The map's entries go into the palette in reverse colour order with a zero fourth byte, so
    // 0,0,255,255 becomes 255,0,0,0.
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.begin() + 62),
              (std::vector<uint8_t>{255, 0, 0, 0, 0, 255, 0, 0}));
    // The row 0100 holds index 1 and then index 0, followed by two bytes of padding.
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
    // The 17 styles are registered at load, before any pattern is used.
    ASSERT_EQ(styles.size(), 17u);
    EXPECT_STREQ(styles[7]->As<DwfLineStyle>().name, "Short_Dash_X2");
    EXPECT_EQ(styles[7]->As<DwfLineStyle>().total, 33.2);
    auto lines = session.Of("dui_insertPlineD");
    ASSERT_EQ(lines.size(), 2u);
    // A line drawn before any pattern uses the first registered style, and the Dashed pattern
    // selects the second.
    EXPECT_EQ(lines[0]->As<DwfPolyRecord>().attributes.lineStyle, styles[0]->result);
    EXPECT_EQ(lines[1]->As<DwfPolyRecord>().attributes.lineStyle, styles[1]->result);
    auto scales = session.Of("dui_setLineStyleScale");
    ASSERT_EQ(scales.size(), 2u); // the load's own 1.0, then the file's
    EXPECT_EQ(scales[0]->values[1].real, 1.0);
    // The file's pattern scale of 400 reaches the kernel as 10.0.
    EXPECT_EQ(scales[1]->values[1].real, 10.0);
}

TEST(DwfDriver, TheTruetypeSettingReadsAsTheViewerAlwaysHas)
{
    // No [DWF] setting at all means truetype. Yes, on and 1 keep it, while false and no switch to
    // plain text records.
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
    // Every call returns the same record, so it is never freed by the caller.
    EXPECT_EQ(first, version());
    EXPECT_STREQ(first->description, "DWF File Format");
    EXPECT_STREQ(first->version, "6.2.11");
    EXPECT_STREQ(first->pageNames, "");
    // The capabilities field points at a 32-bit integer.
    EXPECT_EQ(*static_cast<const int32_t*>(first->capabilities), 49);
    dlclose(module);

    CDriverInterfaceManager manager(0);
    DIMDriverID id = DIMDriverUnknown;
    // The manager needs no kernel binding to ask a driver library for its identifier.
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
    // For View 100,200 1100,700 the span is shifted to 0..1000 by 0..500, and a margin of 1 %, 10
    // and 5, gives -10,-5 to 1010,505. A span of 1e9 or more is divided down to 0..1e9, with a
    // margin of 1e7.
    const Case cases[] = {
        // Spans below 1e9 keep file units, shifted to start at 0, with a margin of 1 %.
        {"(View 100,200 1100,700)", {-10, -5, 1010, 505}},
        {"(View 0,0 999999999,1)", {-9999999.99, -0.01, 1009999998.99, 1.01}},
        // From 1e9 on the span is divided into 0 to 1e9.
        {"(View 0,0 1000000000,1)", {-1e7, -0.01, 1.01e9, 1.01}},
        {"(View -2000000000,0 2000000000,4)", {-1e7, -0.01, 1.01e9, 1.01}},
        // A point more than 1e9 beyond the extents does not grow them.
        {"L 0,0 100,100 L 2000000000,0 2000000001,1", {-1, -1, 101, 101}},
        // A line within the extents so far leaves them; one partly outside grows them.
        {"L 0,0 100,100 L 10,20 90,80", {-1, -1, 101, 101}},
        {"(View -2000000000,0 2000000000,4) L 0,0 1000000000,4", {-1e7, -0.01, 1.01e9, 1.01}},
        {"L 0,0 100,100 L 50,50 150,-20", {-1.5, -1.2, 151.5, 121.2}},
        // Without geometry the extents stay ordered.
        {"", {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stream);
        LinkedSession session;
        // The load code is not checked. Only the one image header the load creates is.
        session.OpenStream(c.stream);
        auto images = session.Of("dui_createImage");
        ASSERT_EQ(images.size(), 1u);
        auto header = images[0]->As<FFImageHeader>();
        EXPECT_EQ(header.kind, 0x8002);
        EXPECT_EQ(header.imageParam, 1016);
        EXPECT_LE(header.extents[0], header.extents[2]);
        EXPECT_LE(header.extents[1], header.extents[3]);
        // Without geometry only the ordering above is required of the extents.
        if (std::string(c.stream).empty())
            continue;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(header.extents[k], c.extents[k], 1e-3) << k;
    }
}

// ---- Damaged streams ----

std::string SampleBytes(const char* name)
{
    // The whole sample file as bytes in a string.
    std::ifstream in(Sample(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DwfDriver, APassIsWholeOnlyWhenTheStreamEnds)
{
    std::string ocean = SampleBytes("ocean_90.w2d");
    struct Case
    {
        const char* what;
        std::string file;    // written into the session
        const char* sample;  // or linked from the samples
        int load; // 0: it loads
    };
    // Each case is either bytes written into the session or a sample linked into it, and gives the
    // load code expected. Every damaged stream ends the load as corrupt.
    const Case cases[] = {
        {"a whole stream", "(W2D V06.00)(View 0,0 100,100)L 0,0 10,10(EndOfDWF)", nullptr, 0},
        {"ocean cut at half", ocean.substr(0, ocean.size() / 2), nullptr, FF_CORRUPT},
        {"a raster with a non-hex digit",
         "(W2D V06.00)(View 0,0 100,100)L 0,0 10,10(Image 'RGB' 2 1,1 0,0 5,5 (3 FF00G0))L 1,1 2,2"
         "L 3,3 4,4(EndOfDWF)",
         nullptr, FF_CORRUPT},
        {"an empty colour map", "(W2D V06.00)(View 0,0 100,100)L 0,0 10,10(ColorMap 0)L 1,1 2,2(EndOfDWF)",
         nullptr, FF_CORRUPT},
        {"a stream without its preset dictionary", "", "Shuttle.w2d", FF_CORRUPT},
        {"a package of that stream", "", "SpaceShip.dwf", FF_CORRUPT},
        {"a package that does not open", "", "CorruptedDwf.dwf", FF_CORRUPT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LinkedSession session;
        std::string path;
        if (c.sample)
        {
            // The link keeps the sample's extension, because the driver list picks the driver by
            // extension.
            path = session.Path("x" + std::filesystem::path(c.sample).extension().string());
            std::filesystem::create_symlink(Sample(c.sample), path);
        }
        else
        {
            path = session.Write("x.w2d", c.file);
        }
        CRecordingTables tables;
        VuiHandle viewport = 0;
        EXPECT_EQ(session.Open(path, tables, viewport), c.load) << StandInKernelLastMessage();
        // A pre-scan that did not reach the end makes no image.
        if (c.load != 0)
        {
            EXPECT_TRUE(session.Of("dui_createImage").empty());
        }
    }
}

// A small file of many compressed sections, each within the bound of an
// entry and together past it, is a corrupt drawing, told before any image
// is made; the same sections within the bound are a drawing.
TEST(DwfDriver, CompressedSectionsPastTheBoundTogetherAreACorruptDrawing)
{
    StandInWhipLimits lower = StandInWhipGetLimits();
    // The entry bound is lowered to 1 MiB for this scope, and each section is made from an eighth
    // of it. Eight sections load and send one polyline each, while nine or a hundred are corrupt
    // before any image exists.
    lower.maxEntryBytes = 1 << 20;
    const CLimitScope scope(lower);
    const Bytes lz = LzSection(lower.maxEntryBytes / 8);
    const std::string section(lz.begin(), lz.end());
    for (int count : {8, 9, 100})
    {
        SCOPED_TRACE(count);
        std::string sections;
        for (int i = 0; i < count; ++i)
            sections += section;
        LinkedSession session;
        const int load = session.OpenStream("(View 0,0 100,100)" + sections);
        if (count == 8)
        {
            EXPECT_EQ(load, 0) << StandInKernelLastMessage();
            EXPECT_EQ(session.Of("dui_insertPlineD").size(), 8u);
            continue;
        }
        EXPECT_EQ(load, FF_CORRUPT);
        EXPECT_TRUE(session.Of("dui_createImage").empty());
    }
}

TEST(DwfDriver, AFileGoneOrUnopenableWhenItIsReadSaysWhich)
{
    struct Case
    {
        const char* what;
        void (*change)(const std::string& path);
        int load;
    } cases[] = {
        {"removed", [](const std::string& path) { std::filesystem::remove(path); }, FF_NOT_FOUND},
        {"a link to itself",
         [](const std::string& path)
         {
             std::filesystem::remove(path);
             // A link to its own name cannot be resolved, so the file exists but cannot be opened.
             std::filesystem::create_symlink(std::filesystem::path(path).filename(), path);
         },
         FF_CANNOT_OPEN},
    };
    // The hook lambda captures nothing, so the path and the change reach it through these
    // function-level statics.
    static std::string s_path;
    static void (*s_change)(const std::string&) = nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LinkedSession session;
        s_path = session.Write("x.w2d", "(W2D V06.00)(View 0,0 100,100)L 0,0 10,10(EndOfDWF)");
        s_change = c.change;
        // The change happens when the kernel reaches its header step, after the open has been
        // asked for but before the driver reads the file.
        CTestHost::inside = [](int slot)
        {
            if (slot == VUI_EXEC_HEADER)
                s_change(s_path);
        };
        CRecordingTables tables;
        VuiHandle viewport = 0;
        EXPECT_EQ(session.Open(s_path, tables, viewport), c.load) << StandInKernelLastMessage();
        // The hook is cleared again so that later tests run without it.
        CTestHost::inside = nullptr;
    }
}

// A name that is a FIFO, handed to the driver directly as an overlay image
// hands it, fails at once instead of waiting for a writer (the child gives
// up after seconds).
TEST(DwfDriver, AFifoIsRefusedNotWaitedOn)
{
    LinkedSession session;
    const std::string path = session.Path("pipe.dwf");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The attempt runs in a child process with a 30-second alarm, so a blocking open ends the
    // child rather than the suite. The child returns text only when the FIFO was read as a
    // drawing.
    const std::string found = InChild(
        [&]
        {
            ::alarm(30);
            CRecordingStorage storage;
            const int status = DirectDriver(DriverPath()).RunInStorage(storage, path);
            return status == FF_OK ? std::string("read as a drawing") : std::string();
        });
    EXPECT_EQ(found, "");
}

TEST(DwfDriver, AStreamCutBetweenThePassesFailsTheLoad)
{
    LinkedSession session;
    static std::string s_path;
    s_path = session.Write("x.w2d", "(W2D V06.00)(View 0,0 100,100)L 0,0 10,10 L 1,1 2,2 L 3,3 4,4(EndOfDWF)");
    CTestHost::inside = [](int slot)
    {
        // Cut to 40 bytes when the kernel reaches its load-image step, which lies between the
        // driver's two passes over the stream.
        if (slot == VUI_EXEC_LOAD_IMAGE)
            std::filesystem::resize_file(s_path, 40);
    };
    CRecordingTables tables;
    VuiHandle viewport = 0;
    int load = session.Open(s_path, tables, viewport);
    CTestHost::inside = nullptr;
    EXPECT_EQ(load, FF_CORRUPT);
    // The first pass finished, so its image was created, yet the load still fails as corrupt.
    EXPECT_EQ(session.Of("dui_createImage").size(), 1u);
}

// ---- Objects the kernel would refuse for their shape ----

TEST(DwfDriver, PolylinesAndStripsTooShortAreSkipped)
{
    LinkedSession session;
    // The one-point polyline, the two-point strip and the zero-point polyline are all skipped.
    // Only the two lines reach the kernel, the second ending at 20,20.
    ASSERT_EQ(session.OpenStream("(View 0,0 100,100)L 0,0 10,10 P 1 5,5 L 0,0 20,20 F T 2 0,0 10,10 P 0"), 0)
        << StandInKernelLastMessage();
    auto lines = session.Of("dui_insertPlineD");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]->Points().back(), std::make_pair(20.0, 20.0));
    EXPECT_TRUE(session.Of("dui_insertTriStripD").empty());
}

TEST(DwfDriver, LongPolylinesAndStripsGoInPiecesThatShareTheirCuts)
{
    constexpr int kPoints = 250000;
    std::ostringstream points;
    for (int i = 0; i < kPoints; ++i)
        points << ' ' << i % 1000 << ',' << i / 1000;
    struct Case
    {
        const char* opcode;
        const char* insert;
        int overlap;
    };
    for (const Case& c : {Case{"P", "dui_insertPlineD", 1}, Case{"F T", "dui_insertTriStripD", 2}})
    {
        SCOPED_TRACE(c.opcode);
        LinkedSession session;
        ASSERT_EQ(session.OpenStream("(View 0,0 1000,1000)" + std::string(c.opcode) + " " +
                                     std::to_string(kPoints) + points.str()), 0)
            << StandInKernelLastMessage();
        auto pieces = session.Of(c.insert);
        ASSERT_EQ(pieces.size(), 2u);
        auto first = pieces[0]->Points(), second = pieces[1]->Points();
        // Pieces hold at most 200000 points. The second repeats the last point of the first for a
        // polyline, or the last two for a strip, so the strip's triangle across the cut is kept.
        EXPECT_EQ(first.size(), 200000u);
        EXPECT_EQ(second.size(), size_t(kPoints - 200000 + c.overlap));
        // The pieces joined without their shared points are the object.
        first.insert(first.end(), second.begin() + c.overlap, second.end());
        ASSERT_EQ(first.size(), size_t(kPoints));
        for (int i = 0; i < kPoints; i += 12345)
            EXPECT_EQ(first[size_t(i)], std::make_pair(double(i % 1000), double(i / 1000))) << i;
        EXPECT_EQ(first.back(), std::make_pair(double((kPoints - 1) % 1000), double((kPoints - 1) / 1000)));
    }
}

// The room the header asks of the kernel is what the load then sends, so
// that the kernel never grows an image's coordinates by copying them.
TEST(DwfDriver, TheHeaderCountsTheCoordinatesAndPrimitivesTheLoadSends)
{
    std::ostringstream longLine;
    longLine << "P 200003";
    for (int i = 0; i < 200003; ++i)
        longLine << ' ' << i % 1000 << ',' << i / 1000;
    // The cases cover plain lines, circles and arcs that wrap, ellipses that become polylines, an
    // unfilled triangle and a zero-length line that send nothing, and one polyline long enough to
    // be split.
    const std::string cases[] = {
        "L 0,0 100,100 P 3 0,0 5,5 9,1",
        "(Circle 100,100 50)(Ellipse 100,100 50,50 0,60000 16384)(Ellipse 100,100 50,50 0,16384)",
        "(Ellipse 500,400 80,20)(Ellipse 500,400 120,300 49152,16384 8192)(Ellipse 500,400 3,1 0,16384)",
        "F T 4 0,0 9,0 0,9 9,9 (Fill OFF) T 3 0,0 9,0 0,9 L 1,1 1,1",
        longLine.str(),
    };
    for (const std::string& c : cases)
    {
        SCOPED_TRACE(c.substr(0, 60));
        LinkedSession session;
        ASSERT_EQ(session.OpenStream("(View 0,0 1000,1000)" + c), 0) << StandInKernelLastMessage();
        auto images = session.Of("dui_createImage");
        ASSERT_EQ(images.size(), 1u);
        auto header = images[0]->As<FFImageHeader>();
        int64_t coordinates = 0, primitives = 0;
        for (const char* insert : {"dui_insertPlineD", "dui_insertTriStripD"})
            for (const Sent* s : session.Of(insert))
            {
                // Each point sent counts as two coordinates, and each arc as five, one primitive
                // for each call.
                coordinates += 2 * int64_t(s->Points().size());
                ++primitives;
            }
        for (const Sent* s : session.Of("dui_insertArcD"))
        {
            (void)s;
            coordinates += 5;
            ++primitives;
        }
        EXPECT_GT(primitives, 0);
        // Split pieces count with their shared points, because the header must match exactly what
        // the kernel received.
        EXPECT_EQ(header.reserved88[FF_HEADER_COORDINATES], coordinates);
        EXPECT_EQ(header.reserved88[FF_HEADER_PRIMITIVES], primitives);
    }
}

// ---- Ellipses ----

TEST(DwfDriver, EllipsesWhoseAxesDifferBecomePolylinesAlongThem)
{
    struct Case
    {
        const char* stream;
        double a, b;        // axes
        double tilt;        // radians
        double from, sweep; // parameter range, radians
    };
    const double quarter = M_PI / 2;
    // Stream angles are in units of 1/65536 turn, so 16384 is a quarter turn and 8192 a tilt of an
    // eighth. The last case starts at 49152, three quarters, and ends at 16384. Going forward it
    // wraps past a full turn, a sweep of two quarters.
    const Case cases[] = {
        {"(Ellipse 500,400 80,20)", 80, 20, 0, 0, 4 * quarter},
        {"(Ellipse 500,400 80,20 0,65536 16384)", 80, 20, quarter, 0, 4 * quarter},
        {"(Ellipse 500,400 80,20 0,16384)", 80, 20, 0, 0, quarter},
        {"(Ellipse 500,400 120,300 49152,16384 8192)", 120, 300, quarter / 2, 3 * quarter, 2 * quarter},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stream);
        LinkedSession session;
        ASSERT_EQ(session.OpenStream(std::string("(View 0,0 1000,1000)") + c.stream), 0)
            << StandInKernelLastMessage();
        EXPECT_TRUE(session.Of("dui_insertArcD").empty());
        auto lines = session.Of("dui_insertPlineD");
        ASSERT_EQ(lines.size(), 1u);
        auto points = lines[0]->Points();
        ASSERT_GE(points.size(), 5u);
        // The point at parameter t on the ellipse: its axes are scaled by cos and sin, then
        // rotated by the tilt about 500,400.
        auto on = [&](double t)
        {
            double u = c.a * std::cos(t), v = c.b * std::sin(t);
            return std::make_pair(500 + u * std::cos(c.tilt) - v * std::sin(c.tilt),
                                  400 + u * std::sin(c.tilt) + v * std::cos(c.tilt));
        };
        auto near = [](std::pair<double, double> p, std::pair<double, double> q, double within)
        { return std::hypot(p.first - q.first, p.second - q.second) <= within; };
        EXPECT_TRUE(near(points.front(), on(c.from), 1e-6));
        EXPECT_TRUE(near(points.back(), on(c.from + c.sweep), 1e-6));
        // Every point of the curve lies within half a unit of a chord.
        for (int k = 0; k <= 4000; ++k)
        {
            auto p = on(c.from + c.sweep * k / 4000);
            double best = 1e9;
            for (size_t i = 0; i + 1 < points.size(); ++i)
            {
                auto [x0, y0] = points[i];
                auto [x1, y1] = points[i + 1];
                double dx = x1 - x0, dy = y1 - y0;
                // Projects the curve point onto the segment and clamps the parameter to [0, 1], so
                // the distance found is to the segment, not to its infinite line.
                double t = std::clamp(((p.first - x0) * dx + (p.second - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                best = std::min(best, std::hypot(p.first - x0 - t * dx, p.second - y0 - t * dy));
            }
            // 4001 points sampled along the true curve must each lie within half a unit of some
            // chord.
            ASSERT_LE(best, 0.5) << k;
        }
    }
}

// ---- Plain text ----

TEST(DwfDriver, PlainWideTextIsSentInTheCodePage)
{
    // Each pair is a wide string in hex with the bytes expected in the record. U+20AC becomes 0x80
    // and U+0041 becomes 'A'. U+4E2D, which the code page lacks, becomes '?'.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"\"20AC0041\"", {0x80, 0x41}},
        {"\"4E2D\"", {'?'}},
    };
    for (const auto& [text, bytes] : cases)
    {
        SCOPED_TRACE(text);
        LinkedSession session("[DWF]\nUseTTF=off\n");
        ASSERT_EQ(session.OpenStream(std::string("(View 0,0 1000,1000)F(Font (Height 20))(Text 10,20 ") + text + ")"), 0);
        auto texts = session.Of("dui_insertTextD");
        ASSERT_EQ(texts.size(), 1u);
        auto record = texts[0]->As<DwfTextRecord>();
        EXPECT_EQ(record.length, int(bytes.size()));
        EXPECT_EQ(std::vector<uint8_t>(record.text, record.text + std::strlen(record.text)), bytes);
    }
}

TEST(DwfDriver, PlainTextBoundsBecomeMappedLengths)
{
    // A view 2e9 wide: the divisor is 2.
    struct Case
    {
        int dx, dy;
        double width, height, angle;
    };
    // The bounds' first and third corners differ by dx,dy. The record's width and height are their
    // magnitudes halved, and the signs choose the angle. 400,200 gives 200 by 100 at 0 degrees,
    // and -50,-50 gives 25 by 25 at 180.
    const Case cases[] = {
        {400, 200, 200, 100, 0}, {-50, 0, 25, 0, 0},    {0, -50, 0, 25, 0},
        {50, -50, 25, 25, 270},  {-50, 50, 25, 25, 90}, {-50, -50, 25, 25, 180},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        LinkedSession session("[DWF]\nUseTTF=off\n");
        std::string b0 = "1000,1000", b2 = std::to_string(1000 + c.dx) + "," + std::to_string(1000 + c.dy);
        ASSERT_EQ(session.OpenStream("(View 0,0 2000000000,1000)F(Font (Height 20))(Text 1000,1000 'ab' (Bounds " +
                                     b0 + " " + b2 + " " + b2 + " " + b0 + "))"), 0)
            << StandInKernelLastMessage();
        auto texts = session.Of("dui_insertTextD");
        ASSERT_EQ(texts.size(), 1u);
        auto record = texts[0]->As<DwfTextRecord>();
        // x 1000 divided by 2.
        EXPECT_DOUBLE_EQ(record.x, 500);
        EXPECT_DOUBLE_EQ(record.width, c.width);
        EXPECT_DOUBLE_EQ(record.height, c.height);
        EXPECT_DOUBLE_EQ(record.angle, c.angle);
    }
}

// ---- Rasters ----

TEST(DwfDriver, ColourRastersAreWrittenBlueGreenRed)
{
    // Three pixels, red, green and blue, as RGB and as RGBA. Alpha is dropped and each pixel is
    // written blue, green, red. The 9 bytes are padded to 12.
    const std::pair<const char*, const char*> cases[] = {
        {"RGB", "(Image 'RGB' 6 3,1 10,10 40,20 (9 FF000000FF000000FF))"},
        {"RGBA", "(Image 'RGBA' 7 3,1 10,10 40,20 (12 FF000010 00FF0020 0000FF30))"},
    };
    for (const auto& [what, image] : cases)
    {
        SCOPED_TRACE(what);
        LinkedSession session;
        ASSERT_EQ(session.OpenStream(std::string("(View 0,0 1000,1000)") + image), 0)
            << StandInKernelLastMessage();
        auto references = session.Of("dui_insertExternalFileReference");
        ASSERT_EQ(references.size(), 1u);
        std::vector<uint8_t> bmp = FileBytes(references[0]->As<DwfFileReference>().path);
        ASSERT_EQ(bmp.size(), 54u + 12);
        EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.end()),
                  (std::vector<uint8_t>{0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0}));
    }
}

TEST(DwfDriver, ABitmapsSizeFieldIsItsFileSize)
{
    // Each image with its expected file size. indexed: 54 + 1024 + 2 rows × 4 = 1086. mapped: 54 +
    // 2 × 4 + 2 × 4 = 70. RGB 5 × 1: 54 + 16 = 70. RGBA 2 × 3: 54 + 3 × 8 = 78.
    const std::pair<const char*, size_t> images[] = {
        {"(Image 'indexed' 4 3,2 10,10 40,30 (6 010203040506))", 1086},
        {"(Image 'mapped' 5 3,2 10,10 40,30 (ColorMap 2 0,0,255,255 0,255,0,255) (6 000100010001))", 70},
        {"(Image 'RGB' 6 5,1 10,10 40,30 (15 FF000000FF000000FFFFFFFF000000))", 70},
        {"(Image 'RGBA' 7 2,3 10,10 40,30 (24 FF000000FF000000FFFFFFFF000000000000000000000000))", 78},
    };
    for (const auto& [image, size] : images)
    {
        SCOPED_TRACE(image);
        LinkedSession session;
        ASSERT_EQ(session.OpenStream(std::string("(View 0,0 1000,1000)") + image), 0)
            << StandInKernelLastMessage();
        auto references = session.Of("dui_insertExternalFileReference");
        ASSERT_EQ(references.size(), 1u);
        std::vector<uint8_t> bmp = FileBytes(references[0]->As<DwfFileReference>().path);
        ASSERT_EQ(bmp.size(), size);
        uint32_t field = 0;
        // Offset 2 of a bitmap holds its 32-bit file size.
        std::memcpy(&field, bmp.data() + 2, 4);
        EXPECT_EQ(field, bmp.size());
    }
}

TEST(DwfDriver, RasterNamesCannotBeForeseen)
{
    LinkedSession session;
    std::string directory = session.Path("tmp");
    std::filesystem::create_directory(directory);
    ScopedEnv tmpdir("TMPDIR", directory.c_str());
    // Links left dangling under the names the second's seed gives, around now.
    std::vector<std::string> planted;
    time_t now = std::time(nullptr);
    // For each second from two before now to five after, symlinks are planted under the 16 names
    // that rand() seeded with that second would give. They point at files that do not exist.
    for (time_t second = now - 2; second <= now + 5; ++second)
    {
        std::srand(unsigned(second));
        for (int i = 0; i < 16; ++i)
        {
            uint32_t n = uint32_t(std::rand());
            n *= uint32_t(std::rand());
            char name[64];
            std::snprintf(name, sizeof name, "/%lx.bmp", static_cast<unsigned long>(n));
            planted.push_back(directory + name);
            std::filesystem::create_symlink(directory + "/gone" + std::to_string(planted.size()), planted.back());
        }
    }
    ASSERT_EQ(session.OpenStream("(View 0,0 1000,1000)(Image 'RGB' 6 1,1 10,10 40,20 (3 FF0000))"
                                 "(Image 'RGB' 6 1,1 10,10 40,20 (3 00FF00))"), 0);
    auto references = session.Of("dui_insertExternalFileReference");
    ASSERT_EQ(references.size(), 2u);
    std::string first = references[0]->As<DwfFileReference>().path;
    std::string second = references[1]->As<DwfFileReference>().path;
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second})
    {
        // Rasters go one level below keplan-<uid> inside TMPDIR.
        EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path(),
                  std::filesystem::path(directory) / ("keplan-" + std::to_string(::getuid())));
        // One pixel of 3 bytes, padded to 4.
        EXPECT_EQ(FileBytes(path.c_str()).size(), 54u + 4);
    }
    // None of the planted links' targets was created, so the driver wrote through none of them.
    for (size_t i = 1; i <= planted.size(); ++i)
        EXPECT_FALSE(std::filesystem::exists(directory + "/gone" + std::to_string(i)));
}

TEST(DwfDriver, RastersGoToZemTmpWhenTheTemporaryPathDoesNotFit)
{
    LinkedSession session;
    std::string directory = session.Path("zem");
    std::filesystem::create_directory(directory);
    // A TMPDIR of 301 characters is too long, and ZEM_TMP is used in its place.
    std::string tooLong = "/" + std::string(300, 'd');
    ScopedEnv tmpdir("TMPDIR", tooLong.c_str());
    ScopedEnv zemTmp("ZEM_TMP", directory.c_str());
    ASSERT_EQ(session.OpenStream("(View 0,0 1000,1000)(Image 'RGB' 6 1,1 10,10 40,20 (3 FF0000))"), 0);
    auto references = session.Of("dui_insertExternalFileReference");
    ASSERT_EQ(references.size(), 1u);
    std::filesystem::path path = references[0]->As<DwfFileReference>().path;
    EXPECT_EQ(path.parent_path().parent_path(),
              std::filesystem::path(directory) / ("keplan-" + std::to_string(::getuid())));
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

// ---- Sheets ----

// What the toolkit itself reads of each sheet of a package, in plot order.
struct SheetContents
{
    std::string title;
    std::string entry;
    int lines = 0; // polylines, and ellipses whose axes differ
    int images = 0;
};

SheetContents& ContentsOf(WT_File& file)
{
    // Valid only during the passes in ReadSheets, whose user data points at the SheetContents
    // currently being filled.
    return *static_cast<SheetContents*>(file.user_data());
}

std::vector<SheetContents> ReadSheets(const std::string& package)
{
    WT_File file;
    file.set_filename(package.c_str());
    file.set_file_mode(WT_File::File_Read);
    file.open();
    std::vector<SheetContents> sheets;
    for (const StandInWhipSheet& sheet : StandInWhipSheets(file))
    {
        SheetContents contents{sheet.title, sheet.entry};
        WT_File pass;
        // Each sheet is read in a pass of its own, named package(entry). Its actions count
        // polylines, ellipses whose axes differ, and both kinds of image. Each returns success so
        // that processing goes on.
        pass.set_filename((package + "(" + sheet.entry + ")").c_str());
        pass.set_file_mode(WT_File::File_Read);
        pass.set_user_data(&contents);
        pass.set_polyline_action([](WT_Polyline&, WT_File& f) { return ++ContentsOf(f).lines, WT_Result_Success; });
        pass.set_outline_ellipse_action(
            [](WT_Outline_Ellipse& e, WT_File& f)
            { return ContentsOf(f).lines += e.major() != e.minor(), WT_Result_Success; });
        pass.set_image_action([](WT_Image&, WT_File& f) { return ++ContentsOf(f).images, WT_Result_Success; });
        pass.set_png_group4_image_action([](WT_PNG_Group4_Image&, WT_File& f)
                                         { return ++ContentsOf(f).images, WT_Result_Success; });
        WT_Result result = pass.open();
        while (result == WT_Result_Success)
            result = pass.process_next_object();
        // A sheet read to its end ends in the end-of-file result; any other result means the
        // toolkit stopped early.
        EXPECT_EQ(result, WT_Result_End_Of_File_Error) << StandInWhipMessage(pass);
        sheets.push_back(contents);
    }
    return sheets;
}

TEST(DwfDriver, APackagesSheetsArePagesInPlotOrder)
{
    const std::pair<const char*, size_t> cases[] = {
        {"1 - IRD Addition.dwf", 11},
        {"UT_Symbols.dwf", 14},
        {"content.dwf", 1},
    };
    for (const auto& [name, pages] : cases)
    {
        SCOPED_TRACE(name);
        std::vector<SheetContents> sheets = ReadSheets(Sample(name));
        ASSERT_EQ(sheets.size(), pages);
        LinkedSession session;
        std::string path = session.Path("package.dwf");
        std::filesystem::create_symlink(Sample(name), path);
        CRecordingTables tables;
        VuiHandle viewport = 0;
        ASSERT_EQ(session.Open(path, tables, viewport), 0) << StandInKernelLastMessage();
        ASSERT_EQ(vui_getPageCount(session.kernel, viewport), int(pages));
        size_t from = 0;
        for (size_t page = 0; page < pages; ++page)
        {
            SCOPED_TRACE(sheets[page].title);
            if (page > 0)
            {
                // Only calls made since this attach are counted, because sent holds every earlier
                // page's calls too.
                from = session.sent.size();
                ASSERT_EQ(session.AttachPage(viewport, int(page)), 0) << StandInKernelLastMessage();
            }
            auto images = session.Of("dui_createImage", from);
            ASSERT_EQ(images.size(), 1u);
            FFImageHeader header = images[0]->As<FFImageHeader>();
            const double* extents = header.extents;
            auto lines = session.Of("dui_insertPlineD", from);
            EXPECT_EQ(int(lines.size()), sheets[page].lines);
            EXPECT_EQ(int(session.Of("dui_insertExternalFileReference", from).size()), sheets[page].images);
            int outside = 0;
            // Every point of every polyline must lie inside the image's extents.
            for (const Sent* line : lines)
                for (auto [x, y] : line->Points())
                    outside += x < extents[0] || x > extents[2] || y < extents[1] || y > extents[3];
            EXPECT_EQ(outside, 0);
        }
    }
}

TEST(DwfDriver, ASheetPastTheLastIsNoPage)
{
    // The rasters of the sheets go to the session's directory, and with it.
    LinkedSession session;
    // An empty name makes the session's own directory TMPDIR, so the sheets' rasters are removed
    // along with it.
    ScopedEnv tmpdir("TMPDIR", session.Path("").c_str());
    DirectDriver driver(DriverPath());
    CRecordingStorage storage;
    // Each case gives the sample, the page asked for, the status expected and the page count
    // expected. A page at or past the count, or below 0, is a bad page, yet the count is still
    // reported.
    const std::tuple<const char*, int, int, int> cases[] = {
        {"1 - IRD Addition.dwf", 11, FF_BAD_PAGE, 11},
        {"1 - IRD Addition.dwf", -1, FF_BAD_PAGE, 11},
        {"UT_Symbols.dwf", 13, FF_OK, 14},
        {"ocean_90.w2d", 1, FF_BAD_PAGE, 1},
    };
    for (const auto& [name, page, status, pages] : cases)
    {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(page));
        int count = 0;
        EXPECT_EQ(driver.RunInStorage(storage, Sample(name), page, &count), status);
        EXPECT_EQ(count, pages);
    }
}

// A manifest or descriptor past its bounds is a damaged package to the user:
// the load ends with the code a package that does not open ends with.
TEST(DwfDriver, AManifestPastItsBoundsFailsTheLoadAsADamagedPackage)
{
    // 20 MiB of 'a', used as a single attribute value.
    const std::string text(20 << 20, 'a');
    struct Case
    {
        const char* what;
        Bytes package;
        int load;
    };
    const Case cases[] = {
        {"a package that does not open", ReadFileBytes(Sample("CorruptedDwf.dwf")), FF_CORRUPT},
        {"a manifest 100,000 deep", PackageWithInside(0, NestedElements(100000)), FF_CORRUPT},
        {"a descriptor 1,000 deep", PackageWithInside(1, NestedElements(1000)), FF_CORRUPT},
        {"a manifest of a 20 MB attribute", PackageWithInside(0, "<x v=\"" + text + "\"/>"), FF_CORRUPT},
        {"a manifest a few levels deep", PackageWithInside(0, NestedElements(3)), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LinkedSession session;
        const std::string path = session.Write("x.dwf", std::string(c.package.begin(), c.package.end()));
        CRecordingTables tables;
        VuiHandle viewport = 0;
        EXPECT_EQ(session.Open(path, tables, viewport), c.load) << StandInKernelLastMessage();
    }
}

// A heavy sheet: one zlib section of binary lines, each pair of them back
// where it started; the sheet's number places them and, for an even
// number, colours a tiny embedded raster ahead of them.
Bytes HeavySheet(int lines, int sheet)
{
    CW2dWriter body("");
    for (int i = 0; i < lines / 2; ++i)
    {
        // Offsets place each pair on an 8 × 8 grid, shifted 30 units a sheet, with a slope that
        // depends on sheet % 4. The second point of each pair is relative to the first and goes
        // back to where the pair began, so each pair ends where it started.
        const int dx = (i % 8) * 100, dy = (i / 8 % 8) * 100 + 30 * sheet;
        body.Byte(0x0C).Point16(dx, dy).Point16(40, 40 - 10 * (sheet % 4));
        body.Byte(0x0C).Point16(-dx - 40, -dy - 40 + 10 * (sheet % 4)).Point16(0, 0);
    }
    const Bytes zlib = Deflate(body.bytes());
    CW2dWriter stream;
    if (sheet % 2 == 0)
        stream.Text("(Image 'RGB' 6 1,1 10,10 40,20 (3 " + std::to_string(10 + sheet) + "0000))");
    // The size counts the 2-byte opcode, the compressed data and the closing brace: zlib.size() +
    // 3.
    return stream.Text("{").U32(uint32_t(zlib.size() + 3)).U16(0x11).Raw(zlib).Text("}").End().bytes();
}

// Paging through every sheet of a package keeps what the sheets no longer
// shown hold within the budget (here a sheet and a half), those whose
// rasters went to the storage object too; a sheet let go draws again as it
// drew first, and no raster reaches the storage object twice.
TEST(DwfDriver, PagingThroughHeavySheetsKeepsTheHiddenOnesWithinTheBudget)
{
    constexpr int kLines = 6000;
    for (int count : {1, 2, 8, 16})
    {
        SCOPED_TRACE(std::to_string(count) + " sheets");
        CRemovingStorage storage;
        vui_setstorage(0, &storage);
        std::vector<StandInWhipSheet> sheets;
        std::vector<Bytes> streams;
        for (int sheet = 0; sheet < count; ++sheet)
        {
            sheets.push_back({"Sheet " + std::to_string(sheet + 1), "sheet" + std::to_string(sheet) + ".w2d",
                              double(sheet)});
            streams.push_back(HeavySheet(kLines, sheet));
        }
        LinkedSession session;
        const Bytes package = MakePackage(SheetEntries(sheets, streams));
        const std::string path =
            session.Write("heavy.dwf", std::string(package.begin(), package.end()));
        CRecordingTables tables;
        VuiHandle viewport = 0;
        int load = -1;
        ASSERT_EQ(session.Attach(path, viewport, tables, load), 0) << StandInKernelLastMessage();
        ASSERT_EQ(vui_getPageCount(session.kernel, viewport), count);
        // The size of one sheet's load is taken from sheet 0. The budget for hidden sheets is one
        // and a half of that.
        const long long sheet = StandInKernelPageBytes(session.kernel, 0, 0);
        ASSERT_GT(sheet, kLines * 50);
        const long long budget = sheet * 3 / 2;
        const CHiddenPageBudget scope(budget);
        const auto first = DrawnPolylinesAndOverlays(session, viewport, tables);
        // 6000 polylines and the overlay of sheet 0's raster.
        ASSERT_EQ(first.size(), size_t(kLines + 1));
        long long most = 0;
        for (int page = 1; page < count; ++page)
        {
            ASSERT_EQ(vui_attachPageNumber(session.kernel, viewport, page, &load, nullptr), 0)
                << StandInKernelLastMessage();
            long long hidden = 0, held = 0;
            for (int other = 0; other < count; ++other)
            {
                const long long bytes = StandInKernelPageBytes(session.kernel, 0, other);
                held += bytes;
                // The sheet shown is excluded, so the sum is what the hidden sheets hold.
                hidden += other == page ? 0 : bytes;
            }
            EXPECT_LE(hidden, budget) << "at sheet " << page;
            most = std::max(most, held);
            if (page == 1)
            {
                // Drawing page 1 must differ from page 0, so the draw reflects the sheet now
                // shown.
                EXPECT_NE(DrawnPolylinesAndOverlays(session, viewport, tables), first);
            }
        }
        // At most the hidden budget plus 1.1 sheets is held at any time.
        EXPECT_LE(most, budget + sheet * 11 / 10);
        if (count > 2)
        {
            // With more than two sheets, sheet 0 has been let go entirely.
            EXPECT_EQ(StandInKernelPageBytes(session.kernel, 0, 0), 0);
        }
        ASSERT_EQ(vui_attachPageNumber(session.kernel, viewport, 0, &load, nullptr), 0)
            << StandInKernelLastMessage();
        EXPECT_EQ(DrawnPolylinesAndOverlays(session, viewport, tables), first);
        // Only even sheets carry a raster, (count + 1) / 2 of them: 8 sheets give 4, and 1 gives
        // 1. Sheet 0 is loaded twice, yet the storage object receives its raster once.
        EXPECT_EQ(storage.Of("AddImage").size(), size_t(count + 1) / 2);
        vui_setstorage(0, nullptr);
    }
}

// The colour of a pixel of a raster as the raster driver hands it to the storage object.
struct StoredRaster
{
    std::vector<int32_t> palette;
    std::vector<std::vector<uint8_t>> rows; // palette indexes, top row first
};

StoredRaster ReadStored(const std::string& file)
{
    CRecordingStorage storage;
    // Runs the raster file through a driver directly into a recording storage object.
    EXPECT_EQ(DirectDriver().RunInStorage(storage, file), FF_OK);
    StoredRaster raster;
    if (!storage.Of("SetPalette").empty())
        raster.palette = storage.Of("SetPalette")[0]->entries;
    for (const auto* row : storage.Of("AddScanline"))
    {
        std::vector<uint8_t> indexes;
        // Decodes each scanline as 3-byte runs: a 16-bit little-endian count, then a palette
        // index. 05 00 02 is five pixels of index 2, and a count of 0xFFFF ends the row.
        for (size_t at = 0; at + 3 <= row->bytes.size(); at += 3)
        {
            int run = row->bytes[at] | row->bytes[at + 1] << 8;
            if (run == 0xFFFF)
                break;
            indexes.insert(indexes.end(), size_t(run), row->bytes[at + 2]);
        }
        raster.rows.push_back(indexes);
    }
    return raster;
}

TEST(DwfDriver, SheetRastersKeepTheirColours)
{
    struct Case
    {
        const char* sheet;
        // Fractions of the raster's width and height, counted from the top-left corner.
        double x, y; // share of the width and height, from the top left
        bool (*colour)(int r, int g, int b);
    };
    const Case cases[] = {
        {"red_circle_24bit", 0.5, 0.5, [](int r, int g, int b) { return r > 200 && g < 60 && b < 60; }},
        // The beak, below the eyes.
        {"tux", 0.5, 0.28, [](int r, int g, int b) { return r > 200 && g > 100 && g < 220 && b < 80; }},
    };
    std::vector<SheetContents> sheets = ReadSheets(Sample("UT_Symbols.dwf"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sheet);
        auto sheet = std::find_if(sheets.begin(), sheets.end(), [&](const auto& s) { return s.title == c.sheet; });
        ASSERT_NE(sheet, sheets.end());
        LinkedSession session;
        std::string path = session.Path("symbols.dwf");
        std::filesystem::create_symlink(Sample("UT_Symbols.dwf"), path);
        CRecordingTables tables;
        VuiHandle viewport = 0;
        ASSERT_EQ(session.Open(path, tables, viewport), 0);
        size_t from = session.sent.size();
        ASSERT_EQ(session.AttachPage(viewport, int(sheet - sheets.begin())), 0);
        auto references = session.Of("dui_insertExternalFileReference", from);
        ASSERT_EQ(references.size(), 1u);
        StoredRaster raster = ReadStored(references[0]->As<DwfFileReference>().path);
        ASSERT_FALSE(raster.rows.empty());
        size_t y = size_t(c.y * double(raster.rows.size()));
        size_t x = size_t(c.x * double(raster.rows[y].size()));
        ASSERT_LT(x, raster.rows[y].size());
        size_t index = raster.rows[y][x];
        // The palette holds three values per index, red, green and blue, so index i's colour
        // starts at 3i.
        ASSERT_LT(index * 3 + 2, raster.palette.size());
        int r = raster.palette[index * 3], g = raster.palette[index * 3 + 1], b = raster.palette[index * 3 + 2];
        EXPECT_TRUE(c.colour(r, g, b)) << r << "," << g << "," << b;
    }
}

// A package of count sheets, sheet i a line to (mark + i, 500): what the
// kernel receives of a sheet tells whose sheet it was.
std::string MarkedPackage(int mark, int count)
{
    std::vector<StandInWhipSheet> sheets;
    std::vector<Bytes> streams;
    for (int sheet = 0; sheet < count; ++sheet)
    {
        sheets.push_back({"Sheet " + std::to_string(sheet + 1), "s" + std::to_string(sheet) + ".w2d", double(sheet)});
        // Each sheet is a single line, and the x of its far end is mark + sheet index. That x
        // alone identifies which package and which sheet the kernel received.
        streams.push_back(CW2dWriter().Text("L 0,0 " + std::to_string(mark + sheet) + ",500").End().bytes());
    }
    const Bytes package = MakePackage(SheetEntries(sheets, streams));
    return std::string(package.begin(), package.end());
}

void WriteInPlace(const std::string& path, const std::string& bytes, int flags = O_WRONLY | O_TRUNC)
{
    // Opening without O_CREAT or a rename keeps the same inode. A reader holding the file open
    // sees the new bytes. The default flags truncate first, and O_WRONLY alone overwrites in
    // place, keeping the size.
    const int fd = ::open(path.c_str(), flags);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

// The file written again in place with the bytes it has, at a later time.
void RewriteTheSameBytes(const std::string& path)
{
    // The same bytes are written back, and the modification time is then moved later.
    const Bytes read = ReadFileBytes(path);
    WriteInPlace(path, std::string(read.begin(), read.end()));
    LaterModifiedTime(path);
}

// The document's package replaced or changed on disk after it was opened:
// a sheet the kernel let go, and one it never read, come from the bytes
// the document was opened from, or when those bytes changed fail with the
// code that says so, the page shown staying; never another file's sheet,
// and the document keeps its pages. A new time on the same bytes is no
// change.
TEST(DwfDriver, ASheetIsReadOnlyFromTheBytesTheDocumentWasOpenedFrom)
{
    struct Case
    {
        const char* what;
        int otherSheets;
        std::function<void(const std::string& path, const std::string& other)> change;
        int load; // of each sheet read after the change
    };
    const auto rename = [](const std::string& path, const std::string& other)
    {
        std::ofstream(path + ".n", std::ios::binary) << other;
        ASSERT_EQ(::rename((path + ".n").c_str(), path.c_str()), 0);
    };
    // A new time, the same bytes, a rename or a deletion still read the sheets the document was
    // opened from. Any in-place change of bytes fails as changed on disk, even with size and times
    // restored by utimensat, or when the file is cut short.
    const Case cases[] = {
        {"touched", 2, [](const std::string& path, const std::string&) { LaterModifiedTime(path); }, 0},
        {"rewritten in place with the same bytes", 2,
         [](const std::string& path, const std::string&) { RewriteTheSameBytes(path); }, 0},
        {"replaced by a rename", 2, rename, 0},
        {"replaced by a rename with one sheet", 1, rename, 0},
        {"deleted", 2, [](const std::string& path, const std::string&) { std::filesystem::remove(path); }, 0},
        {"rewritten in place", 2,
         [](const std::string& path, const std::string& other) { WriteInPlace(path, other); }, FF_CHANGED_ON_DISK},
        {"rewritten in place with one sheet", 1,
         [](const std::string& path, const std::string& other) { WriteInPlace(path, other); }, FF_CHANGED_ON_DISK},
        {"rewritten in place at its size and time", 2,
         [](const std::string& path, const std::string&)
         {
             struct stat before = {};
             ASSERT_EQ(::stat(path.c_str(), &before), 0);
             const Bytes read = ReadFileBytes(path);
             std::string bytes(read.begin(), read.end());
             bytes[bytes.size() / 2] ^= 0x20;
             WriteInPlace(path, bytes, O_WRONLY);
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         FF_CHANGED_ON_DISK},
        {"cut short", 2,
         [](const std::string& path, const std::string&)
         { std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2); },
         FF_CHANGED_ON_DISK},
    };
    // The other package's marks start at 200, so a sheet taken from it would show as 200 + page.
    constexpr int kFirst = 100, kOther = 200;
    // The far end of the line the kernel received last.
    const auto sheetSent = [](const CDwfSession& session, size_t from)
    {
        const auto lines = session.Of("dui_insertPlineD", from);
        // -1 when no polyline was sent after from.
        return lines.empty() ? -1 : int(lines.back()->Points().back().first);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A hidden budget of 0 makes the kernel let go of every sheet not shown, so page 0 must be
        // read again.
        const CHiddenPageBudget nothing(0);
        LinkedSession session;
        const std::string path = session.Write("d.dwf", MarkedPackage(kFirst, 8));
        CRecordingTables tables;
        VuiHandle viewport = 0;
        ASSERT_EQ(session.Open(path, tables, viewport), 0) << StandInKernelLastMessage();
        ASSERT_EQ(sheetSent(session, 0), kFirst);
        ASSERT_EQ(session.AttachPage(viewport, 2), 0) << StandInKernelLastMessage();
        ASSERT_EQ(sheetSent(session, 0), kFirst + 2);
        ASSERT_EQ(StandInKernelPageBytes(session.kernel, 0, 0), 0) << "the first sheet was let go";

        // Page 0 was let go and page 5 has never been read. Both are read after the change.
        c.change(path, MarkedPackage(kOther, c.otherSheets));
        // The sheet let go, then one never read.
        for (int page : {0, 5})
        {
            SCOPED_TRACE(page);
            const size_t from = session.sent.size();
            EXPECT_EQ(session.AttachPage(viewport, page), c.load) << StandInKernelLastMessage();
            if (c.load == 0)
            {
                EXPECT_EQ(vui_getCurrentPage(session.kernel, viewport), page);
                EXPECT_EQ(sheetSent(session, from), kFirst + page);
            }
            else
            {
                EXPECT_EQ(vui_getCurrentPage(session.kernel, viewport), 2) << "the page shown stays";
                EXPECT_EQ(sheetSent(session, from), -1) << "nothing was handed to the kernel";
                EXPECT_EQ(StandInKernelPageBytes(session.kernel, 0, page), 0);
            }
        }
        // However the load went, the document keeps all eight of its pages.
        EXPECT_EQ(vui_getPageCount(session.kernel, viewport), 8);
        EXPECT_GT(StandInKernelPageBytes(session.kernel, 0, vui_getCurrentPage(session.kernel, viewport)), 0)
            << "the page shown keeps what it holds";
    }
}

// Where /proc is not mounted, the sheets read after the first come from
// the file the kernel holds all the same, by its descriptor: the sheet let
// go and one never read, whatever took the document's name or none did;
// rewritten in place, they fail as changed.
TEST(DwfDriver, LaterSheetsAreReadThroughTheHeldFileWithoutProc)
{
    const struct
    {
        const char* what;
        std::function<void(const std::string& path)> change;
        int load;
    } cases[] = {
        {"unchanged", [](const std::string&) {}, 0},
        {"touched", [](const std::string& path) { LaterModifiedTime(path); }, 0},
        {"replaced by a rename",
         [](const std::string& path)
         {
             std::ofstream(path + ".n", std::ios::binary) << MarkedPackage(200, 8);
             std::filesystem::rename(path + ".n", path);
         },
         0},
        {"deleted", [](const std::string& path) { std::filesystem::remove(path); }, 0},
        {"rewritten in place", [](const std::string& path) { WriteInPlace(path, MarkedPackage(200, 8)); },
         FF_CHANGED_ON_DISK},
    };
    constexpr int kFirst = 100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string found = InChild(
            [&]
            {
                // Unmounting /proc needs a mount namespace of the process's own. Both that and the
                // check that /proc is really gone run in a child, so the parent's /proc stays.
                // Either failure returns skip text, not a failure.
                if (!OwnMounts() || ::umount2("/proc", MNT_DETACH) != 0)
                    return std::string("skip: /proc cannot be unmounted here");
                if (::access("/proc/self/fd", F_OK) == 0)
                    return std::string("skip: /proc is still there");
                const CHiddenPageBudget nothing(0);
                LinkedSession session;
                const std::string path = session.Write("d.dwf", MarkedPackage(kFirst, 8));
                CRecordingTables tables;
                VuiHandle viewport = 0;
                if (session.Open(path, tables, viewport) != 0 || session.AttachPage(viewport, 2) != 0)
                    return std::string("the first sheets: ") + StandInKernelLastMessage();
                c.change(path);
                std::string wrong;
                for (int page : {0, 5})
                {
                    const size_t from = session.sent.size();
                    const int load = session.AttachPage(viewport, page);
                    const auto lines = session.Of("dui_insertPlineD", from);
                    const int sent = lines.empty() ? -1 : int(lines.back()->Points().back().first);
                    // Failures are collected as text in the child and returned, to be compared in
                    // the parent.
                    if (load != c.load || sent != (load == 0 ? kFirst + page : -1))
                        wrong += "page " + std::to_string(page) + " loads " + std::to_string(load) + " with " +
                                 std::to_string(sent) + " (" + StandInKernelLastMessage() + "); ";
                }
                return wrong;
            });
        if (IsSkip(found))
            std::printf("%s\n", found.c_str());
        else
            EXPECT_EQ(found, "");
    }
}

// The document's bytes are read once: its first sheet by the driver alone,
// the digest of what changes on disk taken from those bytes (a touch before
// any later sheet is no change), and the later sheets from the package read
// then, though the host lets the driver go between them; each costs only
// the looks at the file's ends. (The touch has the package read again once,
// for its new time.)
TEST(DwfDriver, ThePackageIsReadOnceForAllItsSheets)
{
    const CHiddenPageBudget nothing(0);
    LinkedSession session;
    const Bytes ird = ReadFileBytes(Sample("1 - IRD Addition.dwf"));
    const std::string path = session.Write("ird.dwf", std::string(ird.begin(), ird.end()));
    // Counts the bytes read from this path; Take returns the count since the last call.
    CReadCount count(path);
    CRecordingTables tables;
    VuiHandle viewport = 0;
    ASSERT_EQ(session.Open(path, tables, viewport), 0) << StandInKernelLastMessage();
    // Opening reads less than one and a half times the package's size.
    EXPECT_LT(count.Take(), ird.size() * 3 / 2) << "the first sheet";
    LaterModifiedTime(path);
    const int pages = vui_getPageCount(session.kernel, viewport);
    ASSERT_GT(pages, 2);
    for (int page = 1; page < pages; ++page)
    {
        SCOPED_TRACE(page);
        ASSERT_EQ(session.AttachPage(viewport, page), 0) << StandInKernelLastMessage();
        const size_t read = count.Take();
        // Page 1 is left out, because the touch has the package read once more then. Every later
        // sheet must read less than half the file.
        if (page > 1)
        {
            EXPECT_LT(read, ird.size() / 2);
        }
    }
}

// A package that no longer opens when a sheet of it is read later, its
// bytes the same (here: held to limits it no longer fits): every sheet says
// what stands in the way, a sheet never read too, not that the page is
// missing.
TEST(DwfDriver, ASheetOfAPackageThatNoLongerOpensSaysWhyNotThatThePageIsMissing)
{
    LinkedSession session;
    const std::string path = session.Write("d.dwf", MarkedPackage(100, 8));
    CRecordingTables tables;
    VuiHandle viewport = 0;
    ASSERT_EQ(session.Open(path, tables, viewport), 0) << StandInKernelLastMessage();
    StandInWhipLimits limits = StandInWhipGetLimits();
    // Limits that no package can meet are set only after the open, so the package is valid when
    // opened and refused when its sheets are read later.
    limits.maxPackageBytes = 64;
    const CLimitScope small(limits);
    // Sheet 5 has never been read and sheet 1 has not yet been shown. Both fail as corrupt, not as
    // a missing page, and page 0 stays shown.
    for (int page : {5, 1})
    {
        SCOPED_TRACE(page);
        EXPECT_EQ(session.AttachPage(viewport, page), FF_CORRUPT) << StandInKernelLastMessage();
        EXPECT_EQ(vui_getCurrentPage(session.kernel, viewport), 0);
    }
}

} // namespace
