#include "xml_read_tree_p.h"

#include "xml_redline_io_p.h"
#include "xml_redline_parser_p.h"

#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

using namespace xercesc;

namespace
{

// Texts are stored in blocks of this size, or of their own size when larger.
constexpr std::size_t kBlockBytes = std::size_t(1) << 20;

bool AllNarrow(const XMLCh* chars, std::size_t length)
{
    XMLCh any = 0;
    for (std::size_t i = 0; i < length; ++i)
        any |= chars[i];
    return any < 0x100;
}

void CopyUnits(char* to, bool wide, const XMLCh* chars, std::size_t length)
{
    if (wide)
    {
        if (length != 0)
            std::memcpy(to, chars, length * sizeof(XMLCh));
        return;
    }
    for (std::size_t i = 0; i < length; ++i)
        to[i] = static_cast<char>(static_cast<unsigned char>(chars[i]));
}

} // namespace

CXmlReadTree::CXmlReadTree() = default;

CXmlReadTree::Id CXmlReadTree::NameOf(std::string_view name) const
{
    const auto found = m_asciiNameIds.find(name);
    return found != m_asciiNameIds.end() ? found->second : kNone;
}

CXmlReadTree::Id CXmlReadTree::Intern(std::u16string_view name)
{
    if (const auto found = m_nameIds.find(name); found != m_nameIds.end())
        return found->second;
    const Id id = static_cast<Id>(m_names.size());
    const std::u16string& kept = m_names.emplace_back(name);
    m_nameIds.emplace(kept, id);
    // The reader asks by 8-bit names, a character a byte.
    if (std::all_of(kept.begin(), kept.end(), [](char16_t unit) { return unit < 0x100; }))
        m_asciiNameIds.emplace(std::string(kept.begin(), kept.end()), id);
    return id;
}

void CXmlReadTree::Convert(const CText& text, std::string& out)
{
    if (text.wide)
    {
        std::u16string units(text.length, u'\0');
        std::memcpy(units.data(), text.begin, text.length * sizeof(char16_t));
        out = FromXmlText(units.c_str());
    }
    else
    {
        // ASCII is the same in the code page; any other byte, or a NUL,
        // takes the table.
        const auto* const bytes = reinterpret_cast<const unsigned char*>(text.begin);
        bool plain = true;
        for (std::size_t i = 0; i < text.length; ++i)
            plain &= bytes[i] - 1u < 0x7Fu;
        if (plain)
            out.assign(text.begin, text.length);
        else
            out = FromXmlNarrowText(std::string_view(text.begin, text.length));
    }
}

bool CXmlReadTree::AttributeText(Id element, Id name, std::string& text) const
{
    if (name == kNone)
        return false;
    const CElement& e = m_elements[element];
    for (Id i = e.firstAttribute; i != e.firstAttribute + e.attributes; ++i)
    {
        const CAttribute& attribute = m_attributes[i];
        if (attribute.name == name)
        {
            Convert(attribute.value, text);
            return true;
        }
    }
    return false;
}

bool CXmlReadTree::FirstText(Id element, std::string& text) const
{
    const CText& first = m_elements[element].text;
    if (!first.present)
        return false;
    Convert(first, text);
    return true;
}

void CXmlTreeBuilder::Take(std::size_t length)
{
    if (length > m_textLeft)
        throw CXmlTooMuchText();
    m_textLeft -= length;
}

char* CXmlTreeBuilder::Room(std::size_t bytes, std::size_t reserve)
{
    if (m_tree.m_room < std::max(bytes, reserve))
    {
        const std::size_t size = std::max({bytes, reserve, kBlockBytes});
        m_tree.m_blocks.push_back(std::make_unique<char[]>(size));
        m_tree.m_free = m_tree.m_blocks.back().get();
        m_tree.m_room = size;
    }
    char* const at = m_tree.m_free;
    m_tree.m_free += bytes;
    m_tree.m_room -= bytes;
    return at;
}

CXmlReadTree::CText CXmlTreeBuilder::Store(const XMLCh* chars, std::size_t length)
{
    CXmlReadTree::CText text;
    text.wide = !AllNarrow(chars, length);
    text.length = length;
    text.present = true;
    char* const at = Room(text.wide ? length * sizeof(XMLCh) : length);
    CopyUnits(at, text.wide, chars, length);
    text.begin = at;
    return text;
}

void CXmlTreeBuilder::Append(CXmlReadTree::CText& text, const XMLCh* chars, std::size_t length)
{
    const bool wide = text.wide || !AllNarrow(chars, length);
    const std::size_t unit = wide ? sizeof(XMLCh) : 1;
    const std::size_t held = text.length * unit;
    if (wide == text.wide && text.begin + held == m_tree.m_free && m_tree.m_room >= length * unit)
    {
        // The text was stored last and its block has room: it grows in place.
        CopyUnits(Room(length * unit), wide, chars, length);
        text.length += length;
        return;
    }
    // Copied whole after the last text, made wide when it must, into a block
    // with room for as much again: a long text met in many pieces (an entity
    // referred to again and again) is copied a number of times that grows
    // with the logarithm of its length, not with the pieces.
    const std::size_t bytes = held + length * unit;
    char* const at = Room(bytes, 2 * bytes);
    if (wide == text.wide)
    {
        if (held != 0)
            std::memcpy(at, text.begin, held);
    }
    else
    {
        for (std::size_t i = 0; i < text.length; ++i)
        {
            const XMLCh c = static_cast<unsigned char>(text.begin[i]);
            std::memcpy(at + i * sizeof(XMLCh), &c, sizeof(XMLCh));
        }
    }
    CopyUnits(at + held, wide, chars, length);
    text.begin = at;
    text.length += length;
    text.wide = wide;
}

void CXmlTreeBuilder::Characters(const XMLCh* chars, std::size_t length)
{
    Take(length);
    // Characters outside the root element are not kept.
    if (m_open.empty())
        return;
    COpen& open = m_open.back();
    if (open.text == ETextState::done)
        return;
    CXmlReadTree::CText& text = m_tree.m_elements[open.element].text;
    if (open.text == ETextState::none)
    {
        text = Store(chars, length);
        open.text = ETextState::joining;
    }
    else
    {
        Append(text, chars, length);
    }
}

void CXmlTreeBuilder::docCharacters(const XMLCh* const chars, const XMLSize_t length, const bool cdataSection)
{
    if (!cdataSection)
    {
        Characters(chars, length);
        return;
    }
    // A CDATA section is a child of its own.
    Take(length);
    if (m_open.empty())
        return;
    COpen& open = m_open.back();
    if (open.text == ETextState::none)
        m_tree.m_elements[open.element].text = Store(chars, length);
    open.text = ETextState::done;
}

void CXmlTreeBuilder::ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length, const bool)
{
    Characters(chars, length);
}

void CXmlTreeBuilder::docPI(const XMLCh* const, const XMLCh* const)
{
    // A processing instruction is a child too: characters after it start a
    // new text.
    if (!m_open.empty() && m_open.back().text == ETextState::joining)
        m_open.back().text = ETextState::done;
}

CXmlReadTree::Id CXmlTreeBuilder::ElementName(const XMLElementDecl& decl, unsigned int urlId,
                                              const XMLCh* prefix)
{
    const XMLCh* const local = decl.getBaseName();
    // A prefix names the element when it is bound to a namespace: the empty
    // namespace is the only one without a name.
    const XMLCh* const uri = prefix != nullptr && *prefix != 0 ? m_reader.getURIText(urlId) : nullptr;
    if (uri != nullptr && *uri != 0)
    {
        m_qualified.assign(prefix);
        m_qualified += u':';
        m_qualified.append(local);
        return m_tree.Intern(m_qualified);
    }
    // The same declaration, the same name: asked again only when it differs.
    const auto [found, added] = m_plainNames.try_emplace(&decl, CXmlReadTree::kNone);
    if (!added && m_tree.m_names[found->second] == local)
        return found->second;
    found->second = m_tree.Intern(local);
    return found->second;
}

void CXmlTreeBuilder::startElement(const XMLElementDecl& elemDecl, const unsigned int urlId,
                                   const XMLCh* const elemPrefix, const RefVectorOf<XMLAttr>& attrList,
                                   const XMLSize_t attrCount, const bool isEmpty, const bool)
{
    // An empty element counts as deep as one that is opened.
    if (static_cast<int>(m_open.size()) + 1 > m_maxDepth)
        throw CXmlTooDeep();
    if (m_tree.m_elements.size() >= CXmlReadTree::kNone ||
        m_tree.m_attributes.size() + attrCount >= CXmlReadTree::kNone)
        throw std::length_error("XML redline document too large");

    const CXmlReadTree::Id id = static_cast<CXmlReadTree::Id>(m_tree.m_elements.size());
    CXmlReadTree::CElement& element = m_tree.m_elements.emplace_back();
    element.name = ElementName(elemDecl, urlId, elemPrefix);
    element.firstAttribute = static_cast<CXmlReadTree::Id>(m_tree.m_attributes.size());
    element.attributes = static_cast<CXmlReadTree::Id>(attrCount);
    for (XMLSize_t i = 0; i < attrCount; ++i)
    {
        const XMLAttr* const attribute = attrList.elementAt(i);
        CXmlReadTree::CAttribute& kept = m_tree.m_attributes.emplace_back();
        kept.name = m_tree.Intern(attribute->getQName());
        const XMLCh* const value = attribute->getValue();
        const std::size_t length = std::char_traits<XMLCh>::length(value);
        Take(length);
        kept.value = Store(value, length);
    }

    if (!m_open.empty())
    {
        COpen& parent = m_open.back();
        if (parent.lastChild == CXmlReadTree::kNone)
            m_tree.m_elements[parent.element].firstChild = id;
        else
            m_tree.m_elements[parent.lastChild].nextSibling = id;
        parent.lastChild = id;
        // The parent's text, if it was the last child, is closed.
        if (parent.text == ETextState::joining)
            parent.text = ETextState::done;
    }
    if (!isEmpty)
        m_open.push_back({id, CXmlReadTree::kNone, ETextState::none});
}

void CXmlTreeBuilder::endElement(const XMLElementDecl&, const unsigned int, const bool, const XMLCh* const)
{
    if (!m_open.empty())
        m_open.pop_back();
}
