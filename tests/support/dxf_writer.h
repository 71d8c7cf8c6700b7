/*
 * Builds an ASCII DXF drawing in memory from what a test has queued, and can write it to a file.
 * CDxfEntity is an ordered list of (group code, text) pairs, which the free Dxf* functions fill
 * for one entity type. CDxfWriter keeps header variables, layers, styles, blocks, entities and
 * objects in the order they were added, and turns them into text only in Text(). Text() writes
 * HEADER, TABLES, BLOCKS, ENTITIES and, when any were added, OBJECTS, handing out handles as it
 * goes.
 */
#pragma once

// Writes small ASCII DXF drawings for tests: a header, layers, styles,
// blocks, model- and paper-space entities and objects, in R12 (without
// handles), 2000 or 2007 form. Entities are lists of groups, so a test can
// add or bend any group. Strings are written as given (2007 files expect
// UTF-8).

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// The version picks the $ACADVER string Text() writes, whether handles and a BLOCK_RECORD table
// are written (not for kR12), the names of the model and paper space blocks, and whether
// $DWGCODEPAGE is added (kR2007 only).
enum class DxfVersion
{
    kR12,   // AC1009, no handles, $MODEL_SPACE and $PAPER_SPACE
    kR2000, // AC1015
    kR2007, // AC1021, UTF-8
};

// Groups are kept in the order added and written in that order after the entity's 0 group. Nothing
// checks their codes or order, so a test can write any group, including ones a reader would
// reject.
class CDxfEntity
{
public:
    explicit CDxfEntity(std::string type) : m_type(std::move(type)) {}

    CDxfEntity& Text(int code, const std::string& value)
    {
        m_groups.emplace_back(code, value);
        return *this;
    }
    CDxfEntity& Int(int code, long long value) { return Text(code, std::to_string(value)); }
    CDxfEntity& Real(int code, double value)
    {
        char text[40];
        // %.17g prints enough digits for the text to read back as the same double, so 0.1 is
        // written as 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", value);
        return Text(code, text);
    }
    CDxfEntity& Point(int code, double x, double y, double z = 0)
    {
        // The y and z codes are the x code plus 10 and 20, so Point(10, ...) writes codes 10, 20
        // and 30, and Point(11, ...) writes 11, 21 and 31; z defaults to 0.
        return Real(code, x).Real(code + 10, y).Real(code + 20, z);
    }
    CDxfEntity& Layer(const std::string& name) { return Text(8, name); }
    CDxfEntity& Color(int color) { return Int(62, color); }
    CDxfEntity& PaperSpace() { return Int(67, 1); }

    const std::string& Type() const { return m_type; }
    const std::vector<std::pair<int, std::string>>& Groups() const { return m_groups; }
    // Linear search over all groups. WriteEntity uses it on code 5 to skip the generated handle
    // for an entity that brings its own.
    bool HasGroup(int code) const
    {
        for (const auto& group : m_groups)
        {
            if (group.first == code)
                return true;
        }
        return false;
    }

private:
    std::string m_type;
    std::vector<std::pair<int, std::string>> m_groups;
};

// ---- entities ----

inline CDxfEntity DxfLine(double x1, double y1, double x2, double y2)
{
    // The chain returns a reference to the temporary, so std::move makes the return a move rather
    // than a copy; the other chained builders do the same.
    return std::move(CDxfEntity("LINE").Layer("0").Point(10, x1, y1).Point(11, x2, y2));
}

inline CDxfEntity DxfPoint(double x, double y)
{
    return std::move(CDxfEntity("POINT").Layer("0").Point(10, x, y));
}

inline CDxfEntity DxfCircle(double x, double y, double radius)
{
    return std::move(CDxfEntity("CIRCLE").Layer("0").Point(10, x, y).Real(40, radius));
}

// Angles in degrees.
inline CDxfEntity DxfArc(double x, double y, double radius, double start, double end)
{
    return std::move(CDxfEntity("ARC").Layer("0").Point(10, x, y).Real(40, radius).Real(50, start).Real(51, end));
}

// The major axis end relative to the centre.
inline CDxfEntity DxfEllipse(double x, double y, double majorX, double majorY, double ratio)
{
    // Parameters 41 and 42 run from 0 to a whole turn (2π), so the ellipse is always closed.
    return std::move(CDxfEntity("ELLIPSE")
                         .Layer("0")
                         .Point(10, x, y)
                         .Point(11, majorX, majorY)
                         .Real(40, ratio)
                         .Real(41, 0)
                         .Real(42, 6.283185307179586));
}

inline CDxfEntity DxfText(double x, double y, double height, const std::string& text)
{
    return std::move(CDxfEntity("TEXT").Layer("0").Point(10, x, y).Real(40, height).Text(1, text));
}

inline CDxfEntity DxfMText(double x, double y, double height, const std::string& text)
{
    return std::move(CDxfEntity("MTEXT").Layer("0").Point(10, x, y).Real(40, height).Int(71, 1).Text(1, text));
}

// Corners as written: the outline runs 1, 2, 4, 3.
inline CDxfEntity DxfSolid(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    return std::move(CDxfEntity("SOLID")
                         .Layer("0")
                         .Point(10, x1, y1)
                         .Point(11, x2, y2)
                         .Point(12, x3, y3)
                         .Point(13, x4, y4));
}

inline CDxfEntity DxfInsert(const std::string& block, double x, double y, double scaleX = 1, double scaleY = 1,
                            double rotation = 0)
{
    CDxfEntity insert("INSERT");
    insert.Layer("0").Text(2, block).Point(10, x, y);
    // Scale and rotation groups are written only when they differ from the defaults 1 and 0, so a
    // plain insert carries just its block name and position.
    if (scaleX != 1 || scaleY != 1)
        insert.Real(41, scaleX).Real(42, scaleY);
    if (rotation != 0)
        insert.Real(50, rotation);
    return insert;
}

// (x, y, bulge) per vertex.
inline CDxfEntity DxfLwPolyline(const std::vector<std::vector<double>>& vertices, bool closed)
{
    CDxfEntity polyline("LWPOLYLINE");
    // Group 90 holds the vertex count taken from the vector, 70 the closed flag, and the 100
    // marker names the polyline subclass.
    polyline.Layer("0").Text(100, "AcDbPolyline").Int(90, (long long)vertices.size()).Int(70, closed ? 1 : 0);
    for (const auto& v : vertices)
    {
        // at() throws std::out_of_range for a vertex with fewer than two numbers. A bulge is
        // written only when it is given and non-zero, so a straight segment has no 42 group.
        polyline.Real(10, v.at(0)).Real(20, v.at(1));
        if (v.size() > 2 && v[2] != 0)
            polyline.Real(42, v[2]);
    }
    return polyline;
}

inline CDxfEntity DxfViewport(double centreX, double centreY, double width, double height, int number,
                              double viewCentreX = 0, double viewCentreY = 0, double viewHeight = 0)
{
    CDxfEntity viewport("VIEWPORT");
    // Every viewport is marked as paper space (67 = 1); group 69 is the viewport number the test
    // passes.
    viewport.Layer("0").PaperSpace().Point(10, centreX, centreY).Real(40, width).Real(41, height).Int(69, number);
    viewport.Real(12, viewCentreX).Real(22, viewCentreY);
    // Group 45, the view height, is left out unless it is positive.
    if (viewHeight > 0)
        viewport.Real(45, viewHeight);
    return viewport;
}

// A raster image of pixelsU x pixelsV pixels; u and v are one pixel's
// vectors; definition is the handle (hex) of its IMAGEDEF.
inline CDxfEntity DxfImage(double x, double y, double pixelsU, double pixelsV, double ux, double uy, double vx,
                           double vy, const std::string& definition)
{
    return std::move(CDxfEntity("IMAGE")
                         .Layer("0")
                         .Point(10, x, y)
                         .Point(11, ux, uy)
                         .Point(12, vx, vy)
                         .Real(13, pixelsU)
                         .Real(23, pixelsV)
                         .Text(340, definition));
}

inline CDxfEntity DxfImageDefinition(const std::string& handle, const std::string& file)
{
    return std::move(CDxfEntity("IMAGEDEF").Text(5, handle).Text(1, file));
}

// An object holding bytes as binary chunks (group 310).
inline CDxfEntity DxfBinaryObject(const std::string& handle, const std::vector<uint8_t>& bytes)
{
    CDxfEntity object("XRECORD");
    object.Text(5, handle);
    static const char digits[] = "0123456789ABCDEF";
    // Bytes go out as upper-case hex, high nibble first, at 127 bytes (254 characters) per 310
    // group. For example, 300 bytes give chunks of 127, 127 and 46 bytes, and no bytes give no 310
    // group at all.
    for (size_t i = 0; i < bytes.size(); i += 127)
    {
        std::string chunk;
        for (size_t k = i; k < bytes.size() && k < i + 127; ++k)
        {
            chunk += digits[bytes[k] >> 4];
            chunk += digits[bytes[k] & 15];
        }
        object.Text(310, chunk);
    }
    return object;
}

// ---- drawings ----

class CDxfWriter
{
public:
    // The version is kR2000 unless the test picks another.
    explicit CDxfWriter(DxfVersion version = DxfVersion::kR2000) : m_version(version) {}

    CDxfWriter& Extents(double minX, double minY, double maxX, double maxY)
    {
        m_extents[0] = minX;
        m_extents[1] = minY;
        m_extents[2] = maxX;
        m_extents[3] = maxY;
        // Without a call to Extents, no $EXTMIN or $EXTMAX is written.
        m_hasExtents = true;
        return *this;
    }
    CDxfWriter& Units(int insUnits) { return Variable("$INSUNITS", 70, std::to_string(insUnits)); }
    CDxfWriter& TileMode(int mode) { return Variable("$TILEMODE", 70, std::to_string(mode)); }
    CDxfWriter& FillMode(int mode) { return Variable("$FILLMODE", 70, std::to_string(mode)); }
    // Variables are written in the order added, after the extents. A name given twice is not
    // merged, so both entries are written.
    CDxfWriter& Variable(const std::string& name, int code, const std::string& value)
    {
        m_variables.push_back({name, code, value});
        return *this;
    }

    // flags: 1 frozen; a negative colour is a layer switched off.
    CDxfWriter& Layer(const std::string& name, int color, int flags = 0)
    {
        m_layers.push_back({name, color, flags});
        return *this;
    }
    CDxfWriter& Style(const std::string& name, const std::string& fontFile)
    {
        m_styles.emplace_back(name, fontFile);
        return *this;
    }
    // flags: 1 anonymous, 4 external reference (xrefPath names its file).
    CDxfWriter& Block(const std::string& name, std::vector<CDxfEntity> entities, int flags = 0,
                      const std::string& xrefPath = "", double baseX = 0, double baseY = 0)
    {
        m_blocks.push_back({name, std::move(entities), flags, xrefPath, baseX, baseY});
        return *this;
    }
    CDxfWriter& Entity(CDxfEntity entity)
    {
        m_entities.push_back(std::move(entity));
        return *this;
    }
    CDxfWriter& Object(CDxfEntity object)
    {
        m_objects.push_back(std::move(object));
        return *this;
    }

    std::string Text()
    {
        // Clearing the output and restarting handles at 0x100 lets Text() be called more than once
        // with the same result.
        m_out.clear();
        m_nextHandle = 0x100;
        bool r12 = m_version == DxfVersion::kR12;
        Begin("HEADER");
        Put(9, "$ACADVER");
        Put(1, r12 ? "AC1009" : m_version == DxfVersion::kR2000 ? "AC1015" : "AC1021");
        if (m_version == DxfVersion::kR2007)
        {
            Put(9, "$DWGCODEPAGE");
            Put(3, "ANSI_1252");
        }
        if (m_hasExtents)
        {
            Put(9, "$EXTMIN");
            PutReal(10, m_extents[0]);
            PutReal(20, m_extents[1]);
            PutReal(30, 0);
            Put(9, "$EXTMAX");
            PutReal(10, m_extents[2]);
            PutReal(20, m_extents[3]);
            PutReal(30, 0);
        }
        for (const auto& v : m_variables)
        {
            Put(9, v.name);
            Put(v.code, v.value);
        }
        End();

        Begin("TABLES");
        Table("LAYER");
        // A layer named 0 is added first, with colour 7, unless the test gave one; a test's own
        // layer 0 keeps its place in the test's order.
        bool zero = false;
        for (const auto& layer : m_layers)
            zero = zero || layer.name == "0";
        if (!zero)
            LayerEntry({"0", 7, 0});
        for (const auto& layer : m_layers)
            LayerEntry(layer);
        Put(0, "ENDTAB");
        Table("STYLE");
        for (const auto& [name, font] : m_styles)
        {
            Put(0, "STYLE");
            Handle();
            Put(2, name);
            Put(70, "0");
            PutReal(40, 0);
            PutReal(41, 1);
            Put(3, font);
        }
        Put(0, "ENDTAB");
        // R12 has no BLOCK_RECORD table. For later versions the names come from BlockNames, in the
        // same order the BLOCKS section writes the blocks.
        if (!r12)
        {
            Table("BLOCK_RECORD");
            for (const std::string& name : BlockNames())
            {
                Put(0, "BLOCK_RECORD");
                Handle();
                Put(2, name);
            }
            Put(0, "ENDTAB");
        }
        End();

        Begin("BLOCKS");
        // The model and paper space blocks are always written, empty, before the test's blocks.
        WriteBlock({r12 ? "$MODEL_SPACE" : "*Model_Space", {}, 0, "", 0, 0});
        WriteBlock({r12 ? "$PAPER_SPACE" : "*Paper_Space", {}, 0, "", 0, 0});
        for (const auto& block : m_blocks)
            WriteBlock(block);
        End();

        Begin("ENTITIES");
        for (const auto& entity : m_entities)
            WriteEntity(entity);
        End();

        // The OBJECTS section is left out entirely when nothing was added to it.
        if (!m_objects.empty())
        {
            Begin("OBJECTS");
            for (const auto& object : m_objects)
                WriteEntity(object);
            End();
        }
        Put(0, "EOF");
        return m_out;
    }

    bool Save(const std::string& path)
    {
        // Binary mode keeps the '\n' line ends as written. The result is the stream's state after
        // the write.
        std::ofstream out(path, std::ios::binary);
        out << Text();
        return bool(out);
    }

private:
    struct LayerEntryData
    {
        std::string name;
        int color, flags;
    };
    struct BlockData
    {
        std::string name;
        std::vector<CDxfEntity> entities;
        int flags;
        std::string xrefPath;
        double baseX, baseY;
    };
    struct VariableData
    {
        std::string name;
        int code;
        std::string value;
    };

    std::vector<std::string> BlockNames() const
    {
        std::vector<std::string> names = {"*Model_Space", "*Paper_Space"};
        for (const auto& block : m_blocks)
            names.push_back(block.name);
        return names;
    }

    void Put(int code, const std::string& value)
    {
        m_out += std::to_string(code);
        m_out += '\n';
        m_out += value;
        m_out += '\n';
    }
    void PutReal(int code, double value)
    {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", value);
        Put(code, text);
    }
    // Handles are upper-case hex counted from 0x100 in writing order: table heads, layers, styles,
    // block records, blocks with their ENDBLKs, entities, then objects. R12 writes none and leaves
    // the counter as it is.
    void Handle()
    {
        if (m_version == DxfVersion::kR12)
            return;
        char text[24];
        std::snprintf(text, sizeof text, "%X", m_nextHandle++);
        Put(5, text);
    }
    void Begin(const char* section)
    {
        Put(0, "SECTION");
        Put(2, section);
    }
    void End() { Put(0, "ENDSEC"); }
    void Table(const char* name)
    {
        Put(0, "TABLE");
        Put(2, name);
        Handle();
    }
    void LayerEntry(const LayerEntryData& layer)
    {
        Put(0, "LAYER");
        Handle();
        Put(2, layer.name);
        // Flags and colour are written as given, so a negative colour (layer off) or the frozen
        // flag reaches the file unchanged.
        Put(70, std::to_string(layer.flags));
        Put(62, std::to_string(layer.color));
        Put(6, "CONTINUOUS");
    }
    void WriteBlock(const BlockData& block)
    {
        Put(0, "BLOCK");
        Handle();
        Put(8, "0");
        Put(2, block.name);
        Put(70, std::to_string(block.flags));
        PutReal(10, block.baseX);
        PutReal(20, block.baseY);
        PutReal(30, 0);
        // Groups 3 and 1 are written for every block; for a block that is not an external
        // reference, group 1 is empty.
        Put(3, block.name);
        Put(1, block.xrefPath);
        for (const auto& entity : block.entities)
            WriteEntity(entity);
        Put(0, "ENDBLK");
        // Outside R12, ENDBLK takes a handle of its own, so each block uses two.
        Handle();
        Put(8, "0");
    }
    void WriteEntity(const CDxfEntity& entity)
    {
        Put(0, entity.Type());
        // A handle the test set with group 5 is used in place of a generated one. It is then
        // written among the entity's groups, in their given order.
        if (!entity.HasGroup(5))
            Handle();
        for (const auto& [code, value] : entity.Groups())
            Put(code, value);
    }

    DxfVersion m_version;
    bool m_hasExtents = false;
    double m_extents[4] = {0, 0, 0, 0};
    std::vector<VariableData> m_variables;
    std::vector<LayerEntryData> m_layers;
    std::vector<std::pair<std::string, std::string>> m_styles;
    std::vector<BlockData> m_blocks;
    std::vector<CDxfEntity> m_entities, m_objects;
    std::string m_out;
    // The next handle to hand out; each Text() call resets it.
    unsigned m_nextHandle = 0x100;
};
