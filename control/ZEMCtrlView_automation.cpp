// The members of IKeplanX. Each checks what it needs (W the control
// window, V the view, K the view's markup controller, E MarkupEnabled, F
// the markup-file manager) and hands the rest to the control or the view.
// Indexes of markup layers are 0-based here and 1-based in the view, whose
// entry 0 stands for all layers.

#include "ZEMCtrlView.h"

#include "MarkupFileManager.h"
#include "ZEMCtrlView_p.h"
#include "bstr_text.h"

#include <view/KernView.h>

#include <markup_controller.h>

#include <cmath>
#include <functional>
#include <map>

namespace
{

// The name LayerName reports for index 0, the entry that stands for every image layer at once; it
// is handed back exactly as written, trailing space included.
constexpr const char* kAllImageLayers = "All Image Layers OFF ";

// The caller owns the new BSTR; when BstrFromText gives back null, *result is null too and the
// answer is S_FALSE rather than an error code.
HRESULT NewText(BSTR* result, const std::string& text)
{
    *result = BstrFromText(text);
    return *result != nullptr ? S_OK : S_FALSE;
}

// Used by the property getters: E_POINTER on a null out pointer, otherwise the value is written
// and S_OK returned, so these getters have no other way to fail.
template <class Value>
HRESULT GetValue(Value* result, Value value)
{
    if (result == nullptr)
        return E_POINTER;
    *result = value;
    return S_OK;
}

// A call into the view, whose code may raise events.
template <class Call>
HRESULT CallView(CZEMCtrlView& control, CKernView* view, Call call)
{
    // With no view the answer is S_FALSE, a success code, so a caller without a document gets a
    // soft no rather than a failure.
    if (view == nullptr)
        return S_FALSE;
    // The guard spans the view's code, which may raise events whose sinks take the view or a tool
    // bar away; what is retired meanwhile is only deleted once no such call is left.
    COutsideCall outside(control);
    // std::invoke lets Call be a member-function pointer such as &CKernView::ZoomIn or a lambda
    // taking the view.
    std::invoke(call, *view);
    return S_OK;
}

// The view's print job; E_FAIL when it could not write its output, which
// the user was told.
HRESULT CallPrint(CZEMCtrlView& control, CKernView* view, bool quick, bool currentPageOnly)
{
    // Starts true so that when CallView finds no view, its S_FALSE passes through instead of being
    // turned into E_FAIL.
    bool printed = true;
    const HRESULT result =
        CallView(control, view, [&](CKernView& shown) { printed = shown.Print(quick, currentPageOnly); });
    // Example: a view whose Print returns false gives S_OK and printed false, so E_FAIL; no view
    // gives S_FALSE; a finished print gives S_OK.
    return result == S_OK && !printed ? E_FAIL : result;
}

// One of the view's commands, as its menu sends it.
HRESULT SendViewCommand(CZEMCtrlView& control, CKernView* view, WPARAM command)
{
    if (view == nullptr)
        return S_FALSE;
    LRESULT result = 0;
    COutsideCall call(control);
    // The command reaches the view's message map as a WM_COMMAND with the id in wParam and lParam
    // 0, as its menu would send it; S_FALSE when the map did not handle it.
    return view->ProcessWindowMessage(control.m_hWnd, WM_COMMAND, command, 0, result) ? S_OK : S_FALSE;
}

} // namespace

// ---- Document and pages ----

STDMETHODIMP CZEMCtrlView::get_FileName(BSTR* pVal)
{
    // The BSTR written to *pVal is the caller's to free.
    if (pVal == nullptr)
        return E_POINTER;
    *pVal = GetFileNameValue();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::put_FileName(BSTR newVal)
{
    // FileName and SRC share this road, so both names accept and refuse the same values.
    return PutFileName(newVal);
}

STDMETHODIMP CZEMCtrlView::get_SRC(BSTR* pVal)
{
    // SRC is another name for FileName; both are persisted through the property map.
    return static_cast<IKeplanX*>(this)->get_FileName(pVal);
}

STDMETHODIMP CZEMCtrlView::put_SRC(BSTR newVal)
{
    return static_cast<IKeplanX*>(this)->put_FileName(newVal);
}

STDMETHODIMP CZEMCtrlView::Reset()
{
    // When the user cancels, a save fails or a host keeps the markup, Reset stops here with
    // S_FALSE and the document, names and view stay as they were.
    if (!CloseMarkupBeforeSwitch())
        return S_FALSE;
    if (CKernView* view = m_view.get())
    {
        // The view's own markup close runs under the guard because it may raise events.
        COutsideCall call(*this);
        view->CloseMarkup(0, 0, 0);
    }
    // Both the local path and the FileName BSTR are emptied before the view is destroyed, leaving
    // the control with no document.
    m_localFileName.clear();
    m_bstrFileName.Empty();
    DestroyView();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::get_CurrentPage(LONG* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    // Reads m_view directly rather than ShownView, so the page is known even before the control
    // window exists.
    if (m_view == nullptr)
        return S_FALSE;
    *pVal = m_view->GetCurrentPage();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::put_CurrentPage(LONG newVal)
{
    // Kept whatever happens below, so a page refused now can still be shown once the document is
    // attached.
    m_requestedPage = newVal;
    CKernView* view = ShownView();
    const bool attached = view != nullptr && view->IsAttached();
    // Without a shown page count the request waits for the document shown
    // or, failing that, the one named next.
    m_pageRequestForNextDocument = !attached;
    // Only a view not yet attached sets the pending flag, and only for a page past the first.
    // Example: newVal 3 before attach sets pending true; if the page count does not yet reach 3,
    // the call returns S_FALSE and the request waits.
    if (view != nullptr && !attached)
        m_pageRequestPending = newVal > 1;
    // No view, a page below 1 or past the count answers S_FALSE, leaving the pending flag as set
    // above.
    if (view == nullptr || newVal < 1 || newVal > view->GetPageCount())
        return S_FALSE;
    // From here the page is in range, so the request is settled now rather than later.
    m_pageRequestPending = false;
    // Sampled before AttachPage: with a page change already pending, a false answer from
    // AttachPage does not by itself count as failure.
    const bool changePending = view->IsPageChangePending();
    COutsideCall call(*this);
    // A page the kernel cannot load leaves the shown one; the caller learns it.
    if (!view->AttachPage(newVal) && !changePending && view->GetCurrentPage() != newVal)
        return S_FALSE;
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::get_TotalPages(LONG* pVal)
{
    if (pVal == nullptr)
        return E_POINTER;
    if (m_view == nullptr)
        return S_FALSE;
    *pVal = m_view->GetPageCount();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::DocumentIsOfficeDocument(LONG* pVal)
{
    // Without a view or with a null pointer, *pVal is left untouched and S_OK is still returned.
    if (m_view != nullptr && pVal != nullptr)
        *pVal = m_view->GetOfficeDocument();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::RedrawView(LONG* pVal)
{
    if (m_view == nullptr || pVal == nullptr)
        return S_OK;
    {
        COutsideCall call(*this);
        LRESULT result = 0;
        // The paint is driven through the view's message map with the view's own window; *pVal
        // becomes 1 only after it ran, and without a view it is left as it was.
        m_view->ProcessWindowMessage(m_view->m_hWnd, WM_PAINT, 0, 0, result);
    }
    *pVal = 1;
    return S_OK;
}

// ---- Custom menu items ----

STDMETHODIMP CZEMCtrlView::InsertCustomMenuItem(BSTR menuText, LONG menuID)
{
    // Ids are unique: a second insert with a used id answers S_FALSE and keeps the first text; the
    // map keeps the items in id order.
    if (m_customMenuItems.count(menuID) != 0)
        return S_FALSE;
    CComBSTR text;
    // Copies exactly SysStringLen characters of the caller's string, which stays the caller's; a
    // null menuText has length 0 and gives an empty text.
    text.m_str = SysAllocStringLen(menuText, SysStringLen(menuText));
    m_customMenuItems.emplace(menuID, text);
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::RemoveCustomMenuItem(LONG menuID)
{
    // S_FALSE when no item had that id.
    return m_customMenuItems.erase(menuID) != 0 ? S_OK : S_FALSE;
}

// ---- Switches ----

STDMETHODIMP CZEMCtrlView::get_ToolbarEnabled(LONG* pVal)
{
    return GetValue(pVal, m_toolbarEnabled);
}

STDMETHODIMP CZEMCtrlView::put_ToolbarEnabled(LONG newVal)
{
    m_toolbarEnabled = newVal;
    // Window creation honours it.
    if (!::IsWindow(m_hWnd))
        return S_FALSE;
    // Only a change of state creates or destroys the bar; any nonzero value counts as on, so
    // putting 2 while 1 is set does nothing.
    if (newVal != 0 && m_toolBar == nullptr)
        CreateToolBar();
    else if (newVal == 0 && m_toolBar != nullptr)
        DestroyToolBar();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::get_MarkupEnabled(LONG* pVal)
{
    return GetValue(pVal, m_markupEnabled);
}

STDMETHODIMP CZEMCtrlView::put_MarkupEnabled(LONG newVal)
{
    // Only stored: NewMarkup, OpenMarkup, ViewMarkup and CloseMarkup read it at call time, while
    // SaveMarkup does not.
    m_markupEnabled = newVal;
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::get_ScrollbarsEnabled(LONG* pVal)
{
    return GetValue(pVal, m_scrollbarsEnabled);
}

STDMETHODIMP CZEMCtrlView::put_ScrollbarsEnabled(LONG newVal)
{
    m_scrollbarsEnabled = newVal;
    // With a shown view the scroll bars follow at once; otherwise the value is only stored.
    if (CKernView* view = ShownView())
        view->UpdateScrollBars();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::get_HybridLoadEnabled(LONG* pVal)
{
    return GetValue(pVal, m_hybridLoadEnabled);
}

STDMETHODIMP CZEMCtrlView::put_HybridLoadEnabled(LONG newVal)
{
    m_hybridLoadEnabled = newVal;
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::put_BackColor(OLE_COLOR clr)
{
    // Black, grey and white only.
    m_backColor = clr == 0 || clr == 0xFFFFFF ? clr : 0xC0C0C0;
    // Example: red 0x0000FF is stored as grey 0xC0C0C0; the view, if any, takes the stored value,
    // and FireViewChange asks the container to draw the control again.
    if (m_view != nullptr)
        m_view->SetBackgroundColor(m_backColor, 1);
    FireViewChange();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::get_BackColor(OLE_COLOR* pclr)
{
    return GetValue(pclr, m_backColor);
}

// ---- Zoom and rotation ----

STDMETHODIMP CZEMCtrlView::ZoomExtents()
{
    // The zoom members hand a member pointer to CallView, which gives S_FALSE without a shown
    // view.
    return CallView(*this, ShownView(), &CKernView::ZoomExtents);
}

STDMETHODIMP CZEMCtrlView::ZoomIn()
{
    return CallView(*this, ShownView(), &CKernView::ZoomIn);
}

STDMETHODIMP CZEMCtrlView::ZoomOut()
{
    return CallView(*this, ShownView(), &CKernView::ZoomOut);
}

STDMETHODIMP CZEMCtrlView::ZoomWidth()
{
    return CallView(*this, ShownView(), &CKernView::ZoomWidth);
}

STDMETHODIMP CZEMCtrlView::RotateOrtho(LONG* Angle)
{
    CKernView* view = ShownView();
    // The view is checked before the pointer, so without a view a null Angle still answers
    // S_FALSE.
    if (view == nullptr)
        return S_FALSE;
    if (Angle == nullptr)
        return E_POINTER;
    // The four right angles map to orientations 0 to 3, with a negative angle counted the other
    // way round, so -90 equals 270. Any other value, such as 45 or 360, turns one step further
    // through RotateNext. *Angle is only read.
    switch (*Angle)
    {
        case 0:
            view->SetOrientation(0);
            break;
        case 90:
        case -270:
            view->SetOrientation(1);
            break;
        case 180:
        case -180:
            view->SetOrientation(2);
            break;
        case 270:
        case -90:
            view->SetOrientation(3);
            break;
        default:
            view->RotateNext();
            break;
    }
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::ZoomByFactor(DOUBLE* pValZoomFactor)
{
    CKernView* view = ShownView();
    // The factor's magnitude must be at least 1; written as a negated comparison, so NaN is
    // refused too. Example: 0.5 answers S_FALSE, while -2 is passed on with its sign.
    if (view == nullptr || pValZoomFactor == nullptr || !(std::fabs(*pValZoomFactor) >= 1.0))
        return S_FALSE;
    view->ZoomByFactor(*pValZoomFactor);
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::GetCurrentView(DOUBLE* x0, DOUBLE* y0, DOUBLE* x1, DOUBLE* y1)
{
    if (x0 == nullptr || y0 == nullptr || x1 == nullptr || y1 == nullptr)
        return E_POINTER;
    *x0 = *y0 = *x1 = *y1 = 0.0;
    CKernView* view = ShownView();
    // Besides a shown view, the markup-file manager must exist.
    if (view == nullptr || m_fileManager == nullptr)
        return S_FALSE;
    const COrientedRect visible = view->GetCurrentView();
    // The corner with the smaller page coordinates first, whatever the
    // rotation.
    CDPoint low(0.0, 0.0);
    CDPoint high(1.0, 1.0);
    // Apply maps a corner of the unit square onto the oriented visible rectangle; which unit
    // corner lands at the smallest page coordinates depends on the rotation. For orientation 2,
    // (1,1) is taken first.
    switch (view->GetOrient())
    {
        case 1:
            low = CDPoint(0.0, 1.0);
            high = CDPoint(1.0, 0.0);
            break;
        case 2:
            low = CDPoint(1.0, 1.0);
            high = CDPoint(0.0, 0.0);
            break;
        case 3:
            low = CDPoint(1.0, 0.0);
            high = CDPoint(0.0, 1.0);
            break;
        default:
            break;
    }
    const CDPoint first = visible.Apply(low);
    const CDPoint second = visible.Apply(high);
    *x0 = first.X();
    *y0 = first.Y();
    *x1 = second.X();
    *y1 = second.Y();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::SetCurrentView(DOUBLE x0, DOUBLE y0, DOUBLE x1, DOUBLE y1)
{
    CKernView* view = ShownView();
    // The negated comparisons refuse reversed corners and NaN, while equal values pass. Example:
    // (10, 10, 5, 20) answers S_FALSE because x0 > x1.
    if (view == nullptr || m_fileManager == nullptr || !(x0 <= x1) || !(y0 <= y1))
        return S_FALSE;
    view->SetCurrentView(CDRect(CDPoint(x0, y0), CDPoint(x1, y1)));
    return S_OK;
}

// ---- Display settings ----

STDMETHODIMP CZEMCtrlView::ToggleMonochrome(LONG* on)
{
    if (on == nullptr)
        return E_POINTER;
    *on = 0;
    CKernView* view = ShownView();
    if (view == nullptr)
        return S_FALSE;
    // Monochrome only toggles on a view that is not minimised and shows vector images; otherwise
    // the answer is S_OK with *on left at 0.
    if (!IsMinimised(*view) && ShowsVectorImages(*view))
        *on = view->ToggleMonochrome();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::ToggleRasterMode(LONG* pMode, LONG* pretMode)
{
    if (pMode == nullptr || pretMode == nullptr)
        return E_POINTER;
    *pretMode = 0;
    CKernView* view = ShownView();
    if (view == nullptr)
        return S_FALSE;
    // Raster mode is the counterpart, for views not showing vector images; *pMode is only read and
    // *pretMode gets the view's answer.
    if (!IsMinimised(*view) && !ShowsVectorImages(*view))
        *pretMode = view->SetRasterMode(*pMode);
    return S_OK;
}

// ---- Image layers ----

STDMETHODIMP CZEMCtrlView::TotalLayers(LONG* pNLayers)
{
    if (pNLayers == nullptr)
        return E_POINTER;
    *pNLayers = 0;
    CKernView* view = ShownView();
    if (view == nullptr)
        return S_FALSE;
    *pNLayers = view->GetImageLayerCount();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::LayerName(LONG LayerIndex, BSTR* pLayerName)
{
    if (pLayerName == nullptr)
        return E_POINTER;
    CKernView* view = ShownView();
    if (view == nullptr)
        return S_FALSE;
    std::string name;
    // The view's count includes entry 0, so single layers are 1 to count-1. Example: a count of 4
    // names layers 1 to 3. Any index outside that range gives an empty text.
    if (LayerIndex == 0)
        name = kAllImageLayers;
    else if (LayerIndex > 0 && LayerIndex < view->GetImageLayerCount())
    {
        int visible = 0;
        // The visibility written by the lookup is not used; a failed lookup also yields an empty
        // name.
        if (!view->GetImageLayerName(LayerIndex, name, visible))
            name.clear();
    }
    return NewText(pLayerName, name);
}

STDMETHODIMP CZEMCtrlView::SetLayer(LONG LayerIndex, LONG Visible)
{
    CKernView* view = ShownView();
    if (view == nullptr)
        return S_FALSE;
    // Index 0, the all-layers entry, is passed on as well; Visible above 0 means on, anything else
    // off. Out-of-range indexes are ignored with S_OK.
    if (LayerIndex >= 0 && LayerIndex < view->GetImageLayerCount())
    {
        view->SetImageLayer(Visible > 0 ? 1 : 0, LayerIndex);
        view->Refresh();
    }
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::VisibleLayersDlg()
{
    return CallView(*this, ShownView(), &CKernView::VisibleImageLayersDialog);
}

// ---- Markup layers ----

STDMETHODIMP CZEMCtrlView::TotalMarkupLayers(LONG* pNLayers)
{
    if (pNLayers == nullptr)
        return E_POINTER;
    *pNLayers = 0;
    CKernView* view = MarkupView();
    if (view == nullptr)
        return S_FALSE;
    *pNLayers = view->GetMarkupLayerCount() - 1;
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::MarkupLayerInfo(LONG LayerIndex, BSTR* LayerInfo)
{
    if (LayerInfo == nullptr)
        return E_POINTER;
    CKernView* view = MarkupView();
    // Example: LayerIndex 0 reaches the view as entry 1; the bound checks against count-1, the
    // number this interface reports.
    if (view == nullptr || LayerIndex < 0 || LayerIndex >= view->GetMarkupLayerCount() - 1)
        return S_FALSE;
    std::string text;
    // Info that is empty counts as a failure, like a failed lookup.
    if (!view->GetMarkupLayerInfo(LayerIndex + 1, text) || text.empty())
        return S_FALSE;
    return NewText(LayerInfo, text);
}

STDMETHODIMP CZEMCtrlView::GetMarkupLayerVisibility(LONG LayerIndex, LONG* pVisibility)
{
    if (pVisibility == nullptr)
        return E_POINTER;
    CKernView* view = MarkupView();
    if (view == nullptr || LayerIndex < 0 || LayerIndex >= view->GetMarkupLayerCount() - 1)
        return S_FALSE;
    int visible = 0;
    if (!view->GetMarkupLayerVisible(LayerIndex + 1, visible))
        return S_FALSE;
    *pVisibility = visible;
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::SetMarkupLayerVisible(LONG LayerIndex, LONG Visible)
{
    CKernView* view = MarkupView();
    // No bounds check here; whether the entry exists is left to the view's answer.
    if (view == nullptr || !view->SetMarkupLayerVisible(Visible > 0 ? 1 : 0, LayerIndex + 1))
        return S_FALSE;
    view->Refresh();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::VisibleMarkupLayers()
{
    return CallView(*this, MarkupView(), &CKernView::VisibleMarkupLayersDialog);
}

STDMETHODIMP CZEMCtrlView::EditMarkupLayers()
{
    return CallView(*this, MarkupView(), &CKernView::EditMarkupLayersDialog);
}

// ---- Editable layers ----

STDMETHODIMP CZEMCtrlView::TotalEditableLayers(LONG* pNLayers)
{
    if (pNLayers == nullptr)
        return E_POINTER;
    CKernView* view = MarkupView();
    if (view == nullptr)
        return S_FALSE;
    *pNLayers = view->GetEditableLayerCount();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::EditableLayerInfo(LONG LayerIndex, BSTR* LayerInfo)
{
    if (LayerInfo == nullptr)
        return E_POINTER;
    CKernView* view = MarkupView();
    std::string text;
    if (view == nullptr || !view->GetEditableLayerInfo(LayerIndex, text))
        return S_FALSE;
    return NewText(LayerInfo, text);
}

STDMETHODIMP CZEMCtrlView::NewEditableLayer(BSTR LayerName, BSTR AuthorName, LONG* pLayerIndex)
{
    if (pLayerIndex == nullptr)
        return E_POINTER;
    CKernView* view = MarkupView();
    const std::string layer = TextFromBstr(LayerName);
    const std::string author = TextFromBstr(AuthorName);
    // An empty layer name is refused, while an empty author is allowed through.
    if (view == nullptr || layer.empty())
        return S_FALSE;
    bool added = false;
    {
        COutsideCall call(*this);
        added = view->NewEditableLayer(layer.c_str(), author.c_str());
    }
    // A sink may have replaced the view during the call, making an index from the old one
    // meaningless. The new layer is taken to be the last: a count of 3 gives index 2.
    if (!added || m_view.get() != view)
        return S_FALSE;
    *pLayerIndex = view->GetEditableLayerCount() - 1;
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::DeleteEditableLayer(LONG LayerIndex)
{
    CKernView* view = MarkupView();
    // Only indexes from 1 up are passed on, so layer 0 is never deleted through this member.
    if (view == nullptr || LayerIndex <= 0)
        return S_FALSE;
    COutsideCall call(*this);
    return view->DeleteEditableLayer(LayerIndex) ? S_OK : S_FALSE;
}

STDMETHODIMP CZEMCtrlView::RenameEditableLayer(LONG LayerIndex, BSTR NewLayerName)
{
    CKernView* view = MarkupView();
    const std::string name = TextFromBstr(NewLayerName);
    if (view == nullptr || name.empty())
        return S_FALSE;
    COutsideCall call(*this);
    return view->RenameEditableLayer(name.c_str(), LayerIndex) ? S_OK : S_FALSE;
}

STDMETHODIMP CZEMCtrlView::GetActiveLayer(LONG* pLayerIndex)
{
    if (pLayerIndex == nullptr)
        return E_POINTER;
    CKernView* view = MarkupView();
    if (view == nullptr)
        return S_FALSE;
    *pLayerIndex = view->GetActiveLayer();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::SetActiveLayer(LONG LayerIndex)
{
    CKernView* view = MarkupView();
    if (view == nullptr)
        return S_FALSE;
    COutsideCall call(*this);
    return view->SetActiveLayer(LayerIndex) ? S_OK : S_FALSE;
}

// ---- Author ----

STDMETHODIMP CZEMCtrlView::SetAuthorName(BSTR AuthorName)
{
    CKernView* view = MarkupView();
    const std::string name = TextFromBstr(AuthorName);
    // An empty author is refused with S_FALSE.
    if (view == nullptr || name.empty())
        return S_FALSE;
    view->SetAuthor(name.c_str());
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::AuthorName(BSTR* AuthorName)
{
    if (AuthorName == nullptr)
        return E_POINTER;
    // Uses ShownView, so the author can be read without a markup controller; an empty author
    // answers S_FALSE.
    CKernView* view = ShownView();
    if (view == nullptr || view->GetAuthor().empty())
        return S_FALSE;
    return NewText(AuthorName, view->GetAuthor());
}

// ---- Markup files ----

STDMETHODIMP CZEMCtrlView::NewMarkup(BSTR LayerName, BSTR AuthorName)
{
    CKernView* view = MarkupView();
    // MarkupEnabled gates creating, opening and closing markups.
    if (view == nullptr || !m_markupEnabled)
        return S_FALSE;
    COutsideCall call(*this);
    return view->NewMarkup(TextFromBstr(LayerName), TextFromBstr(AuthorName)) ? S_OK : S_FALSE;
}

HRESULT CZEMCtrlView::OpenMarkupFile(BSTR MarkupPath, bool editable)
{
    CKernView* view = MarkupView();
    std::string path;
    if (view == nullptr || !m_markupEnabled)
        return S_FALSE;
    // A name no file can have is told to the user before S_FALSE; an empty path is refused
    // silently.
    if (!FileNameFromBstr(MarkupPath, path))
    {
        TellUnusableName(MarkupPath);
        return S_FALSE;
    }
    if (path.empty())
        return S_FALSE;
    COutsideCall call(*this);
    // editable is true for OpenMarkup and false for ViewMarkup.
    return view->openMarkup(path, editable, 0) ? S_OK : S_FALSE;
}

STDMETHODIMP CZEMCtrlView::OpenMarkup(BSTR MarkupPath)
{
    return OpenMarkupFile(MarkupPath, true);
}

STDMETHODIMP CZEMCtrlView::ViewMarkup(BSTR MarkupPath)
{
    return OpenMarkupFile(MarkupPath, false);
}

STDMETHODIMP CZEMCtrlView::SaveMarkup(BSTR MarkupPath)
{
    CKernView* view = MarkupView();
    std::string path;
    // Unlike opening, an unusable name is refused here without telling the user, and MarkupEnabled
    // is not checked; an empty path takes saveMarkup, any other SaveMarkupTo.
    if (view == nullptr || !FileNameFromBstr(MarkupPath, path))
        return S_FALSE;
    // Sampled before the save: when a sink took the view away meanwhile, the retired view is still
    // held while the guard lives, but its layer lists are not refreshed.
    const unsigned generation = m_viewGeneration;
    COutsideCall call(*this);
    if (!(path.empty() ? view->saveMarkup() : view->SaveMarkupTo(path)))
        return S_FALSE;
    // A sink may have taken the view away meanwhile.
    if (generation == m_viewGeneration)
        view->RefreshMarkupLayerLists();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::CloseMarkup(LONG Save)
{
    CKernView* view = MarkupView();
    if (view == nullptr || !m_markupEnabled)
        return S_FALSE;
    bool closed = false;
    {
        COutsideCall call(*this);
        // The close's result is reported as S_OK or S_FALSE, with Save handed on.
        closed = view->CloseMarkup(0, 1, Save);
    }
    return closed ? S_OK : S_FALSE;
}

STDMETHODIMP CZEMCtrlView::GetEditableMarkupName(BSTR* MarkupLocalName)
{
    if (MarkupLocalName == nullptr)
        return E_POINTER;
    // The name comes from the markup-file manager and is converted as a file name rather than as
    // plain text.
    if (ShownView() == nullptr || m_fileManager == nullptr)
        return S_FALSE;
    std::string name;
    if (!m_fileManager->GetEditableMarkupName(name) || name.empty())
        return S_FALSE;
    *MarkupLocalName = BstrFromFileName(name);
    return S_OK;
}

// ---- Tools ----

STDMETHODIMP CZEMCtrlView::DefaultZoomTool()
{
    // The default zoom tool is asked for with command 0 instead of a tool id.
    return SelectTool(0);
}

STDMETHODIMP CZEMCtrlView::SelectMarkups()
{
    return SelectTool(ID_SELECT_TOOL);
}

STDMETHODIMP CZEMCtrlView::LineTool()
{
    return SelectTool(ID_LINE_TOOL);
}

STDMETHODIMP CZEMCtrlView::ArcTool()
{
    return SelectTool(ID_ARC_TOOL);
}

STDMETHODIMP CZEMCtrlView::RectangleTool()
{
    return SelectTool(ID_RECTANGLE_TOOL);
}

STDMETHODIMP CZEMCtrlView::EllipseTool()
{
    return SelectTool(ID_ELLIPSE_TOOL);
}

STDMETHODIMP CZEMCtrlView::CloudTool()
{
    return SelectTool(ID_CLOUD_TOOL);
}

STDMETHODIMP CZEMCtrlView::NoteTool()
{
    return SelectTool(ID_CHANGEMARK_TOOL);
}

STDMETHODIMP CZEMCtrlView::TextTool()
{
    return SelectTool(ID_TEXT_TOOL);
}

STDMETHODIMP CZEMCtrlView::PanTool()
{
    return SelectTool(ID_PAN_TOOL);
}

STDMETHODIMP CZEMCtrlView::UndoMarkup()
{
    CKernView* view = MarkupView();
    if (view == nullptr)
        return S_FALSE;
    // MarkupView only returns a view that has a markup controller, so the controller can be used
    // directly.
    view->GetMarkupController()->Undo();
    return S_OK;
}

STDMETHODIMP CZEMCtrlView::MarkupSettings()
{
    // The settings dialogs are reached as the view's menu commands; S_FALSE when the view did not
    // handle them.
    return SendViewCommand(*this, MarkupView(), ID_MARKUP_PROPERTIES);
}

STDMETHODIMP CZEMCtrlView::FontSettings()
{
    return SendViewCommand(*this, MarkupView(), ID_FONT_SETTINGS);
}

// ---- Printing ----

// The view's print job raises PrePrintView and ViewPrinted; a job that could
// not write its output answers E_FAIL.

STDMETHODIMP CZEMCtrlView::PrintCurrentPage()
{
    // The flags are (quick, current page only): PrintCurrentPage is (false, true), Print (false,
    // false) and QuickPrint (true, true), so a quick print covers only the current page.
    return CallPrint(*this, ShownView(), false, true);
}

STDMETHODIMP CZEMCtrlView::Print()
{
    return CallPrint(*this, ShownView(), false, false);
}

STDMETHODIMP CZEMCtrlView::QuickPrint()
{
    return CallPrint(*this, ShownView(), true, true);
}
