// The markup text in the structured format: a laid-out text as its lines
// (Text), one that was never formatted as its frame and whole text
// (UnformattedText).

#include "markup_text.h"

#include "entity_bounds_p.h"
#include "markup_exception.h"
#include "markup_persist.h"
#include "xml_entity_attributes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int continuousLine = 1;
// The line width every text read from the structured format carries.
constexpr double readLineWidth = 1e-8;
// The tallest character whose lines, as many as a text may have, still lay
// out within what a double holds; the native files give heights up to it
// and beyond, far beyond any drawing.
constexpr double tallestText = std::numeric_limits<double>::max() / (4.0 * CMarkupText::kMaxTextLines);

[[noreturn]] void Reject()
{
    throw CMarkupException::EValid(0);
}

} // namespace

bool CMarkupText::ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping)
{
    if (!IsMarkupEntityType(m_typeCode))
        UpdateTypeCode();

    int colour = 0;
    int layer = 0;
    std::time_t time = 0;
    std::string author;
    double orientation = 0.0;
    bool italic = false;
    bool bold = false;
    bool opaqueBox = false;
    double charHeight = 0.0;
    std::string font;
    if (!persist.ReadTextAttributes(element, colour, layer, time, author, orientation, italic, bold, opaqueBox,
                                    charHeight, font))
        return false;
    RequireUsableMapping(mapping, 0);
    const double height = mapping.Map(CDPoint(0.0, charHeight)).Y();
    if (colour < 0 || layer < 0 || !std::isfinite(orientation) || !std::isfinite(charHeight) ||
        !(height > 0.0 && height <= tallestText))
        Reject();

    const bool filled = opaqueBox || m_prop.IsHide() || m_prop.IsHighlight();
    m_prop.SetColor(colour);
    m_prop.SetFillColor(colour);
    m_prop.SetLayer(layer);
    m_prop.SetTime(static_cast<int32_t>(time));
    m_prop.SetLineStyle(continuousLine);
    m_prop.SetAuthor(author.c_str());
    m_prop.SetAngle(orientation);
    m_prop.SetHide(false);
    m_prop.SetHighlight(false);
    m_prop.SetFilled(filled);
    m_prop.SetLineWidth(readLineWidth);
    m_prop.SetItalic(italic);
    m_prop.SetBold(bold);
    m_prop.SetFramed(opaqueBox);
    m_prop.SetFontFace(font.c_str());
    m_prop.SetTextHeight(height);

    if (m_typeCode == MarkupEntityText)
        ReadXmlLines(persist, element);
    else if (m_typeCode == MarkupEntityUnformattedText)
    {
        ReadXmlEntityExtents(persist, element, mapping, *this);
        std::string text;
        if (persist.ReadString(element, 0, text))
        {
            if (text.size() > kMaxTextLength)
                Reject();
            SetReadText(text);
        }
    }
    return true;
}

void CMarkupText::ReadXmlLines(CMarkupPersist& persist, CPersistNode& element)
{
    // The top-left corner of the frame, which the layout grows from: a
    // corner of the frame as read, which may stick out of the page as far
    // as any box drawn up to its edge. Without one the text keeps the corner
    // of the frame it was made with.
    double x = m_bounds.MinX();
    double y = m_bounds.MaxY();
    if (persist.ReadPoint(element, x, y) && !IsNearPage(CDPoint(x, y)))
        Reject();
    m_bounds = CDRect(CDPoint(x, y), CDPoint(x, y));

    int count = 0;
    const CPersistNodePtr lines = persist.ReadTextLines(element, count);
    if (lines == nullptr)
        return;
    if (count > kMaxTextLines)
        Reject();

    m_runs.clear();
    m_caretRun = m_runs.end();
    m_lastInserted = nullptr;
    CTextElementList& elements = ElementList();
    elements.clear();
    // One run per String read, over exactly its characters: a String that
    // cannot be read leaves no line, an empty one an empty run at its place,
    // so that the runs tile the elements.
    std::vector<std::size_t> lengths;
    std::size_t length = 0;
    for (int i = 0; i < count; ++i)
    {
        std::string text;
        if (!persist.ReadString(*lines, i, text))
            continue;
        length += text.size();
        if (length > kMaxTextLength)
            Reject();
        for (const char c : text)
            elements.push_back(std::make_unique<CTextGlyph>(c));
        lengths.push_back(text.size());
    }
    TextElementPos next = elements.begin();
    for (const std::size_t length : lengths)
    {
        const TextElementPos begin = next;
        std::advance(next, static_cast<std::ptrdiff_t>(length));
        m_runs.emplace_back(begin, next);
    }

    ElementsReplaced();
    CaretPos() = elements.begin();
    m_caretAfter = 0;
    m_caretRun = m_runs.begin();
    // The lines are the file's: the next drawing places them without
    // breaking them again.
    m_reformatPending = false;
    m_layoutPending = true;
}

void CMarkupText::WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                           std::unique_ptr<CPersistNode>& element)
{
    const bool unformatted = !IsEmpty() && m_runs.empty();
    element = persist.WriteEntity(parent, previous, unformatted ? MarkupEntityUnformattedText : MarkupEntityText);
    if (element == nullptr)
        return;
    persist.WriteTextAttributes(*element, m_prop.Color(), m_prop.Layer(), m_prop.Time(), m_prop.Author(),
                                m_prop.Angle(), m_prop.IsItalic(), m_prop.IsBold(), m_prop.IsFramed(),
                                m_prop.TextHeight(), m_prop.FontFace());
    if (unformatted)
    {
        WriteXmlEntityExtents(persist, *element, *this);
        persist.WriteString(*element, Text());
    }
    else
    {
        persist.WritePoint(*element, m_bounds.MinX(), m_bounds.MaxY());
        if (const CPersistNodePtr lines = persist.WriteTextLines(*element, static_cast<int>(m_runs.size())))
        {
            for (const CTextRun& run : m_runs)
                persist.WriteString(*lines, run.Text());
            persist.EndTextLines(*lines);
        }
    }
    persist.EndEntity(*element);
}
