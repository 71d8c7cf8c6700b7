#pragma once

// "KeplanX Register" (260): asks whether the control is to take over a file
// extension that another program's content type owns. Yes ends it with 1,
// No with 0, each after reading the Apply To All box; nothing else ends it.

#include <atlwin.h>

#include <string>

// Puts the dialog's template into a module; what the module has stays.
void AddRegisterDlgTemplate(HMODULE module);

class CRegisterDlg : public CDialogImpl<CRegisterDlg>
{
public:
    enum
    {
        IDD = 260
    };
    static constexpr int kMessage = 265;
    static constexpr int kApplyToAll = 259;

    CRegisterDlg();

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    // The text shown, in the system code page.
    void SetMessage(const std::string& message) { m_message = message; }
    // The box as the button that ended the dialog read it: 1 ticked.
    int ReadApplyToAll() const { return m_applyToAll; }

private:
    LRESULT OnInitDialog();
    void OnAnswer(int result);

    std::string m_message;
    int m_applyToAll = 0;
};
