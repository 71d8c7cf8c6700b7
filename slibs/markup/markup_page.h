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
#include <ctime>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entity_container.h"
#include "note_query.h"

class CDafPage;
class CLayerProp;
class CMarkupDocument;
class CMarkupExtent;
class CMarkupTag;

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

    // The entity factories of the file readers: an empty entity of the kind
    // a tag keyword names (matched exactly, case included; groupKind: the
    // "TYPE" of a "GROUP" tag, -1 without one), on the unit square with
    // default properties, belonging to the page but not yet in its list; none
    // for a keyword the page has no kind for. The reader adds it, without an
    // undo record, once it has read itself.
    std::unique_ptr<CVectorEntity> CreateEntityFromTag(const std::string& keyword, int groupKind) override;
    // The same by a type code of the structured format, which the entity
    // keeps: a code without a kind of its own (0 among them) makes a line.
    std::unique_ptr<CVectorEntity> CreateEntityFromXmlType(CMarkupPersist& persist, CPersistNode& element,
                                                           int typeCode) override;
    // What the two factories make, for any container.
    static std::unique_ptr<CVectorEntity> MakeEntityFromTag(std::string_view keyword, int groupKind,
                                                            CEntityContainer& container);
    static std::unique_ptr<CVectorEntity> MakeEntityFromXmlType(int typeCode, CEntityContainer& container);
    // Whether a tag of that keyword is an entity's ("GROUP" whatever its
    // "TYPE").
    static bool IsEntityKeyword(std::string_view keyword);

    // The native format. Reading clears the page, then reads the entities of
    // the "PAGE_DATA" of a "PAGE" tag under its "LIMITS"; the layer table
    // gives empty authors, the default font (none: left empty) empty font
    // names, the file time missing time stamps. An entity's
    // CMarkupException::EValid passes through; the entities read before it
    // stay on the page.
    void ReadMrk(CMarkupTag& tag, std::time_t fileTime, const std::vector<CLayerProp>& layers,
                 const char* defaultFont);
    // ReadMrk a step at a time, for a reader that takes the entities as they
    // come: BeginMrk clears the page and takes its limits (1 x 1 when the tag
    // gives none; limitsPosition where "LIMITS" or else the tag stands);
    // whether entities are read, under the extent: none without data. With
    // data, limits of 0 or less or an unusable extent throw at
    // limitsPosition. ReadMrkEntity reads the entity of one child
    // of "PAGE_DATA": the entity added, null for none.
    bool BeginMrk(double width, double height, long limitsPosition, bool hasData, CMarkupExtent& extent);
    CVectorEntity* ReadMrkEntity(CMarkupTag& child, const CMarkupExtent& extent, std::time_t fileTime,
                       const std::vector<CLayerProp>& layers, const char* defaultFont);
    // Nothing for a page without a live entity.
    void WriteMrk(std::ostream& out, int pageIndex) const;
    // The older text format: clears the page, then reads entity records up
    // to the end of the stream, completing them as ReadMrk does.
    void ReadOldMrk(std::istream& in, std::time_t fileTime, const std::vector<CLayerProp>& layers,
                    const CMarkupExtent& extent, const char* defaultFont);
    // The structured formats. Reading clears the page, then reads the
    // entities of the page element under the identity mapping, completing
    // them as ReadMrk does; an element of a code that names no kind (outside
    // 1 to 15) is skipped. An entity reader's CMarkupException::EValid
    // passes through; the entity it refused is not added, those read before
    // stay. Writing writes the live entities in list order.
    void ReadPersist(CMarkupPersist& persist, CPersistNode& page, std::time_t defaultTime,
                     const std::vector<CLayerProp>& layers, const char* defaultFont);
    void WritePersist(CMarkupPersist& persist, CPersistNode& page) const;
    // The DAF format: clears the page, then one entity per object of the
    // DAF page in file order (an object of an unknown kind is reported and
    // skipped), completed as ReadMrk completes its entities, the time stamp
    // standing for the file time. The entities keep the DAF page units.
    void ReadDaf(const CDafPage& dafPage, std::time_t timeStamp, const std::vector<CLayerProp>& layers,
                 const char* defaultFont);
    // The DXF export: the BLOCKS and ENTITIES sections. Entities in page
    // units are mapped first; those the hook cannot map are left out, and a
    // hidden entity is written in the background colour.
    void WriteDxf(std::ostream& out, const COrientedRect& transform);
    // The LAYER table of the page's layer count, every layer with flag 4 and
    // colour number 3.
    void WriteDxfLayerTable(std::ostream& out) const;
    // The readers give the page as many layers as the table they read.
    void SetLayerCount(int count) { m_layerCount = count; }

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
    // What every reader does last to an entity it read: a time stamp of 0
    // becomes the file time, an empty author that of the entity's layer (a
    // layer outside the table gives none), an empty font name the default
    // font; then the entity takes its type code.
    static void CompleteReadEntity(CVectorEntity& entity, std::time_t fileTime,
                                   const std::vector<CLayerProp>& layers, const char* defaultFont);

    std::array<int, 3> m_fileVersion = {};
    // Not owned: the document owns the page.
    CMarkupDocument* m_document;
};

// What the readers say of an entity keyword the factories cannot make:
// "Can't read entity type 'KEYWORD'" and a line feed on the standard error
// stream. Reading goes on.
void ReportUnknownEntityKind(std::string_view keyword);
