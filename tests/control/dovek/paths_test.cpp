#include "paths.h"
#include "scoped_env.h"
#include "scratch_directory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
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

size_t RegularFilesUnder(const fs::path& directory)
{
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        files += entry.is_regular_file();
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

TEST(GetScratchDirectory, ATemporaryFolderOfAnothersIsNotEntered)
{
    ScratchDirectory scratch;
    ScopedEnv tmp("TMPDIR", scratch.root.c_str());
    const fs::path root = scratch.root / ("keplan-" + std::to_string(getuid()));
    // Open to every user: anyone could have put in it what they liked.
    fs::create_directory(root);
    fs::permissions(root, fs::perms::all);
    char out[kPathBytes];
    ASSERT_EQ(MakeTempFilePath(sizeof out, "emf", out), 1);
    EXPECT_EQ(fs::path(out).parent_path(), scratch.root);
    EXPECT_TRUE(fs::is_empty(root));
}

TEST(GetScratchDirectory, MakingItRemovesTheFoldersOfProcessesThatNoLongerRun)
{
    ScratchDirectory scratch;
    ScopedEnv tmp("TMPDIR", scratch.root.c_str());
    const fs::path root = scratch.root / ("keplan-" + std::to_string(getuid()));
    fs::create_directory(root);
    fs::permissions(root, fs::perms::owner_all);
    const pid_t running = Spawn({"/bin/sleep", "60"});
    const pid_t ended = Spawn({"/bin/true"});
    waitpid(ended, nullptr, 0);
    const std::string outside = scratch.File("outside.txt", "kept");

    struct Case
    {
        const char* what;
        std::string name;
        bool kept;
    } cases[] = {
        {"a process that ended", std::to_string(ended) + "-" + std::to_string(StartOf(running)), false},
        {"an earlier process of this pid", std::to_string(getpid()) + "-1", false},
        {"a process that runs", std::to_string(running) + "-" + std::to_string(StartOf(running)), true},
        {"the same pid started at another time", std::to_string(running) + "-2", false},
        {"a folder of another name", "notes", true},
        {"a name with more after it", std::to_string(ended) + "-1-x", true},
    };
    for (const Case& c : cases)
    {
        fs::create_directory(root / c.name);
        std::ofstream(root / c.name / "a1b2.png") << "raster";
        fs::create_symlink(outside, root / c.name / "link.png");
    }
    std::ofstream(root / "keplan-0123456789abcdef.sock") << "";
    // A process that made a scratch file in its folder and was killed.
    const pid_t killed = fork();
    if (killed == 0)
    {
        char file[kPathBytes];
        MakeTempFilePath(sizeof file, "png", file);
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    fs::path killedFolder;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().filename().string().rfind(std::to_string(killed) + "-", 0) == 0)
            killedFolder = entry.path();
    ASSERT_FALSE(killedFolder.empty());
    ASSERT_EQ(RegularFilesUnder(killedFolder), 1u) << "the killed process left its file";

    char directory[kPathBytes];
    ASSERT_EQ(GetScratchDirectory(sizeof directory, directory), 1);
    EXPECT_TRUE(fs::is_directory(directory));
    for (const Case& c : cases)
    {
        EXPECT_EQ(fs::exists(root / c.name), c.kept) << c.what;
    }
    EXPECT_FALSE(fs::exists(killedFolder)) << "the killed process's folder and file";
    EXPECT_TRUE(fs::exists(root / "keplan-0123456789abcdef.sock"));
    EXPECT_TRUE(fs::exists(outside)) << "a link is removed, not followed";
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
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
