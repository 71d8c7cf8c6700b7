#pragma once

// One small object per kernel handle, forwarding to the vui_* calls. A call
// that yields a handle returns a new wrapper, or null when the kernel gave
// none; the caller owns it. Document, page and image wrappers give their
// handle back to the kernel when released (the pointers below do it).

#include <crvkrnl.h>

#include <cstdint>
#include <memory>

class CVuiFolder;
class CVuiDocument;
class CVuiViewport;
class CVuiPage;
class CVuiImage;

// Gives the handle back to the kernel, then deletes the wrapper.
struct CVuiRelease
{
    template <class T>
    void operator()(T* wrapper) const
    {
        wrapper->Release();
    }
};
using CVuiDocumentPtr = std::unique_ptr<CVuiDocument, CVuiRelease>;
using CVuiPagePtr = std::unique_ptr<CVuiPage, CVuiRelease>;
using CVuiImagePtr = std::unique_ptr<CVuiImage, CVuiRelease>;

class CVuiKernel
{
public:
    // The first kernel of the process starts the remote file system on its
    // cache directory (made when makePath is set).
    CVuiKernel(int argument, int makePath);
    // Deletes the kernel; ends the remote file system when it was started.
    virtual ~CVuiKernel();
    CVuiKernel(const CVuiKernel&) = delete;
    CVuiKernel& operator=(const CVuiKernel&) = delete;

    VuiHandle GetHandle() const { return m_kernel; }

    int CreateFolder(const char* path, int flags);
    std::unique_ptr<CVuiFolder> OpenFolder();
    int CloseFolder(std::unique_ptr<CVuiFolder> folder, int flags);

    // Arguments as vui_buildAutoDoc takes them after the folder.
    CVuiDocumentPtr BuildAutoDoc(const CVuiFolder* folder, char* path, int* pagesOut, char** pageNames,
                                 int pageNameCount, char** pageTypes, char* failedName, const char* extension,
                                 int hybrid, int reserved);
    CVuiDocumentPtr FindDocByName(const CVuiFolder* folder, const char* name, int ignoreCase);

    int CreateInputDriverList(const char* iniPath);
    int SetInputDriverExecFuncs(const VuiExecSlot* table);
    int SetInputDriverIni(const char* iniPath);
    int SetDisplayFunc(const VuiDrawHook* table);
    int GetSaveDriverListCount();
    int GetSaveDriverTypeByIndex(int index, char* type);

    std::unique_ptr<CVuiViewport> NewViewport(const RECT* rect, int hostRecordSize);
    int CloseViewport(const CVuiViewport* viewport);
    int AttachDoc(const CVuiViewport* viewport, int index, int page, int* loadCode, int* markupCode,
                  const char* name);
    // Pages counted from 0.
    int AttachPageNumber(const CVuiViewport* viewport, int page, int* loadCode, int* markupCode);
    int GetCurrentPage(const CVuiViewport* viewport);
    int GetPageCount(const CVuiViewport* viewport);
    int ChangeImageLayer(int state, int image, int layer, const CVuiViewport* viewport);

    // Whether this process started the remote file system and has not ended it.
    static bool RemoteFilesStarted();

private:
    VuiHandle m_kernel = 0;
};

class CVuiViewport
{
public:
    explicit CVuiViewport(VuiHandle viewport) : m_viewport(viewport) {}
    virtual ~CVuiViewport() = default;
    CVuiViewport(const CVuiViewport&) = delete;
    CVuiViewport& operator=(const CVuiViewport&) = delete;

    VuiHandle GetHandle() const { return m_viewport; }

    int SetPaletteType(int type);
    int GetPaletteType();
    int GetImageType(int image); // -1: all images
    int GetImageCount();
    int64_t GetImageColor(int image);
    int GetDrawMode();
    int SetDrawMode(int mode);
    // The kernel's last argument is always 0.
    int ParseImages(int mode, int* status, const RECT* rect, int ignored);
    HostRecord* GetUserData();
    int SetBackgroundRgb(COLORREF rgb);
    int64_t GetBackground();
    int GetClipSize(RECT* clip);
    int GetClip(RECT* clip); // the orientation
    int SetClip(const RECT* clip, int orientation);
    int ResizeViewport(const RECT* rect);
    int SetImageRgb(int image, COLORREF rgb);
    COLORREF GetImageRgb(int image);
    int SetOrient(int orientation);
    int SetOrientNext();
    int SetOrientPrevious();
    int SetDrawFunctions(const VuiDrawHook* table);
    int SetMarkupDrawFunctions(const VuiDrawHook* table);
    int SetMarkupSelectFunctions(const VuiDrawHook* table);
    int SetAxFunctions(const VuiAxHook* table);
    int ZoomIn(double factor);
    int ZoomOut(double factor);
    int ZoomExtents();
    int ZoomWidth();
    int ZoomPrevious();
    int ZoomPoint(POINT point, int in);
    int ZoomInPoint(POINT point, double factor);
    double GetZoomAbsolute();
    int PanClipSize(POINT delta);
    int CountImageLayer(int image);
    int HasImageType(int mask);
    int SetImageState(int image, int state);
    int InquireImageLayer(char* name, char* info, int* visible, int image, int layer);
    int InquireImageLayerVisible(int* visible, int image, int layer);
    // Paper limits x0, y0, x1, y1 turned with the orientation of the view.
    int GetOrientedPaperLimits(double* limits);

private:
    VuiHandle m_viewport;
};

class CVuiFolder
{
public:
    explicit CVuiFolder(VuiHandle folder) : m_folder(folder) {}
    virtual ~CVuiFolder() = default;
    CVuiFolder(const CVuiFolder&) = delete;
    CVuiFolder& operator=(const CVuiFolder&) = delete;

    VuiHandle GetHandle() const { return m_folder; }
    CVuiDocumentPtr GetSafeIdDoc(int safeId);

private:
    VuiHandle m_folder;
};

class CVuiDocument
{
public:
    explicit CVuiDocument(VuiHandle document = 0) : m_document(document) {}
    // The document at index in the folder (none without a folder).
    CVuiDocument(const CVuiFolder* folder, int index);
    virtual ~CVuiDocument() = default;
    CVuiDocument(const CVuiDocument&) = delete;
    CVuiDocument& operator=(const CVuiDocument&) = delete;

    virtual void Reset(VuiHandle document);
    virtual void SetHandle(VuiHandle document);
    virtual void CopyFrom(const CVuiDocument& other);

    VuiHandle GetHandle() const { return m_document; }
    int GetDocIndex();
    int GetDocSafeId();
    int GetDocPageCount();
    bool IsDocValid();
    // Fills the cached values and the name; false without a handle.
    bool GetSpecsForDoc();
    const char* GetDocName();
    int CachedIndex() const { return m_index; }
    int CachedSafeId() const { return m_safeId; }
    int CachedPageCount() const { return m_pageCount; }

    CVuiPagePtr AddPage();
    CVuiPagePtr GetPage(int page);
    int RemoveImageFromDoc(int page, int image, int count, char* path);
    int RemoveMarkupFromDoc(int index, int count);
    int GetMainImageForDoc(char* path, char* type);
    int SetDocMarkupPath(const char* path);
    int SetDocImageInvalid(int image); // -1: all
    static int SetStorage(int on, CVuiStorage* storage);

    // Gives the handle back to the kernel; the wrapper then holds none.
    void PutDoc();
    // PutDoc, then deletes the wrapper.
    void Release();

private:
    VuiHandle m_document = 0;
    int m_index = -1;
    int m_pageCount = 0;
    int m_loaded = 0;
    int m_safeId = 0;
    int m_validity = 0;
    int m_kinds = 0;
    int m_reserved = 0;
    int m_word = 0; // goes with the handle
    char m_name[VUI_PATH_SIZE] = {};
};

class CVuiPage
{
public:
    // Fills the cached values from the kernel.
    explicit CVuiPage(VuiHandle page);
    virtual ~CVuiPage() = default;
    CVuiPage(const CVuiPage&) = delete;
    CVuiPage& operator=(const CVuiPage&) = delete;

    VuiHandle GetHandle() const { return m_page; }
    int GetPageIndex() const { return m_index; }
    int GetImageCount() const { return m_imageCount; }
    const char* GetName() const { return m_name; }
    CVuiImagePtr GetImage(int image);
    CVuiImagePtr GetMarkup();
    // Adds the image; a pageIndex of 0 or more goes to the page's first image.
    int AddImageToPage(const CVuiKernel& kernel, const char* path, const char* type, int pageIndex);
    int AddMarkupToPage(const char* path);
    void Release();

private:
    VuiHandle m_page;
    int m_specResult = 0;
    int m_index = 0;
    int m_imageCount = 0;
    char m_name[VUI_PATH_SIZE] = {};
    int m_kinds = 0;
    int m_reserved = 0;
};

class CVuiImage
{
public:
    // Fills the cached values from the kernel.
    CVuiImage(VuiHandle image, bool isMarkup);
    virtual ~CVuiImage() = default;
    CVuiImage(const CVuiImage&) = delete;
    CVuiImage& operator=(const CVuiImage&) = delete;

    VuiHandle GetHandle() const { return m_image; }
    bool IsMarkup() const { return m_isMarkup; }
    int GetKind() const { return m_kind; }
    const char* GetPath() const { return m_path; }
    int GetPageIndex() const { return m_pageIndex; }
    int SetImagePageIndex(int pageIndex);
    void Release();

private:
    VuiHandle m_image;
    bool m_isMarkup;
    int m_specResult = 0;
    int m_kind = 0;
    char m_path[VUI_PATH_SIZE] = {};
    int m_pageIndex = 0;
};
