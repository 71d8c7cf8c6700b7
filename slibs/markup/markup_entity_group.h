#pragma once

// The markup group: the group shape as markup files hold it. It is written as
// a "GROUP" tag (TYPE 19) holding its turn, its scale and its members' own
// tags; the older text format gives a group as the members between "GRPB"
// and "GRPE"; in the structured format it is an "EntityGroup" holding its
// members' elements. Its readers make the members through the entity
// factories of the group's page.

#include <iosfwd>
#include <list>
#include <memory>
#include <string>

#include "vector_group.h"

class CMarkupEntityGroup : public CVectorGroup
{
public:
    // Groups nest no deeper than this in the older and the structured format.
    static constexpr int maxNesting = 256;

    // The group holds copies of the members.
    CMarkupEntityGroup(const CVectEntityProp& properties, CEntityContainer* container,
                       const CEntityList& members);
    CMarkupEntityGroup(const CMarkupEntityGroup& source) = default;
    CMarkupEntityGroup& operator=(const CMarkupEntityGroup& source) = default;
    ~CMarkupEntityGroup() override = default;

    // The bounds come from the members, the layer from "LNUM" or else from
    // the first member. A member the page cannot make is reported on the
    // error stream and skipped. Throws CMarkupException::EValid at the tag
    // for a turn that is not finite or a scale that is not above 0.
    void ReadTag(CMarkupTag& tag, const CMarkupExtent& mapping) override;
    // The body after "GRPB" up to "GRPE", then the group's own attribute
    // record. Throws CMarkupException::EValid for groups nested deeper than
    // maxNesting.
    void ReadOldTag(std::istream& in, const CMarkupExtent& mapping, int value) override;
    // The bounds a reader works out, the group's turn, scale and layer, then
    // every member, deleted ones too.
    void WriteTag(std::ostream& out) override;
    // Every member, deleted ones too, placed as the group shows it: turned
    // and scaled about its pivot.
    void WriteDxf(std::ostream& out, const COrientedRect& transform) override;
    // Every member, deleted ones too, as it lies unturned.
    void ExportPdf(std::string& out, double aspect, const std::list<std::string>& fontNames, CCanvas* canvas,
                   int mode) override;
    int CollectPdfFonts(int& count, std::list<std::string>& fontNames,
                        std::list<double>& fontHeights) override;
    // The whole group with copies of its members; without a container the
    // copy still belongs to the group's page.
    CVectorEntity* Clone(CEntityContainer* container) const override;
    // The source's whole state with copies of its members.
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    // Throws CMarkupException::EValid (offset 0) for groups nested deeper
    // than maxNesting.
    bool ReadXml(CMarkupPersist& persist, CPersistNode& element, const CMarkupExtent& mapping) override;
    // The bounds a reader works out and the members that are not deleted.
    void WriteXml(CMarkupPersist& persist, const CPersistNode* previous, CPersistNode& parent,
                  std::unique_ptr<CPersistNode>& element) override;
    void UpdateTypeCode() override;
    // The group takes the counter's number, the counter moves on.
    void AssignNumber(int& counter) override;

    int Number() const { return m_number; }

private:
    // A member made by the page's factory reads with the version of the
    // group's file.
    void TakeOverFormat(CVectorEntity& member) const;
    // The bounds a reader works out from the members written: their union,
    // a nested group's unturned, not the turned box of the last drawing, a
    // line's its two points, not grown over its heads or its width.
    CDRect ReadBackBounds() const;

    int m_number = 0;
};
