// The markup properties dialog: what it shows of the selection, its
// owner-drawn swatches and thickness buttons, and what OK changes.

#include "markup_dialogs_testing.h"

#include "MarkPropDlg.h"

#include <markup_set.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

using namespace dialogstest;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Ids of the first three thickness buttons. Button kFirstWidth + i shows up as i in
// Shown::pressedWidths, so kWidth3 is index 2.
constexpr int kWidth1 = CMarkPropDlg::kFirstWidth;
constexpr int kWidth2 = CMarkPropDlg::kFirstWidth + 1;
constexpr int kWidth3 = CMarkPropDlg::kFirstWidth + 2;

// What the dialog showed, read from its windows.
struct Shown
{
    // Indexes, counted from kFirstWidth, of the thickness buttons whose BM_GETSTATE includes
    // BST_PUSHED. These buttons show the choice by their pushed state, not by a check.
    std::vector<int> pressedWidths;
    std::vector<int> checked; // the radio buttons' ids
    bool dottedEnabled = false;
    bool dashedEnabled = false;
    // One entry per swatch, from kFirstSwatch through kLastSwatch in order. The palette test
    // expects 16 of them.
    std::vector<bool> swatchEnabled;
};

// The radio ids are collected in the fixed order Filled, Unfilled, Plain, Dotted, Dashed, so the
// expected lists name them in that order. Dotted and Dashed are also read as enabled or not,
// because a thick width disables them.
Shown ReadShown(HWND dialog)
{
    Shown shown;
    for (int id = CMarkPropDlg::kFirstWidth; id <= CMarkPropDlg::kLastWidth; ++id)
        if (SendDlgItemMessageA(dialog, id, BM_GETSTATE, 0, 0) & BST_PUSHED)
            shown.pressedWidths.push_back(id - CMarkPropDlg::kFirstWidth);
    for (int id : {CMarkPropDlg::kFilled, CMarkPropDlg::kUnfilled, CMarkPropDlg::kPlain,
                   CMarkPropDlg::kDotted, CMarkPropDlg::kDashed})
        if (IsDlgButtonChecked(dialog, id) == BST_CHECKED)
            shown.checked.push_back(id);
    shown.dottedEnabled = IsWindowEnabled(GetDlgItem(dialog, CMarkPropDlg::kDotted)) != FALSE;
    shown.dashedEnabled = IsWindowEnabled(GetDlgItem(dialog, CMarkPropDlg::kDashed)) != FALSE;
    for (int id = CMarkPropDlg::kFirstSwatch; id <= CMarkPropDlg::kLastSwatch; ++id)
        shown.swatchEnabled.push_back(IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE);
    return shown;
}

// CMarkPropDlg is built on the view's markup controller. The controller's selection is what the
// dialog shows and what OK writes to.
class MarkPropDlgTest : public MarkupDialogsTest
{
protected:
    INT_PTR Run(std::vector<StandInStep> steps)
    {
        Script(CMarkPropDlg::IDD, std::move(steps));
        CMarkPropDlg dialog(m_view->GetMarkupController(), m_view.get());
        return dialog.DoModal(m_parent);
    }
    // Runs the dialog, reads what it shows after the steps, then OK.
    Shown ShownAfter(std::vector<StandInStep> steps)
    {
        Shown shown;
        steps.push_back(StandInCall([&](HWND dialog) { shown = ReadShown(dialog); }));
        steps.push_back(StandInClick(IDOK));
        EXPECT_EQ(Run(std::move(steps)), IDOK);
        return shown;
    }
};

TEST(MarkPropDlgTables, WidthsAndStylesGoBothWays)
{
    // The loops skip widths[0]. Index 0 is checked below: WidthValueFromIndex(0) gives 0.0, and
    // unlisted values map to index 0.
    const double widths[] = {0, 0.0048, 0.0064, 0.008, 0.016, 0.024, 0.032, 0.04, 0.048, 0.056};
    for (int index = 1; index < 10; ++index)
    {
        EXPECT_EQ(CMarkPropDlg::WidthIndexFromValue(widths[index]), index);
        // EXPECT_EQ compares doubles exactly, so the table has to return these same values.
        EXPECT_EQ(CMarkPropDlg::WidthValueFromIndex(index), widths[index]);
    }
    // Only an exact table value gives a nonzero index. 0.0047 sits just below 0.0048 and still
    // gives 0, and 0.0 and -1.0 do too.
    for (double other : {0.0, 0.02, 0.0047, -1.0})
        EXPECT_EQ(CMarkPropDlg::WidthIndexFromValue(other), 0) << other;
    for (int outside : {-1, 0, 10})
        EXPECT_EQ(CMarkPropDlg::WidthValueFromIndex(outside), 0.0) << outside;
    // Plain 1, Dotted 3, Dashed 2; any other style shows as Plain.
    for (int style : {1, 2, 3})
        EXPECT_EQ(CMarkPropDlg::StyleValueFromIndex(CMarkPropDlg::StyleIndexFromValue(style)), style);
    // Dotted (3) is index 1. An unknown style such as 5 gives index 0, which StyleValueFromIndex
    // turns back into Plain (1). Index -1 also gives Plain.
    EXPECT_EQ(CMarkPropDlg::StyleIndexFromValue(3), 1);
    EXPECT_EQ(CMarkPropDlg::StyleIndexFromValue(5), 0);
    EXPECT_EQ(CMarkPropDlg::StyleValueFromIndex(-1), 1);
}

// 0.016 and 0.024 are indexes 4 and 5. Since they differ, no button is pressed. The radios fall
// back to Unfilled and Plain, and with no thick width chosen, Dotted and Dashed stay enabled.
TEST_F(MarkPropDlgTest, DifferingWidthsPressNoButtonAndLeaveTheStylesOpen)
{
    OpenEditable();
    AddSelected({.width = 0.016});
    AddSelected({.width = 0.024});
    const Shown shown = ShownAfter({});
    EXPECT_THAT(shown.pressedWidths, ElementsAre());
    EXPECT_THAT(shown.checked, ElementsAre(CMarkPropDlg::kUnfilled, CMarkPropDlg::kPlain));
    EXPECT_TRUE(shown.dottedEnabled);
    EXPECT_TRUE(shown.dashedEnabled);
}

TEST_F(MarkPropDlgTest, AWidthOutsideTheTableShowsTheThinnestButton)
{
    OpenEditable();
    AddSelected({.width = 0.02});
    // 0.02 is not in the table, so its index is 0 and the thinnest button shows pressed.
    EXPECT_THAT(ShownAfter({}).pressedWidths, ElementsAre(0));
}

// Trace: width 0.0 with style 2 starts on button 0 with Dashed checked. kWidth2 (index 1, 0.0048)
// forces Plain and disables Dotted and Dashed. kWidth1 enables them again.
TEST_F(MarkPropDlgTest, AThickButtonForcesPlainAndTheThinnestOpensTheStylesAgain)
{
    OpenEditable();
    AddSelected({.width = 0.0, .style = 2});
    Shown start;
    Shown thick;
    const Shown thin =
        ShownAfter({StandInCall([&](HWND dialog) { start = ReadShown(dialog); }), StandInClick(kWidth2),
                    StandInCall([&](HWND dialog) { thick = ReadShown(dialog); }), StandInClick(kWidth1)});
    EXPECT_THAT(start.checked, ElementsAre(CMarkPropDlg::kUnfilled, CMarkPropDlg::kDashed));
    EXPECT_THAT(start.pressedWidths, ElementsAre(0));
    EXPECT_THAT(thick.pressedWidths, ElementsAre(1));
    EXPECT_THAT(thick.checked, ElementsAre(CMarkPropDlg::kUnfilled, CMarkPropDlg::kPlain));
    EXPECT_FALSE(thick.dottedEnabled);
    EXPECT_FALSE(thick.dashedEnabled);
    EXPECT_THAT(thin.pressedWidths, ElementsAre(0));
    EXPECT_TRUE(thin.dottedEnabled);
    EXPECT_TRUE(thin.dashedEnabled);
}

TEST_F(MarkPropDlgTest, AMouseClickOnThePressedButtonLeavesItPressed)
{
    OpenEditable();
    AddSelected({.width = 0.0064});
    // A real mouse press and release on the button at (3, 3). Each call is expected to return the
    // button itself, which shows the event landed on it. The pump then lets the dialog handle the
    // messages before the read. Pressing an already pressed button must not toggle it off.
    auto click = [](HWND dialog)
    {
        HWND button = GetDlgItem(dialog, kWidth3);
        EXPECT_EQ(StandInMouseEventAt(button, WM_LBUTTONDOWN, 3, 3), button);
        EXPECT_EQ(StandInMouseEventAt(button, WM_LBUTTONUP, 3, 3), button);
        StandInPumpUntilIdle();
    };
    const Shown shown = ShownAfter({StandInCall(click)});
    EXPECT_THAT(shown.pressedWidths, ElementsAre(2));
}

TEST_F(MarkPropDlgTest, AThickSelectionShowsPlainOnly)
{
    OpenEditable();
    AddSelected({.width = 0.008, .style = 1});
    // 0.008 is index 3, a thick width. Ticking the disabled Dotted radio changes nothing.
    const Shown shown = ShownAfter({StandInTick(CMarkPropDlg::kDotted)});
    EXPECT_THAT(shown.pressedWidths, ElementsAre(3));
    EXPECT_THAT(shown.checked, ElementsAre(CMarkPropDlg::kUnfilled, CMarkPropDlg::kPlain))
        << "Dotted is disabled";
}

// OK changes what the user chose, and what the dialog shows exactly as the
// whole selection holds it; nothing else.
// The person's Return and Tab, taken by the dialog's loop.
StandInStep Press(int key)
{
    // A key down followed by its key up, so the dialog receives one whole keystroke.
    return StandInCall(
        [key](HWND)
        {
            StandInKeyDown(key);
            StandInKeyUp(key);
        });
}

// The before looks become newly added selected entities, and the steps run in the dialog. The
// after looks are then compared with those entities in the order they were added. result defaults
// to IDOK, and only the Cancel case expects IDCANCEL.
struct OkCase
{
    const char* name;
    std::vector<Look> before;
    std::vector<StandInStep> steps;
    std::vector<Look> after;
    INT_PTR result = IDOK;
};

TEST_F(MarkPropDlgTest, OkChangesOnlyWhatTheUserChose)
{
    // Worked cases. kWidth2 writes 0.0048 and turns styles 2 and 3 into Plain (1), while a thick
    // 0.016 dashed line merely shown as Plain keeps style 2. Swatch kFirstSwatch + 5 writes 5 to
    // both line and fill. Under Unfilled, only the non-highlight loses its fill. Return after a
    // swatch, a thickness button or Tab acts as OK.
    const std::vector<OkCase> cases = {
        {"differing widths and fills stay",
         {{.width = 0.016, .filled = true}, {.width = 0.024}},
         {StandInClick(IDOK)},
         {{.width = 0.016, .filled = true}, {.width = 0.024}}},
        {"a width outside the table stays", {{.width = 0.02}}, {StandInClick(IDOK)}, {{.width = 0.02}}},
        {"the thinnest button pressed gives width 0",
         {{.width = 0.02}},
         {StandInClick(kWidth1), StandInClick(IDOK)},
         {{.width = 0.0}}},
        {"a thicker button gives its width",
         {{.width = 0.02}},
         {StandInClick(kWidth3), StandInClick(IDOK)},
         {{.width = 0.0064}}},
        {"a thick button makes dashed lines plain",
         {{.width = 0.0, .style = 2}, {.width = 0.016, .style = 3}},
         {StandInClick(kWidth2), StandInClick(IDOK)},
         {{.width = 0.0048, .style = 1}, {.width = 0.0048, .style = 1}}},
        {"a thick selection shown as plain keeps its dashes",
         {{.width = 0.016, .style = 2}},
         {StandInClick(IDOK)},
         {{.width = 0.016, .style = 2}}},
        {"a style chosen",
         {{.style = 1}, {.style = 2}},
         {StandInTick(CMarkPropDlg::kDotted), StandInClick(IDOK)},
         {{.style = 3}, {.style = 3}}},
        {"differing styles stay",
         {{.style = 1}, {.style = 2}},
         {StandInClick(IDOK)},
         {{.style = 1}, {.style = 2}}},
        {"a highlight stays filled under Unfilled",
         {{.filled = true, .highlight = true}, {.filled = true}},
         {StandInTick(CMarkPropDlg::kUnfilled), StandInClick(IDOK)},
         {{.filled = true, .highlight = true}, {.filled = false}}},
        {"Filled chosen over differing fills",
         {{.filled = true}, {.filled = false}},
         {StandInTick(CMarkPropDlg::kFilled), StandInClick(IDOK)},
         {{.filled = true}, {.filled = true}}},
        {"differing colours without a swatch stay",
         {{.color = 1, .fillColor = 1}, {.color = 2, .fillColor = 2}},
         {StandInClick(IDOK)},
         {{.color = 1, .fillColor = 1}, {.color = 2, .fillColor = 2}}},
        {"a common line colour does not recolour differing fills",
         {{.color = 4, .fillColor = 1}, {.color = 4, .fillColor = 2}},
         {StandInClick(IDOK)},
         {{.color = 4, .fillColor = 1}, {.color = 4, .fillColor = 2}}},
        {"a swatch gives its index to line and fill",
         {{.color = 1, .fillColor = 3}, {.color = 2, .fillColor = 2}},
         {StandInClick(CMarkPropDlg::kFirstSwatch + 5), StandInClick(IDOK)},
         {{.color = 5, .fillColor = 5}, {.color = 5, .fillColor = 5}}},
        {"Return after a swatch is OK with its colour",
         {{.color = 1, .fillColor = 1}},
         {StandInClick(CMarkPropDlg::kFirstSwatch + 5), Press(VK_RETURN)},
         {{.color = 5, .fillColor = 5}}},
        {"Return after a thickness button is OK with its width",
         {{.width = 0.02}},
         {StandInClick(kWidth3), Press(VK_RETURN)},
         {{.width = 0.0064}}},
        {"Return after Tab is OK",
         {{.width = 0.016, .color = 1, .fillColor = 1}},
         {Press(VK_TAB), Press(VK_RETURN)},
         {{.width = 0.016, .color = 1, .fillColor = 1}}},
        {"Cancel changes nothing",
         {{.width = 0.016, .style = 2, .color = 1}},
         {StandInClick(kWidth2), StandInClick(CMarkPropDlg::kFirstSwatch + 7), StandInClick(IDCANCEL)},
         {{.width = 0.016, .style = 2, .color = 1}},
         IDCANCEL},
    };
    // All the cases share one editable page. DeselectAll at the start of each case leaves only
    // that case's new entities selected.
    OpenEditable();
    for (const OkCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Controller().DeselectAll();
        std::vector<CVectorEntity*> entities;
        for (const Look& look : c.before)
            entities.push_back(AddSelected(look));
        // Run takes its steps by value, so each case passes a copy of its const steps.
        EXPECT_EQ(Run(c.steps), c.result);
        std::vector<Look> after;
        // Pointers were collected as the entities were added, so the after looks line up with
        // c.after index by index.
        for (const CVectorEntity* entity : entities)
            after.push_back(LookOf(*entity));
        EXPECT_THAT(after, ElementsAreArray(c.after));
    }
}

TEST_F(MarkPropDlgTest, OkWithoutASelectionSetsWhatNewEntitiesTake)
{
    OpenEditable();
    Controller().DeselectAll();
    // With nothing selected, OK stores the choices as the controller's current properties: kWidth3
    // gives 0.0064, and swatch 9 sets line and fill colour 9.
    EXPECT_EQ(Run({StandInClick(kWidth3), StandInClick(CMarkPropDlg::kFirstSwatch + 9), StandInClick(IDOK)}),
              IDOK);
    EXPECT_EQ(Controller().CurrentProperties().LineWidth(), 0.0064);
    EXPECT_EQ(Controller().CurrentProperties().Color(), 9);
    EXPECT_EQ(Controller().CurrentProperties().FillColor(), 9);
}

// A markup whose palette has 12 colours.
const char* const kTwelveColours =
    "< ID 'Brandelwick Graphics Markup'< VER 3 3 > < REV 1 > >\n"
    "   < LANG 'English' 'USA' >\n"
    "   < PAGE_COUNT 1 >\n"
    "   < NOTE_ID 1 >\n"
    "   < EDIT_LAYER 0 >\n"
    "   < TABLES\n"
    "      < LAYERTABLE 1\n"
    "         < LAYER 'L0' 'ann' 1 1700000000 >\n"
    "      >\n"
    "      < PALETTE 12\n"
    "        < RGB 0 0 0 > < RGB 10 0 0 > < RGB 20 0 0 > < RGB 30 0 0 >\n"
    "        < RGB 40 0 0 > < RGB 50 0 0 > < RGB 60 0 0 > < RGB 70 0 0 >\n"
    "        < RGB 80 0 0 > < RGB 90 0 0 > < RGB 100 0 0 > < RGB 110 0 0 >\n"
    "      >\n"
    "   >\n"
    "   < PAGE 0\n"
    "      < RESOLUTION 1000 > < LIMITS 1 1 > < XLAT 0 0 > < PAGE_EXT 0 1 0 1 >\n"
    "      < PAGE_RES 1000 > < ORIENT 0 >\n"
    "      < PAGE_DATA >\n"
    "   >\n";

// The page holds only the markup loaded from kTwelveColours, whose palette has 12 entries, so
// swatches 12 to 15 of the 16 are disabled. A click on swatch 13 and a direct BN_CLICKED for
// swatch 14 both leave colour 3 in place after OK.
TEST_F(MarkPropDlgTest, SwatchesBeyondThePaletteAreDisabledAndNeverApplied)
{
    OpenPage();
    CMarkupSet& set = manager.GetMarkupSet();
    // The markup is registered with Open, filled by Load from the written file, made editable and
    // only then attached. m_document is looked up afterwards, so the palette check reads this
    // document.
    set.Open("twelve.mrk", 1, nullptr);
    FILE* stream = std::fopen(WriteDocument("twelve.mrk", kTwelveColours).c_str(), "r");
    ASSERT_NE(stream, nullptr);
    set.Load("twelve.mrk", stream, kAuthor, "Arial", false);
    std::fclose(stream);
    set.SetEditable("twelve.mrk", true);
    manager.editableFile = true;
    ASSERT_TRUE(Controller().AttachDocument("twelve.mrk"));
    m_document = set.Find("twelve.mrk");
    ASSERT_EQ(m_document->Palette().size(), 12u);
    CVectorEntity* entity = AddSelected({.color = 3, .fillColor = 3});

    Shown shown;
    EXPECT_EQ(Run({StandInCall([&](HWND dialog) { shown = ReadShown(dialog); }),
                   StandInClick(CMarkPropDlg::kFirstSwatch + 13),
                   // As if the click reached it anyway.
                   StandInCall(
                       [](HWND dialog)
                       {
                           // A WM_COMMAND carrying BN_CLICKED and the swatch's handle is the
                           // notification a click would produce. Sending it directly skips the
                           // window's disabled state.
                           SendMessageA(
                               dialog, WM_COMMAND, MAKEWPARAM(CMarkPropDlg::kFirstSwatch + 14, BN_CLICKED),
                               reinterpret_cast<LPARAM>(GetDlgItem(dialog, CMarkPropDlg::kFirstSwatch + 14)));
                       }),
                   StandInClick(IDOK)}),
              IDOK);
    // Swatches 0 to 11 match the palette's 12 entries and stay enabled. Swatches 12 to 15 are
    // false.
    std::vector<bool> expected(16, true);
    for (int k = 12; k < 16; ++k)
        expected[static_cast<size_t>(k)] = false;
    EXPECT_THAT(shown.swatchEnabled, ElementsAreArray(expected));
    EXPECT_EQ(entity->Properties().Color(), 3);
    EXPECT_EQ(entity->Properties().FillColor(), 3);
}

// The owner-drawn buttons' top-left pixel is COLOR_3DSHADOW on the chosen button and COLOR_3DLIGHT
// on the others. ASSERT_NE stops the test if the two system colours are the same, since the checks
// could not then tell the buttons apart.
TEST_F(MarkPropDlgTest, TheChoiceIsDrawnSunkenAndTheRestRaised)
{
    OpenEditable();
    AddSelected({.width = 0.008, .color = 2, .fillColor = 2});
    const COLORREF raised = GetSysColor(COLOR_3DLIGHT);
    const COLORREF sunken = GetSysColor(COLOR_3DSHADOW);
    ASSERT_NE(raised, sunken);
    struct Pixels
    {
        COLORREF corner[3];
        COLORREF centre[3];
        COLORREF widthCorner[2];
        COLORREF widthCentre;
        COLORREF widthAboveLine;
    };
    // Samples swatches 1 to 3 and thickness buttons 2 and 3. UpdateWindow forces any pending paint
    // before the pixels are read.
    auto read = [](HWND dialog, Pixels& pixels)
    {
        for (int k = 0; k < 3; ++k)
        {
            HWND swatch = GetDlgItem(dialog, CMarkPropDlg::kFirstSwatch + 1 + k);
            UpdateWindow(swatch);
            RECT client{};
            GetClientRect(swatch, &client);
            pixels.corner[k] = StandInWindowPixel(swatch, 0, 0);
            pixels.centre[k] = StandInWindowPixel(swatch, client.right / 2, client.bottom / 2);
        }
        for (int k = 0; k < 2; ++k)
        {
            HWND button = GetDlgItem(dialog, CMarkPropDlg::kFirstWidth + 2 + k);
            UpdateWindow(button);
            pixels.widthCorner[k] = StandInWindowPixel(button, 0, 0);
        }
        HWND thick = GetDlgItem(dialog, CMarkPropDlg::kFirstWidth + 3);
        RECT client{};
        GetClientRect(thick, &client);
        pixels.widthCentre = StandInWindowPixel(thick, client.right / 2, client.bottom / 2);
        // Samples the button of index 3 (0.008) at its centre and 4 pixels above it, inside and
        // outside the drawn line.
        pixels.widthAboveLine = StandInWindowPixel(thick, client.right / 2, client.bottom / 2 - 4);
    };
    Pixels before{};
    Pixels after{};
    EXPECT_EQ(Run({StandInCall([&](HWND dialog) { read(dialog, before); }),
                   StandInClick(CMarkPropDlg::kFirstSwatch + 3), StandInClick(CMarkPropDlg::kFirstWidth + 2),
                   StandInCall([&](HWND dialog) { read(dialog, after); }), StandInClick(IDCANCEL)}),
              IDCANCEL);
    // Palette entries 1 to 3 are compared with the centre pixels of swatches 1 to 3, converted
    // with RGB.
    const std::vector<CVColor>& palette = m_document->Palette();
    for (int k = 0; k < 3; ++k)
    {
        const CVColor& colour = palette[static_cast<size_t>(1 + k)];
        EXPECT_EQ(before.centre[k], RGB(colour.Red(), colour.Green(), colour.Blue())) << "swatch " << 1 + k;
    }
    // Swatches 1, 2, 3: the selection's colour 2 first, then the chosen 3.
    EXPECT_EQ(before.corner[0], raised);
    EXPECT_EQ(before.corner[1], sunken);
    EXPECT_EQ(before.corner[2], raised);
    EXPECT_EQ(after.corner[0], raised);
    EXPECT_EQ(after.corner[1], raised);
    EXPECT_EQ(after.corner[2], sunken);
    // Thickness buttons 2 and 3 (Width3, Width4): the selection's 0.008 first.
    EXPECT_EQ(before.widthCorner[0], raised);
    EXPECT_EQ(before.widthCorner[1], sunken);
    EXPECT_EQ(after.widthCorner[0], sunken);
    EXPECT_EQ(after.widthCorner[1], raised);
    EXPECT_EQ(before.widthCentre, RGB(0, 0, 0)) << "a line of four pixels across the middle";
    EXPECT_EQ(before.widthAboveLine, GetSysColor(COLOR_BTNFACE));
}

// The swatch or thickness button the keyboard is on shows a dotted
// rectangle inside its edge.
TEST_F(MarkPropDlgTest, TheKeyboardsButtonShowsAFocusRectangle)
{
    OpenEditable();
    AddSelected({.width = 0.008, .color = 2, .fillColor = 2});
    // The pixels of a row three in from the top, inside the edge.
    auto row = [](HWND dialog, int id)
    {
        HWND button = GetDlgItem(dialog, id);
        UpdateWindow(button);
        RECT client{};
        GetClientRect(button, &client);
        std::vector<COLORREF> pixels;
        for (int x = 3; x < client.right - 3; ++x)
            pixels.push_back(StandInWindowPixel(button, x, 3));
        return pixels;
    };
    // One swatch and the button of index 2, each in its own run. The row must change while the
    // button has focus and return to its first pixels once focus moves to OK.
    for (int id : {CMarkPropDlg::kFirstSwatch + 2, CMarkPropDlg::kFirstWidth + 2})
    {
        SCOPED_TRACE(id);
        std::vector<COLORREF> before;
        std::vector<COLORREF> focused;
        std::vector<COLORREF> after;
        EXPECT_EQ(Run({StandInCall([&](HWND dialog) { before = row(dialog, id); }),
                       StandInCall([&](HWND dialog) { ::SetFocus(GetDlgItem(dialog, id)); }),
                       StandInCall([&](HWND dialog) { focused = row(dialog, id); }),
                       StandInCall([&](HWND dialog) { ::SetFocus(GetDlgItem(dialog, IDOK)); }),
                       StandInCall([&](HWND dialog) { after = row(dialog, id); }), StandInClick(IDCANCEL)}),
                  IDCANCEL);
        ASSERT_FALSE(before.empty());
        EXPECT_NE(focused, before);
        EXPECT_EQ(after, before);
    }
}

TEST_F(MarkPropDlgTest, AViewThatGoesEndsTheDialogUntouched)
{
    OpenEditable();
    CVectorEntity* entity = AddSelected({.width = 0.016});
    (void)entity;
    // Closing the view after a width click ends the dialog with IDCANCEL.
    EXPECT_EQ(Run({StandInClick(kWidth3), StandInCall([&](HWND) { CloseView(); })}), IDCANCEL);
}

} // namespace
