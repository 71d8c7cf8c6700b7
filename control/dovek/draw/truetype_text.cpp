/*
 * Draws a type-8 TrueType text article. DrawTrueTypeArticle creates a TrueTypeTextState on the
 * device context. Begin reads the 60-byte header into a LOGFONTA, an alignment, a colour and the
 * start point. ApplyItems then walks the size-prefixed items after the header; each one changes
 * font fields, colour, character extra or the given advances, or draws a text run. Every run
 * selects its font through SelectFont, which keeps the first font, text colour and background mode
 * it replaced so the destructor can put them back. After each run the start point moves along the
 * escapement by the run's scaled width, so consecutive runs continue one another.
 */
#include "truetype_text.h"

#include "draw_numbers_p.h"
#include "view_palette.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using dovekdraw::Read;
using dovekdraw::SaturatedInt;

namespace
{

// A face name field: at most 31 bytes, terminated.
void CopyFace(char (&face)[LF_FACESIZE], std::span<const uint8_t> field)
{
    // Stops at the first zero byte, at the field's end or at 31 bytes, and zero-fills the rest so
    // the name is always terminated.
    size_t n = 0;
    while (n < field.size() && n < LF_FACESIZE - 1 && field[n] != 0)
        ++n;
    std::memcpy(face, field.data(), n);
    std::memset(face + n, 0, LF_FACESIZE - n);
}

int Truncated(double value)
{
    // Truncates toward zero before SaturatedInt turns the value into an int.
    return SaturatedInt(std::trunc(value));
}

// Radians per degree.
constexpr double kDegree = 0.017453292519943295;

// The bytes an item of the kind reads, its n read where the item holds it.
size_t ItemNeeds(int kind, std::span<const uint8_t> item)
{
    // Every item starts with its kind and its size (8 bytes), and the payload follows at offset 8.
    // A height item therefore needs 8 + 8 for its double, and a face item 12 + 32 for its name
    // field at offset 12.
    switch (kind)
    {
        case kTextItemColor:
        case kTextItemWeight:
            return 12;
        case kTextItemHeight:
        case kTextItemWidth:
        case kTextItemExtra:
        case kTextItemWidthFactor:
        case kTextItemExtraFactor:
            return 16;
        case kTextItemItalic:
        case kTextItemUnderline:
        case kTextItemStrikeOut:
            return 9;
        case kTextItemFace:
            return 12 + 32;
        case kTextItemText:
        case kTextItemAdvances:
        {
            if (item.size() < 12)
                return 12;
            // The count at offset 8 sets the size: 3 text units need 12 + 6 = 18 bytes, and 3
            // advances need 16 + 24 = 40, since the doubles start at 16.
            int n = Read<int32_t>(item, 8);
            if (n <= 0)
                return kind == kTextItemText ? 12 : 16;
            return kind == kTextItemText ? 12 + 2 * size_t(n) : 16 + 8 * size_t(n);
        }
        default:
            // Unknown kinds need only the 8-byte prefix and are skipped by ApplyItem.
            return 8;
    }
}

} // namespace

BYTE TextCharacterSet(int code)
{
    // The article's code indexes this table, so 0 is ANSI and 16 is Thai.
    static const BYTE sets[] = {ANSI_CHARSET,       BALTIC_CHARSET,  CHINESEBIG5_CHARSET, DEFAULT_CHARSET,
                                EASTEUROPE_CHARSET, GB2312_CHARSET,  GREEK_CHARSET,       HANGUL_CHARSET,
                                MAC_CHARSET,        OEM_CHARSET,     RUSSIAN_CHARSET,     SHIFTJIS_CHARSET,
                                SYMBOL_CHARSET,     TURKISH_CHARSET, HEBREW_CHARSET,      ARABIC_CHARSET,
                                THAI_CHARSET};
    // sizeof counts the entries here because each one is a single byte.
    if (code < 0 || code >= int(sizeof sets))
        return DEFAULT_CHARSET;
    return sets[code];
}

TrueTypeTextState::TrueTypeTextState(HDC dc, CViewPalette* palette, double scale)
    : m_dc(dc), m_palette(palette), m_scale(scale)
{
}

TrueTypeTextState::~TrueTypeTextState()
{
    // The text colour and background mode were replaced only if some font was selected.
    if (!m_firstSelection)
    {
        SetTextColor(m_dc, m_replacedTextColor);
        SetBkMode(m_dc, m_replacedBkMode);
    }
    if (m_font)
    {
        // Selects the original font back before deleting the last one created, because a font
        // still selected into a context must not be deleted.
        SelectObject(m_dc, m_replacedFont);
        DeleteObject(m_font);
    }
}

bool TrueTypeTextState::Begin(const DrawRecord& record, std::span<const uint8_t> header, int colorIndex)
{
    if (header.size() < kTextHeaderSize)
        return false;
    // Header layout: vertical alignment at 0, horizontal at 4, right-to-left flag at 8, float
    // height at 12, float angle at 16, character set code at 20, face at 24 (32 bytes), item count
    // at 56.
    int vertical = Read<int32_t>(header, 0);
    int horizontal = Read<int32_t>(header, 4);
    int rightToLeft = Read<int32_t>(header, 8);
    float height = Read<float>(header, 12);
    float angle = Read<float>(header, 16);
    if (!std::isfinite(height) || !std::isfinite(angle))
        return false;

    // Takes 90 degrees off the angle per orientation step and brings the result into [0, 360).
    // Angle 30 with orientation 1 gives -60, then 300; (300 + 0.05) × 10 truncates to escapement
    // 3000.
    double a = std::fmod(double(angle) - 90.0 * record.shape.article.orientation, 360.0);
    if (a < 0)
        a += 360;
    int escapement = Truncated((a + 0.05) * 10);

    m_logFont = {};
    m_logFont.lfHeight = Truncated(height);
    m_logFont.lfEscapement = escapement;
    m_logFont.lfOrientation = escapement;
    m_logFont.lfWeight = FW_NORMAL;
    m_logFont.lfCharSet = TextCharacterSet(Read<int32_t>(header, 20));
    m_logFont.lfOutPrecision = OUT_TT_PRECIS;
    m_logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    m_logFont.lfQuality = DEFAULT_QUALITY;
    m_logFont.lfPitchAndFamily = VARIABLE_PITCH;
    CopyFace(m_logFont.lfFaceName, header.subspan(24, 32));

    // Vertical 1 is bottom and 2 is top, anything else the baseline; horizontal 0 centres and 2
    // right-aligns, anything else aligns left.
    m_alignment = vertical == 1 ? TA_BOTTOM : vertical == 2 ? TA_TOP : TA_BASELINE;
    m_alignment |= horizontal == 0 ? TA_CENTER : horizontal == 2 ? TA_RIGHT : TA_LEFT;
    if (rightToLeft)
        m_alignment |= TA_RTLREADING;
    // Without a palette the colour is black.
    m_textColor = m_palette ? m_palette->GetColor(colorIndex) : 0;
    m_x = record.shape.article.startX;
    m_y = record.shape.article.startY;
    m_characterExtra = 0;
    return true;
}

void TrueTypeTextState::ApplyItems(std::span<const uint8_t> article)
{
    if (article.size() < kTextHeaderSize)
        return;
    // Items start right after the header. Walking stops at an item whose size is below 8 or larger
    // than what is left, and at the first item ApplyItem rejects.
    int count = Read<int32_t>(article, 56);
    size_t at = kTextHeaderSize;
    for (int i = 0; i < count; ++i)
    {
        // at never passes the article's size, because each step adds a size already checked to
        // fit.
        if (article.size() - at < 8)
            return;
        int size = Read<int32_t>(article, at + 4);
        if (size < 8 || size_t(size) > article.size() - at)
            return;
        if (!ApplyItem(article.subspan(at, size_t(size))))
            return;
        at += size_t(size);
    }
}

bool TrueTypeTextState::ApplyItem(std::span<const uint8_t> item)
{
    if (item.size() < 8)
        return false;
    int kind = Read<int32_t>(item, 0);
    if (item.size() < ItemNeeds(kind, item))
        return false;
    switch (kind)
    {
        case kTextItemColor:
            m_textColor = m_palette ? m_palette->GetColor(Read<int32_t>(item, 8)) : 0;
            break;
        case kTextItemHeight:
            m_logFont.lfHeight = Truncated(Read<double>(item, 8));
            break;
        case kTextItemWidth:
            m_logFont.lfWidth = Truncated(Read<double>(item, 8));
            break;
        case kTextItemExtra:
            m_characterExtra = Truncated(Read<double>(item, 8));
            break;
        case kTextItemWeight:
        {
            int code = Read<int32_t>(item, 8);
            // Weight codes 0 to 9 map to 0 to 900 in steps of 100 (4 gives FW_NORMAL); any other
            // code gives normal.
            m_logFont.lfWeight = code >= 0 && code <= 9 ? 100 * code : FW_NORMAL;
            break;
        }
        case kTextItemItalic:
            // The byte at offset 8 goes straight into the flag.
            m_logFont.lfItalic = item[8];
            break;
        case kTextItemUnderline:
            m_logFont.lfUnderline = item[8];
            break;
        case kTextItemStrikeOut:
            m_logFont.lfStrikeOut = item[8];
            break;
        case kTextItemFace:
            CopyFace(m_logFont.lfFaceName, item.subspan(12, 32));
            break;
        case kTextItemText:
        {
            // The UTF-16 units follow at offset 12; a count of zero or less draws nothing but
            // still drops the advances.
            int n = Read<int32_t>(item, 8);
            if (n > 0)
                DrawText(item.subspan(12, 2 * size_t(n)));
            // Given advances serve one text only.
            m_advances.reset();
            m_advanceCount = 0;
            break;
        }
        case kTextItemWidthFactor:
        {
            // AverageCharacterWidth zeroes both width and extra to measure, so the extra in effect
            // is saved and put back. The width becomes the average times the factor: 8 × 1.5 gives
            // 12.
            int extra = m_characterExtra;
            m_logFont.lfWidth = Truncated(AverageCharacterWidth() * Read<double>(item, 8));
            m_characterExtra = extra;
            break;
        }
        case kTextItemExtraFactor:
        {
            // The same as the width factor, the other way round: here the width is kept and the
            // extra is scaled.
            int width = m_logFont.lfWidth;
            m_characterExtra = Truncated(AverageCharacterWidth() * Read<double>(item, 8));
            m_logFont.lfWidth = width;
            break;
        }
        case kTextItemAdvances:
        {
            int n = Read<int32_t>(item, 8);
            // A negative count is taken as zero. The doubles at offset 16 replace any earlier
            // advances.
            m_advanceCount = n > 0 ? n : 0;
            m_advances.reset(new double[size_t(m_advanceCount)]);
            std::memcpy(m_advances.get(), item.data() + 16, 8 * size_t(m_advanceCount));
            break;
        }
        default:
            break;
    }
    return true;
}

void TrueTypeTextState::SelectFont(const LOGFONTA& logFont, int characterExtra)
{
    HFONT font = CreateFontIndirectA(&logFont);
    // A failed CreateFontIndirectA leaves the previous font and context settings as they were.
    if (!font)
        return;
    HGDIOBJ replaced = SelectObject(m_dc, font);
    // The first selection keeps the context's original font for the destructor; later ones delete
    // the font just replaced, which is no longer selected.
    if (m_font)
        DeleteObject(m_font);
    else
        m_replacedFont = replaced;
    m_font = font;
    SetTextAlign(m_dc, m_alignment);
    SetTextCharacterExtra(m_dc, characterExtra);
    COLORREF previousColor = SetTextColor(m_dc, m_textColor);
    // The original colour and background mode are saved only once, so later selections do not
    // overwrite what the destructor restores.
    if (m_firstSelection)
    {
        m_replacedTextColor = previousColor;
        m_replacedBkMode = SetBkMode(m_dc, TRANSPARENT);
        m_firstSelection = false;
    }
}

// Measured with width 0 and character extra 0, which the caller's value
// then replaces.
int TrueTypeTextState::AverageCharacterWidth()
{
    m_logFont.lfWidth = 0;
    m_characterExtra = 0;
    // If GetTextMetricsA fails the width is 0, so a factor item then sets a zero width or extra.
    SelectFont(m_logFont, 0);
    TEXTMETRICA metrics = {};
    if (!GetTextMetricsA(m_dc, &metrics))
        return 0;
    return metrics.tmAveCharWidth;
}

void TrueTypeTextState::DrawText(std::span<const uint8_t> units)
{
    // UTF-16 into the platform's characters, a surrogate pair into one;
    // ends[i] is the unit after character i.
    std::vector<WCHAR> text;
    std::vector<size_t> ends;
    size_t unitCount = units.size() / 2;
    for (size_t u = 0; u < unitCount; ++u)
    {
        char32_t c = Read<char16_t>(units, 2 * u);
        // A high surrogate followed by a low one becomes one code point; any surrogate left
        // unpaired becomes U+FFFD.
        if (c >= 0xD800 && c < 0xDC00 && u + 1 < unitCount)
        {
            char32_t low = Read<char16_t>(units, 2 * (u + 1));
            if (low >= 0xDC00 && low < 0xE000)
            {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++u;
            }
        }
        if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        text.push_back(WCHAR(c));
        // For 'a', a surrogate pair, then 'b', ends holds 1, 3, 4.
        ends.push_back(u + 1);
    }
    int n = int(text.size());

    // Measured at a tenth (or less) while too large for the measure.
    const LONG height = m_logFont.lfHeight, width = m_logFont.lfWidth;
    const int extra = m_characterExtra;
    LOGFONTA reduced = m_logFont;
    int reducedExtra = extra;
    double factor = 1;
    // Both sizes are divided by 10 until they fit, and factor scales the measurements back: height
    // 50000 is measured at 5000 with factor 10.
    while (std::llabs(reduced.lfWidth) > kTextMeasureLimit ||
           std::llabs(reduced.lfHeight) > kTextMeasureLimit)
    {
        reduced.lfWidth /= 10;
        reduced.lfHeight /= 10;
        reducedExtra /= 10;
        factor *= 10;
    }
    SelectFont(reduced, reducedExtra);
    auto measure = [&](int i)
    {
        SIZE size = {};
        GetTextExtentPoint32W(m_dc, &text[size_t(i)], 1, &size);
        return size.cx * factor;
    };

    // Given advances are cumulative positions per UTF-16 unit; they serve
    // when they reach the last character's start.
    bool given = m_advances && (n < 2 || ends[size_t(n - 2)] <= size_t(m_advanceCount));
    std::vector<INT> advances(size_t(n), 0);
    long long sum = 0;
    double w = 0;
    // Each offset is the scaled cumulative position minus what the earlier advances already sum
    // to, so truncation errors do not add up: positions 3.4, 6.8 and 10.2 at scale 1 give 3, 3 and
    // 4.
    for (int i = 0; i + 1 < n; ++i)
    {
        w = given ? m_advances[ends[size_t(i)] - 1] : w + measure(i);
        long long next = Truncated(w * m_scale);
        advances[size_t(i)] = SaturatedInt(double(next - sum));
        sum += advances[size_t(i)];
    }
    // The run's end is the last character's start plus its measured width, scaled; the last
    // advance stays 0.
    int total = Truncated((w + measure(n - 1)) * m_scale);

    LOGFONTA drawn = m_logFont;
    // The font is drawn at the scaled size, at least 1 high, while m_logFont gets its unscaled
    // values back for later items.
    drawn.lfHeight = Truncated(height * m_scale);
    if (drawn.lfHeight == 0)
        drawn.lfHeight = 1;
    drawn.lfWidth = Truncated(width * m_scale);
    m_logFont.lfHeight = height;
    m_logFont.lfWidth = width;
    m_characterExtra = extra;
    SelectFont(drawn, 0);

    // Escapement is in tenths of a degree; y is subtracted because device y grows downward while
    // the angle is counter-clockwise.
    double theta = m_logFont.lfEscapement / 10.0 * kDegree;
    double dx = std::cos(theta), dy = std::sin(theta);
    if (sum >= kTextMeasureLimit)
    {
        // Character by character; the run's end comes from its total below,
        // once (the advances must not move the position as well).
        double x = m_x, y = m_y;
        for (int i = 0; i < n; ++i)
        {
            // Each character is drawn at its rounded accumulated position, without an advance
            // array.
            ExtTextOutW(m_dc, Truncated(x + 0.5), Truncated(y + 0.5), 0, nullptr, &text[size_t(i)], 1,
                        nullptr);
            x += dx * advances[size_t(i)];
            y -= dy * advances[size_t(i)];
        }
    }
    else
    {
        ExtTextOutW(m_dc, Truncated(m_x + 0.5), Truncated(m_y + 0.5), 0, nullptr, text.data(), UINT(n),
                    advances.data());
    }
    m_x += dx * total;
    m_y -= dy * total;
}

int DrawTrueTypeArticle(HDC dc, const DrawRecord* record, std::span<const uint8_t> data, int colorIndex,
                        CViewPalette* palette, double scale)
{
    // Answers 1 whether or not anything was drawn; a header that Begin rejects skips all items,
    // and the state's destructor restores the context on return.
    if (!record)
        return 1;
    TrueTypeTextState state(dc, palette, scale);
    if (state.Begin(*record, data, colorIndex))
        state.ApplyItems(data);
    return 1;
}
