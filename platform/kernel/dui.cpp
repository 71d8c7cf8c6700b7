// The driver user interface: the dui_* calls through which a format driver
// hands the kernel its image. A connection (dui_init) belongs to one load
// through the input-driver table, or in storage mode to the storage object;
// its image is staged and becomes the page's image when the load succeeds,
// or in storage mode goes to the storage object row by row.

#include "driver_p.h"
#include "kernel_limits_p.h"
#include "kernel_standin.h"

#include <standin_names.h>
#include <standin_process.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace crv
{

namespace
{

// ---- The record of dui_* calls (kernel_standin.h) ----

struct LoggedCall
{
    // The dui_* function's own name, as written by the CDuiCall that made this entry.
    std::string name;
    // The call's arguments in order: handles, pointers and integers as words, doubles as reals, so
    // a pointer argument shows only its address.
    std::vector<StandInDuiValue> values;
    // What the call returned to the driver, filled in by CDuiCall::Return after the kernel acted.
    int result = 0;
    // A byte copy of the record the call pointed to, taken before the kernel read it; empty for
    // calls that pass no record or when the pointer was null.
    std::vector<uint8_t> record;
};

// The record of dui_* calls, plus two settings that make the kernel refuse registrations or cap
// primitives on purpose.
struct DuiLog
{
    // Set by StandInDuiRecordCalls; while false, CDuiCall allocates nothing and the calls list
    // does not grow.
    bool recording = false;
    // A deque, so appending later calls leaves earlier entries in place and the name and record
    // pointers handed out through views stay valid until the record is cleared.
    std::deque<LoggedCall> calls;
    // One view per logged call, built on demand by StandInDuiGetCall; as with calls, growing the
    // deque keeps views already handed out where they are.
    std::deque<StandInDuiCall> views; // what StandInDuiGetCall hands out
    // Bits of STANDIN_DUI_REFUSE_LAYERS and STANDIN_DUI_REFUSE_LINE_STYLES: with a bit set,
    // RegisterLayer or RegisterLineStyle returns -1 for every call.
    int refuse = 0;
    // When above zero it replaces kDriverPrimitives as the per-image primitive limit in
    // AddAppendedPrimitive; zero or less leaves the normal limit.
    int primitiveLimit = 0;
};

// A plain object: every call a driver makes asks it whether it is recording.
DuiLog g_duiLog;

// Every reader and writer of the record goes through this accessor to the one global log.
DuiLog& TheDuiLog()
{
    return g_duiLog;
}

// Packs a word argument for the record; zero-initialising first leaves isDouble at 0, so readers
// take the word member.
StandInDuiValue Word(DuiWord word)
{
    StandInDuiValue value{};
    value.word = int64_t(word);
    return value;
}

// Packs a double argument; isDouble set to 1 tells a reader to take real rather than word.
StandInDuiValue Real(double real)
{
    StandInDuiValue value{};
    value.isDouble = 1;
    value.real = real;
    return value;
}

// One dui_* call as the record keeps it: its values and a copy of its
// record, taken before the call.
class CDuiCall
{
public:
    // Nothing is made for the record while none is kept: every insert a
    // driver makes passes here.
    CDuiCall(const char* name, std::initializer_list<StandInDuiValue> values)
    {
        // Without recording, m_call stays empty, so Copy, CopyPoly and Return do nothing but pass
        // the result through.
        if (!TheDuiLog().recording)
            return;
        // The entry is built here but only pushed onto the log in Return, so its record bytes can
        // still be added in between.
        m_call.emplace();
        m_call->name = name;
        m_call->values = values;
    }

    // Copies size bytes from the driver's pointer into the entry; skipped when not recording, when
    // the pointer is null or when size is zero.
    void Copy(const void* record, size_t size)
    {
        if (m_call && record && size > 0)
            m_call->record.assign(static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + size);
    }

    // A polyline or strip: the record, then the points it names when the kernel could read them.
    void CopyPoly(const DwfPolyRecord* poly)
    {
        // The fixed-size record goes first, then its points follow in the same byte vector.
        Copy(poly, sizeof *poly);
        // Points are copied only when the count is one the kernel would accept: a record with
        // count 3 appends 3 * 2 * 8 = 48 bytes after the record, a negative or oversized count
        // appends none.
        if (m_call && poly && poly->points && poly->count > 0 && poly->count <= kKtdPointsPerPrimitive)
        {
            auto* points = reinterpret_cast<const uint8_t*>(poly->points);
            m_call->record.insert(m_call->record.end(), points, points + size_t(poly->count) * 2 * sizeof(double));
        }
    }

    // Stores the result and moves the entry into the log, then hands the same value back so each
    // dui_* function can end in return call.Return(...).
    int32_t Return(int32_t result)
    {
        if (m_call)
        {
            m_call->result = result;
            TheDuiLog().calls.push_back(std::move(*m_call));
        }
        return result;
    }

private:
    // Empty while the log is not recording; holds the entry between construction and Return
    // otherwise.
    std::optional<LoggedCall> m_call;
};

// ---- Connections and their objects ----

struct TrueTypeText
{
    // The DuiText handle StartText made; FreeTrueTypeText drops it and removes the text from its
    // connection.
    VuiHandle handle = 0;
    // The image the text was started on; FindText refuses a text handle used with any other image.
    DriverImage* image = nullptr;
    // Built up item by item through dui_addTruetypeTextItem, then copied into the image by each
    // dui_insertTruetypeText.
    TextItem item;
    // Copied from the driver at StartText; an item of kind 0 replaces its colour.
    DwfAttributes attributes{};
    bool broken = false; // an item was refused: the text is not inserted
};

// One dui_init session of a driver, owned by the Connections() map and keyed by its DuiKernel
// handle.
struct Connection
{
    // The handle returned by dui_init and passed back as the kernel word of later calls.
    VuiHandle handle = 0;
    // The load whose token dui_init was given; EndDriverLoad ends every connection whose load is
    // this one.
    DriverLoad* load = nullptr; // null in storage mode
    bool storage = false;
    // Taken from Storage() and StorageHandle() at dui_init; inserts check it against the current
    // Storage() before forwarding output.
    CVuiStorage* storageObject = nullptr;
    int storageId = 0;
    // Owns the image in storage mode; in document mode the load owns it and this stays null.
    std::unique_ptr<DriverImage> storageImage;
    // The image this connection created; CreateImage refuses a second one while it is set, and
    // ownership lies with the load or storageImage.
    DriverImage* image = nullptr;
    // Texts started on this connection, owned here; EndConnection drops their handles and erasing
    // the connection destroys them.
    std::map<VuiHandle, std::unique_ptr<TrueTypeText>> texts;
};

// A function-local static map, made on first use, of all live connections by handle.
std::map<VuiHandle, std::unique_ptr<Connection>>& Connections()
{
    static std::map<VuiHandle, std::unique_ptr<Connection>> connections;
    return connections;
}

// Set through SetStorageConfigIni; GetConfigParam reads it for connections without a load.
std::string& StorageConfigIni()
{
    static std::string ini;
    return ini;
}

// Only words from 1 to INT32_MAX become handles; zero, negative and larger values map to 0.
VuiHandle HandleOfWord(DuiWord word)
{
    return word >= 1 && word <= INT32_MAX ? VuiHandle(word) : 0;
}

// Reinterprets the driver's word as a pointer with no check; callers test for null before reading.
template <class T>
T* PointerOfWord(DuiWord word)
{
    return reinterpret_cast<T*>(word);
}

// Looks the word up as a DuiKernel handle; null when the table holds no entry for it.
Connection* FindConnection(DuiWord word)
{
    HandleEntry* entry = FindHandle(HandleOfWord(word), HandleKind::DuiKernel);
    return entry ? static_cast<Connection*>(entry->object) : nullptr;
}

// A live image that still takes output.
DriverImage* FindImage(DuiWord word)
{
    // A DuiImage handle entry and its image; a closed image counts as not found, so every insert
    // after dui_closeImage returns FF_BAD_ENTITY or 0.
    HandleEntry* entry = FindHandle(HandleOfWord(word), HandleKind::DuiImage);
    auto* image = entry ? static_cast<DriverImage*>(entry->object) : nullptr;
    return image && !image->closed ? image : nullptr;
}

// Goes through the image's stored connection handle, which EndConnection sets to 0 when the
// connection ends, so a cut-off image finds no connection.
Connection* ConnectionOf(const DriverImage& image)
{
    HandleEntry* entry = FindHandle(image.connection, HandleKind::DuiKernel);
    return entry ? static_cast<Connection*>(entry->object) : nullptr;
}

// Besides the handle lookup, the text must belong to this very image, so a text started on one
// image cannot be inserted into another.
TrueTypeText* FindText(DriverImage& image, DuiWord word)
{
    HandleEntry* entry = FindHandle(HandleOfWord(word), HandleKind::DuiText);
    auto* text = entry ? static_cast<TrueTypeText*>(entry->object) : nullptr;
    return text && text->image == &image ? text : nullptr;
}

// Tears down one connection: its texts' handles, its image's handle while the image still names
// it, then its own handle, and last the map entry.
void EndConnection(VuiHandle handle)
{
    auto& connections = Connections();
    auto it = connections.find(handle);
    if (it == connections.end())
        return;
    Connection& connection = *it->second;
    for (auto& [textHandle, text] : connection.texts)
        DropHandle(textHandle);
    // After the image handle is dropped, FindImage no longer finds the image, so later dui_* calls
    // on it fail; the staged content itself stays with its owner.
    if (connection.image && connection.image->connection == handle)
    {
        DropHandle(connection.image->handle);
        connection.image->handle = 0;
        connection.image->connection = 0;
    }
    DropHandle(handle);
    // Erasing destroys the Connection, with its texts and, in storage mode, its storageImage.
    connections.erase(it);
}

// True only for a regular file whose folder resolves to the system temporary folder or this
// process's scratch folder; lstat makes a symbolic link count as not regular.
bool IsTemporaryFile(const std::string& name)
{
    const std::string path = StandInNameToFileSystem(name);
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // GetTempPathA returns 0 on failure, which here means no file counts as temporary.
    char temp[MAX_PATH] = {};
    if (GetTempPathA(sizeof temp, temp) == 0)
        return false;
    // The folder part up to and including the last '/'; a bare file name gives an empty folder and
    // false.
    std::string directory = path.substr(0, path.find_last_of('/') + 1);
    if (directory.empty())
        return false;
    // Both sides are resolved with realpath so different spellings of the same folder compare
    // equal; either failing to resolve gives false.
    char* a = ::realpath(directory.c_str(), nullptr);
    char* b = ::realpath(temp, nullptr);
    std::string file = a ? a : "";
    const std::string temporary = b ? b : "";
    // realpath with a null buffer allocates its result with malloc, so both are freed here once
    // copied into strings.
    std::free(a);
    std::free(b);
    if (file.empty() || temporary.empty())
        return false;
    // The file's folder is the temporary folder itself; files in its subfolders do not count.
    if (file == temporary)
        return true;
    // Or in this process's scratch folder: the viewer and its drivers make
    // their files in it.
    char* own = ::realpath(StandInScratchFolder(false).c_str(), nullptr);
    // The scratch folder is compared the same way, after resolving it with realpath.
    const bool scratch = own != nullptr && file == own;
    std::free(own);
    return scratch;
}

// ---- What a driver sends, into the staged image ----

bool Finite(std::initializer_list<double> values)
{
    // True only when every value given is finite; used to reject NaN and infinities before any
    // conversion.
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Kernel units to inches; false for a value that is not finite or lies too far out.
// A point of drawing units with this origin and scale in inches; false
// where it is not finite or beyond the kernel's coordinates.
inline bool ToInches(double x0, double y0, double unitsPerInch, double x, double y, double& u, double& v)
{
    // Example: with x0 = 100 and 200 units per inch, x = 500 gives u = (500 - 100) / 200 = 2
    // inches; a zero unitsPerInch gives an infinite or NaN result, which the check below refuses.
    u = (x - x0) / unitsPerInch;
    v = (y - y0) / unitsPerInch;
    // Both results must also lie within kKtdCoordinate inches of the origin.
    return std::isfinite(u) && std::isfinite(v) && std::fabs(u) <= kKtdCoordinate && std::fabs(v) <= kKtdCoordinate;
}

bool ToInches(const DriverImage& image, double x, double y, double& u, double& v)
{
    // Uses the image's origin and scale, fixed by CreateImage.
    return ToInches(image.x0, image.y0, image.unitsPerInch, x, y, u, v);
}

bool LengthInches(const DriverImage& image, double length, double& inches)
{
    // A length is only scaled, not shifted; negatives are refused, so InsertText passes the
    // absolute width where only its size matters.
    inches = length / image.unitsPerInch;
    return std::isfinite(inches) && inches >= 0 && inches <= kKtdCoordinate;
}

// The document's style for a registered line style with the image's current
// type-3 values; kSolid for a style without lengths.
int DocumentStyle(DriverImage& image, int handle, int32_t& style)
{
    // The caller has already checked that handle indexes styles.
    const LineStyle& registered = image.styles[size_t(handle)];
    // A registered style with no lengths draws solid and makes no document style.
    if (registered.lengths.empty())
    {
        style = kSolid;
        return FF_OK;
    }
    // The same registered style used under another unit, generator or scale becomes a separate
    // document style.
    auto key = std::make_tuple(handle, image.styleUnit, image.styleGenerator, image.styleScale);
    // Primitives after primitives take the same style.
    if (image.lastStyle >= 0 && key == image.lastStyleKey)
    {
        style = image.lastStyle;
        return FF_OK;
    }
    // Found styles are also cached as the last style, so the next primitive with the same key
    // skips the map.
    auto found = image.documentStyles.find(key);
    if (found != image.documentStyles.end())
    {
        style = found->second;
        image.lastStyleKey = key;
        image.lastStyle = style;
        return FF_OK;
    }
    // Reached only in document mode, since AddAppendedPrimitive returns before Attributes in
    // storage mode, so load is set here.
    auto& styles = image.load->document->styles;
    // The document's styles are shared by all its images; past kDriverDocumentStyles new
    // combinations are refused with FF_OUT_OF_CACHE.
    if (int(styles.size()) >= kDriverDocumentStyles)
        return FF_OUT_OF_CACHE;
    // Registered lengths are kept in thousandths, so that the article's
    // whole numbers lose nothing; points and drawing units take the scale.
    LineStyle made = registered;
    // The new style records the unit and generator in force when it was first used.
    made.unit = image.styleUnit;
    made.generator = image.styleGenerator;
    // Units 0 and 1 keep the thousandths and carry the scale: with styleScale 2 and unit 0, a
    // registered 1.5 stored as 1500 gets scale 0.002, so it draws 3 long.
    bool scaled = made.unit == 0 || made.unit == 1;
    double scale = image.styleScale / 1000;
    // Unit 1 also takes kernel units to the document's units through the image's units per inch.
    if (made.unit == 1)
        scale *= kResolutionDoc / image.unitsPerInch; // kernel units to drawing units
    made.scale = scaled ? scale : 1;
    // For other units the scale is dropped and lengths go back to whole numbers: 1500 becomes
    // lround(1.5) = 2, and styleScale has no effect.
    if (!scaled)
        for (uint32_t& length : made.lengths)
            length = uint32_t(std::lround(length / 1000.0));
    // The new style's index is the document's style count before the push.
    style = int32_t(styles.size());
    styles.push_back(std::move(made));
    image.documentStyles.emplace(key, style);
    return FF_OK;
}

// The layer, colour, style and width of a primitive with the attributes.
int Attributes(DriverImage& image, const DwfAttributes& a, size_t& layer, Primitive& p)
{
    // Every primitive's weight must be finite and not negative, even where no width is drawn.
    if (!std::isfinite(a.weight) || a.weight < 0)
        return FF_BAD_ENTITY;
    auto& layers = image.image.layers;
    // Layer 0 means the default layer named "0", looked up once and cached in layerZero; it is
    // made, visible, when missing and room remains.
    if (a.layer == 0)
    {
        // Layers are only ever added: the first named "0" stays the first.
        if (image.layerZero < layers.size())
        {
            layer = image.layerZero;
        }
        else
        {
            auto it =
                std::find_if(layers.begin(), layers.end(), [](const Layer& l) { return l.name == "0"; });
            if (it == layers.end())
            {
                if (int(layers.size()) >= kKtdLayersPerImage)
                    return FF_BAD_LAYER_HANDLE;
                layers.push_back(Layer{"0", true, {}});
                it = layers.end() - 1;
            }
            layer = size_t(it - layers.begin());
            image.layerZero = layer;
        }
    }
    else if (a.layer > 0 && size_t(a.layer) <= layers.size())
    {
        layer = size_t(a.layer - 1);
    }
    else
    {
        return FF_BAD_LAYER_HANDLE;
    }
    // A colour outside the image's palette, negative included, falls back to kInk rather than
    // being refused.
    p.colour = a.color >= 0 && size_t(a.color) < image.image.colours.size() ? a.color : kInk;
    p.style = kSolid;
    // -1 means solid; any other negative or a handle past the registered styles is refused with
    // FF_BAD_ENTITY.
    if (a.lineStyle != -1)
    {
        if (a.lineStyle < 0 || size_t(a.lineStyle) >= image.styles.size())
            return FF_BAD_ENTITY;
        int status = DocumentStyle(image, a.lineStyle, p.style);
        if (status != FF_OK)
            return status;
    }
    // A line weight in device pixels at a screen's 96 per inch; primitives
    // after primitives mostly keep their weight.
    if (a.weight != image.widthWeight || image.unitsPerInch != image.widthUnitsPerInch)
    {
        // Example: weight 10 at 200 units per inch is 0.05 inch, times 96 is 4.8 pixels, rounded
        // to 5; weight 0.5 gives 0.24 and rounds to 0.
        double pixels = a.weight / image.unitsPerInch * 96;
        // The pixel count is clamped to 0..kKtdMaxPenWidth and a non-finite value counts as 0, so
        // it always fits a byte.
        image.widthOfWeight =
            uint8_t(std::clamp(std::isfinite(pixels) ? std::lround(pixels) : 0L, 0L, long(kKtdMaxPenWidth)));
        // The weight and scale are remembered, so the next primitive with both unchanged reuses
        // widthOfWeight without recomputing it.
        image.widthWeight = a.weight;
        image.widthUnitsPerInch = image.unitsPerInch;
    }
    p.width = image.widthOfWeight;
    return FF_OK;
}

// Adds a primitive whose coordinates (already in inches) were put at the end
// of the image's from first on; a refused primitive takes them off again.
int AddAppendedPrimitive(DriverImage& image, PrimitiveKind kind, const DwfAttributes& a, size_t first,
                         uint32_t item, bool fill)
{
    // The coordinates from first to the end were already written by the caller; every refusal
    // below trims them back to first.
    auto& coords = image.image.coords;
    const size_t count = coords.size() - first;
    // Storage mode keeps no vectors: the coordinates go and the call still reports success.
    if (image.storage)
    {
        coords.resize(first);
        return FF_OK; // storage mode takes rasters only
    }
    // The record's primitiveLimit overrides the normal limit when set above zero.
    int limit = TheDuiLog().primitiveLimit > 0 ? TheDuiLog().primitiveLimit : kDriverPrimitives;
    if (image.primitives >= limit || first + count > kDriverCoordinates)
    {
        coords.resize(first);
        return FF_OUT_OF_CACHE;
    }
    // Item lands in the field that later takes first; for text and overlay primitives, which have
    // no coordinates, it stays there as the index into texts or overlays.
    Primitive p{kind, uint8_t(fill), 0, 0, kInk, kSolid, item, uint32_t(count)};
    size_t layer = 0;
    int status = Attributes(image, a, layer, p);
    if (status != FF_OK)
    {
        coords.resize(first);
        return status;
    }
    // Primitives with coordinates point at where theirs start, replacing the item value.
    if (count != 0)
        p.first = uint32_t(first);
    auto& primitives = image.image.layers[layer].primitives;
    // The first layer drawn on gets the room the driver asked for.
    if (image.primitivesHint > 0 && image.primitives == 0)
        ReservePrimitives(primitives, size_t(image.primitivesHint));
    // Written field by field where it goes: the compiler puts a primitive
    // copied whole together on the stack first, and the copy waits on that.
    Primitive& added = primitives.emplace_back();
    added.kind = p.kind;
    added.fill = p.fill;
    added.cap = p.cap;
    added.width = p.width;
    added.colour = p.colour;
    added.style = p.style;
    added.first = p.first;
    added.count = p.count;
    // The count kept per image, checked against the limit on the next primitive.
    ++image.primitives;
    return FF_OK;
}

// Adds a primitive with its coordinates (already in inches) to the image.
int AddPrimitive(DriverImage& image, PrimitiveKind kind, const DwfAttributes& a,
                 const std::vector<double>& coords, uint32_t item, bool fill)
{
    // Storage mode drops vectors before touching the coordinates.
    if (image.storage)
        return FF_OK; // storage mode takes rasters only
    // Past the limit the coordinates are not even put there for a moment.
    if (image.image.coords.size() + coords.size() > kDriverCoordinates)
        return FF_OUT_OF_CACHE;
    const size_t first = image.image.coords.size();
    image.image.coords.insert(image.image.coords.end(), coords.begin(), coords.end());
    // The appended coordinates become the primitive, or are removed again if it is refused.
    return AddAppendedPrimitive(image, kind, a, first, item, fill);
}

// Shared by dui_insertPlineD and dui_insertTriStripD: points are converted to inches straight onto
// the image's coordinates, then made a polyline or a filled strip.
int InsertPoly(DuiWord imageWord, DuiWord recordWord, bool strip)
{
    DriverImage* image = FindImage(imageWord);
    const auto* record = PointerOfWord<const DwfPolyRecord>(recordWord);
    // Raster images take no vector primitives.
    if (!image || image->image.raster || !record)
        return FF_BAD_ENTITY;
    // A strip needs at least 3 points and a polyline 2; both are capped at kKtdPointsPerPrimitive.
    int least = strip ? 3 : 2;
    if (!record->points || record->count < least || record->count > kKtdPointsPerPrimitive)
        return FF_BAD_ENTITY;
    // Two doubles per point: 5 points are 10 coordinates.
    const size_t count = size_t(record->count) * 2;
    auto& coords = image->image.coords;
    if (coords.size() + count > kDriverCoordinates)
    {
        // Refused either way; a point that does not convert says so first.
        std::vector<double> converted(count);
        for (int i = 0; i < record->count; ++i)
            if (!ToInches(*image, record->points[2 * i], record->points[2 * i + 1], converted[2 * size_t(i)],
                          converted[2 * size_t(i) + 1]))
                return FF_BAD_ENTITY;
        return AddPrimitive(*image, strip ? PrimitiveKind::Strip : PrimitiveKind::Polyline,
                            record->attributes, converted, 0, strip);
    }
    // Converted straight onto the end of the image's coordinates; the
    // image's values are read once, not again after every coordinate written.
    const size_t first = coords.size();
    // Capacity at least doubles when it runs out, so long runs of small polylines do not
    // reallocate on each call.
    if (coords.capacity() - first < count)
        coords.reserve(std::max(first + count, 2 * coords.capacity()));
    const double* from = record->points;
    // The origin and scale are copied into locals once, before the loop writes to the vector.
    const double x0 = image->x0, y0 = image->y0, unitsPerInch = image->unitsPerInch;
    for (size_t i = 0; i < count; i += 2)
    {
        double u = 0.0, v = 0.0;
        if (!ToInches(x0, y0, unitsPerInch, from[i], from[i + 1], u, v))
        {
            // A point that does not convert removes the points already appended for this record.
            coords.resize(first);
            return FF_BAD_ENTITY;
        }
        coords.push_back(u);
        coords.push_back(v);
    }
    // The strip flag doubles as the fill flag, so strips are filled and polylines are not.
    return AddAppendedPrimitive(*image, strip ? PrimitiveKind::Strip : PrimitiveKind::Polyline,
                                record->attributes, first, 0, strip);
}

// Stores the text item and a text primitive whose item index is the text's place in texts.
int AddText(DriverImage& image, TextItem item, const DwfAttributes& attributes)
{
    if (image.storage)
        return FF_OK;
    // Texts are capped at the same count as primitives per image.
    if (image.image.texts.size() >= size_t(kDriverPrimitives))
        return FF_OUT_OF_CACHE;
    // Pushed first so its index is size - 1; popped again if the primitive is refused, keeping
    // texts and primitives paired.
    image.image.texts.push_back(std::move(item));
    int status = AddPrimitive(image, PrimitiveKind::Text, attributes, {}, uint32_t(image.image.texts.size() - 1), false);
    if (status != FF_OK)
        image.image.texts.pop_back();
    return status;
}

// Item bytes in the type-8 article's form: kind, size, value.
class CItemWriter
{
public:
    // Appends size zeroed bytes, then writes the kind at offset 0 and the size at 4; callers write
    // the value from offset 8 and stay within size.
    explicit CItemWriter(std::vector<uint8_t>& bytes, int kind, size_t size) : m_bytes(bytes), m_at(bytes.size())
    {
        m_bytes.resize(m_at + size, 0);
        Put(0, int32_t(kind));
        Put(4, int32_t(size));
    }
    template <class T>
    void Put(size_t offset, T value)
    {
        // Offsets count from the item's start, not the vector's.
        std::memcpy(m_bytes.data() + m_at + offset, &value, sizeof value);
    }
    void Raw(size_t offset, const void* data, size_t size)
    {
        // A zero size copies nothing, so an empty source pointer is never read.
        if (size > 0)
            std::memcpy(m_bytes.data() + m_at + offset, data, size);
    }

private:
    std::vector<uint8_t>& m_bytes;
    size_t m_at;
};

// Adds one item; false when it cannot be taken.
bool AddTextItem(TrueTypeText& text, DuiWord kind, DuiWord b, DuiWord c, double d, DuiWord e)
{
    // Appends one item in the article's byte form, or with kind 0 sets the colour; false refuses
    // the item and the caller then marks the whole text as broken.
    TextItem& item = text.item;
    const DriverImage& image = *text.image;
    std::vector<uint8_t>& bytes = item.items;
    // At most kDriverTextItems items per text; kind 0 and unknown kinds are not counted.
    if (item.itemCount >= kDriverTextItems)
        return false;
    // Kernel units to document units: v / unitsPerInch * kResolutionDoc, refused when not finite
    // or beyond 1e9.
    auto thousandths = [&image](double v, double& out)
    {
        out = v / image.unitsPerInch * kResolutionDoc;
        return std::isfinite(out) && std::fabs(out) <= 1e9;
    };
    // The byte count before this item, so a failure part way through can cut back to it.
    size_t before = bytes.size();
    switch (kind)
    {
        // Returns before the item count grows: kind 0 writes no bytes.
        case 0: // the colour goes with the attributes, as the article's first item
            text.attributes.color = int32_t(b);
            return true;
        // Kinds 1 to 3 are lengths: a 16-byte item with the converted double at offset 8.
        case 1:
        case 2:
        case 3:
        {
            double value;
            if (!thousandths(d, value))
                return false;
            CItemWriter(bytes, int(kind), 16).Put(8, value);
            break;
        }
        // A 12-byte item holding the driver's integer at offset 8.
        case 4:
            CItemWriter(bytes, 4, 12).Put(8, int32_t(b));
            break;
        // Flags stored as one byte 0 or 1 at offset 8; the item stays 12 bytes long.
        case 5:
        case 6:
        case 7:
            CItemWriter(bytes, int(kind), 12).Put(8, uint8_t(b != 0));
            break;
        // The face goes into a 44-byte item from offset 12, cut to 31 characters, so byte 43
        // always stays zero and ends the name.
        case 8:
        {
            std::string face;
            if (!ReadString(PointerOfWord<const char>(e), face, 256))
                return false;
            face.resize(std::min(face.size(), size_t(31)));
            CItemWriter(bytes, 8, 44).Raw(12, face.data(), face.size());
            break;
        }
        // UTF-16 characters, with the item rounded up to a multiple of 4: 3 characters take 12 + 6
        // = 18 bytes, rounded to 20.
        case 9:
        {
            const auto* characters = PointerOfWord<const char16_t>(e);
            if (c < 1 || c > kKtdTextCharacters || !characters)
                return false;
            size_t size = (12 + 2 * size_t(c) + 3) / 4 * 4;
            if (bytes.size() + size > kDriverTextItemBytes)
                return false;
            CItemWriter writer(bytes, 9, size);
            writer.Put(8, int32_t(c));
            writer.Raw(12, characters, 2 * size_t(c));
            // The characters also go into the item's plain text.
            item.text.append(characters, size_t(c));
            break;
        }
        // Kinds 10 and 11 keep the driver's double as it is, without conversion, if finite and
        // within 1e6.
        case 10:
        case 11:
            if (!std::isfinite(d) || std::fabs(d) > 1e6)
                return false;
            CItemWriter(bytes, int(kind), 16).Put(8, d);
            break;
        // One advance per character: a count at offset 8, then b converted doubles from offset 16,
        // so 4 advances take 16 + 32 = 48 bytes.
        case 12:
        {
            const auto* advances = PointerOfWord<const double>(e);
            if (b < 1 || b > kKtdTextCharacters || !advances)
                return false;
            size_t size = 16 + 8 * size_t(b);
            if (bytes.size() + size > kDriverTextItemBytes)
                return false;
            CItemWriter writer(bytes, 12, size);
            writer.Put(8, int32_t(b));
            for (DuiWord i = 0; i < b; ++i)
            {
                double value;
                if (!thousandths(advances[i], value))
                {
                    // A single advance that does not convert removes the whole partly written
                    // item.
                    bytes.resize(before);
                    return false;
                }
                writer.Put(16 + 8 * size_t(i), value);
            }
            break;
        }
        // Unknown kinds are accepted but leave no bytes and are not counted.
        default: // kinds the article does not know change nothing
            return true;
    }
    // Kinds without their own size check are caught here once written, and removed again.
    if (bytes.size() > kDriverTextItemBytes)
    {
        bytes.resize(before);
        return false;
    }
    ++item.itemCount;
    return true;
}

} // namespace

// ---- Loads and images ----

VuiHandle BeginDriverLoad(DriverLoad& load)
{
    // The token handed to the driver on load: dui_init finds the load through this DriverLoad
    // handle.
    load.token = NewObjectHandle(HandleKind::DriverLoad, &load);
    return load.token;
}

// Ends every connection made with the load, drops the image handle, destroys the staged image and
// drops the token; RunRoad calls it whether the load succeeded or not.
void EndDriverLoad(DriverLoad& load)
{
    // Handles are gathered first because EndConnection erases from the map being walked.
    std::vector<VuiHandle> ending;
    for (const auto& [handle, connection] : Connections())
        if (connection->load == &load)
            ending.push_back(handle);
    for (VuiHandle handle : ending)
        EndConnection(handle);
    // The handle may already be 0, when ending the image's own connection dropped it.
    if (load.image && load.image->handle)
        DropHandle(load.image->handle);
    // After a commit the image's contents have been moved out, so only the emptied shell goes
    // here.
    load.image.reset();
    DropHandle(load.token);
    load.token = 0;
}

// Ends storage-mode connections only; connections tied to a load are left to EndDriverLoad.
void EndStorageSessions()
{
    // Collected first for the same reason as in EndDriverLoad.
    std::vector<VuiHandle> ending;
    for (const auto& [handle, connection] : Connections())
        if (connection->storage)
            ending.push_back(handle);
    for (VuiHandle handle : ending)
        EndConnection(handle);
}

// Only the path is kept; the ini is read on each dui_getConfigParam.
void SetStorageConfigIni(const std::string& ini)
{
    StorageConfigIni() = ini;
}

void CommitDriverImage(DriverImage& from, Page& page, Image& image)
{
    // Requires a staged image; CommitDriverImage runs only after a successful load.
    Image& staged = from.image;
    // Rows the driver did not send stay empty.
    if (staged.raster)
        staged.raster->PadRows();
    // An image let go and read again keeps the layers it showed and hid.
    for (size_t i = 0; i < std::min(image.layers.size(), staged.layers.size()); ++i)
        if (staged.layers[i].name == image.layers[i].name)
            staged.layers[i].visible = image.layers[i].visible;
    // Every part of the staged image moves into the page's image, replacing what it held before.
    image.kind = staged.kind;
    image.colours = std::move(staged.colours);
    image.layers = std::move(staged.layers);
    image.coords = std::move(staged.coords);
    image.texts = std::move(staged.texts);
    image.hotspots = std::move(staged.hotspots);
    image.overlays = std::move(staged.overlays);
    image.raster = std::move(staged.raster);
    image.pending = false;
    // Only the page's first image sets the page's paper and resolution; later images on the page
    // leave them.
    if (!page.images.empty() && page.images.front().get() == &image)
    {
        page.paper = from.paper;
        page.resolution = from.resolution;
    }
}

} // namespace crv

using namespace crv;

namespace
{

// Checks the driver's header and builds the staged image, raster or vector; returns the new
// DuiImage handle, or 0 when refused.
int CreateImage(DuiWord kernelWord, const FFImageHeader* header)
{
    Connection* connection = FindConnection(kernelWord);
    // A connection makes at most one image, and needs a live connection and a header.
    if (!connection || connection->image || !header)
        return 0;
    // Keeps only the first reason on the load, so RunRoad reports it instead of the driver's own
    // status; also sets the last message.
    auto refuse = [connection](int fault, const std::string& why)
    {
        if (connection->load && connection->load->fault == 0)
            connection->load->fault = fault;
        SetLastMessage("dui_createImage refused: " + why);
        return 0;
    };
    // Exactly one of the raster and vector bits: a header with both or neither is refused.
    int base = header->kind & (VUI_IMAGE_RASTER | VUI_IMAGE_VECTOR);
    if (base != VUI_IMAGE_RASTER && base != VUI_IMAGE_VECTOR)
        return refuse(FF_NO_IMAGE, "the kind is neither raster nor vector");
    const double* e = header->extents;
    // Extents are taken as x0, y0, x1, y1, with x1 not below x0 and y1 not below y0.
    if (!Finite({e[0], e[1], e[2], e[3]}) || e[2] < e[0] || e[3] < e[1])
        return refuse(FF_BAD_LIMITS, "the extents are not finite or inverted");
    // colorCount entries of three int32 values each; a count above zero needs a table.
    if (header->colorCount < 0 || header->colorCount > kKtdPaletteEntries ||
        (header->colorCount > 0 && !header->colorTable))
        return refuse(FF_NO_IMAGE, "the colour table");
    // Resolutions come from fixed slots of reserved88; 0 in a slot means none was given.
    const int32_t* words = header->reserved88;
    int resolutionX = words[FF_HEADER_RESOLUTION_X], resolutionY = words[FF_HEADER_RESOLUTION_Y];
    if (resolutionX < 0 || resolutionY < 0 || resolutionX > kKtdMaxResolution || resolutionY > kKtdMaxResolution)
        return refuse(FF_BAD_LIMITS, "the resolution");

    auto image = std::make_unique<DriverImage>();
    image->connection = connection->handle;
    image->load = connection->load;
    image->storage = connection->storage;
    image->storageObject = connection->storageObject;
    image->storageId = connection->storageId;
    // Only the raster, vector, colours and highlights bits are kept.
    image->image.kind = header->kind & (VUI_IMAGE_RASTER | VUI_IMAGE_VECTOR | VUI_IMAGE_COLORS | VUI_IMAGE_HIGHLIGHTS);
    for (int i = 0; i < header->colorCount; ++i)
    {
        const int32_t* c = header->colorTable + 3 * i;
        // Each component is clamped to 0..255 rather than refused.
        image->image.colours.push_back(RGB(std::clamp(c[0], 0, 255), std::clamp(c[1], 0, 255), std::clamp(c[2], 0, 255)));
    }
    image->x0 = e[0];
    image->y0 = e[1];
    if (base == VUI_IMAGE_RASTER)
    {
        int width = words[FF_HEADER_PIXEL_WIDTH], height = words[FF_HEADER_PIXEL_HEIGHT];
        if (width < 1 || height < 1 || width > kKtdRasterSide || height > kKtdRasterSide)
            return refuse(FF_NO_IMAGE, "the raster's size");
        // Without a resolution a raster takes 200 dpi, and a missing vertical resolution takes the
        // horizontal one.
        double dpiX = resolutionX > 0 ? resolutionX : 200, dpiY = resolutionY > 0 ? resolutionY : dpiX;
        image->width = width;
        image->height = height;
        image->resolution = dpiX;
        image->unitsPerInch = dpiX;
        // Example: 1700 by 2200 pixels at 200 dpi make an 8.5 by 11 inch paper; each side is at
        // least kKtdMinPaperSide.
        image->paper = {0, 0, std::max(width / dpiX, kKtdMinPaperSide), std::max(height / dpiY, kKtdMinPaperSide)};
        auto raster = std::make_unique<Raster>();
        raster->x0 = 0, raster->y0 = 0, raster->x1 = width / dpiX, raster->y1 = height / dpiY;
        raster->width = width;
        raster->height = height;
        // The raster counts as colour whenever the header gave a palette.
        raster->colour = !image->image.colours.empty();
        raster->palette = image->image.colours;
        // The row offsets start with one entry, 0, before any row is added.
        raster->rowStart.push_back(0);
        image->image.raster = std::move(raster);
    }
    else
    {
        // Without a resolution the longer side fills kDriverPageInches: extents 22000 by 17000
        // give 22000 / 11 = 2000 units per inch and an 11 by 8.5 inch paper; extents of zero size
        // give 1.
        double w = e[2] - e[0], h = e[3] - e[1], span = std::max(w, h);
        double unitsPerInch = resolutionX > 0 ? resolutionX : (span > 0 ? span / kDriverPageInches : 1);
        // A higher units per inch keeps the longer side within kKtdPaperSide inches whatever the
        // resolution said.
        unitsPerInch = std::max(unitsPerInch, span / kKtdPaperSide);
        if (!std::isfinite(unitsPerInch) || unitsPerInch <= 0)
            return refuse(FF_BAD_LIMITS, "the extents");
        image->unitsPerInch = unitsPerInch;
        image->paper = {0, 0, std::max(w / unitsPerInch, kKtdMinPaperSide),
                        std::max(h / unitsPerInch, kKtdMinPaperSide)};
        // Room, once, for what the driver says it will send, within the limits.
        if (!connection->storage)
        {
            // The driver's counts only size reservations, each capped at the kernel's limit;
            // storage mode keeps no vectors and skips them.
            const int32_t coordinates = words[FF_HEADER_COORDINATES],
                          primitives = words[FF_HEADER_PRIMITIVES];
            if (coordinates > 0)
                ReserveCoordinates(image->image.coords, std::min(size_t(coordinates), kDriverCoordinates));
            if (primitives > 0)
                image->primitivesHint = std::min(primitives, kDriverPrimitives);
        }
    }

    // In storage mode a raster's size and palette go to the storage object, and only while the
    // storage is on and still the one the connection began with.
    if (connection->storage && image->image.raster && StorageOn() && Storage() == connection->storageObject)
    {
        // The overlay image makes colour entities only once it has its palette.
        CCallbackScope scope(nullptr);
        if (header->colorCount > 0)
            connection->storageObject->SetPalette(connection->storageId, header->colorTable, header->colorCount);
        connection->storageObject->SetRasterSize(connection->storageId, image->width, image->height);
    }
    // The handle points at the image before it is moved to its owner; the move does not change its
    // address.
    image->handle = NewObjectHandle(HandleKind::DuiImage, image.get());
    connection->image = image.get();
    VuiHandle handle = image->handle;
    // The load owns its first image, a storage connection owns its own, and any other case is
    // refused.
    if (connection->load && !connection->load->image)
        connection->load->image = std::move(image);
    else if (connection->storage)
        connection->storageImage = std::move(image);
    else
    {
        // A second connection of the load made the load's image already.
        DropHandle(handle);
        connection->image = nullptr;
        return 0;
    }
    return handle;
}

// Adds one row to a raster image, or in storage mode forwards it to the storage object.
int InsertScanline(DuiWord imageWord, DuiWord bytesWord, DuiWord length)
{
    DriverImage* image = FindImage(imageWord);
    const auto* bytes = PointerOfWord<const uint8_t>(bytesWord);
    // A length of 0 is accepted with a null pointer.
    if (!image || !image->image.raster || length < 0 || length > kDriverScanlineBytes || (length > 0 && !bytes))
        return FF_BAD_ENTITY;
    // Never more rows than the header's height; the next row is refused.
    if (image->rows >= image->height)
        return FF_BAD_ENTITY;
    // Storage mode counts the row even when the storage has since changed and the row goes
    // nowhere.
    if (image->storage)
    {
        if (StorageOn() && Storage() == image->storageObject)
        {
            CCallbackScope scope(nullptr);
            image->storageObject->AddScanline(image->storageId, bytes, int(length));
        }
        ++image->rows;
        return FF_OK;
    }
    std::string error;
    bool full = false;
    // full tells a row refused for lack of room apart from one refused as malformed.
    if (!AppendRasterRow(*image->image.raster, bytes, size_t(length), error, &full))
    {
        SetLastMessage("dui_insertScanline refused: " + error);
        return full ? FF_OUT_OF_CACHE : FF_BAD_ENTITY;
    }
    ++image->rows;
    return FF_OK;
}

// Returns the layer's handle, its index + 1, or -1; a name already registered returns the same
// handle again.
int RegisterLayer(DuiWord imageWord, const DwfLayerRecord* record)
{
    DriverImage* image = FindImage(imageWord);
    std::string name;
    if (!image || !record || !ReadString(record->name, name, sizeof record->name) || name.empty() ||
        (TheDuiLog().refuse & STANDIN_DUI_REFUSE_LAYERS))
        return -1;
    auto& layers = image->image.layers;
    auto it = std::find_if(layers.begin(), layers.end(), [&name](const Layer& l) { return l.name == name; });
    if (it == layers.end())
    {
        if (int(layers.size()) >= kKtdLayersPerImage)
            return -1;
        layers.push_back(Layer{name, true, {}});
        it = layers.end() - 1;
    }
    return int(it - layers.begin()) + 1;
}

// Returns the style's 0-based index for DwfAttributes lineStyle, or -1; at most kDriverLineStyles
// per image.
int RegisterLineStyle(DuiWord imageWord, const DwfLineStyle* record)
{
    DriverImage* image = FindImage(imageWord);
    if (!image || !record || record->count < 0 || record->count > kKtdDashLengths ||
        (TheDuiLog().refuse & STANDIN_DUI_REFUSE_LINE_STYLES) || int(image->styles.size()) >= kDriverLineStyles)
        return -1;
    LineStyle style;
    for (int i = 0; i < record->count; ++i)
    {
        // Each length must be finite, 0 to 1e6, and is kept in thousandths: 0.25 becomes 250.
        double length = record->elements[i];
        if (!std::isfinite(length) || length < 0 || length > 1e6)
            return -1;
        style.lengths.push_back(uint32_t(std::lround(length * 1000)));
    }
    // A record with count 0 registers a style without lengths, which draws solid.
    image->styles.push_back(std::move(style));
    return int(image->styles.size()) - 1;
}

// Adds an arc from its centre, radius and angles; refused for raster images and non-finite or
// out-of-range values.
int InsertArc(DuiWord imageWord, const DwfArcRecord* arc)
{
    DriverImage* image = FindImage(imageWord);
    if (!image || image->image.raster || !arc ||
        !Finite({arc->centerX, arc->centerY, arc->radius, arc->startAngle, arc->endAngle}) ||
        std::fabs(arc->startAngle) > 1e7 || std::fabs(arc->endAngle) > 1e7)
        return FF_BAD_ENTITY;
    double cx, cy, r;
    if (!ToInches(*image, arc->centerX, arc->centerY, cx, cy) || !LengthInches(*image, arc->radius, r))
        return FF_BAD_ENTITY;
    // Five coordinates: centre in inches, radius in inches, and each angle as given divided by 10.
    return AddPrimitive(*image, PrimitiveKind::Arc, arc->attributes, {cx, cy, r, arc->startAngle / 10, arc->endAngle / 10},
                        0, false);
}

// Adds a single-line text from a fixed record, converted from the ANSI code page into a text item
// with a width item and a characters item.
int InsertText(DuiWord imageWord, const DwfTextRecord* record)
{
    DriverImage* image = FindImage(imageWord);
    if (!image || image->image.raster || !record)
        return FF_BAD_ENTITY;
    size_t characters = strnlen(record->text, sizeof record->text);
    // The text must end within its field, and length may not pass its end.
    if (characters == sizeof record->text || record->length < 0 || size_t(record->length) > characters ||
        !Finite({record->height, record->width, record->angle}) || std::fabs(record->angle) > 1e7)
        return FF_BAD_ENTITY;
    TextItem item;
    double width;
    if (!ToInches(*image, record->x, record->y, item.x, item.y) || !LengthInches(*image, record->height, item.height) ||
        !LengthInches(*image, std::fabs(record->width), width))
        return FF_BAD_ENTITY;
    // An empty text passes the checks but adds nothing.
    if (record->length == 0)
        return FF_OK;
    item.angle = record->angle;
    item.text.resize(size_t(record->length));
    // The converted count can differ from the byte count for multibyte text; a failed conversion
    // returns 0 and leaves the text empty.
    int count = MultiByteToWideChar(CP_ACP, 0, record->text, record->length, item.text.data(),
                                    record->length);
    item.text.resize(size_t(std::max(count, 0)));
    // The record's width spans the whole text: the font's width is its average.
    CItemWriter(item.items, 2, 16).Put(8, width * kResolutionDoc / double(item.text.size() ? item.text.size() : 1));
    // Laid out as the kind-9 item of AddTextItem.
    size_t size = (12 + 2 * item.text.size() + 3) / 4 * 4;
    CItemWriter text(item.items, 9, size);
    text.Put(8, int32_t(item.text.size()));
    text.Raw(12, item.text.data(), 2 * item.text.size());
    // Two items written by hand: the width and the characters.
    item.itemCount = 2;
    return AddText(*image, std::move(item), record->attributes);
}

// Starts a text built by later item calls; returns its DuiText handle, or 0 when refused.
int StartText(DuiWord imageWord, DuiWord pointWord, DuiWord angleWord, DuiWord faceWord, double height,
              DuiWord boxWord, DuiWord attributesWord, DuiWord characterSet, DuiWord vertical, DuiWord horizontal,
              DuiWord rightToLeft)
{
    DriverImage* image = FindImage(imageWord);
    Connection* connection = image ? ConnectionOf(*image) : nullptr;
    const auto* point = PointerOfWord<const double>(pointWord);
    const auto* attributes = PointerOfWord<const DwfAttributes>(attributesWord);
    std::string face;
    // Each connection keeps at most 1024 open texts; box is only required to be non-zero.
    if (!connection || image->image.raster || !point || !attributes || !boxWord ||
        !ReadString(PointerOfWord<const char>(faceWord), face, 256) || connection->texts.size() >= 1024)
        return 0;
    float angle;
    // The angle arrives as the bit pattern of a float in the word's low 32 bits.
    uint32_t bits = uint32_t(uint64_t(angleWord));
    std::memcpy(&angle, &bits, sizeof angle);
    auto text = std::make_unique<TrueTypeText>();
    text->image = image;
    text->attributes = *attributes;
    TextItem& item = text->item;
    if (!std::isfinite(angle) || !ToInches(*image, point[0], point[1], item.x, item.y) ||
        !LengthInches(*image, height, item.height))
        return 0;
    item.angle = angle;
    item.face = face.substr(0, 31);
    // A character set outside 0..16 becomes 3.
    item.characterSet = characterSet >= 0 && characterSet <= 16 ? int(characterSet) : 3;
    item.vertical = int(vertical);
    item.horizontal = int(horizontal);
    item.rightToLeft = rightToLeft != 0;
    // The text is owned by its connection and lives until freed or the connection ends.
    text->handle = NewObjectHandle(HandleKind::DuiText, text.get());
    VuiHandle handle = text->handle;
    connection->texts.emplace(handle, std::move(text));
    return handle;
}

// The item is passed by value into AddText, so a copy is stored and the same text may be inserted
// again until freed.
int InsertTrueTypeText(DuiWord imageWord, DuiWord textWord)
{
    DriverImage* image = FindImage(imageWord);
    TrueTypeText* text = image ? FindText(*image, textWord) : nullptr;
    // A text with a refused item, or with none yet, is not inserted.
    if (!text || text->broken || text->item.itemCount == 0)
        return FF_BAD_ENTITY;
    return AddText(*image, text->item, text->attributes);
}

// Frees one text of the image's connection; the handle goes first, then the erase destroys the
// text.
int FreeTrueTypeText(DuiWord imageWord, DuiWord textWord)
{
    DriverImage* image = FindImage(imageWord);
    TrueTypeText* text = image ? FindText(*image, textWord) : nullptr;
    Connection* connection = image ? ConnectionOf(*image) : nullptr;
    if (!text || !connection)
        return FF_BAD_ENTITY;
    VuiHandle handle = text->handle;
    DropHandle(handle);
    connection->texts.erase(handle);
    return FF_OK;
}

// Whether the two files hold the same bytes; false when either cannot be read.
bool SameBytes(const std::string& first, const std::string& second)
{
    // Compares the files 64 KiB at a time; a file that cannot be opened ends the loop at once and
    // fails the eof test.
    std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
    std::vector<char> x(1 << 16), y(x.size());
    while (a && b)
    {
        a.read(x.data(), std::streamsize(x.size()));
        b.read(y.data(), std::streamsize(y.size()));
        if (a.gcount() != b.gcount() || !std::equal(x.begin(), x.begin() + a.gcount(), y.begin()))
            return false;
    }
    // True only when both streams end after equal contents.
    return a.eof() && b.eof();
}

// The overlay an image let go kept at the place in its list the reference
// takes, when the reference is still that overlay: placed alike, and of the
// same file or, for a raster the driver wrote out again (written), of the
// same bytes as the file the storage object was handed. Null when the image
// was not let go, or the overlay is gone or changed: then the file is
// handed over as the first time.
const OverlayReference* KeptOverlay(const DriverImage& image, const OverlayReference& overlay, bool written)
{
    // The position this overlay will take in the new list, compared with the kept overlay at the
    // same position.
    const size_t index = image.image.overlays.size();
    // Nothing to reuse when the image was not let go, the kept list is shorter, or no storage
    // exists.
    if (!image.load || !image.load->kept || index >= image.load->kept->size() || !Storage())
        return nullptr;
    const OverlayReference& kept = (*image.load->kept)[index];
    // An id of 0 means the storage object never took the kept file; any change of placement or
    // values also means a fresh handover.
    if (kept.id == 0 ||
        std::tie(kept.x0, kept.y0, kept.x1, kept.y1, kept.turns, kept.value1, kept.value2) !=
            std::tie(overlay.x0, overlay.y0, overlay.x1, overlay.y1, overlay.turns, overlay.value1, overlay.value2))
        return nullptr;
    // A rewritten raster is matched by its contents, since its file may differ; other references
    // are matched by path.
    return (written ? SameBytes(kept.file, overlay.file) : kept.file == overlay.file) ? &kept : nullptr;
}

// Places an external file as an overlay primitive, or in storage mode passes it to the storage
// object; holds a temporary file until something takes it.
int InsertReference(DuiWord imageWord, DuiWord kernelWord, const DwfFileReference* reference, DuiWord flag)
{
    DriverImage* image = FindImage(imageWord);
    std::string path;
    // The kernel word must be the connection that made this image.
    if (!image || image->connection != HandleOfWord(kernelWord) || image->image.raster || !reference ||
        !ReadString(reference->path, path, sizeof reference->path) || path.empty())
        return FF_BAD_ENTITY;
    // A temporary file handed over and placed again in this load: the first
    // placement holds it (and may have let the driver's copy go for the
    // storage object's).
    const auto placed = flag != 0 ? image->overlayOfFile.find(path) : image->overlayOfFile.end();
    // A non-zero flag marks a file handed over; only then is an earlier placement of the same path
    // looked up.
    const bool again = placed != image->overlayOfFile.end();
    // Embedded rasters are written to temporary files that nobody else
    // removes: the kernel holds such a file until it hands it on, and one it
    // refuses, or that nobody could read, goes at once.
    TemporaryFile owned(!again && flag != 0 && IsTemporaryFile(path) ? path : std::string());
    // Remembered now, because the handover below may release owned.
    const bool handedOver = owned.Held();
    OverlayReference overlay;
    // Both corners are converted to inches and must lie within the kernel's coordinates.
    if (!ToInches(*image, reference->x0, reference->y0, overlay.x0, overlay.y0) ||
        !ToInches(*image, reference->x1, reference->y1, overlay.x1, overlay.y1))
        return FF_BAD_ENTITY;
    if (image->storage)
    {
        // An overlay image's driver: the file goes to the storage object with its flag.
        if (StorageOn() && Storage() == image->storageObject)
        {
            CCallbackScope scope(nullptr);
            // A non-zero return means the storage object took the file, so the kernel releases its
            // hold on it.
            if (image->storageObject->AddImage(path.c_str(), owned.Held() ? 1 : 0) != 0)
                owned.Release();
        }
        return FF_OK;
    }
    // Overlays are capped at the same count as primitives per image.
    if (image->image.overlays.size() >= size_t(kDriverPrimitives))
        return FF_OUT_OF_CACHE;
    overlay.file = path;
    overlay.turns = 0;
    overlay.value1 = reference->flag1;
    overlay.value2 = reference->flag2;
    overlay.resolved = true;
    // A later placement shares the first placement's file and storage identifier, so the storage
    // object reads the file once.
    if (again)
    {
        const OverlayReference& first = image->image.overlays[placed->second];
        overlay.file = first.file;
        overlay.id = first.id;
    }
    else if (const OverlayReference* kept = KeptOverlay(*image, overlay, owned.Held()))
    {
        // The storage object has the file: the driver's new copy goes.
        overlay.file = kept->file;
        overlay.id = kept->id;
    }
    else
    {
        // The file goes to the storage object now when one exists; a non-zero id means it took the
        // file.
        if (CVuiStorage* storage = Storage())
        {
            CCallbackScope scope(nullptr);
            overlay.id = storage->AddImage(path.c_str(), owned.Held() ? 1 : 0);
            if (overlay.id != 0)
                owned.Release();
        }
        // The overlay takes whatever hold on the file is left, so the file lives as long as this
        // overlay.
        overlay.owned = std::move(owned);
    }
    image->image.overlays.push_back(std::move(overlay));
    int status = AddPrimitive(*image, PrimitiveKind::Overlay, reference->attributes, {},
                              uint32_t(image->image.overlays.size() - 1), false);
    // A refused primitive removes the overlay too, and with it any file it held.
    if (status != FF_OK)
        image->image.overlays.pop_back();
    else if (handedOver)
        image->overlayOfFile.emplace(path, image->image.overlays.size() - 1);
    return status;
}

// Looks up a key in the driver's ini; returns 1 and copies the value into value, or 0 when the
// connection, strings, ini or key are missing.
int GetConfigParam(DuiWord kernelWord, const char* section, const char* key, char* value)
{
    Connection* connection = FindConnection(kernelWord);
    std::string s, k;
    if (!connection || !value || !ReadString(section, s, VUI_PATH_SIZE) || !ReadString(key, k, VUI_PATH_SIZE))
        return 0;
    // Cleared before the ini checks, so past this point a failed lookup leaves an empty string.
    value[0] = '\0';
    // A load's connection reads the kernel's driver ini; a storage connection reads the ini set by
    // SetStorageConfigIni.
    const std::string& ini = connection->load ? connection->load->kernel->driverIni : StorageConfigIni();
    if (ini.empty() || s.empty() || k.empty())
        return 0;
    // A default no ini line can hold tells a missing key from an empty one.
    static const char kMissing[] = "\x01";
    char buffer[VUI_PATH_SIZE] = {};
    // Values longer than the buffer are cut to VUI_PATH_SIZE - 1 characters.
    GetPrivateProfileStringA(s.c_str(), k.c_str(), kMissing, buffer, sizeof buffer, ini.c_str());
    if (std::strcmp(buffer, kMissing) == 0)
        return 0;
    // Copies at most VUI_PATH_SIZE bytes, the terminator included.
    std::memcpy(value, buffer, std::strlen(buffer) + 1);
    return 1;
}

} // namespace

extern "C" {

// Turning recording on clears earlier entries and views; turning it off keeps them for reading.
void StandInDuiRecordCalls(int on)
{
    DuiLog& log = TheDuiLog();
    log.recording = on != 0;
    if (on)
    {
        log.calls.clear();
        log.views.clear();
    }
}

// Counts the entries recorded since recording was last turned on.
int StandInDuiCallCount(void)
{
    return int(TheDuiLog().calls.size());
}

// Returns a view of one recorded call, or null for an index out of range; its pointers point into
// the log's own entry.
const StandInDuiCall* StandInDuiGetCall(int index)
{
    DuiLog& log = TheDuiLog();
    if (index < 0 || size_t(index) >= log.calls.size())
        return nullptr;
    // Views are made only when asked for, one slot per entry.
    log.views.resize(log.calls.size());
    const LoggedCall& call = log.calls[size_t(index)];
    StandInDuiCall& view = log.views[size_t(index)];
    view.name = call.name.c_str();
    view.valueCount = int(call.values.size());
    view.values = call.values.data();
    view.result = call.result;
    view.recordSize = int(call.record.size());
    view.record = call.record.data();
    return &view;
}

// Replaces the whole set of refuse bits; 0 refuses nothing.
void StandInDuiRefuse(int what)
{
    TheDuiLog().refuse = what;
}

// A value of 0 or less goes back to kDriverPrimitives.
void StandInDuiSetPrimitiveLimit(int primitives)
{
    TheDuiLog().primitiveLimit = primitives;
}

// Opens a connection: in storage mode while storage is on, otherwise for the load named by the
// token; returns its handle, or 0 when the token names no live load.
int32_t dui_init(DuiWord token)
{
    CDuiCall call("dui_init", {Word(token)});
    auto connection = std::make_unique<Connection>();
    // The mode is fixed here; in storage mode the token is not looked at.
    if (StorageOn())
    {
        connection->storage = true;
        connection->storageObject = Storage();
        connection->storageId = StorageHandle();
    }
    else
    {
        HandleEntry* load = FindHandle(HandleOfWord(token), HandleKind::DriverLoad);
        if (!load)
            return call.Return(0);
        connection->load = static_cast<DriverLoad*>(load->object);
    }
    connection->handle = NewObjectHandle(HandleKind::DuiKernel, connection.get());
    VuiHandle handle = connection->handle;
    Connections().emplace(handle, std::move(connection));
    return call.Return(handle);
}

// Ends the connection; its staged image stays with the load but can no longer be reached by its
// handle.
int32_t dui_exit(DuiWord kernel)
{
    CDuiCall call("dui_exit", {Word(kernel)});
    Connection* connection = FindConnection(kernel);
    if (!connection)
        return call.Return(FF_BAD_ENTITY);
    EndConnection(connection->handle);
    return call.Return(FF_OK);
}

// Only checks the connection; the value is recorded but changes nothing.
int32_t dui_updateContext(DuiWord kernel, DuiWord value)
{
    CDuiCall call("dui_updateContext", {Word(kernel), Word(value)});
    return call.Return(FindConnection(kernel) ? FF_OK : FF_BAD_ENTITY);
}

// The scale, in (0, 1e9], applies to styles resolved after this call; a new scale makes new
// document styles.
int32_t dui_setLineStyleScale(DuiWord imageWord, double scale)
{
    CDuiCall call("dui_setLineStyleScale", {Word(imageWord), Real(scale)});
    DriverImage* image = FindImage(imageWord);
    if (!image || !std::isfinite(scale) || scale <= 0 || scale > 1e9)
        return call.Return(FF_BAD_ENTITY);
    image->styleScale = scale;
    return call.Return(FF_OK);
}

// Sets the unit read by DocumentStyle for styles resolved after this call.
int32_t dui_setLineStyleType(DuiWord imageWord, DuiWord type)
{
    CDuiCall call("dui_setLineStyleType", {Word(imageWord), Word(type)});
    DriverImage* image = FindImage(imageWord);
    if (!image || type < INT32_MIN || type > INT32_MAX)
        return call.Return(FF_BAD_ENTITY);
    image->styleUnit = int(type);
    return call.Return(FF_OK);
}

// Sets the generator read by DocumentStyle; any int32 value is accepted.
int32_t dui_setLineStyleJustificationType(DuiWord imageWord, DuiWord justification)
{
    CDuiCall call("dui_setLineStyleJustificationType", {Word(imageWord), Word(justification)});
    DriverImage* image = FindImage(imageWord);
    if (!image || justification < INT32_MIN || justification > INT32_MAX)
        return call.Return(FF_BAD_ENTITY);
    image->styleGenerator = int(justification);
    return call.Return(FF_OK);
}

// The header is recorded before CreateImage reads it.
int32_t dui_createImage(DuiWord kernel, DuiWord header)
{
    CDuiCall call("dui_createImage", {Word(kernel), Word(header)});
    call.Copy(PointerOfWord<const void>(header), sizeof(FFImageHeader));
    return call.Return(CreateImage(kernel, PointerOfWord<const FFImageHeader>(header)));
}

// Marks the image closed: its content stays staged for the commit, but every later insert on it is
// refused.
int32_t dui_closeImage(DuiWord imageWord)
{
    CDuiCall call("dui_closeImage", {Word(imageWord)});
    DriverImage* image = FindImage(imageWord);
    if (!image)
        return call.Return(FF_BAD_ENTITY);
    image->closed = true;
    return call.Return(FF_OK);
}

// Only checks the connection; nothing else changes.
int32_t dui_beginLoad(DuiWord kernel)
{
    CDuiCall call("dui_beginLoad", {Word(kernel)});
    return call.Return(FindConnection(kernel) ? FF_OK : FF_BAD_ENTITY);
}

// Only checks the connection; the image is committed by the load, not here.
int32_t dui_endLoad(DuiWord kernel)
{
    CDuiCall call("dui_endLoad", {Word(kernel)});
    return call.Return(FindConnection(kernel) ? FF_OK : FF_BAD_ENTITY);
}

// Resets the driver's header to all zero values, so slots it does not fill mean none given.
int32_t dui_initImageInfo(DuiWord header)
{
    CDuiCall call("dui_initImageInfo", {Word(header)});
    auto* record = PointerOfWord<FFImageHeader>(header);
    if (!record)
        return call.Return(FF_BAD_ENTITY);
    *record = FFImageHeader{};
    return call.Return(FF_OK);
}

// The row bytes are recorded only for a length the kernel would accept.
int32_t dui_insertScanline(DuiWord image, DuiWord bytes, DuiWord length)
{
    CDuiCall call("dui_insertScanline", {Word(image), Word(bytes), Word(length)});
    if (length > 0 && length <= kDriverScanlineBytes)
        call.Copy(PointerOfWord<const void>(bytes), size_t(length));
    return call.Return(InsertScanline(image, bytes, length));
}

// The layer record is copied whole, whatever its name holds.
int32_t dui_registerLayer(DuiWord image, DuiWord layer)
{
    CDuiCall call("dui_registerLayer", {Word(image), Word(layer)});
    call.Copy(PointerOfWord<const void>(layer), sizeof(DwfLayerRecord));
    return call.Return(RegisterLayer(image, PointerOfWord<const DwfLayerRecord>(layer)));
}

// Only the fixed record is copied; the elements past it follow only as far as the record's size
// reaches.
int32_t dui_registerLinestyle(DuiWord image, DuiWord style)
{
    CDuiCall call("dui_registerLinestyle", {Word(image), Word(style)});
    call.Copy(PointerOfWord<const void>(style), sizeof(DwfLineStyle));
    return call.Return(RegisterLineStyle(image, PointerOfWord<const DwfLineStyle>(style)));
}

// Passes progress to the host's message slot, clamped to 0..100 with text such as "42%"; storage
// connections have no load, so nothing is sent.
int32_t dui_showPercent(DuiWord kernel, DuiWord percent)
{
    CDuiCall call("dui_showPercent", {Word(kernel), Word(percent)});
    Connection* connection = FindConnection(kernel);
    if (!connection)
        return call.Return(FF_BAD_ENTITY);
    DriverLoad* load = connection->load;
    if (load && load->message)
    {
        VuiKernelMessage message{};
        message.driverRecord = load->record;
        message.kind = VUI_MESSAGE_PROGRESS;
        message.status = FF_OK;
        message.percent = int(std::clamp<DuiWord>(percent, 0, 100));
        std::snprintf(message.text, sizeof message.text, "%d%%", message.percent);
        CCallbackScope scope(nullptr);
        load->message(&message);
    }
    return call.Return(FF_OK);
}

// The record is copied before InsertReference reads it.
int32_t dui_insertExternalFileReference(DuiWord image, DuiWord kernel, DuiWord reference, DuiWord flag)
{
    CDuiCall call("dui_insertExternalFileReference", {Word(image), Word(kernel), Word(reference), Word(flag)});
    call.Copy(PointerOfWord<const void>(reference), sizeof(DwfFileReference));
    return call.Return(InsertReference(image, kernel, PointerOfWord<const DwfFileReference>(reference), flag));
}

// The strings are recorded as addresses only, not their text.
int32_t dui_getConfigParam(DuiWord kernel, const char* section, const char* key, char* value)
{
    CDuiCall call("dui_getConfigParam",
                  {Word(kernel), Word(DuiWord(section)), Word(DuiWord(key)), Word(DuiWord(value))});
    return call.Return(GetConfigParam(kernel, section, key, value));
}

// All eleven arguments are recorded, the height as a real.
int32_t dui_startTruetypeTextEx(DuiWord image, DuiWord point, DuiWord angle, DuiWord face, double height,
                                DuiWord box, DuiWord attributes, DuiWord characterSet, DuiWord vertical,
                                DuiWord horizontal, DuiWord rightToLeft)
{
    CDuiCall call("dui_startTruetypeTextEx",
                  {Word(image), Word(point), Word(angle), Word(face), Real(height), Word(box), Word(attributes),
                   Word(characterSet), Word(vertical), Word(horizontal), Word(rightToLeft)});
    return call.Return(StartText(image, point, angle, face, height, box, attributes, characterSet, vertical,
                                 horizontal, rightToLeft));
}

// Records the call; FreeTrueTypeText does the work.
int32_t dui_freeTruetypeText(DuiWord image, DuiWord text)
{
    CDuiCall call("dui_freeTruetypeText", {Word(image), Word(text)});
    return call.Return(FreeTrueTypeText(image, text));
}

// Returns the text's handle on success and 0 on refusal; any refused item marks the text broken,
// and a broken text refuses every later item.
int32_t dui_addTruetypeTextItem(DuiWord imageWord, DuiWord textWord, DuiWord kind, DuiWord b, DuiWord c, double d,
                                DuiWord e)
{
    CDuiCall call("dui_addTruetypeTextItem", {Word(imageWord), Word(textWord), Word(kind), Word(b), Word(c), Real(d),
                                              Word(e)});
    DriverImage* image = FindImage(imageWord);
    TrueTypeText* text = image ? FindText(*image, textWord) : nullptr;
    if (!text)
        return call.Return(0);
    if (text->broken || !AddTextItem(*text, kind, b, c, d, e))
    {
        text->broken = true;
        return call.Return(0);
    }
    return call.Return(text->handle);
}

// Records the call; InsertTrueTypeText copies the text's item into the image.
int32_t dui_insertTruetypeText(DuiWord image, DuiWord text)
{
    CDuiCall call("dui_insertTruetypeText", {Word(image), Word(text)});
    return call.Return(InsertTrueTypeText(image, text));
}

// The arc record is copied before InsertArc reads it.
int32_t dui_insertArcD(DuiWord image, DuiWord arc)
{
    CDuiCall call("dui_insertArcD", {Word(image), Word(arc)});
    call.Copy(PointerOfWord<const void>(arc), sizeof(DwfArcRecord));
    return call.Return(InsertArc(image, PointerOfWord<const DwfArcRecord>(arc)));
}

// The record and its points are recorded before conversion.
int32_t dui_insertPlineD(DuiWord image, DuiWord poly)
{
    CDuiCall call("dui_insertPlineD", {Word(image), Word(poly)});
    call.CopyPoly(PointerOfWord<const DwfPolyRecord>(poly));
    return call.Return(InsertPoly(image, poly, false));
}

// As dui_insertPlineD, but the points make a filled strip of at least 3 points.
int32_t dui_insertTriStripD(DuiWord image, DuiWord poly)
{
    CDuiCall call("dui_insertTriStripD", {Word(image), Word(poly)});
    call.CopyPoly(PointerOfWord<const DwfPolyRecord>(poly));
    return call.Return(InsertPoly(image, poly, true));
}

// The fixed text record is copied before InsertText reads it.
int32_t dui_insertTextD(DuiWord image, DuiWord text)
{
    CDuiCall call("dui_insertTextD", {Word(image), Word(text)});
    call.Copy(PointerOfWord<const void>(text), sizeof(DwfTextRecord));
    return call.Return(InsertText(image, PointerOfWord<const DwfTextRecord>(text)));
}

// The calls the kernel does not serve: unsupported, nothing changes.
#define KEPLAN_DUI_UNSERVED_1(name)                                                                                    \
    int32_t name(DuiWord handle)                                                                                       \
    {                                                                                                                  \
        return CDuiCall(#name, {Word(handle)}).Return(FF_UNSUPPORTED);                                                 \
    }
// Each of these macros defines an extern "C" function of that arity that records its call and
// returns FF_UNSUPPORTED without changing anything.
#define KEPLAN_DUI_UNSERVED_2(name)                                                                                    \
    int32_t name(DuiWord handle, DuiWord value)                                                                        \
    {                                                                                                                  \
        return CDuiCall(#name, {Word(handle), Word(value)}).Return(FF_UNSUPPORTED);                                    \
    }
#define KEPLAN_DUI_UNSERVED_3(name)                                                                                    \
    int32_t name(DuiWord handle, DuiWord a, DuiWord b)                                                                 \
    {                                                                                                                  \
        return CDuiCall(#name, {Word(handle), Word(a), Word(b)}).Return(FF_UNSUPPORTED);                               \
    }
#define KEPLAN_DUI_UNSERVED_4(name)                                                                                    \
    int32_t name(DuiWord handle, DuiWord a, DuiWord b, DuiWord c)                                                      \
    {                                                                                                                  \
        return CDuiCall(#name, {Word(handle), Word(a), Word(b), Word(c)}).Return(FF_UNSUPPORTED);                      \
    }

// Each line below defines one refused call, the number giving its count of word arguments.
KEPLAN_DUI_UNSERVED_2(dui_getOutputLimits)
KEPLAN_DUI_UNSERVED_1(dui_dontTransform)
KEPLAN_DUI_UNSERVED_2(dui_validLineStyle)
KEPLAN_DUI_UNSERVED_2(dui_validLayerHandle)
KEPLAN_DUI_UNSERVED_2(dui_endLoadAttrib)
KEPLAN_DUI_UNSERVED_3(dui_insertHyperlink)
KEPLAN_DUI_UNSERVED_2(dui_setEndCapStyle)
KEPLAN_DUI_UNSERVED_2(dui_insertEndCapStyle)

KEPLAN_DUI_UNSERVED_2(dui_insertLineL)
KEPLAN_DUI_UNSERVED_2(dui_insertCircL)
KEPLAN_DUI_UNSERVED_2(dui_insertFCircL)
KEPLAN_DUI_UNSERVED_2(dui_insertArcL)
KEPLAN_DUI_UNSERVED_2(dui_insertEllipseL)
KEPLAN_DUI_UNSERVED_2(dui_insertFEllipseL)
KEPLAN_DUI_UNSERVED_2(dui_insertEllipArcL)
KEPLAN_DUI_UNSERVED_2(dui_insertCEllipArcL)
KEPLAN_DUI_UNSERVED_2(dui_insertFEllipArcL)
KEPLAN_DUI_UNSERVED_2(dui_insertPlineL)
KEPLAN_DUI_UNSERVED_2(dui_insertTriStripL)
KEPLAN_DUI_UNSERVED_2(dui_insertDjplL)
KEPLAN_DUI_UNSERVED_2(dui_insertPgonL)
KEPLAN_DUI_UNSERVED_2(dui_insertPgonHideL)
KEPLAN_DUI_UNSERVED_2(dui_insertPgonHighlightL)
KEPLAN_DUI_UNSERVED_2(dui_insertTextL)
KEPLAN_DUI_UNSERVED_2(dui_insertRectL)
KEPLAN_DUI_UNSERVED_2(dui_insertFRectL)
KEPLAN_DUI_UNSERVED_2(dui_insertGrpBL)
KEPLAN_DUI_UNSERVED_2(dui_insertGrpEL)
KEPLAN_DUI_UNSERVED_2(dui_insertDescL)
KEPLAN_DUI_UNSERVED_2(dui_insertBlobL)
KEPLAN_DUI_UNSERVED_2(dui_insertArticleL)
KEPLAN_DUI_UNSERVED_2(dui_insertBookmarkL)
KEPLAN_DUI_UNSERVED_4(dui_insertGrpAttribBL)
KEPLAN_DUI_UNSERVED_3(dui_insertGrpAttribEL)
KEPLAN_DUI_UNSERVED_4(dui_insertAttribL)

KEPLAN_DUI_UNSERVED_2(dui_insertLineD)
KEPLAN_DUI_UNSERVED_2(dui_insertCircD)
KEPLAN_DUI_UNSERVED_2(dui_insertFCircD)
KEPLAN_DUI_UNSERVED_2(dui_insertEllipseD)
KEPLAN_DUI_UNSERVED_2(dui_insertFEllipseD)
KEPLAN_DUI_UNSERVED_2(dui_insertEllipArcD)
KEPLAN_DUI_UNSERVED_2(dui_insertCEllipArcD)
KEPLAN_DUI_UNSERVED_2(dui_insertFEllipArcD)
KEPLAN_DUI_UNSERVED_2(dui_insertDjplD)
KEPLAN_DUI_UNSERVED_2(dui_insertPgonD)
KEPLAN_DUI_UNSERVED_2(dui_insertPgonHideD)
KEPLAN_DUI_UNSERVED_2(dui_insertPgonHighlightD)
KEPLAN_DUI_UNSERVED_2(dui_insertRectD)
KEPLAN_DUI_UNSERVED_2(dui_insertFRectD)
KEPLAN_DUI_UNSERVED_2(dui_insertGrpBD)
KEPLAN_DUI_UNSERVED_2(dui_insertGrpED)
KEPLAN_DUI_UNSERVED_2(dui_insertDescD)
KEPLAN_DUI_UNSERVED_2(dui_insertBlobD)
KEPLAN_DUI_UNSERVED_2(dui_insertArticleD)
KEPLAN_DUI_UNSERVED_2(dui_insertBookmarkD)
KEPLAN_DUI_UNSERVED_4(dui_insertGrpAttribBD)
KEPLAN_DUI_UNSERVED_3(dui_insertGrpAttribED)
KEPLAN_DUI_UNSERVED_4(dui_insertAttribD)
KEPLAN_DUI_UNSERVED_2(dui_insertClippingRegionD)

int32_t dui_beginLoadAttrib(DuiWord handle, DuiWord value, const char* text)
{
    // The text argument is recorded as an address only.
    return CDuiCall("dui_beginLoadAttrib", {Word(handle), Word(value), Word(DuiWord(text))}).Return(FF_UNSUPPORTED);
}

// Refused like the calls above; the message text is not read.
int32_t dui_setExtraMessage(DuiWord handle, const char* text)
{
    return CDuiCall("dui_setExtraMessage", {Word(handle), Word(DuiWord(text))}).Return(FF_UNSUPPORTED);
}

// The five buffers are recorded as addresses and never written.
int32_t dui_getSupportFile(DuiWord handle, char* text1, char* text2, char* text3, char* text4, char* text5)
{
    return CDuiCall("dui_getSupportFile", {Word(handle), Word(DuiWord(text1)), Word(DuiWord(text2)),
                                           Word(DuiWord(text3)), Word(DuiWord(text4)), Word(DuiWord(text5))})
        .Return(FF_UNSUPPORTED);
}

} // extern "C"
