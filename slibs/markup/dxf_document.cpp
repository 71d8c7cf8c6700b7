// The DXF R12 export of one markup page: the document writes the HEADER and
// TABLES sections, the page the BLOCKS and ENTITIES, and every entity its own
// records.

#include "dxf_tables.h"

#include <array>
#include <locale>
#include <ostream>
#include <string_view>

#include "classic_number_form_p.h"
#include "dxf_groups.h"
#include "layout_canvas.h"
#include "markup_document.h"
#include "vector_entity.h"

namespace
{

// The drawing's width over its height, as the transform places the page.
double DxfDrawingShape(const COrientedRect& transform)
{
    // A transform whose Y vector has no length gives a shape of 1.0 rather than dividing by zero;
    // with an X vector of length 800 and a Y vector of length 600 the shape is 800 / 600, about
    // 1.333.
    const double up = transform.YVector().Length();
    return up > 0.0 ? transform.XVector().Length() / up : 1.0;
}

// One LTYPE entry, its values written as they stand: the element count goes out as group 73 and
// each element as a group 49, dashes positive and gaps negative. The length is the sum of the
// elements' sizes: DASHED gives 0.2 + 0.08 = 0.28, and CENTER gives 0.3 + 0.05 + 0.1 + 0.05 = 0.5.
struct DxfLinetypeEntry
{
    std::string_view name;
    std::string_view description;
    std::string_view length;
    std::vector<std::string_view> elements;
};

// An empty block with its base point at the origin, on layer 0. For paper space the 67 flag goes
// on both the BLOCK and its ENDBLK, so each of them is marked.
void WriteModelBlock(std::ostream& out, std::string_view name, bool paperSpace)
{
    WriteDxfGroupString(out, 0, "BLOCK");
    if (paperSpace)
        WriteDxfGroupInt(out, 67, 1);
    WriteDxfGroupInt(out, 8, 0);
    WriteDxfGroupString(out, 2, name);
    WriteDxfGroupInt(out, 70, 0);
    WriteDxfPoint(out, 0.0, 0.0, 0.0, 0);
    WriteDxfGroupString(out, 3, name);
    WriteDxfGroupString(out, 1, " ");
    WriteDxfGroupString(out, 0, "ENDBLK");
    if (paperSpace)
        WriteDxfGroupInt(out, 67, 1);
    WriteDxfGroupInt(out, 8, 0);
}

} // namespace

// The table's group 70 holds the entry count, 9 here. In each entry, 72 holds 65, the one
// alignment code DXF allows, and 73 holds the number of group 49 elements that follow.
void WriteDxfLinetypeTable(std::ostream& out)
{
    static const std::array<DxfLinetypeEntry, 9> linetypes = {{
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
    }};
    WriteDxfGroupString(out, 0, "TABLE");
    WriteDxfGroupString(out, 2, "LTYPE");
    WriteDxfGroupInt(out, 70, static_cast<int>(linetypes.size()));
    for (const DxfLinetypeEntry& linetype : linetypes)
    {
        WriteDxfGroupString(out, 0, "LTYPE");
        WriteDxfGroupString(out, 2, linetype.name);
        WriteDxfGroupInt(out, 70, 64);
        WriteDxfGroupString(out, 3, linetype.description);
        WriteDxfGroupInt(out, 72, 65);
        WriteDxfGroupInt(out, 73, static_cast<int>(linetype.elements.size()));
        WriteDxfGroupString(out, 40, linetype.length);
        for (const std::string_view element : linetype.elements)
            WriteDxfGroupString(out, 49, element);
    }
    WriteDxfGroupString(out, 0, "ENDTAB");
}

// A single STANDARD style. Its fixed height of 0.0 leaves each text to give its own height, and
// 0.2 is only the last height used.
void WriteDxfStyleTable(std::ostream& out)
{
    WriteDxfGroupString(out, 0, "TABLE");
    WriteDxfGroupString(out, 2, "STYLE");
    WriteDxfGroupInt(out, 70, 1);
    WriteDxfGroupString(out, 0, "STYLE");
    WriteDxfGroupString(out, 2, "STANDARD");
    WriteDxfGroupInt(out, 70, 0);
    WriteDxfGroupString(out, 40, "0.0");
    WriteDxfGroupString(out, 41, "1.0");
    WriteDxfGroupString(out, 50, "0.0");
    WriteDxfGroupInt(out, 71, 0);
    WriteDxfGroupString(out, 42, "0.2");
    WriteDxfGroupString(out, 3, "txt");
    WriteDxfGroupString(out, 4, "");
    WriteDxfGroupString(out, 0, "ENDTAB");
}

// An empty VIEW table whose count is 0.
void WriteDxfViewTable(std::ostream& out)
{
    WriteDxfGroupString(out, 0, "TABLE");
    WriteDxfGroupString(out, 2, "VIEW");
    WriteDxfGroupInt(out, 70, 0);
    WriteDxfGroupString(out, 0, "ENDTAB");
}

// Opens BLOCKS and writes both model blocks but leaves the section open; CMarkupPage::WriteDxf
// writes its ENDSEC.
void WriteDxfBlocks(std::ostream& out)
{
    WriteDxfGroupString(out, 0, "SECTION");
    WriteDxfGroupString(out, 2, "BLOCKS");
    WriteModelBlock(out, "$MODEL_SPACE", false);
    WriteModelBlock(out, "$PAPER_SPACE", true);
}

// A page index outside 0 to kMaxPageCount - 1 is refused before anything is written, so false
// leaves the stream untouched.
bool CMarkupDocument::WriteDxf(std::ostream& out, const COrientedRect& transform, int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= kMaxPageCount)
        return false;
    // Alive until the return, so it covers every group written below.
    const CClassicNumberForm form(out);

    // The page spans the unit square: its corners (0,0) and (1,1), taken through the transform,
    // give both the extents and the limits.
    const CDPoint min = transform.Apply(CDPoint(0.0, 0.0));
    const CDPoint max = transform.Apply(CDPoint(1.0, 1.0));
    WriteDxfGroupString(out, 0, "SECTION");
    WriteDxfGroupString(out, 2, "HEADER");
    WriteDxfGroupString(out, 9, "$ACADVER");
    WriteDxfGroupString(out, 1, "AC1009");
    // Texts are windows-1252: a reader left to guess takes their letters
    // above 0x7F for another code page's.
    WriteDxfGroupString(out, 9, "$DWGCODEPAGE");
    WriteDxfGroupString(out, 3, "ANSI_1252");
    WriteDxfGroupString(out, 9, "$INSBASE");
    WriteDxfGroupString(out, 10, "0.0");
    WriteDxfGroupString(out, 20, "0.0");
    WriteDxfGroupString(out, 30, "0.0");
    WriteDxfGroupString(out, 9, "$EXTMIN");
    WriteDxfPoint(out, min.X(), min.Y(), 0.0, 0);
    WriteDxfGroupString(out, 9, "$EXTMAX");
    WriteDxfPoint(out, max.X(), max.Y(), 0.0, 0);
    WriteDxfGroupString(out, 9, "$LIMMIN");
    WriteDxfGroupReal(out, 10, min.X());
    WriteDxfGroupReal(out, 20, min.Y());
    WriteDxfGroupString(out, 9, "$LIMMAX");
    WriteDxfGroupReal(out, 10, max.X());
    WriteDxfGroupReal(out, 20, max.Y());
    WriteDxfGroupString(out, 0, "ENDSEC");

    // LINETYPE comes before LAYER because every layer entry names CONTINUOUS, which that table
    // defines. The layers are always page 0's, whichever page is exported.
    WriteDxfGroupString(out, 0, "SECTION");
    WriteDxfGroupString(out, 2, "TABLES");
    WriteDxfLinetypeTable(out);
    GetPage(0)->WriteDxfLayerTable(out);
    WriteDxfStyleTable(out);
    WriteDxfViewTable(out);
    WriteDxfGroupString(out, 0, "ENDSEC");

    // The page writes BLOCKS and ENTITIES, closes both, and leaves only EOF to the document.
    GetPage(pageIndex)->WriteDxf(out, transform);
    WriteDxfGroupString(out, 0, "EOF");
    return true;
}

void CMarkupPage::WriteDxfLayerTable(std::ostream& out) const
{
    WriteDxfGroupString(out, 0, "TABLE");
    WriteDxfGroupString(out, 2, "LAYER");
    // One entry per layer, named "Markup-" and the layer's name, with the layer flag 4, colour 3
    // and the CONTINUOUS linetype.
    WriteDxfGroupInt(out, 70, m_layerCount);
    for (int i = 0; i < m_layerCount; ++i)
    {
        std::string name;
        LayerName(name, i);
        WriteDxfGroupString(out, 0, "LAYER");
        WriteDxfGroupString(out, 2, "Markup-" + name);
        WriteDxfGroupInt(out, 70, 4);
        WriteDxfGroupInt(out, 62, 3);
        WriteDxfGroupString(out, 6, "CONTINUOUS");
    }
    WriteDxfGroupString(out, 0, "ENDTAB");
}

void CMarkupPage::WriteDxf(std::ostream& out, const COrientedRect& transform)
{
    // The BLOCKS section opened there is closed here, before ENTITIES starts.
    WriteDxfBlocks(out);
    WriteDxfGroupString(out, 0, "ENDSEC");
    WriteDxfGroupString(out, 0, "SECTION");
    WriteDxfGroupString(out, 2, "ENTITIES");
    // Imported entities still in page units have no place in the drawing
    // until the page-extents hook can answer.
    MapImportedEntities();
    // Heads and scallops are shaped in pixels: laid out on a page of another
    // shape than the drawing's they would come out stretched there. Where
    // the hook cannot tell the page's size, the drawing's sides give it.
    CDRect extents;
    extents.SetUnit();
    // When the hook gives the page's extents, only entities not laid out yet are laid out.
    // Otherwise every entity is laid out again at a size for the drawing's shape, for example 800
    // / 600 for a transform 800 wide and 600 high.
    if (PageExtents(PageIndex(), extents, 0))
        LayOutUndrawnEntities();
    else
        LayOutEntities(m_entities, LayoutSizeOfShape(DxfDrawingShape(transform)));
    for (const auto& e : m_entities)
    {
        // Deleted entities are skipped, as are those MapImportedEntities could not map.
        if (e->IsDeleted() || !e->IsMapped())
            continue;
        CVectEntityProp& prop = e->Properties();
        // A visible entity is written with its own colours and never reaches the swap below.
        if (!prop.IsHide())
        {
            e->WriteDxf(out, transform);
            continue;
        }
        // A hidden entity goes out in the background colour, which the
        // writers give the colour number 0; its own colours come back even
        // when the stream throws.
        struct CColorsKept
        {
            CVectEntityProp& prop;
            int color;
            int fillColor;
            ~CColorsKept()
            {
                prop.SetColor(color);
                prop.SetFillColor(fillColor);
            }
        } kept{prop, prop.Color(), prop.FillColor()};
        // The colours are replaced only after kept has captured them; in the other order kept
        // would hold the background index and put that back.
        prop.SetColor(kBackgroundColorIndex);
        prop.SetFillColor(kBackgroundColorIndex);
        e->WriteDxf(out, transform);
    }
    WriteDxfGroupString(out, 0, "ENDSEC");
}
