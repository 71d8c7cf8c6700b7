// The DWF format driver: the ff* entry points, the pre-scan that sizes the
// image and the load pass that hands every object to the kernel, the
// coordinate mapping, and the thin wrappers over the kernel's driver user
// interface.

#include "dwf_driver_p.h"

#include "crvfile.h"
#include "standin_whip.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>
#include <unordered_map>

namespace dwf
{

namespace
{

// Loads the kernel by name with the driver and lets it go with the driver.
CDriverInterfaceManager g_dimManager(1);

FFVersionInfo g_version = {"DWF File Format", "", "6.2.11", nullptr};

constexpr uint16_t kImageKind = 0x8002;
constexpr int32_t kImageParam = 1016;
constexpr int kNewerColorRevision = 38;

template <class Record>
Record Call(DUIFunctionTypes id, Record record)
{
    g_dimManager.CallDUI(id, &record);
    return record;
}

int32_t Clamp32(double v)
{
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

bool ConfigTrue(const char* value)
{
    char c = value[0];
    return c == 't' || c == 'T' || c == 'y' || c == 'Y' || c == '1' || strcasecmp(value, "ON") == 0;
}

// A toolkit file object set up for a pass over the named file or sheet,
// with the state attached.
enum class Pass
{
    plain,
    keep,   // what it hands out is kept for the next pass
    replay, // hands out what the last pass kept, when its bytes are the same
};

std::unique_ptr<WT_File> OpenPass(CDwfDriverState& state, const std::string& name, WT_Result& opened,
                                  Pass pass = Pass::plain)
{
    std::unique_ptr<WT_File> file(new (std::nothrow) WT_File);
    if (!file)
        return nullptr;
    file->set_user_data(&state);
    state.InstallCallbacks(*file);
    if (state.m_source)
        StandInWhipReadFrom(*file, state.m_source->handle, state.m_path);
    file->set_filename(name.c_str());
    file->set_file_mode(WT_File::File_Read);
    // A package already read is not read again while its file stays the same.
    if (state.m_package)
        StandInWhipUsePackage(*file, state.m_package);
    if (pass == Pass::keep)
        StandInWhipKeepPass(*file);
    if (pass == Pass::replay && state.m_kept)
        StandInWhipReplayPass(*file, state.m_kept);
    state.m_file = file.get();
    state.m_openError = 0;
    opened = file->open();
    return file;
}

void ClosePass(CDwfDriverState& state, std::unique_ptr<WT_File>& file)
{
    file->close();
    file.reset();
    state.m_file = nullptr;
}

// The status of a pass whose file did not open: the user is told what
// stood in the way, a file that is missing, one that cannot be opened, or
// one that is not a drawing it claims to be.
int OpenStatus(const CDwfDriverState& state, WT_Result opened)
{
    switch (opened)
    {
        case WT_Result_Out_Of_Memory_Error:
            return FF_OUT_OF_MEMORY;
        case WT_Result_File_Open_Error:
            return state.m_openError == ENOENT || state.m_openError == ENOTDIR ? FF_NOT_FOUND
                                                                               : FF_CANNOT_OPEN;
        default:
            return FF_CORRUPT;
    }
}

// The package's sheets, once per state, and the package itself for both
// passes, read once per document while its file stays the same. A file that
// does not open has none here; the pre-scan reports it.
void ReadSheets(CDwfDriverState& state)
{
    if (state.m_sheetsRead)
        return;
    state.m_sheetsRead = true;
    if (const std::shared_ptr<CDwfPackage> kept = StandInWhipKeptPackage();
        kept && (state.m_source ? StandInWhipPackageFits(*kept, state.m_source->handle)
                                : StandInWhipPackageFits(*kept, state.m_path)))
        state.m_package = kept;
    if (state.m_package)
    {
        for (const StandInWhipSheet& sheet : StandInWhipPackageSheets(*state.m_package))
            state.m_sheetEntries.push_back(sheet.entry);
        return;
    }
    // Opened as the pre-scan opens it: a stream is then left open for it.
    WT_Result opened = WT_Result_Success;
    std::unique_ptr<WT_File> file = OpenPass(state, state.m_path, opened, Pass::keep);
    if (!file)
        return;
    if (opened != WT_Result_Success)
        state.m_sheetsStatus = OpenStatus(state, opened);
    const bool package = StandInWhipIsPackage(*file);
    if (package)
        for (const StandInWhipSheet& sheet : StandInWhipSheets(*file))
            state.m_sheetEntries.push_back(sheet.entry);
    state.m_package = StandInWhipOpenedPackage(*file);
    if (state.m_package)
        StandInWhipKeepPackage(state.m_package);
    if (!package && opened == WT_Result_Success)
    {
        state.m_openedStream = std::move(file);
        state.m_file = nullptr;
        return;
    }
    ClosePass(state, file);
}

// What both passes open: the stream, or the package's sheet as
// "package(entry)". FF_BAD_PAGE for a sheet the file does not have; for a
// later sheet of a file that did not open to list its sheets, what stood
// in the way: the file, not the page, is at fault.
int SheetName(CDwfDriverState& state, std::string& name)
{
    ReadSheets(state);
    if (state.m_sheet < 0)
        return FF_BAD_PAGE;
    if (state.m_sheetEntries.empty())
    {
        name = state.m_path;
        if (state.m_sheet == 0)
            return FF_OK;
        return state.m_sheetsStatus != FF_OK ? state.m_sheetsStatus : FF_BAD_PAGE;
    }
    if (size_t(state.m_sheet) >= state.m_sheetEntries.size())
        return FF_BAD_PAGE;
    name = std::string(state.m_path) + "(" + state.m_sheetEntries[size_t(state.m_sheet)] + ")";
    return FF_OK;
}

// The status a pass ended with. It is whole only when the toolkit reached
// (EndOfDWF) without a complaint (a cut stream ends with one), or when a
// callback stopped it with the driver's own status.
int PassStatus(const CDwfDriverState& state, const WT_File& file, WT_Result last)
{
    if (state.m_status != FF_OK)
        return state.m_status;
    if (last == WT_Result_End_Of_File_Error && *StandInWhipMessage(file) == '\0')
        return FF_OK;
    return FF_CORRUPT;
}

} // namespace

// ---- State ----

CDwfDriverState::CDwfDriverState() = default;

CDwfDriverState::~CDwfDriverState()
{
    delete[] m_fileColors;
    fsm_close(m_source);
    DropStreamedRaster(*this);
}

void CDwfDriverState::InstallCallbacks(WT_File& file)
{
    file.set_stream_open_action(&OnStreamOpen);
    file.set_stream_close_action(&OnStreamClose);
    file.set_stream_read_action(&OnStreamRead);
    file.set_stream_seek_action(&OnStreamSeek);
    file.set_color_map_action(&OnColorMap);
    file.set_layer_action(&OnLayer);
    file.set_outline_ellipse_action(&OnOutlineEllipse);
    file.set_polyline_action(&OnPolyline);
    file.set_polytriangle_action(&OnPolytriangle);
    file.set_view_action(&OnView);
    file.set_units_action(&OnUnits);
    file.set_line_style_action(&OnLineStyleScale);
    file.set_line_pattern_action(&OnLinePattern);
    file.set_text_action(&OnText);
    file.set_image_action(&OnImage);
    file.set_png_group4_image_action(&OnCompressedImage);
    file.set_image_size_filter(&ImageSizeHeld);
    file.set_image_data_sink(&OnImageData);
}

// Sums are taken wide: a coordinate far outside the extents must not wrap
// around into them.
void CDwfDriverState::MapPoint(int32_t x, int32_t y, int32_t& outX, int32_t& outY) const
{
    int64_t s = int64_t(x) + m_offsetX;
    int64_t t = int64_t(y) + m_offsetY;
    if (m_scaled)
    {
        outX = Clamp32(double(s) / m_divisor + 0.5);
        outY = Clamp32(double(t) / m_divisor + 0.5);
    }
    else
    {
        outX = Clamp32(s);
        outY = Clamp32(t);
    }
}

int32_t CDwfDriverState::MapX(int32_t x) const
{
    int32_t mx = 0, my = 0;
    MapPoint(x, 0, mx, my);
    return mx;
}

int32_t CDwfDriverState::MapY(int32_t y) const
{
    int32_t mx = 0, my = 0;
    MapPoint(0, y, mx, my);
    return my;
}

int32_t CDwfDriverState::MapLength(double v) const
{
    if (m_scaled)
        return Clamp32(v / m_divisor + 0.5);
    return Clamp32(v);
}

double CDwfDriverState::MapLengthD(double v) const
{
    return m_scaled ? v / m_divisor : v;
}

double CDwfDriverState::Weight(const WT_Rendition& rendition) const
{
    double weight = rendition.line_weight();
    // The limit changes only with the extents: worked out again only then.
    if (m_weightLimitOf[0] != m_minX || m_weightLimitOf[1] != m_minY || m_weightLimitOf[2] != m_maxX ||
        m_weightLimitOf[3] != m_maxY || !m_weightLimitKnown)
    {
        double dx = double(m_maxX) - double(m_minX);
        double dy = double(m_maxY) - double(m_minY);
        m_weightLimit = 0.001 * std::sqrt(dx * dx + dy * dy);
        m_weightLimitOf[0] = m_minX;
        m_weightLimitOf[1] = m_minY;
        m_weightLimitOf[2] = m_maxX;
        m_weightLimitOf[3] = m_maxY;
        m_weightLimitKnown = true;
    }
    if (weight > m_weightLimit)
        weight *= 0.01;
    return weight;
}

// ---- The kernel's driver user interface ----

bool SelectDuiVersion()
{
    if (!g_dimManager.GetIsDUIVersionAvailable(DUIVersion1))
        return false;
    g_dimManager.GetDUIFunctionTable().SetExpectedVersion(DUIVersion1);
    return true;
}

DuiWord DuiInit(DuiWord kernelArgument)
{
    return Call(DUIFunc_init, DUIInitArgs{kernelArgument, 0, 0}).result;
}

void DuiExit(DuiWord kernel)
{
    Call(DUIFunc_exit, DUIStatusArgs{kernel, 0});
}

void DuiUpdateContext(DuiWord kernel, DuiWord value)
{
    Call(DUIFunc_updateContext, DUISetArgs{kernel, value, 0});
}

void DuiSetLineStyleScale(DuiWord image, double scale)
{
    Call(DUIFunc_setLineStyleScale, DUIScaleArgs{image, scale, 0});
}

void DuiSetLineStyleType(DuiWord image, DuiWord value)
{
    Call(DUIFunc_setLineStyleType, DUISetArgs{image, value, 0});
}

void DuiSetLineStyleJustificationType(DuiWord image, DuiWord value)
{
    Call(DUIFunc_setLineStyleJustificationType, DUISetArgs{image, value, 0});
}

DuiWord DuiCreateImage(DuiWord kernel, FFImageHeader* header)
{
    return int32_t(Call(DUIFunc_createImage, DUICallArgs{kernel, DuiWord(header), 0}).result);
}

void DuiCloseImage(DuiWord image)
{
    Call(DUIFunc_closeImage, DUIStatusArgs{image, 0});
}

void DuiBeginLoad(DuiWord kernel)
{
    Call(DUIFunc_beginLoad, DUIStatusArgs{kernel, 0});
}

void DuiEndLoad(DuiWord kernel)
{
    Call(DUIFunc_endLoad, DUIStatusArgs{kernel, 0});
}

void DuiInitImageInfo(FFImageHeader* header)
{
    Call(DUIFunc_initImageInfo, DUIStatusArgs{DuiWord(header), 0});
}

int32_t DuiRegisterLayer(DuiWord image, const DwfLayerRecord* layer)
{
    // A kernel that cannot be called refuses the layer.
    return int32_t(Call(DUIFunc_registerLayer, DUICallArgs{image, DuiWord(layer), -1}).result);
}

int32_t DuiRegisterLinestyle(DuiWord image, const DwfLineStyle* style)
{
    return int32_t(Call(DUIFunc_registerLinestyle, DUICallArgs{image, DuiWord(style), -1}).result);
}

int DuiShowPercent(DuiWord kernel, int percent)
{
    Call(DUIFunc_showPercent, DUISetArgs{kernel, percent, 0});
    return FF_OK;
}

bool DuiGetConfigParam(DuiWord kernel, const char* section, const char* key, char* value)
{
    auto record = std::make_unique<DUIConfigParamArgs>();
    record->handle = kernel;
    std::strncpy(record->section, section, sizeof record->section - 1);
    std::strncpy(record->key, key, sizeof record->key - 1);
    if (!g_dimManager.CallDUI(DUIFunc_getConfigParam, record.get()) || record->result == 0)
        return false;
    record->value[sizeof record->value - 1] = '\0';
    std::memcpy(value, record->value, sizeof record->value);
    return true;
}

void DuiInsertExternalFileReference(DuiWord image, DuiWord kernel, DwfFileReference* reference)
{
    Call(DUIFunc_insertExternalFileReference, DUICall3Args{image, kernel, DuiWord(reference), 1, 0});
}

namespace
{

// An insert the kernel could not be asked to take is refused.
int Insert(DUIFunctionTypes id, DuiWord image, const void* record)
{
    return int(Call(id, DUICallArgs{image, DuiWord(record), FF_UNSUPPORTED}).result);
}

} // namespace

int DuiInsertArcD(DuiWord image, const DwfArcRecord* arc)
{
    return Insert(DUIFunc_insertArcD, image, arc);
}

int DuiInsertPlineD(DuiWord image, const DwfPolyRecord* poly)
{
    return Insert(DUIFunc_insertPlineD, image, poly);
}

DuiInsertFunction DuiInsertFunctionOf(DUIFunctionTypes id)
{
    if (!g_dimManager.GetIsDUIVersionAvailable(g_dimManager.GetExpectedDUIVersion()))
        return nullptr;
    return reinterpret_cast<DuiInsertFunction>(g_dimManager.GetDUIFunctionTable().GetFunction(id));
}

int DuiInsertTriStripD(DuiWord image, const DwfPolyRecord* poly)
{
    return Insert(DUIFunc_insertTriStripD, image, poly);
}

int DuiInsertTextD(DuiWord image, const DwfTextRecord* text)
{
    return Insert(DUIFunc_insertTextD, image, text);
}

DuiWord DuiStartTruetypeText(DuiWord image, const double* point, float angle, const char* face, double height,
                             const double* box, const DwfAttributes* attributes)
{
    uint32_t angleBits = 0;
    std::memcpy(&angleBits, &angle, sizeof angleBits);
    DUIStartTruetypeTextArgs record{image,  DuiWord(point), DuiWord(angleBits),  DuiWord(face),
                                    height, DuiWord(box),   DuiWord(attributes), 0};
    return int32_t(Call(DUIFunc_startTruetypeText, record).result);
}

DuiWord DuiAddTruetypeTextItem(DuiWord image, DuiWord text, int kind, DuiWord b, DuiWord c, double d,
                               DuiWord e)
{
    return int32_t(
        Call(DUIFunc_addTruetypeTextItem, DUITruetypeItemArgs{image, text, kind, b, c, d, e, 0}).result);
}

void DuiInsertTruetypeText(DuiWord image, DuiWord text)
{
    Call(DUIFunc_insertTruetypeText, DUICallArgs{image, text, 0});
}

void DuiFreeTruetypeText(DuiWord image, DuiWord text)
{
    Call(DUIFunc_freeTruetypeText, DUISetArgs{image, text, 0});
}

// ---- The two passes ----

namespace
{

int Init(int kernelArgument, const char* fileName, void** context, int sheet)
{
    if (!context)
        return FF_CANNOT_OPEN;
    std::unique_ptr<CDwfDriverState> state(new (std::nothrow) CDwfDriverState);
    if (!state)
        return FF_OUT_OF_MEMORY;
    if (!SelectDuiVersion())
        return FF_NO_INTERFACE;
    state->m_kernel = DuiInit(kernelArgument);
    if (state->m_kernel == 0)
        return FF_OUT_OF_MEMORY;

    char value[260] = {};
    if (DuiGetConfigParam(state->m_kernel, "DWF", "UseTTF", value))
        state->m_useTrueType = ConfigTrue(value);
    value[0] = '\0';
    state->m_cdl =
        DuiGetConfigParam(state->m_kernel, "cdl_section", "cdl", value) && strcasecmp(value, "true") == 0;

    char name[260] = {};
    if (fileName)
        std::strncpy(name, fileName, sizeof name - 1);
    FsmFile* file = fsm_open(name, 0);
    if (file && file->info)
        std::memcpy(name, file->info->path, sizeof name);
    name[sizeof name - 1] = '\0';
    // A name the state cannot hold whole would open another file.
    if (std::strlen(name) >= sizeof state->m_path)
    {
        fsm_close(file);
        DuiExit(state->m_kernel);
        return FF_CANNOT_OPEN;
    }
    std::strcpy(state->m_path, name);
    state->m_source = file;
    state->m_sheet = sheet;
    *context = state.release();
    return FF_OK;
}

int Header(CDwfDriverState& state, FFImageHeader* header)
{
    DuiInitImageInfo(header);
    header->kind = kImageKind;
    header->fileName = state.m_path;
    header->reserved8 = 0;
    state.m_preScan = true;

    std::string name;
    if (int status = SheetName(state, name); status != FF_OK)
        return status;
    WT_Result opened = WT_Result_Success;
    // The load pass hands the kernel what this pass read, without reading
    // it again, while the bytes stay the same.
    std::unique_ptr<WT_File> file;
    if (state.m_openedStream && name == state.m_path)
    {
        file = std::move(state.m_openedStream);
        state.m_file = file.get();
    }
    else
    {
        state.m_openedStream.reset();
        file = OpenPass(state, name, opened, Pass::keep);
    }
    if (!file)
        return FF_OUT_OF_MEMORY;
    if (opened != WT_Result_Success)
    {
        ClosePass(state, file);
        return OpenStatus(state, opened);
    }
    state.m_processed = 0;
    WT_Result result = WT_Result_Success;
    do
    {
        ++state.m_processed;
        result = file->process_next_object();
    } while (result == WT_Result_Success);
    int status = PassStatus(state, *file, result);

    if (state.m_ownColorMap)
    {
        header->colorCount = state.m_fileColorCount;
        header->colorTable = state.m_fileColors;
    }
    else
    {
        header->colorCount = 256;
        header->colorTable = file->decimal_revision() < kNewerColorRevision ? kOlderColors : kNewerColors;
    }
    state.m_headerColorCount = header->colorCount;
    state.m_headerColors = header->colorTable;
    if (status == FF_OK)
        state.m_kept = StandInWhipKeptPass(*file);
    ClosePass(state, file);
    // A stream the toolkit could not read to its end would load as a part
    // of the drawing that looks whole.
    if (status != FF_OK)
        return status;

    state.m_offsetX = -state.m_minX;
    state.m_offsetY = -state.m_minY;
    double span =
        std::max(double(state.m_maxX) - double(state.m_minX), double(state.m_maxY) - double(state.m_minY));
    if (span >= kMaxSpan)
    {
        state.m_scaled = true;
        state.m_divisor = span * 1e-9;
    }
    // Without geometry the start extents stay, and their offsets would overflow.
    if (state.m_maxX < state.m_minX || state.m_maxY < state.m_minY)
        state.m_offsetX = state.m_offsetY = 0;
    int32_t maxX = 0, maxY = 0, minX = 0, minY = 0;
    state.MapPoint(state.m_maxX, state.m_maxY, maxX, maxY);
    state.MapPoint(state.m_minX, state.m_minY, minX, minY);
    state.m_maxX = maxX;
    state.m_maxY = maxY;
    state.m_minX = minX;
    state.m_minY = minY;

    double mx = (double(maxX) - double(minX)) * 0.01;
    double my = (double(maxY) - double(minY)) * 0.01;
    double box[4] = {minX - mx, minY - my, maxX + mx, maxY + my};
    std::copy(box, box + 4, header->extents);
    std::copy(box, box + 4, header->bounds);
    std::fill(std::begin(header->reserved88), std::end(header->reserved88), 0);
    header->reserved88[FF_HEADER_COORDINATES] =
        int32_t(std::min<int64_t>(state.m_coordinatesToSend, INT32_MAX));
    header->reserved88[FF_HEADER_PRIMITIVES] =
        int32_t(std::min<int64_t>(state.m_primitivesToSend, INT32_MAX));
    header->imageParam = kImageParam;
    header->reserved140 = 0;
    if (header->extents[2] < header->extents[0])
        std::swap(header->extents[0], header->extents[2]);
    if (header->extents[3] < header->extents[1])
        std::swap(header->extents[1], header->extents[3]);

    state.m_image = DuiCreateImage(state.m_kernel, header);
    if (state.m_image == 0)
        return FF_NO_IMAGE;
    for (int i = 0; i < kLineStyleCount; ++i)
        state.m_lineStyles[i] = {i, DuiRegisterLinestyle(state.m_image, &kLineStyles[i])};
    return FF_OK;
}

int Load(CDwfDriverState& state)
{
    state.m_total = state.m_processed;
    state.m_preScan = false;
    state.m_writtenRasters.clear();
    std::string name;
    if (int status = SheetName(state, name); status != FF_OK)
        return status;
    WT_Result opened = WT_Result_Success;
    std::unique_ptr<WT_File> file = OpenPass(state, name, opened, Pass::replay);
    state.m_kept.reset();
    if (!file)
        return FF_OUT_OF_MEMORY;
    if (opened != WT_Result_Success)
    {
        ClosePass(state, file);
        return OpenStatus(state, opened);
    }
    DuiBeginLoad(state.m_kernel);
    state.m_insertPline = DuiInsertFunctionOf(DUIFunc_insertPlineD);
    state.m_insertStrip = DuiInsertFunctionOf(DUIFunc_insertTriStripD);
    DuiSetLineStyleType(state.m_image, 1);
    DuiSetLineStyleScale(state.m_image, 1.0);
    DuiSetLineStyleJustificationType(state.m_image, 2);

    state.m_processed = 0;
    int nextReport = kProgressStep;
    WT_Result result = WT_Result_Success;
    do
    {
        ++state.m_processed;
        result = file->process_next_object();
        if (state.m_processed >= nextReport)
        {
            int total = std::max(state.m_total, 1);
            DuiShowPercent(state.m_kernel,
                           int(std::min<int64_t>(int64_t(state.m_processed) * 100 / total, 100)));
            nextReport += kProgressStep;
        }
    } while (result == WT_Result_Success);

    DuiEndLoad(state.m_kernel);
    int status = PassStatus(state, *file, result);
    ClosePass(state, file);
    DropStreamedRaster(state);
    state.m_writtenRasters.clear();
    return status;
}

} // namespace

} // namespace dwf

using dwf::CDwfDriverState;

extern "C"
{

    __attribute__((visibility("default"))) FFVersionInfo* ffVersion(void)
    {
        dwf::g_version.capabilities = &dwf::kCapabilities;
        return &dwf::g_version;
    }

    __attribute__((visibility("default"))) int ffGetDriverID(void)
    {
        return DIMDriverDWF;
    }

    // The hosts pass the page to load last: the sheet of a package.
    __attribute__((visibility("default"))) int ffInit(int kernelArgument, const char* fileName,
                                                      void** context, int page)
    {
        return dwf::Init(kernelArgument, fileName, context, page);
    }

    __attribute__((visibility("default"))) int ffValid(void*)
    {
        return FF_OK;
    }

    // One page per sheet of a package, plot order; one for a stream.
    __attribute__((visibility("default"))) int ffPages(void* context, int* pageCount)
    {
        auto* state = static_cast<CDwfDriverState*>(context);
        if (state)
            dwf::ReadSheets(*state);
        if (pageCount)
            *pageCount = state ? std::max<int>(1, int(state->m_sheetEntries.size())) : 1;
        return state ? state->m_status : FF_OK;
    }

    __attribute__((visibility("default"))) int ffHeader(void* context, FFImageHeader* header, int)
    {
        if (!context || !header)
            return FF_NO_IMAGE;
        return dwf::Header(*static_cast<CDwfDriverState*>(context), header);
    }

    __attribute__((visibility("default"))) int ffContext(void* context, int value)
    {
        if (context)
            dwf::DuiUpdateContext(static_cast<CDwfDriverState*>(context)->m_kernel, value);
        return FF_OK;
    }

    __attribute__((visibility("default"))) int ffLoad(void* context, int)
    {
        if (!context)
            return FF_CANNOT_OPEN;
        auto* state = static_cast<CDwfDriverState*>(context);
        // Without an image there is nothing to load into.
        if (state->m_image == 0)
            return FF_NO_IMAGE;
        return dwf::Load(*state);
    }

    __attribute__((visibility("default"))) int ffExit(void* context)
    {
        auto* state = static_cast<CDwfDriverState*>(context);
        if (!state)
            return FF_OK;
        if (state->m_image != 0)
            dwf::DuiCloseImage(state->m_image);
        if (state->m_kernel != 0)
            dwf::DuiExit(state->m_kernel);
        delete state;
        return FF_OK;
    }

} // extern "C"
