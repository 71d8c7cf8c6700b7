#pragma once

// The record an office page is rendered into: the caller's, handed by a
// format driver through the control's driver interface.

#include <cstddef>
#include <cstdint>

struct OfficePageResult
{
    char path[260]; // the page's metafile, filled by the render
    uint8_t reserved260[4];
    uint8_t reserved264[16]; // zeroed by the render
    double widthInches;
    double heightInches;
};

static_assert(sizeof(OfficePageResult) == 296 && offsetof(OfficePageResult, reserved264) == 264 &&
              offsetof(OfficePageResult, widthInches) == 280 &&
              offsetof(OfficePageResult, heightInches) == 288);
