#pragma once

// One list box of a dialog, by its control identifier.

#include <windows.h>

class CDlgListBox
{
public:
    CDlgListBox(HWND dialog, int id) : m_id(id), m_dialog(dialog) {}

    // False without a dialog window or when the list refused the text.
    bool AddString(const char* text);
    void SetSel(int index, bool select);
    bool GetSel(int index) const;
    // The caret item and whether it is selected; false without a caret item.
    bool GetCaretSel(int& index, bool& selected) const;

private:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const;

    int m_id;
    HWND m_dialog;
};
