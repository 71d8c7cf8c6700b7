#pragma once

// Resource and command numbers of the viewer program.

#include <afxwin.h>

// Resources.
#define IDR_MAINFRAME 128   // menu, accelerators, document template, application title
#define IDR_MAINTOOLBAR 152 // tool bar and its bitmap
#define IDD_ABOUTBOX 100
#define IDD_GOTOPAGE 130
#define IDD_MARKUPDIR 21000
#define IDB_ABOUT 135
#define IDB_SPLASH 136

// Strings.
#define IDS_UNTITLED 129
#define IDS_GOTO_OUT_OF_RANGE 57608
#define IDS_GOTO_TITLE 57609
#define IDS_SINGLE_INSTANCE 57611
#define IDS_FILE_DIALOG_FAILED 131

// Dialog items.
#define IDC_CONTAINER_VERSION 1001
#define IDC_CONTROL_VERSION 1002
#define IDC_WEB_SITE 1015
#define IDC_SUPPORT 1016
#define IDC_PAGE_NUMBER 1000

// The control's window among the frame's children.
#define IDC_KEPLANX 128

// Commands.
#define ID_FILE_OPEN_DOCUMENT 57601
#define ID_FILE_CLOSE_DOCUMENT 57602
#define ID_FILE_PRINT_DOCUMENT 57607
#define ID_APP_ABOUT_BOX 57664
#define ID_HELP_CONTENTS 57666
#define ID_PRINT_VIEW 32801
#define ID_MARKUP_DIRECTORY 32802
#define ID_MARKUP_NEW 32772
#define ID_MARKUP_OPEN 32773
#define ID_MARKUP_SAVE 32774
#define ID_MARKUP_SAVE_AS 32771
#define ID_MARKUP_CLOSE 32775
#define ID_MARKUP_REVIEW 32776
#define ID_MARKUP_SELECT 32778
#define ID_MARKUP_VISIBLE_LAYERS 32779
#define ID_MARKUP_EDITABLE_LAYERS 32780
#define ID_MARKUP_MENU 32900
#define ID_ZOOM_IN 32798
#define ID_ZOOM_OUT 32799
#define ID_ZOOM_WINDOW 32782
#define ID_ZOOM_EXTENTS 32781
#define ID_ZOOM_WIDTH 32783
#define ID_PAN 32791
#define ID_ROTATE 32784
#define ID_DRAWING_LAYERS 32785
#define ID_BACKGROUND_COLOR 32787
#define ID_MONOCHROME 32786
#define ID_HYBRID_LOAD 32793
#define ID_PAGE_FIRST 32796
#define ID_PAGE_PREVIOUS 32789
#define ID_PAGE_GOTO 32790
#define ID_PAGE_NEXT 32788
#define ID_PAGE_LAST 32797

// Positions of the menu bar's menus.
#define MENU_POSITION_MARKUP 1
#define MENU_POSITION_VIEW 2
#define MENU_POSITION_PAGE 3

// The message a second instance posts to hand over a file: lParam is a
// global atom naming it.
#define WM_KEPLAN_OPEN_FILE 0x3F2

// Registers the program's resources in the module (once).
void AddKeplanResources(HMODULE module);

// A string of the program's resources; empty when there is none.
inline CString ResourceString(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}
