/*
 * Checks that CMarkupPersist used without overrides reads and writes nothing: each reader returns
 * null or false and leaves its out-parameters as they were, and each writer returns null or false
 * and puts nothing on the stream. A subclass that overrides only opening and layer-table reading
 * then shows that calls through a base-class reference reach those overrides, while any method it
 * leaves alone keeps the base answer. CTestNode is the concrete node passed in as an argument and
 * handed back by the overrides.
 */
#include "markup_persist.h"

#include "entity_note.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{

// An empty node type: it gives the tests something concrete to pass by reference and lets the
// overrides return fresh nodes.
class CTestNode : public CPersistNode
{
};

TEST(MarkupPersist, BareInterfaceReadsNothing)
{
    CMarkupPersist persist;
    CTestNode node;
    // Without an implementation even opening a path yields no root node.
    EXPECT_EQ(persist.OpenRead("markup.xml"), nullptr);

    // Each out-parameter starts with a known value, 7, true or "keep", so the sums checked below
    // show whether any reader wrote to it.
    int a = 7, b = 7, c = 7;
    unsigned cookie = 7;
    double x = 7, y = 7, z = 7, w = 7;
    bool f = true, g = true, h = true;
    std::time_t time = 7;
    std::string s1 = "keep", s2 = "keep", s3 = "keep";
    std::vector<CDPoint> points = {CDPoint(0.5, 0.5)};
    CEntityNote note;

    EXPECT_FALSE(persist.ReadHeader(node, a, b, c, cookie, s1, s2));
    EXPECT_EQ(persist.ReadLayerTable(node, a, b), nullptr);
    EXPECT_FALSE(persist.ReadLayerEntry(node, 0, s1, s2, f, time));
    EXPECT_EQ(persist.ReadPalette(node, a), nullptr);
    EXPECT_FALSE(persist.ReadPaletteEntry(node, 0, a, b, c));
    EXPECT_EQ(persist.ReadPages(node, a), nullptr);
    EXPECT_EQ(persist.ReadPage(node, 0), nullptr);
    EXPECT_EQ(persist.ReadNextEntity(node, nullptr, a), nullptr);
    // ReadNextEntity is called both without and with a previous node, so both starting forms
    // answer null.
    EXPECT_EQ(persist.ReadNextEntity(node, &node, a), nullptr);
    EXPECT_FALSE(persist.ReadEntityAttributes(node, a, x, b, c, time, s1));
    EXPECT_FALSE(persist.ReadExtents(node, x, y, z, w));
    EXPECT_FALSE(persist.ReadFillType(node, f, g, h));
    EXPECT_FALSE(persist.ReadPointList(node, points));
    EXPECT_FALSE(persist.ReadArrows(node, a, b));
    EXPECT_FALSE(persist.ReadSweep(node, x, y));
    EXPECT_FALSE(persist.ReadTextAttributes(node, a, b, time, s1, x, f, g, h, y, s2));
    EXPECT_FALSE(persist.ReadPoint(node, x, y));
    EXPECT_EQ(persist.ReadTextLines(node, a), nullptr);
    EXPECT_FALSE(persist.ReadString(node, 0, s1));
    EXPECT_FALSE(persist.ReadSavedView(node, note));
    EXPECT_FALSE(persist.ReadNote(node, s1, s2, s3));

    // No reader touched an out-parameter.
    EXPECT_EQ(a + b + c, 21);
    EXPECT_EQ(cookie, 7u);
    EXPECT_EQ(x + y + z + w, 28);
    EXPECT_TRUE(f && g && h);
    EXPECT_EQ(time, 7);
    EXPECT_EQ(s1 + s2 + s3, "keepkeepkeep");
    EXPECT_EQ(points.size(), 1u);
}

TEST(MarkupPersist, BareInterfaceWritesNothing)
{
    CMarkupPersist persist;
    CTestNode node;
    std::ostringstream out;
    CEntityNote note;

    EXPECT_EQ(persist.CreateDocument("markup", out), nullptr);
    // Calls that return nothing, WriteDocument and the End functions, are made too, so the final
    // check covers them.
    persist.WriteDocument(node);
    EXPECT_FALSE(persist.WriteHeader(node, 5, 1, 1, 42, "English", "USA"));
    EXPECT_EQ(persist.WriteLayerTable(node, 1, 0), nullptr);
    EXPECT_FALSE(persist.WriteLayerEntry(node, 0, "Review", "reviewer", true, 90000));
    persist.EndLayerTable(node);
    EXPECT_EQ(persist.WritePalette(node, 1), nullptr);
    EXPECT_FALSE(persist.WritePaletteEntry(node, 0, 255, 0, 0));
    persist.EndPalette(node);
    EXPECT_EQ(persist.WritePages(node, 1), nullptr);
    EXPECT_EQ(persist.WritePage(node, 0), nullptr);
    EXPECT_EQ(persist.WriteEntities(node), nullptr);
    EXPECT_EQ(persist.WriteEntity(node, nullptr, 6), nullptr);
    EXPECT_FALSE(persist.WriteEntityAttributes(node, 1, 0.002, 1, 0, 90000, "reviewer"));
    EXPECT_FALSE(persist.WriteExtents(node, 0.1, 0.2, 0.3, 0.4));
    EXPECT_FALSE(persist.WriteFillType(node, true, false, false));
    EXPECT_FALSE(persist.WritePointList(node, {CDPoint(0.1, 0.2), CDPoint(0.3, 0.4)}));
    EXPECT_FALSE(persist.WriteArrows(node, 1, 2));
    EXPECT_FALSE(persist.WriteSweep(node, 0, 90));
    EXPECT_FALSE(persist.WriteTextAttributes(node, 1, 0, 90000, "a", 0, false, true, false, 0.1, "Arial"));
    EXPECT_FALSE(persist.WritePoint(node, 0.5, 0.5));
    EXPECT_EQ(persist.WriteTextLines(node, 2), nullptr);
    EXPECT_FALSE(persist.WriteString(node, "text"));
    EXPECT_FALSE(persist.WriteSavedView(node, note));
    EXPECT_FALSE(persist.WriteNote(node, "title", "message", "link"));
    persist.EndTextLines(node);
    persist.EndEntity(node);
    persist.EndEntities(node);
    persist.EndPage(node);
    persist.EndPages(node);
    // The stream handed to CreateDocument is still empty after every writer has run.
    EXPECT_EQ(out.str(), "");
}

// An implementation overrides what its format stores; the model reaches it
// through the interface alone.
class CLayerOnlyPersist : public CMarkupPersist
{
public:
    CPersistNodePtr OpenRead(const std::string& path) override
    {
        // Records the path so the test can show the call arrived here through the base reference.
        m_opened = path;
        return std::make_unique<CTestNode>();
    }
    CPersistNodePtr ReadLayerTable(CPersistNode&, int& count, int& currentLayer) override
    {
        // Reports two layers with layer 1 as the current one.
        count = 2;
        currentLayer = 1;
        return std::make_unique<CTestNode>();
    }
    bool ReadLayerEntry(CPersistNode&, int index, std::string& name, std::string& author, bool& visible,
                        std::time_t& time) override
    {
        // Each entry is derived from its index: name "Layer N", author "reviewer", visible only
        // for index 0, and time 1000 plus the index.
        name = "Layer " + std::to_string(index);
        author = "reviewer";
        visible = index == 0;
        time = 1000 + index;
        return true;
    }
    std::string m_opened;
};

TEST(MarkupPersist, ImplementationsAnswerThroughTheInterface)
{
    CLayerOnlyPersist implementation;
    // Every call below goes through this base reference, so only virtual dispatch can reach the
    // overrides.
    CMarkupPersist& persist = implementation;

    CPersistNodePtr root = persist.OpenRead("a.xml");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(implementation.m_opened, "a.xml");
    int count = 0, current = 0;
    CPersistNodePtr table = persist.ReadLayerTable(*root, count, current);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(current, 1);
    std::string name, author;
    bool visible = false;
    std::time_t time = 0;
    ASSERT_TRUE(persist.ReadLayerEntry(*table, 1, name, author, visible, time));
    EXPECT_EQ(name, "Layer 1");
    EXPECT_FALSE(visible);
    // Entry 1 reads as invisible with time 1000 + 1 = 1001.
    EXPECT_EQ(time, 1001);
    // What it does not override stays the interface's default.
    EXPECT_EQ(persist.ReadPalette(*root, count), nullptr);
    // The table node, made from the root, is released before the root itself.
    table.reset();
    root.reset();
}

} // namespace
