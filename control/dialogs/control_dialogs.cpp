/*
 * Each hook makes its dialog as a local over the given objects and runs it modally, returning
 * DoModal's result, which is -1 when the dialog could not be made.
 */
#include "control_dialogs.h"

#include "EditableLayersDlg.h"
#include "MarkPropDlg.h"
#include "NoteDlg.h"

INT_PTR CControlDialogs::RunNoteDialog(CVectorEntity& entity, bool isNew, bool editable, int flags,
                                       CKernView& view, HWND owner)
{
    CNoteDlg dialog(&entity, isNew, editable, flags, &view);
    return dialog.DoModal(owner);
}

INT_PTR CControlDialogs::RunMarkupPropertiesDialog(CMarkupController& controller, CKernView& view, HWND owner)
{
    CMarkPropDlg dialog(&controller, &view);
    return dialog.DoModal(owner);
}

INT_PTR CControlDialogs::RunEditableLayersDialog(CKernView& view, HWND parent)
{
    CEditableLayersDlg dialog(&view);
    return dialog.DoModal(parent);
}
