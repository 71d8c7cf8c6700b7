/*
 * Provides a canvas that draws nothing and records every call instead. Each call appends a Call to
 * the shared m_device record, holding its arguments as ints, reals and text, plus the pen, brush,
 * transform depth and offscreen flag in force at that moment. Calls that change state update
 * m_device, usually before recording, so the snapshot shows the new state. Queries answer from
 * values set in m_device, such as drawResult, fontHeight, charWidth and the modifier keys. Tests
 * read the record back with CountOf, CallsOf, LastOf and Names.
 */
#include "recording_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
bool IsQuery(const std::string& name)
{
    // Queries are left out of Names so that a test can compare the order of drawing calls whatever
    // the code under test asks in between. The prefix check catches names such as HasCapture and
    // IsShiftDown.
    static const char* const kQueries[] = {"PenWidth",           "FontHeightDevice",   "TextExtentDevice",
                                           "CharAspect",         "StringWidth",        "GetTextAlign",
                                           "GetBackgroundColor", "TransformDeviceRect"};
    for (const char* query : kQueries)
        if (name == query)
            return true;
    return name.rfind("Has", 0) == 0 || name.rfind("Is", 0) == 0;
}
} // namespace

std::vector<CLPoint> CRecordingCanvas::Call::Points() const
{
    std::vector<CLPoint> points;
    // The ints are read as x, y pairs and an odd last int is dropped: DrawCircle's {x, y, radius}
    // gives one point, and a rectangle gives its two corners.
    for (size_t i = 0; i + 1 < ints.size(); i += 2)
        points.emplace_back(ints[i], ints[i + 1]);
    return points;
}

CRecordingCanvas::CRecordingCanvas() = default;

CRecordingCanvas::CRecordingCanvas(LONG width, LONG height)
{
    // The canvas gets a device size and a view of the unit rectangle before any test call.
    ShowWholePage(*this, width, height);
}

int CRecordingCanvas::CountOf(const std::string& name) const
{
    return static_cast<int>(std::count_if(m_device->calls.begin(), m_device->calls.end(),
                                          [&name](const Call& call) { return call.name == name; }));
}

std::vector<CRecordingCanvas::Call> CRecordingCanvas::CallsOf(const std::string& name) const
{
    std::vector<Call> calls;
    for (const Call& call : m_device->calls)
        if (call.name == name)
            calls.push_back(call);
    return calls;
}

const CRecordingCanvas::Call* CRecordingCanvas::LastOf(const std::string& name) const
{
    // The search runs from the end, so the latest call of that name is returned; the pointer
    // points into the vector and is good until the next call is recorded.
    for (auto it = m_device->calls.rbegin(); it != m_device->calls.rend(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}

std::vector<std::string> CRecordingCanvas::Names() const
{
    std::vector<std::string> names;
    for (const Call& call : m_device->calls)
        if (!IsQuery(call.name))
            names.push_back(call.name);
    return names;
}

// The record lives behind m_device, so const queries can record too. The returned reference points
// into a vector, so callers fill it in before anything else is recorded.
CRecordingCanvas::Call& CRecordingCanvas::Record(const char* name) const
{
    Call call;
    call.name = name;
    call.pen = m_device->pen;
    call.brush = m_device->brush;
    call.transformDepth = m_device->transformDepth;
    call.offscreen = m_device->offscreen;
    m_device->calls.push_back(std::move(call));
    return m_device->calls.back();
}

void CRecordingCanvas::Add(Call& call, const CLPoint& p)
{
    call.ints.push_back(p.X());
    call.ints.push_back(p.Y());
}

void CRecordingCanvas::Add(Call& call, const CLRect& r)
{
    call.ints.insert(call.ints.end(), {r.Left(), r.Top(), r.Right(), r.Bottom()});
}

void CRecordingCanvas::Add(Call& call, const CDRect& r)
{
    call.reals.insert(call.reals.end(), {r.MinX(), r.MinY(), r.MaxX(), r.MaxY()});
}

void CRecordingCanvas::Add(Call& call, const CVColor* color)
{
    // Every colour takes four ints, a present flag then red, green and blue, or four zeros for
    // none, so the ints after it keep their places: SetPen with no colour records {0, 0, 0, 0,
    // style}.
    if (color)
        call.ints.insert(call.ints.end(), {1, color->Red(), color->Green(), color->Blue()});
    else
        call.ints.insert(call.ints.end(), {0, 0, 0, 0});
}

std::unique_ptr<CCanvas> CRecordingCanvas::Clone() const
{
    // The call is recorded before the copy is made, and the copy is marked as having no map set.
    Record("Clone");
    auto clone = std::make_unique<CRecordingCanvas>(*this);
    clone->SetMapUnset(true);
    return clone;
}

double CRecordingCanvas::StringWidth(std::string text) const
{
    Record("StringWidth").text = std::move(text);
    return 0.0;
}

void CRecordingCanvas::PushRotation(const CDPoint& centre, const CAngle& angle, double scale)
{
    // The depth changes before recording, so PushRotation is recorded at its new depth;
    // PopTransform below never takes it under 0, and an unmatched pop is recorded at depth 0.
    ++m_device->transformDepth;
    Record("PushRotation").reals = {centre.X(), centre.Y(), angle.Degrees(), scale};
}

void CRecordingCanvas::PopTransform()
{
    if (m_device->transformDepth > 0)
        --m_device->transformDepth;
    Record("PopTransform");
}

CLRect CRecordingCanvas::TransformDeviceRect(const CLRect& rect) const
{
    Add(Record("TransformDeviceRect"), rect);
    return rect;
}

void CRecordingCanvas::Sleep(DWORD milliseconds)
{
    Record("Sleep").ints = {static_cast<int>(milliseconds)};
}

bool CRecordingCanvas::HasCapture() const
{
    Record("HasCapture");
    return m_device->captured;
}

void CRecordingCanvas::SetCapture()
{
    m_device->captured = true;
    Record("SetCapture");
}

bool CRecordingCanvas::ReleaseCapture()
{
    m_device->captured = false;
    Record("ReleaseCapture");
    return true;
}

void CRecordingCanvas::SetCursor(int cursorId)
{
    m_device->cursor = cursorId;
    Record("SetCursor").ints = {cursorId};
}

void CRecordingCanvas::SetSystemCursor(int systemCursorId)
{
    Record("SetSystemCursor").ints = {systemCursorId};
}

bool CRecordingCanvas::DrawFocusRect(const CDRect& rect)
{
    Add(Record("DrawFocusRect"), rect);
    return m_device->drawResult;
}

bool CRecordingCanvas::IsControlDown() const
{
    Record("IsControlDown");
    return m_device->control;
}

bool CRecordingCanvas::IsShiftDown() const
{
    Record("IsShiftDown");
    return m_device->shift;
}

bool CRecordingCanvas::IsAltDown() const
{
    Record("IsAltDown");
    return m_device->alt;
}

bool CRecordingCanvas::IsDeleteKey(int key) const
{
    Record("IsDeleteKey").ints = {key};
    return key == 46;
}

bool CRecordingCanvas::IsDeleteKey2(int key) const
{
    Record("IsDeleteKey2").ints = {key};
    return key == 99;
}

void CRecordingCanvas::Beep()
{
    Record("Beep");
}

void CRecordingCanvas::SelectDefaultPenBrush()
{
    // There is a single saved slot, so a second call before RestorePenBrush overwrites the pen and
    // brush that the first call saved.
    m_device->savedPen = m_device->pen;
    m_device->savedBrush = m_device->brush;
    m_device->pen = PenState{true, CVColor(0, 0, 0), 1, 0.0, 0};
    m_device->brush = BrushState{true, CVColor(127, 127, 127), 1, true};
    Record("SelectDefaultPenBrush");
}

void CRecordingCanvas::RestorePenBrush()
{
    m_device->pen = m_device->savedPen;
    m_device->brush = m_device->savedBrush;
    Record("RestorePenBrush");
}

void CRecordingCanvas::BeginOffscreen(const CDRect& rect)
{
    m_device->offscreen = true;
    Add(Record("BeginOffscreen"), rect);
}

void CRecordingCanvas::EndOffscreen(bool halftone)
{
    m_device->offscreen = false;
    // The bool is stored as 1 or 0.
    Record("EndOffscreen").ints = {halftone};
}

void CRecordingCanvas::InvalidateAll()
{
    Record("InvalidateAll");
}

void CRecordingCanvas::InvalidateWorldRect(const CDRect& rect, double width, bool erase, bool notify)
{
    Call& call = Record("InvalidateWorldRect");
    Add(call, rect);
    call.reals.push_back(width);
    // The rectangle goes into reals as min x, min y, max x, max y with the width after it; the two
    // flags go into ints as 1 or 0.
    call.ints = {erase, notify};
}

void CRecordingCanvas::Update()
{
    Record("Update");
}

CLPoint CRecordingCanvas::CreateCaretDevice(const CLPoint& size, double angle)
{
    Call& call = Record("CreateCaretDevice");
    Add(call, size);
    call.reals = {angle};
    // As a window caret: a zero size asks for a text caret, 2 pixels wide.
    LONG width = size.X();
    LONG height = size.Y();
    if (width == 0 && height == 0)
    {
        width = 2;
        height = m_device->fontHeight;
    }
    if (width < 1)
        width = 2;
    if (height < 1)
        height = 2;
    // The angle is made positive and truncated, so -90 and 90.4 both count as 90.
    const int degrees = static_cast<int>(std::fabs(angle));
    if (degrees == 90 || degrees == 270)
        std::swap(width, height);
    return CLPoint(width, height);
}

void CRecordingCanvas::HideCaret()
{
    m_device->caretVisible = false;
    Record("HideCaret");
}

void CRecordingCanvas::ShowCaret()
{
    m_device->caretVisible = true;
    Record("ShowCaret");
}

int CRecordingCanvas::GetTextAlign() const
{
    Record("GetTextAlign");
    return m_device->textAlign;
}

int CRecordingCanvas::SetTextAlign(int align)
{
    const int previous = m_device->textAlign;
    m_device->textAlign = align;
    Record("SetTextAlign").ints = {align};
    return previous;
}

bool CRecordingCanvas::DrawTextDevice(LONG x, LONG y, const char* text, int count, const CLRect& box)
{
    Call& call = Record("DrawTextDevice");
    // The ints are x, y, the box's four sides, then count. The text stops at count bytes or at the
    // first NUL: "abc" with count 5 records "abc".
    call.ints = {x, y};
    Add(call, box);
    call.ints.push_back(count);
    if (text && count > 0)
        call.text.assign(text, strnlen(text, static_cast<size_t>(count)));
    return m_device->drawResult;
}

void CRecordingCanvas::SelectFontHandle(HFONT font)
{
    // A null handle is recorded but leaves the current font unchanged.
    if (font)
        m_device->font = FontId(font);
    Record("SelectFontHandle").ints = {FontId(font)};
}

void CRecordingCanvas::BeginTextDevice(const CLRect& box)
{
    Add(Record("BeginTextDevice"), box);
}

void CRecordingCanvas::EndText()
{
    Record("EndText");
}

HFONT CRecordingCanvas::SetFont(const char* face, int pointSize, bool italic, bool bold)
{
    Call& call = Record("SetFont");
    call.ints = {face != nullptr, pointSize, italic, bold};
    if (face)
        call.text = face;
    // No face and point size 0 leave the font unchanged and give no handle. Otherwise the next id
    // becomes current, and the handle of the font it replaced is returned.
    if (!face && pointSize == 0)
        return nullptr;
    const int previous = m_device->font;
    m_device->font = m_device->nextFont++;
    return FontHandle(previous);
}

HFONT CRecordingCanvas::SelectFontDevice(const CLRect& rect, const char* face)
{
    Call& call = Record("SelectFontDevice");
    Add(call, rect);
    if (face)
        call.text = face;
    // This height is what FontHeightDevice, TextExtentDevice and a zero-size caret report
    // afterwards.
    m_device->fontHeight = rect.Height();
    const int previous = m_device->font;
    m_device->font = m_device->nextFont++;
    return FontHandle(previous);
}

void CRecordingCanvas::FontHeightDevice(int& height) const
{
    Record("FontHeightDevice");
    height = m_device->fontHeight;
}

void CRecordingCanvas::TextExtentDevice(const char* text, int count, CLRect& extent) const
{
    Call& call = Record("TextExtentDevice");
    call.ints = {count};
    if (text && count > 0)
        call.text.assign(text, strnlen(text, static_cast<size_t>(count)));
    // A negative count measures as 0. With charWidth 8, count 5 and fontHeight 16, the extent is
    // 40 × 16, or 16 × 40 when the view angle is exactly 90 or 270.
    LONG width = m_device->charWidth * std::max(count, 0);
    LONG height = m_device->fontHeight;
    // Turned with the view, as the text is.
    const double angle = ViewAngle().Degrees();
    if (angle == 90.0 || angle == 270.0)
        std::swap(width, height);
    extent = DeviceRect(0, 0, width, height);
}

double CRecordingCanvas::CharAspect(char character)
{
    Record("CharAspect").ints = {static_cast<unsigned char>(character)};
    // Keys are looked up as unsigned char, so characters above 127 use keys 128 to 255. A
    // character with no entry gets the default aspect.
    const auto found = m_device->charAspects.find(static_cast<unsigned char>(character));
    return found != m_device->charAspects.end() ? found->second : m_device->charAspect;
}

void CRecordingCanvas::SetCaretPosDevice(const CLPoint& point)
{
    m_device->caretPos = point;
    Add(Record("SetCaretPosDevice"), point);
}

void CRecordingCanvas::DestroyCaret()
{
    m_device->caretVisible = false;
    Record("DestroyCaret");
}

bool CRecordingCanvas::MoveTo(const CLPoint& point, CLPoint* previous)
{
    // previous receives the position from before the move. LineSegmentKeep, LineTo,
    // DrawLineSegment and DrawArcMove also move the position to their end; DrawLine and DrawArc
    // leave it where it was.
    if (previous)
        *previous = m_device->position;
    m_device->position = point;
    Add(Record("MoveTo"), point);
    return m_device->drawResult;
}

bool CRecordingCanvas::LineSegmentKeep(const CLPoint& start, const CLPoint& end, CLPoint* previous)
{
    if (previous)
        *previous = m_device->position;
    m_device->position = end;
    Call& call = Record("LineSegmentKeep");
    Add(call, start);
    Add(call, end);
    return m_device->drawResult;
}

bool CRecordingCanvas::LineTo(const CLPoint& point)
{
    m_device->position = point;
    Add(Record("LineTo"), point);
    return m_device->drawResult;
}

bool CRecordingCanvas::DrawLine(const CLPoint& start, const CLPoint& end)
{
    Call& call = Record("DrawLine");
    Add(call, start);
    Add(call, end);
    return m_device->drawResult;
}

bool CRecordingCanvas::DrawLineSegment(const CLPoint& start, const CLPoint& end)
{
    m_device->position = end;
    Call& call = Record("DrawLineSegment");
    Add(call, start);
    Add(call, end);
    return m_device->drawResult;
}

bool CRecordingCanvas::DrawRectangle(const CLRect& rect)
{
    Add(Record("DrawRectangle"), rect);
    return m_device->drawResult;
}

bool CRecordingCanvas::DrawCircle(const CLPoint& centre, int radius)
{
    Call& call = Record("DrawCircle");
    Add(call, centre);
    call.ints.push_back(radius);
    return m_device->drawResult;
}

bool CRecordingCanvas::DrawEllipsePoints(const CLPoint& corner1, const CLPoint& corner2)
{
    Call& call = Record("DrawEllipsePoints");
    Add(call, corner1);
    Add(call, corner2);
    return m_device->drawResult;
}

bool CRecordingCanvas::DrawEllipse(const CLRect& rect)
{
    Add(Record("DrawEllipse"), rect);
    return m_device->drawResult;
}

bool CRecordingCanvas::DrawArc(const CLRect& rect, const CLPoint& start, const CLPoint& end)
{
    Call& call = Record("DrawArc");
    Add(call, rect);
    Add(call, start);
    Add(call, end);
    return m_device->drawResult;
}

bool CRecordingCanvas::DrawArcMove(const CLRect& rect, const CLPoint& start, const CLPoint& end)
{
    m_device->position = end;
    Call& call = Record("DrawArcMove");
    Add(call, rect);
    Add(call, start);
    Add(call, end);
    return m_device->drawResult;
}

void CRecordingCanvas::DrawPolyline(const std::vector<CLPoint>& points)
{
    Call& call = Record("DrawPolyline");
    for (const CLPoint& p : points)
        Add(call, p);
}

bool CRecordingCanvas::DrawPolygon(const std::vector<CLPoint>& points)
{
    Call& call = Record("DrawPolygon");
    for (const CLPoint& p : points)
        Add(call, p);
    return m_device->drawResult;
}

bool CRecordingCanvas::FillRectangle(const CLRect& rect)
{
    Add(Record("FillRectangle"), rect);
    return m_device->drawResult;
}

bool CRecordingCanvas::ReservedDeviceOp(const CLPoint& first, const CLPoint& second)
{
    // The result is false whatever drawResult holds.
    Call& call = Record("ReservedDeviceOp");
    Add(call, first);
    Add(call, second);
    return false;
}

bool CRecordingCanvas::DrawEllipseNullPen(const CLRect& rect)
{
    Add(Record("DrawEllipseNullPen"), rect);
    return m_device->drawResult;
}

CVColor CRecordingCanvas::GetBackgroundColor() const
{
    Record("GetBackgroundColor");
    return m_device->background;
}

CVColor CRecordingCanvas::SetTextColor(const CVColor& color)
{
    const CVColor previous = m_device->textColor;
    m_device->textColor = color;
    Add(Record("SetTextColor"), &color);
    return previous;
}

bool CRecordingCanvas::SetPen(const CVColor* color, int lineStyle, double width)
{
    PenState pen;
    pen.hasColor = color != nullptr;
    if (color)
        pen.color = *color;
    pen.style = lineStyle;
    pen.width = width;
    // Only a canvas with a whole map can measure the width, as a device
    // canvas must.
    const bool mapped = m_map.IsExtendedMapSizeSet() && m_map.IsMapSizeSet() && m_map.IsViewRegionSet();
    // The device width is measured only for a visible pen on a fully mapped canvas, rounded half
    // up and capped at INT_MAX: 2.6 device units gives 3. Otherwise it keeps PenState's default.
    if (color && lineStyle != 0 && mapped)
        pen.deviceWidth = static_cast<int>(std::min(WorldToDeviceLengthExact(width) + 0.5,
                                                    static_cast<double>(std::numeric_limits<int>::max())));
    // The comparison with the current pen comes before the assignment, so the result tells whether
    // this call changed the pen.
    const bool changed = !(pen == m_device->pen);
    m_device->pen = pen;
    Call& call = Record("SetPen");
    Add(call, color);
    call.ints.push_back(lineStyle);
    call.reals = {width};
    return changed;
}

bool CRecordingCanvas::SetBrush(const CVColor* color, int fillStyle, bool exact)
{
    BrushState brush;
    brush.hasColor = color != nullptr;
    if (color)
        brush.color = *color;
    brush.style = fillStyle;
    brush.exact = exact;
    // As with the pen, the brush is compared before it is replaced, so a repeated identical
    // SetBrush returns false.
    const bool changed = !(brush == m_device->brush);
    m_device->brush = brush;
    Call& call = Record("SetBrush");
    Add(call, color);
    call.ints.push_back(fillStyle);
    call.ints.push_back(exact);
    return changed;
}

int CRecordingCanvas::PenWidth() const
{
    Record("PenWidth");
    return m_device->pen.deviceWidth;
}

void CRecordingCanvas::InvertPoint(const CDPoint& point)
{
    Record("InvertPoint").reals = {point.X(), point.Y()};
}

void CRecordingCanvas::InvertRectDevice(const CLRect& rect)
{
    Add(Record("InvertRectDevice"), rect);
}

void CRecordingCanvas::SetClipRectDevice(const CLRect& rect)
{
    m_device->clip = rect;
    Add(Record("SetClipRectDevice"), rect);
}

void CRecordingCanvas::CreateToolTips()
{
    m_device->toolTipsExist = true;
    Record("CreateToolTips");
}

bool CRecordingCanvas::HasToolTips() const
{
    Record("HasToolTips");
    return m_device->toolTipsExist;
}

void CRecordingCanvas::AddToolTip(int id, const CDRect& rect, const char* text)
{
    // An id is tracked only after CreateToolTips, but the call is recorded either way.
    // RemoveToolTip removes every copy of an id.
    if (m_device->toolTipsExist)
        m_device->toolTips.push_back(id);
    Call& call = Record("AddToolTip");
    call.ints = {id};
    Add(call, rect);
    if (text)
        call.text = text;
}

void CRecordingCanvas::RemoveToolTip(int id)
{
    auto& tips = m_device->toolTips;
    tips.erase(std::remove(tips.begin(), tips.end(), id), tips.end());
    Record("RemoveToolTip").ints = {id};
}

void CRecordingCanvas::DestroyToolTips()
{
    m_device->toolTips.clear();
    m_device->toolTipsExist = false;
    m_device->toolTipsActive = false;
    Record("DestroyToolTips");
}

void CRecordingCanvas::RemoveAllToolTips()
{
    // Unlike DestroyToolTips, this keeps the exists and active flags.
    m_device->toolTips.clear();
    Record("RemoveAllToolTips");
}

void CRecordingCanvas::ActivateToolTips(bool activate)
{
    // Without CreateToolTips the request is recorded but does not change the active flag.
    if (m_device->toolTipsExist)
        m_device->toolTipsActive = activate;
    Record("ActivateToolTips").ints = {activate};
}

bool ShowWholePage(CCanvas& canvas, LONG width, LONG height)
{
    // The device size is set before the view; the result is SetView's.
    canvas.SetDeviceSize(CLPoint(width, height));
    return canvas.SetView(COrientedRect().UnitRect());
}
