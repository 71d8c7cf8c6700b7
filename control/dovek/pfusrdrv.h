#pragma once

// The two hosts of format drivers (the ff* protocol of crvdrv.h):
//
// - the input-driver host, which the kernel drives through the execution
//   table that CKern registers while it builds and loads documents: one
//   record per loaded driver, handed to the kernel as the driver's handle;
// - the direct loader CDirectDriver, through which an overlay image runs a
//   driver's whole sequence itself while the kernel is in storage mode.
//
// Both reset the floating-point unit before a call into a driver and turn a
// C++ exception thrown inside it into 25 (FF_EXCEPTION). A crash inside a
// driver (a bad access, a signal) is not caught: it ends the process.

#include <crvdrv.h>
#include <crvkrnl.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

class CVuiDocument;

inline constexpr int kUsrDrvPageNames = 5;
inline constexpr size_t kUsrDrvFileNameBytes = 520;

// The host's record of one loaded driver.
struct UsrDrvRecord
{
    HMODULE module;      // set only once ffInit succeeded
    FFIFaceProc ffIFace; // optional
    FFInitProc ffInit;
    FFContextProc ffContext;
    FFVersionProc ffVersion;
    FFValidProc ffValid;
    FFPagesProc ffPages;
    FFHeaderProc ffHeader;
    FFLoadProc ffLoad;
    FFExitProc ffExit;
    FARPROC ff3DFilename;  // optional; looked up, not called
    FARPROC ffGetPageName; // optional; looked up, not called
    int32_t kernelArgument;
    void* context;
    FFVersionInfo* version;
    int32_t pageNameCount;             // 0 to kUsrDrvPageNames
    int32_t currentPageName;           // index into the names; -1 after the split and after every ffLoad
    char* pageNames[kUsrDrvPageNames]; // the first owns the host's copy of the driver's text
    char fileName[kUsrDrvFileNameBytes];
};

// ---- The input-driver host ----

// The twelve slots CKern registers with vui_setInputDriverExecFuncs.
const VuiExecSlot* UsrDrvExecTable();

// The kernel's messages: only progress through a file of several pages
// changes anything (the record's current page name).
void UserDrvMesgFund(VuiKernelMessage* message);
// Loads the driver library (driver), binds its entry points and runs
// ffVersion and ffInit (kernelArgument, the file, its context, pageIndex).
// 2 with the record in *record; 3 out of memory; 6 when the library does
// not load (its name in errorName, VUI_PATH_SIZE bytes, when given) or the
// file name does not fit the record; 23 for a missing entry point; 25 when
// the driver threw; else the driver's own status. A failed load leaves
// nothing loaded or allocated.
int UsrDrvLoad(const char* driver, int unused, int kernelArgument, const char* fileName, void** record,
               char* errorName, int pageIndex);
// The ff* calls with the record's context; 23 for a record without a driver.
int UsrDrvContext(void* record, int value);
FFVersionInfo* UsrDrvVersion(void* record); // null without a driver
int UsrDrvValid(void* record);
int UsrDrvPages(void* record, int* pageCount);
int UsrDrvHeader(void* record, FFImageHeader* header, int value);
// ffLoad; a status above 2 marks the document's image invalid.
int UsrDrvLoadImage(void* record, int value);
// ffExit and the library freed; the record is freed in every case.
int UsrDrvUnload(void* record);
// Hands a driver that has ffIFace the interface record over the document of
// the view calling the kernel (the active view outside such a call); 2 for
// a driver without it.
int UsrDrvIFace(void* record);

// The page names of the driver's version record: at most five, split at '\n'.
void UsrDrvSplitNames(UsrDrvRecord* record);
// Frees the names: count 0, current page name 0.
void UsrDrvReset(UsrDrvRecord* record);
// Rounding to nearest, exceptions masked, flags clear.
void ResetFpu();

// ---- The interface handed to ffIFace ----

// Each function takes the document record ffIFace was handed first and acts
// on the view it was handed for (the active view for any other pointer);
// the record is compared by address, never read.
typedef void (*DrvIfaceSetValueProc)(CVuiDocument* document, int32_t value);
typedef int32_t (*DrvIfaceGetValueProc)(CVuiDocument* document);
typedef int (*DrvIfaceAvailableProc)(CVuiDocument* document);
typedef int (*DrvIfaceRenderPageProc)(CVuiDocument* document, const char* fileName, int pageIndex,
                                      void* pageResult);

struct DrvIfaceRecord
{
    intptr_t version; // 1
    CVuiDocument* document;
    DrvIfaceSetValueProc setValue;
    DrvIfaceGetValueProc getValue;
    DrvIfaceAvailableProc available;
    DrvIfaceRenderPageProc renderPage;
};

// The view's driver value in its markup-file manager.
void DrvIfaceSetValue(CVuiDocument* document, int32_t value);
int32_t DrvIfaceGetValue(CVuiDocument* document); // 0 without view or manager
int DrvIfaceAvailable(CVuiDocument* document);    // 1
// One office page through the view's markup-file manager, which
// marks the view's document an office document; 0 without view or manager.
int DrvIfaceRenderPage(CVuiDocument* document, const char* fileName, int pageIndex, void* pageResult);

// ---- The direct loader ----

class CDirectDriver
{
public:
    CDirectDriver() = default;
    // Unloads the library.
    virtual ~CDirectDriver();
    CDirectDriver(const CDirectDriver&) = delete;
    CDirectDriver& operator=(const CDirectDriver&) = delete;

    void SetLibraryName(std::string name) { m_libraryName = std::move(name); }
    const std::string& GetLibraryName() const { return m_libraryName; }
    HMODULE GetModule() const { return m_module; }

    // Loads the named library and binds its entry points: true when all
    // nine required ones are there. A library without them stays loaded
    // until Unload.
    bool Load();
    // Frees the library; everything but the name is cleared.
    void Unload();
    // ffInit (1, file, context, 0), ffValid, ffPages, ffHeader (header),
    // ffContext (1) and ffLoad (0), each only after a 2, then ffExit when
    // ffInit gave a context: true when every call answered 2.
    bool Run(const char* fileName, FFImageHeader* header);
    // The status of the last Run's first call that did not answer 2 (2 when
    // each did, ffExit aside).
    int GetLastStatus() const { return m_lastStatus; }

    // One call each; 1 (not success) for an entry point the library lacks,
    // 25 when the driver threw.
    int Init(int kernelArgument, const char* fileName, void** context, int value);
    int Valid(void* context);
    int Pages(void* context, int* pageCount);
    int Header(void* context, FFImageHeader* header, int value);
    int Context(void* context, int value);
    int LoadImage(void* context, int value);
    int Exit(void* context);

private:
    std::string m_libraryName;
    int m_lastStatus = FF_OK;
    HMODULE m_module = nullptr;
    FFInitProc m_ffInit = nullptr;
    FFVersionProc m_ffVersion = nullptr;
    FFValidProc m_ffValid = nullptr;
    FFPagesProc m_ffPages = nullptr;
    FFLoadProc m_ffLoad = nullptr;
    FFExitProc m_ffExit = nullptr;
    FFHeaderProc m_ffHeader = nullptr;
    FFContextProc m_ffContext = nullptr;
    FARPROC m_ff3DFilename = nullptr;
    FFIFaceProc m_ffIFace = nullptr;
    FARPROC m_ffGetPageName = nullptr;
    FFGetDriverIDProc m_ffGetDriverID = nullptr;
};
