// GetFileVersionInfoSizeA, GetFileVersionInfoA and VerQueryValueA.
//
// A module states its version in a section of its file
// (STANDIN_VERSION_INFO), found through the file's section headers, so that
// the version of a library can be read without loading it.
//
// The block handed out: a header ("KVERSION", total size, entry count),
// then one entry a value (offsets of the NUL-terminated path and of the
// value, and the length VerQueryValueA answers), then the texts.

#include "kernel_p.h"
#include "version_p.h"
#include "winerror.h"
#include "winver.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace win32version
{

namespace
{

const char kMagic[8] = {'K', 'V', 'E', 'R', 'S', 'I', 'O', 'N'};
const char kTranslation[] = "\\varfileinfo\\translation";

// Sits at offset 0 of the block. size counts the whole block, including texts and padding, and
// count counts the entries that follow it directly.
struct BlockHeader
{
    char magic[8];
    DWORD size;
    DWORD count;
};

// path and value are offsets from the start of the block, and each begins on a 4-byte boundary.
struct BlockEntry
{
    DWORD path;
    DWORD value;
    DWORD length; // bytes of a translation, characters and terminator of a string
};

// The section headers' table; at most this many entries.
const uint64_t kMaxSections = 1u << 16;

// Tests whether [offset, offset + size) lies inside the file without computing offset + size, so a
// huge size cannot wrap. Example: offset 90, size 20 and fileSize 100 give 20 > 10, so the answer
// is false.
bool InFile(uint64_t offset, uint64_t size, uint64_t fileSize)
{
    return offset <= fileSize && size <= fileSize - offset;
}

// Fails for a section with no file contents, one longer than limit, or one reaching past the end
// of the file. On success bytes holds exactly sh_size bytes.
bool ReadSection(uint64_t fileSize, const ReadAt& read, const Elf64_Shdr& section, uint64_t limit,
                 std::string& bytes)
{
    if (section.sh_type == SHT_NOBITS || section.sh_size > limit ||
        !InFile(section.sh_offset, section.sh_size, fileSize))
    {
        return false;
    }
    bytes.resize(section.sh_size);
    return read(section.sh_offset, bytes.data(), bytes.size());
}

// OR-ing 0x20 maps 'A' to 'F' onto 'a' to 'f', so digits of either case are accepted. Any other
// character gives -1.
int Hex(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Accepts groups of exactly four hex digits separated by spaces or commas. Example: "0409,04B0"
// yields 0x0409 at i=4, skips the comma, then yields 0x04b0 at i=9. "409" fails because i + 4
// exceeds the length.
bool ParseTranslation(const std::string& value, std::vector<WORD>& words)
{
    size_t i = 0;
    while (i < value.size())
    {
        if (value[i] == ' ' || value[i] == ',')
        {
            ++i;
            continue;
        }
        if (i + 4 > value.size())
        {
            return false;
        }
        unsigned word = 0;
        for (size_t k = 0; k < 4; ++k)
        {
            int digit = Hex(value[i + k]);
            if (digit < 0)
            {
                return false;
            }
            word = word * 16 + static_cast<unsigned>(digit);
        }
        words.push_back(static_cast<WORD>(word));
        i += 4;
        // A character right after a group must be a separator, so "04090" is rejected rather than
        // split.
        if (i < value.size() && value[i] != ' ' && value[i] != ',')
        {
            return false;
        }
    }
    // Words must come in pairs, and an empty value fails.
    return !words.empty() && words.size() % 2 == 0;
}

// Pads with zeros to the next multiple of 4, which keeps the next path or value offset aligned.
void Align(std::vector<BYTE>& block)
{
    while (block.size() % 4 != 0)
    {
        block.push_back(0);
    }
}

} // namespace

// Accepts only 64-bit little-endian ELF. It reads the header, the section header table and the
// name table, then the first section named kSectionName. text gets that section's bytes up to the
// first NUL.
SectionResult FindVersionText(uint64_t fileSize, const ReadAt& read, std::string& text)
{
    Elf64_Ehdr header;
    if (fileSize < sizeof(header) || !read(0, &header, sizeof(header)) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB)
    {
        return SectionResult::NotElf;
    }
    if (header.e_shoff == 0)
    {
        return SectionResult::NoSection;
    }
    if (header.e_shentsize != sizeof(Elf64_Shdr) || !InFile(header.e_shoff, sizeof(Elf64_Shdr), fileSize))
    {
        return SectionResult::NotElf;
    }
    uint64_t count = header.e_shnum;
    uint64_t names = header.e_shstrndx;
    if (count == 0 || names == SHN_XINDEX)
    {
        // Past 0xff00 sections the real numbers stand in the first header.
        Elf64_Shdr first;
        if (!read(header.e_shoff, &first, sizeof(first)))
        {
            return SectionResult::NotElf;
        }
        // If the count is still 0 afterwards, the file fails at names >= count below.
        count = count == 0 ? first.sh_size : count;
        names = names == SHN_XINDEX ? first.sh_link : names;
    }
    // count is capped first, so count * sizeof(Elf64_Shdr) cannot overflow before InFile checks
    // it. names must index an entry that was actually read.
    if (count > kMaxSections || names >= count || !InFile(header.e_shoff, count * sizeof(Elf64_Shdr), fileSize))
    {
        return SectionResult::NotElf;
    }
    std::vector<Elf64_Shdr> sections(count);
    if (!read(header.e_shoff, sections.data(), count * sizeof(Elf64_Shdr)))
    {
        return SectionResult::NotElf;
    }
    std::string nameTable;
    if (!ReadSection(fileSize, read, sections[names], 16u << 20, nameTable))
    {
        return SectionResult::NotElf;
    }
    for (const Elf64_Shdr& section : sections)
    {
        // A name offset outside the table skips the section rather than failing the file.
        if (section.sh_name >= nameTable.size())
        {
            continue;
        }
        const char* name = nameTable.data() + section.sh_name;
        size_t available = nameTable.size() - section.sh_name;
        // A name with no NUL before the end of the table is skipped, so strcmp stays inside
        // nameTable.
        if (strnlen(name, available) == available || std::strcmp(name, kSectionName) != 0)
        {
            continue;
        }
        std::string bytes;
        // Only the first matching section is used. If it is oversized or lies outside the file,
        // the whole file fails and later sections are not tried.
        if (!ReadSection(fileSize, read, section, kMaxTextBytes, bytes))
        {
            return SectionResult::NotElf;
        }
        text = bytes.substr(0, bytes.find('\0'));
        return SectionResult::Found;
    }
    return SectionResult::NoSection;
}

// Each non-empty line must be "\path=value". Paths are lowered so that lookups ignore case, while
// values keep their case. On any failure block is left untouched, because it is assigned only
// after parsing. Example with 4-byte DWORDs, one line "\a=b": the text starts at 28, the path at
// 28 is padded to 32, and the value "b" at 32 has length 2, giving a block size of 36.
bool BuildBlock(const std::string& text, std::vector<BYTE>& block)
{
    struct Item
    {
        std::string path;
        std::string value;
        std::vector<WORD> translation;
    };
    std::vector<Item> items;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        // A last line without a trailing newline is still read.
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        if (line.empty())
        {
            continue;
        }
        size_t equals = line.find('=');
        // The count is checked before adding, so at most kMaxEntries items are kept.
        if (line[0] != '\\' || equals == std::string::npos || items.size() >= kMaxEntries)
        {
            return false;
        }
        Item item;
        item.path = win32kernel::Lower(line.substr(0, equals));
        item.value = line.substr(equals + 1);
        // Duplicate paths are all stored, and VerQueryValueA returns the first one.
        if (item.path == kTranslation && !ParseTranslation(item.value, item.translation))
        {
            return false;
        }
        items.push_back(std::move(item));
    }
    // Zeroed room for the header and entry table is reserved up front so text offsets are known as
    // texts are appended. Both are written at the end.
    block.assign(sizeof(BlockHeader) + items.size() * sizeof(BlockEntry), 0);
    std::vector<BlockEntry> entries;
    for (const Item& item : items)
    {
        BlockEntry entry;
        entry.path = static_cast<DWORD>(block.size());
        block.insert(block.end(), item.path.begin(), item.path.end());
        block.push_back(0);
        Align(block);
        entry.value = static_cast<DWORD>(block.size());
        if (item.path == kTranslation)
        {
            // The words are copied as raw bytes in memory order. Two words give a length of 4.
            const BYTE* words = reinterpret_cast<const BYTE*>(item.translation.data());
            block.insert(block.end(), words, words + item.translation.size() * sizeof(WORD));
            entry.length = static_cast<DWORD>(item.translation.size() * sizeof(WORD));
        }
        else
        {
            block.insert(block.end(), item.value.begin(), item.value.end());
            block.push_back(0);
            // The length includes the terminator, so "1.0" gives 4.
            entry.length = static_cast<DWORD>(item.value.size() + 1);
        }
        Align(block);
        entries.push_back(entry);
    }
    BlockHeader header;
    std::memcpy(header.magic, kMagic, sizeof(kMagic));
    header.size = static_cast<DWORD>(block.size());
    header.count = static_cast<DWORD>(entries.size());
    std::memcpy(block.data(), &header, sizeof(header));
    if (!entries.empty())
    {
        std::memcpy(block.data() + sizeof(header), entries.data(), entries.size() * sizeof(BlockEntry));
    }
    return true;
}

} // namespace win32version

using namespace win32version;

namespace
{

// The block of a file; 0 with the last error set when there is none.
bool BlockOf(LPCSTR fileName, std::vector<BYTE>& block)
{
    // A null or empty name fails with ERROR_INVALID_PARAMETER.
    if (fileName == nullptr || *fileName == '\0')
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string path = fileName;
    // A name containing '/' is opened as given. path is cleared before the search, so a name found
    // in no directory fails as not found.
    if (path.find('/') == std::string::npos)
    {
        // A bare name is sought as LoadLibraryA seeks a library file.
        std::string file = win32kernel::LibraryFileName(path);
        path.clear();
        for (const std::string& directory : win32kernel::StandardSearchDirectories())
        {
            if (win32kernel::IsFile(directory + file))
            {
                path = directory + file;
                break;
            }
        }
    }
    int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    // A directory or other non-regular file is reported the same way as a missing file.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        if (fd >= 0)
        {
            close(fd);
        }
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    auto read = [fd](uint64_t offset, void* out, size_t count) {
        return win32kernel::ReadFileAt(fd, offset, out, count);
    };
    std::string text;
    SectionResult result = FindVersionText(static_cast<uint64_t>(info.st_size), read, text);
    // The lambda captures fd, so it must not be called after this close.
    close(fd);
    if (result != SectionResult::Found)
    {
        SetLastError(result == SectionResult::NotElf ? ERROR_BAD_FORMAT : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    if (!BuildBlock(text, block))
    {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

} // namespace

// The whole block is built just to report its size. 0 means failure with the last error set by
// BlockOf. handle is zeroed whenever it is non-null.
DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle)
{
    if (handle != nullptr)
    {
        *handle = 0;
    }
    std::vector<BYTE> block;
    return BlockOf(fileName, block) ? static_cast<DWORD>(block.size()) : 0;
}

// The second argument is ignored. The file is read anew, so a size from an earlier
// GetFileVersionInfoSizeA call fits only if the file has not grown its version text since.
BOOL WINAPI GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD size, LPVOID data)
{
    std::vector<BYTE> block;
    if (data == nullptr || !BlockOf(fileName, block))
    {
        if (data == nullptr)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
        }
        return FALSE;
    }
    if (size < block.size())
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, block.data(), block.size());
    return TRUE;
}

// Finds subBlock by exact, case-insensitive path. buffer points into the caller's block, not a
// copy. Failure does not set the last error.
BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length)
{
    if (block == nullptr || subBlock == nullptr || buffer == nullptr)
    {
        return FALSE;
    }
    const BYTE* bytes = static_cast<const BYTE*>(block);
    BlockHeader header;
    std::memcpy(&header, bytes, sizeof(header));
    // Limits count so the entry table fits within size. Example: size 36 allows (36 - 16) / 12 = 1
    // entry.
    if (std::memcmp(header.magic, kMagic, sizeof(kMagic)) != 0 || header.size < sizeof(header) ||
        header.count > (header.size - sizeof(header)) / sizeof(BlockEntry))
    {
        return FALSE;
    }
    std::string wanted = win32kernel::Lower(subBlock);
    for (DWORD i = 0; i < header.count; ++i)
    {
        BlockEntry entry;
        std::memcpy(&entry, bytes + sizeof(header) + i * sizeof(BlockEntry), sizeof(entry));
        // A bad entry fails the whole query, even if a later entry would match.
        if (entry.path >= header.size || entry.value > header.size || entry.length > header.size - entry.value)
        {
            return FALSE;
        }
        const char* path = reinterpret_cast<const char*>(bytes + entry.path);
        size_t pathLength = strnlen(path, header.size - entry.path);
        // The compare is equal only when wanted and the stored path are identical, so
        // "\stringfileinfo" does not match a longer path.
        if (pathLength == header.size - entry.path || wanted.compare(0, std::string::npos, path, pathLength) != 0)
        {
            continue;
        }
        *buffer = const_cast<BYTE*>(bytes + entry.value);
        if (length != nullptr)
        {
            *length = entry.length;
        }
        return TRUE;
    }
    return FALSE;
}
