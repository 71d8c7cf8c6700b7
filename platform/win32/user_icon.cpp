// The system's icons: the four a message box shows (stop, question,
// exclamation, information), 32 pixels square, drawn with the context's
// own pens and brushes wherever DrawIcon puts them.

#include "user_p.h"
#include "winerror.h"

#include <initializer_list>

namespace win32user
{

namespace
{

// Fills a shape in one colour, outlined in another (none: the fill's).
template <class Shape>
void Filled(HDC hdc, COLORREF fill, COLORREF outline, Shape shape)
{
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, outline);
    HGDIOBJ oldBrush = SelectObject(hdc, brush);
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    shape();
    SelectObject(hdc, oldPen);
    SelectObject(hdc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

void Shape(HDC hdc, int x, int y, std::initializer_list<POINT> points)
{
    POINT placed[8];
    int count = 0;
    for (const POINT& p : points)
    {
        placed[count++] = {x + p.x, y + p.y};
    }
    Polygon(hdc, placed, count);
}

// A round sign: the disc and its rim.
void Disc(HDC hdc, int x, int y, COLORREF fill, COLORREF rim)
{
    Filled(hdc, fill, rim, [&] { Ellipse(hdc, x + 1, y + 1, x + 31, y + 31); });
}

void Stop(HDC hdc, int x, int y)
{
    const COLORREF white = RGB(255, 255, 255);
    Disc(hdc, x, y, RGB(212, 32, 32), RGB(128, 0, 0));
    Filled(hdc, white, white,
           [&]
           {
               Shape(hdc, x, y, {{9, 12}, {12, 9}, {22, 19}, {19, 22}});
               Shape(hdc, x, y, {{19, 9}, {22, 12}, {12, 22}, {9, 19}});
           });
}

void Question(HDC hdc, int x, int y)
{
    const COLORREF white = RGB(255, 255, 255);
    Disc(hdc, x, y, RGB(32, 96, 200), RGB(16, 48, 128));
    // The hook: over the top from the left, down the right into the stem.
    LOGBRUSH stroke = {BS_SOLID, white, 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 3, &stroke, 0, nullptr);
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    Arc(hdc, x + 11, y + 7, x + 21, y + 17, x + 20, y + 15, x + 11, y + 11);
    MoveToEx(hdc, x + 19, y + 15, nullptr);
    LineTo(hdc, x + 16, y + 17);
    LineTo(hdc, x + 16, y + 19);
    SelectObject(hdc, oldPen);
    DeleteObject(pen);
    Filled(hdc, white, white, [&] { Ellipse(hdc, x + 14, y + 22, x + 19, y + 27); });
}

void Exclamation(HDC hdc, int x, int y)
{
    const COLORREF black = RGB(0, 0, 0);
    Filled(hdc, RGB(255, 204, 0), RGB(128, 96, 0), [&] { Shape(hdc, x, y, {{16, 2}, {30, 28}, {2, 28}}); });
    Filled(hdc, black, black,
           [&]
           {
               Shape(hdc, x, y, {{14, 10}, {18, 10}, {17, 20}, {15, 20}});
               Ellipse(hdc, x + 14, y + 22, x + 19, y + 27);
           });
}

void Information(HDC hdc, int x, int y)
{
    const COLORREF white = RGB(255, 255, 255);
    Disc(hdc, x, y, RGB(32, 96, 200), RGB(16, 48, 128));
    Filled(hdc, white, white,
           [&]
           {
               Ellipse(hdc, x + 14, y + 6, x + 19, y + 11);
               Shape(hdc, x, y, {{12, 13}, {18, 13}, {18, 23}, {20, 23}, {20, 25}, {12, 25}, {12, 23}, {14, 23}});
               Shape(hdc, x, y, {{14, 15}, {12, 15}, {12, 13}, {14, 13}});
           });
}

struct SystemIcon
{
    UINT id;
    void (*draw)(HDC hdc, int x, int y);
};

const SystemIcon kSystemIcons[] = {
    {32513, Stop}, {32514, Question}, {32515, Exclamation}, {32516, Information}};

const SystemIcon* FindIcon(HICON icon)
{
    for (const SystemIcon& known : kSystemIcons)
    {
        if (reinterpret_cast<HICON>(const_cast<SystemIcon*>(&known)) == icon)
        {
            return &known;
        }
    }
    return nullptr;
}

} // namespace

} // namespace win32user

using namespace win32user;

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name)
{
    // Only the system's icons: modules bring none of their own.
    if (instance == nullptr && name != nullptr && IS_INTRESOURCE(name))
    {
        const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
        for (const SystemIcon& known : kSystemIcons)
        {
            if (known.id == id)
            {
                return reinterpret_cast<HICON>(const_cast<SystemIcon*>(&known));
            }
        }
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON icon)
{
    const SystemIcon* known = FindIcon(icon);
    if (hdc == nullptr || known == nullptr)
    {
        return FALSE;
    }
    const int saved = SaveDC(hdc);
    known->draw(hdc, x, y);
    RestoreDC(hdc, saved);
    return TRUE;
}

BOOL WINAPI DestroyIcon(HICON icon)
{
    // The system's icons are shared and live as long as the process.
    return FindIcon(icon) != nullptr ? TRUE : FALSE;
}
