#pragma once

// A page container with a palette and a layer table of its own, answering
// the host operations as a markup page does, and the process-wide container
// hooks set for one test and restored after it.

#include "entity_container.h"
#include "vcolor.h"

#include <string>
#include <utility>
#include <vector>

class CTestPage : public CEntityContainer
{
public:
    struct Layer
    {
        std::string name;
        std::string author;
    };

    CTestPage(std::vector<CVColor> palette, std::vector<Layer> layers)
        : CEntityContainer(static_cast<int>(layers.size())), m_palette(std::move(palette)),
          m_layers(std::move(layers))
    {
        m_editable = true;
    }

    // Lookups go through at(): an index outside a table fails the test.
    int PaletteSize() const override { return static_cast<int>(m_palette.size()); }
    void PaletteColor(CVColor& color, int index) const override
    {
        ++m_paletteLookups;
        if (index == kBackgroundColorIndex)
            color = m_background;
        else if (index == kContrastColorIndex)
            color = m_contrast;
        else
            color = m_palette.at(static_cast<size_t>(index));
    }
    void LayerName(std::string& name, int layer) const override
    {
        name = m_layers.at(static_cast<size_t>(layer)).name;
    }
    bool CanEdit(const CVectorEntity* entity) const override
    {
        if (!m_editable)
            return false;
        if (entity == nullptr)
            return true;
        if (entity->Container() != this && entity->Container() != nullptr)
            return entity->Container()->CanEdit(entity);
        const int layer = entity->Properties().Layer();
        if (!IsLayerIndex(layer))
            return false;
        return m_layers.at(static_cast<size_t>(layer)).author == m_editAuthor;
    }
    int NextNoteNumber() override { return m_nextNoteNumber++; }
    void LayerTouched(int layer) override
    {
        m_touchedLayers.push_back(m_layers.at(static_cast<size_t>(layer)).name);
    }

    std::vector<CVColor> m_palette;
    std::vector<Layer> m_layers;
    CVColor m_background{255, 255, 255};
    CVColor m_contrast{0, 0, 0};
    std::string m_editAuthor;
    int m_nextNoteNumber = 1;
    mutable int m_paletteLookups = 0;
    std::vector<std::string> m_touchedLayers;
};

// Sets the three container hooks for the life of the object.
class CContainerHooks
{
public:
    CContainerHooks(PageExtentsHook pageExtents, ContainerNotifyHook selectionChanged,
                    ContainerNotifyHook noteChanged)
        : m_pageExtents(g_pageExtentsHook), m_selectionChanged(g_selectionChangedHook),
          m_noteChanged(g_noteChangedHook)
    {
        g_pageExtentsHook = pageExtents;
        g_selectionChangedHook = selectionChanged;
        g_noteChangedHook = noteChanged;
    }
    ~CContainerHooks()
    {
        g_pageExtentsHook = m_pageExtents;
        g_selectionChangedHook = m_selectionChanged;
        g_noteChangedHook = m_noteChanged;
    }
    CContainerHooks(const CContainerHooks&) = delete;
    CContainerHooks& operator=(const CContainerHooks&) = delete;

private:
    PageExtentsHook m_pageExtents;
    ContainerNotifyHook m_selectionChanged;
    ContainerNotifyHook m_noteChanged;
};
