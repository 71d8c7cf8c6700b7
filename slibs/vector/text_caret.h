#pragma once

// The one text caret of the process. Every text tool hands the same caret to
// the text it edits; the caret object itself holds nothing, all of its
// operations work on one process-wide state: how many users it has, how
// often it is shown, whether it exists on a canvas and the size it was made
// with. It exists on at most one canvas at a time. Like the rest of the
// markup model it is used from the user-interface thread only.
//
// The show count follows the device caret: a caret that is made or moved
// while it counts as hidden is shown on the canvas as well, so that the
// count and the screen never disagree.

#include "point_rect.h"

class CCanvas;

class CTextCaret
{
public:
    void AddRef();
    // The caret counts as destroyed and hidden; one user less.
    void Release();

    bool IsCreated() const;
    // Makes the caret on the canvas with the size stored, which the canvas
    // may replace by the size it made; it starts hidden.
    void Create(CCanvas& canvas, double angle);
    // Makes a caret of the rectangle's size (0 wide lets the canvas choose)
    // and shows it.
    void CreateForFont(CCanvas& canvas, const CDRect& size, double angle);
    void Show(CCanvas& canvas);
    // Shows a made caret that counts as hidden.
    void ShowIfHidden(CCanvas& canvas);
    // Returns the show count left.
    int Hide(CCanvas& canvas);
    // Hides a made caret that is shown; whether it did.
    bool HideIfShown(CCanvas& canvas);
    // Only a made caret moves; one that counts as hidden is shown there.
    void MoveTo(CCanvas& canvas, const CDPoint& point);
    // Destroys a made caret; false when there was none.
    bool Destroy(CCanvas& canvas);

    // The shared state, as the canvas left it.
    int UserCount() const;
    int ShowCount() const;
    double Width() const;
    double Height() const;
};
