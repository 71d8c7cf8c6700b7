/*
 * Reads the attribute block of an entity tag into the entity's property record, note and bounds,
 * and writes the block back out. Reading runs stroke, fill, bounds, note and stamp in that order.
 * Writing puts bounds first, then stroke, fill, stamp and note. Any negative index or style, or
 * any width or angle that is not finite, throws EValid at the tag's position. ReadBookmark turns a
 * "BMRK" child into the entity's note.
 */
#include "mrk_entity_attributes.h"

#include "entity_bounds_p.h"
#include "entity_container.h"
#include "markup_exception.h"
#include "markup_extent.h"
#include "markup_tag.h"
#include "mrk_note_record.h"
#include "mrk_uue_block.h"
#include "mrk_value_writers.h"
#include "page_mapping.h"
#include "vector_entity.h"

#include <cmath>
#include <ostream>
#include <string>
#include <string_view>

namespace
{

// Indent of the two lines on which WriteMrkEntityNote opens and closes the "BMRK" block.
constexpr std::string_view bookmarkIndent = "            ";

// An index or style the property record cannot hold.
void CheckNotNegative(int value, const CMarkupTag& tag)
{
    if (value < 0)
        throw CMarkupException::EValid(tag.Position());
}

// The keyword's value, or absent when the tag has none.
int TakeNotNegative(CMarkupTag& tag, std::string_view keyword, int absent = 0)
{
    int value = absent;
    tag.TakeInts(keyword, &value);
    // The default is checked like a read value; the defaults used here, 0 and 1, always pass.
    CheckNotNegative(value, tag);
    return value;
}

// Throws for NaN and for either infinity.
void CheckFinite(double value, const CMarkupTag& tag)
{
    if (!std::isfinite(value))
        throw CMarkupException::EValid(tag.Position());
}

void ReadBookmark(CMarkupTag& bookmark, CVectorEntity& entity)
{
    int number = 0;
    if (!bookmark.TakeInts("UID", &number))
        throw CMarkupException::EValid(bookmark.Position());
    std::string record;
    if (!ReadMrkUueBlock(bookmark, record))
        throw CMarkupException::EValid(bookmark.Position());

    CEntityNote note;
    note.m_valid = true;
    CEntityContainer* container = entity.Container();
    // Without a container the record is never parsed, so the note keeps its default fields with
    // only m_valid set.
    if (container != nullptr &&
        !ReadMrkNoteRecord(record, note, container->PageRect(), entity.IsCurrentFormat()))
        throw CMarkupException::EValid(bookmark.Position());
    // Only a page hands out note numbers; a detached entity keeps 0 until it
    // is numbered.
    if (number == 0 && container != nullptr)
        entity.AttachNote(note);
    else
        entity.SetNote(number, note);
}

} // namespace

void ReadMrkEntityAttributes(CMarkupTag& tag, const CMarkupExtent& mapping, CVectorEntity& entity)
{
    // Stroke comes first because it checks that the mapping is usable before any mapping is done,
    // and because it sets the fill colour to "COLOR" so that a later "FCOLOR" can replace it.
    ReadMrkEntityStroke(tag, mapping, entity);
    ReadMrkEntityFill(tag, entity);

    double lowX = 0.0, lowY = 0.0, highX = 0.0, highY = 0.0;
    if (!tag.TakeReals("EXT", &lowX, &lowY, &highX, &highY))
        throw CMarkupException::EValid(tag.Position());
    const CDRect bounds =
        ShiftedIntoPage(mapping.Map(CDPoint(lowX, lowY)), mapping.Map(CDPoint(highX, highY)));
    // The bounds are stored before the fit check, so the entity keeps them even when the check
    // throws.
    entity.AssignBounds(bounds);
    if (!FitsPage(bounds))
        throw CMarkupException::EValid(tag.Position());

    ReadMrkEntityNote(tag, entity);
    ReadMrkEntityStamp(tag, mapping, entity);
}

void ReadMrkEntityStroke(CMarkupTag& tag, const CMarkupExtent& mapping, CVectorEntity& entity)
{
    RequireUsableMapping(mapping, tag.Position());
    CVectEntityProp& prop = entity.Properties();

    const int colour = TakeNotNegative(tag, "COLOR");
    prop.SetColor(colour);
    prop.SetFillColor(colour);

    double width = 0.0;
    // A missing "LWID" leaves 0. The check runs after mapping, so a mapped length that becomes
    // infinite throws as well.
    tag.TakeReals("LWID", &width);
    width = mapping.MapLength(width);
    CheckFinite(width, tag);
    prop.SetLineWidth(width);

    prop.SetLayer(TakeNotNegative(tag, "LNUM"));
}

void ReadMrkEntityFill(CMarkupTag& tag, CVectorEntity& entity)
{
    CVectEntityProp& prop = entity.Properties();

    // Some kinds are made with a fill mode already set.
    prop.SetFilled(false);
    int fillColour = 0;
    if (tag.TakeInts("FCOLOR", &fillColour))
    {
        CheckNotNegative(fillColour, tag);
        prop.SetFillColor(fillColour);
        prop.SetFilled(true);
    }

    int highlight = 0;
    int hide = 0;
    tag.TakeInts("HIGHLT", &highlight);
    tag.TakeInts("HIDE", &hide);
    // "HIDE" wins when both are set. A zero value clears neither flag.
    if (hide != 0)
        prop.SetHide(true);
    else if (highlight != 0)
        prop.SetHighlight(true);
}

void ReadMrkEntityNote(CMarkupTag& tag, CVectorEntity& entity)
{
    CMarkupTag* bookmark = nullptr;
    if (tag.TakeChild("BMRK", bookmark))
        ReadBookmark(*bookmark, entity);
}

void ReadMrkEntityStamp(CMarkupTag& tag, const CMarkupExtent& mapping, CVectorEntity& entity)
{
    (void)mapping;
    CVectEntityProp& prop = entity.Properties();

    int time = 0;
    tag.TakeInts("TIME", &time);
    prop.SetTime(time);

    // The default of 1 matches the writer, which leaves "LSTYLE" out when it is 1.
    prop.SetLineStyle(TakeNotNegative(tag, "LSTYLE", 1));

    std::string author;
    tag.TakeString("AUTHOR", author);
    prop.SetAuthor(author.c_str());

    double angle = 0.0;
    if (tag.TakeReals("ORIENT", &angle))
    {
        CheckFinite(angle, tag);
        // Only a positive angle is stored; 0 or a negative angle leaves the property as it was,
        // which matches the writer's Angle() > 0 test.
        if (angle > 0.0)
            prop.SetAngle(angle);
    }
}

void WriteMrkEntityAttributes(std::ostream& out, const CVectorEntity& entity)
{
    // The fill colour is written only for a filled entity.
    WriteMrkEntityAttributes(out, entity, entity.Properties().IsFilled());
}

void WriteMrkEntityAttributes(std::ostream& out, const CVectorEntity& entity, bool withFillColour)
{
    out << " < EXT ";
    WriteRect(out, entity.Bounds());
    out << " >";
    WriteMrkEntityStroke(out, entity);
    WriteMrkEntityFill(out, entity, withFillColour);
    WriteMrkEntityStamp(out, entity);
    WriteMrkEntityNote(out, entity);
}

void WriteMrkEntityStroke(std::ostream& out, const CVectorEntity& entity)
{
    const CVectEntityProp& prop = entity.Properties();
    WriteMrkIntTag(out, "COLOR", prop.Color());
    // The width is written with the stream's current number formatting.
    out << " < LWID " << prop.LineWidth() << " >";
    WriteMrkIntTag(out, "LNUM", prop.Layer());
}

void WriteMrkEntityFill(std::ostream& out, const CVectorEntity& entity, bool withFillColour)
{
    const CVectEntityProp& prop = entity.Properties();
    if (withFillColour)
        WriteMrkIntTag(out, "FCOLOR", prop.FillColor());
    if (prop.IsHide())
        WriteMrkIntTag(out, "HIDE", 1);
    else if (prop.IsHighlight())
        WriteMrkIntTag(out, "HIGHLT", 1);
}

void WriteMrkEntityNote(std::ostream& out, const CVectorEntity& entity)
{
    int number = 0;
    CEntityNote note;
    // An entity without a note writes nothing.
    if (!entity.GetNote(&number, &note))
        return;
    std::string record;
    const CEntityContainer* container = entity.Container();
    // A detached entity gets a default rectangle.
    WriteMrkNoteRecord(record, note, container != nullptr ? container->PageRect() : CDRect());
    out << '\n' << bookmarkIndent << "<BMRK ";
    // The note number is written as unsigned, so a negative number is written as its unsigned
    // wrap.
    WriteMrkUnsignedTag(out, "UID", static_cast<unsigned>(number));
    out << '\n';
    WriteMrkUueBlock(out, record);
    out << bookmarkIndent << ">\n";
}

void WriteMrkEntityStamp(std::ostream& out, const CVectorEntity& entity)
{
    const CVectEntityProp& prop = entity.Properties();
    WriteMrkIntTag(out, "TIME", prop.Time());
    if (prop.LineStyle() != 1)
        WriteMrkIntTag(out, "LSTYLE", prop.LineStyle());
    // An empty author is left out, and the reader takes a missing one as empty.
    if (prop.Author()[0] != '\0')
    {
        out << " < AUTHOR '";
        WriteMrkQuotedString(out, prop.Author());
        out << "' >";
    }
    if (prop.Angle() > 0.0)
        out << " < ORIENT " << prop.Angle() << " >";
}
