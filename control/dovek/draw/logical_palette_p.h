#pragma once

// A logical palette (version 0x300, flags 0) of a colour table.

#include <windows.h>

// Null for no entries or more than a palette can count.
HPALETTE CreateLogicalPalette(const RGBQUAD* colors, int count);
