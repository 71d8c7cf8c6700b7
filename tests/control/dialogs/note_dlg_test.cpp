// The changemark note dialog: a note just placed and one opened again,
// editable or read-only, its texts and the view saved with it.

#include "markup_dialogs_testing.h"

#include "NoteDlg.h"

#include <entity_note.h>
#include <markup_changemark.h>

#include <array>
#include <string>

namespace
{

using namespace dialogstest;

struct Texts
{
    std::string name;
    std::string text;
    std::string hyperlink;
    bool operator==(const Texts&) const = default;
};

void PrintTo(const Texts& texts, std::ostream* out)
{
    *out << "{" << texts.name << " | " << texts.text << " | " << texts.hyperlink << "}";
}

// Reads the three edit controls into one reused 2048-byte buffer. GetDlgItemTextA stops within the
// size it is given and ends the text with a null, so any field comes back as at most 2047
// characters.
Texts ReadEdits(HWND dialog)
{
    char buffer[2048];
    Texts texts;
    GetDlgItemTextA(dialog, CNoteDlg::kName, buffer, sizeof buffer);
    texts.name = buffer;
    GetDlgItemTextA(dialog, CNoteDlg::kText, buffer, sizeof buffer);
    texts.text = buffer;
    GetDlgItemTextA(dialog, CNoteDlg::kHyperlink, buffer, sizeof buffer);
    texts.hyperlink = buffer;
    return texts;
}

// Adds what the note tests need to the markup fixture: placing a changemark, running the note
// dialog under a script, counting painted mark pixels and reading the viewport clip.
class NoteDlgTest : public MarkupDialogsTest
{
protected:
    // The colour the changemark is drawn in. It matches the CVColor(0, 0, 255) that AddChangemark
    // looks up, so MarkPixels counts exactly the mark's pixels.
    static constexpr COLORREF kMarkColour = RGB(0, 0, 255);

    // Puts a filled changemark on the editable page, unlike AddSelected, without selecting it. It
    // reads m_document for the colour index, so OpenEditable must run first.
    CVectorEntity* AddChangemark()
    {
        CVectEntityProp prop;
        prop.SetColor(m_document->ColorIndex(CVColor(0, 0, 255)));
        prop.SetFillColor(prop.Color());
        prop.SetFilled(true);
        return Page().AddEntity(
            std::make_unique<CMarkupChangemark>(CDRect(CDPoint(0.3, 0.3), CDPoint(0.5, 0.5)), prop, &Page()),
            false, false);
    }
    // Reads what the entity stores, whereas ReadEdits reads what the dialog shows. Tests compare
    // the two to tell typed input apart from what was kept.
    Texts NoteTexts(const CVectorEntity& entity) const
    {
        Texts texts;
        entity.GetNoteTexts(texts.name, texts.text, texts.hyperlink);
        return texts;
    }
    INT_PTR Run(CVectorEntity* entity, bool isNew, bool editable, std::vector<StandInStep> steps)
    {
        Script(CNoteDlg::IDD, std::move(steps));
        CNoteDlg dialog(entity, isNew, editable, 0, m_view.get());
        return dialog.DoModal(m_parent);
    }
    // Repaints first so the count reflects the page as it is now, then scans every pixel of the
    // kWidth by kHeight window.
    int MarkPixels()
    {
        Repaint();
        int count = 0;
        for (int x = 0; x < kWidth; ++x)
            for (int y = 0; y < kHeight; ++y)
                count += Pixel(x, y) == kMarkColour ? 1 : 0;
        return count;
    }
    RECT Clip() const
    {
        RECT clip = {};
        m_view->GetViewport()->GetClip(&clip);
        return clip;
    }
};

TEST_F(NoteDlgTest, ANewNoteOffersItsDefaultsAndKeepsWhatIsTyped)
{
    OpenEditable();
    CVectorEntity* mark = AddChangemark();
    m_view->ZoomIn();
    CEntityNote expected;
    // Captures the zoomed-in view before the dialog runs. The check at the end compares the note's
    // saved view against this.
    ASSERT_EQ(m_view->GetViewState(expected, 0), 1);
    // Read before Run. A new note is expected to take this number and advance the counter by
    // exactly one.
    const int number = m_document->NextNoteId();
    Texts offered;
    EXPECT_EQ(
        Run(mark, true, true,
            {StandInCall([&](HWND dialog) { offered = ReadEdits(dialog); }),
             StandInType(CNoteDlg::kName, "Door swing"), StandInType(CNoteDlg::kText, "Hinge on the left"),
             StandInType(CNoteDlg::kHyperlink, "http://example.org/door"), StandInClick(IDOK)}),
        IDOK);
    EXPECT_EQ(offered, (Texts{"<Untitled Changemark>", "", "http://"}));
    EXPECT_EQ(NoteTexts(*mark), (Texts{"Door swing", "Hinge on the left", "http://example.org/door"}));
    int attached = 0;
    CEntityNote note;
    ASSERT_TRUE(mark->GetNote(&attached, &note));
    EXPECT_EQ(attached, number);
    EXPECT_EQ(m_document->NextNoteId(), number + 1);
    // The view of the note is the view it was written at.
    m_view->ZoomExtents();
    m_view->SetViewState(note);
    CEntityNote again;
    m_view->GetViewState(again, 0);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(again.m_clipWindow[i], expected.m_clipWindow[i], 1e-3) << i;
}

TEST_F(NoteDlgTest, CancelTakesAJustPlacedChangemarkOffTheView)
{
    OpenEditable();
    CVectorEntity* mark = AddChangemark();
    // The mark must be drawn before the dialog runs, so a count of zero after cancel shows it was
    // taken off the view.
    ASSERT_GT(MarkPixels(), 0);
    EXPECT_EQ(Run(mark, true, true, {StandInType(CNoteDlg::kName, "gone"), StandInClick(IDCANCEL)}),
              IDCANCEL);
    EXPECT_TRUE(mark->IsDeleted());
    // With null pointers GetNote only reports whether a note is attached.
    EXPECT_FALSE(mark->GetNote(nullptr, nullptr));
    EXPECT_EQ(MarkPixels(), 0);
}

TEST_F(NoteDlgTest, CancelOnAnExistingNoteChangesNothing)
{
    OpenEditable();
    CVectorEntity* mark = AddChangemark();
    mark->SetNoteTexts("Name", "Text", "http://a");
    Texts shown;
    EXPECT_EQ(Run(mark, false, true,
                  {StandInCall([&](HWND dialog) { shown = ReadEdits(dialog); }),
                   StandInType(CNoteDlg::kName, "other"), StandInEscape()}),
              IDCANCEL);
    EXPECT_EQ(shown, (Texts{"Name", "Text", "http://a"}));
    EXPECT_EQ(NoteTexts(*mark), (Texts{"Name", "Text", "http://a"}));
    EXPECT_FALSE(mark->IsDeleted());
    EXPECT_GT(MarkPixels(), 0);
}

TEST_F(NoteDlgTest, AReadOnlyNoteOffersOnlyClose)
{
    OpenEditable();
    CVectorEntity* mark = AddChangemark();
    mark->SetNoteTexts("Name", "Text", "http://a");
    char cancelText[64] = {};
    bool okVisible = true;
    // Holds the ES_READONLY bit of the name, text and hyperlink edits, in that order.
    LONG_PTR readOnly[3] = {};
    Texts typed;
    EXPECT_EQ(Run(mark, false, false,
                  {StandInCall(
                       [&](HWND dialog)
                       {
                           GetDlgItemTextA(dialog, IDCANCEL, cancelText, sizeof cancelText);
                           okVisible = IsWindowVisible(GetDlgItem(dialog, IDOK)) != FALSE;
                           int i = 0;
                           for (int id : {CNoteDlg::kName, CNoteDlg::kText, CNoteDlg::kHyperlink})
                               readOnly[i++] =
                                   GetWindowLongPtrA(GetDlgItem(dialog, id), GWL_STYLE) & ES_READONLY;
                       }),
                   StandInType(CNoteDlg::kName, "changed"),
                   StandInCall([&](HWND dialog) { typed = ReadEdits(dialog); }), StandInClick(IDCANCEL)}),
              IDCANCEL);
    EXPECT_STREQ(cancelText, "Close");
    EXPECT_FALSE(okVisible);
    for (LONG_PTR flag : readOnly)
        EXPECT_NE(flag, 0);
    EXPECT_EQ(typed, (Texts{"Name", "Text", "http://a"}));
    EXPECT_EQ(NoteTexts(*mark), (Texts{"Name", "Text", "http://a"}));
}

TEST_F(NoteDlgTest, EnterOnAReadOnlyNoteLeavesItsLongTextsWhole)
{
    OpenEditable();
    CVectorEntity* mark = AddChangemark();
    const std::string longText(1500, 'r');
    mark->SetNoteTexts("Name", longText, "");
    // OK is hidden in read-only mode, so its command is sent directly. The dialog still ends with
    // IDCANCEL, and the 1500-character text must stay whole.
    EXPECT_EQ(Run(mark, false, false,
                  {StandInCall([](HWND dialog)
                               { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); })}),
              IDCANCEL);
    EXPECT_EQ(NoteTexts(*mark).text, longText);
}

TEST_F(NoteDlgTest, ALongNameIsKeptToItsFirst1023Characters)
{
    OpenEditable();
    CVectorEntity* mark = AddChangemark();
    std::string name;
    // The name cycles through a to z, so a cut at any length gives a different string.
    for (int i = 0; i < 1500; ++i)
        name += static_cast<char>('a' + i % 26);
    EXPECT_EQ(Run(mark, true, true, {StandInType(CNoteDlg::kName, name), StandInClick(IDOK)}), IDOK);
    EXPECT_EQ(NoteTexts(*mark).name, name.substr(0, 1023));
}

TEST_F(NoteDlgTest, OpeningANoteFirstMovesTheViewToItsSavedState)
{
    OpenEditable();
    CVectorEntity* mark = AddChangemark();
    m_view->ZoomIn();
    m_view->ZoomIn();
    const RECT saved = Clip();
    CEntityNote note;
    ASSERT_EQ(m_view->GetViewState(note, 0), 1);
    mark->AttachNote(note);
    mark->SetNoteTexts("Name", "", "");
    m_view->ZoomExtents();
    const RECT extents = Clip();
    // Checks that zooming to extents really moved the view, so the match during the dialog is not
    // empty.
    ASSERT_NE(extents.left, saved.left);
    RECT during{};
    // The step reads the clip while the dialog is open, which shows the view is restored before
    // the user sees the dialog.
    EXPECT_EQ(Run(mark, false, true, {StandInCall([&](HWND) { during = Clip(); }), StandInClick(IDOK)}),
              IDOK);
    // Each edge may differ by one pixel.
    EXPECT_NEAR(during.left, saved.left, 1);
    EXPECT_NEAR(during.right, saved.right, 1);
    EXPECT_NEAR(during.top, saved.top, 1);
    EXPECT_NEAR(during.bottom, saved.bottom, 1);
    int number = 0;
    ASSERT_TRUE(mark->GetNote(&number, nullptr));
    // On OK the existing note is expected to keep number 1, where the first test shows a new note
    // taking the document's next id.
    EXPECT_EQ(number, 1) << "an existing note keeps its number";
}

TEST_F(NoteDlgTest, AViewThatGoesEndsTheDialogAndTheChangemarkStays)
{
    OpenEditable();
    CVectorEntity* mark = AddChangemark();
    // The only step closes the view while the dialog is up. The dialog ends with IDCANCEL, yet
    // unlike Cancel on a new note the changemark is not deleted.
    EXPECT_EQ(Run(mark, true, true, {StandInCall([&](HWND) { CloseView(); })}), IDCANCEL);
    EXPECT_FALSE(mark->IsDeleted());
}

} // namespace
