/*
 * Builds a canvas over a memory device context of its own and draws page entities on it once, so
 * that each works out its layout without a view. Repaint, update and beep requests do nothing on
 * it. Page sizes come from a width-to-height shape.
 */
#include "layout_canvas.h"

#include "vector_entity.h"
#include "win_canvas.h"

#include <cmath>
#include <exception>

namespace
{

class CLayoutCanvas : public CWinCanvas
{
public:
    explicit CLayoutCanvas(const CLPoint& pageSize) : m_dc(::CreateCompatibleDC(nullptr))
    {
        SetBackgroundColor(CVColor(255, 255, 255));
        SetDeviceSize(pageSize);
        SetView(COrientedRect().UnitRect());
        SetDeviceContext(m_dc);
        SetMeasureContext(m_dc);
    }
    ~CLayoutCanvas() override
    {
        // The canvas leaves the last pen, brush and font it made selected.
        ::DeleteObject(::SelectObject(m_dc, ::GetStockObject(BLACK_PEN)));
        ::DeleteObject(::SelectObject(m_dc, ::GetStockObject(WHITE_BRUSH)));
        ::DeleteObject(::SelectObject(m_dc, ::GetStockObject(SYSTEM_FONT)));
        ::DeleteDC(m_dc);
    }
    CLayoutCanvas(const CLayoutCanvas&) = delete;
    CLayoutCanvas& operator=(const CLayoutCanvas&) = delete;

    void InvalidateAll() override {}
    void InvalidateWorldRect(const CDRect& rect, double width, bool erase, bool notify) override
    {
        (void)rect;
        (void)width;
        (void)erase;
        (void)notify;
    }
    void Update() override {}
    void Beep() override {}

private:
    HDC m_dc;
};

} // namespace

std::unique_ptr<CCanvas> CreateLayoutCanvas(const CLPoint& pageSize)
{
    return std::make_unique<CLayoutCanvas>(pageSize);
}

CLPoint LayoutSizeOfShape(double shape)
{
    constexpr double side = 1000.0;
    // The negated test also sends NaN, which fails both comparisons, to the square.
    if (!(shape >= 1.0 / side && shape <= side))
        shape = 1.0;
    // A shape of 1.5 gives 1000 by 667, as 1000 / 1.5 rounds to 667; a shape of 0.5 gives 500 by
    // 1000.
    if (shape >= 1.0)
        return CLPoint(std::lround(side), std::lround(side / shape));
    return CLPoint(std::lround(side * shape), std::lround(side));
}

void LayOutEntities(const std::vector<std::unique_ptr<CVectorEntity>>& entities, const CLPoint& pageSize)
{
    std::unique_ptr<CCanvas> canvas;
    for (const auto& e : entities)
    {
        if (e->IsDeleted() || !e->IsMapped() || !e->NeedsLayout())
            continue;
        // One canvas is made on the first entity that needs it and is shared by all the rest.
        if (canvas == nullptr)
            canvas = CreateLayoutCanvas(pageSize);
        // Only std::exception is caught; anything else thrown by Draw leaves the loop.
        try
        {
            e->Draw(*canvas, nullptr);
        }
        catch (const std::exception&)
        {
            // A text too narrow for its words, or no font: it is written as
            // it stands.
        }
    }
}
