/*
 * Keeps a markup document's pages, layer table and palette in step. Pages are owned through
 * unique_ptr in m_pages. Each layer insertion or deletion is applied to every page before m_layers
 * changes, so the entities' layer indices and the table move together. GetPage grows the page list
 * on demand, while FindPage only looks. The palette starts with sixteen standard colours that a
 * template overwrites by position and extends, and ColorIndex appends any colour it does not find.
 * The traversals walk the pages in index order for dumps, PDF export, font collection, entity
 * queries and note listing.
 */
#include "markup_document.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <utility>

#include "vector_entity.h"

namespace
{

// The standard colours every palette starts with.
const CVColor standardColors[] = {
    {0, 0, 0},     {0, 0, 128},   {0, 128, 0},   {0, 128, 128}, {128, 0, 0},   {128, 0, 128},
    {128, 128, 0}, {192, 192, 192}, {128, 128, 128}, {0, 0, 255}, {0, 255, 0}, {0, 255, 255},
    {255, 0, 0},   {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
};

} // namespace

CMarkupDocument::CMarkupDocument(std::string name, const CVColor& backColor, const CVColor& contrastColor,
                                 int pageCount, const std::vector<CVColor>& paletteTemplate)
    : m_name(std::move(name)), m_contrastColor(contrastColor), m_backColor(backColor)
{
    AddPages(pageCount);
    InitPalette(paletteTemplate);
}

CMarkupDocument::~CMarkupDocument()
{
    DeletePages();
}

CMarkupPage* CMarkupDocument::GetPage(int pageIndex)
{
    // The count of pages up to the last index would not fit an int.
    if (pageIndex < 0 || pageIndex == std::numeric_limits<int>::max())
        return nullptr;
    // For example, with 3 pages GetPage(5) appends pages 3, 4 and 5 and then returns page 5.
    if (pageIndex >= PageCount())
        AddPages(pageIndex + 1);
    return FindPage(pageIndex);
}

CMarkupPage* CMarkupDocument::FindPage(int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= PageCount())
        return nullptr;
    // The range check above ensures the index is non-negative before the size_t conversion.
    return m_pages[static_cast<size_t>(pageIndex)].get();
}

void CMarkupDocument::AddPages(int count)
{
    // Each new page is given its index, which is the count before it is added. A count at or below
    // PageCount adds nothing.
    while (PageCount() < count)
        m_pages.push_back(std::make_unique<CMarkupPage>(*this, PageCount()));
}

CMarkupPage* CMarkupDocument::AddPage(const char* author)
{
    auto page = std::make_unique<CMarkupPage>(*this, PageCount());
    page->SetEditable(true);
    if (author != nullptr)
        page->SetAuthor(author);
    m_pages.push_back(std::move(page));
    m_cookie.SetValue(CDocumentCookie::kNone);
    return m_pages.back().get();
}

void CMarkupDocument::DeletePages()
{
    m_pages.clear();
}

int CMarkupDocument::EntityCount(int pageIndex)
{
    // Since this uses GetPage, a negative index gives 0, and an index past the end first appends
    // empty pages.
    const CMarkupPage* page = GetPage(pageIndex);
    return page != nullptr ? page->EntityCount() : 0;
}

void CMarkupDocument::InitPalette(const std::vector<CVColor>& paletteTemplate)
{
    m_palette.clear();
    m_palette.assign(std::begin(standardColors), std::end(standardColors));
    // For example, a template of 20 colours replaces all 16 standard entries and appends 4 more,
    // while a template of 3 replaces entries 0 to 2 and keeps 3 to 15.
    for (size_t i = 0; i < paletteTemplate.size(); ++i)
    {
        if (i < m_palette.size())
            m_palette[i] = paletteTemplate[i];
        else
            m_palette.push_back(paletteTemplate[i]);
    }
}

int CMarkupDocument::ColorIndex(const CVColor& color)
{
    // The linear search returns the lowest index when a colour appears twice. Because misses are
    // appended, the index returned always lies inside the palette.
    const auto it = std::find(m_palette.begin(), m_palette.end(), color);
    if (it != m_palette.end())
        return static_cast<int>(it - m_palette.begin());
    m_palette.push_back(color);
    return static_cast<int>(m_palette.size()) - 1;
}

void CMarkupDocument::AddLayer(const std::string& name, const std::string& author)
{
    InsertLayer(name, author, LayerCount());
}

void CMarkupDocument::InsertFirstLayer(const std::string& name, const std::string& author)
{
    InsertLayer(name, author, 0);
}

void CMarkupDocument::InsertLayer(const std::string& name, const std::string& author, int index)
{
    // An index equal to LayerCount is allowed and appends the layer; AddLayer relies on this.
    if (index < 0 || index > LayerCount())
        return;
    // Pages shift their entities' layer indices before the entry is inserted at the same position,
    // so every entity keeps pointing at its own entry.
    for (const auto& page : m_pages)
        page->InsertLayer(index);
    m_layers.insert(m_layers.begin() + index, CLayerProp(name, author, true, 0));
}

void CMarkupDocument::DeleteLayer(int index)
{
    // Layer returns null outside the table, which also keeps the erase below in range.
    if (Layer(index) == nullptr)
        return;
    for (const auto& page : m_pages)
        page->DeleteLayer(index);
    m_layers.erase(m_layers.begin() + index);
    // Deleting a layer marks the document modified; inserting or adding one does not.
    m_modified = true;
}

bool CMarkupDocument::RenameLayer(int index, const std::string& name)
{
    CLayerProp* layer = Layer(index);
    if (layer == nullptr)
        return false;
    layer->m_name = name;
    m_modified = true;
    return true;
}

std::string CMarkupDocument::LayerName(int index) const
{
    const CLayerProp* layer = Layer(index);
    return layer != nullptr ? layer->m_name : std::string();
}

CLayerProp* CMarkupDocument::Layer(int index)
{
    // Both overloads use the same test: the index must be non-negative and below the int count.
    return index >= 0 && index < LayerCount() ? &m_layers[static_cast<size_t>(index)] : nullptr;
}

const CLayerProp* CMarkupDocument::Layer(int index) const
{
    return index >= 0 && index < LayerCount() ? &m_layers[static_cast<size_t>(index)] : nullptr;
}

void CMarkupDocument::SetEditable(bool editable)
{
    m_editable = editable;
    for (const auto& page : m_pages)
        page->SetEditable(editable);
}

int CMarkupDocument::VersionMajor() const
{
    // unsetVersion marks a part that no file supplied, and the fallbacks give 3.3.1.
    return m_version[0] == unsetVersion ? 3 : m_version[0];
}

int CMarkupDocument::VersionMinor() const
{
    return m_version[1] == unsetVersion ? 3 : m_version[1];
}

int CMarkupDocument::Revision() const
{
    return m_version[2] == unsetVersion ? 1 : m_version[2];
}

CVectorEntity* CMarkupDocument::FindNote(int noteNumber) const
{
    for (const auto& page : m_pages)
        if (CVectorEntity* note = page->FindNote(noteNumber))
            return note;
    return nullptr;
}

void CMarkupDocument::WriteTextDump(std::ostream& out) const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        m_pages[i]->WriteTextDump(out, static_cast<int>(i));
}

void CMarkupDocument::ExportPdfPage(int pageIndex, std::string& out, double aspect,
                                    const std::list<std::string>& fontNames, CCanvas* canvas, int mode)
{
    if (CMarkupPage* page = FindPage(pageIndex))
        page->ExportPdf(out, aspect, fontNames, canvas, mode);
}

void CMarkupDocument::CollectPdfFonts(int pageIndex, int& count, std::list<std::string>& fontNames,
                                      std::list<double>& fontHeights) const
{
    if (const CMarkupPage* page = FindPage(pageIndex))
        page->CollectPdfFonts(count, fontNames, fontHeights);
}

void CMarkupDocument::QueryEntities(std::vector<CEntityQueryRecord>& records, CEntityQueryRecord& record,
                                    bool noteHoldersOnly)
{
    for (size_t i = 0; i < m_pages.size(); ++i)
    {
        // The same record is reused for every page; only its page field is set before each query,
        // so the other fields keep what the caller put in them.
        record.m_page = static_cast<int>(i);
        m_pages[i]->QueryEntities(records, record, noteHoldersOnly);
    }
}

void CMarkupDocument::ListNotes(std::vector<CNoteListEntry>& entries, CNoteListEntry& entry,
                                bool noteHoldersOnly, int pageIndex)
{
    // For a single page the entry's page field is left as the caller set it.
    if (pageIndex != -1)
    {
        if (const CMarkupPage* page = GetPage(pageIndex))
            page->ListNotes(entries, entry, noteHoldersOnly);
        return;
    }
    for (size_t i = 0; i < m_pages.size(); ++i)
    {
        entry.m_page = static_cast<int>(i);
        m_pages[i]->ListNotes(entries, entry, noteHoldersOnly);
    }
}
