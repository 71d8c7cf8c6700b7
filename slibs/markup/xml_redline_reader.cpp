/*
 * Reads a redline document into memory and answers the persistence layer's read calls from it.
 * OpenRead or OpenReadMemory loads the bytes, validates them against the DTD with a SAX2 reader
 * that builds a CXmlReadTree, and on success keeps the tree in m_tree and the root in m_readRoot.
 * The Read methods that follow take CXmlReadNode handles wrapping CAt positions in that tree and
 * return new handles or parsed values. Text is unescaped, numbers are parsed with the C library
 * and cut to 32-bit patterns, and lookups by index, string position and entity name are cached per
 * object in m_indexed, m_strings and m_typeCodes.
 */
#include "entity_note.h"
#include "vector_entity.h"
#include "xml_read_tree_p.h"
#include "xml_redline_io.h"
#include "xml_redline_io_p.h"
#include "xml_redline_parser_p.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <locale.h>
#include <map>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

using namespace xercesc;

namespace
{

// The file's bytes, read in one go when its size is known.
bool ReadLocalFile(const std::string& path, std::string& bytes)
{
    // O_CLOEXEC keeps the descriptor out of any child process started while the file is open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status = {};
    // The growth step: a regular file with a known size gets that size plus one, anything else (a
    // pipe, an empty or special file) starts at 64 KiB.
    std::size_t room = 1 << 16;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        room = static_cast<std::size_t>(status.st_size) + 1;
    bytes.clear();
    bool good = true;
    for (;;)
    {
        const std::size_t held = bytes.size();
        // More room is reserved once less than half a step is free; the string is then sized to
        // its whole capacity so read can fill all of it, and trimmed back below to what arrived.
        if (bytes.capacity() - held < room / 2)
            bytes.reserve(held + room);
        bytes.resize(bytes.capacity());
        const ssize_t got = ::read(fd, bytes.data() + held, bytes.size() - held);
        // An interrupted read drops the unused tail and tries again without losing the bytes held.
        if (got < 0 && errno == EINTR)
        {
            bytes.resize(held);
            continue;
        }
        bytes.resize(held + (got > 0 ? static_cast<std::size_t>(got) : 0));
        // A return of zero is the end of the file and counts as success; any other failure ends
        // the read with false.
        if (got <= 0)
        {
            // A directory reads as nothing, as the stream read it.
            good = got == 0 || errno == EISDIR;
            break;
        }
    }
    ::close(fd);
    return good;
}

using Id = CXmlReadTree::Id;

// An element of a read document, or none.
struct CAt
{
    // The tree is not owned: a CAt is valid only while the CXmlReadTree it points into lives,
    // which for the object's own tree is until m_tree goes.
    const CXmlReadTree* tree = nullptr;
    Id id = CXmlReadTree::kNone;

    explicit operator bool() const { return tree != nullptr && id != CXmlReadTree::kNone; }
    // Another element of the same tree, or none when other is kNone.
    CAt With(Id other) const { return {tree, other}; }
};

// The handle of an element of a read document.
class CXmlReadNode final : public CPersistNode
{
public:
    // The handle only holds the position; it is the persistence layer's way of passing an element
    // back into the Read methods.
    explicit CXmlReadNode(CAt element) : m_element(element) {}

    CAt Element() const { return m_element; }

private:
    CAt m_element;
};

// The element of a handle; none for a handle of another kind.
CAt ReadElementOf(const CPersistNode& node)
{
    // Handles of any other implementation give an empty CAt, so every Read method taking them
    // fails instead of casting.
    return typeid(node) == typeid(CXmlReadNode) ? static_cast<const CXmlReadNode&>(node).Element() : CAt();
}

CPersistNodePtr ReadHandle(CAt element)
{
    // A failed search passes straight through as a null handle.
    if (!element)
        return nullptr;
    return std::make_unique<CXmlReadNode>(element);
}

// Names are compared as the DOM's were, a character a byte.
bool IsName(CAt element, Id name)
{
    // Name ids of one tree are compared, so the element's name and the searched name must come
    // from the same tree.
    return name != CXmlReadTree::kNone && element.tree->NameOfElement(element.id) == name;
}

CAt NextSiblingElement(CAt element, const char* name)
{
    // A name the tree holds no id for can be carried by no element, so the search ends without
    // walking the siblings.
    const Id wanted = element.tree->NameOf(name);
    if (wanted == CXmlReadTree::kNone)
        return {};
    for (Id next = element.tree->NextSibling(element.id); next != CXmlReadTree::kNone;
         next = element.tree->NextSibling(next))
        if (element.tree->NameOfElement(next) == wanted)
            return element.With(next);
    return {};
}

CAt FindChildElement(CAt parent, const char* name)
{
    const Id wanted = parent.tree->NameOf(name);
    if (wanted == CXmlReadTree::kNone)
        return {};
    // Only direct children are searched, in document order, and the first one with the name wins.
    for (Id child = parent.tree->FirstChild(parent.id); child != CXmlReadTree::kNone;
         child = parent.tree->NextSibling(child))
        if (parent.tree->NameOfElement(child) == wanted)
            return parent.With(child);
    return {};
}

int NameTypeCode(const CXmlReadTree& tree, Id name)
{
    // The element's name is compared, as text, with each entity element name from MarkupEntityLine
    // to MarkupEntityUnformattedText; 0 means the element is not an entity, which ReadNextEntity
    // skips.
    const std::string text = FromXmlText(tree.Name(name).c_str());
    for (int code = MarkupEntityLine; code <= MarkupEntityUnformattedText; ++code)
        if (MarkupEntityElementName(code) == text)
            return code;
    return 0;
}

// UnescapeMarkupText, without a copy when there is no backslash.
void Unescape(std::string&& value, std::string& text)
{
    // When there is no backslash, the parsed value is moved into the result instead of being
    // copied through UnescapeMarkupText.
    if (value.find('\\') == std::string::npos)
        text = std::move(value);
    else
        text = UnescapeMarkupText(value);
}

bool GetAttributeText(CAt element, const char* name, std::string& text)
{
    std::string value;
    if (!element.tree->AttributeText(element.id, element.tree->NameOf(name), value))
        return false;
    Unescape(std::move(value), text);
    return true;
}

// The element's first text; false when it holds none.
bool GetElementText(CAt element, std::string& text)
{
    std::string value;
    if (!element.tree->FirstText(element.id, value))
        return false;
    Unescape(std::move(value), text);
    return true;
}

// A text value: an element without text holds the empty text.
bool GetChildText(CAt parent, const char* name, std::string& text)
{
    const CAt child = FindChildElement(parent, name);
    if (!child)
        return false;
    // An absent child reads as false, but a present child with no text reads as true with an empty
    // result.
    if (!GetElementText(child, text))
        text.clear();
    return true;
}

// The C library's leading number; no number reads as 0.
int64_t ParseInteger(const std::string& text)
{
    // Trailing junk is ignored and an out-of-range value clamps to the 64-bit limits: "12abc"
    // gives 12, "abc" gives 0.
    return std::strtoll(text.c_str(), nullptr, 10);
}

double ParseReal(const std::string& text)
{
    // Numbers always use a point, whatever locale the host set.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // The C locale is created once, on the first call; strtod also takes "inf" and "nan", which
    // ReadEntityAttributes has to allow for.
    return strtod_l(text.c_str(), nullptr, cLocale);
}

bool ParseBool(const std::string& text, bool& value)
{
    // Only ASCII letters are lowered, whatever the locale: "TRUE" and "False" read, while "yes"
    // fails and leaves value as it was.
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
    // Only the low 32 bits are kept: 4294967295 reads as -1, and 4294967296 as 0.
    return static_cast<int>(static_cast<uint32_t>(value));
}

std::time_t AsTime(int64_t value)
{
    // The low 32 bits read as unsigned, so a written -1 comes back as the time 4294967295 and no
    // time is negative.
    return static_cast<std::time_t>(static_cast<uint32_t>(value));
}

bool GetOwnInt(CAt element, int64_t& value)
{
    std::string text;
    // Unlike GetChildText, an element without text is a failure here, not zero.
    if (!GetElementText(element, text))
        return false;
    value = ParseInteger(text);
    return true;
}

bool GetChildInt(CAt parent, const char* name, int64_t& value)
{
    CAt child = FindChildElement(parent, name);
    return child && GetOwnInt(child, value);
}

bool GetChildReal(CAt parent, const char* name, double& value)
{
    CAt child = FindChildElement(parent, name);
    std::string text;
    if (!child || !GetElementText(child, text))
        return false;
    value = ParseReal(text);
    return true;
}

bool GetChildBool(CAt parent, const char* name, bool& value)
{
    CAt child = FindChildElement(parent, name);
    std::string text;
    // A present child whose word is not a boolean fails like an absent one.
    return child && GetElementText(child, text) && ParseBool(text, value);
}

bool GetAttributeInt(CAt element, const char* name, int64_t& value)
{
    std::string text;
    if (!GetAttributeText(element, name, text))
        return false;
    value = ParseInteger(text);
    return true;
}

// The 32-bit values, kept only when read.
bool GetAttributeInt(CAt element, const char* name, int& value)
{
    int64_t read = 0;
    if (!GetAttributeInt(element, name, read))
        return false;
    value = AsInt(read);
    return true;
}

bool GetAttributeTime(CAt element, const char* name, std::time_t& value)
{
    int64_t read = 0;
    if (!GetAttributeInt(element, name, read))
        return false;
    value = AsTime(read);
    return true;
}

bool GetChildInt(CAt parent, const char* name, int& value)
{
    int64_t read = 0;
    if (!GetChildInt(parent, name, read))
        return false;
    value = AsInt(read);
    return true;
}

bool GetChildTime(CAt parent, const char* name, std::time_t& value)
{
    int64_t read = 0;
    if (!GetChildInt(parent, name, read))
        return false;
    value = AsTime(read);
    return true;
}

bool GetAttributeReal(CAt element, const char* name, double& value)
{
    std::string text;
    if (!GetAttributeText(element, name, text))
        return false;
    value = ParseReal(text);
    return true;
}

bool GetAttributeBool(CAt element, const char* name, bool& value)
{
    std::string text;
    return GetAttributeText(element, name, text) && ParseBool(text, value);
}

// The code of a name in the table; false, code unchanged, for any other.
template <std::size_t N>
bool LookUp(const std::string& text, const std::array<const char*, N>& names, int& code)
{
    // Case-sensitive, exact comparison against each word of the table.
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

// True whenever the attribute exists, even for a word the table lacks; code then keeps what the
// caller put there, so linestyle="wavy" leaves lineStyle unchanged and still succeeds.
bool GetAttributeCode(CAt element, const char* name, const auto& names, int& code)
{
    std::string text;
    if (!GetAttributeText(element, name, text))
        return false;
    LookUp(text, names, code);
    return true;
}

// Fills values in the order of children, so values must hold one slot per name; a missing child
// stops the read with the earlier slots already written.
bool ReadReals(CAt parent, const char* name, std::initializer_list<const char*> children, double* values)
{
    CAt block = FindChildElement(parent, name);
    if (!block)
        return false;
    for (const char* child : children)
        if (!GetChildReal(block, child, *values++))
            return false;
    return true;
}

// Red, green, blue into a blue, green, red record.
bool ReadColour(CAt parent, const char* name, std::array<uint8_t, 3>& bgr)
{
    // Each part keeps only its low 8 bits, so 300 becomes 44; Red lands in bgr[2] and Blue in
    // bgr[0].
    CAt colour = FindChildElement(parent, name);
    if (!colour)
        return false;
    int64_t value = 0;
    static constexpr const char* parts[] = {"Red", "Green", "Blue"};
    for (int i = 0; i < 3; ++i)
    {
        if (!GetChildInt(colour, parts[i], value))
            return false;
        bgr[static_cast<std::size_t>(2 - i)] = static_cast<uint8_t>(value);
    }
    return true;
}

} // namespace

// The builder takes the reader, so it depends on m_reader being declared before m_builder; the
// reverse destruction order ends the builder first.
CXmlRedlineParser::CXmlRedlineParser(XMLGrammarPool* grammars, CXmlReadTree& tree, std::size_t maxText)
    : m_reader(std::make_unique<SAX2XMLReaderImpl>(XMLPlatformUtils::fgMemoryManager, grammars)),
      m_builder(std::make_unique<CXmlTreeBuilder>(tree, *m_reader, kXmlRedlineMaxDepth, maxText))
{
    // The settings of the DOM parser the reader once used, and the same
    // scanner: the same documents are accepted.
    m_reader->setFeature(XMLUni::fgXercesUseCachedGrammarInParse, grammars != nullptr);
    // The shared pool is locked, so nothing the parse reads may be added to it.
    m_reader->setFeature(XMLUni::fgXercesCacheGrammarFromParse, false);
    m_reader->setFeature(XMLUni::fgSAX2CoreValidation, true);
    // With dynamic validation off, every document is validated, and each validation error reaches
    // the error handler, which ends the parse.
    m_reader->setFeature(XMLUni::fgXercesDynamic, false);
    m_reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    m_reader->setFeature(XMLUni::fgXercesSchema, false);
    m_reader->setFeature(XMLUni::fgXercesLoadSchema, false);
    // External entities are resolved only through the entity resolver; the parser fetches nothing
    // itself.
    m_reader->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    // Passing the expansion limit is reported as a fatal error and so ends the parse.
    m_security.setEntityExpansionLimit(kXmlRedlineMaxExpansions);
    m_reader->setProperty(XMLUni::fgXercesSecurityManager, &m_security);
    // The scanner's own events, without the SAX2 handlers' work.
    m_reader->installAdvDocHandler(m_builder.get());
}

CXmlRedlineParser::~CXmlRedlineParser() = default;

void CXmlRedlineParser::setErrorHandler(ErrorHandler* handler)
{
    m_reader->setErrorHandler(handler);
}

void CXmlRedlineParser::setEntityResolver(EntityResolver* resolver)
{
    m_reader->setEntityResolver(resolver);
}

void CXmlRedlineParser::parse(const InputSource& source)
{
    m_reader->parse(source);
}

InputSource* CXmlDtdResolver::resolveEntity(const XMLCh* const, const XMLCh* const)
{
    // The source points into m_dtd without taking it, so the resolver must outlive the parse, as
    // it does in OpenReadMemory; the public and system identifiers are ignored.
    return new MemBufInputSource(reinterpret_cast<const XMLByte*>(m_dtd.data()), m_dtd.size(),
                                 u"ZEMRedline-050101.dtd", false);
}

namespace
{

// The process-wide pool and the DTD text it was built from, compared on each request.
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
    // Stops at the first "<" followed by a name's first character, the root's start tag; "<?" and
    // "<!" are passed by. A "[" anywhere earlier, even in a comment, gives true, which only costs
    // a private read of the DTD. An empty input gives false.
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
    // The pool itself ends once readers still holding it let it go.
    SharedGrammars() = CSharedGrammars();
}

std::shared_ptr<XMLGrammarPool> XmlRedlineGrammars(const std::string& dtd)
{
    CSharedGrammars& shared = SharedGrammars();
    // The whole DTD text is compared on every call, so a changed file on disk builds a new pool.
    if (shared.pool != nullptr && shared.dtd == dtd)
        return shared.pool;
    // The old pool is dropped before the load, so a failed load leaves none and the next call
    // tries again.
    shared = CSharedGrammars();
    auto grammars = std::make_shared<XMLGrammarPoolImpl>(XMLPlatformUtils::fgMemoryManager);
    {
        // A DOM parser used only to load the grammar into the pool; its errors throw through
        // CXmlErrorHandler and come out as a null pool.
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
            // Caching is requested, so the loaded grammar stays in the pool for the readers.
            if (loader.loadGrammar(source, Grammar::DTDGrammarType, true) == nullptr)
                return nullptr;
        }
        catch (...)
        {
            return nullptr;
        }
    }
    // Locking keeps every reader from adding to or changing the pool, which is what lets one pool
    // serve them all.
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
    // One document per object: after any open that reached the parse, and while a document is
    // held, every further open returns null.
    if (!XmlRedlineStarted() || m_reading || m_document != nullptr)
        return nullptr;
    std::string dtd;
    // The DTD is read from disk on every open; the pool is reused only when its text has not
    // changed.
    if (!ReadLocalFile(XmlRedlineDtdPath(), dtd))
        return nullptr;
    // Before the parser, which validates against it.
    const std::shared_ptr<XMLGrammarPool> grammars = XmlRedlineGrammars(dtd);
    if (grammars == nullptr)
        return nullptr;
    // From here on the object has read, whatever the parse gives.
    m_reading = true;
    CXmlErrorHandler errors;
    // The tree is held here and only handed to the object once the root checks out.
    auto tree = std::make_unique<CXmlReadTree>();
    try
    {
        // The shared grammar cannot take a document's own declarations: such
        // a document reads with the DTD read for it alone, as every one once
        // did.
        CXmlRedlineParser parser(MayDeclareItsOwn(bytes) ? nullptr : grammars.get(), *tree,
                                 kXmlRedlineMaxTextBytes + bytes.size());
        // The DTD text moves into the resolver, which answers any external entity the document
        // names.
        CXmlDtdResolver resolver(std::move(dtd));
        parser.setErrorHandler(&errors);
        parser.setEntityResolver(&resolver);
        const MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                       u"ZEMXMLRedlineDocument", false);
        // Parse and validation errors come out as exceptions from the error handler; the builder
        // throws CXmlTooDeep or CXmlTooMuchText when its limits are passed.
        parser.parse(source);
    }
    catch (...)
    {
        // Parse, validation, depth and memory failures alike: the file is not
        // read.
        return nullptr;
    }
    const CAt root{tree.get(), tree->Root()};
    // A document with another root name is refused, and the object stays spent.
    if (!root || !IsName(root, tree->NameOf("ZEMXMLRedlineDocument")))
        return nullptr;
    // The Read methods that start from the root use m_tree and m_readRoot, so they are set only
    // for a document that was accepted.
    m_tree = std::move(tree);
    m_readRoot = root.id;
    return ReadHandle(root);
}

bool CXmlRedlineIO::ReadHeader(CPersistNode& rootNode, int& major, int& minor, int& revision,
                               unsigned& cookie, std::string& language, std::string& region)
{
    const CAt root = ReadElementOf(rootNode);
    if (!root)
        return false;
    int64_t value = 0;
    // The version numbers are required; outputs already written stay written when a later field
    // fails.
    if (!GetAttributeInt(root, "majorversion", major))
        return false;
    if (!GetAttributeInt(root, "minorversion", minor))
        return false;
    if (!GetAttributeInt(root, "revision", revision))
        return false;
    CAt header = FindChildElement(root, "Header");
    if (!header)
        return false;
    // The cookie is optional and reads as 0 when missing; a written -1 comes back as 4294967295.
    cookie = 0;
    if (GetChildInt(header, "Cookie", value))
        cookie = static_cast<uint32_t>(value);
    CAt locale = FindChildElement(header, "Locale");
    if (!locale || !GetChildText(locale, "Language", language))
        return false;
    // Language is required, Region is optional and reads as empty.
    region.clear();
    GetChildText(locale, "Region", region);
    return true;
}

CPersistNodePtr CXmlRedlineIO::ReadLayerTable(CPersistNode& rootNode, int& count, int& currentLayer)
{
    // Any handle of this reader will do: the search always starts at the root of the object's own
    // tree.
    if (!ReadElementOf(rootNode) || m_tree == nullptr)
        return nullptr;
    CAt header = FindChildElement({m_tree.get(), m_readRoot}, "Header");
    CAt table = header ? FindChildElement(header, "LayerTable") : CAt();
    if (!table || !GetAttributeInt(table, "layercount", count))
        return nullptr;
    if (!GetAttributeInt(table, "currentlayerindex", currentLayer))
        return nullptr;
    return ReadHandle(table);
}

namespace
{

CAt FindIndexedChild(CXmlRedlineIO::CIndexedChildren& indexed, CAt parent, const char* name,
                     const char* indexName, int index)
{
    // The first request for a parent and element name maps every index attribute of those children
    // to its element; later requests are a lookup. Children without the attribute are skipped and
    // a repeated index keeps its first element, so layerindex 0, 2, 2 maps 0 and 2 while index 1
    // finds nothing.
    auto [found, added] = indexed.try_emplace({parent.tree, parent.id, name});
    std::unordered_map<int, Id>& children = found->second;
    if (added)
    {
        for (CAt child = FindChildElement(parent, name); child; child = NextSiblingElement(child, name))
        {
            int64_t value = 0;
            if (GetAttributeInt(child, indexName, value))
                children.try_emplace(AsInt(value), child.id);
        }
    }
    const auto child = children.find(index);
    return child != children.end() ? parent.With(child->second) : CAt();
}

} // namespace

bool CXmlRedlineIO::ReadLayerEntry(CPersistNode& tableNode, int index, std::string& name, std::string& author,
                                   bool& visible, std::time_t& time)
{
    const CAt table = ReadElementOf(tableNode);
    if (!table)
        return false;
    CAt entry = FindIndexedChild(m_indexed, table, "LayerEntry", "layerindex", index);
    // Name, author and Visible are required before the time is read; outputs set before a failure
    // keep their new values.
    if (!entry || !GetChildText(entry, "LayerName", name) || !GetChildText(entry, "LayerAuthor", author) ||
        !GetChildBool(entry, "Visible", visible))
        return false;
    return GetChildTime(entry, "Lastmodified", time);
}

CPersistNodePtr CXmlRedlineIO::ReadPalette(CPersistNode& rootNode, int& count)
{
    if (!ReadElementOf(rootNode) || m_tree == nullptr)
        return nullptr;
    CAt header = FindChildElement({m_tree.get(), m_readRoot}, "Header");
    CAt palette = header ? FindChildElement(header, "Palette") : CAt();
    if (!palette || !GetAttributeInt(palette, "entrycount", count))
        return nullptr;
    return ReadHandle(palette);
}

bool CXmlRedlineIO::ReadPaletteEntry(CPersistNode& paletteNode, int index, int& red, int& green, int& blue)
{
    const CAt palette = ReadElementOf(paletteNode);
    if (!palette)
        return false;
    CAt entry = FindIndexedChild(m_indexed, palette, "PaletteEntry", "colorindex", index);
    if (!entry)
        return false;
    // The colour parts are stored as read, with no limit to 0–255.
    if (!GetChildInt(entry, "Red", red))
        return false;
    if (!GetChildInt(entry, "Green", green))
        return false;
    if (!GetChildInt(entry, "Blue", blue))
        return false;
    return true;
}

CPersistNodePtr CXmlRedlineIO::ReadPages(CPersistNode& rootNode, int& count)
{
    if (!ReadElementOf(rootNode) || m_tree == nullptr)
        return nullptr;
    // Pages sit directly under the root, not under Header.
    CAt pages = FindChildElement({m_tree.get(), m_readRoot}, "Pages");
    if (!pages || !GetAttributeInt(pages, "pagecount", count))
        return nullptr;
    return ReadHandle(pages);
}

CPersistNodePtr CXmlRedlineIO::ReadPage(CPersistNode& pagesNode, int index)
{
    const CAt pages = ReadElementOf(pagesNode);
    if (!pages)
        return nullptr;
    return ReadHandle(FindIndexedChild(m_indexed, pages, "Page", "pageindex", index));
}

CPersistNodePtr CXmlRedlineIO::ReadNextEntity(CPersistNode& pageNode, const CPersistNode* previous,
                                              int& typeCode)
{
    // Entities are walked in document order: with no previous handle from the first child of
    // Entities, otherwise from the sibling after previous.
    const CAt page = ReadElementOf(pageNode);
    if (!page)
        return nullptr;
    CAt next;
    if (previous == nullptr)
    {
        CAt entities = FindChildElement(page, "Entities");
        if (!entities)
            return nullptr;
        // An empty Entities element gives no first child, so the loop below does not run and the
        // result is null.
        next = entities.With(entities.tree->FirstChild(entities.id));
    }
    else
    {
        const CAt last = ReadElementOf(*previous);
        if (!last)
            return nullptr;
        next = last.With(last.tree->NextSibling(last.id));
    }
    for (; next; next = next.With(next.tree->NextSibling(next.id)))
    {
        // Elements that are not entity names are skipped; typeCode is written only when an entity
        // is found.
        if (const int code = EntityTypeCode(*next.tree, next.id); code != 0)
        {
            typeCode = code;
            return ReadHandle(next);
        }
    }
    return nullptr;
}

// For the object's own tree the code is cached by name id, -1 meaning not looked up yet; the
// vector grows to the largest name id seen plus one, so a first look at id 5 resizes to 6 entries
// of -1. Other trees are looked up each time.
int CXmlRedlineIO::EntityTypeCode(const CXmlReadTree& tree, uint32_t element)
{
    const Id name = tree.NameOfElement(element);
    if (&tree != m_tree.get())
        return NameTypeCode(tree, name);
    // Each name of the document looked up once.
    if (m_typeCodes.size() <= name)
        m_typeCodes.resize(name + 1, -1);
    if (m_typeCodes[name] < 0)
        m_typeCodes[name] = NameTypeCode(tree, name);
    return m_typeCodes[name];
}

bool CXmlRedlineIO::ReadEntityAttributes(CPersistNode& entityNode, int& colour, double& lineWidth,
                                         int& lineStyle, int& layer, std::time_t& time, std::string& author)
{
    const CAt entity = ReadElementOf(entityNode);
    if (!entity)
        return false;
    if (!GetAttributeInt(entity, "colorindex", colour))
        return false;
    if (!GetAttributeReal(entity, "linewidth", lineWidth))
        return false;
    // An infinite width is damage, for the entity's reader to refuse, not
    // a wide line.
    if (lineWidth > kXmlMaxLineWidth && std::isfinite(lineWidth))
        lineWidth = kXmlMaxLineWidth;
    if (!GetAttributeCode(entity, "linestyle", kLineStyleNames, lineStyle))
        return false;
    if (!GetAttributeInt(entity, "layerindex", layer))
        return false;
    if (!GetAttributeTime(entity, "time", time))
        return false;
    return GetAttributeText(entity, "author", author);
}

bool CXmlRedlineIO::ReadExtents(CPersistNode& entityNode, double& left, double& bottom, double& right,
                                double& top)
{
    const CAt entity = ReadElementOf(entityNode);
    // The outputs are written only after all four values read, so a partial block leaves them
    // unchanged.
    double values[4] = {left, bottom, right, top};
    if (!entity || !ReadReals(entity, "Extents", {"Left", "Bottom", "Right", "Top"}, values))
        return false;
    left = values[0];
    bottom = values[1];
    right = values[2];
    top = values[3];
    return true;
}

bool CXmlRedlineIO::ReadFillType(CPersistNode& entityNode, bool& filled, bool& hide, bool& highlight)
{
    const CAt entity = ReadElementOf(entityNode);
    std::string text;
    if (!entity || !GetAttributeText(entity, "filltype", text))
        return false;
    // Any other word still succeeds, with the three flags left as the caller set them.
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
    const CAt entity = ReadElementOf(entityNode);
    CAt list = entity ? FindChildElement(entity, "PointList") : CAt();
    int count = 0;
    // A negative count is refused before any room is taken.
    if (!list || !GetAttributeInt(list, "pointcount", count))
        return false;
    if (count < 0)
        return false;
    // Room for the points the file holds, not for the count it announces.
    int present = 0;
    // With pointcount 1000000 and three Point elements, room is reserved for three; the fourth
    // pass below finds no point and fails, with the three already appended.
    for (CAt point = FindChildElement(list, "Point"); point && present < count;
         point = NextSiblingElement(point, "Point"))
        ++present;
    points.reserve(points.size() + static_cast<std::size_t>(present));

    CAt point = FindChildElement(list, "Point");
    // Points are appended after those already held; Point elements beyond the count are ignored.
    for (int taken = 0; taken < count; ++taken)
    {
        double x = 0.0, y = 0.0;
        if (!point || !GetChildReal(point, "x", x) || !GetChildReal(point, "y", y))
            return false;
        points.emplace_back(x, y);
        point = NextSiblingElement(point, "Point");
    }
    return true;
}

bool CXmlRedlineIO::ReadArrows(CPersistNode& entityNode, int& arrowType, int& arrowEnds)
{
    const CAt entity = ReadElementOf(entityNode);
    // Both words are required; an unknown word keeps the caller's code, as in GetAttributeCode.
    return entity && GetAttributeCode(entity, "arrowtype", kArrowTypeNames, arrowType) &&
           GetAttributeCode(entity, "arrowends", kArrowEndNames, arrowEnds);
}

bool CXmlRedlineIO::ReadSweep(CPersistNode& entityNode, double& beginAngle, double& endAngle)
{
    const CAt entity = ReadElementOf(entityNode);
    // As with the extents, both angles are written back only when both read.
    double values[2] = {beginAngle, endAngle};
    if (!entity || !ReadReals(entity, "Sweep", {"BeginAngle", "EndAngle"}, values))
        return false;
    beginAngle = values[0];
    endAngle = values[1];
    return true;
}

bool CXmlRedlineIO::ReadTextAttributes(CPersistNode& entityNode, int& colour, int& layer, std::time_t& time,
                                       std::string& author, double& orientation, bool& italic, bool& bold,
                                       bool& opaqueBox, double& charHeight, std::string& font)
{
    const CAt entity = ReadElementOf(entityNode);
    if (!entity)
        return false;
    // Read in attribute order; a failure leaves every earlier output already written.
    if (!GetAttributeInt(entity, "colorindex", colour))
        return false;
    if (!GetAttributeInt(entity, "layerindex", layer))
        return false;
    if (!GetAttributeTime(entity, "time", time))
        return false;
    return GetAttributeText(entity, "author", author) &&
           GetAttributeReal(entity, "orientation", orientation) &&
           GetAttributeBool(entity, "italic", italic) && GetAttributeBool(entity, "bold", bold) &&
           GetAttributeBool(entity, "opaquebox", opaqueBox) &&
           GetAttributeReal(entity, "charheight", charHeight) && GetAttributeText(entity, "font", font);
}

bool CXmlRedlineIO::ReadPoint(CPersistNode& parentNode, double& x, double& y)
{
    const CAt parent = ReadElementOf(parentNode);
    double values[2] = {x, y};
    // Reads the Point child of parentNode, not parentNode itself.
    if (!parent || !ReadReals(parent, "Point", {"x", "y"}, values))
        return false;
    x = values[0];
    y = values[1];
    return true;
}

CPersistNodePtr CXmlRedlineIO::ReadTextLines(CPersistNode& entityNode, int& count)
{
    const CAt entity = ReadElementOf(entityNode);
    CAt lines = entity ? FindChildElement(entity, "TextLines") : CAt();
    if (!lines || !GetAttributeInt(lines, "linecount", count))
        return nullptr;
    return ReadHandle(lines);
}

bool CXmlRedlineIO::ReadString(CPersistNode& parentNode, int index, std::string& text)
{
    const CAt parent = ReadElementOf(parentNode);
    if (!parent || index < 0)
        return false;
    // The String children of each parent are listed once, in document order, and index counts only
    // those; an index at or past their number fails.
    auto [found, added] = m_strings.try_emplace({parent.tree, parent.id});
    std::vector<Id>& strings = found->second;
    if (added)
        for (CAt child = FindChildElement(parent, "String"); child;
             child = NextSiblingElement(child, "String"))
            strings.push_back(child.id);
    return static_cast<std::size_t>(index) < strings.size() &&
           GetElementText(parent.With(strings[static_cast<std::size_t>(index)]), text);
}

bool CXmlRedlineIO::ReadSavedView(CPersistNode& entityNode, CEntityNote& note)
{
    const CAt entity = ReadElementOf(entityNode);
    if (!entity)
        return false;
    // SavedView is tried first, so a note holding both kinds is read as a SavedView only; neither
    // kind gives false.
    if (CAt view = FindChildElement(entity, "SavedView"))
    {
        int64_t value = 0;
        bool flag = false;
        if (!GetAttributeCode(view, "rastermode", kRasterModeNames, note.m_rasterMode) ||
            !GetAttributeInt(view, "orientation", value))
            return false;
        // Only the exact angles map: 90 to 1, 180 to 2, 270 to 3, and any other value, 45
        // included, to 0.
        note.m_orientation = value == 90 ? 1 : value == 180 ? 2 : value == 270 ? 3 : 0;
        if (!GetAttributeBool(view, "monochrome", note.m_monochrome) ||
            !GetAttributeBool(view, "invert", note.m_invert) || !GetAttributeInt(view, "viewedpage", value))
            return false;
        note.m_viewedPage = AsInt(value);
        if (!GetAttributeBool(view, "enableCCR", flag))
            return false;
        // The flag is stored as 2 when on and 1 when off.
        note.m_ccrMode = flag ? 2 : 1;
        // The clip window is read straight into the note, so a failure can leave it partly
        // written.
        if (!ReadReals(view, "Clipwindow", {"Left", "Bottom", "Right", "Top"}, note.m_clipWindow.data()) ||
            !ReadColour(view, "BackgroundRGB", note.m_background) ||
            !ReadColour(view, "ForegroundRGB", note.m_foreground))
            return false;
        CAt states = FindChildElement(view, "Imagelayerstates");
        if (!states || !GetAttributeInt(states, "layercount", value))
            return false;
        // The count is read as unsigned 32 bits, so a written -1 gives 4294967295 layers.
        const std::size_t count = static_cast<uint32_t>(value);
        CAt block = FindChildElement(states, "State32BitBlock");
        // Each block covers 32 layers starting at start: a count of 40 takes two blocks, starting
        // at 0 and 32. The loop also ends when the blocks run out, and a block without text counts
        // as all zero bits.
        for (std::size_t start = 0; start < count && block; start += 32)
        {
            int64_t bits = 0;
            if (!GetOwnInt(block, bits))
                bits = 0;
            UnpackStateBlock(start, count, note.m_layerStates, static_cast<uint32_t>(bits));
            block = NextSiblingElement(block, "State32BitBlock");
        }
        return true;
    }
    if (CAt view = FindChildElement(entity, "PDFSavedView"))
    {
        // Set before the fields are read, so it stays set when one of them fails.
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
            // Every field is required and keeps the 32-bit pattern of the number written.
            if (!GetChildInt(view, name, *field))
                return false;
        }
        return true;
    }
    return false;
}

bool CXmlRedlineIO::ReadNote(CPersistNode& entityNode, std::string& title, std::string& message,
                             std::string& hyperlink)
{
    const CAt entity = ReadElementOf(entityNode);
    // Only Title is required; a missing Message or Hyperlink leaves the caller's string as it was
    // rather than clearing it.
    if (!entity || !GetChildText(entity, "Title", title))
        return false;
    GetChildText(entity, "Message", message);
    GetChildText(entity, "Hyperlink", hyperlink);
    return true;
}
