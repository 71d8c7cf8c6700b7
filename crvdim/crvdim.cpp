// The driver interface manager: binds the kernel's dui_* exports by name
// and passes each record's values on in field order.

#include "crvdim.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace
{

// The default kernel library: CDUIFunctionTable starts with this name, and CDriverInterfaceManager
// sets it again and attaches to it on construction.
constexpr const char* kKernelLibrary = "crvkrnl.dll";

// The compile-time form of a row. The name points to a literal, and MakeNames copies it into the
// fixed array of the exported DUIFunctionName.
struct NameRow
{
    int32_t id;
    const char* name;
};

// The binding table's rows, one per identifier in order; the short and the
// long form of the TrueType start bind one export.
#define DUI_ROW(n)                                                                                           \
    {                                                                                                        \
        DUIFunc_##n, "dui_" #n                                                                               \
    }
// The count is checked below, but the order is not. Attach stores each address under the row's own
// id, so binding does not rely on the order. The startTruetypeText and startTruetypeTextEx rows
// name the same export, so both identifiers get one address.
constexpr NameRow kRows[] = {
    DUI_ROW(init),
    DUI_ROW(exit),
    DUI_ROW(updateContext),
    DUI_ROW(setLineStyleScale),
    DUI_ROW(setLineStyleType),
    DUI_ROW(setLineStyleJustificationType),
    DUI_ROW(createImage),
    DUI_ROW(closeImage),
    DUI_ROW(beginLoad),
    DUI_ROW(endLoad),
    DUI_ROW(getOutputLimits),
    DUI_ROW(dontTransform),
    DUI_ROW(initImageInfo),
    DUI_ROW(insertScanline),
    DUI_ROW(registerLayer),
    DUI_ROW(registerLinestyle),
    DUI_ROW(validLineStyle),
    DUI_ROW(validLayerHandle),
    DUI_ROW(beginLoadAttrib),
    DUI_ROW(endLoadAttrib),
    DUI_ROW(showPercent),
    DUI_ROW(setExtraMessage),
    DUI_ROW(getSupportFile),
    DUI_ROW(insertExternalFileReference),
    DUI_ROW(insertHyperlink),
    DUI_ROW(getConfigParam),
    DUI_ROW(setEndCapStyle),
    DUI_ROW(insertEndCapStyle),
    {DUIFunc_startTruetypeText, "dui_startTruetypeTextEx"},
    DUI_ROW(startTruetypeTextEx),
    DUI_ROW(freeTruetypeText),
    DUI_ROW(addTruetypeTextItem),
    DUI_ROW(insertTruetypeText),
    DUI_ROW(insertLineL),
    DUI_ROW(insertCircL),
    DUI_ROW(insertFCircL),
    DUI_ROW(insertArcL),
    DUI_ROW(insertEllipseL),
    DUI_ROW(insertFEllipseL),
    DUI_ROW(insertEllipArcL),
    DUI_ROW(insertCEllipArcL),
    DUI_ROW(insertFEllipArcL),
    DUI_ROW(insertPlineL),
    DUI_ROW(insertTriStripL),
    DUI_ROW(insertDjplL),
    DUI_ROW(insertPgonL),
    DUI_ROW(insertPgonHideL),
    DUI_ROW(insertPgonHighlightL),
    DUI_ROW(insertTextL),
    DUI_ROW(insertRectL),
    DUI_ROW(insertFRectL),
    DUI_ROW(insertGrpBL),
    DUI_ROW(insertGrpEL),
    DUI_ROW(insertDescL),
    DUI_ROW(insertBlobL),
    DUI_ROW(insertArticleL),
    DUI_ROW(insertBookmarkL),
    DUI_ROW(insertGrpAttribBL),
    DUI_ROW(insertGrpAttribEL),
    DUI_ROW(insertAttribL),
    DUI_ROW(insertLineD),
    DUI_ROW(insertCircD),
    DUI_ROW(insertFCircD),
    DUI_ROW(insertArcD),
    DUI_ROW(insertEllipseD),
    DUI_ROW(insertFEllipseD),
    DUI_ROW(insertEllipArcD),
    DUI_ROW(insertCEllipArcD),
    DUI_ROW(insertFEllipArcD),
    DUI_ROW(insertPlineD),
    DUI_ROW(insertTriStripD),
    DUI_ROW(insertDjplD),
    DUI_ROW(insertPgonD),
    DUI_ROW(insertPgonHideD),
    DUI_ROW(insertPgonHighlightD),
    DUI_ROW(insertTextD),
    DUI_ROW(insertRectD),
    DUI_ROW(insertFRectD),
    DUI_ROW(insertGrpBD),
    DUI_ROW(insertGrpED),
    DUI_ROW(insertDescD),
    DUI_ROW(insertBlobD),
    DUI_ROW(insertArticleD),
    DUI_ROW(insertBookmarkD),
    DUI_ROW(insertGrpAttribBD),
    DUI_ROW(insertGrpAttribED),
    DUI_ROW(insertAttribD),
    DUI_ROW(insertClippingRegionD),
};
#undef DUI_ROW
// Exactly one row per identifier, 88 in all.
static_assert(sizeof kRows / sizeof kRows[0] == DUIFunc_count);

// Wraps the array because a constexpr function can return a struct by value but not a bare array.
struct NameTable
{
    DUIFunctionName rows[DUIFunc_count];
};

// Evaluated at compile time. The value-initialised table is zero-filled, so copying characters up
// to, but not including, each terminator still leaves every name terminated.
constexpr NameTable MakeNames()
{
    NameTable table{};
    for (int i = 0; i < DUIFunc_count; ++i)
    {
        table.rows[i].id = kRows[i].id;
        for (int c = 0; kRows[i].name[c] != '\0'; ++c)
            table.rows[i].name[c] = kRows[i].name[c];
    }
    return table;
}
// Constant-initialised, so the exported names are ready before any other static initialisation can
// read them.
constexpr NameTable kNames = MakeNames();

// The record each identifier takes.
enum class Shape
{
    Init,
    Status,
    Set,
    Scale,
    Call,
    Call2,
    Call3,
    BeginLoadAttrib,
    ExtraMessage,
    SupportFile,
    ConfigParam,
    StartTruetype,
    StartTruetypeEx,
    TruetypeItem,
};

// Chooses the record type that Call casts its void* to. Every identifier not listed, such as
// createImage, registerLayer, insertTruetypeText and the insert…L and insert…D calls, falls to
// Shape::Call and must be given a DUICallArgs.
Shape ShapeOf(int id)
{
    switch (id)
    {
        case DUIFunc_init:
            return Shape::Init;
        case DUIFunc_exit:
        case DUIFunc_closeImage:
        case DUIFunc_beginLoad:
        case DUIFunc_endLoad:
        case DUIFunc_dontTransform:
        case DUIFunc_initImageInfo:
            return Shape::Status;
        case DUIFunc_updateContext:
        case DUIFunc_setLineStyleType:
        case DUIFunc_setLineStyleJustificationType:
        case DUIFunc_getOutputLimits:
        case DUIFunc_endLoadAttrib:
        case DUIFunc_showPercent:
        case DUIFunc_setEndCapStyle:
        case DUIFunc_insertEndCapStyle:
        case DUIFunc_freeTruetypeText:
            return Shape::Set;
        case DUIFunc_setLineStyleScale:
            return Shape::Scale;
        case DUIFunc_insertScanline:
        case DUIFunc_insertHyperlink:
        case DUIFunc_insertGrpAttribEL:
        case DUIFunc_insertGrpAttribED:
            return Shape::Call2;
        case DUIFunc_insertExternalFileReference:
        case DUIFunc_insertGrpAttribBL:
        case DUIFunc_insertAttribL:
        case DUIFunc_insertGrpAttribBD:
        case DUIFunc_insertAttribD:
            return Shape::Call3;
        case DUIFunc_beginLoadAttrib:
            return Shape::BeginLoadAttrib;
        case DUIFunc_setExtraMessage:
            return Shape::ExtraMessage;
        case DUIFunc_getSupportFile:
            return Shape::SupportFile;
        case DUIFunc_getConfigParam:
            return Shape::ConfigParam;
        case DUIFunc_startTruetypeText:
            return Shape::StartTruetype;
        case DUIFunc_startTruetypeTextEx:
            return Shape::StartTruetypeEx;
        case DUIFunc_addTruetypeTextItem:
            return Shape::TruetypeItem;
        default:
            return Shape::Call;
    }
}

// The signatures that the untyped Function is cast back to before a call. Each must match the
// export's real parameter list, because calling through a mismatched function pointer type is
// undefined behaviour.
typedef int32_t (*W1)(DuiWord);
typedef int32_t (*W2)(DuiWord, DuiWord);
typedef int32_t (*W3)(DuiWord, DuiWord, DuiWord);
typedef int32_t (*W4)(DuiWord, DuiWord, DuiWord, DuiWord);
typedef int32_t (*W6)(DuiWord, DuiWord, DuiWord, DuiWord, DuiWord, DuiWord);
typedef int32_t (*WD)(DuiWord, double);
typedef int32_t (*WText)(DuiWord, const char*);
typedef int32_t (*WWText)(DuiWord, DuiWord, const char*);
typedef int32_t (*WText5)(DuiWord, char*, char*, char*, char*, char*);
typedef int32_t (*WText3)(DuiWord, const char*, const char*, char*);
typedef int32_t (*WStart)(DuiWord, DuiWord, DuiWord, DuiWord, double, DuiWord, DuiWord, DuiWord, DuiWord,
                          DuiWord, DuiWord);
typedef int32_t (*WItem)(DuiWord, DuiWord, DuiWord, DuiWord, DuiWord, double, DuiWord);

// Converts the table's generic pointer to the typed one. The conversion round trip keeps the
// address intact, so the call is valid only when F is the export's real type.
template <class F>
F As(CDUIFunctionTable::Function function)
{
    return reinterpret_cast<F>(function);
}

} // namespace

// A reference to the compile-time rows themselves, so callers and Attach read the same table and
// nothing is built at load.
const DUIFunctionName (&g_duiFunctionNames)[DUIFunc_count] = kNames.rows;

// ---- CDUIFunctionTable ----

CDUIFunctionTable::CDUIFunctionTable()
{
    // The table starts with 88 null entries and no module, and nothing is bound until Attach.
    InitializeVariables();
    AllocateTable();
}

CDUIFunctionTable::CDUIFunctionTable(const CDUIFunctionTable& other)
{
    // Puts the members in a freeable state first, because operator= calls FreeTable on them.
    InitializeVariables();
    *this = other;
}

CDUIFunctionTable& CDUIFunctionTable::operator=(const CDUIFunctionTable& other)
{
    // Without this guard, FreeTable would free other's array before copying from it.
    if (this == &other)
        return *this;
    // Releases this table's array and module reference before taking on other's state.
    FreeTable();
    m_libraryName = other.m_libraryName;
    m_expectedVersion = other.m_expectedVersion;
    // A source without an array leaves this one without an array too, so GetFunction returns null
    // for every id and Attach fails.
    if (other.m_functions && AllocateTable())
    {
        // A reference of our own, so that the copy outlives the original's.
        if (other.m_module)
            LoadKernelLibrary();
        // Copies other's addresses unchanged, m_count of them as set by AllocateTable. When the
        // load above succeeds, this copy holds its own reference to a module loaded by the same
        // name.
        std::memcpy(m_functions, other.m_functions, sizeof(Function) * size_t(m_count));
    }
    return *this;
}

CDUIFunctionTable::~CDUIFunctionTable()
{
    // FreeTable frees the array and drops this object's module reference.
    FreeTable();
}

// Precondition: the table owns no array and no module yet. The pointers are overwritten, not
// freed, so both constructors call this before allocating anything.
void CDUIFunctionTable::InitializeVariables()
{
    m_libraryName = kKernelLibrary;
    m_module = nullptr;
    m_functions = nullptr;
    m_count = 0;
    m_expectedVersion = DUIVersion0;
}

// Frees the old array and module first, so allocating also detaches. The new entries are all null.
// If calloc fails, the result is FALSE with m_functions null but m_count already 88.
BOOL CDUIFunctionTable::AllocateTable()
{
    FreeTable();
    m_count = DUIFunc_count;
    m_functions = static_cast<Function*>(std::calloc(size_t(m_count), sizeof(Function)));
    return m_functions != nullptr;
}

// TRUE only when an array was freed; the module is released either way. m_count is left as it was,
// but GetFunction checks the array first.
BOOL CDUIFunctionTable::FreeTable()
{
    BOOL freed = FALSE;
    if (m_functions)
    {
        std::free(m_functions);
        m_functions = nullptr;
        freed = TRUE;
    }
    FreeKernelLibrary();
    return freed;
}

// Nulls every entry but keeps the array and the module.
void CDUIFunctionTable::ClearTable()
{
    if (m_functions)
        std::memset(m_functions, 0, sizeof(Function) * size_t(m_count));
}

// Drops this object's single reference; FALSE when it held none.
BOOL CDUIFunctionTable::FreeKernelLibrary()
{
    if (!m_module)
        return FALSE;
    FreeLibrary(static_cast<HMODULE>(m_module));
    m_module = nullptr;
    return TRUE;
}

// The current module is always released first, so a failed load leaves no module. An empty name
// loads nothing and returns FALSE.
BOOL CDUIFunctionTable::LoadKernelLibrary()
{
    FreeKernelLibrary();
    if (!m_libraryName.empty())
        m_module = LoadLibraryA(m_libraryName.c_str());
    return m_module != nullptr;
}

// Null for an id outside 0 to 87, at or beyond m_count, or when there is no array.
// FunctionAvailable and Call rely on this null.
CDUIFunctionTable::Function CDUIFunctionTable::GetFunction(int id) const
{
    if (!m_functions || !IsValidIndex(id) || id >= m_count)
        return nullptr;
    return m_functions[id];
}

// An id the table cannot hold is ignored without any report.
void CDUIFunctionTable::SetFunction(int id, Function function)
{
    if (m_functions && IsValidIndex(id) && id < m_count)
        m_functions[id] = function;
}

BOOL CDUIFunctionTable::Attach()
{
    // Needs an allocated array of exactly DUIFunc_count entries.
    if (!m_functions || m_count != DUIFunc_count)
        return FALSE;
    // No address of a library about to be unloaded may survive.
    ClearTable();
    // If loading fails, the table stays cleared and has no module.
    if (!LoadKernelLibrary())
        return FALSE;
    // TRUE when at least one export is found. A kernel that lacks some exports still attaches, and
    // those identifiers simply report unavailable.
    BOOL resolved = FALSE;
    for (const DUIFunctionName& row : g_duiFunctionNames)
    {
        FARPROC address = GetProcAddress(static_cast<HMODULE>(m_module), row.name);
        if (address)
        {
            SetFunction(row.id, reinterpret_cast<Function>(address));
            resolved = TRUE;
        }
    }
    return resolved;
}

// FALSE only for an identifier with no bound function. A null record returns TRUE without calling
// anything.
BOOL CDUIFunctionTable::Call(int id, void* record)
{
    if (!FunctionAvailable(id))
        return FALSE;
    Function f = GetFunction(id);
    if (!record)
        return TRUE;
    // The record must have the type that ShapeOf names for this id, because the cast is unchecked.
    switch (ShapeOf(id))
    {
        case Shape::Init:
        {
            auto* r = static_cast<DUIInitArgs*>(record);
            r->result = As<W1>(f)(r->arg);
            // Records that have a status field get 2 after the call. The export's return value is
            // dropped for them, except Init, which keeps it in result.
            r->status = 2;
            break;
        }
        case Shape::Status:
        {
            auto* r = static_cast<DUIStatusArgs*>(record);
            As<W1>(f)(r->handle);
            r->status = 2;
            break;
        }
        case Shape::Set:
        {
            auto* r = static_cast<DUISetArgs*>(record);
            As<W2>(f)(r->handle, r->value);
            r->status = 2;
            break;
        }
        case Shape::Scale:
        {
            auto* r = static_cast<DUIScaleArgs*>(record);
            As<WD>(f)(r->handle, r->scale);
            r->status = 2;
            break;
        }
        case Shape::Call:
        {
            auto* r = static_cast<DUICallArgs*>(record);
            r->result = As<W2>(f)(r->handle, r->value);
            break;
        }
        case Shape::Call2:
        {
            auto* r = static_cast<DUICall2Args*>(record);
            r->result = As<W3>(f)(r->handle, r->a, r->b);
            break;
        }
        case Shape::Call3:
        {
            auto* r = static_cast<DUICall3Args*>(record);
            r->result = As<W4>(f)(r->handle, r->a, r->b, r->c);
            break;
        }
        case Shape::BeginLoadAttrib:
        {
            auto* r = static_cast<DUIBeginLoadAttribArgs*>(record);
            As<WWText>(f)(r->handle, r->value, r->text);
            r->status = 2;
            break;
        }
        case Shape::ExtraMessage:
        {
            auto* r = static_cast<DUIExtraMessageArgs*>(record);
            As<WText>(f)(r->handle, r->text);
            r->status = 2;
            break;
        }
        case Shape::SupportFile:
        {
            auto* r = static_cast<DUISupportFileArgs*>(record);
            r->result = As<WText5>(f)(r->handle, r->text1, r->text2, r->text3, r->text4, r->text5);
            break;
        }
        case Shape::ConfigParam:
        {
            auto* r = static_cast<DUIConfigParamArgs*>(record);
            r->result = As<WText3>(f)(r->handle, r->section, r->key, r->value);
            break;
        }
        case Shape::StartTruetype:
        {
            auto* r = static_cast<DUIStartTruetypeTextArgs*>(record);
            // The short form calls the same Ex export, passing the constants 3, 0, 1 and 0 in
            // place of g, h, i and j.
            r->result = As<WStart>(f)(r->handle, r->a, r->b, r->c, r->d, r->e, r->f, 3, 0, 1, 0);
            break;
        }
        case Shape::StartTruetypeEx:
        {
            auto* r = static_cast<DUIStartTruetypeTextExArgs*>(record);
            r->result = As<WStart>(f)(r->handle, r->a, r->b, r->c, r->d, r->e, r->f, r->g, r->h, r->i, r->j);
            break;
        }
        case Shape::TruetypeItem:
        {
            auto* r = static_cast<DUITruetypeItemArgs*>(record);
            // kind is the third argument, between a and b, not in its place among the other words.
            r->result = As<WItem>(f)(r->handle, r->a, r->kind, r->b, r->c, r->d, r->e);
            break;
        }
    }
    return TRUE;
}

// ---- CDriverInterfaceManager ----

CDriverInterfaceManager::CDriverInterfaceManager(int attach)
{
    // Sets the kernel name and version 1. With attach non-zero it binds at once, but a failed bind
    // is not reported, so callers check DUIFunctionAvailable.
    InitializeVariables();
    if (attach)
        ReattachToDUI(kKernelLibrary);
}

// Copies only the table, which loads its own module reference. InitializeVariables is not run, so
// the library name and version come from other.
CDriverInterfaceManager::CDriverInterfaceManager(const CDriverInterfaceManager& other)
    : m_functionTable(other.m_functionTable)
{
}

CDriverInterfaceManager& CDriverInterfaceManager::operator=(const CDriverInterfaceManager& other)
{
    m_functionTable = other.m_functionTable;
    return *this;
}

CDriverInterfaceManager::~CDriverInterfaceManager() = default;

void CDriverInterfaceManager::InitializeVariables()
{
    m_functionTable.SetLibraryName(kKernelLibrary);
    m_functionTable.SetExpectedVersion(DUIVersion1);
}

DUIVersionType CDriverInterfaceManager::GetExpectedDUIVersion()
{
    return m_functionTable.GetExpectedVersion();
}

void CDriverInterfaceManager::SetExpectedDUIVersion(DUIVersionType version)
{
    m_functionTable.SetExpectedVersion(version);
}

BOOL CDriverInterfaceManager::GetIsDUIVersionAvailable(DUIVersionType version)
{
    // Only DUIVersion1 passes, so CallDUI refuses every call while the expected version is
    // DUIVersion0 or 2 and above.
    return version > 0 && version < 2;
}

BOOL CDriverInterfaceManager::AttachToDUI()
{
    return m_functionTable.Attach();
}

// An empty name is refused before the table is touched. Otherwise the name is kept even when the
// attach fails.
BOOL CDriverInterfaceManager::ReattachToDUI(std::string libraryName)
{
    if (libraryName.empty())
        return FALSE;
    m_functionTable.SetLibraryName(libraryName);
    return AttachToDUI();
}

BOOL CDriverInterfaceManager::DUIFunctionAvailable(DUIFunctionTypes id)
{
    return m_functionTable.FunctionAvailable(id);
}

BOOL CDriverInterfaceManager::CallDUI(DUIFunctionTypes id, void* record)
{
    // The version check comes before the table's own availability check.
    if (!GetIsDUIVersionAvailable(GetExpectedDUIVersion()))
        return FALSE;
    return m_functionTable.Call(id, record);
}

BOOL CDriverInterfaceManager::GetDriverID(std::string driverPath, DIMDriverID& id)
{
    if (driverPath.empty())
        return FALSE;
    // Loads the driver only for this query and frees it before returning, so only a plain value
    // leaves. id is untouched when the load fails or ffGetDriverID is missing.
    HMODULE module = LoadLibraryA(driverPath.c_str());
    if (!module)
        return FALSE;
    BOOL found = FALSE;
    if (FARPROC proc = GetProcAddress(module, "ffGetDriverID"))
    {
        // The returned int becomes a DIMDriverID unchecked, so it may be a value the enum does not
        // list.
        id = DIMDriverID(reinterpret_cast<int (*)()>(proc)());
        found = TRUE;
    }
    FreeLibrary(module);
    return found;
}
