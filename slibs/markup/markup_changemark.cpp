/*
 * A changemark is a note kept as a rectangle. It is drawn as a card with a shadow and a folded
 * corner, or, as a hyperlink changemark, as a dotted frame. CNoteLayout derives the front, shadow,
 * fold and number box from the bounds and an up vector; Draw and ExportPdf both use it and record
 * the rectangle the note opens from in m_openRect, which AnimateOpen uses. The title, message and
 * hyperlink pass through the "POST" tag's "DESC" and "HYPERLINK" blocks, where a trailing blank on
 * the link marks a hyperlink changemark. They also pass through the structured element, DAF import
 * and the text dump. OnPropertiesChanged runs at construction and after each tag and XML read,
 * keeping the entity filled, unhidden and unhighlighted.
 */
#include "markup_changemark.h"

#include "canvas.h"
#include "daf_object.h"
#include "entity_bounds_p.h"
#include "entity_container.h"
#include "markup_box_p.h"
#include "markup_exception.h"
#include "markup_pdf.h"
#include "markup_persist.h"
#include "markup_tag.h"
#include "mrk_entity_attributes.h"
#include "mrk_note_record.h"
#include "mrk_uue_block.h"
#include "page_mapping.h"
#include "pdf_ops.h"
#include "word_wrapper.h"
#include "xml_entity_attributes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// The shadow's offset and the corner's fold, as parts of the note's size.
constexpr double shadowPart = 0.04;
// 0.5 - 2 * 0.04 = 0.42 of the note's size, measured from the centre.
constexpr double foldPart = 0.5 - 2 * shadowPart;
// The inner fold point lies 0.6 of the way from the centre to the outer fold point.
constexpr double innerFoldPart = 0.6;

// The least extent of an imported note with no extent of its own.
constexpr double smallestImport = 0.05;

// Column width the message is wrapped to in DumpText.
constexpr int messageWidth = 72;
constexpr int solidLine = 1;
constexpr int dottedLine = 3;
constexpr int solidFill = 1;
// Font size asked of the canvas for the drawn number.
constexpr int numberPointSize = 72;
// Stroke width of the PDF shadow outline for modes above 3; lower modes stroke with width 0.
constexpr double pdfHairline = 0.0008;

const CVColor black(0, 0, 0);
const CVColor white(255, 255, 255);

// Nine blanks before a tag line and twelve before a text block, as the writer lays them out.
constexpr std::string_view tagIndent = "         ";
constexpr std::string_view blockIndent = "            ";

int Brightness(const CVColor& colour)
{
    // The sum of the three channels, 0 to 765. The 192 thresholds below compare against this sum,
    // so pure red (255, 0, 0) counts as 255 and gets black ink.
    return colour.Red() + colour.Green() + colour.Blue();
}

CVColor Darkened(const CVColor& colour, int amount)
{
    // Each channel is lowered by the same amount and floored at 0: (20, 100, 200) darkened by 32
    // gives (0, 68, 168).
    return CVColor(std::max(colour.Red() - amount, 0), std::max(colour.Green() - amount, 0),
                   std::max(colour.Blue() - amount, 0));
}

std::string NumberText(unsigned number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", number);
    return text;
}

// The number is turned back by the quarter turns of the view its note
// saved, in degrees.
double NoteTurn(const CVectorEntity& entity)
{
    CEntityNote note;
    // Without a note the number stays upright.
    if (!entity.GetNote(nullptr, &note))
        return 0.0;
    const int turns = note.m_orientation;
    // Orientations 1, 2 and 3 give -90, -180 and -270 degrees; any other value, 0 included, gives
    // 0.
    return turns >= 1 && turns <= 3 ? -90.0 * turns : 0.0;
}

// How many widths of the front a number's indent divides into.
int DigitFactor(unsigned number)
{
    // 9 takes the largest factor, and ExportPdfNumber doubles its indent, so 9 ends at a third of
    // the front's width, the same as 1.
    if (number == 9)
        return 6;
    if (number < 10)
        return 3;
    if (number < 100)
        return 4;
    if (number < 1000)
        return 5;
    return 6;
}

// A note's minimum extent along one axis of the page.
CDRange AtLeastSmallest(const CDRange& range)
{
    // A range with width, even a negative one, is kept as it is. A zero-width range grows 0.05
    // above Low, or, if that would pass 1, takes the page's last 0.05. Low 0.3 gives 0.3..0.35,
    // and Low 0.98 gives 0.95..1.0.
    if (range.Width() != 0.0)
        return range;
    if (range.Low() + smallestImport > 1.0)
        return CDRange::FromLimits(1.0 - smallestImport, 1.0);
    return CDRange::FromLimits(range.Low(), range.Low() + smallestImport);
}

// The text of a "DESC" or "HYPERLINK" block, when it has one.
void ReadText(CMarkupTag& block, std::string& text)
{
    std::string read;
    // A block that cannot be read leaves text unchanged.
    if (!ReadMrkUueBlock(block, read))
        return;
    TrimTrailingNuls(read);
    text = std::move(read);
}

// The readers drop NULs at the end of a text, and so does the writer.
void WriteTextBlock(std::ostream& out, std::string_view keyword, std::string text)
{
    // text is taken by value so it can be trimmed without touching the caller's string.
    TrimTrailingNuls(text);
    out << blockIndent << "< " << keyword << '\n';
    WriteMrkUueBlock(out, text);
    out << blockIndent << ">\n";
}

// Ids of tool tips of changemarks without a note count up from the lowest
// int, far from any note number.
int NextOwnToolTipId()
{
    constexpr int first = std::numeric_limits<int>::min();
    constexpr int last = -1000000;
    // The counter is static, so every changemark draws from the same sequence.
    static int next = first;
    const int id = next;
    // After -1000000 the counter wraps to the lowest int, so ids cycle through about 2.1 billion
    // negative values.
    next = next == last ? first : next + 1;
    return id;
}

} // namespace

CNoteLayout::CNoteLayout(const CDRect& bounds, const CDPoint& up)
{
    const CDPoint shadowSize(shadowPart * bounds.Width(), shadowPart * bounds.Height());
    const CDPoint foldSize(foldPart * bounds.Width(), foldPart * bounds.Height());
    // lowerRight is derived from the up vector: up (0, 1) gives (1, -1), and up (1, 0) gives (-1,
    // -1).
    const CDPoint lowerRight(up.Y() - up.X(), -(up.X() + up.Y()));
    // offset is the shadow size taken along lowerRight, with its sign on each axis.
    const CDPoint offset = lowerRight * shadowSize;

    CDRect inner = bounds;
    inner.Deflate(shadowSize);
    // The front moves against lowerRight and the shadow with it, so the two sit two offsets apart
    // and the shadow shows past the front on that side.
    front = inner - offset;
    shadow = inner + offset;

    const CDPoint fold = lowerRight * foldSize;
    const CDPoint outer = bounds.Centre() + fold;
    const CDPoint innerPoint = bounds.Centre() + fold * innerFoldPart;
    // The fold triangle has three points: the outer x with the inner y, the inner point, and the
    // inner x with the outer y.
    corner = {CDPoint(outer.X(), innerPoint.Y()), innerPoint, CDPoint(innerPoint.X(), outer.Y())};

    numberBox = front;
    numberBox.Deflate(shadowSize);
    // The number box is the front shrunk by the shadow size once more and shifted a further offset
    // in the same direction as the front.
    numberBox -= offset;
}

void TrimTrailingNuls(std::string& text)
{
    // The first character is never removed, so a text made only of NULs keeps one, and an empty
    // text stays empty.
    while (text.size() > 1 && text.back() == '\0')
        text.pop_back();
}

CMarkupChangemark::CToolTipSlot::CToolTipSlot() : m_ownId(NextOwnToolTipId()) {}

void CMarkupChangemark::CToolTipSlot::Show(CCanvas& canvas, int id, const CDRect& rect,
                                           const std::string& text)
{
    // The tip this slot showed last is removed under its old id before the new one is added, so a
    // redraw with a changed id leaves no stale tip behind.
    if (m_shown)
        canvas.RemoveToolTip(m_shownId);
    canvas.AddToolTip(id, rect, text.c_str());
    m_shown = true;
    m_shownId = id;
}

CMarkupChangemark::CMarkupChangemark(const CDRect& bounds, const CVectEntityProp& properties,
                                     CEntityContainer* container)
    : CVectorRectangle(bounds, properties, container)
{
    // A plain changemark keeps square; MakeHyperlink clears this.
    m_keepSquare = true;
    OnPropertiesChanged(0);
}

void CMarkupChangemark::MakeHyperlink()
{
    m_isHyperlink = true;
    m_keepSquare = false;
    UpdateTypeCode();
}

void CMarkupChangemark::Draw(CCanvas& canvas, const CDRect* region)
{
    (void)region;
    // Colours come from the container's palette, so a changemark outside a page draws nothing and
    // shows no tool tip.
    if (m_container == nullptr)
        return;
    CVColor fill = m_container->LookupPaletteColor(m_prop.FillColor());
    CDRect numberBox;
    if (m_isHyperlink)
    {
        // A hyperlink changemark is a dotted frame in the fill colour with no brush. Its whole
        // bounds serve as both the open rectangle and the number box.
        canvas.SetPen(&fill, dottedLine, 0.0);
        canvas.SetBrush(nullptr, 0, false);
        canvas.DrawRectangle(m_bounds);
        m_openRect = m_bounds;
        numberBox = m_bounds;
    }
    else
    {
        // The layout follows the canvas's up vector, so the shadow and fold turn with the view.
        const CNoteLayout note(m_bounds, canvas.UpVector());
        m_openRect = note.front;
        numberBox = note.numberBox;
        canvas.SetPen(nullptr, 0, 0.0);
        if (!m_markedDrawing)
        {
            const CVColor paper = m_container->LookupPaletteColor(CEntityContainer::kBackgroundColorIndex);
            // The shadow is the paper colour darkened by a tenth of its channel sum: white paper
            // (765) loses 76 per channel, giving (179, 179, 179).
            const CVColor shadow = Darkened(paper, Brightness(paper) / 10);
            canvas.SetBrush(&shadow, solidFill, false);
            canvas.BeginOffscreen(note.shadow);
            canvas.DrawRectangle(note.shadow);
            canvas.EndOffscreen(true);
        }
        // A monochrome device shows the number only on white.
        if (m_displayNumber > 0 && canvas.IsMonochrome())
            fill = white;
        // The front is filled with no pen, since the pen was cleared above.
        canvas.SetBrush(&fill, solidFill, true);
        canvas.DrawRectangle(note.front);
        canvas.SetPen(&black, solidLine, 0.0);
        // The fold and outline are skipped while m_markedDrawing is set, unless UserFlag is set.
        // With UserFlag the fold takes the fill colour itself; otherwise the fill is darkened by
        // 32.
        if (!m_markedDrawing || UserFlag())
        {
            const CVColor fold = UserFlag() ? fill : Darkened(fill, 32);
            canvas.SetBrush(&fold, solidFill, true);
            canvas.DrawPolygon(note.corner);
            canvas.SetBrush(nullptr, 0, false);
            canvas.DrawRectangle(note.front);
            canvas.DrawPolyline(note.corner);
        }
    }
    if (m_displayNumber > 0)
        DrawNumber(canvas, numberBox, fill);

    int number = 0;
    // The tool tip uses the note number when the entity holds a note, and this slot's own negative
    // id otherwise. It is refreshed on every draw.
    const int id = GetNote(&number, nullptr) ? number : m_toolTip.OwnId();
    m_toolTip.Show(canvas, id, m_openRect, std::string(m_prop.Author()) + " : " + m_title);
}

void CMarkupChangemark::DrawNumber(CCanvas& canvas, const CDRect& box, const CVColor& fill)
{
    const std::string text = NumberText(m_displayNumber);
    // Ink is white on fills whose channel sum is below 192 and black otherwise; navy (0, 0, 128)
    // sums to 128 and gets white.
    const CVColor& ink = Brightness(fill) < 192 ? white : black;
    canvas.SetBrush(&ink, solidFill, false);
    HFONT previous = canvas.SetFont(m_prop.FontFace(), numberPointSize, false, false);
    canvas.PushRotation(box.Centre(), CAngle(NoteTurn(*this)), 1.0);
    canvas.DrawText(box.LowCorner(), text.c_str(), static_cast<int>(text.size()), box);
    // The rotation is popped and the previous font reselected, returning the canvas to the
    // caller's state.
    canvas.PopTransform();
    canvas.SelectFontHandle(previous);
}

void CMarkupChangemark::ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping)
{
    ReadMrkEntityAttributes(tag, mapping, *this);

    // The older layout: a frame, then the note's fill colour and its box
    // around the frame.
    if (!m_prop.IsFilled())
    {
        std::unique_ptr<CMarkupTag> frame;
        tag.TakeChild("FRCT", frame);
        CMarkupTag* fill = nullptr;
        if (tag.TakeChild("FRCT", fill))
        {
            int colour = m_prop.FillColor();
            // "COLOR" defaults to the current fill colour; a negative value throws at that child.
            fill->TakeInts("COLOR", &colour);
            if (colour < 0)
                throw CMarkupException::EValid(fill->Position());
            m_prop.SetFillColor(colour);
            m_prop.SetFilled(true);

            double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
            // "EXT" is required: four reals, mapped as two corners. A missing value, or a box that
            // does not fit the page, throws at the child.
            if (!fill->TakeReals("EXT", &x0, &y0, &x1, &y1))
                throw CMarkupException::EValid(fill->Position());
            CDRect box(mapping.Map(CDPoint(x0, y0)), mapping.Map(CDPoint(x1, y1)));
            if (!FitsPage(box))
                throw CMarkupException::EValid(fill->Position());
            // A box wider and taller than 0.06 is inflated by -0.03; a smaller one is kept as
            // read.
            if (box.Width() > 0.06 && box.Height() > 0.06)
                box.Inflate(-0.03);
            m_bounds = box;
        }
    }

    std::unique_ptr<CMarkupTag> block;
    if (tag.TakeChild("HYPERLINK", block))
    {
        // A "HYPERLINK" block that cannot be read leaves the link as it was, and the changemark
        // stays plain.
        ReadText(*block, m_hyperlink);
        // The writer marks a hyperlink changemark by a blank at the end.
        if (!m_hyperlink.empty() && m_hyperlink.back() == ' ')
        {
            MakeHyperlink();
            m_hyperlink.pop_back();
        }
    }
    // The first "DESC" is the title and the second the message; a missing one leaves its field as
    // it was.
    if (tag.TakeChild("DESC", block))
        ReadText(*block, m_title);
    CMarkupTag* message = nullptr;
    if (tag.TakeChild("DESC", message))
        ReadText(*message, m_message);
    // This call comes last so the flags it forces override what the attributes set.
    OnPropertiesChanged(0);
}

void CMarkupChangemark::ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int value)
{
    (void)in;
    (void)mapping;
    (void)value;
    // Nothing is read from the stream; only the note's property flags are forced.
    OnPropertiesChanged(0);
}

void CMarkupChangemark::ImportDaf(const CDafObject& record)
{
    m_mapped = false;
    ImportDafRecord(record, *this);
    m_title = record.m_title;
    // The title and message lose trailing NULs, as the tag readers trim them.
    TrimTrailingNuls(m_title);
    m_message = record.m_message;
    TrimTrailingNuls(m_message);
}

void CMarkupChangemark::MapFromPage(const CDRect& pageRect)
{
    MapBoxFromPage(pageRect, *this);
    // A note without width or height could be neither seen nor picked.
    m_bounds = CDRect(AtLeastSmallest(m_bounds.XRange()), AtLeastSmallest(m_bounds.YRange()));
}

void CMarkupChangemark::WriteTag(std::ostream& out)
{
    out << tagIndent << "< POST ";
    WriteMrkEntityAttributes(out, *this);
    out << '\n';

    // A blank at the end marks a hyperlink changemark, so the text's own
    // blanks at the end cannot be kept, nor the NULs the reader drops.
    std::string link = m_hyperlink;
    // find_last_not_of skips both blanks and NULs. For an all-blank or empty link it returns npos,
    // npos + 1 wraps to 0, and erase empties the string. For example, "a.htm  " becomes "a.htm",
    // and a hyperlink changemark then gets one blank back.
    link.erase(link.find_last_not_of(std::string_view(" \0", 2)) + 1);
    if (m_isHyperlink)
        link += ' ';
    // A plain changemark with no link writes no "HYPERLINK" block. A hyperlink one always writes
    // it, even when the link is just the marking blank; the reader drops that blank, leaving an
    // empty link.
    if (!link.empty())
        WriteTextBlock(out, "HYPERLINK", link);
    // The title and message are always written, in that order, because the reader takes the first
    // "DESC" as the title.
    WriteTextBlock(out, "DESC", m_title);
    WriteTextBlock(out, "DESC", m_message);
    out << tagIndent << ">\n";
}

void CMarkupChangemark::WriteDxf(std::ostream& out, const COrientedRect& transform)
{
    (void)out;
    (void)transform;
}

void CMarkupChangemark::ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames,
                                  CCanvas* canvas, int mode)
{
    (void)fontNames;
    (void)canvas;
    // The PDF layout uses the fixed up vector (0, 1), so the note is laid out unrotated whatever
    // the view.
    const CNoteLayout note(m_bounds, CDPoint(0.0, 1.0));
    m_openRect = note.front;
    const CVColor fill = PdfPaletteColor(*this, m_prop.FillColor());
    const CVColor paper = PdfPaletteColor(*this, CEntityContainer::kBackgroundColorIndex);
    const int paperBrightness = Brightness(paper);
    // The shadow is the paper colour darkened by a tenth of its sum when that sum is at most 192,
    // and by 32 otherwise. White paper gives (223, 223, 223); paper (30, 30, 30), sum 90, loses 9.
    const CVColor shadow = Darkened(paper, paperBrightness <= 192 ? paperBrightness / 10 : 32);

    // The whole note sits in one q ... Q pair, so the colours, widths and dashes set here end with
    // it.
    out += " q \n";
    PdfStrokeColor(shadow, out);
    PdfLineWidth(mode > 3 ? pdfHairline : 0.0, out);
    PdfDash(dottedLine, out);
    // The shadow is stroked dotted and then filled in the same colour.
    PdfRectangle(note.shadow, out);
    out += " S ";
    PdfFillColor(shadow, out);
    PdfRectangle(note.shadow, out);
    out += " f ";

    PdfFillColor(fill, out);
    PdfDash(solidLine, out);
    PdfRectangle(note.front, out);
    out += " f ";
    // The fold is filled with the fill colour darkened by 32 after the front, so it paints over
    // the front's corner.
    PdfFillColor(Darkened(fill, 32), out);
    PdfPath(note.corner, out);
    out += " f ";

    // The outline is white on fills with a sum of 192 or less and black otherwise, dashed in the
    // entity's line style.
    PdfStrokeColor(Brightness(fill) <= 192 ? white : black, out);
    PdfDash(m_prop.LineStyle(), out);
    PdfRectangle(note.front, out);
    out += " S ";
    PdfPath(note.corner, out);
    out += " S ";
    PdfDash(solidLine, out);

    if (HasNote())
    {
        // The glyph outline is scaled by half the note's height, starts a tenth of the width in
        // from MinX, sits at mid-height, and is stroked at 1/35 of the scale. A height of 0.1
        // gives a scale of 0.05 and a stroke of about 0.0014.
        const double size = m_bounds.Height() / 2.0;
        const double width = size / 35.0;
        const CDPoint origin(m_bounds.MinX() + m_bounds.Width() / 10.0,
                             m_bounds.MinY() + m_bounds.Height() / 2.0 - width / 2.0);
        std::vector<CDPoint> clip;
        clip.reserve(NoteGlyphOutline().size());
        for (const CDPoint& p : NoteGlyphOutline())
            clip.push_back(p * size + origin);
        PdfLineWidth(width, out);
        PdfPath(clip, out);
        out += " S  ";
    }

    if (m_displayNumber > 0)
        ExportPdfNumber(out, aspect, note.front, note.numberBox, fill);

    PdfStrokeColor(white, out);
    out += " Q\n";
}

void CMarkupChangemark::ExportPdfNumber(std::string& out, double aspect, const CDRect& front,
                                        const CDRect& numberBox, const CVColor& fill) const
{
    const unsigned number = m_displayNumber;
    PdfFillColor(Brightness(fill) <= 192 ? white : black, out);
    const double frontWidth = front.Width();
    const int factor = DigitFactor(number);
    double indent = 0.0;
    // The indent is the front width over the digit factor for 1, for 9 (doubled) or for an aspect
    // of 1 or more; otherwise it is 0.85 of the width over one less than the factor. With width
    // 0.3: 42 at aspect 1 gives 0.075, 9 gives 0.1, and 5 at aspect 0.5 gives 0.1275.
    if (number == 1 || number == 9 || aspect >= 1.0)
        indent = frontWidth / factor * (number == 9 ? 2.0 : 1.0);
    else
        indent = 0.85 * frontWidth / (factor - 1);
    const double height = 0.8 * numberBox.Height();

    out += " q 0 w BT  ";
    // Text starts on the number box's MaxY. The ' operator moves down one leading before showing,
    // and the leading equals the text height, so the line drops into the box.
    PdfTextMatrix(CDPoint(front.MinX() + indent, numberBox.MaxY()), out, " 1 0 0 1 ");
    PdfFont("TimesNewRoman", height, out);
    out += " 0 Tc 0 Tw 0 Tr ";
    // 80 Tz sets horizontal scaling to 80%, narrowing the digits.
    out += " 80 Tz ";
    PdfLeading(height, out);
    out += " (" + NumberText(number) + ") ' ";
    out += " ET   Q ";
}

void CMarkupChangemark::DumpText(std::ostream& out)
{
    // The dump is the title, a blank line, the message wrapped at 72 columns, and a separator.
    out << '\n' << m_title << "\n\n";
    CStreamWordWrapper wrapper(out);
    wrapper.Wrap(m_message, messageWidth);
    out << "\n--------\n\n";
}

CVectorEntity* CMarkupChangemark::Clone(CEntityContainer* container) const
{
    // The copy is made with the copy constructor and handed to the container by AdoptClone.
    return AdoptClone(std::make_unique<CMarkupChangemark>(*this), container);
}

// The caller must pass a changemark, since source is cast to one and copied whole.
void CMarkupChangemark::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    (void)canvas;
    *this = static_cast<const CMarkupChangemark&>(source);
}

bool CMarkupChangemark::HitTest(const CDPoint& point, CCanvas& canvas) const
{
    (void)canvas;
    // The whole bounds count, shadow margin included.
    return m_bounds.Contains(point);
}

// Whatever the flags, a changemark is never highlighted or hidden and is always filled.
void CMarkupChangemark::OnPropertiesChanged(int flags)
{
    (void)flags;
    m_prop.SetHighlight(false);
    m_prop.SetHide(false);
    m_prop.SetFilled(true);
}

bool CMarkupChangemark::IsNote() const
{
    return true;
}

bool CMarkupChangemark::GetNoteTexts(std::string& title, std::string& message, std::string& hyperlink) const
{
    title = m_title;
    message = m_message;
    hyperlink = m_hyperlink;
    // It always succeeds, and the hyperlink text is included.
    return true;
}

void CMarkupChangemark::SetNoteTexts(const std::string& title, const std::string& message,
                                     const std::string& hyperlink)
{
    m_title = title;
    m_message = message;
    m_hyperlink = hyperlink;
    // Touching the layer records the change on the page; without a container only the fields
    // change.
    if (m_container != nullptr)
        m_container->LayerTouched(m_prop.Layer());
}

void CMarkupChangemark::AnimateOpen(CCanvas& canvas)
{
    AnimateRect(canvas, m_openRect);
}

void CMarkupChangemark::DrawNoteMarker(CCanvas& canvas, bool suppress)
{
    // A hyperlink changemark draws no note marker.
    if (!m_isHyperlink)
        CVectorEntity::DrawNoteMarker(canvas, suppress);
}

bool CMarkupChangemark::ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping)
{
    ReadXmlEntityAttributes(persist, element, mapping, *this);
    // The flags are forced right after the attributes, before the extents and note are read.
    OnPropertiesChanged(0);
    ReadXmlEntityExtents(persist, element, mapping, *this);
    CEntityNote note;
    if (persist.ReadSavedView(element, note))
    {
        // A window the native record would refuse once saved.
        if (!std::all_of(note.m_clipWindow.begin(), note.m_clipWindow.end(), IsClipWindowSide))
            throw CMarkupException::EValid(0);
        note.m_valid = true;
        // Only a page hands out note numbers.
        if (m_container != nullptr)
            AttachNote(note);
        else
            SetNote(0, note);
    }
    // The texts are read whether or not a saved view was present.
    persist.ReadNote(element, m_title, m_message, m_hyperlink);
    return true;
}

void CMarkupChangemark::WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                                 std::unique_ptr<CPersistNode>& element)
{
    element = persist.WriteEntity(parent, previous,
                                  m_isHyperlink ? MarkupEntityHyperChangemark : MarkupEntityChangemark);
    // When no element is made, nothing more is written.
    if (element == nullptr)
        return;
    WriteXmlEntityAttributes(persist, *element, *this);
    WriteXmlEntityExtents(persist, *element, *this);
    // An empty saved view would read back as a note.
    if (HasNote())
        persist.WriteSavedView(*element, CopyNote());
    persist.WriteNote(*element, m_title, m_message, m_hyperlink);
    persist.EndEntity(*element);
}

void CMarkupChangemark::UpdateTypeCode()
{
    m_typeCode = m_isHyperlink ? MarkupEntityHyperChangemark : MarkupEntityChangemark;
}
