// The registry calls over the two hive files.
//
// Open keys are paths, not pointers into a tree: the files may change under
// us (another process), so each call reads the hive again when its file is
// not the one last read, and a key that has gone answers ERROR_KEY_DELETED.
// A change takes the hive's lock file, reads the current file, applies the
// change and writes the whole hive to a new file that is renamed into place.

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
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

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

struct CachedHive
{
    bool valid = false;
    FileIdentity identity;
    bool damaged = false;
    std::unique_ptr<Key> root;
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

bool ReadText(int fd, size_t size, std::string& text)
{
    text.resize(size);
    return win32kernel::ReadFileAt(fd, 0, text.data(), size);
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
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

// The hive as its file now holds it; the registry's lock is held.
LONG Load(Registry& registry, Hive hive, Key*& root)
{
    std::string file = HiveFile(registry, hive);
    if (file.empty())
    {
        return ERROR_CANTOPEN;
    }
    CachedHive& cached = registry.cache[file];
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno != ENOENT)
        {
            return ERROR_CANTOPEN;
        }
        if (!cached.valid || cached.identity.exists)
        {
            cached.valid = true;
            cached.identity = FileIdentity();
            cached.damaged = false;
            cached.root = std::make_unique<Key>();
        }
        root = cached.root.get();
        return ERROR_SUCCESS;
    }
    struct stat info;
    if (fstat(fd, &info) != 0)
    {
        close(fd);
        return ERROR_CANTREAD;
    }
    FileIdentity identity = IdentityOf(info);
    if (!cached.valid || !(cached.identity == identity))
    {
        cached.valid = true;
        cached.identity = identity;
        cached.root = std::make_unique<Key>();
        std::string text;
        cached.damaged = static_cast<size_t>(info.st_size) > kMaxFileBytes || !S_ISREG(info.st_mode) ||
                         !ReadText(fd, static_cast<size_t>(info.st_size), text) || !ParseHive(text, *cached.root);
    }
    close(fd);
    if (cached.damaged)
    {
        return ERROR_BADDB;
    }
    root = cached.root.get();
    return ERROR_SUCCESS;
}

// Writes the hive to a new file and renames it into place; the lock file
// is held.
LONG Store(Registry& registry, const std::string& file, const Key& root)
{
    std::string fresh = file + ".new";
    int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        return ERROR_CANTWRITE;
    }
    bool written = WriteAll(fd, WriteHive(root)) && fsync(fd) == 0;
    struct stat info;
    written = written && fstat(fd, &info) == 0;
    close(fd);
    if (!written || rename(fresh.c_str(), file.c_str()) != 0)
    {
        unlink(fresh.c_str());
        return ERROR_CANTWRITE;
    }
    CachedHive& cached = registry.cache[file];
    cached.identity = IdentityOf(info);
    return ERROR_SUCCESS;
}

// Runs a change on the hive under its lock file. The change answers an
// error before it alters anything, or sets changed when the hive must be
// written.
LONG Change(Registry& registry, Hive hive, const std::function<LONG(Key& root, bool& changed)>& change)
{
    std::string file = HiveFile(registry, hive);
    if (file.empty())
    {
        return ERROR_CANTOPEN;
    }
    if (!MakeDirectories(file.substr(0, file.rfind('/'))))
    {
        return ERROR_CANTWRITE;
    }
    int lock = open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
    {
        return ERROR_CANTWRITE;
    }
    int locked;
    while ((locked = flock(lock, LOCK_EX)) != 0 && errno == EINTR)
    {
    }
    LONG result = locked == 0 ? ERROR_SUCCESS : ERROR_CANTWRITE;
    Key* root = nullptr;
    if (result == ERROR_SUCCESS)
    {
        result = Load(registry, hive, root);
    }
    bool changed = false;
    if (result == ERROR_SUCCESS)
    {
        result = change(*root, changed);
    }
    if (result == ERROR_SUCCESS && changed)
    {
        result = Store(registry, file, *root);
        if (result != ERROR_SUCCESS)
        {
            // The tree in memory holds a change the file does not.
            registry.cache.erase(file);
        }
    }
    close(lock);
    return result;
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

// The same for a change of the key's values.
LONG ChangeKey(HKEY handle, REGSAM needed, const std::function<LONG(Key& key, bool& changed)>& change)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    OpenKey base;
    LONG status = ResolveWithRight(registry, handle, needed, base);
    if (status != ERROR_SUCCESS)
    {
        return status;
    }
    return Change(registry, base.hive, [&](Key& root, bool& changed) -> LONG {
        Key* key = Find(root, base.path);
        return key != nullptr ? change(*key, changed) : ERROR_KEY_DELETED;
    });
}

} // namespace

void StandInSetRegistryRoot(const char* directory)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.rootSet = directory != nullptr;
    registry.root = directory != nullptr ? directory : "";
    registry.cache.clear();
}

std::string StandInRegistryRoot()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return RootDirectory(registry);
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
    bool created = false;
    status = Change(registry, base.hive, [&](Key& root, bool& changed) -> LONG {
        Key* current = Find(root, base.path);
        if (current == nullptr)
        {
            return ERROR_KEY_DELETED;
        }
        size_t existing = 0;
        for (Key* next; existing < path.size() && (next = current->Subkey(path[existing])) != nullptr; ++existing)
        {
            current = next;
        }
        if (existing == path.size())
        {
            return ERROR_SUCCESS;
        }
        if ((base.access & KEY_CREATE_SUB_KEY) == 0 || base.path.size() + path.size() > kMaxDepth)
        {
            return ERROR_ACCESS_DENIED;
        }
        for (size_t i = existing; i < path.size(); ++i)
        {
            std::unique_ptr<Key>& subkey = current->subkeys[Fold(path[i])];
            subkey = std::make_unique<Key>();
            subkey->name = path[i];
            current = subkey.get();
        }
        created = true;
        changed = true;
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS)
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
        return ERROR_SUCCESS;
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.open.erase(key) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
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
    return ChangeKey(key, KEY_SET_VALUE, [&](Key& current, bool& changed) -> LONG {
        Value& value = current.values[Fold(name)];
        if (value.name.empty())
        {
            value.name = name;
        }
        changed = value.type != type || value.data != bytes;
        value.type = type;
        value.data = std::move(bytes);
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    return ChangeKey(key, KEY_SET_VALUE, [&](Key& current, bool& changed) -> LONG {
        if (current.values.erase(Fold(valueName != nullptr ? valueName : "")) == 0)
        {
            return ERROR_FILE_NOT_FOUND;
        }
        changed = true;
        return ERROR_SUCCESS;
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
    return Change(registry, base.hive, [&](Key& root, bool& changed) -> LONG {
        std::vector<std::string> parentPath(base.path.begin(), base.path.end() - 1);
        Key* parent = Find(root, parentPath);
        Key* target = parent != nullptr ? parent->Subkey(base.path.back()) : nullptr;
        if (target == nullptr)
        {
            return ERROR_FILE_NOT_FOUND;
        }
        if (!target->subkeys.empty())
        {
            return ERROR_ACCESS_DENIED;
        }
        parent->subkeys.erase(Fold(base.path.back()));
        changed = true;
        return ERROR_SUCCESS;
    });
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
