/*
 * Declares the control's custom automation interface as a pure abstract table of HRESULT-returning
 * operations, the same slots an early-bound container calls by position. Properties appear as
 * get_/put_ pairs, and results and by-reference values travel through pointer arguments.
 */
#pragma once

// The control's dual automation interface, in its virtual-table order
// (after IDispatch's seven operations). Containers call it early bound
// through this table or late bound by DISPID (keplanx_ids.h).

#include "keplanx_ids.h"

#include <oaidl.h>

// Every slot below is reached by its position, so inserting, removing or reordering a declaration
// shifts all later slots and breaks containers built against the old layout; new operations can
// only go at the end.
struct IKeplanX : IDispatch
{
    // Each STDMETHOD declares a pure virtual operation that returns an HRESULT and uses the COM
    // calling convention; a get_/put_ pair forms one property, getter first.
    STDMETHOD(get_FileName)(BSTR* pVal) = 0;
    STDMETHOD(put_FileName)(BSTR newVal) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(get_CurrentPage)(LONG* pVal) = 0;
    STDMETHOD(put_CurrentPage)(LONG newVal) = 0;
    STDMETHOD(get_TotalPages)(LONG* pVal) = 0;
    STDMETHOD(InsertCustomMenuItem)(BSTR menuText, LONG menuID) = 0;
    STDMETHOD(RemoveCustomMenuItem)(LONG menuID) = 0;
    STDMETHOD(get_ToolbarEnabled)(LONG* pVal) = 0;
    STDMETHOD(put_ToolbarEnabled)(LONG newVal) = 0;
    STDMETHOD(ZoomExtents)() = 0;
    STDMETHOD(ZoomIn)() = 0;
    STDMETHOD(ZoomOut)() = 0;
    STDMETHOD(ZoomWidth)() = 0;
    STDMETHOD(RotateOrtho)(LONG* Angle) = 0;
    STDMETHOD(ZoomByFactor)(DOUBLE* pValZoomFactor) = 0;
    STDMETHOD(ToggleMonochrome)(LONG* on) = 0;
    STDMETHOD(ToggleRasterMode)(LONG* pMode, LONG* pretMode) = 0;
    STDMETHOD(TotalLayers)(LONG* pNLayers) = 0;
    STDMETHOD(LayerName)(LONG LayerIndex, BSTR* pLayerName) = 0;
    STDMETHOD(SetLayer)(LONG LayerIndex, LONG Visible) = 0;
    STDMETHOD(get_SRC)(BSTR* pVal) = 0;
    STDMETHOD(put_SRC)(BSTR newVal) = 0;
    STDMETHOD(TotalMarkupLayers)(LONG* pNLayers) = 0;
    STDMETHOD(MarkupLayerInfo)(LONG LayerIndex, BSTR* LayerInfo) = 0;
    STDMETHOD(SetMarkupLayerVisible)(LONG LayerIndex, LONG Visible) = 0;
    STDMETHOD(TotalEditableLayers)(LONG* pNLayers) = 0;
    STDMETHOD(EditableLayerInfo)(LONG LayerIndex, BSTR* LayerInfo) = 0;
    STDMETHOD(NewEditableLayer)(BSTR LayerName, BSTR AuthorName, LONG* pLayerIndex) = 0;
    STDMETHOD(DeleteEditableLayer)(LONG LayerIndex) = 0;
    STDMETHOD(RenameEditableLayer)(LONG LayerIndex, BSTR NewLayerName) = 0;
    STDMETHOD(GetActiveLayer)(LONG* pLayerIndex) = 0;
    STDMETHOD(SetActiveLayer)(LONG LayerIndex) = 0;
    STDMETHOD(SetAuthorName)(BSTR AuthorName) = 0;
    STDMETHOD(DefaultZoomTool)() = 0;
    STDMETHOD(GetMarkupLayerVisibility)(LONG LayerIndex, LONG* pVisibility) = 0;
    STDMETHOD(NewMarkup)(BSTR LayerName, BSTR AuthorName) = 0;
    STDMETHOD(OpenMarkup)(BSTR MarkupPath) = 0;
    STDMETHOD(ViewMarkup)(BSTR MarkupPath) = 0;
    STDMETHOD(SaveMarkup)(BSTR MarkupPath) = 0;
    STDMETHOD(CloseMarkup)(LONG Save) = 0;
    STDMETHOD(VisibleMarkupLayers)() = 0;
    STDMETHOD(EditMarkupLayers)() = 0;
    STDMETHOD(SelectMarkups)() = 0;
    STDMETHOD(AuthorName)(BSTR* AuthorName) = 0;
    STDMETHOD(PrintCurrentPage)() = 0;
    STDMETHOD(Print)() = 0;
    STDMETHOD(get_MarkupEnabled)(LONG* pVal) = 0;
    STDMETHOD(put_MarkupEnabled)(LONG newVal) = 0;
    STDMETHOD(VisibleLayersDlg)() = 0;
    STDMETHOD(GetEditableMarkupName)(BSTR* MarkupLocalName) = 0;
    // Reports the current view as two corner points through four out pointers; SetCurrentView
    // takes the same four values by value.
    STDMETHOD(GetCurrentView)(DOUBLE* x0, DOUBLE* y0, DOUBLE* x1, DOUBLE* y1) = 0;
    STDMETHOD(SetCurrentView)(DOUBLE x0, DOUBLE y0, DOUBLE x1, DOUBLE y1) = 0;
    STDMETHOD(get_ScrollbarsEnabled)(LONG* pVal) = 0;
    STDMETHOD(put_ScrollbarsEnabled)(LONG newVal) = 0;
    STDMETHOD(QuickPrint)() = 0;
    STDMETHOD(LineTool)() = 0;
    STDMETHOD(ArcTool)() = 0;
    STDMETHOD(RectangleTool)() = 0;
    STDMETHOD(EllipseTool)() = 0;
    STDMETHOD(CloudTool)() = 0;
    STDMETHOD(NoteTool)() = 0;
    STDMETHOD(TextTool)() = 0;
    STDMETHOD(UndoMarkup)() = 0;
    STDMETHOD(MarkupSettings)() = 0;
    STDMETHOD(FontSettings)() = 0;
    STDMETHOD(get_HybridLoadEnabled)(LONG* pVal) = 0;
    STDMETHOD(put_HybridLoadEnabled)(LONG newVal) = 0;
    STDMETHOD(PanTool)() = 0;
    STDMETHOD(DocumentIsOfficeDocument)(LONG* pVal) = 0;
    STDMETHOD(RedrawView)(LONG* pVal) = 0;
    // BackColor's setter comes before its getter, unlike every other pair; these two slots must
    // stay in this order.
    STDMETHOD(put_BackColor)(OLE_COLOR clr) = 0;
    STDMETHOD(get_BackColor)(OLE_COLOR* pclr) = 0;

protected:
    // Protected and non-virtual, so a client cannot delete the object through this interface and
    // must end its life with Release.
    ~IKeplanX() = default;
};
// Associates the interface identifier, given as its components, with IKeplanX.
STANDIN_UUID(IKeplanX, 0x3789b66d, 0xff57, 0x46a6, 0x8b, 0xf4, 0x12, 0xbe, 0xfa, 0x7f, 0xdf, 0x19);
