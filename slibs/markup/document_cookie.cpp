#include "document_cookie.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace
{

constexpr size_t blockSize = 512;

// One block of up to 512 bytes at the position; its whole little-endian
// words XORed together. A failed read adds nothing, as does a tail of fewer
// than four bytes.
uint32_t BlockWords(int descriptor)
{
    unsigned char block[blockSize];
    ssize_t got;
    do
        got = read(descriptor, block, sizeof block);
    while (got < 0 && errno == EINTR);
    uint32_t words = 0;
    for (ssize_t i = 0; i + 4 <= got; i += 4)
        words ^= static_cast<uint32_t>(block[i]) | static_cast<uint32_t>(block[i + 1]) << 8 |
                 static_cast<uint32_t>(block[i + 2]) << 16 | static_cast<uint32_t>(block[i + 3]) << 24;
    return words;
}

} // namespace

uint32_t CDocumentCookie::FromHandle(int handle)
{
    return FromFd(handle);
}

uint32_t CDocumentCookie::FromFd(int descriptor)
{
    struct stat status = {};
    const off_t size = fstat(descriptor, &status) == 0 ? status.st_size : 0;
    uint32_t value = static_cast<uint32_t>(size);
    if (lseek(descriptor, 0, SEEK_SET) == 0)
        value ^= BlockWords(descriptor);
    // The size was a signed 32-bit number when the first cookies were
    // written: a file of 2^31 bytes or more counted as short, and one
    // shorter than the window has no end window of its own.
    if (size >= static_cast<off_t>(blockSize) && size < (off_t{1} << 31) &&
        lseek(descriptor, -static_cast<off_t>(blockSize), SEEK_END) >= 0)
        value ^= BlockWords(descriptor);
    m_value = value < 2 ? 2 : value;
    return m_value;
}
