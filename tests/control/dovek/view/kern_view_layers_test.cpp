// The viewer window's layers: the image layers of the layer image, the
// markup layer list over every attached document, and the layers of the
// editable markup with their owners.

#include "kern_view_layers_testing.h"

#include "kernel_calls_testing.h"

#include <invariant.h>
#include <markup_document.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{

using namespace kernviewtest;
using testing::ElementsAre;

// One page whose vector image has three layers, the last hidden.
const char* const kThreeLayers = "ktd 1\n"
                                 "paper 0 0 4 3\n"
                                 "resolution 100\n"
                                 "page\n"
                                 "image vector\n"
                                 "layer walls\n"
                                 "rect 0.5 0.5 3.5 2.5\n"
                                 "layer doors\n"
                                 "line 0.5 1.5 3.5 1.5\n"
                                 "layer notes off\n"
                                 "line 0.5 0.5 3.5 2.5\n";

// 2026-03-07 09:05 UTC.
constexpr int32_t kMarch7 = 1772874300;

// Fixture for the image layers of the one-page vector document in kThreeLayers; its image-layer
// indices are list indices, where 0 switches the whole image and 1 to 3 are walls, doors and
// notes.
class KernViewImageLayersTest : public KernViewLayersTest
{
protected:
    // Shows the three-layer page in a viewport, since the image layers are only reachable through
    // one; the wrapper records any fatal failure raised while showing it.
    void OpenLayers()
    {
        ASSERT_NO_FATAL_FAILURE(ShowDocument("layers.ktd", kThreeLayers));
    }
    // Returns the visibility flag the view reports for one image-layer index, or -1 if the getter
    // leaves it unset; a false return is reported with the index.
    int Shown(int layer)
    {
        std::string name;
        int visible = -1;
        EXPECT_TRUE(m_view->GetImageLayerName(layer, name, visible)) << layer;
        return visible;
    }
};

// The image-layer list holds an all-off entry before the document's three layers, and its
// visibility mirrors the layer states, with notes hidden by "layer notes off".
TEST_F(KernViewImageLayersTest, ALayerImageOfThreeLayersListsFourEntries)
{
    OpenLayers();
    // The count includes entry 0, so three layers give 4.
    EXPECT_EQ(m_view->GetImageLayerCount(), 4);
    // The list texts and flags are read after this refresh, so it must come first.
    m_view->RefreshImageLayerLists();
    EXPECT_THAT(m_view->LayerListTexts(CKernView::kImageLayers),
                ElementsAre("All Image Layers OFF ", "walls", "doors", "notes"));
    EXPECT_THAT(m_view->LayerListVisibility(CKernView::kImageLayers), ElementsAre(1, 1, 1, 0));
}

// SetImageLayer takes the visible flag first and the index second; index 0 switches the whole
// image through its state, and a nonzero index changes just that layer.
TEST_F(KernViewImageLayersTest, IndexZeroSwitchesTheImageAndAnyOtherOneLayer)
{
    OpenLayers();
    // Recorded kernel calls are text with the viewport handle as their first argument, so the
    // expected strings are built from it.
    const std::string handle = std::to_string(m_view->GetViewport()->GetHandle());
    // Hiding index 0 returns 1 after counting image layers and setting the image state to 0, with
    // no per-layer change.
    auto calls = CallsOf([&] { EXPECT_EQ(m_view->SetImageLayer(0, 0), 1); });
    EXPECT_THAT(Named(calls, "vui_count_image_layer"),
                ElementsAre("vui_count_image_layer(" + handle + ", 0, 1)"));
    EXPECT_THAT(Named(calls, "vui_set_image_state"),
                ElementsAre("vui_set_image_state(" + handle + ", 0, 0)"));
    EXPECT_EQ(CountOf(calls, "vui_change_image_layer"), 0);

    // Index 3 is the hidden notes layer: showing it goes through one per-layer change and leaves
    // the image state alone.
    calls = CallsOf([&] { EXPECT_NE(m_view->SetImageLayer(1, 3), 0); });
    EXPECT_EQ(CountOf(calls, "vui_set_image_state"), 0);
    EXPECT_EQ(CountOf(calls, "vui_change_image_layer"), 1);
    EXPECT_EQ(Shown(3), 1) << "notes";
    // Hiding index 1, walls, leaves doors shown, so a per-layer call touches only its own layer.
    EXPECT_NE(m_view->SetImageLayer(0, 1), 0);
    EXPECT_EQ(Shown(1), 0) << "walls";
    EXPECT_EQ(Shown(2), 1) << "doors";
}

// OpenView without ShowDocument leaves no viewport, so the count is 0 and both showing and hiding
// a layer return 0.
TEST_F(KernViewImageLayersTest, WithoutAViewportThereIsNoImageLayer)
{
    ASSERT_EQ(OpenView(WriteDocument("layers.ktd", kThreeLayers)), 1);
    EXPECT_EQ(m_view->GetImageLayerCount(), 0);
    EXPECT_EQ(m_view->SetImageLayer(1, 0), 0);
    EXPECT_EQ(m_view->SetImageLayer(1, 2), 0);
}

class KernViewMarkupLayersTest : public KernViewLayersTest
{
};

// With no markup attached the list is empty, yet the count is 1, counting the all-off entry, and
// no editable layer can be mapped to an entry.
TEST_F(KernViewMarkupLayersTest, WithoutADocumentTheListIsEmptyAndTheCountOne)
{
    OpenPage();
    EXPECT_TRUE(MarkupTexts().empty());
    EXPECT_EQ(m_view->GetMarkupLayerCount(), 1);
    int index = -1;
    EXPECT_FALSE(m_view->MapEditableLayerIndex(0, index));
}

// Each entry reads "author, name", with ", date time" appended only when the layer has a time; the
// time zone is fixed so the local time text does not depend on the machine.
TEST_F(KernViewMarkupLayersTest, ALayerTextIsAuthorNameAndTheLocalTimeWhenItHasOne)
{
    const ScopedTimeZone zone("UTC0");
    OpenPage();
    // Names and authors are windows-1252 bytes.
    CMarkupDocument* document =
        AttachMarkup("review.mrk", {{"walls", "bob"}, {"Zo\xEB's notes", "Ren\xE9"}, {"late", "eve"}}, false);
    // Layer indices here count within this document, not the list; layer 0 keeps no time, so its
    // text has no date.
    document->Layer(1)->m_time = kMarch7;
    // 13 * 3600 + 55 * 60 is 50100 seconds after the second layer's time, so 9:05 becomes 23:00 on
    // the same day.
    document->Layer(2)->m_time = kMarch7 + 13 * 3600 + 55 * 60;
    EXPECT_THAT(MarkupTexts(),
                ElementsAre("All Redline Layers OFF ", "bob, walls", "Ren\xE9, Zo\xEB's notes, 3/7/26 9:05",
                            "eve, late, 3/7/26 23:00"));
    // Three layers plus the all-off entry give 4.
    EXPECT_EQ(m_view->GetMarkupLayerCount(), 4);
}

// A document with no layers adds no entries, and the all-off entry appears once the editable
// document adds its first layer.
TEST_F(KernViewMarkupLayersTest, EntryZeroComesWithTheFirstLayerOfAnyDocument)
{
    OpenPage();
    AttachMarkup("empty.mrk", {}, false);
    AttachMarkup("edit.mrk", {{"one", kAuthor}, {"two", kAuthor}}, true);
    EXPECT_THAT(MarkupTexts(), ElementsAre("All Redline Layers OFF ", "ann, one", "ann, two"));
    struct Case
    {
        int layer;
        int entry;
    } cases[] = {{0, 1}, {1, 2}};
    for (const Case& c : cases)
    {
        int entry = -1;
        // Editable layer 0 maps to entry 1 and layer 1 to entry 2; reading the mapped entry back
        // gives that layer's text, so the mapping and the list agree.
        ASSERT_TRUE(m_view->MapEditableLayerIndex(c.layer, entry)) << c.layer;
        EXPECT_EQ(entry, c.entry);
        std::string text;
        ASSERT_TRUE(m_view->GetMarkupLayerInfo(entry, text));
        EXPECT_EQ(text, c.layer == 0 ? "ann, one" : "ann, two");
    }
    int entry = -1;
    // Indices past the last editable layer, here 2, and negative ones map to no entry.
    EXPECT_FALSE(m_view->MapEditableLayerIndex(2, entry));
    EXPECT_FALSE(m_view->MapEditableLayerIndex(-1, entry));
}

// The review's two layers take entries 1 and 2 after the all-off entry, so editable layer 0 lands
// at entry 3.
TEST_F(KernViewMarkupLayersTest, AnEditableMarkupAfterAReviewOfTwoLayersStartsAtEntryThree)
{
    OpenPage();
    AttachMarkup("review.mrk", {{"walls", "bob"}, {"doors", "bob"}}, false);
    AttachMarkup("edit.mrk", {{"mine", kAuthor}}, true);
    int entry = -1;
    ASSERT_TRUE(m_view->MapEditableLayerIndex(0, entry));
    EXPECT_EQ(entry, 3);
    std::string text;
    ASSERT_TRUE(m_view->GetEditableLayerInfo(0, text));
    EXPECT_EQ(text, "ann, mine");
    // The editable list text is the info text after a fixed " x     " prefix, and the active
    // editable list index is that same entry 3.
    ASSERT_TRUE(m_view->GetEditableLayerListText(0, text));
    EXPECT_EQ(text, " x     ann, mine");
    EXPECT_EQ(m_view->ActiveEditableListIndex(), 3);
}

// Index 0 switches every layer of every document; an index below the count switches one entry; an
// index equal to the count is accepted but changes nothing; larger or negative indices are
// refused.
TEST_F(KernViewMarkupLayersTest, SetMarkupLayerVisibleByListIndex)
{
    OpenPage();
    AttachMarkup("review.mrk", {{"walls", "bob"}, {"doors", "bob"}}, false);
    AttachMarkup("edit.mrk", {{"mine", kAuthor}}, true);
    // Building the list first makes the count cover both documents.
    MarkupTexts();
    // The all-off entry, two review layers and one editable layer make 4.
    const int count = m_view->GetMarkupLayerCount();
    ASSERT_EQ(count, 4);
    struct Case
    {
        const char* what;
        int visible;
        int index;
        bool answer;
        bool shown[3]; // review 0, review 1, editable 0
    } cases[] = {
        {"one layer", 0, 2, true, {true, false, true}},
        {"the count: no layer", 0, count, true, {true, false, true}},
        {"past the count", 0, count + 1, false, {true, false, true}},
        {"negative", 0, -1, false, {true, false, true}},
        {"all off", 0, 0, true, {false, false, false}},
        {"the editable layer", 1, 3, true, {false, false, true}},
        {"all on", 1, 0, true, {true, true, true}},
    };
    // Each row's shown flags are the state left after all earlier rows; for example, "all off"
    // clears everything, then "the editable layer" turns only entry 3 back on.
    for (const Case& c : cases)
    {
        EXPECT_EQ(m_view->SetMarkupLayerVisible(c.visible, c.index), c.answer) << c.what;
        EXPECT_EQ(LayerShown(0, 0), c.shown[0]) << c.what;
        EXPECT_EQ(LayerShown(0, 1), c.shown[1]) << c.what;
        EXPECT_EQ(LayerShown(1, 0), c.shown[2]) << c.what;
        // The list the automation interface reads says the same at once.
        for (int entry = 1; entry < count; ++entry)
        {
            // Entry k corresponds to shown[k - 1], because entry 0 is the all switch and has no
            // layer of its own.
            int visible = -1;
            ASSERT_TRUE(m_view->GetMarkupLayerVisible(entry, visible)) << c.what;
            EXPECT_EQ(visible != 0, c.shown[entry - 1]) << c.what << ", entry " << entry;
        }
    }
}

// Fixture for the layers of one editable markup, with helpers to read its layer names and the
// texts of message boxes shown during a test.
class KernViewEditableLayersTest : public KernViewLayersTest
{
protected:
    // An editable markup of four layers, the third another author's, and
    // layer 3 active.
    CMarkupDocument* OpenEditable()
    {
        OpenPage();
        CMarkupDocument* document = AttachMarkup(
            "edit.mrk", {{"L0", kAuthor}, {"L1", kAuthor}, {"L2", "bob"}, {"L3", kAuthor}}, true);
        EXPECT_TRUE(m_view->MakeLayerActive(3));
        // Clears the records left by opening, so each test sees only its own message boxes.
        StandInClearRecords();
        return document;
    }
    // Names in table order, used to check what deletes and renames did.
    std::vector<std::string> LayerNames(const CMarkupDocument& document) const
    {
        std::vector<std::string> names;
        for (const CLayerProp& layer : document.Layers())
            names.push_back(layer.m_name);
        return names;
    }
    // Texts of the message boxes in the order they were shown.
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const StandInMessageBoxRecord& box : StandInMessageBoxes())
            texts.push_back(box.text);
        return texts;
    }
};

// With no other document, entry 2 is editable layer 1, so hiding it and then activating it checks
// that activation shows the layer again.
TEST_F(KernViewEditableLayersTest, MakeLayerActiveSendsNewEntitiesToTheLayerAndShowsIt)
{
    CMarkupDocument* document = OpenEditable();
    ASSERT_TRUE(m_view->SetMarkupLayerVisible(0, 2));
    EXPECT_FALSE(LayerShown(0, 1));
    EXPECT_TRUE(m_view->MakeLayerActive(1));
    EXPECT_EQ(m_view->GetActiveLayer(), 1);
    // Activation sets the document's edit layer and the controller's current layer to the same
    // index.
    EXPECT_EQ(document->EditLayer(), 1);
    EXPECT_EQ(Controller().CurrentProperties().Layer(), 1);
    EXPECT_TRUE(LayerShown(0, 1));
    // A layer the table lacks is refused, never made the edit layer.
    EXPECT_FALSE(m_view->MakeLayerActive(4));
    std::vector<std::string> reports;
    // The invariant sink is swapped so the failed "lyr >= 0" check is collected rather than
    // handled as usual, then restored; the refused call leaves layer 1 active.
    const InvariantSink old =
        SetInvariantSink([&](const char* text, const char*, int) { reports.push_back(text); });
    EXPECT_FALSE(m_view->MakeLayerActive(-1));
    SetInvariantSink(old);
    EXPECT_THAT(reports, ElementsAre("lyr >= 0"));
    EXPECT_EQ(m_view->GetActiveLayer(), 1);
}

// Layer 3 is active, so deleting it is refused with a warning box owned by the view window, and
// all four layers remain.
TEST_F(KernViewEditableLayersTest, DeletingTheActiveLayerIsRefused)
{
    CMarkupDocument* document = OpenEditable();
    EXPECT_FALSE(m_view->DeleteEditableLayer(3));
    ASSERT_EQ(StandInMessageBoxes().size(), 1u);
    const StandInMessageBoxRecord& box = StandInMessageBoxes()[0];
    EXPECT_EQ(box.text, "Can't delete current layer.");
    EXPECT_EQ(box.caption, "KeplanX Control");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(box.owner, m_view->m_hWnd);
    EXPECT_EQ(document->LayerCount(), 4);
}

// Deleting layer 1 shifts the later layers down, so the active index goes from 3 to 2 and still
// names L3, and no box is shown.
TEST_F(KernViewEditableLayersTest, DeletingALayerBelowTheActiveKeepsTheSameLayerActive)
{
    CMarkupDocument* document = OpenEditable();
    EXPECT_TRUE(m_view->DeleteEditableLayer(1));
    EXPECT_THAT(LayerNames(*document), ElementsAre("L0", "L2", "L3"));
    EXPECT_EQ(m_view->GetActiveLayer(), 2);
    EXPECT_EQ(document->LayerName(m_view->GetActiveLayer()), "L3");
    EXPECT_THAT(MarkupTexts(), ElementsAre("All Redline Layers OFF ", "ann, L0", "bob, L2", "ann, L3"));
    EXPECT_TRUE(StandInMessageBoxes().empty());
}

// RenameEditableLayer activates the layer when the name is null or already the layer's name; a
// different name renames the layer and leaves the active layer unchanged.
TEST_F(KernViewEditableLayersTest, RenamingWithTheCurrentNameActivatesAnotherNameRenames)
{
    CMarkupDocument* document = OpenEditable();
    // The kernel names the shown document after the drawing: the markup
    // must be found by its own name.
    std::string shown;
    // The shown document's name differs from the markup file name, so the lookup cannot go through
    // the shown name.
    ASSERT_TRUE(m_view->GetDocumentName(shown));
    ASSERT_NE(shown, "edit.mrk");
    EXPECT_TRUE(m_view->RenameEditableLayer("L1", 1));
    EXPECT_EQ(m_view->GetActiveLayer(), 1);
    EXPECT_TRUE(m_view->RenameEditableLayer(nullptr, 0));
    EXPECT_EQ(m_view->GetActiveLayer(), 0);
    EXPECT_TRUE(m_view->RenameEditableLayer("Grundri\xDF", 3));
    EXPECT_THAT(LayerNames(*document), ElementsAre("L0", "L1", "L2", "Grundri\xDF"));
    EXPECT_EQ(m_view->GetActiveLayer(), 0);
    // After the all-off entry come layers 0 to 3, so entry 4 is the renamed layer 3.
    EXPECT_EQ(MarkupTexts()[4], "ann, Grundri\xDF");
    // Layer 4 is past the four-layer table, so the rename is refused.
    EXPECT_FALSE(m_view->RenameEditableLayer("x", 4));
}

// Ownership holds when the view author equals the layer author as a whole string, ignoring case; a
// prefix in either direction fails, and a failure shows an information box owned by the view
// window.
TEST_F(KernViewEditableLayersTest, OnlyTheOwnerWorksWithALayer)
{
    CMarkupDocument* document = OpenEditable();
    struct Case
    {
        const char* viewAuthor;
        const char* layerAuthor;
        bool owner;
    } cases[] = {
        {"ann", "ann", true},
        {"ann", "ANN", true},
        {"ann", "bob", false},
        {"ann", "an", false},
        {"Smith, J.", "smith, j.", true},
        {"Smith, J.", "Smith", false},
        {"Smith", "Smith, J.", false},
    };
    for (const Case& c : cases)
    {
        // Author and layer 0's owner are set per case, and records are cleared so each case counts
        // only its own boxes.
        m_view->SetAuthor(c.viewAuthor);
        document->Layer(0)->m_author = c.layerAuthor;
        StandInClearRecords();
        EXPECT_EQ(m_view->CheckLayerOwner(0), c.owner) << c.viewAuthor << " / " << c.layerAuthor;
        if (c.owner)
        {
            EXPECT_TRUE(StandInMessageBoxes().empty()) << c.viewAuthor << " / " << c.layerAuthor;
            continue;
        }
        ASSERT_EQ(StandInMessageBoxes().size(), 1u) << c.viewAuthor << " / " << c.layerAuthor;
        EXPECT_EQ(StandInMessageBoxes()[0].text, "You can only work with layers you own.");
        EXPECT_EQ(StandInMessageBoxes()[0].type, static_cast<UINT>(MB_ICONINFORMATION));
        EXPECT_EQ(StandInMessageBoxes()[0].owner, m_view->m_hWnd);
    }
}

// Layer 2 belongs to another author, so both the delete and the rename fail with one box each.
TEST_F(KernViewEditableLayersTest, AnotherAuthorsLayerIsNeitherDeletedNorRenamed)
{
    CMarkupDocument* document = OpenEditable();
    // Nothing changed: the caller hears a failure, the user the reason.
    EXPECT_FALSE(m_view->DeleteEditableLayer(2));
    EXPECT_FALSE(m_view->RenameEditableLayer("mine now", 2));
    EXPECT_THAT(LayerNames(*document), ElementsAre("L0", "L1", "L2", "L3"));
    EXPECT_THAT(BoxTexts(), ElementsAre("You can only work with layers you own.",
                                        "You can only work with layers you own."));
    // Activating checks no owner.
    EXPECT_TRUE(m_view->SetActiveLayer(2));
    EXPECT_EQ(m_view->GetActiveLayer(), 2);
    EXPECT_EQ(StandInMessageBoxes().size(), 2u);
}

// An empty or null name is refused; an empty author falls back to the view author, and a given
// author is kept; each new layer becomes the active layer and the controller's current layer.
TEST_F(KernViewEditableLayersTest, ANewLayerIsTheViewAuthorsAndBecomesActive)
{
    CMarkupDocument* document = OpenEditable();
    EXPECT_FALSE(m_view->NewEditableLayer("", nullptr));
    EXPECT_FALSE(m_view->NewEditableLayer(nullptr, "bob"));
    EXPECT_TRUE(m_view->NewEditableLayer("L4", ""));
    EXPECT_TRUE(m_view->NewEditableLayer("L5", "bob"));
    // Four layers plus the two accepted ones make 6.
    ASSERT_EQ(document->LayerCount(), 6);
    EXPECT_EQ(document->Layer(4)->m_author, kAuthor);
    EXPECT_EQ(document->Layer(5)->m_author, "bob");
    EXPECT_EQ(m_view->GetActiveLayer(), 5);
    EXPECT_EQ(Controller().CurrentProperties().Layer(), 5);
    EXPECT_EQ(MarkupTexts().back(), "bob, L5");
}

// Clearing the manager's editable flag closes the markup for the view, so delete, rename and
// activate are refused and the table and active layer stay as they were.
TEST_F(KernViewEditableLayersTest, WithoutAnEditableFileTheLayersStayAsTheyAre)
{
    CMarkupDocument* document = OpenEditable();
    manager.editableFile = false;
    EXPECT_FALSE(m_view->IsMarkupOpen());
    EXPECT_FALSE(m_view->DeleteEditableLayer(0));
    EXPECT_FALSE(m_view->RenameEditableLayer("x", 0));
    EXPECT_FALSE(m_view->SetActiveLayer(0));
    EXPECT_THAT(LayerNames(*document), ElementsAre("L0", "L1", "L2", "L3"));
    EXPECT_EQ(m_view->GetActiveLayer(), 3);
}

// GetEditableLayerName writes at most kLayerNameSize bytes: a 200-character name is cut to
// kLayerNameSize - 1 characters plus a terminator.
TEST_F(KernViewEditableLayersTest, ALongLayerNameComesBackCutAndTerminated)
{
    CMarkupDocument* document = OpenEditable();
    document->RenameLayer(1, std::string(200, 'n'));
    char buffer[CKernView::kLayerNameSize + 8];
    // The '#' fill is the sentinel checked at index kLayerNameSize to show that nothing was
    // written past the buffer.
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_TRUE(m_view->GetEditableLayerName(1, buffer));
    EXPECT_EQ(std::string(buffer), std::string(CKernView::kLayerNameSize - 1, 'n'));
    EXPECT_EQ(buffer[CKernView::kLayerNameSize], '#') << "nothing written past the buffer";
    ASSERT_TRUE(m_view->GetEditableLayerName(0, buffer));
    EXPECT_STREQ(buffer, "L0");
    // Index 4 is past the four layers and -1 is negative, so both are refused.
    EXPECT_FALSE(m_view->GetEditableLayerName(4, buffer));
    EXPECT_FALSE(m_view->GetEditableLayerName(-1, buffer));
}

} // namespace
