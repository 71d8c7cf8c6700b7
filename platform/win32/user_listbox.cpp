// The LISTBOX class: single, multiple and extended selection, tab stops,
// item data, the notifications of the user's picks, and scrolling by the
// scroll bar, the wheel and the keys.

#include "user_p.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace win32user
{

namespace
{

// Per-window state of one list box. Single-selection lists keep their selection in current; lists
// with LBS_MULTIPLESEL or LBS_EXTENDEDSEL keep it in each item's selected flag and use caret for
// the focus row.
struct ListBoxData : ControlData
{
    std::vector<ListItem> items;
    // -1 means nothing is selected. LB_DELETESTRING clears it when that item goes and moves it
    // down one when an earlier item goes.
    int current = -1; // single selection
    // The row that gets the focus rectangle. In multiple-selection lists it is also what
    // LB_GETCURSEL and LB_GETCARETINDEX return, and where arrow keys start from.
    int caret = 0;
    // Set by an extended-selection pick and by LB_SETANCHORINDEX, and read back only by
    // LB_GETANCHORINDEX.
    int anchor = 0;
    // Index of the first row shown. ScrollTo keeps it between 0 and LastTop.
    int top = 0;
    // Zero or less means unknown, and ItemHeight then fills it from ControlLineHeight. WM_SETFONT
    // resets it to 0, and LB_SETITEMHEIGHT sets it directly.
    int itemHeight = 0;
    // No stops means a stop every 32 units. One stop means that interval repeated. With more than
    // one, the last is followed by stops every 32 units.
    std::vector<int> tabStops; // dialog units
    // True between WM_SETFOCUS and WM_KILLFOCUS. The focus rectangle and ODS_FOCUS are drawn only
    // then.
    bool focus = false;
    // Asked for a vertical scroll bar when made: the bar then comes and
    // goes with the items, so the style alone cannot remember it.
    bool scrollBar = false;
    // The remainder is kept between messages, so small deltas add up: three deltas of 40 make 120,
    // which is one notch.
    int wheel = 0; // wheel travel short of a notch
    // Recorded only on a WM_SIZE that FitRows did not cause. It stays the height the outside asked
    // for, not the fitted one.
    int askedHeight = 0; // the window's height as last sized from outside
    // True only while FitRows's own SetWindowPos runs. The WM_SIZE that call sends then neither
    // overwrites askedHeight nor fits again.
    bool fitting = false;
};

// As Windows sets it by default.
constexpr int kWheelLines = 3;

// Read fresh on each call, so a style changed after creation takes effect on the next message.
DWORD StyleOf(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

// True for either multi style. Selection then lives in the items' flags, and current is not read.
bool Multiple(HWND hwnd)
{
    return (StyleOf(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// The signed cast rejects negative indices sent through WPARAM, such as -1, before the bound check
// against the item count.
bool Valid(const ListBoxData& data, WPARAM index)
{
    return static_cast<INT_PTR>(index) >= 0 && index < data.items.size();
}

// Fills the cached height on first use, so every later caller sees one value until it is reset.
int ItemHeight(HWND hwnd, ListBoxData& data)
{
    if (data.itemHeight <= 0)
    {
        data.itemHeight = ControlLineHeight(hwnd);
    }
    return data.itemHeight;
}

// Counts whole rows only, never fewer than 1. A 100-pixel client with 16-pixel rows gives 6, and
// the partial seventh row is not counted.
int Visible(HWND hwnd, ListBoxData& data)
{
    RECT client;
    GetClientRect(hwnd, &client);
    return std::max(1, static_cast<int>(client.bottom / ItemHeight(hwnd, data)));
}

// Invalidates with erase set. WM_ERASEBKGND returns 1, though, so Paint fills the background
// itself.
void Redraw(HWND hwnd)
{
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Unless the style says otherwise, a list box shows no part of a row: it is
// made lower down to the last whole row of the height asked for.
void FitRows(HWND hwnd, ListBoxData& data)
{
    // Does nothing when the style opts out, when called from inside its own resize, or before any
    // outside height is known.
    if ((StyleOf(hwnd) & (LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWVARIABLE)) || data.fitting || data.askedHeight <= 0)
    {
        return;
    }
    RECT window;
    RECT client;
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    // The non-client height: borders plus any horizontal bar, found as window height minus client
    // height.
    const int frame = (window.bottom - window.top) - client.bottom;
    const int height = ItemHeight(hwnd, data);
    // Example: asked 110, frame 4, rows 16 gives (110-4)/16 = 6 rows, so fitted = 4 + 96 = 100.
    const int rows = (data.askedHeight - frame) / height;
    const int fitted = frame + rows * height;
    // A height below one row is left alone. A window already at the fitted height needs no
    // SetWindowPos, which also stops a resize from repeating.
    if (rows < 1 || fitted == window.bottom - window.top)
    {
        return;
    }
    // The flag brackets the call because SetWindowPos sends WM_SIZE back into ListBoxProc before
    // it returns.
    data.fitting = true;
    SetWindowPos(hwnd, nullptr, 0, 0, window.right - window.left, fitted,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    data.fitting = false;
}

// The first item that can be on top: the last page shows whole.
int LastTop(HWND hwnd, ListBoxData& data)
{
    // Example: 10 items with 4 rows visible gives 6, so items 6 to 9 fill the last page.
    return std::max(0, static_cast<int>(data.items.size()) - Visible(hwnd, data));
}

// Shows the bar while the items overflow (disabled with LBS_DISABLENOSCROLL
// while they do not), its thumb the visible share of them.
void UpdateScrollBar(HWND hwnd, ListBoxData& data)
{
    // Only lists created with WS_VSCROLL manage the bar (see scrollBar).
    if (!data.scrollBar)
    {
        return;
    }
    int visible = Visible(hwnd, data);
    int count = static_cast<int>(data.items.size());
    // Range 0 to count-1 with a page of the visible rows. For 10 items and 4 rows that is range
    // 0..9 and page 4, so the thumb's last position is 9-4+1 = 6, matching LastTop. When the page
    // covers the whole range, the bar is hidden, or disabled with SIF_DISABLENOSCROLL.
    SCROLLINFO info = {sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, count - 1),
                       static_cast<UINT>(visible), data.top, 0};
    if (StyleOf(hwnd) & LBS_DISABLENOSCROLL)
    {
        info.fMask |= SIF_DISABLENOSCROLL;
    }
    SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
}

// Puts an item on top, as near as the items allow.
void ScrollTo(HWND hwnd, ListBoxData& data, int top)
{
    // Clamps to 0..LastTop. Asking for 8 in a 10-item, 4-row list gives 6.
    top = std::clamp(top, 0, LastTop(hwnd, data));
    if (top != data.top)
    {
        data.top = top;
        Redraw(hwnd);
    }
    // Runs even when top is unchanged, because callers use ScrollTo after the item count or row
    // height changed.
    UpdateScrollBar(hwnd, data);
}

void NotifyParent(HWND hwnd, UINT code)
{
    // Every LBN_ notification in this class goes through here, so without LBS_NOTIFY the parent
    // hears none of them.
    if (StyleOf(hwnd) & LBS_NOTIFY)
    {
        Notify(hwnd, code);
    }
}

// Scrolls the least that shows the item. Example: top 0, 5 rows visible, index 7 gives top 3,
// which makes 7 the bottom row. An item above top becomes the top row.
void ShowItem(HWND hwnd, ListBoxData& data, int index)
{
    int visible = Visible(hwnd, data);
    int top = data.top;
    if (index < top)
    {
        top = index;
    }
    else if (index >= top + visible)
    {
        top = index - visible + 1;
    }
    ScrollTo(hwnd, data, top);
}

// LBS_SORT is read here on each insert. The scroll bar and painting are refreshed only when
// InsertItem reports an index of 0 or more.
int Insert(HWND hwnd, ListBoxData& data, INT_PTR at, const char* text)
{
    int index = InsertItem(data.items, at, text, (StyleOf(hwnd) & LBS_SORT) != 0, &data.current);
    if (index >= 0)
    {
        UpdateScrollBar(hwnd, data);
        Redraw(hwnd);
    }
    return index;
}

// Dialog units to pixels at 4 units per average character width. With a base width of 8, 32 units
// is 64 pixels.
int TabPixels(HWND hwnd, int units)
{
    return MulDiv(units, BaseUnits(ControlFont(hwnd)).cx, 4);
}

// Draws an item's text, with tabs to the list's tab stops.
void DrawItemText(HWND hwnd, HDC hdc, const ListBoxData& data, const std::string& text, int x, int y)
{
    // Without LBS_USETABSTOPS the whole text, tabs included, is drawn as one piece.
    bool tabs = (StyleOf(hwnd) & LBS_USETABSTOPS) != 0;
    size_t start = 0;
    int column = 0;
    int left = x;
    for (;;)
    {
        size_t tab = tabs ? text.find('\t', start) : std::string::npos;
        std::string piece = text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        TextOutA(hdc, x, y, piece.c_str(), static_cast<int>(piece.size()));
        if (tab == std::string::npos)
        {
            return;
        }
        SIZE size = {0, 0};
        GetTextExtentPoint32A(hdc, piece.c_str(), static_cast<int>(piece.size()), &size);
        int end = x + size.cx;
        // The next stop past the text: from the list, else every 32 units.
        int stop = left;
        // Picks the first stop past the end of the text just drawn. Stops are measured from left,
        // the row's start, and column counts the stops used so far.
        do
        {
            // With stops {20, 50} the stops are 20, 50, then 82, 114. With a single stop {16} they
            // are 16, 32, 48. With none they are 32, 64.
            int units = data.tabStops.empty() ? 32 * (column + 1)
                        : data.tabStops.size() == 1 ? data.tabStops[0] * (column + 1)
                        : static_cast<size_t>(column) < data.tabStops.size() ? data.tabStops[static_cast<size_t>(column)]
                                                                              : data.tabStops.back() + 32 * (column + 1 - static_cast<int>(data.tabStops.size()));
            stop = left + TabPixels(hwnd, units);
            ++column;
        } while (stop <= end && column < 1000);
        // The next piece starts at the stop, and the search resumes after the tab.
        x = stop;
        start = tab + 1;
    }
}

void Paint(HWND hwnd, ListBoxData& data)
{
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(hwnd, &paint);
    if (hdc == nullptr)
    {
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    HGDIOBJ oldFont = SelectObject(hdc, ControlFont(hwnd));
    // The client is filled first with the brush ControlBrush gives for WM_CTLCOLORLISTBOX, since
    // background erasing is skipped.
    HBRUSH brush = ControlBrush(hwnd, hdc, WM_CTLCOLORLISTBOX);
    FillRect(hdc, &client, brush);
    int height = ItemHeight(hwnd, data);
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    bool ownerDraw = (StyleOf(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
    SetBkMode(hdc, TRANSPARENT);
    // Draws from top until a row starts below the client area. The last row may be cut off when
    // the height is not fitted.
    for (int i = data.top; i < static_cast<int>(data.items.size()); ++i)
    {
        int y = (i - data.top) * height;
        if (y >= client.bottom)
        {
            break;
        }
        const ListItem& item = data.items[static_cast<size_t>(i)];
        // In multi-selection lists the item's flag decides; otherwise only the current item is
        // selected.
        bool selected = Multiple(hwnd) ? item.selected : i == data.current;
        RECT row = {0, y, client.right, y + height};
        if (ownerDraw)
        {
            // An owner-drawn row is drawn wholly by the parent, given the row's rectangle, state
            // and item data. The list draws no text or focus rectangle for it.
            DRAWITEMSTRUCT draw = {ODT_LISTBOX,
                                   static_cast<UINT>(GetDlgCtrlID(hwnd)),
                                   static_cast<UINT>(i),
                                   ODA_DRAWENTIRE,
                                   (selected ? static_cast<UINT>(ODS_SELECTED) : 0u) |
                                       (data.focus && i == data.caret ? static_cast<UINT>(ODS_FOCUS) : 0u),
                                   hwnd,
                                   hdc,
                                   row,
                                   item.data};
            // The control ID goes in wParam as well as in CtlID.
            SendMessageA(GetParent(hwnd), WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
            continue;
        }
        if (selected)
        {
            FillRect(hdc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        // Gray wins when the list is disabled, but a selected row still gets the highlight fill.
        SetTextColor(hdc, GetSysColor(!enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        // Text starts 2 pixels in from the row's left edge.
        DrawItemText(hwnd, hdc, data, item.text, 2, y);
        if (data.focus && i == data.caret)
        {
            DrawFocusRect(hdc, &row);
        }
    }
    SelectObject(hdc, oldFont);
    EndPaint(hwnd, &paint);
}

// Whether the item is selected and no other is.
bool SelectedAlone(const ListBoxData& data, int index)
{
    // Checks every item, so one other selected item makes it false.
    for (size_t i = 0; i < data.items.size(); ++i)
    {
        if (data.items[i].selected != (i == static_cast<size_t>(index)))
        {
            return false;
        }
    }
    return true;
}

// The keyboard path for the caret. The index is clamped to the items, so Up on item 0 or Down on
// the last stays put, and an empty list does nothing.
void MoveCaret(HWND hwnd, ListBoxData& data, int index)
{
    if (data.items.empty())
    {
        return;
    }
    index = std::clamp(index, 0, static_cast<int>(data.items.size()) - 1);
    // With LBS_MULTIPLESEL the arrows move only the caret and leave the selection alone. Space
    // toggles the caret item in WM_KEYDOWN.
    if (Multiple(hwnd) && (StyleOf(hwnd) & LBS_MULTIPLESEL))
    {
        data.caret = index;
        ShowItem(hwnd, data, index);
        Redraw(hwnd);
        return;
    }
    // A key that leaves the selection as it is (Down on the last item)
    // only brings it into view: no LBN_SELCHANGE.
    if ((Multiple(hwnd) ? index == data.caret && SelectedAlone(data, index) : index == data.current) ||
        (StyleOf(hwnd) & LBS_NOSEL))
    {
        // With LBS_NOSEL the caret moves and scrolls into view, but nothing is selected.
        data.caret = index;
        ShowItem(hwnd, data, index);
        return;
    }
    // Otherwise the key picks the item as a click would, including LBN_SELCHANGE.
    ListBoxPick(hwnd, index);
}

// The caret item a page further on (or back): the last (first) item shown,
// or, when the caret is there already, a page past it.
int PageFrom(HWND hwnd, ListBoxData& data, int caret, bool down)
{
    // A step of visible-1 keeps one row in common. Example: top 10, 6 rows visible, step 5. Down
    // from 12 goes to 15, and from 15 to 20. Up from 12 goes to 10, and from 10 to 5. MoveCaret
    // then clamps the result to the items.
    int step = std::max(1, Visible(hwnd, data) - 1);
    if (down)
    {
        int bottom = data.top + step;
        return caret < bottom ? bottom : caret + step;
    }
    return caret > data.top ? data.top : caret - step;
}

} // namespace

// Picks an item as the user would. In LBS_MULTIPLESEL it toggles that item; in LBS_EXTENDEDSEL it
// selects it alone and makes it the anchor; otherwise it makes it current. The caret then follows,
// the item is scrolled into view, and the parent gets LBN_SELCHANGE. A missing state, an index out
// of range or LBS_NOSEL does nothing.
void ListBoxPick(HWND hwnd, int index)
{
    ListBoxData* data = ControlOf<ListBoxData>(hwnd);
    if (data == nullptr || index < 0 || static_cast<size_t>(index) >= data->items.size() ||
        (StyleOf(hwnd) & LBS_NOSEL))
    {
        return;
    }
    DWORD style = StyleOf(hwnd);
    if (style & LBS_MULTIPLESEL)
    {
        data->items[static_cast<size_t>(index)].selected = !data->items[static_cast<size_t>(index)].selected;
    }
    else if (style & LBS_EXTENDEDSEL)
    {
        for (ListItem& item : data->items)
        {
            item.selected = false;
        }
        data->items[static_cast<size_t>(index)].selected = true;
        data->anchor = index;
    }
    else
    {
        data->current = index;
    }
    data->caret = index;
    ShowItem(hwnd, *data, index);
    Redraw(hwnd);
    NotifyParent(hwnd, LBN_SELCHANGE);
}

// Handles each LB_ message and input message while holding a Locked for the whole call. Messages
// that come before the control's state exists go to DefWindowProcA.
LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Locked lock;
    ListBoxData* data = ControlState<ListBoxData>(hwnd, message);
    if (data == nullptr)
    {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // Read once per message; the style decides single or multiple behaviour for every case below.
    bool multiple = Multiple(hwnd);
    switch (message)
    {
        case WM_GETDLGCODE:
            // Asks the dialog manager to pass arrow keys and characters to the list instead of
            // using them for navigation.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case LB_ADDSTRING:
            // -2 is the position LB_ADDSTRING hands InsertItem, apart from the real indices
            // LB_INSERTSTRING passes.
            return Insert(hwnd, *data, -2, reinterpret_cast<const char*>(lParam));
        case LB_INSERTSTRING:
        {
            auto at = static_cast<INT_PTR>(wParam);
            // A negative index such as -1 becomes the item count, so the string goes at the end.
            return Insert(hwnd, *data, at < 0 ? static_cast<INT_PTR>(data->items.size()) : at,
                          reinterpret_cast<const char*>(lParam));
        }
        case LB_DELETESTRING:
        {
            if (!Valid(*data, wParam))
            {
                return LB_ERR;
            }
            int index = static_cast<int>(wParam);
            // The current index is kept pointing at the same item, and the caret is clamped to the
            // new last item. The result is the number of items left.
            data->items.erase(data->items.begin() + index);
            if (data->current == index)
            {
                data->current = -1;
            }
            else if (data->current > index)
            {
                --data->current;
            }
            data->caret = std::min(data->caret, std::max(0, static_cast<int>(data->items.size()) - 1));
            // Re-clamps top, because LastTop shrinks with the count, and refreshes the bar.
            ScrollTo(hwnd, *data, data->top);
            Redraw(hwnd);
            return static_cast<LRESULT>(data->items.size());
        }
        case LB_RESETCONTENT:
            // Empties the list and returns every index to its start.
            data->items.clear();
            data->current = -1;
            data->caret = 0;
            data->anchor = 0;
            data->top = 0;
            UpdateScrollBar(hwnd, *data);
            Redraw(hwnd);
            return 0;
        case LB_GETCOUNT:
            return static_cast<LRESULT>(data->items.size());
        case LB_GETTEXT:
            if (!Valid(*data, wParam) || lParam == 0)
            {
                return LB_ERR;
            }
            // Copies into the caller's buffer with the terminator. The result is the length
            // without it.
            std::strcpy(reinterpret_cast<char*>(lParam), data->items[wParam].text.c_str());
            return static_cast<LRESULT>(data->items[wParam].text.size());
        case LB_GETTEXTLEN:
            return Valid(*data, wParam) ? static_cast<LRESULT>(data->items[wParam].text.size()) : LB_ERR;
        case LB_GETITEMDATA:
            return Valid(*data, wParam) ? static_cast<LRESULT>(data->items[wParam].data) : LB_ERR;
        case LB_SETITEMDATA:
            if (!Valid(*data, wParam))
            {
                return LB_ERR;
            }
            data->items[wParam].data = static_cast<ULONG_PTR>(lParam);
            return 0;
        case LB_SETSEL:
        {
            // Only for multi-selection lists. Index -1 applies to every item, and a nonzero wParam
            // selects. The parent is not notified.
            if (!multiple)
            {
                return LB_ERR;
            }
            auto index = static_cast<INT_PTR>(lParam);
            if (index == -1)
            {
                for (ListItem& item : data->items)
                {
                    item.selected = wParam != 0;
                }
            }
            else if (Valid(*data, static_cast<WPARAM>(index)))
            {
                data->items[static_cast<size_t>(index)].selected = wParam != 0;
            }
            else
            {
                return LB_ERR;
            }
            Redraw(hwnd);
            return 0;
        }
        case LB_GETSEL:
            if (!Valid(*data, wParam))
            {
                return LB_ERR;
            }
            // A single-selection list answers 1 only for its current item.
            return multiple ? (data->items[wParam].selected ? 1 : 0) : (static_cast<int>(wParam) == data->current ? 1 : 0);
        case LB_SETCURSEL:
        {
            if (multiple)
            {
                return LB_ERR;
            }
            auto index = static_cast<INT_PTR>(wParam);
            // -1 or an index out of range clears the selection and returns LB_ERR.
            if (index == -1 || !Valid(*data, wParam))
            {
                data->current = -1;
                Redraw(hwnd);
                return LB_ERR;
            }
            // Sets the selection and caret together and scrolls to them, without LBN_SELCHANGE.
            data->current = data->caret = static_cast<int>(index);
            ShowItem(hwnd, *data, data->current);
            Redraw(hwnd);
            return index;
        }
        case LB_GETCURSEL:
            if (multiple)
            {
                // A multi-selection list answers with its caret row, whether or not that row is
                // selected.
                return data->items.empty() ? LB_ERR : data->caret;
            }
            return data->current >= 0 ? data->current : LB_ERR;
        case LB_GETSELCOUNT:
            if (!multiple)
            {
                return LB_ERR;
            }
            // Counts the items whose selected flag is set.
            return std::count_if(data->items.begin(), data->items.end(), [](const ListItem& item) { return item.selected; });
        case LB_GETSELITEMS:
        {
            if (!multiple)
            {
                return LB_ERR;
            }
            auto* out = reinterpret_cast<int*>(lParam);
            int written = 0;
            // Writes at most wParam indices, in ascending order. A null buffer writes none and
            // returns 0.
            for (size_t i = 0; i < data->items.size() && written < static_cast<int>(wParam) && out; ++i)
            {
                if (data->items[i].selected)
                {
                    out[written++] = static_cast<int>(i);
                }
            }
            return written;
        }
        case LB_SELITEMRANGE:
        case LB_SELITEMRANGEEX:
        {
            if (!multiple)
            {
                return LB_ERR;
            }
            // LB_SELITEMRANGE packs first and last into lParam's 16-bit halves, with wParam saying
            // select. The EX form takes them from wParam and lParam and selects only when first <=
            // last, so (5, 2) clears items 2 to 5. Indices outside the items are skipped.
            int first = message == LB_SELITEMRANGE ? LOWORD(lParam) : static_cast<int>(wParam);
            int last = message == LB_SELITEMRANGE ? HIWORD(lParam) : static_cast<int>(lParam);
            bool select = message == LB_SELITEMRANGE ? wParam != 0 : first <= last;
            for (int i = std::min(first, last); i <= std::max(first, last); ++i)
            {
                if (i >= 0 && static_cast<size_t>(i) < data->items.size())
                {
                    data->items[static_cast<size_t>(i)].selected = select;
                }
            }
            Redraw(hwnd);
            return 0;
        }
        case LB_SETCARETINDEX:
            if (!Valid(*data, wParam))
            {
                return LB_ERR;
            }
            // Moves the caret and scrolls to it without touching the selection.
            data->caret = static_cast<int>(wParam);
            ShowItem(hwnd, *data, data->caret);
            Redraw(hwnd);
            return 0;
        case LB_GETCARETINDEX:
            if (!multiple)
            {
                // A single-selection list gives its current item, or 0 when none is set.
                return data->current >= 0 ? data->current : 0;
            }
            return data->caret;
        case LB_SETANCHORINDEX:
            // Stored as given, with no range check.
            data->anchor = static_cast<int>(wParam);
            return 0;
        case LB_GETANCHORINDEX:
            return data->anchor;
        case LB_SETTOPINDEX:
            if (!Valid(*data, wParam))
            {
                return LB_ERR;
            }
            // ScrollTo clamps, so item 9 of 10 with 4 rows visible leaves top at 6.
            ScrollTo(hwnd, *data, static_cast<int>(wParam));
            return 0;
        case LB_GETTOPINDEX:
            return data->top;
        case LB_FINDSTRING:
            // wParam is FindItem's start index. The last argument chooses an exact match over a
            // prefix match.
            return FindItem(data->items, wParam, reinterpret_cast<const char*>(lParam), false);
        case LB_FINDSTRINGEXACT:
            return FindItem(data->items, wParam, reinterpret_cast<const char*>(lParam), true);
        case LB_SELECTSTRING:
        {
            if (multiple)
            {
                return LB_ERR;
            }
            // Selects through LB_SETCURSEL so caret and scrolling follow, then returns the found
            // index or LB_ERR.
            int found = FindItem(data->items, wParam, reinterpret_cast<const char*>(lParam), false);
            if (found != LB_ERR)
            {
                SendMessageA(hwnd, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
            }
            return found;
        }
        case LB_SETTABSTOPS:
        {
            // Replaces all stops. A null array or a count of 0 leaves none, which means a stop
            // every 32 units.
            data->tabStops.clear();
            auto* stops = reinterpret_cast<const int*>(lParam);
            for (WPARAM i = 0; stops != nullptr && i < wParam; ++i)
            {
                data->tabStops.push_back(stops[i]);
            }
            Redraw(hwnd);
            return TRUE;
        }
        case LB_SETITEMHEIGHT:
            // Takes the height from lParam's low word. FitRows then fits to whole rows of the new
            // height, and ScrollTo re-clamps top.
            data->itemHeight = LOWORD(lParam);
            FitRows(hwnd, *data);
            ScrollTo(hwnd, *data, data->top);
            Redraw(hwnd);
            return 0;
        case LB_GETITEMHEIGHT:
            return ItemHeight(hwnd, *data);
        case LB_GETITEMRECT:
        {
            // Row rectangles are relative to top, so items above top get negative y values.
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (!Valid(*data, wParam) || rect == nullptr)
            {
                return LB_ERR;
            }
            RECT client;
            GetClientRect(hwnd, &client);
            int height = ItemHeight(hwnd, *data);
            *rect = {0, (static_cast<int>(wParam) - data->top) * height, client.right,
                     (static_cast<int>(wParam) - data->top + 1) * height};
            return 1;
        }
        case LB_DIR:
        case LB_ADDFILE:
            // Directory listing is not supported; both messages answer LB_ERR.
            return LB_ERR;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        {
            // The state is looked up again after SetFocus, since the focus messages run inside
            // that call. If it is gone, the click is dropped.
            SetFocus(hwnd);
            if ((data = ControlOf<ListBoxData>(hwnd)) == nullptr)
            {
                return 0;
            }
            // The SHORT cast keeps y signed. With top 3, y 40 and 16-pixel rows the click lands on
            // 3 + 2 = 5. A click below the last item picks nothing.
            int index = data->top + static_cast<SHORT>(HIWORD(lParam)) / ItemHeight(hwnd, *data);
            if (index >= 0 && static_cast<size_t>(index) < data->items.size())
            {
                ListBoxPick(hwnd, index);
                if (message == WM_LBUTTONDBLCLK)
                {
                    // The second click picks the item as well, then the parent gets LBN_DBLCLK.
                    NotifyParent(hwnd, LBN_DBLCLK);
                }
            }
            return 0;
        }
        case WM_KEYDOWN:
            switch (wParam)
            {
                case VK_UP:
                    // In a single-selection list with nothing current, Up starts from 0 and clamps
                    // to 0, while Down goes from -1 to 0 and so selects the first item.
                    MoveCaret(hwnd, *data, (multiple ? data->caret : std::max(data->current, 0)) - 1);
                    break;
                case VK_DOWN:
                    MoveCaret(hwnd, *data, multiple ? data->caret + 1 : data->current + 1);
                    break;
                case VK_PRIOR:
                case VK_NEXT:
                {
                    int caret = multiple ? data->caret : std::max(data->current, 0);
                    MoveCaret(hwnd, *data, PageFrom(hwnd, *data, caret, wParam == VK_NEXT));
                    break;
                }
                case VK_HOME:
                    MoveCaret(hwnd, *data, 0);
                    break;
                case VK_END:
                    // On an empty list this asks for -1, and MoveCaret returns at once.
                    MoveCaret(hwnd, *data, static_cast<int>(data->items.size()) - 1);
                    break;
                case VK_SPACE:
                    // Space toggles the caret item only in LBS_MULTIPLESEL lists.
                    if (StyleOf(hwnd) & LBS_MULTIPLESEL)
                    {
                        ListBoxPick(hwnd, data->caret);
                    }
                    break;
                default:
                    break;
            }
            return 0;
        case WM_VSCROLL:
        {
            int visible = Visible(hwnd, *data);
            int top = data->top;
            switch (LOWORD(wParam))
            {
                case SB_LINEUP:
                    top -= 1;
                    break;
                case SB_LINEDOWN:
                    top += 1;
                    break;
                case SB_PAGEUP:
                    // The scroll bar pages a full screen of rows, unlike the keys, which keep one
                    // row in common.
                    top -= visible;
                    break;
                case SB_PAGEDOWN:
                    top += visible;
                    break;
                case SB_TOP:
                    top = 0;
                    break;
                case SB_BOTTOM:
                    top = LastTop(hwnd, *data);
                    break;
                case SB_THUMBTRACK:
                {
                    // The whole position, not the 16 bits the message holds.
                    SCROLLINFO info = {sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
                    // nTrackPos gives the position beyond 65535, with HIWORD as the fallback.
                    top = GetScrollInfo(hwnd, SB_VERT, &info) ? info.nTrackPos : HIWORD(wParam);
                    break;
                }
                case SB_THUMBPOSITION:
                    top = HIWORD(wParam);
                    break;
                default:
                    // Other codes, such as SB_ENDSCROLL, leave top as it is.
                    return 0;
            }
            // ScrollTo clamps, so scrolling past either end stops there.
            ScrollTo(hwnd, *data, top);
            return 0;
        }
        case WM_MOUSEWHEEL:
        {
            // Three lines a notch, or a page when the page is shorter.
            data->wheel += GET_WHEEL_DELTA_WPARAM(wParam);
            // The division truncates toward zero and the signed remainder stays. A delta of 200
            // gives 1 notch with 80 left over, and -200 gives -1 with -80.
            int notches = data->wheel / WHEEL_DELTA;
            data->wheel -= notches * WHEEL_DELTA;
            // With 2 notches and only 2 rows visible, that is 4 lines.
            int lines = std::abs(notches) * std::min(kWheelLines, Visible(hwnd, *data));
            // A positive delta, the wheel turned away from the user, scrolls up.
            WPARAM code = notches > 0 ? SB_LINEUP : SB_LINEDOWN;
            // Each line is sent as its own WM_VSCROLL, and the loop stops if the control's state
            // is gone between sends.
            for (int i = 0; i < lines && ControlOf<ListBoxData>(hwnd) != nullptr; ++i)
            {
                SendMessageA(hwnd, WM_VSCROLL, code, 0);
            }
            return 0;
        }
        case WM_CREATE:
            // Remembers WS_VSCROLL from creation for UpdateScrollBar.
            data->scrollBar = (reinterpret_cast<const CREATESTRUCTA*>(lParam)->style & WS_VSCROLL) != 0;
            return 0;
        case WM_SIZE:
            // Only a resize from outside records the height and fits it. The resize FitRows causes
            // skips this.
            if (!data->fitting)
            {
                RECT window;
                GetWindowRect(hwnd, &window);
                data->askedHeight = window.bottom - window.top;
                FitRows(hwnd, *data);
            }
            // The state is looked up again after FitRows's nested resize. ScrollTo then re-clamps
            // top to the new number of rows and refreshes the bar.
            if ((data = ControlOf<ListBoxData>(hwnd)) != nullptr)
            {
                ScrollTo(hwnd, *data, data->top);
            }
            return DefWindowProcA(hwnd, message, wParam, lParam);
        case WM_SETFOCUS:
            data->focus = true;
            Redraw(hwnd);
            NotifyParent(hwnd, LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            data->focus = false;
            Redraw(hwnd);
            NotifyParent(hwnd, LBN_KILLFOCUS);
            return 0;
        case WM_SETFONT:
            // The height is reset before the font is passed on, so FitRows and ScrollTo measure
            // rows with the new font.
            data->itemHeight = 0;
            DefWindowProcA(hwnd, message, wParam, lParam);
            FitRows(hwnd, *data);
            ScrollTo(hwnd, *data, data->top);
            return 0;
        case WM_ENABLE:
            Redraw(hwnd);
            return 0;
        case WM_ERASEBKGND:
            // Paint fills the background itself, so the erase is reported as done.
            return 1;
        case WM_PAINT:
            Paint(hwnd, *data);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace win32user
