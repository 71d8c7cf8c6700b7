/*
 * Implements the markup-file manager's work on files and names. It creates, opens, reloads and
 * saves markups in its markup set, holds the editable markup's stream with a stamp taken of that
 * file, and reconciles the set with the markup images listed on the shown document's first page.
 * Opening and reloading parse through LoadFd on the stream's descriptor, then rewind the stream
 * and keep it as the edit file. Saves write through SaveMrk and stamp the file again, so
 * EditableFileChanged reports only changes made elsewhere. The remote and local name lists are
 * parallel and are paired by index when added together.
 */
#include "MarkupFileManager.h"

#include <kernel_status_message.h>
#include <paths.h>
#include <standin_names.h>
#include <view/KernView.h>
#include <view/kern_view_strings.h>
#include <vui_kernel.h>

#include <crvfile.h>
#include <invariant.h>
#include <markup_controller.h>
#include <markup_exception.h>
#include <vcolor.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <strings.h>

namespace
{

// New markups of every control of the process are numbered from 1.
int s_newMarkupCount = 0;

// Capacity of the buffer that receives the set's editable markup name in GetEditableMarkupInfo.
constexpr size_t kNameBuffer = VUI_PATH_SIZE;

// Deleter for StreamPtr: every early return or exception closes the stream through fss_fclose,
// unless ownership was released into m_editFile.
struct CloseStream
{
    void operator()(FssStream* stream) const { fss_fclose(stream); }
};
using StreamPtr = std::unique_ptr<FssStream, CloseStream>;

// The comparison ignores case, so "plan.MRK" matches, while a path with no extension leaves the
// buffer empty and does not match.
bool HasMarkupExtension(const std::string& path)
{
    char extension[kExtBytes] = {};
    SplitPathEx(path.c_str(), nullptr, nullptr, nullptr, extension);
    return strcasecmp(extension, ".mrk") == 0;
}

// Removes only the first equal entry; a name listed twice keeps its second copy.
void EraseFirst(std::vector<std::string>& names, const std::string& name)
{
    const auto found = std::find(names.begin(), names.end(), name);
    if (found != names.end())
        names.erase(found);
}

} // namespace

CMarkupFileManager::~CMarkupFileManager()
{
    CloseEditFile();
    ClearMarkupNames();
}

// ---- What the view hands over ----

void CMarkupFileManager::SetStorage(int mode, CVuiStorage* storage)
{
    // Without a view, its kernel or a shown document, the storage is not passed on and the call
    // does nothing.
    if (m_view == nullptr || m_view->GetKern() == nullptr || m_view->ShownDocument() == nullptr)
        return;
    CVuiDocument::SetStorage(mode, storage);
}

void CMarkupFileManager::SetBackgroundColor(int red, int green, int blue)
{
    VASSERT_TEXT(red < 256 && green < 256 && blue < 256, "r<256 && g<256 && b<256");
    // Masking keeps each component within 0..255 if a value gets past the check: 300 becomes 44
    // and -1 becomes 255.
    m_markupSet.SetBackgroundColor(CVColor(red & 0xFF, green & 0xFF, blue & 0xFF));
}

void CMarkupFileManager::CloseFiles()
{
    // The office viewer window is closed first, then the editable markup's stream.
    m_officePages.CloseOfficeWindow();
    CloseEditFile();
}

void CMarkupFileManager::CloseEditFile()
{
    if (m_editFile != nullptr)
        fss_fclose(m_editFile);
    m_editFile = nullptr;
    // Clearing the new-markup mark as well makes HasEditableFile false after any close.
    m_editFileIsNew = false;
}

std::string CMarkupFileManager::Author() const
{
    return m_view != nullptr ? m_view->GetAuthor() : std::string();
}

std::string CMarkupFileManager::DefaultFontName() const
{
    std::string name;
    // Falls back to Arial when there is no view, when the view cannot name a font, or when it
    // names an empty one.
    if (m_view == nullptr || !m_view->GetDefaultFontName(name) || name.empty())
        name = "Arial";
    return name;
}

HWND CMarkupFileManager::OwnerWindow() const
{
    return m_view != nullptr ? m_view->m_hWnd : nullptr;
}

void CMarkupFileManager::Warn(const std::string& text, const char* caption) const
{
    ::MessageBoxA(OwnerWindow(), text.c_str(), caption, MB_ICONWARNING);
}

void CMarkupFileManager::StampEditFile(const std::string& path)
{
    // The old path is cleared first, so when there is no stream or fstat fails no stamp remains
    // and EditableFileChanged answers false for every path.
    m_editStampPath.clear();
    struct stat status = {};
    if (m_editFile == nullptr || ::fstat(fileno(m_editFile->file), &status) != 0)
        return;
    m_editStamp = CFileStamp::Of(status);
    m_editStampPath = path;
}

bool CMarkupFileManager::EditableFileChanged(const std::string& path) const
{
    struct stat status = {};
    // True only when a stamp exists for exactly this path, the file can still be statted, and its
    // device, inode, size or modification time differ; a file that was deleted reports no change.
    return !m_editStampPath.empty() && path == m_editStampPath &&
           ::stat(StandInNameToFileSystem(path).c_str(), &status) == 0 &&
           !(CFileStamp::Of(status) == m_editStamp);
}

// ---- New, open, reload ----

void CMarkupFileManager::UpdateCookie(const std::string& mainImage)
{
    // Each document gets its own: a markup of a later document must not
    // carry the checksum of the first.
    if (m_cookie.Value() != CDocumentCookie::kNeverComputed && mainImage == m_cookieDocument)
        return;
    // Reset before trying, so a document whose main image cannot be opened leaves kNeverComputed
    // and an empty document name, and the next call tries again.
    m_cookie.SetValue(CDocumentCookie::kNeverComputed);
    m_cookieDocument.clear();
    FsmFile* file = fsm_open(mainImage.c_str(), 0);
    if (file == nullptr)
        return;
    m_cookie.FromHandle(file->handle);
    m_cookieDocument = mainImage;
    fsm_close(file);
}

bool CMarkupFileManager::NewMarkup(const std::string& layerName, const std::string& author, std::string& name)
{
    CVuiDocumentPtr document = m_view != nullptr ? m_view->ShownDocument() : nullptr;
    if (document == nullptr)
        return false;
    std::string old;
    // The set's previous editable markup, if there is one, is closed before the new one is made.
    if (GetEditableMarkupPath(old))
        m_markupSet.Close(old);

    // Pre-increment: the first call yields NewMarkup1 and the third yields NewMarkup3.
    name = "NewMarkup" + std::to_string(++s_newMarkupCount);
    // Sized to the document's page count, with one layer that becomes layer 0 and the edit layer.
    m_markupSet.Open(name, document->GetDocPageCount(), nullptr);
    m_markupSet.AddLayer(name, layerName, author);
    m_markupSet.SetEditable(name, true);
    m_markupSet.SetEditLayer(name, 0);
    // A file still held for the markup before would be left open.
    CloseEditFile();
    // No file exists yet. The mark makes HasEditableFile true, but SaveMarkup still fails for lack
    // of a stream, so only SaveMarkupAs writes this markup.
    m_editFileIsNew = true;

    char mainImage[VUI_PATH_SIZE] = {};
    char type[VUI_TYPE_SIZE] = {};
    document->GetMainImageForDoc(mainImage, type);
    // The cookie is recomputed only when this main image differs from the one it was last computed
    // from.
    UpdateCookie(mainImage);
    m_markupSet.SetCookie(name, m_cookie);

    // Page 0 gets the markup: as the document's markup path if the page already shows a markup,
    // otherwise added to the page.
    if (CVuiPagePtr page = document->GetPage(0))
    {
        if (page->GetMarkup() != nullptr)
            document->SetDocMarkupPath(name.c_str());
        else
            page->AddMarkupToPage(name.c_str());
    }
    return true;
}

bool CMarkupFileManager::OpenMarkup(const std::string& path, bool editable)
{
    // A path already in the set is never parsed again. It only changes its editable flag, or it
    // becomes the edit file's markup when reopened as editable.
    const bool inSet = m_markupSet.Contains(path);
    // A markup new to the set replaces the held file, so the old stream is closed before the new
    // file is opened.
    if (editable && !inSet && HasEditableFile())
        CloseEditFile();

    bool opened = false;
    if (inSet && !editable)
    {
        opened = true;
    }
    else if (StreamPtr stream{fss_fopen(path.c_str(), editable ? "r+" : "r")})
    {
        opened = true;
        if (!inSet)
        {
            // Read from the stream's descriptor into a one-page entry. A parse error of type
            // EValid warns, closes the entry and fails the open; other exceptions propagate, and
            // StreamPtr closes the stream.
            m_markupSet.Open(path, 1, nullptr);
            try
            {
                m_markupSet.LoadFd(path, fileno(stream->file), Author().c_str(), DefaultFontName().c_str(),
                                   false);
            }
            catch (const CMarkupException::EValid&)
            {
                Warn(KernViewString(IDS_MARKUP_LINE_ERROR), kKernViewCaption);
                m_markupSet.Close(path);
                opened = false;
            }
        }
        if (opened && editable)
        {
            // Another held file goes first: only one is the editable markup's.
            CloseEditFile();
            // Parsing moved the file position; rewinding lets the next save write from the start
            // of the file.
            std::rewind(stream->file);
            // From here the manager owns the stream, and CloseEditFile closes it.
            m_editFile = stream.release();
            StampEditFile(path);
        }
    }
    else
    {
        Warn(KernViewString(IDS_CANNOT_OPEN_MARKUP), kKernViewCaption);
    }

    // What could not be opened is not made editable, nor does it take the
    // flag from the set's editable markup.
    if (!opened)
        editable = false;
    m_markupSet.SetEditable(path, editable);
    return opened;
}

void CMarkupFileManager::ReloadEditableMarkup()
{
    std::string name;
    bool unsaved = false;
    // Only a saved editable markup is reread. With unsaved changes, or with no editable markup,
    // nothing happens, so edits are never overwritten.
    if (!GetEditableMarkupInfo(name, unsaved) || unsaved)
        return;
    // The old stream is closed before the file is reopened; if the reopen fails, the markup stays
    // editable with no file held.
    CloseEditFile();
    StreamPtr stream{fss_fopen(name.c_str(), "r+")};
    if (stream == nullptr)
        return;
    try
    {
        m_markupSet.LoadFd(name, fileno(stream->file), Author().c_str(), DefaultFontName().c_str(), false);
    }
    catch (const CMarkupException::EValid&)
    {
        // On a parse error StreamPtr closes the new stream and no edit file is held.
        Warn(KernViewString(IDS_MARKUP_LINE_ERROR), kKernViewCaption);
        return;
    }
    std::rewind(stream->file);
    m_editFile = stream.release();
    StampEditFile(name);
}

// ---- Save ----

bool CMarkupFileManager::SaveMarkup()
{
    std::string name;
    // A new markup has no stream yet, so it fails here and needs SaveMarkupAs.
    if (m_editFile == nullptr || !GetEditableMarkupPath(name))
        return false;
    if (!m_markupSet.SaveMrk(name, m_editFile->file))
        return false;
    // Restamping after the write keeps the control's own save from being seen as an outside
    // change.
    StampEditFile(name);
    SetLocalMarkupName(name);
    return true;
}

bool CMarkupFileManager::IsHeldByAnother(const std::string& path) const
{
    // The editable markup's own path never counts as held by another.
    std::string own;
    GetEditableMarkupPath(own);
    if (path == own)
        return false;
    // Another control's markup of that name would be renamed with this one.
    if (m_markupSet.Contains(path) || CMarkupSet::IsOpenAnywhere(path))
        return true;
    // The same file by another path: a hard link, "..", a symbolic link.
    struct stat target = {};
    // A target that does not exist yet cannot be another name of an open file.
    if (::stat(StandInNameToFileSystem(path).c_str(), &target) != 0)
        return false;
    std::vector<std::string> names;
    m_markupSet.GetDocumentNames(names);
    for (const std::string& name : names)
    {
        struct stat held = {};
        // The same device and inode mean the same file, so saving to other/../plan.mrk while
        // plan.mrk is open in the set is refused.
        if (name != own && ::stat(StandInNameToFileSystem(name).c_str(), &held) == 0 &&
            held.st_dev == target.st_dev && held.st_ino == target.st_ino)
            return true;
    }
    return false;
}

bool CMarkupFileManager::SaveMarkupAs(const std::string& path)
{
    std::string old;
    // Refused for an empty path, when nothing is editable, or when the path names a markup held
    // elsewhere.
    if (path.empty() || !GetEditableMarkupPath(old) || IsHeldByAnother(path))
        return false;
    // An existing file is not emptied here: the save makes the written
    // markup the whole file, or leaves the old bytes.
    struct stat status = {};
    const bool exists = ::stat(StandInNameToFileSystem(path).c_str(), &status) == 0;
    // r+ keeps the existing bytes until the write; w+ creates the file.
    FssStream* stream = fss_fopen(path.c_str(), exists ? "r+" : "w+");
    if (stream == nullptr)
        return false;
    // Written before it is bound: a markup whose save failed keeps its own
    // file and name, and no empty file of the new name is left behind.
    if (!m_markupSet.SaveMrk(old, stream->file))
    {
        fss_fclose(stream);
        // Only a file this call created is removed; an existing file keeps its old bytes.
        if (!exists)
            ::unlink(StandInNameToFileSystem(path).c_str());
        return false;
    }
    // The old stream closes only after a successful write. The new stream becomes the edit file
    // before the document path, the set entry and the local name follow.
    CloseEditFile();
    m_editFile = stream;
    if (CVuiDocumentPtr document = m_view != nullptr ? m_view->ShownDocument() : nullptr)
        document->SetDocMarkupPath(path.c_str());
    m_markupSet.Rename(old, path);
    SetLocalMarkupName(path);
    StampEditFile(path);
    return true;
}

// ---- The set and the kernel document ----

void CMarkupFileManager::SyncMarkupsWithDocument()
{
    CVuiDocumentPtr document = m_view != nullptr ? m_view->ShownDocument() : nullptr;
    if (document == nullptr)
        return;
    std::vector<std::string> names;
    // Starts from every name in the set; each name the page still lists is taken off, and the
    // names that remain are closed below.
    m_markupSet.GetDocumentNames(names);

    if (CVuiPagePtr page = document->GetPage(0))
    {
        // count shrinks as failed images are removed, so the loop never reads past the end of the
        // page.
        int count = page->GetImageCount();
        for (int i = 0; i < count;)
        {
            std::string path;
            if (CVuiImagePtr image = page->GetImage(i))
                path = image->GetPath();
            if (!HasMarkupExtension(path))
            {
                ++i;
                continue;
            }
            // Each markup image is opened read-only; for one already in the set, this only updates
            // its flag.
            const bool opened = OpenMarkup(path, false);
            if (!opened)
            {
                const std::string text = FillTableString(KernViewString(IDS_CANNOT_OPEN_FILE), path);
                ::MessageBoxA(OwnerWindow(), text.c_str(), nullptr, MB_ICONWARNING);
                char removed[VUI_PATH_SIZE] = {};
                document->RemoveImageFromDoc(0, i, 1, removed);
                // The next image moved into place i.
                --count;
            }
            EraseFirst(names, path);
            // Drops the first remote/local pair whose local name is this path, scanning only as
            // far as the shorter list.
            for (size_t n = 0; n < m_remoteNames.size() && n < m_localNames.size(); ++n)
                if (m_localNames[n] == path)
                {
                    m_remoteNames.erase(m_remoteNames.begin() + static_cast<std::ptrdiff_t>(n));
                    m_localNames.erase(m_localNames.begin() + static_cast<std::ptrdiff_t>(n));
                    break;
                }
            // i advances only after a successful open. With images a.tif, x.mrk (unreadable) and
            // y.mrk, x.mrk is removed at i = 1, count drops to 2, and y.mrk is then checked at i =
            // 1.
            if (opened)
                ++i;
        }
        // The page's own markup stays open even though it is not among the images.
        if (CVuiImagePtr markup = page->GetMarkup())
            EraseFirst(names, markup->GetPath());
    }

    // m_view is non-null here, since the document came from it.
    CMarkupController* controller = m_view->GetMarkupController();
    for (const std::string& name : names)
    {
        // A document the set lets go of must not stay drawn.
        while (controller != nullptr && controller->FindState(name) != nullptr)
            controller->DetachDocument(name);
        m_markupSet.SetEditable(name, false);
        m_markupSet.Close(name);
    }
    std::string editable;
    // A held stream whose markup the set no longer reports as editable is closed.
    if (HasEditableFile() && !GetEditableMarkupPath(editable))
        CloseEditFile();
}

// ---- Names ----

void CMarkupFileManager::AddMarkupName(const std::string& localName, const std::string& remoteName)
{
    // Both names are required, and they are appended together, so index n of each list describes
    // the same opening.
    if (localName.empty() || remoteName.empty())
        return;
    m_remoteNames.push_back(remoteName);
    m_localNames.push_back(localName);
}

void CMarkupFileManager::SetLocalMarkupName(const std::string& name)
{
    if (name.empty())
        return;
    // A single local name is replaced and a longer list is appended to: [a] becomes [b], and [a,
    // b] becomes [a, b, c].
    if (m_localNames.size() == 1)
        m_localNames.clear();
    m_localNames.push_back(name);
}

bool CMarkupFileManager::GetEditableMarkupName(std::string& name) const
{
    if (m_localNames.empty())
        return false;
    // The first local name is taken as the editable markup's name.
    name = m_localNames.front();
    return true;
}

void CMarkupFileManager::ClearMarkupNames()
{
    m_remoteNames.clear();
    m_localNames.clear();
}

bool CMarkupFileManager::GetEditableMarkupPath(std::string& name) const
{
    bool unsaved = false;
    return GetEditableMarkupInfo(name, unsaved);
}

bool CMarkupFileManager::GetEditableMarkupInfo(std::string& name, bool& unsaved) const
{
    char buffer[kNameBuffer] = {};
    // The set fills the fixed buffer, given its size, and reports unsaved changes through the
    // pointer.
    if (!m_markupSet.GetEditableName(buffer, sizeof buffer, &unsaved))
        return false;
    name = buffer;
    return true;
}

bool CMarkupFileManager::HasEditableMarkup() const
{
    return m_view != nullptr && m_view->HasEditableMarkup();
}

bool CMarkupFileManager::CloseEditableMarkup()
{
    return m_view != nullptr && m_view->CloseMarkup(0, 1, -1);
}
