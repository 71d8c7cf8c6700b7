/*
 * Checks the note a vector entity can carry: the paper-clip outline used for its marker, how
 * DrawNoteMarker places, sizes and turns that outline on a recording canvas, when no marker is
 * drawn, how AttachNote numbers notes from the page, and that the saved view record travels with
 * clones, undo snapshots and CopyNote. SavedView fills every field of a CEntityNote and SameView
 * compares those same fields, so a record that passes SameView was carried over whole.
 */
#include "vector_entity.h"

#include "entity_container.h"
#include "geometry_print.h"
#include "probe_entity.h"
#include "recording_canvas.h"
#include "test_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstdint>

namespace
{

using testing::DoubleEq;

// The paper clip as the PDF writer of changemarks publishes it.
const std::vector<CDPoint> kPaperClip = {
    {0, 0.3},
    {0, 0.8845},
    {0.005653, 0.920191},
    {0.022059, 0.952389},
    {0.047611, 0.977941},
    {0.079809, 0.994347},
    {0.1155, 1},
    {0.151191, 0.994347},
    {0.183389, 0.977941},
    {0.208941, 0.952389},
    {0.225347, 0.920191},
    {0.231, 0.8845},
    {0.231, 0.12},
    {0.226478, 0.091447},
    {0.213353, 0.065689},
    {0.192911, 0.045247},
    {0.167153, 0.032122},
    {0.1386, 0.0276},
    {0.110047, 0.032122},
    {0.084289, 0.045247},
    {0.063847, 0.065689},
    {0.050722, 0.091447},
    {0.0462, 0.12},
    {0.0462, 0.7},
    {0.049592, 0.721415},
    {0.059435, 0.740734},
    {0.074766, 0.756065},
    {0.094085, 0.765908},
    {0.1155, 0.7693},
    {0.136915, 0.765908},
    {0.156234, 0.756065},
    {0.171565, 0.740734},
    {0.181408, 0.721415},
    {0.1848, 0.7},
    {0.1848, 0.3},
};

// Only the page number varies between calls, so records made for different pages can be told
// apart.
CEntityNote SavedView(int page)
{
    CEntityNote note;
    note.m_valid = true;
    note.m_viewedPage = page;
    note.m_clipWindow = {0.1, 0.2, 0.6, 0.9};
    note.m_orientation = 2;
    note.m_background = {1, 2, 3};
    note.m_layerStates = {1, 0, 1};
    return note;
}

bool SameView(const CEntityNote& a, const CEntityNote& b)
{
    return a.m_valid == b.m_valid && a.m_viewedPage == b.m_viewedPage && a.m_clipWindow == b.m_clipWindow &&
           a.m_orientation == b.m_orientation && a.m_background == b.m_background &&
           a.m_layerStates == b.m_layerStates;
}

TEST(EntityNote, TheOutlineIsThePublishedPaperClip)
{
    const std::vector<CDPoint>& outline = CVectorEntity::NoteGlyphOutline();
    ASSERT_EQ(outline.size(), kPaperClip.size());
    for (size_t i = 0; i < outline.size(); ++i)
        EXPECT_EQ(outline[i], kPaperClip[i]) << "point " << i;
    // Address equality shows each call returns the same stored outline rather than a fresh one.
    EXPECT_EQ(&CVectorEntity::NoteGlyphOutline(), &outline) << "built once";
}

TEST(EntityNote, MarkerSitsOnTheLeftOfTheBoundsAndStaysSquareOnTheScreen)
{
    const struct
    {
        LONG width;
        LONG height;
        double aspect;
    } cases[] = {
        {1000, 1000, 1.0},
        // Pixels twice as wide in page units as they are high.
        {500, 1000, 2.0},
    };
    CVectorEntity entity(Box(0.2, 0.5, 0.4, 0.6), ProbeProps(0.01), nullptr);
    // The outline is scaled by size in y and by size times the pixel aspect in x, so on the 500 x
    // 1000 canvas it is twice as wide in page units and stays square on screen; it starts half a
    // pen width, size / 35 / 2, below the anchor.
    const double size = 0.05;
    const CDPoint anchor(0.22, 0.55);
    for (const auto& c : cases)
    {
        CRecordingCanvas canvas(c.width, c.height);
        entity.DrawNoteMarker(canvas, false);
        EXPECT_THAT(canvas.Names(),
                    testing::ElementsAre("SetPen", "PushRotation", "DrawPolyline", "PopTransform"));

        const CRecordingCanvas::Call* pen = canvas.LastOf("SetPen");
        ASSERT_NE(pen, nullptr);
        EXPECT_EQ(pen->pen.color, CVColor(0, 0, 0));
        EXPECT_EQ(pen->pen.style, 1);
        EXPECT_DOUBLE_EQ(pen->pen.width, size / 35.0);

        const CRecordingCanvas::Call* push = canvas.LastOf("PushRotation");
        ASSERT_NE(push, nullptr);
        // The rotation is about the bounds centre (0.3, 0.55), with angle 0 for an unturned view.
        EXPECT_THAT(push->reals, testing::ElementsAre(DoubleEq(0.3), DoubleEq(0.55), 0.0, 1.0));

        const CRecordingCanvas::Call* line = canvas.LastOf("DrawPolyline");
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->Points().size(), kPaperClip.size());
        const CDPoint origin(anchor.X(), anchor.Y() - size / 35.0 / 2.0);
        for (size_t i = 0; i < kPaperClip.size(); ++i)
        {
            // For example, point (0.231, 0.8845) at aspect 2 lands at x 0.22 + 0.231 * 2 * 0.05 =
            // 0.2431.
            const CDPoint world(origin.X() + kPaperClip[i].X() * c.aspect * size,
                                origin.Y() + kPaperClip[i].Y() * size);
            // Compared after WorldToDevice, so the check holds in the pixel coordinates the canvas
            // records.
            EXPECT_EQ(line->Points()[i], canvas.WorldToDevice(world)) << "point " << i << " of " << c.width;
        }
    }
}

TEST(EntityNote, MarkerTurnsBackAgainstTheView)
{
    CRecordingCanvas canvas(1000, 1000);
    const COrientedRect turned = COrientedRect::FromVectors(CDPoint(0, 1), CDPoint(-1, 0), CDPoint(1, 0));
    ASSERT_TRUE(canvas.SetView(turned));
    CVectorEntity entity(Box(0.2, 0.5, 0.4, 0.6), ProbeProps(), nullptr);
    entity.DrawNoteMarker(canvas, false);
    const CRecordingCanvas::Call* push = canvas.LastOf("PushRotation");
    ASSERT_NE(push, nullptr);
    // A view turned 90 degrees gets a 270 degree rotation, turning the marker back; the polyline
    // is drawn one transform deep and the final call returns to depth 0.
    EXPECT_THAT(push->reals, testing::ElementsAre(DoubleEq(0.3), DoubleEq(0.55), 270.0, 1.0));
    EXPECT_EQ(canvas.LastOf("DrawPolyline")->transformDepth, 1);
    EXPECT_EQ(canvas.Calls().back().transformDepth, 0);
}

TEST(EntityNote, SuppressedMarkerDrawsNothing)
{
    CRecordingCanvas canvas(1000, 1000);
    CVectorEntity entity(Box(0.2, 0.5, 0.4, 0.6), ProbeProps(), nullptr);
    entity.SetNote(3, SavedView(1));
    // A second argument of true draws nothing at all, even with a note set.
    entity.DrawNoteMarker(canvas, true);
    EXPECT_TRUE(canvas.Calls().empty());
}

TEST(EntityNote, AttachNoteTakesTheNextNumberOfThePage)
{
    // A plain container hands out -1 for every note, while the test page numbers from
    // m_nextNoteNumber and advances it: 4, then 5, leaving 6.
    CEntityContainer bare(1);
    CTestPage page({}, {{"one", "me"}});
    page.m_nextNoteNumber = 4;
    const struct
    {
        CEntityContainer* container;
        std::vector<int> numbers;
    } cases[] = {
        {&bare, {-1, -1}},
        {&page, {4, 5}},
    };
    for (const auto& c : cases)
    {
        std::vector<int> numbers;
        for (int i = 0; i < 2; ++i)
        {
            CVectorEntity* e = c.container->AddEntity(
                std::make_unique<CVectorEntity>(Box(0, 0, 1, 1), ProbeProps(), nullptr), false, false);
            numbers.push_back(e->AttachNote(SavedView(i)));
            int number = 0;
            // GetNote must report the same number AttachNote returned.
            ASSERT_TRUE(e->GetNote(&number, nullptr));
            EXPECT_EQ(number, numbers.back());
        }
        EXPECT_EQ(numbers, c.numbers);
    }
    EXPECT_EQ(page.m_nextNoteNumber, 6);
}

TEST(EntityNote, TheSavedViewTravelsWithEveryCopy)
{
    CTestPage page({}, {{"one", "me"}});
    CVectorEntity* entity =
        page.AddEntity(std::make_unique<CProbeEntity>(Box(0.2, 0.2, 0.4, 0.4), ProbeProps()), false, false);
    const CEntityNote view = SavedView(7);
    entity->SetNote(9, view);

    // A detached clone and an undo snapshot are both checked for number 9 and the full view.
    std::unique_ptr<CVectorEntity> detached = entity->CloneDetached();
    entity->SaveUndo(0);
    const CVectorEntity* snapshot = entity->UndoStack().back().get();
    for (const CVectorEntity* copy : {static_cast<const CVectorEntity*>(detached.get()), snapshot})
    {
        CEntityNote out;
        int number = 0;
        ASSERT_TRUE(copy->GetNote(&number, &out));
        EXPECT_EQ(number, 9);
        EXPECT_TRUE(SameView(out, view));
    }

    // The copy of the record owns its layer states.
    CEntityNote copied = entity->CopyNote();
    copied.m_layerStates[0] = 9;
    CEntityNote again;
    ASSERT_TRUE(entity->GetNote(nullptr, &again));
    EXPECT_TRUE(SameView(again, view));

    // Undoing a change of note brings the old view back.
    entity->SetNote(10, SavedView(8));
    CRecordingCanvas canvas(1000, 1000);
    entity->Undo(1, &canvas);
    int number = 0;
    ASSERT_TRUE(entity->GetNote(&number, &again));
    EXPECT_EQ(number, 9);
    EXPECT_TRUE(SameView(again, view));
}

} // namespace
