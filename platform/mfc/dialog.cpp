// Dialogs over the resource templates, data exchange with their controls,
// and the common file dialog.

#include "afxdlgs.h"
#include "mfc_p.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

// OnCmdMsg routes the IDOK and IDCANCEL commands to OnOK and OnCancel through this map.
IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCE(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent)
{
}

// This constructor leaves m_nIDHelp at its default.
CDialog::CDialog(LPCTSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

HWND CDialog::ParentHandle() const
{
    // Without a parent the main window owns the dialog. If neither exists the owner is null.
    if (m_pParentWnd != nullptr)
    {
        return m_pParentWnd->m_hWnd;
    }
    CWnd* main = AfxGetMainWnd();
    return main != nullptr ? main->m_hWnd : nullptr;
}

INT_PTR CALLBACK CDialog::DialogProcedure(HWND hwnd, UINT message, WPARAM, LPARAM lParam)
{
    // Returning FALSE for other messages leaves them to the system's default dialog handling.
    if (message != WM_INITDIALOG)
    {
        return FALSE;
    }
    // lParam is the CDialog that DoModal passed to DialogBoxParamA. Subclassing lets later
    // messages reach the wrapper.
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    if (dialog == nullptr || !dialog->SubclassWindow(hwnd))
    {
        return TRUE;
    }
    CWndState& state = CWndState::Get();
    // The message in progress is saved and restored around OnInitDialog, since this callback can
    // run inside the handling of another message.
    MSG saved = state.current;
    state.current = {hwnd, message, 0, lParam, 0, {0, 0}};
    BOOL result = TRUE;
    try
    {
        result = dialog->OnInitDialog();
    }
    catch (CException* e)
    {
        // An exception from OnInitDialog is dropped, and TRUE still lets the system set the first
        // focus.
        e->Delete();
    }
    state.current = saved;
    return result;
}

INT_PTR CDialog::DoModal()
{
    if (m_lpszTemplateName == nullptr)
    {
        return -1;
    }
    // DialogBoxParamA returns only after EndDialog, giving the value passed to it, or -1 if the
    // dialog could not be made.
    INT_PTR result = ::DialogBoxParamA(AfxGetResourceHandle(), m_lpszTemplateName, ParentHandle(),
                                       &CDialog::DialogProcedure, reinterpret_cast<LPARAM>(this));
    // The window is gone by now, so the subclassing done in DialogProcedure is undone.
    if (m_hWnd != nullptr)
    {
        UnsubclassWindow();
    }
    return result;
}

BOOL CDialog::OnInitDialog()
{
    // FALSE loads the member values into the controls.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::EndDialog(int result)
{
    ::EndDialog(m_hWnd, result);
}

void CDialog::GotoDlgCtrl(CWnd* control)
{
    if (control != nullptr)
    {
        ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), TRUE);
    }
}

void CDialog::OnOK()
{
    // When validation fails the dialog stays open. Fail has already shown the message and moved
    // focus to the bad control.
    if (!UpdateData(TRUE))
    {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    // Only a CUserException makes this return FALSE. Any other exception passes to the caller.
    CDataExchange exchange(this, saveAndValidate);
    try
    {
        DoDataExchange(&exchange);
    }
    catch (CUserException* e)
    {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

// ---- data exchange ----

HWND CDataExchange::PrepareCtrl(int id)
{
    // The control is remembered so that Fail can move focus to it. It is null when the id has no
    // control.
    HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    m_failControl = control;
    return control;
}

void CDataExchange::Fail()
{
    // Focus moves only while saving, when there is user input to correct. TRUE in lParam makes
    // wParam a window handle.
    if (m_bSaveAndValidate && m_failControl != nullptr)
    {
        ::SendMessageA(m_pDlgWnd->m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_failControl), TRUE);
    }
    // UpdateData catches and deletes this exception.
    throw new CUserException;
}

namespace
{

CString ControlText(HWND control)
{
    CString text;
    int length = ::GetWindowTextLengthA(control);
    ::GetWindowTextA(control, text.GetBuffer(length), length + 1);
    text.ReleaseBuffer();
    return text;
}

// The whole text as a number in range, blanks around it allowed.
bool ParseNumber(const CString& text, long long minimum, long long maximum, long long* value)
{
    const char* start = text;
    char* end = nullptr;
    // errno is cleared so that ERANGE from this call alone rejects an overflow.
    errno = 0;
    long long number = strtoll(start, &end, 10);
    if (end == start || errno != 0)
    {
        return false;
    }
    // strtoll already skips leading blanks; this loop allows trailing spaces and tabs only. "
    // 42\t" gives 42, while "42x" and "" fail.
    while (*end == ' ' || *end == '\t')
    {
        ++end;
    }
    if (*end != '\0' || number < minimum || number > maximum)
    {
        return false;
    }
    *value = number;
    return true;
}

// minimum and maximum are T's own range, so the cast below is exact. For UINT, "-1" is rejected
// because it lies below 0.
template <typename T>
void ExchangeNumber(CDataExchange* dx, int id, T& value, long long minimum, long long maximum, const char* message)
{
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate)
    {
        long long number = 0;
        // A missing control fails just as bad text does, but only while saving.
        if (control == nullptr || !ParseNumber(ControlText(control), minimum, maximum, &number))
        {
            AfxMessageBox(message, MB_ICONEXCLAMATION);
            dx->Fail();
        }
        // This runs only on success, since Fail always throws.
        value = static_cast<T>(number);
    }
    else if (control != nullptr)
    {
        CString text;
        // Every T is printed through long long, so one format serves all.
        text.Format("%lld", static_cast<long long>(value));
        ::SetWindowTextA(control, text);
    }
}

} // namespace

void DDX_Text(CDataExchange* dx, int id, int& value)
{
    ExchangeNumber(dx, id, value, INT_MIN, INT_MAX, "Please enter an integer.");
}

void DDX_Text(CDataExchange* dx, int id, long& value)
{
    ExchangeNumber(dx, id, value, LONG_MIN, LONG_MAX, "Please enter an integer.");
}

void DDX_Text(CDataExchange* dx, int id, UINT& value)
{
    ExchangeNumber(dx, id, value, 0, UINT_MAX, "Please enter a positive integer.");
}

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    HWND control = dx->PrepareEditCtrl(id);
    // A missing control is skipped silently in both directions.
    if (control == nullptr)
    {
        return;
    }
    if (dx->m_bSaveAndValidate)
    {
        value = ControlText(control);
    }
    else
    {
        ::SetWindowTextA(control, value);
    }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum)
{
    // The check uses the member value a DDX call has already read, so it must follow that call. It
    // does nothing while loading.
    if (dx->m_bSaveAndValidate && (value < minimum || value > maximum))
    {
        CString text;
        text.Format("Please enter an integer between %d and %d.", minimum, maximum);
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        dx->Fail();
    }
}

// ---- the file dialog ----

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExtension, LPCTSTR fileName, DWORD flags,
                         LPCTSTR filter, CWnd* parent)
    : m_ofn{}, m_bOpenFileDialog(openFileDialog), m_fileBuffer(4096, '\0'), m_titleBuffer(_MAX_PATH, '\0')
{
    m_pParentWnd = parent;
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.lpstrFile = m_fileBuffer.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_fileBuffer.size());
    m_ofn.lpstrFileTitle = m_titleBuffer.data();
    m_ofn.nMaxFileTitle = static_cast<DWORD>(m_titleBuffer.size());
    // The hook is always on so HookProcedure can subclass the dialog, and lCustData carries this
    // to it.
    m_ofn.Flags = flags | OFN_ENABLEHOOK;
    m_ofn.lpfnHook = &CFileDialog::HookProcedure;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    m_ofn.hInstance = AfxGetResourceHandle();
    if (defaultExtension != nullptr)
    {
        // Given as ".mrk" or "mrk"; the dialog wants it without the dot.
        m_defaultExtension = defaultExtension[0] == '.' ? defaultExtension + 1 : defaultExtension;
        // lpstrDefExt points into m_defaultExtension, so that string must not change while the
        // dialog can use it.
        m_ofn.lpstrDefExt = m_defaultExtension;
    }
    if (fileName != nullptr)
    {
        // A name too long for the 4096-byte buffer is cut short and still ends in '\0'.
        snprintf(m_fileBuffer.data(), m_fileBuffer.size(), "%s", fileName);
    }
    if (filter != nullptr)
    {
        // "a|b|c|d||" becomes "a\0b\0c\0d\0\0".
        m_filter = filter;
        // The two spare '\0' characters end the list with a double '\0' even when the filter lacks
        // a trailing "||". The loop tests each next character, so the bars it replaces don't stop
        // it; it ends at the first original '\0'. "Text|*.txt" becomes "Text\0*.txt\0\0".
        LPTSTR text = m_filter.GetBuffer(m_filter.GetLength() + 2);
        for (char* ch = text; *ch != '\0'; ++ch)
        {
            if (*ch == '|')
            {
                *ch = '\0';
            }
        }
        // lpstrFilter points into m_filter's buffer, so m_filter must stay unchanged afterwards.
        m_ofn.lpstrFilter = text;
    }
}

UINT_PTR CALLBACK CFileDialog::HookProcedure(HWND hwnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
    {
        return 0;
    }
    auto* ofn = reinterpret_cast<OPENFILENAME*>(lParam);
    auto* dialog = ofn != nullptr ? reinterpret_cast<CFileDialog*>(ofn->lCustData) : nullptr;
    // lCustData is the this pointer stored by the constructor.
    if (dialog == nullptr || !dialog->SubclassWindow(hwnd))
    {
        return TRUE;
    }
    BOOL result = TRUE;
    try
    {
        result = dialog->OnInitDialog();
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return static_cast<UINT_PTR>(result);
}

INT_PTR CFileDialog::DoModal()
{
    // The owner is found at call time, so a main window made after construction is used.
    m_ofn.hwndOwner = ParentHandle();
    BOOL ok = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
    if (m_hWnd != nullptr)
    {
        UnsubclassWindow();
    }
    // Cancellation and failure both give IDCANCEL.
    return ok ? IDOK : IDCANCEL;
}

void CFileDialog::OnOK()
{
    // The dialog checks and ends itself.
    Default();
}

void CFileDialog::OnCancel()
{
    Default();
}

CString CFileDialog::GetPathName() const
{
    // After a cancel this is whatever the buffer held, such as the initial name.
    return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const
{
    CString path = GetPathName();
    // For "/home/a/b.mrk" the last '/' is at 7, giving "b.mrk". With no '/', -1 + 1 = 0 keeps the
    // whole path.
    return path.Mid(path.ReverseFind('/') + 1);
}

CString CFileDialog::GetFileExt() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // "b.mrk" gives "mrk", "a.b.c" gives "c", and a name without a dot gives an empty string.
    return dot >= 0 ? name.Mid(dot + 1) : CString();
}
