// The EDIT class: single-line and multi-line edit controls, with their
// selection, limits, read-only and digits-only styles and notifications.

#include "user_p.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace win32user
{

namespace
{

// The text limit in characters until EM_LIMITTEXT changes it.
constexpr size_t kDefaultLimit = 32767;
// The pixels between the client edge and the text on the left and right; half of it is the top
// offset of the first line.
constexpr int kMargin = 2;

// Per-control state kept beside the window's text. anchor and caret are byte offsets into that
// text, and the selection is the span between them in either order; caret is the end that moves.
struct EditData : ControlData
{
    size_t anchor = 0;
    size_t caret = 0;
    size_t limit = kDefaultLimit;
    // Set by every edit, and cleared by WM_SETTEXT or by EM_SETMODIFY with zero.
    bool modified = false;
    bool focus = false;
    // True from a button press in the control until the button is released or capture is lost;
    // mouse moves then extend the selection.
    bool tracking = false;
    // The character each byte of a single-line ES_PASSWORD control shows as.
    char password = '*';
    // Scrolled out at the left (ES_AUTOHSCROLL): the characters of a single
    // line, the pixels of a multi-line control's lines.
    size_t hidden = 0;
    // hidden is used only without ES_MULTILINE and scrollX only with it; both go back to zero
    // without ES_AUTOHSCROLL and on WM_SETTEXT.
    int scrollX = 0;
};

DWORD StyleOf(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

// Returns a reference to the text kept for the window, which callers edit in place.
std::string& TextOf(HWND hwnd)
{
    return Find(hwnd)->text;
}

size_t From(const EditData& data)
{
    return std::min(data.anchor, data.caret);
}

size_t To(const EditData& data)
{
    return std::max(data.anchor, data.caret);
}

// The lines of a multi-line control: start offsets into the text.
std::vector<size_t> LineStarts(const std::string& text)
{
    std::vector<size_t> starts = {0};
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

size_t LineOf(const std::string& text, size_t offset)
{
    std::vector<size_t> starts = LineStarts(text);
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
}

size_t LineLength(const std::string& text, size_t start)
{
    // A line runs to its '\n' or to the end of the text, and a '\r' just before the '\n' is not
    // counted, so "ab\r\ncd" from 0 has length 2.
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end;
    if (end > start && text[end - 1] == '\r')
    {
        --end;
    }
    return end - start;
}

std::string Shown(HWND hwnd, const EditData& data, const std::string& text)
{
    // Only single-line password controls are masked. Each byte becomes the password character,
    // which keeps the length the same so offsets still match.
    if ((StyleOf(hwnd) & ES_PASSWORD) && !(StyleOf(hwnd) & ES_MULTILINE))
    {
        return std::string(text.size(), data.password);
    }
    return text;
}

int Width(HDC hdc, const std::string& text)
{
    SIZE size = {0, 0};
    GetTextExtentPoint32A(hdc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// A memory context with the control's font, for measuring its text.
class Measure
{
public:
    // The memory context takes the control's font, so widths match what Paint draws. The
    // destructor reselects the old object before deleting the context.
    explicit Measure(HWND hwnd) : m_hdc(CreateCompatibleDC(nullptr)), m_old(SelectObject(m_hdc, ControlFont(hwnd))) {}
    ~Measure()
    {
        SelectObject(m_hdc, m_old);
        DeleteDC(m_hdc);
    }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;
    int TextWidth(const std::string& text) const { return Width(m_hdc, text); }

private:
    HDC m_hdc;
    HGDIOBJ m_old;
};

// The width the text shows in, between the margins.
int ShownWidth(HWND hwnd)
{
    RECT client;
    GetClientRect(hwnd, &client);
    // The client width minus both margins, never negative.
    return std::max(0, static_cast<int>(client.right) - 2 * kMargin);
}

// The line an offset is on, as shown, and the offset's place in it.
struct LinePlace
{
    size_t line = 0;
    std::string shown;
    size_t at = 0;
};

LinePlace PlaceOf(HWND hwnd, const EditData& data, size_t offset)
{
    const std::string& text = TextOf(hwnd);
    LinePlace place;
    place.line = LineOf(text, offset);
    size_t start = LineStarts(text)[place.line];
    place.shown = Shown(hwnd, data, text.substr(start, LineLength(text, start)));
    // at is clamped to the shown length, so an offset on a line's '\r' or '\n' maps to the end of
    // that line.
    place.at = std::min(offset - start, place.shown.size());
    return place;
}

// Where a place of a shown line lies across the client area. A single line
// scrolls by whole characters and shows the text from the first one it
// shows, as if that were its start; the lines of a multi-line control
// scroll by pixels.
int XOf(HWND hwnd, const EditData& data, const Measure& measure, const std::string& shown, size_t at)
{
    if (StyleOf(hwnd) & ES_MULTILINE)
    {
        // In a multi-line control the x is the margin plus the width of the text before the place,
        // moved left by scrollX.
        return kMargin - data.scrollX + measure.TextWidth(shown.substr(0, at));
    }
    // In a single line, places at or after the first shown character are measured from it. Places
    // before it land left of the margin by the width between them: with hidden 3 and at 1, x is
    // the margin minus the width of characters 1 and 2.
    size_t hidden = std::min(data.hidden, shown.size());
    return at >= hidden ? kMargin + measure.TextWidth(shown.substr(hidden, at - hidden))
                        : kMargin - measure.TextWidth(shown.substr(at, hidden - at));
}

// Where the caret of an offset lies in the client area.
POINT CaretPoint(HWND hwnd, const EditData& data, size_t offset)
{
    LinePlace place = PlaceOf(hwnd, data, offset);
    // y is half a margin down plus one line height for each line above.
    return {XOf(hwnd, data, Measure(hwnd), place.shown, place.at),
            kMargin / 2 + static_cast<int>(place.line) * ControlLineHeight(hwnd)};
}

// The least count in [low, high] for which a test that fails, then holds,
// as the count grows, holds; high when it holds nowhere before.
template <typename Test>
size_t LeastWhere(size_t low, size_t high, const Test& holds)
{
    // Each step halves [low, high) using a test that is monotone in the count. high itself is
    // never tested, so it comes back when nothing lower holds.
    while (low < high)
    {
        size_t middle = low + (high - low) / 2;
        if (holds(middle))
        {
            high = middle;
        }
        else
        {
            low = middle + 1;
        }
    }
    return high;
}

// With ES_AUTOHSCROLL the text scrolls to keep the caret in view: a caret
// past the right side comes to two thirds of the width, the text's end no
// further left than the right side; one past the left side comes to a third
// of the width.
void ScrollToCaret(HWND hwnd, EditData& data)
{
    DWORD style = StyleOf(hwnd);
    if (!(style & ES_AUTOHSCROLL))
    {
        // Without ES_AUTOHSCROLL nothing scrolls, and any earlier scroll is dropped.
        data.hidden = 0;
        data.scrollX = 0;
        return;
    }
    LinePlace place = PlaceOf(hwnd, data, data.caret);
    const std::string& line = place.shown;
    size_t caret = place.at;
    Measure measure(hwnd);
    int width = ShownWidth(hwnd);
    if (style & ES_MULTILINE)
    {
        // A multi-line control works in pixels, on the caret's line only.
        int caretX = measure.TextWidth(line.substr(0, caret));
        int scroll = data.scrollX;
        if (caretX < scroll)
        {
            scroll = std::max(0, caretX - width / 3);
        }
        else if (caretX > scroll + width)
        {
            // Scrolling right is capped at the line width minus the shown width. With width 90,
            // the caret at 120 pixels and a line of 130 pixels, the scroll is min(60, 40) = 40.
            scroll = std::min(caretX - width * 2 / 3, measure.TextWidth(line) - width);
        }
        // Repaints only when the scroll actually moves.
        if (scroll != data.scrollX)
        {
            data.scrollX = scroll;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return;
    }
    auto span = [&](size_t first, size_t end) { return measure.TextWidth(line.substr(first, end - first)); };
    size_t hidden = std::min(data.hidden, line.size());
    if (caret < hidden)
    {
        // For a caret left of the view, near is the first character from which the span to the
        // caret is under a third of the width. One more character is uncovered if the span still
        // fits the width, so the caret lands at or just past a third.
        size_t near = LeastWhere(0, caret, [&](size_t first) { return span(first, caret) < width / 3; });
        hidden = near > 0 && span(near - 1, caret) <= width ? near - 1 : near;
    }
    else if (span(hidden, caret) > width)
    {
        // caretAt is the first character that leaves at most two thirds of the width up to the
        // caret, and endAt the first that leaves the rest of the line within the width. Taking the
        // smaller one hides less, so the end of the text stays at or right of the right side.
        size_t caretAt = LeastWhere(hidden, caret, [&](size_t first) { return span(first, caret) <= width * 2 / 3; });
        size_t endAt = LeastWhere(hidden, line.size(), [&](size_t first) { return span(first, line.size()) <= width; });
        hidden = std::min(caretAt, endAt);
    }
    if (hidden != data.hidden)
    {
        data.hidden = hidden;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

// The offset nearest a client point.
size_t OffsetAt(HWND hwnd, const EditData& data, POINT point)
{
    const std::string& text = TextOf(hwnd);
    std::vector<size_t> starts = LineStarts(text);
    // Points above or below the text clamp to the first or last line.
    int line =
        std::clamp((point.y - kMargin / 2) / ControlLineHeight(hwnd), 0, static_cast<int>(starts.size()) - 1);
    size_t start = starts[static_cast<size_t>(line)];
    std::string shown = Shown(hwnd, data, text.substr(start, LineLength(text, start)));
    Measure measure(hwnd);
    // The first place whose gap to the next one is past the point; the
    // places lie left to right.
    auto x = [&](size_t i) { return XOf(hwnd, data, measure, shown, i); };
    // best is the first place whose midpoint with the next place lies right of the point. A click
    // on the left half of a character gives the offset before it, and one on the right half the
    // offset after it; past every midpoint it is the line end.
    size_t best = LeastWhere(0, shown.size(), [&](size_t i) { return point.x < (x(i) + x(i + 1)) / 2; });
    return start + best;
}

// Scrolls first so the caret point is worked out with the new scroll. The system caret moves only
// while focus is held, because it exists only between WM_SETFOCUS and WM_KILLFOCUS.
void PlaceCaret(HWND hwnd, EditData& data)
{
    ScrollToCaret(hwnd, data);
    if (data.focus)
    {
        POINT point = CaretPoint(hwnd, data, data.caret);
        SetCaretPos(point.x, point.y);
    }
}

// The control is marked, repainted and has its caret placed before EN_UPDATE and then EN_CHANGE go
// out, so the parent sees a consistent control.
void Changed(HWND hwnd, EditData& data)
{
    data.modified = true;
    InvalidateRect(hwnd, nullptr, TRUE);
    PlaceCaret(hwnd, data);
    Notify(hwnd, EN_UPDATE);
    Notify(hwnd, EN_CHANGE);
}

// Puts text in place of the selection, as far as the limit allows.
void Replace(HWND hwnd, EditData& data, std::string text, bool notify)
{
    std::string& content = TextOf(hwnd);
    // The selection ends are clamped to the text length before use.
    size_t from = std::min(From(data), content.size());
    size_t to = std::min(To(data), content.size());
    size_t kept = content.size() - (to - from);
    // room is how many characters fit under the limit once the selection is removed. With limit
    // 10, 8 characters and 2 selected, kept is 6 and room is 4, so inserting "abcdef" keeps only
    // "abcd" and sets cut.
    size_t room = data.limit > kept ? data.limit - kept : 0;
    bool cut = text.size() > room;
    if (cut)
    {
        text.resize(room);
    }
    DWORD style = StyleOf(hwnd);
    // Without either scrolling style the inserted text is also trimmed to the width the control
    // shows.
    if (!(style & (ES_AUTOHSCROLL | ES_MULTILINE)) && !text.empty())
    {
        // A line that does not scroll takes no more than it can show.
        Measure measure(hwnd);
        int width = ShownWidth(hwnd);
        std::string kept = content.substr(0, from) + content.substr(to);
        auto fits = [&](size_t count)
        {
            std::string result = kept;
            result.insert(from, text, 0, count);
            return measure.TextWidth(Shown(hwnd, data, result)) <= width;
        };
        if (!fits(text.size()))
        {
            // The most that fits is one short of the fewest that do not.
            const size_t over = LeastWhere(0, text.size(), [&](size_t count) { return !fits(count); });
            // If even zero characters fail to fit, because the kept text is already too wide,
            // nothing is inserted.
            text.resize(over > 0 ? over - 1 : 0);
            cut = true;
        }
    }
    // Inserting nothing over an empty selection changes nothing and sends no change notifications,
    // but still reports EN_MAXTEXT when the input was cut.
    if (text.empty() && from == to)
    {
        if (cut)
        {
            Notify(hwnd, EN_MAXTEXT);
        }
        return;
    }
    content.replace(from, to - from, text);
    // The anchor and caret collapse to the end of the inserted text.
    data.anchor = data.caret = from + text.size();
    // Without notify the text still counts as modified and is repainted, but the caret is not
    // placed and no EN_UPDATE or EN_CHANGE goes out.
    if (notify)
    {
        Changed(hwnd, data);
    }
    else
    {
        data.modified = true;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    // EN_MAXTEXT comes after the change notifications.
    if (cut)
    {
        Notify(hwnd, EN_MAXTEXT);
    }
}

void Character(HWND hwnd, EditData& data, char c)
{
    DWORD style = StyleOf(hwnd);
    // A read-only control beeps on every character, Backspace and Enter included.
    if (style & ES_READONLY)
    {
        MessageBeep(MB_OK);
        return;
    }
    bool multiline = (style & ES_MULTILINE) != 0;
    if (c == '\b')
    {
        // With no selection, Backspace selects the one character before the caret and then deletes
        // it; with a selection it deletes the selection.
        if (From(data) == To(data))
        {
            if (data.caret == 0)
            {
                return;
            }
            const std::string& text = TextOf(hwnd);
            size_t back = data.caret - 1;
            // In a multi-line control, Backspace over the '\n' of a "\r\n" pair takes both, so a
            // line break goes in one keystroke.
            if (multiline && back > 0 && text[back] == '\n' && text[back - 1] == '\r')
            {
                --back;
            }
            data.anchor = back;
        }
        Replace(hwnd, data, "", true);
        return;
    }
    // Enter inserts "\r\n" in a multi-line control and is ignored in a single line.
    if (c == '\r')
    {
        if (multiline)
        {
            Replace(hwnd, data, "\r\n", true);
        }
        return;
    }
    // Other control characters are dropped; Tab goes in only in a multi-line control.
    if (static_cast<unsigned char>(c) < ' ' && !(multiline && c == '\t'))
    {
        return;
    }
    // ES_NUMBER accepts only digits and beeps on anything else.
    if ((style & ES_NUMBER) && !std::isdigit(static_cast<unsigned char>(c)))
    {
        MessageBeep(MB_OK);
        return;
    }
    // ES_UPPERCASE wins when both case styles are set.
    if (style & ES_UPPERCASE)
    {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    else if (style & ES_LOWERCASE)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    Replace(hwnd, data, std::string(1, c), true);
}

void Key(HWND hwnd, EditData& data, WPARAM key)
{
    const std::string& text = TextOf(hwnd);
    // A negative GetKeyState value means Shift is down, and then the anchor stays put so the
    // selection grows.
    bool shift = GetKeyState(VK_SHIFT) < 0;
    size_t caret = data.caret;
    switch (key)
    {
        case VK_LEFT:
            // Left and Right move one byte at a time, so crossing "\r\n" takes two steps.
            caret = caret > 0 ? caret - 1 : 0;
            break;
        case VK_RIGHT:
            caret = std::min(caret + 1, text.size());
            break;
        case VK_HOME:
            // Home and End stay on the caret's line, and End stops before a '\r'.
            caret = LineStarts(text)[LineOf(text, caret)];
            break;
        case VK_END:
        {
            size_t start = LineStarts(text)[LineOf(text, caret)];
            caret = start + LineLength(text, start);
            break;
        }
        case VK_DELETE:
            if (StyleOf(hwnd) & ES_READONLY)
            {
                MessageBeep(MB_OK);
                return;
            }
            if (From(data) == To(data))
            {
                if (data.caret >= text.size())
                {
                    return;
                }
                // With no selection, Delete removes the single byte after the caret.
                data.anchor = data.caret + 1;
            }
            Replace(hwnd, data, "", true);
            return;
        default:
            return;
    }
    // Only the movement keys get here; Delete and unknown keys have already returned.
    data.caret = caret;
    if (!shift)
    {
        data.anchor = caret;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    PlaceCaret(hwnd, data);
}

void Paint(HWND hwnd, const EditData& data)
{
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(hwnd, &paint);
    if (hdc == nullptr)
    {
        return;
    }
    DWORD style = StyleOf(hwnd);
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    RECT client;
    GetClientRect(hwnd, &client);
    HGDIOBJ oldFont = SelectObject(hdc, ControlFont(hwnd));
    HBRUSH brush =
        ControlBrush(hwnd, hdc, (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(hdc, &client, brush);
    if (!enabled)
    {
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    }
    // The text is drawn transparent so it lies on the brush filled above.
    SetBkMode(hdc, TRANSPARENT);
    // The text shows between the margins, scrolled past the left one.
    IntersectClipRect(hdc, kMargin, 0, std::max<int>(kMargin, client.right - kMargin), client.bottom);
    const bool multiline = (style & ES_MULTILINE) != 0;
    Measure measure(hwnd);
    const std::string& text = TextOf(hwnd);
    int height = ControlLineHeight(hwnd);
    size_t from = From(data);
    size_t to = To(data);
    std::vector<size_t> starts = LineStarts(text);
    for (size_t line = 0; line < starts.size(); ++line)
    {
        size_t start = starts[line];
        size_t length = LineLength(text, start);
        std::string shown = Shown(hwnd, data, text.substr(start, length));
        // A single line draws from its first shown character, which XOf places at the margin;
        // multi-line controls draw whole lines that XOf shifts by scrollX.
        size_t skip = multiline ? 0 : std::min(data.hidden, shown.size());
        int y = kMargin / 2 + static_cast<int>(line) * height;
        TextOutA(hdc, XOf(hwnd, data, measure, shown, skip), y, shown.c_str() + skip,
                 static_cast<int>(shown.size() - skip));
        // The selection, shown while the control has the focus.
        size_t a = std::max(std::max(from, start) - start, skip);
        size_t b = to > start ? std::min(to, start + length) - start : 0;
        if (data.focus && a < b)
        {
            int x0 = XOf(hwnd, data, measure, shown, a);
            int x1 = XOf(hwnd, data, measure, shown, b);
            RECT selected = {x0, y, x1, y + height};
            FillRect(hdc, &selected, GetSysColorBrush(COLOR_HIGHLIGHT));
            // The selected part is drawn again over the highlight in the highlight text colour,
            // and the old colour is restored for the next line.
            COLORREF old = SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            std::string part = shown.substr(a, b - a);
            TextOutA(hdc, x0, y, part.c_str(), static_cast<int>(part.size()));
            SetTextColor(hdc, old);
        }
    }
    SelectObject(hdc, oldFont);
    EndPaint(hwnd, &paint);
}

LRESULT SetSelection(HWND hwnd, EditData& data, WPARAM start, LPARAM end)
{
    size_t length = TextOf(hwnd).size();
    auto s = static_cast<INT_PTR>(start);
    auto e = static_cast<INT_PTR>(end);
    // A start of -1 removes the selection and leaves the caret where it is.
    if (s == -1)
    {
        // No selection: the caret stays where it is.
        data.anchor = data.caret;
    }
    else
    {
        // Otherwise start, clamped to [0, length], becomes the anchor. A negative end puts the
        // caret at the text end, so (0, -1) selects everything, and a start past the end gives a
        // backward selection.
        data.anchor = std::min(static_cast<size_t>(std::max<INT_PTR>(s, 0)), length);
        data.caret = e < 0 ? length : std::min(static_cast<size_t>(e), length);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    PlaceCaret(hwnd, data);
    return 0;
}

} // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Locked lock;
    EditData* data = ControlState<EditData>(hwnd, message);
    if (data == nullptr)
    {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    DWORD style = StyleOf(hwnd);
    bool multiline = (style & ES_MULTILINE) != 0;
    switch (message)
    {
        case WM_GETDLGCODE:
        {
            // Every edit control takes characters and arrow keys and handles EM_SETSEL.
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            if (multiline)
            {
                // Esc, Tab and (without ES_WANTRETURN) Enter still work the dialog.
                auto* msg = reinterpret_cast<const MSG*>(lParam);
                bool dialogKey = msg != nullptr && msg->message == WM_KEYDOWN &&
                                 (msg->wParam == VK_ESCAPE || msg->wParam == VK_TAB ||
                                  (msg->wParam == VK_RETURN && !(style & ES_WANTRETURN)));
                if (!dialogKey)
                {
                    code |= DLGC_WANTALLKEYS;
                }
            }
            return code;
        }
        case WM_SETTEXT:
            // WM_SETTEXT replaces the whole text without applying the limit and resets the
            // selection, the scroll and the modified flag; only single-line controls notify.
            TextOf(hwnd) = lParam ? reinterpret_cast<const char*>(lParam) : "";
            data->anchor = data->caret = 0;
            data->hidden = 0;
            data->scrollX = 0;
            data->modified = false;
            InvalidateRect(hwnd, nullptr, TRUE);
            PlaceCaret(hwnd, *data);
            if (!multiline)
            {
                Notify(hwnd, EN_UPDATE);
                Notify(hwnd, EN_CHANGE);
            }
            return TRUE;
        case WM_CHAR:
            Character(hwnd, *data, static_cast<char>(wParam));
            return 0;
        case WM_KEYDOWN:
            Key(hwnd, *data, wParam);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        {
            SetFocus(hwnd);
            // SetFocus can run this control's focus handling, so the state is fetched again and
            // the click is dropped if none is found.
            if ((data = ControlOf<EditData>(hwnd)) == nullptr)
            {
                return 0;
            }
            // The coordinates are signed 16-bit values, so points left of or above the client area
            // come out negative.
            POINT point = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            data->anchor = data->caret = OffsetAt(hwnd, *data, point);
            // A double click selects the whole text.
            if (message == WM_LBUTTONDBLCLK)
            {
                data->anchor = 0;
                data->caret = TextOf(hwnd).size();
            }
            data->tracking = true;
            // Capture keeps mouse moves coming while the drag goes outside the control.
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            PlaceCaret(hwnd, *data);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (data->tracking)
            {
                POINT point = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
                data->caret = OffsetAt(hwnd, *data, point);
                InvalidateRect(hwnd, nullptr, FALSE);
                PlaceCaret(hwnd, *data);
            }
            return 0;
        case WM_LBUTTONUP:
            if (data->tracking)
            {
                data->tracking = false;
                ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Losing capture in any other way ends the drag too.
            data->tracking = false;
            return 0;
        case WM_SETFOCUS:
            data->focus = true;
            // The caret is one pixel wide and one line tall.
            CreateCaret(hwnd, nullptr, 1, ControlLineHeight(hwnd));
            PlaceCaret(hwnd, *data);
            ShowCaret(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            Notify(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            data->focus = false;
            DestroyCaret();
            InvalidateRect(hwnd, nullptr, FALSE);
            Notify(hwnd, EN_KILLFOCUS);
            return 0;
        case EM_GETSEL:
        {
            auto from = static_cast<DWORD>(From(*data));
            auto to = static_cast<DWORD>(To(*data));
            if (wParam)
            {
                *reinterpret_cast<DWORD*>(wParam) = from;
            }
            if (lParam)
            {
                *reinterpret_cast<DWORD*>(lParam) = to;
            }
            // The return value packs each end into 16 bits, capped at 0xFFFF, while the pointers
            // receive the full values.
            return MAKELRESULT(std::min<DWORD>(from, 0xFFFF), std::min<DWORD>(to, 0xFFFF));
        }
        case EM_SETSEL:
            return SetSelection(hwnd, *data, wParam, lParam);
        case EM_REPLACESEL:
            Replace(hwnd, *data, lParam ? reinterpret_cast<const char*>(lParam) : "", true);
            return 0;
        case EM_SETREADONLY:
            SetWindowLongA(hwnd, GWL_STYLE,
                           wParam ? static_cast<LONG>(style | ES_READONLY) : static_cast<LONG>(style & ~ES_READONLY));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case EM_LIMITTEXT:
            // Zero sets the largest limit, 0x7FFFFFFE; a new limit does not trim text already in
            // the control.
            data->limit = wParam == 0 ? 0x7FFFFFFE : static_cast<size_t>(wParam);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(data->limit);
        case EM_GETMODIFY:
            return data->modified ? TRUE : FALSE;
        case EM_SETMODIFY:
            data->modified = wParam != 0;
            return 0;
        case EM_GETLINECOUNT:
            // The count is one more than the number of '\n', so empty text has one line.
            return static_cast<LRESULT>(LineStarts(TextOf(hwnd)).size());
        case EM_LINEINDEX:
        {
            const std::string& text = TextOf(hwnd);
            std::vector<size_t> starts = LineStarts(text);
            auto line = static_cast<INT_PTR>(wParam);
            if (line < 0)
            {
                // A negative line number means the caret's line.
                return static_cast<LRESULT>(starts[LineOf(text, data->caret)]);
            }
            // A line past the last one gives -1.
            return static_cast<size_t>(line) < starts.size() ? static_cast<LRESULT>(starts[static_cast<size_t>(line)]) : -1;
        }
        case EM_LINEFROMCHAR:
        {
            const std::string& text = TextOf(hwnd);
            auto offset = static_cast<INT_PTR>(wParam);
            // A negative offset means the caret, and larger offsets clamp to the end of the text.
            return static_cast<LRESULT>(LineOf(text, offset < 0 ? data->caret : std::min<size_t>(offset, text.size())));
        }
        case EM_LINELENGTH:
        {
            const std::string& text = TextOf(hwnd);
            auto offset = static_cast<INT_PTR>(wParam);
            size_t at = offset < 0 ? data->caret : std::min<size_t>(offset, text.size());
            return static_cast<LRESULT>(LineLength(text, LineStarts(text)[LineOf(text, at)]));
        }
        case EM_GETLINE:
        {
            const std::string& text = TextOf(hwnd);
            std::vector<size_t> starts = LineStarts(text);
            auto* buffer = reinterpret_cast<char*>(lParam);
            if (wParam >= starts.size() || buffer == nullptr)
            {
                return 0;
            }
            WORD room;
            // On entry the buffer's first WORD holds its size in characters. The line is copied
            // over it without its line break or a terminating null, at most that many characters.
            std::memcpy(&room, buffer, sizeof room);
            size_t start = starts[wParam];
            size_t count = std::min<size_t>(LineLength(text, start), room);
            std::memcpy(buffer, text.data() + start, count);
            return static_cast<LRESULT>(count);
        }
        case EM_SETPASSWORDCHAR:
            // Zero restores '*' as the password character.
            data->password = static_cast<char>(wParam ? wParam : '*');
            return 0;
        case EM_CANUNDO:
        // No undo is kept, so undo requests report failure.
        case EM_UNDO:
            return FALSE;
        case EM_SCROLLCARET:
            ScrollToCaret(hwnd, *data);
            return TRUE;
        case EM_EMPTYUNDOBUFFER:
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_ERASEBKGND:
            // Paint fills the whole client area with the control brush, so erasing is skipped and
            // reported as done.
            return 1;
        case WM_PAINT:
            Paint(hwnd, *data);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace win32user
