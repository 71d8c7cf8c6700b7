#include "markup_text.h"

#include "markup_exception.h"
#include "markup_tag.h"
#include "markup_token.h"
#include "mrk_entity_attributes.h"
#include "mrk_value_writers.h"
#include "old_mrk_attributes.h"
#include "text_caret.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace
{

static_assert(CMarkupText::kMaxTextLength <= CMarkupToken::maxStringLength, "every text written reads back");

constexpr const char* oldTextFont = "Courier New";
// The weight a bold text is read with.
constexpr double boldLineWidth = 1e-8;

constexpr const char* indent = "            ";

// A text height the property record can hold.
bool IsTextHeight(double height)
{
    return std::isfinite(height) && height > 0.0;
}

// Up to count characters, stopping before a line feed (which stays in the
// stream); a count below 1 reads nothing.
std::string ReadRecordPart(std::istream& in, long count)
{
    std::string part;
    using Traits = std::istream::traits_type;
    for (; count > 0; --count)
    {
        const int c = in.peek();
        if (c == Traits::eof() || c == '\n')
            break;
        part.push_back(static_cast<char>(in.get()));
    }
    return part;
}

} // namespace

CMarkupText::CMarkupText(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container,
                         CTextCaret* caret)
    : CVectorText(bounds, properties, container, caret)
{
}

CMarkupText::CMarkupText(const CMarkupText& source, CEntityContainer* container)
    : CVectorText(source, container)
{
}

void CMarkupText::ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping)
{
    CMarkupTag* entityTag = &tag;
    CMarkupTag* first = nullptr;
    const bool grouped = tag.Text() == "GROUP" && tag.TakeChild("ASC", first);
    if (grouped)
        entityTag = first;

    ReadMrkEntityAttributes(*entityTag, mapping, *this);
    // The first part goes before the last is joined: its offset is kept.
    const auto fail = [position = entityTag->Position()] { throw CMarkupException::EValid(position); };

    double x = 0.0;
    double y = 0.0;
    if (!entityTag->TakeReals("PT", &x, &y))
        fail();

    double slant = 0.0;
    entityTag->TakeReals("SLANT", &slant);
    // Any positive slant is italic: one that is no number is damage.
    if (!std::isfinite(slant))
        fail();
    m_prop.SetItalic(slant > 0.0);
    const bool bold = m_prop.LineWidth() > 0.0;
    m_prop.SetBold(bold);
    m_prop.SetFramed(m_prop.IsFilled());
    if (bold)
        m_prop.SetLineWidth(boldLineWidth);

    std::string face;
    if (entityTag->TakeStrings("FONT", &face))
        m_prop.SetFontFace(face.c_str());

    int schema = 0;
    entityTag->TakeInts("SCHEMA", &schema);

    double sizeX = 0.0;
    double sizeY = 0.0;
    if (!entityTag->TakeReals("SIZE", &sizeX, &sizeY))
        fail();
    const double height = mapping.Map(CDPoint(sizeX, sizeY)).Y();
    if (!IsTextHeight(height))
        fail();
    m_prop.SetTextHeight(height);

    if (schema == 0)
    {
        m_fitPending = true;
        m_prop.SetFontFace(oldTextFont);
    }

    std::string text;
    entityTag->TakeStrings("TEXT", &text);
    if (grouped)
    {
        // The first part is read; the others add their texts only.
        std::unique_ptr<CMarkupTag> part;
        tag.TakeChild("ASC", part);
        while (tag.TakeChild("ASC", part))
        {
            std::string more;
            part->TakeStrings("TEXT", &more);
            text += more;
            if (text.size() > kMaxTextLength)
                fail();
        }
    }
    SetReadText(text);
}

void CMarkupText::ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int value)
{
    (void)value;
    const int length = ReadOldMrkEntityAttributes(in, mapping, this);

    // Five values: the third is the height in file units, the fifth the
    // angle in degrees.
    double values[] = {0.0, 0.0, 0.3, 0.2, 0.0};
    CMarkupToken token;
    for (double& v : values)
    {
        token.Read(in);
        if (token.IsEnd() || token.IsIdentifier())
            break;
        if (token.IsReal())
            v = token.Real();
        else if (token.IsInteger())
            v = token.Int();
    }
    const auto fail = [&token] { throw CMarkupException::EValid(token.Position()); };

    // Kept in [0, 360): the native format writes no angle below 0.
    double angle = std::fmod(values[4] - mapping.m_angle, 360.0);
    if (angle < 0.0)
        angle += 360.0;
    const bool upright = mapping.m_angle == 0.0 || mapping.m_angle == 180.0;
    const double height = values[2] / (upright ? mapping.m_height : mapping.m_width);
    if (!std::isfinite(angle) || !IsTextHeight(height))
        fail();
    m_prop.SetAngle(angle);
    m_prop.SetTextHeight(height);
    m_fitPending = true;
    if (length < 1)
        fail();

    // The record: a first part of length / 2 - 1 characters, then the text,
    // length - 25 characters at most, each up to the end of its line. The
    // text ends at a NUL.
    ReadRecordPart(in, static_cast<long>(length / 2) - 1);
    constexpr long longest = static_cast<long>(kMaxTextLength);
    std::string text = ReadRecordPart(in, std::min(static_cast<long>(length) - 25, longest + 1));
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    if (text.size() > kMaxTextLength)
        fail();
    SetReadText(text);
    m_prop.SetFontFace(oldTextFont);
}

void CMarkupText::WriteTag(std::ostream& out)
{
    // The weight travels as the line width, the frame as the fill.
    const double lineWidth = m_prop.LineWidth();
    m_prop.SetLineWidth(m_prop.IsBold() ? 1.0 : 0.0);
    m_prop.SetFilled(m_prop.IsFramed() || m_prop.IsHide() || m_prop.IsHighlight());

    out << "         < ASC ";
    WriteMrkEntityAttributes(out, *this);
    out << " < FONT '";
    WriteMrkQuotedString(out, m_prop.FontFace());
    out << "'>\n";
    out << indent << "< PT " << m_bounds.MinX() << ' ' << m_bounds.MaxY() << " >";
    out << " < SLANT " << (m_prop.IsItalic() ? 1 : 0) << " >";
    out << "< SIZE 0 " << m_prop.TextHeight() << " >";
    out << " < SCHEMA " << m_schema << " >\n";
    out << indent << "<TEXT '";
    WriteMrkQuotedString(out, Text());
    out << "' > >\n";

    m_prop.SetLineWidth(lineWidth);
}

CVectorEntity* CMarkupText::Clone(CEntityContainer* container) const
{
    return AdoptClone(std::make_unique<CMarkupText>(*this, container), container);
}

void CMarkupText::Assign(const CVectorEntity& source, CCanvas* canvas)
{
    const auto& text = static_cast<const CMarkupText&>(source);
    CVectorText::Assign(text, canvas);
    m_schema = text.m_schema;
    m_reformatPending = true;
    if (!text.IsEmpty())
        return;
    EndEdit();
    // An undo restores without a canvas: there is no caret to hide then.
    if (canvas != nullptr)
        CTextCaret().HideIfShown(*canvas);
}

bool CMarkupText::RotateAbout(const CDPoint& centre, const CAngle& angle)
{
    const bool turned = CVectorRectangle::RotateAbout(centre, angle);
    if (angle.Degrees() != 0.0 && turned)
    {
        double textAngle = Angle() + angle.Degrees();
        if (textAngle >= 360.0)
            textAngle -= 360.0;
        m_prop.SetAngle(textAngle);
        // Brings the entity's record of lying on the page up to date.
        CDRect drawn;
        DrawBounds(drawn);
    }
    return turned;
}

void CMarkupText::UpdateTypeCode()
{
    m_typeCode = MarkupEntityText;
}
