/*
 * Provides a gtest fixture that gives each test an empty init file and deletes every file it saved
 * at teardown. Names and Geometry call the library's entry points with static recorders, passing a
 * vector through the user pointer and optionally returning the call's result. Palette checks the
 * result-count agreement and that nothing is written past the maximum. GeometryCall holds what one
 * geometry callback received.
 */
#pragma once

// Drawings written for the symbol library's tests, and recorders behind its
// callbacks.

// At, SamplePath and WriteFile.
#include "../platform/opendwg/opendwg_test_support.h"
#include "dxf_writer.h"
#include "opendwg.h"
#include "tamblor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// One call of the geometry callback.
struct GeometryCall
{
    // type and color are 16-bit values read from the entity header at kDwgEntityType and
    // kDwgEntityColor.
    int type = 0, color = 0;
    double points[6] = {}; // the record's first six doubles
    double scaleX = 0, scaleY = 0;
    int isStroke = 0, lastOfRun = 0, filled = 0, isText = 0;

    // Start and end read points 0, 1 and 3, 4, skipping points[2] and points[5].
    double StartX() const { return points[0]; }
    double StartY() const { return points[1]; }
    double EndX() const { return points[3]; }
    double EndY() const { return points[4]; }
};

class SymbolLibraryTest : public ::testing::Test
{
protected:
    // Each test starts with its own empty init file, created through Save so TearDown removes it.
    void SetUp() override { m_initFile = Save("init.ini", ""); }
    void TearDown() override
    {
        for (const std::string& path : m_files)
            std::filesystem::remove(path);
    }

    // A file of the test's own in the temporary directory.
    std::string Save(const std::string& name, const std::string& bytes)
    {
        // The path is recorded before it is returned, so any file a test saves gets cleaned up.
        m_files.push_back(WriteFile(name, bytes));
        return m_files.back();
    }
    std::string Save(CDxfWriter& writer, const std::string& name = "drawing.dxf") { return Save(name, writer.Text()); }

    std::vector<std::string> Names(const std::string& drawing, int* result = nullptr)
    {
        std::vector<std::string> names;
        int answer = GetSymbolNames(m_initFile.c_str(), drawing.c_str(), &RecordName, &names);
        if (result)
            *result = answer;
        return names;
    }

    std::vector<GeometryCall> Geometry(const std::string& drawing, const std::string& name, int* result = nullptr)
    {
        std::vector<GeometryCall> calls;
        int answer = GetSymbolGeometry(m_initFile.c_str(), drawing.c_str(), name.c_str(), &RecordGeometry, &calls);
        if (result)
            *result = answer;
        return calls;
    }

    std::vector<SymbolPaletteEntry> Palette(const std::string& drawing, int maximum = 256)
    {
        // Allocates maximum+1 entries, each preset to {0xDEAD, -7}; the extra last entry detects
        // writes past the maximum. For example, a maximum of 256 gives 257 entries, and a negative
        // maximum gives one sentinel.
        std::vector<SymbolPaletteEntry> entries(size_t(std::max(maximum, 0)) + 1, SymbolPaletteEntry{0xDEAD, -7});
        int count = -1;
        int answer = GetPaletteForLibrary(m_initFile.c_str(), drawing.c_str(), entries.data(), &count, maximum);
        // Result 1 exactly when at least one entry was reported.
        EXPECT_EQ(answer, count > 0 ? 1 : 0);
        EXPECT_GE(count, 0);
        // Nothing past the maximum is written.
        EXPECT_EQ(entries.back().index, -7);
        // Trimmed to the reported count, which drops the sentinel and any unwritten entries.
        entries.resize(size_t(std::max(count, 0)));
        return entries;
    }

    static void RecordName(const void* blockHeader, void* user)
    {
        // The name is read as a NUL-terminated string starting kDwgBlockName bytes into the block
        // header.
        static_cast<std::vector<std::string>*>(user)->push_back(
            std::string(static_cast<const char*>(blockHeader) + kDwgBlockName));
    }

    static int RecordGeometry(const void* header, const void* record, void* user, double scaleX, double scaleY,
                              int isStroke, int lastOfRun, int filled, int isText)
    {
        GeometryCall call;
        call.type = At<int16_t>(header, kDwgEntityType);
        call.color = At<int16_t>(header, kDwgEntityColor);
        // Copies the record's first six doubles, so every record passed here must hold at least 48
        // bytes.
        std::memcpy(call.points, record, sizeof call.points);
        call.scaleX = scaleX;
        call.scaleY = scaleY;
        call.isStroke = isStroke;
        call.lastOfRun = lastOfRun;
        call.filled = filled;
        call.isText = isText;
        static_cast<std::vector<GeometryCall>*>(user)->push_back(call);
        return 1;
    }

    std::string m_initFile;
    std::vector<std::string> m_files;
};
