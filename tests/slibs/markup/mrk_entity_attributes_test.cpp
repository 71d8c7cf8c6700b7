/*
 * Tests the attribute tags that every markup entity shares: extents, colours, width, layer, fill
 * modes, stamp and bookmark note. It uses a probe kind whose tag holds only that common block.
 * Each test adds entities to the fixture's one test page, parses a tag from text with ParseTag,
 * reads it with a mapping, and compares properties, bounds or written bytes. A refusal is checked
 * by the offset of the EValid error. The tests expect that offset to be the entity tag's own
 * position, or its BMRK child's position when the bookmark is broken.
 */
#include "mrk_entity_attributes.h"

#include "entity_format_testing.h"
#include "geometry_print.h"
#include "invariant_capture.h"
#include "markup_exception.h"
#include "markup_tag.h"
#include "mrk_uue_block.h"
#include "probe_entity.h"
#include "test_page.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

namespace
{

using namespace std::string_literals;

// A kind whose tag holds the common block alone, written as an ellipse.
class CTaggedProbe : public CProbeEntity
{
public:
    // The probe starts with a unit box and default properties; tests replace them through
    // AssignBounds, Properties or a read.
    CTaggedProbe() : CProbeEntity(Box(0, 0, 1, 1), CVectEntityProp()) {}

    void ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping) override
    {
        // The whole tag goes to the shared attribute reader, so every read test here exercises
        // that reader directly, with the mapping taking file coordinates onto the page.
        ReadMrkEntityAttributes(tag, mapping, *this);
    }
    void WriteTag(std::ostream& out) override
    {
        // The trailing space here and the writer's leading space before each attribute give the
        // double space after ELPS in the expected texts; " >" closes the tag after the attributes
        // and any bookmark block.
        out << "         < ELPS ";
        WriteMrkEntityAttributes(out, *this);
        out << " >\n";
    }
};

// The example note as an entity carries it.
CEntityNote ValidExampleNote()
{
    // The note is marked valid before it is attached, the state an entity's note is compared in
    // below.
    CEntityNote note = ExampleNote();
    note.m_valid = true;
    return note;
}

class MrkEntityAttributes : public testing::Test
{
protected:
    CTaggedProbe& NewEntity(CTestPage& page)
    {
        // The page takes ownership through the unique_ptr, so the returned reference stays usable
        // for as long as the page lives.
        return static_cast<CTaggedProbe&>(*page.AddEntity(std::make_unique<CTaggedProbe>(), false, false));
    }

    // The filled ellipse of the examples.
    CTaggedProbe& ExampleEllipse()
    {
        // Each setting here appears as one tag in the byte-for-byte test: bounds as EXT, colour 2
        // as COLOR, width as LWID, layer 0 as LNUM, fill colour 5 with filled as FCOLOR, then
        // TIME, AUTHOR and an angle of 90 as ORIENT.
        CTaggedProbe& entity = NewEntity(m_page);
        entity.AssignBounds(Box(0.1, 0.2, 0.5, 0.6));
        CVectEntityProp& prop = entity.Properties();
        prop.SetColor(2);
        prop.SetLineWidth(0.002);
        prop.SetLayer(0);
        prop.SetFillColor(5);
        prop.SetFilled(true);
        prop.SetTime(900000000);
        prop.SetAuthor("reviewer");
        prop.SetAngle(90);
        return entity;
    }

    CTaggedProbe& Read(const std::string& text, const CMarkupExtent& mapping = CMarkupExtent())
    {
        CTaggedProbe& entity = NewEntity(m_page);
        entity.SetCurrentFormat(true);
        entity.ReadTag(*ParseTag(text), mapping);
        return entity;
    }

    // The offset of the error, or -1 when the tag is read without one.
    long RejectedAt(CMarkupTag& tag, const CMarkupExtent& mapping = CMarkupExtent())
    {
        // Only EValid is caught; any other exception leaves the test and fails it, so a wrong
        // error type cannot pass as a refusal.
        try
        {
            NewEntity(m_page).ReadTag(tag, mapping);
        }
        catch (const CMarkupException::EValid& error)
        {
            return error.Position();
        }
        return -1;
    }

    static std::string Written(CVectorEntity& entity)
    {
        std::ostringstream out;
        entity.WriteTag(out);
        return out.str();
    }

    // Every entity made through NewEntity, Read or ExampleEllipse goes onto this page; its note
    // counter and lookups are checked directly in the later tests.
    CTestPage m_page{{}, {{"markup", "reviewer"}}};
};

TEST_F(MrkEntityAttributes, WritesTheEllipseExampleByteForByte)
{
    CTaggedProbe& ellipse = ExampleEllipse();
    EXPECT_EQ(Written(ellipse),
              "         < ELPS  < EXT 0.1 0.2 0.5 0.6 > < COLOR 2 > < LWID 0.002 > < LNUM 0 >"
              " < FCOLOR 5 > < TIME 900000000 > < AUTHOR 'reviewer' > < ORIENT 90 > >\n");
}

TEST_F(MrkEntityAttributes, WritesTheNoteAsABookmarkBlockBeforeTheClosingBracket)
{
    CTaggedProbe& ellipse = ExampleEllipse();
    // Note number 4 becomes the UID, and COUNT 85 equals the record's length with its zero bytes:
    // 47 + 1 + 18 + 2 + 17. The BMRK block is written after ORIENT and before the entity's closing
    // bracket.
    ellipse.SetNote(4, ValidExampleNote());
    // The record: " -N2 -B255 255 255 -F0 0 0 -D1 -I0 -O90 -P0 -E1", a zero
    // byte, " -C0.25 0. 1. 0.75", two zero bytes, " -F0 0 0 -S1f -I1".
    const std::string expected =
        "         < ELPS  < EXT 0.1 0.2 0.5 0.6 > < COLOR 2 > < LWID 0.002 > < LNUM 0 >"
        " < FCOLOR 5 > < TIME 900000000 > < AUTHOR 'reviewer' > < ORIENT 90 >\n"
        "            <BMRK  < UID 4 >\n"
        "               < UUE < COUNT 85 >\n"
        R"x(               'M("U.,B M0C(U-2 R-34@,C4U("U&," P(# @+40Q("U)," M3SDP("U0," M')x"
        "\n"
        R"x(               'H13$ ("U#,"XR-2 P+B Q+B P+C<U   @+48P(# @," M4S%F("U),0  ')x"
        "\n"
        "               >\n"
        "            >\n"
        " >\n";
    EXPECT_EQ(Written(ellipse), expected);
}

TEST_F(MrkEntityAttributes, EveryAttributeSurvivesAWriteAndARead)
{
    CTaggedProbe& source = ExampleEllipse();
    CVectEntityProp& prop = source.Properties();
    prop.SetLayer(1);
    prop.SetHighlight(true);
    prop.SetLineStyle(3);
    prop.SetAuthor("O'Brien \\ co");
    prop.SetAngle(37.5);
    prop.SetTime(-12345);
    CEntityNote note = ValidExampleNote();
    note.m_invert = true;
    note.m_monochrome = true;
    note.m_rasterMode = 2;
    note.m_orientation = 3;
    note.m_foreground = {1, 2, 3};
    source.SetNote(9, note);

    CTestPage other({}, {{"one", "a"}, {"two", "b"}});
    CTaggedProbe& copy = NewEntity(other);
    copy.SetCurrentFormat(true);
    // The written text is read into a fresh entity on another page, so the writer and reader are
    // checked against each other rather than against fixed bytes; the author's quote and backslash
    // must survive the escaping.
    copy.ReadTag(*ParseTag(Written(source)), CMarkupExtent());

    const CVectEntityProp& read = copy.Properties();
    EXPECT_EQ(copy.Bounds(), source.Bounds());
    EXPECT_EQ(read.Color(), 2);
    EXPECT_EQ(read.FillColor(), 5);
    EXPECT_DOUBLE_EQ(read.LineWidth(), 0.002);
    EXPECT_EQ(read.Layer(), 1);
    EXPECT_TRUE(read.IsFilled());
    EXPECT_TRUE(read.IsHighlight());
    // Highlight without hide was written, so hide must not appear on reading.
    EXPECT_FALSE(read.IsHide());
    EXPECT_EQ(read.LineStyle(), 3);
    EXPECT_STREQ(read.Author(), "O'Brien \\ co");
    EXPECT_EQ(read.Angle(), 37.5);
    EXPECT_EQ(read.Time(), -12345);

    int number = 0;
    CEntityNote back;
    ASSERT_TRUE(copy.GetNote(&number, &back));
    EXPECT_EQ(number, 9);
    // The viewed page 2 and CCR mode 2 come from ExampleNote, whose record carries them as -N2 and
    // -E1.
    EXPECT_EQ(back.m_viewedPage, 2);
    EXPECT_EQ(back.m_background, note.m_background);
    EXPECT_EQ(back.m_foreground, note.m_foreground);
    EXPECT_EQ(back.m_rasterMode, 2);
    EXPECT_TRUE(back.m_invert);
    EXPECT_TRUE(back.m_monochrome);
    EXPECT_EQ(back.m_orientation, 3);
    EXPECT_EQ(back.m_ccrMode, 2);
    EXPECT_EQ(back.m_clipWindow, note.m_clipWindow);
    EXPECT_FALSE(back.m_isPdfView);
}

TEST_F(MrkEntityAttributes, HiddenWinsOverHighlightBothWays)
{
    CTaggedProbe& entity = ExampleEllipse();
    entity.Properties().SetHighlight(true);
    entity.Properties().SetHide(true);
    // The record cannot hold both any more; the writer must still pick hide.
    const std::string written = Written(entity);
    EXPECT_NE(written.find(" < HIDE 1 >"), std::string::npos);
    EXPECT_EQ(written.find("HIGHLT"), std::string::npos);

    // The reader is given both tags; hide wins again, and a hidden entity reads as filled, as in
    // the last fill-mode case.
    const CVectEntityProp& read = Read("< ELPS < EXT 0 0 1 1 > < HIGHLT 1 > < HIDE 1 > >").Properties();
    EXPECT_TRUE(read.IsHide());
    EXPECT_FALSE(read.IsHighlight());
    EXPECT_TRUE(read.IsFilled());
}

TEST_F(MrkEntityAttributes, FillColourAndFillModesFollowTheTags)
{
    struct Case
    {
        const char* tags;
        bool hideBefore;
        int fillColour;
        bool filled;
        bool hide;
        bool highlight;
    };
    // Without FCOLOR, the fill colour follows COLOR (3 gives 3, no COLOR gives 0). FCOLOR sets its
    // own colour and marks the entity filled. HIGHLT 1 also marks it filled, while HIGHLT 0 and
    // HIDE 0 leave every mode off.
    const Case cases[] = {
        {"< COLOR 3 >", false, 3, false, false, false},
        {"< COLOR 3 > < FCOLOR 6 >", false, 6, true, false, false},
        {"< HIGHLT 1 >", false, 0, true, false, true},
        {"< HIGHLT 0 > < HIDE 0 >", false, 0, false, false, false},
        // A kind made as a hide box stays filled without any fill tag.
        {"< COLOR 4 >", true, 4, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tags);
        CTaggedProbe& entity = NewEntity(m_page);
        // A hide state set before the read survives when no HIDE tag is present.
        entity.Properties().SetHide(c.hideBefore);
        entity.ReadTag(*ParseTag(std::string("< ELPS < EXT 0 0 1 1 > ") + c.tags + " >"), CMarkupExtent());
        const CVectEntityProp& prop = entity.Properties();
        EXPECT_EQ(prop.FillColor(), c.fillColour);
        EXPECT_EQ(prop.IsFilled(), c.filled);
        EXPECT_EQ(prop.IsHide(), c.hide);
        EXPECT_EQ(prop.IsHighlight(), c.highlight);
    }
}

TEST_F(MrkEntityAttributes, ExtentsAreShiftedIntoThePageWithATolerance)
{
    struct Case
    {
        const char* ext;
        bool accepted;
        CDRect bounds;
    };
    // A box sticking out of one side is shifted in, keeping its size: -0.1 0.2 0.3 0.4 moves right
    // by 0.1 to 0 0.2 0.4 0.4, and 0.5 -0.25 0.75 0.5 moves up by 0.25 to 0.5 0 0.75 0.75.
    // Overhangs of 0.02 or 0.03 are kept unchanged, but 0.04 and 0.05 are refused. Three numbers,
    // a string or an overflowing value are refused too.
    const Case cases[] = {
        {"-0.1 0.2 0.3 0.4", true, Box(0, 0.2, 0.4, 0.4)},
        {"0.5 -0.25 0.75 0.5", true, Box(0.5, 0, 0.75, 0.75)},
        // A box larger than the page stays where it is: moved, it would
        // stick out at the other side and move back at the next reading.
        {"0 0 1.02 1.02", true, Box(0, 0, 1.02, 1.02)},
        {"-0.02 0 1 1", true, Box(-0.02, 0, 1, 1)},
        {"0 -0.03 1 1", true, Box(0, -0.03, 1, 1)},
        {"-0.02 -0.02 1.02 1.02", true, Box(-0.02, -0.02, 1.02, 1.02)},
        {"0 0 1 1", true, Box(0, 0, 1, 1)},
        {"0 0 1.05 0.5", false, {}},
        {"0 0 1.02 0.05", false, {}},
        {"-0.5 0 1.6 0.5", false, {}},
        {"-0.04 0.1 1 0.9", false, {}},
        {"0 0 1", false, {}},
        {"0 0 'x' 1", false, {}},
        {"0 0 1e999 0.5", false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ext);
        auto tag = ParseTag(std::string("< ELPS < COLOR 1 > < EXT ") + c.ext + " > >");
        if (c.accepted)
        {
            CTaggedProbe& entity = NewEntity(m_page);
            entity.ReadTag(*tag, CMarkupExtent());
            const CDRect& b = entity.Bounds();
            EXPECT_NEAR(b.MinX(), c.bounds.MinX(), 1e-12);
            EXPECT_NEAR(b.MinY(), c.bounds.MinY(), 1e-12);
            EXPECT_NEAR(b.MaxX(), c.bounds.MaxX(), 1e-12);
            EXPECT_NEAR(b.MaxY(), c.bounds.MaxY(), 1e-12);
        }
        else
            EXPECT_EQ(RejectedAt(*tag), tag->Position());
    }
    // The two leading newlines put the tag past offset 0, so a refusal for missing EXT is shown to
    // carry the tag's own position and not a zero.
    auto withoutExtents = ParseTag("\n\n< ELPS < COLOR 1 > >");
    EXPECT_GT(withoutExtents->Position(), 0);
    EXPECT_EQ(RejectedAt(*withoutExtents), withoutExtents->Position());
}

TEST_F(MrkEntityAttributes, WidthAndExtentsAreMappedThroughThePageLimits)
{
    // A page whose limits are 2 by 2.
    const CMarkupExtent limits(0, 0, 2, 2, 0);
    // With limits of 2 by 2, every file value is halved: EXT 0.2 0.4 1 2 becomes 0.1 0.2 0.5 1,
    // and LWID 0.004 becomes 0.002.
    CTaggedProbe& entity = Read("< ELPS < EXT 0.2 0.4 1 2 > < LWID 0.004 > >", limits);
    EXPECT_DOUBLE_EQ(entity.Properties().LineWidth(), 0.002);
    EXPECT_EQ(entity.Bounds(), Box(0.1, 0.2, 0.5, 1));
}

TEST_F(MrkEntityAttributes, AbsentStampTagsGiveTheirDefaults)
{
    CTaggedProbe& entity = NewEntity(m_page);
    CVectEntityProp& prop = entity.Properties();
    prop.SetTime(77);
    prop.SetLineStyle(4);
    prop.SetAuthor("someone");
    prop.SetAngle(30);
    // Missing TIME, LSTYLE and AUTHOR reset the values set above to 0, 1 and empty; an ORIENT of
    // -45 or 0 leaves the angle of 30 untouched.
    entity.ReadTag(*ParseTag("< ELPS < EXT 0 0 1 1 > < ORIENT -45 > >"), CMarkupExtent());
    EXPECT_EQ(prop.Time(), 0);
    EXPECT_EQ(prop.LineStyle(), 1);
    EXPECT_STREQ(prop.Author(), "");
    EXPECT_EQ(prop.Angle(), 30); // a negative angle leaves it
    entity.ReadTag(*ParseTag("< ELPS < EXT 0 0 1 1 > < ORIENT 0 > >"), CMarkupExtent());
    EXPECT_EQ(prop.Angle(), 30);
}

TEST_F(MrkEntityAttributes, StampWritesOnlyWhatDiffersFromTheDefaults)
{
    struct Case
    {
        int lineStyle;
        const char* author;
        double angle;
        const char* expected;
    };
    // TIME is always written. LSTYLE is written only when it differs from 1, and AUTHOR only when
    // it is non-empty, with quote and backslash escaped by a backslash. ORIENT is written only for
    // a positive angle, so -10, NaN and 0 are left out.
    const Case cases[] = {
        {1, "", 0.0, " < TIME 5 >"},
        {0, "", -10.0, " < TIME 5 > < LSTYLE 0 >"},
        {2, "O'Brien", std::nan(""), " < TIME 5 > < LSTYLE 2 > < AUTHOR 'O\\'Brien' >"},
        {1, "a\\b", 0.5, " < TIME 5 > < AUTHOR 'a\\\\b' > < ORIENT 0.5 >"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        CProbeEntity entity(Box(0, 0, 1, 1), CVectEntityProp());
        CVectEntityProp& prop = entity.Properties();
        prop.SetTime(5);
        prop.SetLineStyle(c.lineStyle);
        prop.SetAuthor(c.author);
        prop.SetAngle(c.angle);
        std::ostringstream out;
        WriteMrkEntityStamp(out, entity);
        EXPECT_EQ(out.str(), c.expected);
    }
}

TEST_F(MrkEntityAttributes, BookmarkNumbersAndBrokenBookmarks)
{
    // UID 0 takes the page's next note number, 7, and moves the counter to 8; a nonzero UID such
    // as 12 is kept as given.
    m_page.m_nextNoteNumber = 7;
    const std::string block = "< UUE < COUNT 0 > >";
    int number = -1;
    ASSERT_TRUE(Read("< ELPS < EXT 0 0 1 1 > <BMRK < UID 0 > " + block + " > >").GetNote(&number, nullptr));
    EXPECT_EQ(number, 7);
    EXPECT_EQ(m_page.m_nextNoteNumber, 8);
    ASSERT_TRUE(Read("< ELPS < EXT 0 0 1 1 > <BMRK < UID 12 > " + block + " > >").GetNote(&number, nullptr));
    EXPECT_EQ(number, 12);

    // A clip window the view could not show.
    std::ostringstream farView;
    // This clip window holds -1e300 and nan, which the note-record reader refuses, so the bookmark
    // holding it must be refused.
    WriteMrkUueBlock(farView, " -N1 -B0 0 0"s + '\0' + " -C-1e300 0 nan 1");

    // These cover a missing UID, a missing block, a string UID, a bare or quoted word in place of
    // the block, and a refused record; each must fail at the BMRK child's position.
    const std::string broken[] = {
        "<BMRK " + block + " >", "<BMRK < UID 4 > >", "<BMRK < UID 'x' > " + block + " >",
        // A word is no block.
        "<BMRK < UID 4 > UUE >", "<BMRK < UID 4 > 'UUE' >", "<BMRK < UID 4 >\n" + farView.str() + " >"};
    for (const std::string& bookmark : broken)
    {
        SCOPED_TRACE(bookmark);
        auto tag = ParseTag("< ELPS < EXT 0 0 1 1 > " + bookmark + " >");
        const long at = tag->FindChild("BMRK")->Position();
        CTaggedProbe& entity = NewEntity(m_page);
        entity.SetCurrentFormat(true);
        EXPECT_EQ(ErrorOffset([&] { entity.ReadTag(*tag, CMarkupExtent()); }), at);
    }
}

TEST_F(MrkEntityAttributes, ValuesTheRecordCannotHoldAreRejected)
{
    // Negative indices and overflowing numbers are each refused at the tag, and the capture
    // confirms that no invariant was reported along the way.
    InvariantCapture invariants;
    for (const char* tags : {"< COLOR -1 >", "< LNUM -3 >", "< FCOLOR -2 >", "< LSTYLE -1 >",
                             "< LWID 1e999 >", "< ORIENT 1e999 >"})
    {
        SCOPED_TRACE(tags);
        auto tag = ParseTag(std::string("< ELPS < EXT 0 0 1 1 > ") + tags + " >");
        EXPECT_EQ(RejectedAt(*tag), tag->Position());
    }
    EXPECT_TRUE(invariants.Empty());
}

TEST_F(MrkEntityAttributes, IndicesBeyondThePaletteAndLayerTableStayHarmless)
{
    // Indices past the page's tables are stored as given; only the page's lookups fall back to
    // their defaults.
    CTaggedProbe& entity = Read("< ELPS < EXT 0 0 1 1 > < COLOR 4000 > < LNUM 99 > >");
    EXPECT_EQ(entity.Properties().Color(), 4000);
    EXPECT_EQ(entity.Properties().Layer(), 99);
    // The page's checked lookups answer for indices outside its tables.
    EXPECT_EQ(m_page.LookupPaletteColor(entity.Properties().Color()),
              CEntityContainer::DefaultPaletteColor());
    EXPECT_EQ(m_page.LookupLayerName(entity.Properties().Layer()), CEntityContainer::DefaultLayerName());
}

} // namespace
