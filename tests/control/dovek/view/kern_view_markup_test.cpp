// The viewer window's markup side: its tools by command, the markup drawn
// over the page (also in black only), the two host hooks, the properties
// and font dialogs, the default font and the control's custom commands.

#include "kern_view_testing.h"

#include <draw_tool.h>
#include <entity_container.h>
#include <entity_note.h>
#include <markup_arc_tools.h>
#include <markup_box_tools.h>
#include <markup_changemark.h>
#include <markup_line.h>
#include <markup_polyline_tools.h>
#include <markup_select_tool.h>
#include <markup_text_tools.h>
#include <view_tools.h>

#include <commdlg.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <optional>
#include <set>
#include <typeinfo>

namespace
{

using namespace kernviewtest;
using testing::ElementsAre;

// Fixture whose helpers assume OpenPage ran first: Controller dereferences the view's markup
// controller without a check, and OpenPage is where that pointer is asserted to be non-null.
class KernViewMarkupTest : public KernViewTest
{
protected:
    void OpenPage()
    {
        ASSERT_NO_FATAL_FAILURE(ShowDocument("page.ktd", kVectorPage));
        ASSERT_NE(m_view->GetMarkupController(), nullptr);
    }
    // The returned reference is to the controller the view owns, so it is stale once the view is
    // closed or reopened; each test call site fetches it afresh.
    CMarkupController& Controller() const { return *m_view->GetMarkupController(); }
};

// Commands without a tool of their own (polyline, crossout and 0) fall back to the zoom window
// tool, but GetCurrentToolCommand still reports the command as it was given.
TEST_F(KernViewMarkupTest, EachCommandSelectsItsToolAndAnyOtherTheZoomWindow)
{
    OpenPage();
    struct Case
    {
        int command;
        // A reference works here because typeid yields objects of static lifetime.
        const std::type_info& tool;
    } cases[] = {
        {ID_SELECT_TOOL, typeid(CMarkupSelectTool)},
        {ID_ELLIPSE_TOOL, typeid(CMarkupEllipseTool)},
        {ID_RECTANGLE_TOOL, typeid(CMarkupRectangleTool)},
        {ID_LINE_TOOL, typeid(CMarkupLineTool)},
        {ID_ARC_TOOL, typeid(CMarkupArcTool)},
        {ID_CHANGEMARK_TOOL, typeid(CMarkupChangemarkTool)},
        {ID_CLOUD_TOOL, typeid(CMarkupCloudTool)},
        {ID_TEXT_TOOL, typeid(CMarkupTextTool)},
        {ID_PAN_TOOL, typeid(CPanTool)},
        {ID_ZOOM_WINDOW_TOOL, typeid(CZoomWindowTool)},
        {ID_POLYLINE_TOOL, typeid(CZoomWindowTool)},
        {ID_CROSSOUT_TOOL, typeid(CZoomWindowTool)},
        {0, typeid(CZoomWindowTool)},
    };
    for (const Case& c : cases)
    {
        SendMessageA(m_view->m_hWnd, WM_COMMAND, static_cast<WPARAM>(c.command), 0);
        // The zero case also calls SelectTool directly, so its expectation holds for SelectTool(0)
        // whatever the WM_COMMAND of 0 did.
        if (c.command == 0)
            m_view->SelectTool(0);
        CMouseTool* current = Controller().CurrentTool();
        ASSERT_NE(current, nullptr) << c.command;
        // typeid on the dereferenced polymorphic pointer gives the dynamic type, so a subclass of
        // the expected tool would not match.
        EXPECT_EQ(typeid(*current), c.tool) << c.command;
        EXPECT_EQ(m_view->GetCurrentToolCommand(), c.command);
    }
    // The line tool's lines: arrowhead type 0, size 1, at one end.
    auto* tool = dynamic_cast<CMarkupLineTool*>(m_view->GetToolForCommand(ID_LINE_TOOL));
    ASSERT_NE(tool, nullptr);
    // CreateEntity hands back ownership; the rectangle's two corners serve as the line's two ends.
    const std::unique_ptr<CVectorEntity> entity =
        tool->CreateEntity(CDRect(CDPoint(0.1, 0.1), CDPoint(0.2, 0.2)));
    const auto* line = dynamic_cast<const CMarkupLine*>(entity.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->ArrowType(), 0);
    EXPECT_EQ(line->ArrowSize(), 1);
    EXPECT_EQ(line->ArrowEnds(), 1);
}

// Before the first paint there is no markup controller, so a chosen tool is only remembered as a
// command; the paint then creates the controller, which installs its own default and resets the
// command to 0.
TEST_F(KernViewMarkupTest, AToolChosenBeforeTheFirstPaintChangesNoRouting)
{
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    m_view->SelectTool(ID_LINE_TOOL);
    EXPECT_FALSE(m_view->IsToolSelected());
    EXPECT_EQ(m_view->GetMarkupController(), nullptr);
    EXPECT_EQ(m_view->GetCurrentToolCommand(), ID_LINE_TOOL);
    Paint();
    // The control's default tool, selected by the markup side, is the first.
    EXPECT_TRUE(m_view->IsToolSelected());
    EXPECT_EQ(m_view->GetCurrentToolCommand(), 0);
}

TEST_F(KernViewMarkupTest, TheMarkupSideStartsWithTheDefaultProperties)
{
    // Set before opening, because the face is read when the controller is created at the first
    // paint.
    control.ambientFont = "Times New Roman";
    OpenPage();
    const CVectEntityProp& p = Controller().CurrentProperties();
    EXPECT_EQ(p.Color(), 12);
    EXPECT_EQ(p.FillColor(), 12);
    EXPECT_EQ(p.Layer(), 0);
    EXPECT_EQ(p.LineWidth(), 0.0);
    EXPECT_EQ(p.LineStyle(), 1);
    EXPECT_DOUBLE_EQ(p.TextHeight(), 0.03);
    EXPECT_TRUE(p.IsFilled());
    EXPECT_FALSE(p.IsHide() || p.IsHighlight() || p.IsBold() || p.IsItalic());
    // The author is kept to at most 31 characters: a 40-character author keeps its first 31, a
    // shorter one is kept whole.
    EXPECT_EQ(std::string(p.Author()), m_view->GetAuthor().substr(0, 31));
    EXPECT_STREQ(p.FontFace(), "Times New Roman");
    // The time stamp is taken at opening, so it only has to lie within 5 seconds of now.
    EXPECT_NEAR(p.Time(), static_cast<double>(std::time(nullptr)), 5);
}

TEST_F(KernViewMarkupTest, AnAuthorSetLaterDrawsTheMarkupFromThenOn)
{
    OpenPage();
    const CVectEntityProp before = Controller().CurrentProperties();
    const std::string longName(40, 'x');
    // One author holds a byte above 127 and one is 40 characters long, which must come back cut to
    // 31; the other properties must not move.
    for (const std::string& author : {std::string("Zo\xEB"), longName})
    {
        m_view->SetAuthor(author.c_str());
        const CVectEntityProp& p = Controller().CurrentProperties();
        EXPECT_EQ(std::string(p.Author()), author.substr(0, 31));
        EXPECT_EQ(p.Color(), before.Color());
        EXPECT_EQ(p.LineWidth(), before.LineWidth());
        EXPECT_STREQ(p.FontFace(), before.FontFace());
    }
}

TEST_F(KernViewMarkupTest, TheDefaultFontIsAnInstalledOne)
{
    // No ambient font means no name is supplied; an installed face is passed through; an unknown
    // or empty face is replaced by Arial.
    struct Case
    {
        std::optional<std::string> ambient;
        bool supplied;
        const char* face;
    } cases[] = {
        {std::nullopt, false, "Arial"},
        {"Times New Roman", true, "Times New Roman"},
        {"No Such Face At All", true, "Arial"},
        {"", true, "Arial"},
    };
    OpenPage();
    for (const Case& c : cases)
    {
        control.ambientFont = c.ambient;
        std::string name;
        // The name is compared only when supplied, since otherwise its content is not part of the
        // contract.
        EXPECT_EQ(m_view->GetDefaultFontName(name), c.supplied);
        if (c.supplied)
        {
            EXPECT_EQ(name, c.face);
        }
    }
    // Reopening with an unknown ambient face shows the controller's initial properties go through
    // the same Arial fallback.
    control.ambientFont = "No Such Face At All";
    ASSERT_EQ(OpenView(WriteDocument("page.ktd", kVectorPage)), 1);
    Paint();
    EXPECT_STREQ(Controller().CurrentProperties().FontFace(), "Arial");
}

TEST_F(KernViewMarkupTest, MarkupDrawsOverThePageAndHighlightsInBlackWhenMonochrome)
{
    OpenPage();
    CMarkupDocument* document =
        AddMarkupRectangle(CDRect(CDPoint(0.1, 0.1), CDPoint(0.4, 0.4)), CVColor(0, 0, 255), true);
    CVectEntityProp highlight;
    // Properties hold colour indices of the document, not RGB values, so the yellow is looked up
    // first.
    highlight.SetColor(document->ColorIndex(CVColor(255, 255, 0)));
    highlight.SetFillColor(document->ColorIndex(CVColor(255, 255, 0)));
    highlight.SetHighlight(true);
    CMarkupPage& page = *document->GetPage(0);
    page.AddEntity(
        std::make_unique<CMarkupRectangle>(CDRect(CDPoint(0.6, 0.6), CDPoint(0.9, 0.9)), highlight, &page),
        false, false);
    m_view->Refresh();
    Paint();
    EXPECT_EQ(Pixel(60, 200), RGB(0, 0, 255)) << "the rectangle";
    EXPECT_EQ(Pixel(240, 60), RGB(255, 255, 0)) << "the highlight";

    m_view->SetMonochromeMarkup(true);
    m_view->Refresh();
    Paint();
    // Both the controller flag and the canvas it draws on must switch; the paper pixel checks that
    // only the markup changes colour.
    EXPECT_EQ(Controller().m_monochrome, 1);
    EXPECT_TRUE(Controller().CurrentCanvas().IsMonochrome());
    EXPECT_EQ(Pixel(240, 60), RGB(0, 0, 0)) << "a highlight in black";
    EXPECT_EQ(Pixel(160, 60), RGB(255, 255, 255)) << "the page keeps its paper";
}

TEST_F(KernViewMarkupTest, TheEditNoteHookHandsItsFlagsToTheDialog)
{
    OpenPage();
    CMarkupDocument* document =
        AddMarkupRectangle(CDRect(CDPoint(0.1, 0.1), CDPoint(0.2, 0.2)), CVColor(255, 0, 0), false);
    CMarkupPage& page = *document->GetPage(0);
    CVectEntityProp prop;
    CVectorEntity* mark = page.AddEntity(
        std::make_unique<CMarkupChangemark>(CDRect(CDPoint(0.6, 0.6), CDPoint(0.7, 0.7)), prop, &page), false,
        false);
    // The note remembers the extents view in orientation 2.
    CEntityNote note;
    m_view->SetOrientation(2);
    m_view->ZoomExtents();
    m_view->GetViewState(note, 0);
    mark->AttachNote(note);
    m_view->SetOrientation(0);

    ASSERT_NE(g_editNoteHook, nullptr);
    // Flags seen by the dialog are 18 when new, plus 4 when not editable, plus 8 with a view or 1
    // without: e.g. new, editable, no view gives 18 + 1 = 19. A cancel returns false only for an
    // editable note; the saved view is applied only for an existing note with apply set and OK.
    struct Case
    {
        bool isNew, editable, hasView, apply;
        INT_PTR answer;
        int flags;
        bool result;
        int orientation;
    } cases[] = {
        {true, true, false, false, IDOK, 18 + 1, true, 0},
        {false, false, false, false, IDCANCEL, 4 + 1, true, 0},
        {false, true, false, false, IDCANCEL, 1, false, 0},
        {false, true, true, false, IDOK, 8, true, 0},
        {true, true, true, true, IDOK, 18 + 8, true, 0},
        {false, true, true, true, IDOK, 8, true, 2},
    };
    for (const Case& c : cases)
    {
        // Reset each time so a view applied by one case cannot carry into the next.
        m_view->SetOrientation(0);
        dialogs.noteResult = c.answer;
        dialogs.notes.clear();
        EXPECT_EQ(g_editNoteHook(mark, c.isNew, c.editable, c.hasView, c.apply), c.result);
        ASSERT_EQ(dialogs.notes.size(), 1u);
        EXPECT_EQ(dialogs.notes[0].flags, c.flags);
        EXPECT_EQ(dialogs.notes[0].entity, mark);
        EXPECT_EQ(dialogs.notes[0].view, m_view.get());
        EXPECT_EQ(m_view->GetOrient(), c.orientation) << "the saved view applied";
    }
    // The hooks the view does not answer stay empty.
    EXPECT_EQ(g_hoverHook, nullptr);
    EXPECT_EQ(g_noteListHook, nullptr);
    EXPECT_EQ(g_toolFinishedHook, nullptr);
    EXPECT_EQ(g_selectionChangedHook, nullptr);
}

// The paper extents come back from the origin, scaled by the viewport's document resolution, and
// the orientation loop checks that turning the view never swaps width and height.
TEST_F(KernViewMarkupTest, ThePageExtentsHookGivesThePaperInClipUnits)
{
    OpenPage();
    ASSERT_NE(g_pageExtentsHook, nullptr);
    CDRect extents;
    // A first argument of 3 and one of 0 are both answered with the same paper extents.
    EXPECT_TRUE(g_pageExtentsHook(3, extents, 0));
    const double resolution = vui_get_resolutionDoc(m_view->GetViewport()->GetHandle());
    EXPECT_DOUBLE_EQ(extents.MinX(), 0.0);
    EXPECT_DOUBLE_EQ(extents.MinY(), 0.0);
    EXPECT_DOUBLE_EQ(extents.MaxX(), 4.0 * resolution);
    EXPECT_DOUBLE_EQ(extents.MaxY(), 3.0 * resolution);
    // The page's own extents, however the view turns it.
    for (int orientation : {1, 2, 3})
    {
        m_view->SetOrientation(orientation);
        CDRect turned;
        EXPECT_TRUE(g_pageExtentsHook(0, turned, 0));
        EXPECT_DOUBLE_EQ(turned.MinX(), 0.0) << orientation;
        EXPECT_DOUBLE_EQ(turned.MinY(), 0.0) << orientation;
        EXPECT_DOUBLE_EQ(turned.MaxX(), 4.0 * resolution) << orientation;
        EXPECT_DOUBLE_EQ(turned.MaxY(), 3.0 * resolution) << orientation;
    }
    CloseView();
    // With no view open the hook answers false and leaves the rectangle alone.
    EXPECT_FALSE(g_pageExtentsHook(0, extents, 0)) << "no active view";
}

TEST_F(KernViewMarkupTest, TheFontDialogOpensAtTheTextHeightInPoints)
{
    OpenPage();
    // A height of 0.03 opens at 28 points, so 0.06 gives 56; the 0.1 and 0.001 cases show the
    // shown size held between 5 and 72 points.
    struct Case
    {
        double height;
        int points;
    } cases[] = {{0.06, 56}, {0.1, 72}, {0.001, 5}, {0.03, 28}};
    for (const Case& c : cases)
    {
        CVectEntityProp properties = Controller().CurrentProperties();
        properties.SetTextHeight(c.height);
        Controller().SetProperties(properties);
        int shown = -1;
        // The script reads the size box of the standard font dialog, then cancels, so nothing may
        // be applied.
        StandInScriptCommonDialog(
            StandInCommonDialog::Font,
            {StandInCall([&](HWND dialog) { shown = GetDlgItemInt(dialog, cmb3, nullptr, FALSE); }),
             StandInCancel()});
        // This call passes the window as lParam where the others pass 0; the result must not
        // depend on it.
        SendMessageA(m_view->m_hWnd, WM_COMMAND, ID_FONT_SETTINGS, reinterpret_cast<LPARAM>(m_view->m_hWnd));
        EXPECT_EQ(shown, c.points) << c.height;
        EXPECT_DOUBLE_EQ(Controller().CurrentProperties().TextHeight(), c.height)
            << "a cancel changes nothing";
    }
    // A cancel is not a failure, so no message box may appear.
    EXPECT_TRUE(StandInMessageBoxes().empty());
}

TEST_F(KernViewMarkupTest, AFontChoiceAppliesItsFourPropertiesAndNoOthers)
{
    OpenPage();
    // Properties go to the editable markup.
    AddMarkupRectangle(CDRect(CDPoint(0.1, 0.1), CDPoint(0.2, 0.2)), CVColor(255, 0, 0), false);
    CVectEntityProp before = Controller().CurrentProperties();
    before.SetColor(3);
    before.SetLineWidth(0.02);
    Controller().SetProperties(before);
    StandInScriptCommonDialog(StandInCommonDialog::Font, {StandInFontChoice("Arial", 12, true, true)});
    SendMessageA(m_view->m_hWnd, WM_COMMAND, ID_FONT_SETTINGS, 0);
    const CVectEntityProp& after = Controller().CurrentProperties();
    // A 12-point choice maps back on the same scale of 28 points to 0.03: 12 / 28 x 0.03, about
    // 0.0129.
    EXPECT_DOUBLE_EQ(after.TextHeight(), 12 / 28.0 * 0.03);
    EXPECT_TRUE(after.IsBold());
    EXPECT_TRUE(after.IsItalic());
    EXPECT_STREQ(after.FontFace(), "Arial");
    EXPECT_EQ(after.Color(), 3);
    EXPECT_EQ(after.LineWidth(), 0.02);
}

TEST_F(KernViewMarkupTest, AFailedFontDialogSaysSo)
{
    OpenPage();
    StandInScriptCommonDialog(StandInCommonDialog::Font, {StandInFail(CFERR_NOFONTS)});
    SendMessageA(m_view->m_hWnd, WM_COMMAND, ID_FONT_SETTINGS, 0);
    ASSERT_EQ(StandInMessageBoxes().size(), 1u);
    EXPECT_EQ(StandInMessageBoxes()[0].text, "Selected name invalid.\n Operation canceled.");
    EXPECT_EQ(StandInMessageBoxes()[0].caption, "KeplanX Control");
    // Masking with 0xF keeps only the button bits of the box type, so icon flags do not affect the
    // check.
    EXPECT_EQ(StandInMessageBoxes()[0].type & 0xF, static_cast<UINT>(MB_OK));
}

TEST_F(KernViewMarkupTest, ALongFaceNameReachesTheDialogCutAndTerminated)
{
    OpenPage();
    CVectEntityProp properties = Controller().CurrentProperties();
    properties.SetFontFace(std::string(40, 'F').c_str());
    Controller().SetProperties(properties);
    std::string shown;
    StandInScriptCommonDialog(StandInCommonDialog::Font, {StandInCall(
                                                              [&](HWND dialog)
                                                              {
                                                                  char text[64] = {};
                                                                  // The 64-byte buffer is larger than the cut, so the
                                                                  // 31 characters come from the view and not from this
                                                                  // read.
                                                                  GetDlgItemTextA(dialog, cmb1, text,
                                                                                  sizeof text);
                                                                  shown = text;
                                                              }),
                                                          StandInCancel()});
    SendMessageA(m_view->m_hWnd, WM_COMMAND, ID_FONT_SETTINGS, 0);
    EXPECT_EQ(shown, std::string(31, 'F'));
}

TEST_F(KernViewMarkupTest, TheDialogCommandsReachTheDialogs)
{
    OpenPage();
    SendMessageA(m_view->m_hWnd, WM_COMMAND, ID_MARKUP_PROPERTIES, 0);
    // The properties command hands the dialog the view's own controller.
    EXPECT_EQ(dialogs.propertiesController, &Controller());
    // The recording handler shows that each layer command cancels the current mouse handler before
    // its dialog, hence two cancel entries.
    m_view->assignMouseHandler(std::make_unique<CRecordingMouseHandler>(log, "handler"));
    log.clear();
    // The view runs the layer list dialog itself; the editable layers
    // dialog is the control's, for an editable markup.
    manager.editableFile = true;
    // The visible-layers dialog is resource 103 of this module, scripted to OK; an empty script
    // report means the script was consumed as planned.
    StandInScriptDialog(StandInCurrentModule(), MAKEINTRESOURCEA(103), {StandInClick(IDOK)});
    SendMessageA(m_view->m_hWnd, WM_COMMAND, ID_VISIBLE_MARKUP_LAYERS, 0);
    SendMessageA(m_view->m_hWnd, WM_COMMAND, ID_EDIT_MARKUP_LAYERS, 0);
    EXPECT_THAT(log, ElementsAre("handler cancelled", "handler cancelled", "EditableLayersDialog"));
    EXPECT_TRUE(StandInScriptReport().empty());
}

TEST_F(KernViewMarkupTest, ACustomCommandIsTheControlsWhenItKnowsTheId)
{
    OpenPage();
    control.customItems = {40001};
    const HWND hwnd = m_view->m_hWnd;
    LRESULT result = 0;
    // Only ids the control lists as custom are claimed and forwarded; 40002 is neither claimed nor
    // logged.
    EXPECT_TRUE(m_view->ProcessWindowMessage(hwnd, WM_COMMAND, 40001, 0, result));
    EXPECT_FALSE(m_view->ProcessWindowMessage(hwnd, WM_COMMAND, 40002, 0, result));
    EXPECT_THAT(Matching(log, "CustomMenuCommand"), ElementsAre("CustomMenuCommand 40001"));
}

TEST_F(KernViewMarkupTest, UndoIsTheControllers)
{
    OpenPage();
    CMarkupDocument* document =
        AddMarkupRectangle(CDRect(CDPoint(0.1, 0.1), CDPoint(0.2, 0.2)), CVColor(255, 0, 0), false);
    CMarkupPage& page = *document->GetPage(0);
    CVectEntityProp prop;
    // The first flag set is what gives the controller the undo step that the single undo then
    // removes.
    page.AddEntity(
        std::make_unique<CMarkupRectangle>(CDRect(CDPoint(0.5, 0.5), CDPoint(0.6, 0.6)), prop, &page), true,
        false);
    ASSERT_TRUE(Controller().CanUndo());
    SendMessageA(m_view->m_hWnd, WM_COMMAND, ID_MARKUP_UNDO, 0);
    EXPECT_FALSE(Controller().CanUndo());
}

TEST_F(KernViewMarkupTest, TheMarkupFollowsTheViewAcrossZooms)
{
    OpenPage();
    m_view->ZoomIn();
    Paint();
    CCanvas& canvas = Controller().CurrentCanvas();
    // The page point at the window's centre is the view's centre.
    const COrientedRect view = m_view->GetCurrentView();
    // After a zoom the canvas must map the view's centre to the window's centre within a pixel,
    // showing the markup transform follows the view.
    const CLPoint centre = canvas.WorldToDevice(view.Centre());
    EXPECT_NEAR(centre.X(), kWidth / 2, 1);
    EXPECT_NEAR(centre.Y(), kHeight / 2, 1);
}

} // namespace
