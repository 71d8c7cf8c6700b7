#pragma once

// A canvas without a device: it records every device operation it is asked
// for, with its arguments and the pen and brush in force, so that a test can
// check what an entity or a tool drew and asked for. The world operations of
// CCanvas are not overridden; they reach the recorder through the view map
// as they would reach a real device.
//
//     CRecordingCanvas canvas(1000, 1000);   // the page fills 1000 x 1000 pixels
//     entity.Draw(canvas);
//     EXPECT_EQ(canvas.CountOf("DrawPolygon"), 1);
//     const CRecordingCanvas::Call* call = canvas.LastOf("DrawPolygon");
//     EXPECT_EQ(call->Point(0), CLPoint(0, 999));
//     EXPECT_EQ(call->pen.style, 1);
//
// Arguments are recorded in call order. Device points go into ints as x, y;
// device rectangles as left, top, right, bottom; bools and ids as 0/1 and
// their value; colours as has-colour (0/1), red, green, blue. World
// coordinates, widths, angles and scales go into reals; world rectangles as
// min x, min y, max x, max y. Texts and face names go into text. Per
// operation:
//
//   MoveTo, LineTo, SetCaretPosDevice    ints: point
//   LineSegmentKeep, DrawLine,           ints: start, end
//     DrawLineSegment, DrawEllipsePoints,
//     ReservedDeviceOp
//   DrawRectangle, DrawEllipse,          ints: rectangle
//     FillRectangle, DrawEllipseNullPen,
//     InvertRectDevice, SetClipRectDevice,
//     TransformDeviceRect, BeginTextDevice
//   DrawCircle                           ints: centre, radius
//   DrawArc, DrawArcMove                 ints: rectangle, start, end
//   DrawPolyline, DrawPolygon            ints: every point
//   DrawTextDevice                       ints: x, y, box, count; text: the count characters
//   SetPen                               ints: colour, style; reals: world width
//   SetBrush                             ints: colour, fill style, exact
//   SetTextColor                         ints: colour
//   PushRotation                         reals: centre x, y, degrees, scale
//   InvertPoint                          reals: point
//   DrawFocusRect, BeginOffscreen        reals: world rectangle
//   InvalidateWorldRect                  reals: world rectangle, width; ints: erase, notify
//   EndOffscreen                         ints: halftone
//   CreateCaretDevice                    ints: width, height; reals: angle
//   SetFont                              ints: has face, point size, italic, bold; text: face
//   SelectFontDevice                     ints: rectangle; text: face
//   SelectFontHandle                     ints: font id (FontId)
//   TextExtentDevice                     ints: count; text
//   StringWidth                          text
//   Sleep, SetCursor, SetSystemCursor,   ints: the value
//     IsDeleteKey, IsDeleteKey2,
//     SetTextAlign, CharAspect,
//     ActivateToolTips, RemoveToolTip
//   AddToolTip                           ints: id; reals: world rectangle; text
//   everything else                      nothing
//
// A clone shares the recording and the device state (pen, brush, keys,
// capture, position) with the canvas it was cloned from, as a real clone
// shares the window; its view map is its own and reads as unset.

#include "canvas.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CRecordingCanvas : public CCanvas
{
public:
    struct PenState
    {
        bool hasColor = false;
        CVColor color;
        int style = 0;
        double width = 0.0;
        // The device width SetPen worked out (0 for no pen).
        int deviceWidth = 0;
        bool operator==(const PenState&) const = default;
    };
    struct BrushState
    {
        bool hasColor = false;
        CVColor color;
        int style = 0;
        bool exact = false;
        bool operator==(const BrushState&) const = default;
    };
    struct Call
    {
        std::string name;
        std::vector<int> ints;
        std::vector<double> reals;
        std::string text;
        // In force after the operation.
        PenState pen;
        BrushState brush;
        int transformDepth = 0;
        bool offscreen = false;

        // The device point at ints[2 * index].
        CLPoint Point(size_t index) const { return CLPoint(ints.at(2 * index), ints.at(2 * index + 1)); }
        // The device rectangle at ints[first].
        CLRect Rect(size_t first = 0) const
        {
            return CLRect(CLRange::FromLimits(ints.at(first), ints.at(first + 2)),
                          CLRange::FromLimits(ints.at(first + 1), ints.at(first + 3)));
        }
        // All ints read as points (DrawPolyline, DrawPolygon).
        std::vector<CLPoint> Points() const;
        // The world rectangle at reals[first].
        CDRect WorldRect(size_t first = 0) const
        {
            return CDRect(CDPoint(reals.at(first), reals.at(first + 1)),
                          CDPoint(reals.at(first + 2), reals.at(first + 3)));
        }
    };

    // The map is unset: give it a device size and a view before drawing.
    CRecordingCanvas();
    // The whole page over [0, width) x [0, height).
    CRecordingCanvas(LONG width, LONG height);
    CRecordingCanvas(const CRecordingCanvas&) = default;

    // The recording.
    const std::vector<Call>& Calls() const { return m_device->calls; }
    int CountOf(const std::string& name) const;
    std::vector<Call> CallsOf(const std::string& name) const;
    // The last call of that name, or null.
    const Call* LastOf(const std::string& name) const;
    // The names in order, leaving out the queries (Has..., Is..., Get...,
    // PenWidth, FontHeightDevice, TextExtentDevice, TransformDeviceRect,
    // CharAspect, StringWidth)
    // so that a sequence of drawing calls reads plainly.
    std::vector<std::string> Names() const;
    void Clear() { m_device->calls.clear(); }

    // Device state.
    const PenState& CurrentPen() const { return m_device->pen; }
    const BrushState& CurrentBrush() const { return m_device->brush; }
    CVColor TextColor() const { return m_device->textColor; }
    // Where MoveTo, LineTo and the other pen-moving operations left the pen.
    CLPoint Position() const { return m_device->position; }
    int TransformDepth() const { return m_device->transformDepth; }
    bool IsOffscreen() const override { return m_device->offscreen; }
    // Unset until SetClipRectDevice; the empty rectangle after a removal.
    CLRect ClipRect() const { return m_device->clip; }
    int Cursor() const { return m_device->cursor; }
    bool CaretVisible() const { return m_device->caretVisible; }
    CLPoint CaretPos() const { return m_device->caretPos; }
    int CurrentFontId() const { return m_device->font; }
    int ToolTipCount() const { return static_cast<int>(m_device->toolTips.size()); }
    bool ToolTipsActive() const { return m_device->toolTipsActive; }

    // What the device answers.
    void SetKeys(bool control, bool shift, bool alt)
    {
        m_device->control = control;
        m_device->shift = shift;
        m_device->alt = alt;
    }
    void SetCaptured(bool captured) { m_device->captured = captured; }
    // The result of every drawing operation (true at first).
    void SetDrawResult(bool result) { m_device->drawResult = result; }
    void SetMaxDeviceCoordinate(int max) { m_device->maxCoordinate = max; }
    // Text measures: each character is charWidth wide and the font height
    // high (16 and 8 at first; SelectFontDevice sets the height too).
    void SetTextMetrics(int charWidth, int fontHeight)
    {
        m_device->charWidth = charWidth;
        m_device->fontHeight = fontHeight;
    }
    void SetCharAspectResult(double aspect) { m_device->charAspect = aspect; }
    // The aspect of one character; the others keep SetCharAspectResult's.
    void SetCharAspect(char character, double aspect)
    {
        m_device->charAspects[static_cast<unsigned char>(character)] = aspect;
    }
    // The colour GetBackgroundColor reports (white at first).
    void SetDeviceBackground(const CVColor& color) { m_device->background = color; }
    // Raised on the canvas itself: no operation changes it.
    void SetStateFlag(bool flag) { m_stateFlag = flag; }

    // Font handles made by SetFont and SelectFontDevice are numbered from 2;
    // 1 is the device's own font.
    static int FontId(HFONT font) { return static_cast<int>(reinterpret_cast<uintptr_t>(font)); }
    static HFONT FontHandle(int id) { return reinterpret_cast<HFONT>(static_cast<uintptr_t>(id)); }

    // The world forms stay reachable beside the device forms below.
    using CCanvas::DrawArc;
    using CCanvas::DrawArcMove;
    using CCanvas::DrawCircle;
    using CCanvas::DrawEllipse;
    using CCanvas::DrawEllipseNullPen;
    using CCanvas::DrawEllipsePoints;
    using CCanvas::DrawLine;
    using CCanvas::DrawLineSegment;
    using CCanvas::DrawPolygon;
    using CCanvas::DrawPolyline;
    using CCanvas::DrawRectangle;
    using CCanvas::FillRectangle;
    using CCanvas::LineTo;
    using CCanvas::MoveTo;

    std::unique_ptr<CCanvas> Clone() const override;
    int MaxDeviceCoordinate() override { return m_device->maxCoordinate; }
    double StringWidth(std::string text) const override;
    void PushRotation(const CDPoint& centre, const CAngle& angle, double scale) override;
    void PopTransform() override;
    CLRect TransformDeviceRect(const CLRect& rect) const override;
    void Sleep(DWORD milliseconds) override;
    bool HasCapture() const override;
    void SetCapture() override;
    bool ReleaseCapture() override;
    void SetCursor(int cursorId) override;
    void SetSystemCursor(int systemCursorId) override;
    bool DrawFocusRect(const CDRect& rect) override;
    bool IsControlDown() const override;
    bool IsShiftDown() const override;
    bool IsAltDown() const override;
    bool IsDeleteKey(int key) const override;
    bool IsDeleteKey2(int key) const override;
    void Beep() override;
    void SelectDefaultPenBrush() override;
    void RestorePenBrush() override;
    void BeginOffscreen(const CDRect& rect) override;
    void EndOffscreen(bool halftone) override;
    void InvalidateAll() override;
    void InvalidateWorldRect(const CDRect& rect, double width, bool erase, bool notify) override;
    void Update() override;
    CLPoint CreateCaretDevice(const CLPoint& size, double angle) override;
    void HideCaret() override;
    void ShowCaret() override;
    int GetTextAlign() const override;
    int SetTextAlign(int align) override;
    bool DrawTextDevice(LONG x, LONG y, const char* text, int count, const CLRect& box) override;
    void SelectFontHandle(HFONT font) override;
    void BeginTextDevice(const CLRect& box) override;
    void EndText() override;
    HFONT SetFont(const char* face, int pointSize, bool italic, bool bold) override;
    HFONT SelectFontDevice(const CLRect& rect, const char* face) override;
    void FontHeightDevice(int& height) const override;
    void TextExtentDevice(const char* text, int count, CLRect& extent) const override;
    double CharAspect(char character) override;
    void SetCaretPosDevice(const CLPoint& point) override;
    void DestroyCaret() override;
    bool MoveTo(const CLPoint& point, CLPoint* previous = nullptr) override;
    bool LineSegmentKeep(const CLPoint& start, const CLPoint& end, CLPoint* previous = nullptr) override;
    bool LineTo(const CLPoint& point) override;
    bool DrawLine(const CLPoint& start, const CLPoint& end) override;
    bool DrawLineSegment(const CLPoint& start, const CLPoint& end) override;
    bool DrawRectangle(const CLRect& rect) override;
    bool DrawCircle(const CLPoint& centre, int radius) override;
    bool DrawEllipsePoints(const CLPoint& corner1, const CLPoint& corner2) override;
    bool DrawEllipse(const CLRect& rect) override;
    bool DrawArc(const CLRect& rect, const CLPoint& start, const CLPoint& end) override;
    bool DrawArcMove(const CLRect& rect, const CLPoint& start, const CLPoint& end) override;
    void DrawPolyline(const std::vector<CLPoint>& points) override;
    bool DrawPolygon(const std::vector<CLPoint>& points) override;
    bool FillRectangle(const CLRect& rect) override;
    bool ReservedDeviceOp(const CLPoint& first, const CLPoint& second) override;
    bool DrawEllipseNullPen(const CLRect& rect) override;
    CVColor GetBackgroundColor() const override;
    CVColor SetTextColor(const CVColor& color) override;
    bool SetPen(const CVColor* color, int lineStyle, double width) override;
    bool SetBrush(const CVColor* color, int fillStyle, bool exact) override;
    int PenWidth() const override;
    void InvertPoint(const CDPoint& point) override;
    void InvertRectDevice(const CLRect& rect) override;
    void SetClipRectDevice(const CLRect& rect) override;
    void CreateToolTips() override;
    bool HasToolTips() const override;
    void AddToolTip(int id, const CDRect& rect, const char* text) override;
    void RemoveToolTip(int id) override;
    void DestroyToolTips() override;
    void RemoveAllToolTips() override;
    void ActivateToolTips(bool activate) override;

private:
    struct Device
    {
        std::vector<Call> calls;
        PenState pen;
        BrushState brush;
        PenState savedPen;
        BrushState savedBrush;
        CVColor textColor;
        CVColor background{255, 255, 255};
        CLPoint position{0, 0};
        CLRect clip;
        int transformDepth = 0;
        bool offscreen = false;
        bool control = false;
        bool shift = false;
        bool alt = false;
        bool captured = false;
        bool drawResult = true;
        int maxCoordinate = 0x3FFFFFFF;
        int cursor = 0;
        bool caretVisible = false;
        CLPoint caretPos;
        int textAlign = 0;
        int font = 1;
        int nextFont = 2;
        int charWidth = 8;
        int fontHeight = 16;
        double charAspect = 0.5;
        std::map<unsigned char, double> charAspects;
        std::vector<int> toolTips;
        bool toolTipsExist = false;
        bool toolTipsActive = false;
    };

    Call& Record(const char* name) const;
    static void Add(Call& call, const CLPoint& p);
    static void Add(Call& call, const CLRect& r);
    static void Add(Call& call, const CDRect& r);
    static void Add(Call& call, const CVColor* color);

    // Shared with clones: one device behind them all.
    std::shared_ptr<Device> m_device = std::make_shared<Device>();
};

// A device rectangle from its edges, as tests write them.
inline CLRect DeviceRect(LONG left, LONG top, LONG right, LONG bottom)
{
    return CLRect(CLRange::FromLimits(left, right), CLRange::FromLimits(top, bottom));
}

// Gives any canvas a device size and the whole page as its view.
bool ShowWholePage(CCanvas& canvas, LONG width = 1000, LONG height = 1000);
