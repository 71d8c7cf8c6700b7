#pragma once

// A canvas over a whole page of the given size in pixels, off any screen,
// for working out what a page's entities work out only when they are drawn
// (text lines, arrowheads, a cloud's outline, an arc's circle) where no view
// has drawn them yet: the exports of a page never shown. It lays them out as
// a view showing the whole page at that size would. It draws into a memory
// context of its own, a pixel large, so what is drawn on it goes nowhere; it
// repaints and beeps at nobody.

#include <memory>

#include "canvas.h"

std::unique_ptr<CCanvas> CreateLayoutCanvas(const CLPoint& pageSize);
