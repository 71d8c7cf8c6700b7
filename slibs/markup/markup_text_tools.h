#pragma once

// The markup text tools: the viewer's text tool, which creates markup texts
// and adds the shortcuts for the text height, the weight, the slant and
// ending the edit; and the paired text tool, which has a companion drawing
// tool draw first and then opens a text.

#include <memory>
#include <string>

#include "text_tool.h"

class CMarkupTextTool : public CTextTool
{
public:
    explicit CMarkupTextTool(CToolHost* host) : CTextTool(host) {}

    // Shift+Up and Shift+Down make the one selected text 7 % higher or
    // lower, as one undo step, within the page's limits; other keys are the
    // text tool's.
    void OnKeyDown(CCanvas& canvas, int key) override;
    // Control+B toggles bold and Control+I italic, each one undo step;
    // Control+Enter ends the edit. A Tab without Control is typed.
    void OnChar(CCanvas& canvas, unsigned int character) override;
    std::unique_ptr<CVectorText> CreateText(const CDRect& bounds, const CVectEntityProp& properties,
                                            CEntityContainer* page, CTextCaret* caret) override;

protected:
    // Ends the edit: the text leaves the selection and the tool lets it go.
    void EndTextEdit(CCanvas& canvas);
    // Changes the text's properties as one undo step and lays it out again.
    void ChangeTextProperties(CCanvas& canvas, void (*change)(CVectEntityProp& properties));
};

// A text tool paired with a companion drawing tool: the first gesture goes
// to the companion, the next press opens a text, and a press that takes up
// another text or Control+Enter start over with the companion.
class CMarkupPairedTextTool : public CMarkupTextTool
{
public:
    // The tool owns its companion.
    CMarkupPairedTextTool(CToolHost* host, std::unique_ptr<CMouseTool> companion);

    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override;
    void OnLButtonUp(CCanvas& canvas, const CDPoint& point) override;
    void OnMouseMove(CCanvas& canvas, const CDPoint& point) override;
    // Only while a text is open.
    void OnKeyDown(CCanvas& canvas, int key) override;
    void OnChar(CCanvas& canvas, unsigned int character) override;
    // The companion draws with the same properties.
    void SetProperties(const CVectEntityProp& properties) override;

    // 0 the companion's press is next, 1 its release, 2 the press that
    // opens the text, 3 the text is open.
    int State() const { return m_state; }
    CMouseTool& Companion() const { return *m_companion; }

private:
    // Back to the companion's gesture.
    void StartOver(CCanvas& canvas);

    std::unique_ptr<CMouseTool> m_companion;
    int m_state = 0;
};
