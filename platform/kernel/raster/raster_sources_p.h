#pragma once

// The readers behind OpenRaster, one per format.

#include "raster_reader.h"

namespace crvraster
{

std::unique_ptr<CRasterSource> OpenPng(const RasterData& data, int& status, std::string& error);
std::unique_ptr<CRasterSource> OpenJpeg(const RasterData& data, int& status, std::string& error);
std::unique_ptr<CRasterSource> OpenTiff(const RasterData& data, int page, int& status, std::string& error);
int TiffPageCount(const RasterData& data, std::string& error);
std::unique_ptr<CRasterSource> OpenBmp(const RasterData& data, int& status, std::string& error);

// A reader made and opened by open (the reader): null, with its error, when that fails.
template <class Source, class Open>
std::unique_ptr<CRasterSource> OpenSource(std::string& error, Open open)
{
    auto source = std::make_unique<Source>();
    if (!open(*source))
    {
        error = source->Error();
        return nullptr;
    }
    return source;
}

// Pixels per inch of a resolution, 0 when there is none or it is not a
// resolution a scan could have.
int DotsPerInch(double perUnit, double unitsPerInch);

// The greys of a palette of 2^bits entries, black first.
std::vector<Rgb> GreyPalette(int bits);

// Whether a two-entry palette is black and white; ink is the black entry.
bool BlackAndWhite(const std::vector<Rgb>& palette, int& ink);

// Row conversions: indexes kept below the palette's size, and packed bits.
void ClampIndexes(uint8_t* row, int width, size_t entries);
void InvertBits(uint8_t* row, size_t bytes);
void UnpackIndexes(const uint8_t* packed, int bits, int width, uint8_t* row);

} // namespace crvraster
