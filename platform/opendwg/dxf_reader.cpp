// The ASCII DXF reader: groups (a code line and a value line) into sections,
// tables, blocks, entities and objects; then names resolved to handles and
// the records filled. Every fault names its line.

#include "drawing_p.h"
#include "dwg_standin.h"
#include "text_codes.h"

#include <standin_names.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace dwg
{

namespace
{

// Multiplier from the degrees that DXF angle groups hold to the radians the records store; for
// example, 90 degrees becomes about 1.5708.
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// One DXF group: a numeric code and its value text. The value is a view into the bytes given to
// ReadDxf, so those bytes must outlive every Group and Object built from them.
struct Group
{
    int code = 0;
    std::string_view value;
    // The line of the value, which is one past the line of its code; fault messages name it.
    int line = 0;
};

// Thrown by Fail and caught only in ReadDxf, which turns it into a "line N: text" message. Any
// fault therefore ends the whole read.
struct CDxfError
{
    int line;
    std::string text;
};

[[noreturn]] void Fail(int line, std::string text)
{
    throw CDxfError{line, std::move(text)};
}

// Strips spaces and tabs only. Carriage returns are removed earlier, in ReadLine. An all-blank
// value becomes empty, and each number parser rejects an empty value.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Upper-cases byte by byte through unsigned char, so bytes above 127 never reach toupper as
// negative values. It builds the keys for case-insensitive lookups of layers, styles and blocks.
std::string Upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string HandleText(uint64_t handle)
{
    // A 64-bit handle needs at most 16 hex digits, so 24 bytes leave room for the terminator. The
    // output is upper-case with no leading zeros, for example 255 gives "FF".
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(handle));
    return text;
}

// ---- groups ----

class CGroupStream
{
public:
    explicit CGroupStream(std::string_view data) : m_data(data)
    {
        // A file may begin with a three-byte marker; when it is present, reading starts after it,
        // so the first code line still parses as a number.
        if (m_data.substr(0, 3) == "\xEF\xBB\xBF")
            m_position = 3;
    }

    // False at the end of the data.
    bool Next(Group& group)
    {
        // A group stored by Peek is handed out first, so a peeked group is never lost or read
        // twice.
        if (m_peeked)
        {
            group = *m_peeked;
            m_peeked.reset();
            return true;
        }
        for (;;)
        {
            std::string_view codeLine, valueLine;
            if (!ReadLine(codeLine))
                return false;
            int codeLineNumber = m_line;
            std::string_view text = Trim(codeLine);
            int code = 0;
            // std::from_chars takes an optional '-' but no '+', and it must use up the whole
            // trimmed text, so "10x" or "+10" fail here as code lines.
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
            if (text.empty() || error != std::errc() || end != text.data() + text.size())
                Fail(codeLineNumber, "group code \"" + std::string(text.substr(0, 40)) + "\" is not a number");
            // Codes outside 0 to 1071 are refused before any dispatch, so the later switches never
            // see a negative code.
            if (code < 0 || code > 1071)
                Fail(codeLineNumber, "group code " + std::to_string(code) + " is out of range");
            if (!ReadLine(valueLine))
                Fail(codeLineNumber, "group " + std::to_string(code) + " has no value line");
            // Group 999 is a comment. Its value line is consumed and dropped, and the loop reads
            // the next pair.
            if (code == 999)
                continue;
            // m_line now counts the value line, so each group carries the line of its value.
            group = {code, valueLine, m_line};
            return true;
        }
    }

    // Reads ahead one group without consuming it. ReadObject uses this to stop before the next 0
    // group. Returns null at the end of the data.
    const Group* Peek()
    {
        if (!m_peeked)
        {
            Group group;
            if (!Next(group))
                return nullptr;
            m_peeked = group;
        }
        return &*m_peeked;
    }

    int Line() const { return m_line; }

private:
    // Splits at '\n' and drops one trailing '\r', so both LF and CRLF files read the same. A last
    // line without a newline is still returned, and the position then moves past the end.
    bool ReadLine(std::string_view& line)
    {
        if (m_position >= m_data.size())
            return false;
        size_t end = m_data.find('\n', m_position);
        if (end == std::string_view::npos)
            end = m_data.size();
        line = m_data.substr(m_position, end - m_position);
        m_position = end + 1;
        ++m_line;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The limit is checked after the '\r' is removed. A line of exactly kDwgMaxLineBytes is
        // accepted; one byte more fails with the line's number.
        if (line.size() > kDwgMaxLineBytes)
            Fail(m_line, "line longer than " + std::to_string(kDwgMaxLineBytes) + " bytes");
        return true;
    }

    std::string_view m_data;
    size_t m_position = 0;
    int m_line = 0;
    std::optional<Group> m_peeked;
};

// Parses a real number. A leading '+' is removed first, because std::from_chars would refuse it.
// Trailing text is refused.
double ToDouble(const Group& g)
{
    std::string_view s = Trim(g.value);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || (error != std::errc() && error != std::errc::result_out_of_range) ||
        end != s.data() + s.size())
        Fail(g.line, "\"" + std::string(s.substr(0, 40)) + "\" is not a number");
    // Overflow, infinities, NaN and any magnitude above kDwgMaxCoordinate (1e100) are refused, so
    // the records hold only finite values within that bound.
    if (error == std::errc::result_out_of_range || !std::isfinite(value) || std::fabs(value) > kDwgMaxCoordinate)
        Fail(g.line, "number " + std::string(s.substr(0, 40)) + " is out of range");
    return value;
}

// Parses a whole number and checks it against [low, high]. A value too large even for int64 comes
// back as result_out_of_range and gets the "does not fit" message, not "not an integer". For
// example "40000" as an int16 fails with the range 32767 at most.
int64_t ToInteger(const Group& g, int64_t low, int64_t high)
{
    std::string_view s = Trim(g.value);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    int64_t value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || error == std::errc::invalid_argument || end != s.data() + s.size())
        Fail(g.line, "\"" + std::string(s.substr(0, 40)) + "\" is not an integer");
    if (error != std::errc() || value < low || value > high)
        Fail(g.line, "value " + std::string(s.substr(0, 40)) + " does not fit its field (" + std::to_string(low) +
                         " to " + std::to_string(high) + ")");
    return value;
}

int16_t ToInt16(const Group& g)
{
    return int16_t(ToInteger(g, INT16_MIN, INT16_MAX));
}

// Counts may be 0 up to kDwgMaxCount (1 << 24). This bounds every loop and vector that a count
// sizes.
int64_t ToCount(const Group& g)
{
    return ToInteger(g, 0, kDwgMaxCount);
}

// Handles are hex text of 1 to 16 digits with no sign. For example "1A" gives 26; 17 digits or
// "0x1A" are refused.
uint64_t ToHandle(const Group& g)
{
    std::string_view s = Trim(g.value);
    uint64_t value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
    if (s.empty() || s.size() > 16 || error != std::errc() || end != s.data() + s.size())
        Fail(g.line, "\"" + std::string(s.substr(0, 40)) + "\" is not a handle");
    return value;
}

// ---- objects: a 0 group and the groups up to the next one ----

struct Object
{
    // The trimmed value of the object's 0 group. groups holds every group after it up to, but not
    // including, the next 0 group, in file order.
    std::string type;
    int line = 0;
    std::vector<Group> groups;

    // The groups before extended data and embedded objects.
    size_t OwnEnd() const
    {
        // Example: codes 5, 8, 1001, 1000 give 2, so extended data after 1001 and embedded-object
        // groups after 101 never reach the field decoders.
        for (size_t i = 0; i < groups.size(); ++i)
        {
            if (groups[i].code == 1001 || groups[i].code == 101)
                return i;
        }
        return groups.size();
    }
};

// Consumes one 0 group and then peeks, collecting groups until the next 0 group. That group stays
// unread, so the next call starts with it. Returns false only at the end of the data.
bool ReadObject(CGroupStream& in, Object& object)
{
    Group g;
    if (!in.Next(g))
        return false;
    if (g.code != 0)
        Fail(g.line, "expected a 0 group, found group " + std::to_string(g.code));
    object.type = std::string(Trim(g.value));
    // Group.line is the value line; one less gives the line of the "0" code, which is the line the
    // object's messages name.
    object.line = g.line - 1; // the line of its 0

    object.groups.clear();
    while (const Group* next = in.Peek())
    {
        if (next->code == 0)
            break;
        object.groups.push_back(*next);
        in.Next(g);
    }
    return true;
}

// Type numbers of the entities every drawing knows.
int BuiltInType(const std::string& name)
{
    // Names are matched exactly, so upper-case only. 0 means "not built in"; ResolveEntity later
    // replaces it by a class number or kDwgOtherEntity.
    static const std::map<std::string, int> types = {
        {"LINE", kDwgLine},         {"POINT", kDwgPoint},       {"CIRCLE", kDwgCircle},
        {"SHAPE", kDwgShape},       {"ELLIPSE", kDwgEllipse},   {"SPLINE", kDwgSpline},
        {"TEXT", kDwgText},         {"ARC", kDwgArc},           {"TRACE", kDwgTrace},
        {"REGION", kDwgRegion},     {"SOLID", kDwgSolid},       {"BLOCK", kDwgBlock},
        {"ENDBLK", kDwgEndBlock},   {"INSERT", kDwgInsert},     {"ATTDEF", kDwgAttributeDefinition},
        {"ATTRIB", kDwgAttribute},  {"SEQEND", kDwgSequenceEnd}, {"POLYLINE", kDwgPolyline},
        {"VERTEX", kDwgVertex},     {"3DLINE", kDwgLine3D},     {"3DFACE", kDwgFace3D},
        {"DIMENSION", kDwgDimension}, {"VIEWPORT", kDwgViewport}, {"3DSOLID", kDwgSolid3D},
        {"RAY", kDwgRay},           {"MTEXT", kDwgMText},       {"LEADER", kDwgLeader},
        {"TOLERANCE", kDwgTolerance}, {"MLINE", kDwgMLine},     {"HATCH", kDwgHatch},
        {"XLINE", kDwgXLine},
    };
    auto it = types.find(name);
    return it == types.end() ? 0 : it->second;
}

// Drawing units to inches by $INSUNITS.
double InchFactor(int units)
{
    // Indexed by the $INSUNITS value. For example, units 4 (millimetres) give 1/25.4, about
    // 0.03937 inches per unit.
    static const double factors[] = {
        1.0,                 // unitless
        1.0,                 // inches
        12.0,                // feet
        63360.0,             // miles
        1.0 / 25.4,          // millimetres
        1.0 / 2.54,          // centimetres
        1000.0 / 25.4,       // metres
        1000000.0 / 25.4,    // kilometres
        1e-6,                // microinches
        1e-3,                // mils
        36.0,                // yards
        1e-7 / 25.4,         // angstroms
        1e-6 / 25.4,         // nanometres
        1e-3 / 25.4,         // microns
        100.0 / 25.4,        // decimetres
        10000.0 / 25.4,      // decametres
        100000.0 / 25.4,     // hectometres
        1e12 / 25.4,         // gigametres
        1.495978707e14 / 25.4, // astronomical units
        9.4607304725808e18 / 25.4, // light years
        3.0856775814913673e19 / 25.4, // parsecs
    };
    // A negative $INSUNITS or one past the table falls back to 1.0, as if the drawing were in
    // inches.
    if (units < 0 || units >= int(sizeof factors / sizeof factors[0]))
        return 1.0;
    return factors[units];
}

class CReader
{
public:
    // The stream views the caller's bytes directly; nothing is copied. The drawing is filled in
    // place as sections are read.
    CReader(const std::string& bytes, const LoadOptions& options, Drawing& drawing)
        : m_in(bytes), m_options(options), m_d(drawing)
    {
    }

    void Run(size_t bytes)
    {
        // A rough guess of one entity per 256 bytes, to reduce reallocations of the entity vector.
        m_d.entities.reserve(bytes / 256);
        // Defaults for a file whose HEADER omits these variables or has no HEADER at all;
        // ReadHeader overwrites them when it finds them.
        m_d.header.Set<int16_t>(kDwgHeaderFillMode, 1);
        m_d.header.Set<int16_t>(kDwgHeaderTileMode, 1);
        m_d.header.Set<double>(kDwgHeaderInchFactor, 1.0);
        Object object;
        bool ended = false, any = false;
        // A file may end without an EOF object; the loop then simply stops at the end of the data.
        while (!ended && ReadObject(m_in, object))
        {
            any = true;
            if (object.type == "EOF")
                break;
            if (object.type != "SECTION")
                Fail(object.line, "expected SECTION, found \"" + object.type.substr(0, 40) + "\"");
            if (object.groups.empty() || object.groups[0].code != 2)
                Fail(object.line, "SECTION without a name");
            std::string name(Trim(object.groups[0].value));
            // When readEntities is false, the first BLOCKS or ENTITIES section stops the loop, so
            // any later section, OBJECTS included, is not read. Sections with other names are
            // consumed only for their handles and binary data.
            if (name == "HEADER")
                ReadHeader(object);
            else if (name == "CLASSES")
                ReadClasses();
            else if (name == "TABLES")
                ReadTables();
            else if (name == "BLOCKS" && m_options.readEntities)
                ReadBlocks();
            else if (name == "ENTITIES" && m_options.readEntities)
                ReadEntitySection();
            else if (name == "OBJECTS")
                ReadObjects();
            else if (!m_options.readEntities && (name == "BLOCKS" || name == "ENTITIES"))
                ended = true;
            else
                SkipSection(name);
        }
        if (!any)
            Fail(1, "the file holds no DXF section");
        // Resolve runs even when entities were skipped, so layout blocks, handles and extents
        // exist in every successful load.
        Resolve();
    }

private:
    // ---- sections ----

    [[noreturn]] void Truncated(const std::string& section)
    {
        // Names the line the stream has reached, which is the last line of the file.
        Fail(m_in.Line(), "the file ends inside the " + section + " section");
    }

    // Hands every object of a section up to its ENDSEC to take; a file that
    // ends first is truncated.
    template <class Take>
    int ReadSection(const char* section, Take take)
    {
        Object object;
        while (ReadObject(m_in, object))
        {
            if (object.type == "ENDSEC")
                return object.line;
            take(object);
        }
        // Truncated never returns, so this function has no path that ends without a value.
        Truncated(section);
    }

    void SkipSection(const std::string& name)
    {
        // Objects of an unknown section are still registered, so their handles stay unique and
        // their 310 data is kept.
        ReadSection(name.c_str(), [this](const Object& object) { Register(object); });
    }

    // All header variables arrive as one object, because they hold no 0 group until ENDSEC. A
    // variable is set by its 9 group and applies to the groups after it.
    void ReadHeader(const Object& section)
    {
        std::string variable;
        bool minSeen[2] = {false, false}, maxSeen[2] = {false, false};
        // Index 0 is the section's own 2 group holding "HEADER".
        for (size_t i = 1; i < section.groups.size(); ++i)
        {
            const Group& g = section.groups[i];
            if (g.code == 9)
            {
                variable = std::string(Trim(g.value));
                continue;
            }
            if (variable == "$ACADVER" && g.code == 1)
            {
                std::string version(Trim(g.value));
                // Refused above 15 bytes before being written into the header's version field.
                if (version.size() > 15)
                    Fail(g.line, "$ACADVER is too long");
                m_d.header.SetString(kDwgHeaderVersion, version);
                // Plain string order on the version code: "AC1021" and later mean UTF-8 strings,
                // and "AC1009" or earlier means R12. For example, "AC1015" is neither.
                m_utf8 = version >= "AC1021";
                // This flag governs every later Text() call, so strings read before $ACADVER, or
                // in a file without it, are converted as non-UTF-8.
                m_d.isR12 = version <= "AC1009";
            }
            else if (variable == "$DWGCODEPAGE" && g.code == 3)
            {
                std::string page(Trim(g.value));
                // Takes the digits after the last underscore: "ANSI_1252" gives 1252. With no
                // underscore or no digits, from_chars leaves the number at 0.
                size_t underscore = page.rfind('_');
                int number = 0;
                if (underscore != std::string::npos)
                    std::from_chars(page.data() + underscore + 1, page.data() + page.size(), number);
                m_d.header.Set<int32_t>(kDwgHeaderCodePage, number);
            }
            else if (variable == "$HANDSEED" && g.code == 5)
            {
                // The value is only checked for being a handle; new handles are numbered from the
                // largest handle actually seen.
                ToHandle(g);
            }
            else if (variable == "$TILEMODE" && g.code == 70)
                m_d.header.Set<int16_t>(kDwgHeaderTileMode, ToInt16(g));
            else if (variable == "$FILLMODE" && g.code == 70)
                m_d.header.Set<int16_t>(kDwgHeaderFillMode, ToInt16(g));
            else if (variable == "$INSUNITS" && g.code == 70)
            {
                int16_t units = ToInt16(g);
                m_d.header.Set<int16_t>(kDwgHeaderUnits, units);
                m_d.header.Set<double>(kDwgHeaderInchFactor, InchFactor(units));
            }
            else if ((variable == "$EXTMIN" || variable == "$EXTMAX" || variable == "$PEXTMIN" ||
                      variable == "$PEXTMAX") &&
                     (g.code == 10 || g.code == 20 || g.code == 30))
            {
                // "$PEXTMIN" and "$PEXTMAX" have 'P' as their second character, which selects the
                // paper-space fields.
                bool paper = variable[1] == 'P';
                bool isMax = variable.find("MAX") != std::string::npos;
                size_t base = paper ? (isMax ? kDwgHeaderPaperMax : kDwgHeaderPaperMin)
                                    : (isMax ? kDwgHeaderModelMax : kDwgHeaderModelMin);
                // Codes 10, 20 and 30 map to offsets 0, 8 and 16 from the base, giving x, y and z.
                m_d.header.Set<double>(base + size_t(g.code / 10 - 1) * 8, ToDouble(g));
                // Only the y group counts as seen, so an extent is present only when both its
                // minimum and its maximum gave a y value.
                if (g.code == 20)
                    (isMax ? maxSeen : minSeen)[paper ? 1 : 0] = true;
            }
        }
        m_extentsPresent[0] = minSeen[0] && maxSeen[0];
        m_extentsPresent[1] = minSeen[1] && maxSeen[1];
        // The HEADER object has already been collected, so the next object must be its ENDSEC.
        // Anything else means a 0 group inside the header.
        Object end;
        if (!ReadObject(m_in, end))
            Truncated("HEADER");
        if (end.type != "ENDSEC")
            Fail(end.line, "HEADER section holds a " + end.type.substr(0, 40) + " object");
    }

    void ReadClasses()
    {
        // Each CLASS object takes the next number from kDwgFirstClass, in file order. emplace
        // keeps the first number when a name repeats.
        int index = 0;
        ReadSection("CLASSES", [&](const Object& object) {
            if (object.type != "CLASS")
                return;
            for (const Group& g : object.groups)
            {
                if (g.code == 1)
                    m_classNumbers.emplace(std::string(Trim(g.value)), kDwgFirstClass + index);
            }
            // Bounds the numbers, which are later stored as a 16-bit entity type.
            if (++index > 30000)
                Fail(object.line, "too many classes");
        });
    }

    void ReadTables()
    {
        // Only LAYER, STYLE and BLOCK_RECORD entries are decoded. TABLE, ENDTAB and the other
        // tables' entries are kept only for their handles and data.
        ReadSection("TABLES", [this](const Object& object) {
            if (object.type == "LAYER")
                ReadLayer(object);
            else if (object.type == "STYLE")
                ReadStyle(object);
            else if (object.type == "BLOCK_RECORD")
                ReadBlockRecord(object);
            else
                Register(object);
        });
    }

    void ReadLayer(const Object& object)
    {
        Layer layer;
        // Only the groups before extended data are read, so a 2, 62 or 70 group inside application
        // data cannot change the layer.
        for (size_t i = 0; i < object.OwnEnd(); ++i)
        {
            const Group& g = object.groups[i];
            if (g.code == 2)
                layer.name = Text(g);
            else if (g.code == 62)
                layer.color = ToInt16(g);
            else if (g.code == 70)
                layer.flags = ToInt16(g);
        }
        uint64_t handle = ObjectHandle(object);
        std::string key = Upper(layer.name);
        // A name repeated in another case counts as a repeat. The first layer wins; the later one
        // is only registered for its handle.
        if (m_layerByName.count(key))
        {
            Register(object);
            return;
        }
        layer.handle = handle;
        // The index is taken before push_back, so the lookup map and the handle target both point
        // at the slot this layer fills.
        m_layerByName[key] = m_d.layers.size();
        if (handle)
            RegisterHandle(handle, {HandleKind::kLayer, m_d.layers.size()}, object.line);
        CollectBlob(object, handle);
        m_d.layers.push_back(layer);
    }

    void ReadStyle(const Object& object)
    {
        // Unlike the layer, all groups are scanned here. The first 1000 string under a 1001 "ACAD"
        // application becomes the face name, and other extended-data groups are skipped.
        Style style;
        int flags = 0;
        bool acadData = false;
        for (const Group& g : object.groups)
        {
            if (g.code == 1001)
                acadData = Trim(g.value) == "ACAD";
            else if (g.code == 1000 && acadData && style.faceName.empty())
                style.faceName = Text(g);
            else if (g.code >= 1000)
                continue;
            else if (g.code == 2)
                style.name = Text(g);
            else if (g.code == 3)
                style.fontFile = Text(g);
            else if (g.code == 40)
                style.height = ToDouble(g);
            else if (g.code == 41)
                style.widthFactor = ToDouble(g);
            else if (g.code == 50)
                style.oblique = ToDouble(g) * kDegree;
            else if (g.code == 70)
                flags = ToInt16(g);
        }
        uint64_t handle = ObjectHandle(object);
        std::string key = Upper(style.name);
        // Styles with bit 1 set in flags, unnamed styles and repeated names get no Style entry;
        // only their handle and data are kept.
        if ((flags & 1) || style.name.empty() || m_styleByName.count(key))
        {
            Register(object);
            return;
        }
        style.handle = handle;
        m_styleByName[key] = m_d.styles.size();
        if (handle)
            RegisterHandle(handle, {HandleKind::kStyle, m_d.styles.size()}, object.line);
        CollectBlob(object, handle);
        m_d.styles.push_back(style);
    }

    // Maps both spellings of the two layout names, in any case, to "*Model_Space" and
    // "*Paper_Space", so R12 and later files find the same blocks. Other names are returned
    // unchanged.
    static std::string BlockName(std::string name)
    {
        // R12 names its layout blocks $MODEL_SPACE and $PAPER_SPACE.
        std::string upper = Upper(name);
        if (upper == "$MODEL_SPACE" || upper == "*MODEL_SPACE")
            return "*Model_Space";
        if (upper == "$PAPER_SPACE" || upper == "*PAPER_SPACE")
            return "*Paper_Space";
        return name;
    }

    void CheckName(const std::string& name, size_t capacity, int line, const char* what)
    {
        // capacity counts the terminator: with capacity 256, a 255-byte name fits and a 256-byte
        // name fails, reporting 255 as the limit.
        if (name.size() >= capacity)
            Fail(line, std::string(what) + " of " + std::to_string(name.size()) + " bytes does not fit its field (" +
                           std::to_string(capacity - 1) + " at most)");
    }

    // Adds an empty block and maps its exact name to the new index. Callers check for duplicates
    // first.
    size_t NewBlock(const std::string& name, int line)
    {
        Block block;
        block.name = name;
        block.line = line;
        m_blockByName[name] = m_d.blocks.size();
        m_d.blocks.push_back(std::move(block));
        return m_d.blocks.size() - 1;
    }

    // A record without a name is registered only. A named one creates the block early, so the
    // later BLOCK entity in the BLOCKS section attaches to it by name.
    void ReadBlockRecord(const Object& object)
    {
        std::string name;
        for (size_t i = 0; i < object.OwnEnd(); ++i)
        {
            if (object.groups[i].code == 2)
                name = BlockName(Text(object.groups[i]));
        }
        uint64_t handle = ObjectHandle(object);
        if (name.empty())
        {
            Register(object);
            return;
        }
        CheckName(name, kDwgBlockNameSize, object.line, "block name");
        if (m_blockByName.count(name))
            Fail(object.line, "block \"" + name + "\" is defined twice");
        size_t index = NewBlock(name, object.line);
        m_d.blocks[index].header.Set<uint64_t>(kDwgBlockHandle, handle);
        if (handle)
            RegisterHandle(handle, {HandleKind::kBlockHeader, index}, object.line);
        CollectBlob(object, handle);
    }

    // current is the block being filled, or kNone between blocks. Nested BLOCKs, stray ENDBLKs and
    // entities outside a block all fail.
    void ReadBlocks()
    {
        size_t current = kNone;
        int end = ReadSection("BLOCKS", [&](const Object& object) {
            if (object.type == "BLOCK")
            {
                if (current != kNone)
                    Fail(object.line, "BLOCK inside the block \"" + m_d.blocks[current].name + "\" (no ENDBLK)");
                current = BeginBlock(object);
            }
            else if (object.type == "ENDBLK")
            {
                if (current == kNone)
                    Fail(object.line, "ENDBLK without BLOCK");
                // An open POLYLINE inside the block fails here; an open attribute run of an INSERT
                // is closed just before ENDBLK.
                CloseSequence(object.line);
                size_t index = AddEntity(object, m_d.blocks[current].entities, false);
                // The entity list is only a place to push the index; it is popped at once, so
                // ENDBLK is recorded as the block's end but never counted among its entities.
                m_d.blocks[current].entities.pop_back();
                m_d.blocks[current].end = index;
                current = kNone;
            }
            else
            {
                if (current == kNone)
                    Fail(object.line, object.type.substr(0, 40) + " outside a block");
                AddEntity(object, m_d.blocks[current].entities, true);
            }
        });
        // A section that reaches ENDSEC with a block still open names the ENDSEC line.
        if (current != kNone)
            Fail(end, "BLOCK \"" + m_d.blocks[current].name + "\" has no ENDBLK");
    }

    size_t BeginBlock(const Object& object)
    {
        std::string name;
        for (size_t i = 0; i < object.OwnEnd(); ++i)
        {
            if (object.groups[i].code == 2)
                name = BlockName(Text(object.groups[i]));
        }
        if (name.empty())
            Fail(object.line, "BLOCK without a name");
        CheckName(name, kDwgBlockNameSize, object.line, "block name");
        auto it = m_blockByName.find(name);
        // A block already made from its BLOCK_RECORD is reused; a block with no record gets a new
        // entry here.
        size_t index = it == m_blockByName.end() ? NewBlock(name, object.line) : it->second;
        if (m_d.blocks[index].begin != kNone)
            Fail(object.line, "block \"" + name + "\" is defined twice");
        // The BLOCK entity goes into a throwaway list, so it is kept as begin and not as one of
        // the block's entities.
        std::vector<size_t> none;
        m_d.blocks[index].begin = AddEntity(object, none, false);
        return index;
    }

    // After ENDSEC, a POLYLINE still open fails, and an INSERT's attribute run ends there.
    void ReadEntitySection()
    {
        int end = ReadSection("ENTITIES",
                              [this](const Object& object) { AddEntity(object, m_d.entitySection, true); });
        CloseSequence(end);
    }

    void ReadObjects()
    {
        ReadSection("OBJECTS", [this](const Object& object) {
            // Every object is registered. IMAGEDEF's file names are also kept by handle, for IMAGE
            // entities to find in ResolveEntity.
            uint64_t handle = Register(object);
            if (object.type == "IMAGEDEF" && handle)
            {
                for (size_t i = 0; i < object.OwnEnd(); ++i)
                {
                    if (object.groups[i].code == 1)
                    {
                        std::string file = Text(object.groups[i]);
                        // File names are limited to 511 bytes, plus the terminator.
                        CheckName(file, 512, object.groups[i].line, "image file name");
                        m_imageFiles[handle] = file;
                    }
                }
            }
        });
    }

    // ---- handles and blobs ----

    uint64_t ObjectHandle(const Object& object)
    {
        // Returns the first handle among the object's own groups, or 0 when there is none. Every
        // handle read here raises m_maxHandle, so handles made later stay above it.
        for (size_t i = 0; i < object.OwnEnd(); ++i)
        {
            const Group& g = object.groups[i];
            // DIMSTYLE keeps its handle in 105 (its 5 names a block).
            if (object.type == "DIMSTYLE" ? g.code == 105 : g.code == 5)
            {
                uint64_t handle = ToHandle(g);
                m_maxHandle = std::max(m_maxHandle, handle);
                return handle;
            }
        }
        return 0;
    }

    // A handle may name only one thing. The second use fails with its hex form and the line of the
    // object that repeats it.
    void RegisterHandle(uint64_t handle, HandleTarget target, int line)
    {
        if (!m_d.handles.emplace(handle, target).second)
            Fail(line, "handle " + HandleText(handle) + " is used twice");
    }

    // An object kept for its handle and binary data only.
    uint64_t Register(const Object& object)
    {
        // Objects with no handle are still scanned for binary data, but nothing is stored for
        // them.
        uint64_t handle = ObjectHandle(object);
        if (handle)
            RegisterHandle(handle, {HandleKind::kOther, 0}, object.line);
        CollectBlob(object, handle);
        return handle;
    }

    // Every 310 to 319 group is checked for an even count of hex digits. Only 310 groups of an
    // object with a handle are kept, appended in order to blobs[handle]; for example "0A1B" adds
    // the bytes 10 and 27.
    void CollectBlob(const Object& object, uint64_t handle)
    {
        for (const Group& g : object.groups)
        {
            if (g.code < 310 || g.code > 319)
                continue;
            std::string_view digits = Trim(g.value);
            if (digits.size() % 2)
                Fail(g.line, "binary data with an odd number of digits");
            std::vector<uint8_t>* blob = handle && g.code == 310 ? &m_d.blobs[handle] : nullptr;
            // The limit covers the whole blob across all of the object's 310 groups, so many small
            // groups cannot exceed kDwgMaxBlobBytes either.
            if (blob && int64_t(blob->size() + digits.size() / 2) > kDwgMaxBlobBytes)
                Fail(g.line, "binary data of more than " + std::to_string(kDwgMaxBlobBytes) + " bytes");
            for (size_t i = 0; i < digits.size(); i += 2)
            {
                int high = HexDigit(digits[i]), low = HexDigit(digits[i + 1]);
                if (high < 0 || low < 0)
                    Fail(g.line, "binary data with a digit that is not hexadecimal");
                if (blob)
                    blob->push_back(uint8_t(high * 16 + low));
            }
        }
    }

    // ---- entities ----

    std::string Text(const Group& g) const
    {
        // Converts each string value with the encoding chosen by $ACADVER in HEADER.
        return FileStringToCp1252(g.value, m_utf8);
    }

    // Checks the length against the field, terminator included, before writing; the message names
    // the value's line and what it was.
    void SetText(Entity& e, size_t offset, size_t capacity, const std::string& text, int line, const char* what)
    {
        CheckName(text, capacity, line, what);
        e.record.SetString(offset, text);
    }

    // Ends an open POLYLINE or attribute sequence before something that
    // cannot belong to it.
    void CloseSequence(int line)
    {
        // An INSERT's attribute run may end without SEQEND, but a POLYLINE may not.
        if (m_sequence == kNone)
            return;
        if (m_d.entities[m_sequence].Type() == kDwgPolyline)
            Fail(line, "POLYLINE without SEQEND");
        // The next entity will sit at entities.size(), so the child range [childBegin, childEnd)
        // ends just after the last attribute.
        m_d.entities[m_sequence].childEnd = m_d.entities.size();
        m_sequence = kNone;
    }

    // Builds one entity from an object and appends its index to list. sequenced is false for BLOCK
    // and ENDBLK, which stay out of the POLYLINE and attribute bookkeeping. Returns the entity's
    // index.
    size_t AddEntity(const Object& object, std::vector<size_t>& list, bool sequenced)
    {
        const std::string& type = object.type;
        if (sequenced)
        {
            // VERTEX belongs only inside an open POLYLINE, ATTRIB only inside an open INSERT, and
            // SEQEND only where something is open.
            bool inPolyline = m_sequence != kNone && m_d.entities[m_sequence].Type() == kDwgPolyline;
            if (type == "VERTEX" && !inPolyline)
                Fail(object.line, "VERTEX outside a POLYLINE");
            if (type == "ATTRIB" && (m_sequence == kNone || inPolyline))
                Fail(object.line, "ATTRIB outside an INSERT");
            if (type == "SEQEND" && m_sequence == kNone)
                Fail(object.line, "SEQEND without POLYLINE or INSERT");
            // Any other entity first closes the open sequence, which fails for a POLYLINE.
            if (type != "VERTEX" && type != "ATTRIB" && type != "SEQEND")
                CloseSequence(object.line);
        }
        // At most kDwgMaxCount entities, counting those in blocks, so entity indices fit the
        // header's 32-bit fields.
        if (m_d.entities.size() >= size_t(kDwgMaxCount))
            Fail(object.line, "more than " + std::to_string(kDwgMaxCount) + " entities");
        size_t index = m_d.entities.size();
        m_d.entities.emplace_back();
        Entity& e = m_d.entities.back();
        e.typeName = type;
        e.line = object.line;
        e.record.Reserve(128); // the fields of most kinds, set one by one
        int builtIn = BuiltInType(type);
        // 0 for names without a built-in number; these get a class number in ResolveEntity.
        e.header.Set<int16_t>(kDwgEntityType, int16_t(builtIn));
        e.header.Set<int32_t>(kDwgEntitySourceLine, object.line);
        // The same defaults as SyntheticEntity: color 256, line weight -1, extrusion (0, 0, 1),
        // linetype scale 1, and layer "0", kept when the file omits the groups.
        e.header.Set<int16_t>(kDwgEntityColor, 256);
        e.header.Set<int16_t>(kDwgEntityLineWeight, -1);
        e.header.Set<double>(kDwgEntityExtrusion + 16, 1.0);
        e.header.Set<double>(kDwgEntityLinetypeScale, 1.0);
        e.layerName = "0";
        ReadCommon(object, e);
        uint64_t handle = e.Handle();
        // A BLOCK entity's handle first names the entity itself. Resolve later points it at the
        // block's index.
        if (handle)
            RegisterHandle(handle, {type == "BLOCK" ? HandleKind::kEntityList : HandleKind::kEntity, index},
                           object.line);
        CollectBlob(object, handle);
        // Runs after ReadCommon, so the type-specific decoders can rely on the header, and on the
        // handle CollectBlob used.
        DecodeEntity(object, e);
        list.push_back(index);
        if (sequenced)
        {
            if (type == "SEQEND")
            {
                // The SEQEND's own index becomes childEnd, so the range holds the vertices or
                // attributes and leaves out the SEQEND.
                m_d.entities[m_sequence].childEnd = index;
                m_sequence = kNone;
            }
            else if (type == "POLYLINE" ||
                     (type == "INSERT" && e.record.Get<int32_t>(kDwgInsertHasAttributes) != 0))
            {
                e.childBegin = e.childEnd = index + 1;
                m_sequence = index;
            }
        }
        return index;
    }

    void ReadCommon(const Object& object, Entity& e)
    {
        // Only the entity's own groups are read, so codes such as 8 or 62 inside extended data
        // never change the entity.
        for (size_t i = 0; i < object.OwnEnd(); ++i)
        {
            const Group& g = object.groups[i];
            switch (g.code)
            {
                case 5: {
                    uint64_t handle = ToHandle(g);
                    m_maxHandle = std::max(m_maxHandle, handle);
                    e.header.Set<uint64_t>(kDwgEntityHandle, handle);
                    break;
                }
                case 8:
                    e.layerName = Text(g);
                    break;
                case 7:
                    e.styleName = Text(g);
                    break;
                case 62:
                    e.header.Set<int16_t>(kDwgEntityColor, ToInt16(g));
                    break;
                case 370:
                    e.header.Set<int16_t>(kDwgEntityLineWeight, ToInt16(g));
                    break;
                case 39:
                    e.header.Set<double>(kDwgEntityThickness, ToDouble(g));
                    break;
                case 48:
                    e.header.Set<double>(kDwgEntityLinetypeScale, ToDouble(g));
                    break;
                case 60:
                    // Bit 1 of group 60 marks the entity skipped; ResolveEntity sets the same flag
                    // for entities on frozen layers.
                    if (ToInt16(g) & 1)
                        e.header.Set<uint8_t>(kDwgEntityFlags, kDwgEntitySkipped);
                    break;
                case 67:
                    e.header.Set<uint8_t>(kDwgEntityPaperSpace, ToInt16(g) ? 1 : 0);
                    break;
                case 210:
                case 220:
                case 230:
                    // 210, 220 and 230 go to offsets 0, 8 and 16 of the extrusion.
                    e.header.Set<double>(kDwgEntityExtrusion + size_t(g.code - 210) / 10 * 8, ToDouble(g));
                    break;
                default:
                    break;
            }
        }
    }

    // The point of groups base, base + 10, base + 20 into a record.
    static bool PointGroup(const Group& g, int base, Entity& e, size_t offset)
    {
        // Example: base 11 takes codes 11, 21 and 31 to offsets 0, 8 and 16. Returns true only
        // when it stored the group, so callers can chain it with ||.
        if (g.code != base && g.code != base + 10 && g.code != base + 20)
            return false;
        e.record.Set<double>(offset + size_t((g.code - base) / 10) * 8, ToDouble(g));
        return true;
    }

    void DecodeEntity(const Object& object, Entity& e)
    {
        const std::string& type = object.type;
        size_t end = object.OwnEnd();
        const Group* groups = object.groups.data();
        if (type == "LINE" || type == "3DLINE")
        {
            // || stops at the first PointGroup that accepts the group, so each group lands in at
            // most one point.
            for (size_t i = 0; i < end; ++i)
                PointGroup(groups[i], 10, e, kDwgLineStart) || PointGroup(groups[i], 11, e, kDwgLineEnd);
        }
        else if (type == "POINT")
        {
            for (size_t i = 0; i < end; ++i)
            {
                // The point sits at offset 0 of the record; a 50 angle is stored in radians.
                if (!PointGroup(groups[i], 10, e, 0) && groups[i].code == 50)
                    e.record.Set<double>(kDwgPointAngle, ToDouble(groups[i]) * kDegree);
            }
        }
        else if (type == "CIRCLE" || type == "ARC")
        {
            for (size_t i = 0; i < end; ++i)
            {
                const Group& g = groups[i];
                if (PointGroup(g, 10, e, kDwgCircleCentre))
                    continue;
                if (g.code == 40)
                    e.record.Set<double>(kDwgCircleRadius, ToDouble(g));
                else if (g.code == 50 || g.code == 51)
                    e.record.Set<double>(g.code == 50 ? kDwgArcStart : kDwgArcEnd, ToDouble(g) * kDegree);
            }
        }
        else if (type == "ELLIPSE")
            DecodeEllipse(groups, end, e);
        else if (type == "TEXT" || type == "ATTDEF" || type == "ATTRIB")
            DecodeText(groups, end, e);
        else if (type == "MTEXT")
            DecodeMText(groups, end, e);
        else if (type == "SOLID" || type == "TRACE" || type == "3DFACE")
        {
            bool fourth = false;
            for (size_t i = 0; i < end; ++i)
            {
                const Group& g = groups[i];
                // Corner k (codes 1k, 2k and 3k) lands at offset k * 24, plus 0, 8 or 16 for x, y
                // or z. For example, code 22 writes 2 * 24 + 8 = 56.
                if (g.code >= 10 && g.code <= 33 && g.code % 10 <= 3)
                {
                    e.record.Set<double>(size_t(g.code % 10) * 24 + size_t(g.code / 10 - 1) * 8, ToDouble(g));
                    fourth = fourth || g.code % 10 == 3;
                }
                else if (g.code == 70)
                    e.record.Set<int16_t>(kDwgFaceInvisibleEdges, ToInt16(g));
            }
            // With no fourth corner given, the third corner (offset 48) is copied into the fourth
            // (offset 72), so three-cornered figures still fill all four.
            if (!fourth)
                e.record.SetPoint(72, e.record.GetPoint(48));
        }
        else if (type == "INSERT")
            DecodeInsert(groups, end, e);
        else if (type == "BLOCK")
        {
            for (size_t i = 0; i < end; ++i)
            {
                const Group& g = groups[i];
                if (PointGroup(g, 10, e, kDwgBlockEntityBase))
                    continue;
                if (g.code == 2)
                    e.blockName = BlockName(Text(g));
                else if (g.code == 70)
                    e.record.Set<int16_t>(kDwgBlockEntityFlags, ToInt16(g));
            }
            // Written even when empty. The name has passed the layout-name mapping but no length
            // check here.
            e.record.SetString(kDwgBlockEntityName, e.blockName);
        }
        else if (type == "POLYLINE")
        {
            for (size_t i = 0; i < end; ++i)
            {
                const Group& g = groups[i];
                // The 10, 20 and 30 groups of a POLYLINE fill its elevation point; the vertices
                // come as separate VERTEX entities.
                if (PointGroup(g, 10, e, kDwgPolylineElevation))
                    continue;
                if (g.code == 70)
                    e.record.Set<int16_t>(kDwgPolylineFlags, ToInt16(g));
                else if (g.code == 75)
                    e.record.Set<int16_t>(kDwgPolylineCurve, ToInt16(g));
                else if (g.code == 40 || g.code == 41)
                    e.record.Set<double>(g.code == 40 ? kDwgPolylineStartWidth : kDwgPolylineEndWidth, ToDouble(g));
                else if (g.code == 71 || g.code == 72)
                    e.record.Set<int16_t>(g.code == 71 ? kDwgPolylineMeshM : kDwgPolylineMeshN, ToInt16(g));
            }
        }
        else if (type == "VERTEX")
        {
            for (size_t i = 0; i < end; ++i)
            {
                const Group& g = groups[i];
                if (PointGroup(g, 10, e, kDwgVertexPoint))
                    continue;
                if (g.code == 42)
                    e.record.Set<double>(kDwgVertexBulge, ToDouble(g));
                else if (g.code == 40 || g.code == 41)
                    e.record.Set<double>(g.code == 40 ? kDwgVertexStartWidth : kDwgVertexEndWidth, ToDouble(g));
                else if (g.code == 70)
                    e.record.Set<int16_t>(kDwgVertexFlags, ToInt16(g));
                else if (g.code >= 71 && g.code <= 74)
                    e.record.Set<int16_t>(kDwgVertexFaces + size_t(g.code - 71) * 2, ToInt16(g));
            }
        }
        else if (type == "LWPOLYLINE")
            DecodeLwPolyline(groups, end, e);
        else if (type == "SPLINE")
            DecodeSpline(groups, end, e);
        else if (type == "HATCH")
            DecodeHatch(groups, end, e);
        else if (type == "DIMENSION")
        {
            for (size_t i = 0; i < end; ++i)
            {
                const Group& g = groups[i];
                if (PointGroup(g, 10, e, kDwgDimensionDefinition) || PointGroup(g, 11, e, kDwgDimensionTextPoint))
                    continue;
                // The dimension's block name is kept exactly as read, without the layout-name
                // mapping that BLOCK and INSERT apply.
                if (g.code == 2)
                    e.blockName = Text(g);
                else if (g.code == 70)
                    e.record.Set<int16_t>(kDwgDimensionKind, ToInt16(g));
                else if (g.code == 42)
                    e.record.Set<double>(kDwgDimensionMeasurement, ToDouble(g));
                else if (g.code == 1)
                    SetText(e, kDwgDimensionText, 256, Text(g), g.line, "dimension text");
            }
        }
        else if (type == "VIEWPORT")
        {
            for (size_t i = 0; i < end; ++i)
            {
                const Group& g = groups[i];
                if (PointGroup(g, 10, e, kDwgViewportCentre) || PointGroup(g, 17, e, kDwgViewportTarget) ||
                    PointGroup(g, 16, e, kDwgViewportDirection))
                    continue;
                // Only x and y of the view centre are read: code 12 to +0 and 22 to +8.
                if (g.code == 12 || g.code == 22)
                    e.record.Set<double>(kDwgViewportViewCentre + (g.code == 22 ? 8 : 0), ToDouble(g));
                else if (g.code == 40 || g.code == 41)
                    e.record.Set<double>(g.code == 40 ? kDwgViewportWidth : kDwgViewportHeight, ToDouble(g));
                else if (g.code == 45)
                    e.record.Set<double>(kDwgViewportViewHeight, ToDouble(g));
                else if (g.code == 68 || g.code == 69)
                    e.record.Set<int16_t>(g.code == 69 ? kDwgViewportNumber : kDwgViewportStatus, ToInt16(g));
            }
        }
        else if (type == "IMAGE")
        {
            for (size_t i = 0; i < end; ++i)
            {
                const Group& g = groups[i];
                if (PointGroup(g, 10, e, kDwgImageInsertion) || PointGroup(g, 11, e, kDwgImageU) ||
                    PointGroup(g, 12, e, kDwgImageV))
                    continue;
                // The image size takes 13 and 23. The 340 handle points at an IMAGEDEF, whose file
                // name ResolveEntity copies in.
                if (g.code == 13 || g.code == 23)
                    e.record.Set<double>(kDwgImageSize + (g.code == 23 ? 8 : 0), ToDouble(g));
                else if (g.code == 340)
                    e.record.Set<uint64_t>(kDwgImageDefinition, ToHandle(g));
                else if (g.code == 70)
                    e.record.Set<int16_t>(kDwgImageDisplay, ToInt16(g));
                else if (g.code == 280)
                    e.record.Set<int16_t>(kDwgImageClipping, ToInt16(g));
            }
        }
    }

    void DecodeEllipse(const Group* groups, size_t end, Entity& e)
    {
        Point3 centre, major;
        // With no 41 or 42 group, the parameters run from 0 to 2π, a whole ellipse.
        double ratio = 1, start = 0, finish = 2 * 3.14159265358979323846;
        for (size_t i = 0; i < end; ++i)
        {
            const Group& g = groups[i];
            double* target = nullptr;
            switch (g.code)
            {
                case 10: target = &centre.x; break;
                case 20: target = &centre.y; break;
                case 30: target = &centre.z; break;
                case 11: target = &major.x; break;
                case 21: target = &major.y; break;
                case 31: target = &major.z; break;
                case 40: target = &ratio; break;
                case 41: target = &start; break;
                case 42: target = &finish; break;
                default: break;
            }
            if (target)
                *target = ToDouble(g);
        }
        e.record.SetPoint(kDwgEllipseCentre, centre);
        // DXF gives the major axis relative to the centre; the record stores its end point. Centre
        // (1, 2, 0) with axis (3, 0, 0) stores (4, 2, 0).
        e.record.SetPoint(kDwgEllipseMajorEnd, {centre.x + major.x, centre.y + major.y, centre.z + major.z});
        e.record.Set(kDwgEllipseRatio, ratio);
        e.record.Set(kDwgEllipseStart, start);
        // The 41 and 42 parameters are stored as read, without the degree conversion used for
        // other angles.
        e.record.Set(kDwgEllipseEnd, finish);
    }

    void DecodeText(const Group* groups, size_t end, Entity& e)
    {
        // TEXT keeps its vertical alignment in 73; ATTDEF and ATTRIB keep it in 74 and also carry
        // a 2 tag and 70 flags, which TEXT ignores.
        bool attribute = e.typeName != "TEXT";
        e.record.Set<double>(kDwgTextWidthFactor, 1.0);
        for (size_t i = 0; i < end; ++i)
        {
            const Group& g = groups[i];
            if (PointGroup(g, 10, e, kDwgTextInsertion) || PointGroup(g, 11, e, kDwgTextAlignment))
                continue;
            switch (g.code)
            {
                case 1:
                    // The whole string is kept in e.text and must also fit the record's field, or
                    // the read fails.
                    e.text = Text(g);
                    SetText(e, kDwgTextString, kDwgTextStringSize, e.text, g.line, "text");
                    break;
                case 2:
                    if (attribute)
                        SetText(e, kDwgTextTag, kDwgTextTagSize, Text(g), g.line, "attribute tag");
                    break;
                case 40: e.record.Set<double>(kDwgTextHeight, ToDouble(g)); break;
                case 41: e.record.Set<double>(kDwgTextWidthFactor, ToDouble(g)); break;
                case 50: e.record.Set<double>(kDwgTextRotation, ToDouble(g) * kDegree); break;
                case 51: e.record.Set<double>(kDwgTextOblique, ToDouble(g) * kDegree); break;
                case 70:
                    if (attribute)
                        e.record.Set<int16_t>(kDwgTextAttributeFlags, ToInt16(g));
                    break;
                case 71: e.record.Set<int16_t>(kDwgTextGeneration, ToInt16(g)); break;
                case 72: e.record.Set<int16_t>(kDwgTextHorizontal, ToInt16(g)); break;
                case 73:
                    if (!attribute)
                        e.record.Set<int16_t>(kDwgTextVertical, ToInt16(g));
                    break;
                case 74:
                    if (attribute)
                        e.record.Set<int16_t>(kDwgTextVertical, ToInt16(g));
                    break;
                default: break;
            }
        }
    }

    void DecodeMText(const Group* groups, size_t end, Entity& e)
    {
        // chunks collects the 3 groups in order, and last holds the 1 group. The 1 group is
        // appended at the end wherever it appears.
        std::string chunks, last;
        double direction[2] = {0, 0};
        bool hasDirection = false;
        e.record.Set<double>(kDwgTextOblique, 1.0);
        // Defaults that stand unless the entity gives 44 or 71.
        e.record.Set<int16_t>(kDwgTextHorizontal, 1);
        for (size_t i = 0; i < end; ++i)
        {
            const Group& g = groups[i];
            if (PointGroup(g, 10, e, kDwgTextInsertion))
                continue;
            switch (g.code)
            {
                case 3:
                    chunks += Text(g);
                    // Bounds the raw text at 16 record fields while it is still being collected;
                    // the stripped result must then fit a single field.
                    if (chunks.size() > 16 * kDwgTextStringSize)
                        Fail(g.line, "MTEXT longer than its record can hold");
                    break;
                case 1: last = Text(g); break;
                case 11:
                case 21:
                    direction[g.code == 21 ? 1 : 0] = ToDouble(g);
                    hasDirection = true;
                    break;
                case 40: e.record.Set<double>(kDwgTextHeight, ToDouble(g)); break;
                case 41: e.record.Set<double>(kDwgTextWidthFactor, ToDouble(g)); break;
                case 44: e.record.Set<double>(kDwgTextOblique, ToDouble(g)); break;
                case 50:
                    // A 50 angle is used only until a direction vector has been seen; a 50 after
                    // an 11 or 21 is ignored.
                    if (!hasDirection)
                        e.record.Set<double>(kDwgTextRotation, ToDouble(g) * kDegree);
                    break;
                case 71: e.record.Set<int16_t>(kDwgTextHorizontal, ToInt16(g)); break;
                case 72: e.record.Set<int16_t>(kDwgTextVertical, ToInt16(g)); break;
                default: break;
            }
        }
        // A nonzero direction replaces any rotation: (0, 1) gives atan2(1, 0) = π/2. A zero vector
        // leaves any rotation read before it.
        if (hasDirection && (direction[0] != 0 || direction[1] != 0))
            e.record.Set<double>(kDwgTextRotation, std::atan2(direction[1], direction[0]));
        e.text = StripMTextFormatting(chunks + last);
        SetText(e, kDwgTextString, kDwgTextStringSize, e.text, e.line, "MTEXT");
    }

    void DecodeInsert(const Group* groups, size_t end, Entity& e)
    {
        // One column, one row and a scale of 1 on each axis stand unless the groups say otherwise.
        e.record.Set<int16_t>(kDwgInsertColumns, 1);
        e.record.Set<int16_t>(kDwgInsertRows, 1);
        for (int k = 0; k < 3; ++k)
            e.record.Set<double>(kDwgInsertScale + size_t(k) * 8, 1.0);
        for (size_t i = 0; i < end; ++i)
        {
            const Group& g = groups[i];
            if (PointGroup(g, 10, e, kDwgInsertPoint))
                continue;
            switch (g.code)
            {
                case 2:
                    e.blockName = BlockName(Text(g));
                    CheckName(e.blockName, 512, g.line, "block name");
                    break;
                case 41:
                case 42:
                case 43:
                    e.record.Set<double>(kDwgInsertScale + size_t(g.code - 41) * 8, ToDouble(g));
                    break;
                case 50: e.record.Set<double>(kDwgInsertRotation, ToDouble(g) * kDegree); break;
                case 44: e.record.Set<double>(kDwgInsertColumnSpacing, ToDouble(g)); break;
                case 45: e.record.Set<double>(kDwgInsertRowSpacing, ToDouble(g)); break;
                // Stored as 32-bit; AddEntity reads it to decide whether attributes follow.
                case 66: e.record.Set<int32_t>(kDwgInsertHasAttributes, ToInt16(g)); break;
                case 70:
                case 71: {
                    int16_t count = ToInt16(g);
                    // Negative counts fail. Zero is accepted and stored.
                    if (count < 0)
                        Fail(g.line, "negative INSERT array count");
                    e.record.Set<int16_t>(g.code == 70 ? kDwgInsertColumns : kDwgInsertRows, count);
                    break;
                }
                default: break;
            }
        }
        e.record.SetString(kDwgInsertBlockName, e.blockName);
    }

    void DecodeLwPolyline(const Group* groups, size_t end, Entity& e)
    {
        Path path;
        path.curves.emplace_back();
        Curve& curve = path.curves.back();
        // -1 means no 90 group; the vertex count is then not checked.
        int64_t announced = -1;
        for (size_t i = 0; i < end; ++i)
        {
            const Group& g = groups[i];
            switch (g.code)
            {
                case 90:
                    announced = ToCount(g);
                    e.record.Set<int32_t>(kDwgLwPolylineCount, int32_t(announced));
                    break;
                case 70: e.record.Set<int16_t>(kDwgLwPolylineFlags, ToInt16(g)); break;
                case 43: e.record.Set<double>(kDwgLwPolylineWidth, ToDouble(g)); break;
                case 38: e.record.Set<double>(kDwgLwPolylineElevation, ToDouble(g)); break;
                // Each 10 group starts a vertex. The 20 and 42 groups that follow fill the latest
                // vertex, so a y or bulge before any x fails.
                case 10:
                    if (int64_t(curve.vertices.size()) >= kDwgMaxCount)
                        Fail(g.line, "LWPOLYLINE with too many vertices");
                    curve.vertices.push_back({ToDouble(g), 0, 0, 0});
                    break;
                case 20:
                case 42:
                    if (curve.vertices.empty())
                        Fail(g.line, "LWPOLYLINE vertex group before its x");
                    (g.code == 20 ? curve.vertices.back().y : curve.vertices.back().bulge) = ToDouble(g);
                    break;
                default: break;
            }
        }
        // A 90 count that differs from the vertices actually read fails; for example, 90 = 4 with
        // three 10 groups.
        if (announced >= 0 && announced != int64_t(curve.vertices.size()))
            Fail(e.line, "LWPOLYLINE announces " + std::to_string(announced) + " vertices and holds " +
                             std::to_string(curve.vertices.size()));
        e.record.Set<int32_t>(kDwgLwPolylineCount, int32_t(curve.vertices.size()));
        // The elevation is applied after the loop, because the 38 group may come after the
        // vertices.
        double elevation = e.record.Get<double>(kDwgLwPolylineElevation);
        for (Vertex& v : curve.vertices)
            v.z = elevation;
        // Bit 1 of the 70 flags closes both the curve and its path.
        path.closed = curve.closed = (e.record.Get<int16_t>(kDwgLwPolylineFlags) & 1) != 0;
        e.paths.push_back(std::move(path));
    }

    void DecodeSpline(const Group* groups, size_t end, Entity& e)
    {
        Curve curve;
        curve.kind = Curve::kSpline;
        for (size_t i = 0; i < end; ++i)
        {
            const Group& g = groups[i];
            switch (g.code)
            {
                case 70: e.record.Set<int16_t>(kDwgSplineFlags, ToInt16(g)); break;
                case 71: e.record.Set<int16_t>(kDwgSplineDegree, ToInt16(g)); break;
                case 72:
                case 73:
                case 74:
                    // Codes 72, 73 and 74 fill three consecutive 32-bit counts, 4 bytes apart. The
                    // counts written after the loop replace these with the numbers actually read.
                    e.record.Set<int32_t>(kDwgSplineKnotCount + size_t(g.code - 72) * 4, int32_t(ToCount(g)));
                    break;
                case 40:
                case 41:
                    // Knots and weights share one limit, kDwgMaxCount in total.
                    if (int64_t(curve.knots.size() + curve.weights.size()) >= kDwgMaxCount)
                        Fail(g.line, "SPLINE with too many knots");
                    (g.code == 40 ? curve.knots : curve.weights).push_back(ToDouble(g));
                    break;
                case 10:
                case 11:
                    if (int64_t(curve.control.size() + curve.vertices.size()) >= kDwgMaxCount)
                        Fail(g.line, "SPLINE with too many points");
                    if (g.code == 10)
                        curve.control.push_back({ToDouble(g), 0, 0});
                    else
                        curve.vertices.push_back({ToDouble(g), 0, 0, 0});
                    break;
                case 20:
                case 30:
                case 21:
                case 31: {
                    // Codes 20 and 30 fill the latest control point, and 21 and 31 the latest fit
                    // point; each needs its 10 or 11 x first.
                    bool control = g.code % 10 == 0;
                    if (control ? curve.control.empty() : curve.vertices.empty())
                        Fail(g.line, "SPLINE point group before its x");
                    double v = ToDouble(g);
                    if (control)
                        (g.code == 20 ? curve.control.back().y : curve.control.back().z) = v;
                    else
                        (g.code == 21 ? curve.vertices.back().y : curve.vertices.back().z) = v;
                    break;
                }
                default: break;
            }
        }
        int16_t flags = e.record.Get<int16_t>(kDwgSplineFlags);
        // With no 71 group the degree reads as 0, since unset record bytes read as zero.
        curve.degree = e.record.Get<int16_t>(kDwgSplineDegree);
        curve.closed = (flags & 1) != 0;
        e.record.Set<int32_t>(kDwgSplineKnotCount, int32_t(curve.knots.size()));
        e.record.Set<int32_t>(kDwgSplineControlCount, int32_t(curve.control.size()));
        e.record.Set<int32_t>(kDwgSplineFitCount, int32_t(curve.vertices.size()));
        Path path;
        path.closed = curve.closed;
        path.curves.push_back(std::move(curve));
        e.paths.push_back(std::move(path));
    }

    // ---- HATCH: its boundary loops ----

    class CHatchCursor
    {
    public:
        // Reads a HATCH boundary strictly in order from position. Take insists on the exact code;
        // TakeIf consumes a group only when it matches.
        CHatchCursor(const Group* groups, size_t end, size_t position) : m_groups(groups), m_end(end), m_i(position) {}

        const Group& Take(int code)
        {
            // The cursor always starts before end, so end is at least 1 and the last group's line
            // can be named.
            if (m_i >= m_end)
                Fail(m_groups[m_end - 1].line, "HATCH boundary ends early (group " + std::to_string(code) + " missing)");
            const Group& g = m_groups[m_i];
            if (g.code != code)
                Fail(g.line, "HATCH boundary: group " + std::to_string(code) + " expected, " + std::to_string(g.code) +
                                 " found");
            ++m_i;
            return g;
        }
        const Group* TakeIf(int code)
        {
            if (m_i < m_end && m_groups[m_i].code == code)
                return &m_groups[m_i++];
            return nullptr;
        }
        size_t Position() const { return m_i; }

    private:
        const Group* m_groups;
        size_t m_end, m_i;
    };

    // Reads x from code and y from code + 10, for example 10 then 20. z stays 0.
    Point3 TakePoint2(CHatchCursor& c, int code)
    {
        Point3 p;
        p.x = ToDouble(c.Take(code));
        p.y = ToDouble(c.Take(code + 10));
        return p;
    }

    Curve TakeHatchEdge(CHatchCursor& c)
    {
        // Edge type 1 is a line, 2 a circular arc, 3 an elliptic arc and 4 a spline; any other
        // type fails.
        const Group& typeGroup = c.Take(72);
        Curve curve;
        switch (ToInt16(typeGroup))
        {
            case 1: {
                Point3 a = TakePoint2(c, 10), b = TakePoint2(c, 11);
                // A line edge becomes a two-vertex polyline piece.
                curve.vertices = {{a.x, a.y, 0, 0}, {b.x, b.y, 0, 0}};
                break;
            }
            case 2:
            case 3: {
                bool elliptic = ToInt16(typeGroup) == 3;
                curve.kind = elliptic ? Curve::kEllipticArc : Curve::kArc;
                curve.centre = TakePoint2(c, 10);
                if (elliptic)
                    curve.major = TakePoint2(c, 11);
                double value = ToDouble(c.Take(40));
                (elliptic ? curve.ratio : curve.radius) = value;
                curve.start = ToDouble(c.Take(50)) * kDegree;
                curve.end = ToDouble(c.Take(51)) * kDegree;
                curve.counterClockwise = ToInt16(c.Take(73)) != 0;
                break;
            }
            case 4: {
                // The spline edge is read in this order: degree, rational, periodic (skipped),
                // knot count, control count, the knots, then the control points, each with a 42
                // weight when rational.
                curve.kind = Curve::kSpline;
                curve.degree = ToInt16(c.Take(94));
                bool rational = ToInt16(c.Take(73)) != 0;
                c.Take(74);
                int64_t knots = ToCount(c.Take(95));
                int64_t controls = ToCount(c.Take(96));
                for (int64_t k = 0; k < knots; ++k)
                    curve.knots.push_back(ToDouble(c.Take(40)));
                for (int64_t k = 0; k < controls; ++k)
                {
                    Point3 p = TakePoint2(c, 10);
                    curve.control.push_back(p);
                    if (rational)
                        curve.weights.push_back(ToDouble(c.Take(42)));
                }
                // Fit data is optional: a 97 count, that many 11/21 points, then optional 12/22
                // and 13/23 tangents, which are read and dropped.
                if (const Group* fit = c.TakeIf(97))
                {
                    int64_t fits = ToCount(*fit);
                    for (int64_t k = 0; k < fits; ++k)
                    {
                        Point3 p = TakePoint2(c, 11);
                        curve.vertices.push_back({p.x, p.y, 0, 0});
                    }
                    if (c.TakeIf(12))
                        c.Take(22);
                    if (c.TakeIf(13))
                        c.Take(23);
                }
                break;
            }
            default:
                Fail(typeGroup.line, "HATCH edge of unknown type");
        }
        return curve;
    }

    void DecodeHatch(const Group* groups, size_t end, Entity& e)
    {
        // Fields before the 91 loop count are read freely; from 91 on, groups must follow the
        // boundary order the cursor expects.
        size_t i = 0;
        for (; i < end; ++i)
        {
            const Group& g = groups[i];
            if (PointGroup(g, 10, e, kDwgHatchElevation))
                continue;
            if (g.code == 2)
                SetText(e, kDwgHatchPattern, 256, Text(g), g.line, "pattern name");
            else if (g.code == 70)
                e.record.Set<int16_t>(kDwgHatchSolid, ToInt16(g));
            else if (g.code == 71)
                e.record.Set<int16_t>(kDwgHatchAssociative, ToInt16(g));
            else if (g.code == 91)
                break;
        }
        // A HATCH without 91 has no loops, and its trailing fields such as style and angle are not
        // read.
        if (i == end)
            return;
        int64_t loops = ToCount(groups[i]);
        e.record.Set<int32_t>(kDwgHatchLoopCount, int32_t(loops));
        CHatchCursor c(groups, end, i + 1);
        for (int64_t loop = 0; loop < loops; ++loop)
        {
            // Bit 2 (value 2) of the loop flags means a polyline loop; otherwise the loop is a
            // list of edges.
            int flags = int(ToInteger(c.Take(92), INT32_MIN, INT32_MAX));
            Path path;
            path.closed = true;
            if (flags & 2)
            {
                bool bulges = ToInt16(c.Take(72)) != 0;
                // The 73 group of a polyline loop is consumed but not used; the loop is always
                // stored as closed.
                c.Take(73);
                int64_t count = ToCount(c.Take(93));
                Curve curve;
                curve.closed = true;
                for (int64_t k = 0; k < count; ++k)
                {
                    Point3 p = TakePoint2(c, 10);
                    double bulge = 0;
                    if (bulges)
                    {
                        // Even with bulges on, each vertex's 42 group is optional; a missing one
                        // leaves the bulge at 0.
                        if (const Group* b = c.TakeIf(42))
                            bulge = ToDouble(*b);
                    }
                    curve.vertices.push_back({p.x, p.y, 0, bulge});
                }
                path.curves.push_back(std::move(curve));
            }
            else
            {
                int64_t edges = ToCount(c.Take(93));
                for (int64_t k = 0; k < edges; ++k)
                    path.curves.push_back(TakeHatchEdge(c));
            }
            // An optional 97 count of source objects, followed by that many 330 handles, which are
            // consumed and dropped.
            if (const Group* sources = c.TakeIf(97))
            {
                int64_t count = ToCount(*sources);
                for (int64_t k = 0; k < count; ++k)
                    c.Take(330);
            }
            e.paths.push_back(std::move(path));
        }
        // After the last loop, pattern fields are read until group 98, which starts the seed
        // points.
        for (size_t k = c.Position(); k < end; ++k)
        {
            const Group& g = groups[k];
            if (g.code == 75)
                e.record.Set<int16_t>(kDwgHatchStyle, ToInt16(g));
            else if (g.code == 76)
                e.record.Set<int16_t>(kDwgHatchPatternType, ToInt16(g));
            else if (g.code == 52)
                e.record.Set<double>(kDwgHatchAngle, ToDouble(g) * kDegree);
            else if (g.code == 41)
                e.record.Set<double>(kDwgHatchScale, ToDouble(g));
            else if (g.code == 98)
                break;
        }
    }

    // ---- after the last section ----

    uint64_t NewHandle()
    {
        // Handles given to things the file left without one continue upward from the largest
        // handle read; only the very last value fails.
        if (m_maxHandle == UINT64_MAX)
            Fail(m_in.Line(), "no handle left for the objects without one");
        return ++m_maxHandle;
    }

    // Finds a layer by name in any case, or creates it with default color and flags and no handle.
    size_t LayerIndex(const std::string& name)
    {
        std::string key = Upper(name);
        auto it = m_layerByName.find(key);
        if (it != m_layerByName.end())
            return it->second;
        Layer layer;
        layer.name = name;
        m_layerByName[key] = m_d.layers.size();
        m_d.layers.push_back(layer);
        return m_d.layers.size() - 1;
    }

    // An exact match is tried first, then a case-insensitive one. For example, an INSERT of "door"
    // finds a block named "DOOR" when no "door" exists.
    size_t FindBlock(const std::string& name)
    {
        auto it = m_blockByName.find(name);
        if (it != m_blockByName.end())
            return it->second;
        // The upper-case map is built once, on the first miss. Where two names differ only in
        // case, the one first in map order is kept.
        if (m_blockByUpper.empty())
        {
            for (const auto& [blockName, index] : m_blockByName)
                m_blockByUpper.emplace(Upper(blockName), index);
        }
        auto upper = m_blockByUpper.find(Upper(name));
        return upper != m_blockByUpper.end() ? upper->second : kNone;
    }

    // Stands in for a BLOCK or ENDBLK the file lacks. It carries AddEntity's defaults, but no
    // source line or handle, and sits in no list.
    size_t SyntheticEntity(const char* type, int typeNumber)
    {
        Entity e;
        e.typeName = type;
        e.header.Set<int16_t>(kDwgEntityType, int16_t(typeNumber));
        e.header.Set<int16_t>(kDwgEntityColor, 256);
        e.header.Set<int16_t>(kDwgEntityLineWeight, -1);
        e.header.Set<double>(kDwgEntityExtrusion + 16, 1.0);
        e.header.Set<double>(kDwgEntityLinetypeScale, 1.0);
        e.layerName = "0";
        m_d.entities.push_back(std::move(e));
        return m_d.entities.size() - 1;
    }

    void Resolve()
    {
        // Ends an INSERT attribute run still open at the end of the data, or fails for a POLYLINE
        // still open.
        CloseSequence(m_in.Line());
        // Layer "0" exists even when the file defines no layers; it is the default layer of every
        // entity.
        LayerIndex("0");

        // The layout blocks, even where the file has none.
        for (const char* name : {"*Model_Space", "*Paper_Space"})
        {
            // Both layout blocks are created when the file lacks them, so modelSpace and
            // paperSpace always hold valid indices.
            if (!m_blockByName.count(name))
                NewBlock(name, 0);
        }
        m_d.modelSpace = m_blockByName["*Model_Space"];
        m_d.paperSpace = m_blockByName["*Paper_Space"];
        // Each top-level entity goes to the paper block when its 67 flag is set, else to the model
        // block, in file order.
        for (size_t index : m_d.entitySection)
        {
            bool paper = m_d.entities[index].header.Get<uint8_t>(kDwgEntityPaperSpace) != 0;
            m_d.blocks[paper ? m_d.paperSpace : m_d.modelSpace].entities.push_back(index);
        }

        // Handles for what the file gives none, above every handle in it.
        for (size_t b = 0; b < m_d.blocks.size(); ++b)
        {
            Block& block = m_d.blocks[b];
            // Blocks known only from BLOCK_RECORD, and the two layout blocks, get synthetic BLOCK
            // and ENDBLK entities so that begin and end are valid.
            if (block.begin == kNone)
            {
                block.begin = SyntheticEntity("BLOCK", kDwgBlock);
                m_d.entities[block.begin].blockName = block.name;
                m_d.entities[block.begin].record.SetString(kDwgBlockEntityName, block.name);
            }
            if (block.end == kNone)
                block.end = SyntheticEntity("ENDBLK", kDwgEndBlock);
            if (!block.Handle())
            {
                block.header.Set<uint64_t>(kDwgBlockHandle, NewHandle());
                m_d.handles[block.Handle()] = {HandleKind::kBlockHeader, b};
            }
            Entity& begin = m_d.entities[block.begin];
            if (!begin.Handle())
                begin.header.Set<uint64_t>(kDwgEntityHandle, NewHandle());
            // The BLOCK entity's handle is pointed at the block index b, replacing the entity
            // index AddEntity stored for it.
            m_d.handles[begin.Handle()] = {HandleKind::kEntityList, b};
        }
        // Any entity still without a handle, the synthetic ENDBLKs included, gets a new one here.
        for (size_t i = 0; i < m_d.entities.size(); ++i)
        {
            if (!m_d.entities[i].Handle())
            {
                m_d.entities[i].header.Set<uint64_t>(kDwgEntityHandle, NewHandle());
                m_d.handles[m_d.entities[i].Handle()] = {HandleKind::kEntity, i};
            }
        }
        // Layers and styles present at this point that lack handles get new ones.
        for (size_t l = 0; l < m_d.layers.size(); ++l)
        {
            if (!m_d.layers[l].handle)
            {
                m_d.layers[l].handle = NewHandle();
                m_d.handles[m_d.layers[l].handle] = {HandleKind::kLayer, l};
            }
        }
        for (size_t s = 0; s < m_d.styles.size(); ++s)
        {
            if (!m_d.styles[s].handle)
            {
                m_d.styles[s].handle = NewHandle();
                m_d.handles[m_d.styles[s].handle] = {HandleKind::kStyle, s};
            }
        }

        // Class numbers: LWPOLYLINE and IMAGE after the listed classes when
        // the file does not list them.
        int next = kDwgFirstClass + int(m_classNumbers.size());
        // Numbers continue after the listed classes, so these two never take a number the file
        // already uses.
        for (const char* name : {"LWPOLYLINE", "IMAGE"})
        {
            if (!m_classNumbers.count(name))
                m_classNumbers[name] = next++;
        }
        m_d.drawableClass = m_classNumbers["LWPOLYLINE"];
        m_d.imageClass = m_classNumbers["IMAGE"];

        for (size_t b = 0; b < m_d.blocks.size(); ++b)
        {
            Block& block = m_d.blocks[b];
            // The BLOCK and ENDBLK entities are not in block.entities, so their owner is set
            // separately.
            for (size_t index : block.entities)
                m_d.entities[index].header.Set<uint64_t>(kDwgEntityOwner, block.Handle());
            for (size_t index : {block.begin, block.end})
                m_d.entities[index].header.Set<uint64_t>(kDwgEntityOwner, block.Handle());
            Entity& begin = m_d.entities[block.begin];
            begin.record.Set<uint64_t>(kDwgBlockEntityHeader, block.Handle());
            // Block flags and base point come from the BLOCK entity, synthetic or read, and are
            // copied into the block's header.
            int flags = begin.record.Get<int16_t>(kDwgBlockEntityFlags);
            Point3 base = begin.record.GetPoint(kDwgBlockEntityBase);
            block.header.Set<double>(kDwgBlockBase, base.x);
            block.header.Set<double>(kDwgBlockBase + 8, base.y);
            block.header.Set<double>(kDwgBlockBaseZ, base.z);
            // The count leaves out BLOCK and ENDBLK but includes VERTEX, ATTRIB and SEQEND
            // entities, which AddEntity also lists.
            block.header.Set<int32_t>(kDwgBlockEntityCount, int32_t(block.entities.size()));
            block.header.Set<uint8_t>(kDwgBlockFlags, uint8_t(flags & 0x7F));
            block.header.SetString(kDwgBlockName, block.name);
            // Block flag bits 4, 8 and 16 mark the block external.
            block.header.Set<uint8_t>(kDwgBlockExternal, (flags & (4 | 8 | 16)) ? 1 : 0);
            // 1 marks model space, 2 paper space, and 0 any other block.
            block.header.Set<uint8_t>(kDwgBlockLayout, b == m_d.modelSpace ? 1 : b == m_d.paperSpace ? 2 : 0);
            block.header.Set<uint64_t>(kDwgBlockBeginHandle, begin.Handle());
            block.header.Set<uint64_t>(kDwgBlockEntityList, begin.Handle());
            block.header.Set<uint64_t>(kDwgBlockEndHandle, m_d.entities[block.end].Handle());
        }

        // Runs after layer handles and class numbers exist, because ResolveEntity copies both into
        // each entity.
        for (Entity& e : m_d.entities)
            ResolveEntity(e);
        for (size_t index : m_d.entitySection)
        {
            // Only top-level VIEWPORT entities are listed; those inside blocks are left out.
            if (m_d.entities[index].Type() == kDwgViewport)
                m_d.viewports.push_back(index);
        }
        // Last, so that any computed extents see entities with their final types, layers, flags
        // and blocks.
        ResolveExtents();
    }

    void ResolveEntity(Entity& e)
    {
        // Types not built in take their CLASSES number, or kDwgOtherEntity when the file lists no
        // class by that name.
        if (e.Type() == 0)
        {
            auto it = m_classNumbers.find(e.typeName);
            e.header.Set<int16_t>(kDwgEntityType, int16_t(it != m_classNumbers.end() ? it->second : kDwgOtherEntity));
        }
        const Layer& layer = m_d.layers[LayerIndex(e.layerName)];
        e.header.Set<uint64_t>(kDwgEntityLayer, layer.handle);
        // Entities on a frozen layer (flag bit 1) are marked skipped, like those with bit 1 of
        // group 60.
        if (layer.Frozen())
            e.header.Set<uint8_t>(kDwgEntityFlags, kDwgEntitySkipped);
        int type = e.Type();
        bool text = type == kDwgText || type == kDwgMText || type == kDwgAttribute || type == kDwgAttributeDefinition;
        if (text)
        {
            // With no 7 group, text uses "STANDARD". A style name that matches no style leaves the
            // style handle at 0.
            auto it = m_styleByName.find(Upper(e.styleName.empty() ? "STANDARD" : e.styleName));
            if (it != m_styleByName.end())
                e.header.Set<uint64_t>(kDwgEntityStyle, m_d.styles[it->second].handle);
        }
        if (type == kDwgInsert)
        {
            e.block = FindBlock(e.blockName);
            // An INSERT whose block cannot be found, even ignoring case, fails the whole read.
            if (e.block == kNone)
                Fail(e.line, "INSERT of the missing block \"" + e.blockName + "\"");
            e.record.Set<uint64_t>(kDwgInsertBlock, m_d.blocks[e.block].Handle());
        }
        else if (type == kDwgDimension && !e.blockName.empty())
        {
            // A dimension whose block the file left out draws nothing.
            e.block = FindBlock(e.blockName);
            if (e.block != kNone)
                e.record.Set<uint64_t>(kDwgDimensionBlock, m_d.blocks[e.block].Handle());
        }
        else if (type == m_d.imageClass)
        {
            // The image's 340 handle selects the file name kept from the IMAGEDEF in the OBJECTS
            // section; with no match, the field stays empty.
            auto it = m_imageFiles.find(e.record.Get<uint64_t>(kDwgImageDefinition));
            if (it != m_imageFiles.end())
                e.record.SetString(kDwgImageFile, it->second);
        }
    }

    // Checks only x and y. For example, a min x of 5 with a max x of 3 makes the stored extents
    // unusable.
    static bool Usable(const CRecord& header, size_t min, size_t max)
    {
        for (size_t k = 0; k < 2; ++k)
        {
            double low = header.Get<double>(min + k * 8), high = header.Get<double>(max + k * 8);
            if (!std::isfinite(low) || !std::isfinite(high) || low > high)
                return false;
        }
        return true;
    }

    // Extents from HEADER are kept when both corners were given and are usable. Otherwise they are
    // computed from the geometry, or zeroed when entities were not read.
    void ResolveExtents()
    {
        for (int paper = 0; paper < 2; ++paper)
        {
            size_t min = paper ? kDwgHeaderPaperMin : kDwgHeaderModelMin;
            size_t max = paper ? kDwgHeaderPaperMax : kDwgHeaderModelMax;
            bool usable = m_extentsPresent[paper] && Usable(m_d.header, min, max);
            if (!paper)
                m_d.extentsStored = usable;
            // With computeExtents off, missing extents stay as HEADER left them.
            if (usable || !m_options.computeExtents)
                continue;
            double extents[4] = {0, 0, 0, 0};
            // The return value is not checked; whatever SpaceExtents leaves in the
            // zero-initialised array is written.
            if (m_options.readEntities)
                SpaceExtents(m_d, paper != 0, extents);
            m_d.header.SetPoint(min, {extents[0], extents[1], 0});
            m_d.header.SetPoint(max, {extents[2], extents[3], 0});
        }
    }

    CGroupStream m_in;
    LoadOptions m_options;
    Drawing& m_d;
    // Set from $ACADVER; read by Text() for each string value.
    bool m_utf8 = false;
    // Index 0 is model space and 1 paper space; set at the end of ReadHeader and used in
    // ResolveExtents.
    bool m_extentsPresent[2] = {false, false};
    // The largest handle read so far; NewHandle numbers from here.
    uint64_t m_maxHandle = 0;
    size_t m_sequence = kNone; // the open POLYLINE or INSERT with attributes
    // Exact block names, and the lazily built upper-case copy that FindBlock falls back on.
    std::map<std::string, size_t> m_blockByName, m_blockByUpper;
    // Keys are upper-cased names, so lookups ignore case.
    std::map<std::string, size_t> m_layerByName, m_styleByName;
    // CLASSES names to entity type numbers, plus LWPOLYLINE and IMAGE when Resolve adds them.
    std::map<std::string, int> m_classNumbers;
    // IMAGEDEF handles to their file names, filled in OBJECTS and read in ResolveEntity.
    std::unordered_map<uint64_t, std::string> m_imageFiles;
};

} // namespace

// Checks only the leading bytes. Any other content, even non-DXF, returns "" and is left for
// ReadDxf to reject.
std::string RefusedFormat(const std::string& bytes)
{
    if (bytes.compare(0, 4, "AC10") == 0)
        return "DWG drawings cannot be read on this system";
    if (bytes.compare(0, 18, "AutoCAD Binary DXF") == 0)
        return "binary DXF drawings cannot be read; save the drawing as ASCII DXF";
    return "";
}

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& message)
{
    // The path is converted by StandInNameToFileSystem before opening; messages name the path as
    // given.
    std::ifstream in(StandInNameToFileSystem(path), std::ios::binary);
    if (!in)
    {
        message = path + ": cannot be opened";
        return false;
    }
    // The size comes from seeking to the end. A negative tellg or a size above kDwgMaxFileBytes is
    // refused before any bytes are allocated.
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0 || size > kDwgMaxFileBytes)
    {
        message = path + ": larger than " + std::to_string(kDwgMaxFileBytes) + " bytes";
        return false;
    }
    in.seekg(0);
    bytes.resize(size_t(size));
    // An empty file skips the read and succeeds with empty bytes; ReadDxf then refuses it.
    if (size > 0 && !in.read(bytes.data(), size))
    {
        message = path + ": cannot be read";
        return false;
    }
    return true;
}

// On failure the drawing may already be partly filled. The caller should discard it and use only
// message.
bool ReadDxf(const std::string& bytes, const LoadOptions& options, Drawing& drawing, std::string& message)
{
    try
    {
        CReader reader(bytes, options, drawing);
        reader.Run(bytes.size());
    }
    catch (const CDxfError& error)
    {
        message = "line " + std::to_string(error.line) + ": " + error.text;
        return false;
    }
    catch (const std::bad_alloc&)
    {
        // Allocation failure while building the drawing is reported as a message, not passed on as
        // an exception.
        message = "out of memory";
        return false;
    }
    return true;
}

} // namespace dwg
