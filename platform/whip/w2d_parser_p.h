#pragma once

// The opcode reader of one W2D stream (see w2d_parser.cpp).

#include "whip_p.h"

class CW2dParser
{
public:
    CW2dParser(WT_File& file, CW2dInput& input, CRawSource& raw, WT_Rendition& rendition,
               const StandInWhipLimits& limits, int decimalRevision);

    // Reads one opcode and hands its object to its action; throws CWhipError
    // where the data breaks the format.
    WT_Result Next();

    // Every object handed to an action is kept in the pass, with its
    // rendition, while keep is set; a failed action ends the keeping.
    void Keep(CW2dKeptPass* keep) { m_keep = keep; }
    CW2dKeptPass* Keeping() const { return m_keep; }
    // The objects before count objects go to no action, and the next one
    // fails with failure without going to its action: a pass read again up
    // to where an action failed.
    void Mute(size_t count, WT_Result failure)
    {
        m_muted = (long long)count;
        m_mutedFailure = failure;
    }
    // The rendition kept with the object handed out last.
    uint32_t KeepRendition() { return m_keep->KeepRendition(m_rendition, m_version, m_mapVersion, m_lightVersion); }
    // The rendition a stream of the version starts with.
    static void StartRendition(WT_Rendition& rendition, int decimalRevision);

private:
    enum
    {
        kPolyline,
        kPolytriangle,
        kGouraud,
        kOther,
    };

    // The opcode c begins, whitespace and the ends of sections passed over.
    WT_Result Opcode(int c);
    // A binary line whose bytes are at hand and cannot leave 32 bits, to
    // its action; false, with nothing read, otherwise.
    bool LineAtOnce(WT_Result& result);

    [[noreturn]] void Broken(const std::string& what);
    [[noreturn]] void Truncated();
    // Out of line, so that reading a point stays small.
    [[noreturn]] void LeavesRange();

    uint8_t Byte()
    {
        int c = m_in.Next();
        if (c < 0)
            Truncated();
        ++m_taken;
        return uint8_t(c);
    }
    uint16_t U16()
    {
        // Both bytes at hand: taken at once.
        if (m_in.Available() >= 2)
        {
            const uint8_t* bytes = m_in.Advance(2);
            m_taken += 2;
            return uint16_t(bytes[0] | unsigned(bytes[1]) << 8);
        }
        unsigned lo = Byte();
        return uint16_t(lo | unsigned(Byte()) << 8);
    }
    uint32_t U32()
    {
        // All four bytes at hand: taken at once.
        if (m_in.Available() >= 4)
        {
            const uint8_t* bytes = m_in.Advance(4);
            m_taken += 4;
            return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        }
        uint32_t lo = U16();
        return lo | uint32_t(U16()) << 16;
    }
    int32_t S32() { return int32_t(U32()); }
    uint32_t Count()
    {
        uint32_t count = Byte();
        return count != 0 ? count : 256 + uint32_t(U16());
    }
    WT_Logical_Point MoveBy(int64_t dx, int64_t dy)
    {
        int64_t x = m_x + dx, y = m_y + dy;
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) [[unlikely]]
            LeavesRange();
        m_x = x;
        m_y = y;
        return {int32_t(x), int32_t(y)};
    }
    WT_Logical_Point Point16()
    {
        // The point's bytes at hand: taken at once.
        if (m_in.Available() >= 4)
        {
            const uint8_t* bytes = m_in.Advance(4);
            m_taken += 4;
            return MoveBy(int16_t(uint16_t(bytes[0] | unsigned(bytes[1]) << 8)),
                          int16_t(uint16_t(bytes[2] | unsigned(bytes[3]) << 8)));
        }
        return SplitPoint16();
    }
    // A point whose bytes come in more than one read.
    WT_Logical_Point SplitPoint16();
    WT_Logical_Point Point32()
    {
        int32_t dx = S32();
        int32_t dy = S32();
        return MoveBy(dx, dy);
    }
    int32_t Length32();
    // The line's two points, as the last line left them unless its action
    // took them.
    std::vector<WT_Logical_Point>& LinePoints()
    {
        if (m_line.m_points.size() != 2)
            m_line.m_points.resize(2);
        return m_line.m_points;
    }
    void SkipPositionList();
    WT_RGBA32 BinaryColor();

    int PeekPastSpace();
    int32_t Int();
    double Real();
    WT_Logical_Point AsciiPoint();
    WT_Logical_Point AsciiDrawingPoint();
    std::string Word();
    std::string QuotedBytes(int quote);
    std::string QuotedOrWord();
    WT_String String();
    WT_RGBA32 AsciiColor();
    WT_Color_Map AsciiColorMap();

    void Enter();
    void SkipToClose();
    // Passes over the bytes at hand up to the quote or an escape.
    void SkipQuotedPlain(int quote);
    bool NextMember(std::string& name);

    WT_Result ExtendedAscii();
    WT_Result AsciiLayer();
    WT_Result AsciiLinePattern();
    WT_Result AsciiLineStyle();
    WT_Result AsciiFont();
    WT_Result AsciiText();
    WT_Result AsciiEllipse(bool ellipse);
    WT_Result AsciiUnits();
    WT_Result AsciiImage(bool compressed);
    void ReadHexData(const std::string& sizeText, WT_PNG_Group4_Image& image);
    // Append the data's bytes to data until it holds upTo: from pairs of hex
    // digits (stopping short at the ')' after them), or from binary bytes.
    void HexPairs(std::vector<uint8_t>& data, size_t upTo);
    void BinaryBytes(std::vector<uint8_t>& data, size_t upTo);
    // The image's data of size bytes, read through take: passed over a piece
    // at a time when the size filter refuses the size of its pixels, handed
    // to the data sink a piece at a time when it takes them, else held; how
    // many bytes came.
    template <typename Take>
    long long ReadImageData(WT_PNG_Group4_Image& image, long long size, Take take);

    WT_Result ExtendedBinary();
    void EndBinary(long long body);
    WT_Result BinaryImage(uint16_t id, long long body);

    // Points of a polyline or strip go to their action; other kinds to none.
    WT_Result EmitPoints(std::vector<WT_Logical_Point>& points, int kind);
    void StartPoints(uint32_t count);
    // A binary point set of the form, its count given or read first.
    template <bool Wide, int Kind> WT_Result PointSet(uint32_t count);
    template <bool Wide, int Kind> WT_Result CountedPointSet();
    template <bool Wide, bool Colours> bool FastPointSet(uint32_t count);
    void SlowPointSet(uint32_t count, bool wide, bool colours);
    WT_Result AsciiPointSet(int kind);
    WT_Result ContourSet(bool wide);
    WT_Result BinaryFont();
    WT_Result BinaryText(bool extras);

    template <typename Object, typename Action> WT_Result Call(Action action, Object& object);
    void SetDirectColor(WT_RGBA32 color);
    void SetColorIndex(int32_t index);
    WT_Result NewColorMap(WT_Color_Map map);
    WT_Result SetLayer(int32_t number, WT_String name);
    WT_Result SetLinePattern(int32_t id);
    WT_Result EmitPolyline(std::vector<WT_Logical_Point>& points);
    WT_Result EmitOwnPolyline();
    WT_Result EmitLine(WT_Logical_Point a, WT_Logical_Point b);
    WT_Result EmitEllipse(WT_Outline_Ellipse& ellipse, uint32_t start, uint32_t end, uint32_t tilt);
    WT_Result EmitImage(WT_PNG_Group4_Image& image, bool compressed);

    // The rendition as the parser reads it, and as it changes it. A kept
    // pass keeps the light fields (colour, weight, fill, visibility, line
    // pattern) with every object; the others are counted when they change,
    // so that it puts them down only then (and the colour map only when that
    // changed).
    const WT_Rendition& R() const { return m_rendition; }
    WT_Rendition& Light()
    {
        ++m_lightVersion;
        return m_rendition;
    }
    WT_Rendition& Changed()
    {
        ++m_version;
        return m_rendition;
    }
    WT_Rendition& ChangedMap()
    {
        ++m_mapVersion;
        return Changed();
    }
    template <typename Object>
    void KeepObject(Object& object);

    WT_File& m_file;
    CW2dInput& m_in;
    CRawSource& m_raw;
    WT_Rendition& m_rendition;
    uint64_t m_version = 0;
    uint64_t m_mapVersion = 0;
    uint64_t m_lightVersion = 0;
    CW2dKeptPass* m_keep = nullptr;
    long long m_muted = -1;
    WT_Result m_mutedFailure = WT_Result_Success;
    StandInWhipLimits m_limits;
    int64_t m_x = 0; // the current point
    int64_t m_y = 0;
    int m_depth = 0; // parentheses open in the running opcode
    long long m_taken = 0;
    // The points of the object being read, held in the polyline handed to
    // the polyline action; their room is kept from object to object.
    WT_Polyline m_polyline;
    std::vector<WT_Logical_Point>& m_points = m_polyline.m_points;
    // Lines, most objects, have a polyline of their own: the room of a point
    // set's points does not shrink to a line's and grow back, point by point
    // cleared, for the next set.
    WT_Polyline m_line;
    WT_RGBA32 m_lastDirect;
    int m_lastDirectIndex = -1;
};
