// Dialog boxes: windows made from templates, the modal loop and its
// scripts, the default dialog procedure, keyboard navigation and the
// dialog-item helpers.

#include "kernel_p.h"
#include "standin_resource.h"
#include "user_p.h"
#include "winbase.h"
#include "winerror.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <strings.h>

namespace win32user
{

namespace
{

// Builds and runs dialog boxes from templates, including a synthesized message box, and drives
// them with scripted steps when no person answers. CreateDialogFromTemplate makes the #32770
// window, sizes everything in dialog units taken from the template's font, creates the items and
// sends WM_INITDIALOG; DefDlgProcA passes each message to the user's DLGPROC and then to
// DefaultDialog. Script steps sit in the dialog's DialogData and run one at a time through a
// registered message, posted after each step for modeless dialogs and from RunModalDialog's idle
// pass for modal ones. EndDialog only marks the data; the modal loop notices, and RunDialogBox
// destroys the window.
UINT StepMessage()
{
    static const UINT message = RegisterWindowMessageA("KeplanScriptStep");
    return message;
}

DialogData* DialogOf(HWND hwnd)
{
    return ControlOf<DialogData>(hwnd);
}

std::string ClassOf(HWND hwnd)
{
    char name[64] = "";
    // A class name longer than the buffer is cut to 63 characters.
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

// A control the keyboard can reach: shown and enabled itself (its dialog
// may still be hidden).
bool Focusable(HWND hwnd)
{
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The controls of a dialog in tab order: its children, first made first.
std::vector<HWND> Controls(HWND dialog)
{
    std::vector<HWND> controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    {
        controls.push_back(child);
    }
    return controls;
}

LONG StyleOf(HWND hwnd)
{
    return GetWindowLongA(hwnd, GWL_STYLE);
}

// Besides moving focus, selects all text in controls reporting DLGC_HASSETSEL and records the
// control so WM_SETFOCUS can return to it; a null control changes nothing.
void FocusControl(HWND dialog, HWND control)
{
    if (control == nullptr)
    {
        return;
    }
    SetFocus(control);
    if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
    {
        SendMessageA(control, EM_SETSEL, 0, -1);
    }
    if (DialogData* data = DialogOf(dialog))
    {
        data->focus = control;
    }
}

HWND ButtonFor(HWND dialog, UINT id)
{
    HWND button = GetDlgItem(dialog, static_cast<int>(id));
    return button;
}

// Makes a push button the default one or a plain one, its other style
// bits kept.
void SetPushButtonType(HWND button, DWORD type)
{
    // Only the low word holds button style bits; the type bits are cleared so the new type
    // replaces the old one instead of being ORed into it.
    DWORD style = static_cast<DWORD>(StyleOf(button)) & 0xFFFF & ~static_cast<DWORD>(BS_TYPEMASK);
    SendMessageA(button, BM_SETSTYLE, style | type, TRUE);
}

// Acts as a click on the id's button: a disabled button beeps and nothing is sent, while an id
// with no button still sends WM_COMMAND with a null lParam, so IDOK reaches the procedure without
// an OK button.
void Command(HWND dialog, UINT id)
{
    HWND button = ButtonFor(dialog, id);
    if (button != nullptr && !IsWindowEnabled(button))
    {
        MessageBeep(0);
        return;
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// The control a step names: its window, else the dialog's item of its id.
HWND StepTarget(HWND dialog, const StandInStep& step)
{
    if (step.window != nullptr)
    {
        // A step naming a window that has been destroyed gets null rather than falling back to its
        // control id.
        return IsWindow(step.window) ? step.window : nullptr;
    }
    return GetDlgItem(dialog, step.control);
}

// Replaces a control's text by typing it: an edit's whole text is selected so the first character
// overwrites it, and an empty text becomes one backspace that deletes the selection; a combo box
// is cleared with WM_SETTEXT instead.
void Type(HWND target, const std::string& text)
{
    if (strcasecmp(ClassOf(target).c_str(), "COMBOBOX") == 0)
    {
        SendMessageA(target, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    }
    else
    {
        SendMessageA(target, EM_SETSEL, 0, -1);
        if (text.empty())
        {
            SendMessageA(target, WM_CHAR, '\b', 1);
        }
    }
    for (char c : text)
    {
        // Passing through unsigned char keeps characters above 127 from sign-extending into a huge
        // WPARAM.
        SendMessageA(target, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
    }
}

void RunStep(HWND dialog, StandInStep step)
{
    DialogData* data = DialogOf(dialog);
    if (data == nullptr)
    {
        return;
    }
    // The name is copied because the steps below send messages that can destroy the dialog and its
    // data.
    std::string name = data->name;
    // A dialog-specific handler sees each step first and consumes those it returns true for.
    if (data->commonStep && data->commonStep(dialog, step))
    {
        return;
    }
    using Kind = StandInStep::Kind;
    if (step.kind == Kind::Call)
    {
        if (step.call)
        {
            // The callback runs with the lock released, as the user's procedure does in
            // DefDlgProcA.
            Unlocked unlocked;
            step.call(dialog);
        }
        return;
    }
    if (step.kind == Kind::Escape)
    {
        HWND focus = GetFocus();
        // Escape goes through IsDialogMessageA as if pressed at the focused control inside the
        // dialog, else at the dialog itself, so a control that wants the key can claim it.
        MSG msg = {focus && IsChild(dialog, focus) ? focus : dialog, WM_KEYDOWN, VK_ESCAPE, 1, 0, {0, 0}};
        IsDialogMessageA(dialog, &msg);
        return;
    }
    if (step.kind == Kind::Close)
    {
        SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    // Only these four kinds need a target control; any other kind left unhandled above is reported
    // and dropped.
    if (step.kind != Kind::Type && step.kind != Kind::Tick && step.kind != Kind::Click && step.kind != Kind::Select)
    {
        ReportScript("a step that " + name + " does not take was skipped");
        return;
    }
    HWND target = StepTarget(dialog, step);
    if (target == nullptr)
    {
        ReportScript("a step names control " + std::to_string(step.control) + ", which " + name + " lacks");
        return;
    }
    switch (step.kind)
    {
        case Kind::Type:
            Type(target, step.text);
            break;
        case Kind::Tick:
        case Kind::Click:
            // Tick and Click both send a click, so ticking an already checked box unchecks it.
            SendMessageA(target, BM_CLICK, 0, 0);
            break;
        default:
        {
            bool combo = strcasecmp(ClassOf(target).c_str(), "COMBOBOX") == 0;
            int index = step.index;
            // A negative index means select by text: an exact search from -1 covers the whole
            // list.
            if (index < 0)
            {
                index = static_cast<int>(SendMessageA(target, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT,
                                                      static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>(step.text.c_str())));
            }
            if (index < 0)
            {
                ReportScript("a step selects \"" + step.text + "\", which " + name + " does not list");
                break;
            }
            combo ? ComboBoxPick(target, index) : ListBoxPick(target, index);
            break;
        }
    }
}

void PostNextStep(HWND dialog)
{
    DialogData* data = DialogOf(dialog);
    // stepPosted keeps a second step message from being queued before the first is handled; ended
    // dialogs and empty scripts post nothing.
    if (data != nullptr && !data->ended && !data->steps.empty() && !data->stepPosted)
    {
        data->stepPosted = true;
        PostMessageA(dialog, StepMessage(), 0, 0);
    }
}

void ReportLeftSteps(DialogData& data)
{
    // Steps still queued when the dialog is destroyed are reported and discarded.
    if (!data.steps.empty())
    {
        ReportScript(std::to_string(data.steps.size()) + " step(s) of a script for " + data.name +
                     " left unused when it ended");
        data.steps.clear();
    }
}

LRESULT DefaultDialog(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogData* data = DialogOf(hwnd);
    if (data != nullptr && message == StepMessage())
    {
        // The flag is cleared first so the step being run may post the next one.
        data->stepPosted = false;
        if (!data->steps.empty() && !data->ended)
        {
            // The step is taken off the queue before it runs, so a step message handled while it
            // runs gets the next step, not this one.
            StandInStep step = std::move(data->steps.front());
            data->steps.pop_front();
            RunStep(hwnd, std::move(step));
            // A modal loop posts the next step when it is idle again, as a
            // person would act once the dialog has settled.
            if ((data = DialogOf(hwnd)) != nullptr && !data->modal)
            {
                PostNextStep(hwnd);
            }
        }
        return 0;
    }
    switch (message)
    {
        case WM_CLOSE:
        {
            HWND cancel = ButtonFor(hwnd, IDCANCEL);
            if (cancel != nullptr && !IsWindowEnabled(cancel))
            {
                MessageBeep(0);
                return 0;
            }
            // Close is turned into a posted IDCANCEL click, with the Cancel button's handle or
            // null; a disabled Cancel only beeps.
            PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case WM_COMMAND:
            // Escape in a dialog that offers no Cancel and takes no IDCANCEL
            // of its own closes it as its close box does: the procedure's
            // WM_CLOSE, else the end with IDCANCEL.
            if (LOWORD(wParam) == IDCANCEL && ButtonFor(hwnd, IDCANCEL) == nullptr)
            {
                auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hwnd, DWLP_DLGPROC));
                INT_PTR closed = 0;
                if (proc != nullptr)
                {
                    Unlocked unlocked;
                    closed = proc(hwnd, WM_CLOSE, 0, 0);
                }
                // A procedure returning nonzero has dealt with WM_CLOSE itself; IsWindow guards
                // against it having destroyed the dialog.
                if (!closed && IsWindow(hwnd))
                {
                    EndDialog(hwnd, IDCANCEL);
                }
            }
            return 0;
        case WM_NEXTDLGCTL:
        {
            // With a nonzero low word of lParam, wParam is the control to focus; otherwise a
            // nonzero wParam steps back a tab stop instead of forward.
            HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                         : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
            FocusControl(hwnd, target);
            return 0;
        }
        case DM_GETDEFID:
            // The answer packs DC_HASDEFID in the high word and the id in the low word; 0 when
            // there is no default.
            return data && data->defaultId ? MAKELRESULT(data->defaultId, DC_HASDEFID) : 0;
        case DM_SETDEFID:
            if (data != nullptr)
            {
                // The old default is demoted before the id changes; data is fetched again because
                // sending to the button can destroy the dialog.
                HWND old = ButtonFor(hwnd, data->defaultId);
                if (old && (SendMessageA(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
                {
                    SetPushButtonType(old, BS_PUSHBUTTON);
                }
                data = DialogOf(hwnd);
                if (data == nullptr)
                {
                    return FALSE;
                }
                data->defaultId = static_cast<UINT>(wParam);
                HWND button = ButtonFor(hwnd, data->defaultId);
                // Only a push button that is not already default is promoted, so an id naming
                // another kind of control is stored without restyling anything.
                if (button && (SendMessageA(button, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
                {
                    SetPushButtonType(button, BS_DEFPUSHBUTTON);
                }
            }
            return TRUE;
        case WM_SETFOCUS:
        {
            // Focus returns to the control remembered at deactivation while it is still a child,
            // else to the first tab stop.
            HWND target = data && data->focus && IsChild(hwnd, data->focus) ? data->focus
                                                                             : GetNextDlgTabItem(hwnd, nullptr, FALSE);
            if (target != nullptr)
            {
                FocusControl(hwnd, target);
            }
            return 0;
        }
        case WM_ACTIVATE:
            if (data != nullptr && LOWORD(wParam) == WA_INACTIVE)
            {
                // Remembers the focused child on deactivation so WM_SETFOCUS can restore it.
                HWND focus = GetFocus();
                if (focus && IsChild(hwnd, focus))
                {
                    data->focus = focus;
                }
            }
            return 0;
        case WM_ERASEBKGND:
        {
            auto hdc = reinterpret_cast<HDC>(wParam);
            // The dialog's own procedure can supply a brush through WM_CTLCOLORDLG; the
            // button-face colour is used otherwise. Returning 1 marks the background erased.
            auto brush = reinterpret_cast<HBRUSH>(SendMessageA(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
            RECT client;
            GetClientRect(hwnd, &client);
            FillRect(hdc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(data ? data->font : nullptr);
        case WM_NCDESTROY:
            if (data != nullptr)
            {
                ReportLeftSteps(*data);
                // Only a font this dialog created is deleted; a font it was handed stays with its
                // owner.
                if (data->ownFont && data->font != nullptr)
                {
                    DeleteObject(data->font);
                    data->font = nullptr;
                }
            }
            return DefWindowProcA(hwnd, message, wParam, lParam);
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// A horizontal unit is a quarter of the base width and a vertical unit an eighth of the base
// height: with units (6, 13), x 100 gives MulDiv(100, 6, 4) = 150 and y 50 gives MulDiv(50, 13, 8)
// = 81.
POINT DialogUnits(const SIZE& units, int x, int y)
{
    return {MulDiv(x, units.cx, 4), MulDiv(y, units.cy, 8)};
}

// Where a top-level dialog's window goes, of a size, its client area
// `client` from its corner, as the dialog manager places it: the template's
// point is the client area's corner, from the owner's client area (the
// screen's with DS_ABSALIGN); DS_CENTER centres it on the work area (all of
// the one screen here), DS_CENTERMOUSE on the pointer. Then it goes wholly
// onto the work area, the top left kept on it when it is larger.
POINT DialogPlace(DWORD style, POINT at, POINT client, SIZE size, HWND owner)
{
    // The work area is the primary screen's full size from the system metrics.
    const RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    POINT place;
    if (style & DS_CENTER)
    {
        // For a 1024 by 768 screen and a 300 by 200 window this gives (362, 284).
        place = {(work.left + work.right - size.cx) / 2, (work.top + work.bottom - size.cy) / 2};
    }
    else if (style & DS_CENTERMOUSE)
    {
        GetCursorPos(&place);
        place = {place.x - size.cx / 2, place.y - size.cy / 2};
    }
    else
    {
        POINT origin = {0, 0};
        if (owner != nullptr && !(style & DS_ABSALIGN))
        {
            ClientToScreen(owner, &origin);
        }
        // client is the offset from the window corner to the client corner, subtracted so the
        // client corner lands on origin plus at.
        place = {origin.x + at.x - client.x, origin.y + at.y - client.y};
    }
    // Clamping to the far edge first and the near edge last keeps the top left on screen when the
    // window is larger: x 900, width 300, screen 1024 gives 724; width 1200 gives 0.
    place.x = std::max(std::min(place.x, work.right - size.cx), work.left);
    place.y = std::max(std::min(place.y, work.bottom - size.cy), work.top);
    return place;
}

// A missing template fails with ERROR_RESOURCE_NAME_NOT_FOUND; a script registered for this
// template is taken and handed to the new dialog.
HWND CreateFromTemplate(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param, bool modal)
{
    StandInDialogTemplate dialog;
    if (!StandInFindDialog(instance, name, &dialog))
    {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    ScriptSteps steps;
    bool scripted = TakeDialogScript(instance, name, &steps);
    return CreateDialogFromTemplate(instance, dialog, "dialog " + ResourceName(name), owner, proc, param, modal,
                                    scripted ? &steps : nullptr);
}

} // namespace

// Returns the dialog or null; on any failure the font made here is released, either directly or
// when the dialog is destroyed.
HWND CreateDialogFromTemplate(HINSTANCE instance, const StandInDialogTemplate& dialog, const std::string& name,
                              HWND owner, DLGPROC proc, LPARAM param, bool modal, ScriptSteps* steps)
{
    HFONT font = nullptr;
    bool ownFont = false;
    if ((dialog.style & DS_SETFONT) || !dialog.fontName.empty())
    {
        HDC screen = GetDC(nullptr);
        // A point size of 0 means 8; the negative height asks for that character height in pixels,
        // so 8 points at 96 dpi is -MulDiv(8, 96, 72) = -11.
        int height = -MulDiv(dialog.pointSize ? dialog.pointSize : 8, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(nullptr, screen);
        font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, VARIABLE_PITCH | FF_SWISS,
                           dialog.fontName.empty() ? "MS Shell Dlg" : dialog.fontName.c_str());
        ownFont = font != nullptr;
    }
    SIZE units = BaseUnits(font);
    // WS_VISIBLE is removed so the dialog stays hidden while its items are made and WM_INITDIALOG
    // runs; it is shown afterwards if the template asked.
    DWORD style = dialog.style & ~static_cast<DWORD>(WS_VISIBLE);
    DWORD exStyle = dialog.exStyle | ((dialog.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    // DS_CONTROL makes the dialog a child of owner that can be tabbed into, positioned at the
    // template's point without DialogPlace.
    if (dialog.style & DS_CONTROL)
    {
        style = (style & ~static_cast<DWORD>(WS_POPUP)) | WS_CHILD;
        exStyle |= WS_EX_CONTROLPARENT;
    }
    POINT size = DialogUnits(units, dialog.cx, dialog.cy);
    POINT at = DialogUnits(units, dialog.x, dialog.y);
    RECT rect = {0, 0, size.x, size.y};
    // The template gives the client size; AdjustWindowRectEx grows it to the window size, leaving
    // rect.left and rect.top negative by the frame, which DialogPlace uses as the client offset.
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    const POINT place = (style & WS_CHILD)
                            ? at
                            : DialogPlace(dialog.style, at, {-rect.left, -rect.top}, {width, height}, root);
    HWND hwnd = CreateWindowExA(exStyle, "#32770", dialog.caption.c_str(), style, place.x, place.y, width,
                                height, (style & WS_CHILD) ? owner : root, nullptr, instance, nullptr);
    DialogData* data = DialogOf(hwnd);
    if (hwnd == nullptr || data == nullptr)
    {
        if (ownFont)
        {
            DeleteObject(font);
        }
        return nullptr;
    }
    // From here the data owns the font, and WM_NCDESTROY deletes it.
    data->font = font;
    data->ownFont = ownFont;
    data->units = units;
    data->modal = modal;
    data->name = name;
    // The procedure is stored only after the window exists, so messages sent during
    // CreateWindowExA reach DefaultDialog alone.
    SetWindowLongPtrA(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (font != nullptr)
    {
        SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    for (const StandInDialogItem& item : dialog.items)
    {
        POINT itemAt = DialogUnits(units, item.x, item.y);
        POINT itemSize = DialogUnits(units, item.cx, item.cy);
        // Item positions and sizes are converted from dialog units; WS_CHILD is forced and the id
        // travels as the menu handle.
        HWND control = CreateWindowExA(item.exStyle, item.windowClass.c_str(), item.text.c_str(),
                                       item.style | WS_CHILD, itemAt.x, itemAt.y, itemSize.x, itemSize.y, hwnd,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), instance, nullptr);
        if (control == nullptr)
        {
            // Under DS_NOFAILCREATE a control that cannot be made is skipped; otherwise the whole
            // dialog is destroyed and null returned.
            if (!(dialog.style & DS_NOFAILCREATE))
            {
                Destroy(hwnd);
                return nullptr;
            }
            continue;
        }
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The last BUTTON item styled as default sets the default id; data is fetched again
        // because creating and sending may destroy the dialog.
        if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
            strcasecmp(item.windowClass.c_str(), "BUTTON") == 0 && (data = DialogOf(hwnd)) != nullptr)
        {
            data->defaultId = item.id;
        }
    }
    if ((data = DialogOf(hwnd)) == nullptr)
    {
        return nullptr;
    }
    // scripted marks a dialog given a script, even an empty one, so RunModalDialog does not cancel
    // it for lacking one.
    data->scripted = steps != nullptr;
    if (steps != nullptr)
    {
        data->steps = std::move(*steps);
    }
    HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    // The first tab stop goes as wParam, and a nonzero answer means focus it; both windows are
    // checked since the procedure may destroy them.
    if (SendMessageA(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(first) &&
        IsWindow(hwnd))
    {
        FocusControl(hwnd, first);
    }
    if (!IsWindow(hwnd))
    {
        return nullptr;
    }
    // A dialog ended during WM_INITDIALOG is not shown.
    if ((dialog.style & WS_VISIBLE) && !((data = DialogOf(hwnd)) && data->ended))
    {
        ShowWindow(hwnd, SW_SHOWNORMAL);
    }
    if (!modal)
    {
        // Modeless dialogs start their script at once; modal ones wait for the loop's idle pass.
        PostNextStep(hwnd);
    }
    return hwnd;
}

namespace
{

// The message box's icon control, as the window system numbers it.
constexpr WORD kMessageBoxIcon = 20;

// The system icon of a message box style, none for a style without one.
HICON MessageBoxIcon(UINT type)
{
    switch (type & MB_ICONMASK)
    {
        case MB_ICONHAND:
            return LoadIconA(nullptr, IDI_HAND);
        case MB_ICONQUESTION:
            return LoadIconA(nullptr, IDI_QUESTION);
        case MB_ICONEXCLAMATION:
            return LoadIconA(nullptr, IDI_EXCLAMATION);
        case MB_ICONASTERISK:
            return LoadIconA(nullptr, IDI_ASTERISK);
        default:
            return nullptr;
    }
}

// lParam of WM_INITDIALOG is the icon chosen by ShowMessageBox, or 0 for none.
INT_PTR CALLBACK MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        if (lParam != 0)
        {
            SendDlgItemMessageA(dialog, kMessageBoxIcon, STM_SETICON, static_cast<WPARAM>(lParam), 0);
        }
        // The keyboard starts on the default button.
        LRESULT found = SendMessageA(dialog, DM_GETDEFID, 0, 0);
        if (HWND button = GetDlgItem(dialog, LOWORD(found)))
        {
            SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
        }
        // Returning FALSE stops CreateDialogFromTemplate from moving focus on to the first tab
        // stop.
        return FALSE;
    }
    if (message != WM_COMMAND)
    {
        return FALSE;
    }
    UINT id = LOWORD(wParam);
    if (id == IDCANCEL && GetDlgItem(dialog, IDCANCEL) == nullptr)
    {
        // Esc and the close box: OK when it is the only button, else nothing.
        if (GetDlgItem(dialog, IDOK) == nullptr || GetWindow(GetDlgItem(dialog, IDOK), GW_HWNDNEXT) != nullptr)
        {
            return TRUE;
        }
        id = IDOK;
    }
    // Every other command, each button's included, ends the box with that id.
    EndDialog(dialog, id);
    return TRUE;
}

} // namespace

// Returns the id of the button that ended the box, or 0 if it could not be created.
int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type, ScriptSteps* steps)
{
    static const std::vector<std::vector<std::pair<int, const char*>>> kinds = {
        {{IDOK, "OK"}},
        {{IDOK, "OK"}, {IDCANCEL, "Cancel"}},
        {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}},
        {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}},
        {{IDYES, "&Yes"}, {IDNO, "&No"}},
        {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}},
        {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "&Try Again"}, {IDCONTINUE, "&Continue"}}};
    // The row is the MB_TYPEMASK value, so MB_YESNO (4) gives Yes and No; values past the table
    // use its last row.
    size_t kind = std::min<size_t>(type & MB_TYPEMASK, kinds.size() - 1);
    const auto& buttons = kinds[kind];
    // MB_DEFBUTTON2 is 0x100, giving index 1; a default past the last button falls back to the
    // last, so MB_DEFBUTTON3 with MB_OK picks OK.
    size_t defaultButton = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
    // Sized to the text as the box's font draws it: lines end at line
    // feeds, and at a blank where a line would pass the widest box.
    constexpr int kWidest = 400; // dialog units
    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontA(-MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                             DEFAULT_CHARSET, 0, 0, 0, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
    SIZE units = BaseUnits(font);
    HGDIOBJ oldFont = SelectObject(screen, font);
    // The width limit is kWidest dialog units in pixels; DT_CALCRECT fills in the right and bottom
    // the wrapped text needs.
    RECT measured = {0, 0, MulDiv(kWidest, units.cx, 4), 0};
    DrawTextA(screen, text.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(screen, oldFont);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    // Converts pixels to dialog units rounding up: 100 pixels with a unit of 6 and 4 per unit is
    // (400 + 5) / 6 = 67.
    auto dialogUnits = [](LONG pixels, LONG unit, int per) { return static_cast<int>((pixels * per + unit - 1) / unit); };
    // Two units of slack, then kept between 60 and kWidest + 2 wide and between 10 and 600 tall.
    short textWidth = static_cast<short>(std::clamp(dialogUnits(measured.right, units.cx, 4) + 2, 60, kWidest + 2));
    short textHeight = static_cast<short>(std::clamp(dialogUnits(measured.bottom, units.cy, 8) + 2, 10, 600));
    // Each button is 50 units wide with a 6-unit gap, so three buttons need 3 * 56 - 6 = 162.
    short buttonsWidth = static_cast<short>(buttons.size() * 56 - 6);
    // The style's icon stands at the left, the text beside it, centred on
    // it when shorter.
    HICON icon = MessageBoxIcon(type);
    const short iconWidth = icon ? static_cast<short>(dialogUnits(GetSystemMetrics(SM_CXICON), units.cx, 4)) : 0;
    const short iconHeight = icon ? static_cast<short>(dialogUnits(GetSystemMetrics(SM_CYICON), units.cy, 8)) : 0;
    const short textLeft = static_cast<short>(icon ? 10 + iconWidth + 8 : 10);
    const short bodyHeight = std::max(textHeight, iconHeight);
    using D = StandInDialogItem;
    // The width fits the text's right edge or the button row, whichever is wider, plus 10 units
    // each side; the height adds a 10-unit top margin, an 8-unit gap, the 14-unit buttons and 6
    // units below them.
    StandInDialogTemplate box = StandInDialogTemplate::Modal(
        caption, static_cast<short>(std::max<int>(textLeft - 10 + textWidth, buttonsWidth) + 20),
        static_cast<short>(bodyHeight + 38), {}, DS_CENTER, "MS Shell Dlg");
    if (icon)
    {
        box.items.push_back(D::Control("STATIC", "", kMessageBoxIcon, SS_ICON, 10, 10, iconWidth, iconHeight));
    }
    // SS_NOPREFIX shows an '&' in the message as written and keeps IsDialogMessageA from treating
    // it as a mnemonic.
    box.items.push_back(D::Control("STATIC", text, 0xFFFF, SS_LEFT | SS_NOPREFIX, textLeft,
                                   static_cast<short>(10 + (bodyHeight - textHeight) / 2), textWidth, textHeight));
    // The button row is centred, the first button starting its group.
    short x = static_cast<short>((box.cx - buttonsWidth) / 2);
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        DWORD style = WS_TABSTOP | (i == defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (i == 0 ? WS_GROUP : 0);
        box.items.push_back(D::Control("BUTTON", buttons[i].second, static_cast<WORD>(buttons[i].first),
                                       style, static_cast<short>(x + i * 56),
                                       static_cast<short>(bodyHeight + 18), 50, 14));
    }
    // The icon rides in the init parameter; steps, when given, script the box like any modal
    // dialog.
    HWND dialog = CreateDialogFromTemplate(nullptr, box, "the message box", owner, MessageBoxProc,
                                           reinterpret_cast<LPARAM>(icon), true, steps);
    if (dialog == nullptr)
    {
        return 0;
    }
    return static_cast<int>(RunDialogBox(dialog, owner));
}

void RefuseField(HWND dialog, int field, const std::string& text)
{
    char caption[128] = "";
    GetWindowTextA(dialog, caption, sizeof caption);
    MessageBoxA(dialog, text.c_str(), caption, MB_OK | MB_ICONWARNING);
    // The warning runs its own modal loop, during which the dialog may have gone away.
    if (IsWindow(dialog))
    {
        SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, field)), TRUE);
    }
}

// Cancel ends the dialog with IDCANCEL and Fail with IDABORT after storing the step's error; any
// other kind returns false so RunStep goes on to handle it.
bool CommonDialogStep(HWND dialog, const StandInStep& step, DWORD* error)
{
    if (step.kind == StandInStep::Kind::Cancel)
    {
        EndDialog(dialog, IDCANCEL);
        return true;
    }
    if (step.kind == StandInStep::Kind::Fail)
    {
        *error = step.error;
        EndDialog(dialog, IDABORT);
        return true;
    }
    return false;
}

// Makes the focused push button the default one; when focus is on another control, the dialog's
// stored default button is restored.
void DefaultButtonFollowsFocus(HWND dialog, HWND focus)
{
    DialogData* data = DialogOf(dialog);
    if (data == nullptr || focus == nullptr || GetParent(focus) != dialog)
    {
        // Leaving the dialog, its buttons stay as they are.
        return;
    }
    HWND wanted = (SendMessageA(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
                      ? focus
                      : ButtonFor(dialog, data->defaultId);
    for (HWND control : Controls(dialog))
    {
        // Every other default push button is demoted so only one shows as default.
        if (control != wanted && (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
        {
            SetPushButtonType(control, BS_PUSHBUTTON);
        }
    }
    if (wanted != nullptr && IsWindow(wanted) && (SendMessageA(wanted, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
    {
        SetPushButtonType(wanted, BS_DEFPUSHBUTTON);
    }
}

// Pumps messages until the dialog ends or goes away, returning EndDialog's result, or -1 when the
// dialog no longer exists.
INT_PTR RunModalDialog(HWND dialog, HWND owner)
{
    DialogData* data = DialogOf(dialog);
    if (data == nullptr)
    {
        return -1;
    }
    ThreadQueue& self = CurrentQueue();
    // A dialog ended during creation is neither shown nor activated.
    if (!data->ended)
    {
        if (!IsWindowVisible(dialog))
        {
            ShowWindow(dialog, SW_SHOWNORMAL);
        }
        SetActiveWindow(dialog);
        if ((data = DialogOf(dialog)) == nullptr)
        {
            return -1;
        }
        // With no script and no person to answer, the dialog is reported and cancelled at once.
        if (!data->scripted && !PersonAnswers())
        {
            ReportScript(data->name + " ran without a script and was cancelled");
            EndDialog(dialog, IDCANCEL);
        }
    }
    bool idle = false;
    for (;;)
    {
        data = DialogOf(dialog);
        if (data == nullptr || data->ended)
        {
            break;
        }
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
            {
                // WM_QUIT is posted again so the enclosing message loop also sees it.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            if (!IsDialogMessageA(dialog, &msg))
            {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            idle = false;
            continue;
        }
        // WM_ENTERIDLE goes to the owner once per idle stretch; idle is reset whenever a message
        // arrives.
        if (!idle && owner != nullptr && !(StyleOf(dialog) & DS_NOIDLEMSG))
        {
            idle = true;
            SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
            continue;
        }
        if (!data->steps.empty())
        {
            // One step per idle pass; continue pumps the posted step message before looking again.
            PostNextStep(dialog);
            continue;
        }
        Waited waited = WaitForInput(self, nullptr, 0, 0, false);
        // Again means something arrived to handle; anything else means the script is used up or
        // the wait limit passed, and the dialog is cancelled.
        if (waited == Waited::Again || (data = DialogOf(dialog)) == nullptr)
        {
            continue;
        }
        // Headless, with the script used up and nothing else to come.
        ReportScript(data->name + (waited == Waited::Limit ? " waited beyond the wait limit; it was cancelled"
                                                          : " was still open when its script ran out; it was cancelled"));
        EndDialog(dialog, IDCANCEL);
    }
    data = DialogOf(dialog);
    return data ? data->result : -1;
}

} // namespace win32user

using namespace win32user;

LRESULT WINAPI DefDlgProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Locked lock;
    if (message == WM_NCCREATE)
    {
        // WM_NCCREATE attaches DialogData to a window that has no control data yet, before any
        // other message is handled here.
        if (Window* window = Find(hwnd); window && !window->control)
        {
            window->control = std::make_unique<DialogData>();
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hwnd, DWLP_DLGPROC));
    if (proc != nullptr && DialogOf(hwnd) != nullptr)
    {
        // Reset so a procedure that returns TRUE without setting a result answers 0.
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
        INT_PTR handled = 0;
        {
            Unlocked unlocked;
            handled = proc(hwnd, message, wParam, lParam);
        }
        if (handled)
        {
            // These messages return the procedure's own value, such as a brush; any other handled
            // message answers with DWLP_MSGRESULT.
            switch (message)
            {
                case WM_CTLCOLORMSGBOX:
                case WM_CTLCOLOREDIT:
                case WM_CTLCOLORLISTBOX:
                case WM_CTLCOLORBTN:
                case WM_CTLCOLORDLG:
                case WM_CTLCOLORSCROLLBAR:
                case WM_CTLCOLORSTATIC:
                case WM_COMPAREITEM:
                case WM_VKEYTOITEM:
                case WM_CHARTOITEM:
                case WM_INITDIALOG:
                    return handled;
                default:
                    return IsWindow(hwnd) ? GetWindowLongPtrA(hwnd, DWLP_MSGRESULT) : 0;
            }
        }
        // An unhandled message whose handling destroyed the dialog answers 0 without reaching the
        // default code.
        if (!IsWindow(hwnd))
        {
            return 0;
        }
    }
    return DefaultDialog(hwnd, message, wParam, lParam);
}

namespace win32user
{

// The class procedure of #32770, so every dialog's messages go through DefDlgProcA.
LRESULT CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefDlgProcA(hwnd, message, wParam, lParam);
}

INT_PTR RunDialogBox(HWND dialog, HWND owner)
{
    HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    // The root owner is disabled only if it was enabled, and only then re-enabled and activated
    // afterwards; the dialog is destroyed whatever the result.
    bool disabled = root != nullptr && IsWindowEnabled(root);
    if (disabled)
    {
        EnableWindow(root, FALSE);
    }
    INT_PTR result = RunModalDialog(dialog, root);
    if (disabled && IsWindow(root))
    {
        EnableWindow(root, TRUE);
        SetActiveWindow(root);
    }
    Destroy(dialog);
    return result;
}

} // namespace win32user

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
{
    Locked lock;
    // A null owner is allowed; an owner that is not a window fails with -1.
    if (owner != nullptr && !IsWindow(owner))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    HWND dialog = CreateFromTemplate(instance, name, owner, proc, param, true);
    if (dialog == nullptr)
    {
        return -1;
    }
    return RunDialogBox(dialog, owner);
}

HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
{
    Locked lock;
    return CreateFromTemplate(instance, name, owner, proc, param, false);
}

// Only marks the dialog ended with its result; the window stays until the modal loop returns and
// RunDialogBox destroys it.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result)
{
    Locked lock;
    DialogData* data = DialogOf(dialog);
    if (data == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    data->ended = true;
    data->result = result;
    // A loop waiting in another thread's call looks again.
    PostMessageA(dialog, WM_NULL, 0, 0);
    return TRUE;
}

BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG msg)
{
    Locked lock;
    // Returns FALSE only for a message not meant for this dialog or its children; every other
    // message is handled or dispatched here and TRUE returned.
    if (msg == nullptr || Find(dialog) == nullptr || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
    {
        return FALSE;
    }
    if (msg->message == WM_KEYDOWN)
    {
        // The focused control gets the key message itself with its WM_GETDLGCODE, so it can claim
        // keys such as Tab or the arrows.
        LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        bool all = (code & DLGC_WANTALLKEYS) != 0;
        switch (msg->wParam)
        {
            case VK_TAB:
                if (!all && !(code & DLGC_WANTTAB))
                {
                    bool back = GetKeyState(VK_SHIFT) < 0;
                    FocusControl(dialog, GetNextDlgTabItem(dialog, GetFocus(), back));
                    return TRUE;
                }
                break;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN:
                if (!all && !(code & DLGC_WANTARROWS))
                {
                    bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                    // Arrows move within the focused control's group, not through the whole tab
                    // order.
                    HWND next = GetNextDlgGroupItem(dialog, GetFocus(), back);
                    if (next != nullptr && next != GetFocus())
                    {
                        FocusControl(dialog, next);
                        // Moving onto an automatic radio button checks it.
                        if ((SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) &&
                            (StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                        {
                            SendMessageA(next, BM_CLICK, 0, 0);
                        }
                    }
                    return TRUE;
                }
                break;
            case VK_RETURN:
                if (!all)
                {
                    // Enter clicks the focused push button, else the default button, else sends
                    // IDOK.
                    UINT id = IDOK;
                    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
                    {
                        id = static_cast<UINT>(GetDlgCtrlID(msg->hwnd));
                    }
                    else if (LRESULT found = SendMessageA(dialog, DM_GETDEFID, 0, 0); HIWORD(found) == DC_HASDEFID)
                    {
                        id = LOWORD(found);
                    }
                    Command(dialog, id);
                    return TRUE;
                }
                break;
            case VK_ESCAPE:
                if (!all)
                {
                    // Whether Cancel is shown or hidden, Esc is IDCANCEL.
                    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(ButtonFor(dialog, IDCANCEL)));
                    return TRUE;
                }
                break;
            default:
                break;
        }
    }
    else if (msg->message == WM_SYSCHAR ||
             (msg->message == WM_CHAR &&
              !(SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) &
                (DLGC_WANTCHARS | DLGC_WANTALLKEYS))))
    {
        // Alt and the underlined letter of a control's text; the letter
        // alone where the focused control takes no characters (a button).
        const int wanted = msg->wParam > ' ' && msg->wParam < 0x80 ? std::tolower(static_cast<int>(msg->wParam)) : -1;
        std::vector<HWND> controls = Controls(dialog);
        for (size_t i = 0; i < controls.size(); ++i)
        {
            char text[256];
            GetWindowTextA(controls[i], text, sizeof text);
            // A text shown with its '&' as it stands (a message box's) has
            // no letter.
            const bool plain =
                strcasecmp(ClassOf(controls[i]).c_str(), "STATIC") == 0 && (StyleOf(controls[i]) & SS_NOPREFIX);
            if (wanted <= 0 || plain || Mnemonic(text) != wanted || !Focusable(controls[i]))
            {
                continue;
            }
            LRESULT code = SendMessageA(controls[i], WM_GETDLGCODE, 0, 0);
            // A label's letter focuses the control made right after it.
            if (code & DLGC_STATIC)
            {
                if (i + 1 < controls.size())
                {
                    FocusControl(dialog, controls[i + 1]);
                }
            }
            else if (code & DLGC_BUTTON)
            {
                FocusControl(dialog, controls[i]);
                // A button's letter focuses and clicks it.
                SendMessageA(controls[i], BM_CLICK, 0, 0);
            }
            else
            {
                FocusControl(dialog, controls[i]);
            }
            return TRUE;
        }
    }
    // Keys and characters no control or mnemonic took are dispatched as ordinary messages.
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

// Tab stops are visible, enabled children with WS_TABSTOP, in creation order and wrapping; with
// none the control itself is returned.
HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    Locked lock;
    std::vector<HWND> stops;
    for (HWND child : Controls(dialog))
    {
        if ((StyleOf(child) & WS_TABSTOP) && Focusable(child))
        {
            stops.push_back(child);
        }
    }
    if (stops.empty())
    {
        return control;
    }
    auto at = std::find(stops.begin(), stops.end(), control);
    if (at == stops.end())
    {
        if (control != nullptr)
        {
            // A control that is no tab stop: the one after it in the dialog.
            std::vector<HWND> all = Controls(dialog);
            auto mine = std::find(all.begin(), all.end(), control);
            // For a control without a tab stop, the search runs forward from it to the next tab
            // stop, which is returned, or the stop before it when going back.
            for (auto it = mine; mine != all.end() && it != all.end(); ++it)
            {
                auto stop = std::find(stops.begin(), stops.end(), *it);
                if (stop != stops.end())
                {
                    return previous ? (stop == stops.begin() ? stops.back() : *(stop - 1)) : *stop;
                }
            }
        }
        // A null control, or one outside the dialog, gives the first stop, or the last when going
        // back.
        return previous ? stops.back() : stops.front();
    }
    size_t index = static_cast<size_t>(at - stops.begin());
    size_t count = stops.size();
    // With 3 stops, going back from index 0 gives (0 + 3 - 1) % 3 = 2.
    return stops[previous ? (index + count - 1) % count : (index + 1) % count];
}

HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    Locked lock;
    std::vector<HWND> all = Controls(dialog);
    auto at = std::find(all.begin(), all.end(), control);
    if (at == all.end())
    {
        // An unknown control gives the dialog's first child, or null when it has none.
        return all.empty() ? nullptr : all.front();
    }
    size_t index = static_cast<size_t>(at - all.begin());
    size_t first = index;
    // The group runs from the nearest WS_GROUP control at or before this one up to the next
    // WS_GROUP control after it.
    while (first > 0 && !(StyleOf(all[first]) & WS_GROUP))
    {
        --first;
    }
    size_t end = index + 1;
    while (end < all.size() && !(StyleOf(all[end]) & WS_GROUP))
    {
        ++end;
    }
    size_t count = end - first;
    for (size_t step = 1; step < count; ++step)
    {
        // Steps cyclically inside the group: first 2, end 5 and index 3 give 4 then 2 going
        // forward, and 2 first going back; unfocusable controls are skipped.
        size_t next = previous ? first + (index - first + count - step) % count : first + (index - first + step) % count;
        if (Focusable(all[next]))
        {
            return all[next];
        }
    }
    return control;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount)
{
    Locked lock;
    if (text == nullptr || maxCount <= 0)
    {
        return 0;
    }
    // The buffer is cleared first, so an unknown id leaves an empty string.
    text[0] = '\0';
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(GetWindowTextA(item, text, maxCount)) : 0;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    Locked lock;
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

// Reads leading spaces, an optional minus when signed and digits up to the first other character,
// which ends the number; no digits or an overflow give 0 with translated FALSE.
UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    Locked lock;
    if (translated != nullptr)
    {
        *translated = FALSE;
    }
    char text[64];
    if (GetDlgItemTextA(dialog, id, text, sizeof text) == 0)
    {
        return 0;
    }
    const char* p = text;
    while (*p == ' ')
    {
        ++p;
    }
    bool negative = false;
    if (isSigned && *p == '-')
    {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9')
    {
        return 0;
    }
    unsigned long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        // Signed values allow up to INT_MAX, or INT_MAX + 1 when negative so -2147483648 fits;
        // unsigned values allow up to UINT_MAX.
        if (value > (isSigned ? static_cast<unsigned long long>(INT_MAX) + (negative ? 1 : 0) : UINT_MAX))
        {
            return 0;
        }
    }
    if (translated != nullptr)
    {
        *translated = TRUE;
    }
    // A negative result wraps into the unsigned return: -5 comes back as 0xFFFFFFFB.
    return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
}

BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    Locked lock;
    char text[32];
    if (isSigned)
    {
        // When signed, value is read back as an int, so 0xFFFFFFFB is written as -5.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    }
    else
    {
        std::snprintf(text, sizeof text, "%u", value);
    }
    return SetDlgItemTextA(dialog, id, text);
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    Locked lock;
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageA(item, message, wParam, lParam) : 0;
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check)
{
    Locked lock;
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr)
    {
        return FALSE;
    }
    SendMessageA(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id)
{
    Locked lock;
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

// Checks the one id and unchecks every other in the range; ids with no control are skipped, and
// TRUE is returned either way.
BOOL WINAPI CheckRadioButton(HWND dialog, int first, int last, int check)
{
    Locked lock;
    for (int id = first; id <= last; ++id)
    {
        if (HWND item = GetDlgItem(dialog, id))
        {
            SendMessageA(item, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
    return TRUE;
}

// Converts using the dialog's own font units, so with units (6, 13) the rect (0, 0, 100, 50)
// becomes (0, 0, 150, 81).
BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect)
{
    Locked lock;
    DialogData* data = DialogOf(dialog);
    if (data == nullptr || rect == nullptr)
    {
        return FALSE;
    }
    POINT topLeft = DialogUnits(data->units, rect->left, rect->top);
    POINT bottomRight = DialogUnits(data->units, rect->right, rect->bottom);
    *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return TRUE;
}

LONG WINAPI GetDialogBaseUnits()
{
    Locked lock;
    // Measured from the system font, not any dialog's font, with the width in the low word and the
    // height in the high word.
    SIZE units = BaseUnits(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    return MAKELONG(units.cx, units.cy);
}
