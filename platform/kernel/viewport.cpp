// Viewports: their life, the document they show, their tables, colours and
// display settings, and the images of the shown page.

#include "crvkrnl_p.h"
#include "kernel_limits_p.h"
#include "kernel_standin.h"

#include <standin_names.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unordered_map>

namespace crv
{

// Gives the colour an image is drawn in: while paletteType is 1, every colour except the
// background becomes black, and the background colour passes unchanged. With any other paletteType
// the colour is returned as it is.
COLORREF Viewport::Effective(COLORREF colour) const
{
    return paletteType == 1 && colour != background ? RGB(0, 0, 0) : colour;
}

namespace
{

// Asks the viewport's set-colour draw hook for a palette index. With no hook installed, the index
// is 0. The colour goes to the hook as its three components in a fresh record, and the hook writes
// its answer into colorIndex.
int CallColourHook(Viewport& viewport, COLORREF colour)
{
    if (!viewport.draw[VUI_DRAW_SET_COLOR])
        return 0;
    DrawRecord record = viewport.NewRecord();
    record.shape.color = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    CCallbackScope scope(&viewport);
    // While this flag is set, MapColour and BackgroundIndex return 0 without calling the hook. A
    // hook that asks for a colour therefore cannot call itself again.
    viewport.mapping = true;
    viewport.draw[VUI_DRAW_SET_COLOR](&record);
    viewport.mapping = false;
    return record.colorIndex;
}

} // namespace

// Each colour is sent to the hook only once. Later calls read colourIndex, and colours keeps the
// same pairs in first-seen order so vui_register_palette can map them again in that order.
int Viewport::MapColour(COLORREF colour)
{
    auto it = colourIndex.find(colour);
    if (it != colourIndex.end())
        return it->second;
    // A colour hook that asks for a colour itself gets no second call.
    if (mapping)
        return 0;
    int index = CallColourHook(*this, colour);
    colourIndex.emplace(colour, index);
    colours.emplace_back(colour, index);
    return index;
}

// The index is cached together with the background it was computed for. After
// vui_set_background_rgb changes the background, or vui_register_palette clears backgroundMapped,
// the next call asks the hook again.
int Viewport::BackgroundIndex()
{
    // Not from the images' colours: a print maps those through a hook that
    // makes every one black, and the white a viewer gave an image on a dark
    // background would then give the printed page black.
    if (backgroundMapped && mappedBackground == background)
        return backgroundIndex;
    if (mapping)
        return 0;
    backgroundIndex = CallColourHook(*this, background);
    mappedBackground = background;
    backgroundMapped = true;
    return backgroundIndex;
}

// Collects the images of the shown page whose Drawn() holds, in page order. With no shown page the
// list is empty. The vui_*image* calls below count their indexes over this list, so an image's
// index depends only on the drawn images before it.
std::vector<std::shared_ptr<Image>> Viewport::DrawnImages() const
{
    std::vector<std::shared_ptr<Image>> drawn;
    if (Page* shown = ShownPage())
        for (const auto& image : shown->images)
            if (image->Drawn())
                drawn.push_back(image);
    return drawn;
}

// Rebuilds the drawn list on every call. A negative or past-the-end index gives null, and callers
// turn null into their 0 result.
std::shared_ptr<Image> Viewport::DrawnImage(int index) const
{
    auto drawn = DrawnImages();
    if (index < 0 || size_t(index) >= drawn.size())
        return nullptr;
    return drawn[size_t(index)];
}

// Every draw record starts zeroed and carries the host record and the view scale divided by
// kResolutionDoc.
DrawRecord Viewport::NewRecord() const
{
    DrawRecord record{};
    record.host = host;
    record.scale = view.scale / kResolutionDoc;
    return record;
}

// Does nothing for an unknown handle. Otherwise the viewport gives up its hold on its document's
// shows count and its handle. Erasing it from the kernel's map then destroys it, without calling
// any of its hooks.
void CloseViewport(Kernel& kernel, VuiHandle handle)
{
    auto it = kernel.viewports.find(handle);
    if (it == kernel.viewports.end())
        return;
    if (it->second->document)
        --it->second->document->shows;
    DropHandle(handle);
    kernel.viewports.erase(it);
}

} // namespace crv

using namespace crv;

namespace
{

// Each component is clamped to 0..255 before packing. For example, (300, -5, 128) becomes RGB(255,
// 0, 128).
COLORREF ClampedRgb(int red, int green, int blue)
{
    return RGB(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255));
}

// Accepts a rectangle 1 to 32767 units wide and high whose left and top lie within ±32767. For
// example, {0, 0, 800, 600} passes and {10, 10, 10, 20} fails with a width of 0.
bool ValidDeviceRect(const RECT* rect)
{
    if (!rect)
        return false;
    long w = long(rect->right) - rect->left, h = long(rect->bottom) - rect->top;
    return w >= 1 && h >= 1 && w <= 32767 && h <= 32767 && std::abs(long(rect->left)) <= 32767 &&
           std::abs(long(rect->top)) <= 32767;
}

// Resolves both handles. The viewport is returned only when it belongs to that kernel, so a
// viewport handle passed with another kernel's handle gives null.
Viewport* KernelViewport(VuiHandle kernelHandle, VuiHandle handle)
{
    Kernel* kernel = FindKernel(kernelHandle);
    Viewport* viewport = FindViewport(handle);
    if (!kernel || !viewport || viewport->kernel != kernel)
        return nullptr;
    return viewport;
}

// Process-wide counter that stamps a page's lastShown each time it is left or shown.
// LetGoOfHiddenPages sorts on these stamps to find the least recently shown pages.
std::atomic<uint64_t> g_shows{0};

// The page being left is stamped before the switch, so it sorts as more recent than pages left
// earlier. The document's shows count moves from the old document to the new one, and the view
// history is dropped. The view is reset to the page's extents only when a page ends up shown.
void Show(Viewport& viewport, std::shared_ptr<Document> document, int page)
{
    if (Page* left = viewport.ShownPage())
        left->lastShown = ++g_shows;
    if (viewport.document)
        --viewport.document->shows;
    viewport.document = std::move(document);
    if (viewport.document)
        ++viewport.document->shows;
    viewport.page = page;
    viewport.history.clear();
    if (Page* shown = viewport.ShownPage())
    {
        shown->lastShown = ++g_shows;
        viewport.view = ExtentsView(viewport);
    }
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return ::stat(StandInNameToFileSystem(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An overlay names a file relative to its document, never above it.
bool SafeOverlayName(const std::string& name)
{
    // An empty name or one starting with '/' is refused before the segment walk.
    if (name.empty() || name[0] == '/')
        return false;
    size_t start = 0;
    // The loop runs through name.size() itself, so a trailing '/' yields one empty last segment,
    // which passes. Example: "a/../b" is refused at its second segment, while "a/..b" and "..x"
    // pass.
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        // Only a segment that is exactly ".." is refused.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

// Registers the overlay files of a freshly loaded document with the storage
// object: a file beside the document directly, any other through the
// viewport's file-fetch slot.
void RegisterOverlays(Viewport& viewport, Document& document)
{
    // The directory keeps its trailing '/'. With no '/' in the path, find_last_of gives npos, npos
    // + 1 wraps to 0, and the directory is empty, so overlays resolve against the bare file name.
    std::string directory = document.path.substr(0, document.path.find_last_of('/') + 1);
    // The callbacks below may add pages or images: walk copies of the lists.
    std::vector<std::shared_ptr<Image>> images;
    for (const auto& page : std::vector<std::shared_ptr<Page>>(document.pages))
        images.insert(images.end(), page->images.begin(), page->images.end());
    for (const auto& image : images)
        for (OverlayReference& overlay : image->overlays)
        {
            if (overlay.resolved)
                continue;
            // Set before any check, so an overlay that is refused or cannot be found is not tried
            // again on a later pass.
            overlay.resolved = true;
            if (!SafeOverlayName(overlay.file))
            {
                SetLastMessage("overlay " + overlay.file + " refused: it leaves the document's folder");
                continue;
            }
            std::string path = directory + overlay.file;
            if (!IsRegularFile(path))
            {
                path.clear();
                // The fetch hook receives the overlay name in a zeroed, terminated buffer. A
                // nonzero return means it wrote a path there. The last byte is forced to '\0'
                // again in case the hook filled the whole buffer.
                char buffer[VUI_PATH_SIZE] = {};
                std::strncpy(buffer, overlay.file.c_str(), VUI_PATH_SIZE - 1);
                if (viewport.ax[0])
                {
                    CCallbackScope scope(&viewport);
                    if (viewport.ax[0](buffer))
                    {
                        buffer[VUI_PATH_SIZE - 1] = '\0';
                        path = buffer;
                    }
                }
            }
            // An overlay with neither a file beside the document nor a fetched path, or with no
            // storage object, keeps its zero id.
            if (path.empty() || !Storage())
                continue;
            CCallbackScope scope(&viewport);
            overlay.id = Storage()->AddImage(path.c_str(), 0);
        }
}

// Reads the pending images of the document's page (those of a file of
// several pages, appended ones): 0, or the first load code.
int LoadPendingImages(Kernel& kernel, Document& document, size_t pageIndex, std::string& message)
{
    // The page is held by shared_ptr, so it stays alive even if a loader changes document.pages
    // during the walk.
    std::shared_ptr<Page> page = document.pages[pageIndex];
    // A driver's host may append pages or images meanwhile: walk a copy.
    std::vector<std::shared_ptr<Image>> images = page->images;
    for (const auto& image : images)
    {
        // Images already read or removed are skipped. An image whose type has no loader also stays
        // pending, and no error is reported for it.
        if (!image->pending || image->removed)
            continue;
        CDocumentLoader* loader = FindDocumentLoader(kernel, image->type);
        if (!loader)
            continue;
        // The first failing image stops the walk. Images after it stay pending, and its code and
        // message go back to the caller.
        int code = loader->LoadImage(kernel, document, *page, *image, message);
        if (code != 0)
            return code;
    }
    return 0;
}

// What the pages no viewport shows may hold of what can be read again;
// below 0, the kernel's own budget (tests lower it).
std::atomic<long long> g_hiddenPageBytes{-1};

// Whether the image can be let go and read again as it was.
bool CanLetGo(const Kernel& kernel, const Image& image)
{
    // A pending image holds nothing yet, and a removed one is never read again. Otherwise the
    // loader for its type must confirm it can read the image again.
    if (image.pending || image.removed)
        return false;
    const CDocumentLoader* loader = FindDocumentLoader(kernel, image.type);
    return loader && loader->ReadsAgain(kernel, image);
}

// Sums HeldBytes over the images CanLetGo accepts. A result of 0 keeps the page out of the
// candidate list entirely.
size_t BytesToLetGo(const Kernel& kernel, const Page& page)
{
    size_t bytes = 0;
    for (const auto& image : page.images)
        if (CanLetGo(kernel, *image))
            bytes += image->HeldBytes();
    return bytes;
}

// Keeps what the pages no viewport shows hold within the budget: the pages
// least recently shown are let go first, to be read again when next
// attached. Before a viewport changes page, the page it shows counts as
// hidden (it will be) but stays, and the page it goes to stays, so that the
// room is made before that page is read; a page the change fails to show
// has lost nothing.
void LetGoOfHiddenPages(Kernel& kernel, const Viewport* changing = nullptr, const Page* coming = nullptr)
{
    // With no folder there are no documents to walk.
    if (!kernel.folder)
        return;
    // Pages shown by any viewport other than the changing one are never let go.
    std::set<const Page*> kept;
    for (const auto& entry : kernel.viewports)
        if (entry.second.get() != changing)
            if (const Page* shown = entry.second->ShownPage())
                kept.insert(shown);
    unsigned long long held = 0;
    if (coming)
        kept.insert(coming);
    // The leaving page's bytes count toward the total only when insert succeeds. They are not
    // counted when another viewport still shows that page or when it is also the coming page.
    // Either way the leaving page is kept.
    if (const Page* leaving = changing ? changing->ShownPage() : nullptr)
        if (kept.insert(leaving).second)
            held += BytesToLetGo(kernel, *leaving);
    std::vector<std::pair<Page*, size_t>> hidden;
    for (const auto& document : kernel.folder->documents)
        for (const auto& page : document->pages)
            if (!page->removed && kept.count(page.get()) == 0)
                if (size_t bytes = BytesToLetGo(kernel, *page))
                {
                    hidden.emplace_back(page.get(), bytes);
                    held += bytes;
                }
    // Example: with a budget of 100, hidden page A (lastShown 3, 60 bytes) and page B (lastShown
    // 7, 50 bytes) hold 110. After sorting, A is let go first and 50 remains, so B is kept.
    const long long own = g_hiddenPageBytes;
    const unsigned long long budget = (unsigned long long)(own < 0 ? kHiddenPageBytes : own);
    if (held <= budget)
        return;
    // A stable sort keeps pages with equal stamps in folder order.
    std::stable_sort(hidden.begin(), hidden.end(),
                     [](const auto& a, const auto& b) { return a.first->lastShown < b.first->lastShown; });
    for (const auto& [page, bytes] : hidden)
    {
        if (held <= budget)
            break;
        for (const auto& image : page->images)
            if (CanLetGo(kernel, *image))
                image->LetGo();
        // The whole candidate figure for the page is subtracted once its images are let go. A
        // leaving page counted above is never in this list, so its bytes can keep the total over
        // budget.
        held -= bytes;
    }
}

// Either out-parameter may be null. The markup code is always 0.
void SetCodes(int* loadCode, int* markupCode, int load)
{
    if (loadCode)
        *loadCode = load;
    if (markupCode)
        *markupCode = 0;
}

} // namespace

extern "C" {

// The host record size must be at least sizeof(HostRecord) and at most 1 MiB. A refused call
// returns handle 0 and sets the last message.
VuiHandle vui_new_viewport(VuiHandle kernelHandle, const RECT* rect, int hostRecordSize)
{
    Record("vui_new_viewport", kernelHandle, rect, hostRecordSize);
    Kernel* kernel = FindKernel(kernelHandle);
    if (!kernel || !ValidDeviceRect(rect) || hostRecordSize < int(sizeof(HostRecord)) ||
        hostRecordSize > (1 << 20))
    {
        SetLastMessage("vui_new_viewport: refused (rectangle or host record size)");
        return 0;
    }
    auto viewport = std::make_unique<Viewport>();
    viewport->kernel = kernel;
    viewport->device = *rect;
    static_assert(alignof(HostRecord) <= alignof(uint64_t));
    // The storage is sized in eight-byte units, rounded up, so it has the alignment the
    // static_assert requires. For example, a size of 20 gives 3 units, which is 24 bytes.
    viewport->hostStorage.resize((size_t(hostRecordSize) + 7) / 8);
    viewport->host = reinterpret_cast<HostRecord*>(viewport->hostStorage.data());
    viewport->handle = NewObjectHandle(HandleKind::Viewport, viewport.get());
    VuiHandle handle = viewport->handle;
    // The kernel's map owns the viewport from here. The handle was copied before the move because
    // viewport is empty afterwards.
    kernel->viewports.emplace(handle, std::move(viewport));
    return handle;
}

// Returns 1 after closing. It returns 0 for a viewport not of this kernel, or when called from
// inside a callback.
int vui_close_viewport(VuiHandle kernelHandle, VuiHandle handle)
{
    Record("vui_close_viewport", kernelHandle, handle);
    Kernel* kernel = FindKernel(kernelHandle);
    if (!KernelViewport(kernelHandle, handle) || RefuseInCallback("vui_close_viewport"))
        return 0;
    // The caller may already have freed what its tables point to: nothing is called.
    CloseViewport(*kernel, handle);
    return 1;
}

// The handle alone is checked, with no kernel. An unknown handle gives null.
HostRecord* vui_get_user_data(VuiHandle handle)
{
    Record("vui_get_user_data", handle);
    Viewport* viewport = FindViewport(handle);
    return viewport ? viewport->host : nullptr;
}

// Return codes: 7 for a bad viewport or a call from inside a callback, 2 with no folder, 3 with no
// reader, and 6 for any failure whose cause is put in loadCode. That load code is 7 for an unknown
// document, the loader's code for a failed read, and 19 for a page past the end.
int vui_attachDoc(VuiHandle kernelHandle, VuiHandle handle, int index, int page, int* loadCode,
                  int* markupCode, const char* name)
{
    Record("vui_attachDoc", kernelHandle, handle, index, page, Out{loadCode}, Out{markupCode}, Str{name});
    SetCodes(loadCode, markupCode, 0);
    Kernel* kernel = FindKernel(kernelHandle);
    Viewport* viewport = KernelViewport(kernelHandle, handle);
    if (!viewport || RefuseInCallback("vui_attachDoc"))
        return 7;
    if (!kernel->folder)
        return 2;
    auto& documents = kernel->folder->documents;
    std::shared_ptr<Document> document;
    // An index in range takes precedence over the name. Otherwise the last document whose path
    // equals the name, read up to VUI_PATH_SIZE bytes, is chosen.
    if (index >= 0 && size_t(index) < documents.size())
        document = documents[size_t(index)];
    else if (name)
        for (const auto& d : documents)
            if (d->path == std::string(name, strnlen(name, VUI_PATH_SIZE)))
                document = d;
    if (!document)
    {
        SetCodes(loadCode, markupCode, 7);
        return 6;
    }
    // The document is attached with page -1 before it is loaded. Each failure path below detaches
    // it again with Show(nullptr, 0), which also restores its shows count.
    Show(*viewport, document, -1);
    if (!document->loaded)
    {
        CDocumentLoader* loader = FindDocumentLoader(*kernel, document->type);
        if (!loader)
        {
            SetLastMessage("no reader for the type \"" + document->type + "\"");
            Show(*viewport, nullptr, 0);
            return 3;
        }
        std::string message;
        int code = loader->Load(*kernel, *document, message);
        if (code != 0)
        {
            SetLastMessage(message);
            // A failed load leaves loaded false and no pages, so the next attach runs the loader
            // from scratch.
            document->pages.clear();
            Show(*viewport, nullptr, 0);
            SetCodes(loadCode, markupCode, code);
            return 6;
        }
        document->loaded = true;
        // Overlays are registered only on the first successful load of a document.
        RegisterOverlays(*viewport, *document);
    }
    // A negative page means the first one.
    int first = page < 0 ? 0 : page;
    if (size_t(first) >= document->pages.size())
    {
        Show(*viewport, nullptr, 0);
        SetCodes(loadCode, markupCode, 19);
        return 6;
    }
    std::string message;
    if (int code = LoadPendingImages(*kernel, *document, size_t(first), message))
    {
        SetLastMessage(message);
        Show(*viewport, nullptr, 0);
        SetCodes(loadCode, markupCode, code);
        return 6;
    }
    Show(*viewport, document, first);
    // The new page is now shown, so it is kept, while the page left here may be let go.
    LetGoOfHiddenPages(*kernel);
    // Maps the background through the draw hooks in place now, so a later vui_get_background
    // answers from the cache.
    viewport->BackgroundIndex();
    return 0;
}

// Uses the same return and load codes as vui_attachDoc. A viewport with no document gives 6 with
// load code 0.
int vui_attachPageNumber(VuiHandle kernelHandle, VuiHandle handle, int page, int* loadCode,
                         int* markupCode)
{
    Record("vui_attachPageNumber", kernelHandle, handle, page, Out{loadCode}, Out{markupCode});
    SetCodes(loadCode, markupCode, 0);
    Viewport* viewport = KernelViewport(kernelHandle, handle);
    if (!viewport || RefuseInCallback("vui_attachPageNumber"))
        return 7;
    if (!viewport->document)
        return 6;
    if (page < 0 || size_t(page) >= viewport->document->pages.size())
    {
        SetCodes(loadCode, markupCode, 19);
        return 6;
    }
    std::shared_ptr<Document> document = viewport->document;
    Kernel& kernel = *viewport->kernel;
    // Makes room before the new page's images are read. The viewport's current page counts as
    // hidden but stays, in case the change fails.
    LetGoOfHiddenPages(kernel, viewport, document->pages[size_t(page)].get());
    std::string message;
    if (int code = LoadPendingImages(kernel, *document, size_t(page), message))
    {
        SetLastMessage(message);
        SetCodes(loadCode, markupCode, code);
        return 6;
    }
    Show(*viewport, document, page);
    // The page left, when it alone holds more than the budget.
    LetGoOfHiddenPages(kernel);
    return 0;
}

void StandInKernelSetHiddenPageBytes(long long bytes)
{
    g_hiddenPageBytes = bytes;
}

// Returns -1 for an unknown kernel, an absent folder, or a bad index. The sum covers every
// non-pending image of the page, including removed ones and any that could not be read again.
long long StandInKernelPageBytes(int32_t kernelHandle, int document, int page)
{
    Kernel* kernel = FindKernel(kernelHandle);
    if (!kernel || !kernel->folder || document < 0 || size_t(document) >= kernel->folder->documents.size())
        return -1;
    const auto& pages = kernel->folder->documents[size_t(document)]->pages;
    if (page < 0 || size_t(page) >= pages.size())
        return -1;
    long long bytes = 0;
    for (const auto& image : pages[size_t(page)]->images)
        if (!image->pending)
            bytes += (long long)image->HeldBytes();
    return bytes;
}

// Returns 0 when no document is attached.
int vui_getCurrentPage(VuiHandle kernelHandle, VuiHandle handle)
{
    Record("vui_getCurrentPage", kernelHandle, handle);
    Viewport* viewport = KernelViewport(kernelHandle, handle);
    return viewport && viewport->document ? viewport->page : 0;
}

int vui_getPageCount(VuiHandle kernelHandle, VuiHandle handle)
{
    Record("vui_getPageCount", kernelHandle, handle);
    Viewport* viewport = KernelViewport(kernelHandle, handle);
    return viewport && viewport->document ? int(viewport->document->pages.size()) : 0;
}

// Refused while the viewport is busy. A null table clears every slot, and otherwise exactly
// VUI_DRAW_SLOTS entries are read from it.
int vui_set_draw_functions(VuiHandle handle, const VuiDrawHook* table)
{
    Record("vui_set_draw_functions", handle, Ptr{table});
    Viewport* viewport = FindViewport(handle);
    if (!viewport || RefuseWhileBusy("vui_set_draw_functions", viewport))
        return 0;
    // The table is copied: the caller may free its own before closing the viewport.
    // The colours keep their indexes: a new table draws into the same palette
    // (vui_register_palette maps them again when the palette changed).
    viewport->draw = {};
    if (table)
        std::copy(table, table + VUI_DRAW_SLOTS, viewport->draw.begin());
    return 1;
}

// Same as the draw table but with VUI_MARKUP_DRAW_SLOTS entries. No busy check is made here.
int vui_set_markup_draw_functions(VuiHandle handle, const VuiDrawHook* table)
{
    Record("vui_set_markup_draw_functions", handle, Ptr{table});
    Viewport* viewport = FindViewport(handle);
    if (!viewport)
        return 0;
    viewport->markupDraw = {};
    if (table)
        std::copy(table, table + VUI_MARKUP_DRAW_SLOTS, viewport->markupDraw.begin());
    return 1;
}

// Copies VUI_MARKUP_SELECT_SLOTS entries, or clears them all when the table is null.
int vui_set_markup_select_functions(VuiHandle handle, const VuiDrawHook* table)
{
    Record("vui_set_markup_select_functions", handle, Ptr{table});
    Viewport* viewport = FindViewport(handle);
    if (!viewport)
        return 0;
    viewport->markupSelect = {};
    if (table)
        std::copy(table, table + VUI_MARKUP_SELECT_SLOTS, viewport->markupSelect.begin());
    return 1;
}

// Only the first entry is read. RegisterOverlays uses it as the file-fetch hook.
int vui_set_ax_functions(VuiHandle handle, const VuiAxHook* table)
{
    Record("vui_set_ax_functions", handle, Ptr{table});
    Viewport* viewport = FindViewport(handle);
    if (!viewport)
        return 0;
    viewport->ax = {};
    if (table)
        viewport->ax[0] = table[0];
    return 1;
}

int vui_parse_images(VuiHandle handle, int mode, int* status, const RECT* rect, int reserved)
{
    Record("vui_parse_images", handle, mode, Out{status}, rect, reserved);
    (void)mode; // the caller's rendering pass; every pass renders the same
    // Code 14 stays when the viewport is unknown and 23 is used from inside a callback. Otherwise
    // RenderViewport sets the code. The return value is the count RenderViewport gives, or 0.
    int code = 14;
    int drawn = 0;
    Viewport* viewport = FindViewport(handle);
    if (!viewport)
        SetLastMessage("vui_parse_images: stale or unknown viewport");
    else if (RefuseInCallback("vui_parse_images"))
        code = 23;
    else
        drawn = RenderViewport(*viewport, rect, code);
    if (status)
        *status = code;
    return drawn;
}

// Clips the rectangle to the device area in place. Example: with device {0,0,100,100},
// {-10,50,200,300} becomes {0,50,100,100} and returns 1. {150,0,200,50} becomes {150,0,150,50} and
// returns 0 because it is empty.
int vui_align_device_viewport(VuiHandle handle, RECT* rect)
{
    Record("vui_align_device_viewport", handle, rect);
    Viewport* viewport = FindViewport(handle);
    if (!viewport || !rect)
        return 0;
    rect->left = std::max(rect->left, viewport->device.left);
    rect->top = std::max(rect->top, viewport->device.top);
    rect->right = std::max(rect->left, std::min(rect->right, viewport->device.right));
    rect->bottom = std::max(rect->top, std::min(rect->bottom, viewport->device.bottom));
    return rect->right > rect->left && rect->bottom > rect->top;
}

int vui_get_viewport_size(VuiHandle handle, RECT* rect)
{
    Record("vui_get_viewport_size", handle, Out{rect});
    Viewport* viewport = FindViewport(handle);
    if (!viewport || !rect)
        return 0;
    *rect = viewport->device;
    return 1;
}

int vui_resize_viewport(VuiHandle handle, const RECT* rect)
{
    Record("vui_resize_viewport", handle, rect);
    Viewport* viewport = FindViewport(handle);
    // Refused while busy or for a rectangle ValidDeviceRect rejects. An unchanged rectangle
    // returns 0.
    if (!viewport || !ValidDeviceRect(rect) || RefuseWhileBusy("vui_resize_viewport", viewport))
        return 0;
    const RECT& old = viewport->device;
    if (old.left == rect->left && old.top == rect->top && old.right == rect->right &&
        old.bottom == rect->bottom)
        return 0;
    if (viewport->ShownPage())
    {
        // Scale and upper-left corner stay.
        CViewMapping mapping = viewport->Mapping();
        double x, y;
        // The new centre is the old mapping's document point at the old upper-left corner plus
        // half the new size. Example: old {0,0,800,600} resized to {0,0,400,300} takes the point
        // under device (200,150) as the new view centre.
        mapping.FromDevice(old.left + (rect->right - rect->left) / 2.0,
                           old.top + (rect->bottom - rect->top) / 2.0, x, y);
        viewport->view.cx = x;
        viewport->view.cy = y;
    }
    viewport->device = *rect;
    return 1;
}

int vui_register_palette(VuiHandle handle)
{
    Record("vui_register_palette", handle);
    Viewport* viewport = FindViewport(handle);
    if (!viewport || RefuseWhileBusy("vui_register_palette", viewport))
        return 0;
    // The indexes held are not given back: the palette they came from may
    // have been made anew (the view re-initialises it), and a release would
    // take an entry of the new one. The images' colours only are mapped
    // again: the background is mapped when next asked for, through the
    // colour hook registered then (a hook that maps every colour to black
    // for a print must not take the page's white with it).
    auto mapped = std::move(viewport->colours);
    // The moved-from vector is cleared so that MapColour refills it from empty.
    viewport->colours.clear();
    viewport->colourIndex.clear();
    viewport->backgroundMapped = false;
    // Each colour goes back through the hook now installed, in its first-seen order, and gets a
    // fresh index.
    for (const auto& entry : mapped)
        viewport->MapColour(entry.first);
    return 1;
}

// Returns 1 only when the type changes. Effective reads the new type on its next call.
int vui_set_palette_type(VuiHandle handle, int type)
{
    Record("vui_set_palette_type", handle, type);
    Viewport* viewport = FindViewport(handle);
    if (!viewport || viewport->paletteType == type)
        return 0;
    viewport->paletteType = type;
    return 1;
}

int vui_get_palette_type(VuiHandle handle)
{
    Record("vui_get_palette_type", handle);
    Viewport* viewport = FindViewport(handle);
    return viewport ? viewport->paletteType : 0;
}

int vui_set_draw_mode(VuiHandle handle, int mode)
{
    Record("vui_set_draw_mode", handle, mode);
    Viewport* viewport = FindViewport(handle);
    // Modes 0 to 3 are accepted. Returns 1 only on a change.
    if (!viewport || mode < 0 || mode > 3 || viewport->drawMode == mode)
        return 0;
    viewport->drawMode = mode;
    return 1;
}

int vui_get_draw_mode(VuiHandle handle)
{
    Record("vui_get_draw_mode", handle);
    Viewport* viewport = FindViewport(handle);
    return viewport ? viewport->drawMode : 0;
}

int vui_set_invert(VuiHandle handle, int invert)
{
    Record("vui_set_invert", handle, invert);
    Viewport* viewport = FindViewport(handle);
    // Any nonzero value counts as on. Returns 1 only when the setting changes.
    if (!viewport || viewport->invert == (invert != 0))
        return 0;
    viewport->invert = invert != 0;
    return 1;
}

int vui_get_invert(VuiHandle handle)
{
    Record("vui_get_invert", handle);
    Viewport* viewport = FindViewport(handle);
    return viewport ? viewport->invert : 0;
}

int vui_set_enableCCR(VuiHandle handle, int enable)
{
    Record("vui_set_enableCCR", handle, enable);
    Viewport* viewport = FindViewport(handle);
    // Any nonzero value enables it. Returns 1 only on a change.
    if (!viewport || viewport->enableCCR == (enable != 0))
        return 0;
    viewport->enableCCR = enable != 0;
    return 1;
}

int vui_get_enableCCR(VuiHandle handle)
{
    Record("vui_get_enableCCR", handle);
    Viewport* viewport = FindViewport(handle);
    return viewport ? viewport->enableCCR : 0;
}

int vui_set_background_rgb(VuiHandle handle, int red, int green, int blue)
{
    Record("vui_set_background_rgb", handle, red, green, blue);
    Viewport* viewport = FindViewport(handle);
    if (!viewport)
        return 0;
    COLORREF colour = ClampedRgb(red, green, blue);
    // Clamped first, so out-of-range input that clamps to the current colour returns 0.
    if (colour == viewport->background)
        return 0;
    viewport->background = colour;
    return 1;
}

int64_t vui_get_background(VuiHandle handle)
{
    Record("vui_get_background", handle);
    Viewport* viewport = FindViewport(handle);
    if (!viewport)
        return 0;
    // Packs the colour into the low 32 bits and the palette index into the high 32 bits. For
    // example, white with index 5 gives 0x0000000500FFFFFF.
    int index = viewport->BackgroundIndex();
    return int64_t(viewport->background) | int64_t(index) << 32;
}

int vui_get_imagecount(VuiHandle handle)
{
    Record("vui_get_imagecount", handle);
    Viewport* viewport = FindViewport(handle);
    return viewport ? int(viewport->DrawnImages().size()) : 0;
}

int vui_get_image_type(VuiHandle handle, int index)
{
    Record("vui_get_image_type", handle, index);
    Viewport* viewport = FindViewport(handle);
    if (!viewport)
        return 0;
    // Index -1 asks for the OR of the kinds of all drawn images.
    if (index == -1)
    {
        int kinds = 0;
        for (const auto& image : viewport->DrawnImages())
            kinds |= image->kind;
        return kinds;
    }
    auto image = viewport->DrawnImage(index);
    return image ? image->kind : 0;
}

int vui_has_image_type(VuiHandle handle, int mask)
{
    Record("vui_has_image_type", handle, mask);
    Viewport* viewport = FindViewport(handle);
    if (!viewport)
        return 0;
    // Needs one image carrying every bit of the mask. A mask of 0 matches any drawn image, so it
    // returns 1 whenever one exists.
    for (const auto& image : viewport->DrawnImages())
        if ((image->kind & mask) == mask)
            return 1;
    return 0;
}

int64_t vui_get_image_color(VuiHandle handle, int index)
{
    Record("vui_get_image_color", handle, index);
    Viewport* viewport = FindViewport(handle);
    auto image = viewport ? viewport->DrawnImage(index) : nullptr;
    if (!image)
        return 0;
    // Reports the colour as drawn, after Effective. Mapping it may call the colour hook on the
    // first request.
    COLORREF colour = viewport->Effective(image->colour);
    return int64_t(colour) | int64_t(viewport->MapColour(colour)) << 32;
}

int vui_set_image_rgb(VuiHandle handle, int index, int red, int green, int blue)
{
    Record("vui_set_image_rgb", handle, index, red, green, blue);
    Viewport* viewport = FindViewport(handle);
    auto image = viewport ? viewport->DrawnImage(index) : nullptr;
    if (!image)
        return 0;
    COLORREF colour = ClampedRgb(red, green, blue);
    // The stored colour changes, not the drawn one, and returns 1 only on a change.
    if (image->colour == colour)
        return 0;
    image->colour = colour;
    return 1;
}

int vui_get_image_rgb(VuiHandle handle, int index, int* red, int* green, int* blue)
{
    Record("vui_get_image_rgb", handle, index, Out{red}, Out{green}, Out{blue});
    Viewport* viewport = FindViewport(handle);
    auto image = viewport ? viewport->DrawnImage(index) : nullptr;
    if (!image)
        return 0;
    if (red)
        *red = GetRValue(image->colour);
    if (green)
        *green = GetGValue(image->colour);
    if (blue)
        *blue = GetBValue(image->colour);
    return 1;
}

int vui_set_image_state(VuiHandle handle, int index, int state)
{
    Record("vui_set_image_state", handle, index, state);
    Viewport* viewport = FindViewport(handle);
    auto image = viewport ? viewport->DrawnImage(index) : nullptr;
    // Any nonzero state turns the image on. Returns 1 only on a change.
    if (!image || image->on == (state != 0))
        return 0;
    image->on = state != 0;
    return 1;
}

int vui_get_image_state(VuiHandle handle, int index)
{
    Record("vui_get_image_state", handle, index);
    Viewport* viewport = FindViewport(handle);
    auto image = viewport ? viewport->DrawnImage(index) : nullptr;
    return image ? image->on : 0;
}

int vui_count_image_layer(VuiHandle handle, int index, int all)
{
    Record("vui_count_image_layer", handle, index, all);
    Viewport* viewport = FindViewport(handle);
    auto image = viewport ? viewport->DrawnImage(index) : nullptr;
    if (!image)
        return 0;
    // A nonzero all counts every layer. Otherwise only visible layers are counted.
    if (all)
        return int(image->layers.size());
    return int(std::count_if(image->layers.begin(), image->layers.end(),
                             [](const Layer& l) { return l.visible; }));
}

int vui_inquire_image_layer(VuiHandle handle, char* name, char* info, int* visible, int index, int layer)
{
    Record("vui_inquire_image_layer", handle, Out{name}, Out{info}, Out{visible}, index, layer);
    Viewport* viewport = FindViewport(handle);
    auto image = viewport ? viewport->DrawnImage(index) : nullptr;
    if (!image || layer < 0 || size_t(layer) >= image->layers.size())
        return 0;
    const Layer& l = image->layers[size_t(layer)];
    if (name)
    {
        // The name is cut to VUI_LAYER_NAME_SIZE - 1 bytes and terminated. info always comes back
        // empty.
        size_t length = std::min(l.name.size(), size_t(VUI_LAYER_NAME_SIZE - 1));
        std::memcpy(name, l.name.data(), length);
        name[length] = '\0';
    }
    if (info)
        info[0] = '\0';
    if (visible)
        *visible = l.visible;
    return 1;
}

int vui_inquire_image_layer_visible(VuiHandle handle, int* visible, int index, int layer)
{
    Record("vui_inquire_image_layer_visible", handle, Out{visible}, index, layer);
    Viewport* viewport = FindViewport(handle);
    auto image = viewport ? viewport->DrawnImage(index) : nullptr;
    if (!image || layer < 0 || size_t(layer) >= image->layers.size())
        return 0;
    if (visible)
        *visible = image->layers[size_t(layer)].visible;
    return 1;
}

int vui_change_image_layer(VuiHandle handle, int state, int index, int layer)
{
    Record("vui_change_image_layer", handle, state, index, layer);
    Viewport* viewport = FindViewport(handle);
    auto image = viewport ? viewport->DrawnImage(index) : nullptr;
    if (!image || layer < 0 || size_t(layer) >= image->layers.size())
        return 0;
    // Returns 1 for any valid layer, even when its visibility already matched.
    image->layers[size_t(layer)].visible = state != 0;
    return 1;
}

} // extern "C"
