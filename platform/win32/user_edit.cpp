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

constexpr size_t kDefaultLimit = 32767;
constexpr int kMargin = 2;

struct EditData : ControlData
{
    size_t anchor = 0;
    size_t caret = 0;
    size_t limit = kDefaultLimit;
    bool modified = false;
    bool focus = false;
    bool tracking = false;
    char password = '*';
};

DWORD StyleOf(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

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

int LineHeight(HWND hwnd)
{
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, ControlFont(hwnd));
    TEXTMETRICA metrics = {};
    GetTextMetricsA(hdc, &metrics);
    SelectObject(hdc, old);
    DeleteDC(hdc);
    return std::max<LONG>(1, metrics.tmHeight);
}

// Where the caret of an offset lies in the client area.
POINT CaretPoint(HWND hwnd, const EditData& data, size_t offset)
{
    const std::string& text = TextOf(hwnd);
    size_t line = LineOf(text, offset);
    size_t start = LineStarts(text)[line];
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, ControlFont(hwnd));
    int x = kMargin + Width(hdc, Shown(hwnd, data, text.substr(start, offset - start)));
    SelectObject(hdc, old);
    DeleteDC(hdc);
    return {x, kMargin / 2 + static_cast<int>(line) * LineHeight(hwnd)};
}

// The offset nearest a client point.
size_t OffsetAt(HWND hwnd, const EditData& data, POINT point)
{
    const std::string& text = TextOf(hwnd);
    std::vector<size_t> starts = LineStarts(text);
    int line = std::clamp((point.y - kMargin / 2) / LineHeight(hwnd), 0, static_cast<int>(starts.size()) - 1);
    size_t start = starts[static_cast<size_t>(line)];
    size_t length = LineLength(text, start);
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, ControlFont(hwnd));
    size_t best = start;
    for (size_t i = 0; i <= length; ++i)
    {
        int x = kMargin + Width(hdc, Shown(hwnd, data, text.substr(start, i)));
        int previous = i == 0 ? x : kMargin + Width(hdc, Shown(hwnd, data, text.substr(start, i - 1)));
        if (point.x < (x + previous) / 2)
        {
            break;
        }
        best = start + i;
    }
    SelectObject(hdc, old);
    DeleteDC(hdc);
    return best;
}

void PlaceCaret(HWND hwnd, const EditData& data)
{
    if (data.focus)
    {
        POINT point = CaretPoint(hwnd, data, data.caret);
        SetCaretPos(point.x, point.y);
    }
}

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
    size_t from = std::min(From(data), content.size());
    size_t to = std::min(To(data), content.size());
    size_t kept = content.size() - (to - from);
    size_t room = data.limit > kept ? data.limit - kept : 0;
    bool cut = text.size() > room;
    if (cut)
    {
        text.resize(room);
    }
    if (text.empty() && from == to)
    {
        if (cut)
        {
            Notify(hwnd, EN_MAXTEXT);
        }
        return;
    }
    content.replace(from, to - from, text);
    data.anchor = data.caret = from + text.size();
    if (notify)
    {
        Changed(hwnd, data);
    }
    else
    {
        data.modified = true;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    if (cut)
    {
        Notify(hwnd, EN_MAXTEXT);
    }
}

void Character(HWND hwnd, EditData& data, char c)
{
    DWORD style = StyleOf(hwnd);
    if (style & ES_READONLY)
    {
        MessageBeep(MB_OK);
        return;
    }
    bool multiline = (style & ES_MULTILINE) != 0;
    if (c == '\b')
    {
        if (From(data) == To(data))
        {
            if (data.caret == 0)
            {
                return;
            }
            const std::string& text = TextOf(hwnd);
            size_t back = data.caret - 1;
            if (multiline && back > 0 && text[back] == '\n' && text[back - 1] == '\r')
            {
                --back;
            }
            data.anchor = back;
        }
        Replace(hwnd, data, "", true);
        return;
    }
    if (c == '\r')
    {
        if (multiline)
        {
            Replace(hwnd, data, "\r\n", true);
        }
        return;
    }
    if (static_cast<unsigned char>(c) < ' ' && !(multiline && c == '\t'))
    {
        return;
    }
    if ((style & ES_NUMBER) && !std::isdigit(static_cast<unsigned char>(c)))
    {
        MessageBeep(MB_OK);
        return;
    }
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
    bool shift = GetKeyState(VK_SHIFT) < 0;
    size_t caret = data.caret;
    switch (key)
    {
        case VK_LEFT:
            caret = caret > 0 ? caret - 1 : 0;
            break;
        case VK_RIGHT:
            caret = std::min(caret + 1, text.size());
            break;
        case VK_HOME:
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
                data.anchor = data.caret + 1;
            }
            Replace(hwnd, data, "", true);
            return;
        default:
            return;
    }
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
    SetBkMode(hdc, TRANSPARENT);
    const std::string& text = TextOf(hwnd);
    int height = LineHeight(hwnd);
    size_t from = From(data);
    size_t to = To(data);
    std::vector<size_t> starts = LineStarts(text);
    for (size_t line = 0; line < starts.size(); ++line)
    {
        size_t start = starts[line];
        size_t length = LineLength(text, start);
        std::string shown = Shown(hwnd, data, text.substr(start, length));
        int y = kMargin / 2 + static_cast<int>(line) * height;
        TextOutA(hdc, kMargin, y, shown.c_str(), static_cast<int>(shown.size()));
        // The selection, shown while the control has the focus.
        size_t a = std::max(from, start);
        size_t b = std::min(to, start + length);
        if (data.focus && a < b)
        {
            int x0 = kMargin + Width(hdc, shown.substr(0, a - start));
            int x1 = kMargin + Width(hdc, shown.substr(0, b - start));
            RECT selected = {x0, y, x1, y + height};
            FillRect(hdc, &selected, GetSysColorBrush(COLOR_HIGHLIGHT));
            COLORREF old = SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            std::string part = shown.substr(a - start, b - a);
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
    if (s == -1)
    {
        // No selection: the caret stays where it is.
        data.anchor = data.caret;
    }
    else
    {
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
            TextOf(hwnd) = lParam ? reinterpret_cast<const char*>(lParam) : "";
            data->anchor = data->caret = 0;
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
            if ((data = ControlOf<EditData>(hwnd)) == nullptr)
            {
                return 0;
            }
            POINT point = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            data->anchor = data->caret = OffsetAt(hwnd, *data, point);
            if (message == WM_LBUTTONDBLCLK)
            {
                data->anchor = 0;
                data->caret = TextOf(hwnd).size();
            }
            data->tracking = true;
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
            data->tracking = false;
            return 0;
        case WM_SETFOCUS:
            data->focus = true;
            CreateCaret(hwnd, nullptr, 1, LineHeight(hwnd));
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
            return static_cast<LRESULT>(LineStarts(TextOf(hwnd)).size());
        case EM_LINEINDEX:
        {
            const std::string& text = TextOf(hwnd);
            std::vector<size_t> starts = LineStarts(text);
            auto line = static_cast<INT_PTR>(wParam);
            if (line < 0)
            {
                return static_cast<LRESULT>(starts[LineOf(text, data->caret)]);
            }
            return static_cast<size_t>(line) < starts.size() ? static_cast<LRESULT>(starts[static_cast<size_t>(line)]) : -1;
        }
        case EM_LINEFROMCHAR:
        {
            const std::string& text = TextOf(hwnd);
            auto offset = static_cast<INT_PTR>(wParam);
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
            std::memcpy(&room, buffer, sizeof room);
            size_t start = starts[wParam];
            size_t count = std::min<size_t>(LineLength(text, start), room);
            std::memcpy(buffer, text.data() + start, count);
            return static_cast<LRESULT>(count);
        }
        case EM_SETPASSWORDCHAR:
            data->password = static_cast<char>(wParam ? wParam : '*');
            return 0;
        case EM_CANUNDO:
        case EM_UNDO:
            return FALSE;
        case EM_SCROLLCARET:
        case EM_EMPTYUNDOBUFFER:
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint(hwnd, *data);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace win32user
