// The text entity's caret: its page point and on-screen caret, the way
// back from a page point to a character boundary, and the key moves.

#include "vector_text.h"

#include <algorithm>
#include <cfloat>
#include <iterator>
#include <list>
#include <stdexcept>

#include "canvas.h"
#include "text_caret.h"

namespace
{

// A point beyond the frame only along the line, so that the caret can be
// shown on the frame's edge instead.
bool OverflowsAlongLine(double angle, const CDPoint& p, const CDRect& frame)
{
    // For each of the four right angles this is true when the point lies past the frame's far edge
    // in the reading direction and its foot on that edge lies inside the frame. Any other angle
    // gives false. At angle 0, with a frame from x 0 to 10 and y 0 to 5, the point (12, 3) is past
    // 10 and (10, 3) is inside, so it overflows.
    if (angle == 0.0)
        return p.X() > frame.MaxX() && frame.Contains(CDPoint(frame.MaxX(), p.Y()));
    if (angle == 90.0)
        return p.Y() > frame.MaxY() && frame.Contains(CDPoint(p.X(), frame.MaxY()));
    if (angle == 180.0)
        return p.X() < frame.MinX() && frame.Contains(CDPoint(frame.MinX(), p.Y()));
    if (angle == 270.0)
        return p.Y() < frame.MinY() && frame.Contains(CDPoint(p.X(), frame.MinY()));
    return false;
}

} // namespace

bool CVectorText::IsUpright(const CCanvas& canvas) const
{
    // The degrees must be exactly equal. The caret display, placing by point, the key moves and
    // the edits all refuse text that is not upright by this test.
    return Angle() == canvas.ViewAngle().Degrees();
}

void CVectorText::ResetCaret(CCanvas& canvas)
{
    (void)canvas;
    // The caret's side is left as it was, and the canvas is not used.
    CaretPos() = ElementList().begin();
}

// Text space starts at the frame corner where the first line begins, which is (MinX, MaxY) at
// angle 0. There x runs along the lines and y is added across them. At 90 and 270, x is divided by
// the aspect and y multiplied by it: with aspect 2, frame minimum (0, 0) and text point (4, 1) at
// 90, the result is (-2, 2). Any other angle returns the point unchanged.
CDPoint CVectorText::ToPageSpace(const CCanvas& canvas, const CDPoint& textPoint) const
{
    const double angle = Angle();
    const double a = TextAspect(canvas, angle);
    const double x = textPoint.X();
    const double y = textPoint.Y();
    const CDRect& f = m_bounds;
    if (angle == 0.0)
        return CDPoint(f.MinX() + x, f.MaxY() + y);
    if (angle == 90.0)
        return CDPoint(f.MinX() - a * y, f.MinY() + x / a);
    if (angle == 180.0)
        return CDPoint(f.MaxX() - x, f.MinY() - y);
    if (angle == 270.0)
        return CDPoint(f.MaxX() + a * y, f.MaxY() - x / a);
    return textPoint;
}

// This is the inverse of ToPageSpace, with every angle other than 0, 90 and 180 handled as 270; at
// 270, x = (MaxY - py) * a undoes MaxY - x / a. It throws std::out_of_range for a point outside
// the frame, so callers test containment first.
CDPoint CVectorText::ToTextSpace(const CCanvas& canvas, const CDPoint& point) const
{
    if (!m_bounds.Contains(point))
        throw std::out_of_range("the point lies outside the text's frame");
    const double angle = Angle();
    const double a = TextAspect(canvas, angle);
    const double px = point.X();
    const double py = point.Y();
    const CDRect& f = m_bounds;
    if (angle == 0.0)
        return CDPoint(px - f.MinX(), py - f.MaxY());
    if (angle == 90.0)
        return CDPoint((py - f.MinY()) * a, -(px - f.MinX()) / a);
    if (angle == 180.0)
        return CDPoint(-(px - f.MaxX()), -(py - f.MinY()));
    return CDPoint((f.MaxY() - py) * a, (px - f.MaxX()) / a);
}

// The caret's boundary in page space is found by summing the widths of its line's elements before
// the caret element, adding that element's own width when the caret stands after it, and placing
// the result at the top of the line. With widths 3, 4 and 5 and the caret after the second, x
// along the line is 7.
void CVectorText::CaretPosition(const CCanvas& canvas, double& x, double& y)
{
    CDPoint point(0.0, 0.0);
    const TextRunPos run = RunOf(CaretPos());
    // RunOf gives the end when the caret lies on no line.
    if (run == m_runs.end())
    {
        // Above the first line, where a first character will go.
        point.SetY(TextHeight());
    }
    else
    {
        double along = 0.0;
        for (TextElementPos it = run->Begin(); it != CaretPos(); ++it)
            along += (*it)->Width();
        if (m_caretAfter == 1)
            along += (*CaretPos())->Width();
        point = CDPoint(along, run->Position().Y() + run->Height());
    }
    point = ToPageSpace(canvas, point);
    x = point.X();
    y = point.Y();
}

// The caret is created zero wide and as tall as TextHeight, turned to the text's angle. Nothing
// happens without a caret object, outside editing, or on text that is not upright.
void CVectorText::CreateTextCaret(CCanvas& canvas)
{
    if (m_textCaret == nullptr || !m_editing || !IsUpright(canvas))
        return;
    m_textCaret->CreateForFont(canvas, CDRect(CDPoint(0.0, 0.0), CDPoint(0.0, TextHeight())), Angle());
}

void CVectorText::RefreshCaret(CCanvas& canvas)
{
    if (!m_editing || m_textCaret == nullptr || !IsUpright(canvas))
        return;
    double x = 0.0;
    double y = 0.0;
    CaretPosition(canvas, x, y);
    CDPoint p(x, y);
    // Inside the frame, or on a frame that is flat in either direction, the caret goes to its
    // exact point. Past the frame's end along its line it is clamped, and anywhere else it is
    // hidden.
    if (m_bounds.Contains(p) || m_bounds.Width() == 0.0 || m_bounds.Height() == 0.0)
    {
        m_textCaret->MoveTo(canvas, p);
        return;
    }
    const TextRunPos run = RunOf(CaretPos());
    if (OverflowsAlongLine(Angle(), p, m_bounds) && run != m_runs.end())
    {
        // Only the picture moves: blanks past the frame put the caret on
        // the last character boundary of its line that the frame holds,
        // found in one walk along the line.
        const TextElementPos end = m_caretAfter == 1 ? std::next(CaretPos()) : CaretPos();
        const double line = run->Position().Y() + run->Height();
        CDPoint inside = ToPageSpace(canvas, CDPoint(0.0, line));
        double along = 0.0;
        for (TextElementPos it = run->Begin(); it != end; ++it)
        {
            along += (*it)->Width();
            const CDPoint at = ToPageSpace(canvas, CDPoint(along, line));
            if (!m_bounds.Contains(at))
                break;
            inside = at;
        }
        m_textCaret->MoveTo(canvas, inside);
        return;
    }
    m_textCaret->HideIfShown(canvas);
}

// The first line for which IsBelowY holds is searched for the first element whose right edge
// reaches x, and the caret goes after that element when x falls in its right half. With widths 4
// and 6 and x = 7, edges 4 and 10 pick the second element; since 10 - 7 = 3 is not less than half
// of 6, the caret stands before it. At x = 8 it stands after. The method sets m_caretAfter as a
// side effect.
TextElementPos CVectorText::GlyphAt(const CDPoint& textPoint)
{
    TextElementPos found = ElementList().end();
    // When no line matches, the search falls back to the end of the last line, or to the end of
    // the list when there are no lines.
    TextElementPos limit = m_runs.empty() ? ElementList().end() : m_runs.back().End();
    const auto run = std::find_if(m_runs.begin(), m_runs.end(), IsBelowY(textPoint.Y()));
    if (run != m_runs.end())
    {
        limit = run->End();
        double right = 0.0;
        for (TextElementPos it = run->Begin(); it != run->End(); ++it)
        {
            const double width = (*it)->Width();
            right += width;
            // A point lying exactly on an element's right edge passes on to the next element,
            // which puts it on the same boundary.
            if (right >= textPoint.X() + DBL_EPSILON)
            {
                found = it;
                m_caretAfter = right - textPoint.X() >= width / 2.0 ? 0 : 1;
                break;
            }
        }
    }
    // Before the first glyph from the position on; the end when there is
    // none.
    const auto startFrom = [this](TextElementPos from)
    {
        m_caretAfter = 0;
        return std::find_if(from, ElementList().end(),
                            [](const auto& element) { return element->IsGlyph(); });
    };
    if (found == ElementList().end())
    {
        // After the last element before the end of the line, or of the text;
        // nothing there to take: the start.
        if (limit == ElementList().begin())
            return startFrom(ElementList().begin());
        found = std::prev(limit);
        m_caretAfter = 1;
    }
    // A marker takes no room: the glyph before it stands at the same place.
    while (!(*found)->IsGlyph() && found != ElementList().begin())
        --found;
    // If only markers stand back to the list's start, the first glyph after them is taken; this is
    // the end when the text holds no glyph.
    return (*found)->IsGlyph() ? found : startFrom(found);
}

// m_caretAfter comes from GlyphAt, and SyncCaretRun follows the new position, as it does after
// each direct caret change here.
void CVectorText::PlaceCaretAtTextPoint(CCanvas& canvas, const CDPoint& textPoint)
{
    (void)canvas;
    CaretPos() = GlyphAt(textPoint);
    SyncCaretRun();
}

// A point outside the frame beeps, and text that is not upright is left silently. Markers are
// removed before the hit test, so a click drops the selection. ToTextSpace cannot throw here
// because the point is inside the frame.
void CVectorText::PlaceCaretAt(CCanvas& canvas, const CDPoint& point)
{
    if (!m_bounds.Contains(point))
    {
        canvas.Beep();
        return;
    }
    if (!IsUpright(canvas))
        return;
    RemoveMarkers();
    PlaceCaretAtTextPoint(canvas, ToTextSpace(canvas, point));
}

// Reformat runs when either pending flag is set; otherwise only SyncCaretRun is called.
void CVectorText::EnsureLaidOut(CCanvas& canvas)
{
    if (m_reformatPending || m_layoutPending)
        Reformat(canvas);
    else
        SyncCaretRun();
}

// This is the shared guard for every key move. It throws CCaretMissing when there is no caret
// object, and it beeps and returns false for empty text, text not being edited, or text that is
// not upright. It repaints when it drops a selection, then lays the text out. The second check is
// needed because removing markers can empty the list and layout can leave the caret on no line. A
// true result means m_caretRun can be dereferenced.
bool CVectorText::BeginCaretMove(CCanvas& canvas)
{
    if (m_textCaret == nullptr)
        throw CCaretMissing();
    if (ElementList().empty() || !m_editing || !IsUpright(canvas))
    {
        canvas.Beep();
        return false;
    }
    if (RemoveMarkers())
        Invalidate(canvas);
    EnsureLaidOut(canvas);
    if (ElementList().empty() || m_caretRun == m_runs.end())
    {
        canvas.Beep();
        return false;
    }
    return true;
}

namespace
{

bool HasWidth(const std::unique_ptr<CTextElement>& element)
{
    return element->Width() > 0.0;
}

} // namespace

// Moves one boundary to the left. At a line's start, a caret after a wide first element goes
// before it; otherwise it goes after the previous line's last element, or refuses at the text's
// start. Inside a line, a caret after a wide element goes before it; otherwise it steps back until
// it stands on a wide element, keeping its side.
void CVectorText::CaretLeft(CCanvas& canvas)
{
    if (!BeginCaretMove(canvas))
        return;
    const TextElementPos keptCaret = CaretPos();
    const int keptAfter = m_caretAfter;
    // A refusal restores the caret, its side and its line to what they were before the move, then
    // beeps.
    const auto refuse = [&]
    {
        CaretPos() = keptCaret;
        m_caretAfter = keptAfter;
        SyncCaretRun();
        canvas.Beep();
    };
    for (;;)
    {
        if (CaretPos() == m_caretRun->Begin())
        {
            if (m_caretAfter == 1 && HasWidth(*CaretPos()))
            {
                m_caretAfter = 0;
                break;
            }
            if (CaretPos() == ElementList().begin())
                return refuse();
            --CaretPos();
            m_caretAfter = 1;
            SyncCaretRun();
            break;
        }
        if (m_caretAfter == 1 && HasWidth(*CaretPos()))
        {
            m_caretAfter = 0;
            break;
        }
        // Zero-wide elements (line breaks) are passed over.
        --CaretPos();
        if (HasWidth(*CaretPos()))
            break;
    }
    RefreshCaret(canvas);
}

// Moves one boundary to the right. Inside a line the caret steps onto the next element with its
// side kept, and keeps going past zero-wide elements only while it stands before them. At a line's
// last element it first goes after that element, then before the next line's first element. At the
// text's end it goes after the last element, or beeps when it is already there.
void CVectorText::CaretRight(CCanvas& canvas)
{
    if (!BeginCaretMove(canvas))
        return;
    const TextElementPos keptCaret = CaretPos();
    const int keptAfter = m_caretAfter;
    for (;;)
    {
        const TextElementPos next = std::next(CaretPos());
        if (next == m_caretRun->End())
        {
            if (next == ElementList().end())
            {
                if (m_caretAfter == 1)
                {
                    CaretPos() = keptCaret;
                    m_caretAfter = keptAfter;
                    SyncCaretRun();
                    canvas.Beep();
                    return;
                }
                m_caretAfter = 1;
            }
            else if (m_caretAfter == 0)
            {
                // After the line's last element, still on the line.
                m_caretAfter = 1;
                if (!HasWidth(*CaretPos()))
                {
                    CaretPos() = next;
                    SyncCaretRun();
                }
            }
            else
            {
                // Before the next line's first element.
                m_caretAfter = 0;
                CaretPos() = next;
                SyncCaretRun();
            }
            break;
        }
        const bool zeroWide = !HasWidth(*CaretPos());
        CaretPos() = next;
        if (!zeroWide || m_caretAfter != 0)
            break;
    }
    RefreshCaret(canvas);
}

void CVectorText::CaretUp(CCanvas& canvas)
{
    CaretToNextLine(canvas, false);
}

void CVectorText::CaretDown(CCanvas& canvas)
{
    CaretToNextLine(canvas, true);
}

// The move goes through page space and a hit test, so the caret keeps its distance from the line's
// start. It beeps at the last line going down or the first line going up, and PlaceCaretAt beeps
// if the target leaves the frame. Going down with heights 10 and 12 gives d = 10 + 6 = 16.
void CVectorText::CaretToNextLine(CCanvas& canvas, bool down)
{
    if (!BeginCaretMove(canvas))
        return;
    if (down ? std::next(m_caretRun) == m_runs.end() : m_caretRun == m_runs.begin())
    {
        canvas.Beep();
        return;
    }
    double x = 0.0;
    double y = 0.0;
    CaretPosition(canvas, x, y);
    // From the top of the caret's line to the middle of the next one, the
    // same distance from the line's start.
    const double d = down ? m_caretRun->Height() + std::next(m_caretRun)->Height() / 2.0
                          : -std::prev(m_caretRun)->Height() / 2.0;
    const double angle = Angle();
    // Each angle moves against the text-space y axis as ToPageSpace lays it out: at 0, text y adds
    // to page y, so going down subtracts d.
    if (angle == 0.0)
        y -= d;
    else if (angle == 90.0)
        x += d;
    else if (angle == 180.0)
        y += d;
    else if (angle == 270.0)
        x -= d;
    PlaceCaretAt(canvas, CDPoint(x, y));
    RefreshCaret(canvas);
}

// Without Control the caret goes to the start of its line, beeping when it already stands before
// the first element or behind a line break there. With Control it goes to the text's first
// element, beeping when it already stands before it.
void CVectorText::CaretHome(CCanvas& canvas)
{
    if (!BeginCaretMove(canvas))
        return;
    if (!canvas.IsControlDown())
    {
        if (CaretPos() == m_caretRun->Begin())
        {
            if (m_caretAfter != 1 || (*CaretPos())->IsLineBreak())
            {
                canvas.Beep();
                return;
            }
        }
        else
        {
            CaretPos() = m_caretRun->Begin();
        }
    }
    else
    {
        if (CaretPos() == ElementList().begin() && m_caretAfter == 0)
        {
            canvas.Beep();
            return;
        }
        CaretPos() = ElementList().begin();
        SyncCaretRun();
    }
    // Behind a line break that starts the line.
    m_caretAfter = (*CaretPos())->IsLineBreak() ? 1 : 0;
    RefreshCaret(canvas);
}

// The caret goes after the last element of its line, or of the whole text with Control; it beeps
// when it already stands there.
void CVectorText::CaretEnd(CCanvas& canvas)
{
    if (!BeginCaretMove(canvas))
        return;
    if (!canvas.IsControlDown())
    {
        const TextElementPos last = std::prev(m_caretRun->End());
        if (CaretPos() != last)
            CaretPos() = last;
        else if (m_caretAfter == 1)
        {
            canvas.Beep();
            return;
        }
    }
    else
    {
        const TextElementPos last = std::prev(ElementList().end());
        if (CaretPos() == last && m_caretAfter == 1)
        {
            canvas.Beep();
            return;
        }
        CaretPos() = last;
        SyncCaretRun();
    }
    m_caretAfter = 1;
    RefreshCaret(canvas);
}
