// The BUTTON class: push buttons, check boxes, radio buttons, group boxes
// and owner-drawn buttons.

#include "user_p.h"

#include <algorithm>

namespace win32user
{

namespace
{

// Per-button state kept with the window. check is written only by BM_SETCHECK. pushed is the
// sunken look that BM_SETSTATE sets. focus follows WM_SETFOCUS and WM_KILLFOCUS.
struct ButtonData : ControlData
{
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    bool focus = false;
    // While set, WM_MOUSEMOVE pushes or releases the face as the pointer enters or leaves, and a
    // Space release does not click.
    bool tracking = false; // the mouse pressed it and holds the capture
    // The handle given with BM_SETIMAGE, handed back as is by BM_GETIMAGE and replaced by the next
    // BM_SETIMAGE.
    HANDLE image = nullptr;
};

// The style is read fresh on each call, so a BM_SETSTYLE change takes effect at once; for example
// BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP gives BS_AUTORADIOBUTTON.
UINT TypeOf(HWND hwnd)
{
    return static_cast<UINT>(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

// Only these types keep a check state; for the others BM_GETCHECK answers BST_UNCHECKED and
// BM_SETCHECK changes nothing.
bool Checkable(UINT type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
           type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// Radio types draw a round box, and BM_SETCHECK moves WS_TABSTOP with their check.
bool Radio(UINT type)
{
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// Types that Paint draws as a raised push face; BS_OWNERDRAW is caught by the owner-draw test
// before this one is asked.
bool PushLike(UINT type)
{
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW || type == BS_PUSHBOX ||
           type == BS_USERBUTTON;
}

// A button the dialog manager presses for Return: the default look goes
// to it while it has the focus.
bool PushButton(UINT type)
{
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// Invalidates without erasing; Paint covers the background itself.
void Redraw(HWND hwnd)
{
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The siblings of a control in its group: from the last WS_GROUP control
// at or before it to the next one after it.
std::vector<HWND> GroupOf(HWND hwnd)
{
    // Walks back through earlier siblings until one has WS_GROUP; with none, the first sibling
    // starts the group.
    HWND first = hwnd;
    while (!(GetWindowLongA(first, GWL_STYLE) & WS_GROUP))
    {
        HWND previous = GetWindow(first, GW_HWNDPREV);
        if (previous == nullptr)
        {
            break;
        }
        first = previous;
    }
    // Then goes forward up to, but not including, the next WS_GROUP sibling. Example: A(WS_GROUP),
    // B, C, D(WS_GROUP) gives A, B, C for C.
    std::vector<HWND> group = {first};
    for (HWND next = GetWindow(first, GW_HWNDNEXT); next != nullptr && !(GetWindowLongA(next, GWL_STYLE) & WS_GROUP);
         next = GetWindow(next, GW_HWNDNEXT))
    {
        group.push_back(next);
    }
    return group;
}

// Shared by the mouse release, the Space release and BM_CLICK: auto types change their check
// through BM_SETCHECK, then the parent gets BN_CLICKED; a group box never notifies.
void Click(HWND hwnd)
{
    ButtonData* data = ControlOf<ButtonData>(hwnd);
    if (data == nullptr)
    {
        return;
    }
    switch (TypeOf(hwnd))
    {
        case BS_AUTOCHECKBOX:
            // BM_SETCHECK keeps a two-state box at 0 or 1, so this toggles between checked and
            // unchecked.
            SendMessageA(hwnd, BM_SETCHECK, data->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
            break;
        case BS_AUTO3STATE:
            // Cycles unchecked, checked, indeterminate: 0 to 1, 1 to 2, 2 to 0.
            SendMessageA(hwnd, BM_SETCHECK, (data->check + 1) % 3, 0);
            break;
        case BS_AUTORADIOBUTTON:
            // The other auto radio buttons of the group that answer DLGC_RADIOBUTTON are unchecked
            // first, then this one is checked, so among them only this one stays checked.
            for (HWND other : GroupOf(hwnd))
            {
                if (other != hwnd && TypeOf(other) == BS_AUTORADIOBUTTON &&
                    SendMessageA(other, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
                {
                    SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
                }
            }
            SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
            break;
        case BS_GROUPBOX:
            return;
        default:
            break;
    }
    Notify(hwnd, BN_CLICKED);
}

// The text is cut to 511 characters and drawn over what the caller painted, grey when disabled;
// the mnemonic underline is hidden while KeyboardCues is false.
void DrawLabel(HWND hwnd, HDC hdc, RECT area, UINT format, bool enabled)
{
    char text[512];
    GetWindowTextA(hwnd, text, sizeof text);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawTextA(hdc, text, -1, &area, format | (KeyboardCues(hwnd) ? 0 : DT_HIDEPREFIX));
}

// Picks one of four looks by type: owner-drawn through WM_DRAWITEM to the parent, a push face, a
// group frame, or a check or radio box with its label. Afterwards the window's hollow holds the
// group box's inside, and an empty rectangle for every other type.
void Paint(HWND hwnd, ButtonData& data)
{
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(hwnd, &paint);
    if (hdc == nullptr)
    {
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    UINT type = TypeOf(hwnd);
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    HGDIOBJ oldFont = SelectObject(hdc, ControlFont(hwnd));
    RECT hollow = {0, 0, 0, 0};
    // The parent draws everything; the state bits tell it pushed, focused and disabled.
    if (type == BS_OWNERDRAW)
    {
        DRAWITEMSTRUCT item = {ODT_BUTTON,
                               static_cast<UINT>(GetDlgCtrlID(hwnd)),
                               0,
                               ODA_DRAWENTIRE,
                               (data.pushed ? static_cast<UINT>(ODS_SELECTED) : 0u) |
                                   (data.focus ? static_cast<UINT>(ODS_FOCUS) : 0u) |
                                   (enabled ? 0u : static_cast<UINT>(ODS_DISABLED)),
                               hwnd,
                               hdc,
                               client,
                               0};
        SendMessageA(GetParent(hwnd), WM_DRAWITEM, static_cast<WPARAM>(item.CtlID), reinterpret_cast<LPARAM>(&item));
    }
    else if (PushLike(type))
    {
        RECT face = client;
        ControlBrush(hwnd, hdc, WM_CTLCOLORBTN);
        // The default button gets a one-pixel frame outside its face, so its face is one pixel
        // smaller on each side.
        if (type == BS_DEFPUSHBUTTON)
        {
            FrameRect(hdc, &face, GetSysColorBrush(COLOR_WINDOWFRAME));
            InflateRect(&face, -1, -1);
        }
        DrawFrameControl(hdc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (data.pushed ? DFCS_PUSHED : 0));
        RECT label = face;
        if (data.pushed)
        {
            // While pushed, the label moves one pixel right and down with the sunken face.
            OffsetRect(&label, 1, 1);
        }
        DrawLabel(hwnd, hdc, label, DT_CENTER | DT_VCENTER | DT_SINGLELINE, enabled);
        if (data.focus)
        {
            // The focus rectangle lies three pixels inside the face.
            InflateRect(&face, -3, -3);
            DrawFocusRect(hdc, &face);
        }
    }
    else if (type == BS_GROUPBOX)
    {
        HBRUSH brush = ControlBrush(hwnd, hdc, WM_CTLCOLORSTATIC);
        FillRect(hdc, &client, brush);
        TEXTMETRICA metrics = {};
        GetTextMetricsA(hdc, &metrics);
        RECT frame = client;
        // The etched frame starts half a text height down, so the caption sits across its top
        // line; with tmHeight 13 the frame's top is 6.
        frame.top += metrics.tmHeight / 2;
        DrawEdge(hdc, &frame, EDGE_ETCHED, BF_RECT);
        char text[256];
        bool caption = GetWindowTextA(hwnd, text, sizeof text) > 0;
        // The controls a group box frames are its siblings, whichever
        // was made first: its inside is theirs and the dialog's.
        RECT inside = {frame.left + 2, caption ? std::max(client.top + metrics.tmHeight, frame.top + 2) : frame.top + 2,
                       frame.right - 2, frame.bottom - 2};
        // With client 0,0,100,50, tmHeight 13 and a caption, inside is {2, max(13, 8) = 13, 98,
        // 48}; a box too small for any inside leaves hollow empty.
        hollow = IsRectEmpty(&inside) ? RECT{0, 0, 0, 0} : inside;
        if (caption)
        {
            RECT label = {client.left + 8, client.top, client.right - 8, client.top + metrics.tmHeight};
            // DT_CALCRECT only measures: label shrinks to the text, starting 8 pixels in. The fill
            // then reaches 2 pixels left and 2 right of it, breaking the frame line, and the text
            // is drawn from the measured left.
            DrawTextA(hdc, text, -1, &label, DT_SINGLELINE | DT_CALCRECT);
            label.right += 4;
            label.left -= 2;
            FillRect(hdc, &label, brush);
            label.left += 2;
            DrawLabel(hwnd, hdc, label, DT_LEFT | DT_SINGLELINE, enabled);
        }
    }
    else
    {
        HBRUSH brush = ControlBrush(hwnd, hdc, WM_CTLCOLORSTATIC);
        FillRect(hdc, &client, brush);
        // A 13-pixel box, centred vertically; with a client height of 20, top is 3 and the box
        // spans 3 to 16. BS_LEFTTEXT puts the box at the right and the text at the left.
        constexpr int kBox = 13;
        bool leftText = (style & BS_LEFTTEXT) != 0;
        int top = (client.bottom - kBox) / 2;
        RECT box = leftText ? RECT{client.right - kBox, top, client.right, top + kBox}
                            : RECT{0, top, kBox, top + kBox};
        // Any check other than unchecked, indeterminate too, draws the box as checked.
        UINT state = (Radio(type) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) |
                     (data.check != BST_UNCHECKED ? DFCS_CHECKED : 0) | (enabled ? 0 : DFCS_INACTIVE);
        DrawFrameControl(hdc, &box, DFC_BUTTON, state);
        RECT label = leftText ? RECT{0, 0, client.right - kBox - 4, client.bottom}
                              : RECT{kBox + 4, 0, client.right, client.bottom};
        DrawLabel(hwnd, hdc, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE, enabled);
        if (data.focus)
        {
            // Round the text, a pixel clear of it, within the control.
            char text[512];
            GetWindowTextA(hwnd, text, sizeof text);
            RECT around = label;
            DrawTextA(hdc, text, -1, &around, DT_CALCRECT | DT_LEFT | DT_SINGLELINE);
            int textHeight = around.bottom - around.top;
            // Centres the measured text in the label area as DT_VCENTER placed it, then adds one
            // pixel round it and clips it to the client area.
            around.top = label.top + (label.bottom - label.top - textHeight) / 2;
            around.bottom = around.top + textHeight;
            InflateRect(&around, 1, 1);
            IntersectRect(&around, &around, &client);
            DrawFocusRect(hdc, &around);
        }
    }
    SelectObject(hdc, oldFont);
    EndPaint(hwnd, &paint);
    // hollow changes only when the button paints, so it follows a resize or a new caption only
    // after the next repaint.
    if (Window* window = Find(hwnd))
    {
        window->hollow = hollow;
    }
}

} // namespace

// All of the button's messages run under Locked. When ControlState gives no state, the message
// goes straight to DefWindowProcA.
LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Locked lock;
    ButtonData* data = ControlState<ButtonData>(hwnd, message);
    if (data == nullptr)
    {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    UINT type = TypeOf(hwnd);
    switch (message)
    {
        // Tells the dialog manager the kind of control: a default or non-default push button, a
        // radio button, or static for a group box; owner-drawn buttons and check boxes answer
        // plain DLGC_BUTTON.
        case WM_GETDLGCODE:
            switch (type)
            {
                case BS_DEFPUSHBUTTON:
                    return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
                case BS_PUSHBUTTON:
                case BS_PUSHBOX:
                case BS_USERBUTTON:
                    return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
                case BS_RADIOBUTTON:
                case BS_AUTORADIOBUTTON:
                    return DLGC_BUTTON | DLGC_RADIOBUTTON;
                case BS_GROUPBOX:
                    return DLGC_STATIC;
                default:
                    return DLGC_BUTTON;
            }
        case BM_GETCHECK:
            return Checkable(type) ? data->check : BST_UNCHECKED;
        case BM_SETCHECK:
            if (Checkable(type))
            {
                UINT check = static_cast<UINT>(wParam);
                // Three-state types clamp to 2 and two-state types map any nonzero value to
                // checked: BM_SETCHECK with 5 gives 2 on BS_3STATE and 1 on BS_CHECKBOX.
                data->check = (type == BS_3STATE || type == BS_AUTO3STATE) ? std::min(check, 2u)
                                                                            : (check != 0 ? BST_CHECKED : 0);
                if (Radio(type))
                {
                    // A radio button is a tab stop while it is the one checked.
                    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
                    SetWindowLongA(hwnd, GWL_STYLE, data->check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
                }
                Redraw(hwnd);
            }
            return 0;
        case BM_GETSTATE:
            // The check in the low bits, with BST_PUSHED and BST_FOCUS added.
            return data->check | (data->pushed ? BST_PUSHED : 0) | (data->focus ? BST_FOCUS : 0);
        case BM_SETSTATE:
            // Only a change repaints, so mouse moves that stay inside the button cause no
            // repainting.
            if (data->pushed != (wParam != 0))
            {
                data->pushed = wParam != 0;
                Redraw(hwnd);
            }
            return 0;
        case BM_SETSTYLE:
        {
            LONG style = GetWindowLongA(hwnd, GWL_STYLE);
            // Only the low word of the style (button type and BS_* flags) is replaced; the WS_*
            // bits stay. A nonzero lParam repaints.
            SetWindowLongA(hwnd, GWL_STYLE, (style & ~0xFFFF) | static_cast<LONG>(wParam & 0xFFFF));
            if (lParam)
            {
                Redraw(hwnd);
            }
            return 0;
        }
        case BM_CLICK:
            // As a click of the mouse: the button takes the focus first.
            if (IsWindowEnabled(hwnd) && type != BS_GROUPBOX)
            {
                // Focus comes first, so the focus notifications and the move of the default look
                // happen before BN_CLICKED.
                SetFocus(hwnd);
                Click(hwnd);
            }
            return 0;
        case BM_GETIMAGE:
            return reinterpret_cast<LRESULT>(data->image);
        case BM_SETIMAGE:
        {
            HANDLE old = data->image;
            data->image = reinterpret_cast<HANDLE>(lParam);
            Redraw(hwnd);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (type == BS_GROUPBOX)
            {
                return 0;
            }
            SetFocus(hwnd);
            // Fetched again because SetFocus sends messages that may destroy the button, leaving
            // the earlier pointer stale.
            if ((data = ControlOf<ButtonData>(hwnd)) == nullptr)
            {
                return 0;
            }
            // The capture brings the release here even when it happens outside the button.
            SetCapture(hwnd);
            data->tracking = true;
            SendMessageA(hwnd, BM_SETSTATE, TRUE, 0);
            return 0;
        case WM_MOUSEMOVE:
            if (data->tracking)
            {
                RECT client;
                GetClientRect(hwnd, &client);
                // Sign-extended, so a point left of or above the button comes out negative and
                // falls outside.
                POINT point = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
                SendMessageA(hwnd, BM_SETSTATE, PtInRect(&client, point), 0);
            }
            return 0;
        case WM_LBUTTONUP:
            if (data->tracking)
            {
                // Read before the release: a release with the pointer outside, so not pushed,
                // cancels the click.
                bool pushed = data->pushed;
                data->tracking = false;
                ReleaseCapture();
                SendMessageA(hwnd, BM_SETSTATE, FALSE, 0);
                if (pushed)
                {
                    Click(hwnd);
                }
            }
            return 0;
        case WM_CAPTURECHANGED:
            // When another window takes the capture during a press, the face is released without a
            // click.
            if (data->tracking)
            {
                data->tracking = false;
                SendMessageA(hwnd, BM_SETSTATE, FALSE, 0);
            }
            return 0;
        case WM_KEYDOWN:
            // Space pushes the face; the release clicks only if the face is still pushed and no
            // mouse press is under way.
            if (wParam == VK_SPACE && type != BS_GROUPBOX)
            {
                SendMessageA(hwnd, BM_SETSTATE, TRUE, 0);
            }
            return 0;
        case WM_KEYUP:
            if (wParam == VK_SPACE && data->pushed && !data->tracking)
            {
                SendMessageA(hwnd, BM_SETSTATE, FALSE, 0);
                Click(hwnd);
            }
            return 0;
        case WM_SETFOCUS:
            data->focus = true;
            Redraw(hwnd);
            if (PushButton(type))
            {
                // For push buttons the default look follows the focus: to this button on gaining
                // it, and to the window named in wParam on losing it.
                DefaultButtonFollowsFocus(GetParent(hwnd), hwnd);
            }
            // Checked again because the calls above may have destroyed the button.
            if (IsWindow(hwnd) && (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY))
            {
                Notify(hwnd, BN_SETFOCUS);
            }
            return 0;
        case WM_KILLFOCUS:
            data->focus = false;
            // Losing the focus cancels a Space press, but not a mouse press, which the capture
            // still tracks.
            if (data->pushed && !data->tracking)
            {
                data->pushed = false;
            }
            Redraw(hwnd);
            if (PushButton(type))
            {
                DefaultButtonFollowsFocus(GetParent(hwnd), reinterpret_cast<HWND>(wParam));
            }
            if (IsWindow(hwnd) && (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY))
            {
                Notify(hwnd, BN_KILLFOCUS);
            }
            return 0;
        case WM_ENABLE:
            Redraw(hwnd);
            return 0;
        case WM_SETTEXT:
        {
            // The default procedure stores the text first; the repaint then shows the new label.
            LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
            Redraw(hwnd);
            return result;
        }
        case WM_ERASEBKGND:
            // Erasing is skipped; Paint, or the owner for owner-drawn buttons, draws the
            // background.
            return 1;
        case WM_PAINT:
            Paint(hwnd, *data);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace win32user
