#pragma once

// The current line style: the dash pattern the kernel sets with a type-3
// article, one for the whole process (every view draws on the same thread),
// reset to solid by every begin-draw hook.

#include "dash.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

constexpr int kLineStyleMaxLengths = 12;

struct LineStyle
{
    int unitKind = 0; // how the lengths were converted: 0 points, 1 drawing units, other device pixels
    int generator = kDashPlain;
    double scale = 1;
    int count = 0; // 0: solid
    int reserved = 0;
    double lengths[kLineStyleMaxLengths] = {}; // device pixels, drawn and skipped by turns, drawn first
};

LineStyle& CurrentLineStyle();

// Solid again (count 0).
void ResetLineStyle();

// The type-3 article (its bytes and their size): unit kind, generator,
// scale, reserved and the lengths converted to device pixels for the target
// (points through its LOGPIXELSX, drawing units through drawingScale). Takes
// at most 12 lengths and no more than the article holds. A pattern that is
// not finite, or whose lengths sum to no more than their count (about a
// pixel each), leaves the style solid. False when the article is shorter
// than its fixed fields (the style is left as it was).
bool SetLineStyle(HDC target, const uint8_t* data, size_t size, double drawingScale);
