// The last step of the road: the symbol library on the two DXF samples, held
// to what ezdxf reads in the same drawings.

#include "road_support.h"

#include <opendwg.h>
#include <tamblor.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

namespace road
{
namespace
{

// Every named block that draws something, by the library's rule in DXF
// terms: no anonymous block ("*" names, flag 1), no external reference, no
// layout; drawable entities of the toolkit's kinds (LWPOLYLINE being the
// drawing's class that draws), not invisible nor on a frozen or switched-off
// layer, or INSERTs of blocks that have one. Each symbol as its windows-1252
// bytes in hex, the size of its bounding box (ezdxf.bbox) times the scales of
// the model-space INSERT that places it.
constexpr const char* kEzdxfSymbols = R"(
import sys
import ezdxf
from ezdxf import bbox

DRAWN = {'LINE', 'POINT', 'CIRCLE', 'SHAPE', 'ELLIPSE', 'SPLINE', 'TEXT', 'ARC', 'TRACE', 'REGION',
         'POLYLINE', '3DFACE', 'DIMENSION', '3DSOLID', 'RAY', 'LEADER', 'TOLERANCE', 'MLINE', 'MTEXT',
         'LWPOLYLINE'}

doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
if auditor.has_errors:
    sys.exit('audit: ' + '; '.join(str(e.message) for e in auditor.errors))
hidden = {layer.dxf.name.upper() for layer in doc.layers if layer.is_frozen() or layer.is_off()}

def draws(block, seen):
    for entity in block:
        kind = entity.dxftype()
        if kind == 'INSERT':
            name = entity.dxf.name
            if name not in seen and name in doc.blocks:
                seen.add(name)
                if draws(doc.blocks.get(name), seen):
                    return True
        elif kind in DRAWN and not entity.dxf.get('invisible', 0) \
                and entity.dxf.layer.upper() not in hidden:
            return True
    return False

scales = {}
for insert in doc.modelspace().query('INSERT'):
    scales.setdefault(insert.dxf.name, (abs(insert.dxf.xscale), abs(insert.dxf.yscale)))

for block in doc.blocks:
    record = block.block_record
    flags = block.block.dxf.flags
    if block.name.startswith('*') or flags & 1 or flags & (4 | 8 | 16) or record.is_any_layout:
        continue
    if not draws(block, {block.name}):
        continue
    box = bbox.extents(block)
    sx, sy = scales.get(block.name, (1.0, 1.0))
    width = box.size.x * sx if box.has_data else 0.0
    height = box.size.y * sy if box.has_data else 0.0
    print(block.name.encode('cp1252').hex(), repr(width), repr(height))
)";

struct CSymbol
{
    double width = 0;
    double height = 0;
};

// The bounding box of what the library streams for one symbol, in its
// device units.
struct CGeometryBox
{
    double minX = std::numeric_limits<double>::max(), minY = std::numeric_limits<double>::max();
    double maxX = std::numeric_limits<double>::lowest(), maxY = std::numeric_limits<double>::lowest();
    int calls = 0;

    void Add(double x, double y)
    {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    // The points of an arc of the ellipse with centre c, the end of the major
    // axis at c + major, the minor axis ratio, between two parameters.
    void AddEllipse(double cx, double cy, double majorX, double majorY, double ratio, double from, double to)
    {
        if (to <= from)
            to += 2 * M_PI;
        constexpr int kSteps = 720;
        for (int i = 0; i <= kSteps; ++i)
        {
            const double t = from + (to - from) * i / kSteps;
            Add(cx + majorX * std::cos(t) - ratio * majorY * std::sin(t),
                cy + majorY * std::cos(t) + ratio * majorX * std::sin(t));
        }
    }
};

double Field(const void* record, size_t offset)
{
    double value = 0;
    std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
    return value;
}

int CollectGeometry(const void* header, const void* record, void* user, double, double, int isStroke, int,
                    int, int)
{
    CGeometryBox& box = *static_cast<CGeometryBox*>(user);
    ++box.calls;
    int16_t type = 0;
    std::memcpy(&type, static_cast<const char*>(header) + kDwgEntityType, sizeof type);
    const double x = Field(record, 0), y = Field(record, 8);
    if (isStroke != 0 || type == kDwgLine)
    {
        box.Add(x, y);
        box.Add(Field(record, kDwgLineEnd), Field(record, kDwgLineEnd + 8));
    }
    else if (type == kDwgCircle || type == kDwgArc)
    {
        const double r = Field(record, kDwgCircleRadius);
        const bool whole = type == kDwgCircle;
        box.AddEllipse(x, y, r, 0, 1, whole ? 0 : Field(record, kDwgArcStart),
                       whole ? 2 * M_PI : Field(record, kDwgArcEnd));
    }
    else if (type == kDwgEllipse)
    {
        box.AddEllipse(x, y, Field(record, kDwgEllipseMajorEnd) - x,
                       Field(record, kDwgEllipseMajorEnd + 8) - y, Field(record, kDwgEllipseRatio),
                       Field(record, kDwgEllipseStart), Field(record, kDwgEllipseEnd));
    }
    return 1;
}

void CollectName(const void* blockHeader, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(static_cast<const char*>(blockHeader) +
                                                            kDwgBlockName);
}

std::string Hex(const std::string& bytes)
{
    std::string hex;
    char two[3];
    for (unsigned char byte : bytes)
    {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

TEST(RoadSymbols, TheLibraryListsAndDrawsTheSymbolsEzdxfFindsInTheSameDrawings)
{
    COutsideScratch scratch;
    const std::string init = scratch.Path("toolkit.ini");
    std::ofstream(init).close();
    for (const char* drawing : {"demo.dxf", "Complete-Lib-E.dxf"})
    {
        SCOPED_TRACE(drawing);
        const std::string path = Sample(drawing);
        std::string output;
        ASSERT_TRUE(RunEzdxf(kEzdxfSymbols, {path}, &output));
        std::map<std::string, CSymbol> expected;
        std::istringstream lines(output);
        std::string hex;
        CSymbol symbol;
        while (lines >> hex >> symbol.width >> symbol.height)
            expected[hex] = symbol;
        ASSERT_FALSE(expected.empty()) << "ezdxf found no symbol:\n" << output;

        std::vector<std::string> names;
        ASSERT_EQ(GetSymbolNames(init.c_str(), path.c_str(), &CollectName, &names), 1);
        std::vector<std::string> listed;
        for (const std::string& name : names)
            listed.push_back(Hex(name));
        std::vector<std::string> wanted;
        for (const auto& [name, size] : expected)
            wanted.push_back(name);
        EXPECT_THAT(listed, testing::UnorderedElementsAreArray(wanted)) << "the symbols' names as bytes";

        for (const std::string& name : names)
        {
            auto found = expected.find(Hex(name));
            if (found == expected.end() || found->second.width <= 0 || found->second.height <= 0)
                continue;
            SCOPED_TRACE(name);
            CGeometryBox box;
            ASSERT_EQ(GetSymbolGeometry(init.c_str(), path.c_str(), name.c_str(), &CollectGeometry, &box), 1);
            ASSERT_GT(box.calls, 0) << "no geometry";
            const double aspect = (box.maxX - box.minX) / (box.maxY - box.minY);
            const double wanted = found->second.width / found->second.height;
            EXPECT_NEAR(aspect / wanted, 1.0, 0.01)
                << "the symbol is " << box.maxX - box.minX << " x " << box.maxY - box.minY
                << " device units, ezdxf's box " << found->second.width << " x " << found->second.height;
        }
    }
}

} // namespace
} // namespace road
