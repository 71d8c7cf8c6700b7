// Handles, and the guard around callbacks.

#include "kernel_p.h"
#include "kernel_standin.h"

#include <limits>

namespace crv
{

namespace
{

struct HandleTable
{
    std::unordered_map<VuiHandle, HandleEntry> entries;
    VuiHandle next = 0x100;
};

HandleTable& Table()
{
    static HandleTable table;
    return table;
}

int g_callbacks = 0;

} // namespace

VuiHandle NewHandle(HandleEntry entry)
{
    HandleTable& table = Table();
    // Values are never given out twice; after two thousand million handles
    // the count starts again above the ones still alive.
    do
    {
        table.next = table.next == std::numeric_limits<VuiHandle>::max() ? 0x100 : table.next + 1;
    } while (table.entries.count(table.next));
    if (entry.document)
        ++entry.document->holds;
    table.entries.emplace(table.next, std::move(entry));
    return table.next;
}

HandleEntry* FindHandle(VuiHandle handle, HandleKind kind)
{
    auto& entries = Table().entries;
    auto it = entries.find(handle);
    if (it == entries.end() || it->second.kind != kind)
        return nullptr;
    return &it->second;
}

void DropHandle(VuiHandle handle)
{
    auto& entries = Table().entries;
    auto it = entries.find(handle);
    if (it == entries.end())
        return;
    if (it->second.document)
        --it->second.document->holds;
    entries.erase(it);
}

Kernel* FindKernel(VuiHandle handle)
{
    HandleEntry* entry = FindHandle(handle, HandleKind::Kernel);
    return entry ? static_cast<Kernel*>(entry->object) : nullptr;
}

Folder* FindFolder(VuiHandle handle)
{
    HandleEntry* entry = FindHandle(handle, HandleKind::Folder);
    return entry ? static_cast<Folder*>(entry->object) : nullptr;
}

Viewport* FindViewport(VuiHandle handle)
{
    HandleEntry* entry = FindHandle(handle, HandleKind::Viewport);
    return entry ? static_cast<Viewport*>(entry->object) : nullptr;
}

Command* FindCommand(VuiHandle handle)
{
    HandleEntry* entry = FindHandle(handle, HandleKind::Command);
    return entry ? static_cast<Command*>(entry->object) : nullptr;
}

Document* FindDocument(VuiHandle handle)
{
    auto& entries = Table().entries;
    auto it = entries.find(handle);
    return it == entries.end() ? nullptr : it->second.document.get();
}

CCallbackScope::CCallbackScope(Viewport* viewport) : m_viewport(viewport)
{
    ++g_callbacks;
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
    if (g_callbacks == 0)
        return false;
    SetLastMessage(std::string(call) + " refused: called back from inside the kernel");
    return true;
}

bool RefuseWhileBusy(const char* call, const Viewport* viewport)
{
    if (!viewport || viewport->busy == 0)
        return false;
    SetLastMessage(std::string(call) + " refused: the viewport is drawing");
    return true;
}

} // namespace crv

extern "C" int StandInKernelLiveHandles(void)
{
    return int(crv::Table().entries.size());
}
