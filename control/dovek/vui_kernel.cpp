// The kernel wrappers.

#include "vui_kernel.h"

#include <crvrfs.h>

#include <utility>

namespace
{
// Set while the remote file system this process started is running.
bool s_remoteFilesStarted = false;
} // namespace

// ---- CVuiKernel ----

CVuiKernel::CVuiKernel(int argument, int makePath)
{
    // The remote file system is started at most once while the shared flag is set; makePath
    // chooses between making the cache path and only looking it up, and a later kernel skips this
    // while the flag is set.
    if (!s_remoteFilesStarted)
    {
        char path[VUI_PATH_SIZE] = {};
        int found = makePath ? rfs_makeDirectFilePath(path) : rfs_getDirectFilePath(path);
        // Without a cache directory there is nothing to start, and nothing to end later.
        if (found && rfs_init(path, 0))
            s_remoteFilesStarted = true;
    }
    // The kernel is created whether or not the remote file system started.
    m_kernel = vui_create(argument);
}

CVuiKernel::~CVuiKernel()
{
    // The kernel is deleted before the remote file system ends, and the flag is cleared so a later
    // kernel can start it again.
    vui_delete(m_kernel);
    if (s_remoteFilesStarted)
    {
        rfs_exit();
        s_remoteFilesStarted = false;
    }
}

bool CVuiKernel::RemoteFilesStarted()
{
    return s_remoteFilesStarted;
}

int CVuiKernel::CreateFolder(const char* path, int flags)
{
    return vui_createFolder(m_kernel, path, flags);
}

std::unique_ptr<CVuiFolder> CVuiKernel::OpenFolder()
{
    VuiHandle folder = vui_openFolder(m_kernel);
    // A zero kernel handle gives no wrapper rather than one holding 0.
    return folder ? std::make_unique<CVuiFolder>(folder) : nullptr;
}

int CVuiKernel::CloseFolder(std::unique_ptr<CVuiFolder> folder, int flags)
{
    // The wrapper passed in is consumed: its handle goes to the kernel and the wrapper is
    // destroyed when the call returns; a null folder passes handle 0.
    return vui_closeFolder(m_kernel, folder ? folder->GetHandle() : 0, flags);
}

CVuiDocumentPtr CVuiKernel::BuildAutoDoc(const CVuiFolder* folder, char* path, int* pagesOut, char** pageNames,
                                         int pageNameCount, char** pageTypes, char* failedName,
                                         const char* extension, int hybrid, int reserved)
{
    int index = vui_buildAutoDoc(m_kernel, folder ? folder->GetHandle() : 0, path, pagesOut, pageNames,
                                 pageNameCount, pageTypes, failedName, extension, hybrid, reserved);
    // An index of -1 reports failure; any other index becomes a document that looks its handle up
    // in the folder at that index.
    return index != -1 ? CVuiDocumentPtr(new CVuiDocument(folder, index)) : nullptr;
}

CVuiDocumentPtr CVuiKernel::FindDocByName(const CVuiFolder* folder, const char* name, int ignoreCase)
{
    // Only the folder's handle is needed here, not the kernel's.
    int index = vui_findDocByName(folder ? folder->GetHandle() : 0, name, ignoreCase);
    return index != -1 ? CVuiDocumentPtr(new CVuiDocument(folder, index)) : nullptr;
}

int CVuiKernel::CreateInputDriverList(const char* iniPath)
{
    return vui_createInputDriverList(m_kernel, iniPath);
}

int CVuiKernel::SetInputDriverExecFuncs(const VuiExecSlot* table)
{
    return vui_setInputDriverExecFuncs(m_kernel, table);
}

int CVuiKernel::SetInputDriverIni(const char* iniPath)
{
    return vui_setInputDriverIni(m_kernel, iniPath);
}

int CVuiKernel::SetDisplayFunc(const VuiDrawHook* table)
{
    return vui_set_display_func(m_kernel, table);
}

int CVuiKernel::GetSaveDriverListCount()
{
    return vui_getSaveDriverListCount(m_kernel);
}

int CVuiKernel::GetSaveDriverTypeByIndex(int index, char* type)
{
    return vui_getSaveDriverTypeByIndex(m_kernel, index, type);
}

std::unique_ptr<CVuiViewport> CVuiKernel::NewViewport(const RECT* rect, int hostRecordSize)
{
    VuiHandle viewport = vui_new_viewport(m_kernel, rect, hostRecordSize);
    return viewport ? std::make_unique<CVuiViewport>(viewport) : nullptr;
}

int CVuiKernel::CloseViewport(const CVuiViewport* viewport)
{
    return vui_close_viewport(m_kernel, viewport ? viewport->GetHandle() : 0);
}

int CVuiKernel::AttachDoc(const CVuiViewport* viewport, int index, int page, int* loadCode, int* markupCode,
                          const char* name)
{
    return vui_attachDoc(m_kernel, viewport ? viewport->GetHandle() : 0, index, page, loadCode, markupCode, name);
}

int CVuiKernel::AttachPageNumber(const CVuiViewport* viewport, int page, int* loadCode, int* markupCode)
{
    return vui_attachPageNumber(m_kernel, viewport ? viewport->GetHandle() : 0, page, loadCode, markupCode);
}

int CVuiKernel::GetCurrentPage(const CVuiViewport* viewport)
{
    return vui_getCurrentPage(m_kernel, viewport ? viewport->GetHandle() : 0);
}

int CVuiKernel::GetPageCount(const CVuiViewport* viewport)
{
    return vui_getPageCount(m_kernel, viewport ? viewport->GetHandle() : 0);
}

int CVuiKernel::ChangeImageLayer(int state, int image, int layer, const CVuiViewport* viewport)
{
    // The kernel takes the viewport first, then state, image and layer; a null viewport passes 0.
    return vui_change_image_layer(viewport ? viewport->GetHandle() : 0, state, image, layer);
}

// ---- CVuiViewport ----

int CVuiViewport::SetPaletteType(int type)
{
    return vui_set_palette_type(m_viewport, type);
}

int CVuiViewport::GetPaletteType()
{
    return vui_get_palette_type(m_viewport);
}

int CVuiViewport::GetImageType(int image)
{
    return vui_get_image_type(m_viewport, image);
}

int CVuiViewport::GetImageCount()
{
    return vui_get_imagecount(m_viewport);
}

int64_t CVuiViewport::GetImageColor(int image)
{
    return vui_get_image_color(m_viewport, image);
}

int CVuiViewport::GetDrawMode()
{
    return vui_get_draw_mode(m_viewport);
}

int CVuiViewport::SetDrawMode(int mode)
{
    return vui_set_draw_mode(m_viewport, mode);
}

int CVuiViewport::ParseImages(int mode, int* status, const RECT* rect, int /*ignored*/)
{
    return vui_parse_images(m_viewport, mode, status, rect, 0);
}

HostRecord* CVuiViewport::GetUserData()
{
    return vui_get_user_data(m_viewport);
}

int CVuiViewport::SetBackgroundRgb(COLORREF rgb)
{
    // The COLORREF is split into bytes: RGB(255, 128, 0) sends red 255, green 128 and blue 0.
    return vui_set_background_rgb(m_viewport, GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

int64_t CVuiViewport::GetBackground()
{
    return vui_get_background(m_viewport);
}

int CVuiViewport::GetClipSize(RECT* clip)
{
    return vui_get_clip_size(m_viewport, clip);
}

int CVuiViewport::GetClip(RECT* clip)
{
    return vui_get_clip(m_viewport, clip);
}

int CVuiViewport::SetClip(const RECT* clip, int orientation)
{
    return vui_set_clip(m_viewport, clip, orientation);
}

int CVuiViewport::ResizeViewport(const RECT* rect)
{
    return vui_resize_viewport(m_viewport, rect);
}

int CVuiViewport::SetImageRgb(int image, COLORREF rgb)
{
    return vui_set_image_rgb(m_viewport, image, GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

COLORREF CVuiViewport::GetImageRgb(int image)
{
    // The channels start at 0, so any the kernel leaves unwritten come back as 0.
    int red = 0;
    int green = 0;
    int blue = 0;
    vui_get_image_rgb(m_viewport, image, &red, &green, &blue);
    return RGB(red, green, blue);
}

int CVuiViewport::SetOrient(int orientation)
{
    return vui_set_orient(m_viewport, orientation);
}

int CVuiViewport::SetOrientNext()
{
    return vui_set_orient_next(m_viewport);
}

int CVuiViewport::SetOrientPrevious()
{
    return vui_set_orient_previous(m_viewport);
}

int CVuiViewport::SetDrawFunctions(const VuiDrawHook* table)
{
    return vui_set_draw_functions(m_viewport, table);
}

int CVuiViewport::SetMarkupDrawFunctions(const VuiDrawHook* table)
{
    return vui_set_markup_draw_functions(m_viewport, table);
}

int CVuiViewport::SetMarkupSelectFunctions(const VuiDrawHook* table)
{
    return vui_set_markup_select_functions(m_viewport, table);
}

int CVuiViewport::SetAxFunctions(const VuiAxHook* table)
{
    return vui_set_ax_functions(m_viewport, table);
}

int CVuiViewport::ZoomIn(double factor)
{
    return vui_zoom_in(m_viewport, factor);
}

int CVuiViewport::ZoomOut(double factor)
{
    return vui_zoom_out(m_viewport, factor);
}

int CVuiViewport::ZoomExtents()
{
    return vui_zoom_extents(m_viewport);
}

int CVuiViewport::ZoomWidth()
{
    return vui_zoom_width(m_viewport);
}

int CVuiViewport::ZoomPrevious()
{
    return vui_zoom_previous(m_viewport);
}

int CVuiViewport::ZoomPoint(POINT point, int in)
{
    return vui_zoom_point(m_viewport, point, in);
}

int CVuiViewport::ZoomInPoint(POINT point, double factor)
{
    return vui_zoom_in_point(m_viewport, point, factor);
}

double CVuiViewport::GetZoomAbsolute()
{
    return vui_get_zoom_absolute(m_viewport);
}

int CVuiViewport::PanClipSize(POINT delta)
{
    // The kernel takes the offset before the viewport.
    return vui_pan_clip_size(delta, m_viewport);
}

int CVuiViewport::CountImageLayer(int image)
{
    return vui_count_image_layer(m_viewport, image, 1);
}

int CVuiViewport::HasImageType(int mask)
{
    return vui_has_image_type(m_viewport, mask);
}

int CVuiViewport::SetImageState(int image, int state)
{
    return vui_set_image_state(m_viewport, image, state);
}

int CVuiViewport::InquireImageLayer(char* name, char* info, int* visible, int image, int layer)
{
    return vui_inquire_image_layer(m_viewport, name, info, visible, image, layer);
}

int CVuiViewport::InquireImageLayerVisible(int* visible, int image, int layer)
{
    return vui_inquire_image_layer_visible(m_viewport, visible, image, layer);
}

int CVuiViewport::GetOrientedPaperLimits(double* limits)
{
    // limits must hold four doubles, read as x0, y0, x1, y1 once the kernel fills them, then
    // reordered for the orientation; the kernel's result is returned in every case. From (0, 0,
    // 100, 50), orientation 1 gives (50, 0, 0, 100), 2 gives (100, 50, 0, 0), 3 gives (0, 100, 50,
    // 0), and other values leave them.
    int result = vui_getPaperLimits(m_viewport, limits);
    const double x0 = limits[0];
    const double y0 = limits[1];
    const double x1 = limits[2];
    const double y1 = limits[3];
    switch (vui_get_orient(m_viewport))
    {
        case 1:
            limits[0] = y1, limits[1] = x0, limits[2] = y0, limits[3] = x1;
            break;
        case 2:
            limits[0] = x1, limits[1] = y1, limits[2] = x0, limits[3] = y0;
            break;
        case 3:
            limits[0] = y0, limits[1] = x1, limits[2] = y1, limits[3] = x0;
            break;
        default:
            break;
    }
    return result;
}

// ---- CVuiFolder ----

CVuiDocumentPtr CVuiFolder::GetSafeIdDoc(int safeId)
{
    VuiHandle document = vui_getSafeIdDoc(m_folder, safeId);
    // The handle the kernel returns is wrapped directly rather than looked up by index.
    return document ? CVuiDocumentPtr(new CVuiDocument(document)) : nullptr;
}

// ---- CVuiDocument ----

CVuiDocument::CVuiDocument(const CVuiFolder* folder, int index) : m_index(index)
{
    // Without a folder no handle is looked up.
    if (folder != nullptr)
        m_document = vui_getDoc(folder->GetHandle(), index);
}

void CVuiDocument::Reset(VuiHandle document)
{
    SetHandle(document);
}

void CVuiDocument::SetHandle(VuiHandle document)
{
    // A new handle always comes with m_word cleared.
    m_document = document;
    m_word = 0;
}

void CVuiDocument::CopyFrom(const CVuiDocument& other)
{
    // Only the handle and m_word are copied; the cached index, counts and name are not.
    m_document = other.m_document;
    m_word = other.m_word;
}

int CVuiDocument::GetDocIndex()
{
    // Each of these getters stores the kernel's answer in its field as well as returning it.
    return m_index = vui_getDocIndex(m_document);
}

int CVuiDocument::GetDocSafeId()
{
    return m_safeId = vui_getDocSafeId(m_document);
}

int CVuiDocument::GetDocPageCount()
{
    return m_pageCount = vui_getDocPageCount(m_document);
}

bool CVuiDocument::IsDocValid()
{
    // Every code other than 2 counts as valid; the code itself is kept in m_validity.
    m_validity = vui_isDocValid(m_document);
    return m_validity != 2;
}

bool CVuiDocument::GetSpecsForDoc()
{
    // A zero handle returns false without a kernel call; otherwise one call fills the cached
    // fields and the name, and its return value becomes the index.
    if (m_document == 0)
        return false;
    m_index = vui_getSpecsForDoc(m_document, &m_pageCount, &m_loaded, &m_safeId, &m_validity, &m_kinds,
                                 &m_reserved, m_name);
    return true;
}

const char* CVuiDocument::GetDocName()
{
    // The name goes into the document's own buffer, so the pointer lasts only as long as the
    // document and its content changes with the next call.
    vui_getDocName(m_document, m_name);
    return m_name;
}

CVuiPagePtr CVuiDocument::AddPage()
{
    VuiHandle page = vui_addPage(m_document);
    return page ? CVuiPagePtr(new CVuiPage(page)) : nullptr;
}

CVuiPagePtr CVuiDocument::GetPage(int page)
{
    VuiHandle handle = vui_getPage(m_document, page);
    return handle ? CVuiPagePtr(new CVuiPage(handle)) : nullptr;
}

int CVuiDocument::RemoveImageFromDoc(int page, int image, int count, char* path)
{
    return vui_removeImageFromDoc(m_document, page, image, count, path);
}

int CVuiDocument::RemoveMarkupFromDoc(int index, int count)
{
    return vui_removeMarkupFromDoc(m_document, index, count);
}

int CVuiDocument::GetMainImageForDoc(char* path, char* type)
{
    return vui_getMainImageForDoc(m_document, path, type);
}

int CVuiDocument::SetDocMarkupPath(const char* path)
{
    return vui_setDocMarkupPath(m_document, path);
}

int CVuiDocument::SetDocImageInvalid(int image)
{
    return vui_setDocImageInvalid(m_document, image);
}

int CVuiDocument::SetStorage(int on, CVuiStorage* storage)
{
    // The document's handle is not passed; the kernel call takes only the switch and the storage.
    return vui_setstorage(on, storage);
}

void CVuiDocument::PutDoc()
{
    // A zero handle skips the kernel call, so a second PutDoc gives nothing back again.
    if (m_document != 0)
        vui_putDoc(m_document);
    // A handle given back is never used again.
    SetHandle(0);
}

void CVuiDocument::Release()
{
    // The handle is given back before the object deletes itself, so it must have been made with
    // new and must not be used afterwards.
    PutDoc();
    delete this;
}

// ---- CVuiPage ----

CVuiPage::CVuiPage(VuiHandle page) : m_page(page)
{
    // The page's specs are fetched once, at construction, and the kernel's result is kept in
    // m_specResult.
    m_specResult = vui_getSpecsForPage(m_page, &m_index, &m_imageCount, m_name, &m_kinds, &m_reserved);
}

CVuiImagePtr CVuiPage::GetImage(int image)
{
    VuiHandle handle = vui_getImage(m_page, image);
    return handle ? CVuiImagePtr(new CVuiImage(handle, false)) : nullptr;
}

CVuiImagePtr CVuiPage::GetMarkup()
{
    VuiHandle handle = vui_getMarkup(m_page);
    return handle ? CVuiImagePtr(new CVuiImage(handle, true)) : nullptr;
}

int CVuiPage::AddImageToPage(const CVuiKernel& kernel, const char* path, const char* type, int pageIndex)
{
    // After the add, a pageIndex of 0 or more is written to the page's image 0; a negative
    // pageIndex skips this, and the add's result is returned either way.
    int result = vui_addImageToPage(kernel.GetHandle(), m_page, path, type);
    if (pageIndex >= 0)
        if (CVuiImagePtr first = GetImage(0))
            first->SetImagePageIndex(pageIndex);
    return result;
}

int CVuiPage::AddMarkupToPage(const char* path)
{
    return vui_addMarkupToPage(m_page, path);
}

void CVuiPage::Release()
{
    // A zero handle is not given back, but the object still deletes itself.
    if (m_page != 0)
        vui_putPage(m_page);
    delete this;
}

// ---- CVuiImage ----

CVuiImage::CVuiImage(VuiHandle image, bool isMarkup) : m_image(image), m_isMarkup(isMarkup)
{
    m_specResult = vui_getSpecsForImage(m_image, &m_kind, m_path, &m_pageIndex);
}

int CVuiImage::SetImagePageIndex(int pageIndex)
{
    return vui_setImagePageIndex(m_image, pageIndex);
}

void CVuiImage::Release()
{
    if (m_image != 0)
    {
        // Markup and plain images go back through different kernel calls, chosen by the flag given
        // at construction.
        if (m_isMarkup)
            vui_putMarkup(m_image);
        else
            vui_putImage(m_image);
    }
    delete this;
}
