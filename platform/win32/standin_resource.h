#pragma once

// Resources of a module. There is no resource script: each module keeps its
// tables in its own sources and registers them under its own handle when it
// loads, from a static initialiser with StandInCurrentModule(). What a
// module registered goes when FreeLibrary unloads it. A resource registered
// again under the same type and name keeps its first data, so that what a
// caller holds stays valid while the module is loaded.
//
// Strings are read with LoadStringA, bitmaps with LoadBitmapA, data of any
// type with FindResourceA, LoadResource, LockResource and SizeofResource;
// cursors are registered with StandInAddCursorResource (standin_user.h).
// Menus and dialog templates are records that the window layer reads.

#include "standin_process.h"
#include "winuser.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#ifndef RT_TOOLBAR
#define RT_TOOLBAR MAKEINTRESOURCE(241)
#endif

// Strings for LoadStringA.
struct StandInString
{
    UINT id;
    const char* text;
};
void StandInAddStrings(HMODULE module, const StandInString* strings, size_t count);
template <size_t N>
void StandInAddStrings(HMODULE module, const StandInString (&strings)[N])
{
    StandInAddStrings(module, strings, N);
}

// Data of a type by name: registrar scripts (type "REGISTRY"), the type
// library ("TYPELIB") and the like. False when the arguments are not valid.
BOOL StandInAddResource(HMODULE module, LPCSTR type, LPCSTR name, const void* data, DWORD size);

// Bitmaps, kept as Windows keeps them (type RT_BITMAP): a packed DIB, here
// of 32 bits a pixel. The pixels are 0x00RRGGBB, top row first; a PNG file's
// bytes are laid over the light grey of a button face where they are
// transparent. At most 8192 pixels a side.
BOOL StandInAddBitmap(HMODULE module, LPCSTR name, int width, int height, const DWORD* pixels);
BOOL StandInAddPngBitmap(HMODULE module, LPCSTR name, const void* png, size_t size);

// Tool bars (type RT_TOOLBAR): the size of one button's picture and the
// command of each button, 0 for a separator. Kept as WORDs: version 1,
// width, height, count, then the commands. The pictures are the bitmap of
// the same name, one button after another from the left.
BOOL StandInAddToolBar(HMODULE module, LPCSTR name, WORD width, WORD height, const WORD* commands, size_t count);

// Accelerator tables (type RT_ACCELERATOR): the ACCEL entries as given.
BOOL StandInAddAccelerators(HMODULE module, LPCSTR name, const ACCEL* entries, size_t count);

// Menus: a menu bar or pop-up menu is a list of items; an item with items
// of its own is a pop-up.
struct StandInMenuItem
{
    std::string text; // with '&' before the mnemonic and '\t' before the shortcut
    UINT id = 0;
    bool separator = false;
    bool grayed = false;
    bool checked = false;
    std::vector<StandInMenuItem> items;

    static StandInMenuItem Command(std::string text, UINT id)
    {
        StandInMenuItem item;
        item.text = std::move(text);
        item.id = id;
        return item;
    }
    static StandInMenuItem Separator()
    {
        StandInMenuItem item;
        item.separator = true;
        return item;
    }
    static StandInMenuItem Popup(std::string text, std::vector<StandInMenuItem> items)
    {
        StandInMenuItem item = Command(std::move(text), 0);
        item.items = std::move(items);
        return item;
    }
};
BOOL StandInAddMenu(HMODULE module, LPCSTR name, std::vector<StandInMenuItem> items);
bool StandInFindMenu(HMODULE module, LPCSTR name, std::vector<StandInMenuItem>* items);

// Dialog templates; positions and sizes in dialog units.
struct StandInDialogItem
{
    std::string windowClass; // "BUTTON", "EDIT", "STATIC", ...
    std::string text;
    WORD id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;

    // A control shown with its dialog.
    static StandInDialogItem Control(std::string windowClass, std::string text, WORD id, DWORD style, short x,
                                     short y, short cx, short cy)
    {
        StandInDialogItem item;
        item.windowClass = std::move(windowClass);
        item.text = std::move(text);
        item.id = id;
        item.style = style | WS_VISIBLE;
        item.x = x;
        item.y = y;
        item.cx = cx;
        item.cy = cy;
        return item;
    }
};
struct StandInDialogTemplate
{
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    std::string caption;
    std::string fontName;
    WORD pointSize = 0;
    std::vector<StandInDialogItem> items;

    // A modal frame with a caption and a system menu, in the 8-point font
    // named; style adds to that (DS_CENTER, WS_VISIBLE, ...).
    static StandInDialogTemplate Modal(std::string caption, short cx, short cy,
                                       std::vector<StandInDialogItem> items, DWORD style = 0,
                                       std::string fontName = "MS Sans Serif")
    {
        StandInDialogTemplate dialog;
        dialog.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | style;
        dialog.cx = cx;
        dialog.cy = cy;
        dialog.caption = std::move(caption);
        dialog.fontName = std::move(fontName);
        dialog.pointSize = 8;
        dialog.items = std::move(items);
        return dialog;
    }
};
BOOL StandInAddDialog(HMODULE module, LPCSTR name, StandInDialogTemplate dialog);
bool StandInFindDialog(HMODULE module, LPCSTR name, StandInDialogTemplate* dialog);
// The old-style Open dialog's own template, for a program's template that
// keeps its items (stc1-4, edt1, lst1-2, cmb1, chx1, IDOK, IDCANCEL).
const StandInDialogTemplate& StandInOpenFileTemplate();
// The Print dialog's own template.
const StandInDialogTemplate& StandInPrintTemplate();

// Version information, in a section of the module's file where
// GetFileVersionInfoA finds it without loading the module. One line a
// value: the path VerQueryValueA asks for, '=', the value; the translation
// as pairs of four hexadecimal digits (language, code page):
//   STANDIN_VERSION_INFO("\\VarFileInfo\\Translation=0409 04b0\n"
//                        "\\StringFileInfo\\040904b0\\FileVersion=1, 0, 0, 1\n");
// Once in a module.
#define STANDIN_VERSION_INFO(text)                                                                           \
    [[gnu::section("keplan_version"), gnu::used]] static const char standInVersionInfo[] = text
