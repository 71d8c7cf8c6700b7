#pragma once

// Helpers for the tests of markup documents, pages and sets: a fixture that
// puts back the process-wide query sequence and checks that the test left
// no document open, and small builders of layers and entities.

#include "markup_document.h"
#include "markup_set.h"
#include "note_query.h"
#include "probe_entity.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

// Starts every test from the sequence's first state and restores what was
// there; fails a test that leaves documents in the registry.
class MarkupDocumentTest : public testing::Test
{
protected:
    MarkupDocumentTest() : m_sequence(SaveQuerySequence()) { RestoreQuerySequence({1, 2147483647, 1}); }
    ~MarkupDocumentTest() override
    {
        RestoreQuerySequence(m_sequence);
        EXPECT_TRUE(CMarkupSet::OpenDocuments().empty()) << "documents left in the registry";
    }

    // A document of its own, outside any set.
    static std::unique_ptr<CMarkupDocument> NewDocument(int pages)
    {
        return std::make_unique<CMarkupDocument>("doc", CVColor(255, 255, 255), CVColor(0, 0, 0), pages,
                                                 std::vector<CVColor>());
    }

    // A probe on the layer, added to the page without undo.
    static CProbeEntity& AddProbe(CMarkupPage& page, int layer, const std::string& name = {})
    {
        auto probe = std::make_unique<CProbeEntity>(Box(0.1, 0.1, 0.2, 0.2), ProbeProps(0.0, false, layer), name);
        return static_cast<CProbeEntity&>(*page.AddEntity(std::move(probe), false, false));
    }

    // The names of the probes of a page with their layers, "name@layer".
    static std::vector<std::string> ProbeLayers(const CMarkupPage& page)
    {
        std::vector<std::string> found;
        for (const auto& e : page.Entities())
            if (const auto* probe = dynamic_cast<const CProbeEntity*>(e.get()))
                found.push_back(probe->m_name + "@" + std::to_string(probe->Properties().Layer()));
        return found;
    }

    // A note that holds a view.
    static CEntityNote SavedView()
    {
        CEntityNote note;
        note.m_valid = true;
        return note;
    }

private:
    CQuerySequenceState m_sequence;
};

// Files in a folder of the test's own, removed with it.
class MarkupFolderTest : public MarkupDocumentTest
{
protected:
    explicit MarkupFolderTest(const std::string& prefix)
    {
        std::string pattern = testing::TempDir() + prefix + "_XXXXXX";
        const char* folder = mkdtemp(pattern.data());
        EXPECT_NE(folder, nullptr);
        m_folder = folder != nullptr ? folder : "";
    }
    ~MarkupFolderTest() override
    {
        for (const std::string& path : m_files)
            unlink(path.c_str());
        rmdir(m_folder.c_str());
    }

    // A file of the folder holding the bytes.
    std::string File(const std::string& name, const std::string& contents)
    {
        const std::string path = m_folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        std::fwrite(contents.data(), 1, contents.size(), file);
        std::fclose(file);
        m_files.push_back(path);
        return path;
    }

    // Every byte of a file.
    static std::string Contents(const std::string& path)
    {
        std::string contents;
        FILE* file = std::fopen(path.c_str(), "rb");
        EXPECT_NE(file, nullptr);
        char buffer[4096];
        for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            contents.append(buffer, count);
        std::fclose(file);
        return contents;
    }

    std::string m_folder;
    std::vector<std::string> m_files;
};
