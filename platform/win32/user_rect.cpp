// Rectangle helpers and the update region.

#include "user_p.h"

#include <algorithm>

namespace win32user
{

namespace
{

// Past this many pieces a region is kept as its bounds: invalidating a
// little more than asked is harmless, a list that grows without end is not.
constexpr size_t kMaxPieces = 64;

// Right and bottom are exclusive, so a rectangle with zero or negative width or height covers
// nothing: {5,0,5,10} is empty.
bool EmptyRect(const RECT& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

// The comparisons are strict, so rectangles that only share an edge, such as {0,0,10,10} and
// {10,0,20,10}, do not overlap.
bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Edges may coincide, so every rectangle contains itself.
bool Contains(const RECT& outer, const RECT& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

} // namespace

// Pieces may still overlap each other in part. Only a piece wholly inside another is dropped, so
// adding {0,0,10,10} and then {5,5,15,15} keeps both.
void UpdateRegion::Add(const RECT& rect)
{
    // An empty rectangle adds no area and never enters the list.
    if (EmptyRect(rect))
    {
        return;
    }
    // A single piece already covers it, so there is nothing to add.
    for (const RECT& r : m_rects)
    {
        if (Contains(r, rect))
        {
            return;
        }
    }
    // Pieces that the new rectangle covers go before it is appended, so no piece lies wholly
    // inside the new one.
    std::erase_if(m_rects, [&](const RECT& r) { return Contains(rect, r); });
    m_rects.push_back(rect);
    // Past the limit the whole list becomes one piece, its bounding box, which may cover area that
    // was never added.
    if (m_rects.size() > kMaxPieces)
    {
        RECT bounds = Bounds();
        m_rects.assign(1, bounds);
    }
}

// Each piece the cut overlaps becomes up to four disjoint pieces around it, and pieces it misses
// are kept whole. Cutting {3,3,6,6} from {0,0,10,10} leaves {0,0,10,3}, {0,6,10,10}, {0,3,3,6} and
// {6,3,10,6}.
void UpdateRegion::Subtract(const RECT& cut)
{
    if (EmptyRect(cut))
    {
        return;
    }
    std::vector<RECT> result;
    for (const RECT& r : m_rects)
    {
        if (!Overlap(r, cut))
        {
            result.push_back(r);
            continue;
        }
        // Above, below, then left and right of the cut within its rows.
        if (r.top < cut.top)
        {
            result.push_back({r.left, r.top, r.right, cut.top});
        }
        if (cut.bottom < r.bottom)
        {
            result.push_back({r.left, cut.bottom, r.right, r.bottom});
        }
        // The side pieces take only the rows the piece shares with the cut, so they do not repeat
        // the strips above and below.
        LONG top = std::max(r.top, cut.top);
        LONG bottom = std::min(r.bottom, cut.bottom);
        if (r.left < cut.left)
        {
            result.push_back({r.left, top, cut.left, bottom});
        }
        if (cut.right < r.right)
        {
            result.push_back({cut.right, top, r.right, bottom});
        }
    }
    m_rects = std::move(result);
    // Collapsing to the bounds here may bring back area that the cut took out.
    if (m_rects.size() > kMaxPieces)
    {
        RECT bounds = Bounds();
        m_rects.assign(1, bounds);
    }
}

// Clips each piece to the clip rectangle and drops what falls outside it; the piece count never
// grows, so no collapse is needed.
void UpdateRegion::Intersect(const RECT& clip)
{
    std::vector<RECT> result;
    for (const RECT& r : m_rects)
    {
        RECT piece = {std::max(r.left, clip.left), std::max(r.top, clip.top), std::min(r.right, clip.right),
                      std::min(r.bottom, clip.bottom)};
        if (!EmptyRect(piece))
        {
            result.push_back(piece);
        }
    }
    m_rects = std::move(result);
}

// Moves every piece by the same amount; an empty list stays empty.
void UpdateRegion::Offset(int dx, int dy)
{
    for (RECT& r : m_rects)
    {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

// An empty region reports an empty rectangle at the origin.
RECT UpdateRegion::Bounds() const
{
    if (m_rects.empty())
    {
        return {0, 0, 0, 0};
    }
    // Starting from the first piece rather than from zeros keeps the origin out of the bounds:
    // {5,5,8,8} alone gives {5,5,8,8}.
    RECT bounds = m_rects.front();
    for (const RECT& r : m_rects)
    {
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    return bounds;
}

} // namespace win32user

// Stores the edges as given, without swapping them. It returns FALSE only for a null pointer.
BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom)
{
    if (rect == nullptr)
    {
        return FALSE;
    }
    *rect = {left, top, right, bottom};
    return TRUE;
}

BOOL WINAPI SetRectEmpty(LPRECT rect)
{
    return SetRect(rect, 0, 0, 0, 0);
}

// When either pointer is null, nothing is copied and FALSE is returned.
BOOL WINAPI CopyRect(LPRECT dst, const RECT* src)
{
    if (dst == nullptr || src == nullptr)
    {
        return FALSE;
    }
    *dst = *src;
    return TRUE;
}

// Positive amounts grow the rectangle on both sides and negative ones shrink it: {10,10,20,20}
// inflated by 2 and 3 becomes {8,7,22,23}.
BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy)
{
    if (rect == nullptr)
    {
        return FALSE;
    }
    rect->left -= dx;
    rect->top -= dy;
    rect->right += dx;
    rect->bottom += dy;
    return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy)
{
    if (rect == nullptr)
    {
        return FALSE;
    }
    rect->left += dx;
    rect->top += dy;
    rect->right += dx;
    rect->bottom += dy;
    return TRUE;
}

// A null pointer counts as empty.
BOOL WINAPI IsRectEmpty(const RECT* rect)
{
    return rect == nullptr || rect->left >= rect->right || rect->top >= rect->bottom ? TRUE : FALSE;
}

// Left and top are inside, right and bottom outside. In {0,0,10,10} the point (9,9) is in and
// (10,5) is not; a null rectangle holds no point.
BOOL WINAPI PtInRect(const RECT* rect, POINT point)
{
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                   point.y < rect->bottom
               ? TRUE
               : FALSE;
}

// Any null pointer gives FALSE, even two nulls.
BOOL WINAPI EqualRect(const RECT* a, const RECT* b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom
               ? TRUE
               : FALSE;
}

// Without an overlap, dst is set empty and FALSE is returned; rectangles that only touch count as
// not overlapping.
BOOL WINAPI IntersectRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (dst == nullptr || a == nullptr || b == nullptr)
    {
        return FALSE;
    }
    RECT r = {std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
              std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r))
    {
        SetRectEmpty(dst);
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

// An empty input is left out rather than stretching the union toward it. Two empty inputs give an
// empty dst and FALSE.
BOOL WINAPI UnionRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (dst == nullptr || a == nullptr || b == nullptr)
    {
        return FALSE;
    }
    bool emptyA = IsRectEmpty(a);
    bool emptyB = IsRectEmpty(b);
    if (emptyA && emptyB)
    {
        SetRectEmpty(dst);
        return FALSE;
    }
    if (emptyA || emptyB)
    {
        *dst = emptyA ? *b : *a;
        return TRUE;
    }
    *dst = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom)};
    return TRUE;
}

// The result stays a unless b spans all of a's width or height from one of a's edges. For a =
// {0,0,10,10}, b = {0,0,10,4} leaves {0,4,10,10}, while b = {0,3,10,6}, full width but touching
// neither the top nor the bottom, leaves a unchanged.
BOOL WINAPI SubtractRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (dst == nullptr || a == nullptr || b == nullptr)
    {
        return FALSE;
    }
    RECT result = *a;
    RECT overlap;
    if (IntersectRect(&overlap, a, b))
    {
        // Only a cut across the whole width or height leaves a rectangle.
        if (overlap.left == a->left && overlap.right == a->right)
        {
            if (overlap.top == a->top)
            {
                result.top = overlap.bottom;
            }
            else if (overlap.bottom == a->bottom)
            {
                result.bottom = overlap.top;
            }
        }
        else if (overlap.top == a->top && overlap.bottom == a->bottom)
        {
            if (overlap.left == a->left)
            {
                result.left = overlap.right;
            }
            else if (overlap.right == a->right)
            {
                result.right = overlap.left;
            }
        }
    }
    // A b that covers a completely leaves top equal to bottom here, so dst becomes empty and the
    // call returns FALSE.
    if (IsRectEmpty(&result))
    {
        SetRectEmpty(dst);
        return FALSE;
    }
    *dst = result;
    return TRUE;
}
