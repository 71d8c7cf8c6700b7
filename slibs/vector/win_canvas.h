#pragma once

// The canvas over a Windows device context: the one canvas that really
// draws. It draws on the context of the host's window and measures text in a
// second context of the same window; it owns neither the window nor the two
// contexts, and a clone shares them with the canvas it was cloned from.
//
// A host wires the canvas to its window once, after making the window and
// getting two contexts for it (which it releases itself, after the canvas):
//
//     CWinCanvas canvas;
//     canvas.AttachToWindow(hwnd, module, GetDC(hwnd), GetDC(hwnd));
//
// which is, in this order: SetWindow, SetResourceModule, SetDeviceSize with
// the client size, SetView of the whole page, SetSolidHalftone(true),
// SetDeviceContext, BuildPaletteRemap and SetMeasureContext. A host that
// draws into a back buffer gives its memory context to SetDeviceContext
// instead, and calls BuildPaletteRemap again whenever it selects another
// picture into it.
//
// Each pen or brush the canvas makes replaces, and deletes, the one selected
// before; the last ones stay selected in the drawing context. A host keeps
// its own by drawing between SelectDefaultPenBrush and RestorePenBrush, or
// deletes what is selected before it releases the context. Between those
// two calls the canvas keeps a few pens and brushes it made for reuse, and
// RestorePenBrush deletes them all.
//
// Dashed line styles are drawn by the canvas itself, piece by piece, so
// that the pattern runs on from one line of a polyline to the next and
// along curves; only the pieces that can reach the clip box are drawn.

#include <windows.h>

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "canvas.h"

namespace win_canvas_detail
{
struct CGlyphCache;
}

class CWinCanvas : public CCanvas
{
public:
    // Text measuring on a context that has no font.
    class CNoFontException : public std::exception
    {
    };

    // The pens, and the brushes, a paint keeps at most (see SelectDefaultPenBrush):
    // a review asks for some twenty of each, a changemark alone for ten
    // brushes (its shadow, fill and folded corner in each colour, and no
    // brush after each).
    static constexpr size_t kMostKeptPensOrBrushes = 32;

    CWinCanvas() = default;
    // Shares the window, the contexts, the tool-tip window and the
    // off-screen handles of other. The tool-tip window lives as long as the
    // last canvas that uses it.
    CWinCanvas(const CWinCanvas& other) = default;
    CWinCanvas& operator=(const CWinCanvas&) = delete;

    // Wiring.

    // All of the wiring, in order: the page fills the client area.
    void AttachToWindow(HWND hwnd, HMODULE resourceModule, HDC drawContext, HDC measureContext);
    void SetWindow(HWND hwnd);
    // The module whose cursors SetCursor loads and whose instance owns the
    // tool-tip window; the window's own instance when null.
    void SetResourceModule(HMODULE module) { m_resourceModule = module; }
    // The context everything is drawn on. Probes the coordinate range of
    // the device, and widens the map to it when the map was sized before
    // there was a context to ask.
    void SetDeviceContext(HDC hdc);
    void SetMeasureContext(HDC hdc) { m_measureDC = hdc; }
    // Pairs every colour of the 8-bit DIB section selected in the drawing
    // context with a contrasting one, for inverting handles on it.
    void BuildPaletteRemap();

    HWND Window() const { return m_hwnd; }
    HDC DeviceContext() const { return m_hdc; }
    HDC MeasureContext() const { return m_measureDC; }
    HMODULE ResourceModule() const { return m_resourceModule; }
    int GraphicsMode() const { return m_graphicsMode; }
    // Null until CreateToolTips.
    HWND ToolTipWindow() const { return m_toolTipWindow.get(); }

    // Drawing under a pushed transform on a context without world
    // transforms: what is drawn between the two goes into a path, which
    // EndPathDraw turns and strokes (and fills).
    void BeginPathDraw();
    bool EndPathDraw(bool fill);
    bool CloseFigure();

    // The four Bezier points of the arc of the ellipse (centre, half size)
    // from one angle to the other, at most a quarter turn; angles grow
    // clockwise on the screen.
    static void BezierArcPoints(const CDPoint& centre, const CDPoint& half, const CAngle& from,
                                const CAngle& to, POINT points[4]);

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

    // The canvas operations, in the order of CCanvas.

    ~CWinCanvas() override;
    // The clone lists none of the tools this canvas added: destroying it
    // leaves them.
    std::unique_ptr<CCanvas> Clone() const override;
    // 0x3FFFFFFF, or 0x7FFF on a device that keeps 16-bit coordinates;
    // 0x7FFF, not remembered, while there is no context to ask.
    int MaxDeviceCoordinate() override;
    double StringWidth(std::string text) const override;
    void PushRotation(const CDPoint& centre, const CAngle& angle, double scale) override;
    void PopTransform() override;
    CLRect TransformDeviceRect(const CLRect& rect) const override;
    void Sleep(DWORD milliseconds) override;
    bool HasCapture() const override;
    void SetCapture() override;
    bool ReleaseCapture() override;
    void SetCursor(int cursorId) override;
    // systemCursorId: the IDC_ number.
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
    // Fills with the hollow brush: paints nothing, whatever brush is
    // selected.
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
    // The id stays listed: RemoveAllToolTips asks for it again.
    void RemoveToolTip(int id) override;
    // Removes the tools this canvas listed and lets go of the window, which
    // goes with the last canvas that uses it.
    void DestroyToolTips() override;
    void RemoveAllToolTips() override;
    void ActivateToolTips(bool activate) override;
    bool IsOffscreen() const override { return m_offscreenDepth > 0; }
    // The layer has its own drawing and measuring contexts, and pens and
    // brushes of its own in place of the ones selected here.
    std::unique_ptr<CCanvas> StartLayer() override;
    bool MergeLayer(CCanvas& layer) override;
    bool SameLayerStart(const CCanvas& other) const override;

    // The colour drawn for color: color itself unless it is the canvas
    // colour, which becomes black, or white on a black canvas; black when
    // monochrome, with the same exception.
    virtual COLORREF ContrastColor(COLORREF color) const;

private:
    // Pens and brushes made between SelectDefaultPenBrush and
    // RestorePenBrush stay alive for the entities after that ask for the
    // same again (most of a markup draws in a few colours); RestorePenBrush
    // deletes them. A copy of the canvas keeps none.
    template <class Logical>
    class CKeptObjects
    {
    public:
        struct Entry
        {
            Logical made;     // as asked for
            Logical reported; // as the object reports itself
            HGDIOBJ handle;
        };
        static constexpr size_t kMost = std::is_same_v<Logical, LOGFONT> ? 8 : kMostKeptPensOrBrushes;

        CKeptObjects() = default;
        CKeptObjects(const CKeptObjects&) {}
        CKeptObjects& operator=(const CKeptObjects&) = delete;

        bool active = false;
        std::vector<Entry> entries;
        size_t next = 0; // the entry replaced next when all are taken
    };
    template <class Logical>
    static const typename CKeptObjects<Logical>::Entry* FindKept(const CKeptObjects<Logical>& kept, HGDIOBJ handle);
    // Selects the object made of logical, kept or made now; the one it
    // replaces is deleted unless kept.
    template <class Logical, class Make, class Same>
    bool SelectMadeObject(CKeptObjects<Logical>& kept, const Logical& logical, Make make, Same same);
    // Deletes the kept objects but the one given (deleted already or selected).
    template <class Logical>
    static void ForgetKept(CKeptObjects<Logical>& kept, HGDIOBJ except);
    bool SelectNewPen(const LOGPEN& pen);
    bool SelectNewBrush(const LOGBRUSH& brush);
    // A font of the logical font given for SetFont and SelectFontDevice:
    // while pens and brushes are kept, fonts are kept too (a paint of many
    // texts asks for the same few again and again), and a kept one is not
    // deleted when another replaces it; once all the places are taken, and
    // otherwise, a font is made anew.
    HFONT MakeFont(const LOGFONT& font);
    bool IsKeptFont(HGDIOBJ font) const;
    // Deletes the kept fonts but those selected in the two contexts, which
    // are deleted once replaced, as any font made.
    void ForgetKeptFonts();
    void SetDashPattern(int lineStyle, double deviceWidth);
    bool DashedLineTo(const CLPoint& point);
    // Lines of one call may go to GDI together: the context draws them at
    // once and no path is open for a transform.
    bool GathersLines() const { return m_drawsAtOnce && m_transformStack.empty(); }
    // The box, in the coordinates drawing takes, outside of which a piece
    // of a dashed line paints nothing that shows; false when nothing shows.
    bool DashClipBox(double& left, double& top, double& right, double& bottom);
    // The DIB section selected in the drawing context.
    bool DibSection(DIBSECTION& section) const;
    // False when the picture is no 8-bit DIB section with pixel memory.
    bool InvertDibRect(LONG x, LONG y, LONG width, LONG height);
    bool EndPathTransformed(bool fill);
    bool ReplayPath(const POINT* points, const BYTE* types, int count);
    static void TransformPoints(POINT* points, int count, const XFORM& transform);
    // The merges of off-screen drawing into the picture; MergeIntoDib
    // declines a picture that is no 8-bit or 1-bit DIB section.
    bool MergeIntoDib(bool halftone);
    // A 32-bit picture merged as a halftone, the brush filled over the runs
    // of its drawn pixels in the pattern: the pixels the masks give, without
    // reading the window's, nor making a GDI object.
    bool MergeHalftoneByFills();
    void MergeThroughMasks(bool halftone);
    // GDI's own ellipse, turned by the path when a transform is pushed.
    bool DrawEllipseBox(const CLRect& rect);
    // Angles in radians, growing clockwise on the screen.
    void DrawEllipseSegments(const CLRect& rect, double from, double to);

    HDC m_hdc = nullptr;
    HDC m_measureDC = nullptr;
    int m_graphicsMode = -1;
    // The context puts lines into pixels as they come: no metafile, no printer.
    bool m_drawsAtOnce = false;
    int m_savedGraphicsMode = 0;
    HWND m_hwnd = nullptr;
    // Replaced by SelectDefaultPenBrush, given back by RestorePenBrush.
    HGDIOBJ m_oldPen = nullptr;
    HGDIOBJ m_oldBrush = nullptr;
    CKeptObjects<LOGPEN> m_keptPens;
    CKeptObjects<LOGBRUSH> m_keptBrushes;
    CKeptObjects<LOGFONT> m_keptFonts;
    // Device pixels, drawn and gap alternately, starting with a drawn one.
    double m_dashLengths[6] = {};
    // 0: no dashing.
    int m_dashCount = 0;
    int m_lineStyle = 0;
    int m_devicePenWidth = 0;
    // The pattern's place, carried from one dashed line to the next.
    int m_dashIndex = 0;
    double m_dashCarry = 0.0;
    bool m_penDown = false;
    CLPoint m_lastPoint;
    // Each entry holds all those beneath it.
    std::vector<XFORM> m_transformStack;
    // 0 until probed on a context.
    int m_maxCoordinate = 0;
    HMODULE m_resourceModule = nullptr;
    // For each palette index, the index of its contrasting colour.
    std::array<int16_t, 256> m_paletteRemap = {};
    bool m_offscreenActive = false;
    HDC m_offscreenDC = nullptr;
    RECT m_offscreenRect = {0, 0, 0, 0};
    int m_offscreenWidth = 0;
    int m_offscreenHeight = 0;
    HGDIOBJ m_offscreenBrush = nullptr;
    HGDIOBJ m_offscreenPen = nullptr;
    // Off-screen drawing's memory context, its bitmap and the pen and brush
    // it parks in the window. While pens and brushes are kept (a paint) they
    // stay for the next level, the bitmap as large as any level asked for
    // (of a picture of more than 8 bits): an entity drawn off screen makes
    // no GDI object (a changemark's shadow is). A copy of the canvas keeps
    // none.
    struct CKeptOffscreen
    {
        CKeptOffscreen() = default;
        CKeptOffscreen(const CKeptOffscreen&) {}
        CKeptOffscreen& operator=(const CKeptOffscreen&) = default;

        HDC window = nullptr; // the context it was made like
        HDC dc = nullptr;
        HBITMAP picture = nullptr;
        HGDIOBJ firstBitmap = nullptr;
        int width = 0;
        int height = 0;
        HBRUSH paper = nullptr;
        COLORREF paperColor = 0;
        HPEN parkedPen = nullptr;
        bool keep = false; // the picture may serve the next level
    };
    // The memory context, a picture of at least the size, the paper and the
    // parked pen for a level, made where the kept ones do not serve; false
    // when they cannot be made.
    bool TakeKeptOffscreen(int width, int height);
    // Deletes the kept ones; the level open deletes them at its end.
    void ForgetKeptOffscreen();
    CKeptOffscreen m_keptOffscreen;
    // Begins less ends: an inner pair draws into the level already open, and
    // an end with nothing open changes nothing.
    int m_offscreenDepth = 0;
    HFONT m_savedFont = nullptr;
    // The fonts SelectFontDevice took out of the drawing context, latest
    // last: given back through SelectFontHandle, each returns there.
    std::vector<HFONT> m_deviceFontsTaken;
    // Shared with clones; destroyed with the last of them.
    std::shared_ptr<HWND__> m_toolTipWindow;
    std::vector<int> m_toolTipIds;

    // A layer canvas owns its contexts and keeps its calls on the window for
    // the canvas it came from; a call that cannot wait spoils the layer.
    struct CWindowCall
    {
        enum class Kind
        {
            AddToolTip,
            RemoveToolTip,
            RemoveAllToolTips,
            InvalidateAll,
            InvalidateWorldRect
        };
        Kind kind;
        int id = 0;
        CDRect rect = CDRect();
        std::string text = std::string();
        double width = 0.0;
        bool erase = false;
        bool notify = false;
    };
    // True (and the call kept) on a layer canvas.
    bool KeepForMerge(CWindowCall call);
    // The layer cannot stand for drawing on this canvas.
    bool SpoilLayer();
    // Deletes what the layer canvas made, and its contexts.
    void EndLayer();
    HDC m_ownLayerDC = nullptr;
    HDC m_ownMeasureDC = nullptr;
    // The glyph outlines of a layer canvas; null: the shared ones.
    win_canvas_detail::CGlyphCache* m_glyphCache = nullptr;
    bool m_layerSpoiled = false;
    std::vector<CWindowCall> m_windowCalls;
};
