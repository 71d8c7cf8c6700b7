/*
 * Generates the geometry of a drawing. CGenerator walks entity indices, reports each entity to a
 * CGeometrySink, sets its colour and turns it into point lists sent as figures or fills. Inserts
 * and dimensions expand into their blocks by composing Affine transforms level by level.
 * m_expanding holds the chain of blocks being walked, so self-insertion and too deep nesting are
 * refused. Curves are flattened into segments sized from the sink's device scale, and text is
 * drawn as glyph outlines from the drawing's text cache. Generation stops, keeping its first
 * message, once the entity budget is spent.
 */
#include "vectorizer_p.h"

#include "dwg_standin.h"
#include "text_codes.h"
#include "text_stroker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace dwg
{

namespace
{

constexpr double kPi = 3.14159265358979323846;

// One figure (a hatch loop, a polyline) holds at most this many points; a
// longer one is cut there.
constexpr size_t kMaxFigurePoints = size_t(1) << 20;

// The cosines and sines of the points of the last arcs drawn, by their start,
// sweep and number of segments: a symbol library asks for the same circles
// and arcs again and again, and every point costs a sine and a cosine. The
// same angles give the same values, so a kept table changes no point.
struct CArcAngles
{
    // segments of -1 marks a slot never filled; no request matches it because Arc asks only for 1
    // to 4096 segments.
    double start = 0, sweep = 0;
    int segments = -1;
    std::vector<double> values; // cosine and sine of each point
};

// Compares representations rather than values, so a kept table is reused only for exactly the same
// doubles; 0.0 and -0.0 count as different.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const std::vector<double>& ArcAngles(double start, double sweep, int segments)
{
    // Sixteen slots per thread, refilled in round-robin order on a miss. A returned reference
    // stays valid only until sixteen further misses on the same thread, so it must be used before
    // many more requests.
    thread_local std::array<CArcAngles, 16> kept;
    thread_local size_t next = 0;
    for (const CArcAngles& k : kept)
        if (k.segments == segments && SameBits(k.start, start) && SameBits(k.sweep, sweep))
            return k.values;
    CArcAngles& k = kept[next++ % kept.size()];
    k.start = start;
    k.sweep = sweep;
    k.segments = segments;
    // Holds 2 * (segments + 1) values, cosine and sine interleaved for points 0 to segments
    // inclusive; start 0, sweep pi and 2 segments give the angles 0, pi/2 and pi.
    k.values.resize(2 * (size_t(segments) + 1));
    for (int i = 0; i <= segments; ++i)
    {
        double a = start + sweep * i / segments;
        k.values[2 * size_t(i)] = std::cos(a);
        k.values[2 * size_t(i) + 1] = std::sin(a);
    }
    return k.values;
}

Point3 Cross(const Point3& a, const Point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Length(const Point3& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

Point3 Normalized(const Point3& a)
{
    double l = Length(a);
    // Zero, infinite or NaN lengths give the zero vector, which callers test with Length to fall
    // back.
    return l > 0 && std::isfinite(l) ? Point3{a.x / l, a.y / l, a.z / l} : Point3{0, 0, 0};
}

Point3 Add(const Point3& a, const Point3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Point3 Sub(const Point3& a, const Point3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Point3 Times(const Point3& a, double k)
{
    return {a.x * k, a.y * k, a.z * k};
}

} // namespace

// The product as 4x4 matrices with an implicit last row 0 0 0 1. The linear parts multiply, and
// the translation becomes this linear part applied to o's translation plus this translation, so
// o's transform is the inner one.
Affine Affine::operator*(const Affine& o) const
{
    Affine r;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            double v = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
            if (j == 3)
                v += m[i][3];
            r.m[i][j] = v;
        }
    }
    return r;
}

// The larger of the lengths the x and y unit vectors take in the xy plane; z is ignored. A
// non-finite result gives 0.
double Affine::Scale() const
{
    double a = std::hypot(m[0][0], m[1][0]), b = std::hypot(m[0][1], m[1][1]);
    double s = std::max(a, b);
    return std::isfinite(s) ? s : 0;
}

Affine Affine::Translation(double x, double y, double z)
{
    Affine a;
    a.m[0][3] = x;
    a.m[1][3] = y;
    a.m[2][3] = z;
    return a;
}

Affine Affine::RotationZ(double angle)
{
    Affine a;
    double c = std::cos(angle), s = std::sin(angle);
    a.m[0][0] = c;
    a.m[0][1] = -s;
    a.m[1][0] = s;
    a.m[1][1] = c;
    return a;
}

Affine Affine::Scaling(double x, double y, double z)
{
    Affine a;
    a.m[0][0] = x;
    a.m[1][1] = y;
    a.m[2][2] = z;
    return a;
}

// Builds the object-to-world rotation whose columns are the derived x axis, the y axis and the
// unit normal.
Affine Affine::FromExtrusion(const Point3& extrusion)
{
    // The usual cases: no extrusion, or one straight up, whose normal is
    // exactly (0, 0, 1).
    if (extrusion.x == 0 && extrusion.y == 0 && (extrusion.z == 0 || (extrusion.z > 1e-150 && extrusion.z < 1e150)))
        return Affine();
    Point3 n = Normalized(extrusion);
    // A zero or non-finite extrusion normalises to zero and falls back to the default transform.
    if (Length(n) == 0 || (n.x == 0 && n.y == 0 && n.z == 1))
        return Affine();
    // The arbitrary axis rule.
    Point3 ax = std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64 ? Cross({0, 1, 0}, n) : Cross({0, 0, 1}, n);
    ax = Normalized(ax);
    Point3 ay = Normalized(Cross(n, ax));
    Affine a;
    a.m[0][0] = ax.x, a.m[0][1] = ay.x, a.m[0][2] = n.x;
    a.m[1][0] = ax.y, a.m[1][1] = ay.y, a.m[1][2] = n.y;
    a.m[2][0] = ax.z, a.m[2][1] = ay.z, a.m[2][2] = n.z;
    return a;
}

CGenerator::CGenerator(const Drawing& drawing, CGeometrySink& sink) : m_drawing(drawing), m_sink(sink) {}

void CGenerator::Stop(const std::string& message)
{
    // The first stop replaces any message already set; later stops change nothing, and m_stopped
    // stays latched.
    if (!m_stopped)
        m_message = message;
    m_stopped = true;
}

// Every reported entity counts against kDwgEntityBudget, including block begin and end markers and
// attributes. The entity that would exceed the budget is not reported and stops generation.
bool CGenerator::Report(const Entity& e)
{
    if (m_stopped)
        return false;
    if (m_reported >= kDwgEntityBudget)
    {
        Stop("the drawing expands to more than " + std::to_string(kDwgEntityBudget) +
             " entities; generation stopped there");
        return false;
    }
    ++m_reported;
    m_sink.EntityBegin(e);
    return true;
}

bool CGenerator::GenerateEntitySection()
{
    return GenerateList(m_drawing.entitySection);
}

bool CGenerator::GenerateList(const std::vector<size_t>& entities)
{
    // The top level carries the default transform and by-block colour of Level.
    Level top;
    for (size_t index : entities)
    {
        if (m_stopped)
            break;
        Walk(index, top);
    }
    return !m_stopped;
}

bool CGenerator::GenerateBlock(size_t block, bool report)
{
    // An index beyond the block table gives false without touching the sink.
    if (block >= m_drawing.blocks.size())
        return false;
    Level level;
    level.block = block;
    WalkBlock(level, report);
    return !m_stopped;
}

void CGenerator::WalkBlock(const Level& level, bool report)
{
    const Block& b = m_drawing.blocks[level.block];
    // With report set, the block's begin and end entities bracket its contents; when the begin
    // cannot be reported nothing is pushed.
    if (report && !Report(m_drawing.entities[b.begin]))
        return;
    // The block stays on m_expanding while its children are walked, so Expandable sees the chain
    // in progress. The pop keeps the stack balanced even when generation stops midway.
    m_expanding.push_back(level.block);
    for (size_t index : b.entities)
    {
        if (m_stopped)
            break;
        Walk(index, level);
    }
    m_expanding.pop_back();
    if (report)
        Report(m_drawing.entities[b.end]);
}

void CGenerator::Walk(size_t index, const Level& level)
{
    const Entity& e = m_drawing.entities[index];
    int type = e.Type();
    // Vertices, attributes and sequence ends come with their owners.
    if (type == kDwgVertex || type == kDwgAttribute || type == kDwgSequenceEnd)
        return;
    // Entities flagged as skipped produce nothing, not even a report.
    if (e.header.Get<uint8_t>(kDwgEntityFlags) & kDwgEntitySkipped)
        return;
    if (!Report(e))
        return;
    // Colour 0 takes the by-block colour inherited from the enclosing insert.
    int color = e.header.Get<int16_t>(kDwgEntityColor);
    if (color == 0)
        color = level.byBlockColor;
    m_sink.Color(color);

    const CRecord& r = e.record;
    if (type == kDwgInsert)
    {
        Affine ocs = Affine::FromExtrusion(e.header.GetPoint(kDwgEntityExtrusion));
        // Zero or negative row and column counts still give one copy.
        int columns = std::max<int>(1, r.Get<int16_t>(kDwgInsertColumns));
        int rows = std::max<int>(1, r.Get<int16_t>(kDwgInsertRows));
        Point3 ins = r.GetPoint(kDwgInsertPoint);
        const Block& block = m_drawing.blocks[e.block];
        Point3 base = {block.header.Get<double>(kDwgBlockBase), block.header.Get<double>(kDwgBlockBase + 8),
                       block.header.Get<double>(kDwgBlockBaseZ)};
        // The block's points are transformed in this order: subtract the base point, scale, offset
        // to the array cell, rotate, move to the insertion point, then apply OCS and parent. With
        // 2 columns, spacing 10 and rotation 90 degrees, the second copy lands 10 units up the
        // parent's y axis.
        Affine scale = Affine::Scaling(r.Get<double>(kDwgInsertScale), r.Get<double>(kDwgInsertScale + 8),
                                       r.Get<double>(kDwgInsertScale + 16)) *
                       Affine::Translation(-base.x, -base.y, -base.z);
        Affine turn = level.transform * ocs * Affine::Translation(ins.x, ins.y, ins.z) *
                      Affine::RotationZ(r.Get<double>(kDwgInsertRotation));
        // A refused expansion skips only the block's contents; the insert's attributes below still
        // draw.
        bool expandable = Expandable(e, e.block);
        for (int row = 0; expandable && row < rows && !m_stopped; ++row)
        {
            for (int column = 0; column < columns && !m_stopped; ++column)
            {
                Affine cell = Affine::Translation(column * r.Get<double>(kDwgInsertColumnSpacing),
                                                  row * r.Get<double>(kDwgInsertRowSpacing), 0);
                Expand(e.block, turn * cell * scale, level, color);
            }
        }
        // Attributes stand in the insert's own space.
        for (size_t child = e.childBegin; child < e.childEnd && !m_stopped; ++child)
        {
            const Entity& attribute = m_drawing.entities[child];
            if (attribute.Type() != kDwgAttribute || (attribute.header.Get<uint8_t>(kDwgEntityFlags) & kDwgEntitySkipped))
                continue;
            // Hidden attributes still count as reported, and the colour sent to the sink resolves
            // 0 to the by-block colour.
            if (!Report(attribute))
                return;
            int attributeColor = attribute.header.Get<int16_t>(kDwgEntityColor);
            m_sink.Color(attributeColor == 0 ? level.byBlockColor : attributeColor);
            // Flag 1: invisible attribute.
            if (!(attribute.record.Get<int16_t>(kDwgTextAttributeFlags) & 1))
                Draw(attribute, level, attributeColor);
        }
        return;
    }
    if (type == kDwgDimension)
    {
        // A dimension draws through its block, placed with only the parent transform and the
        // extrusion; without a block nothing is drawn.
        if (e.block != kNone && Expandable(e, e.block))
            Expand(e.block, level.transform * Affine::FromExtrusion(e.header.GetPoint(kDwgEntityExtrusion)), level,
                   color);
        return;
    }
    Draw(e, level, color);
}

// A refusal records a message, with the entity's source line, only if none is set yet, and does
// not stop generation.
bool CGenerator::Expandable(const Entity& e, size_t block)
{
    if (std::find(m_expanding.begin(), m_expanding.end(), block) != m_expanding.end())
    {
        if (m_message.empty())
            m_message = "line " + std::to_string(e.line) + ": block \"" + m_drawing.blocks[block].name +
                        "\" inserts itself; the insertion is left out";
        return false;
    }
    // Depth counts the blocks currently being expanded, so kDwgMaxInsertDepth nested expansions
    // are accepted and the next one is refused.
    if (int(m_expanding.size()) >= kDwgMaxInsertDepth)
    {
        if (m_message.empty())
            m_message = "line " + std::to_string(e.line) + ": blocks nest deeper than " +
                        std::to_string(kDwgMaxInsertDepth) + "; the deeper ones are left out";
        return false;
    }
    return true;
}

void CGenerator::Expand(size_t block, const Affine& placement, const Level& level, int color)
{
    Level inner;
    inner.transform = placement;
    // Colours 0 and 256 pass the outer by-block colour down. Any other colour of the insert
    // becomes the by-block colour of its contents, so an insert of colour 1 makes its colour-0
    // children draw in 1.
    inner.byBlockColor = color == 256 || color == 0 ? level.byBlockColor : color;
    inner.block = block;
    WalkBlock(inner, true);
}

int CGenerator::Segments(double radius, double sweep, const Affine& m) const
{
    sweep = std::fabs(sweep);
    if (!std::isfinite(sweep) || !std::isfinite(radius))
        return 1;
    // The count lies between fewest (one segment per 45 degrees) and most (one per 2*pi/1024
    // radians), with 64 per full circle when the sink gives no device scale. A full circle gets 8
    // to 1024 segments.
    int fewest = std::max(1, int(std::ceil(sweep / (kPi / 4))));
    int most = std::max(fewest, int(std::ceil(sweep / (2 * kPi / 1024))));
    double scale = m_sink.DevicePerDrawingUnit();
    if (scale <= 0)
        return std::clamp(int(std::ceil(sweep / (2 * kPi / 64))), fewest, most);
    double deviceRadius = std::fabs(radius) * m.Scale() * scale;
    // A device radius of at most one unit gets the fewest segments; !(x > 1) also catches NaN.
    if (!(deviceRadius > 1))
        return fewest;
    // Chords at most half a device unit from the curve.
    double step = 2 * std::acos(1 - 0.5 / deviceRadius);
    if (!(step > 0))
        return most;
    // A chord spanning angle step sags radius*(1 - cos(step/2)) = 0.5. A device radius of 100
    // gives step ≈ 0.2 rad, so a full circle takes ceil(6.283 / 0.2) = 32 segments.
    double n = std::ceil(sweep / step);
    return n >= most ? most : std::max(fewest, int(n));
}

void CGenerator::Arc(const Point3& centre, const Point3& xAxis, const Point3& yAxis, double start, double sweep,
                     const Affine& m, std::vector<Point3>& out)
{
    // The larger axis length sizes the segments, so an ellipse is flattened for its major radius.
    double radius = std::max(Length(xAxis), Length(yAxis));
    int n = Segments(radius, sweep, m);
    // Arcs of the usual number of segments take their angles' values from
    // the kept tables.
    const std::vector<double>* angles = n >= 1 && n <= 4096 ? &ArcAngles(start, sweep, n) : nullptr;
    // kMaxFigurePoints limits the whole output vector, not just this arc's points.
    for (int i = 0; i <= n && out.size() < kMaxFigurePoints; ++i)
    {
        double cosine, sine;
        if (angles)
        {
            cosine = (*angles)[2 * size_t(i)];
            sine = (*angles)[2 * size_t(i) + 1];
        }
        else
        {
            double a = start + sweep * i / n;
            cosine = std::cos(a);
            sine = std::sin(a);
        }
        Point3 p = Add(centre, Add(Times(xAxis, cosine), Times(yAxis, sine)));
        Point3 q = m.Apply(p);
        // The first point is skipped when it equals the last point already in out, so consecutive
        // curves of one path join without a doubled vertex.
        if (i == 0 && !out.empty())
        {
            const Point3& last = out.back();
            if (last.x == q.x && last.y == q.y && last.z == q.z)
                continue;
        }
        out.push_back(q);
    }
}

// Appends only the points after a, which must already be in out. A zero bulge, or a zero or
// non-finite chord, gives a straight segment to b.
void CGenerator::Bulge(const Vertex& a, const Vertex& b, const Affine& m, std::vector<Point3>& out)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double chord = std::hypot(dx, dy);
    if (a.bulge == 0 || chord == 0 || !std::isfinite(chord))
    {
        Point3 p = m.Apply({b.x, b.y, b.z});
        out.push_back(p);
        return;
    }
    // Bulge is the tangent of a quarter of the sweep, positive counterclockwise, and the clamp
    // keeps offset finite. With a = (0,0), b = (2,0) and bulge 1: sweep pi, offset 0, centre
    // (1,0), radius 1 and start angle pi, so the half circle runs through (1,-1) to (2,0).
    double bulge = std::clamp(a.bulge, -1e6, 1e6);
    double sweep = 4 * std::atan(bulge);
    // offset times the chord vector turned 90 degrees counterclockwise leads from the chord's
    // midpoint to the centre.
    double offset = (1 - bulge * bulge) / (4 * bulge);
    Point3 centre = {(a.x + b.x) / 2 - dy * offset, (a.y + b.y) / 2 + dx * offset, a.z};
    double radius = std::hypot(a.x - centre.x, a.y - centre.y);
    double start = std::atan2(a.y - centre.y, a.x - centre.x);
    // The arc takes a's z, so the bulged segment lies in a's plane.
    Arc(centre, {radius, 0, 0}, {0, radius, 0}, start, sweep, m, out);
}

void CGenerator::Spline(const Curve& curve, const Affine& m, std::vector<Point3>& out)
{
    const std::vector<Point3>& control = curve.control;
    size_t n = control.size();
    int degree = curve.degree;
    const std::vector<double>& knots = curve.knots;
    // Requires n + degree + 1 sorted knots and a non-empty range knots[degree] < knots[n]. Weights
    // count only when there is one per control point, and then all must be positive.
    bool valid = degree >= 1 && degree <= 25 && n > size_t(degree) && knots.size() == n + size_t(degree) + 1 &&
                 std::is_sorted(knots.begin(), knots.end()) && knots[size_t(degree)] < knots[n];
    bool rational = curve.weights.size() == n;
    for (size_t i = 0; valid && rational && i < n; ++i)
        valid = curve.weights[i] > 0;
    if (!valid)
    {
        // Without usable knots: the control polygon, else the fit points.
        if (n >= 1)
        {
            for (const Point3& p : control)
                out.push_back(m.Apply(p));
        }
        else
        {
            for (const Vertex& v : curve.vertices)
                out.push_back(m.Apply({v.x, v.y, v.z}));
        }
        return;
    }
    double t0 = knots[size_t(degree)], t1 = knots[n];
    // Eight samples per control point, limited to 8 through 1024, plus the end point.
    int samples = int(std::clamp<size_t>(n * 8, 8, 1024));
    std::vector<Point3> d(size_t(degree) + 1);
    std::vector<double> w(size_t(degree) + 1);
    for (int s = 0; s <= samples && out.size() < kMaxFigurePoints; ++s)
    {
        // The last sample uses t1 exactly, so rounding cannot fall short of the curve's end.
        double t = s == samples ? t1 : t0 + (t1 - t0) * s / samples;
        // The span holding t.
        auto above = std::upper_bound(knots.begin() + degree, knots.begin() + long(n), t);
        // upper_bound over knots[degree..n) finds the span, and the min keeps t = t1 in the last
        // span n - 1. With degree 3 and knots 0,0,0,0,1,1,1,1, t = 1 gives above at index 4, so k
        // = 3.
        size_t k = std::min(size_t(above - knots.begin()), n) - 1;
        // de Boor, in homogeneous coordinates for rational splines.
        for (int j = 0; j <= degree; ++j)
        {
            // d and w start as the degree + 1 control points of span k, premultiplied by their
            // weights.
            size_t i = k - size_t(degree) + size_t(j);
            double weight = rational ? curve.weights[i] : 1.0;
            d[size_t(j)] = Times(control[i], weight);
            w[size_t(j)] = weight;
        }
        for (int r = 1; r <= degree; ++r)
        {
            for (int j = degree; j >= r; --j)
            {
                size_t i = k - size_t(degree) + size_t(j);
                double span = knots[i + size_t(degree) - size_t(r) + 1] - knots[i];
                // A zero-length knot span contributes alpha 0 rather than dividing by zero.
                double alpha = span > 0 ? (t - knots[i]) / span : 0;
                d[size_t(j)] = Add(Times(d[size_t(j) - 1], 1 - alpha), Times(d[size_t(j)], alpha));
                w[size_t(j)] = w[size_t(j) - 1] * (1 - alpha) + w[size_t(j)] * alpha;
            }
        }
        // Dividing by the final weight leaves homogeneous coordinates; for a non-rational spline
        // that weight is 1.
        Point3 p = w[size_t(degree)] != 0 ? Times(d[size_t(degree)], 1 / w[size_t(degree)]) : d[size_t(degree)];
        out.push_back(m.Apply(p));
    }
}

void CGenerator::Tessellate(const Curve& curve, const Affine& m, std::vector<Point3>& out)
{
    switch (curve.kind)
    {
        case Curve::kPolyline: {
            const std::vector<Vertex>& v = curve.vertices;
            if (v.empty())
                return;
            Point3 first = m.Apply({v[0].x, v[0].y, v[0].z});
            // The first vertex is added unless it repeats the last point already there, which
            // joins the edges of one boundary path.
            if (out.empty() || out.back().x != first.x || out.back().y != first.y || out.back().z != first.z)
                out.push_back(first);
            for (size_t i = 0; i + 1 < v.size() && out.size() < kMaxFigurePoints; ++i)
                Bulge(v[i], v[i + 1], m, out);
            // A straight closing edge is left to the figure's closed flag; only a bulged closing
            // edge is tessellated here.
            if (curve.closed && v.size() > 1 && v.back().bulge != 0)
                Bulge(v.back(), v.front(), m, out);
            break;
        }
        case Curve::kArc:
        case Curve::kEllipticArc: {
            double start = curve.start, end = curve.end;
            // Clockwise arcs negate both angles and the sweep: start 0 and end pi/2 clockwise
            // become start 0 with sweep -pi/2, running through -pi/4.
            if (!curve.counterClockwise)
            {
                start = -start;
                end = -end;
            }
            double sweep = curve.counterClockwise ? end - start : start - end;
            // The sweep is brought into (0, 2*pi], so equal start and end angles draw a full turn.
            sweep = std::fmod(sweep, 2 * kPi);
            if (sweep <= 0)
                sweep += 2 * kPi;
            if (!curve.counterClockwise)
                sweep = -sweep;
            Point3 x = {curve.radius, 0, 0}, y = {0, curve.radius, 0};
            if (curve.kind == Curve::kEllipticArc)
            {
                x = curve.major;
                // The minor axis is the major axis turned 90 degrees counterclockwise in the xy
                // plane and scaled by ratio.
                y = {-curve.major.y * curve.ratio, curve.major.x * curve.ratio, 0};
            }
            Arc(curve.centre, x, y, start, sweep, m, out);
            break;
        }
        case Curve::kSpline:
            Spline(curve, m, out);
            break;
    }
}

void CGenerator::Emit(const std::vector<Point3>& points, bool closed)
{
    // Empty point lists are never sent, and nothing more is sent once the sink reports itself
    // full.
    if (!points.empty() && !m_sink.Full())
        m_sink.Figure(points, closed);
}

void CGenerator::DrawPolyline(const Entity& e, const Affine& m)
{
    int flags = e.record.Get<int16_t>(kDwgPolylineFlags);
    std::vector<const Entity*> vertices;
    for (size_t child = e.childBegin; child < e.childEnd; ++child)
    {
        if (m_drawing.entities[child].Type() == kDwgVertex)
            vertices.push_back(&m_drawing.entities[child]);
    }
    auto at = [](const Entity* v) { return v->record.GetPoint(kDwgVertexPoint); };
    // With flag 16, rows of N vertices are sent closed when flag 32 is set, and columns of M
    // vertices when flag 1 is set.
    if (flags & 16)
    {
        // A polygon mesh: its M x N vertices as a grid.
        int mCount = e.record.Get<int16_t>(kDwgPolylineMeshM), nCount = e.record.Get<int16_t>(kDwgPolylineMeshN);
        // The M x N grid must fit in the vertices present, or the mesh draws nothing; vertex (i,
        // j) sits at index i * N + j.
        if (mCount <= 0 || nCount <= 0 || size_t(mCount) * size_t(nCount) > vertices.size())
            return;
        for (int i = 0; i < mCount; ++i)
        {
            std::vector<Point3> row;
            for (int j = 0; j < nCount; ++j)
                row.push_back(m.Apply(at(vertices[size_t(i * nCount + j)])));
            Emit(row, (flags & 32) != 0);
        }
        for (int j = 0; j < nCount; ++j)
        {
            std::vector<Point3> column;
            for (int i = 0; i < mCount; ++i)
                column.push_back(m.Apply(at(vertices[size_t(i * nCount + j)])));
            Emit(column, (flags & 1) != 0);
        }
        return;
    }
    if (flags & 64)
    {
        // A polyface mesh: corner vertices (flag 64) then faces (flag 128 alone).
        std::vector<Point3> corners;
        for (const Entity* v : vertices)
        {
            int vertexFlags = v->record.Get<int16_t>(kDwgVertexFlags);
            if (vertexFlags & 64)
                corners.push_back(at(v));
        }
        for (const Entity* v : vertices)
        {
            int vertexFlags = v->record.Get<int16_t>(kDwgVertexFlags);
            if ((vertexFlags & 192) != 128)
                continue;
            int index[4];
            for (int k = 0; k < 4; ++k)
                index[k] = v->record.Get<int16_t>(kDwgVertexFaces + size_t(k) * 2);
            for (int k = 0; k < 4; ++k)
            {
                // Face indices are 1-based into the corners, and a fourth index of 0 closes a
                // triangle back to the first. Indices 1, 2, 3, 0 draw 1-2, 2-3 and 3-1. A negative
                // index still serves as an edge's endpoint through its absolute value.
                int from = index[k], to = index[(k + 1) % 4];
                if (to == 0)
                    to = index[0];
                // A negative index hides the edge that starts there.
                if (from <= 0 || std::abs(to) > int(corners.size()) || from > int(corners.size()) || to == 0)
                    continue;
                Emit({m.Apply(corners[size_t(from - 1)]), m.Apply(corners[size_t(std::abs(to) - 1)])}, false);
            }
        }
        return;
    }
    Curve curve;
    curve.closed = (flags & 1) != 0;
    // Without flag 8 the polyline is 2D: every vertex takes the elevation read at
    // kDwgPolylineElevation + 16 as z, bulges apply and the extrusion places it. 3D polylines keep
    // their vertex z and ignore bulges.
    bool flat = !(flags & 8);
    double elevation = e.record.Get<double>(kDwgPolylineElevation + 16);
    for (const Entity* v : vertices)
    {
        Point3 p = at(v);
        curve.vertices.push_back({p.x, p.y, flat ? elevation : p.z, flat ? v->record.Get<double>(kDwgVertexBulge) : 0});
    }
    std::vector<Point3> points;
    Tessellate(curve, flat ? m * Affine::FromExtrusion(e.header.GetPoint(kDwgEntityExtrusion)) : m, points);
    Emit(points, curve.closed);
}

void CGenerator::StrokeGlyphs(const StrokedText& glyphs, const Affine& place, double sx, double sy, double shear,
                              double dx, double dy)
{
    for (const StrokedText::Figure& figure : glyphs.figures)
    {
        std::vector<Point3> points;
        points.reserve(figure.points.size());
        for (const auto& [x, y] : figure.points)
            points.push_back(place.Apply({x * sx + y * sy * shear + dx, y * sy + dy, 0}));
        Emit(points, figure.closed);
    }
}

void CGenerator::DrawText(const Entity& e, const Affine& m)
{
    const CRecord& r = e.record;
    const Style* style = m_drawing.StyleByHandle(e.header.Get<uint64_t>(kDwgEntityStyle));
    double height = r.Get<double>(kDwgTextHeight);
    // A zero or invalid height falls back to the style's height; with neither, or with empty text,
    // nothing is drawn.
    if (!(height > 0))
        height = style && style->height > 0 ? style->height : 0;
    if (!(height > 0) || e.text.empty())
        return;
    // The sink converts the text first, and the %% control codes are expanded on its result.
    std::string text = ExpandTextControlCodes(m_sink.TextToStroke(e.text));
    if (!m_drawing.textCache)
        return;
    const StrokedText& glyphs = m_drawing.textCache->Stroke(FaceForStyle(style), text);
    double widthFactor = r.Get<double>(kDwgTextWidthFactor);
    if (!(widthFactor > 0))
        widthFactor = 1;
    // Maps the face's cap height to the text height: height 2.5 and a cap height of 360 font units
    // give a scale of about 0.00694.
    double scale = height / glyphs.capHeight;
    double rotation = r.Get<double>(kDwgTextRotation);
    int horizontal = r.Get<int16_t>(kDwgTextHorizontal), vertical = r.Get<int16_t>(kDwgTextVertical);
    int generation = r.Get<int16_t>(kDwgTextGeneration);
    Point3 first = r.GetPoint(kDwgTextInsertion), second = r.GetPoint(kDwgTextAlignment);
    // The first point anchors only when both justification values are 0; any other justification
    // uses the second point.
    Point3 anchor = horizontal == 0 && vertical == 0 ? first : second;
    double sx = scale * widthFactor, sy = scale;
    double width = glyphs.advance * sx;
    double dx = 0, dy = 0;
    // Horizontal 3 and 5 with vertical 0 fit the text between the two points and take its angle
    // from them; 3 scales both axes, 5 only the width. Points 10 apart and a natural width of 5
    // give k = 2.
    if ((horizontal == 3 || horizontal == 5) && vertical == 0)
    {
        double length = std::hypot(second.x - first.x, second.y - first.y);
        anchor = first;
        if (length > 0 && width > 0)
        {
            rotation = std::atan2(second.y - first.y, second.x - first.x);
            double k = length / width;
            sx *= k;
            if (horizontal == 3)
                sy *= k;
        }
    }
    else
    {
        double fullWidth = width;
        // Otherwise horizontal 1 and 4 centre the text and 2 right-aligns it. 4 also centres
        // vertically, while vertical 1, 2 and 3 raise the text by the descent, centre it or hang
        // it from the top.
        dx = horizontal == 1 || horizontal == 4 ? -fullWidth / 2 : horizontal == 2 ? -fullWidth : 0;
        if (horizontal == 4)
            dy = -height / 2;
        else if (vertical == 1)
            dy = glyphs.descent * sy;
        else if (vertical == 2)
            dy = -height / 2;
        else if (vertical == 3)
            dy = -height;
    }
    // Generation bit 2 mirrors x and bit 4 mirrors y. The mirror acts first, in the text's own
    // frame, before rotation and the move to the anchor.
    Affine mirror = Affine::Scaling((generation & 2) ? -1 : 1, (generation & 4) ? -1 : 1, 1);
    Affine place = m * Affine::FromExtrusion(e.header.GetPoint(kDwgEntityExtrusion)) *
                   Affine::Translation(anchor.x, anchor.y, anchor.z) * Affine::RotationZ(rotation) * mirror;
    // The oblique angle becomes a shear factor through its tangent.
    StrokeGlyphs(glyphs, place, sx, sy, std::tan(r.Get<double>(kDwgTextOblique)), dx, dy);
}

void CGenerator::DrawMText(const Entity& e, const Affine& m)
{
    const CRecord& r = e.record;
    const Style* style = m_drawing.StyleByHandle(e.header.Get<uint64_t>(kDwgEntityStyle));
    double height = r.Get<double>(kDwgTextHeight);
    if (!(height > 0) || e.text.empty() || !m_drawing.textCache)
        return;
    std::string text = m_sink.TextToStroke(e.text);
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;)
    {
        // Lines split at every line feed; consecutive line feeds give empty lines that keep their
        // spacing but draw nothing.
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The line spacing factor is read from the record's kDwgTextOblique slot; a zero or invalid
    // value means 1.
    double spacingFactor = r.Get<double>(kDwgTextOblique);
    if (!(spacingFactor > 0))
        spacingFactor = 1;
    // Baselines are 5/3 of the height apart: height 1, factor 1 and three lines give spacing 1.667
    // and a total height of 4.333.
    double spacing = 5.0 / 3.0 * height * spacingFactor;
    int attachment = std::clamp<int>(r.Get<int16_t>(kDwgTextHorizontal), 1, 9);
    // Attachment 1 to 9 reads as rows top, middle and bottom, and columns left, centre and right;
    // 5 is column 1, row 1, centred on the insertion point both ways.
    int column = (attachment - 1) % 3, row = (attachment - 1) / 3;
    double total = height + double(lines.size() - 1) * spacing;
    double top = row == 0 ? 0 : row == 1 ? total / 2 : total;
    Point3 insertion = r.GetPoint(kDwgTextInsertion);
    Affine place = m * Affine::Translation(insertion.x, insertion.y, insertion.z) *
                   Affine::RotationZ(r.Get<double>(kDwgTextRotation));
    std::string face = FaceForStyle(style);
    for (size_t i = 0; i < lines.size() && !m_stopped; ++i)
    {
        if (lines[i].empty())
            continue;
        const StrokedText& glyphs = m_drawing.textCache->Stroke(face, lines[i]);
        double scale = height / glyphs.capHeight;
        double width = glyphs.advance * scale;
        double dx = column == 0 ? 0 : column == 1 ? -width / 2 : -width;
        // Line i's baseline sits one height below the block's top and i spacings further down.
        // With attachment 1 and the numbers above, the baselines are at -1, -2.667 and -4.333.
        double dy = top - height - double(i) * spacing;
        StrokeGlyphs(glyphs, place, scale, scale, 0, dx, dy);
    }
}

void CGenerator::Draw(const Entity& e, const Level& level, int /*color*/)
{
    const CRecord& r = e.record;
    const Affine& m = level.transform;
    // The kinds drawn in their object coordinate system ask for it.
    auto ocs = [&] { return m * Affine::FromExtrusion(e.header.GetPoint(kDwgEntityExtrusion)); };
    int type = e.Type();
    // One buffer for the figures of every entity.
    std::vector<Point3>& points = m_points;
    // Every case starts from an empty buffer; reusing m_points keeps its capacity across entities.
    points.clear();
    switch (type)
    {
        case kDwgLine:
        case kDwgLine3D:
            points.push_back(m.Apply(r.GetPoint(kDwgLineStart)));
            points.push_back(m.Apply(r.GetPoint(kDwgLineEnd)));
            Emit(points, false);
            return;
        case kDwgPoint: {
            Point3 p = m.Apply(r.GetPoint(0));
            // A point becomes a zero-length figure of two equal points.
            points.assign(2, p);
            Emit(points, false);
            return;
        }
        case kDwgCircle:
        case kDwgArc: {
            double radius = r.Get<double>(kDwgCircleRadius);
            double start = 0, sweep = 2 * kPi;
            if (type == kDwgArc)
            {
                start = r.Get<double>(kDwgArcStart);
                // Arc sweeps fall into (0, 2*pi]: a start of 350 degrees and an end of 10 degrees
                // give 20 degrees, and equal angles give a full circle.
                sweep = std::fmod(r.Get<double>(kDwgArcEnd) - start, 2 * kPi);
                if (sweep <= 0)
                    sweep += 2 * kPi;
            }
            Arc(r.GetPoint(kDwgCircleCentre), {radius, 0, 0}, {0, radius, 0}, start, sweep, ocs(), points);
            // A full circle's last point repeats its first, so it is dropped and the figure is
            // sent closed instead.
            if (type == kDwgCircle && points.size() > 1)
                points.pop_back();
            Emit(points, type == kDwgCircle);
            return;
        }
        case kDwgEllipse: {
            Point3 centre = r.GetPoint(kDwgEllipseCentre);
            Point3 major = Sub(r.GetPoint(kDwgEllipseMajorEnd), centre);
            // The ellipse is placed with m alone. The extrusion only orients the minor axis,
            // normal x major scaled by the ratio, and (0, 0, 1) is used when the extrusion is
            // zero.
            Point3 normal = Normalized(e.header.GetPoint(kDwgEntityExtrusion));
            if (Length(normal) == 0)
                normal = {0, 0, 1};
            Point3 minor = Times(Cross(normal, major), r.Get<double>(kDwgEllipseRatio));
            double start = r.Get<double>(kDwgEllipseStart), end = r.Get<double>(kDwgEllipseEnd);
            double sweep = end - start;
            // A sweep within 1e-9 of a full turn, or zero, draws the whole ellipse closed.
            bool full = std::fabs(sweep) >= 2 * kPi - 1e-9 || sweep == 0;
            if (full)
                sweep = 2 * kPi;
            else
            {
                sweep = std::fmod(sweep, 2 * kPi);
                if (sweep <= 0)
                    sweep += 2 * kPi;
            }
            Arc(centre, major, minor, start, sweep, m, points);
            if (full && points.size() > 1)
                points.pop_back();
            Emit(points, full);
            return;
        }
        case kDwgText:
        case kDwgAttribute:
            DrawText(e, m);
            return;
        case kDwgMText:
            DrawMText(e, m);
            return;
        case kDwgSolid:
        case kDwgTrace: {
            // Corners 1, 2, 4, 3 run round the outline.
            Affine place = ocs();
            for (size_t corner : {0, 1, 3, 2})
            {
                // Corners are 24 bytes apart in the record. Consecutive repeats, such as a
                // triangle's equal third and fourth corners, collapse, and a last corner equal to
                // the first is dropped before filling.
                Point3 p = place.Apply(r.GetPoint(corner * 24));
                if (points.empty() || p.x != points.back().x || p.y != points.back().y || p.z != points.back().z)
                    points.push_back(p);
            }
            if (points.size() > 1 && points.back().x == points.front().x && points.back().y == points.front().y &&
                points.back().z == points.front().z)
                points.pop_back();
            if (!m_sink.Full())
                m_sink.Fill({points});
            return;
        }
        case kDwgFace3D: {
            int hidden = r.Get<int16_t>(kDwgFaceInvisibleEdges);
            for (size_t edge = 0; edge < 4; ++edge)
            {
                // Bit k of the invisible-edge flags hides the edge from corner k to corner k + 1.
                if (hidden & (1 << edge))
                    continue;
                points.assign({m.Apply(r.GetPoint(edge * 24)), m.Apply(r.GetPoint(((edge + 1) % 4) * 24))});
                Emit(points, false);
            }
            return;
        }
        case kDwgPolyline:
            DrawPolyline(e, m);
            return;
        case kDwgSpline:
            // Each path of the entity flattens into one figure.
            for (const Path& path : e.paths)
            {
                points.clear();
                for (const Curve& curve : path.curves)
                    Tessellate(curve, m, points);
                Emit(points, path.closed);
            }
            return;
        case kDwgHatch: {
            // Hatch loops lie in the OCS at the elevation read at kDwgHatchElevation + 16.
            Affine place = ocs() * Affine::Translation(0, 0, r.Get<double>(kDwgHatchElevation + 16));
            std::vector<std::vector<Point3>> loops;
            size_t total = 0;
            for (const Path& path : e.paths)
            {
                // kMaxFigurePoints also caps the points of all loops together; once it is reached,
                // later paths are dropped.
                if (total >= kMaxFigurePoints)
                    break;
                std::vector<Point3> loop;
                for (size_t c = 0; c < path.curves.size() && loop.size() < kMaxFigurePoints; ++c)
                    Tessellate(path.curves[c], place, loop);
                // A loop's repeated closing point is dropped because loops are sent closed; only x
                // and y are compared.
                if (loop.size() > 1 && loop.back().x == loop.front().x && loop.back().y == loop.front().y)
                    loop.pop_back();
                total += loop.size();
                if (!loop.empty())
                    loops.push_back(std::move(loop));
            }
            // A solid flag of 1 sends all loops together as one fill; any other value outlines
            // each loop as a closed figure.
            if (r.Get<int16_t>(kDwgHatchSolid) == 1)
            {
                if (!loops.empty() && !m_sink.Full())
                    m_sink.Fill(loops);
            }
            else
            {
                for (const std::vector<Point3>& loop : loops)
                    Emit(loop, true);
            }
            return;
        }
        default:
            break;
    }
    // The drawable and image class types are set per drawing, so they are compared only after the
    // fixed cases.
    if (type == m_drawing.drawableClass)
    {
        Affine place = ocs();
        for (const Path& path : e.paths)
        {
            points.clear();
            for (const Curve& curve : path.curves)
                Tessellate(curve, place, points);
            Emit(points, path.closed);
        }
    }
    else if (type == m_drawing.imageClass)
    {
        Point3 ins = r.GetPoint(kDwgImageInsertion);
        Point3 u = Times(r.GetPoint(kDwgImageU), r.Get<double>(kDwgImageSize));
        Point3 v = Times(r.GetPoint(kDwgImageV), r.Get<double>(kDwgImageSize + 8));
        // The image outline is the parallelogram ins, ins + u, ins + u + v, ins + v, with u and v
        // scaled by the values at kDwgImageSize and kDwgImageSize + 8.
        points.assign({m.Apply(ins), m.Apply(Add(ins, u)), m.Apply(Add(Add(ins, u), v)), m.Apply(Add(ins, v))});
        Emit(points, true);
    }
}

} // namespace dwg
