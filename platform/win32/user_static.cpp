// The STATIC class: text, pictures, rectangles, frames and owner-drawn
// statics.

#include "user_p.h"

namespace win32user
{

namespace
{

// Holds the per-control state of a static, attached at WM_NCCREATE and found again through
// ControlOf.
struct StaticData : ControlData
{
    // A bitmap for SS_BITMAP or an icon for SS_ICON; STM_GETIMAGE and STM_GETICON both return it.
    HANDLE image = nullptr;
    bool ownImage = false; // loaded from the creation text, deleted with the control
};

// Draws the control according to the type in the low bits of its style. The control font is
// selected for the whole drawing and restored before EndPaint.
void Paint(HWND hwnd, const StaticData& data)
{
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(hwnd, &paint);
    if (hdc == nullptr)
    {
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    UINT type = style & SS_TYPEMASK;
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    HGDIOBJ oldFont = SelectObject(hdc, ControlFont(hwnd));
    switch (type)
    {
        case SS_BLACKRECT:
        case SS_GRAYRECT:
        case SS_WHITERECT:
        {
            // The table is indexed by type minus SS_BLACKRECT, which relies on the black, gray and
            // white kinds being consecutive style values.
            static const int colours[] = {COLOR_WINDOWFRAME, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT};
            FillRect(hdc, &client, GetSysColorBrush(colours[type - SS_BLACKRECT]));
            break;
        }
        case SS_BLACKFRAME:
        case SS_GRAYFRAME:
        case SS_WHITEFRAME:
        {
            static const int colours[] = {COLOR_WINDOWFRAME, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT};
            FrameRect(hdc, &client, GetSysColorBrush(colours[type - SS_BLACKFRAME]));
            break;
        }
        case SS_ETCHEDHORZ:
            DrawEdge(hdc, &client, EDGE_ETCHED, BF_TOP);
            break;
        case SS_ETCHEDVERT:
            DrawEdge(hdc, &client, EDGE_ETCHED, BF_LEFT);
            break;
        case SS_ETCHEDFRAME:
            DrawEdge(hdc, &client, EDGE_ETCHED, BF_RECT);
            break;
        case SS_OWNERDRAW:
        {
            // The parent draws the whole item; the only state passed is whether the control is
            // disabled.
            DRAWITEMSTRUCT item = {ODT_STATIC,
                                   static_cast<UINT>(GetDlgCtrlID(hwnd)),
                                   0,
                                   ODA_DRAWENTIRE,
                                   enabled ? 0u : static_cast<UINT>(ODS_DISABLED),
                                   hwnd,
                                   hdc,
                                   client,
                                   0};
            SendMessageA(GetParent(hwnd), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
            break;
        }
        case SS_BITMAP:
        {
            // The background is filled first, so the space around a smaller picture takes the
            // colour from WM_CTLCOLORSTATIC.
            FillRect(hdc, &client, ControlBrush(hwnd, hdc, WM_CTLCOLORSTATIC));
            BITMAP bitmap;
            if (data.image != nullptr && GetObjectA(data.image, sizeof bitmap, &bitmap))
            {
                HDC source = CreateCompatibleDC(hdc);
                HGDIOBJ old = SelectObject(source, data.image);
                // Centred, a 40-wide bitmap in a 100-wide client starts at x = 30; a picture wider
                // than the client gets a negative offset and is cut on both sides.
                int x = (style & SS_CENTERIMAGE) ? (client.right - bitmap.bmWidth) / 2 : 0;
                int y = (style & SS_CENTERIMAGE) ? (client.bottom - bitmap.bmHeight) / 2 : 0;
                BitBlt(hdc, x, y, bitmap.bmWidth, bitmap.bmHeight, source, 0, 0, SRCCOPY);
                SelectObject(source, old);
                DeleteDC(source);
            }
            break;
        }
        case SS_ICON:
        {
            FillRect(hdc, &client, ControlBrush(hwnd, hdc, WM_CTLCOLORSTATIC));
            // The icon is treated as square and sized by the system icon width.
            const int size = GetSystemMetrics(SM_CXICON);
            const int x = (style & SS_CENTERIMAGE) ? (client.right - size) / 2 : 0;
            const int y = (style & SS_CENTERIMAGE) ? (client.bottom - size) / 2 : 0;
            DrawIcon(hdc, x, y, static_cast<HICON>(data.image));
            break;
        }
        default:
        {
            HBRUSH brush = ControlBrush(hwnd, hdc, WM_CTLCOLORSTATIC);
            FillRect(hdc, &client, brush);
            if (style & SS_SUNKEN)
            {
                // The text stays inside the edge.
                DrawEdge(hdc, &client, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
            }
            // Alignment follows the style type; a type that is neither centre nor right aligns
            // left.
            UINT format = DT_EXPANDTABS;
            format |= type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
            // An ellipsis keeps the text to one line.
            UINT ellipsis = (style & SS_ELLIPSISMASK) == SS_PATHELLIPSIS ? DT_PATH_ELLIPSIS
                            : (style & SS_ELLIPSISMASK) == SS_ENDELLIPSIS ? DT_END_ELLIPSIS
                                                                         : 0;
            format |= ellipsis;
            // Plain and no-wrap statics stay on one line, as do those with an ellipsis; all others
            // wrap at words.
            format |= (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP || ellipsis) ? DT_SINGLELINE : DT_WORDBREAK;
            // With SS_NOPREFIX, ampersands show as they are; otherwise the mnemonic underline is
            // hidden unless keyboard cues are on.
            format |= (style & SS_NOPREFIX) ? DT_NOPREFIX : KeyboardCues(hwnd) ? 0 : DT_HIDEPREFIX;
            // Vertical centring works only with single-line text, so it forces one line.
            format |= (style & SS_CENTERIMAGE) ? (DT_VCENTER | DT_SINGLELINE) : 0;
            SetBkMode(hdc, TRANSPARENT);
            if (!enabled)
            {
                SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
            }
            // Text longer than the buffer is cut to 1023 characters.
            char text[1024];
            GetWindowTextA(hwnd, text, sizeof text);
            DrawTextA(hdc, text, -1, &client, format);
            break;
        }
    }
    SelectObject(hdc, oldFont);
    EndPaint(hwnd, &paint);
}

} // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The lock is held for every message, including those passed on to DefWindowProcA.
    Locked lock;
    if (message == WM_NCCREATE)
    {
        Window* window = Find(hwnd);
        auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        if (window != nullptr)
        {
            auto data = std::make_unique<StaticData>();
            // A picture static names its bitmap in its text.
            if ((static_cast<DWORD>(create->style) & SS_TYPEMASK) == SS_BITMAP && create->lpszName != nullptr)
            {
                // The bitmap is loaded from the creating module with the text as its resource
                // name, and the control owns it only if the load succeeded.
                data->image = LoadBitmapA(create->hInstance, create->lpszName);
                data->ownImage = data->image != nullptr;
                window->control = std::move(data);
                return TRUE;
            }
            window->control = std::move(data);
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // Messages that arrive before the data exists, or for a window not found at creation, get
    // default handling.
    StaticData* data = ControlOf<StaticData>(hwnd);
    if (data == nullptr)
    {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    switch (message)
    {
        case WM_NCDESTROY:
            // Only an image the control loaded itself is deleted; one set with STM_SETIMAGE stays
            // the caller's.
            if (data->ownImage && data->image != nullptr)
            {
                DeleteObject(data->image);
            }
            data->image = nullptr;
            return DefWindowProcA(hwnd, message, wParam, lParam);
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        // The previous handle is returned only when the caller owned it; an image loaded at
        // creation is deleted instead and NULL is returned. The image type in wParam is not
        // checked, and the control never owns the new handle.
        case STM_SETIMAGE:
        {
            HANDLE old = data->image;
            if (data->ownImage && old != nullptr)
            {
                DeleteObject(old);
                old = nullptr;
            }
            data->ownImage = false;
            data->image = reinterpret_cast<HANDLE>(lParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETIMAGE:
        case STM_GETICON:
            return reinterpret_cast<LRESULT>(data->image);
        case WM_SETFONT:
            DefWindowProcA(hwnd, message, wParam, lParam);
            // A nonzero low word of lParam asks for a redraw.
            if (LOWORD(lParam))
            {
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case STM_SETICON:
            // The icon stays its owner's, as a set image does.
            return SendMessageA(hwnd, STM_SETIMAGE, IMAGE_ICON, static_cast<LPARAM>(wParam));
        // Paint reads both the text and the enabled state, so either change repaints the whole
        // control without erasing.
        case WM_SETTEXT:
        case WM_ENABLE:
        {
            LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return result;
        }
        // Reports the background as erased without drawing it; the rectangle, picture and text
        // branches of Paint fill the client themselves.
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint(hwnd, *data);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace win32user
