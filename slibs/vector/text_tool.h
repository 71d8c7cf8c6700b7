#pragma once

// The text tool: a drag on empty page space opens a text box of the dragged
// size, a click opens one that grows with its text, a click into a text the
// page may edit places the caret there and a drag selects characters. Keys
// move the caret and delete characters, characters are typed. Every text
// tool hands the one caret of the process to the text it edits.

#include <memory>
#include <string>

#include "draw_tool.h"

class CTextCaret;
class CVectorText;

class CTextTool : public CDrawTool
{
public:
    explicit CTextTool(CToolHost* host) : CDrawTool(host) {}

    // Ends editing a text at another place, or discards it when it is empty,
    // then edits the text the page may edit under the point or opens a new
    // box there.
    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override;
    // A new box follows the pointer; in a text the selection does.
    void OnMouseMove(CCanvas& canvas, const CDPoint& point) override;
    // A box smaller than one line of text, or a click, grows with its text.
    // A short drag is never a click to undo.
    void OnLButtonUp(CCanvas& canvas, const CDPoint& point) override;
    // The caret keys and Delete; never deletes a whole entity. With Shift
    // the caret keys extend the selection; with Control only Home and End
    // work, going to the text's start and end.
    void OnKeyDown(CCanvas& canvas, int key) override;
    // Types the character (Backspace deletes) as one undo step; a
    // character the text refuses beeps and leaves no step.
    void OnChar(CCanvas& canvas, unsigned int character) override;
    // Edits the one selected text, when that is a text.
    void Activate(CCanvas& canvas) override;
    // Leaves the current text, which keeps no caret, discarding it when it
    // is empty, and destroys the caret.
    void Deactivate(CCanvas& canvas) override;
    // New texts take the view's angle, so that they read horizontally.
    void SetViewAngle(double degrees, CCanvas& canvas) override;
    void UpdateCaret(CCanvas& canvas) override;
    // Selects the first occurrence in the current text; beeps without one.
    bool FindText(std::string text, CCanvas& canvas) override;
    bool WantsChars() const override;

    // Added after the draw tool's operations.

    virtual CVectorText* CurrentText() const;
    // Selected characters of the current text; 0 without one.
    virtual int SelectionLength() const;
    virtual std::string SelectedText() const;
    // The text entity the tool creates, not yet added.
    virtual std::unique_ptr<CVectorText> CreateText(const CDRect& bounds, const CVectEntityProp& properties,
                                                    CEntityContainer* page, CTextCaret* caret);

    // The caret every text tool hands to the texts it edits; counted once
    // for the life of the process.
    static CTextCaret& Caret();

    // The text at the point, or none.
    CVectorText* PickText(const CDPoint& point) const;
    // Drops the text from the selection, deletes it (it stays in the page
    // for its undo) and forgets it.
    void DiscardText(CCanvas& canvas, CVectorText*& text);
    // Types the string into the one selected text as one undo step.
    void InsertString(CCanvas& canvas, const std::string& text);
    // Fits the current text's frame to its text.
    void FitText(CCanvas& canvas);
    // Every text of the page formats again at its next drawing.
    void ReformatAll();

    int ViewAngle() const { return m_viewAngle; }

protected:
    // The current text, live, and the only entity selected: the state in
    // which keys and characters reach it.
    bool IsEditingSelected() const;

    // Not owned: the text belongs to its page.
    CVectorText* m_text = nullptr;
    bool m_newBox = false;
    // Degrees.
    int m_viewAngle = 0;
};
