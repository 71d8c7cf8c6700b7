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

TEST_F(ExportLayout, APageNeverDrawnExportsAsAfterOneDrawing)
{
    const COrientedRect transform = COrientedRect::FromVectors({300, 0}, {0, 210}, {30, 20});
    for (const int pageIndex : {kKindsPage, kArrowsPage})
    {
        SCOPED_TRACE(pageIndex);
        const auto undrawn = ReadExportFixture();
        const auto drawn = ReadExportFixture();
        CMarkupPage& undrawnPage = *undrawn->FindPage(pageIndex);
        CMarkupPage& drawnPage = *drawn->FindPage(pageIndex);
        DrawOnce(drawnPage);

        for (const bool asDxf : {true, false})
        {
            SCOPED_TRACE(asDxf ? "DXF" : "PDF");
            const std::string fromUndrawn =
                asDxf ? ExportedDxf(*undrawn, pageIndex, transform) : ExportedPdf(*undrawn, pageIndex);
            const std::string fromDrawn =
                asDxf ? ExportedDxf(*drawn, pageIndex, transform) : ExportedPdf(*drawn, pageIndex);
            ASSERT_EQ(undrawnPage.Entities().size(), drawnPage.Entities().size());
            for (std::size_t i = 0; i < undrawnPage.Entities().size(); ++i)
            {
                CVectorEntity& a = *undrawnPage.Entities()[i];
                CVectorEntity& b = *drawnPage.Entities()[i];
                SCOPED_TRACE(testing::Message() << "entity " << i << ", type " << a.TypeCode());
                EXPECT_FALSE(a.NeedsLayout()) << "laid out once, for good";
                EXPECT_EQ(a.Bounds(), b.Bounds());
                if (asDxf)
                    EXPECT_EQ(EntityDxf(a, transform), EntityDxf(b, transform));
                else
                    EXPECT_EQ(EntityPdf(a), EntityPdf(b));
            }
            EXPECT_EQ(fromUndrawn, fromDrawn);
        }
    }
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
