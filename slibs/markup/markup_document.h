#pragma once

// One markup file in memory: its pages of entities, one per page of the
// base document, the layer table, the colour palette, the edit state, the
// running note number, the version of the file it was read from and the
// cookie of the base document it belongs to. Documents are shared between
// windows: the markup sets create them, count their references and delete
// them (markup_set.h).

#include <array>
#include <cstdint>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "document_cookie.h"
#include "layer_prop.h"
#include "markup_page.h"
#include "note_query.h"
#include "vcolor.h"

class CCanvas;
class CMarkupSet;
class CVectorEntity;

class CMarkupDocument
{
public:
    // Palette indices of the window's colours, which are not entries.
    static constexpr int kBackgroundColorIndex = CEntityContainer::kBackgroundColorIndex;
    static constexpr int kContrastColorIndex = CEntityContainer::kContrastColorIndex;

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
    // Hands out the next note number.
    int NextNoteNumber() { return m_nextNoteId++; }
    int NextNoteId() const { return m_nextNoteId; }
    // The first note entity, pages in order, whose note carries the number.
    CVectorEntity* FindNote(int noteNumber) const;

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
