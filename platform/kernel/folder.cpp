// The kernel, its folder and the documents in it: pages, images, markups.

#include "crvkrnl_p.h"
#include "driver_p.h"
#include "kernel_limits_p.h"

#include <standin_names.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <strings.h>
#include <sys/stat.h>

namespace crv
{

namespace
{

// Every kernel made by vui_create is owned here, keyed by its handle; vui_delete erases its entry,
// which destroys the Kernel, and DocumentIndex walks all entries to find a document's position.
std::map<VuiHandle, std::unique_ptr<Kernel>>& Kernels()
{
    static std::map<VuiHandle, std::unique_ptr<Kernel>> kernels;
    return kernels;
}

// Process-wide storage settings written by vui_setstorage and vui_setstoragehandle; one instance
// is shared by all kernels.
struct StorageState
{
    CVuiStorage* object = nullptr;
    // Nonzero when the caller asked for storage mode; StorageOn also requires object to be
    // non-null.
    int on = 0;
    int handle = 0;
};

StorageState& TheStorage()
{
    static StorageState storage;
    return storage;
}

// Source of each document's safeId. It only counts up, so a safeId is not reused within the
// process, whereas a document's index shifts when TrimFolder erases earlier documents.
int g_nextSafeId = 1;

// Copies text into a caller buffer of size bytes, cut to size - 1 characters and always
// terminated; a null buffer means the caller skipped this output. Example: size 4 and text
// "abcdef" gives "abc" plus the terminator.
void CopyOut(char* buffer, size_t size, const std::string& text)
{
    if (!buffer)
        return;
    size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// stat follows symlinks, so a link to a regular file passes; the name is mapped through
// StandInNameToFileSystem before it reaches the file system.
bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return ::stat(StandInNameToFileSystem(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Resolves a folder handle and sets the last message on failure; it does not check which kernel
// owns the folder, so callers that care compare folder->kernel themselves.
Folder* KernelFolder(VuiHandle folderHandle)
{
    Folder* folder = FindFolder(folderHandle);
    if (!folder)
        SetLastMessage("stale or unknown folder handle");
    return folder;
}

// call names the public function in the message. The document is shared with the handle entry, so
// it stays alive while the handle does, even after its folder has dropped it.
Document* Doc(VuiHandle handle, const char* call)
{
    HandleEntry* entry = FindHandle(handle, HandleKind::Document);
    if (!entry)
    {
        SetLastMessage(std::string(call) + ": stale or unknown document handle");
        return nullptr;
    }
    return entry->document.get();
}

// A page handle also fails once its page is marked removed, although the handle entry itself still
// exists.
HandleEntry* PageEntry(VuiHandle handle, const char* call)
{
    HandleEntry* entry = FindHandle(handle, HandleKind::Page);
    if (!entry || entry->page->removed)
    {
        SetLastMessage(std::string(call) + ": stale or unknown page handle");
        return nullptr;
    }
    return entry;
}

// Each call makes a fresh handle sharing the document; the caller gives it back with vui_putDoc.
VuiHandle TakeDocument(const std::shared_ptr<Document>& document)
{
    HandleEntry entry{HandleKind::Document};
    entry.document = document;
    return NewHandle(std::move(entry));
}

// Marks every document dropped before releasing the folder, so handles that still share a document
// find it gone and DocumentIndex gives -1 for it. Document handles themselves stay valid.
void CloseFolder(Kernel& kernel)
{
    if (!kernel.folder)
        return;
    for (auto& document : kernel.folder->documents)
        document->dropped = true;
    // The folder's handle is dropped before the Folder it points to is destroyed.
    DropHandle(kernel.folder->handle);
    kernel.folder.reset();
}

} // namespace

// Accepts text only when a terminator lies within the first size bytes: a null pointer, or text
// filling all size bytes with no terminator, returns false. An empty string is accepted, so
// callers that need a non-empty value check it themselves.
bool ReadString(const char* text, std::string& out, size_t size)
{
    if (!text)
        return false;
    size_t length = strnlen(text, size);
    if (length == size)
        return false;
    out.assign(text, length);
    return true;
}

CVuiStorage* Storage()
{
    return TheStorage().object;
}

// Storage mode counts as on only when both a nonzero flag and a storage object have been set.
bool StorageOn()
{
    return TheStorage().on != 0 && TheStorage().object != nullptr;
}

int StorageHandle()
{
    return TheStorage().handle;
}

// Position of the document in whichever kernel's folder holds it, matched by address across all
// kernels; a dropped document, or one in no folder, gives -1. The value changes when earlier
// documents are erased.
int DocumentIndex(const Document& document)
{
    if (document.dropped)
        return -1;
    for (const auto& [handle, kernel] : Kernels())
    {
        if (!kernel->folder)
            continue;
        const auto& documents = kernel->folder->documents;
        for (size_t i = 0; i < documents.size(); ++i)
            if (documents[i].get() == &document)
                return int(i);
    }
    return -1;
}

// Erases the first unused document (no shows and no holds) again and again until the folder is
// back at kFolderDocuments. Example: with a limit of 3 and four documents where only the first is
// shown, the second is erased.
void TrimFolder(Folder& folder)
{
    auto& documents = folder.documents;
    while (documents.size() > size_t(kFolderDocuments))
    {
        auto unused =
            std::find_if(documents.begin(), documents.end(),
                         [](const std::shared_ptr<Document>& d) { return d->shows == 0 && d->holds == 0; });
        if (unused == documents.end())
            return; // everything is in use: the folder holds more for a while
        (*unused)->dropped = true;
        documents.erase(unused);
    }
}

} // namespace crv

using namespace crv;

extern "C" {

// The kernel gets its handle before ownership moves into the map; the pointer given to
// NewObjectHandle stays valid because the map then owns that same object.
VuiHandle vui_create(int argument)
{
    Record("vui_create", argument);
    auto kernel = std::make_unique<Kernel>();
    kernel->argument = argument;
    kernel->handle = NewObjectHandle(HandleKind::Kernel, kernel.get());
    VuiHandle handle = kernel->handle;
    Kernels().emplace(handle, std::move(kernel));
    return handle;
}

int vui_delete(VuiHandle kernelHandle)
{
    Record("vui_delete", kernelHandle);
    Kernel* kernel = FindKernel(kernelHandle);
    // Deleting is refused inside a callback, returning 0 and leaving the kernel intact.
    if (!kernel || RefuseInCallback("vui_delete"))
        return 0;
    // Viewports and commands are closed one at a time from the front of each map; these loops end
    // only once CloseViewport and FreeCommand have emptied the maps.
    while (!kernel->viewports.empty())
        CloseViewport(*kernel, kernel->viewports.begin()->first);
    while (!kernel->commands.empty())
        FreeCommand(*kernel, kernel->commands.begin()->first);
    // The folder goes before the kernel's handle and map entry, since CloseFolder reads
    // kernel.folder.
    CloseFolder(*kernel);
    DropHandle(kernelHandle);
    Kernels().erase(kernelHandle);
    return 1;
}

// Only records the path and marks a folder as creatable; nothing is written to disk.
// vui_openFolder refuses until this has succeeded.
int vui_createFolder(VuiHandle kernelHandle, const char* path, int flags)
{
    Record("vui_createFolder", kernelHandle, Str{path}, flags);
    Kernel* kernel = FindKernel(kernelHandle);
    std::string folderPath;
    if (!kernel || !ReadString(path, folderPath) || folderPath.empty())
        return 0;
    // The folder lives in memory; its path must name a place a file could be made.
    size_t slash = folderPath.find_last_of('/');
    // Example: "/data/a.fld" checks "/data/", and "a.fld" with no slash checks "."; keeping the
    // trailing slash makes "/x" check "/".
    std::string directory = slash == std::string::npos ? "." : folderPath.substr(0, slash + 1);
    struct stat info;
    if (::stat(StandInNameToFileSystem(directory).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        SetLastMessage("vui_createFolder: no directory for " + folderPath);
        return 0;
    }
    kernel->folderPath = folderPath;
    kernel->folderCreated = true;
    return 1;
}

// Makes the folder on first open; later opens return the same handle until vui_closeFolder or
// vui_delete destroys it.
VuiHandle vui_openFolder(VuiHandle kernelHandle)
{
    Record("vui_openFolder", kernelHandle);
    Kernel* kernel = FindKernel(kernelHandle);
    if (!kernel || !kernel->folderCreated)
        return 0;
    if (!kernel->folder)
    {
        kernel->folder = std::make_unique<Folder>();
        kernel->folder->kernel = kernel;
        kernel->folder->handle = NewObjectHandle(HandleKind::Folder, kernel->folder.get());
    }
    return kernel->folder->handle;
}

// The folder handle must be this kernel's current folder; another kernel's folder handle is
// refused.
int vui_closeFolder(VuiHandle kernelHandle, VuiHandle folderHandle, int flags)
{
    Record("vui_closeFolder", kernelHandle, folderHandle, flags);
    Kernel* kernel = FindKernel(kernelHandle);
    if (!kernel || !kernel->folder || kernel->folder->handle != folderHandle ||
        RefuseInCallback("vui_closeFolder"))
        return 0;
    CloseFolder(*kernel);
    return 1;
}

// Adds one document for an existing regular file and returns its index, or -1. pageNames,
// pageNameCount and pageTypes are ignored, and pagesOut is set to 0 because no pages are built
// here.
int vui_buildAutoDoc(VuiHandle kernelHandle, VuiHandle folderHandle, char* path, int* pagesOut,
                     char** pageNames, int pageNameCount, char** pageTypes, char* failedName,
                     const char* extension, int hybrid, int reserved)
{
    Record("vui_buildAutoDoc", kernelHandle, folderHandle, Str{path}, Out{pagesOut}, Ptr{pageNames},
           pageNameCount, Ptr{pageTypes}, Out{failedName}, Ptr{extension}, hybrid, reserved);
    (void)pageNames;
    (void)pageNameCount;
    (void)pageTypes;
    Kernel* kernel = FindKernel(kernelHandle);
    Folder* folder = KernelFolder(folderHandle);
    std::string file;
    // The folder must belong to the given kernel, not just exist.
    if (!kernel || !folder || folder->kernel != kernel || !ReadString(path, file))
        return -1;
    if (!IsRegularFile(file))
    {
        SetLastMessage("vui_buildAutoDoc: no file " + file);
        // On a missing file the caller gets the failing path back, cut to VUI_PATH_SIZE.
        CopyOut(failedName, VUI_PATH_SIZE, file);
        return -1;
    }
    auto document = std::make_shared<Document>();
    document->safeId = g_nextSafeId++;
    document->path = file;
    // The type comes from the path's extension first; the caller's extension is used only when
    // that gives an empty type.
    document->type = TypeOfExtension(ExtensionOfPath(file));
    // The caller's extension sits in four bytes, not always terminated.
    if (document->type.empty() && extension)
        document->type = TypeOfExtension(std::string(extension, strnlen(extension, 4)));
    document->hybrid = hybrid;
    if (pagesOut)
        *pagesOut = 0;
    folder->documents.push_back(document);
    // Trimming can erase the new document itself: it has no shows or holds, so if every earlier
    // document is in use it is the first unused one, and DocumentIndex then returns -1.
    TrimFolder(*folder);
    return DocumentIndex(*document);
}

// Returns the first index whose path equals the whole name, byte for byte or, with ignoreCase,
// through strcasecmp; -1 when none matches.
int vui_findDocByName(VuiHandle folderHandle, const char* name, int ignoreCase)
{
    Record("vui_findDocByName", folderHandle, Str{name}, ignoreCase);
    Folder* folder = KernelFolder(folderHandle);
    std::string wanted;
    if (!folder || !ReadString(name, wanted))
        return -1;
    for (size_t i = 0; i < folder->documents.size(); ++i)
    {
        const std::string& path = folder->documents[i]->path;
        if (ignoreCase ? strcasecmp(path.c_str(), wanted.c_str()) == 0 : path == wanted)
            return int(i);
    }
    return -1;
}

// index is a position in the folder as it stands now; entries move down when TrimFolder erases
// earlier ones.
VuiHandle vui_getDoc(VuiHandle folderHandle, int index)
{
    Record("vui_getDoc", folderHandle, index);
    Folder* folder = KernelFolder(folderHandle);
    if (!folder || index < 0 || size_t(index) >= folder->documents.size())
        return 0;
    return TakeDocument(folder->documents[size_t(index)]);
}

// A safeId keeps finding a document after index shifts; a document already trimmed from the folder
// is not found.
VuiHandle vui_getSafeIdDoc(VuiHandle folderHandle, int safeId)
{
    Record("vui_getSafeIdDoc", folderHandle, safeId);
    Folder* folder = KernelFolder(folderHandle);
    if (!folder)
        return 0;
    for (const auto& document : folder->documents)
        if (document->safeId == safeId)
            return TakeDocument(document);
    return 0;
}

// Drops only this handle; the document lives on in the folder and in any other handle sharing it.
int vui_putDoc(VuiHandle document)
{
    Record("vui_putDoc", document);
    if (!Doc(document, "vui_putDoc"))
        return 0;
    DropHandle(document);
    return 1;
}

int vui_getDocIndex(VuiHandle handle)
{
    Record("vui_getDocIndex", handle);
    Document* document = Doc(handle, "vui_getDocIndex");
    return document ? DocumentIndex(*document) : -1;
}

int vui_getDocSafeId(VuiHandle handle)
{
    Record("vui_getDocSafeId", handle);
    Document* document = Doc(handle, "vui_getDocSafeId");
    return document ? document->safeId : -1;
}

int vui_getDocPageCount(VuiHandle handle)
{
    Record("vui_getDocPageCount", handle);
    Document* document = Doc(handle, "vui_getDocPageCount");
    return document ? int(document->pages.size()) : 0;
}

// Returns 2 both for an unknown handle and for a document with any image marked invalid, and 1
// otherwise.
int vui_isDocValid(VuiHandle handle)
{
    Record("vui_isDocValid", handle);
    Document* document = Doc(handle, "vui_isDocValid");
    if (!document)
        return 2;
    for (const auto& page : document->pages)
        for (const auto& image : page->images)
            if (image->invalid)
                return 2;
    return 1;
}

// Every output pointer is optional. The return is the document's index, so -1 also comes back for
// a valid handle whose document was dropped.
int vui_getSpecsForDoc(VuiHandle handle, int* pageCount, int* loaded, int* safeId, int* validity,
                       int* kinds, int* reserved, char* name)
{
    Record("vui_getSpecsForDoc", handle, Out{pageCount}, Out{loaded}, Out{safeId}, Out{validity},
           Out{kinds}, Out{reserved}, Out{name});
    Document* document = Doc(handle, "vui_getSpecsForDoc");
    if (!document)
        return -1;
    if (pageCount)
        *pageCount = int(document->pages.size());
    if (loaded)
        *loaded = document->loaded;
    if (safeId)
        *safeId = document->safeId;
    if (validity)
        *validity = vui_isDocValid(handle);
    if (kinds)
        *kinds = document->Kinds();
    if (reserved)
        *reserved = 0;
    CopyOut(name, VUI_PATH_SIZE, document->path);
    return DocumentIndex(*document);
}

int vui_getDocName(VuiHandle handle, char* name)
{
    Record("vui_getDocName", handle, Out{name});
    Document* document = Doc(handle, "vui_getDocName");
    if (!document || !name)
        return 0;
    CopyOut(name, VUI_PATH_SIZE, document->path);
    return 1;
}

VuiHandle vui_addPage(VuiHandle handle)
{
    Record("vui_addPage", handle);
    HandleEntry* entry = FindHandle(handle, HandleKind::Document);
    if (!entry)
        return 0;
    auto& pages = entry->document->pages;
    // At kKtdPages pages nothing is added and 0 is returned.
    if (int(pages.size()) >= kKtdPages)
        return 0;
    auto page = std::make_shared<Page>();
    // A new page copies paper and resolution from the current last page; the first page keeps the
    // Page defaults.
    if (!pages.empty())
    {
        page->paper = pages.back()->paper;
        page->resolution = pages.back()->resolution;
    }
    pages.push_back(page);
    // The returned handle shares both the document and the page, keeping them alive while it
    // exists.
    HandleEntry pageEntry{HandleKind::Page};
    pageEntry.document = entry->document;
    pageEntry.page = page;
    return NewHandle(std::move(pageEntry));
}

VuiHandle vui_getPage(VuiHandle handle, int index)
{
    Record("vui_getPage", handle, index);
    HandleEntry* entry = FindHandle(handle, HandleKind::Document);
    if (!entry || index < 0 || size_t(index) >= entry->document->pages.size())
        return 0;
    HandleEntry pageEntry{HandleKind::Page};
    pageEntry.document = entry->document;
    pageEntry.page = entry->document->pages[size_t(index)];
    return NewHandle(std::move(pageEntry));
}

// Removes up to count images starting at image on one page, clamped to the page's end; path
// receives the first removed image's path. Example: five images, image 3, count 4 removes images 3
// and 4.
int vui_removeImageFromDoc(VuiHandle handle, int pageIndex, int image, int count, char* path)
{
    Record("vui_removeImageFromDoc", handle, pageIndex, image, count, Out{path});
    Document* document = Doc(handle, "vui_removeImageFromDoc");
    if (!document || RefuseInCallback("vui_removeImageFromDoc"))
        return 0;
    if (pageIndex < 0 || size_t(pageIndex) >= document->pages.size() || count < 1)
        return 0;
    auto& images = document->pages[size_t(pageIndex)]->images;
    if (image < 0 || size_t(image) >= images.size())
        return 0;
    auto first = images.begin() + image;
    auto last = images.end() - first > count ? first + count : images.end();
    CopyOut(path, VUI_PATH_SIZE, (*first)->path);
    for (auto it = first; it != last; ++it)
        (*it)->removed = true;
    images.erase(first, last);
    return 1;
}

int vui_removeMarkupFromDoc(VuiHandle handle, int index, int count)
{
    Record("vui_removeMarkupFromDoc", handle, index, count);
    Document* document = Doc(handle, "vui_removeMarkupFromDoc");
    // A document has one markup only, so index must be 0, and any count of 1 or more clears it.
    if (!document || index != 0 || count < 1 || document->markupPath.empty())
        return 0;
    document->markupPath.clear();
    return 1;
}

int vui_getMainImageForDoc(VuiHandle handle, char* path, char* type)
{
    Record("vui_getMainImageForDoc", handle, Out{path}, Out{type});
    Document* document = Doc(handle, "vui_getMainImageForDoc");
    if (!document)
        return 0;
    // The document's own path and type are reported as its main image.
    CopyOut(path, VUI_PATH_SIZE, document->path);
    CopyOut(type, VUI_TYPE_SIZE, document->type);
    return 1;
}

int vui_setDocMarkupPath(VuiHandle handle, const char* path)
{
    Record("vui_setDocMarkupPath", handle, Str{path});
    Document* document = Doc(handle, "vui_setDocMarkupPath");
    std::string markup;
    if (!document || !ReadString(path, markup))
        return 0;
    document->markupPath = markup;
    return 1;
}

int vui_setDocImageInvalid(VuiHandle handle, int image)
{
    Record("vui_setDocImageInvalid", handle, image);
    Document* document = Doc(handle, "vui_setDocImageInvalid");
    if (!document || document->pages.empty())
        return 0;
    auto& images = document->pages.front()->images;
    // -1 marks every image on every page; any other index is taken from the first page's images
    // only.
    if (image == -1)
    {
        for (const auto& page : document->pages)
            for (const auto& i : page->images)
                i->invalid = true;
        return 1;
    }
    if (image < 0 || size_t(image) >= images.size())
        return 0;
    images[size_t(image)]->invalid = true;
    return 1;
}

int vui_setstorage(int on, CVuiStorage* storage)
{
    Record("vui_setstorage", on, Ptr{storage});
    // The storage pointer is stored as given; clearing on or passing null turns storage mode off
    // and ends the storage sessions on every such call.
    TheStorage().object = storage;
    TheStorage().on = on;
    // Drivers that ran in storage mode are done: their connections end.
    if (!StorageOn())
        EndStorageSessions();
    return 1;
}

int vui_setstoragehandle(int id)
{
    Record("vui_setstoragehandle", id);
    // Stored without checks; StorageHandle returns it.
    TheStorage().handle = id;
    return 1;
}

int vui_getSpecsForPage(VuiHandle handle, int* index, int* imageCount, char* name, int* kinds,
                        int* reserved)
{
    Record("vui_getSpecsForPage", handle, Out{index}, Out{imageCount}, Out{name}, Out{kinds},
           Out{reserved});
    HandleEntry* entry = PageEntry(handle, "vui_getSpecsForPage");
    if (!entry)
        return 0;
    const auto& pages = entry->document->pages;
    const Page& page = *entry->page;
    if (index)
        *index = int(std::find(pages.begin(), pages.end(), entry->page) - pages.begin());
    if (imageCount)
        *imageCount = int(page.images.size());
    // A page goes by the path of its main image.
    CopyOut(name, VUI_PATH_SIZE, page.images.empty() ? entry->document->path : page.images.front()->path);
    if (kinds)
    {
        *kinds = 0;
        // kinds is the bitwise OR of every image's kind on the page.
        for (const auto& image : page.images)
            *kinds |= image->kind;
    }
    if (reserved)
        *reserved = 0;
    return 1;
}

VuiHandle vui_getImage(VuiHandle handle, int index)
{
    Record("vui_getImage", handle, index);
    HandleEntry* entry = PageEntry(handle, "vui_getImage");
    if (!entry || index < 0 || size_t(index) >= entry->page->images.size())
        return 0;
    // The image handle shares the document, page and image, so all three outlive
    // vui_removeImageFromDoc while it is held.
    HandleEntry imageEntry{HandleKind::Image};
    imageEntry.document = entry->document;
    imageEntry.page = entry->page;
    imageEntry.image = entry->page->images[size_t(index)];
    return NewHandle(std::move(imageEntry));
}

VuiHandle vui_getMarkup(VuiHandle handle)
{
    Record("vui_getMarkup", handle);
    HandleEntry* entry = PageEntry(handle, "vui_getMarkup");
    if (!entry || entry->document->markupPath.empty())
        return 0;
    // The markup handle holds no path of its own; vui_getSpecsForImage reads the document's
    // current markupPath each time.
    HandleEntry markupEntry{HandleKind::Markup};
    markupEntry.document = entry->document;
    markupEntry.page = entry->page;
    return NewHandle(std::move(markupEntry));
}

int vui_addImageToPage(VuiHandle kernelHandle, VuiHandle handle, const char* path, const char* type)
{
    Record("vui_addImageToPage", kernelHandle, handle, Str{path}, Str{type});
    HandleEntry* entry = PageEntry(handle, "vui_addImageToPage");
    std::string file, kind;
    // The kernel handle is only checked to exist; the type must terminate within VUI_TYPE_SIZE
    // bytes.
    if (!FindKernel(kernelHandle) || !entry || !ReadString(path, file) ||
        !ReadString(type, kind, VUI_TYPE_SIZE))
        return 0;
    // At kKtdImagesPerPage images the call returns 0 and adds nothing.
    if (int(entry->page->images.size()) >= kKtdImagesPerPage)
        return 0;
    auto image = std::make_shared<Image>();
    image->path = file;
    image->type = kind;
    // Nothing is read here: the image lists its file until its page is attached.
    image->pending = kind != "MRK";
    entry->page->images.push_back(image);
    return 1;
}

int vui_addMarkupToPage(VuiHandle handle, const char* path)
{
    Record("vui_addMarkupToPage", handle, Str{path});
    HandleEntry* entry = PageEntry(handle, "vui_addMarkupToPage");
    std::string markup;
    if (!entry || !ReadString(path, markup))
        return 0;
    // One markup serves every page of the document.
    entry->document->markupPath = markup;
    return 1;
}

int vui_putPage(VuiHandle handle)
{
    Record("vui_putPage", handle);
    if (!FindHandle(handle, HandleKind::Page))
        return 0;
    DropHandle(handle);
    return 1;
}

int vui_getSpecsForImage(VuiHandle handle, int* kind, char* path, int* pageIndex)
{
    Record("vui_getSpecsForImage", handle, Out{kind}, Out{path}, Out{pageIndex});
    // A markup handle is tried first; it reports kind 0 and page index 0, and fails once the
    // document's markup path has been cleared.
    if (HandleEntry* markup = FindHandle(handle, HandleKind::Markup))
    {
        if (markup->document->markupPath.empty())
            return 0;
        if (kind)
            *kind = 0;
        CopyOut(path, VUI_PATH_SIZE, markup->document->markupPath);
        if (pageIndex)
            *pageIndex = 0;
        return 1;
    }
    HandleEntry* entry = FindHandle(handle, HandleKind::Image);
    // An image removed from its page fails even though its handle remains.
    if (!entry || entry->image->removed)
        return 0;
    if (kind)
        *kind = entry->image->kind;
    CopyOut(path, VUI_PATH_SIZE, entry->image->path);
    if (pageIndex)
        *pageIndex = entry->image->pageIndex;
    return 1;
}

int vui_setImagePageIndex(VuiHandle handle, int pageIndex)
{
    Record("vui_setImagePageIndex", handle, pageIndex);
    HandleEntry* entry = FindHandle(handle, HandleKind::Image);
    // Any nonnegative page index is stored; it is not checked against the document's page count.
    if (!entry || entry->image->removed || pageIndex < 0)
        return 0;
    entry->image->pageIndex = pageIndex;
    return 1;
}

int vui_putImage(VuiHandle handle)
{
    Record("vui_putImage", handle);
    if (!FindHandle(handle, HandleKind::Image))
        return 0;
    DropHandle(handle);
    return 1;
}

int vui_putMarkup(VuiHandle handle)
{
    Record("vui_putMarkup", handle);
    if (!FindHandle(handle, HandleKind::Markup))
        return 0;
    DropHandle(handle);
    return 1;
}

int vui_set_display_func(VuiHandle kernelHandle, const VuiDrawHook* table)
{
    Record("vui_set_display_func", kernelHandle, Ptr{table});
    Kernel* kernel = FindKernel(kernelHandle);
    if (!kernel)
        return 0;
    // All slots are reset, then exactly VUI_DISPLAY_SLOTS entries are copied, so a non-null table
    // must hold that many; a null table leaves every hook cleared.
    kernel->display = {};
    if (table)
        std::copy(table, table + VUI_DISPLAY_SLOTS, kernel->display.begin());
    return 1;
}

int vui_setInputDriverExecFuncs(VuiHandle kernelHandle, const VuiExecSlot* table)
{
    Record("vui_setInputDriverExecFuncs", kernelHandle, Ptr{table});
    Kernel* kernel = FindKernel(kernelHandle);
    if (!kernel)
        return 0;
    // Same rule as the display table: reset, then exactly VUI_EXEC_SLOTS entries copied from a
    // non-null table.
    kernel->exec = {};
    if (table)
        std::copy(table, table + VUI_EXEC_SLOTS, kernel->exec.begin());
    return 1;
}

int vui_createInputDriverList(VuiHandle kernelHandle, const char* iniPath)
{
    Record("vui_createInputDriverList", kernelHandle, Str{iniPath});
    Kernel* kernel = FindKernel(kernelHandle);
    std::string ini;
    // The list file must exist as a regular file; the result is 1 only when ReadDriverList
    // succeeds.
    if (!kernel || !ReadString(iniPath, ini) || !IsRegularFile(ini))
        return 0;
    return ReadDriverList(*kernel, ini) ? 1 : 0;
}

int vui_setInputDriverIni(VuiHandle kernelHandle, const char* iniPath)
{
    Record("vui_setInputDriverIni", kernelHandle, Str{iniPath});
    Kernel* kernel = FindKernel(kernelHandle);
    std::string ini;
    if (!kernel || !ReadString(iniPath, ini))
        return 0;
    // The path is stored on the kernel and passed to the storage configuration without checking
    // that it exists.
    kernel->driverIni = ini;
    SetStorageConfigIni(ini);
    return 1;
}

int vui_getSaveDriverListCount(VuiHandle kernelHandle)
{
    Record("vui_getSaveDriverListCount", kernelHandle);
    // Returns 0 whatever the kernel handle.
    return 0; // no format is written
}

int vui_getSaveDriverTypeByIndex(VuiHandle kernelHandle, int index, char* type)
{
    Record("vui_getSaveDriverTypeByIndex", kernelHandle, index, Out{type});
    // Returns 0 for every index and leaves type untouched.
    return 0;
}

} // extern "C"
