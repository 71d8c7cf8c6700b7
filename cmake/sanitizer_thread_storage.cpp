// Linked into every program of a sanitizer build; see
// sanitizer_thread_storage.cmake.
//
// A library's thread variables that are not laid out with the thread are
// reached through __tls_get_addr, which the sanitizer runtime takes over: on
// a thread's first access it records where the thread's block of them lies,
// for the leak check to scan at exit. This glibc tells it no bounds, and it
// records such a block with none, except when the block starts 16 bytes into
// a page: it then takes the 16 bytes before the block for an old glibc's
// record of the bounds, finds the allocator's own header there, and the leak
// check scans memory that is not there ("Tracer caught signal 11"). So the
// runtime is told such a block's place with no bounds before it looks, and
// records it as it records every other one. (glibc allocates the block from
// the heap, as a block of its own unless its alignment is above 16, when it
// never starts there; the leak check scans the heap block whole, as one the
// dynamic linker allocated, as it does every other one.)

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace __sanitizer
{
// The runtime's note of the last block an old glibc allocated for thread
// variables; a block found at that place takes the size noted with it.
void DTLS_on_libc_memalign(void* block, unsigned long size);
} // namespace __sanitizer

extern "C" void* __interceptor___tls_get_addr(void* index);

namespace
{
// The argument of __tls_get_addr.
struct ThreadVariableIndex
{
    std::size_t module;
    std::size_t offset;
};

using ThreadVariableFinder = void* (*)(void*);

std::atomic<ThreadVariableFinder> glibcFinder{nullptr};

ThreadVariableFinder findGlibcFinder()
{
    ThreadVariableFinder finder = glibcFinder.load(std::memory_order_relaxed);
    if (finder == nullptr)
    {
        finder = reinterpret_cast<ThreadVariableFinder>(dlvsym(RTLD_NEXT, "__tls_get_addr", "GLIBC_2.3"));
        glibcFinder.store(finder, std::memory_order_relaxed);
    }
    return finder;
}

constexpr std::uintptr_t pageSize = 4096;
constexpr std::uintptr_t misreadOffset = 16;
} // namespace

extern "C" void* __tls_get_addr(void* index)
{
    // glibc allocates the block on the thread's first access, before the
    // runtime looks at it; asking glibc first finds where it lies.
    auto* variable = static_cast<char*>(findGlibcFinder()(index));
    char* block = variable - static_cast<ThreadVariableIndex*>(index)->offset;
    if ((reinterpret_cast<std::uintptr_t>(block) & (pageSize - 1)) == misreadOffset)
        __sanitizer::DTLS_on_libc_memalign(block, 0);
    return __interceptor___tls_get_addr(index);
}
