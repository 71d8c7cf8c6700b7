// The Windows canvas: text, fonts and the caret.
//
// Text is drawn as glyph outlines taken in the measuring context; that part
// of the canvas comes next. Until then these draw and measure nothing: no
// caret is made, no font is selected and every extent is empty.

#include "win_canvas.h"

#include "win_canvas_p.h"

double CWinCanvas::StringWidth(std::string text) const
{
    (void)text;
    return 0.0;
}

CLPoint CWinCanvas::CreateCaretDevice(const CLPoint& size, double angle)
{
    (void)size;
    (void)angle;
    return CLPoint(0, 0);
}

void CWinCanvas::HideCaret() {}

void CWinCanvas::ShowCaret() {}

int CWinCanvas::GetTextAlign() const
{
    return 0;
}

int CWinCanvas::SetTextAlign(int align)
{
    (void)align;
    return 0;
}

bool CWinCanvas::DrawTextDevice(LONG x, LONG y, const char* text, int count, const CLRect& box)
{
    (void)x;
    (void)y;
    (void)text;
    (void)count;
    (void)box;
    return false;
}

void CWinCanvas::SelectFontHandle(HFONT font)
{
    (void)font;
}

void CWinCanvas::BeginTextDevice(const CLRect& box)
{
    (void)box;
}

void CWinCanvas::EndText() {}

HFONT CWinCanvas::SetFont(const char* face, int pointSize, bool italic, bool bold)
{
    (void)face;
    (void)pointSize;
    (void)italic;
    (void)bold;
    return nullptr;
}

HFONT CWinCanvas::SelectFontDevice(const CLRect& rect, const char* face)
{
    (void)rect;
    (void)face;
    return nullptr;
}

void CWinCanvas::FontHeightDevice(int& height) const
{
    height = 0;
}

void CWinCanvas::TextExtentDevice(const char* text, int count, CLRect& extent) const
{
    (void)text;
    (void)count;
    extent = win_canvas_detail::DeviceRect(0, 0, 0, 0);
}

double CWinCanvas::CharAspect(char character)
{
    (void)character;
    return 0.0;
}

void CWinCanvas::SetCaretPosDevice(const CLPoint& point)
{
    (void)point;
}

void CWinCanvas::DestroyCaret() {}
