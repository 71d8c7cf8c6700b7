#pragma once

// The one header the Windows-facing code includes.

#include "windef.h"
