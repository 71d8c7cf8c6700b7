#pragma once

// For tests only: the next `count` entry arrays that CViewPalette::Init
// allocates fail, as when memory runs out.
void FailViewPaletteAllocations(int count);
