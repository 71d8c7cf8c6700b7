// Reading DWF 6 packages: the samples' sheets, member names, and broken or
// hostile archives and manifests.

#include "whip_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{

// Built once, on first use, and shared by every test: a stream holding a single polyline from 1,1
// to 2,2.
const Bytes& SmallStream()
{
    static const Bytes stream = CW2dWriter().Text("L 1,1 2,2").End().bytes();
    return stream;
}

// The plot orders, 2.0 and 1.0, run against the listing order, so the first sheet in plot order is
// "Second". The first entry's name holds parentheses of its own, and the second stream has two
// polylines.
Bytes TwoSheetPackage()
{
    Bytes second = CW2dWriter().Text("L 1,1 2,2 L 3,3 4,4").End().bytes();
    return MakePackage(
        SheetEntries({{"First", "sec1\\a(1).w2d", 2.0}, {"Second", "sec2\\b.w2d", 1.0}}, {SmallStream(), second}));
}

// Where an entry's data starts, after its local header.
size_t EntryData(const Bytes& package, size_t local)
{
    // A ZIP local header is 30 fixed bytes followed by the name and the extra field, whose
    // little-endian lengths sit at offsets 26 and 28. A 10-byte name with no extra field puts the
    // data at local + 40.
    return local + 30 + (package[local + 26] | package[local + 27] << 8) +
           (package[local + 28] | package[local + 29] << 8);
}

} // namespace

TEST(DwfPackageSampleTest, ContentGivesTheOceanStreamsObjects)
{
    const CSampleRead& content = ReadSample(SamplePath("content.dwf"));
    const CSampleRead& ocean = ReadSample(SamplePath("ocean_90.w2d"));
    // The package's single sheet must give, object for object, the polylines the loose stream
    // gives: the same count, colour, weight and points.
    ASSERT_EQ(content.pass.open, WT_Result_Success) << content.pass.message;
    // End_Of_File_Error is how a read that got through the whole stream ends. Any other result
    // means the reader stopped early.
    EXPECT_EQ(content.pass.end, WT_Result_End_Of_File_Error) << content.pass.message;
    ASSERT_EQ(content.pass.sheets.size(), 1u);
    EXPECT_EQ(content.pass.sheets[0].title, "Page Title");
    ASSERT_EQ(content.record.polylines.size(), ocean.record.polylines.size());
    for (size_t i = 0; i < ocean.record.polylines.size(); ++i)
    {
        const CRecord::CLine& a = content.record.polylines[i];
        const CRecord::CLine& b = ocean.record.polylines[i];
        ASSERT_EQ(a.points.size(), b.points.size());
        ASSERT_EQ(a.color, b.color);
        ASSERT_EQ(a.weight, b.weight);
        for (size_t k = 0; k < a.points.size(); ++k)
            ASSERT_TRUE(a.points[k].m_x == b.points[k].m_x && a.points[k].m_y == b.points[k].m_y);
    }
}

TEST(DwfPackageSampleTest, IrdListsElevenSheetsThatEachReadToTheirEnd)
{
    const std::string ird = SamplePath("1 - IRD Addition.dwf");
    const CSampleRead& first = ReadSample(ird);
    ASSERT_EQ(first.pass.open, WT_Result_Success) << first.pass.message;
    const std::vector<StandInWhipSheet>& sheets = first.pass.sheets;
    ASSERT_EQ(sheets.size(), 11u);
    EXPECT_EQ(sheets[0].title, "T-01 TITLE SHEET");
    EXPECT_EQ(sheets[1].title, "AS-01 ARCH SITE PLAN");
    // Opening the package without naming a member reads its first sheet, the one listed first.
    EXPECT_EQ(first.pass.entry, sheets[0].entry);
    // Sheets are listed in strictly rising plot order.
    for (size_t i = 1; i < sheets.size(); ++i)
        EXPECT_LT(sheets[i - 1].plotOrder, sheets[i].plotOrder);

    size_t texts = 0, lineStyles = 0, triangles = 0, arcs = 0;
    for (const StandInWhipSheet& sheet : sheets)
    {
        SCOPED_TRACE(sheet.title);
        // A single sheet is opened by appending its entry, in parentheses, to the package path.
        const CSampleRead& read = ReadSample(ird + "(" + sheet.entry + ")");
        ASSERT_EQ(read.pass.open, WT_Result_Success) << read.pass.message;
        EXPECT_EQ(read.pass.end, WT_Result_End_Of_File_Error) << read.pass.message;
        EXPECT_EQ(read.pass.entry, sheet.entry);
        EXPECT_EQ(read.pass.version, 600);
        EXPECT_EQ(read.record.views.size(), 1u);
        EXPECT_EQ(read.record.units.size(), 1u);
        EXPECT_GT(read.record.polylines.size(), 100u);
        // Every point drawn, including text positions and corners and ellipse centres, must lie on
        // the page from 0,0 to 14217,9039 in logical units.
        auto onPage = [](const WT_Logical_Point& p) {
            return p.m_x >= 0 && p.m_x <= 14217 && p.m_y >= 0 && p.m_y <= 9039;
        };
        for (const CRecord::CLine& line : read.record.polylines)
            for (const WT_Logical_Point& p : line.points)
                ASSERT_TRUE(onPage(p)) << p.m_x << "," << p.m_y;
        for (const auto& strip : read.record.polytriangles)
            for (const WT_Logical_Point& p : strip)
                ASSERT_TRUE(onPage(p)) << p.m_x << "," << p.m_y;
        for (const WT_Text& text : read.record.textObjects)
        {
            ASSERT_TRUE(onPage(text.position()));
            // bounds() may be null, so only bounds that are present are checked, all four corners
            // of them.
            if (text.bounds())
            {
                for (int k = 0; k < 4; ++k)
                    ASSERT_TRUE(onPage(text.bounds()[k]));
            }
        }
        for (const WT_Outline_Ellipse& e : read.record.ellipses)
            ASSERT_TRUE(onPage(e.position()));
        for (const std::string& font : read.record.fonts)
            EXPECT_FALSE(font.empty());
        texts += read.record.texts.size();
        lineStyles += read.record.patternScales.size();
        triangles += read.record.polytriangles.size();
        arcs += read.record.ellipses.size();
    }
    // Totals over all eleven sheets, checked after the loop so each sheet's own checks run first.
    EXPECT_EQ(texts, 987u + 579u);
    EXPECT_EQ(lineStyles, 654u);
    EXPECT_GT(triangles, 0u);
    EXPECT_GT(arcs, 0u);
}

TEST(DwfPackageSampleTest, SymbolsListFourteenSheetsWithTheirRasters)
{
    const std::string symbols = SamplePath("UT_Symbols.dwf");
    const CSampleRead& first = ReadSample(symbols);
    ASSERT_EQ(first.pass.open, WT_Result_Success) << first.pass.message;
    ASSERT_EQ(first.pass.sheets.size(), 14u);
    // Images are counted by format over all fourteen sheets.
    int rgb = 0, jpeg = 0, png = 0;
    for (const StandInWhipSheet& sheet : first.pass.sheets)
    {
        SCOPED_TRACE(sheet.title);
        const CSampleRead& read = ReadSample(symbols + "(" + sheet.entry + ")");
        ASSERT_EQ(read.pass.end, WT_Result_End_Of_File_Error) << read.pass.message;
        for (const WT_PNG_Group4_Image& image : read.record.images)
        {
            ASSERT_NE(image.data(), nullptr);
            if (image.format() == WT_Image::RGB)
            {
                ++rgb;
                // Raw RGB needs at least three bytes per pixel: 10 rows by 20 columns, for
                // example, need 600 bytes.
                EXPECT_GE(image.data_size(), 3u * image.rows() * image.columns());
            }
            if (image.format() == WT_Image::JPEG)
            {
                ++jpeg;
                // JPEG data starts with the bytes FF D8 and PNG data with the eight-byte PNG
                // signature, so each image is handed over in its encoded file form.
                EXPECT_EQ(image.data()[0], 0xFF);
                EXPECT_EQ(image.data()[1], 0xD8);
            }
            if (image.format() == WT_Image::PNG)
            {
                ++png;
                EXPECT_EQ(std::memcmp(image.data(), "\x89PNG\r\n\x1a\n", 8), 0);
            }
            EXPECT_EQ(image.max_corner().m_x, 2000000);
        }
    }
    EXPECT_EQ(rgb, 2);
    EXPECT_EQ(jpeg, 4);
    EXPECT_EQ(png, 2);
}

TEST(DwfPackageSampleTest, BrokenAndDictionaryPackagesEndWithMessages)
{
    CRecord corrupted;
    CPass pass = ReadPath(SamplePath("CorruptedDwf.dwf"), corrupted);
    // A damaged package fails to open and says why.
    EXPECT_NE(pass.open, WT_Result_Success);
    EXPECT_FALSE(pass.message.empty());

    CRecord ship;
    CPass shipPass = ReadPath(SamplePath("SpaceShip.dwf"), ship);
    // SpaceShip opens and reports version 42, but its stream ends as corrupt, with a message
    // carrying the hex value checked here.
    ASSERT_EQ(shipPass.open, WT_Result_Success) << shipPass.message;
    EXPECT_EQ(shipPass.version, 42);
    EXPECT_EQ(shipPass.end, WT_Result_Corrupt_File_Error);
    EXPECT_NE(shipPass.message.find("0x5CBC15B9"), std::string::npos) << shipPass.message;
}

TEST(DwfPackageTest, MemberNamesSelectSheetsAndRealFilesKeepTheirParentheses)
{
    // Both temporary files have parentheses in their own names, so the reader must tell a member
    // suffix apart from a name that merely contains parentheses.
    std::string package = WriteTempFile("copy(2).dwf", TwoSheetPackage());
    std::string plain = WriteTempFile("plain(1).w2d", SmallStream());
    // Each case gives the open result, how many polylines the read yields and text the message
    // must contain. An empty says always matches, because finding an empty string returns 0.
    struct
    {
        std::string name;
        WT_Result open;
        size_t lines;
        const char* says;
    } cases[] = {
        {package, WT_Result_Success, 2, ""}, // the first sheet in plot order
        {package + "(sec1\\a(1).w2d)", WT_Result_Success, 1, ""},
        {package + "(sec2\\b.w2d)", WT_Result_Success, 2, ""},
        {package + "(sec9\\none.w2d)", WT_Result_File_Open_Error, 0, "no entry sec9\\none.w2d"},
        {plain, WT_Result_Success, 1, ""},
        {plain + "(x.w2d)", WT_Result_File_Open_Error, 0, "not a DWF package"},
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WT_File file;
        file.set_filename(c.name.c_str());
        CRecord r;
        CPass pass = ReadPass(file, r);
        EXPECT_EQ(pass.open, c.open) << pass.message;
        EXPECT_EQ(r.polylines.size(), c.lines);
        EXPECT_NE(pass.message.find(c.says), std::string::npos) << pass.message;
        // The file keeps only the path of the file it opened. A member suffix is removed, found
        // here as the text after ".dwf(" or ".w2d(", while a bare name stays whole with its
        // parentheses.
        std::string opened = file.filename().ascii();
        EXPECT_EQ(opened, c.name.find(".dwf(") != std::string::npos ? package
                          : c.name.find(".w2d(") != std::string::npos ? plain
                                                                      : c.name);
    }
    WT_File listing;
    listing.set_filename(package.c_str());
    CRecord r;
    // The listing is sorted by plot order, so "Second" at 1.0 comes before "First" at 2.0.
    CPass pass = ReadPass(listing, r);
    ASSERT_EQ(pass.sheets.size(), 2u);
    EXPECT_EQ(pass.sheets[0].title, "Second");
    EXPECT_EQ(pass.sheets[0].entry, "sec2\\b.w2d");
    EXPECT_EQ(pass.sheets[1].title, "First");
    EXPECT_EQ(pass.sheets[1].entry, "sec1\\a(1).w2d");
}

TEST(DwfPackageHostileTest, BrokenArchivesAndManifestsAreRefusedWithAMessage)
{
    // One sheet and one stream. Each case patches damage into a copy of this package, at the
    // offsets ZipLayout finds.
    const Bytes good = MakePackage(SheetEntries({{"Only", "s\\only.w2d", 1.0}}, {SmallStream()}));
    const CZipLayout layout = ZipLayout(good);
    // Entries: 0 manifest, 1 descriptor, 2 stream.
    auto patched = [&](auto change) {
        Bytes bytes = good;
        change(bytes);
        return bytes;
    };
    // Builds the same one-sheet package, but with the given text as its manifest.
    auto withManifest = [](const std::string& manifest) {
        std::vector<CPackageEntry> entries = SheetEntries({{"Only", "s\\only.w2d", 1.0}}, {SmallStream()});
        entries[0].data = BytesOf(manifest);
        return MakePackage(entries);
    };
    // 200000 spaces deflate to far fewer bytes, so this stream's entry is small in the archive but
    // large once inflated.
    Bytes big(200000, ' ');
    Bytes bigStream = CW2dWriter().Raw(big).End().bytes();
    // The manifest declares an external entity in its document type. The case expects a refusal
    // whose message names the document type, and no polyline read.
    const std::string entity = "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                               "<m>&e;</m>";
    struct
    {
        const char* name;
        Bytes package;
        StandInWhipLimits limits;
        const char* says;
    } cases[] = {
        {"no end record", Bytes(good.begin(), good.end() - 22), {}, "ZIP"},
        {"directory beyond the file", patched([&](Bytes& b) { Put32(b, layout.endRecord + 16, uint32_t(b.size() + 100)); }),
         {}, "ZIP"},
        {"local header beyond the file",
         patched([&](Bytes& b) { Put32(b, layout.central[0] + 42, uint32_t(b.size() + 10)); }), {}, "ZIP is broken"},
        {"name beyond its entry", patched([&](Bytes& b) { Put16(b, layout.central[2] + 28, 0xFFFF); }), {}, "ZIP"},
        {"multi-disk", patched([&](Bytes& b) { Put16(b, layout.endRecord + 4, 1); }), {}, "several disks"},
        {"encrypted entry",
         patched([&](Bytes& b) {
             // Bit 0 of the general-purpose flags marks an entry as encrypted. It is set both in
             // the central record, at offset 8, and in the local header, at offset 6, so the two
             // records agree.
             b[layout.central[2] + 8] |= 1;
             b[layout.local[2] + 6] |= 1;
         }),
         {}, "encrypted"},
        {"entry announced over the limit",
         patched([&](Bytes& b) {
             // The uncompressed size sits at offset 24 of the central record and offset 22 of the
             // local header. Both now claim 0x7FFFFFFF bytes.
             Put32(b, layout.central[2] + 24, 0x7FFFFFFF);
             Put32(b, layout.local[2] + 22, 0x7FFFFFFF);
         }),
         {}, "larger than"},
        {"small entry inflating past the limit",
         [&] {
             // The stream really inflates past 4096 bytes, but both records claim 100, so only the
             // inflating itself can catch it.
             Bytes p = MakePackage(SheetEntries({{"Only", "s\\only.w2d", 1.0}}, {bigStream}));
             CZipLayout l = ZipLayout(p);
             Put32(p, l.central[2] + 24, 100);
             Put32(p, l.local[2] + 22, 100);
             return p;
         }(),
         [] {
             StandInWhipLimits limits;
             // A limit low enough for the 200000-byte stream to exceed it.
             limits.maxEntryBytes = 4096;
             return limits;
         }(),
         "inflates past 4096"},
        {"entry inflating past the limit", MakePackage(SheetEntries({{"Only", "s\\only.w2d", 1.0}}, {bigStream})),
         [] {
             StandInWhipLimits limits;
             limits.maxEntryBytes = 4096;
             return limits;
         }(),
         "larger than 4096"},
        // A stream entry read against what its directory gives: whatever
        // differs is told as the ZIP library tells it.
        {"entry whose check differs",
         patched([&](Bytes& b) {
             // Flipping the lowest bit of the CRC, at central offset 16 and local offset 14, keeps
             // the two records agreeing with each other but not with the data.
             Put32(b, layout.central[2] + 16, Get32(b, layout.central[2] + 16) ^ 1);
             Put32(b, layout.local[2] + 14, Get32(b, layout.local[2] + 14) ^ 1);
         }),
         {}, "CRC"},
        {"entry whose deflated data breaks", patched([&](Bytes& b) { b[EntryData(b, layout.local[2])] = 0xFF; }), {},
         "is broken"},
        {"entry inflating past its directory's size",
         patched([&](Bytes& b) {
             // Both records claim 10 bytes, fewer than the stream inflates to. The next case
             // instead claims one byte more than the true size, so inflating ends short.
             Put32(b, layout.central[2] + 24, 10);
             Put32(b, layout.local[2] + 22, 10);
         }),
         {}, "not the size its directory gives"},
        {"entry inflating short of its directory's size",
         patched([&](Bytes& b) {
             Put32(b, layout.central[2] + 24, Get32(b, layout.central[2] + 24) + 1);
             Put32(b, layout.local[2] + 22, Get32(b, layout.local[2] + 22) + 1);
         }),
         {}, "not the size its directory gives"},
        {"package over the limit", good,
         [] {
             StandInWhipLimits limits;
             // No package here is as small as 100 bytes, so this limit refuses the whole package.
             limits.maxPackageBytes = 100;
             return limits;
         }(),
         "larger than the 100 bytes"},
        {"package inside a package", MakePackage(SheetEntries({{"Only", "s\\only.w2d", 1.0}}, {good})), {},
         "package inside a package"},
        {"manifest with an outside entity", withManifest(entity), {}, "document type"},
        {"manifest naming a missing entry",
         withManifest("<m><Section type=\"com.autodesk.dwf.ePlot\" title=\"x\"><Resource role=\"descriptor\" "
                      "href=\"gone.xml\"/></Section></m>"),
         {}, "no entry gone.xml"},
        {"manifest that is no XML", withManifest("<m><unclosed></m>"), {}, "manifest.xml"},
        {"package without sheets", withManifest("<m/>"), {}, "no sheet"},
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case runs under its own limits; the empty braces keep the defaults.
        CLimitScope scope(c.limits);
        CRecord r;
        CPass pass = ReadBytes(c.package, r, "memory.dwf");
        // Every case must fail to open, explain itself with the expected text, and yield no
        // polyline.
        EXPECT_NE(pass.open, WT_Result_Success);
        EXPECT_FALSE(pass.message.empty());
        EXPECT_NE(pass.message.find(c.says), std::string::npos) << pass.message;
        EXPECT_TRUE(r.polylines.empty());
    }
}

// An entry of more deflated bytes than the reader keeps room for between
// entries reads whole, as a small one does.
TEST(DwfPackageTest, AnEntryOfManyDeflatedBytesReadsWhole)
{
    // 5 << 20 is 5242880 bytes, 5 MiB.
    Bytes noise(5 << 20);
    uint32_t state = 12345;
    for (uint8_t& byte : noise)
    {
        // A linear congruential generator whose top byte gives well-spread bytes that deflate
        // cannot shrink. The fixed seed builds the same stream on every run.
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    // Bytes that do not deflate, in an extended opcode the reader steps over.
    const Bytes stream = CW2dWriter()
                             .Text("{")
                             .U32(uint32_t(noise.size() + 3))
                             .U16(0x0999)
                             .Raw(noise)
                             .Text("}L 1,1 2,2")
                             .End()
                             .bytes();
    // The opcode's U32 counts what follows it up to the closing brace: the 2-byte opcode, the
    // noise and the 1-byte "}", hence noise.size() + 3.
    CRecord r;
    CPass pass = ReadBytes(MakePackage(SheetEntries({{"Only", "s\\only.w2d", 1.0}}, {stream})), r, "memory.dwf");
    ASSERT_EQ(pass.open, WT_Result_Success) << pass.message;
    EXPECT_EQ(pass.end, WT_Result_End_Of_File_Error) << pass.message;
    // Only the polyline after the skipped opcode is drawn, with both points intact, so the large
    // entry was read to its end.
    ASSERT_EQ(r.polylines.size(), 1u);
    EXPECT_TRUE(r.polylines[0].points.size() == 2 && r.polylines[0].points[1].m_x == 2);
}

namespace
{

// The package opens with its sheets when says is empty; else it is refused
// as damaged, saying so, and lists no sheet.
void ExpectOpenedOrRefused(const Bytes& package, const std::string& says)
{
    CRecord r;
    const CPass pass = ReadBytes(package, r, "memory.dwf");
    if (says.empty())
    {
        EXPECT_EQ(pass.open, WT_Result_Success) << pass.message;
        EXPECT_FALSE(pass.sheets.empty());
        return;
    }
    // A refusal must come as Corrupt_File_Error in particular, not just any failure.
    EXPECT_EQ(pass.open, WT_Result_Corrupt_File_Error);
    EXPECT_NE(pass.message.find(says), std::string::npos) << pass.message;
    EXPECT_TRUE(pass.sheets.empty());
}

// The entry's size as its directory gives it, in both its records.
Bytes SizeSaid(Bytes package, size_t entry, uint32_t size)
{
    // The package is taken by value, so the caller's copy stays as it was. Offsets 24 and 22 hold
    // the uncompressed size in the central and local records.
    const CZipLayout layout = ZipLayout(package);
    Put32(package, layout.central[entry] + 24, size);
    Put32(package, layout.local[entry] + 22, size);
    return package;
}

} // namespace

// A manifest or descriptor past its size or its depth is refused as other
// damage is, before it is inflated whole or its elements go deeper; a real
// package opens as it did.
TEST(DwfPackageHostileTest, ManifestsAndDescriptorsPastTheirSizeOrDepthAreRefused)
{
    const StandInWhipLimits limits;
    // The defaults are 8 MiB per XML entry (8 << 20 = 8388608, the figure in the messages below),
    // 32 MiB for all the XML read, and 256 levels of nesting.
    ASSERT_EQ(limits.maxXmlEntryBytes, 8 << 20);
    ASSERT_EQ(limits.maxXmlBytes, 32 << 20);
    ASSERT_EQ(limits.maxXmlNesting, 256);
    // 20 MiB of one letter, more than twice the per-entry limit, used below as one attribute value
    // or as text.
    const std::string a20(20 << 20, 'a');
    const Bytes attribute = PackageWithInside(0, "<x v=\"" + a20 + "\"/>");
    const Bytes text = PackageWithInside(0, "<x>" + a20 + "</x>");
    const std::string deeper = "elements nest deeper than 256";
    const std::string larger = "is larger than 8388608 bytes";
    const std::string inflates = "inflates past 8388608 bytes";
    // The root and the nest in it: 256 levels.
    const std::string deepest = NestedElements(255);
    struct Case
    {
        const char* what;
        Bytes package;
        std::string says; // empty: it opens
    };
    // Entry 0 is the manifest and entry 1 the descriptor. A descriptor counts once for each
    // section naming it, so seven sections of 5 MiB make 35 MiB, past the 32 MiB total, while six
    // make 30 MiB, under it. A claimed 200 MB is refused as larger; a claimed 100 bytes is caught
    // while inflating, at 8388608.
    const Case cases[] = {
        {"the IRD package", ReadFileBytes(SamplePath("1 - IRD Addition.dwf")), ""},
        {"a manifest 256 deep", PackageWithInside(0, deepest), ""},
        {"a manifest 257 deep", PackageWithInside(0, "<y>" + deepest + "</y>"), deeper},
        {"a manifest 1,000 deep", PackageWithInside(0, NestedElements(1000)), deeper},
        {"a manifest 100,000 deep", PackageWithInside(0, NestedElements(100000)), deeper},
        {"a descriptor 1,000 deep", PackageWithInside(1, NestedElements(1000)), deeper},
        {"a manifest of a 20 MB attribute", attribute, larger},
        {"a manifest of 20 MB of text", text, larger},
        {"a descriptor of a 20 MB attribute", PackageWithInside(1, "<x v=\"" + a20 + "\"/>"), larger},
        {"a manifest said to be 200 MB", SizeSaid(text, 0, 200u << 20), larger},
        {"a manifest said to be small that inflates to 20 MB", SizeSaid(attribute, 0, 100), inflates},
        {"a descriptor of 5 MB named by seven sections", PackageWithInside(1, "<x>" + a20.substr(0, 5 << 20) + "</x>", 7),
         "larger than"},
        {"a descriptor of 5 MB named by six sections", PackageWithInside(1, "<x>" + a20.substr(0, 5 << 20) + "</x>", 6),
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExpectOpenedOrRefused(c.package, c.says);
    }
}

// The bounds are the limits': lowered, they hold where they are set.
TEST(DwfPackageHostileTest, TheManifestsBoundsAreItsLimits)
{
    StandInWhipLimits lower;
    lower.maxXmlEntryBytes = 4096;
    lower.maxXmlBytes = 10000;
    lower.maxXmlNesting = 8;
    // Held for the whole test, the scope applies the lowered limits to every read below.
    const CLimitScope scope(lower);
    // sizeOf reads the uncompressed size from an entry's central record, at offset 24.
    const auto sizeOf = [](const Bytes& package, size_t entry) { return Get32(package, ZipLayout(package).central[entry] + 24); };
    const size_t manifest = sizeOf(PackageWithInside(0, ""), 0);
    // "<x>" and "</x>" take 7 bytes, so the fill brings the manifest to exactly 4096. If the empty
    // manifest were 600 bytes, the fill would hold 3489 a's, and 600 + 7 + 3489 = 4096.
    const std::string fill = "<x>" + std::string(4096 - manifest - 7, 'a') + "</x>";
    // Descriptors of some 2000 bytes, read once for each section.
    const Bytes four = PackageWithInside(1, std::string(1800, 'a'), 4);
    const Bytes five = PackageWithInside(1, std::string(1800, 'a'), 5);
    // These asserts pin the arithmetic: the manifest plus four descriptors fit in 10000 bytes,
    // while the manifest plus five do not.
    ASSERT_LE(sizeOf(four, 0) + 4 * sizeOf(four, 1), 10000u);
    ASSERT_GT(sizeOf(five, 0) + 5 * sizeOf(five, 1), 10000u);
    struct Case
    {
        const char* what;
        Bytes package;
        std::string says;
    };
    // NestedElements(n) nests n elements inside the root, so 7 gives 8 levels and 8 gives 9. The
    // message for five descriptors names the budget left for the last one: 10000 minus the
    // manifest and four descriptors.
    const Case cases[] = {
        {"a manifest of 4096 bytes", PackageWithInside(0, fill), ""},
        {"a manifest of 4097 bytes", PackageWithInside(0, "a" + fill), "larger than 4096"},
        {"a manifest 8 deep", PackageWithInside(0, NestedElements(7)), ""},
        {"a manifest 9 deep", PackageWithInside(0, NestedElements(8)), "deeper than 8"},
        {"a descriptor 9 deep", PackageWithInside(1, NestedElements(8)), "deeper than 8"},
        {"descriptors together within 10000 bytes", four, ""},
        {"descriptors together past 10000 bytes", five,
         "larger than " + std::to_string(10000 - sizeOf(five, 0) - 4 * sizeOf(five, 1))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExpectOpenedOrRefused(c.package, c.says);
    }
}
