/*
 * Builds the entities behind the box-shaped markup tools and adds the changemark notes that go
 * with them. Each tool's CreateEntity makes its kind on the dragged rectangle with the tool's
 * properties and document. The rectangle tool's OnClick is inherited by the ellipse, crossout,
 * cloud and changemark tools. It hands the pressed box to PlaceChangemarkBeside, which adds,
 * selects and annotates a changemark on the page. The changemark tool handles its own releases:
 * after the base handling, it finds the single selected note and calls the note editor hook for
 * it.
 */
#include "markup_box_tools.h"

#include "canvas.h"
#include "entity_container.h"
#include "entity_note.h"
#include "markup_changemark.h"
#include "markup_cloud.h"
#include "markup_crossout.h"
#include "markup_rectangle.h"

namespace
{
// The note a tool attaches to a new changemark: empty, but present.
CEntityNote EmptyNote()
{
    CEntityNote note;
    // Only the valid flag is set; every other field keeps its default.
    note.m_valid = true;
    return note;
}
} // namespace

CVectorEntity* PlaceChangemarkBeside(CCanvas& canvas, CEntityContainer& page, const CVectEntityProp& properties,
                                     const CDRect& shape)
{
    // Both ranges must lie in the unit interval, the page's coordinates. Otherwise nothing is
    // added and null is returned.
    if (!shape.XRange().IsInUnitInterval() || !shape.YRange().IsInUnitInterval())
        return nullptr;
    // The anchor sits a tenth of the box in from MinX and a tenth in from MaxY. For a box 0.2..0.6
    // on both axes, it is (0.24, 0.56).
    const CDPoint anchor(shape.MinX() + 0.1 * shape.Width(), shape.MaxY() - 0.1 * shape.Height());
    const CDPoint pixel = canvas.PixelSize();
    double width = shape.Width() / 4.0;
    // Width divided by pixel width and multiplied by pixel height gives equal pixel counts on both
    // axes. With pixel size (1, 2) and width 0.1, the height is 0.2.
    double height = width / pixel.X() * pixel.Y();
    // If that height exceeds half the box's height, the height is capped at half and the width is
    // recomputed from it with the same pixel ratio, so the mark stays square on screen.
    if (shape.Height() / 2.0 < height)
    {
        height = shape.Height() / 2.0;
        width = height / pixel.Y() * pixel.X();
    }
    // Kept as the files keep it, to draw where it will when reopened.
    auto changemark = std::make_unique<CMarkupChangemark>(
        RoundedAsWritten(CDRect(anchor, anchor + CDPoint(width, -height))), properties, &page);
    // The page takes ownership of the new changemark; the returned pointer is then selected, given
    // its note and passed to the editor hook.
    CVectorEntity* added = page.AddEntity(std::move(changemark), true, false);
    page.Select(canvas, added);
    added->AttachNote(EmptyNote());
    // The editor hook is optional; without it, the changemark is still added with its empty note.
    if (g_editNoteHook != nullptr)
        g_editNoteHook(added, true, true, true, true);
    return added;
}

std::unique_ptr<CVectorEntity> CMarkupRectangleTool::CreateEntity(const CDRect& rect)
{
    return std::make_unique<CMarkupRectangle>(rect, m_properties, m_document);
}

void CMarkupRectangleTool::OnClick(CCanvas& canvas)
{
    // Without a document there is no page to add to, so the click does nothing.
    if (m_document != nullptr)
        PlaceChangemarkBeside(canvas, *m_document, m_properties, CDRect(g_pressPoint, g_currentPoint));
}

std::unique_ptr<CVectorEntity> CMarkupEllipseTool::CreateEntity(const CDRect& rect)
{
    return std::make_unique<CMarkupEllipse>(rect, m_properties, m_document);
}

std::unique_ptr<CVectorEntity> CMarkupCrossoutTool::CreateEntity(const CDRect& rect)
{
    return std::make_unique<CMarkupCrossout>(rect, m_properties, m_document);
}

std::unique_ptr<CVectorEntity> CMarkupCloudTool::CreateEntity(const CDRect& rect)
{
    return std::make_unique<CMarkupCloud>(rect, m_properties, m_document);
}

void CMarkupChangemarkTool::OnLButtonDown(CCanvas& canvas, const CDPoint& point)
{
    // Only a press outside the unit square, with a document present, clears the selection and
    // skips the base handling, so no box starts off the page.
    if (m_document != nullptr && !point.IsInUnitSquare())
    {
        m_document->DeselectAll(canvas);
        return;
    }
    CMarkupRectangleTool::OnLButtonDown(canvas, point);
}

void CMarkupChangemarkTool::OnLButtonUp(CCanvas& canvas, const CDPoint& point)
{
    // A release without a press that this tool recorded is ignored.
    if (!m_lButtonDown)
        return;
    CMarkupRectangleTool::OnLButtonUp(canvas, point);
    if (m_document == nullptr)
        return;
    // The new changemark is expected to be the only selection after the base release. With zero or
    // several entities selected, or a selection that is not a note, the editor is not opened.
    const CEntityList selection = m_document->GetSelection();
    if (selection.size() != 1 || !selection.front()->IsNote())
        return;
    CVectorEntity* changemark = selection.front();
    // The empty note is attached only when the tool was built with attachEmptyNote; the hook is
    // then told whether the entity holds a note.
    if (m_attachEmptyNote)
        changemark->AttachNote(EmptyNote());
    if (g_editNoteHook != nullptr)
        g_editNoteHook(changemark, true, true, changemark->HasNote(), true);
}

std::unique_ptr<CVectorEntity> CMarkupChangemarkTool::CreateEntity(const CDRect& rect)
{
    auto changemark = std::make_unique<CMarkupChangemark>(rect, m_properties, m_document);
    // Hyperlink mode gives the new changemark the hyperlink type code and lets it resize freely
    // before the base tool receives it.
    if (m_hyperlinkMode)
        changemark->MakeHyperlink();
    return changemark;
}
