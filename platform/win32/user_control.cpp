// What the standard controls share: their classes, notifications, fonts and
// colours.

#include "user_p.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace win32user
{

// Helpers shared by the standard controls: registering their window classes once, sending
// WM_COMMAND notifications to a child's parent, choosing a control's font, line height and
// background brush, managing the item vectors of list-style controls, and measuring dialog base
// units. The font helpers fall back to the stock system font when a window has none. The item
// helpers keep a caller's current-selection index in step with insertions, and their text
// comparisons ignore case.
void RegisterSystemClasses()
{
    // The static flag makes every later call return at once; a class whose registration fails is
    // not tried again.
    static bool registered = false;
    if (registered)
    {
        return;
    }
    registered = true;
    struct SystemClass
    {
        const char* name;
        WNDPROC proc;
        UINT style;
        int extra;
        int background;
    };
    // A background of a system colour index plus one is the form hbrBackground takes; zero leaves
    // the class without a brush. DLGWINDOWEXTRA reserves the dialog's window words.
    const SystemClass classes[] = {
        {"BUTTON", ButtonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS, 0, 0},
        {"STATIC", StaticProc, CS_DBLCLKS | CS_GLOBALCLASS, 0, 0},
        {"EDIT", EditProc, CS_DBLCLKS | CS_GLOBALCLASS, 0, 0},
        {"LISTBOX", ListBoxProc, CS_DBLCLKS | CS_GLOBALCLASS, 0, 0},
        {"COMBOBOX", ComboBoxProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS, 0, 0},
        {"#32770", DialogProc, CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS, DLGWINDOWEXTRA, COLOR_BTNFACE + 1},
    };
    for (const SystemClass& c : classes)
    {
        WNDCLASSA windowClass = {};
        windowClass.style = c.style;
        windowClass.lpfnWndProc = c.proc;
        windowClass.cbWndExtra = c.extra;
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(c.background));
        windowClass.lpszClassName = c.name;
        RegisterClassA(&windowClass);
    }
}

// Only child windows notify; wParam packs the control id in its low word and the code in its high
// word.
void Notify(HWND control, UINT code)
{
    Window* window = Find(control);
    if (window == nullptr || !(window->style & WS_CHILD))
    {
        return;
    }
    SendMessageA(window->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(window->id), static_cast<WORD>(code)),
                 reinterpret_cast<LPARAM>(control));
}

HFONT ControlFont(HWND control)
{
    Window* window = Find(control);
    if (window != nullptr && window->font != nullptr)
    {
        return window->font;
    }
    return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

int ControlLineHeight(HWND control)
{
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, ControlFont(control));
    TEXTMETRICA metrics = {};
    GetTextMetricsA(hdc, &metrics);
    SelectObject(hdc, old);
    DeleteDC(hdc);
    // Measured in a throwaway memory DC; clamped to at least 1 pixel.
    return std::max<LONG>(1, metrics.tmHeight);
}

// message is a WM_CTLCOLOR* code sent to the parent, or to the control itself when it is not a
// child; a null answer falls back to the default procedure's brush.
HBRUSH ControlBrush(HWND control, HDC hdc, UINT message)
{
    Window* window = Find(control);
    HWND parent = window && (window->style & WS_CHILD) ? window->parent : control;
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageA(parent, message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(control)));
    if (brush == nullptr)
    {
        brush = reinterpret_cast<HBRUSH>(
            DefWindowProcA(control, message, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(control)));
    }
    return brush;
}

// Returns the index after every item that compares no greater than text, ignoring case, so a
// duplicate goes after its equals; items must already be in that order.
size_t SortedPlace(const std::vector<ListItem>& items, const std::string& text)
{
    auto place = std::upper_bound(items.begin(), items.end(), text, [](const std::string& t, const ListItem& item)
                                  { return strcasecmp(t.c_str(), item.text.c_str()) < 0; });
    return static_cast<size_t>(place - items.begin());
}

// at -2 on a sorted list picks the sorted place; at beyond the end fails with -1; any other
// negative appends. current shifts when an item lands at or before it: with current 1, an insert
// at 1 moves it to 2.
int InsertItem(std::vector<ListItem>& items, INT_PTR at, const char* text, bool sorted, int* current)
{
    ListItem item;
    item.text = text ? text : "";
    size_t index = items.size();
    if (sorted && at == -2)
    {
        index = SortedPlace(items, item.text);
    }
    else if (at >= 0)
    {
        if (static_cast<size_t>(at) > items.size())
        {
            return -1;
        }
        index = static_cast<size_t>(at);
    }
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    if (*current >= static_cast<int>(index))
    {
        ++*current;
    }
    return static_cast<int>(index);
}

int FindItem(const std::vector<ListItem>& items, WPARAM start, const char* text, bool exact)
{
    if (text == nullptr || items.empty())
    {
        return -1;
    }
    size_t count = items.size();
    // The search starts after start and wraps: with 4 items and start 2 it checks 3, 0, 1, 2. A
    // negative or out-of-range start begins at item 0.
    size_t first = static_cast<INT_PTR>(start) < 0 || start >= count ? 0 : start + 1;
    size_t length = std::strlen(text);
    for (size_t n = 0; n < count; ++n)
    {
        const std::string& item = items[(first + n) % count].text;
        // exact compares whole texts; otherwise text need only be a prefix of the item.
        if (exact ? strcasecmp(item.c_str(), text) == 0 : strncasecmp(item.c_str(), text, length) == 0)
        {
            return static_cast<int>((first + n) % count);
        }
    }
    return -1;
}

SIZE BaseUnits(HFONT font)
{
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, font ? font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICA metrics = {};
    GetTextMetricsA(hdc, &metrics);
    SIZE extent = {0, 0};
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    GetTextExtentPoint32A(hdc, kAlphabet, 52, &extent);
    SelectObject(hdc, old);
    DeleteDC(hdc);
    // Half the average letter width, rounded: a 312-pixel alphabet gives 312/26 = 12, then (12 +
    // 1) / 2 = 6.
    return {(extent.cx / 26 + 1) / 2, metrics.tmHeight};
}

} // namespace win32user
