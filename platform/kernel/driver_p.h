#pragma once

// Format drivers inside the kernel: the driver list, one load through the
// host's input-driver table, and the image a driver fills through the
// dui_* calls (into a document, or in storage mode into the storage
// object).

#include "crvdrv.h"
#include "crvkrnl_p.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace crv
{

// Limits of what a driver may send.
constexpr int kDriverPrimitives = 4000000;     // per image
constexpr size_t kDriverCoordinates = 1u << 25; // doubles per image
constexpr int kDriverLineStyles = 256;          // per image
constexpr int kDriverDocumentStyles = 65536;    // per document
constexpr int kDriverScanlineBytes = 1 << 24;
constexpr int kDriverTextItems = 256;
constexpr size_t kDriverTextItemBytes = 1u << 16;
constexpr size_t kDriverPageNamesBytes = 1u << 16;
constexpr double kDriverPageInches = 11.0; // the longer side of a vector page without a resolution

struct DriverLoad;

// An image a driver fills.
struct DriverImage
{
    DriverLoad* load = nullptr; // null in storage mode
    VuiHandle connection = 0;   // the dui_init connection that made it
    VuiHandle handle = 0;
    bool closed = false;

    // Storage mode: where raster output goes.
    bool storage = false;
    CVuiStorage* storageObject = nullptr;
    int storageId = 0;

    Image image; // what the driver sent (document mode)
    // The overlay first placed from each temporary file handed over: another
    // placement of the file shares its storage identifier, so the storage
    // object reads it once.
    std::unordered_map<std::string, size_t> overlayOfFile;
    PaperLimits paper;
    double resolution = 200;
    double x0 = 0, y0 = 0, unitsPerInch = 1; // kernel units to inches
    int width = 0, height = 0, rows = 0;     // rasters, in pixels
    int primitives = 0;
    int primitivesHint = 0; // what the driver said it would send

    // Line styles: those registered, by handle, and the type-3 values of the next ones used.
    std::vector<LineStyle> styles;
    int styleUnit = 0;
    int styleGenerator = 0;
    double styleScale = 1;
    std::map<std::tuple<int, int, int, double>, int32_t> documentStyles;
    // The last style found and its key; the layer named "0" once found.
    std::tuple<int, int, int, double> lastStyleKey;
    int32_t lastStyle = -1;
    size_t layerZero = SIZE_MAX;
    // The pen width of the last line weight, worked out for these units per inch.
    double widthWeight = -1;
    double widthUnitsPerInch = 0;
    uint8_t widthOfWeight = 0;
};

// One load of an image through the input-driver table.
struct DriverLoad
{
    VuiHandle token = 0;
    Kernel* kernel = nullptr;
    Document* document = nullptr;
    void* record = nullptr; // the host's record for the driver
    VuiExecMessage message = nullptr;
    std::unique_ptr<DriverImage> image;
    int fault = 0; // the kernel's own reason for refusing the image, a load code
    // The overlays of the image read, kept when it was let go: the
    // references the driver sends again take their identifiers back.
    const std::vector<OverlayReference>* kept = nullptr;
};

// Reads the [crvkrnl] section of the ini into the kernel's driver list:
// extension = library beside the ini. False without file or section.
bool ReadDriverList(Kernel& kernel, const std::string& ini);
// The ini that drivers running in storage mode read their settings from.
void SetStorageConfigIni(const std::string& ini);
// Ends the connections of drivers that ran in storage mode.
void EndStorageSessions();

// The token of a load, given to the driver through the load slot; ending
// the load ends every connection made with it.
VuiHandle BeginDriverLoad(DriverLoad& load);
void EndDriverLoad(DriverLoad& load);
// Moves what the driver sent into the image (not pending any more) and,
// for the page's first image, the page's paper and resolution.
void CommitDriverImage(DriverImage& from, Page& page, Image& image);

// The loader of the types the kernel's driver list names.
std::unique_ptr<CDocumentLoader> MakeDriverLoader();

} // namespace crv
