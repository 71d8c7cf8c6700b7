/*
 * Writes one page of a markup document as DXF text and compares the result byte for byte with
 * files built from small helpers. Groups formats code and value pairs. Header, Tables, Blocks and
 * Entities build the sections, and each test joins them with endOfFile in file order to get the
 * exact expected text. The DxfExport fixture adds a red polyline and runs WriteDxf into a binary
 * string stream. The tests cover the extents a transform gives, pages made on demand, deleted and
 * hidden entities, the document's flags, page indices out of range, the caller's locale and stream
 * format, line breaks in layer names, and imported entities that need mapping.
 */
#include "markup_document_testing.h"

#include "dxf_tables.h"
#include "markup_line.h"
#include "markup_polyline.h"
#include "recording_canvas.h"
#include "test_page.h"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The groups of a file, one code and value per line pair.
std::string Groups(const std::vector<std::pair<int, std::string>>& groups)
{
    // Each code is preceded by a space, so {0, "EOF"} becomes " 0\nEOF\n" and colour groups read "
    // 62\n".
    std::string text;
    for (const auto& [code, value] : groups)
    {
        text += ' ';
        text += std::to_string(code);
        text += '\n';
        text += value;
        text += '\n';
    }
    return text;
}

std::string Header(const std::string& minX, const std::string& minY, const std::string& maxX,
                   const std::string& maxY)
{
    // The extents and the limits both take the same minimum and maximum corners. The values are
    // expected in their shortest form, such as "0", "1" or "317.5".
    return Groups({{0, "SECTION"},   {2, "HEADER"},   {9, "$ACADVER"}, {1, "AC1009"},  {9, "$DWGCODEPAGE"},
                   {3, "ANSI_1252"}, {9, "$INSBASE"}, {10, "0.0"},     {20, "0.0"},    {30, "0.0"},
                   {9, "$EXTMIN"},   {10, minX},      {20, minY},      {30, "0"},      {9, "$EXTMAX"},
                   {10, maxX},       {20, maxY},      {30, "0"},       {9, "$LIMMIN"}, {10, minX},
                   {20, minY},       {9, "$LIMMAX"},  {10, maxX},      {20, maxY},     {0, "ENDSEC"}});
}

std::string Linetypes()
{
    const struct
    {
        const char* name;
        const char* description;
        const char* length;
        std::vector<std::string> elements;
    } linetypes[] = {
        {"CONTINUOUS", "Solid Line", "0.0", {}},
        {"DASHED", "Dashed", "0.280000", {"0.200000", "-0.080000"}},
        {"HIDDEN", "Hidden", "0.120000", {"0.090000", "-0.030000"}},
        {"CENTER", "Center", "0.500000", {"0.300000", "-0.050000", "0.100000", "-0.050000"}},
        {"PHANTOM", "Phantom", "0.650000",
         {"0.300000", "-0.050000", "0.100000", "-0.050000", "0.100000", "-0.050000"}},
        {"DOT", "Dot", "0.040000", {"0.010000", "-0.030000"}},
        {"DASHDOT", "DashDot", "0.270000", {"0.200000", "-0.030000", "0.010000", "-0.030000"}},
        {"BORDER", "Border", "0.500000",
         {"0.200000", "-0.030000", "0.200000", "-0.030000", "0.010000", "-0.030000"}},
        {"DIVIDE", "Divide", "0.310000",
         {"0.200000", "-0.030000", "0.010000", "-0.030000", "0.010000", "-0.030000"}},
    };
    // The table declares 9 entries, the number of linetypes listed above.
    std::string text = Groups({{0, "TABLE"}, {2, "LTYPE"}, {70, "9"}});
    for (const auto& l : linetypes)
    {
        // Group 73 gives the element count, so CONTINUOUS has 0 elements and PHANTOM has 6.
        text += Groups({{0, "LTYPE"},
                        {2, l.name},
                        {70, "64"},
                        {3, l.description},
                        {72, "65"},
                        {73, std::to_string(l.elements.size())},
                        {40, l.length}});
        for (const std::string& element : l.elements)
            text += Groups({{49, element}});
    }
    return text + Groups({{0, "ENDTAB"}});
}

std::string LayerTable(const std::vector<std::string>& names)
{
    // The layer count follows the names, so an empty list gives a LAYER table with count 0 and no
    // entries.
    std::string text = Groups({{0, "TABLE"}, {2, "LAYER"}, {70, std::to_string(names.size())}});
    for (const std::string& name : names)
        text += Groups({{0, "LAYER"}, {2, "Markup-" + name}, {70, "4"}, {62, "3"}, {6, "CONTINUOUS"}});
    return text + Groups({{0, "ENDTAB"}});
}

std::string Tables(const std::vector<std::string>& layers)
{
    // Linetypes, layers, the single STANDARD style and an empty VIEW table form one TABLES
    // section.
    return Groups({{0, "SECTION"}, {2, "TABLES"}}) + Linetypes() + LayerTable(layers) +
           Groups({{0, "TABLE"}, {2, "STYLE"}, {70, "1"}, {0, "STYLE"}, {2, "STANDARD"}, {70, "0"}, {40, "0.0"},
                   {41, "1.0"}, {50, "0.0"}, {71, "0"}, {42, "0.2"}, {3, "txt"}, {4, ""}, {0, "ENDTAB"}}) +
           Groups({{0, "TABLE"}, {2, "VIEW"}, {70, "0"}, {0, "ENDTAB"}, {0, "ENDSEC"}});
}

std::string Blocks()
{
    // Model space and paper space blocks, both empty.
    return Groups({{0, "SECTION"}, {2, "BLOCKS"},      {0, "BLOCK"},  {8, "0"},  {2, "$MODEL_SPACE"},
                   {70, "0"},      {10, "0"},          {20, "0"},     {30, "0"}, {3, "$MODEL_SPACE"},
                   {1, " "},       {0, "ENDBLK"},      {8, "0"},      {0, "BLOCK"}, {67, "1"},
                   {8, "0"},       {2, "$PAPER_SPACE"}, {70, "0"},    {10, "0"}, {20, "0"},
                   {30, "0"},      {3, "$PAPER_SPACE"}, {1, " "},     {0, "ENDBLK"}, {67, "1"},
                   {8, "0"},       {0, "ENDSEC"}});
}

std::string Entities(const std::string& records)
{
    // An empty string gives an ENTITIES section with no records.
    return Groups({{0, "SECTION"}, {2, "ENTITIES"}}) + records + Groups({{0, "ENDSEC"}});
}

// The colour 12 set by AddPolyline is expected as DXF colour 1 on the polyline, each vertex and
// SEQEND. With the identity transform, the vertices keep their page coordinates.
const std::string reviewPolyline =
    Groups({{0, "POLYLINE"}, {8, "Markup-Review"}, {62, "1"}, {66, "1"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"},
            {70, "0"},       {0, "VERTEX"},        {8, "Markup-Review"}, {62, "1"}, {10, "0.25"}, {20, "0.5"},
            {30, "0"},       {0, "VERTEX"},        {8, "Markup-Review"}, {62, "1"}, {10, "0.75"}, {20, "0.5"},
            {30, "0"},       {0, "SEQEND"},        {8, "Markup-Review"}, {62, "1"}});

const std::string endOfFile = Groups({{0, "EOF"}});

class DxfExport : public MarkupDocumentTest
{
protected:
    // A red open polyline through (0.25, 0.5) and (0.75, 0.5) on layer 0.
    static CMarkupPolyline& AddPolyline(CMarkupDocument& document, int pageIndex = 0)
    {
        CMarkupPage& page = *document.GetPage(pageIndex);
        // Adds the polyline on layer 0, which names "Review" once the test adds that layer.
        CMarkupPolyline& polyline = AddNewEntity<CMarkupPolyline>(page);
        polyline.Points() = {CDPoint(0.25, 0.5), CDPoint(0.75, 0.5)};
        CDRect bounds;
        polyline.DrawBounds(bounds);
        // Only the colour and the fill colour are set; both are expected to write as DXF colour 1.
        polyline.Properties().SetColor(12);
        polyline.Properties().SetFillColor(12);
        return polyline;
    }

    // The identity transform leaves page coordinates unchanged, so the extents come out as 0 to 1.
    static std::string Written(CMarkupDocument& document, const COrientedRect& transform = COrientedRect(1.0),
                               int pageIndex = 0)
    {
        std::ostringstream out(std::ios::out | std::ios::binary);
        // Every call through this helper expects the write to succeed.
        EXPECT_TRUE(document.WriteDxf(out, transform, pageIndex));
        return out.str();
    }
};

TEST_F(DxfExport, TheWholeFileOfOnePolyline)
{
    const auto document = NewDocument(1);
    document->AddLayer("Review", "me");
    AddPolyline(*document);
    EXPECT_EQ(Written(*document),
              Header("0", "0", "1", "1") + Tables({"Review"}) + Blocks() + Entities(reviewPolyline) + endOfFile);
}

TEST_F(DxfExport, TheTransformPlacesTheExtents)
{
    const auto document = NewDocument(1);
    document->AddLayer("Review", "me");
    // The three points give the origin, the end of the x side and the end of the y side. The unit
    // page therefore maps to extents (10, 20) to (430, 317.5).
    const COrientedRect transform(CDPoint(10.0, 20.0), CDPoint(430.0, 20.0), CDPoint(10.0, 317.5));
    EXPECT_EQ(Written(*document, transform),
              Header("10", "20", "430", "317.5") + Tables({"Review"}) + Blocks() + Entities("") + endOfFile);
}

TEST_F(DxfExport, PagesLayersAndEntitiesLeftOut)
{
    // No layers: an empty LAYER table; no pages: page 0 is made.
    const auto bare = NewDocument(0);
    EXPECT_EQ(Written(*bare), Header("0", "0", "1", "1") + Tables({}) + Blocks() + Entities("") + endOfFile);
    // Writing page 0 of a document without pages makes that page.
    EXPECT_EQ(bare->PageCount(), 1);

    // A later page is made as needed and writes its own entities; the layer
    // table is page 0's.
    const auto document = NewDocument(1);
    document->AddLayer("Review", "me");
    AddPolyline(*document, 0);
    // The polyline sits on page 0, so page 2, made here along with page 1, writes an empty
    // ENTITIES section.
    EXPECT_EQ(Written(*document, COrientedRect(1.0), 2),
              Header("0", "0", "1", "1") + Tables({"Review"}) + Blocks() + Entities("") + endOfFile);
    EXPECT_EQ(document->PageCount(), 3);

    // A deleted entity writes nothing.
    CMarkupPolyline& deleted = AddPolyline(*document, 1);
    CRecordingCanvas canvas(100, 100);
    // Deleting through a canvas marks the polyline deleted; it stays on the page but writes no
    // record.
    deleted.Delete(canvas);
    EXPECT_EQ(Written(*document, COrientedRect(1.0), 1),
              Header("0", "0", "1", "1") + Tables({"Review"}) + Blocks() + Entities("") + endOfFile);
}

TEST_F(DxfExport, AHiddenEntityGoesOutInColourZeroAndKeepsItsColours)
{
    const auto document = NewDocument(1);
    document->AddLayer("Review", "me");
    CMarkupLine& line = AddNewEntity<CMarkupLine>(*document->GetPage(0));
    line.Points() = {CDPoint(0.25, 0.5), CDPoint(0.75, 0.5)};
    line.AssignBounds(CDRect(CDPoint(0.25, 0.5), CDPoint(0.75, 0.5)));
    line.Properties().SetColor(12);
    line.Properties().SetFillColor(3);
    const std::string shown = Written(*document);
    // The colour of the shown line is present before it is hidden.
    ASSERT_NE(shown.find(" 62\n1\n"), std::string::npos);

    line.Properties().SetHide(true);
    std::string hidden = shown;
    const size_t entities = hidden.find("ENTITIES");
    // Every " 62\n1\n" after ENTITIES becomes " 62\n0\n". The colour groups in the tables, before
    // ENTITIES, are left alone. The 6 replaced characters are the length of the pattern, and a
    // replaced spot no longer matches, so the search moves on.
    for (size_t at = hidden.find(" 62\n1\n", entities); at != std::string::npos; at = hidden.find(" 62\n1\n", at))
        hidden.replace(at, 6, " 62\n0\n");
    EXPECT_EQ(Written(*document), hidden);
    // Hiding changes only the output; the stored colours 12 and 3 are kept.
    EXPECT_EQ(line.Properties().Color(), 12);
    EXPECT_EQ(line.Properties().FillColor(), 3);
    EXPECT_TRUE(line.Properties().IsHide());
}

TEST_F(DxfExport, TheFlagsStay)
{
    for (const bool modified : {false, true})
    {
        const auto document = NewDocument(1);
        document->SetModified(modified);
        Written(*document);
        // Writing DXF leaves the modified flag as set and the document still counts as unsaved.
        EXPECT_EQ(document->IsModified(), modified);
        EXPECT_TRUE(document->IsUnsaved());
    }
}

TEST_F(DxfExport, IndicesNoPageCanHaveWriteNothing)
{
    const auto document = NewDocument(1);
    // Index -1, the smallest and largest int, and kMaxPageCount are all rejected. Valid indices
    // therefore lie below kMaxPageCount.
    for (const int index : {-1, -2147483647 - 1, CMarkupDocument::kMaxPageCount, 2147483647})
    {
        std::ostringstream out;
        EXPECT_FALSE(document->WriteDxf(out, COrientedRect(1.0), index)) << index;
        EXPECT_EQ(out.str(), "");
    }
    // A rejected index makes no page.
    EXPECT_EQ(document->PageCount(), 1);
}

// A decimal comma and grouping of thousands, as some locales have.
class CCommaPunct : public std::numpunct<char>
{
protected:
    // Together with the grouping below, 1500.25 would print as "1.500,25" under this facet.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(DxfExport, TheLocaleAndNumberFormOfTheCallerChangeNoByte)
{
    const auto document = NewDocument(1);
    document->AddLayer("Review", "me");
    AddPolyline(*document);
    const COrientedRect transform(CDPoint(1000.5, 0.0), CDPoint(3000.5, 0.0), CDPoint(1000.5, 1500.25));
    const std::string plain = Written(*document, transform);
    EXPECT_NE(plain.find("\n1500.25\n"), std::string::npos);

    // The locale takes ownership of the facet and releases it with the last copy.
    const std::locale comma(std::locale::classic(), new CCommaPunct);
    const std::locale old = std::locale::global(comma);
    std::ostringstream out(std::ios::out | std::ios::binary);
    out.precision(2);
    // Precision 2, fixed and showpos on the caller's stream would turn 1500.25 into "+1500.25".
    out.setf(std::ios::fixed | std::ios::showpos);
    EXPECT_TRUE(document->WriteDxf(out, transform, 0));
    std::locale::global(old);
    // Neither the global locale nor the stream's format changes a byte of the output.
    EXPECT_EQ(out.str(), plain);
    // The caller's form is given back.
    EXPECT_EQ(out.precision(), 2);
    EXPECT_TRUE(out.flags() & std::ios::showpos);
    // The stream's own locale keeps the comma facet after the write.
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(out.getloc()).decimal_point(), ',');
}

TEST_F(DxfExport, LineBreaksInANameBecomeBlanks)
{
    const auto document = NewDocument(1);
    document->AddLayer("Re\r\nview", "me");
    AddPolyline(*document);
    std::string records = reviewPolyline;
    // Each "\r\n" becomes two blanks. The 13 replaced characters are the length of
    // "Markup-Review".
    for (size_t at = records.find("Markup-Review"); at != std::string::npos; at = records.find("Markup-Review", at))
        records.replace(at, 13, "Markup-Re  view");
    EXPECT_EQ(Written(*document), Header("0", "0", "1", "1") + Tables({"Re  view"}) + Blocks() +
                                      Entities(records) + endOfFile);
}

bool DxfPageExtents(int, CDRect& extents, int)
{
    // The page extents are 200 by 100, so x is divided by 200 and y by 100 when mapping.
    extents = CDRect(CDPoint(0.0, 0.0), CDPoint(200.0, 100.0));
    return true;
}

bool DxfNoPageExtents(int, CDRect&, int)
{
    // Without page extents, imported entities cannot be mapped.
    return false;
}

TEST_F(DxfExport, ImportedEntitiesAreMappedFirstOrLeftOut)
{
    const std::string daf = "a b c d e 4 Page 0 XXX1 list AcRedlineLine o0 AC o 2 50 25 150 75 255 0 0 0\n";
    for (const bool extents : {true, false})
    {
        SCOPED_TRACE(extents);
        const CContainerHooks hooks(extents ? &DxfPageExtents : &DxfNoPageExtents, nullptr, nullptr);
        const auto document = NewDocument(1);
        std::istringstream in(daf, std::ios::in | std::ios::binary);
        // Reads one imported line, with endpoints (50, 25) and (150, 75), onto page 0.
        document->ReadDaf(in, 1500000000, "me", "Arial");
        const std::string written = Written(*document);
        const size_t entities = written.find("ENTITIES");
        ASSERT_NE(entities, std::string::npos);
        // Mapped, the line runs from (0.25, 0.75) to (0.75, 0.25).
        EXPECT_EQ(written.find("\n 0\nLINE\n", entities) != std::string::npos, extents);
        EXPECT_EQ(written.find("\n 10\n0.25\n 20\n0.75\n", entities) != std::string::npos, extents);
        EXPECT_EQ(document->GetPage(0)->Entities().at(0)->IsMapped(), extents);
    }
}

} // namespace
