// The toolkit's callbacks of both passes: the stream over the document's
// descriptor, the colour map, layers, outline ellipses, polylines, filled triangle
// strips, views and line styles.

#include "dwf_driver_p.h"

#include "crvfile.h"

#include <standin_names.h>
#include <standin_process.h>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace dwf
{

namespace
{

// A pass's stream: read at an offset of its own, for the descriptor is
// shared (the kernel's own, and every pass of the load).
struct CStream
{
    int descriptor = -1;
    bool owned = false; // opened by name for this pass
    off_t at = 0;
    bool ended = false; // a read came short: the next one says so
};

CStream* StreamOf(WT_File& file)
{
    return static_cast<CStream*>(file.stream_user_data());
}

// The points of a polyline or strip as the kernel takes them, at the start
// of the state's buffer, which only grows: each size a polyline comes in is
// not cleared and cut again. False when the memory is not there.
bool MapPoints(CDwfDriverState& state, const WT_Point_Set& set)
{
    std::vector<double>& points = state.m_mapped;
    const size_t count = size_t(set.count());
    if (points.size() < count * 2)
    {
        try
        {
            points.resize(count * 2);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }
    // MapPointD's arithmetic, with the state's values read once, not again
    // after every double written.
    const WT_Logical_Point* from = set.points();
    double* to = points.data();
    const int64_t offsetX = state.m_offsetX, offsetY = state.m_offsetY;
    if (state.m_scaled)
    {
        const double divisor = state.m_divisor;
        for (size_t i = 0; i < count; ++i)
        {
            to[2 * i] = double(int64_t(from[i].m_x) + offsetX) / divisor;
            to[2 * i + 1] = double(int64_t(from[i].m_y) + offsetY) / divisor;
        }
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
        {
            to[2 * i] = double(int64_t(from[i].m_x) + offsetX);
            to[2 * i + 1] = double(int64_t(from[i].m_y) + offsetY);
        }
    }
    return true;
}

struct PolyKind
{
    int (*insert)(DuiWord, const DwfPolyRecord*);
    DuiInsertFunction CDwfDriverState::*direct; // the same insert, looked up for the load
    int least;   // points the kernel draws anything of
    int overlap; // points two pieces share, so that no segment or triangle is lost
};

constexpr PolyKind kPolyline{&DuiInsertPlineD, &CDwfDriverState::m_insertPline, 2, 1};
constexpr PolyKind kStrip{&DuiInsertTriStripD, &CDwfDriverState::m_insertStrip, 3, 2};

// Sends count pairs of doubles in pieces the kernel takes, each with the
// record's attributes. Too few points make nothing to draw: the kernel would
// refuse them and fail the whole document.
WT_Result SendPieces(CDwfDriverState& state, const double* points, int count, DwfPolyRecord& record,
                     const PolyKind& kind)
{
    if (count < kind.least)
        return WT_Result_Success;
    for (int first = 0;; first += kKernelMaxPoints - kind.overlap)
    {
        int pieceCount = std::min(kKernelMaxPoints, count - first);
        record.points = points + size_t(first) * 2;
        record.count = pieceCount;
        const DuiInsertFunction direct = state.*kind.direct;
        state.m_status = direct ? int(direct(state.m_image, DuiWord(&record))) : kind.insert(state.m_image, &record);
        if (state.m_status != FF_OK)
            return kStopAfterRefusal;
        if (first + pieceCount >= count)
            return WT_Result_Success;
    }
}

WT_Result SendPoints(CDwfDriverState& state, const WT_Point_Set& set, const WT_Rendition& rendition,
                     const PolyKind& kind)
{
    if (set.count() < kind.least)
        return WT_Result_Success;
    if (!MapPoints(state, set))
    {
        state.m_status = FF_OUT_OF_MEMORY;
        return WT_Result_Out_Of_Memory_Error;
    }
    // The attributes are made in the record itself: a copy of them just
    // written, taken whole, would wait on the writes.
    DwfPolyRecord record{nullptr, 0, state.PrimitiveAttributes(rendition)};
    return SendPieces(state, state.m_mapped.data(), set.count(), record, kind);
}

// The chords of an ellipse whose axes differ, as SendEllipse draws it: each
// stays within half a kernel unit of the curve.
int EllipseSegments(const CDwfDriverState& state, const WT_Outline_Ellipse& ellipse, double& sweep)
{
    constexpr double kTurn = 2 * M_PI / 65536.0;
    double a = state.MapLengthD(ellipse.major());
    double b = state.MapLengthD(ellipse.minor());
    // Counter-clockwise from start to end.
    sweep = (double(ellipse.end()) - double(ellipse.start())) * kTurn;
    if (sweep <= 0)
        sweep += 2 * M_PI;
    double radius = std::max(a, b);
    // The sagitta of a chord of angle step over a circle of the larger axis
    // bounds the ellipse's: radius (1 - cos (step / 2)) <= 0.5.
    double step = radius > 0.5 ? 2 * std::acos(1 - 0.5 / radius) : sweep;
    return std::max(4, int(std::ceil(sweep / step)));
}

// An ellipse whose axes differ, as the polyline through it: the kernel's
// arcs are circular.
WT_Result SendEllipse(CDwfDriverState& state, const WT_Outline_Ellipse& ellipse, const WT_Rendition& rendition)
{
    constexpr double kTurn = 2 * M_PI / 65536.0;
    double cx = 0, cy = 0;
    state.MapPointD(ellipse.position().m_x, ellipse.position().m_y, cx, cy);
    double a = state.MapLengthD(ellipse.major());
    double b = state.MapLengthD(ellipse.minor());
    double sweep = 0;
    int segments = EllipseSegments(state, ellipse, sweep);
    double start = ellipse.start() * kTurn;
    double tilt = ellipse.tilt() * kTurn;
    double cosTilt = std::cos(tilt), sinTilt = std::sin(tilt);
    std::vector<double> points;
    try
    {
        points.resize((size_t(segments) + 1) * 2);
    }
    catch (const std::bad_alloc&)
    {
        state.m_status = FF_OUT_OF_MEMORY;
        return WT_Result_Out_Of_Memory_Error;
    }
    for (int i = 0; i <= segments; ++i)
    {
        double t = start + sweep * i / segments;
        double u = a * std::cos(t), v = b * std::sin(t);
        points[size_t(i) * 2] = cx + u * cosTilt - v * sinTilt;
        points[size_t(i) * 2 + 1] = cy + u * sinTilt + v * cosTilt;
    }
    DwfPolyRecord record{nullptr, 0, state.PrimitiveAttributes(rendition)};
    return SendPieces(state, points.data(), int(points.size() / 2), record, kPolyline);
}

// The arcs, in tenths of a degree, of a circle or circular arc: one, or two
// when it passes the turn's start.
std::vector<std::pair<double, double>> CircleArcs(const WT_Outline_Ellipse& ellipse)
{
    constexpr double k = 3600.0 / 65536.0;
    double tilt = ellipse.tilt() * k;
    while (tilt > 3600)
        tilt -= 3600;
    double start = ellipse.start() * k + tilt;
    double end = double(ellipse.end()) * k + tilt;
    if (start > 3600)
    {
        start -= 3600;
        end -= 3600;
    }
    if (ellipse.start() == 0 && ellipse.end() == 65536)
        return {{0, 3599}};
    if (end > 3600)
        return {{start, 3600}, {0, end - 3600}};
    return {{start, end}};
}

// What the load will send of count points of the kind, counted by the
// pre-scan so that the kernel makes room once: the pieces SendPieces cuts
// share their ends.
void CountToSend(CDwfDriverState& state, int64_t count, const PolyKind& kind)
{
    if (count < kind.least)
        return;
    int64_t pieces = 1;
    if (count > kKernelMaxPoints)
        pieces += (count - kKernelMaxPoints + (kKernelMaxPoints - kind.overlap) - 1) /
                  (kKernelMaxPoints - kind.overlap);
    state.m_coordinatesToSend += 2 * (count + (pieces - 1) * kind.overlap);
    state.m_primitivesToSend += pieces;
}

void GrowByPoints(CDwfDriverState& state, const WT_Point_Set& set)
{
    const WT_Logical_Point* points = set.points();
    const int count = set.count();
    // Most polylines lie within the extents so far, which they leave as
    // they are whatever the rules below would do with their points.
    if (state.m_maxX != INT32_MIN && state.m_maxY != INT32_MIN)
    {
        const int32_t minX = state.m_minX, maxX = state.m_maxX, minY = state.m_minY, maxY = state.m_maxY;
        bool inside = true;
        for (int i = 0; i < count; ++i)
            inside &= points[i].m_x >= minX && points[i].m_x <= maxX && points[i].m_y >= minY &&
                      points[i].m_y <= maxY;
        if (inside)
            return;
    }
    int first = 0;
    // The first point of all is taken as it is.
    for (; first < count && (state.m_maxX == INT32_MIN || state.m_maxY == INT32_MIN); ++first)
        state.GrowExtents(points[first].m_x, points[first].m_y);
    if (first == count)
        return;
    // When the points and the extents so far lie within the span the extents
    // hold, every point is taken: their bounds are the extents' growth.
    int32_t minX = points[first].m_x, maxX = minX, minY = points[first].m_y, maxY = minY;
    for (int i = first + 1; i < count; ++i)
    {
        minX = std::min(minX, points[i].m_x);
        maxX = std::max(maxX, points[i].m_x);
        minY = std::min(minY, points[i].m_y);
        maxY = std::max(maxY, points[i].m_y);
    }
    const int64_t spanX = int64_t(std::max(maxX, state.m_maxX)) - std::min(minX, state.m_maxX);
    const int64_t spanY = int64_t(std::max(maxY, state.m_maxY)) - std::min(minY, state.m_maxY);
    if (spanX <= int64_t(kMaxSpan) && spanY <= int64_t(kMaxSpan))
    {
        state.m_minX = std::min(state.m_minX, minX);
        state.m_maxX = std::max(state.m_maxX, maxX);
        state.m_minY = std::min(state.m_minY, minY);
        state.m_maxY = std::max(state.m_maxY, maxY);
        return;
    }
    for (int i = first; i < count; ++i)
        state.GrowExtents(points[i].m_x, points[i].m_y);
}

} // namespace

WT_Result OnStreamOpen(WT_File& file)
{
    CDwfDriverState& state = StateOf(file);
    const char* name = file.filename().ascii();
    std::unique_ptr<CStream> stream(new (std::nothrow) CStream);
    if (!stream)
        return WT_Result_Out_Of_Memory_Error;
    if (state.m_source && name && std::strcmp(name, state.m_path) == 0)
    {
        stream->descriptor = state.m_source->handle;
    }
    else
    {
        // Not held up by a FIFO's wait: a file layer that did not open the
        // name found no regular file there.
        errno = 0;
        stream->descriptor =
            name ? ::open(StandInNameToFileSystem(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
        stream->owned = true;
        if (stream->descriptor < 0)
        {
            state.m_openError = name ? errno : ENOENT;
            return WT_Result_File_Open_Error;
        }
    }
    file.set_stream_user_data(stream.release());
    return WT_Result_Success;
}

WT_Result OnStreamClose(WT_File& file)
{
    if (CStream* stream = StreamOf(file))
    {
        if (stream->owned)
            ::close(stream->descriptor);
        delete stream;
    }
    file.set_stream_user_data(nullptr);
    return WT_Result_Success;
}

WT_Result OnStreamRead(WT_File& file, int desired, int& bytesRead, void* buffer)
{
    CStream* stream = StreamOf(file);
    bytesRead = 0;
    if (!stream || stream->ended)
        return WT_Result_End_Of_File_Error;
    if (desired <= 0)
        return WT_Result_Waiting_For_Data;
    const size_t read = StandInReadAt(stream->descriptor, uint64_t(stream->at), buffer, size_t(desired));
    stream->at += off_t(read);
    stream->ended = read < size_t(desired);
    bytesRead = int(read);
    return bytesRead == 0 ? WT_Result_Waiting_For_Data : WT_Result_Success;
}

WT_Result OnStreamSeek(WT_File& file, int distance, int& amountSeeked)
{
    CStream* stream = StreamOf(file);
    if (!stream || (distance < 0 && stream->at < -off_t(distance)))
    {
        amountSeeked = 0;
        return WT_Result_End_Of_File_Error;
    }
    stream->at += distance;
    stream->ended = false;
    amountSeeked = distance;
    return WT_Result_Success;
}

WT_Result OnColorMap(WT_Color_Map& map, WT_File& file)
{
    CDwfDriverState& state = StateOf(file);
    if (!state.m_preScan)
        return WT_Result_Success;
    state.m_ownColorMap = true;
    delete[] state.m_fileColors;
    state.m_fileColors = nullptr;
    state.m_fileColorCount = 0;
    // The kernel's image takes at most 256 colours.
    int count = std::min(map.size(), 256);
    state.m_fileColors = new (std::nothrow) int32_t[size_t(count) * 3 + 1];
    if (!state.m_fileColors)
    {
        state.m_status = FF_OUT_OF_MEMORY;
        return WT_Result_Out_Of_Memory_Error;
    }
    state.m_fileColorCount = count;
    for (int i = 0; i < count; ++i)
    {
        WT_RGBA32 colour = map.map(i);
        state.m_fileColors[i * 3] = colour.m_r;
        state.m_fileColors[i * 3 + 1] = colour.m_g;
        state.m_fileColors[i * 3 + 2] = colour.m_b;
    }
    return WT_Result_Success;
}

WT_Result OnLayer(WT_Layer& layer, WT_File& file)
{
    CDwfDriverState& state = StateOf(file);
    if (state.m_preScan)
        return WT_Result_Success;
    int number = layer.layer_num();
    // Numbers without a slot fall on the unnamed layer 0.
    if (number < 0 || number >= kLayerSlots)
    {
        state.m_current.layer = 0;
        return WT_Result_Success;
    }
    const WT_String& name = layer.layer_name();
    if (name.length() > 0)
    {
        DwfLayerRecord record{};
        if (name.is_ascii())
            std::strncpy(record.name, name.ascii(), sizeof record.name - 1);
        else
            std::snprintf(record.name, sizeof record.name, "%d", number);
        std::strcpy(record.source, "DWF");
        record.flag = layer.visibility() ? 1 : 0;
        state.m_layerHandles[number] = DuiRegisterLayer(state.m_image, &record);
        if (state.m_layerHandles[number] == -1)
        {
            state.m_layerHandles[number] = 0;
            state.m_status = FF_BAD_LAYER;
            return kStopAfterRefusal;
        }
    }
    state.m_current.layer = state.m_layerHandles[number];
    return WT_Result_Success;
}

WT_Result OnOutlineEllipse(WT_Outline_Ellipse& ellipse, WT_File& file)
{
    CDwfDriverState& state = StateOf(file);
    int32_t cx = 0, cy = 0;
    state.MapPoint(ellipse.position().m_x, ellipse.position().m_y, cx, cy);
    if (state.m_preScan)
    {
        // The larger axis: a tilted ellipse may reach that far either way.
        int32_t r = state.MapLength(std::max(ellipse.major(), ellipse.minor()));
        state.GrowExtents(int64_t(cx) + r, int64_t(cy) + r);
        state.GrowExtents(int64_t(cx) - r, int64_t(cy) - r);
        // Unscaled here, so never fewer chords than the load draws.
        if (ellipse.major() != ellipse.minor())
        {
            double sweep = 0;
            CountToSend(state, int64_t(EllipseSegments(state, ellipse, sweep)) + 1, kPolyline);
        }
        else
        {
            const size_t arcs = CircleArcs(ellipse).size();
            state.m_coordinatesToSend += 5 * int64_t(arcs);
            state.m_primitivesToSend += int64_t(arcs);
        }
        return WT_Result_Success;
    }
    if (ellipse.major() != ellipse.minor())
        return SendEllipse(state, ellipse, file.rendition());
    int32_t r = state.MapLength(ellipse.major());
    DwfArcRecord record{double(cx), double(cy), double(r), 0, 0, state.PrimitiveAttributes(file.rendition())};
    for (const auto& [from, to] : CircleArcs(ellipse))
    {
        record.startAngle = from;
        record.endAngle = to;
        state.m_status = DuiInsertArcD(state.m_image, &record);
        if (state.m_status != FF_OK)
            return kStopAfterRefusal;
    }
    return WT_Result_Success;
}

WT_Result OnPolyline(WT_Polyline& polyline, WT_File& file)
{
    CDwfDriverState& state = StateOf(file);
    if (state.m_preScan)
    {
        GrowByPoints(state, polyline);
        CountToSend(state, polyline.count(), kPolyline);
        return WT_Result_Success;
    }
    return SendPoints(state, polyline, file.rendition(), kPolyline);
}

WT_Result OnPolytriangle(WT_Polytriangle& polytriangle, WT_File& file)
{
    CDwfDriverState& state = StateOf(file);
    if (state.m_preScan)
    {
        GrowByPoints(state, polytriangle);
        if (file.rendition().fill())
            CountToSend(state, polytriangle.count(), kStrip);
        return WT_Result_Success;
    }
    if (!file.rendition().fill())
        return WT_Result_Success;
    return SendPoints(state, polytriangle, file.rendition(), kStrip);
}

WT_Result OnView(WT_View& view, WT_File& file)
{
    CDwfDriverState& state = StateOf(file);
    const WT_Logical_Box& box = view.view();
    if (!state.m_preScan || state.m_extentsFromView || box.m_max.m_x <= box.m_min.m_x ||
        box.m_max.m_y <= box.m_min.m_y)
        return WT_Result_Success;
    state.m_minX = box.m_min.m_x;
    state.m_minY = box.m_min.m_y;
    state.m_maxX = box.m_max.m_x;
    state.m_maxY = box.m_max.m_y;
    state.m_extentsFromView = true;
    return WT_Result_Success;
}

WT_Result OnUnits(WT_Units&, WT_File&)
{
    return WT_Result_Success;
}

WT_Result OnLineStyleScale(WT_Line_Style& style, WT_File& file)
{
    CDwfDriverState& state = StateOf(file);
    if (state.m_preScan)
        return WT_Result_Success;
    double scaled = style.pattern_scale() * 0.025;
    int32_t whole = scaled == scaled ? int32_t(std::clamp(scaled, double(INT32_MIN), double(INT32_MAX))) : 0;
    DuiSetLineStyleScale(state.m_image, double(state.MapLength(whole)));
    return WT_Result_Success;
}

WT_Result OnLinePattern(WT_Line_Pattern& pattern, WT_File& file)
{
    CDwfDriverState& state = StateOf(file);
    if (state.m_preScan)
        return WT_Result_Success;
    int index = pattern.pattern_id() - 1;
    // Patterns the table does not have draw solid.
    state.m_linePattern = index >= 0 && index < kLineStyleCount ? index : 0;
    return WT_Result_Success;
}

} // namespace dwf
