#pragma once

// What the common dialogs share.

#include "commdlg.h"

namespace win32user
{

// The error CommDlgExtendedError answers on this thread.
void SetCommonDialogError(DWORD error);

} // namespace win32user
