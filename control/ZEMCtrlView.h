#pragma once

// The KeplanX control: one COM object per control a container makes. It
// owns the control window, the viewer window (CKernView) of the current
// document, the two tool bars, the markup-file manager and the custom
// popup-menu items; it turns the FileName property into a local file
// fetched through the URL cache, lays the child windows out in bands,
// carries the persisted properties and raises the control's events.
//
// The sources follow the concerns: ZEMCtrlView.cpp the object, its window,
// bands, tool bars and view; ZEMCtrlView_file.cpp the FileName road;
// ZEMCtrlView_automation.cpp the members of IKeplanX;
// ZEMCtrlView_events.cpp the event wrappers.

#include "KeplanX.h"
#include "KeplanXEvents.h"
#include "object_safety.h"

#include <view/kern_view_control.h>

#include <atlctl.h>
#include <olectl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CCtrlToolBar;
class CKernView;
class CMarkupFileManager;
class CMarkupToolBar;

// The control's strings.
inline constexpr UINT IDS_NO_FILENAME = 101;
inline constexpr UINT IDS_DOCUMENT_NOT_SHOWN = 54638;
inline constexpr UINT IDS_MARKUP_BY_FILENAME = 54650;

// Bands of the control window, in pixels.
inline constexpr int kToolBarBandHeight = 30;

class CZEMCtrlView : public CComObjectRootEx<CComSingleThreadModel>,
                     public IDispatchImpl<IKeplanX, &IID_IKeplanX, &LIBID_KeplanXLib>,
                     public CComControl<CZEMCtrlView>,
                     public IPersistStreamInitImpl<CZEMCtrlView>,
                     public IOleControlImpl<CZEMCtrlView>,
                     public IOleObjectImpl<CZEMCtrlView>,
                     public IOleInPlaceActiveObjectImpl<CZEMCtrlView>,
                     public IViewObjectExImpl<CZEMCtrlView>,
                     public IOleInPlaceObjectWindowlessImpl<CZEMCtrlView>,
                     public IConnectionPointContainerImpl<CZEMCtrlView>,
                     public IPersistStorageImpl<CZEMCtrlView>,
                     public IPersistPropertyBagImpl<CZEMCtrlView>,
                     public IPerPropertyBrowsingImpl<CZEMCtrlView>,
                     public ISpecifyPropertyPagesImpl<CZEMCtrlView>,
                     public IDataObjectImpl<CZEMCtrlView>,
                     public IProvideClassInfo2Impl<&CLSID_KeplanX, &DIID__KeplanXEvents, &LIBID_KeplanXLib>,
                     public CObjectSafetyImpl<CZEMCtrlView>,
                     public CProxy_KeplanXEvents<CZEMCtrlView>,
                     public CComCoClass<CZEMCtrlView, &CLSID_KeplanX>,
                     public CKernViewControl
{
public:
    // A private message of the control window: views and tool bars whose
    // code has returned since they were destroyed are deleted.
    static constexpr UINT WM_DELETE_RETIRED = WM_APP + 1;
    // Likewise: a page asked for before the document was attached is shown.
    static constexpr UINT WM_SHOW_REQUESTED_PAGE = WM_APP + 2;
    // Likewise: a document a paint could not show is told to the user.
    static constexpr UINT WM_REPORT_UNDRAWN = WM_APP + 3;

    CZEMCtrlView();
    ~CZEMCtrlView() override;

    DECLARE_REGISTRY_RESOURCEID(102)

    BEGIN_COM_MAP(CZEMCtrlView)
    COM_INTERFACE_ENTRY(IKeplanX)
    COM_INTERFACE_ENTRY2(IDispatch, IKeplanX)
    COM_INTERFACE_ENTRY(IViewObjectEx)
    COM_INTERFACE_ENTRY2(IViewObject2, IViewObjectEx)
    COM_INTERFACE_ENTRY2(IViewObject, IViewObjectEx)
    COM_INTERFACE_ENTRY(IOleInPlaceObjectWindowless)
    COM_INTERFACE_ENTRY2(IOleInPlaceObject, IOleInPlaceObjectWindowless)
    COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceObjectWindowless)
    COM_INTERFACE_ENTRY(IOleInPlaceActiveObject)
    COM_INTERFACE_ENTRY(IOleControl)
    COM_INTERFACE_ENTRY(IOleObject)
    COM_INTERFACE_ENTRY(IPersistStorage)
    COM_INTERFACE_ENTRY(IPersistStreamInit)
    COM_INTERFACE_ENTRY(IPersistPropertyBag)
    COM_INTERFACE_ENTRY(IPerPropertyBrowsing)
    COM_INTERFACE_ENTRY(ISpecifyPropertyPages)
    COM_INTERFACE_ENTRY(IDataObject)
    COM_INTERFACE_ENTRY2(IProvideClassInfo, IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IObjectSafety)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_PROP_MAP(CZEMCtrlView)
    PROP_DATA_ENTRY("_cx", m_sizeExtent.cx, VT_UI4)
    PROP_DATA_ENTRY("_cy", m_sizeExtent.cy, VT_UI4)
    PROP_ENTRY("FileName", DISPID_KX_FILENAME, CLSID_KeplanXProp)
    PROP_ENTRY("SRC", DISPID_KX_SRC, CLSID_KeplanXProp)
    PROP_ENTRY("CurrentPage", DISPID_KX_CURRENTPAGE, CLSID_KeplanXProp)
    PROP_ENTRY("BackColor", DISPID_KX_BACKCOLOR, CLSID_StockColorPage)
    PROP_ENTRY("ToolbarEnabled", DISPID_KX_TOOLBARENABLED, CLSID_KeplanXProp)
    PROP_PAGE(CLSID_StockColorPage)
    END_PROP_MAP()

    BEGIN_CONNECTION_POINT_MAP(CZEMCtrlView)
    CONNECTION_POINT_ENTRY(DIID__KeplanXEvents)
    END_CONNECTION_POINT_MAP()

    BEGIN_MSG_MAP(CZEMCtrlView)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRButtonDown)
    MESSAGE_HANDLER(WM_DELETE_RETIRED, OnDeleteRetired)
    MESSAGE_HANDLER(WM_SHOW_REQUESTED_PAGE, OnShowRequestedPage)
    MESSAGE_HANDLER(WM_REPORT_UNDRAWN, OnReportUndrawn)
    END_MSG_MAP()

    // ---- The control base ----

    HWND CreateControlWindow(HWND parent, RECT& position) override;
    HRESULT OnDraw(ATL_DRAWINFO& info) override;
    // Replaces the FileName string with a copy of the given one; a new copy
    // of it.
    virtual void SetFileNameValue(BSTR name);
    virtual BSTR GetFileNameValue();

    STDMETHOD(TranslateAccelerator)(MSG* message) override;

    // ---- IKeplanX (ZEMCtrlView_automation.cpp) ----

    STDMETHOD(get_FileName)(BSTR* pVal) override;
    STDMETHOD(put_FileName)(BSTR newVal) override;
    STDMETHOD(Reset)() override;
    STDMETHOD(get_CurrentPage)(LONG* pVal) override;
    STDMETHOD(put_CurrentPage)(LONG newVal) override;
    STDMETHOD(get_TotalPages)(LONG* pVal) override;
    STDMETHOD(InsertCustomMenuItem)(BSTR menuText, LONG menuID) override;
    STDMETHOD(RemoveCustomMenuItem)(LONG menuID) override;
    STDMETHOD(get_ToolbarEnabled)(LONG* pVal) override;
    STDMETHOD(put_ToolbarEnabled)(LONG newVal) override;
    STDMETHOD(ZoomExtents)() override;
    STDMETHOD(ZoomIn)() override;
    STDMETHOD(ZoomOut)() override;
    STDMETHOD(ZoomWidth)() override;
    STDMETHOD(RotateOrtho)(LONG* Angle) override;
    STDMETHOD(ZoomByFactor)(DOUBLE* pValZoomFactor) override;
    STDMETHOD(ToggleMonochrome)(LONG* on) override;
    STDMETHOD(ToggleRasterMode)(LONG* pMode, LONG* pretMode) override;
    STDMETHOD(TotalLayers)(LONG* pNLayers) override;
    STDMETHOD(LayerName)(LONG LayerIndex, BSTR* pLayerName) override;
    STDMETHOD(SetLayer)(LONG LayerIndex, LONG Visible) override;
    STDMETHOD(get_SRC)(BSTR* pVal) override;
    STDMETHOD(put_SRC)(BSTR newVal) override;
    STDMETHOD(TotalMarkupLayers)(LONG* pNLayers) override;
    STDMETHOD(MarkupLayerInfo)(LONG LayerIndex, BSTR* LayerInfo) override;
    STDMETHOD(SetMarkupLayerVisible)(LONG LayerIndex, LONG Visible) override;
    STDMETHOD(TotalEditableLayers)(LONG* pNLayers) override;
    STDMETHOD(EditableLayerInfo)(LONG LayerIndex, BSTR* LayerInfo) override;
    STDMETHOD(NewEditableLayer)(BSTR LayerName, BSTR AuthorName, LONG* pLayerIndex) override;
    STDMETHOD(DeleteEditableLayer)(LONG LayerIndex) override;
    STDMETHOD(RenameEditableLayer)(LONG LayerIndex, BSTR NewLayerName) override;
    STDMETHOD(GetActiveLayer)(LONG* pLayerIndex) override;
    STDMETHOD(SetActiveLayer)(LONG LayerIndex) override;
    STDMETHOD(SetAuthorName)(BSTR AuthorName) override;
    STDMETHOD(DefaultZoomTool)() override;
    STDMETHOD(GetMarkupLayerVisibility)(LONG LayerIndex, LONG* pVisibility) override;
    STDMETHOD(NewMarkup)(BSTR LayerName, BSTR AuthorName) override;
    STDMETHOD(OpenMarkup)(BSTR MarkupPath) override;
    STDMETHOD(ViewMarkup)(BSTR MarkupPath) override;
    STDMETHOD(SaveMarkup)(BSTR MarkupPath) override;
    STDMETHOD(CloseMarkup)(LONG Save) override;
    STDMETHOD(VisibleMarkupLayers)() override;
    STDMETHOD(EditMarkupLayers)() override;
    STDMETHOD(SelectMarkups)() override;
    STDMETHOD(AuthorName)(BSTR* AuthorName) override;
    STDMETHOD(PrintCurrentPage)() override;
    STDMETHOD(Print)() override;
    STDMETHOD(get_MarkupEnabled)(LONG* pVal) override;
    STDMETHOD(put_MarkupEnabled)(LONG newVal) override;
    STDMETHOD(VisibleLayersDlg)() override;
    STDMETHOD(GetEditableMarkupName)(BSTR* MarkupLocalName) override;
    STDMETHOD(GetCurrentView)(DOUBLE* x0, DOUBLE* y0, DOUBLE* x1, DOUBLE* y1) override;
    STDMETHOD(SetCurrentView)(DOUBLE x0, DOUBLE y0, DOUBLE x1, DOUBLE y1) override;
    STDMETHOD(get_ScrollbarsEnabled)(LONG* pVal) override;
    STDMETHOD(put_ScrollbarsEnabled)(LONG newVal) override;
    STDMETHOD(QuickPrint)() override;
    STDMETHOD(LineTool)() override;
    STDMETHOD(ArcTool)() override;
    STDMETHOD(RectangleTool)() override;
    STDMETHOD(EllipseTool)() override;
    STDMETHOD(CloudTool)() override;
    STDMETHOD(NoteTool)() override;
    STDMETHOD(TextTool)() override;
    STDMETHOD(UndoMarkup)() override;
    STDMETHOD(MarkupSettings)() override;
    STDMETHOD(FontSettings)() override;
    STDMETHOD(get_HybridLoadEnabled)(LONG* pVal) override;
    STDMETHOD(put_HybridLoadEnabled)(LONG newVal) override;
    STDMETHOD(PanTool)() override;
    STDMETHOD(DocumentIsOfficeDocument)(LONG* pVal) override;
    STDMETHOD(RedrawView)(LONG* pVal) override;
    STDMETHOD(put_BackColor)(OLE_COLOR clr) override;
    STDMETHOD(get_BackColor)(OLE_COLOR* pclr) override;

    // ---- What the view, the tool bars and the members call ----

    // False when the document could not be built: the control is left
    // without a document or a file name, and the user has been told why.
    bool CreateView();
    void DestroyView();
    // Closes the shown view's markups before the view goes, asking Yes, No
    // or Cancel for a modified one: false when the user cancelled, a save
    // failed or a host kept the markup, which then stays as it was.
    bool CloseMarkupBeforeSwitch();
    void CreateToolBar() override;
    void DestroyToolBar() override;
    void CreateMarkupToolBar(int unused) override;
    void DestroyMarkupToolBar() override;
    HRESULT SelectTool(int command) override;
    HRESULT DownloadFile(char* name, int mode) override;

    HWND GetControlWindow() const override { return m_hWnd; }
    bool GetToolbarEnabled() override;
    bool GetScrollbarsEnabled() override;
    bool GetHybridLoadEnabled() override;
    std::string GetFileExtension() const override { return m_extension; }
    void ClearFileNames() override;
    void ReportUndrawnDocument(const std::string& why) override;
    bool IsDestroying() const override { return m_destroying != 0; }
    bool GetAmbientFontName(std::string& name) override;
    bool HasCustomMenuItem(int command) const override;
    std::vector<std::pair<int, std::string>> GetCustomMenuTexts() const override;
    CMarkupFileManagerBase* GetMarkupFileManager() override;
    CKernViewDialogs* GetViewDialogs() override;
    bool HasToolBar() const override { return m_toolBar != nullptr; }
    bool HasMarkupToolBar() const override { return m_markupToolBar != nullptr; }
    void EnableToolBarButton(int command, bool enable) override;
    void SetToolBarButtonState(int command, int state) override;

    // ---- Events (ZEMCtrlView_events.cpp) ----

    void FireRedraw() override;
    void FireCustomMenuCommand(int command) override;
    void FireKeyPress(int key) override;
    bool FirePreNewMarkup(std::string& author, std::string& layer) override;
    void FireNewMarkupCreated(const std::string& author, const std::string& layer) override;
    bool FirePreOpenMarkup(std::string& fileName, bool& editing) override;
    void FireMarkupOpened(const std::string& fileName, bool editing, bool localFile) override;
    bool FirePreSaveMarkup(std::string& fileName) override;
    void FireMarkupSaved(const std::string& fileName) override;
    bool FirePreCloseMarkup(bool changed) override;
    void FireMarkupClosed() override;
    bool FirePrePrintView(int flags) override;
    void FireViewPrinted() override;
    // Raised by both tool bars before each command; true when the container
    // cancelled it.
    bool FireItemClicked(int command);

    // ---- Accessors ----

    CKernView* GetView() const { return m_view.get(); }
    CCtrlToolBar* GetToolBar() const { return m_toolBar.get(); }
    CMarkupToolBar* GetMarkupToolBar() const { return m_markupToolBar.get(); }
    // The custom popup-menu items in id order.
    const std::map<LONG, CComBSTR>& GetCustomMenuItems() const { return m_customMenuItems; }
    const std::string& GetLocalFileName() const { return m_localFileName; }

    // Set at the start of destruction; the view reads it.
    BYTE m_destroying = 0;

protected:
    LRESULT OnSize(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnSetFocus(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnRButtonDown(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnDeleteRetired(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnShowRequestedPage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnReportUndrawn(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

private:
    friend class COutsideCall;

    void CreateMarkupFileManager();
    void DestroyMarkupFileManager();
    // Puts the view between the bands present and asks the container to
    // draw the control again.
    void LayOutView();
    RECT ViewBand(int width, int height) const;
    // The FileName road of put_FileName and put_SRC.
    HRESULT PutFileName(BSTR name);
    // Tells the person a name no file can have (too long, or holding a
    // character no file name holds), which the call it came with refuses.
    void TellUnusableName(BSTR name) const;
    void FetchHybridCompanions();
    void DrawFallback(HDC dc, const RECT& bounds, const std::string& text);

    // A view or tool bar destroyed while its code may run (a sink called
    // back from an event) is hidden and kept until that code has returned.
    void RetireOrDeleteView(std::unique_ptr<CKernView> view);
    template <class Bar>
    void RetireOrDeleteBar(std::unique_ptr<Bar>& bar);
    void DeleteView(std::unique_ptr<CKernView> view);
    void DeleteRetired();
    // Each event, and each call into the view, counts while it runs; what
    // was retired meanwhile goes once the control window's queue runs
    // again and no such call is left.
    void EnterOutside() { ++m_outsideCalls; }
    void LeaveOutside();
    // A view that the members can act on: the control window exists and so
    // does the view.
    CKernView* ShownView() const;
    // The shown view when it has a markup controller.
    CKernView* MarkupView() const;
    // OpenMarkup and ViewMarkup: the markup file, editable or only shown.
    HRESULT OpenMarkupFile(BSTR path, bool editable);
    // Raises one event of a value and a Cancel flag; true when cancelled.
    bool FireCancellable(void (CZEMCtrlView::*fire)(LONG, LONG*), LONG value);

    std::string m_localFileName;
    CComBSTR m_bstrFileName;
    // At most four characters after the file name's last dot, without it.
    std::string m_extension;
    OLE_COLOR m_backColor = 0xFFFFFF;
    std::unique_ptr<CKernView> m_view;
    LONG m_requestedPage = 1;
    std::unique_ptr<CCtrlToolBar> m_toolBar;
    std::unique_ptr<CMarkupToolBar> m_markupToolBar;
    LONG m_toolbarEnabled = 1;
    LONG m_markupEnabled = 1;
    LONG m_scrollbarsEnabled = 1;
    LONG m_hybridLoadEnabled = 0;
    std::unique_ptr<CMarkupFileManager> m_fileManager;
    std::map<LONG, CComBSTR> m_customMenuItems;

    int m_outsideCalls = 0;
    // Counts the views taken away; an event that sees it change while it
    // runs was raised by a view that is gone.
    unsigned m_viewGeneration = 0;
    std::vector<std::unique_ptr<CKernView>> m_retiredViews;
    std::vector<std::shared_ptr<void>> m_retiredBars;
    // While a view is deleted, its calls on the tool bars and file names
    // are not for the control's current state.
    int m_deletingView = 0;
    // A page asked for before the view knew its page count.
    bool m_pageRequestPending = false;
    // The page asked for was put since the last document was named and not
    // yet shown: it is for the document named next.
    bool m_pageRequestForNextDocument = false;
    // The texts of documents a paint could not show, told after the paint.
    std::vector<std::string> m_undrawnReports;
};
