/*
 * Checks the DXF and PDF export of a laid-out CMarkupText by writing it out and comparing the
 * result with text built from the same numbers. The fixture's Text builds an entity in a fixed
 * 0.6-square frame with height 0.1 in Times New Roman and, unless told not to, lays it out on a
 * recording canvas. Dxf sends WriteDxf output through ParseGroups to get code and value pairs. Pdf
 * captures ExportPdf into a string. Fixed and General reproduce the two number formats the exports
 * use, so expectations can be built from the frame's own bounds.
 */
#include "markup_text.h"

#include "probe_entity.h"
#include "recording_canvas.h"
#include "test_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Group = std::pair<int, std::string>;

// The groups of DXF text, one code and value per line pair.
std::vector<Group> ParseGroups(const std::string& text)
{
    // Lines are read two at a time, code then value, so a trailing code with no value line is
    // dropped. std::stoi throws if a code line is not a number.
    std::vector<Group> groups;
    std::istringstream in(text);
    std::string code;
    std::string value;
    while (std::getline(in, code) && std::getline(in, value))
        groups.emplace_back(std::stoi(code), value);
    return groups;
}

// printf "%f" always gives six decimals, e.g. 0.089 becomes "0.089000", which is the form the PDF
// expectations use.
std::string Fixed(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// Default stream output keeps six significant digits and drops trailing zeros, e.g. 0.06 becomes
// "0.06", which is the form the DXF expectations use.
std::string General(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

class MarkupTextExport : public testing::Test
{
protected:
    // A text of the content at the angle, laid out on the canvas.
    CMarkupText& Text(const std::string& content, double angle = 0.0, bool layOut = true)
    {
        CMarkupText& text = AddNewEntity<CMarkupText>(m_page);
        // The frame is 0.2 to 0.8 on both axes, and the expected base points and PDF positions are
        // measured from these bounds.
        text.AssignBounds(CDRect(CDPoint(0.2, 0.2), CDPoint(0.8, 0.8)));
        CVectEntityProp& prop = text.Properties();
        // The expected DXF height 0.06, PDF size 0.089 and line offsets 0.08 and 0.18 are all
        // multiples of this 0.1.
        prop.SetTextHeight(0.1);
        prop.SetAngle(angle);
        prop.SetFontFace("Times New Roman");
        prop.SetColor(0);
        text.SetText(content);
        // Leaving the layout out keeps Runs empty, which ATextWithoutLinesWritesNothing relies on.
        if (layOut)
            text.Reformat(m_canvas);
        return text;
    }

    // With the default transform, written coordinates equal the frame's own coordinates, as
    // OneDxfTextPerLine expects.
    static std::vector<Group> Dxf(CMarkupText& text, const COrientedRect& transform = COrientedRect(1.0))
    {
        std::ostringstream out;
        text.WriteDxf(out, transform);
        return ParseGroups(out.str());
    }

    static std::string Pdf(CMarkupText& text, const std::list<std::string>& fonts = {}, double aspect = 1.0,
                           CCanvas* canvas = nullptr)
    {
        std::string out;
        text.ExportPdf(out, aspect, fonts, canvas, 0);
        return out;
    }

    // The second pair's name "Review" matches the layer "Markup-Review" that OneDxfTextPerLine
    // expects in group 8.
    CTestPage m_page{{{255, 0, 0}, {40, 40, 40}, {255, 255, 255}}, {{"Review", "reviewer"}}};
    CRecordingCanvas m_canvas{1000, 1000};
};

TEST_F(MarkupTextExport, OneDxfTextPerLine)
{
    CMarkupText& text = Text("one\ntwo\nthree");
    ASSERT_EQ(text.Runs().size(), 3u);
    const CDRect frame = text.Bounds();
    const std::vector<Group> groups = Dxf(text);
    std::vector<Group> expected;
    const char* lines[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i)
    {
        // Each line gives eight groups. The base y steps down one height per line: MaxY-0.08, then
        // -0.18, then -0.28. Group 40 holds 0.6 of the text height, 0.06.
        const std::vector<Group> record = {{0, "TEXT"},
                                           {8, "Markup-Review"},
                                           {62, "1"},
                                           {10, General(frame.MinX())},
                                           {20, General(frame.MaxY() - (0.8 + i) * 0.1)},
                                           {30, "0"},
                                           {40, General(0.1 * 0.6)},
                                           {1, lines[i]}};
        expected.insert(expected.end(), record.begin(), record.end());
    }
    EXPECT_EQ(groups, expected);
}

TEST_F(MarkupTextExport, BasePointsLieInsideTheirLinesAtEveryAngle)
{
    // rotation holds the expected group 50 value. At 0 degrees no group 50 should be written at
    // all.
    const struct
    {
        double angle;
        const char* rotation; // group 50, empty for none
    } cases[] = {{0.0, ""}, {90.0, "90"}, {180.0, "180"}, {270.0, "270"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.angle);
        CMarkupText& text = Text("a\nb", c.angle);
        ASSERT_EQ(text.Runs().size(), 2u);
        const CDRect f = text.Bounds();
        // Line i (from 0) lies between i and i + 1 heights from the side the
        // lines start at; its base point 0.2 heights inside its far side.
        std::vector<CDPoint> bases;
        for (const double across : {0.08, 0.18})
        {
            if (c.angle == 90.0)
                bases.emplace_back(f.MinX() + across, f.MinY());
            else if (c.angle == 180.0)
                bases.emplace_back(f.MaxX(), f.MinY() + across);
            else if (c.angle == 0.0)
                bases.emplace_back(f.MinX(), f.MaxY() - across);
            else
                bases.emplace_back(f.MaxX() - across, f.MaxY());
        }
        const std::vector<Group> groups = Dxf(text);
        std::vector<CDPoint> written;
        std::vector<std::string> rotations;
        for (size_t i = 0; i < groups.size(); ++i)
        {
            // The value after a group 10 is taken as its y. This assumes group 20 always follows
            // group 10, as in the expected records above.
            if (groups[i].first == 10)
                written.emplace_back(std::stod(groups[i].second), std::stod(groups[i + 1].second));
            if (groups[i].first == 50)
                rotations.push_back(groups[i].second);
        }
        ASSERT_EQ(written.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_NEAR(written[i].X(), bases[i].X(), 1e-5) << i;
            EXPECT_NEAR(written[i].Y(), bases[i].Y(), 1e-5) << i;
        }
        if (*c.rotation == '\0')
            EXPECT_TRUE(rotations.empty());
        else
            EXPECT_EQ(rotations, (std::vector<std::string>{c.rotation, c.rotation}));
    }
}

TEST_F(MarkupTextExport, ANegativeAngleGoesOutFromZeroUp)
{
    std::vector<std::string> rotations;
    for (const Group& g : Dxf(Text("x", -90.0)))
        if (g.first == 50)
            rotations.push_back(g.second);
    // -90 must be written as 270, brought into the 0 to 360 range.
    EXPECT_EQ(rotations, std::vector<std::string>{"270"});
}

TEST_F(MarkupTextExport, DxfHeightAndPlaceFollowTheTransform)
{
    CMarkupText& text = Text("x");
    const CDRect f = text.Bounds();
    // 400 drawing units across, 300 up, from (10, 20).
    const COrientedRect transform(CDPoint(10.0, 20.0), CDPoint(410.0, 20.0), CDPoint(10.0, 320.0));
    const std::vector<Group> groups = Dxf(text, transform);
    // One line without rotation gives the eight groups of a record, so the indices 3, 4 and 6 are
    // x, y and height.
    ASSERT_EQ(groups.size(), 8u);
    EXPECT_EQ(groups[3], Group(10, General(10.0 + 400.0 * f.MinX())));
    EXPECT_EQ(groups[4], Group(20, General(20.0 + 300.0 * (f.MaxY() - 0.08))));
    // The height follows the vertical scale only: 0.1 * 300 * 0.6 = 18.
    EXPECT_EQ(groups[6], Group(40, General(0.1 * 300.0 * 0.6)));
}

TEST_F(MarkupTextExport, LineBreaksNeverReachTheOutput)
{
    // Two CRLFs give an empty middle line. It must be written as an empty group 1 value, with no
    // carriage return in either export.
    CMarkupText& text = Text("a\r\n\r\nb");
    std::ostringstream out;
    text.WriteDxf(out, COrientedRect(1.0));
    std::vector<std::string> values;
    for (const Group& g : ParseGroups(out.str()))
        if (g.first == 1)
            values.push_back(g.second);
    ASSERT_EQ(values.size(), text.Runs().size());
    EXPECT_EQ(values.front(), "a");
    EXPECT_EQ(values.back(), "b");
    EXPECT_NE(std::find(values.begin(), values.end(), ""), values.end());
    EXPECT_EQ(out.str().find('\r'), std::string::npos);

    const std::string pdf = Pdf(text);
    EXPECT_EQ(pdf.find('\r'), std::string::npos);
    EXPECT_EQ(pdf.find('\n'), std::string::npos);
    // In the PDF each line is its own string shown with the ' operator, including the empty one.
    EXPECT_NE(pdf.find(" (a) '  () ' "), std::string::npos) << pdf;
}

TEST_F(MarkupTextExport, ATextWithoutLinesWritesNothing)
{
    // Without layout there are no runs, so both exports are expected to produce nothing.
    CMarkupText& text = Text("abc", 0.0, false);
    ASSERT_TRUE(text.Runs().empty());
    EXPECT_TRUE(Dxf(text).empty());
    EXPECT_EQ(Pdf(text), "");
    // With a canvas the text is laid out first.
    EXPECT_NE(Pdf(text, {}, 1.0, &m_canvas), "");
    EXPECT_FALSE(text.Runs().empty());
}

TEST_F(MarkupTextExport, ThePdfTextObjectByteForByte)
{
    CMarkupText& text = Text("a(b\nc");
    const CDRect f = text.Bounds();
    // In PDF the size is 0.89 of the text height for this face, i.e. 0.089.
    const double height = 0.1 * 0.89;
    // The first baseline is raised above MaxY by 0.089 * 0.1333 * 0.89, about 0.01056.
    const double off = height * 0.1333 * 0.89;
    // The opening, the blank before the matrix, then the matrix's own.
    const std::string expected = std::string(" q BT         ") + "  1.000000 0.000000 0.000000 1.000000 " + Fixed(f.MinX()) + " " +
                                 Fixed(f.MaxY() + off) + " Tm  /TimesNewRoman " + Fixed(height) +
                                 " Tf  1.000000 0.000000 0.000000  rg  0 Tc 0 Tw 0 Tr 100 Tz  " + Fixed(height) +
                                 " TL  (a\\(b) '  (c) '  ET          Q  ";
    EXPECT_EQ(Pdf(text), expected);
}

TEST_F(MarkupTextExport, PdfFontResourceNames)
{
    const struct
    {
        const char* face;
        bool bold;
        bool italic;
        std::list<std::string> fonts;
        const char* resource;
        double factor;
    } cases[] = {
        {"Arial", false, false, {"Arial"}, "/Arial ", 0.89},
        {"Arial", false, false, {}, "/TimesNewRoman ", 0.89},
        {"Arial", true, false, {"Arial", "Arial_B"}, "/Arial_B ", 0.89},
        {"Arial", true, false, {"Arial"}, "/TimesNewRoman_B ", 0.89},
        {"Arial", false, true, {"Arial_I"}, "/Arial_I ", 0.89},
        {"Arial", true, true, {}, "/TimesNewRoman_BI ", 0.89},
        {"Times New Roman", true, false, {}, "/TimesNewRoman_B ", 0.89},
        {"Courier New", false, false, {"CourierNew"}, "/CourierNew ", 0.94},
        {"Courier New", false, false, {}, "/TimesNewRoman ", 0.89},
        {"Symbol", false, false, {"Symbol"}, "/Symbol ", 0.82},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.face << c.bold << c.italic);
        CMarkupText& text = Text("x");
        CVectEntityProp& prop = text.Properties();
        prop.SetFontFace(c.face);
        prop.SetBold(c.bold);
        prop.SetItalic(c.italic);
        const std::string pdf = Pdf(text, c.fonts);
        std::string font = " ";
        font += c.resource;
        // The expected size depends on the face: 0.89 of the height by default, 0.94 for Courier
        // New and 0.82 for Symbol.
        font += Fixed(0.1 * c.factor);
        font += " Tf ";
        EXPECT_NE(pdf.find(font), std::string::npos) << pdf;
    }
}

TEST_F(MarkupTextExport, CourierNewStartsItsDescentLower)
{
    CMarkupText& text = Text("x");
    text.Properties().SetFontFace("Courier New");
    const CDRect f = text.Bounds();
    const double height = 0.1 * 0.94;
    const std::string pdf = Pdf(text, {"CourierNew"});
    // Courier New raises the first baseline by 0.25 rather than 0.1333 of its size: 0.094 * 0.25 *
    // 0.94, about 0.0221.
    EXPECT_NE(pdf.find(Fixed(f.MinX()) + " " + Fixed(f.MaxY() + height * 0.25 * 0.94) + " Tm "), std::string::npos)
        << pdf;
}

TEST_F(MarkupTextExport, AFilledTextStartsWithAWhiteBox)
{
    CMarkupText& text = Text("x");
    text.Properties().SetFilled(true);
    const CDRect f = text.Bounds();
    // A filled text first paints its frame with a white rectangle fill and only then opens q BT.
    const std::string box = " 1.000000 1.000000 1.000000  rg  " + Fixed(f.MinX()) + " " + Fixed(f.MinY()) + " " +
                            Fixed(f.Width()) + " " + Fixed(f.Height()) + " re  f  q BT ";
    // rfind at position 0 succeeds only when the output begins with the box.
    EXPECT_EQ(Pdf(text).rfind(box, 0), 0u) << Pdf(text);
}

TEST_F(MarkupTextExport, TheAspectScalesTheText)
{
    const struct
    {
        double angle;
        double aspect;
        const char* matrix;
        const char* scaling;
    } cases[] = {
        {0.0, 2.0, " 1.000000 0.000000 0.000000 1.000000 ", " 68 Tz "},
        {0.0, 1.25, " 1.000000 0.000000 0.000000 1.000000 ", " 80 Tz "},
        {0.0, 0.5, " 1.000000 0.000000 0.000000 1.000000 ", " 200 Tz "},
        {90.0, 2.0, " 0.000000 2.000000 -0.500000 0.000000 ", " 68 Tz "},
        {180.0, 1.0, " -1.000000 0.000000 0.000000 -1.000000 ", " 100 Tz "},
        {270.0, 2.0, " 0.000000 -2.000000 0.500000 0.000000 ", " 68 Tz "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.angle << " " << c.aspect);
        const std::string pdf = Pdf(Text("x", c.angle), {}, c.aspect);
        EXPECT_NE(pdf.find(std::string(" q BT         ") + " " + c.matrix), std::string::npos) << pdf;
        EXPECT_NE(pdf.find(c.scaling), std::string::npos) << pdf;
    }
    // A vanishing aspect gives the largest scaling, not an overflow.
    EXPECT_NE(Pdf(Text("x"), {}, 1e-300).find(" 2147483647 Tz "), std::string::npos);
}

TEST_F(MarkupTextExport, CollectingFontsAddsEachNameOnce)
{
    // count is passed by reference and grows by one for each new name. CollectPdfFonts also
    // returns the new count.
    int count = 3;
    std::list<std::string> names = {"Other"};
    std::list<double> heights = {0.5};
    CMarkupText& first = Text("x");
    CMarkupText& second = Text("y");
    second.Properties().SetTextHeight(0.2);
    // A new name goes to the front of names with its text's height. Both texts share
    // TimesNewRoman, so the second adds neither a name nor its 0.2 height.
    EXPECT_EQ(first.CollectPdfFonts(count, names, heights), 4);
    EXPECT_EQ(second.CollectPdfFonts(count, names, heights), 4);
    EXPECT_EQ(names, (std::list<std::string>{"TimesNewRoman", "Other"}));
    EXPECT_EQ(heights, (std::list<double>{0.1, 0.5}));

    const struct
    {
        bool bold;
        bool italic;
        const char* name;
    } styles[] = {{true, false, "TimesNewRoman,Bold"},
                  {false, true, "TimesNewRoman,Italic"},
                  {true, true, "TimesNewRoman,BoldItalic"}};
    for (const auto& s : styles)
    {
        CMarkupText& text = Text("z");
        text.Properties().SetBold(s.bold);
        text.Properties().SetItalic(s.italic);
        text.CollectPdfFonts(count, names, heights);
        EXPECT_EQ(names.front(), s.name);
    }
    // The three styled names are each new, so the count rises from 4 to 7.
    EXPECT_EQ(count, 7);
}

} // namespace
