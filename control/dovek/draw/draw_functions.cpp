/*
 * Builds the kernel's three hook tables for one view and hands them to its viewport. Each setup
 * runs the same steps in order: ClearTables empties everything, then the begin, end and XOR quad
 * hooks go in, then buffer or direct primitives, then the markup draw and select tables, and in
 * some setups RegisterTables. SetPrimitiveSlots records the mode in m_direct, which SelectRunHooks
 * and the screen's SetMarkupDrawTable read, so primitives must come before them. The steps are
 * virtual calls, so CPrintDrawFunctions' overrides change what the shared setups build.
 */
#include "draw_functions.h"

#include "article.h"
#include "common_hooks.h"
#include "dibloaf.h"
#include "hook_record_p.h"
#include "primitive_hooks.h"
#include "vui_kernel.h"

#include <algorithm>

namespace
{

enum
{
    kMarkupHighlight = 7,
    kMarkupArticle = 16,
};

// The notifying hooks take three arguments; the kernel's table holds them as
// it holds every hook.
VuiDrawHook AsDrawHook(int (*hook)(int, void*, int))
{
    // The conversion goes through a generic function pointer type. The slot keeps the hook's
    // address, and it may only be called after conversion back to int (*)(int, void*, int).
    return reinterpret_cast<VuiDrawHook>(reinterpret_cast<void (*)()>(hook));
}

// The host status a colour pass ends with, set by its clip hook.
constexpr int kColoursMet = 0x636F6C;

// The clip hook of a colour pass: the kernel clips once it has mapped every
// colour of the images, before it draws any of them.
int HookStopAfterColours(DrawRecord* record)
{
    // Only a clip with mode 0 marks the pass; clips of other modes leave the status word alone.
    // HostStatus then hands the marker back as this hook's answer.
    if (record && record->host && record->host->status && record->clipMode == 0)
        *record->host->status = kColoursMet;
    return dovekdraw::HostStatus(record);
}

} // namespace

bool CDrawFunctions::ViewportHasHighlights() const
{
    return m_viewport && m_viewport->HasImageType(VUI_IMAGE_HIGHLIGHTS);
}

void CDrawFunctions::ClearTables()
{
    std::fill(std::begin(m_draw), std::end(m_draw), nullptr);
    std::fill(std::begin(m_markupDraw), std::end(m_markupDraw), nullptr);
    std::fill(std::begin(m_markupSelect), std::end(m_markupSelect), nullptr);
}

// Sets slots 23 and 24 to the no-op hook and empties 26 and 28 to 30. Slots it does not name keep
// what they held, which is why each setup runs ClearTables first.
void CDrawFunctions::SetBeginEndHooks()
{
    m_draw[VUI_DRAW_BEGIN] = &HookBeginDraw;
    m_draw[VUI_DRAW_END] = &HookEndDraw;
    m_draw[23] = &HookNoOp;
    m_draw[24] = &HookNoOp;
    m_draw[VUI_DRAW_SET_COLOR] = &HookSetColorRgb;
    m_draw[VUI_DRAW_RELEASE_COLOR] = &HookReleaseColor;
    for (int slot : {26, 28, 29, 30})
        m_draw[slot] = nullptr;
}

void CDrawFunctions::SetNotifyBeginEndHooks()
{
    SetBeginEndHooks();
    m_draw[VUI_DRAW_BEGIN] = AsDrawHook(&HookBeginDrawNotify);
    m_draw[VUI_DRAW_END] = AsDrawHook(&HookEndDrawNotify);
}

void CDrawFunctions::SetXorQuadHook()
{
    m_draw[21] = &HookXorQuad;
}

void CDrawFunctions::SetBufferPrimitives()
{
    SetPrimitiveSlots(false, 0);
}

// Resetting m_direct makes a later screen SetMarkupDrawTable leave the highlight markup slot
// empty.
void CDrawFunctions::ClearPrimitives()
{
    for (int slot = VUI_DRAW_LINE; slot <= VUI_DRAW_CLIP; ++slot)
        m_draw[slot] = nullptr;
    for (int slot = VUI_DRAW_VERT_RUNS; slot <= VUI_DRAW_HORZ_COLOR_RUNS; ++slot)
        m_draw[slot] = nullptr;
    m_direct = 0;
}

void CDrawFunctions::SetDirectPrimitives(int forceHighlight)
{
    SetPrimitiveSlots(true, forceHighlight);
}

// Both primitive modes share the vector slots. The four run slots get GDI line hooks in direct
// mode and the 8-bit raster writers in buffer mode, and m_direct is set last from the same flag.
void CDrawFunctions::SetPrimitiveSlots(bool direct, int forceHighlight)
{
    m_draw[VUI_DRAW_LINE] = &HookLine;
    m_draw[VUI_DRAW_RECTANGLE] = &HookRectangle;
    m_draw[VUI_DRAW_ARC] = &HookArc;
    m_draw[VUI_DRAW_CIRCLE] = &HookCircle;
    m_draw[VUI_DRAW_POLYLINE] = &HookPolyline;
    m_draw[VUI_DRAW_POLYGON] = &HookPolygon;
    m_draw[VUI_DRAW_HIDE] = &HookHidePolygon;
    // Precedence reads this as ((direct && forceHighlight) || ViewportHasHighlights()) ? highlight
    // : polygon. A buffer-mode view holding highlights gets the highlight hook; a direct pass with
    // forceHighlight 0 and no highlights gets the plain polygon hook.
    m_draw[VUI_DRAW_HIGHLIGHT] =
        (direct && forceHighlight) || ViewportHasHighlights() ? &HookHighlightPolygon : &HookPolygon;
    for (int slot = 10; slot <= 17; ++slot)
        m_draw[slot] = nullptr;
    m_draw[VUI_DRAW_ARTICLE] = &HookArticle;
    m_draw[VUI_DRAW_STRIP] = &HookTriangleStrip;
    m_draw[VUI_DRAW_CLIP] = &HookClipRegion;
    m_draw[VUI_DRAW_VERT_RUNS] = direct ? &HookVertRuns : &RasterVertRuns8;
    m_draw[VUI_DRAW_HORZ_RUNS] = direct ? &HookHorzRuns : &RasterHorzRuns8;
    m_draw[VUI_DRAW_VERT_COLOR_RUNS] = direct ? &HookVertColorRuns : &RasterVertColorRuns8;
    m_draw[VUI_DRAW_HORZ_COLOR_RUNS] = direct ? &HookHorzColorRuns : &RasterHorzColorRuns8;
    m_direct = direct ? 1 : 0;
}

void CDrawFunctions::SetMarkupDrawTable()
{
    std::fill(std::begin(m_markupDraw), std::end(m_markupDraw), nullptr);
    // This reads m_direct, so it has to follow the primitive step; in buffer mode the highlight
    // markup slot stays empty.
    m_markupDraw[kMarkupHighlight] = m_direct ? &HookHighlightPolygon : nullptr;
    m_markupDraw[kMarkupArticle] = &HookArticle;
    m_draw[VUI_DRAW_CLIP] = &HookClipRegion;
}

void CDrawFunctions::ClearMarkupSelectTable()
{
    std::fill(m_markupSelect, m_markupSelect + 18, nullptr);
}

void CDrawFunctions::SetupPrintTables()
{
    ClearTables();
    SetBeginEndHooks();
    SetXorQuadHook();
    SetBufferPrimitives();
    SetOutlineMode(0);
    // The copy has to follow SetOutlineMode so that the markup table gets the same arc, circle,
    // polygon and strip hooks as the draw table.
    std::copy(m_draw + VUI_DRAW_LINE, m_draw + VUI_DRAW_LINE + VUI_MARKUP_DRAW_SLOTS, m_markupDraw);
    ClearMarkupSelectTable();
}

void CDrawFunctions::SetOutlineMode(int flag)
{
    SetOutlineHooks(flag);
}

void CDrawFunctions::SetOutlineHooks(int flag)
{
    // With the flag set, the outline arc and circle hooks clear the record's fill before drawing,
    // and polygons and strips become their outlines through the polyline hook.
    m_draw[VUI_DRAW_ARC] = flag ? &HookArcOutline : &HookArc;
    m_draw[VUI_DRAW_CIRCLE] = flag ? &HookCircleOutline : &HookCircle;
    m_draw[VUI_DRAW_POLYGON] = flag ? &HookPolyline : &HookPolygon;
    m_draw[VUI_DRAW_STRIP] = flag ? &HookPolyline : &HookTriangleStrip;
    m_draw[VUI_DRAW_CLIP] = &HookClipRegion;
}

void CDrawFunctions::SelectRunHooks(int colorCount)
{
    // Direct mode draws runs through GDI line hooks that work at any depth, so they are left
    // alone.
    if (m_direct)
        return;
    // Palettes of 2 or fewer colours, 0 and negative counts included, take the 1-bit writers. A
    // count of 16 takes the 4-bit writers and 17 the 8-bit ones.
    if (colorCount <= 2)
    {
        // Colour runs at 1 bit have writers of their own: the 8-bit ones
        // would address the section's pixels as bytes.
        m_draw[VUI_DRAW_VERT_RUNS] = &RasterVertRuns1;
        m_draw[VUI_DRAW_HORZ_RUNS] = &RasterHorzRuns1;
        m_draw[VUI_DRAW_VERT_COLOR_RUNS] = &RasterVertColorRuns1;
        m_draw[VUI_DRAW_HORZ_COLOR_RUNS] = &RasterHorzColorRuns1;
    }
    else if (colorCount <= 16)
    {
        m_draw[VUI_DRAW_VERT_RUNS] = &RasterVertRuns4;
        m_draw[VUI_DRAW_HORZ_RUNS] = &RasterHorzRuns4;
        m_draw[VUI_DRAW_VERT_COLOR_RUNS] = &RasterVertColorRuns4;
        m_draw[VUI_DRAW_HORZ_COLOR_RUNS] = &RasterHorzColorRuns4;
    }
    else
    {
        m_draw[VUI_DRAW_VERT_RUNS] = &RasterVertRuns8;
        m_draw[VUI_DRAW_HORZ_RUNS] = &RasterHorzRuns8;
        m_draw[VUI_DRAW_VERT_COLOR_RUNS] = &RasterVertColorRuns8;
        m_draw[VUI_DRAW_HORZ_COLOR_RUNS] = &RasterHorzColorRuns8;
    }
}

void CDrawFunctions::ClearNotes()
{
    // The print copy puts markup entry n at draw entry n + 2, so markup 12 and 13 are the entries
    // that draw 14 and 15 fill.
    m_draw[14] = m_draw[15] = nullptr;
    m_markupDraw[12] = m_markupDraw[13] = nullptr;
}

void CDrawFunctions::SetViewport(CVuiViewport* viewport)
{
    m_viewport = viewport;
}

int CDrawFunctions::SetupScreenTables()
{
    ClearTables();
    SetBeginEndHooks();
    SetXorQuadHook();
    SetBufferPrimitives();
    SetMarkupDrawTable();
    ClearMarkupSelectTable();
    return 0;
}

void CDrawFunctions::RegisterTables()
{
    if (!m_viewport)
        return;
    m_viewport->SetDrawFunctions(m_draw);
    m_viewport->SetMarkupDrawFunctions(m_markupDraw);
    m_viewport->SetMarkupSelectFunctions(m_markupSelect);
}

int CDrawFunctions::SetupTables(int direct)
{
    ClearTables();
    SetBeginEndHooks();
    SetXorQuadHook();
    if (direct)
        SetDirectPrimitives(0);
    else
        SetBufferPrimitives();
    SetMarkupDrawTable();
    ClearMarkupSelectTable();
    RegisterTables();
    // Hands back its argument unchanged, so an argument of 2 returns 2, not 1.
    return direct;
}

int CDrawFunctions::SetupAndRegister()
{
    int result = SetupScreenTables();
    RegisterTables();
    return result;
}

int CDrawFunctions::MeetColours(int mode, const RECT& rect, int* status)
{
    if (!m_viewport)
        return 0;
    RECT area = rect;
    HostRecord* host = m_viewport->GetUserData();
    // With no status word to mark, this is a plain parse with the registered tables and no stop.
    if (!host || !host->status)
        return m_viewport->ParseImages(mode, status, &area, 0);
    VuiDrawHook colours[VUI_DRAW_SLOTS];
    std::copy(std::begin(m_draw), std::end(m_draw), colours);
    colours[VUI_DRAW_CLIP] = &HookStopAfterColours;
    // Kept so that the marker can be replaced by the status the view had before the pass.
    const int before = *host->status;
    m_viewport->SetDrawFunctions(colours);
    int drawn = m_viewport->ParseImages(mode, status, &area, 0);
    // Re-registered before returning, because colours lives on this stack frame.
    m_viewport->SetDrawFunctions(m_draw);
    // If no mode-0 clip was reached, the marker never appears: the status stays as the kernel left
    // it and the parse's own result is returned.
    if (*host->status == kColoursMet)
    {
        *host->status = before;
        drawn = 1;
    }
    return drawn;
}

// Sets no primitives and leaves m_direct 0. The markup draw table is never filled, so it stays
// empty as ClearTables left it.
void CDrawFunctions::SetupNotifyOnly()
{
    ClearTables();
    SetNotifyBeginEndHooks();
    SetXorQuadHook();
    ClearPrimitives();
    ClearMarkupSelectTable();
    RegisterTables();
}

// The print variant's slot 8: it copies instead of setting the screen's table.
void CPrintDrawFunctions::SetMarkupDrawTable()
{
    // Copies over markup entries from 0 onward without clearing first or setting the clip slot.
    // m_direct is not consulted, so both modes get the same copy.
    std::copy(m_draw + VUI_DRAW_LINE, m_draw + VUI_DRAW_LINE + VUI_MARKUP_DRAW_SLOTS, m_markupDraw);
}

void CPrintDrawFunctions::ClearMarkupSelectTable() {}

int CPrintDrawFunctions::SetupScreenTables()
{
    return CDrawFunctions::SetupScreenTables();
}

void CPrintDrawFunctions::ClearExtraSlots()
{
    m_draw[12] = m_draw[14] = m_draw[15] = nullptr;
}

void CPrintDrawFunctions::SetMonochromeColorHook(int flag)
{
    m_draw[VUI_DRAW_SET_COLOR] = flag ? &HookSetColorBlack : &HookSetColorRgb;
}

int CPrintDrawFunctions::SetupOutlineTables(int outline, int forceHighlight, int direct)
{
    ClearTables();
    SetBeginEndHooks();
    SetXorQuadHook();
    if (direct)
    {
        SetDirectPrimitives(forceHighlight);
        SetOutlineHooks(outline);
    }
    else
    {
        SetBufferPrimitives();
        SetOutlineMode(outline);
    }
    // Emptied before SetMarkupDrawTable so that the copy carries the empty slots into markup 12
    // and 13 as well.
    m_draw[14] = m_draw[15] = nullptr;
    SetMarkupDrawTable();
    ClearMarkupSelectTable();
    return direct ? 1 : 0;
}

void CPrintDrawFunctions::SetupMinimalTables()
{
    ClearTables();
    SetBeginEndHooks();
    ClearExtraSlots();
    SetMarkupDrawTable();
}
