#pragma once

// One page of a markup document: the entity container whose host
// operations answer from the document, its palette with the window's two
// colours, its layer table and its running note number, and whose edit
// permission follows the owner of the document's edit layer. The page's
// walks over its entities (text dump, PDF content and fonts, note queries)
// live here too; the document and the markup set run them page by page.
//
// Indices stored in entities and in the document come from files and
// callers: every hook answers an index outside its table without touching
// it.

#include <array>
#include <iosfwd>
#include <list>
#include <string>
#include <vector>

#include "entity_container.h"
#include "note_query.h"

class CMarkupDocument;

class CMarkupPage : public CEntityContainer
{
public:
    // The page at the index of the document, with as many layers as the
    // document's table holds.
    CMarkupPage(CMarkupDocument& document, int pageIndex);
    ~CMarkupPage() override = default;
    CMarkupPage(const CMarkupPage&) = delete;
    CMarkupPage& operator=(const CMarkupPage&) = delete;

    // Host operations.
    int PaletteSize() const override;
    // Outside the palette (and not 1024 or 1025) the default colour.
    void PaletteColor(CVColor& color, int index) const override;
    // Empty outside the layer table.
    void LayerName(std::string& name, int layer) const override;
    // A markup group, with the undo records of the container's grouping.
    CVectorGroup* CreateGroup(const CVectEntityProp& properties, const CEntityList& entities) override;
    // An entity of another page is that page's to answer. Otherwise the page
    // must be editable, and an entity's layer must belong to the author of
    // the document's edit layer (exactly, case included); a layer or an edit
    // layer outside the table belongs to nobody.
    bool CanEdit(const CVectorEntity* entity) const override;
    int NextNoteNumber() override;
    // The document becomes modified; a layer of the table takes the time.
    void LayerTouched(int layer) override;

    // Appends every entity of the layer, deleted ones included, in page order.
    void EntitiesOnLayer(int layer, CEntityList& entities) const;
    // Copies of the entities, in list order, on the layer with its author,
    // added without undo; their notes take numbers of this document. The
    // document becomes modified unless nothing was added; nothing is added
    // to a layer outside the table.
    void AddClones(int layer, const CEntityList& entities);
    // The first note entity, deleted ones included, whose note carries the
    // number; none when there is none.
    CVectorEntity* FindNote(int noteNumber) const;
    // Deleted entities included.
    int EntityCount() const { return static_cast<int>(m_entities.size()); }

    // The header line with the page number from 1, then the dump of every
    // entity that is not deleted.
    void WriteTextDump(std::ostream& out, int pageIndex) const;
    // Sorts the page into drawing order for good, then writes every entity
    // that is not deleted and lies on a shown layer of the table.
    void ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames, CCanvas* canvas,
                   int mode);
    // Every entity that is not deleted, shown or not.
    void CollectPdfFonts(int& count, std::list<std::string>& fontNames, std::list<double>& fontHeights) const;
    // A record per live note entity, numbered from the query sequence, whose
    // number the changemark keeps. The record is reused from entity to entity
    // and page to page: what one entity does not write stays from the last.
    void QueryEntities(std::vector<CEntityQueryRecord>& records, CEntityQueryRecord& record,
                       bool noteHoldersOnly);
    // An entry per live note entity; the entities are not changed.
    void ListNotes(std::vector<CNoteListEntry>& entries, CNoteListEntry& entry, bool noteHoldersOnly) const;
    // The first note entity, deleted ones included, that the query numbered
    // so shows the number; false when none was.
    bool SetNoteDisplayNumber(int sequence, unsigned number);
    // Every note entity that is not deleted shows the next number.
    void NumberNotes(unsigned& number, unsigned step);

    CMarkupDocument& Document() const { return *m_document; }
    // The version of the file the page is being read from.
    const std::array<int, 3>& FileVersion() const { return m_fileVersion; }
    void SetFileVersion(int major, int minor, int revision) { m_fileVersion = {major, minor, revision}; }

private:
    std::array<int, 3> m_fileVersion = {};
    // Not owned: the document owns the page.
    CMarkupDocument* m_document;
};
