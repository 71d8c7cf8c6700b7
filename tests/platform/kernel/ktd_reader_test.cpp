// The .ktd reader: what a good file builds, and the line a bad one names.

#include "ktd_reader.h"

#include "crvkrnl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <span>

using crv::Document;
using crv::PrimitiveKind;
using crv::ReadKtd;
using testing::ElementsAre;
using testing::StartsWith;

namespace
{

// Every test reads through this one path, which the reader stores as each image's path. ReadKtd
// returns 0 on success, and on a bad line it returns crv::kLoadCorrupt with a message that begins
// "line N: ".
int Read(const std::string& text, Document& document, std::string& message)
{
    return ReadKtd(text, "/data/sheet.ktd", document, message);
}

// Turns one row's runs into start and end pairs, so a whole row can be compared with ElementsAre
// or ==. A row with no ink gives an empty vector. The scratch vector is declared before the loop,
// so it stays alive while the loop walks the span that RowRuns returns.
std::vector<std::pair<int, int>> Runs(const crv::Raster& raster, int row)
{
    std::vector<std::pair<int, int>> runs;
    std::vector<crv::RasterRun> scratch;
    for (const crv::RasterRun& run : raster.RowRuns(row, scratch))
        runs.emplace_back(run.start, run.end);
    return runs;
}

} // namespace

TEST(KtdReader, AGoodFileBuildsPagesImagesLayersAndRasters)
{
    // There is one row line for each of the 300 rows the raster line below declares. With fewer
    // row lines, the read fails at the line after the last row given.
    std::string rows;
    for (int i = 0; i < 300; ++i)
        rows += "row FE2C01 0A FEFFFF\n";
    Document document;
    std::string message;
    // The read skips the comment line and the line of two spaces. Those lines still count in the
    // line numbers that errors report. The polyline in the walls layer takes red, and the text in
    // the hidden layer takes ink.
    ASSERT_EQ(Read("# a drawing\n"
                   "ktd 1\n"
                   "paper 0 0 17 11\n"
                   "resolution 300\n"
                   "page\n"
                   "image vector 0 0 128\n"
                   "layer walls\n"
                   "colour 255 0 0\n"
                   "width 3\n"
                   "fill on\n"
                   "style 0 1 2 10 5\n"
                   "cap flat\n"
                   "polyline 0 0 1 1 2 0\n"
                   "layer hidden off\n"
                   "colour ink\n"
                   "text 1 2 0.5 45 \"h\xC3\xA9\xF0\x9F\x98\x80\" \"Sans\"\n"
                   "  \n"
                   "page\n"
                   "image bilevel\n"
                   "raster 0 0 2 1 600 300\n" +
                       rows,
                   document, message),
              0)
        << message;
    ASSERT_EQ(document.pages.size(), 2u);
    const crv::Page& first = *document.pages[0];
    EXPECT_DOUBLE_EQ(first.paper.x1, 17);
    EXPECT_DOUBLE_EQ(first.resolution, 300);
    ASSERT_EQ(first.images.size(), 1u);
    const crv::Image& vector = *first.images[0];
    EXPECT_EQ(vector.type, "KTD");
    EXPECT_EQ(vector.path, "/data/sheet.ktd");
    EXPECT_EQ(vector.colour, RGB(0, 0, 128));
    EXPECT_EQ(vector.kind, VUI_IMAGE_VECTOR);
    ASSERT_EQ(vector.layers.size(), 2u);
    EXPECT_EQ(vector.layers[1].name, "hidden");
    EXPECT_FALSE(vector.layers[1].visible);
    const crv::Primitive& line = vector.layers[0].primitives.at(0);
    EXPECT_EQ(line.kind, PrimitiveKind::Polyline);
    EXPECT_EQ(line.width, 3);
    EXPECT_EQ(line.fill, 1);
    EXPECT_EQ(line.cap, 1);
    // count holds numbers, not points: the polyline's three points give six coordinates.
    EXPECT_EQ(line.count, 6u);
    // A primitive's colour is an index into the image's colour table, not an RGB value.
    EXPECT_EQ(vector.colours.at(size_t(line.colour)), RGB(255, 0, 0));
    ASSERT_EQ(document.styles.size(), 1u);
    // Of "style 0 1 2 10 5", only the numbers after the first three become dash lengths.
    EXPECT_THAT(document.styles[0].lengths, ElementsAre(10u, 5u));
    ASSERT_EQ(vector.texts.size(), 1u);
    EXPECT_EQ(vector.texts[0].text, u"h\u00E9\U0001F600");
    EXPECT_EQ(vector.texts[0].face, "Sans");
    // "colour ink" stores the crv::kInk mark where a table index would go.
    EXPECT_EQ(vector.layers[1].primitives.at(0).colour, crv::kInk);

    const crv::Image& raster = *document.pages[1]->images.at(0);
    EXPECT_EQ(raster.kind, VUI_IMAGE_RASTER);
    ASSERT_TRUE(raster.raster);
    // A run of 300 is stored as 254, 0x2C, 0x01: ink from 300 to 310.
    EXPECT_THAT(Runs(*raster.raster, 0), ElementsAre(std::make_pair(300, 310)));
    // Page two takes its resolution from the raster line itself: 600 pixels across 0 to 2, and 300
    // pixels down 0 to 1.
    EXPECT_DOUBLE_EQ(document.pages[1]->resolution, 300) << "the raster's own pixels per inch";
}

TEST(KtdReader, ScanlinesDecodeAsOverlayScanlines)
{
    struct Case
    {
        const char* row;
        std::vector<std::pair<int, int>> runs;
    };
    // Lengths alternate between background and ink, starting with background. FE takes a 16-bit
    // little-endian length, FF a 32-bit one, and FE FFFF ends the row. For example, "00 05 02
    // FF0A000000" gives ink from 0 to 5, then background to 7, then ten pixels of ink clipped to
    // the width at 10.
    const Case cases[] = {
        {"row FEFFFF", {}}, // the empty two-colour scanline
        {"row", {}},
        {"row 0203", {{2, 5}}},                         // background 2, ink 3: no terminator needed
        {"row 00 05 02 FF0A000000", {{0, 5}, {7, 10}}}, // a 32-bit length runs past the width
        {"row 0302 FEFFFF 0505", {{3, 5}}},             // nothing after the terminator
        {"row FE0000 04", {{0, 4}}},                    // a run of 0 keeps the colour turning
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.row);
        Document document;
        std::string message;
        // Each case is read alone into a raster one row high and ten pixels wide.
        ASSERT_EQ(Read(std::string("ktd 1\npage\nimage bilevel\nraster 0 0 1 1 10 1\n") + c.row + "\n",
                       document, message),
                  0)
            << message;
        EXPECT_EQ(Runs(*document.pages[0]->images[0]->raster, 0), c.runs);
    }
    Document document;
    std::string message;
    // A colour row is made of three-byte records that give a length and a palette entry. Here they
    // give 2 pixels of entry 1, then 3 of entry 0, and FFFF 0000 ends the row. The bad-line cases
    // show that an entry at or past the palette's count fails the row.
    ASSERT_EQ(Read("ktd 1\npage\nimage colour\nraster 0 0 1 1 6 1\npalette 1 2 3\npalette 4 5 6\n"
                   "row 020001 030000 FFFF 0000\n",
                   document, message),
              0)
        << message;
    std::vector<crv::RasterRun> scratch;
    std::span<const crv::RasterRun> colour = document.pages[0]->images[0]->raster->RowRuns(0, scratch);
    ASSERT_EQ(colour.size(), 2u);
    EXPECT_EQ(colour[0].index, 1);
    EXPECT_EQ(colour[1].start, 2);
    EXPECT_EQ(colour[1].end, 5);
    EXPECT_EQ(document.pages[0]->images[0]->kind, VUI_IMAGE_RASTER) << "two colours only";
}

TEST(KtdReader, ABadLineFailsTheDocumentWithItsNumber)
{
    struct Case
    {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"", 0},
        {"ktd 2\n", 1},
        {"\n# no header\npage\n", 3},
        {"ktd 1\n", 1},
        {"ktd 1\nimage vector\n", 2},
        {"ktd 1\npage\nline 0 0 1 1\n", 3},
        {"ktd 1\npage\nimage vector\nline 0 0 1\n", 4},
        {"ktd 1\npage\nimage vector\nline 0 0 1 x\n", 4},
        {"ktd 1\npage\nimage vector\nline 0 0 1 nan\n", 4},
        {"ktd 1\npage\nimage vector\nline 0 0 1 1e300\n", 4},
        {"ktd 1\npage\nimage vector\nline 0 0 1 200000\n", 4},
        {"ktd 1\npaper 0 0 0 1\n", 2},
        {"ktd 1\npaper 0 0 3000 1\n", 2},
        {"ktd 1\npage\nimage vector\npolyline 0 0\n", 4},
        {"ktd 1\npage\nimage vector\npolygon 0 0 1 1\n", 4},
        {"ktd 1\npage\nimage vector\ncircle 0 0 -1\n", 4},
        {"ktd 1\npage\nimage vector\ntext 0 0 1 0 unquoted\n", 4},
        {"ktd 1\npage\nimage vector\ntext 0 0 1 0 \"open\n", 4},
        {"ktd 1\npage\nimage vector\ntext 0 0 1 0 \"\xC3\"\n", 4},
        {"ktd 1\npage\nimage vector\ntext 0 0 1 0 \"a\\qb\"\n", 4},
        {"ktd 1\npage\nimage vector\nwidth 65\n", 4},
        {"ktd 1\npage\nimage vector\nstyle 0 0 1\n", 4},
        {"ktd 1\npage\nimage vector\nstyle 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n", 4},
        {"ktd 1\npage\nimage vector\ncolour 256 0 0\n", 4},
        {"ktd 1\npage\nimage vector\nhotspot 0 \"t\" -1 0 0 1 1 \"l\"\n", 4},
        {"ktd 1\npage\nimage vector\noverlay \"\" 0 0 1 1\n", 4},
        {"ktd 1\npage\nimage vector\noverlay \"a.tif\" 0 0 1 1 4\n", 4},
        {"ktd 1\npage\nimage vector\nraster 0 0 1 1 1 1\n", 4},
        {"ktd 1\npage\nimage vector\nfrobnicate\n", 4},
        {"ktd 1\npage\nimage bilevel\nline 0 0 1 1\n", 4},
        {"ktd 1\npage\nimage bilevel\n", 3},
        {"ktd 1\npage\nimage bilevel\nraster 0 0 1 1 2 2\nrow 01\npage\n", 6},
        {"ktd 1\npage\nimage bilevel\nraster 0 0 1 1 2 1\nrow 01\nrow 01\n", 6},
        {"ktd 1\npage\nimage bilevel\nraster 0 0 1 1 2 1\nrow FE01\n", 5},
        {"ktd 1\npage\nimage bilevel\nraster 0 0 1 1 2 1\nrow 0G\n", 5},
        {"ktd 1\npage\nimage bilevel\nraster 0 0 1 1 2 1\nrow 012\n", 5},
        {"ktd 1\npage\nimage bilevel\nraster 0 0 0 1 2 1\n", 4},
        {"ktd 1\npage\nimage bilevel\nraster 0 0 1 1 0 1\n", 4},
        {"ktd 1\npage\nimage colour\nraster 0 0 1 1 2 1\nrow 020000\n", 5},
        {"ktd 1\npage\nimage colour\nraster 0 0 1 1 2 1\npalette 1 1 1\nrow 0200\n", 6},
        {"ktd 1\npage\nimage colour\nraster 0 0 1 1 2 1\npalette 1 1 1\nrow 020001\n", 6},
        {"ktd 1\npage\nimage colour\nraster 0 0 1 1 2 1\n", 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Document document;
        std::string message;
        // Every failure returns the same code, so only the line number in the message tells the
        // cases apart. After a failure the document must hold no pages.
        EXPECT_EQ(Read(c.text, document, message), crv::kLoadCorrupt);
        EXPECT_THAT(message, StartsWith("line " + std::to_string(c.line) + ": "));
        EXPECT_TRUE(document.pages.empty()) << "nothing half read stays";
    }
}
