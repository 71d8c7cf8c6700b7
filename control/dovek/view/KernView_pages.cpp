// The viewer window's pages, and the lists of its image and markup layers
// that the layer dialogs, the tool bars and the automation methods read by
// index.

#include "KernView.h"

#include "kern_view_strings.h"
#include "kernel_status_message.h"

#include <layer_prop.h>
#include <markup_controller.h>

#include <cstdio>
#include <ctime>

namespace
{

// Entry 0 of the image layer list. GetImageLayerName gives it for index 0 and always reports it
// visible, so the viewport's layer k appears at list index k + 1.
const char* const kAllImageLayers = "All Image Layers OFF ";
// Entry 0 of the markup layer list. GetMarkupLayerText gives it for layer -1, whatever document is
// passed.
const char* const kAllRedlineLayers = "All Redline Layers OFF ";

// Caps on the characters taken from a markup layer's author and name when its text is built.
constexpr size_t kAuthorLength = 260;
constexpr size_t kLayerNameLength = 128;

} // namespace

// Returns the one-based page number, because the kernel counts pages from zero. It returns 1 when
// there is no viewport, kern or kernel.
int CKernView::GetCurrentPage()
{
    if (m_viewport == nullptr || m_kern == nullptr || m_kern->GetKernel() == nullptr)
        return 1;
    return m_kern->GetKernel()->GetCurrentPage(m_viewport.get()) + 1;
}

void CKernView::NextPage()
{
    if (m_viewport == nullptr || m_kern == nullptr || m_kern->GetKernel() == nullptr)
        return;
    // current is zero-based, so the next page in AttachPage's one-based numbering is current + 2.
    // With 5 pages and current 4 (the fifth page), 5 < 5 fails and nothing happens.
    const int current = m_kern->GetKernel()->GetCurrentPage(m_viewport.get());
    if (current + 1 < m_pageCount)
        AttachPage(current + 2);
}

void CKernView::PrevPage()
{
    if (m_viewport == nullptr || m_kern == nullptr || m_kern->GetKernel() == nullptr)
        return;
    const int current = m_kern->GetKernel()->GetCurrentPage(m_viewport.get());
    // This means current > 0. AttachPage(current) is the previous page one-based: current 2 (the
    // third page) attaches page 2, which is kernel page 1.
    if (current + 1 > 1)
        AttachPage(current);
}

void CKernView::FirstPage()
{
    // There is no bounds check here. AttachPage refuses any change when the document has fewer
    // than two pages.
    AttachPage(1);
}

void CKernView::LastPage()
{
    AttachPage(m_pageCount);
}

// page is one-based. Returns 1 on success and 0 when refused or failed. m_pageChangePending is
// cleared only near the end of Draw, so a second call before the next paint returns 0.
int CKernView::AttachPage(int page)
{
    // One page change per paint.
    if (m_viewport == nullptr || m_kern == nullptr || m_kern->GetKernel() == nullptr || m_pageCount < 2 ||
        m_pageChangePending)
        return 0;
    m_pageChangePending = 1;
    int loadCode = 0;
    int markupCode = 0;
    int status = 0;
    {
        // The scope binds the kernel's callbacks to this view for the duration of the call, as in
        // AttachDocument.
        CKernCallScope calling(m_kern, this);
        status = m_kern->GetKernel()->AttachPageNumber(m_viewport.get(), page - 1, &loadCode, &markupCode);
    }
    if (status != 0)
    {
        char trace[128];
        std::snprintf(trace, sizeof trace, "AttachPrevPage failed, returned %d %d %d...\n", status,
                      markupCode, loadCode);
        ::OutputDebugStringA(trace);
        // The error text is shown in the message box below, after the layer lists have been
        // rebuilt.
        KernelStatusMessage(m_errorText, status, markupCode, loadCode, nullptr);
    }
    // The palette is registered again whether or not the attach succeeded.
    RegisterPalette(1);
    if (status == 0)
    {
        // The controller is given the zero-based page.
        if (m_controller != nullptr)
            m_controller->SelectPage(page - 1, GetCurrentView());
        m_currentPage = page;
    }
    Refresh();
    // Both layer lists are rebuilt and their stale flags cleared on failure too, because the
    // kernel still shows the earlier page.
    RefreshImageLayerLists();
    m_imageLayersStale = 0;
    RefreshMarkupLayerLists();
    m_markupLayersStale = 0;
    if (status != 0)
    {
        // The kernel keeps the page it showed; the markup stays with it, so
        // nothing is drawn or printed over another page's drawing.
        ::MessageBoxA(m_hWnd, m_errorText.c_str(), kKernViewCaption, MB_OK | MB_ICONWARNING);
        return 0;
    }
    return 1;
}

int CKernView::GetImageLayerCount()
{
    if (m_viewport == nullptr)
        return 0;
    // The +1 is list entry 0. With no viewport the count is 0, and DrawAttached's count < 2 test
    // then hides the layers button.
    return m_viewport->CountImageLayer(m_layerImage) + 1;
}

bool CKernView::GetImageLayerName(int index, std::string& name, int& visible)
{
    if (index == 0)
    {
        name = kAllImageLayers;
        visible = 1;
        return true;
    }
    if (m_viewport == nullptr)
        return false;
    // The buffers start zeroed, and the last byte is forced to zero before copying in case the
    // viewport fills the whole buffer.
    char layerName[VUI_LAYER_NAME_SIZE] = {};
    char info[VUI_LAYER_INFO_SIZE] = {};
    int shown = 0;
    // Converts the list index to the viewport's layer index. A nonzero result means the layer was
    // found.
    const int result = m_viewport->InquireImageLayer(layerName, info, &shown, m_layerImage, index - 1);
    if (result != 0)
    {
        layerName[sizeof layerName - 1] = '\0';
        name = layerName;
        visible = shown;
    }
    return result != 0;
}

void CKernView::RefreshImageLayerLists()
{
    const int count = GetImageLayerCount();
    m_imageLayerNames.clear();
    m_imageLayerVisible.clear();
    for (int index = 0; index < count; ++index)
    {
        std::string name;
        int visible = 0;
        // Indices whose lookup fails are skipped, so the lists can be shorter than
        // GetImageLayerCount.
        if (GetImageLayerName(index, name, visible))
        {
            m_imageLayerNames.push_back(name);
            m_imageLayerVisible.push_back(visible);
        }
    }
}

int CKernView::GetMarkupLayerCount()
{
    // Starts at 1 for the all-layers entry. Two documents with 3 and 2 layers give 6.
    int count = 1;
    if (m_controller != nullptr)
        for (int document = 0; document < m_controller->StateCount(); ++document)
            count += m_controller->LayerCountAt(document);
    return count;
}

// layer counts within document, from 0. -1 gives the all-layers entry.
bool CKernView::GetMarkupLayerText(int layer, std::string& text, int& visible, int document)
{
    if (layer == -1)
    {
        text = kAllRedlineLayers;
        visible = 1;
        return true;
    }
    if (m_controller == nullptr || layer < 0 || layer >= m_controller->LayerCountAt(document))
        return false;
    CLayerProp entry("", "", false, 0);
    bool shown = false;
    if (!m_controller->GetLayer(document, layer, entry, shown))
        return false;
    // Built as "author, name", each part cut to its cap.
    text = entry.m_author.substr(0, kAuthorLength) + ", " + entry.m_name.substr(0, kLayerNameLength);
    // A zero time means no stamp. Otherwise ", M/D/YY H:MM" in local time is appended: tm_mon
    // counts from 0, and tm_year % 100 keeps two digits.
    if (entry.m_time != 0)
    {
        const std::time_t time = entry.m_time;
        std::tm local = {};
        localtime_r(&time, &local);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, ", %d/%d/%02d %d:%02d", local.tm_mon + 1, local.tm_mday,
                      local.tm_year % 100, local.tm_hour, local.tm_min);
        text += stamp;
    }
    visible = shown ? 1 : 0;
    return true;
}

// Also records, per document, whether it is the editable one, and the half-open range its layers
// take in the flat order. Documents with 3 and 2 layers give m_firstLayer {0, 3} and m_endLayer
// {3, 5}.
void CKernView::RefreshMarkupLayerLists()
{
    m_markupLayerTexts.clear();
    m_markupLayerVisible.clear();
    m_editableMarks.clear();
    m_firstLayer.clear();
    m_endLayer.clear();
    if (m_controller == nullptr)
        return;
    int editable = 0;
    // If no editable document is found, document 0 is marked editable.
    if (!m_controller->FindEditable(editable))
        editable = 0;
    int sum = 0;
    for (int document = 0; document < m_controller->StateCount(); ++document)
    {
        m_editableMarks.push_back(document == editable ? 1 : 0);
        m_firstLayer.push_back(sum);
        sum += m_controller->LayerCountAt(document);
        m_endLayer.push_back(sum);
    }
    // Entry 0 stands for every layer; the indices count it whichever
    // document holds the first layer.
    if (sum == 0)
        return;
    std::string text;
    int visible = 0;
    // The entry-0 text comes first, then each document's layers in document order.
    GetMarkupLayerText(-1, text, visible, 0);
    m_markupLayerTexts.push_back(text);
    m_markupLayerVisible.push_back(visible);
    for (int document = 0; document < m_controller->StateCount(); ++document)
        for (int layer = 0; layer < m_controller->LayerCountAt(document); ++layer)
        {
            GetMarkupLayerText(layer, text, visible, document);
            m_markupLayerTexts.push_back(text);
            m_markupLayerVisible.push_back(visible);
        }
}

bool CKernView::GetDocumentName(std::string& name)
{
    name.clear();
    // On false the name is left empty.
    CVuiDocumentPtr document = ShownDocument();
    if (document == nullptr)
        return false;
    name = document->GetDocName();
    return true;
}
