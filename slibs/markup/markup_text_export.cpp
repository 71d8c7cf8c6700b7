// The markup text in the two export formats: a DXF TEXT record per laid-out
// line, and one PDF text object that shows every line, with its font
// resource name and the fonts a page's texts use. Line breaks never reach
// either output.

#include "markup_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <list>
#include <ostream>
#include <string_view>

#include "dxf_groups.h"
#include "markup_pdf.h"
#include "pdf_ops.h"

namespace
{

// The text angle of both exports: in [0, 360).
double ExportAngle(double angle)
{
    if (angle < 0.0)
        angle += 360.0;
    return angle == 360.0 ? 0.0 : angle;
}

// The face without blanks, as the PDF resource names carry it.
std::string PdfFace(const CVectEntityProp& prop)
{
    std::string face = prop.FontFace();
    PdfFontName(face);
    return face;
}

std::string_view FontSuffix(const CVectEntityProp& prop, std::string_view bold, std::string_view italic,
                            std::string_view boldItalic)
{
    if (prop.IsBold() && prop.IsItalic())
        return boldItalic;
    if (prop.IsBold())
        return bold;
    if (prop.IsItalic())
        return italic;
    return {};
}

// The size factor and descent of a font kind: 0 Times New Roman and every
// other face, 1 Courier New, 2 Symbol.
struct PdfFontMetrics
{
    double factor;
    double descent;
};

constexpr PdfFontMetrics pdfFontMetrics[] = {{0.89, 0.1333}, {0.94, 0.25}, {0.82, 0.04}};

// The page's own proportion, 22 by 17, against which the export aspect
// widens Times New Roman.
constexpr double pageAspect = 22.0 / 17.0;

void AppendMatrix(double a, double b, double c, double d, std::string& out)
{
    for (const double value : {a, b, c, d})
    {
        out += ' ';
        AppendPdfNumber(value, out);
    }
}

} // namespace

void CMarkupText::WriteDxf(std::ostream& out, const COrientedRect& transform)
{
    const double h = TextHeight();
    const double x0 = m_bounds.MinX();
    const double x1 = m_bounds.MaxX();
    const double y0 = m_bounds.MinY();
    const double y1 = m_bounds.MaxY();
    const double height = std::fabs(transform.Apply(CDPoint(0.0, h)).Y() - transform.Apply(CDPoint(0.0, 0.0)).Y());
    const double angle = ExportAngle(Angle());
    const std::string layer = DxfLayerName(*this);
    const int colour = ColorToCadIndex();

    int line = 0;
    for (const CTextRun& run : Runs())
    {
        ++line;
        // The base point lies 0.2 heights above the bottom of its line, on
        // the line's own side at every angle.
        const double across = line * h - 0.2 * h;
        CDPoint base(x0, y1 - across);
        if (angle >= 90.0 && angle < 180.0)
            base = CDPoint(x0 + across, y0);
        else if (angle >= 180.0 && angle < 270.0)
            base = CDPoint(x1, y0 + across);
        else if (angle >= 270.0 && angle < 360.0)
            base = CDPoint(x1 - across, y1);
        const CDPoint placed = transform.Apply(base);

        WriteDxfGroupString(out, 0, "TEXT");
        WriteDxfGroupString(out, 8, "Markup-" + layer);
        WriteDxfGroupInt(out, 62, colour);
        WriteDxfGroupReal(out, 10, placed.X());
        WriteDxfGroupReal(out, 20, placed.Y());
        WriteDxfGroupReal(out, 30, 0.0);
        WriteDxfGroupReal(out, 40, height * 0.6);
        WriteDxfGroupString(out, 1, run.TextWithoutBreaks());
        if (angle > 0.0)
            WriteDxfGroupReal(out, 50, angle);
    }
}

void CMarkupText::ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames,
                            CCanvas* canvas, int mode)
{
    (void)mode;
    if (Runs().empty() && canvas != nullptr)
        Reformat(*canvas);
    if (Runs().empty())
        return;

    const CVectEntityProp& prop = Properties();
    if (prop.IsFilled())
    {
        PdfFillColor(CVColor(255, 255, 255), out);
        PdfRectangle(m_bounds, out);
        out += " f ";
    }

    const std::string face = PdfFace(prop);
    const std::string_view suffix = FontSuffix(prop, "_B", "_I", "_BI");
    std::string name = face + std::string(suffix);
    int kind = 0;
    if (face != "TimesNewRoman")
    {
        if (std::find(fontNames.begin(), fontNames.end(), name) != fontNames.end())
            kind = face == "Symbol" ? 2 : face == "CourierNew" ? 1 : 0;
        else
            name = "TimesNewRoman" + std::string(suffix);
    }

    const PdfFontMetrics metrics = pdfFontMetrics[kind];
    const double height = TextHeight() * metrics.factor;
    double off = height * metrics.descent * metrics.factor;
    const double inverse = 1.0 / aspect;
    double scale = 1.0;
    if (kind == 0 && inverse < 1.0)
    {
        const double widening = aspect / pageAspect;
        if (widening > 1.02)
            scale = metrics.factor * widening;
    }

    const double x0 = m_bounds.MinX();
    const double x1 = m_bounds.MaxX();
    const double y0 = m_bounds.MinY();
    const double y1 = m_bounds.MaxY();
    std::string matrix;
    CDPoint start;
    switch (static_cast<int>(ExportAngle(Angle())))
    {
    case 90:
        start = CDPoint(x0 - off, y0);
        AppendMatrix(0.0, aspect, -inverse, 0.0, matrix);
        break;
    case 180:
        start = CDPoint(x1, y0 - off);
        AppendMatrix(-1.0, 0.0, 0.0, -1.0, matrix);
        break;
    case 270:
        if (inverse < 1.0)
            off = inverse * metrics.factor * off;
        start = CDPoint(x1 + off, y1);
        AppendMatrix(0.0, -aspect, inverse, 0.0, matrix);
        break;
    default:
        start = CDPoint(x0, y1 + off);
        AppendMatrix(1.0, 0.0, 0.0, 1.0, matrix);
        break;
    }

    out += " q BT         ";
    PdfTextMatrix(start, out, matrix);
    PdfFont(name, height, out);
    PdfFillColor(PdfPaletteColor(*this, prop.Color()), out);
    out += " 0 Tc 0 Tw 0 Tr";
    // An aspect near 0 must not overflow the integer.
    const double horizontal = std::clamp(100.0 * scale * inverse, double(INT_MIN), double(INT_MAX));
    out += ' ' + std::to_string(static_cast<int>(horizontal)) + " Tz ";
    PdfLeading(height, out);
    for (const CTextRun& run : Runs())
    {
        std::string escaped;
        PdfEscape(run.TextWithoutBreaks(), escaped);
        out += " (" + escaped + ") ' ";
    }
    out += " ET          Q  ";
}

int CMarkupText::CollectPdfFonts(int& count, std::list<std::string>& fontNames, std::list<double>& fontHeights)
{
    const CVectEntityProp& prop = Properties();
    const std::string name = PdfFace(prop) + std::string(FontSuffix(prop, ",Bold", ",Italic", ",BoldItalic"));
    if (std::find(fontNames.begin(), fontNames.end(), name) == fontNames.end())
    {
        ++count;
        fontNames.push_front(name);
        fontHeights.push_front(TextHeight());
    }
    return count;
}
