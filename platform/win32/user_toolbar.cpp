// The tool-bar control of the common controls: buttons with pictures from
// bitmap strips, their states, check groups and the commands they send.

#include "commctrl.h"
#include "user_p.h"

#include <algorithm>

namespace win32user
{

namespace
{

// Space above the row of buttons. AutoSize also counts it below the row: with the default 22-pixel
// buttons and a divider, the bar is 22 + 2 * 2 + 2 = 28 pixels high.
constexpr int kTopMargin = 2;
// Width of a separator whose iBitmap is zero or negative. A positive iBitmap on a separator is
// taken as its width in pixels, not as a picture.
constexpr int kSeparatorWidth = 8;

// One button as the caller gave it, copied by value, with the rectangle that only Layout fills in.
// AddButtons inserts entries with an empty rectangle and runs Layout straight after.
struct ToolButton
{
    TBBUTTON button;
    RECT rect;
};

// One bitmap added by TB_ADDBITMAP, holding count pictures side by side. Picture numbers run
// across the strips in the order they were added. instance and id keep how the strip was named, so
// that TB_REPLACEBITMAP can find it again.
struct Strip
{
    HBITMAP bitmap = nullptr;
    int count = 0;
    HINSTANCE instance = nullptr;
    UINT_PTR id = 0;
    // Set only when this control loaded the bitmap from a resource. Only such bitmaps are deleted,
    // on WM_NCDESTROY or when TB_REPLACEBITMAP replaces them. A handle passed in directly stays
    // the caller's.
    bool own = false;
};

struct ToolBarData : ControlData
{
    std::vector<ToolButton> buttons;
    std::vector<Strip> strips;
    // Only the button size moves the rectangles. TB_SETBUTTONSIZE lays the bar out again, but
    // TB_SETBITMAPSIZE does not, since the bitmap size only changes where Paint centres and cuts
    // the pictures.
    SIZE buttonSize = {24, 22};
    SIZE bitmapSize = {16, 15};
    HWND toolTip = nullptr;
    HWND notify = nullptr; // the parent, unless TB_SETPARENT named another
    // -1 while no button is held. It is set on mouse down and cleared on release or on loss of
    // capture.
    int pressed = -1;      // the button the mouse holds down
    // True while the pointer is over the held button. Only then does Paint draw it down, and only
    // then does a release send the command.
    bool inside = false;
    DWORD extendedStyle = 0;
    // The x at which the first button starts. TB_SETINDENT sets it.
    int indent = 0;
};

// Click and WM_CREATE check the result for null before using it.
ToolBarData* DataOf(HWND hwnd)
{
    return ControlOf<ToolBarData>(hwnd);
}

// The style is read afresh each time, so a TB_SETSTYLE shows at the next paint or TB_AUTOSIZE.
DWORD StyleOf(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
}

bool Separator(const TBBUTTON& button)
{
    return (button.fsStyle & TBSTYLE_SEP) != 0;
}

// A linear scan that skips separators. With two buttons that share a command, the first one wins:
// for [separator, 5, 5], command 5 gives index 1. Returns -1 when no button has the command.
int IndexOf(const ToolBarData& data, WPARAM command)
{
    for (size_t i = 0; i < data.buttons.size(); ++i)
    {
        if (!Separator(data.buttons[i].button) && data.buttons[i].button.idCommand == static_cast<int>(command))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void SyncToolTips(HWND hwnd, ToolBarData& data)
{
    // The handle may come from TB_SETTOOLTIPS or may outlive its window, so it is checked first.
    if (data.toolTip == nullptr || !IsWindow(data.toolTip))
    {
        return;
    }
    // One tool a visible button, asking the tool bar for its text.
    TTTOOLINFOA info = {};
    info.cbSize = sizeof info;
    // Each pass asks for tool 0 and deletes it, so the loop ends once the tip has no tools left.
    // Tools are then added for the current rectangles, which is why Layout calls this after
    // placing the buttons.
    while (SendMessageA(data.toolTip, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&info)))
    {
        SendMessageA(data.toolTip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    }
    for (const ToolButton& entry : data.buttons)
    {
        if (Separator(entry.button) || (entry.button.fsState & TBSTATE_HIDDEN))
        {
            continue;
        }
        TTTOOLINFOA tool = {};
        tool.cbSize = sizeof tool;
        tool.hwnd = hwnd;
        tool.uId = static_cast<UINT_PTR>(entry.button.idCommand);
        tool.rect = entry.rect;
        tool.lpszText = LPSTR_TEXTCALLBACKA;
        SendMessageA(data.toolTip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// Places the buttons in one row; hidden ones take no room.
void Layout(HWND hwnd, ToolBarData& data)
{
    // Buttons go left to right from the indent. For example, with an indent of 0, a 24-pixel
    // button, a separator whose iBitmap is 0, and another button, the rectangles span 0 to 24, 24
    // to 32 and 32 to 56, each from y 2 to 24. A hidden entry gets a zero-width rectangle at the
    // current x.
    int x = data.indent;
    for (ToolButton& entry : data.buttons)
    {
        int width = 0;
        if (!(entry.button.fsState & TBSTATE_HIDDEN))
        {
            width = Separator(entry.button) ? (entry.button.iBitmap > 0 ? entry.button.iBitmap : kSeparatorWidth)
                                            : data.buttonSize.cx;
        }
        entry.rect = {x, kTopMargin, x + width, kTopMargin + data.buttonSize.cy};
        x += width;
    }
    // The tips are rebuilt because their rectangles may have moved.
    SyncToolTips(hwnd, data);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void AutoSize(HWND hwnd, ToolBarData& data)
{
    DWORD style = StyleOf(hwnd);
    HWND parent = GetParent(hwnd);
    // Nothing is done with CCS_NORESIZE or without a parent. Otherwise the bar takes the full
    // width of the parent's client area.
    if ((style & CCS_NORESIZE) || parent == nullptr)
    {
        return;
    }
    RECT client;
    GetClientRect(parent, &client);
    int height = data.buttonSize.cy + 2 * kTopMargin + ((style & CCS_NODIVIDER) ? 0 : 2);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // CCS_BOTTOM includes the bit of CCS_TOP, so a plain mask test would also match a top bar.
    // Only the full value puts the bar at the bottom.
    int y = (style & CCS_BOTTOM) == CCS_BOTTOM ? client.bottom - height : 0;
    if (style & CCS_NOPARENTALIGN)
    {
        // The width and height are still set; only the position from y is ignored.
        flags |= SWP_NOMOVE;
    }
    SetWindowPos(hwnd, nullptr, 0, y, client.right, height, flags);
}

// Checks a button; in a check group the others go up.
void Check(ToolBarData& data, int index, bool check)
{
    // TBSTYLE_CHECKGROUP includes both TBSTYLE_CHECK and TBSTYLE_GROUP, so the whole value is
    // compared. Only checking a group button clears others; unchecking touches no other button.
    TBBUTTON& button = data.buttons[static_cast<size_t>(index)].button;
    if (check && (button.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP)
    {
        auto inGroup = [&](size_t i)
        {
            const TBBUTTON& other = data.buttons[i].button;
            return !Separator(other) && (other.fsStyle & TBSTYLE_GROUP);
        };
        // The i-- > 0 test visits index - 1 down to 0. The group is the unbroken run of
        // TBSTYLE_GROUP buttons around the index, and a separator or a non-group button ends it.
        // For [A, B, separator, C], all with TBSTYLE_GROUP, checking B clears A but not C.
        for (size_t i = static_cast<size_t>(index); i-- > 0 && inGroup(i);)
        {
            data.buttons[i].button.fsState &= static_cast<BYTE>(~TBSTATE_CHECKED);
        }
        for (size_t i = static_cast<size_t>(index) + 1; i < data.buttons.size() && inGroup(i); ++i)
        {
            data.buttons[i].button.fsState &= static_cast<BYTE>(~TBSTATE_CHECKED);
        }
    }
    button.fsState = static_cast<BYTE>(check ? (button.fsState | TBSTATE_CHECKED) : (button.fsState & ~TBSTATE_CHECKED));
}

// Tested on mouse down and again in Click. A button disabled, hidden or made indeterminate while
// the mouse holds it therefore sends no command on release.
bool Clickable(const TBBUTTON& button)
{
    return !Separator(button) && (button.fsState & TBSTATE_ENABLED) && !(button.fsState & TBSTATE_INDETERMINATE) &&
           !(button.fsState & TBSTATE_HIDDEN);
}

// Returns the first visible, non-separator button whose rectangle holds the point, or -1. PtInRect
// leaves out the right and bottom edges, so at x 24 only the button spanning 24 to 48 matches, not
// the one spanning 0 to 24.
int ButtonAt(const ToolBarData& data, POINT point)
{
    for (size_t i = 0; i < data.buttons.size(); ++i)
    {
        const ToolButton& entry = data.buttons[i];
        if (!Separator(entry.button) && !(entry.button.fsState & TBSTATE_HIDDEN) && PtInRect(&entry.rect, point))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

HWND NotifyWindow(HWND hwnd, const ToolBarData& data)
{
    return data.notify ? data.notify : GetParent(hwnd);
}

// The data is looked up again by handle, and the index is checked again, because buttons may have
// been deleted while the mouse was held.
void Click(HWND hwnd, int index)
{
    ToolBarData* data = DataOf(hwnd);
    if (data == nullptr || index < 0 || static_cast<size_t>(index) >= data->buttons.size())
    {
        return;
    }
    TBBUTTON& button = data->buttons[static_cast<size_t>(index)].button;
    if (!Clickable(button))
    {
        return;
    }
    if (button.fsStyle & TBSTYLE_CHECK)
    {
        bool group = (button.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP;
        // A plain check button toggles. A group button always ends up checked, so clicking the
        // checked one keeps it checked.
        Check(*data, index, group ? true : !(button.fsState & TBSTATE_CHECKED));
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    // The low word holds the command and the high word holds BN_CLICKED. Nothing is touched after
    // the send, because on this thread the receiver runs with the window lock given up and may
    // change or destroy the tool bar.
    SendMessageA(NotifyWindow(hwnd, *data), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(button.idCommand), BN_CLICKED),
                 reinterpret_cast<LPARAM>(hwnd));
}

// The strip and the place in it of a picture.
bool Picture(const ToolBarData& data, int image, HBITMAP* bitmap, int* x)
{
    // The image number is walked through the strips by subtracting each strip's count. For strips
    // of 3 and 4 pictures, image 5 falls in the second strip as picture 2, at x = 2 * 16 = 32. An
    // image past all the strips gives false.
    for (const Strip& strip : data.strips)
    {
        if (image < strip.count)
        {
            *bitmap = strip.bitmap;
            *x = image * data.bitmapSize.cx;
            // A strip named by HINST_COMMCTRL keeps a null bitmap, so its pictures count for
            // numbering but are never drawn.
            return strip.bitmap != nullptr;
        }
        image -= strip.count;
    }
    return false;
}

void Paint(HWND hwnd, ToolBarData& data)
{
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(hwnd, &paint);
    if (hdc == nullptr)
    {
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
    DWORD style = StyleOf(hwnd);
    if (!(style & CCS_NODIVIDER))
    {
        RECT divider = client;
        DrawEdge(hdc, &divider, EDGE_ETCHED, BF_TOP);
    }
    bool flat = (style & TBSTYLE_FLAT) != 0;
    // One memory DC serves every button. Each strip is selected only for its blit, and the old
    // object is put back before the next, so DeleteDC never holds a strip.
    HDC source = CreateCompatibleDC(hdc);
    for (size_t i = 0; i < data.buttons.size(); ++i)
    {
        const ToolButton& entry = data.buttons[i];
        const TBBUTTON& button = entry.button;
        if (button.fsState & TBSTATE_HIDDEN)
        {
            continue;
        }
        RECT rect = entry.rect;
        if (Separator(button))
        {
            if (flat)
            {
                RECT line = {(rect.left + rect.right) / 2 - 1, rect.top, (rect.left + rect.right) / 2 + 1, rect.bottom};
                DrawEdge(hdc, &line, EDGE_ETCHED, BF_LEFT);
            }
            continue;
        }
        // Drawn down when checked or pressed by state, or while the mouse holds it with the
        // pointer inside. Dragging out shows it up again.
        bool down = (button.fsState & (TBSTATE_CHECKED | TBSTATE_PRESSED)) || (data.pressed == static_cast<int>(i) && data.inside);
        if (down)
        {
            DrawEdge(hdc, &rect, EDGE_SUNKEN, BF_RECT);
        }
        else if (!flat)
        {
            DrawEdge(hdc, &rect, EDGE_RAISED, BF_RECT);
        }
        HBITMAP bitmap = nullptr;
        int x = 0;
        if (Picture(data, button.iBitmap, &bitmap, &x))
        {
            HGDIOBJ old = SelectObject(source, bitmap);
            // The picture is centred and moves one pixel right and down when down. For a 24 by 22
            // button at left 0 and top 2 with a 16 by 15 picture: left = 0 + 8 / 2 = 4, and top =
            // 2 + 7 / 2 = 5.
            int left = rect.left + (rect.right - rect.left - data.bitmapSize.cx) / 2 + (down ? 1 : 0);
            int top = rect.top + (rect.bottom - rect.top - data.bitmapSize.cy) / 2 + (down ? 1 : 0);
            BitBlt(hdc, left, top, data.bitmapSize.cx, data.bitmapSize.cy, source, x, 0, SRCCOPY);
            SelectObject(source, old);
            if (!(button.fsState & TBSTATE_ENABLED) || (button.fsState & TBSTATE_INDETERMINATE))
            {
                // Greyed: half way to the face colour.
                COLORREF face = GetSysColor(COLOR_BTNFACE);
                for (int py = top; py < top + data.bitmapSize.cy; ++py)
                {
                    for (int px = left; px < left + data.bitmapSize.cx; ++px)
                    {
                        // Pixels are read back from the target, so what was just drawn is blended.
                        // Each channel keeps a third of its own value: black on a face channel of
                        // 192 becomes (0 + 384) / 3 = 128.
                        COLORREF c = GetPixel(hdc, px, py);
                        SetPixelV(hdc, px, py,
                                  RGB((GetRValue(c) + 2 * GetRValue(face)) / 3, (GetGValue(c) + 2 * GetGValue(face)) / 3,
                                      (GetBValue(c) + 2 * GetBValue(face)) / 3));
                    }
                }
            }
        }
    }
    DeleteDC(source);
    EndPaint(hwnd, &paint);
}

bool AddButtons(HWND hwnd, ToolBarData& data, size_t at, size_t count, const TBBUTTON* buttons)
{
    if (buttons == nullptr)
    {
        return false;
    }
    // A position past the end appends. Inserting at at + i keeps the given buttons in their order.
    // The caller must supply count entries, since count is not checked against the array.
    at = std::min(at, data.buttons.size());
    for (size_t i = 0; i < count; ++i)
    {
        data.buttons.insert(data.buttons.begin() + static_cast<std::ptrdiff_t>(at + i), ToolButton{buttons[i], {}});
    }
    Layout(hwnd, data);
    return true;
}

LRESULT SetStateBit(HWND hwnd, ToolBarData& data, WPARAM command, BYTE bit, bool on)
{
    int index = IndexOf(data, command);
    if (index < 0)
    {
        return FALSE;
    }
    TBBUTTON& button = data.buttons[static_cast<size_t>(index)].button;
    // The bar is laid out again only when the hidden bit actually changes. Hiding a button that is
    // already hidden only repaints.
    bool relayout = bit == TBSTATE_HIDDEN && ((button.fsState & bit) != 0) != on;
    button.fsState = static_cast<BYTE>(on ? (button.fsState | bit) : (button.fsState & ~bit));
    if (relayout)
    {
        Layout(hwnd, data);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT CALLBACK ToolBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The window lock is held for the whole message. The thread's own Locked is counted, so nested
    // calls on this thread go through.
    Locked lock;
    ToolBarData* data = ControlState<ToolBarData>(hwnd, message);
    if (data == nullptr)
    {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    switch (message)
    {
        case WM_CREATE:
            if (StyleOf(hwnd) & TBSTYLE_TOOLTIPS)
            {
                HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, hwnd, nullptr, nullptr,
                                           nullptr);
                // The data is fetched again after the tip is made rather than reused. If the data
                // is gone, the new tip is not recorded.
                if ((data = DataOf(hwnd)) != nullptr)
                {
                    data->toolTip = tip;
                }
            }
            return 0;
        case WM_DESTROY:
            // This destroys whichever tip the bar holds, including one given by TB_SETTOOLTIPS.
            if (data->toolTip != nullptr && IsWindow(data->toolTip))
            {
                DestroyWindow(data->toolTip);
            }
            return 0;
        case WM_NCDESTROY:
            for (Strip& strip : data->strips)
            {
                if (strip.own && strip.bitmap != nullptr)
                {
                    DeleteObject(strip.bitmap);
                }
            }
            data->strips.clear();
            return DefWindowProcA(hwnd, message, wParam, lParam);
        // Ignored: buttons are always read at this build's TBBUTTON size.
        case TB_BUTTONSTRUCTSIZE:
            return 0;
        case TB_SETBITMAPSIZE:
            // The width is in the low word and the height in the high word. Existing rectangles
            // stay as they are.
            data->bitmapSize = {LOWORD(lParam), HIWORD(lParam)};
            return TRUE;
        case TB_SETBUTTONSIZE:
            data->buttonSize = {LOWORD(lParam), HIWORD(lParam)};
            Layout(hwnd, *data);
            return TRUE;
        case TB_GETBUTTONSIZE:
            return MAKELONG(data->buttonSize.cx, data->buttonSize.cy);
        // Returns the number of the first new picture, which is the sum of the counts before it:
        // after strips of 3 and 4, the next one starts at 7. A null instance means nID is a bitmap
        // handle, which stays the caller's. A failed resource load adds nothing and gives -1.
        case TB_ADDBITMAP:
        {
            auto* add = reinterpret_cast<const TBADDBITMAP*>(lParam);
            if (add == nullptr)
            {
                return -1;
            }
            int first = 0;
            for (const Strip& strip : data->strips)
            {
                first += strip.count;
            }
            Strip strip;
            strip.count = static_cast<int>(wParam);
            strip.instance = add->hInst;
            strip.id = add->nID;
            if (add->hInst == nullptr)
            {
                strip.bitmap = reinterpret_cast<HBITMAP>(add->nID);
            }
            else if (add->hInst != HINST_COMMCTRL)
            {
                strip.bitmap = LoadBitmapA(add->hInst, MAKEINTRESOURCEA(add->nID));
                strip.own = strip.bitmap != nullptr;
                if (strip.bitmap == nullptr)
                {
                    return -1;
                }
            }
            data->strips.push_back(strip);
            InvalidateRect(hwnd, nullptr, TRUE);
            return first;
        }
        case TB_REPLACEBITMAP:
        {
            auto* replace = reinterpret_cast<const TBREPLACEBITMAP*>(lParam);
            if (replace == nullptr)
            {
                return FALSE;
            }
            for (Strip& strip : data->strips)
            {
                // Only the first strip named with the same instance and id is replaced. Its count
                // becomes nButtons, which shifts the numbers of the pictures in every later strip.
                // The new bitmap is loaded before the old owned one is deleted.
                if (strip.instance == replace->hInstOld && strip.id == replace->nIDOld)
                {
                    HBITMAP bitmap = replace->hInstNew == nullptr
                                         ? reinterpret_cast<HBITMAP>(replace->nIDNew)
                                         : LoadBitmapA(replace->hInstNew, MAKEINTRESOURCEA(replace->nIDNew));
                    if (strip.own && strip.bitmap != nullptr)
                    {
                        DeleteObject(strip.bitmap);
                    }
                    strip = {bitmap, replace->nButtons, replace->hInstNew, replace->nIDNew,
                             replace->hInstNew != nullptr && bitmap != nullptr};
                    InvalidateRect(hwnd, nullptr, TRUE);
                    return TRUE;
                }
            }
            return FALSE;
        }
        case TB_ADDBUTTONSA:
            return AddButtons(hwnd, *data, data->buttons.size(), wParam, reinterpret_cast<const TBBUTTON*>(lParam));
        case TB_INSERTBUTTONA:
        {
            // A negative position appends. AddButtons clamps a position past the end.
            auto at = static_cast<INT_PTR>(wParam);
            return AddButtons(hwnd, *data, at < 0 ? data->buttons.size() : static_cast<size_t>(at), 1,
                              reinterpret_cast<const TBBUTTON*>(lParam));
        }
        case TB_DELETEBUTTON:
            // Takes an index, not a command. Because the comparison is unsigned, any out-of-range
            // value gives FALSE.
            if (wParam >= data->buttons.size())
            {
                return FALSE;
            }
            data->buttons.erase(data->buttons.begin() + static_cast<std::ptrdiff_t>(wParam));
            Layout(hwnd, *data);
            return TRUE;
        case TB_BUTTONCOUNT:
            return static_cast<LRESULT>(data->buttons.size());
        case TB_GETBUTTON:
            if (wParam >= data->buttons.size() || lParam == 0)
            {
                return FALSE;
            }
            *reinterpret_cast<TBBUTTON*>(lParam) = data->buttons[wParam].button;
            return TRUE;
        case TB_COMMANDTOINDEX:
            return IndexOf(*data, wParam);
        case TB_GETITEMRECT:
        case TB_GETRECT:
        {
            // TB_GETITEMRECT takes an index and TB_GETRECT a command. A hidden button gives FALSE,
            // even though it holds a zero-width rectangle.
            int index = message == TB_GETRECT ? IndexOf(*data, wParam) : static_cast<int>(wParam);
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (index < 0 || static_cast<size_t>(index) >= data->buttons.size() || rect == nullptr ||
                (data->buttons[static_cast<size_t>(index)].button.fsState & TBSTATE_HIDDEN))
            {
                return FALSE;
            }
            *rect = data->buttons[static_cast<size_t>(index)].rect;
            return TRUE;
        }
        case TB_SETSTATE:
        {
            int index = IndexOf(*data, wParam);
            if (index < 0)
            {
                return FALSE;
            }
            TBBUTTON& button = data->buttons[static_cast<size_t>(index)].button;
            // The whole state byte is replaced. Only a change in the hidden bit, found by the XOR,
            // lays the bar out again: going from TBSTATE_ENABLED to TBSTATE_ENABLED |
            // TBSTATE_HIDDEN does.
            bool relayout = ((button.fsState ^ LOWORD(lParam)) & TBSTATE_HIDDEN) != 0;
            button.fsState = static_cast<BYTE>(LOWORD(lParam));
            if (relayout)
            {
                Layout(hwnd, *data);
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case TB_GETSTATE:
        {
            int index = IndexOf(*data, wParam);
            return index < 0 ? -1 : data->buttons[static_cast<size_t>(index)].button.fsState;
        }
        case TB_CHECKBUTTON:
        {
            int index = IndexOf(*data, wParam);
            if (index < 0)
            {
                return FALSE;
            }
            // Unlike a click, this can uncheck a group button, and it sends no WM_COMMAND.
            Check(*data, index, LOWORD(lParam) != 0);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case TB_ENABLEBUTTON:
            return SetStateBit(hwnd, *data, wParam, TBSTATE_ENABLED, LOWORD(lParam) != 0);
        case TB_PRESSBUTTON:
            return SetStateBit(hwnd, *data, wParam, TBSTATE_PRESSED, LOWORD(lParam) != 0);
        case TB_HIDEBUTTON:
            return SetStateBit(hwnd, *data, wParam, TBSTATE_HIDDEN, LOWORD(lParam) != 0);
        case TB_INDETERMINATE:
            return SetStateBit(hwnd, *data, wParam, TBSTATE_INDETERMINATE, LOWORD(lParam) != 0);
        case TB_MARKBUTTON:
            return SetStateBit(hwnd, *data, wParam, TBSTATE_MARKED, LOWORD(lParam) != 0);
        case TB_ISBUTTONENABLED:
        case TB_ISBUTTONCHECKED:
        case TB_ISBUTTONPRESSED:
        case TB_ISBUTTONHIDDEN:
        case TB_ISBUTTONINDETERMINATE:
        {
            int index = IndexOf(*data, wParam);
            if (index < 0)
            {
                return -1;
            }
            // The five query messages have consecutive codes in this order, so the offset from
            // TB_ISBUTTONENABLED picks the bit.
            static const BYTE bits[] = {TBSTATE_ENABLED, TBSTATE_CHECKED, TBSTATE_PRESSED, TBSTATE_HIDDEN,
                                        TBSTATE_INDETERMINATE};
            return (data->buttons[static_cast<size_t>(index)].button.fsState & bits[message - TB_ISBUTTONENABLED]) ? TRUE
                                                                                                                 : FALSE;
        }
        case TB_GETBUTTONINFOA:
        case TB_SETBUTTONINFOA:
        {
            auto* info = reinterpret_cast<TBBUTTONINFOA*>(lParam);
            if (info == nullptr || info->cbSize != sizeof(TBBUTTONINFOA))
            {
                return -1;
            }
            // TBIF_BYINDEX makes wParam an index; otherwise it is a command. cbSize must match
            // exactly, or the call fails with -1.
            int index = (info->dwMask & TBIF_BYINDEX) ? static_cast<int>(wParam) : IndexOf(*data, wParam);
            if (index < 0 || static_cast<size_t>(index) >= data->buttons.size())
            {
                return -1;
            }
            ToolButton& entry = data->buttons[static_cast<size_t>(index)];
            if (message == TB_GETBUTTONINFOA)
            {
                // Only the fields named in the mask are written. The others keep what the caller
                // left in them.
                info->idCommand = info->dwMask & TBIF_COMMAND ? entry.button.idCommand : info->idCommand;
                info->iImage = info->dwMask & TBIF_IMAGE ? entry.button.iBitmap : info->iImage;
                info->fsState = info->dwMask & TBIF_STATE ? entry.button.fsState : info->fsState;
                info->fsStyle = info->dwMask & TBIF_STYLE ? entry.button.fsStyle : info->fsStyle;
                info->lParam = info->dwMask & TBIF_LPARAM ? entry.button.dwData : info->lParam;
                // The width is the laid-out one, so a hidden button reports 0.
                info->cx = info->dwMask & TBIF_SIZE ? static_cast<WORD>(entry.rect.right - entry.rect.left) : info->cx;
                if ((info->dwMask & TBIF_TEXT) && info->pszText != nullptr && info->cchText > 0)
                {
                    // Buttons carry no text here, so any requested text comes back empty.
                    info->pszText[0] = '\0';
                }
                return index;
            }
            if (info->dwMask & TBIF_COMMAND)
            {
                entry.button.idCommand = info->idCommand;
            }
            if (info->dwMask & TBIF_IMAGE)
            {
                entry.button.iBitmap = info->iImage;
            }
            if (info->dwMask & TBIF_STATE)
            {
                entry.button.fsState = info->fsState;
            }
            if (info->dwMask & TBIF_STYLE)
            {
                entry.button.fsStyle = info->fsStyle;
            }
            if (info->dwMask & TBIF_LPARAM)
            {
                entry.button.dwData = info->lParam;
            }
            // Size and text in the mask are not applied. The bar is always laid out again, since a
            // new state or style may hide a button or turn it into a separator.
            Layout(hwnd, *data);
            return TRUE;
        }
        case TB_SETCMDID:
            if (wParam >= data->buttons.size())
            {
                return FALSE;
            }
            // Indexed by position. The tips are rebuilt because each tool's id is its button's
            // command.
            data->buttons[wParam].button.idCommand = static_cast<int>(lParam);
            SyncToolTips(hwnd, *data);
            return TRUE;
        case TB_CHANGEBITMAP:
        {
            int index = IndexOf(*data, wParam);
            if (index < 0)
            {
                return FALSE;
            }
            // Only the picture changes, and that never moves a rectangle, so a repaint is enough.
            data->buttons[static_cast<size_t>(index)].button.iBitmap = LOWORD(lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case TB_GETBITMAP:
        {
            int index = IndexOf(*data, wParam);
            return index < 0 ? -1 : data->buttons[static_cast<size_t>(index)].button.iBitmap;
        }
        case TB_GETTOOLTIPS:
            return reinterpret_cast<LRESULT>(data->toolTip);
        case TB_SETTOOLTIPS:
            // The previous tip is neither destroyed nor cleared of its tools. The new one gets a
            // tool for each visible button.
            data->toolTip = reinterpret_cast<HWND>(wParam);
            SyncToolTips(hwnd, *data);
            return 0;
        case TB_SETPARENT:
        {
            // Returns the target that was in use, the parent when none was set. Passing null goes
            // back to the parent.
            HWND old = NotifyWindow(hwnd, *data);
            data->notify = reinterpret_cast<HWND>(wParam);
            return reinterpret_cast<LRESULT>(old);
        }
        case TB_AUTOSIZE:
            AutoSize(hwnd, *data);
            return 0;
        // Buttons always lie in one row.
        case TB_SETROWS:
            return 0;
        case TB_GETROWS:
            return 1;
        case TB_SETINDENT:
            data->indent = static_cast<int>(wParam);
            Layout(hwnd, *data);
            return TRUE;
        case TB_SETSTYLE:
            // The whole style is replaced. The bar is not laid out or resized again.
            SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(lParam));
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TB_GETSTYLE:
            return StyleOf(hwnd);
        case TB_SETEXTENDEDSTYLE:
        {
            DWORD old = data->extendedStyle;
            data->extendedStyle = static_cast<DWORD>(lParam);
            return old;
        }
        case TB_GETEXTENDEDSTYLE:
            return data->extendedStyle;
        case TB_HITTEST:
        {
            auto* point = reinterpret_cast<const POINT*>(lParam);
            // Returns the index of the button under the point, or -1 for a separator, a gap or a
            // null point.
            return point ? ButtonAt(*data, *point) : -1;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        {
            // The coordinates are signed 16-bit values, so points left of or above the window come
            // out negative. A double click acts as a second press.
            POINT point = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            int index = ButtonAt(*data, point);
            if (index >= 0 && Clickable(data->buttons[static_cast<size_t>(index)].button))
            {
                data->pressed = index;
                data->inside = true;
                // With capture, moves and the release still arrive when the pointer leaves the
                // bar.
                SetCapture(hwnd);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (data->pressed >= 0)
            {
                POINT point = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
                data->inside = ButtonAt(*data, point) == data->pressed;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_LBUTTONUP:
            if (data->pressed >= 0)
            {
                int index = data->pressed;
                bool inside = data->inside;
                // The press is cleared before the capture goes, so WM_CAPTURECHANGED finds nothing
                // to cancel. Click sends the command only when the release comes over the pressed
                // button.
                data->pressed = -1;
                ReleaseCapture();
                InvalidateRect(hwnd, nullptr, TRUE);
                if (inside)
                {
                    Click(hwnd, index);
                }
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Losing capture another way cancels the press without a command.
            if (data->pressed >= 0)
            {
                data->pressed = -1;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_COMMAND:
        case WM_NOTIFY:
            // Commands of the menus it owns and its tips' requests go on to
            // the parent.
            return SendMessageA(NotifyWindow(hwnd, *data), message, wParam, lParam);
        case WM_ERASEBKGND:
            // Paint fills the whole client area itself, so the background is not erased
            // separately.
            return 1;
        case WM_PAINT:
            Paint(hwnd, *data);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

void RegisterToolBarClass()
{
    WNDCLASSA existing;
    // If a class of this name already exists, it is left as it is.
    if (GetClassInfoA(nullptr, TOOLBARCLASSNAMEA, &existing))
    {
        return;
    }
    WNDCLASSA toolBarClass = {};
    // CS_DBLCLKS lets double clicks reach the press handler as WM_LBUTTONDBLCLK. There is no class
    // brush, because Paint draws the background.
    toolBarClass.style = CS_DBLCLKS | CS_GLOBALCLASS;
    toolBarClass.lpfnWndProc = ToolBarProc;
    toolBarClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    toolBarClass.lpszClassName = TOOLBARCLASSNAMEA;
    RegisterClassA(&toolBarClass);
}

} // namespace win32user

using namespace win32user;

HWND WINAPI CreateToolbarEx(HWND parent, DWORD style, UINT id, int nBitmaps, HINSTANCE hBMInst, UINT_PTR wBMID,
                            LPCTBBUTTON buttons, int numButtons, int dxButton, int dyButton, int dxBitmap,
                            int dyBitmap, UINT structSize)
{
    Locked lock;
    InitCommonControls();
    // The placeholder position and size are replaced by TB_AUTOSIZE at the end. hBMInst also
    // serves as the window's instance.
    HWND hwnd = CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr, style | WS_CHILD, 0, 0, 100, 30, parent,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), hBMInst, nullptr);
    if (hwnd == nullptr)
    {
        return nullptr;
    }
    SendMessageA(hwnd, TB_BUTTONSTRUCTSIZE, structSize, 0);
    // Sizes go in before the bitmap and the buttons. Setting the button size lays the bar out,
    // which at this point is still empty.
    if (dxBitmap > 0 && dyBitmap > 0)
    {
        SendMessageA(hwnd, TB_SETBITMAPSIZE, 0, MAKELONG(dxBitmap, dyBitmap));
    }
    if (dxButton > 0 && dyButton > 0)
    {
        SendMessageA(hwnd, TB_SETBUTTONSIZE, 0, MAKELONG(dxButton, dyButton));
    }
    if (nBitmaps > 0)
    {
        TBADDBITMAP add = {hBMInst, wBMID};
        // If the bitmap cannot be added, the half-built bar is destroyed and null is returned.
        if (SendMessageA(hwnd, TB_ADDBITMAP, static_cast<WPARAM>(nBitmaps), reinterpret_cast<LPARAM>(&add)) < 0)
        {
            DestroyWindow(hwnd);
            return nullptr;
        }
    }
    if (numButtons > 0 && buttons != nullptr)
    {
        // Adding no buttons still leaves a valid, empty bar.
        SendMessageA(hwnd, TB_ADDBUTTONSA, static_cast<WPARAM>(numButtons), reinterpret_cast<LPARAM>(buttons));
    }
    SendMessageA(hwnd, TB_AUTOSIZE, 0, 0);
    return hwnd;
}
