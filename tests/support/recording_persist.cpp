/*
 * Keeps a written document in memory as a tree of elements and logs each read and write call, so a
 * test can check what the persistence code asked for. Writers add elements under a parent handle's
 * element and store their fields in it; readers find children by kind and copy stored fields back,
 * returning false or null when nothing was stored. Handles are CRecordedNode objects that carry an
 * element id and count themselves in a shared counter while alive. A test can make any writer
 * named in m_failingWriters fail. WriteDocument prints the tree as an indented outline to the
 * stream that the last successful CreateDocument received.
 */
#include "recording_persist.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace
{

// A handle that names one element by id. The constructor raises the shared counter and the
// destructor lowers it, so the counter equals the number of handles Handle made that are still
// alive. Because the counter is held through a shared_ptr, it stays valid even if a handle
// outlives the persistence object.
class CRecordedNode : public CPersistNode
{
public:
    CRecordedNode(int id, std::shared_ptr<int> liveHandles) : m_id(id), m_liveHandles(std::move(liveHandles))
    {
        ++*m_liveHandles;
    }
    ~CRecordedNode() override { --*m_liveHandles; }

    // Public so that IdOf can read it after the dynamic_cast.
    int m_id;

private:
    std::shared_ptr<int> m_liveHandles;
};

} // namespace

// The new id is the element's position in m_elements, so ids are handed out 0, 1, 2 in creation
// order. A negative parent leaves the element unattached, which WriteEntity relies on to place it
// itself. For example, the first call gives 0, and a child added under 0 gets 1, making 0's
// children {1}.
int CRecordingPersist::AddElement(const std::string& kind, int parent, int typeCode)
{
    const int id = static_cast<int>(m_elements.size());
    Element element;
    element.kind = kind;
    element.typeCode = typeCode;
    m_elements.push_back(std::move(element));
    // The parent is looked up only after push_back, because push_back may reallocate m_elements
    // and a reference taken earlier could dangle.
    if (parent >= 0)
        At(parent).children.push_back(id);
    return id;
}

// Each call makes a fresh handle, so several live handles can name the same element.
CPersistNodePtr CRecordingPersist::Handle(int id)
{
    At(id); // must exist
    return std::make_unique<CRecordedNode>(id, m_liveHandles);
}

// Only handles built by Handle carry an id; passing any other CPersistNode throws logic_error.
int CRecordingPersist::IdOf(const CPersistNode& node)
{
    const auto* recorded = dynamic_cast<const CRecordedNode*>(&node);
    if (recorded == nullptr)
        throw std::logic_error("a handle the recording persistence did not make");
    return recorded->m_id;
}

// An entry is the operation name, followed by a space and the element id when a node is given, for
// example "ReadPage 3".
void CRecordingPersist::Log(const char* name, const CPersistNode* node)
{
    std::string call = name;
    if (node != nullptr)
        call += ' ' + std::to_string(IdOf(*node));
    m_calls.push_back(std::move(call));
}

// Every writer logs its call before asking this, so a failed write still shows in the log, while
// the element is left unchanged.
bool CRecordingPersist::Fails(const char* writer) const
{
    return m_failingWriters.count(writer) != 0;
}

// Looks at direct children only, in insertion order, and returns the first one of that kind, or -1
// if there is none.
int CRecordingPersist::ChildOfKind(int id, const std::string& kind) const
{
    for (const int child : At(id).children)
        if (At(child).kind == kind)
            return child;
    return -1;
}

CPersistNodePtr CRecordingPersist::AddChild(const CPersistNode& parent, const std::string& kind, int typeCode)
{
    return Handle(AddElement(kind, IdOf(parent), typeCode));
}

// The path is ignored. The result is a handle to the current root, or null while m_root is
// negative.
CPersistNodePtr CRecordingPersist::OpenRead(const std::string& path)
{
    (void)path;
    Log("OpenRead");
    return m_root >= 0 ? Handle(m_root) : nullptr;
}

bool CRecordingPersist::ReadHeader(CPersistNode& root, int& major, int& minor, int& revision,
                                   unsigned& cookie, std::string& language, std::string& region)
{
    Log("ReadHeader", &root);
    // When no header was stored, the call returns false and leaves every output untouched.
    const auto& header = Of(root).header;
    if (!header)
        return false;
    major = header->major;
    minor = header->minor;
    revision = header->revision;
    cookie = header->cookie;
    language = header->language;
    region = header->region;
    return true;
}

// When the root has no LayerTable child, count and currentLayer keep their old values.
CPersistNodePtr CRecordingPersist::ReadLayerTable(CPersistNode& root, int& count, int& currentLayer)
{
    Log("ReadLayerTable", &root);
    const int table = ChildOfKind(IdOf(root), "LayerTable");
    if (table < 0)
        return nullptr;
    count = At(table).count;
    currentLayer = At(table).currentLayer;
    return Handle(table);
}

// Entries are looked up by the index they were written with, not by their position, so a gap in
// the indexes reads as false.
bool CRecordingPersist::ReadLayerEntry(CPersistNode& table, int index, std::string& name, std::string& author,
                                       bool& visible, std::time_t& time)
{
    Log("ReadLayerEntry", &table);
    const auto& layers = Of(table).layers;
    const auto entry = layers.find(index);
    if (entry == layers.end())
        return false;
    name = entry->second.name;
    author = entry->second.author;
    visible = entry->second.visible;
    time = entry->second.time;
    return true;
}

CPersistNodePtr CRecordingPersist::ReadPalette(CPersistNode& root, int& count)
{
    Log("ReadPalette", &root);
    const int palette = ChildOfKind(IdOf(root), "Palette");
    if (palette < 0)
        return nullptr;
    count = At(palette).count;
    return Handle(palette);
}

// Each stored colour holds red, green and blue in that order, as WritePaletteEntry stores them.
bool CRecordingPersist::ReadPaletteEntry(CPersistNode& palette, int index, int& red, int& green, int& blue)
{
    Log("ReadPaletteEntry", &palette);
    const auto& colours = Of(palette).colours;
    const auto entry = colours.find(index);
    if (entry == colours.end())
        return false;
    red = entry->second[0];
    green = entry->second[1];
    blue = entry->second[2];
    return true;
}

CPersistNodePtr CRecordingPersist::ReadPages(CPersistNode& root, int& count)
{
    Log("ReadPages", &root);
    const int pages = ChildOfKind(IdOf(root), "Pages");
    if (pages < 0)
        return nullptr;
    count = At(pages).count;
    return Handle(pages);
}

// Matches the stored pageIndex rather than the position among the children, so a page written with
// index 5 is found as index 5 whatever order the pages were written in; the first match wins.
CPersistNodePtr CRecordingPersist::ReadPage(CPersistNode& pages, int index)
{
    Log("ReadPage", &pages);
    for (const int child : Of(pages).children)
        if (At(child).kind == "Page" && At(child).pageIndex == index)
            return Handle(child);
    return nullptr;
}

// Entities written through WriteEntities live under the page's "Entities" child, otherwise
// directly under the page. Scanning resumes just after previous and returns the next child of kind
// "Entity", skipping others. With children {5 Entity, 6 TextLines, 7 Entity} and previous 5, the
// scan starts at 6, skips it and returns 7.
CPersistNodePtr CRecordingPersist::ReadNextEntity(CPersistNode& page, const CPersistNode* previous,
                                                  int& typeCode)
{
    Log("ReadNextEntity", &page);
    int list = IdOf(page);
    const int written = ChildOfKind(list, "Entities");
    if (written >= 0)
        list = written;
    const std::vector<int>& children = At(list).children;
    auto next = children.begin();
    if (previous != nullptr)
    {
        // A previous handle not in this list leaves next at end, so the call returns null rather
        // than starting over.
        next = std::find(children.begin(), children.end(), IdOf(*previous));
        if (next != children.end())
            ++next;
    }
    next = std::find_if(next, children.end(), [this](int child) { return At(child).kind == "Entity"; });
    if (next == children.end())
        return nullptr;
    typeCode = At(*next).typeCode;
    return Handle(*next);
}

// The attributes are stored as one optional block, so either all six outputs are set or none are.
bool CRecordingPersist::ReadEntityAttributes(CPersistNode& entity, int& colour, double& lineWidth,
                                             int& lineStyle, int& layer, std::time_t& time,
                                             std::string& author)
{
    Log("ReadEntityAttributes", &entity);
    const auto& stored = Of(entity).attributes;
    if (!stored)
        return false;
    colour = stored->colour;
    lineWidth = stored->lineWidth;
    lineStyle = stored->lineStyle;
    layer = stored->layer;
    time = stored->time;
    author = stored->author;
    return true;
}

bool CRecordingPersist::ReadExtents(CPersistNode& entity, double& left, double& bottom, double& right,
                                    double& top)
{
    Log("ReadExtents", &entity);
    const auto& stored = Of(entity).extents;
    if (!stored)
        return false;
    left = stored->left;
    bottom = stored->bottom;
    right = stored->right;
    top = stored->top;
    return true;
}

bool CRecordingPersist::ReadFillType(CPersistNode& entity, bool& filled, bool& hide, bool& highlight)
{
    Log("ReadFillType", &entity);
    const auto& stored = Of(entity).fill;
    if (!stored)
        return false;
    filled = stored->filled;
    hide = stored->hide;
    highlight = stored->highlight;
    return true;
}

// Appends to points rather than replacing its contents, so whatever the caller already held stays
// in front.
bool CRecordingPersist::ReadPointList(CPersistNode& entity, std::vector<CDPoint>& points)
{
    Log("ReadPointList", &entity);
    const auto& stored = Of(entity).points;
    if (!stored)
        return false;
    points.insert(points.end(), stored->begin(), stored->end());
    return true;
}

bool CRecordingPersist::ReadArrows(CPersistNode& entity, int& arrowType, int& arrowEnds)
{
    Log("ReadArrows", &entity);
    const auto& stored = Of(entity).arrows;
    if (!stored)
        return false;
    arrowType = stored->first;
    arrowEnds = stored->second;
    return true;
}

bool CRecordingPersist::ReadSweep(CPersistNode& entity, double& beginAngle, double& endAngle)
{
    Log("ReadSweep", &entity);
    const auto& stored = Of(entity).sweep;
    if (!stored)
        return false;
    beginAngle = stored->first;
    endAngle = stored->second;
    return true;
}

bool CRecordingPersist::ReadTextAttributes(CPersistNode& entity, int& colour, int& layer, std::time_t& time,
                                           std::string& author, double& orientation, bool& italic, bool& bold,
                                           bool& opaqueBox, double& charHeight, std::string& font)
{
    Log("ReadTextAttributes", &entity);
    const auto& stored = Of(entity).text;
    if (!stored)
        return false;
    colour = stored->colour;
    layer = stored->layer;
    time = stored->time;
    author = stored->author;
    orientation = stored->orientation;
    italic = stored->italic;
    bold = stored->bold;
    opaqueBox = stored->opaqueBox;
    charHeight = stored->charHeight;
    font = stored->font;
    return true;
}

bool CRecordingPersist::ReadPoint(CPersistNode& entity, double& x, double& y)
{
    Log("ReadPoint", &entity);
    const auto& stored = Of(entity).point;
    if (!stored)
        return false;
    x = stored->X();
    y = stored->Y();
    return true;
}

CPersistNodePtr CRecordingPersist::ReadTextLines(CPersistNode& entity, int& count)
{
    Log("ReadTextLines", &entity);
    const int lines = ChildOfKind(IdOf(entity), "TextLines");
    if (lines < 0)
        return nullptr;
    count = At(lines).count;
    return Handle(lines);
}

// An index outside the stored strings, or one listed in unreadableStrings, reads as false and
// leaves text unchanged, even though the string itself is stored.
bool CRecordingPersist::ReadString(CPersistNode& lines, int index, std::string& text)
{
    Log("ReadString", &lines);
    const auto& strings = Of(lines).strings;
    if (index < 0 || index >= static_cast<int>(strings.size()) || Of(lines).unreadableStrings.count(index) != 0)
        return false;
    text = strings[static_cast<std::size_t>(index)];
    return true;
}

// Copies the whole stored note over the caller's.
bool CRecordingPersist::ReadSavedView(CPersistNode& entity, CEntityNote& note)
{
    Log("ReadSavedView", &entity);
    const auto& stored = Of(entity).savedView;
    if (!stored)
        return false;
    note = *stored;
    return true;
}

bool CRecordingPersist::ReadNote(CPersistNode& entity, std::string& title, std::string& message,
                                 std::string& hyperlink)
{
    Log("ReadNote", &entity);
    const auto& stored = Of(entity).note;
    if (!stored)
        return false;
    title = stored->title;
    message = stored->message;
    hyperlink = stored->hyperlink;
    return true;
}

// On success the output stream is kept by pointer until WriteDocument, so it must stay alive until
// then. Each successful call adds a new root element, and elements from earlier documents remain
// in m_elements. On failure m_out and m_root keep their old values.
CPersistNodePtr CRecordingPersist::CreateDocument(const std::string& name, std::ostream& out)
{
    (void)name;
    Log("CreateDocument");
    if (Fails("CreateDocument"))
        return {};
    m_out = &out;
    m_root = AddElement("Document");
    return Handle(m_root);
}

// Prints nothing until a CreateDocument has succeeded, because m_out stays null until then.
void CRecordingPersist::WriteDocument(CPersistNode& root)
{
    Log("WriteDocument", &root);
    if (m_out != nullptr)
        WriteOutline(*m_out, IdOf(root), 0);
}

// Each line holds two spaces per depth level, the kind, the type code when it is not 0, and each
// stored string in single quotes. Children follow depth-first in list order. For example, an
// Entity with type code 7 at depth 3 prints six spaces and "Entity 7", and a TextLines element
// holding a and b with no type code at depth 4 prints eight spaces and "TextLines 'a' 'b'".
void CRecordingPersist::WriteOutline(std::ostream& out, int id, int depth) const
{
    const Element& element = At(id);
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << element.kind;
    if (element.typeCode != 0)
        out << ' ' << element.typeCode;
    for (const std::string& text : element.strings)
        out << " '" << text << "'";
    out << '\n';
    for (const int child : element.children)
        WriteOutline(out, child, depth + 1);
}

bool CRecordingPersist::WriteHeader(CPersistNode& root, int major, int minor, int revision, unsigned cookie,
                                    const std::string& language, const std::string& region)
{
    Log("WriteHeader", &root);
    // In a bool function, returning {} returns false; the same pattern recurs in the writers
    // below.
    if (Fails("WriteHeader"))
        return {};
    // Writing the header again replaces the earlier one.
    Of(root).header = Header{major, minor, revision, cookie, language, region};
    return true;
}

// Each call adds another LayerTable child, but ReadLayerTable finds only the first.
CPersistNodePtr CRecordingPersist::WriteLayerTable(CPersistNode& root, int count, int currentLayer)
{
    Log("WriteLayerTable", &root);
    if (Fails("WriteLayerTable"))
        return {};
    CPersistNodePtr table = AddChild(root, "LayerTable");
    Of(*table).count = count;
    Of(*table).currentLayer = currentLayer;
    return table;
}

bool CRecordingPersist::WriteLayerEntry(CPersistNode& table, int index, const std::string& name,
                                        const std::string& author, bool visible, std::time_t time)
{
    Log("WriteLayerEntry", &table);
    if (Fails("WriteLayerEntry"))
        return {};
    // Writing the same index twice keeps the last entry.
    Of(table).layers[index] = LayerEntry{name, author, visible, time};
    return true;
}

// The End calls only log. They change no element, so their pairing with the matching Write calls
// shows only in the log.
void CRecordingPersist::EndLayerTable(CPersistNode& table)
{
    Log("EndLayerTable", &table);
}

CPersistNodePtr CRecordingPersist::WritePalette(CPersistNode& root, int count)
{
    Log("WritePalette", &root);
    if (Fails("WritePalette"))
        return {};
    CPersistNodePtr palette = AddChild(root, "Palette");
    Of(*palette).count = count;
    return palette;
}

bool CRecordingPersist::WritePaletteEntry(CPersistNode& palette, int index, int red, int green, int blue)
{
    Log("WritePaletteEntry", &palette);
    if (Fails("WritePaletteEntry"))
        return {};
    Of(palette).colours[index] = {red, green, blue};
    return true;
}

void CRecordingPersist::EndPalette(CPersistNode& palette)
{
    Log("EndPalette", &palette);
}

CPersistNodePtr CRecordingPersist::WritePages(CPersistNode& root, int count)
{
    Log("WritePages", &root);
    if (Fails("WritePages"))
        return {};
    CPersistNodePtr pages = AddChild(root, "Pages");
    Of(*pages).count = count;
    return pages;
}

// The index is stored on the element, and ReadPage matches by it.
CPersistNodePtr CRecordingPersist::WritePage(CPersistNode& pages, int index)
{
    Log("WritePage", &pages);
    if (Fails("WritePage"))
        return {};
    CPersistNodePtr page = AddChild(pages, "Page");
    Of(*page).pageIndex = index;
    return page;
}

void CRecordingPersist::EndPages(CPersistNode& pages)
{
    Log("EndPages", &pages);
}

void CRecordingPersist::EndPage(CPersistNode& page)
{
    Log("EndPage", &page);
}

// Adds the "Entities" child that ReadNextEntity looks for first.
CPersistNodePtr CRecordingPersist::WriteEntities(CPersistNode& page)
{
    Log("WriteEntities", &page);
    if (Fails("WriteEntities"))
        return {};
    return AddChild(page, "Entities");
}

void CRecordingPersist::EndEntities(CPersistNode& entities)
{
    Log("EndEntities", &entities);
}

CPersistNodePtr CRecordingPersist::WriteEntity(CPersistNode& entities, const CPersistNode* previous,
                                               int typeCode)
{
    Log("WriteEntity", &entities);
    if (Fails("WriteEntity"))
        return {};
    // A new entity goes right after the previous one.
    const int id = AddElement("Entity", -1, typeCode);
    std::vector<int>& children = Of(entities).children;
    auto at = children.end();
    if (previous != nullptr)
    {
        at = std::find(children.begin(), children.end(), IdOf(*previous));
        if (at != children.end())
            ++at;
    }
    // With children {4, 9} and previous 4, the new id is inserted between them, giving {4, new,
    // 9}.
    children.insert(at, id);
    return Handle(id);
}

void CRecordingPersist::EndEntity(CPersistNode& entity)
{
    Log("EndEntity", &entity);
}

bool CRecordingPersist::WriteEntityAttributes(CPersistNode& entity, int colour, double lineWidth,
                                              int lineStyle, int layer, std::time_t time,
                                              const std::string& author)
{
    Log("WriteEntityAttributes", &entity);
    if (Fails("WriteEntityAttributes"))
        return {};
    Of(entity).attributes = Attributes{colour, lineWidth, lineStyle, layer, time, author};
    return true;
}

bool CRecordingPersist::WriteExtents(CPersistNode& entity, double left, double bottom, double right,
                                     double top)
{
    Log("WriteExtents", &entity);
    if (Fails("WriteExtents"))
        return {};
    Of(entity).extents = Extents{left, bottom, right, top};
    return true;
}

bool CRecordingPersist::WriteFillType(CPersistNode& entity, bool filled, bool hide, bool highlight)
{
    Log("WriteFillType", &entity);
    if (Fails("WriteFillType"))
        return {};
    Of(entity).fill = FillType{filled, hide, highlight};
    return true;
}

bool CRecordingPersist::WritePointList(CPersistNode& entity, const std::vector<CDPoint>& points)
{
    Log("WritePointList", &entity);
    if (Fails("WritePointList"))
        return {};
    // Replaces any stored point list, whereas ReadPointList appends to the caller's list.
    Of(entity).points = points;
    return true;
}

bool CRecordingPersist::WriteArrows(CPersistNode& entity, int arrowType, int arrowEnds)
{
    Log("WriteArrows", &entity);
    if (Fails("WriteArrows"))
        return {};
    Of(entity).arrows = std::make_pair(arrowType, arrowEnds);
    return true;
}

bool CRecordingPersist::WriteSweep(CPersistNode& entity, double beginAngle, double endAngle)
{
    Log("WriteSweep", &entity);
    if (Fails("WriteSweep"))
        return {};
    Of(entity).sweep = std::make_pair(beginAngle, endAngle);
    return true;
}

bool CRecordingPersist::WriteTextAttributes(CPersistNode& entity, int colour, int layer, std::time_t time,
                                            const std::string& author, double orientation, bool italic,
                                            bool bold, bool opaqueBox, double charHeight,
                                            const std::string& font)
{
    Log("WriteTextAttributes", &entity);
    if (Fails("WriteTextAttributes"))
        return {};
    Of(entity).text =
        TextAttributes{colour, layer, time, author, orientation, italic, bold, opaqueBox, charHeight, font};
    return true;
}

bool CRecordingPersist::WritePoint(CPersistNode& entity, double x, double y)
{
    Log("WritePoint", &entity);
    if (Fails("WritePoint"))
        return {};
    Of(entity).point = CDPoint(x, y);
    return true;
}

// The count is stored as given and is never checked against the number of WriteString calls that
// follow.
CPersistNodePtr CRecordingPersist::WriteTextLines(CPersistNode& entity, int count)
{
    Log("WriteTextLines", &entity);
    if (Fails("WriteTextLines"))
        return {};
    CPersistNodePtr lines = AddChild(entity, "TextLines");
    Of(*lines).count = count;
    return lines;
}

void CRecordingPersist::EndTextLines(CPersistNode& lines)
{
    Log("EndTextLines", &lines);
}

bool CRecordingPersist::WriteString(CPersistNode& lines, const std::string& text)
{
    Log("WriteString", &lines);
    if (Fails("WriteString"))
        return {};
    // Strings are kept in call order, so ReadString index i returns the i-th successful write.
    Of(lines).strings.push_back(text);
    return true;
}

bool CRecordingPersist::WriteSavedView(CPersistNode& entity, const CEntityNote& note)
{
    Log("WriteSavedView", &entity);
    if (Fails("WriteSavedView"))
        return {};
    Of(entity).savedView = note;
    return true;
}

bool CRecordingPersist::WriteNote(CPersistNode& entity, std::string title, std::string message,
                                  std::string hyperlink)
{
    Log("WriteNote", &entity);
    if (Fails("WriteNote"))
        return {};
    // The three texts are taken by value and moved into storage, so there is no second copy.
    Of(entity).note = NoteTexts{std::move(title), std::move(message), std::move(hyperlink)};
    return true;
}
