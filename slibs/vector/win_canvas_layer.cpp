// The Windows canvas drawing into a layer: the canvas another thread draws
// on while the canvas it came from draws on, laid over its picture after.

#include "win_canvas.h"

#include "win_canvas_p.h"

#include <standin.h>

#include <array>
#include <cstdint>
#include <utility>

std::unique_ptr<CCanvas> CWinCanvas::StartLayer()
{
    // Nothing half done: no off-screen level, transform, path or device
    // font open, and a pen and brush the layer can make again.
    if (m_hdc == nullptr || m_measureDC == nullptr || m_ownLayerDC != nullptr || m_offscreenDepth != 0 ||
        !m_transformStack.empty() || !m_deviceFontsTaken.empty() || m_savedFont != nullptr)
        return nullptr;
    HGDIOBJ pen = ::GetCurrentObject(m_hdc, OBJ_PEN);
    HGDIOBJ brush = ::GetCurrentObject(m_hdc, OBJ_BRUSH);
    LOGPEN logPen = {};
    LOGBRUSH logBrush = {};
    if (pen == nullptr || brush == nullptr ||
        ::GetObject(pen, sizeof logPen, &logPen) != static_cast<int>(sizeof logPen) ||
        ::GetObject(brush, sizeof logBrush, &logBrush) != static_cast<int>(sizeof logBrush) ||
        logBrush.lbStyle == BS_PATTERN || logBrush.lbStyle == BS_DIBPATTERN)
        return nullptr;
    HDC layerDC = ::StandInCreateLayerDC(m_hdc);
    if (layerDC == nullptr)
        return nullptr;
    HDC measure = m_measureDC == m_hdc ? layerDC : ::StandInCopyContextDC(m_measureDC);
    HGDIOBJ ownPen = ::CreatePenIndirect(&logPen);
    HGDIOBJ ownBrush = ::CreateBrushIndirect(&logBrush);
    if (measure == nullptr || ownPen == nullptr || ownBrush == nullptr)
    {
        if (ownPen != nullptr)
            ::DeleteObject(ownPen);
        if (ownBrush != nullptr)
            ::DeleteObject(ownBrush);
        if (measure != nullptr && measure != layerDC)
            ::DeleteDC(measure);
        ::DeleteDC(layerDC);
        return nullptr;
    }
    // A copy shares the window, the tool tips and the off-screen handles:
    // the layer takes none of them, and owns only what it makes.
    auto layer = std::make_unique<CWinCanvas>(*this);
    layer->m_hdc = layerDC;
    layer->m_measureDC = measure;
    layer->m_ownLayerDC = layerDC;
    layer->m_ownMeasureDC = measure != layerDC ? measure : nullptr;
    layer->m_glyphCache = win_canvas_detail::NewGlyphCache();
    layer->m_toolTipWindow.reset();
    layer->m_toolTipIds.clear();
    layer->m_offscreenActive = false;
    layer->m_offscreenDC = nullptr;
    layer->m_offscreenBrush = nullptr;
    layer->m_offscreenPen = nullptr;
    // The pen and brush of this canvas stay its own (it may delete them while
    // the layer draws); the layer draws with equal ones, and puts stock ones
    // in their place when it ends.
    ::SelectObject(layerDC, ownPen);
    ::SelectObject(layerDC, ownBrush);
    layer->m_oldPen = ::GetStockObject(BLACK_PEN);
    layer->m_oldBrush = ::GetStockObject(WHITE_BRUSH);
    layer->m_keptPens.active = true;
    layer->m_keptBrushes.active = true;
    return layer;
}

bool CWinCanvas::MergeLayer(CCanvas& other)
{
    auto* layer = dynamic_cast<CWinCanvas*>(&other);
    if (layer == nullptr || layer->m_ownLayerDC == nullptr || layer->m_layerSpoiled || m_hdc == nullptr ||
        layer->m_offscreenDepth != 0 || !layer->m_transformStack.empty() ||
        !::StandInMergeLayerDC(layer->m_ownLayerDC, m_hdc))
        return false;
    std::vector<CWindowCall> calls = std::move(layer->m_windowCalls);
    layer->m_windowCalls.clear();
    for (const CWindowCall& call : calls)
    {
        switch (call.kind)
        {
            case CWindowCall::Kind::AddToolTip:
                AddToolTip(call.id, call.rect, call.text.c_str());
                break;
            case CWindowCall::Kind::RemoveToolTip:
                RemoveToolTip(call.id);
                break;
            case CWindowCall::Kind::RemoveAllToolTips:
                RemoveAllToolTips();
                break;
            case CWindowCall::Kind::InvalidateAll:
                InvalidateAll();
                break;
            case CWindowCall::Kind::InvalidateWorldRect:
                InvalidateWorldRect(call.rect, call.width, call.erase, call.notify);
                break;
        }
    }
    return true;
}

bool CWinCanvas::SameLayerStart(const CCanvas& other) const
{
    const auto* layer = dynamic_cast<const CWinCanvas*>(&other);
    if (layer == nullptr || layer == this || !SameSettings(*layer))
        return false;
    // Fresh layers, each with its own contexts.
    for (const CWinCanvas* fresh : {this, layer})
        if (fresh->m_ownLayerDC == nullptr || fresh->m_hdc != fresh->m_ownLayerDC || fresh->m_layerSpoiled ||
            !fresh->m_windowCalls.empty() || fresh->m_offscreenDepth != 0 || !fresh->m_transformStack.empty() ||
            !fresh->m_deviceFontsTaken.empty() || fresh->m_savedFont != nullptr)
            return false;
    const bool ownMeasure = m_measureDC != m_hdc;
    if (ownMeasure != (layer->m_measureDC != layer->m_hdc) || !::StandInSameDrawingState(m_hdc, layer->m_hdc) ||
        (ownMeasure && !::StandInSameDrawingState(m_measureDC, layer->m_measureDC)))
        return false;
    // The pen of the last line drawn (its style, width, dashes and place) is
    // each drawing's own, as the pen and the position of the contexts are.
    return m_graphicsMode == layer->m_graphicsMode && m_drawsAtOnce == layer->m_drawsAtOnce &&
           m_savedGraphicsMode == layer->m_savedGraphicsMode && m_hwnd == layer->m_hwnd &&
           m_maxCoordinate == layer->m_maxCoordinate && m_resourceModule == layer->m_resourceModule &&
           m_paletteRemap == layer->m_paletteRemap;
}

bool CWinCanvas::KeepForMerge(CWindowCall call)
{
    if (m_ownLayerDC == nullptr)
        return false;
    m_windowCalls.push_back(std::move(call));
    return true;
}

bool CWinCanvas::SpoilLayer()
{
    if (m_ownLayerDC == nullptr)
        return false;
    m_layerSpoiled = true;
    return true;
}

void CWinCanvas::EndLayer()
{
    // An off-screen level left open goes first, with what it made.
    while (m_offscreenDepth > 0)
        EndOffscreen(false);
    RestorePenBrush();
    if (m_ownMeasureDC != nullptr)
        ::DeleteDC(m_ownMeasureDC);
    ::DeleteDC(m_ownLayerDC);
    win_canvas_detail::DeleteGlyphCache(m_glyphCache);
    m_glyphCache = nullptr;
    m_ownMeasureDC = nullptr;
    m_ownLayerDC = nullptr;
    m_hdc = nullptr;
    m_measureDC = nullptr;
}
