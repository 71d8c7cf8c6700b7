#include "entity_note.h"
#include "vector_entity.h"
#include "xml_redline_io.h"
#include "xml_redline_io_p.h"
#include "xml_redline_parser_p.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <locale.h>
#include <string_view>

using namespace xercesc;

namespace
{

bool ReadLocalFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Element and attribute names are ASCII.
bool IsName(const XMLCh* name, const char* wanted)
{
    for (; *wanted != 0; ++name, ++wanted)
        if (*name != static_cast<XMLCh>(static_cast<unsigned char>(*wanted)))
            return false;
    return *name == 0;
}

DOMElement* FindChildElement(const DOMElement& parent, const char* name)
{
    for (DOMElement* child = parent.getFirstElementChild(); child != nullptr;
         child = child->getNextElementSibling())
        if (IsName(child->getTagName(), name))
            return child;
    return nullptr;
}

DOMElement* NextSiblingElement(const DOMElement& element, const char* name)
{
    for (DOMElement* next = element.getNextElementSibling(); next != nullptr;
         next = next->getNextElementSibling())
        if (IsName(next->getTagName(), name))
            return next;
    return nullptr;
}

int ElementTypeCode(const DOMElement& element)
{
    const std::string name = FromXmlText(element.getTagName());
    for (int code = MarkupEntityLine; code <= MarkupEntityUnformattedText; ++code)
        if (MarkupEntityElementName(code) == name)
            return code;
    return 0;
}

std::string NodeValueText(const XMLCh* value)
{
    return UnescapeMarkupText(FromXmlText(value));
}

bool GetAttributeText(const DOMElement& element, const char* name, std::string& text)
{
    const DOMAttr* attribute = element.getAttributeNode(ToXmlText(name).c_str());
    if (attribute == nullptr)
        return false;
    text = NodeValueText(attribute->getValue());
    return true;
}

// The element's first text; false when it holds none.
bool GetElementText(const DOMElement& element, std::string& text)
{
    for (const DOMNode* child = element.getFirstChild(); child != nullptr; child = child->getNextSibling())
    {
        const DOMNode::NodeType type = child->getNodeType();
        if (type == DOMNode::TEXT_NODE || type == DOMNode::CDATA_SECTION_NODE)
        {
            text = NodeValueText(child->getNodeValue());
            return true;
        }
    }
    return false;
}

// A text value: an element without text holds the empty text.
bool GetChildText(const DOMElement& parent, const char* name, std::string& text)
{
    const DOMElement* child = FindChildElement(parent, name);
    if (child == nullptr)
        return false;
    if (!GetElementText(*child, text))
        text.clear();
    return true;
}

// The C library's leading number; no number reads as 0.
int64_t ParseInteger(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

double ParseReal(const std::string& text)
{
    // Numbers always use a point, whatever locale the host set.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text.c_str(), nullptr, cLocale);
}

bool ParseBool(const std::string& text, bool& value)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c)
                   { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (lower == "1" || lower == "true")
        value = true;
    else if (lower == "0" || lower == "false")
        value = false;
    else
        return false;
    return true;
}

// Numbers keep the 32-bit pattern the writer wrote.
int AsInt(int64_t value)
{
    return static_cast<int>(static_cast<uint32_t>(value));
}

std::time_t AsTime(int64_t value)
{
    return static_cast<std::time_t>(static_cast<uint32_t>(value));
}

bool GetOwnInt(const DOMElement& element, int64_t& value)
{
    std::string text;
    if (!GetElementText(element, text))
        return false;
    value = ParseInteger(text);
    return true;
}

bool GetChildInt(const DOMElement& parent, const char* name, int64_t& value)
{
    const DOMElement* child = FindChildElement(parent, name);
    return child != nullptr && GetOwnInt(*child, value);
}

bool GetChildReal(const DOMElement& parent, const char* name, double& value)
{
    const DOMElement* child = FindChildElement(parent, name);
    std::string text;
    if (child == nullptr || !GetElementText(*child, text))
        return false;
    value = ParseReal(text);
    return true;
}

bool GetChildBool(const DOMElement& parent, const char* name, bool& value)
{
    const DOMElement* child = FindChildElement(parent, name);
    std::string text;
    return child != nullptr && GetElementText(*child, text) && ParseBool(text, value);
}

bool GetAttributeInt(const DOMElement& element, const char* name, int64_t& value)
{
    std::string text;
    if (!GetAttributeText(element, name, text))
        return false;
    value = ParseInteger(text);
    return true;
}

// The 32-bit values, kept only when read.
bool GetAttributeInt(const DOMElement& element, const char* name, int& value)
{
    int64_t read = 0;
    if (!GetAttributeInt(element, name, read))
        return false;
    value = AsInt(read);
    return true;
}

bool GetAttributeTime(const DOMElement& element, const char* name, std::time_t& value)
{
    int64_t read = 0;
    if (!GetAttributeInt(element, name, read))
        return false;
    value = AsTime(read);
    return true;
}

bool GetChildInt(const DOMElement& parent, const char* name, int& value)
{
    int64_t read = 0;
    if (!GetChildInt(parent, name, read))
        return false;
    value = AsInt(read);
    return true;
}

bool GetChildTime(const DOMElement& parent, const char* name, std::time_t& value)
{
    int64_t read = 0;
    if (!GetChildInt(parent, name, read))
        return false;
    value = AsTime(read);
    return true;
}

bool GetAttributeReal(const DOMElement& element, const char* name, double& value)
{
    std::string text;
    if (!GetAttributeText(element, name, text))
        return false;
    value = ParseReal(text);
    return true;
}

bool GetAttributeBool(const DOMElement& element, const char* name, bool& value)
{
    std::string text;
    return GetAttributeText(element, name, text) && ParseBool(text, value);
}

// The code of a name in the table; false, code unchanged, for any other.
template <std::size_t N>
bool LookUp(const std::string& text, const std::array<const char*, N>& names, int& code)
{
    for (std::size_t i = 0; i < N; ++i)
    {
        if (text == names[i])
        {
            code = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool GetAttributeCode(const DOMElement& element, const char* name, const auto& names, int& code)
{
    std::string text;
    if (!GetAttributeText(element, name, text))
        return false;
    LookUp(text, names, code);
    return true;
}

bool ReadReals(const DOMElement& parent, const char* name, std::initializer_list<const char*> children,
               double* values)
{
    const DOMElement* block = FindChildElement(parent, name);
    if (block == nullptr)
        return false;
    for (const char* child : children)
        if (!GetChildReal(*block, child, *values++))
            return false;
    return true;
}

// Red, green, blue into a blue, green, red record.
bool ReadColour(const DOMElement& parent, const char* name, std::array<uint8_t, 3>& bgr)
{
    const DOMElement* colour = FindChildElement(parent, name);
    if (colour == nullptr)
        return false;
    int64_t value = 0;
    static constexpr const char* parts[] = {"Red", "Green", "Blue"};
    for (int i = 0; i < 3; ++i)
    {
        if (!GetChildInt(*colour, parts[i], value))
            return false;
        bgr[static_cast<std::size_t>(2 - i)] = static_cast<uint8_t>(value);
    }
    return true;
}

} // namespace

CXmlRedlineParser::CXmlRedlineParser(XMLGrammarPool* grammars)
    : XercesDOMParser(nullptr, XMLPlatformUtils::fgMemoryManager, grammars)
{
    useCachedGrammarInParse(grammars != nullptr);
    cacheGrammarFromParse(false);
    setValidationScheme(Val_Always);
    setDoNamespaces(true);
    setDoSchema(false);
    setLoadSchema(false);
    setCreateEntityReferenceNodes(false);
    setCreateCommentNodes(false);
    setDisableDefaultEntityResolution(true);
    m_security.setEntityExpansionLimit(kXmlRedlineMaxExpansions);
    setSecurityManager(&m_security);
}

void CXmlRedlineParser::startElement(const XMLElementDecl& elemDecl, const unsigned int urlId,
                                     const XMLCh* const elemPrefix, const RefVectorOf<XMLAttr>& attrList,
                                     const XMLSize_t attrCount, const bool isEmpty, const bool isRoot)
{
    // An empty element is opened and closed at once: no end call follows.
    if (m_depth + 1 > kXmlRedlineMaxDepth)
        throw CXmlTooDeep();
    if (!isEmpty)
        ++m_depth;
    XercesDOMParser::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty, isRoot);
}

void CXmlRedlineParser::endElement(const XMLElementDecl& elemDecl, const unsigned int urlId,
                                   const bool isRoot, const XMLCh* const elemPrefix)
{
    --m_depth;
    XercesDOMParser::endElement(elemDecl, urlId, isRoot, elemPrefix);
}

InputSource* CXmlDtdResolver::resolveEntity(const XMLCh* const, const XMLCh* const)
{
    return new MemBufInputSource(reinterpret_cast<const XMLByte*>(m_dtd.data()), m_dtd.size(),
                                 u"ZEMRedline-050101.dtd", false);
}

namespace
{

struct CSharedGrammars
{
    std::shared_ptr<XMLGrammarPool> pool;
    std::string dtd; // the text the pool was read from
};

CSharedGrammars& SharedGrammars()
{
    static CSharedGrammars grammars;
    return grammars;
}

} // namespace

// Whether a "[" comes before the root element starts: the document type
// declaration may hold an internal subset.
bool MayDeclareItsOwn(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] == '[')
            return true;
        if (bytes[i] == '<' && i + 1 < bytes.size())
        {
            const unsigned char next = static_cast<unsigned char>(bytes[i + 1]);
            if (std::isalpha(next) || next == '_' || next == ':' || next >= 0x80)
                return false;
        }
    }
    return false;
}

void DropXmlRedlineGrammars()
{
    SharedGrammars() = CSharedGrammars();
}

std::shared_ptr<XMLGrammarPool> XmlRedlineGrammars(const std::string& dtd)
{
    CSharedGrammars& shared = SharedGrammars();
    if (shared.pool != nullptr && shared.dtd == dtd)
        return shared.pool;
    shared = CSharedGrammars();
    auto grammars = std::make_shared<XMLGrammarPoolImpl>(XMLPlatformUtils::fgMemoryManager);
    {
        XercesDOMParser loader(nullptr, XMLPlatformUtils::fgMemoryManager, grammars.get());
        CXmlErrorHandler errors;
        loader.setErrorHandler(&errors);
        loader.setDisableDefaultEntityResolution(true);
        loader.setValidationScheme(XercesDOMParser::Val_Always);
        loader.setDoNamespaces(true);
        try
        {
            const MemBufInputSource source(reinterpret_cast<const XMLByte*>(dtd.data()), dtd.size(),
                                           u"ZEMRedline-050101.dtd", false);
            if (loader.loadGrammar(source, Grammar::DTDGrammarType, true) == nullptr)
                return nullptr;
        }
        catch (...)
        {
            return nullptr;
        }
    }
    grammars->lockPool();
    shared.pool = std::move(grammars);
    shared.dtd = dtd;
    return shared.pool;
}

CPersistNodePtr CXmlRedlineIO::OpenRead(const std::string& path)
{
    // Read as a local file: the parser would fetch a URL.
    std::string bytes;
    if (!ReadLocalFile(path, bytes))
        return nullptr;
    return OpenReadMemory(bytes);
}

CPersistNodePtr CXmlRedlineIO::OpenReadMemory(std::string_view bytes)
{
    if (!XmlRedlineStarted() || m_parser != nullptr || m_document != nullptr)
        return nullptr;
    std::string dtd;
    if (!ReadLocalFile(XmlRedlineDtdPath(), dtd))
        return nullptr;
    m_grammars = XmlRedlineGrammars(dtd);
    if (m_grammars == nullptr)
        return nullptr;
    m_errorHandler = std::make_unique<CXmlErrorHandler>();
    // The shared grammar cannot take a document's own declarations: such a
    // document reads with the DTD read for it alone, as every one once did.
    m_parser = std::make_unique<CXmlRedlineParser>(MayDeclareItsOwn(bytes) ? nullptr : m_grammars.get());
    m_resolver = std::make_unique<CXmlDtdResolver>(std::move(dtd));
    m_parser->setErrorHandler(m_errorHandler.get());
    m_parser->setEntityResolver(m_resolver.get());
    try
    {
        const MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                       u"ZEMXMLRedlineDocument", false);
        m_parser->parse(source);
    }
    catch (...)
    {
        // Parse, validation, depth and DOM failures alike: the file is not read.
        return nullptr;
    }
    DOMDocument* document = m_parser->getDocument();
    DOMElement* root = document != nullptr ? document->getDocumentElement() : nullptr;
    if (root == nullptr || !IsName(root->getTagName(), "ZEMXMLRedlineDocument"))
        return nullptr;
    m_readRoot = root;
    return XmlHandle(root);
}

bool CXmlRedlineIO::ReadHeader(CPersistNode& rootNode, int& major, int& minor, int& revision,
                               unsigned& cookie, std::string& language, std::string& region)
{
    const DOMElement* root = XmlElementOf(rootNode);
    if (root == nullptr)
        return false;
    int64_t value = 0;
    if (!GetAttributeInt(*root, "majorversion", major))
        return false;
    if (!GetAttributeInt(*root, "minorversion", minor))
        return false;
    if (!GetAttributeInt(*root, "revision", revision))
        return false;
    const DOMElement* header = FindChildElement(*root, "Header");
    if (header == nullptr)
        return false;
    cookie = 0;
    if (GetChildInt(*header, "Cookie", value))
        cookie = static_cast<uint32_t>(value);
    const DOMElement* locale = FindChildElement(*header, "Locale");
    if (locale == nullptr || !GetChildText(*locale, "Language", language))
        return false;
    region.clear();
    GetChildText(*locale, "Region", region);
    return true;
}

CPersistNodePtr CXmlRedlineIO::ReadLayerTable(CPersistNode& rootNode, int& count, int& currentLayer)
{
    if (XmlElementOf(rootNode) == nullptr || m_readRoot == nullptr)
        return nullptr;
    const DOMElement* header = FindChildElement(*m_readRoot, "Header");
    DOMElement* table = header != nullptr ? FindChildElement(*header, "LayerTable") : nullptr;
    if (table == nullptr || !GetAttributeInt(*table, "layercount", count))
        return nullptr;
    if (!GetAttributeInt(*table, "currentlayerindex", currentLayer))
        return nullptr;
    return XmlHandle(table);
}

DOMElement* CXmlRedlineIO::FindIndexedChild(DOMElement& parent, const char* name, const char* indexName,
                                            int index)
{
    auto [found, added] = m_indexed.try_emplace({&parent, name});
    std::unordered_map<int, DOMElement*>& children = found->second;
    if (added)
    {
        for (DOMElement* child = FindChildElement(parent, name); child != nullptr;
             child = NextSiblingElement(*child, name))
        {
            int64_t value = 0;
            if (GetAttributeInt(*child, indexName, value))
                children.try_emplace(AsInt(value), child);
        }
    }
    const auto child = children.find(index);
    return child != children.end() ? child->second : nullptr;
}

bool CXmlRedlineIO::ReadLayerEntry(CPersistNode& tableNode, int index, std::string& name, std::string& author,
                                   bool& visible, std::time_t& time)
{
    DOMElement* table = XmlElementOf(tableNode);
    if (table == nullptr)
        return false;
    const DOMElement* entry = FindIndexedChild(*table, "LayerEntry", "layerindex", index);
    if (entry == nullptr || !GetChildText(*entry, "LayerName", name) ||
        !GetChildText(*entry, "LayerAuthor", author) || !GetChildBool(*entry, "Visible", visible))
        return false;
    return GetChildTime(*entry, "Lastmodified", time);
}

CPersistNodePtr CXmlRedlineIO::ReadPalette(CPersistNode& rootNode, int& count)
{
    if (XmlElementOf(rootNode) == nullptr || m_readRoot == nullptr)
        return nullptr;
    const DOMElement* header = FindChildElement(*m_readRoot, "Header");
    DOMElement* palette = header != nullptr ? FindChildElement(*header, "Palette") : nullptr;
    if (palette == nullptr || !GetAttributeInt(*palette, "entrycount", count))
        return nullptr;
    return XmlHandle(palette);
}

bool CXmlRedlineIO::ReadPaletteEntry(CPersistNode& paletteNode, int index, int& red, int& green, int& blue)
{
    DOMElement* palette = XmlElementOf(paletteNode);
    if (palette == nullptr)
        return false;
    const DOMElement* entry = FindIndexedChild(*palette, "PaletteEntry", "colorindex", index);
    if (entry == nullptr)
        return false;
    if (!GetChildInt(*entry, "Red", red))
        return false;
    if (!GetChildInt(*entry, "Green", green))
        return false;
    if (!GetChildInt(*entry, "Blue", blue))
        return false;
    return true;
}

CPersistNodePtr CXmlRedlineIO::ReadPages(CPersistNode& rootNode, int& count)
{
    if (XmlElementOf(rootNode) == nullptr || m_readRoot == nullptr)
        return nullptr;
    DOMElement* pages = FindChildElement(*m_readRoot, "Pages");
    if (pages == nullptr || !GetAttributeInt(*pages, "pagecount", count))
        return nullptr;
    return XmlHandle(pages);
}

CPersistNodePtr CXmlRedlineIO::ReadPage(CPersistNode& pagesNode, int index)
{
    DOMElement* pages = XmlElementOf(pagesNode);
    if (pages == nullptr)
        return nullptr;
    return XmlHandle(FindIndexedChild(*pages, "Page", "pageindex", index));
}

CPersistNodePtr CXmlRedlineIO::ReadNextEntity(CPersistNode& pageNode, const CPersistNode* previous,
                                              int& typeCode)
{
    const DOMElement* page = XmlElementOf(pageNode);
    if (page == nullptr)
        return nullptr;
    DOMElement* next = nullptr;
    if (previous == nullptr)
    {
        const DOMElement* entities = FindChildElement(*page, "Entities");
        if (entities == nullptr)
            return nullptr;
        next = entities->getFirstElementChild();
    }
    else
    {
        const DOMElement* last = XmlElementOf(*previous);
        if (last == nullptr)
            return nullptr;
        next = last->getNextElementSibling();
    }
    for (; next != nullptr; next = next->getNextElementSibling())
    {
        if (const int code = ElementTypeCode(*next); code != 0)
        {
            typeCode = code;
            return XmlHandle(next);
        }
    }
    return nullptr;
}

bool CXmlRedlineIO::ReadEntityAttributes(CPersistNode& entityNode, int& colour, double& lineWidth,
                                         int& lineStyle, int& layer, std::time_t& time, std::string& author)
{
    const DOMElement* entity = XmlElementOf(entityNode);
    if (entity == nullptr)
        return false;
    if (!GetAttributeInt(*entity, "colorindex", colour))
        return false;
    if (!GetAttributeReal(*entity, "linewidth", lineWidth))
        return false;
    if (lineWidth > kXmlMaxLineWidth)
        lineWidth = kXmlMaxLineWidth;
    if (!GetAttributeCode(*entity, "linestyle", kLineStyleNames, lineStyle))
        return false;
    if (!GetAttributeInt(*entity, "layerindex", layer))
        return false;
    if (!GetAttributeTime(*entity, "time", time))
        return false;
    return GetAttributeText(*entity, "author", author);
}

bool CXmlRedlineIO::ReadExtents(CPersistNode& entityNode, double& left, double& bottom, double& right,
                                double& top)
{
    const DOMElement* entity = XmlElementOf(entityNode);
    double values[4] = {left, bottom, right, top};
    if (entity == nullptr || !ReadReals(*entity, "Extents", {"Left", "Bottom", "Right", "Top"}, values))
        return false;
    left = values[0];
    bottom = values[1];
    right = values[2];
    top = values[3];
    return true;
}

bool CXmlRedlineIO::ReadFillType(CPersistNode& entityNode, bool& filled, bool& hide, bool& highlight)
{
    const DOMElement* entity = XmlElementOf(entityNode);
    std::string text;
    if (entity == nullptr || !GetAttributeText(*entity, "filltype", text))
        return false;
    if (text == "none")
        filled = false, hide = false, highlight = false;
    else if (text == "filled")
        filled = true, hide = false, highlight = false;
    else if (text == "highlight")
        filled = true, hide = false, highlight = true;
    else if (text == "hide")
        filled = true, hide = true, highlight = false;
    return true;
}

bool CXmlRedlineIO::ReadPointList(CPersistNode& entityNode, std::vector<CDPoint>& points)
{
    const DOMElement* entity = XmlElementOf(entityNode);
    const DOMElement* list = entity != nullptr ? FindChildElement(*entity, "PointList") : nullptr;
    int count = 0;
    if (list == nullptr || !GetAttributeInt(*list, "pointcount", count))
        return false;
    if (count < 0)
        return false;
    // Room for the points the file holds, not for the count it announces.
    int present = 0;
    for (const DOMElement* point = FindChildElement(*list, "Point"); point != nullptr && present < count;
         point = NextSiblingElement(*point, "Point"))
        ++present;
    points.reserve(points.size() + static_cast<std::size_t>(present));

    const DOMElement* point = FindChildElement(*list, "Point");
    for (int taken = 0; taken < count; ++taken)
    {
        double x = 0.0, y = 0.0;
        if (point == nullptr || !GetChildReal(*point, "x", x) || !GetChildReal(*point, "y", y))
            return false;
        points.emplace_back(x, y);
        point = NextSiblingElement(*point, "Point");
    }
    return true;
}

bool CXmlRedlineIO::ReadArrows(CPersistNode& entityNode, int& arrowType, int& arrowEnds)
{
    const DOMElement* entity = XmlElementOf(entityNode);
    return entity != nullptr && GetAttributeCode(*entity, "arrowtype", kArrowTypeNames, arrowType) &&
           GetAttributeCode(*entity, "arrowends", kArrowEndNames, arrowEnds);
}

bool CXmlRedlineIO::ReadSweep(CPersistNode& entityNode, double& beginAngle, double& endAngle)
{
    const DOMElement* entity = XmlElementOf(entityNode);
    double values[2] = {beginAngle, endAngle};
    if (entity == nullptr || !ReadReals(*entity, "Sweep", {"BeginAngle", "EndAngle"}, values))
        return false;
    beginAngle = values[0];
    endAngle = values[1];
    return true;
}

bool CXmlRedlineIO::ReadTextAttributes(CPersistNode& entityNode, int& colour, int& layer, std::time_t& time,
                                       std::string& author, double& orientation, bool& italic, bool& bold,
                                       bool& opaqueBox, double& charHeight, std::string& font)
{
    const DOMElement* entity = XmlElementOf(entityNode);
    if (entity == nullptr)
        return false;
    if (!GetAttributeInt(*entity, "colorindex", colour))
        return false;
    if (!GetAttributeInt(*entity, "layerindex", layer))
        return false;
    if (!GetAttributeTime(*entity, "time", time))
        return false;
    return GetAttributeText(*entity, "author", author) &&
           GetAttributeReal(*entity, "orientation", orientation) &&
           GetAttributeBool(*entity, "italic", italic) && GetAttributeBool(*entity, "bold", bold) &&
           GetAttributeBool(*entity, "opaquebox", opaqueBox) &&
           GetAttributeReal(*entity, "charheight", charHeight) && GetAttributeText(*entity, "font", font);
}

bool CXmlRedlineIO::ReadPoint(CPersistNode& parentNode, double& x, double& y)
{
    const DOMElement* parent = XmlElementOf(parentNode);
    double values[2] = {x, y};
    if (parent == nullptr || !ReadReals(*parent, "Point", {"x", "y"}, values))
        return false;
    x = values[0];
    y = values[1];
    return true;
}

CPersistNodePtr CXmlRedlineIO::ReadTextLines(CPersistNode& entityNode, int& count)
{
    const DOMElement* entity = XmlElementOf(entityNode);
    DOMElement* lines = entity != nullptr ? FindChildElement(*entity, "TextLines") : nullptr;
    if (lines == nullptr || !GetAttributeInt(*lines, "linecount", count))
        return nullptr;
    return XmlHandle(lines);
}

const std::vector<DOMElement*>& CXmlRedlineIO::StringChildren(DOMElement& parent)
{
    auto [found, added] = m_strings.try_emplace(&parent);
    if (added)
        for (DOMElement* child = FindChildElement(parent, "String"); child != nullptr;
             child = NextSiblingElement(*child, "String"))
            found->second.push_back(child);
    return found->second;
}

bool CXmlRedlineIO::ReadString(CPersistNode& parentNode, int index, std::string& text)
{
    DOMElement* parent = XmlElementOf(parentNode);
    if (parent == nullptr || index < 0)
        return false;
    const std::vector<DOMElement*>& strings = StringChildren(*parent);
    return static_cast<std::size_t>(index) < strings.size() &&
           GetElementText(*strings[static_cast<std::size_t>(index)], text);
}

bool CXmlRedlineIO::ReadSavedView(CPersistNode& entityNode, CEntityNote& note)
{
    const DOMElement* entity = XmlElementOf(entityNode);
    if (entity == nullptr)
        return false;
    if (const DOMElement* view = FindChildElement(*entity, "SavedView"))
    {
        int64_t value = 0;
        bool flag = false;
        if (!GetAttributeCode(*view, "rastermode", kRasterModeNames, note.m_rasterMode) ||
            !GetAttributeInt(*view, "orientation", value))
            return false;
        note.m_orientation = value == 90 ? 1 : value == 180 ? 2 : value == 270 ? 3 : 0;
        if (!GetAttributeBool(*view, "monochrome", note.m_monochrome) ||
            !GetAttributeBool(*view, "invert", note.m_invert) || !GetAttributeInt(*view, "viewedpage", value))
            return false;
        note.m_viewedPage = AsInt(value);
        if (!GetAttributeBool(*view, "enableCCR", flag))
            return false;
        note.m_ccrMode = flag ? 2 : 1;
        if (!ReadReals(*view, "Clipwindow", {"Left", "Bottom", "Right", "Top"}, note.m_clipWindow.data()) ||
            !ReadColour(*view, "BackgroundRGB", note.m_background) ||
            !ReadColour(*view, "ForegroundRGB", note.m_foreground))
            return false;
        const DOMElement* states = FindChildElement(*view, "Imagelayerstates");
        if (states == nullptr || !GetAttributeInt(*states, "layercount", value))
            return false;
        const std::size_t count = static_cast<uint32_t>(value);
        const DOMElement* block = FindChildElement(*states, "State32BitBlock");
        for (std::size_t start = 0; start < count && block != nullptr; start += 32)
        {
            int64_t bits = 0;
            if (!GetOwnInt(*block, bits))
                bits = 0;
            UnpackStateBlock(start, count, note.m_layerStates, static_cast<uint32_t>(bits));
            block = NextSiblingElement(*block, "State32BitBlock");
        }
        return true;
    }
    if (const DOMElement* view = FindChildElement(*entity, "PDFSavedView"))
    {
        note.m_isPdfView = true;
        const std::pair<const char*, int*> fields[] = {
            {"PageViewLayoutMode", &note.m_pageViewLayoutMode},
            {"PageViewPageNum", &note.m_pageViewPageNum},
            {"PageViewZoomType", &note.m_pageViewZoomType},
            {"PageViewZoom", &note.m_pageViewZoom},
            {"PageViewX", &note.m_pageViewX},
            {"PageViewY", &note.m_pageViewY},
            {"OverViewMode", &note.m_overViewMode},
            {"OverViewPos", &note.m_overViewPos},
            {"OverViewX", &note.m_overViewX},
            {"OverViewY", &note.m_overViewY},
            {"Rot", &note.m_rot},
        };
        for (const auto& [name, field] : fields)
        {
            if (!GetChildInt(*view, name, *field))
                return false;
        }
        return true;
    }
    return false;
}

bool CXmlRedlineIO::ReadNote(CPersistNode& entityNode, std::string& title, std::string& message,
                             std::string& hyperlink)
{
    const DOMElement* entity = XmlElementOf(entityNode);
    if (entity == nullptr || !GetChildText(*entity, "Title", title))
        return false;
    GetChildText(*entity, "Message", message);
    GetChildText(*entity, "Hyperlink", hyperlink);
    return true;
}
