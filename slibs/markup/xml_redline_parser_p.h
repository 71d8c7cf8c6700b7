#pragma once

// The reader's parser and its handlers.

#include "xml_redline_io.h"

#include <xercesc/framework/XMLGrammarPool.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <memory>
#include <string>

// Thrown out of the parse when elements nest deeper than
// kXmlRedlineMaxDepth: the library takes time that grows with the square of
// the depth, so the parse must stop, not just fail at its end.
struct CXmlTooDeep
{
};

// Thrown out of the parse when the text passes its bound.
struct CXmlTooMuchText
{
};

class CXmlReadTree;
class CXmlTreeBuilder;

// Validating parser that builds the reader's tree and counts the open
// elements. With the shared pool it validates against the DTD's grammar
// there; a document that names the DTD otherwise, or a parser without the
// pool, gets the DTD read again through the entity resolver.
class CXmlRedlineParser final
{
public:
    // At most maxText characters of text and attribute values are taken.
    CXmlRedlineParser(xercesc::XMLGrammarPool* grammars, CXmlReadTree& tree, std::size_t maxText);
    ~CXmlRedlineParser();

    void setErrorHandler(xercesc::ErrorHandler* handler);
    void setEntityResolver(xercesc::EntityResolver* resolver);
    void parse(const xercesc::InputSource& source);

private:
    xercesc::SecurityManager m_security;
    std::unique_ptr<xercesc::SAX2XMLReaderImpl> m_reader;
    std::unique_ptr<CXmlTreeBuilder> m_builder;
};

// The DTD's grammar, read once into a pool that every reader shares and
// that nothing changes: reading the DTD costs more than parsing a small
// file, and the library keeps a little memory from every DTD it reads. Read
// again when the DTD's text differs; null when it does not read.
std::shared_ptr<xercesc::XMLGrammarPool> XmlRedlineGrammars(const std::string& dtd);
// Lets the pool go, before the library ends.
void DropXmlRedlineGrammars();

// Every error and fatal error ends the parse; warnings do not.
class CXmlErrorHandler final : public xercesc::ErrorHandler
{
public:
    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException& exception) override { throw exception; }
    void fatalError(const xercesc::SAXParseException& exception) override { throw exception; }
    void resetErrors() override {}
};

// Answers every external entity, whatever its public or system identifier,
// with the local DTD, read before the parse.
class CXmlDtdResolver final : public xercesc::HandlerBase
{
public:
    explicit CXmlDtdResolver(std::string dtd) : m_dtd(std::move(dtd)) {}

    xercesc::InputSource* resolveEntity(const XMLCh* const publicId, const XMLCh* const systemId) override;

private:
    std::string m_dtd;
};
