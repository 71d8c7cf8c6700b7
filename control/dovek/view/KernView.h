#pragma once

// The viewer window: the child window in which a control shows one document.
// It owns the kernel viewport and all that turns the kernel's output into
// pixels (palette, drawing tables, back buffer) and the user's input into
// kernel and markup operations (mouse handler, canvas, markup controller,
// tools).
//
// The control builds the document at once (OpenDocument); the window
// attaches it to a viewport at its first paint, when it has a size, and
// from then on renders it into the back buffer when dirty, copies the back
// buffer to the screen, draws the markup over it and raises Redraw.
//
// The sources follow the concerns: KernView.cpp the life cycle, messages
// and small accessors; KernView_paint.cpp the document, attach and paint;
// KernView_state.cpp the saved view and the display settings;
// KernView_zoom.cpp zoom, pan and the scroll bars; KernView_markup.cpp the
// markup side; KernView_pages.cpp the pages and the layer lists.

#include "kern.h"
#include "kern_view_input.h"
#include "kern_view_messages.h"
#include "vui_kernel.h"

#include <atlwin.h>
#include <commdlg.h>

#include <point_rect.h>
#include <view_tools.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBackBuffer;
class CDrawFunctions;
class CEntityContainer;
class CEntityNote;
class CKernHotspot;
class CKernViewControl;
class CKernViewLink;
class CPrintProgress;
class CMarkupController;
class CMarkupFileManagerBase;
class CMouseTool;
class CVectorEntity;
class CViewPalette;
class CWinCanvas;

// Command identifiers the view handles or issues.
inline constexpr int ID_PREVIOUS_PAGE = 32770;
inline constexpr int ID_NEXT_PAGE = 32771;
inline constexpr int ID_ZOOM_WIDTH = 32772;
inline constexpr int ID_ZOOM_EXTENTS_DONE = 32773; // the current command after zoom extents
inline constexpr int ID_ZOOM_EXTENTS = 32774;
inline constexpr int ID_FULL_DRAW = 32775;
inline constexpr int ID_SCALE_TO_GRAY = 32776;
inline constexpr int ID_ZOOM_PREVIOUS_DONE = 32777;
inline constexpr int ID_ZOOM_IN = 32778;
inline constexpr int ID_ZOOM_OUT = 32779;
inline constexpr int ID_DRAWING_LAYERS = 32782;
inline constexpr int ID_TOOLBAR_ZOOM_EXTENTS = 32791;
inline constexpr int ID_TOOLBAR_ZOOM_WIDTH = 32792;
inline constexpr int ID_ZOOM_WIDTH_DONE = 32796;
inline constexpr int ID_SAMPLE_DRAW = 32802;
inline constexpr int ID_SELECT_TOOL = 32803;
inline constexpr int ID_MARKUP_PROPERTIES = 32804;
inline constexpr int ID_ELLIPSE_TOOL = 32805;
inline constexpr int ID_RECTANGLE_TOOL = 32806;
inline constexpr int ID_POLYLINE_TOOL = 32807;
inline constexpr int ID_LINE_TOOL = 32808;
inline constexpr int ID_ARC_TOOL = 32809;
inline constexpr int ID_CROSSOUT_TOOL = 32810;
inline constexpr int ID_CHANGEMARK_TOOL = 32811;
inline constexpr int ID_CLOUD_TOOL = 32812;
inline constexpr int ID_TEXT_TOOL = 32813;
inline constexpr int ID_MARKUP_UNDO = 32814;
inline constexpr int ID_ZOOM_WINDOW_TOOL = 32815;
inline constexpr int ID_VISIBLE_MARKUP_LAYERS = 32829;
inline constexpr int ID_EDIT_MARKUP_LAYERS = 32830;
inline constexpr int ID_PRINT = 32835;
inline constexpr int ID_FONT_SETTINGS = 32987;
inline constexpr int ID_PAN_TOOL = 32988;
inline constexpr int ID_ZOOM_POINT_DONE = 106;

// The view's strings.
inline constexpr UINT IDS_ERROR_BUILDING_DOCUMENT = 104;
inline constexpr UINT IDS_ERROR_ATTACHING_DOCUMENT = 105;

class CKernView : public CWindowImpl<CKernView>, public CKernViewBase, public CToolView
{
public:
    // The last zoom kind (GetZoomFlags).
    static constexpr int kZoomPoint = 1;
    static constexpr int kZoomInFlag = 2;
    static constexpr int kZoomOutFlag = 8;
    static constexpr int kZoomExtentsFlag = 32;
    static constexpr int kZoomWidthFlag = 64;
    static constexpr int kZoomPreviousFlag = 128;
    static constexpr int kScrolled = 256;
    // Each zoom command zooms by this much.
    static constexpr double kZoomStep = 1.25;
    // The kernel's clip space per axis.
    static constexpr int kClipSpan = 10000;

    // The view makes itself the kernel binding's active view.
    CKernView(CKern* kern, CKernViewControl* control);
    ~CKernView() override;
    CKernView(const CKernView&) = delete;
    CKernView& operator=(const CKernView&) = delete;

    // A window class of its own: double clicks, repainted whole on a size
    // change, no background brush (a paint covers the whole client area).
    static CWndClassInfo& GetWndClassInfo();

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    // ---- Life cycle and accessors ----

    CKern* GetKern() const { return m_kern; }
    CKernViewControl* GetControl() const { return m_control; }
    CVuiFolder* GetFolder() const;
    CVuiViewport* GetViewport() const override { return m_viewport.get(); }
    HWND GetViewWindow() const override { return m_hWnd; }
    CViewPalette* GetPalette() const { return m_palette.get(); }
    CDrawFunctions* GetDrawFunctions() const { return m_drawFunctions.get(); }
    CBackBuffer* GetBackBuffer() const { return m_backBuffer.get(); }
    CMarkupController* GetMarkupController() const { return m_controller.get(); }
    CWinCanvas* GetCanvas() const { return m_canvas.get(); }
    CMarkupFileManagerBase* GetMarkupFileManager() const { return m_fileManager; }

    virtual CViewMouseHandler* GetMouseHandler() { return m_mouseHandler.get(); }
    // The layer dialog of the kind (0 image layers, 1 markup layers) while
    // it is open; the view ends it when it goes first.
    CWindowImplBase* GetLayerDialog(int kind) const
    {
        return kind == 1 ? m_markupLayerDialog : m_imageLayerDialog;
    }
    void SetLayerDialog(int kind, CWindowImplBase* dialog)
    {
        (kind == 1 ? m_markupLayerDialog : m_imageLayerDialog) = dialog;
    }
    // Asks the current handler to cancel, then replaces it.
    void assignMouseHandler(std::unique_ptr<CViewMouseHandler> handler);
    // The router of the keyboard and mouse messages of an attached document.
    void SetInput(std::unique_ptr<CKernViewInput> input) { m_input = std::move(input); }

    virtual int GetZoomFlags() { return m_zoomFlags; }
    void SetZoomFlags(int flags) override
    {
        m_zoomFlags = flags;
        m_viewMoved = false;
    }
    virtual int GetDrawBusy() { return m_drawBusy; }
    void SetDrawBusy(int busy) override { m_drawBusy = busy; }
    // vui_get_orient; 0 without a viewport.
    virtual int GetOrient();
    // Four doubles x0, y0, x1, y1 in paper units; false without a viewport.
    virtual bool GetPaperLimits(double* limits);
    virtual bool GetPaperClip(double* clip);
    virtual void SetPaperClip(const double* clip);

    // Marks the view dirty and invalidates it; the markup follows the view.
    void Refresh();
    void SetAuthor(const char* name);
    const std::string& GetAuthor() const { return m_author; }
    const std::string& GetErrorText() const { return m_errorText; }

    bool GetMarkupLayerInfo(int index, std::string& text);
    bool GetMarkupLayerVisible(int index, int& visible);

    // Hot spots the kernel's hot-spot articles recorded, cleared before each
    // render.
    bool AddHotspot(std::unique_ptr<CKernHotspot> record) override;
    void ClearHotspots();
    // The first record whose area holds the page point; none when none does.
    CKernHotspot* FindHotspot(const CDPoint& point);
    int HotspotAction(const CDPoint& point);
    size_t HotspotCount() const { return m_hotspots.size(); }

    // Overlay images the view draws, each counted once in the registry.
    void RegisterOverlayImage(int id) override;
    void ReleaseOverlayImages();
    void CollectOverlayImages();
    const std::vector<int>& OverlayImageIds() const { return m_overlayIds; }

    // ---- The view base ----

    int GetDocSafeId() const override { return m_docSafeId; }
    bool HasMarkupFileManager() const override;
    int32_t GetDriverValue() const override;
    void SetDriverValue(int32_t value) override;
    int RenderOfficePage(const char* fileName, int pageIndex, void* pageResult) override;
    int32_t GetOfficeDocument() const override { return m_officeDocument; }
    void SetOfficeDocument(int32_t flag) override { m_officeDocument = flag; }

    // ---- Document, attach and paint ----

    // Builds the document for the path: 1, or 0 with the error text set.
    int OpenDocument(const char* path);
    // The kernel may rewrite the path.
    CVuiDocumentPtr BuildDocument(std::string& path);
    int AttachDocument(const RECT& rect);
    // 1 when drawn.
    int Draw(HWND window, HDC dc, const RECT& rect);
    void SetDrawTarget(HWND window, HDC dc, const RECT& rect);
    void ClearDrawTarget();
    void FillBackground(HDC dc, const RECT& rect);
    void CreateDrawFunctions();
    void RegisterAxFunctions();
    // The file beside the document, fetched through the control; the
    // buffer (260 bytes) receives the local path. True when fetched.
    bool FetchRelativeFile(char* name) override;
    int RegisterPalette(int flag);
    // One band of the back buffer onto a printer; false when the copy
    // failed (and the last-blit-good flag is cleared).
    bool BlitPrintBand(HDC printer, const RECT& target, const RECT& source);

    bool IsAttached() const { return m_attached != 0; }
    bool IsDrawable() const { return m_drawable != 0; }
    bool IsDirty() const { return m_dirty != 0; }
    bool IsDrawingEnabled() const { return m_drawingEnabled != 0; }
    bool IsPageChangePending() const { return m_pageChangePending != 0; }
    bool IsDirectDrawing() const { return m_directDrawing != 0; }
    bool LastBlitGood() const { return m_lastBlitGood != 0; }
    int GetLayerImage() const { return m_layerImage; }
    int GetPageCount() const { return m_pageCount; }
    // The pages the office viewer counted (the markup-file manager's notices).
    void SetPageCount(int count) { m_pageCount = count; }
    int GetDocPageCount() const { return m_docPageCount; }
    // The view window's one context: paints and the canvas draw on it.
    HDC ViewDC();

    // ---- View state and display settings ----

    virtual int GetViewState(CEntityNote& note, int scrolled);
    virtual int SetViewState(const CEntityNote& note);
    void SetImageLayerState(int image, int layer, int state);
    void SetBackgroundColor(OLE_COLOR color, int refresh);
    OLE_COLOR GetBackgroundColor() const { return m_backgroundColor; }
    void SetOrientation(int orientation);
    void RotateNext();
    void RotatePrevious();
    int OrientationDegrees();
    int ToggleMonochrome();
    int SetRasterMode(int mode);
    // The page in kernel clip units: the oriented paper limits times the
    // document resolution; false without a viewport.
    bool GetPageExtentsInClipUnits(CDRect& extents);

    // ---- Zoom, pan and scrolling ----

    void ZoomExtents();
    void ZoomIn();
    void ZoomOut();
    void ZoomByFactor(double factor);
    void ZoomAtCursor();
    void ZoomWidth();
    void ZoomPrevious();
    void ZoomInAtPoint(int screenX, int screenY) override;
    void EnableZoomButtons() override;
    void PanByPixels(const CLPoint& from, const CLPoint& to) override;
    COrientedRect GetCurrentView();
    void SetCurrentView(const CDRect& rect) override;
    virtual void HScroll(int code, int position);
    virtual void VScroll(int code, int position);
    void UpdateScrollBars() override;
    virtual int GetHorzScrollBarShare(const RECT& clip);
    virtual int GetVertScrollBarShare(const RECT& clip);
    virtual void RefreshScrollBars() { UpdateScrollBars(); }
    int GetCurrentCommand() const { return m_currentCommand; }
    SIZE GetClientSize() const { return SIZE{m_clientWidth, m_clientHeight}; }

    // ---- Markup side ----

    void CreateMarkupTools(HWND window);
    void DestroyMarkupTools();
    CKernView& SelectTool(int command);
    void SetControllerTool(CMouseTool* tool);
    // No tool keeps a page of a markup that goes: the one made current next
    // takes the page then shown.
    void ForgetToolPages();
    void DrawMarkupOverlay(HDC dc, const RECT& rect);
    // Selects and realizes the view's palette in the context: the palette it
    // took the place of, null when the view has none.
    HPALETTE SelectViewPalette(HDC dc);
    // The markup canvases set up on the context as for a paint of the
    // rectangle, the work done with the part of it to paint (null: all of
    // it), then the context given back.
    void WithMarkupCanvas(HDC dc, const RECT& rect, const std::function<void(const CLRect*)>& work);
    // A large markup about to be read for review is drawn while it is read,
    // for the paint after (CMarkupController::BeginReadAhead). The markup
    // tool bar that the open brings goes up first, so that the view has the
    // size it is painted at: barFirst tells whether it went up here.
    bool BeginMarkupReadAhead(const std::string& path, bool& barFirst);
    void UpdateMarkupMap(const RECT& rect);
    void UpdateMarkupMapFromClient();
    int OnCustomCommand(int command);
    bool GetDefaultFontName(std::string& name);
    bool AreToolsCreated() const { return m_toolsCreated != 0; }
    bool IsToolSelected() const { return m_toolSelected != 0; }
    int GetCurrentToolCommand() const { return m_currentToolCommand; }
    CMouseTool* GetToolForCommand(int command) const;
    void SetMonochromeMarkup(bool monochrome) { m_monochromeMarkup = monochrome ? 1 : 0; }

    // ---- Markup commands and files ----
    //
    // Each road raises its Pre event (a cancel stops it, false) and its
    // event after, lets the markup-file manager do the file work and
    // registers the markup with the kernel document. Paths are UTF-8.

    // At most one editable markup: false while one is attached. An empty
    // author is the view's; an empty layer name is asked for.
    bool NewMarkup(std::string layerName, std::string author);
    // Editable or for review; an empty path is asked for. An editable open
    // while an editable markup is attached only attaches that one again.
    bool openMarkup(std::string path, bool editable, int localFile);
    // Into the editable markup's own file; a never-saved markup goes the
    // Save As road. True without an editable markup.
    bool saveMarkup();
    // Under the name, which must end in ".mrk".
    bool saveMarkupAs(std::string name);
    // False, the user told why, when another markup holds the file named.
    bool RefuseHeldTarget(const std::string& name);
    // An empty path is asked for.
    bool SaveMarkupFile(const std::string& path);
    bool SaveMarkupTo(const std::string& path) { return SaveMarkupFile(path); }
    // Prompt kind 1 offers Yes, No and Cancel, 0 Yes and No; save choice -1
    // asks, 1 saves, any other value discards. False when the markup stays
    // open. The first argument changes nothing.
    bool CloseMarkup(int unused, int promptKind, int saveChoice);
    // The markup file dialog; path receives kPathBytes bytes. True for a
    // chosen ".mrk" file.
    bool BrowseMarkupFile(char* path, const char* basePath, bool save);
    // After an editable open: until the active layer is the author's own,
    // the user is asked to make one active, or to name a new one.
    void EnsureOwnedEditLayer();
    void FindOwnedLayers(bool& activeOwned, bool& someOwned);

    bool HasEditableMarkup() const;
    bool HasReviewMarkup() const;
    bool HasMarkup() const { return HasEditableMarkup() || HasReviewMarkup(); }
    // The editable markup was never read from or saved to a file.
    bool GetEditableMarkupInfo() const;
    bool IsMarkupModified() const;
    bool GetAuthorName(std::string& author) const;
    bool GetMainImageName(std::string& name);
    bool GetSafeDocumentName(std::string& name);
    // An image of page 0 of the document of that safe identifier has the
    // path (without regard to case).
    bool FindOpenMarkup(const std::string& name, int safeId);
    bool AttachMarkupAt(int index);
    void DetachReviewMarkups();
    bool ToolWantsChars() const;
    void DeselectMarkups();

    // ---- Input: the pop-up menu and help ----

    // The view's menu at a client point, with the control's custom items.
    void ShowPopupMenu(const CLPoint& point);
    // The help file beside crvdrv.ini, handed to the help viewer.
    void ShowHelp();

    // ---- Pages and layer lists ----

    // 1-based; 1 without a viewport.
    int GetCurrentPage();
    void NextPage();
    void PrevPage();
    void FirstPage();
    void LastPage();
    // 1-based; nothing without a viewport, on a one-page document, or while
    // a page change waits for its paint. 1 when the kernel attached it.
    int AttachPage(int page) override;
    int GetImageLayerCount();
    bool GetImageLayerName(int index, std::string& name, int& visible);
    void RefreshImageLayerLists();
    int GetMarkupLayerCount();
    bool GetMarkupLayerText(int layer, std::string& text, int& visible, int document);
    void RefreshMarkupLayerLists();
    // The kernel's name of the shown document; empty without one.
    bool GetDocumentName(std::string& name);
    // The document by safe identifier from the folder; none without either.
    CVuiDocumentPtr ShownDocument() const;

    // ---- Layers: visibility, the editable layers, the layer dialogs ----

    // The kinds of the layer lists and of their dialogs.
    static constexpr int kImageLayers = 0;
    static constexpr int kMarkupLayers = 1;
    // GetEditableLayerName's buffer.
    static constexpr int kLayerNameSize = 128;

    // Index 0 switches the whole layer image; the kernel's answer, 0
    // without a viewport.
    int SetImageLayer(int visible, int index);
    // List index 0 is every layer; false for an index of no list entry.
    bool SetMarkupLayerVisible(int visible, int index);
    // Index 0 is the editable markup's first layer.
    int GetEditableLayerCount();
    // The markup list's index of the editable layer.
    bool MapEditableLayerIndex(int index, int& listIndex);
    bool GetEditableLayerInfo(int index, std::string& text);
    // The text behind " x     " for the active layer, seven blanks else.
    bool GetEditableLayerListText(int index, std::string& text);
    // The name, cut to fit and terminated, into kLayerNameSize characters.
    bool GetEditableLayerName(int index, char* buffer);
    int GetActiveLayer();
    bool MakeLayerActive(int index);
    bool AddEditableLayer(const char* layerName, const char* author, int& index);
    // Whether the view's author owns the layer; else tells the user so.
    bool CheckLayerOwner(int index);
    // An author is the view's own with no regard to case.
    bool IsOwnAuthor(const std::string& author) const;
    bool NewEditableLayer(const char* layerName, const char* author);
    bool DeleteEditableLayer(int index);
    bool RenameEditableLayer(const char* newName, int index);
    bool SetActiveLayer(int index);
    // The manager holds an editable file (opened, or new and not saved).
    bool IsMarkupOpen();

    // The layer dialogs. The command runs 32829 or 32830; 1.
    int OnMarkupLayersCommand(int command);
    void VisibleMarkupLayersDialog();
    // 0 when there is no image layer to show.
    int VisibleImageLayersDialog();
    // What the dialog ended with; -1 when it did not run.
    INT_PTR EditMarkupLayersDialog();
    // The Layer Name dialog; false when cancelled or a name is empty.
    bool LayerNameDialog(std::string& layerName, std::string& author, int flag);

    // The lists of a kind, as the layer list dialogs read and change them.
    const std::vector<std::string>& LayerListTexts(int kind) const;
    std::vector<int>& LayerListVisibility(int kind);
    // The markup list's index of the active editable layer; -1 without an
    // editable markup.
    int ActiveEditableListIndex();
    // What must hear of the view's end while it runs over the view.
    void AddLink(CKernViewLink* link);
    void RemoveLink(CKernViewLink* link);

protected:
    LRESULT OnPaint(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnSize(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnHScroll(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnVScroll(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnRemoveImage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    // Says, in one box for those the paint refused, that images of the
    // drawing are not shown and why.
    LRESULT OnImageRefused(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnCommand(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnMarkupProperties();
    LRESULT OnFontSettings(HWND owner);

private:
    // Every markup tool the view holds, for the loops that reach them all.
    std::array<std::unique_ptr<CMouseTool>*, 10> MarkupTools();
    // The hooks of the markup library; they act on the view whose markup
    // holds the entity or page asked about (the active view when none does).
    static bool EditNoteHookOfView(CVectorEntity* entity, bool isNew, bool editable, bool hasView,
                                   bool applyView);
    static bool PageExtentsHookOfView(int pageIndex, CDRect& extents, int flag);
    // The active view as a viewer window; none when there is none.
    static CKernView* ActiveView();
    // The live view whose markup set holds the container's document,
    // the active view first; the active view for a container no view holds.
    static CKernView* ViewOfContainer(const CEntityContainer* container);

    // The overlay's file name shows the same file as one of the viewport's
    // images (other than the main one): those images go (message 1803).
    void RemoveDuplicateImages(const std::string& overlayFile);
    void ScrollAxis(bool horizontal, int code, int position);
    bool UpdateScrollAxis(bool horizontal, const RECT& clip);
    // A font dialog and what it changed.
    void ApplyFontChoice(const LOGFONTA& font, int pixelsPerInch);
    // The text drawn when nothing can be drawn, centred.
    void DrawErrorText(HDC dc, const RECT& rect);
    // The paint of an attached document; 1.
    int DrawAttached(HWND window, HDC dc, const RECT& rect);
    // One kernel rendering into the back buffer, or straight onto the
    // target; the hot spots start again with each.
    int RenderParsed(const RECT& rect, int* parseStatus, bool takeNewColours = true);
    int ParseDirect(HDC target, const RECT& rect, int* parseStatus);
    void SetFileLoadError(int parseStatus);
    // The document cannot be shown: the control tells the user why, once,
    // while it still names the file.
    void ReportUndrawnDocument();
    // The first image with more than raster content.
    void FindLayerImage();
    void ReleaseContexts();

    int m_layerImage = 0;
    std::string m_errorText;
    CKern* m_kern;
    int m_docSafeId = -1;
    std::unique_ptr<CVuiViewport> m_viewport;
    std::unique_ptr<CViewPalette> m_palette;
    std::unique_ptr<CDrawFunctions> m_drawFunctions;
    CKernViewControl* m_control;
    // The open layer dialogs, not owned; ended when the view goes.
    CWindowImplBase* m_imageLayerDialog = nullptr;
    CWindowImplBase* m_markupLayerDialog = nullptr;
    OLE_COLOR m_backgroundColor = 0xFFFFFF;
    std::unique_ptr<CBackBuffer> m_backBuffer;
    int m_zoomFlags = 0;
    // The clip was set or panned since the last zoom: the window on the
    // screen is no longer the one that zoom kind names.
    bool m_viewMoved = false;
    int m_drawBusy = 0;
    int m_drawingEnabled = 1;
    int m_pageCount = 0;
    std::vector<int> m_overlayIds;
    // The images of page 0 that posted removals mean, by the number each
    // message carries: earlier removals move the later ones' indices.
    struct CPendingRemoval
    {
        int docSafeId;
        std::string path;
        int kind;
        int pageIndex;
    };
    std::map<LPARAM, CPendingRemoval> m_pendingRemovals;
    LPARAM m_lastRemoval = 0;
    std::vector<std::unique_ptr<CKernHotspot>> m_hotspots;
    std::unique_ptr<PRINTDLGA> m_printDialog;
    // 2, then 1 during the first dirty paint, 3 after it.
    int m_backBufferState = 2;
    int m_docPageCount = 0;
    int m_currentPage = 0;
    int m_pageChangePending = 0;
    int m_directDrawing = 0;
    int m_drawable = 0;
    int m_attached = 0;
    int m_callbackStatus = 0;
    int m_dirty = 0;
    int m_vertScrollWidth;
    int m_horzScrollHeight;
    int m_clientWidth = -1;
    int m_clientHeight = -1;
    std::unique_ptr<CViewMouseHandler> m_mouseHandler;
    std::unique_ptr<CKernViewInput> m_input;
    int m_currentCommand = ID_ZOOM_EXTENTS_DONE;
    VuiAxHook m_axTable[VUI_AX_SLOTS] = {};
    std::vector<std::string> m_imageLayerNames;
    std::vector<int> m_imageLayerVisible;
    int m_imageLayersStale = 1;
    std::vector<std::string> m_markupLayerTexts;
    std::vector<int> m_markupLayerVisible;
    std::vector<int> m_editableMarks;
    std::vector<int> m_firstLayer;
    std::vector<int> m_endLayer;
    int m_markupLayersStale = 1;
    int m_backBufferForce = 1;
    // The canvas and the tools go before the controller that hosts them.
    std::unique_ptr<CMarkupController> m_controller;
    std::unique_ptr<CWinCanvas> m_canvas;
    std::unique_ptr<CMouseTool> m_zoomWindowTool;
    std::unique_ptr<CMouseTool> m_panTool;
    std::unique_ptr<CMouseTool> m_lineTool;
    std::unique_ptr<CMouseTool> m_selectTool;
    std::unique_ptr<CMouseTool> m_rectangleTool;
    std::unique_ptr<CMouseTool> m_ellipseTool;
    std::unique_ptr<CMouseTool> m_arcTool;
    std::unique_ptr<CMouseTool> m_cloudTool;
    std::unique_ptr<CMouseTool> m_changemarkTool;
    std::unique_ptr<CMouseTool> m_textTool;
    CMarkupFileManagerBase* m_fileManager = nullptr;
    std::string m_author = "Unknown";
    int m_lastBlitGood = 1;
    uint8_t m_monochromeMarkup = 0;
    uint8_t m_toolsCreated = 0;
    uint8_t m_toolSelected = 0;
    int m_currentToolCommand = 0;
    int m_atLeft = 0;
    int m_atRight = 0;
    int m_atTop = 0;
    int m_atBottom = 0;
    int32_t m_officeDocument = 0;
    // A document that cannot be shown ends the control's tool bar once.
    int m_toolBarDestroyed = 0;
    // Likewise, its error text is told once, not at every paint.
    int m_undrawnReported = 0;
    // The view window's contexts, released with the view: one for paints
    // and the canvas's drawing, one for the canvas's measuring.
    HDC m_viewDC = nullptr;
    HDC m_measureDC = nullptr;

    // Markup commands.
    // The local name the editable markup was opened under, else its
    // document's name.
    bool EditableMarkupName(std::string& name) const;
    // The set's document of that name, unless it is attached already, below
    // an editable markup on top.
    void AttachMarkupByName(const std::string& name);
    // The editable markup's first layer of the view's author; -1 without.
    int FirstOwnedLayer() const;
    void WarnCannotSave(const char* trace);

    // Layers.
    void RefreshStaleMarkupLists();
    // Tells every link that the view goes; each then lets go of it.
    void DetachLinks();
    // The attach index of the editable markup, 0 without one.
    int EditableIndex() const;
    std::vector<CKernViewLink*> m_links;

    // ---- Printing (KernView_print.cpp) ----
public:
    // The print job: the print dialog, or the default printer for a quick
    // print; PrePrintView; the chosen pages, each drawn straight onto the
    // printer (vector content) or rendered through the back buffer, whole or
    // in bands; the view as it was; ViewPrinted. currentPageOnly offers the
    // current page (the dialog's selection). A print asked for while one
    // runs, its set-up included, does nothing. False when a job that
    // started could not write its output: a message said why, the partial
    // output is gone and ViewPrinted is not raised. A view that went away
    // meanwhile is not touched again.
    bool Print(bool quick, bool currentPageOnly);
    // The dialog and PrePrintView: true when the job may go on.
    bool PrintSetup(bool quick, bool currentPageOnly);
    bool IsPrinting() const { return m_printing != 0; }
    // The printer chosen last, kept between jobs; none before the first
    // print and after a cancelled dialog. Its context lives for one job.
    const PRINTDLGA* GetPrintDialog() const { return m_printDialog.get(); }
    // The page in its raster pixels from (0, 0), with the resolution, when
    // resolution is given; else in kernel clip units. False without a
    // viewport.
    bool GetPageExtents(int page, CDRect& extents, double* resolution);
    // The first overlay image the registry still holds is a raster in
    // palette colours.
    bool HasRasterOverlay();
    // The palette as the attach makes it: 256 entries, black and white
    // first as crvdrv.ini's ReserveColors says.
    void InitPalette();
    // The most bytes one bitmap sent to the printer may hold.
    static int64_t DeviceBitmapLimit(HDC printer);

    // The steps of a job, on the job's printer context. Those that may show
    // a message answer false when the view went away meanwhile; the caller
    // then touches nothing of it.
    // One band of the viewport, rendered and put on the page at band.
    bool RenderPrintBand(HDC printer, const RECT& band);
    // A raster page, whole or in bands.
    bool PrintRaster(HDC printer);
    bool PrintRasterWhole(HDC printer);
    bool PrintRasterBanded(HDC printer);
    // The page's raster at its own resolution fits one device bitmap.
    bool RasterFitsDeviceBitmap(HDC printer);
    // The paper clip and limits; with clamp, a clip wider or higher than
    // the limits becomes the limits (true then).
    bool GetPaperClipAndLimits(double* clip, double* limits, bool clamp);
    bool GetAdjustedPaperClip(double* clip);
    // Zoom extents when the view was zoomed so, else the clip.
    void ApplyPaperClip(const double* clip);
    // Records the size as the client's; (0, 0, width, height).
    RECT SetClientSize(int width, int height);

private:
    // What a job holds and borrows of the view.
    struct CPrintJob;
    bool StartPrintDocument(HDC printer);
    void BeginPrintJob(CPrintJob& job);
    // The print tables map every colour of the images to black.
    void MapPrintColorsBlack(CPrintJob& job);
    // False when the view went away.
    bool PrintPage(CPrintJob& job, int page);
    void EndPrintJob(const CPrintJob& job);
    void AbortPrintDocument(HDC printer);
    // A call of the job that failed: why, kept for the message the job ends
    // with, and the document aborted.
    void FailPrintDocument(HDC printer);
    bool PrintMessage(const std::string& text);
    // The job's context deleted; the record kept.
    void ReleasePrinter();
    void FreePrintDialog();

    // 1 while a job prints a plain raster through a 2-colour palette.
    int m_printWord = 0;
    // The job's document was aborted: no more pages, no EndDoc.
    int m_printAborted = 0;
    // The message for a job whose output could not be written; empty while
    // none failed.
    std::string m_printFailure;
    uint8_t m_printing = 0;
    // A raster page goes through the bands (the view has markup).
    int m_bandRequired = 0;
    // The printer's printable area in its pixels.
    RECT m_printRect = {0, 0, 0, 0};
    // The running job's progress window.
    CPrintProgress* m_printProgress = nullptr;
};
