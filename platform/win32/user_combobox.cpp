// The COMBOBOX class: a field (editable, or showing the selected item) and
// a list that drops down below it. A drop-down combo's window is its field
// alone; the height it was made with is the most its list may take.

#include "user_p.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace win32user
{

namespace
{

// Per-control state, reached through ControlOf or ControlState and fetched again after any call
// that can reach the parent, since a notification may destroy the combo box.
struct ComboData : ControlData
{
    // The items, in shown order; InsertItem and FindItem work on this vector directly.
    std::vector<ListItem> items;
    // Index of the selected item, or -1; any edit of the field's text sets it back to -1.
    int current = -1;
    // Set by OpenList only once the popup is built, and cleared by CloseList before the popup is
    // destroyed, so it is non-null exactly while a list is dropped.
    HWND list = nullptr; // while dropped
    // Most characters WM_CHAR lets the text reach; CB_LIMITTEXT with 0 restores this largest
    // value.
    size_t limit = 0x7FFFFFFE;
    // The editable field's selection: where it was started and where the
    // caret is, offsets into the text.
    size_t anchor = 0;
    // May point past the text after the text changes, so every reader clamps it to the text's
    // length.
    size_t caret = 0;
    // Only stored by CB_SETEXTENDEDUI and reported by CB_GETEXTENDEDUI.
    bool extendedUi = false;
    // Set by WM_SETFOCUS and cleared by WM_KILLFOCUS; the caret, the selection's highlight and a
    // drop-down list's marked item show only while it is set.
    bool focus = false;
    // Read by OpenList to size the popup and by CB_GETDROPPEDCONTROLRECT.
    int droppedHeight = 0; // field and list, as made; 0 for a simple combo
};

// Read afresh on each call, so the kind and CBS_SORT follow the style as it is now.
DWORD StyleOf(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

UINT KindOf(HWND hwnd)
{
    // The low two bits hold the kind: CBS_SIMPLE, CBS_DROPDOWN or CBS_DROPDOWNLIST.
    return StyleOf(hwnd) & 0x3;
}

bool DropsDown(HWND hwnd)
{
    // Both CBS_DROPDOWN and CBS_DROPDOWNLIST drop a list; only a simple combo does not.
    return KindOf(hwnd) != CBS_SIMPLE;
}

// The height of a drop-down combo's field: a line of its font in a sunken
// edge.
int FieldHeight(HWND hwnd)
{
    // For example, a 16-pixel line gives a 24-pixel field.
    return ControlLineHeight(hwnd) + 8;
}

void FitField(HWND hwnd)
{
    RECT rect;
    GetWindowRect(hwnd, &rect);
    // Keeps the width and position, replaces the height; SWP_FRAMECHANGED makes the frame follow
    // scroll-bar styles removed just before, as in WM_CREATE.
    SetWindowPos(hwnd, nullptr, 0, 0, rect.right - rect.left, FieldHeight(hwnd),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

bool Valid(const ComboData& data, WPARAM index)
{
    // The signed cast rejects indexes that are negative when read as INT_PTR, such as -1, before
    // the unsigned compare with the item count.
    return static_cast<INT_PTR>(index) >= 0 && index < data.items.size();
}

// The width of the sunken edge Paint draws; TextArea and OnArrow use it to agree with the drawing.
constexpr int kEdge = 2;
constexpr int kMargin = 2;

// Where a field's text is drawn: inside its sunken edge, left of the
// arrow's button, less a margin.
RECT TextArea(HWND hwnd)
{
    RECT area;
    GetClientRect(hwnd, &area);
    InflateRect(&area, -kEdge, -kEdge);
    if (KindOf(hwnd) != CBS_SIMPLE)
    {
        // The arrow's button is as wide as a vertical scroll bar, the same width Paint gives it.
        area.right -= GetSystemMetrics(SM_CXVSCROLL);
    }
    // For example, a client area 100 wide with a 17-pixel scroll bar leaves text from x 4 to 79.
    InflateRect(&area, -kMargin, 0);
    return area;
}

// Whether a point of the client area is on a drop-down's arrow button.
bool OnArrow(HWND hwnd, POINT point)
{
    RECT client;
    GetClientRect(hwnd, &client);
    // Everything from the button's left edge rightwards counts, so a simple combo, having no
    // button, never matches.
    return DropsDown(hwnd) && point.x >= client.right - kEdge - GetSystemMetrics(SM_CXVSCROLL);
}

size_t SelectionStart(HWND hwnd, const ComboData& data)
{
    // Clamped to the text's length since anchor and caret can be stale.
    return std::min({data.anchor, data.caret, Find(hwnd)->text.size()});
}

size_t SelectionEnd(HWND hwnd, const ComboData& data)
{
    return std::min(std::max(data.anchor, data.caret), Find(hwnd)->text.size());
}

// How far the first characters of the field's text reach, in its font.
int TextWidth(HWND hwnd, size_t count)
{
    const std::string& text = Find(hwnd)->text;
    // A screen DC with the control's font selected measures without drawing anything.
    HDC hdc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, ControlFont(hwnd));
    SIZE extent = {0, 0};
    // The count is clamped, so asking past the end measures the whole text.
    GetTextExtentPoint32A(hdc, text.c_str(), static_cast<int>(std::min(count, text.size())), &extent);
    SelectObject(hdc, old);
    ReleaseDC(nullptr, hdc);
    return extent.cx;
}

// The top of the line DrawText centres in the text area.
int LineTop(HWND hwnd, const RECT& area)
{
    // Centres the way DT_VCENTER does, so the caret and the selection's highlight line up with the
    // drawn text; e.g. an area from 4 to 20 with a 13-pixel line gives 4 + 3 / 2 = 5.
    return area.top + (area.bottom - area.top - ControlLineHeight(hwnd)) / 2;
}

// A field that takes typing shows, while it has the focus, the caret where
// the typing goes.
void PlaceCaret(HWND hwnd, const ComboData& data)
{
    // A drop-down list has no typing and WM_SETFOCUS makes no caret for it.
    if (!data.focus || KindOf(hwnd) == CBS_DROPDOWNLIST)
    {
        return;
    }
    const RECT area = TextArea(hwnd);
    // The caret's x is kept between the text area's left edge and one pixel inside its right edge,
    // so a long text does not put it over the arrow's button.
    SetCaretPos(std::max(area.left, std::min<int>(area.left + TextWidth(hwnd, data.caret), area.right - 1)),
                LineTop(hwnd, area));
}

// The field's selection from one offset to another, the caret at the
// second; -1 for the end of the text.
void SetSelection(HWND hwnd, ComboData& data, INT_PTR from, INT_PTR to)
{
    const size_t length = Find(hwnd)->text.size();
    // Negative means the end; a larger offset is cut to the length.
    const auto offset = [length](INT_PTR at)
    { return at < 0 ? length : std::min(static_cast<size_t>(at), length); };
    data.anchor = offset(from);
    data.caret = offset(to);
    // The whole field is repainted since the selection's highlight may have moved.
    InvalidateRect(hwnd, nullptr, FALSE);
    PlaceCaret(hwnd, data);
}

// The offset of the field's text nearest a point of the client area.
size_t OffsetAt(HWND hwnd, POINT point)
{
    const size_t length = Find(hwnd)->text.size();
    const int x = point.x - TextArea(hwnd).left;
    size_t offset = 0;
    // Steps past a character once x reaches its midpoint; with prefix widths 0, 7 and 14, x of 2
    // gives 0, x of 3 gives 1 and x of 10 gives 2.
    while (offset < length && x >= (TextWidth(hwnd, offset) + TextWidth(hwnd, offset + 1)) / 2)
    {
        ++offset;
    }
    return offset;
}

// An item shown in the field, its text selected whole, as typing then
// replaces it.
void Select(HWND hwnd, ComboData& data, int index)
{
    data.current = index;
    // Index -1 empties the field.
    Find(hwnd)->text = index >= 0 ? data.items[static_cast<size_t>(index)].text : std::string();
    // Anchor 0 and caret at the end, so the next character typed replaces the whole text.
    SetSelection(hwnd, data, 0, -1);
}

// The caret keys and Delete of an editable field, Shift widening the
// selection.
void EditKey(HWND hwnd, ComboData& data, WPARAM key)
{
    std::string& text = Find(hwnd)->text;
    // Clamped because the text may have changed since the caret was set.
    size_t caret = std::min(data.caret, text.size());
    switch (key)
    {
        case VK_LEFT:
            caret -= caret > 0 ? 1 : 0;
            break;
        case VK_RIGHT:
            caret += caret < text.size() ? 1 : 0;
            break;
        case VK_HOME:
            caret = 0;
            break;
        case VK_END:
            caret = text.size();
            break;
        case VK_DELETE:
        {
            size_t from = SelectionStart(hwnd, data);
            size_t to = SelectionEnd(hwnd, data);
            // With nothing selected Delete takes the one character after the caret; at the end of
            // the text nothing happens.
            if (from == to && to < text.size())
            {
                ++to;
            }
            if (from < to)
            {
                text.erase(from, to - from);
                // Edited text no longer matches an item, so the selection is dropped.
                data.current = -1;
                SetSelection(hwnd, data, static_cast<INT_PTR>(from), static_cast<INT_PTR>(from));
                // CBN_EDITUPDATE goes out before CBN_EDITCHANGE, the same order WM_CHAR uses.
                Notify(hwnd, CBN_EDITUPDATE);
                Notify(hwnd, CBN_EDITCHANGE);
            }
            // Returns here so the Shift handling below does not move the new selection.
            return;
        }
        default:
            return;
    }
    // GetKeyState is negative while Shift is down: the anchor stays and the selection widens to
    // the new caret; otherwise both ends collapse onto the caret.
    SetSelection(hwnd, data, static_cast<INT_PTR>(GetKeyState(VK_SHIFT) < 0 ? data.anchor : caret),
                 static_cast<INT_PTR>(caret));
}

// The notify flag lets ComboBoxPick send CBN_CLOSEUP itself after CBN_SELENDOK, and WM_DESTROY
// close without any notification.
void CloseList(HWND hwnd, ComboData& data, bool notify)
{
    if (data.list == nullptr)
    {
        return;
    }
    HWND list = data.list;
    // Cleared before ReleaseCapture and DestroyWindow, so the WM_CAPTURECHANGED they cause finds
    // no list and does not close it a second time.
    data.list = nullptr;
    // The capture is released only when the combo box holds it; the list's scroll bar may hold it
    // instead.
    if (GetCapture() == hwnd)
    {
        ReleaseCapture();
    }
    DestroyWindow(list);
    InvalidateRect(hwnd, nullptr, FALSE);
    if (notify)
    {
        Notify(hwnd, CBN_CLOSEUP);
    }
}

// Declared ahead of OpenList, which installs it on the popup.
LRESULT CALLBACK DroppedListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam);

void OpenList(HWND hwnd, ComboData& data)
{
    if (data.list != nullptr)
    {
        return;
    }
    // The parent may change or destroy the combo box while handling CBN_DROPDOWN, or drop the list
    // itself, so the state is fetched again and opening stops in either case.
    Notify(hwnd, CBN_DROPDOWN);
    ComboData* again = ControlOf<ComboData>(hwnd);
    if (again == nullptr || again->list != nullptr)
    {
        return;
    }
    RECT field;
    GetWindowRect(hwnd, &field);
    // Over the dialog below the field, as many rows as the items need and
    // the combo's height leaves room for; a scroll bar for the rest.
    int rows = std::max(static_cast<int>(again->items.size()), 1);
    // Made with no height; the height is set once the font is in, since the row height depends on
    // it. WS_EX_NOACTIVATE keeps activation with the dialog.
    HWND list = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "LISTBOX", "",
                                WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, field.left,
                                field.bottom, field.right - field.left, 0, hwnd, nullptr, nullptr, nullptr);
    // Creating the window sends messages, so the combo's state is fetched once more.
    if (list == nullptr || (again = ControlOf<ComboData>(hwnd)) == nullptr)
    {
        return;
    }
    // The combo's handle goes into the popup's user data and DroppedListProc replaces its window
    // procedure, so list messages can reach the combo box.
    SetWindowLongPtrA(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(hwnd));
    SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DroppedListProc));
    SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont(hwnd)), 0);
    int rowHeight = std::max(static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0)), 1);
    int room = std::max(again->droppedHeight - (field.bottom - field.top), rowHeight + 2);
    // The border adds 2 pixels. With droppedHeight 150, a 24-pixel field and 16-pixel rows, room
    // is 126: ten items (162) are cut to 126 with a scroll bar, three items take 50.
    int height = std::min(rows * rowHeight + 2, std::max(room, rowHeight + 2));
    SetWindowPos(list, nullptr, 0, 0, field.right - field.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    for (const ListItem& item : again->items)
    {
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
    }
    const std::string& typed = Find(hwnd)->text;
    // Only editable kinds with no selected item and some text search for a matching item.
    if (again->current < 0 && KindOf(hwnd) != CBS_DROPDOWNLIST && !typed.empty())
    {
        // A typed or given text opens the list at the item it begins.
        again->current = FindItem(again->items, static_cast<WPARAM>(-1), typed.c_str(), false);
    }
    if (again->current >= 0)
    {
        // Selected and in view.
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(again->current), 0);
    }
    // Stored only now that the popup is built, filled and sized.
    again->list = list;
    ShowWindow(list, SW_SHOWNA);
    // The combo keeps the keyboard; its mouse goes to the list while open.
    SetCapture(hwnd);
}

// The item of the dropped list under a point of the list's client area,
// or -1.
int ItemAt(HWND list, POINT point)
{
    RECT client;
    GetClientRect(list, &client);
    if (!PtInRect(&client, point))
    {
        return -1;
    }
    int height = std::max(static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0)), 1);
    // For example, top index 5, y 40 and 16-pixel rows give item 7; past the last item gives -1.
    int index = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0)) + point.y / height;
    return index < static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0)) ? index : -1;
}

// The dropped list never takes the focus: a press marks the item under the
// pointer, the release picks it for the combo box. Its scroll bar holds the
// mouse while it is pressed, then hands it back to the combo box.
LRESULT CALLBACK DroppedListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Read as signed words so a point left of or above the list is negative and fails PtInRect in
    // ItemAt.
    POINT point = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    switch (message)
    {
        case WM_VSCROLL:
        {
            // The list box scrolls as usual; once scrolling ends and nothing holds the mouse, the
            // combo box takes it back if this popup is still its dropped list, so a later press
            // outside closes the list.
            LRESULT result = ListBoxProc(list, message, wParam, lParam);
            auto combo = reinterpret_cast<HWND>(GetWindowLongPtrA(list, GWLP_USERDATA));
            ComboData* data = ControlOf<ComboData>(combo);
            if (LOWORD(wParam) == SB_ENDSCROLL && data != nullptr && data->list == list && GetCapture() == nullptr)
            {
                SetCapture(combo);
            }
            return result;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
            // Pressing and moving only move the highlight; nothing is picked until the button is
            // released.
            if (int index = ItemAt(list, point); index >= 0)
            {
                SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            }
            return 0;
        case WM_LBUTTONUP:
            if (int index = ItemAt(list, point); index >= 0)
            {
                // ComboBoxPick also closes the list and sends the notifications.
                ComboBoxPick(reinterpret_cast<HWND>(GetWindowLongPtrA(list, GWLP_USERDATA)), index);
            }
            return 0;
        default:
            return ListBoxProc(list, message, wParam, lParam);
    }
}

// A mouse message the combo box holds the capture for, while its list is
// dropped: over the list it is the list's; a press anywhere else closes
// the list. True when the message was the list's business.
bool MouseWhileDropped(HWND hwnd, ComboData& data, UINT message, LPARAM lParam)
{
    if (data.list == nullptr)
    {
        return false;
    }
    // While the combo holds the capture, coordinates are its own client's, signed; they are turned
    // into screen points to test against the popup.
    POINT screen = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    ClientToScreen(hwnd, &screen);
    RECT listRect;
    GetWindowRect(data.list, &listRect);
    if (PtInRect(&listRect, screen))
    {
        // A press on the list's scroll bar is the bar's.
        LPARAM at = MAKELPARAM(screen.x, screen.y);
        // Hit-tested in screen coordinates; anything outside the client area, such as the scroll
        // bar, gets a non-client press, and other mouse messages there are dropped.
        if (LRESULT hit = SendMessageA(data.list, WM_NCHITTEST, 0, at); hit != HTCLIENT)
        {
            if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)
            {
                SendMessageA(data.list, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), at);
            }
            return true;
        }
        POINT point = screen;
        ScreenToClient(data.list, &point);
        // Client-area messages are passed on in the list's own coordinates, to be handled by
        // DroppedListProc.
        SendMessageA(data.list, message, 0, MAKELPARAM(point.x, point.y));
        return true;
    }
    // A press outside the popup, the combo's own field and arrow included, closes the list, so a
    // click on the arrow while dropped closes it without reopening.
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN)
    {
        CloseList(hwnd, data, true);
    }
    // True for everything else outside too, so moves and releases there do nothing while the list
    // is dropped.
    return true;
}

void Paint(HWND hwnd, const ComboData& data)
{
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(hwnd, &paint);
    if (hdc == nullptr)
    {
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    HGDIOBJ oldFont = SelectObject(hdc, ControlFont(hwnd));
    // A drop-down list asks for the static colour, the editable kinds for the edit colour; the
    // background is then filled with the window colour.
    HBRUSH brush = ControlBrush(hwnd, hdc, KindOf(hwnd) == CBS_DROPDOWNLIST ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(hdc, &client, GetSysColorBrush(COLOR_WINDOW));
    (void)brush;
    RECT field = client;
    // BF_ADJUST shrinks field to the inside of the edge, where the arrow's button is placed.
    DrawEdge(hdc, &field, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    int button = GetSystemMetrics(SM_CXVSCROLL);
    RECT arrow = {field.right - button, field.top, field.right, field.bottom};
    if (KindOf(hwnd) != CBS_SIMPLE)
    {
        // The button is drawn pushed while the list is dropped and inactive while the combo box is
        // disabled.
        DrawFrameControl(hdc, &arrow, DFC_SCROLL,
                         DFCS_SCROLLCOMBOBOX | (enabled ? 0 : DFCS_INACTIVE) | (data.list ? DFCS_PUSHED : 0));
    }
    RECT text = TextArea(hwnd);
    // A drop-down list with the focus shows its item selected.
    const bool marked = data.focus && KindOf(hwnd) == CBS_DROPDOWNLIST;
    if (marked)
    {
        FillRect(hdc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    SetBkMode(hdc, TRANSPARENT);
    // A disabled combo box always draws gray, even when its item is marked.
    SetTextColor(hdc, GetSysColor(!enabled ? COLOR_GRAYTEXT : marked ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const std::string& shown = Find(hwnd)->text;
    // The whole text is drawn first; a selection is drawn again over it below.
    DrawTextA(hdc, shown.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (marked)
    {
        DrawFocusRect(hdc, &text);
    }
    const size_t from = SelectionStart(hwnd, data);
    const size_t to = SelectionEnd(hwnd, data);
    if (data.focus && KindOf(hwnd) != CBS_DROPDOWNLIST && from < to)
    {
        // The selection, over the line, its text in the highlight's colour.
        RECT selected = text;
        // Both ends are clipped to the text area's right edge.
        selected.left = std::min<LONG>(text.left + TextWidth(hwnd, from), text.right);
        selected.right = std::min<LONG>(text.left + TextWidth(hwnd, to), text.right);
        RECT line = {selected.left, LineTop(hwnd, text), selected.right,
                     LineTop(hwnd, text) + ControlLineHeight(hwnd)};
        FillRect(hdc, &line, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        // Only the selected characters are drawn, starting at the selection's left edge.
        DrawTextA(hdc, shown.c_str() + from, static_cast<int>(to - from), &selected,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(hdc, oldFont);
    EndPaint(hwnd, &paint);
}

// A press of the left button takes the focus; in an editable field's text
// it puts the caret there, on the arrow (anywhere on a drop-down list) it
// drops the list or closes it.
void Press(HWND hwnd, LPARAM lParam)
{
    // Focus comes first so WM_SETFOCUS has made the caret before the selection places it; the
    // state is fetched after for the same reason.
    SetFocus(hwnd);
    ComboData* data = ControlOf<ComboData>(hwnd);
    const POINT point = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    if (data == nullptr)
    {
        return;
    }
    // A simple combo never matches OnArrow, so a press in it always sets the caret.
    if (KindOf(hwnd) != CBS_DROPDOWNLIST && !OnArrow(hwnd, point))
    {
        const auto at = static_cast<INT_PTR>(OffsetAt(hwnd, point));
        SetSelection(hwnd, *data, at, at);
    }
    else if (DropsDown(hwnd))
    {
        // Drops the list if it is closed, closes it if dropped.
        SendMessageA(hwnd, CB_SHOWDROPDOWN, data->list == nullptr, 0);
    }
}

int Insert(HWND hwnd, ComboData& data, INT_PTR at, const char* text)
{
    // The current index is passed so InsertItem can adjust it; CBS_SORT is read from the style at
    // each insert.
    return InsertItem(data.items, at, text, (StyleOf(hwnd) & CBS_SORT) != 0, &data.current);
}

} // namespace

// Picks an item for the combo box from the dropped list's button release or Enter: selects it,
// sends CBN_SELCHANGE, closes the list without notification, then sends CBN_SELENDOK and, only if
// a list was dropped, CBN_CLOSEUP.
void ComboBoxPick(HWND hwnd, int index)
{
    ComboData* data = ControlOf<ComboData>(hwnd);
    // An index outside the items does nothing, not even close the list.
    if (data == nullptr || index < 0 || static_cast<size_t>(index) >= data->items.size())
    {
        return;
    }
    Select(hwnd, *data, index);
    Notify(hwnd, CBN_SELCHANGE);
    // Fetched again since the parent may destroy the combo box on CBN_SELCHANGE.
    if ((data = ControlOf<ComboData>(hwnd)) != nullptr)
    {
        bool dropped = data->list != nullptr;
        CloseList(hwnd, *data, false);
        Notify(hwnd, CBN_SELENDOK);
        if (dropped)
        {
            Notify(hwnd, CBN_CLOSEUP);
        }
    }
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Locked lock;
    // Messages for a window without combo state go to DefWindowProcA.
    ComboData* data = ControlState<ComboData>(hwnd, message);
    if (data == nullptr)
    {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // CBS_SIMPLE and CBS_DROPDOWN both take typing.
    bool editable = KindOf(hwnd) != CBS_DROPDOWNLIST;
    switch (message)
    {
        case WM_GETDLGCODE:
        {
            // While the list is dropped, Enter and Esc are the list's.
            const MSG* msg = reinterpret_cast<const MSG*>(lParam);
            // Asking for Enter and Esc while dropped keeps the dialog from treating them as its
            // default and cancel buttons.
            bool listKey = data->list != nullptr && msg != nullptr && msg->message == WM_KEYDOWN &&
                           (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE);
            return DLGC_WANTARROWS | DLGC_WANTCHARS | (editable ? DLGC_HASSETSEL : 0) |
                   (listKey ? DLGC_WANTMESSAGE : 0);
        }
        case WM_CREATE:
            // The selection starts empty, with the caret after any text the window was made with.
            data->anchor = data->caret = Find(hwnd)->text.size();
            if (DropsDown(hwnd))
            {
                // The height made is the field and the list; the window is
                // the field, and a scroll bar is the list's.
                RECT rect;
                GetWindowRect(hwnd, &rect);
                // The full height is kept before FitField cuts the window down to the field.
                data->droppedHeight = rect.bottom - rect.top;
                SetWindowLongA(hwnd, GWL_STYLE,
                               GetWindowLongA(hwnd, GWL_STYLE) & ~static_cast<LONG>(WS_VSCROLL | WS_HSCROLL));
                FitField(hwnd);
            }
            return 0;
        case WM_SETFONT:
        {
            // After the default handling the field's height and caret position are worked out
            // again from the new line height.
            LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
            if (DropsDown(hwnd))
            {
                FitField(hwnd);
            }
            PlaceCaret(hwnd, *data);
            return result;
        }
        case CB_ADDSTRING:
            // CB_INSERTSTRING below turns a negative index into the item count instead.
            return Insert(hwnd, *data, -2, reinterpret_cast<const char*>(lParam));
        case CB_INSERTSTRING:
        {
            auto at = static_cast<INT_PTR>(wParam);
            return Insert(hwnd, *data, at < 0 ? static_cast<INT_PTR>(data->items.size()) : at,
                          reinterpret_cast<const char*>(lParam));
        }
        case CB_DELETESTRING:
            if (!Valid(*data, wParam))
            {
                return CB_ERR;
            }
            data->items.erase(data->items.begin() + static_cast<std::ptrdiff_t>(wParam));
            // Deleting the selected item leaves none selected; deleting an earlier one shifts the
            // index, so 4 becomes 3 after deleting item 2. The field's text is left as it was.
            if (data->current == static_cast<int>(wParam))
            {
                data->current = -1;
            }
            else if (data->current > static_cast<int>(wParam))
            {
                --data->current;
            }
            // Returns the number of items left.
            return static_cast<LRESULT>(data->items.size());
        case CB_RESETCONTENT:
            data->items.clear();
            data->current = -1;
            // An editable field keeps its typed text; a drop-down list's field is emptied as it
            // can show only items.
            if (!editable)
            {
                Find(hwnd)->text.clear();
            }
            InvalidateRect(hwnd, nullptr, FALSE);
            return CB_OKAY;
        case CB_GETCOUNT:
            return static_cast<LRESULT>(data->items.size());
        case CB_GETCURSEL:
            return data->current;
        case CB_SETCURSEL:
            if (!Valid(*data, wParam))
            {
                // An invalid index, such as -1, clears the selection and the field and still
                // returns CB_ERR.
                Select(hwnd, *data, -1);
                return CB_ERR;
            }
            Select(hwnd, *data, static_cast<int>(wParam));
            return static_cast<LRESULT>(wParam);
        case CB_GETLBTEXT:
            if (!Valid(*data, wParam) || lParam == 0)
            {
                return CB_ERR;
            }
            // The caller's buffer must hold the item's text and its terminator; CB_GETLBTEXTLEN
            // gives the length.
            std::strcpy(reinterpret_cast<char*>(lParam), data->items[wParam].text.c_str());
            return static_cast<LRESULT>(data->items[wParam].text.size());
        case CB_GETLBTEXTLEN:
            return Valid(*data, wParam) ? static_cast<LRESULT>(data->items[wParam].text.size()) : CB_ERR;
        case CB_FINDSTRING:
            return FindItem(data->items, wParam, reinterpret_cast<const char*>(lParam), false);
        case CB_FINDSTRINGEXACT:
            return FindItem(data->items, wParam, reinterpret_cast<const char*>(lParam), true);
        case CB_SELECTSTRING:
        {
            int found = FindItem(data->items, wParam, reinterpret_cast<const char*>(lParam), false);
            if (found != CB_ERR)
            {
                Select(hwnd, *data, found);
            }
            return found;
        }
        case CB_GETITEMDATA:
            return Valid(*data, wParam) ? static_cast<LRESULT>(data->items[wParam].data) : CB_ERR;
        case CB_SETITEMDATA:
            if (!Valid(*data, wParam))
            {
                return CB_ERR;
            }
            data->items[wParam].data = static_cast<ULONG_PTR>(lParam);
            return CB_OKAY;
        case CB_SHOWDROPDOWN:
            if (wParam)
            {
                OpenList(hwnd, *data);
            }
            else
            {
                CloseList(hwnd, *data, true);
            }
            InvalidateRect(hwnd, nullptr, FALSE);
            // Returns TRUE either way.
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return data->list != nullptr ? TRUE : FALSE;
        case CB_GETDROPPEDCONTROLRECT:
            if (lParam != 0)
            {
                RECT* rect = reinterpret_cast<RECT*>(lParam);
                GetWindowRect(hwnd, rect);
                // The bottom is the taller of the height as made and the window; a simple combo
                // keeps droppedHeight 0 and so gets its window's rectangle.
                rect->bottom = rect->top + std::max(data->droppedHeight, static_cast<int>(rect->bottom - rect->top));
            }
            return CB_OKAY;
        case CB_LIMITTEXT:
            // 0 restores the largest limit.
            data->limit = wParam == 0 ? 0x7FFFFFFE : static_cast<size_t>(wParam);
            return TRUE;
        case CB_GETEDITSEL:
        case EM_GETSEL:
        {
            auto from = static_cast<DWORD>(SelectionStart(hwnd, *data));
            auto to = static_cast<DWORD>(SelectionEnd(hwnd, *data));
            if (wParam)
            {
                *reinterpret_cast<DWORD*>(wParam) = from;
            }
            if (lParam)
            {
                *reinterpret_cast<DWORD*>(lParam) = to;
            }
            // The packed result caps each end at 0xFFFF; the pointers receive the full offsets.
            return MAKELRESULT(std::min<DWORD>(from, 0xFFFF), std::min<DWORD>(to, 0xFFFF));
        }
        case CB_SETEDITSEL:
        case EM_SETSEL:
        {
            if (!editable)
            {
                return CB_ERR;
            }
            // The combo's own message packs both ends in one word each.
            INT_PTR from =
                message == EM_SETSEL ? static_cast<INT_PTR>(wParam) : static_cast<SHORT>(LOWORD(lParam));
            INT_PTR to =
                message == EM_SETSEL ? static_cast<INT_PTR>(lParam) : static_cast<SHORT>(HIWORD(lParam));
            // A negative start collapses the selection onto the caret.
            if (from < 0)
            {
                // No selection; the caret stays.
                from = to = static_cast<INT_PTR>(std::min(data->caret, Find(hwnd)->text.size()));
            }
            SetSelection(hwnd, *data, from, to);
            return TRUE;
        }
        case CB_SETEXTENDEDUI:
            data->extendedUi = wParam != 0;
            return CB_OKAY;
        case CB_GETEXTENDEDUI:
            return data->extendedUi ? TRUE : FALSE;
        case CB_GETITEMHEIGHT:
            // A fixed height is reported and CB_SETITEMHEIGHT below changes nothing.
            return 16;
        case CB_SETITEMHEIGHT:
            return CB_OKAY;
        case WM_SETTEXT:
            if (!editable)
            {
                // The field of a drop-down list shows only its items.
                int found = FindItem(data->items, static_cast<WPARAM>(-1), reinterpret_cast<const char*>(lParam), true);
                // Text that is not exactly an item is refused and the field is left unchanged.
                if (found == CB_ERR)
                {
                    return CB_ERR;
                }
                Select(hwnd, *data, found);
                return TRUE;
            }
            Find(hwnd)->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
            data->current = -1;
            // The caret goes to the end of the new text; no notification is sent.
            SetSelection(hwnd, *data, -1, -1);
            return TRUE;
        case WM_CHAR:
        {
            auto c = static_cast<char>(wParam);
            if (!editable)
            {
                char prefix[2] = {c, '\0'};
                // A single-character prefix search from the item after the current one; a new
                // match is selected and reported.
                int found = FindItem(data->items, static_cast<WPARAM>(data->current), prefix, false);
                if (found != CB_ERR && found != data->current)
                {
                    Select(hwnd, *data, found);
                    Notify(hwnd, CBN_SELCHANGE);
                }
                return 0;
            }
            // In place of the selection, or before the caret.
            std::string& text = Find(hwnd)->text;
            size_t from = SelectionStart(hwnd, *data);
            const size_t to = SelectionEnd(hwnd, *data);
            if (c == '\b')
            {
                // Backspace with no selection removes the character before the caret, with a
                // selection removes the selection, and at offset 0 with no selection does nothing.
                if (from == to && from == 0)
                {
                    return 0;
                }
                from -= from == to ? 1 : 0;
                text.erase(from, to - from);
            }
            else if (static_cast<unsigned char>(c) >= ' ' && text.size() - (to - from) < data->limit)
            {
                text.replace(from, to - from, 1, c);
                ++from;
            }
            else
            {
                // Other control characters change nothing and send nothing.
                return 0;
            }
            data->current = -1;
            SetSelection(hwnd, *data, static_cast<INT_PTR>(from), static_cast<INT_PTR>(from));
            Notify(hwnd, CBN_EDITUPDATE);
            Notify(hwnd, CBN_EDITCHANGE);
            return 0;
        }
        case WM_KEYDOWN:
            if (data->list != nullptr && (wParam == VK_PRIOR || wParam == VK_NEXT || wParam == VK_HOME ||
                                          wParam == VK_END || wParam == VK_DOWN || wParam == VK_UP))
            {
                // The dropped list moves its selection as a list box does;
                // the field follows it.
                HWND list = data->list;
                // The list box moves its own highlight; the combo's state is fetched again after.
                SendMessageA(list, WM_KEYDOWN, wParam, lParam);
                int index = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
                if ((data = ControlOf<ComboData>(hwnd)) != nullptr && data->list == list && index >= 0 &&
                    index != data->current)
                {
                    Select(hwnd, *data, index);
                    Notify(hwnd, CBN_SELCHANGE);
                }
            }
            else if ((wParam == VK_DOWN || wParam == VK_UP) && !data->items.empty())
            {
                // With no list dropped Up and Down step through the items within bounds; with none
                // selected either key selects item 0.
                int next = std::clamp(data->current + (wParam == VK_DOWN ? 1 : -1), 0,
                                      static_cast<int>(data->items.size()) - 1);
                if (next != data->current)
                {
                    Select(hwnd, *data, next);
                    if (data->list != nullptr)
                    {
                        SendMessageA(data->list, LB_SETCURSEL, static_cast<WPARAM>(next), 0);
                    }
                    Notify(hwnd, CBN_SELCHANGE);
                }
            }
            else if (editable && (wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_HOME ||
                                  wParam == VK_END || wParam == VK_DELETE))
            {
                EditKey(hwnd, *data, wParam);
            }
            else if (wParam == VK_F4 && DropsDown(hwnd))
            {
                // F4 toggles the list, as the arrow does.
                SendMessageA(hwnd, CB_SHOWDROPDOWN, data->list == nullptr, 0);
            }
            else if (wParam == VK_ESCAPE && data->list != nullptr)
            {
                CloseList(hwnd, *data, true);
            }
            else if (wParam == VK_RETURN && data->list != nullptr)
            {
                int index = static_cast<int>(SendMessageA(data->list, LB_GETCURSEL, 0, 0));
                // Enter picks the highlighted item, or only closes the list when none is
                // highlighted.
                index >= 0 ? ComboBoxPick(hwnd, index) : CloseList(hwnd, *data, true);
            }
            // Every key down returns 0, handled or not.
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+Down and Alt+Up open and close the list.
            if ((wParam == VK_DOWN || wParam == VK_UP) && DropsDown(hwnd))
            {
                SendMessageA(hwnd, CB_SHOWDROPDOWN, data->list == nullptr, 0);
                return 0;
            }
            return DefWindowProcA(hwnd, message, wParam, lParam);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE:
        case WM_RBUTTONDOWN:
            // While dropped every mouse message goes through MouseWhileDropped; otherwise only
            // left presses act.
            if (MouseWhileDropped(hwnd, *data, message, lParam))
            {
                return 0;
            }
            if (message != WM_LBUTTONDOWN && message != WM_LBUTTONDBLCLK)
            {
                return 0;
            }
            Press(hwnd, lParam);
            return 0;
        case WM_CAPTURECHANGED:
            // lParam is the window taking the capture; losing it to anything but the combo or its
            // list closes the list.
            if (data->list != nullptr && reinterpret_cast<HWND>(lParam) != hwnd &&
                reinterpret_cast<HWND>(lParam) != data->list)
            {
                CloseList(hwnd, *data, true);
            }
            return 0;
        case WM_MOUSEWHEEL:
            if (data->list != nullptr)
            {
                // The wheel scrolls the dropped list.
                return SendMessageA(data->list, message, wParam, lParam);
            }
            return DefWindowProcA(hwnd, message, wParam, lParam);
        case WM_SETFOCUS:
            data->focus = true;
            if (editable)
            {
                // A one-pixel caret a line tall; CreateCaret starts it hidden, so it is placed
                // before ShowCaret reveals it.
                CreateCaret(hwnd, nullptr, 1, ControlLineHeight(hwnd));
                PlaceCaret(hwnd, *data);
                ShowCaret(hwnd);
            }
            InvalidateRect(hwnd, nullptr, FALSE);
            Notify(hwnd, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            data->focus = false;
            if (editable)
            {
                // DestroyCaret clears the process's caret whichever window owns it.
                DestroyCaret();
            }
            // The list stays dropped when the focus moves to it.
            if (reinterpret_cast<HWND>(wParam) != data->list)
            {
                CloseList(hwnd, *data, true);
            }
            InvalidateRect(hwnd, nullptr, FALSE);
            Notify(hwnd, CBN_KILLFOCUS);
            return 0;
        case WM_DESTROY:
            // Closes silently since the combo box is going away.
            CloseList(hwnd, *data, false);
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_ERASEBKGND:
            // Paint fills the whole client area itself, so erasing is skipped.
            return 1;
        case WM_PAINT:
            Paint(hwnd, *data);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace win32user
