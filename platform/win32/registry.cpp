// The registry calls over the two hive files.
//
// Open keys are paths, not pointers into a tree: the files may change under
// us (another process), so each call reads the hive again when its file is
// not the one last read, and a key that has gone answers ERROR_KEY_DELETED.
// Changes are made on the tree in memory and kept; writing them (one change
// set) takes the hive's lock file, reads the current file, makes the kept
// changes again over it and writes the whole hive to a new file that is
// renamed into place. Writing a file for every key made starting the
// program slow, and another process's keys could be lost between them.

#include "kernel_p.h"
#include "registry_p.h"
#include "standin_process.h"
#include "winreg.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

using namespace win32registry;

namespace
{

enum Hive
{
    kClassesRoot,
    kCurrentUser,
    kHiveCount
};

const char* const kHiveFiles[kHiveCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER"};

// What the cache knows of a file it read, to tell whether it is still the
// file in place.
struct FileIdentity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified = {0, 0};

    bool operator==(const FileIdentity& other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileIdentity IdentityOf(const struct stat& info)
{
    FileIdentity identity;
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = info.st_mtim;
    return identity;
}

// One change of a change set, kept so that it can be made again over the
// file as another process left it.
struct Pending
{
    enum Kind
    {
        kCreate,
        kSet,
        kDeleteValue,
        kDeleteKey
    } kind;
    std::vector<std::string> path;
    Value value; // kSet; kDeleteValue uses its name only
};

struct CachedHive
{
    bool valid = false;
    FileIdentity identity;
    bool damaged = false;
    std::string text;          // the file's text as last read or written
    std::unique_ptr<Key> root; // that text with the pending changes made over it
    std::vector<Pending> pending;
};

struct OpenKey
{
    Hive hive;
    std::vector<std::string> path;
    REGSAM access;
};

struct Registry
{
    std::mutex mutex;
    bool rootSet = false;
    std::string root;
    std::map<std::string, CachedHive> cache; // by file path
    std::map<HKEY, OpenKey> open;
    uintptr_t nextHandle = 0x10000;
    std::set<std::string> refusedFolders; // already reported
    int folder = -1;                      // the registry folder, opened once and checked
    std::string folderPath;               // the path it was opened at
    pid_t owner = 0;                      // the process whose changes are pending
    bool flushAtExit = false;
    void (*writeHook)(const char* step) = nullptr;
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

std::string AbsoluteFromEnvironment(const char* name)
{
    std::string value = win32kernel::GetEnv(name).value_or(std::string());
    return !value.empty() && value[0] == '/' ? value : std::string();
}

std::string RootDirectory(const Registry& registry)
{
    if (registry.rootSet)
    {
        return registry.root;
    }
    std::string directory = AbsoluteFromEnvironment("KEPLAN_REGISTRY");
    if (!directory.empty())
    {
        return directory;
    }
    std::string config = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    if (config.empty())
    {
        std::string home = AbsoluteFromEnvironment("HOME");
        if (home.empty())
        {
            if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr)
            {
                home = user->pw_dir;
            }
        }
        if (home.empty() || home[0] != '/')
        {
            return std::string();
        }
        config = home + "/.config";
    }
    return config + "/keplan/registry";
}

std::string HiveFile(const Registry& registry, Hive hive)
{
    std::string root = RootDirectory(registry);
    return root.empty() ? std::string() : root + "/" + kHiveFiles[hive];
}

std::string FolderOf(const std::string& file)
{
    return file.substr(0, file.rfind('/'));
}

std::string NameOf(const std::string& file)
{
    return file.substr(file.rfind('/') + 1);
}

bool MakeDirectories(const std::string& directory)
{
    for (size_t slash = directory.find('/', 1); ; slash = directory.find('/', slash + 1))
    {
        std::string part = directory.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        {
            return false;
        }
        if (slash == std::string::npos)
        {
            return true;
        }
    }
}

void ReportRefused(Registry& registry, const std::string& folder, StandInFolder found)
{
    if (registry.refusedFolders.insert(folder).second)
    {
        StandInSayRefusedFolder("registry", folder, found, S_IWGRP | S_IWOTH);
    }
}

// The folder of the hives, opened once and checked: its hives name the
// libraries the programs load, so another user who can write in it, or
// turn a link at its name to a folder of theirs, could run code as this
// user. Every file in it is reached through the descriptor, so that a
// link turned after the check leads nowhere. The folder is kept until the
// registry moves or the folder is removed. ERROR_FILE_NOT_FOUND when there
// is none (and make is not set); the registry's lock is held.
LONG OpenFolder(Registry& registry, const std::string& folder, bool make, int& fd)
{
    if (registry.folder >= 0)
    {
        struct stat info;
        if (registry.folderPath == folder && fstat(registry.folder, &info) == 0 && info.st_nlink > 0)
        {
            fd = registry.folder;
            return ERROR_SUCCESS;
        }
        close(registry.folder);
        registry.folder = -1;
    }
    if (make && !MakeDirectories(folder))
    {
        return ERROR_CANTWRITE;
    }
    StandInFolder found = StandInFolder::kUnusable;
    const int opened = StandInOpenOwnFolder(folder.c_str(), S_IWGRP | S_IWOTH, &found);
    switch (found)
    {
        case StandInFolder::kOwn:
            registry.folder = fd = opened;
            registry.folderPath = folder;
            return ERROR_SUCCESS;
        case StandInFolder::kMissing:
            return make ? ERROR_CANTWRITE : ERROR_FILE_NOT_FOUND;
        case StandInFolder::kNotOwn:
        case StandInFolder::kLink:
        case StandInFolder::kOpenToOthers:
            ReportRefused(registry, folder, found);
            return ERROR_ACCESS_DENIED;
        case StandInFolder::kUnusable:
            break;
    }
    return make ? ERROR_CANTWRITE : ERROR_CANTOPEN;
}

void CloseFolder(Registry& registry)
{
    if (registry.folder >= 0)
    {
        close(registry.folder);
    }
    registry.folder = -1;
    registry.folderPath.clear();
}

void ReportDamaged(const std::string& file)
{
    std::fprintf(stderr,
                 "keplan: the registry file %s is damaged: its keys give errors, and it will not be "
                 "overwritten until it is mended or removed\n",
                 file.c_str());
    std::fflush(stderr);
}

bool ReadText(int fd, size_t size, std::string& text)
{
    text.resize(size);
    return win32kernel::ReadFileAt(fd, 0, text.data(), size);
}

void Step(const Registry& registry, const char* step)
{
    if (registry.writeHook != nullptr)
    {
        registry.writeHook(step);
    }
}

bool WriteAll(const Registry& registry, int fd, const std::string& text)
{
    // In pieces, so that a test can stop a write part-way.
    const size_t kPiece = 4096;
    size_t done = 0;
    while (done < text.size())
    {
        Step(registry, "write");
        ssize_t put = write(fd, text.data() + done, std::min(kPiece, text.size() - done));
        if (put < 0 && errno == EINTR)
        {
            continue;
        }
        if (put <= 0)
        {
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

Key* Find(Key& root, const std::vector<std::string>& path);

// Makes one change on a tree; false when it changed nothing (a key it
// needs may have gone with another process's changes).
bool Apply(Key& root, const Pending& change)
{
    if (change.kind == Pending::kCreate)
    {
        Key* current = &root;
        bool created = false;
        for (const std::string& name : change.path)
        {
            std::unique_ptr<Key>& subkey = current->subkeys[Fold(name)];
            if (!subkey)
            {
                subkey = std::make_unique<Key>();
                subkey->name = name;
                created = true;
            }
            current = subkey.get();
        }
        return created;
    }
    if (change.kind == Pending::kDeleteKey)
    {
        if (change.path.empty())
        {
            return false;
        }
        std::vector<std::string> parentPath(change.path.begin(), change.path.end() - 1);
        Key* parent = Find(root, parentPath);
        Key* target = parent != nullptr ? parent->Subkey(change.path.back()) : nullptr;
        if (target == nullptr || !target->subkeys.empty())
        {
            return false;
        }
        parent->subkeys.erase(Fold(change.path.back()));
        return true;
    }
    Key* key = Find(root, change.path);
    if (key == nullptr)
    {
        return false;
    }
    if (change.kind == Pending::kDeleteValue)
    {
        return key->values.erase(Fold(change.value.name)) != 0;
    }
    Value& value = key->values[Fold(change.value.name)];
    if (value.name.empty())
    {
        value.name = change.value.name;
    }
    const bool changed = value.type != change.value.type || value.data != change.value.data;
    value.type = change.value.type;
    value.data = change.value.data;
    return changed;
}

// Brings the cached hive up to its file when the file is not the one last
// read (another process wrote it); the registry's lock is held. folder is
// the registry folder's descriptor, -1 when there is none.
LONG Refresh(int folder, const std::string& file, CachedHive& cached)
{
    const std::string name = NameOf(file);
    // Most calls find the file they read last: one look at it tells so,
    // without opening it.
    if (cached.valid)
    {
        struct stat named;
        const bool exists = folder >= 0 && fstatat(folder, name.c_str(), &named, 0) == 0;
        if (!exists && folder >= 0 && errno != ENOENT)
        {
            return ERROR_CANTOPEN;
        }
        if ((exists ? IdentityOf(named) : FileIdentity()) == cached.identity)
        {
            return cached.damaged ? ERROR_BADDB : ERROR_SUCCESS;
        }
    }
    int fd = folder >= 0 ? openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0 && folder >= 0 && errno != ENOENT)
    {
        return ERROR_CANTOPEN;
    }
    struct stat info;
    if (fd >= 0 && fstat(fd, &info) != 0)
    {
        close(fd);
        return ERROR_CANTREAD;
    }
    FileIdentity identity = fd >= 0 ? IdentityOf(info) : FileIdentity();
    if (cached.valid && cached.identity == identity)
    {
        if (fd >= 0)
        {
            close(fd);
        }
        return cached.damaged ? ERROR_BADDB : ERROR_SUCCESS;
    }
    cached.valid = true;
    cached.identity = identity;
    cached.text.clear();
    cached.root = std::make_unique<Key>();
    cached.damaged = false;
    if (fd >= 0)
    {
        cached.damaged = static_cast<size_t>(info.st_size) > kMaxFileBytes || !S_ISREG(info.st_mode) ||
                         !ReadText(fd, static_cast<size_t>(info.st_size), cached.text) ||
                         !ParseHive(cached.text, *cached.root);
        close(fd);
    }
    if (cached.damaged)
    {
        cached.root = std::make_unique<Key>();
        ReportDamaged(file);
        return ERROR_BADDB;
    }
    for (const Pending& change : cached.pending)
    {
        Apply(*cached.root, change);
    }
    return ERROR_SUCCESS;
}

// The hive as its file now holds it, with this process's pending changes;
// the registry's lock is held.
LONG Load(Registry& registry, Hive hive, Key*& root)
{
    std::string file = HiveFile(registry, hive);
    if (file.empty())
    {
        return ERROR_CANTOPEN;
    }
    CachedHive& cached = registry.cache[file];
    int folder = -1;
    LONG status = OpenFolder(registry, FolderOf(file), false, folder);
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND)
    {
        status = Refresh(folder, file, cached);
    }
    if (status == ERROR_SUCCESS)
    {
        root = cached.root.get();
    }
    return status;
}

// Writes the text to a new file and renames it into place; the lock file
// is held. A scratch file left by a process that stopped part-way, or
// anything planted in its place, is removed by name first, and the new
// one is made afresh without following links.
LONG Store(Registry& registry, int folder, const std::string& name, const std::string& text,
           FileIdentity& identity)
{
    std::string fresh = name + ".new";
    if (unlinkat(folder, fresh.c_str(), 0) != 0 && errno != ENOENT)
    {
        return ERROR_CANTWRITE;
    }
    Step(registry, "create");
    int fd = openat(folder, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        return ERROR_CANTWRITE;
    }
    bool written = WriteAll(registry, fd, text);
    if (written)
    {
        Step(registry, "sync");
        written = fsync(fd) == 0;
    }
    struct stat info;
    written = written && fstat(fd, &info) == 0;
    close(fd);
    if (written)
    {
        Step(registry, "rename");
    }
    if (!written || renameat(folder, fresh.c_str(), folder, name.c_str()) != 0)
    {
        unlinkat(folder, fresh.c_str(), 0);
        return ERROR_CANTWRITE;
    }
    identity = IdentityOf(info);
    return ERROR_SUCCESS;
}

// Writes one hive's pending changes as one change set: under the lock
// file, from reading the file to renaming the new one into place. Changes
// that cannot be written stay pending.
LONG Flush(Registry& registry, const std::string& file)
{
    auto found = registry.cache.find(file);
    if (found == registry.cache.end() || found->second.pending.empty())
    {
        return ERROR_SUCCESS;
    }
    CachedHive& cached = found->second;
    int folder = -1;
    LONG opened = OpenFolder(registry, FolderOf(file), true, folder);
    if (opened != ERROR_SUCCESS)
    {
        return opened;
    }
    int lock = StandInOpenOwnFile(folder, (NameOf(file) + ".lock").c_str());
    if (lock < 0)
    {
        return ERROR_CANTWRITE;
    }
    int locked;
    while ((locked = flock(lock, LOCK_EX)) != 0 && errno == EINTR)
    {
    }
    LONG result = locked == 0 ? Refresh(folder, file, cached) : ERROR_CANTWRITE;
    if (result == ERROR_SUCCESS)
    {
        std::string text = WriteHive(*cached.root);
        if (text != cached.text)
        {
            result = Store(registry, folder, NameOf(file), text, cached.identity);
            if (result == ERROR_SUCCESS)
            {
                cached.text = std::move(text);
            }
        }
        if (result == ERROR_SUCCESS)
        {
            cached.pending.clear();
        }
    }
    close(lock);
    return result;
}

void FlushAll(Registry& registry)
{
    if (registry.owner != 0 && registry.owner != getpid())
    {
        // A forked child: the changes are its parent's to write.
        for (auto& [file, cached] : registry.cache)
        {
            cached.pending.clear();
            cached.valid = false;
        }
        return;
    }
    for (auto& [file, cached] : registry.cache)
    {
        Flush(registry, file);
    }
}

void FlushAtExit()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    FlushAll(registry);
}

// Makes a change on the hive and keeps it for the next write. Every change
// is kept, even one that changed nothing here, so that it is made again
// over whatever another process writes before then.
LONG Record(Registry& registry, Hive hive, Pending change)
{
    std::string file = HiveFile(registry, hive);
    CachedHive& cached = registry.cache[file];
    if (registry.owner != getpid())
    {
        FlushAll(registry);
        registry.owner = getpid();
    }
    if (cached.pending.empty())
    {
        // A registry that cannot be written fails the change set's first
        // change, not its end.
        int folder = -1;
        LONG opened = OpenFolder(registry, FolderOf(file), true, folder);
        if (opened != ERROR_SUCCESS)
        {
            return opened;
        }
    }
    if (!registry.flushAtExit)
    {
        registry.flushAtExit = true;
        std::atexit(FlushAtExit);
    }
    Apply(*cached.root, change);
    cached.pending.push_back(std::move(change));
    return ERROR_SUCCESS;
}

LONG Read(Registry& registry, Hive hive, const std::function<LONG(Key& root)>& read)
{
    Key* root = nullptr;
    LONG result = Load(registry, hive, root);
    return result == ERROR_SUCCESS ? read(*root) : result;
}

Key* Find(Key& root, const std::vector<std::string>& path)
{
    Key* key = &root;
    for (const std::string& name : path)
    {
        key = key->Subkey(name);
        if (key == nullptr)
        {
            return nullptr;
        }
    }
    return key;
}

// Splits a subkey path at '\'; a trailing '\' is allowed, an empty level
// is not.
LONG SplitPath(LPCSTR subKey, std::vector<std::string>& path)
{
    if (subKey == nullptr)
    {
        return ERROR_SUCCESS;
    }
    std::string text = subKey;
    if (!text.empty() && text.back() == '\\')
    {
        text.pop_back();
    }
    if (text.empty())
    {
        return ERROR_SUCCESS;
    }
    size_t start = 0;
    for (;;)
    {
        size_t end = text.find('\\', start);
        std::string name = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (name.empty())
        {
            return ERROR_BAD_PATHNAME;
        }
        if (name.size() > kMaxKeyNameBytes || path.size() >= kMaxDepth)
        {
            return ERROR_INVALID_PARAMETER;
        }
        path.push_back(name);
        if (end == std::string::npos)
        {
            return ERROR_SUCCESS;
        }
        start = end + 1;
    }
}

// The hive, path and rights of a handle; the registry's lock is held.
LONG Resolve(Registry& registry, HKEY key, OpenKey& resolved)
{
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER)
    {
        resolved = {key == HKEY_CLASSES_ROOT ? kClassesRoot : kCurrentUser, {}, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    auto found = registry.open.find(key);
    if (found == registry.open.end())
    {
        return ERROR_INVALID_HANDLE;
    }
    resolved = found->second;
    return ERROR_SUCCESS;
}

// The same with the levels of a subkey path added.
LONG ResolveSubkey(Registry& registry, HKEY key, LPCSTR subKey, OpenKey& resolved)
{
    LONG status = Resolve(registry, key, resolved);
    return status == ERROR_SUCCESS ? SplitPath(subKey, resolved.path) : status;
}

HKEY NewHandle(Registry& registry, OpenKey key)
{
    registry.nextHandle += 16;
    HKEY handle = reinterpret_cast<HKEY>(registry.nextHandle);
    registry.open[handle] = std::move(key);
    return handle;
}

bool IsString(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// The bytes a query answers: strings end in exactly one terminator even
// when a file written by hand left it out.
std::string QueryBytes(const Value& value)
{
    if (IsString(value.type) && (value.data.empty() || value.data.back() != '\0'))
    {
        return value.data + '\0';
    }
    return value.data;
}

// The hive and path of a handle that has a right.
LONG ResolveWithRight(Registry& registry, HKEY handle, REGSAM needed, OpenKey& resolved)
{
    LONG status = Resolve(registry, handle, resolved);
    return status == ERROR_SUCCESS && (resolved.access & needed) == 0 ? ERROR_ACCESS_DENIED : status;
}

// Runs a reading call on the key a handle names, after checking the right
// it needs.
LONG ReadKey(HKEY handle, REGSAM needed, const std::function<LONG(Key& key)>& read)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    OpenKey base;
    LONG status = ResolveWithRight(registry, handle, needed, base);
    if (status != ERROR_SUCCESS)
    {
        return status;
    }
    return Read(registry, base.hive, [&](Key& root) -> LONG {
        Key* key = Find(root, base.path);
        return key != nullptr ? read(*key) : ERROR_KEY_DELETED;
    });
}

// The same for a change of the key's values: the check answers an error
// before anything is changed, else the change is made and kept.
LONG ChangeKey(HKEY handle, REGSAM needed, Pending change, const std::function<LONG(Key& key)>& check)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    OpenKey base;
    LONG status = ResolveWithRight(registry, handle, needed, base);
    Key* root = nullptr;
    if (status == ERROR_SUCCESS)
    {
        status = Load(registry, base.hive, root);
    }
    if (status != ERROR_SUCCESS)
    {
        return status;
    }
    Key* key = Find(*root, base.path);
    if (key == nullptr)
    {
        return ERROR_KEY_DELETED;
    }
    if ((status = check(*key)) != ERROR_SUCCESS)
    {
        return status;
    }
    change.path = base.path;
    return Record(registry, base.hive, std::move(change));
}

} // namespace

void StandInSetRegistryRoot(const char* directory)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    FlushAll(registry);
    registry.rootSet = directory != nullptr;
    registry.root = directory != nullptr ? directory : "";
    registry.cache.clear();
    registry.refusedFolders.clear();
    CloseFolder(registry);
}

void StandInSetRegistryWriteHook(void (*hook)(const char* step))
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.writeHook = hook;
}

std::string StandInRegistryRoot()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return RootDirectory(registry);
}

int StandInOpenRegistryFolder()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const std::string root = RootDirectory(registry);
    int folder = -1;
    if (root.empty() || OpenFolder(registry, root, true, folder) != ERROR_SUCCESS)
    {
        return -1;
    }
    return fcntl(folder, F_DUPFD_CLOEXEC, 0);
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM desired,
                               const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition)
{
    if (result == nullptr)
    {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    OpenKey base;
    LONG status = Resolve(registry, key, base);
    std::vector<std::string> path;
    if (status == ERROR_SUCCESS)
    {
        status = SplitPath(subKey, path);
    }
    if (status != ERROR_SUCCESS)
    {
        return status;
    }
    Key* root = nullptr;
    if ((status = Load(registry, base.hive, root)) != ERROR_SUCCESS)
    {
        return status;
    }
    Key* current = Find(*root, base.path);
    if (current == nullptr)
    {
        return ERROR_KEY_DELETED;
    }
    size_t existing = 0;
    for (Key* next; existing < path.size() && (next = current->Subkey(path[existing])) != nullptr; ++existing)
    {
        current = next;
    }
    const bool created = existing < path.size();
    if (created && ((base.access & KEY_CREATE_SUB_KEY) == 0 || base.path.size() + path.size() > kMaxDepth))
    {
        return ERROR_ACCESS_DENIED;
    }
    // Kept even when the key is there, so that the change set makes it again
    // should another process remove it before this one writes.
    Pending change{Pending::kCreate, base.path, {}};
    change.path.insert(change.path.end(), path.begin(), path.end());
    if ((status = Record(registry, base.hive, std::move(change))) != ERROR_SUCCESS)
    {
        return status;
    }
    if (disposition != nullptr)
    {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    base.path.insert(base.path.end(), path.begin(), path.end());
    base.access = desired;
    *result = NewHandle(registry, std::move(base));
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result)
{
    if (result == nullptr)
    {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    OpenKey base;
    LONG status = ResolveSubkey(registry, key, subKey, base);
    if (status == ERROR_SUCCESS)
    {
        status = Read(registry, base.hive, [&](Key& root) -> LONG {
            return Find(root, base.path) != nullptr ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
    }
    if (status != ERROR_SUCCESS)
    {
        return status;
    }
    base.access = desired;
    *result = NewHandle(registry, std::move(base));
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER)
    {
        return RegFlushKey(key);
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.open.erase(key) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS WINAPI RegFlushKey(HKEY key)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    OpenKey resolved;
    LONG status = Resolve(registry, key, resolved);
    if (status != ERROR_SUCCESS)
    {
        return status;
    }
    std::string file = HiveFile(registry, resolved.hive);
    if (file.empty())
    {
        return ERROR_CANTOPEN;
    }
    if (registry.owner != getpid())
    {
        FlushAll(registry); // nothing of this process's own is pending
        return ERROR_SUCCESS;
    }
    return Flush(registry, file);
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize)
{
    if (data != nullptr && dataSize == nullptr)
    {
        return ERROR_INVALID_PARAMETER;
    }
    return ReadKey(key, KEY_QUERY_VALUE, [&](Key& current) -> LONG {
        Value* value = current.FindValue(valueName != nullptr ? valueName : "");
        if (value == nullptr)
        {
            return ERROR_FILE_NOT_FOUND;
        }
        std::string bytes = QueryBytes(*value);
        if (type != nullptr)
        {
            *type = value->type;
        }
        DWORD needed = static_cast<DWORD>(bytes.size());
        if (data != nullptr && *dataSize < needed)
        {
            *dataSize = needed;
            return ERROR_MORE_DATA;
        }
        if (data != nullptr)
        {
            std::memcpy(data, bytes.data(), bytes.size());
        }
        if (dataSize != nullptr)
        {
            *dataSize = needed;
        }
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    std::string name = valueName != nullptr ? valueName : "";
    if ((data == nullptr && dataSize != 0) || dataSize > kMaxValueBytes || name.size() > kMaxValueNameBytes)
    {
        return ERROR_INVALID_PARAMETER;
    }
    std::string bytes = data != nullptr ? std::string(reinterpret_cast<const char*>(data), dataSize) : std::string();
    if (IsString(type))
    {
        // Stored as the string up to its first terminator, and one terminator.
        bytes = std::string(bytes.c_str(), std::min(bytes.size(), std::strlen(bytes.c_str())));
        bytes += '\0';
    }
    Pending change{Pending::kSet, {}, {name, type, std::move(bytes)}};
    return ChangeKey(key, KEY_SET_VALUE, std::move(change), [](Key&) -> LONG { return ERROR_SUCCESS; });
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    std::string name = valueName != nullptr ? valueName : "";
    Pending change{Pending::kDeleteValue, {}, {name, 0, {}}};
    return ChangeKey(key, KEY_SET_VALUE, std::move(change), [&](Key& current) -> LONG {
        return current.FindValue(name) != nullptr ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    if (subKey == nullptr)
    {
        return ERROR_INVALID_PARAMETER;
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    OpenKey base;
    LONG status = ResolveSubkey(registry, key, subKey, base);
    if (status != ERROR_SUCCESS)
    {
        return status;
    }
    if (base.path.empty())
    {
        return ERROR_ACCESS_DENIED;
    }
    Key* root = nullptr;
    if ((status = Load(registry, base.hive, root)) != ERROR_SUCCESS)
    {
        return status;
    }
    Key* target = Find(*root, base.path);
    if (target == nullptr)
    {
        return ERROR_FILE_NOT_FOUND;
    }
    if (!target->subkeys.empty())
    {
        return ERROR_ACCESS_DENIED;
    }
    return Record(registry, base.hive, Pending{Pending::kDeleteKey, base.path, {}});
}

LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys,
                                LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                                LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                LPDWORD securityDescriptorSize, PFILETIME lastWriteTime)
{
    return ReadKey(key, KEY_QUERY_VALUE, [&](Key& current) -> LONG {
        DWORD longestSubkey = 0;
        for (const auto& [folded, subkey] : current.subkeys)
        {
            longestSubkey = std::max(longestSubkey, static_cast<DWORD>(subkey->name.size()));
        }
        DWORD longestName = 0;
        DWORD longestData = 0;
        for (const auto& [folded, value] : current.values)
        {
            longestName = std::max(longestName, static_cast<DWORD>(value.name.size()));
            longestData = std::max(longestData, static_cast<DWORD>(QueryBytes(value).size()));
        }
        // Classes are not kept: every key's class is empty.
        if (keyClass != nullptr && classSize != nullptr && *classSize > 0)
        {
            keyClass[0] = '\0';
        }
        for (LPDWORD zero : {classSize, maxClassLength, securityDescriptorSize})
        {
            if (zero != nullptr)
            {
                *zero = 0;
            }
        }
        if (subKeys != nullptr)
        {
            *subKeys = static_cast<DWORD>(current.subkeys.size());
        }
        if (maxSubKeyLength != nullptr)
        {
            *maxSubKeyLength = longestSubkey;
        }
        if (values != nullptr)
        {
            *values = static_cast<DWORD>(current.values.size());
        }
        if (maxValueNameLength != nullptr)
        {
            *maxValueNameLength = longestName;
        }
        if (maxValueLength != nullptr)
        {
            *maxValueLength = longestData;
        }
        if (lastWriteTime != nullptr)
        {
            *lastWriteTime = FILETIME{0, 0};
        }
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR keyClass,
                             LPDWORD classSize, PFILETIME lastWriteTime)
{
    if (name == nullptr || nameSize == nullptr)
    {
        return ERROR_INVALID_PARAMETER;
    }
    return ReadKey(key, KEY_ENUMERATE_SUB_KEYS, [&](Key& current) -> LONG {
        if (index >= current.subkeys.size())
        {
            return ERROR_NO_MORE_ITEMS;
        }
        const std::string& found = std::next(current.subkeys.begin(), index)->second->name;
        if (found.size() >= *nameSize)
        {
            return ERROR_MORE_DATA;
        }
        std::memcpy(name, found.c_str(), found.size() + 1);
        *nameSize = static_cast<DWORD>(found.size());
        if (keyClass != nullptr && classSize != nullptr && *classSize > 0)
        {
            keyClass[0] = '\0';
        }
        if (classSize != nullptr)
        {
            *classSize = 0;
        }
        if (lastWriteTime != nullptr)
        {
            *lastWriteTime = FILETIME{0, 0};
        }
        return ERROR_SUCCESS;
    });
}
