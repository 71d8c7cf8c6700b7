/*
 * Turns the toolkit's vectorizer callbacks into a stream of one block's entities, or into a set of
 * used colour indices. The callbacks take no user pointer, so all of them work on the single
 * global collector. CollectSymbolGeometry resets it for a wanted block name and a callback, then
 * runs DwgGenerate. OnEntityBegin tracks BLOCK and end-of-block entities to know when the wanted
 * block is open, and decides whether each entity's record, mapped into device units, its strokes
 * or both go out; OnLineTo and OnPolyline send the strokes as line entities. In palette mode
 * OnSetColor and the entity hook mark colours that CollectPalette lists against the palette the
 * constructor builds.
 */
#include "symbol_collector.h"

#include "record_fields_p.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

// The only instance; every callback reaches it through this global.
CSymbolCollector g_symbolCollector;

namespace
{

// Colour indices 0-9 and the greys 250-255.
constexpr uint8_t kFirstColors[10][3] = {
    {0, 0, 0},       {255, 0, 0},   {255, 255, 0}, {0, 255, 0},     {0, 255, 255},
    {0, 0, 255},     {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192},
};
constexpr uint8_t kGreys[6] = {84, 118, 152, 187, 221, 255};

// Indices 10-249 are 24 hues of ten shades. Each channel of a hue stands at
// one of five steps (full, 3/4, 1/2, 1/4, none), by hue, 15 degrees apart
// from red.
constexpr uint8_t kRedStep[24] = {0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0};
constexpr uint8_t kGreenStep[24] = {4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr uint8_t kBlueStep[24] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
// The channel value of each step, by shade (the index's place in its hue).
constexpr uint8_t kShadeValue[10][5] = {
    {255, 191, 128, 64, 0}, {255, 223, 191, 159, 128}, {166, 124, 83, 41, 0}, {166, 145, 124, 104, 83},
    {128, 96, 64, 32, 0},   {128, 112, 96, 80, 64},    {76, 57, 38, 19, 0},   {76, 67, 57, 48, 38},
    {38, 29, 19, 10, 0},    {38, 33, 29, 24, 19},
};

// Red takes the low byte and blue bits 16 to 23, so (1, 2, 3) packs to 0x030201.
uint32_t ColorValue(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
}

// NaN becomes 0 and out-of-range values clamp, so 3e9 gives INT_MAX instead of an undefined
// conversion.
int DeviceInteger(double v)
{
    if (std::isnan(v))
        return 0;
    return int(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

int16_t ColorField(int color)
{
    // The header's colour field is 16 bits wide, so colours are clamped into that range before
    // being stored.
    return int16_t(std::clamp(color, -32768, 32767));
}

void SetPoint(unsigned char* record, size_t offset, double x, double y)
{
    SetRecordField(record, offset, x);
    SetRecordField(record, offset + 8, y);
}

} // namespace

CSymbolCollector::CSymbolCollector()
{
    // ResetTransforms zeroes the scales, but BeginGeometry then sets them to 1/16000; a fresh
    // collector is in geometry mode with no callback, so nothing is emitted until a pass installs
    // one.
    FillPalette();
    ResetTransforms();
    BeginGeometry(nullptr, nullptr, nullptr);
}

void CSymbolCollector::BeginGeometry(const char* wantedName, SymbolGeometryCallback callback, void* user)
{
    m_mode = kGeometryMode;
    m_strokeState = kStrokesDropped;
    m_inWantedBlock = false;
    m_text = false;
    m_layerColor = 0;
    m_color = 0;
    m_nestedBlocks = 0;
    std::memset(m_entityHeader, 0, sizeof m_entityHeader);
    std::memset(m_entity, 0, sizeof m_entity);
    // Only a non-null name replaces the wanted name and clears the met flag; the copy stops at 255
    // bytes, so the buffer always ends in a terminator.
    if (wantedName)
    {
        m_metWantedBlock = false;
        // The exports refuse longer names.
        size_t length = strnlen(wantedName, sizeof m_wantedName - 1);
        std::memcpy(m_wantedName, wantedName, length);
        m_wantedName[length] = 0;
    }
    m_callback = callback;
    m_user = user;
    // The callback receives this per-axis scale, the reciprocal of the device square's side.
    m_scale[0] = m_scale[1] = 1.0 / kDeviceSize;
}

void CSymbolCollector::FillPalette()
{
    for (int i = 0; i < 10; ++i)
        m_palette[i] = ColorValue(kFirstColors[i][0], kFirstColors[i][1], kFirstColors[i][2]);
    for (int hue = 0; hue < 24; ++hue)
    {
        for (int shade = 0; shade < 10; ++shade)
        {
            const uint8_t* value = kShadeValue[shade];
            // The index is 10 + 10 * hue + shade, so hue 2, shade 7 is index 37; the step tables
            // pick each channel's column in that shade's row.
            m_palette[10 + 10 * hue + shade] = ColorValue(value[kRedStep[hue]], value[kGreenStep[hue]], value[kBlueStep[hue]]);
        }
    }
    for (int i = 0; i < 6; ++i)
        m_palette[250 + i] = ColorValue(kGreys[i], kGreys[i], kGreys[i]);
}

void CSymbolCollector::ResetTransforms()
{
    m_scale[0] = m_scale[1] = 0;
    m_unitsPerDevice[0] = m_unitsPerDevice[1] = 0;
}

void CSymbolCollector::ResetInsertion()
{
    m_insertion[0] = m_insertion[1] = 0;
    m_insertionScale[0] = m_insertionScale[1] = 1;
}

void CSymbolCollector::ClearUsedColors()
{
    std::fill(std::begin(m_used), std::end(m_used), false);
}

int CSymbolCollector::ClassifyEntity(const void* header, const void* entity) const
{
    int type = RecordField<int16_t>(header, kDwgEntityType);
    // Text and MText send their record and then their strokes, and circles only their record. An
    // ellipse sends only its record when its centre and major-axis end share an x or a y, as
    // centre (0, 0) with end (5, 0) does; everything else goes out as strokes.
    if (type == kDwgText || type == kDwgMText)
        return kRecordAndText;
    if (type == kDwgCircle)
        return kRecordOnly;
    if (type == kDwgEllipse)
    {
        double x0 = RecordField<double>(entity, kDwgEllipseCentre), y0 = RecordField<double>(entity, kDwgEllipseCentre + 8);
        double x1 = RecordField<double>(entity, kDwgEllipseMajorEnd), y1 = RecordField<double>(entity, kDwgEllipseMajorEnd + 8);
        if (x0 == x1 || y0 == y1)
            return kRecordOnly;
    }
    return kStrokesOnly;
}

void CSymbolCollector::MapPoint(double& x, double& y) const
{
    // Shifts by the insertion point less the extents' minimum, applies the insertion scale and
    // divides by drawing units per device unit, which SetupView sets positive: insertion 10,
    // minimum 2, x 3, scale 2 and units 0.5 give 44.
    x = ((m_insertion[0] - m_extents[0]) + x) * m_insertionScale[0] / m_unitsPerDevice[0];
    y = ((m_insertion[1] - m_extents[1]) + y) * m_insertionScale[1] / m_unitsPerDevice[1];
}

double CSymbolCollector::MapLength(double length) const
{
    // Lengths use the x scales only, so a radius scales the same whichever way the insertion is
    // stretched.
    return m_insertionScale[0] * length / m_unitsPerDevice[0];
}

void CSymbolCollector::MapEntity()
{
    // An entity coloured by layer goes out with its layer's colour written into the field.
    if (RecordField<int16_t>(m_entityHeader, kDwgEntityColor) == kByLayer)
        SetRecordField(m_entityHeader, kDwgEntityColor, ColorField(m_layerColor));
    auto mapPointAt = [this](size_t offset) {
        double x = RecordField<double>(m_entity, offset), y = RecordField<double>(m_entity, offset + 8);
        MapPoint(x, y);
        SetPoint(m_entity, offset, x, y);
        return std::pair(x, y);
    };
    switch (RecordField<int16_t>(m_entityHeader, kDwgEntityType))
    {
        case kDwgLine:
        // An ellipse's two points are mapped at the same offsets as a line's.
        case kDwgEllipse:
            mapPointAt(kDwgLineStart);
            mapPointAt(kDwgLineEnd);
            break;
        case kDwgCircle:
        case kDwgArc: {
            auto [x, y] = mapPointAt(kDwgCircleCentre);
            SetRecordField(m_entity, kDwgCircleRadius, MapLength(RecordField<double>(m_entity, kDwgCircleRadius)));
            if (RecordField<int16_t>(m_entityHeader, kDwgEntityType) == kDwgArc)
            {
                // Strokes of an arc start from its mapped centre, truncated to int by
                // DeviceInteger.
                m_penX = DeviceInteger(x);
                m_penY = DeviceInteger(y);
            }
            break;
        }
        default:
            break;
    }
}

int CSymbolCollector::EmitEntity(const void* header, const void* entity, int isStroke, int lastOfRun, int filled)
{
    if (!m_callback)
        return 0;
    return m_callback(header, entity, m_user, m_scale[0], m_scale[1], isStroke, lastOfRun, filled, m_text ? 1 : 0);
}

void CSymbolCollector::MarkUsed(int color)
{
    // 256, the by-layer value, and negative values fall outside the table and are ignored.
    if (color >= 0 && color <= 255)
        m_used[color] = true;
}

bool CSymbolCollector::IsWantedName(const void* record, size_t offset, size_t capacity) const
{
    return RecordString(record, offset, capacity) == m_wantedName;
}

void CSymbolCollector::TakeLayerColor(const void* entityHeader)
{
    int color = 0;
    if (DwgGetLayerColor(m_drawing, RecordField<DwgHandle>(entityHeader, kDwgEntityLayer), &color))
        m_layerColor = color;
}

void OnMoveTo(int x, int y)
{
    CSymbolCollector& c = g_symbolCollector;
    if (c.m_mode == CSymbolCollector::kExtentsMode || c.m_mode == CSymbolCollector::kGeometryMode)
    {
        c.m_penX = x;
        c.m_penY = y;
    }
}

void OnLineTo(int x, int y)
{
    CSymbolCollector& c = g_symbolCollector;
    if (c.m_mode == CSymbolCollector::kExtentsMode)
    {
        c.m_penX = x;
        c.m_penY = y;
        return;
    }
    // In geometry mode, segments go out only after OnEntityBegin has set kStrokesEmitted for the
    // current entity.
    if (c.m_mode != CSymbolCollector::kGeometryMode || c.m_strokeState != CSymbolCollector::kStrokesEmitted)
        return;
    // An arc went out as its record: its strokes only move the pen.
    if (!(c.m_arc && RecordField<int16_t>(c.m_entityHeader, kDwgEntityType) == kDwgArc))
    {
        // Each segment runs from the pen to the new point as a line built in the shared header
        // copy, coloured by the current resolved colour. The record is zeroed first, so only its
        // two endpoints carry values.
        SetRecordField<int16_t>(c.m_entityHeader, kDwgEntityType, kDwgLine);
        SetRecordField(c.m_entityHeader, kDwgEntityColor, ColorField(c.CurrentColor()));
        std::memset(c.m_entity, 0, sizeof c.m_entity);
        SetPoint(c.m_entity, kDwgLineStart, c.m_penX, c.m_penY);
        SetPoint(c.m_entity, kDwgLineEnd, x, y);
        c.EmitEntity(c.m_entityHeader, c.m_entity, 1, 0, 0);
    }
    c.m_penX = x;
    c.m_penY = y;
}

void OnPolyline(short first, short last, const int* points)
{
    CSymbolCollector& c = g_symbolCollector;
    int filled = 1;
    // Fill follows the drawing header's fill mode when a header is set; otherwise runs count as
    // filled.
    if (c.m_header)
        filled = RecordField<int16_t>(c.m_header, kDwgHeaderFillMode) != 0 ? 1 : 0;
    if (!points || first < 0 || last < first || c.m_strokeState == CSymbolCollector::kStrokesDropped)
        return;
    if (c.m_mode == CSymbolCollector::kExtentsMode)
    {
        c.m_penX = points[2 * last];
        c.m_penY = points[2 * last + 1];
        return;
    }
    if (c.m_mode != CSymbolCollector::kGeometryMode)
        return;
    unsigned char header[kDwgEntityHeaderSize];
    // Works on a local copy, so the polyline's line type and colour leave the shared entity header
    // unchanged.
    std::memcpy(header, c.m_entityHeader, sizeof header);
    int color = RecordField<int16_t>(header, kDwgEntityColor);
    SetRecordField<int16_t>(header, kDwgEntityType, kDwgLine);
    SetRecordField(header, kDwgEntityColor, ColorField(color == CSymbolCollector::kByLayer ? c.m_layerColor : color));
    unsigned char record[kDwgEntityRecordSize] = {};
    // Each point is reached from the one before, the first from itself; the
    // closing segment runs from the last point back to the first.
    double endX = points[2 * first], endY = points[2 * first + 1];
    // With first 0, last 2 and points P0, P1 and P2, the loop emits P0-P0, P0-P1 and P1-P2 with
    // lastOfRun 0, and the closing P2-P0 carries lastOfRun 1, so n points give n + 1 segments.
    for (int i = first; i <= last; ++i)
    {
        SetPoint(record, kDwgLineStart, endX, endY);
        endX = points[2 * i];
        endY = points[2 * i + 1];
        SetPoint(record, kDwgLineEnd, endX, endY);
        c.EmitEntity(header, record, 1, 0, filled);
    }
    SetPoint(record, kDwgLineStart, endX, endY);
    SetPoint(record, kDwgLineEnd, points[2 * first], points[2 * first + 1]);
    c.EmitEntity(header, record, 1, 1, filled);
}

void OnSetColor(short color)
{
    CSymbolCollector& c = g_symbolCollector;
    c.m_color = color;
    // The raw announced colour is stored and CurrentColor resolves it at each use, while the mark
    // takes the resolved index.
    c.MarkUsed(c.CurrentColor());
}

int OnCopyString(const char* source, char* destination)
{
    // Copies through the terminator and returns length plus one, capped at INT_MAX; destination
    // must hold that many bytes.
    if (!source || !destination)
        return 0;
    size_t length = std::strlen(source);
    std::memcpy(destination, source, length + 1);
    return int(std::min<size_t>(length + 1, INT_MAX));
}

namespace
{

// In palette mode: the toolkit announces colours only when they change, and
// "by layer" as 256, so an entity by layer takes its own layer's colour.
void MarkEntityLayerColor(CSymbolCollector& c, const void* header)
{
    int type = RecordField<int16_t>(header, kDwgEntityType);
    // Block, end-of-block and insert entities are skipped, and so is any entity with its own
    // colour index.
    if (type == kDwgBlock || type == kDwgEndBlock || type == kDwgInsert ||
        RecordField<int16_t>(header, kDwgEntityColor) != CSymbolCollector::kByLayer)
        return;
    c.TakeLayerColor(header);
    // Marked only while the toolkit's current colour is by layer, because a set colour was already
    // marked in OnSetColor.
    if (c.m_color == CSymbolCollector::kByLayer)
        c.MarkUsed(c.m_layerColor);
}

} // namespace

int OnEntityBegin(const void* entityHeader, const void* entityRecord)
{
    CSymbolCollector& c = g_symbolCollector;
    if (c.m_mode == CSymbolCollector::kIdle || (RecordField<uint8_t>(entityHeader, kDwgEntityFlags) & kDwgEntitySkipped))
        return 0;
    if (c.m_mode == CSymbolCollector::kPaletteMode)
    {
        MarkEntityLayerColor(c, entityHeader);
        return 0;
    }
    int type = RecordField<int16_t>(entityHeader, kDwgEntityType);
    switch (type)
    {
        case kDwgInsert: {
            unsigned char block[kDwgBlockHeaderSize];
            // An INSERT of the wanted block, met anywhere in the pass, sets the insertion point
            // and scale that MapPoint applies; a missing block header or another name leaves them
            // as they were.
            if (DwgGetBlockHeader(c.m_drawing, RecordField<DwgHandle>(entityRecord, kDwgInsertBlock), block) &&
                c.IsWantedName(block, kDwgBlockName, kDwgBlockNameSize))
            {
                c.m_insertion[0] = RecordField<double>(entityRecord, kDwgInsertPoint);
                c.m_insertion[1] = RecordField<double>(entityRecord, kDwgInsertPoint + 8);
                c.m_insertionScale[0] = RecordField<double>(entityRecord, kDwgInsertScale);
                c.m_insertionScale[1] = RecordField<double>(entityRecord, kDwgInsertScale + 8);
            }
            return 0;
        }
        case kDwgBlock:
            // Block boundaries stop stroke emission until the next entity inside the wanted block
            // is classified.
            c.m_strokeState = CSymbolCollector::kStrokesDropped;
            if (c.m_inWantedBlock)
            {
                // A block inserted inside the wanted one: its entities are
                // part of the symbol, its end is not the symbol's.
                ++c.m_nestedBlocks;
            }
            else if (c.IsWantedName(entityRecord, kDwgBlockEntityName, kDwgBlockNameSize))
            {
                c.m_inWantedBlock = true;
                c.m_metWantedBlock = true;
                c.m_nestedBlocks = 0;
                c.TakeLayerColor(entityHeader);
            }
            return 0;
        case kDwgEndBlock:
            c.m_strokeState = CSymbolCollector::kStrokesDropped;
            if (c.m_inWantedBlock && c.m_nestedBlocks > 0)
            {
                --c.m_nestedBlocks;
                return 0;
            }
            // The wanted block is done: the rest of the pass is ignored.
            if (c.m_inWantedBlock && c.m_mode == CSymbolCollector::kGeometryMode)
                c.m_mode = CSymbolCollector::kIdle;
            c.m_inWantedBlock = false;
            return 0;
        default:
            break;
    }
    if (!c.m_inWantedBlock)
        return 0;
    // Copies are kept because the stroke callbacks that follow build their lines from this header
    // and its colour.
    std::memcpy(c.m_entityHeader, entityHeader, sizeof c.m_entityHeader);
    std::memcpy(c.m_entity, entityRecord, sizeof c.m_entity);
    c.m_text = type == kDwgText || type == kDwgMText;
    c.m_arc = false;
    switch (c.ClassifyEntity(entityHeader, entityRecord))
    {
        case CSymbolCollector::kRecordOnly:
            c.m_strokeState = CSymbolCollector::kStrokesDropped;
            break;
        case CSymbolCollector::kStrokesOnly:
            c.m_strokeState = CSymbolCollector::kStrokesEmitted;
            // A stroked entity other than an arc emits no record; its shape reaches the callback
            // only as segments from OnLineTo and OnPolyline.
            if (type != kDwgArc)
                return 0;
            // An arc emits its mapped record now, and m_arc makes OnLineTo only move the pen for
            // its strokes.
            c.m_arc = true;
            break;
        default:
            c.m_strokeState = CSymbolCollector::kStrokesEmitted;
            break;
    }
    c.MapEntity();
    return c.EmitEntity(c.m_entityHeader, c.m_entity, 0, 0, 0);
}

int CollectSymbolGeometry(DwgDrawing* drawing, const void* /*blockHeader*/, const char* wantedName,
                          SymbolGeometryCallback callback, void* user)
{
    g_symbolCollector.BeginGeometry(wantedName, callback, user);
    DwgGenerate(drawing);
    // Clearing the callback afterwards leaves geometry mode with nothing to emit to, so a later
    // generation through these callbacks sends nothing.
    g_symbolCollector.BeginGeometry(nullptr, nullptr, nullptr);
    return 0;
}

int CollectPalette(SymbolPaletteEntry* entries, int* count, int maximum)
{
    CSymbolCollector& c = g_symbolCollector;
    *count = 0;
    // Scans indices below both 256 and maximum in ascending order, so entries needs room for that
    // many; each entry pairs the packed colour with its index.
    for (int index = 0; index < 256 && index < maximum; ++index)
    {
        if (c.m_used[index])
            entries[(*count)++] = {c.m_palette[index], index};
    }
    return *count > 0 ? 1 : 0;
}
