#pragma once

// The reader's parser and its handlers.

#include "xml_redline_io.h"

#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <string>

// Thrown out of the parse when elements nest deeper than
// kXmlRedlineMaxDepth: the library takes time that grows with the square of
// the depth, so the parse must stop, not just fail at its end.
struct CXmlTooDeep
{
};

// Validating DOM parser that counts the open elements.
class CXmlRedlineParser final : public xercesc::XercesDOMParser
{
public:
    CXmlRedlineParser();

    void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                      const XMLCh* const elemPrefix, const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                      const XMLSize_t attrCount, const bool isEmpty, const bool isRoot) override;
    void endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId, const bool isRoot,
                    const XMLCh* const elemPrefix) override;

private:
    xercesc::SecurityManager m_security;
    int m_depth = 0;
};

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
