#pragma once

// The drawing and input surface of the markup library. Entities, tools and
// the viewer hand page coordinates to the canvas, which maps them to device
// pixels through its view map and calls its own device operations; a derived
// canvas supplies those for a real device.

#include <windef.h>

#include <memory>
#include <string>
#include <vector>

#include "invariant.h"
#include "point_rect.h"
#include "vcolor.h"
#include "vmap.h"

class CCanvas
{
public:
    CCanvas() = default;

    // The virtual operations, in the order derived canvases rely on.

    virtual ~CCanvas() = default;
    // A canvas of the same kind sharing the device; its map reads as unset.
    virtual std::unique_ptr<CCanvas> Clone() const = 0;
    // The largest device coordinate the device keeps.
    virtual int MaxDeviceCoordinate() { return 0x3FFFFFFF; }
    virtual double StringWidth(std::string text) const = 0;
    // Everything drawn until PopTransform is turned by the angle and scaled
    // about the centre.
    virtual void PushRotation(const CDPoint& centre, const CAngle& angle, double scale) = 0;
    virtual void PopTransform() = 0;
    // The device box of a rectangle under the transform in force.
    virtual CLRect TransformDeviceRect(const CLRect& rect) const = 0;
    virtual CDRect TransformRect(const CDRect& rect) const
    {
        return DeviceToWorld(TransformDeviceRect(WorldToDevice(rect)));
    }
    virtual void Sleep(DWORD milliseconds) = 0;
    virtual bool HasCapture() const = 0;
    virtual void SetCapture() = 0;
    virtual bool ReleaseCapture() = 0;
    // Ids 0 to 7 are system cursors, any other a cursor resource.
    virtual void SetCursor(int cursorId) = 0;
    virtual void SetSystemCursor(int systemCursorId) = 0;
    virtual bool DrawFocusRect(const CDRect& rect) = 0;
    virtual bool IsControlDown() const = 0;
    virtual bool IsShiftDown() const = 0;
    virtual bool IsAltDown() const = 0;
    virtual bool IsDeleteKey(int key) const = 0;
    virtual bool IsDeleteKey2(int key) const = 0;
    virtual void Beep() = 0;
    virtual void SelectDefaultPenBrush() = 0;
    virtual void RestorePenBrush() = 0;
    virtual void BeginOffscreen(const CDRect& rect) = 0;
    virtual void EndOffscreen(bool halftone) = 0;
    virtual void InvalidateAll() = 0;
    virtual void InvalidateWorldRect(const CDRect& rect, double width, bool erase, bool notify) = 0;
    virtual void Update() {}
    virtual bool IsMonochrome() const { return m_monochrome; }
    virtual void SetMonochrome(bool monochrome) { m_monochrome = monochrome; }
    // Returns the device size of the caret made.
    virtual CLPoint CreateCaretDevice(const CLPoint& size, double angle) = 0;
    // width and height in: the caret wanted (0 lets the device choose); out:
    // the caret made.
    virtual void CreateCaret(double& width, double& height, double angle);
    virtual void HideCaret() = 0;
    virtual void ShowCaret() = 0;
    virtual int GetTextAlign() const = 0;
    virtual int SetTextAlign(int align) = 0;
    // Draws count characters of text at (x, y), fitted into the box.
    virtual bool DrawTextDevice(LONG x, LONG y, const char* text, int count, const CLRect& box) = 0;
    virtual bool DrawText(const CDPoint& point, const char* text, int count, const CDRect& box);
    virtual void SelectFontHandle(HFONT font) = 0;
    virtual void BeginTextDevice(const CLRect& box) = 0;
    virtual void BeginText(const CDRect& box) { BeginTextDevice(WorldToDevice(box)); }
    virtual void EndText() = 0;
    // face may be null and pointSize 0 to keep them; returns the font
    // replaced, which the caller gives back through SelectFontHandle.
    virtual HFONT SetFont(const char* face, int pointSize, bool italic, bool bold) = 0;
    // Only the rectangle's height is used, as the font height.
    virtual HFONT SelectFontDevice(const CLRect& rect, const char* face) = 0;
    virtual HFONT SelectFont(double height, const char* face);
    virtual void FontHeightDevice(int& height) const = 0;
    virtual double FontHeight() const;
    virtual void TextExtentDevice(const char* text, int count, CLRect& extent) const = 0;
    // The extent with its low corner at (0, 0).
    virtual void TextExtent(const char* text, int count, CDRect& extent) const;
    virtual double CharAspect(char character) = 0;
    virtual void SetCaretPosDevice(const CLPoint& point) = 0;
    virtual void SetCaretPos(const CDPoint& point) { SetCaretPosDevice(WorldToDevice(point)); }
    virtual void DestroyCaret() = 0;
    virtual bool MoveTo(const CLPoint& point, CLPoint* previous = nullptr) = 0;
    virtual bool LineSegmentKeep(const CLPoint& start, const CLPoint& end, CLPoint* previous = nullptr) = 0;
    virtual bool LineTo(const CLPoint& point) = 0;
    virtual bool DrawLine(const CLPoint& start, const CLPoint& end) = 0;
    virtual bool DrawLineSegment(const CLPoint& start, const CLPoint& end) = 0;
    virtual bool DrawRectangle(const CLRect& rect) = 0;
    virtual bool DrawCircle(const CLPoint& centre, int radius) = 0;
    virtual bool DrawEllipsePoints(const CLPoint& corner1, const CLPoint& corner2) = 0;
    virtual bool DrawEllipse(const CLRect& rect) = 0;
    // Counter-clockwise on the screen from start's direction to end's.
    virtual bool DrawArc(const CLRect& rect, const CLPoint& start, const CLPoint& end) = 0;
    // As DrawArc, leaving the pen at the end point.
    virtual bool DrawArcMove(const CLRect& rect, const CLPoint& start, const CLPoint& end) = 0;
    virtual void DrawPolyline(const std::vector<CLPoint>& points) = 0;
    virtual bool DrawPolygon(const std::vector<CLPoint>& points) = 0;
    virtual bool FillRectangle(const CLRect& rect) = 0;
    virtual bool ReservedDeviceOp(const CLPoint& first, const CLPoint& second) = 0;
    virtual bool DrawEllipseNullPen(const CLRect& rect) = 0;
    virtual CVColor GetBackgroundColor() const = 0;
    // Returns the previous text colour.
    virtual CVColor SetTextColor(const CVColor& color) = 0;
    // color null (or style 0) selects no pen. Returns true when a new pen
    // was selected.
    virtual bool SetPen(const CVColor* color, int lineStyle, double width) = 0;
    // color null (or fill style 0) selects a hollow brush; exact keeps a
    // colour equal to the canvas colour. Returns true when a new brush was
    // selected.
    virtual bool SetBrush(const CVColor* color, int fillStyle, bool exact) = 0;
    virtual int PenWidth() const = 0;
    virtual void InvertPoint(const CDPoint& point) = 0;
    // A handle square in page units, with its low corner at (0, 0).
    virtual CDRect HandleWorldRect() const;
    virtual void InvertRectDevice(const CLRect& rect) = 0;
    virtual void InvertRect(const CDRect& rect) { InvertRectDevice(WorldToDevice(rect)); }
    // The empty rectangle removes the clip.
    virtual void SetClipRectDevice(const CLRect& rect) = 0;
    // The all-zero rectangle removes the clip.
    virtual void SetClipRect(const CDRect& rect);
    virtual void CreateToolTips() {}
    virtual bool HasToolTips() const { return false; }
    virtual void AddToolTip(int id, const CDRect& rect, const char* text)
    {
        (void)id;
        (void)rect;
        (void)text;
    }
    virtual void RemoveToolTip(int id) { (void)id; }
    virtual void DestroyToolTips() {}
    virtual void RemoveAllToolTips() {}
    virtual void ActivateToolTips(bool activate) { (void)activate; }
    // Drawing goes into an off-screen picture: a BeginOffscreen is open.
    virtual bool IsOffscreen() const { return false; }
    // A canvas over the same device that draws into a layer of its own,
    // with this canvas's view map, transforms, colours and settings, so that
    // another thread can draw on it while this one draws on; null when the
    // device cannot have one. What it would do to the window (tool tips,
    // invalidations) waits for MergeLayer.
    virtual std::unique_ptr<CCanvas> StartLayer() { return nullptr; }
    // Lays what the layer drew over this canvas's picture and passes on what
    // it kept for the window, as if this canvas had drawn it after all it
    // drew itself. False, with nothing changed, when that cannot be done
    // exactly (what the layer drew depended on the pixels under it): the
    // caller draws those things again on this canvas.
    virtual bool MergeLayer(CCanvas& layer)
    {
        (void)layer;
        return false;
    }
    // Both are layers fresh from StartLayer, nothing drawn on them, made
    // from canvases and devices in the same state, besides the pen, brush and
    // point each drawing chooses for itself: whatever one would draw, the
    // other would draw the same. False when that cannot be told.
    virtual bool SameLayerStart(const CCanvas& other) const
    {
        (void)other;
        return false;
    }

    // Device set-up.

    // The client size of the window: the page then spans the view set by
    // SetView over [0, width) x [0, height).
    void SetDeviceSize(const CLPoint& size);
    // As SetDeviceSize over the rectangle, rounding from its low corner.
    void SetMapSize(const CLRect& rect);
    // Shows the region unless the zoom cap refuses it; a refused region
    // leaves everything as it was.
    bool SetView(const COrientedRect& region);
    void SetMapUnset(bool unset) { m_mapUnset = unset; }
    bool IsMapUnset() const { return m_mapUnset; }
    CViewMap& Map() { return m_map; }
    const CViewMap& Map() const { return m_map; }

    // World drawing: the device operations of the same names, through the
    // view map.

    bool MoveTo(const CDPoint& point) { return MoveTo(WorldToDevice(point), nullptr); }
    bool LineTo(const CDPoint& point) { return LineTo(WorldToDevice(point)); }
    bool DrawLine(const CDPoint& start, const CDPoint& end)
    {
        return DrawLine(WorldToDevice(start), WorldToDevice(end));
    }
    bool DrawLineSegment(const CDPoint& start, const CDPoint& end)
    {
        return DrawLineSegment(WorldToDevice(start), WorldToDevice(end));
    }
    // False, drawing nothing, for fewer than two points.
    bool DrawPolygon(const std::vector<CDPoint>& points);
    void DrawPolyline(const std::vector<CDPoint>& points);
    bool DrawRectangle(const CDRect& rect) { return DrawRectangle(WorldToDevice(rect)); }
    bool DrawCircle(const CDPoint& centre, double radius) { return DrawEllipse(CDRect(centre, radius)); }
    bool DrawCircleThrough(const CDPoint& centre, const CDPoint& point)
    {
        return DrawCircle(centre, (point - centre).Length());
    }
    bool DrawEllipse(const CDRect& rect) { return DrawEllipse(WorldToDevice(rect)); }
    bool DrawEllipsePoints(const CDPoint& corner1, const CDPoint& corner2)
    {
        return DrawEllipse(CDRect(corner1, corner2));
    }
    // False, drawing nothing, when start equals end: the device would draw
    // a full ellipse.
    bool DrawArc(const CDRect& rect, const CDPoint& start, const CDPoint& end);
    bool DrawArcMove(const CDRect& rect, const CDPoint& start, const CDPoint& end);
    bool ReservedWorldOp(const CDPoint& first, const CDPoint& second)
    {
        (void)first;
        (void)second;
        return false;
    }
    bool FillRectangle(const CDRect& rect) { return FillRectangle(WorldToDevice(rect)); }
    bool DrawEllipseNullPen(const CDRect& rect) { return DrawEllipseNullPen(WorldToDevice(rect)); }
    bool MapArcToDevice(const CDRect& rect, const CDPoint& start, const CDPoint& end, CLRect& deviceRect,
                        CLPoint& deviceStart, CLPoint& deviceEnd) const
    {
        const CDPoint world[4] = {rect.LowCorner(), rect.HighCorner(), start, end};
        CLPoint device[4];
        m_map.MapPoints(world, device);
        deviceRect = CLRect(device[0], device[1]);
        deviceStart = device[2];
        deviceEnd = device[3];
        return true;
    }

    // Conversions.

    CLPoint WorldToDevice(const CDPoint& point) const { return m_map.MapPoint(point); }
    // Half-open: the pixels of both corners are inside.
    CLRect WorldToDevice(const CDRect& rect) const
    {
        const CDPoint world[2] = {rect.LowCorner(), rect.HighCorner()};
        CLPoint device[2];
        m_map.MapPoints(world, device);
        return CLRect(device[0], device[1]);
    }
    CDPoint WorldToDeviceExact(const CDPoint& point) const { return m_map.MapPointExact(point); }
    int WorldToDeviceLength(double length) const;
    double WorldToDeviceLengthExact(double length) const;
    // The world rectangle covering the pixels of the rectangle, reaching one
    // pixel beyond it on the right and at the bottom.
    CDRect DeviceToWorld(const CLRect& rect) const
    {
        m_map.AssertValid();
        VASSERT_TEXT(m_map.ExtendedMapSize().Encloses(rect), "m_map.ExtendedMapSize().Encloses(rect)");
        return m_map.RegionMap().DeviceToWorld(rect);
    }
    // The world centre of the pixel.
    CDPoint DeviceToWorld(const CLPoint& point) const { return m_map.DeviceToWorld(point); }
    COrientedRect PixelRegion(const CLPoint& point) const { return m_map.DevicePointRegion(point); }
    CDPoint PixelSize() const { return m_map.PixelSize(); }
    // The world size of the hit tolerance.
    CDPoint ToleranceWorldSize() const { return m_map.ToleranceWorldSize(m_hitTolerance); }
    CLPoint WorldSizeToDevice(const CDPoint& size) const { return m_map.WorldSizeToDevice(size); }

    // Queries.

    // The quarter turn of the view: 0, 90, 180 or 270.
    CAngle ViewAngle() const { return m_map.ViewRegion().Angle(); }
    // The unit page vector that points to the top of the screen.
    CDPoint UpVector() const;
    COrientedRect ViewTransform() const { return m_map.ViewRegion(); }
    // Device width over device height of the page as the page is upright,
    // whichever way the view is turned.
    double DeviceAspect() const;
    CVColor BackgroundColor() const { return m_backgroundColor; }
    void SetBackgroundColor(const CVColor& color) { m_backgroundColor = color; }
    bool GetStateFlag() const { return m_stateFlag; }
    unsigned int MinPenWidth() const { return m_minPenWidth; }
    void SetMinPenWidth(unsigned int width) { m_minPenWidth = width; }
    bool SolidHalftone() const { return m_solidHalftone; }
    void SetSolidHalftone(bool solid) { m_solidHalftone = solid; }
    bool ContrastColors() const { return m_contrastColors; }
    void SetContrastColors(bool contrast) { m_contrastColors = contrast; }
    int HitTolerance() const { return m_hitTolerance; }
    int HandleSize() const { return m_handleSize; }

    // Hit tests, handles and arrowheads; tolerances are device pixels, the
    // same at every zoom.

    // filled: anywhere inside; otherwise only on the ring around the outline.
    bool HitTestEllipse(const CDPoint& point, const CDRect& rect, bool filled, double width) const;
    // The arc runs counter-clockwise (y up) from start's direction to end's.
    bool HitTestArc(const CDPoint& point, const CDRect& rect, const CDPoint& start, const CDPoint& end,
                    double width) const;
    // b lies in the handle square around a grown by the hit tolerance.
    bool IsNear(const CDPoint& a, const CDPoint& b) const;
    bool HitTestSegment(const CDPoint& start, const CDPoint& end, const CDPoint& point, double width) const;
    // Device distance of (x2, y2) from the segment from the origin to
    // (x1, y1), whose major axis is x; negative while the point lies between
    // the ends on the line.
    static int PointSegmentDistance(int x1, int y1, int x2, int y2);
    // The handle square around the point, grown by extra pixels.
    CLRect DeviceRectAround(const CDPoint& point, int extra) const
    {
        return CLRect(WorldToDevice(point), m_handleSize + extra);
    }
    // Places the head points of an arrow whose tip is at tip and whose line
    // comes from from, in place in points (2 points for type 1, 3 for types
    // 2 to 4, 4 for types 5 and 6), and moves lineEnd to where the shaft
    // should stop. False when the head does not fit the line or leaves the
    // page.
    bool ComputeArrowHead(const CDPoint& tip, const CDPoint& from, double width, CDPoint& lineEnd, int type,
                          std::vector<CDPoint>& points) const;
    // Moves second so that the rectangle from first is square on the screen,
    // of the longer or the shorter side.
    void ConstrainSquare(const CDPoint& first, CDPoint& second, bool longer) const;
    // The first two points span at least 4 * minimum device pixels (width
    // plus height).
    bool IsLargeEnough(const std::vector<CDPoint>& points, int minimum) const;

protected:
    CCanvas(const CCanvas&) = default;
    CCanvas& operator=(const CCanvas&) = default;
    // The view map and every setting kept here are the other's.
    bool SameSettings(const CCanvas& other) const;

    CViewMap m_map;
    // No device size, map size or view given yet.
    bool m_mapUnset = true;
    int m_hitTolerance = 3;
    // Half the side of a handle square.
    int m_handleSize = 3;
    // The colour of off-screen fills, and the colour that contrast
    // adjustment avoids.
    CVColor m_backgroundColor;
    unsigned int m_minPenWidth = 0;
    // Halftone merges of off-screen drawings use the solid mask pattern.
    bool m_solidHalftone = false;
    bool m_monochrome = false;
    bool m_stateFlag = false;
    // Pen and brush colours equal to the canvas colour become black or white.
    bool m_contrastColors = true;
};
