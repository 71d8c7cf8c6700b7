// The Font common dialog: a face among the installed families, a style and
// a size in points, held to the caller's limits.

#include "commdlg_p.h"
#include "user_p.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <strings.h>

namespace win32user
{

namespace
{

// The order matters: the index is 2 for bold plus 1 for italic, so "Bold Italic" is 3.
// StyleChosen, FontStep and Accept all rely on it.
const char* const kStyles[] = {"Regular", "Italic", "Bold", "Bold Italic"};
// The sizes offered, in points; CF_LIMITSIZE removes those outside the caller's range.
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Lives on ChooseFontA's stack. faces is filled before the dialog opens, and the sample font is
// owned here and deleted when ChooseFontA returns.
struct FontDialogState
{
    CHOOSEFONTA* cf = nullptr;
    std::vector<std::string> faces;
    DWORD error = 0;
    HFONT sample = nullptr; // the sample's font, as chosen so far
    ~FontDialogState()
    {
        if (sample != nullptr)
        {
            DeleteObject(sample);
        }
    }
};

const StandInDialogTemplate& BuiltInTemplate()
{
    using D = StandInDialogItem;
    // The style list is not sorted, so its indices follow kStyles. The face list sorts, and the
    // face and size boxes accept typed text.
    static const StandInDialogTemplate dialog = StandInDialogTemplate::Modal(
        "Font", 264, 120,
        {D::Control("STATIC", "&Font:", stc1, SS_LEFT, 6, 6, 94, 9),
         D::Control("COMBOBOX", "", cmb1, CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 6, 16, 94, 80),
         D::Control("STATIC", "Font st&yle:", stc2, SS_LEFT, 108, 6, 64, 9),
         D::Control("COMBOBOX", "", cmb2, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 108, 16, 64, 80),
         D::Control("STATIC", "&Size:", stc3, SS_LEFT, 180, 6, 30, 9),
         D::Control("COMBOBOX", "", cmb3, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 180, 16, 30, 80),
         D::Control("STATIC", "AaBbYyZz", stc5, SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN, 6, 50, 166, 40),
         D::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 218, 6, 40, 14),
         D::Control("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 218, 24, 40, 14)},
        DS_3DLOOK, "MS Shell Dlg");
    return dialog;
}

FontDialogState* StateOf(HWND dialog)
{
    DialogData* data = ControlOf<DialogData>(dialog);
    return data ? static_cast<FontDialogState*>(data->commonState) : nullptr;
}

// Called by EnumFontFamiliesExA once per reported face and always returns 1 so enumeration
// continues. Faces are dropped by CF_TTONLY and CF_FIXEDPITCHONLY.
int CALLBACK CollectFace(const LOGFONTA* logFont, const TEXTMETRICA* metrics, DWORD type, LPARAM lParam)
{
    auto* state = reinterpret_cast<FontDialogState*>(lParam);
    DWORD flags = state->cf->Flags;
    if ((flags & CF_TTONLY) && !(type & TRUETYPE_FONTTYPE))
    {
        return 1;
    }
    if ((flags & CF_FIXEDPITCHONLY) && (metrics->tmPitchAndFamily & TMPF_FIXED_PITCH))
    {
        return 1; // the bit set means a variable pitch
    }
    state->faces.emplace_back(logFont->lfFaceName, strnlen(logFont->lfFaceName, LF_FACESIZE));
    return 1;
}

// Uses the caller's printer DC when CF_PRINTERFONTS supplies one, and otherwise the screen's,
// releasing only the screen DC. Falls back to 96 when the device reports none.
int LogicalPixelsY(const CHOOSEFONTA& cf)
{
    bool printer = (cf.Flags & CF_PRINTERFONTS) && cf.hDC != nullptr;
    HDC hdc = printer ? cf.hDC : GetDC(nullptr);
    int pixels = GetDeviceCaps(hdc, LOGPIXELSY);
    if (!printer)
    {
        ReleaseDC(nullptr, hdc);
    }
    return pixels > 0 ? pixels : 96;
}

// Reads at most 255 characters.
std::string Text(HWND dialog, int id)
{
    char text[256] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The size typed or chosen, in points; 0 where it is not a number of them.
long SizeChosen(HWND dialog)
{
    // The whole text must be a decimal number from 1 to 1638: "12" gives 12, while "12pt", "0" and
    // "-5" give 0.
    std::string sizeText = Text(dialog, cmb3);
    char* end = nullptr;
    long points = std::strtol(sizeText.c_str(), &end, 10);
    if (sizeText.empty() || end == nullptr || *end != '\0' || points <= 0 || points > 1638)
    {
        return 0;
    }
    return points;
}

struct Style
{
    bool bold;
    bool italic;
};

// The style chosen: regular, italic, bold, bold italic in the list's order.
Style StyleChosen(HWND dialog)
{
    // With no selection the index is -1, which counts as regular.
    LRESULT style = SendDlgItemMessageA(dialog, cmb2, CB_GETCURSEL, 0, 0);
    return {style == 2 || style == 3, style == 1 || style == 3};
}

// The sample in the face, size and style chosen so far; a size that is not
// (yet) a number leaves it as it was.
void UpdateSample(HWND dialog, FontDialogState& state)
{
    HWND sample = GetDlgItem(dialog, stc5);
    // The sample always uses screen resolution, even when Accept uses a printer's.
    long points = SizeChosen(dialog);
    if (sample == nullptr || points == 0)
    {
        return;
    }
    const auto [bold, italic] = StyleChosen(dialog);
    HDC screen = GetDC(nullptr);
    int pixels = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A negative height asks for character height; 12 points at 96 pixels per inch gives -16.
    HFONT font = CreateFontA(-MulDiv(static_cast<int>(points), pixels > 0 ? pixels : 96, 72), 0, 0, 0,
                             bold ? FW_BOLD : FW_NORMAL, italic ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                             Text(dialog, cmb1).c_str());
    if (font == nullptr)
    {
        return;
    }
    // The new font is set before the old one is deleted, so the control never holds a deleted
    // font.
    SendMessageA(sample, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (state.sample != nullptr)
    {
        DeleteObject(state.sample);
    }
    state.sample = font;
}

void Accept(HWND dialog)
{
    FontDialogState* state = StateOf(dialog);
    if (state == nullptr)
    {
        return;
    }
    CHOOSEFONTA& cf = *state->cf;
    std::string face = Text(dialog, cmb1);
    // The typed face is matched case-insensitively and replaced by the listed spelling. An
    // unlisted face passes unless CF_FORCEFONTEXIST is set or the field is empty.
    auto listed = std::find_if(state->faces.begin(), state->faces.end(),
                               [&](const std::string& f) { return strcasecmp(f.c_str(), face.c_str()) == 0; });
    if (listed != state->faces.end())
    {
        face = *listed;
    }
    else if ((cf.Flags & CF_FORCEFONTEXIST) || face.empty())
    {
        RefuseField(dialog, cmb1, "There is no font with that name.\nChoose a font from the list of fonts.");
        return;
    }
    long points = SizeChosen(dialog);
    if (points == 0)
    {
        RefuseField(dialog, cmb3, "Size must be a number.");
        return;
    }
    // The limits are inclusive, so a size equal to nSizeMin or nSizeMax passes.
    if ((cf.Flags & CF_LIMITSIZE) && (points < cf.nSizeMin || points > cf.nSizeMax))
    {
        char text[96];
        std::snprintf(text, sizeof text, "Size must be between %d and %d points.", cf.nSizeMin, cf.nSizeMax);
        RefuseField(dialog, cmb3, text);
        return;
    }
    const auto [bold, italic] = StyleChosen(dialog);
    LOGFONTA& lf = *cf.lpLogFont;
    // 10 points at 96 pixels per inch gives -13, since MulDiv rounds 13.33 down.
    lf.lfHeight = -MulDiv(static_cast<int>(points), LogicalPixelsY(cf), 72);
    lf.lfWidth = 0;
    lf.lfEscapement = 0;
    lf.lfOrientation = 0;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? 1 : 0;
    // Underline and strikeout are kept from the caller's record only when CF_EFFECTS is set.
    if (!(cf.Flags & CF_EFFECTS))
    {
        lf.lfUnderline = 0;
        lf.lfStrikeOut = 0;
    }
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    // The face is cut to 31 bytes and zero-filled, so it is always terminated.
    std::memset(lf.lfFaceName, 0, LF_FACESIZE);
    std::memcpy(lf.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1));
    // In tenths of a point: 12 points gives 120.
    cf.iPointSize = static_cast<INT>(points * 10);
    cf.nFontType = static_cast<WORD>(SCREEN_FONTTYPE | (bold ? BOLD_FONTTYPE : REGULAR_FONTTYPE) |
                                     (italic ? ITALIC_FONTTYPE : 0));
    if ((cf.Flags & CF_USESTYLE) && cf.lpszStyle != nullptr)
    {
        std::strcpy(cf.lpszStyle, kStyles[(bold ? 2 : 0) + (italic ? 1 : 0)]);
    }
    EndDialog(dialog, IDOK);
}

// A Font step fills face, style and size, then accepts as OK would, so any refusal keeps the
// dialog open. Other steps go to CommonDialogStep.
bool FontStep(HWND dialog, const StandInStep& step)
{
    FontDialogState* state = StateOf(dialog);
    switch (step.kind)
    {
        case StandInStep::Kind::Font:
        {
            SetDlgItemTextA(dialog, cmb1, step.text.c_str());
            int style = (step.bold ? 2 : 0) + (step.italic ? 1 : 0);
            SendDlgItemMessageA(dialog, cmb2, CB_SETCURSEL, static_cast<WPARAM>(style), 0);
            SetDlgItemInt(dialog, cmb3, static_cast<UINT>(step.points), TRUE);
            Accept(dialog);
            return true;
        }
        default:
            return state != nullptr && CommonDialogStep(dialog, step, &state->error);
    }
}

// The hook sees every message, unlocked. A nonzero return means it handled the message, and the
// procedure then returns TRUE without its own handling.
INT_PTR CALLBACK FontDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    Locked lock;
    bool hooked = false;
    if (message == WM_INITDIALOG)
    {
        auto* state = reinterpret_cast<FontDialogState*>(lParam);
        DialogData* data = ControlOf<DialogData>(dialog);
        if (data == nullptr || state == nullptr)
        {
            return FALSE;
        }
        data->commonState = state;
        CHOOSEFONTA& cf = *state->cf;
        for (const std::string& face : state->faces)
        {
            SendDlgItemMessageA(dialog, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face.c_str()));
        }
        for (const char* style : kStyles)
        {
            SendDlgItemMessageA(dialog, cmb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(style));
        }
        for (int size : kSizes)
        {
            if (!(cf.Flags & CF_LIMITSIZE) || (size >= cf.nSizeMin && size <= cf.nSizeMax))
            {
                char text[16];
                std::snprintf(text, sizeof text, "%d", size);
                SendDlgItemMessageA(dialog, cmb3, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
            }
        }
        // Regular is selected unless CF_INITTOLOGFONTSTRUCT chooses another style.
        SendDlgItemMessageA(dialog, cmb2, CB_SETCURSEL, 0, 0);
        if (cf.Flags & CF_INITTOLOGFONTSTRUCT)
        {
            const LOGFONTA& lf = *cf.lpLogFont;
            // The face as far as its 32 bytes go, whether or not they end it.
            std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
            if (!(cf.Flags & CF_NOFACESEL))
            {
                SetDlgItemTextA(dialog, cmb1, face.c_str());
            }
            // Any weight from FW_SEMIBOLD up counts as bold.
            int style = (lf.lfWeight >= FW_SEMIBOLD ? 2 : 0) + (lf.lfItalic ? 1 : 0);
            if (!(cf.Flags & CF_NOSTYLESEL))
            {
                SendDlgItemMessageA(dialog, cmb2, CB_SETCURSEL, static_cast<WPARAM>(style), 0);
            }
            if (lf.lfHeight != 0 && !(cf.Flags & CF_NOSIZESEL))
            {
                // Either sign of height is turned back into points: 16 at 96 pixels per inch gives
                // 12.
                int height = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
                SetDlgItemInt(dialog, cmb3, static_cast<UINT>(MulDiv(height, 72, LogicalPixelsY(cf))), FALSE);
            }
        }
        UpdateSample(dialog, *state);
        if ((cf.Flags & CF_ENABLEHOOK) && cf.lpfnHook != nullptr)
        {
            Unlocked unlocked;
            return static_cast<INT_PTR>(cf.lpfnHook(dialog, message, wParam, reinterpret_cast<LPARAM>(&cf)));
        }
        return TRUE;
    }
    FontDialogState* state = StateOf(dialog);
    if (state == nullptr)
    {
        return FALSE;
    }
    CHOOSEFONTA& cf = *state->cf;
    if ((cf.Flags & CF_ENABLEHOOK) && cf.lpfnHook != nullptr)
    {
        Unlocked unlocked;
        hooked = cf.lpfnHook(dialog, message, wParam, lParam) != 0;
    }
    // The state is looked up again after the unlocked hook call, and handling stops if it is gone.
    if (hooked || (state = StateOf(dialog)) == nullptr || message != WM_COMMAND)
    {
        return hooked ? TRUE : FALSE;
    }
    switch (LOWORD(wParam))
    {
        case IDOK:
            Accept(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case cmb1:
        case cmb2:
        case cmb3:
            // Each change refreshes the sample, but FALSE lets default handling go on.
            if (HIWORD(wParam) == CBN_SELCHANGE || HIWORD(wParam) == CBN_EDITCHANGE)
            {
                UpdateSample(dialog, *state);
            }
            return FALSE;
        default:
            return FALSE;
    }
}

} // namespace

} // namespace win32user

using namespace win32user;

// Checks run in this order: structure size, font record, size limits, hook. Each failure sets its
// error and returns FALSE before any window exists.
BOOL WINAPI ChooseFontA(LPCHOOSEFONTA cf)
{
    Locked lock;
    SetCommonDialogError(0);
    if (cf == nullptr || cf->lStructSize != sizeof(CHOOSEFONTA))
    {
        SetCommonDialogError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if (cf->lpLogFont == nullptr)
    {
        SetCommonDialogError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if ((cf->Flags & CF_LIMITSIZE) && cf->nSizeMax < cf->nSizeMin)
    {
        SetCommonDialogError(CFERR_MAXLESSTHANMIN);
        return FALSE;
    }
    if ((cf->Flags & CF_ENABLEHOOK) && cf->lpfnHook == nullptr)
    {
        SetCommonDialogError(CDERR_NOHOOK);
        return FALSE;
    }
    FontDialogState state;
    state.cf = cf;
    LOGFONTA all = {};
    all.lfCharSet = DEFAULT_CHARSET;
    HDC screen = GetDC(nullptr);
    // Faces are always collected from the screen, even with CF_PRINTERFONTS; no faces at all ends
    // with CFERR_NOFONTS.
    EnumFontFamiliesExA(screen, &all, CollectFace, reinterpret_cast<LPARAM>(&state), 0);
    ReleaseDC(nullptr, screen);
    if (state.faces.empty())
    {
        SetCommonDialogError(CFERR_NOFONTS);
        return FALSE;
    }
    StandInDialogTemplate dialog = BuiltInTemplate();
    HINSTANCE instance = nullptr;
    // Template handles are refused; a named template is looked up in the caller's hInstance.
    if (cf->Flags & CF_ENABLETEMPLATEHANDLE)
    {
        SetCommonDialogError(CDERR_NOTEMPLATE);
        return FALSE;
    }
    if (cf->Flags & CF_ENABLETEMPLATE)
    {
        instance = cf->hInstance;
        if (!StandInFindDialog(instance, cf->lpTemplateName, &dialog))
        {
            SetCommonDialogError(CDERR_FINDRESFAILURE);
            return FALSE;
        }
    }
    ScriptSteps steps;
    bool scripted = TakeCommonDialogScript(StandInCommonDialog::Font, &steps);
    HWND hwnd = CreateDialogFromTemplate(instance, dialog, "the Font dialog", cf->hwndOwner, FontDialogProc,
                                         reinterpret_cast<LPARAM>(&state), true, scripted ? &steps : nullptr);
    DialogData* data = ControlOf<DialogData>(hwnd);
    if (data == nullptr)
    {
        SetCommonDialogError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    data->commonStep = FontStep;
    INT_PTR result = RunDialogBox(hwnd, cf->hwndOwner);
    // Any result but IDOK reports state.error, which is 0 after a plain Cancel.
    SetCommonDialogError(result == IDOK ? 0 : state.error);
    return result == IDOK ? TRUE : FALSE;
}
