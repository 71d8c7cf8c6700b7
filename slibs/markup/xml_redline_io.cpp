/*
 * Starts the XML library once per process, builds windows-1252 conversion tables from its
 * transcoder, and writes redline documents as DOM trees. InitXmlRedline must succeed before
 * CreateDocument, and the conversion helpers read the tables it fills. Each Write call adds
 * elements below a handle it was given and puts indentation text nodes in place as it goes, using
 * m_depth. WriteHeader must come before WriteLayerTable and WritePalette, because they hang below
 * the header element it stores. WriteDocument prints the tree through PrintNode into one string
 * and writes it to the stream given to CreateDocument, but only after WritePages has run.
 */
#include "xml_redline_io.h"

#include "entity_note.h"
#include "pdf_ops.h"
#include "vector_entity.h"
#include "xml_read_tree_p.h"
#include "xml_redline_io_p.h"
#include "xml_redline_parser_p.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>

using namespace xercesc;

namespace
{

// True only after the library has started and both tables are built; it keeps InitXmlRedline from
// starting the library twice and TermXmlRedline from ending it when it was never started.
bool started = false;
std::string dtdPath;
// windows-1252 byte to UTF-16 and back; 0 in the reverse table is a
// character the code page has no byte for.
std::array<char16_t, 256> fromCodePage = {};
// Indexed by a UTF-16 code unit and holding the byte for that unit, so it needs one entry for
// every possible unit.
std::array<uint8_t, 0x10000> toCodePage = {};

// Builds the code page tables from the library's windows-1252 transcoder.
// Bytes the code page leaves undefined stand for the control character of
// the same number, as they do on Windows.
bool BuildCodePageTables()
{
    // The transcoder is created with a block size of 16, and the tables are left as they were when
    // it cannot be made.
    XMLTransService::Codes result = XMLTransService::Ok;
    std::unique_ptr<XMLTranscoder> transcoder(
        XMLPlatformUtils::fgTransService->makeNewTranscoderFor("windows-1252", result, 16));
    if (transcoder == nullptr || result != XMLTransService::Ok)
        return false;
    // Clearing first makes a rebuild after a restart begin from "no byte" for every unit, since
    // the loop below only ever fills entries.
    toCodePage.fill(0);
    for (int byte = 0; byte < 256; ++byte)
    {
        const XMLByte in = static_cast<XMLByte>(byte);
        XMLCh out = 0;
        XMLSize_t eaten = 0;
        unsigned char sizes = 0;
        // Fallback when the transcoder rejects the byte or throws: the byte's own number taken as
        // a UTF-16 unit, e.g. byte 0x41 gives unit 0x41.
        XMLCh unit = static_cast<XMLCh>(byte);
        try
        {
            // Accepts the result only when exactly one unit came out and it is neither a
            // replacement mark nor 0xFFFF. A zero unit is accepted only for byte 0, so a byte the
            // code page leaves undefined keeps its fallback.
            if (transcoder->transcodeFrom(&in, 1, &out, 1, eaten, &sizes) == 1 && out != 0xFFFD &&
                out != 0xFFFF && (out != 0 || byte == 0))
                unit = out;
        }
        catch (const XMLException&)
        {
        }
        fromCodePage[static_cast<std::size_t>(byte)] = unit;
        // When two bytes yield the same unit, the lower byte is kept. For byte 0 this stores 0,
        // which readers of the table treat the same as "no byte".
        if (toCodePage[unit] == 0)
            toCodePage[unit] = static_cast<uint8_t>(byte);
    }
    return true;
}

std::u16string Name(const char* name)
{
    return ToXmlText(name);
}

std::string UnsignedText(uint32_t value)
{
    return std::to_string(value);
}

std::string RealText(double value)
{
    std::string text;
    AppendPdfNumber(value, text);
    return text;
}

// The printer's output, in memory.
class CStringFormatTarget final : public XMLFormatTarget
{
public:
    explicit CStringFormatTarget(std::string& out) : m_out(out) {}

    void writeChars(const XMLByte* const toWrite, const XMLSize_t count, XMLFormatter* const) override
    {
        m_out.append(reinterpret_cast<const char*>(toWrite), count);
    }

private:
    std::string& m_out;
};

// Recursively prints a node in the order the DOM holds it. Markup is written without escapes,
// attribute values with attribute escapes, and text with character escapes. The indentation the
// writer added lives in the text nodes, so the printer adds no whitespace of its own apart from
// the line break after each top-level node.
void PrintNode(XMLFormatter& formatter, std::string& out, const DOMNode& node)
{
    const XMLCh* const name = node.getNodeName();
    const XMLCh* const value = node.getNodeValue();
    switch (node.getNodeType())
    {
        case DOMNode::DOCUMENT_NODE:
            // Top-level nodes are each followed by a line break written straight into the output
            // string that the format target also appends to.
            for (const DOMNode* child = node.getFirstChild(); child != nullptr;
                 child = child->getNextSibling())
            {
                PrintNode(formatter, out, *child);
                out += '\n';
            }
            break;
        case DOMNode::ELEMENT_NODE:
        {
            // Names were built by ToXmlText from plain ASCII names, so they are written unescaped.
            formatter << XMLFormatter::NoEscapes << u"<" << name;
            const DOMNamedNodeMap* attributes = node.getAttributes();
            const XMLSize_t count = attributes != nullptr ? attributes->getLength() : 0;
            for (XMLSize_t i = 0; i < count; ++i)
            {
                const DOMNode* attribute = attributes->item(i);
                formatter << XMLFormatter::NoEscapes << u" " << attribute->getNodeName() << u"=\""
                          << XMLFormatter::AttrEscapes << attribute->getNodeValue() << XMLFormatter::NoEscapes
                          << u"\"";
            }
            // An element with no children is closed in one tag, e.g. an empty text element prints
            // as <Title/>.
            if (node.getFirstChild() == nullptr)
            {
                formatter << XMLFormatter::NoEscapes << u"/>";
                break;
            }
            formatter << XMLFormatter::NoEscapes << u">";
            for (const DOMNode* child = node.getFirstChild(); child != nullptr;
                 child = child->getNextSibling())
                PrintNode(formatter, out, *child);
            formatter << XMLFormatter::NoEscapes << u"</" << name << u">";
            break;
        }
        case DOMNode::TEXT_NODE:
            // The text node's characters are escaped for element content, with the length taken up
            // to its terminating zero.
            formatter.formatBuf(value, XMLString::stringLen(value), XMLFormatter::CharEscapes);
            break;
        default:
            // The writer's documents hold elements and text only.
            break;
    }
}

} // namespace

// The path is plain concatenation, so the directory must already end with its separator. For
// example, "dtd/" gives "dtd/" followed by kXmlRedlineDtdName.
bool InitXmlRedline(const std::string& directory)
{
    const std::string path = directory + kXmlRedlineDtdName;
    // The length is checked before anything starts, so an overlong path changes neither the
    // library's state nor the stored path.
    if (path.size() > kXmlRedlineMaxDtdPath)
        return false;
    if (!started)
    {
        try
        {
            XMLPlatformUtils::Initialize();
        }
        catch (const XMLException&)
        {
            return false;
        }
        // A failed table build ends the library again, so started stays false and a later call
        // retries from the start.
        if (!BuildCodePageTables())
        {
            XMLPlatformUtils::Terminate();
            return false;
        }
        started = true;
    }
    // Stored on every successful call, so a second call only replaces the path.
    dtdPath = path;
    return true;
}

void TermXmlRedline()
{
    if (!started)
        return;
    // The parser's cached grammars are dropped while the library is still running, before it ends.
    DropXmlRedlineGrammars();
    XMLPlatformUtils::Terminate();
    started = false;
}

DOMElement* XmlElementOf(const CPersistNode& node)
{
    // Handles made by a reader are not CXmlNode objects, so passing one to a Write call yields
    // null and that call fails.
    const auto* xml = dynamic_cast<const CXmlNode*>(&node);
    return xml != nullptr ? xml->GetElement() : nullptr;
}

CPersistNodePtr XmlHandle(DOMElement* element)
{
    if (element == nullptr)
        return nullptr;
    return std::make_unique<CXmlNode>(element);
}

bool XmlRedlineStarted()
{
    return started;
}

const std::string& XmlRedlineDtdPath()
{
    return dtdPath;
}

// Each byte becomes exactly one UTF-16 unit through fromCodePage, so the result has as many units
// as the input has bytes, and an embedded zero byte is widened like any other.
std::u16string ToXmlText(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (const char c : text)
        out += fromCodePage[static_cast<unsigned char>(c)];
    return out;
}

// Stops at the terminating zero. Each unit goes back to its byte through toCodePage, and a unit
// with no byte becomes "?".
std::string FromXmlText(const XMLCh* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    for (const XMLCh* p = text; *p != 0; ++p)
    {
        const char16_t unit = *p;
        // A high surrogate followed by a low one is a character outside the 16-bit range, which
        // the code page cannot hold. The whole pair becomes a single "?", e.g. U+1F600 gives one
        // "?" rather than two.
        if (unit >= 0xD800 && unit <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
        {
            out += '?';
            ++p;
            continue;
        }
        const uint8_t byte = toCodePage[unit];
        out += byte != 0 ? static_cast<char>(byte) : '?';
    }
    return out;
}

// Maps each byte through toCodePage, treating the byte as the UTF-16 unit of the same number. The
// output stops at the first zero byte.
std::string FromXmlNarrowText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        const unsigned char unit = static_cast<unsigned char>(c);
        if (unit == 0)
            break;
        const uint8_t byte = toCodePage[unit];
        out += byte != 0 ? static_cast<char>(byte) : '?';
    }
    return out;
}

// Makes text fit on one line as element content or an attribute value. Line feed, carriage return
// and tab become backslash escapes, a backslash is doubled, and every other control byte below
// 0x20 becomes a space. For example, "a<TAB>b\" gives "a\tb\\".
std::string EscapeMarkupText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // Bytes above 0x7F are not below 0x20 once read as unsigned, so code-page letters
                // pass unchanged.
                out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
                break;
        }
    }
    return out;
}

// Reverses EscapeMarkupText for its four escapes. Control bytes it turned into spaces stay spaces,
// so the round trip is exact only for text without them.
std::string UnescapeMarkupText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // A backslash that is the last byte has nothing to escape and is copied as it is.
        if (c != '\\' || i + 1 == text.size())
        {
            out += c;
            continue;
        }
        switch (text[i + 1])
        {
            case 'n':
                out += '\n';
                ++i;
                break;
            case 'r':
                out += '\r';
                ++i;
                break;
            case 't':
                out += '\t';
                ++i;
                break;
            case '\\':
                out += '\\';
                ++i;
                break;
            // For an unknown escape such as "\x", only the backslash is copied here. The "x" is
            // copied by the next pass of the loop, so "\x" comes out unchanged.
            default:
                out += c;
                break;
        }
    }
    return out;
}

CXmlRedlineIO::CXmlRedlineIO() = default;

CXmlRedlineIO::~CXmlRedlineIO()
{
    Release();
}

// Clears the reading caches and the read tree, and frees any document being written. It is also
// run by the destructor.
void CXmlRedlineIO::Release()
{
    m_indexed.clear();
    m_strings.clear();
    m_typeCodes.clear();
    m_tree.reset();
    m_readRoot = 0;
    m_reading = false;
    // The header belongs to the document.
    m_header = nullptr;
    // Releasing the document frees every element in it, including all elements that CXmlNode
    // handles still point to, so those handles must not be used afterwards.
    if (m_document != nullptr)
    {
        m_document->release();
        m_document = nullptr;
    }
}

// Bit k holds whether state start + k is nonzero, and indices past the end count as zero. For
// example, states {1,0,1} with start 0 give 5, and a start at or past the end gives 0.
uint32_t CXmlRedlineIO::PackStateBlock(std::size_t start, const std::vector<uint8_t>& states)
{
    uint32_t value = 0;
    for (std::size_t k = 0; k < 32 && start + k < states.size(); ++k)
        if (states[start + k] != 0)
            value |= uint32_t(1) << k;
    return value;
}

// Appends up to 32 states, stopping at index count, so blocks must be unpacked in order of start
// for each state to land at its own index.
void CXmlRedlineIO::UnpackStateBlock(std::size_t start, std::size_t count, std::vector<uint8_t>& states,
                                     uint32_t value)
{
    for (std::size_t k = 0; k < 32 && start + k < count; ++k)
        states.push_back((value >> k) & 1u ? 1 : 0);
}

// Writing.

DOMElement* CXmlRedlineIO::AddElement(DOMElement& parent, const char* name)
{
    DOMElement* element = m_document->createElement(Name(name).c_str());
    parent.appendChild(element);
    return element;
}

DOMElement* CXmlRedlineIO::AddTextElement(DOMElement& parent, const char* name, const std::string& value)
{
    DOMElement* element = AddElement(parent, name);
    // Text is escaped before widening, so line breaks are stored as "\n" rather than as
    // characters. The escaped text is then widened through fromCodePage.
    const std::u16string text = ToXmlText(EscapeMarkupText(value));
    // An empty text is an empty element.
    if (!text.empty())
        element->appendChild(m_document->createTextNode(text.c_str()));
    return element;
}

DOMElement* CXmlRedlineIO::AddUnsignedElement(DOMElement& parent, const char* name, uint32_t value)
{
    return AddTextElement(parent, name, UnsignedText(value));
}

DOMElement* CXmlRedlineIO::AddIntElement(DOMElement& parent, const char* name, int value)
{
    return AddTextElement(parent, name, std::to_string(value));
}

DOMElement* CXmlRedlineIO::AddRealElement(DOMElement& parent, const char* name, double value)
{
    return AddTextElement(parent, name, RealText(value));
}

void CXmlRedlineIO::SetAttribute(DOMElement& element, const char* name, const std::string& value)
{
    element.setAttribute(Name(name).c_str(), ToXmlText(value).c_str());
}

void CXmlRedlineIO::SetStringAttribute(DOMElement& element, const char* name, const std::string& value)
{
    SetAttribute(element, name, EscapeMarkupText(value));
}

void CXmlRedlineIO::SetUnsignedAttribute(DOMElement& element, const char* name, uint32_t value)
{
    SetAttribute(element, name, UnsignedText(value));
}

void CXmlRedlineIO::SetRealAttribute(DOMElement& element, const char* name, double value)
{
    SetAttribute(element, name, RealText(value));
}

void CXmlRedlineIO::SetBoolAttribute(DOMElement& element, const char* name, bool value)
{
    SetAttribute(element, name, value ? "true" : "false");
}

void CXmlRedlineIO::AppendIndent(DOMElement& element)
{
    std::u16string text = u"\n";
    // A line break followed by four spaces per level, e.g. depth 2 gives a break and 8 spaces. A
    // negative depth indents by nothing.
    text.append(static_cast<std::size_t>(std::max(m_depth, 0)) * 4, u' ');
    element.appendChild(m_document->createTextNode(text.c_str()));
}

bool CXmlRedlineIO::AddRealBlock(DOMElement& parent, const char* name, const char* const* childNames,
                                 const double* values, int count)
{
    // The block opens at the current depth, its children sit one level deeper, and the indent
    // added after the loop puts the closing tag back at the block's own depth. childNames and
    // values must each hold count entries. Every path returns true.
    AppendIndent(parent);
    DOMElement* block = AddElement(parent, name);
    ++m_depth;
    for (int i = 0; i < count; ++i)
    {
        AppendIndent(*block);
        AddRealElement(*block, childNames[i], values[i]);
    }
    --m_depth;
    AppendIndent(*block);
    return true;
}

CPersistNodePtr CXmlRedlineIO::CreateDocument(const std::string&, std::ostream& out)
{
    // A second document in the same object, or writing after a read began, is refused, as is
    // writing before InitXmlRedline.
    if (!XmlRedlineStarted() || m_document != nullptr || m_reading)
        return nullptr;
    DOMImplementation* implementation = DOMImplementationRegistry::getDOMImplementation(u"Core");
    if (implementation == nullptr)
        return nullptr;
    m_document = implementation->createDocument();
    DOMElement* root = m_document->createElement(u"ZEMXMLRedlineDocument");
    m_document->appendChild(root);
    // Only the stream's address is kept, so the stream must outlive the object until WriteDocument
    // has run.
    m_stream = &out;
    m_depth = 0;
    return XmlHandle(root);
}

bool CXmlRedlineIO::WriteHeader(CPersistNode& rootNode, int major, int minor, int revision, unsigned cookie,
                                const std::string& language, const std::string& region)
{
    DOMElement* root = XmlElementOf(rootNode);
    if (root == nullptr || m_document == nullptr)
        return false;
    SetAttribute(*root, "xmlns", "http://www.keplan.org/ZEMRedline");
    SetUnsignedAttribute(*root, "majorversion", static_cast<uint32_t>(major));
    SetUnsignedAttribute(*root, "minorversion", static_cast<uint32_t>(minor));
    SetUnsignedAttribute(*root, "revision", static_cast<uint32_t>(revision));
    // The header is a child of the root, so its opening indent is at depth 1 and its children at
    // depth 2. Its closing indent is added later by WriteDocument, because layer table and palette
    // still go in after it.
    m_depth = 1;
    AppendIndent(*root);
    m_header = AddElement(*root, "Header");
    m_depth = 2;
    AppendIndent(*m_header);
    AddUnsignedElement(*m_header, "Cookie", cookie);
    AppendIndent(*m_header);
    DOMElement* locale = AddElement(*m_header, "Locale");
    m_depth = 3;
    AppendIndent(*locale);
    AddTextElement(*locale, "Region", region);
    AppendIndent(*locale);
    AddTextElement(*locale, "Language", language);
    m_depth = 2;
    AppendIndent(*locale);
    return true;
}

CPersistNodePtr CXmlRedlineIO::WriteLayerTable(CPersistNode& root, int count, int currentLayer)
{
    // Needs the header element that WriteHeader stored, so it yields null when WriteHeader has not
    // run.
    if (XmlElementOf(root) == nullptr || m_header == nullptr)
        return nullptr;
    m_depth = 2;
    AppendIndent(*m_header);
    DOMElement* table = AddElement(*m_header, "LayerTable");
    // Counts are written as unsigned, so a negative int converts modulo 2^32, e.g. -1 is written
    // as 4294967295.
    SetUnsignedAttribute(*table, "layercount", static_cast<uint32_t>(count));
    SetUnsignedAttribute(*table, "currentlayerindex", static_cast<uint32_t>(currentLayer));
    return XmlHandle(table);
}

bool CXmlRedlineIO::WriteLayerEntry(CPersistNode& tableNode, int index, const std::string& name,
                                    const std::string& author, bool visible, std::time_t time)
{
    DOMElement* table = XmlElementOf(tableNode);
    if (table == nullptr || m_document == nullptr)
        return false;
    m_depth = 3;
    AppendIndent(*table);
    DOMElement* entry = AddElement(*table, "LayerEntry");
    SetUnsignedAttribute(*entry, "layerindex", static_cast<uint32_t>(index));
    m_depth = 4;
    AppendIndent(*entry);
    AddTextElement(*entry, "LayerName", name);
    AppendIndent(*entry);
    AddTextElement(*entry, "LayerAuthor", author);
    AppendIndent(*entry);
    AddTextElement(*entry, "Visible", visible ? "true" : "false");
    AppendIndent(*entry);
    // The time is cut to its low 32 bits by the cast.
    AddUnsignedElement(*entry, "Lastmodified", static_cast<uint32_t>(time));
    m_depth = 3;
    AppendIndent(*entry);
    return true;
}

// Only adds the closing indent at depth 2. Entries can still be added after it, but they would
// follow that indent.
void CXmlRedlineIO::EndLayerTable(CPersistNode& tableNode)
{
    if (DOMElement* table = XmlElementOf(tableNode); table != nullptr && m_document != nullptr)
    {
        m_depth = 2;
        AppendIndent(*table);
    }
}

CPersistNodePtr CXmlRedlineIO::WritePalette(CPersistNode& root, int count)
{
    if (XmlElementOf(root) == nullptr || m_header == nullptr)
        return nullptr;
    m_depth = 2;
    AppendIndent(*m_header);
    DOMElement* palette = AddElement(*m_header, "Palette");
    SetUnsignedAttribute(*palette, "entrycount", static_cast<uint32_t>(count));
    return XmlHandle(palette);
}

bool CXmlRedlineIO::WritePaletteEntry(CPersistNode& paletteNode, int index, int red, int green, int blue)
{
    DOMElement* palette = XmlElementOf(paletteNode);
    if (palette == nullptr || m_document == nullptr)
        return false;
    m_depth = 3;
    AppendIndent(*palette);
    DOMElement* entry = AddElement(*palette, "PaletteEntry");
    SetUnsignedAttribute(*entry, "colorindex", static_cast<uint32_t>(index));
    m_depth = 4;
    AppendIndent(*entry);
    AddUnsignedElement(*entry, "Red", static_cast<uint32_t>(red));
    AppendIndent(*entry);
    AddUnsignedElement(*entry, "Green", static_cast<uint32_t>(green));
    AppendIndent(*entry);
    AddUnsignedElement(*entry, "Blue", static_cast<uint32_t>(blue));
    m_depth = 3;
    AppendIndent(*entry);
    return true;
}

void CXmlRedlineIO::EndPalette(CPersistNode& paletteNode)
{
    if (DOMElement* palette = XmlElementOf(paletteNode); palette != nullptr && m_document != nullptr)
    {
        m_depth = 2;
        AppendIndent(*palette);
    }
}

CPersistNodePtr CXmlRedlineIO::WritePages(CPersistNode& rootNode, int count)
{
    DOMElement* root = XmlElementOf(rootNode);
    if (root == nullptr || m_document == nullptr)
        return nullptr;
    m_depth = 1;
    AppendIndent(*root);
    DOMElement* pages = AddElement(*root, "Pages");
    SetUnsignedAttribute(*pages, "pagecount", static_cast<uint32_t>(count));
    // WriteDocument prints nothing unless this has run, so a walk that fails before its pages
    // leaves the stream untouched.
    m_pagesWritten = true;
    return XmlHandle(pages);
}

CPersistNodePtr CXmlRedlineIO::WritePage(CPersistNode& pagesNode, int index)
{
    DOMElement* pages = XmlElementOf(pagesNode);
    if (pages == nullptr || m_document == nullptr)
        return nullptr;
    m_depth = 2;
    AppendIndent(*pages);
    DOMElement* page = AddElement(*pages, "Page");
    SetUnsignedAttribute(*page, "pageindex", static_cast<uint32_t>(index));
    // A page's children open at depth 3 and are then nested by the relative ++/-- of WriteEntities
    // and WriteEntity. EndPage puts the page's closing tag back at depth 2.
    m_depth = 3;
    return XmlHandle(page);
}

void CXmlRedlineIO::EndPages(CPersistNode& pagesNode)
{
    if (DOMElement* pages = XmlElementOf(pagesNode); pages != nullptr && m_document != nullptr)
    {
        m_depth = 1;
        AppendIndent(*pages);
    }
}

void CXmlRedlineIO::EndPage(CPersistNode& pageNode)
{
    if (DOMElement* page = XmlElementOf(pageNode); page != nullptr && m_document != nullptr)
    {
        m_depth = 2;
        AppendIndent(*page);
    }
}

// Indents at the caller's current depth and raises it by one. A matching EndEntities call is
// needed to lower it again, or every later indent is one level too deep.
CPersistNodePtr CXmlRedlineIO::WriteEntities(CPersistNode& parentNode)
{
    DOMElement* parent = XmlElementOf(parentNode);
    if (parent == nullptr || m_document == nullptr)
        return nullptr;
    AppendIndent(*parent);
    DOMElement* entities = AddElement(*parent, "Entities");
    ++m_depth;
    return XmlHandle(entities);
}

void CXmlRedlineIO::EndEntities(CPersistNode& entitiesNode)
{
    if (DOMElement* entities = XmlElementOf(entitiesNode); entities != nullptr && m_document != nullptr)
    {
        --m_depth;
        AppendIndent(*entities);
    }
}

CPersistNodePtr CXmlRedlineIO::WriteEntity(CPersistNode& parentNode, const CPersistNode*, int typeCode)
{
    DOMElement* parent = XmlElementOf(parentNode);
    if (parent == nullptr || m_document == nullptr)
        return nullptr;
    AppendIndent(*parent);
    // Type codes below 1 are not looked up. An empty name, whether from that case or from the
    // lookup, yields null with no element added and the depth unchanged.
    const std::string name(typeCode >= 1 ? MarkupEntityElementName(typeCode) : std::string_view());
    if (name.empty())
        return nullptr;
    DOMElement* entity = AddElement(*parent, name.c_str());
    ++m_depth;
    return XmlHandle(entity);
}

void CXmlRedlineIO::EndEntity(CPersistNode& entityNode)
{
    if (DOMElement* entity = XmlElementOf(entityNode); entity != nullptr && m_document != nullptr)
    {
        --m_depth;
        AppendIndent(*entity);
    }
}

bool CXmlRedlineIO::WriteEntityAttributes(CPersistNode& entityNode, int colour, double lineWidth,
                                          int lineStyle, int layer, std::time_t time,
                                          const std::string& author)
{
    DOMElement* entity = XmlElementOf(entityNode);
    if (entity == nullptr || m_document == nullptr)
        return false;
    SetUnsignedAttribute(*entity, "colorindex", static_cast<uint32_t>(colour));
    // The line width is clipped to kXmlMaxLineWidth; smaller values, negative ones included, are
    // written as given.
    SetRealAttribute(*entity, "linewidth", lineWidth > kXmlMaxLineWidth ? kXmlMaxLineWidth : lineWidth);
    SetAttribute(*entity, "linestyle", NameOfCode(kLineStyleNames, lineStyle, "continuous"));
    SetUnsignedAttribute(*entity, "layerindex", static_cast<uint32_t>(layer));
    SetUnsignedAttribute(*entity, "time", static_cast<uint32_t>(time));
    SetStringAttribute(*entity, "author", author);
    return true;
}

bool CXmlRedlineIO::WriteExtents(CPersistNode& entityNode, double left, double bottom, double right,
                                 double top)
{
    DOMElement* entity = XmlElementOf(entityNode);
    if (entity == nullptr || m_document == nullptr)
        return false;
    static constexpr const char* names[] = {"Left", "Bottom", "Right", "Top"};
    const double values[] = {left, bottom, right, top};
    return AddRealBlock(*entity, "Extents", names, values, 4);
}

bool CXmlRedlineIO::WriteFillType(CPersistNode& entityNode, bool filled, bool hide, bool highlight)
{
    DOMElement* entity = XmlElementOf(entityNode);
    if (entity == nullptr || m_document == nullptr)
        return false;
    // Highlight wins whenever it is set. Otherwise "filled" needs filled alone, and all three
    // false gives "none". Any other mix gives "hide", e.g. filled with hide set writes "hide".
    const char* value = "hide";
    if (!filled && !hide && !highlight)
        value = "none";
    else if (filled && !hide && !highlight)
        value = "filled";
    else if (highlight)
        value = "highlight";
    SetAttribute(*entity, "filltype", value);
    return true;
}

bool CXmlRedlineIO::WritePointList(CPersistNode& entityNode, const std::vector<CDPoint>& points)
{
    DOMElement* entity = XmlElementOf(entityNode);
    if (entity == nullptr || m_document == nullptr)
        return false;
    AppendIndent(*entity);
    DOMElement* list = AddElement(*entity, "PointList");
    SetUnsignedAttribute(*list, "pointcount", static_cast<uint32_t>(points.size()));
    ++m_depth;
    // Each Point opens one level below the list and its x and y one level below that. The depth is
    // lowered again after each point, so the list closes at its own level. An empty list still
    // gets a PointList element with pointcount 0.
    for (const CDPoint& point : points)
    {
        AppendIndent(*list);
        DOMElement* element = AddElement(*list, "Point");
        ++m_depth;
        AppendIndent(*element);
        AddRealElement(*element, "x", point.X());
        AppendIndent(*element);
        AddRealElement(*element, "y", point.Y());
        --m_depth;
        AppendIndent(*element);
    }
    --m_depth;
    AppendIndent(*list);
    return true;
}

bool CXmlRedlineIO::WriteArrows(CPersistNode& entityNode, int arrowType, int arrowEnds)
{
    DOMElement* entity = XmlElementOf(entityNode);
    if (entity == nullptr || m_document == nullptr)
        return false;
    SetAttribute(*entity, "arrowtype", NameOfCode(kArrowTypeNames, arrowType, "none"));
    SetAttribute(*entity, "arrowends", NameOfCode(kArrowEndNames, arrowEnds, "none"));
    return true;
}

bool CXmlRedlineIO::WriteSweep(CPersistNode& entityNode, double beginAngle, double endAngle)
{
    DOMElement* entity = XmlElementOf(entityNode);
    if (entity == nullptr || m_document == nullptr)
        return false;
    static constexpr const char* names[] = {"BeginAngle", "EndAngle"};
    const double values[] = {beginAngle, endAngle};
    return AddRealBlock(*entity, "Sweep", names, values, 2);
}

// All values go in as attributes of the entity element, so no indentation or depth change is
// needed.
bool CXmlRedlineIO::WriteTextAttributes(CPersistNode& entityNode, int colour, int layer, std::time_t time,
                                        const std::string& author, double orientation, bool italic, bool bold,
                                        bool opaqueBox, double charHeight, const std::string& font)
{
    DOMElement* entity = XmlElementOf(entityNode);
    if (entity == nullptr || m_document == nullptr)
        return false;
    SetUnsignedAttribute(*entity, "colorindex", static_cast<uint32_t>(colour));
    SetUnsignedAttribute(*entity, "layerindex", static_cast<uint32_t>(layer));
    SetUnsignedAttribute(*entity, "time", static_cast<uint32_t>(time));
    SetStringAttribute(*entity, "author", author);
    SetRealAttribute(*entity, "orientation", orientation);
    SetBoolAttribute(*entity, "italic", italic);
    SetBoolAttribute(*entity, "bold", bold);
    SetBoolAttribute(*entity, "opaquebox", opaqueBox);
    SetRealAttribute(*entity, "charheight", charHeight);
    SetStringAttribute(*entity, "font", font);
    return true;
}

bool CXmlRedlineIO::WritePoint(CPersistNode& parentNode, double x, double y)
{
    DOMElement* parent = XmlElementOf(parentNode);
    if (parent == nullptr || m_document == nullptr)
        return false;
    static constexpr const char* names[] = {"x", "y"};
    const double values[] = {x, y};
    return AddRealBlock(*parent, "Point", names, values, 2);
}

CPersistNodePtr CXmlRedlineIO::WriteTextLines(CPersistNode& entityNode, int count)
{
    DOMElement* entity = XmlElementOf(entityNode);
    if (entity == nullptr || m_document == nullptr)
        return nullptr;
    AppendIndent(*entity);
    DOMElement* lines = AddElement(*entity, "TextLines");
    SetUnsignedAttribute(*lines, "linecount", static_cast<uint32_t>(count));
    ++m_depth;
    return XmlHandle(lines);
}

void CXmlRedlineIO::EndTextLines(CPersistNode& linesNode)
{
    if (DOMElement* lines = XmlElementOf(linesNode); lines != nullptr && m_document != nullptr)
    {
        --m_depth;
        AppendIndent(*lines);
    }
}

bool CXmlRedlineIO::WriteString(CPersistNode& parentNode, const std::string& text)
{
    DOMElement* parent = XmlElementOf(parentNode);
    if (parent == nullptr || m_document == nullptr)
        return false;
    AppendIndent(*parent);
    AddTextElement(*parent, "String", text);
    return true;
}

bool CXmlRedlineIO::WriteSavedView(CPersistNode& entityNode, const CEntityNote& note)
{
    DOMElement* entity = XmlElementOf(entityNode);
    if (entity == nullptr || m_document == nullptr)
        return false;
    AppendIndent(*entity);
    if (note.m_isPdfView)
    {
        DOMElement* view = AddElement(*entity, "PDFSavedView");
        ++m_depth;
        // The PDF view writes these eleven integers as child elements, in this fixed order.
        const std::pair<const char*, int> fields[] = {
            {"PageViewLayoutMode", note.m_pageViewLayoutMode},
            {"PageViewPageNum", note.m_pageViewPageNum},
            {"PageViewZoomType", note.m_pageViewZoomType},
            {"PageViewZoom", note.m_pageViewZoom},
            {"PageViewX", note.m_pageViewX},
            {"PageViewY", note.m_pageViewY},
            {"OverViewMode", note.m_overViewMode},
            {"OverViewPos", note.m_overViewPos},
            {"OverViewX", note.m_overViewX},
            {"OverViewY", note.m_overViewY},
            {"Rot", note.m_rot},
        };
        for (const auto& [name, value] : fields)
        {
            AppendIndent(*view);
            AddIntElement(*view, name, value);
        }
        --m_depth;
        AppendIndent(*view);
        return true;
    }

    DOMElement* view = AddElement(*entity, "SavedView");
    ++m_depth;
    SetAttribute(*view, "rastermode", NameOfCode(kRasterModeNames, note.m_rasterMode, ""));
    static constexpr std::array<uint32_t, 4> degrees = {0, 90, 180, 270};
    // Orientation codes 1 to 3 become 90, 180 and 270 degrees; any other code, 0 included, is
    // written as 0. For example, code 2 gives 180.
    const uint32_t orientation = note.m_orientation >= 1 && note.m_orientation <= 3
                                     ? degrees[static_cast<std::size_t>(note.m_orientation)]
                                     : 0;
    SetUnsignedAttribute(*view, "orientation", orientation);
    SetBoolAttribute(*view, "monochrome", note.m_monochrome);
    SetBoolAttribute(*view, "invert", note.m_invert);
    SetUnsignedAttribute(*view, "viewedpage", static_cast<uint32_t>(note.m_viewedPage));
    // CCR is written as enabled only for mode 2, so any other mode reads as false.
    SetBoolAttribute(*view, "enableCCR", note.m_ccrMode == 2);

    static constexpr const char* sides[] = {"Left", "Bottom", "Right", "Top"};
    AddRealBlock(*view, "Clipwindow", sides, note.m_clipWindow.data(), 4);
    const std::pair<const char*, const std::array<uint8_t, 3>*> colours[] = {
        {"BackgroundRGB", &note.m_background},
        {"ForegroundRGB", &note.m_foreground},
    };
    // The colours are held blue first, so index 2 is written as Red and index 0 as Blue.
    for (const auto& [name, bgr] : colours)
    {
        AppendIndent(*view);
        DOMElement* colour = AddElement(*view, name);
        ++m_depth;
        AppendIndent(*colour);
        AddUnsignedElement(*colour, "Red", (*bgr)[2]);
        AppendIndent(*colour);
        AddUnsignedElement(*colour, "Green", (*bgr)[1]);
        AppendIndent(*colour);
        AddUnsignedElement(*colour, "Blue", (*bgr)[0]);
        --m_depth;
        AppendIndent(*colour);
    }

    AppendIndent(*view);
    DOMElement* states = AddElement(*view, "Imagelayerstates");
    SetUnsignedAttribute(*states, "layercount", static_cast<uint32_t>(note.m_layerStates.size()));
    ++m_depth;
    // The do-while writes at least one block, so an empty state list still gives one block of 0.
    // 40 states give blocks at start 0 and 32, with the second holding states 32 to 39.
    std::size_t start = 0;
    do
    {
        AppendIndent(*states);
        AddUnsignedElement(*states, "State32BitBlock", PackStateBlock(start, note.m_layerStates));
        start += 32;
    } while (start < note.m_layerStates.size());
    --m_depth;
    AppendIndent(*states);
    --m_depth;
    AppendIndent(*view);
    return true;
}

// Empty strings give empty Title, Message or Hyperlink elements rather than leaving them out, so
// all three are always written, in this order.
bool CXmlRedlineIO::WriteNote(CPersistNode& entityNode, std::string title, std::string message,
                              std::string hyperlink)
{
    DOMElement* entity = XmlElementOf(entityNode);
    if (entity == nullptr || m_document == nullptr)
        return false;
    AppendIndent(*entity);
    AddTextElement(*entity, "Title", title);
    AppendIndent(*entity);
    AddTextElement(*entity, "Message", message);
    AppendIndent(*entity);
    AddTextElement(*entity, "Hyperlink", hyperlink);
    return true;
}

std::string CXmlRedlineIO::PrintDocument() const
{
    // The declaration and DOCTYPE are written as fixed text, because the DOM tree built here holds
    // only the root element and its contents.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE ZEMXMLRedlineDocument SYSTEM \"ZEMRedline-050101.dtd\">\n";
    CStringFormatTarget target(out);
    // The output encoding is UTF-8. Characters the formatter cannot encode would be written as
    // character references, and escaping is chosen per write call inside PrintNode.
    XMLFormatter formatter("UTF-8", &target, XMLFormatter::NoEscapes, XMLFormatter::UnRep_CharRef);
    PrintNode(formatter, out, *m_document);
    return out;
}

void CXmlRedlineIO::WriteDocument(CPersistNode& rootNode)
{
    if (m_document == nullptr)
        return;
    // Adds the closing indents that no End call covers: the header's at depth 1 and the root's at
    // depth 0.
    if (m_header != nullptr)
    {
        m_depth = 1;
        AppendIndent(*m_header);
    }
    DOMElement* root = XmlElementOf(rootNode);
    if (root != nullptr)
    {
        m_depth = 0;
        AppendIndent(*root);
    }
    // A walk that stopped before the pages leaves the old file as it was.
    if (m_stream == nullptr || !m_pagesWritten)
        return;
    const std::string text = PrintDocument();
    const std::ios_base::iostate state = m_stream->rdstate();
    // When the stream cannot seek, the failure bits the seek set are cleared back to the earlier
    // state, so the text is written where the stream stands.
    if (!m_stream->seekp(0))
        m_stream->clear(state);
    // The whole document is written in one call and then flushed. The stream's state is not
    // checked afterwards, so a failed write shows only on the stream.
    m_stream->write(text.data(), static_cast<std::streamsize>(text.size()));
    m_stream->flush();
}
