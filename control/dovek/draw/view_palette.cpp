/*
 * Keeps a fixed-size table of colour entries for a view, each with a use count, a reserved flag
 * and a pen cached by width and end cap. FindIndex hands out an index for a colour. While there is
 * room it gives a new entry, unless sharing is on and an entry in use has exactly that colour;
 * otherwise it gives the nearest entry in use. Release gives a use back and clears an unreserved
 * entry that falls to zero. GetRgbQuads and CreatePalette turn the entries into a colour table and
 * a logical palette. Destroy frees pens, palette and arrays, and Init calls it before rebuilding.
 */
#include "view_palette.h"

#include "logical_palette_p.h"
#include "view_palette_p.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{

// The number of coming Init calls that act as if the entry array could not be allocated; each such
// call uses one up.
int s_failAllocations = 0;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

} // namespace

void FailViewPaletteAllocations(int count)
{
    s_failAllocations = count;
}

// ---- CPaletteEntry ----

HPEN CPaletteEntry::GetPen(int width)
{
    // Pens of width 4 or more are geometric, with the owner's end cap and a miter join for flat
    // caps, and a cached one is rebuilt when the cap changes. Thinner pens ignore the cap; without
    // an owner, caps are round.
    bool wide = width >= 4;
    int cap = m_owner ? m_owner->GetPenEndCap() : CViewPalette::kRoundCaps;
    if (m_pen && m_penWidth == width && (!wide || m_penEndCap == cap))
        return m_pen;
    DeletePen();
    if (wide)
    {
        LOGBRUSH brush = {BS_SOLID, m_color, 0};
        DWORD join = cap == CViewPalette::kFlatCaps ? PS_JOIN_MITER : PS_JOIN_ROUND;
        m_pen = ::ExtCreatePen(PS_GEOMETRIC | PS_SOLID | DWORD(cap) | join, DWORD(width), &brush, 0, nullptr);
    }
    else
    {
        m_pen = ::CreatePen(PS_SOLID, width, m_color);
    }
    m_penWidth = width;
    m_penEndCap = cap;
    return m_pen;
}

void CPaletteEntry::DeletePen()
{
    if (m_pen)
        ::DeleteObject(m_pen);
    m_pen = nullptr;
    m_penWidth = 0;
}

// ---- CViewPalette ----

CViewPalette::~CViewPalette()
{
    Destroy();
}

int CViewPalette::Distance(COLORREF a, COLORREF b)
{
    // The sum of the channel differences plus the largest of them: (10,0,0) against black gives
    // 20, and (5,5,0) gives 15.
    int dr = std::abs(int(GetRValue(a)) - int(GetRValue(b)));
    int dg = std::abs(int(GetGValue(a)) - int(GetGValue(b)));
    int db = std::abs(int(GetBValue(a)) - int(GetBValue(b)));
    return dr + dg + db + std::max({dr, dg, db});
}

int CViewPalette::Init(int capacity, int sharing, int reserveBlackWhite)
{
    Destroy();
    // A capacity below 1 becomes 2.
    m_capacity = capacity < 1 ? 2 : capacity;
    m_sharing = sharing;
    m_used = m_nextFree = m_averageDistance = 0;
    bool fail = s_failAllocations > 0;
    if (fail)
        --s_failAllocations;
    CPaletteEntry* entries = fail ? nullptr : new (std::nothrow) CPaletteEntry[size_t(m_capacity)]();
    if (!entries)
    {
        ::OutputDebugStringA("Failed to allocate palette entry array!\n");
        return 0;
    }
    m_entries.reset(entries);
    for (int i = 0; i < m_capacity; ++i)
        m_entries[i].m_owner = this;
    // With room for two, black takes entry 0 and white entry 1, each with one use but not
    // reserved.
    if (reserveBlackWhite)
    {
        FindIndex(kBlack, 0);
        FindIndex(kWhite, 0);
    }
    return 1;
}

int CViewPalette::Nearest(COLORREF color, int& distance)
{
    // With no entry in use the result is -1 and the distance 0xFFFFFF.
    int best = -1, bestDistance = 0xFFFFFF, sum = 0, counted = 0;
    // Entries are taken in order: none past the next free one is in use.
    const int taken = std::min(m_nextFree, m_capacity);
    if (m_entries)
        for (int i = 0; i < taken; ++i)
        {
            if (m_entries[i].m_uses <= 0)
                continue;
            int d = Distance(color, m_entries[i].m_color);
            sum += d;
            ++counted;
            if (d < bestDistance)
            {
                bestDistance = d;
                best = i;
            }
        }
    // The divisor is one more than the count, so no entries gives 0: three distances summing to 90
    // give 22.
    m_averageDistance = sum / (counted + 1);
    distance = bestDistance;
    return best;
}

void CViewPalette::AddEntry(COLORREF color)
{
    CPaletteEntry& entry = m_entries[m_nextFree];
    // A reserved entry keeps its colour when it is handed out again.
    if (!entry.m_reserved)
        entry.m_color = color;
    ++entry.m_uses;
    ++m_nextFree;
    ++m_used;
}

int CViewPalette::FindIndex(COLORREF color, int reserve)
{
    if (!m_entries)
        return 0;
    int distance = 0;
    int index = Nearest(color, distance);
    // next free and used move together, so room means the next free entry exists.
    bool room = m_used < m_capacity;
    // Release never lowers m_used or m_nextFree, so each entry is handed out new at most once
    // between Init calls.
    if (room && (!m_sharing || distance != 0))
    {
        index = m_nextFree;
        AddEntry(color);
    }
    else if (index >= 0)
    {
        // With an exact match while sharing, or with no room, the nearest entry in use gets
        // another use, even if its colour differs.
        ++m_entries[index].m_uses;
    }
    else
    {
        // Full, and every entry given back: entry 0 takes the colour again
        // rather than nothing at all.
        index = 0;
        CPaletteEntry& entry = m_entries[0];
        if (!entry.m_reserved && entry.m_color != color)
        {
            entry.m_color = color;
            entry.DeletePen();
        }
        ++entry.m_uses;
    }
    if (reserve)
        m_entries[index].m_reserved = 1;
    return index;
}

int CViewPalette::FindNearest(COLORREF color)
{
    int distance = 0;
    return Nearest(color, distance);
}

int CViewPalette::Release(int index)
{
    // Answers the uses left, and 0 for an index outside the table.
    if (!Holds(index))
        return 0;
    CPaletteEntry& entry = m_entries[index];
    if (entry.m_uses > 0)
        --entry.m_uses;
    if (entry.m_uses == 0 && !entry.m_reserved)
    {
        // A cleared entry turns black and drops its pen; Nearest skips it from then on.
        entry.m_color = 0;
        entry.DeletePen();
    }
    return entry.m_uses;
}

COLORREF CViewPalette::GetColor(int index) const
{
    return Holds(index) ? m_entries[index].m_color : 0;
}

HPEN CViewPalette::GetPen(int index, int width)
{
    if (!m_entries)
        return static_cast<HPEN>(::GetStockObject(BLACK_PEN));
    // An index outside the table falls back to entry 0's pen.
    return m_entries[Holds(index) ? index : 0].GetPen(width);
}

const CPaletteEntry* CViewPalette::GetEntry(int index) const
{
    return Holds(index) ? &m_entries[index] : nullptr;
}

const RGBQUAD* CViewPalette::GetRgbQuads()
{
    if (!m_entries)
        return nullptr;
    if (!m_rgbQuads)
    {
        m_rgbQuads.reset(new (std::nothrow) RGBQUAD[size_t(m_capacity)]);
        if (!m_rgbQuads)
            return nullptr;
    }
    // Rebuilt from the entries on every call, with the channels put into the blue-green-red order
    // of RGBQUAD; the array is kept for later calls.
    for (int i = 0; i < m_capacity; ++i)
    {
        COLORREF c = m_entries[i].m_color;
        m_rgbQuads[i] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
    }
    return m_rgbQuads.get();
}

void CViewPalette::CreatePalette()
{
    // With no entry handed out, any existing palette is kept.
    if (m_used <= 0)
        return;
    if (m_palette)
        ::DeleteObject(m_palette);
    // Only the first entries can reach a bitmap's colour table.
    m_palette = CreateLogicalPalette(GetRgbQuads(), std::min(m_capacity, kMaxTableEntries));
}

void CViewPalette::Destroy()
{
    // Pens go before the entry array, since only the entries hold them.
    if (m_entries)
        for (int i = 0; i < m_capacity; ++i)
            m_entries[i].DeletePen();
    if (m_palette)
        ::DeleteObject(m_palette);
    m_palette = nullptr;
    m_rgbQuads.reset();
    m_entries.reset();
    m_used = m_nextFree = 0;
}
