// The file-name resolver and its wrappers over the file layer.

#include "fileresolve.h"

#include "paths.h"

#include <crvfile.h>
#include <msvcrt.h>

#include <cassert>
#include <cerrno>
#include <cstring>

namespace
{

// A working copy of a name, or false when it needs more than a path's bytes.
bool CopyName(const char* name, char (&copy)[kPathBytes])
{
    if (name == nullptr || std::strlen(name) >= kPathBytes)
        return false;
    std::strcpy(copy, name);
    return true;
}

} // namespace

int ResolveFileName(char* name)
{
    assert(name != nullptr && "fileName");
    if (name == nullptr)
        return 0;
    // Names of the layer's own name space reach the drivers as they are.
    (void)ifs_isIFS(name);
    return 0;
}

FsmFile* OpenManagedFile(const char* name)
{
    char copy[kPathBytes];
    if (!CopyName(name, copy))
        return nullptr;
    ResolveFileName(copy);
    return fsm_open(copy, FSM_UNTRANSLATED);
}

int CopyResolvedName(const char* source, char* destination, size_t size)
{
    if (size == 0)
        return 0;
    if (source == nullptr || std::strlen(source) >= size)
    {
        destination[0] = '\0';
        return 0;
    }
    std::strcpy(destination, source);
    ResolveFileName(destination);
    return 1;
}

FssStream* OpenResolvedStream(const char* name, const char* mode)
{
    char copy[kPathBytes];
    if (!CopyName(name, copy))
        return nullptr;
    ResolveFileName(copy);
    return fss_fopen(copy, mode);
}

int CheckFileAccess(const char* name, int mode)
{
    char copy[kPathBytes];
    if (!CopyName(name, copy))
    {
        errno = ENAMETOOLONG;
        return -1;
    }
    return _access(copy, mode);
}
