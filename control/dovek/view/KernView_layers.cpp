// The viewer window's layer operations: image and markup layers shown or
// hidden, the layers of the editable markup (each its author's own), the
// layer dialogs and the links that hear of the window's end.

#include "KernView.h"

#include "dialogs/layer_dialogs.h"
#include "kern_view_control.h"
#include "kern_view_dialogs.h"
#include "kern_view_link.h"
#include "kern_view_strings.h"
#include "markup_file_manager_base.h"

#include <invariant.h>
#include <layer_prop.h>
#include <markup_controller.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{

// Buffer size for the editable document's name as GetEditableName fills it.
constexpr int kEditableNameSize = 260;

} // namespace

// ---- Image and markup layers ----

int CKernView::SetImageLayer(int visible, int index)
{
    // Returns 0 as failure when there is no viewport; a successful change returns 1 or the
    // kernel's result.
    if (m_viewport == nullptr)
        return 0;
    m_viewport->CountImageLayer(0);
    // Index 0 is the base image state and is handled by the viewport alone. Higher indices are
    // 1-based kernel layers, so index 3 reaches kernel layer 2.
    if (index == 0)
    {
        m_viewport->SetImageState(0, visible != 0 ? 1 : 0);
        return 1;
    }
    if (m_kern == nullptr || m_kern->GetKernel() == nullptr)
        return 0;
    return m_kern->GetKernel()->ChangeImageLayer(visible, m_layerImage, index - 1, m_viewport.get());
}

void CKernView::RefreshStaleMarkupLists()
{
    // Rebuilds only when flagged stale, then clears the flag.
    if (!m_markupLayersStale)
        return;
    RefreshMarkupLayerLists();
    m_markupLayersStale = 0;
}

bool CKernView::SetMarkupLayerVisible(int visible, int index)
{
    if (m_controller == nullptr)
        return false;
    RefreshStaleMarkupLists();
    const int count = GetMarkupLayerCount();
    // Indices are 1-based over one combined list of every document's layers. The first document
    // whose m_endLayer reaches the index owns it. With m_firstLayer {0, 3} and m_endLayer {3, 5},
    // index 4 falls in document 1, and its layer is 4 - 1 - 3 = 0.
    if (index >= 1 && index <= count)
    {
        for (size_t document = 0; document < m_endLayer.size(); ++document)
            if (m_endLayer[document] >= index)
            {
                m_controller->SetLayerVisible(static_cast<int>(document), index - 1 - m_firstLayer[document],
                                              visible != 0);
                break;
            }
    }
    else if (index == 0)
    {
        // Index 0 means every layer of every document.
        for (int document = 0; document < m_controller->StateCount(); ++document)
            for (int layer = 0; layer < m_controller->LayerCountAt(document); ++layer)
                m_controller->SetLayerVisible(document, layer, visible != 0);
    }
    else
    {
        // Any other index changes nothing and is not followed by a refresh.
        return false;
    }
    // The lists answer GetMarkupLayerVisible: they show the change at once.
    RefreshMarkupLayerLists();
    m_markupLayersStale = 0;
    return true;
}

// ---- The editable layers ----

int CKernView::EditableIndex() const
{
    // Failure yields 0, which callers cannot tell apart from document 0.
    int editable = 0;
    if (m_controller == nullptr || !m_controller->FindEditable(editable))
        return 0;
    return editable;
}

int CKernView::GetEditableLayerCount()
{
    return m_controller != nullptr ? m_controller->EditableLayerCount() : 0;
}

bool CKernView::MapEditableLayerIndex(int index, int& listIndex)
{
    if (m_controller == nullptr)
        return false;
    const int editable = EditableIndex();
    // The layer index is checked against the controller's count before the lists are consulted.
    if (index < 0 || index >= m_controller->LayerCountAt(editable))
        return false;
    RefreshStaleMarkupLists();
    if (static_cast<size_t>(editable) >= m_firstLayer.size())
        return false;
    // List entry 0 stands for all layers, so layer 0 of a document whose m_firstLayer is 3 sits at
    // entry 4.
    listIndex = m_firstLayer[static_cast<size_t>(editable)] + index + 1;
    return true;
}

bool CKernView::GetEditableLayerInfo(int index, std::string& text)
{
    int entry = 0;
    // The mapped entry is checked against the texts too, since the lists may be shorter than the
    // controller's layers.
    if (!MapEditableLayerIndex(index, entry) || static_cast<size_t>(entry) >= m_markupLayerTexts.size())
        return false;
    text = m_markupLayerTexts[static_cast<size_t>(entry)];
    return true;
}

bool CKernView::GetEditableLayerListText(int index, std::string& text)
{
    std::string info;
    if (!GetEditableLayerInfo(index, info))
        return false;
    // Both prefixes are seven characters wide, so the active layer's " x" mark does not shift the
    // columns.
    text = (index == GetActiveLayer() ? " x     " : "       ") + info;
    return true;
}

bool CKernView::GetEditableLayerName(int index, char* buffer)
{
    // The buffer must hold at least kLayerNameSize bytes.
    VASSERT_TEXT(buffer != nullptr, "str");
    if (buffer == nullptr || m_controller == nullptr)
        return false;
    const int editable = EditableIndex();
    CLayerProp layer("", "", false, 0);
    bool visible = false;
    if (index < 0 || index >= m_controller->LayerCountAt(editable) ||
        !m_controller->GetLayer(editable, index, layer, visible))
        return false;
    // A long name is cut, never left unterminated.
    const size_t length = std::min(layer.m_name.size(), static_cast<size_t>(kLayerNameSize - 1));
    std::memcpy(buffer, layer.m_name.data(), length);
    buffer[length] = '\0';
    return true;
}

// Any failure yields 0, the same as layer 0 being active.
int CKernView::GetActiveLayer()
{
    int editable = 0;
    int layer = 0;
    if (m_controller == nullptr || !m_controller->FindEditable(editable) ||
        !m_controller->GetEditLayer(editable, &layer))
        return 0;
    return layer;
}

// Sets the edit layer, then the current entity properties, so new entities land on that layer, and
// forces the layer visible.
bool CKernView::MakeLayerActive(int index)
{
    VASSERT_TEXT(index >= 0, "lyr >= 0");
    char name[kEditableNameSize] = {};
    if (m_controller == nullptr || !m_controller->GetEditableName(name, sizeof name))
        return false;
    // A layer the table lacks would take the new entities nowhere.
    if (index < 0 || index >= m_controller->EditableLayerCount())
        return false;
    m_controller->SetEditLayer(name, index);
    CVectEntityProp properties = m_controller->CurrentProperties();
    properties.SetLayer(index);
    m_controller->SetProperties(properties);
    m_controller->SetLayerVisible(EditableIndex(), index, true);
    return true;
}

bool CKernView::AddEditableLayer(const char* layerName, const char* author, int& index)
{
    char name[kEditableNameSize] = {};
    if (m_controller == nullptr || !m_controller->GetEditableName(name, sizeof name))
        return false;
    // The new layer's index is taken as the count before AddLayer; with 4 layers it is 4.
    index = m_controller->LayerCount(name);
    // Null names are passed on as empty strings.
    m_controller->AddLayer(name, layerName != nullptr ? layerName : "", author != nullptr ? author : "");
    return true;
}

bool CKernView::IsOwnAuthor(const std::string& author) const
{
    // Authors match regardless of case.
    return strcasecmp(author.c_str(), m_author.c_str()) == 0;
}

bool CKernView::CheckLayerOwner(int index)
{
    // The table's own author: a display text cut at its first ',' loses an
    // author that holds one.
    CLayerProp layer("", "", false, 0);
    bool visible = false;
    // A missing controller or unreadable layer counts as not owned and also shows the message.
    if (m_controller != nullptr && m_controller->GetLayer(EditableIndex(), index, layer, visible) &&
        IsOwnAuthor(layer.m_author))
        return true;
    ::MessageBoxA(m_hWnd, KernViewString(IDS_NOT_LAYER_OWNER).c_str(), kKernViewCaption, MB_ICONINFORMATION);
    return false;
}

bool CKernView::NewEditableLayer(const char* layerName, const char* author)
{
    // An empty layer name is refused, while an empty author falls back to the view's own author.
    if (m_controller == nullptr || layerName == nullptr || layerName[0] == '\0')
        return false;
    if (author == nullptr || author[0] == '\0')
        author = m_author.c_str();
    int index = 0;
    if (!AddEditableLayer(layerName, author, index))
        return false;
    RefreshMarkupLayerLists();
    MakeLayerActive(index);
    RefreshMarkupLayerLists();
    return true;
}

bool CKernView::DeleteEditableLayer(int index)
{
    if (m_controller == nullptr || !IsMarkupOpen())
        return false;
    const int active = GetActiveLayer();
    // The active layer cannot be deleted; the user is warned and nothing changes.
    if (index == active)
    {
        ::MessageBoxA(m_hWnd, kCantDeleteActiveLayer, kKernViewCaption, MB_ICONWARNING);
        return false;
    }
    char name[kEditableNameSize] = {};
    if (!m_controller->GetEditableName(name, sizeof name))
        return false;
    // Another author's layer stays; the caller learns that nothing changed,
    // the user why.
    if (!CheckLayerOwner(index))
        return false;
    m_controller->DeleteLayer(name, index);
    // The same layer stays active.
    if (index < active)
        MakeLayerActive(active - 1);
    RefreshMarkupLayerLists();
    Refresh();
    return true;
}

bool CKernView::RenameEditableLayer(const char* newName, int index)
{
    if (m_controller == nullptr || !IsMarkupOpen())
        return false;
    // Sized to kLayerNameSize because GetEditableLayerName writes up to that many bytes.
    char current[kLayerNameSize] = {};
    if (!GetEditableLayerName(index, current))
        return false;
    if (!CheckLayerOwner(index))
        return false;
    // A null or unchanged name renames nothing and only makes the layer active.
    if (newName != nullptr && std::strcmp(newName, current) != 0)
    {
        // The editable document by its own name: the kernel's name of the
        // shown document names the drawing, not the markup.
        char name[kEditableNameSize] = {};
        if (m_controller->GetEditableName(name, sizeof name))
            m_controller->RenameLayer(name, index, newName);
    }
    else
    {
        MakeLayerActive(index);
    }
    RefreshMarkupLayerLists();
    return true;
}

bool CKernView::SetActiveLayer(int index)
{
    if (m_controller == nullptr || !IsMarkupOpen())
        return false;
    if (!MakeLayerActive(index))
        return false;
    RefreshMarkupLayerLists();
    return true;
}

bool CKernView::IsMarkupOpen()
{
    return m_fileManager != nullptr && m_fileManager->HasEditableFile();
}

// ---- The lists as the layer dialogs see them ----

const std::vector<std::string>& CKernView::LayerListTexts(int kind) const
{
    // Any kind other than kMarkupLayers gets the image lists.
    return kind == kMarkupLayers ? m_markupLayerTexts : m_imageLayerNames;
}

std::vector<int>& CKernView::LayerListVisibility(int kind)
{
    // The vector is returned mutable so a dialog can flip visibility flags in place.
    return kind == kMarkupLayers ? m_markupLayerVisible : m_imageLayerVisible;
}

int CKernView::ActiveEditableListIndex()
{
    int editable = 0;
    int entry = 0;
    // Returns -1 when there is no editable document or the active layer has no list entry.
    if (m_controller == nullptr || !m_controller->FindEditable(editable) ||
        !MapEditableLayerIndex(GetActiveLayer(), entry))
        return -1;
    return entry;
}

// ---- The layer dialogs ----

int CKernView::OnMarkupLayersCommand(int command)
{
    // Any pending mouse operation is cancelled before a modal dialog takes input.
    if (m_mouseHandler != nullptr)
        m_mouseHandler->Cancel(*this);
    if (command == ID_VISIBLE_MARKUP_LAYERS)
        VisibleMarkupLayersDialog();
    else if (command == ID_EDIT_MARKUP_LAYERS)
        EditMarkupLayersDialog();
    // Always reports the command handled, whatever its id.
    return 1;
}

void CKernView::VisibleMarkupLayersDialog()
{
    // Nothing opens while m_markupLayerDialog is already set.
    if (m_markupLayerDialog != nullptr)
        return;
    RefreshStaleMarkupLists();
    CLayerListDialog dialog(this, kMarkupLayers);
    dialog.DoModal(::GetActiveWindow());
}

int CKernView::VisibleImageLayersDialog()
{
    if (m_imageLayersStale)
    {
        RefreshImageLayerLists();
        m_imageLayersStale = 0;
    }
    // With fewer than two image entries, no dialog opens and 0 is returned.
    if (m_imageLayerVisible.size() < 2)
        return 0;
    CLayerListDialog dialog(this, kImageLayers);
    dialog.DoModal(::GetActiveWindow());
    return 1;
}

INT_PTR CKernView::EditMarkupLayersDialog()
{
    if (m_controller == nullptr || !IsMarkupOpen())
        return -1;
    // Refused while either layer dialog pointer is set; every refusal returns -1, otherwise the
    // dialog's own result is returned.
    if (m_markupLayerDialog != nullptr || m_imageLayerDialog != nullptr)
        return -1;
    RefreshStaleMarkupLists();
    CKernViewDialogs* dialogs = m_control != nullptr ? m_control->GetViewDialogs() : nullptr;
    if (dialogs == nullptr)
        return -1;
    return dialogs->RunEditableLayersDialog(*this, ::GetActiveWindow());
}

bool CKernView::LayerNameDialog(std::string& layerName, std::string& author, int)
{
    // An empty name is offered as the untitled default; the trailing int is unused.
    CLayerNameDialog dialog(this, layerName.empty() ? KernViewString(IDS_UNTITLED_LAYER) : layerName, author);
    const INT_PTR result = dialog.DoModal(::GetActiveWindow());
    // The view may have been destroyed while the dialog ran, so that is checked before the result.
    if (dialog.IsViewGone() || result != IDOK)
        return false;
    layerName = dialog.GetLayerName();
    author = dialog.GetAuthor();
    // OK with an empty name or author is refused with a warning.
    if (layerName.empty() || author.empty())
    {
        ::MessageBoxA(m_hWnd, KernViewString(IDS_NO_LAYER_NAME).c_str(), kKernViewCaption, MB_ICONWARNING);
        return false;
    }
    return true;
}

// ---- Links ----

void CKernView::AddLink(CKernViewLink* link)
{
    // No duplicate check is made; RemoveLink drops every copy of the pointer.
    m_links.push_back(link);
}

void CKernView::RemoveLink(CKernViewLink* link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

void CKernView::DetachLinks()
{
    // A link told may end a dialog, whose loop then lets the link go: it
    // must find the list already empty.
    std::vector<CKernViewLink*> links;
    // The swap leaves m_links empty before any link is told, so a RemoveLink from a closing dialog
    // finds nothing.
    links.swap(m_links);
    for (CKernViewLink* link : links)
        link->ViewDestroyed();
    // The dialog pointers are cleared only after every link has been told.
    m_imageLayerDialog = nullptr;
    m_markupLayerDialog = nullptr;
}
