// Markup drawn where the tools put it, saved in the native form and read
// back, draws the very same pixels: the points the files keep to six
// significant digits are the points that were drawn.

#include "entity_format_testing.h"
#include "markup_circular_arc.h"
#include "markup_controller.h"
#include "markup_kinds.h"
#include "markup_line.h"
#include "markup_rectangle.h"
#include "win_canvas_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

std::unique_ptr<CKindsPage> NewPage()
{
    return std::make_unique<CKindsPage>(std::vector<CVColor>{{255, 0, 0}, {0, 0, 255}},
                                        std::vector<CTestPage::Layer>{{"markup", "reviewer"}});
}

CVectEntityProp Thin()
{
    CVectEntityProp prop;
    prop.SetLineWidth(0.0);
    return prop;
}

std::vector<std::string> Drawn(CEntityContainer& page, int pixels)
{
    wincanvastest::CPicture picture(pixels, pixels);
    CWinCanvas canvas;
    wincanvastest::Wire(canvas, picture);
    for (const auto& entity : page.Entities())
        entity->Draw(canvas, nullptr);
    return picture.Ink();
}

// Each entity written and read into a fresh page, in order.
std::unique_ptr<CKindsPage> Reopened(CEntityContainer& page)
{
    auto copy = NewPage();
    for (const auto& entity : page.Entities())
    {
        auto tag = ParseTag(WrittenTag(*entity));
        auto read = ReadMarkupEntity(*tag, *copy, CMarkupExtent());
        EXPECT_NE(read, nullptr) << tag->Text();
        if (read != nullptr)
            copy->AddEntity(std::move(read), false, false);
    }
    return copy;
}

TEST(MarkupReopenPixels, EntitiesDrawnByTheToolsDrawTheSamePixelsWhenReopened)
{
    // Page sizes whose pixel centres six digits keep only roughly, or exactly
    // but for the binary fraction.
    for (int pixels : {700, 1000, 1023})
    {
        SCOPED_TRACE(pixels);
        const auto made = NewPage();
        CKindsPage& page = *made;
        CWinCanvas canvas;
        wincanvastest::CPicture scratch(pixels, pixels);
        wincanvastest::Wire(canvas, scratch);
        // Boxes from the pixel pressed to the pixel released, lines and arcs
        // through the pixels clicked, across the page, at the points the
        // controller hands the tools.
        for (LONG at = 3; at + 40 < pixels; at += 23)
        {
            const LONG other = pixels - 1 - at;
            page.AddEntity(std::make_unique<CMarkupRectangle>(CDRect(MouseEventPoint(canvas, at, other - 30),
                                                                     MouseEventPoint(canvas, at + 17, other)),
                                                              Thin(), &page),
                           false, false);
            const CDPoint start = MouseEventPoint(canvas, at, at);
            const CDPoint end = MouseEventPoint(canvas, other, at + 11);
            auto line = std::make_unique<CMarkupLine>(CDRect(start, end), Thin(), &page);
            line->Points() = {start, end};
            page.AddEntity(std::move(line), false, false);
            auto arc =
                std::make_unique<CMarkupCircularArc>(CDRect(CDPoint(0, 0), CDPoint(1, 1)), Thin(), &page);
            arc->AddPoint(MouseEventPoint(canvas, at, other));
            arc->AddPoint(MouseEventPoint(canvas, at + 20, other - 9));
            arc->AddPoint(MouseEventPoint(canvas, at + 37, other));
            page.AddEntity(std::move(arc), false, false);
        }
        wincanvastest::FreeSelectedPenAndBrush(scratch.DC());

        const std::vector<std::string> before = Drawn(page, pixels);
        ASSERT_FALSE(before.empty());
        const auto reopened = Reopened(page);
        ASSERT_EQ(reopened->Entities().size(), page.Entities().size());
        EXPECT_EQ(Drawn(*reopened, pixels), before);

        // Saving again changes nothing.
        const auto again = Reopened(*reopened);
        ASSERT_EQ(again->Entities().size(), page.Entities().size());
        for (std::size_t i = 0; i < page.Entities().size(); ++i)
            EXPECT_EQ(WrittenTag(*again->Entities()[i]), WrittenTag(*reopened->Entities()[i]));
    }
}

} // namespace
