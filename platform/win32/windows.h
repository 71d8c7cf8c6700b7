#pragma once

// The one header the Windows-facing code includes.

#include "windef.h"
#include "winbase.h"
#include "winerror.h"
#include "wingdi.h"
#include "winnls.h"
#include "winnt.h"
#include "winreg.h"
#include "winuser.h"
#include "winver.h"

#include "msvcrt.h"
#include "shellapi.h"
