#pragma once

// Line formatters: they break the measured elements of a text into lines and
// bring the text's run list up to date, re-ranging the runs in order,
// appending runs when more lines are needed and erasing the runs left over.
// Every run of the text is measured and placed, one line below the other.
//
// CFormatter breaks only where the next character no longer fits or at a
// line break. CWordWrapFormatter breaks between words and falls back to
// breaking by characters, for the whole text, when a word is longer than a
// line on its own.

#include <cfloat>
#include <cstddef>
#include <exception>
#include <memory>

#include "text_element.h"

// The tests that the formatters and the text entity apply to elements.

// A glyph of white space, line breaks included.
struct IsGlyphSpace
{
    bool operator()(const CTextElement& element) const;
    bool operator()(const std::unique_ptr<CTextElement>& element) const { return (*this)(*element); }
};

// White space other than a line break; a marker is not blank.
struct IsBlank
{
    bool operator()(const CTextElement& element) const;
    bool operator()(const std::unique_ptr<CTextElement>& element) const { return (*this)(*element); }
};

// Adds each element's width to the running sum; true while the sum stays
// within the limit (to DBL_EPSILON).
class FitsWidth
{
public:
    FitsWidth(double limit, double& sum) : m_limit(limit), m_sum(&sum) {}
    bool operator()(const CTextElement& element) const
    {
        *m_sum += element.Width();
        return m_limit - *m_sum > -DBL_EPSILON;
    }
    bool operator()(const std::unique_ptr<CTextElement>& element) const { return (*this)(*element); }

private:
    double m_limit;
    double* m_sum;
};

// As FitsWidth, but a line break never fits and leaves the sum alone.
class FitsOnLine
{
public:
    FitsOnLine(double limit, double& sum) : m_fits(limit, sum) {}
    bool operator()(const CTextElement& element) const { return !element.IsLineBreak() && m_fits(element); }
    bool operator()(const std::unique_ptr<CTextElement>& element) const { return (*this)(*element); }

private:
    FitsWidth m_fits;
};

// Accumulations over elements.
struct WidthSum
{
    double operator()(double running, const std::unique_ptr<CTextElement>& element) const
    {
        return running + element->Width();
    }
};

struct HeightSum
{
    double operator()(double running, const std::unique_ptr<CTextElement>& element) const
    {
        return running + element->Height();
    }
};

// A run whose bottom lies below y.
class IsBelowY
{
public:
    explicit IsBelowY(double y) : m_y(y) {}
    bool operator()(const CTextRun& run) const { return run.Position().Y() < m_y; }

private:
    double m_y;
};

// A run whose range holds the element position.
class RunContains
{
public:
    explicit RunContains(TextElementPos position) : m_position(position) {}
    bool operator()(const CTextRun& run) const;

private:
    TextElementPos m_position;
};

class CFormatter
{
public:
    // A formatter reports a width bound it cannot honour with it; the two
    // formatters here never do.
    class CBoundsWidthException : public std::exception
    {
    public:
        const char* what() const noexcept override { return "line width bound cannot be met"; }
    };

    static constexpr double kDefaultTolerance = 0.0003;

    CFormatter() = default;
    CFormatter(const CFormatter&) = default;
    CFormatter& operator=(const CFormatter&) = delete;

    // The virtual operations, in slot order.

    // Lays out the elements [first, end) in lines no longer than bound
    // (page units) and updates runs to them. firstChangedOut, when given,
    // receives the first run created or re-ranged (the end when none was).
    // Returns the first run of the stretch at the end that kept its range,
    // or the end of the run list. The elements must have been measured.
    // angle: the text angle in degrees, which decides whether words are
    // measured by their widths (0 and 180) or their heights.
    virtual TextRunPos Format(double bound, TextElementPos first, TextElementPos end, CTextRunList& runs,
                              TextRunPos* firstChangedOut, double angle);
    virtual std::unique_ptr<CFormatter> Clone() const;
    virtual ~CFormatter() = default;
    // Added after the operations above. As Format, with the same result and
    // changes reported, for runs that the last Format or FormatAppended of
    // this formatter made with the same bound and angle of the same
    // elements but those appended at the end since (and measured): only the
    // last lines are laid out again, not a long text whole at every key.
    virtual TextRunPos FormatAppended(double bound, TextElementPos first, TextElementPos end, CTextRunList& runs,
                                      TextRunPos* firstChangedOut, double angle);

    double Tolerance() const { return m_tolerance; }
    // The room a line keeps beyond or within its bound.
    double Slack() const { return 2.0 * m_tolerance; }
    // The index of the first run the last pass laid out: 0 but for one of
    // FormatAppended.
    std::size_t Restart() const { return m_restart; }

protected:
    std::size_t m_restart = 0;

private:
    double m_tolerance = kDefaultTolerance;
};

class CWordWrapFormatter : public CFormatter
{
public:
    CWordWrapFormatter() = default;
    CWordWrapFormatter(const CWordWrapFormatter&) = default;

    TextRunPos Format(double bound, TextElementPos first, TextElementPos end, CTextRunList& runs,
                      TextRunPos* firstChangedOut, double angle) override;
    std::unique_ptr<CFormatter> Clone() const override;
    TextRunPos FormatAppended(double bound, TextElementPos first, TextElementPos end, CTextRunList& runs,
                              TextRunPos* firstChangedOut, double angle) override;

private:
    // The last pass broke the text by characters.
    bool m_byCharacters = false;
};
