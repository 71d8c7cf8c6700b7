// Paths from outside (document names, URLs, names inside archives): split
// them, rebuild them part by part, search them and name them in a message.
// Every result must stay inside its buffer and be terminated.

#include "kernel_status_message.h"
#include "paths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

void CheckTerminated(const char* buffer, size_t size)
{
    if (std::memchr(buffer, '\0', size) == nullptr)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first NUL splits the input into a path and a search text.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string path = input.substr(0, input.find('\0'));
    const std::string text = path.size() < input.size() ? input.substr(path.size() + 1) : std::string();

    char drive[kDriveBytes];
    char dir[kDirBytes];
    char name[kNameBytes];
    char ext[kExtBytes];
    SplitPathEx(path.c_str(), drive, dir, name, ext);
    CheckTerminated(drive, sizeof drive);
    CheckTerminated(dir, sizeof dir);
    CheckTerminated(name, sizeof name);
    CheckTerminated(ext, sizeof ext);

    char out[kPathBytes];
    JoinPathParts(out, drive, dir, name, ext);
    CheckTerminated(out, sizeof out);
    MergePath(out, path.c_str(), nullptr, nullptr, nullptr, "dsf");
    CheckTerminated(out, sizeof out);
    MergePath(out, path.c_str(), nullptr, nullptr, "", "");
    CheckTerminated(out, sizeof out);
    MergePath(out, path.c_str(), text.c_str(), text.c_str(), text.c_str(), text.c_str());
    CheckTerminated(out, sizeof out);

    std::string message;
    KernelStatusMessage(message, 6, 0, 6, path.c_str());

    const char* found = FindNoCase(path.c_str(), text.c_str());
    if (found != nullptr &&
        (found < path.c_str() || found + std::strlen(text.c_str()) > path.c_str() + path.size()))
        std::abort();
    return 0;
}
