#pragma once

// A canvas over a whole page of the given size in pixels, off any screen,
// for working out what a page's entities work out only when they are drawn
// (text lines, arrowheads, a cloud's outline, an arc's circle) where no view
// has drawn them yet: the exports of a page never shown. It lays them out as
// a view showing the whole page at that size would. It draws into a memory
// context of its own, a pixel large, so what is drawn on it goes nowhere; it
// repaints and beeps at nobody.

#include <memory>
#include <vector>

#include "canvas.h"

class CVectorEntity;

std::unique_ptr<CCanvas> CreateLayoutCanvas(const CLPoint& pageSize);

// The size in pixels of a page of the shape (its width over its height)
// whose longer side is 1000: the page an export places in a drawing of that
// shape, where nothing tells the page's own size. A shape beyond 1000 to 1
// either way, or none, gives the square.
CLPoint LayoutSizeOfShape(double shape);

// Draws once each live, mapped entity of the list that needs a layout, on a
// layout canvas of the page size, made only when one is needed. An entity
// that cannot be laid out stays as it was.
void LayOutEntities(const std::vector<std::unique_ptr<CVectorEntity>>& entities, const CLPoint& pageSize);
