/*
 * Implements the character tests and the element types. Glyphs take their width from the canvas's
 * character aspect and draw their one byte. Highlight markers draw nothing. Runs sum the extents
 * of their elements and draw them. Layout takes two passes: each element and then each run is
 * measured, since a run reads its elements' extents. Then each run is advanced from a running y
 * and places its elements from a running x that starts at 0. The copy helpers clone the element
 * list and rebuild runs over the clone by counting elements.
 */
#include "text_element.h"

#include <algorithm>
#include <iterator>

#include "canvas.h"

bool IsPrintableTextChar(char c)
{
    // Comparing as unsigned char keeps bytes 0x80 to 0xFF from turning negative where char is
    // signed.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80)
        return u >= 0x20 && u < 0x7F;
    return u != 0x81 && u != 0x8D && u != 0x8F && u != 0x90 && u != 0x9D;
}

bool IsTextWhiteSpace(char c)
{
    // Tab, line feed, vertical tab, form feed and carriage return are the consecutive codes 9 to
    // 13, so one range test covers them.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char KeptTextChar(char c)
{
    return IsPrintableTextChar(c) || IsTextWhiteSpace(c) ? c : ' ';
}

void CTextElement::Reset()
{
    m_position = CDPoint(0.0, 0.0);
    m_extent = CDRect(CDPoint(0.0, 0.0), CDPoint(0.0, 0.0));
}

void CTextElement::Measure(CCanvas* canvas, double height, double scale)
{
    (void)canvas;
    (void)height;
    (void)scale;
    m_position = CDPoint(0.0, 0.0);
}

void CTextElement::Advance(double& x)
{
    m_position = CDPoint(x, 0.0);
    // For example, x at 3.0 and a width of 0.5 place the element at (3.0, 0) and leave x at 3.5.
    x += m_extent.Width();
}

std::unique_ptr<CTextElement> CTextGlyph::Clone() const
{
    return std::make_unique<CTextGlyph>(*this);
}

void CTextGlyph::Draw(CCanvas& canvas, const CDPoint& origin) const
{
    // A blank passes the printable test, so it is the white-space test that keeps blanks from
    // drawing.
    if (!IsPrintableTextChar(m_char) || IsTextWhiteSpace(m_char))
        return;
    const CDPoint p(origin.X() + m_position.X(), origin.Y());
    canvas.DrawText(p, &m_char, 1, m_extent + p);
}

bool CTextGlyph::IsSpace() const
{
    return IsTextWhiteSpace(m_char);
}

void CTextGlyph::Measure(CCanvas* canvas, double height, double scale)
{
    if (canvas != nullptr && (IsPrintableTextChar(m_char) || IsTextWhiteSpace(m_char)))
    {
        // The width is the aspect times height times scale: an aspect of 0.5, a height of 0.02 and
        // a scale of 1.5 give 0.015.
        const double width = canvas->CharAspect(m_char) * height * scale;
        m_extent = CDRect(CDPoint(0.0, 0.0), CDPoint(width, height));
        // A line break is measured like any other character, and then its width is dropped while
        // its height is kept, so its line keeps the text height.
        if (IsLineBreak())
            m_extent = CDRect(CDPoint(0.0, 0.0), CDPoint(0.0, m_extent.Height()));
    }
    // The position is zeroed in every case; Advance sets it later.
    m_position = CDPoint(0.0, 0.0);
}

CTextHighlight::CTextHighlight(const CDPoint& position, const CVColor& fillColor, int lineStyle,
                               double lineWidth, const CVColor& outlineColor)
    : m_fillColor(fillColor), m_lineStyle(lineStyle), m_lineWidth(lineWidth), m_outlineColor(outlineColor)
{
    m_position = position;
}

std::unique_ptr<CTextElement> CTextHighlight::Clone() const
{
    return std::make_unique<CTextHighlight>(*this);
}

void CTextHighlight::Draw(CCanvas& canvas, const CDPoint& origin) const
{
    (void)canvas;
    (void)origin;
}

std::unique_ptr<CTextElement> CTextRun::Clone() const
{
    return nullptr;
}

void CTextRun::Draw(CCanvas& canvas, const CDPoint& origin) const
{
    const CDPoint lineOrigin(origin.X(), origin.Y() + m_position.Y());
    // The elements get an origin that is moved only by the run's y, and each one adds its own x.
    for (TextElementPos it = m_begin; it != m_end; ++it)
        (*it)->Draw(canvas, lineOrigin);
}

void CTextRun::DrawAlong(CCanvas& canvas, const CDPoint& origin, double low, double high) const
{
    const CDPoint lineOrigin(origin.X(), origin.Y() + m_position.Y());
    const double margin = m_extent.Height();
    // An element counts as before the range when its right edge plus the margin lies left of low.
    // At x 0.1, width 0.01, margin 0.02 and low 0.15, the sum is 0.13, so the element is skipped.
    const auto before = [&](TextElementPos it) { return (*it)->Position().X() + (*it)->Width() + margin < low; };
    // The first element to draw, looked for from the nearer end of the line;
    // they are drawn in order, as overlapping glyphs must be.
    TextElementPos from = m_begin;
    // When low lies in the right half, the scan walks back from the end while the previous element
    // is not before low. It stops just after the last element that is.
    if (low > m_extent.Width() / 2.0)
    {
        from = m_end;
        while (from != m_begin && !before(std::prev(from)))
            --from;
    }
    for (TextElementPos it = from; it != m_end; ++it)
    {
        // After Advance, positions grow along the list, so the first element that starts beyond
        // high plus the margin ends the loop.
        if ((*it)->Position().X() - margin > high)
            break;
        // This test is still needed when the scan starts at m_begin.
        if (!before(it))
            (*it)->Draw(canvas, lineOrigin);
    }
}

void CTextRun::Measure(CCanvas* canvas, double height, double scale)
{
    (void)canvas;
    (void)height;
    (void)scale;
    // Reset zeroes the extent so that Extend sums from zero; without it, a second Measure would
    // add the widths again.
    Reset();
    if (m_begin == m_end)
        Extend(CDRect(CDPoint(0.0, 0.0), CDPoint(1e-8, 1e-8)));
    for (TextElementPos it = m_begin; it != m_end; ++it)
        Extend((*it)->Extent());
}

void CTextRun::Advance(double& y)
{
    // The line goes downward: y at 0 and a height of 0.02 put the run at (0, -0.02), and the next
    // run starts from -0.02.
    y -= m_extent.Height();
    m_position = CDPoint(0.0, y);
    double x = 0.0;
    for (TextElementPos it = m_begin; it != m_end; ++it)
        (*it)->Advance(x);
}

void CTextRun::Extend(const CDRect& box)
{
    // For example, 0.3 by 0.02 extended by 0.01 by 0.025 gives 0.31 by 0.025.
    m_extent = CDRect(CDPoint(0.0, 0.0),
                      CDPoint(m_extent.Width() + box.Width(), std::max(m_extent.Height(), box.Height())));
}

std::string CTextRun::Text() const
{
    std::string text;
    for (TextElementPos it = m_begin; it != m_end; ++it)
        if ((*it)->IsGlyph())
            text += (*it)->GetChar();
    return text;
}

std::string CTextRun::TextWithoutBreaks() const
{
    std::string text = Text();
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

CTextElementList CopyElements(const CTextElementList& source)
{
    CTextElementList copy;
    for (const std::unique_ptr<CTextElement>& element : source)
        copy.push_back(element->Clone());
    return copy;
}

CTextRunList CopyRuns(const CTextRunList& sourceRuns, const CTextElementList& sourceElements,
                      CTextElementList& elements)
{
    CTextRunList copy;
    // next walks the new list across all runs, and each copy begins where the one before ended.
    // This only reproduces the source when the runs follow each other in list order and the new
    // list matches the source, as CopyElements makes it.
    TextElementPos next = elements.begin();
    for (const CTextRun& run : sourceRuns)
    {
        CTextRun& made = copy.emplace_back(run);
        made.BeginRef() = next;
        // The loop only counts. The const_iterator conversion lets the position be compared with
        // sourceElements.end().
        for (auto it = CTextElementList::const_iterator(run.Begin());
             it != run.End() && it != sourceElements.end() && next != elements.end(); ++it)
            ++next;
        made.EndRef() = next;
    }
    return copy;
}

CDPoint RunsExtent(const CTextRunList& runs, CTextRunList::const_iterator first,
                   CTextRunList::const_iterator last, const CDRect& box, double angle, double topOffset,
                   double scale)
{
    (void)topOffset;
    const auto begin = runs.begin();
    // Both distances are counted from the list's start. When last comes before first, the count is
    // 0 or less and the loop does nothing.
    const long count = std::distance(begin, last) - std::distance(begin, first) + 1;
    double width = 0.0;
    double height = 0.0;
    auto it = first;
    for (long i = 0; i < count && it != runs.end(); ++i, ++it)
    {
        width = std::max(width, it->Width());
        height += it->Height();
    }
    // Only the exact values 0.0 and 180.0 take the box's width.
    if (angle == 0.0 || angle == 180.0)
        width = std::max(width, box.Width());
    else
        width = std::max(width, box.Height() * scale);
    return CDPoint(width, height);
}

std::string ElementsText(const CTextElementList& elements)
{
    std::string text;
    for (const std::unique_ptr<CTextElement>& element : elements)
        if (element->IsGlyph())
            text += element->GetChar();
    return text;
}

bool ElementListContains(const CTextElementList& elements, CTextElementList::const_iterator position)
{
    // The check is a linear scan: each call costs the length of the list.
    for (auto it = elements.begin(); it != elements.end(); ++it)
        if (it == position)
            return true;
    return false;
}
