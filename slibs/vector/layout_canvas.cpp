#include "layout_canvas.h"

#include "win_canvas.h"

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
