// Rendering a page through the draw table: the pass, vector primitives cut to
// the device area, and the articles (line styles, pen caps, text, hot spots,
// overlay images) streamed in pieces.

#include "kernel_limits_p.h"
#include "render_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace crv
{

namespace
{

// A point held in doubles; painters keep device coordinates here and round them only when filling
// a record, so clipping works on unrounded values.
struct Pt
{
    double x, y;
};

// The device area widened by a margin, so that pens and caps cut at its
// edge are not seen.
struct Box
{
    double left, top, right, bottom;
    // Edges count as inside, so a point lying on the border is held.
    bool Holds(const Pt& p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
    // True when the box l, t, r, b overlaps this one, boxes that only touch included; callers pass
    // ordered corners with l <= r and t <= b.
    bool Meets(double l, double t, double r, double b) const
    {
        return r >= left && l <= right && b >= top && t <= bottom;
    }
};

// Cuts the segment a-b to the box in place; returns false when no part lies inside, and a and b
// are then left unchanged.
bool ClipSegment(Pt& a, Pt& b, const Box& box)
{
    // Liang-Barsky.
    double t0 = 0, t1 = 1, dx = b.x - a.x, dy = b.y - a.y;
    // p[i] and q[i] give direction and distance for the left, right, top and bottom edges in turn;
    // a negative q means a lies outside that edge.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.left, box.right - a.x, a.y - box.top, box.bottom - a.y};
    for (int i = 0; i < 4; ++i)
    {
        // Parallel to this edge: the segment is either wholly outside it or not limited by it at
        // all.
        if (p[i] == 0)
        {
            if (q[i] < 0)
                return false;
            continue;
        }
        double t = q[i] / p[i];
        // Entering edges (p < 0) raise t0 and leaving edges lower t1; example: a = (-10, 5), b =
        // (10, 5) against a left edge at 0 gives t = -10 / -20 = 0.5, so a moves to (0, 5).
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        // An empty parameter range means the segment misses the box.
        if (t0 > t1)
            return false;
    }
    // Both ends are computed from the original a before either is overwritten.
    Pt start{a.x + t0 * dx, a.y + t0 * dy}, end{a.x + t1 * dx, a.y + t1 * dy};
    a = start;
    b = end;
    return true;
}

// Cuts a closed polygon to the box, joining the last point back to the first; the result may have
// fewer than three points, or none, and callers check that.
std::vector<Pt> ClipPolygon(std::vector<Pt> points, const Box& box)
{
    // Sutherland-Hodgman, one edge of the box after the other.
    for (int edge = 0; edge < 4 && !points.empty(); ++edge)
    {
        // Which side of the current edge counts as inside: 0 left, 1 right, 2 top, 3 bottom.
        auto inside = [&](const Pt& p)
        {
            switch (edge)
            {
                case 0:
                    return p.x >= box.left;
                case 1:
                    return p.x <= box.right;
                case 2:
                    return p.y >= box.top;
                default:
                    return p.y <= box.bottom;
            }
        };
        // Where a-b crosses the current edge line; it is only called when a and b lie on different
        // sides, so the divisor is never zero.
        auto cross = [&](const Pt& a, const Pt& b)
        {
            double t = edge == 0   ? (box.left - a.x) / (b.x - a.x)
                       : edge == 1 ? (box.right - a.x) / (b.x - a.x)
                       : edge == 2 ? (box.top - a.y) / (b.y - a.y)
                                   : (box.bottom - a.y) / (b.y - a.y);
            return Pt{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        };
        std::vector<Pt> out;
        out.reserve(points.size() + 4);
        for (size_t i = 0; i < points.size(); ++i)
        {
            const Pt& a = points[i];
            const Pt& b = points[(i + 1) % points.size()];
            bool ia = inside(a), ib = inside(b);
            // Each edge a-b keeps a when inside and adds the crossing when a and b differ, so the
            // output walks the cut outline in the original order.
            if (ia)
                out.push_back(a);
            if (ia != ib)
                out.push_back(cross(a, b));
        }
        points = std::move(out);
    }
    return points;
}

// Rounds to the nearest pixel, halves away from zero.
POINT ToPoint(const Pt& p)
{
    return {LONG(std::llround(p.x)), LONG(std::llround(p.y))};
}

std::vector<POINT> ToPoints(const std::vector<Pt>& points)
{
    std::vector<POINT> out(points.size());
    std::transform(points.begin(), points.end(), out.begin(), ToPoint);
    return out;
}

// True when every point lies in the box; an empty list counts as inside.
bool Inside(const std::vector<Pt>& points, const Box& box)
{
    return std::all_of(points.begin(), points.end(), [&](const Pt& p) { return box.Holds(p); });
}

// Little-endian article data.
class CArticleData
{
public:
    // Each writer appends the value's bytes as the host holds them, in call order; the article
    // layouts below rest on that order.
    void Int(int32_t v) { Raw(&v, 4); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void Float(float v) { Raw(&v, 4); }
    void Double(double v) { Raw(&v, 8); }
    void U16(char16_t v) { Raw(&v, 2); }
    // Writes a fixed field of size bytes: at most size - 1 bytes of text and zeros after, so the
    // field always ends in a zero; "abc" in 32 gives 3 bytes and 29 zeros.
    void Text(const std::string& text, size_t size)
    {
        size_t at = m_bytes.size();
        m_bytes.resize(at + size, 0);
        std::memcpy(m_bytes.data() + at, text.data(), std::min(text.size(), size - 1));
    }
    // Grows the data with zeros to an absolute size, not by size bytes.
    void PadTo(size_t size) { m_bytes.resize(size, 0); }
    void Bytes(const std::vector<uint8_t>& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    void Raw(const void* p, size_t n)
    {
        size_t at = m_bytes.size();
        m_bytes.resize(at + n);
        std::memcpy(m_bytes.data() + at, p, n);
    }
    std::vector<uint8_t> m_bytes;
};

// Draws one vector image through the pass's hooks: Paint walks the visible layers, Primitive picks
// colour and kind, and each kind cuts its shape to the widened device area before Emit or Article
// calls a slot.
class CVectorPainter
{
public:
    CVectorPainter(RenderPass& pass, const Image& image, const ImageColours& colours, int& style, int& cap)
        : m_pass(pass), m_image(image), m_colours(colours), m_style(style), m_cap(cap)
    {
        const RECT& a = pass.area;
        m_area = {double(a.left), double(a.top), double(a.right), double(a.bottom)};
    }

    void Paint();

private:
    void Primitive(const crv::Primitive& p);
    void Stroke(const crv::Primitive& p, bool dashed);
    void Line(const crv::Primitive& p, DrawRecord& r);
    void Rectangle(const crv::Primitive& p, DrawRecord& r);
    bool DeviceRect(Pt a, Pt b, int width, DrawRecord& r) const;
    void Arc(const crv::Primitive& p, DrawRecord& r, bool circle);
    void HugeArc(DrawRecord& r, Pt centre, double radius, double start, double sweep, bool fill);
    void Polyline(std::vector<Pt>& points, DrawRecord& r);
    void Polygon(std::vector<Pt> points, DrawRecord& r, int slot);
    void Strip(const std::vector<Pt>& points, DrawRecord& r);
    void Text(const crv::Primitive& p, DrawRecord& r);
    void Hotspot(const crv::Primitive& p, DrawRecord& r);
    void Overlay(const crv::Primitive& p, DrawRecord& r);
    bool Emit(int slot, DrawRecord& r, const std::vector<POINT>& points);
    bool Article(DrawRecord base, int type, const CArticleData& data);
    std::vector<Pt> Points(const crv::Primitive& p) const;
    Pt Device(double x, double y) const
    {
        Pt d;
        m_pass.mapping.ToDevice(x, y, d.x, d.y);
        return d;
    }
    // The box of two corners meets the area drawn.
    bool Seen(const Pt& a, const Pt& b) const
    {
        return m_area.Meets(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    }
    Box Widened(int width) const
    {
        // The margin grows with pen width: width 3 gives 16 + 6 = 22 pixels beyond each side.
        double margin = 16 + 2.0 * width;
        return {m_area.left - margin, m_area.top - margin, m_area.right + margin, m_area.bottom + margin};
    }

    RenderPass& m_pass;
    const Image& m_image;
    const ImageColours& m_colours;
    // The last line style sent in this pass; owned by the caller and shared by the painters of
    // every image.
    int& m_style;
    // The last pen cap sent; the caller starts it at -1, so the first stroked primitive always
    // sends a cap article.
    int& m_cap;
    // The pass area in doubles; Widened and Seen work from it.
    Box m_area;
    // Points of the record being emitted; the record points into this vector, so it must stay
    // unchanged until the hook returns.
    std::vector<POINT> m_points;
};

// p.first indexes the image's coordinates and p.count counts doubles, so a count of 6 gives three
// points; an odd last double is dropped.
std::vector<Pt> CVectorPainter::Points(const crv::Primitive& p) const
{
    std::vector<Pt> points(p.count / 2);
    const double* c = m_image.coords.data() + p.first;
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = Device(c[2 * i], c[2 * i + 1]);
    return points;
}

// Stores the points in m_points before pointing the record at them, so the pointer holds through
// the call; returns false once the pass is stopped.
bool CVectorPainter::Emit(int slot, DrawRecord& r, const std::vector<POINT>& points)
{
    m_points = points;
    r.shape.points.count = int(m_points.size());
    r.shape.points.points = m_points.data();
    return m_pass.Call(slot, r);
}

// Sends the data in pieces of at most kArticlePiece bytes, each a copy of base with the same type
// and full length; stops at the first call that reports the pass stopped.
bool CVectorPainter::Article(DrawRecord base, int type, const CArticleData& data)
{
    const auto& bytes = data.Bytes();
    size_t full = bytes.size(), at = 0;
    do
    {
        size_t n = std::min(size_t(kArticlePiece), full - at);
        DrawRecord r = base;
        auto& a = r.shape.article;
        a.type = type;
        a.fulllength = int(full);
        a.bytecount = int(n);
        a.bytes = bytes.data() + at;
        // Piece code: 3 when all data fits in one piece, 0 for the first of several, 2 for the
        // last, 1 between; empty data still makes one call, with code 3 and zero bytes.
        a.piece = n == full ? 3 : at == 0 ? 0 : at + n == full ? 2 : 1;
        if (!m_pass.Call(VUI_DRAW_ARTICLE, r))
            return false;
        at += n;
    } while (at < full);
    return true;
}

// Sends the pen-cap article, and for dashed kinds the line-style article, only when they differ
// from the last sent; a failed article leaves the remembered value unchanged.
void CVectorPainter::Stroke(const crv::Primitive& p, bool dashed)
{
    if (p.cap != m_cap)
    {
        CArticleData data;
        // Cap 1 goes out as 1 and any other cap as 0, while m_cap remembers the primitive's own
        // value.
        data.Int(p.cap == 1 ? 1 : 0);
        if (!Article(m_pass.NewRecord(), VUI_ARTICLE_PEN_CAP, data))
            return;
        m_cap = p.cap;
    }
    if (dashed && p.style != m_style)
    {
        CArticleData data;
        if (p.style == kSolid)
        {
            // A solid line goes out as zero fields with scale 1 and no lengths.
            data.Int(0), data.Int(0), data.Double(1), data.Int(0), data.Int(0);
        }
        else
        {
            // Any other style indexes the document's style table; its lengths follow their count.
            const LineStyle& s = m_pass.viewport.document->styles[size_t(p.style)];
            data.Int(s.unit), data.Int(s.generator), data.Double(s.scale), data.Int(int(s.lengths.size()));
            data.Int(s.reserved);
            for (uint32_t length : s.lengths)
                data.U32(length);
        }
        if (!Article(m_pass.NewRecord(), VUI_ARTICLE_LINE_STYLE, data))
            return;
        m_style = p.style;
    }
}

void CVectorPainter::Line(const crv::Primitive& p, DrawRecord& r)
{
    // p.first indexes four coordinates, the two ends in page units.
    const double* c = m_image.coords.data() + p.first;
    Pt a = Device(c[0], c[1]), b = Device(c[2], c[3]);
    // The box is widened by the pen width, so a thick line's cut end lies out of sight.
    if (!ClipSegment(a, b, Widened(p.width)))
        return;
    POINT pa = ToPoint(a), pb = ToPoint(b);
    r.shape.line = {int(pa.x), int(pa.y), int(pb.x), int(pb.y)};
    m_pass.Call(VUI_DRAW_LINE, r);
}

// Orders the corners, rejects a rectangle missing the widened box and clamps the rest to it, so
// huge rectangles still fit the record's integers.
bool CVectorPainter::DeviceRect(Pt a, Pt b, int width, DrawRecord& r) const
{
    Box box = Widened(width);
    double l = std::min(a.x, b.x), rr = std::max(a.x, b.x), t = std::min(a.y, b.y), bb = std::max(a.y, b.y);
    if (!box.Meets(l, t, rr, bb))
        return false;
    // Edges far outside come to the widened area's edge, out of sight.
    r.shape.rect = {int(std::llround(std::max(l, box.left))), int(std::llround(std::max(t, box.top))),
                    int(std::llround(std::min(rr, box.right))), int(std::llround(std::min(bb, box.bottom)))};
    return true;
}

void CVectorPainter::Rectangle(const crv::Primitive& p, DrawRecord& r)
{
    const double* c = m_image.coords.data() + p.first;
    if (DeviceRect(Device(c[0], c[1]), Device(c[2], c[3]), p.width, r))
        m_pass.Call(VUI_DRAW_RECTANGLE, r);
}

void CVectorPainter::Arc(const crv::Primitive& p, DrawRecord& r, bool circle)
{
    // The coordinates are centre x and y and radius in page units, then start and end angles in
    // degrees.
    const double* c = m_image.coords.data() + p.first;
    Pt centre = Device(c[0], c[1]);
    // Radius in device pixels.
    double radius = c[2] * m_pass.viewport.view.scale;
    Box box = Widened(p.width);
    // The arc's bounding square must meet the widened box, or nothing is drawn.
    if (!box.Meets(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius))
        return;
    // The page turns clockwise on the device: so do the angles.
    double turn = 90.0 * m_pass.viewport.orientation;
    // A circle runs 0 to 360; example: orientation 1 turns a start of 30 degrees into -60.
    double start = circle ? 0 : c[3] - turn, end = circle ? 360 : c[4] - turn;
    // Beyond a million pixels the radius is not put in the record; HugeArc lays out the visible
    // part instead.
    if (radius > 1e6)
    {
        // The sweep is folded into [0, 360), and equal start and end mean a full turn.
        double sweep = circle ? 360 : std::fmod(std::fmod(end - start, 360) + 360, 360);
        if (sweep == 0)
            sweep = 360;
        HugeArc(r, centre, radius, start * M_PI / 180, sweep * M_PI / 180, p.fill != 0);
        return;
    }
    POINT cp = ToPoint(centre);
    // Angles are folded into [0, 360) and sent in tenths of a degree: -60 becomes 300, then 3000;
    // 359.96 rounds to 3600 and the modulo makes it 0.
    int tenthsStart = int(std::llround(std::fmod(std::fmod(start, 360) + 360, 360) * 10)) % 3600;
    int tenthsEnd = int(std::llround(std::fmod(std::fmod(end, 360) + 360, 360) * 10)) % 3600;
    r.shape.arc = {int(cp.x), int(cp.y), int(std::llround(radius)), tenthsStart, tenthsEnd};
    m_pass.Call(circle ? VUI_DRAW_CIRCLE : VUI_DRAW_ARC, r);
}

void CVectorPainter::HugeArc(DrawRecord& r, Pt centre, double radius, double start, double sweep, bool fill)
{
    // Too large for the hooks' integers: only the part that can be seen is
    // laid out, as a polyline (or a wedge from the centre).
    Box box = Widened(r.width);
    // Angles here are radians, counter-clockwise with device y pointing down, hence the minus on
    // each y difference and on the sine.
    std::vector<std::pair<double, double>> windows;
    bool coarse = false;
    if (box.Holds(centre))
    {
        // The arc itself lies far outside the area; only a filled wedge shows,
        // and its far edge may be coarse.
        if (!fill)
            return;
        windows.emplace_back(start, start + sweep);
        coarse = true;
    }
    else
    {
        // mid is the direction from the centre to the middle of the box.
        double mid =
            std::atan2(-((box.top + box.bottom) / 2 - centre.y), (box.left + box.right) / 2 - centre.x);
        // lo and hi bound the corners' directions relative to mid; both start at 0, so the range
        // always includes mid.
        double lo = 0, hi = 0;
        const Pt corners[4] = {
            {box.left, box.top}, {box.right, box.top}, {box.left, box.bottom}, {box.right, box.bottom}};
        for (const Pt& k : corners)
        {
            // remainder folds each difference into [-pi, pi], so a box lying across the half-turn
            // direction still gives one range.
            double rel = std::remainder(std::atan2(-(k.y - centre.y), k.x - centre.x) - mid, 2 * M_PI);
            lo = std::min(lo, rel);
            hi = std::max(hi, rel);
        }
        // The visible range is shifted by whole turns so it meets the arc's [start, start + sweep]
        // whichever turn start falls in; each overlap becomes a window.
        for (int k = -2; k <= 2; ++k)
        {
            double a = std::max(start, mid + lo + 2 * M_PI * k),
                   b = std::min(start + sweep, mid + hi + 2 * M_PI * k);
            if (a < b)
                windows.emplace_back(a, b);
        }
    }
    for (const auto& [a, b] : windows)
    {
        // The fine step keeps each chord within about a quarter pixel of the arc (sagitta r θ² / 8
        // with θ² = 2 / r), with at most 8192 pieces per window; radius 2e6 gives 0.001 radians.
        double step = coarse ? (b - a) / 64 : std::max(2 * std::sqrt(0.5 / radius), (b - a) / 8192);
        int n = std::max(1, int(std::ceil((b - a) / step)));
        std::vector<Pt> points;
        // A filled arc starts at the centre, making a wedge.
        if (fill)
            points.push_back(centre);
        for (int i = 0; i <= n; ++i)
        {
            double angle = a + (b - a) * i / n;
            points.push_back({centre.x + radius * std::cos(angle), centre.y - radius * std::sin(angle)});
        }
        if (fill)
            Polygon(std::move(points), r, VUI_DRAW_POLYGON);
        else
            Polyline(points, r);
        // A stopped pass ends the layout between windows.
        if (m_pass.stopped)
            return;
    }
}

// Draws the polyline whole when every point is in the widened box; otherwise cuts it segment by
// segment and sends each run of joined pieces as a polyline of its own.
void CVectorPainter::Polyline(std::vector<Pt>& points, DrawRecord& r)
{
    Box box = Widened(r.width);
    if (Inside(points, box))
    {
        Emit(VUI_DRAW_POLYLINE, r, ToPoints(points));
        return;
    }
    // Pieces of the polyline inside the area, each drawn on its own.
    std::vector<POINT> piece;
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        Pt a = points[i], b = points[i + 1];
        // Whether the segment's own end is inside; a cut end marks where the run must close.
        bool whole = box.Holds(b);
        if (!ClipSegment(a, b, box))
        {
            // A segment wholly outside ends the current run; a run of one point is dropped.
            if (piece.size() >= 2 && !Emit(VUI_DRAW_POLYLINE, r, piece))
                return;
            piece.clear();
            continue;
        }
        POINT pa = ToPoint(a), pb = ToPoint(b);
        // A clipped start that is not, after rounding, the run's last point begins a new run.
        if (piece.empty() || piece.back().x != pa.x || piece.back().y != pa.y)
        {
            if (piece.size() >= 2 && !Emit(VUI_DRAW_POLYLINE, r, piece))
                return;
            piece.assign(1, pa);
        }
        piece.push_back(pb);
        // The segment left the box, so the run ends here.
        if (!whole)
        {
            if (!Emit(VUI_DRAW_POLYLINE, r, piece))
                return;
            piece.clear();
        }
    }
    // The last run goes out after the loop.
    if (piece.size() >= 2)
        Emit(VUI_DRAW_POLYLINE, r, piece);
}

// Clipping runs only when some point is outside; under three points left means nothing is drawn,
// and slot chooses polygon, hide or highlight.
void CVectorPainter::Polygon(std::vector<Pt> points, DrawRecord& r, int slot)
{
    Box box = Widened(r.width);
    if (!Inside(points, box))
        points = ClipPolygon(std::move(points), box);
    if (points.size() >= 3)
        Emit(slot, r, ToPoints(points));
}

// points form a triangle strip: each triple of neighbours is one triangle.
void CVectorPainter::Strip(const std::vector<Pt>& points, DrawRecord& r)
{
    Box box = Widened(r.width);
    if (Inside(points, box))
    {
        Emit(VUI_DRAW_STRIP, r, ToPoints(points));
        return;
    }
    // Each triangle cut to the area is a convex polygon, drawn as a strip of its own.
    for (size_t i = 2; i < points.size(); ++i)
    {
        std::vector<Pt> triangle = ClipPolygon({points[i - 2], points[i - 1], points[i]}, box);
        if (triangle.size() < 3)
            continue;
        std::vector<POINT> strip;
        // The cut triangle is convex, so taking points alternately from front and back gives a
        // strip covering it: v0..v4 go out as v0, v1, v4, v2, v3.
        size_t front = 0, back = triangle.size() - 1;
        strip.push_back(ToPoint(triangle[front++]));
        for (bool fromFront = true; front <= back; fromFront = !fromFront)
            strip.push_back(ToPoint(fromFront ? triangle[front++] : triangle[back--]));
        if (!Emit(VUI_DRAW_STRIP, r, strip))
            return;
    }
}

void CVectorPainter::Text(const crv::Primitive& p, DrawRecord& r)
{
    // p.first indexes the image's text items.
    const TextItem& item = m_image.texts[p.first];
    Pt anchor = Device(item.x, item.y);
    // A rough reach of the text, height times (length + 2) in pixels, widens the area the anchor
    // must fall in; anchors beyond 1e9 are skipped so the int conversion stays in range.
    double size = item.height * m_pass.viewport.view.scale * double(item.text.size() + 2);
    if (!Box{m_area.left - size, m_area.top - size, m_area.right + size, m_area.bottom + size}.Holds(
            anchor) ||
        std::fabs(anchor.x) > 1e9 || std::fabs(anchor.y) > 1e9)
        return;
    CArticleData data;
    data.Int(item.vertical);
    data.Int(item.horizontal);
    data.Int(item.rightToLeft);
    // The height goes out in units of kResolutionDoc rather than page units.
    data.Float(float(item.height * kResolutionDoc));
    data.Float(float(item.angle));
    data.Int(item.characterSet);
    data.Text(item.face, 32);
    // The count is one more than the text's own items, or than the single item built below.
    data.Int(1 + (item.itemCount > 0 ? item.itemCount : 1));
    // Three ints, twelve bytes in all, lead the items and carry the colour index.
    data.Int(0), data.Int(12), data.Int(r.colorIndex);
    if (item.itemCount > 0)
    {
        data.Bytes(item.items);
    }
    else
    {
        // The built item holds 12 header bytes and two bytes per UTF-16 unit, rounded up to four:
        // 5 units give 22, padded to 24.
        size_t itemSize = (12 + 2 * item.text.size() + 3) / 4 * 4;
        size_t at = data.Size();
        data.Int(9), data.Int(int(itemSize)), data.Int(int(item.text.size()));
        for (char16_t c : item.text)
            data.U16(c);
        // PadTo takes an absolute size, hence at + itemSize.
        data.PadTo(at + itemSize);
    }
    DrawRecord base = r;
    POINT start = ToPoint(anchor);
    // The article fields are cleared, then given the rounded anchor and the view's orientation.
    base.shape.article = {};
    base.shape.article.startX = int(start.x);
    base.shape.article.startY = int(start.y);
    base.shape.article.orientation = m_pass.viewport.orientation;
    Article(base, VUI_ARTICLE_TEXT, data);
}

void CVectorPainter::Hotspot(const crv::Primitive& p, DrawRecord& r)
{
    // p.first indexes the image's hotspots; only the unwidened area decides whether one is sent.
    const crv::Hotspot& h = m_image.hotspots[p.first];
    Pt a = Device(h.x0, h.y0), b = Device(h.x1, h.y1);
    if (!Seen(a, b))
        return;
    // The first rectangle in device pixels, the second (the hit area) in the page's unit square.
    const PaperLimits& paper = m_pass.viewport.ShownPage()->paper;
    CArticleData data;
    data.Int(h.kind);
    data.Text(h.target, 260);
    data.Text(h.label, 264);
    data.Double(a.x), data.Double(a.y), data.Double(b.x), data.Double(b.y);
    // Example: paper from 0 to 200 wide and an x0 of 50 give 0.25.
    data.Double((h.x0 - paper.x0) / paper.Width()), data.Double((h.y0 - paper.y0) / paper.Height());
    data.Double((h.x1 - paper.x0) / paper.Width()), data.Double((h.y1 - paper.y0) / paper.Height());
    data.Int(h.page);
    DrawRecord base = r;
    base.shape.article = {};
    Article(base, VUI_ARTICLE_HOTSPOT, data);
}

void CVectorPainter::Overlay(const crv::Primitive& p, DrawRecord& r)
{
    // p.first indexes the overlay references; an id of 0 draws nothing.
    const OverlayReference& o = m_image.overlays[p.first];
    if (o.id == 0)
        return;
    Pt a = Device(o.x0, o.y0), b = Device(o.x1, o.y1);
    if (!Seen(a, b))
        return;
    // Corners are rounded and held within plus or minus 2^30 so they fit the int fields.
    auto clamp = [](double v) { return int(std::clamp(std::llround(v), -(1ll << 30), 1ll << 30)); };
    CArticleData data;
    data.Text(o.file, 260);
    data.Int(o.turns);
    data.Int(o.id);
    data.Int(o.value1);
    data.Int(o.value2);
    // placement is a local copy of the pass area; the record points to it, which stays valid while
    // Article makes its calls.
    RECT placement = m_pass.area;
    DrawRecord base = r;
    auto& article = base.shape.article;
    article = {};
    article.placement = &placement;
    article.corners[0] = clamp(a.x), article.corners[1] = clamp(a.y);
    article.corners[2] = clamp(b.x), article.corners[3] = clamp(b.y);
    article.orientation = m_pass.viewport.orientation;
    article.replaceAll = m_pass.viewport.paletteType == 1;
    // The record points at the pass's own copy of the draw table.
    article.drawTable = m_pass.table.data();
    article.replaceMatching = 1;
    Article(base, VUI_ARTICLE_OVERLAY, data);
}

// Fills the record's colour, width and fill, sends the stroke state, then draws by kind; each
// drawing step is skipped when sending stroke state stopped the pass.
void CVectorPainter::Primitive(const crv::Primitive& p)
{
    DrawRecord r = m_pass.NewRecord();
    // Inverted, ink primitives take the background, since Paint has filled the page with ink.
    int ink = m_pass.viewport.invert ? m_colours.background : m_colours.ink;
    // Any colour other than kInk indexes the image's mapped colour table.
    int index = p.colour == kInk ? ink : m_colours.colours[size_t(p.colour)];
    r.colorIndex = r.colorIndexCopy = index;
    r.width = p.width;
    r.fill = p.fill;
    switch (p.kind)
    {
        case PrimitiveKind::Line:
            Stroke(p, true);
            if (!m_pass.stopped)
                Line(p, r);
            break;
        case PrimitiveKind::Rectangle:
            Stroke(p, false);
            if (!m_pass.stopped)
                Rectangle(p, r);
            break;
        case PrimitiveKind::Arc:
        case PrimitiveKind::Circle:
            Stroke(p, true);
            if (!m_pass.stopped)
                Arc(p, r, p.kind == PrimitiveKind::Circle);
            break;
        case PrimitiveKind::Polyline:
        {
            Stroke(p, true);
            std::vector<Pt> points = Points(p);
            if (!m_pass.stopped)
                Polyline(points, r);
            break;
        }
        case PrimitiveKind::Polygon:
            Stroke(p, false);
            if (!m_pass.stopped)
                Polygon(Points(p), r, VUI_DRAW_POLYGON);
            break;
        // Hide, highlight, strip, text, hotspot and overlay send no stroke state.
        case PrimitiveKind::Hide:
            Polygon(Points(p), r, VUI_DRAW_HIDE);
            break;
        case PrimitiveKind::Highlight:
            Polygon(Points(p), r, VUI_DRAW_HIGHLIGHT);
            break;
        case PrimitiveKind::Strip:
            Strip(Points(p), r);
            break;
        case PrimitiveKind::Text:
            Text(p, r);
            break;
        case PrimitiveKind::Hotspot:
            Hotspot(p, r);
            break;
        case PrimitiveKind::Overlay:
            Overlay(p, r);
            break;
    }
}

// Inverted views first fill the paper with ink; then every primitive of the visible layers is
// drawn in order, ending as soon as a hook stops the pass.
void CVectorPainter::Paint()
{
    if (m_pass.viewport.invert)
    {
        // Inverted, the page takes the ink and the ink the background.
        const PaperLimits& paper = m_pass.viewport.ShownPage()->paper;
        DrawRecord r = m_pass.NewRecord();
        r.colorIndex = r.colorIndexCopy = m_colours.ink;
        r.fill = 1;
        // Width 0 gives the smallest margin when cutting to the widened area.
        if (DeviceRect(Device(paper.x0, paper.y0), Device(paper.x1, paper.y1), 0, r))
            m_pass.Call(VUI_DRAW_RECTANGLE, r);
    }
    for (const Layer& layer : m_image.layers)
    {
        if (!layer.visible)
            continue;
        for (const crv::Primitive& p : layer.primitives)
        {
            if (m_pass.stopped)
                return;
            Primitive(p);
        }
    }
}

} // namespace

// table copies the viewport's hooks and mapping is fixed as the pass starts.
RenderPass::RenderPass(Viewport& viewport, const RECT& area)
    : viewport(viewport), table(viewport.draw), mapping(viewport.Mapping()), area(area)
{
}

// A filled slot is called, then the host's status word is read; any non-zero value stops the pass
// for good, after which calls do nothing and return false. An empty slot returns true while the
// pass runs.
bool RenderPass::Call(int slot, DrawRecord& record)
{
    if (stopped)
        return false;
    if (table[size_t(slot)])
    {
        table[size_t(slot)](&record);
        int* status = viewport.host->status;
        if (status && *status != 0)
        {
            stopped = true;
            SetLastMessage("a drawing hook stopped the pass");
        }
    }
    return !stopped;
}

// Calls a filled slot even after the pass stopped, so the clip and end calls always reach the
// host.
void RenderPass::Close(int slot, DrawRecord& record)
{
    if (table[size_t(slot)])
        table[size_t(slot)](&record);
}

COLORREF GreyLevel(COLORREF background, COLORREF ink, int level)
{
    // Mixes background and ink by quarters, rounded: background 255 and ink 0 at level 1 give (765
    // + 2) / 4 = 191; level 0 gives the background and level 4 the ink.
    auto mix = [level](int b, int i) { return (b * (4 - level) + i * level + 2) / 4; };
    return RGB(mix(GetRValue(background), GetRValue(ink)), mix(GetGValue(background), GetGValue(ink)),
               mix(GetBValue(background), GetBValue(ink)));
}

// Draws the viewport's images within rect: begin, colour mapping, clip, images in order, then clip
// release and end; returns 1 with status 2 when the pass ran through, 0 with status 23 when a hook
// stopped it, and 0 with status 14 when there is no page or no hook.
int RenderViewport(Viewport& viewport, const RECT* rect, int& status)
{
    if (!viewport.ShownPage())
    {
        status = 14;
        SetLastMessage("vui_parse_images: no page attached");
        return 0;
    }
    if (std::all_of(viewport.draw.begin(), viewport.draw.end(), [](VuiDrawHook h) { return h == nullptr; }))
    {
        status = 14;
        SetLastMessage("vui_parse_images: no draw table");
        return 0;
    }
    // The area is the device rectangle cut by rect; right and bottom never fall below left and
    // top, so device 0..100 and rect 150..200 give left and right both 150, an empty area.
    RECT area = viewport.device;
    if (rect)
    {
        area.left = std::max(area.left, rect->left);
        area.top = std::max(area.top, rect->top);
        area.right = std::max(area.left, std::min(area.right, rect->right));
        area.bottom = std::max(area.top, std::min(area.bottom, rect->bottom));
    }
    CCallbackScope scope(&viewport);
    // The shared pointer holds a reference on the document until the function returns.
    std::shared_ptr<Document> document = viewport.document; // kept for the pass
    std::vector<std::shared_ptr<Image>> images = viewport.DrawnImages();
    RenderPass pass(viewport, area);
    DrawRecord record = pass.NewRecord();
    pass.Call(VUI_DRAW_BEGIN, record);

    // Colours first, those not yet mapped through slot 25.
    std::vector<ImageColours> colours(images.size());
    COLORREF background = viewport.background;
    int backgroundIndex = viewport.BackgroundIndex();
    // Colour tables are built for every image that is on before any image is drawn; images that
    // are off keep empty tables and are skipped below.
    for (size_t i = 0; i < images.size() && !pass.stopped; ++i)
    {
        const Image& image = *images[i];
        if (!image.on)
            continue;
        ImageColours& c = colours[i];
        c.background = backgroundIndex;
        c.ink = viewport.MapColour(viewport.Effective(image.colour));
        // A monochrome palette draws the ink black, which on a black
        // background is the background itself: the image's colour, which the
        // viewer turns away from the background, shows instead.
        if (c.ink == backgroundIndex)
            c.ink = viewport.MapColour(image.colour);
        // A sheet's colours are its own, what matches the background too
        // (a fill that hides). Once the viewer has turned the image away from
        // the background, what would vanish into the background takes the
        // image's colour. Inverted, the page itself takes the ink instead.
        const bool turned = image.colour != image.ownColour && !viewport.invert;
        for (COLORREF colour : image.colours)
        {
            int index = viewport.invert && colour == image.colour
                            ? backgroundIndex
                            : viewport.MapColour(viewport.Effective(colour));
            // When turned, colours that map to the background index take the image's ink instead.
            c.colours.push_back(turned && index == backgroundIndex ? c.ink : index);
        }
        // A colour raster maps its palette; a two-colour raster in grey draw mode gets five levels
        // between background and image colour.
        if (image.raster && image.raster->colour)
            for (COLORREF colour : image.raster->palette)
                c.palette.push_back(viewport.MapColour(viewport.Effective(colour)));
        if (image.raster && !image.raster->colour && viewport.drawMode == VUI_DRAW_MODE_GRAY)
            for (int level = 0; level <= 4; ++level)
                c.greys[level] =
                    viewport.MapColour(viewport.Effective(GreyLevel(background, image.colour, level)));
    }

    // The clip outline is the area's four corners, clockwise from the top left.
    std::vector<POINT> corners = {
        {area.left, area.top}, {area.right, area.top}, {area.right, area.bottom}, {area.left, area.bottom}};
    record = pass.NewRecord();
    record.shape.points = {4, corners.data()};
    record.clipMode = 0;
    pass.Call(VUI_DRAW_CLIP, record);

    // style and cap are shared by every vector painter in the pass, so state sent for one image is
    // not sent again for the next.
    int style = kSolid, cap = -1;
    for (size_t i = 0; i < images.size() && !pass.stopped; ++i)
    {
        const Image& image = *images[i];
        if (!image.on)
            continue;
        if (image.raster)
            RenderRaster(pass, image, colours[i]);
        else
            CVectorPainter(pass, image, colours[i], style, cap).Paint();
    }

    // The clip is taken off with zero points and clip mode 1; Close sends it even after a stop.
    record = pass.NewRecord();
    record.shape.points = {0, corners.data()};
    record.clipMode = 1;
    pass.Close(VUI_DRAW_CLIP, record);
    record = pass.NewRecord();
    pass.Close(VUI_DRAW_END, record);
    status = pass.stopped ? 23 : 2;
    return pass.stopped ? 0 : 1;
}

} // namespace crv
