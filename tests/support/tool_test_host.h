#pragma once

// What the tests of the mouse tools stand on: a tool host over one page and
// one canvas, as the markup controller is, that plays gestures in device
// pixels; and the tool hooks, recording every call, installed for the life
// of one test together with a fresh shared tool state.
//
//     CRecordingCanvas canvas(1024, 1024);
//     CTestToolHost host(page, canvas);
//     CToolHookRecorder hooks;
//     CBoxTool tool(&host);
//     host.SetTool(&tool);
//     host.Drag({100, 100}, {300, 200});   // press, moves, release
//     EXPECT_EQ(page.GetSelection().size(), 1u);
//
// Device pixels are y down; the tool is handed the centre of the pixel in
// page coordinates, as the controller hands it. The host picks on the
// layers it shows (every layer at first) and shows a layer when a tool asks.

#include "canvas.h"
#include "draw_tool.h"
#include "entity_container.h"
#include "entity_note.h"

#include <cstdint>
#include <string>
#include <vector>

class CTestToolHost : public CToolHost
{
public:
    struct LayerRequest
    {
        const CEntityContainer* page;
        int layer;
        bool visible;
        bool operator==(const LayerRequest&) const = default;
    };

    CTestToolHost(CEntityContainer& page, CCanvas& canvas);

    // The page's topmost entity at the point, on the shown layers.
    CVectorEntity* PickEntity(const CDPoint& point) override;
    CEntityList EntitiesInRect(const CDRect& rect) override;
    // The tool also gets the page as its document.
    void SetTool(CMouseTool* tool) override;
    // Recorded, and the layer is shown or hidden.
    void SetLayerVisible(CEntityContainer* container, int layer, bool visible) override;

    // The page point a pixel hands the tool.
    CDPoint At(LONG x, LONG y) const;
    CDPoint At(const CLPoint& pixel) const { return At(pixel.X(), pixel.Y()); }

    // Events at pixels, to the current tool.
    void Press(const CLPoint& pixel);
    void Move(const CLPoint& pixel);
    void Release(const CLPoint& pixel);
    void DoubleClick(const CLPoint& pixel);
    void Key(int key);
    void Char(unsigned int character);
    // A press, a move to every pixel given (the last one included) and the
    // release at the last.
    void Drag(const CLPoint& from, const std::vector<CLPoint>& through);
    void Drag(const CLPoint& from, const CLPoint& to) { Drag(from, std::vector<CLPoint>{to}); }

    CEntityContainer& Page() const { return m_page; }
    CCanvas& Canvas() const { return m_canvas; }

    CLayerSet m_shown{64, true};
    std::vector<LayerRequest> m_layerRequests;

private:
    CEntityContainer& m_page;
    CCanvas& m_canvas;
};

// Installs recording tool hooks and starts the shared tool state afresh;
// puts back both when it goes.
class CToolHookRecorder
{
public:
    struct EditNote
    {
        CVectorEntity* entity;
        bool isNew;
        bool editable;
        bool hasNote;
        bool loadNote;
    };
    struct Hover
    {
        std::string layerName;
        std::string author;
        int32_t time;
    };

    CToolHookRecorder();
    ~CToolHookRecorder();
    CToolHookRecorder(const CToolHookRecorder&) = delete;
    CToolHookRecorder& operator=(const CToolHookRecorder&) = delete;

    // The editor calls as (isNew, editable, hasNote, loadNote) numbers.
    std::vector<std::vector<int>> EditNoteFlags() const;

    std::vector<EditNote> m_editNotes;
    std::vector<Hover> m_hovers;
    int m_hoverEnds = 0;
    std::vector<CEntityNote> m_noteDoubleClicks;
    // The host of each call.
    std::vector<CToolHost*> m_noteLists;
    std::vector<int> m_finished;
    // What the recording hooks answer.
    bool m_answer = true;

private:
    static bool RecordEditNote(CVectorEntity* entity, bool isNew, bool editable, bool hasNote, bool loadNote);
    static bool HoverOn(const char* layerName, const char* author, int32_t time);
    static bool HoverEnd(const char* text);
    static bool NoteDoubleClick(int flag, const CEntityNote& note);
    static void NoteList(int first, int second, CToolHost* host, CToolHost* sameHost);
    static void ToolFinished(int value);

    static CToolHookRecorder* s_current;

    CToolHookRecorder* m_previous;
    EditNoteHook m_editNoteHook;
    HoverHook m_hoverHook;
    HoverEndHook m_hoverEndHook;
    NoteDoubleClickHook m_noteDoubleClickHook;
    NoteListHook m_noteListHook;
    ToolFinishedHook m_toolFinishedHook;
    CDPoint m_pressPoint;
    CDPoint m_currentPoint;
    int m_editState;
    int m_dragHandle;
    bool m_undoPending;
};
