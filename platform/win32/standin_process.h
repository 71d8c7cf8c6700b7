#pragma once

// Calls of our own around the process services: where the registry lives,
// which module an address belongs to, why a library did not load, waiting
// for threads, and what was asked of the shell.

#include "shellapi.h"
#include "winbase.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include <string>
#include <vector>

// The registry keeps HKEY_CLASSES_ROOT and HKEY_CURRENT_USER in two files of
// one directory: the directory set here, else $KEPLAN_REGISTRY, else
// $XDG_CONFIG_HOME/keplan/registry, else ~/.config/keplan/registry (a
// relative directory from the environment is ignored). Null returns to that
// order. Either way the files are read afresh at the next call; keys already
// open keep working in the new place only if their path exists there.
// Changes waiting to be written go to the old directory first. The
// directory must be the user's own and closed to the writes of its group
// and others, else the registry refuses it (with a message on the error
// output); it is opened once (StandInOpenOwnFolder) and kept while the
// registry stays there and the folder is not removed.
void StandInSetRegistryRoot(const char* directory);

// What StandInOpenOwnFolder found at a path.
enum class StandInFolder
{
    kOwn,          // the user's own folder, closed to others as asked
    kMissing,      // nothing at the path
    kNotOwn,       // another's folder, or a link of another's
    kOpenToOthers, // the user's folder, but others may write in it (or enter it)
    kLink,         // the user's own link, where only a folder is taken
    kUnusable,     // not a folder, or one that cannot be opened
};

// Opens the folder at path when it is the user's own and none of the mode
// bits `closed` is set (022: no one else may write in it; 077: no one else
// may enter it), else -1. Files reached through the descriptor (openat,
// renameat, unlinkat) lie in the folder that was checked, whatever is
// renamed or linked to the path afterwards. A link at the path is followed
// only when it is the user's own. The descriptor is closed on exec.
int StandInOpenOwnFolder(const char* path, mode_t closed, StandInFolder* found = nullptr);

// Says on the error output that the folder (the "registry" folder, the
// "private" folder) was refused, and why: what StandInOpenOwnFolder found
// there, asked to keep the mode bits `closed` shut.
void StandInSayRefusedFolder(const char* kind, const std::string& folder, StandInFolder found, mode_t closed);

// Opens the file of that name in a folder opened as above, for reading and
// writing, making it (0600) when there is none; never through a link, and
// only when it is a regular file of the user's own, else -1. The
// descriptor is closed on exec.
int StandInOpenOwnFile(int folder, const char* name);

// Reads up to count bytes at offset of an open file, again where a signal
// broke a read off: how many it read, fewer only at the file's end or where
// reading fails. The file's own position does not move.
size_t StandInReadAt(int descriptor, uint64_t offset, void* into, size_t count);

// Shown each read of StandInReadAt on the calling thread that read bytes:
// the descriptor, the offset and the bytes read, so that a reader's bytes
// can be taken in (or counted) as it reads them. Set per thread; null for
// none. Gives back the hook set before, to which the new one may pass the
// reads on and which it sets again when done.
using StandInReadHook = void (*)(int descriptor, uint64_t offset, const void* bytes, size_t count);
StandInReadHook StandInSetReadHook(StandInReadHook hook);

// The user's private folder in the temporary directory, where the scratch
// files, the single-instance sockets and a cache with nowhere else to go
// are kept: its name, "keplan-<uid>"; its path, in GetTempPathA's directory
// (when that does not fit MAX_PATH, in the first of $ZEM_TMP, $TMP and
// $TEMP that does, as the viewer's temporary files; else in /tmp/); and
// the folder opened, made
// (0700) first when make is set, when it is a folder (not a link, not even
// the user's own) of the user's own that no one else may enter
// (StandInOpenOwnFolder with 077), else -1: a folder there that is refused
// is said once on the error output, with why. path, when given, is set to
// where the folder is either way.
std::string StandInUserTempFolderName();
std::string StandInUserTempFolder();
int StandInOpenUserTempFolder(std::string* path = nullptr, bool make = true);

// When the process started, in clock ticks since boot (field 22 of
// /proc/<pid>/stat): with the pid it names one process, whatever pid is
// given out again later. 0 when that cannot be told (no such process, or
// no /proc).
unsigned long long StandInProcessStartTime(pid_t pid);

// Each folder the program makes for a process (below) holds a file whose
// text marks it as the program's and which the process holds locked
// (flock) while it runs; the kernel lets the lock go when the process
// ends, in whatever pid namespace it ran, reaped or not.

// The folder the process makes for itself beside the private folder when
// that one is refused: "keplan-<uid>-<pid>-<start time>-XXXXXX" in the
// same directory (mkdtemp: 0700, under a name no one could take first),
// made at the first call that asks for it, and removed with all it holds
// when the process that made it ends or the temporary directory is
// another. Making it removes what ended processes left (below). Its path;
// empty when it cannot be made, or was not made and make is false.
std::string StandInProcessTempFolder(bool make = true);

// The process's scratch folder, where the viewer and its drivers make their
// temporary files: "<pid>-<start time>" in the private folder, made (0700)
// when missing; where the private folder is refused, or the name is taken
// by what is not the left folder of an ended process, the process's own
// folder above. Never the temporary directory itself. Making it removes
// what ended processes left (below). Its path; empty when there is none,
// or it was not made and make is false.
std::string StandInScratchFolder(bool make = true);
// Removes the scratch folder in the private folder when nothing but its
// mark is in it: what made files in it let them go.
void StandInRemoveEmptyScratchFolder();

// Removes what processes of this user's that no longer run left in the
// temporary directory, with all it holds: their scratch folders in the
// private folder and their own folders beside it. Only folders of those
// names, of the user's own (the own folders closed to others, as they are
// made), on the file system of the folder they are in, that carry the
// program's mark made on this machine (a folder made on another machine
// sharing the directory is that machine's to judge) and whose lock can be
// taken. Links are removed, never followed, and a folder on another file
// system is not entered; a tree of any depth goes. At most 64 folders and
// 100000 entries go a call, so that a start stays short: the rest goes at
// later calls.
void StandInRemoveLeftTempFolders();

// Why a file cannot be opened for reading, in words for a message ("the file
// was not found" only when nothing is at the name, "it is a folder, not a
// file", "it is not a regular file", "access to the file is denied", "the
// name is too long", else the system's text); empty when it can be.
std::string StandInFileOpenProblem(const char* path);
std::string StandInRegistryRoot();

// The registry folder, made when missing, opened and checked as the
// registry reaches it (StandInOpenOwnFolder, closed to the writes of its
// group and others): a descriptor of the caller's own for files kept
// beside the hives, or -1 when the folder cannot be made or is refused
// (said on the error output).
int StandInOpenRegistryFolder();

// Called at each step of writing a hive file: "create" (the scratch file),
// "write" (each piece of its text), "sync" and "rename" (into place), so
// that a test can count the writes or stop a process part-way. Null for
// none.
void StandInSetRegistryWriteHook(void (*hook)(const char* step));

// The module that holds an address (a function or a variable), as
// GetModuleHandleA and LoadLibraryA give it; null for no module.
HMODULE StandInModuleOf(const void* address);

// The module of the code that calls it: each module that includes this
// header has its own copy.
[[maybe_unused]] static HMODULE StandInCurrentModule()
{
    static const char marker = 0;
    return StandInModuleOf(&marker);
}

// The loader's own words for the last LoadLibraryA or LoadLibraryExA of
// this thread that failed (a missing file, a missing symbol, a bad image).
std::string StandInLoadLibraryError();

// Waits until every thread that CreateThread started (and did not leave
// suspended) has ended.
void StandInWaitForThreads();

// Requests made of ShellExecuteA, oldest first.
struct StandInShellRequest
{
    HWND owner;
    std::string operation;
    std::string file;
    std::string parameters;
    std::string directory;
    int showCommand;
};
std::vector<StandInShellRequest> StandInShellRequests();
void StandInClearShellRequests();
