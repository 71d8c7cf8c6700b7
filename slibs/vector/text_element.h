#pragma once

// The laid-out content of a text entity: one glyph per character, markers
// that selection and find put between the characters, and the runs (lines)
// that the line formatter cuts the element list into.
//
// An element is measured in its own frame: its box starts at the origin, its
// width is its advance along the line and its height the text height. Glyphs
// and markers sit on their line at (x, 0); a run sits at (0, y), y being the
// offset of the line's bottom below the top of the text (0 or negative).
//
// The element list owns its elements. Positions in it are list iterators,
// which stay valid while other elements are inserted or erased; runs and the
// caret hold such positions, so an element must not be erased while a run
// still begins or ends at it.

#include <algorithm>
#include <list>
#include <memory>
#include <string>

#include "point_rect.h"
#include "vcolor.h"

class CCanvas;

// Texts are in windows-1252, whatever the process's locale: its printable
// characters are 0x20-0x7E and 0x80-0xFF, but for the five bytes the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90 and 0x9D).
bool IsPrintableTextChar(char c);
// Blank, tab, line feed, vertical tab, form feed and carriage return.
bool IsTextWhiteSpace(char c);
// What a text keeps of a character it is given: the character when it is
// printable or white space, else a blank.
char KeptTextChar(char c);

class CTextElement
{
public:
    CTextElement() = default;
    CTextElement(const CTextElement&) = default;
    CTextElement& operator=(const CTextElement&) = default;
    virtual ~CTextElement() = default;

    // The virtual operations, in slot order.

    virtual std::unique_ptr<CTextElement> Clone() const = 0;
    // Draws the element with its line placed at the origin.
    virtual void Draw(CCanvas& canvas, const CDPoint& origin) const = 0;
    virtual bool IsGlyph() const { return false; }
    virtual bool IsSpace() const { return false; }
    virtual char GetChar() const { return '\0'; }
    // Position and extent become zero.
    virtual void Reset();
    // scale: the page's height-to-width ratio. The base only resets the
    // position.
    virtual void Measure(CCanvas* canvas, double height, double scale);
    // Places the element at x on its line and moves x past it.
    virtual void Advance(double& x);

    const CDPoint& Position() const { return m_position; }
    void SetPosition(const CDPoint& position) { m_position = position; }
    const CDRect& Extent() const { return m_extent; }
    void SetExtent(const CDRect& extent) { m_extent = extent; }
    double Width() const { return m_extent.Width(); }
    double Height() const { return m_extent.Height(); }
    // A carriage return or a line feed.
    bool IsLineBreak() const { return GetChar() == '\r' || GetChar() == '\n'; }

protected:
    CDRect m_extent{CDPoint(0.0, 0.0), CDPoint(0.0, 0.0)};
    CDPoint m_position{0.0, 0.0};
};

using CTextElementList = std::list<std::unique_ptr<CTextElement>>;
using TextElementPos = CTextElementList::iterator;

// The first marker (an element that is not a glyph) from the position on,
// or the end.
template <class Position>
Position NextMarker(Position from, Position end)
{
    return std::find_if(from, end, [](const auto& element) { return !element->IsGlyph(); });
}

// One character.
class CTextGlyph : public CTextElement
{
public:
    explicit CTextGlyph(char character) : m_char(character) {}
    CTextGlyph(const CTextGlyph&) = default;

    std::unique_ptr<CTextElement> Clone() const override;
    // Printable characters only: blanks, tabs, line breaks and control
    // characters draw nothing.
    void Draw(CCanvas& canvas, const CDPoint& origin) const override;
    bool IsGlyph() const override { return true; }
    bool IsSpace() const override;
    char GetChar() const override { return m_char; }
    // Printable and white-space characters take the canvas's character
    // aspect in its current font; line breaks are zero wide. A control
    // character, and any character without a canvas, keeps its extent.
    void Measure(CCanvas* canvas, double height, double scale) override;

private:
    char m_char;
};

// A zero-wide marker at one end of a selection or a find result. Its
// colours travel with it; the selection painting does not use them.
class CTextHighlight : public CTextElement
{
public:
    CTextHighlight(const CDPoint& position, const CVColor& fillColor, int lineStyle, double lineWidth,
                   const CVColor& outlineColor);
    CTextHighlight(const CTextHighlight&) = default;

    std::unique_ptr<CTextElement> Clone() const override;
    void Draw(CCanvas& canvas, const CDPoint& origin) const override;

    const CVColor& FillColor() const { return m_fillColor; }
    int LineStyle() const { return m_lineStyle; }
    double LineWidth() const { return m_lineWidth; }
    const CVColor& OutlineColor() const { return m_outlineColor; }

private:
    CVColor m_fillColor;
    int m_lineStyle;
    double m_lineWidth;
    CVColor m_outlineColor;
};

// One laid-out line: the elements from Begin up to, not including, End.
// Runs are held and copied by value.
class CTextRun : public CTextElement
{
public:
    // The range is not set.
    CTextRun() = default;
    CTextRun(TextElementPos begin, TextElementPos end) : m_begin(begin), m_end(end) {}
    CTextRun(const CTextRun&) = default;
    CTextRun& operator=(const CTextRun&) = default;

    // None: a run is never cloned through the element interface.
    std::unique_ptr<CTextElement> Clone() const override;
    // Every element of the range, at the run's height below the origin.
    void Draw(CCanvas& canvas, const CDPoint& origin) const override;
    // Only the elements whose box along the line, widened by the run's
    // height on both sides for what a glyph draws beyond its advance,
    // meets the range from low to high (line offsets): a repaint of a
    // line's end does not draw the whole line again.
    void DrawAlong(CCanvas& canvas, const CDPoint& origin, double low, double high) const;
    // The extent from the elements, which must have been measured; an empty
    // range measures 1e-8 by 1e-8. The arguments are not used.
    void Measure(CCanvas* canvas, double height, double scale) override;
    // y is the bottom of the line above: the run goes below it and lays its
    // elements out from 0.
    void Advance(double& y) override;

    // Added after the element operations.
    virtual TextElementPos Begin() const { return m_begin; }
    virtual TextElementPos& BeginRef() { return m_begin; }
    virtual TextElementPos End() const { return m_end; }
    virtual TextElementPos& EndRef() { return m_end; }
    // Grows the extent by a box along the line: widths add up, the height is
    // the larger one.
    virtual void Extend(const CDRect& box);

    // The characters of the run's glyphs, line breaks included.
    std::string Text() const;
    std::string TextWithoutBreaks() const;

private:
    TextElementPos m_begin{};
    TextElementPos m_end{};
};

using CTextRunList = std::list<CTextRun>;
using TextRunPos = CTextRunList::iterator;

// A clone of every element, in order.
CTextElementList CopyElements(const CTextElementList& source);
// The runs of a copied text: each copy takes as many elements of the new
// list, one after the other from its start, as its source run holds of the
// source list. A count never reaches past the end of either list.
CTextRunList CopyRuns(const CTextRunList& sourceRuns, const CTextElementList& sourceElements,
                      CTextElementList& elements);
// (width, height) of the runs from first to last, both included: the widest
// run, at least the box's length along the line (its width at 0 and 180
// degrees, its height times scale at other angles), and the sum of the
// heights. A last run before the first gives the box's length and 0. The top
// offset does not enter the result.
CDPoint RunsExtent(const CTextRunList& runs, CTextRunList::const_iterator first,
                   CTextRunList::const_iterator last, const CDRect& box, double angle, double topOffset,
                   double scale);
// The characters of every glyph in list order; markers are skipped.
std::string ElementsText(const CTextElementList& elements);
// The position designates an element of the list (the end does not).
bool ElementListContains(const CTextElementList& elements, CTextElementList::const_iterator position);

// Raises (width, height) to the extent of every element it is applied to:
// the largest character box of a text.
struct MaxExtent
{
    double width = 0.0;
    double height = 0.0;

    void operator()(const CTextElement& element)
    {
        if (element.Width() > width)
            width = element.Width();
        if (element.Height() > height)
            height = element.Height();
    }
    void operator()(const std::unique_ptr<CTextElement>& element) { (*this)(*element); }
};
