// The text entity: measuring, formatting the lines into the frame or the
// frame around the lines, positioning lines read from a file, and drawing.

#include "vector_text.h"
#include "vector_text_p.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>

#include "canvas.h"
#include "entity_container.h"

namespace
{
// Gives the canvas back the font that was selected before, however the
// scope is left.
class CKeptFont
{
public:
    CKeptFont(CCanvas& canvas, HFONT font) : m_canvas(canvas), m_font(font) {}
    ~CKeptFont() { m_canvas.SelectFontHandle(m_font); }
    CKeptFont(const CKeptFont&) = delete;
    CKeptFont& operator=(const CKeptFont&) = delete;

private:
    CCanvas& m_canvas;
    HFONT m_font;
};

const CDRect kUnitSquare(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0));
} // namespace

void CVectorText::Reformat(CCanvas& canvas)
{
    if (m_reformatPending)
    {
        MeasureGlyphs(canvas);
        EnsureFormatter();
        // A text that does not fit keeps its frame.
        FormatChecked(canvas, nullptr, nullptr);
    }
    if (m_layoutPending)
    {
        LayoutLines(canvas);
        m_layoutPending = false;
    }
    SyncCaretRun();
    CreateTextCaret(canvas);
    RefreshCaret(canvas);
}

double CVectorText::PageRatio() const
{
    // Widths are scaled by the page's height-to-width ratio so that the
    // characters keep their proportions on a page that is not square. A page
    // whose extents are not known, or have no width, is taken as square.
    CDRect page;
    if (m_container != nullptr && m_container->PageExtents(0, page, 0) && page.Width() != 0.0)
    {
        const double r = page.Height() / page.Width();
        if (std::isfinite(r) && r > 0.0)
            return r;
    }
    return 1.0;
}

void CVectorText::MeasureElements(CCanvas& canvas, TextElementPos first, TextElementPos last)
{
    const double height = TextHeight();
    CKeptFont kept(canvas, canvas.SelectFont(height * TextAspect(canvas, Angle()), m_prop.FontFace()));
    const double ratio = PageRatio();
    for (TextElementPos it = first; it != last; ++it)
        (*it)->Measure(&canvas, height, ratio);
}

void CVectorText::MeasureGlyphs(CCanvas& canvas)
{
    ForgetFormatted();
    MeasureElements(canvas, ElementList().begin(), ElementList().end());
    m_reformatPending = false;
}

bool CVectorText::FormatChecked(CCanvas& canvas, TextRunPos* firstChanged, TextRunPos* tailStart)
{
    try
    {
        return Format(canvas, firstChanged, tailStart);
    }
    catch (const CFormatter::CBoundsWidthException&)
    {
        if (!m_autoSize)
        {
            m_autoSize = true;
            return Format(canvas, firstChanged, tailStart);
        }
        canvas.Beep();
        throw;
    }
    catch (...)
    {
        canvas.Beep();
        throw;
    }
}

bool CVectorText::Format(CCanvas& canvas, TextRunPos* firstChanged, TextRunPos* tailStart)
{
    CFormatter& formatter = EnsureFormatter();
    CDRect f = m_bounds;
    const double angle = Angle();
    const int whole = static_cast<int>(point_rect_detail::TruncSaturated(angle));
    const double a = TextAspect(canvas, angle);
    double w = 0.0;
    bool grow = false;
    // The growth reaches the page edge: the frame runs to it along the line.
    bool toEdge = false;
    if (firstChanged != nullptr)
        *firstChanged = m_runs.end();
    if (tailStart != nullptr)
        *tailStart = m_runs.end();

    // The room from the origin to the page edge along the line.
    double room = 0.0;
    if (angle == 0.0)
        room = 1.0 - f.MinX();
    else if (angle == 90.0)
        room = (1.0 - f.MinY()) * a;
    else if (angle == 180.0)
        room = f.MaxX();
    else if (angle == 270.0)
        room = f.MaxY() * a;

    // A word just typed that would overflow a fixed frame makes the frame
    // grow with it, unless the last line can still be broken. The frame
    // grows up to the page edge, where the word breaks; a frame that
    // reaches the edge grows no more, so that typing on keeps to the frame.
    if (!m_autoSize && !m_fitPending && !m_runs.empty() && m_lastInserted != nullptr)
    {
        const CDRect last = RunRect(std::prev(m_runs.end()), canvas);
        const CDRect& glyph = m_lastInserted->Extent();
        const bool across = angle == 0.0 || angle == 180.0;
        const double extent = across ? f.Width() : f.Height();
        // The room in the page's units, as the frame's extent is.
        const double edge = across ? room : room / a;
        w = across ? last.Width() - formatter.Slack() + 1.5 * glyph.Width()
                   : last.Height() - formatter.Slack() + 1.5 * glyph.Height();
        toEdge = room > 0.0 && w >= edge;
        grow = extent < (toEdge ? edge : w);
        if (grow)
        {
            const CTextRun& run = m_runs.back();
            grow =
                std::none_of(run.Begin(), run.End(), [](const auto& element) { return element->IsSpace(); });
        }
        toEdge = toEdge && grow;
        if (toEdge)
            w = 0.0;
    }

    TextRunPos tail;
    if (m_autoSize || m_fitPending || grow)
    {
        // An edit (which asks for the changed runs) repaints the lines it
        // changed itself: the old frame goes too only when the frame
        // changes, or a text of many lines would be drawn whole at every
        // key.
        const CDRect oldFrame = f;
        const bool edit = firstChanged != nullptr;
        const auto repaintOld = [&] { canvas.InvalidateWorldRect(oldFrame, m_prop.LineWidth(), false, true); };
        if (!edit)
            repaintOld();
        if (w <= 0.0)
            w = room;
        tail = FormatLines(formatter, w, angle, firstChanged);
        SyncCaretRun();
        FittedFrame(&canvas, f);
        if (angle == 0.0 && toEdge)
            f.SetXRange(CDRange::FromLimits(f.MinX(), 1.0));
        else if (angle == 90.0 && toEdge)
            f.SetYRange(CDRange::FromLimits(f.MinY(), 1.0));
        else if (angle == 180.0 && toEdge)
            f.SetXRange(CDRange::FromLimits(0.0, f.MaxX()));
        else if (angle == 270.0 && toEdge)
            f.SetYRange(CDRange::FromLimits(0.0, f.MaxY()));
        if (!kUnitSquare.Encloses(f))
        {
            const bool offPage = (whole == 0 && f.MinY() < 0.0) || (whole == 90 && f.MaxX() > 1.0) ||
                                 (whole == 180 && f.MaxY() > 1.0) || (whole == 270 && f.MinX() < 0.0);
            // A range that only touches the page (a frame on its far edge)
            // is not cut, and the text has no room there.
            if (!offPage)
                f = ClipRectToUnitSquare(f);
            if (offPage || !kUnitSquare.Encloses(f))
            {
                if (edit)
                    repaintOld();
                return false;
            }
        }
        if (edit && !(f == oldFrame))
            repaintOld();
        m_bounds = f;
        m_fitPending = false;
    }
    else
    {
        if (angle == 0.0 || angle == 180.0)
            w = f.Width();
        else if (angle == 90.0 || angle == 270.0)
            w = f.Height() * a;
        else
            w = 0.0;
        tail = FormatLines(formatter, w, 0.0, firstChanged);
        SyncCaretRun();

        // The frame grows across the lines when they need more room, its
        // origin side fixed, and never shrinks.
        double width = 0.0;
        double height = 0.0;
        TextExtent(width, height);
        if (angle == 0.0 && f.Height() < height)
        {
            if (f.MaxY() - height < 0.0)
                return false;
            f.SetYRange(CDRange::FromLimits(f.MaxY() - height, f.MaxY()));
        }
        else if (angle == 180.0 && f.Height() < height)
        {
            if (f.MinY() + height > 1.0)
                return false;
            f.SetYRange(CDRange::FromLimits(f.MinY(), f.MinY() + height));
        }
        else if (angle == 90.0 && f.Width() / a < height)
        {
            if (f.MinX() + height * a > 1.0)
                return false;
            f.SetXRange(CDRange::FromLimits(f.MinX(), f.MinX() + height * a));
        }
        else if (angle == 270.0 && f.Width() / a < height)
        {
            if (f.MaxX() - height * a < 0.0)
                return false;
            f.SetXRange(CDRange::FromLimits(f.MaxX() - height * a, f.MaxX()));
        }
        m_bounds = f;
    }
    if (tailStart != nullptr)
        *tailStart = tail;
    return true;
}

TextRunPos CVectorText::FormatLines(CFormatter& formatter, double bound, double angle, TextRunPos* firstChanged)
{
    CTextElementList& elements = ElementList();
    CTypingRecords::CFormatted& last = Typing().formatted;
    const bool appended = last.formatter == &formatter && last.bound == bound && last.angle == angle &&
                          m_lastInserted != nullptr && ListSince(last.list, true) &&
                          elements.back().get() == m_lastInserted;
    const std::size_t basePass = last.pass;
    last.list.valid = false;
    const TextRunPos tail =
        appended ? formatter.FormatAppended(bound, elements.begin(), elements.end(), m_runs, firstChanged, angle)
                 : formatter.Format(bound, elements.begin(), elements.end(), m_runs, firstChanged, angle);
    last = {MarkList(), bound, angle, &formatter, basePass + 1, appended, basePass, formatter.Restart()};
    return tail;
}

void CVectorText::LayoutLines(CCanvas& canvas)
{
    m_reformatPending = true;
    MeasureGlyphs(canvas);
    EnsureFormatter();

    const double angle = Angle();
    double y = 0.0;
    CDRect t(CDPoint(0.0, 0.0), CDPoint(0.0, 0.0));
    CDPoint offset;
    offset.SetZero();
    for (CTextRun& run : m_runs)
    {
        run.Measure(&canvas, TextHeight(), 1.0);
        run.Advance(y);
        t.Include(run.Extent() + offset);
        offset += CDPoint(0.0, TextHeight());
    }
    if (angle == 90.0 || angle == 270.0)
    {
        const double a = TextAspect(canvas, angle);
        t.Scale(CDPoint(1.0 / a, a));
        t = CDRect(CDPoint(0.0, 0.0), CDPoint(t.Height(), t.Width()));
    }
    t += CDPoint(m_bounds.MinX(), m_bounds.MaxY() - t.Height());
    m_bounds = t;
}

void CVectorText::Draw(CCanvas& canvas, const CDRect* region)
{
    if (m_tracking)
    {
        canvas.DrawFocusRect(m_bounds);
        return;
    }
    Reformat(canvas);
    DrawFrame(canvas);
    DrawContent(canvas, region);
}

void CVectorText::DrawFrame(CCanvas& canvas)
{
    if (!m_prop.IsFramed())
        return;
    const CVColor outline = PaletteColorOf(CEntityContainer::kContrastColorIndex);
    const CVColor fill = PaletteColorOf(CEntityContainer::kBackgroundColorIndex);
    canvas.SetPen(&outline, 1, 0.0);
    // The box must hide what lies below in exactly the background colour.
    canvas.SetBrush(&fill, 1, true);
    canvas.DrawRectangle(m_bounds);
    canvas.SetPen(nullptr, 0, 0.0);
}

void CVectorText::DrawContent(CCanvas& canvas, const CDRect* clip)
{
    const CVColor color = PaletteColorOf(m_prop.Color());
    canvas.SetBrush(&color, 1, false);
    canvas.SetPen(&color, 1, 0.0);
    CKeptFont kept(canvas, canvas.SetFont(m_prop.FontFace(), 72, m_prop.IsItalic(), m_prop.IsBold()));
    canvas.BeginText(m_bounds);

    // The lines are drawn unturned about the origin and turned with it.
    const double angle = Angle();
    const CDPoint origin = TextOrigin();
    if (angle != 0.0)
        canvas.PushRotation(origin, CAngle(-angle), 1.0);
    const CDRect& visible = clip != nullptr ? *clip : m_bounds;
    for (auto run = m_runs.cbegin(); run != m_runs.cend(); ++run)
    {
        if (!RunRect(run, canvas).Intersects(visible))
            continue;
        double low = 0.0;
        double high = 0.0;
        if (clip != nullptr && AlongLine(canvas, visible, low, high))
            run->DrawAlong(canvas, origin, low, high);
        else
            run->Draw(canvas, origin);
    }
    if (m_editing && MarkerCount() != 0)
    {
        const TextElementPos marker = NextMarker(ElementList().begin(), ElementList().end());
        if (marker != ElementList().end())
            InvertSelection(canvas, marker);
    }
    if (angle != 0.0)
        canvas.PopTransform();

    canvas.EndText();
}

bool CVectorText::AlongLine(const CCanvas& canvas, const CDRect& rect, double& low, double& high) const
{
    const double angle = Angle();
    const double a = TextAspect(canvas, angle);
    const CDRect& f = m_bounds;
    if (angle == 0.0)
    {
        low = rect.MinX() - f.MinX();
        high = rect.MaxX() - f.MinX();
    }
    else if (angle == 90.0)
    {
        low = (rect.MinY() - f.MinY()) * a;
        high = (rect.MaxY() - f.MinY()) * a;
    }
    else if (angle == 180.0)
    {
        low = f.MaxX() - rect.MaxX();
        high = f.MaxX() - rect.MinX();
    }
    else if (angle == 270.0)
    {
        low = (f.MaxY() - rect.MaxY()) * a;
        high = (f.MaxY() - rect.MinY()) * a;
    }
    else
    {
        return false;
    }
    return true;
}

void CVectorText::InvertSelection(CCanvas& canvas, TextElementPos firstMarker)
{
    const TextElementPos secondMarker = NextMarker(std::next(firstMarker), ElementList().end());
    TextRunPos run = RunOf(firstMarker);
    const TextRunPos last = RunOf(secondMarker);
    // Both ends must lie on laid-out lines.
    if (run == m_runs.end() || last == m_runs.end())
        return;
    const CDPoint origin = TextOrigin();
    double x = (*firstMarker)->Position().X();
    double y = origin.Y() + run->Position().Y();
    while (run != last)
    {
        canvas.InvertRect(
            CDRect(CDPoint(origin.X() + x, y), CDPoint(origin.X() + run->Width(), y + run->Height())));
        if (++run == m_runs.end())
            return;
        x = 0.0;
        y = origin.Y() + run->Position().Y();
    }
    const double right = origin.X() + (*secondMarker)->Position().X();
    if (right - (origin.X() + x) > 0.0)
        canvas.InvertRect(CDRect(CDPoint(origin.X() + x, y), CDPoint(right, y + last->Height())));
}
