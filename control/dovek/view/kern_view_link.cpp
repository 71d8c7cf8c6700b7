/*
 * Registers each link with its view when made and unregisters it when destroyed, unless the view
 * already ended it.
 */
#include "kern_view_link.h"

#include "KernView.h"

CKernViewLink::CKernViewLink(CKernView* view) : m_view(view)
{
    if (m_view != nullptr)
        m_view->AddLink(this);
}

CKernViewLink::~CKernViewLink()
{
    if (m_view != nullptr)
        m_view->RemoveLink(this);
}

void CKernViewLink::ViewDestroyed()
{
    m_view = nullptr;
    m_viewGone = true;
}
