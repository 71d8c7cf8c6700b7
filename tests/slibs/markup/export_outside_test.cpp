// The DXF exports held to what the programs a user opens them in make of
// them: ezdxf reads them strictly, audits them without an error or a fix and
// finds every entity inside the page's drawing rectangle and every text as
// the markup spells it; LibreCAD prints them to a PDF page that qpdf passes
// and that holds no ink outside the rectangle.

#include "export_testing.h"

#include "outside_program.h"
#include "pdf_picture.h"
#include "vector_group.h"
#include "vector_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <list>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Per file: path x0 y0 x1 y1 (its drawing rectangle). Prints a FILE line
// with the entity count and a TEXT line per text (UTF-8, in hex) for each
// file, and a FAULT line for every fault found.
constexpr const char* kCheckDrawings = R"(
import sys, ezdxf
from ezdxf import bbox
args = sys.argv[1:]
for i in range(0, len(args), 5):
    path = args[i]
    x0, y0, x1, y1 = map(float, args[i + 1:i + 5])
    name = path.rsplit('/', 1)[-1]
    doc = ezdxf.readfile(path, errors='strict')
    auditor = doc.audit()
    for entry in auditor.errors:
        print('FAULT', name, 'audit error:', entry.message)
    for entry in auditor.fixes:
        print('FAULT', name, 'audit fix:', entry.message)
    if doc.dxfversion != 'AC1009' or doc.encoding != 'cp1252':
        print('FAULT', name, 'read as', doc.dxfversion, doc.encoding)
    entities = list(doc.modelspace())
    reach = 1e-6 * max(abs(x0), abs(y0), abs(x1), abs(y1))
    for n, entity in enumerate(entities):
        box = bbox.extents([entity])
        if not box.has_data:
            print('FAULT', name, 'entity', n, entity.dxftype(), 'has no extents')
            continue
        low, high = box.extmin, box.extmax
        if low.x < x0 - reach or low.y < y0 - reach or high.x > x1 + reach or high.y > y1 + reach:
            print('FAULT', name, 'entity', n, entity.dxftype(), 'reaches', low, high)
    print('FILE', name, len(entities))
    for entity in entities:
        if entity.dxftype() == 'TEXT':
            print('TEXT', name, entity.dxf.text.encode('utf-8').hex())
)";

// Per file (path): a GEOM line per entity with its type and the numbers
// that place it, as ezdxf reads them.
constexpr const char* kEntityGeometry = R"(
import sys, ezdxf
from ezdxf import bbox
for path in sys.argv[1:]:
    name = path.rsplit('/', 1)[-1]
    doc = ezdxf.readfile(path, errors='strict')
    for entity in doc.modelspace():
        kind = entity.dxftype()
        d = entity.dxf
        if kind == 'LINE':
            numbers = [*d.start, *d.end]
        elif kind == 'ARC':
            numbers = [*d.center, d.radius, d.start_angle, d.end_angle]
        elif kind == 'SOLID':
            numbers = [*d.vtx0, *d.vtx1, *d.vtx2, *d.vtx3]
        elif kind == 'POLYLINE':
            numbers = [c for v in entity.vertices for c in v.dxf.location] + [float(entity.is_closed)]
        elif kind == 'TEXT':
            numbers = [*d.insert, d.height, d.rotation, d.width]
        else:
            box = bbox.extents([entity])
            numbers = [*box.extmin, *box.extmax]
        print('GEOM', name, kind, ' '.join(repr(float(n)) for n in numbers))
)";

struct CEntityGeometry
{
    std::string kind;
    std::vector<double> numbers;
};

// The GEOM lines of one file, in entity order.
std::vector<CEntityGeometry> GeometryOf(const std::string& lines, const std::string& file)
{
    std::vector<CEntityGeometry> entities;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line);
        std::string tag;
        std::string name;
        CEntityGeometry entity;
        words >> tag >> name >> entity.kind;
        if (tag != "GEOM" || name != file)
            continue;
        for (double number = 0.0; words >> number;)
            entity.numbers.push_back(number);
        entities.push_back(std::move(entity));
    }
    return entities;
}

// pdftoppm's resolution: about two pixels a millimetre, LibreCAD printing
// one drawing unit as a millimetre.
constexpr int kDotsPerInch = 51;
constexpr double kPixelsPerUnit = kDotsPerInch / 25.4;

// The lines of the texts of the entities, in page order, as the DXF export
// writes them: one TEXT per line.
void TextLines(const CVectorEntity& entity, std::vector<std::string>& lines)
{
    if (const CVectorGroup* group = const_cast<CVectorEntity&>(entity).AsGroup())
        for (const auto& member : group->Members())
            TextLines(*member, lines);
    if (const CVectorText* text = const_cast<CVectorEntity&>(entity).AsText())
        for (const CTextRun& run : text->Runs())
            lines.push_back(run.TextWithoutBreaks());
}

// The entities of the ENTITIES section, VERTEX and SEQEND records left out.
int EntityCount(const std::string& dxf)
{
    std::istringstream in(dxf);
    std::string code;
    std::string value;
    bool inEntities = false;
    int count = 0;
    while (std::getline(in, code) && std::getline(in, value))
    {
        if (code != " 0" && code != " 2")
            continue;
        if (code == " 2" && value == "ENTITIES")
            inEntities = true;
        else if (value == "ENDSEC")
            inEntities = false;
        else if (inEntities && code == " 0" && value != "VERTEX" && value != "SEQEND")
            ++count;
    }
    return count;
}

struct CExportCase
{
    const char* name;
    int page;
    bool drawn;
    // From the unit page to the drawing: a drawing of 180 by 126, where
    // circles of the page become ellipses, or of 126 by 126; either fits the
    // A4 page LibreCAD prints on.
    COrientedRect transform;
};

class OutsidePrograms : public MarkupDocumentTest
{
};

TEST_F(OutsidePrograms, DxfExportsReadInEzdxfAndPrintInLibreCad)
{
    const COrientedRect wide = COrientedRect::FromVectors({180, 0}, {0, 126}, {15, 20});
    const COrientedRect square = COrientedRect::FromVectors({126, 0}, {0, 126}, {15, 20});
    // Every page and drawing read and exported, and drawn once at the
    // drawing's shape and exported.
    const CExportCase cases[] = {
        {"kinds-undrawn", kKindsPage, false, wide},          {"kinds-drawn", kKindsPage, true, wide},
        {"arrows-undrawn", kArrowsPage, false, square},      {"arrows-drawn", kArrowsPage, true, square},
        {"arrows-wide-undrawn", kArrowsPage, false, wide},   {"arrows-wide-drawn", kArrowsPage, true, wide},
        {"kinds-square-undrawn", kKindsPage, false, square}, {"kinds-square-drawn", kKindsPage, true, square},
    };
    COutsideScratch scratch;
    std::vector<std::string> ezdxfArguments;
    std::vector<std::string> libreCadArguments = {"dxf2pdf", "-f", "0,0,0,0",          "-s",
                                                  "1",       "-t", scratch.Directory()};
    std::string expected;
    for (const CExportCase& c : cases)
    {
        const auto document = ReadExportFixture();
        CMarkupPage& page = *document->FindPage(c.page);
        const double shape = c.transform.XVector().Length() / c.transform.YVector().Length();
        if (c.drawn)
            DrawOnce(page, shape);
        const std::string dxf = ExportedDxf(*document, c.page, c.transform);
        const std::string path = scratch.Path(std::string(c.name) + ".dxf");
        std::ofstream(path, std::ios::binary) << dxf;
        const CDPoint low = c.transform.Corner00();
        const CDPoint high = c.transform.Corner11();
        ezdxfArguments.insert(ezdxfArguments.end(), {path, std::to_string(low.X()), std::to_string(low.Y()),
                                                     std::to_string(high.X()), std::to_string(high.Y())});
        libreCadArguments.push_back(path);
        const std::string file = std::string(c.name) + ".dxf";
        expected += "FILE " + file + " " + std::to_string(EntityCount(dxf)) + "\n";
        // The lines as a drawing lays the texts out, whether or not the
        // exported page was drawn.
        const auto shown = ReadExportFixture();
        DrawOnce(*shown->FindPage(c.page), shape);
        std::vector<std::string> lines;
        for (const auto& entity : shown->FindPage(c.page)->Entities())
            TextLines(*entity, lines);
        for (const std::string& line : lines)
            expected += "TEXT " + file + " " + HexBytes(Utf8FromWindows1252(line)) + "\n";
    }

    std::string found;
    ASSERT_TRUE(RunEzdxf(kCheckDrawings, ezdxfArguments, &found));
    EXPECT_EQ(found, expected) << "FAULT lines are what ezdxf found wrong; TEXT lines are UTF-8 in hex";

    // Drawn or not, each entity goes out in the same place, within the
    // rounding of the written numbers.
    std::vector<std::string> files;
    for (const CExportCase& c : cases)
        files.push_back(scratch.Path(std::string(c.name) + ".dxf"));
    std::string geometry;
    ASSERT_TRUE(RunEzdxf(kEntityGeometry, files, &geometry));
    for (std::size_t pair = 0; pair + 1 < std::size(cases); pair += 2)
    {
        const std::string undrawnName = std::string(cases[pair].name) + ".dxf";
        const std::string drawnName = std::string(cases[pair + 1].name) + ".dxf";
        SCOPED_TRACE(undrawnName + " against " + drawnName);
        const auto undrawn = GeometryOf(geometry, undrawnName);
        const auto drawn = GeometryOf(geometry, drawnName);
        ASSERT_FALSE(drawn.empty());
        ASSERT_EQ(undrawn.size(), drawn.size());
        for (std::size_t i = 0; i < drawn.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "entity " << i << ", " << drawn[i].kind);
            EXPECT_EQ(undrawn[i].kind, drawn[i].kind);
            ASSERT_EQ(undrawn[i].numbers.size(), drawn[i].numbers.size());
            for (std::size_t n = 0; n < drawn[i].numbers.size(); ++n)
                EXPECT_NEAR(undrawn[i].numbers[n], drawn[i].numbers[n], 1e-6) << "number " << n;
        }
    }

    std::string printed;
    ASSERT_TRUE(RunLibreCad(libreCadArguments, &printed));
    for (const CExportCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string pdf = scratch.Path(std::string(c.name) + ".pdf");
        std::string checked;
        EXPECT_TRUE(RunOutside({"qpdf", "--check", pdf}, &checked)) << printed;
        CRgbPicture picture;
        ASSERT_TRUE(RenderPdfPage(pdf, kDotsPerInch, 1, picture));
        // The drawing's origin lies at the page's lower left corner. Lines
        // are drawn a pixel or two wide.
        const CDPoint low = c.transform.Corner00() * kPixelsPerUnit;
        const CDPoint high = c.transform.Corner11() * kPixelsPerUnit;
        ASSERT_LT(high.X(), picture.width) << "the drawing fits the page";
        ASSERT_LT(high.Y(), picture.height);
        const int reach = 3;
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < picture.height; ++y)
        {
            for (int x = 0; x < picture.width; ++x)
            {
                if (!picture.Inked(x, y))
                    continue;
                const double up = picture.height - y;
                const bool in = x >= low.X() - reach && x <= high.X() + reach && up >= low.Y() - reach &&
                                up <= high.Y() + reach;
                (in ? inside : outside) += 1;
            }
        }
        EXPECT_GT(inside, 500) << "the markup is printed";
        EXPECT_EQ(outside, 0) << "ink outside the drawing rectangle";
    }
}

} // namespace
