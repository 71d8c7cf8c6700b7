/*
 * Reading and writing CMarkupText's XML form is exercised through a CRecordingPersist. The fixture
 * builds Entity elements by hand (text attributes, a top-left point and a TextLines child whose
 * count may differ from its strings), reads them into a text made by the page's factory, and
 * inspects the elements WriteXml leaves. Laid-out texts travel as Text elements with one string
 * per run. Texts never formatted travel as UnformattedText with extents and a single string.
 * Refused input shows as ErrorOffset returning 0 instead of -1 with no elements read. The
 * persist's m_calls log checks the write order and that reading stops before any line.
 */
#include "markup_text.h"

#include "entity_format_testing.h"
#include "markup_kinds.h"
#include "markup_page.h"
#include "recording_canvas.h"
#include "recording_persist.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{

using Persist = CRecordingPersist;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Non-finite values for attributes that reading must refuse.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class MarkupTextXml : public testing::Test
{
protected:
    // As the page's factory makes it for the type code, on the page.
    CMarkupText& NewText(int typeCode = MarkupEntityText)
    {
        // The factory is always asked for a Text and the type code is overwritten afterwards, so
        // reads can be tried with codes the factory is never given.
        auto entity = CMarkupPage::MakeEntityFromXmlType(MarkupEntityText, m_page);
        entity->SetTypeCode(typeCode);
        return static_cast<CMarkupText&>(*m_page.AddEntity(std::move(entity), false, false));
    }

    // A Text element at (0.2, 0.8) of the lines, height 0.05.
    int TextElement(const std::vector<std::string>& lines, int typeCode = MarkupEntityText)
    {
        const int id = m_persist.AddElement("Entity", -1, typeCode);
        // Attributes in the order the writer emits them: colour 2, layer 1, time 123, author,
        // orientation 0, italic set, bold and opaque box clear, height 0.05, font.
        m_persist.At(id).text = Persist::TextAttributes{2, 1, 123, "ann", 0.0, true, false, false, 0.05, "Arial"};
        m_persist.At(id).point = CDPoint(0.2, 0.8);
        const int textLines = m_persist.AddElement("TextLines", id);
        // The count is stored apart from the strings so that cases can make the two disagree.
        m_persist.At(textLines).count = static_cast<int>(lines.size());
        m_persist.At(textLines).strings = lines;
        return id;
    }
    // The first child is the TextLines element that TextElement added.
    Persist::Element& LinesOf(int element) { return m_persist.At(m_persist.At(element).children.at(0)); }

    CMarkupText& Read(int element, int typeCode = MarkupEntityText)
    {
        CMarkupText& text = NewText(typeCode);
        text.ReadXml(m_persist, *m_persist.Handle(element), CMarkupExtent());
        return text;
    }

    // The element the text writes.
    const Persist::Element& Written(CMarkupText& text)
    {
        std::unique_ptr<CPersistNode> element;
        // The text writes into a fresh Entities parent. The returned reference points into the
        // persist's storage, which later AddElement calls may move.
        text.WriteXml(m_persist, nullptr, *m_persist.Handle(m_persist.AddElement("Entities")), element);
        EXPECT_NE(element, nullptr);
        return m_persist.At(Persist::IdOf(*element));
    }
    std::vector<std::string> WrittenLines(CMarkupText& text)
    {
        // A copy: adding elements moves them.
    const Persist::Element element = Written(text);
        EXPECT_EQ(element.typeCode, MarkupEntityText);
        return m_persist.At(element.children.at(0)).strings;
    }

    static std::vector<std::string> RunTexts(const CMarkupText& text)
    {
        std::vector<std::string> texts;
        for (const CTextRun& run : text.Runs())
            texts.push_back(run.Text());
        return texts;
    }

    // The runs follow each other from the first element to the end.
    static bool RunsTile(const CMarkupText& text)
    {
        // The const_cast is needed only to reach begin() and end() iterators of the type the runs
        // hold. Runs [begin, e1) and [e1, end) tile; a gap or an early stop does not. An empty run
        // list passes at any element count.
        auto& elements = const_cast<CTextElementList&>(text.Elements());
        TextElementPos next = elements.begin();
        for (const CTextRun& run : text.Runs())
        {
            if (run.Begin() != next)
                return false;
            next = run.End();
        }
        return next == elements.end() || text.Runs().empty();
    }

    Persist m_persist;
    CKindsPage m_page{{{255, 0, 0}, {40, 40, 40}, {255, 255, 255}}, {{"markup", "reviewer"}, {"notes", "bob"}}};
    CRecordingCanvas m_canvas{1000, 1000};
};

TEST_F(MarkupTextXml, LaidOutLinesTravelAsOneStringEachAndAreNotBrokenAgain)
{
    CMarkupText& text = NewText();
    text.AssignBounds(CDRect(CDPoint(0.1, 0.5), CDPoint(0.9, 0.9)));
    text.Properties().SetTextHeight(0.05);
    // Each "\r" ends a line, giving three runs once Draw lays the text out in its 0.8-wide frame.
    text.SetText("alpha beta\rgamma\rdelta epsilon");
    text.Draw(m_canvas, nullptr);
    ASSERT_EQ(text.Runs().size(), 3u);

    const std::vector<std::string> lines = WrittenLines(text);
    EXPECT_THAT(lines, ElementsAreArray(RunTexts(text)));

    // The frame read has no size: breaking the lines again would put a word
    // on each.
    CMarkupText& copy = Read(TextElement(lines));
    EXPECT_THAT(RunTexts(copy), ElementsAreArray(lines));
    EXPECT_EQ(copy.Text(), text.Text());
    // Reading leaves the lines already broken and only their layout pending, so Draw places them
    // without breaking them again.
    EXPECT_TRUE(copy.IsLayoutPending());
    EXPECT_FALSE(copy.IsReformatPending());
    copy.Draw(m_canvas, nullptr);
    EXPECT_THAT(RunTexts(copy), ElementsAreArray(lines));
    EXPECT_TRUE(RunsTile(copy));
}

TEST_F(MarkupTextXml, TheFrameOfALineElementHasNoSizeUntilItsLayout)
{
    CMarkupText& text = Read(TextElement({"one", "two"}));
    // The frame starts as a point at the element's corner. After Draw its height is two lines x
    // 0.05 = 0.1, and the top-left corner stays at (0.2, 0.8).
    EXPECT_EQ(text.Bounds(), CDRect(CDPoint(0.2, 0.8), CDPoint(0.2, 0.8)));
    text.Draw(m_canvas, nullptr);
    EXPECT_GT(text.Bounds().Width(), 0.0);
    EXPECT_DOUBLE_EQ(text.Bounds().Height(), 0.1);
    EXPECT_EQ(text.Bounds().MinX(), 0.2);
    EXPECT_EQ(text.Bounds().MaxY(), 0.8);
}

TEST_F(MarkupTextXml, LinesAreRunsOverExactlyTheirCharacters)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> strings;
        std::vector<int> unreadable;
        int count;
        std::vector<std::string> runs;
    };
    // Strings are read only up to the count and only where readable. A count of 4 over two strings
    // gives two runs, and a negative count gives none. Each readable string, empty ones included,
    // becomes one run.
    const Case cases[] = {
        {"three lines", {"ab", "cd", "e"}, {}, 3, {"ab", "cd", "e"}},
        {"a line starting with a break", {"ab", "\rcd"}, {}, 2, {"ab", "\rcd"}},
        {"control characters as they are", {"a\x01\tb"}, {}, 1, {"a\x01\tb"}},
        {"the middle one unreadable", {"ab", "cd", "ef"}, {1}, 3, {"ab", "ef"}},
        {"the last ones unreadable", {"ab", "cd"}, {}, 4, {"ab", "cd"}},
        {"the first one unreadable", {"ab", "cd"}, {0}, 2, {"cd"}},
        {"none readable", {"ab"}, {0}, 1, {}},
        // An empty line is an empty run at its place.
        {"an empty line between", {"ab", "", "cd"}, {}, 3, {"ab", "", "cd"}},
        {"an empty line last", {"ab\r", ""}, {}, 2, {"ab\r", ""}},
        {"only an empty line", {""}, {}, 1, {""}},
        {"no lines", {}, {}, 0, {}},
        {"a negative count", {"ab"}, {}, -5, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int element = TextElement(c.strings);
        // The count and unreadable indices are set on the lines after TextElement built them.
        LinesOf(element).count = c.count;
        LinesOf(element).unreadableStrings.insert(c.unreadable.begin(), c.unreadable.end());
        CMarkupText& text = Read(element);
        EXPECT_THAT(RunTexts(text), ElementsAreArray(c.runs));
        EXPECT_TRUE(RunsTile(text));
        // After reading, the caret sits at the first element.
        EXPECT_EQ(text.Caret(), const_cast<CTextElementList&>(text.Elements()).begin());
        // Written again, the same lines.
        EXPECT_THAT(WrittenLines(text), ElementsAreArray(c.runs));
        text.Draw(m_canvas, nullptr);
        EXPECT_TRUE(RunsTile(text));
    }
}

TEST_F(MarkupTextXml, ATextWithoutLinesOrPointStaysEmptyAtTheCornerItWasMadeWith)
{
    const int element = TextElement({});
    m_persist.At(element).children.clear();
    m_persist.At(element).point.reset();
    CMarkupText& text = Read(element);
    EXPECT_TRUE(text.Elements().empty());
    EXPECT_TRUE(text.Runs().empty());
    // The factories make a text on the unit square: its top-left corner.
    EXPECT_EQ(text.Bounds(), CDRect(CDPoint(0.0, 1.0), CDPoint(0.0, 1.0)));
}

TEST_F(MarkupTextXml, CharactersNeverFormattedTravelWholeWithTheFrame)
{
    CMarkupText& text = NewText();
    text.AssignBounds(CDRect(CDPoint(0.1, 0.2), CDPoint(0.5, 0.6)));
    text.SetText("first\rsecond");
    // A copy: adding elements moves them.
    const Persist::Element element = Written(text);
    // A text never formatted is written as UnformattedText, with its whole content in one string
    // and its frame as extents. The left edge is 0.1 and the top, the frame's greater y, is 0.6.
    EXPECT_EQ(element.typeCode, MarkupEntityUnformattedText);
    EXPECT_THAT(element.strings, ElementsAre("first\rsecond"));
    ASSERT_TRUE(element.extents);
    EXPECT_EQ(element.extents->left, 0.1);
    EXPECT_EQ(element.extents->top, 0.6);
    EXPECT_TRUE(element.children.empty());

    // Read back, control characters become blanks.
    const int stored = m_persist.AddElement("Entity", -1, MarkupEntityUnformattedText);
    m_persist.At(stored).text = *element.text;
    m_persist.At(stored).extents = element.extents;
    m_persist.At(stored).strings = {"a\x01\x7f\tb\rc"};
    CMarkupText& copy = Read(stored, MarkupEntityUnformattedText);
    // "\x01" and "\x7f" each become a blank, while tab and "\r" are kept. No runs exist until a
    // reformat, which is left pending, and the frame comes from the extents.
    EXPECT_EQ(copy.Text(), "a  \tb\rc");
    EXPECT_TRUE(copy.Runs().empty());
    EXPECT_TRUE(copy.IsReformatPending());
    EXPECT_EQ(copy.Bounds(), CDRect(CDPoint(0.1, 0.2), CDPoint(0.5, 0.6)));
}

TEST_F(MarkupTextXml, TheAttributesTravelInTheirOrderBothWays)
{
    CMarkupText& text = NewText();
    CVectEntityProp& prop = text.Properties();
    prop.SetColor(3);
    prop.SetLayer(1);
    prop.SetTime(4567);
    prop.SetAuthor("ann");
    prop.SetAngle(90.0);
    prop.SetItalic(true);
    prop.SetFramed(true);
    prop.SetTextHeight(0.04);
    prop.SetFontFace("Courier New");
    // A copy: adding elements moves them.
    const Persist::Element element = Written(text);
    ASSERT_TRUE(element.text);
    const Persist::TextAttributes& a = *element.text;
    EXPECT_EQ(a.colour, 3);
    EXPECT_EQ(a.layer, 1);
    EXPECT_EQ(a.time, 4567);
    EXPECT_EQ(a.author, "ann");
    EXPECT_EQ(a.orientation, 90.0);
    EXPECT_TRUE(a.italic);
    EXPECT_FALSE(a.bold);
    EXPECT_TRUE(a.opaqueBox);
    EXPECT_EQ(a.charHeight, 0.04);
    EXPECT_EQ(a.font, "Courier New");
    // An empty text is a Text element of no lines at its top-left corner.
    EXPECT_EQ(element.typeCode, MarkupEntityText);
    // An empty text still writes a point, the frame's top-left corner, and a TextLines child of
    // count 0.
    EXPECT_EQ(element.point, CDPoint(0.0, 1.0));
    EXPECT_EQ(m_persist.At(element.children.at(0)).count, 0);
    // This entity's write is the last six calls logged, in the order attributes, point, lines.
    const int at = static_cast<int>(m_persist.m_calls.size()) - 6;
    EXPECT_THAT(std::vector<std::string>(m_persist.m_calls.begin() + at, m_persist.m_calls.end()),
                ElementsAre(testing::StartsWith("WriteEntity"), testing::StartsWith("WriteTextAttributes"),
                            testing::StartsWith("WritePoint"), testing::StartsWith("WriteTextLines"),
                            testing::StartsWith("EndTextLines"), testing::StartsWith("EndEntity")));

    CMarkupText& copy = Read(m_persist.AddElement("Entity", -1, MarkupEntityText));
    // An element with no attributes leaves the record's colour at the 0 it had.
    EXPECT_EQ(copy.Properties().Color(), 0) << "no attributes: unchanged";
    const int stored = TextElement({"x"});
    m_persist.At(stored).text = a;
    CMarkupText& read = Read(stored);
    EXPECT_EQ(read.Properties().Color(), 3);
    // On reading, the fill colour takes the same value as the colour.
    EXPECT_EQ(read.Properties().FillColor(), 3);
    EXPECT_EQ(read.Properties().Layer(), 1);
    EXPECT_EQ(read.Properties().Time(), 4567);
    EXPECT_STREQ(read.Properties().Author(), "ann");
    EXPECT_EQ(read.Properties().Angle(), 90.0);
    EXPECT_TRUE(read.Properties().IsItalic());
    EXPECT_FALSE(read.Properties().IsBold());
    EXPECT_TRUE(read.Properties().IsFramed());
    EXPECT_EQ(read.Properties().TextHeight(), 0.04);
    EXPECT_STREQ(read.Properties().FontFace(), "Courier New");
}

TEST_F(MarkupTextXml, ReadingClearsHideAndHighlightAndFillsAnOpaqueBox)
{
    struct Case
    {
        bool opaqueBox;
        bool hideBefore;
        bool highlightBefore;
        bool filled;
    };
    // Filled ends up true when the opaque box is set or when hide or highlight was set before
    // reading. Hide and highlight are then cleared, and line style 3 and width 0.5 are reset to 1
    // and 1e-8.
    const Case cases[] = {
        {false, false, false, false}, {true, false, false, true}, {false, true, false, true},
        {false, false, true, true},   {true, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.opaqueBox << c.hideBefore << c.highlightBefore);
        const int element = TextElement({"x"});
        m_persist.At(element).text->opaqueBox = c.opaqueBox;
        CMarkupText& text = NewText();
        CVectEntityProp& prop = text.Properties();
        prop.SetHide(c.hideBefore);
        prop.SetHighlight(c.highlightBefore);
        prop.SetLineStyle(3);
        prop.SetLineWidth(0.5);
        text.ReadXml(m_persist, *m_persist.Handle(element), CMarkupExtent());
        EXPECT_EQ(prop.IsFilled(), c.filled);
        EXPECT_FALSE(prop.IsHide());
        EXPECT_FALSE(prop.IsHighlight());
        EXPECT_EQ(prop.IsFramed(), c.opaqueBox);
        EXPECT_EQ(prop.LineStyle(), 1);
        EXPECT_EQ(prop.LineWidth(), 1e-8);
    }
}

TEST_F(MarkupTextXml, TheTypeCodeChoosesTheForm)
{
    struct Case
    {
        int before;
        int after;
        bool linesRead;
    };
    // Codes outside 1 to 15 read as a Text; other kinds' codes read only the
    // attributes.
    const Case cases[] = {{0, 14, true}, {16, 14, true}, {-3, 14, true}, {14, 14, true}, {5, 5, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before);
        CMarkupText& text = Read(TextElement({"ab", "c"}), c.before);
        EXPECT_EQ(text.TypeCode(), c.after);
        EXPECT_EQ(text.Runs().size(), c.linesRead ? 2u : 0u);
        EXPECT_EQ(text.Properties().Color(), 2);
    }
}

TEST_F(MarkupTextXml, AttributesTheRecordCannotHoldAreRefused)
{
    struct Case
    {
        const char* name;
        void (*change)(Persist::Element&);
    };
    const Case cases[] = {
        {"a negative colour", [](Persist::Element& e) { e.text->colour = -1; }},
        {"a negative layer", [](Persist::Element& e) { e.text->layer = -2; }},
        {"an infinite orientation", [](Persist::Element& e) { e.text->orientation = inf; }},
        {"no orientation", [](Persist::Element& e) { e.text->orientation = nan; }},
        {"an infinite height", [](Persist::Element& e) { e.text->charHeight = inf; }},
        {"no height", [](Persist::Element& e) { e.text->charHeight = nan; }},
        {"a height of 0", [](Persist::Element& e) { e.text->charHeight = 0.0; }},
        {"a negative height", [](Persist::Element& e) { e.text->charHeight = -0.1; }},
        {"a height whose lines overflow", [](Persist::Element& e) { e.text->charHeight = 1.79e308; }},
        {"a corner off the page", [](Persist::Element& e) { e.point = CDPoint(1.5, 0.5); }},
        {"a corner of no number", [](Persist::Element& e) { e.point = CDPoint(0.5, nan); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int element = TextElement({"ab"});
        c.change(m_persist.At(element));
        CMarkupText& text = NewText();
        // Colour 7 is set first so that a refusal can be seen to leave the record alone. The
        // corner cases skip that check.
        text.Properties().SetColor(7);
        EXPECT_EQ(ErrorOffset([&] { text.ReadXml(m_persist, *m_persist.Handle(element), CMarkupExtent()); }), 0);
        EXPECT_TRUE(text.Elements().empty());
        if (std::string(c.name).find("corner") == std::string::npos)
        {
            EXPECT_EQ(text.Properties().Color(), 7) << "the record is left as it was";
        }
    }

    // Extents of an UnformattedText off the page.
    const int unformatted = TextElement({}, MarkupEntityUnformattedText);
    // Extents reaching 2.0 lie outside the unit page, so this UnformattedText is refused as well.
    m_persist.At(unformatted).extents = Persist::Extents{0.0, 0.0, 2.0, 2.0};
    CMarkupText& text = NewText(MarkupEntityUnformattedText);
    EXPECT_EQ(ErrorOffset([&] { text.ReadXml(m_persist, *m_persist.Handle(unformatted), CMarkupExtent()); }), 0);
}

TEST_F(MarkupTextXml, ALineCountBeyondTheLimitIsRefusedBeforeAnyLineIsRead)
{
    // Both counts are refused with no ReadString call on the TextLines child, so a huge count
    // never starts a read loop.
    for (const int count : {CMarkupText::kMaxTextLines + 1, 2000000000})
    {
        SCOPED_TRACE(count);
        const int element = TextElement({"ab"});
        LinesOf(element).count = count;
        m_persist.m_calls.clear();
        CMarkupText& text = NewText();
        EXPECT_EQ(ErrorOffset([&] { text.ReadXml(m_persist, *m_persist.Handle(element), CMarkupExtent()); }), 0);
        EXPECT_EQ(std::count(m_persist.m_calls.begin(), m_persist.m_calls.end(),
                             "ReadString " + std::to_string(m_persist.At(element).children[0])),
                  0);
    }
    const int element = TextElement({"ab"});
    // Exactly kMaxTextLines is accepted, and so is a 2730 height far taller than the page.
    LinesOf(element).count = CMarkupText::kMaxTextLines;
    // Taller than the page, as the native files may give it.
    m_persist.At(element).text->charHeight = 2730.0;
    EXPECT_THAT(RunTexts(Read(element)), ElementsAre("ab"));
}

// A text of more characters than a native string reads back is refused,
// in lines or whole; one of exactly that many is read.
TEST_F(MarkupTextXml, ATextLongerThanTheLongestIsRefused)
{
    const std::size_t longest = CMarkupText::kMaxTextLength;
    // Two halves make the longest text. Adding "b" between them goes past it, and the unformatted
    // cases try exactly the longest and one character more.
    const std::string half(longest / 2, 'a');
    const struct
    {
        const char* what;
        int typeCode;
        std::vector<std::string> strings;
        bool refused;
    } cases[] = {
        {"lines of the longest", MarkupEntityText, {half, half}, false},
        {"lines past it", MarkupEntityText, {half, "b", half}, true},
        {"characters of the longest", MarkupEntityUnformattedText, {std::string(longest, 'a')}, false},
        {"characters past it", MarkupEntityUnformattedText, {std::string(longest + 1, 'a')}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int element = TextElement(c.strings, c.typeCode);
        if (c.typeCode == MarkupEntityUnformattedText)
        {
            // An UnformattedText keeps its extents and its single string on the entity element
            // itself, not in TextLines.
            m_persist.At(element).extents = Persist::Extents{0.1, 0.2, 0.5, 0.6};
            m_persist.At(element).strings = c.strings;
        }
        CMarkupText& text = NewText(c.typeCode);
        // ErrorOffset gives -1 for an accepted read and 0 for a refused one.
        EXPECT_EQ(ErrorOffset([&] { text.ReadXml(m_persist, *m_persist.Handle(element), CMarkupExtent()); }),
                  c.refused ? 0 : -1);
        if (!c.refused)
        {
            EXPECT_EQ(text.Text().size(), longest);
        }
    }
}

} // namespace
