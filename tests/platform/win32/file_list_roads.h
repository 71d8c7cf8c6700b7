#pragma once

// The roads a person takes to the last name of the Open dialog's file list
// when its names overflow it: the wheel, the scroll bar's down arrow, its
// thumb dragged, its track below the thumb. The same roads run headless,
// through the stand-in's input calls, and on an X display, through events
// of the X server, and end at the same picture.

#include "dialog_check.h"

#include <commdlg.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace filelists
{

enum class Road
{
    Wheel,
    Arrow,
    Thumb,
    Track
};

inline const char* NameOf(Road road)
{
    switch (road)
    {
        case Road::Wheel:
            return "wheel";
        case Road::Arrow:
            return "arrow";
        case Road::Thumb:
            return "thumb";
        case Road::Track:
            return "track";
    }
    return "";
}

inline std::string NameAt(int names, int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "sheet-%0*d.dwf", static_cast<int>(std::to_string(names).size()), index + 1);
    return name;
}

// A folder of that many names, by one long path every run, for the path
// shows in the dialog's picture (cut with an ellipsis to fit its field).
// Made where missing; it stays, for another test program may be showing
// it.
inline std::filesystem::path Folder(int names)
{
    const std::filesystem::path folder =
        "/tmp/keplan-file-lists/site-a/drawings/" + std::to_string(names) + " names";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (int i = 0; i < names; ++i)
    {
        const std::filesystem::path file = folder / NameAt(names, i);
        if (!std::filesystem::exists(file, error))
            std::ofstream(file) << "";
    }
    return folder;
}

// One way down one list: the list of a count of names in its folder, the
// road taken, and the name of the list's reference picture.
struct Case
{
    int names;
    std::string folder;
    Road road;
    std::string reference;
};

// Lists of 10, 100 and 1,000 names, each by every road.
inline std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (int names : {10, 100, 1000})
        for (Road road : {Road::Wheel, Road::Arrow, Road::Thumb, Road::Track})
            cases.push_back({names, Folder(names).string(), road, "file-list-" + std::to_string(names)});
    return cases;
}

// How the person's input reaches the dialog: a mouse message at a screen
// point, the wheel turned by a delta, and a wait, with the input taken,
// until a condition holds (false when it never does).
struct Person
{
    std::function<void(UINT message, POINT screen)> mouse;
    std::function<void(int delta, POINT screen)> wheel;
    std::function<bool(const std::function<bool()>&)> until;

    void Click(POINT screen)
    {
        mouse(WM_LBUTTONDOWN, screen);
        mouse(WM_LBUTTONUP, screen);
    }
};

inline int TopOf(HWND list)
{
    return static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
}

// The middle of an item's row on the screen.
inline POINT RowOf(HWND list, int index)
{
    RECT row = {};
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row));
    POINT middle = {(row.left + row.right) / 2, (row.top + row.bottom) / 2};
    ClientToScreen(list, &middle);
    return middle;
}

// Takes the road down the file list of an open Open dialog to its last
// page, then clicks the last name, which the file name field then shows.
inline testing::AssertionResult TakeRoad(HWND dialog, Road road, Person& person)
{
    HWND list = GetDlgItem(dialog, lst1);
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    SCROLLBARINFO bar = {};
    bar.cbSize = sizeof bar;
    if (count < 2 || !GetScrollBarInfo(list, OBJID_VSCROLL, &bar))
        return testing::AssertionFailure() << count << " names, or no bar";
    if (bar.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE))
        return testing::AssertionFailure() << "the bar is not there to use with " << count << " names";
    RECT client;
    GetClientRect(list, &client);
    const int visible = client.bottom / static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    const int lastTop = count - visible;
    const int x = (bar.rcScrollBar.left + bar.rcScrollBar.right) / 2;
    const int arrow = bar.dxyLineButton;
    auto atEnd = [&] { return TopOf(list) == lastTop && GetCapture() == nullptr; };
    switch (road)
    {
        case Road::Wheel:
        {
            // The wheel turns the list with the keyboard: a click first.
            person.Click(RowOf(list, 0));
            if (!person.until([&] { return GetFocus() == list; }))
                return testing::AssertionFailure() << "the click left the focus elsewhere";
            for (int notch = 0; notch < (lastTop + 2) / 3; ++notch)
                person.wheel(-WHEEL_DELTA, RowOf(list, TopOf(list)));
            break;
        }
        case Road::Arrow:
            for (int line = 0; line < lastTop; ++line)
                person.Click({x, bar.rcScrollBar.bottom - arrow / 2});
            break;
        case Road::Track:
            // Just above the down arrow, which the thumb reaches only at the
            // last page.
            for (int page = 0; page < (lastTop + visible - 1) / visible; ++page)
                person.Click({x, bar.rcScrollBar.bottom - arrow - 1});
            break;
        case Road::Thumb:
            person.mouse(WM_LBUTTONDOWN, {x, bar.rcScrollBar.top + (bar.xyThumbTop + bar.xyThumbBottom) / 2});
            person.mouse(WM_MOUSEMOVE, {x, (bar.rcScrollBar.top + bar.rcScrollBar.bottom) / 2});
            person.mouse(WM_MOUSEMOVE, {x, bar.rcScrollBar.bottom});
            person.mouse(WM_LBUTTONUP, {x, bar.rcScrollBar.bottom});
            break;
    }
    if (!person.until(atEnd))
        return testing::AssertionFailure() << "the list stopped with " << TopOf(list) << " on top, not "
                                           << lastTop;
    person.Click(RowOf(list, count - 1));
    char text[64] = "";
    const std::string last = NameAt(count, count - 1);
    person.until(
        [&]
        {
            GetDlgItemTextA(dialog, edt1, text, sizeof text);
            return last == text;
        });
    if (last != text)
        return testing::AssertionFailure() << "the file name field shows \"" << text << "\", not " << last;
    dialogcheck::TakeInput(dialog); // and the paints it leads to
    return testing::AssertionSuccess();
}

// Every case in its turn: the Open dialog, owned by the owner, opens on the
// case's folder, where inDialog takes the case's road down the list and
// looks at the dialog; OK then gives back the last name.
inline void OpenTheLastNameOfEveryList(HWND owner, const std::function<void(HWND dialog, const Case&)>& inDialog)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.reference + " by the " + NameOf(c.road));
        StandInScriptCommonDialog(StandInCommonDialog::Open,
                                  {StandInCall([&](HWND dialog) { inDialog(dialog, c); }), StandInClick(IDOK)});
        char file[MAX_PATH] = "";
        OPENFILENAMEA ofn = {};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner;
        ofn.lpstrFilter = "Drawings (*.dwf)\0*.dwf\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrInitialDir = c.folder.c_str();
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
        EXPECT_TRUE(GetOpenFileNameA(&ofn));
        EXPECT_EQ(std::string(file), c.folder + "/" + NameAt(c.names, c.names - 1));
    }
}

} // namespace filelists
