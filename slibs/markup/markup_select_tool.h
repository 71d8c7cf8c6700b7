#pragma once

#include "markup_text_tools.h"

// The viewer's select tool: a select tool that keeps the selection when it
// becomes current, opens the note editor of a note entity on double click
// and, on a double click into a text the page may edit, edits it in place
// through an embedded text tool until the next press.
class CMarkupSelectTool : public CSelectTool
{
public:
    explicit CMarkupSelectTool(CToolHost* host);

    // Ends editing in place, then selects.
    void OnLButtonDown(CCanvas& canvas, const CDPoint& point) override;
    // With Shift, drops the entity under the point from the selection.
    void OnRButtonDown(CCanvas& canvas, const CDPoint& point) override;
    void OnLButtonDblClk(CCanvas& canvas, const CDPoint& point) override;
    // To the text while it is edited in place, else the select tool's.
    void OnKeyDown(CCanvas& canvas, int key) override;
    void OnChar(CCanvas& canvas, unsigned int character) override;
    void Deactivate(CCanvas& canvas) override;
    // The host sends characters only while a text is edited in place.
    bool WantsChars() const override;

    bool InPlaceEditing() const { return m_inPlaceEditing; }
    CMarkupTextTool& TextTool() { return m_textTool; }

private:
    void EndInPlaceEditing(CCanvas& canvas);

    CMarkupTextTool m_textTool;
    bool m_inPlaceEditing = false;
};
