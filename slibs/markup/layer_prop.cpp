/*
 * Keeps one layer-table entry and moves it to and from the tagged markup format: ReadMrk takes the
 * next LAYER row of a table into the fields, and WriteMrk prints them back as one quoted row.
 */
#include "layer_prop.h"

#include <cstring>
#include <ostream>
#include <utility>

#include "markup_exception.h"
#include "markup_tag.h"
#include "mrk_times_p.h"
#include "mrk_value_writers.h"

CLayerProp::CLayerProp(std::string name, std::string author, bool visible, int32_t time)
    : m_name(std::move(name)), m_author(std::move(author)), m_visible(visible), m_time(time)
{
}

void CLayerProp::GetAuthor(char* buffer, size_t length) const
{
    std::strncpy(buffer, m_author.c_str(), length);
}

void CLayerProp::ReadMrk(CMarkupTag& table, std::time_t fileTime)
{
    const CMarkupTag* row = table.FindChild("LAYER");
    if (row == nullptr)
        throw CMarkupException::EValid(table.Position());
    if (row->Children().size() < 4)
        throw CMarkupException::EValid(row->Position());
    std::string visible;
    std::string time;
    table.TakeStrings("LAYER", &m_name, &m_author, &visible, &time);
    // Any value that begins with '1' shows the layer; an empty value or any other first character
    // hides it.
    m_visible = !visible.empty() && visible.front() == '1';
    m_time = time.empty() ? MrkTimeStamp(fileTime) : MrkTimeStamp(time);
}

void CLayerProp::WriteMrk(std::ostream& out) const
{
    out << "         < LAYER '";
    WriteMrkQuotedString(out, m_name);
    out << "' '";
    WriteMrkQuotedString(out, m_author);
    // Visibility goes out as 1 or 0, which ReadMrk reads back to the same value.
    out << "' " << (m_visible ? 1 : 0) << ' ' << m_time << " >\n";
}
