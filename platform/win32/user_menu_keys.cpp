// The keys for the menu bar that DefWindowProc takes: Alt alone and F10,
// Alt and a letter.

#include "user_menu_p.h"
#include "user_p.h"

namespace win32user
{

// Records in the shared state whether Alt, or F10 without Shift, went down with no other key, so
// that its release opens the bar. InterruptMenuKey clears the record when PeekMessageA removes a
// mouse button press.
void MenuKeys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool& menuKeyAlone = Global().menuKeyAlone;
    switch (message)
    {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Bit 30 of lParam is set on auto-repeat, so only the first press of a key decides;
            // repeats of a held Alt keep the record as it was.
            if (!(lParam & (1 << 30)))
            {
                menuKeyAlone = message == WM_SYSKEYDOWN &&
                               (wParam == VK_MENU || (wParam == VK_F10 && GetKeyState(VK_SHIFT) >= 0));
            }
            if (menuKeyAlone)
            {
                // Held alone, the key shows the underlined letters at once, before the bar opens
                // on release.
                SendMessageA(hwnd, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL), 0);
            }
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            // Any other key pressed meanwhile set the record false on its down message, so Alt
            // then a letter, released, opens nothing.
            if ((wParam == VK_MENU || wParam == VK_F10) && menuKeyAlone)
            {
                menuKeyAlone = false;
                // An lParam of 0 means no letter: KeyMenu then only selects the first title.
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
            }
            break;
        case WM_SYSCHAR:
            // Alt and a letter; Alt and Space would be the window menu,
            // which these windows have not.
            if ((lParam & (1 << 29)) && wParam > ' ')
            {
                // Bit 29 of lParam means Alt is held; the character goes on in lParam, where
                // KeyMenu takes it as the letter of a title.
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
            }
            break;
        default:
            break;
    }
}

void InterruptMenuKey()
{
    Global().menuKeyAlone = false;
}

void KeyMenu(HWND hwnd, LPARAM letter)
{
    HWND root = GetAncestor(hwnd, GA_ROOT);
    Window* window = Find(root);
    Menu* bar = window != nullptr && window->menu != nullptr ? FindMenu(window->menu) : nullptr;
    // Without a bar, or with a title of it already hot, the key does nothing; only a letter beeps.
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
        // NextRow from -1 stepping 1 gives the first title that is not a separator; open false
        // selects it without dropping its menu.
        TrackBar(root, NextRow(*bar, -1, 1), false, true);
        return;
    }
    int count = 0;
    int title = RowOfLetter(*bar, static_cast<WPARAM>(letter), -1, &count);
    // No title has the letter, so the root window's WM_MENUCHAR answer is asked; the bar is found
    // again after the call, since the handler ran in between.
    if (count == 0)
    {
        HMENU handle = window->menu;
        LRESULT answer =
            SendMessageA(root, WM_MENUCHAR, MAKEWPARAM(static_cast<WORD>(letter), 0), reinterpret_cast<LPARAM>(handle));
        bar = FindMenu(handle);
        if ((HIWORD(answer) != MNC_EXECUTE && HIWORD(answer) != MNC_SELECT) || bar == nullptr ||
            LOWORD(answer) >= bar->items.size())
        {
            if (HIWORD(answer) != MNC_CLOSE)
            {
                MessageBeep(0);
            }
            return;
        }
        title = LOWORD(answer);
        // Setting count to 1 or 2 makes the call below drop the menu for MNC_EXECUTE and only
        // select the title for MNC_SELECT; a single mnemonic match likewise drops, several only
        // select.
        count = HIWORD(answer) == MNC_EXECUTE ? 1 : 2;
    }
    TrackBar(root, title, count == 1, true);
}

} // namespace win32user
