/*
 * PDF style helpers shared by the markup kinds: palette lookup through the entity's container,
 * stroke colours with pure white sent as black, and a dash-then-width line style chosen by export
 * mode.
 */
#include "markup_pdf.h"

#include "entity_container.h"
#include "pdf_ops.h"
#include "vector_entity.h"

namespace
{

constexpr int continuous = 1;
constexpr int patternMode = 4;
constexpr double patternHairline = 0.0008;

} // namespace

CVColor PdfPaletteColor(const CVectorEntity& entity, int index)
{
    const CEntityContainer* container = entity.Container();
    return container != nullptr ? container->LookupPaletteColor(index) : CVColor(0, 0, 0);
}

void PdfMarkupStrokeColor(const CVColor& color, std::string& out)
{
    const bool white = color.Red() == 255 && color.Green() == 255 && color.Blue() == 255;
    PdfStrokeColor(white ? CVColor(0, 0, 0) : color, out);
}

void PdfMarkupLineStyle(int lineStyle, double width, int mode, std::string& out)
{
    // Below mode 4, a line of positive width is forced continuous. Example: mode 2, width 0.5,
    // dashed style gives a continuous 0.5 line; in mode 4 a dashed zero-width line gets the 0.0008
    // hairline.
    PdfDash(mode < patternMode && width > 0.0 ? continuous : lineStyle, out);
    const bool hairline = mode == patternMode && width == 0.0 && lineStyle != continuous;
    PdfLineWidth(hairline ? patternHairline : width, out);
}
