#pragma once

// The three tables of hooks through which the kernel draws one view (a
// 35-slot draw table, a 19-slot markup draw table and a 19-slot markup
// select table), filled for the way of drawing and registered with the
// view's viewport. Into the back buffer, vector primitives go through the
// graphics device interface and raster runs straight into the section's
// pixels; straight into a device context (a printer, a metafile), all goes
// through the graphics device interface. Operations call each other through
// their virtual slots, so a variant's overrides take effect inside them.

#include <crvkrnl.h>

class CVuiViewport;

class CDrawFunctions
{
public:
    CDrawFunctions() = default;
    virtual ~CDrawFunctions() = default;
    CDrawFunctions(const CDrawFunctions&) = delete;
    CDrawFunctions& operator=(const CDrawFunctions&) = delete;

    // Every slot of the three tables empty.
    virtual void ClearTables();
    // Begin and end of drawing, the empty slots, colour map and release.
    virtual void SetBeginEndHooks();
    // The same with the notifying begin and end hooks.
    virtual void SetNotifyBeginEndHooks();
    virtual void SetXorQuadHook();
    // Primitives into the back buffer (direct flag 0); the run slots take
    // the 8-bit writers until SelectRunHooks picks the section's depth.
    virtual void SetBufferPrimitives();
    // Draw 2-20 and 31-34 empty, direct flag 0.
    virtual void ClearPrimitives();
    // Primitives into a device context (direct flag 1); the highlight hook
    // in draw 9 when forceHighlight is set or the viewport holds highlights.
    virtual void SetDirectPrimitives(int forceHighlight);
    // The markup draw table for the screen (articles; the highlight only in
    // direct mode); draw 20 the clip hook.
    virtual void SetMarkupDrawTable();
    virtual void ClearMarkupSelectTable();
    virtual void SetupPrintTables();
    virtual void SetOutlineMode(int flag);
    // Arcs and circles never filled, polygons and strips as polylines.
    virtual void SetOutlineHooks(int flag);
    // In buffer mode, the run writers of the section's depth for a palette
    // of colorCount colours (1 bit for at most 2, 4 for at most 16, else 8).
    virtual void SelectRunHooks(int colorCount);
    virtual void ClearNotes();
    virtual void SetViewport(CVuiViewport* viewport);
    // Buffer primitives, the screen markup table, an empty select table; 0.
    virtual int SetupScreenTables();
    // Draw, markup draw, markup select, in that order, with the viewport.
    virtual void RegisterTables();
    // Direct primitives when direct is set, else buffer ones; registered.
    // Its argument.
    virtual int SetupTables(int direct);
    // SetupScreenTables, then RegisterTables; the former's result.
    virtual int SetupAndRegister();
    // Renders the shown page only as far as its colours: the kernel maps
    // every colour of the images before it draws the first, and the pass
    // stops there, the registered tables as they were. 1 when the colours
    // were met, else what the render gave (the status from the kernel).
    int MeetColours(int mode, const RECT& rect, int* status);
    virtual void SetupNotifyOnly();

    const VuiDrawHook* DrawTable() const { return m_draw; }
    const VuiDrawHook* MarkupDrawTable() const { return m_markupDraw; }
    const VuiDrawHook* MarkupSelectTable() const { return m_markupSelect; }
    CVuiViewport* GetViewport() const { return m_viewport; }
    int IsDirect() const { return m_direct; }

protected:
    bool ViewportHasHighlights() const;
    void SetPrimitiveSlots(bool direct, int forceHighlight);

    VuiDrawHook m_draw[VUI_DRAW_SLOTS] = {};
    VuiDrawHook m_markupDraw[VUI_MARKUP_DRAW_SLOTS] = {};
    VuiDrawHook m_markupSelect[VUI_MARKUP_SELECT_SLOTS] = {};
    CVuiViewport* m_viewport = nullptr;
    int m_direct = 0;
};

// The tables of a print job: markup content goes through the same
// primitives as the page (the markup draw table is draw 2-20).
class CPrintDrawFunctions : public CDrawFunctions
{
public:
    // Markup draw 0-18 = draw 2-20, nothing else.
    void SetMarkupDrawTable() override;
    // The select table keeps what ClearTables left: empty.
    void ClearMarkupSelectTable() override;
    int SetupScreenTables() override;

    // Draw 12, 14 and 15 empty.
    virtual void ClearExtraSlots();
    // Draw 25 maps every colour to black when the flag is set.
    virtual void SetMonochromeColorHook(int flag);
    // 1 when direct is set, else 0.
    virtual int SetupOutlineTables(int outline, int forceHighlight, int direct);
    virtual void SetupMinimalTables();
};
