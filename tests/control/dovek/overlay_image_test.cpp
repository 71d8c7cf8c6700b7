/*
 * Tests for an overlay image registry and for the palette of a single overlay image. The registry
 * hands out ids from 1 and finds, removes and destroys images by id. Images added with a
 * delete-on-close flag of 1 take their files with them when removed or when the registry goes. A
 * process-wide registry is made on first use and torn down by an explicit delete.
 */
#include "overlay_image.h"

#include "scratch_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{

namespace fs = std::filesystem;

TEST(COverlayImageRegistry, NumbersImagesFromOneAndFindsThemById)
{
    COverlayImageRegistry registry;
    EXPECT_EQ(registry.FindById(1), nullptr);
    EXPECT_EQ(registry.Add("a.png", 0), 1);
    // A null file name is stored as an empty name, and the second argument 1 sets delete on close.
    EXPECT_EQ(registry.Add(nullptr, 1), 2);
    EXPECT_EQ(registry.Add("c.png", 0), 3);
    ASSERT_NE(registry.FindById(2), nullptr);
    EXPECT_EQ(registry.FindById(2)->GetFileName(), "");
    EXPECT_TRUE(registry.FindById(2)->GetDeleteOnClose());
    registry.RemoveById(2);
    // Removing an id that was never handed out, such as 7, is expected to do nothing.
    registry.RemoveById(7);
    EXPECT_EQ(registry.FindById(2), nullptr);
    EXPECT_EQ(registry.FindById(3)->GetFileName(), "c.png");
    // Id 2 was removed, yet the next Add gets 4, so ids only grow.
    EXPECT_EQ(registry.Add("d.png", 0), 4) << "identifiers are not given out twice";
}

TEST(COverlayImageRegistry, ADeleteOnCloseImageRemovesItsFileWhenDestroyed)
{
    ScratchDirectory scratch;
    std::string removedAlone = scratch.File("alone.png", "raster");
    std::string removedWithRegistry = scratch.File("with.png", "raster");
    std::string kept = scratch.File("kept.png", "raster");
    {
        COverlayImageRegistry registry;
        int alone = registry.Add(removedAlone.c_str(), 1);
        registry.Add(removedWithRegistry.c_str(), 1);
        registry.Add(kept.c_str(), 0);
        registry.RemoveById(alone);
        EXPECT_FALSE(fs::exists(removedAlone));
        EXPECT_TRUE(fs::exists(removedWithRegistry));
    }
    // Leaving the block destroys the registry, which removes the remaining delete-on-close file
    // and leaves the one added with 0.
    EXPECT_FALSE(fs::exists(removedWithRegistry));
    EXPECT_TRUE(fs::exists(kept));
}

TEST(COverlayImage, KeepsAtMost256PaletteEntries)
{
    COverlayImage image("p.png", 1, false);
    std::vector<OverlayPaletteEntry> entries(300);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = {int32_t(i % 256), int32_t(i / 256), 7};
    struct Case
    {
        const OverlayPaletteEntry* entries;
        int count;
        int kept;
    } cases[] = {
        {entries.data(), 3, 3},
        {entries.data(), 300, 256},
        {entries.data(), -4, 0},
        {nullptr, 5, 0},
    };
    // A negative count or a null array keeps nothing, and 300 entries are cut to the first 256.
    for (const Case& c : cases)
    {
        image.SetPalette(c.entries, c.count);
        EXPECT_EQ(image.GetPaletteCount(), c.kept) << c.count;
    }
    image.SetPalette(entries.data(), 300);
    EXPECT_EQ(image.GetPalette()[255].red, 255);
    EXPECT_EQ(image.GetPalette()[255].green, 0);
}

TEST(OverlayImageRegistry, TheProcessRegistryIsMadeOnFirstUseAndDeletedWithItsImages)
{
    ScratchDirectory scratch;
    std::string file = scratch.File("temp.png", "raster");
    COverlayImageRegistry* registry = GetOverlayImageRegistry();
    EXPECT_EQ(GetOverlayImageRegistry(), registry);
    int id = registry->Add(file.c_str(), 1);
    DeleteOverlayImageRegistry();
    EXPECT_FALSE(fs::exists(file));
    // After the delete, a fresh registry is made on demand and does not know the old id; the last
    // delete clears it again.
    EXPECT_EQ(GetOverlayImageRegistry()->FindById(id), nullptr);
    DeleteOverlayImageRegistry();
}

} // namespace
