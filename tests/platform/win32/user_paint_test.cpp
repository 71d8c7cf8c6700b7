/*
 * Tests window painting: how invalidations build up an update region, when WM_PAINT and
 * WM_ERASEBKGND arrive, how BeginPaint clips and validates, and how contexts from GetDC, GetDCEx,
 * BeginPaint and CS_OWNDC draw into a window's pixel surface. Each test makes windows through the
 * UserTest helpers and may answer WM_PAINT through the hook in CurrentHook(). It drives the queue
 * with StandInPumpUntilIdle, then checks the logged messages through Messages and Count, or the
 * pixels through StandInWindowPixel. The UserPaint fixture owns every brush that Brush creates,
 * and PaintWith installs a handler that fills the whole client area, so the pixels show where the
 * paint was clipped.
 */
#include "user_test_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using namespace usertest;

namespace
{

// Neither colour is the black of an undrawn surface nor the white of COLOR_WINDOW, so a pixel
// check tells which step drew it.
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);

class UserPaint : public UserTest
{
protected:
    // The base teardown runs first, and the brushes are deleted after it; some of these brushes
    // are handed to window classes as backgrounds.
    void TearDown() override
    {
        UserTest::TearDown();
        for (HBRUSH brush : m_brushes)
        {
            DeleteObject(brush);
        }
    }
    // Each call creates a new brush, even for a colour already used. The fixture keeps it until
    // TearDown, so callers must not delete it.
    HBRUSH Brush(COLORREF colour)
    {
        m_brushes.push_back(CreateSolidBrush(colour));
        return m_brushes.back();
    }

    // Makes every WM_PAINT fill the whole client area with colour, so
    // that the pixels show what the paint was clipped to.
    void PaintWith(COLORREF colour, std::vector<RECT>* paintRects = nullptr,
                   std::vector<BOOL>* erases = nullptr)
    {
        HBRUSH brush = Brush(colour);
        // The pointers are captured by value, so the vectors they point at must outlive the hook;
        // here they are test locals. Messages other than WM_PAINT get nullopt and are left
        // unanswered.
        CurrentHook() = [=](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
        {
            if (message != WM_PAINT)
            {
                return std::nullopt;
            }
            PAINTSTRUCT paint;
            HDC hdc = BeginPaint(hwnd, &paint);
            if (paintRects)
            {
                // rcPaint is the bounding box of the update region, not the region itself.
                paintRects->push_back(paint.rcPaint);
            }
            if (erases)
            {
                erases->push_back(paint.fErase);
            }
            RECT client;
            GetClientRect(hwnd, &client);
            // The fill covers the whole client area rather than rcPaint, so any pixel outside the
            // clip that turns this colour would show a clipping fault.
            FillRect(hdc, &client, brush);
            EndPaint(hwnd, &paint);
            return 0;
        };
    }

private:
    // Holds every brush from Brush; TearDown deletes them.
    std::vector<HBRUSH> m_brushes;
};

// The log is cleared after posting so that creation messages are left out. WM_PAINT comes only
// after both posted messages, and WM_ERASEBKGND follows it because BeginPaint sends it from inside
// the paint.
TEST_F(UserPaint, PaintWaitsUntilThePostedMessagesAreDone)
{
    HWND hwnd = Popup(0, 0, 20, 20);
    PostMessageA(hwnd, WM_USER + 1, 0, 0);
    PostMessageA(hwnd, WM_USER + 2, 0, 0);
    Log().clear();
    StandInPumpUntilIdle();
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_PAINT, WM_ERASEBKGND}));
}

TEST_F(UserPaint, InvalidationsCoalesceIntoOnePaintOverTheirUnion)
{
    HWND hwnd = Popup(0, 0, 100, 100);
    std::vector<RECT> painted;
    PaintWith(kBlue, &painted);
    // The first pump paints the window's first invalid area, so the later checks see only the two
    // new rectangles.
    StandInPumpUntilIdle();
    painted.clear();
    Log().clear();

    RECT a = {10, 10, 20, 20};
    RECT b = {50, 60, 70, 80};
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, FALSE);
    RECT pending;
    EXPECT_TRUE(GetUpdateRect(hwnd, &pending, FALSE));
    // The bounding box of {10,10,20,20} and {50,60,70,80}.
    RECT bounds = {10, 10, 70, 80};
    EXPECT_TRUE(EqualRect(&pending, &bounds));
    StandInPumpUntilIdle();
    EXPECT_EQ(Count(WM_PAINT), 1u);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_TRUE(EqualRect(&painted[0], &bounds));
    // After the paint, GetUpdateRect returns FALSE and empties the rectangle.
    EXPECT_FALSE(GetUpdateRect(hwnd, &pending, FALSE));
    EXPECT_TRUE(IsRectEmpty(&pending));
}

TEST_F(UserPaint, BeginPaintValidatesAndClipsToTheUpdateRegion)
{
    HWND hwnd = Popup(0, 0, 100, 100, WS_VISIBLE, RecordingClass(0, nullptr, "Unpainted"));
    // Clears the area invalidated at creation, so only a and b are painted.
    ValidateRect(hwnd, nullptr);
    PaintWith(kBlue);
    RECT a = {10, 10, 20, 20};
    RECT b = {50, 50, 60, 60};
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, FALSE);
    StandInPumpUntilIdle();

    struct Probe
    {
        int x;
        int y;
        bool painted;
    };
    // Right and bottom edges are exclusive, so (19,19) is painted and (20,20) is not. (35,35) and
    // (15,55) lie inside the bounding box but outside both squares, which shows the clip follows
    // the region and not its bounds.
    const Probe probes[] = {{10, 10, true},  {19, 19, true},  {20, 20, false}, {55, 55, true},
                            {35, 35, false}, {15, 55, false}, {0, 0, false}};
    for (const Probe& p : probes)
    {
        EXPECT_EQ(StandInWindowPixel(hwnd, p.x, p.y) == kBlue, p.painted) << p.x << "," << p.y;
    }
    // BeginPaint already validated the region, so the pump finds nothing left to do.
    EXPECT_EQ(StandInPumpUntilIdle(), 0);
}

TEST_F(UserPaint, EraseUsesTheClassBrushAndReportsWhatIsLeftToErase)
{
    struct Case
    {
        const char* className;
        HBRUSH background;
        BOOL invalidateErases;
        size_t expectedErases;
        BOOL expectedFErase;
        COLORREF expectedPixel;
    };
    // Red is erased with the class brush. COLOR_WINDOW+1 names a system colour and erases white.
    // With no brush, the erase message still comes but nothing erases, so fErase stays TRUE for
    // the paint to act on. Invalidating with FALSE sends no erase, and the pixel stays black.
    const Case cases[] = {
        {"RedBackground", Brush(kRed), TRUE, 1, FALSE, kRed},
        {"SystemBackground", reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), TRUE, 1, FALSE, RGB(255, 255, 255)},
        {"NoBackground", nullptr, TRUE, 1, TRUE, RGB(0, 0, 0)},
        {"RedWithoutErase", Brush(kRed), FALSE, 0, FALSE, RGB(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        // Each case uses its own class name, because the background brush belongs to the class.
        HWND hwnd = Popup(0, 0, 30, 30, WS_VISIBLE, RecordingClass(0, c.background, c.className));
        ValidateRect(hwnd, nullptr);
        std::vector<BOOL> erases;
        // The hook captures erases by reference and is replaced on each pass, before that pass's
        // vector goes out of scope.
        CurrentHook() = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
        {
            if (message == WM_PAINT)
            {
                PAINTSTRUCT paint;
                BeginPaint(window, &paint);
                erases.push_back(paint.fErase);
                EndPaint(window, &paint);
                return 0;
            }
            return std::nullopt;
        };
        Log().clear();
        InvalidateRect(hwnd, nullptr, c.invalidateErases);
        StandInPumpUntilIdle();
        EXPECT_EQ(Count(WM_ERASEBKGND), c.expectedErases) << c.className;
        ASSERT_EQ(erases.size(), 1u);
        EXPECT_EQ(erases[0], c.expectedFErase) << c.className;
        EXPECT_EQ(StandInWindowPixel(hwnd, 15, 15), c.expectedPixel) << c.className;
        DestroyWindow(hwnd);
    }
}

TEST_F(UserPaint, HiddenWindowsArePaintedWithTheirChildrenWhenShown)
{
    // WS_VISIBLE is not given, so the popup starts hidden and an invalidation leaves no update
    // region.
    HWND hwnd = Popup(0, 0, 20, 20, WS_CLIPCHILDREN);
    HWND child = Child(hwnd, 0, 0, 10, 10);
    // A style of 0 keeps this child hidden, so showing the parent does not paint it.
    HWND hiddenChild = Child(hwnd, 10, 10, 10, 10, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
    EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
    StandInPumpUntilIdle();
    EXPECT_EQ(Count(WM_PAINT), 0u);
    ShowWindow(hwnd, SW_SHOW);
    StandInPumpUntilIdle();
    EXPECT_EQ(Count(WM_PAINT, hwnd), 1u);
    EXPECT_EQ(Count(WM_PAINT, child), 1u);
    EXPECT_EQ(Count(WM_PAINT, hiddenChild), 0u);
    auto paintOf = [](HWND window)
    {
        return std::find_if(Log().begin(), Log().end(),
                            [&](const Event& e) { return e.hwnd == window && e.message == WM_PAINT; });
    };
    // Both iterators point into the same log, so comparing them compares when the paints happened.
    EXPECT_LT(paintOf(hwnd), paintOf(child)) << "the parent paints before its children";
}

TEST_F(UserPaint, ParentInvalidationReachesChildrenUnlessClipped)
{
    struct Case
    {
        DWORD parentStyle;
        bool childInvalidated;
    };
    // Without WS_CLIPCHILDREN, invalidating the parent reaches the child where they overlap.
    const Case cases[] = {{WS_VISIBLE, true}, {WS_VISIBLE | WS_CLIPCHILDREN, false}};
    for (const Case& c : cases)
    {
        HWND parent = Popup(0, 0, 100, 100, c.parentStyle);
        HWND child = Child(parent, 40, 40, 20, 20);
        StandInPumpUntilIdle();
        RECT area = {30, 30, 50, 50};
        InvalidateRect(parent, &area, FALSE);
        RECT childPending;
        EXPECT_EQ(GetUpdateRect(child, &childPending, FALSE) != FALSE, c.childInvalidated);
        if (c.childInvalidated)
        {
            // The parent's {30,30,50,50} meets the child's {40,40,60,60} in {40,40,50,50}, which
            // is {0,0,10,10} in child coordinates.
            RECT expected = {0, 0, 10, 10};
            EXPECT_TRUE(EqualRect(&childPending, &expected));
        }
        DestroyWindow(parent);
    }
}

TEST_F(UserPaint, MovingAChildUncoversItsParent)
{
    HWND parent = Popup(0, 0, 100, 100, WS_VISIBLE | WS_CLIPCHILDREN);
    HWND child = Child(parent, 10, 10, 20, 20);
    StandInPumpUntilIdle();
    MoveWindow(child, 20, 10, 20, 20, TRUE);
    RECT pending;
    ASSERT_TRUE(GetUpdateRect(parent, &pending, FALSE));
    // The child moves from x 10..30 to 20..40, which uncovers the parent strip x 10..20.
    RECT uncovered = {10, 10, 20, 30};
    EXPECT_TRUE(EqualRect(&pending, &uncovered));
    EXPECT_FALSE(GetUpdateRect(child, nullptr, FALSE)) << "a move alone does not repaint the window";

    DestroyWindow(child);
    ASSERT_TRUE(GetUpdateRect(parent, &pending, FALSE));
    // Destroying the child uncovers {20,10,40,30}; together with the first strip this gives the
    // bounds {10,10,40,30}.
    RECT both = {10, 10, 40, 30};
    EXPECT_TRUE(EqualRect(&pending, &both));
}

TEST_F(UserPaint, GrowingRepaintsTheNewPartOrAllWithRedrawStyles)
{
    struct Case
    {
        UINT classStyle;
        const char* className;
        RECT wider;  // pending after growing from 20x20 to 40x20
        RECT taller; // pending after growing on to 40x30
    };
    // Without a redraw style, only the new strip is invalid. CS_HREDRAW repaints everything when
    // the width changes, but not on a height-only change. CS_VREDRAW also covers the second move.
    const Case cases[] = {
        {0, "GrowPlain", {20, 0, 40, 20}, {0, 20, 40, 30}},
        {CS_HREDRAW, "GrowHRedraw", {0, 0, 40, 20}, {0, 20, 40, 30}},
        {CS_HREDRAW | CS_VREDRAW, "GrowRedraw", {0, 0, 40, 20}, {0, 0, 40, 30}},
    };
    for (const Case& c : cases)
    {
        HWND hwnd = Popup(0, 0, 20, 20, WS_VISIBLE, RecordingClass(c.classStyle, nullptr, c.className));
        StandInPumpUntilIdle();
        MoveWindow(hwnd, 0, 0, 40, 20, TRUE);
        RECT pending;
        ASSERT_TRUE(GetUpdateRect(hwnd, &pending, FALSE));
        EXPECT_TRUE(EqualRect(&pending, &c.wider)) << c.className;
        // Pumping between the moves makes the second pending rectangle reflect only the second
        // move.
        StandInPumpUntilIdle();
        MoveWindow(hwnd, 0, 0, 40, 30, TRUE);
        ASSERT_TRUE(GetUpdateRect(hwnd, &pending, FALSE));
        EXPECT_TRUE(EqualRect(&pending, &c.taller)) << c.className;
        DestroyWindow(hwnd);
    }
}

TEST_F(UserPaint, UpdateWindowPaintsAtOnceOnlyWhenInvalid)
{
    HWND hwnd = Popup(0, 0, 20, 20);
    Log().clear();
    UpdateWindow(hwnd);
    // UpdateWindow sends WM_PAINT straight away, without the pump. The second call finds nothing
    // invalid and sends nothing.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
    Log().clear();
    UpdateWindow(hwnd);
    EXPECT_TRUE(Log().empty());
}

TEST_F(UserPaint, RegionsInvalidateAndValidate)
{
    HWND hwnd = Popup(0, 0, 100, 100);
    ValidateRect(hwnd, nullptr);
    HRGN region = CreateRectRgn(10, 10, 20, 20);
    HRGN second = CreateRectRgn(30, 30, 40, 40);
    // The two squares are apart, so their union is a complex region.
    CombineRgn(region, region, second, RGN_OR);
    InvalidateRgn(hwnd, region, FALSE);
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetUpdateRgn(hwnd, update, FALSE), COMPLEXREGION);
    EXPECT_TRUE(EqualRgn(update, region));
    ValidateRgn(hwnd, second);
    RECT pending;
    GetUpdateRect(hwnd, &pending, FALSE);
    RECT first = {10, 10, 20, 20};
    EXPECT_TRUE(EqualRect(&pending, &first));
    // InvalidateRgn and ValidateRgn do not take the regions, so the test deletes all three.
    DeleteObject(region);
    DeleteObject(second);
    DeleteObject(update);
}

TEST_F(UserPaint, GetDCDrawsIntoTheWindowSurface)
{
    // A style of 0 keeps the window hidden; GetDC still draws into its surface.
    HWND hwnd = Popup(0, 0, 40, 30, 0);
    HDC hdc = GetDC(hwnd);
    ASSERT_NE(hdc, nullptr);
    EXPECT_EQ(WindowFromDC(hdc), hwnd);
    RECT area = {5, 5, 10, 10};
    FillRect(hdc, &area, Brush(kRed));
    EXPECT_EQ(GetPixel(hdc, 7, 7), kRed);
    EXPECT_EQ(StandInWindowPixel(hwnd, 7, 7), kRed);
    EXPECT_EQ(StandInWindowPixel(hwnd, 4, 7), RGB(0, 0, 0));
    // x = 40 is one past the last column of a 40-wide window.
    EXPECT_EQ(StandInWindowPixel(hwnd, 40, 0), CLR_INVALID);

    StandInSurface surface;
    ASSERT_TRUE(StandInWindowSurface(hwnd, &surface));
    // 40 pixels times 4 bytes each gives 160.
    EXPECT_EQ(surface.stride, 160);
    // Pixel (7,7) starts at byte 7*160 + 7*4 = 1148. Its bytes run blue, green, red, so byte 2 is
    // red.
    const BYTE* pixel = static_cast<const BYTE*>(surface.bits) + 7 * surface.stride + 7 * 4;
    EXPECT_EQ(pixel[2], 255) << "rows run top-down, blue green red";
    EXPECT_EQ(pixel[0], 0);

    EXPECT_EQ(ReleaseDC(hwnd, hdc), 1);
    EXPECT_EQ(WindowFromDC(hdc), nullptr);
    // The context was already released, so a second release returns 0.
    EXPECT_EQ(ReleaseDC(hwnd, hdc), 0);
}

TEST_F(UserPaint, SeveralContextsOfAWindowDrawOnItAtOnceAlsoWhilePainting)
{
    HWND hwnd = Popup(0, 0, 40, 30);
    // Finishes the creation paint first, so a pending paint cannot draw over the fills below.
    UpdateWindow(hwnd);
    HDC first = GetDC(hwnd);
    HDC second = GetDC(hwnd);
    const RECT left = {0, 0, 10, 10};
    const RECT right = {20, 0, 30, 10};
    FillRect(first, &left, Brush(kRed));
    FillRect(second, &right, Brush(kBlue));
    EXPECT_EQ(StandInWindowPixel(hwnd, 5, 5), kRed);
    EXPECT_EQ(StandInWindowPixel(hwnd, 25, 5), kBlue);
    RECT box = {};
    EXPECT_EQ(GetClipBox(second, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 40) << "the whole client area, not a bitmap of its own";

    // A paint and a context taken inside it both reach the window.
    CurrentHook() = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
    {
        if (message != WM_PAINT)
            return std::nullopt;
        PAINTSTRUCT paint;
        HDC painted = BeginPaint(window, &paint);
        HDC inside = GetDC(window);
        const RECT top = {0, 20, 10, 30};
        const RECT bottom = {20, 20, 30, 30};
        FillRect(painted, &top, Brush(kBlue));
        FillRect(inside, &bottom, Brush(kRed));
        ReleaseDC(window, inside);
        EndPaint(window, &paint);
        return 0;
    };
    // No erase is asked for, so only the handler's fills change the bottom row.
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    EXPECT_EQ(StandInWindowPixel(hwnd, 5, 25), kBlue);
    EXPECT_EQ(StandInWindowPixel(hwnd, 25, 25), kRed);
    // The contexts taken before the paint still draw.
    FillRect(first, &right, Brush(kRed));
    EXPECT_EQ(StandInWindowPixel(hwnd, 25, 5), kRed);
    ReleaseDC(hwnd, first);
    ReleaseDC(hwnd, second);
}

TEST_F(UserPaint, SurfaceFollowsTheWindowSizeAndKeepsItsPixels)
{
    HWND hwnd = Popup(0, 0, 20, 20, 0);
    HDC hdc = GetDC(hwnd);
    RECT area = {0, 0, 20, 20};
    FillRect(hdc, &area, Brush(kRed));

    // FALSE asks for no repaint, so the pixels show what the resize alone kept. The old 20x20 red
    // area is cut to 20x10, and (20,9) is new, black area.
    MoveWindow(hwnd, 0, 0, 50, 10, FALSE);
    StandInSurface surface;
    StandInWindowSurface(hwnd, &surface);
    EXPECT_EQ(surface.width, 50);
    EXPECT_EQ(surface.height, 10);
    EXPECT_EQ(StandInWindowPixel(hwnd, 19, 9), kRed);
    EXPECT_EQ(StandInWindowPixel(hwnd, 20, 9), RGB(0, 0, 0));

    // A context held across the resize draws into the new surface.
    RECT right = {40, 0, 50, 10};
    FillRect(hdc, &right, Brush(kBlue));
    EXPECT_EQ(StandInWindowPixel(hwnd, 45, 5), kBlue);

    // At zero size there are no bits, and reading through the held context gives CLR_INVALID.
    MoveWindow(hwnd, 0, 0, 0, 0, FALSE);
    StandInWindowSurface(hwnd, &surface);
    EXPECT_EQ(surface.bits, nullptr);
    EXPECT_EQ(GetPixel(hdc, 5, 5), CLR_INVALID);
    ReleaseDC(hwnd, hdc);
}

TEST_F(UserPaint, ContextOfADestroyedWindowStaysUsableUntilReleased)
{
    HWND hwnd = Popup(0, 0, 20, 20, 0);
    HDC hdc = GetDC(hwnd);
    DestroyWindow(hwnd);
    EXPECT_EQ(WindowFromDC(hdc), nullptr);
    RECT area = {0, 0, 5, 5};
    FillRect(hdc, &area, Brush(kRed));
    EXPECT_EQ(GetPixel(hdc, 1, 1), kRed);
    // Releasing still succeeds even though the window is gone.
    EXPECT_EQ(ReleaseDC(hwnd, hdc), 1);
}

TEST_F(UserPaint, GetDCExClipsToTheGivenRegion)
{
    struct Case
    {
        DWORD flags;
        bool insidePainted;
        bool outsidePainted;
    };
    // INTERSECTRGN limits drawing to the region and EXCLUDERGN to everything outside it. With 0
    // the region is ignored.
    const Case cases[] = {
        {DCX_INTERSECTRGN, true, false},
        {DCX_EXCLUDERGN, false, true},
        {0, true, true},
    };
    for (const Case& c : cases)
    {
        HWND hwnd = Popup(0, 0, 20, 20, 0);
        HRGN clip = CreateRectRgn(0, 0, 10, 10);
        HDC hdc = GetDCEx(hwnd, clip, c.flags);
        RECT all = {0, 0, 20, 20};
        FillRect(hdc, &all, Brush(kRed));
        EXPECT_EQ(StandInWindowPixel(hwnd, 5, 5) == kRed, c.insidePainted) << c.flags;
        EXPECT_EQ(StandInWindowPixel(hwnd, 15, 15) == kRed, c.outsidePainted) << c.flags;
        ReleaseDC(hwnd, hdc);
        if (!(c.flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN)))
        {
            DeleteObject(clip); // only a region the context took is its to delete
        }
        DestroyWindow(hwnd);
    }
}

TEST_F(UserPaint, PaintContextKnowsItsWindowOnlyWhilePainting)
{
    HWND hwnd = Popup(0, 0, 20, 20);
    HDC during = nullptr;
    HWND found = nullptr;
    CurrentHook() = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT>
    {
        if (message == WM_PAINT)
        {
            PAINTSTRUCT paint;
            during = BeginPaint(window, &paint);
            // The BeginPaint context maps to its window only until EndPaint. Afterwards
            // WindowFromDC gives null.
            found = WindowFromDC(during);
            EndPaint(window, &paint);
            return 0;
        }
        return std::nullopt;
    };
    StandInPumpUntilIdle();
    EXPECT_EQ(found, hwnd);
    EXPECT_EQ(WindowFromDC(during), nullptr);
}

TEST_F(UserPaint, RedrawWindowCanPaintAWholeTreeAtOnce)
{
    HWND parent = Popup(0, 0, 50, 50, WS_VISIBLE | WS_CLIPCHILDREN);
    HWND child = Child(parent, 0, 0, 20, 20);
    StandInPumpUntilIdle();
    Log().clear();

    // Without RDW_ALLCHILDREN the WS_CLIPCHILDREN child is left out, and without RDW_ERASE nothing
    // is erased.
    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(Count(WM_PAINT, parent), 1u);
    EXPECT_EQ(Count(WM_PAINT, child), 0u) << "clipped children are left out by default";
    EXPECT_EQ(Count(WM_ERASEBKGND), 0u);

    Log().clear();
    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_EQ(Count(WM_PAINT, parent), 1u);
    EXPECT_EQ(Count(WM_PAINT, child), 1u);
    // One erase each for the parent and the child.
    EXPECT_EQ(Count(WM_ERASEBKGND), 2u);
    EXPECT_EQ(StandInPumpUntilIdle(), 0) << "everything was painted at once";

    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE);
    // RDW_VALIDATE removes what the previous call invalidated.
    RedrawWindow(parent, nullptr, nullptr, RDW_VALIDATE);
    EXPECT_FALSE(GetUpdateRect(parent, nullptr, FALSE));
}

TEST_F(UserPaint, OwnDCIsTheSameContextEveryTime)
{
    HWND hwnd = Popup(0, 0, 20, 20, 0, RecordingClass(CS_OWNDC, nullptr, "OwnDC"));
    HDC first = GetDC(hwnd);
    EXPECT_EQ(ReleaseDC(hwnd, first), 1);
    HDC second = GetDC(hwnd);
    // With CS_OWNDC, GetDC hands back the same context after a release, still tied to the window.
    EXPECT_EQ(first, second);
    EXPECT_EQ(WindowFromDC(second), hwnd);
}

TEST_F(UserPaint, ScreenContextHasNoWindow)
{
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(WindowFromDC(screen), nullptr);
    // The screen context is released with a null window.
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST_F(UserPaint, WindowSurfaceWritesAsPng)
{
    HWND hwnd = Popup(0, 0, 8, 6, 0);
    HDC hdc = GetDC(hwnd);
    RECT area = {0, 0, 4, 6};
    FillRect(hdc, &area, Brush(kRed));
    ReleaseDC(hwnd, hdc);

    std::string path = (std::filesystem::temp_directory_path() / "user_paint_test_window.png").string();
    ASSERT_TRUE(StandInWriteWindowPng(hwnd, path.c_str()));
    std::ifstream file(path, std::ios::binary);
    char signature[8] = {};
    file.read(signature, 8);
    // Bytes 1 to 3 of a PNG signature spell PNG.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    file.close();
    std::remove(path.c_str());
    // Writing fails for a null window.
    EXPECT_FALSE(StandInWriteWindowPng(nullptr, path.c_str()));
}

} // namespace
