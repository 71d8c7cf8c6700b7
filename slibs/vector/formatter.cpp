#include "formatter.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <list>
#include <numeric>
#include <utility>
#include <vector>

bool IsGlyphSpace::operator()(const CTextElement& element) const
{
    return element.IsGlyph() && std::isspace(static_cast<unsigned char>(element.GetChar())) != 0;
}

bool IsBlank::operator()(const CTextElement& element) const
{
    return std::isspace(static_cast<unsigned char>(element.GetChar())) != 0 && !element.IsLineBreak();
}

bool RunContains::operator()(const CTextRun& run) const
{
    for (TextElementPos it = run.Begin(); it != run.End(); ++it)
        if (it == m_position)
            return true;
    return false;
}

namespace
{

// One pass over a run list: each line found takes the next run, which is
// re-ranged when its range differs, or a new run at the end; what is left
// over goes at the end of the pass.
class CLinePlacer
{
public:
    explicit CLinePlacer(CTextRunList& runs)
        : m_runs(runs), m_current(runs.begin()), m_tailStart(runs.end()), m_firstChanged(runs.end())
    {
    }
    // A pass that starts at a run: those before it stay, as a whole pass
    // would find and leave them.
    CLinePlacer(CTextRunList& runs, TextRunPos from) : CLinePlacer(runs)
    {
        m_current = from;
        if (from != runs.begin())
        {
            m_y = std::prev(from)->Position().Y();
            m_inTail = true;
            m_tailStart = runs.begin();
        }
    }

    void PlaceLine(TextElementPos lineStart, TextElementPos lineEnd)
    {
        bool changed = true;
        if (m_current == m_runs.end())
        {
            m_current = m_runs.emplace(m_runs.end(), lineStart, lineEnd);
        }
        else if (m_current->Begin() != lineStart || m_current->End() != lineEnd)
        {
            m_current->BeginRef() = lineStart;
            m_current->EndRef() = lineEnd;
        }
        else
        {
            changed = false;
        }

        if (changed)
        {
            if (m_firstChanged == m_runs.end())
                m_firstChanged = m_current;
            m_inTail = false;
        }
        else if (!m_inTail)
        {
            m_inTail = true;
            m_tailStart = m_current;
        }

        m_current->Measure(nullptr, 0.0, 0.0);
        m_current->Advance(m_y);
        ++m_current;
    }

    TextRunPos Finish(TextRunPos* firstChangedOut)
    {
        m_runs.erase(m_current, m_runs.end());
        if (firstChangedOut != nullptr)
            *firstChangedOut = m_firstChanged;
        return m_inTail ? m_tailStart : m_runs.end();
    }

private:
    CTextRunList& m_runs;
    TextRunPos m_current;
    double m_y = 0.0;
    TextRunPos m_tailStart;
    bool m_inTail = false;
    TextRunPos m_firstChanged;
};

TextElementPos SkipBlanks(TextElementPos from, TextElementPos end)
{
    return std::find_if_not(from, end, IsBlank());
}

// Where a pass over a text typed at its end starts again: at the last line
// but one, as typing at the end changes no line before the last (a word
// typed on in the last line leaves the line before it as it ends).
std::size_t RestartIndex(const CTextRunList& runs)
{
    return runs.size() < 2 ? 0 : runs.size() - 2;
}

// Breaks the lines from lineStart on where the next character no longer
// fits.
void BreakByCharacters(double limit, TextElementPos lineStart, TextElementPos end, CLinePlacer& placer)
{
    while (lineStart != end)
    {
        // A line break belongs to the line it starts.
        TextElementPos scanFrom = lineStart;
        if ((*lineStart)->IsLineBreak())
            ++scanFrom;
        double sum = 0.0;
        TextElementPos lineEnd = std::find_if_not(scanFrom, end, FitsOnLine(limit, sum));
        if (lineEnd == lineStart)
            lineEnd = std::next(lineStart);
        placer.PlaceLine(lineStart, lineEnd);
        lineStart = lineEnd;
    }
}

// The lines between words from lineStart on, the text starting at first;
// false for a word too long for a line of its own.
bool BreakBetweenWords(double limit, bool alongWidth, TextElementPos first, TextElementPos lineStart,
                       TextElementPos end, std::vector<std::pair<TextElementPos, TextElementPos>>& lines)
{
    while (lineStart != end)
    {
        double length = 0.0;
        TextElementPos scan = lineStart;
        TextElementPos wordStart = lineStart;
        while (scan != end && length <= limit)
        {
            wordStart = scan;
            TextElementPos textStart;
            if (wordStart == first)
            {
                // Leading white space of the text, line breaks included,
                // goes with the first word.
                textStart = std::find_if_not(wordStart, end, IsGlyphSpace());
                if (textStart == end)
                    break;
            }
            else
            {
                textStart = SkipBlanks(wordStart, end);
                if (textStart == end)
                    break;
                if ((*textStart)->IsLineBreak())
                {
                    if (textStart != lineStart)
                        break;
                    scan = std::next(textStart);
                    continue;
                }
            }
            scan = std::find_if(textStart, end, IsGlyphSpace());
            length = alongWidth ? std::accumulate(wordStart, scan, length, WidthSum())
                                : std::accumulate(wordStart, scan, length, HeightSum());
        }

        TextElementPos lineEnd;
        if (length > limit)
        {
            if (wordStart == lineStart)
                return false;
            // The blanks before the word stay here; the word starts the next
            // line.
            lineEnd = SkipBlanks(wordStart, end);
        }
        else
        {
            // Blanks after the last word join the line, however wide.
            lineEnd = SkipBlanks(scan, end);
            if (lineEnd == lineStart)
                lineEnd = end;
        }
        lines.emplace_back(lineStart, lineEnd);
        lineStart = lineEnd;
    }
    return true;
}

} // namespace

TextRunPos CFormatter::Format(double bound, TextElementPos first, TextElementPos end, CTextRunList& runs,
                              TextRunPos* firstChangedOut, double angle)
{
    (void)angle;
    m_restart = 0;
    CLinePlacer placer(runs);
    BreakByCharacters(bound - Slack(), first, end, placer);
    return placer.Finish(firstChangedOut);
}

TextRunPos CFormatter::FormatAppended(double bound, TextElementPos first, TextElementPos end,
                                      CTextRunList& runs, TextRunPos* firstChangedOut, double angle)
{
    (void)angle;
    m_restart = RestartIndex(runs);
    const TextRunPos from = std::next(runs.begin(), static_cast<std::ptrdiff_t>(m_restart));
    CLinePlacer placer(runs, from);
    BreakByCharacters(bound - Slack(), from == runs.end() ? first : from->Begin(), end, placer);
    return placer.Finish(firstChangedOut);
}

std::unique_ptr<CFormatter> CFormatter::Clone() const
{
    return std::make_unique<CFormatter>(*this);
}

TextRunPos CWordWrapFormatter::Format(double bound, TextElementPos first, TextElementPos end,
                                      CTextRunList& runs, TextRunPos* firstChangedOut, double angle)
{
    // The lines are found first and placed afterwards: a word too long for a
    // line of its own sends the whole text to character breaking, which then
    // starts from the runs as they were and reports its changes against them.
    std::vector<std::pair<TextElementPos, TextElementPos>> lines;
    m_restart = 0;
    m_byCharacters = !BreakBetweenWords(bound + Slack(), angle == 0.0 || angle == 180.0, first, first, end, lines);
    if (m_byCharacters)
        return CFormatter::Format(bound, first, end, runs, firstChangedOut, 0.0);
    CLinePlacer placer(runs);
    for (const auto& [start, stop] : lines)
        placer.PlaceLine(start, stop);
    return placer.Finish(firstChangedOut);
}

TextRunPos CWordWrapFormatter::FormatAppended(double bound, TextElementPos first, TextElementPos end,
                                              CTextRunList& runs, TextRunPos* firstChangedOut, double angle)
{
    // A text broken by characters stays so: typing on at its end lengthens
    // no word that fits and shortens none.
    if (m_byCharacters)
        return CFormatter::FormatAppended(bound, first, end, runs, firstChangedOut, 0.0);
    m_restart = RestartIndex(runs);
    const TextRunPos from = std::next(runs.begin(), static_cast<std::ptrdiff_t>(m_restart));
    std::vector<std::pair<TextElementPos, TextElementPos>> lines;
    if (!BreakBetweenWords(bound + Slack(), angle == 0.0 || angle == 180.0, first,
                           from == runs.end() ? first : from->Begin(), end, lines))
    {
        m_byCharacters = true;
        return CFormatter::Format(bound, first, end, runs, firstChangedOut, 0.0);
    }
    CLinePlacer placer(runs, from);
    for (const auto& [start, stop] : lines)
        placer.PlaceLine(start, stop);
    return placer.Finish(firstChangedOut);
}

std::unique_ptr<CFormatter> CWordWrapFormatter::Clone() const
{
    return std::make_unique<CWordWrapFormatter>(*this);
}
