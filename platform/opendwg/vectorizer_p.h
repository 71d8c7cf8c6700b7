#pragma once

// The generator: walks entities, expands INSERTs and dimensions under their
// transforms, turns every entity into figures (open or closed point runs)
// and filled areas in drawing coordinates, and hands them to a sink: the
// device sink of DwgGenerate, or the extents sink of load and
// DwgGetBlockExtents.

#include "drawing_p.h"

#include <string>
#include <vector>

namespace dwg
{

struct StrokedText;

// An affine map of 3-D points: rows of [x y z t].
struct Affine
{
    double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    Point3 Apply(const Point3& p) const
    {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
    Affine operator*(const Affine& o) const;
    // The largest length a unit vector of the x-y plane gets.
    double Scale() const;
    static Affine Translation(double x, double y, double z);
    static Affine RotationZ(double angle);
    static Affine Scaling(double x, double y, double z);
    // Object coordinates of an extrusion direction to drawing coordinates.
    static Affine FromExtrusion(const Point3& normal);
};

class CGeometrySink
{
public:
    virtual ~CGeometrySink() = default;
    // An entity before its strokes; the record is in block-local coordinates.
    virtual void EntityBegin(const Entity& /*entity*/) {}
    virtual void Color(int /*color*/) {}
    virtual void Figure(const std::vector<Point3>& points, bool closed) = 0;
    virtual void Fill(const std::vector<std::vector<Point3>>& loops) = 0;
    // Device units per drawing unit, for the fineness of curves; 0 for a
    // fixed fineness.
    virtual double DevicePerDrawingUnit() const { return 0; }
    // Text goes through this slot before it is stroked (the caller may copy it).
    virtual std::string TextToStroke(const std::string& text) { return text; }
    // True once the sink has taken all it may.
    virtual bool Full() const { return false; }
};

class CGenerator
{
public:
    CGenerator(const Drawing& drawing, CGeometrySink& sink);

    // The entity section (both spaces) in file order; false when a limit cut
    // the pass short (Message says which).
    bool GenerateEntitySection();
    // One space's entities, or one block's alone with its BLOCK and ENDBLK
    // reported (report false: only its entities are drawn).
    bool GenerateList(const std::vector<size_t>& entities);
    bool GenerateBlock(size_t block, bool report);

    const std::string& Message() const { return m_message; }
    int64_t EntitiesReported() const { return m_reported; }

private:
    struct Level
    {
        Affine transform;
        int byBlockColor = 7;
        size_t block = kNone;
    };

    bool Stopped() const { return m_stopped; }
    bool Report(const Entity& e);
    void Walk(size_t index, const Level& level);
    bool Expandable(const Entity& e, size_t block);
    void Expand(size_t block, const Affine& placement, const Level& level, int color);
    void WalkBlock(const Level& level, bool report);
    void Draw(const Entity& e, const Level& level, int color);
    void DrawPolyline(const Entity& e, const Affine& m);
    void DrawText(const Entity& e, const Affine& m);
    void DrawMText(const Entity& e, const Affine& m);
    void Tessellate(const Curve& curve, const Affine& m, std::vector<Point3>& out);
    void Arc(const Point3& centre, const Point3& xAxis, const Point3& yAxis, double start, double sweep,
             const Affine& m, std::vector<Point3>& out);
    void Bulge(const Vertex& a, const Vertex& b, const Affine& m, std::vector<Point3>& out);
    void Spline(const Curve& curve, const Affine& m, std::vector<Point3>& out);
    void Emit(const std::vector<Point3>& points, bool closed);
    void StrokeGlyphs(const StrokedText& glyphs, const Affine& place, double sx, double sy, double shear,
                      double dx, double dy);
    int Segments(double radius, double sweep, const Affine& m) const;
    void Stop(const std::string& message);

    const Drawing& m_drawing;
    CGeometrySink& m_sink;
    std::vector<size_t> m_expanding; // blocks being expanded
    std::vector<Point3> m_points;    // the figure Draw builds
    int64_t m_reported = 0;
    bool m_stopped = false;
    std::string m_message;
};

} // namespace dwg
