// What the menu files share: the items of a menu found, dropping a menu,
// and working the bar of a window.

#pragma once

#include "user_p.h"

#include <optional>
#include <string>
#include <vector>

namespace win32user
{

struct ItemRef
{
    HMENU menu;
    size_t index;
};

// An item by position, or by command anywhere in the menu and its
// sub-menus.
std::optional<ItemRef> Locate(HMENU handle, UINT item, UINT flags);
MenuItem& At(const ItemRef& ref);

// The label of an item as drawn: no '&', nothing from the tab on.
std::string Label(const std::string& text, std::string* shortcut = nullptr);
int TextWidth(HDC hdc, const std::string& text);

// The next item after a row (-1: before the first) whose letter is the
// character, round the menu; -1 for none. How many items have it.
int RowOfLetter(const Menu& menu, WPARAM character, int after, int* count);
// The next item from a row (-1: none yet) in a direction (1 down or right,
// -1 up or left), round the menu, that the keys can select: any but a
// separator, for a greyed item is selected though not chosen. -1 for none.
int NextRow(const Menu& menu, int from, int step);
// Tells the owner which item of a menu is selected, as WM_MENUSELECT.
void SendMenuSelect(HWND owner, HMENU handle, int row, bool byMouse);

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
    int titleTop = 0;    // of a menu of the bar itself: the top of its title on the screen
};

// Drops a menu at a point: WM_INITMENUPOPUP, then its script, or its
// window for the person (headless, a menu dropped by the keys takes the
// keys already given).
MenuOutcome DropMenu(HMENU menu, UINT flags, POINT point, HWND owner, const Dropped& dropped);
// Shows a menu as a window of its own and waits for the person.
MenuOutcome RunMenuWindow(HMENU menu, UINT flags, POINT point, HWND owner, const Dropped& dropped);
// Opens a pop-up menu of TrackPopupMenu and returns the command chosen, or 0.
UINT RunMenu(HMENU menu, UINT flags, POINT point, HWND owner);

// The boxes of the titles of a window's menu bar on the screen, which
// reach past the bar the window shows (given in shown) where the window is
// too narrow for them; none without a bar.
std::vector<RECT> TitleBoxes(HWND hwnd, RECT* shown = nullptr);
// The title of a window's menu bar at a point of the screen; -1 for none.
int TitleAt(HWND hwnd, POINT screen);
// Works a window's menu bar from a title: the menus drop from the titles in
// turn, and between them the bar stays with a title selected for the keys,
// until a command is chosen or the person leaves the bar. The messages are
// those of a click on the bar.
void TrackBar(HWND hwnd, int title, bool open, bool byKeys);

} // namespace win32user
