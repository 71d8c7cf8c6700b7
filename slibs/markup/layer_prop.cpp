#include "layer_prop.h"

#include <cstring>
#include <utility>

CLayerProp::CLayerProp(std::string name, std::string author, bool visible, int32_t time)
    : m_name(std::move(name)), m_author(std::move(author)), m_visible(visible), m_time(time)
{
}

void CLayerProp::GetAuthor(char* buffer, size_t length) const
{
    std::strncpy(buffer, m_author.c_str(), length);
}
