// BSTRs: a 32-bit byte count before the characters and a terminator after
// them, as callers that read the prefix expect; the allocator's record of
// live strings is what the lengths are taken from.

#include "oleauto.h"
#include "standin_com.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace
{

// Shared by every function here: each live string's character count, and how many frees were
// turned away.
struct BstrRecord
{
    std::unordered_map<const OLECHAR*, UINT> live; // characters, without the terminator
    size_t refusedFrees = 0;
};
BstrRecord& Record()
{
    static BstrRecord record;
    return record;
}

std::unordered_map<const OLECHAR*, UINT>::const_iterator FindLive(BSTR text)
{
    return Record().live.find(text);
}

BSTR Allocate(UINT length)
{
    // Lengths past this bound return null before any allocation, so the byte count stays within
    // the 32-bit prefix.
    if (length > (0x7FFFFFFFu - 16) / sizeof(OLECHAR))
    {
        return nullptr;
    }
    // Prefix, characters and terminator: with a two-byte OLECHAR, a length of 3 takes 4 + 3 * 2 +
    // 2 = 12 bytes.
    const size_t bytes = sizeof(uint32_t) + (static_cast<size_t>(length) + 1) * sizeof(OLECHAR);
    char* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr)
    {
        return nullptr;
    }
    const uint32_t prefix = length * sizeof(OLECHAR);
    std::memcpy(block, &prefix, sizeof prefix);
    // Callers get the address just after the prefix, and the record and every later lookup are
    // keyed on that address, not on the block.
    BSTR text = reinterpret_cast<BSTR>(block + sizeof prefix);
    text[length] = 0;
    Record().live[text] = length;
    return text;
}

} // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    BSTR result = Allocate(length);
    if (result == nullptr)
    {
        return nullptr;
    }
    // Null text still yields a string of the requested length, all zero characters.
    if (text != nullptr)
    {
        std::memcpy(result, text, static_cast<size_t>(length) * sizeof(OLECHAR));
    }
    else
    {
        std::memset(result, 0, static_cast<size_t>(length) * sizeof(OLECHAR));
    }
    return result;
}

BSTR SysAllocString(const OLECHAR* text)
{
    if (text == nullptr)
    {
        return nullptr;
    }
    UINT length = 0;
    while (text[length] != 0)
    {
        ++length;
    }
    return SysAllocStringLen(text, length);
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length)
{
    // An odd byte count keeps its last byte in a character of its own.
    const UINT characters = (length + 1) / 2;
    BSTR result = Allocate(characters);
    if (result == nullptr)
    {
        return nullptr;
    }
    std::memset(result, 0, static_cast<size_t>(characters) * sizeof(OLECHAR));
    if (bytes != nullptr)
    {
        std::memcpy(result, bytes, length);
    }
    // For 5 bytes: 3 characters are allocated and zeroed, 5 bytes are copied, the prefix says 5
    // and the record says 3.
    const uint32_t prefix = length;
    std::memcpy(reinterpret_cast<char*>(result) - sizeof prefix, &prefix, sizeof prefix);
    // The record keeps the byte count's characters; the prefix tells bytes.
    Record().live[result] = characters;
    return result;
}

INT SysReAllocString(BSTR* text, const OLECHAR* value)
{
    if (text == nullptr)
    {
        return FALSE;
    }
    // The copy is made before the old string is freed, so a failed allocation leaves *text as it
    // was; a null value frees the old string and stores null.
    BSTR copy = SysAllocString(value);
    if (copy == nullptr && value != nullptr)
    {
        return FALSE;
    }
    SysFreeString(*text);
    *text = copy;
    return TRUE;
}

void SysFreeString(BSTR text)
{
    if (text == nullptr)
    {
        return;
    }
    auto found = FindLive(text);
    // Pointers the record does not know are counted and left alone rather than passed to free.
    if (found == Record().live.end())
    {
        ++Record().refusedFrees;
        return;
    }
    const uint32_t expected = found->second * sizeof(OLECHAR);
    uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<const char*>(text) - sizeof prefix, sizeof prefix);
    // A byte-length string passes by rounding: prefix 5 gives (5 + 1) / 2 = 3 characters against a
    // record of 3, though 3 * 2 = 6 differs.
    if ((prefix != expected && (prefix + 1) / 2 != found->second) || text[found->second] != 0)
    {
        // Damaged: whoever wrote past or into it may still hold it.
        ++Record().refusedFrees;
        return;
    }
    Record().live.erase(found);
    std::free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

UINT SysStringLen(BSTR text)
{
    if (text == nullptr)
    {
        return 0;
    }
    auto found = FindLive(text);
    // The length comes from the record, not the prefix; unknown pointers give 0.
    return found == Record().live.end() ? 0 : found->second;
}

UINT SysStringByteLen(BSTR text)
{
    if (text == nullptr || FindLive(text) == Record().live.end())
    {
        return 0;
    }
    uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<const char*>(text) - sizeof prefix, sizeof prefix);
    // The prefix is capped at the recorded characters' bytes: a byte-length string of 5 reports 5,
    // and never more than 6.
    return prefix <= SysStringLen(text) * sizeof(OLECHAR) ? prefix : SysStringLen(text) * sizeof(OLECHAR);
}

size_t StandInLiveBstrCount()
{
    return Record().live.size();
}

size_t StandInRefusedBstrFrees()
{
    return Record().refusedFrees;
}

// Null counts as sound; otherwise these are the checks SysFreeString makes before it frees.
bool StandInBstrIsSound(BSTR text)
{
    if (text == nullptr)
    {
        return true;
    }
    auto found = FindLive(text);
    if (found == Record().live.end())
    {
        return false;
    }
    uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<const char*>(text) - sizeof prefix, sizeof prefix);
    const bool prefixOk = prefix == found->second * sizeof(OLECHAR) ||
                          (prefix + 1) / 2 == found->second;
    return prefixOk && text[found->second] == 0;
}
