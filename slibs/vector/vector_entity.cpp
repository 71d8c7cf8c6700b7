/*
 * Gives the entity base its default behaviour and shared helpers. Most virtual operations do
 * nothing or return false, null or an empty result, for derived shapes to override. The rest work
 * on the shared state: the bounds and properties drive the containment tests, repainting and focus
 * animation. The container supplies palette colours, note numbers and ownership of clones. The
 * note fields are read and written through GetNote, SetNote and AttachNote.
 */
#include "vector_entity.h"

#include <algorithm>
#include <array>

#include "canvas.h"
#include "entity_container.h"

// Indexes a fixed table by type code. Code 0 and any code outside 0..15 give an empty view; for
// example, 4 gives "Arc".
std::string_view MarkupEntityElementName(int typeCode)
{
    static constexpr std::array<std::string_view, 16> names = {
        "",           "Line",
        "Arrow",      "Sketch",
        "Arc",        "Polyline",
        "Rectangle",  "Ellipse",
        "Polygon",    "Cloud",
        "Crossout",   "EntityGroup",
        "Changemark", "HyperChangemark",
        "Text",       "UnformattedText",
    };
    if (typeCode < 0 || typeCode >= static_cast<int>(names.size()))
        return {};
    return names[static_cast<size_t>(typeCode)];
}

// Line style 1 and every style not listed fall to the default; for example, style 3 gives "DOT".
std::string_view DxfLinetype(const CVectEntityProp& properties)
{
    switch (properties.LineStyle())
    {
        case 0:
            return "PHANTOM";
        case 2:
            return "DASHED";
        case 3:
            return "DOT";
        case 4:
            return "DASHDOT";
        default:
            return "CONTINUOUS";
    }
}

CVectorEntity::CVectorEntity() = default;

CVectorEntity::CVectorEntity(const CDRect& bounds, const CVectEntityProp& properties,
                             CEntityContainer* container)
    : m_prop(properties), m_bounds(bounds), m_container(container)
{
}

CVectorEntity::CVectorEntity(const CVectorEntity& source)
    : m_prop(source.m_prop), m_bounds(source.m_bounds), m_deleted(source.m_deleted),
      m_tracking(source.m_tracking), m_geometryChanged(source.m_geometryChanged),
      m_keepSquare(source.m_keepSquare), m_markedDrawing(source.m_markedDrawing),
      m_container(source.m_container), m_mapped(source.m_mapped), m_typeCode(source.m_typeCode),
      m_formatMajor(source.m_formatMajor), m_formatMinor(source.m_formatMinor),
      m_formatRevision(source.m_formatRevision), m_legacyConverted(source.m_legacyConverted),
      m_currentFormat(source.m_currentFormat), m_note(source.m_note), m_noteState(source.m_noteState),
      m_noteNumber(source.m_noteNumber)
{
}

CVectorEntity& CVectorEntity::operator=(const CVectorEntity& source)
{
    // Returning early on self-assignment skips the field-by-field copy below.
    if (this == &source)
        return *this;
    m_prop = source.m_prop;
    m_bounds = source.m_bounds;
    m_deleted = source.m_deleted;
    m_tracking = source.m_tracking;
    m_geometryChanged = source.m_geometryChanged;
    m_keepSquare = source.m_keepSquare;
    m_markedDrawing = source.m_markedDrawing;
    m_container = source.m_container;
    m_mapped = source.m_mapped;
    m_points = source.m_points;
    m_typeCode = source.m_typeCode;
    m_formatMajor = source.m_formatMajor;
    m_formatMinor = source.m_formatMinor;
    m_formatRevision = source.m_formatRevision;
    m_legacyConverted = source.m_legacyConverted;
    m_actionId = source.m_actionId;
    m_userFlag = source.m_userFlag;
    m_currentFormat = source.m_currentFormat;
    m_note = source.m_note;
    m_noteState = source.m_noteState;
    m_noteNumber = source.m_noteNumber;
    return *this;
}

CVectorEntity::~CVectorEntity()
{
    // Redo is cleared before undo; both get true.
    ClearRedo(true);
    ClearUndo(true);
}

void CVectorEntity::Draw(CCanvas& canvas, const CDRect* region)
{
    (void)canvas;
    (void)region;
}

// The entity is only flagged, not removed. Invalidating afterwards repaints the area it covered.
void CVectorEntity::Delete(CCanvas& canvas)
{
    m_deleted = true;
    Invalidate(canvas);
}

bool CVectorEntity::Move(const CDPoint& offset, CCanvas& canvas)
{
    AssertValid();
    // The empty callback adds no step of its own, so only what MoveBoundsWith does with the bounds
    // happens.
    return MoveBoundsWith(offset, canvas, [] {});
}

void CVectorEntity::Reserved1(void* first, void* second)
{
    (void)first;
    (void)second;
}

void CVectorEntity::Reserved2(void* first, void* second)
{
    (void)first;
    (void)second;
}

void CVectorEntity::ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping)
{
    (void)tag;
    (void)mapping;
}

void CVectorEntity::ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int value)
{
    (void)in;
    (void)mapping;
    (void)value;
}

void CVectorEntity::ImportDaf(const CDafObject& record)
{
    (void)record;
}

void CVectorEntity::MapFromPage(const CDRect& pageRect)
{
    (void)pageRect;
    // The page rectangle is ignored; only the mapped flag is set.
    m_mapped = true;
}

void CVectorEntity::WriteTag(std::ostream& out)
{
    (void)out;
}

void CVectorEntity::WriteDxf(std::ostream& out, const COrientedRect& transform)
{
    (void)out;
    (void)transform;
}

void CVectorEntity::Reserved3(void* first, void* second)
{
    (void)first;
    (void)second;
}

void CVectorEntity::ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames,
                              CCanvas* canvas, int mode)
{
    (void)out;
    (void)aspect;
    (void)fontNames;
    (void)canvas;
    (void)mode;
}

void CVectorEntity::DumpText(std::ostream& out)
{
    (void)out;
}

int CVectorEntity::CollectPdfFonts(int& count, std::list<std::string>& fontNames,
                                   std::list<double>& fontHeights)
{
    (void)fontNames;
    (void)fontHeights;
    // The count comes back unchanged and the lists are left as they are.
    return count;
}

CVectorEntity* CVectorEntity::AdoptClone(std::unique_ptr<CVectorEntity> copy, CEntityContainer* container)
{
    // With a container, ownership passes to AddEntity (called with true, false) and its result is
    // returned. Without one, the caller owns the released raw pointer.
    if (container != nullptr)
        return container->AddEntity(std::move(copy), true, false);
    return copy.release();
}

CVectorEntity* CVectorEntity::Clone(CEntityContainer* container) const
{
    // Goes through the base copy constructor, so the copy is a plain CVectorEntity whatever the
    // dynamic type of this is.
    return AdoptClone(std::unique_ptr<CVectorEntity>(new CVectorEntity(*this)), container);
}

void CVectorEntity::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = source;
}

namespace
{
// The bounds as the containment tests see them: the stroke counts unless
// the entity is filled.
CDRect StrokedBounds(const CDRect& bounds, const CVectEntityProp& prop)
{
    // For example, an unfilled entity with line width 4 is widened by 2 on each side; a filled one
    // keeps its bounds.
    CDRect r = bounds;
    if (!prop.IsFilled())
        r.Inflate(prop.LineWidth() / 2.0);
    return r;
}
} // namespace

bool CVectorEntity::IsInside(const CDRect& rect) const
{
    return rect.Encloses(StrokedBounds(m_bounds, m_prop));
}

bool CVectorEntity::Intersects(const CDRect& rect) const
{
    return StrokedBounds(m_bounds, m_prop).Intersects(rect);
}

bool CVectorEntity::SetBounds(const CDRect& bounds, CCanvas& canvas)
{
    // Equal bounds return true without any repaint.
    if (bounds == m_bounds)
        return true;
    // The old area is invalidated before the bounds change and the new area after, so both get
    // repainted.
    Invalidate(canvas);
    m_bounds = bounds;
    return Invalidate(canvas);
}

CVectorGroup* CVectorEntity::AsGroup()
{
    return nullptr;
}

bool CVectorEntity::GetGroup(CVectorGroup*& group)
{
    (void)group;
    return false;
}

CVectorText* CVectorEntity::AsText()
{
    return nullptr;
}

CVectorText* CVectorEntity::AsTextTarget()
{
    return nullptr;
}

void CVectorEntity::OnPropertiesChanged(int flags)
{
    (void)flags;
}

void CVectorEntity::SetContainer(CEntityContainer* container)
{
    m_container = container;
}

void CVectorEntity::SetProperties(const CVectEntityProp& source, const CVectEntityPropMask& mask, int flags)
{
    // The hook runs after the masked copy so it sees the new values. The type code is recomputed
    // last, after any change the hook makes.
    m_prop.CopyMasked(source, mask);
    OnPropertiesChanged(flags);
    UpdateTypeCode();
}

bool CVectorEntity::IsNote() const
{
    return false;
}

bool CVectorEntity::GetNoteTexts(std::string& title, std::string& message, std::string& hyperlink) const
{
    (void)title;
    (void)message;
    (void)hyperlink;
    return false;
}

void CVectorEntity::SetNoteTexts(const std::string& title, const std::string& message,
                                 const std::string& hyperlink)
{
    (void)title;
    (void)message;
    (void)hyperlink;
}

void CVectorEntity::AnimateOpen(CCanvas& canvas)
{
    AnimateRect(canvas, m_bounds);
}

bool CVectorEntity::IsEllipticArc() const
{
    return false;
}

bool CVectorEntity::NeedsLayout() const
{
    return false;
}

std::unique_ptr<CVectorEntity> CVectorEntity::Snapshot() const
{
    return CloneDetached();
}

void CVectorEntity::ShareWith(const CVectorEntity& newer)
{
    (void)newer;
}

void CVectorEntity::TakeBackFrom(const CVectorEntity& newer)
{
    (void)newer;
}

void CVectorEntity::SetMode(bool tracking, CCanvas& canvas)
{
    (void)canvas;
    m_tracking = tracking;
}

bool CVectorEntity::ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping)
{
    (void)persist;
    (void)element;
    (void)mapping;
    return false;
}

void CVectorEntity::WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                             std::unique_ptr<CPersistNode>& element)
{
    (void)persist;
    (void)previous;
    (void)parent;
    (void)element;
}

void CVectorEntity::UpdateTypeCode()
{
    m_typeCode = MarkupEntityNone;
}

bool CVectorEntity::UserFlag() const
{
    return m_userFlag;
}

void CVectorEntity::SetUserFlag(bool flag)
{
    m_userFlag = flag;
}

void CVectorEntity::AssignNumber(int& counter)
{
    (void)counter;
}

bool CVectorEntity::Invalidate(CCanvas& canvas)
{
    // A filled entity is invalidated without a stroke margin, matching StrokedBounds.
    const double width = m_prop.IsFilled() ? 0.0 : m_prop.LineWidth();
    canvas.InvalidateWorldRect(m_bounds, width, false, true);
    return true;
}

void CVectorEntity::AnimateRect(CCanvas& canvas, const CDRect& rect)
{
    // A width that is zero, negative or not a number, or a rectangle outside the unit square,
    // gives no animation.
    if (!(rect.Width() > 0.0) || !rect.IsInUnitSquare())
        return;
    // The step is the size of the device pixel at (0, 0), so each rectangle grows by about one
    // pixel.
    const CDRect pixel(canvas.PixelRegion(CLPoint(0, 0)));
    const CDPoint step(pixel.Width(), pixel.Height());
    // The second pass draws the same rectangles again, and the inversion
    // erases them.
    for (DWORD pause : {8u, 9u})
    {
        CDRect r = rect;
        for (int i = 0; i < 20; ++i)
        {
            canvas.DrawFocusRect(r);
            canvas.Sleep(pause);
            r.Inflate(step);
        }
    }
}

namespace
{
// The hue sector of a colour between two of its components.
int Sector(int a, int b)
{
    // A zero a gives sector 8 and a zero b gives sector 0, which also keeps the division below
    // from dividing by zero.
    if (a == 0)
        return 8;
    if (b == 0)
        return 0;
    // The ratio b/a is scaled to 128. For example, a = 200 and b = 100 give t = 64; that is not
    // below 64 but is below 82, so the sector is 3.
    const int t = (128 * b) / a;
    static constexpr int limits[] = {22, 44, 64, 82, 98, 111, 120, 126};
    for (int sector = 0; sector < 8; ++sector)
        if (t < limits[sector])
            return sector;
    return 8;
}
} // namespace

int CVectorEntity::ColorToCadIndex() const
{
    const int index = m_prop.Color();
    // Indices from 128 up (the special colours among them) have no CAD
    // colour; they must not reach the palette either.
    if (index >= 128)
        return 0;
    // Without a container the default palette colour is used, whatever the index.
    const CVColor c = m_container != nullptr ? m_container->LookupPaletteColor(index)
                                             : CEntityContainer::DefaultPaletteColor();
    const int red = c.Red();
    const int green = c.Green();
    const int blue = c.Blue();
    // Each component becomes a level 0..7 in bands of 32; for example, 200 gives 6.
    const int r = std::min(red / 32, 7);
    const int g = std::min(green / 32, 7);
    const int b = std::min(blue / 32, 7);

    // Equal levels take these codes: level 0 gives 219, level 7 gives 7, and levels 1..6 give 249
    // + level (level 3 gives 252).
    if (r == g && g == b)
    {
        if (r == 0)
            return 219;
        if (r == 7)
            return 7;
        return 249 + r;
    }
    // The key packs the levels in base 8 (r + 8g + 64b). For example, (255, 0, 0) has levels 7, 0,
    // 0, so the key is 7 and the result is 1.
    switch (r + 8 * g + 64 * b)
    {
        case 7:
            return 1;
        case 63:
            return 2;
        case 56:
            return 3;
        case 504:
            return 4;
        case 448:
            return 5;
        case 455:
            return 6;
        default:
            break;
    }

    int hue = 0;
    int shade = 0;
    // The strictly smallest component picks the branch; ties fall to the last branch. The hue
    // comes from the other two, offset by 0, 8 or 16. The shade is the level of the larger of
    // those two.
    if (red < green && red < blue)
    {
        hue = Sector(green, blue) + 8;
        shade = green > blue ? g : b;
    }
    else if (green < red && green < blue)
    {
        hue = Sector(blue, red) + 16;
        // A hue of 24 wraps round to 0, giving 24 values in all.
        if (hue == 24)
            hue = 0;
        shade = red > blue ? r : b;
    }
    else
    {
        hue = Sector(red, green);
        shade = green > red ? g : r;
    }
    // For example, (200, 100, 0) falls to the last branch: hue = Sector(200, 100) = 3 and shade =
    // r = 6, giving (3 + 1) * 10 + 1 = 41.
    return (hue + 1) * 10 + (7 - shade);
}

bool CVectorEntity::GetNote(int* number, CEntityNote* note) const
{
    // Returns false without touching either output when HasNote is false. A null output pointer is
    // simply skipped.
    if (!HasNote())
        return false;
    if (number != nullptr)
        *number = m_noteNumber;
    if (note != nullptr)
        *note = m_note;
    return true;
}

void CVectorEntity::SetNote(int number, const CEntityNote& note)
{
    // Sets the note state to 1 and takes the number as given, without asking the container.
    m_noteState = 1;
    m_note = note;
    m_noteNumber = number;
}

int CVectorEntity::AttachNote(const CEntityNote& note)
{
    // Without a container the assertion fires; in builds where it does not stop, the note is
    // numbered -1.
    VASSERT_TEXT(m_container != nullptr, "m_container != NULL");
    m_noteState = 1;
    m_note = note;
    m_noteNumber = m_container != nullptr ? m_container->NextNoteNumber() : -1;
    return m_noteNumber;
}

CEntityNote CVectorEntity::CopyNote() const
{
    CEntityNote copy = m_note;
    // Only the returned copy is marked valid; the stored note is not changed.
    copy.m_valid = true;
    return copy;
}
