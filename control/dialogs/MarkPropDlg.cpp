/*
 * Edits the colour, fill, line style and line thickness of the markup controller's current
 * selection. OnInitDialog reads the palette and the properties the selection shares into members
 * and controls. Clicks on the owner-drawn swatches and width buttons update the members at once,
 * while the fill and style radio groups are read back only in OnOK. OnOK builds one property set
 * plus a mask of the values to change and hands both to the controller. Groups are found by
 * walking sibling windows between WS_GROUP styles, so the template's item order and group bits
 * matter.
 */
#include "MarkPropDlg.h"

#include <markup_controller.h>
#include <vcolor.h>
#include <vect_entity_prop.h>

#include <array>

namespace
{

// Line width for each thickness button. Index 0 is width 0.0, and any width not found exactly also
// maps back to index 0.
constexpr std::array<double, CMarkPropDlg::kWidthCount> kWidths = {0.0,   0.0048, 0.0064, 0.008, 0.016,
                                                                   0.024, 0.032,  0.04,   0.048, 0.056};
constexpr int kSwatchesPerRow = 8;
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_TABSTOP;
constexpr DWORD kOwnerDrawn = BS_OWNERDRAW | WS_TABSTOP;

// The width of the line a thickness button shows, in pixels.
int ButtonLineWidth(int index)
{
    // Index 0 draws a 1-pixel line and index 9 a 10-pixel one; this sets only the button's look,
    // not the width it applies.
    return index + 1;
}

} // namespace

void AddMarkPropDlgTemplate(HMODULE module)
{
    using D = StandInDialogItem;
    // Items become sibling windows in this order. Each WS_GROUP item starts a group that runs to
    // the next WS_GROUP item, which is how the exchange functions find Filled/Unfilled,
    // Plain/Dotted/Dashed and the width buttons.
    std::vector<StandInDialogItem> items;
    // Swatch k sits in column k % 8 and row k / 8, 17 dialog units apart. For example, k = 10
    // lands at x = 14 + 2 * 17 = 48 and y = 19 + 17 = 36.
    for (int k = 0; k < CMarkPropDlg::kSwatchCount; ++k)
        items.push_back(D::Control("BUTTON", "", static_cast<WORD>(CMarkPropDlg::kFirstSwatch + k),
                                   kOwnerDrawn | (k == 0 ? WS_GROUP : 0),
                                   static_cast<short>(14 + (k % kSwatchesPerRow) * 17),
                                   static_cast<short>(19 + (k / kSwatchesPerRow) * 17), 14, 14));
    items.push_back(D::Control("BUTTON", "Filled", CMarkPropDlg::kFilled, kRadio | WS_GROUP, 14, 74, 56, 10));
    items.push_back(D::Control("BUTTON", "Unfilled", CMarkPropDlg::kUnfilled, kRadio, 14, 88, 56, 10));
    items.push_back(D::Control("BUTTON", "Plain", CMarkPropDlg::kPlain, kRadio | WS_GROUP, 90, 74, 56, 10));
    items.push_back(D::Control("BUTTON", "Dotted", CMarkPropDlg::kDotted, kRadio, 90, 88, 56, 10));
    items.push_back(D::Control("BUTTON", "Dashed", CMarkPropDlg::kDashed, kRadio, 90, 102, 56, 10));
    for (int k = 0; k < CMarkPropDlg::kWidthCount; ++k)
    {
        // The width buttons are owner-drawn and OnDrawItem draws no text, so these labels never
        // show.
        const std::string text = "Width" + std::to_string(k + 1);
        items.push_back(D::Control("BUTTON", text.c_str(), static_cast<WORD>(CMarkPropDlg::kFirstWidth + k),
                                   kOwnerDrawn | (k == 0 ? WS_GROUP : 0), 166,
                                   static_cast<short>(19 + k * 13), 48, 11));
    }
    // OK's WS_GROUP ends the width group, so a walk from the first width button stops here.
    items.push_back(
        D::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 7, 128, 50, 14));
    items.push_back(D::Control("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 63, 128, 50, 14));
    // The frames last, beneath the controls they hold, so that a click goes
    // to the control.
    items.push_back(D::Control("BUTTON", "Color", kStaticItem, BS_GROUPBOX, 7, 7, 146, 50));
    items.push_back(D::Control("BUTTON", "Fill Style", kStaticItem, BS_GROUPBOX, 7, 62, 70, 44));
    items.push_back(D::Control("BUTTON", "Line Style", kStaticItem, BS_GROUPBOX, 83, 62, 70, 58));
    items.push_back(D::Control("BUTTON", "Line Thickness", kStaticItem, BS_GROUPBOX, 159, 7, 62, 142));
    StandInAddDialog(
        module, MAKEINTRESOURCEA(CMarkPropDlg::IDD),
        StandInDialogTemplate::Modal("Properties", 228, 156, std::move(items), kKernDialogStyle));
}

CMarkPropDlg::CMarkPropDlg(CMarkupController* controller, CKernView* view)
    : CKernViewDialog(view), m_controller(controller)
{
    AddMarkPropDlgTemplate(GetResourceInstance());
}

void CMarkPropDlg::ViewDestroyed()
{
    // m_controller is null from here on, before the base class reacts to the view going.
    m_controller = nullptr;
    CKernViewDialog::ViewDestroyed();
}

// ---- Tables ----

int CMarkPropDlg::WidthIndexFromValue(double width)
{
    // The comparison is exact and starts at index 1. For example, 0.016 gives 4, while 0.01
    // matches nothing and gives 0, the same as width 0.0.
    for (int index = 1; index < kWidthCount; ++index)
        if (kWidths[static_cast<size_t>(index)] == width)
            return index;
    return 0;
}

double CMarkPropDlg::WidthValueFromIndex(int index)
{
    // Out-of-range indexes, -1 included, give 0.0.
    return index >= 1 && index < kWidthCount ? kWidths[static_cast<size_t>(index)] : 0.0;
}

int CMarkPropDlg::StyleIndexFromValue(int style)
{
    // Radio order is Plain, Dotted, Dashed. Value 2 maps to index 2, value 3 to index 1, and
    // anything else to Plain. Value 5 therefore shows as Plain and maps back to 1, which OnOK
    // treats as not shown exactly.
    return style == 2 ? 2 : style == 3 ? 1 : 0;
}

int CMarkPropDlg::StyleValueFromIndex(int index)
{
    return index == 2 ? 2 : index == 1 ? 3 : 1;
}

// ---- Groups ----

namespace
{

// Each control of the group that starts at first, with the dialog code of
// the kind; the number of such controls before it.
template <class Visit>
void ForEachInGroup(HWND first, UINT kind, UINT excluded, Visit visit)
{
    // count numbers only the controls that pass the filter, so it matches the indexes the members
    // hold.
    int count = 0;
    for (HWND control = first; control != nullptr; control = ::GetWindow(control, GW_HWNDNEXT))
    {
        // The first control carries WS_GROUP itself; the next one with that style begins another
        // group.
        if (control != first && (::GetWindowLongA(control, GWL_STYLE) & WS_GROUP))
            break;
        // WM_GETDLGCODE tells radio buttons from other buttons without reading their styles.
        const UINT code = static_cast<UINT>(::SendMessageA(control, WM_GETDLGCODE, 0, 0));
        if (!(code & kind) || (code & excluded))
            continue;
        visit(control, count++);
    }
}

} // namespace

void CMarkPropDlg::ExchangeRadioGroup(bool read, HWND first, int& index)
{
    // Reading starts at -1 and keeps it when no button is checked; writing -1 unchecks every
    // button.
    if (read)
        index = -1;
    ForEachInGroup(first, DLGC_RADIOBUTTON, 0,
                   [&](HWND control, int count)
                   {
                       if (read)
                       {
                           if (::SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED)
                               index = count;
                       }
                       else
                       {
                           ::SendMessageA(control, BM_SETCHECK, count == index ? BST_CHECKED : BST_UNCHECKED,
                                          0);
                       }
                   });
}

void CMarkPropDlg::ExchangeButtonGroup(bool read, HWND first, int& index)
{
    if (read)
        index = -1;
    // The owner-drawn width buttons have no check mark, so the chosen one is held in the button's
    // pushed state, set through BM_SETSTATE.
    ForEachInGroup(first, DLGC_BUTTON, DLGC_RADIOBUTTON,
                   [&](HWND control, int count)
                   {
                       if (read)
                       {
                           if (::SendMessageA(control, BM_GETSTATE, 0, 0) & BST_PUSHED)
                               index = count;
                       }
                       else
                       {
                           ::SendMessageA(control, BM_SETSTATE, count == index ? TRUE : FALSE, 0);
                       }
                   });
}

// ---- Messages ----

BOOL CMarkPropDlg::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                        DWORD)
{
    switch (message)
    {
        case WM_INITDIALOG:
            result = OnInitDialog();
            return TRUE;
        case WM_DRAWITEM:
            // Every item is reported as drawn, including one with no DRAWITEMSTRUCT.
            if (lParam != 0)
                OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            result = TRUE;
            return TRUE;
        case WM_COMMAND:
            break;
        default:
            return FALSE;
    }
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    result = 0;
    // Swatch and width ids are taken with any notification code. A radio click only records that
    // the user chose; the radio values themselves are read in OnOK.
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        EndDialog(IDCANCEL);
    else if (id >= kFirstSwatch && id <= kLastSwatch)
        OnColor(id);
    else if (id >= kFirstWidth && id <= kLastWidth)
        OnWidth(id);
    else if ((id == kFilled || id == kUnfilled) && code == BN_CLICKED)
        m_fillChosen = true;
    else if ((id == kPlain || id == kDotted || id == kDashed) && code == BN_CLICKED)
        m_styleChosen = true;
    else
        return FALSE;
    return TRUE;
}

void CMarkPropDlg::FetchSelection(CVectEntityProp& properties, CVectEntityPropMask& mask) const
{
    properties = CVectEntityProp();
    // The mask starts with every bit set before the controller fills it. Afterwards a set bit is
    // read as the whole selection sharing that value.
    mask = CVectEntityPropMask(true);
    m_controller->GetSelectionProperties(properties, mask);
}

LRESULT CMarkPropDlg::OnInitDialog()
{
    // Without a usable controller the dialog cancels at once.
    if (!IsUsable())
    {
        EndDialog(IDCANCEL);
        return 1;
    }
    std::vector<CVColor> palette;
    m_controller->GetEditablePalette(palette);
    m_colors.clear();
    for (const CVColor& color : palette)
        m_colors.push_back(RGB(color.Red(), color.Green(), color.Blue()));
    // A swatch without a colour of the palette behind it cannot be chosen.
    for (int k = static_cast<int>(m_colors.size()); k < kSwatchCount; ++k)
        ::EnableWindow(GetDlgItem(kFirstSwatch + k), FALSE);

    CVectEntityProp properties;
    CVectEntityPropMask mask;
    FetchSelection(properties, mask);
    // The line colour is preferred, and the fill colour is used only when the line colour is not
    // shared. Values that are not shared keep the members' defaults.
    if (mask.Color())
        m_colorIndex = properties.Color();
    else if (mask.FillColor())
        m_colorIndex = properties.FillColor();
    // Index 0 is Filled and 1 is Unfilled, in radio order.
    if (mask.Filled())
        m_fillChoice = properties.IsFilled() ? 0 : 1;
    if (mask.LineWidth())
        m_widthIndex = WidthIndexFromValue(properties.LineWidth());
    if (mask.LineStyle())
        m_styleIndex = StyleIndexFromValue(properties.LineStyle());

    ExchangeRadioGroup(false, GetDlgItem(kFilled), m_fillChoice);
    ExchangeRadioGroup(false, GetDlgItem(kPlain), m_styleIndex);
    ExchangeButtonGroup(false, GetDlgItem(kFirstWidth), m_widthIndex);
    // Called last, so a thick width overrides the style just written.
    ShowStyleForWidth();
    return 1;
}

void CMarkPropDlg::ShowStyleForWidth()
{
    // Any width past index 0 forces Plain and disables Dotted and Dashed; index 0 or -1 enables
    // them again.
    const bool thick = m_widthIndex > 0;
    if (thick)
    {
        m_styleIndex = 0;
        ExchangeRadioGroup(false, GetDlgItem(kPlain), m_styleIndex);
    }
    ::EnableWindow(GetDlgItem(kDotted), thick ? FALSE : TRUE);
    ::EnableWindow(GetDlgItem(kDashed), thick ? FALSE : TRUE);
}

void CMarkPropDlg::OnDrawItem(const DRAWITEMSTRUCT& item)
{
    const int id = static_cast<int>(item.CtlID);
    RECT rect = item.rcItem;
    HDC dc = item.hDC;
    if (id >= kFirstSwatch && id <= kLastSwatch)
    {
        const int k = id - kFirstSwatch;
        // A swatch beyond the palette keeps its background and gets only its edge.
        if (static_cast<size_t>(k) < m_colors.size())
        {
            HBRUSH brush = ::CreateSolidBrush(m_colors[static_cast<size_t>(k)]);
            ::FillRect(dc, &rect, brush);
            ::DeleteObject(brush);
        }
        ::DrawEdge(dc, &rect, k == m_colorIndex ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
    }
    else if (id >= kFirstWidth && id <= kLastWidth)
    {
        const int k = id - kFirstWidth;
        ::FillRect(dc, &rect, ::GetSysColorBrush(COLOR_BTNFACE));
        HPEN pen = ::CreatePen(PS_SOLID, ButtonLineWidth(k), RGB(0, 0, 0));
        HGDIOBJ old = ::SelectObject(dc, pen);
        // The line runs at mid-height, 5 pixels in from each side; the old pen is put back before
        // the new one is deleted.
        const int y = (rect.top + rect.bottom) / 2;
        ::MoveToEx(dc, rect.left + 5, y, nullptr);
        ::LineTo(dc, rect.right - 5, y);
        ::SelectObject(dc, old);
        ::DeleteObject(pen);
        ::DrawEdge(dc, &rect, k == m_widthIndex ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
    }
    else
        return;
    // The keyboard's button, inside its edge.
    if (item.itemState & ODS_FOCUS)
    {
        ::InflateRect(&rect, -1, -1);
        ::DrawFocusRect(dc, &rect);
    }
}

void CMarkPropDlg::OnColor(int id)
{
    const int k = id - kFirstSwatch;
    // Only a colour of the palette.
    if (static_cast<size_t>(k) >= m_colors.size())
        return;
    // A click on the current swatch still counts as a choice, so OnOK applies that colour even
    // though it did not move.
    m_colorChosen = true;
    if (k == m_colorIndex)
        return;
    // The old index may be -1, or a colour index from the selection past the swatches; only a real
    // swatch is redrawn.
    if (m_colorIndex >= 0 && m_colorIndex < kSwatchCount)
        ::InvalidateRect(GetDlgItem(kFirstSwatch + m_colorIndex), nullptr, FALSE);
    m_colorIndex = k;
    ::InvalidateRect(GetDlgItem(id), nullptr, FALSE);
}

void CMarkPropDlg::OnWidth(int id)
{
    const int k = id - kFirstWidth;
    m_widthChosen = true;
    // Releases the button pressed before, so only one stays pressed; -1 means none was.
    if (k != m_widthIndex && m_widthIndex >= 0)
    {
        HWND old = GetDlgItem(kFirstWidth + m_widthIndex);
        ::SendMessageA(old, BM_SETSTATE, 0, 0);
        ::InvalidateRect(old, nullptr, FALSE);
    }
    m_widthIndex = k;
    // Pressed again also when the mouse released the pressed one.
    HWND pressed = GetDlgItem(id);
    ::SendMessageA(pressed, BM_SETSTATE, 1, 0);
    ::InvalidateRect(pressed, nullptr, FALSE);
    // A thick line is plain: the button chose the style as well.
    if (m_widthIndex > 0)
        m_styleChosen = true;
    ShowStyleForWidth();
}

void CMarkPropDlg::OnOK()
{
    if (!IsUsable())
    {
        EndDialog(IDCANCEL);
        return;
    }
    // Only the radio groups are read here; colour and width are already in the members from the
    // clicks.
    ExchangeRadioGroup(true, GetDlgItem(kFilled), m_fillChoice);
    ExchangeRadioGroup(true, GetDlgItem(kPlain), m_styleIndex);

    CVectEntityProp held;
    CVectEntityPropMask common;
    FetchSelection(held, common);

    const bool colorChosen = m_colorChosen && m_colorIndex >= 0;
    // Each entity in highlight or hide mode stays filled as it takes the
    // choice; another's mode does not fill it.
    CVectEntityProp chosen;
    // With m_fillChoice at -1 this sets false, but the mask below then leaves fill unapplied.
    chosen.SetFilled(m_fillChoice == 0);
    if (colorChosen)
    {
        // Line and fill colour both take the chosen swatch's index.
        chosen.SetColor(m_colorIndex);
        chosen.SetFillColor(m_colorIndex);
    }
    chosen.SetLineWidth(WidthValueFromIndex(m_widthIndex));
    chosen.SetLineStyle(StyleValueFromIndex(m_styleIndex));

    // A value changes where the user chose it, or where the dialog showed
    // it exactly as the whole selection holds it; what the selection does
    // not share, or what the dialog could only approximate, stays.
    CVectEntityPropMask mask(false);
    mask.SetColor(colorChosen);
    mask.SetFillColor(colorChosen);
    // If the whole selection has width 0.016, the dialog shows index 4, and an untouched 0.016
    // equals the held width, so it is applied again. At 0.01 it shows index 0, whose 0.0 differs,
    // so the width stays.
    mask.SetLineWidth(
        m_widthIndex >= 0 &&
        (m_widthChosen || (common.LineWidth() && WidthValueFromIndex(m_widthIndex) == held.LineWidth())));
    // A held style of 5 shows as Plain, whose value 1 differs, so the style stays unless a style
    // radio or a thick width was clicked.
    mask.SetLineStyle(
        m_styleIndex >= 0 &&
        (m_styleChosen || (common.LineStyle() && StyleValueFromIndex(m_styleIndex) == held.LineStyle())));
    // Compares the shown radio with the shared fill state: Filled (0) must match IsFilled() true.
    mask.SetFilled(m_fillChoice >= 0 &&
                   (m_fillChosen || (common.Filled() && (m_fillChoice == 0) == held.IsFilled())));

    m_controller->ApplyProperties(chosen, mask);
    EndDialog(IDOK);
}
