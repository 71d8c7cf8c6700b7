/*
 * Tests thin wrappers that open, check and copy file names through the file layer. Each call is
 * recorded by CallsOf, so a test can check that the layer is asked once through ifs_isIFS before
 * the open. The wrappers refuse names too long for a path rather than cutting them, and
 * CopyResolvedName refuses a name that does not fit its buffer.
 */
#include "fileresolve.h"

#include <crvfile.h>
#include <kernel_standin.h>

#include "kernel_calls_testing.h"
#include "scratch_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

TEST(ResolveFileName, AsksTheFileLayerAndLeavesTheNameAlone)
{
    char name[] = "c:\\plans\\sheet.dwf";
    int result = -1;
    // CallsOf records every kernel or file-layer call made while the lambda runs.
    auto calls = CallsOf([&] { result = ResolveFileName(name); });
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(name, "c:\\plans\\sheet.dwf");
    ASSERT_EQ(calls.size(), 1u);
    // rfind at position 0 tests for a prefix, so only the function name is checked, not its
    // arguments.
    EXPECT_EQ(calls[0].rfind("ifs_isIFS(", 0), 0u) << calls[0];
}

TEST(OpenManagedFile, OpensUntranslatedThroughTheFileLayer)
{
    ScratchDirectory scratch;
    std::string path = scratch.File("doc.ktd", "data");
    FsmFile* file = nullptr;
    auto calls = CallsOf([&] { file = OpenManagedFile(path.c_str()); });
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->info->path, path.c_str());
    fsm_close(file);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rfind("ifs_isIFS(", 0), 0u);
    // The name reaches fsm_open unchanged, after one ifs_isIFS call.
    EXPECT_EQ(calls[1], "fsm_open(\"" + path + "\", 32768)");
    EXPECT_EQ(OpenManagedFile((scratch.root / "missing").c_str()), nullptr);
}

TEST(OpenResolvedStream, OpensWithTheGivenMode)
{
    ScratchDirectory scratch;
    std::string path = scratch.File("a.mrk", "abc");
    FssStream* stream = OpenResolvedStream(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::getc(stream->file), 'a');
    fss_fclose(stream);
    EXPECT_EQ(OpenResolvedStream((scratch.root / "none.mrk").c_str(), "r"), nullptr);
}

TEST(FileResolverWrappers, RefuseNamesTooLongForAPath)
{
    ScratchDirectory scratch;
    // A long name whose first 259 characters name an existing directory:
    // cutting it would answer for that directory instead.
    std::string longName = scratch.root.string() + std::string(300, '/') + "missing";
    ASSERT_GT(longName.size(), 259u);
    std::string cut = longName.substr(0, 259);
    ASSERT_EQ(access(cut.c_str(), 0), 0) << "the cut name names the directory";
    errno = 0;
    // The wrapper fails with ENAMETOOLONG instead of passing on a truncated name.
    EXPECT_EQ(CheckFileAccess(longName.c_str(), 0), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(OpenManagedFile(longName.c_str()), nullptr);
    EXPECT_EQ(OpenResolvedStream(longName.c_str(), "r"), nullptr);
}

TEST(CheckFileAccess, AnswersForTheNamedFile)
{
    ScratchDirectory scratch;
    std::string path = scratch.File("x", "1");
    EXPECT_EQ(CheckFileAccess(path.c_str(), 0), 0);
    EXPECT_EQ(CheckFileAccess((scratch.root / "y").c_str(), 0), -1);
}

TEST(CopyResolvedName, CopiesWhatFitsAndRefusesTheRest)
{
    char out[16];
    // The name has 10 characters plus its terminator, which fits in 16 bytes.
    EXPECT_EQ(CopyResolvedName("c:\\a\\b.dwg", out, sizeof out), 1);
    EXPECT_STREQ(out, "c:\\a\\b.dwg");
    struct
    {
        char out[8];
        char guard[8];
    } g;
    std::memset(&g, 'G', sizeof g);
    // Eleven bytes do not fit in eight: the copy answers 0, leaves an empty string and writes
    // nothing into the guard.
    EXPECT_EQ(CopyResolvedName("c:\\a\\b.dwg", g.out, sizeof g.out), 0);
    EXPECT_STREQ(g.out, "");
    EXPECT_EQ(std::string(g.guard, 8), std::string(8, 'G'));
}

} // namespace
