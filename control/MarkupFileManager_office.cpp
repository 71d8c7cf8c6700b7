// The markup-file manager's office pages: the office viewer window started
// at the first page the input-driver host asks for, each page rendered to a
// metafile, the page count appended to the document as it arrives.

#include "MarkupFileManager.h"

int CMarkupFileManager::RenderOfficePage(const char*, int, void*)
{
    // No office viewer yet: no page is rendered.
    return 0;
}
