#pragma once

// Windows, messages and input.

#include "windef.h"
#include "wingdi.h"
