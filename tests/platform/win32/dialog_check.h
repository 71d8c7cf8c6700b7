#pragma once

// What a person needs of a dialog on the screen, checked against the
// template it was made from: every control there, every shown control in
// the dialog's picture (its own pixels at its place, not covered and not
// cut off), and Tab going round the tab stops in the template's order.

#include "key_names.h"
#include "pdf_picture.h"
#include "standin_resource.h"
#include "standin_user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <commdlg.h>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>
#include <windows.h>

namespace dialogcheck
{

// A pixel of a window's surface, 0xRRGGBB.
inline uint32_t PixelOf(const StandInSurface& surface, int x, int y)
{
    return static_cast<const uint32_t*>(surface.bits)[static_cast<size_t>(y) * (surface.stride / 4) + x] & 0xFFFFFF;
}

// The controls of a dialog in the order they were made.
inline std::vector<HWND> ControlsOf(HWND dialog)
{
    std::vector<HWND> controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        controls.push_back(child);
    return controls;
}

inline std::string ClassOf(HWND hwnd)
{
    char name[64] = "";
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

inline bool IsGroupBox(HWND hwnd)
{
    return strcasecmp(ClassOf(hwnd).c_str(), "BUTTON") == 0 &&
           (GetWindowLongA(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

inline bool IsRadio(HWND hwnd)
{
    LONG type = GetWindowLongA(hwnd, GWL_STYLE) & BS_TYPEMASK;
    return strcasecmp(ClassOf(hwnd).c_str(), "BUTTON") == 0 && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
}

inline std::string Describe(HWND control)
{
    char text[64] = "";
    GetWindowTextA(control, text, sizeof text);
    return ClassOf(control) + " " + std::to_string(GetDlgCtrlID(control)) + " \"" + text + "\"";
}

// A control for each item of the template, of its class, in its order.
inline testing::AssertionResult HoldsTheTemplate(HWND dialog, const StandInDialogTemplate& dialogTemplate)
{
    std::vector<HWND> controls = ControlsOf(dialog);
    if (controls.size() != dialogTemplate.items.size())
        return testing::AssertionFailure() << controls.size() << " controls for " << dialogTemplate.items.size()
                                           << " items of the template";
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const StandInDialogItem& item = dialogTemplate.items[i];
        if (strcasecmp(ClassOf(controls[i]).c_str(), item.windowClass.c_str()) != 0 ||
            GetDlgCtrlID(controls[i]) != item.id)
            return testing::AssertionFailure() << "item " << i << " (" << item.windowClass << " " << item.id
                                               << ") is " << Describe(controls[i]);
    }
    return testing::AssertionSuccess();
}

// Every shown control shows whole in the dialog's picture: the pixels at
// its client area are those it drew, inverted where its caret shows. Of a
// group box, whose inside belongs to the controls it frames, the sides and
// bottom of its frame.
inline testing::AssertionResult ShowsEveryControl(HWND dialog)
{
    // A display's caret blinks by the clock: the picture is one taken while
    // the caret stayed as it was.
    bool caretShows = StandInCaretShows();
    HBITMAP picture = StandInWindowPicture(dialog);
    for (int tries = 0; tries < 10 && StandInCaretShows() != caretShows; ++tries)
    {
        DeleteObject(picture);
        caretShows = StandInCaretShows();
        picture = StandInWindowPicture(dialog);
    }
    const StandInCaretState caret = StandInGetCaret();
    DIBSECTION section = {};
    if (picture == nullptr || GetObjectA(picture, sizeof section, &section) != static_cast<int>(sizeof section))
        return testing::AssertionFailure() << "no picture of the dialog";
    const auto* pixels = static_cast<const uint32_t*>(section.dsBm.bmBits);
    const int width = section.dsBm.bmWidth;
    const int height = section.dsBm.bmHeight;
    RECT window;
    GetWindowRect(dialog, &window);
    testing::AssertionResult result = testing::AssertionSuccess();
    bool failed = false;
    for (HWND control : ControlsOf(dialog))
    {
        if (!IsWindowVisible(control))
            continue;
        StandInSurface surface;
        if (!StandInWindowSurface(control, &surface) || surface.bits == nullptr)
        {
            result = testing::AssertionFailure() << Describe(control) << " has no pixels";
            failed = true;
            break;
        }
        POINT origin = {0, 0};
        ClientToScreen(control, &origin);
        origin.x -= window.left;
        origin.y -= window.top;
        const bool frameOnly = IsGroupBox(control);
        const bool caretHere = caretShows && caret.owner == control;
        int differ = 0;
        for (int y = 0; y < surface.height; ++y)
            for (int x = 0; x < surface.width; ++x)
            {
                if (frameOnly && x >= 2 && x < surface.width - 2 && y < surface.height - 2)
                    continue;
                const int px = origin.x + x;
                const int py = origin.y + y;
                const bool inverted = caretHere && x >= caret.position.x && x < caret.position.x + caret.width &&
                                      y >= caret.position.y && y < caret.position.y + caret.height;
                if (px < 0 || py < 0 || px >= width || py >= height ||
                    (pixels[static_cast<size_t>(py) * width + px] & 0xFFFFFF) !=
                        (PixelOf(surface, x, y) ^ (inverted ? 0xFFFFFFu : 0u)))
                    ++differ;
            }
        if (differ > 0)
        {
            if (!failed)
                result = testing::AssertionFailure();
            failed = true;
            result << Describe(control) << ": " << differ << " of its pixels are not in the picture; ";
        }
    }
    DeleteObject(picture);
    return result;
}

// A window's client pixels as drawn, row by row; empty when it has none.
inline std::vector<uint32_t> PixelsOf(HWND window)
{
    UpdateWindow(window);
    std::vector<uint32_t> found;
    StandInSurface surface;
    if (!StandInWindowSurface(window, &surface) || surface.bits == nullptr)
        return found;
    for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x)
            found.push_back(PixelOf(surface, x, y));
    return found;
}

// Whether any of a window's client pixels, as drawn, is in the system
// colour (COLOR_HIGHLIGHT, ...).
inline bool ShowsSystemColour(HWND window, int index)
{
    const COLORREF colour = GetSysColor(index);
    const uint32_t pixel = static_cast<uint32_t>(GetRValue(colour)) << 16 |
                           static_cast<uint32_t>(GetGValue(colour)) << 8 | GetBValue(colour);
    const std::vector<uint32_t> pixels = PixelsOf(window);
    return std::find(pixels.begin(), pixels.end(), pixel) != pixels.end();
}

// The Font dialog's record for Arial of the points, on a screen of 96
// pixels an inch, the font filled in by the dialog.
inline CHOOSEFONTA FontRecord(HWND owner, LOGFONTA* font, int points)
{
    *font = {};
    std::strcpy(font->lfFaceName, "Arial");
    font->lfHeight = -MulDiv(points, 96, 72);
    CHOOSEFONTA cf = {};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner;
    cf.lpLogFont = font;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    return cf;
}

// An edit field as it is drawn shows the text: its pixels are those it has
// when given the text again, its selection kept, and not those it has
// emptied. The field is left as it was.
inline testing::AssertionResult FieldShows(HWND field, const std::string& text)
{
    const auto pixels = [field] { return PixelsOf(field); };
    char before[4096] = "";
    GetWindowTextA(field, before, sizeof before);
    DWORD from = 0;
    DWORD to = 0;
    SendMessageA(field, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    const auto put = [&](const char* shown)
    {
        SetWindowTextA(field, shown);
        SendMessageA(field, EM_SETSEL, from, to);
    };
    const std::vector<uint32_t> drawn = pixels();
    put(text.c_str());
    const std::vector<uint32_t> given = pixels();
    put("");
    const std::vector<uint32_t> empty = pixels();
    put(before);
    if (drawn.empty())
        return testing::AssertionFailure() << "the field has no pixels";
    if (drawn != given)
        return testing::AssertionFailure() << "the field does not show \"" << text << "\" but \"" << before
                                           << "\"";
    if (drawn == empty)
        return testing::AssertionFailure() << "the field is drawn empty";
    return testing::AssertionSuccess();
}

// The first character of a single-line field's text that it shows at its
// left: its pixels are those it has, kept from scrolling (no
// ES_AUTOHSCROLL), given the text from there on with its selection moved
// along; -1 when no character gives them. The characters are tried nearest
// first to those that put the caret where the field has it. The field is
// left with its text and selection (and scrolled anew to its caret).
inline int FirstShown(HWND field)
{
    const auto pixels = [field] { return PixelsOf(field); };
    const LONG style = GetWindowLongA(field, GWL_STYLE);
    char before[4096] = "";
    GetWindowTextA(field, before, sizeof before);
    DWORD from = 0;
    DWORD to = 0;
    SendMessageA(field, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    const std::vector<uint32_t> drawn = pixels();
    const StandInCaretState caret = StandInGetCaret();
    const std::string text = before;
    const long count = static_cast<long>(text.size());
    SetWindowLongA(field, GWL_STYLE, style & ~ES_AUTOHSCROLL);
    // The selection moved along, its caret at its end or at its start.
    const auto show = [&](long first, bool caretAtEnd)
    {
        SetWindowTextA(field, text.substr(static_cast<size_t>(first)).c_str());
        const auto moved = [first](DWORD at) { return at > static_cast<DWORD>(first) ? at - static_cast<DWORD>(first) : 0; };
        SendMessageA(field, EM_SETSEL, moved(caretAtEnd ? from : to), moved(caretAtEnd ? to : from));
    };
    // The first character that puts the caret no further right than the
    // field has it: the caret's place moves left as the text starts later.
    std::vector<long> guesses;
    for (bool caretAtEnd : {true, false})
    {
        long low = 0;
        long high = count;
        while (caret.exists && caret.owner == field && low < high)
        {
            const long middle = (low + high) / 2;
            show(middle, caretAtEnd);
            if (StandInGetCaret().position.x <= caret.position.x)
                high = middle;
            else
                low = middle + 1;
        }
        guesses.push_back(low);
    }
    int found = -1;
    for (long distance = 0; distance <= count && found < 0 && !drawn.empty(); ++distance)
        for (long guess : guesses)
            for (long first : {guess - distance, guess + distance})
                if (found < 0 && first >= 0 && first <= count && (distance > 0 || first == guess))
                {
                    show(first, true);
                    if (pixels() == drawn)
                        found = static_cast<int>(first);
                }
    SetWindowLongA(field, GWL_STYLE, style);
    SetWindowTextA(field, before);
    SendMessageA(field, EM_SETSEL, from, to);
    return found;
}

// The list a combo box dropped: a shown top-level list box.
inline HWND DroppedList()
{
    for (HWND top = GetTopWindow(GetDesktopWindow()); top != nullptr; top = GetWindow(top, GW_HWNDNEXT))
        if (IsWindowVisible(top) && strcasecmp(ClassOf(top).c_str(), "LISTBOX") == 0)
            return top;
    return nullptr;
}

inline int RowsOf(HWND list)
{
    RECT client;
    GetClientRect(list, &client);
    return client.bottom / static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
}

// The item is selected, on a row the list shows, in the highlight colour.
inline testing::AssertionResult ShowsHighlighted(HWND list, int index)
{
    if (SendMessageA(list, LB_GETCURSEL, 0, 0) != index)
        return testing::AssertionFailure() << "item " << SendMessageA(list, LB_GETCURSEL, 0, 0) << " is selected";
    const int top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
    if (index < top || index >= top + RowsOf(list))
        return testing::AssertionFailure() << "item " << index << " is off the rows from " << top;
    UpdateWindow(list);
    RECT row;
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row));
    if (StandInWindowPixel(list, row.right - 2, (row.top + row.bottom) / 2) != GetSysColor(COLOR_HIGHLIGHT))
        return testing::AssertionFailure() << "its row is not highlighted";
    return testing::AssertionSuccess();
}

// Which of the system's icons a message box shows in its icon control (20),
// as the control's pixels are drawn: "stop", "question", "exclamation",
// "information", "none" without the control, "other" for pixels that are
// none of them.
inline std::string MessageBoxIconOf(HWND box)
{
    HWND control = GetDlgItem(box, 20);
    if (control == nullptr)
        return "none";
    UpdateWindow(control);
    StandInSurface surface;
    const int size = GetSystemMetrics(SM_CXICON);
    if (!StandInWindowSurface(control, &surface) || surface.width < size || surface.height < size)
        return "other";
    const std::pair<const char*, LPCSTR> icons[] = {
        {"stop", IDI_HAND}, {"question", IDI_QUESTION}, {"exclamation", IDI_EXCLAMATION}, {"information", IDI_ASTERISK}};
    std::string found = "other";
    for (const auto& [name, id] : icons)
    {
        // The icon alone, on the control's own background.
        HWND alone = CreateWindowExA(0, "STATIC", "", WS_POPUP | SS_ICON, 0, 0, size, size, nullptr, nullptr,
                                     nullptr, nullptr);
        SendMessageA(alone, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, id)), 0);
        ShowWindow(alone, SW_SHOWNOACTIVATE);
        UpdateWindow(alone);
        StandInSurface drawn;
        bool same = StandInWindowSurface(alone, &drawn) && drawn.width == size && drawn.height == size;
        for (int y = 0; same && y < size; ++y)
            for (int x = 0; same && x < size; ++x)
                same = PixelOf(drawn, x, y) == PixelOf(surface, x, y);
        DestroyWindow(alone);
        if (same)
            found = name;
    }
    return found;
}

// The dialog's picture against a reference PNG, pixel for pixel, taken
// with the caret hidden, since on a display it blinks by the clock. The
// actual picture is written beside the reference, or at the path given,
// when they differ, and made the reference, to be looked at before it is
// committed, when there is none.
inline testing::AssertionResult MatchesReference(HWND dialog, const std::string& reference,
                                                 const std::string& actualPath = "")
{
    const std::string actual = actualPath.empty() ? reference + ".actual" : actualPath;
    const bool hidden = HideCaret(nullptr) != FALSE;
    const bool written = StandInWriteWindowPicturePng(dialog, actual.c_str());
    if (hidden)
        ShowCaret(nullptr);
    if (!written)
        return testing::AssertionFailure() << "no picture for " << reference;
    return PngMatchesReference(actual, reference);
}

// The controls Tab should reach, in the template's order: its tab stops
// that are shown and enabled, of a group of radio buttons the one checked.
inline std::vector<HWND> TabStopsOf(HWND dialog, const StandInDialogTemplate& dialogTemplate)
{
    std::vector<HWND> controls = ControlsOf(dialog);
    std::vector<HWND> stops;
    for (size_t i = 0; i < controls.size() && i < dialogTemplate.items.size(); ++i)
    {
        HWND control = controls[i];
        if (!IsWindowVisible(control) || !IsWindowEnabled(control))
            continue;
        if (IsRadio(control))
        {
            size_t first = i;
            while (first > 0 && !(dialogTemplate.items[first].style & WS_GROUP))
                --first;
            bool groupChecked = false;
            for (size_t j = first; j < controls.size() && (j == first || !(dialogTemplate.items[j].style & WS_GROUP));
                 ++j)
                groupChecked = groupChecked || (IsRadio(controls[j]) &&
                                                SendMessageA(controls[j], BM_GETCHECK, 0, 0) == BST_CHECKED);
            const bool checked = SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
            if (groupChecked ? checked : (dialogTemplate.items[i].style & WS_TABSTOP) != 0)
                stops.push_back(control);
            continue;
        }
        if (dialogTemplate.items[i].style & WS_TABSTOP)
            stops.push_back(control);
    }
    return stops;
}

// Lets the dialog take the input queued for it, as its modal loop does.
inline void TakeInput(HWND dialog)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (!IsDialogMessageA(dialog, &msg))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

// A key pressed and released, with Alt held for a system key.
inline void Press(HWND dialog, int key, bool alt = false)
{
    PressKey(key, alt);
    TakeInput(dialog);
}

// Presses the keys named (key_names.h) one by one, each taken by the
// dialog before the next, as a person's are.
inline void PressEach(HWND dialog, const std::string& keys)
{
    std::istringstream words(keys);
    std::string word;
    while (words >> word)
    {
        ASSERT_TRUE(PressKeys(word)) << word;
        TakeInput(dialog);
    }
}

// A click of the left button at a client point of a window.
inline void Click(HWND dialog, HWND window, int x, int y)
{
    StandInMouseEventAt(window, WM_LBUTTONDOWN, x, y);
    StandInMouseEventAt(window, WM_LBUTTONUP, x, y);
    TakeInput(dialog);
}

// The client point of a combo box's field between the first character of
// its text and the rest: past the field's edge and margin by the first's
// width, half way down.
inline POINT AfterTheFirstCharacter(HWND combo)
{
    char text[256] = "";
    GetWindowTextA(combo, text, sizeof text);
    HDC hdc = GetDC(combo);
    HGDIOBJ old = SelectObject(hdc, reinterpret_cast<HFONT>(SendMessageA(combo, WM_GETFONT, 0, 0)));
    SIZE first = {};
    GetTextExtentPoint32A(hdc, text, text[0] != '\0' ? 1 : 0, &first);
    SelectObject(hdc, old);
    ReleaseDC(combo, hdc);
    RECT client;
    GetClientRect(combo, &client);
    return {4 + first.cx, client.bottom / 2};
}

// A click on a drop-down combo box's arrow, which drops its list or closes
// it.
inline void ClickArrow(HWND dialog, HWND combo)
{
    RECT field;
    GetClientRect(combo, &field);
    Click(dialog, combo, field.right - 4, field.bottom / 2);
}

// Presses Tab in the dialog as the person would and lets the dialog take
// it, from its first tab stop round to where it started; the controls the
// focus went through.
inline std::vector<HWND> WalkTheFocus(HWND dialog)
{
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetNextDlgTabItem(dialog, nullptr, FALSE)), TRUE);
    std::vector<HWND> walked;
    HWND start = GetFocus();
    for (int presses = 0; presses < 200; ++presses)
    {
        walked.push_back(GetFocus());
        Press(dialog, VK_TAB);
        if (GetFocus() == start)
            break;
    }
    return walked;
}

} // namespace dialogcheck
