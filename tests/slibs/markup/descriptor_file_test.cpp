/*
 * Tests ReplaceDescriptorFile, which saves new bytes through an already open descriptor. In the
 * usual case the name gets a new file, and the descriptor then refers to it with the old mode,
 * owner, flags, offset, locks and extended attributes. Where the name cannot be replaced (a
 * deleted or renamed file, a folder at the scratch name, a bind or read-only mount, or a user who
 * cannot create the file), the bytes are written in place instead. A failed save leaves the old
 * file and the descriptor as they were. The fixture provides m_folder, removes it afterwards and
 * resets the writer hook. Checks that need root, another user or private mounts run in a child
 * process through InChild, and report back as a Findings text or a "skip:" string.
 */
#include "descriptor_file.h"

#include "child_process.h"
#include "markup_document_testing.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{

// The old bytes are longer than the new, so an in-place write that failed to shorten the file
// would leave a visible tail. The third string is the longest, so a second save must make the file
// grow.
const std::string oldBytes = "< the old bytes of the file, longer than the new ones >\n";
const std::string newBytes = "< the new bytes >\n";
const std::string longerBytes = "< the bytes of a second save, the longest of the three >\n";

struct stat Status(int fd)
{
    struct stat status = {};
    EXPECT_EQ(fstat(fd, &status), 0);
    return status;
}

// lstat reports the entry under the name itself rather than whatever it may point to.
struct stat Status(const std::string& path)
{
    struct stat status = {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

// Reads through the descriptor itself, so it shows the file the descriptor holds, which may differ
// from the one under the name.
std::string Read(int fd)
{
    std::string contents;
    EXPECT_TRUE(ReadDescriptorFile(fd, contents));
    return contents;
}

class DescriptorFile : public MarkupFolderTest
{
protected:
    DescriptorFile() : MarkupFolderTest("descriptor_file") {}
    ~DescriptorFile() override
    {
        // Resets the hook even when a test stopped early with FillingWriter still installed, so
        // later tests use the normal writer.
        SetDescriptorWriter(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // The names in the folder, sorted.
    std::vector<std::string> Names(const std::string& folder = {}) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? m_folder : folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// What a check in a child process found: empty when everything held.
class Findings
{
public:
    void Expect(bool holds, const std::string& what)
    {
        if (!holds)
            m_text += what + "; ";
    }
    std::string Text() const { return m_text; }

private:
    std::string m_text;
};

TEST_F(DescriptorFile, TheDescriptorNumberGoesOnAsItWasOnTheNewFile)
{
    struct Case
    {
        const char* name;
        mode_t mode;
        bool otherOwner; // the file belongs to another user (root only)
        off_t offset;
        int descriptorFlags;
        int statusFlags;
        // In the first case the write at offset 0 replaces the first byte. In the second, O_APPEND
        // sends the "#" to the end despite the lseek to 0, so it follows newBytes.
        std::string afterWrite; // the file after one byte written through the descriptor
    };
    const Case cases[] = {
        {"0600, offset 0", 0600, false, 0, FD_CLOEXEC, O_RDWR, "#" + newBytes.substr(1)},
        {"0644 of another, offset 3, appending", 0644, true, 3, 0, O_RDWR | O_APPEND | O_NONBLOCK,
         newBytes + "#"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Giving the file to another owner needs root; other users skip that case.
        if (test.otherOwner && geteuid() != 0)
            continue;
        const std::string path = File("saved.mrk", oldBytes);
        ASSERT_EQ(chmod(path.c_str(), test.mode), 0);
        if (test.otherOwner)
        {
            ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
        }
        const struct stat before = Status(path);
        const int fd = open(path.c_str(), test.statusFlags);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(lseek(fd, test.offset, SEEK_SET), test.offset);
        ASSERT_EQ(fcntl(fd, F_SETFD, test.descriptorFlags), 0);
        // Read back from fcntl rather than taken from the case, so the comparison after the save
        // uses exactly what the kernel reports.
        const int statusFlags = fcntl(fd, F_GETFL);

        ASSERT_TRUE(ReplaceDescriptorFile(fd, newBytes));
        EXPECT_EQ(Contents(path), newBytes);
        const struct stat after = Status(fd);
        const struct stat named = Status(path);
        // A new file, under the old name, the old one's mode and owner.
        EXPECT_NE(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_ino, named.st_ino);
        EXPECT_EQ(after.st_dev, named.st_dev);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(fcntl(fd, F_GETFL), statusFlags);
        EXPECT_EQ(fcntl(fd, F_GETFD), test.descriptorFlags);
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), test.offset);
        EXPECT_EQ(Read(fd), newBytes);
        // No scratch file may remain beside the saved one.
        EXPECT_EQ(Names(), std::vector<std::string>{"saved.mrk"});

        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        // A byte written through the descriptor must appear under the name, showing the descriptor
        // was moved to the new file.
        ASSERT_EQ(write(fd, "#", 1), 1);
        EXPECT_EQ(Contents(path), test.afterWrite);
        // And a second save through it.
        ASSERT_TRUE(ReplaceDescriptorFile(fd, longerBytes));
        EXPECT_EQ(Contents(path), longerBytes);
        EXPECT_EQ(Read(fd), longerBytes);
        EXPECT_EQ(Status(fd).st_ino, Status(path).st_ino);
        EXPECT_EQ(Status(path).st_mode, before.st_mode);
        close(fd);
    }
}

TEST_F(DescriptorFile, HardLinksKeepTheOldBytesAndExtendedAttributesGoWithTheNew)
{
    const std::string path = File("saved.mrk", oldBytes);
    const std::string link = m_folder + "/linked.mrk";
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    // Some file systems refuse user attributes. The link checks run anyway, and only the attribute
    // checks are skipped.
    const bool attributes = setxattr(path.c_str(), "user.reviewer", "ann", 3, 0) == 0;
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(ReplaceDescriptorFile(fd, newBytes));
    close(fd);
    EXPECT_EQ(Contents(path), newBytes);
    // The link keeps the old inode, so it keeps the old bytes, while the name gets a new file with
    // a link count of 1.
    EXPECT_EQ(Contents(link), oldBytes);
    EXPECT_EQ(Status(path).st_nlink, 1u);
    if (!attributes)
        GTEST_SKIP() << "no user attributes on the test folder's file system";
    char value[8] = {};
    EXPECT_EQ(getxattr(path.c_str(), "user.reviewer", value, sizeof value), 3);
    EXPECT_STREQ(value, "ann");
}

TEST_F(DescriptorFile, TheHoldersLocksAreTakenAgainOnTheNewFile)
{
    // How another open of the name finds the file: may it take a shared and
    // an exclusive flock, and which record is locked against it.
    struct Case
    {
        const char* name;
        std::function<bool(int)> take;
        bool sharedFree;
        bool exclusiveFree;
        // With -1 the probe must find no conflicting record; otherwise it must report exactly this
        // start and length.
        off_t recordStart; // -1: no record locked
        off_t recordLength;
    };
    // Builds a lock-taking function for one byte range. A length of 0 reaches to the end of the
    // file, so the probe reports 0 as well.
    const auto record = [](int command, short type, off_t start, off_t length)
    {
        return [=](int fd)
        {
            struct flock range = {};
            range.l_type = type;
            range.l_whence = SEEK_SET;
            range.l_start = start;
            range.l_len = length;
            return fcntl(fd, command, &range) == 0;
        };
    };
    const Case cases[] = {
        {"none", [](int) { return true; }, true, true, -1, 0},
        {"shared flock", [](int fd) { return flock(fd, LOCK_SH) == 0; }, true, false, -1, 0},
        {"exclusive flock", [](int fd) { return flock(fd, LOCK_EX) == 0; }, false, false, -1, 0},
        {"record of the open file", record(F_OFD_SETLK, F_WRLCK, 4, 6), true, true, 4, 6},
        {"record of the process to the end", record(F_SETLK, F_RDLCK, 2, 0), true, true, 2, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::string path = File("locked.mrk", oldBytes);
        const int fd = open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(test.take(fd));
        const ino_t before = Status(fd).st_ino;
        ASSERT_TRUE(ReplaceDescriptorFile(fd, newBytes));
        ASSERT_NE(Status(fd).st_ino, before);

        // Opened by name after the save, so it refers to the new file; a lock found here must have
        // been taken again there.
        const int other = open(path.c_str(), O_RDWR);
        ASSERT_GE(other, 0);
        // LOCK_NB makes a conflict fail at once instead of blocking the test. Each successful lock
        // is released before the next probe.
        const bool sharedFree = flock(other, LOCK_SH | LOCK_NB) == 0;
        flock(other, LOCK_UN);
        EXPECT_EQ(sharedFree, test.sharedFree);
        const bool exclusiveFree = flock(other, LOCK_EX | LOCK_NB) == 0;
        flock(other, LOCK_UN);
        EXPECT_EQ(exclusiveFree, test.exclusiveFree);
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        // An open-file-description probe also sees record locks of this same process. A plain
        // F_GETLK would ignore the process's own lock in the "to the end" case.
        ASSERT_EQ(fcntl(other, F_OFD_GETLK, &probe), 0);
        if (test.recordStart < 0)
            EXPECT_EQ(probe.l_type, F_UNLCK);
        else
        {
            EXPECT_NE(probe.l_type, F_UNLCK);
            EXPECT_EQ(probe.l_start, test.recordStart);
            EXPECT_EQ(probe.l_len, test.recordLength);
        }
        close(other);
        close(fd);
    }
}

// Writes a few bytes, then finds the disk full.
int g_writesBeforeFull = 0;
// Each call writes at most 4 bytes, so a save needs several calls. With 2, two partial writes
// succeed and the third fails with ENOSPC.
ssize_t FillingWriter(int fd, const void* bytes, size_t count, off_t offset)
{
    if (g_writesBeforeFull-- <= 0)
    {
        errno = ENOSPC;
        return -1;
    }
    return pwrite(fd, bytes, std::min<size_t>(count, 4), offset);
}

TEST_F(DescriptorFile, AFailedSaveLeavesTheOldFileAndTheDescriptor)
{
    // With 0 the first write fails; with 2 the failure comes after some bytes were already
    // written.
    for (const int writes : {0, 2})
    {
        SCOPED_TRACE(writes);
        const std::string path = File("full.mrk", oldBytes);
        const int fd = open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(lseek(fd, 5, SEEK_SET), 5);
        const struct stat before = Status(fd);
        g_writesBeforeFull = writes;
        SetDescriptorWriter(FillingWriter);
        EXPECT_FALSE(ReplaceDescriptorFile(fd, newBytes));
        // Reset before the checks, so the retry at the end of each pass uses the real writer.
        SetDescriptorWriter(nullptr);
        EXPECT_EQ(Contents(path), oldBytes);
        EXPECT_EQ(Status(fd).st_ino, before.st_ino);
        EXPECT_EQ(Status(path).st_ino, before.st_ino);
        // The offset set to 5 before the save must survive the failure.
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 5);
        EXPECT_EQ(Names(), std::vector<std::string>{"full.mrk"});
        // After a failure the same descriptor must still save normally.
        EXPECT_TRUE(ReplaceDescriptorFile(fd, newBytes));
        EXPECT_EQ(Read(fd), newBytes);
        close(fd);
    }
    // A descriptor that may only read saves nothing.
    const std::string path = File("read.mrk", oldBytes);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(ReplaceDescriptorFile(fd, newBytes));
    close(fd);
    EXPECT_EQ(Contents(path), oldBytes);
    // The file left by the loop is still there, and no scratch file has been added.
    EXPECT_EQ(Names(), (std::vector<std::string>{"full.mrk", "read.mrk"}));
}

TEST_F(DescriptorFile, TheNextSaveClearsWhatAKilledOneLeft)
{
    // What lies under the scratch name, and what the save does with it.
    enum class Leftover
    {
        File,       // left by a killed save: removed
        LockedFile, // a save under way: this one fails
        Folder,     // not a save's: the file is saved in place
    };
    for (const Leftover leftover : {Leftover::File, Leftover::LockedFile, Leftover::Folder})
    {
        SCOPED_TRACE(static_cast<int>(leftover));
        const std::string path = File("left.mrk", oldBytes);
        // The save works under this dot-prefixed scratch name next to the file.
        const std::string scratch = m_folder + "/.left.mrk.saving";
        int locker = -1;
        if (leftover == Leftover::Folder)
        {
            ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
        }
        else
        {
            File(".left.mrk.saving", "half of a save");
            // Kept open so the LockedFile case can hold an exclusive flock on the scratch file
            // during the save.
            locker = open(scratch.c_str(), O_RDONLY);
            ASSERT_GE(locker, 0);
            if (leftover == Leftover::LockedFile)
            {
                ASSERT_EQ(flock(locker, LOCK_EX), 0);
            }
        }
        const int fd = open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        const ino_t before = Status(fd).st_ino;
        const bool saved = ReplaceDescriptorFile(fd, newBytes);
        switch (leftover)
        {
            case Leftover::File:
                EXPECT_TRUE(saved);
                EXPECT_NE(Status(fd).st_ino, before);
                EXPECT_EQ(Names(), std::vector<std::string>{"left.mrk"});
                break;
            case Leftover::LockedFile:
                EXPECT_FALSE(saved);
                EXPECT_EQ(Contents(scratch), "half of a save");
                break;
            case Leftover::Folder:
                EXPECT_TRUE(saved);
                EXPECT_EQ(Status(fd).st_ino, before);
                // A folder at the scratch name is left untouched, and the file keeps its inode
                // because it was written in place.
                EXPECT_TRUE(S_ISDIR(Status(scratch).st_mode));
                break;
        }
        EXPECT_EQ(Contents(path), saved ? newBytes : oldBytes);
        EXPECT_EQ(Read(fd), saved ? newBytes : oldBytes);
        close(fd);
        if (locker >= 0)
            close(locker);
        // Cleared so the next pass can create its own leftover; a missing path is no error here.
        std::filesystem::remove_all(scratch);
    }
}

TEST_F(DescriptorFile, WithNoNameToRenameOverTheFileIsWrittenInPlace)
{
    // A deleted file: saved, as before, into the file the descriptor holds.
    const std::string path = File("deleted.mrk", oldBytes);
    int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const ino_t before = Status(fd).st_ino;
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_TRUE(ReplaceDescriptorFile(fd, newBytes));
    EXPECT_EQ(Status(fd).st_ino, before);
    EXPECT_EQ(Read(fd), newBytes);
    // Nothing is created under the old name or a scratch name.
    EXPECT_TRUE(Names().empty());
    close(fd);

    // A file renamed since it was opened: its path names nothing.
    File("moved.mrk", oldBytes);
    fd = open((m_folder + "/moved.mrk").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(rename((m_folder + "/moved.mrk").c_str(), (m_folder + "/there.mrk").c_str()), 0);
    // The old path names nothing, so the bytes go into the file the descriptor holds, now found
    // under the new name.
    EXPECT_TRUE(ReplaceDescriptorFile(fd, newBytes));
    close(fd);
    EXPECT_EQ(Contents(m_folder + "/there.mrk"), newBytes);
    EXPECT_EQ(Names(), std::vector<std::string>{"there.mrk"});

    // A pipe cannot be rewritten in place either.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A pipe can neither be renamed over nor rewritten, so the save reports failure.
    EXPECT_FALSE(ReplaceDescriptorFile(ends[1], newBytes));
    close(ends[0]);
    close(ends[1]);
}

TEST_F(DescriptorFile, AnotherUserSavesInPlaceWhereTheNewFileCannotBeMade)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    // The folder and its file, their owners and modes, and the road taken.
    struct Case
    {
        const char* name;
        uid_t folderOwner;
        mode_t folderMode;
        uid_t fileOwner;
        bool renamed;
    };
    const Case cases[] = {
        {"the user's file in the user's folder", kNobody, 0755, kNobody, true},
        {"a folder the user may not write in", 0, 0755, kNobody, false},
        {"a file of an owner the user cannot give", kNobody, 0755, 0, false},
    };
    // Lets the other user enter the test folder to reach each case's subfolder.
    ASSERT_EQ(chmod(m_folder.c_str(), 0755), 0);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case gets a subfolder named after its index in cases: 0, 1 and 2.
        const std::string folder = m_folder + "/" + std::to_string(&test - cases);
        ASSERT_EQ(mkdir(folder.c_str(), test.folderMode), 0);
        ASSERT_EQ(chown(folder.c_str(), test.folderOwner, test.folderOwner), 0);
        const std::string path = File(std::to_string(&test - cases) + "/user.mrk", oldBytes);
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        ASSERT_EQ(chown(path.c_str(), test.fileOwner, test.fileOwner), 0);
        // The child changes its user, and the parent keeps root to read and clean up afterwards.
        const std::string found = InChild(
            [&]
            {
                if (!BecomeNobody())
                    return std::string("skip: the user cannot be changed");
                if (access(folder.c_str(), R_OK | X_OK) != 0)
                    return std::string("skip: the test folder is closed to other users");
                Findings findings;
                const int fd = open(path.c_str(), O_RDWR);
                struct stat before = {};
                struct stat after = {};
                findings.Expect(fd >= 0 && fstat(fd, &before) == 0, "open");
                findings.Expect(ReplaceDescriptorFile(fd, newBytes), "saved");
                // The inode changes exactly when the case expects the rename; otherwise the file
                // must have been written in place.
                findings.Expect(stat(path.c_str(), &after) == 0 &&
                                    (after.st_ino != before.st_ino) == test.renamed,
                                "the road");
                // The owner must stay as it was on both roads, including where the user could not
                // give a new file that owner.
                findings.Expect(after.st_uid == test.fileOwner, "the owner");
                findings.Expect(Read(fd) == newBytes, "the descriptor's bytes");
                return findings.Text();
            });
        if (IsSkip(found))
            GTEST_SKIP() << found;
        EXPECT_EQ(found, "");
        EXPECT_EQ(Contents(path), newBytes);
        EXPECT_EQ(Names(folder), std::vector<std::string>{"user.mrk"});
    }
}

TEST_F(DescriptorFile, MountsTheRenameCannotCross)
{
    // A read-only bind of the folder, a file mounted over its name: saved
    // in place. A full file system: nothing saved.
    struct Case
    {
        const char* name;
        std::function<bool(const std::string& folder)> mountOver;
        // For the read-only bind, the descriptor must be opened with write access before the
        // remount. In the covered case it is opened after the mount, so it refers to the cover
        // file.
        bool openedBefore; // the descriptor was opened before the mount
        bool saved;
    };
    const Case cases[] = {
        {"read-only bind of the folder",
         [](const std::string& folder)
         {
             // A bind is made read-only only by a second, remount step.
             return mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                    mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
         },
         true, true},
        {"a file mounted over the name",
         [](const std::string& folder)
         {
             const std::string cover = folder + "/cover.mrk";
             return std::filesystem::copy_file(folder + "/mounted.mrk", cover) &&
                    mount(cover.c_str(), (folder + "/mounted.mrk").c_str(), nullptr, MS_BIND, nullptr) == 0;
         },
         false, true},
        {"a full file system",
         [](const std::string& folder)
         {
             // The 8k size leaves far less room than the document, so the save must fail. The file
             // is then written again inside the new mount, because the mount hides the old one.
             if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=8k") != 0)
                 return false;
             std::ofstream(folder + "/mounted.mrk", std::ios::binary) << oldBytes;
             return true;
         },
         false, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::string folder = m_folder + "/mount";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        File("mount/mounted.mrk", oldBytes);
        // A document larger than the full file system's room.
        const std::string document = newBytes + std::string(64 * 1024, 'x');
        const std::string found = InChild(
            [&]
            {
                // The mounts are made only inside the child, after OwnMounts has succeeded.
                if (!OwnMounts())
                    return std::string("skip: no mount namespace here");
                const std::string path = folder + "/mounted.mrk";
                int fd = test.openedBefore ? open(path.c_str(), O_RDWR) : -1;
                if (!test.mountOver(folder))
                    return std::string("skip: the mount was refused");
                if (!test.openedBefore)
                    fd = open(path.c_str(), O_RDWR);
                Findings findings;
                struct stat before = {};
                struct stat after = {};
                findings.Expect(fd >= 0 && fstat(fd, &before) == 0, "open");
                findings.Expect(ReplaceDescriptorFile(fd, document) == test.saved, "the result");
                // In every case the descriptor keeps its inode: the saves happen in place, and the
                // failed one changes nothing.
                findings.Expect(fstat(fd, &after) == 0 && after.st_ino == before.st_ino,
                                "the descriptor's file");
                findings.Expect(Read(fd) == (test.saved ? document : oldBytes), "the descriptor's bytes");
                findings.Expect(Contents(path) == (test.saved ? document : oldBytes),
                                "the named file's bytes");
                for (const auto& entry : std::filesystem::directory_iterator(folder))
                    findings.Expect(entry.path().filename().string()[0] != '.', "a scratch file left");
                return findings.Text();
            });
        // Removed on each pass, because the mkdir at the start of the next pass must succeed.
        std::filesystem::remove_all(folder);
        if (IsSkip(found))
            GTEST_SKIP() << found;
        EXPECT_EQ(found, "");
    }
}

} // namespace
