#pragma once

// One markup file in memory: its pages of entities, one per page of the
// base document, the layer table, the colour palette, the edit state, the
// running note number, the version of the file it was read from and the
// cookie of the base document it belongs to. Documents are shared between
// windows: the markup sets create them, count their references and delete
// them (markup_set.h).

#include <array>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document_cookie.h"
#include "layer_prop.h"
#include "markup_page.h"
#include "note_query.h"
#include "vcolor.h"

class CCanvas;
class CMarkupExtent;
class CMarkupPersist;
class CMarkupReadObserver;
class CMarkupSet;
class CMarkupBytes;
class CMarkupToken;
class CPersistNode;
class CVectorEntity;

class CMarkupDocument
{
public:
    // Palette indices of the window's colours, which are not entries.
    static constexpr int kBackgroundColorIndex = CEntityContainer::kBackgroundColorIndex;
    static constexpr int kContrastColorIndex = CEntityContainer::kContrastColorIndex;
    // The most pages a markup file may announce, far beyond any drawing: a
    // file announcing more is refused before a page is made.
    static constexpr int kMaxPageCount = 100000;
    // The most layer or palette entries a structured file may announce: a
    // table announcing more, or fewer than none, is not read.
    static constexpr int kMaxTableEntries = 100000;
    // The longest line of the older format, in bytes, far beyond a record
    // of its writer's: a file with a longer one is refused.
    static constexpr long kMaxOldLineLength = 1 << 20;

    // pageCount empty pages, an empty layer table, the standard 16 colours
    // overwritten and extended by the template; not editable, unsaved, no
    // cookie.
    CMarkupDocument(std::string name, const CVColor& backColor, const CVColor& contrastColor, int pageCount,
                    const std::vector<CVColor>& paletteTemplate);
    // Destroys the pages with their entities.
    virtual ~CMarkupDocument();
    CMarkupDocument(const CMarkupDocument&) = delete;
    CMarkupDocument& operator=(const CMarkupDocument&) = delete;

    // Pages.
    // Appends empty pages up to the index first; none for a negative index.
    CMarkupPage* GetPage(int pageIndex);
    // None when the document has no such page.
    CMarkupPage* FindPage(int pageIndex) const;
    // Appends pages until there are count: not editable, whatever the
    // document is, and by the author "Unknown".
    void AddPages(int count);
    // One page editable from the start, by the author (at most 31
    // characters) when there is one. The document then has no cookie.
    CMarkupPage* AddPage(const char* author);
    void DeletePages();
    // Deleted entities included; the page is appended when missing.
    int EntityCount(int pageIndex);
    int PageCount() const { return static_cast<int>(m_pages.size()); }

    // Palette.
    void InitPalette(const std::vector<CVColor>& paletteTemplate);
    // The first entry of the colour; a colour not in the palette is appended.
    int ColorIndex(const CVColor& color);
    const std::vector<CVColor>& Palette() const { return m_palette; }

    // Layer table. Every page renumbers its entities so that each keeps its
    // entry; the edit layer is left as it is.
    void AddLayer(const std::string& name, const std::string& author);
    void InsertFirstLayer(const std::string& name, const std::string& author);
    // Nothing for an index below 0 or above the entry count.
    void InsertLayer(const std::string& name, const std::string& author, int index);
    // The entities of the layer leave every page. Nothing for an index
    // outside the table.
    void DeleteLayer(int index);
    // False outside the table.
    bool RenameLayer(int index, const std::string& name);
    // Empty outside the table.
    std::string LayerName(int index) const;
    const std::vector<CLayerProp>& Layers() const { return m_layers; }
    // The entry, none outside the table.
    CLayerProp* Layer(int index);
    const CLayerProp* Layer(int index) const;
    int LayerCount() const { return static_cast<int>(m_layers.size()); }

    // Edit state and identity.
    // The pages that exist take the flag too.
    void SetEditable(bool editable);
    bool IsEditable() const { return m_editable; }
    // Stored as given: it may lie outside the table.
    int EditLayer() const { return m_editLayer; }
    void SetEditLayer(int layer) { m_editLayer = layer; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    bool IsUnsaved() const { return m_unsaved; }
    const std::string& Name() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    const CDocumentCookie& Cookie() const { return m_cookie; }
    void SetCookie(const CDocumentCookie& cookie) { m_cookie.SetValue(cookie.Value()); }
    // The version of the file read, 3.3.1 while none was.
    int VersionMajor() const;
    int VersionMinor() const;
    int Revision() const;
    const CVColor& BackColor() const { return m_backColor; }
    void SetBackColor(const CVColor& color) { m_backColor = color; }
    const CVColor& ContrastColor() const { return m_contrastColor; }
    void SetContrastColor(const CVColor& color) { m_contrastColor = color; }
    // The number of markup-set entries that hold the document.
    int RefCount() const { return m_refCount; }

    // Notes.
    // Hands out the next note number; after the largest int comes the
    // smallest, as the files keep note numbers in 32 bits.
    int NextNoteNumber()
    {
        const int number = m_nextNoteId;
        m_nextNoteId = static_cast<int>(static_cast<uint32_t>(number) + 1u);
        return number;
    }
    int NextNoteId() const { return m_nextNoteId; }
    // The first note entity, pages in order, whose note carries the number.
    CVectorEntity* FindNote(int noteNumber) const;

    // The native markup format (".mrk"). ReadMrk fills the document from a
    // binary stream standing at its start: pages the file does not hold keep
    // what they had, pages it holds are cleared first, and the document ends
    // neither modified nor unsaved, its edit layer inside a table that has
    // entries. A stream that does not begin with "<" goes to the older text
    // format when a user name is given and the older signature is there
    // (else it is read as native from the start); without a user name it
    // leaves the document unchanged. The file time stands in for missing
    // times, the user name for the older format's authors, the default font
    // (none: left empty) for missing font names. A bad file throws
    // CMarkupException::EValid at the offset of the tag at fault (1 for the
    // header, 0 for the tables' structure); what was read before stays. A
    // tag after the tables that holds page data, or is an entity's, but
    // names no page after the last one read and below the page count is
    // such a fault, as are entities under limits of 0 or less, or so large
    // that the page's unit maps below the smallest normal number, and a
    // page count past the 32-bit range; any other tag that names no such
    // page is passed over.
    void ReadMrk(std::istream& in, std::time_t fileTime, const char* userName, const char* defaultFont);
    // The same from the file's bytes in memory, or as they come from a
    // source at the start of the file.
    void ReadMrk(std::string_view bytes, std::time_t fileTime, const char* userName, const char* defaultFont);
    void ReadMrk(CMarkupBytes& in, std::time_t fileTime, const char* userName, const char* defaultFont);
    // The "ID" tag: false unless it carries the signature, "VER" and "REV".
    bool ReadMrkHeader(CMarkupBytes& in, int& major, int& minor, int& revision);
    // The "TABLES" tag: false unless its first two values are the
    // "LAYERTABLE" and "PALETTE" tags. A count that is not a non-negative
    // integer, or above the rows there are, and a row short of its values
    // throw CMarkupException::EValid at the table or the row.
    bool ReadMrkTables(CMarkupBytes& in, std::time_t fileTime);
    // Writes the whole document in the classic locale and the stream's
    // default number form (the caller's form is put back afterwards), from
    // where the stream stands; then the document is neither modified nor
    // unsaved.
    void WriteMrk(std::ostream& out);
    void WriteMrkTables(std::ostream& out) const;

    // The older text format, which is only read. The signature check reads
    // up to the revision and says whether the stream holds that format.
    bool ReadOldMrkSignature(std::istream& in);
    bool ReadOldMrkSignature(CMarkupBytes& in);
    // Everything after the signature, read as it comes; every layer takes
    // the author and the file time. Throws CMarkupException::EValid at the
    // token at fault, at a NUL and at the start of a line longer than
    // kMaxOldLineLength.
    void ReadOldMrk(std::istream& in, std::time_t fileTime, const char* author, const char* defaultFont);
    // The header from the current token up to the edit layer's value: the
    // page size and turn into the extent, the edit layer into the document.
    bool ReadOldMrkHeader(std::istream& in, CMarkupToken& token, CMarkupExtent& extent);
    // The layer table and palette, with a token of its own; false when
    // neither count is there or the rows run out.
    bool ReadOldMrkTables(std::istream& in, std::time_t fileTime, const char* author);

    // The structured formats, through an implementation of the persistence
    // interface. ReadPersist imports the file at the path: header, layer
    // table, palette, then the pages the file lists, each replaced by the
    // page read (more pages are appended; the others keep their entities).
    // Every page takes the table's size as its layer count; entities on
    // layers the table no longer has keep their index, which the page's
    // lookups answer as outside the table. The default time and font fill
    // what entities leave empty. Throws CMarkupException::EValid at offset 0
    // when no page could be read (an unreadable header, table or palette
    // among the reasons), and passes on an entity reader's; what was read
    // before stays. Counts beyond the limits above are unreadable tables, a
    // page count beyond kMaxPageCount an unreadable file.
    void ReadPersist(CMarkupPersist& persist, const std::string& path, std::time_t defaultTime,
                     const char* defaultFont);
    // False when the table or an entry could not be read, or an entry's name
    // or author is longer than CMarkupToken::maxStringLength; the stored
    // current layer goes to currentLayer as it stands.
    bool ReadPersistLayers(CMarkupPersist& persist, CPersistNode& root, int& currentLayer);
    bool ReadPersistPalette(CMarkupPersist& persist, CPersistNode& root);
    // Exports the document as version 5.1.1, "English", "USA"; then, when
    // header, layer table and palette were written, the document is neither
    // modified nor unsaved. False when the implementation made no document
    // (nothing was written).
    bool WritePersist(CMarkupPersist& persist, const char* name, std::ostream& out);
    bool WritePersistLayers(CMarkupPersist& persist, CPersistNode& root) const;
    bool WritePersistPalette(CMarkupPersist& persist, CPersistNode& root) const;
    // The DAF redline format, which is only read. Replaces the layer table
    // by its first entry (or one "Layer 1" of the file's title, else the
    // author), the palette by the file's first colour, and the entities of
    // every page the file holds, appending pages as needed; the edit layer
    // becomes 0, the next note number the count of texts read (when any).
    // The entities stay in the file's page units until their page maps them.
    // A stream beginning with "<", or no author, leaves the document
    // unchanged. A bad file throws CMarkupException::EValid (or
    // CDocuDafParser::parseException when it ends inside a page separator)
    // before anything changes; afterwards the document is neither modified
    // nor unsaved.
    void ReadDaf(std::istream& in, std::time_t fileTime, const char* author, const char* defaultFont);
    // Every page maps its entities still in page units, as far as the
    // page-extents hook answers.
    void MapImportedEntities();

    // The DXF R12 export of one page, in the classic locale and the default
    // number form (the stream's own form is put back afterwards). transform:
    // from the unit page to drawing coordinates. Pages up to the index are
    // appended as needed; imported entities the page-extents hook cannot map
    // yet are left out. The modified and unsaved flags stay. False, with
    // nothing written, for a negative index or one of kMaxPageCount or more.
    bool WriteDxf(std::ostream& out, const COrientedRect& transform, int pageIndex);

    // Traversals, page by page.
    void WriteTextDump(std::ostream& out) const;
    // Nothing for a page the document does not have.
    void ExportPdfPage(int pageIndex, std::string& out, double aspect, const std::list<std::string>& fontNames,
                       CCanvas* canvas, int mode);
    void CollectPdfFonts(int pageIndex, int& count, std::list<std::string>& fontNames,
                         std::list<double>& fontHeights) const;
    // Every page in order, the record taking each page's index.
    void QueryEntities(std::vector<CEntityQueryRecord>& records, CEntityQueryRecord& record,
                       bool noteHoldersOnly);
    // pageIndex -1: every page, the entry taking each page's index; else
    // that page alone (appended when missing), the entry's page as given.
    void ListNotes(std::vector<CNoteListEntry>& entries, CNoteListEntry& entry, bool noteHoldersOnly,
                   int pageIndex);

private:
    friend class CMarkupSet;

    static constexpr int unsetVersion = -1;

    // The older format when the stream holds it (or nothing, without a
    // user name): true when that is all ReadMrk reads.
    bool ReadMrkOlder(std::istream& in, std::time_t fileTime, const char* userName, const char* defaultFont);
    // The native format from the header on.
    void ReadMrkNative(CMarkupBytes& in, std::time_t fileTime, const char* defaultFont);
    class CMrkPageReader;

    // ReadPersist under the root; whether a page was read.
    bool ReadPersistContents(CMarkupPersist& persist, CPersistNode& root, std::time_t defaultTime,
                             const char* defaultFont);

    // Told of the entities of the native read under way (CMarkupSet::LoadFd).
    CMarkupReadObserver* m_readObserver = nullptr;
    bool m_editable = false;
    int m_editLayer = 0;
    bool m_modified = false;
    std::string m_name;
    bool m_unsaved = true;
    int m_nextNoteId = 1;
    CVColor m_contrastColor;
    CVColor m_backColor;
    int m_refCount = 0;
    CDocumentCookie m_cookie{CDocumentCookie::kNone};
    std::array<int, 3> m_version = {unsetVersion, unsetVersion, unsetVersion};
    std::vector<CLayerProp> m_layers;
    std::vector<std::unique_ptr<CMarkupPage>> m_pages;
    std::vector<CVColor> m_palette;
};
