/*
 * Renders office pages on demand through one COfficeDocumentWindow, which the first page starts
 * and which is kept afterwards. RenderOfficePage makes a temporary metafile path and draws into
 * it, and its first success starts the page count. OnOfficePageCount takes the window's totals,
 * and at the end appends the counted pages to the kernel document and restores the thread's
 * priority. Message texts come from the module's string table, which is filled once before the
 * first load.
 */
#include "office_pages.h"

#include "kern.h"
#include "kernel_status_message.h"
#include "paths.h"

#include <standin_process.h>
#include <standin_resource.h>

#include <string>

#include <unistd.h>

namespace
{

constexpr char kViewerLibrary[] = "sccvw.dll";
constexpr UINT kCannotOpenFile = 54014;
constexpr UINT kCannotLoadLibrary = 54643;
constexpr UINT kWarningCaption = 54644;

const StandInString kStrings[] = {
    {kCannotLoadLibrary, "Unable to load the program extension library %s"},
    {kWarningCaption, " Warning"},
};

// The first call adds the error map's strings and this file's strings to the module, once per
// process. A missing string gives empty text, and a longer one is cut to the 1024-byte buffer.
std::string LoadText(UINT id)
{
    static const HMODULE module = []
    {
        HMODULE own = StandInCurrentModule();
        AddKernelStatusStrings(own);
        StandInAddStrings(own, kStrings);
        return own;
    }();
    char buffer[1024];
    int length = LoadStringA(module, id, buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, size_t(length)) : std::string();
}

} // namespace

COfficePages::COfficePages(COfficePagesHost& host) : m_host(host) {}

COfficePages::~COfficePages() = default;

int COfficePages::RenderOfficePage(const char* fileName, int pageIndex, void* pageResult)
{
    if (pageResult == nullptr)
        return 0;
    if (!m_officeWindow)
        StartOfficeViewer(fileName);
    // A viewer that did not start has nothing to draw from.
    if (!m_officeWindow || !m_officeWindow->IsFileOpen())
        return 0;
    auto& record = *static_cast<OfficePageResult*>(pageResult);
    // Each page gets a fresh temporary path, and the render writes its file there.
    if (!MakeTempFilePath(sizeof record.path, "emf", record.path))
        return 0;
    if (!m_officeWindow->RenderPageToMetafile(pageIndex, record))
    {
        // Nobody is told of a page that failed: its file would pile up.
        ::unlink(record.path);
        record.path[0] = '\0';
        return 0;
    }
    // The count starts once, after the first page that drew, so a document whose pages cannot be
    // drawn starts no worker.
    if (m_startCounting)
    {
        m_startCounting = false;
        m_officeWindow->StartPaintThread();
    }
    return 1;
}

bool COfficePages::StartOfficeViewer(const char* fileName)
{
    m_officeWindow = std::make_unique<COfficeDocumentWindow>(this);
    HWND owner = m_host.GetOfficeMessageOwner();
    std::string caption = LoadText(kWarningCaption);
    // The library stays loaded for the life of the process.
    if (LoadLibraryA(kViewerLibrary) == nullptr)
    {
        MessageBoxA(owner, FillTableString(LoadText(kCannotLoadLibrary), kViewerLibrary).c_str(),
                    caption.c_str(), MB_ICONWARNING);
        return false;
    }
    if (!m_officeWindow->Create())
        return false;
    if (!m_officeWindow->OpenFile(fileName))
    {
        MessageBoxA(owner,
                    FillTableString(LoadText(kCannotOpenFile), fileName != nullptr ? fileName : "").c_str(),
                    caption.c_str(), MB_ICONWARNING);
        return false;
    }
    m_startCounting = true;
    return true;
}

void COfficePages::OnOfficePageCount(int count)
{
    // -1 keeps the last total, appends pages up to it and restores the priority; the host is given
    // the total in either case.
    if (count != -1)
        m_officePageCount = count;
    else
    {
        AppendCountedPages();
        EndOfficeRendering();
    }
    m_host.SetOfficePageCount(m_officePageCount);
}

void COfficePages::EndOfficeRendering()
{
    if (m_officeWindow)
        m_officeWindow->RestorePriority();
}

void COfficePages::CloseOfficeWindow()
{
    m_officeWindow.reset();
}

void COfficePages::AppendCountedPages()
{
    CKern* kern = GetKern();
    if (kern == nullptr || kern->GetKernel() == nullptr || kern->GetFolder() == nullptr)
        return;
    CVuiDocumentPtr document = kern->GetFolder()->GetSafeIdDoc(m_host.GetOfficeDocSafeId());
    if (!document)
        return;
    char image[VUI_PATH_SIZE] = {};
    char type[VUI_TYPE_SIZE] = {};
    // With a document of 1 page and a count of 4, pages 1, 2 and 3 are added, each showing the
    // main image at that office page index. A page that AddPage refuses is skipped, and its index
    // is used up.
    document->GetMainImageForDoc(image, type);
    // Each new page shows the office page of its own index.
    for (int pages = document->GetDocPageCount(); pages < m_officePageCount; ++pages)
        if (CVuiPagePtr page = document->AddPage())
            page->AddImageToPage(*kern->GetKernel(), image, type, pages);
}
