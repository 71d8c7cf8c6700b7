#pragma once

// The "Changemark" dialog (232): the name, text and hyperlink of a
// changemark's note. A note just placed records the view it was written
// at; opening an existing note first brings the view back to the one saved
// with it. Cancel on a note just placed takes the changemark away.

#include "dialogs/kern_dialog.h"

#include <windows.h>

#include <cstdint>
#include <string>

class CKernView;
class CVectorEntity;

// Puts the dialog's template into a module; what the module has stays.
void AddNoteDlgTemplate(HMODULE module);

class CNoteDlg : public CKernViewDialog<CNoteDlg>
{
public:
    enum
    {
        IDD = 232
    };
    static constexpr int kName = 217;
    static constexpr int kText = 219;
    static constexpr int kHyperlink = 231;
    // Each text is kept up to this many characters.
    static constexpr int kTextSize = 1024;

    // A new note must be editable; the entity and its view must exist. The
    // flags are the view's (CKernViewDialogs) and only carried. Once the
    // view goes the dialog ends and touches neither it nor the entity.
    CNoteDlg(CVectorEntity* entity, bool isNew, bool editable, int flags, CKernView* owner);

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    void ViewDestroyed() override;

    LRESULT OnInitDialog();
    void OnOK();
    void OnCancel();

    int GetFlags() const { return m_flags; }

private:
    bool IsUsable() const { return m_entity != nullptr && LinkedView() != nullptr; }
    std::string ReadText(int id) const;

    uint8_t m_new;
    uint8_t m_editable;
    int m_flags;
    CVectorEntity* m_entity;
};
