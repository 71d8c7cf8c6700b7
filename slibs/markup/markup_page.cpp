/*
 * Answers the entity container's host questions for one page by forwarding them to the owning
 * document: palette and window colours, layer names, note numbers, the modified flag and edit
 * rights. The remaining methods walk the page's entity list for jobs the document runs page by
 * page: the text dump, PDF content and fonts, cloning entities onto a layer, and the note queries.
 * QueryEntities stamps each changemark it records with a query sequence number, and
 * SetNoteDisplayNumber finds entities by that stamp, so a display number can only be set on an
 * entity a query has already numbered.
 */
#include "markup_page.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <ostream>

#include "markup_changemark.h"
#include "markup_document.h"
#include "markup_entity_group.h"

// The base container takes the document's layer count once, here; a later change to the document's
// table reaches the page only through SetLayerCount.
CMarkupPage::CMarkupPage(CMarkupDocument& document, int pageIndex)
    : CEntityContainer(document.LayerCount()), m_document(&document)
{
    m_pageIndex = pageIndex;
}

int CMarkupPage::PaletteSize() const
{
    return static_cast<int>(m_document->Palette().size());
}

// The two window-colour indices are tested before the range check, so they answer from the
// document although they lie past the palette. Any other index outside 0 to PaletteSize()-1,
// negative ones included, gets the default colour. Example: with 16 entries, index 15 reads the
// last entry and index 16 the default.
void CMarkupPage::PaletteColor(CVColor& color, int index) const
{
    if (index == kBackgroundColorIndex)
        color = m_document->BackColor();
    else if (index == kContrastColorIndex)
        color = m_document->ContrastColor();
    else if (index >= 0 && index < PaletteSize())
        color = m_document->Palette()[static_cast<size_t>(index)];
    else
        color = DefaultPaletteColor();
}

void CMarkupPage::LayerName(std::string& name, int layer) const
{
    name = m_document->LayerName(layer);
}

CVectorGroup* CMarkupPage::CreateGroup(const CVectEntityProp& properties, const CEntityList& entities)
{
    // The lambda captures properties and entities by reference, so they are valid only while this
    // call lasts.
    return AddGroupOf(entities, [&] { return std::make_unique<CMarkupEntityGroup>(properties, this, entities); });
}

// Order matters: an entity held by another container goes to that container before the page's own
// editable flag is checked, so a locked page does not lock it. A null entity only asks whether the
// page is editable.
bool CMarkupPage::CanEdit(const CVectorEntity* entity) const
{
    if (entity != nullptr && entity->Container() != nullptr && entity->Container() != this)
        return entity->Container()->CanEdit(entity);
    if (!m_editable)
        return false;
    if (entity == nullptr)
        return true;
    const CLayerProp* layer = m_document->Layer(entity->Properties().Layer());
    const CLayerProp* editLayer = m_document->Layer(m_document->EditLayer());
    return layer != nullptr && editLayer != nullptr && layer->m_author == editLayer->m_author;
}

int CMarkupPage::NextNoteNumber()
{
    return m_document->NextNoteNumber();
}

void CMarkupPage::LayerTouched(int layer)
{
    // The document is marked modified even for a layer outside the table; only a layer inside it
    // gets the current time, narrowed to 32 bits.
    m_document->SetModified(true);
    if (CLayerProp* entry = m_document->Layer(layer))
        entry->m_time = static_cast<int32_t>(std::time(nullptr));
}

void CMarkupPage::EntitiesOnLayer(int layer, CEntityList& entities) const
{
    for (const auto& e : m_entities)
        if (e->Properties().Layer() == layer)
            entities.push_back(e.get());
}

void CMarkupPage::AddClones(int layer, const CEntityList& entities)
{
    const CLayerProp* entry = m_document->Layer(layer);
    // Returning here skips the modified flag as well, so an empty list or a layer outside the
    // table leaves the document untouched.
    if (entities.empty() || entry == nullptr)
        return;
    for (const CVectorEntity* source : entities)
    {
        std::unique_ptr<CVectorEntity> clone = source->CloneDetached();
        // The members of a group go with it: their layers were those of the
        // source document.
        clone->RenumberLayers([layer](int) { return layer; });
        clone->Properties().SetAuthor(entry->m_author.c_str());
        // Each clone is added without an undo record and without the container's other handling
        // flags.
        CVectorEntity* added = AddEntity(std::move(clone), false, false);
        // A note number of the source document may be taken here.
        CEntityNote note;
        // Reading the clone's note back and attaching it again lets the note take a number of this
        // document; an entity without a note is left as it is.
        if (added->GetNote(nullptr, &note))
            added->AttachNote(note);
    }
    m_document->SetModified(true);
}

CVectorEntity* CMarkupPage::FindNote(int noteNumber) const
{
    for (const auto& e : m_entities)
    {
        int number = 0;
        // IsNote must hold as well as the number, so an entity that carries a note number without
        // being a note entity is passed over. Deleted entities are not skipped.
        if (e->GetNote(&number, nullptr) && number == noteNumber && e->IsNote())
            return e.get();
    }
    return nullptr;
}

void CMarkupPage::WriteTextDump(std::ostream& out, int pageIndex) const
{
    // pageIndex counts from zero, and the header shows it plus one, so page 0 prints as 1.
    out << "******** " << pageIndex + 1 << " ********\n\n";
    for (const auto& e : m_entities)
        if (!e->IsDeleted())
            e->DumpText(out);
    out << '\n';
}

void CMarkupPage::ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames,
                            CCanvas* canvas, int mode)
{
    LayOutUndrawnEntities();
    // The stable sort reorders m_entities itself, so the page stays in drawing order after export;
    // entities that DrawsBelow does not separate keep their list order.
    std::stable_sort(m_entities.begin(), m_entities.end(),
                     [](const std::unique_ptr<CVectorEntity>& a, const std::unique_ptr<CVectorEntity>& b)
                     { return DrawsBelow(a->Properties(), b->Properties()); });
    for (const auto& e : m_entities)
    {
        // An entity of a layer outside the table is never drawn.
        const CLayerProp* layer = m_document->Layer(e->Properties().Layer());
        if (!e->IsDeleted() && layer != nullptr && layer->m_visible)
            e->ExportPdf(out, aspect, fontNames, canvas, mode);
    }
}

void CMarkupPage::CollectPdfFonts(int& count, std::list<std::string>& fontNames,
                                  std::list<double>& fontHeights) const
{
    for (const auto& e : m_entities)
        if (!e->IsDeleted())
            e->CollectPdfFonts(count, fontNames, fontHeights);
}

void CMarkupPage::QueryEntities(std::vector<CEntityQueryRecord>& records, CEntityQueryRecord& record,
                                bool noteHoldersOnly)
{
    for (const auto& e : m_entities)
    {
        if (e->IsDeleted())
            continue;
        // With noteHoldersOnly, an entity without a note number is skipped, and the record takes
        // the number and a copy of the note. Without it, m_noteNumber and m_note keep the previous
        // entity's values.
        if (noteHoldersOnly)
        {
            if (!e->GetNote(&record.m_noteNumber, nullptr))
                continue;
            record.m_note = e->CopyNote();
        }
        auto* changemark = dynamic_cast<CMarkupChangemark*>(e.get());
        if (changemark == nullptr ||
            !changemark->GetNoteTexts(record.m_title, record.m_message, record.m_hyperlink))
            continue;
        // The sequence is drawn only once the entity qualifies. The same number goes into the
        // record and, through SetQueryKey, onto the changemark, where SetNoteDisplayNumber looks
        // for it.
        const int sequence = static_cast<int>(NextQuerySequence());
        const CVectEntityProp& prop = e->Properties();
        record.m_layer = prop.Layer();
        record.m_author = prop.Author();
        record.m_sequence = sequence;
        record.m_time = prop.Time();
        LayerName(record.m_layerName, prop.Layer());
        record.m_displayNumber = static_cast<int>(changemark->DisplayNumber());
        records.push_back(record);
        changemark->SetQueryKey(sequence);
    }
}

void CMarkupPage::ListNotes(std::vector<CNoteListEntry>& entries, CNoteListEntry& entry,
                            bool noteHoldersOnly) const
{
    for (const auto& e : m_entities)
    {
        if (e->IsDeleted())
            continue;
        if (noteHoldersOnly && !e->GetNote(&entry.m_noteNumber, nullptr))
            continue;
        // Unlike QueryEntities, any entity with note texts qualifies, not only changemarks, and no
        // sequence is drawn or stored.
        if (!e->GetNoteTexts(entry.m_title, entry.m_message, entry.m_hyperlink))
            continue;
        const CVectEntityProp& prop = e->Properties();
        entry.m_author = prop.Author();
        entry.m_time = prop.Time();
        LayerName(entry.m_layerName, prop.Layer());
        entry.m_bounds = e->Bounds();
        entries.push_back(entry);
    }
}

bool CMarkupPage::SetNoteDisplayNumber(int sequence, unsigned number)
{
    for (const auto& e : m_entities)
    {
        auto* changemark = dynamic_cast<CMarkupChangemark*>(e.get());
        // Matches the key a query stored, deleted entities included; the first match wins.
        if (changemark != nullptr && changemark->IsNote() && changemark->QueryKey() == sequence)
        {
            changemark->SetDisplayNumber(number);
            return true;
        }
    }
    return false;
}

// number ends where the next page should start, so calling this page by page gives one running
// sequence. Example: number 1, step 2, three live notes: they show 1, 3, 5 and number ends at 7.
void CMarkupPage::NumberNotes(unsigned& number, unsigned step)
{
    for (const auto& e : m_entities)
    {
        auto* changemark = dynamic_cast<CMarkupChangemark*>(e.get());
        if (changemark != nullptr && !e->IsDeleted() && changemark->IsNote())
        {
            changemark->SetDisplayNumber(number);
            number += step;
        }
    }
}
