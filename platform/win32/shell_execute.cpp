// ShellExecuteA: recorded, never run. Outside input (a help file name, a web
// address) never starts a program here.

#include "standin_process.h"

#include <mutex>

namespace
{

// One mutex guards the list, so calls from any thread are recorded whole and in the order they
// take the lock.
struct Shell
{
    std::mutex mutex;
    std::vector<StandInShellRequest> requests;
};

Shell& TheShell()
{
    // Created on first use and never deleted, so it stays available however late a call comes.
    static Shell* shell = new Shell;
    return *shell;
}

std::string Text(LPCSTR text)
{
    // A null argument is recorded as an empty string.
    return text != nullptr ? text : "";
}

} // namespace

HINSTANCE WINAPI ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                               INT showCommand)
{
    Shell& shell = TheShell();
    std::lock_guard<std::mutex> lock(shell.mutex);
    shell.requests.push_back(
        {owner, Text(operation), Text(file), Text(parameters), Text(directory), static_cast<int>(showCommand)});
    // Every call reports SE_ERR_NOASSOC; Win32 callers read a result of 32 or less as failure.
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_NOASSOC));
}

std::vector<StandInShellRequest> StandInShellRequests()
{
    Shell& shell = TheShell();
    std::lock_guard<std::mutex> lock(shell.mutex);
    // Returns a copy, so the caller reads it without holding the lock.
    return shell.requests;
}

void StandInClearShellRequests()
{
    Shell& shell = TheShell();
    std::lock_guard<std::mutex> lock(shell.mutex);
    shell.requests.clear();
}
