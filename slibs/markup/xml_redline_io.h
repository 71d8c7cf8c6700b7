#pragma once

// The XML redline format through the persistence interface, on Xerces-C.
//
// Writing builds the document's DOM tree in memory, indentation text already
// in place, and prints it on WriteDocument as UTF-8. Reading parses a file
// with a validating parser that takes every external entity, the document
// type declaration's included, from the local "ZEMRedline-050101.dtd": no
// file or URL a document names is ever opened. Texts are 8-bit windows-1252
// inside the system; a character the code page cannot hold reads as "?".

#include "markup_persist.h"

#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
XERCES_CPP_NAMESPACE_END

inline constexpr const char* kXmlRedlineDtdName = "ZEMRedline-050101.dtd";
// The longest DTD path, in characters.
inline constexpr std::size_t kXmlRedlineMaxDtdPath = 1023;
// Elements nest no deeper than this in a file that is read: deep enough for
// the deepest groups a reader takes (two levels a group) and a changemark's
// saved view inside the innermost one.
inline constexpr int kXmlRedlineMaxDepth = 600;
// Entity references a document may expand.
inline constexpr int kXmlRedlineMaxExpansions = 10000;
// The characters of a document's texts and attribute values, its entity
// references expanded, that a read takes beyond the document's own size (a
// byte a character): text written out in the file is never more than the
// file, whatever its size, but a few references to a long entity must not
// cost gigabytes.
inline constexpr std::size_t kXmlRedlineMaxTextBytes = std::size_t(16) << 20;

// Starts the XML library and remembers the DTD's path: the directory as given
// (ending with its separator) followed by the DTD's name. Runs before the
// first read or write; running it again only changes the path. False when
// the library does not start or the path is longer than
// kXmlRedlineMaxDtdPath.
bool InitXmlRedline(const std::string& directory);
// Ends the XML library, after the last read or write.
void TermXmlRedline();

// The handle of one element of the document being written, which owns the
// element. Readers hand out handles of their own.
class CXmlNode : public CPersistNode
{
public:
    explicit CXmlNode(xercesc::DOMElement* element) : m_element(element) {}

    xercesc::DOMElement* GetElement() const { return m_element; }

private:
    xercesc::DOMElement* m_element;
};

class CXmlReadTree;

class CXmlRedlineIO : public CMarkupPersist
{
public:
    CXmlRedlineIO();
    ~CXmlRedlineIO() override;

    // Parses the bytes of a file held in memory; OpenRead reads the local
    // file's bytes and comes here. None for a document that is not
    // well-formed, does not validate, nests deeper than kXmlRedlineMaxDepth,
    // expands more than kXmlRedlineMaxExpansions entities or to more than
    // kXmlRedlineMaxTextBytes of text, or has another root, and for a second
    // read of the object.
    CPersistNodePtr OpenReadMemory(std::string_view bytes);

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
    // Prints the document into memory, then writes it over the stream from
    // its start (where it stands when it cannot seek). Nothing is written
    // when the walk stopped before the pages.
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

    // Frees the parser with its document, its handlers and the document being
    // written.
    void Release();

    // The image-layer states of one State32BitBlock: state start + k in bit k.
    static uint32_t PackStateBlock(std::size_t start, const std::vector<uint8_t>& states);
    static void UnpackStateBlock(std::size_t start, std::size_t count, std::vector<uint8_t>& states,
                                 uint32_t value);

    using CIndexedChildren =
        std::map<std::tuple<const CXmlReadTree*, uint32_t, std::string>, std::unordered_map<int, uint32_t>>;

private:
    using Element = xercesc::DOMElement;

    // Writing.
    Element* AddElement(Element& parent, const char* name);
    Element* AddTextElement(Element& parent, const char* name, const std::string& value);
    Element* AddUnsignedElement(Element& parent, const char* name, uint32_t value);
    Element* AddIntElement(Element& parent, const char* name, int value);
    Element* AddRealElement(Element& parent, const char* name, double value);
    void SetAttribute(Element& element, const char* name, const std::string& value);
    void SetStringAttribute(Element& element, const char* name, const std::string& value);
    void SetUnsignedAttribute(Element& element, const char* name, uint32_t value);
    void SetRealAttribute(Element& element, const char* name, double value);
    void SetBoolAttribute(Element& element, const char* name, bool value);
    void AppendIndent(Element& element);
    // Indents the parent, adds the element with one real child per name.
    bool AddRealBlock(Element& parent, const char* name, const char* const* childNames, const double* values,
                      int count);
    std::string PrintDocument() const;

    // Reading.
    int EntityTypeCode(const CXmlReadTree& tree, uint32_t element);

    // A read began; the object reads once.
    bool m_reading = false;
    std::unique_ptr<CXmlReadTree> m_tree;
    uint32_t m_readRoot = 0;
    // Children by their index attribute, each parent's looked through once;
    // the String children of each parent.
    CIndexedChildren m_indexed;
    std::map<std::pair<const CXmlReadTree*, uint32_t>, std::vector<uint32_t>> m_strings;
    // The entity codes of the read document's names, -1 while not looked up.
    std::vector<int> m_typeCodes;

    xercesc::DOMDocument* m_document = nullptr;
    Element* m_header = nullptr;
    std::ostream* m_stream = nullptr;
    int m_depth = 0;
    bool m_pagesWritten = false;
};
