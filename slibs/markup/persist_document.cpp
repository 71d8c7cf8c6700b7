// The markup document and page through the persistence interface: the walks
// of the structured formats, which hand every element to its entity's own
// reader and writer.

#include "markup_document.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>

#include "markup_exception.h"
#include "markup_extent.h"
#include "markup_persist.h"
#include "markup_token.h"

namespace
{

// These constants go into every exported header, whatever version the document was read with.
constexpr int exportMajor = 5;
constexpr int exportMinor = 1;
constexpr int exportRevision = 1;
constexpr const char* exportLanguage = "English";
constexpr const char* exportRegion = "USA";

// Both the layer table and the palette reject a negative count or one above the limit before any
// entry is touched.
bool IsTableCount(int count)
{
    return count >= 0 && count <= CMarkupDocument::kMaxTableEntries;
}

} // namespace

void CMarkupDocument::ReadPersist(CMarkupPersist& persist, const std::string& path, std::time_t defaultTime,
                                  const char* defaultFont)
{
    bool readSomething = false;
    if (CPersistNodePtr root = persist.OpenRead(path))
        readSomething = ReadPersistContents(persist, *root, defaultTime, defaultFont);
    // Every kind of failure, including a file that opens but yields no page, throws at position 0.
    // Whatever was already read stays in the document.
    if (!readSomething)
        throw CMarkupException::EValid(0);
}

bool CMarkupDocument::ReadPersistContents(CMarkupPersist& persist, CPersistNode& root, std::time_t defaultTime,
                                          const char* defaultFont)
{
    int major = 0;
    int minor = 0;
    int revision = 0;
    unsigned cookie = 0;
    std::string language;
    std::string region;
    // A failed header returns before any member changes.
    if (!persist.ReadHeader(root, major, minor, revision, cookie, language, region))
        return false;
    m_version = {major, minor, revision};
    // A zero cookie leaves the document's cookie as it was.
    if (cookie != 0)
        m_cookie.SetValue(cookie);
    m_nextNoteId = 1;

    int currentLayer = 0;
    // The layer count is handed to every page even when the table fails. This keeps each existing
    // page matched to the table as far as it was read.
    const bool layersRead = ReadPersistLayers(persist, root, currentLayer);
    // The pages the file does not list keep their entities, whatever layers
    // they are on; they learn the table's size all the same.
    for (const auto& page : m_pages)
        page->SetLayerCount(LayerCount());
    if (!layersRead)
        return false;
    // The edit layer from the file is taken only after the layer table read succeeds. It is
    // brought into range at the end.
    m_editLayer = currentLayer;
    if (!ReadPersistPalette(persist, root))
        return false;

    bool readSomething = false;
    int pageCount = 0;
    CPersistNodePtr pages = persist.ReadPages(root, pageCount);
    if (pages == nullptr)
        return false;
    // A negative page count runs no iterations, so readSomething stays false and the read fails.
    if (pageCount > kMaxPageCount)
        return false;
    for (int i = 0; i < pageCount; ++i)
    {
        CMarkupPage* page = GetPage(i);
        page->SetPageIndex(i);
        page->SetLayerCount(LayerCount());
        // The version must reach the page before its entities are read, because each entity is
        // given it before its own reader runs.
        page->SetFileVersion(VersionMajor(), VersionMinor(), Revision());
        // A page the file cannot supply keeps what it held and does not count towards
        // readSomething.
        if (CPersistNodePtr pageNode = persist.ReadPage(*pages, i))
        {
            page->ReadPersist(persist, *pageNode, defaultTime, m_layers, defaultFont);
            readSomething = true;
        }
    }
    pages.reset();

    m_modified = false;
    m_unsaved = false;
    // With three layers and an edit layer of 5 from the file, the edit layer becomes 2. With no
    // layers, the value read is kept.
    if (!m_layers.empty() && (m_editLayer < 0 || m_editLayer >= LayerCount()))
        m_editLayer = LayerCount() - 1;
    return readSomething;
}

bool CMarkupDocument::ReadPersistLayers(CMarkupPersist& persist, CPersistNode& root, int& currentLayer)
{
    int count = 0;
    const CPersistNodePtr table = persist.ReadLayerTable(root, count, currentLayer);
    if (table == nullptr || !IsTableCount(count))
        return false;
    // Surplus layers are dropped, so the table never holds more than the file's count. Existing
    // entries are overwritten in place.
    if (LayerCount() > count)
        m_layers.erase(m_layers.begin() + count, m_layers.end());
    bool result = true;
    for (int i = 0; i < count; ++i)
    {
        std::string name;
        std::string author;
        bool visible = false;
        std::time_t time = 0;
        // A name or author longer than a native string holds could be
        // saved, but not read back.
        if (!persist.ReadLayerEntry(*table, i, name, author, visible, time) ||
            name.size() > CMarkupToken::maxStringLength || author.size() > CMarkupToken::maxStringLength)
        {
            result = false;
            continue;
        }
        // The time is narrowed to 32 bits.
        CLayerProp entry(std::move(name), std::move(author), visible, static_cast<int32_t>(time));
        if (i < LayerCount())
            m_layers[static_cast<size_t>(i)] = std::move(entry);
        else
            m_layers.push_back(std::move(entry));
    }
    return result;
}

bool CMarkupDocument::ReadPersistPalette(CMarkupPersist& persist, CPersistNode& root)
{
    int count = 0;
    const CPersistNodePtr palette = persist.ReadPalette(root, count);
    if (palette == nullptr || !IsTableCount(count))
        return false;
    // Surplus colours are dropped and the rest are overwritten in place, as the layer table is.
    if (static_cast<int>(m_palette.size()) > count)
        m_palette.erase(m_palette.begin() + count, m_palette.end());
    bool result = true;
    for (int i = 0; i < count; ++i)
    {
        int red = 0;
        int green = 0;
        int blue = 0;
        if (!persist.ReadPaletteEntry(*palette, i, red, green, blue))
        {
            result = false;
            continue;
        }
        // Each component keeps its low 8 bits.
        const CVColor color(red, green, blue);
        if (i < static_cast<int>(m_palette.size()))
            m_palette[static_cast<size_t>(i)] = color;
        else
            m_palette.push_back(color);
    }
    return result;
}

// The result only tells whether the root was created. If the header, layers or palette fail, the
// pages are skipped and the modified flags stay set, yet the document is still finished and true
// is returned.
bool CMarkupDocument::WritePersist(CMarkupPersist& persist, const char* name, std::ostream& out)
{
    const CPersistNodePtr root = persist.CreateDocument(name != nullptr ? name : "", out);
    if (root == nullptr)
        return false;
    // As in the native save: imported entities still in page units go out
    // in page coordinates.
    MapImportedEntities();
    if (persist.WriteHeader(*root, exportMajor, exportMinor, exportRevision, m_cookie.Value(), exportLanguage,
                            exportRegion) &&
        WritePersistLayers(persist, *root) && WritePersistPalette(persist, *root))
    {
        if (const CPersistNodePtr pages = persist.WritePages(*root, PageCount()))
        {
            // A page whose node cannot be created is skipped. The rest are still written.
            for (int i = 0; i < PageCount(); ++i)
                if (const CPersistNodePtr page = persist.WritePage(*pages, i))
                {
                    m_pages[static_cast<size_t>(i)]->WritePersist(persist, *page);
                    // Only a page that was created is ended.
                    persist.EndPage(*page);
                }
            persist.EndPages(*pages);
        }
        m_modified = false;
        m_unsaved = false;
    }
    // The document is finished in every case where the root exists, even after a failed write.
    persist.WriteDocument(*root);
    return true;
}

bool CMarkupDocument::WritePersistLayers(CMarkupPersist& persist, CPersistNode& root) const
{
    // The edit layer is written as it stands, without checking it against the count.
    const CPersistNodePtr table = persist.WriteLayerTable(root, LayerCount(), m_editLayer);
    if (table == nullptr)
        return false;
    bool result = true;
    for (int i = 0; i < LayerCount(); ++i)
    {
        const CLayerProp& layer = m_layers[static_cast<size_t>(i)];
        if (!persist.WriteLayerEntry(*table, i, layer.m_name, layer.m_author, layer.m_visible, layer.m_time))
            result = false;
    }
    persist.EndLayerTable(*table);
    return result;
}

bool CMarkupDocument::WritePersistPalette(CMarkupPersist& persist, CPersistNode& root) const
{
    const int count = static_cast<int>(m_palette.size());
    const CPersistNodePtr palette = persist.WritePalette(root, count);
    if (palette == nullptr)
        return false;
    bool result = true;
    for (int i = 0; i < count; ++i)
    {
        const CVColor& color = m_palette[static_cast<size_t>(i)];
        if (!persist.WritePaletteEntry(*palette, i, color.Red(), color.Green(), color.Blue()))
            result = false;
    }
    persist.EndPalette(*palette);
    return result;
}

void CMarkupPage::ReadPersist(CMarkupPersist& persist, CPersistNode& page, std::time_t defaultTime,
                              const std::vector<CLayerProp>& layers, const char* defaultFont)
{
    // The structured files store unit-page coordinates.
    const CMarkupExtent identity;
    // Clearing first makes the read replace the page's entities instead of adding to them.
    Clear();
    int typeCode = 0;
    // Each call is passed the element before it, and the first call is passed null, to walk the
    // page's entities in order.
    CPersistNodePtr element = persist.ReadNextEntity(page, nullptr, typeCode);
    while (element != nullptr)
    {
        // A kind the format does not know is skipped; the factory's rule for
        // such codes is for its other callers.
        std::unique_ptr<CVectorEntity> entity =
            IsMarkupEntityType(typeCode) ? CreateEntityFromXmlType(persist, *element, typeCode) : nullptr;
        if (entity != nullptr)
        {
            entity->SetFormatVersion(m_fileVersion[0], m_fileVersion[1], m_fileVersion[2]);
            entity->ReadXml(persist, *element, identity);
            CompleteReadEntity(*entity, defaultTime, layers, defaultFont);
            AddEntity(std::move(entity), false, false);
        }
        int nextCode = 0;
        // The next element is fetched while the current one is still held, because the lookup
        // starts from it.
        CPersistNodePtr next = persist.ReadNextEntity(page, element.get(), nextCode);
        element = std::move(next);
        typeCode = nextCode;
    }
}

void CMarkupPage::WritePersist(CMarkupPersist& persist, CPersistNode& page) const
{
    const CPersistNodePtr entities = persist.WriteEntities(page);
    if (entities == nullptr)
        return;
    CPersistNodePtr previous;
    // The entities node is handed the previous written element, so each entity is written after
    // the last one that actually produced an element.
    for (const auto& e : m_entities)
    {
        // Imported entities that could not be placed on the page have no
        // page coordinates to write.
        if (e->IsDeleted() || !e->IsMapped())
            continue;
        CPersistNodePtr written;
        e->WriteXml(persist, previous.get(), *entities, written);
        // An entity that wrote nothing leaves the previous one in place.
        if (written != nullptr)
            previous = std::move(written);
    }
    previous.reset();
    persist.EndEntities(*entities);
}
