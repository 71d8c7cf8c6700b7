#pragma once

// An entity kind for the tests of the entity base and the container: it
// carries a state of its own (a shade) that its Clone and Assign copy, counts
// its live instances so that a test can see that nothing leaks, and writes
// what it draws and maps into a shared log.

#include "entity_container.h"
#include "vector_entity.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CProbeEntity : public CVectorEntity
{
public:
    CProbeEntity(const CDRect& bounds, const CVectEntityProp& prop, std::string name = {},
                 std::vector<std::string>* log = nullptr)
        : CVectorEntity(bounds, prop, nullptr), m_name(std::move(name)), m_log(log)
    {
        ++s_live;
    }
    CProbeEntity(const CProbeEntity& source)
        : CVectorEntity(source), m_shade(source.m_shade), m_narrowHit(source.m_narrowHit),
          m_name(source.m_name), m_log(source.m_log)
    {
        m_points = source.m_points;
        ++s_live;
    }
    ~CProbeEntity() override { --s_live; }

    void Draw(CCanvas& canvas, const CDRect* region) override
    {
        (void)canvas;
        (void)region;
        Log("draw " + m_name);
    }
    void MapFromPage(const CDRect& pageRect) override
    {
        ++m_mapCount;
        m_mappedFrom = pageRect;
        CVectorEntity::MapFromPage(pageRect);
    }
    CVectorEntity* Clone(CEntityContainer* container) const override
    {
        return AdoptClone(std::make_unique<CProbeEntity>(*this), container);
    }
    void Assign(const CVectorEntity& source, CCanvas* canvas) override
    {
        CVectorEntity::Assign(source, canvas);
        const auto& probe = static_cast<const CProbeEntity&>(source);
        m_shade = probe.m_shade;
        m_narrowHit = probe.m_narrowHit;
    }
    // A narrow kind is hit only at the centre of its bounds.
    bool HitTest(const CDPoint& point, CCanvas& canvas) const override
    {
        if (!m_narrowHit)
            return CVectorEntity::HitTest(point, canvas);
        return point == m_bounds.Centre();
    }
    void OnPropertiesChanged(int flags) override { Log("properties changed " + std::to_string(flags)); }
    // The code follows the arrow type, as a markup line's does.
    void UpdateTypeCode() override
    {
        m_typeCode = m_prop.ArrowType() > 0 ? MarkupEntityArrow : MarkupEntityLine;
        Log("type code " + std::to_string(m_typeCode));
    }

    static int s_live;

    int m_shade = 0;
    bool m_narrowHit = false;
    std::string m_name;
    int m_mapCount = 0;
    CDRect m_mappedFrom;

private:
    void Log(const std::string& line) const
    {
        if (m_log != nullptr)
            m_log->push_back(line);
    }

    std::vector<std::string>* m_log;
};

inline int CProbeEntity::s_live = 0;

// Properties with a line width and fill mode.
inline CVectEntityProp ProbeProps(double lineWidth = 0.0, bool filled = false, int layer = 0)
{
    CVectEntityProp prop;
    prop.SetLineWidth(lineWidth);
    prop.SetFilled(filled);
    prop.SetLayer(layer);
    return prop;
}

inline CDRect Box(double xl, double yl, double xh, double yh)
{
    return CDRect(CDPoint(xl, yl), CDPoint(xh, yh));
}

// A kind as the page's entity factory makes it: the unit square and default
// properties, added to the page without an undo record.
template <class Kind>
Kind& AddNewEntity(CEntityContainer& page)
{
    auto entity = std::make_unique<Kind>(Box(0, 0, 1, 1), CVectEntityProp(), &page);
    return static_cast<Kind&>(*page.AddEntity(std::move(entity), false, false));
}
