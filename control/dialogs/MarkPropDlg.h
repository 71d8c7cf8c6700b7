#pragma once

// The "Properties" dialog (233): the colour, fill, line style and line
// thickness of the selected markup entities, or of those still to be drawn
// when nothing is selected. It shows what the selection has in common and,
// on OK, changes only what the user chose: a property the entities do not
// share stays as each entity holds it.

#include "dialogs/kern_dialog.h"

#include <windows.h>

#include <vector>

class CKernView;
class CMarkupController;
class CVectEntityProp;
class CVectEntityPropMask;

// Puts the dialog's template into a module; what the module has stays.
void AddMarkPropDlgTemplate(HMODULE module);

class CMarkPropDlg : public CKernViewDialog<CMarkPropDlg>
{
public:
    enum
    {
        IDD = 233
    };
    static constexpr int kSwatchCount = 16;
    static constexpr int kFirstSwatch = 235;
    static constexpr int kLastSwatch = kFirstSwatch + kSwatchCount - 1;
    static constexpr int kFilled = 220;
    static constexpr int kUnfilled = 223;
    static constexpr int kPlain = 227;
    static constexpr int kDotted = 229;
    static constexpr int kDashed = 230;
    static constexpr int kWidthCount = 10;
    static constexpr int kFirstWidth = 430;
    static constexpr int kLastWidth = kFirstWidth + kWidthCount - 1;

    // The controller of the view (which may be null: nothing then ends the
    // dialog early). Once the view goes, the dialog ends and touches the
    // controller no more.
    CMarkPropDlg(CMarkupController* controller, CKernView* view);

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    void ViewDestroyed() override;

    // The thickness button of a line width: 1 to 9 for a width of the table,
    // 0 for any other.
    static int WidthIndexFromValue(double width);
    // The table's width; 0 outside 1 to 9.
    static double WidthValueFromIndex(int index);
    // The radio button of an entity line style (0 Plain, 1 Dotted, 2 Dashed)
    // and back.
    static int StyleIndexFromValue(int style);
    static int StyleValueFromIndex(int index);
    // The group that starts at the control runs to the next control with
    // WS_GROUP; its radio buttons, respectively push buttons, count from 0.
    // Reading gives the checked (pressed) one, -1 for none; writing checks
    // (presses) the one of the index and clears the others.
    static void ExchangeRadioGroup(bool read, HWND first, int& index);
    static void ExchangeButtonGroup(bool read, HWND first, int& index);

    LRESULT OnInitDialog();
    void OnDrawItem(const DRAWITEMSTRUCT& item);
    void OnColor(int id);
    void OnWidth(int id);
    void OnOK();

    int GetColorIndex() const { return m_colorIndex; }
    int GetWidthIndex() const { return m_widthIndex; }

private:
    // The common properties of the selection, as the controller gives them.
    void FetchSelection(CVectEntityProp& properties, CVectEntityPropMask& mask) const;
    // A thickness above the thinnest draws plain lines only.
    void ShowStyleForWidth();
    bool IsUsable() const { return m_controller != nullptr && !IsViewGone(); }

    int m_colorIndex = -1;
    int m_fillChoice = -1;
    int m_styleIndex = -1;
    int m_widthIndex = -1;
    CMarkupController* m_controller;
    // The editable markup's palette (0x00BBGGRR); a swatch beyond it is
    // disabled.
    std::vector<COLORREF> m_colors;
    // What the user chose while the dialog was up.
    bool m_colorChosen = false;
    bool m_fillChosen = false;
    bool m_styleChosen = false;
    bool m_widthChosen = false;
};
