#pragma once

// The DWF driver's state for one document, its tables, the coordinate
// mapping, the wrappers over the kernel's driver user interface and the
// toolkit callbacks of both passes.

#include "crvdim.h"
#include "crvdrv.h"
#include "whip_toolkit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct FsmFile;

namespace dwf
{

constexpr int kLayerSlots = 512;
constexpr int kLineStyleCount = 17;
constexpr int kProgressStep = 1000;
// Points of one polyline or strip the kernel takes.
constexpr int kKernelMaxPoints = 200000;

// Toolkit results the callbacks answer with beyond those of whip_toolkit.h.
constexpr WT_Result kStopAfterRefusal = WT_Result_User_Requested_Abort;

struct LineStyleSlot
{
    int32_t index;
    int32_t handle;
};

// Coordinates spanning more than this are scaled into it.
constexpr double kMaxSpan = 1e9;

inline int32_t Clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The embedded rasters a sheet may hold, each written to a file of its
// own; past them the sheet is taken for a damaged one.
constexpr size_t kSheetRasterFiles = 1000;

// An embedded raster written out: its file, and its bytes when they are few.
struct CWrittenRaster
{
    std::string path;
    size_t size = 0;
    std::vector<uint8_t> bytes; // empty past kKeptRasterBytes
};
constexpr size_t kKeptRasterBytes = 64 << 10;

// An embedded raster's file, written as its data is read: the hash of its
// extension and of the bytes so far, and how many. Removed unless the image
// comes to its action whole.
struct CStreamedRaster
{
    FILE* file = nullptr;
    std::string path;
    uint64_t hash = 0;
    size_t size = 0;
    bool failed = false;
};

// A kernel insert taking the image and the record, called directly.
using DuiInsertFunction = int32_t (*)(DuiWord, DuiWord);

class CDwfDriverState
{
public:
    CDwfDriverState();
    ~CDwfDriverState();
    CDwfDriverState(const CDwfDriverState&) = delete;
    CDwfDriverState& operator=(const CDwfDriverState&) = delete;

    // One pass over the file: the toolkit's file object made, its callbacks
    // installed and opened; the status when it cannot be.
    void InstallCallbacks(WT_File& file);

    int32_t MapX(int32_t x) const;
    int32_t MapY(int32_t y) const;
    void MapPoint(int32_t x, int32_t y, int32_t& outX, int32_t& outY) const;
    // Inline: it runs for every point.
    void MapPointD(int32_t x, int32_t y, double& outX, double& outY) const
    {
        outX = double(int64_t(x) + m_offsetX);
        outY = double(int64_t(y) + m_offsetY);
        if (m_scaled)
        {
            outX /= m_divisor;
            outY /= m_divisor;
        }
    }
    int32_t MapLength(double v) const;
    // A length as the doubles of MapPointD take it.
    double MapLengthD(double v) const;
    // Inline: the pre-scan runs it for every point.
    void GrowExtents(int64_t x, int64_t y)
    {
        if (m_maxX != INT32_MIN && std::llabs(int64_t(m_maxX) - x) > int64_t(kMaxSpan))
            return;
        if (m_maxY != INT32_MIN && std::llabs(int64_t(m_maxY) - y) > int64_t(kMaxSpan))
            return;
        int32_t cx = Clamp32(x), cy = Clamp32(y);
        m_minX = std::min(m_minX, cx);
        m_maxX = std::max(m_maxX, cx);
        m_minY = std::min(m_minY, cy);
        m_maxY = std::max(m_maxY, cy);
    }

    // The attributes of a primitive drawn with the rendition.
    // Inline: the load pass takes them for nearly every object it sends.
    DwfAttributes PrimitiveAttributes(const WT_Rendition& rendition) const
    {
        DwfAttributes attributes = m_current;
        attributes.color = rendition.color().index();
        int pattern = m_linePattern >= 0 && m_linePattern < kLineStyleCount ? m_linePattern : 0;
        attributes.lineStyle = m_lineStyles[pattern].handle;
        attributes.weight = Weight(rendition);
        return attributes;
    }
    // The rendition's line weight, cut when it is out of scale with the image.
    double Weight(const WT_Rendition& rendition) const;

    DuiWord m_kernel = 0;
    DuiWord m_image = 0;
    int32_t m_layerHandles[kLayerSlots] = {};
    DwfAttributes m_current{0, 1, -1, 0, 0.0};
    int32_t* m_fileColors = nullptr;
    int32_t m_fileColorCount = 0;
    int m_status = FF_OK;
    // Why the stream's file did not open (errno), for the status told.
    int m_openError = 0;
    char m_path[256] = {};
    // The file m_path names, open since the driver was handed the name: on
    // a read after the first, the file the kernel holds for the document,
    // whatever took the name's place since. Every pass reads it from here.
    FsmFile* m_source = nullptr;
    WT_File* m_file = nullptr;
    bool m_preScan = false;
    int32_t m_minX = INT32_MAX;
    int32_t m_minY = INT32_MAX;
    int32_t m_maxX = INT32_MIN;
    int32_t m_maxY = INT32_MIN;
    double m_divisor = 1.0;
    int32_t m_offsetX = 0;
    int32_t m_offsetY = 0;
    bool m_scaled = false;
    int m_processed = 0;
    int m_total = 0;
    bool m_extentsFromView = false;
    bool m_ownColorMap = false;
    bool m_useTrueType = true;
    int32_t m_headerColorCount = 0;
    const int32_t* m_headerColors = nullptr;
    int m_linePattern = 0;
    bool m_cdl = false;
    LineStyleSlot m_lineStyles[kLineStyleCount] = {};

    // The sheet this state loads: a page of the document, by index.
    int m_sheet = 0;
    // The package's W2D entries in plot order, read once; empty for a stream.
    bool m_sheetsRead = false;
    std::vector<std::string> m_sheetEntries;
    // Why the file did not open to list them, FF_OK when it did.
    int m_sheetsStatus = FF_OK;
    // The package, read once for the sheet list and both passes.
    std::shared_ptr<CDwfPackage> m_package;
    // The embedded rasters the load pass wrote, by the hash of their
    // extension and bytes: a raster met again names the same file.
    std::unordered_multimap<uint64_t, CWrittenRaster> m_writtenRasters;
    // The raster being written as its data is read.
    CStreamedRaster m_streamedRaster;
    // What the pre-scan handed out, for the load pass.
    std::shared_ptr<CW2dKeptPass> m_kept;
    // A stream the sheet list opened, left open for the pre-scan, which
    // reads it from there instead of opening the file again.
    std::unique_ptr<WT_File> m_openedStream;
    // The weight beyond which a line is out of scale, for the extents it was worked out for.
    mutable double m_weightLimit = 0;
    mutable int32_t m_weightLimitOf[4] = {};
    mutable bool m_weightLimitKnown = false;
    // What the load will send, counted by the pre-scan so that the kernel
    // makes room once.
    int64_t m_coordinatesToSend = 0;
    int64_t m_primitivesToSend = 0;
    // The mapped points of the polyline or strip being sent, kept between objects.
    std::vector<double> m_mapped;
    // The kernel's inserts of polylines and strips, looked up once for the
    // load pass: they are called for nearly every object it sends.
    DuiInsertFunction m_insertPline = nullptr;
    DuiInsertFunction m_insertStrip = nullptr;
};

// The state a pass's file was set up with; inline, as every action asks for it.
inline CDwfDriverState& StateOf(WT_File& file)
{
    return *static_cast<CDwfDriverState*>(file.user_data());
}

// ---- Tables ----
extern const DwfLineStyle kLineStyles[kLineStyleCount];
extern const int32_t kNewerColors[256 * 3];
extern const int32_t kOlderColors[256 * 3];
// The capability table: 49, then 36 rows of 17 flags.
struct Capabilities
{
    int32_t count;
    uint8_t flags[36 * 17];
};
extern const Capabilities kCapabilities;

// ---- The kernel's driver user interface ----
bool SelectDuiVersion();
DuiWord DuiInit(DuiWord kernelArgument);
void DuiExit(DuiWord kernel);
void DuiUpdateContext(DuiWord kernel, DuiWord value);
void DuiSetLineStyleScale(DuiWord image, double scale);
void DuiSetLineStyleType(DuiWord image, DuiWord value);
void DuiSetLineStyleJustificationType(DuiWord image, DuiWord value);
DuiWord DuiCreateImage(DuiWord kernel, FFImageHeader* header);
void DuiCloseImage(DuiWord image);
void DuiBeginLoad(DuiWord kernel);
void DuiEndLoad(DuiWord kernel);
void DuiInitImageInfo(FFImageHeader* header);
int32_t DuiRegisterLayer(DuiWord image, const DwfLayerRecord* layer);
int32_t DuiRegisterLinestyle(DuiWord image, const DwfLineStyle* style);
int DuiShowPercent(DuiWord kernel, int percent);
// The value into a buffer of 260 bytes; false when the kernel has none.
bool DuiGetConfigParam(DuiWord kernel, const char* section, const char* key, char* value);
void DuiInsertExternalFileReference(DuiWord image, DuiWord kernel, DwfFileReference* reference);
int DuiInsertArcD(DuiWord image, const DwfArcRecord* arc);
int DuiInsertPlineD(DuiWord image, const DwfPolyRecord* poly);
// The kernel's function of an insert as the interface manager would call it;
// null when the manager would not call it.
DuiInsertFunction DuiInsertFunctionOf(DUIFunctionTypes id);
int DuiInsertTriStripD(DuiWord image, const DwfPolyRecord* poly);
int DuiInsertTextD(DuiWord image, const DwfTextRecord* text);
DuiWord DuiStartTruetypeText(DuiWord image, const double* point, float angle, const char* face, double height,
                             const double* box, const DwfAttributes* attributes);
DuiWord DuiAddTruetypeTextItem(DuiWord image, DuiWord text, int kind, DuiWord b, DuiWord c, double d,
                               DuiWord e);
void DuiInsertTruetypeText(DuiWord image, DuiWord text);
void DuiFreeTruetypeText(DuiWord image, DuiWord text);

// ---- Toolkit callbacks ----
WT_Result OnStreamOpen(WT_File& file);
WT_Result OnStreamClose(WT_File& file);
WT_Result OnStreamRead(WT_File& file, int desired, int& bytesRead, void* buffer);
WT_Result OnStreamSeek(WT_File& file, int distance, int& amountSeeked);
WT_Result OnColorMap(WT_Color_Map& map, WT_File& file);
WT_Result OnLayer(WT_Layer& layer, WT_File& file);
WT_Result OnOutlineEllipse(WT_Outline_Ellipse& ellipse, WT_File& file);
WT_Result OnPolyline(WT_Polyline& polyline, WT_File& file);
WT_Result OnPolytriangle(WT_Polytriangle& polytriangle, WT_File& file);
WT_Result OnView(WT_View& view, WT_File& file);
WT_Result OnUnits(WT_Units& units, WT_File& file);
WT_Result OnLineStyleScale(WT_Line_Style& style, WT_File& file);
WT_Result OnLinePattern(WT_Line_Pattern& pattern, WT_File& file);
WT_Result OnText(WT_Text& text, WT_File& file);
WT_Result OnImage(WT_Image& image, WT_File& file);
WT_Result OnCompressedImage(WT_PNG_Group4_Image& image, WT_File& file);
// Whether an image's data is read: not when the raster readers would refuse
// its size.
bool ImageSizeHeld(long long columns, long long rows, WT_File& file);
// Takes a large PNG's, JPEG's or Group 4 scan's data a piece at a time,
// writing it to the image's file as it comes; the image's action then names
// that file.
bool OnImageData(WT_Image& image, long long size, long long offset, const WT_Byte* piece, size_t count,
                 WT_File& file);
// Closes and removes the file of a raster whose data was not all read.
void DropStreamedRaster(CDwfDriverState& state);

// The font's height on the display, as the kernel will lay the text out.
double GetDisplayFontHeight(const char* face, int pitchAndFamily, int charSet, double height);

} // namespace dwf
