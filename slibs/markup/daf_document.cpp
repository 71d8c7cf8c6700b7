// The DAF redline import: a parsed DAF file becomes one layer, a one-entry
// palette and a page of lines, rectangles, ellipses and changemarks per DAF
// page. The entities stay in the DAF file's page units until their page maps
// them through the page-extents hook (MapImportedEntities).

#include "markup_document.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <istream>
#include <string_view>

#include "daf_parser.h"
#include "markup_exception.h"
#include "mrk_times_p.h"

namespace
{

// The longest layer author a DAF title gives.
constexpr size_t maxTitleAuthor = 32;

// A DAF colour value: red in the low byte; a negative value is black.
CVColor DafColor(int value)
{
    if (value < 0)
        return CVColor(0, 0, 0);
    const auto component = [](int part) { return static_cast<uint8_t>(std::clamp(part, 0, 255)); };
    return CVColor(component(value % 256), component(value / 256 % 256), component(value / 65536));
}

std::string_view DafKeyword(int kind)
{
    switch (kind)
    {
    case 0:
        return "LINE";
    case 1:
        return "RECT";
    case 2:
        return "ELPS";
    case 3:
        return "POST";
    default:
        return {};
    }
}

} // namespace

void CMarkupDocument::ReadDaf(std::istream& in, std::time_t fileTime, const char* author, const char* defaultFont)
{
    if (in.peek() == '<' || author == nullptr)
        return;

    CDocuDafParser parser;
    if (!parser.Parse(in))
        throw CMarkupException::EValid(parser.Offset());
    const CDafDocument* daf = parser.Document();
    if (daf == nullptr)
        throw CMarkupException::EValid(0);

    if (parser.TextCount() > 0)
        m_nextNoteId = parser.TextCount();
    m_editLayer = 0;

    const std::string layerAuthor = daf->m_title.empty() ? std::string(author) : daf->m_title.substr(0, maxTitleAuthor);
    const std::time_t layerTime = daf->m_timeStamp > 0 ? daf->m_timeStamp : fileTime;
    if (m_layers.empty())
        m_layers.emplace_back("Layer 1", layerAuthor, true, MrkTimeStamp(layerTime));
    else
        m_layers.erase(m_layers.begin() + 1, m_layers.end());

    m_palette.resize(1);
    m_palette.front() = DafColor(parser.FirstColor());

    const int pageCount = static_cast<int>(daf->m_pages.size());
    for (int j = 0; j < pageCount; ++j)
    {
        if (PageCount() < j + 1)
            m_pages.push_back(std::make_unique<CMarkupPage>(*this, j));
        CMarkupPage& page = *m_pages[static_cast<size_t>(j)];
        page.SetPageIndex(j);
        page.SetLayerCount(LayerCount());
        page.ReadDaf(daf->m_pages[static_cast<size_t>(j)], layerTime, m_layers, defaultFont);
    }

    m_modified = false;
    m_unsaved = false;
}

void CMarkupDocument::MapImportedEntities()
{
    for (const auto& page : m_pages)
        page->MapImportedEntities();
}

void CMarkupPage::ReadDaf(const CDafPage& dafPage, std::time_t timeStamp, const std::vector<CLayerProp>& layers,
                          const char* defaultFont)
{
    Clear();
    for (const CDafObject& object : dafPage.m_objects)
    {
        const std::string_view keyword = DafKeyword(object.m_kind);
        std::unique_ptr<CVectorEntity> entity = CreateEntityFromTag(std::string(keyword), -1);
        if (entity == nullptr)
        {
            ReportUnknownEntityKind(keyword);
            continue;
        }
        entity->ImportDaf(object);
        CompleteReadEntity(*entity, timeStamp, layers, defaultFont);
        AddEntity(std::move(entity), false, false);
    }
}
