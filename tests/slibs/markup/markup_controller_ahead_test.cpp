// A markup read for review is drawn on another thread while it is read: the
// paint after takes what was drawn when nothing it depends on changed, and
// its picture is the one a paint of its own draws, byte for byte; anything
// changed since leaves the drawing to the paint.

#include "controller_picture_testing.h"
#include "markup_controller.h"
#include "markup_document_testing.h"
#include "markup_exception.h"
#include "markup_page.h"
#include "markup_set.h"
#include "mrk_document_testing.h"
#include "vector_entity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr int kAheadSide = 240;
constexpr const char* kName = "review.mrk";

// Plain entities of every kind with hidden, highlighted and noted ones among
// them, on two layers; a few more on a second page when asked.
std::string ReviewText(bool secondPage = false)
{
    std::ostringstream out;
    // The header declares the page count that secondPage asks for, then a layer table of two
    // layers (0 and 1) and a palette of four colours (indexes 0 to 3). Each entity below uses only
    // those layer and colour indexes.
    out << "< ID 'Brandelwick Graphics Markup'< VER 3 3 > < REV 1 > >\n< LANG 'English' 'USA' >\n"
           "< COOKIE 12345 > < PAGE_COUNT "
        << (secondPage ? 2 : 1)
        << " > < NOTE_ID 1 > < EDIT_LAYER 0 >\n"
           "< TABLES < LAYERTABLE 2 < LAYER 'Markup' 'reviewer' 1 1700000000 > < LAYER 'Notes' 'reviewer' 1 "
           "1700000000 > >\n< PALETTE 4 < RGB 255 0 0 > < RGB 0 128 0 > < RGB 0 0 255 > < RGB 0 0 0 > > >\n"
           "< PAGE 0 < LIMITS 1 1 > < XLAT 0 0 > < PAGE_DATA\n";
    // Page 0 gets 160 entities. Six are hidden (i = 5, 34, 63, 92, 121, 150) and four are
    // highlighted (i = 7, 48, 89, 130). The two sets never overlap, and neither holds 70 or 120,
    // so both notes stay plain.
    for (int i = 0; i < 160; ++i)
    {
        // i * 37 % 80 runs from 0 to 79, so x lies in [0.05, 0.84] and the box's right edge x +
        // 0.12 stays below 1. For example, i = 3 gives 111 % 80 = 31 and x = 0.36. y works the
        // same way with 53, so every box stays inside the page's LIMITS 1 1.
        const double x = 0.05 + (i * 37 % 80) / 100.0;
        const double y = 0.05 + (i * 53 % 80) / 100.0;
        std::ostringstream box;
        box << "< EXT " << x << ' ' << y << ' ' << x + 0.12 << ' ' << y + 0.1 << " > ";
        // The colour cycles through the four palette entries and the layer alternates between 0
        // and 1. This spreads the entities over both layers of the table.
        const std::string common = "< COLOR " + std::to_string(i % 4) + " > < LWID 0.002 > < LNUM " +
                                   std::to_string(i % 2) + " > < TIME 1700000000 > < AUTHOR 'reviewer' > ";
        // The hidden test comes first, and its continue skips the later forms. So a hidden index
        // is never written as a highlight, a note or a kind from the switch.
        if (i % 29 == 5)
        {
            out << "< RECT " << box.str() << common << "< FCOLOR 2 > < HIDE 1 > >\n";
            continue;
        }
        if (i % 41 == 7)
        {
            out << "< ELPS " << box.str() << common << "< FCOLOR 1 > < HIGHLT 1 > >\n";
            continue;
        }
        // The two notes carry a DESC payload, which is written exactly as given.
        if (i == 70 || i == 120)
        {
            out << "< POST " << box.str() << common << "< FCOLOR 2 > < DESC < UUE < COUNT 4 > '$3&EN:P  ' > > >\n";
            continue;
        }
        // Every other entity takes its kind from i % 8. Remainder 7 falls to the default plain
        // rectangle.
        switch (i % 8)
        {
            case 0: out << "< ELPS " << box.str() << common << "< ORIENT 30 > >\n"; break;
            case 1: out << "< XOUT " << box.str() << common << "< LSTYLE 2 > >\n"; break;
            case 2: out << "< CLOUD " << box.str() << common << ">\n"; break;
            case 3: out << "< ARC " << box.str() << common << "< SPAN 270 90 > >\n"; break;
            case 4:
                // All three polyline points lie inside the entity's own EXT box: x + 0.1 is at
                // most x + 0.12, and y + 0.1 is the box's top.
                out << "< MLIN " << box.str() << common << "< PTS 3 " << x << ' ' << y << ' ' << x + 0.1 << ' '
                    << y + 0.05 << ' ' << x + 0.02 << ' ' << y + 0.1 << " > >\n";
                break;
            case 5:
                out << "< PGON " << box.str() << common << "< FCOLOR 1 > < PTS 3 " << x << ' ' << y << ' '
                    << x + 0.1 << ' ' << y << ' ' << x + 0.05 << ' ' << y + 0.1 << " > >\n";
                break;
            case 6:
                out << "< ASC " << box.str() << common << "< FONT 'Arial' > < PT " << x << ' ' << y + 0.05
                    << " > < SLANT 0 > < SIZE 0 0.03 > < SCHEMA 1 > < TEXT 'text " << i << "' > >\n";
                break;
            default: out << "< RECT " << box.str() << common << ">\n"; break;
        }
    }
    // This closes page 0's PAGE_DATA and PAGE together.
    out << "> > \n";
    // Page 1's two entities are not drawn by a paint of page 0. So the review run with two pages
    // still expects the same count taken.
    if (secondPage)
        out << "< PAGE 1 < LIMITS 1 1 > < XLAT 0 0 > < PAGE_DATA\n"
               "< ELPS < EXT 0.1 0.1 0.6 0.6 > < COLOR 1 > < LWID 0.002 > < LNUM 0 > < TIME 1700000000 > >\n"
               "< XOUT < EXT 0.2 0.2 0.9 0.5 > < COLOR 2 > < LWID 0.002 > < LNUM 1 > < TIME 1700000000 > >\n"
               "> > \n";
    return out.str();
}

// A file of its own holding the text, closed with it.
struct CTextFile
{
    // std::tmpfile can give null. In that case nothing is written and file stays null. The flush
    // puts the text in the file before LoadFd reads it through its descriptor.
    explicit CTextFile(const std::string& text) : file(std::tmpfile())
    {
        if (file != nullptr)
        {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fflush(file);
        }
    }
    // A file from std::tmpfile is removed when it is closed, so nothing remains after the test.
    ~CTextFile()
    {
        if (file != nullptr)
            std::fclose(file);
    }
    // Copies are deleted so that two objects never close the same FILE.
    CTextFile(const CTextFile&) = delete;
    CTextFile& operator=(const CTextFile&) = delete;
    std::FILE* file;
};

// The middle of the page, over the whole window.
COrientedRect ZoomedRegion()
{
    // The region starts at (0.2, 0.2), with its x side ending at (0.8, 0.2) and its y side at
    // (0.2, 0.8). That makes a 0.6-wide square centred on the page.
    return COrientedRect(CDPoint(0.2, 0.2), CDPoint(0.8, 0.2), CDPoint(0.2, 0.8));
}

// Holds the result of one Painted run: every pixel of the window, and how many entities the paint
// took from the drawing done ahead.
struct CPainted
{
    std::vector<uint32_t> pixels;
    size_t taken = 0;
};

class ControllerReadAhead : public MarkupDocumentTest
{
protected:
    using Change = std::function<void(CMarkupController&)>;

    // The text read into the set with the controller drawing it ahead or
    // not, attached, the change made, then the whole window painted (or
    // the part of it given). With a review document attached first, every
    // entity is drawn in the contrast colour.
    CPainted Painted(const std::string& text, bool ahead, const Change& change, bool review = false,
                     const CLRect* part = nullptr)
    {
        // Each run builds its own window and controller. The run without read-ahead and the run
        // with it share only m_set, and m_set has the document closed again at the end.
        CControllerPicture window(kAheadSide);
        CMarkupController controller(m_set, window.canvas);
        window.ShowWholePage(controller);
        // The failure test below shows that BeginReadAhead refuses a single layer thread. It also
        // refuses a size below kReadAheadBytes unless that threshold is lowered. Setting the
        // threshold to 0 lets the short fixture text qualify.
        controller.SetLayerThreads(2);
        controller.SetReadAheadBytes(0);
        controller.SetReadAheadFinishes(true);
        if (review)
        {
            // The review document is opened and attached before kName. So it sits in the
            // controller's states ahead of the document being read.
            ReadInto(*m_set.Open("first.mrk", 1, nullptr), DocumentFixture("example.mrk"));
            EXPECT_TRUE(controller.AttachDocument("first.mrk"));
            controller.SetDocMode("first.mrk", CMarkupDocState::kModeReview);
        }
        // The document is opened empty before the read-ahead begins, and loaded after. This lets
        // the drawing run while LoadFd reads. The text's size is what BeginReadAhead checks
        // against its threshold.
        m_set.Open(kName, 1, nullptr);
        if (ahead)
        {
            EXPECT_TRUE(controller.BeginReadAhead(text.size()));
        }
        const CTextFile file(text);
        m_set.LoadFd(kName, fileno(file.file), "viewer", "Arial", false);
        EXPECT_TRUE(controller.AttachDocument(kName));
        // The drawing is kept only after the document is attached. The change then comes between
        // keeping and painting, so the paint has to judge whether the kept drawing still matches.
        controller.KeepReadAhead();
        change(controller);
        // The second argument is the flag that, in the handle tests, decides whether selection
        // handles are drawn.
        controller.Paint(part, true);
        // The taken count is read while the document is still in the set, before it is closed
        // below.
        CPainted painted{window.picture.AllBits(), controller.ReadAheadTaken()};
        m_set.Close(kName);
        if (review)
            m_set.Close("first.mrk");
        return painted;
    }

    CMarkupSet m_set;
};

TEST_F(ControllerReadAhead, APaintTakesWhatWasDrawnAheadAndDrawsTheSameBytes)
{
    for (const bool review : {false, true})
    {
        SCOPED_TRACE(review ? "in review" : "plain");
        // The second page's entities are not the first page's paint's.
        const std::string text = ReviewText(review);
        // The same text is painted twice, once drawn only by the paint and once drawn ahead. The
        // first picture is the reference for the second.
        const CPainted own = Painted(text, false, [](CMarkupController&) {}, review);
        const CPainted ahead = Painted(text, true, [](CMarkupController&) {}, review);
        // No read-ahead was begun, so nothing is taken. The 150 below is the 160 entities less the
        // six hidden and four highlighted ones found by the modulus tests in ReviewText.
        EXPECT_EQ(own.taken, 0U);
        // All but the hidden and highlighted ones: the notes too.
        EXPECT_EQ(ahead.taken, 150U);
        EXPECT_TRUE(ahead.pixels == own.pixels) << "the picture drawn ahead differs";
    }
}

TEST_F(ControllerReadAhead, AnythingChangedSinceTheReadLeavesTheDrawingToThePaint)
{
    struct Case
    {
        const char* name;
        std::function<void(CMarkupController&)> change;
        bool part = false;
    };
    // A second set, so that this case opens and closes a document without touching m_set or its
    // read document.
    CMarkupSet other;
    const Case cases[] = {
        {"the view zoomed in",
         [](CMarkupController& controller)
         {
             // The window keeps its 240-pixel side. Only the page region shown changes, to the
             // middle square.
             EXPECT_TRUE(controller.SetViewMapFromRect(kAheadSide, kAheadSide,
                                                       ZoomedRegion()));
         }},
        {"an entity changed",
         [this](CMarkupController&)
         {
             // Entity 3 of page 0 is recoloured to palette index 3, and then the page is told a
             // layer changed.
             CMarkupPage& page = *m_set.Find(kName)->GetPage(0);
             page.Entities()[3]->Properties().SetColor(3);
             page.LayerTouched(0);
         }},
        {"a layer hidden", [](CMarkupController& controller) { controller.SetLayerVisible(0, 1, false); }},
        {"another document opened",
         [&other](CMarkupController&)
         {
             // Opening and closing a document in the other set is itself one of the changes the
             // paint must notice.
             other.Open("other.mrk", 1, nullptr);
             other.Close("other.mrk");
         }},
        {"the document put in review",
         [](CMarkupController& controller)
         {
             // The document is detached and attached again so that it can be put in review mode.
             controller.DetachDocument(kName);
             EXPECT_TRUE(controller.AttachDocument(kName));
             controller.SetDocMode(kName, CMarkupDocState::kModeReview);
         }},
        {"a part of the window painted", [](CMarkupController&) {}, true},
        // A note's number and flag change its picture, not its document.
        {"the notes numbered", [this](CMarkupController&) { m_set.NumberNotes(1, 1); }},
        {"a note flagged",
         [this](CMarkupController&)
         {
             // Only the first note found is flagged; the break leaves any later note untouched.
             CMarkupPage& page = *m_set.Find(kName)->GetPage(0);
             for (const auto& entity : page.Entities())
                 if (entity->IsNote())
                 {
                     entity->SetUserFlag(true);
                     break;
                 }
         }},
    };
    const std::string text = ReviewText();
    // A device rectangle inside the 240-pixel window, used only by the case that paints part of
    // it.
    const CLRect part(CLPoint(30, 20), CLPoint(200, 210));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The change runs in both the own run and the ahead run. So the own picture already shows
        // the change, and only where the drawing came from may differ.
        const CPainted own = Painted(text, false, c.change, false, c.part ? &part : nullptr);
        const CPainted ahead = Painted(text, true, c.change, false, c.part ? &part : nullptr);
        // Every change must leave the drawing to the paint, yet the bytes must match.
        EXPECT_EQ(ahead.taken, 0U);
        EXPECT_TRUE(ahead.pixels == own.pixels) << "the paint drew other bytes";
    }
}

TEST_F(ControllerReadAhead, AReadThatFailsOrIsNotKeptLeavesNothing)
{
    CControllerPicture window(kAheadSide);
    CMarkupController controller(m_set, window.canvas);
    window.ShowWholePage(controller);
    controller.SetLayerThreads(2);
    // The threshold is still at its default here. One byte below it is refused.
    EXPECT_FALSE(controller.BeginReadAhead(CMarkupController::kReadAheadBytes - 1)) << "a small file";
    controller.SetReadAheadBytes(0);
    // With the threshold at 0, size 0 passes the size check. So this refusal comes from the single
    // thread alone.
    controller.SetLayerThreads(1);
    EXPECT_FALSE(controller.BeginReadAhead(0)) << "a single processor";
    // Two threads again, so the read-aheads below can begin.
    controller.SetLayerThreads(2);

    // Broken in the middle of its entities: what was drawn of them goes
    // before the document does.
    const std::string text = ReviewText();
    // About two thirds of the text, cut wherever that falls, then an ellipse whose EXT holds one
    // number, then the closing brackets. The load below is expected to throw EValid on this.
    const CTextFile broken(text.substr(0, text.size() * 2 / 3) + "< ELPS < EXT 1 > >\n> >\n");
    m_set.Open(kName, 1, nullptr);
    // ASSERT rather than EXPECT, because everything below needs a read-ahead under way.
    ASSERT_TRUE(controller.BeginReadAhead(text.size()));
    EXPECT_THROW(m_set.LoadFd(kName, fileno(broken.file), "viewer", "Arial", false), CMarkupException::EValid);
    // After the failed load the set holds no read observer.
    EXPECT_EQ(m_set.ReadObserver(), nullptr);
    m_set.Close(kName);
    // The document has gone from the set, so keeping the drawing leaves the paint nothing to take.
    controller.KeepReadAhead();
    controller.Paint(nullptr, true);
    EXPECT_EQ(controller.ReadAheadTaken(), 0U);

    // Dropped, or begun again before it was kept: nothing for the paint.
    const CTextFile whole(text);
    for (const bool dropped : {true, false})
    {
        m_set.Open(kName, 1, nullptr);
        ASSERT_TRUE(controller.BeginReadAhead(text.size()));
        m_set.LoadFd(kName, fileno(whole.file), "viewer", "Arial", false);
        EXPECT_TRUE(controller.AttachDocument(kName));
        // Either the drawing is dropped, or a new read-ahead replaces it before it is kept. Both
        // must leave the paint drawing everything itself.
        if (dropped)
            controller.DropReadAhead();
        else
            ASSERT_TRUE(controller.BeginReadAhead(text.size()));
        controller.KeepReadAhead();
        controller.Paint(nullptr, true);
        EXPECT_EQ(controller.ReadAheadTaken(), 0U);
        // Detaching and closing here means each pass attaches a freshly loaded document.
        controller.DetachDocument(kName);
        m_set.Close(kName);
    }
}

} // namespace
