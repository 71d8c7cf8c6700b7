/*
 * Checks the page's two entity factories, by tag keyword with a group kind and by XML type code,
 * against the class each input should make. Every product must come out empty on the unit square
 * with default properties, pointing at the page but not added to it; the fixture holds a one-page
 * document and shares that check. A last test pins the defaults of changemarks, where only the
 * hyperlink code differs.
 */
#include "markup_page.h"

#include "markup_arc.h"
#include "markup_changemark.h"
#include "markup_circular_arc.h"
#include "markup_cloud.h"
#include "markup_crossout.h"
#include "markup_document_testing.h"
#include "markup_entity_group.h"
#include "markup_line.h"
#include "markup_polyline.h"
#include "markup_rectangle.h"
#include "markup_sketch.h"
#include "markup_text.h"
#include "recording_persist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace
{

class EntityFactories : public MarkupDocumentTest
{
protected:
    // NewDocument(1) gives a single page, which Page() returns by index 0 for every case.
    EntityFactories() : m_document(NewDocument(1)) {}

    CMarkupPage& Page() { return *m_document->GetPage(0); }

    // What every factory entity is: empty, on the unit square, with default
    // properties, the page's but not in its list.
    void ExpectEmptyOnPage(const CVectorEntity& entity)
    {
        EXPECT_EQ(entity.Bounds(), CDRect(CDPoint(0.0, 0.0), CDPoint(1.0, 1.0)));
        EXPECT_EQ(entity.Container(), &Page());
        EXPECT_EQ(entity.Properties().Color(), 0);
        EXPECT_EQ(entity.Properties().Layer(), 0);
        EXPECT_EQ(entity.Properties().LineStyle(), 1);
        EXPECT_STREQ(entity.Properties().Author(), "");
        EXPECT_EQ(entity.PointCount(), 0);
        // An empty list shows the factory did not insert what it made.
        EXPECT_EQ(Page().EntityCount(), 0);
    }

    std::unique_ptr<CMarkupDocument> m_document;
};

TEST_F(EntityFactories, EveryTagKeywordAndGroupKind)
{
    struct Case
    {
        const char* keyword;
        int groupKind;
        std::type_index made;
    };
    // Keywords other than GROUP make their class whatever the kind. For GROUP the kind picks it:
    // 17 a crossout, 15 a cloud, 19 or 5 an entity group, 6 or 7 a changemark, 0 a text.
    const Case cases[] = {
        {"LINE", -1, typeid(CMarkupLine)},
        {"RECT", -1, typeid(CMarkupRectangle)},
        {"FRCT", -1, typeid(CMarkupRectangle)},
        {"PGON", -1, typeid(CMarkupPolyline)},
        {"MLIN", -1, typeid(CMarkupPolyline)},
        {"LINP", -1, typeid(CMarkupPolyline)},
        {"PHID", -1, typeid(CMarkupPolyline)},
        {"PHLT", -1, typeid(CMarkupPolyline)},
        {"ELPS", -1, typeid(CMarkupEllipse)},
        {"CIRC", -1, typeid(CMarkupEllipse)},
        {"ARC", -1, typeid(CMarkupArc)},
        {"CARC", -1, typeid(CMarkupCircularArc)},
        {"XOUT", -1, typeid(CMarkupCrossout)},
        {"SKCH", -1, typeid(CMarkupSketch)},
        {"PLIN", -1, typeid(CMarkupSketch)},
        {"CLOUD", -1, typeid(CMarkupCloud)},
        {"POST", -1, typeid(CMarkupChangemark)},
        {"TEXT", -1, typeid(CMarkupText)},
        {"ASC", -1, typeid(CMarkupText)},
        // The kind only matters for "GROUP".
        {"ASC", 5, typeid(CMarkupText)},
        {"GROUP", 17, typeid(CMarkupCrossout)},
        {"GROUP", 15, typeid(CMarkupCloud)},
        {"GROUP", 19, typeid(CMarkupEntityGroup)},
        {"GROUP", 5, typeid(CMarkupEntityGroup)},
        {"GROUP", 6, typeid(CMarkupChangemark)},
        {"GROUP", 7, typeid(CMarkupChangemark)},
        {"GROUP", 0, typeid(CMarkupText)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.keyword << ' ' << c.groupKind);
        std::unique_ptr<CVectorEntity> entity = Page().CreateEntityFromTag(c.keyword, c.groupKind);
        // ASSERT ends this case before the null entity is dereferenced below.
        ASSERT_NE(entity, nullptr);
        const CVectorEntity& made = *entity;
        // typeid of a reference to a polymorphic object gives its dynamic type, which is why the
        // entity is bound to a reference first; typeid of the unique_ptr would only name the
        // pointer type.
        EXPECT_EQ(std::type_index(typeid(made)), c.made);
        ExpectEmptyOnPage(*entity);
    }
    // The static_cast below holds only because the loop above showed that LINE makes a
    // CMarkupLine.
    const auto made = Page().CreateEntityFromTag("LINE", -1);
    const auto& line = static_cast<const CMarkupLine&>(*made);
    EXPECT_EQ(line.ArrowType(), 0);
    EXPECT_EQ(line.ArrowSize(), 1);
    EXPECT_EQ(line.ArrowEnds(), 1);
    const auto group = Page().CreateEntityFromTag("GROUP", 19);
    EXPECT_TRUE(static_cast<CMarkupEntityGroup&>(*group).Members().empty());

    // Each of these yields nullptr: GROUP with a kind outside the listed ones (-1, 1, 20),
    // keywords in another case because matching is case-sensitive, an unknown keyword and the
    // empty string.
    for (const auto& [keyword, kind] : {std::pair<const char*, int>{"GROUP", -1},
                                        {"GROUP", 1},
                                        {"GROUP", 20},
                                        {"group", 19},
                                        {"Line", -1},
                                        {"GRPB", -1},
                                        {"", -1}})
        EXPECT_EQ(Page().CreateEntityFromTag(keyword, kind), nullptr) << keyword << ' ' << kind;
}

TEST_F(EntityFactories, EveryXmlTypeCodeAndTheCodeKept)
{
    // Unlike tags, every XML code makes something. None, 99 and -1 all fall back to CMarkupLine,
    // and Arrow shares that class with Line.
    const std::pair<int, std::type_index> cases[] = {
        {MarkupEntityNone, typeid(CMarkupLine)},         {MarkupEntityLine, typeid(CMarkupLine)},
        {MarkupEntityArrow, typeid(CMarkupLine)},        {MarkupEntitySketch, typeid(CMarkupSketch)},
        {MarkupEntityArc, typeid(CMarkupArc)},           {MarkupEntityPolyline, typeid(CMarkupPolyline)},
        {MarkupEntityRectangle, typeid(CMarkupRectangle)}, {MarkupEntityEllipse, typeid(CMarkupEllipse)},
        {MarkupEntityPolygon, typeid(CMarkupPolyline)},  {MarkupEntityCloud, typeid(CMarkupCloud)},
        {MarkupEntityCrossout, typeid(CMarkupCrossout)}, {MarkupEntityGroup, typeid(CMarkupEntityGroup)},
        {MarkupEntityChangemark, typeid(CMarkupChangemark)}, {MarkupEntityHyperChangemark, typeid(CMarkupChangemark)},
        {MarkupEntityText, typeid(CMarkupText)},         {MarkupEntityUnformattedText, typeid(CMarkupText)},
        {99, typeid(CMarkupLine)},                       {-1, typeid(CMarkupLine)},
    };
    CRecordingPersist persist;
    // One element, named Entity, is handed to every call without any content set on it.
    const auto element = persist.Handle(persist.AddElement("Entity"));
    for (const auto& [code, made] : cases)
    {
        SCOPED_TRACE(code);
        std::unique_ptr<CVectorEntity> entity = Page().CreateEntityFromXmlType(persist, *element, code);
        ASSERT_NE(entity, nullptr);
        const CVectorEntity& entityMade = *entity;
        EXPECT_EQ(std::type_index(typeid(entityMade)), made);
        // The entity keeps the code it was made from even when it fell back; for example, 99 makes
        // a CMarkupLine that still reports 99.
        EXPECT_EQ(entity->TypeCode(), code);
        ExpectEmptyOnPage(*entity);
    }
}

// POST, GROUP 6 and the Changemark XML code must all give the same plain changemark: square kept,
// no hyperlink, empty strings, number 0, and filled without hide or highlight.
TEST_F(EntityFactories, ChangemarksKeepTheirProportionsUnlessHyperlinks)
{
    CRecordingPersist persist;
    const auto element = persist.Handle(persist.AddElement("Entity"));
    const std::unique_ptr<CVectorEntity> made[] = {
        Page().CreateEntityFromTag("POST", -1), Page().CreateEntityFromTag("GROUP", 6),
        Page().CreateEntityFromXmlType(persist, *element, MarkupEntityChangemark)};
    for (const auto& entity : made)
    {
        const auto& changemark = static_cast<const CMarkupChangemark&>(*entity);
        EXPECT_TRUE(changemark.KeepSquare());
        EXPECT_FALSE(changemark.IsHyperlink());
        EXPECT_EQ(changemark.Title(), "");
        EXPECT_EQ(changemark.Message(), "");
        EXPECT_EQ(changemark.Hyperlink(), "");
        EXPECT_EQ(changemark.DisplayNumber(), 0u);
        EXPECT_TRUE(changemark.Properties().IsFilled());
        EXPECT_FALSE(changemark.Properties().IsHide() || changemark.Properties().IsHighlight());
    }
    // The hyperlink code alone turns KeepSquare off and IsHyperlink on, and it is kept as the type
    // code.
    const auto hyperlink = Page().CreateEntityFromXmlType(persist, *element, MarkupEntityHyperChangemark);
    const auto& changemark = static_cast<const CMarkupChangemark&>(*hyperlink);
    EXPECT_FALSE(changemark.KeepSquare());
    EXPECT_TRUE(changemark.IsHyperlink());
    EXPECT_EQ(changemark.TypeCode(), MarkupEntityHyperChangemark);
}

} // namespace
