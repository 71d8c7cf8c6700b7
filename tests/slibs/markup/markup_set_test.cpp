/*
 * Tests how CMarkupSet holds documents by name. Names match whatever their letter case but are not
 * otherwise normalised. One document object is shared by every set that opens its name, with one
 * reference per open, and the static OpenDocuments registry lists it until its last reference
 * closes. Other tests cover the order of names when an editable document sits last, one editable
 * document at a time, the contrast colour derived from the background, calls on names a set does
 * not hold, the modified flag and copying layers into the editable document.
 */
#include "markup_set.h"

#include "container_faults.h"
#include "markup_document_testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

class MarkupSet : public MarkupDocumentTest
{
protected:
    // Names in the set's own order, which the ordering tests compare against.
    static std::vector<std::string> Names(const CMarkupSet& set)
    {
        std::vector<std::string> names;
        set.GetDocumentNames(names);
        return names;
    }
};

TEST_F(MarkupSet, DocumentsAreSharedByNameWhateverTheLetterCase)
{
    // Probe entities alive before the test, so later checks count only this test's two.
    const int liveBefore = CProbeEntity::s_live;
    auto first = std::make_unique<CMarkupSet>();
    auto second = std::make_unique<CMarkupSet>();
    auto third = std::make_unique<CMarkupSet>();

    // A backslash path; the later opens vary only its letter case or its slashes.
    CMarkupDocument* a = first->Open("C:\\M\\a.mrk", 2, nullptr);
    a->AddLayer("A", "ann");
    AddProbe(*a->GetPage(0), 0);
    AddProbe(*a->GetPage(1), 0);
    // This open asks for 5 pages but gets the same 2-page document, and each open adds one
    // reference.
    EXPECT_EQ(second->Open("C:\\M\\a.mrk", 5, nullptr), a);
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_EQ(third->Open("c:\\m\\A.MRK", 1, nullptr), a);
    EXPECT_EQ(a->RefCount(), 3);
    // Page count and template of a later open are not used.
    EXPECT_EQ(a->PageCount(), 2);
    // Paths are not normalised.
    CMarkupDocument* other = third->Open("C:/M/a.mrk", 1, nullptr);
    EXPECT_NE(other, a);
    EXPECT_EQ(other->RefCount(), 1);
    // The static registry lists documents open in any set, in the order they were first opened.
    EXPECT_THAT(CMarkupSet::OpenDocuments(), ElementsAre(a, other));
    EXPECT_EQ(CMarkupSet::FindOpen("C:\\m\\a.MRK"), a);
    EXPECT_TRUE(CMarkupSet::IsOpenAnywhere("c:/m/a.mrk"));
    EXPECT_FALSE(CMarkupSet::IsOpenAnywhere("a.mrk"));
    EXPECT_EQ(CProbeEntity::s_live - liveBefore, 2);

    // Closing through a differently cased name drops only first's reference.
    first->Close("c:\\M\\a.mrk");
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_FALSE(first->Contains("C:\\M\\a.mrk"));
    EXPECT_TRUE(second->Contains("C:\\M\\a.mrk"));
    // Closing a name the set does not hold does nothing.
    first->Close("C:\\M\\a.mrk");
    EXPECT_EQ(a->RefCount(), 2);

    second.reset();
    // third still holds the document, so both probes stay alive after second is destroyed.
    EXPECT_EQ(CProbeEntity::s_live - liveBefore, 2);
    third.reset();
    // Destroying the last holder frees the document with its entities and empties the registry.
    EXPECT_THAT(CMarkupSet::OpenDocuments(), IsEmpty());
    EXPECT_EQ(CProbeEntity::s_live, liveBefore);
}

TEST_F(MarkupSet, ClosingANameHeldTwiceDropsBothReferences)
{
    CMarkupSet other;
    {
        CMarkupSet set;
        CMarkupDocument* document = set.Open("a", 1, nullptr);
        set.Open("b", 1, nullptr);
        set.Open("A", 1, nullptr);
        other.Open("a", 1, nullptr);
        // "a" and "A" opened in the same set count as two references, plus one from other.
        EXPECT_EQ(document->RefCount(), 3);

        // One Close drops both of this set's references and leaves other's.
        set.Close("a");
        EXPECT_THAT(Names(set), ElementsAre("b"));
        EXPECT_EQ(document->RefCount(), 1);
        EXPECT_TRUE(other.Contains("a"));
    }
    // set went out of scope holding only "b"; closing other's "a" leaves no document anywhere.
    other.Close("a");
    EXPECT_THAT(CMarkupSet::OpenDocuments(), IsEmpty());
}

TEST_F(MarkupSet, AnEditableLastDocumentStaysOnTop)
{
    CMarkupSet set;
    set.Open("A", 1, nullptr);
    set.Open("B", 1, nullptr);
    set.SetEditable("B", true);
    // With the editable B last, the new C goes in before it: A, C, B.
    set.Open("C", 1, nullptr);
    EXPECT_THAT(Names(set), ElementsAre("A", "C", "B"));

    set.SetEditable("A", true);
    // The editable A is not last, so D is simply appended.
    set.Open("D", 1, nullptr);
    EXPECT_THAT(Names(set), ElementsAre("A", "C", "B", "D"));
    EXPECT_EQ(set.GetDocumentName(3), "D");
    // An index past the end or a negative one gives an empty name.
    for (int outside : {4, -1})
        EXPECT_EQ(set.GetDocumentName(outside), "");
}

TEST_F(MarkupSet, OneEditableDocumentAtATime)
{
    CMarkupSet set;
    CMarkupDocument* a = set.Open("A", 2, nullptr);
    CMarkupDocument* b = set.Open("B", 2, nullptr);
    set.SetEditable("A", true);
    // Making B editable turns A and its pages back to not editable.
    set.SetEditable("B", true);
    EXPECT_FALSE(a->IsEditable());
    EXPECT_FALSE(a->FindPage(1)->IsEditable());
    EXPECT_TRUE(b->IsEditable());
    EXPECT_TRUE(b->FindPage(1)->IsEditable());
    char name[16] = {};
    EXPECT_TRUE(set.GetEditableName(name, sizeof name, nullptr));
    EXPECT_STREQ(name, "B");

    set.SetEditable("B", false);
    EXPECT_FALSE(b->IsEditable());
    // With no editable document, GetEditableName returns false and IsEditableUnsaved is false.
    EXPECT_FALSE(set.GetEditableName(name, sizeof name, nullptr));
    EXPECT_FALSE(set.IsEditableUnsaved());
}

TEST_F(MarkupSet, TheEditableNameIsCutToTheBuffer)
{
    CMarkupSet set;
    set.Open("NewMarkup12", 1, nullptr);
    set.SetEditable("NewMarkup12", true);
    char name[10];
    std::fill(std::begin(name), std::end(name), 'x');
    bool unsaved = false;
    // A length of 8 copies 7 characters and the terminator, so name[8] keeps its 'x'.
    EXPECT_TRUE(set.GetEditableName(name, 8, &unsaved));
    EXPECT_STREQ(name, "NewMark");
    EXPECT_EQ(name[8], 'x');
    EXPECT_TRUE(unsaved);
    EXPECT_TRUE(set.IsEditableUnsaved());
    // A length of 0 leaves the buffer alone.
    name[0] = 'x';
    EXPECT_TRUE(set.GetEditableName(name, 0, nullptr));
    EXPECT_EQ(name[0], 'x');
    // A null buffer still reports that an editable document exists.
    EXPECT_TRUE(set.GetEditableName(nullptr, 8, nullptr));
}

TEST_F(MarkupSet, TheContrastColourIsTheInverseUnlessTooClose)
{
    struct Case
    {
        CVColor background;
        CVColor contrast;
    };
    // White and black swap, and grey 100 gives its inverse 155. Grey 128 inverts to 127 and (120,
    // 130, 140) to (135, 125, 115), both near the background, so black is used.
    const Case cases[] = {
        {{255, 255, 255}, {0, 0, 0}},
        {{0, 0, 0}, {255, 255, 255}},
        {{128, 128, 128}, {0, 0, 0}},
        {{100, 100, 100}, {155, 155, 155}},
        {{120, 130, 140}, {0, 0, 0}},
    };
    CMarkupSet set;
    // A set starts with a white background and a black contrast.
    EXPECT_EQ(set.BackgroundColor(), CVColor(255, 255, 255));
    EXPECT_EQ(set.ContrastColor(), CVColor(0, 0, 0));
    CMarkupDocument* document = set.Open("a", 1, nullptr);
    for (const Case& c : cases)
    {
        set.SetBackgroundColor(c.background);
        EXPECT_EQ(set.ContrastColor(), c.contrast) << c.background.Red();
        // The open document follows each change of the set's background and contrast.
        EXPECT_EQ(document->ContrastColor(), c.contrast);
        EXPECT_EQ(document->BackColor(), c.background);
    }

    // New documents take the set's colours, which they answer for the two
    // window indices.
    set.SetContrastColor(CVColor(1, 2, 3));
    // An explicit contrast colour replaces the derived one and leaves the background as the last
    // case set it.
    EXPECT_EQ(document->ContrastColor(), CVColor(1, 2, 3));
    EXPECT_EQ(document->BackColor(), CVColor(120, 130, 140));
    CVColor color;
    set.Open("b", 1, nullptr)->FindPage(0)->PaletteColor(color, CMarkupDocument::kContrastColorIndex);
    EXPECT_EQ(color, CVColor(1, 2, 3));
}

TEST_F(MarkupSet, OperationsOnNamesTheSetDoesNotHold)
{
    CMarkupSet set;
    CMarkupSet elsewhere;
    CMarkupDocument* held = set.Open("held", 1, nullptr);
    CMarkupDocument* other = elsewhere.Open("other", 1, nullptr);
    set.SetCookie("held", CDocumentCookie(77));
    // Cookie lookup ignores letter case; a name not held gives kNeverComputed.
    EXPECT_EQ(set.GetCookie("HELD").Value(), 77u);
    EXPECT_EQ(set.GetCookie("other").Value(), CDocumentCookie::kNeverComputed);

    // A colour added to held's palette gets index 16, just past the 16 entries that other's fresh
    // palette shows; a name not held gives -1 and adds nothing.
    EXPECT_EQ(set.ColorIndex("held", CVColor(1, 2, 3)), 16);
    EXPECT_EQ(set.ColorIndex("other", CVColor(3, 2, 1)), -1);
    EXPECT_EQ(other->Palette().size(), 16u);

    set.AddLayer("other", "L", "me");
    set.SetEditLayer("other", 3);
    set.Rename("other", "renamed");
    set.SetCookie("other", CDocumentCookie(5));
    // None of the four calls changed other, which only elsewhere holds.
    EXPECT_EQ(other->LayerCount(), 0);
    EXPECT_EQ(other->EditLayer(), 0);
    EXPECT_EQ(other->Name(), "other");
    EXPECT_EQ(other->Cookie().Value(), 0u);

    set.AddLayer("held", "L", "me");
    set.SetEditLayer("held", 3);
    EXPECT_EQ(held->LayerCount(), 1);
    EXPECT_EQ(held->EditLayer(), 3);

    // A renamed document is renamed for every set that holds it.
    elsewhere.Open("held", 1, nullptr);
    // Renaming through one set changes the name in every set that holds the document.
    set.Rename("held", "moved");
    EXPECT_TRUE(elsewhere.Contains("moved"));
    EXPECT_FALSE(elsewhere.Contains("held"));

    // Opening with an author adds to a document open anywhere.
    set.OpenWithAuthor("OTHER", "oz");
    EXPECT_EQ(other->PageCount(), 2);
    EXPECT_STREQ(other->FindPage(1)->Author(), "oz");
    // A name open nowhere is not opened by it.
    set.OpenWithAuthor("nowhere", "oz");
    EXPECT_FALSE(CMarkupSet::IsOpenAnywhere("nowhere"));
}

TEST_F(MarkupSet, ModifiedIsAnyDocumentModified)
{
    CMarkupSet set;
    CMarkupDocument* a = set.Open("a", 1, nullptr);
    CMarkupDocument* b = set.Open("b", 1, nullptr);
    EXPECT_FALSE(set.IsModified());
    b->SetModified(true);
    // The set counts as modified if any one of its documents is.
    EXPECT_TRUE(set.IsModified());
    set.SetModified(true);
    // Setting the set's flag sets it on every document.
    EXPECT_TRUE(a->IsModified());
    set.SetModified(false);
    EXPECT_FALSE(set.IsModified());
}

TEST_F(MarkupSet, CopyLayersCopiesPageByPageUpToTheSmallerCount)
{
    CMarkupSet set;
    CMarkupDocument* source = set.Open("source", 3, nullptr);
    CMarkupDocument* target = set.Open("target", 2, nullptr);
    for (CMarkupDocument* document : {source, target})
    {
        document->AddLayer("A", "ann");
        document->AddLayer("B", "bob");
    }
    for (int i = 0; i < 3; ++i)
    {
        const std::string page = std::to_string(i);
        AddProbe(*source->GetPage(i), 0, "a" + page);
        AddProbe(*source->GetPage(i), 1, "b" + page);
    }

    // Only into the editable document.
    set.CopyLayers("source", {1, 0}, "target", 1);
    // The target is not yet editable, so nothing was copied.
    EXPECT_EQ(target->EntityCount(0), 0);
    set.SetEditable("target", true);
    set.CopyLayers("nowhere", {1, 0}, "target", 1);
    set.CopyLayers("source", {1, 0}, "nowhere", 1);
    // An unknown source or target name copies nothing either.
    EXPECT_EQ(target->EntityCount(0), 0);

    set.CopyLayers("source", {1, 0}, "target", 1);
    // Layers 1 then 0 of the source arrive in that order, each probe on layer 1, the target layer
    // given.
    EXPECT_THAT(ProbeLayers(*target->FindPage(0)), ElementsAre("b0@1", "a0@1"));
    EXPECT_THAT(ProbeLayers(*target->FindPage(1)), ElementsAre("b1@1", "a1@1"));
    // Only the target's two pages receive copies; the source's third page adds no page.
    EXPECT_EQ(target->PageCount(), 2);
    EXPECT_TRUE(target->IsModified());
    // Only the target is marked modified.
    EXPECT_FALSE(source->IsModified());
    for (int i = 0; i < 2; ++i)
        EXPECT_THAT(ListContainerFaults(*target->FindPage(i)), IsEmpty());
}

} // namespace
