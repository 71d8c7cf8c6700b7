// The global atom table: one per process, names compared in any case and
// kept as first added, each atom counted.

#include "kernel_p.h"
#include "winbase.h"
#include "winerror.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace
{

// String atoms are numbered from here up to 0xFFFF, which gives 0x4000 numbers. GlobalAddAtomA
// returns any smaller nonzero value unchanged, and the table never holds it.
const ATOM kFirstStringAtom = 0xC000;
// strnlen reads at most one byte past this limit, so an over-long name is caught without scanning
// all of it.
const size_t kMaxAtomName = 4096;

struct AtomEntry
{
    std::string name;
    // Adds not yet matched by deletes; when it reaches zero the entry leaves both maps.
    int count = 0;
};

struct AtomTable
{
    std::mutex mutex;
    std::map<ATOM, AtomEntry> atoms;
    // Must stay in step with atoms under the mutex: every atom held there has its lowercased name
    // here.
    std::map<std::string, ATOM> byName; // by name in lower case
};

AtomTable& Table()
{
    // Built once on first use and never deleted, so it stays valid for calls made while statics
    // are being destroyed.
    static AtomTable* table = new AtomTable;
    return *table;
}

// MAKEINTATOM(n), the integer atoms below 0xC000, which are not kept.
bool IsIntegerAtom(LPCSTR name)
{
    // A pointer value with nothing above its low 16 bits is read as a number, e.g. MAKEINTATOM(5)
    // is the pointer value 5.
    return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0;
}

} // namespace

ATOM WINAPI GlobalAddAtomA(LPCSTR name)
{
    if (name != nullptr && IsIntegerAtom(name))
    {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        if (atom == 0 || atom >= kFirstStringAtom)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return atom;
    }
    // A null name gives length 0, so it fails with ERROR_INVALID_PARAMETER.
    size_t length = name != nullptr ? strnlen(name, kMaxAtomName + 1) : 0;
    if (length == 0 || length > kMaxAtomName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    AtomTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Lookups use the lowercased key, so "Foo" and "FOO" share one atom, while the entry keeps the
    // spelling first added.
    std::string key = win32kernel::Lower(name);
    auto found = table.byName.find(key);
    if (found != table.byName.end())
    {
        ++table.atoms[found->second].count;
        return found->second;
    }
    // Takes the lowest free number, so numbers freed by GlobalDeleteAtom are reused.
    for (unsigned atom = kFirstStringAtom; atom <= 0xFFFF; ++atom)
    {
        if (table.atoms.count(static_cast<ATOM>(atom)) == 0)
        {
            table.atoms[static_cast<ATOM>(atom)] = {name, 1};
            table.byName[key] = static_cast<ATOM>(atom);
            return static_cast<ATOM>(atom);
        }
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

ATOM WINAPI GlobalDeleteAtom(ATOM atom)
{
    // Deleting an integer atom succeeds without touching the table; atom 0 is looked up, is never
    // found, and fails with ERROR_INVALID_HANDLE.
    if (atom != 0 && atom < kFirstStringAtom)
    {
        return 0;
    }
    AtomTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.atoms.find(atom);
    if (found == table.atoms.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        // Failure is reported by returning the atom itself; 0 means success.
        return atom;
    }
    if (--found->second.count == 0)
    {
        table.byName.erase(win32kernel::Lower(found->second.name));
        table.atoms.erase(found);
    }
    return 0;
}

UINT WINAPI GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size)
{
    if (buffer == nullptr || size <= 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name;
    if (atom != 0 && atom < kFirstStringAtom)
    {
        // An integer atom's name is "#" and its decimal value, e.g. 5 gives "#5".
        name = "#";
        name += std::to_string(atom);
    }
    else
    {
        AtomTable& table = Table();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto found = table.atoms.find(atom);
        if (found == table.atoms.end())
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        name = found->second.name;
    }
    UINT copied = win32kernel::CopyCut(name, buffer, static_cast<DWORD>(size));
    // A count shorter than the name still comes back as the result, with ERROR_MORE_DATA set.
    if (copied < name.size())
    {
        SetLastError(ERROR_MORE_DATA);
    }
    return copied;
}
