#pragma once

// The modal dialogs a viewer window runs over its markup. The control
// supplies them (CKernViewControl::GetViewDialogs): the changemark note
// dialog, the markup properties dialog and the editable layers dialog. The
// view runs its own layer list and layer name dialogs.

#include <windows.h>

class CKernView;
class CMarkupController;
class CVectorEntity;

class CKernViewDialogs
{
public:
    // Flags of the note dialog.
    static constexpr int kNoteWithoutView = 1;
    static constexpr int kNoteReadOnly = 4;
    static constexpr int kNoteWithView = 8;
    static constexpr int kNoteNew = 18;

    virtual ~CKernViewDialogs() = default;

    // The changemark note dialog (232) for the entity, with the flags above;
    // the result it ended with (IDOK, IDCANCEL).
    virtual INT_PTR RunNoteDialog(CVectorEntity& entity, bool isNew, bool editable, int flags,
                                  CKernView& view, HWND owner) = 0;
    // The markup properties dialog (233) over the selection of the view's
    // controller; the view may go while it runs.
    virtual INT_PTR RunMarkupPropertiesDialog(CMarkupController& controller, CKernView& view, HWND owner) = 0;
    // The Editable Markup Layers dialog (258) over the view's editable
    // layers, modal over the parent; the result it ended with. The dialog
    // holds a CKernViewLink: the view may go while it runs.
    virtual INT_PTR RunEditableLayersDialog(CKernView& view, HWND parent) = 0;
};
