/*
 * Keeps one window's ordered list of markup documents, backed by the process-wide registry
 * s_openDocuments that all sets share. Open finds a name in the registry or creates and registers
 * the document, then adds an entry and takes one reference. Close and the destructor drop one
 * reference per entry through Release, which unregisters and deletes a document at zero. Most
 * other methods look a name up in this set only and forward to that document, or walk every
 * document in set order. Opening, closing and loading bump s_generation, so Generation() shows
 * that the documents changed.
 */
#include "markup_set.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Shared by every set, in creation order; a document leaves it only in Release, just before it is
// deleted.
std::vector<CMarkupDocument*> CMarkupSet::s_openDocuments;
// Only a change counter that orders no other memory, so relaxed atomic operations are enough.
std::atomic<unsigned> CMarkupSet::s_generation{0};

namespace
{

bool SameName(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

CMarkupDocument* FindIn(const std::vector<CMarkupDocument*>& documents, const std::string& name)
{
    // The first match in vector order; with two documents whose names differ only in case, the
    // earlier one is always returned.
    const auto it = std::find_if(documents.begin(), documents.end(),
                                 [&name](const CMarkupDocument* d) { return SameName(d->Name(), name); });
    return it != documents.end() ? *it : nullptr;
}

} // namespace

CMarkupSet::CMarkupSet()
{
    // Also derives the contrast: white (255,255,255) inverts to (0,0,0), distance 765, well above
    // the threshold of 50.
    SetBackgroundColor(CVColor(255, 255, 255));
}

CMarkupSet::~CMarkupSet()
{
    // One Release per entry, so a document listed twice here drops two references.
    for (CMarkupDocument* document : m_documents)
        Release(document);
    m_documents.clear();
}

void CMarkupSet::Release(CMarkupDocument* document)
{
    // Pre-decrement: a document still held by another entry or set is kept. Each call must match a
    // reference taken in Open.
    if (--document->m_refCount > 0)
        return;
    // Unregistered before the delete, so FindOpen never hands out a deleted document.
    std::erase(s_openDocuments, document);
    delete document;
}

CMarkupDocument* CMarkupSet::Open(const std::string& name, int pageCount,
                                  const std::vector<CVColor>* paletteTemplate)
{
    NextGeneration();
    CMarkupDocument* document = FindOpen(name);
    if (document == nullptr)
    {
        // Only a new document takes this set's colours; one found already open keeps the colours
        // it was made with.
        document = new CMarkupDocument(name, m_backColor, m_contrastColor, pageCount,
                                       paletteTemplate != nullptr ? *paletteTemplate : std::vector<CVColor>());
        s_openDocuments.push_back(document);
    }
    // With [A, E] where E is editable, opening B gives [A, B, E]; with [A, B] and nothing editable
    // last, opening C gives [A, B, C].
    if (!m_documents.empty() && m_documents.back()->IsEditable())
        m_documents.insert(m_documents.end() - 1, document);
    else
        m_documents.push_back(document);
    // Taken for every entry, including a second entry for a name this set already holds.
    ++document->m_refCount;
    return document;
}

void CMarkupSet::Close(const std::string& name)
{
    NextGeneration();
    CMarkupDocument* document = Find(name);
    if (document == nullptr)
        return;
    // Each entry holds a reference of its own.
    const size_t entries = std::erase(m_documents, document);
    for (size_t i = 0; i < entries; ++i)
        Release(document);
}

CMarkupDocument* CMarkupSet::Find(const std::string& name) const
{
    return FindIn(m_documents, name);
}

CMarkupDocument* CMarkupSet::FindOpen(const std::string& name)
{
    return FindIn(s_openDocuments, name);
}

void CMarkupSet::OpenWithAuthor(const std::string& name, const char* author)
{
    if (CMarkupDocument* document = FindOpen(name))
        document->AddPage(author);
}

void CMarkupSet::GetDocumentNames(std::vector<std::string>& names) const
{
    for (const CMarkupDocument* document : m_documents)
        names.push_back(document->Name());
}

std::string CMarkupSet::GetDocumentName(int index) const
{
    // A negative index or one past the end gives the empty string rather than indexing.
    if (index < 0 || index >= static_cast<int>(m_documents.size()))
        return {};
    return m_documents[static_cast<size_t>(index)]->Name();
}

void CMarkupSet::Rename(const std::string& oldName, const std::string& newName)
{
    if (CMarkupDocument* document = Find(oldName))
        document->SetName(newName);
}

void CMarkupSet::SetEditable(const std::string& name, bool editable)
{
    // Clearing every document first keeps at most one editable. If the name is not held, the set
    // is left with none editable.
    if (editable)
        for (CMarkupDocument* document : m_documents)
            document->SetEditable(false);
    if (CMarkupDocument* document = Find(name))
        document->SetEditable(editable);
}

bool CMarkupSet::GetEditableName(char* buffer, int length, bool* unsaved) const
{
    const auto it = std::find_if(m_documents.begin(), m_documents.end(),
                                 [](const CMarkupDocument* d) { return d->IsEditable(); });
    if (it == m_documents.end())
        return false;
    if (buffer != nullptr && length > 0)
    {
        std::strncpy(buffer, (*it)->Name().c_str(), static_cast<size_t>(length));
        buffer[length - 1] = '\0';
    }
    if (unsaved != nullptr)
        *unsaved = (*it)->IsUnsaved();
    return true;
}

bool CMarkupSet::IsEditableUnsaved() const
{
    bool unsaved = false;
    // False when no document is editable, because unsaved then stays false.
    return GetEditableName(nullptr, 0, &unsaved) && unsaved;
}

void CMarkupSet::SetEditLayer(const std::string& name, int layer)
{
    if (CMarkupDocument* document = Find(name))
        document->SetEditLayer(layer);
}

bool CMarkupSet::IsModified() const
{
    return std::any_of(m_documents.begin(), m_documents.end(),
                       [](const CMarkupDocument* d) { return d->IsModified(); });
}

void CMarkupSet::SetModified(bool modified)
{
    for (CMarkupDocument* document : m_documents)
        document->SetModified(modified);
}

void CMarkupSet::SetBackgroundColor(const CVColor& color)
{
    m_backColor = color;
    m_contrastColor = CVColor(255 - color.Red(), 255 - color.Green(), 255 - color.Blue());
    // The sum is 3·|255 − 2c| for a grey of level c, so only mid-tones fall under 50. For example,
    // (120,130,140) inverts to (135,125,115), distance 15 + 5 + 25 = 45, so black is used.
    const int distance = std::abs(m_contrastColor.Red() - color.Red()) +
                         std::abs(m_contrastColor.Green() - color.Green()) +
                         std::abs(m_contrastColor.Blue() - color.Blue());
    if (distance < 50)
        m_contrastColor = CVColor();
    for (CMarkupDocument* document : m_documents)
    {
        // Documents shared with other sets take the new colours for those sets too.
        document->SetContrastColor(m_contrastColor);
        document->SetBackColor(m_backColor);
    }
}

void CMarkupSet::SetContrastColor(const CVColor& color)
{
    m_contrastColor = color;
    for (CMarkupDocument* document : m_documents)
        document->SetContrastColor(color);
}

int CMarkupSet::ColorIndex(const std::string& name, const CVColor& color)
{
    CMarkupDocument* document = Find(name);
    return document != nullptr ? document->ColorIndex(color) : -1;
}

void CMarkupSet::AddLayer(const std::string& documentName, const std::string& layerName,
                          const std::string& author)
{
    if (CMarkupDocument* document = Find(documentName))
        document->AddLayer(layerName, author);
}

void CMarkupSet::CopyLayers(const std::string& sourceName, const std::vector<int>& sourceLayers,
                            const std::string& targetName, int targetLayer)
{
    const CMarkupDocument* source = Find(sourceName);
    CMarkupDocument* target = Find(targetName);
    // Nothing is copied unless both names are held here and the target is editable.
    if (source == nullptr || target == nullptr || !target->IsEditable())
        return;
    // Source 5 pages and target 3 copy pages 0 to 2 only.
    const int pages = std::min(source->PageCount(), target->PageCount());
    for (int i = 0; i < pages; ++i)
    {
        // A fresh list per page, so the entities of all source layers for page i are cloned in one
        // AddClones call.
        CEntityList entities;
        for (int layer : sourceLayers)
            source->FindPage(i)->EntitiesOnLayer(layer, entities);
        target->FindPage(i)->AddClones(targetLayer, entities);
    }
}

void CMarkupSet::SetCookie(const std::string& name, const CDocumentCookie& cookie)
{
    if (CMarkupDocument* document = Find(name))
        document->SetCookie(cookie);
}

CDocumentCookie CMarkupSet::GetCookie(const std::string& name) const
{
    const CMarkupDocument* document = Find(name);
    // Falls back to kNeverComputed when this set does not hold the name.
    return CDocumentCookie(document != nullptr ? document->Cookie().Value() : CDocumentCookie::kNeverComputed);
}

void CMarkupSet::CollectPdfFonts(int pageIndex, int& count, std::list<std::string>& fontNames,
                                 std::list<double>& fontHeights) const
{
    for (const CMarkupDocument* document : m_documents)
        document->CollectPdfFonts(pageIndex, count, fontNames, fontHeights);
}

void CMarkupSet::ExportPdfPage(int pageIndex, std::string& out, double aspect,
                               const std::list<std::string>& fontNames, int mode)
{
    // No canvas is handed to the documents' export.
    for (CMarkupDocument* document : m_documents)
        document->ExportPdfPage(pageIndex, out, aspect, fontNames, nullptr, mode);
}

bool CMarkupSet::HasEntitiesOnPage(int pageIndex) const
{
    return std::any_of(m_documents.begin(), m_documents.end(),
                       [pageIndex](CMarkupDocument* d) { return d->EntityCount(pageIndex) > 0; });
}

void CMarkupSet::QueryEntities(int identifier, std::vector<CEntityQueryRecord>& records)
{
    (void)identifier;
    // One empty record serves as the starting record for every document's query.
    CEntityQueryRecord record;
    for (CMarkupDocument* document : m_documents)
        document->QueryEntities(records, record, false);
}

void CMarkupSet::QueryDocumentEntities(const std::string& name, std::vector<CEntityQueryRecord>& records,
                                       CEntityQueryRecord& record, bool noteHoldersOnly)
{
    if (CMarkupDocument* document = Find(name))
        document->QueryEntities(records, record, noteHoldersOnly);
}

void CMarkupSet::ListNotes(const std::string& name, std::vector<CNoteListEntry>& entries, CNoteListEntry& entry,
                           bool noteHoldersOnly, int pageIndex) const
{
    if (CMarkupDocument* document = Find(name))
        document->ListNotes(entries, entry, noteHoldersOnly, pageIndex);
}

void CMarkupSet::NumberNotes(unsigned start, unsigned step)
{
    // Carried across documents and pages, so the sequence runs on from one document to the next
    // within a page index. ClearNoteNumbers passes 0, 0, so every note gets 0.
    unsigned number = start;
    for (int pageIndex = 0;; ++pageIndex)
    {
        bool pageFound = false;
        for (CMarkupDocument* document : m_documents)
            if (CMarkupPage* page = document->FindPage(pageIndex))
            {
                pageFound = true;
                page->NumberNotes(number, step);
            }
        // The walk ends at the first page index that no document of the set has.
        if (!pageFound)
            return;
    }
}

void CMarkupSet::SetNoteDisplayNumber(int sequence, unsigned number)
{
    // Stops at the first page that reports a match; later pages and documents are not visited.
    for (CMarkupDocument* document : m_documents)
        for (int i = 0; i < document->PageCount(); ++i)
            if (document->FindPage(i)->SetNoteDisplayNumber(sequence, number))
                return;
}
