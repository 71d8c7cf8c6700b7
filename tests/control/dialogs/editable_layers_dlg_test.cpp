// The editable markup layers dialog: its rows and buttons, New, Rename,
// Delete and Set Active through the view, and the Layer Name dialog it
// opens.

#include "markup_dialogs_testing.h"

#include "EditableLayersDlg.h"
#include "dialogs/layer_dialogs.h"

#include <layer_prop.h>

#include <string>
#include <vector>

namespace
{

using namespace dialogstest;
using testing::ElementsAre;

// Snapshot of the layer list box and the state of its four buttons. It is taken by a scripted step
// while the dialog runs, so a test can check it after DoModal returns. selected stays -1 when no
// row reports a selection.
struct ListState
{
    std::vector<std::string> rows;
    int selected = -1;
    bool deleteEnabled = false;
    bool renameEnabled = false;
    bool setActiveEnabled = false;
    bool newEnabled = false;
};

// Reads the row count with LB_GETCOUNT, then reads each row's text and selection flag. If several
// rows reported a selection, the last one would win. The buttons are read after the rows, in the
// same pass.
ListState ReadList(HWND dialog)
{
    ListState state;
    const int count =
        static_cast<int>(SendDlgItemMessageA(dialog, CEditableLayersDlg::kList, LB_GETCOUNT, 0, 0));
    char text[512];
    for (int row = 0; row < count; ++row)
    {
        SendDlgItemMessageA(dialog, CEditableLayersDlg::kList, LB_GETTEXT, static_cast<WPARAM>(row),
                            reinterpret_cast<LPARAM>(text));
        state.rows.push_back(text);
        // LB_GETSEL gives a positive value for a selected row, zero for an unselected one and a
        // negative value on error, so only a result above zero counts.
        if (SendDlgItemMessageA(dialog, CEditableLayersDlg::kList, LB_GETSEL, static_cast<WPARAM>(row), 0) >
            0)
            state.selected = row;
    }
    // IsWindowEnabled returns a BOOL; comparing it with FALSE turns it into a bool for the fields.
    auto enabled = [&](int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; };
    state.deleteEnabled = enabled(CEditableLayersDlg::kDelete);
    state.renameEnabled = enabled(CEditableLayersDlg::kRename);
    state.setActiveEnabled = enabled(CEditableLayersDlg::kSetActive);
    state.newEnabled = enabled(CEditableLayersDlg::kNew);
    return state;
}

// Each test first opens a page and attaches markup, then scripts the dialog's steps, then runs
// CEditableLayersDlg modally on the view. Its checks then read the steps' snapshots, the
// document's layers and the message boxes shown.
class EditableLayersDlgTest : public MarkupDialogsTest
{
protected:
    // Must run before Run, which builds the dialog on m_view. LayerNames also reads the m_document
    // set here.
    void OpenLayers(const std::vector<LayerSpec>& layers)
    {
        OpenPage();
        m_document = AttachMarkup("edit.mrk", layers, true);
    }
    // Script queues the steps under the dialog template's IDD before DoModal, so they are in place
    // when the dialog starts. The result is DoModal's return value.
    INT_PTR Run(std::vector<StandInStep> steps)
    {
        Script(CEditableLayersDlg::IDD, std::move(steps));
        CEditableLayersDlg dialog(m_view.get());
        return dialog.DoModal(m_parent);
    }
    // The snapshot is written into the caller's state by reference when the script reaches this
    // step, so that state must outlive Run.
    static StandInStep Read(ListState& state)
    {
        return StandInCall([&state](HWND dialog) { state = ReadList(dialog); });
    }
    // The Layer Name dialog's next run: what it proposed, then the steps.
    static void ScriptName(std::string& proposed, std::vector<StandInStep> steps)
    {
        // The read is put in front of the caller's steps, so it captures the name the dialog first
        // proposes, before any typing step replaces it.
        steps.insert(steps.begin(), StandInCall(
                                        [&proposed](HWND dialog)
                                        {
                                            char text[256];
                                            GetDlgItemTextA(dialog, CLayerNameDialog::kLayerName, text,
                                                            sizeof text);
                                            proposed = text;
                                        }));
        // Queues one run of the nested Layer Name dialog, which New or Rename opens. Two calls
        // queue two runs that are used in order: the Cancel test gets "Untitled" for New first and
        // "second" for Rename after.
        Script(CLayerNameDialog::IDD, std::move(steps));
    }
    // Reads the document's layers in index order, apart from the list box, so the checks are made
    // on the model itself.
    std::vector<std::string> LayerNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < m_document->LayerCount(); ++i)
            names.push_back(m_document->LayerName(i));
        return names;
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const StandInMessageBoxRecord& box : StandInMessageBoxes())
            texts.push_back(box.text);
        return texts;
    }
};

// ScopedTimeZone pins the zone to UTC for the row texts read from the view. The dialog must show
// exactly what GetEditableLayerListText returns for each layer.
TEST_F(EditableLayersDlgTest, OnOpeningNoRowIsSelectedAndOnlyNewIsEnabled)
{
    ScopedTimeZone zone("UTC");
    OpenLayers({{"first", kAuthor}, {"second", kAuthor}});
    ListState shown;
    EXPECT_EQ(Run({Read(shown), StandInClick(IDOK)}), IDOK);
    std::string row0;
    std::string row1;
    ASSERT_TRUE(m_view->GetEditableLayerListText(0, row0));
    ASSERT_TRUE(m_view->GetEditableLayerListText(1, row1));
    EXPECT_THAT(shown.rows, ElementsAre(row0, row1));
    // rfind(prefix, 0) == 0 is a starts-with test, so only the front of the row is compared. The "
    // x" mark sits on layer 0, the active one, and row 1 is blank there.
    EXPECT_EQ(row0.rfind(" x     ann, first", 0), 0u) << row0;
    EXPECT_EQ(row1.rfind("       ann, second", 0), 0u) << row1;
    EXPECT_EQ(shown.selected, -1);
    EXPECT_FALSE(shown.deleteEnabled);
    EXPECT_FALSE(shown.renameEnabled);
    EXPECT_FALSE(shown.setActiveEnabled);
    EXPECT_TRUE(shown.newEnabled);
}

TEST_F(EditableLayersDlgTest, TheCloseBoxEndsWithTheClosingResult)
{
    OpenLayers({{"first", kAuthor}});
    // The close box ends the modal loop with 0. A view that goes ends it with IDCANCEL instead.
    EXPECT_EQ(Run({StandInCloseBox()}), 0);
}

TEST_F(EditableLayersDlgTest, DeletingTheActiveLayerIsRefusedAndTheListStays)
{
    OpenLayers({{"first", kAuthor}, {"second", kAuthor}});
    ListState selected;
    ListState after;
    EXPECT_EQ(Run({StandInSelect(CEditableLayersDlg::kList, 0), Read(selected),
                   StandInClick(CEditableLayersDlg::kDelete), Read(after), StandInClick(IDOK)}),
              IDOK);
    EXPECT_TRUE(selected.deleteEnabled);
    EXPECT_THAT(Boxes(), ElementsAre("Can't delete current layer."));
    EXPECT_EQ(after.rows, selected.rows);
    // A refilled list would lose the selection and give -1, as happens after a delete that
    // succeeds.
    EXPECT_EQ(after.selected, 0) << "the list is not filled again";
    EXPECT_THAT(LayerNames(), ElementsAre("first", "second"));
}

TEST_F(EditableLayersDlgTest, DeletingAnotherOwnLayerListsTheRest)
{
    OpenLayers({{"first", kAuthor}, {"second", kAuthor}});
    ListState after;
    EXPECT_EQ(Run({StandInSelect(CEditableLayersDlg::kList, 1), StandInClick(CEditableLayersDlg::kDelete),
                   Read(after), StandInClick(IDOK)}),
              IDOK);
    EXPECT_THAT(LayerNames(), ElementsAre("first"));
    ASSERT_EQ(after.rows.size(), 1u);
    // After a delete that succeeds, the list is refilled with the one remaining row. No row is
    // selected and Delete is disabled again, as on opening.
    EXPECT_EQ(after.selected, -1);
    EXPECT_FALSE(after.deleteEnabled);
}

TEST_F(EditableLayersDlgTest, ANewLayerIsListedAsTheActiveOne)
{
    OpenLayers({{"first", kAuthor}});
    std::string proposed;
    ScriptName(proposed, {StandInType(CLayerNameDialog::kLayerName, "second"), StandInClick(IDOK)});
    ListState after;
    // The New click opens the Layer Name dialog scripted above. "second" is typed there, becomes
    // layer 1, and the active mark moves to its row.
    EXPECT_EQ(Run({StandInClick(CEditableLayersDlg::kNew), Read(after), StandInClick(IDOK)}), IDOK);
    EXPECT_EQ(proposed, "Untitled");
    EXPECT_THAT(LayerNames(), ElementsAre("first", "second"));
    ASSERT_EQ(after.rows.size(), 2u);
    EXPECT_EQ(after.rows[0].rfind("       ann, first", 0), 0u) << after.rows[0];
    EXPECT_EQ(after.rows[1].rfind(" x     ann, second", 0), 0u) << after.rows[1];
    EXPECT_EQ(m_view->GetActiveLayer(), 1);
}

TEST_F(EditableLayersDlgTest, SetActiveMarksTheChosenRow)
{
    OpenLayers({{"first", kAuthor}, {"second", kAuthor}});
    ListState after;
    EXPECT_EQ(Run({StandInSelect(CEditableLayersDlg::kList, 1), StandInClick(CEditableLayersDlg::kSetActive),
                   Read(after), StandInClick(IDOK)}),
              IDOK);
    EXPECT_EQ(m_view->GetActiveLayer(), 1);
    ASSERT_EQ(after.rows.size(), 2u);
    EXPECT_EQ(after.rows[1].rfind(" x     ", 0), 0u) << after.rows[1];
}

// Rows read as "author, layer". Two cases put ", " inside both the author and the layer name, and
// two attach another markup first. In every case the name proposed for row 1 must be that layer's
// own name.
TEST_F(EditableLayersDlgTest, RenameProposesTheLayersOwnName)
{
    struct Case
    {
        const char* what;
        bool reviewBefore;
        std::string author;
        std::string layer;
    };
    const Case cases[] = {
        {"a plain name", false, "ann", "walls"},
        {"a review markup attached first", true, "ann", "walls"},
        {"a name and an author holding \", \"", false, "x, y", "a, b"},
        {"both", true, "x, y", "a, b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OpenPage();
        // Setting the author before attaching makes the current user own the new layers, so Rename
        // is available.
        m_view->SetAuthor(c.author.c_str());
        if (c.reviewBefore)
            AttachMarkup("review.mrk", {{"r0", "rita"}, {"r1", "rita"}}, false);
        m_document = AttachMarkup("edit.mrk", {{"first", c.author}, {c.layer, c.author}}, true);
        std::string proposed;
        ScriptName(proposed, {StandInType(CLayerNameDialog::kLayerName, "renamed"), StandInClick(IDOK)});
        EXPECT_EQ(Run({StandInSelect(CEditableLayersDlg::kList, 1), StandInClick(CEditableLayersDlg::kRename),
                       StandInClick(IDOK)}),
                  IDOK);
        EXPECT_EQ(proposed, c.layer);
        EXPECT_THAT(LayerNames(), ElementsAre("first", "renamed"));
        // The renamed markup is not to be saved as the view goes.
        StandInQueueMessageBoxAnswer(IDNO);
        // Each case closes the view and both markup names, so the next OpenPage starts again.
        // review.mrk is closed even in cases that never attached it.
        CloseView();
        manager.GetMarkupSet().Close("edit.mrk");
        manager.GetMarkupSet().Close("review.mrk");
    }
}

// Escape on the New run and the close box on the Rename run each cancel the Layer Name dialog. The
// layers dialog stays open with its rows and its row-1 selection unchanged, and layer 0 stays
// active.
TEST_F(EditableLayersDlgTest, CancelInTheLayerNameDialogChangesNothingAndTheDialogStays)
{
    OpenLayers({{"first", kAuthor}, {"second", kAuthor}});
    std::string proposedNew;
    std::string proposedRename;
    ScriptName(proposedNew, {StandInType(CLayerNameDialog::kLayerName, "third"), StandInEscape()});
    ScriptName(proposedRename, {StandInType(CLayerNameDialog::kLayerName, "other"), StandInCloseBox()});
    ListState before;
    ListState afterNew;
    ListState afterRename;
    EXPECT_EQ(Run({Read(before), StandInClick(CEditableLayersDlg::kNew), Read(afterNew),
                   StandInSelect(CEditableLayersDlg::kList, 1), StandInClick(CEditableLayersDlg::kRename),
                   Read(afterRename), StandInClick(IDOK)}),
              IDOK);
    EXPECT_EQ(proposedNew, "Untitled");
    EXPECT_EQ(proposedRename, "second");
    EXPECT_EQ(afterNew.rows, before.rows);
    EXPECT_EQ(afterRename.rows, before.rows);
    EXPECT_EQ(afterRename.selected, 1);
    EXPECT_THAT(LayerNames(), ElementsAre("first", "second"));
    EXPECT_EQ(m_view->GetActiveLayer(), 0);
}

TEST_F(EditableLayersDlgTest, AnotherAuthorsLayerIsToldOnceAndItsButtonsStayDisabled)
{
    OpenLayers({{"first", kAuthor}, {"theirs", "bob"}});
    ListState after;
    // Selecting a layer owned by "bob" shows one message box. The row stays selected, but only New
    // is enabled.
    EXPECT_EQ(Run({StandInSelect(CEditableLayersDlg::kList, 1), Read(after), StandInClick(IDOK)}), IDOK);
    EXPECT_THAT(Boxes(), ElementsAre("You can only work with layers you own."));
    EXPECT_EQ(after.selected, 1);
    EXPECT_FALSE(after.deleteEnabled);
    EXPECT_FALSE(after.renameEnabled);
    EXPECT_FALSE(after.setActiveEnabled);
    EXPECT_TRUE(after.newEnabled);
}

TEST_F(EditableLayersDlgTest, AViewThatGoesEndsTheDialog)
{
    OpenLayers({{"first", kAuthor}});
    // Closing the view from inside the modal loop ends the dialog with IDCANCEL.
    EXPECT_EQ(Run({StandInCall([&](HWND) { CloseView(); })}), IDCANCEL);
}

} // namespace
