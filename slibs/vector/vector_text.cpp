// The text entity: construction, copying, its entity operations, content
// and the geometry that ties the lines to the page.

#include "vector_text.h"
#include "vector_text_p.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "canvas.h"
#include "entity_container.h"

// Picks the frame corner where the first line starts. Exactly 90 gives (MinX, MinY), 180 gives
// (MaxX, MinY) and 270 gives (MaxX, MaxY). Both 0 and any other angle give (MinX, MaxY).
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

// How far a turned text stretches on the device. Whole angles that are multiples of 180 give 1,
// and so does a degenerate device square. Otherwise the unit square's device width over height is
// used, inverted when view angle minus text angle is not a multiple of 180. At angle 90 on an 800
// by 600 device the aspect is 1.333; with view angle 0 the turn is -90, so 0.75 is returned.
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

// Both carets start at the begin of their still empty lists.
CVectorText::CVectorText(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container,
                         CTextCaret* caret)
    : CVectorRectangle(bounds, properties, container), m_caretRun(m_runs.begin()), m_textCaret(caret),
      m_caret(m_elements.begin())
{
}

// The base copy keeps the source's container; a non-null argument replaces it.
CVectorText::CVectorText(const CVectorText& source, CEntityContainer* container) : CVectorRectangle(source)
{
    if (container != nullptr)
        m_container = container;
    CopyContent(source);
}

CVectorText& CVectorText::operator=(const CVectorText& source)
{
    // Needed because CopyContent clears this text's runs and elements before reading them as the
    // source's.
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

namespace
{

// The number of elements of the run, counted no further than the end of
// the list.
std::size_t RunLength(const CTextRun& run, const CTextElementList& elements)
{
    // Counting also stops at the list's end, so a run reaching past it counts only elements that
    // exist. A run of three glyphs gives 3.
    std::size_t length = 0;
    for (auto it = CTextElementList::const_iterator(run.Begin()); it != run.End() && it != elements.end(); ++it)
        ++length;
    return length;
}

// How many items from the start, and then how many from the end, two
// sequences share. Compared a block at a time first: the texts compared are
// long and mostly the same.
template <class Sequence>
std::pair<std::size_t, std::size_t> SharedEnds(const Sequence& a, const Sequence& b)
{
    using Item = typename Sequence::value_type;
    // The block compare with memcmp needs items stored contiguously that compare byte by byte, as
    // string chars and vector sizes do.
    constexpr std::size_t block = 64;
    const std::size_t most = std::min(a.size(), b.size());
    std::size_t before = 0;
    while (before + block <= most && std::memcmp(&a[before], &b[before], block * sizeof(Item)) == 0)
        before += block;
    while (before < most && a[before] == b[before])
        ++before;
    // The suffix is sought only in what the prefix left, so the two never overlap. "abcXdef"
    // against "abcYYdef" gives 3 before and 3 after.
    const std::size_t rest = most - before;
    std::size_t after = 0;
    while (after + block <= rest &&
           std::memcmp(&a[a.size() - after - block], &b[b.size() - after - block], block * sizeof(Item)) == 0)
        after += block;
    while (after < rest && a[a.size() - after - 1] == b[b.size() - after - 1])
        ++after;
    return {before, after};
}

// The middle between the shared ends.
template <class Sequence>
Sequence Between(const Sequence& whole, std::size_t before, std::size_t after)
{
    // Between("abcXdef", 3, 3) is "X".
    return Sequence(whole.begin() + static_cast<std::ptrdiff_t>(before),
                    whole.end() - static_cast<std::ptrdiff_t>(after));
}

// The middle with the shared ends of the newer sequence around it.
template <class Sequence>
Sequence Around(const Sequence& middle, const Sequence& newer, std::size_t before, std::size_t after)
{
    // Around("X", "abcYYdef", 3, 3) gives "abcXdef" again. The ends come from the newer sequence,
    // so they match the older's only while the newer is unchanged since they were measured.
    Sequence whole(newer.begin(), newer.begin() + static_cast<std::ptrdiff_t>(before));
    whole.insert(whole.end(), middle.begin(), middle.end());
    whole.insert(whole.end(), newer.end() - static_cast<std::ptrdiff_t>(after), newer.end());
    return whole;
}

} // namespace

void CVectorText::ElementsReplaced()
{
    // The marker count is recounted, and the typing records, which describe the old list, are
    // dropped.
    m_countedSize = kNotCounted;
    m_typing.reset();
}

CVectorText::CListMark CVectorText::MarkList() const
{
    const CTextElementList& elements = m_elements;
    // Kept characters have no elements to mark, so their mark is invalid. The last element's
    // address tells a replaced last element from the same one.
    return {!m_charsKept, m_elementEdits, elements.size(), elements.empty() ? nullptr : elements.back().get()};
}

bool CVectorText::ListSince(const CListMark& mark, bool appended) const
{
    const std::size_t added = appended ? 1 : 0;
    const CTextElementList& elements = m_elements;
    // Unchanged needs the same edit count, the same size and the same last element. One appended
    // glyph needs both counts one higher, a glyph at the end and the old last element just before
    // it: a mark of 5 elements at 7 edits matches 6 elements at 8 edits.
    if (m_charsKept || !mark.valid || m_elementEdits != mark.edits + added || elements.size() != mark.elements + added)
        return false;
    if (!appended)
        return elements.empty() ? mark.last == nullptr : elements.back().get() == mark.last;
    if (!elements.back()->IsGlyph())
        return false;
    // From an empty list, the one appended glyph is enough.
    return mark.elements == 0 || std::prev(elements.end(), 2)->get() == mark.last;
}

CVectorText::CTypingRecords& CVectorText::Typing() const
{
    // Made on first use, including from const code such as a snapshot of a const source.
    if (m_typing == nullptr)
        m_typing = std::make_unique<CTypingRecords>();
    return *m_typing;
}

void CVectorText::ForgetFormatted()
{
    // Stops the next snapshot from reusing line lengths recorded under another formatter.
    if (m_typing != nullptr)
        m_typing->formatted.list.valid = false;
}

std::size_t CVectorText::MarkerCount() const
{
    const CTextElementList& elements = ElementList();
    // Cached by list size. ElementsReplaced sets the size to kNotCounted, so a new list of the
    // same size is still recounted.
    if (m_countedSize != elements.size())
    {
        m_countedMarkers = static_cast<std::size_t>(
            std::count_if(elements.begin(), elements.end(), [](const auto& element) { return !element->IsGlyph(); }));
        m_countedSize = elements.size();
    }
    return m_countedMarkers;
}

void CVectorText::CopyContent(const CVectorText& source)
{
    ElementsReplaced();
    // Characters still kept, as read or by a snapshot, are copied as they
    // are: the copy makes its glyphs when it needs them, as the source
    // would.
    if (source.m_charsKept)
    {
        // Markers are cloned so the copy owns its own; the kept caret, run lengths and reformat
        // flag come with them.
        std::string chars = source.m_keptChars;
        std::unique_ptr<CKeptContent> kept;
        if (source.m_kept != nullptr)
        {
            kept = std::make_unique<CKeptContent>();
            for (const auto& [index, marker] : source.m_kept->markers)
                kept->markers.emplace_back(index, marker->Clone());
            kept->caret = source.m_kept->caret;
            kept->runLengths = source.m_kept->runLengths;
            kept->reformatPending = source.m_kept->reformatPending;
        }
        KeepChars(std::move(chars), std::move(kept), source);
        return;
    }
    // Set only while the source takes a Snapshot, so the copy keeps characters instead of glyphs.
    if (source.m_copyKeepsChars)
    {
        KeepContentOf(source);
        return;
    }
    // The clones are made first, so that a failed copy leaves this text
    // whole. The runs are made against the list in place: a position at the
    // end of a list does not move with the list.
    CTextElementList elements = CopyElements(source.m_elements);
    std::unique_ptr<CFormatter> formatter = source.m_formatter ? source.m_formatter->Clone() : nullptr;
    // The caret travels as an index into the source's list and is re-applied to the new one.
    const auto caretIndex = std::distance(source.m_elements.begin(), source.m_caret);

    m_runs.clear();
    m_elements = std::move(elements);
    m_keptChars.clear();
    m_charsKept = false;
    m_kept.reset();
    // The runs are built after the move, against this text's own list.
    m_runs = CopyRuns(source.m_runs, source.m_elements, m_elements);
    m_formatter = std::move(formatter);
    m_lastInserted = nullptr;
    m_caret = std::next(m_elements.begin(), caretIndex);
    m_caretRun = m_runs.begin();
    CopyFlags(source);
}

void CVectorText::KeepContentOf(const CVectorText& source)
{
    ElementsReplaced();
    std::string chars;
    auto kept = std::make_unique<CKeptContent>();
    const CTextElementList& elements = source.m_elements;
    CTypingRecords::CSnapshotChars& last = source.Typing().snapshot;
    const bool same = source.ListSince(last.list, false);
    // Fast path: if the list equals the last snapshot's, or has one glyph more, and holds no
    // markers, the characters are the snapshot's plus that glyph's character.
    const bool typed = (same || source.ListSince(last.list, true)) && source.MarkerCount() == 0;
    if (typed)
    {
        chars.reserve(elements.size());
        chars = last.chars;
        if (!same)
            chars.push_back(elements.back()->GetChar());
        const TextElementPos caret = source.m_caret;
        // A caret at the end or before the last element, where typing keeps it, is placed without
        // walking the list.
        kept->caret = caret == elements.end()                ? elements.size()
                      : caret == std::prev(elements.end()) ? elements.size() - 1
                                                           : static_cast<std::size_t>(std::distance(
                                                                 elements.begin(), CTextElementList::const_iterator(caret)));
    }
    else
    {
        chars.reserve(elements.size());
        std::size_t index = 0;
        // Slow path: glyphs become characters and markers are cloned with their element index. The
        // caret index is found on the way; a caret at the end stays at the size.
        kept->caret = elements.size();
        for (auto it = elements.begin(); it != elements.end(); ++it, ++index)
        {
            if (it == source.m_caret)
                kept->caret = index;
            if ((*it)->IsGlyph())
                chars.push_back((*it)->GetChar());
            else
                kept->markers.emplace_back(index, (*it)->Clone());
        }
    }
    // The lines, as what formatted them last: those it left as the last
    // snapshot knew them are not walked again.
    const CTypingRecords::CFormatted& formatted = source.Typing().formatted;
    const bool linesKnown = source.ListSince(formatted.list, false);
    std::size_t known = 0;
    // Leading run lengths come from the last snapshot when the lines are as it saw them. All are
    // reused when the formatter's pass is the same; up to the restart point when the latest pass
    // only appended on top of the snapshot's pass.
    if (typed && linesKnown && last.linesKnown)
    {
        if (formatted.pass == last.linesPass)
            known = last.runLengths.size();
        else if (formatted.appended && formatted.basePass == last.linesPass)
            known = std::min(formatted.restart, last.runLengths.size());
    }
    kept->runLengths.reserve(source.m_runs.size());
    kept->runLengths.assign(last.runLengths.begin(), last.runLengths.begin() + static_cast<std::ptrdiff_t>(known));
    // The remaining runs are counted element by element.
    for (auto run = std::next(source.m_runs.begin(), static_cast<std::ptrdiff_t>(std::min(known, source.m_runs.size())));
         run != source.m_runs.end(); ++run)
        kept->runLengths.push_back(RunLength(*run, elements));
    // Stored in the source's typing records as the starting point for the next snapshot.
    last = {source.MarkList(), chars, linesKnown, formatted.pass, kept->runLengths};
    // The source's pending flag travels with the content so PlaceKeptLines can restore it.
    kept->reformatPending = source.m_reformatPending;
    KeepChars(std::move(chars), std::move(kept), source);
    // The glyphs made again are not measured.
    m_reformatPending = true;
}

void CVectorText::KeepChars(std::string chars, std::unique_ptr<CKeptContent> kept, const CVectorText& source)
{
    // The formatter is cloned before anything is cleared, so a throwing clone leaves this text as
    // it was.
    std::unique_ptr<CFormatter> formatter = source.m_formatter ? source.m_formatter->Clone() : nullptr;
    m_runs.clear();
    m_elements.clear();
    m_keptChars = std::move(chars);
    m_charsKept = true;
    m_kept = std::move(kept);
    m_formatter = std::move(formatter);
    m_lastInserted = nullptr;
    m_caret = m_elements.begin();
    // No runs means no caret run; MakeGlyphsOfKeptChars rebuilds both.
    m_caretRun = m_runs.end();
    CopyFlags(source);
}

std::unique_ptr<CVectorEntity> CVectorText::Snapshot() const
{
    // A text without elements, or whose characters are kept already, is
    // copied as it is.
    if (m_charsKept || m_elements.empty())
        return CloneDetached();
    // Sets the mutable flag that makes the copy constructor keep characters, and resets it on
    // leaving, even when cloning throws.
    struct CKeepChars
    {
        explicit CKeepChars(bool& flag) : m_flag(flag) { m_flag = true; }
        ~CKeepChars() { m_flag = false; }
        bool& m_flag;
    } keepChars(m_copyKeepsChars);
    return CloneDetached();
}

void CVectorText::ShareWith(const CVectorEntity& newer)
{
    const auto* text = dynamic_cast<const CVectorText*>(&newer);
    // Both texts need kept content not yet shared, and the newer entity must be a text.
    if (m_kept == nullptr || m_kept->shared || text == nullptr || text->m_kept == nullptr || text->m_kept->shared)
        return;
    const std::string& newerChars = text->m_keptChars;
    const std::vector<std::size_t>& newerRuns = text->m_kept->runLengths;
    // Only the middle that differs from the newer text is kept, with the lengths of the shared
    // ends. "abcXdef" against "abcYYdef" keeps "X", with 3 and 3.
    const auto [charsBefore, charsAfter] = SharedEnds(m_keptChars, newerChars);
    const auto [runsBefore, runsAfter] = SharedEnds(m_kept->runLengths, newerRuns);
    std::string chars = Between(m_keptChars, charsBefore, charsAfter);
    std::vector<std::size_t> runs = Between(m_kept->runLengths, runsBefore, runsAfter);
    m_keptChars.swap(chars);
    m_kept->runLengths.swap(runs);
    m_kept->charsBefore = charsBefore;
    m_kept->charsAfter = charsAfter;
    m_kept->runsBefore = runsBefore;
    m_kept->runsAfter = runsAfter;
    m_kept->shared = true;
}

void CVectorText::TakeBackFrom(const CVectorEntity& newer)
{
    // Rebuilds all characters and run lengths from the kept middle and the newer text's ends. The
    // newer text's kept content must still be as it was at ShareWith.
    if (m_kept == nullptr || !m_kept->shared)
        return;
    // A reference cast: a newer entity that is not a text throws std::bad_cast.
    const auto& text = dynamic_cast<const CVectorText&>(newer);
    std::string chars = Around(m_keptChars, text.m_keptChars, m_kept->charsBefore, m_kept->charsAfter);
    std::vector<std::size_t> runs =
        Around(m_kept->runLengths, text.m_kept->runLengths, m_kept->runsBefore, m_kept->runsAfter);
    m_keptChars.swap(chars);
    m_kept->runLengths.swap(runs);
    m_kept->shared = false;
}

void CVectorText::CopyFlags(const CVectorText& source)
{
    m_caretAfter = source.m_caretAfter;
    // The caret pointer is copied as well; Assign puts its own back.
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
    // True when a reformat or a relayout is pending.
    return m_reformatPending || m_layoutPending;
}

void CVectorText::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    // The caret that edits the text is the tool's matter, not the
    // content's: a text the tool has let go keeps none, and an undo or redo
    // does not edit it again, which would show a caret that takes no keys.
    CTextCaret* const caret = m_textCaret;
    *this = static_cast<const CVectorText&>(source);
    m_textCaret = caret;
    m_editing = m_editing && caret != nullptr;
    // With a canvas, kept characters become glyphs and are placed at once.
    if (canvas != nullptr)
        PlaceKeptLines(*canvas);
}

void CVectorText::PlaceKeptLines(CCanvas& canvas)
{
    if (!m_charsKept || m_kept == nullptr)
        return;
    // Read before MakeGlyphsOfKeptChars drops the kept record that holds it, and set last, so the
    // lines placed here stay marked as they were kept.
    const bool reformatPending = m_kept->reformatPending;
    MakeGlyphsOfKeptChars();
    // Measured and placed as a formatting pass leaves them, the lines as
    // they were.
    MeasureGlyphs(canvas);
    // Each run is measured without a formatter and stacked in order from y 0.
    double y = 0.0;
    for (CTextRun& run : m_runs)
    {
        run.Measure(nullptr, 0.0, 0.0);
        run.Advance(y);
    }
    SyncCaretRun();
    m_reformatPending = reformatPending;
}

bool CVectorText::HitTest(const CDPoint& point, CCanvas& canvas) const
{
    // Only the base test, so an unfilled text is hit wherever that test accepts, not just on its
    // outline as an unfilled rectangle is.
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
    // Any drag ends auto size, even a refused one.
    m_autoSize = false;
    return dragged;
}

void CVectorText::ResizedBounds(CDRect& bounds, int handle, const CDPoint& point, CCanvas& canvas) const
{
    CVectorRectangle::ResizedBounds(bounds, handle, point, canvas);
    // A box grown to hold the text has new coordinates: kept as the files
    // keep them.
    const CDRect constrained = ConstrainResize(bounds);
    // Rounded only when the constraint changed the box.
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
    // Leaving tracking formats the text.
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
    return static_cast<int>(ElementList().size() - MarkerCount());
}

int CVectorText::SelectedCount() const
{
    // Counts the elements strictly between the first marker and the next one; markers around "abc"
    // give 3.
    if (MarkerCount() == 0)
        return 0;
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
    ForgetFormatted();
    // The previous formatter is handed back to the caller.
    std::swap(formatter, m_formatter);
    return formatter;
}

CFormatter& CVectorText::EnsureFormatter()
{
    if (m_formatter == nullptr)
    {
        ForgetFormatted();
        // The default is a word-wrap formatter.
        m_formatter = std::make_unique<CWordWrapFormatter>();
    }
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
    m_kept.reset();
    ElementsReplaced();
    m_elements.clear();
    // Each character passes through KeptTextChar, as read text does; the caret goes to the start.
    for (char c : text)
        m_elements.push_back(std::make_unique<CTextGlyph>(KeptTextChar(c)));
    m_caret = m_elements.begin();
    m_reformatPending = true;
}

void CVectorText::SetReadText(const std::string& text)
{
    // Empty text goes through SetText. Otherwise the characters are only kept, with no kept
    // record, so the glyphs made later have no markers and no runs.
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
    m_kept.reset();
    ElementsReplaced();
    m_reformatPending = true;
}

void CVectorText::MakeGlyphsOfKeptChars() const
{
    // The lists are made whole before the text keeps them, so that a
    // failure leaves the characters kept. The runs take as many elements
    // each as the lines held, counted from the start, as a copy's do.
    CTextElementList elements;
    // A marker is added when the element count reaches its index, and the rest follow the last
    // character. Chars "ab" with markers at 0 and 3 give marker, a, b, marker.
    std::size_t marker = 0;
    const std::size_t markers = m_kept != nullptr ? m_kept->markers.size() : 0;
    for (const char c : m_keptChars)
    {
        while (marker < markers && m_kept->markers[marker].first == elements.size())
            elements.push_back(m_kept->markers[marker++].second->Clone());
        elements.push_back(std::make_unique<CTextGlyph>(c));
    }
    while (marker < markers)
        elements.push_back(m_kept->markers[marker++].second->Clone());
    m_elements.swap(elements);
    CTextRunList runs;
    try
    {
        TextElementPos next = m_elements.begin();
        const std::size_t lines = m_kept != nullptr ? m_kept->runLengths.size() : 0;
        for (std::size_t line = 0; line < lines; ++line)
        {
            const TextElementPos begin = next;
            // Each run takes its recorded count of elements from where the previous run ended, cut
            // off at the list's end.
            for (std::size_t i = 0; i < m_kept->runLengths[line] && next != m_elements.end(); ++i)
                ++next;
            runs.emplace_back(begin, next);
        }
    }
    catch (...)
    {
        // The old list is put back, and the characters stay kept.
        m_elements.swap(elements);
        throw;
    }
    // The caret index is clamped to the list size; without a kept record it goes to the start.
    const std::size_t caret = m_kept != nullptr ? std::min(m_kept->caret, m_elements.size()) : 0;
    m_countedSize = kNotCounted;
    m_runs.swap(runs);
    m_caret = std::next(m_elements.begin(), static_cast<std::ptrdiff_t>(caret));
    m_caretRun = m_runs.end();
    // Swapping with an empty string frees the characters' storage.
    std::string().swap(m_keptChars);
    m_kept.reset();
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
    // Without force nothing happens; without a canvas a reformat is only marked.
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
    // The runs tile the elements, so one at most holds it: looked for from
    // the last, where typing goes on, not through the whole text.
    if (element == m_elements.end())
        return m_runs.end();
    const auto run = std::find_if(m_runs.rbegin(), m_runs.rend(), RunContains(element));
    // A reverse iterator's base() points one past its element, hence prev.
    return run == m_runs.rend() ? m_runs.end() : std::prev(run.base());
}

CVColor CVectorText::PaletteColorOf(int index) const
{
    // Without a page the default palette colour is used, where a box shape would draw nothing.
    return m_container != nullptr ? m_container->LookupPaletteColor(index)
                                  : CEntityContainer::DefaultPaletteColor();
}

CDRect CVectorText::LineRect(double topOffset, int angle, const CDPoint& size, double aspect) const
{
    const CDPoint o = TextOrigin();
    const double t = topOffset * aspect;
    const double w = size.X();
    const double h = size.Y();
    // Only whole 0, 90, 180 and 270 give a rectangle; any other angle gives an empty one at (0,
    // 0). At 90 and 270 the height is stretched and the width shrunk by the aspect.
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
    // The offset passed on is the run's y position plus its height.
    return LineRect(run->Position().Y() + run->Height(),
                    static_cast<int>(point_rect_detail::TruncSaturated(angle)),
                    CDPoint(run->Width(), run->Height()), TextAspect(canvas, angle));
}

void CVectorText::TextExtent(double& width, double& height) const
{
    // With no runs the extent is 0 by 0.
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
    // The width gets the formatter's slack on both sides.
    const double m = 2.0 * slack;
    const CDRect& f = m_bounds;
    // For each right angle the frame is anchored at a bounds corner and grown from the text
    // extent. Angle 0, bounds from (0.1, 0.2), text 0.3 by 0.1 and slack 0.01 give (0.1, 0.2) to
    // (0.42, 0.3). Other angles leave the frame as passed in.
    if (angle == 0.0)
        frame = CDRect(CDPoint(f.MinX(), f.MinY()), CDPoint(f.MinX() + w + m, f.MinY() + h));
    else if (angle == 90.0)
        frame = CDRect(CDPoint(f.MaxX() - h * a, f.MinY()), CDPoint(f.MaxX(), f.MinY() + w / a + m));
    else if (angle == 180.0)
        frame = CDRect(CDPoint(f.MaxX() - w - m, f.MaxY() - h), CDPoint(f.MaxX(), f.MaxY()));
    else if (angle == 270.0)
        frame = CDRect(CDPoint(f.MinX(), f.MaxY() - w / a - m), CDPoint(f.MinX() + h * a, f.MaxY()));
    // True only when the frame lies within the page.
    return CDRect(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0)).Encloses(frame);
}

CDRect CVectorText::ConstrainResize(const CDRect& rect) const
{
    // for_each returns its function object, which here holds the widest and tallest element.
    const MaxExtent largest = std::for_each(ElementList().begin(), ElementList().end(), MaxExtent());
    const double lines = m_runs.empty() ? 1.0 : static_cast<double>(m_runs.size());
    const double slack = m_formatter ? m_formatter->Slack() : CWordWrapFormatter().Slack();
    CDRect r = rect;
    // A widest element of 0.04 with slack 0.02 widens a 0.05 box to 0.06, measured from its left
    // edge.
    if (r.Width() < largest.width + slack)
        r.SetXRange(CDRange::FromLimits(r.MinX(), r.MinX() + largest.width + slack));
    // No runs count as one line. The box grows from MaxY down, stopping at 0.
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
    // When turned off, or with nothing to fit, the pending flag is cleared and nothing else
    // changes.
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
    // The union is invalidated so both the old and the new area repaint; then the fitted frame is
    // stored.
    m_bounds = Union(fitted, m_bounds);
    Invalidate(canvas);
    m_bounds = fitted;
}
