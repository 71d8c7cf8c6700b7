#pragma once

// The drawing and bookkeeping properties of one entity, which every entity,
// mouse tool and the tool host carry, and the mask that says which of them a
// change applies to or which of them a selection shares.

#include <windef.h>

#include <cstdint>
#include <cstring>

#include "invariant.h"

class CVectEntityPropMask;

// Fill modes: hide and highlight exclude each other and either one implies
// filled; the setters keep it so.
class CVectEntityProp
{
public:
    // Line style 1, text height 0.1, arrow size 1 and ends 1, the current
    // time; everything else 0, false or empty.
    CVectEntityProp();

    // Line width in page units.
    double LineWidth() const { return m_lineWidth; }
    void SetLineWidth(double w)
    {
        VASSERT(w >= 0);
        m_lineWidth = w;
    }
    // Rotation in degrees.
    double Angle() const { return m_angle; }
    void SetAngle(double a) { m_angle = a; }
    // Text height in page units.
    double TextHeight() const { return m_textHeight; }
    void SetTextHeight(double ht)
    {
        VASSERT_TEXT(ht > 0., "ht > 0.");
        m_textHeight = ht;
    }
    // Seconds since 1970, UTC.
    int32_t Time() const { return m_time; }
    void SetTime(int32_t t) { m_time = t; }
    int Layer() const { return m_layer; }
    void SetLayer(int lyr)
    {
        VASSERT(lyr >= 0);
        m_layer = lyr;
    }
    // Palette index of the line colour.
    int Color() const { return m_color; }
    void SetColor(int c)
    {
        VASSERT(c >= 0);
        m_color = c;
    }
    // Palette index of the fill colour.
    int FillColor() const { return m_fillColor; }
    void SetFillColor(int a)
    {
        VASSERT(a >= 0);
        m_fillColor = a;
    }
    // What a new markup line takes.
    int ArrowType() const { return m_arrowType; }
    void SetArrowType(int type) { m_arrowType = type; }
    int ArrowSize() const { return m_arrowSize; }
    void SetArrowSize(int size) { m_arrowSize = size; }
    int ArrowEnds() const { return m_arrowEnds; }
    void SetArrowEnds(int ends) { m_arrowEnds = ends; }
    // 1 continuous, 2 to 5 dashed.
    int LineStyle() const { return m_lineStyle; }
    void SetLineStyle(int s)
    {
        VASSERT_TEXT(s >= 0, "w >= 0");
        m_lineStyle = s;
    }

    bool IsHighlight() const { return m_highlight; }
    void SetHighlight(bool h)
    {
        m_highlight = h;
        if (h)
        {
            m_hide = false;
            m_filled = true;
        }
    }
    bool IsHide() const { return m_hide; }
    void SetHide(bool h)
    {
        m_hide = h;
        if (h)
        {
            m_highlight = false;
            m_filled = true;
        }
    }
    bool IsFilled() const { return m_filled; }
    // Cannot clear the flag while a fill mode is on.
    void SetFilled(bool f) { m_filled = f || m_hide || m_highlight; }

    bool IsBold() const { return m_bold; }
    void SetBold(bool b) { m_bold = b; }
    bool IsItalic() const { return m_italic; }
    void SetItalic(bool i) { m_italic = i; }
    bool IsFramed() const { return m_framed; }
    void SetFramed(bool f) { m_framed = f; }

    // At most 31 characters are kept; a null name clears.
    const char* Author() const { return m_author; }
    void SetAuthor(const char* name) { CopyName(m_author, name); }
    const char* FontFace() const { return m_fontFace; }
    void SetFontFace(const char* name) { CopyName(m_fontFace, name); }

    // Copies from the source the properties whose mask flag is set (never
    // the time). The fill modes go through their setters after the plain
    // copy of the filled flag.
    void CopyMasked(const CVectEntityProp& source, const CVectEntityPropMask& mask);
    // Clears in the mask the flag of every property that differs; the time
    // is not compared and no flag is ever set.
    void CompareToMask(const CVectEntityProp& other, CVectEntityPropMask& mask) const;

    void AssertValid() const {}

    static constexpr int NameSize = 32;

private:
    static void CopyName(char (&dest)[NameSize], const char* name)
    {
        // The last character is never written, so the array stays terminated.
        std::strncpy(dest, name != nullptr ? name : "", NameSize - 1);
    }

    double m_lineWidth = 0.0;
    double m_angle = 0.0;
    double m_textHeight = 0.1;
    int32_t m_time = 0;
    int m_layer = 0;
    int m_color = 0;
    int m_fillColor = 0;
    int m_arrowType = 0;
    int m_arrowSize = 1;
    int m_arrowEnds = 1;
    int m_lineStyle = 1;
    bool m_highlight = false;
    bool m_hide = false;
    bool m_filled = false;
    bool m_bold = false;
    bool m_italic = false;
    bool m_framed = false;
    char m_author[NameSize] = {};
    char m_fontFace[NameSize] = {};
};

// One flag per maskable property (the time has none).
class CVectEntityPropMask
{
public:
    explicit CVectEntityPropMask(bool all = false)
        : m_color(all), m_lineWidth(all), m_fillColor(all), m_layer(all), m_filled(all), m_highlight(all),
          m_hide(all), m_angle(all), m_arrowType(all), m_arrowSize(all), m_arrowEnds(all), m_lineStyle(all),
          m_author(all), m_textHeight(all), m_fontFace(all), m_italic(all), m_bold(all), m_framed(all)
    {
    }

    bool Color() const { return m_color; }
    void SetColor(bool f) { m_color = f; }
    bool LineWidth() const { return m_lineWidth; }
    void SetLineWidth(bool f) { m_lineWidth = f; }
    bool FillColor() const { return m_fillColor; }
    void SetFillColor(bool f) { m_fillColor = f; }
    bool Layer() const { return m_layer; }
    void SetLayer(bool f) { m_layer = f; }
    bool Filled() const { return m_filled; }
    void SetFilled(bool f) { m_filled = f; }
    bool Highlight() const { return m_highlight; }
    void SetHighlight(bool f) { m_highlight = f; }
    bool Hide() const { return m_hide; }
    void SetHide(bool f) { m_hide = f; }
    bool Angle() const { return m_angle; }
    void SetAngle(bool f) { m_angle = f; }
    bool ArrowType() const { return m_arrowType; }
    void SetArrowType(bool f) { m_arrowType = f; }
    bool ArrowSize() const { return m_arrowSize; }
    void SetArrowSize(bool f) { m_arrowSize = f; }
    bool ArrowEnds() const { return m_arrowEnds; }
    void SetArrowEnds(bool f) { m_arrowEnds = f; }
    bool LineStyle() const { return m_lineStyle; }
    void SetLineStyle(bool f) { m_lineStyle = f; }
    bool Author() const { return m_author; }
    void SetAuthor(bool f) { m_author = f; }
    bool TextHeight() const { return m_textHeight; }
    void SetTextHeight(bool f) { m_textHeight = f; }
    bool FontFace() const { return m_fontFace; }
    void SetFontFace(bool f) { m_fontFace = f; }
    bool Italic() const { return m_italic; }
    void SetItalic(bool f) { m_italic = f; }
    bool Bold() const { return m_bold; }
    void SetBold(bool f) { m_bold = f; }
    bool Framed() const { return m_framed; }
    void SetFramed(bool f) { m_framed = f; }

    bool operator==(const CVectEntityPropMask&) const = default;

private:
    bool m_color;
    bool m_lineWidth;
    bool m_fillColor;
    bool m_layer;
    bool m_filled;
    bool m_highlight;
    bool m_hide;
    bool m_angle;
    bool m_arrowType;
    bool m_arrowSize;
    bool m_arrowEnds;
    bool m_lineStyle;
    bool m_author;
    bool m_textHeight;
    bool m_fontFace;
    bool m_italic;
    bool m_bold;
    bool m_framed;
};

// Hue, lightness and saturation on a 0-255 scale of a Windows colour value:
// saturation in the low byte, hue in the second, lightness in the third.
DWORD RgbToHls(COLORREF color);
