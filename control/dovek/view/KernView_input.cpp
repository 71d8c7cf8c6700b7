// The viewer window's pop-up menu and help; the keyboard and mouse are
// routed by view_input_router.cpp.

#include "KernView.h"

#include "control_menus.h"
#include "kern_view_control.h"
#include "paths.h"

#include <markup_controller.h>

#include <shellapi.h>
#include <windows.h>

#include <cstdio>

namespace
{

// Grays an item out rather than removing it, so the popup keeps its layout; the item is found by
// its command id, not its position.
void EnableItem(HMENU menu, int command, bool enable)
{
    ::EnableMenuItem(menu, static_cast<UINT>(command), MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

} // namespace

// The point arrives in client coordinates and is converted to screen coordinates because
// TrackPopupMenu expects screen coordinates. Only one submenu of the loaded menu resource is
// shown, and the whole resource is destroyed afterwards.
void CKernView::ShowPopupMenu(const CLPoint& point)
{
    POINT screen = {point.X(), point.Y()};
    ::ClientToScreen(m_hWnd, &screen);
    HMENU menus = LoadControlMenus();
    HMENU popup = menus != nullptr ? ::GetSubMenu(menus, kViewPopupMenu) : nullptr;
    if (popup == nullptr)
    {
        ::OutputDebugStringA("Failed to get the graphics popup menu\n");
        // The loaded resource is destroyed even when its submenu is missing, so the failure path
        // does not leak it.
        if (menus != nullptr)
            ::DestroyMenu(menus);
        return;
    }
    // Each custom text is appended after the resource's own items, and its command id is what
    // comes back when it is picked.
    if (m_control != nullptr)
        for (const auto& [command, text] : m_control->GetCustomMenuTexts())
            ::AppendMenuA(popup, MF_STRING, static_cast<UINT_PTR>(command), text.c_str());

    const int current = GetCurrentPage();
    // With 3 pages on page 1, previous is grayed and next is enabled; a single page grays both.
    EnableItem(popup, ID_PREVIOUS_PAGE, m_pageCount > 1 && current > 1);
    EnableItem(popup, ID_NEXT_PAGE, m_pageCount > 1 && current < m_pageCount);
    const bool panCurrent = m_controller != nullptr && m_controller->CurrentTool() == m_panTool.get();
    // Pan is enabled only when it is not already the current tool and the zoom flags include
    // kZoomExtentsFlag.
    EnableItem(popup, ID_PAN_TOOL, !panCurrent && (GetZoomFlags() & kZoomExtentsFlag) != 0);

    // The choice comes back to the view as a command.
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menus);
}

void CKernView::ShowHelp()
{
    std::string ini;
    CKern::GetIniPath(ini);
    char drive[kDriveBytes] = {};
    char directory[kDirBytes] = {};
    SplitPathEx(ini.c_str(), drive, directory, nullptr, nullptr);
    // The sixteen extra bytes hold the file name and terminator; snprintf truncates rather than
    // overruns if the path is longer.
    char helpFile[kDriveBytes + kDirBytes + 16] = {};
    std::snprintf(helpFile, sizeof helpFile, "%s%sKeplanX.CHM", drive, directory);
    // With no control, the help viewer is started without an owner window.
    const HWND owner = m_control != nullptr ? m_control->GetControlWindow() : nullptr;
    ::ShellExecuteA(owner, "open", "HH.EXE", helpFile, nullptr, SW_SHOWNORMAL);
}
