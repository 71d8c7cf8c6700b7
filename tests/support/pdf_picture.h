#pragma once

// Pictures of printed and exported pages for pixel checks: a PNG read into
// 0xRRGGBB pixels, and a page of a PDF file as poppler renders it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct CRgbPicture
{
    int width = 0;
    int height = 0;
    // 0xRRGGBB, row by row from the top.
    std::vector<uint32_t> rgb;

    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
    // Inside the picture and not white.
    bool Inked(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && At(x, y) != 0xFFFFFF;
    }
};

// False, the picture left empty, when the file cannot be read as a PNG.
bool ReadPngPicture(const std::string& path, CRgbPicture& picture);

// The picture written as a PNG at actual against the reference PNG, pixel
// for pixel. The actual picture stays, for a person to look at, when they
// differ and goes when they match; without a reference it becomes the
// reference, to be looked at before it is committed, and the check fails.
testing::AssertionResult PngMatchesReference(const std::string& actual, const std::string& reference);

// The page (numbered from 1) rendered at the resolution by poppler's
// pdftoppm, or by pdftocairo, which places the pixels of images as they are
// where pdftoppm smooths their edges by half a pixel.
testing::AssertionResult RenderPdfPage(const std::string& pdf, int dotsPerInch, int page,
                                       CRgbPicture& picture, const char* renderer = "pdftoppm");

// The inked pixels of a that have no ink within reach pixels (in x and in
// y) in b.
int InkApart(const CRgbPicture& a, const CRgbPicture& b, int reach = 1);
