/*
 * Declares the binding table, one argument record per call shape, and the manager that owns one
 * table. A table is allocated on construction, filled by Attach from g_duiFunctionNames, and
 * dispatched by Call, which casts the untyped record to the struct its identifier needs. CallDUI
 * puts a version check in front of Call. Copying a manager copies its table, which takes its own
 * reference to the kernel library, so each copy frees only the reference it holds.
 */
#pragma once

// The driver interface manager: a format driver binds the kernel's driver
// user interface (the 88 dui_* calls of crvkrnl) by name through one
// CDriverInterfaceManager and calls each of them by identifier with a
// record that holds its arguments; the kernel's answer is written back into
// the record. The driver links against this library only, never against
// the kernel.

#include <cstdint>
#include <string>

// The same type as the Windows BOOL, so repeating the typedef in windows.h, included after this
// header, is allowed.
typedef int BOOL;
// Pointer-sized, so a record field can hold either a number or a pointer's value on 32-bit and
// 64-bit builds alike.
typedef intptr_t DuiWord;

// Gives marked declarations default visibility, so GCC or Clang exports them from the shared
// library.
#define CRVDIM_EXPORT __attribute__((visibility("default")))

// One identifier per dui_* call, in the order of the binding table.
enum DUIFunctionTypes : int32_t
{
    // The values are table indexes: starting at 0 with no gaps, so DUIFunc_count is the table size
    // and IsValidIndex can test a simple range.
    DUIFunc_init = 0,
    DUIFunc_exit,
    DUIFunc_updateContext,
    DUIFunc_setLineStyleScale,
    DUIFunc_setLineStyleType,
    DUIFunc_setLineStyleJustificationType,
    DUIFunc_createImage,
    DUIFunc_closeImage,
    DUIFunc_beginLoad,
    DUIFunc_endLoad,
    DUIFunc_getOutputLimits,
    DUIFunc_dontTransform,
    DUIFunc_initImageInfo,
    DUIFunc_insertScanline,
    DUIFunc_registerLayer,
    DUIFunc_registerLinestyle,
    DUIFunc_validLineStyle,
    DUIFunc_validLayerHandle,
    DUIFunc_beginLoadAttrib,
    DUIFunc_endLoadAttrib,
    DUIFunc_showPercent,
    DUIFunc_setExtraMessage,
    DUIFunc_getSupportFile,
    DUIFunc_insertExternalFileReference,
    DUIFunc_insertHyperlink,
    DUIFunc_getConfigParam,
    DUIFunc_setEndCapStyle,
    DUIFunc_insertEndCapStyle,
    DUIFunc_startTruetypeText, // the short form of dui_startTruetypeTextEx
    DUIFunc_startTruetypeTextEx,
    DUIFunc_freeTruetypeText,
    DUIFunc_addTruetypeTextItem,
    DUIFunc_insertTruetypeText,
    DUIFunc_insertLineL,
    DUIFunc_insertCircL,
    DUIFunc_insertFCircL,
    DUIFunc_insertArcL,
    DUIFunc_insertEllipseL,
    DUIFunc_insertFEllipseL,
    DUIFunc_insertEllipArcL,
    DUIFunc_insertCEllipArcL,
    DUIFunc_insertFEllipArcL,
    DUIFunc_insertPlineL,
    DUIFunc_insertTriStripL,
    DUIFunc_insertDjplL,
    DUIFunc_insertPgonL,
    DUIFunc_insertPgonHideL,
    DUIFunc_insertPgonHighlightL,
    DUIFunc_insertTextL,
    DUIFunc_insertRectL,
    DUIFunc_insertFRectL,
    DUIFunc_insertGrpBL,
    DUIFunc_insertGrpEL,
    DUIFunc_insertDescL,
    DUIFunc_insertBlobL,
    DUIFunc_insertArticleL,
    DUIFunc_insertBookmarkL,
    DUIFunc_insertGrpAttribBL,
    DUIFunc_insertGrpAttribEL,
    DUIFunc_insertAttribL,
    DUIFunc_insertLineD,
    DUIFunc_insertCircD,
    DUIFunc_insertFCircD,
    DUIFunc_insertArcD,
    DUIFunc_insertEllipseD,
    DUIFunc_insertFEllipseD,
    DUIFunc_insertEllipArcD,
    DUIFunc_insertCEllipArcD,
    DUIFunc_insertFEllipArcD,
    DUIFunc_insertPlineD,
    DUIFunc_insertTriStripD,
    DUIFunc_insertDjplD,
    DUIFunc_insertPgonD,
    DUIFunc_insertPgonHideD,
    DUIFunc_insertPgonHighlightD,
    DUIFunc_insertTextD,
    DUIFunc_insertRectD,
    DUIFunc_insertFRectD,
    DUIFunc_insertGrpBD,
    DUIFunc_insertGrpED,
    DUIFunc_insertDescD,
    DUIFunc_insertBlobD,
    DUIFunc_insertArticleD,
    DUIFunc_insertBookmarkD,
    DUIFunc_insertGrpAttribBD,
    DUIFunc_insertGrpAttribED,
    DUIFunc_insertAttribD,
    DUIFunc_insertClippingRegionD,
    DUIFunc_count
};
// Adding an identifier fails the build here and at the binding table's count check until both are
// updated.
static_assert(DUIFunc_count == 88);

// Only DUIVersion1 passes GetIsDUIVersionAvailable.
enum DUIVersionType : int32_t
{
    DUIVersion0 = 0,
    DUIVersion1 = 1,
};

// GetDriverID casts whatever the driver returns to this type.
enum DIMDriverID : int32_t
{
    DIMDriverUnknown = 0,
    DIMDriverDWF = 3,
};

// One row of the binding table: an identifier and the kernel's export.
struct DUIFunctionName
{
    int32_t id;
    // Zero-filled after the name in the exported table, so it is always terminated.
    char name[260];
};
CRVDIM_EXPORT extern const DUIFunctionName (&g_duiFunctionNames)[DUIFunc_count];

// ---- Argument records: the values passed, then what is written back ----

struct DUIInitArgs
{
    DuiWord arg;
    DuiWord result;
    // Call sets this to 2 after the export returns; it is never read.
    DuiWord status;
};

struct DUIStatusArgs
{
    DuiWord handle;
    DuiWord status;
};

struct DUISetArgs
{
    DuiWord handle;
    DuiWord value;
    DuiWord status;
};

struct DUIScaleArgs
{
    DuiWord handle;
    double scale;
    DuiWord status;
};

struct DUICallArgs
{
    DuiWord handle;
    DuiWord value;
    DuiWord result;
};

struct DUICall2Args
{
    DuiWord handle;
    DuiWord a, b;
    DuiWord result;
};

struct DUICall3Args
{
    DuiWord handle;
    DuiWord a, b, c;
    DuiWord result;
};

struct DUIBeginLoadAttribArgs
{
    DuiWord handle;
    DuiWord value;
    // Passed to the export as a pointer to this buffer, so the buffer must be terminated within
    // 260 bytes.
    char text[260];
    DuiWord status;
};

struct DUIExtraMessageArgs
{
    DuiWord handle;
    char text[260];
    DuiWord status;
};

struct DUISupportFileArgs
{
    DuiWord handle;
    // Passed as writable pointers, each to a 260-byte buffer.
    char text1[260], text2[260], text3[260], text4[260], text5[260];
    DuiWord result;
};

struct DUIConfigParamArgs
{
    DuiWord handle;
    char section[260];
    char key[260];
    // The only writable one of the three buffers; section and key are passed as const.
    char value[260];
    DuiWord result;
};

struct DUIStartTruetypeTextArgs
{
    DuiWord handle;
    DuiWord a, b, c;
    // Passed as the export's fifth argument, the one double among the words.
    double d;
    DuiWord e, f;
    DuiWord result;
};

struct DUIStartTruetypeTextExArgs
{
    DuiWord handle;
    DuiWord a, b, c;
    double d;
    DuiWord e, f, g, h, i, j;
    DuiWord result;
};

struct DUITruetypeItemArgs
{
    DuiWord handle;
    DuiWord a;
    DuiWord kind;
    DuiWord b, c;
    double d;
    DuiWord e;
    DuiWord result;
};

// The binding of one kernel library: its 88 entries by identifier.
class CRVDIM_EXPORT CDUIFunctionTable
{
public:
    // An untyped address; Call casts it to the export's real signature before calling.
    typedef void (*Function)();

    CDUIFunctionTable();
    CDUIFunctionTable(const CDUIFunctionTable& other);
    CDUIFunctionTable& operator=(const CDUIFunctionTable& other);
    virtual ~CDUIFunctionTable();

    // Calls the function of the identifier with the record's values and
    // writes its answer back: FALSE when the identifier has no function.
    virtual BOOL Call(int id, void* record);

    BOOL Attach();
    BOOL LoadKernelLibrary();
    BOOL FreeKernelLibrary();
    BOOL AllocateTable();
    BOOL FreeTable();
    void ClearTable();
    void InitializeVariables();

    static BOOL IsValidIndex(int id) { return id >= 0 && id < DUIFunc_count; }
    Function GetFunction(int id) const;
    void SetFunction(int id, Function function);
    BOOL FunctionAvailable(int id) const { return GetFunction(id) != nullptr; }

    Function* GetFunctionArray() const { return m_functions; }
    // Replaces the pointer without freeing the old array or changing m_count. FreeTable later
    // hands whatever it points to to free.
    void SetFunctionArray(Function* functions) { m_functions = functions; }
    int GetCount() const { return m_count; }
    // GetFunction and SetFunction trust this as the array's length.
    void SetCount(int count) { m_count = count; }
    std::string GetLibraryName() const { return m_libraryName; }
    void SetLibraryName(const std::string& name) { m_libraryName = name; }
    void* GetModule() const { return m_module; }
    // FreeKernelLibrary later passes this module to FreeLibrary.
    void SetModule(void* module) { m_module = module; }
    DUIVersionType GetExpectedVersion() const { return m_expectedVersion; }
    void SetExpectedVersion(DUIVersionType version) { m_expectedVersion = version; }

private:
    std::string m_libraryName;
    // Allocated with calloc and freed with free; null until AllocateTable.
    Function* m_functions = nullptr;
    int m_count = 0;
    // One library reference per table object, dropped by FreeKernelLibrary.
    void* m_module = nullptr;
    DUIVersionType m_expectedVersion = DUIVersion0;
};

class CRVDIM_EXPORT CDriverInterfaceManager
{
public:
    explicit CDriverInterfaceManager(int attach = 1);
    CDriverInterfaceManager(const CDriverInterfaceManager& other);
    CDriverInterfaceManager& operator=(const CDriverInterfaceManager& other);
    virtual ~CDriverInterfaceManager();

    virtual void InitializeVariables();
    virtual DUIVersionType GetExpectedDUIVersion();
    virtual void SetExpectedDUIVersion(DUIVersionType version);
    virtual BOOL GetIsDUIVersionAvailable(DUIVersionType version);
    virtual BOOL AttachToDUI();
    virtual BOOL DUIFunctionAvailable(DUIFunctionTypes id);
    virtual BOOL CallDUI(DUIFunctionTypes id, void* record);
    // Loads the driver library by path to ask its ffGetDriverID.
    virtual BOOL GetDriverID(std::string driverPath, DIMDriverID& id);

    BOOL ReattachToDUI(std::string libraryName);
    CDUIFunctionTable& GetDUIFunctionTable() { return m_functionTable; }

private:
    // Holds the library name, the version and the bound addresses; every manager method forwards
    // to it.
    CDUIFunctionTable m_functionTable;
};
