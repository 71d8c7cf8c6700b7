#pragma once

// The reader's document: what the reader takes of a parsed XML redline file,
// built from the validating scanner's events instead of a DOM tree. Each
// element keeps its qualified name, its attributes' values and its first
// text, exactly as the DOM parser the reader once used would have held them
// (entity reference and comment nodes not made, ignorable whitespace kept):
//   - the first text is the element's first text or CDATA child: text joins
//     the characters and whitespace that follow each other until a child
//     element, a processing instruction or a CDATA section starts, across
//     comments and entity references; a CDATA section is a child of its own;
//   - the attributes are the scanner's, the defaulted ones among them, by
//     their qualified names.
// Texts are held as bytes while every character is below 256, else as
// UTF-16.

#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CXmlReadTree
{
public:
    using Id = uint32_t;
    static constexpr Id kNone = ~Id(0);

    CXmlReadTree();
    CXmlReadTree(const CXmlReadTree&) = delete;
    CXmlReadTree& operator=(const CXmlReadTree&) = delete;

    // The root element; none before it was read.
    Id Root() const { return m_elements.empty() ? kNone : 0; }
    // Elements only, in document order.
    Id FirstChild(Id element) const { return m_elements[element].firstChild; }
    Id NextSibling(Id element) const { return m_elements[element].nextSibling; }

    // The number of a name, element's or attribute's, as written in the
    // document; none for a name the document does not hold.
    Id NameOf(std::string_view name) const;
    Id NameOfElement(Id element) const { return m_elements[element].name; }
    // The name's characters, UTF-16.
    const std::u16string& Name(Id name) const { return m_names[name]; }

    // The attribute's value, or the element's first text, through
    // FromXmlText; false, text unchanged, when there is none.
    bool AttributeText(Id element, Id name, std::string& text) const;
    bool FirstText(Id element, std::string& text) const;

private:
    friend class CXmlTreeBuilder;

    struct CText
    {
        const char* begin = nullptr;
        std::size_t length = 0; // in characters
        bool wide = false;
        bool present = false;
    };
    struct CElement
    {
        Id name = kNone;
        Id firstChild = kNone;
        Id nextSibling = kNone;
        Id firstAttribute = 0;
        Id attributes = 0;
        CText text;
    };
    struct CAttribute
    {
        Id name = kNone;
        CText value;
    };

    static void Convert(const CText& text, std::string& out);
    Id Intern(std::u16string_view name);

    std::deque<CElement> m_elements;
    std::deque<CAttribute> m_attributes;
    std::deque<std::u16string> m_names;
    std::unordered_map<std::u16string_view, Id> m_nameIds;
    // Looked up by views, without a copy.
    struct CViewHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, Id, CViewHash, std::equal_to<>> m_asciiNameIds;
    // The texts, in blocks that never move.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_free = nullptr;
    std::size_t m_room = 0;
};

// Builds the tree from the events of a scan, as the advanced document handler
// of a SAX2 reader. Throws CXmlTooDeep when elements nest deeper than the
// depth it is given, and CXmlTooMuchText when the characters of the texts
// and attribute values pass the bound it is given.
class CXmlTreeBuilder final : public xercesc::XMLDocumentHandler
{
public:
    // The reader answers the namespaces of the elements' prefixes.
    CXmlTreeBuilder(CXmlReadTree& tree, const xercesc::SAX2XMLReader& reader, int maxDepth,
                    std::size_t maxText)
        : m_tree(tree), m_reader(reader), m_maxDepth(maxDepth), m_textLeft(maxText)
    {
    }

    void docCharacters(const XMLCh* const chars, const XMLSize_t length, const bool cdataSection) override;
    void docComment(const XMLCh* const) override {}
    void docPI(const XMLCh* const, const XMLCh* const) override;
    void endDocument() override {}
    void endElement(const xercesc::XMLElementDecl&, const unsigned int, const bool,
                    const XMLCh* const) override;
    void endEntityReference(const xercesc::XMLEntityDecl&) override {}
    void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length, const bool) override;
    void resetDocument() override {}
    void startDocument() override {}
    void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                      const XMLCh* const elemPrefix, const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                      const XMLSize_t attrCount, const bool isEmpty, const bool isRoot) override;
    void startEntityReference(const xercesc::XMLEntityDecl&) override {}
    void XMLDecl(const XMLCh* const, const XMLCh* const, const XMLCh* const, const XMLCh* const) override {}

private:
    enum class ETextState : uint8_t
    {
        none,    // no text child yet
        joining, // the first text is the last child: characters join it
        done,    // the first text is held; later children do not matter
    };
    struct COpen
    {
        CXmlReadTree::Id element;
        CXmlReadTree::Id lastChild;
        ETextState text;
    };

    // Copies characters into the tree's blocks; Append adds to the text that
    // was stored last, in amortised constant time a character.
    CXmlReadTree::CText Store(const XMLCh* chars, std::size_t length);
    void Append(CXmlReadTree::CText& text, const XMLCh* chars, std::size_t length);
    // Bytes in the current block; a new one when it has fewer than reserve.
    char* Room(std::size_t bytes, std::size_t reserve = 0);
    // Counts characters against the bound.
    void Take(std::size_t length);
    void Characters(const XMLCh* chars, std::size_t length);
    CXmlReadTree::Id ElementName(const xercesc::XMLElementDecl& decl, unsigned int urlId,
                                 const XMLCh* prefix);

    CXmlReadTree& m_tree;
    const xercesc::SAX2XMLReader& m_reader;
    int m_maxDepth;
    std::size_t m_textLeft;
    std::vector<COpen> m_open;
    std::unordered_map<const xercesc::XMLElementDecl*, CXmlReadTree::Id> m_plainNames;
    std::u16string m_qualified;
};
