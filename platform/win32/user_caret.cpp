// The caret: one for the process, owned by a window, drawn over that
// window's client area in its picture (never into its pixels, which stay
// what the window drew) by inverting its rectangle, blinking.

#include "user_p.h"

#include <cstdint>

namespace win32user
{

namespace
{

// As Windows sets it by default.
constexpr UINT kBlinkTime = 530;

const HBITMAP kGrayCaret = reinterpret_cast<HBITMAP>(1);

// The caret shows from the moment it was last shown or moved, so that the
// person sees at once where typing goes, and blinks from there.
void RestartBlink()
{
    Global().caretBlinkStart = Now();
}

// The blinks since the caret last showed or moved: it is on after an even
// number.
uint64_t Blinked(const State& state)
{
    const uint64_t now = Now();
    return (now > state.caretBlinkStart ? now - state.caretBlinkStart : 0) / kBlinkTime;
}

// Whether the caret shows now: it is made, not hidden, and its blinking
// has it on.
bool Shows(const State& state)
{
    return state.caret.exists && state.caret.hideCount == 0 && Blinked(state) % 2 == 0;
}

// The caret, where it is made and the window (null: any) owns it.
StandInCaretState* OwnedCaret(HWND hwnd)
{
    StandInCaretState& caret = Global().caret;
    return caret.exists && (hwnd == nullptr || hwnd == caret.owner) ? &caret : nullptr;
}

void InvertGray(HDC hdc, int x, int y, int width, int height)
{
    // Every other pixel, as a checkerboard; rows of a monochrome bitmap
    // are padded to 16 bits.
    static const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(pattern);
    HGDIOBJ old = SelectObject(hdc, brush);
    SetBrushOrgEx(hdc, x, y, nullptr);
    PatBlt(hdc, x, y, width, height, PATINVERT);
    SelectObject(hdc, old);
    DeleteObject(brush);
    DeleteObject(pattern);
}

void InvertBitmap(HDC hdc, int x, int y, int width, int height, HBITMAP bitmap)
{
    HDC source = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(source, bitmap);
    BitBlt(hdc, x, y, width, height, source, 0, 0, SRCINVERT);
    SelectObject(source, old);
    DeleteDC(source);
}

} // namespace

void DrawCaret(const Window& window, HDC hdc, POINT client)
{
    const State& state = Global();
    const StandInCaretState& caret = state.caret;
    if (caret.owner != window.handle || !Shows(state))
    {
        return;
    }
    const int x = client.x + caret.position.x;
    const int y = client.y + caret.position.y;
    BITMAP shape = {};
    if (caret.bitmap == nullptr)
    {
        PatBlt(hdc, x, y, caret.width, caret.height, DSTINVERT);
    }
    else if (caret.bitmap == kGrayCaret)
    {
        InvertGray(hdc, x, y, caret.width, caret.height);
    }
    else if (GetObjectA(caret.bitmap, sizeof shape, &shape) != 0)
    {
        InvertBitmap(hdc, x, y, caret.width, caret.height, caret.bitmap);
    }
}

uint64_t NextCaretBlink(const ThreadQueue& self)
{
    const State& state = Global();
    const StandInCaretState& caret = state.caret;
    const Window* owner = caret.exists ? Find(caret.owner) : nullptr;
    if (owner == nullptr || owner->thread != &self || caret.hideCount > 0 || !Visible(*owner))
    {
        return 0;
    }
    return RealDeadline(state.caretBlinkStart + (Blinked(state) + 1) * kBlinkTime);
}

void CaretLeavesWith(HWND focus)
{
    StandInCaretState& caret = Global().caret;
    if (caret.exists && caret.owner == focus)
    {
        caret = StandInCaretState();
    }
}

void ResetCaret()
{
    State& state = Global();
    state.caret = StandInCaretState();
    state.caretBlinkStart = 0;
}

} // namespace win32user

using namespace win32user;

BOOL WINAPI CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height)
{
    Locked lock;
    if (Find(hwnd) == nullptr)
    {
        return FALSE;
    }
    BITMAP shape = {};
    if (bitmap != nullptr && bitmap != kGrayCaret)
    {
        // A bitmap caret takes the bitmap's size.
        if (GetObjectA(bitmap, sizeof shape, &shape) == 0)
        {
            return FALSE;
        }
        width = shape.bmWidth;
        height = shape.bmHeight;
    }
    StandInCaretState& caret = Global().caret;
    caret = StandInCaretState();
    caret.exists = true;
    caret.owner = hwnd;
    caret.bitmap = bitmap;
    caret.width = width != 0 ? width : GetSystemMetrics(SM_CXBORDER);
    caret.height = height != 0 ? height : GetSystemMetrics(SM_CYBORDER);
    caret.hideCount = 1;
    return TRUE;
}

BOOL WINAPI DestroyCaret()
{
    Locked lock;
    StandInCaretState& caret = Global().caret;
    if (!caret.exists)
    {
        return FALSE;
    }
    caret = StandInCaretState();
    return TRUE;
}

BOOL WINAPI ShowCaret(HWND hwnd)
{
    Locked lock;
    StandInCaretState* caret = OwnedCaret(hwnd);
    if (caret == nullptr)
    {
        return FALSE;
    }
    if (caret->hideCount > 0 && --caret->hideCount == 0)
    {
        RestartBlink();
    }
    return TRUE;
}

BOOL WINAPI HideCaret(HWND hwnd)
{
    Locked lock;
    StandInCaretState* caret = OwnedCaret(hwnd);
    if (caret == nullptr)
    {
        return FALSE;
    }
    ++caret->hideCount;
    return TRUE;
}

BOOL WINAPI SetCaretPos(int x, int y)
{
    Locked lock;
    StandInCaretState& caret = Global().caret;
    if (!caret.exists)
    {
        return FALSE;
    }
    caret.position = {x, y};
    RestartBlink();
    return TRUE;
}

BOOL WINAPI GetCaretPos(LPPOINT point)
{
    Locked lock;
    StandInCaretState& caret = Global().caret;
    if (point == nullptr || !caret.exists)
    {
        return FALSE;
    }
    *point = caret.position;
    return TRUE;
}

UINT WINAPI GetCaretBlinkTime()
{
    Locked lock;
    return kBlinkTime;
}

StandInCaretState StandInGetCaret()
{
    Locked lock;
    return Global().caret;
}

bool StandInCaretShows()
{
    Locked lock;
    return Shows(Global());
}
