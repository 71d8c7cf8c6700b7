// The markup-file manager's office pages: the input-driver host's pages
// handed to the control's office pages, which start the outside office
// viewer at the first page, render each page to a metafile and append the
// counted pages to the view's document.

#include "MarkupFileManager.h"

#include <view/KernView.h>

int CMarkupFileManager::RenderOfficePage(const char* fileName, int pageIndex, void* pageResult)
{
    return m_officePages.RenderOfficePage(fileName, pageIndex, pageResult);
}

int CMarkupFileManager::GetOfficeDocSafeId() const
{
    return m_view != nullptr ? m_view->GetDocSafeId() : -1;
}

void CMarkupFileManager::SetOfficePageCount(int count)
{
    if (m_view != nullptr)
        m_view->SetPageCount(count);
}
