// The Open and Save As common dialogs, in the old style: a file name, the
// files of the current directory that match the chosen filter, its
// directories, the filters and the read-only box. A caller's template may
// stand in for the whole dialog, with a hook that sees its messages first.

#include "commdlg_p.h"
#include "standin_names.h"
#include "user_p.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace win32user
{

namespace
{

// The last common dialog error, kept per thread. RunFileDialog and ChooseFontA clear it to 0 on
// entry and set it again when they end, so CommDlgExtendedError reports only the latest call made
// on the same thread.
thread_local DWORD commonDialogError = 0;

// Lives on RunFileDialog's stack for the dialog's whole run. The dialog procedure reaches it
// through DialogData::commonState, which WM_INITDIALOG stores. The caller's record is written
// through ofn: on accept, and for nFilterIndex whenever the filter changes.
struct FileDialogState
{
    OPENFILENAMEA* ofn = nullptr;
    bool save = false;
    // Normalized by Normal: it has no trailing slash except for the root "/". Fill compares it
    // with "/" to decide whether to list "..".
    std::string directory;
    std::string name; // the caller's file name, without the folder the dialog shows
    // Semicolon-separated patterns that decide which files lst1 lists. They come from the chosen
    // filter, or from a name with "*" or "?" typed or passed in.
    std::string pattern;
    std::vector<std::pair<std::string, std::string>> filters; // description, patterns
    // The extended error reported when the dialog ends with anything but IDOK. It stays 0 on a
    // plain Cancel.
    DWORD error = 0;
};

// Returns null before WM_INITDIALOG has stored the state, and for a window without DialogData;
// every caller stops there.
FileDialogState* StateOf(HWND dialog)
{
    DialogData* data = ControlOf<DialogData>(dialog);
    return data ? static_cast<FileDialogState*>(data->commonState) : nullptr;
}

// Reads at most 4095 characters; longer text is cut.
std::string Text(HWND dialog, int id)
{
    char text[4096] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Each piece between semicolons is tried with a case-folded fnmatch, and empty pieces are skipped.
// For example, "*.txt;*.md" matches "Notes.TXT" on its first piece. An empty pattern string
// matches nothing, so no files are listed.
bool Matches(const std::string& patterns, const std::string& name)
{
    size_t start = 0;
    for (;;)
    {
        size_t end = patterns.find(';', start);
        std::string one = patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!one.empty() && fnmatch(one.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
        {
            return true;
        }
        if (end == std::string::npos)
        {
            return false;
        }
        start = end + 1;
    }
}

// A path of the system as the file system has it.
std::filesystem::path OnDisk(const std::string& path)
{
    // Every file system query goes through this, and every name read back goes through
    // StandInNameFromFileSystem, so the dialog only ever shows and stores the system's own form of
    // a name.
    return StandInNameToFileSystem(path);
}

// weakly_canonical resolves "..", "." and links in the part that exists. If it fails, the given
// path is only normalized lexically and not converted. Trailing slashes are then trimmed but a
// lone "/" is kept; for example, "/home/u/docs/../" gives "/home/u".
std::string Normal(const std::string& path)
{
    std::error_code error;
    std::filesystem::path normal = std::filesystem::weakly_canonical(OnDisk(path), error);
    std::string result = error ? std::filesystem::path(path).lexically_normal().string()
                               : StandInNameFromFileSystem(normal.string());
    while (result.size() > 1 && result.back() == '/')
    {
        result.pop_back();
    }
    return result;
}

// Rebuilds both lists from state.directory. Folders are listed whatever the pattern is; files only
// when Matches accepts them. Names starting with a dot are left out unless OFN_FORCESHOWHIDDEN is
// set. A folder that cannot be read leaves the lists empty apart from "..".
void Fill(HWND dialog, FileDialogState& state)
{
    SetDlgItemTextA(dialog, stc1, state.directory.c_str());
    HWND files = GetDlgItem(dialog, lst1);
    HWND folders = GetDlgItem(dialog, lst2);
    SendMessageA(files, LB_RESETCONTENT, 0, 0);
    SendMessageA(folders, LB_RESETCONTENT, 0, 0);
    if (state.directory != "/")
    {
        // The root has no parent, so ".." is offered everywhere else.
        SendMessageA(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(".."));
    }
    bool hidden = (state.ofn->Flags & OFN_FORCESHOWHIDDEN) != 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(OnDisk(state.directory), error))
    {
        std::string name = StandInNameFromFileSystem(entry.path().filename().string());
        if (!hidden && !name.empty() && name[0] == '.')
        {
            continue;
        }
        // A failed check counts as "not a folder", so such an entry falls to the pattern test as a
        // file.
        std::error_code kind;
        if (entry.is_directory(kind))
        {
            SendMessageA(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
        else if (Matches(state.pattern, name))
        {
            SendMessageA(files, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
    }
}

// Goes to the folder and lists it; false, and nothing changed, where there
// is no such folder.
bool ChangeDirectory(HWND dialog, FileDialogState& state, const std::string& name)
{
    // Relative names, including ".." from the folder list, are joined to the current folder and
    // resolved by Normal, so "/home/u" with ".." becomes "/home".
    std::string target = name.empty() || name[0] == '/' ? name : state.directory + "/" + name;
    std::error_code error;
    if (!std::filesystem::is_directory(OnDisk(target), error))
    {
        return false;
    }
    state.directory = Normal(target);
    Fill(dialog, state);
    return true;
}

// Uses the dialog's current caption for the message box and returns the button pressed.
int Ask(HWND dialog, const std::string& text, UINT type)
{
    char caption[256] = "";
    GetWindowTextA(dialog, caption, sizeof caption);
    return MessageBoxA(dialog, text.c_str(), caption, type);
}

// Writes the chosen path into the caller's record; false when it does not
// fit.
bool Store(FileDialogState& state, const std::string& path, HWND dialog)
{
    OPENFILENAMEA& ofn = *state.ofn;
    // nMaxFile counts the terminator. For example, "/tmp/a.txt" needs 11 characters, so an
    // nMaxFile of 10 fails and its first two bytes receive 11. The count is capped at 0xFFFF to
    // fit a WORD.
    if (path.size() + 1 > ofn.nMaxFile)
    {
        // The first two bytes tell how many characters it takes.
        if (ofn.nMaxFile >= 2)
        {
            WORD needed = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xFFFF));
            std::memcpy(ofn.lpstrFile, &needed, sizeof needed);
        }
        state.error = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::memcpy(ofn.lpstrFile, path.c_str(), path.size() + 1);
    // Offsets for "/tmp/a.txt": the name starts at 5 and the extension at 7. A dot that lies only
    // in the folder, as in "/my.dir/file", sits before the name start, so the extension offset is
    // 0.
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    ofn.nFileOffset = static_cast<WORD>(nameStart);
    ofn.nFileExtension = static_cast<WORD>(dot != std::string::npos && dot >= nameStart ? dot + 1 : 0);
    if (ofn.lpstrFileTitle != nullptr && ofn.nMaxFileTitle > 0)
    {
        std::string title = path.substr(nameStart);
        // The title is cut to nMaxFileTitle - 1 characters and always terminated.
        size_t count = std::min<size_t>(title.size(), ofn.nMaxFileTitle - 1);
        std::memcpy(ofn.lpstrFileTitle, title.data(), count);
        ofn.lpstrFileTitle[count] = '\0';
    }
    // The caller's OFN_READONLY bit changes only when the box exists and is shown; otherwise it
    // stays as given.
    if (GetDlgItem(dialog, chx1) != nullptr && !(ofn.Flags & OFN_HIDEREADONLY))
    {
        ofn.Flags = IsDlgButtonChecked(dialog, chx1) ? (ofn.Flags | OFN_READONLY) : (ofn.Flags & ~OFN_READONLY);
    }
    return true;
}

// Runs on OK with fromFocus true, and with false on a double-click in the file list or a scripted
// path. The dialog ends only after every check passes; each refusal returns and leaves it open.
void Accept(HWND dialog, bool fromFocus)
{
    FileDialogState* state = StateOf(dialog);
    if (state == nullptr)
    {
        return;
    }
    HWND folders = GetDlgItem(dialog, lst2);
    // OK pressed while the folder list has the focus and a selection opens that folder instead of
    // accepting. A folder name too long for the buffer is ignored.
    if (fromFocus && folders != nullptr && GetFocus() == folders)
    {
        LRESULT selected = SendMessageA(folders, LB_GETCURSEL, 0, 0);
        if (selected >= 0)
        {
            char name[1024] = "";
            if (SendMessageA(folders, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0) < static_cast<LRESULT>(sizeof name))
            {
                SendMessageA(folders, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(name));
                ChangeDirectory(dialog, *state, name);
            }
            return;
        }
    }
    std::string name = Text(dialog, edt1);
    if (name.empty())
    {
        MessageBeep(0);
        return;
    }
    if (name.find_first_of("*?") != std::string::npos)
    {
        // A pattern lists its matches; a folder before it is gone to first,
        // listed once with the new pattern.
        size_t slash = name.rfind('/');
        std::string folder;
        if (slash != std::string::npos)
        {
            folder = slash == 0 ? "/" : name.substr(0, slash);
            name.erase(0, slash + 1);
            SetDlgItemTextA(dialog, edt1, name.c_str());
        }
        state->pattern = name;
        if (folder.empty() || !ChangeDirectory(dialog, *state, folder))
        {
            Fill(dialog, *state);
        }
        return;
    }
    std::string path = name[0] == '/' ? name : state->directory + "/" + name;
    std::error_code error;
    // A name that is a folder navigates there and clears the field rather than ending the dialog.
    if (std::filesystem::is_directory(OnDisk(path), error))
    {
        ChangeDirectory(dialog, *state, path);
        SetDlgItemTextA(dialog, edt1, "");
        return;
    }
    path = Normal(path);
    OPENFILENAMEA& ofn = *state->ofn;
    std::string file = path.substr(path.rfind('/') + 1);
    // The default extension is added only when the name has no dot at all, so "report" with "txt"
    // becomes "report.txt" but "a.b" is kept. The existence checks below see the extended name.
    if (ofn.lpstrDefExt != nullptr && *ofn.lpstrDefExt != '\0' && file.find('.') == std::string::npos)
    {
        path += std::string(".") + ofn.lpstrDefExt;
    }
    bool exists = std::filesystem::exists(OnDisk(path), error);
    // For "/a" the folder part is empty and is checked as "/".
    std::string folder = path.substr(0, path.rfind('/'));
    if ((ofn.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) &&
        !std::filesystem::is_directory(OnDisk(folder.empty() ? "/" : folder), error))
    {
        Ask(dialog, path + "\nPath does not exist.\nPlease verify the correct path was given.", MB_OK | MB_ICONWARNING);
        return;
    }
    // Only Open requires the file to exist; for Save OFN_FILEMUSTEXIST only brings the folder
    // check above.
    if (!state->save && (ofn.Flags & OFN_FILEMUSTEXIST) && !exists)
    {
        Ask(dialog, path + "\nFile not found.\nPlease verify the correct file name was given.", MB_OK | MB_ICONWARNING);
        return;
    }
    // Any answer but Yes keeps the dialog open.
    if (state->save && (ofn.Flags & OFN_OVERWRITEPROMPT) && exists &&
        Ask(dialog, path + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONWARNING) != IDYES)
    {
        return;
    }
    // A path too long for the caller's buffer ends the dialog with IDABORT, which RunFileDialog
    // reports as FNERR_BUFFERTOOSMALL.
    EndDialog(dialog, Store(*state, path, dialog) ? IDOK : IDABORT);
}

// The steps a file dialog takes beyond those of every dialog.
bool FileStep(HWND dialog, const StandInStep& step)
{
    FileDialogState* state = StateOf(dialog);
    switch (step.kind)
    {
        case StandInStep::Kind::Path:
            if (GetDlgItem(dialog, edt1) == nullptr)
            {
                return false;
            }
            SetDlgItemTextA(dialog, edt1, step.text.c_str());
            Accept(dialog, false);
            return true;
        default:
            return state != nullptr && CommonDialogStep(dialog, step, &state->error);
    }
}

// Holds the lock for each message but drops it around every hook call. Only old-style dialogs,
// those without OFN_EXPLORER, call the hook.
INT_PTR CALLBACK FileDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    Locked lock;
    if (message == WM_INITDIALOG)
    {
        // lParam is the state that RunFileDialog passed; storing it first lets every later message
        // and StateOf find it.
        auto* state = reinterpret_cast<FileDialogState*>(lParam);
        DialogData* data = ControlOf<DialogData>(dialog);
        if (data == nullptr || state == nullptr)
        {
            return FALSE;
        }
        data->commonState = state;
        OPENFILENAMEA& ofn = *state->ofn;
        // A caller's template keeps its own caption unless lpstrTitle is given; the built-in one
        // is renamed for Save.
        if (ofn.lpstrTitle != nullptr)
        {
            SetWindowTextA(dialog, ofn.lpstrTitle);
        }
        else if (!(ofn.Flags & OFN_ENABLETEMPLATE))
        {
            SetWindowTextA(dialog, state->save ? "Save As" : "Open");
        }
        // A folder path too long for its field keeps its end.
        if (HWND folder = GetDlgItem(dialog, stc1))
        {
            LONG style = GetWindowLongA(folder, GWL_STYLE);
            SetWindowLongA(folder, GWL_STYLE, (style & ~static_cast<LONG>(SS_ELLIPSISMASK)) | SS_PATHELLIPSIS);
        }
        // The built-in combo box does not sort, so item i is filters[i], which the CBN_SELCHANGE
        // handling relies on.
        HWND types = GetDlgItem(dialog, cmb1);
        for (const auto& [description, patterns] : state->filters)
        {
            SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(description.c_str()));
        }
        // nFilterIndex counts from 1, with 0 meaning the first; an index of 2 selects item 1.
        SendMessageA(types, CB_SETCURSEL, ofn.nFilterIndex > 0 ? ofn.nFilterIndex - 1 : 0, 0);
        if (HWND readOnly = GetDlgItem(dialog, chx1))
        {
            if (ofn.Flags & OFN_HIDEREADONLY)
            {
                ShowWindow(readOnly, SW_HIDE);
            }
            // The box follows OFN_READONLY even when it is hidden, though Store then leaves the
            // flag alone.
            CheckDlgButton(dialog, chx1, (ofn.Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
        }
        SetDlgItemTextA(dialog, edt1, state->name.c_str());
        Fill(dialog, *state);
        // The hook sees WM_INITDIALOG after the controls are filled, with the caller's record as
        // lParam, and its result becomes the procedure's.
        if ((ofn.Flags & OFN_ENABLEHOOK) && ofn.lpfnHook != nullptr && !(ofn.Flags & OFN_EXPLORER))
        {
            Unlocked unlocked;
            return static_cast<INT_PTR>(ofn.lpfnHook(dialog, message, wParam, reinterpret_cast<LPARAM>(&ofn)));
        }
        return TRUE;
    }
    FileDialogState* state = StateOf(dialog);
    if (state == nullptr)
    {
        return FALSE;
    }
    OPENFILENAMEA& ofn = *state->ofn;
    // A nonzero return from the hook means it handled the message, and default handling is
    // skipped. The state is looked up again after the unlocked call, and handling stops if it is
    // gone.
    if ((ofn.Flags & OFN_ENABLEHOOK) && ofn.lpfnHook != nullptr && !(ofn.Flags & OFN_EXPLORER))
    {
        UINT_PTR handled;
        {
            Unlocked unlocked;
            handled = ofn.lpfnHook(dialog, message, wParam, lParam);
        }
        if (handled)
        {
            return TRUE;
        }
        if ((state = StateOf(dialog)) == nullptr)
        {
            return FALSE;
        }
    }
    if (message != WM_COMMAND)
    {
        return FALSE;
    }
    WORD id = LOWORD(wParam);
    WORD code = HIWORD(wParam);
    if (id == IDOK)
    {
        Accept(dialog, true);
        return TRUE;
    }
    if (id == IDCANCEL)
    {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    // Returns "" when nothing is selected or the item's text would not fit in 1024 bytes.
    auto selected = [&](int list)
    {
        char text[1024] = "";
        LRESULT index = SendDlgItemMessageA(dialog, list, LB_GETCURSEL, 0, 0);
        if (index >= 0 && SendDlgItemMessageA(dialog, list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0) <
                              static_cast<LRESULT>(sizeof text))
        {
            SendDlgItemMessageA(dialog, list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        }
        return std::string(text);
    };
    // A single click copies the file name into the field; a double-click also accepts it.
    if (id == lst1 && (code == LBN_SELCHANGE || code == LBN_DBLCLK))
    {
        SetDlgItemTextA(dialog, edt1, selected(lst1).c_str());
        if (code == LBN_DBLCLK)
        {
            Accept(dialog, false);
        }
        return TRUE;
    }
    // Folders open only on a double-click, or on OK while the list has the focus.
    if (id == lst2 && code == LBN_DBLCLK)
    {
        ChangeDirectory(dialog, *state, selected(lst2));
        return TRUE;
    }
    // Replaces the pattern, including one typed earlier. It writes nFilterIndex into the caller's
    // record at once, even if the dialog is later cancelled, and relists.
    if (id == cmb1 && code == CBN_SELCHANGE)
    {
        LRESULT index = SendDlgItemMessageA(dialog, cmb1, CB_GETCURSEL, 0, 0);
        if (index >= 0 && static_cast<size_t>(index) < state->filters.size())
        {
            state->pattern = state->filters[static_cast<size_t>(index)].second;
            ofn.nFilterIndex = static_cast<DWORD>(index + 1);
            Fill(dialog, *state);
        }
        return TRUE;
    }
    return FALSE;
}

// Checks run in this order: structure size (the full size or the 400 size), buffer, then hook.
// Each failure sets its error and returns FALSE before any window exists.
BOOL RunFileDialog(LPOPENFILENAMEA ofn, bool save)
{
    SetCommonDialogError(0);
    if (ofn == nullptr ||
        (ofn->lStructSize != sizeof(OPENFILENAMEA) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A))
    {
        SetCommonDialogError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if (ofn->lpstrFile == nullptr || ofn->nMaxFile == 0)
    {
        SetCommonDialogError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if ((ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook == nullptr)
    {
        SetCommonDialogError(CDERR_NOHOOK);
        return FALSE;
    }
    FileDialogState state;
    state.ofn = ofn;
    state.save = save;
    // The filters: pairs of strings ending with an empty one.
    for (const char* filter = ofn->lpstrFilter; filter != nullptr && *filter != '\0';)
    {
        std::string description = filter;
        filter += description.size() + 1;
        std::string patterns = filter;
        filter += patterns.size() + 1;
        state.filters.push_back({description, patterns});
    }
    size_t index = ofn->nFilterIndex > 0 ? ofn->nFilterIndex - 1 : 0;
    // An nFilterIndex past the last filter falls back to "*".
    state.pattern = index < state.filters.size() ? state.filters[index].second : "*";
    // A file name with a folder starts in that folder, before the initial
    // directory, and shows the name alone; one whose folder is missing
    // stands as it was given.
    state.name.assign(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    const size_t slash = state.name.rfind('/');
    // A wildcard in the initial name overrides the filter's patterns; the name keeps the wildcard
    // and is shown in the field.
    if (state.name.find_first_of("*?") != std::string::npos)
    {
        state.pattern = state.name.substr(slash == std::string::npos ? 0 : slash + 1);
    }
    std::error_code error;
    // If getcwd fails the folder starts as ".", which Normal later resolves.
    char current[4096] = ".";
    if (getcwd(current, sizeof current) == nullptr)
    {
        current[0] = '.';
        current[1] = '\0';
    }
    state.directory = StandInNameFromFileSystem(current);
    // The name's folder comes first, then lpstrInitialDir, then the working folder. For example,
    // "/tmp/out.txt" starts in "/tmp/" and shows "out.txt".
    if (slash != std::string::npos &&
        std::filesystem::is_directory(OnDisk(state.name.substr(0, slash + 1)), error))
    {
        state.directory = state.name.substr(0, slash + 1);
        state.name.erase(0, slash + 1);
    }
    else if (ofn->lpstrInitialDir != nullptr &&
             std::filesystem::is_directory(OnDisk(ofn->lpstrInitialDir), error))
    {
        state.directory = ofn->lpstrInitialDir;
    }
    // Makes the folder canonical, so "/tmp/" becomes "/tmp".
    state.directory = Normal(state.directory);

    StandInDialogTemplate dialog = StandInOpenFileTemplate();
    HINSTANCE instance = nullptr;
    // Template handles are refused. With OFN_EXPLORER, both template flags are ignored and the
    // built-in layout is used.
    if ((ofn->Flags & OFN_ENABLETEMPLATEHANDLE) && !(ofn->Flags & OFN_EXPLORER))
    {
        SetCommonDialogError(CDERR_NOTEMPLATE);
        return FALSE;
    }
    if ((ofn->Flags & OFN_ENABLETEMPLATE) && !(ofn->Flags & OFN_EXPLORER))
    {
        instance = ofn->hInstance;
        if (!StandInFindDialog(instance, ofn->lpTemplateName, &dialog))
        {
            SetCommonDialogError(CDERR_FINDRESFAILURE);
            return FALSE;
        }
    }
    ScriptSteps steps;
    // When a script is queued for this kind of dialog, its steps are handed to the new dialog, and
    // FileStep handles the ones particular to file dialogs.
    bool scripted = TakeCommonDialogScript(save ? StandInCommonDialog::Save : StandInCommonDialog::Open, &steps);
    HWND hwnd = CreateDialogFromTemplate(instance, dialog, save ? "the Save As dialog" : "the Open dialog",
                                         ofn->hwndOwner, FileDialogProc, reinterpret_cast<LPARAM>(&state), true,
                                         scripted ? &steps : nullptr);
    DialogData* data = ControlOf<DialogData>(hwnd);
    if (data == nullptr)
    {
        SetCommonDialogError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    data->commonStep = FileStep;
    INT_PTR result = RunDialogBox(hwnd, ofn->hwndOwner);
    // Any result but IDOK reports state.error, which is 0 after a plain Cancel.
    SetCommonDialogError(result == IDOK ? 0 : state.error);
    return result == IDOK ? TRUE : FALSE;
}

} // namespace

void SetCommonDialogError(DWORD error)
{
    commonDialogError = error;
}

} // namespace win32user

using namespace win32user;

// The one layout shared by Open and Save, in dialog units, built once on first use. Its control
// IDs are the ones FileDialogProc and Fill look up. Both lists sort, while the filter combo keeps
// the caller's order.
const StandInDialogTemplate& StandInOpenFileTemplate()
{
    using D = StandInDialogItem;
    static const StandInDialogTemplate dialog = StandInDialogTemplate::Modal(
        "Open", 268, 134,
        {D::Control("STATIC", "File &name:", stc3, SS_LEFT, 6, 6, 90, 9),
         D::Control("EDIT", "", edt1, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 6, 16, 90, 12),
         D::Control("LISTBOX", "", lst1, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 6, 32,
                    90, 68),
         D::Control("STATIC", "&Folders:", stc4, SS_LEFT, 110, 6, 92, 9),
         D::Control("STATIC", "", stc1, SS_LEFT | SS_NOPREFIX, 110, 18, 92, 9),
         D::Control("LISTBOX", "", lst2, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 110, 32,
                    92, 68),
         D::Control("STATIC", "List files of &type:", stc2, SS_LEFT, 6, 104, 90, 9),
         D::Control("COMBOBOX", "", cmb1, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 6, 114, 90, 60),
         D::Control("BUTTON", "&Read only", chx1, BS_AUTOCHECKBOX | WS_TABSTOP, 110, 114, 70, 12),
         D::Control("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 210, 6, 50, 14),
         D::Control("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 210, 24, 50, 14)},
        DS_3DLOOK, "MS Shell Dlg");
    return dialog;
}

// Open differs from Save only in its title, in requiring an existing file, and in having no
// overwrite prompt.
BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn)
{
    Locked lock;
    return RunFileDialog(ofn, false);
}

BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn)
{
    Locked lock;
    return RunFileDialog(ofn, true);
}

// Returns the error of the latest dialog call on this thread.
DWORD WINAPI CommDlgExtendedError()
{
    return commonDialogError;
}
