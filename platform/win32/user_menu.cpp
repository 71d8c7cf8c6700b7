// Menus: menu bars and pop-up menus, their items, tracking, the menu bar
// of a window, and accelerator tables.

#include "kernel_p.h"
#include "standin_resource.h"
#include "user_p.h"
#include "winbase.h"
#include "winerror.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace win32user
{

namespace
{

constexpr int kBarItemPadding = 8;
constexpr int kBarSeparatorWidth = 8;

HMENU NewMenu(bool bar)
{
    State& state = Global();
    state.nextHandle += 4;
    auto handle = reinterpret_cast<HMENU>(state.nextHandle);
    auto menu = std::make_unique<Menu>();
    menu->bar = bar;
    state.menus[handle] = std::move(menu);
    return handle;
}

void Free(HMENU handle)
{
    Menu* menu = FindMenu(handle);
    if (menu == nullptr)
    {
        return;
    }
    std::vector<HMENU> subs;
    for (const MenuItem& item : menu->items)
    {
        if (item.sub != nullptr)
        {
            subs.push_back(item.sub);
        }
    }
    Global().menus.erase(handle);
    for (HMENU sub : subs)
    {
        Free(sub);
    }
}

struct ItemRef
{
    HMENU menu;
    size_t index;
};

// An item by position, or by command anywhere in the menu and its
// sub-menus.
std::optional<ItemRef> Locate(HMENU handle, UINT item, UINT flags)
{
    Menu* menu = FindMenu(handle);
    if (menu == nullptr)
    {
        return std::nullopt;
    }
    if (flags & MF_BYPOSITION)
    {
        if (item >= menu->items.size())
        {
            return std::nullopt;
        }
        return ItemRef{handle, item};
    }
    for (size_t i = 0; i < menu->items.size(); ++i)
    {
        const MenuItem& entry = menu->items[i];
        if (entry.sub == nullptr && !(entry.type & MFT_SEPARATOR) && entry.id == item)
        {
            return ItemRef{handle, i};
        }
    }
    for (size_t i = 0; i < menu->items.size(); ++i)
    {
        HMENU sub = menu->items[i].sub;
        if (sub != nullptr)
        {
            if (std::optional<ItemRef> found = Locate(sub, item, flags))
            {
                return found;
            }
            if (reinterpret_cast<UINT_PTR>(sub) == item)
            {
                return ItemRef{handle, i};
            }
        }
    }
    return std::nullopt;
}

MenuItem& At(const ItemRef& ref)
{
    return FindMenu(ref.menu)->items[ref.index];
}

bool ItemFrom(UINT flags, UINT_PTR idOrPopup, LPCSTR text, MenuItem* item)
{
    *item = MenuItem();
    item->state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    item->type = flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
    if (flags & MF_SEPARATOR)
    {
        item->type |= MFT_SEPARATOR;
        return true;
    }
    if (flags & MF_POPUP)
    {
        item->sub = reinterpret_cast<HMENU>(idOrPopup);
        if (FindMenu(item->sub) == nullptr)
        {
            return false;
        }
    }
    else
    {
        item->id = static_cast<UINT>(idOrPopup);
    }
    if (flags & (MF_BITMAP | MF_OWNERDRAW))
    {
        item->type |= flags & (MF_BITMAP | MF_OWNERDRAW);
        item->data = reinterpret_cast<ULONG_PTR>(text);
    }
    else if (text != nullptr)
    {
        item->text = text;
    }
    return true;
}

HMENU Build(const std::vector<StandInMenuItem>& items, bool bar)
{
    HMENU handle = NewMenu(bar);
    for (const StandInMenuItem& source : items)
    {
        MenuItem item;
        item.text = source.text;
        item.id = source.id;
        if (source.separator)
        {
            item.type = MFT_SEPARATOR;
            item.text.clear();
        }
        item.state = (source.grayed ? MFS_GRAYED : 0) | (source.checked ? MFS_CHECKED : 0);
        if (!source.items.empty())
        {
            item.sub = Build(source.items, false);
            item.id = 0;
        }
        FindMenu(handle)->items.push_back(std::move(item));
    }
    return handle;
}

// The label of an item as drawn: no '&', nothing from the tab on.
std::string Label(const std::string& text, std::string* shortcut = nullptr)
{
    std::string label;
    size_t tab = text.find('\t');
    std::string head = text.substr(0, tab);
    for (size_t i = 0; i < head.size(); ++i)
    {
        if (head[i] == '&' && i + 1 < head.size())
        {
            ++i;
        }
        else if (head[i] == '&')
        {
            continue;
        }
        label += head[i];
    }
    if (shortcut != nullptr)
    {
        *shortcut = tab == std::string::npos ? std::string() : text.substr(tab + 1);
    }
    return label;
}

int TextWidth(HDC hdc, const std::string& text)
{
    SIZE size = {0, 0};
    GetTextExtentPoint32A(hdc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// The boxes of the items of a menu bar.
std::vector<RECT> LayoutBar(const Menu& menu, const RECT& bar)
{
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

std::vector<StandInMenuItemState> Snapshot(const Menu& menu)
{
    std::vector<StandInMenuItemState> items;
    for (const MenuItem& item : menu.items)
    {
        items.push_back({item.text, item.id, item.state, (item.type & MFT_SEPARATOR) != 0, item.sub != nullptr});
    }
    return items;
}

// Whether a command can be chosen in a menu: an enabled command item of it
// or of its sub-menus.
bool Choosable(HMENU menu, UINT command)
{
    std::optional<ItemRef> ref = Locate(menu, command, MF_BYCOMMAND);
    if (!ref)
    {
        return false;
    }
    const MenuItem& item = At(*ref);
    return item.sub == nullptr && !(item.type & MFT_SEPARATOR) && !(item.state & MFS_GRAYED);
}

} // namespace

int Mnemonic(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size() && text[i] != '\t'; ++i)
    {
        if (text[i] == '&')
        {
            if (text[i + 1] != '&')
            {
                return std::tolower(static_cast<unsigned char>(text[i + 1]));
            }
            ++i;
        }
    }
    return 0;
}

namespace
{

// The next item after a row (-1: before the first) whose letter is the
// character, round the menu; -1 for none. How many items have it.
int RowOfLetter(const Menu& menu, WPARAM character, int after, int* count)
{
    const int letter = character < 0x80 ? std::tolower(static_cast<int>(character)) : -1;
    const int size = static_cast<int>(menu.items.size());
    int found = -1;
    *count = 0;
    for (int i = 1; i <= size; ++i)
    {
        const int row = ((after < 0 ? -1 : after) + i + size) % size;
        const MenuItem& item = menu.items[static_cast<size_t>(row)];
        if (!(item.type & MFT_SEPARATOR) && letter > 0 && Mnemonic(item.text) == letter)
        {
            found = *count == 0 ? row : found;
            ++*count;
        }
    }
    return found;
}

// The next item from a row (-1: none yet) in a direction (1 down or right,
// -1 up or left), round the menu, that the keys can select: any but a
// separator, for a greyed item is selected though not chosen. -1 for none.
int NextRow(const Menu& menu, int from, int step)
{
    const int size = static_cast<int>(menu.items.size());
    int row = from < 0 || from >= size ? (step > 0 ? -1 : size) : from;
    for (int tries = 0; tries < size; ++tries)
    {
        row = (row + step + size) % size;
        if (!(menu.items[static_cast<size_t>(row)].type & MFT_SEPARATOR))
        {
            return row;
        }
    }
    return -1;
}

// Tells the owner which item of a menu is selected, as WM_MENUSELECT.
void SendMenuSelect(HWND owner, HMENU handle, int row, bool byMouse)
{
    Menu* menu = FindMenu(handle);
    if (menu == nullptr || row < 0 || static_cast<size_t>(row) >= menu->items.size())
    {
        return;
    }
    const MenuItem& item = menu->items[static_cast<size_t>(row)];
    UINT flags = (item.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) | MF_HILITE |
                 (item.sub != nullptr ? MF_POPUP : 0) | (item.type & MFT_SEPARATOR) | (byMouse ? MF_MOUSESELECT : 0);
    WORD id = static_cast<WORD>(item.sub != nullptr ? static_cast<UINT>(row) : item.id);
    SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(id, static_cast<WORD>(flags)), reinterpret_cast<LPARAM>(handle));
}

// How an open menu ended.
enum class MenuExit
{
    Chosen,   // an item was chosen
    Back,     // Escape, or Left in a sub-menu: the menu it came from again
    Dismiss,  // a click beside it, Alt, F10, no more input: every menu closes
    Previous, // Left in a menu of the bar: the title before drops its menu
    Next,     // Right on an item without a sub-menu: the title after
    Title     // a click on another title of the bar
};
struct MenuOutcome
{
    MenuExit exit = MenuExit::Dismiss;
    UINT chosen = 0;
    int title = -1;       // Title
    bool clicked = false; // Dismiss by a click, at a point of the screen
    POINT at = {0, 0};
};

// Where a menu was dropped from, and how.
struct Dropped
{
    int title = -1;      // the title of the bar it hangs from, itself or through its parents
    bool sub = false;    // from an item of another open menu
    bool byKeys = false; // its first item is selected
};

MenuOutcome RunMenuWindow(HMENU menu, UINT flags, POINT point, HWND owner, const Dropped& dropped);

// The loop of an open menu: its script's steps, then the messages of the
// thread until nothing more can come. The command chosen, or 0.
UINT RunScript(HMENU menu, HWND owner, ScriptSteps& steps)
{
    for (;;)
    {
        if (!steps.empty())
        {
            StandInStep step = std::move(steps.front());
            steps.pop_front();
            switch (step.kind)
            {
                case StandInStep::Kind::Choose:
                    if (Choosable(menu, static_cast<UINT>(step.control)))
                    {
                        return static_cast<UINT>(step.control);
                    }
                    break; // a greyed item stays unchosen, as a click on it does
                case StandInStep::Kind::Cancel:
                case StandInStep::Kind::Escape:
                    return 0;
                case StandInStep::Kind::Call:
                    if (step.call)
                    {
                        Unlocked unlocked;
                        step.call(owner);
                    }
                    break;
                default:
                    ReportScript("a menu step of a kind that menus do not take was skipped");
                    break;
            }
            continue;
        }
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
            {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return 0;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        if (DisplayActive() || WaitForInput(CurrentQueue(), nullptr, 0, 0, false) != Waited::Again)
        {
            return 0;
        }
    }
}


// Drops a menu at a point: WM_INITMENUPOPUP, then its script, or its
// window for the person (headless, a menu dropped by the keys takes the
// keys already given).
MenuOutcome DropMenu(HMENU menu, UINT flags, POINT point, HWND owner, const Dropped& dropped)
{
    if (!(flags & TPM_NONOTIFY))
    {
        SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                     MAKELPARAM(static_cast<WORD>(dropped.title >= 0 ? dropped.title : 0), FALSE));
    }
    Menu* open = FindMenu(menu);
    if (open == nullptr)
    {
        return {};
    }
    State& state = Global();
    state.trackedMenus.push_back({menu, Snapshot(*open), point, owner, flags, 0});
    size_t record = state.trackedMenus.size() - 1;
    MenuOutcome outcome;
    ScriptSteps steps;
    if (TakeMenuScript(&steps))
    {
        outcome.chosen = RunScript(menu, owner, steps);
        outcome.exit = outcome.chosen != 0 ? MenuExit::Chosen : MenuExit::Dismiss;
        if (!steps.empty())
        {
            ReportScript(std::to_string(steps.size()) + " menu step(s) left unused when the menu closed");
        }
    }
    else if (PersonAnswers() || (dropped.byKeys && !DisplayActive()))
    {
        outcome = RunMenuWindow(menu, flags, point, owner, dropped);
    }
    else if (StepsPending())
    {
        ReportScript("a menu was opened without a script");
    }
    Global().trackedMenus[record].chosen = outcome.exit == MenuExit::Chosen ? outcome.chosen : 0;
    return outcome;
}

// Opens a pop-up menu of TrackPopupMenu and returns the command chosen, or 0.
UINT RunMenu(HMENU menu, UINT flags, POINT point, HWND owner)
{
    SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
    MenuOutcome outcome = DropMenu(menu, flags, point, owner, {});
    SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
    return outcome.exit == MenuExit::Chosen ? outcome.chosen : 0;
}

// The boxes of the titles of a window's menu bar on the screen; none
// without a bar.
std::vector<RECT> TitleBoxes(HWND hwnd)
{
    Window* window = Find(hwnd);
    Menu* menu = window != nullptr && window->menu != nullptr ? FindMenu(window->menu) : nullptr;
    if (menu == nullptr)
    {
        return {};
    }
    RECT bounds;
    GetWindowRect(hwnd, &bounds);
    std::vector<RECT> boxes = LayoutBar(*menu, LayoutNonClient(*window).menuBar);
    for (RECT& box : boxes)
    {
        OffsetRect(&box, bounds.left, bounds.top);
    }
    return boxes;
}

// The title of a window's menu bar at a point of the screen; -1 for none.
int TitleAt(HWND hwnd, POINT screen)
{
    std::vector<RECT> boxes = TitleBoxes(hwnd);
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        if (PtInRect(&boxes[i], screen))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The window of an open menu on a display.
constexpr int kItemHeight = 19;
constexpr int kSeparatorHeight = 8;
constexpr int kMenuMargin = 2;

struct MenuWindowData : ControlData
{
    HMENU menu = nullptr;
    UINT flags = 0;
    HWND owner = nullptr;
    Dropped dropped;
    int hot = -1;
    bool pressed = false; // a button went down while it was open
    bool done = false;
    MenuOutcome outcome;
};

std::vector<RECT> LayoutPopup(const Menu& menu, int width)
{
    std::vector<RECT> rows;
    int y = kMenuMargin;
    for (const MenuItem& item : menu.items)
    {
        int height = (item.type & MFT_SEPARATOR) ? kSeparatorHeight : kItemHeight;
        rows.push_back({kMenuMargin, y, width - kMenuMargin, y + height});
        y += height;
    }
    return rows;
}

SIZE PopupSize(const Menu& menu)
{
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    int width = 80;
    int height = 2 * kMenuMargin;
    for (const MenuItem& item : menu.items)
    {
        std::string shortcut;
        std::string label = Label(item.text, &shortcut);
        width = std::max(width, TextWidth(hdc, label) + TextWidth(hdc, shortcut) + 56);
        height += (item.type & MFT_SEPARATOR) ? kSeparatorHeight : kItemHeight;
    }
    SelectObject(hdc, old);
    DeleteDC(hdc);
    return {width + 2, height + 2};
}

int RowAt(HWND hwnd, const MenuWindowData& data, POINT point)
{
    Menu* menu = FindMenu(data.menu);
    RECT client;
    GetClientRect(hwnd, &client);
    if (menu == nullptr || !PtInRect(&client, point))
    {
        return -1;
    }
    std::vector<RECT> rows = LayoutPopup(*menu, client.right);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (PtInRect(&rows[i], point))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Selects an item of an open menu (-1: none) and tells the owner.
void Select(HWND hwnd, MenuWindowData& data, int row, bool byMouse)
{
    if (row == data.hot)
    {
        return;
    }
    data.hot = row;
    InvalidateRect(hwnd, nullptr, FALSE);
    SendMenuSelect(data.owner, data.menu, row, byMouse);
}

void End(MenuWindowData& data, const MenuOutcome& outcome)
{
    data.outcome = outcome;
    data.done = true;
}

// Chooses an item of an open menu, or drops its sub-menu beside it; a
// separator or a greyed item stays unchosen.
void Pick(HWND hwnd, MenuWindowData& data, int row, bool byKeys)
{
    Menu* menu = FindMenu(data.menu);
    if (menu == nullptr || row < 0 || static_cast<size_t>(row) >= menu->items.size())
    {
        return;
    }
    MenuItem item = menu->items[static_cast<size_t>(row)];
    if ((item.type & MFT_SEPARATOR) || (item.state & MFS_GRAYED))
    {
        return;
    }
    if (item.sub == nullptr)
    {
        End(data, {MenuExit::Chosen, item.id});
        return;
    }
    RECT window;
    GetWindowRect(hwnd, &window);
    std::vector<RECT> rows = LayoutPopup(*menu, window.right - window.left);
    SendMessageA(data.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(item.sub), MAKELPARAM(row, FALSE));
    MenuOutcome inner = RunMenuWindow(item.sub, data.flags, {window.right, window.top + rows[static_cast<size_t>(row)].top},
                                      data.owner, {data.dropped.title, true, byKeys});
    MenuWindowData* again = ControlOf<MenuWindowData>(hwnd);
    if (again == nullptr)
    {
        return;
    }
    SetCapture(hwnd);
    if (inner.exit == MenuExit::Back)
    {
        return;
    }
    if (inner.exit == MenuExit::Dismiss && inner.clicked && PtInRect(&window, inner.at))
    {
        // The press that closed the sub-menu was on this one: its release
        // chooses here.
        again->pressed = true;
        return;
    }
    End(*again, inner);
}

// A key pressed in an open menu; false for one that is no move of the
// menu's (a letter, which comes back as a character).
bool MenuKey(HWND hwnd, MenuWindowData& data, WPARAM key)
{
    Menu* menu = FindMenu(data.menu);
    if (menu == nullptr)
    {
        End(data, {});
        return true;
    }
    const bool fromBar = data.dropped.title >= 0;
    switch (key)
    {
        case VK_ESCAPE:
            End(data, {MenuExit::Back});
            return true;
        case VK_MENU:
        case VK_F10:
            End(data, {});
            return true;
        case VK_LEFT:
            if (data.dropped.sub)
            {
                End(data, {MenuExit::Back});
            }
            else if (fromBar)
            {
                End(data, {MenuExit::Previous});
            }
            return true;
        case VK_RIGHT:
            if (data.hot >= 0 && menu->items[static_cast<size_t>(data.hot)].sub != nullptr &&
                !(menu->items[static_cast<size_t>(data.hot)].state & MFS_GRAYED))
            {
                Pick(hwnd, data, data.hot, true);
            }
            else if (fromBar)
            {
                End(data, {MenuExit::Next});
            }
            return true;
        case VK_UP:
        case VK_DOWN:
            Select(hwnd, data, NextRow(*menu, data.hot, key == VK_DOWN ? 1 : -1), false);
            return true;
        case VK_HOME:
        case VK_END:
            Select(hwnd, data, NextRow(*menu, -1, key == VK_HOME ? 1 : -1), false);
            return true;
        case VK_RETURN:
            Pick(hwnd, data, data.hot, true);
            return true;
        default:
            return false;
    }
}

// A character typed in an open menu: the item of that letter is chosen (or
// its sub-menu dropped); where several have it, the next is selected. For a
// letter no item has, the owner may answer WM_MENUCHAR.
void MenuCharacter(HWND hwnd, MenuWindowData& data, WPARAM character)
{
    Menu* menu = FindMenu(data.menu);
    if (menu == nullptr)
    {
        return;
    }
    int count = 0;
    int row = RowOfLetter(*menu, character, data.hot, &count);
    if (count == 0)
    {
        LRESULT answer = SendMessageA(data.owner, WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(character), MF_POPUP),
                                      reinterpret_cast<LPARAM>(data.menu));
        MenuWindowData* again = ControlOf<MenuWindowData>(hwnd);
        if (again == nullptr)
        {
            return;
        }
        switch (HIWORD(answer))
        {
            case MNC_EXECUTE:
                Select(hwnd, *again, LOWORD(answer), false);
                Pick(hwnd, *again, LOWORD(answer), true);
                return;
            case MNC_SELECT:
                Select(hwnd, *again, LOWORD(answer), false);
                return;
            case MNC_CLOSE:
                End(*again, {});
                return;
            default:
                MessageBeep(0);
                return;
        }
    }
    Select(hwnd, data, row, false);
    if (count == 1)
    {
        if (MenuWindowData* again = ControlOf<MenuWindowData>(hwnd))
        {
            Pick(hwnd, *again, row, true);
        }
    }
}

void PaintPopup(HWND hwnd, const MenuWindowData& data)
{
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(hwnd, &paint);
    Menu* menu = FindMenu(data.menu);
    if (hdc == nullptr || menu == nullptr)
    {
        if (hdc != nullptr)
        {
            EndPaint(hwnd, &paint);
        }
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, GetSysColorBrush(COLOR_MENU));
    HGDIOBJ oldFont = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(hdc, TRANSPARENT);
    std::vector<RECT> rows = LayoutPopup(*menu, client.right);
    const UINT underlines = KeyboardCues(data.owner) ? 0 : DT_HIDEPREFIX;
    for (size_t i = 0; i < menu->items.size(); ++i)
    {
        const MenuItem& item = menu->items[i];
        RECT row = rows[i];
        if (item.type & MFT_SEPARATOR)
        {
            RECT line = {row.left + 2, (row.top + row.bottom) / 2 - 1, row.right - 2, (row.top + row.bottom) / 2 + 1};
            DrawEdge(hdc, &line, EDGE_ETCHED, BF_TOP);
            continue;
        }
        // A greyed item is selected as any other, and keeps its grey.
        bool hot = static_cast<int>(i) == data.hot;
        if (hot)
        {
            FillRect(hdc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        SetTextColor(hdc, GetSysColor((item.state & MF_GRAYED) ? COLOR_GRAYTEXT
                                      : hot                     ? COLOR_HIGHLIGHTTEXT
                                                                : COLOR_MENUTEXT));
        std::string shortcut;
        std::string label = item.text.substr(0, item.text.find('\t'));
        Label(item.text, &shortcut);
        RECT text = {row.left + 18, row.top, row.right - 12, row.bottom};
        DrawTextA(hdc, label.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | underlines);
        DrawTextA(hdc, shortcut.c_str(), -1, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (item.state & MF_CHECKED)
        {
            RECT mark = {row.left + 3, row.top + 3, row.left + 16, row.bottom - 3};
            DrawTextA(hdc, "v", 1, &mark, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        if (item.sub != nullptr)
        {
            RECT arrow = {row.right - 12, row.top, row.right, row.bottom};
            DrawTextA(hdc, ">", 1, &arrow, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    SelectObject(hdc, oldFont);
    EndPaint(hwnd, &paint);
}

LRESULT CALLBACK MenuWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Locked lock;
    MenuWindowData* data = ControlState<MenuWindowData>(hwnd, message);
    if (data == nullptr)
    {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    POINT point = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    switch (message)
    {
        case WM_PAINT:
            PaintPopup(hwnd, *data);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE:
        {
            // Off the menu, an item the keys selected stays selected.
            int hot = RowAt(hwnd, *data, point);
            if (hot >= 0 || data->pressed)
            {
                Select(hwnd, *data, hot, true);
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            if (RowAt(hwnd, *data, point) < 0)
            {
                // A click beside the menu closes it; on another title of
                // the bar it drops that title's menu.
                POINT screen = point;
                ClientToScreen(hwnd, &screen);
                int title = data->dropped.title >= 0 ? TitleAt(data->owner, screen) : -1;
                if (title >= 0 && title != data->dropped.title)
                {
                    End(*data, {MenuExit::Title, 0, title});
                }
                else
                {
                    End(*data, {MenuExit::Dismiss, 0, -1, true, screen});
                }
            }
            data->pressed = true;
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            if (data->pressed && (message == WM_LBUTTONUP || (data->flags & TPM_RIGHTBUTTON)))
            {
                Pick(hwnd, *data, RowAt(hwnd, *data, point), false);
            }
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// Shows a menu as a window of its own and waits for the person.
MenuOutcome RunMenuWindow(HMENU menu, UINT flags, POINT point, HWND owner, const Dropped& dropped)
{
    static const bool registered = []
    {
        WNDCLASSA menuClass = {};
        menuClass.style = CS_SAVEBITS;
        menuClass.lpfnWndProc = MenuWindowProc;
        menuClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        menuClass.lpszClassName = "#32768";
        return RegisterClassA(&menuClass) != 0;
    }();
    Menu* open = FindMenu(menu);
    if (!registered || open == nullptr)
    {
        return {};
    }
    SIZE size = PopupSize(*open);
    int x = (flags & TPM_RIGHTALIGN) ? point.x - size.cx : (flags & TPM_CENTERALIGN) ? point.x - size.cx / 2 : point.x;
    int y = (flags & TPM_BOTTOMALIGN) ? point.y - size.cy : (flags & TPM_VCENTERALIGN) ? point.y - size.cy / 2 : point.y;
    x = std::clamp(x, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - size.cx));
    y = std::clamp(y, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - size.cy));
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "#32768", "", WS_POPUP | WS_BORDER, x, y, size.cx,
                                size.cy, owner, nullptr, nullptr, nullptr);
    MenuWindowData* data = ControlOf<MenuWindowData>(hwnd);
    if (data == nullptr)
    {
        return {};
    }
    data->menu = menu;
    data->flags = flags;
    data->owner = owner;
    data->dropped = dropped;
    if (dropped.byKeys)
    {
        Select(hwnd, *data, NextRow(*open, -1, 1), false);
    }
    ShowWindow(hwnd, SW_SHOWNA);
    SetCapture(hwnd);
    ThreadQueue& self = CurrentQueue();
    for (;;)
    {
        data = ControlOf<MenuWindowData>(hwnd);
        if (data == nullptr || data->done || GetCapture() != hwnd)
        {
            break;
        }
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
            {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            // The keyboard works the menu while it is open.
            if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
            {
                if (!MenuKey(hwnd, *data, msg.wParam))
                {
                    TranslateMessage(&msg);
                }
                continue;
            }
            if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR)
            {
                MenuCharacter(hwnd, *data, msg.wParam);
                continue;
            }
            if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP)
            {
                continue;
            }
            DispatchMessageA(&msg);
            continue;
        }
        if (WaitForInput(self, nullptr, 0, 0, false) != Waited::Again)
        {
            break;
        }
    }
    data = ControlOf<MenuWindowData>(hwnd);
    MenuOutcome outcome = data != nullptr && data->done ? data->outcome : MenuOutcome();
    if (GetCapture() == hwnd)
    {
        ReleaseCapture();
    }
    Destroy(hwnd);
    return outcome;
}

// Works a window's menu bar from a title: the menus drop from the titles in
// turn, and between them the bar stays with a title selected for the keys,
// until a command is chosen or the person leaves the bar. The messages are
// those of a click on the bar.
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
    for (bool done = false; !done;)
    {
        Menu* menu = FindMenu(bar);
        if (menu == nullptr || title < 0 || static_cast<size_t>(title) >= menu->items.size())
        {
            break;
        }
        menu->hot = title;
        const MenuItem item = menu->items[static_cast<size_t>(title)];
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
            std::vector<RECT> boxes = TitleBoxes(hwnd);
            POINT below = {boxes[static_cast<size_t>(title)].left, boxes[static_cast<size_t>(title)].bottom};
            MenuOutcome outcome = DropMenu(item.sub, TPM_LEFTBUTTON, below, hwnd, {title, false, byKeys});
            menu = FindMenu(bar);
            switch (outcome.exit)
            {
                case MenuExit::Chosen:
                    chosen = outcome.chosen;
                    done = true;
                    break;
                case MenuExit::Back:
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
            done = WaitForInput(self, nullptr, 0, 0, false) != Waited::Again;
            continue;
        }
        switch (msg.message)
        {
            case WM_QUIT:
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
                        done = !open;
                        open = false;
                        break;
                    case VK_MENU:
                    case VK_F10:
                        done = true;
                        break;
                    default:
                        TranslateMessage(&msg);
                        break;
                }
                break;
            case WM_CHAR:
            case WM_SYSCHAR:
            {
                int count = 0;
                int found = RowOfLetter(*menu, msg.wParam, title, &count);
                if (count == 0)
                {
                    LRESULT answer = SendMessageA(hwnd, WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(msg.wParam), 0),
                                                  reinterpret_cast<LPARAM>(bar));
                    found = HIWORD(answer) == MNC_EXECUTE || HIWORD(answer) == MNC_SELECT ? LOWORD(answer) : -1;
                    done = HIWORD(answer) == MNC_CLOSE;
                    if (found < 0 && !done)
                    {
                        MessageBeep(0);
                    }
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
                DispatchMessageA(&msg);
                break;
        }
    }
    if (Menu* menu = FindMenu(bar))
    {
        menu->hot = -1;
    }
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

} // namespace

Menu* FindMenu(HMENU menu)
{
    auto& menus = Global().menus;
    auto found = menus.find(menu);
    return found == menus.end() ? nullptr : found->second.get();
}

int MenuBarHeight(HWND)
{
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
    UINT underlines = DT_HIDEPREFIX;
    for (const auto& [hwnd, window] : Global().windows)
    {
        if (window->menu == handle && !(window->style & WS_CHILD) && window->keyboardCues)
        {
            underlines = 0;
        }
    }
    HGDIOBJ oldFont = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    int oldMode = SetBkMode(hdc, TRANSPARENT);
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
        bool grayed = !active || (item.state & MF_GRAYED);
        SetTextColor(hdc, GetSysColor(grayed ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        DrawTextA(hdc, item.text.substr(0, item.text.find('\t')).c_str(), -1, &box,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | underlines);
    }
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
}

void MenuBarClick(HWND hwnd, POINT screen)
{
    int title = TitleAt(hwnd, screen);
    Window* window = Find(hwnd);
    if (title < 0 || window == nullptr || (FindMenu(window->menu)->items[static_cast<size_t>(title)].type & MFT_SEPARATOR))
    {
        return;
    }
    TrackBar(hwnd, title, true, false);
}

void MenuKeys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Alt or F10 went down with no other key since: its release selects
    // the bar.
    static bool menuKeyAlone = false;
    switch (message)
    {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (!(lParam & (1 << 30)))
            {
                menuKeyAlone = message == WM_SYSKEYDOWN &&
                               (wParam == VK_MENU || (wParam == VK_F10 && GetKeyState(VK_SHIFT) >= 0));
            }
            if (menuKeyAlone)
            {
                SendMessageA(hwnd, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL), 0);
            }
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if ((wParam == VK_MENU || wParam == VK_F10) && menuKeyAlone)
            {
                menuKeyAlone = false;
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
            }
            break;
        case WM_SYSCHAR:
            // Alt and a letter; Alt and Space would be the window menu,
            // which these windows have not.
            if ((lParam & (1 << 29)) && wParam > ' ')
            {
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
            }
            break;
        default:
            break;
    }
}

bool KeyboardCues(HWND hwnd)
{
    Window* root = Find(GetAncestor(hwnd, GA_ROOT));
    return root != nullptr && root->keyboardCues;
}

LRESULT KeyboardCueState(HWND hwnd, UINT message, WPARAM wParam)
{
    Window* root = Find(GetAncestor(hwnd, GA_ROOT));
    if (root == nullptr)
    {
        return 0;
    }
    if (message == WM_QUERYUISTATE)
    {
        return root->keyboardCues ? 0 : UISF_HIDEACCEL;
    }
    // Only the underlines change here; the whole tree shows them or not.
    const bool shown = LOWORD(wParam) != UIS_SET;
    if ((HIWORD(wParam) & UISF_HIDEACCEL) && shown != root->keyboardCues)
    {
        root->keyboardCues = shown;
        RedrawWindow(root->handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    return 0;
}

void KeyMenu(HWND hwnd, LPARAM letter)
{
    HWND root = GetAncestor(hwnd, GA_ROOT);
    Window* window = Find(root);
    Menu* bar = window != nullptr && window->menu != nullptr ? FindMenu(window->menu) : nullptr;
    if (bar == nullptr || bar->hot >= 0)
    {
        if (letter != 0)
        {
            MessageBeep(0);
        }
        return;
    }
    if (letter == 0)
    {
        TrackBar(root, NextRow(*bar, -1, 1), false, true);
        return;
    }
    int count = 0;
    int title = RowOfLetter(*bar, static_cast<WPARAM>(letter), -1, &count);
    if (count == 0)
    {
        LRESULT answer = SendMessageA(root, WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(letter), 0),
                                      reinterpret_cast<LPARAM>(window->menu));
        if (HIWORD(answer) != MNC_EXECUTE && HIWORD(answer) != MNC_SELECT)
        {
            if (HIWORD(answer) != MNC_CLOSE)
            {
                MessageBeep(0);
            }
            return;
        }
        title = LOWORD(answer);
        count = HIWORD(answer) == MNC_EXECUTE ? 1 : 2;
    }
    TrackBar(root, title, count == 1, true);
}

} // namespace win32user

using namespace win32user;

HMENU WINAPI CreateMenu()
{
    Locked lock;
    return NewMenu(true);
}

HMENU WINAPI CreatePopupMenu()
{
    Locked lock;
    return NewMenu(false);
}

HMENU WINAPI LoadMenuA(HINSTANCE instance, LPCSTR name)
{
    Locked lock;
    std::vector<StandInMenuItem> items;
    if (!StandInFindMenu(instance, name, &items))
    {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return Build(items, true);
}

BOOL WINAPI DestroyMenu(HMENU menu)
{
    Locked lock;
    if (FindMenu(menu) == nullptr)
    {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    for (auto& [hwnd, window] : Global().windows)
    {
        if (window->menu == menu && !(window->style & WS_CHILD))
        {
            window->menu = nullptr;
        }
    }
    Free(menu);
    return TRUE;
}

BOOL WINAPI IsMenu(HMENU menu)
{
    Locked lock;
    return FindMenu(menu) ? TRUE : FALSE;
}

BOOL WINAPI InsertMenuA(HMENU handle, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
    Locked lock;
    Menu* menu = FindMenu(handle);
    MenuItem item;
    if (menu == nullptr || !ItemFrom(flags, idOrPopup, text, &item))
    {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (position == static_cast<UINT>(-1))
    {
        menu->items.push_back(std::move(item));
        return TRUE;
    }
    std::optional<ItemRef> ref = Locate(handle, position, flags);
    if (!ref)
    {
        // Windows appends when the position lies beyond the end.
        if (!(flags & MF_BYPOSITION))
        {
            return FALSE;
        }
        menu->items.push_back(std::move(item));
        return TRUE;
    }
    auto& items = FindMenu(ref->menu)->items;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(ref->index), std::move(item));
    return TRUE;
}

BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
    Locked lock;
    return InsertMenuA(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, idOrPopup, text);
}

BOOL WINAPI ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
    Locked lock;
    std::optional<ItemRef> ref = Locate(menu, position, flags);
    MenuItem item;
    if (!ref || !ItemFrom(flags, idOrPopup, text, &item))
    {
        return FALSE;
    }
    MenuItem& target = At(*ref);
    // A pop-up replaced by something else goes with it.
    if (target.sub != nullptr && target.sub != item.sub)
    {
        Free(target.sub);
    }
    target = std::move(item);
    return TRUE;
}

BOOL WINAPI RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    Locked lock;
    std::optional<ItemRef> ref = Locate(menu, position, flags);
    if (!ref)
    {
        return FALSE;
    }
    auto& items = FindMenu(ref->menu)->items;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(ref->index));
    return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    Locked lock;
    std::optional<ItemRef> ref = Locate(menu, position, flags);
    if (!ref)
    {
        return FALSE;
    }
    HMENU sub = At(*ref).sub;
    RemoveMenu(ref->menu, static_cast<UINT>(ref->index), MF_BYPOSITION);
    Free(sub);
    return TRUE;
}

BOOL WINAPI InsertMenuItemA(HMENU handle, UINT position, BOOL byPosition, LPCMENUITEMINFOA info)
{
    Locked lock;
    Menu* menu = FindMenu(handle);
    if (menu == nullptr || info == nullptr || info->cbSize != sizeof(MENUITEMINFOA))
    {
        return FALSE;
    }
    HMENU target = handle;
    size_t index = std::min<size_t>(position, menu->items.size());
    if (!byPosition)
    {
        std::optional<ItemRef> ref = Locate(handle, position, MF_BYCOMMAND);
        index = ref ? ref->index : menu->items.size();
        target = ref ? ref->menu : handle;
    }
    auto& items = FindMenu(target)->items;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), MenuItem());
    if (!SetMenuItemInfoA(target, static_cast<UINT>(index), TRUE, info))
    {
        auto& again = FindMenu(target)->items;
        again.erase(again.begin() + static_cast<std::ptrdiff_t>(index));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI GetMenuItemInfoA(HMENU menu, UINT position, BOOL byPosition, LPMENUITEMINFOA info)
{
    Locked lock;
    std::optional<ItemRef> ref = Locate(menu, position, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!ref || info == nullptr || info->cbSize != sizeof(MENUITEMINFOA))
    {
        return FALSE;
    }
    const MenuItem& item = At(*ref);
    if (info->fMask & (MIIM_FTYPE | MIIM_TYPE))
    {
        info->fType = item.type;
    }
    if (info->fMask & MIIM_STATE)
    {
        info->fState = item.state;
    }
    if (info->fMask & MIIM_ID)
    {
        info->wID = item.id;
    }
    if (info->fMask & MIIM_SUBMENU)
    {
        info->hSubMenu = item.sub;
    }
    if (info->fMask & MIIM_DATA)
    {
        info->dwItemData = item.data;
    }
    if (info->fMask & (MIIM_STRING | MIIM_TYPE))
    {
        if (info->dwTypeData != nullptr && info->cch > 0)
        {
            info->cch = win32kernel::CopyCut(item.text, info->dwTypeData, info->cch);
        }
        else
        {
            info->cch = static_cast<UINT>(item.text.size());
        }
    }
    return TRUE;
}

BOOL WINAPI SetMenuItemInfoA(HMENU menu, UINT position, BOOL byPosition, LPCMENUITEMINFOA info)
{
    Locked lock;
    std::optional<ItemRef> ref = Locate(menu, position, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!ref || info == nullptr || info->cbSize != sizeof(MENUITEMINFOA))
    {
        return FALSE;
    }
    if ((info->fMask & MIIM_SUBMENU) && info->hSubMenu != nullptr && FindMenu(info->hSubMenu) == nullptr)
    {
        return FALSE;
    }
    MenuItem& item = At(*ref);
    if (info->fMask & (MIIM_FTYPE | MIIM_TYPE))
    {
        item.type = info->fType;
    }
    if (info->fMask & MIIM_STATE)
    {
        item.state = info->fState;
    }
    if (info->fMask & MIIM_ID)
    {
        item.id = info->wID;
    }
    if (info->fMask & MIIM_SUBMENU)
    {
        item.sub = info->hSubMenu;
    }
    if (info->fMask & MIIM_DATA)
    {
        item.data = info->dwItemData;
    }
    if ((info->fMask & (MIIM_STRING | MIIM_TYPE)) && !(item.type & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)))
    {
        item.text = info->dwTypeData ? info->dwTypeData : "";
    }
    return TRUE;
}

HMENU WINAPI GetSubMenu(HMENU handle, int position)
{
    Locked lock;
    Menu* menu = FindMenu(handle);
    if (menu == nullptr || position < 0 || static_cast<size_t>(position) >= menu->items.size())
    {
        return nullptr;
    }
    return menu->items[static_cast<size_t>(position)].sub;
}

int WINAPI GetMenuItemCount(HMENU handle)
{
    Locked lock;
    Menu* menu = FindMenu(handle);
    return menu ? static_cast<int>(menu->items.size()) : -1;
}

UINT WINAPI GetMenuItemID(HMENU handle, int position)
{
    Locked lock;
    Menu* menu = FindMenu(handle);
    if (menu == nullptr || position < 0 || static_cast<size_t>(position) >= menu->items.size())
    {
        return static_cast<UINT>(-1);
    }
    const MenuItem& item = menu->items[static_cast<size_t>(position)];
    return item.sub ? static_cast<UINT>(-1) : item.id;
}

UINT WINAPI GetMenuState(HMENU menu, UINT position, UINT flags)
{
    Locked lock;
    std::optional<ItemRef> ref = Locate(menu, position, flags);
    if (!ref)
    {
        return static_cast<UINT>(-1);
    }
    const MenuItem& item = At(*ref);
    UINT state = item.state | (item.type & ~static_cast<UINT>(MFT_RADIOCHECK));
    if (item.sub != nullptr)
    {
        Menu* sub = FindMenu(item.sub);
        state = MF_POPUP | (state & 0xFF) | (static_cast<UINT>(sub ? sub->items.size() : 0) << 8);
    }
    return state;
}

int WINAPI GetMenuStringA(HMENU menu, UINT position, LPSTR text, int maxCount, UINT flags)
{
    Locked lock;
    std::optional<ItemRef> ref = Locate(menu, position, flags);
    if (!ref)
    {
        return 0;
    }
    const std::string& label = At(*ref).text;
    if (text == nullptr || maxCount <= 0)
    {
        return static_cast<int>(label.size());
    }
    return static_cast<int>(win32kernel::CopyCut(label, text, static_cast<DWORD>(maxCount)));
}

UINT WINAPI EnableMenuItem(HMENU menu, UINT position, UINT enable)
{
    Locked lock;
    std::optional<ItemRef> ref = Locate(menu, position, enable & MF_BYPOSITION);
    if (!ref)
    {
        return static_cast<UINT>(-1);
    }
    MenuItem& item = At(*ref);
    UINT old = item.state & MFS_GRAYED;
    item.state = (item.state & ~static_cast<UINT>(MFS_GRAYED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD WINAPI CheckMenuItem(HMENU menu, UINT position, UINT check)
{
    Locked lock;
    std::optional<ItemRef> ref = Locate(menu, position, check & MF_BYPOSITION);
    if (!ref)
    {
        return static_cast<DWORD>(-1);
    }
    MenuItem& item = At(*ref);
    DWORD old = item.state & MF_CHECKED;
    item.state = (item.state & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
    return old;
}

BOOL WINAPI CheckMenuRadioItem(HMENU handle, UINT first, UINT last, UINT check, UINT flags)
{
    Locked lock;
    std::optional<ItemRef> from = Locate(handle, first, flags);
    std::optional<ItemRef> to = Locate(handle, last, flags);
    std::optional<ItemRef> chosen = Locate(handle, check, flags);
    if (!from || !to || !chosen || from->menu != to->menu)
    {
        return FALSE;
    }
    auto& items = FindMenu(from->menu)->items;
    for (size_t i = std::min(from->index, to->index); i <= std::max(from->index, to->index); ++i)
    {
        items[i].state &= ~static_cast<UINT>(MF_CHECKED);
    }
    MenuItem& item = At(*chosen);
    item.state |= MF_CHECKED;
    item.type |= MFT_RADIOCHECK;
    return TRUE;
}

BOOL WINAPI SetMenuDefaultItem(HMENU handle, UINT position, UINT byPosition)
{
    Locked lock;
    Menu* menu = FindMenu(handle);
    if (menu == nullptr)
    {
        return FALSE;
    }
    std::optional<ItemRef> ref;
    if (position != static_cast<UINT>(-1))
    {
        ref = Locate(handle, position, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
        if (!ref || ref->menu != handle)
        {
            return FALSE;
        }
    }
    for (MenuItem& item : menu->items)
    {
        item.state &= ~static_cast<UINT>(MFS_DEFAULT);
    }
    if (ref)
    {
        At(*ref).state |= MFS_DEFAULT;
    }
    return TRUE;
}

UINT WINAPI GetMenuDefaultItem(HMENU handle, UINT byPosition, UINT)
{
    Locked lock;
    Menu* menu = FindMenu(handle);
    if (menu == nullptr)
    {
        return static_cast<UINT>(-1);
    }
    for (size_t i = 0; i < menu->items.size(); ++i)
    {
        if (menu->items[i].state & MFS_DEFAULT)
        {
            return byPosition ? static_cast<UINT>(i) : menu->items[i].id;
        }
    }
    return static_cast<UINT>(-1);
}

BOOL WINAPI SetMenu(HWND hwnd, HMENU menu)
{
    Locked lock;
    Window* window = Find(hwnd);
    if (window == nullptr || (window->style & WS_CHILD) || (menu != nullptr && FindMenu(menu) == nullptr))
    {
        return FALSE;
    }
    if (window->menu == menu)
    {
        return TRUE;
    }
    window->menu = menu;
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

HMENU WINAPI GetMenu(HWND hwnd)
{
    Locked lock;
    Window* window = Find(hwnd);
    return window && !(window->style & WS_CHILD) ? window->menu : nullptr;
}

BOOL WINAPI DrawMenuBar(HWND hwnd)
{
    Locked lock;
    Window* window = Find(hwnd);
    return window && !(window->style & WS_CHILD) && window->menu ? TRUE : FALSE;
}

BOOL WINAPI TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS)
{
    Locked lock;
    if (FindMenu(menu) == nullptr || Find(owner) == nullptr)
    {
        SetLastError(FindMenu(menu) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    UINT chosen = RunMenu(menu, flags, {x, y}, owner);
    if (flags & TPM_RETURNCMD)
    {
        return static_cast<BOOL>(chosen);
    }
    if (chosen != 0)
    {
        PostMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    }
    return TRUE;
}

BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL WINAPI EndMenu()
{
    return TRUE;
}

const std::vector<StandInMenuRecord>& StandInTrackedMenus()
{
    Locked lock;
    return Global().trackedMenus;
}

HACCEL WINAPI CreateAcceleratorTableA(LPACCEL entries, int count)
{
    Locked lock;
    if (entries == nullptr || count <= 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    State& state = Global();
    state.nextHandle += 4;
    auto handle = reinterpret_cast<HACCEL>(state.nextHandle);
    state.accelerators[handle].assign(entries, entries + count);
    return handle;
}

HACCEL WINAPI LoadAcceleratorsA(HINSTANCE instance, LPCSTR name)
{
    Locked lock;
    HRSRC resource = FindResourceA(instance, name, RT_ACCELERATOR);
    if (resource == nullptr)
    {
        return nullptr;
    }
    const void* data = LockResource(LoadResource(instance, resource));
    size_t count = SizeofResource(instance, resource) / sizeof(ACCEL);
    if (data == nullptr || count == 0)
    {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    std::vector<ACCEL> entries(count);
    std::memcpy(entries.data(), data, count * sizeof(ACCEL));
    return CreateAcceleratorTableA(entries.data(), static_cast<int>(count));
}

BOOL WINAPI DestroyAcceleratorTable(HACCEL accelerators)
{
    Locked lock;
    return Global().accelerators.erase(accelerators) ? TRUE : FALSE;
}

int WINAPI CopyAcceleratorTableA(HACCEL accelerators, LPACCEL entries, int count)
{
    Locked lock;
    auto found = Global().accelerators.find(accelerators);
    if (found == Global().accelerators.end())
    {
        return 0;
    }
    const std::vector<ACCEL>& table = found->second;
    if (entries == nullptr)
    {
        return static_cast<int>(table.size());
    }
    int copied = std::min(count, static_cast<int>(table.size()));
    std::copy(table.begin(), table.begin() + std::max(copied, 0), entries);
    return std::max(copied, 0);
}

int WINAPI TranslateAcceleratorA(HWND hwnd, HACCEL accelerators, LPMSG msg)
{
    Locked lock;
    auto found = Global().accelerators.find(accelerators);
    if (found == Global().accelerators.end() || msg == nullptr || Find(hwnd) == nullptr)
    {
        return 0;
    }
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key && !character)
    {
        return 0;
    }
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool control = GetKeyState(VK_CONTROL) < 0;
    bool alt = GetKeyState(VK_MENU) < 0;
    std::vector<ACCEL> table = found->second;
    for (const ACCEL& entry : table)
    {
        bool virtualKey = (entry.fVirt & FVIRTKEY) != 0;
        bool matches = false;
        if (virtualKey && key)
        {
            matches = entry.key == msg->wParam && shift == ((entry.fVirt & FSHIFT) != 0) &&
                      control == ((entry.fVirt & FCONTROL) != 0) && alt == ((entry.fVirt & FALT) != 0);
        }
        else if (!virtualKey && character)
        {
            matches = entry.key == msg->wParam && (msg->message == WM_SYSCHAR) == ((entry.fVirt & FALT) != 0);
        }
        if (!matches)
        {
            continue;
        }
        // The window's menu is brought up to date first, as for a click on
        // it; a greyed or disabled item takes the key without a command.
        bool blocked = !IsWindowEnabled(hwnd);
        HMENU menu = GetMenu(hwnd);
        if (menu != nullptr)
        {
            if (std::optional<ItemRef> ref = Locate(menu, entry.cmd, MF_BYCOMMAND))
            {
                SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
                Menu* top = FindMenu(menu);
                for (size_t i = 0; top != nullptr && i < top->items.size(); ++i)
                {
                    HMENU sub = top->items[i].sub;
                    if (sub != nullptr && Locate(sub, entry.cmd, MF_BYCOMMAND))
                    {
                        SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub),
                                     MAKELPARAM(static_cast<WORD>(i), FALSE));
                        break;
                    }
                }
                ref = Locate(menu, entry.cmd, MF_BYCOMMAND);
                blocked = blocked || (ref && (At(*ref).state & MFS_GRAYED));
            }
        }
        if (!blocked)
        {
            SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
        }
        return 1;
    }
    return 0;
}

UINT WINAPI RegisterWindowMessageA(LPCSTR name)
{
    if (name == nullptr || *name == '\0')
    {
        return 0;
    }
    return GlobalAddAtomA(name);
}
