#pragma once

// The view's palette: every colour the kernel draws with is an index into
// it. A new colour takes a new entry until the palette is full, then the
// nearest entry, so that one 8-bit colour table serves a whole view. Each
// entry caches one pen.

#include <windows.h>

#include <memory>

class CViewPalette;

class CPaletteEntry
{
public:
    // The cached pen when it has the width (and, for a wide pen, the
    // owner's end cap); else a new one replaces it. Width 3 or less: a
    // cosmetic solid pen; 4 or more: a geometric one with the end cap.
    HPEN GetPen(int width);
    void DeletePen();

    COLORREF m_color = 0;
    int m_uses = 0;
    HPEN m_pen = nullptr;
    int m_penWidth = 0;
    int m_reserved = 0; // the colour survives its last release
    CViewPalette* m_owner = nullptr;
    int m_penEndCap = 0; // the end cap the cached pen was made with
};

class CViewPalette
{
public:
    // End caps of wide pens, as the pen-cap article sets them.
    static constexpr int kRoundCaps = 0;         // round caps, round joins
    static constexpr int kFlatCaps = 0x200;      // flat caps, mitre joins
    static constexpr int kMaxTableEntries = 256; // the most a bitmap's colour table holds

    CViewPalette() = default;
    ~CViewPalette();
    CViewPalette(const CViewPalette&) = delete;
    CViewPalette& operator=(const CViewPalette&) = delete;

    // Drops what the palette held and makes `capacity` empty entries (below
    // 1: 2). With reserveBlackWhite, black becomes entry 0 and white entry 1.
    // 0 when the entries cannot be allocated: the palette then has none.
    int Init(int capacity, int sharing, int reserveBlackWhite);
    // The index for the colour: an exact used entry, else a new entry while
    // there is room (always a new one with sharing off), else the nearest
    // used entry. Counts one use. 0 when the palette has no entries.
    int FindIndex(COLORREF color, int reserve);
    // The nearest used entry (ties: the lowest index), allocating nothing;
    // -1 when no entry is used.
    int FindNearest(COLORREF color);
    // Gives back one use of the entry; its remaining uses. An index outside
    // the entries releases nothing (0).
    int Release(int index);
    // The entry's colour; 0 outside the entries.
    COLORREF GetColor(int index) const;
    // The pen of the entry at the width (entry 0 for an index outside the
    // entries, the stock black pen without entries). The palette owns it.
    HPEN GetPen(int index, int width);
    // A colour table of every entry (blue, green, red, 0), rebuilt on each
    // call; null without entries. The palette owns it.
    const RGBQUAD* GetRgbQuads();
    // Makes the logical palette of the entries as they are now, when an
    // entry has been used; nothing otherwise.
    void CreatePalette();
    HPALETTE GetPalette() const { return m_palette; }
    // Deletes the pens, the logical palette, the colour table and the entries.
    void Destroy();

    void SetPenEndCap(int cap) { m_penEndCap = cap; }
    int GetPenEndCap() const { return m_penEndCap; }
    // Entries allocated since Init; never decreases.
    int GetUsedCount() const { return m_used; }
    int GetNextFree() const { return m_nextFree; }
    int GetCapacity() const { return m_capacity; }
    int GetAverageDistance() const { return m_averageDistance; }
    bool HasEntries() const { return m_entries != nullptr; }
    // Null outside the entries.
    const CPaletteEntry* GetEntry(int index) const;

    // |dr| + |dg| + |db| + the largest of the three; 0 for the same colour.
    static int Distance(COLORREF a, COLORREF b);

private:
    int Nearest(COLORREF color, int& distance);
    void AddEntry(COLORREF color);
    bool Holds(int index) const { return m_entries && index >= 0 && index < m_capacity; }

    std::unique_ptr<CPaletteEntry[]> m_entries;
    std::unique_ptr<RGBQUAD[]> m_rgbQuads;
    HPALETTE m_palette = nullptr;
    int m_used = 0;
    int m_nextFree = 0;
    int m_averageDistance = 0;
    int m_capacity = 256;
    int m_sharing = 1;
    int m_penEndCap = kRoundCaps;
};
