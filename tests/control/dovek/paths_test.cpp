#include "paths.h"
#include "child_process.h"
#include "crvrfs.h"
#include "scoped_env.h"
#include "scratch_directory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <thread>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

struct Parts
{
    std::string drive, dir, name, ext;
    bool operator==(const Parts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Parts& p)
{
    return out << "[" << p.drive << "|" << p.dir << "|" << p.name << "|" << p.ext << "]";
}

Parts Split(const char* path)
{
    char drive[kDriveBytes];
    char dir[kDirBytes];
    char name[kNameBytes];
    char ext[kExtBytes];
    SplitPathEx(path, drive, dir, name, ext);
    return {drive, dir, name, ext};
}

TEST(SplitPathEx, SplitsIntoDriveDirectoryNameAndExtension)
{
    struct Case
    {
        const char* path;
        Parts parts;
    } cases[] = {
        {"c:\\a\\b.c.dwg", {"c:", "\\a\\", "b.c", ".dwg"}},
        {"readme", {"", "", "readme", ""}},
        {"c:\\a\\", {"c:", "\\a\\", "", ""}},
        {"/srv/plans/sheet.dwf", {"", "/srv/plans/", "sheet", ".dwf"}},
        {"c:/mixed\\seps/x.tif", {"c:", "/mixed\\seps/", "x", ".tif"}},
        {".hidden", {"", "", "", ".hidden"}},
        {"", {"", "", "", ""}},
        // A member inside a zip archive or a DWF package, its name from its last part.
        {"c:\\plans\\set.zip(sheet1.dwf)", {"c:", "\\plans\\", "sheet1", ".dwf"}},
        {"C:\\P\\SET.ZIP(a.dwf)", {"C:", "\\P\\", "a", ".dwf"}},
        {"/srv/plan.DWF(sheet2)", {"", "/srv/", "sheet2", ""}},
        {"/srv/set.zip(sub/a.b.dwf)", {"", "/srv/", "a.b", ".dwf"}},
        {"/a.zip(b)/c/set.zip(x.dwf)", {"", "/a.zip(b)/c/", "x", ".dwf"}},
        // Parentheses that close no member belong to the name.
        {"c:\\x\\copy(2).wmf", {"c:", "\\x\\", "copy(2)", ".wmf"}},
        {"/srv/set.zip(a.dwf", {"", "/srv/", "set.zip(a", ".dwf"}},
        {"/srv/notes(draft)", {"", "/srv/", "notes(draft)", ""}},
        // A drive is a letter and ':' at the start, nothing else.
        {":a\\b", {"", ":a\\", "b", ""}},
        {"1:\\b", {"", "1:\\", "b", ""}},
        {"c:", {"c:", "", "", ""}},
        {"http://host/doc.dwg", {"", "http://host/", "doc", ".dwg"}},
        {"/home/u/x:y/plan.dwf", {"", "/home/u/x:y/", "plan", ".dwf"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.path), c.parts) << c.path;
}

TEST(SplitPathEx, NullPathAndNullBuffers)
{
    EXPECT_EQ(Split(nullptr), Parts{});
    char name[kNameBytes];
    SplitPathEx("c:\\a\\b.dwg", nullptr, nullptr, name, nullptr);
    EXPECT_STREQ(name, "b");
}

TEST(SplitPathEx, ClearsEveryPartBufferOverItsWholeSize)
{
    char drive[kDriveBytes];
    char dir[kDirBytes];
    char name[kNameBytes];
    char ext[kExtBytes];
    for (char* b : {drive, dir, name, ext})
        std::memset(b, 'x', 128);
    std::memset(dir, 'x', sizeof dir);
    std::memset(name, 'x', sizeof name);
    std::memset(ext, 'x', sizeof ext);
    SplitPathEx("n", drive, dir, name, ext);
    EXPECT_EQ(std::string(dir, sizeof dir), std::string(sizeof dir, '\0'));
    EXPECT_EQ(std::string(ext, sizeof ext), std::string(sizeof ext, '\0'));
    EXPECT_EQ(std::string(drive, sizeof drive), std::string(sizeof drive, '\0'));
}

TEST(SplitPathEx, LongPartsAreCutToTheirBuffers)
{
    // Guard bytes after each buffer catch a write past its end.
    struct Guarded
    {
        char drive[kDriveBytes];
        char guard1[8];
        char name[kNameBytes];
        char guard2[8];
        char ext[kExtBytes];
        char guard3[8];
    } g;
    std::memset(&g, 'G', sizeof g);
    // A long text before a ':' is no drive.
    std::string longDrive = std::string(200, 'd') + ":x";
    SplitPathEx(longDrive.c_str(), g.drive, nullptr, nullptr, nullptr);
    EXPECT_STREQ(g.drive, "");
    std::string longName(259, 'n');
    SplitPathEx(longName.c_str(), nullptr, nullptr, g.name, nullptr);
    EXPECT_EQ(std::strlen(g.name), kNameBytes - 1);
    std::string longExt = "." + std::string(kPathBytes - 2, 'e');
    SplitPathEx(longExt.c_str(), nullptr, nullptr, nullptr, g.ext);
    EXPECT_EQ(std::strlen(g.ext), kExtBytes - 1);
    for (const char* guard : {g.guard1, g.guard2, g.guard3})
        EXPECT_EQ(std::string(guard, 8), std::string(8, 'G'));
}

TEST(SplitPathEx, APathTooLongForAWorkingPathHasNoParts)
{
    // Cut to 259 bytes, this one's directory would be "/srv/".
    std::string tooLong = "/srv/" + std::string(300, 'd') + "/plan.dwf";
    EXPECT_EQ(Split(tooLong.c_str()), Parts{});
    std::string atLimit = "/srv/" + std::string(kPathBytes - 1 - 14, 'd') + "/plan.dwf";
    ASSERT_EQ(atLimit.size(), kPathBytes - 1);
    EXPECT_EQ(Split(atLimit.c_str()), (Parts{"", atLimit.substr(0, atLimit.size() - 8), "plan", ".dwf"}));
    std::string oneMore = "/srv/" + std::string(kPathBytes - 14, 'd') + "/plan.dwf";
    EXPECT_EQ(Split(oneMore.c_str()), Parts{});
}

TEST(JoinPathParts, AddsTheMissingMarks)
{
    struct Case
    {
        const char *drive, *dir, *name, *ext;
        const char* joined;
    } cases[] = {
        {"c", "dir", "\\file", "txt", "c:dir/file.txt"},
        {"c:", "\\a\\", "b", ".dwg", "c:\\a\\b.dwg"},
        {"", "", "name", "", "name"},
        {nullptr, nullptr, "name", nullptr, "name"},
        {"", "/tmp/", "n.", "emf", "/tmp/n.emf"}, // a trailing '.' gives way to the extension's
        {"", "", "n", ".", "n"},                  // "." alone adds nothing
        {"c:", "\\cache\\", "", "", "c:\\cache\\"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases)
    {
        char out[kPathBytes];
        EXPECT_EQ(JoinPathParts(out, c.drive, c.dir, c.name, c.ext), 1);
        EXPECT_STREQ(out, c.joined);
    }
}

TEST(JoinPathParts, RefusesAResultLongerThanAPath)
{
    struct
    {
        char out[kPathBytes];
        char guard[8];
    } g;
    std::memset(&g, 'G', sizeof g);
    std::string dir(200, 'd');
    std::string name(100, 'n');
    EXPECT_EQ(JoinPathParts(g.out, "", dir.c_str(), name.c_str(), "dwg"), 0);
    EXPECT_STREQ(g.out, "");
    EXPECT_EQ(std::string(g.guard, 8), std::string(8, 'G'));
}

TEST(MergePath, ReplacesTheGivenParts)
{
    struct Case
    {
        const char* path;
        const char *drive, *dir, *name, *ext;
        const char* merged;
    } cases[] = {
        {"c:\\cache\\doc.tmp", nullptr, nullptr, nullptr, "dsf", "c:\\cache\\doc.dsf"},
        {"c:\\cache\\doc.tmp", nullptr, nullptr, "", "", "c:\\cache\\"},
        {"c:\\cache\\doc.tmp", "", "", nullptr, nullptr, "doc.tmp"},
        {"/var/cache/rfs", nullptr, nullptr, nullptr, "dsf", "/var/cache/rfs.dsf"},
        {"c:\\plans\\set.zip(sheet1.dwf)", nullptr, nullptr, nullptr, nullptr, "c:\\plans\\sheet1.dwf"},
    };
    for (const Case& c : cases)
    {
        char out[kPathBytes];
        EXPECT_EQ(MergePath(out, c.path, c.drive, c.dir, c.name, c.ext), 1) << c.path;
        EXPECT_STREQ(out, c.merged) << c.path;
    }
}

TEST(MergePath, APathThatDoesNotSplitWholeMergesToNothing)
{
    std::string tooLong = "/srv/" + std::string(300, 'd') + "/plan.dwf";
    std::string longName = std::string(kNameBytes + 1, 'n') + ".d";
    std::string longDirectory = "/home/u/" + std::string(130, 'x') + ":y/plan.dwf";
    for (const std::string& path : {tooLong, longName})
    {
        struct Replacement
        {
            const char *drive, *dir, *name, *ext;
        } replacements[] = {
            {nullptr, nullptr, nullptr, nullptr},
            {nullptr, nullptr, nullptr, "dsf"},
            {nullptr, nullptr, "", ""},
            {"", "", nullptr, nullptr},
        };
        for (const Replacement& r : replacements)
        {
            char out[kPathBytes];
            std::strcpy(out, "stale");
            EXPECT_EQ(MergePath(out, path.c_str(), r.drive, r.dir, r.name, r.ext), 0) << path.size();
            EXPECT_STREQ(out, "");
        }
    }
    // A ':' deep in a directory once made a drive cut at 128 bytes.
    char out[kPathBytes];
    ASSERT_EQ(MergePath(out, longDirectory.c_str(), nullptr, nullptr, "", ""), 1);
    EXPECT_EQ(std::string(out), longDirectory.substr(0, longDirectory.size() - 8));
}

TEST(PathEnvInsert, PutsTheDirectoryInFrontOrBehind)
{
    {
        ScopedEnv path("PATH", nullptr);
        EXPECT_NE(PathEnvInsert("c:\\drv", 1), 0);
        EXPECT_STREQ(std::getenv("PATH"), "c:\\drv;");
    }
    {
        ScopedEnv path("PATH", "/usr/bin:/bin");
        EXPECT_NE(PathEnvInsert("/opt/drv", 1), 0);
        EXPECT_STREQ(std::getenv("PATH"), "/opt/drv;/usr/bin:/bin");
        EXPECT_NE(PathEnvInsert("/late", 0), 0);
        EXPECT_STREQ(std::getenv("PATH"), "/opt/drv;/usr/bin:/bin;/late");
    }
}

TEST(GetEnvString, UnsetAndOverlongValuesGiveNull)
{
    ScopedEnv set("KEPLAN_TEST_VALUE", "abc");
    ASSERT_NE(GetEnvString("KEPLAN_TEST_VALUE"), nullptr);
    EXPECT_STREQ(GetEnvString("KEPLAN_TEST_VALUE"), "abc");
    ScopedEnv fits("KEPLAN_TEST_FITS", std::string(1023, 'v').c_str());
    ASSERT_NE(GetEnvString("KEPLAN_TEST_FITS"), nullptr);
    EXPECT_EQ(std::strlen(GetEnvString("KEPLAN_TEST_FITS")), 1023u);
    ScopedEnv overlong("KEPLAN_TEST_LONG", std::string(1024, 'v').c_str());
    EXPECT_EQ(GetEnvString("KEPLAN_TEST_LONG"), nullptr);
    ScopedEnv unset("KEPLAN_TEST_UNSET", nullptr);
    EXPECT_EQ(GetEnvString("KEPLAN_TEST_UNSET"), nullptr);
}

TEST(FindNoCase, FindsTheFirstOccurrenceInAnyCase)
{
    const char* s = "C:\\Plans\\SET.zip(sheet).ZIP(";
    EXPECT_EQ(FindNoCase(s, ".zip("), s + 12);
    EXPECT_EQ(FindNoCase(s, "plans"), s + 3);
    EXPECT_EQ(FindNoCase(s, ""), s);
    EXPECT_EQ(FindNoCase(s, "dwf"), nullptr);
    EXPECT_EQ(FindNoCase("ab", "abc"), nullptr);
    const char* empty = "";
    EXPECT_EQ(FindNoCase(empty, ""), empty);
}

TEST(GetTempDirectory, NamesTheSystemsTemporaryDirectory)
{
    ScratchDirectory scratch;
    std::string dir = scratch.root.string() + "/";
    ScopedEnv tmp("TMPDIR", dir.c_str());
    char buffer[kPathBytes];
    EXPECT_EQ(GetTempDirectory(sizeof buffer, buffer), 1);
    EXPECT_EQ(std::string(buffer), dir);
}

TEST(GetTempDirectory, ABufferTooSmallIsNoDirectory)
{
    ScratchDirectory scratch;
    std::string dir = scratch.root.string() + "/";
    ScopedEnv tmp("TMPDIR", dir.c_str());
    for (const char* variable : {"ZEM_TMP", "TMP", "TEMP"})
        unsetenv(variable);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetTempDirectory(sizeof buffer, buffer), 0);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));
}

TEST(GetTempDirectory, FallsBackToTheFirstVariableThatFits)
{
    // The system's directory does not fit the buffer; the variables are
    // asked in order, and a value that would have to be cut is passed over.
    ScopedEnv tmpdir("TMPDIR", "/a-directory-too-long-for-the-buffer/");
    struct Case
    {
        const char *zemTmp, *tmp, *temp;
        const char* found;
    } cases[] = {
        {"/zt", "/t", "/te", "/zt"},
        {nullptr, "/t", "/te", "/t"},
        {"/far-too-long-for-it", nullptr, "/te", "/te"},
        {nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        ScopedEnv zemTmp("ZEM_TMP", c.zemTmp);
        ScopedEnv tmp("TMP", c.tmp);
        ScopedEnv temp("TEMP", c.temp);
        char buffer[12];
        int found = GetTempDirectory(sizeof buffer, buffer);
        EXPECT_EQ(found, c.found != nullptr ? 1 : 0);
        EXPECT_STREQ(buffer, c.found != nullptr ? c.found : "");
    }
}

TEST(MakeUniqueFileName, MakesANewPrivateFileNamedInHexadecimal)
{
    ScratchDirectory scratch;
    char out[kPathBytes];
    ASSERT_EQ(MakeUniqueFileName(out, scratch.root.c_str(), "emf"), 1);
    fs::path made(out);
    EXPECT_EQ(made.parent_path(), scratch.root);
    EXPECT_EQ(made.extension(), ".emf");
    std::string stem = made.stem().string();
    EXPECT_FALSE(stem.empty());
    EXPECT_EQ(stem.find_first_not_of("0123456789abcdef"), std::string::npos) << stem;
    EXPECT_TRUE(stem.size() == 1 || stem[0] != '0') << "no leading zeros";
    struct stat info;
    ASSERT_EQ(lstat(out, &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(MakeUniqueFileName, NeverHandsOutAnExistingName)
{
    ScratchDirectory scratch;
    std::string dir = scratch.root.string() + "/";
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i)
    {
        char out[kPathBytes];
        ASSERT_EQ(MakeUniqueFileName(out, dir.c_str(), "tmp"), 1);
        EXPECT_TRUE(names.insert(out).second) << out;
    }
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch.root))
        ++files;
    EXPECT_EQ(files, names.size());
}

TEST(MakeUniqueFileName, RefusesWhatCannotBeMadeInTheDirectory)
{
    ScratchDirectory scratch;
    char out[kPathBytes];
    std::strcpy(out, "stale");
    EXPECT_EQ(MakeUniqueFileName(out, (scratch.root / "missing").c_str(), "emf"), 0);
    EXPECT_STREQ(out, "");
    // An extension with a separator would put the file elsewhere.
    EXPECT_EQ(MakeUniqueFileName(out, scratch.root.c_str(), "x/../../escape"), 0);
    EXPECT_EQ(MakeUniqueFileName(out, scratch.root.c_str(), "x\\y"), 0);
    std::string deep = scratch.root.string() + "/" + std::string(250, 'd');
    EXPECT_EQ(MakeUniqueFileName(out, deep.c_str(), "emf"), 0) << "the name would not fit";
    EXPECT_TRUE(fs::is_empty(scratch.root));
}

// When the process started, field 22 of its stat line; 0 when it does not run.
unsigned long long StartOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        ;
    return std::stoull(field);
}

pid_t Spawn(std::vector<const char*> argv)
{
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv.data()), environ), 0);
    return pid;
}

// The scratch files under a directory, not the marks of their folders.
size_t RegularFilesUnder(const fs::path& directory)
{
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        files += entry.is_regular_file() && entry.path().filename().string()[0] != '.';
    return files;
}

TEST(MakeTempFilePath, MakesTheFileInTheProcessesOwnFolderUnderTheTemporaryDirectory)
{
    ScratchDirectory scratch;
    std::string dir = scratch.root.string() + "/";
    ScopedEnv tmp("TMPDIR", dir.c_str());
    char out[kPathBytes];
    ASSERT_EQ(MakeTempFilePath(sizeof out, "emf", out), 1);
    const fs::path folder = fs::path(out).parent_path();
    EXPECT_EQ(folder.parent_path(), scratch.root / ("keplan-" + std::to_string(getuid())));
    EXPECT_EQ(folder.filename().string(), std::to_string(getpid()) + "-" + std::to_string(StartOf(getpid())));
    struct stat status = {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_regular_file(out));
    char directory[kPathBytes];
    ASSERT_EQ(GetScratchDirectory(sizeof directory, directory), 1);
    EXPECT_EQ(std::string(directory), folder.string() + "/");

    char small[12];
    EXPECT_EQ(MakeTempFilePath(sizeof small, "emf", small), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(RegularFilesUnder(scratch.root), 1u)
        << "a name the caller could not take leaves no file behind";

    // Emptied, the folder goes; a file in it keeps it.
    RemoveEmptyScratchDirectory();
    EXPECT_TRUE(fs::exists(folder));
    fs::remove(out);
    RemoveEmptyScratchDirectory();
    EXPECT_FALSE(fs::exists(folder));
}

// The private folder's name taken (a file, another's folder or a folder open
// to others, another's link) is neither used nor touched: the scratch files
// and the cache of a user without a home go to one folder the process
// makes for itself beside it, named by its pid and start time and closed
// to others, never into the shared temporary directory; and that folder
// goes when the process ends.
TEST(GetScratchDirectory, WhereThePrivateFolderIsTakenTheFilesGoToAFolderOfTheProcesssOwn)
{
    const std::string name = "keplan-" + std::to_string(getuid());
    struct Case
    {
        const char* what;
        std::function<void(const fs::path& at, const fs::path& elsewhere)> plant;
    };
    // Open to others, so refused whoever owns it; another's as well where
    // the tests may give it away.
    const auto giveAway = [](const fs::path& path) { (void)lchown(path.c_str(), kNobody, kNobody); };
    const Case cases[] = {
        {"a file", [](const fs::path& at, const fs::path&) { std::ofstream(at) << "planted"; }},
        {"a folder",
         [&](const fs::path& at, const fs::path&)
         {
             fs::create_directory(at);
             fs::permissions(at, fs::perms::all);
             giveAway(at);
         }},
        {"a link",
         [&](const fs::path& at, const fs::path& elsewhere)
         {
             fs::create_symlink(elsewhere, at);
             giveAway(at);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchDirectory scratch;
        const fs::path temporary = scratch.root / "tmp";
        const fs::path elsewhere = scratch.root / "elsewhere";
        fs::create_directory(temporary);
        fs::create_directory(elsewhere);
        fs::permissions(elsewhere, fs::perms::all);
        c.plant(temporary / name, elsewhere);
        ScopedEnv tmp("TMPDIR", temporary.c_str());
        ScopedEnv cache("XDG_CACHE_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        // In a process of its own, which makes its folder afresh.
        const std::string found = InChild(
            [&]
            {
                std::set<fs::path> folders;
                for (int i = 0; i < 3; ++i)
                {
                    char file[kPathBytes];
                    if (MakeTempFilePath(sizeof file, "png", file) != 1)
                        return std::string("no scratch file");
                    folders.insert(fs::path(file).parent_path());
                }
                char cachePath[kPathBytes] = {};
                if (rfs_makeDirectFilePath(cachePath) != 1)
                    return std::string("no cache");
                const fs::path own = *folders.begin();
                const std::string prefix = name + "-" + std::to_string(getpid()) + "-" +
                                           std::to_string(StartOf(getpid())) + "-";
                struct stat info = {};
                std::string wrong;
                if (folders.size() != 1 || own.parent_path() != temporary ||
                    own.filename().string().rfind(prefix, 0) != 0 ||
                    own.filename().string().size() != prefix.size() + 6)
                    wrong += "the scratch files are in " + own.string() + "; ";
                if (lstat(own.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || (info.st_mode & 0777) != 0700 ||
                    info.st_uid != geteuid())
                    wrong += "the folder is not the user's alone; ";
                if (fs::path(cachePath) != own / "rfs")
                    wrong += std::string("the cache is ") + cachePath + "; ";
                std::set<fs::path> entries;
                for (const auto& entry : fs::directory_iterator(temporary))
                    entries.insert(entry.path());
                if (entries != std::set<fs::path>{temporary / name, own})
                    wrong += std::to_string(entries.size()) + " entries in the temporary directory; ";
                return wrong;
            });
        EXPECT_EQ(found, "");
        if (fs::is_regular_file(fs::symlink_status(temporary / name)))
        {
            std::ifstream in(temporary / name);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "planted");
        }
        else if (fs::is_directory(fs::symlink_status(temporary / name)))
        {
            EXPECT_TRUE(fs::is_empty(temporary / name));
        }
        EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing went through the link";

        // A process that ends takes its folder with it.
        const pid_t ended = fork();
        if (ended == 0)
        {
            char file[kPathBytes];
            std::exit(MakeTempFilePath(sizeof file, "png", file) == 1 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(ended, &status, 0), ended);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        for (const auto& entry : fs::directory_iterator(temporary))
            EXPECT_EQ(entry.path().filename().string().rfind(name + "-" + std::to_string(ended) + "-", 0),
                      std::string::npos)
                << entry.path();
    }
}

// A start of the viewer in a process of its own, with /proc or without:
// its scratch folder made. "" when made, else what failed ("skip: " and
// why where /proc cannot be hidden).
std::string Start(bool withProc)
{
    return InChild(
        [&]
        {
            if (!withProc && (!OwnMounts() || umount2("/proc", MNT_DETACH) != 0))
                return std::string("skip: /proc cannot be unmounted here");
            char directory[kPathBytes] = {};
            return GetScratchDirectory(sizeof directory, directory) == 1 ? std::string()
                                                                         : std::string("no scratch folder");
        });
}

// The folder a viewer that ended left, as the model of planted ones: made
// by a process of its own in a temporary directory of its own.
fs::path LeftFolderModel(const fs::path& temporary)
{
    fs::create_directory(temporary);
    ScopedEnv tmp("TMPDIR", temporary.c_str());
    const pid_t child = fork();
    if (child == 0)
    {
        char directory[kPathBytes];
        _exit(GetScratchDirectory(sizeof directory, directory) == 1 ? 0 : 1);
    }
    waitpid(child, nullptr, 0);
    for (const auto& entry : fs::directory_iterator(temporary / ("keplan-" + std::to_string(getuid()))))
        if (entry.is_directory())
            return entry.path();
    ADD_FAILURE() << "no folder left";
    return {};
}

// A folder as the model left, with a file of its own: the file's path.
fs::path PlantLeft(const fs::path& model, const fs::path& at)
{
    fs::create_directory(at);
    fs::permissions(at, fs::perms::owner_all);
    for (const auto& entry : fs::directory_iterator(model))
        fs::copy_file(entry.path(), at / entry.path().filename());
    std::ofstream(at / "a1b2.png") << "raster";
    return at / "a1b2.png";
}

// A file of its own in a folder of the user's, made with it: the file's path.
fs::path PlantFolder(const fs::path& at)
{
    fs::create_directories(at);
    std::ofstream(at / "notes.txt") << "the user's";
    return at / "notes.txt";
}

// Folders levels deep under top, each "d", a file at the bottom; made by
// descriptor, since their path is longer than a path may be.
void PlantDeepTree(const fs::path& top, int levels)
{
    int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < levels && folder >= 0; ++level)
    {
        mkdirat(folder, "d", 0700);
        const int inner = openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = inner;
    }
    ASSERT_GE(folder, 0);
    const int file = openat(folder, "bottom.png", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(file, 0);
    close(file);
    close(folder);
}

// A process of the viewer that made scratch files in the folder of its own
// (the private folder's name taken by a file) and waits: the folder.
struct CScratchProcess
{
    // In a pid namespace of its own when asked, as its second process (its
    // pid there may be free, or another process's, outside): folder is then
    // empty where the system does not allow it.
    explicit CScratchProcess(bool ownPids = false)
    {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            close(ends[0]);
            if (ownPids && !EnterOwnPids())
                _exit(1);
            char file[kPathBytes] = {};
            for (int i = 0; i < 3; ++i)
                MakeTempFilePath(sizeof file, "png", file);
            const std::string folder = fs::path(file).parent_path().string() + "\n";
            if (write(ends[1], folder.data(), folder.size()) != ssize_t(folder.size()))
                _exit(1);
            pause();
            _exit(0);
        }
        close(ends[1]);
        char buffer[kPathBytes];
        for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) > 0;)
        {
            folder.append(buffer, size_t(count));
            if (folder.back() == '\n')
                break;
        }
        close(ends[0]);
        if (!folder.empty())
            folder.pop_back();
    }
    ~CScratchProcess() { Kill(); }
    void Kill()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    pid_t pid = -1;
    std::string folder;

private:
    // Goes on in a process that is the second of a new pid namespace; the
    // namespace ends with the process that called it.
    static bool EnterOwnPids()
    {
        if (unshare(CLONE_NEWPID) != 0)
        {
            const std::string uid = "0 " + std::to_string(getuid()) + " 1";
            const std::string gid = "0 " + std::to_string(getgid()) + " 1";
            if (unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
                return false;
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << uid;
            std::ofstream("/proc/self/gid_map") << gid;
        }
        for (int level = 0; level < 2; ++level)
        {
            const pid_t child = fork();
            if (child < 0)
                return false;
            if (child > 0)
            {
                waitpid(child, nullptr, 0);
                _exit(0);
            }
            prctl(PR_SET_PDEATHSIG, SIGKILL);
        }
        return getpid() == 2;
    }
};

// The next start after a kill, where the private folder's name is taken:
// it removes the folder a killed process made for itself, with its scratch
// files, and only such folders: the user's own, made by the program (closed
// to others, named by a pid and start time), of a process that no longer
// runs. A link is neither followed nor removed; a live process's folder
// stays, also when the start that cleans cannot read /proc.
TEST(GetScratchDirectory, TheNextStartRemovesTheFoldersOfKilledProcessesOnly)
{
    const std::string name = "keplan-" + std::to_string(getuid());
    for (const bool withProc : {true, false})
    {
        SCOPED_TRACE(withProc ? "with /proc" : "without /proc");
        ScratchDirectory scratch;
        const fs::path temporary = scratch.root / "tmp";
        fs::create_directory(temporary);
        std::ofstream(temporary / name) << "planted";
        ScopedEnv tmp("TMPDIR", temporary.c_str());

        CScratchProcess killed;
        CScratchProcess running;
        ASSERT_EQ(fs::path(killed.folder).parent_path(), temporary);
        ASSERT_EQ(RegularFilesUnder(killed.folder), 3u);
        ASSERT_EQ(fs::path(running.folder).parent_path(), temporary);
        killed.Kill();
        ASSERT_TRUE(fs::exists(killed.folder)) << "a kill leaves the folder";

        const pid_t ended = Spawn({"/bin/true"});
        waitpid(ended, nullptr, 0);
        const std::string gone = std::to_string(ended) + "-" + std::to_string(StartOf(running.pid));
        const fs::path outside = scratch.root / "outside";
        fs::create_directory(outside);
        std::ofstream(outside / "kept.txt") << "kept";
        struct Left
        {
            const char* what;
            std::string name;
            bool kept;
            std::function<void(const fs::path&)> make;
        };
        const fs::path model = LeftFolderModel(scratch.root / "models");
        const auto closed = [&](const fs::path& at) { PlantLeft(model, at); };
        std::vector<Left> left = {
            {"an ended process's", name + "-" + gone + "-a1B2c3", false,
             [&](const fs::path& at)
             {
                 closed(at);
                 fs::create_directories(at / "rfs" / "deep");
                 std::ofstream(at / "rfs" / "deep" / "copy.dwf") << "x";
                 fs::create_symlink(outside / "kept.txt", at / "link.png");
                 fs::create_symlink(outside, at / "folder");
             }},
            {"open to others", name + "-" + gone + "-d4E5f6", true,
             [&](const fs::path& at)
             {
                 closed(at);
                 fs::permissions(at, fs::perms::all);
             }},
            {"a link", name + "-" + gone + "-g7H8i9", true,
             [&](const fs::path& at) { fs::create_symlink(outside, at); }},
            {"a file", name + "-" + gone + "-j1K2l3", true, [](const fs::path& at) { std::ofstream(at) << "x"; }},
            {"another user's name", "keplan-" + std::to_string(getuid() + 1) + "-" + gone + "-m4N5o6", true, closed},
            {"a name of no pid", name + "-p7Q8r9", true, closed},
            {"a name with more after it", name + "-" + gone + "-s1T2u3-x", true, closed},
        };
        if (geteuid() == 0)
            left.push_back({"another user's folder", name + "-" + gone + "-v4W5x6", true,
                            [&](const fs::path& at)
                            {
                                closed(at);
                                ASSERT_EQ(lchown(at.c_str(), kNobody, kNobody), 0);
                            }});
        for (const Left& l : left)
            l.make(temporary / l.name);

        // The next start, as the viewer's: the cache, then the scratch folder.
        const std::string found = InChild(
            [&]
            {
                if (!withProc && (!OwnMounts() || umount2("/proc", MNT_DETACH) != 0))
                    return std::string("skip: /proc cannot be unmounted here");
                char cachePath[kPathBytes] = {};
                char directory[kPathBytes] = {};
                ScopedEnv cache("XDG_CACHE_HOME", nullptr);
                ScopedEnv home("HOME", nullptr);
                if (rfs_makeDirectFilePath(cachePath) != 1 || GetScratchDirectory(sizeof directory, directory) != 1)
                    return std::string("no start");
                return std::string();
            });
        if (IsSkip(found))
        {
            std::printf("%s\n", found.c_str());
            continue;
        }
        EXPECT_EQ(found, "");
        EXPECT_FALSE(fs::exists(killed.folder)) << "the killed process's folder and files";
        EXPECT_TRUE(fs::is_directory(running.folder) && RegularFilesUnder(running.folder) == 3u)
            << "the running process's folder and files";
        for (const Left& l : left)
            EXPECT_EQ(fs::exists(fs::symlink_status(temporary / l.name)), l.kept) << l.what;
        EXPECT_TRUE(fs::exists(outside / "kept.txt")) << "a link is removed, not followed";
        std::ifstream in(temporary / name);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "planted");
    }
}

// What a start leaves of the folders in the temporary directory: those of
// viewers that run (in this pid namespace or another, or that ended but
// were not reaped) and the user's own folders stay, whatever their names;
// what ended viewers left goes, however deep, and links in it are removed,
// never followed, also when a link is put in place of a folder while it
// goes. Where the private folder is a link, even the user's own, nothing
// in it is touched; and another user's look-alikes stay.
TEST(GetScratchDirectory, AStartRemovesOnlyWhatEndedViewersLeft)
{
    const std::string name = "keplan-" + std::to_string(getuid());
    ScratchDirectory models;
    const fs::path model = LeftFolderModel(models.root / "tmp");
    ASSERT_FALSE(model.empty());
    struct World
    {
        fs::path temporary; // $TMPDIR
        fs::path root;      // the private folder in it
        fs::path outside;   // a folder of the user's beside it, with a file
        std::vector<fs::path> kept, gone;
        std::vector<std::function<void()>> after; // once the start is done
    };
    struct Setup
    {
        const char* what;
        bool asRoot; // gives a folder to another user
        std::function<std::string(World&)> plant; // "skip: " and why, where the system does not allow it
    };
    const Setup setups[] = {
        {"a live viewer's in another pid namespace", false,
         [](World& w)
         {
             auto viewer = std::make_shared<CScratchProcess>(true);
             if (viewer->folder.empty())
                 return std::string("skip: no pid namespace of its own here");
             for (const auto& entry : fs::directory_iterator(viewer->folder))
                 w.kept.push_back(entry.path());
             w.after.push_back([viewer] { viewer->Kill(); });
             return std::string();
         }},
        {"a live viewer's", false,
         [](World& w)
         {
             auto viewer = std::make_shared<CScratchProcess>();
             for (const auto& entry : fs::directory_iterator(viewer->folder))
                 w.kept.push_back(entry.path());
             w.after.push_back([viewer] { viewer->Kill(); });
             return std::string();
         }},
        {"a killed viewer's", false,
         [](World& w)
         {
             CScratchProcess viewer;
             viewer.Kill();
             w.gone.push_back(viewer.folder);
             return std::string();
         }},
        {"an ended viewer's not yet reaped", false,
         [](World& w)
         {
             int ends[2];
             if (pipe(ends) != 0)
                 return std::string("no pipe");
             const pid_t zombie = fork();
             if (zombie == 0)
             {
                 char directory[kPathBytes] = {};
                 GetScratchDirectory(sizeof directory, directory);
                 (void)!write(ends[1], directory, std::strlen(directory));
                 _exit(0);
             }
             close(ends[1]);
             char directory[kPathBytes] = {};
             (void)!read(ends[0], directory, sizeof directory - 1);
             close(ends[0]);
             // Until it has ended, not reaped: a zombie.
             siginfo_t info = {};
             waitid(P_PID, zombie, &info, WEXITED | WNOWAIT);
             w.gone.push_back(directory);
             w.after.push_back([zombie] { waitpid(zombie, nullptr, 0); });
             return std::string();
         }},
        {"the user's own folders of such names", false,
         [](World& w)
         {
             for (const char* folder : {"2023-11", "12-25"})
                 w.kept.push_back(PlantFolder(w.root / folder));
             return std::string();
         }},
        {"the user's own folders behind a link as the private folder", false,
         [&](World& w)
         {
             fs::remove(w.root);
             fs::permissions(w.outside, fs::perms::owner_all);
             fs::create_symlink(w.outside, w.root);
             for (const char* folder : {"2023-11", "12-25"})
                 w.kept.push_back(PlantFolder(w.outside / folder));
             w.kept.push_back(PlantLeft(model, w.outside / "99999-1"));
             return std::string();
         }},
        {"another user's look-alikes", true,
         [&](World& w)
         {
             for (const fs::path& at : {w.root / "99999-1", w.temporary / (name + "-99999-1-a1B2c3")})
             {
                 w.kept.push_back(PlantLeft(model, at));
                 for (const auto& entry : fs::directory_iterator(at))
                     EXPECT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
                 EXPECT_EQ(lchown(at.c_str(), kNobody, kNobody), 0);
             }
             return std::string();
         }},
        {"a deep tree an ended viewer left", false,
         [&](World& w)
         {
             PlantLeft(model, w.root / "99999-1");
             PlantDeepTree(w.root / "99999-1", 2000);
             w.gone.push_back(w.root / "99999-1");
             return std::string();
         }},
        {"links an ended viewer left", false,
         [&](World& w)
         {
             const fs::path left = w.root / "99999-1";
             PlantLeft(model, left);
             fs::create_symlink(w.outside, left / "folder");
             fs::create_symlink(w.kept.front(), left / "file.png");
             fs::create_directories(left / "rfs" / "deep");
             fs::create_symlink(w.outside, left / "rfs" / "deep" / "folder");
             fs::create_symlink(w.outside, w.temporary / (name + "-99999-1-a1B2c3"));
             w.gone.push_back(left);
             w.kept.push_back(w.temporary / (name + "-99999-1-a1B2c3"));
             return std::string();
         }},
        {"links put in place of folders while an ended viewer's goes", false,
         [&](World& w)
         {
             const fs::path left = w.root / "99999-1";
             PlantLeft(model, left);
             for (int i = 0; i < 200; ++i)
                 PlantFolder(left / ("s" + std::to_string(i)) / "inner");
             // Folders turned into links to the user's folder and back, as
             // fast as it goes, until the start is done.
             auto stop = std::make_shared<std::atomic<bool>>(false);
             auto racer = std::make_shared<std::thread>(
                 [stop, left, outside = w.outside]
                 {
                     const int folder = open(left.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                     for (int i = 0; !stop->load(); i = (i + 1) % 200)
                     {
                         char name[16], aside[16];
                         std::snprintf(name, sizeof name, "s%d", i);
                         std::snprintf(aside, sizeof aside, "t%d", i);
                         if (renameat(folder, name, folder, aside) == 0)
                         {
                             symlinkat(outside.c_str(), folder, name);
                             unlinkat(folder, name, 0);
                             renameat(folder, aside, folder, name);
                         }
                     }
                     close(folder);
                 });
             w.after.push_back(
                 [stop, racer]
                 {
                     stop->store(true);
                     racer->join();
                 });
             return std::string();
         }},
    };
    for (const bool withProc : {true, false})
    {
        for (const Setup& setup : setups)
        {
            SCOPED_TRACE(std::string(setup.what) + (withProc ? ", with /proc" : ", without /proc"));
            if (setup.asRoot && geteuid() != 0)
                continue;
            ScratchDirectory scratch;
            World w;
            w.temporary = scratch.root / "tmp";
            w.root = w.temporary / name;
            w.outside = scratch.root / "outside";
            fs::create_directory(w.temporary);
            fs::create_directory(w.root);
            fs::permissions(w.root, fs::perms::owner_all);
            w.kept.push_back(PlantFolder(w.outside));
            ScopedEnv tmp("TMPDIR", w.temporary.c_str());
            const std::string planted = setup.plant(w);
            std::string started = IsSkip(planted) ? planted : Start(withProc);
            for (const auto& after : w.after)
                after();
            if (IsSkip(started))
            {
                std::printf("%s\n", started.c_str());
                continue;
            }
            EXPECT_EQ(started, "");
            for (const fs::path& path : w.kept)
                EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path << " stays";
            for (const fs::path& path : w.gone)
                EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path << " goes";
        }
    }
}

// Thousands of left folders cost a start no more than a bounded part of
// them each: all are gone after a few starts, each taking some.
TEST(GetScratchDirectory, ManyLeftFoldersGoAFewAtEachStart)
{
    ScratchDirectory scratch;
    const fs::path model = LeftFolderModel(scratch.root / "models");
    ASSERT_FALSE(model.empty());
    const fs::path temporary = scratch.root / "tmp";
    const fs::path root = temporary / ("keplan-" + std::to_string(getuid()));
    fs::create_directories(root);
    fs::permissions(root, fs::perms::owner_all);
    constexpr int kLeft = 300;
    for (int i = 0; i < kLeft; ++i)
        PlantLeft(model, root / ("1" + std::to_string(i) + "-1"));
    ScopedEnv tmp("TMPDIR", temporary.c_str());
    const auto left = [&]
    {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(root))
            count += entry.path().filename().string().ends_with("-1");
        return count;
    };
    std::vector<int> counts = {kLeft};
    while (counts.back() > 0 && counts.size() < 20)
    {
        ASSERT_EQ(Start(true), "");
        counts.push_back(left());
        EXPECT_LT(counts.back(), counts[counts.size() - 2]) << "each start removes some";
        EXPECT_GE(counts.back(), counts[counts.size() - 2] - 100) << "each start removes a bounded number";
    }
    EXPECT_EQ(counts.back(), 0);
}

// The companions of a CAD drawing: the extensions of the three keys in
// order, each whole, empty ones skipped, on the drawing's base name.
TEST(HybridCompanionNames, NameTheDrawingWithEachExtensionTheIniLists)
{
    ScratchDirectory scratch;
    const std::string ini = (scratch.root / "crvdrv.ini").string();
    struct Case
    {
        const char* section;
        std::vector<std::string> names;
    } cases[] = {
        {"[CadHybrid]\nCADOverlay=tif\nRCADRef=rcd,RCD\nCADOvlRes=,ovr,,\n",
         {"plan.rcd", "plan.RCD", "plan.ovr", "plan.tif"}},
        {"[CadHybrid]\nRCADRef=\n", {}},
        {"[Other]\nRCADRef=rcd\n", {}},
        {"[CadHybrid]\nCADOverlay=a b.c\n", {"plan.a b.c"}},
    };
    for (const Case& c : cases)
    {
        std::ofstream(ini) << c.section;
        EXPECT_EQ(HybridCompanionNames(ini.c_str(), "/drawings/site/plan.dwg"), c.names) << c.section;
    }
    EXPECT_TRUE(HybridCompanionNames((scratch.root / "none.ini").c_str(), "plan.dwg").empty());
}

} // namespace
