// The format-driver hosts.

#include "pfusrdrv.h"

#include "fileresolve.h"
#include "kern.h"

#include <msvcrt.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

// The host functions are cast to untyped slots in kExecTable; these checks make sure each one has
// exactly the signature its slot type declares, so a changed parameter list fails to build instead
// of being called through the wrong type.
static_assert(std::is_same_v<decltype(&UserDrvMesgFund), VuiExecMessage>);
static_assert(std::is_same_v<decltype(&UsrDrvLoad), VuiExecLoad>);
static_assert(std::is_same_v<decltype(&UsrDrvContext), VuiExecContext>);
static_assert(std::is_same_v<decltype(&UsrDrvVersion), VuiExecVersion>);
static_assert(std::is_same_v<decltype(&UsrDrvValid), VuiExecValid>);
static_assert(std::is_same_v<decltype(&UsrDrvPages), VuiExecPages>);
static_assert(std::is_same_v<decltype(&UsrDrvHeader), VuiExecHeader>);
static_assert(std::is_same_v<decltype(&UsrDrvLoadImage), VuiExecLoadImage>);
static_assert(std::is_same_v<decltype(&UsrDrvUnload), VuiExecUnload>);
static_assert(std::is_same_v<decltype(&UsrDrvIFace), VuiExecIFace>);

namespace
{

// A driver's page-name text longer than this is taken no further.
constexpr size_t kPageNamesBytes = 1u << 16;

// Runs one call into a driver from a clean floating-point state; an
// exception thrown inside it is status 25.
template <class Call>
int Guarded(Call call) noexcept
{
    ResetFpu();
    try
    {
        // The lambda's status comes back unchanged; only a throw is replaced, so no exception
        // leaves this noexcept function and reaches the driver's caller.
        return call();
    }
    catch (...)
    {
        return FF_EXCEPTION;
    }
}

UsrDrvRecord* RecordOf(void* record)
{
    // Handles given out by UsrDrvLoad are UsrDrvRecord pointers; a null handle stays null and
    // callers test for it.
    return static_cast<UsrDrvRecord*>(record);
}

template <class Proc>
Proc Bind(HMODULE module, const char* name)
{
    // GetProcAddress gives null for an export the module lacks, so every bound entry point is null
    // or callable, and callers test the required ones.
    return reinterpret_cast<Proc>(GetProcAddress(module, name));
}

void FreeRecord(UsrDrvRecord* record)
{
    // Resetting first frees the page-name copy, which the record owns through pageNames[0]; delete
    // alone would leak it.
    UsrDrvReset(record);
    delete record;
}

// The call functions' common road: the entry point with the record's
// context, 23 without a driver, the names reset on any status but 2.
template <class Call>
int CallDriver(void* handle, Call call)
{
    ResetFpu();
    UsrDrvRecord* record = RecordOf(handle);
    if (record == nullptr)
        return FF_NO_ENTRY_POINT;
    // The module is set only once ffInit has succeeded, so a record without one never reaches the
    // driver and gets the no-entry-point status.
    int status = record->module != nullptr ? Guarded([&] { return call(*record); }) : FF_NO_ENTRY_POINT;
    // Any failed call, including a thrown exception, drops the page names and sets the current
    // name back to 0.
    if (status != FF_OK)
        UsrDrvReset(record);
    return status;
}

// The document that failed to load is shown as invalid. The folder is
// opened for this when the binding has none, and closed again through the
// binding, so that it holds no folder it no longer has.
void MarkImageInvalid(const char* fileName)
{
    CKern* kern = GetKern();
    if (kern == nullptr || kern->GetKernel() == nullptr)
        return;
    // Remembered before OpenFolder, so only a folder opened here is closed again and one the
    // binding already held stays open.
    bool opened = kern->GetFolder() == nullptr;
    if (kern->OpenFolder())
    {
        if (CVuiDocumentPtr document = kern->GetKernel()->FindDocByName(kern->GetFolder(), fileName, 0))
            document->SetDocImageInvalid(0);
    }
    if (opened)
        kern->CloseFolder(1);
}

// Slot order is fixed by the binding: 0 takes kernel messages, 1 and 2 stay empty, and 3 to 11 run
// from load through to the interface call.
const VuiExecSlot kExecTable[VUI_EXEC_SLOTS] = {
    reinterpret_cast<VuiExecSlot>(&UserDrvMesgFund),
    nullptr,
    nullptr,
    reinterpret_cast<VuiExecSlot>(&UsrDrvLoad),
    reinterpret_cast<VuiExecSlot>(&UsrDrvContext),
    reinterpret_cast<VuiExecSlot>(&UsrDrvVersion),
    reinterpret_cast<VuiExecSlot>(&UsrDrvValid),
    reinterpret_cast<VuiExecSlot>(&UsrDrvPages),
    reinterpret_cast<VuiExecSlot>(&UsrDrvHeader),
    reinterpret_cast<VuiExecSlot>(&UsrDrvLoadImage),
    reinterpret_cast<VuiExecSlot>(&UsrDrvUnload),
    reinterpret_cast<VuiExecSlot>(&UsrDrvIFace),
};

} // namespace

// ---- The input-driver host ----

const VuiExecSlot* UsrDrvExecTable()
{
    return kExecTable;
}

void ResetFpu()
{
    // _fpreset reinitialises the C runtime's floating-point state, so settings left by the driver
    // or the host do not carry into the next call.
    _fpreset();
}

void UsrDrvReset(UsrDrvRecord* record)
{
    // Only pageNames[0] owns memory; the other entries point into that same buffer, so deleting
    // them would free it twice.
    delete[] record->pageNames[0];
    std::fill(std::begin(record->pageNames), std::end(record->pageNames), nullptr);
    record->pageNameCount = 0;
    record->currentPageName = 0;
}

void UsrDrvSplitNames(UsrDrvRecord* record)
{
    UsrDrvReset(record);
    // -1 marks that no page name is current yet, until progress messages advance it; Reset alone
    // would leave 0.
    record->currentPageName = -1;
    const char* text = record->version != nullptr ? record->version->pageNames : nullptr;
    if (text == nullptr)
        return;
    // The copy is capped at 65535 characters plus its terminator, however long the driver's text
    // runs.
    size_t length = strnlen(text, kPageNamesBytes - 1);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    record->pageNames[0] = copy;

    char* at = copy;
    int count = 0;
    // The copy is cut at each '\n' in place, and each name after the first points just past a cut.
    // For "A\nB\nC" that gives three names, A, B and C; with "A\n" the count stays 1, because the
    // loop stops at the empty rest.
    while (*at != '\0' && count < kUsrDrvPageNames)
    {
        ++count;
        char* end = std::strchr(at, '\n');
        if (end == nullptr)
            break;
        *end = '\0';
        // Once the table is full, the last name is still terminated but no entry is kept for the
        // text after it, which is dropped.
        if (count < kUsrDrvPageNames)
        {
            at = end + 1;
            record->pageNames[count] = at;
        }
    }
    record->pageNameCount = count;
}

void UserDrvMesgFund(VuiKernelMessage* message)
{
    // Only progress has an effect; texts and errors would go to a trace that
    // writes nothing.
    if (message == nullptr || message->kind != VUI_MESSAGE_PROGRESS || message->driverRecord == nullptr)
        return;
    UsrDrvRecord* record = RecordOf(message->driverRecord);
    int count = record->pageNameCount;
    if (message->percent <= 50 || count <= 0)
        return;
    // Only the second half of progress moves through the names: with 3 names, 75 percent gives (25
    // * 4) / 50 = 2, and 100 percent gives 4, which is held to 3 below.
    int64_t reached = (int64_t(message->percent) - 50) * (count + 1) / 50;
    int current = int(std::min<int64_t>(count, reached));
    if (record->currentPageName != current)
        record->currentPageName = current;
}

int UsrDrvLoad(const char* driver, int, int kernelArgument, const char* fileName, void** out, char* errorName,
               int pageIndex)
{
    ResetFpu();
    // A name cut to fit would have the driver open another file.
    if (fileName == nullptr || std::strlen(fileName) >= kUsrDrvFileNameBytes)
        return FF_CANNOT_OPEN;
    // Value-initialised, so every entry point, the context and the name table start out null and
    // the failure paths below can free the record without further checks.
    auto* record = new (std::nothrow) UsrDrvRecord{};
    if (record == nullptr)
        return FF_OUT_OF_MEMORY;

    HMODULE module = driver != nullptr ? LoadLibraryA(driver) : nullptr;
    if (module == nullptr)
    {
        delete record;
        if (errorName != nullptr)
        {
            errorName[0] = '\0';
            // On a load failure errorName gets the driver path, cut to VUI_PATH_SIZE - 1
            // characters; it stays empty without a driver name.
            if (driver != nullptr)
                strncat(errorName, driver, VUI_PATH_SIZE - 1);
        }
        return FF_CANNOT_OPEN;
    }

    record->ffIFace = Bind<FFIFaceProc>(module, "ffIFace");
    record->ffInit = Bind<FFInitProc>(module, "ffInit");
    record->ffContext = Bind<FFContextProc>(module, "ffContext");
    record->ffVersion = Bind<FFVersionProc>(module, "ffVersion");
    record->ffValid = Bind<FFValidProc>(module, "ffValid");
    record->ffPages = Bind<FFPagesProc>(module, "ffPages");
    record->ffHeader = Bind<FFHeaderProc>(module, "ffHeader");
    record->ffLoad = Bind<FFLoadProc>(module, "ffLoad");
    record->ffExit = Bind<FFExitProc>(module, "ffExit");
    record->ff3DFilename = GetProcAddress(module, "ff3DFilename");
    record->ffGetPageName = GetProcAddress(module, "ffGetPageName");
    // ff3DFilename, ffGetPageName and ffIFace may be missing; every other entry point is required,
    // and without one the module is released with no driver call made.
    if (!record->ffInit || !record->ffContext || !record->ffVersion || !record->ffValid || !record->ffPages ||
        !record->ffHeader || !record->ffLoad || !record->ffExit)
    {
        FreeLibrary(module);
        FreeRecord(record);
        return FF_NO_ENTRY_POINT;
    }

    // This copy cannot overflow: the length test above already refused any name of
    // kUsrDrvFileNameBytes or more.
    std::strcpy(record->fileName, fileName);
    ResolveFileName(record->fileName);
    int status = Guarded(
        [&]
        {
            // The version information is read before ffInit, and UsrDrvSplitNames takes the page
            // names from it once loading has succeeded.
            record->version = record->ffVersion();
            ResetFpu();
            return record->ffInit(kernelArgument, record->fileName, &record->context, pageIndex);
        });
    if (status == FF_OK)
    {
        record->kernelArgument = kernelArgument;
        record->module = module;
        UsrDrvSplitNames(record);
        *out = record;
        return FF_OK;
    }
    UsrDrvReset(record);
    // ffInit may have made a context before it failed; only then is ffExit called, and its result
    // is ignored because the load status is what gets returned.
    if (record->context != nullptr)
        Guarded([&] { return record->ffExit(record->context); });
    FreeLibrary(module);
    FreeRecord(record);
    return status;
}

int UsrDrvContext(void* record, int value)
{
    return CallDriver(record, [&](UsrDrvRecord& r) { return r.ffContext(r.context, value); });
}

FFVersionInfo* UsrDrvVersion(void* handle)
{
    ResetFpu();
    UsrDrvRecord* record = RecordOf(handle);
    // Unlike the other calls, this one neither calls the driver nor resets the names: it returns
    // the information read at load time.
    return record != nullptr && record->module != nullptr ? record->version : nullptr;
}

int UsrDrvValid(void* record)
{
    return CallDriver(record, [&](UsrDrvRecord& r) { return r.ffValid(r.context); });
}

int UsrDrvPages(void* record, int* pageCount)
{
    return CallDriver(record, [&](UsrDrvRecord& r) { return r.ffPages(r.context, pageCount); });
}

int UsrDrvHeader(void* record, FFImageHeader* header, int value)
{
    return CallDriver(record, [&](UsrDrvRecord& r) { return r.ffHeader(r.context, header, value); });
}

int UsrDrvLoadImage(void* handle, int value)
{
    ResetFpu();
    UsrDrvRecord* record = RecordOf(handle);
    if (record == nullptr)
        return FF_NO_ENTRY_POINT;
    int status = FF_NO_ENTRY_POINT;
    if (record->module != nullptr)
    {
        // The record is kept whatever the status, and the page names are dropped afterwards even
        // when the load succeeds.
        status = Guarded([&] { return record->ffLoad(record->context, value); });
        record->currentPageName = -1;
        // Only positive statuses mark the document invalid; FF_OK and negative results leave it as
        // it is.
        if (status > FF_OK)
            MarkImageInvalid(record->fileName);
    }
    UsrDrvReset(record);
    return status;
}

int UsrDrvUnload(void* handle)
{
    ResetFpu();
    UsrDrvRecord* record = RecordOf(handle);
    if (record == nullptr)
        return FF_OK;
    int status = FF_OK;
    if (record->module != nullptr)
    {
        // ffExit's own result is not used; a thrown exception is the only way this returns
        // anything but FF_OK.
        status = Guarded(
            [&]
            {
                record->ffExit(record->context);
                return FF_OK;
            });
        // The library is freed only after ffExit has returned, since ffExit runs code inside it.
        FreeLibrary(record->module);
    }
    FreeRecord(record);
    return status;
}

int UsrDrvIFace(void* handle)
{
    ResetFpu();
    UsrDrvRecord* record = RecordOf(handle);
    // Without ffIFace nothing is asked of the kernel or the driver.
    if (record == nullptr || record->module == nullptr || record->ffIFace == nullptr)
        return FF_OK;

    // The document of the view whose call loads the driver (the active
    // view outside such a call). The driver gets that view's own record,
    // which outlives the call: it may keep the pointer and name the view
    // with it later. The kernel handle in it is given back after the call.
    DrvIfaceRecord iface{};
    CVuiDocument* document = nullptr;
    bool holdsHandle = false;
    CKern* kern = GetKern();
    CKernViewBase* view = kern != nullptr ? kern->GetServedView() : nullptr;
    CVuiDocumentPtr taken;
    if (view != nullptr && kern->GetFolder() != nullptr)
        taken = kern->GetFolder()->GetSafeIdDoc(view->GetDocSafeId());
    if (taken)
    {
        // The driver gets the view's own record rather than taken, because that record has to stay
        // valid after this call while taken is released below.
        document = kern->DriverDocument(view);
        // A call for the view inside another keeps the outer one's handle.
        if (document->GetHandle() == 0)
        {
            // The kernel handle moves to the driver's record and taken's is cleared, so only one
            // object holds it while the driver runs.
            document->CopyFrom(*taken);
            taken->SetHandle(0);
            holdsHandle = true;
        }
        // Without a document, iface stays all zero and the driver is called with no callbacks.
        iface = {1, document, &DrvIfaceSetValue, &DrvIfaceGetValue, &DrvIfaceAvailable, &DrvIfaceRenderPage};
    }
    int status = Guarded([&] { return record->ffIFace(record->context, &iface); });
    // PutDoc hands back the handle only when this call took it; a nested call leaves the outer
    // call's handle in place.
    if (holdsHandle)
        document->PutDoc();
    taken.reset();
    if (status != FF_OK)
        UsrDrvReset(record);
    return status;
}

// ---- The interface handed to ffIFace ----

namespace
{

// The view the driver's document record was handed for (the active view
// for any other pointer), when it has a markup-file manager. The pointer is
// the driver's: it is compared, never read.
CKernViewBase* ViewWithManager(const CVuiDocument* document)
{
    CKern* kern = GetKern();
    CKernViewBase* view = kern != nullptr ? kern->ViewOfDriverDocument(document) : nullptr;
    return view != nullptr && view->HasMarkupFileManager() ? view : nullptr;
}

} // namespace

void DrvIfaceSetValue(CVuiDocument* document, int32_t value)
{
    if (CKernViewBase* view = ViewWithManager(document))
        view->SetDriverValue(value);
}

int32_t DrvIfaceGetValue(CVuiDocument* document)
{
    CKernViewBase* view = ViewWithManager(document);
    return view != nullptr ? view->GetDriverValue() : 0;
}

int DrvIfaceAvailable(CVuiDocument*)
{
    // Always 1, for any document pointer.
    return 1;
}

int DrvIfaceRenderPage(CVuiDocument* document, const char* fileName, int pageIndex, void* pageResult)
{
    CKernViewBase* view = ViewWithManager(document);
    if (view == nullptr)
        return 0;
    int result = view->RenderOfficePage(fileName, pageIndex, pageResult);
    // The view is flagged as showing an office document even when rendering returns 0.
    view->SetOfficeDocument(1);
    return result;
}

// ---- The direct loader ----

CDirectDriver::~CDirectDriver()
{
    Unload();
}

bool CDirectDriver::Load()
{
    // Unloading first means a second Load frees the earlier module before binding the new one.
    Unload();
    if (m_libraryName.empty())
        return false;
    m_module = LoadLibraryA(m_libraryName.c_str());
    if (m_module == nullptr)
        return false;
    m_ffInit = Bind<FFInitProc>(m_module, "ffInit");
    m_ffVersion = Bind<FFVersionProc>(m_module, "ffVersion");
    m_ffValid = Bind<FFValidProc>(m_module, "ffValid");
    m_ffPages = Bind<FFPagesProc>(m_module, "ffPages");
    m_ffLoad = Bind<FFLoadProc>(m_module, "ffLoad");
    m_ffExit = Bind<FFExitProc>(m_module, "ffExit");
    m_ffHeader = Bind<FFHeaderProc>(m_module, "ffHeader");
    m_ffContext = Bind<FFContextProc>(m_module, "ffContext");
    m_ff3DFilename = GetProcAddress(m_module, "ff3DFilename");
    m_ffIFace = Bind<FFIFaceProc>(m_module, "ffIFace");
    m_ffGetPageName = GetProcAddress(m_module, "ffGetPageName");
    m_ffGetDriverID = Bind<FFGetDriverIDProc>(m_module, "ffGetDriverID");
    // The optional entry points ff3DFilename, ffIFace and ffGetPageName may be null here; when a
    // required one is missing this returns false, and the module stays loaded until Unload.
    return m_ffInit && m_ffVersion && m_ffValid && m_ffPages && m_ffLoad && m_ffExit && m_ffHeader &&
           m_ffContext && m_ffGetDriverID;
}

void CDirectDriver::Unload()
{
    if (m_module == nullptr)
        return;
    FreeLibrary(m_module);
    m_module = nullptr;
    m_ffInit = nullptr;
    m_ffVersion = nullptr;
    m_ffValid = nullptr;
    m_ffPages = nullptr;
    m_ffLoad = nullptr;
    m_ffExit = nullptr;
    m_ffHeader = nullptr;
    m_ffContext = nullptr;
    m_ff3DFilename = nullptr;
    m_ffIFace = nullptr;
    m_ffGetPageName = nullptr;
    m_ffGetDriverID = nullptr;
}

namespace
{

// A call of the direct loader: 1 (not success) without the entry point.
template <class Proc, class... Args>
int CallEntry(Proc proc, Args... args)
{
    if (proc == nullptr)
        return 1;
    // The arguments are copied into this call, so the lambda refers to those copies while it runs.
    return Guarded([&] { return proc(args...); });
}

} // namespace

int CDirectDriver::Init(int kernelArgument, const char* fileName, void** context, int value)
{
    return CallEntry(m_ffInit, kernelArgument, fileName, context, value);
}

int CDirectDriver::Valid(void* context)
{
    return CallEntry(m_ffValid, context);
}

int CDirectDriver::Pages(void* context, int* pageCount)
{
    return CallEntry(m_ffPages, context, pageCount);
}

int CDirectDriver::Header(void* context, FFImageHeader* header, int value)
{
    return CallEntry(m_ffHeader, context, header, value);
}

int CDirectDriver::Context(void* context, int value)
{
    return CallEntry(m_ffContext, context, value);
}

int CDirectDriver::LoadImage(void* context, int value)
{
    return CallEntry(m_ffLoad, context, value);
}

int CDirectDriver::Exit(void* context)
{
    return CallEntry(m_ffExit, context);
}

bool CDirectDriver::Run(const char* fileName, FFImageHeader* header)
{
    m_lastStatus = FF_NO_ENTRY_POINT;
    if (m_libraryName.empty())
        return false;
    void* context = nullptr;
    int pageCount = 0;
    // Each step runs only after the one before it returned FF_OK, so the first failure stops the
    // chain and its status is the one kept.
    int status = Init(1, fileName, &context, 0);
    if (status == FF_OK)
        status = Valid(context);
    if (status == FF_OK)
        status = Pages(context, &pageCount);
    if (status == FF_OK)
        status = Header(context, header, 0);
    if (status == FF_OK)
        status = Context(context, 1);
    if (status == FF_OK)
        status = LoadImage(context, 0);
    // Only the chain's status is kept; a failing Exit makes the result false without changing
    // m_lastStatus.
    m_lastStatus = status;
    bool result = status == FF_OK;
    // A driver whose ffInit failed keeps no context to end.
    if (context != nullptr && Exit(context) != FF_OK)
        result = false;
    return result;
}
