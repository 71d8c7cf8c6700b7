// Menus: menu bars and pop-up menus and their items, and accelerator
// tables.

#include "kernel_p.h"
#include "standin_resource.h"
#include "user_menu_p.h"
#include "user_p.h"
#include "winbase.h"
#include "winerror.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace win32user
{

namespace
{

// Menu handles and accelerator handles come from the same counter, which is advanced by 4 before
// each use, so successive handles differ by 4 whatever their kind.
HMENU NewMenu(bool bar)
{
    State& state = Global();
    state.nextHandle += 4;
    auto handle = reinterpret_cast<HMENU>(state.nextHandle);
    auto menu = std::make_unique<Menu>();
    menu->bar = bar;
    // The map owns the Menu and the handle is only its key; bar records whether it was made as a
    // menu bar or as a pop-up.
    state.menus[handle] = std::move(menu);
    return handle;
}

// Frees a menu and, depth first, every pop-up reached through its items; an unknown handle,
// including one already freed through another item, is ignored.
void Free(HMENU handle)
{
    Menu* menu = FindMenu(handle);
    if (menu == nullptr)
    {
        return;
    }
    // The pop-up handles are gathered before the erase because erasing destroys the Menu together
    // with its items vector.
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

// Fills item from InsertMenuA-style flags and fails only when MF_POPUP names a handle that is not
// a known menu. Example: MF_STRING | MF_CHECKED with id 7 gives state MF_CHECKED, id 7 and the
// given text.
bool ItemFrom(UINT flags, UINT_PTR idOrPopup, LPCSTR text, MenuItem* item)
{
    *item = MenuItem();
    item->state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    item->type = flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
    // A separator keeps its state and break bits but takes no id, pop-up or text.
    if (flags & MF_SEPARATOR)
    {
        item->type |= MFT_SEPARATOR;
        return true;
    }
    if (flags & MF_POPUP)
    {
        // For a pop-up the same argument is the submenu handle, and id stays 0.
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
    // For a bitmap or owner-drawn item the text pointer is kept as the item's data value and is
    // not read as a string.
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

// Builds a menu tree from resource items, recursing for each item that has children; only the top
// level gets the given bar flag, and every nested menu is a pop-up.
HMENU Build(const std::vector<StandInMenuItem>& items, bool bar)
{
    HMENU handle = NewMenu(bar);
    for (const StandInMenuItem& source : items)
    {
        MenuItem item;
        item.text = source.text;
        item.id = source.id;
        // A separator drops any text it came with but keeps its id.
        if (source.separator)
        {
            item.type = MFT_SEPARATOR;
            item.text.clear();
        }
        item.state = (source.grayed ? MFS_GRAYED : 0) | (source.checked ? MFS_CHECKED : 0);
        // An item with children becomes a pop-up, so its id is cleared to 0, as ItemFrom leaves it
        // for pop-ups.
        if (!source.items.empty())
        {
            item.sub = Build(source.items, false);
            item.id = 0;
        }
        // The menu is looked up again on each push rather than held across the recursive Build
        // above.
        FindMenu(handle)->items.push_back(std::move(item));
    }
    return handle;
}

} // namespace

// By position, item is an index into this menu only. By command, the menu's own items are searched
// first and then each pop-up depth first, so a matching id in a higher menu wins over one nested
// below. Separators and pop-up items never match by id; a pop-up item matches instead when its
// submenu handle value equals item, tested after searching inside that submenu. The result may
// name a submenu rather than handle.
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
    // The reference must come from Locate with no insert, erase or free since then, because it is
    // used unchecked.
    return FindMenu(ref.menu)->items[ref.index];
}

Menu* FindMenu(HMENU menu)
{
    // Returns null for any handle not in the table, including destroyed ones.
    auto& menus = Global().menus;
    auto found = menus.find(menu);
    return found == menus.end() ? nullptr : found->second.get();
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
    // The resource becomes a menu bar with nested pop-ups; an unknown name fails with
    // ERROR_RESOURCE_NAME_NOT_FOUND.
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
    // GetMenu and SetMenu refuse child windows, so only top-level windows have their menu field
    // cleared here.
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

// position -1 always appends to handle's own items. Otherwise the new item goes before the one
// Locate finds, which by command may sit in a nested pop-up; a position past the end appends,
// while an unknown command fails.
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
    // Insertion goes into the menu that holds the found item, which by command need not be handle.
    auto& items = FindMenu(ref->menu)->items;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(ref->index), std::move(item));
    return TRUE;
}

BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
    Locked lock;
    return InsertMenuA(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, idOrPopup, text);
}

// The item is rebuilt from the flags as InsertMenuA would build it, so fields the flags do not
// give are reset.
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

// The item is erased but any pop-up it held stays allocated, so the caller still owns that handle.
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

// Unlike RemoveMenu, the pop-up of the removed item is freed along with it.
BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    Locked lock;
    std::optional<ItemRef> ref = Locate(menu, position, flags);
    if (!ref)
    {
        return FALSE;
    }
    // The submenu handle is read before the removal because the erase destroys the item; the
    // removal is then done by position in the menu Locate found, which may be nested.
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
    // By position the index is clamped to the end: with 3 items, position 10 inserts at index 3,
    // which appends.
    size_t index = std::min<size_t>(position, menu->items.size());
    if (!byPosition)
    {
        // By command the item goes before the matching one in whichever menu holds it, or at the
        // end of handle when none matches.
        std::optional<ItemRef> ref = Locate(handle, position, MF_BYCOMMAND);
        index = ref ? ref->index : menu->items.size();
        target = ref ? ref->menu : handle;
    }
    auto& items = FindMenu(target)->items;
    // A blank item is inserted and then filled by SetMenuItemInfoA by position, so both calls
    // apply the same field rules.
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), MenuItem());
    if (!SetMenuItemInfoA(target, static_cast<UINT>(index), TRUE, info))
    {
        // On failure, such as an unknown hSubMenu, the blank item is taken out again and the menu
        // is left as it was.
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
    // Only the fields selected by fMask are written; MIIM_TYPE reads both the type and the text.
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
        // With no buffer or a zero cch, cch reports the text length and nothing is copied;
        // otherwise cch is set to what CopyCut returns.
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
    // The submenu is checked before any field is written, so a failing call leaves the item
    // unchanged.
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
        // Replacing hSubMenu does not free a pop-up the item held before.
        item.sub = info->hSubMenu;
    }
    if (info->fMask & MIIM_DATA)
    {
        item.data = info->dwItemData;
    }
    // The type test sees the type this same call may have just set, so text given together with a
    // separator type leaves the text as it was.
    if ((info->fMask & (MIIM_STRING | MIIM_TYPE)) && !(item.type & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)))
    {
        // A null dwTypeData clears the text.
        item.text = info->dwTypeData ? info->dwTypeData : "";
    }
    return TRUE;
}

HMENU WINAPI GetSubMenu(HMENU handle, int position)
{
    Locked lock;
    Menu* menu = FindMenu(handle);
    // Returns null for an item that is not a pop-up, as well as for a bad handle or position.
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
    // -1 marks an unknown handle, which keeps it apart from an empty menu's 0.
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
    // A pop-up item reports -1 rather than its id.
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
    // The state bits are joined with the type bits except MFT_RADIOCHECK. For a pop-up only the
    // low byte is kept, MF_POPUP is added and the submenu's item count goes in bits 8 and up: a
    // greyed pop-up with 3 items gives 0x10 | 0x01 | 0x300 = 0x311.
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
    // A null buffer or a non-positive maxCount asks for the label length; separators made by
    // ItemFrom or Build and bitmap items report 0, as their text is empty.
    if (text == nullptr || maxCount <= 0)
    {
        return static_cast<int>(label.size());
    }
    return static_cast<int>(win32kernel::CopyCut(label, text, static_cast<DWORD>(maxCount)));
}

UINT WINAPI EnableMenuItem(HMENU menu, UINT position, UINT enable)
{
    Locked lock;
    // Only the MF_BYPOSITION bit is passed as flags; MF_BYCOMMAND is zero, so without that bit the
    // search is by command.
    std::optional<ItemRef> ref = Locate(menu, position, enable & MF_BYPOSITION);
    if (!ref)
    {
        return static_cast<UINT>(-1);
    }
    MenuItem& item = At(*ref);
    // The old grey and disabled bits are returned and both are replaced by those in enable:
    // MF_BYCOMMAND | MF_GRAYED on an enabled item returns 0 and sets MF_GRAYED.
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
    // Returns MF_CHECKED if the item was checked and 0 if not; -1 means the item was not found.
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
    // first, last and check must all resolve, and first and last must lie in the same menu; the
    // range is inclusive in either order, so indexes 4 and 2 clear indexes 2, 3 and 4.
    if (!from || !to || !chosen || from->menu != to->menu)
    {
        return FALSE;
    }
    auto& items = FindMenu(from->menu)->items;
    for (size_t i = std::min(from->index, to->index); i <= std::max(from->index, to->index); ++i)
    {
        items[i].state &= ~static_cast<UINT>(MF_CHECKED);
    }
    // The chosen item is checked and marked as a radio item even when it lies outside that range.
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
    // position -1 clears the default without setting a new one; a command found in a nested pop-up
    // is refused, since only handle's own items take part.
    if (position != static_cast<UINT>(-1))
    {
        ref = Locate(handle, position, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
        if (!ref || ref->menu != handle)
        {
            return FALSE;
        }
    }
    // Every default mark is cleared first, so at most one item in the menu carries MFS_DEFAULT.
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
    // The first item with MFS_DEFAULT is reported, by index or by id; the third argument is not
    // used.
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
    // A child window cannot take a menu and a non-null menu must exist; passing null removes the
    // bar.
    if (window == nullptr || (window->style & WS_CHILD) || (menu != nullptr && FindMenu(menu) == nullptr))
    {
        return FALSE;
    }
    // Setting the menu the window already has returns at once, with no frame change.
    if (window->menu == menu)
    {
        return TRUE;
    }
    window->menu = menu;
    // SWP_FRAMECHANGED has the non-client area laid out again so the bar's height is added or
    // removed, while position, size and Z order are kept.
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
    // Only reports whether the window shows a menu bar; nothing is repainted here.
    return window && !(window->style & WS_CHILD) && window->menu ? TRUE : FALSE;
}

BOOL WINAPI GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, LPRECT rect)
{
    Locked lock;
    // item is an index among the bar's titles, not a command id, and the rectangle comes back in
    // screen coordinates; menu must be the one the window shows.
    if (rect == nullptr || menu == nullptr || GetMenu(hwnd) != menu)
    {
        return FALSE;
    }
    std::vector<RECT> boxes = TitleBoxes(hwnd);
    if (item >= boxes.size())
    {
        return FALSE;
    }
    *rect = boxes[item];
    return TRUE;
}

BOOL WINAPI TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS)
{
    Locked lock;
    if (FindMenu(menu) == nullptr || Find(owner) == nullptr)
    {
        // The menu is checked first, so a bad menu reports ERROR_INVALID_MENU_HANDLE even when the
        // owner is bad too.
        SetLastError(FindMenu(menu) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // RunMenu runs the menu modally and returns 0 when nothing was chosen; with TPM_RETURNCMD the
    // id is returned and no message is posted.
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
    // The reserved argument and the rectangle are ignored.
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
    // The entries are copied, so the caller's array may be freed afterwards.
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
    // The entry count is the resource size divided by the ACCEL size, rounded down: with 6-byte
    // entries, 20 bytes give 3 and the last 2 bytes are dropped.
    size_t count = SizeofResource(instance, resource) / sizeof(ACCEL);
    if (data == nullptr || count == 0)
    {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // The data is copied into a vector because CreateAcceleratorTableA takes a non-const pointer.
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
    // A null array asks for the table's length; otherwise up to count entries are copied, and a
    // negative count copies none.
    if (entries == nullptr)
    {
        return static_cast<int>(table.size());
    }
    int copied = std::min(count, static_cast<int>(table.size()));
    std::copy(table.begin(), table.begin() + std::max(copied, 0), entries);
    return std::max(copied, 0);
}

// Returns 1 when a key message matched an entry, whether or not a command was sent, so the caller
// drops the message, and 0 otherwise.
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
    // GetKeyState is negative while the key is down.
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool control = GetKeyState(VK_CONTROL) < 0;
    bool alt = GetKeyState(VK_MENU) < 0;
    // The table is copied because the messages sent below run window code that may change or
    // destroy it.
    std::vector<ACCEL> table = found->second;
    for (const ACCEL& entry : table)
    {
        bool virtualKey = (entry.fVirt & FVIRTKEY) != 0;
        bool matches = false;
        if (virtualKey && key)
        {
            // A virtual-key entry matches a key-down only when all three modifiers agree exactly:
            // FVIRTKEY | FCONTROL with key 'S' matches Ctrl+S but not Ctrl+Shift+S.
            matches = entry.key == msg->wParam && shift == ((entry.fVirt & FSHIFT) != 0) &&
                      control == ((entry.fVirt & FCONTROL) != 0) && alt == ((entry.fVirt & FALT) != 0);
        }
        else if (!virtualKey && character)
        {
            // A character entry matches by character code, and FALT must agree with whether the
            // message is WM_SYSCHAR.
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
            // The init messages go out only when the command is on the window's menu;
            // WM_INITMENUPOPUP names the first top-level pop-up that holds the command, with its
            // index.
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
                // The item is looked up again because the handlers may have changed the menu, and
                // its grey state is read only after they ran.
                ref = Locate(menu, entry.cmd, MF_BYCOMMAND);
                blocked = blocked || (ref && (At(*ref).state & MFS_GRAYED));
            }
        }
        if (!blocked)
        {
            // A high word of 1 marks the WM_COMMAND as coming from an accelerator.
            SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
        }
        return 1;
    }
    return 0;
}

UINT WINAPI RegisterWindowMessageA(LPCSTR name)
{
    // Names map to global atoms, so the same name gives the same number each time; a null or empty
    // name gives 0.
    if (name == nullptr || *name == '\0')
    {
        return 0;
    }
    return GlobalAddAtomA(name);
}
