#pragma once

// The markup documents open in one window, in the order the window draws
// them, with the window's background colour and the colour that contrasts
// with it. Documents are shared between windows through the process-wide
// registry of open documents: opening a name that is open anywhere gives the
// document that is, and every entry of a set holds one reference to its
// document. The last set to let go deletes it.
//
// Names match as whole strings without regard to letter case; paths are not
// normalised.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <list>
#include <string>
#include <vector>

#include "document_cookie.h"
#include "markup_document.h"
#include "note_query.h"
#include "vcolor.h"

class CMarkupPersist;
class CVectorEntity;

// Told, on the reading thread, of each entity a native read makes once it
// is whole, and of the end of the read however it ends (whole: without an
// error). Nothing read is changed by the reader after it was told of it.
class CMarkupReadObserver
{
public:
    virtual void EntityRead(CMarkupDocument& document, CVectorEntity& entity) noexcept = 0;
    virtual void ReadEnded(bool whole) noexcept = 0;

protected:
    ~CMarkupReadObserver() = default;
};

class CMarkupSet
{
public:
    // A white background.
    CMarkupSet();
    // Drops the reference of every entry.
    ~CMarkupSet();
    CMarkupSet(const CMarkupSet&) = delete;
    CMarkupSet& operator=(const CMarkupSet&) = delete;

    // Opening and closing. Open takes the document of the name that is open
    // anywhere (page count and template unused), or makes a new one. The
    // entry goes before an editable last document, which stays on top;
    // otherwise last. Open does not look whether this set holds the name
    // already: its callers ask Contains first.
    CMarkupDocument* Open(const std::string& name, int pageCount, const std::vector<CVColor>* paletteTemplate);
    // Removes every entry of the document of that name, each with its
    // reference.
    void Close(const std::string& name);
    CMarkupDocument* Find(const std::string& name) const;
    static CMarkupDocument* FindOpen(const std::string& name);
    bool Contains(const std::string& name) const { return Find(name) != nullptr; }
    static bool IsOpenAnywhere(const std::string& name) { return FindOpen(name) != nullptr; }
    // An editable page by the author for the document of that name open
    // anywhere.
    void OpenWithAuthor(const std::string& name, const char* author);

    // Loading and saving in the native format, through the descriptor or
    // stream of a file the caller opened in binary mode and keeps open. A
    // name the set does not hold reads and writes nothing.
    //
    // Reads the file from its start (the descriptor's offset stays) into
    // the document, the file's time of last change standing in for missing
    // times, the author for the older format's, the default font for missing
    // font names (CMarkupDocument::ReadMrk). The reader's
    // CMarkupException::EValid passes through, as does one at offset 0 for a
    // file that cannot be read. With the DAF flag the file is read as a DAF
    // redline (CMarkupDocument::ReadDaf) in place of the native format; its
    // CDocuDafParser::parseException passes through as well.
    void LoadFd(const std::string& name, int fd, const char* author, const char* defaultFont, bool daf);
    // The observer of the reads LoadFd makes from now on; null: none.
    void ObserveReads(CMarkupReadObserver* observer) { m_readObserver = observer; }
    CMarkupReadObserver* ReadObserver() const { return m_readObserver; }
    // Changes whenever any set opens, closes or reads a document.
    static unsigned Generation() { return s_generation.load(std::memory_order_relaxed); }
    void Load(const std::string& name, FILE* stream, const char* author, const char* defaultFont, bool daf);
    // Makes the written document the whole file, its old bytes or its new
    // ones whenever the save stops (ReplaceDescriptorFile): the descriptor
    // number, and the stream over it, then refer to the new file. False when
    // nothing was saved: the file keeps its bytes and the document stays
    // modified and unsaved. The stream is flushed first; neither is closed.
    bool SaveMrkFd(const std::string& name, int fd);
    bool SaveMrk(const std::string& name, FILE* stream);

    // The other formats, which the control's commands do not reach. A name
    // the set does not hold reads and writes nothing. The savers write the
    // whole file through the descriptor or stream of a file the caller
    // opened and keeps open, as SaveMrkFd does: false, the file keeping its
    // bytes, when nothing was saved.
    //
    // The structured format through an implementation of the persistence
    // interface that the caller makes and destroys; the XML redline reader
    // reads the file at the document's name. The author is not used: a
    // structured file gives each entity its author, or its layer does.
    // CMarkupException::EValid passes through (CMarkupDocument::ReadPersist).
    void LoadXml(CMarkupPersist& reader, const std::string& name, std::time_t defaultTime, const char* author,
                 const char* defaultFont);
    // The writer writes to an in-memory stream, which then becomes the file.
    // A failed save leaves the document modified and unsaved as it was.
    bool SaveXmlFd(CMarkupPersist& writer, const std::string& name, int fd);
    // The DXF R12 export of one page (CMarkupDocument::WriteDxf), transform
    // from the unit page to drawing coordinates; its lines end in a line
    // feed. False, the file unchanged, for a page index the export refuses.
    bool SaveDxfFd(const std::string& name, int fd, const COrientedRect& transform, int pageIndex);
    bool SaveDxf(const std::string& name, FILE* stream, const COrientedRect& transform, int pageIndex);
    // The plain-text dump of every page (CMarkupDocument::WriteTextDump).
    bool SaveTextDumpFd(const std::string& name, int fd);
    bool SaveTextDump(const std::string& name, FILE* stream);

    // Names.
    void GetDocumentNames(std::vector<std::string>& names) const;
    // Empty past the end.
    std::string GetDocumentName(int index) const;
    // Every set holding the document sees the new name. Not checked against
    // the other open names.
    void Rename(const std::string& oldName, const std::string& newName);

    // Edit state. At most one document of a set is editable.
    void SetEditable(const std::string& name, bool editable);
    // The name of the first editable document, cut to length - 1 characters
    // and terminated; false when none is editable.
    bool GetEditableName(char* buffer, int length, bool* unsaved) const;
    bool IsEditableUnsaved() const;
    // Stored as given.
    void SetEditLayer(const std::string& name, int layer);
    bool IsModified() const;
    void SetModified(bool modified);

    // Colours. The contrast is the inverse of the background, black where
    // the two would be too close to tell apart.
    void SetBackgroundColor(const CVColor& color);
    void SetContrastColor(const CVColor& color);
    const CVColor& BackgroundColor() const { return m_backColor; }
    const CVColor& ContrastColor() const { return m_contrastColor; }
    // The named document's palette index of the colour; -1, with no palette
    // changed, for a name the set does not hold.
    int ColorIndex(const std::string& name, const CVColor& color);

    // Layers and cookie.
    void AddLayer(const std::string& documentName, const std::string& layerName, const std::string& author);
    // Copies the entities of the source layers, page by page up to the
    // smaller page count, onto the target layer of the editable target.
    void CopyLayers(const std::string& sourceName, const std::vector<int>& sourceLayers,
                    const std::string& targetName, int targetLayer);
    void SetCookie(const std::string& name, const CDocumentCookie& cookie);
    // Never computed for a name the set does not hold.
    CDocumentCookie GetCookie(const std::string& name) const;

    // Traversals over every document, in set order.
    void CollectPdfFonts(int pageIndex, int& count, std::list<std::string>& fontNames,
                         std::list<double>& fontHeights) const;
    void ExportPdfPage(int pageIndex, std::string& out, double aspect, const std::list<std::string>& fontNames,
                       int mode);
    // Deleted entities count; pages are appended where missing.
    bool HasEntitiesOnPage(int pageIndex) const;
    // One record per live changemark of every document, from an empty
    // record; the identifier is not used.
    void QueryEntities(int identifier, std::vector<CEntityQueryRecord>& records);
    void QueryDocumentEntities(const std::string& name, std::vector<CEntityQueryRecord>& records,
                               CEntityQueryRecord& record, bool noteHoldersOnly);
    void ListNotes(const std::string& name, std::vector<CNoteListEntry>& entries, CNoteListEntry& entry,
                   bool noteHoldersOnly, int pageIndex) const;
    // Page 0 of every document, then page 1 of every document, and so on:
    // every live note shows start, start + step, ...
    void NumberNotes(unsigned start, unsigned step);
    void ClearNoteNumbers() { NumberNotes(0, 0); }
    // The first note, documents and pages in order, that the query numbered
    // so shows the number.
    void SetNoteDisplayNumber(int sequence, unsigned number);

    const std::vector<CMarkupDocument*>& Documents() const { return m_documents; }
    // The registry, in order of creation.
    static const std::vector<CMarkupDocument*>& OpenDocuments() { return s_openDocuments; }

private:
    // One reference less; at none the document leaves the registry and dies.
    static void Release(CMarkupDocument* document);

    // Not owned: each entry holds one reference.
    std::vector<CMarkupDocument*> m_documents;
    CVColor m_backColor;
    CVColor m_contrastColor;

    CMarkupReadObserver* m_readObserver = nullptr;

    static std::vector<CMarkupDocument*> s_openDocuments;
    static std::atomic<unsigned> s_generation;
    static void NextGeneration() { s_generation.fetch_add(1, std::memory_order_relaxed); }
};
