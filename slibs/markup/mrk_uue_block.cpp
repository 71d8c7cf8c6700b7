#include "mrk_uue_block.h"

#include "markup_exception.h"
#include "markup_tag.h"
#include "mrk_value_writers.h"

#include <algorithm>
#include <cstdint>

namespace
{

constexpr std::size_t bytesPerLine = 45;
constexpr std::string_view blockIndent = "               ";

char EncodeSix(unsigned bits)
{
    return static_cast<char>(0x20 + (bits & 0x3F));
}

unsigned DecodeSix(char c)
{
    return (static_cast<unsigned char>(c) - 0x20u) & 0x3Fu;
}

// The blank to the grave accent: 0x20 plus six bits, and the accent that
// also stands for 0. Any other character would be written back as another.
bool InAlphabet(char c)
{
    return c >= 0x20 && c <= 0x60;
}

} // namespace

int UuencodeLine(const unsigned char source[3], char encoded[4])
{
    encoded[0] = EncodeSix(source[0] >> 2);
    encoded[1] = EncodeSix(((source[0] & 0x03u) << 4) | (source[1] >> 4));
    encoded[2] = EncodeSix(((source[1] & 0x0Fu) << 2) | (source[2] >> 6));
    encoded[3] = EncodeSix(source[2]);
    return 4;
}

int UudecodeLine(const char encoded[4], unsigned char bytes[3], int remaining)
{
    const unsigned a = DecodeSix(encoded[0]);
    const unsigned b = DecodeSix(encoded[1]);
    const unsigned c = DecodeSix(encoded[2]);
    const unsigned d = DecodeSix(encoded[3]);
    const unsigned char decoded[3] = {static_cast<unsigned char>((a << 2) | (b >> 4)),
                                      static_cast<unsigned char>((b << 4) | (c >> 2)),
                                      static_cast<unsigned char>((c << 6) | d)};
    const int count = std::clamp(remaining, 0, 3);
    std::copy_n(decoded, count, bytes);
    return count;
}

bool UuencodeString(std::string_view bytes, char* buffer, std::size_t bufferSize)
{
    // The length character holds six bits.
    if (bytes.size() > 0x3F)
        return false;
    const std::size_t encodedSize = 1 + (bytes.size() + 2) / 3 * 4;
    if (encodedSize + 1 > bufferSize)
        return false;
    char* next = buffer;
    *next++ = EncodeSix(static_cast<unsigned>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); i += 3)
    {
        unsigned char group[3] = {0, 0, 0};
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                    std::min<std::size_t>(3, bytes.size() - i), group);
        next += UuencodeLine(group, next);
    }
    *next = '\0';
    return true;
}

void WriteMrkUueBlock(std::ostream& out, std::string_view bytes)
{
    out << blockIndent << "< UUE";
    WriteMrkUnsignedTag(out, "COUNT", static_cast<unsigned>(bytes.size()));
    out << '\n';
    for (std::size_t start = 0; start < bytes.size(); start += bytesPerLine)
    {
        char line[64];
        UuencodeString(bytes.substr(start, bytesPerLine), line, sizeof line);
        out << blockIndent << '\'';
        for (const char* c = line; *c != '\0'; ++c)
        {
            if (*c == '\'' || *c == '\\')
                out << '\\';
            out << *c;
        }
        out << "'\n";
    }
    out << blockIndent << ">\n";
}

bool ReadMrkUueBlock(CMarkupTag& parent, std::string& bytes)
{
    // A word "UUE" among the parent's values is a value like any other.
    CMarkupTag* block = parent.FindChildTag("UUE");
    if (block == nullptr)
        return false;
    int count = 0;
    const bool counted = block->TakeInts("COUNT", &count);

    const std::size_t before = bytes.size();
    CMarkupTagList& lines = block->Children();
    std::string text;
    while (!lines.empty())
    {
        const long line = lines.front()->Position();
        lines.front()->GetUnescapedText(text);
        lines.pop_front();
        if (text.empty())
            continue;
        if (!std::all_of(text.begin(), text.end(), InAlphabet))
            throw CMarkupException::EValid(line);
        // A line shorter than its length character announces is a line cut
        // short: read, its bytes would be written back as the whole of it.
        // Only the characters that carry no bit of a byte may be missing.
        const int length = static_cast<int>(DecodeSix(text[0]));
        const std::string_view data = std::string_view(text).substr(1);
        if (data.size() < (static_cast<std::size_t>(length) * 4 + 2) / 3)
            throw CMarkupException::EValid(line);
        for (int produced = 0, group = 0; produced < length; ++group)
        {
            char encoded[4] = {' ', ' ', ' ', ' '};
            const std::size_t from = static_cast<std::size_t>(group) * 4;
            if (from < data.size())
                std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from),
                            std::min<std::size_t>(4, data.size() - from), encoded);
            unsigned char decoded[3];
            const int n = UudecodeLine(encoded, decoded, length - produced);
            bytes.append(reinterpret_cast<const char*>(decoded), static_cast<std::size_t>(n));
            produced += n;
        }
    }
    // Fewer bytes than the count are a block cut short: read, they would be
    // written back as the whole of it. The count is written unsigned.
    if (counted && static_cast<uint32_t>(count) > bytes.size() - before)
        throw CMarkupException::EValid(block->Position());
    return true;
}
