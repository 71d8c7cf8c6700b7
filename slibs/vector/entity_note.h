#pragma once

// The note any entity can carry: a saved view of the base document, which the
// viewer fills when the user creates the note and restores when the user
// opens it. The record only carries the view; the viewer gives the members
// their meaning.

#include <array>
#include <cstdint>
#include <vector>

class CEntityNote
{
public:
    // An empty record: numbers 0, flags false, colours black, no layer
    // states, not valid.
    CEntityNote() = default;
    CEntityNote(const CEntityNote&) = default;
    CEntityNote& operator=(const CEntityNote&) = default;
    virtual ~CEntityNote() = default;

    // The view is of a PDF page; the page-view members apply, otherwise the
    // raster ones do.
    bool m_isPdfView = false;
    int m_pageViewLayoutMode = 0;
    int m_pageViewPageNum = 0;
    int m_pageViewZoomType = 0;
    int m_pageViewZoom = 0;
    int m_pageViewX = 0;
    int m_pageViewY = 0;
    int m_overViewMode = 0;
    int m_overViewPos = 0;
    int m_overViewX = 0;
    int m_overViewY = 0;
    int m_rot = 0;
    // The visible part of the page: left, bottom, right, top.
    std::array<double, 4> m_clipWindow = {};
    // Quarter turns of the view: 1, 2, 3 for 90, 180, 270 degrees.
    int m_orientation = 0;
    // 0 sample, 1 full, 2 scale to grey.
    int m_rasterMode = 0;
    bool m_monochrome = false;
    bool m_invert = false;
    int m_viewedPage = 0;
    // Blue, green, red.
    std::array<uint8_t, 3> m_background = {};
    std::array<uint8_t, 3> m_foreground = {};
    // Visibility of the base document's image layers, one byte per layer.
    std::vector<uint8_t> m_layerStates;
    // 2 when the view's CCR setting is on.
    int m_ccrMode = 0;
    // The record holds a saved view.
    bool m_valid = false;
};
