// Device contexts: creation, attributes, saved states, coordinate spaces and
// device capabilities.

#include "gdi_p.h"
#include "standin.h"
#include "winbase.h"
#include "winerror.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

namespace gdi
{

namespace
{

// Allocated on first use and never deleted, so the mutex stays usable even while other statics are
// being destroyed. It guards the table returned by ScreenCaps and every copy taken from it.
std::mutex& ScreenCapsMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// Capabilities that each non-printer context copies into its own m_caps when made. Callers must
// hold ScreenCapsMutex. A change here reaches only contexts made afterwards, since each context
// keeps its own copy.
std::map<int, int>& ScreenCaps()
{
    static std::map<int, int> caps = {
        {DRIVERVERSION, 0x4000},
        {TECHNOLOGY, DT_RASDISPLAY},
        {HORZSIZE, 508},
        {VERTSIZE, 286},
        {HORZRES, 1920},
        {VERTRES, 1080},
        {BITSPIXEL, 32},
        {PLANES, 1},
        {NUMBRUSHES, -1},
        {NUMPENS, -1},
        {NUMMARKERS, 0},
        {NUMFONTS, 0},
        {NUMCOLORS, -1},
        {PDEVICESIZE, 0},
        {CURVECAPS, CC_CIRCLES | CC_PIE | CC_CHORD | CC_ELLIPSES | CC_WIDE | CC_STYLED | CC_WIDESTYLED |
                        CC_INTERIORS | CC_ROUNDRECT},
        {LINECAPS,
         LC_POLYLINE | LC_MARKER | LC_POLYMARKER | LC_WIDE | LC_STYLED | LC_WIDESTYLED | LC_INTERIORS},
        {POLYGONALCAPS, PC_POLYGON | PC_RECTANGLE | PC_WINDPOLYGON | PC_SCANLINE | PC_WIDE | PC_STYLED |
                            PC_WIDESTYLED | PC_INTERIORS},
        {TEXTCAPS, TC_OP_CHARACTER | TC_OP_STROKE | TC_CP_STROKE | TC_CR_ANY | TC_SF_X_YINDEP | TC_SA_DOUBLE |
                       TC_SA_INTEGER | TC_SA_CONTIN | TC_EA_DOUBLE | TC_IA_ABLE | TC_UA_ABLE | TC_SO_ABLE |
                       TC_RA_ABLE | TC_VA_ABLE},
        {CLIPCAPS, CP_RECTANGLE | CP_REGION},
        {RASTERCAPS, RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT |
                         RC_STRETCHBLT | RC_FLOODFILL | RC_STRETCHDIB | RC_OP_DX_OUTPUT},
        {ASPECTX, 36},
        {ASPECTY, 36},
        {ASPECTXY, 51},
        {LOGPIXELSX, 96},
        {LOGPIXELSY, 96},
        {SIZEPALETTE, 0},
        {NUMRESERVED, 20},
        {COLORRES, 24},
        {PHYSICALWIDTH, 0},
        {PHYSICALHEIGHT, 0},
        {PHYSICALOFFSETX, 0},
        {PHYSICALOFFSETY, 0},
        {SCALINGFACTORX, 0},
        {SCALINGFACTORY, 0},
        {VREFRESH, 60},
        {DESKTOPVERTRES, 1080},
        {DESKTOPHORZRES, 1920},
        {BLTALIGNMENT, 0},
        {SHADEBLENDCAPS, 0},
        {COLORMGMTCAPS, 0},
    };
    return caps;
}

// Starts from the screen table and overrides the entries that depend on paper and resolution.
// Example: A4 (2100 x 2970 tenths of a millimetre) at 300 dpi gives 2100 / 254 * 300 = 2480.3,
// rounded to 2480 pixels wide and 3508 high. It gives HORZSIZE (2100 + 5) / 10 = 210 mm, VERTSIZE
// 297 mm, and ASPECTXY 300 * 1.414 rounded to 424.
void SetPrinterCaps(Dc& dc, int dpi, int widthTenthMm, int heightTenthMm)
{
    std::lock_guard<std::mutex> lock(ScreenCapsMutex());
    dc.m_caps = ScreenCaps();
    // One inch is 254 tenths of a millimetre, so the paper length is converted to inches and then
    // to dots.
    int width = int(std::lround(widthTenthMm / 254.0 * dpi));
    int height = int(std::lround(heightTenthMm / 254.0 * dpi));
    dc.m_caps[TECHNOLOGY] = DT_RASPRINTER;
    // Adding 5 before the integer division rounds tenths of a millimetre to the nearest
    // millimetre, so 2159 becomes 216.
    dc.m_caps[HORZSIZE] = (widthTenthMm + 5) / 10;
    dc.m_caps[VERTSIZE] = (heightTenthMm + 5) / 10;
    dc.m_caps[HORZRES] = width;
    dc.m_caps[VERTRES] = height;
    dc.m_caps[PHYSICALWIDTH] = width;
    dc.m_caps[PHYSICALHEIGHT] = height;
    dc.m_caps[BITSPIXEL] = 24;
    dc.m_caps[LOGPIXELSX] = dpi;
    dc.m_caps[LOGPIXELSY] = dpi;
    dc.m_caps[ASPECTX] = dpi;
    dc.m_caps[ASPECTY] = dpi;
    dc.m_caps[ASPECTXY] = int(std::lround(dpi * std::sqrt(2.0)));
    dc.m_caps[VREFRESH] = 0;
    dc.m_caps[DESKTOPHORZRES] = width;
    dc.m_caps[DESKTOPVERTRES] = height;
    dc.m_caps[RASTERCAPS] = RC_BITBLT | RC_BANDING | RC_SCALING | RC_BITMAP64 | RC_GDI20_OUTPUT |
                            RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT | RC_STRETCHBLT | RC_STRETCHDIB;
}

// Declared ahead because ReadPrinterVariable uses it before its definition below.
bool SameWord(const char* a, const char* b);

// Guards the page setup, the output directory and the refusal count. Like ScreenCapsMutex, it is
// never deleted.
std::mutex& PageSetupMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// Read and written under PageSetupMutex. It stays empty until the variable or a setter gives a
// directory.
std::string& OutputDirectory()
{
    static std::string path;
    return path;
}

// Printer contexts still to refuse (StandInFailPrinterContexts).
int& RefusedPrinterContexts()
{
    // CreateDCA decrements this each time it refuses a printer context, so a count of 3 refuses
    // the next three printer requests.
    static int count = 0;
    return count;
}

// A setup must meet these bounds before it replaces the current one: paper sides from 1 to 50000
// tenths of a millimetre, and 72 to 2400 dots per inch.
bool PageSetupAllowed(const StandInPageSetup& s)
{
    return s.paperWidthTenthMm > 0 && s.paperHeightTenthMm > 0 && s.paperWidthTenthMm <= 50000 &&
           s.paperHeightTenthMm <= 50000 && s.dotsPerInch >= 72 && s.dotsPerInch <= 2400;
}

// KEPLAN_PRINTER: paper, orientation, dots per inch and output directory.
void ReadPrinterVariable(StandInPageSetup& setup)
{
    // Read only through the PageSetup initialiser, so once per process; later changes to the
    // environment are not seen.
    const char* value = std::getenv("KEPLAN_PRINTER");
    if (!value)
        return;
    // Words are applied to a copy, so one bad value, such as a 9999 dpi word, also discards the
    // paper and orientation words and leaves setup untouched. A word starting with '/' is
    // different: it is stored as the output directory at once, outside the copy, so it holds even
    // when the rest is refused.
    StandInPageSetup read = setup;
    std::string text = value;
    size_t start = 0;
    // Splits on commas. start passes text.size() only after the last word, so a trailing empty
    // word is still visited and then ignored. Example: "A4,landscape,600" sets 2100 x 2970,
    // landscape and 600 dpi.
    while (start <= text.size())
    {
        size_t end = text.find(',', start);
        std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() + 1 : end + 1;
        int w = 0, h = 0;
        char unit[3] = "";
        // Words match case-insensitively, unknown words are skipped, and a later word of the same
        // kind overrides an earlier one. "200x300mm" gives 2000 x 3000 tenths; each side must be 1
        // to 5000 mm and the word under 16 characters. An all-digit word under six characters is
        // taken as dots per inch.
        if (SameWord(word.c_str(), "Letter"))
            read.paperWidthTenthMm = 2159, read.paperHeightTenthMm = 2794;
        else if (SameWord(word.c_str(), "A4"))
            read.paperWidthTenthMm = 2100, read.paperHeightTenthMm = 2970;
        else if (SameWord(word.c_str(), "portrait") || SameWord(word.c_str(), "landscape"))
            read.landscape = SameWord(word.c_str(), "landscape");
        else if (!word.empty() && word[0] == '/')
            OutputDirectory() = word;
        else if (word.size() < 16 && std::sscanf(word.c_str(), "%dx%d%2s", &w, &h, unit) == 3 &&
                 SameWord(unit, "mm") && w > 0 && w <= 5000 && h > 0 && h <= 5000)
            read.paperWidthTenthMm = w * 10, read.paperHeightTenthMm = h * 10;
        else if (!word.empty() && std::strspn(word.c_str(), "0123456789") == word.size() && word.size() < 6)
            read.dotsPerInch = std::atoi(word.c_str());
    }
    // The whole set of words is accepted or rejected as one, by the same bounds the setter
    // applies.
    if (PageSetupAllowed(read))
        setup = read;
}

// Built lazily the first time any caller asks, reading the environment variable once. Callers hold
// PageSetupMutex around both reads and assignments.
StandInPageSetup& PageSetup()
{
    static StandInPageSetup setup = []
    {
        StandInPageSetup s;
        ReadPrinterVariable(s);
        return s;
    }();
    return setup;
}

// Compares two strings for whole-string equality, ignoring the case of ASCII letters: "a4" matches
// "A4", but "A4x" does not, because both strings must end together. A null a gives false; every b
// passed here is a literal or a filled buffer.
bool SameWord(const char* a, const char* b)
{
    if (!a)
        return false;
    for (; *a && *b; ++a, ++b)
    {
        // Each char is cast to unsigned char before toupper, since passing a negative value other
        // than EOF to toupper is undefined.
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    }
    return *a == *b;
}

// The defaults every new context starts with: black pen, white brush, system font and default
// palette.
void InitialiseState(DcState& state)
{
    SelectInto(state, StockObject(BLACK_PEN));
    SelectInto(state, StockObject(WHITE_BRUSH));
    SelectInto(state, StockObject(SYSTEM_FONT));
    SelectInto(state, StockObject(DEFAULT_PALETTE));
}

} // namespace

// Composes this transform followed by b, in the row-vector form where a point maps to (x*m11 +
// y*m21 + dx, x*m12 + y*m22 + dy). Example: a shift by dx = 5 followed by b scaling by 2 gives
// r.dx = 10, so the origin lands at 10.
Matrix Matrix::Then(const Matrix& b) const
{
    Matrix r;
    r.m11 = m11 * b.m11 + m12 * b.m21;
    r.m12 = m11 * b.m12 + m12 * b.m22;
    r.m21 = m21 * b.m11 + m22 * b.m21;
    r.m22 = m21 * b.m12 + m22 * b.m22;
    r.dx = dx * b.m11 + dy * b.m21 + b.dx;
    r.dy = dx * b.m12 + dy * b.m22 + b.dy;
    return r;
}

// Fails, leaving out unchanged, when the linear part is singular or the determinant is not finite.
// Example: scale 2 with dx = 10 inverts to scale 0.5 with dx = -(10 * 0.5) = -5, which takes 10
// back to 0.
bool Matrix::Invert(Matrix& out) const
{
    double det = m11 * m22 - m12 * m21;
    if (det == 0 || !std::isfinite(det))
        return false;
    out.m11 = m22 / det;
    out.m12 = -m12 / det;
    out.m21 = -m21 / det;
    out.m22 = m11 / det;
    // The inverse's offset is the original offset carried through the inverted linear part and
    // negated.
    out.dx = -(dx * out.m11 + dy * out.m21);
    out.dy = -(dx * out.m12 + dy * out.m22);
    return true;
}

// Printer contexts skip the screen table here, because MakePrinterDc fills m_caps through
// SetPrinterCaps right after construction.
Dc::Dc(DcKind kind) : Object(OBJ_DC), m_kind(kind)
{
    if (kind != DcKind::Printer)
    {
        std::lock_guard<std::mutex> lock(ScreenCapsMutex());
        m_caps = ScreenCaps();
    }
    InitialiseState(m_state);
}

// First releases the references held by the current state and by each state still on the SaveDC
// stack. Only then are the print job and any surface the context made for itself disposed of.
Dc::~Dc()
{
    if (m_cairo)
        cairo_destroy(m_cairo);
    ReleaseState(m_state);
    for (DcState& state : m_saved)
        ReleaseState(state);
    m_print.reset();
    if (m_ownSurface)
        Destroy(m_ownSurface);
}

// Composition order: the world transform first, but only in advanced mode and only when it is not
// the identity; then the page mapping; then m_playBase.
Matrix Dc::TransformedPage(Matrix page) const
{
    if (m_state.graphicsMode == GM_ADVANCED && !m_state.world.IsIdentity())
        page = m_state.world.Then(page);
    if (!m_playBase.IsIdentity())
        page = page.Then(m_playBase);
    return page;
}

// Device coordinates are rounded to whole pixels.
POINT Dc::ToDevicePoint(int x, int y) const
{
    double dx, dy;
    ToDevice(x, y, dx, dy);
    return POINT{LONG(RoundToInt(dx)), LONG(RoundToInt(dy))};
}

// Maps a device point back to logical units. Returns false, leaving ox and oy untouched, when the
// logical-to-device mapping cannot be inverted.
bool Dc::ToLogical(double x, double y, double& ox, double& oy) const
{
    Matrix inverse;
    if (!LogicalToDevice().Invert(inverse))
        return false;
    inverse.Apply(x, y, ox, oy);
    return true;
}

// An index absent from the table reports 0 rather than failing.
int Dc::Caps(int index) const
{
    auto it = m_caps.find(index);
    return it == m_caps.end() ? 0 : it->second;
}

// Registered so that handle lookups such as LookupDc can find the new context.
static Dc* NewDc(DcKind kind)
{
    auto* dc = new Dc(kind);
    Register(dc);
    return dc;
}

// Creates a zero-filled 32-bit surface with a stride of width * 4. The byte count is formed in
// size_t, so stride times height is not limited to int range. Example: 1920 x 1080 gives 7680
// bytes a row and 8,294,400 in all. Failure to get storage throws std::bad_alloc rather than
// returning null.
static Bitmap* NewSurface(int width, int height)
{
    auto* bitmap = new Bitmap;
    bitmap->m_width = width;
    bitmap->m_height = height;
    bitmap->m_bitsPerPixel = 32;
    bitmap->m_stride = width * 4;
    bitmap->m_storage = ZeroedStorage(size_t(bitmap->m_stride) * size_t(height));
    if (!bitmap->m_storage)
        throw std::bad_alloc();
    bitmap->m_bits = bitmap->m_storage.get();
    Register(bitmap);
    return bitmap;
}

// The page size is kept in points, 72 to the inch, so A4's 2100 tenths become 2100 / 254 * 72 =
// 595.3 points. outputGiven is false for an empty path.
HDC MakePrinterDc(const std::string& output, int dpi, int widthTenthMm, int heightTenthMm)
{
    Dc* dc = NewDc(DcKind::Printer);
    SetPrinterCaps(*dc, dpi, widthTenthMm, heightTenthMm);
    dc->m_print = std::make_unique<PrintJob>();
    dc->m_print->outputPath = output;
    dc->m_print->outputGiven = !output.empty();
    dc->m_print->pageWidthPt = widthTenthMm / 254.0 * 72.0;
    dc->m_print->pageHeightPt = heightTenthMm / 254.0 * 72.0;
    return static_cast<HDC>(ToHandle(dc));
}

// Calling PageSetup first makes the environment variable be read before the directory is returned,
// since the variable may name the directory.
const std::string& PrinterOutputDirectory()
{
    std::lock_guard<std::mutex> lock(PageSetupMutex());
    PageSetup();
    return OutputDirectory();
}

} // namespace gdi

using namespace gdi;

// Stand-in settings.

BOOL StandInSetDeviceCaps(HDC hdc, int index, int value)
{
    // Only indexes the context already has can be changed; any other index returns FALSE without
    // adding an entry. The change affects this context alone.
    Dc* dc = LookupDc(hdc);
    if (!dc || !dc->m_caps.count(index))
        return FALSE;
    dc->m_caps[index] = value;
    return TRUE;
}

// Changes the shared screen table, so the value reaches contexts made afterwards but not those
// already holding a copy.
BOOL StandInSetScreenDeviceCaps(int index, int value)
{
    std::lock_guard<std::mutex> lock(ScreenCapsMutex());
    auto& caps = ScreenCaps();
    if (!caps.count(index))
        return FALSE;
    caps[index] = value;
    return TRUE;
}

HDC StandInCreatePrinterDC(const char* pdfPath, int dotsPerInch, int paperWidthTenthMm,
                           int paperHeightTenthMm)
{
    // Accepts 1 to 4800 dpi, a wider range than the 72 to 2400 that PageSetupAllowed accepts for
    // the page setup. A null path becomes an empty string.
    if (dotsPerInch <= 0 || dotsPerInch > 4800 || paperWidthTenthMm <= 0 || paperHeightTenthMm <= 0 ||
        paperWidthTenthMm > 50000 || paperHeightTenthMm > 50000)
        return nullptr;
    return MakePrinterDc(pdfPath ? pdfPath : "", dotsPerInch, paperWidthTenthMm, paperHeightTenthMm);
}

void StandInSetPrinterOutputDirectory(const char* directory)
{
    std::lock_guard<std::mutex> lock(PageSetupMutex());
    // The page setup is built first, so that its one-time reading of the environment cannot later
    // overwrite the directory set here.
    PageSetup();
    OutputDirectory() = directory ? directory : "";
}

void StandInFailPrinterContexts(int count)
{
    std::lock_guard<std::mutex> lock(PageSetupMutex());
    // A negative count clamps to zero, which stops all refusals.
    RefusedPrinterContexts() = count > 0 ? count : 0;
}

BOOL StandInSetPageSetup(const StandInPageSetup& setup)
{
    // An invalid setup is refused before locking, and the current setup stays in place.
    if (!PageSetupAllowed(setup))
        return FALSE;
    std::lock_guard<std::mutex> lock(PageSetupMutex());
    PageSetup() = setup;
    return TRUE;
}

StandInPageSetup StandInGetPageSetup()
{
    std::lock_guard<std::mutex> lock(PageSetupMutex());
    return PageSetup();
}

// Creation and deletion.

HDC CreateCompatibleDC(HDC hdc)
{
    // A handle that is given but is not a context fails. A null handle makes a memory context with
    // the screen capabilities.
    if (hdc && !LookupDc(hdc))
        return nullptr;
    Dc* dc = NewDc(DcKind::Memory);
    // A memory context made from a printer copies the printer's capabilities, so sizes based on
    // resolution match the printer.
    if (Dc* source = LookupDc(hdc); source && source->IsPrinter())
        dc->m_caps = source->m_caps;
    // Starts with the stock bitmap selected.
    SelectInto(dc->m_state, StockBitmap());
    return static_cast<HDC>(ToHandle(dc));
}

HDC CreateDCA(LPCSTR pszDriver, LPCSTR pszDevice, LPCSTR, const DEVMODEA* pdm)
{
    // The driver name "DISPLAY" in any case, or a null driver with device "DISPLAY", makes a
    // screen context. It draws into its own surface of HORZRES x VERTRES pixels taken from its
    // capabilities.
    if (SameWord(pszDriver, "DISPLAY") || (!pszDriver && SameWord(pszDevice, "DISPLAY")))
    {
        Dc* dc = NewDc(DcKind::Screen);
        dc->m_ownSurface = NewSurface(dc->Caps(HORZRES), dc->Caps(VERTRES));
        // Retained once for each of the two places that hold it: m_ownSurface, which ~Dc destroys,
        // and the state's selected bitmap, which is released with the state.
        Retain(dc->m_ownSurface);
        dc->m_state.bitmap = dc->m_ownSurface;
        Retain(dc->m_ownSurface);
        return static_cast<HDC>(ToHandle(dc));
    }
    // Any other non-null driver or device is taken as a printer.
    if (!pszDriver && !pszDevice)
        return nullptr;
    {
        // This block ends before the page setup is read, because that read takes the same mutex
        // and std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(PageSetupMutex());
        if (RefusedPrinterContexts() > 0)
        {
            --RefusedPrinterContexts();
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return nullptr;
        }
    }
    // A printer: the page setup unless the device mode says otherwise.
    StandInPageSetup setup = StandInGetPageSetup();
    int dpi = setup.dotsPerInch;
    int width = setup.paperWidthTenthMm;
    int height = setup.paperHeightTenthMm;
    bool landscape = setup.landscape;
    if (pdm)
    {
        // DMPAPER_LEGAL changes only the height; the width stays as the page setup gives it.
        if ((pdm->dmFields & DM_PAPERSIZE) && pdm->dmPaperSize == DMPAPER_A4)
        {
            width = 2100;
            height = 2970;
        }
        else if ((pdm->dmFields & DM_PAPERSIZE) && pdm->dmPaperSize == DMPAPER_A3)
        {
            width = 2970;
            height = 4200;
        }
        else if ((pdm->dmFields & DM_PAPERSIZE) && pdm->dmPaperSize == DMPAPER_LEGAL)
            height = 3556;
        // An explicit length and width, both flagged and both positive, override any paper size
        // chosen above. They are in tenths of a millimetre, the same unit as the setup.
        if ((pdm->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) == (DM_PAPERLENGTH | DM_PAPERWIDTH) &&
            pdm->dmPaperLength > 0 && pdm->dmPaperWidth > 0)
        {
            width = pdm->dmPaperWidth;
            height = pdm->dmPaperLength;
        }
        // Print quality is used only within 72 to 2400; any other value keeps the setup's
        // resolution.
        if ((pdm->dmFields & DM_PRINTQUALITY) && pdm->dmPrintQuality >= 72 && pdm->dmPrintQuality <= 2400)
            dpi = pdm->dmPrintQuality;
        if (pdm->dmFields & DM_ORIENTATION)
            landscape = pdm->dmOrientation == DMORIENT_LANDSCAPE;
    }
    // Landscape swaps the sides after all overrides, so A4 landscape becomes 2970 x 2100.
    if (landscape)
        std::swap(width, height);
    // Printer contexts made this way have no output path of their own.
    return MakePrinterDc("", dpi, width, height);
}

BOOL DeleteDC(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    Destroy(dc);
    return TRUE;
}

BOOL GdiFlush()
{
    return TRUE;
}

int SaveDC(HDC hdc)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return 0;
    // The saved copy's selected objects are retained. This balances the ReleaseState that
    // RestoreDC or ~Dc later applies to each saved state.
    dc->m_saved.push_back(dc->m_state);
    RetainState(dc->m_saved.back());
    if (dc->m_record)
        RecordValues(*dc, EMR_SAVEDC, {});
    // Save levels count from 1: the first save returns 1, and RestoreDC accepts that value back.
    return int(dc->m_saved.size());
}

BOOL RestoreDC(HDC hdc, int nSavedDC)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    int depth = int(dc->m_saved.size());
    // Negative values count back from the top. With three saved states, -1 picks level 3 and -3
    // picks level 1. Level 0 and levels outside 1 to depth fail.
    int level = nSavedDC < 0 ? depth + 1 + nSavedDC : nSavedDC;
    if (nSavedDC == 0 || level < 1 || level > depth)
    {
        // A layer starts without the saved states of the context it was
        // made from: a restore that reaches for them cannot be followed.
        if (dc->m_layer)
            dc->m_layerTainted = true;
        return FALSE;
    }
    if (dc->m_record)
        RecordValues(*dc, EMR_RESTOREDC, {level - depth - 1});
    Bitmap* before = dc->m_state.bitmap;
    // The current state's references are released before the saved state overwrites it.
    ReleaseState(dc->m_state);
    // The path's storage stays with the context, as after a path is used:
    // a context saved and restored for each drawing grows no path anew.
    DevicePath storage = std::move(dc->m_state.path);
    // The chosen saved state becomes current by a move; the states above it are then released and
    // the stack shrinks to level - 1. Example: at depth 3, restoring level 2 releases saved[2],
    // moves saved[1] in, and leaves one saved state.
    dc->m_state = std::move(dc->m_saved[size_t(level - 1)]);
    if (dc->m_state.path.Empty())
    {
        storage.Clear();
        dc->m_state.path = std::move(storage);
    }
    for (int i = depth - 1; i >= level; --i)
        ReleaseState(dc->m_saved[size_t(i)]);
    dc->m_saved.resize(size_t(level - 1));
    // A restored non-stock bitmap that differs from the one selected before is marked as owned by
    // this context again.
    if (dc->m_state.bitmap != before && dc->m_state.bitmap && !dc->m_state.bitmap->m_stock)
        dc->m_state.bitmap->m_owner = dc;
    // The restored state may carry a different clip, so the cached clip is invalidated.
    InvalidateClip(*dc);
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index)
{
    Dc* dc = LookupDc(hdc);
    if (!dc)
        return 0;
    return dc->Caps(index);
}

// Attributes.

#define DC_OR(fail)                                                                                          \
    Dc* dc = LookupDc(hdc);                                                                                  \
    if (!dc)                                                                                                 \
        return fail;

// DC_OR declares dc from hdc and returns its argument when the handle is not a context. When
// recording, each setter here records first, then swaps in the new value and returns the old one.
COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    DC_OR(CLR_INVALID);
    if (dc->m_record)
        RecordValues(*dc, EMR_SETBKCOLOR, {int32_t(color)});
    return std::exchange(dc->m_state.bkColour, color);
}

COLORREF GetBkColor(HDC hdc)
{
    DC_OR(CLR_INVALID);
    return dc->m_state.bkColour;
}

// Modes other than TRANSPARENT and OPAQUE are refused with 0, leaving the state unchanged and
// nothing recorded.
int SetBkMode(HDC hdc, int mode)
{
    DC_OR(0);
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    if (dc->m_record)
        RecordValues(*dc, EMR_SETBKMODE, {int32_t(mode)});
    return std::exchange(dc->m_state.bkMode, mode);
}

int GetBkMode(HDC hdc)
{
    DC_OR(0);
    return dc->m_state.bkMode;
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    DC_OR(CLR_INVALID);
    if (dc->m_record)
        RecordValues(*dc, EMR_SETTEXTCOLOR, {int32_t(color)});
    return std::exchange(dc->m_state.textColour, color);
}

COLORREF GetTextColor(HDC hdc)
{
    DC_OR(CLR_INVALID);
    return dc->m_state.textColour;
}

UINT SetTextAlign(HDC hdc, UINT align)
{
    DC_OR(UINT(GDI_ERROR));
    if (dc->m_record)
        RecordValues(*dc, EMR_SETTEXTALIGN, {int32_t(align)});
    return std::exchange(dc->m_state.textAlign, align);
}

UINT GetTextAlign(HDC hdc)
{
    DC_OR(UINT(GDI_ERROR));
    return dc->m_state.textAlign;
}

int SetTextCharacterExtra(HDC hdc, int extra)
{
    // Not recorded, unlike the colours and modes above; the same holds for the arc direction,
    // miter limit and DC brush and pen colours below.
    DC_OR(int(0x80000000));
    return std::exchange(dc->m_state.charExtra, extra);
}

int GetTextCharacterExtra(HDC hdc)
{
    DC_OR(int(0x80000000));
    return dc->m_state.charExtra;
}

int SetROP2(HDC hdc, int rop2)
{
    DC_OR(0);
    // Only R2_BLACK through R2_WHITE are accepted.
    if (rop2 < R2_BLACK || rop2 > R2_WHITE)
        return 0;
    if (dc->m_record)
        RecordValues(*dc, EMR_SETROP2, {int32_t(rop2)});
    return std::exchange(dc->m_state.rop2, rop2);
}

int GetROP2(HDC hdc)
{
    DC_OR(0);
    return dc->m_state.rop2;
}

int SetPolyFillMode(HDC hdc, int mode)
{
    DC_OR(0);
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    if (dc->m_record)
        RecordValues(*dc, EMR_SETPOLYFILLMODE, {int32_t(mode)});
    return std::exchange(dc->m_state.polyFillMode, mode);
}

int GetPolyFillMode(HDC hdc)
{
    DC_OR(0);
    return dc->m_state.polyFillMode;
}

int SetStretchBltMode(HDC hdc, int mode)
{
    DC_OR(0);
    // Only BLACKONWHITE through HALFTONE are accepted.
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    if (dc->m_record)
        RecordValues(*dc, EMR_SETSTRETCHBLTMODE, {int32_t(mode)});
    return std::exchange(dc->m_state.stretchMode, mode);
}

int GetStretchBltMode(HDC hdc)
{
    DC_OR(0);
    return dc->m_state.stretchMode;
}

int SetArcDirection(HDC hdc, int dir)
{
    DC_OR(0);
    if (dir != AD_COUNTERCLOCKWISE && dir != AD_CLOCKWISE)
        return 0;
    return std::exchange(dc->m_state.arcDirection, dir);
}

int GetArcDirection(HDC hdc)
{
    DC_OR(0);
    return dc->m_state.arcDirection;
}

BOOL SetMiterLimit(HDC hdc, FLOAT limit, FLOAT* old)
{
    DC_OR(FALSE);
    // A limit below 1 fails. old receives the previous limit only when the call succeeds.
    if (limit < 1.0f)
        return FALSE;
    if (old)
        *old = dc->m_state.miterLimit;
    dc->m_state.miterLimit = limit;
    return TRUE;
}

BOOL GetMiterLimit(HDC hdc, FLOAT* limit)
{
    DC_OR(FALSE);
    if (!limit)
        return FALSE;
    *limit = dc->m_state.miterLimit;
    return TRUE;
}

COLORREF SetDCBrushColor(HDC hdc, COLORREF color)
{
    DC_OR(CLR_INVALID);
    return std::exchange(dc->m_state.dcBrushColour, color);
}

COLORREF GetDCBrushColor(HDC hdc)
{
    DC_OR(CLR_INVALID);
    return dc->m_state.dcBrushColour;
}

COLORREF SetDCPenColor(HDC hdc, COLORREF color)
{
    DC_OR(CLR_INVALID);
    return std::exchange(dc->m_state.dcPenColour, color);
}

COLORREF GetDCPenColor(HDC hdc)
{
    DC_OR(CLR_INVALID);
    return dc->m_state.dcPenColour;
}

// Without a target bitmap, the colour is only resolved. With a target, it is converted to the
// surface's pixel format and back, giving the colour the surface can actually hold.
COLORREF GetNearestColor(HDC hdc, COLORREF color)
{
    DC_OR(CLR_INVALID);
    Bitmap* target = dc->Target();
    COLORREF rgb = ResolveColour(*dc, color);
    if (!target)
        return rgb;
    Surface s = SurfaceOf(*target);
    return DeviceToColour(s, ColourToDevice(*dc, *target, color));
}

// Coordinate spaces.

static XFORM ToXform(const Matrix& m)
{
    // Each double is narrowed to float, so values read back may lose precision.
    return XFORM{FLOAT(m.m11), FLOAT(m.m12), FLOAT(m.m21), FLOAT(m.m22), FLOAT(m.dx), FLOAT(m.dy)};
}

static Matrix FromXform(const XFORM& x)
{
    return Matrix{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
}

int SetGraphicsMode(HDC hdc, int mode)
{
    DC_OR(0);
    if (mode != GM_COMPATIBLE && mode != GM_ADVANCED)
        return 0;
    // Windows refuses to leave the advanced mode while a world transform is set.
    if (mode == GM_COMPATIBLE && !dc->m_state.world.IsIdentity())
        return 0;
    return std::exchange(dc->m_state.graphicsMode, mode);
}

int GetGraphicsMode(HDC hdc)
{
    DC_OR(0);
    return dc->m_state.graphicsMode;
}

static bool ValidXform(const XFORM& x)
{
    // The determinant is formed in double, so products of large floats neither overflow nor blur
    // the test for a singular matrix.
    double det = double(x.eM11) * x.eM22 - double(x.eM12) * x.eM21;
    return det != 0 && std::isfinite(det) && std::isfinite(x.eDx) && std::isfinite(x.eDy);
}

// Refused outside advanced mode, and for singular or non-finite transforms; in those cases the
// world transform stays as it was.
BOOL SetWorldTransform(HDC hdc, const XFORM* xf)
{
    DC_OR(FALSE);
    if (!xf || dc->m_state.graphicsMode != GM_ADVANCED || !ValidXform(*xf))
        return FALSE;
    dc->m_state.world = FromXform(*xf);
    if (dc->m_record)
        RecordXform(*dc, EMR_SETWORLDTRANSFORM, *xf, 0);
    return TRUE;
}

BOOL ModifyWorldTransform(HDC hdc, const XFORM* xf, DWORD mode)
{
    DC_OR(FALSE);
    if (dc->m_state.graphicsMode != GM_ADVANCED)
        return FALSE;
    // Recording happens before the switch. An identity reset with a null xf is recorded with the
    // identity matrix in its place.
    if (dc->m_record && (mode == MWT_IDENTITY || (xf && ValidXform(*xf))))
        RecordXform(*dc, EMR_MODIFYWORLDTRANSFORM, xf ? *xf : XFORM{1, 0, 0, 1, 0, 0}, int(mode));
    switch (mode)
    {
        case MWT_IDENTITY:
            dc->m_state.world = Matrix{};
            return TRUE;
        case MWT_LEFTMULTIPLY:
            if (!xf || !ValidXform(*xf))
                return FALSE;
            // A left multiply puts xf before the current transform, so points pass through xf
            // first. The right multiply below applies xf after the current transform.
            dc->m_state.world = FromXform(*xf).Then(dc->m_state.world);
            return TRUE;
        case MWT_RIGHTMULTIPLY:
            if (!xf || !ValidXform(*xf))
                return FALSE;
            dc->m_state.world = dc->m_state.world.Then(FromXform(*xf));
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL GetWorldTransform(HDC hdc, LPXFORM xf)
{
    DC_OR(FALSE);
    if (!xf)
        return FALSE;
    *xf = ToXform(dc->m_state.world);
    return TRUE;
}

BOOL CombineTransform(LPXFORM out, const XFORM* xf1, const XFORM* xf2)
{
    if (!out || !xf1 || !xf2)
        return FALSE;
    *out = ToXform(FromXform(*xf1).Then(FromXform(*xf2)));
    return TRUE;
}

// In isotropic mode, the viewport extent on the axis with the larger scale is shrunk so both axes
// share the smaller scale; its sign is kept. Only the viewport extent is ever adjusted. Example:
// window 100 x 100 and viewport 200 x -50 give scales 2 and 0.5, so cx becomes 0.5 * 100 = 50,
// leaving a viewport of 50 x -50.
static void FixIsotropic(DcState& s)
{
    if (s.mapMode != MM_ISOTROPIC)
        return;
    double xs = std::fabs(double(s.viewportExt.cx) / s.windowExt.cx);
    double ys = std::fabs(double(s.viewportExt.cy) / s.windowExt.cy);
    if (xs > ys)
    {
        LONG cx = LONG(std::lround(ys * std::abs(s.windowExt.cx)));
        s.viewportExt.cx = s.viewportExt.cx < 0 ? -cx : cx;
    }
    else if (ys > xs)
    {
        LONG cy = LONG(std::lround(xs * std::abs(s.windowExt.cy)));
        s.viewportExt.cy = s.viewportExt.cy < 0 ? -cy : cy;
    }
}

int SetMapMode(HDC hdc, int mode)
{
    DC_OR(0);
    // Only MM_TEXT through MM_ANISOTROPIC are accepted.
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    DcState& s = dc->m_state;
    int previous = s.mapMode;
    if (dc->m_record)
        RecordValues(*dc, EMR_SETMAPMODE, {mode});
    s.mapMode = mode;
    int unitsPerInch = 0;
    switch (mode)
    {
        case MM_TEXT:
            // Text mode maps one unit to one pixel.
            s.windowExt = {1, 1};
            s.viewportExt = {1, 1};
            return previous;
        case MM_LOMETRIC:
            unitsPerInch = 254;
            break;
        case MM_HIMETRIC:
            unitsPerInch = 2540;
            break;
        case MM_LOENGLISH:
            unitsPerInch = 100;
            break;
        case MM_HIENGLISH:
            unitsPerInch = 1000;
            break;
        case MM_TWIPS:
            unitsPerInch = 1440;
            break;
        // Isotropic mode keeps the current extents and only evens out their scales. Anisotropic
        // mode keeps the extents unchanged.
        case MM_ISOTROPIC:
            FixIsotropic(s);
            return previous;
        default:
            return previous;
    }
    // The metric and English modes map unitsPerInch units to LOGPIXELS pixels, with y negated so
    // that y grows upward. Example: MM_LOMETRIC at 96 dpi maps 254 units to 96 pixels, about 0.378
    // pixel per unit. Origins are left as they were.
    s.windowExt = {unitsPerInch, unitsPerInch};
    s.viewportExt = {dc->Caps(LOGPIXELSX), -dc->Caps(LOGPIXELSY)};
    return previous;
}

int GetMapMode(HDC hdc)
{
    DC_OR(0);
    return dc->m_state.mapMode;
}

namespace
{

// The origins and extents of the coordinate spaces are set, moved and read
// alike; only the field of the state differs.
DWORD OriginRecord(POINT DcState::*origin)
{
    // Any member other than the window and viewport origins is treated as the brush origin.
    if (origin == &DcState::windowOrg)
        return EMR_SETWINDOWORGEX;
    if (origin == &DcState::viewportOrg)
        return EMR_SETVIEWPORTORGEX;
    return EMR_SETBRUSHORGEX;
}

BOOL SetOrigin(HDC hdc, POINT DcState::*origin, int x, int y, LPPOINT old)
{
    DC_OR(FALSE);
    if (old)
        *old = dc->m_state.*origin;
    dc->m_state.*origin = {x, y};
    if (dc->m_record)
        RecordValues(*dc, OriginRecord(origin), {x, y});
    return TRUE;
}

// Records the resulting absolute origin, because the record kinds are those that set an origin.
BOOL OffsetOrigin(HDC hdc, POINT DcState::*origin, int x, int y, LPPOINT old)
{
    DC_OR(FALSE);
    if (old)
        *old = dc->m_state.*origin;
    (dc->m_state.*origin).x += x;
    (dc->m_state.*origin).y += y;
    if (dc->m_record)
        RecordValues(*dc, OriginRecord(origin), {(dc->m_state.*origin).x, (dc->m_state.*origin).y});
    return TRUE;
}

BOOL SetExtent(HDC hdc, SIZE DcState::*extent, int x, int y, LPSIZE old)
{
    DC_OR(FALSE);
    if (old)
        *old = dc->m_state.*extent;
    // In the fixed mapping modes the extents cannot change: old is still filled in, and the call
    // succeeds without recording anything.
    if (dc->m_state.mapMode != MM_ISOTROPIC && dc->m_state.mapMode != MM_ANISOTROPIC)
        return TRUE;
    // A zero component is refused, since the mapping divides by the extents.
    if (x == 0 || y == 0)
        return FALSE;
    dc->m_state.*extent = {x, y};
    if (dc->m_record)
        RecordValues(*dc, extent == &DcState::windowExt ? EMR_SETWINDOWEXTEX : EMR_SETVIEWPORTEXTEX, {x, y});
    FixIsotropic(dc->m_state);
    return TRUE;
}

template <typename T>
BOOL GetStateField(HDC hdc, T DcState::*field, T* out)
{
    DC_OR(FALSE);
    if (!out)
        return FALSE;
    *out = dc->m_state.*field;
    return TRUE;
}

} // namespace

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old)
{
    return SetOrigin(hdc, &DcState::windowOrg, x, y, old);
}

BOOL GetWindowOrgEx(HDC hdc, LPPOINT pt)
{
    return GetStateField(hdc, &DcState::windowOrg, pt);
}

BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old)
{
    return SetExtent(hdc, &DcState::windowExt, x, y, old);
}

BOOL GetWindowExtEx(HDC hdc, LPSIZE size)
{
    return GetStateField(hdc, &DcState::windowExt, size);
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old)
{
    return SetOrigin(hdc, &DcState::viewportOrg, x, y, old);
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT pt)
{
    return GetStateField(hdc, &DcState::viewportOrg, pt);
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old)
{
    return SetExtent(hdc, &DcState::viewportExt, x, y, old);
}

BOOL GetViewportExtEx(HDC hdc, LPSIZE size)
{
    return GetStateField(hdc, &DcState::viewportExt, size);
}

BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old)
{
    return OffsetOrigin(hdc, &DcState::viewportOrg, x, y, old);
}

BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old)
{
    return OffsetOrigin(hdc, &DcState::windowOrg, x, y, old);
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old)
{
    return SetOrigin(hdc, &DcState::brushOrg, x, y, old);
}

BOOL GetBrushOrgEx(HDC hdc, LPPOINT pt)
{
    return GetStateField(hdc, &DcState::brushOrg, pt);
}

BOOL LPtoDP(HDC hdc, LPPOINT pts, int count)
{
    DC_OR(FALSE);
    // A null array is accepted only with a count of 0 or less, which converts nothing.
    if (!pts && count > 0)
        return FALSE;
    Matrix m = dc->LogicalToDevice();
    for (int i = 0; i < count; ++i)
    {
        double x, y;
        m.Apply(pts[i].x, pts[i].y, x, y);
        // Each result is rounded to a whole device pixel.
        pts[i] = {RoundToInt(x), RoundToInt(y)};
    }
    return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT pts, int count)
{
    DC_OR(FALSE);
    if (!pts && count > 0)
        return FALSE;
    Matrix inverse;
    // When the mapping cannot be inverted, the call fails without touching the points.
    if (!dc->LogicalToDevice().Invert(inverse))
        return FALSE;
    for (int i = 0; i < count; ++i)
    {
        double x, y;
        inverse.Apply(pts[i].x, pts[i].y, x, y);
        pts[i] = {RoundToInt(x), RoundToInt(y)};
    }
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pt)
{
    DC_OR(FALSE);
    if (!pt)
        return FALSE;
    *pt = dc->m_state.position;
    return TRUE;
}

// number * numerator is formed in 64 bits so it cannot overflow, and the quotient is rounded half
// away from zero: MulDiv(5, 1, 2) is 3 and MulDiv(-5, 1, 2) is -3. A zero denominator or a result
// outside int range gives -1.
int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    long long product = (long long)number * numerator;
    long long half = std::llabs(denominator) / 2;
    bool negative = (product < 0) != (denominator < 0);
    long long magnitude = (std::llabs(product) + half) / std::llabs(denominator);
    long long result = negative ? -magnitude : magnitude;
    if (result > INT_MAX || result < INT_MIN)
        return -1;
    return int(result);
}
