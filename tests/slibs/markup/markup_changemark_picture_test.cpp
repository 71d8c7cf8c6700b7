// Changemarks painted by the controller into a picture, held to reference
// pictures pixel for pixel: notes with their shadows over lines, over each
// other and over the picture's edge, a hyperlink changemark, numbers, the
// review's marked drawing; and the same bytes when the paint is split
// among threads drawing into layers.

#include "controller_picture_testing.h"
#include "markup_controller.h"
#include "markup_document_testing.h"
#include "markup_set.h"
#include "mrk_document_testing.h"
#include "pdf_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{

constexpr int kNotesSide = 200;
constexpr size_t kNotesNeverSplit = std::numeric_limits<size_t>::max();

// The picture compared with tests/data/markup/<name>.png. Without a
// reference the picture becomes it and the check fails, so that a person
// looks at it before it is committed; on a difference the picture stays
// beside the reference as <name>.png.actual.
testing::AssertionResult MatchesReference(const wincanvastest::CPicture& picture, const std::string& name)
{
    const std::string stem = std::string(KEPLAN_TEST_DATA) + "/markup/" + name;
    picture.Save(stem); // as <stem>.png.actual
    return PngMatchesReference(stem + ".png.actual", stem + ".png");
}

struct CPaintCase
{
    const char* name;
    // As the view's canvas merges shadows, or every fourth column.
    bool solidHalftone;
    bool review;
    bool numbered;
};

class ChangemarkPicture : public MarkupDocumentTest
{
protected:
    void SetUp() override
    {
        CMarkupDocument* document = m_set.Open("notes.mrk", 1, nullptr);
        ReadInto(*document, DocumentFixture("notes.mrk"));
    }
    void TearDown() override { m_set.Close("notes.mrk"); }

    // The page painted whole over the controller's striped picture; from
    // the threshold on the entities are split among the threads.
    void Paint(CControllerPicture& window, const CPaintCase& c, size_t threshold, size_t threads)
    {
        window.canvas.SetSolidHalftone(c.solidHalftone);
        CMarkupController controller(m_set, window.canvas);
        window.ShowWholePage(controller);
        EXPECT_TRUE(controller.AttachDocument("notes.mrk"));
        if (c.review)
            controller.SetDocMode("notes.mrk", CMarkupDocState::kModeReview);
        if (c.numbered)
            m_set.NumberNotes(1, 1);
        else
            m_set.ClearNoteNumbers();
        controller.SetLayerThreshold(threshold);
        controller.SetLayerThreads(threads);
        controller.Paint(nullptr, true);
    }

    CMarkupSet m_set;
};

TEST_F(ChangemarkPicture, NotesPaintTheReferencePictures)
{
    const CPaintCase cases[] = {
        {"changemark-stipple", false, false, false},
        {"changemark-solid", true, false, false},
        {"changemark-numbered", true, false, true},
        {"changemark-review", true, true, false},
    };
    for (const CPaintCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CControllerPicture whole(kNotesSide);
        Paint(whole, c, kNotesNeverSplit, 1);
        EXPECT_TRUE(MatchesReference(whole.picture, c.name));
        for (const size_t threads : {2, 3})
        {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            CControllerPicture split(kNotesSide);
            Paint(split, c, 1, threads);
            EXPECT_TRUE(split.picture.AllBits() == whole.picture.AllBits()) << "the split paint draws other bytes";
        }
    }
}

} // namespace
