#pragma once

// TrueType text of a type-8 article: a header (alignment, height, angle,
// character set, face) and items that change the font, the colour and the
// advances, and draw text runs along the line from the article's start
// point.

#include <crvkrnl.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class CViewPalette;

// Item kinds.
enum
{
    kTextItemColor = 0,
    kTextItemHeight = 1,
    kTextItemWidth = 2,
    kTextItemExtra = 3,
    kTextItemWeight = 4,
    kTextItemItalic = 5,
    kTextItemUnderline = 6,
    kTextItemStrikeOut = 7,
    kTextItemFace = 8,
    kTextItemText = 9,
    kTextItemWidthFactor = 10,
    kTextItemExtraFactor = 11,
    kTextItemAdvances = 12,
};

constexpr size_t kTextHeaderSize = 60;
// Fonts are measured no larger than this; larger ones at a tenth (or less).
constexpr int kTextMeasureLimit = 32000;

// The character set of the article's code (DEFAULT_CHARSET for an unknown one).
BYTE TextCharacterSet(int code);

// The state of one type-8 article on a device context; restores the
// context's font, text colour and background mode when it goes.
class TrueTypeTextState
{
public:
    TrueTypeTextState(HDC dc, CViewPalette* palette, double scale);
    ~TrueTypeTextState();
    TrueTypeTextState(const TrueTypeTextState&) = delete;
    TrueTypeTextState& operator=(const TrueTypeTextState&) = delete;

    // Takes the header, the record's start point and orientation and its
    // colour index; false (the article draws nothing) for a header whose
    // height or angle is not finite.
    bool Begin(const DrawRecord& record, std::span<const uint8_t> header, int colorIndex);
    // Applies the items that follow the header, in order, up to the first
    // one smaller than its kind reads or reaching past the article.
    void ApplyItems(std::span<const uint8_t> article);
    // One item (its whole bytes, kind and size first); false when it is
    // smaller than its kind reads.
    bool ApplyItem(std::span<const uint8_t> item);

    const LOGFONTA& Font() const { return m_logFont; }
    UINT Alignment() const { return m_alignment; }
    COLORREF TextColor() const { return m_textColor; }
    int CharacterExtra() const { return m_characterExtra; }
    double X() const { return m_x; }
    double Y() const { return m_y; }
    int AdvanceCount() const { return m_advanceCount; }

private:
    void SelectFont(const LOGFONTA& font, int characterExtra);
    int AverageCharacterWidth();
    void DrawText(std::span<const uint8_t> units);

    HDC m_dc;
    LOGFONTA m_logFont = {};
    HFONT m_font = nullptr;
    HGDIOBJ m_replacedFont = nullptr;
    UINT m_alignment = 0;
    int m_replacedBkMode = 0;
    COLORREF m_replacedTextColor = 0;
    COLORREF m_textColor = 0;
    bool m_firstSelection = true;
    CViewPalette* m_palette;
    int m_characterExtra = 0;
    double m_scale;
    double m_x = 0, m_y = 0;
    std::unique_ptr<double[]> m_advances;
    int m_advanceCount = 0;
};

// Type 8: draws the article's text on the device context. 1.
int DrawTrueTypeArticle(HDC dc, const DrawRecord* record, std::span<const uint8_t> data, int colorIndex,
                        CViewPalette* palette, double scale);
