// A page of markup printed through the PDF printer as the viewer prints
// it: the canvas draws on the printer measuring its text on the printer or
// on the screen, or draws into an enhanced metafile that is played onto the
// printed page. Every way, the text's ink lands where the screen shows it.

#include "markup_cloud.h"
#include "markup_line.h"
#include "markup_text.h"
#include "outside_program.h"
#include "pdf_picture.h"
#include "test_page.h"
#include "win_canvas_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

namespace
{

// A square page of 500 printer pixels.
constexpr int kDotsPerInch = 100;
// 1270 tenths of a millimetre is 127 mm, which is 5 inches. At 100 dots per inch that gives the
// 500 pixels, so one printer dot matches one screen pixel.
constexpr int kPagePixels = 500;
constexpr int kPageTenthMm = 1270;

// The fixture builds a page with a text, an arrow and a cloud. It then draws, prints and compares
// only the text's region of the result.
class MarkupPrint : public testing::Test
{
protected:
    // m_textFrame and m_page have default member initialisers, so both are ready before this body
    // runs. One property set serves all three entities.
    MarkupPrint()
    {
        CVectEntityProp prop;
        prop.SetLineWidth(0.004);
        prop.SetTextHeight(0.08);
        prop.SetFontFace("Arial");
        auto text = std::make_unique<CMarkupText>(m_textFrame, prop, &m_page);
        text->SetText("Gr\xFC\xDF"
                      "e ok");
        m_page.AddEntity(std::move(text), false, false);
        auto arrow = std::make_unique<CMarkupLine>(CDRect(CDPoint(0.1, 0.1), CDPoint(0.5, 0.4)), prop,
                                                   &m_page, 4, 2, 2);
        // The points are set explicitly to the two ends of the bounds rectangle, from (0.1, 0.1)
        // to (0.5, 0.4).
        arrow->Points() = {CDPoint(0.1, 0.1), CDPoint(0.5, 0.4)};
        m_page.AddEntity(std::move(arrow), false, false);
        m_page.AddEntity(
            std::make_unique<CMarkupCloud>(CDRect(CDPoint(0.6, 0.1), CDPoint(0.9, 0.4)), prop, &m_page),
            false, false);
    }

    // The page drawn by a canvas over the whole page on the context,
    // measuring its text on the other.
    void DrawPage(HDC drawOn, HDC measureOn)
    {
        CWinCanvas canvas;
        canvas.SetBackgroundColor(CVColor(255, 255, 255));
        // The device size equals the page in pixels and the view is the unit rectangle, so page
        // coordinates 0..1 span all 500 pixels.
        canvas.SetDeviceSize(CLPoint(kPagePixels, kPagePixels));
        ASSERT_TRUE(canvas.SetView(COrientedRect().UnitRect()));
        canvas.SetDeviceContext(drawOn);
        // The measuring context can differ from the drawing context, which is what separates the
        // first two print cases.
        canvas.SetMeasureContext(measureOn);
        for (const auto& entity : m_page.Entities())
            entity->Draw(canvas, nullptr);
        wincanvastest::FreeSelectedPenAndBrush(drawOn);
    }

    // One page printed to the file: the drawing is handed the printer.
    void Print(const std::string& pdf, const std::function<void(HDC printer)>& draw)
    {
        // The DC is 100 dpi and 1270 by 1270 tenths of a millimetre, so its printable page is 500
        // by 500 dots.
        HDC printer = StandInCreatePrinterDC(pdf.c_str(), kDotsPerInch, kPageTenthMm, kPageTenthMm);
        ASSERT_NE(printer, nullptr);
        // The fields are the size, the document name, no output file, no datatype and no flags.
        DOCINFOA info{sizeof(DOCINFOA), "Markup", nullptr, nullptr, 0};
        ASSERT_GT(StartDocA(printer, &info), 0);
        ASSERT_GT(StartPage(printer), 0);
        draw(printer);
        // EXPECT is used here rather than ASSERT, so a failed page or document end still reaches
        // DeleteDC.
        EXPECT_GT(EndPage(printer), 0);
        EXPECT_GT(EndDoc(printer), 0);
        DeleteDC(printer);
    }

    // The picture's ink inside the text's frame, grown by a few pixels; the
    // rest white.
    CRgbPicture TextInk(const CRgbPicture& picture) const
    {
        // Four pixels in page units: 4 / 500 = 0.008.
        const double grow = 4.0 / kPagePixels;
        CRgbPicture ink = picture;
        for (int y = 0; y < ink.height; ++y)
        {
            for (int x = 0; x < ink.width; ++x)
            {
                // This maps the pixel centre to page coordinates with y flipped, since row 0 is
                // the top of the page. The grown frame keeps rows 96 to 203 and columns 46 to 453.
                // For example, row 96 gives y = 1 - 96.5/500 = 0.807, which is inside 0.808.
                const CDPoint page((x + 0.5) / kPagePixels, 1.0 - (y + 0.5) / kPagePixels);
                const bool inFrame =
                    page.X() >= m_textFrame.MinX() - grow && page.X() <= m_textFrame.MaxX() + grow &&
                    page.Y() >= m_textFrame.MinY() - grow && page.Y() <= m_textFrame.MaxY() + grow;
                if (!inFrame)
                    ink.rgb[static_cast<size_t>(y) * ink.width + x] = 0xFFFFFF;
            }
        }
        return ink;
    }

    // Counts the pixels for which Inked holds.
    static int InkCount(const CRgbPicture& picture)
    {
        int count = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                count += picture.Inked(x, y) ? 1 : 0;
        return count;
    }

    // The arrow and cloud lie at y 0.1..0.4, below this band even when it is grown by 0.008, so
    // TextInk keeps only the text.
    const CDRect m_textFrame{CDPoint(0.1, 0.6), CDPoint(0.9, 0.8)};
    CTestPage m_page{{{200, 0, 0}, {0, 0, 200}}, {{"Review", "reviewer"}}};
};

TEST_F(MarkupPrint, TheTextsInkLandsWhereTheScreenShowsItHoweverThePageIsPrinted)
{
    wincanvastest::CPicture screen(kPagePixels, kPagePixels);
    DrawPage(screen.DC(), screen.DC());
    // The screen pixels are copied row-major, matching the indexing TextInk uses.
    CRgbPicture shown;
    shown.width = shown.height = kPagePixels;
    for (int y = 0; y < kPagePixels; ++y)
        for (int x = 0; x < kPagePixels; ++x)
            shown.rgb.push_back(screen.At(x, y));
    const CRgbPicture shownText = TextInk(shown);
    // Requiring more than 500 inked pixels keeps the later comparisons from passing on an empty
    // picture.
    ASSERT_GT(InkCount(shownText), 500) << "the screen shows the text";

    COutsideScratch scratch;
    // The display DC is held for every case and released after the loop.
    HDC display = GetDC(nullptr);
    ASSERT_NE(display, nullptr);
    const struct
    {
        const char* name;
        std::function<void(HDC printer)> draw;
    } cases[] = {
        {"measuring on the printer", [&](HDC printer) { DrawPage(printer, printer); }},
        {"measuring on the screen", [&](HDC printer) { DrawPage(printer, display); }},
        {"through a metafile",
         [&](HDC printer)
         {
             // The metafile frame is in hundredths of a millimetre: 1270 × 10 = 12700, which is
             // the whole 127 mm page.
             const RECT frame{0, 0, kPageTenthMm * 10, kPageTenthMm * 10};
             HDC recorder = CreateEnhMetaFileA(printer, nullptr, &frame, nullptr);
             ASSERT_NE(recorder, nullptr);
             DrawPage(recorder, recorder);
             HENHMETAFILE page = CloseEnhMetaFile(recorder);
             ASSERT_NE(page, nullptr);
             // The metafile is played into the printer's 500-dot page, which is the same area the
             // direct cases draw into.
             const RECT whole{0, 0, kPagePixels, kPagePixels};
             EXPECT_TRUE(PlayEnhMetaFile(printer, page, &whole));
             DeleteEnhMetaFile(page);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case writes its own PDF file, named after the case.
        const std::string pdf = scratch.Path(std::string(c.name) + ".pdf");
        Print(pdf, c.draw);
        EXPECT_TRUE(RunOutside({"qpdf", "--check", pdf}));
        CRgbPicture printed;
        // Rendering page 1 at the same 100 dpi makes the printed pixels line up with the screen
        // picture.
        ASSERT_TRUE(RenderPdfPage(pdf, kDotsPerInch, 1, printed));
        ASSERT_EQ(printed.width, kPagePixels);
        const CRgbPicture printedText = TextInk(printed);
        // Comparing in both directions means that missing ink and stray ink each fail on their
        // own.
        EXPECT_EQ(InkApart(shownText, printedText, 2), 0) << "the screen's text ink missing from the print";
        EXPECT_EQ(InkApart(printedText, shownText, 2), 0) << "the print's text ink away from the screen's";
    }
    ReleaseDC(nullptr, display);
}

} // namespace
