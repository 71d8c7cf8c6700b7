// Text objects: kernel TrueType text built item by item, or one plain text
// record; the default output and the one of cdl mode differ in the text's
// height, its width and spacing items and its length item.

#include "dwf_driver_p.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dwf
{

namespace
{

// Font rotation counts 65536 steps to a full turn, so a rotation value times this gives degrees;
// 16384, for example, gives 90.
constexpr double kTurnDegrees = 360.0 / 65536.0;
// A font rotation equal to this is drawn at angle 0 instead of being converted.
constexpr int kNoRotation = 65535;

enum TruetypeItem
{
    kWeightItem = 4,
    kItalicItem = 5,
    kTextItem = 9,
    kWidthItem = 10,
    kSpacingItem = 11,
    kLengthItem = 12,
};

// NaN fails v == v and becomes 0. Other values are clamped to the int32 range before truncation,
// so 3e9 gives INT32_MAX and -3e9 gives INT32_MIN.
int32_t Clamp32(double v)
{
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// During the pre-scan this grows the drawing extents by the text's corners, without drawing
// anything.
void GrowByText(CDwfDriverState& state, const WT_Text& text, const WT_Font& font, bool limitCorner)
{
    const WT_Logical_Point* b = text.bounds();
    int64_t x0, y0, x1, y1;
    // With a bounds box, points 0 and 2 are taken as opposite corners. Without one, the box is
    // estimated from the position, the font height, and width_scale times the character count.
    if (b)
    {
        x0 = state.MapX(b[0].m_x);
        y0 = state.MapY(b[0].m_y);
        x1 = state.MapX(b[2].m_x);
        y1 = state.MapY(b[2].m_y);
    }
    else
    {
        int32_t w = state.MapLength(double(font.width_scale()) * text.string().length());
        x0 = state.MapX(text.position().m_x);
        y0 = state.MapY(text.position().m_y);
        x1 = state.MapX(Clamp32(double(text.position().m_x) + w));
        y1 = state.MapY(Clamp32(double(text.position().m_y) + font.height()));
    }
    // Only the far corner is capped at INT32_MAX; the near corner passes as mapped.
    if (limitCorner)
    {
        x1 = std::min<int64_t>(x1, INT32_MAX);
        y1 = std::min<int64_t>(y1, INT32_MAX);
    }
    state.GrowExtents(x0, y0);
    state.GrowExtents(x1, y1);
}

WT_Result EmitPlainText(CDwfDriverState& state, const WT_Text& text, const WT_Rendition& rendition, bool cdl)
{
    const WT_String& string = text.string();
    const WT_Font& font = rendition.font();
    DwfTextRecord record{};
    int length = string.length();
    if (string.is_ascii())
    {
        // In cdl mode an ASCII string of 256 or more characters is not cut here. Nothing is
        // copied, and the length check below drops the text.
        if (!cdl && length >= 256)
        {
            // The old cut: 255 characters kept, 254 announced.
            std::memcpy(record.text, string.ascii(), 255);
            length = 254;
        }
        else if (length <= 255)
            std::memcpy(record.text, string.ascii(), size_t(length));
    }
    else if (length <= 255)
    {
        // In the code page the kernel reads the record in; '?' for what it lacks.
        length = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const char16_t*>(string.unicode()), length,
                                     record.text, 255, nullptr, nullptr);
        // A failed conversion returns 0, which leaves an empty string. Otherwise the terminator
        // goes after the converted bytes, and it fits because at most 255 bytes are written.
        record.text[std::max(length, 0)] = '\0';
    }
    // Only strings still longer than 255 characters reach this. They are skipped without an error,
    // so drawing goes on.
    if (length > 255)
        return WT_Result_Success;
    // A NUL inside the characters would end them there for the kernel.
    record.length = int32_t(std::min(size_t(std::max(length, 0)), std::strlen(record.text)));
    state.MapPointD(text.position().m_x, text.position().m_y, record.x, record.y);
    record.scale = 1.0;
    // Starts from the state's current attributes and overrides only color and weight.
    record.attributes = state.m_current;
    record.attributes.color = rendition.color().index();
    record.attributes.weight = state.Weight(rendition);

    if (const WT_Logical_Point* b = text.bounds())
    {
        // The box's sides, mapped as the position is, and sent as lengths:
        // a box that runs left or down is no negative text.
        double dx = state.MapLengthD(double(b[2].m_x) - b[0].m_x);
        double dy = state.MapLengthD(double(b[2].m_y) - b[0].m_y);
        // The box's diagonal picks the quadrant. For example, dx 10 and dy -4 give width 4, height
        // 10 and angle 270, while dx -10 and dy -4 give width 10, height 4 and angle 180.
        if (dx > 0 && dy < 0)
        {
            record.width = -dy;
            record.height = dx;
            record.angle = 270;
        }
        else if (dx >= 0)
        {
            record.width = dx;
            record.height = std::fabs(dy);
        }
        else if (dy > 0)
        {
            record.width = dy;
            record.height = -dx;
            record.angle = 90;
        }
        else if (dy < 0)
        {
            record.width = -dx;
            record.height = -dy;
            record.angle = 180;
        }
        else
        {
            // A box that runs left with no height leaves both height and angle at zero.
            record.width = -dx;
        }
    }
    else
    {
        // Without a box, the width is estimated per character: 5 characters at height 10 give 30
        // when bold (factor 0.6) or 20 otherwise (factor 0.4).
        record.angle = font.rotation() == kNoRotation ? 0.0 : font.rotation() * kTurnDegrees;
        record.height = font.height() / state.m_divisor;
        record.width = record.length * record.height * (font.bold() ? 0.6 : 0.4);
    }
    // The kernel's status is kept in the state, and a refusal returns kStopAfterRefusal instead of
    // success.
    state.m_status = DuiInsertTextD(state.m_image, &record);
    return state.m_status == FF_OK ? WT_Result_Success : kStopAfterRefusal;
}

WT_Result EmitTruetypeText(CDwfDriverState& state, const WT_Text& text, const WT_Rendition& rendition,
                           bool cdl)
{
    const WT_Font& font = rendition.font();
    int32_t px = 0, py = 0;
    state.MapPoint(text.position().m_x, text.position().m_y, px, py);
    double point[2] = {double(px), double(py)};
    DwfAttributes attributes = state.m_current;
    attributes.color = rendition.color().index();

    std::string face;
    if (const char* ascii = font.font_name().ascii())
        face = ascii;
    // Default mode enlarges the height by 1.11 and later divides the width and spacing items by
    // the same factor. Cdl mode instead asks the display for the font's height and sends width and
    // spacing unscaled.
    double height = font.height() / state.m_divisor;
    height = cdl ? GetDisplayFontHeight(face.c_str(), font.pitch_and_family(), font.charset(), height)
                 : height * 1.11;
    // Width scale and spacing are in 1024ths, so 1024 becomes 1.0. The spacing item sends spacing
    // minus 1, which is zero for normal spacing.
    double widthFactor = font.width_scale() / 1024.0;
    double spacing = font.spacing() / 1024.0;

    double angle = 0;
    double box[4] = {};
    double length = 0;
    if (const WT_Logical_Point* b = text.bounds())
    {
        // The angle is that of the baseline from point 0 to point 1, folded from atan2's range of
        // -180 to 180 into 0 to 360.
        angle = std::atan2(double(b[1].m_y) - b[0].m_y, double(b[1].m_x) - b[0].m_x) * 180.0 / M_PI;
        if (angle < 0)
            angle += 360;
        // The box is the axis-aligned hull of all four mapped corners, seeded from the first
        // corner.
        box[0] = box[2] = state.MapX(b[0].m_x);
        box[1] = box[3] = state.MapY(b[0].m_y);
        for (int i = 1; i < 4; ++i)
        {
            double x = state.MapX(b[i].m_x), y = state.MapY(b[i].m_y);
            box[0] = std::min(box[0], x);
            box[2] = std::max(box[2], x);
            box[1] = std::min(box[1], y);
            box[3] = std::max(box[3], y);
        }
        // The baseline's mapped length, sent as the length item only in cdl mode.
        length =
            state.MapLength(Clamp32(std::hypot(double(b[1].m_x) - b[0].m_x, double(b[1].m_y) - b[0].m_y)));
    }
    else
    {
        angle = font.rotation() == kNoRotation ? 0.0 : font.rotation() * kTurnDegrees;
        // Without bounds, the run along the baseline is estimated as half the height per
        // character, scaled by spacing. The box around the start and end is then padded by half
        // the height in x and the full height in y.
        double along =
            state.MapLength(Clamp32(double(text.string().length()) * font.height() * spacing * 0.5));
        double radians = angle * M_PI / 180.0;
        double ex = point[0] + along * std::cos(radians);
        double ey = point[1] + along * std::sin(radians);
        double padX = state.MapLength(Clamp32(font.height() * 0.5));
        double padY = state.MapLength(font.height());
        box[0] = std::min(point[0], ex) - padX;
        box[2] = std::max(point[0], ex) + padX;
        box[1] = std::min(point[1], ey) - padY;
        box[3] = std::max(point[1], ey) + padY;
    }

    DuiWord handle =
        DuiStartTruetypeText(state.m_image, point, float(angle), face.c_str(), height, box, &attributes);
    // Each item call returns the handle to use next. A zero from the start call or any of these
    // four calls ends the text as success without inserting it.
    if (handle != 0)
        handle = DuiAddTruetypeTextItem(state.m_image, handle, kWeightItem, font.bold() ? 7 : 4, 0, 0, 0);
    if (handle != 0)
        handle = DuiAddTruetypeTextItem(state.m_image, handle, kItalicItem, font.italic() ? 1 : 0, 0, 0, 0);
    if (handle != 0)
        handle = DuiAddTruetypeTextItem(state.m_image, handle, kWidthItem, 0, 0,
                                        cdl ? widthFactor : widthFactor / 1.11, 0);
    if (handle != 0)
        handle = DuiAddTruetypeTextItem(state.m_image, handle, kSpacingItem, 0, 0,
                                        cdl ? spacing - 1.0 : (spacing - 1.0) / 1.11, 0);
    if (handle == 0)
        return WT_Result_Success;
    // The length item receives the address of the local length, so the kernel must read it before
    // this function returns.
    if (cdl)
        handle = DuiAddTruetypeTextItem(state.m_image, handle, kLengthItem, 1, 0, 0, DuiWord(&length));
    // The UTF-16 characters are copied and zero-terminated, and the item gets the count without
    // the terminator.
    std::vector<WT_Unsigned_Integer16> characters(text.string().unicode(),
                                                  text.string().unicode() + text.string().length());
    characters.push_back(0);
    DuiAddTruetypeTextItem(state.m_image, handle, kTextItem, 0, text.string().length(), 0,
                           DuiWord(characters.data()));
    // The text is inserted and then freed with the same handle, which is not used after the free.
    DuiInsertTruetypeText(state.m_image, handle);
    DuiFreeTruetypeText(state.m_image, handle);
    return WT_Result_Success;
}

WT_Result EmitText(CDwfDriverState& state, const WT_Text& text, const WT_Rendition& rendition, bool cdl)
{
    // Text without fill neither draws nor grows the extents.
    if (!rendition.fill())
        return WT_Result_Success;
    // The pre-scan only measures, and the corner cap applies outside cdl mode. Empty strings are
    // still measured here, because the length check comes after this.
    if (state.m_preScan)
    {
        GrowByText(state, text, rendition.font(), !cdl);
        return WT_Result_Success;
    }
    if (text.string().length() < 1)
        return WT_Result_Success;
    return state.m_useTrueType ? EmitTruetypeText(state, text, rendition, cdl)
                               : EmitPlainText(state, text, rendition, cdl);
}

} // namespace

WT_Result OnText(WT_Text& text, WT_File& file)
{
    CDwfDriverState& state = StateOf(file);
    // The mode comes from the driver state attached to the file, and the rendition comes from the
    // file.
    return EmitText(state, text, file.rendition(), state.m_cdl);
}

double GetDisplayFontHeight(const char* face, int pitchAndFamily, int charSet, double height)
{
    // Without a display device context, the requested height is returned unchanged.
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!display)
        return height;
    LOGFONTA font{};
    font.lfHeight = Clamp32(height);
    font.lfCharSet = BYTE(charSet);
    font.lfPitchAndFamily = BYTE(pitchAndFamily);
    // The LOGFONTA is zeroed first, so copying at most 31 characters leaves the face name
    // terminated.
    std::strncpy(font.lfFaceName, face ? face : "", 31);
    double result = height;
    if (HFONT made = CreateFontIndirectA(&font))
    {
        HGDIOBJ old = SelectObject(display, made);
        TEXTMETRICA metrics{};
        // Metrics are used only within 0.6 to 1.5 times the request. For height 20, a tmHeight of
        // 12 to 30 is accepted, and 20 plus an internal leading of 3 gives 23; otherwise the
        // request is returned.
        if (GetTextMetricsA(display, &metrics) && metrics.tmHeight >= 0.6 * height &&
            metrics.tmHeight <= 1.5 * height)
            result = metrics.tmHeight + metrics.tmInternalLeading;
        // The old font is selected back before the created one is deleted, so the font is no
        // longer in the context when it is deleted.
        SelectObject(display, old);
        DeleteObject(made);
    }
    DeleteDC(display);
    return result;
}

} // namespace dwf
