#pragma once

// A structured markup format in memory, for tests. Every element is a record
// of the values written to it; the readers hand those values back, so a
// write followed by a read is a round trip, and a test can also fill
// elements itself to feed a reader. Every call is logged as its name and
// the id of the element it was made on ("ReadExtents 3"), so that a test can
// check the order of the calls. Handles are counted, so that a test can see
// that each was released. A test can make any writer fail.

#include "entity_note.h"
#include "markup_persist.h"

#include <array>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CRecordingPersist : public CMarkupPersist
{
public:
    struct Header
    {
        int major = 0;
        int minor = 0;
        int revision = 0;
        unsigned cookie = 0;
        std::string language;
        std::string region;
    };
    struct LayerEntry
    {
        std::string name;
        std::string author;
        bool visible = false;
        std::time_t time = 0;
    };
    struct Attributes
    {
        int colour = 0;
        double lineWidth = 0.0;
        int lineStyle = 0;
        int layer = 0;
        std::time_t time = 0;
        std::string author;
    };
    struct TextAttributes
    {
        int colour = 0;
        int layer = 0;
        std::time_t time = 0;
        std::string author;
        double orientation = 0.0;
        bool italic = false;
        bool bold = false;
        bool opaqueBox = false;
        double charHeight = 0.0;
        std::string font;
    };
    struct NoteTexts
    {
        std::string title;
        std::string message;
        std::string hyperlink;
    };
    struct FillType
    {
        bool filled = false;
        bool hide = false;
        bool highlight = false;
    };
    struct Extents
    {
        double left = 0.0;
        double bottom = 0.0;
        double right = 0.0;
        double top = 0.0;
    };

    // One element: its kind ("Document", "LayerTable", "Palette", "Pages",
    // "Page", "Entities", "Entity", "TextLines"), its children in order and
    // whatever was stored in it.
    struct Element
    {
        std::string kind;
        int typeCode = 0;
        std::vector<int> children;
        int count = 0;
        int currentLayer = 0;
        int pageIndex = 0;
        std::optional<Header> header;
        std::map<int, LayerEntry> layers;
        std::map<int, std::array<int, 3>> colours;
        std::optional<Attributes> attributes;
        std::optional<Extents> extents;
        std::optional<FillType> fill;
        std::optional<std::vector<CDPoint>> points;
        std::optional<std::pair<int, int>> arrows;
        std::optional<std::pair<double, double>> sweep;
        std::optional<TextAttributes> text;
        std::optional<CDPoint> point;
        std::vector<std::string> strings;
        // Indices of strings that fail to read.
        std::set<int> unreadableStrings;
        std::optional<CEntityNote> savedView;
        std::optional<NoteTexts> note;
    };

    CRecordingPersist() = default;

    // A new element, appended to the parent's children when one is given.
    int AddElement(const std::string& kind, int parent = -1, int typeCode = 0);
    Element& At(int id) { return m_elements.at(static_cast<std::size_t>(id)); }
    const Element& At(int id) const { return m_elements.at(static_cast<std::size_t>(id)); }
    int ElementCount() const { return static_cast<int>(m_elements.size()); }
    // A new handle on the element, owned by the caller.
    CPersistNodePtr Handle(int id);
    // The element a handle of this fake stands for.
    static int IdOf(const CPersistNode& node);
    // Handles made and not yet released.
    int LiveHandles() const { return *m_liveHandles; }
    // The element OpenRead opens; CreateDocument sets it to the document it
    // makes.
    int m_root = -1;

    std::vector<std::string> m_calls;
    // Writers, by name ("WriteLayerTable"), that fail: logged, they store
    // nothing and answer false or no handle.
    std::set<std::string> m_failingWriters;

    CPersistNodePtr OpenRead(const std::string& path) override;
    bool ReadHeader(CPersistNode& root, int& major, int& minor, int& revision, unsigned& cookie,
                    std::string& language, std::string& region) override;
    CPersistNodePtr ReadLayerTable(CPersistNode& root, int& count, int& currentLayer) override;
    bool ReadLayerEntry(CPersistNode& table, int index, std::string& name, std::string& author, bool& visible,
                        std::time_t& time) override;
    CPersistNodePtr ReadPalette(CPersistNode& root, int& count) override;
    bool ReadPaletteEntry(CPersistNode& palette, int index, int& red, int& green, int& blue) override;
    CPersistNodePtr ReadPages(CPersistNode& root, int& count) override;
    CPersistNodePtr ReadPage(CPersistNode& pages, int index) override;
    // The entities of the page, also those written under its "Entities".
    CPersistNodePtr ReadNextEntity(CPersistNode& page, const CPersistNode* previous, int& typeCode) override;
    bool ReadEntityAttributes(CPersistNode& entity, int& colour, double& lineWidth, int& lineStyle,
                              int& layer, std::time_t& time, std::string& author) override;
    bool ReadExtents(CPersistNode& entity, double& left, double& bottom, double& right, double& top) override;
    bool ReadFillType(CPersistNode& entity, bool& filled, bool& hide, bool& highlight) override;
    bool ReadPointList(CPersistNode& entity, std::vector<CDPoint>& points) override;
    bool ReadArrows(CPersistNode& entity, int& arrowType, int& arrowEnds) override;
    bool ReadSweep(CPersistNode& entity, double& beginAngle, double& endAngle) override;
    bool ReadTextAttributes(CPersistNode& entity, int& colour, int& layer, std::time_t& time,
                            std::string& author, double& orientation, bool& italic, bool& bold,
                            bool& opaqueBox, double& charHeight, std::string& font) override;
    bool ReadPoint(CPersistNode& entity, double& x, double& y) override;
    CPersistNodePtr ReadTextLines(CPersistNode& entity, int& count) override;
    bool ReadString(CPersistNode& lines, int index, std::string& text) override;
    bool ReadSavedView(CPersistNode& entity, CEntityNote& note) override;
    bool ReadNote(CPersistNode& entity, std::string& title, std::string& message,
                  std::string& hyperlink) override;

    CPersistNodePtr CreateDocument(const std::string& name, std::ostream& out) override;
    void WriteDocument(CPersistNode& root) override;
    bool WriteHeader(CPersistNode& root, int major, int minor, int revision, unsigned cookie,
                     const std::string& language, const std::string& region) override;
    CPersistNodePtr WriteLayerTable(CPersistNode& root, int count, int currentLayer) override;
    bool WriteLayerEntry(CPersistNode& table, int index, const std::string& name, const std::string& author,
                         bool visible, std::time_t time) override;
    void EndLayerTable(CPersistNode& table) override;
    CPersistNodePtr WritePalette(CPersistNode& root, int count) override;
    bool WritePaletteEntry(CPersistNode& palette, int index, int red, int green, int blue) override;
    void EndPalette(CPersistNode& palette) override;
    CPersistNodePtr WritePages(CPersistNode& root, int count) override;
    CPersistNodePtr WritePage(CPersistNode& pages, int index) override;
    void EndPages(CPersistNode& pages) override;
    void EndPage(CPersistNode& page) override;
    CPersistNodePtr WriteEntities(CPersistNode& page) override;
    void EndEntities(CPersistNode& entities) override;
    CPersistNodePtr WriteEntity(CPersistNode& entities, const CPersistNode* previous, int typeCode) override;
    void EndEntity(CPersistNode& entity) override;
    bool WriteEntityAttributes(CPersistNode& entity, int colour, double lineWidth, int lineStyle, int layer,
                               std::time_t time, const std::string& author) override;
    bool WriteExtents(CPersistNode& entity, double left, double bottom, double right, double top) override;
    bool WriteFillType(CPersistNode& entity, bool filled, bool hide, bool highlight) override;
    bool WritePointList(CPersistNode& entity, const std::vector<CDPoint>& points) override;
    bool WriteArrows(CPersistNode& entity, int arrowType, int arrowEnds) override;
    bool WriteSweep(CPersistNode& entity, double beginAngle, double endAngle) override;
    bool WriteTextAttributes(CPersistNode& entity, int colour, int layer, std::time_t time,
                             const std::string& author, double orientation, bool italic, bool bold,
                             bool opaqueBox, double charHeight, const std::string& font) override;
    bool WritePoint(CPersistNode& entity, double x, double y) override;
    CPersistNodePtr WriteTextLines(CPersistNode& entity, int count) override;
    void EndTextLines(CPersistNode& lines) override;
    bool WriteString(CPersistNode& lines, const std::string& text) override;
    bool WriteSavedView(CPersistNode& entity, const CEntityNote& note) override;
    bool WriteNote(CPersistNode& entity, std::string title, std::string message,
                   std::string hyperlink) override;

private:
    void Log(const char* name, const CPersistNode* node = nullptr);
    bool Fails(const char* writer) const;
    // The element and its children, one line each, indented by depth.
    void WriteOutline(std::ostream& out, int id, int depth) const;
    Element& Of(const CPersistNode& node) { return At(IdOf(node)); }
    // The first child of that kind, or -1.
    int ChildOfKind(int id, const std::string& kind) const;
    // A new child of the node's element with a handle on it.
    CPersistNodePtr AddChild(const CPersistNode& parent, const std::string& kind, int typeCode = 0);

    std::vector<Element> m_elements;
    // The stream CreateDocument was given, which WriteDocument writes an
    // outline of the document's elements to.
    std::ostream* m_out = nullptr;
    std::shared_ptr<int> m_liveHandles = std::make_shared<int>(0);
};
