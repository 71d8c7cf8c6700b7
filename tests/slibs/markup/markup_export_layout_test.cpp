// A page never drawn since it was read exports as it would after one
// drawing: its texts laid out, its heads shaped, its clouds scalloped.

#include "export_testing.h"

#include "markup_cloud.h"
#include "markup_line.h"
#include "markup_text.h"
#include "vector_group.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{

class ExportLayout : public MarkupDocumentTest
{
};

std::string EntityDxf(CVectorEntity& entity, const COrientedRect& transform)
{
    std::ostringstream out(std::ios::out | std::ios::binary);
    entity.WriteDxf(out, transform);
    return out.str();
}

std::string EntityPdf(CVectorEntity& entity)
{
    std::string out;
    entity.ExportPdf(out, 1.0, {}, nullptr, 0);
    return out;
}

std::size_t Count(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// A page 800 pixels wide and 1000 high, whichever page is asked for.
bool TallPageExtents(int, CDRect& extents, int)
{
    extents = CDRect(CDPoint(0.0, 0.0), CDPoint(800.0, 1000.0));
    return true;
}

TEST_F(ExportLayout, APageNeverDrawnExportsAsAfterOneDrawing)
{
    struct Case
    {
        const char* name;
        COrientedRect transform;
        PageExtentsHook hook;
        double drawnShape; // the page's width over its height as drawn
    };
    const Case cases[] = {
        {"no extents, a wide drawing", COrientedRect::FromVectors({300, 0}, {0, 210}, {30, 20}), nullptr,
         300.0 / 210.0},
        {"no extents, a tall drawing", COrientedRect::FromVectors({210, 0}, {0, 300}, {30, 20}), nullptr,
         210.0 / 300.0},
        {"no extents, a square drawing", COrientedRect(1000.0), nullptr, 1.0},
        {"the page's extents", COrientedRect::FromVectors({300, 0}, {0, 210}, {30, 20}), &TallPageExtents,
         0.8},
    };
    const PageExtentsHook savedHook = g_pageExtentsHook;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_pageExtentsHook = c.hook;
        for (const int pageIndex : {kKindsPage, kArrowsPage})
        {
            SCOPED_TRACE(pageIndex);
            const auto undrawn = ReadExportFixture();
            const auto drawn = ReadExportFixture();
            CMarkupPage& undrawnPage = *undrawn->FindPage(pageIndex);
            CMarkupPage& drawnPage = *drawn->FindPage(pageIndex);
            DrawOnce(drawnPage, c.drawnShape);

            for (const bool asDxf : {true, false})
            {
                SCOPED_TRACE(asDxf ? "DXF" : "PDF");
                const std::string fromUndrawn =
                    asDxf ? ExportedDxf(*undrawn, pageIndex, c.transform) : ExportedPdf(*undrawn, pageIndex);
                const std::string fromDrawn =
                    asDxf ? ExportedDxf(*drawn, pageIndex, c.transform) : ExportedPdf(*drawn, pageIndex);
                ASSERT_EQ(undrawnPage.Entities().size(), drawnPage.Entities().size());
                for (std::size_t i = 0; i < undrawnPage.Entities().size(); ++i)
                {
                    CVectorEntity& a = *undrawnPage.Entities()[i];
                    CVectorEntity& b = *drawnPage.Entities()[i];
                    SCOPED_TRACE(testing::Message() << "entity " << i << ", type " << a.TypeCode());
                    EXPECT_FALSE(a.NeedsLayout()) << "laid out once, for good";
                    EXPECT_EQ(a.Bounds(), b.Bounds());
                    if (asDxf)
                        EXPECT_EQ(EntityDxf(a, c.transform), EntityDxf(b, c.transform));
                    else
                        EXPECT_EQ(EntityPdf(a), EntityPdf(b));
                }
                EXPECT_EQ(fromUndrawn, fromDrawn);
            }
        }
    }
    g_pageExtentsHook = savedHook;
}

TEST_F(ExportLayout, AWideDrawingOfAPageNeverDrawnKeepsItsHeadsShortAndItsScallopsRound)
{
    // A drawing 1000 wide and 700 high: the scallops of a page laid out on
    // its shape stay circles there, and the heads keep the length they have
    // on a page drawn 700 pixels high.
    const COrientedRect wide = COrientedRect::FromVectors({1000, 0}, {0, 700}, {0, 0});
    const auto document = ReadExportFixture();
    const std::string kinds = ExportedDxf(*document, kKindsPage, wide);
    const auto* cloud =
        dynamic_cast<const CMarkupCloud*>(document->FindPage(kKindsPage)->Entities()[9].get());
    ASSERT_NE(cloud, nullptr);
    EXPECT_GE(Count(kinds, "\nARC\n"), cloud->ArcBoxes().size()) << "the cloud's scallops";

    const auto drawnDocument = ReadExportFixture();
    DrawOnce(*drawnDocument->FindPage(kKindsPage), 1000.0 / 700.0);
    EXPECT_EQ(kinds, ExportedDxf(*drawnDocument, kKindsPage, wide));
}

TEST_F(ExportLayout, TextsHeadsAndCloudsOfAPageNeverDrawnAreWritten)
{
    const auto document = ReadExportFixture();
    const std::string kinds = ExportedDxf(*document, kKindsPage, COrientedRect(1000.0));
    // A TEXT per line of the three texts, the group's among them; the turned
    // one has two.
    std::size_t runs = 0;
    for (const auto& entity : document->FindPage(kKindsPage)->Entities())
    {
        if (CVectorGroup* group = entity->AsGroup())
        {
            for (const auto& member : group->Members())
                if (const CVectorText* text = member->AsText())
                    runs += text->Runs().size();
        }
        if (const CVectorText* text = entity->AsText())
            runs += text->Runs().size();
    }
    EXPECT_GE(runs, 4u);
    EXPECT_EQ(Count(kinds, "\nTEXT\n"), runs);
    // Heads: the filled triangles of the line's two ends and of the arc's,
    // the filled triangle and quadrilateral, the filled rectangle and the
    // group's dart.
    EXPECT_EQ(Count(kinds, "\nSOLID\n"), 2u + 2u + 2u + 1u + 1u);
    const auto* cloud =
        dynamic_cast<const CMarkupCloud*>(document->FindPage(kKindsPage)->Entities()[9].get());
    ASSERT_NE(cloud, nullptr);
    EXPECT_TRUE(cloud->HasOutline());
    EXPECT_EQ(Count(kinds, "\nARC\n"), cloud->ArcBoxes().size() + 1u) << "the cloud's scallops and the arc";

    const std::string arrows = ExportedPdf(*document, kArrowsPage);
    for (const auto& entity : document->FindPage(kArrowsPage)->Entities())
    {
        const auto* line = dynamic_cast<const CMarkupLine*>(entity.get());
        if (line != nullptr && line->ArrowType() > 0)
        {
            EXPECT_TRUE(line->HeadsValid()) << line->ArrowType();
        }
    }
    EXPECT_GT(Count(arrows, " f*"), 0u);
}

} // namespace
