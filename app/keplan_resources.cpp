// The program's resources: menu, accelerators and strings of the main
// frame, its tool bar, the dialogs, the pictures and the common-dialog
// error texts, registered under the program's module.

#include "resource.h"

#include <commdlg.h>
#include <standin_resource.h>

#include <cstddef>

// The pictures, made into arrays by the build from app/res/.
extern const unsigned char kToolBarPng[];
// The arrays carry no length of their own, so each picture's byte count is passed beside it.
extern const size_t kToolBarPngSize;
extern const unsigned char kAboutPng[];
extern const size_t kAboutPngSize;
extern const unsigned char kSplashPng[];
extern const size_t kSplashPngSize;

namespace
{

// Pairs of resource number and text. IDR_MAINFRAME's entry is the application title. The CDERR_
// and FNERR_ entries are keyed by the common dialogs' own error codes, so such an error code is
// itself the string number of its text.
const StandInString kStrings[] = {
    {IDR_MAINFRAME, "Keplan"},
    {IDS_UNTITLED, "Untitled"},
    {IDS_GOTO_OUT_OF_RANGE, "The page number you entered is out of range."},
    {IDS_GOTO_TITLE, "Go to Page (1 - %d)"},
    {IDS_SINGLE_INSTANCE, "(Single Instance)"},
    {IDS_FILE_DIALOG_FAILED, "The file dialog failed (error %lu)."},
    // Prompts and tool tips of the commands: the tip after the line feed.
    {ID_FILE_OPEN_DOCUMENT, "Open an existing document\nOpen"},
    {ID_FILE_CLOSE_DOCUMENT, "Close the document\nClose"},
    {ID_FILE_PRINT_DOCUMENT, "Print the document\nPrint"},
    {ID_PRINT_VIEW, "Print the current view\nPrint current view"},
    {ID_MARKUP_DIRECTORY, "Choose where markup files are looked for\nMarkup Search Directory"},
    {ID_MARKUP_MENU, "Markup file operations\nMarkup"},
    {ID_ZOOM_EXTENTS, "Show the whole drawing\nZoom Extents"},
    {ID_ZOOM_IN, "Zoom in\nZoom In"},
    {ID_ZOOM_OUT, "Zoom out\nZoom Out"},
    {ID_PAN, "Pan the view\nPan"},
    {ID_BACKGROUND_COLOR, "Change the background colour\nBackground Color"},
    // The common dialogs' failures, by their error code.
    {CDERR_STRUCTSIZE, "The file dialog was given a structure of the wrong size."},
    {CDERR_INITIALIZATION, "The file dialog could not be started."},
    {CDERR_NOTEMPLATE, "The file dialog's template is missing."},
    {CDERR_NOHINSTANCE, "The file dialog's template has no module."},
    {CDERR_LOADSTRFAILURE, "The file dialog could not load a string."},
    {CDERR_FINDRESFAILURE, "The file dialog could not find its template."},
    {CDERR_LOADRESFAILURE, "The file dialog could not load its template."},
    {CDERR_LOCKRESFAILURE, "The file dialog could not lock its template."},
    {CDERR_MEMALLOCFAILURE, "There is not enough memory for the file dialog."},
    {CDERR_MEMLOCKFAILURE, "The file dialog could not lock its memory."},
    {CDERR_NOHOOK, "The file dialog's hook is missing."},
    {CDERR_REGISTERMSGFAIL, "The file dialog could not register its messages."},
    {FNERR_SUBCLASSFAILURE, "There is not enough memory for the file list."},
    {FNERR_INVALIDFILENAME, "The file name is not valid."},
    {FNERR_BUFFERTOOSMALL, "The file name is too long."},
    {CDERR_DIALOGFAILURE, "The file dialog could not be created."},
};

// Shortens the menu lists below.
StandInMenuItem Command(const char* text, UINT id)
{
    return StandInMenuItem::Command(text, id);
}

// The popups go File, Markup, View, Page, Help. The MENU_POSITION_ numbers in resource.h (Markup
// 1, View 2, Page 3) depend on this order, so moving a popup means changing them. The Ctrl+O and
// Ctrl+P after the tabs are only text; the keys come from the accelerator table.
std::vector<StandInMenuItem> MainMenu()
{
    using M = StandInMenuItem;
    return {
        M::Popup("&File",
                 {Command("&Open...\tCtrl+O", ID_FILE_OPEN_DOCUMENT),
                  Command("&Close", ID_FILE_CLOSE_DOCUMENT),
                  Command("&Print...\tCtrl+P", ID_FILE_PRINT_DOCUMENT),
                  Command("Markup &Search Directory...", ID_MARKUP_DIRECTORY), M::Separator(),
                  Command("Recent File", ID_FILE_MRU_FILE1), M::Separator(), Command("E&xit", ID_APP_EXIT)}),
        M::Popup("&Markup", {Command("&New", ID_MARKUP_NEW), Command("&Open...", ID_MARKUP_OPEN),
                             Command("&Save", ID_MARKUP_SAVE), Command("Save &As...", ID_MARKUP_SAVE_AS),
                             Command("&Close", ID_MARKUP_CLOSE), M::Separator(),
                             Command("&Review Markup...", ID_MARKUP_REVIEW), M::Separator(),
                             Command("Select &Tool", ID_MARKUP_SELECT)}),
        M::Popup("&View",
                 {Command("Zoom &In", ID_ZOOM_IN), Command("Zoom &Out", ID_ZOOM_OUT),
                  Command("Zoom &Window", ID_ZOOM_WINDOW), Command("Zoom &Extents", ID_ZOOM_EXTENTS),
                  Command("Zoom Wi&dth", ID_ZOOM_WIDTH), Command("&Pan", ID_PAN),
                  Command("&Rotate 90 degrees", ID_ROTATE), Command("Drawing &Layers...", ID_DRAWING_LAYERS),
                  Command("&Background Color", ID_BACKGROUND_COLOR), Command("&Monochrome", ID_MONOCHROME)}),
        M::Popup("&Page", {Command("&First", ID_PAGE_FIRST), Command("&Previous", ID_PAGE_PREVIOUS),
                           Command("&Go To...", ID_PAGE_GOTO), Command("&Next", ID_PAGE_NEXT),
                           Command("&Last", ID_PAGE_LAST)}),
        M::Popup("&Help",
                 {Command("&Contents", ID_HELP_CONTENTS), Command("&About Keplan...", ID_APP_ABOUT_BOX)}),
    };
}

// The About box. The "#135" text names bitmap resource 135, IDB_ABOUT, for the SS_BITMAP static.
// 0xFFFF is the id of items never looked up. Both version statics start empty.
StandInDialogTemplate AboutDialog()
{
    using D = StandInDialogItem;
    return StandInDialogTemplate::Modal(
        "About Keplan", 235, 82,
        {D::Control("STATIC", "#135", 0xFFFF, SS_BITMAP, 7, 7, 32, 32),
         D::Control("STATIC", "", IDC_CONTAINER_VERSION, SS_LEFT | SS_NOPREFIX, 46, 10, 182, 8),
         D::Control("STATIC", "", IDC_CONTROL_VERSION, SS_LEFT | SS_NOPREFIX, 46, 24, 182, 8),
         D::Control("BUTTON", "Close", IDOK, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 46, 60, 50, 14),
         D::Control("BUTTON", "&Web Site", IDC_WEB_SITE, BS_PUSHBUTTON | WS_TABSTOP, 104, 60, 50, 14),
         D::Control("BUTTON", "&Support", IDC_SUPPORT, BS_PUSHBUTTON | WS_TABSTOP, 162, 60, 50, 14)});
}

// ES_NUMBER lets the page field take digits only. The range check and the "%d" in IDS_GOTO_TITLE
// are applied elsewhere.
StandInDialogTemplate GoToPageDialog()
{
    using D = StandInDialogItem;
    return StandInDialogTemplate::Modal(
        "Go to Page", 160, 48,
        {D::Control("STATIC", "&Page number:", 0xFFFF, SS_LEFT, 7, 9, 50, 8),
         D::Control("EDIT", "", IDC_PAGE_NUMBER, ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | WS_TABSTOP, 60, 7,
                    40, 12),
         D::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 103, 7, 50, 14),
         D::Control("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 103, 25, 50, 14)});
}

// The old-style open dialog's items under a caption of its own; the dialog
// hides all but the folders.
StandInDialogTemplate MarkupDirectoryDialog()
{
    // CMarkupDirDlg hides the items stc3, edt1, lst1, stc2, cmb1 and chx1 of this template by id
    // and uses lst2 for the folders.
    StandInDialogTemplate dialog = StandInOpenFileTemplate();
    dialog.caption = "Markup Search Directory";
    // Only DS_3DLOOK is cleared; every other style bit stays as the base template set it.
    dialog.style &= ~DWORD(DS_3DLOOK);
    dialog.fontName = "MS Sans Serif";
    return dialog;
}

} // namespace

// Menu, accelerators and title string all use IDR_MAINFRAME, so anything loading that number finds
// all three. The tool bar and its bitmap share IDR_MAINTOOLBAR.
void AddKeplanResources(HMODULE module)
{
    // Tool-bar buttons from left to right, where each 0 is a separator. The ten entries give eight
    // buttons in three groups.
    static const WORD buttons[] = {ID_FILE_OPEN_DOCUMENT,
                                   ID_MARKUP_MENU,
                                   ID_PRINT_VIEW,
                                   0,
                                   ID_ZOOM_EXTENTS,
                                   ID_ZOOM_IN,
                                   ID_ZOOM_OUT,
                                   ID_PAN,
                                   0,
                                   ID_BACKGROUND_COLOR};
    // With FVIRTKEY, 'O' and 'P' are read as virtual-key codes, which equal the capital letters'
    // codes.
    static const ACCEL accelerators[] = {{FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN_DOCUMENT},
                                         {FVIRTKEY | FCONTROL, 'P', ID_FILE_PRINT_DOCUMENT}};
    // What the module has stays: registering again changes nothing.
    StandInAddStrings(module, kStrings);
    StandInAddMenu(module, MAKEINTRESOURCE(IDR_MAINFRAME), MainMenu());
    StandInAddAccelerators(module, MAKEINTRESOURCE(IDR_MAINFRAME), accelerators, std::size(accelerators));
    // Each button image is 16 x 15 pixels; the PNG added next under the same number holds the
    // images.
    StandInAddToolBar(module, MAKEINTRESOURCE(IDR_MAINTOOLBAR), 16, 15, buttons, std::size(buttons));
    StandInAddPngBitmap(module, MAKEINTRESOURCE(IDR_MAINTOOLBAR), kToolBarPng, kToolBarPngSize);
    StandInAddPngBitmap(module, MAKEINTRESOURCE(IDB_ABOUT), kAboutPng, kAboutPngSize);
    // CSplashWnd::Create loads IDB_SPLASH, and without it no splash window appears.
    StandInAddPngBitmap(module, MAKEINTRESOURCE(IDB_SPLASH), kSplashPng, kSplashPngSize);
    StandInAddDialog(module, MAKEINTRESOURCE(IDD_ABOUTBOX), AboutDialog());
    StandInAddDialog(module, MAKEINTRESOURCE(IDD_GOTOPAGE), GoToPageDialog());
    // CMarkupDirDlg names this template through lpTemplateName.
    StandInAddDialog(module, MAKEINTRESOURCE(IDD_MARKUPDIR), MarkupDirectoryDialog());
}
