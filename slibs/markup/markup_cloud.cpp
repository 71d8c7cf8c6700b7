#include "markup_cloud.h"

#include "canvas.h"
#include "dxf_groups.h"
#include "entity_container.h"
#include "markup_box_p.h"
#include "markup_exception.h"
#include "markup_pdf.h"
#include "markup_token.h"
#include "mrk_entity_attributes.h"
#include "old_mrk_attributes.h"
#include "pdf_ops.h"
#include "thread_kept.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

namespace
{

// Neighbouring scallops overlap by this share of their spacing.
constexpr double overlap = 1.4;
// Half the largest arc count; a cloud that needs more is too elongated for
// scallops.
constexpr int mostHalfArcs = 40;
constexpr int fewestPerSide = 2;
constexpr double seedScale = 2000000000.0;
// Far above the rounding of the scaled area (1e-6 at most on the page), far
// below the step between the seeds of sides of six decimals (0.002).
constexpr double wholeSeedTolerance = 1e-4;
constexpr int continuousLine = 1;

// The random shrink of the scallops. The generator is the cloud's own, so
// that a cloud looks the same whatever else in the process draws random
// numbers, and draws none from anybody else's sequence.
class CScallopJitter
{
public:
    // The same area always gives the same sequence.
    explicit CScallopJitter(double area) : m_generator(Seed(area)) {}

    // The template shrunk on each side by up to 0.140625 of its size, moved
    // to the centre.
    CDRect Box(const CDRect& scallop, const CDPoint& centre)
    {
        const double a = static_cast<double>(m_generator() % 16 + 1);
        const double f = (1.0 - a / 16.0) * 0.15;
        CDRect box = scallop;
        box.Inflate(CDPoint(-f * scallop.Width(), -f * scallop.Height()));
        return box + centre;
    }

private:
    static std::uint_fast32_t Seed(double area)
    {
        // Sides of a few decimals make the scaled area a whole number, and
        // the rounding of the corners' subtraction puts it just below or
        // just above: a cloud moved, or saved and reopened, would draw the
        // other seed's scallops. Within that rounding it is the whole number.
        const double scaled = area * seedScale;
        const double whole = std::round(scaled);
        const double seed = std::fabs(scaled - whole) <= wholeSeedTolerance ? whole : std::trunc(scaled);
        return seed >= 0.0 && seed < 4294967296.0 ? static_cast<std::uint_fast32_t>(seed) : 0;
    }

    std::minstd_rand m_generator;
};

// A coordinate as the native writer puts it: six significant digits, read
// back (the same digits as "%.6g" and the value strtod reads, without their
// cost).
double AsWritten(double value)
{
    return RealAsWritten(value);
}

// The number of scallops along a side: value truncated, kept within the
// arcs there are. A value that is whole but for the rounding of the
// division counts whole, so that a square cloud gets as many scallops
// across as up.
int SideCount(double value, int arcs)
{
    constexpr double rounding = 1e-9;
    if (!(value >= 0.0))
        return 0;
    value += rounding;
    return value >= arcs ? arcs : static_cast<int>(value);
}

// The cosine and sine of an angle in degrees.
CDPoint CloudDirection(double degrees)
{
    const double t = degrees / 180.0 * kPi;
    return CDPoint(std::cos(t), std::sin(t));
}

// The point of the ellipse inscribed in the box in a direction from
// CloudDirection.
CDPoint EllipsePointAt(const CDRect& box, const CDPoint& direction)
{
    const CDPoint c = box.Centre();
    return CDPoint(c.X() + direction.X() * box.Width() / 2.0, c.Y() + direction.Y() * box.Height() / 2.0);
}

// The angles at which the arcs along each side end: bottom, right, top,
// left.
constexpr std::array<double, 4> sideEndAngles = {340.0, 70.0, 160.0, 250.0};

// Their directions, worked out once rather than for every arc.
const CDPoint& SideEndDirection(std::size_t side)
{
    static const std::array<CDPoint, 4> directions = []
    {
        std::array<CDPoint, 4> made;
        for (std::size_t s = 0; s < made.size(); ++s)
        {
            // Read at run time, as each arc read it: a compiler folding the
            // constants might round them otherwise.
            volatile double degrees = sideEndAngles[s];
            made[s] = CloudDirection(degrees);
        }
        return made;
    }();
    return directions[side];
}

// Where the arc of b crosses the arc of a beside it (their centres differ
// in x), above or below b's centre: the crossing of two circles of a's and
// b's half widths, brought onto b's ellipse.
CDPoint RowArcIntersection(const CDRect& a, const CDRect& b, bool upper)
{
    const CDPoint bc = b.Centre();
    const double c = bc.X() - a.Centre().X();
    const double d = a.Width() / 2.0;
    const double e = b.Width() / 2.0;
    const double f = -c / 2.0 + (d + e) * (d - e) / (2.0 * c);
    const double q = f * f / (e * e);
    const double g = q <= 1.0 ? b.Height() / 2.0 * std::sqrt(1.0 - q) : 0.0;
    return CDPoint(bc.X() + f, upper ? bc.Y() + g : bc.Y() - g);
}

CDRect Transposed(const CDRect& r)
{
    return CDRect(r.YRange(), r.XRange());
}

// The same for arcs above one another, right or left of b's centre.
CDPoint ColumnArcIntersection(const CDRect& a, const CDRect& b, bool right)
{
    const CDPoint p = RowArcIntersection(Transposed(a), Transposed(b), right);
    return CDPoint(p.Y(), p.X());
}

// How an arc meets the one before it along each side.
enum class Crossing
{
    rowLower,
    columnRight,
    rowUpper,
    columnLeft,
};

CDPoint Cross(Crossing crossing, const CDRect& previous, const CDRect& box)
{
    switch (crossing)
    {
        case Crossing::rowLower:
            return RowArcIntersection(previous, box, false);
        case Crossing::columnRight:
            return ColumnArcIntersection(previous, box, true);
        case Crossing::rowUpper:
            return RowArcIntersection(previous, box, true);
        case Crossing::columnLeft:
        default:
            return ColumnArcIntersection(previous, box, false);
    }
}

bool IsFinite(const CDPoint& p)
{
    return std::isfinite(p.X()) && std::isfinite(p.Y());
}

struct CCloudLayout
{
    std::vector<CDRect> boxes;
    std::vector<CDPoint> starts;
    std::vector<CDPoint> ends;
};

// Out of line, so that the layout's loop holds the address it gives rather
// than looking the thread's storage up again at each arc.
[[gnu::noinline]] CCloudLayout& KeptCloudLayout()
{
    return CThreadKept<CCloudLayout>::Get();
}

// The arcs' ends of the outline being built, kept from cloud to cloud.
struct CKeptOutlineEnds
{
    std::vector<CDPoint> starts;
    std::vector<CDPoint> ends;
};

} // namespace

int ComputeCloudArcs(const CDRect& given, const CDPoint& pixelSize, double& radius, std::vector<CDRect>& boxes,
                     std::vector<CDPoint>& starts, std::vector<CDPoint>& ends)
{
    // Laid out on the bounds as the native files keep them: a cloud saved
    // and reopened draws the outline it was saved with, its scallops counted
    // and seeded alike.
    const CDRect bounds(CDPoint(AsWritten(given.MinX()), AsWritten(given.MinY())),
                        CDPoint(AsWritten(given.MaxX()), AsWritten(given.MaxY())));
    const double w = bounds.Width();
    const double h = bounds.Height();
    // k: the height of a pixel over its width, so that both sides count in
    // pixels.
    const double k = pixelSize.Y() / pixelSize.X();
    if (!(w > 0.0 && h > 0.0 && std::isfinite(w) && std::isfinite(h) && k > 0.0 && std::isfinite(k)))
        return 0;
    const double wk = w * k;

    int nx = 1, ny = 1, n = 5;
    double dx = 0.0, dy = 0.0;
    while (nx < fewestPerSide || ny < fewestPerSide)
    {
        n *= 2;
        const double step = (h + wk) / n;
        if (h < wk)
        {
            ny = SideCount(h / step, n);
            nx = n - ny;
            dx = w / nx * overlap;
            dy = dx * k;
        }
        else
        {
            nx = SideCount(wk / step, n);
            ny = n - nx;
            dy = h / ny * overlap;
            dx = dy / k;
        }
        if (n > mostHalfArcs)
            return 0;
    }

    const CDRect scallop(CDPoint(-dx / 2.0, -dy / 2.0), CDPoint(dx / 2.0, dy / 2.0));
    CDRect path = bounds;
    path.Inflate(CDPoint(-dx / 2.0, -dy / 2.0));
    const double sx = path.Width() / nx;
    const double sy = path.Height() / ny;

    // Bottom left to right, right upwards, top right to left, left downwards;
    // the first arc of a side sits at a corner of the path.
    const struct
    {
        int count;
        CDPoint end;
        CDPoint step;
        Crossing crossing;
    } sides[] = {
        {nx, SideEndDirection(0), CDPoint(sx, 0.0), Crossing::rowLower},
        {ny, SideEndDirection(1), CDPoint(0.0, sy), Crossing::columnRight},
        {nx, SideEndDirection(2), CDPoint(-sx, 0.0), Crossing::rowUpper},
        {ny, SideEndDirection(3), CDPoint(0.0, -sy), Crossing::columnLeft},
    };
    CScallopJitter jitter(w * h);
    // One arc for each step along each side, laid out in this thread's
    // storage, kept from cloud to cloud: the outputs take only the result.
    const std::size_t arcs = std::size_t(2) * std::size_t(nx + ny);
    CCloudLayout& layout = KeptCloudLayout();
    std::vector<CDRect>& arcBoxes = layout.boxes;
    std::vector<CDPoint>& arcStarts = layout.starts;
    std::vector<CDPoint>& arcEnds = layout.ends;
    arcBoxes.clear();
    arcStarts.clear();
    arcEnds.clear();
    arcBoxes.reserve(arcs);
    arcStarts.reserve(arcs);
    arcEnds.reserve(arcs);
    CDPoint centre = path.LowCorner();
    Crossing turn = Crossing::columnLeft;
    for (const auto& side : sides)
    {
        for (int i = 0; i < side.count; ++i)
        {
            const CDRect box = jitter.Box(scallop, centre);
            // The first arc's start waits for the last arc.
            arcStarts.push_back(arcBoxes.empty() ? CDPoint(0.0, 0.0)
                                                 : Cross(i == 0 ? turn : side.crossing, arcBoxes.back(), box));
            arcEnds.push_back(EllipsePointAt(box, side.end));
            arcBoxes.push_back(box);
            centre += side.step;
        }
        turn = side.crossing;
    }
    arcStarts.front() = Cross(Crossing::columnLeft, arcBoxes.back(), arcBoxes.front());

    // Bounds too small for doubles to tell the scallops apart.
    const bool finite = std::all_of(arcStarts.begin(), arcStarts.end(), IsFinite) &&
                        std::all_of(arcEnds.begin(), arcEnds.end(), IsFinite) &&
                        std::all_of(arcBoxes.begin(), arcBoxes.end(), [](const CDRect& box)
                                    { return IsFinite(box.LowCorner()) && IsFinite(box.HighCorner()); });
    if (!finite)
        return 0;
    radius = std::max(dx, dy) / 2.0;
    boxes.assign(arcBoxes.begin(), arcBoxes.end());
    starts.assign(arcStarts.begin(), arcStarts.end());
    ends.assign(arcEnds.begin(), arcEnds.end());
    return 2 * n;
}

CMarkupCloud::CMarkupCloud(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container)
    : CMarkupRectangle(bounds, properties, container)
{
    m_tracking = false;
    m_prop.SetFilled(false);
}

bool CMarkupCloud::BuildOutline(const CDRect& bounds, CCanvas& canvas)
{
    double radius = 0.0;
    // Kept from cloud to cloud: the outline itself takes room of its size.
    CKeptOutlineEnds& kept = CThreadKept<CKeptOutlineEnds>::Get();
    std::vector<CDPoint>& starts = kept.starts;
    std::vector<CDPoint>& ends = kept.ends;
    const int count = ComputeCloudArcs(bounds, canvas.PixelSize(), radius, m_arcBoxes, starts, ends);
    if (count == 0)
    {
        m_outlineValid = false;
        return false;
    }
    m_arcRadius = radius;
    m_arcPoints.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < m_arcPoints.size(); ++i)
        m_arcPoints[i] = {starts[i], ends[i]};
    m_outlineValid = true;
    return true;
}

void CMarkupCloud::Draw(CCanvas& canvas, const CDRect* region)
{
    (void)region;
    if (m_container == nullptr)
        return;
    const CVColor colour = m_container->LookupPaletteColor(m_prop.Color());
    canvas.SetBrush(nullptr, 0, false);
    canvas.SetPen(&colour, m_prop.LineStyle(), m_prop.LineWidth());
    if (!m_outlineValid)
        BuildOutline(m_bounds, canvas);
    if (!m_outlineValid)
    {
        canvas.DrawRectangle(m_bounds);
        return;
    }
    for (std::size_t i = 0; i < m_arcBoxes.size(); ++i)
        canvas.DrawArc(m_arcBoxes[i], m_arcPoints[i][0], m_arcPoints[i][1]);
}

bool CMarkupCloud::Move(const CDPoint& offset, CCanvas& canvas)
{
    // The scallops are laid out again on the bounds as kept, as a reopened
    // cloud lays them out.
    return MoveBoundsWith(offset, canvas, [&] { BuildOutline(m_bounds, canvas); });
}

void CMarkupCloud::ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping)
{
    ReadMrkEntityAttributes(tag, mapping, *this);
    ReadMrkGroupLayout(tag, "ARC", mapping, *this);
    m_outlineValid = false;
    m_tracking = false;
}

void CMarkupCloud::ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int value)
{
    (void)value;
    CMarkupToken token;
    do
    {
        token.Read(in);
        if (token.IsEnd())
            throw CMarkupException::EValid(token.Position());
    } while (token.Text() != "GRPE");
    ReadOldMrkEntityAttributes(in, mapping, this);
    m_outlineValid = false;
    m_tracking = false;

    // The older format kept the pieces' box; the scallops reach beyond it.
    CDRect grown = m_bounds;
    grown.Inflate(CDPoint(m_bounds.Width() / 10.0, m_bounds.Height() / 10.0));
    if (grown.IsInUnitSquare())
        m_bounds = grown;
}

void CMarkupCloud::WriteTag(std::ostream& out)
{
    WriteMrkBoxTag(out, "CLOUD", *this);
}

void CMarkupCloud::WriteDxf(std::ostream& out, const COrientedRect& transform)
{
    // The export has no canvas to lay an outline out on.
    if (!m_outlineValid)
    {
        CMarkupRectangle::WriteDxf(out, transform);
        return;
    }
    const int colour = ColorToCadIndex();
    const std::string layer = DxfLayerName(*this);
    const std::string_view linetype = DxfLinetype(m_prop);
    const COrientedRect placement = DxfPlacement(transform);
    const double thickness = DxfLineThickness(transform);
    for (std::size_t i = 0; i < m_arcBoxes.size(); ++i)
    {
        // Each arc runs counter-clockwise on the page, the way its box's
        // angle grows.
        const COrientedRect box = COrientedRect::FromRectAndAngle(m_arcBoxes[i], CAngle(0.0)) * placement;
        WriteDxfBoxArc(out, layer, colour, linetype, box, placement.Apply(m_arcPoints[i][0]),
                       placement.Apply(m_arcPoints[i][1]), thickness);
    }
}

void CMarkupCloud::ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames,
                             CCanvas* canvas, int mode)
{
    (void)aspect;
    (void)fontNames;
    (void)mode;
    if (!m_outlineValid && canvas != nullptr)
        BuildOutline(m_bounds, *canvas);
    PdfStrokeColor(PdfPaletteColor(*this, m_prop.Color()), out);
    PdfDash(continuousLine, out);
    PdfLineWidth(m_prop.LineWidth(), out);
    if (!m_outlineValid)
    {
        PdfRectangle(m_bounds, out);
        out += " S\n";
        return;
    }
    for (std::size_t i = 0; i < m_arcBoxes.size(); ++i)
        PdfArc(m_arcBoxes[i], m_arcPoints[i][0], m_arcPoints[i][1], out);
}

CVectorEntity* CMarkupCloud::Clone(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CMarkupCloud>(*this), container);
}

void CMarkupCloud::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CMarkupCloud&>(source);
}

bool CMarkupCloud::HitTest(const CDPoint& point, CCanvas& canvas) const
{
    if (!CVectorEntity::HitTest(point, canvas))
        return false;
    // The inside of a cloud is not the cloud.
    const CDPoint c = m_bounds.Centre();
    const double a = m_bounds.Width() / 2.0 - m_arcRadius;
    const double b = m_bounds.Height() / 2.0 - m_arcRadius;
    const CDRect inner(CDRange(c.X() - a, c.X() + a), CDRange(c.Y() - b, c.Y() + b));
    return !inner.Contains(point);
}

bool CMarkupCloud::DragHandle(int handle, const CDPoint& point, CCanvas& canvas)
{
    const CDRect before = m_bounds;
    const bool dragged = CMarkupRectangle::DragHandle(handle, point, canvas);
    if (m_bounds != before)
        m_outlineValid = false;
    return dragged;
}

void CMarkupCloud::OnPropertiesChanged(int flags)
{
    (void)flags;
    m_prop.SetFilled(false);
}

void CMarkupCloud::ScaleAbout(const CDPoint& centre, const CDPoint& factors)
{
    CMarkupRectangle::ScaleAbout(centre, factors);
    m_outlineValid = false;
}

bool CMarkupCloud::ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping)
{
    const bool read = ReadXmlBox(persist, element, mapping, *this, false);
    m_outlineValid = false;
    m_tracking = false;
    return read;
}

void CMarkupCloud::WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                            std::unique_ptr<CPersistNode>& element)
{
    WriteXmlBox(persist, previous, parent, element, *this, MarkupEntityCloud, false);
}

bool CMarkupCloud::NeedsLayout() const
{
    return !m_outlineValid;
}

void CMarkupCloud::UpdateTypeCode()
{
    m_typeCode = MarkupEntityCloud;
}
