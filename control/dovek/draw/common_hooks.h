#pragma once

// The small hooks around and between the primitives: the begin and end of
// a drawing pass, colours mapped into the view palette and released, empty
// slots, the XOR quadrilateral, the file fetch of the ax table, and the font
// of the view's markup overlay.

#include <crvkrnl.h>

#include <windows.h>

// Draw 0: the active view is busy drawing; the line style starts solid.
int HookBeginDraw(DrawRecord* record);
// Draw 1: the active view is no longer busy.
int HookEndDraw(DrawRecord* record);
// Draw 0 and 1 in their notifying form (three arguments: a value, a record,
// flags; the kernel's table holds them cast to VuiDrawHook): as the two
// above without the line-style reset, and, when the active view's viewport
// holds image kinds 0x8012 and the flags have 0x10, the draw event 12
// (begin) or 16 (end) with the record (0, value) to ReportDrawEvent.
int HookBeginDrawNotify(int value, void* record, int flags);
int HookEndDrawNotify(int value, void* record, int flags);
// Draw 23 and 24.
int HookNoOp(DrawRecord* record);
// Draw 25: the record's red, green and blue (low bytes) into the palette;
// the index goes to both colour indexes.
int HookSetColorRgb(DrawRecord* record);
// Draw 25 when printing in two colours: every colour is black.
int HookSetColorBlack(DrawRecord* record);
// Draw 27: gives back one use of the colour index; the uses left (0 without
// a palette).
int HookReleaseColor(DrawRecord* record);
// Draw 21: the quadrilateral of the four points inverted (R2_NOT) on the
// view window, outline and inside.
int HookXorQuad(DrawRecord* record);

// The ax table's one slot: fetches a file the kernel needs next to the
// document through the active view, which leaves the local copy's path in
// the buffer (VUI_PATH_SIZE bytes). 1 when fetched, 0 otherwise (also
// without an active view).
int HookAxFetchFile(char* fileName);

// The font of the view's markup overlay: a fixed-pitch font, 400 high and
// 147 wide with the size flag, else of the default size, of the face when
// one is given.
HFONT CreateHookFont(HDC dc, int sizeFlag, const char* face);

constexpr int kDrawEventBegin = 12;
constexpr int kDrawEventEnd = 16;
constexpr int kDrawEventImageKinds = 0x8012;
constexpr int kDrawEventFlag = 0x10;
