/*
 * Gives the opendwg tests a fixture that starts the toolkit and a vectorizer for each test, writes
 * drawing text to temporary files for that test, and loads those files. TearDown closes every
 * loaded drawing and deletes every file. Helpers read fields by byte offset out of raw
 * block-header and entity records. CVectorizerRecorder installs callbacks that append each
 * vectorizer call, as a VectorizerEvent, to one static list. A test therefore builds a recorder
 * before generating and reads the list afterwards. TestView builds a view record and a device
 * rectangle, and HandTo passes them to DwgSetView before generation.
 */
#pragma once

// A toolkit session for the tests, drawings loaded from text, and a
// recorder behind the vectorizer's callbacks.

#include "sample_path.h"
#include "dwg_standin.h"
#include "dxf_writer.h"
#include "opendwg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

// Copies a T out of the record at any byte offset, so fields at unaligned offsets are read without
// a misaligned pointer cast; offset + sizeof(T) must lie inside the record.
template <class T>
T At(const void* record, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
    return value;
}

// Reads up to the first NUL at or after the offset, so the record must hold a terminator there.
inline std::string StringAt(const void* record, size_t offset)
{
    return std::string(static_cast<const char*>(record) + offset);
}

// A file of the test's own in the temporary directory.
inline std::string TestFile(const std::string& name)
{
    // Outside a running test current_test_info is null, and the name falls back to "test".
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "_" + info->name() : "test";
    // Parameterized test names contain '/', which would make the path name a subdirectory, so each
    // one becomes '_'.
    for (char& c : test)
    {
        if (c == '/')
            c = '_';
    }
    // The process id and the suite and test names keep parallel test processes and different tests
    // from sharing a file.
    return (std::filesystem::temp_directory_path() /
            ("opendwg_" + std::to_string(getpid()) + "_" + test + "_" + name))
        .string();
}

inline std::string WriteFile(const std::string& name, const std::string& bytes)
{
    std::string path = TestFile(name);
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Entity of a walk or a generation: its header and record.
struct WalkedEntity
{
    // Byte copies of fixed sizes kDwgEntityHeaderSize and kDwgEntityRecordSize, read through At
    // and StringAt.
    std::vector<unsigned char> header, record;
    int Type() const { return At<int16_t>(header.data(), kDwgEntityType); }
};

class OpenDwgTest : public ::testing::Test
{
protected:
    // DwgInitialize takes the path of an init file, so an empty one is written first; a fatal
    // ASSERT in SetUp keeps the test body from running when initialization or vectorizer creation
    // fails.
    void SetUp() override
    {
        m_initFile = WriteFile("init.ini", "");
        DwgSetPrintMessages(0);
        ASSERT_EQ(DwgInitialize(m_initFile.c_str()), 1);
        ASSERT_EQ(DwgCreateVectorizer(), 1);
        DwgEnableReader(kDwgReaderDwg);
        DwgEnableReader(kDwgReaderDxf);
    }
    // Teardown runs in the reverse order of setup: drawings are closed before the vectorizer is
    // freed and the toolkit shut down, and only then are the files removed.
    void TearDown() override
    {
        for (DwgDrawing* drawing : m_drawings)
            DwgClose(drawing);
        DwgFreeVectorizer();
        DwgShutdown();
        for (const std::string& path : m_files)
            std::filesystem::remove(path);
        std::filesystem::remove(m_initFile);
    }

    // Only a non-null drawing is kept for closing in TearDown; a failed load returns null for the
    // test to assert on.
    DwgDrawing* Load(const std::string& path)
    {
        DwgDrawing* drawing = DwgLoad(path.c_str(), 1, 1);
        if (drawing)
            m_drawings.push_back(drawing);
        return drawing;
    }
    std::string Save(const std::string& name, const std::string& text)
    {
        m_files.push_back(WriteFile(name, text));
        return m_files.back();
    }
    // Every call writes the same drawing.dxf, so a second load in one test overwrites the file
    // written for the first.
    DwgDrawing* LoadText(const std::string& text) { return Load(Save("drawing.dxf", text)); }
    DwgDrawing* LoadWriter(CDxfWriter& writer) { return LoadText(writer.Text()); }

    // Copies each block header, in a buffer of kDwgBlockHeaderSize, until DwgNextBlockHeader
    // returns 0; a failed start is recorded as a non-fatal failure.
    std::vector<std::vector<unsigned char>> BlockHeaders(DwgDrawing* drawing)
    {
        std::vector<std::vector<unsigned char>> out;
        DwgCursor cursor;
        EXPECT_EQ(DwgStartBlockHeaders(drawing, &cursor), 1);
        std::vector<unsigned char> header(kDwgBlockHeaderSize);
        while (DwgNextBlockHeader(drawing, &cursor, header.data()))
            out.push_back(header);
        return out;
    }
    // Compares the name field of each header in turn. When no header matches, it records a failure
    // and returns a zeroed header of full size, so the callers' offset reads stay inside the
    // buffer.
    std::vector<unsigned char> BlockNamed(DwgDrawing* drawing, const std::string& name)
    {
        for (auto& header : BlockHeaders(drawing))
        {
            if (StringAt(header.data(), kDwgBlockName) == name)
                return header;
        }
        ADD_FAILURE() << "no block " << name;
        return std::vector<unsigned char>(kDwgBlockHeaderSize);
    }
    // Starts the walk from the entity-list handle held in the block header. The same two buffers
    // in e are refilled on each step, and each push copies them into out.
    std::vector<WalkedEntity> Entities(DwgDrawing* drawing, const std::vector<unsigned char>& block)
    {
        std::vector<WalkedEntity> out;
        DwgCursor cursor;
        EXPECT_EQ(DwgStartEntities(drawing, At<uint64_t>(block.data(), kDwgBlockEntityList), &cursor), 1);
        WalkedEntity e{std::vector<unsigned char>(kDwgEntityHeaderSize),
                       std::vector<unsigned char>(kDwgEntityRecordSize)};
        while (DwgNextEntity(drawing, &cursor, e.header.data(), e.record.data()))
            out.push_back(e);
        return out;
    }

    std::string m_initFile;
    // Paths and drawings released by TearDown.
    std::vector<std::string> m_files;
    std::vector<DwgDrawing*> m_drawings;
};

// What the vectorizer called, in order.
struct VectorizerEvent
{
    enum Kind
    {
        kMoveTo,
        kLineTo,
        kPolyline,
        kColor,
        kFillBegin,
        kFillEnd,
        kEntity,
    } kind = kMoveTo;
    // x and y hold the point for move-to and line-to, and x holds the colour number for kColor;
    // the other kinds leave them 0.
    int x = 0, y = 0;
    std::vector<int> points; // polyline pairs
    // Filled only for kEntity events.
    WalkedEntity entity;
    int Type() const { return entity.Type(); }
};

class CVectorizerRecorder
{
public:
    // The log is static and outlives recorders, so it is cleared here to start fresh. The lambdas
    // capture nothing, which lets them convert to plain function pointers; they reach the log
    // through Events().
    CVectorizerRecorder()
    {
        Events().clear();
        // Value-initialized, so any callback not set below stays null.
        DwgVectorizerCallbacks callbacks{};
        callbacks.moveTo = [](int x, int y) { Add(VectorizerEvent::kMoveTo, x, y); };
        callbacks.lineTo = [](int x, int y) { Add(VectorizerEvent::kLineTo, x, y); };
        // Copies points first through last inclusive as x, y pairs from the flat array; for first
        // 0 and last 2 that is six ints.
        callbacks.polyline = [](short first, short last, const int* points) {
            VectorizerEvent e;
            e.kind = VectorizerEvent::kPolyline;
            for (int i = first; i <= last; ++i)
            {
                e.points.push_back(points[2 * i]);
                e.points.push_back(points[2 * i + 1]);
            }
            Events().push_back(e);
        };
        callbacks.setColor = [](short color) { Add(VectorizerEvent::kColor, color, 0); };
        callbacks.fillBegin = [] { Add(VectorizerEvent::kFillBegin, 0, 0); };
        callbacks.fillEnd = [] { Add(VectorizerEvent::kFillEnd, 0, 0); };
        // Copies the whole string and returns its length counting the terminator, 7 for "copied";
        // the destination must have room for it.
        callbacks.copyText = [](const char* source, char* destination) {
            std::strcpy(destination, source);
            return int(std::strlen(source) + 1);
        };
        // Copies fixed sizes of header and record and answers 1 for every entity.
        callbacks.entityBegin = [](const void* header, const void* record) {
            VectorizerEvent e;
            e.kind = VectorizerEvent::kEntity;
            auto* h = static_cast<const unsigned char*>(header);
            auto* r = static_cast<const unsigned char*>(record);
            e.entity.header.assign(h, h + kDwgEntityHeaderSize);
            e.entity.record.assign(r, r + kDwgEntityRecordSize);
            Events().push_back(e);
            return 1;
        };
        DwgSetCallbacks(&callbacks);
    }
    ~CVectorizerRecorder() { DwgSetCallbacks(nullptr); }

    // One function-local list shared by all recorders and their callbacks; it keeps its events
    // across tests until a recorder is built or a test clears it.
    static std::vector<VectorizerEvent>& Events()
    {
        static std::vector<VectorizerEvent> events;
        return events;
    }

    // The entity types reported, in order.
    static std::vector<int> EntityTypes()
    {
        std::vector<int> types;
        for (const auto& e : Events())
        {
            if (e.kind == VectorizerEvent::kEntity)
                types.push_back(e.Type());
        }
        return types;
    }

private:
    // Shared by the callbacks whose only data is a kind and at most two ints.
    static void Add(VectorizerEvent::Kind kind, int x, int y)
    {
        VectorizerEvent e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        Events().push_back(e);
    }
};

// A view of drawing rectangle (x0, y0)-(x1, y1) onto a device rectangle.
struct TestView
{
    // Zeroed view record; the constructor writes only the direction, the centre and the size.
    unsigned char record[kDwgViewRecordSize] = {};
    int device[4] = {0, 0, 16000, 16000};
    DwgViewState state{};

    // Direction (0, 0, 1) looks down the z axis, and the centre and size come from the corners:
    // (0, 0)-(200, 100) gives centre (100, 50) and size 200 x 100. The size is written as two
    // doubles at kDwgViewWidth, so the record's height field must follow its width.
    TestView(double x0, double y0, double x1, double y1, int deviceWidth = 16000, int deviceHeight = 16000)
    {
        double direction[3] = {0, 0, 1}, centre[2] = {(x0 + x1) / 2, (y0 + y1) / 2}, size[2] = {x1 - x0, y1 - y0};
        std::memcpy(record + kDwgViewDirection, direction, sizeof direction);
        std::memcpy(record + kDwgViewCentre, centre, sizeof centre);
        std::memcpy(record + kDwgViewWidth, size, sizeof size);
        device[2] = deviceWidth;
        device[3] = deviceHeight;
    }
    // State lives in the view object, so its counters can still be read after DwgGenerate.
    bool HandTo(DwgDrawing* drawing) { return DwgSetView(drawing, record, device, &state) == 1; }
};
