// The text tool as gesture scripts: boxes opened by click and drag, texts
// taken up by a click, keys and characters, and the caret it hands out.

#include "text_tool.h"

#include "text_caret.h"
#include "text_element.h"
#include "text_probe.h"
#include "tool_testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

// Key codes go through the host's Key, while Escape and the characters below go through Char as
// characters.
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyDelete = 46;
constexpr unsigned int kEscape = 27;

// Lines 32 pixels high; a glyph is half as wide (the recording canvas's
// character aspect), 16 pixels.
constexpr double kLineHeight = 32.0 / 1024;
// The page fills 1024 pixels, so kLineHeight of 32/1024 page units is 32 pixels, and a glyph is
// 16.
constexpr LONG kGlyphPixels = 16;

// Every test starts from a fresh page, canvas and host, with this tool set on the host and new
// texts 32 pixels high on layer 0, the user's own layer.
class TextTool : public ToolTest
{
protected:
    TextTool()
    {
        CVectEntityProp prop;
        prop.SetTextHeight(kLineHeight);
        prop.SetLayer(0);
        m_host.SetProperties(prop);
        m_host.SetTool(&m_tool);
    }
    // The caret is static and shared by every text tool, so each test destroys it to keep its
    // state out of the next test.
    ~TextTool() override { CTextTool::Caret().Destroy(m_canvas); }

    // Copies the page's live entities; tests read its size to see whether a box was left behind or
    // removed.
    CEntityList Live() const
    {
        CEntityList live;
        m_page.LiveEntities(live);
        return live;
    }
    void Type(const std::string& text)
    {
        // The cast to unsigned char keeps bytes above 127 from turning into huge values when they
        // widen to the unsigned int Char takes.
        for (const char c : text)
            m_host.Char(static_cast<unsigned char>(c));
    }
    // A laid-out text of the page whose frame's top-left corner is at the
    // pixel; no caret, as the file readers make it.
    CVectorText& AddText(const std::string& content, LONG left, LONG top, int layer = 0)
    {
        CVectEntityProp prop;
        prop.SetTextHeight(kLineHeight);
        prop.SetLayer(layer);
        // Twenty glyphs (320 pixels) wide and 64 pixels (two lines) high; for left 100 and top 100
        // it spans x from 100/1024 to 420/1024.
        const CDRect frame(Corner(left, top), Corner(left + 20 * kGlyphPixels, top + 64));
        // Added as AddProbe adds its probes, with the same two false flags, so the text starts no
        // undo step.
        auto* text = static_cast<CVectorText*>(
            m_page.AddEntity(std::make_unique<CVectorText>(frame, prop, &m_page, nullptr), false, false));
        text->SetText(content);
        // Laying the text out gives its glyphs positions, so a later click can land between two of
        // them.
        text->Reformat(m_canvas);
        return *text;
    }
    // Counts only the beeps since the canvas was last cleared.
    int Beeps() const { return m_canvas.CountOf("Beep"); }
    // The page starts afresh and the tool with it, as the host activates it
    // again: the tool only points at its text.
    void ClearPage()
    {
        m_page.Clear();
        m_tool.Activate(m_canvas);
    }

    CTextTool m_tool{&m_host};
};

// A drag with no moves is a click: it opens an auto-sized, selected box in editing with the tool's
// caret, and leaves no capture.
TEST_F(TextTool, AClickOpensABoxThatGrowsWithEveryCharacterEachOneUndoStep)
{
    m_host.Drag({100, 100}, std::vector<CLPoint>{});
    ASSERT_EQ(Live().size(), 1u);
    CVectorText* text = m_tool.CurrentText();
    ASSERT_NE(text, nullptr);
    EXPECT_THAT(m_page.GetSelection(), ElementsAre(text));
    EXPECT_TRUE(text->IsAutoSize());
    EXPECT_TRUE(text->IsEditing());
    EXPECT_EQ(text->TextCaret(), &CTextTool::Caret());
    EXPECT_FALSE(m_canvas.HasCapture());
    EXPECT_EQ(g_editState, kEditIdle);

    std::vector<double> widths;
    for (const char c : std::string("abc"))
    {
        // Each character must raise the action number by exactly one, so each can be undone alone.
        const int action = m_page.ActionNumber();
        m_host.Char(static_cast<unsigned char>(c));
        EXPECT_EQ(m_page.ActionNumber(), action + 1) << c;
        widths.push_back(text->Bounds().Width());
    }
    EXPECT_EQ(text->Text(), "abc");
    EXPECT_LT(widths[0], widths[1]);
    EXPECT_LT(widths[1], widths[2]);
    EXPECT_EQ(Beeps(), 0);
    // Beside the expectations, the page's container must report no faults.
    ExpectSound();

    // Each character comes back out on its own.
    for (const char* before : {"ab", "a", ""})
    {
        m_page.Undo(m_canvas);
        EXPECT_EQ(text->Text(), before);
    }
    EXPECT_FALSE(text->IsDeleted());
}

// Both ways of leaving run on the same fixture, so ClearPage resets the page and the tool before
// each case.
TEST_F(TextTool, LeavingABoxBeforeTypingRemovesIt)
{
    struct Case
    {
        const char* name;
        std::function<void()> leave;
    };
    const std::vector<Case> cases = {
        {"another tool", [this] { m_tool.Deactivate(m_canvas); }},
        {"a click elsewhere",
         [this] {
             m_host.Drag({600, 600}, std::vector<CLPoint>{});
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearPage();
        m_host.Drag({100, 100}, std::vector<CLPoint>{});
        CVectorText* first = m_tool.CurrentText();
        ASSERT_NE(first, nullptr);
        c.leave();
        EXPECT_TRUE(first->IsDeleted());
        EXPECT_FALSE(first->IsEditing());
        EXPECT_FALSE(m_page.IsSelected(first));
        ExpectSound();
    }
    // Deactivation also destroys the caret.
    EXPECT_FALSE(CTextCaret().IsCreated());

    // A text with content stays, and stays current.
    ClearPage();
    m_host.Drag({100, 100}, std::vector<CLPoint>{});
    Type("x");
    CVectorText* kept = m_tool.CurrentText();
    m_tool.Deactivate(m_canvas);
    EXPECT_FALSE(kept->IsDeleted());
    EXPECT_EQ(m_tool.CurrentText(), kept);
}

// With a 32-pixel line, a box is auto-sized when its width or its height is under 32 pixels: 20 x
// 100 and 200 x 20 grow, while 40 x 40 and 300 x 200 keep their frames.
TEST_F(TextTool, ABoxSmallerThanALineGrowsWithItsTextALargerOneKeepsItsSize)
{
    struct Case
    {
        CLPoint to;
        bool autoSize;
    };
    // The line is 32 pixels high.
    const std::vector<Case> cases = {
        {{100, 100}, true}, {{120, 200}, true}, {{300, 120}, true}, {{140, 140}, false}, {{400, 300}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.to.X() << ", " << c.to.Y());
        ClearPage();
        // The drag passes through (110, 110) before ending at the case's point, so the box size
        // comes only from the final point.
        m_host.Drag({100, 100}, {{110, 110}, c.to});
        CVectorText* text = m_tool.CurrentText();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->IsAutoSize(), c.autoSize);
        if (!c.autoSize)
        {
            // Only a fixed box is checked against the drag; an auto-sized one has no frame to
            // compare yet.
            EXPECT_EQ(text->Bounds(), Span({100, 100}, c.to));
        }
        EXPECT_EQ(text->Caret(), text->Elements().begin());
        EXPECT_THAT(m_page.GetSelection(), ElementsAre(text));
        ExpectSound();
    }

    // A fixed box wraps its text inside it.
    ClearPage();
    // A box 5 glyphs (80 pixels) wide cannot hold the 8 glyphs of "ab cd ef" on one line, so the
    // text wraps into several runs while the width stays.
    m_host.Drag({100, 100}, {{100 + 5 * kGlyphPixels, 200}});
    CVectorText* text = m_tool.CurrentText();
    const double width = text->Bounds().Width();
    Type("ab cd ef");
    EXPECT_EQ(text->Bounds().Width(), width);
    EXPECT_GT(text->Runs().size(), 1u);
}

// Layer 1 belongs to another author, so a click on its text opens a new box instead: two live
// entities, the new one selected and current.
TEST_F(TextTool, AClickIntoATextEditsItOnlyWhenThePageMayEditIt)
{
    struct Case
    {
        int layer;
        bool taken;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}})
    {
        SCOPED_TRACE(c.layer);
        ClearPage();
        CVectorText& text = AddText("abcd", 100, 100, c.layer);
        // Between b and c.
        m_host.Drag({100 + 2 * kGlyphPixels, 110}, std::vector<CLPoint>{});
        EXPECT_EQ(m_tool.CurrentText() == &text, c.taken);
        EXPECT_EQ(Live().size(), c.taken ? 1u : 2u);
        EXPECT_THAT(m_page.GetSelection(), ElementsAre(m_tool.CurrentText()));
        EXPECT_EQ(text.IsEditing(), c.taken);
        if (c.taken)
        {
            EXPECT_EQ(text.TextCaret(), &CTextTool::Caret());
            Type("X");
            EXPECT_EQ(text.Text(), "abXcd");
        }
        ExpectSound();
    }
}

// The caret starts at boundary 2 of "abcd": Delete takes the c after it, Backspace the b before
// it, and a selection from glyph 1 to 3 removes "bc" whichever way it was dragged.
TEST_F(TextTool, DeleteAndBackspaceTakeTheCharacterBesideTheCaret)
{
    struct Case
    {
        const char* name;
        std::function<void()> press;
        std::string left;
    };
    const std::vector<Case> cases = {
        {"Delete", [this] { m_host.Key(kKeyDelete); }, "abd"},
        {"Backspace", [this] { m_host.Char(kKeyBackspace); }, "acd"},
        {"Delete twice",
         [this]
         {
             m_host.Key(kKeyDelete);
             m_host.Key(kKeyDelete);
         },
         "ab"},
        {"a selection",
         [this]
         {
             m_host.Drag({100 + 1 * kGlyphPixels, 110}, {{100 + 3 * kGlyphPixels, 110}});
             m_host.Key(kKeyDelete);
         },
         "ad"},
        {"a selection by Backspace",
         [this]
         {
             m_host.Drag({100 + 3 * kGlyphPixels, 110}, {{100 + 1 * kGlyphPixels, 110}});
             m_host.Char(kKeyBackspace);
         },
         "ad"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearPage();
        CVectorText& text = AddText("abcd", 100, 100);
        m_host.Drag({100 + 2 * kGlyphPixels, 110}, std::vector<CLPoint>{});
        ASSERT_EQ(m_tool.CurrentText(), &text);
        c.press();
        EXPECT_EQ(text.Text(), c.left);
        // The text tool never deletes the entity by key.
        EXPECT_FALSE(text.IsDeleted());
        EXPECT_THAT(m_page.GetSelection(), ElementsAre(&text));
        ExpectSound();
    }
}

TEST_F(TextTool, ArrowsAndDeleteWithControlAndKeysOutsideATextDoNothing)
{
    CVectorText& text = AddText("abcd", 100, 100);
    m_host.Drag({100 + 2 * kGlyphPixels, 110}, std::vector<CLPoint>{});
    const TextElementPos caret = text.Caret();
    const int after = text.CaretAfter();

    // The first flag is Control, as the loop in the Shift test passes it; with Control held,
    // arrows and Delete neither move the caret nor edit.
    m_canvas.SetKeys(true, false, false);
    for (const int key : {kKeyLeft, kKeyRight, kKeyUp, kKeyDown, kKeyDelete})
        m_host.Key(key);
    EXPECT_EQ(text.Caret(), caret);
    EXPECT_EQ(text.CaretAfter(), after);
    EXPECT_EQ(text.Text(), "abcd");
    EXPECT_EQ(Beeps(), 0);

    // With two entities selected nothing reaches the text.
    m_canvas.SetKeys(false, false, false);
    CProbeEntity& other = AddProbe(Frame(0.8, 0.9, 0.1, 0.2));
    // With a second entity in the selection, neither keys nor characters reach the text, and
    // Delete removes no entity.
    m_page.SelectList(m_canvas, {&text, &other});
    m_host.Key(kKeyDelete);
    Type("z");
    EXPECT_EQ(text.Text(), "abcd");
    EXPECT_FALSE(other.IsDeleted());
}

// The character boundary the caret stands at, counted in glyphs.
std::size_t CaretBoundary(const CVectorText& text)
{
    // Only glyphs count, so markers and other non-glyph elements add nothing to the boundary.
    const auto glyph = [](const std::unique_ptr<CTextElement>& e) { return e->IsGlyph(); };
    const CTextElementList::const_iterator caret = text.Caret();
    std::size_t boundary = static_cast<std::size_t>(std::count_if(text.Elements().begin(), caret, glyph));
    // The after flag moves the boundary past the element the caret points at; at the end there is
    // no element, so it cannot apply. Caret on c with after 0, or on b with after 1, both give 2.
    if (caret != text.Elements().end() && text.CaretAfter() == 1)
        ++boundary;
    return boundary;
}

// In "abcd\nefgh" the break counts as a glyph, so the end is boundary 9 (4 + 1 + 4), and Shift+Up
// from it selects the 5 characters "\nefgh" back to boundary 4.
TEST_F(TextTool, ShiftWithTheCaretKeysSelectsAndControlHomeAndEndGoToTheTextsEnds)
{
    // A key and the modifiers held with it.
    struct Press
    {
        int key;
        bool shift = false;
        bool control = false;
    };
    struct Case
    {
        const char* name;
        std::vector<Press> keys;
        std::string typed;
        std::string text;
        std::string selected;
        std::size_t caret;
    };
    const std::string lines = "abcd\nefgh";
    // The caret starts after "ab"; the second line starts with its break.
    const std::vector<Case> cases = {
        {"Control+End", {{kKeyEnd, false, true}}, "", lines, "", 9},
        {"Control+Home", {{kKeyHome, false, true}}, "", lines, "", 0},
        {"Shift+Right twice", {{kKeyRight, true}, {kKeyRight, true}}, "", lines, "cd", 4},
        {"Shift+Left", {{kKeyLeft, true}}, "", lines, "b", 1},
        {"Shift+Right and back", {{kKeyRight, true}, {kKeyLeft, true}}, "", lines, "", 2},
        {"Shift+Left past the anchor",
         {{kKeyRight, true}, {kKeyLeft, true}, {kKeyLeft, true}},
         "",
         lines,
         "b",
         1},
        {"Shift+End", {{kKeyEnd, true}}, "", lines, "cd", 4},
        {"Shift+Home", {{kKeyHome, true}}, "", lines, "ab", 0},
        {"Shift+Down", {{kKeyDown, true}}, "", lines, "cd\nef", 7},
        {"Shift+Down and Shift+Up", {{kKeyDown, true}, {kKeyUp, true}}, "", lines, "", 2},
        {"Shift+Up from the second line", {{kKeyEnd, false, true}, {kKeyUp, true}}, "", lines, "\nefgh", 4},
        {"Shift+Home on the second line", {{kKeyEnd, false, true}, {kKeyHome, true}}, "", lines, "efgh", 5},
        {"Control+Shift+End", {{kKeyEnd, true, true}}, "", lines, "cd\nefgh", 9},
        {"Control+Shift+Home from the end",
         {{kKeyEnd, false, true}, {kKeyHome, true, true}},
         "",
         lines,
         lines,
         0},
        {"typing replaces the selection", {{kKeyRight, true}, {kKeyRight, true}}, "X", "abX\nefgh", "", 3},
        {"Delete takes the selection", {{kKeyLeft, true}, {kKeyDelete}}, "", "acd\nefgh", "", 1},
        {"a move without Shift ends the selection", {{kKeyRight, true}, {kKeyRight}}, "", lines, "", 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearPage();
        // Clearing the canvas makes Beeps count this case alone.
        m_canvas.Clear();
        CVectorText& text = AddText(lines, 100, 100);
        m_host.Drag({100 + 2 * kGlyphPixels, 110}, std::vector<CLPoint>{});
        ASSERT_EQ(CaretBoundary(text), 2u);
        for (const Press& press : c.keys)
        {
            // Control and Shift are set for each key on its own, so a case can mix plain and
            // modified presses.
            m_canvas.SetKeys(press.control, press.shift, false);
            m_host.Key(press.key);
        }
        // Modifiers are released before typing, so typed characters replace a selection rather
        // than combine with Control or Shift.
        m_canvas.SetKeys(false, false, false);
        Type(c.typed);
        EXPECT_EQ(text.Text(), c.text);
        EXPECT_EQ(text.SelectedText(), c.selected);
        EXPECT_EQ(CaretBoundary(text), c.caret);
        EXPECT_EQ(Beeps(), 0);
        ExpectSound();
    }
}

TEST_F(TextTool, ACharacterTheTextRefusesLeavesNoUndoStep)
{
    m_host.Drag({100, 100}, std::vector<CLPoint>{});
    CVectorText* text = m_tool.CurrentText();
    ASSERT_NE(text, nullptr);
    const int empty = m_page.ActionNumber();
    // A text cannot start with a blank.
    Type(" ");
    EXPECT_EQ(m_page.ActionNumber(), empty);
    Type("ab");
    const int typed = m_page.ActionNumber();
    // Escape, a control character, a byte above 127 and a value over a byte are each refused with
    // a beep: four, plus the blank, makes 5.
    for (const unsigned int character : {kEscape, 1u, 0x81u, 0x100u})
        m_host.Char(character);
    EXPECT_EQ(m_page.ActionNumber(), typed);
    EXPECT_EQ(Beeps(), 5);
    // The first undo takes the last character away.
    m_page.Undo(m_canvas);
    EXPECT_EQ(text->Text(), "a");
    ExpectSound();
}

TEST_F(TextTool, AnUndoKeepsTheTextBeingEditedOrLeftAsItIs)
{
    m_host.Drag({100, 100}, std::vector<CLPoint>{});
    Type("abc");
    CVectorText* text = m_tool.CurrentText();
    ASSERT_NE(text, nullptr);
    m_page.Undo(m_canvas);
    EXPECT_EQ(text->Text(), "ab");
    EXPECT_TRUE(text->IsEditing());

    // Another tool chosen: the text is let go, and undoing its characters
    // brings no caret back.
    m_tool.Deactivate(m_canvas);
    m_host.SetTool(nullptr);
    ASSERT_FALSE(CTextTool::Caret().IsCreated());
    for (const char* before : {"a", ""})
    {
        m_page.Undo(m_canvas);
        EXPECT_EQ(text->Text(), before);
        EXPECT_FALSE(text->IsEditing());
        text->Draw(m_canvas, nullptr);
        EXPECT_FALSE(CTextTool::Caret().IsCreated()) << before;
    }
    m_page.Redo(m_canvas);
    text->Draw(m_canvas, nullptr);
    EXPECT_FALSE(CTextTool::Caret().IsCreated());
}

TEST_F(TextTool, ATextWithoutACaretGetsTheToolsAndTheEditRunsOnce)
{
    // Taken up by activation, which hands no caret.
    CVectorText& text = AddText("abcd", 100, 100);
    // Activation takes up the selected text but hands it no caret; the first key gives it the
    // tool's caret.
    m_page.Select(m_canvas, &text);
    m_tool.Activate(m_canvas);
    ASSERT_EQ(m_tool.CurrentText(), &text);
    ASSERT_EQ(text.TextCaret(), nullptr);

    m_host.Key(kKeyEnd);
    EXPECT_EQ(text.TextCaret(), &CTextTool::Caret());
    m_host.Key(kKeyLeft);
    m_host.Key(kKeyDelete);
    EXPECT_EQ(text.Text(), "abc");

    // A character wider than a byte is refused, not typed as another.
    m_host.Char(0x141);
    EXPECT_EQ(text.Text(), "abc");
    EXPECT_EQ(Beeps(), 1);

    // Dropping the caret by hand shows that typing also hands it back, not only keys.
    text.SetCaret(nullptr);
    Type("!");
    EXPECT_EQ(text.Text(), "abc!");
    EXPECT_EQ(text.TextCaret(), &CTextTool::Caret());
    EXPECT_EQ(Beeps(), 1);
    ExpectSound();
}

TEST_F(TextTool, FindSelectsInTheCurrentTextAndBeepsWithoutOne)
{
    // Without a current text, Find fails and beeps once.
    EXPECT_FALSE(m_tool.FindText("b", m_canvas));
    EXPECT_EQ(Beeps(), 1);

    CVectorText& text = AddText("abcbc", 100, 100);
    m_host.Drag({100, 110}, std::vector<CLPoint>{});
    ASSERT_EQ(m_tool.CurrentText(), &text);
    EXPECT_TRUE(m_tool.FindText("bc", m_canvas));
    EXPECT_EQ(m_tool.SelectionLength(), 2);
    EXPECT_EQ(m_tool.SelectedText(), "bc");
    // A failed find beeps again and leaves nothing selected, so the selection length drops from 2
    // to 0.
    EXPECT_FALSE(m_tool.FindText("x", m_canvas));
    EXPECT_EQ(Beeps(), 2);
    EXPECT_EQ(m_tool.SelectionLength(), 0);
}

TEST_F(TextTool, NewTextsTakeTheViewAngle)
{
    // The view angle must be set before the click, because only texts opened afterwards take it.
    m_tool.SetViewAngle(90.0, m_canvas);
    m_host.Drag({100, 100}, std::vector<CLPoint>{});
    ASSERT_NE(m_tool.CurrentText(), nullptr);
    EXPECT_EQ(m_tool.CurrentText()->Angle(), 90.0);
    EXPECT_EQ(m_tool.ViewAngle(), 90);
}

TEST_F(TextTool, TheCaretHidesWhenTheViewTurnsAwayAndGoesOnUpdate)
{
    m_host.Drag({100, 100}, std::vector<CLPoint>{});
    Type("ab");
    CVectorText& text = *m_tool.CurrentText();
    text.Draw(m_canvas, nullptr);
    CTextCaret& caret = CTextTool::Caret();
    ASSERT_TRUE(caret.IsCreated());
    ASSERT_GT(caret.ShowCount(), 0);

    // The same angle leaves it shown; another hides it.
    m_tool.SetViewAngle(0.0, m_canvas);
    EXPECT_GT(caret.ShowCount(), 0);
    m_tool.SetViewAngle(90.0, m_canvas);
    EXPECT_EQ(caret.ShowCount(), 0);
    EXPECT_FALSE(m_canvas.CaretVisible());

    m_tool.UpdateCaret(m_canvas);
    EXPECT_FALSE(caret.IsCreated());
    EXPECT_EQ(m_canvas.CountOf("DestroyCaret"), 1);
    // Nothing left to destroy.
    m_tool.UpdateCaret(m_canvas);
    EXPECT_EQ(m_canvas.CountOf("DestroyCaret"), 1);
}

TEST_F(TextTool, AStringGoesInAsOneUndoStepAndEveryTextFormatsAgain)
{
    CVectorText& other = AddText("other", 100, 600);
    m_host.Drag({100, 100}, std::vector<CLPoint>{});
    CVectorText& text = *m_tool.CurrentText();
    const int action = m_page.ActionNumber();
    // The literal is split because a \x escape takes in every hex digit after it, and b is one;
    // joined, the escape would swallow the b.
    m_tool.InsertString(m_canvas, "a\x01"
                                  "b");
    EXPECT_EQ(text.Text(), "ab");
    EXPECT_EQ(m_page.ActionNumber(), action + 1);
    // The \x01 is refused with one beep, while the rest still goes in as a single undo step.
    EXPECT_EQ(Beeps(), 1);
    m_page.Undo(m_canvas);
    EXPECT_EQ(text.Text(), "");

    ASSERT_FALSE(other.IsReformatPending());
    // ReformatAll marks every text on the page, including one that is not being edited.
    m_tool.ReformatAll();
    EXPECT_TRUE(other.IsReformatPending());
    EXPECT_TRUE(text.IsReformatPending());
}

// Lines 4 pixels high, glyphs 2 wide: some 500 characters a line.
constexpr double kSmallLineHeight = 4.0 / 1024;

// A text opened by a click at the pixel, its glyphs small.
CVectorText& OpenSmallText(CTestToolHost& host, CTextTool& tool, LONG x, LONG y)
{
    CVectEntityProp prop;
    prop.SetTextHeight(kSmallLineHeight);
    prop.SetLayer(0);
    // The properties stay on the host, so every text later opened by a click in the same test is
    // small too.
    host.SetProperties(prop);
    host.Drag({x, y}, std::vector<CLPoint>{});
    return *tool.CurrentText();
}

std::string Letters(std::size_t count, std::size_t blankEvery = 0)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text.push_back(blankEvery != 0 && i % blankEvery == blankEvery - 1 ? ' ' : static_cast<char>('a' + i % 26));
    return text;
}

// Every character is an undo step of its own, typed at the end, in the
// middle, over a selection or taken back: undone one by one, the text goes
// back through every step, its selection included, and redone forward
// again.
TEST_F(TextTool, EveryCharacterOfALongTextIsUndoneAndRedoneInTurn)
{
    CVectorText& text = OpenSmallText(m_host, m_tool, 40, 100);
    std::vector<std::string> steps;
    std::vector<std::string> selections;
    // Each state is recorded before its character, so steps[k] is the text just before the k-th
    // step.
    const auto record = [&]
    {
        steps.push_back(text.Text());
        selections.push_back(text.SelectedText());
    };
    const auto typeRecorded = [&](const std::string& characters)
    {
        for (const char c : characters)
        {
            record();
            m_host.Char(static_cast<unsigned char>(c));
        }
    };
    typeRecorded(Letters(700, 7));
    // Forty Left presses move the caret 40 places back, so the next characters go into the middle.
    for (int i = 0; i < 40; ++i)
        m_host.Key(kKeyLeft);
    typeRecorded("in the middle ");
    // A selection from the caret on, typed over.
    const CDPoint caret = [&]
    {
        double x = 0.0;
        double y = 0.0;
        text.CaretPosition(m_canvas, x, y);
        // Page y grows upward, so subtracting half a small line moves the press half a line below
        // the y that CaretPosition reports.
        return CDPoint(x, y - kSmallLineHeight / 2);
    }();
    text.BeginSelection(m_canvas, caret);
    // 8/1024 page units is 8 pixels, four small glyphs of 2 pixels each.
    text.ExtendSelection(m_canvas, caret + CDPoint(8.0 / 1024, 0.0));
    ASSERT_NE(text.SelectedText(), "");
    typeRecorded("X");
    for (int i = 0; i < 5; ++i)
    {
        record();
        m_host.Char(kKeyBackspace);
    }
    typeRecorded(Letters(300));
    const std::string last = text.Text();
    ExpectSound();

    // Counting down with step-- > 0 visits steps.size()-1 through 0 without the unsigned counter
    // wrapping past zero.
    for (std::size_t step = steps.size(); step-- > 0;)
    {
        m_page.Undo(m_canvas);
        ASSERT_EQ(text.Text(), steps[step]) << "step " << step;
        ASSERT_EQ(text.SelectedText(), selections[step]) << "step " << step;
    }
    ExpectSound();
    // Redo starts from step 1 because step 0 is the state the undos ended at, and the final redo
    // brings back the text after the last character, which was never recorded.
    for (std::size_t step = 1; step < steps.size(); ++step)
    {
        m_page.Redo(m_canvas);
        ASSERT_EQ(text.Text(), steps[step]) << "step " << step;
    }
    m_page.Redo(m_canvas);
    EXPECT_EQ(text.Text(), last);
    ExpectSound();
}

// A text typed key by key keeps an undo step for every key, but not the
// whole text again in each: the history of a word of 2,000 characters holds
// its characters about once, not 2,000 times over.
TEST_F(TextTool, TheHistoryOfALongWordHoldsItsCharactersAboutOnce)
{
    // Blanks every 10 letters give many short words; no blanks gives one word of 2000 characters.
    for (const std::size_t blankEvery : {std::size_t(0), std::size_t(10)})
    {
        ClearPage();
        CVectorText& text = OpenSmallText(m_host, m_tool, 40, 100);
        const std::string typed = Letters(2000, blankEvery);
        Type(typed);
        ASSERT_EQ(text.Text(), typed);
        // One snapshot per character plus one more.
        ASSERT_EQ(text.UndoStack().size(), typed.size() + 1);
        std::size_t held = 0;
        // Whole-text snapshots would add up to about 0 + 1 + ... + 1999, some two million bytes;
        // the bound is 4000.
        for (const auto& snapshot : text.UndoStack())
            held += dynamic_cast<const CVectorText&>(*snapshot).Text().size();
        EXPECT_LT(held, 2 * typed.size()) << blankEvery;
    }
}

// A key at the end of a long text repaints what it changed, not its line
// or the text whole: the glyphs drawn again over what it invalidated are a
// few, whether the text is one word broken by characters or many words.
TEST_F(TextTool, AKeyAtTheEndOfALongTextDrawsAFewGlyphsAgain)
{
    for (const std::size_t blankEvery : {std::size_t(0), std::size_t(10)})
    {
        ClearPage();
        CVectorText& text = OpenSmallText(m_host, m_tool, 40, 100);
        // At about 500 small glyphs a line, 1500 letters fill more than two runs.
        Type(Letters(1500, blankEvery));
        ASSERT_GT(text.Runs().size(), 2u);
        for (const char c : std::string("xyz"))
        {
            // Clearing the canvas first means only this character's invalidations are read.
            m_canvas.Clear();
            m_host.Char(static_cast<unsigned char>(c));
            int glyphs = 0;
            for (const CRecordingCanvas::Call& call : m_canvas.CallsOf("InvalidateWorldRect"))
            {
                m_canvas.Clear();
                const CDRect region = call.WorldRect();
                // Redrawing is limited to each invalidated region, so the DrawTextDevice count
                // shows how many glyphs the key made draw again.
                text.Draw(m_canvas, &region);
                glyphs += m_canvas.CountOf("DrawTextDevice");
            }
            EXPECT_GT(glyphs, 0) << c;
            EXPECT_LT(glyphs, 40) << c << " after a blank every " << blankEvery;
        }
    }
}

} // namespace
