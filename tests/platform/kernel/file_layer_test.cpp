// crvfile and crvrfs: the modes the viewer opens files in, and the cache
// directory that never goes through a link.

#include "crvfile.h"
#include "crvrfs.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Each instance owns a fresh folder under the temporary directory, named by pid and a per-process
// counter so two instances never share a root. The destructor removes the whole tree and ignores
// errors.
class Scratch
{
public:
    Scratch()
    {
        root = fs::temp_directory_path() /
               ("file-layer-" + std::to_string(::getpid()) + "-" + std::to_string(s_count++));
        fs::create_directories(root);
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Writes the text byte for byte, replacing any file of that name, and returns its full path.
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::string path = (root / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Reads the whole file. A file that cannot be opened yields an empty string.
    std::string Read(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path root;

private:
    static inline int s_count = 0;
};

// Points the user's cache directory at a scratch folder for one test.
class CacheHome
{
public:
    // Remembers whether XDG_CACHE_HOME was set and to what, so the destructor can restore it or
    // unset it.
    explicit CacheHome(const fs::path& home)
    {
        const char* old = std::getenv("XDG_CACHE_HOME");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        ::setenv("XDG_CACHE_HOME", home.c_str(), 1);
    }
    ~CacheHome()
    {
        if (m_had)
            ::setenv("XDG_CACHE_HOME", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }

private:
    bool m_had;
    std::string m_old;
};

} // namespace

TEST(FileLayer, StreamsOpenInTheThreeModesOnly)
{
    Scratch scratch;
    std::string path = scratch.Write("markup.mrk", "old text");
    struct Case
    {
        const char* mode;
        bool opens;
    };
    // Only r, r+ and w+ open. w, a, rb, an empty mode and r+w are refused.
    for (const Case& c : {Case{"r", true}, Case{"r+", true}, Case{"w+", true}, Case{"w", false},
                          Case{"a", false}, Case{"rb", false}, Case{"", false}, Case{"r+w", false}})
    {
        SCOPED_TRACE(c.mode);
        FssStream* stream = fss_fopen(path.c_str(), c.mode);
        EXPECT_EQ(stream != nullptr, c.opens);
        if (stream)
        {
            // fss_fclose answers 1 for an open stream and 0 for null.
            EXPECT_EQ(fss_fclose(stream), 1);
        }
    }
    EXPECT_EQ(scratch.Read(path), "") << "w+ empties the file";

    // "abc" is written afresh because the w+ pass emptied the file.
    scratch.Write("markup.mrk", "abc");
    FssStream* stream = fss_fopen(path.c_str(), "r+");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::getc(stream->file), 'a');
    std::fseek(stream->file, 0, SEEK_SET);
    // r+ keeps the contents and writes in place: "xy" over "abc" leaves "xyc".
    std::fputs("xy", stream->file);
    fss_fclose(stream);
    EXPECT_EQ(scratch.Read(path), "xyc");

    std::string created = (scratch.root / "new.mrk").string();
    // w+ creates a file that is not there, with a valid descriptor.
    stream = fss_fopen(created.c_str(), "w+");
    ASSERT_NE(stream, nullptr);
    EXPECT_GE(fileno(stream->file), 0);
    fss_fclose(stream);
    EXPECT_TRUE(fs::is_regular_file(created));

    EXPECT_EQ(fss_fopen((scratch.root / "missing.mrk").c_str(), "r"), nullptr);
    EXPECT_EQ(fss_fopen(scratch.root.c_str(), "r"), nullptr) << "a directory";
    std::string fifo = (scratch.root / "pipe").string();
    // The pipe has no writer, so an open that waited for one would hang the test. Both r and w+
    // must be refused.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(fss_fopen(fifo.c_str(), "r"), nullptr) << "no wait on a pipe";
    EXPECT_EQ(fss_fopen(fifo.c_str(), "w+"), nullptr);
    EXPECT_EQ(fss_fclose(nullptr), 0);
}

TEST(FileLayer, ManagedFilesCarryTheirDescriptorAndPath)
{
    Scratch scratch;
    std::string path = scratch.Write("sheet.dwf", "12345");
    // Both 0 and FSM_UNTRANSLATED are accepted and kept in the file's flags; a flags value of 1 is
    // refused below.
    for (int flags : {0, FSM_UNTRANSLATED})
    {
        FsmFile* file = fsm_open(path.c_str(), flags);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->flags, flags);
        ASSERT_NE(file->info, nullptr);
        EXPECT_STREQ(file->info->path, path.c_str());
        // The info holds the path as given and the size, 5 for "12345".
        EXPECT_EQ(file->info->size, 5);
        char first = 0;
        // pread at offset 0 checks the descriptor reads this file without relying on its position.
        EXPECT_EQ(::pread(file->handle, &first, 1, 0), 1);
        EXPECT_EQ(first, '1');
        EXPECT_EQ(fsm_close(file), 1);
    }
    EXPECT_EQ(fsm_open(path.c_str(), 1), nullptr);
    EXPECT_EQ(fsm_open(scratch.root.c_str(), 0), nullptr);
    EXPECT_EQ(fsm_open((scratch.root / "missing").c_str(), 0), nullptr);
    std::string longName(300, 'n');
    // A 300-character name is refused because the path has no room to hold it.
    EXPECT_EQ(fsm_open(longName.c_str(), 0), nullptr) << "no room for the path";
    // ifs_isIFS answers 0 for this plain file.
    EXPECT_EQ(ifs_isIFS(path.c_str()), 0);
}

TEST(RemoteCache, TheCacheIsPrivateAndCleaningTakesOnlyItsOwnFiles)
{
    Scratch scratch;
    CacheHome home(scratch.root);
    char path[260] = {};
    // The path is XDG_CACHE_HOME followed by keplan/rfs.
    ASSERT_EQ(rfs_getDirectFilePath(path), 1);
    EXPECT_EQ(fs::path(path), scratch.root / "keplan" / "rfs");
    EXPECT_FALSE(fs::exists(path)) << "getting the path makes nothing";
    // rfs_init takes only the cache path; another folder such as /tmp answers 0.
    EXPECT_EQ(rfs_init("/tmp", 0), 0) << "only the cache itself";
    ASSERT_EQ(rfs_init(path, 0), 1);
    struct stat info;
    ASSERT_EQ(::stat(path, &info), 0);
    // The folder init creates is open to its owner only, mode 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    std::string outside = scratch.Write("keep.txt", "mine");
    std::ofstream(fs::path(path) / "copy.dwf") << "x";
    fs::create_directory(fs::path(path) / "sub");
    std::ofstream(fs::path(path) / "sub" / "inner") << "y";
    fs::create_symlink(outside, fs::path(path) / "link");
    // Cleaning removes top-level regular files only. The subfolder's contents and the link stay,
    // and the link's target keeps its text.
    ASSERT_EQ(rfs_clean(path), 1);
    EXPECT_FALSE(fs::exists(fs::path(path) / "copy.dwf"));
    EXPECT_TRUE(fs::exists(fs::path(path) / "sub" / "inner"));
    EXPECT_TRUE(fs::is_symlink(fs::path(path) / "link"));
    EXPECT_EQ(scratch.Read(outside), "mine");
    // A path that is not the cache is not cleaned.
    EXPECT_EQ(rfs_clean(outside.c_str()), 0);
    EXPECT_EQ(rfs_exit(), 1);
    EXPECT_EQ(rfs_exit(), 0) << "ended once";
}

TEST(RemoteCache, ALinkPlantedInTheCachesPlaceIsRefused)
{
    // The link is planted at either level of the cache path.
    for (const char* planted : {"keplan", "keplan/rfs"})
    {
        SCOPED_TRACE(planted);
        Scratch scratch;
        CacheHome home(scratch.root / "cache");
        fs::create_directories(scratch.root / "tmp");
        ScopedEnv temporary("TMPDIR", (scratch.root / "tmp").c_str());
        fs::create_directories(scratch.root / "cache" / "keplan");
        fs::create_directories(scratch.root / "elsewhere");
        std::string victim = scratch.Write("elsewhere/victim", "keep");
        // Clears whatever sits at the planted name, so the link can take its place there.
        fs::remove(scratch.root / "cache" / planted);
        // Either level then points into elsewhere, which holds a file that must survive.
        fs::create_directory_symlink(scratch.root / "elsewhere", scratch.root / "cache" / planted);
        char planned[260] = {};
        // The planned path is still named, but init and clean both refuse it.
        ASSERT_EQ(rfs_getDirectFilePath(planned), 1);
        EXPECT_EQ(rfs_init(planned, 0), 0);
        EXPECT_EQ(rfs_clean(planned), 0);
        // The private folder of the temporary directory stands in for it.
        char path[260] = {};
        ASSERT_EQ(rfs_makeDirectFilePath(path), 1);
        EXPECT_EQ(fs::path(path), scratch.root / "tmp" / ("keplan-" + std::to_string(::getuid())) / "rfs");
        // Even after the private folder is made, the planted path stays refused.
        EXPECT_EQ(rfs_init(planned, 0), 0);
        EXPECT_EQ(rfs_init(path, 0), 1);
        EXPECT_EQ(rfs_clean(path), 1);
        EXPECT_EQ(rfs_exit(), 1);
        EXPECT_EQ(scratch.Read(victim), "keep");
        // elsewhere still holds only the victim: nothing was written through the link.
        EXPECT_EQ(std::distance(fs::directory_iterator(scratch.root / "elsewhere"), fs::directory_iterator()),
                  1);
    }
}

// A user without a cache folder of their own (a home that is not there, or
// none named) still has a cache: a private folder in the temporary
// directory, which every later call names.
TEST(RemoteCache, WithoutACacheOfTheUsersOwnAPrivateTemporaryFolderStandsIn)
{
    Scratch scratch;
    fs::create_directories(scratch.root / "tmp");
    ::chmod((scratch.root / "tmp").c_str(), 01777);
    const fs::path expected = scratch.root / "tmp" / ("keplan-" + std::to_string(::getuid())) / "rfs";
    const std::string missing = (scratch.root / "nonexistent").string();
    const std::string file = scratch.Write("home-file", "not a folder");
    const struct
    {
        const char* what;
        const char* home; // null: unset
    } cases[] = {
        {"a home that is not there", missing.c_str()},
        {"a home that is a file", file.c_str()},
        {"an empty home", ""},
        {"a relative home", "home"},
        {"no home", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedEnv temporary("TMPDIR", (scratch.root / "tmp").c_str());
        // XDG_CACHE_HOME is unset in every case, so only HOME decides.
        ScopedEnv cache("XDG_CACHE_HOME", nullptr);
        ScopedEnv home("HOME", c.home);
        char path[260] = {};
        ASSERT_EQ(rfs_makeDirectFilePath(path), 1);
        EXPECT_EQ(fs::path(path), expected);
        struct stat info;
        // lstat keeps a link in the folder's place from passing as a directory. Both rfs and its
        // parent must be 0700.
        ASSERT_EQ(::lstat(path, &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_EQ(::lstat(expected.parent_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        char named[260] = {};
        // Once made, the private folder is also what rfs_getDirectFilePath names.
        ASSERT_EQ(rfs_getDirectFilePath(named), 1);
        EXPECT_STREQ(named, path);
        ASSERT_EQ(rfs_init(path, 0), 1);
        std::ofstream(fs::path(path) / "copy.dwf") << "x";
        EXPECT_EQ(rfs_clean(named), 1);
        EXPECT_FALSE(fs::exists(fs::path(path) / "copy.dwf"));
        EXPECT_EQ(rfs_exit(), 1);
        // The missing home is not created, and the file at the home's name keeps its text.
        EXPECT_FALSE(fs::exists(missing));
        EXPECT_EQ(scratch.Read(file), "not a folder");
    }

}

// A private folder of the temporary directory that is refused (one others
// may enter, a file at its name) is not used, nor touched: the cache lies
// in a folder the process makes for itself beside it, which every later
// call names, and which goes when the temporary directory is another.
TEST(RemoteCache, WhereThePrivateFolderIsRefusedTheProcessMakesAFolderOfItsOwn)
{
    Scratch scratch;
    const std::string name = "keplan-" + std::to_string(::getuid());
    for (const bool file : {false, true})
    {
        SCOPED_TRACE(file ? "a file" : "a folder others may enter");
        const fs::path temporary = scratch.root / (file ? "tmp-file" : "tmp-open");
        fs::create_directories(temporary);
        // The refused entry takes the private folder's name, keplan-<uid>.
        const fs::path refused = temporary / name;
        if (file)
        {
            std::ofstream(refused) << "planted";
        }
        else
        {
            // The folder is made, then opened to others with 0755, which is what gets it refused.
            fs::create_directory(refused);
            ::chmod(refused.c_str(), 0755);
        }
        ScopedEnv tmpdir("TMPDIR", temporary.c_str());
        ScopedEnv cache("XDG_CACHE_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        char path[260] = {};
        // The process's own folder lies beside the refused one, named keplan-<uid>- plus a suffix,
        // and holds rfs.
        ASSERT_EQ(rfs_makeDirectFilePath(path), 1);
        const fs::path own = path;
        EXPECT_EQ(own.filename(), "rfs");
        EXPECT_EQ(own.parent_path().parent_path(), temporary);
        EXPECT_EQ(own.parent_path().filename().string().rfind(name + "-", 0), 0u) << own;
        // Both the own folder and the rfs folder inside it must be real directories of mode 0700.
        for (const fs::path& folder : {own, own.parent_path()})
        {
            struct stat info;
            ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
        char named[260] = {};
        ASSERT_EQ(rfs_getDirectFilePath(named), 1);
        EXPECT_STREQ(named, path);
        char again[260] = {};
        // A second make names the same own folder, not a new one.
        ASSERT_EQ(rfs_makeDirectFilePath(again), 1);
        EXPECT_STREQ(again, path);
        ASSERT_EQ(rfs_init(path, 0), 1);
        std::ofstream(own / "copy.dwf") << "x";
        EXPECT_EQ(rfs_clean(named), 1);
        EXPECT_FALSE(fs::exists(own / "copy.dwf"));
        EXPECT_EQ(rfs_exit(), 1);
        // The refused entry is left as it was: the file keeps its text and the open folder stays
        // empty.
        if (file)
        {
            EXPECT_EQ(scratch.Read(refused.string()), "planted");
        }
        else
        {
            EXPECT_TRUE(fs::is_empty(refused));
        }

        // Another temporary directory, whose private folder is the user's.
        const fs::path usable = scratch.root / "tmp-usable";
        fs::create_directories(usable);
        ScopedEnv another("TMPDIR", usable.c_str());
        // With a usable TMPDIR the private folder is used, and the process's own folder from
        // before is removed.
        ASSERT_EQ(rfs_makeDirectFilePath(path), 1);
        EXPECT_EQ(fs::path(path), usable / name / "rfs");
        EXPECT_FALSE(fs::exists(own.parent_path())) << "the process's own folder went";
    }
}
