#pragma once

// The markup side of one viewer window. The window's markup set holds the
// documents open for it; the controller decides which of them the window
// shows (attached, one record each), which one is edited, which of their
// layers are visible here and which page is current. It keeps one canvas
// per page, mapped to the window, routes the window's mouse, key and
// character input to the current tool, paints the attached markup in
// drawing order with the handles of the selection, and carries the
// selection, property, undo, clipboard and layer operations of the viewer
// and its dialogs over to the page being edited.
//
// The controller owns its records and page canvases; the documents belong
// to the set, the view canvas and the tools to the viewer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas.h"
#include "entity_container.h"
#include "layer_prop.h"
#include "note_query.h"
#include "point_rect.h"
#include "tool_host.h"
#include "vcolor.h"
#include "vect_entity_prop.h"

class CMarkupDocument;
class CMarkupPage;
class CMarkupSet;
class CMouseTool;
class CVectorEntity;

// What one window keeps of one attached document: the layers it shows, the
// page it shows and how it is attached.
class CMarkupDocState
{
public:
    // Attached and drawn normally.
    static constexpr int kModeAttached = 0;
    // Being detached: neither drawn, picked nor asked for notes.
    static constexpr int kModeDetaching = 1;
    // Drawn and picked; the whole window draws in review colours.
    static constexpr int kModeReview = 2;

    // The layers shown as the table's entries say, page 0, attached.
    explicit CMarkupDocState(CMarkupDocument* document);

    void SetPageIndex(int index) { m_pageIndex = index; }
    // The document's page at the index, appended when missing.
    CMarkupPage* CurrentPage() const;

    // The current page's operations with this window's layers.
    void Draw(CCanvas& canvas, const CDRect& region);
    // Appends; the list keeps what it held.
    void CollectDrawable(CEntityList& entities, const CDRect& region);
    void LiveEntities(CEntityList& entities) const;
    void EntitiesAt(CEntityList& entities, const CDPoint& point, CCanvas& canvas);
    void EntitiesInside(CEntityList& entities, const CDRect& rect);
    void GetSelection(CEntityList& entities) const;

    // Layers. The window's choice also becomes the entry's own flag, the
    // document's default; the page drops hidden entities from its selection
    // and repaints the layer.
    void SetLayerVisible(CCanvas& canvas, int layer, bool visible);
    bool IsLayerVisible(int layer);
    void HideAllLayers(CCanvas& canvas);
    void ShowAllLayers(CCanvas& canvas);
    // A shown layer at the index; the later ones move up. An index past the
    // end grows the bits.
    void InsertLayerBit(int index);
    // Repaints the layer's entities, then drops its bit; the later ones move
    // down. Nothing is dropped past the end.
    void RemoveLayerBit(CCanvas& canvas, int index);
    int VisibleLayerCount();
    // The layer table may have grown by another path (another window, a
    // load) since the bits were built: its new entries show as their own
    // flags say.
    void FillMissingLayerBits();
    // The bits, completed first.
    const CLayerSet& VisibleLayers();

    CMarkupDocument* m_document;
    // One per layer-table entry, in table order.
    CLayerSet m_visibleLayers;
    int m_pageIndex = 0;
    int m_mode = kModeAttached;
};

// The page point of a mouse event on the pixel: the centre of the region the
// pixel covers, as the native files keep a point (six significant digits).
// A centre lies where the map's rounding turns from one pixel to the next,
// so a point kept finer than the files keep it would be drawn on another
// pixel once saved and reopened.
CDPoint MouseEventPoint(const CCanvas& canvas, int x, int y);

class CMarkupController : public CToolHost
{
public:
    CMarkupController(CMarkupSet& markupSet, CCanvas& viewCanvas);
    // The other window's records, each copied, over a fresh page canvas.
    CMarkupController(const CMarkupController& other, CCanvas& viewCanvas);
    ~CMarkupController() override;
    CMarkupController& operator=(const CMarkupController&) = delete;

    // Tool host.
    // The topmost entity at the point, over every document drawn.
    CVectorEntity* PickEntity(const CDPoint& point) override;
    // The entities inside the rectangle, of the editable documents only.
    CEntityList EntitiesInRect(const CDRect& rect) override;
    using CToolHost::SetTool;
    // Hands the record to the tool; the editable page takes its author.
    void SetProperties(CVectEntityProp properties) override;
    // The layer of the first record showing the page.
    void SetLayerVisible(CEntityContainer* container, int layer, bool visible) override;

    // Documents. Records are numbered from 0 in attach order; a number
    // outside the list does nothing.
    void CopyDocModes(const CMarkupController& other);
    CMarkupDocument* OpenDocument(const std::string& name, int pageCount);
    bool HasDocument(const std::string& name) const;
    void RenameDocument(const std::string& oldName, const std::string& newName);
    // A record for the set's document of that name, appended; false for a
    // name the set does not hold. One document may be attached twice.
    bool AttachDocument(const std::string& name);
    // A record for the set's document at the index, before an editable last
    // record, else appended.
    bool AttachDocumentAt(int index);
    void AttachAllDocuments();
    // The first record of that name goes; a tool editing its page is left
    // without a page. The document stays in the set.
    void DetachDocument(const std::string& name);
    // Names match exactly, case included.
    CMarkupDocState* FindState(const std::string& name) const;
    bool GetDocMode(const std::string& name, int& mode) const;
    bool GetDocModeAt(int stateIndex, int& mode) const;
    void SetDocMode(const std::string& name, int mode);
    void SetDocModeAt(int stateIndex, int mode);
    int StateCount() const { return static_cast<int>(m_docStates.size()); }
    CMarkupDocState* StateAt(int stateIndex) const;

    // The editable document: that of the first record whose document is
    // editable.
    CMarkupPage* EditablePage() const;
    bool FindEditable(int& stateIndex) const;
    // The name cut to size - 1 characters and terminated; false, the buffer
    // untouched, without an editable document or room for the terminator.
    bool GetEditableName(char* buffer, int size) const;
    void SetDocumentEditable(const std::string& name, bool editable);
    void GetEditableVersion(int& major, int& minor, int& revision) const;
    // The documents attached normally that are not editable, in record order.
    void GetReviewDocumentNames(std::vector<std::string>& names) const;
    // As GetEditableName, for the record's document.
    bool GetDocumentName(int stateIndex, int size, char* buffer) const;
    // Appended; indices 1024 and 1025 give the document's background and
    // contrast colours.
    void GetEditablePalette(std::vector<CVColor>& palette) const;
    // Every colour of every record's palette once, each followed by a darker
    // copy, then two greys.
    void GetMergedPalette(std::vector<CVColor>& palette) const;

    // Painting, picking and notes.
    // device: the rectangle to repaint, none for the whole page.
    void Paint(const CLRect* device, bool drawHandles);
    // One entity, a group member by member, on the canvas.
    void DrawEntities(CCanvas& canvas, CVectorEntity& entity, const CDRect& region, bool reviewColors);
    // A paint of at least this many entities draws the last of them on
    // other threads, each part into a layer of the canvas, when there is more
    // than one processor and the canvas can have layers.
    void SetLayerThreshold(size_t entities) { m_layerThreshold = entities; }
    static constexpr size_t kLayerThreshold = 2000;
    // The threads a split paint draws on, the calling one among them: one
    // for each processor, at most kMostLayerThreads; `threads` 0 goes back
    // to that.
    void SetLayerThreads(size_t threads) { m_layerThreads = threads; }
    static constexpr size_t kMostLayerThreads = 4;
    // A large markup read for review is drawn while it is read: another
    // thread draws its plain entities as they are read, in layers of the
    // current canvas, and the next paint lays those layers over its picture
    // in their turn when nothing they depend on changed meanwhile (the
    // canvas and its device, the paint's region and colours, the entities
    // and their order); it draws them itself otherwise. BeginReadAhead is
    // called with the canvas as a paint finds it, before the set reads the
    // file; false when the file is smaller than the threshold, there is a
    // single processor or the canvas has no layers. KeepReadAhead, once
    // the document is read and attached, hands what was drawn to the next
    // paint; DropReadAhead drops it.
    bool ReadAheadApplies(uintmax_t fileBytes) const;
    bool BeginReadAhead(uintmax_t fileBytes);
    void KeepReadAhead();
    void DropReadAhead();
    void SetReadAheadBytes(uintmax_t bytes) { m_readAheadBytes = bytes; }
    // The end of the read waits until all it read is drawn, rather than
    // leaving what was not drawn yet to the paint: the same entities are
    // drawn ahead however fast the threads go.
    void SetReadAheadFinishes(bool finishes) { m_readAheadFinishes = finishes; }
    static constexpr uintmax_t kReadAheadBytes = 512 * 1024;
    // The entities the last paint took drawn from a read-ahead.
    size_t ReadAheadTaken() const { return m_readAheadTaken; }
    // The notes drawn in the device rectangle, numbered from 1 in record and
    // page order; the numbers stay on the entities.
    void FindNotesAt(const CLRect& device, std::vector<CEntityQueryRecord>& records);
    void ClearNoteNumbers();
    // Opens the note's editor through the edit-note hook; false when the
    // document carries no note of that number.
    bool OpenNote(CMarkupDocument* document, int noteNumber);
    bool OpenNoteAt(int stateIndex, int noteNumber);
    bool OpenNoteByName(const std::string& name, int noteNumber);
    // stateIndex -2: the editable document's record. The rectangle stays as
    // it was when there is no such note.
    void NoteBounds(CDRect& bounds, int noteNumber, int stateIndex) const;
    static constexpr int kEditableState = -2;

    // Page canvases, view map and input.
    CCanvas& CurrentCanvas() const { return *m_pageCanvases[static_cast<size_t>(m_pageIndex)]; }
    int PageIndex() const { return m_pageIndex; }
    int PageCanvasCount() const { return static_cast<int>(m_pageCanvases.size()); }
    CCanvas* PageCanvas(int pageIndex) const;
    void SelectPage(int pageIndex, const COrientedRect& viewRegion);
    // False, the canvas as it was, when the region would leave the page.
    bool SetViewMap(const CLRect& device, const COrientedRect& viewRegion);
    bool SetViewMapFromRect(LONG width, LONG height, const COrientedRect& viewRegion);
    void InvalidateRect(const CDRect& rect);
    void SetMinimumPenWidth(unsigned int width);
    void OnLButtonDown(int x, int y);
    void OnRButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnRButtonUp(int x, int y);
    void OnLButtonDblClk(int x, int y);
    // A tool still holding its button gets the release it missed first.
    void OnMouseMove(int x, int y, bool lButtonDown);
    void OnKeyDown(int key);
    void OnKeyUp(int key);
    void OnChar(unsigned int character);
    bool ToolWantsChars() const;
    void FinishToolEntity();
    // With notify the tools are told: the old one is deactivated, the new
    // one activated, the selection cleared when the new one asks for it.
    void SetTool(CMouseTool* tool, bool notify);
    bool IsOverSelection(int x, int y);

    enum class ToolEvent
    {
        LButtonDown,
        RButtonDown,
        LButtonUp,
        RButtonUp,
        MouseMove,
        LButtonDblClk,
    };
    // The event at the centre of the pixel, to the current tool.
    void Dispatch(ToolEvent event, int x, int y);

    // Selection, properties, undo and clipboard, on the editable page.
    void DeselectAll();
    int SelectionCount() const;
    bool SelectionHasGroup() const;
    bool SelectionHasNote() const;
    bool SelectionHasMarkupGroup() const;
    CVectorGroup* GroupSelection();
    void UngroupSelection();
    // The first selected entity's properties with the flags of those all
    // selected entities share; the current properties, all flags, without a
    // selection.
    void GetSelectionProperties(CVectEntityProp& properties, CVectEntityPropMask& mask) const;
    // One undo step for the whole selection; the masked properties also
    // become current.
    void ApplyProperties(const CVectEntityProp& properties, const CVectEntityPropMask& mask);
    void ApplyAllProperties(const CVectEntityProp& properties);
    void Undo();
    void Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    // Appends copies of the selection, without a page; the caller owns them.
    void CopySelection(CEntityList& entities) const;
    // Copies of the entities fitted from the source view to this window,
    // each an undo step of its own; they become the selection.
    void PasteEntities(const CEntityList& entities, const CDRect& sourceRect, double sourceAspect,
                       double sourceViewAngle);

    // Layers.
    int LayerCount(const std::string& name) const;
    int LayerCountAt(int stateIndex) const;
    int EditableLayerCount() const;
    // The table size of the last review document.
    int ReviewLayerCount() const;
    // The entry with this window's bit for it.
    bool GetLayer(int stateIndex, int layer, CLayerProp& entry, bool& visible) const;
    bool GetLayerByName(const std::string& name, int layer, CLayerProp& entry, bool& visible) const;
    // Letter case aside; the excepted entry is not looked at.
    bool LayerNameExists(int stateIndex, const std::string& layerName, int exceptedLayer) const;
    bool GetEditLayer(int stateIndex, int* layer) const;
    bool GetEditLayerByName(const std::string& name, int* layer) const;
    void SetEditLayer(const std::string& name, int layer);
    void AddLayer(const std::string& name, const std::string& layerName, const std::string& author);
    void AddLayerFirst(const std::string& name, const std::string& layerName, const std::string& author);
    void InsertLayer(const std::string& name, const std::string& layerName, const std::string& author,
                     int index);
    void DeleteLayer(const std::string& name, int layer);
    bool RenameLayer(const std::string& name, int layer, const std::string& newName);
    // Nothing when the bit already says so.
    void SetLayerVisible(int stateIndex, int layer, bool visible);
    void SetLayerVisibleByName(const std::string& name, int layer, bool visible);
    void SetPageLayerVisible(CEntityContainer* page, int layer, bool visible);
    bool IsLayerVisibleByName(const std::string& name, int layer) const;
    void HideAllLayers(const std::string& name);
    void ShowAllLayers(const std::string& name);
    void InsertLayerBit(const std::string& name, int index);
    void RemoveLayerBit(const std::string& name, int index);
    // Copies of the source layer's entities onto the editable document's
    // target layer, page by page up to the smaller page count.
    bool CopyLayerToEditable(int stateIndex, int sourceLayer, int targetLayer);
    void CopyLayerToEditableByName(const std::string& name, int sourceLayer, int targetLayer);

    // Translucent entities draw in monochrome; the viewer copies its mode in
    // before every paint.
    unsigned char m_monochrome = 0;

private:
    // The editable record, none without one.
    CMarkupDocState* EditableState() const;
    // Sets the tool's page to the editable page and the page's author to the
    // current one.
    void TakeCurrentAuthor(CMarkupPage& page) const;
    // The world region of a device rectangle cut to the page; false when it
    // misses the page.
    bool DeviceRegion(const CLRect* device, CDRect& region) const;

    size_t LayerThreads() const;
    // Any record in review: every entity is drawn in the contrast colour.
    bool ReviewColors() const;

    class CReadAhead;

    size_t m_layerThreshold = kLayerThreshold;
    size_t m_layerThreads = 0;
    uintmax_t m_readAheadBytes = kReadAheadBytes;
    bool m_readAheadFinishes = false;
    std::unique_ptr<CReadAhead> m_readAhead;
    size_t m_readAheadTaken = 0;
    int m_pageIndex = 0;
    CMarkupSet* m_markupSet;
    std::vector<std::unique_ptr<CMarkupDocState>> m_docStates;
    std::vector<std::unique_ptr<CCanvas>> m_pageCanvases;
    CCanvas* m_viewCanvas;
};
