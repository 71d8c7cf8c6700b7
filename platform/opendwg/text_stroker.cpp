/*
 * Turns windows-1252 text into glyph outlines by drawing it into a GDI path on a memory device
 * context and reading the flattened path back. It also picks the installed face a text style draws
 * with. CTextCache owns one Device, which lazily creates and keeps an HFONT and a cap height per
 * face name. Stroke caches each (face, text) result in a map, so a returned reference remains
 * valid until Clear. Clear drops the strokes only; fonts and cap heights live as long as the
 * cache.
 */
#include "text_stroker.h"

#include "drawing_p.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

namespace dwg
{

namespace
{

// Glyphs are taken at this em height (device units) and scaled from there.
constexpr int kEmHeight = 512;

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Strips any directory, after either kind of slash, and the last extension, then lowercases, so a
// file named fonts\ROMANS.SHX gives romans.
std::string Stem(const std::string& file)
{
    std::string name = file;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name = name.substr(0, dot);
    return Lower(name);
}

} // namespace

std::string FaceForStyle(const Style* style)
{
    // No style means Arial; an explicit face name wins over the font file.
    if (!style)
        return "Arial";
    if (!style->faceName.empty())
        return style->faceName;
    // The file name is lowercased first, so .TTF and .OTF endings match too.
    std::string file = Lower(style->fontFile);
    std::string stem = Stem(file);
    bool trueType = file.size() > 4 && (file.compare(file.size() - 4, 4, ".ttf") == 0 ||
                                        file.compare(file.size() - 4, 4, ".otf") == 0);
    if (trueType)
    {
        static const std::map<std::string, std::string> families = {
            {"arial", "Arial"}, {"times", "Times New Roman"}, {"cour", "Courier New"},
            {"verdana", "Verdana"}, {"tahoma", "Tahoma"}, {"calibri", "Arial"},
        };
        auto it = families.find(stem);
        // An unlisted TrueType file draws with its lowercase stem as the face name, so foo.ttf
        // asks for a face called foo.
        return it != families.end() ? it->second : stem;
    }
    static const char* const serif[] = {"romanc", "romand", "romant", "complex", "italic", "italicc",
                                        "italict", "gothice", "gothicg", "gothici", "scriptc", "scripts",
                                        "greekc", "cyrillic"};
    for (const char* name : serif)
    {
        if (stem == name)
            return "Times New Roman";
    }
    if (stem == "monotxt")
        return "Courier New";
    return "Arial";
}

struct CTextCache::Device
{
    // A memory device context compatible with the screen; if creation fails it is null and Outline
    // returns empty strokes.
    HDC dc = CreateCompatibleDC(nullptr);
    std::map<std::string, HFONT> fonts;
    std::map<std::string, double> capHeights;

    ~Device()
    {
        for (auto& [face, font] : fonts)
            DeleteObject(font);
        DeleteDC(dc);
    }

    // Each face gets one font, created at kEmHeight with a negative height (character height
    // rather than cell height) and ANSI charset. The face name is truncated to fit lfFaceName,
    // whose zero initialisation supplies the terminator.
    HFONT Font(const std::string& face)
    {
        auto it = fonts.find(face);
        if (it != fonts.end())
            return it->second;
        LOGFONTA lf{};
        lf.lfHeight = -kEmHeight;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = ANSI_CHARSET;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        size_t n = std::min(face.size(), sizeof lf.lfFaceName - 1);
        face.copy(lf.lfFaceName, n);
        HFONT font = CreateFontIndirectA(&lf);
        fonts[face] = font;
        return font;
    }

    // The flattened outlines of text in the face, device y down.
    StrokedText Outline(const std::string& face, const std::string& text)
    {
        StrokedText out;
        if (!dc)
            return out;
        HGDIOBJ old = SelectObject(dc, Font(face));
        // With baseline alignment at the origin, path coordinates have the baseline at y = 0.
        SetTextAlign(dc, TA_BASELINE | TA_LEFT);
        SetBkMode(dc, TRANSPARENT);
        BeginPath(dc);
        TextOutA(dc, 0, 0, text.data(), int(text.size()));
        EndPath(dc);
        FlattenPath(dc);
        // The first call, with no buffers, returns the number of points; the second fills them.
        int count = GetPath(dc, nullptr, nullptr, 0);
        if (count > 0)
        {
            std::vector<POINT> points(static_cast<size_t>(count));
            std::vector<BYTE> types(static_cast<size_t>(count));
            if (GetPath(dc, points.data(), types.data(), count) == count)
            {
                for (int i = 0; i < count; ++i)
                {
                    // A new figure starts at each move-to, or at the first point if the path does
                    // not begin with one; PT_CLOSEFIGURE on any point closes the current figure. y
                    // is negated so it points up.
                    if ((types[size_t(i)] & ~PT_CLOSEFIGURE) == PT_MOVETO || out.figures.empty())
                        out.figures.emplace_back();
                    out.figures.back().points.emplace_back(double(points[size_t(i)].x), -double(points[size_t(i)].y));
                    if (types[size_t(i)] & PT_CLOSEFIGURE)
                        out.figures.back().closed = true;
                }
            }
        }
        // Discarding the path leaves the context empty for the next Outline.
        AbortPath(dc);
        SIZE size{};
        // Advance is the whole string's width in device units; descent comes from the font metrics
        // and is positive below the baseline.
        if (GetTextExtentPoint32A(dc, text.data(), int(text.size()), &size))
            out.advance = double(size.cx);
        TEXTMETRICA metrics{};
        if (GetTextMetricsA(dc, &metrics))
            out.descent = double(metrics.tmDescent);
        SelectObject(dc, old);
        return out;
    }

    // The cap height is the highest y of a flattened 'H'. If the face yields no outline above the
    // baseline, 0.7 em (358.4 units) is used. The result is cached per face.
    double CapHeight(const std::string& face)
    {
        auto it = capHeights.find(face);
        if (it != capHeights.end())
            return it->second;
        StrokedText h = Outline(face, "H");
        double top = 0;
        for (const auto& figure : h.figures)
        {
            for (const auto& [x, y] : figure.points)
                top = std::max(top, y);
        }
        double cap = top > 0 ? top : kEmHeight * 0.7;
        capHeights[face] = cap;
        return cap;
    }
};

CTextCache::CTextCache() : m_device(std::make_unique<Device>()) {}

CTextCache::~CTextCache() = default;

const StrokedText& CTextCache::Stroke(const std::string& face, const std::string& text)
{
    auto key = std::make_pair(face, text);
    auto it = m_texts.find(key);
    if (it != m_texts.end())
        return it->second;
    StrokedText stroked = m_device->Outline(face, text);
    // The face's cap height goes into every result, so callers can scale by it without a second
    // lookup. Map nodes do not move on insert, so earlier references stay valid.
    stroked.capHeight = m_device->CapHeight(face);
    return m_texts.emplace(std::move(key), std::move(stroked)).first->second;
}

void CTextCache::Clear()
{
    // Only cached strokes go; fonts and cap heights stay with the Device.
    m_texts.clear();
}

} // namespace dwg
