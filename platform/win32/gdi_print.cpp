// Printing: a printer context draws its pages into a PDF file through
// Cairo's PDF surface, one PDF page per StartPage/EndPage.

#include "gdi_p.h"

#include <cairo-pdf.h>

#include <cstdio>
#include <cstdlib>

namespace gdi
{

const std::string& PrinterOutputDefault();

PrintJob::~PrintJob()
{
    if (cr)
        cairo_destroy(cr);
    if (surface)
    {
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
}

cairo_t* PrinterCairo(Dc& dc)
{
    if (!dc.m_print || !dc.m_print->inPage)
        return nullptr;
    return dc.m_print->cr;
}

static std::string OutputPath(const Dc& dc, const char* requested)
{
    if (requested && *requested)
        return requested;
    if (!dc.m_print->outputPath.empty())
        return dc.m_print->outputPath;
    if (!PrinterOutputDefault().empty())
        return PrinterOutputDefault();
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/keplan-print.pdf";
}

static int StartDocument(Dc& dc, const std::string& title, const char* output)
{
    PrintJob& job = *dc.m_print;
    if (job.inDocument)
        return SP_ERROR;
    job.outputPath = OutputPath(dc, output);
    job.surface = cairo_pdf_surface_create(job.outputPath.c_str(), job.pageWidthPt, job.pageHeightPt);
    if (cairo_surface_status(job.surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(job.surface);
        job.surface = nullptr;
        return SP_ERROR;
    }
    if (!title.empty())
        cairo_pdf_surface_set_metadata(job.surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    job.inDocument = true;
    return 1;
}

static std::string Narrow(LPCWSTR text)
{
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

} // namespace gdi

using namespace gdi;

static Dc* PrinterDc(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    return dc && dc->IsPrinter() && dc->m_print ? dc : nullptr;
}

int StartDocA(HDC hdc, const DOCINFOA* di)
{
    Dc* dc = PrinterDc(hdc);
    if (!dc)
        return SP_ERROR;
    std::string title = di && di->lpszDocName ? di->lpszDocName : "";
    return StartDocument(*dc, title, di ? di->lpszOutput : nullptr);
}

int StartDocW(HDC hdc, const DOCINFOW* di)
{
    Dc* dc = PrinterDc(hdc);
    if (!dc)
        return SP_ERROR;
    std::string output = di ? Narrow(di->lpszOutput) : "";
    return StartDocument(*dc, di ? Narrow(di->lpszDocName) : "", output.c_str());
}

int StartPage(HDC hdc)
{
    Dc* dc = PrinterDc(hdc);
    if (!dc || !dc->m_print->inDocument)
        return SP_ERROR;
    PrintJob& job = *dc->m_print;
    if (job.inPage)
        return 1;
    job.cr = cairo_create(job.surface);
    // Device pixels of the printer to PDF points.
    cairo_scale(job.cr, 72.0 / dc->Caps(LOGPIXELSX), 72.0 / dc->Caps(LOGPIXELSY));
    job.inPage = true;
    return 1;
}

int EndPage(HDC hdc)
{
    Dc* dc = PrinterDc(hdc);
    if (!dc || !dc->m_print->inPage)
        return SP_ERROR;
    PrintJob& job = *dc->m_print;
    cairo_show_page(job.cr);
    cairo_destroy(job.cr);
    job.cr = nullptr;
    job.inPage = false;
    return 1;
}

int EndDoc(HDC hdc)
{
    Dc* dc = PrinterDc(hdc);
    if (!dc || !dc->m_print->inDocument)
        return SP_ERROR;
    PrintJob& job = *dc->m_print;
    if (job.inPage)
        EndPage(hdc);
    cairo_surface_finish(job.surface);
    bool ok = cairo_surface_status(job.surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(job.surface);
    job.surface = nullptr;
    job.inDocument = false;
    return ok ? 1 : SP_ERROR;
}

int AbortDoc(HDC hdc)
{
    Dc* dc = PrinterDc(hdc);
    if (!dc || !dc->m_print->inDocument)
        return SP_ERROR;
    PrintJob& job = *dc->m_print;
    if (job.cr)
    {
        cairo_destroy(job.cr);
        job.cr = nullptr;
    }
    cairo_surface_finish(job.surface);
    cairo_surface_destroy(job.surface);
    job.surface = nullptr;
    job.inDocument = false;
    job.inPage = false;
    std::remove(job.outputPath.c_str());
    return 1;
}

int SetAbortProc(HDC hdc, ABORTPROC)
{
    return PrinterDc(hdc) ? 1 : SP_ERROR;
}
