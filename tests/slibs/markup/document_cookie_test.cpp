#include "document_cookie.h"

#include "crvfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

class DocumentCookie : public testing::Test
{
protected:
    DocumentCookie()
        : m_directory(fs::temp_directory_path() / ("keplan-cookie-" + std::to_string(getpid()) + "-" +
                                                   testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        fs::create_directories(m_directory);
    }
    ~DocumentCookie() override { fs::remove_all(m_directory); }

    std::string WriteFile(const std::string& name, const std::string& bytes) const
    {
        const fs::path path = m_directory / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // The cookie through a descriptor of our own, then through the handle
    // the outside file layer opens; both must agree.
    static uint32_t Cookie(const std::string& path)
    {
        const int descriptor = open(path.c_str(), O_RDONLY);
        EXPECT_GE(descriptor, 0);
        CDocumentCookie byFd;
        const uint32_t value = byFd.FromFd(descriptor);
        close(descriptor);
        EXPECT_EQ(byFd.Value(), value);

        FsmFile* file = fsm_open(path.c_str(), FSM_UNTRANSLATED);
        EXPECT_NE(file, nullptr);
        if (file == nullptr)
            return value;
        CDocumentCookie byHandle;
        EXPECT_EQ(byHandle.FromHandle(file->handle), value) << path;
        fsm_close(file);
        return value;
    }

    fs::path m_directory;
};

// Every whole little-endian word of the bytes XORed together.
uint32_t Words(const std::string& bytes)
{
    uint32_t words = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        words ^= uint32_t(uint8_t(bytes[i])) | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                 uint32_t(uint8_t(bytes[i + 2])) << 16 | uint32_t(uint8_t(bytes[i + 3])) << 24;
    return words;
}

// Bytes that differ from word to word.
std::string Pattern(size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 37 + size_t(seed) * 11 + i / 7) & 0xff);
    return bytes;
}

TEST_F(DocumentCookie, FixedFiles)
{
    const std::string fivePattern = Pattern(512, 1);
    const std::string threeHundred = Pattern(300, 2);
    const std::string thousand = Pattern(1000, 3);
    struct Case
    {
        const char* name;
        std::string bytes;
        uint32_t cookie;
    };
    const Case cases[] = {
        {"empty", "", 2},
        {"abc", "abc", 3},
        {"abcd", "abcd", 0x64636265},
        // 4 XOR 5 is 1, which a computed cookie never is.
        {"five", std::string("\x05\x00\x00\x00", 4), 2},
        // The same 128 words XORed in twice.
        {"512", fivePattern, 512},
        // The end window of a file shorter than 512 bytes adds nothing.
        {"300", threeHundred, 300 ^ Words(threeHundred)},
        {"1000", thousand, 1000 ^ Words(thousand.substr(0, 512)) ^ Words(thousand.substr(488))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cookie(WriteFile(c.name, c.bytes)), c.cookie) << c.name;
}

TEST_F(DocumentCookie, FileOfTwoGigabytesUsesItsFirstBlockOnly)
{
    // Sparse: zeros up to the last block, which is not.
    const std::string path = WriteFile("large", "");
    const int descriptor = open(path.c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    const off_t size = off_t{1} << 31;
    ASSERT_EQ(ftruncate(descriptor, size), 0);
    const std::string tail = Pattern(512, 4);
    ASSERT_NE(Words(tail), 0u);
    ASSERT_EQ(pwrite(descriptor, tail.data(), tail.size(), size - 512), 512);
    close(descriptor);

    EXPECT_EQ(Cookie(path), 0x80000000u);
}

TEST_F(DocumentCookie, NeverComputedUntilAFileIsRead)
{
    EXPECT_EQ(CDocumentCookie().Value(), CDocumentCookie::kNeverComputed);
    // A descriptor that is not open reads nothing.
    CDocumentCookie cookie;
    EXPECT_EQ(cookie.FromFd(-1), 2u);
}

} // namespace
