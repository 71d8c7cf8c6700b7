/*
 * Builds and parses the text record of a note, which comes in two forms. A PDF view is eleven
 * integers separated by blanks and holds no zero byte. A view of a drawing or raster page has
 * zero-separated segments: segment 1 holds the options, segment 2 the "-C" clip window, segment 3
 * is empty and segment 4 is constant. The reader picks the form by whether segment 1 contains
 * "-B". Options are found by text search and split into words through NextWord's fixed buffer.
 */
#include "mrk_note_record.h"

#include "entity_note.h"
#include "pdf_ops.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace
{

// Segment 4 of the view form, which nothing reads back.
constexpr std::string_view constantSegment = " -F0 0 0 -S1f -I1";

// "%f" of any double, the largest included.
std::string ClipNumber(double value)
{
    // For example "0.250000" becomes "0.25".
    std::string text;
    AppendPdfNumber(value, text);
    TrimTrailingZeros(text);
    return text;
}

// atoi without its undefined overflow: out-of-range numbers saturate.
int WordToInt(const char* word)
{
    // The long is clamped to the int range: on a 64-bit long, "99999999999" gives INT_MAX. Text
    // that is not a number gives 0.
    const long value = std::strtol(word, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// atof in the C locale, whatever locale the program runs in.
double WordToReal(const char* word)
{
    // Created on the first call and kept for the life of the program, so '.' is always the decimal
    // point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(word, nullptr, cLocale);
}

// The part of the record from start up to the next zero byte.
std::string_view Segment(std::string_view record, std::size_t start)
{
    if (start > record.size())
        return std::string_view();
    const std::string_view rest = record.substr(start);
    // Without a zero byte the segment runs to the end of the record.
    return rest.substr(0, rest.find('\0'));
}

// The text after the first occurrence of the option; false without it.
bool FindOption(std::string_view segment, std::string_view option, std::string_view& words)
{
    // Takes the first occurrence anywhere in the segment. The words start right after the option
    // letters, so "-B255 0 0" yields "255 0 0".
    const std::size_t at = segment.find(option);
    if (at == std::string_view::npos)
        return false;
    words = segment.substr(at + option.size());
    return true;
}

// Reads up to three words after the option as integers; false, outputs
// untouched, when the option is absent.
bool ReadIntOption(std::string_view segment, std::string_view option, int* first, int* second = nullptr,
                   int* third = nullptr)
{
    std::string_view words;
    if (!FindOption(segment, option, words))
        return false;
    char word[kNoteWordSize];
    // Outputs are filled in order until the first null. A missing word is empty and reads as 0.
    for (int* out : {first, second, third})
    {
        if (out == nullptr)
            break;
        words = NextWord(words, word);
        *out = WordToInt(word);
    }
    return true;
}

bool ReadColourOption(std::string_view segment, std::string_view option, std::array<uint8_t, 3>& blueGreenRed)
{
    int red = 0, green = 0, blue = 0;
    if (!ReadIntOption(segment, option, &red, &green, &blue))
        return false;
    // The colour is stored as blue, green, red, and each value is cut to 8 bits.
    blueGreenRed = {static_cast<uint8_t>(blue), static_cast<uint8_t>(green), static_cast<uint8_t>(red)};
    return true;
}

void WritePdfView(std::string& out, const CEntityNote& note)
{
    // The view positions are 16-bit fields of the record.
    const int numbers[] = {note.m_pageViewLayoutMode,
                           note.m_pageViewPageNum,
                           note.m_pageViewZoomType,
                           note.m_pageViewZoom,
                           static_cast<short>(note.m_pageViewX),
                           static_cast<short>(note.m_pageViewY),
                           note.m_overViewMode,
                           static_cast<short>(note.m_overViewPos),
                           note.m_overViewX,
                           note.m_overViewY,
                           note.m_rot};
    std::string text;
    for (const int n : numbers)
    {
        // Blanks go only between numbers, unlike the view form, which begins with " -N".
        if (!text.empty())
            text += ' ';
        text += std::to_string(n);
    }
    out += text;
}

void ReadPdfView(std::string_view segment, CEntityNote& note)
{
    struct Field
    {
        int* value;
        bool isShort;
    };
    const Field fields[] = {{&note.m_pageViewLayoutMode, false},
                            {&note.m_pageViewPageNum, false},
                            {&note.m_pageViewZoomType, false},
                            {&note.m_pageViewZoom, false},
                            {&note.m_pageViewX, true},
                            {&note.m_pageViewY, true},
                            {&note.m_overViewMode, false},
                            {&note.m_overViewPos, true},
                            {&note.m_overViewX, false},
                            {&note.m_overViewY, false},
                            {&note.m_rot, false}};
    // Scanned like "%d %d ...": the first text that is not a number ends it.
    const std::string text(segment);
    // Copied so that strtoll has a terminated string.
    const char* position = text.c_str();
    for (const Field& field : fields)
    {
        char* end = nullptr;
        // strtoll skips leading blanks. The first text that is not a number ends the scan, and the
        // fields after it keep their values.
        const long long value = std::strtoll(position, &end, 10);
        if (end == position)
            break;
        position = end;
        *field.value = field.isShort ? static_cast<short>(value) : static_cast<int>(value);
    }
    // The flag is set even when no number was read.
    note.m_isPdfView = true;
}

const char* RasterModeDigit(int mode)
{
    switch (mode)
    {
        case 1:
            return "1";
        case 2:
            // Raster mode 2 is written as digit 3; the reader maps 3 back to 2.
            return "3";
        default:
            return "0";
    }
}

const char* OrientationDegrees(int orientation)
{
    // Orientations 1 to 3 stand for quarter turns; any other value is written as 0 degrees.
    switch (orientation)
    {
        case 1:
            return "90";
        case 2:
            return "180";
        case 3:
            return "270";
        default:
            return "0";
    }
}

std::string ColourWords(const std::array<uint8_t, 3>& blueGreenRed)
{
    // Written as red, green, blue, the reverse of the stored order, which is the order
    // ReadColourOption expects.
    return std::to_string(blueGreenRed[2]) + ' ' + std::to_string(blueGreenRed[1]) + ' ' +
           std::to_string(blueGreenRed[0]);
}

} // namespace

void WriteMrkNoteRecord(std::string& out, const CEntityNote& note, const CDRect& pageRect)
{
    (void)pageRect;
    if (note.m_isPdfView)
    {
        WritePdfView(out, note);
        return;
    }
    out += " -N" + std::to_string(note.m_viewedPage);
    out += " -B" + ColourWords(note.m_background);
    out += " -F" + ColourWords(note.m_foreground);
    out += std::string(" -D") + RasterModeDigit(note.m_rasterMode);
    out += note.m_invert ? " -I1" : " -I0";
    out += std::string(" -O") + OrientationDegrees(note.m_orientation);
    out += note.m_monochrome ? " -P1" : " -P0";
    // A mode of 2 is written as -E1 and any other mode as -E0. The reader turns -E0 into 1, so a
    // mode of 0 comes back as 1.
    out += note.m_ccrMode == 2 ? " -E1" : " -E0";
    // This zero ends segment 1. The two zeros after "-C" leave segment 3 empty before the constant
    // segment 4.
    out += '\0';
    out += " -C" + ClipNumber(note.m_clipWindow[0]) + ' ' + ClipNumber(note.m_clipWindow[1]) + ' ' +
           ClipNumber(note.m_clipWindow[2]) + ' ' + ClipNumber(note.m_clipWindow[3]);
    out += '\0';
    out += '\0';
    out += constantSegment;
}

bool ReadMrkNoteRecord(std::string_view record, CEntityNote& note, const CDRect& pageRect, bool currentFormat)
{
    (void)pageRect;
    const std::string_view options = Segment(record, 0);
    // A PDF view record holds only numbers and blanks, so it never contains "-B".
    if (options.find("-B") == std::string_view::npos)
    {
        ReadPdfView(options, note);
        return true;
    }

    ReadColourOption(options, "-B", note.m_background);
    ReadColourOption(options, "-F", note.m_foreground);
    int value = 0;
    if (ReadIntOption(options, "-D", &value))
        note.m_rasterMode = value == 1 ? 1 : value == 3 ? 2 : 0;
    if (ReadIntOption(options, "-I", &value))
        note.m_invert = value != 0;
    if (ReadIntOption(options, "-O", &value))
        note.m_orientation = value == 90 ? 1 : value == 180 ? 2 : value == 270 ? 3 : 0;
    if (ReadIntOption(options, "-P", &value))
        note.m_monochrome = value != 0;
    // Unlike the other options, a missing "-N" resets the page to 0.
    if (!ReadIntOption(options, "-N", &note.m_viewedPage))
        note.m_viewedPage = 0;
    if (ReadIntOption(options, "-E", &value))
        note.m_ccrMode = value != 0 ? 2 : 1;

    // A record with no zero byte has no clip window, and the note's window is left as it was.
    if (options.size() == record.size())
        return true;
    std::string_view words;
    // Segment 2 starts just past segment 1's zero byte.
    if (!FindOption(Segment(record, options.size() + 1), "-C", words))
        return true;
    if (!currentFormat)
    {
        // Older files get the whole page, from 0,0 to 1,1.
        note.m_clipWindow = {0.0, 0.0, 1.0, 1.0};
        return true;
    }
    char word[kNoteWordSize];
    std::array<double, 4> clip;
    // Sides are read into a local array, so a bad side returns false with the note's window
    // unchanged. NaN fails IsClipWindowSide.
    for (double& side : clip)
    {
        words = NextWord(words, word);
        side = WordToReal(word);
        if (!IsClipWindowSide(side))
            return false;
    }
    note.m_clipWindow = clip;
    return true;
}

std::string_view NextWord(std::string_view text, char (&word)[kNoteWordSize])
{
    const auto skipBlanks = [&text]
    {
        const std::size_t first = text.find_first_not_of(' ');
        text.remove_prefix(first == std::string_view::npos ? text.size() : first);
    };
    skipBlanks();
    // With no blank left, the word runs to the end of the text.
    const std::size_t length = std::min(text.find(' '), text.size());
    const std::size_t kept = std::min(length, kNoteWordSize - 1);
    std::copy_n(text.data(), kept, word);
    word[kept] = '\0';
    // The whole word is removed, including any part that did not fit the buffer.
    text.remove_prefix(length);
    skipBlanks();
    return text;
}

void TrimTrailingZeros(std::string& number)
{
    // Without this test, "100" would be trimmed to "1".
    if (number.find('.') == std::string::npos)
        return;
    // The decimal point stops the search, so "1.000000" becomes "1.".
    number.erase(number.find_last_not_of('0') + 1);
}
