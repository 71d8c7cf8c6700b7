#pragma once

// The dialogs the control runs for its viewer windows: the changemark note,
// the markup properties and the editable markup layers.

#include "view/kern_view_dialogs.h"

class CControlDialogs : public CKernViewDialogs
{
public:
    INT_PTR RunNoteDialog(CVectorEntity& entity, bool isNew, bool editable, int flags, CKernView& view,
                          HWND owner) override;
    INT_PTR RunMarkupPropertiesDialog(CMarkupController& controller, CKernView& view, HWND owner) override;
    INT_PTR RunEditableLayersDialog(CKernView& view, HWND parent) override;
};
