// Pop-up menus: dropped from the bar, from an item or by TrackPopupMenu,
// worked by a step file's script or shown as windows for the person.

#include "user_menu_p.h"
#include "user_p.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

namespace win32user
{

namespace
{

// Copies each item's text, id, state, separator flag and whether it has a sub-menu. DropMenu takes
// it after WM_INITMENUPOPUP, so the record shows the items as the owner left them.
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
    // Locate by command also searches sub-menus, so a script may choose an item deep in a sub-menu
    // without dropping it.
    std::optional<ItemRef> ref = Locate(menu, command, MF_BYCOMMAND);
    if (!ref)
    {
        return false;
    }
    const MenuItem& item = At(*ref);
    // An item that opens a sub-menu, a separator or a greyed item is not choosable; the step is
    // then ignored.
    return item.sub == nullptr && !(item.type & MFT_SEPARATOR) && !(item.state & MFS_GRAYED);
}

} // namespace

// Trims the text at its first tab and drops mnemonic marks. Example: "&Open\tCtrl+O" gives "Open"
// with shortcut "Ctrl+O"; "Save && Quit" gives "Save & Quit"; a trailing lone '&' is dropped; with
// no tab the shortcut is empty.
std::string Label(const std::string& text, std::string* shortcut)
{
    std::string label;
    size_t tab = text.find('\t');
    std::string head = text.substr(0, tab);
    for (size_t i = 0; i < head.size(); ++i)
    {
        // A '&' followed by any character is skipped and that character is kept, which is how "&&"
        // yields one '&'.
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
    // size is zeroed first, so a failed measure counts as width 0.
    GetTextExtentPoint32A(hdc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

int RowOfLetter(const Menu& menu, WPARAM character, int after, int* count)
{
    // Characters at or above 0x80 become -1 and never match, and a zero character is excluded by
    // the letter > 0 test below.
    const int letter = character < 0x80 ? std::tolower(static_cast<int>(character)) : -1;
    const int size = static_cast<int>(menu.items.size());
    int found = -1;
    *count = 0;
    for (int i = 1; i <= size; ++i)
    {
        // The scan starts just after 'after' and wraps, ending on 'after' itself. Example: 4
        // items, after 2, gives rows 3, 0, 1, 2; after -1 gives 0 to 3. An empty menu runs no
        // turn, so there is no modulo by zero.
        const int row = ((after < 0 ? -1 : after) + i + size) % size;
        const MenuItem& item = menu.items[static_cast<size_t>(row)];
        if (!(item.type & MFT_SEPARATOR) && letter > 0 && Mnemonic(item.text) == letter)
        {
            // found keeps the first match in scan order, while count goes on over every match, so
            // the caller can tell one match from several.
            found = *count == 0 ? row : found;
            ++*count;
        }
    }
    return found;
}

int NextRow(const Menu& menu, int from, int step)
{
    const int size = static_cast<int>(menu.items.size());
    // A 'from' outside the menu starts just before its first row when going down, or just past its
    // last when going up. Example: 3 items, from -1, step -1: row starts at 3 and the first step
    // gives 2.
    int row = from < 0 || from >= size ? (step > 0 ? -1 : size) : from;
    // At most size steps are taken: an empty menu or one of separators only gives -1. With every
    // other row a separator, the last step comes back to 'from' itself.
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

void SendMenuSelect(HWND owner, HMENU handle, int row, bool byMouse)
{
    Menu* menu = FindMenu(handle);
    if (menu == nullptr || row < 0 || static_cast<size_t>(row) >= menu->items.size())
    {
        return;
    }
    const MenuItem& item = menu->items[static_cast<size_t>(row)];
    // MF_HILITE is always set; the state's grey, disabled and check bits, MF_POPUP, the separator
    // bit and MF_MOUSESELECT are added as they apply.
    UINT flags = (item.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) | MF_HILITE |
                 (item.sub != nullptr ? MF_POPUP : 0) | (item.type & MFT_SEPARATOR) | (byMouse ? MF_MOUSESELECT : 0);
    // For an item with a sub-menu the low word carries its position, not an id. A row of -1 or out
    // of range returns above without sending, so deselecting tells the owner nothing.
    WORD id = static_cast<WORD>(item.sub != nullptr ? static_cast<UINT>(row) : item.id);
    SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(id, static_cast<WORD>(flags)), reinterpret_cast<LPARAM>(handle));
}

namespace
{

// The loop of an open menu: its script's steps, then the messages of the
// thread until nothing more can come. The command chosen, or 0.
UINT RunScript(HMENU menu, HWND owner, ScriptSteps& steps)
{
    for (;;)
    {
        // Steps all run before any queued message is looked at; the queue is pumped only once the
        // steps are used up.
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
                        // The callback runs inside an Unlocked scope, so it can call the window
                        // functions that take the lock again.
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
                // WM_QUIT is posted again so that the loop outside the menu still ends; the menu
                // closes with nothing chosen.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return 0;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        // With a display, or when WaitForInput reports anything but Again, the menu closes
        // unchosen once its steps and messages are used up.
        if (DisplayActive() || WaitForInput(CurrentQueue(), nullptr, 0, 0, false) != Waited::Again)
        {
            return 0;
        }
    }
}

} // namespace

MenuOutcome DropMenu(HMENU menu, UINT flags, POINT point, HWND owner, const Dropped& dropped)
{
    // With TPM_NONOTIFY the owner gets no WM_INITMENUPOPUP. Its low word is the bar title, or 0
    // for a menu not dropped from the bar.
    if (!(flags & TPM_NONOTIFY))
    {
        SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                     MAKELPARAM(static_cast<WORD>(dropped.title >= 0 ? dropped.title : 0), FALSE));
    }
    Menu* open = FindMenu(menu);
    // An unknown handle returns the default outcome, a Dismiss with nothing chosen.
    if (open == nullptr)
    {
        return {};
    }
    State& state = Global();
    state.trackedMenus.push_back({menu, Snapshot(*open), point, owner, flags, 0});
    // The index is kept rather than a reference, for menus opened while this one runs push onto
    // the same vector and may move it.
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
        // Without a script, a window is shown when a person answers, or when the menu was dropped
        // by keys without a display.
        outcome = RunMenuWindow(menu, flags, point, owner, dropped);
    }
    else if (StepsPending())
    {
        // Otherwise the menu closes at once as a Dismiss; unused steps make this worth reporting.
        ReportScript("a menu was opened without a script");
    }
    // Only a Chosen exit records its command; every other exit records 0.
    Global().trackedMenus[record].chosen = outcome.exit == MenuExit::Chosen ? outcome.chosen : 0;
    return outcome;
}

UINT RunMenu(HMENU menu, UINT flags, POINT point, HWND owner)
{
    // TRUE in wParam of both messages marks the loop as one of TrackPopupMenu. The empty Dropped
    // gives title -1, so no exit moves to a bar title.
    SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
    MenuOutcome outcome = DropMenu(menu, flags, point, owner, {});
    SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
    return outcome.exit == MenuExit::Chosen ? outcome.chosen : 0;
}

namespace
{

// The window of an open menu on a display.
constexpr int kItemHeight = 19;
// Example: items Open, separator, Exit give rows y 2 to 21, 21 to 29 and 29 to 48; PopupSize gives
// height 4 + 19 + 8 + 19 = 50, plus 2 for the border, 52.
constexpr int kSeparatorHeight = 8;
constexpr int kMenuMargin = 2;

// One per menu window, found again through ControlOf on every turn of the loop, since handlers run
// in between can destroy the window.
struct MenuWindowData : ControlData
{
    HMENU menu = nullptr;
    UINT flags = 0;
    HWND owner = nullptr;
    Dropped dropped;
    // The selected row, -1 for none; Select keeps it and repaints.
    int hot = -1;
    bool pressed = false; // a button went down while it was open
    // Set by End; RunMenuWindow's loop stops on seeing it and returns outcome.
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
        // Rows stack with no gap below the top margin, inset by the margin on both sides; their
        // order matches the items, so a row index is an item index.
        rows.push_back({kMenuMargin, y, width - kMenuMargin, y + height});
        y += height;
    }
    return rows;
}

SIZE PopupSize(const Menu& menu)
{
    // A memory DC with the font PaintPopup uses, so the widths measured match the text drawn.
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    int width = 80;
    int height = 2 * kMenuMargin;
    for (const MenuItem& item : menu.items)
    {
        std::string shortcut;
        std::string label = Label(item.text, &shortcut);
        // 56 pixels leave room for the check column, the arrow and the gap between label and
        // shortcut; 80 is the narrowest a menu gets.
        width = std::max(width, TextWidth(hdc, label) + TextWidth(hdc, shortcut) + 56);
        height += (item.type & MFT_SEPARATOR) ? kSeparatorHeight : kItemHeight;
    }
    SelectObject(hdc, old);
    DeleteDC(hdc);
    return {width + 2, height + 2};
}

// The point is in client coordinates; outside the client area or in a margin it gives -1. A
// separator gives its row, which Pick then ignores.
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
    // Reselecting the hot row sends no second WM_MENUSELECT.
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
    // The item is copied, for the nested menu below runs messages that may change or reallocate
    // the menu's items.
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
    // The sub-menu opens against the right edge of this window, level with the item. Example: the
    // third row of the example menu has top 29, so the sub-menu's top is the window's top plus 29.
    std::vector<RECT> rows = LayoutPopup(*menu, window.right - window.left);
    SendMessageA(data.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(item.sub), MAKELPARAM(row, FALSE));
    MenuOutcome inner = RunMenuWindow(item.sub, data.flags, {window.right, window.top + rows[static_cast<size_t>(row)].top},
                                      data.owner, {data.dropped.title, true, byKeys});
    // The nested loop may have destroyed this window, so its data is looked up again.
    MenuWindowData* again = ControlOf<MenuWindowData>(hwnd);
    if (again == nullptr)
    {
        return;
    }
    // The sub-menu held the capture; without taking it back, this menu's loop would end, since it
    // stops once GetCapture is not its window.
    SetCapture(hwnd);
    // Back from the sub-menu leaves this menu open, with its selection as it was.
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
    // Every other exit closes this menu too with the same outcome: a command passes up, and
    // Previous, Next, Title and Dismiss reach the bar.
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
    // A title of -1 marks a pop-up not dropped from the bar, where Left and Right have nowhere to
    // go.
    const bool fromBar = data.dropped.title >= 0;
    switch (key)
    {
        case VK_ESCAPE:
            End(data, {MenuExit::Back});
            return true;
        case VK_MENU:
        case VK_F10:
            // Alt or F10 closes every open menu, as Dismiss does.
            End(data, {});
            return true;
        case VK_LEFT:
            // Left in a top pop-up of TrackPopupMenu does nothing, but the key is still taken.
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
            // Right drops the hot item's sub-menu when it is not greyed; otherwise, on a menu of
            // the bar, it moves on to the next title.
            if (data.hot >= 0 && static_cast<size_t>(data.hot) < menu->items.size() &&
                menu->items[static_cast<size_t>(data.hot)].sub != nullptr &&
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
            // From no selection, Down selects the first selectable row and Up the last.
            Select(hwnd, data, NextRow(*menu, data.hot, key == VK_DOWN ? 1 : -1), false);
            return true;
        case VK_HOME:
        case VK_END:
            Select(hwnd, data, NextRow(*menu, -1, key == VK_HOME ? 1 : -1), false);
            return true;
        case VK_RETURN:
            // With nothing selected, Enter does nothing: Pick rejects row -1.
            Pick(hwnd, data, data.hot, true);
            return true;
        default:
            // Letters and keys not handled above go through TranslateMessage and come back as
            // characters.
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
    // The search starts after the hot row, so typing the same letter again steps through the items
    // that share it.
    int row = RowOfLetter(*menu, character, data.hot, &count);
    if (count == 0)
    {
        LRESULT answer = SendMessageA(data.owner, WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(character), MF_POPUP),
                                      reinterpret_cast<LPARAM>(data.menu));
        // The owner's handler may have closed the menu, so its data is looked up again.
        MenuWindowData* again = ControlOf<MenuWindowData>(hwnd);
        if (again == nullptr)
        {
            return;
        }
        // An item the menu has not is no answer.
        const Menu* now = FindMenu(again->menu);
        const bool inside = now != nullptr && LOWORD(answer) < now->items.size();
        // An answer naming a row the menu has not becomes MNC_IGNORE and beeps; MNC_CLOSE holds
        // whatever its low word.
        switch (inside || HIWORD(answer) == MNC_CLOSE ? HIWORD(answer) : MNC_IGNORE)
        {
            case MNC_EXECUTE:
                // Selecting first sends WM_MENUSELECT before the item is chosen or its sub-menu
                // dropped.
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
    // Example: items "&Save" and "&Send", nothing hot: 's' selects Save; with two matches it stays
    // selected, and 's' again selects Send.
    Select(hwnd, data, row, false);
    if (count == 1)
    {
        // Select may have let the owner destroy the window, hence the fresh lookup before
        // choosing.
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
    // Without keyboard cues on the owner, DT_HIDEPREFIX hides the underlines while '&' still marks
    // the letter.
    const UINT underlines = KeyboardCues(data.owner) ? 0 : DT_HIDEPREFIX;
    for (size_t i = 0; i < menu->items.size(); ++i)
    {
        const MenuItem& item = menu->items[i];
        RECT row = rows[i];
        if (item.type & MFT_SEPARATOR)
        {
            // A band two pixels high in the middle of the separator row, drawn as an etched line
            // along its top.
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
        // The label keeps its '&' so DrawTextA underlines the letter; Label is called only to fill
        // shortcut.
        std::string label = item.text.substr(0, item.text.find('\t'));
        Label(item.text, &shortcut);
        // 18 pixels on the left hold the check mark and 12 on the right the arrow; label and
        // shortcut share the rectangle, left and right aligned.
        RECT text = {row.left + 18, row.top, row.right - 12, row.bottom};
        DrawTextA(hdc, label.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | underlines);
        // DT_NOPREFIX draws a '&' in a shortcut as itself.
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
    // Before the window's data exists, every message goes to DefWindowProcA.
    MenuWindowData* data = ControlState<MenuWindowData>(hwnd, message);
    if (data == nullptr)
    {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // The signed casts keep points left of or above the client area negative, as they come while
    // the window holds the capture.
    POINT point = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    switch (message)
    {
        case WM_PAINT:
            PaintPopup(hwnd, *data);
            return 0;
        case WM_ERASEBKGND:
            // Erasing is left to PaintPopup, which fills the whole client area itself.
            return 1;
        case WM_MOUSEMOVE:
        {
            // Off the menu, an item the keys selected stays selected.
            int hot = RowAt(hwnd, *data, point);
            // Once a button went down, moving off the menu clears the selection too.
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
                // Only a menu of the bar looks for a title under the click; a click on its own
                // title falls to Dismiss.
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
            // Set even on a press that closes the menu, so only a release after a press here
            // chooses, never the release of the click that opened it.
            data->pressed = true;
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            // A right-button release chooses only with TPM_RIGHTBUTTON.
            if (data->pressed && (message == WM_LBUTTONUP || (data->flags & TPM_RIGHTBUTTON)))
            {
                Pick(hwnd, *data, RowAt(hwnd, *data, point), false);
            }
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

MenuOutcome RunMenuWindow(HMENU menu, UINT flags, POINT point, HWND owner, const Dropped& dropped)
{
    // The class is registered once, on the first call; a failure makes every later call return the
    // default outcome.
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
    // Example: TPM_RIGHTALIGN at x 500 with width 120 puts the left edge at 380; TPM_CENTERALIGN
    // at 440.
    int x = (flags & TPM_RIGHTALIGN) ? point.x - size.cx : (flags & TPM_CENTERALIGN) ? point.x - size.cx / 2 : point.x;
    int y = (flags & TPM_BOTTOMALIGN) ? point.y - size.cy : (flags & TPM_VCENTERALIGN) ? point.y - size.cy / 2 : point.y;
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // Example: screen height 768, y 700, height 200: 900 passes 768, and a title top of 680
    // exceeds the 68 pixels left below, so y becomes 480.
    if (dropped.title >= 0 && !dropped.sub && y + size.cy > screenHeight && dropped.titleTop > screenHeight - y)
    {
        // Not room below its title, and more above: it opens upwards
        // rather than over the bar.
        y = dropped.titleTop - size.cy;
    }
    // max(0, ...) keeps the clamp's range valid when the menu is larger than the screen; it is
    // then pinned at 0.
    x = std::clamp(x, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - size.cx));
    y = std::clamp(y, 0, std::max(0, screenHeight - size.cy));
    // WS_EX_NOACTIVATE and SW_SHOWNA leave the owner active, so keys keep arriving in the thread's
    // queue, where this loop takes them.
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
        // Opened by keys, the first selectable row is selected and announced at once.
        Select(hwnd, *data, NextRow(*open, -1, 1), false);
    }
    ShowWindow(hwnd, SW_SHOWNA);
    // The loop runs only while the window holds the capture; losing it closes the menu.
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
                // Key presses are never dispatched to their windows while the menu is open.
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
            // Key releases are swallowed as well.
            if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP)
            {
                continue;
            }
            DispatchMessageA(&msg);
            continue;
        }
        // Without a display, a menu that nothing more can reach closes unchosen.
        if (WaitForInput(self, nullptr, 0, 0, false) != Waited::Again)
        {
            break;
        }
    }
    data = ControlOf<MenuWindowData>(hwnd);
    // An exit without End (lost capture, WM_QUIT, no more input) returns the default outcome, a
    // Dismiss.
    MenuOutcome outcome = data != nullptr && data->done ? data->outcome : MenuOutcome();
    if (GetCapture() == hwnd)
    {
        ReleaseCapture();
    }
    Destroy(hwnd);
    return outcome;
}

} // namespace win32user
