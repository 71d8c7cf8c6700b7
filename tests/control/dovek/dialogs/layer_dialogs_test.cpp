// The layer dialogs as a user works them: the visible layers dialog over
// the image and the markup layers, the Layer Name dialog, and a view that
// goes while one of them is open.

#include "view/kern_view_layers_testing.h"

#include "dialogs/layer_dialogs.h"

#include <markup_document.h>
#include <standin_resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace kernviewtest;
using testing::ElementsAre;

// What a list dialog showed, read from its window.
struct ListState
{
    std::string title;
    std::vector<std::string> items;
    std::vector<bool> selected;
    bool setAllEnabled = false;
    bool clearAllEnabled = false;
};

// The 512-byte buffer is reused for the title and each item. LB_GETSEL returns a positive value
// for a selected item and a negative one on error, hence the > 0.
ListState ReadList(HWND dialog)
{
    ListState state;
    char text[512];
    GetWindowTextA(dialog, text, sizeof text);
    state.title = text;
    const int count =
        static_cast<int>(SendDlgItemMessageA(dialog, CLayerListDialog::kList, LB_GETCOUNT, 0, 0));
    for (int item = 0; item < count; ++item)
    {
        SendDlgItemMessageA(dialog, CLayerListDialog::kList, LB_GETTEXT, static_cast<WPARAM>(item),
                            reinterpret_cast<LPARAM>(text));
        state.items.push_back(text);
        state.selected.push_back(SendDlgItemMessageA(dialog, CLayerListDialog::kList, LB_GETSEL,
                                                     static_cast<WPARAM>(item), 0) > 0);
    }
    state.setAllEnabled = IsWindowEnabled(GetDlgItem(dialog, CLayerListDialog::kSetAll)) != FALSE;
    state.clearAllEnabled = IsWindowEnabled(GetDlgItem(dialog, CLayerListDialog::kClearAll)) != FALSE;
    return state;
}

// Both layer list dialogs share the CLayerListDialog::IDD template, so one helper scripts the
// image and the markup dialogs alike.
void ScriptListDialog(std::vector<StandInStep> steps)
{
    StandInScriptDialog(StandInCurrentModule(), MAKEINTRESOURCEA(CLayerListDialog::IDD), std::move(steps));
}

void ScriptNameDialog(std::vector<StandInStep> steps)
{
    StandInScriptDialog(StandInCurrentModule(), MAKEINTRESOURCEA(CLayerNameDialog::IDD), std::move(steps));
}

// One vector page with the image layers named.
std::string ImageLayers(const std::vector<std::string>& layers)
{
    // Builds a document with one vector page, where each named layer gets one line so it has
    // content. For example {"walls"} adds "layer walls" followed by one line entry after the image
    // header.
    std::string text = "ktd 1\npaper 0 0 4 3\nresolution 100\npage\nimage vector\n";
    for (const std::string& layer : layers)
        text += "layer " + layer + "\nline 0.5 0.5 3.5 2.5\n";
    return text;
}

class LayerDialogsTest : public KernViewLayersTest
{
protected:
    void TearDown() override
    {
        EXPECT_THAT(StandInScriptReport(), ElementsAre());
        KernViewLayersTest::TearDown();
    }
    void OpenImageLayers(const std::vector<std::string>& layers)
    {
        // A fatal failure in ShowDocument ends only this helper, and the calling test carries on.
        ASSERT_NO_FATAL_FAILURE(ShowDocument("layers.ktd", ImageLayers(layers)));
    }
    // The visibility flag stays -1 when GetImageLayerName fails, and that index is named in the
    // failure. In these tests list item i corresponds to layer i + 1.
    int ImageLayerShown(int index)
    {
        std::string name;
        int visible = -1;
        EXPECT_TRUE(m_view->GetImageLayerName(index, name, visible)) << index;
        return visible;
    }
};

TEST_F(LayerDialogsTest, OneImageLayerIsListedWithSetAllAndClearAllDisabled)
{
    OpenImageLayers({"walls"});
    ListState shown;
    ScriptListDialog({StandInCall([&](HWND dialog) { shown = ReadList(dialog); }), StandInClick(IDOK)});
    // Returns 1 when the dialog was shown, and 0 when there are no image layers.
    EXPECT_EQ(m_view->VisibleImageLayersDialog(), 1);
    EXPECT_EQ(shown.title, "Drawing Layers");
    EXPECT_THAT(shown.items, ElementsAre("walls"));
    EXPECT_THAT(shown.selected, ElementsAre(true));
    EXPECT_FALSE(shown.setAllEnabled);
    EXPECT_FALSE(shown.clearAllEnabled);
    // Once the dialog ends, the view no longer holds it.
    EXPECT_EQ(m_view->GetLayerDialog(CKernView::kImageLayers), nullptr);
}

// Escape ends the visible layers dialog as its close box does, what was
// changed in it kept.
TEST_F(LayerDialogsTest, EscapeEndsTheLayerDialogAsItsCloseBoxDoes)
{
    // Both endings run in turn over the same document.
    const std::pair<const char*, StandInStep> ends[] = {{"Escape", StandInEscape()},
                                                        {"the close box", StandInCloseBox()}};
    OpenImageLayers({"walls", "doors"});
    for (const auto& [name, end] : ends)
    {
        SCOPED_TRACE(name);
        // Read fresh each pass, because the first pass toggles layer 2 and the second toggles it
        // back, 1 to 0 and then 0 to 1.
        const int shown = ImageLayerShown(2);
        ScriptListDialog({StandInSelect(CLayerListDialog::kList, 1), end});
        EXPECT_EQ(m_view->VisibleImageLayersDialog(), 1);
        EXPECT_EQ(ImageLayerShown(2), 1 - shown) << "the layer the click turned";
        EXPECT_EQ(m_view->GetLayerDialog(CKernView::kImageLayers), nullptr);
        // Checked inside the loop so a leftover from the first pass is not hidden until TearDown.
        EXPECT_THAT(StandInScriptReport(), ElementsAre()) << "the dialog ended by the key, not for want of steps";
    }
}

TEST_F(LayerDialogsTest, WithoutImageLayersNoDialogIsShown)
{
    // A bilevel raster page has no layers, so the dialog must not appear.
    ASSERT_EQ(OpenView(WriteDocument("scan.ktd", "ktd 1\npaper 0 0 4 3\npage\nimage bilevel\n"
                                                 "raster 0 0 4 3 8 6\nrow 0008\nrow 0008\nrow 0008\n"
                                                 "row 0008\nrow 0008\nrow 0008\n")),
              1);
    Paint();
    ASSERT_TRUE(m_view->IsAttached()) << m_view->GetErrorText();
    EXPECT_EQ(m_view->VisibleImageLayersDialog(), 0);
}

TEST_F(LayerDialogsTest, TheImageLayerDialogShowsAndHidesLayers)
{
    OpenImageLayers({"walls", "doors", "notes"});
    ListState afterClear;
    ListState afterSet;
    // Toggles item 1, clears all, sets all, then toggles item 2. The net result is layers 1 and 2
    // shown and layer 3 hidden.
    ScriptListDialog({StandInSelect(CLayerListDialog::kList, 1), StandInClick(CLayerListDialog::kClearAll),
                      StandInCall([&](HWND dialog) { afterClear = ReadList(dialog); }),
                      StandInClick(CLayerListDialog::kSetAll),
                      StandInCall([&](HWND dialog) { afterSet = ReadList(dialog); }),
                      StandInSelect(CLayerListDialog::kList, 2), StandInCloseBox()});
    EXPECT_EQ(m_view->VisibleImageLayersDialog(), 1);
    EXPECT_THAT(afterClear.selected, ElementsAre(false, false, false));
    EXPECT_THAT(afterSet.selected, ElementsAre(true, true, true));
    EXPECT_TRUE(afterSet.setAllEnabled);
    EXPECT_EQ(ImageLayerShown(1), 1);
    EXPECT_EQ(ImageLayerShown(2), 1);
    EXPECT_EQ(ImageLayerShown(3), 0) << "the last selection";
    // The last three entries match layers 1 to 3 above.
    EXPECT_THAT(m_view->LayerListVisibility(CKernView::kImageLayers), ElementsAre(1, 1, 1, 0));
}

TEST_F(LayerDialogsTest, ClearAllHidesEveryMarkupLayerButTheActiveEditableOne)
{
    // editableFirst sets the attach order. activeItem is the list row of the editable L1: row 1
    // when the editable file is attached first, after its L0, and row 3 when it is attached after
    // the two review layers.
    struct Case
    {
        const char* what;
        bool editableFirst;
        int activeItem;
    } cases[] = {
        {"review attached after the editable", true, 1},
        {"editable attached last", false, 3},
    };
    for (const Case& c : cases)
    {
        OpenPage();
        if (c.editableFirst)
        {
            AttachMarkup("edit.mrk", {{"L0", kAuthor}, {"L1", kAuthor}}, true);
            AttachMarkup("review.mrk", {{"walls", "bob"}, {"doors", "bob"}}, false);
        }
        else
        {
            AttachMarkup("review.mrk", {{"walls", "bob"}, {"doors", "bob"}}, false);
            AttachMarkup("edit.mrk", {{"L0", kAuthor}, {"L1", kAuthor}}, true);
        }
        // The markup index of the editable file in attach order, as LayerShown takes it.
        const int editable = c.editableFirst ? 0 : 1;
        // Makes L1 the active layer, the one Clear All must leave shown.
        ASSERT_TRUE(m_view->MakeLayerActive(1));
        ListState before;
        ListState after;
        ScriptListDialog({StandInCall([&](HWND dialog) { before = ReadList(dialog); }),
                          StandInClick(CLayerListDialog::kClearAll),
                          StandInCall([&](HWND dialog) { after = ReadList(dialog); }), StandInClick(IDOK)});
        m_view->VisibleMarkupLayersDialog();
        EXPECT_EQ(before.title, "Visible Markup Layers") << c.what;
        EXPECT_EQ(before.items.size(), 4u) << c.what;
        EXPECT_TRUE(before.setAllEnabled) << c.what;
        std::vector<bool> expected(4, false);
        expected[static_cast<size_t>(c.activeItem)] = true;
        EXPECT_EQ(after.selected, expected) << c.what;
        // An item shows the author, a comma and the layer name.
        EXPECT_EQ(after.items[static_cast<size_t>(c.activeItem)], "ann, L1") << c.what;
        EXPECT_TRUE(LayerShown(editable, 1)) << c.what;
        EXPECT_FALSE(LayerShown(editable, 0)) << c.what;
        EXPECT_FALSE(LayerShown(1 - editable, 0)) << c.what;
        EXPECT_FALSE(LayerShown(1 - editable, 1)) << c.what;
        // Closes the view and both markups so the next case starts again from OpenPage.
        CloseView();
        manager.GetMarkupSet().Close("edit.mrk");
        manager.GetMarkupSet().Close("review.mrk");
    }
}

TEST_F(LayerDialogsTest, TheActiveEditableLayerCannotBeHidden)
{
    OpenPage();
    AttachMarkup("edit.mrk", {{"L0", kAuthor}}, true);
    AttachMarkup("review.mrk", {{"walls", "bob"}}, false);
    HWND dialogWindow = nullptr;
    ListState after;
    // Row 0 is the active editable L0, so toggling it is refused with a message box owned by the
    // dialog. Toggling row 1 hides the review layer.
    ScriptListDialog({StandInCall([&](HWND dialog) { dialogWindow = dialog; }),
                      StandInSelect(CLayerListDialog::kList, 0), StandInSelect(CLayerListDialog::kList, 1),
                      StandInCall([&](HWND dialog) { after = ReadList(dialog); }), StandInClick(IDOK)});
    // Clears the records so only boxes raised by this dialog are counted.
    StandInClearRecords();
    // Opens the dialog through the menu command, not by a direct call.
    SendMessageA(m_view->m_hWnd, WM_COMMAND, ID_VISIBLE_MARKUP_LAYERS, 0);
    ASSERT_EQ(StandInMessageBoxes().size(), 1u);
    const StandInMessageBoxRecord& box = StandInMessageBoxes()[0];
    EXPECT_EQ(box.text, "You can't set the active layer to invisible.");
    EXPECT_EQ(box.caption, "KeplanX Control");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(box.owner, dialogWindow);
    EXPECT_THAT(after.selected, ElementsAre(true, false));
    EXPECT_TRUE(LayerShown(0, 0));
    EXPECT_FALSE(LayerShown(1, 0));
    // The last two entries match L0 shown and the review layer hidden.
    EXPECT_THAT(m_view->LayerListVisibility(CKernView::kMarkupLayers), ElementsAre(1, 1, 0));
}

TEST_F(LayerDialogsTest, NoLayerDialogOpensOverAnOpenMarkupLayerDialog)
{
    OpenPage();
    AttachMarkup("edit.mrk", {{"L0", kAuthor}}, true);
    bool knownWhileOpen = false;
    ScriptListDialog({StandInCall(
                          [&](HWND)
                          {
                              // Runs while the dialog is open. The view holds the dialog, and
                              // neither further call may open another one: the log check below
                              // shows the editable layers dialog never started.
                              knownWhileOpen = m_view->GetLayerDialog(CKernView::kMarkupLayers) != nullptr;
                              m_view->VisibleMarkupLayersDialog();
                              m_view->EditMarkupLayersDialog();
                          }),
                      StandInClick(IDOK)});
    // Shows the scripted dialog, inside which the nested calls run.
    m_view->VisibleMarkupLayersDialog();
    EXPECT_TRUE(knownWhileOpen);
    EXPECT_EQ(m_view->GetLayerDialog(CKernView::kMarkupLayers), nullptr);
    EXPECT_TRUE(Matching(log, "EditableLayersDialog").empty());
    // Once no layer dialog is open, the editable layers dialog starts and the log records it once.
    m_view->EditMarkupLayersDialog();
    EXPECT_THAT(Matching(log, "EditableLayersDialog"), ElementsAre("EditableLayersDialog"));
    // Without an editable file there is nothing to edit.
    manager.editableFile = false;
    m_view->EditMarkupLayersDialog();
    EXPECT_EQ(Matching(log, "EditableLayersDialog").size(), 1u);
}

TEST_F(LayerDialogsTest, TheLayerNameDialogShowsTheNamesWithoutCancelAndEscCancels)
{
    OpenPage();
    struct Case
    {
        const char* what;
        StandInStep cancel;
    } cases[] = {
        {"Esc", StandInEscape()},
        {"the close box", StandInCloseBox()},
    };
    for (const Case& c : cases)
    {
        // Each string carries a non-ASCII byte, which checks that the dialog shows and keeps them
        // byte for byte.
        std::string layer = "Ebene \xE9";
        std::string author = "Ren\xE9";
        std::string shownLayer;
        std::string shownAuthor;
        bool cancelVisible = true;
        ScriptNameDialog({StandInCall(
                              [&](HWND dialog)
                              {
                                  char text[256];
                                  GetDlgItemTextA(dialog, CLayerNameDialog::kLayerName, text, sizeof text);
                                  shownLayer = text;
                                  GetDlgItemTextA(dialog, CLayerNameDialog::kAuthor, text, sizeof text);
                                  shownAuthor = text;
                                  cancelVisible = IsWindowVisible(GetDlgItem(dialog, IDCANCEL)) != FALSE;
                              }),
                          StandInType(CLayerNameDialog::kLayerName, "other"), c.cancel});
        // Cancelling returns false and leaves layer and author as passed, though other text was
        // typed.
        EXPECT_FALSE(m_view->LayerNameDialog(layer, author, 1)) << c.what;
        EXPECT_EQ(shownLayer, "Ebene \xE9") << c.what;
        EXPECT_EQ(shownAuthor, "Ren\xE9") << c.what;
        // Cancel is hidden, so only Esc or the close box can cancel.
        EXPECT_FALSE(cancelVisible) << c.what;
        EXPECT_EQ(layer, "Ebene \xE9") << c.what;
        EXPECT_EQ(author, "Ren\xE9") << c.what;
    }
}

TEST_F(LayerDialogsTest, AnEmptyLayerNameKeepsTheLayerNameDialogOpen)
{
    OpenPage();
    std::string layer;
    std::string author = kAuthor;
    std::string proposed;
    HWND dialogWindow = nullptr;
    // The first OK with an empty name raises a warning owned by the dialog and keeps it open. The
    // second OK, with a name, ends it with true.
    ScriptNameDialog({StandInCall(
                          [&](HWND dialog)
                          {
                              dialogWindow = dialog;
                              char text[64];
                              GetDlgItemTextA(dialog, CLayerNameDialog::kLayerName, text, sizeof text);
                              proposed = text;
                          }),
                      StandInType(CLayerNameDialog::kLayerName, ""), StandInClick(IDOK),
                      StandInType(CLayerNameDialog::kLayerName, "Zo\xEB"), StandInClick(IDOK)});
    StandInClearRecords();
    EXPECT_TRUE(m_view->LayerNameDialog(layer, author, 1));
    // An empty layer argument makes the dialog propose this name.
    EXPECT_EQ(proposed, "Untitled");
    ASSERT_EQ(StandInMessageBoxes().size(), 1u);
    EXPECT_EQ(StandInMessageBoxes()[0].text, "No layer name was specified.");
    EXPECT_EQ(StandInMessageBoxes()[0].type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(StandInMessageBoxes()[0].owner, dialogWindow);
    EXPECT_EQ(layer, "Zo\xEB");
    EXPECT_EQ(author, kAuthor);

    // No author: the view tells so.
    author.clear();
    ScriptNameDialog({StandInClick(IDOK)});
    StandInClearRecords();
    EXPECT_FALSE(m_view->LayerNameDialog(layer, author, 1));
    ASSERT_EQ(StandInMessageBoxes().size(), 1u);
    EXPECT_EQ(StandInMessageBoxes()[0].text, "No layer name was specified.");
    // This box is owned by the view window, not a dialog. Together with the owner check above,
    // this tells the two paths apart.
    EXPECT_EQ(StandInMessageBoxes()[0].owner, m_view->m_hWnd);
}

TEST_F(LayerDialogsTest, AViewDestroyedWhileALayerDialogIsOpenEndsIt)
{
    struct Case
    {
        const char* what;
        LPCSTR dialog;
        // Opens one kind of layer dialog. Each case's script has a single step that closes the
        // view while that dialog is open.
        std::function<void(CKernView&)> run;
    } cases[] = {
        {"the markup layers command", MAKEINTRESOURCEA(CLayerListDialog::IDD),
         [](CKernView& view) { SendMessageA(view.m_hWnd, WM_COMMAND, ID_VISIBLE_MARKUP_LAYERS, 0); }},
        {"the image layers dialog", MAKEINTRESOURCEA(CLayerListDialog::IDD),
         [](CKernView& view) { EXPECT_EQ(view.VisibleImageLayersDialog(), 1); }},
        {"the layer name dialog", MAKEINTRESOURCEA(CLayerNameDialog::IDD),
         [](CKernView& view)
         {
             std::string layer = "L";
             std::string author = "ann";
             // The dialog ended by the closing view returns false and leaves the layer name
             // unchanged.
             EXPECT_FALSE(view.LayerNameDialog(layer, author, 0));
             EXPECT_EQ(layer, "L");
         }},
    };
    for (const Case& c : cases)
    {
        OpenImageLayers({"walls", "doors"});
        // Sets the view's author to match the editable markup, so each of the three dialogs has
        // something to show.
        m_view->SetAuthor(kAuthor);
        AttachMarkup("edit.mrk", {{"L0", kAuthor}, {"L1", kAuthor}}, true);
        // As a control reset from a timer or an event sink does.
        StandInScriptDialog(StandInCurrentModule(), c.dialog, {StandInCall([&](HWND) { CloseView(); })});
        c.run(*m_view);
        // CloseView clears m_view. Each pass opens a new view, so the cases do not share one.
        EXPECT_EQ(m_view, nullptr) << c.what;
        manager.GetMarkupSet().Close("edit.mrk");
    }
}

} // namespace
