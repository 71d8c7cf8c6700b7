/*
 * Converts strings read from a drawing into windows-1252 and reduces MTEXT and TEXT markup to
 * plain characters. FileStringToCp1252 decodes the file's bytes, either UTF-8 or already
 * single-byte, and any \U+XXXX escapes. It passes each decoded character through
 * Cp1252FromUnicode, which asks the Windows code page converter for a byte. StripMTextFormatting
 * and ExpandTextControlCodes each scan their input once, left to right, and emit windows-1252
 * bytes. None of the functions keeps state between calls.
 */
#include "text_codes.h"

#include <winnls.h>

#include <cctype>

namespace dwg
{

namespace
{

// Any character with no windows-1252 byte becomes a question mark, so the output keeps exactly one
// byte per decoded character.
void AppendCharacter(std::string& out, char32_t c)
{
    int b = Cp1252FromUnicode(c);
    out += b < 0 ? '?' : char(b);
}

} // namespace

// Accepts both letter cases; any other byte gives -1, which the escape parser uses to reject the
// whole escape.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Characters below 0x80 map to themselves without a system call. Others go through
// WideCharToMultiByte with code page 1252. A reported default-character substitution counts as no
// byte, so a substituted '?' is never mistaken for a real mapping.
int Cp1252FromUnicode(char32_t c)
{
    if (c < 0x80)
        return int(c);
    const WCHAR wide = WCHAR(c);
    char byte = 0;
    BOOL usedDefault = FALSE;
    if (WideCharToMultiByte(1252, 0, &wide, 1, &byte, 1, "?", &usedDefault) != 1 || usedDefault)
        return -1;
    return static_cast<unsigned char>(byte);
}

std::string FileStringToCp1252(std::string_view text, bool utf8)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        // \U+XXXX
        if (text[i] == '\\' && i + 7 <= text.size() && (text[i + 1] == 'U' || text[i + 1] == 'u') &&
            text[i + 2] == '+')
        {
            char32_t c = 0;
            bool hex = true;
            for (size_t k = 3; k < 7; ++k)
            {
                int d = HexDigit(text[i + k]);
                hex = hex && d >= 0;
                c = c * 16 + char32_t(d < 0 ? 0 : d);
            }
            // The escape is recognised in UTF-8 and single-byte input alike and needs four hex
            // digits: \U+00E9 yields 0xE9 and consumes seven bytes, while \U+00G9 fails the digit
            // check and its backslash is copied as an ordinary byte.
            if (hex)
            {
                AppendCharacter(out, c);
                i += 7;
                continue;
            }
        }
        auto b = static_cast<unsigned char>(text[i]);
        // Without utf8 every byte is kept as is; with it only ASCII bytes pass straight through.
        if (!utf8 || b < 0x80)
        {
            out += char(b);
            ++i;
            continue;
        }
        // The lead byte gives the sequence length: 0xC2–0xDF two bytes, 0xE0–0xEF three, 0xF0–0xF7
        // four. Bytes 0x80–0xC1 and 0xF8 and above give 0, which marks the byte invalid.
        size_t length = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
        if (b >= 0xF8)
            length = 0;
        // The lead byte's payload bits start the code point: for 0xC3 0xA9, c is 0x03, then (0x03
        // << 6) | 0x29 = 0xE9.
        char32_t c = length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k)
        {
            auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // A bad or truncated sequence costs one '?' and one byte only, so decoding resumes at the
        // very next byte rather than skipping the claimed length.
        if (!valid)
        {
            out += '?';
            ++i;
            continue;
        }
        AppendCharacter(out, c);
        i += length;
    }
    return out;
}

std::string StripMTextFormatting(std::string_view text)
{
    std::string out;
    size_t i = 0;
    // skipTo consumes up to and including the next occurrence of end, or to the end of the text if
    // there is none; the parameterised codes below end with ';'.
    auto skipTo = [&](char end) {
        while (i < text.size() && text[i] != end)
            ++i;
        if (i < text.size())
            ++i;
    };
    while (i < text.size())
    {
        char c = text[i];
        // Unescaped braces only group formatting and are dropped; escaped ones are kept by the
        // case below.
        if (c == '{' || c == '}')
        {
            ++i;
            continue;
        }
        // A lone backslash at the very end is copied as written.
        if (c != '\\' || i + 1 >= text.size())
        {
            out += c;
            ++i;
            continue;
        }
        char code = text[i + 1];
        i += 2;
        switch (code)
        {
            case 'P':
            case 'n':
                out += '\n';
                break;
            case '~':
                out += ' ';
                break;
            case '\\':
            case '{':
            case '}':
                out += code;
                break;
            case 'L':
            case 'l':
            case 'O':
            case 'o':
            case 'K':
            case 'k':
                break;
            case 'S': {
                // \Snumerator^denominator; (also / and #)
                while (i < text.size() && text[i] != ';')
                {
                    // Inside a stack the separators ^ and # become '/', and backslashes are
                    // dropped while the byte after each is kept; for example \S1^2; gives 1/2.
                    char s = text[i++];
                    if (s == '^' || s == '#')
                        s = '/';
                    if (s != '\\')
                        out += s;
                }
                if (i < text.size())
                    ++i;
                break;
            }
            case 'f':
            case 'F':
            case 'H':
            case 'h':
            case 'W':
            case 'w':
            case 'Q':
            case 'q':
            case 'T':
            case 't':
            case 'A':
            case 'a':
            case 'C':
            case 'c':
            case 'p':
                // These codes carry an argument up to ';', which is discarded with the code, as in
                // \H2.5; or \fArial|b0;.
                skipTo(';');
                break;
            default:
                // Unknown code: keep it as written.
                out += '\\';
                out += code;
                break;
        }
    }
    return out;
}

std::string ExpandTextControlCodes(std::string_view text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size())
    {
        // Only '%%' followed by at least one more byte starts a code; a '%%' at the very end is
        // copied literally.
        if (text[i] != '%' || i + 2 >= text.size() || text[i + 1] != '%')
        {
            out += text[i++];
            continue;
        }
        // The code letter is matched case-insensitively.
        char code = char(std::tolower(static_cast<unsigned char>(text[i + 2])));
        i += 3;
        switch (code)
        {
            case 'c':
                // Windows-1252 bytes of the diameter, degree and plus-minus signs.
                out += char(0xD8);
                break;
            case 'd':
                out += char(0xB0);
                break;
            case 'p':
                out += char(0xB1);
                break;
            case '%':
                out += '%';
                break;
            case 'u':
            case 'o':
                break;
            default:
                // Up to three digits in total form a byte value: %%065 gives 65 ('A'), %%0 or
                // %%300 give '?', and in %%1234 the '4' stays as text.
                if (std::isdigit(static_cast<unsigned char>(code)))
                {
                    int value = code - '0';
                    for (int k = 0; k < 2 && i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++k)
                        value = value * 10 + (text[i++] - '0');
                    out += value > 0 && value < 256 ? char(value) : '?';
                }
                else
                {
                    // Unknown codes are kept, taking the original byte at i - 1 so its case is
                    // preserved.
                    out += "%%";
                    out += text[i - 1];
                }
                break;
        }
    }
    return out;
}

} // namespace dwg
