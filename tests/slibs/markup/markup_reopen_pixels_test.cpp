// Markup drawn where the tools put it, saved in the native form and read
// back, draws the very same pixels: the points the files keep to six
// significant digits are the points that were drawn.

#include "draw_tool.h"
#include "entity_format_testing.h"
#include "markup_arc_tools.h"
#include "markup_box_tools.h"
#include "markup_circular_arc.h"
#include "markup_controller.h"
#include "markup_document_testing.h"
#include "markup_kinds.h"
#include "markup_line.h"
#include "markup_page.h"
#include "markup_polyline_tools.h"
#include "markup_rectangle.h"
#include "tool_test_host.h"
#include "win_canvas_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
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
        if (!entity->IsDeleted())
            entity->Draw(canvas, nullptr);
    return picture.Ink();
}

// Each entity written and read into a fresh page, in order.
std::unique_ptr<CKindsPage> Reopened(CEntityContainer& page)
{
    auto copy = NewPage();
    for (const auto& entity : page.Entities())
    {
        if (entity->IsDeleted())
            continue;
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

// The mouse as the controller hands it to a tool: each pixel's point as the
// native files keep it.
class CMouse
{
public:
    CMouse(CMouseTool& tool, CCanvas& canvas) : m_tool(tool), m_canvas(canvas) {}

    CDPoint At(const CLPoint& pixel) const { return MouseEventPoint(m_canvas, pixel.X(), pixel.Y()); }
    void Press(const CLPoint& pixel) { m_tool.OnLButtonDown(m_canvas, At(pixel)); }
    void Move(const CLPoint& pixel) { m_tool.OnMouseMove(m_canvas, At(pixel)); }
    void Release(const CLPoint& pixel) { m_tool.OnLButtonUp(m_canvas, At(pixel)); }
    void DoubleClick(const CLPoint& pixel) { m_tool.OnLButtonDblClk(m_canvas, At(pixel)); }
    // A press, moves through the pixels and the release at the last.
    void Drag(const CLPoint& from, const std::vector<CLPoint>& through)
    {
        Press(from);
        for (const CLPoint& pixel : through)
            Move(pixel);
        Release(through.empty() ? from : through.back());
    }
    void Click(const CLPoint& pixel) { Drag(pixel, {}); }

private:
    CMouseTool& m_tool;
    CCanvas& m_canvas;
};

// A kind as its tool draws it: the tool and the gesture.
struct DrawnKind
{
    const char* name;
    std::function<std::unique_ptr<CMouseTool>(CToolHost*)> tool;
    std::function<void(CMouse&)> draw;
};

std::vector<DrawnKind> DrawnKinds()
{
    const auto box = [](CMouse& mouse) { mouse.Drag({101, 117}, {{180, 170}, {263, 251}}); };
    const auto twoPoints = [](CMouse& mouse) { mouse.Drag({97, 301}, {{200, 250}, {311, 123}}); };
    const auto polyline = [](CMouse& mouse)
    {
        mouse.Drag({101, 117}, {{300, 131}});
        mouse.Click({300, 131});
        mouse.Move({207, 289});
        mouse.Click({207, 289});
        mouse.DoubleClick({207, 289});
    };
    return {
        {"rectangle", [](CToolHost* h) { return std::make_unique<CMarkupRectangleTool>(h); }, box},
        {"ellipse", [](CToolHost* h) { return std::make_unique<CMarkupEllipseTool>(h); }, box},
        {"crossout", [](CToolHost* h) { return std::make_unique<CMarkupCrossoutTool>(h); }, box},
        {"cloud", [](CToolHost* h) { return std::make_unique<CMarkupCloudTool>(h); }, box},
        {"changemark", [](CToolHost* h) { return std::make_unique<CMarkupChangemarkTool>(h, false, false); },
         box},
        {"hyperlink changemark",
         [](CToolHost* h) { return std::make_unique<CMarkupChangemarkTool>(h, true, false); }, box},
        {"arc", [](CToolHost* h) { return std::make_unique<CMarkupArcTool>(h); }, box},
        {"line", [](CToolHost* h) { return std::make_unique<CMarkupLineTool>(h, 0, 0, 0); }, twoPoints},
        {"arrow", [](CToolHost* h) { return std::make_unique<CMarkupLineTool>(h, 2, 3, 2); }, twoPoints},
        {"polygon", [](CToolHost* h) { return std::make_unique<CMarkupPolylineTool>(h); }, polyline},
        {"open polyline",
         [](CToolHost* h)
         {
             auto tool = std::make_unique<CMarkupPolylineTool>(h);
             tool->SetClosed(0);
             return tool;
         },
         polyline},
        {"sketch", [](CToolHost* h) { return std::make_unique<CMarkupSketchTool>(h); },
         [](CMouse& mouse) {
             mouse.Drag({101, 117}, {{150, 131}, {223, 163}, {301, 109}, {337, 250}});
         }},
        {"circular arc", [](CToolHost* h) { return std::make_unique<CMarkupCircularArcTool>(h); },
         [](CMouse& mouse)
         {
             mouse.Click({97, 301});
             mouse.Drag({311, 277}, {{250, 150}, {203, 123}});
         }},
    };
}

// What is done to the entity once drawn: nothing, a move by the select
// tool, a drag of one of its handles, or the scaling and the turn a paste
// fits it with.
struct Road
{
    std::string name;
    // 0: the entity is moved; a handle number: that handle is dragged.
    int handle = -1;
};

constexpr int kDrawn = -1;
constexpr int kScaled = -2;
constexpr int kTurned = -3;

// The pixel whose point picks the entity away from its handles, or the
// pixel whose point takes the handle; none when no pixel of the bounds does.
std::optional<CLPoint> PixelOn(CVectorEntity& entity, CTestToolHost& host, CCanvas& canvas, int pixels,
                               int handle)
{
    const CDRect bounds = entity.Bounds();
    const auto column = [pixels](double x) { return static_cast<LONG>(x * pixels); };
    const auto row = [pixels](double y) { return static_cast<LONG>((1.0 - y) * pixels); };
    const LONG last = pixels - 1;
    for (LONG y = std::max<LONG>(row(bounds.MaxY()) - 3, 0);
         y <= std::min<LONG>(row(bounds.MinY()) + 3, last); ++y)
        for (LONG x = std::max<LONG>(column(bounds.MinX()) - 3, 0);
             x <= std::min<LONG>(column(bounds.MaxX()) + 3, last); ++x)
        {
            const CDPoint point = MouseEventPoint(canvas, x, y);
            const int hit = entity.HitCode(point, true, canvas);
            if (handle == 0 ? hit == 0 && host.PickEntity(point) == &entity : hit == handle)
                return CLPoint(x, y);
        }
    return std::nullopt;
}

class MarkupEditReopenPixels : public MarkupDocumentTest
{
protected:
    MarkupEditReopenPixels() : m_document(NewDocument(1))
    {
        m_document->AddLayer("Mine", "me");
        m_document->SetEditable(true);
        m_document->SetEditLayer(0);
    }

    CMarkupPage& Page() const { return *m_document->GetPage(0); }

    std::unique_ptr<CMarkupDocument> m_document;
    CToolHookRecorder m_hooks;
};

// The page drawn on the picture, cleared first; the pixels inked.
std::vector<std::string> DrawnOn(CEntityContainer& page, wincanvastest::CPicture& picture)
{
    picture.Clear(0xFFFFFF);
    CWinCanvas canvas;
    wincanvastest::Wire(canvas, picture);
    for (const auto& entity : page.Entities())
        if (!entity->IsDeleted())
            entity->Draw(canvas, nullptr);
    wincanvastest::FreeSelectedPenAndBrush(picture.DC());
    return picture.Ink();
}

TEST_F(MarkupEditReopenPixels, EntitiesDrawnMovedOrReshapedDrawTheSamePixelsWhenReopened)
{
    for (int pixels : {700, 1023})
    {
        // One picture a page size for the tools' canvas and one to draw on.
        wincanvastest::CPicture scratch(pixels, pixels);
        wincanvastest::CPicture picture(pixels, pixels);
        for (const DrawnKind& kind : DrawnKinds())
        {
            // The roads: as drawn, moved, and each handle dragged.
            std::vector<Road> roads = {{"drawn", kDrawn}, {"scaled", kScaled}, {"turned", kTurned}, {"moved", 0}};
            for (std::size_t at = 0; at < roads.size(); ++at)
            {
                const Road road = roads[at];
                SCOPED_TRACE(std::to_string(pixels) + " pixels, " + kind.name + ", " + road.name);
                Page().Clear();
                CWinCanvas canvas;
                wincanvastest::Wire(canvas, scratch);
                CTestToolHost host(Page(), canvas);
                std::unique_ptr<CMouseTool> tool = kind.tool(&host);
                host.SetTool(tool.get());
                CMouse drawing(*tool, canvas);
                kind.draw(drawing);
                CEntityList live;
                Page().LiveEntities(live);
                ASSERT_EQ(live.size(), 1u);
                CVectorEntity& entity = *live.front();
                if (at == 0)
                    for (int handle = 1; handle <= entity.HandleCount(); ++handle)
                        roads.push_back({"handle " + std::to_string(handle), handle});

                if (road.handle >= 0)
                {
                    CSelectTool select(&host);
                    host.SetTool(&select);
                    CMouse mouse(select, canvas);
                    Page().Select(canvas, &entity);
                    const std::optional<CLPoint> from = PixelOn(entity, host, canvas, pixels, road.handle);
                    ASSERT_TRUE(from.has_value());
                    const std::string drawn = WrittenTag(entity);
                    // Odd steps towards the middle of the entity, so that the
                    // page points change in every digit.
                    const CDPoint middle = entity.Bounds().Centre();
                    const LONG dx = from->X() < static_cast<LONG>(middle.X() * pixels) ? 1 : -1;
                    const LONG dy = from->Y() < static_cast<LONG>((1.0 - middle.Y()) * pixels) ? 1 : -1;
                    mouse.Drag(*from, {{from->X() + 7 * dx, from->Y() + 3 * dy},
                                       {from->X() + 19 * dx, from->Y() + 11 * dy},
                                       {from->X() + 23 * dx, from->Y() + 13 * dy}});
                    host.SetTool(nullptr);
                    EXPECT_NE(WrittenTag(entity), drawn) << "nothing changed";
                }
                else if (road.handle == kScaled)
                {
                    entity.ScaleAbout(entity.Bounds().Centre(), CDPoint(0.83, 0.83));
                }
                else if (road.handle == kTurned)
                {
                    EXPECT_TRUE(entity.RotateAbout(CDPoint(0.5, 0.5), CAngle(90.0)));
                }
                wincanvastest::FreeSelectedPenAndBrush(scratch.DC());

                const std::vector<std::string> before = DrawnOn(Page(), picture);
                ASSERT_FALSE(before.empty());
                const auto reopened = Reopened(Page());
                ASSERT_EQ(reopened->Entities().size(), 1u);
                EXPECT_EQ(DrawnOn(*reopened, picture), before) << WrittenTag(entity);
            }
        }
    }
}

} // namespace
