// Built into every shared library of a sanitizer build; see
// sanitizer_thread_storage.cmake.

namespace
{
[[gnu::used]] alignas(64) thread_local char alignedThreadStorage;
} // namespace
