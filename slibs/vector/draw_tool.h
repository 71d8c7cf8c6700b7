#pragma once

// Mouse tools: every interactive markup operation is a tool that a tool host
// makes current, hands the current entity properties and gives a page to
// edit. The host routes the view's mouse, key and character events to its
// current tool, with positions in page coordinates.
//
// This header holds the tool base with the state all tools share and the
// hooks through which tools reach the viewer, the select tool that edits what
// is on the page, the idle tool, and the draw tool with the box tool: the
// draw tool creates an entity at the press and has its embedded select tool
// resize it by the bottom-right handle while the button is held.

#include <cstdint>
#include <memory>
#include <string>

#include "point_rect.h"
#include "tool_host.h"
#include "vect_entity_prop.h"

class CCanvas;
class CEntityContainer;
class CEntityNote;
class CVectorEntity;

// The state every tool of every view shares: one gesture runs at a time.
// Where the last button went down, in page coordinates.
extern CDPoint g_pressPoint;
// The latest pointer position a tool accepted.
extern CDPoint g_currentPoint;
// One of the edit states below.
extern int g_editState;
// The handle being dragged: 1 to 8 clockwise from the top-left corner, a
// point or reference handle above; 0 for none.
extern int g_dragHandle;
// Set when a move or a handle drag starts; the first actual movement
// records the undo step and clears it, so that one drag is one undo step.
extern bool g_undoPending;

inline constexpr int kEditIdle = 0;
inline constexpr int kEditBand = 1;
inline constexpr int kEditMove = 2;
inline constexpr int kEditHandle = 3;

// Cursor ids of the tools (the canvas's system cursors and the control's
// cursor resources).
inline constexpr int kCursorArrow = 0;
inline constexpr int kCursorCross = 1;
inline constexpr int kCursorMoveAll = 3;
inline constexpr int kCursorZoom = 400;
inline constexpr int kCursorPan = 402;

// Keys the tools know besides the canvas's delete keys.
inline constexpr int kKeyBackspace = 8;

// The hooks through which the tools reach the viewer, beside the container
// hooks; each is empty until installed and an empty one is skipped (its
// result taken as false). The viewer installs only the note editor.
//
// Opens the note editor of a note entity.
using EditNoteHook = bool (*)(CVectorEntity* entity, bool isNew, bool editable, bool hasNote, bool loadNote);
// The pointer rests on an entity: its layer's name, its author and time.
using HoverHook = bool (*)(const char* layerName, const char* author, int32_t time);
// The pointer rests on no entity; the text is empty.
using HoverEndHook = bool (*)(const char* text);
// A double click on an entity that carries a note; the note is a copy.
using NoteDoubleClickHook = bool (*)(int flag, const CEntityNote& note);
// The notes on the page changed.
using NoteListHook = void (*)(int first, int second, CToolHost* host, CToolHost* sameHost);
// A one-shot tool finished its gesture.
using ToolFinishedHook = void (*)(int value);

extern EditNoteHook g_editNoteHook;
extern HoverHook g_hoverHook;
extern HoverEndHook g_hoverEndHook;
extern NoteDoubleClickHook g_noteDoubleClickHook;
extern NoteListHook g_noteListHook;
extern ToolFinishedHook g_toolFinishedHook;

// Tells the note list hook, when there is one, that the notes of the host's
// page changed.
void NotifyNoteHook(CToolHost* host);

class CMouseTool
{
public:
    // No host: the tool picks nothing and keeps no layer visible.
    CMouseTool();
    explicit CMouseTool(CToolHost* host);
    CMouseTool(const CMouseTool&) = delete;
    CMouseTool& operator=(const CMouseTool&) = delete;

    // The virtual operations, in slot order. Positions are page points.

    virtual ~CMouseTool() = default;
    // Captures the mouse; the point becomes the press and current point.
    virtual void OnLButtonDown(CCanvas& canvas, const CDPoint& point);
    virtual void OnRButtonDown(CCanvas& canvas, const CDPoint& point);
    // Releases the capture; a one-shot tool with a host reports that it
    // finished.
    virtual void OnLButtonUp(CCanvas& canvas, const CDPoint& point);
    virtual void OnRButtonUp(CCanvas& canvas, const CDPoint& point);
    // The tool's cursor over the page (edges included), the arrow beside it.
    virtual void OnMouseMove(CCanvas& canvas, const CDPoint& point);
    virtual void Extension1(CCanvas& canvas);
    // Forgets the buttons.
    virtual void Cancel();
    virtual void OnLButtonDblClk(CCanvas& canvas, const CDPoint& point);
    virtual void OnRButtonDblClk(CCanvas& canvas, const CDPoint& point);
    // Delete, Backspace and the second delete key delete the selection as
    // one undo step while the left button is up; the second key spares note
    // entities.
    virtual void OnKeyDown(CCanvas& canvas, int key);
    virtual void OnKeyUp(CCanvas& canvas, int key);
    // Text tools take characters; the others ignore them.
    virtual void OnChar(CCanvas& canvas, unsigned int character);
    // The host calls these when the tool becomes current and when another
    // takes over.
    virtual void Activate(CCanvas& canvas);
    virtual void Deactivate(CCanvas& canvas);
    virtual void Extension2(CCanvas& canvas);
    virtual void Extension3(CCanvas& canvas);
    // The view's rotation in degrees; text tools keep it.
    virtual void SetViewAngle(double degrees, CCanvas& canvas);
    // Text tools drop a shown caret so that the next edit makes it again.
    virtual void UpdateCaret(CCanvas& canvas);
    // Beeps: there is no text to search. Text tools search theirs.
    virtual bool FindText(std::string text, CCanvas& canvas);
    // Draws again what a repaint erased of the tool's feedback.
    virtual void DrawFeedback(CCanvas& canvas);
    // Entities the tool creates take these properties.
    virtual void SetProperties(const CVectEntityProp& properties);
    // Whether the host sends the tool characters.
    virtual bool WantsChars() const;
    // Ends an entity built over several clicks.
    virtual void FinishEntity(CCanvas& canvas);
    // The host switches the canvas's tool tips to this.
    virtual bool ShowsToolTips() const;

    CVectEntityProp GetProperties() const { return m_properties; }
    // The page the tool edits; none until a host gives one.
    void SetDocument(CEntityContainer* document) { m_document = document; }
    CEntityContainer* Document() const { return m_document; }
    CToolHost* Host() const { return m_host; }
    bool IsLButtonDown() const { return m_lButtonDown; }
    bool IsRButtonDown() const { return m_rButtonDown; }
    // Whether the host clears the page's selection when the tool becomes
    // current.
    bool DeselectOnActivate() const { return m_deselectOnActivate; }
    int CursorId() const { return m_cursorId; }
    int HoverCursorId() const { return m_hoverCursorId; }
    // A one-shot tool reports the value through the tool-finished hook at
    // the end of its next gesture.
    void SetOneShot(int value)
    {
        m_oneShot = value != 0;
        m_oneShotValue = value;
    }
    bool IsOneShot() const { return m_oneShot; }
    int OneShotValue() const { return m_oneShotValue; }

protected:
    // The draw tools drive their embedded select tool's button.
    friend class CDrawTool;

    // Not owned.
    CToolHost* m_host = nullptr;
    bool m_lButtonDown = false;
    bool m_rButtonDown = false;
    CVectEntityProp m_properties;
    // Not owned.
    CEntityContainer* m_document = nullptr;
    bool m_deselectOnActivate = true;
    bool m_showsToolTips = false;
    // Shown over the page.
    int m_cursorId = kCursorArrow;
    // Shown by the select tool over an entity it may edit.
    int m_hoverCursorId = kCursorCross;
    bool m_oneShot = false;
    int m_oneShotValue = 0;
};

// Selects, moves, resizes and duplicates what is on the page: a click picks
// an entity (Shift adds or removes it), a drag moves the selection (with
// Control, copies of it), a drag on a handle of the one selected entity
// resizes it, and a drag on empty page draws a band that selects the
// editable entities inside it.
class CSelectTool : public CMouseTool
{
public:
    explicit CSelectTool(CToolHost* host);

    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override;
    void OnLButtonUp(CCanvas& canvas, const CDPoint& point) override;
    // Reports the entity under the pointer to the hover hooks, shows the
    // cursor for what lies there, and carries on the gesture.
    void OnMouseMove(CCanvas& canvas, const CDPoint& point) override;
    void OnKeyDown(CCanvas& canvas, int key) override;
    // A Backspace character deletes as the key does.
    void OnChar(CCanvas& canvas, unsigned int character) override;

    // The hover hook with the entity's layer name, author and time.
    void ReportHover(const CVectorEntity& entity) const;
};

// The tool that does nothing: it only follows the pointer.
class CIdleTool : public CMouseTool
{
public:
    explicit CIdleTool(CToolHost* host) : CMouseTool(host) {}

    void OnMouseMove(CCanvas& canvas, const CDPoint& point) override;
};

// The base of every tool that creates an entity. Its gesture: the press
// creates the entity at the point with zero size, adds it to the page as one
// undo step and selects it; the drag resizes it through the embedded select
// tool; a release within 7 pixels of the press (the page height of 7 device
// pixels, both ways) was a click and deletes it again.
class CDrawTool : public CMouseTool
{
public:
    explicit CDrawTool(CToolHost* host);

    // Starts a draw gesture; the concrete tools call it and then create
    // their entity. The page's redo history ends here and the layer of the
    // tool's properties is shown.
    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override;
    void OnMouseMove(CCanvas& canvas, const CDPoint& point) override;
    void OnLButtonUp(CCanvas& canvas, const CDPoint& point) override;
    // The window system reports the second of two quick presses in one
    // place as a double click; a tool whose double click means nothing
    // takes it as the press it is, or a quick second shape would be lost.
    void OnLButtonDblClk(CCanvas& canvas, const CDPoint& point) override;

    // Added after the tool base's operations.

    // The tool's entity on the rectangle, with the tool's properties and
    // page, not yet added; a tool that creates nothing has none.
    virtual std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect);
    // A drag over the rectangle smaller than the click tolerance both ways
    // deletes the one selected entity (it stays in the page, deleted, so
    // that its creation still undoes cleanly) and answers true.
    virtual bool HandleClick(CCanvas& canvas, const CDRect& rect);
    // Whether a finished shape also gets a changemark note beside it.
    virtual bool ClickNote() const;
    virtual void SetClickNote(bool clickNote);
    // Runs when a shape was finished with the click-note flag set.
    virtual void OnClick(CCanvas& canvas);

protected:
    // The press of an entity-creating tool: nothing without a page or
    // outside it.
    bool AcceptsPress(const CDPoint& point) const;
    // Adds the entity to the page as one undo step and makes it the
    // selection.
    CVectorEntity* AddAndSelect(CCanvas& canvas, std::unique_ptr<CVectorEntity> entity);
    // The embedded select tool takes part in the gesture as if its own
    // button had gone down on the tool's page: it drags handle
    // g_dragHandle of the selection while the gesture lasts.
    void BeginSelectDrag();
    // Ends that handle drag without a release of the select tool.
    void EndSelectDrag();

    CSelectTool m_selectTool;
    bool m_clickNote = false;
};

// Draws plain rectangles.
class CBoxTool : public CDrawTool
{
public:
    explicit CBoxTool(CToolHost* host) : CDrawTool(host) {}

    // Creates the tool's entity at a point of the page.
    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override;
    std::unique_ptr<CVectorEntity> CreateEntity(const CDRect& rect) override;
};
