// Handles, and the guard around callbacks.

#include "crvkrnl_p.h"
#include "kernel_standin.h"

#include <limits>
#include <unordered_map>

namespace crv
{

namespace
{

// One cache slot per kind, indexed by the kind's value from 0 through DuiText.
constexpr size_t kHandleKinds = size_t(HandleKind::DuiText) + 1;

struct HandleTable
{
    std::unordered_map<VuiHandle, HandleEntry> entries;
    // NewHandle steps this before use, so the first handle given out is 0x101.
    VuiHandle next = 0x100;
    // The entry of each kind found last: a driver names the same image and
    // connection in every call. Entries stay where they are until dropped.
    struct Found
    {
        VuiHandle handle = 0;
        HandleEntry* entry = nullptr;
    };
    // FindHandle fills these slots and DropHandle empties them. The stored pointers stay valid
    // while the map rehashes, because unordered_map keeps element addresses fixed until that
    // element is erased.
    Found found[kHandleKinds];
};

HandleTable& Table()
{
    static HandleTable table;
    return table;
}

// The number of CCallbackScope objects alive. Nested scopes add up, so this counts depth.
int g_callbacks = 0;

} // namespace

VuiHandle NewHandle(HandleEntry entry)
{
    HandleTable& table = Table();
    // Values are never given out twice; after two thousand million handles
    // the count starts again above the ones still alive.
    do
    {
        // At the largest value the count goes back to 0x100. The loop then steps past every value
        // still in the table.
        table.next = table.next == std::numeric_limits<VuiHandle>::max() ? 0x100 : table.next + 1;
    } while (table.entries.count(table.next));
    // Each handle of a document adds one hold. DropHandle takes it back.
    if (entry.document)
        ++entry.document->holds;
    table.entries.emplace(table.next, std::move(entry));
    return table.next;
}

HandleEntry* FindHandle(VuiHandle handle, HandleKind kind)
{
    HandleTable& table = Table();
    HandleTable::Found& found = table.found[size_t(kind)];
    // A hit needs only a matching handle, since the slot chosen already fixes the kind.
    if (found.entry && found.handle == handle)
        return found.entry;
    auto it = table.entries.find(handle);
    // A live handle of another kind gives null, just like an unknown handle.
    if (it == table.entries.end() || it->second.kind != kind)
        return nullptr;
    found = {handle, &it->second};
    return &it->second;
}

void DropHandle(VuiHandle handle)
{
    HandleTable& table = Table();
    auto& entries = table.entries;
    auto it = entries.find(handle);
    if (it == entries.end())
        return;
    HandleTable::Found& found = table.found[size_t(it->second.kind)];
    // The slot is cleared before the erase, so it never points at a freed entry.
    if (found.handle == handle)
        found = {};
    if (it->second.document)
        --it->second.document->holds;
    entries.erase(it);
}

VuiHandle NewObjectHandle(HandleKind kind, void* object)
{
    HandleEntry entry(kind);
    entry.object = object;
    return NewHandle(std::move(entry));
}

template <class T>
T* FindObject(VuiHandle handle, HandleKind kind)
{
    HandleEntry* entry = FindHandle(handle, kind);
    // The cast relies on the entry's kind tag. NewObjectHandle stores the object as void*.
    return entry ? static_cast<T*>(entry->object) : nullptr;
}

Kernel* FindKernel(VuiHandle handle)
{
    return FindObject<Kernel>(handle, HandleKind::Kernel);
}

Folder* FindFolder(VuiHandle handle)
{
    return FindObject<Folder>(handle, HandleKind::Folder);
}

Viewport* FindViewport(VuiHandle handle)
{
    return FindObject<Viewport>(handle, HandleKind::Viewport);
}

Command* FindCommand(VuiHandle handle)
{
    return FindObject<Command>(handle, HandleKind::Command);
}

CCallbackScope::CCallbackScope(Viewport* viewport) : m_viewport(viewport)
{
    ++g_callbacks;
    // busy rises for each scope on this viewport. RefuseWhileBusy reads it.
    if (m_viewport)
        ++m_viewport->busy;
}

CCallbackScope::~CCallbackScope()
{
    --g_callbacks;
    if (m_viewport)
        --m_viewport->busy;
}

bool InCallback()
{
    return g_callbacks > 0;
}

bool RefuseInCallback(const char* call)
{
    // Returns true only when the call is refused, after setting the last message.
    if (g_callbacks == 0)
        return false;
    SetLastMessage(std::string(call) + " refused: called back from inside the kernel");
    return true;
}

bool RefuseWhileBusy(const char* call, const Viewport* viewport)
{
    // A null viewport is never refused.
    if (!viewport || viewport->busy == 0)
        return false;
    SetLastMessage(std::string(call) + " refused: the viewport is drawing");
    return true;
}

} // namespace crv

extern "C" int StandInKernelLiveHandles(void)
{
    // Counts every handle in the one shared table, whichever kernel gave it out.
    return int(crv::Table().entries.size());
}
