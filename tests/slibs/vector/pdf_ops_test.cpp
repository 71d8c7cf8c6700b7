/*
 * Checks that the PDF content-stream writers append exact operator text to a caller's string, with
 * every number formatted as printf "%f" would format it in the C locale. The number tests compare
 * against the C library, and one test switches both the C++ global locale and the C numeric locale
 * to decimal-comma locales to show the output does not change. Each operator test builds its text
 * from an empty or prefixed string and compares byte for byte, including leading and trailing
 * blanks. The arc tests parse the emitted curve pieces back into points and check their angles on
 * the ellipse and the reach of their control points.
 */
#include "pdf_ops.h"

#include "geometry_print.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using testing::ElementsAre;

// Produces the reference text: the first snprintf with a null buffer only measures the length, and
// the second writes size+1 bytes so its terminator lands on the string's own trailing null. It
// uses whatever LC_NUMERIC is current, which is the "C" locale unless a test has changed it.
std::string CFormat(double value)
{
    const int size = std::snprintf(nullptr, 0, "%f", value);
    std::string text(static_cast<size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, "%f", value);
    return text;
}

// Gives AppendPdfNumber's text for one value written into an empty string, so it can be compared
// directly with CFormat.
std::string Number(double value)
{
    std::string out;
    AppendPdfNumber(value, out);
    return out;
}

TEST(PdfNumbers, WriteWhatPercentFWritesInTheCLocale)
{
    // The fixed cases cover signed zero, a subnormal, values that sit on the sixth-decimal
    // rounding boundary, a carry into a new integer digit, a value above 2^52, and both signs of
    // DBL_MAX.
    std::vector<double> values = {0.0,           -0.0,     0.5,       1.0,         -1.0,
                                  128.0 / 255.0, 5e-7,     -5e-7,     2.5e-7,      1e-320,
                                  123456.789,    1e24,     1e25,      1e300,       -1e300,
                                  DBL_MAX,       -DBL_MAX, 0.0000015, 999.9999995, 4503599627370496.5};
    // A fixed seed keeps the 200 extra values the same on every run; exponents from -12 to 40
    // reach from far below the sixth decimal to magnitudes where every integer digit is written,
    // and the signs alternate.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-12.0, 40.0);
    for (int i = 0; i < 200; ++i)
        values.push_back((i % 2 ? -1.0 : 1.0) * std::pow(10.0, exponent(random)));
    for (double value : values)
        EXPECT_EQ(Number(value), CFormat(value)) << value;
}

TEST(PdfNumbers, HugeValuesAreWrittenWholeAfterWhatIsThere)
{
    std::string out = "prefix";
    AppendPdfNumber(1e300, out);
    // "%f" writes no exponent, so 1e300 becomes 301 integer digits plus ".000000" (7 characters),
    // after the 6-character prefix: 314 in all.
    ASSERT_EQ(out.size(), 6u + 301u + 7u);
    EXPECT_EQ(out.substr(0, 7), "prefix1");
    EXPECT_EQ(out.substr(out.size() - 7), ".000000");
    EXPECT_EQ(out.find('e', 6), std::string::npos);

    PdfLineWidth(-DBL_MAX, out);
    // The width operator is " <number> w ": 1 leading blank, then "-" plus the 309 integer digits
    // of DBL_MAX plus 7 for ".000000" (317 characters), then 3 for " w ".
    EXPECT_EQ(out.size(), 314u + 1u + 317u + 3u);
    EXPECT_EQ(out.substr(out.size() - 10), ".000000 w ");
}

// A locale that writes a comma and groups thousands.
struct CommaPunctuation : std::numpunct<char>
{
    // Decimal comma with '.' grouping every three digits, so stream output in this locale would
    // read 12345.5 as "12.345,5".
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(PdfNumbers, IgnoreTheProcessLocale)
{
    // A locale built from a custom facet has no name, so this changes only the C++ global locale;
    // the setlocale calls below change the C library's numeric locale separately.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
    // The name is copied because the pointer setlocale returns may be overwritten by the later
    // setlocale calls.
    std::string cLocale = std::setlocale(LC_NUMERIC, nullptr);
    // Where the machine has a locale with a decimal comma, the C library uses
    // it too.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
            break;

    std::string out;
    PdfLineWidth(12345.5, out);
    PdfFillColor(CVColor(255, 0, 128), out);

    // Both locales are restored before the check, so later tests run in the original locales
    // whatever the result.
    std::setlocale(LC_NUMERIC, cLocale.c_str());
    std::locale::global(previous);
    // 128/255 is 0.50196..., which rounds to 0.501961; the doubled blank before "rg" comes from
    // the components text ending with a blank and the operator starting with one.
    EXPECT_EQ(out, " 12345.500000 w  1.000000 0.000000 0.501961  rg ");
}

TEST(PdfOperators, ExactStrings)
{
    struct Case
    {
        const char* name;
        // Captureless lambdas convert to this plain function pointer, so each case can build its
        // own string.
        std::string (*write)();
        const char* expected;
    };
    const Case cases[] = {
        {"fill colour",
         []
         {
             std::string s;
             PdfFillColor(CVColor(255, 0, 128), s);
             return s;
         },
         " 1.000000 0.000000 0.501961  rg "},
        {"stroke colour",
         []
         {
             std::string s;
             PdfStrokeColor(CVColor(0, 51, 254), s);
             return s;
         },
         " 0.000000 0.200000 0.996078  RG "},
        {"components",
         []
         {
             std::string s;
             PdfColorComponents(CVColor(1, 2, 3), s);
             return s;
         },
         " 0.003922 0.007843 0.011765 "},
        {"width",
         []
         {
             std::string s;
             PdfLineWidth(0.0008, s);
             return s;
         },
         " 0.000800 w "},
        {"negative width",
         []
         {
             std::string s;
             PdfLineWidth(-2.25, s);
             return s;
         },
         " -2.250000 w "},
        {"line",
         []
         {
             std::string s;
             PdfLine(CDPoint(0.1, 0.2), CDPoint(0.3, -0.4), s);
             return s;
         },
         " 0.100000 0.200000 m 0.300000 -0.400000 l S\n"},
        {"empty path",
         []
         {
             std::string s;
             // An empty point list writes nothing at all, not even a blank.
             PdfPath({}, s);
             return s;
         },
         ""},
        {"one-point path",
         []
         {
             std::string s;
             PdfPath({CDPoint(0.5, 1.0)}, s);
             return s;
         },
         " 0.500000 1.000000 m\n"},
        {"three-point path",
         []
         {
             std::string s;
             // Only the first point gets "m"; each later point gets "l", and every point ends its
             // own line.
             PdfPath({CDPoint(0.0, 0.0), CDPoint(1.0, 0.25), CDPoint(0.75, 1.0)}, s);
             return s;
         },
         " 0.000000 0.000000 m\n  1.000000 0.250000 l\n  0.750000 1.000000 l\n"},
        {"rectangle",
         []
         {
             std::string s;
             // The corners are given unordered; the output is min x, min y, width, height: (0.1,
             // 0.2), 0.3 wide, 0.1 high.
             PdfRectangle(CDRect(CDPoint(0.4, 0.3), CDPoint(0.1, 0.2)), s);
             return s;
         },
         " 0.100000 0.200000 0.300000 0.100000 re "},
        {"font",
         []
         {
             std::string s;
             PdfFont("F2", 0.0125, s);
             return s;
         },
         " /F2 0.012500 Tf "},
        {"text matrix",
         []
         {
             std::string s;
             // The matrix text is passed through as given and written before the point's
             // coordinates.
             PdfTextMatrix(CDPoint(0.25, 0.75), s, "1 0 0 1");
             return s;
         },
         " 1 0 0 1 0.250000 0.750000 Tm "},
        {"leading",
         []
         {
             std::string s;
             PdfLeading(0.02, s);
             return s;
         },
         " 0.020000 TL "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.write(), c.expected) << c.name;
}

TEST(PdfOperators, PiecesAppendAndNeverRemove)
{
    // Each writer appends, so the leading "q" and the earlier pieces stay in front.
    std::string out = "q";
    PdfDash(2, out);
    PdfLineWidth(0.5, out);
    PdfPath({CDPoint(0.0, 1.0)}, out);
    EXPECT_EQ(out, "q [0.026 0.01] 0 d  0.500000 w  0.000000 1.000000 m\n");
}

TEST(PdfOperators, DashOfEveryLineStyle)
{
    // Styles 2 to 5 have their own dash arrays; -1, 0, 1 and 6 all fall back to the solid pattern
    // "[] 0 d".
    const struct
    {
        int style;
        const char* expected;
    } cases[] = {
        {-1, " [] 0 d "},
        {0, " [] 0 d "},
        {1, " [] 0 d "},
        {2, " [0.026 0.01] 0 d "},
        {3, " [ 0.003 0.007 ] 0 d "},
        {4, " [0.0125 0.009 0.003 0.009] 0 d "},
        {5, " [0.0125 0.009 0.003 0.009 0.003 0.009] 0 d "},
        {6, " [] 0 d "},
    };
    for (const auto& c : cases)
    {
        std::string out;
        PdfDash(c.style, out);
        EXPECT_EQ(out, c.expected) << c.style;
    }
}

TEST(PdfText, FontNamesLoseTheirBlanks)
{
    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Courier New", "CourierNew"},
        {"Wingdings 2", "Wingdings2"},
        {"Arial", "Arial"},
        {"   ", ""},
        {" Times  New Roman ", "TimesNewRoman"},
    };
    for (const auto& c : cases)
    {
        // PdfFontName edits the string in place, removing every blank wherever it occurs; an
        // all-blank name becomes empty.
        std::string name = c.name;
        PdfFontName(name);
        EXPECT_EQ(name, c.expected) << c.name;
    }
}

TEST(PdfText, EscapeReplacesTheOutput)
{
    const struct
    {
        std::string input;
        std::string expected;
    } cases[] = {
        {"a(b)c\\d", "a\\(b\\)c\\\\d"},
        {"", ""},
        {"((", "\\(\\("},
        {std::string("line\nbreak\xE9\0end", 15), std::string("line\nbreak\xE9\0end", 15)},
    };
    for (const auto& c : cases)
    {
        // Starting from non-empty output shows that PdfEscape replaces the output rather than
        // appending to it.
        std::string out = "old contents";
        PdfEscape(c.input, out);
        EXPECT_EQ(out, c.expected);
    }
    std::string same = "(x)";
    // Input and output may be the same string object.
    PdfEscape(same, same);
    EXPECT_EQ(same, "\\(x\\)");
}

TEST(PdfArc, IntersectionOfTheTwoLines)
{
    const struct
    {
        const char* name;
        double dx, dy, px, py, tx, ty;
        bool found;
        CDPoint expected;
    } cases[] = {
        {"both vertical", 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, false, {}},
        {"parallel", 1.0, 1.0, 1.0, 0.0, 2.0, 2.0, false, {}},
        {"first vertical", 0.0, 1.0, 1.0, 1.0, 1.0, 1.0, true, CDPoint(0.0, 0.0)},
        {"second vertical", 1.0, 0.5, 2.0, 7.0, -0.0, 1.0, true, CDPoint(2.0, 1.0)},
        {"tangent at 0 degrees", 1.0, 1.0, 1.0, 0.0, 1e-30, 1.0, true, CDPoint(1.0, 1.0)},
        {"general", 1.0, 2.0, 0.0, 3.0, 1.0, -1.0, true, CDPoint(1.0, 2.0)},
    };
    for (const auto& c : cases)
    {
        // The -7 sentinel shows that the result is left unwritten whenever BezierControlPoint
        // returns false.
        CDPoint result(-7.0, -7.0);
        EXPECT_EQ(BezierControlPoint(c.dx, c.dy, c.px, c.py, c.tx, c.ty, result), c.found) << c.name;
        if (c.found)
        {
            EXPECT_NEAR(result.X(), c.expected.X(), 1e-12) << c.name;
            EXPECT_NEAR(result.Y(), c.expected.Y(), 1e-12) << c.name;
        }
        else
            EXPECT_EQ(result, CDPoint(-7.0, -7.0)) << c.name;
    }
}

TEST(PdfArc, QuarterOfTheUnitSquareIsOnePiece)
{
    std::string out;
    PdfArc(CDRect(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0)), CDPoint(1.0, 0.5), CDPoint(0.5, 1.0), out);
    // For a quarter arc the control points reach tan(90/3) = 0.57735 of the 0.5 radius along the
    // tangents, giving 0.5 + 0.288675 = 0.788675; the path ends with a stroke line.
    EXPECT_EQ(out, " 1.000000 0.500000 m 1.000000 0.788675 0.788675 1.000000 0.500000 1.000000 c\n S \n");
}

// One cubic piece: its start point, its two control points, then its end point.
struct Piece
{
    std::array<CDPoint, 4> points;
};

// Reads lines of the form "x y m x1 y1 x2 y2 x3 y3 c", one per piece, until the " S " stroke line,
// and checks the operators on the way. The classic locale keeps '.' as the decimal point whatever
// the global locale is. The text must be at least four characters long for the final check.
std::vector<Piece> ParsePieces(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::vector<Piece> pieces;
    std::string line;
    while (std::getline(in, line))
    {
        if (line == " S ")
            break;
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        Piece piece;
        std::string op;
        double x = 0.0;
        double y = 0.0;
        fields >> x >> y >> op;
        EXPECT_EQ(op, "m") << line;
        piece.points[0] = CDPoint(x, y);
        for (size_t i = 1; i < 4; ++i)
        {
            fields >> x >> y;
            piece.points[i] = CDPoint(x, y);
        }
        fields >> op;
        EXPECT_EQ(op, "c") << line;
        pieces.push_back(piece);
    }
    EXPECT_EQ(text.substr(text.size() - 4), " S \n");
    return pieces;
}

// Turns a point into its parameter angle on the ellipse by dividing its offset from the centre by
// the half-axes before atan2. Angles below -1e-4 are moved into [0, 360), while tiny negatives
// stay near 0. For example, the bottom point gives atan2(-1, 0) = -90, which becomes 270; results
// are rounded to thousandths.
double DegreesOn(const CDRect& rect, const CDPoint& p)
{
    const CDPoint c = rect.Centre();
    double a = std::atan2((p.Y() - c.Y()) / (rect.Height() / 2.0), (p.X() - c.X()) / (rect.Width() / 2.0)) /
               kPi * 180.0;
    if (a < -1e-4)
        a += 360.0;
    return std::round(a * 1000.0) / 1000.0;
}

// The inverse of DegreesOn: the point at the given parameter angle, scaled by the half-axes about
// the centre.
CDPoint OnEllipse(const CDRect& rect, double degrees)
{
    const double t = degrees / 180.0 * kPi;
    return rect.Centre() + CDPoint(std::cos(t) * rect.Width() / 2.0, std::sin(t) * rect.Height() / 2.0);
}

TEST(PdfArc, PiecesAreCutAtTheQuadrants)
{
    // Binary fractions: both ways of finding the centre agree exactly.
    const CDRect ellipse(CDPoint(0.25, 0.125), CDPoint(0.75, 0.625));
    const struct
    {
        double start;
        double end;
        std::vector<std::pair<double, double>> pieces;
    } cases[] = {
        {45.0, 44.0, {{45, 90}, {90, 180}, {180, 270}, {270, 0}, {0, 44}}},
        {30.0, 180.0, {{30, 90}, {90, 180}}},
        {0.0, 90.0, {{0, 90}}},
        {10.0, 20.0, {{10, 20}}},
        {350.0, 10.0, {{350, 0}, {0, 10}}},
        {90.0, 0.0, {{90, 180}, {180, 270}, {270, 0}}},
        {200.0, 200.0, {}},
    };
    // Arcs run counterclockwise from start to end and are cut at every multiple of 90 degrees;
    // equal start and end angles give no pieces.
    for (const auto& c : cases)
    {
        std::string out;
        PdfArc(ellipse, OnEllipse(ellipse, c.start), OnEllipse(ellipse, c.end), out);
        const std::vector<Piece> pieces = ParsePieces(out);
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.start << " to " << c.end << ":\n" << out;
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            const Piece& piece = pieces[i];
            EXPECT_NEAR(DegreesOn(ellipse, piece.points[0]), c.pieces[i].first, 1e-3)
                << c.start << " piece " << i;
            double to = DegreesOn(ellipse, piece.points[3]);
            // An end point at 0 degrees can read as 360 after the wrap in DegreesOn, so 360 is
            // mapped back to 0.
            if (to == 360.0)
                to = 0.0;
            EXPECT_NEAR(to, c.pieces[i].second, 1e-3) << c.start << " piece " << i;
            // The control points sit on the end points' tangents at tan(h).
            const double h = std::fmod(c.pieces[i].second - c.pieces[i].first + 360.0, 360.0) / 3.0;
            const CDPoint half(ellipse.Width() / 2.0, ellipse.Height() / 2.0);
            // Dividing by the half-axes maps the ellipse onto a unit circle, so the control-point
            // reach can be compared with tan(h) directly.
            const double reach0 = ((piece.points[1] - piece.points[0]) / half).Length();
            const double reach3 = ((piece.points[2] - piece.points[3]) / half).Length();
            EXPECT_NEAR(reach0, std::tan(h / 180.0 * kPi), 2e-5) << c.start << " piece " << i;
            EXPECT_NEAR(reach3, std::tan(h / 180.0 * kPi), 2e-5) << c.start << " piece " << i;
        }
    }
}

TEST(PdfArc, ArcsWithoutAnglesWriteOnlyTheStroke)
{
    const CDRect square(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0));
    const double nan = std::nan("");
    const struct
    {
        const char* name;
        CDRect rect;
        CDPoint start;
        CDPoint end;
    } cases[] = {
        {"start at the centre", square, CDPoint(0.5, 0.5), CDPoint(1.0, 0.5)},
        {"end at the centre", square, CDPoint(1.0, 0.5), CDPoint(0.5, 0.5)},
        {"no width", CDRect(CDPoint(0.5, 0.0), CDPoint(0.5, 1.0)), CDPoint(0.5, 1.0), CDPoint(0.5, 0.0)},
        {"no height", CDRect(CDPoint(0.0, 0.5), CDPoint(1.0, 0.5)), CDPoint(1.0, 0.5), CDPoint(0.0, 0.5)},
        {"not a number", square, CDPoint(nan, 0.5), CDPoint(1.0, 0.5)},
        {"unset rectangle", CDRect(), CDPoint(1.0, 0.5), CDPoint(0.5, 1.0)},
    };
    for (const auto& c : cases)
    {
        // The "x" prefix shows that, for a degenerate centre, rectangle or coordinate, nothing but
        // the stroke is appended.
        std::string out = "x";
        PdfArc(c.rect, c.start, c.end, out);
        EXPECT_EQ(out, "x S \n") << c.name;
    }
}

TEST(PdfArc, SegmentEndsOnTheEllipse)
{
    const CDPoint centre(0.5, 0.4);
    const CDPoint radii(0.3, 0.1);
    std::array<CDPoint, 4> points;
    // Start angle 270 is the bottom of the ellipse, (0.5, 0.4 - 0.1); end angle 0 is its right
    // end, (0.5 + 0.3, 0.4).
    PdfArcSegment(centre, radii, 270.0, 0.0, points);
    EXPECT_NEAR(points[0].X(), 0.5, 1e-15);
    EXPECT_NEAR(points[0].Y(), 0.3, 1e-15);
    EXPECT_NEAR(points[3].X(), 0.8, 1e-15);
    EXPECT_NEAR(points[3].Y(), 0.4, 1e-15);
    // A quarter: control points a third of the way, tan 30 degrees out.
    const double k = std::tan(30.0 / 180.0 * kPi);
    EXPECT_NEAR(points[1].X(), 0.5 + 0.3 * k, 1e-12);
    EXPECT_NEAR(points[1].Y(), 0.3, 1e-12);
    EXPECT_NEAR(points[2].X(), 0.8, 1e-12);
    EXPECT_NEAR(points[2].Y(), 0.4 - 0.1 * k, 1e-12);
}

} // namespace
