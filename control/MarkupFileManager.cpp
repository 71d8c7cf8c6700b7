#include "MarkupFileManager.h"

#include <vcolor.h>

void CMarkupFileManager::SetStorage(int mode, CVuiStorage* storage)
{
    vui_setstorage(mode, storage);
}

void CMarkupFileManager::SetBackgroundColor(int red, int green, int blue)
{
    m_markupSet.SetBackgroundColor(CVColor(red, green, blue));
}

int CMarkupFileManager::RenderOfficePage(const char*, int, void*)
{
    return 0;
}

bool CMarkupFileManager::GetEditableMarkupName(std::string& name) const
{
    name.clear();
    return false;
}
