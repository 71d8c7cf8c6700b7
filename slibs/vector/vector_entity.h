#pragma once

// The base of every drawable thing of the markup model: its properties, its
// bounds in page coordinates, a few state flags, the page that owns it, an
// optional point list, its markup type code, the version of the file it was
// read from, its own undo and redo histories and an attached note.
//
// The virtual operations come in a fixed order that the kinds rely on; the
// vector shapes add theirs after the last one. Operations that change what is
// on the screen take the canvas and repaint through it; nothing here touches
// a device.

#include <algorithm>
#include <functional>
#include <iosfwd>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entity_note.h"
#include "markup_extent.h"
#include "point_rect.h"
#include "tool_host.h"
#include "vect_entity_prop.h"

class CCanvas;
class CDafObject;
class CEntityContainer;
class CMarkupPersist;
class CMarkupTag;
class CPersistNode;
class CVectorGroup;
class CVectorText;

// The markup type code of an entity, also the element kind of the XML
// redline format.
enum MarkupEntityType
{
    MarkupEntityNone = 0,
    MarkupEntityLine = 1,
    MarkupEntityArrow = 2,
    MarkupEntitySketch = 3,
    MarkupEntityArc = 4,
    MarkupEntityPolyline = 5,
    MarkupEntityRectangle = 6,
    MarkupEntityEllipse = 7,
    MarkupEntityPolygon = 8,
    MarkupEntityCloud = 9,
    MarkupEntityCrossout = 10,
    MarkupEntityGroup = 11,
    MarkupEntityChangemark = 12,
    MarkupEntityHyperChangemark = 13,
    MarkupEntityText = 14,
    MarkupEntityUnformattedText = 15,
};

// Whether the code names a kind of the structured format (1 to 15).
inline bool IsMarkupEntityType(int typeCode)
{
    return typeCode >= MarkupEntityLine && typeCode <= MarkupEntityUnformattedText;
}

// The XML element name of a type code ("Line", "Arrow", ...); empty for 0
// and for codes outside the table.
std::string_view MarkupEntityElementName(int typeCode);

// The DXF linetype name of the line style of a property record.
std::string_view DxfLinetype(const CVectEntityProp& properties);

// Cursor codes of the handles (the canvas's sizing cursors).
inline constexpr int kCursorSizeNwse = 4;
inline constexpr int kCursorSizeNs = 5;
inline constexpr int kCursorSizeWe = 6;
inline constexpr int kCursorSizeNesw = 7;

// Results of HitCode besides the handle numbers.
inline constexpr int kHitNothing = 0;
inline constexpr int kHitInsideBounds = 1;
inline constexpr int kHitEntity = 10;

class CVectorEntity
{
public:
    using SnapshotStack = std::vector<std::unique_ptr<CVectorEntity>>;

    // Default properties, no container; the other members as the main
    // constructor leaves them.
    CVectorEntity();
    CVectorEntity(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container);

    // The virtual operations, in slot order.

    // Destroys the redo snapshots, then the undo snapshots.
    virtual ~CVectorEntity();
    virtual void AssertValid() const {}
    // Ends an edit of the entity in place (the text leaves its editing).
    virtual void EndEdit() {}
    // region: the world rectangle being repainted, or none.
    virtual void Draw(CCanvas& canvas, const CDRect* region);
    // Only flags the entity: it stays in its page so that undo can bring it
    // back.
    virtual void Delete(CCanvas& canvas);
    // False, with nothing changed, when the moved bounds would leave the
    // page's unit square.
    virtual bool Move(const CDPoint& offset, CCanvas& canvas);
    virtual void Reserved1(void* first, void* second);
    virtual void Reserved2(void* first, void* second);
    // Native-format reader of the kind.
    virtual void ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping);
    // Older-format reader; value comes from the entity's attribute record.
    virtual void ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int value);
    virtual void ImportDaf(const CDafObject& record);
    // Maps geometry imported in page units into the unit square, given the
    // page's rectangle in those units.
    virtual void MapFromPage(const CDRect& pageRect);
    virtual void WriteTag(std::ostream& out);
    // transform: from page coordinates to drawing coordinates.
    virtual void WriteDxf(std::ostream& out, const COrientedRect& transform);
    virtual void Reserved3(void* first, void* second);
    // Appends the entity's PDF page-content operators. mode: below 4, 4 and
    // above 4 are told apart by the line styles.
    virtual void ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames,
                           CCanvas* canvas, int mode);
    virtual void DumpText(std::ostream& out);
    // Adds the PDF fonts the entity uses; returns the count.
    virtual int CollectPdfFonts(int& count, std::list<std::string>& fontNames,
                                std::list<double>& fontHeights);
    // A copy of the entity, histories empty. With a container the copy is
    // added to it with an undo record and the container owns it; without
    // one the caller owns it (CloneDetached).
    virtual CVectorEntity* Clone(CEntityContainer* container) const;
    // Takes over the whole state of the source, which must be of the same
    // class; the entity keeps its own undo and redo histories.
    virtual void Assign(const CVectorEntity& source, CCanvas* canvas);
    // The rectangle encloses the entity (its bounds grown by half the line
    // width unless it is filled).
    virtual bool IsInside(const CDRect& rect) const;
    virtual bool Intersects(const CDRect& rect) const;
    virtual bool HitTest(const CDPoint& point, CCanvas& canvas) const;
    // Stores the bounds and repaints; the callers keep them in the page.
    virtual bool SetBounds(const CDRect& bounds, CCanvas& canvas);
    // Without handles: kHitEntity, kHitInsideBounds or kHitNothing. With
    // handles: the handle under the point, or 0.
    virtual int HitCode(const CDPoint& point, bool withHandles, CCanvas& canvas) const;
    virtual CVectorGroup* AsGroup();
    virtual bool GetGroup(CVectorGroup*& group);
    virtual CVectorText* AsText();
    virtual CVectorText* AsTextTarget();
    // Modes 1 and 2 invert the handle squares; any other draws nothing.
    virtual void DrawHandles(CCanvas& canvas, int mode);
    virtual int HandleCount() const;
    // Handles 1 to 8 run clockwise from the top-left corner, top being the
    // high y; any other number gives handle 1.
    virtual void HandlePosition(CDPoint& position, int handle) const;
    virtual int OppositeHandle(int handle) const;
    // The sizing cursor of a handle as the view shows it.
    virtual int HandleCursor(int handle, CCanvas& canvas) const;
    // False, with nothing changed, when the resized bounds would leave the
    // unit square.
    virtual bool DragHandle(int handle, const CDPoint& point, CCanvas& canvas);
    // The handle a drag goes on with.
    virtual int MapHandle(int handle, const CDPoint& point) const;
    // The bounds a handle dragged to the point would give; changes nothing.
    virtual void ResizedBounds(CDRect& bounds, int handle, const CDPoint& point, CCanvas& canvas) const;
    // The bounds of what the entity draws.
    virtual void DrawBounds(CDRect& bounds);
    // The bounds of a point path with the line width; false, with bounds
    // unchanged, for no points or a path that leaves the unit square.
    virtual bool BoundsOfPoints(CDRect& bounds, const std::vector<CDPoint>& points) const;
    // The map of the unit square onto the bounds, turned by the property
    // angle about the page origin.
    virtual void OrientedBounds(COrientedRect& oriented) const;
    virtual void OnPropertiesChanged(int flags);
    virtual void SetContainer(CEntityContainer* container);
    // No repaint and no unit-square check.
    virtual void ScaleAbout(const CDPoint& centre, const CDPoint& factors);
    virtual void SetProperties(const CVectEntityProp& source, const CVectEntityPropMask& mask, int flags);
    virtual bool IsNote() const;
    virtual bool GetNoteTexts(std::string& title, std::string& message, std::string& hyperlink) const;
    virtual void SetNoteTexts(const std::string& title, const std::string& message,
                              const std::string& hyperlink);
    virtual void AnimateOpen(CCanvas& canvas);
    virtual void DrawNoteMarker(CCanvas& canvas, bool suppress);
    virtual bool IsEllipticArc() const;
    // On while the select tool moves or resizes the entity.
    virtual void SetMode(bool tracking, CCanvas& canvas);
    virtual bool RotateAbout(const CDPoint& centre, const CAngle& angle);
    virtual bool ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping);
    // Writes the entity's element after previous (none for the first) under
    // parent and hands it to the caller in element, which the caller passes
    // empty; the base writes nothing and leaves it empty.
    virtual void WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                          std::unique_ptr<CPersistNode>& element);
    virtual void UpdateTypeCode();
    // The newest snapshot carries the action number.
    virtual bool HasUndo(int action) const;
    virtual bool HasRedo(int action) const;
    virtual void SaveUndo(int action);
    // Steps back to the newest undo snapshot and keeps the present state as
    // a redo snapshot tagged with the action; without a canvas nothing is
    // repainted.
    virtual void Undo(int action, CCanvas* canvas);
    virtual void Redo(int action, CCanvas* canvas);
    // Destroys every snapshot of the stack. The flag is kept for the
    // callers: no snapshot is shared, so there is nothing to keep alive.
    virtual bool ClearUndo(bool destroy);
    virtual bool ClearRedo(bool destroy);
    virtual bool UserFlag() const;
    virtual void SetUserFlag(bool flag);
    // The markup entity group numbers itself.
    virtual void AssignNumber(int& counter);
    virtual void PushUndo(int action);
    virtual void PushRedo(int action);
    // The stack must not be empty; an empty one gives none.
    virtual std::unique_ptr<CVectorEntity> PopUndo();
    virtual std::unique_ptr<CVectorEntity> PopRedo();
    // Added after the operations above: whether drawing would work out a
    // shape the entity does not have yet and its exports need (text lines,
    // arrowheads, an outline, an arc's circle).
    virtual bool NeedsLayout() const;
    // The snapshot of the present state that the histories keep, of the
    // entity's own class: a clone without a container, unless a kind keeps
    // less (a text its characters, not its glyphs).
    virtual std::unique_ptr<CVectorEntity> Snapshot() const;
    // Called on the newest snapshot of a history when a newer one goes on
    // top of it: it may give up what the newer one holds too, which no one
    // reads below the top. TakeBackFrom is called on it, with the same
    // newer snapshot, before that one leaves the history. Both do nothing
    // unless a kind keeps less: a typed character's snapshot of a long text
    // keeps what the character changed, not the whole text again.
    virtual void ShareWith(const CVectorEntity& newer);
    virtual void TakeBackFrom(const CVectorEntity& newer);

    // Repaints the bounds, grown by the line width unless filled.
    bool Invalidate(CCanvas& canvas);
    // The zoom-open effect of notes: a focus rectangle growing over the
    // rectangle, drawn and then erased by inversion.
    void AnimateRect(CCanvas& canvas, const CDRect& rect);
    // The CAD colour number (0-255) of the entity's colour, for DXF.
    int ColorToCadIndex() const;
    // Drags a handle by scaling about the opposite handle; a drag across the
    // opposite handle changes nothing.
    void ScaleByHandle(int handle, const CDPoint& point, CCanvas& canvas);
    // Clone without a container.
    std::unique_ptr<CVectorEntity> CloneDetached() const
    {
        return std::unique_ptr<CVectorEntity>(Clone(nullptr));
    }

    // The note (a saved view) and its number.
    bool HasNote() const { return m_note.m_valid && m_noteState == 1; }
    // False, outputs untouched, without a note.
    bool GetNote(int* number, CEntityNote* note) const;
    void SetNote(int number, const CEntityNote& note);
    // Numbered by the container; returns the number.
    int AttachNote(const CEntityNote& note);
    CEntityNote CopyNote() const;
    int NoteNumber() const { return m_noteNumber; }
    // The paper clip of a note, size high, its lower left at the anchor; it
    // stays upright whatever the turn of the view.
    void DrawNoteGlyph(CCanvas& canvas, const CDPoint& anchor, double size);
    // The clip's outline in glyph units (height 1), shared by the screen
    // marker and the PDF writers.
    static const std::vector<CDPoint>& NoteGlyphOutline();

    const CVectEntityProp& Properties() const { return m_prop; }
    CVectEntityProp& Properties() { return m_prop; }
    const CDRect& Bounds() const { return m_bounds; }
    // Stores the bounds without repainting.
    void AssignBounds(const CDRect& bounds) { m_bounds = bounds; }
    CEntityContainer* Container() const { return m_container; }
    bool IsDeleted() const { return m_deleted; }
    void SetDeleted(bool deleted) { m_deleted = deleted; }
    bool IsMapped() const { return m_mapped; }
    void SetMapped(bool mapped) { m_mapped = mapped; }
    bool IsTracking() const { return m_tracking; }
    bool GeometryChanged() const { return m_geometryChanged; }
    void SetGeometryChanged(bool changed) { m_geometryChanged = changed; }
    bool KeepSquare() const { return m_keepSquare; }
    void SetKeepSquare(bool keep) { m_keepSquare = keep; }
    bool MarkedDrawing() const { return m_markedDrawing; }
    void SetMarkedDrawing(bool marked) { m_markedDrawing = marked; }
    int PointCount() const { return static_cast<int>(m_points.size()); }
    // Whether every point lies on the page where `place` takes it. The
    // readers keep only points on the page, but a file may give points
    // outside the bounds it gives, which a check of the bounds misses.
    template <class Place>
    bool PointsStayOnPage(Place place) const
    {
        return std::all_of(m_points.begin(), m_points.end(),
                           [&place](const CDPoint& p) { return place(p).IsInUnitSquare(); });
    }
    const std::vector<CDPoint>& Points() const { return m_points; }
    std::vector<CDPoint>& Points() { return m_points; }
    double TextHeight() const { return m_prop.TextHeight(); }
    double Angle() const { return m_prop.Angle(); }
    int TypeCode() const { return m_typeCode; }
    void SetTypeCode(int typeCode) { m_typeCode = typeCode; }
    int ActionId() const { return m_actionId; }

    // The markup file the entity was read from.
    void SetFormatVersion(int major, int minor, int revision)
    {
        m_formatMajor = major;
        m_formatMinor = minor;
        m_formatRevision = revision;
    }
    int FormatMajor() const { return m_formatMajor; }
    int FormatMinor() const { return m_formatMinor; }
    int FormatRevision() const { return m_formatRevision; }
    bool LegacyConverted() const { return m_legacyConverted; }
    void SetLegacyConverted(bool converted) { m_legacyConverted = converted; }
    bool IsCurrentFormat() const { return m_currentFormat; }
    void SetCurrentFormat(bool current) { m_currentFormat = current; }

    const SnapshotStack& UndoStack() const { return m_undo; }
    const SnapshotStack& RedoStack() const { return m_redo; }

    // An old layer number's new one after a layer was inserted or deleted;
    // none for the deleted layer.
    using LayerMap = std::function<std::optional<int>(int)>;
    // Moves the entity, the members of a group and every snapshot of its
    // histories (with their members) to the new layer numbers, so that undo
    // after a layer change puts the entity back on the layer it was on. The
    // entity's own layer must not be the deleted one. A member on the deleted
    // layer takes its group's layer, on which it was shown. A snapshot on the
    // deleted layer could only bring back a state that no longer exists: it
    // is dropped with every snapshot beyond it (older undo steps, later redo
    // steps), so the entity's history ends at the step that took it off the
    // layer.
    void RenumberLayers(const LayerMap& newLayer);

protected:
    // The whole state except the point list (the point kinds copy theirs),
    // the action number, the user flag and the histories.
    CVectorEntity(const CVectorEntity& source);
    // The whole state, points included; the histories stay this entity's.
    CVectorEntity& operator=(const CVectorEntity& source);

    // The Clone of every kind ends here: with a container the copy is added
    // to it with an undo record.
    static CVectorEntity* AdoptClone(std::unique_ptr<CVectorEntity> copy, CEntityContainer* container);

    // Moves the bounds, repainting the old and the new place; moveRest moves
    // what else the kind keeps in page units. A zero offset changes nothing
    // and succeeds; a move that takes the bounds or a point off the page is
    // refused. The bounds moved are kept as the files write them, so that
    // the entity draws where it will when reopened.
    template <class MoveRest>
    bool MoveBoundsWith(const CDPoint& offset, CCanvas& canvas, MoveRest moveRest)
    {
        if (offset == CDPoint(0.0, 0.0))
            return true;
        const CDRect moved = m_bounds + offset;
        if (!moved.IsInUnitSquare() || !PointsStayOnPage([&offset](const CDPoint& p) { return p + offset; }))
            return false;
        Invalidate(canvas);
        m_bounds = RoundedAsWritten(moved);
        moveRest();
        return Invalidate(canvas);
    }
    // The points moved, kept as the files write them.
    static void MovePoints(std::vector<CDPoint>& points, const CDPoint& offset)
    {
        for (CDPoint& p : points)
            p = RoundedAsWritten(p + offset);
    }

    CVectEntityProp m_prop;
    CDRect m_bounds;
    bool m_deleted = false;
    bool m_tracking = false;
    // Derived geometry is recomputed at the next draw.
    bool m_geometryChanged = true;
    bool m_keepSquare = false;
    // Drawn in the selection colours by the markup controller.
    bool m_markedDrawing = false;
    // Not owned.
    CEntityContainer* m_container = nullptr;
    // False while imported geometry is still in page units.
    bool m_mapped = true;
    std::vector<CDPoint> m_points;
    int m_typeCode = MarkupEntityNone;
    int m_formatMajor = 0;
    int m_formatMinor = 0;
    int m_formatRevision = 0;
    bool m_legacyConverted = false;
    // The action number a snapshot was taken under.
    int m_actionId = 0;
    bool m_userFlag = false;
    bool m_currentFormat = false;
    // Newest at the back.
    SnapshotStack m_undo;
    SnapshotStack m_redo;
    CEntityNote m_note;
    int m_noteState = 1;
    int m_noteNumber = 0;

private:
    // Puts the snapshot's state into the entity, keeping the histories.
    void RestoreFrom(std::unique_ptr<CVectorEntity> snapshot, CCanvas* canvas);
};
