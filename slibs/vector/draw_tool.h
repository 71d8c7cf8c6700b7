#pragma once

// Mouse tools: every interactive markup operation is a tool that a tool host
// makes current, hands the current entity properties and gives a page to
// edit.

#include "vect_entity_prop.h"

class CEntityContainer;

class CMouseTool
{
public:
    CMouseTool() = default;
    virtual ~CMouseTool() = default;
    CMouseTool(const CMouseTool&) = delete;
    CMouseTool& operator=(const CMouseTool&) = delete;

    // Entities the tool creates take these properties.
    virtual void SetProperties(const CVectEntityProp& properties) { m_properties = properties; }
    CVectEntityProp GetProperties() const { return m_properties; }

    // The page the tool edits; none until a host gives one.
    void SetDocument(CEntityContainer* document) { m_document = document; }
    CEntityContainer* Document() const { return m_document; }

protected:
    CVectEntityProp m_properties;
    CEntityContainer* m_document = nullptr;
};
