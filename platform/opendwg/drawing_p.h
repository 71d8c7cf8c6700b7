#pragma once

// The drawing in memory, as the DXF reader builds it and the walks and the
// vectorizer read it. Headers and records are kept in the toolkit's byte
// layout (opendwg.h); what a record cannot hold (vertices, loops, knots, the
// whole text) sits beside it.

#include "opendwg.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace dwg
{

struct Point3
{
    double x = 0, y = 0, z = 0;
};

// A byte record read and written through memcpy: fields are unaligned. A
// record may keep fewer bytes than its full size; the rest reads as zero.
class CRecord
{
public:
    explicit CRecord(size_t size = 0) : m_bytes(size, 0) {}
    CRecord(const void* bytes, size_t size)
        : m_bytes(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size)
    {
    }

    template <class T>
    T Get(size_t offset) const
    {
        T value{};
        if (offset + sizeof(T) <= m_bytes.size())
            std::memcpy(&value, m_bytes.data() + offset, sizeof(T));
        return value;
    }
    template <class T>
    void Set(size_t offset, T value)
    {
        Grow(offset + sizeof(T));
        std::memcpy(m_bytes.data() + offset, &value, sizeof(T));
    }
    Point3 GetPoint(size_t offset) const { return {Get<double>(offset), Get<double>(offset + 8), Get<double>(offset + 16)}; }
    void SetPoint(size_t offset, const Point3& p)
    {
        Set(offset, p.x);
        Set(offset + 8, p.y);
        Set(offset + 16, p.z);
    }
    // The caller has checked that text fits its field, terminator included.
    void SetString(size_t offset, const std::string& text)
    {
        Grow(offset + text.size() + 1);
        std::memcpy(m_bytes.data() + offset, text.data(), text.size());
        m_bytes[offset + text.size()] = 0;
    }
    std::string GetString(size_t offset, size_t capacity) const
    {
        std::string out;
        for (size_t i = offset; i < offset + capacity && i < m_bytes.size() && m_bytes[i]; ++i)
            out += char(m_bytes[i]);
        return out;
    }
    // Copies the record into a buffer of the full size, zero-padded.
    void CopyTo(void* destination, size_t fullSize) const
    {
        size_t n = std::min(fullSize, m_bytes.size());
        if (n)
            std::memcpy(destination, m_bytes.data(), n);
        std::memset(static_cast<char*>(destination) + n, 0, fullSize - n);
    }
    size_t Size() const { return m_bytes.size(); }
    void Reserve(size_t size) { m_bytes.reserve(size); }

private:
    void Grow(size_t size)
    {
        if (m_bytes.size() < size)
            m_bytes.resize(size, 0);
    }
    std::vector<uint8_t> m_bytes;
};

struct Vertex
{
    double x = 0, y = 0, z = 0, bulge = 0;
};

// One piece of an outline: a polyline with bulges, a circular or elliptic
// arc, or a B-spline.
struct Curve
{
    enum Kind
    {
        kPolyline,
        kArc,
        kEllipticArc,
        kSpline,
    } kind = kPolyline;
    std::vector<Vertex> vertices; // polyline, or spline fit points when it has no control points
    bool closed = false;
    Point3 centre, major;         // arcs; major is relative to the centre
    double radius = 0, ratio = 1, start = 0, end = 0;
    bool counterClockwise = true;
    int degree = 3;
    std::vector<Point3> control;
    std::vector<double> knots, weights;
};

// A closed or open run of curves drawn as one figure (a hatch loop, a
// polyline, a spline).
struct Path
{
    std::vector<Curve> curves;
    bool closed = false;
};

constexpr size_t kNone = size_t(-1);

struct Entity
{
    CRecord header{kDwgEntityHeaderSize};
    CRecord record;
    std::string typeName;
    std::string layerName, styleName, blockName;
    std::string text;             // TEXT kinds: the whole string (MTEXT without formatting)
    std::vector<Path> paths;      // LWPOLYLINE, SPLINE, HATCH, LEADER
    size_t childBegin = 0, childEnd = 0; // POLYLINE vertices, INSERT attributes (entity indices)
    size_t block = kNone;         // INSERT, DIMENSION: the block drawn
    int line = 0;

    int Type() const { return header.Get<int16_t>(kDwgEntityType); }
    uint64_t Handle() const { return header.Get<uint64_t>(kDwgEntityHandle); }
};

struct Block
{
    CRecord header{kDwgBlockHeaderSize};
    std::string name;
    std::vector<size_t> entities; // between its BLOCK and ENDBLK, in file order
    size_t begin = kNone, end = kNone; // its BLOCK and ENDBLK entities
    int line = 0;

    uint64_t Handle() const { return header.Get<uint64_t>(kDwgBlockHandle); }
};

struct Layer
{
    std::string name;
    uint64_t handle = 0;
    int color = 7;
    int flags = 0;
    bool Frozen() const { return (flags & 1) != 0; }
};

struct Style
{
    std::string name;
    uint64_t handle = 0;
    std::string fontFile, faceName;
    double height = 0, widthFactor = 1, oblique = 0;
};

enum class HandleKind
{
    kBlockHeader,
    kEntityList,
    kEntity,
    kLayer,
    kStyle,
    kOther,
};

struct HandleTarget
{
    HandleKind kind;
    size_t index;
};

class CTextCache;

struct Drawing
{
    Drawing();
    ~Drawing();

    uint64_t serial = 0;
    std::string path;
    CRecord header{kDwgHeaderSize};
    bool extentsStored = false;
    bool isR12 = false;
    std::vector<Block> blocks;
    std::vector<Entity> entities;
    std::vector<Layer> layers;
    std::vector<Style> styles;
    std::vector<size_t> entitySection; // top-level entities, both spaces, in file order
    std::vector<size_t> viewports;     // VIEWPORT entities of the entity section
    std::unordered_map<uint64_t, HandleTarget> handles;
    std::unordered_map<uint64_t, std::vector<uint8_t>> blobs;
    size_t modelSpace = kNone, paperSpace = kNone;
    int imageClass = 0, drawableClass = 0;
    std::unique_ptr<CTextCache> textCache;

    // The index of what a handle names when it is of that kind, else kNone.
    size_t Index(uint64_t handle, HandleKind kind) const;
    const Block* BlockByHandle(uint64_t handle) const;
    const Layer* LayerByHandle(uint64_t handle) const;
    const Style* StyleByHandle(uint64_t handle) const;
};

// The reader: fills a drawing from DXF bytes; false with a message naming
// the line on failure.
struct LoadOptions
{
    bool readEntities = true;
    bool computeExtents = true;
};
bool ReadDxf(const std::string& bytes, const LoadOptions& options, Drawing& drawing, std::string& message);

// Why a file cannot be read as ASCII DXF ("" when it may be): DWG, binary DXF.
std::string RefusedFormat(const std::string& bytes);

// Reads a whole file within kDwgMaxFileBytes; false with a message.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& message);

// Computes the extents of one space's geometry (model when paper is false);
// false when it draws nothing.
bool SpaceExtents(const Drawing& drawing, bool paper, double extents[4]);

// The process-wide last message.
void SetMessage(const std::string& message);

} // namespace dwg
