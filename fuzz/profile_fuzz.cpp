// Initialisation files: parse, look up every section and key the file
// names, then read the file through GetPrivateProfileStringA and
// GetPrivateProfileIntA with small buffers of many sizes. Bad files only
// give defaults.

#include "profile_p.h"
#include "scratch_file.h"
#include "winbase.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    win32profile::Profile profile;
    if (win32profile::ParseProfile(text, profile))
    {
        for (const win32profile::Section& section : profile.sections)
        {
            const win32profile::Section* found = profile.FindSection(section.name);
            for (const win32profile::Entry& entry : section.entries)
            {
                const win32profile::Entry* same = win32profile::Profile::FindEntry(*found, entry.key);
                if (same != nullptr && same->value)
                {
                    win32profile::ProfileInteger(*same->value);
                }
            }
        }
    }

    // The copying does not depend on the size of the file: small files keep
    // the runs fast.
    if (size > 4096)
    {
        return 0;
    }
    const CScratchFile scratch(data, size, ".ini");
    if (!scratch.Written())
    {
        return 0;
    }
    const std::string& file = scratch.Path();
    char buffer[16];
    for (DWORD length = 1; length <= sizeof(buffer); length += 3)
    {
        GetPrivateProfileStringA(nullptr, nullptr, "", buffer, length, file.c_str());
        GetPrivateProfileStringA("KeplanX", nullptr, "", buffer, length, file.c_str());
        GetPrivateProfileStringA("idrivers", "dwf", "default ", buffer, length, file.c_str());
    }
    GetPrivateProfileIntA("KeplanX", "ReserveColors", 1, file.c_str());
    return 0;
}
