// The first step of the road: the sample drawings, a scan and a kernel
// drawing shown by one control as a container opens them one after the
// other; packages walked page by page; drawings that cannot be read show the
// kernel's message for them.

#include "road_support.h"

#include <standin_user.h>

#include <vector>

namespace road
{
namespace
{

constexpr int kWidth = 600;
constexpr int kHeight = 400;

struct CDrawingCase
{
    std::string file;
    const char* picture; // the reference of its first page, or of its message
    LONG pages;          // 0: it does not read
};

// Looked up by the test, so that a missing sample fails it by name.
const std::vector<CDrawingCase>& Drawings()
{
    static const std::vector<CDrawingCase> drawings = {
        {Sample("content.dwf"), "content", 1},
        {Sample("ocean_90.w2d"), "ocean_90", 1},
        {Sample("1 - IRD Addition.dwf"), "ird-1", 11},
        {Sample("UT_Symbols.dwf"), "symbols-1", 14},
        // Load code 14: the package does not open.
        {Sample("CorruptedDwf.dwf"), "corrupted-dwf", 0},
        // Load code 11: a classic stream compressed with a preset dictionary
        // the reader does not know.
        {Sample("SpaceShip.dwf"), "spaceship", 0},
        {Sample("Shuttle.w2d"), "shuttle", 0},
        {Fixture("kernel/raster/bilevel.png"), "scan", 1},
        {Fixture("kernel/sheet.ktd"), "sheet", 2},
    };
    return drawings;
}

// A pixel of the view's client area as red, green, blue.
struct CPixel
{
    int r, g, b;
};
CPixel ViewPixel(HWND view, int x, int y)
{
    const COLORREF colour = StandInWindowPixel(view, x, y);
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

// Pixels of the view's client area that are not the page's white.
int ViewInk(HWND view)
{
    RECT client{};
    GetClientRect(view, &client);
    int ink = 0;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x)
            ink += StandInWindowPixel(view, x, y) != RGB(255, 255, 255) ? 1 : 0;
    return ink;
}

class RoadDrawings : public testing::Test
{
protected:
    // A page of the shown document by CurrentPage, painted.
    testing::AssertionResult Page(LONG page)
    {
        const HRESULT hr = m_control.Put(DISPID_KX_CURRENTPAGE, Long(page));
        Pump();
        LONG current = 0;
        if (hr != S_OK)
            return testing::AssertionFailure() << "CurrentPage " << page << " answered " << std::hex << hr;
        if (testing::AssertionResult got = m_control.GetLong(DISPID_KX_CURRENTPAGE, current); !got)
            return got;
        if (current != page)
            return testing::AssertionFailure() << "CurrentPage is " << current << " after a put of " << page;
        return testing::AssertionSuccess();
    }

    CRoadWorld m_world;
    CRoadControl m_control{kWidth, kHeight};
};

TEST_F(RoadDrawings, EachDrawingShowsItsFirstPageOrItsMessage)
{
    ASSERT_TRUE(m_world.Ready());
    ASSERT_TRUE(m_control.Created());
    for (const CDrawingCase& drawing : Drawings())
    {
        SCOPED_TRACE(drawing.file);
        // The page asked for last would be asked of the next document too.
        m_control.Put(DISPID_KX_CURRENTPAGE, Long(1));
        ASSERT_TRUE(m_control.Open(drawing.file));
        LONG pages = -1;
        EXPECT_TRUE(m_control.GetLong(DISPID_KX_TOTALPAGES, pages));
        EXPECT_EQ(pages, drawing.pages) << "TotalPages";
        std::string name;
        EXPECT_TRUE(m_control.GetText(DISPID_KX_FILENAME, name));
        // A drawing that does not read leaves no file name behind.
        EXPECT_EQ(name, drawing.pages > 0 ? drawing.file : "") << "FileName";
        EXPECT_TRUE(MatchesReference(m_control.Container(), drawing.picture));

        if (drawing.pages == 11)
        {
            for (LONG page = 2; page <= drawing.pages; ++page)
            {
                ASSERT_TRUE(Page(page));
                EXPECT_TRUE(MatchesReference(m_control.Container(), "ird-" + std::to_string(page)));
            }
        }
        else if (drawing.pages == 14)
        {
            // Six sheets of glyphs drawn as contours, which are not drawn,
            // then eight image sheets, each its image in its colours.
            for (LONG page = 2; page <= 6; ++page)
            {
                ASSERT_TRUE(Page(page));
                EXPECT_EQ(ViewInk(m_control.ViewWindow()), 0) << "page " << page;
            }
            for (LONG page = 7; page <= drawing.pages; ++page)
            {
                ASSERT_TRUE(Page(page));
                EXPECT_TRUE(MatchesReference(m_control.Container(), "symbols-" + std::to_string(page)));
                if (page == 10)
                {
                    // "red_circle_24bit".
                    RECT client{};
                    GetClientRect(m_control.ViewWindow(), &client);
                    const CPixel centre =
                        ViewPixel(m_control.ViewWindow(), client.right / 2, client.bottom / 2);
                    EXPECT_TRUE(centre.r > 200 && centre.g < 60 && centre.b < 60)
                        << "the red circle's centre is " << centre.r << ", " << centre.g << ", " << centre.b;
                }
            }
        }
    }
    EXPECT_TRUE(StandInScriptReport().empty()) << StandInScriptReport().front();
}

} // namespace
} // namespace road
