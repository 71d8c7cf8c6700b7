// Keeps a heap block only in a thread variable of a library loaded by name,
// whose thread block starts 16 bytes into a page, and ends: the leak check at
// exit must neither die nor report the kept block. With "lose" it also loses
// a block of 48 bytes, which the leak check must report.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void* volatile lostBlock;

bool sixteenBytesIntoAPage(const void* block)
{
    return reinterpret_cast<std::uintptr_t>(block) % 4096 == 16;
}

// Takes blocks of the thread block's size until the next one starts 16
// bytes into a page: the allocator hands out blocks of a size one after the
// other, a step apart.
std::vector<void*> takeBlocksUpToAPageStart()
{
    std::vector<void*> taken;
    taken.reserve(4096);
    taken.push_back(std::malloc(sizeof(void*)));
    taken.push_back(std::malloc(sizeof(void*)));
    auto step = reinterpret_cast<std::uintptr_t>(taken[1]) - reinterpret_cast<std::uintptr_t>(taken[0]);
    while (taken.size() < 4096 && !sixteenBytesIntoAPage(static_cast<char*>(taken.back()) + step))
        taken.push_back(std::malloc(sizeof(void*)));
    return taken;
}
} // namespace

int main(int argc, char** argv)
{
    void* library = dlopen(THREAD_STORAGE_LIBRARY, RTLD_NOW);
    if (library == nullptr)
    {
        std::fprintf(stderr, "cannot load the library: %s\n", dlerror());
        return 2;
    }
    auto slot = reinterpret_cast<void** (*)()>(dlsym(library, "threadStorageSlot"));
    if (slot == nullptr)
    {
        std::fprintf(stderr, "the library has no threadStorageSlot\n");
        return 2;
    }
    std::vector<void*> taken = takeBlocksUpToAPageStart();
    void** kept = slot();
    for (void* block : taken)
        std::free(block);
    if (!sixteenBytesIntoAPage(kept))
    {
        std::fprintf(stderr, "the thread block starts at %p, not 16 bytes into a page\n",
                     static_cast<void*>(kept));
        return 2;
    }
    *kept = std::malloc(32);
    if (argc > 1 && std::strcmp(argv[1], "lose") == 0)
    {
        lostBlock = std::malloc(48);
        lostBlock = nullptr;
    }
    return 0;
}
