// Names from the file system (a folder's list, links, the command line) and
// the system's strings that go back to it: each converts without reading
// past its bytes, a system string comes back from the file system the same,
// and what a name shows has no more characters than it has bytes.

#include <standin_names.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Relative to a folder that is not there, so that no file is found and
    // the conversion alone is tried.
    const std::string name =
        "/nonexistent-keplan-fuzz/" + std::string(reinterpret_cast<const char*>(data), size);
    const std::string inSystem = StandInNameFromFileSystem(name);
    if (inSystem.size() > name.size())
        std::abort();
    if (StandInNameFromFileSystem(StandInNameToFileSystem(name)) != name)
        std::abort();
    if (StandInNameFromFileSystem(StandInNameToFileSystem(inSystem)) != inSystem)
        std::abort();
    if (StandInShownCharacters(name).size() > name.size())
        std::abort();
    return 0;
}
