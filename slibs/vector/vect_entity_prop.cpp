/*
 * Copies entity properties under a mask, compares them into a mask, and converts a Windows colour
 * to packed hue, lightness and saturation. CopyMasked and CompareToMask visit each maskable field,
 * and neither of them touches the time. RgbToHls works in integers on a 0-255 scale, with rounding
 * divisions.
 */
#include "vect_entity_prop.h"

#include <algorithm>
#include <ctime>

// The record must stay 128 bytes, so adding, removing or widening a field stops the build here.
static_assert(sizeof(CVectEntityProp) == 128);

// Each record starts stamped with the current time, cut to 32 bits.
CVectEntityProp::CVectEntityProp() : m_time(static_cast<int32_t>(std::time(nullptr))) {}

void CVectEntityProp::CopyMasked(const CVectEntityProp& source, const CVectEntityPropMask& mask)
{
    if (mask.Color())
        m_color = source.m_color;
    if (mask.LineWidth())
        m_lineWidth = source.m_lineWidth;
    if (mask.FillColor())
        m_fillColor = source.m_fillColor;
    if (mask.Layer())
        m_layer = source.m_layer;
    if (mask.Filled())
        m_filled = source.m_filled;
    // The filled flag is copied before the fill modes so that SetHide and SetHighlight can still
    // force it on; turning either mode on clears the other.
    if (mask.Hide())
        SetHide(source.m_hide);
    if (mask.Highlight())
        SetHighlight(source.m_highlight);
    // A plain copy of an unfilled source must not leave a fill mode that the
    // mask kept without its fill.
    if (m_hide || m_highlight)
        m_filled = true;
    if (mask.Angle())
        m_angle = source.m_angle;
    if (mask.ArrowType())
        m_arrowType = source.m_arrowType;
    if (mask.ArrowSize())
        m_arrowSize = source.m_arrowSize;
    if (mask.ArrowEnds())
        m_arrowEnds = source.m_arrowEnds;
    if (mask.LineStyle())
        m_lineStyle = source.m_lineStyle;
    // All NameSize bytes are copied, the terminator included, so the copy stays terminated.
    if (mask.Author())
        std::copy(std::begin(source.m_author), std::end(source.m_author), std::begin(m_author));
    if (mask.FontFace())
        std::copy(std::begin(source.m_fontFace), std::end(source.m_fontFace), std::begin(m_fontFace));
    if (mask.TextHeight())
        m_textHeight = source.m_textHeight;
    if (mask.Bold())
        m_bold = source.m_bold;
    if (mask.Italic())
        m_italic = source.m_italic;
    if (mask.Framed())
        m_framed = source.m_framed;
}

void CVectEntityProp::CompareToMask(const CVectEntityProp& other, CVectEntityPropMask& mask) const
{
    if (m_color != other.m_color)
        mask.SetColor(false);
    if (m_lineWidth != other.m_lineWidth)
        mask.SetLineWidth(false);
    if (m_fillColor != other.m_fillColor)
        mask.SetFillColor(false);
    if (m_layer != other.m_layer)
        mask.SetLayer(false);
    if (m_filled != other.m_filled)
        mask.SetFilled(false);
    if (m_hide != other.m_hide)
        mask.SetHide(false);
    if (m_highlight != other.m_highlight)
        mask.SetHighlight(false);
    if (m_angle != other.m_angle)
        mask.SetAngle(false);
    if (m_arrowType != other.m_arrowType)
        mask.SetArrowType(false);
    if (m_arrowSize != other.m_arrowSize)
        mask.SetArrowSize(false);
    if (m_arrowEnds != other.m_arrowEnds)
        mask.SetArrowEnds(false);
    if (m_lineStyle != other.m_lineStyle)
        mask.SetLineStyle(false);
    // Names are compared only up to NameSize characters.
    if (std::strncmp(m_author, other.m_author, NameSize) != 0)
        mask.SetAuthor(false);
    if (std::strncmp(m_fontFace, other.m_fontFace, NameSize) != 0)
        mask.SetFontFace(false);
    if (m_textHeight != other.m_textHeight)
        mask.SetTextHeight(false);
    if (m_bold != other.m_bold)
        mask.SetBold(false);
    if (m_italic != other.m_italic)
        mask.SetItalic(false);
    if (m_framed != other.m_framed)
        mask.SetFramed(false);
}

DWORD RgbToHls(COLORREF color)
{
    const int r = GetRValue(color);
    const int g = GetGValue(color);
    const int b = GetBValue(color);
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    const int sum = max + min;
    // 255 times (sum + 1) divided by 510 is (max + min + 1) / 2 in integer division, half the sum
    // rounded up; white gives 511 / 2 = 255.
    const int lightness = (sum * 255 + 255) / 510;
    int saturation = 0;
    // A grey, where max equals min, keeps saturation 0 and hue 170.
    int hue = 170;
    if (max != min)
    {
        const int d = max - min;
        // Below half lightness the spread is divided by the sum, above it by the complement 510 -
        // sum; both divisions are rounded.
        if (lightness < 128)
            saturation = (d * 255 + sum / 2) / sum;
        else
            saturation = (d * 255 + (510 - sum) / 2) / (510 - sum);
        // Each of rd, gd and bd is that component's distance below max, scaled to 42 per spread
        // and rounded.
        const int rd = ((max - r) * 42 + d / 2) / d;
        const int gd = ((max - g) * 42 + d / 2) / d;
        const int bd = ((max - b) * 42 + d / 2) / d;
        // Pure red 255,0,0: sum 255, lightness 128, saturation (65025 + 127) / 255 = 255, gd = bd
        // = 42, hue 0; the result is 0x8000FF.
        if (r == max)
            hue = bd - gd;
        else if (g == max)
            hue = 85 + rd - bd;
        else
            hue = 170 + gd - rd;
        // Red with more blue than green makes bd - gd negative, which wraps by adding 255.
        if (hue < 0)
            hue += 255;
        if (hue > 255)
            hue -= 255;
    }
    return static_cast<DWORD>(saturation) | static_cast<DWORD>(hue) << 8 |
           static_cast<DWORD>(lightness) << 16;
}
