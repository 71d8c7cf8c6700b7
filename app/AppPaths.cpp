/*
 * Cuts and joins path strings, taking '/' and '\' alike as separators. LastSeparator returns the
 * later of the two, or -1 for none, and FileTitle, DirectoryOf and BaseName split there.
 * AbsolutePath puts CurrentDirectory before relative paths.
 */
#include "AppPaths.h"

#include <standin_names.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <unistd.h>

namespace
{

int LastSeparator(const CString& path)
{
    return std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
}

} // namespace

CString CurrentDirectory()
{
    std::vector<char> current(4096);
    while (getcwd(current.data(), current.size()) == nullptr)
    {
        // The buffer doubles from 4096 while getcwd reports ERANGE; a failure at 2097152 bytes,
        // past the 1<<20 limit, or any other error gives an empty result.
        if (errno != ERANGE || current.size() > (1u << 20))
        {
            return CString();
        }
        current.resize(current.size() * 2);
    }
    return WithSeparator(StandInNameFromFileSystem(current.data()).c_str());
}

CString AbsolutePath(const CString& path)
{
    if (path.IsEmpty() || path[0] == '/')
    {
        return path;
    }
    CString directory = CurrentDirectory();
    return directory.IsEmpty() ? path : directory + path;
}

CString FileTitle(const CString& path)
{
    return path.Mid(LastSeparator(path) + 1);
}

CString DirectoryOf(const CString& path)
{
    return path.Left(LastSeparator(path) + 1);
}

CString BaseName(const CString& path)
{
    CString title = FileTitle(path);
    int dot = title.ReverseFind('.');
    return dot > 0 ? title.Left(dot) : title;
}

CString WithSeparator(const CString& directory)
{
    if (directory.IsEmpty() || directory.Right(1) == "/" || directory.Right(1) == "\\")
    {
        return directory;
    }
    return directory + "/";
}
