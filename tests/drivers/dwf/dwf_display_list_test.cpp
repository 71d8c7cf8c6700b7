// The display list every sample makes through the DWF driver, page by page:
// its counts and a digest of every primitive, coordinate, colour, text, line
// style and raster (the rasters' file names, which no one can foresee, left
// out, their bytes kept). The digests are those of the driver before it read
// a drawing once per load and a package once per document.

#include "sample_path.h"
#include "crvkrnl_p.h"
#include "document_model.h"
#include "driver_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

// Folds values into a 64-bit running hash. Each byte is XORed in and the result is multiplied by a
// fixed odd constant, wrapping modulo 2^64. Scalars go in as their raw object bytes. Strings and
// vectors go in behind their element count, so "ab" then "c" hashes differently from "a" then
// "bc".
class CDigest
{
public:
    template <typename T>
    void Add(const T& value)
    {
        // Only trivially copyable types may be hashed byte for byte, so memcpy of the object
        // representation is well defined.
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        Bytes(bytes, sizeof(T));
    }
    void Add(const std::string& text)
    {
        // The length is hashed before the characters so that adjacent strings keep their boundary.
        Add(text.size());
        Bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    void Add(const std::u16string& text)
    {
        Add(text.size());
        // UTF-16 text is hashed as its code units in host byte order, two bytes each.
        Bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size() * sizeof(char16_t));
    }
    // A vector hashes its size and then each element through the overload that matches the element
    // type. A vector of strings therefore keeps every element's own length prefix.
    template <typename T, typename Allocator>
    void Add(const std::vector<T, Allocator>& values)
    {
        Add(values.size());
        for (const T& value : values)
            Add(value);
    }
    uint64_t Value() const { return m_hash; }

private:
    void Bytes(const unsigned char* bytes, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            m_hash = (m_hash ^ bytes[i]) * 0x100000001b3ULL;
    }
    // The digest of nothing at all is this starting value.
    uint64_t m_hash = 0xcbf29ce484222325ULL;
};

// Running totals across every image of a case. Only primitives is compared with an expectation;
// the rest go into the failure message.
struct CCounts
{
    size_t images = 0, primitives = 0, coordinates = 0, texts = 0, overlays = 0;
};

// The fields are hashed in a fixed order. Adding, removing or reordering any of them changes every
// expected digest in the table below.
void AddImage(const crv::Image& image, CDigest& digest, CCounts& counts)
{
    ++counts.images;
    // Only the last component of the path is hashed, so the directory an image was given does not
    // change the digest.
    digest.Add(std::filesystem::path(image.path).filename().string());
    digest.Add(image.type);
    digest.Add(image.kind);
    digest.Add(image.colour);
    digest.Add(image.on);
    digest.Add(image.pageIndex);
    digest.Add(image.pending);
    digest.Add(image.invalid);
    // Each list's count goes in before its items, so moving an item from one layer to another
    // changes the hash.
    digest.Add(image.layers.size());
    for (const crv::Layer& layer : image.layers)
    {
        digest.Add(layer.name);
        digest.Add(layer.visible);
        digest.Add(layer.primitives.size());
        for (const crv::Primitive& p : layer.primitives)
        {
            digest.Add(p.kind);
            digest.Add(p.fill);
            digest.Add(p.cap);
            digest.Add(p.width);
            digest.Add(p.colour);
            digest.Add(p.style);
            digest.Add(p.first);
            digest.Add(p.count);
        }
        // Primitives are totalled per layer, and that total is what the table's primitive count is
        // checked against.
        counts.primitives += layer.primitives.size();
    }
    digest.Add(image.colours);
    digest.Add(image.coords);
    counts.coordinates += image.coords.size();
    digest.Add(image.texts.size());
    for (const crv::TextItem& text : image.texts)
    {
        digest.Add(text.x);
        digest.Add(text.y);
        digest.Add(text.height);
        digest.Add(text.angle);
        digest.Add(text.text);
        digest.Add(text.face);
        digest.Add(text.vertical);
        digest.Add(text.horizontal);
        digest.Add(text.rightToLeft);
        digest.Add(text.characterSet);
        digest.Add(text.itemCount);
        digest.Add(text.items);
    }
    counts.texts += image.texts.size();
    digest.Add(image.hotspots.size());
    for (const crv::Hotspot& spot : image.hotspots)
    {
        digest.Add(spot.kind);
        digest.Add(spot.target);
        digest.Add(spot.label);
        digest.Add(spot.page);
        digest.Add(spot.x0);
        digest.Add(spot.y0);
        digest.Add(spot.x1);
        digest.Add(spot.y1);
    }
    digest.Add(image.overlays.size());
    for (const crv::OverlayReference& overlay : image.overlays)
    {
        // The overlay's file contents are hashed in place of its path. A file that cannot be
        // opened gives an empty range, and so hashes as an empty string.
        std::ifstream in(overlay.file, std::ios::binary);
        digest.Add(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        digest.Add(overlay.x0);
        digest.Add(overlay.y0);
        digest.Add(overlay.x1);
        digest.Add(overlay.y1);
        digest.Add(overlay.turns);
        digest.Add(overlay.value1);
        digest.Add(overlay.value2);
    }
    counts.overlays += image.overlays.size();
    // A presence flag comes first, so an image without a raster differs from one whose raster
    // fields all hash as zeros.
    digest.Add(image.raster != nullptr);
    if (image.raster)
    {
        const crv::Raster& raster = *image.raster;
        digest.Add(raster.x0);
        digest.Add(raster.y0);
        digest.Add(raster.x1);
        digest.Add(raster.y1);
        digest.Add(raster.width);
        digest.Add(raster.height);
        digest.Add(raster.colour);
        digest.Add(raster.palette);
        digest.Add(raster.rowStart);
        for (const std::vector<crv::RasterRun>& block : raster.runBlocks)
            for (const crv::RasterRun& run : block)
            {
                digest.Add(run.start);
                digest.Add(run.end);
                digest.Add(run.index);
            }
    }
}

// Hashes the paper rectangle and resolution of a page, then each of its images in the order the
// page holds them.
void AddPage(const crv::Page& page, CDigest& digest, CCounts& counts)
{
    digest.Add(page.paper.x0);
    digest.Add(page.paper.y0);
    digest.Add(page.paper.x1);
    digest.Add(page.paper.y1);
    digest.Add(page.resolution);
    digest.Add(page.images.size());
    for (const auto& image : page.images)
        AddImage(*image, digest, counts);
}

// Adds the document's registered line styles. It is called once for every page that matches, so a
// document's styles are hashed again for each of its pages.
void AddStyles(const crv::Document& document, CDigest& digest)
{
    digest.Add(document.styles.size());
    for (const crv::LineStyle& style : document.styles)
    {
        digest.Add(style.unit);
        digest.Add(style.generator);
        digest.Add(style.scale);
        digest.Add(style.reserved);
        digest.Add(style.lengths);
    }
}

// One sample, the digest its whole load must produce, and the number of primitives its pages must
// hold in total.
struct CCase
{
    const char* sample;
    uint64_t digest;
    size_t primitives;
};

} // namespace

TEST(DwfDriver, EverySamplesDisplayListIsAsItWas)
{
    // The three entries with no primitives share a single digest, so everything hashed for them
    // agrees. The last entry repeats the first and must match it exactly, so nothing from the
    // larger loads between them may show in it.
    const CCase cases[] = {
        {"ocean_90.w2d", 0x7e5072579a5d5898ULL, 6977},
        {"Shuttle.w2d", 0x04c68cc69e2065d8ULL, 0},
        {"SpaceShip.dwf", 0x04c68cc69e2065d8ULL, 0},
        {"content.dwf", 0x24ec88b15a98211cULL, 6977},
        {"UT_Symbols.dwf", 0x0df101b477bfc244ULL, 8},
        {"1 - IRD Addition.dwf", 0x1d6050b41b82f638ULL, 145046},
        // Refused as corrupt (load code 11).
        {"CorruptedDwf.dwf", 0x04c68cc69e2065d8ULL, 0},
        // Loaded again after larger drawings were freed: nothing of theirs shows.
        {"ocean_90.w2d", 0x7e5072579a5d5898ULL, 6977},
    };
    for (const CCase& c : cases)
    {
        SCOPED_TRACE(c.sample);
        // Each case gets a fresh session, whose driver list sends both extensions to the DWF
        // driver, linked into the session's directory.
        CDriverSession session("dwf=libCorvDwf.so\nw2d=libCorvDwf.so\n");
        std::filesystem::create_symlink(std::string(KEPLAN_DRIVER_DIR) + "/libCorvDwf.so",
                                        session.Path("libCorvDwf.so"));
        const std::string path = session.Path(std::string("drawing") + std::strrchr(c.sample, '.'));
        std::filesystem::create_symlink(SamplePath(c.sample), path);
        CRecordingTables tables;
        VuiHandle viewport = 0;
        int load = -1;
        CDigest digest;
        CCounts counts;
        // The attach category and the load code enter the digest first, so a refused load differs
        // from one that opened.
        digest.Add(session.Attach(path, viewport, tables, load));
        digest.Add(load);
        // The page count is asked for only when a viewport opened; otherwise zero pages are
        // hashed.
        const int pages = viewport != 0 ? vui_getPageCount(session.kernel, viewport) : 0;
        digest.Add(pages);
        for (int page = 0; page < pages; ++page)
        {
            int markup = 0;
            // Attach already placed page 0, so only later pages are attached here. Their return
            // value is hashed, and the load code is hashed for every page.
            if (page > 0)
                digest.Add(vui_attachPageNumber(session.kernel, viewport, page, &load, &markup));
            digest.Add(load);
            // The kernel's model is reached directly, and documents are matched on both path and
            // page index, so other documents open in the folder are skipped.
            const crv::Kernel* kernel = crv::FindKernel(session.kernel);
            ASSERT_NE(kernel, nullptr);
            for (const auto& document : kernel->folder->documents)
            {
                if (document->path != path || size_t(page) >= document->pages.size())
                    continue;
                AddPage(*document->pages[size_t(page)], digest, counts);
                AddStyles(*document, digest);
            }
        }
        // On failure the message gives the digest actually found, in hex, along with the counts,
        // so a changed display list can be told apart from a changed count.
        EXPECT_EQ(digest.Value(), c.digest)
            << std::hex << "0x" << digest.Value() << std::dec << ": " << counts.images << " images, "
            << counts.primitives << " primitives, " << counts.coordinates << " coordinates, " << counts.texts
            << " texts, " << counts.overlays << " overlays";
        EXPECT_EQ(counts.primitives, c.primitives);
    }
}
