// The text entity: construction, copying, its entity operations, content
// and the geometry that ties the lines to the page.

#include "vector_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <list>

#include "canvas.h"
#include "entity_container.h"

CDPoint TextOriginFor(double angle, const CDRect& frame)
{
    if (angle == 90.0)
        return CDPoint(frame.MinX(), frame.MinY());
    if (angle == 180.0)
        return CDPoint(frame.MaxX(), frame.MinY());
    if (angle == 270.0)
        return CDPoint(frame.MaxX(), frame.MaxY());
    return CDPoint(frame.MinX(), frame.MaxY());
}

double TextAspect(const CCanvas& canvas, double angle)
{
    const int64_t whole = point_rect_detail::TruncSaturated(angle);
    if (whole % 180 == 0)
        return 1.0;
    const CLRect device = canvas.WorldToDevice(CDRect(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0)));
    if (device.Width() <= 0 || device.Height() <= 0)
        return 1.0;
    const double aspect = static_cast<double>(device.Width()) / device.Height();
    const int64_t turn = point_rect_detail::TruncSaturated(canvas.ViewAngle().Degrees() - angle);
    return turn % 180 != 0 ? 1.0 / aspect : aspect;
}

CVectorText::CVectorText(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container,
                         CTextCaret* caret)
    : CVectorRectangle(bounds, properties, container), m_caretRun(m_runs.begin()), m_textCaret(caret),
      m_caret(m_elements.begin())
{
}

CVectorText::CVectorText(const CVectorText& source, CEntityContainer* container) : CVectorRectangle(source)
{
    if (container != nullptr)
        m_container = container;
    CopyContent(source);
}

CVectorText& CVectorText::operator=(const CVectorText& source)
{
    if (this == &source)
        return *this;
    CVectorRectangle::operator=(source);
    CopyContent(source);
    return *this;
}

CVectorText::~CVectorText()
{
    // The formatter goes first, then the elements with their list.
    m_formatter.reset();
    m_runs.clear();
    m_elements.clear();
}

void CVectorText::CopyContent(const CVectorText& source)
{
    // Characters still kept as read are copied as they are: the copy makes
    // its glyphs when it needs them, as the source would.
    if (source.m_charsKept)
    {
        std::string chars = source.m_keptChars;
        std::unique_ptr<CFormatter> formatter = source.m_formatter ? source.m_formatter->Clone() : nullptr;
        m_runs.clear();
        m_elements.clear();
        m_keptChars = std::move(chars);
        m_charsKept = true;
        m_formatter = std::move(formatter);
        m_lastInserted = nullptr;
        m_caret = m_elements.begin();
        m_caretRun = m_runs.end();
        CopyFlags(source);
        return;
    }
    // The clones are made first, so that a failed copy leaves this text
    // whole. The runs are made against the list in place: a position at the
    // end of a list does not move with the list.
    CTextElementList elements = CopyElements(source.m_elements);
    std::unique_ptr<CFormatter> formatter = source.m_formatter ? source.m_formatter->Clone() : nullptr;
    const auto caretIndex = std::distance(source.m_elements.begin(), source.m_caret);

    m_runs.clear();
    m_elements = std::move(elements);
    m_keptChars.clear();
    m_charsKept = false;
    m_runs = CopyRuns(source.m_runs, source.m_elements, m_elements);
    m_formatter = std::move(formatter);
    m_lastInserted = nullptr;
    m_caret = std::next(m_elements.begin(), caretIndex);
    m_caretRun = m_runs.begin();
    CopyFlags(source);
}

void CVectorText::CopyFlags(const CVectorText& source)
{
    m_caretAfter = source.m_caretAfter;
    m_textCaret = source.m_textCaret;
    m_editing = source.m_editing;
    m_autoSize = source.m_autoSize;
    m_reformatPending = source.m_reformatPending;
    m_layoutPending = source.m_layoutPending;
    m_fitPending = source.m_fitPending;
}

void CVectorText::EndEdit()
{
    m_editing = false;
}

void CVectorText::Delete(CCanvas& canvas)
{
    CVectorRectangle::Delete(canvas);
    m_editing = false;
}

CVectorEntity* CVectorText::Clone(CEntityContainer* container) const
{
    return CloneShape(container);
}

CVectorEntity* CVectorText::CloneShape(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CVectorText>(*this, container), container);
}

bool CVectorText::NeedsLayout() const
{
    return m_reformatPending || m_layoutPending;
}

void CVectorText::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CVectorText&>(source);
}

bool CVectorText::HitTest(const CDPoint& point, CCanvas& canvas) const
{
    return CVectorEntity::HitTest(point, canvas);
}

CVectorText* CVectorText::AsText()
{
    return this;
}

CVectorText* CVectorText::AsTextTarget()
{
    return this;
}

bool CVectorText::DragHandle(int handle, const CDPoint& point, CCanvas& canvas)
{
    const bool dragged = CVectorRectangle::DragHandle(handle, point, canvas);
    m_autoSize = false;
    return dragged;
}

void CVectorText::ResizedBounds(CDRect& bounds, int handle, const CDPoint& point, CCanvas& canvas) const
{
    CVectorRectangle::ResizedBounds(bounds, handle, point, canvas);
    // A box grown to hold the text has new coordinates: kept as the files
    // keep them.
    const CDRect constrained = ConstrainResize(bounds);
    if (!(constrained == bounds))
        bounds = RoundedAsWritten(constrained);
}

void CVectorText::OnPropertiesChanged(int flags)
{
    CVectorRectangle::OnPropertiesChanged(flags);
    m_reformatPending = true;
}

void CVectorText::SetMode(bool tracking, CCanvas& canvas)
{
    CVectorRectangle::SetMode(tracking, canvas);
    if (!tracking)
        FormatChecked(canvas, nullptr, nullptr);
}

void CVectorText::BeginEdit()
{
    m_editing = true;
}

void CVectorText::SetAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
}

int CVectorText::GlyphCount() const
{
    return static_cast<int>(std::count_if(ElementList().begin(), ElementList().end(),
                                          [](const auto& element) { return element->IsGlyph(); }));
}

int CVectorText::SelectedCount() const
{
    const auto first = NextMarker(ElementList().begin(), ElementList().end());
    if (first == ElementList().end())
        return 0;
    return static_cast<int>(
        std::distance(std::next(first), NextMarker(std::next(first), ElementList().end())));
}

std::string CVectorText::SelectedText() const
{
    std::string text;
    const auto first = NextMarker(ElementList().begin(), ElementList().end());
    if (first == ElementList().end())
        return text;
    const auto last = NextMarker(std::next(first), ElementList().end());
    for (auto it = std::next(first); it != last; ++it)
        text += (*it)->GetChar();
    return text;
}

std::unique_ptr<CFormatter> CVectorText::SetFormatter(std::unique_ptr<CFormatter> formatter)
{
    std::swap(formatter, m_formatter);
    return formatter;
}

CFormatter& CVectorText::EnsureFormatter()
{
    if (m_formatter == nullptr)
        m_formatter = std::make_unique<CWordWrapFormatter>();
    return *m_formatter;
}

void CVectorText::SetText(const std::string& text)
{
    // The runs would refer to the elements that go: the next pass builds
    // them anew.
    m_runs.clear();
    m_caretRun = m_runs.end();
    m_lastInserted = nullptr;
    m_keptChars.clear();
    m_charsKept = false;
    m_elements.clear();
    for (char c : text)
        m_elements.push_back(std::make_unique<CTextGlyph>(KeptTextChar(c)));
    m_caret = m_elements.begin();
    m_reformatPending = true;
}

void CVectorText::SetReadText(const std::string& text)
{
    if (text.empty())
    {
        SetText(text);
        return;
    }
    std::string chars(text.size(), ' ');
    std::transform(text.begin(), text.end(), chars.begin(), KeptTextChar);
    m_runs.clear();
    m_caretRun = m_runs.end();
    m_lastInserted = nullptr;
    m_elements.clear();
    m_caret = m_elements.begin();
    m_keptChars = std::move(chars);
    m_charsKept = true;
    m_reformatPending = true;
}

void CVectorText::MakeGlyphsOfKeptChars() const
{
    // The list is made whole before the text takes it, so that a failure
    // leaves the characters kept.
    CTextElementList elements;
    for (char c : m_keptChars)
        elements.push_back(std::make_unique<CTextGlyph>(c));
    m_elements.swap(elements);
    m_caret = m_elements.begin();
    std::string().swap(m_keptChars);
    m_charsKept = false;
}

void CVectorText::SetTextHeight(double height, CCanvas& canvas)
{
    m_prop.SetTextHeight(height);
    m_reformatPending = true;
    Invalidate(canvas);
}

void CVectorText::Refresh(int ignored, CCanvas* canvas, bool force)
{
    (void)ignored;
    if (!force)
        return;
    m_reformatPending = true;
    if (canvas == nullptr)
        return;
    MeasureGlyphs(*canvas);
    FormatChecked(*canvas, nullptr, nullptr);
    Invalidate(*canvas);
}

TextRunPos CVectorText::RunOf(TextElementPos element)
{
    return std::find_if(m_runs.begin(), m_runs.end(), RunContains(element));
}

CVColor CVectorText::PaletteColorOf(int index) const
{
    return m_container != nullptr ? m_container->LookupPaletteColor(index)
                                  : CEntityContainer::DefaultPaletteColor();
}

CDRect CVectorText::LineRect(double topOffset, int angle, const CDPoint& size, double aspect) const
{
    const CDPoint o = TextOrigin();
    const double t = topOffset * aspect;
    const double w = size.X();
    const double h = size.Y();
    switch (angle)
    {
        case 0:
            return CDRect(CDPoint(o.X(), o.Y() + t), CDPoint(o.X() + w, o.Y() + t - h));
        case 90:
            return CDRect(CDPoint(o.X() - t, o.Y()), CDPoint(o.X() - t + h * aspect, o.Y() + w / aspect));
        case 180:
            return CDRect(CDPoint(o.X(), o.Y() - t), CDPoint(o.X() - w, o.Y() - t + h));
        case 270:
            return CDRect(CDPoint(o.X() + t, o.Y()), CDPoint(o.X() + t - h * aspect, o.Y() - w / aspect));
        default:
            return CDRect(CDPoint(0.0, 0.0), CDPoint(0.0, 0.0));
    }
}

CDRect CVectorText::RunRect(CTextRunList::const_iterator run, const CCanvas& canvas) const
{
    const double angle = Angle();
    return LineRect(run->Position().Y() + run->Height(),
                    static_cast<int>(point_rect_detail::TruncSaturated(angle)),
                    CDPoint(run->Width(), run->Height()), TextAspect(canvas, angle));
}

void CVectorText::TextExtent(double& width, double& height) const
{
    width = 0.0;
    height = 0.0;
    for (const CTextRun& run : m_runs)
    {
        width = std::max(width, run.Width());
        height += run.Height();
    }
}

bool CVectorText::FittedFrame(const CCanvas* canvas, CDRect& frame) const
{
    double w = 0.0;
    double h = 0.0;
    TextExtent(w, h);
    const double angle = Angle();
    const double a = canvas != nullptr ? TextAspect(*canvas, angle) : 1.0;
    const double slack = m_formatter ? m_formatter->Slack() : CWordWrapFormatter().Slack();
    const double m = 2.0 * slack;
    const CDRect& f = m_bounds;
    if (angle == 0.0)
        frame = CDRect(CDPoint(f.MinX(), f.MinY()), CDPoint(f.MinX() + w + m, f.MinY() + h));
    else if (angle == 90.0)
        frame = CDRect(CDPoint(f.MaxX() - h * a, f.MinY()), CDPoint(f.MaxX(), f.MinY() + w / a + m));
    else if (angle == 180.0)
        frame = CDRect(CDPoint(f.MaxX() - w - m, f.MaxY() - h), CDPoint(f.MaxX(), f.MaxY()));
    else if (angle == 270.0)
        frame = CDRect(CDPoint(f.MinX(), f.MaxY() - w / a - m), CDPoint(f.MinX() + h * a, f.MaxY()));
    return CDRect(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0)).Encloses(frame);
}

CDRect CVectorText::ConstrainResize(const CDRect& rect) const
{
    const MaxExtent largest = std::for_each(ElementList().begin(), ElementList().end(), MaxExtent());
    const double lines = m_runs.empty() ? 1.0 : static_cast<double>(m_runs.size());
    const double slack = m_formatter ? m_formatter->Slack() : CWordWrapFormatter().Slack();
    CDRect r = rect;
    if (r.Width() < largest.width + slack)
        r.SetXRange(CDRange::FromLimits(r.MinX(), r.MinX() + largest.width + slack));
    if (r.Height() < lines * largest.height)
    {
        const double bottom = r.MaxY() - lines * largest.height;
        r.SetYRange(CDRange::FromLimits(bottom < 0.0 ? 0.0 : bottom, r.MaxY()));
    }
    return r;
}

void CVectorText::FitToText(CCanvas& canvas, bool on)
{
    m_fitPending = on;
    if (!on || ElementList().empty())
    {
        m_fitPending = false;
        return;
    }
    CDRect fitted = m_bounds;
    if (!FittedFrame(&canvas, fitted))
    {
        // A frame off the page is never stored: the next pass fits again
        // and keeps the text on the page or refuses.
        m_reformatPending = true;
        Invalidate(canvas);
        return;
    }
    m_bounds = Union(fitted, m_bounds);
    Invalidate(canvas);
    m_bounds = fitted;
}
