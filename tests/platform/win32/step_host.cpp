// A small program for the step-file tests: a main window with a tool bar
// and a canvas that draws what the left button drags, and commands that
// open a dialog, a file dialog, a message box and a menu. It writes what
// reached it to its standard output, one line each.
//
//   command 10  "command 10"            button 10 enabled, 11 disabled, 12 hidden
//   command 20  dialog 100, its edit's text
//   command 21  the Save As dialog, the file or the dialog's error
//   command 22  a Yes/No box, its answer
//   command 23  a menu of commands 30 and 31, the one chosen
//   command 24  the Print dialog over 5 pages, the pages and copies chosen
//   command 25  the Font dialog, the face, size and style chosen
// At start a one-shot timer of a second says "timer".

#include "standin_resource.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

HWND canvas = nullptr;
std::vector<POINT> strokes; // pairs: from, to
// End of the last recorded segment; each move during a drag adds a segment from here to the new
// point.
POINT last = {0, 0};
bool dragging = false;

// Flushes after every line so a process reading the output sees each event as it happens, not when
// the buffer fills or the program ends.
void Say(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

LRESULT CALLBACK CanvasProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The casts to short keep coordinates signed. With the mouse captured, a drag past the left or
    // top edge reports negative values, which unsigned words would turn into large positive ones.
    POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message)
    {
        case WM_LBUTTONDOWN:
            // Capture keeps moves and the button-up arriving here even when the pointer leaves the
            // canvas; the focus sends later keys to this window.
            SetCapture(hwnd);
            SetFocus(hwnd);
            dragging = true;
            last = point;
            Say("down " + std::to_string(point.x) + " " + std::to_string(point.y));
            return 0;
        case WM_MOUSEMOVE:
            // Also checking MK_LBUTTON ignores moves that come after the button was released
            // without an up reaching this window.
            if (dragging && (wParam & MK_LBUTTON))
            {
                strokes.push_back(last);
                strokes.push_back(point);
                last = point;
                // Erases and repaints the whole canvas; every stroke is drawn again from the list.
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_LBUTTONUP:
            if (dragging)
            {
                ReleaseCapture();
                dragging = false;
                Say("up " + std::to_string(point.x) + " " + std::to_string(point.y));
            }
            return 0;
        case WM_CHAR:
            Say("char " + std::string(1, static_cast<char>(wParam)));
            return 0;
        case WM_KEYDOWN:
            Say("key " + std::to_string(wParam));
            return 0;
        case WM_PAINT:
        {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
            HGDIOBJ old = SelectObject(dc, pen);
            // Reads the list two points at a time; the i + 1 < size test keeps the second read in
            // range, and an empty list draws nothing.
            for (size_t i = 0; i + 1 < strokes.size(); i += 2)
            {
                MoveToEx(dc, strokes[i].x, strokes[i].y, nullptr);
                LineTo(dc, strokes[i + 1].x, strokes[i + 1].y);
            }
            // The old pen is put back into the DC before the new pen is deleted.
            SelectObject(dc, old);
            DeleteObject(pen);
            EndPaint(hwnd, &paint);
            return 0;
        }
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
    {
        // Returning TRUE lets the system give the focus to the first control that takes it, here
        // the edit.
        return TRUE;
    }
    // Only OK and Cancel end the dialog; Cancel also arrives from Escape or from the close box.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
    {
        char text[256] = "";
        // 1000 is the edit's id from AddDialog; longer text is cut to fit the 256-byte buffer.
        GetDlgItemTextA(dialog, 1000, text, sizeof text);
        Say(std::string(LOWORD(wParam) == IDOK ? "dialog ok " : "dialog cancelled ") + text);
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

void Command(HWND hwnd, int id)
{
    Say("command " + std::to_string(id));
    if (id == 20)
    {
        // Template 100 exists only because main calls AddDialog before any message can arrive.
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(100), hwnd, DialogProc, 0);
    }
    else if (id == 21)
    {
        char file[1024] = "";
        OPENFILENAMEA ofn = {};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = hwnd;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.Flags = OFN_OVERWRITEPROMPT;
        // A plain cancel leaves CommDlgExtendedError at 0, so it prints "save failed 0", while a
        // real error prints its nonzero code.
        Say(GetSaveFileNameA(&ofn) ? std::string("saved ") + file
                                   : "save failed " + std::to_string(CommDlgExtendedError()));
    }
    else if (id == 22)
    {
        Say("box " + std::to_string(MessageBoxA(hwnd, "Go on?", "Step host", MB_YESNO)));
    }
    else if (id == 23)
    {
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, 30, "Thirty");
        AppendMenuA(menu, MF_STRING, 31, "Thirty-one");
        // TPM_RETURNCMD returns the chosen id, 30 or 31, instead of posting it as WM_COMMAND, and
        // returns 0 when the menu is dismissed; 10, 10 are screen coordinates.
        UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, hwnd, nullptr);
        DestroyMenu(menu);
        Say("menu " + std::to_string(chosen));
    }
    else if (id == 24)
    {
        PRINTDLGA pd = {};
        pd.lStructSize = sizeof pd;
        pd.hwndOwner = hwnd;
        pd.nMinPage = 1;
        pd.nMaxPage = 5;
        pd.nFromPage = 1;
        pd.nToPage = 5;
        pd.nCopies = 1;
        if (!PrintDlgA(&pd))
        {
            Say("print cancelled");
            return;
        }
        // Selection takes priority over page numbers, and when neither is set the line says "all".
        // For example, choosing pages 2 to 4 with two copies prints "print 2-4 copies 2".
        std::string pages = (pd.Flags & PD_SELECTION)   ? "selection"
                            : (pd.Flags & PD_PAGENUMS) ? std::to_string(pd.nFromPage) + "-" + std::to_string(pd.nToPage)
                                                        : "all";
        Say("print " + pages + " copies " + std::to_string(pd.nCopies));
    }
    else if (id == 25)
    {
        LOGFONTA font = {};
        CHOOSEFONTA cf = {};
        cf.lStructSize = sizeof cf;
        cf.hwndOwner = hwnd;
        cf.lpLogFont = &font;
        cf.Flags = CF_SCREENFONTS;
        if (!ChooseFontA(&cf))
        {
            Say("font cancelled");
            return;
        }
        // iPointSize is in tenths of a point, so 120 gives 12; any weight from FW_BOLD upward
        // counts as bold.
        Say(std::string("font ") + font.lfFaceName + " " + std::to_string(cf.iPointSize / 10) +
            (font.lfWeight >= FW_BOLD ? " bold" : "") + (font.lfItalic ? " italic" : ""));
    }
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
        case WM_COMMAND:
            Command(hwnd, LOWORD(wParam));
            return 0;
        case WM_TIMER:
            // Killing the timer on its first tick makes it one-shot.
            KillTimer(hwnd, wParam);
            Say("timer");
            return 0;
        case WM_DESTROY:
            // The quit message ends main's loop, which then says "end".
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void AddDialog()
{
    StandInDialogTemplate dialog;
    dialog.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    dialog.cx = 150;
    dialog.cy = 60;
    dialog.caption = "Name";
    dialog.items = {
        StandInDialogItem::Control("EDIT", "", 1000, WS_BORDER | WS_TABSTOP, 7, 7, 100, 12),
        StandInDialogItem::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 30, 50, 14)};
    // Registers the template under resource id 100, the id that command 20 opens.
    StandInAddDialog(GetModuleHandleA(nullptr), MAKEINTRESOURCE(100), dialog);
}

} // namespace

int main()
{
    AddDialog();
    WNDCLASSA main = {};
    main.lpfnWndProc = MainProc;
    main.lpszClassName = "StepHost";
    main.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassA(&main);
    WNDCLASSA paper = {};
    paper.lpfnWndProc = CanvasProc;
    paper.lpszClassName = "StepCanvas";
    paper.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassA(&paper);

    HWND frame = CreateWindowExA(0, "StepHost", "Step host", WS_OVERLAPPEDWINDOW, 40, 40, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
    // A state without TBSTATE_ENABLED leaves button 11 disabled.
    const TBBUTTON buttons[] = {{0, 10, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
                                {1, 11, 0, TBSTYLE_BUTTON, {}, 0, 0},
                                {2, 12, TBSTATE_ENABLED | TBSTATE_HIDDEN, TBSTYLE_BUTTON, {}, 0, 0}};
    CreateToolbarEx(frame, WS_CHILD | WS_VISIBLE, 1, 0, nullptr, 0, buttons, 3, 24, 22, 16, 15,
                    sizeof(TBBUTTON));
    canvas = CreateWindowExA(0, "StepCanvas", "", WS_CHILD | WS_VISIBLE, 0, 40, 380, 200, frame, nullptr,
                             nullptr, nullptr);
    ShowWindow(frame, SW_SHOW);
    // The canvas has the focus from the start, so keys sent before any click reach CanvasProc.
    SetFocus(canvas);
    SetTimer(frame, 1, 1000, nullptr);

    MSG msg;
    // GetMessageA returns 0 for WM_QUIT and -1 on error, and either one stops the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
    {
        // TranslateMessage turns key-downs into WM_CHAR, which the canvas reports as "char" lines
        // after their "key" lines.
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    Say("end");
    return 0;
}
