// The text entity under the user's hands: typing, deleting, the selection
// held by two markers in the element list, and find.
//
// Runs and the caret refer into the element list, so nothing is erased
// while either stands on it: the runs move to the next element first, and
// the caret never stands on a marker.

#include "vector_text.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <utility>

#include "canvas.h"
#include "entity_container.h"
#include "text_caret.h"

namespace
{

// The palette entry of the first find marker's fill.
constexpr int kFindFillColorIndex = 12;
const CVColor kFindOutlineColor(255, 255, 0);

// InvalidateRect paints nothing for this rectangle, so it serves as the value for no area.
const CDRect kNoRect(CDPoint(0.0, 0.0), CDPoint(0.0, 0.0));

bool IsGlyph(const std::unique_ptr<CTextElement>& element)
{
    return element->IsGlyph();
}

} // namespace

// Erases one element while keeping everything that points into the list valid: lines beginning or
// ending on it, the caret and m_lastInserted are moved off it first. m_countedSize and
// m_countedMarkers are adjusted only when they matched the list's size on entry. Every erase
// increments m_elementEdits. Returns the element after the erased one.
TextElementPos CVectorText::EraseElement(TextElementPos element)
{
    const TextElementPos next = std::next(element);
    ++m_elementEdits;
    if (m_countedSize == ElementList().size())
    {
        --m_countedSize;
        if (!(*element)->IsGlyph())
            --m_countedMarkers;
    }
    for (CTextRun& run : m_runs)
    {
        if (run.Begin() == element)
            run.BeginRef() = next;
        if (run.End() == element)
            run.EndRef() = next;
    }
    if (m_lastInserted == element->get())
        m_lastInserted = nullptr;
    if (CaretPos() == element)
        CaretPos() = next;
    return ElementList().erase(element);
}

// Inserts before position and returns the new element. Only the first line is adjusted: if it
// began at position, it now begins at the new element, so a glyph put before the whole text
// belongs to that line. The counts follow the same rule as in EraseElement.
TextElementPos CVectorText::InsertElement(TextElementPos position, std::unique_ptr<CTextElement> element)
{
    const bool startsText = !m_runs.empty() && m_runs.front().Begin() == position;
    ++m_elementEdits;
    const bool counted = m_countedSize == ElementList().size();
    const bool marker = !element->IsGlyph();
    const TextElementPos inserted = ElementList().insert(position, std::move(element));
    if (counted)
    {
        ++m_countedSize;
        m_countedMarkers += marker ? 1 : 0;
    }
    if (startsText)
        m_runs.front().BeginRef() = inserted;
    return inserted;
}

// Returns true with the caret unmoved when it is at the end or on a glyph. Returns false when no
// glyph stands anywhere in the list.
bool CVectorText::StepCaretOffMarker()
{
    if (CaretPos() == ElementList().end() || (*CaretPos())->IsGlyph())
        return true;
    // After the glyph before it, or before the glyph after it: the same
    // place, as markers take no room.
    const auto before = std::find_if(std::make_reverse_iterator(CaretPos()), ElementList().rend(), IsGlyph);
    if (before != ElementList().rend())
    {
        // A reverse iterator's base points one past its element, so std::prev yields the glyph
        // itself.
        CaretPos() = std::prev(before.base());
        m_caretAfter = 1;
        return true;
    }
    const auto after = std::find_if(CaretPos(), ElementList().end(), IsGlyph);
    if (after == ElementList().end())
        return false;
    CaretPos() = after;
    m_caretAfter = 0;
    return true;
}

// When there is no glyph to step to, the markers themselves are removed; an empty list leaves the
// caret before nothing.
void CVectorText::KeepCaretOffMarkers()
{
    if (!StepCaretOffMarker())
        RemoveMarkers();
    if (ElementList().empty())
        m_caretAfter = 0;
}

// Returns whether anything was erased. The caret leaves the markers first, because EraseElement
// would only move it to the next element, which may be another marker.
bool CVectorText::RemoveMarkers()
{
    if (MarkerCount() == 0)
        return false;
    bool removed = false;
    if (!StepCaretOffMarker())
    {
        // Markers only: the list ends up empty.
        CaretPos() = ElementList().end();
        m_caretAfter = 0;
    }
    for (TextElementPos it = ElementList().begin(); it != ElementList().end();)
    {
        if ((*it)->IsGlyph())
            ++it;
        else
        {
            it = EraseElement(it);
            removed = true;
        }
    }
    if (removed)
        SyncCaretRun();
    return removed;
}

// The range runs from the first marker to the second. With only one marker, last is the list's
// end; false is returned only when there is no marker at all.
bool CVectorText::SelectionRange(TextElementPos& first, TextElementPos& last)
{
    first = NextMarker(ElementList().begin(), ElementList().end());
    if (first == ElementList().end())
    {
        last = ElementList().end();
        return false;
    }
    last = NextMarker(std::next(first), ElementList().end());
    return true;
}

void CVectorText::InvalidateRect(CCanvas& canvas, const CDRect& rect)
{
    if (rect == kNoRect)
        return;
    canvas.InvalidateWorldRect(rect, m_prop.LineWidth(), false, true);
}

// canvas may be null; then only the list changes and the layout is marked pending. Otherwise the
// steps run in this order: the refusal test counts the selection before anything changes, the
// layout is brought up to date and the caret shown, the selection is deleted, the glyph goes in
// beside the caret, and only that glyph is measured before the text is formatted and the changed
// lines repainted. With refresh set, repaints are narrow and a character that does not fit beeps.
void CVectorText::InsertChar(CCanvas* canvas, char c, bool refresh)
{
    if (m_textCaret == nullptr)
        throw CCaretMissing();
    const auto refuse = [canvas]
    {
        if (canvas != nullptr)
            canvas->Beep();
    };

    // Refusals change nothing, the selection included.
    if (!TakesChar(canvas, c))
        return refuse();
    // Taken before the layout and before the selection is deleted below.
    const int selected = SelectedCount();

    if (canvas != nullptr)
    {
        EnsureLaidOut(*canvas);
        m_textCaret->ShowIfHidden(*canvas);
        RefreshCaret(*canvas);
    }
    if (selected != 0)
    {
        // Typing replaces the selection.
        if (canvas != nullptr)
            DeleteSelection(*canvas);
        else
            EraseSelection();
    }

    auto glyph = std::make_unique<CTextGlyph>(c);
    m_lastInserted = glyph.get();
    TextElementPos inserted;
    // The caret's side decides the place. In "ab" with the caret before b, the glyph goes before b
    // and the caret stays before b, now behind the new glyph. With the caret after b, the glyph
    // goes after b and the caret moves onto it, still after.
    if (ElementList().empty() || CaretPos() == ElementList().end())
    {
        inserted = InsertElement(ElementList().end(), std::move(glyph));
        CaretPos() = inserted;
        m_caretAfter = 1;
    }
    else if (m_caretAfter == 0)
    {
        // The caret stays before the same element, after the new glyph.
        inserted = InsertElement(CaretPos(), std::move(glyph));
    }
    else
    {
        inserted = InsertElement(std::next(CaretPos()), std::move(glyph));
        CaretPos() = inserted;
    }
    const bool lineBreak = c == '\r' || c == '\n';
    if (lineBreak)
        m_autoSize = false;

    if (canvas == nullptr)
    {
        m_reformatPending = true;
        m_lastInserted = nullptr;
        return;
    }

    MeasureElements(*canvas, inserted, std::next(inserted));
    // The last line's old y, the old frame and the old caret line are kept to work out what the
    // reformat moved.
    const double y0 = m_runs.empty() ? 0.0 : m_runs.back().Position().Y();
    const CDRect oldFrame = m_bounds;
    const bool caretLine = m_caretRun != m_runs.end();
    const CDRect oldCaretLine = caretLine ? RunRect(m_caretRun, *canvas) : kNoRect;
    const TextElementPos oldLineStart = caretLine ? m_caretRun->Begin() : ElementList().end();

    TextRunPos firstChanged;
    TextRunPos tailStart;
    bool fits = false;
    // If formatting throws, the glyph stays in the list, the caret is hidden and the exception
    // passes on.
    try
    {
        fits = FormatChecked(*canvas, &firstChanged, &tailStart);
    }
    catch (...)
    {
        m_lastInserted = nullptr;
        m_textCaret->Hide(*canvas);
        throw;
    }

    if (!fits)
    {
        // The text would leave the page: the character goes again.
        InvalidateRect(*canvas, oldCaretLine);
        // A backward delete takes the new glyph, because in each insertion case the caret stands
        // just after it.
        DeleteChar(*canvas, 0);
        if (refresh)
            canvas->Beep();
    }
    else
    {
        const double angle = Angle();
        const double aspect = TextAspect(*canvas, angle);
        // The repainted range starts no later than the caret's line and ends no earlier than it
        // starts.
        WidenChangedRuns(firstChanged, tailStart);
        // A frame that became shorter along the lines leaves room to repaint.
        const auto widened = [&](CDRect changed)
        {
            if (angle == 0.0 || angle == 180.0)
            {
                if (m_bounds.Width() < oldFrame.Width())
                    changed.SetXRange(oldFrame.XRange());
            }
            else if (m_bounds.Height() < oldFrame.Height())
                changed.SetYRange(oldFrame.YRange());
            return changed;
        };
        const TextRunPos caretRun = RunOf(CaretPos());
        // The glyph and the caret on the first changed line, which starts
        // where it did: no line before it changed, and its glyphs before
        // the new one stand where they stood. Only the rest of that line
        // and the lines after it are drawn again, not the line whole at
        // every key.
        const bool lineKept = caretLine && firstChanged != m_runs.end() && caretRun == firstChanged &&
                              firstChanged->Begin() == oldLineStart && RunContains(inserted)(*firstChanged);
        if (refresh && lineKept)
        {
            // From the new glyph to the line's end, or the old end of a
            // line that lost its last word.
            const double top = firstChanged->Position().Y() + firstChanged->Height();
            const int whole = static_cast<int>(point_rect_detail::TruncSaturated(angle));
            // The old line's length in text units is its page width, or for vertical text its page
            // height times the aspect. Taking the larger of old and new lengths makes a line that
            // lost its last word repaint its old end.
            const double oldLength =
                angle == 0.0 || angle == 180.0 ? oldCaretLine.Width() : oldCaretLine.Height() * aspect;
            const CDPoint size(std::max(firstChanged->Width(), oldLength), firstChanged->Height());
            const CDRect line = LineRect(top, whole, size, aspect);
            // kept runs from the line's start to the new glyph's x, so LostStrip of the two gives
            // the rest of the line.
            const CDRect kept = LineRect(top, whole, CDPoint((*inserted)->Position().X(), size.Y()), aspect);
            InvalidateRect(*canvas, widened(LostStrip(line, kept)));
            // Later lines are repainted only when the change reached past the first changed line.
            if (std::next(firstChanged) != m_runs.end() && tailStart != firstChanged)
                InvalidateRect(*canvas, widened(ChangedLinesRect(std::next(firstChanged), tailStart, aspect, y0)));
        }
        else if (refresh)
        {
            InvalidateRect(*canvas, oldCaretLine);
            InvalidateRect(*canvas, widened(ChangedLinesRect(firstChanged, tailStart, aspect, y0)));
            if (caretRun != m_runs.end())
                InvalidateRect(*canvas, RunRect(caretRun, *canvas));
        }
        else
        {
            // Without refresh only the old caret line is repainted; InsertString repaints the
            // whole entity after its last character.
            InvalidateRect(*canvas, oldCaretLine);
        }
    }
    if (lineBreak)
        m_autoSize = false;
    // On every path past the insertion, m_lastInserted ends up cleared.
    RemoveMarkers();
    m_lastInserted = nullptr;
}

// A character is refused on text that is not upright, and when it is neither printable nor white
// space. White space is also refused when the text has no glyph or all glyphs are selected. Any
// character is refused when the glyphs left after replacing the selection reach kMaxTextLength;
// with 10 glyphs and 3 selected, 7 is compared.
bool CVectorText::TakesChar(const CCanvas* canvas, char c) const
{
    if (canvas != nullptr && !IsUpright(*canvas))
        return false;
    const bool space = IsTextWhiteSpace(c);
    if (!IsPrintableTextChar(c) && !space)
        return false;
    const int glyphs = GlyphCount();
    const int selected = SelectedCount();
    if (space && (glyphs == 0 || selected == glyphs))
        return false;
    return static_cast<std::size_t>(glyphs - selected) < kMaxTextLength;
}

// Each character goes in without its own repaint or fit beep, and one repaint of the whole entity
// follows.
void CVectorText::InsertString(CCanvas& canvas, const std::string& text)
{
    for (const char c : text)
        InsertChar(&canvas, c, false);
    Invalidate(canvas);
}

// Each character repaints what it changed; anything IsPrintableTextChar refuses goes in as a
// space.
void CVectorText::InsertTyped(CCanvas& canvas, const std::string& text)
{
    for (const char c : text)
        InsertChar(&canvas, IsPrintableTextChar(c) ? c : ' ', true);
}

// A direction of 1 deletes the first glyph at or after the caret's boundary; any other value
// deletes the nearest glyph before it, passing over markers. It beeps on text that is not upright
// or is empty, and when no glyph is found. Before the erase the caret is put on a neighbouring
// boundary, because EraseElement alone would keep its side on the next element.
void CVectorText::DeleteChar(CCanvas& canvas, int direction)
{
    if (m_textCaret == nullptr)
        throw CCaretMissing();
    if (!IsUpright(canvas) || ElementList().empty())
    {
        canvas.Beep();
        return;
    }
    EnsureLaidOut(canvas);
    const bool hadCaretRun = m_caretRun != m_runs.end();
    const CDRect caretLine = hadCaretRun ? RunRect(m_caretRun, canvas) : kNoRect;

    const bool forward = direction == 1;
    TextElementPos target = CaretPos();
    if (forward)
    {
        // A caret after its element starts the forward search at the next element.
        if (m_caretAfter == 1 && target != ElementList().end())
            ++target;
        target = std::find_if(target, ElementList().end(), IsGlyph);
    }
    else
    {
        // A caret before its element, or at the end, starts the backward search at the element
        // before; at the list's start there is none, so it beeps.
        if (m_caretAfter == 0 || target == ElementList().end())
        {
            if (target == ElementList().begin())
            {
                canvas.Beep();
                return;
            }
            --target;
        }
        while (target != ElementList().begin() && !(*target)->IsGlyph())
            --target;
    }

    if (target == ElementList().end() || !(*target)->IsGlyph())
        canvas.Beep();
    else
    {
        // Only a caret standing on the glyph to be erased needs moving; anywhere else its element
        // stays.
        if (target == CaretPos())
        {
            if (forward)
            {
                // Before the next glyph; after the last one when none follows.
                const auto next = std::find_if(std::next(target), ElementList().end(), IsGlyph);
                if (next != ElementList().end())
                    CaretPos() = next;
                else
                {
                    // When no glyph follows, the caret goes after the element before, or onto the
                    // one after when the target is first; KeepCaretOffMarkers then settles a caret
                    // left on a marker.
                    CaretPos() = target == ElementList().begin() ? std::next(target) : std::prev(target);
                    m_caretAfter = 1;
                }
            }
            else
            {
                // After the glyph before; before the first one when none does.
                const auto before =
                    std::find_if(std::make_reverse_iterator(target), ElementList().rend(), IsGlyph);
                if (before != ElementList().rend())
                    CaretPos() = std::prev(before.base());
                else
                {
                    CaretPos() = target == ElementList().begin() ? std::next(target) : ElementList().begin();
                    m_caretAfter = 0;
                }
            }
        }
        EraseElement(target);
        KeepCaretOffMarkers();
    }

    // The old caret line is repainted and the text formatted again whether or not a glyph was
    // erased.
    if (hadCaretRun)
        InvalidateRect(canvas, caretLine);
    ReflowAfterDelete(canvas);
}

// Formats the text and repaints what moved: the changed lines, the old last line when lines were
// lost, and the strip the frame gave up. With one line or none, it repaints the union of the old
// and new frames by putting that union in m_bounds for the Invalidate call, then restoring the new
// frame.
void CVectorText::ReflowAfterDelete(CCanvas& canvas)
{
    const std::size_t oldRuns = m_runs.size();
    const double y0 = m_runs.empty() ? 0.0 : m_runs.back().Position().Y();
    const CDRect oldLastLine = m_runs.empty() ? kNoRect : RunRect(std::prev(m_runs.end()), canvas);
    const CDRect oldFrame = m_bounds;

    TextRunPos firstChanged;
    TextRunPos tailStart;
    FormatChecked(canvas, &firstChanged, &tailStart);
    WidenChangedRuns(firstChanged, tailStart);
    InvalidateRect(canvas, ChangedLinesRect(firstChanged, tailStart, TextAspect(canvas, Angle()), y0));
    if (m_runs.size() < oldRuns)
        InvalidateRect(canvas, oldLastLine);
    if (m_bounds == oldFrame)
        return;
    if (m_runs.size() <= 1)
    {
        const CDRect frame = m_bounds;
        m_bounds = Union(oldFrame, frame);
        Invalidate(canvas);
        m_bounds = frame;
    }
    else
        InvalidateRect(canvas, LostStrip(oldFrame, m_bounds));
}

// Indices come from std::distance, which walks along the list. If the caret's line is at index 1
// and the first changed line at 3, first becomes 1, and a last at index 0 then becomes first too.
void CVectorText::WidenChangedRuns(TextRunPos& first, TextRunPos& last)
{
    const auto index = [this](TextRunPos run) { return std::distance(m_runs.begin(), run); };
    if (index(m_caretRun) < index(first))
        first = m_caretRun;
    if (index(last) < index(first))
        last = first;
}

// No lines, or no changed line, gives kNoRect. A single line uses its own size, and more lines use
// the extent from RunsExtent, placed from the top of the first changed line.
CDRect CVectorText::ChangedLinesRect(TextRunPos first, TextRunPos last, double aspect, double y0) const
{
    if (m_runs.empty() || first == m_runs.end())
        return kNoRect;
    const double angle = Angle();
    const CDPoint size = m_runs.size() == 1 ? CDPoint(m_runs.front().Width(), m_runs.front().Height())
                                            : RunsExtent(m_runs, first, last, m_bounds, angle, y0, aspect);
    return LineRect(first->Position().Y() + first->Height(),
                    static_cast<int>(point_rect_detail::TruncSaturated(angle)), size, aspect);
}

// Returns the part of the old frame the new one gives up, when the new frame shares three of its
// edges. It returns nothing when the new frame encloses the old one, and the whole old frame in
// any other case. With the old frame x 0..10, y 0..5 and the new x 0..6 with the same y range, the
// strip is x 6..10.
CDRect LostStrip(const CDRect& oldFrame, const CDRect& newFrame)
{
    if (newFrame.Encloses(oldFrame))
        return CDRect(CDPoint(0.0, 0.0), CDPoint(0.0, 0.0));
    const CDRange x = oldFrame.XRange();
    const CDRange y = oldFrame.YRange();
    if (newFrame.XRange() == x)
    {
        if (newFrame.MaxY() == y.High())
            return CDRect(x, CDRange::FromLimits(y.Low(), newFrame.MinY()));
        if (newFrame.MinY() == y.Low())
            return CDRect(x, CDRange::FromLimits(newFrame.MaxY(), y.High()));
    }
    if (newFrame.YRange() == y)
    {
        if (newFrame.MinX() == x.Low())
            return CDRect(CDRange::FromLimits(newFrame.MaxX(), x.High()), y);
        if (newFrame.MaxX() == x.High())
            return CDRect(CDRange::FromLimits(x.Low(), newFrame.MinX()), y);
    }
    return oldFrame;
}

// Erases from the first marker through the second, or to the end when only one marker exists. The
// caret goes before the element after the range, or after the text's new last element. In "abcd"
// with b and c selected, it ends up before d.
void CVectorText::EraseSelection()
{
    TextElementPos first;
    TextElementPos last;
    if (!SelectionRange(first, last))
        return;
    const TextElementPos after = last == ElementList().end() ? last : std::next(last);
    for (TextElementPos it = first; it != after;)
        it = EraseElement(it);
    if (after != ElementList().end())
    {
        CaretPos() = after;
        m_caretAfter = 0;
    }
    else if (ElementList().empty())
    {
        CaretPos() = ElementList().end();
        m_caretAfter = 0;
    }
    else
    {
        // Where the selection ended the text.
        CaretPos() = std::prev(ElementList().end());
        m_caretAfter = 1;
    }
    KeepCaretOffMarkers();
}

// The selection is checked before layout, so no selection means no reformat. Layout comes before
// erasing so that ReflowAfterDelete compares against current lines.
void CVectorText::DeleteSelection(CCanvas& canvas)
{
    TextElementPos first;
    TextElementPos last;
    if (!SelectionRange(first, last))
        return;
    EnsureLaidOut(canvas);
    EraseSelection();
    ReflowAfterDelete(canvas);
}

// The marker's point is the boundary's place: the right edge of element when after is 1, the start
// of the first element, or else the right edge of the element before. An element at x 5 that is 3
// wide, with after 1, gives x 8.
std::unique_ptr<CTextElement> CVectorText::SelectionMarker(TextElementPos element, int after) const
{
    CDPoint position(0.0, 0.0);
    const auto rightEdge = [](const std::unique_ptr<CTextElement>& e)
    { return CDPoint(e->Position().X() + e->Width(), e->Position().Y()); };
    if (after == 1 && element != ElementList().end())
        position = rightEdge(*element);
    else if (element == ElementList().begin())
    {
        if (element != ElementList().end())
            position = (*element)->Position();
    }
    else
        position = rightEdge(*std::prev(element));
    return std::make_unique<CTextHighlight>(position, PaletteColorOf(m_prop.Color()), m_prop.LineStyle(),
                                            m_prop.LineWidth(),
                                            PaletteColorOf(CEntityContainer::kBackgroundColorIndex));
}

// A boundary after an element is placed before the next element.
TextElementPos CVectorText::MarkerPlace(TextElementPos element, int after) const
{
    return after == 1 && element != ElementList().end() ? std::next(element) : element;
}

// Two markers side by side at the hit boundary make an empty selection; each insert goes before
// place, so they stand in insertion order. A point outside the frame does nothing. The caret does
// not move, though GlyphAt sets its side.
void CVectorText::BeginSelection(CCanvas& canvas, const CDPoint& point)
{
    if (!m_bounds.Contains(point))
        return;
    // A selection is the range between the first two markers: an old one
    // goes first.
    if (RemoveMarkers())
        Invalidate(canvas);
    const TextElementPos element = GlyphAt(ToTextSpace(canvas, point));
    const TextElementPos place = MarkerPlace(element, m_caretAfter);
    InsertElement(place, SelectionMarker(element, m_caretAfter));
    InsertElement(place, SelectionMarker(element, m_caretAfter));
}

// Moves the selection end beside the caret to the hit point and puts the caret on the hit element.
// Without a selection, or with no marker beside the caret, a new selection starts there instead.
void CVectorText::ExtendSelection(CCanvas& canvas, const CDPoint& point)
{
    if (!m_bounds.Contains(point))
        return;
    TextElementPos first;
    TextElementPos last;
    if (!SelectionRange(first, last))
        return BeginSelection(canvas, point);
    // The moving end is the marker beside the caret.
    TextElementPos moving = ElementList().end();
    if (m_caretAfter == 0)
    {
        if (CaretPos() != ElementList().begin())
            moving = std::prev(CaretPos());
    }
    else if (CaretPos() != ElementList().end())
        moving = std::next(CaretPos());
    if (moving == ElementList().end() || (*moving)->IsGlyph())
        return BeginSelection(canvas, point);

    const TextElementPos element = GlyphAt(ToTextSpace(canvas, point));
    EraseElement(moving);
    InsertElement(MarkerPlace(element, m_caretAfter), SelectionMarker(element, m_caretAfter));
    CaretPos() = element;
    SyncCaretRun();
    Invalidate(canvas);
}

// Counts the glyphs before the caret's element, plus one when the caret stands after it; markers
// do not count. For a, b, marker, c with the caret after c, the boundary is 3.
std::size_t CVectorText::CaretBoundary()
{
    CTextElementList& elements = ElementList();
    const TextElementPos caret = CaretPos();
    std::size_t boundary = static_cast<std::size_t>(std::count_if(elements.begin(), caret, IsGlyph));
    if (caret != elements.end() && m_caretAfter == 1)
        ++boundary;
    return boundary;
}

// Both ends are glyph counts from the text's start; with only one marker, last counts to the end.
bool CVectorText::SelectionBoundaries(std::size_t& first, std::size_t& last)
{
    CTextElementList& elements = ElementList();
    const TextElementPos firstMarker = NextMarker(elements.begin(), elements.end());
    if (firstMarker == elements.end())
        return false;
    const TextElementPos lastMarker = NextMarker(std::next(firstMarker), elements.end());
    first = static_cast<std::size_t>(std::count_if(elements.begin(), firstMarker, IsGlyph));
    last = first + static_cast<std::size_t>(std::count_if(firstMarker, lastMarker, IsGlyph));
    return true;
}

// The anchor is the selection end the caret is not on, or the caret itself when there is no
// selection. After the move every marker is gone, so each remaining element is a glyph and a
// boundary count is also an element index. Boundary 3 places a marker after the third element, and
// boundary 0 places one before the first. Equal boundaries leave no selection.
void CVectorText::MoveCaretSelecting(CCanvas& canvas, void (CVectorText::*move)(CCanvas&))
{
    if (m_textCaret == nullptr)
        throw CCaretMissing();
    const std::size_t caret = CaretBoundary();
    std::size_t anchor = caret;
    std::size_t first = 0;
    std::size_t last = 0;
    if (SelectionBoundaries(first, last))
        anchor = caret == first ? last : first;
    // The move takes the old selection away, and refuses with a beep what
    // it cannot do.
    (this->*move)(canvas);
    RemoveMarkers();
    const std::size_t moved = CaretBoundary();
    if (moved != anchor)
    {
        // A marker after the glyph before each boundary, at the text's
        // start before the first glyph: markers take no room, and the
        // caret keeps its glyph.
        const auto place = [this](std::size_t boundary)
        {
            if (boundary == 0)
                return std::pair(ElementList().begin(), 0);
            return std::pair(std::next(ElementList().begin(), static_cast<std::ptrdiff_t>(boundary - 1)), 1);
        };
        const auto low = place(std::min(anchor, moved));
        const auto high = place(std::max(anchor, moved));
        auto lowMarker = SelectionMarker(low.first, low.second);
        auto highMarker = SelectionMarker(high.first, high.second);
        InsertElement(MarkerPlace(high.first, high.second), std::move(highMarker));
        InsertElement(MarkerPlace(low.first, low.second), std::move(lowMarker));
    }
    SyncCaretRun();
    Invalidate(canvas);
    RefreshCaret(canvas);
}

// The whole text is repainted, and the character index of the first match is used as an element
// index. The match is marked with one marker before it and one after, the caret goes after its
// last element, and the element after the match is returned. In "abcd", the pattern "bc" gives
// markers before b and before d, the caret after c, and returns d. An empty or absent pattern
// beeps and returns the end.
TextElementPos CVectorText::Find(const std::string& pattern, CCanvas& canvas)
{
    RemoveMarkers();
    const std::string text = ElementsText(ElementList());
    Invalidate(canvas);
    const std::size_t index = pattern.empty() ? std::string::npos : text.find(pattern);
    if (index == std::string::npos)
    {
        canvas.Beep();
        return ElementList().end();
    }
    TextElementPos element = std::next(ElementList().begin(), static_cast<std::ptrdiff_t>(index));
    InsertElement(
        element, std::make_unique<CTextHighlight>((*element)->Position(), PaletteColorOf(kFindFillColorIndex),
                                                  m_prop.LineStyle(), m_prop.LineWidth(), kFindOutlineColor));
    std::advance(element, static_cast<std::ptrdiff_t>(pattern.size()));
    const TextElementPos lastMatched = std::prev(element);
    const CTextElement& last = **lastMatched;
    InsertElement(element, std::make_unique<CTextHighlight>(
                               CDPoint(last.Position().X() + last.Width(), last.Position().Y()),
                               PaletteColorOf(m_prop.Color()), m_prop.LineStyle(), m_prop.LineWidth(),
                               PaletteColorOf(CEntityContainer::kBackgroundColorIndex)));
    CaretPos() = lastMatched;
    m_caretAfter = 1;
    SyncCaretRun();
    return element;
}

// Erases the element at position and the nearest marker before it. position becomes the element
// after that marker, or the end when there was none.
void CVectorText::RemoveMarkerPair(TextElementPos& position)
{
    if (position == ElementList().end())
        return;
    TextElementPos before = ElementList().end();
    for (TextElementPos it = position; it != ElementList().begin();)
    {
        --it;
        if (!(*it)->IsGlyph())
        {
            before = it;
            break;
        }
    }
    EraseElement(position);
    position = before != ElementList().end() ? EraseElement(before) : ElementList().end();
    KeepCaretOffMarkers();
}
