#pragma once

// The editable text of the vector library: a box entity whose frame is its
// bounds and whose content is a list of laid-out elements (a glyph per
// character, and the two markers of a selection or a find result) broken
// into lines by a line formatter that the text owns. A text is written at 0,
// 90, 180 or 270 degrees, its property angle: lines start at the origin
// corner of the frame (TextOriginFor) and stack away from it.
//
// Formatting is lazy: changes of content and properties mark the text, and
// the next drawing measures the glyphs and formats the lines before it
// paints (Reformat). A formatting pass either keeps the frame and wraps the
// text in it, growing it across the lines when they need more room, or, in
// auto-size mode, fits the frame to the text.
//
// Selection: the elements after the first marker up to the second one.

#include <cstddef>
#include <exception>
#include <memory>
#include <string>

#include "formatter.h"
#include "text_element.h"
#include "vector_rectangle.h"

class CTextCaret;

// The corner where the first line of a text at the angle starts: bottom-left
// at exactly 90, bottom-right at 180, top-right at 270, top-left at any other
// angle.
CDPoint TextOriginFor(double angle, const CDRect& frame);
// The factor between lengths along page x and page y for text at the angle
// on the canvas, so that characters keep their proportions on a page whose
// device image is not square: 1 at multiples of 180 degrees (and when the
// canvas maps the page to nothing).
double TextAspect(const CCanvas& canvas, double angle);

class CVectorText : public CVectorRectangle
{
public:
    // A caret operation on a text that has no caret attached.
    class CCaretMissing : public std::exception
    {
    };

    // The most characters a text holds, far past any note a person writes:
    // typing stops there and readers refuse a longer one, so that every
    // text written reads back.
    static constexpr std::size_t kMaxTextLength = std::size_t(1) << 20;

    // caret: the caret that will edit the text, or none (texts read from
    // files get theirs when the text tool picks them up).
    CVectorText(const CDRect& bounds, const CVectEntityProp& properties, CEntityContainer* container,
                CTextCaret* caret);
    // A copy owning clones of the source's elements and formatter, its
    // caret at the same index; container none keeps the source's.
    CVectorText(const CVectorText& source, CEntityContainer* container);
    CVectorText(const CVectorText& source) : CVectorText(source, nullptr) {}
    // Takes over the whole state of the source as the copy does.
    CVectorText& operator=(const CVectorText& source);
    ~CVectorText() override;

    // Entity operations, in slot order.

    // Leaves editing.
    void EndEdit() override;
    // While moved or resized only the focus rectangle; otherwise formats
    // what is pending, then the frame and the content.
    void Draw(CCanvas& canvas, const CDRect* region) override;
    void Delete(CCanvas& canvas) override;
    CVectorEntity* Clone(CEntityContainer* container) const override;
    // Takes the source's state but the caret that edits the text; a text
    // without one is not being edited.
    void Assign(const CVectorEntity& source, CCanvas* canvas) override;
    // Anywhere inside the frame.
    bool HitTest(const CDPoint& point, CCanvas& canvas) const override;
    CVectorText* AsText() override;
    CVectorText* AsTextTarget() override;
    // A frame that the user resized keeps its width: auto-size ends.
    bool DragHandle(int handle, const CDPoint& point, CCanvas& canvas) override;
    // Never smaller than ConstrainResize allows.
    void ResizedBounds(CDRect& bounds, int handle, const CDPoint& point, CCanvas& canvas) const override;
    // The next drawing measures and formats again.
    void OnPropertiesChanged(int flags) override;
    // The end of a move or resize formats the lines in the new frame.
    void SetMode(bool tracking, CCanvas& canvas) override;
    CVectorEntity* CloneShape(CEntityContainer* container) const override;
    // Lines still to be formatted or placed.
    bool NeedsLayout() const override;
    // A text's snapshot keeps its characters, markers, caret place and how
    // many elements each line holds, not its glyphs: typing a character
    // keeps one for the undo step, and a glyph costs far more than its
    // character. Restored with a canvas, the glyphs are made again and
    // measured and the lines placed as they were (PlaceKeptLines); without
    // one at the next drawing. Below the top of a history it keeps only
    // what differs from the newer snapshot above it.
    std::unique_ptr<CVectorEntity> Snapshot() const override;
    void ShareWith(const CVectorEntity& newer) override;
    void TakeBackFrom(const CVectorEntity& newer) override;

    // Added after the rectangle's operations, in this order.

    virtual void BeginEdit();
    virtual void SetAutoSize(bool autoSize);
    // Markers are not counted.
    virtual int GlyphCount() const;
    // The glyphs of the selection; 0 without one.
    virtual int SelectedCount() const;
    // The characters of the selection; empty without one.
    virtual std::string SelectedText() const;
    // The opaque box behind the text, when the property record asks for it.
    virtual void DrawFrame(CCanvas& canvas);
    // The lines that meet the clip (the frame without one), and the
    // selection while the text is being edited.
    virtual void DrawContent(CCanvas& canvas, const CDRect* clip);
    // Format, switching to auto-size once when the formatter reports a
    // width bound it cannot honour; other failures beep and go on.
    virtual bool FormatChecked(CCanvas& canvas, TextRunPos* firstChanged, TextRunPos* tailStart);
    // Positions runs that a reader built and makes the frame hold them, one
    // text height per line.
    virtual void LayoutLines(CCanvas& canvas);

    // Content.

    // caret: not owned.
    void SetCaret(CTextCaret* caret) { m_textCaret = caret; }
    CTextCaret* TextCaret() const { return m_textCaret; }
    // Installs a formatter and hands back the previous one.
    std::unique_ptr<CFormatter> SetFormatter(std::unique_ptr<CFormatter> formatter);
    const CFormatter* Formatter() const { return m_formatter.get(); }
    // Replaces the content, one glyph per character; characters neither
    // printable nor white space become blanks. The caret goes to the start.
    void SetText(const std::string& text);
    // As SetText, for a text read from a file: its characters are kept as a
    // string until something first asks for its elements or its caret,
    // which then stand as SetText would have left them. A large markup
    // holds most of its texts unlaid-out, and a glyph costs far more than
    // its character.
    void SetReadText(const std::string& text);
    // The text as its glyphs spell it.
    std::string Text() const { return m_charsKept ? m_keptChars : ElementsText(m_elements); }
    // No element at all.
    bool IsEmpty() const { return !m_charsKept && m_elements.empty(); }
    void SetTextHeight(double height, CCanvas& canvas);
    void RequestReformat() { m_reformatPending = true; }
    // With force: formats at once when there is a canvas, otherwise at the
    // next drawing.
    void Refresh(int ignored, CCanvas* canvas, bool force);

    const CTextElementList& Elements() const { return ElementList(); }
    const CTextRunList& Runs() const { return m_runs; }
    TextElementPos Caret() const { return CaretPos(); }
    int CaretAfter() const { return m_caretAfter; }
    TextRunPos& CaretRun() { return m_caretRun; }
    // The run that holds the element, or the end of the run list.
    TextRunPos RunOf(TextElementPos element);
    void SyncCaretRun() { m_caretRun = RunOf(CaretPos()); }

    bool IsEditing() const { return m_editing; }
    bool IsAutoSize() const { return m_autoSize; }
    bool IsReformatPending() const { return m_reformatPending; }
    bool IsLayoutPending() const { return m_layoutPending; }
    void SetLayoutPending(bool pending) { m_layoutPending = pending; }
    bool IsFitPending() const { return m_fitPending; }

    // Geometry.

    CDPoint TextOrigin() const { return TextOriginFor(Angle(), m_bounds); }
    // The page rectangle of a line whose top lies topOffset (0 or negative)
    // below the first line's, of size (width along the line, height); an
    // all-zero rectangle at angles other than quarter turns.
    CDRect LineRect(double topOffset, int angle, const CDPoint& size, double aspect) const;
    CDRect RunRect(CTextRunList::const_iterator run, const CCanvas& canvas) const;
    // The widest run and the sum of the run heights.
    void TextExtent(double& width, double& height) const;
    // The frame that fits the laid-out text, with a margin along the lines:
    // along them it starts on the origin side, across them it keeps the far
    // side of the frame. False when it leaves the page. At other angles than
    // quarter turns the frame is left as passed.
    bool FittedFrame(const CCanvas* canvas, CDRect& frame) const;
    // The smallest frame a resize may leave: as wide as the widest element
    // and as high as the lines at the largest element height, its top kept
    // but not below the page.
    CDRect ConstrainResize(const CDRect& rect) const;
    // Fits the frame to the text now, when the fitted frame lies on the page;
    // the next formatting pass then fits it again (and clamps it to the page
    // or refuses it).
    void FitToText(CCanvas& canvas, bool on);

    // Layout.

    // Measures and formats what is pending, positions runs read from a
    // file, and brings the caret's run up to date.
    void Reformat(CCanvas& canvas);
    // Every element in the text's font at its height.
    void MeasureGlyphs(CCanvas& canvas);
    // One formatting pass; false, with the frame unchanged, when the text
    // does not fit on the page.
    bool Format(CCanvas& canvas, TextRunPos* firstChanged, TextRunPos* tailStart);
    // Inverts the selection from the marker to the next one, line by line.
    void InvertSelection(CCanvas& canvas, TextElementPos firstMarker);

    // The caret. It stands before (CaretAfter 0) or after (1) the element at
    // Caret; after an element and before the next one are the same place,
    // except at the end of a line. The key moves, typing and deletion need
    // the caret attached (SetCaret) and throw CCaretMissing without it; every
    // move or edit they refuse sounds the canvas's beep and changes nothing.
    // Keys work only while the text is being edited and upright on the
    // screen (its angle the view's).

    // The caret before the first element.
    void ResetCaret(CCanvas& canvas);
    // The page point of the top of the caret.
    void CaretPosition(const CCanvas& canvas, double& x, double& y);
    // Makes the on-screen caret, as high as the text, for a text being
    // edited upright.
    void CreateTextCaret(CCanvas& canvas);
    // Moves the on-screen caret to the caret; a caret behind blanks that run
    // past the frame is shown on the frame's edge, one outside the frame
    // across the lines is hidden.
    void RefreshCaret(CCanvas& canvas);
    // A page point inside the frame in text coordinates: x along the line
    // from its start, y from the top of the first line (0, negative below).
    // Throws std::out_of_range for a point outside the frame.
    CDPoint ToTextSpace(const CCanvas& canvas, const CDPoint& point) const;
    // The glyph whose nearer side is at the text point, and sets CaretAfter
    // to that side; after the last glyph of a line for a point beyond it,
    // of the text for a point below it. Never a marker: with no glyph to
    // take, the place before the first one (the end of a text without
    // glyphs).
    TextElementPos GlyphAt(const CDPoint& textPoint);
    void PlaceCaretAtTextPoint(CCanvas& canvas, const CDPoint& textPoint);
    // A click: ends the selection and places the caret at the nearest
    // character boundary; beeps outside the frame, does nothing on a text
    // that is not upright.
    void PlaceCaretAt(CCanvas& canvas, const CDPoint& point);
    // The key moves. Control (asked of the canvas) makes Home and End go to
    // the ends of the text instead of the line.
    void CaretLeft(CCanvas& canvas);
    void CaretRight(CCanvas& canvas);
    void CaretUp(CCanvas& canvas);
    void CaretDown(CCanvas& canvas);
    void CaretHome(CCanvas& canvas);
    void CaretEnd(CCanvas& canvas);
    // A key move with Shift: the caret moves as the move takes it and the
    // selection runs from its anchor to the caret's new place. The anchor
    // is the end of the selection away from the caret, or the caret's place
    // without a selection; a caret back at its anchor leaves no selection.
    void MoveCaretSelecting(CCanvas& canvas, void (CVectorText::*move)(CCanvas&));

    // Editing. With a canvas each edit formats the text at once and repaints
    // only the lines it changed and what the frame gave up; an edit that
    // would push the text off the page is taken back.

    // Deletes every marker; whether there was one.
    bool RemoveMarkers();
    // The two markers of the selection (the second may be the end); false,
    // with last the end, without one.
    bool SelectionRange(TextElementPos& first, TextElementPos& last);
    // Types one character at the caret, replacing the selection. Refused:
    // a character neither printable nor white space, white space into an
    // empty text (or one whose glyphs are all selected), a character past
    // kMaxTextLength, and a text that is not upright. Without a canvas the
    // glyph goes in and the next drawing formats. refresh: repaint the changed lines and beep when the
    // character is taken back.
    void InsertChar(CCanvas* canvas, char c, bool refresh);
    // Whether InsertChar would type the character rather than refuse it
    // (on the canvas, when there is one).
    bool TakesChar(const CCanvas* canvas, char c) const;
    // Types every character, repainting the whole text once at the end.
    void InsertString(CCanvas& canvas, const std::string& text);
    // Types every character with its repaint, characters that are not
    // printable as blanks.
    void InsertTyped(CCanvas& canvas, const std::string& text);
    // direction 1: the character after the caret (Delete); any other: the
    // one before it (Backspace).
    void DeleteChar(CCanvas& canvas, int direction);
    // Requires a selection.
    void DeleteSelection(CCanvas& canvas);
    // Mouse selection: an empty selection at the character boundary nearest
    // the point, then its moving end dragged to another. Both need a point
    // inside the frame; the caret is placed by PlaceCaretAt first.
    void BeginSelection(CCanvas& canvas, const CDPoint& point);
    void ExtendSelection(CCanvas& canvas, const CDPoint& point);
    // Selects the first occurrence of the pattern (case matters) and puts
    // the caret after it; returns the element after the match, or the end
    // with a beep when there is none (an empty pattern matches nothing).
    TextElementPos Find(const std::string& pattern, CCanvas& canvas);
    // Deletes the marker at the position and the marker before it; the
    // position becomes the element after that one.
    void RemoveMarkerPair(TextElementPos& position);

protected:
    CFormatter& EnsureFormatter();
    // The palette colour of the index, through the page; the default colour
    // without one.
    CVColor PaletteColorOf(int index) const;
    // The elements and the caret's place among them: every use goes through
    // these, which make the glyphs of characters kept by SetReadText first.
    CTextElementList& ElementList()
    {
        MakeKeptGlyphs();
        return m_elements;
    }
    const CTextElementList& ElementList() const
    {
        MakeKeptGlyphs();
        return m_elements;
    }
    TextElementPos& CaretPos()
    {
        MakeKeptGlyphs();
        return m_caret;
    }
    TextElementPos CaretPos() const
    {
        MakeKeptGlyphs();
        return m_caret;
    }
    // The element list and the runs were made anew, not through the
    // editing operations.
    void ElementsReplaced();
    // A text that took a snapshot's content makes its glyphs and lines, as
    // the text held them when the snapshot was taken, measured and placed:
    // what reads them before the next drawing finds them as they were.
    void PlaceKeptLines(CCanvas& canvas);

    // The glyph the current typing step has just inserted; not owned.
    CTextElement* m_lastInserted = nullptr;
    // Made late with the elements for a snapshot's text, hence mutable.
    mutable CTextRunList m_runs;
    mutable TextRunPos m_caretRun;
    std::unique_ptr<CFormatter> m_formatter;
    // 0: the caret stands before the element at m_caret, 1: after it.
    int m_caretAfter = 0;
    // Not owned.
    CTextCaret* m_textCaret = nullptr;
    bool m_editing = false;
    bool m_autoSize = false;
    bool m_reformatPending = false;
    bool m_layoutPending = false;
    bool m_fitPending = false;

private:
    // Owns its elements. Made late (ElementList) for a text read from a
    // file, hence mutable. A subclass that fills the list itself calls
    // ElementsReplaced after.
    mutable CTextElementList m_elements;
    mutable TextElementPos m_caret;
    // The characters SetReadText or a snapshot kept, already as the glyphs
    // will hold them, while m_charsKept: the elements are empty then, and
    // there are no runs. A text read has no m_kept: its caret is at the
    // start.
    mutable std::string m_keptChars;
    mutable bool m_charsKept = false;
    // What a snapshot keeps besides its characters (vector_text_p.h).
    struct CKeptContent;
    mutable std::unique_ptr<CKeptContent> m_kept;
    // Set while Snapshot copies the text: the copy keeps the characters.
    mutable bool m_copyKeepsChars = false;
    // How many of the elements are markers, counted when the list held
    // m_countedSize elements and kept up to date by InsertElement and
    // EraseElement: typing and painting ask at every key whether there is
    // a selection, and a long text is not walked for it.
    static constexpr std::size_t kNotCounted = ~std::size_t(0);
    mutable std::size_t m_countedSize = kNotCounted;
    mutable std::size_t m_countedMarkers = 0;
    std::size_t MarkerCount() const;
    // The elements inserted and erased by InsertElement and EraseElement so
    // far, with which a mark of the list tells one that only took a glyph
    // at its end since.
    std::size_t m_elementEdits = 0;
    struct CListMark;
    CListMark MarkList() const;
    // Whether the list holds what it held at the mark, and a glyph appended
    // since (appended) or nothing more (not appended).
    bool ListSince(const CListMark& mark, bool appended) const;
    // What a text being typed into knows of its last snapshot and of the
    // pass that formatted its lines (vector_text_p.h), made when first
    // asked for: a text read or a snapshot holds none.
    struct CTypingRecords;
    mutable std::unique_ptr<CTypingRecords> m_typing;
    CTypingRecords& Typing() const;
    // The runs are no pass's any more.
    void ForgetFormatted();
    TextRunPos FormatLines(CFormatter& formatter, double bound, double angle, TextRunPos* firstChanged);

    void MakeKeptGlyphs() const
    {
        if (m_charsKept)
            MakeGlyphsOfKeptChars();
    }
    void MakeGlyphsOfKeptChars() const;

    // The state of the source after the base part: elements, runs, caret,
    // formatter and flags.
    void CopyContent(const CVectorText& source);
    // The source's elements, lines and caret as a snapshot keeps them.
    void KeepContentOf(const CVectorText& source);
    // The characters, and what a snapshot keeps besides, become the content,
    // with the source's formatter and flags; the copy of the formatter is
    // made first, so that a failure leaves the text as it was.
    void KeepChars(std::string chars, std::unique_ptr<CKeptContent> kept, const CVectorText& source);
    // The caret's side, the caret that edits the text, and the editing and
    // layout flags.
    void CopyFlags(const CVectorText& source);

    // The text's angle is the view's.
    bool IsUpright(const CCanvas& canvas) const;
    // The page's height-to-width ratio that glyph widths are scaled by.
    double PageRatio() const;
    // Measures the elements [first, last) in the text's font.
    void MeasureElements(CCanvas& canvas, TextElementPos first, TextElementPos last);
    // Maps a text point to the page.
    CDPoint ToPageSpace(const CCanvas& canvas, const CDPoint& textPoint) const;
    // The offsets along the lines that a page rectangle spans, as
    // ToTextSpace maps them; false at angles other than quarter turns.
    bool AlongLine(const CCanvas& canvas, const CDRect& rect, double& low, double& high) const;
    // Formats what is pending and brings the caret's run up to date, so
    // that a key reads laid-out lines.
    void EnsureLaidOut(CCanvas& canvas);
    // The preconditions of the key moves; false when the move is refused.
    bool BeginCaretMove(CCanvas& canvas);
    // Up or down: the nearest character boundary on the next line.
    void CaretToNextLine(CCanvas& canvas, bool down);

    // The lists stay consistent whatever is erased: the runs that begin or
    // end at the element move to the one after it first. Returns the next
    // element. The caret must not stand on the element.
    TextElementPos EraseElement(TextElementPos element);
    // Puts a new element before the position; a run that began there begins
    // at the new element when it was the first one.
    TextElementPos InsertElement(TextElementPos position, std::unique_ptr<CTextElement> element);
    // A caret on a marker goes to the same place beside a glyph; a text left
    // with markers only loses them.
    void KeepCaretOffMarkers();
    // A selection marker at the boundary nearest the element, on its side.
    std::unique_ptr<CTextElement> SelectionMarker(TextElementPos element, int after) const;
    // Where a selection marker for that boundary goes.
    TextElementPos MarkerPlace(TextElementPos element, int after) const;
    // Moves a caret on a marker beside the nearest glyph; false, nothing
    // moved, when the text holds no glyph.
    bool StepCaretOffMarker();
    // Erases the selection with its markers; the caret takes the place it
    // leaves.
    void EraseSelection();
    // The character boundaries, counted in glyphs from the start of the
    // text, of the caret and of the selection's two markers (false without
    // a selection).
    std::size_t CaretBoundary();
    bool SelectionBoundaries(std::size_t& first, std::size_t& last);

    // The repaint of an edit.
    void WidenChangedRuns(TextRunPos& first, TextRunPos& last);
    CDRect ChangedLinesRect(TextRunPos first, TextRunPos last, double aspect, double y0) const;
    void ReflowAfterDelete(CCanvas& canvas);
    void InvalidateRect(CCanvas& canvas, const CDRect& rect);
};

// The part of the old frame that the new one, sharing the corner at the
// text's origin, no longer covers: empty when nothing is lost, the whole old
// frame when no single strip describes the change.
CDRect LostStrip(const CDRect& oldFrame, const CDRect& newFrame);
