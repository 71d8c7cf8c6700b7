#pragma once

// The limits the kernel works within (kernel_standin.h shows them).

namespace crv
{

constexpr int kFolderDocuments = 16;
constexpr int kZoomHistory = 64;
constexpr double kMaxRasterZoom = 64.0;      // device pixels per raster pixel
constexpr double kMaxPagePixels = 4194304.0; // the page's larger side at the deepest zoom
constexpr double kMinExtentsShare = 1.0 / 16.0;
constexpr double kResolutionDoc = 1000.0; // clip units (drawing units) per inch
constexpr int kArticlePiece = 256;
// What the pages no viewport shows may keep of what can be read again, in
// bytes: a real sheet holds a few megabytes, a crafted one hundreds.
constexpr long long kHiddenPageBytes = 256LL << 20;
// What one raster's rows may take: 2^30 pixels of 8 bits packed, with
// their row tables. Within it a raster takes no more than its own pixels
// packed (Raster::MostBytes); one that would is refused.
constexpr long long kRasterBytes = (1LL << 30) + (16LL << 20);

// The .ktd reader.
constexpr int kKtdFileBytes = 256 << 20;
constexpr int kKtdLineBytes = 4 << 20;
constexpr int kKtdPages = 10000;
constexpr int kKtdImagesPerPage = 256;
constexpr int kKtdLayersPerImage = 1024;
constexpr int kKtdPrimitives = 4000000;
constexpr int kKtdPointsPerPrimitive = 200000;
constexpr int kKtdRasterSide = 100000;
constexpr int kKtdPaletteEntries = 256;
constexpr int kKtdTextCharacters = 4096;
constexpr int kKtdDashLengths = 12;
constexpr double kKtdCoordinate = 100000.0;
constexpr double kKtdPaperSide = 2000.0;
constexpr double kKtdMinPaperSide = 0.01;
constexpr double kKtdMaxResolution = 10000.0;
constexpr int kKtdMaxPenWidth = 64;

} // namespace crv
