// The Print common dialog: which pages (all, a range within the document's
// limits, or the selection when offered), how many copies, and the page
// setup of the one printer. On OK it can hand back a new printer context.

#include "commdlg_p.h"
#include "standin.h"
#include "user_p.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace win32user
{

namespace
{

// Runs a modal Print dialog from a built-in template. PrintDialogState is passed through
// WM_INITDIALOG, so the dialog procedure, Accept and PrintStep can all reach the caller's
// PRINTDLGA and an error slot. Initialization enables the selection and page-range controls
// according to the caller's flags and fills in the fields. OK runs Accept, which validates the
// range and copies, may create a printer context, and writes the choice back. PrintStep lets a
// scripted step choose and accept, or change page setup, instead of user input.
struct PrintDialogState
{
    PRINTDLGA* pd = nullptr;
    DWORD error = 0;
};

const StandInDialogTemplate& BuiltInTemplate()
{
    using D = StandInDialogItem;
    // Built once as a function-local static and shared by PrintDlgA and StandInPrintTemplate;
    // positions are in dialog units.
    static const StandInDialogTemplate dialog = StandInDialogTemplate::Modal(
        "Print", 220, 112,
        {D::Control("STATIC", "Printer: Keplan PDF", stc1, SS_LEFT, 6, 6, 150, 9),
         D::Control("BUTTON", "Print range", stc2, BS_GROUPBOX, 6, 20, 150, 62),
         D::Control("BUTTON", "&All", rad1, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 12, 32, 60, 10),
         D::Control("BUTTON", "&Selection", rad2, BS_AUTORADIOBUTTON, 12, 46, 60, 10),
         D::Control("BUTTON", "&Pages", rad3, BS_AUTORADIOBUTTON, 12, 60, 40, 10),
         D::Control("STATIC", "&from:", stc3, SS_LEFT, 54, 61, 20, 9),
         D::Control("EDIT", "", edt1, ES_NUMBER | WS_BORDER | WS_TABSTOP, 76, 60, 24, 12),
         D::Control("STATIC", "&to:", stc4, SS_LEFT, 104, 61, 12, 9),
         D::Control("EDIT", "", edt2, ES_NUMBER | WS_BORDER | WS_TABSTOP, 118, 60, 24, 12),
         D::Control("STATIC", "&Copies:", stc5, SS_LEFT, 6, 92, 30, 9),
         D::Control("EDIT", "", edt3, ES_NUMBER | WS_BORDER | WS_TABSTOP, 40, 90, 24, 12),
         D::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 166, 6, 48, 14),
         D::Control("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 166, 24, 48, 14),
         D::Control("BUTTON", "Se&tup...", psh1, BS_PUSHBUTTON | WS_TABSTOP, 166, 42, 48, 14)},
        DS_3DLOOK, "MS Shell Dlg");
    return dialog;
}

PrintDialogState* StateOf(HWND dialog)
{
    // commonState is set during WM_INITDIALOG, so this is null before then or when the dialog has
    // no data.
    DialogData* data = ControlOf<DialogData>(dialog);
    return data ? static_cast<PrintDialogState*>(data->commonState) : nullptr;
}

HDC NewPrinterContext()
{
    return CreateDCA("WINSPOOL", "Keplan PDF", nullptr, nullptr);
}

bool Checked(HWND dialog, int id)
{
    return SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Check(HWND dialog, int id)
{
    // Checks the given radio button and clears the other two. An id outside the three clears them
    // all.
    for (int radio : {rad1, rad2, rad3})
        SendDlgItemMessageA(dialog, radio, BM_SETCHECK, radio == id ? BST_CHECKED : BST_UNCHECKED, 0);
}

int Number(HWND dialog, int id, bool* ok)
{
    char text[32] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    char* end = nullptr;
    // ok requires whole decimal text from 0 to 65535: "12" passes, while "", "1a" and "70000"
    // fail. The parsed value is returned even when ok is false.
    long value = std::strtol(text, &end, 10);
    *ok = text[0] != '\0' && end && *end == '\0' && value >= 0 && value <= 0xFFFF;
    return int(value);
}

void Accept(HWND dialog)
{
    PrintDialogState* state = StateOf(dialog);
    if (!state)
        return;
    PRINTDLGA& pd = *state->pd;
    // Selection is tested before Pages, and All is the fallback.
    DWORD pages = Checked(dialog, rad2) ? PD_SELECTION : Checked(dialog, rad3) ? PD_PAGENUMS : PD_ALLPAGES;
    bool ok = true;
    // Without a page range, from and to keep the caller's values, so the write-back below leaves
    // them unchanged.
    int from = pd.nFromPage, to = pd.nToPage;
    if (pages == PD_PAGENUMS)
    {
        bool fromOk, toOk;
        from = Number(dialog, edt1, &fromOk);
        to = Number(dialog, edt2, &toOk);
        const bool fromRefused = !fromOk || from < pd.nMinPage || from > pd.nMaxPage;
        // The message goes to the from field when from is bad, otherwise to the to field. With
        // pages 1 to 10, from 3 and to 12 is refused at edt2.
        if (fromRefused || !toOk || to > pd.nMaxPage || from > to)
        {
            char text[96];
            std::snprintf(text, sizeof text, "This value is not within the page range.\nEnter a number between %d and %d.",
                          pd.nMinPage, pd.nMaxPage);
            RefuseField(dialog, fromRefused ? edt1 : edt2, text);
            return;
        }
    }
    int copies = Number(dialog, edt3, &ok);
    if (!ok || copies < 1)
    {
        RefuseField(dialog, edt3, "The number of copies must be between 1 and 9999.");
        return;
    }
    // The printer context is made only after every field passed, so a refused field creates none.
    // A failure ends the dialog with IDABORT, and PrintDlgA reports the stored error.
    if ((pd.Flags & PD_RETURNDC) && !(pd.hDC = NewPrinterContext()))
    {
        state->error = PDERR_CREATEICFAILURE;
        EndDialog(dialog, IDABORT);
        return;
    }
    // Only the range bits are replaced; all other caller flags are kept.
    pd.Flags = (pd.Flags & ~DWORD(PD_SELECTION | PD_PAGENUMS)) | pages;
    pd.nFromPage = WORD(from);
    pd.nToPage = WORD(to);
    pd.nCopies = WORD(copies);
    EndDialog(dialog, IDOK);
}

bool PrintStep(HWND dialog, const StandInStep& step)
{
    PrintDialogState* state = StateOf(dialog);
    switch (step.kind)
    {
        case StandInStep::Kind::Print:
        {
            // A step's page choice maps to a radio the same way Accept reads it. A disabled choice
            // is reported and the dialog is not accepted.
            int radio = step.pages == PD_SELECTION ? rad2 : step.pages == PD_PAGENUMS ? rad3 : rad1;
            if (!IsWindowEnabled(GetDlgItem(dialog, radio)))
            {
                ReportScript("the print dialog offers no " +
                             std::string(radio == rad2 ? "selection" : "page range"));
                return true;
            }
            Check(dialog, radio);
            if (radio == rad3)
            {
                SetDlgItemInt(dialog, edt1, UINT(step.fromPage), FALSE);
                SetDlgItemInt(dialog, edt2, UINT(step.toPage), FALSE);
            }
            SetDlgItemInt(dialog, edt3, UINT(step.copies), FALSE);
            Accept(dialog);
            return true;
        }
        case StandInStep::Kind::Setup:
            if (!StandInSetPageSetup(step.setup))
                ReportScript("the print dialog's page setup was refused");
            return true;
        default:
            // Other step kinds go to the shared handler with this dialog's error slot; without
            // state, the step is not handled.
            return state != nullptr && CommonDialogStep(dialog, step, &state->error);
    }
}

INT_PTR CALLBACK PrintDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    Locked lock;
    if (message == WM_INITDIALOG)
    {
        // lParam carries the address of PrintDlgA's local state. Storing it in the dialog data
        // lets later messages find it through StateOf.
        auto* state = reinterpret_cast<PrintDialogState*>(lParam);
        DialogData* data = ControlOf<DialogData>(dialog);
        if (data == nullptr || state == nullptr)
            return FALSE;
        data->commonState = state;
        const PRINTDLGA& pd = *state->pd;
        EnableWindow(GetDlgItem(dialog, rad2), !(pd.Flags & PD_NOSELECTION));
        bool ranges = !(pd.Flags & PD_NOPAGENUMS);
        for (int id : {rad3, edt1, edt2, stc3, stc4})
            EnableWindow(GetDlgItem(dialog, id), ranges);
        SetDlgItemInt(dialog, edt1, pd.nFromPage, FALSE);
        SetDlgItemInt(dialog, edt2, pd.nToPage, FALSE);
        // A zero copy count is shown as 1.
        SetDlgItemInt(dialog, edt3, pd.nCopies ? pd.nCopies : 1, FALSE);
        // After the page fields, whose filling selects Pages.
        Check(dialog, (pd.Flags & PD_SELECTION) ? rad2 : (pd.Flags & PD_PAGENUMS) ? rad3 : rad1);
        return TRUE;
    }
    if (message == WM_COMMAND)
    {
        switch (LOWORD(wParam))
        {
            case IDOK:
                Accept(dialog);
                return TRUE;
            case IDCANCEL:
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            case edt1:
            case edt2:
                // A page typed is a range asked for.
                if (HIWORD(wParam) == EN_CHANGE && IsWindowEnabled(GetDlgItem(dialog, rad3)))
                {
                    Check(dialog, rad3);
                }
                return TRUE;
            default:
                break;
        }
    }
    (void)lParam;
    return FALSE;
}

} // namespace

} // namespace win32user

using namespace win32user;

const StandInDialogTemplate& StandInPrintTemplate()
{
    return BuiltInTemplate();
}

BOOL WINAPI PrintDlgA(LPPRINTDLGA pd)
{
    Locked lock;
    SetCommonDialogError(0);
    // A null structure or a wrong size fails with CDERR_STRUCTSIZE before anything else is read.
    if (pd == nullptr || pd->lStructSize != sizeof(PRINTDLGA))
    {
        SetCommonDialogError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if (pd->Flags & PD_RETURNDEFAULT)
    {
        // The default printer, without a dialog.
        if (pd->hDevMode || pd->hDevNames)
        {
            SetCommonDialogError(PDERR_RETDEFFAILURE);
            return FALSE;
        }
        if ((pd->Flags & PD_RETURNDC) && !(pd->hDC = NewPrinterContext()))
        {
            SetCommonDialogError(PDERR_CREATEICFAILURE);
            return FALSE;
        }
        return TRUE;
    }
    // Any hook or custom template flag makes the call fail, since only the built-in template is
    // run.
    if ((pd->Flags & (PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK | PD_ENABLEPRINTTEMPLATE | PD_ENABLESETUPTEMPLATE)))
    {
        SetCommonDialogError(CDERR_NOTEMPLATE);
        return FALSE;
    }
    // The state lives on this stack frame, and RunDialogBox returns before it goes away.
    PrintDialogState state;
    state.pd = pd;
    ScriptSteps steps;
    bool scripted = TakeCommonDialogScript(StandInCommonDialog::Print, &steps);
    HWND hwnd = CreateDialogFromTemplate(nullptr, BuiltInTemplate(), "the Print dialog", pd->hwndOwner,
                                         PrintDialogProc, reinterpret_cast<LPARAM>(&state), true,
                                         scripted ? &steps : nullptr);
    DialogData* data = ControlOf<DialogData>(hwnd);
    if (data == nullptr)
    {
        SetCommonDialogError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    data->commonStep = PrintStep;
    INT_PTR result = RunDialogBox(hwnd, pd->hwndOwner);
    // Cancel leaves state.error at zero, so the error is cleared. The IDABORT from Accept carries
    // PDERR_CREATEICFAILURE.
    SetCommonDialogError(result == IDOK ? 0 : state.error);
    return result == IDOK ? TRUE : FALSE;
}
