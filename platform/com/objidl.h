/*
 * Declares the stream, storage, data-transfer, advise and persistence interfaces, plus the 64-bit
 * integer unions that carry their offsets and sizes. ISequentialStream reads and writes bytes, and
 * IStream adds seeking, sizing, copying and cloning. IStorage holds named streams and
 * sub-storages, and IPersistStream and IPersistStorage let an object save itself into one of
 * those. IDataObject hands out data described by a FORMATETC in an STGMEDIUM and reports changes
 * to an IAdviseSink. CreateStreamOnHGlobal is the one function, giving an IStream over memory that
 * grows as it is written.
 */
#pragma once

// Streams, storages, data objects and advise sinks, methods in their
// documented slot order; and a stream over memory.

#include "unknwn.h"
#include "winbase.h"
#include "wingdi.h"

struct IEnumSTATSTG;
struct IEnumFORMATETC;
struct IEnumSTATDATA;
struct IMoniker;

// LowPart sits first, so on a little-endian machine QuadPart 0x100000002 reads as LowPart 2 and
// HighPart 1. The signed form carries Seek's move, which may be negative, and the unsigned form
// carries positions and sizes.
union LARGE_INTEGER
{
    struct
    {
        DWORD LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
};
union ULARGE_INTEGER
{
    struct
    {
        DWORD LowPart;
        DWORD HighPart;
    };
    ULONGLONG QuadPart;
};

struct STATSTG
{
    // Filled unless Stat is called with STATFLAG_NONAME; when filled, the caller frees it with
    // CoTaskMemFree.
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    uint64_t mtime;
    uint64_t ctime;
    uint64_t atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

// These are Seek origins. A move of -4 from STREAM_SEEK_END lands four bytes before the end, and a
// move of 0 from STREAM_SEEK_CUR just reports the position.
#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STGTY_STREAM 2

struct ISequentialStream : IUnknown
{
    STDMETHOD(Read)(void* data, ULONG size, ULONG* read) = 0;
    STDMETHOD(Write)(const void* data, ULONG size, ULONG* written) = 0;

protected:
    ~ISequentialStream() = default;
};
STANDIN_UUID(ISequentialStream, 0x0C733A30, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);

struct IStream : ISequentialStream
{
    STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
    STDMETHOD(SetSize)(ULARGE_INTEGER size) = 0;
    STDMETHOD(CopyTo)(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    STDMETHOD(Commit)(DWORD flags) = 0;
    STDMETHOD(Revert)() = 0;
    STDMETHOD(LockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) = 0;
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) = 0;
    STDMETHOD(Stat)(STATSTG* status, DWORD flags) = 0;
    STDMETHOD(Clone)(IStream** copy) = 0;

protected:
    ~IStream() = default;
};
STANDIN_UUID(IStream, 0x0000000C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
typedef IStream* LPSTREAM;

struct IStorage : IUnknown
{
    STDMETHOD(CreateStream)(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2, IStream** stream) = 0;
    STDMETHOD(OpenStream)(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2, IStream** stream) = 0;
    STDMETHOD(CreateStorage)(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2, IStorage** storage) = 0;
    STDMETHOD(OpenStorage)(LPCOLESTR name, IStorage* priority, DWORD mode, LPOLESTR* exclude, DWORD reserved,
                           IStorage** storage) = 0;
    STDMETHOD(CopyTo)(DWORD excludeCount, const IID* exclude, LPOLESTR* excludeNames, IStorage* target) = 0;
    STDMETHOD(MoveElementTo)(LPCOLESTR name, IStorage* target, LPCOLESTR newName, DWORD flags) = 0;
    STDMETHOD(Commit)(DWORD flags) = 0;
    STDMETHOD(Revert)() = 0;
    STDMETHOD(EnumElements)(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** elements) = 0;
    STDMETHOD(DestroyElement)(LPCOLESTR name) = 0;
    STDMETHOD(RenameElement)(LPCOLESTR oldName, LPCOLESTR newName) = 0;
    STDMETHOD(SetElementTimes)(LPCOLESTR name, const void* created, const void* accessed, const void* modified) = 0;
    STDMETHOD(SetClass)(REFCLSID clsid) = 0;
    STDMETHOD(SetStateBits)(DWORD bits, DWORD mask) = 0;
    STDMETHOD(Stat)(STATSTG* status, DWORD flags) = 0;

protected:
    ~IStorage() = default;
};
STANDIN_UUID(IStorage, 0x0000000B, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// STGM_READ is 0, so a mode with no access bits is read-only, and write access must be tested by
// bit. STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE gives 0x1012.
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_CREATE 0x00001000L

struct FORMATETC
{
    WORD cfFormat;
    void* ptd;
    DWORD dwAspect;
    LONG lindex;
    // In FORMATETC, tymed is a mask of the media a caller accepts. The tymed of the STGMEDIUM that
    // comes back names the one used, and data is read as that medium.
    DWORD tymed;
};
struct STGMEDIUM
{
    DWORD tymed;
    void* data;
    // When this is not null, freeing the medium means releasing this object rather than freeing
    // data.
    IUnknown* pUnkForRelease;
};

struct IAdviseSink : IUnknown
{
    // Notifications return void, so the sender learns nothing of how the sink handled them.
    STDMETHOD_(void, OnDataChange)(FORMATETC* format, STGMEDIUM* medium) = 0;
    STDMETHOD_(void, OnViewChange)(DWORD aspect, LONG index) = 0;
    STDMETHOD_(void, OnRename)(IMoniker* moniker) = 0;
    STDMETHOD_(void, OnSave)() = 0;
    STDMETHOD_(void, OnClose)() = 0;

protected:
    ~IAdviseSink() = default;
};
STANDIN_UUID(IAdviseSink, 0x0000010F, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IDataObject : IUnknown
{
    STDMETHOD(GetData)(FORMATETC* format, STGMEDIUM* medium) = 0;
    STDMETHOD(GetDataHere)(FORMATETC* format, STGMEDIUM* medium) = 0;
    STDMETHOD(QueryGetData)(FORMATETC* format) = 0;
    STDMETHOD(GetCanonicalFormatEtc)(FORMATETC* format, FORMATETC* canonical) = 0;
    // release TRUE hands the medium to the object, which then frees it; FALSE leaves it with the
    // caller.
    STDMETHOD(SetData)(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    STDMETHOD(EnumFormatEtc)(DWORD direction, IEnumFORMATETC** formats) = 0;
    // connection receives a cookie that DUnadvise takes back to end the advise.
    STDMETHOD(DAdvise)(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
    STDMETHOD(DUnadvise)(DWORD connection) = 0;
    STDMETHOD(EnumDAdvise)(IEnumSTATDATA** advises) = 0;

protected:
    ~IDataObject() = default;
};
STANDIN_UUID(IDataObject, 0x0000010E, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IPersist : IUnknown
{
    STDMETHOD(GetClassID)(CLSID* clsid) = 0;

protected:
    ~IPersist() = default;
};
STANDIN_UUID(IPersist, 0x0000010C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IPersistStream : IPersist
{
    STDMETHOD(IsDirty)() = 0;
    STDMETHOD(Load)(IStream* stream) = 0;
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) = 0;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) = 0;

protected:
    ~IPersistStream() = default;
};
STANDIN_UUID(IPersistStream, 0x00000109, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IPersistStorage : IPersist
{
    STDMETHOD(IsDirty)() = 0;
    // An object gets InitNew or Load first, then Save, then SaveCompleted with the storage to
    // keep. HandsOffStorage comes when it must let its storage go.
    STDMETHOD(InitNew)(IStorage* storage) = 0;
    STDMETHOD(Load)(IStorage* storage) = 0;
    STDMETHOD(Save)(IStorage* storage, BOOL sameAsLoad) = 0;
    STDMETHOD(SaveCompleted)(IStorage* storage) = 0;
    STDMETHOD(HandsOffStorage)() = 0;

protected:
    ~IPersistStorage() = default;
};
STANDIN_UUID(IPersistStorage, 0x0000010A, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// A stream over memory of its own, growing as it is written; reading past
// its end reads what there is (S_FALSE-free, a short count).
HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream** stream);

inline constexpr IID IID_IStream = __uuidof(IStream);
inline constexpr IID IID_IStorage = __uuidof(IStorage);
inline constexpr IID IID_IAdviseSink = __uuidof(IAdviseSink);
inline constexpr IID IID_IDataObject = __uuidof(IDataObject);
inline constexpr IID IID_IPersist = __uuidof(IPersist);
inline constexpr IID IID_IPersistStream = __uuidof(IPersistStream);
inline constexpr IID IID_IPersistStorage = __uuidof(IPersistStorage);
