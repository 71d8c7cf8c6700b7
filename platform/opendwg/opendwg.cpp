// The toolkit's calls: the session, loading, the walks over the records,
// blobs and generation into the caller's callbacks.

#include "drawing_p.h"
#include "dwg_standin.h"
#include "text_stroker.h"
#include "vectorizer_p.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace dwg
{

namespace
{

// Process-wide state shared by every C entry point: the initialisation flags, the registries that
// decide whether a handle is live, and the generation settings that DwgSetCallbacks,
// DwgSetStringCopy and DwgSetView store and Generate reads on each call.
struct Toolkit
{
    bool initialized = false;
    bool vectorizer = false;
    bool printMessages = true;
    // Bit set of enabled readers; DwgEnableReader only ever adds the kDwgReaderDwg and
    // kDwgReaderDxf bits, and DwgLoad refuses to load unless the DXF bit is set.
    int readers = 0;
    // Starts at 1 and is handed out once per loaded drawing, so a zeroed cursor (drawing 0)
    // matches no drawing, and a cursor started on one drawing is refused by another.
    uint64_t nextSerial = 1;
    // Live and the blob calls check membership here before using a pointer, so a closed or foreign
    // pointer is refused.
    std::unordered_set<const Drawing*> drawings;
    std::unordered_set<const DwgBlob*> blobs;
    DwgVectorizerCallbacks callbacks{};
    DwgCopyStringProc copyString = nullptr;
    // These three are the caller's own pointers from DwgSetView, not copies; Generate reads
    // through them each time it runs.
    void* view = nullptr;
    int* deviceRectangle = nullptr;
    DwgViewState* state = nullptr;
    // Last message; DwgStandInLastMessage hands out its c_str, which stays valid only until the
    // message next changes.
    std::string message;
};

Toolkit& TheToolkit()
{
    // Function-local static, so it is built on first use by any entry point.
    static Toolkit toolkit;
    return toolkit;
}

// The pointer is only compared against the registry, never read, so a closed or foreign handle
// just yields null and a message.
const Drawing* Live(const DwgDrawing* handle)
{
    auto* drawing = reinterpret_cast<const Drawing*>(handle);
    if (!drawing || !TheToolkit().drawings.count(drawing))
    {
        SetMessage("not a drawing of this toolkit");
        return nullptr;
    }
    return drawing;
}

// Returns false so int-returning calls can write return Fail(...) for 0, and pointer-returning
// calls can write return Fail(...), nullptr.
bool Fail(const std::string& message)
{
    SetMessage(message);
    return false;
}

} // namespace

// Each drawing owns its text cache; DwgFreeVectorizerOutput clears it.
Drawing::Drawing() : textCache(std::make_unique<CTextCache>()) {}

Drawing::~Drawing() = default;

// The kind must match as well as the handle, so a layer handle passed where a block header is
// expected gives kNone rather than an unrelated index.
size_t Drawing::Index(uint64_t handle, HandleKind kind) const
{
    auto it = handles.find(handle);
    return it != handles.end() && it->second.kind == kind ? it->second.index : kNone;
}

const Block* Drawing::BlockByHandle(uint64_t handle) const
{
    size_t index = Index(handle, HandleKind::kBlockHeader);
    return index == kNone ? nullptr : &blocks[index];
}

const Layer* Drawing::LayerByHandle(uint64_t handle) const
{
    size_t index = Index(handle, HandleKind::kLayer);
    return index == kNone ? nullptr : &layers[index];
}

const Style* Drawing::StyleByHandle(uint64_t handle) const
{
    size_t index = Index(handle, HandleKind::kStyle);
    return index == kNone ? nullptr : &styles[index];
}

// Stored even when printing is off; an empty message is stored but never printed.
void SetMessage(const std::string& message)
{
    Toolkit& toolkit = TheToolkit();
    toolkit.message = message;
    if (toolkit.printMessages && !message.empty())
        std::fprintf(stderr, "opendwg: %s\n", message.c_str());
}

namespace
{

// Extents of what is drawn, in drawing coordinates.
class CExtentsSink : public CGeometrySink
{
public:
    // The closed flag is ignored because closing a figure adds no new point to the extents.
    void Figure(const std::vector<Point3>& points, bool) override { Take(points); }
    void Fill(const std::vector<std::vector<Point3>>& loops) override
    {
        for (const auto& loop : loops)
            Take(loop);
    }
    // Fills min x, min y, max x, max y; returns false and leaves extents untouched when no finite
    // point was seen.
    bool Found(double extents[4]) const
    {
        if (!m_any)
            return false;
        extents[0] = m_min[0];
        extents[1] = m_min[1];
        extents[2] = m_max[0];
        extents[3] = m_max[1];
        return true;
    }

private:
    // The first finite point seeds both min and max, so the zero initial values never enter the
    // result. For example, (5,7) then (2,9) gives {2,7,5,9}; z and points with a non-finite x or y
    // are ignored.
    void Take(const std::vector<Point3>& points)
    {
        for (const Point3& p : points)
        {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            if (!m_any)
            {
                m_min[0] = m_max[0] = p.x;
                m_min[1] = m_max[1] = p.y;
                m_any = true;
                continue;
            }
            m_min[0] = std::min(m_min[0], p.x);
            m_min[1] = std::min(m_min[1], p.y);
            m_max[0] = std::max(m_max[0], p.x);
            m_max[1] = std::max(m_max[1], p.y);
        }
    }
    bool m_any = false;
    double m_min[2] = {0, 0}, m_max[2] = {0, 0};
};

// Drawing coordinates to device integers through the view record and the
// device rectangle, then to the caller's callbacks.
class CDeviceSink : public CGeometrySink
{
public:
    // A direction straight up +z, or all zero, is treated as plan and skips projection; any other
    // direction, including (0,0,-1), goes through the transposed extrusion matrix.
    CDeviceSink(const DwgVectorizerCallbacks& callbacks, DwgCopyStringProc copyString, const CRecord& view,
                const int rectangle[4], DwgViewState* state)
        : m_callbacks(callbacks), m_copyString(copyString), m_state(state)
    {
        Point3 direction = view.GetPoint(kDwgViewDirection);
        m_plan = (direction.x == 0 && direction.y == 0 && direction.z > 0) || Point3Zero(direction);
        if (!m_plan)
        {
            Affine toWorld = Affine::FromExtrusion(direction);
            // Its transpose maps drawing coordinates onto the view plane.
            for (int i = 0; i < 3; ++i)
            {
                for (int j = 0; j < 3; ++j)
                    m_project.m[i][j] = toWorld.m[j][i];
            }
        }
        // Example: a rectangle {0,0,800,600} with view width 400, height 300 and centre (100,50)
        // gives scales 2 and 2 and origin (-100,-100), so the view centre maps to device
        // (400,300). An unusable width borrows the height's scale and the reverse; if both are
        // unusable, the scale is 1.
        double width = view.Get<double>(kDwgViewWidth), height = view.Get<double>(kDwgViewHeight);
        double cx = view.Get<double>(kDwgViewCentre), cy = view.Get<double>(kDwgViewCentre + 8);
        double dw = double(rectangle[2]) - rectangle[0], dh = double(rectangle[3]) - rectangle[1];
        bool goodWidth = width > 0 && std::isfinite(width), goodHeight = height > 0 && std::isfinite(height);
        m_scaleX = goodWidth ? dw / width : goodHeight ? dh / height : 1;
        m_scaleY = goodHeight ? dh / height : goodWidth ? dw / width : 1;
        // A tiny but positive width can still overflow dw/width to infinity.
        if (!std::isfinite(m_scaleX))
            m_scaleX = 1;
        if (!std::isfinite(m_scaleY))
            m_scaleY = 1;
        m_originX = (std::isfinite(cx) ? cx : 0) - (goodWidth ? width / 2 : 0);
        m_originY = (std::isfinite(cy) ? cy : 0) - (goodHeight ? height / 2 : 0);
        m_x0 = rectangle[0];
        m_y0 = rectangle[1];
        // The state is reset on every generation and then given the scale and origin, so the
        // caller can map device units back to drawing units.
        if (m_state)
        {
            *m_state = DwgViewState{};
            m_state->deviceUnitsPerDrawingUnitX = m_scaleX;
            m_state->deviceUnitsPerDrawingUnitY = m_scaleY;
            m_state->drawingOriginX = m_originX;
            m_state->drawingOriginY = m_originY;
        }
    }

    // Only the answer is recorded in the state; this sink does not act on it. The copy length
    // covers whatever the previous entity or its string copies dirtied, so m_record never needs a
    // full clear.
    void EntityBegin(const Entity& e) override
    {
        e.header.CopyTo(m_header, sizeof m_header);
        // Zero past the entity's own bytes, as a fresh record would be;
        // only what the last entity wrote needs clearing again.
        size_t used = std::min(e.record.Size(), sizeof m_record);
        e.record.CopyTo(m_record, std::max(used, m_recordWritten));
        m_recordWritten = used;
        CopyStrings(e, m_record);
        if (m_state)
            ++m_state->entitiesReported;
        if (m_callbacks.entityBegin)
        {
            int answer = m_callbacks.entityBegin(m_header, m_record);
            if (m_state)
                m_state->lastEntityAnswer = answer;
        }
    }

    // Repeated colours are not passed on; m_color starts at INT_MIN, so the first real colour
    // always reaches setColor, clamped to the short range.
    void Color(int color) override
    {
        if (color == m_color)
            return;
        m_color = color;
        if (m_callbacks.setColor)
            m_callbacks.setColor(short(std::clamp(color, -32768, 32767)));
    }

    // The first point is a moveTo. Later points that land on the same device pixel as the last one
    // are dropped, except the final point of a two-point figure, so a segment shrunk to one pixel
    // still yields a lineTo. Points are counted as given, not as emitted.
    void Figure(const std::vector<Point3>& points, bool closed) override
    {
        int x0 = 0, y0 = 0, lastX = 0, lastY = 0;
        for (size_t i = 0; i < points.size(); ++i)
        {
            int x, y;
            Map(points[i], x, y);
            if (i == 0)
            {
                x0 = lastX = x;
                y0 = lastY = y;
                if (m_callbacks.moveTo)
                    m_callbacks.moveTo(x, y);
                continue;
            }
            if (x == lastX && y == lastY && !(i + 1 == points.size() && points.size() == 2))
                continue;
            LineTo(x, y);
            lastX = x;
            lastY = y;
        }
        // Closing is done only for more than two points and only when the last emitted pixel is
        // not already the start.
        if (closed && points.size() > 2 && (lastX != x0 || lastY != y0))
            LineTo(x0, y0);
        Count(int64_t(points.size()));
    }

    // Every loop lies between a single fillBegin and fillEnd. Its points go to polyline as
    // interleaved x,y ints, with 0 and the last index as the range.
    void Fill(const std::vector<std::vector<Point3>>& loops) override
    {
        if (m_callbacks.fillBegin)
            m_callbacks.fillBegin();
        for (const std::vector<Point3>& loop : loops)
        {
            // A loop of more than 32767 points cannot have its last index passed as a short, so it
            // is drawn as a closed outline instead.
            if (loop.size() > 32767)
            {
                // Longer than a run can say: its outline.
                Figure(loop, true);
                continue;
            }
            // m_run is reused across loops to avoid reallocating for each one.
            m_run.clear();
            for (const Point3& p : loop)
            {
                int x, y;
                Map(p, x, y);
                m_run.push_back(x);
                m_run.push_back(y);
            }
            if (m_callbacks.polyline && !loop.empty())
                m_callbacks.polyline(0, short(loop.size() - 1), m_run.data());
            Count(int64_t(loop.size()));
        }
        if (m_callbacks.fillEnd)
            m_callbacks.fillEnd();
    }

    // A single scale for both axes, taking the larger magnitude.
    double DevicePerDrawingUnit() const override
    {
        return std::max(std::fabs(m_scaleX), std::fabs(m_scaleY));
    }

    // The buffer holds text.size()+1 bytes, so the hook must write no more than that; the last
    // byte is forced to zero, so the result never exceeds the input length.
    std::string TextToStroke(const std::string& text) override
    {
        if (!m_callbacks.copyText)
            return text;
        std::vector<char> copy(text.size() + 1, 0);
        m_callbacks.copyText(text.c_str(), copy.data());
        copy.back() = 0;
        return std::string(copy.data());
    }

    // Once true, Generate reports failure with a budget message, even if the generator itself
    // succeeded.
    bool Full() const override { return m_points > kDwgPointBudget; }

    int64_t Points() const { return m_points; }

private:
    static bool Point3Zero(const Point3& p) { return p.x == 0 && p.y == 0 && p.z == 0; }

    void LineTo(int x, int y)
    {
        if (m_callbacks.lineTo)
            m_callbacks.lineTo(x, y);
    }

    void Count(int64_t points)
    {
        m_points += points;
        if (m_state)
            m_state->pointsDrawn = m_points;
    }

    // NaN maps to 0, and other values are clamped to plus or minus 1e9, which fits in an int.
    // Example: 2.5 gives 2 plus 1, which is 3; -2.5 gives -3; 2.4 gives 2.
    static int Clamped(double v)
    {
        // Far points stay at the edge of what device arithmetic can take.
        constexpr double kFar = 1e9;
        if (std::isnan(v))
            return 0;
        // Halves away from zero, as lround; the difference from the
        // truncated value is exact at these magnitudes.
        v = std::clamp(v, -kFar, kFar);
        long long whole = static_cast<long long>(v);
        double fraction = v - static_cast<double>(whole);
        if (fraction >= 0.5)
            ++whole;
        else if (fraction <= -0.5)
            --whole;
        return int(whole);
    }

    // z is dropped after projection; in plan view the point is used as it stands.
    void Map(const Point3& p, int& x, int& y) const
    {
        Point3 q = m_plan ? p : m_project.Apply(p);
        x = Clamped(m_x0 + (q.x - m_originX) * m_scaleX);
        y = Clamped(m_y0 + (q.y - m_originY) * m_scaleY);
    }

    // Skipped when there is no hook or the text plus its terminator does not fit. The whole field
    // is marked as written, so the next entity's record copy zeroes it again.
    void CopyField(const std::string& text, unsigned char* destination, size_t capacity)
    {
        if (!m_copyString || text.size() >= capacity)
            return;
        m_recordWritten = std::max(m_recordWritten, size_t(destination - m_record) + capacity);
        std::memset(destination, 0, text.size() + 1);
        m_copyString(text.c_str(), reinterpret_cast<char*>(destination));
        destination[capacity - 1] = 0;
    }

    // The strings of a record go through the caller's copy hook.
    void CopyStrings(const Entity& e, unsigned char* record)
    {
        const CRecord& r = e.record;
        switch (e.Type())
        {
            case kDwgAttribute:
            case kDwgAttributeDefinition:
                CopyField(r.GetString(kDwgTextTag, kDwgTextTagSize), record + kDwgTextTag, kDwgTextTagSize);
                [[fallthrough]];
            case kDwgText:
            case kDwgMText:
                CopyField(r.GetString(kDwgTextString, kDwgTextStringSize), record + kDwgTextString, kDwgTextStringSize);
                break;
            case kDwgBlock:
                CopyField(r.GetString(kDwgBlockEntityName, kDwgBlockNameSize), record + kDwgBlockEntityName,
                          kDwgBlockNameSize);
                break;
            case kDwgInsert:
                CopyField(r.GetString(kDwgInsertBlockName, 512), record + kDwgInsertBlockName, 512);
                break;
            case kDwgDimension:
                CopyField(r.GetString(kDwgDimensionText, 256), record + kDwgDimensionText, 256);
                break;
            case kDwgHatch:
                CopyField(r.GetString(kDwgHatchPattern, 256), record + kDwgHatchPattern, 256);
                break;
            default:
                break;
        }
    }

    DwgVectorizerCallbacks m_callbacks;
    DwgCopyStringProc m_copyString;
    DwgViewState* m_state;
    // Left true, which skips projection, until the constructor finds a non-plan direction.
    bool m_plan = true;
    Affine m_project;
    double m_scaleX = 1, m_scaleY = 1, m_originX = 0, m_originY = 0;
    double m_x0 = 0, m_y0 = 0;
    int m_color = std::numeric_limits<int>::min();
    int64_t m_points = 0;
    std::vector<int> m_run;
    // The records the entity callback is handed.
    unsigned char m_header[kDwgEntityHeaderSize] = {};
    unsigned char m_record[kDwgEntityRecordSize] = {};
    // Length of the leading part of m_record that may still hold bytes from the previous entity.
    size_t m_recordWritten = 0;
};

// kNone selects the entity section; any other value is a block index. The rectangle is copied once
// at the start, so the whole pass uses one set of device corners.
bool Generate(const Drawing& drawing, size_t block)
{
    Toolkit& toolkit = TheToolkit();
    if (!toolkit.initialized || !toolkit.vectorizer)
        return Fail("generation needs an initialised toolkit and a vectorizer");
    if (!toolkit.view || !toolkit.deviceRectangle)
        return Fail("generation needs a view; hand one over with DwgSetView");
    CRecord view(toolkit.view, kDwgViewRecordSize);
    int rectangle[4];
    std::memcpy(rectangle, toolkit.deviceRectangle, sizeof rectangle);
    CDeviceSink sink(toolkit.callbacks, toolkit.copyString, view, rectangle, toolkit.state);
    CGenerator generator(drawing, sink);
    bool done = block == kNone ? generator.GenerateEntitySection() : generator.GenerateBlock(block, true);
    std::string message = generator.Message();
    if (done && sink.Full())
    {
        done = false;
        message = "the drawing draws more than " + std::to_string(kDwgPointBudget) +
                  " points; the rest is left out";
    }
    // budgetExceeded is set on any failure, not only when the point budget runs out.
    if (toolkit.state)
        toolkit.state->budgetExceeded = done ? 0 : 1;
    if (!message.empty())
        SetMessage(message);
    return done;
}

} // namespace

// Needs neither a vectorizer nor a view. Returns false when the drawing lacks that space or draws
// no finite point.
bool SpaceExtents(const Drawing& drawing, bool paper, double extents[4])
{
    size_t space = paper ? drawing.paperSpace : drawing.modelSpace;
    if (space == kNone)
        return false;
    CExtentsSink sink;
    CGenerator generator(drawing, sink);
    generator.GenerateList(drawing.blocks[space].entities);
    return sink.Found(extents);
}

} // namespace dwg

using namespace dwg;

extern "C" {

// The pointer stays valid until the next message is set or cleared.
const char* DwgStandInLastMessage(void)
{
    return TheToolkit().message.c_str();
}

void DwgStandInClearMessage(void)
{
    TheToolkit().message.clear();
}

// Only checks that the file opens; its contents are not read here.
int DwgInitialize(const char* initFilePath)
{
    if (!initFilePath)
        return Fail("no init file named");
    std::ifstream in(initFilePath, std::ios::binary);
    if (!in)
        return Fail(std::string(initFilePath) + ": the init file cannot be opened");
    TheToolkit().initialized = true;
    return 1;
}

// Drawings, blobs, the print setting and the serial counter survive, so existing handles stay
// valid across a shutdown.
void DwgShutdown(void)
{
    Toolkit& toolkit = TheToolkit();
    toolkit.initialized = false;
    toolkit.vectorizer = false;
    toolkit.readers = 0;
    toolkit.callbacks = {};
    toolkit.copyString = nullptr;
    toolkit.view = nullptr;
    toolkit.deviceRectangle = nullptr;
    toolkit.state = nullptr;
}

int DwgCreateVectorizer(void)
{
    if (!TheToolkit().initialized)
        return Fail("the toolkit is not initialised");
    TheToolkit().vectorizer = true;
    return 1;
}

void DwgFreeVectorizer(void)
{
    TheToolkit().vectorizer = false;
}

void DwgSetPrintMessages(int on)
{
    TheToolkit().printMessages = on != 0;
}

// Bits are only ever added; other bits in reader are ignored.
void DwgEnableReader(int reader)
{
    TheToolkit().readers |= reader & (kDwgReaderDwg | kDwgReaderDxf);
}

// Checks run in a fixed order: name, initialisation, file read, refused format, then the DXF
// reader bit. The unique_ptr frees a partly read drawing on any failure; on success the caller
// owns the handle until DwgClose.
DwgDrawing* DwgLoad(const char* path, int readEntities, int computeExtents)
{
    Toolkit& toolkit = TheToolkit();
    if (!path || !*path)
        return Fail("no drawing named"), nullptr;
    if (!toolkit.initialized)
        return Fail("the toolkit is not initialised"), nullptr;
    std::string bytes, message;
    if (!ReadFileBytes(path, bytes, message))
        return Fail(message), nullptr;
    std::string refused = RefusedFormat(bytes);
    if (!refused.empty())
        return Fail(std::string(path) + ": " + refused), nullptr;
    if (!(toolkit.readers & kDwgReaderDxf))
        return Fail("the DXF reader is not enabled"), nullptr;
    auto drawing = std::make_unique<Drawing>();
    drawing->path = path;
    LoadOptions options;
    options.readEntities = readEntities != 0;
    options.computeExtents = computeExtents != 0;
    if (!ReadDxf(bytes, options, *drawing, message))
        return Fail(std::string(path) + ": " + message), nullptr;
    // The serial is assigned only after a successful read, so failed loads use no number.
    drawing->serial = toolkit.nextSerial++;
    toolkit.drawings.insert(drawing.get());
    return reinterpret_cast<DwgDrawing*>(drawing.release());
}

int DwgExtentsStored(const DwgDrawing* handle)
{
    const Drawing* drawing = Live(handle);
    return drawing && drawing->extentsStored ? 1 : 0;
}

// Erasing before deleting means a second close of the same pointer is refused by Live.
void DwgClose(DwgDrawing* handle)
{
    const Drawing* drawing = Live(handle);
    if (!drawing)
        return;
    TheToolkit().drawings.erase(drawing);
    delete drawing;
}

void DwgFreeVectorizerOutput(DwgDrawing* handle)
{
    if (const Drawing* drawing = Live(handle))
        drawing->textCache->Clear();
}

// header must have room for kDwgHeaderSize bytes.
int DwgGetHeader(const DwgDrawing* handle, void* header)
{
    const Drawing* drawing = Live(handle);
    if (!drawing || !header)
        return 0;
    drawing->header.CopyTo(header, kDwgHeaderSize);
    return 1;
}

// List 0 marks a walk over block headers.
int DwgStartBlockHeaders(const DwgDrawing* handle, DwgCursor* cursor)
{
    const Drawing* drawing = Live(handle);
    if (!drawing || !cursor)
        return 0;
    *cursor = {drawing->serial, 0, 0};
    return 1;
}

// Running past the end returns 0 without a message; a cursor for another drawing, or one walking
// entities, returns 0 with a message. The cursor position advances on each success.
int DwgNextBlockHeader(const DwgDrawing* handle, DwgCursor* cursor, void* blockHeader)
{
    const Drawing* drawing = Live(handle);
    if (!drawing || !cursor || !blockHeader)
        return 0;
    if (cursor->drawing != drawing->serial || cursor->list != 0)
        return Fail("the cursor does not walk this drawing's block headers");
    if (cursor->position >= drawing->blocks.size())
        return 0;
    drawing->blocks[cursor->position++].header.CopyTo(blockHeader, kDwgBlockHeaderSize);
    return 1;
}

int DwgGetBlockHeader(const DwgDrawing* handle, DwgHandle block, void* blockHeader)
{
    const Drawing* drawing = Live(handle);
    if (!drawing || !blockHeader)
        return 0;
    const Block* b = drawing->BlockByHandle(block);
    if (!b)
        return Fail("no block header has the handle given");
    b->header.CopyTo(blockHeader, kDwgBlockHeaderSize);
    return 1;
}

// The entity list's index is also its block index; DwgNextEntity undoes the +1 to reach
// drawing->blocks.
int DwgStartEntities(const DwgDrawing* handle, DwgHandle entityList, DwgCursor* cursor)
{
    const Drawing* drawing = Live(handle);
    if (!drawing || !cursor)
        return 0;
    size_t list = drawing->Index(entityList, HandleKind::kEntityList);
    if (list == kNone)
        return Fail("no entity list has the handle given");
    // Lists are numbered from 1; 0 is the walk over block headers.
    *cursor = {drawing->serial, list + 1, 0};
    return 1;
}

int DwgNextEntity(const DwgDrawing* handle, DwgCursor* cursor, void* entityHeader, void* entityRecord)
{
    const Drawing* drawing = Live(handle);
    if (!drawing || !cursor || !entityHeader || !entityRecord)
        return 0;
    // list is checked against the block count before list - 1 is used as an index.
    if (cursor->drawing != drawing->serial || cursor->list == 0 || cursor->list > drawing->blocks.size())
        return Fail("the cursor does not walk this drawing's entities");
    const Block& block = drawing->blocks[cursor->list - 1];
    if (cursor->position >= block.entities.size())
        return 0;
    const Entity& e = drawing->entities[block.entities[cursor->position++]];
    e.header.CopyTo(entityHeader, kDwgEntityHeaderSize);
    e.record.CopyTo(entityRecord, kDwgEntityRecordSize);
    return 1;
}

// The sign of the stored colour is dropped.
int DwgGetLayerColor(const DwgDrawing* handle, DwgHandle layer, int* color)
{
    const Drawing* drawing = Live(handle);
    if (!drawing || !color)
        return 0;
    const Layer* l = drawing->LayerByHandle(layer);
    if (!l)
        return Fail("no layer has the handle given");
    *color = std::abs(l->color);
    return 1;
}

int DwgGetImageClass(const DwgDrawing* handle)
{
    const Drawing* drawing = Live(handle);
    return drawing ? drawing->imageClass : 0;
}

int DwgGetDrawableClass(const DwgDrawing* handle)
{
    const Drawing* drawing = Live(handle);
    return drawing ? drawing->drawableClass : 0;
}

int DwgGetViewportCount(const DwgDrawing* handle)
{
    const Drawing* drawing = Live(handle);
    return drawing ? int(drawing->viewports.size()) : 0;
}

// Builds a uniform scale on x, y and z plus an x,y translation. Example: viewport centre
// (150,100), height 100, view height 50, view centre (20,10) gives scale 2 and translation
// (110,80), so model point (20,10) lands at (150,100).
int DwgGetViewportMatrix(const DwgDrawing* handle, int index, double matrix[4][4])
{
    const Drawing* drawing = Live(handle);
    if (!drawing || !matrix)
        return 0;
    if (index < 0 || size_t(index) >= drawing->viewports.size())
        return Fail("no viewport has the index given");
    const CRecord& r = drawing->entities[drawing->viewports[size_t(index)]].record;
    double height = r.Get<double>(kDwgViewportHeight), viewHeight = r.Get<double>(kDwgViewportViewHeight);
    double scale = height > 0 && viewHeight > 0 ? height / viewHeight : 1.0;
    if (!std::isfinite(scale))
        scale = 1.0;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
            matrix[i][j] = i == j ? (i == 3 ? 1.0 : scale) : 0.0;
    }
    // The view centre (model space) lands on the viewport centre (paper space).
    matrix[0][3] = r.Get<double>(kDwgViewportCentre) - scale * r.Get<double>(kDwgViewportViewCentre);
    matrix[1][3] = r.Get<double>(kDwgViewportCentre + 8) - scale * r.Get<double>(kDwgViewportViewCentre + 8);
    return 1;
}

// The generator's return value is ignored; the answer comes from whether any finite point reached
// the sink.
int DwgGetBlockExtents(const DwgDrawing* handle, DwgHandle block, double extents[4])
{
    const Drawing* drawing = Live(handle);
    if (!drawing || !extents)
        return 0;
    size_t index = drawing->Index(block, HandleKind::kBlockHeader);
    if (index == kNone)
        return Fail("no block header has the handle given");
    CExtentsSink sink;
    CGenerator generator(*drawing, sink);
    generator.GenerateBlock(index, false);
    return sink.Found(extents) ? 1 : 0;
}

// ---- blobs ----

struct DwgBlob
{
    // Bytes moved out of the drawing that was read for them; the blob owns them until
    // DwgCloseBlob.
    std::vector<uint8_t> bytes;
};

// The reference is split at its last '#'. The tail must be 1 to 16 hexadecimal digits with no
// prefix; for example "plans/a.dxf#1F" gives the path plans/a.dxf and handle 0x1F. The toolkit
// need not be initialised, and no reader bit is checked.
DwgBlob* DwgOpenBlob(const char* reference)
{
    if (!reference)
        return Fail("no blob named"), nullptr;
    std::string name = reference;
    size_t hash = name.rfind('#');
    if (hash == std::string::npos || hash == 0)
        return Fail("a blob is named \"<drawing path>#<handle>\""), nullptr;
    std::string digits = name.substr(hash + 1);
    uint64_t handle = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), handle, 16);
    if (digits.empty() || digits.size() > 16 || error != std::errc() || end != digits.data() + digits.size())
        return Fail("\"" + digits + "\" is not a handle"), nullptr;
    std::string path = name.substr(0, hash), bytes, message;
    if (!ReadFileBytes(path, bytes, message))
        return Fail(message), nullptr;
    std::string refused = RefusedFormat(bytes);
    if (!refused.empty())
        return Fail(path + ": " + refused), nullptr;
    // A local drawing that is never registered; it is discarded once the blob's bytes are moved
    // out.
    Drawing drawing;
    LoadOptions options;
    options.computeExtents = false;
    if (!ReadDxf(bytes, options, drawing, message))
        return Fail(path + ": " + message), nullptr;
    auto it = drawing.blobs.find(handle);
    if (it == drawing.blobs.end())
        return Fail(path + ": object " + digits + " holds no binary data"), nullptr;
    auto* blob = new DwgBlob{std::move(it->second)};
    TheToolkit().blobs.insert(blob);
    return blob;
}

int64_t DwgGetBlobSize(const DwgBlob* blob)
{
    if (!blob || !TheToolkit().blobs.count(blob))
        return Fail("not a blob of this toolkit"), -1;
    return int64_t(blob->bytes.size());
}

// Every read starts at byte 0, so there is no running offset. A null destination or a negative
// count returns 0 without a message; otherwise the count is cut to the blob's size.
int64_t DwgReadBlob(const DwgBlob* blob, void* destination, int64_t count)
{
    if (!blob || !TheToolkit().blobs.count(blob))
        return Fail("not a blob of this toolkit"), -1;
    if (!destination || count < 0)
        return 0;
    int64_t n = std::min<int64_t>(count, int64_t(blob->bytes.size()));
    if (n > 0)
        std::memcpy(destination, blob->bytes.data(), size_t(n));
    return n;
}

void DwgCloseBlob(DwgBlob* blob)
{
    // erase returns 0 for unregistered pointers, so only blobs this toolkit handed out are
    // deleted.
    if (!blob || !TheToolkit().blobs.erase(blob))
        return;
    delete blob;
}

// ---- generation ----

void DwgSetCallbacks(const DwgVectorizerCallbacks* callbacks)
{
    // Copied by value; a null pointer clears every callback.
    TheToolkit().callbacks = callbacks ? *callbacks : DwgVectorizerCallbacks{};
}

void DwgSetStringCopy(DwgCopyStringProc copy)
{
    // Used by CDeviceSink to pass entity strings into the record handed to entityBegin.
    TheToolkit().copyString = copy;
}

// An all-zero direction is replaced in the caller's buffer with a plan view fitted to the header
// extents: model extents when tile mode is 1, otherwise paper extents. The width and height are
// written as two consecutive doubles starting at kDwgViewWidth. Only the pointers are stored, so
// the buffers must stay valid while generating.
int DwgSetView(const DwgDrawing* handle, void* viewRecord, int* deviceRectangle, DwgViewState* state)
{
    const Drawing* drawing = Live(handle);
    if (!drawing || !viewRecord || !deviceRectangle)
        return 0;
    auto* bytes = static_cast<unsigned char*>(viewRecord);
    double direction[3];
    std::memcpy(direction, bytes + kDwgViewDirection, sizeof direction);
    if (direction[0] == 0 && direction[1] == 0 && direction[2] == 0)
    {
        bool model = drawing->header.Get<int16_t>(kDwgHeaderTileMode) == 1;
        size_t min = model ? kDwgHeaderModelMin : kDwgHeaderPaperMin;
        size_t max = model ? kDwgHeaderModelMax : kDwgHeaderPaperMax;
        double x0 = drawing->header.Get<double>(min), y0 = drawing->header.Get<double>(min + 8);
        double x1 = drawing->header.Get<double>(max), y1 = drawing->header.Get<double>(max + 8);
        double plan[3] = {0, 0, 1};
        double centre[2] = {(x0 + x1) / 2, (y0 + y1) / 2};
        double size[2] = {x1 - x0, y1 - y0};
        std::memcpy(bytes + kDwgViewDirection, plan, sizeof plan);
        std::memcpy(bytes + kDwgViewCentre, centre, sizeof centre);
        std::memcpy(bytes + kDwgViewWidth, size, sizeof size);
    }
    Toolkit& toolkit = TheToolkit();
    toolkit.view = viewRecord;
    toolkit.deviceRectangle = deviceRectangle;
    toolkit.state = state;
    return 1;
}

// Copies the current record, including any plan view that DwgSetView filled in.
int DwgGetView(void* viewRecord)
{
    Toolkit& toolkit = TheToolkit();
    if (!viewRecord || !toolkit.view)
        return 0;
    std::memcpy(viewRecord, toolkit.view, kDwgViewRecordSize);
    return 1;
}

// Generates the entity section through the settings stored by DwgSetView and DwgSetCallbacks.
int DwgGenerate(DwgDrawing* handle)
{
    const Drawing* drawing = Live(handle);
    if (!drawing)
        return 0;
    return Generate(*drawing, kNone) ? 1 : 0;
}

// The handle must name a block header; it is turned into an index before Generate runs.
int DwgGenerateBlock(DwgDrawing* handle, DwgHandle block)
{
    const Drawing* drawing = Live(handle);
    if (!drawing)
        return 0;
    size_t index = drawing->Index(block, HandleKind::kBlockHeader);
    if (index == kNone)
        return Fail("no block header has the handle given");
    return Generate(*drawing, index) ? 1 : 0;
}

} // extern "C"
