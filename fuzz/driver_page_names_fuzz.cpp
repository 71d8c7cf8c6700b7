// What a format driver hands its host: the page-name text of its version
// record, then progress messages through the file's pages. The names stay
// inside the host's copy, at most five, and the current page name inside
// the list.

#include "pfusrdrv.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first NUL ends the page names; each five bytes after it are a
    // message: its kind, then its percent.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string names = input.substr(0, input.find('\0'));
    FFVersionInfo version = {"fuzz", names.c_str(), "1", nullptr};
    UsrDrvRecord record{};
    record.version = &version;
    UsrDrvSplitNames(&record);
    if (record.pageNameCount < 0 || record.pageNameCount > kUsrDrvPageNames)
        std::abort();
    const char* copy = record.pageNames[0];
    for (int i = 0; i < record.pageNameCount; ++i)
    {
        const char* name = record.pageNames[i];
        if (name < copy || name + std::strlen(name) > copy + names.size())
            std::abort();
    }

    for (size_t at = names.size() + 1; at + 5 <= size; at += 5)
    {
        VuiKernelMessage message{};
        message.driverRecord = &record;
        message.kind = data[at];
        std::memcpy(&message.percent, data + at + 1, sizeof message.percent);
        UserDrvMesgFund(&message);
        if (record.currentPageName < -1 || record.currentPageName > record.pageNameCount)
            std::abort();
    }
    UsrDrvReset(&record);
    return 0;
}
