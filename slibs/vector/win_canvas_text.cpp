// The Windows canvas: text, fonts and the caret.
//
// Text is never drawn with GDI text output: its outline is taken once in the
// measuring context, with a large font turned with the view, and then
// scaled into the box the text must fill and filled and stroked as a path.
// Text so stretches exactly to its frame, and turns with the view on
// devices without world transforms.

#include "win_canvas.h"

#include "win_canvas_p.h"

#include "standin.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

using win_canvas_detail::DeviceRect;
using win_canvas_detail::TruncToLong;

namespace win_canvas_detail
{

// The outline of one text in the measuring context.
struct CGlyphPathEntry
{
    std::vector<BYTE> types;
    std::vector<POINT> points;
    // The points scaled into the last few boxes, with the factors they were
    // made with (0 when none): one character drawn many times falls into
    // boxes a pixel wider or narrower by turns.
    struct Scaled
    {
        std::vector<POINT> points;
        // The same in the order of the path recorded from them (see
        // figureOrder), with the pixels kept for that path's shape.
        std::vector<POINT> figurePoints;
        StandInKeptFigures kept;
        double scaleX = 0.0;
        double scaleY = 0.0;
        // The points' box.
        LONG minX = 0, minY = 0, maxX = 0, maxY = 0;
    };
    std::array<Scaled, 4> scaled;
    size_t nextScaled = 0;
    // The text extent in the measuring context, grown by the outline.
    LONG extentX = 0;
    LONG extentY = 0;
    // The path that replaying the outline and closing its figure records,
    // as indices into the points with the types recorded: drawn in one call
    // where the context allows. Empty when the outline is always replayed.
    std::vector<size_t> figureOrder;
    std::vector<BYTE> figureTypes;
};

// An outline is only good for the font and the turn it was taken with:
// every field of the font is part of its key.
struct CGlyphPathKey
{
    std::string text;
    std::string face;
    LONG height = 0;
    LONG weight = 0;
    bool italic = false;
    int angle = 0;
    LONG width = 0;
    LONG escapement = 0;
    LONG orientation = 0;
    // Underline, strike-out, character set, output and clip precision,
    // quality, pitch and family.
    std::array<BYTE, 7> rest = {};

    bool operator<(const CGlyphPathKey& other) const
    {
        return std::tie(text, face, height, weight, italic, angle, width, escapement, orientation, rest) <
               std::tie(other.text, other.face, other.height, other.weight, other.italic, other.angle, other.width,
                        other.escapement, other.orientation, other.rest);
    }
};

// Every character of every face and turn would fit many times over; a
// canvas that draws more is served again after the cache starts afresh.
constexpr size_t kGlyphPathLimit = 1024;

// Outlines taken in a measuring context since the process began.
std::atomic<size_t> s_outlinesTaken{0};

// The kept outlines of single characters in the font and turn of the last
// one kept or found, by character: a text draws its characters in one font
// one after another. Emptied with the kept outlines.
struct CLastGlyphFont
{
    bool valid = false;
    LOGFONT font = {};
    int angle = 0;
    std::array<CGlyphPathEntry*, 256> entries = {};
};

// The outlines a canvas draws text with: one for all the canvases drawn on
// the user-interface thread, one of its own for each layer canvas.
struct CGlyphCache
{
    std::map<CGlyphPathKey, std::unique_ptr<CGlyphPathEntry>> paths;
    int lastTextAngle = 0;
    // The outline placed and turned, as replayed into the drawing path; it
    // grows to the largest outline drawn.
    std::vector<POINT> textPoints;
    // The same points in the order of the path recorded from them.
    std::vector<POINT> figurePoints;
    CLastGlyphFont lastFont;

    void Clear()
    {
        paths.clear();
        lastFont.valid = false;
        lastFont.entries.fill(nullptr);
    }
};

CGlyphCache s_sharedGlyphs;

} // namespace win_canvas_detail

using win_canvas_detail::CGlyphPathEntry;
using win_canvas_detail::CGlyphPathKey;
using win_canvas_detail::kGlyphPathLimit;
using win_canvas_detail::s_outlinesTaken;

namespace
{

bool SelectedFont(HDC hdc, LOGFONT& font)
{
    HGDIOBJ current = hdc != nullptr ? ::GetCurrentObject(hdc, OBJ_FONT) : nullptr;
    return current != nullptr && ::GetObject(current, sizeof font, &font) == static_cast<int>(sizeof font);
}

void CopyFace(LOGFONT& font, const char* face)
{
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
}

// The extent must hold every point: an outline may reach beyond its cell.
// At a quarter turn the outline's x runs along the text's height.
void GrowTextExtent(CGlyphPathEntry& entry, int angle)
{
    const bool upright = angle == 0 || angle == 180;
    const bool turned = angle == 90 || angle == 270;
    for (const POINT& p : entry.points)
    {
        const LONG ax = std::labs(p.x);
        const LONG ay = std::labs(p.y);
        if (upright)
        {
            entry.extentX = std::max(entry.extentX, ax);
            entry.extentY = std::max(entry.extentY, ay);
        }
        else if (turned)
        {
            entry.extentY = std::max(entry.extentY, ax);
            entry.extentX = std::max(entry.extentX, ay);
        }
    }
}

// Works out the path CWinCanvas::ReplayPath records from the outline's
// points in a context that is not in the advanced mode, followed by
// CloseFigure: a line or a run of curves continues the figure from the
// current position, a move only sets that position, and the marks that
// close figures are left out but the last one's. Left empty where the path
// would not start with a figure of the outline's own or the position would
// not end on the path's last point.
void MakeGlyphFigures(CGlyphPathEntry& entry)
{
    entry.figureOrder.clear();
    entry.figureTypes.clear();
    const BYTE* types = entry.types.data();
    const size_t count = entry.types.size();
    std::vector<size_t>& order = entry.figureOrder;
    std::vector<BYTE>& recorded = entry.figureTypes;
    size_t position = count;
    bool open = false;
    bool made = true;
    const auto figure = [&]()
    {
        if (open)
            return;
        if (position == count)
            made = false;
        order.push_back(position);
        recorded.push_back(PT_MOVETO);
        open = true;
    };
    for (size_t i = 0; i < count && made; ++i)
    {
        switch (types[i])
        {
            case PT_MOVETO:
                position = i;
                open = false;
                break;
            case PT_LINETO:
            case PT_LINETO | PT_CLOSEFIGURE:
                figure();
                order.push_back(i);
                recorded.push_back(PT_LINETO);
                position = i;
                break;
            case PT_BEZIERTO:
            case PT_BEZIERTO | PT_CLOSEFIGURE:
            {
                size_t end = i;
                while (end + 2 < count && (types[end] & ~PT_CLOSEFIGURE) == PT_BEZIERTO)
                    end += 3;
                if (end == i)
                {
                    i += 2;
                    break;
                }
                figure();
                for (size_t k = i; k < end; ++k)
                {
                    order.push_back(k);
                    recorded.push_back(PT_BEZIERTO);
                }
                position = end - 1;
                i = end - 1;
                break;
            }
            default:
                break;
        }
    }
    if (made && !order.empty() && order.back() == position)
    {
        recorded.back() |= PT_CLOSEFIGURE;
        return;
    }
    order.clear();
    recorded.clear();
}

// Takes the outline of the text anew; false when it has none.
bool TakeOutline(HDC measure, const std::string& text, int angle, CGlyphPathEntry& entry)
{
    if (measure == nullptr)
        return false;
    const int count = static_cast<int>(text.size());
    const int mode = ::SetBkMode(measure, TRANSPARENT);
    SIZE extent = {0, 0};
    const bool taken = ::BeginPath(measure) && ::TextOut(measure, 0, 0, text.data(), count) &&
                       ::EndPath(measure) && ::GetTextExtentPoint32(measure, text.data(), count, &extent);
    if (mode != 0)
        ::SetBkMode(measure, mode);
    if (!taken)
        return false;
    ++s_outlinesTaken;
    const int n = ::GetPath(measure, nullptr, nullptr, 0);
    if (n <= 0)
        return false;
    entry.points.assign(static_cast<size_t>(n), POINT{0, 0});
    entry.types.assign(static_cast<size_t>(n), 0);
    if (::GetPath(measure, entry.points.data(), entry.types.data(), n) != n)
        return false;
    for (CGlyphPathEntry::Scaled& scaled : entry.scaled)
        scaled = CGlyphPathEntry::Scaled();
    entry.nextScaled = 0;
    entry.extentX = extent.cx;
    entry.extentY = extent.cy;
    GrowTextExtent(entry, angle);
    MakeGlyphFigures(entry);
    return true;
}

} // namespace

namespace win_canvas_detail
{

void ClearGlyphPathCache()
{
    s_sharedGlyphs.Clear();
}

CGlyphCache* NewGlyphCache()
{
    return new CGlyphCache;
}

void DeleteGlyphCache(CGlyphCache* cache)
{
    delete cache;
}

GlyphPathCacheStatistics GlyphPathCacheState()
{
    return {s_sharedGlyphs.paths.size(), s_outlinesTaken.load(), kGlyphPathLimit};
}

} // namespace win_canvas_detail

// Fonts.

HFONT CWinCanvas::SetFont(const char* face, int pointSize, bool italic, bool bold)
{
    if (face == nullptr && pointSize == 0)
        return nullptr;
    LOGFONT font = {};
    if (!SelectedFont(m_measureDC, font))
        font = LOGFONT{};
    if (pointSize != 0)
    {
        font.lfHeight = ::MulDiv(pointSize, ::GetDeviceCaps(m_measureDC, LOGPIXELSY), 72);
        font.lfWidth = 0;
        font.lfOutPrecision |= 0x0B;
    }
    if (face != nullptr)
    {
        // The outlines taken stay: they are kept by face, weight and slant.
        CopyFace(font, face);
        font.lfItalic = italic ? 1 : 0;
        font.lfWeight = bold ? 900 : 400;
    }
    // Tenths of a degree: the text turns with the view.
    const LONG escapement = -10 * static_cast<LONG>(ViewAngle().Degrees());
    font.lfEscapement = escapement;
    font.lfOrientation = escapement;
    HFONT made = ::CreateFontIndirect(&font);
    if (made == nullptr)
        return nullptr;
    HGDIOBJ replaced = ::SelectObject(m_measureDC, made);
    if (replaced == nullptr)
        ::DeleteObject(made);
    return static_cast<HFONT>(replaced);
}

void CWinCanvas::BeginTextDevice(const CLRect& box)
{
    (void)box;
    m_savedFont = SetFont(nullptr, 400, false, false);
}

void CWinCanvas::EndText()
{
    if (m_savedFont == nullptr)
        return;
    SelectFontHandle(m_savedFont);
    m_savedFont = nullptr;
}

void CWinCanvas::SelectFontHandle(HFONT font)
{
    if (font == nullptr)
        return;
    // A font SelectFontDevice replaced goes back into the drawing context it
    // came from; into the measuring context it would leave the device font
    // selected (and never deleted) when the two contexts differ.
    HDC into = m_measureDC;
    if (!m_deviceFontsTaken.empty() && m_deviceFontsTaken.back() == font)
    {
        m_deviceFontsTaken.pop_back();
        into = m_hdc;
    }
    HGDIOBJ replaced = ::SelectObject(into, font);
    if (replaced != nullptr && replaced != font)
        ::DeleteObject(replaced);
}

HFONT CWinCanvas::SelectFontDevice(const CLRect& rect, const char* face)
{
    LOGFONT font = {};
    if (!SelectedFont(m_hdc, font))
        font = LOGFONT{};
    font.lfHeight = rect.Height();
    font.lfWidth = 0;
    CopyFace(font, face != nullptr ? face : "");
    font.lfWeight = FW_NORMAL;
    HFONT made = ::CreateFontIndirect(&font);
    if (made == nullptr)
        return nullptr;
    HGDIOBJ replaced = ::SelectObject(m_hdc, made);
    if (replaced == nullptr)
        ::DeleteObject(made);
    else
        m_deviceFontsTaken.push_back(static_cast<HFONT>(replaced));
    return static_cast<HFONT>(replaced);
}

void CWinCanvas::FontHeightDevice(int& height) const
{
    LOGFONT font = {};
    height = SelectedFont(m_hdc, font) ? font.lfHeight : 0;
}

int CWinCanvas::GetTextAlign() const
{
    return static_cast<int>(::GetTextAlign(m_hdc));
}

int CWinCanvas::SetTextAlign(int align)
{
    return static_cast<int>(::SetTextAlign(m_hdc, static_cast<UINT>(align)));
}

// Text.

bool CWinCanvas::DrawTextDevice(LONG x, LONG y, const char* text, int count, const CLRect& box)
{
    const int angle = static_cast<int>(ViewAngle().Degrees());
    win_canvas_detail::CGlyphCache& glyphs =
        m_glyphCache != nullptr ? *m_glyphCache : win_canvas_detail::s_sharedGlyphs;
    if (angle != glyphs.lastTextAngle && !glyphs.paths.empty())
        glyphs.Clear();
    glyphs.lastTextAngle = angle;
    if (text == nullptr || count <= 0)
        return false;

    LOGFONT font = {};
    SelectedFont(m_measureDC, font);
    const size_t length = ::strnlen(text, static_cast<size_t>(count));
    const auto character = static_cast<unsigned char>(text[0]);
    win_canvas_detail::CLastGlyphFont& last = glyphs.lastFont;
    const bool lastFont =
        last.valid && last.angle == angle && std::memcmp(&last.font, &font, sizeof font) == 0;
    CGlyphPathEntry* entry = length == 1 && lastFont ? last.entries[character] : nullptr;

    // A single character is outlined once; longer strings are outlined on
    // every call and not kept, as the text entity draws them rarely.
    CGlyphPathEntry fresh;
    if (entry == nullptr)
    {
        CGlyphPathKey key;
        key.text.assign(text, length);
        key.face = font.lfFaceName;
        key.height = font.lfHeight;
        key.weight = font.lfWeight;
        key.italic = font.lfItalic != 0;
        key.angle = angle;
        key.width = font.lfWidth;
        key.escapement = font.lfEscapement;
        key.orientation = font.lfOrientation;
        key.rest = {font.lfUnderline,    font.lfStrikeOut,    font.lfCharSet,       font.lfOutPrecision,
                    font.lfClipPrecision, font.lfQuality, font.lfPitchAndFamily};
        if (length == 1)
        {
            const auto found = glyphs.paths.find(key);
            if (found != glyphs.paths.end())
                entry = found->second.get();
        }
        if (entry == nullptr)
        {
            if (!TakeOutline(m_measureDC, key.text, angle, fresh))
                return false;
            entry = &fresh;
            if (length == 1)
            {
                if (glyphs.paths.size() >= kGlyphPathLimit)
                    glyphs.Clear();
                auto kept = std::make_unique<CGlyphPathEntry>(std::move(fresh));
                entry = kept.get();
                glyphs.paths.emplace(std::move(key), std::move(kept));
            }
        }
        if (length == 1)
        {
            if (!last.valid || last.angle != angle || std::memcmp(&last.font, &font, sizeof font) != 0)
            {
                last.valid = true;
                last.font = font;
                last.angle = angle;
                last.entries.fill(nullptr);
            }
            last.entries[character] = entry;
        }
    }

    switch (angle)
    {
        case 0:
            y = TruncToLong(static_cast<double>(y) - box.Height());
            break;
        case 90:
            x = TruncToLong(static_cast<double>(x) + box.Width());
            break;
        case 180:
            y = TruncToLong(static_cast<double>(y) + box.Height());
            break;
        case 270:
            x = TruncToLong(static_cast<double>(x) - box.Width());
            break;
        default:
            break;
    }

    const bool turned = angle % 180 != 0;
    const LONG alongX = turned ? entry->extentY : entry->extentX;
    const LONG alongY = turned ? entry->extentX : entry->extentY;
    if (alongX <= 0 || alongY <= 0)
        return false;
    const double sx = static_cast<double>(box.Width()) / alongX;
    const double sy = static_cast<double>(box.Height()) / alongY;

    const size_t n = entry->points.size();
    CGlyphPathEntry::Scaled* scaled = nullptr;
    for (CGlyphPathEntry::Scaled& made : entry->scaled)
        if (made.scaleX == sx && made.scaleY == sy && made.points.size() == n)
            scaled = &made;
    if (scaled == nullptr)
    {
        CGlyphPathEntry::Scaled& making = entry->scaled[entry->nextScaled];
        entry->nextScaled = (entry->nextScaled + 1) % entry->scaled.size();
        making.points.resize(n);
        making.minX = making.minY = making.maxX = making.maxY = 0;
        for (size_t i = 0; i < n; ++i)
        {
            making.points[i].x = TruncToLong(entry->points[i].x * sx + 0.5);
            making.points[i].y = TruncToLong(entry->points[i].y * sy + 0.5);
            making.minX = std::min(making.minX, making.points[i].x);
            making.minY = std::min(making.minY, making.points[i].y);
            making.maxX = std::max(making.maxX, making.points[i].x);
            making.maxY = std::max(making.maxY, making.points[i].y);
        }
        making.figurePoints.resize(entry->figureOrder.size());
        for (size_t i = 0; i < entry->figureOrder.size(); ++i)
            making.figurePoints[i] = making.points[entry->figureOrder[i]];
        making.kept = StandInKeptFigures();
        making.scaleX = sx;
        making.scaleY = sy;
        scaled = &making;
    }
    // In whole numbers: the sum of two of them is exact, and is cut to the
    // range as the conversion from a double would cut it.
    constexpr int64_t lowest = std::numeric_limits<LONG>::min();
    constexpr int64_t highest = std::numeric_limits<LONG>::max();
    // No sum leaves the range: nothing to cut, and the outline keeps its
    // shape wherever it is placed.
    const bool inRange = int64_t{x} + scaled->minX >= lowest && int64_t{x} + scaled->maxX <= highest &&
                         int64_t{y} + scaled->minY >= lowest && int64_t{y} + scaled->maxY <= highest;
    const bool transformed = m_graphicsMode != GM_ADVANCED && !m_transformStack.empty();
    // The points placed and turned into `into`, which grows to the largest
    // outline drawn.
    const auto placeAll = [&](const std::vector<POINT>& from, std::vector<POINT>& into)
    {
        const size_t count = from.size();
        if (into.size() < count)
            into.resize(count);
        POINT* placed = into.data();
        if (inRange)
        {
            for (size_t i = 0; i < count; ++i)
            {
                placed[i].x = from[i].x + x;
                placed[i].y = from[i].y + y;
            }
        }
        else
        {
            for (size_t i = 0; i < count; ++i)
            {
                placed[i].x = static_cast<LONG>(std::clamp<int64_t>(int64_t{from[i].x} + x, lowest, highest));
                placed[i].y = static_cast<LONG>(std::clamp<int64_t>(int64_t{from[i].y} + y, lowest, highest));
            }
        }
        if (transformed)
            TransformPoints(placed, static_cast<int>(count), m_transformStack.back());
    };

    if (m_graphicsMode != GM_ADVANCED && !scaled->figurePoints.empty())
    {
        const int count = static_cast<int>(scaled->figurePoints.size());
        const BYTE* types = entry->figureTypes.data();
        // Placed by the context, which finds the pixels kept for the shape
        // from its first point. A turned outline is rounded anew wherever
        // it is placed, and one cut at the range is no longer its shape.
        if (inRange && !transformed)
        {
            if (StandInStrokeAndFillFigures(m_hdc, scaled->figurePoints.data(), types, count, POINT{x, y},
                                            &scaled->kept))
                return true;
        }
        else
        {
            placeAll(scaled->figurePoints, glyphs.figurePoints);
            if (StandInStrokeAndFillFigures(m_hdc, glyphs.figurePoints.data(), types, count, POINT{0, 0}))
                return true;
        }
    }
    placeAll(scaled->points, glyphs.textPoints);
    const int points = static_cast<int>(n);
    ::BeginPath(m_hdc);
    ReplayPath(glyphs.textPoints.data(), entry->types.data(), points);
    ::CloseFigure(m_hdc);
    ::EndPath(m_hdc);
    return ::StrokeAndFillPath(m_hdc) != FALSE;
}

double CWinCanvas::StringWidth(std::string text) const
{
    (void)text;
    return 0.0;
}

namespace
{
// The extent failed: say whether for want of a font.
[[noreturn]] void ThrowExtentFailure(HDC hdc)
{
    if (hdc == nullptr || ::GetCurrentObject(hdc, OBJ_FONT) == nullptr)
        throw CWinCanvas::CNoFontException();
    throw std::exception();
}
} // namespace

void CWinCanvas::TextExtentDevice(const char* text, int count, CLRect& extent) const
{
    SIZE size = {0, 0};
    if (!::GetTextExtentPoint32(m_hdc, text, count, &size))
        ThrowExtentFailure(m_hdc);
    const int angle = static_cast<int>(ViewAngle().Degrees());
    if (angle == 90 || angle == 270)
        extent = DeviceRect(0, 0, size.cy, size.cx);
    else
        extent = DeviceRect(0, 0, size.cx, size.cy);
}

double CWinCanvas::CharAspect(char character)
{
    LOGFONT font = {};
    if (!SelectedFont(m_hdc, font))
        ThrowExtentFailure(m_hdc);
    const bool sized = font.lfHeight != 72;
    if (sized)
    {
        font.lfHeight = 72;
        font.lfWidth = 0;
    }
    // Laying out a text measures each of its characters: an aspect measured
    // in device units is kept by the font measured and the character.
    // One for every canvas, whichever thread draws.
    static std::mutex aspectsLock;
    static std::unordered_map<std::string, double> aspects;
    // The aspects kept for the last font looked up, by character, ahead of
    // the map: a text measures its characters in one font one after another.
    struct CLastFont
    {
        LOGFONT font = {};
        std::array<double, 256> aspect = {};
        std::array<bool, 256> known = {};
    };
    static CLastFont lastFont;
    const auto index = static_cast<unsigned char>(character);
    const auto remember = [&](double aspect)
    {
        if (std::memcmp(&lastFont.font, &font, sizeof font) != 0)
        {
            lastFont.font = font;
            lastFont.known.fill(false);
        }
        lastFont.aspect[index] = aspect;
        lastFont.known[index] = true;
    };
    std::string key;
    const bool keep = ::GetMapMode(m_hdc) == MM_TEXT && ::GetGraphicsMode(m_hdc) == GM_COMPATIBLE;
    if (keep)
    {
        const std::lock_guard<std::mutex> lock(aspectsLock);
        if (lastFont.known[index] && std::memcmp(&lastFont.font, &font, sizeof font) == 0)
            return lastFont.aspect[index];
        key.assign(reinterpret_cast<const char*>(&font), sizeof font);
        key.push_back(character);
        const auto found = aspects.find(key);
        if (found != aspects.end())
        {
            remember(found->second);
            return found->second;
        }
    }
    HFONT copy = nullptr;
    HGDIOBJ previous = nullptr;
    if (sized)
    {
        copy = ::CreateFontIndirect(&font);
        if (copy != nullptr)
            previous = ::SelectObject(m_hdc, copy);
    }
    SIZE size = {0, 0};
    const bool measured = ::GetTextExtentPoint32(m_hdc, &character, 1, &size) != FALSE;
    if (previous != nullptr)
        ::SelectObject(m_hdc, previous);
    if (copy != nullptr)
        ::DeleteObject(copy);
    if (!measured)
        ThrowExtentFailure(m_hdc);
    const double aspect = size.cy != 0 ? static_cast<double>(size.cx) / size.cy : 0.0;
    // A font made for the measure that could not be made or selected leaves
    // the measure to the font selected: not kept.
    if (keep && (!sized || previous != nullptr))
    {
        const std::lock_guard<std::mutex> lock(aspectsLock);
        if (aspects.size() >= 4096)
        {
            aspects.clear();
            lastFont.known.fill(false);
        }
        const auto made = aspects.emplace(std::move(key), aspect);
        remember(made.first->second);
    }
    return aspect;
}

// The caret.

CLPoint CWinCanvas::CreateCaretDevice(const CLPoint& size, double angle)
{
    if (SpoilLayer())
        return size;
    LONG width = size.X();
    LONG height = size.Y();
    if (width == 0 && height == 0)
    {
        width = 2;
        // Without a font the caret takes the smallest height below.
        try
        {
            CLRect letter;
            TextExtentDevice("A", 1, letter);
            height = letter.Height();
        }
        catch (const std::exception&)
        {
            height = 0;
        }
    }
    if (width < 1)
        width = 2;
    if (height < 1)
        height = 2;
    const int quarter = static_cast<int>(std::fabs(angle));
    if (quarter == 90 || quarter == 270)
        std::swap(width, height);
    ::CreateCaret(m_hwnd, nullptr, width, height);
    return CLPoint(std::labs(width), std::labs(height));
}

void CWinCanvas::SetCaretPosDevice(const CLPoint& point)
{
    if (SpoilLayer())
        return;
    ::SetCaretPos(point.X(), point.Y());
}

void CWinCanvas::HideCaret()
{
    if (SpoilLayer())
        return;
    ::HideCaret(m_hwnd);
}

void CWinCanvas::ShowCaret()
{
    if (SpoilLayer())
        return;
    ::ShowCaret(m_hwnd);
}

void CWinCanvas::DestroyCaret()
{
    if (SpoilLayer())
        return;
    ::DestroyCaret();
}
