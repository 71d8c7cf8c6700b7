// The viewer window's markup commands: new, open (editable or for review),
// save, save as and close, with their events and prompts, the markup file
// dialog, the editable markup's owned layer, and the small queries around
// them. The file work is the markup-file manager's.

#include "KernView.h"

#include "kern_view_control.h"
#include "kern_view_strings.h"
#include "kernel_status_message.h"
#include "markup_file_manager_base.h"
#include "paths.h"

#include <layer_prop.h>
#include <markup_controller.h>
#include <markup_set.h>
#include <markup_text_tools.h>

#include <commdlg.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{

constexpr char kCannotSave[] = "Can't save markup.\n";
constexpr char kFileChangedOverwrite[] =
    "The markup file \"%s\" was changed by another program after it was read.\nOverwrite it?";
constexpr char kMarkupFilter[] = "Markup Files\0*.mrk\0";

// The extension from the name's last '.'.
bool HasMarkupExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && strcasecmp(name.c_str() + dot, ".mrk") == 0;
}

} // namespace

// ---- Queries ----

bool CKernView::HasEditableMarkup() const
{
    return m_controller != nullptr && m_controller->EditableLayerCount() > 0;
}

bool CKernView::HasReviewMarkup() const
{
    return m_controller != nullptr && m_controller->ReviewLayerCount() > 0;
}

bool CKernView::GetEditableMarkupInfo() const
{
    std::string name;
    bool unsaved = false;
    return m_fileManager != nullptr && m_fileManager->GetEditableMarkupInfo(name, unsaved) && unsaved;
}

bool CKernView::IsMarkupModified() const
{
    return m_fileManager != nullptr && m_fileManager->IsMarkupModified();
}

bool CKernView::GetAuthorName(std::string& author) const
{
    author = m_author;
    return true;
}

bool CKernView::GetMainImageName(std::string& name)
{
    name.clear();
    CVuiDocumentPtr document = ShownDocument();
    if (document == nullptr)
        return false;
    char path[VUI_PATH_SIZE] = {};
    char type[VUI_TYPE_SIZE] = {};
    document->GetMainImageForDoc(path, type);
    name = path;
    return true;
}

bool CKernView::GetSafeDocumentName(std::string& name)
{
    name.clear();
    CVuiDocumentPtr document = ShownDocument();
    CVuiPagePtr page = document != nullptr ? document->GetPage(0) : nullptr;
    if (page == nullptr)
        return false;
    name = page->GetName();
    static constexpr char kDescription[] = ":dbdesc:";
    const size_t description = name.find(kDescription);
    if (strncasecmp(name.c_str(), "dbms:", 5) == 0 && description != std::string::npos)
        name.erase(0, description + sizeof kDescription - 1);
    return true;
}

bool CKernView::FindOpenMarkup(const std::string& name, int safeId)
{
    CVuiDocumentPtr document = ShownDocument();
    if (document == nullptr || document->GetDocSafeId() != safeId)
        return false;
    CVuiPagePtr page = document->GetPage(0);
    if (page == nullptr)
        return false;
    for (int i = 0; i < page->GetImageCount(); ++i)
        if (CVuiImagePtr image = page->GetImage(i);
            image != nullptr && strcasecmp(image->GetPath(), name.c_str()) == 0)
            return true;
    return false;
}

bool CKernView::AttachMarkupAt(int index)
{
    return m_controller != nullptr && m_controller->AttachDocumentAt(index);
}

void CKernView::DetachReviewMarkups()
{
    if (m_controller == nullptr)
        return;
    std::vector<std::string> names;
    m_controller->GetReviewDocumentNames(names);
    for (const std::string& name : names)
    {
        m_controller->SetDocMode(name, CMarkupDocState::kModeDetaching);
        m_controller->DetachDocument(name);
    }
}

bool CKernView::ToolWantsChars() const
{
    return m_controller != nullptr && m_controller->ToolWantsChars();
}

void CKernView::DeselectMarkups()
{
    if (m_controller != nullptr)
        m_controller->DeselectAll();
}

bool CKernView::EditableMarkupName(std::string& name) const
{
    // A markup opened under no listed name still has its document's file.
    return m_fileManager != nullptr &&
           (m_fileManager->GetEditableMarkupName(name) || m_fileManager->GetEditableMarkupPath(name));
}

void CKernView::AttachMarkupByName(const std::string& name)
{
    if (m_controller == nullptr || m_fileManager == nullptr || m_controller->FindState(name) != nullptr)
        return;
    // By name: the set need not list its documents in step with the
    // kernel page's images.
    const std::vector<CMarkupDocument*>& documents = m_fileManager->GetMarkupSet().Documents();
    for (size_t index = 0; index < documents.size(); ++index)
        if (documents[index]->Name() == name)
        {
            AttachMarkupAt(static_cast<int>(index));
            return;
        }
}

// ---- New ----

bool CKernView::NewMarkup(std::string layerName, std::string author)
{
    if (HasEditableMarkup() || m_control == nullptr || m_fileManager == nullptr || m_controller == nullptr)
        return false;
    if (author.empty())
        author = m_author;
    if (layerName.empty() && !LayerNameDialog(layerName, author, 1))
        return false;
    if (m_control->FirePreNewMarkup(author, layerName))
        return false;

    std::string name;
    if (!m_fileManager->NewMarkup(layerName, author, name))
        return false;
    m_controller->AttachDocument(name);
    MakeLayerActive(0);
    m_controller->SelectPage(GetCurrentPage() - 1, GetCurrentView());

    m_dirty = 1;
    Refresh();
    if (m_attached)
    {
        m_control->CreateMarkupToolBar(1);
        SelectTool(0);
    }
    RefreshMarkupLayerLists();
    m_markupLayersStale = 0;
    m_control->FireNewMarkupCreated(author, layerName);
    return true;
}

// ---- Open ----

bool CKernView::openMarkup(std::string path, bool editable, int localFile)
{
    if (m_control == nullptr || m_fileManager == nullptr || m_controller == nullptr)
        return false;
    bool barFirst = false;

    if (editable && HasEditableMarkup())
    {
        std::string name;
        if (m_fileManager->GetEditableMarkupPath(name))
            AttachMarkupByName(name);
    }
    else
    {
        if (path.empty())
        {
            std::string mainImage;
            GetMainImageName(mainImage);
            char chosen[kPathBytes] = {};
            if (!BrowseMarkupFile(chosen, mainImage.c_str(), false))
                return false;
            path = chosen;
        }
        std::string own;
        if (HasEditableMarkup() && EditableMarkupName(own) && strcasecmp(path.c_str(), own.c_str()) == 0)
        {
            ::MessageBoxA(m_control->GetControlWindow(), KernViewString(IDS_ALREADY_EDITING).c_str(),
                          kKernViewCaption, MB_ICONWARNING);
            return false;
        }
        if (m_control->FirePreOpenMarkup(path, editable))
            return false;
        // A host that makes a review open an editable one would take the
        // editable markup's file from it: one editable markup at a time.
        if (editable && HasEditableMarkup())
            return false;

        if (localFile == 0 && path.size() < kPathBytes)
        {
            const std::string remote = path;
            char local[kPathBytes] = {};
            std::memcpy(local, path.c_str(), path.size());
            if (m_control->DownloadFile(local, 0) == S_OK)
            {
                path = local;
                if (editable)
                    m_fileManager->AddMarkupName(path, remote);
            }
        }

        // A review's entities are drawn as they are read, for the paint after.
        const bool readAhead = !editable && BeginMarkupReadAhead(path, barFirst);
        if (!m_fileManager->OpenMarkup(path, editable))
        {
            if (readAhead)
                m_controller->DropReadAhead();
            // The tool bar that went up for the markup goes with it.
            if (barFirst)
                m_control->DestroyMarkupToolBar();
            ::OutputDebugStringA("openMarkup failed,\n");
            // Only the failed editable markup leaves the kernel document: a
            // failed review must not unregister the one being edited.
            CVuiDocumentPtr document = editable ? ShownDocument() : nullptr;
            if (document != nullptr)
                document->RemoveMarkupFromDoc(0, 1);
            return false;
        }

        CVuiDocumentPtr document = ShownDocument();
        CVuiPagePtr page = document != nullptr ? document->GetPage(0) : nullptr;
        if (!editable)
        {
            if (document != nullptr && FindOpenMarkup(path, document->GetDocSafeId()))
            {
                AttachMarkupByName(path);
            }
            else
            {
                CVuiKernel* kernel = m_kern != nullptr ? m_kern->GetKernel() : nullptr;
                if (page == nullptr || kernel == nullptr ||
                    !page->AddImageToPage(*kernel, path.c_str(), "MRK", -1))
                {
                    ::OutputDebugStringA("Unable to add image to page\n");
                    const std::string text = "Can't Add image to overlay " + path + ".";
                    ::MessageBoxA(m_control->GetControlWindow(), text.c_str(), kKernViewCaption,
                                  MB_ICONWARNING);
                }
                m_fileManager->SyncMarkupsWithDocument();
                AttachMarkupByName(path);
            }
        }
        else
        {
            std::string name;
            if (m_fileManager->GetEditableMarkupPath(name))
                AttachMarkupByName(name);
            if (page != nullptr)
            {
                if (page->GetMarkup() != nullptr)
                    document->SetDocMarkupPath(path.c_str());
                else
                    page->AddMarkupToPage(path.c_str());
            }
        }
    }

    // The new state takes the page shown, and the editable page the author
    // of what is drawn, as after a new markup: a document of one page has
    // no page change that would give them.
    m_controller->SelectPage(GetCurrentPage() - 1, GetCurrentView());
    m_dirty = 1;
    Refresh();
    AttachPage(GetCurrentPage());
    if (m_attached && !barFirst)
        m_control->CreateMarkupToolBar(1);
    if (editable)
    {
        EnsureOwnedEditLayer();
        // New entities go to the opened markup's active layer, not to the
        // one the markup edited before had active: a layer the opened one
        // lacks would take them out of every save.
        CVectEntityProp properties = m_controller->CurrentProperties();
        properties.SetLayer(GetActiveLayer());
        m_controller->SetProperties(properties);
    }
    RefreshMarkupLayerLists();
    m_markupLayersStale = 0;
    m_controller->KeepReadAhead();
    m_control->FireMarkupOpened(path, editable, localFile != 0);
    return true;
}

int CKernView::FirstOwnedLayer() const
{
    int editable = 0;
    if (m_controller == nullptr || !m_controller->FindEditable(editable))
        return -1;
    const int count = m_controller->EditableLayerCount();
    CLayerProp layer("", "", false, 0);
    bool visible = false;
    for (int index = 0; index < count; ++index)
        if (m_controller->GetLayer(editable, index, layer, visible) && IsOwnAuthor(layer.m_author))
            return index;
    return -1;
}

void CKernView::FindOwnedLayers(bool& activeOwned, bool& someOwned)
{
    int editable = 0;
    if (m_controller == nullptr || m_controller->EditableLayerCount() == 0 ||
        !m_controller->FindEditable(editable))
        return;
    CLayerProp layer("", "", false, 0);
    bool visible = false;
    if (m_controller->GetLayer(editable, GetActiveLayer(), layer, visible))
        activeOwned = someOwned = IsOwnAuthor(layer.m_author);
    if (!activeOwned && FirstOwnedLayer() >= 0)
        someOwned = true;
}

void CKernView::EnsureOwnedEditLayer()
{
    int editable = 0;
    if (m_controller == nullptr || !m_controller->FindEditable(editable))
        return;
    bool activeOwned = false;
    bool someOwned = false;
    FindOwnedLayers(activeOwned, someOwned);
    while (!activeOwned && someOwned)
    {
        ::MessageBoxA(m_control != nullptr ? m_control->GetControlWindow() : m_hWnd,
                      "MUST SET EDITABLE MARKUP LAYER", kKernViewCaption, MB_OK);
        if (m_mouseHandler != nullptr)
            m_mouseHandler->Cancel(*this);
        const INT_PTR ended = EditMarkupLayersDialog();
        activeOwned = someOwned = false;
        FindOwnedLayers(activeOwned, someOwned);
        // A dialog that could not be put before the user would be asked for
        // without end: the first layer of the author's own becomes active.
        if (!activeOwned && someOwned && (ended == -1 || ended == IDCANCEL))
        {
            MakeLayerActive(FirstOwnedLayer());
            return;
        }
    }
    if (activeOwned)
        return;

    if (::IsWindow(m_hWnd))
        ::SetFocus(m_hWnd);
    std::string layerName;
    std::string author = m_author;
    // The dialog has no Cancel button; one closed all the same gives the
    // layer its default name rather than asking again without end.
    if (!LayerNameDialog(layerName, author, 0))
    {
        layerName = KernViewString(IDS_UNTITLED_LAYER);
        author = m_author;
    }
    int index = 0;
    if (AddEditableLayer(layerName.c_str(), author.c_str(), index))
        MakeLayerActive(index);
}

// ---- Save ----

void CKernView::WarnCannotSave(const char* trace)
{
    ::OutputDebugStringA(trace);
    ::MessageBoxA(m_control != nullptr ? m_control->GetControlWindow() : m_hWnd, kCannotSave,
                  kKernViewCaption, MB_ICONWARNING);
}

bool CKernView::RefuseHeldTarget(const std::string& name)
{
    if (m_fileManager == nullptr || !m_fileManager->IsHeldByAnother(name))
        return true;
    // Renamed onto it, the set would hold two markups of one file and save
    // the other one's bytes.
    const std::string text =
        "The markup can't be saved as\n " + name + ":\nthat file is open as another markup.";
    ::MessageBoxA(m_control != nullptr ? m_control->GetControlWindow() : m_hWnd, text.c_str(),
                  kKernViewCaption, MB_ICONWARNING);
    return false;
}

bool CKernView::saveMarkup()
{
    if (!HasEditableMarkup())
        return true;
    if (m_control == nullptr || m_fileManager == nullptr)
        return false;
    if (GetEditableMarkupInfo())
        return SaveMarkupFile(std::string());

    std::string name;
    EditableMarkupName(name);
    if (m_control->FirePreSaveMarkup(name))
        return false;
    // The host may have named another file.
    if (!RefuseHeldTarget(name))
        return false;
    // Another program's file at the name would be lost without a word.
    if (m_fileManager->EditableFileChanged(name))
    {
        const std::string text = FillTableString(kFileChangedOverwrite, name);
        if (::MessageBoxA(m_control->GetControlWindow(), text.c_str(), kKernViewCaption,
                          MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return false;
    }
    if (!m_fileManager->SaveMarkupAs(name))
    {
        WarnCannotSave("saveMarkup failed\n");
        return false;
    }
    RefreshMarkupLayerLists();
    m_markupLayersStale = 0;
    m_control->FireMarkupSaved(name);
    return true;
}

bool CKernView::saveMarkupAs(std::string name)
{
    if (m_control == nullptr || m_fileManager == nullptr)
        return false;
    if (m_control->FirePreSaveMarkup(name))
        return false;
    if (!HasMarkupExtension(name))
    {
        WarnCannotSave("saveMarkupAs failed,\n");
        return false;
    }
    if (!RefuseHeldTarget(name))
        return false;
    if (!m_fileManager->SaveMarkupAs(name))
    {
        WarnCannotSave("saveMarkupAs failed,\n");
        return false;
    }
    RefreshMarkupLayerLists();
    m_markupLayersStale = 0;
    m_control->FireMarkupSaved(name);
    return true;
}

bool CKernView::SaveMarkupFile(const std::string& path)
{
    std::string name = path;
    if (name.empty())
    {
        if (m_fileManager == nullptr)
            return false;
        // The dialog proposes the document's name for a never-saved markup,
        // else the markup's own, beside it.
        std::string source;
        char base[kPathBytes] = {};
        if (GetEditableMarkupInfo())
        {
            GetDocumentName(source);
            MergePath(base, source.c_str(), "", "", nullptr, "");
        }
        else
        {
            m_fileManager->GetEditableMarkupPath(source);
            MergePath(base, source.c_str(), nullptr, nullptr, nullptr, "");
        }
        char chosen[kPathBytes] = {};
        if (!BrowseMarkupFile(chosen, base, true))
            return false;
        name = chosen;
    }
    return saveMarkupAs(name);
}

bool CKernView::BrowseMarkupFile(char* path, const char* basePath, bool save)
{
    char file[kPathBytes] = {};
    char directory[kPathBytes] = {};
    if (basePath != nullptr && basePath[0] != '\0')
    {
        char name[kNameBytes] = {};
        SplitPathEx(basePath, nullptr, nullptr, name, nullptr);
        std::snprintf(file, sizeof file, "%s.mrk", name);
        MergePath(directory, basePath, nullptr, nullptr, "", "");
    }

    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_hWnd;
    dialog.lpstrFilter = kMarkupFilter;
    dialog.lpstrDefExt = "mrk";
    dialog.lpstrInitialDir = directory[0] != '\0' ? directory : nullptr;
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    const std::string title = save ? KernViewString(IDS_SAVE_MARKUP_AS) : std::string();
    if (save)
        dialog.lpstrTitle = title.c_str();
    const BOOL chosen = save ? ::GetSaveFileNameA(&dialog) : ::GetOpenFileNameA(&dialog);
    if (chosen)
    {
        std::memcpy(path, file, sizeof file);
        return HasMarkupExtension(file);
    }
    if (::CommDlgExtendedError() != 0)
        ::MessageBoxA(m_hWnd, "Selected name invalid.\n Operation canceled.", kKernViewCaption, MB_OK);
    return false;
}

// ---- Close ----

bool CKernView::CloseMarkup(int, int promptKind, int saveChoice)
{
    const bool destroying = m_control != nullptr && m_control->IsDestroying();
    bool result = true;

    // The text tool may hold a text of the markup that goes.
    if (!destroying && m_textTool != nullptr && m_controller != nullptr)
    {
        SelectTool(0);
        m_textTool = std::make_unique<CMarkupTextTool>(m_controller.get());
    }

    if (HasMarkup() && m_control != nullptr && m_fileManager != nullptr)
    {
        CVuiDocumentPtr document = ShownDocument();
        if (m_control->FirePreCloseMarkup(IsMarkupModified()) && !destroying)
        {
            // The markup stays open: the close did not happen.
            result = false;
        }
        else
        {
            bool remove = false;
            bool reload = false;
            if (!IsMarkupModified())
            {
                remove = true;
            }
            else
            {
                int answer = IDNO;
                if (saveChoice == -1)
                {
                    std::string mainImage;
                    GetMainImageName(mainImage);
                    const std::string text = "Would you like to save the markup for\n " + mainImage + "?";
                    answer = ::MessageBoxA(m_hWnd, text.c_str(), kKernViewCaption,
                                           (promptKind == 1 ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION |
                                               MB_TASKMODAL | MB_SETFOREGROUND);
                }
                else if (saveChoice == 1)
                {
                    answer = IDYES;
                }

                if (answer == IDYES)
                {
                    // A save that failed or was cancelled keeps the markup
                    // open, as a Cancel does.
                    result = GetEditableMarkupInfo() ? SaveMarkupTo(std::string()) : saveMarkup();
                    remove = true;
                }
                else if (answer == IDCANCEL && !destroying)
                {
                    result = false;
                }
                else
                {
                    remove = true;
                    reload = !GetEditableMarkupInfo();
                }
            }

            if (result)
            {
                // A selection left behind would take the next press on a
                // markup made afterwards.
                if (!destroying)
                {
                    SelectTool(0);
                    if (m_controller != nullptr)
                        m_controller->DeselectAll();
                }
                m_markupLayersStale = 1;
                if (HasReviewMarkup())
                    DetachReviewMarkups();
                char name[VUI_PATH_SIZE] = {};
                if (m_controller != nullptr && m_controller->GetEditableName(name, sizeof name))
                    m_controller->DetachDocument(name);
                ForgetToolPages();
                // Read again while it is still the set's editable markup, so
                // that no holder of the document keeps the discarded changes.
                if (reload)
                    m_fileManager->ReloadEditableMarkup();
                if (remove)
                {
                    if (document != nullptr)
                        document->RemoveMarkupFromDoc(0, 1);
                    m_fileManager->SyncMarkupsWithDocument();
                }
                RefreshMarkupLayerLists();
                if (GetMarkupLayerCount() <= 1)
                    m_control->DestroyMarkupToolBar();
                else
                    m_control->CreateMarkupToolBar(1);
                if (!destroying)
                {
                    m_dirty = 1;
                    Refresh();
                }
            }
            document.reset();
            // A markup that stays open keeps its names: the next Save
            // writes its file.
            if (result)
                m_control->FireMarkupClosed();
        }
    }

    if (result && m_fileManager != nullptr)
        m_fileManager->ClearMarkupNames();
    return result;
}
