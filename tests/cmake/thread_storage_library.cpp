// A library with a thread variable of its own: glibc allocates each thread's
// block of it from the heap on the thread's first access.

extern "C" void** threadStorageSlot()
{
    static thread_local void* kept;
    return &kept;
}
