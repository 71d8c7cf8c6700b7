// The menu bar of a window: its titles laid out and drawn, and the menus
// dropped from them in turn while the person works it.

#include "user_menu_p.h"
#include "user_p.h"
#include "wingdi.h"

#include <map>
#include <vector>

namespace win32user
{

namespace
{

// Space on each side of a title's text: a title whose text measures 30 pixels gets a box 46 pixels
// wide.
constexpr int kBarItemPadding = 8;
// Separators take this fixed width on the bar and are never drawn.
constexpr int kBarSeparatorWidth = 8;

// The boxes of the items of a menu bar.
std::vector<RECT> LayoutBar(const Menu& menu, const RECT& bar)
{
    // Titles are measured with the default GUI font, the one PaintMenuBar draws with, and placed
    // left to right from bar.left with no wrapping, so boxes can run past bar.right.
    std::vector<RECT> boxes;
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    int x = bar.left;
    for (const MenuItem& item : menu.items)
    {
        int width = (item.type & MFT_SEPARATOR) ? kBarSeparatorWidth
                                                : TextWidth(hdc, Label(item.text)) + 2 * kBarItemPadding;
        boxes.push_back({x, bar.top, x + width, bar.bottom});
        x += width;
    }
    SelectObject(hdc, old);
    DeleteDC(hdc);
    return boxes;
}

} // namespace

// Boxes come back in screen coordinates: the bar from LayoutNonClient is offset by the window
// rectangle's top-left, so a box at left 4 in a window at x 100 ends up at 104. shown, when given,
// receives the bar itself, or an empty rectangle when the window shows no menu.
std::vector<RECT> TitleBoxes(HWND hwnd, RECT* shown)
{
    Window* window = Find(hwnd);
    Menu* menu = window != nullptr && window->menu != nullptr ? FindMenu(window->menu) : nullptr;
    if (menu == nullptr)
    {
        if (shown != nullptr)
        {
            SetRectEmpty(shown);
        }
        return {};
    }
    RECT bounds;
    GetWindowRect(hwnd, &bounds);
    RECT bar = LayoutNonClient(*window).menuBar;
    std::vector<RECT> boxes = LayoutBar(*menu, bar);
    for (RECT& box : boxes)
    {
        OffsetRect(&box, bounds.left, bounds.top);
    }
    if (shown != nullptr)
    {
        OffsetRect(&bar, bounds.left, bounds.top);
        *shown = bar;
    }
    return boxes;
}

// Returns the index of the title under a screen point, or -1.
int TitleAt(HWND hwnd, POINT screen)
{
    // The titles the window cuts off are not where their boxes reach.
    RECT bar;
    std::vector<RECT> boxes = TitleBoxes(hwnd, &bar);
    for (size_t i = 0; i < boxes.size() && PtInRect(&bar, screen); ++i)
    {
        if (PtInRect(&boxes[i], screen))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Runs menu mode on the window's bar until a command, a dismissal, a click, a quit or another
// active window ends it. title is the selected title, open asks for its menu to be dropped, and
// byKeys marks keyboard use, which lets a closed title stay selected. On the way out the hot mark
// is cleared and the closing messages are sent; only then is a chosen command posted and a stored
// click dispatched.
void TrackBar(HWND hwnd, int title, bool open, bool byKeys)
{
    Window* window = Find(hwnd);
    if (window == nullptr || window->menu == nullptr || FindMenu(window->menu) == nullptr)
    {
        return;
    }
    HMENU bar = window->menu;
    SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    SendMessageA(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    UINT chosen = 0;
    MSG click = {};
    bool clicked = false;
    int named = -1; // the title WM_MENUSELECT last named
    ThreadQueue& self = CurrentQueue();
    // Another window coming forward (another program's) ends menu mode.
    const HWND active = GetActiveWindow();
    for (bool done = false; !done;)
    {
        // The bar is looked up on each pass because messages sent or dispatched in the loop can
        // destroy or change it; a bad title also ends the loop.
        Menu* menu = FindMenu(bar);
        if (menu == nullptr || title < 0 || static_cast<size_t>(title) >= menu->items.size() ||
            GetActiveWindow() != active)
        {
            break;
        }
        menu->hot = title;
        // The item is copied so the drop below does not rely on the items vector staying put.
        const MenuItem item = menu->items[static_cast<size_t>(title)];
        // named keeps WM_MENUSELECT from being sent again for a title already reported.
        if (title != named)
        {
            named = title;
            SendMenuSelect(hwnd, bar, title, !byKeys);
        }
        const bool grayed = (item.state & MFS_GRAYED) != 0;
        if (open && !grayed && item.sub == nullptr)
        {
            chosen = item.id; // a command on the bar itself
            break;
        }
        if (open && !grayed)
        {
            // A bar the window no longer shows (a SetMenu while a menu was
            // open) has no titles to drop from.
            RECT shown;
            std::vector<RECT> boxes = TitleBoxes(hwnd, &shown);
            if (GetMenu(hwnd) != bar || static_cast<size_t>(title) >= boxes.size())
            {
                break;
            }
            const RECT box = boxes[static_cast<size_t>(title)];
            // A title the window cuts off whole drops its menu from the end
            // of the bar, not from where the title would lie on a wider one.
            const bool cutOff = box.left >= shown.right;
            MenuOutcome outcome = DropMenu(item.sub, TPM_LEFTBUTTON | (cutOff ? TPM_RIGHTALIGN : TPM_LEFTALIGN),
                                           {cutOff ? shown.right : box.left, box.bottom}, hwnd,
                                           {title, false, byKeys, box.top});
            // menu is null here if the bar went away during the drop; Previous and Next then give
            // -1, which ends the loop on the next pass.
            menu = FindMenu(bar);
            switch (outcome.exit)
            {
                case MenuExit::Chosen:
                    chosen = outcome.chosen;
                    done = true;
                    break;
                case MenuExit::Back:
                    // Back closes the drop but keeps the title selected for the keys.
                    open = false;
                    byKeys = true;
                    break;
                case MenuExit::Dismiss:
                    done = true;
                    break;
                case MenuExit::Previous:
                case MenuExit::Next:
                    title = menu ? NextRow(*menu, title, outcome.exit == MenuExit::Next ? 1 : -1) : -1;
                    break;
                case MenuExit::Title:
                    title = outcome.title;
                    break;
            }
            continue;
        }
        if (!byKeys)
        {
            break; // a click on a greyed title
        }
        // The bar with a title selected (or a greyed one the arrows came
        // to): the keys move along it.
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            // With no message waiting, the loop waits for input and ends unless the wait says to
            // go round again.
            done = WaitForInput(self, nullptr, 0, 0, false) != Waited::Again;
            continue;
        }
        switch (msg.message)
        {
            case WM_QUIT:
                // The quit is posted again so the caller's own loop still sees it after menu mode
                // ends.
                PostQuitMessage(static_cast<int>(msg.wParam));
                done = true;
                break;
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
                switch (msg.wParam)
                {
                    case VK_LEFT:
                    case VK_RIGHT:
                        title = NextRow(*menu, title, msg.wParam == VK_RIGHT ? 1 : -1);
                        break;
                    case VK_UP:
                    case VK_DOWN:
                    case VK_RETURN:
                        open = true;
                        break;
                    case VK_ESCAPE:
                        // Escape ends menu mode only when no menu is asked to open; on a greyed
                        // title left open it first just clears open.
                        done = !open;
                        open = false;
                        break;
                    case VK_MENU:
                    case VK_F10:
                        done = true;
                        break;
                    default:
                        // Other keys are translated so a letter arrives as a character message
                        // that can pick a title.
                        TranslateMessage(&msg);
                        break;
                }
                break;
            case WM_CHAR:
            case WM_SYSCHAR:
            {
                int count = 0;
                // When RowOfLetter reports a count of 0, the window is asked with WM_MENUCHAR.
                int found = RowOfLetter(*menu, msg.wParam, title, &count);
                if (count == 0)
                {
                    LRESULT answer = SendMessageA(hwnd, WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(msg.wParam), 0),
                                                  reinterpret_cast<LPARAM>(bar));
                    menu = FindMenu(bar);
                    // MNC_EXECUTE and MNC_SELECT count only with an index inside the bar;
                    // MNC_CLOSE ends menu mode, and any other answer beeps.
                    found = (HIWORD(answer) == MNC_EXECUTE || HIWORD(answer) == MNC_SELECT) && menu != nullptr &&
                                    LOWORD(answer) < menu->items.size()
                                ? LOWORD(answer)
                                : -1;
                    done = HIWORD(answer) == MNC_CLOSE;
                    if (found < 0 && !done)
                    {
                        MessageBeep(0);
                    }
                    // MNC_EXECUTE is given a count of 1 so the title opens; MNC_SELECT gets 2, so
                    // the title is only selected.
                    count = HIWORD(answer) == MNC_EXECUTE ? 1 : 2;
                }
                if (found >= 0)
                {
                    title = found;
                    open = count == 1;
                }
                break;
            }
            case WM_KEYUP:
            case WM_SYSKEYUP:
                break;
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDBLCLK:
            case WM_MBUTTONDBLCLK:
            case WM_NCLBUTTONDOWN:
            case WM_NCRBUTTONDOWN:
            case WM_NCMBUTTONDOWN:
            case WM_NCLBUTTONDBLCLK:
                // A click leaves the bar, and then does what it does.
                click = msg;
                clicked = true;
                done = true;
                break;
            default:
                // Other messages go on being dispatched while the bar is tracked.
                DispatchMessageA(&msg);
                break;
        }
    }
    if (Menu* menu = FindMenu(bar))
    {
        menu->hot = -1;
    }
    // A zero menu with 0xFFFF flags tells the window the menu has closed.
    SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageA(hwnd, WM_EXITMENULOOP, FALSE, 0);
    if (chosen != 0)
    {
        PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    }
    if (clicked)
    {
        DispatchMessageA(&click);
    }
}

int MenuBarHeight(HWND)
{
    // The window is not consulted; every bar takes the system menu height.
    return GetSystemMetrics(SM_CYMENU);
}

void PaintMenuBar(HMENU handle, HDC hdc, const RECT& bar, bool active)
{
    FillRect(hdc, &bar, GetSysColorBrush(COLOR_MENU));
    Menu* menu = FindMenu(handle);
    if (menu == nullptr)
    {
        return;
    }
    std::vector<RECT> boxes = LayoutBar(*menu, bar);
    // Access-key underlines stay hidden unless a top-level window showing this menu has keyboard
    // cues turned on.
    UINT underlines = DT_HIDEPREFIX;
    for (const auto& [hwnd, window] : Global().windows)
    {
        if (window->menu == handle && !(window->style & WS_CHILD) && window->keyboardCues)
        {
            underlines = 0;
        }
    }
    // Titles past the bar's end are cut off there, not drawn over the
    // window's border.
    const int saved = SaveDC(hdc);
    IntersectClipRect(hdc, bar.left, bar.top, bar.right, bar.bottom);
    HGDIOBJ oldFont = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    // Titles reuse the boxes from LayoutBar, so painting and hit testing line up.
    for (size_t i = 0; i < menu->items.size(); ++i)
    {
        const MenuItem& item = menu->items[i];
        if (item.type & MFT_SEPARATOR)
        {
            continue;
        }
        RECT box = boxes[i];
        const bool hot = static_cast<int>(i) == menu->hot;
        if (hot)
        {
            FillRect(hdc, &box, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        // Every title is greyed while the window is inactive.
        bool grayed = !active || (item.state & MF_GRAYED);
        SetTextColor(hdc, GetSysColor(grayed ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        // Text from a tab onward is not drawn on the bar.
        DrawTextA(hdc, item.text.substr(0, item.text.find('\t')).c_str(), -1, &box,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | underlines);
    }
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
    RestoreDC(hdc, saved);
}

void MenuBarClick(HWND hwnd, POINT screen)
{
    int title = TitleAt(hwnd, screen);
    Window* window = Find(hwnd);
    // Clicks off the titles or on a separator do nothing; otherwise the title is opened as by the
    // mouse.
    if (title < 0 || window == nullptr || (FindMenu(window->menu)->items[static_cast<size_t>(title)].type & MFT_SEPARATOR))
    {
        return;
    }
    TrackBar(hwnd, title, true, false);
}

} // namespace win32user
