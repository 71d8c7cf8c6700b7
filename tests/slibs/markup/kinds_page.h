/*
 * Stands in for the markup page's factories with a test page that makes only the polyline, sketch,
 * entity group and changemark kinds, and returns nullptr for every other input. Each product is
 * built by Make, or for groups directly with an empty list. It is therefore empty, has default
 * properties and has this page as its container, and it sits on the unit square where it has a
 * rectangle.
 */
#pragma once

// A test page whose entity factories make the markup kinds built so far, as
// the markup page's factories make them: an empty entity on the unit square
// with default properties, belonging to the page but not in its list.

#include "markup_changemark.h"
#include "markup_entity_group.h"
#include "markup_polyline.h"
#include "markup_sketch.h"
#include "test_page.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CKindsPage : public CTestPage
{
public:
    using CTestPage::CTestPage;

    std::unique_ptr<CVectorEntity> CreateEntityFromTag(const std::string& keyword, int groupKind) override
    {
        // Keywords match exactly, case included, and five polyline keywords share one class.
        for (const char* polyline : {"PGON", "MLIN", "LINP", "PHID", "PHLT"})
            if (keyword == polyline)
                return Make<CMarkupPolyline>();
        if (keyword == "SKCH" || keyword == "PLIN")
            return Make<CMarkupSketch>();
        // The group kind counts only with GROUP: 19 or 5 gives a group and 6 or 7 a changemark. So
        // (GROUP, 6) and POST make the same thing, and any other kind falls through to nullptr.
        if (keyword == "GROUP" && (groupKind == 19 || groupKind == 5))
            return std::make_unique<CMarkupEntityGroup>(CVectEntityProp(), this, CEntityList());
        if (keyword == "POST" || (keyword == "GROUP" && (groupKind == 6 || groupKind == 7)))
            return Make<CMarkupChangemark>();
        return nullptr;
    }

    std::unique_ptr<CVectorEntity> CreateEntityFromXmlType(CMarkupPersist& persist, CPersistNode& element,
                                                           int typeCode) override
    {
        (void)persist;
        (void)element;
        std::unique_ptr<CVectorEntity> entity;
        switch (typeCode)
        {
            case MarkupEntitySketch:
                entity = Make<CMarkupSketch>();
                break;
            case MarkupEntityPolyline:
            case MarkupEntityPolygon:
                entity = Make<CMarkupPolyline>();
                break;
            case MarkupEntityGroup:
                entity = std::make_unique<CMarkupEntityGroup>(CVectEntityProp(), this, CEntityList());
                break;
            case MarkupEntityChangemark:
                entity = Make<CMarkupChangemark>();
                break;
            case MarkupEntityHyperChangemark:
            {
                auto changemark = Make<CMarkupChangemark>();
                // A hyperlink changemark starts as a plain one and is then switched.
                changemark->MakeHyperlink();
                entity = std::move(changemark);
                break;
            }
            default:
                return nullptr;
        }
        // Polygon and Polyline both make a CMarkupPolyline, so the stored code is what tells them
        // apart afterwards.
        entity->SetTypeCode(typeCode);
        return entity;
    }

private:
    template <class Kind>
    std::unique_ptr<Kind> Make()
    {
        return std::make_unique<Kind>(CDRect(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0)), CVectEntityProp(), this);
    }
};
