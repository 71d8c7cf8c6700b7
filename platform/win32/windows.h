#pragma once

// The one header the Windows-facing code includes.

#include "windef.h"
#include "wingdi.h"
#include "winuser.h"
