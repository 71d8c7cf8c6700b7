// The letters that choose menu items and a dialog's controls by the
// keyboard, and whether a window's tree underlines them.

#include "user_p.h"

#include <cctype>

namespace win32user
{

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

} // namespace win32user
