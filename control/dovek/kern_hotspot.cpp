/*
 * Hit-tests a hot spot against its page-unit area, follows a page link by attaching its page to
 * the view, and resets a hot spot to its defaults.
 */
#include "kern_hotspot.h"

#include "kern.h"

bool CKernHotspot::HitTest(const CDPoint& point) const
{
    return m_hitArea.Contains(point);
}

int CKernHotspot::Activate()
{
    if (m_kind == kPageLink && m_view)
        m_view->AttachPage(m_pageIndex + 1);
    return 0;
}

void CKernHotspot::Clear()
{
    m_kind = kPageLink;
    m_target.clear();
    m_label.clear();
    m_pageIndex = 0;
    m_view = nullptr;
}
