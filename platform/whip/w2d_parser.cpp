// The opcode reader: one opcode per call, the rendition kept up to date,
// objects of the kinds with actions handed to them.

#include "w2d_parser_p.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string_view>
#include <strings.h>
#include <type_traits>

namespace
{

// Only these four bytes count as space between readable operands, and Opcode passes over the same
// four between opcodes.
bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Gives the value 0 to 15 of a hex digit in either case, or -1 for any other byte, which callers
// test to reject a character: 'c' gives 12 and 'g' gives -1.
constexpr int HexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// HexValue of every byte.
constexpr auto kHex = []
{
    // Built at compile time from HexValue, so HexPairs can look up both digits of a pair by
    // indexing; entries hold 0 to 15, or -1 for a byte that is no hex digit.
    std::array<int8_t, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = int8_t(HexValue(c));
    return table;
}();

// Case is ignored. The length check comes first so a longer name cannot match on a shared start,
// and a name holding a NUL byte cannot match on the part before it, which is all strcasecmp alone
// would compare.
bool SameName(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && strcasecmp(a.c_str(), b) == 0;
}

// Bytes a name runs over: none that ends it.
bool IsNameByte(int c)
{
    // A name therefore stops at space, either parenthesis or either quote, so "Font(Name" yields
    // the word Font and leaves '(' to open a member.
    return !IsSpace(c) && c != '(' && c != ')' && c != '\'' && c != '"';
}

// Bytes a skipped opcode passes over without a look: none that opens or
// closes anything.
bool IsPlainSkipped(int c)
{
    // SkipToClose passes over every byte for which this holds in one run, and stops at the rest to
    // track nesting, quotes and binary data.
    return c != '(' && c != ')' && c != '\'' && c != '"' && c != '{';
}

// Indexed by line pattern id less one: AsciiLinePattern turns a match at index i into id i + 1, so
// "Solid" is 1 and "Dashed" 2.
const char* const kLinePatternNames[WT_Line_Pattern::Count] = {
    "Solid",
    "Dashed",
    "Dotted",
    "Dash_Dot",
    "Short_Dash",
    "Medium_Dash",
    "Long_Dash",
    "Short_Dash_X2",
    "Medium_Dash_X2",
    "Long_Dash_X2",
    "Medium_Long_Dash",
    "Medium_Dash_Short_Dash_Short_Dash",
    "Long_Dash_Short_Dash",
    "Long_Dash_Dot_Dot",
    "Long_Dash_Dot",
    "Medium_Dash_Dot_Short_Dash_Dot",
    "Sparse_Dot",
    "ISO_Dash",
    "ISO_Dash_Space",
    "ISO_Long_Dash_Dot",
    "ISO_Long_Dash_Double_Dot",
    "ISO_Long_Dash_Triple_Dot",
    "ISO_Dot",
    "ISO_Long_Dash_Short_Dash",
    "ISO_Long_Dash_Double_Short_Dash",
    "ISO_Dash_Dot",
    "ISO_Double_Dash_Dot",
    "ISO_Dash_Double_Dot",
    "ISO_Double_Dash_Double_Dot",
    "ISO_Dash_Triple_Dot",
    "ISO_Double_Dash_Triple_Dot",
};

// Maps a cap name, matched without case, to its WT_Line_Style code. Any other name returns the
// fallback, which callers pass as the current value, so an unknown name leaves the style as it
// was.
int CapFromName(const std::string& name, int fallback)
{
    if (SameName(name, "butt"))
        return WT_Line_Style::Butt;
    if (SameName(name, "square"))
        return WT_Line_Style::Square;
    if (SameName(name, "round"))
        return WT_Line_Style::Round;
    if (SameName(name, "diamond"))
        return WT_Line_Style::Diamond;
    return fallback;
}

// Works as CapFromName does, for joins; "round" and "diamond" give the join codes here, not the
// cap codes of the same names.
int JoinFromName(const std::string& name, int fallback)
{
    if (SameName(name, "miter"))
        return WT_Line_Style::Miter;
    if (SameName(name, "bevel"))
        return WT_Line_Style::Bevel;
    if (SameName(name, "round"))
        return WT_Line_Style::Round_Join;
    if (SameName(name, "diamond"))
        return WT_Line_Style::Diamond_Join;
    return fallback;
}

// Image format names of the readable form, and their codes.
struct CImageFormatName
{
    const char* name;
    int format;
};

// The readable Image opcode reads its format name with QuotedOrWord, so "group 3X", which holds a
// space, can only match when quoted. Matches ignore case.
const CImageFormatName kImageFormats[] = {
    {"bitonal", WT_Image::Bitonal_Mapped}, {"group 3X", WT_Image::Group3X_Mapped}, {"indexed", WT_Image::Indexed},
    {"mapped", WT_Image::Mapped},          {"RGB", WT_Image::RGB},                 {"RGBA", WT_Image::RGBA},
    {"JPEG", WT_Image::JPEG},
};

// Names for the Group4PNGImage opcode. AsciiImage reads a format code of 0 as no match, so a code
// of 0 here could never be chosen.
const CImageFormatName kCompressedImageFormats[] = {
    {"PNG", WT_Image::PNG},
    {"Group4", WT_Image::Group4},
    {"Group4X_Mapped", WT_Image::Group4X_Mapped},
};

} // namespace

CW2dParser::CW2dParser(WT_File& file, CW2dInput& input, CRawSource& raw, WT_Rendition& rendition,
                       const StandInWhipLimits& limits, int decimalRevision)
    : m_file(file), m_in(input), m_raw(raw), m_rendition(rendition), m_limits(limits)
{
    // The initial state goes in through ChangedMap, the same reference a new colour map uses, so
    // map and colour are set before any opcode is read.
    StartRendition(ChangedMap(), decimalRevision);
}

void CW2dParser::StartRendition(WT_Rendition& rendition, int decimalRevision)
{
    // Every field is reset to its default. Then the revision's default map and white go in,
    // white's index being the map entry closest to it, so the current colour names an entry of the
    // current map.
    rendition = WT_Rendition();
    rendition.m_colorMap = WT_Color_Map::Default(decimalRevision);
    WT_RGBA32 white{255, 255, 255, 255};
    rendition.m_color.set(rendition.m_colorMap.closest_index(white), white);
}

// ---- failures ----

void CW2dParser::Broken(const std::string& what)
{
    // Throws and does not return. The reader's checks end here, with the input's position appended
    // to the message.
    ThrowWhip(WT_Result_Corrupt_File_Error, what + " at " + m_in.Where());
}

void CW2dParser::Truncated()
{
    // The message tells apart input that ran out inside a compressed section from input that ran
    // out in the plain stream.
    Broken(m_in.InSection() ? "the compressed section ends inside an opcode" : "the stream ends inside an opcode");
}

void CW2dParser::LeavesRange()
{
    Broken("a relative point leaves the 32-bit range");
}

// ---- binary operands ----

WT_Logical_Point CW2dParser::SplitPoint16()
{
    // Each 16-bit value is read unsigned and then taken as two's complement, so 0xFFFF is a step
    // of -1; MoveBy applies the pair to the current point.
    int16_t dx = int16_t(U16());
    int16_t dy = int16_t(U16());
    return MoveBy(dx, dy);
}

int32_t CW2dParser::Length32()
{
    // Values above 2^31 - 1, such as 0x80000000, are rejected, so the signed result is never
    // negative.
    uint32_t value = U32();
    if (value > uint32_t(INT32_MAX))
        Broken("a length beyond 31 bits");
    return int32_t(value);
}

void CW2dParser::SkipPositionList()
{
    // Count gives the list's length. For each entry after the first a byte is read, and a zero
    // byte is followed by a 16-bit value; the entries are only passed over.
    uint32_t count = Count();
    for (uint32_t i = 1; i < count; ++i)
        if (Byte() == 0)
            U16();
}

// ---- readable operands ----

int CW2dParser::PeekPastSpace()
{
    // Consumes spaces and returns the first other byte without consuming it. A negative value is
    // passed through; callers such as NextMember take it as the end of input.
    int c = m_in.Peek();
    while (IsSpace(c))
    {
        m_in.Next();
        c = m_in.Peek();
    }
    return c;
}

int32_t CW2dParser::Int()
{
    // Takes an optional sign and at least one digit. The magnitude is checked after each digit, so
    // it stays well within int64_t. Up to 2^31 is let through while digits come, so "-2147483648"
    // gives INT32_MIN, and the check after the sign rejects "2147483648".
    int c = PeekPastSpace();
    bool negative = false;
    if (c == '-' || c == '+')
    {
        negative = c == '-';
        m_in.Next();
        c = m_in.Peek();
    }
    if (!IsDigit(c))
        Broken("a number was expected");
    int64_t value = 0;
    while (IsDigit(c))
    {
        value = value * 10 + (c - '0');
        if (value > int64_t(INT32_MAX) + 1)
            Broken("a number beyond 32 bits");
        m_in.Next();
        c = m_in.Peek();
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        Broken("a number beyond 32 bits");
    return int32_t(value);
}

double CW2dParser::Real()
{
    // Gathers every byte that can belong to a decimal number, at most 63, then requires
    // std::from_chars to use all of them. "1.5e3" gives 1500. "1.2.3" stops parsing at the second
    // '.', leaves bytes over and is rejected, as is an empty run. from_chars takes no leading '+',
    // so "+1" fails too.
    char text[64];
    size_t length = 0;
    int c = PeekPastSpace();
    while (IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')
    {
        if (length + 1 >= sizeof(text))
            Broken("a number too long");
        text[length++] = char(c);
        m_in.Next();
        c = m_in.Peek();
    }
    double value = 0.0;
    auto [end, error] = std::from_chars(text, text + length, value);
    if (length == 0 || error != std::errc() || end != text + length)
        Broken("a number was expected");
    return value;
}

WT_Logical_Point CW2dParser::AsciiPoint()
{
    // Both coordinates go through Int, with space allowed around the ',': "10, -4" gives (10, -4).
    // The current point is not moved.
    WT_Logical_Point point;
    point.m_x = Int();
    if (PeekPastSpace() != ',')
        Broken("a point lacks its ','");
    m_in.Next();
    point.m_y = Int();
    return point;
}

WT_Logical_Point CW2dParser::AsciiDrawingPoint()
{
    // Also makes the point the current point, from which the binary opcodes' relative points are
    // measured.
    WT_Logical_Point point = AsciiPoint();
    m_x = point.m_x;
    m_y = point.m_y;
    return point;
}

std::string CW2dParser::Word()
{
    std::string word;
    // The name's bytes at hand are taken together; a name goes on in the
    // bytes of the next read.
    for (int c = PeekPastSpace(); c >= 0 && IsNameByte(c); c = m_in.Peek())
    {
        // Available and Advance(0) expose the buffered bytes without consuming any. The run of
        // name bytes among them is measured and appended at once, and when it reaches the buffer's
        // end the loop peeks again, so a name can continue past a refill.
        const size_t available = m_in.Available();
        const uint8_t* at = m_in.Advance(0);
        size_t length = 0;
        while (length < available && IsNameByte(at[length]))
            ++length;
        // room is what maxStringLength still allows, clamped at 0. A run longer than that consumes
        // exactly room bytes before failing, so the reported position is where the limit was
        // passed.
        const size_t room = size_t(m_limits.maxStringLength) - std::min(word.size(), size_t(m_limits.maxStringLength));
        if (length > room)
        {
            m_in.Advance(room);
            Broken("a name too long");
        }
        word.append(reinterpret_cast<const char*>(at), length);
        m_in.Advance(length);
    }
    // An empty result means the next byte is no name byte, such as '(' or ')', or the input has
    // ended. AsciiUnits and the font's Style loop rely on this.
    return word;
}

std::string CW2dParser::QuotedBytes(int quote)
{
    // Expects the opening quote already consumed, and consumes the closing one.
    std::string text;
    for (;;)
    {
        // The plain bytes at hand are taken together, as far as the room
        // of a string goes.
        const size_t room = size_t(m_limits.maxStringLength) - std::min(text.size(), size_t(m_limits.maxStringLength));
        const size_t available = std::min(m_in.Available(), room);
        const uint8_t* at = m_in.Advance(0);
        size_t length = 0;
        while (length < available && at[length] != quote && at[length] != '\\')
            ++length;
        text.append(reinterpret_cast<const char*>(at), length);
        m_in.Advance(length);
        // Bytes taken through Advance are added to m_taken here, since m_taken counts the operand
        // bytes an extended binary opcode must fill, and strings also occur in binary opcodes.
        m_taken += (long long)length;
        // The byte after the run is the closing quote, a backslash, or a plain byte where the run
        // stopped at the buffer's end or the room limit. After a backslash the next byte is kept
        // as it is, so 'it\'s' gives it's and a doubled backslash gives one.
        int c = Byte();
        if (c == quote)
            return text;
        if (c == '\\')
            c = Byte();
        // This catches the single byte appended beyond the run, so the string never grows past
        // maxStringLength.
        if (int(text.size()) >= m_limits.maxStringLength)
            Broken("a string too long");
        text.push_back(char(c));
    }
}

WT_String CW2dParser::String()
{
    // Three forms: single-quoted bytes, double-quoted 16-bit characters, or a bare word.
    int c = PeekPastSpace();
    if (c == '\'')
    {
        m_in.Next();
        return WT_String(QuotedBytes('\''));
    }
    if (c == '"')
    {
        // 16-bit characters, four hex digits each.
        m_in.Next();
        std::u16string text;
        int digits = 0;
        unsigned unit = 0;
        for (;;)
        {
            c = Byte();
            if (c == '"')
                break;
            if (IsSpace(c))
                continue;
            int value = HexValue(c);
            if (value < 0)
                Broken("a 16-bit string holds a character that is no hex digit");
            // Digits build a unit four at a time, most significant first, and spaces between them
            // are ignored: "0041 00E9" gives U+0041 and U+00E9.
            unit = unit << 4 | unsigned(value);
            if (++digits % 4 == 0)
            {
                if (int(text.size()) >= m_limits.maxStringLength)
                    Broken("a string too long");
                text.push_back(char16_t(unit));
                unit = 0;
            }
        }
        // For example "004" ends after three digits of its character and is rejected.
        if (digits % 4 != 0)
            Broken("a 16-bit string ends inside a character");
        return WT_String(std::move(text));
    }
    return WT_String(Word());
}

std::string CW2dParser::QuotedOrWord()
{
    // Either quote form gives its raw bytes; a double-quoted operand is not read as hex here,
    // unlike in String.
    int c = PeekPastSpace();
    if (c == '\'' || c == '"')
    {
        m_in.Next();
        return QuotedBytes(c);
    }
    return Word();
}

// ---- extended readable opcodes ----

void CW2dParser::Enter()
{
    // Each '(' the reader counts passes through here, so m_depth stays at or below maxNesting. The
    // matching ')' lowers it, in SkipToClose or NextMember.
    if (++m_depth > m_limits.maxNesting)
        Broken("parentheses nest deeper than " + std::to_string(m_limits.maxNesting));
}

void CW2dParser::SkipQuotedPlain(int quote)
{
    // Passes over buffered bytes up to the quote or a backslash, adding them to m_taken. The
    // caller reads the stopping byte, and calls again when the buffer ran out first.
    const size_t available = m_in.Available();
    const uint8_t* at = m_in.Advance(0);
    size_t plain = 0;
    while (plain < available && at[plain] != quote && at[plain] != '\\')
        ++plain;
    m_in.Advance(plain);
    m_taken += (long long)plain;
}

void CW2dParser::SkipToClose()
{
    // Consumes everything up to and including the ')' that closes the innermost parenthesis open
    // on entry. At depth 2, "x (a b) 'y)' )" goes to 3 and back to 2 at the first ')', ignores the
    // quoted ')', and ends when the last ')' brings the depth to 1, below base.
    int base = m_depth;
    while (m_depth >= base)
    {
        // The plain bytes at hand are passed over together.
        const size_t available = m_in.Available();
        const uint8_t* at = m_in.Advance(0);
        size_t plain = 0;
        while (plain < available && IsPlainSkipped(at[plain]))
            ++plain;
        m_in.Advance(plain);
        m_taken += (long long)plain;
        int c = Byte();
        switch (c)
        {
        case '(':
            Enter();
            break;
        case ')':
            --m_depth;
            break;
        case '\'':
        case '"':
            for (;;)
            {
                SkipQuotedPlain(c);
                int d = Byte();
                if (d == c)
                    break;
                if (d == '\\')
                    Byte();
            }
            break;
        case '{': {
            // Binary data inside a readable opcode is '{' and a 32-bit length, followed by exactly
            // that many bytes, so a ')' or quote among them closes nothing.
            uint32_t size = U32();
            if (size == 0)
                Broken("binary data of unknown length inside a readable opcode");
            for (uint32_t i = 0; i < size; ++i)
                Byte();
            break;
        }
        default:
            break;
        }
    }
}

// Passes over loose words and quoted strings until a member or the close. On '(' it counts the
// depth, reads the member's name into name and returns true; the caller reads the operands it
// knows, then calls SkipToClose to end the member. On ')' it consumes it, lowers the depth and
// returns false, which ends the caller's opcode without another SkipToClose.
bool CW2dParser::NextMember(std::string& name)
{
    for (;;)
    {
        int c = PeekPastSpace();
        if (c < 0)
            Truncated();
        if (c == ')')
        {
            m_in.Next();
            --m_depth;
            return false;
        }
        if (c == '(')
        {
            m_in.Next();
            Enter();
            name = Word();
            return true;
        }
        if (c == '\'' || c == '"')
        {
            m_in.Next();
            QuotedBytes(c);
        }
        else
        {
            Word();
        }
    }
}

WT_RGBA32 CW2dParser::AsciiColor()
{
    // Three or four components, each 0 to 255, separated by ','. A missing fourth leaves alpha at
    // 255, so "10,20,30" gives alpha 255, while "10,20" is rejected.
    int values[4] = {0, 0, 0, 255};
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
        {
            if (PeekPastSpace() != ',')
            {
                if (i == 3)
                    break;
                Broken("a colour lacks its ','");
            }
            m_in.Next();
        }
        values[i] = Int();
        if (values[i] < 0 || values[i] > 255)
            Broken("a colour component outside 0-255");
    }
    // The first three are stored in reverse order, the same arrangement BinaryColor makes of its
    // first three bytes.
    return {uint8_t(values[2]), uint8_t(values[1]), uint8_t(values[0]), uint8_t(values[3])};
}

WT_Color_Map CW2dParser::AsciiColorMap()
{
    // A map holds 1 to 256 entries, each read by AsciiColor.
    int32_t count = Int();
    if (count < 1 || count > 256)
        Broken("a colour map of " + std::to_string(count) + " entries");
    std::vector<WT_RGBA32> entries;
    for (int32_t i = 0; i < count; ++i)
        entries.push_back(AsciiColor());
    return WT_Color_Map(std::move(entries));
}

WT_Result CW2dParser::ExtendedAscii()
{
    // Opcode has consumed the '('; Enter counts it so SkipToClose and NextMember end at its ')'.
    // Opcode names are matched with case here, unlike member names and values.
    Enter();
    const std::string word = Word();
    // Compared as views: the length first, the bytes only where it agrees.
    const std::string_view name = word;
    // The rest of the opcode is consumed, and the end of the drawing is returned as a result
    // rather than thrown.
    if (name == "EndOfDWF")
    {
        SkipToClose();
        return WT_Result_End_Of_File_Error;
    }
    if (name == "Color")
    {
        SetDirectColor(AsciiColor());
        SkipToClose();
        return WT_Result_Success;
    }
    if (name == "LineWeight")
    {
        // The weight is set through Light, as colour, fill, visibility and pattern are, and no
        // action follows it.
        Light().m_lineWeight = Int();
        SkipToClose();
        return WT_Result_Success;
    }
    if (name == "Contour" || name == "Gouraud" || name == "GourLine" || name == "Bezier")
    {
        // Kinds without an action: their points move nothing.
        SkipToClose();
        return WT_Result_Success;
    }
    if (name == "ColorMap")
    {
        WT_Color_Map map = AsciiColorMap();
        SkipToClose();
        return NewColorMap(std::move(map));
    }
    // The forms below read their own operands and close the opcode themselves.
    if (name == "Layer")
        return AsciiLayer();
    if (name == "LinePattern")
        return AsciiLinePattern();
    if (name == "LineStyle")
        return AsciiLineStyle();
    if (name == "Font")
        return AsciiFont();
    if (name == "Text")
        return AsciiText();
    if (name == "Circle" || name == "Ellipse")
        return AsciiEllipse(name == "Ellipse");
    if (name == "Image")
        return AsciiImage(false);
    if (name == "Group4PNGImage")
        return AsciiImage(true);
    if (name == "View")
    {
        // The view's corners are two points; the current point is not moved.
        WT_View view;
        view.m_box.m_min = AsciiPoint();
        view.m_box.m_max = AsciiPoint();
        SkipToClose();
        return Call(m_file.m_viewAction, view);
    }
    if (name == "Units")
        return AsciiUnits();
    // Any other name is passed over whole, nested parentheses, strings and binary data included.
    SkipToClose();
    return WT_Result_Success;
}

WT_Result CW2dParser::AsciiLayer()
{
    // The name is optional: it is read only when the next byte neither opens a member nor closes
    // the opcode.
    int32_t number = Int();
    if (number < 0)
        Broken("a negative layer number");
    WT_String name;
    int c = PeekPastSpace();
    if (c != ')' && c != '(')
        name = String();
    SkipToClose();
    return SetLayer(number, std::move(name));
}

WT_Result CW2dParser::AsciiLinePattern()
{
    // A leading digit gives a numeric id; otherwise the name is matched against kLinePatternNames,
    // so "ISO_Dash" becomes 18.
    int c = PeekPastSpace();
    int32_t id = 0;
    if (IsDigit(c))
    {
        id = Int();
    }
    else
    {
        std::string name = QuotedOrWord();
        for (int i = 0; i < WT_Line_Pattern::Count; ++i)
            if (SameName(name, kLinePatternNames[i]))
                id = i + 1;
    }
    // The opcode is consumed before the check, whether or not the pattern changes; a numeric id of
    // 0 is dropped the same way.
    SkipToClose();
    // A name this reader does not know leaves the pattern as it was.
    if (id <= 0)
        return WT_Result_Success;
    return SetLinePattern(id);
}

WT_Result CW2dParser::AsciiLineStyle()
{
    // The style is changed in place member by member, so members left out keep their current
    // values.
    WT_Line_Style& style = Changed().m_lineStyle;
    std::string member;
    while (NextMember(member))
    {
        // Member names match without case. An unknown member is passed over by the SkipToClose
        // that ends every member.
        if (SameName(member, "AdaptPatterns"))
            style.m_adaptPatterns = SameName(QuotedOrWord(), "true");
        else if (SameName(member, "LinePatternScale"))
            style.m_patternScale = Real();
        else if (SameName(member, "LineStartCap"))
            style.m_lineStartCap = CapFromName(QuotedOrWord(), style.m_lineStartCap);
        else if (SameName(member, "LineEndCap"))
            style.m_lineEndCap = CapFromName(QuotedOrWord(), style.m_lineEndCap);
        else if (SameName(member, "DashStartCap"))
            style.m_dashStartCap = CapFromName(QuotedOrWord(), style.m_dashStartCap);
        else if (SameName(member, "DashEndCap"))
            style.m_dashEndCap = CapFromName(QuotedOrWord(), style.m_dashEndCap);
        else if (SameName(member, "LineJoin"))
            style.m_lineJoin = JoinFromName(QuotedOrWord(), style.m_lineJoin);
        else if (SameName(member, "MiterAngle"))
            style.m_miterAngle = uint16_t(Int());
        else if (SameName(member, "MiterLength"))
            style.m_miterLength = Int();
        SkipToClose();
    }
    // The action gets a copy, so what it does to its argument does not reach the rendition.
    WT_Line_Style copy = style;
    return Call(m_file.m_lineStyleAction, copy);
}

WT_Result CW2dParser::AsciiFont()
{
    // As with line styles, members change the current font in place; this opcode calls no action.
    WT_Font& font = Changed().m_font;
    std::string member;
    while (NextMember(member))
    {
        if (SameName(member, "Name"))
            font.m_name = String();
        else if (SameName(member, "Charset"))
            font.m_charset = uint8_t(Int());
        else if (SameName(member, "Pitch"))
        {
            std::string pitch = QuotedOrWord();
            // fixed gives 1, variable 2, anything else 0.
            font.m_pitch = SameName(pitch, "fixed") ? 1 : SameName(pitch, "variable") ? 2 : 0;
        }
        else if (SameName(member, "Family"))
        {
            static const char* const kFamilies[] = {"roman", "swiss", "modern", "script", "decorative"};
            std::string family = QuotedOrWord();
            font.m_family = 0;
            // A family name sets the upper four bits to its place plus one: roman 0x10, swiss
            // 0x20, through decorative 0x50; an unknown name leaves 0.
            for (int i = 0; i < 5; ++i)
                if (SameName(family, kFamilies[i]))
                    font.m_family = uint8_t((i + 1) << 4);
        }
        else if (SameName(member, "Style"))
        {
            // Style starts from neither bold nor italic and adds each word. An empty word, met at
            // a '(' or at the end of input, ends the list, so the loop cannot stay in place.
            font.m_bold = font.m_italic = false;
            while (PeekPastSpace() != ')')
            {
                std::string word = QuotedOrWord();
                if (word.empty())
                    break;
                font.m_bold |= SameName(word, "bold");
                font.m_italic |= SameName(word, "italic");
            }
        }
        else if (SameName(member, "Height"))
            font.m_height = Int();
        else if (SameName(member, "Rotation"))
            font.m_rotation = uint16_t(Int());
        else if (SameName(member, "Widthscale"))
            font.m_widthScale = uint16_t(Int());
        else if (SameName(member, "Spacing"))
            font.m_spacing = uint16_t(Int());
        else if (SameName(member, "Oblique"))
            font.m_oblique = uint16_t(Int());
        else if (SameName(member, "Flags"))
            font.m_flags = uint32_t(Int());
        SkipToClose();
    }
    return WT_Result_Success;
}

WT_Result CW2dParser::AsciiText()
{
    // Position and string come first, then members. Only Bounds is read, one point per corner of
    // m_bounds; other members are passed over.
    WT_Text text;
    text.m_position = AsciiPoint();
    text.m_string = String();
    std::string member;
    while (NextMember(member))
    {
        if (SameName(member, "Bounds"))
        {
            for (WT_Logical_Point& corner : text.m_bounds)
                corner = AsciiPoint();
            text.m_hasBounds = true;
        }
        SkipToClose();
    }
    return Call(m_file.m_textAction, text);
}

WT_Result CW2dParser::AsciiEllipse(bool ellipse)
{
    // A circle gives one radius, an ellipse its two axes as a point. Optional angles follow as
    // "start,end", and an ellipse may add a tilt; any left out stays 0, which EmitEllipse turns
    // into a whole outline.
    WT_Outline_Ellipse shape;
    shape.m_centre = AsciiPoint();
    if (ellipse)
    {
        WT_Logical_Point axes = AsciiPoint();
        shape.m_major = axes.m_x;
        shape.m_minor = axes.m_y;
    }
    else
    {
        shape.m_major = shape.m_minor = Int();
    }
    uint32_t start = 0, end = 0, tilt = 0;
    if (PeekPastSpace() != ')')
    {
        WT_Logical_Point angles = AsciiPoint();
        start = uint32_t(angles.m_x);
        end = uint32_t(angles.m_y);
        if (ellipse && PeekPastSpace() != ')')
            tilt = uint32_t(Int());
    }
    SkipToClose();
    return EmitEllipse(shape, start, end, tilt);
}

WT_Result CW2dParser::AsciiUnits()
{
    // The name is optional. The matrix comes as "((a b c d) (...) (...) (...))": NextMember enters
    // the outer '(' and, meeting the inner '(' at once, returns an empty name.
    WT_Units units;
    if (PeekPastSpace() != '(')
        units.m_name = String();
    std::string member;
    if (NextMember(member))
    {
        // The matrix: four rows of four numbers, each row in parentheses.
        if (!member.empty())
            Broken("a units matrix was expected");
        for (int row = 0; row < 4; ++row)
        {
            if (PeekPastSpace() != '(')
                Broken("a units matrix row was expected");
            m_in.Next();
            Enter();
            for (int column = 0; column < 4; ++column)
                units.m_transform(row, column) = Real();
            // Ends this row at its ')'.
            SkipToClose();
        }
        // The first closes the matrix's outer parenthesis, the second the opcode itself, whose ')'
        // NextMember never read.
        SkipToClose();
        SkipToClose();
    }
    return Call(m_file.m_unitsAction, units);
}

WT_Result CW2dParser::AsciiImage(bool compressed)
{
    // Operands come in this order: format name, identifier, columns and rows as one point, the two
    // corners, then members. A ColorMap member gives the map; a member whose name starts with a
    // digit is the data, that name being its byte count, as in "(1024 89AB...)".
    std::string formatName = QuotedOrWord();
    int format = 0;
    if (compressed)
    {
        for (const CImageFormatName& known : kCompressedImageFormats)
            if (SameName(formatName, known.name))
                format = known.format;
    }
    else
    {
        for (const CImageFormatName& known : kImageFormats)
            if (SameName(formatName, known.name))
                format = known.format;
    }
    if (format == 0)
    {
        // A format this reader does not know: the image is left out.
        SkipToClose();
        return WT_Result_Success;
    }
    WT_PNG_Group4_Image image;
    image.m_format = uint8_t(format);
    image.m_identifier = Int();
    WT_Logical_Point size = AsciiPoint();
    // Columns and rows must each fit 16 bits; 65536 is rejected.
    if (size.m_x < 0 || size.m_x > 65535 || size.m_y < 0 || size.m_y > 65535)
        Broken("image columns or rows beyond 16 bits");
    image.m_columns = uint16_t(size.m_x);
    image.m_rows = uint16_t(size.m_y);
    image.m_min = AsciiPoint();
    image.m_max = AsciiPoint();
    bool hasData = false;
    std::string member;
    while (NextMember(member))
    {
        if (SameName(member, "ColorMap"))
        {
            image.m_colorMap = AsciiColorMap();
            image.m_hasColorMap = true;
        }
        else if (!member.empty() && IsDigit(uint8_t(member[0])))
        {
            ReadHexData(member, image);
            hasData = true;
        }
        SkipToClose();
    }
    // A known format with no data member fails.
    if (!hasData)
        Broken("an image without its data");
    return EmitImage(image, compressed);
}

void CW2dParser::ReadHexData(const std::string& sizeText, WT_PNG_Group4_Image& image)
{
    // The count is checked against maxRasterBytes after each digit, so it cannot overflow: with a
    // limit of 1000, "99999" fails at its fourth digit.
    long long size = 0;
    for (char c : sizeText)
    {
        if (!IsDigit(uint8_t(c)))
            Broken("an image's data size is no number");
        size = size * 10 + (c - '0');
        if (size > m_limits.maxRasterBytes)
            Broken("an image's data is larger than " + std::to_string(m_limits.maxRasterBytes) + " bytes");
    }
    // ReadImageData calls HexPairs to take bytes, two digits each, up to the amount it asks for.
    const long long read =
        ReadImageData(image, size, [this](std::vector<uint8_t>& data, size_t upTo) { HexPairs(data, upTo); });
    // After the data only space may come before the member's ')', which is left for the caller's
    // SkipToClose. A hex digit here means more data than the count, any other byte a bad
    // character.
    for (;;)
    {
        int c = m_in.Peek();
        if (c < 0)
            Truncated();
        if (c == ')')
            break;
        m_in.Next();
        if (IsSpace(c))
            continue;
        Broken(HexValue(c) < 0 ? "an image's data holds a character that is no hex digit"
                               : "an image's data is longer than its size");
    }
    // Data that stopped early at ')' is caught here, since ReadImageData returns the bytes it
    // took.
    if (read != size)
        Broken("an image's data is shorter than its size");
}

void CW2dParser::HexPairs(std::vector<uint8_t>& data, size_t upTo)
{
    // Fills data until it holds upTo bytes or a ')' comes; the ')' is not consumed. high holds a
    // first digit waiting for its second, -1 when none.
    int high = -1;
    while (data.size() < upTo)
    {
        if (high < 0)
        {
            // Unbroken pairs of digits in the buffer, the bulk of an image,
            // taken together; what is left goes a character at a time.
            const uint8_t* at = m_in.Advance(0);
            // The run is bounded by the whole pairs buffered and by the bytes still wanted, so it
            // never reads past the buffer. "0AFF 12" takes 0A and FF at once, stops at the space,
            // which the step below skips, then takes 12 at once again.
            const size_t most = std::min(m_in.Available() / 2, upTo - data.size());
            size_t pairs = 0;
            while (pairs < most && kHex[at[2 * pairs]] >= 0 && kHex[at[2 * pairs + 1]] >= 0)
                ++pairs;
            if (pairs > 0)
            {
                const size_t from = data.size();
                data.resize(from + pairs);
                for (size_t i = 0; i < pairs; ++i)
                    data[from + i] = uint8_t(kHex[at[2 * i]] << 4 | kHex[at[2 * i + 1]]);
                m_in.Advance(2 * pairs);
                continue;
            }
        }
        int c = m_in.Peek();
        if (c < 0)
            Truncated();
        // Stopping at ')' lets the caller find data shorter than its count.
        if (c == ')')
            break;
        m_in.Next();
        if (IsSpace(c))
            continue;
        int value = HexValue(c);
        if (value < 0)
            Broken("an image's data holds a character that is no hex digit");
        if (high < 0)
        {
            high = value;
            continue;
        }
        data.push_back(uint8_t(high << 4 | value));
        high = -1;
    }
    // A digit left without its partner, as in "0A1)", is rejected.
    if (high >= 0)
        Broken("an image's data has an odd number of hex digits");
}

void CW2dParser::BinaryBytes(std::vector<uint8_t>& data, size_t upTo)
{
    // Fills data to upTo bytes from the stream, with no check on content.
    while (data.size() < upTo)
    {
        // The bytes at hand taken at once; a refill a byte at a time.
        const size_t count = std::min(m_in.Available(), upTo - data.size());
        if (count == 0)
        {
            data.push_back(Byte());
            continue;
        }
        const uint8_t* at = m_in.Advance(count);
        data.insert(data.end(), at, at + count);
        // As in QuotedBytes, bytes taken through Advance count toward m_taken for EndBinary.
        m_taken += (long long)count;
    }
}

namespace
{

// What of an image's data is read before its size is asked: enough for a
// PNG's header and a JPEG's usual markers before its frame.
constexpr size_t kImageHead = 64 * 1024;

// Most significant byte first, as PNG and JPEG store sizes: bytes 0x01 0x2C give 300.
uint32_t BigEndian(const uint8_t* at, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | at[i];
    return value;
}

// The width and height a PNG's header or a JPEG's frame marker in the head
// of the data gives; false when it holds neither.
bool HeadSize(const std::vector<uint8_t>& head, long long& columns, long long& rows)
{
    // A PNG starts with its eight-byte signature, then the IHDR chunk, whose length and type fill
    // bytes 8 to 15; width and height follow at 16 and 20, so 24 bytes are needed.
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (head.size() >= 24 && std::equal(kPng, kPng + 8, head.begin()) &&
        std::memcmp(head.data() + 12, "IHDR", 4) == 0)
    {
        columns = BigEndian(head.data() + 16, 4);
        rows = BigEndian(head.data() + 20, 4);
        return true;
    }
    // A JPEG starts with the start-of-image marker 0xFF 0xD8.
    if (head.size() < 4 || head[0] != 0xFF || head[1] != 0xD8)
        return false;
    // Markers, each with a length, up to a start of frame (not a DHT 0xC4,
    // JPG 0xC8 or DAC 0xCC) or of the scan.
    for (size_t at = 2; at + 4 <= head.size();)
    {
        // Each marker is 0xFF and a code. Padding 0xFF bytes are passed one at a time, TEM (0x01)
        // and RST0 to RST7 stand alone with no length, and reaching the scan or the end of image
        // first gives no size.
        if (head[at] != 0xFF)
            return false;
        const uint8_t marker = head[at + 1];
        if (marker == 0xFF)
        {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
        {
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return false;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        {
            if (at + 9 > head.size())
                return false;
            // A frame segment holds its length (2 bytes), sample precision (1), then height and
            // width (2 each), so rows sit 5 bytes and columns 7 bytes past the marker, and nine
            // bytes must be present.
            rows = BigEndian(head.data() + at + 5, 2);
            columns = BigEndian(head.data() + at + 7, 2);
            return true;
        }
        // Other segments are passed by their length, which counts its own two bytes: an APP0 at
        // offset 2 with length 16 moves the walk to offset 20.
        at += 2 + BigEndian(head.data() + at + 2, 2);
    }
    return false;
}

} // namespace

template <typename Take>
long long CW2dParser::ReadImageData(WT_PNG_Group4_Image& image, long long size, Take take)
{
    // take must fill data to the amount asked, stopping early only at the close of the data. The
    // head is read first, so the pixel size is known before any larger buffer is made.
    std::vector<uint8_t>& data = image.m_data;
    take(data, size_t(std::min<long long>(size, kImageHead)));
    // With no PNG or JPEG size in the head, the declared columns and rows are used as the pixel
    // size.
    if (!HeadSize(data, image.m_pixelColumns, image.m_pixelRows))
    {
        image.m_pixelColumns = image.m_columns;
        image.m_pixelRows = image.m_rows;
    }
    const WT_Image_Size_Filter filter = m_file.m_imageSizeFilter;
    const WT_Image_Data_Sink sink = m_file.m_imageDataSink;
    // Three outcomes: a filter that refuses the size marks the image too large and its data is
    // passed over; a sink that accepts the head at offset 0 marks it streamed and gets the rest in
    // pieces; otherwise all the data is kept in the image.
    if (filter != nullptr && !filter(image.m_pixelColumns, image.m_pixelRows, m_file))
        image.m_tooLarge = true;
    else if (sink != nullptr && sink(image, size, 0, data.data(), data.size(), m_file))
        image.m_streamed = true;
    else
    {
        // Room for all of it at once: no copies as it grows.
        data.reserve(size_t(size));
        take(data, size_t(size));
        return (long long)data.size();
    }
    // Passed over, or handed on, a piece at a time.
    long long read = (long long)data.size();
    // Each piece holds at most kImageHead bytes and goes to the sink with its offset. For a size
    // of 200000, the head is 65536 and pieces follow at 65536, 131072 and 196608, the last 3392
    // bytes long.
    while (read < size)
    {
        data.clear();
        take(data, size_t(std::min<long long>(size - read, kImageHead)));
        // An empty piece means the data closed early; read then falls short of size, for the
        // caller to report.
        if (data.empty())
            break;
        if (image.m_streamed)
            sink(image, size, read, data.data(), data.size(), m_file);
        read += (long long)data.size();
    }
    // Swapping with an empty vector frees the buffer, so an image passed over or streamed carries
    // no data, as EmitImage allows.
    std::vector<uint8_t>().swap(data);
    return read;
}

// ---- extended binary opcodes ----

WT_Result CW2dParser::ExtendedBinary()
{
    // The '{' has been consumed. The 32-bit size counts the 16-bit id, the operands and the
    // closing '}', hence the minimum of 3 and a body of size - 3: a size of 7 leaves 4 operand
    // bytes.
    uint32_t size = U32();
    if (size != 0 && size < 3)
        Broken("an extended binary opcode of size " + std::to_string(size));
    uint16_t id = U16();
    // Ids 0x0010 and 0x0011 open a compressed section, read with MakeLzDecoder and MakeZlibDecoder
    // respectively; its decoded bytes are read as opcodes until they run out, when Opcode leaves
    // the section.
    bool compressed = id == 0x0010 || id == 0x0011;
    if (size == 0 && !compressed)
        Broken("an extended binary opcode of unknown size outside compression");
    if (compressed)
    {
        if (m_in.InSection())
            Broken("a compressed section inside another");
        // The span leaves out id and '}' as any body does; a size of 0 gives -1, a span of unknown
        // length. The decoded bytes are bounded by maxEntryBytes in both cases.
        long long span = size == 0 ? -1 : (long long)size - 3;
        m_in.m_inflateLimit = m_limits.maxEntryBytes;
        m_in.EnterSection(id == 0x0011 ? MakeZlibDecoder(m_raw, span) : MakeLzDecoder(m_raw, span));
        return WT_Result_Success;
    }
    long long body = (long long)size - 3;
    // m_taken restarts after the id, so it counts operand bytes only, which EndBinary compares
    // with body.
    m_taken = 0;
    WT_Result result = WT_Result_Success;
    switch (id)
    {
    case 0x0001: {
        // A count byte of 0 means 256 entries of four bytes, so the body is 1 + 4 x count: 9 bytes
        // for two entries.
        uint32_t count = Byte();
        if (count == 0)
            count = 256;
        std::vector<WT_RGBA32> entries;
        for (uint32_t i = 0; i < count; ++i)
            entries.push_back(BinaryColor());
        EndBinary(body);
        return NewColorMap(WT_Color_Map(std::move(entries)));
    }
    case 0x0002:
    case 0x0003:
    case 0x0004:
    case 0x0005:
    case 0x0006:
    case 0x0007:
    case 0x0008:
    case 0x0009:
    case 0x000C:
    case 0x000D:
        result = BinaryImage(id, body);
        return result;
    default:
        // Unknown ids are passed over byte by byte for their whole body and must still be closed
        // by '}'.
        for (long long i = 0; i < body; ++i)
            Byte();
        EndBinary(body);
        return WT_Result_Success;
    }
}

void CW2dParser::EndBinary(long long body)
{
    // The operands read must fill the body exactly, neither more nor less, and '}' must follow.
    if (m_taken != body)
        Broken("an extended binary opcode's operands do not fill its size");
    if (Byte() != '}')
        Broken("an extended binary opcode is not closed by '}'");
}

WT_RGBA32 CW2dParser::BinaryColor()
{
    // The four bytes are read in order, then stored with the first and third swapped, the
    // arrangement AsciiColor also makes.
    uint8_t r = Byte(), g = Byte(), b = Byte(), a = Byte();
    return {b, g, r, a};
}

WT_Result CW2dParser::BinaryImage(uint16_t id, long long body)
{
    // The fixed fields take 24 bytes: columns and rows (2 each), two corners (8 each) and the
    // identifier (4).
    WT_PNG_Group4_Image image;
    image.m_format = uint8_t(id);
    image.m_columns = U16();
    image.m_rows = U16();
    image.m_min = {S32(), S32()};
    image.m_max = {S32(), S32()};
    image.m_identifier = S32();
    bool compressed = id == WT_Image::Group4 || id == WT_Image::PNG || id == WT_Image::Group4X_Mapped;
    uint32_t mapCount = 0;
    // Mapped formats give a one-byte entry count, 0 meaning 256; compressed formats a 32-bit count
    // of at most 256, where 0 means no map; other formats carry none.
    if (id == WT_Image::Bitonal_Mapped || id == WT_Image::Group3X_Mapped || id == WT_Image::Mapped)
    {
        mapCount = Byte();
        if (mapCount == 0)
            mapCount = 256;
    }
    else if (compressed)
    {
        mapCount = U32();
        if (mapCount > 256)
            Broken("an image's colour map of " + std::to_string(mapCount) + " entries");
    }
    if (mapCount > 0)
    {
        std::vector<WT_RGBA32> entries;
        for (uint32_t i = 0; i < mapCount; ++i)
            entries.push_back(BinaryColor());
        image.m_colorMap = WT_Color_Map(std::move(entries));
        image.m_hasColorMap = true;
    }
    uint32_t dataSize = U32();
    // The data must take exactly what is left of the body. A mapped image with two entries has
    // taken 24 + 1 + 8 + 4 = 37 bytes by here, so a body of 137 requires a data size of 100.
    if ((long long)dataSize != body - m_taken)
        Broken("an image's data size does not match its opcode's size");
    if ((long long)dataSize > m_limits.maxRasterBytes)
        Broken("an image's data is larger than " + std::to_string(m_limits.maxRasterBytes) + " bytes");
    ReadImageData(image, dataSize,
                  [this](std::vector<uint8_t>& data, size_t upTo) { BinaryBytes(data, upTo); });
    EndBinary(body);
    return EmitImage(image, compressed);
}

// ---- objects and attributes ----

namespace
{

// The bytes an object holds, about: what keeping it costs.
template <typename T>
long long HeldBytes(const T& o)
{
    // A rough cost: the object and its entry in the pass, plus what it points at, with three bytes
    // counted per string character.
    long long size = sizeof(T) + sizeof(CW2dKeptPass::CObject);
    if constexpr (std::is_same_v<T, WT_Polyline> || std::is_same_v<T, WT_Polytriangle>)
        size += (long long)o.count() * (long long)sizeof(WT_Logical_Point);
    else if constexpr (std::is_same_v<T, WT_Color_Map>)
        size += (long long)o.size() * (long long)sizeof(WT_RGBA32);
    else if constexpr (std::is_same_v<T, WT_Image> || std::is_same_v<T, WT_PNG_Group4_Image>)
        size += (long long)o.data_size() + (long long)(o.color_map() ? o.color_map()->size() * 4 : 0);
    else if constexpr (std::is_same_v<T, WT_Text>)
        size += (long long)o.string().length() * 3;
    else if constexpr (std::is_same_v<T, WT_Layer>)
        size += (long long)o.layer_name().length() * 3;
    return size;
}

} // namespace

// Records in three layers, each only when its version differs from the last recorded: the colour
// map; the rest of the rendition, with the index of its map; and the light part, with the index of
// its rendition. Returns the index of the light entry describing the current state.
uint32_t CW2dKeptPass::KeepChangedRendition(WT_Rendition& rendition, uint64_t version, uint64_t mapVersion,
                                            uint64_t lightVersion)
{
    bool restChanged = false;
    // Empty lists force a first record whatever the versions.
    if (version != m_version || renditions.empty())
    {
        if (mapVersion != m_mapVersion || maps.empty())
        {
            maps.push_back(rendition.m_colorMap);
            size += (long long)rendition.m_colorMap.size() * 4 + (long long)sizeof(WT_Color_Map);
            m_mapVersion = mapVersion;
        }
        // Put down without its map, which is put down apart.
        WT_Color_Map map = std::move(rendition.m_colorMap);
        // Moving the map out and back leaves an empty map in the copy pushed below, without
        // copying the map a second time.
        rendition.m_colorMap = WT_Color_Map();
        renditions.push_back(rendition);
        rendition.m_colorMap = std::move(map);
        renditionMaps.push_back(uint32_t(maps.size() - 1));
        size += (long long)sizeof(WT_Rendition) + rendition.m_font.font_name().length() * 3 +
                rendition.m_layer.layer_name().length() * 3;
        m_version = version;
        restChanged = true;
    }
    // A new rendition entry always gets a new light entry, since each light refers to the latest
    // rendition.
    if (restChanged || lightVersion != m_lightVersion || lights.empty())
    {
        lights.push_back({rendition.m_color, rendition.m_lineWeight, rendition.m_linePattern,
                          rendition.m_fill, rendition.m_visibility, uint32_t(renditions.size() - 1)});
        size += (long long)sizeof(CRendition);
        m_lightVersion = lightVersion;
    }
    m_lastLight = uint32_t(lights.size() - 1);
    return m_lastLight;
}

void CW2dKeptPass::NewPointBlock(size_t count)
{
    // A block holds at least kBlock points, more when one object needs more; pointEnd and
    // pointRoom describe its free space for TakePoints.
    constexpr size_t kBlock = 8000; // under the size the C library maps apart
    const size_t room = std::max(count, kBlock);
    pointBlocks.push_back({std::make_unique_for_overwrite<WT_Logical_Point[]>(room), room});
    pointEnd = pointBlocks.back().points.get() + room;
    pointRoom = room;
    size += (long long)(room * sizeof(WT_Logical_Point));
}

template <typename Object>
void CW2dParser::KeepObject(Object& object)
{
    // Setting m_keep to null ends keeping for the rest of the pass: no later object is kept.
    CW2dKeptPass& keep = *m_keep;
    // Places among a kind's objects are of 24 bits. An image whose data went
    // to the data sink would be handed out again without it.
    bool handedOn = false;
    if constexpr (std::is_base_of_v<WT_Image, Object>)
        handedOn = object.m_streamed;
    // Objects are numbered with 24 bits, so at 2^24 = 16777216 objects keeping stops.
    if (handedOn || keep.objects.size() >= (1u << 24))
    {
        m_keep = nullptr;
        return;
    }
    if constexpr (std::is_same_v<Object, WT_Polyline> || std::is_same_v<Object, WT_Polytriangle>)
    {
        // The points go among the pass's: the object keeps its room. Its
        // index holds its count, so a count of more than 24 bits is not kept.
        using Kept =
            std::conditional_t<std::is_same_v<Object, WT_Polyline>, CKeptPolyline, CKeptPolytriangle>;
        const size_t count = size_t(object.count());
        if (count >= (1u << 24))
        {
            m_keep = nullptr;
            return;
        }
        // count is below 2^24 here; a count of 0 copies nothing.
        WT_Logical_Point* points = keep.TakePoints(count);
        if (count != 0)
            std::memcpy(points, object.points(), count * sizeof(WT_Logical_Point));
        keep.objects.emplace_back(keep.steps, KeepRendition(), uint32_t(count), CKeptObjects::Number<Kept>());
        keep.size += (long long)sizeof(CW2dKeptPass::CObject);
    }
    else
    {
        // Each other kind has its own deque, and the entry records the object's place in it before
        // the push, so that place is its index.
        std::deque<Object>& store = keep.kinds.Of<Object>();
        keep.objects.emplace_back(keep.steps, KeepRendition(), uint32_t(store.size()),
                                  CKeptObjects::Number<Object>());
        store.push_back(std::move(object));
        keep.size += HeldBytes(store.back());
    }
    // Beyond what a pass may hold, nothing is kept.
    if (keep.size > m_limits.maxKeptBytes)
        m_keep = nullptr;
}

template <typename Object, typename Action>
[[gnu::always_inline]] inline WT_Result CW2dParser::Call(Action action, Object& object)
{
    // m_muted counts objects to pass quietly. With m_muted at 2, the next two calls succeed
    // without their actions, the third returns m_mutedFailure and leaves m_muted at -1, and later
    // calls run actions again.
    if (m_muted >= 0)
    {
        // Read again quietly up to the object whose action failed.
        if (m_muted-- > 0)
            return WT_Result_Success;
        return m_mutedFailure;
    }
    // A missing action counts as success, so objects of kinds with no action are still kept.
    WT_Result result = action ? action(object, m_file) : WT_Result_Success;
    if (m_keep)
    {
        // A pass whose action failed is not kept: it would go on from inside
        // the opcode.
        if (result != WT_Result_Success)
            m_keep = nullptr;
        else
            KeepObject(object);
    }
    return result;
}

void CW2dParser::SetDirectColor(WT_RGBA32 color)
{
    // The closest index is looked up only when red, green or blue differ from the last direct
    // colour, or after a map change cleared it to -1; alpha takes no part.
    if (m_lastDirect.m_r != color.m_r || m_lastDirect.m_g != color.m_g || m_lastDirect.m_b != color.m_b ||
        m_lastDirectIndex < 0)
    {
        m_lastDirect = color;
        m_lastDirectIndex = R().m_colorMap.closest_index(color);
    }
    Light().m_color.set(m_lastDirectIndex, color);
}

void CW2dParser::SetColorIndex(int32_t index)
{
    // The index must lie within the current map, 0 to size - 1.
    if (index < 0 || index >= R().m_colorMap.size())
        Broken("colour index " + std::to_string(index) + " outside the colour map of " +
               std::to_string(R().m_colorMap.size()) + " entries");
    Light().m_color.set(index, R().m_colorMap.map(index));
}

WT_Result CW2dParser::NewColorMap(WT_Color_Map map)
{
    // m_lastDirectIndex is cleared, since a closest index found in the old map need not fit the
    // new one.
    ChangedMap().m_colorMap = map;
    m_lastDirectIndex = -1;
    // The current index stays, as long as the new map has it.
    int index = R().m_color.index() < map.size() ? R().m_color.index() : 0;
    Light().m_color.set(index, map.map(index));
    return Call(m_file.m_colorMapAction, map);
}

WT_Result CW2dParser::SetLayer(int32_t number, WT_String name)
{
    // The layer takes the current visibility and enters the rendition before its action is called.
    WT_Layer layer(number, std::move(name), R().m_visibility);
    Changed().m_layer = layer;
    return Call(m_file.m_layerAction, layer);
}

WT_Result CW2dParser::SetLinePattern(int32_t id)
{
    // The pattern is stored before the action, so it holds even when the action fails.
    WT_Line_Pattern pattern(id);
    Light().m_linePattern = pattern;
    return Call(m_file.m_linePatternAction, pattern);
}

inline WT_Result CW2dParser::EmitOwnPolyline()
{
    // With fill on, three points or more make a polygon, a kind without action.
    if (R().m_fill && m_points.size() >= 3)
        return WT_Result_Success;
    return Call(m_file.m_polylineAction, m_polyline);
}

WT_Result CW2dParser::EmitPolyline(std::vector<WT_Logical_Point>& points)
{
    // The parser's own points are its polyline's: handed over where they lie.
    if (&points == &m_polyline.m_points)
        return EmitOwnPolyline();
    // With fill on, three points or more make a polygon, a kind without action.
    if (R().m_fill && points.size() >= 3)
        return WT_Result_Success;
    WT_Polyline polyline(std::move(points));
    WT_Result result = Call(m_file.m_polylineAction, polyline);
    // The points' room serves the next object.
    points = std::move(polyline.m_points);
    return result;
}

WT_Result CW2dParser::EmitLine(WT_Logical_Point a, WT_Logical_Point b)
{
    std::vector<WT_Logical_Point>& points = LinePoints();
    points[0] = a;
    points[1] = b;
    // Two points are never a polygon.
    return Call(m_file.m_polylineAction, m_line);
}

WT_Result CW2dParser::EmitEllipse(WT_Outline_Ellipse& ellipse, uint32_t start, uint32_t end, uint32_t tilt)
{
    // Angles keep their low 16 bits. Equal start and end mean the whole outline, 0 to 65536, and
    // an end of 0 also means 65536: 100 and 100 give 0 to 65536, 16384 and 0 give 16384 to 65536.
    if (ellipse.m_major < 0 || ellipse.m_minor < 0)
        Broken("a negative radius");
    start &= 0xFFFF;
    end &= 0xFFFF;
    ellipse.m_start = uint16_t(start == end ? 0 : start);
    ellipse.m_end = start == end || end == 0 ? 65536u : end;
    ellipse.m_tilt = uint16_t(tilt);
    // Filled, it is a disc or wedge: a kind without action.
    if (R().m_fill)
        return WT_Result_Success;
    return Call(m_file.m_outlineEllipseAction, ellipse);
}

WT_Result CW2dParser::EmitImage(WT_PNG_Group4_Image& image, bool compressed)
{
    // Uncompressed pixels must cover rows x columns, as readers of the data
    // rely on; an image passed over for its size, or handed on as it was
    // read, has none.
    long long pixels = (long long)image.m_rows * image.m_columns;
    // Bitonal rows hold one bit per column, rounded up to whole bytes: 10 columns by 3 rows need 3
    // x 2 = 6 bytes, where RGB needs 90 and RGBA 120. Compressed and other formats need no
    // minimum.
    long long needed = 0;
    switch (image.m_format)
    {
    case WT_Image::Bitonal_Mapped:
        needed = (long long)image.m_rows * ((image.m_columns + 7) / 8);
        break;
    case WT_Image::Indexed:
    case WT_Image::Mapped:
        needed = pixels;
        break;
    case WT_Image::RGB:
        needed = pixels * 3;
        break;
    case WT_Image::RGBA:
        needed = pixels * 4;
        break;
    default:
        break;
    }
    if (!image.m_tooLarge && !image.m_streamed && (long long)image.m_data.size() < needed)
        Broken("an image's data is shorter than its rows and columns need");
    // Compressed formats go to the PNG and Group 4 action, the others to the image action through
    // their WT_Image base.
    if (compressed)
        return Call(m_file.m_pngGroup4ImageAction, image);
    WT_Image& plain = image;
    return Call(m_file.m_imageAction, plain);
}

// ---- the opcodes ----

WT_Result CW2dParser::EmitPoints(std::vector<WT_Logical_Point>& points, int kind)
{
    // Sets of other kinds call no action: their points have been read and are dropped.
    if (kind == kPolyline)
        return EmitPolyline(points);
    if (kind == kPolytriangle)
    {
        // As in EmitPolyline, the points pass through the strip and back, so their storage is
        // reused.
        WT_Polytriangle strip(std::move(points));
        WT_Result result = Call(m_file.m_polytriangleAction, strip);
        points = std::move(strip.m_points);
        return result;
    }
    return WT_Result_Success;
}

// Room for the points an object announces, as far as a first guess goes: a
// count the data does not hold must not take memory it would not use.
void CW2dParser::StartPoints(uint32_t count)
{
    // The vector still grows past 4096 as points are pushed.
    m_points.clear();
    m_points.reserve(std::min<uint32_t>(count, 4096));
}

// The points read one by one, each where its bytes come.
void CW2dParser::SlowPointSet(uint32_t count, bool wide, bool colours)
{
    // Each read may refill the buffer or fail at its own byte. Gouraud sets carry a 32-bit colour
    // per vertex, read and dropped.
    StartPoints(count);
    std::vector<WT_Logical_Point>& points = m_points;
    for (uint32_t i = 0; i < count; ++i)
    {
        points.push_back(wide ? Point32() : Point16());
        if (colours)
            S32(); // the vertex's colour
    }
}

// The points of a set whose bytes are all at hand, read in one run. False,
// with nothing taken, when they are not, or when a point leaves the 32-bit
// range: the point by point reading then fails where it should.
template <bool Wide, bool Colours>
inline bool CW2dParser::FastPointSet(uint32_t count)
{
    // A 16-bit point takes two 2-byte steps, a 32-bit one two 4-byte steps, and Gouraud vertices
    // add 4 colour bytes. Sets over 4096 points, or not wholly buffered, go the slow way.
    constexpr size_t stride = (Wide ? 8 : 4) + (Colours ? 4 : 0);
    if (count == 0 || count > 4096 || m_in.Available() < size_t(count) * stride)
        return false;
    const uint8_t* at = m_in.Advance(0);
    // Every point is written below: the last object's points need no clearing.
    m_points.resize(count);
    WT_Logical_Point* to = m_points.data();
    // Coordinates are summed in 64 bits, so a step past the 32-bit range is seen rather than
    // wrapped.
    int64_t x = m_x, y = m_y;
    // 16-bit steps that cannot leave 32 bits, however they go, need no check
    // point by point.
    const int64_t reach = int64_t(count) * 32768;
    if (!Wide && x - reach >= INT32_MIN && x + reach <= INT32_MAX && y - reach >= INT32_MIN &&
        y + reach <= INT32_MAX)
    {
        int32_t x32 = int32_t(x), y32 = int32_t(y);
        uint32_t i = 0;
        if constexpr (!Colours)
        {
            static_assert(sizeof(WT_Logical_Point) == 8, "a point is its two 32-bit coordinates");
            // Four steps at a time: widened to 32 bits and summed in place,
            // each point the one before it plus its step.
            __m128i last = _mm_set_epi32(y32, x32, y32, x32);
            for (; i + 4 <= count; i += 4, at += 16)
            {
                const __m128i steps = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                // Interleaving the steps with themselves and shifting right by 16 sign-extends
                // each to 32 bits: first holds dx0, dy0, dx1, dy1 and second dx2, dy2, dx3, dy3.
                __m128i first = _mm_srai_epi32(_mm_unpacklo_epi16(steps, steps), 16);
                __m128i second = _mm_srai_epi32(_mm_unpackhi_epi16(steps, steps), 16);
                // Adding a copy shifted up by 8 bytes makes the upper pair a running sum: dx0,
                // dy0, dx0+dx1, dy0+dy1.
                first = _mm_add_epi32(first, _mm_slli_si128(first, 8));
                second = _mm_add_epi32(second, _mm_slli_si128(second, 8));
                // Adding the previous point gives points 0 and 1; the second half adds point 1
                // twice over, giving points 2 and 3, and point 3 becomes the previous point for
                // the next four.
                first = _mm_add_epi32(first, last);
                second = _mm_add_epi32(second, _mm_shuffle_epi32(first, _MM_SHUFFLE(3, 2, 3, 2)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), first);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 2), second);
                last = _mm_shuffle_epi32(second, _MM_SHUFFLE(3, 2, 3, 2));
            }
            // Lane 0 holds x and lane 1 y of the last point written; the rest, fewer than four, go
            // on one at a time.
            x32 = _mm_cvtsi128_si32(last);
            y32 = _mm_cvtsi128_si32(_mm_shuffle_epi32(last, _MM_SHUFFLE(1, 1, 1, 1)));
        }
        // The whole path for Gouraud sets too, whose stride passes over each vertex's colour
        // bytes.
        for (; i < count; ++i, at += stride)
        {
            x32 += int16_t(uint16_t(at[0] | unsigned(at[1]) << 8));
            y32 += int16_t(uint16_t(at[2] | unsigned(at[3]) << 8));
            to[i] = {x32, y32};
        }
        x = x32;
        y = y32;
    }
    else
    {
        // Steps are little-endian, as in the path above.
        for (uint32_t i = 0; i < count; ++i, at += stride)
        {
            if constexpr (Wide)
            {
                x += int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 |
                             uint32_t(at[3]) << 24);
                y += int32_t(uint32_t(at[4]) | uint32_t(at[5]) << 8 | uint32_t(at[6]) << 16 |
                             uint32_t(at[7]) << 24);
            }
            else
            {
                x += int16_t(uint16_t(at[0] | unsigned(at[1]) << 8));
                y += int16_t(uint16_t(at[2] | unsigned(at[3]) << 8));
            }
            if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
            {
                // m_x, m_y and the input are untouched, so the slow path starts the set again from
                // the same bytes and the same current point.
                m_points.clear();
                return false;
            }
            to[i] = {int32_t(x), int32_t(y)};
        }
    }
    // Only now are the bytes consumed and the current point moved, so a false return leaves both
    // as they were.
    m_in.Advance(size_t(count) * stride);
    m_taken += (long long)(size_t(count) * stride);
    m_x = x;
    m_y = y;
    return true;
}

// One road per form of point set, from its count to its action.
template <bool Wide, int Kind>
WT_Result CW2dParser::PointSet(uint32_t count)
{
    // The limit is checked before any reading, so a large count fails at once.
    if ((long long)count > m_limits.maxPoints)
        Broken("an object of " + std::to_string(count) + " points");
    if (!FastPointSet<Wide, Kind == kGouraud>(count))
        SlowPointSet(count, Wide, Kind == kGouraud);
    // Polylines go straight to EmitOwnPolyline, without passing through EmitPoints.
    if constexpr (Kind == kPolyline)
        return EmitOwnPolyline();
    else
        return EmitPoints(m_points, Kind);
}

template <bool Wide, int Kind>
WT_Result CW2dParser::CountedPointSet()
{
    // A count of one byte at hand, as most are: taken at once.
    if (m_in.Available() > 0 && *m_in.Advance(0) != 0)
    {
        // The byte is taken with Advance, so m_taken is raised here.
        ++m_taken;
        return PointSet<Wide, Kind>(*m_in.Advance(1));
    }
    // A zero byte has not been consumed, so Count reads the count from its first byte.
    return PointSet<Wide, Kind>(Count());
}

WT_Result CW2dParser::AsciiPointSet(int kind)
{
    // Each point becomes the current point in turn, so the last is current afterwards.
    int32_t count = Int();
    if (count < 0 || count > m_limits.maxPoints)
        Broken("an object of " + std::to_string(count) + " points");
    StartPoints(uint32_t(count));
    std::vector<WT_Logical_Point>& points = m_points;
    for (int32_t i = 0; i < count; ++i)
        points.push_back(AsciiDrawingPoint());
    return EmitPoints(points, kind);
}

WT_Result CW2dParser::ContourSet(bool wide)
{
    // The total is checked after each contour's count, so it stays within the limit plus one
    // 32-bit count and cannot overflow. The points are then read and dropped: contours call no
    // action.
    uint32_t contours = Count();
    long long total = 0;
    for (uint32_t i = 0; i < contours; ++i)
    {
        total += Count();
        if (total > m_limits.maxPoints)
            Broken("a contour set of more than " + std::to_string(m_limits.maxPoints) + " points");
    }
    for (long long i = 0; i < total; ++i)
        wide ? Point32() : Point16();
    return WT_Result_Success;
}

WT_Result CW2dParser::BinaryFont()
{
    // Bits 0 to 10 of the mask each announce one field, read in bit order; a set bit among 11 to
    // 15 is an unknown field and fails. A mask of 0x0021 gives a name, then a 32-bit height.
    uint16_t mask = U16();
    if (mask & 0xF800)
        Broken("a font with unknown fields");
    WT_Font& font = Changed().m_font;
    if (mask & 0x0001)
        font.m_name = String();
    if (mask & 0x0002)
        font.m_charset = Byte();
    if (mask & 0x0004)
        font.m_pitch = Byte();
    if (mask & 0x0008)
        font.m_family = Byte();
    if (mask & 0x0010)
    {
        // Bit 0 of the style byte is bold, bit 1 italic.
        uint8_t style = Byte();
        font.m_bold = (style & 1) != 0;
        font.m_italic = (style & 2) != 0;
    }
    if (mask & 0x0020)
        font.m_height = Length32();
    if (mask & 0x0040)
        font.m_rotation = U16();
    if (mask & 0x0080)
        font.m_widthScale = U16();
    if (mask & 0x0100)
        font.m_spacing = U16();
    if (mask & 0x0200)
        font.m_oblique = U16();
    if (mask & 0x0400)
        font.m_flags = U32();
    return WT_Result_Success;
}

WT_Result CW2dParser::BinaryText(bool extras)
{
    // The fuller form adds, after position and string, an overscore list, an underscore list, the
    // bounds as one 32-bit point per corner and one more list, all but the bounds passed over.
    WT_Text text;
    text.m_position = Point32();
    text.m_string = String();
    if (extras)
    {
        SkipPositionList(); // overscore
        SkipPositionList(); // underscore
        for (WT_Logical_Point& corner : text.m_bounds)
            corner = Point32();
        text.m_hasBounds = true;
        SkipPositionList();
    }
    return Call(m_file.m_textAction, text);
}

// Inline in both roads: a call of its own costs about what the line does.
[[gnu::always_inline]] inline bool CW2dParser::LineAtOnce(WT_Result& result)
{
    // Both points' bytes at hand, in two steps that cannot leave 32 bits
    // from where the current point is: read at once.
    if (m_in.Available() < 8 || m_x - 65536 < INT32_MIN || m_x + 65536 > INT32_MAX || m_y - 65536 < INT32_MIN ||
        m_y + 65536 > INT32_MAX)
        return false;
    // The 65536 margin above is two steps of at most 32768 each, so neither sum below can leave 32
    // bits. The first point is a step from the current point, the second a step from the first,
    // and the second becomes current.
    const uint8_t* bytes = m_in.Advance(8);
    m_taken += 8;
    const auto step = [](const uint8_t* at) { return int16_t(uint16_t(at[0] | unsigned(at[1]) << 8)); };
    const WT_Logical_Point a{int32_t(m_x) + step(bytes), int32_t(m_y) + step(bytes + 2)};
    const WT_Logical_Point b{a.m_x + step(bytes + 4), a.m_y + step(bytes + 6)};
    m_x = b.m_x;
    m_y = b.m_y;
    // As EmitLine hands it over.
    std::vector<WT_Logical_Point>& points = LinePoints();
    points[0] = a;
    points[1] = b;
    result = Call(m_file.m_polylineAction, m_line);
    return true;
}

WT_Result CW2dParser::Next()
{
    // Most opcodes are lines and 16-bit polylines, one after another: they
    // are read here, on a short road; the others on the long one.
    const int c = m_in.Next();
    // Both fast opcodes set m_depth to 0 as Opcode does for the rest, so each opcode starts its
    // count of parentheses afresh.
    if (c == 0x0C)
    {
        m_depth = 0;
        if (WT_Result result; LineAtOnce(result))
            return result;
        WT_Logical_Point a = Point16();
        return EmitLine(a, Point16());
    }
    if (c == 0x10)
    {
        m_depth = 0;
        return CountedPointSet<false, kPolyline>();
    }
    return Opcode(c);
}

WT_Result CW2dParser::Opcode(int c)
{
    // Loops only over space and the end of a compressed section; any other byte is one opcode,
    // whose result is returned.
    for (;; c = m_in.Next())
    {
        if (c < 0)
        {
            // At the end of a compressed section's bytes, reading goes on in the outer stream.
            if (m_in.InSection())
            {
                m_in.LeaveSection();
                continue;
            }
            ThrowWhip(WT_Result_End_Of_File_Error, "the stream ends without (EndOfDWF) at " + m_in.Where());
        }
        m_depth = 0;
        switch (c)
        {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            continue;
        case '(':
            return ExtendedAscii();
        case '{':
            return ExtendedBinary();
        case 0x03:
            SetDirectColor(BinaryColor());
            return WT_Result_Success;
        case 0x06:
            return BinaryFont();
        case 0x07:
            return CountedPointSet<false, kGouraud>();
        case 0x0B:
            return ContourSet(false);
        case 0x0C: {
            if (WT_Result result; LineAtOnce(result))
                return result;
            WT_Logical_Point a = Point16();
            return EmitLine(a, Point16());
        }
        case 0x0E:
            return WT_Result_Success;
        case 0x10:
            return CountedPointSet<false, kPolyline>();
        case 0x11:
            return CountedPointSet<false, kGouraud>();
        case 0x12: {
            WT_Outline_Ellipse circle;
            // Circle opcodes give angles 0 and 0, which EmitEllipse turns into a whole outline.
            circle.m_centre = Point16();
            circle.m_major = circle.m_minor = U16();
            return EmitEllipse(circle, 0, 0, 0);
        }
        case 0x14:
            return CountedPointSet<false, kPolytriangle>();
        case 0x17:
            Light().m_lineWeight = S32();
            return WT_Result_Success;
        case 0x18:
            return BinaryText(true);
        case 'C':
            // A readable colour index, which must lie in the current map.
            SetColorIndex(Int());
            return WT_Result_Success;
        case 'E': {
            WT_Outline_Ellipse ellipse;
            ellipse.m_centre = AsciiDrawingPoint();
            WT_Logical_Point axes = AsciiPoint();
            ellipse.m_major = axes.m_x;
            ellipse.m_minor = axes.m_y;
            return EmitEllipse(ellipse, 0, 0, 0);
        }
        case 'F':
            Light().m_fill = true;
            return WT_Result_Success;
        case 'G':
        case 'S':
            // These take one readable number and drop it.
            Int();
            return WT_Result_Success;
        case 'L': {
            WT_Logical_Point a = AsciiDrawingPoint();
            return EmitLine(a, AsciiDrawingPoint());
        }
        case 'M':
            return AsciiPointSet(kOther);
        case 'N':
            // 'N', 'n', 's' and 0x87 pass over an operand of fixed size.
            U32();
            return WT_Result_Success;
        case 'O': {
            // The current point is set outright, not by a step; read unsigned, each coordinate
            // must be 0 to 2^31 - 1.
            uint32_t x = U32(), y = U32();
            if (x > uint32_t(INT32_MAX) || y > uint32_t(INT32_MAX))
                Broken("a current point beyond 31 bits");
            m_x = x;
            m_y = y;
            return WT_Result_Success;
        }
        case 'P':
            return AsciiPointSet(kPolyline);
        case 'R': {
            WT_Outline_Ellipse circle;
            circle.m_centre = AsciiDrawingPoint();
            circle.m_major = circle.m_minor = Int();
            return EmitEllipse(circle, 0, 0, 0);
        }
        case 'T':
            return AsciiPointSet(kPolytriangle);
        case 'V':
            Light().m_visibility = true;
            return WT_Result_Success;
        case 'b': {
            // A run of curves: one start point and three more per curve, all 32-bit and dropped as
            // kOther; two curves give 7 points.
            uint32_t curves = Count();
            return PointSet<true, kOther>(1 + 3 * curves);
        }
        case 'c':
            SetColorIndex(Byte());
            return WT_Result_Success;
        case 'e': {
            WT_Outline_Ellipse ellipse;
            ellipse.m_centre = Point32();
            ellipse.m_major = Length32();
            ellipse.m_minor = Length32();
            uint32_t start = U16(), end = U16(), tilt = U16();
            return EmitEllipse(ellipse, start, end, tilt);
        }
        case 'f':
            Light().m_fill = false;
            return WT_Result_Success;
        case 'g':
        case 'q':
            return CountedPointSet<true, kGouraud>();
        case 'k':
            return ContourSet(true);
        case 'l': {
            WT_Logical_Point a = Point32();
            return EmitLine(a, Point32());
        }
        case 'm':
        case 'w':
            return CountedPointSet<true, kOther>();
        case 'n':
            U16();
            return WT_Result_Success;
        case 'p':
            return CountedPointSet<true, kPolyline>();
        case 'r': {
            WT_Outline_Ellipse circle;
            circle.m_centre = Point32();
            circle.m_major = circle.m_minor = Length32();
            return EmitEllipse(circle, 0, 0, 0);
        }
        case 's':
            U32();
            return WT_Result_Success;
        case 't':
            return CountedPointSet<true, kPolytriangle>();
        case 'v':
            Light().m_visibility = false;
            return WT_Result_Success;
        case 'x':
            return BinaryText(false);
        case 0x87:
            U16();
            return WT_Result_Success;
        case 0x8C: {
            // Up to 255 lines of two 16-bit points each. The first failing action ends the run and
            // returns its result, leaving later lines unread.
            uint32_t lines = Byte();
            for (uint32_t i = 0; i < lines; ++i)
            {
                WT_Logical_Point a = Point16();
                WT_Result result = EmitLine(a, Point16());
                if (result != WT_Result_Success)
                    return result;
            }
            return WT_Result_Success;
        }
        case 0x8D:
            return CountedPointSet<false, kOther>();
        case 0x92: {
            WT_Outline_Ellipse arc;
            arc.m_centre = Point32();
            arc.m_major = arc.m_minor = Length32();
            uint32_t start = U16(), end = U16();
            return EmitEllipse(arc, start, end, 0);
        }
        case 0xAC: {
            // A byte of 1 to 255 is the layer number itself; 0 is followed by 16 bits added to
            // 256, so 0 then 5 gives layer 261.
            uint32_t number = Byte();
            if (number == 0)
                number = 256 + uint32_t(U16());
            return SetLayer(int32_t(number), WT_String());
        }
        case 0xCC: {
            // Extended as the layer number is: 0 then 5 gives pattern id 261.
            uint32_t id = Byte();
            if (id == 0)
                id = 256 + uint32_t(U16());
            return SetLinePattern(int32_t(id));
        }
        default: {
            // The byte is shown in hex. Broken throws, so the loop does not resume.
            char text[64];
            std::snprintf(text, sizeof(text), "unknown opcode 0x%02X", c);
            Broken(text);
        }
        }
    }
}
