// The markup text tool with its shortcuts, the paired text tool and the
// viewer's select tool, as gesture scripts on a markup page.

#include "markup_select_tool.h"
#include "markup_text_tools.h"

#include "container_faults.h"
#include "geometry_print.h"
#include "markup_box_tools.h"
#include "markup_changemark.h"
#include "markup_document_testing.h"
#include "markup_rectangle.h"
#include "markup_text.h"
#include "mrk_document_testing.h"
#include "recording_canvas.h"
#include "text_caret.h"
#include "tool_test_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;
constexpr int kKeyDelete = 46;
constexpr unsigned int kControlB = 2;
constexpr unsigned int kTab = 9;
constexpr unsigned int kControlEnter = 10;

// kLineHeight is 32/1024 of the page, which on the 1024-pixel canvas is 32 pixels a line. The test
// takes each glyph of the recording canvas to be kGlyphPixels = 16 pixels wide, so a click at 100
// + 2 * 16 = 132 lands two characters into a text framed at pixel 100.
constexpr double kLineHeight = 32.0 / 1024;
constexpr LONG kGlyphPixels = 16;

// A markup page whose first layer is the user's and second another
// author's; the page fills 1024 x 1024 pixels of a recording canvas.
class MarkupTextTools : public MarkupDocumentTest
{
protected:
    // Layers are added before SetEditLayer(0) so that index 0 exists. Making layer 0 editable lets
    // the tools change "Mine" entities. The host's properties put each text a tool creates on
    // layer 0 at kLineHeight.
    MarkupTextTools() : m_document(NewDocument(1))
    {
        m_document->AddLayer("Mine", "me");
        m_document->AddLayer("Theirs", "other");
        m_document->SetEditable(true);
        m_document->SetEditLayer(0);
        CVectEntityProp prop;
        prop.SetTextHeight(kLineHeight);
        prop.SetLayer(0);
        m_host.SetProperties(prop);
    }
    // The caret is reached through CTextTool::Caret() rather than through any one tool, so each
    // test destroys it on the canvas to keep a caret from one test out of the next.
    ~MarkupTextTools() override { CTextTool::Caret().Destroy(m_canvas); }

    CMarkupPage& Page() const { return *m_document->GetPage(0); }
    // Live returns whatever LiveEntities fills in. Tests count it to see which entities a gesture
    // left on the page.
    CEntityList Live() const
    {
        CEntityList live;
        Page().LiveEntities(live);
        return live;
    }
    // ExpectSound passes only when ListContainerFaults reports nothing for the page. Most tests
    // end with it after their gestures.
    void ExpectSound() const { EXPECT_THAT(ListContainerFaults(Page()), IsEmpty()); }
    void Use(CMouseTool& tool) { m_host.SetTool(&tool); }
    // A drag with no intermediate points is a press and a release at the same pixel.
    void Click(const CLPoint& pixel) { m_host.Drag(pixel, std::vector<CLPoint>{}); }
    // Each byte is widened through unsigned char so that bytes above 127 reach Char as 128 to 255
    // rather than as negative values.
    void Type(const std::string& text)
    {
        for (const char c : text)
            m_host.Char(static_cast<unsigned char>(c));
    }
    // The page box between the pixels' corners.
    static CDRect Pixels(LONG left, LONG top, LONG right, LONG bottom)
    {
        return CDRect(CDPoint(left / 1024.0, 1.0 - bottom / 1024.0),
                      CDPoint(right / 1024.0, 1.0 - top / 1024.0));
    }
    static CVectEntityProp OnLayer(int layer)
    {
        CVectEntityProp prop;
        prop.SetTextHeight(kLineHeight);
        prop.SetLayer(layer);
        return prop;
    }
    // A laid-out markup text whose frame's top-left corner is at the pixel,
    // as a file reader leaves it: no caret.
    CMarkupText& AddText(const std::string& content, LONG left, LONG top, int layer = 0)
    {
        auto* text = static_cast<CMarkupText*>(Page().AddEntity(
            std::make_unique<CMarkupText>(Pixels(left, top, left + 320, top + 64), OnLayer(layer), &Page()),
            false, false));
        text->SetText(content);
        text->Reformat(m_canvas);
        return *text;
    }
    // The box is 40 x 40 pixels on the given layer. A note with m_valid set is attached only when
    // withNote is true, which lets the double-click cases tell a changemark with a note from one
    // without.
    CMarkupChangemark& AddChangemark(LONG left, LONG top, int layer, bool withNote)
    {
        auto* mark = static_cast<CMarkupChangemark*>(
            Page().AddEntity(std::make_unique<CMarkupChangemark>(Pixels(left, top, left + 40, top + 40),
                                                                 OnLayer(layer), &Page()),
                             false, false));
        if (withNote)
        {
            CEntityNote note;
            note.m_valid = true;
            mark->AttachNote(note);
        }
        return *mark;
    }
    // Beeps counts the "Beep" calls the recording canvas logged. Tests expect 0 to show that no
    // key or character was refused.
    int Beeps() const { return m_canvas.CountOf("Beep"); }

    // Members initialise in declaration order, and m_host needs both Page(), which reads
    // m_document, and m_canvas. m_host must therefore stay declared after them.
    std::unique_ptr<CMarkupDocument> m_document;
    CRecordingCanvas m_canvas{1024, 1024};
    CTestToolHost m_host{Page(), m_canvas};
    // Tests read m_editNotes and m_noteDoubleClicks from the recorder and clear both between
    // cases.
    CToolHookRecorder m_hooks;
};

class MarkupTextTool : public MarkupTextTools
{
protected:
    // m_tool is a member, so it is fully constructed before this body hands it to the host.
    MarkupTextTool() { Use(m_tool); }

    // A new text holding the content, being edited.
    CVectorText& Open(const std::string& content)
    {
        // A click on empty space at pixel (100, 100) starts a new text. CurrentText is the text
        // the typed characters then went into.
        Click({100, 100});
        Type(content);
        return *m_tool.CurrentText();
    }
    // The page starts afresh and the tool with it.
    void ClearPage()
    {
        Page().Clear();
        // Activate after Clear makes the tool drop any text it held from the previous case.
        m_tool.Activate(m_canvas);
    }

    CMarkupTextTool m_tool{&m_host};
};

TEST_F(MarkupTextTool, OpensMarkupTexts)
{
    CVectorText& text = Open("ab");
    // The tool must create the markup subclass, not a bare CVectorText, and put it in this page.
    EXPECT_NE(dynamic_cast<CMarkupText*>(&text), nullptr);
    EXPECT_EQ(text.Text(), "ab");
    EXPECT_EQ(text.Container(), &Page());
    ExpectSound();
}

// Typed key by key, a text of 5,000 characters, one word or words, is
// whole in the page and in the markup saved and read back.
TEST_F(MarkupTextTool, ALongTextTypedKeyByKeyReadsBackWhole)
{
    // With blankEvery 0 the text is one unbroken 5,000-letter word. With 10, every character where
    // i % 10 == 9 becomes a blank, giving nine-letter words.
    for (const std::size_t blankEvery : {std::size_t(0), std::size_t(10)})
    {
        SCOPED_TRACE(blankEvery);
        // The page starts afresh and the tool with it.
        Page().Clear();
        m_tool.Activate(m_canvas);
        CVectEntityProp prop = OnLayer(0);
        // A 4-pixel line height, an eighth of kLineHeight, is set before the click so the new text
        // takes it.
        prop.SetTextHeight(4.0 / 1024);
        m_host.SetProperties(prop);
        std::string typed;
        for (std::size_t i = 0; i < 5000; ++i)
            typed.push_back(blankEvery != 0 && i % blankEvery == blankEvery - 1 ? ' ' : static_cast<char>('a' + i % 26));
        Click({20, 40});
        Type(typed);
        const CVectorText* text = m_tool.CurrentText();
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->Text() == typed);
        EXPECT_EQ(Beeps(), 0);
        ExpectSound();
        // The document is written and read back. Exactly one entity must come back, and it must be
        // a CMarkupText holding every typed character.
        const auto read = ReadDocument(WrittenDocument(*m_document));
        ASSERT_EQ(read->FindPage(0)->EntityCount(), 1);
        const auto* readText = dynamic_cast<const CMarkupText*>(read->FindPage(0)->Entities()[0].get());
        ASSERT_NE(readText, nullptr);
        EXPECT_TRUE(readText->Text() == typed);
    }
}

TEST_F(MarkupTextTool, ShiftUpAndDownScaleTheHeightBySevenPercentWithinTheLimits)
{
    struct Case
    {
        double height;
        int key;
        double expected;
    };
    // Each step multiplies by 1.07 or by 0.93: 0.1 becomes 0.107 or 0.093. 1.9 * 1.07 = 2.033 is
    // clipped to the 2.0 ceiling, 2.0 cannot grow, and 1e-9 cannot shrink.
    const std::vector<Case> cases = {
        {0.1, kKeyUp, 0.107}, {0.1, kKeyDown, 0.093}, {1.9, kKeyUp, 2.0},
        {2.0, kKeyUp, 2.0},   {1e-9, kKeyDown, 1e-9},
    };
    CVectorText& text = Open("ab");
    // The second flag is Shift, held for the whole table.
    m_canvas.SetKeys(false, true, false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.height << " " << c.key);
        text.Properties().SetTextHeight(c.height);
        const int action = Page().ActionNumber();
        m_host.Key(c.key);
        EXPECT_NEAR(text.TextHeight(), c.expected, 1e-15);
        // Each Shift key press is one undo action, and its undo restores the exact height.
        EXPECT_EQ(Page().ActionNumber(), action + 1);
        Page().Undo(m_canvas);
        EXPECT_EQ(text.TextHeight(), c.height);
    }

    // However often it shrinks, the height stays above 0.
    for (int i = 0; i < 400; ++i)
        m_host.Key(kKeyDown);
    // The last case's undo already left the height at 1e-9, so the 400 presses check that the
    // floor holds under repetition.
    EXPECT_EQ(text.TextHeight(), 1e-9);

    // Without Shift the keys move the caret and change no height.
    m_canvas.SetKeys(false, false, false);
    text.Properties().SetTextHeight(kLineHeight);
    m_host.Key(kKeyUp);
    EXPECT_EQ(text.TextHeight(), kLineHeight);
    ExpectSound();
}

TEST_F(MarkupTextTool, ShiftWithLeftAndHomeSelectsAndTypingReplacesTheSelection)
{
    CVectorText& text = Open("abcd");
    m_canvas.SetKeys(false, true, false);
    // The caret sits after "d" when typing ends, so Shift+Left selects the last character and
    // Shift+Home extends the selection to the start.
    m_host.Key(kKeyLeft);
    EXPECT_EQ(text.SelectedText(), "d");
    m_host.Key(kKeyHome);
    EXPECT_EQ(text.SelectedText(), "abcd");
    m_canvas.SetKeys(false, false, false);
    const int action = Page().ActionNumber();
    // Typing over the selection replaces it in a single action, which one undo reverses.
    Type("x");
    EXPECT_EQ(text.Text(), "x");
    EXPECT_EQ(Page().ActionNumber(), action + 1);
    Page().Undo(m_canvas);
    EXPECT_EQ(text.Text(), "abcd");
    EXPECT_EQ(Beeps(), 0);
    ExpectSound();
}

TEST_F(MarkupTextTool, ControlBTwiceRestoresTheWeightInTwoUndoSteps)
{
    CVectorText& text = Open("ab");
    const int action = Page().ActionNumber();
    // With Control held, character 2 toggles bold and inserts nothing. Each toggle is its own
    // action, so two undos step back through bold and then plain.
    m_canvas.SetKeys(true, false, false);
    m_host.Char(kControlB);
    EXPECT_TRUE(text.Properties().IsBold());
    m_host.Char(kControlB);
    EXPECT_FALSE(text.Properties().IsBold());
    EXPECT_EQ(Page().ActionNumber(), action + 2);
    EXPECT_EQ(text.Text(), "ab");

    Page().Undo(m_canvas);
    EXPECT_TRUE(text.Properties().IsBold());
    Page().Undo(m_canvas);
    EXPECT_FALSE(text.Properties().IsBold());
    EXPECT_EQ(text.Text(), "ab");
}

TEST_F(MarkupTextTool, ControlITogglesItalicAndAPlainTabIsTyped)
{
    // Both arrive as character 9; only Control tells them apart.
    struct Case
    {
        bool control;
        bool italic;
        std::string text;
    };
    // With Control the tab code only toggles italic. Without Control it is typed as a character.
    // Either way it is one action and causes no beep.
    for (const Case& c : {Case{true, true, "ab"}, Case{false, false, "ab\t"}})
    {
        SCOPED_TRACE(c.control);
        ClearPage();
        CVectorText& text = Open("ab");
        const int action = Page().ActionNumber();
        m_canvas.SetKeys(c.control, false, false);
        m_host.Char(kTab);
        m_canvas.SetKeys(false, false, false);
        EXPECT_EQ(text.Properties().IsItalic(), c.italic);
        EXPECT_EQ(text.Text(), c.text);
        EXPECT_EQ(Page().ActionNumber(), action + 1);
        EXPECT_EQ(Beeps(), 0);
        ExpectSound();
    }
}

TEST_F(MarkupTextTool, ControlEnterEndsTheEditAndRemovesAnEmptyText)
{
    struct Case
    {
        std::string content;
        bool removed;
    };
    // An empty text is deleted and a non-empty one kept. In both cases the edit ends, the
    // selection empties and the shared caret is destroyed.
    for (const Case& c : {Case{"", true}, Case{"ab", false}})
    {
        SCOPED_TRACE(c.content);
        ClearPage();
        CVectorText& text = Open(c.content);
        m_canvas.SetKeys(true, false, false);
        m_host.Char(kControlEnter);
        m_canvas.SetKeys(false, false, false);
        EXPECT_EQ(text.IsDeleted(), c.removed);
        EXPECT_FALSE(text.IsEditing());
        EXPECT_THAT(Page().GetSelection(), IsEmpty());
        EXPECT_FALSE(CTextTool::Caret().IsCreated());
        EXPECT_EQ(text.Text(), c.content);
        // Nothing is selected: further typing goes nowhere.
        Type("z");
        EXPECT_EQ(text.Text(), c.content);
        ExpectSound();
    }
}

class PairedTextTool : public MarkupTextTools
{
protected:
    PairedTextTool() { Use(m_tool); }

    // The paired tool owns its companion rectangle tool through the unique_ptr.
    CMarkupPairedTextTool m_tool{&m_host, std::make_unique<CMarkupRectangleTool>(&m_host)};
};

TEST_F(PairedTextTool, TheCompanionDrawsFirstThenATextOpensUntilControlEnter)
{
    // The companion reads the same host properties, so it sees the fixture's kLineHeight.
    ASSERT_EQ(m_tool.Companion().GetProperties().TextHeight(), kLineHeight);

    // Keys and characters before the text is open go nowhere.
    Type("x");
    // The companion's drag passes through (200, 150) and ends at (300, 300), leaving one
    // rectangle. State() then reads 2, and characters still make no entity.
    m_host.Drag({100, 100}, {{200, 150}, {300, 300}});
    EXPECT_EQ(m_tool.State(), 2);
    ASSERT_EQ(Live().size(), 1u);
    EXPECT_NE(dynamic_cast<CMarkupRectangle*>(Live().front()), nullptr);
    EXPECT_FALSE(m_tool.IsLButtonDown());
    EXPECT_FALSE(m_canvas.HasCapture());
    EXPECT_EQ(m_canvas.Cursor(), m_tool.CursorId());
    Type("x");
    EXPECT_EQ(Live().size(), 1u);

    Click({400, 400});
    // A click after the rectangle opens a text, and State() reads 3 while it is edited.
    EXPECT_EQ(m_tool.State(), 3);
    ASSERT_NE(m_tool.CurrentText(), nullptr);
    CVectorText& text = *m_tool.CurrentText();
    Type("hi");
    EXPECT_EQ(text.Text(), "hi");

    // The cursor is set to -1 first, so a match afterwards shows that Control+Enter itself set the
    // companion's cursor.
    m_canvas.SetCursor(-1);
    m_host.Char(kControlEnter);
    EXPECT_EQ(m_tool.State(), 0);
    EXPECT_EQ(m_canvas.Cursor(), m_tool.Companion().CursorId());
    EXPECT_FALSE(text.IsEditing());
    EXPECT_THAT(Page().GetSelection(), IsEmpty());
    ExpectSound();
}

TEST_F(PairedTextTool, APressThatOpensAnotherTextStartsOver)
{
    // A rectangle is drawn, then a text is opened and given "hi", so the tool is in state 3 before
    // the second press.
    m_host.Drag({100, 100}, {{300, 300}});
    Click({400, 400});
    Type("hi");
    ASSERT_EQ(m_tool.State(), 3);

    // A new box elsewhere: dropped again, and the press holds nothing.
    Click({600, 600});
    EXPECT_EQ(m_tool.State(), 0);
    EXPECT_FALSE(m_tool.IsLButtonDown());
    EXPECT_FALSE(m_canvas.HasCapture());
    EXPECT_EQ(m_canvas.Cursor(), m_tool.Companion().CursorId());
    EXPECT_THAT(Page().GetSelection(), IsEmpty());
    // The rectangle and the text "hi" stay; the empty box went.
    EXPECT_EQ(Live().size(), 2u);
    ExpectSound();

    // The next gesture is the companion's again.
    m_host.Drag({100, 500}, {{300, 700}});
    // The drag after the reset is drawn by the companion again, adding a third live entity and
    // returning to state 2.
    EXPECT_EQ(m_tool.State(), 2);
    EXPECT_EQ(Live().size(), 3u);
}

class MarkupSelectTool : public MarkupTextTools
{
protected:
    MarkupSelectTool() { Use(m_tool); }

    // The select tool gets its own text tool, reached through TextTool(), for in-place editing.
    CMarkupSelectTool m_tool{&m_host};
};

TEST_F(MarkupSelectTool, KeepsTheSelectionWhenChosen)
{
    CMarkupTextTool textTool(&m_host);
    // The select tool keeps the selection on activation and takes no characters until an in-place
    // edit starts. The text tool deselects on activation.
    EXPECT_FALSE(m_tool.DeselectOnActivate());
    EXPECT_TRUE(textTool.DeselectOnActivate());
    EXPECT_TRUE(m_tool.ShowsToolTips());
    EXPECT_FALSE(m_tool.WantsChars());

    CMarkupText& text = AddText("abc", 100, 100);
    Page().Select(m_canvas, &text);
    m_tool.Activate(m_canvas);
    EXPECT_THAT(Page().GetSelection(), ElementsAre(&text));
}

TEST_F(MarkupSelectTool, ADoubleClickOpensANoteOrEditsAnEditableText)
{
    struct Case
    {
        const char* name;
        std::function<CVectorEntity*()> add;
        std::vector<std::vector<int>> editNotes;
        int noteDoubleClicks;
        bool inPlace;
    };
    // Flags are compared as EditNoteFlags reports them. Across the changemarks the second flag
    // follows whether the mark is on the edit layer, and the third whether it has a note. Only a
    // mark with a note counts a note double click. Of the texts, only one on layer 0 opens for
    // editing.
    const std::vector<Case> cases = {
        {"my changemark", [this] { return &AddChangemark(100, 100, 0, true); }, {{0, 1, 1, 0}}, 1, false},
        {"their changemark", [this] { return &AddChangemark(100, 100, 1, true); }, {{0, 0, 1, 0}}, 1, false},
        {"a changemark without a note",
         [this] { return &AddChangemark(100, 100, 0, false); },
         {{0, 1, 0, 0}},
         0,
         false},
        {"their text", [this] { return &AddText("abc", 100, 100, 1); }, {}, 0, false},
        {"empty space", [] { return nullptr; }, {}, 0, false},
        {"my text", [this] { return &AddText("abc", 100, 100, 0); }, {}, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Deactivate runs before Clear so that an in-place edit from the previous case ends before
        // its text leaves the page.
        m_tool.Deactivate(m_canvas);
        Page().Clear();
        m_hooks.m_editNotes.clear();
        m_hooks.m_noteDoubleClicks.clear();
        CVectorEntity* entity = c.add();
        // The first click of the double click selects, as the system sends it.
        Click({110, 110});
        // The double click and then the release complete the system's sequence, after which no
        // capture may remain.
        m_host.DoubleClick({110, 110});
        m_host.Release({110, 110});
        EXPECT_EQ(m_hooks.EditNoteFlags(), c.editNotes);
        if (!c.editNotes.empty())
        {
            EXPECT_EQ(m_hooks.m_editNotes.front().entity, entity);
        }
        EXPECT_EQ(static_cast<int>(m_hooks.m_noteDoubleClicks.size()), c.noteDoubleClicks);
        EXPECT_EQ(m_tool.InPlaceEditing(), c.inPlace);
        EXPECT_EQ(m_tool.WantsChars(), c.inPlace);
        if (c.inPlace)
        {
            EXPECT_EQ(m_tool.TextTool().CurrentText(), entity);
            EXPECT_THAT(Page().GetSelection(), ElementsAre(entity));
        }
        EXPECT_FALSE(m_canvas.HasCapture());
        ExpectSound();
    }
}

TEST_F(MarkupSelectTool, EditingInPlaceDeleteTakesACharacterAfterAClickElsewhereTheEntity)
{
    CMarkupText& text = AddText("abcd", 100, 100);
    // Between b and c.
    const CLPoint inText(100 + 2 * kGlyphPixels, 110);
    Click(inText);
    m_host.DoubleClick(inText);
    m_host.Release(inText);
    ASSERT_TRUE(m_tool.InPlaceEditing());

    // Delete takes "c" after the caret. "X" goes in at the caret, and Backspace takes it out
    // again, leaving the entity itself in place.
    m_host.Key(kKeyDelete);
    EXPECT_EQ(text.Text(), "abd");
    Type("X");
    EXPECT_EQ(text.Text(), "abXd");
    m_host.Char(kKeyBackspace);
    EXPECT_EQ(text.Text(), "abd");
    EXPECT_FALSE(text.IsDeleted());

    // A click elsewhere ends the edit; a click on the text selects it and
    // Delete then removes it.
    Click({700, 700});
    EXPECT_FALSE(m_tool.InPlaceEditing());
    EXPECT_FALSE(text.IsEditing());
    EXPECT_FALSE(CTextTool::Caret().IsCreated());
    // With no edit running, a click on the text only selects it, and Delete then removes the whole
    // entity and empties the selection.
    Click(inText);
    EXPECT_THAT(Page().GetSelection(), ElementsAre(&text));
    m_host.Key(kKeyDelete);
    EXPECT_TRUE(text.IsDeleted());
    EXPECT_THAT(Page().GetSelection(), IsEmpty());
    ExpectSound();
}

TEST_F(MarkupSelectTool, ControlEnterEndsTheEditButKeysStayWithTheTextTool)
{
    CMarkupText& text = AddText("abcd", 100, 100);
    Click({110, 110});
    m_host.DoubleClick({110, 110});
    m_host.Release({110, 110});
    m_canvas.SetKeys(true, false, false);
    m_host.Char(kControlEnter);
    m_canvas.SetKeys(false, false, false);
    // Control+Enter clears the selection, but the select tool still reports an in-place edit, so
    // keys keep going to its text tool.
    EXPECT_TRUE(m_tool.InPlaceEditing());
    EXPECT_THAT(Page().GetSelection(), IsEmpty());

    // The text tool ignores them without a selected text.
    m_host.Key(kKeyDelete);
    EXPECT_FALSE(text.IsDeleted());
    EXPECT_EQ(text.Text(), "abcd");

    m_tool.Deactivate(m_canvas);
    // Deactivating the select tool is what ends the in-place state here.
    EXPECT_FALSE(m_tool.InPlaceEditing());
}

TEST_F(MarkupSelectTool, ShiftRightButtonDropsTheEntityFromTheSelection)
{
    CMarkupText& first = AddText("abc", 100, 100);
    CMarkupText& second = AddText("def", 100, 500);
    struct Case
    {
        bool shift;
        CLPoint at;
        std::vector<CVectorEntity*> left;
    };
    // Without Shift, or over empty space, the selection stays as it was. Only a Shift right press
    // on an entity removes that entity.
    const std::vector<Case> cases = {
        {false, {110, 110}, {&first, &second}},
        {true, {700, 700}, {&first, &second}},
        {true, {110, 110}, {&second}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.shift << " " << c.at.X());
        // Both texts are reselected for each case, so every case starts from the same two-entity
        // selection.
        Page().SelectList(m_canvas, {&first, &second});
        m_canvas.SetKeys(false, c.shift, false);
        m_tool.OnRButtonDown(m_canvas, m_host.At(c.at));
        m_canvas.SetKeys(false, false, false);
        EXPECT_EQ(Page().GetSelection(), c.left);
        EXPECT_FALSE(m_canvas.HasCapture());
        EXPECT_FALSE(m_tool.IsRButtonDown());
    }
}

} // namespace
