#pragma once

// The view's private messages, sent or posted to the view's window by the
// view itself and by the overlay images it draws.

#include <windows.h>

inline constexpr UINT WM_KERNVIEW_DRAWING_OFF = 1801; // sent
inline constexpr UINT WM_KERNVIEW_DRAWING_ON = 1802;  // sent
// Posted, wParam the image index. The view's own posts name in lParam the
// image meant (see RemoveDuplicateImages); 0 removes the index as it stands.
inline constexpr UINT WM_KERNVIEW_REMOVE_IMAGE = 1803;
// Posted by an overlay image refused for its size, wParam the load code.
inline constexpr UINT WM_KERNVIEW_IMAGE_REFUSED = 1804;
