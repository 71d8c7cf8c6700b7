#pragma once

// A text entity for the tests: it reaches the element and run lists as the
// editing and the readers of the text kinds do, and a page with a palette
// whose contrast and background colours differ from its entries.

#include "test_page.h"
#include "vector_text.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

class CTextProbe : public CVectorText
{
public:
    CTextProbe(const CDRect& frame, const CVectEntityProp& properties, CEntityContainer* container)
        : CVectorText(frame, properties, container, nullptr)
    {
    }

    // The caret before the element at the index.
    void SetCaretIndex(int index) { CaretPos() = std::next(ElementList().begin(), index); }
    // The caret on that side of the element at the index.
    void SetCaretPlace(int index, int after)
    {
        SetCaretIndex(index);
        m_caretAfter = after;
        SyncCaretRun();
    }
    int CaretIndex() const
    {
        return static_cast<int>(
            std::distance(ElementList().cbegin(), CTextElementList::const_iterator(CaretPos())));
    }
    // A selection marker before the element at the index.
    void InsertMarker(int index)
    {
        ElementList().insert(std::next(ElementList().begin(), index),
                             std::make_unique<CTextHighlight>(CDPoint(0, 0), CVColor(0, 0, 0), 1, 0.0,
                                                              CVColor(255, 255, 255)));
    }
    // Appends a glyph as a typing step does, measured on the canvas.
    void Type(CCanvas& canvas, char c)
    {
        ElementList().push_back(std::make_unique<CTextGlyph>(c));
        m_lastInserted = ElementList().back().get();
        m_lastInserted->Measure(&canvas, TextHeight(), 1.0);
    }
    void EndTyping() { m_lastInserted = nullptr; }
    // Runs as a reader builds them: counts of elements, one after the other.
    void SetRuns(std::initializer_list<int> counts)
    {
        m_runs.clear();
        TextElementPos next = ElementList().begin();
        for (int count : counts)
        {
            const TextElementPos begin = next;
            std::advance(next, count);
            m_runs.emplace_back(begin, next);
        }
        m_layoutPending = true;
        m_reformatPending = false;
    }
};

// Black and red, a background of light grey and a contrast of blue.
class CTextPage : public CTestPage
{
public:
    CTextPage() : CTestPage({CVColor(0, 0, 0), CVColor(255, 0, 0)}, {{"one", "me"}})
    {
        m_background = CVColor(250, 250, 250);
        m_contrast = CVColor(0, 0, 255);
    }
};

// Properties of a text 0.02 high in red at the angle.
inline CVectEntityProp TextProps(double angle = 0.0)
{
    CVectEntityProp prop;
    prop.SetTextHeight(0.02);
    prop.SetAngle(angle);
    prop.SetColor(1);
    return prop;
}

inline CDRect Frame(double x0, double x1, double y0, double y1)
{
    return CDRect(CDRange::FromLimits(x0, x1), CDRange::FromLimits(y0, y1));
}

// Frames worked out in page arithmetic, to the last few bits.
inline void ExpectNear(const CDRect& actual, const CDRect& expected)
{
    EXPECT_NEAR(actual.MinX(), expected.MinX(), 1e-12) << "x low";
    EXPECT_NEAR(actual.MaxX(), expected.MaxX(), 1e-12) << "x high";
    EXPECT_NEAR(actual.MinY(), expected.MinY(), 1e-12) << "y low";
    EXPECT_NEAR(actual.MaxY(), expected.MaxY(), 1e-12) << "y high";
}

// The caret's index in the element list.
inline int CaretIndex(const CVectorText& text)
{
    return static_cast<int>(
        std::distance(text.Elements().cbegin(), CTextElementList::const_iterator(text.Caret())));
}

// Every run refers to the text's own elements and they tile the list.
inline void ExpectRunsTile(const CVectorText& text)
{
    auto next = text.Elements().cbegin();
    for (const CTextRun& run : text.Runs())
    {
        EXPECT_EQ(CTextElementList::const_iterator(run.Begin()), next);
        next = run.End();
    }
    EXPECT_EQ(next, text.Elements().cend());
}

// The text of every run, in order.
inline std::vector<std::string> RunTexts(const CVectorText& text)
{
    std::vector<std::string> lines;
    for (const CTextRun& run : text.Runs())
        lines.push_back(run.Text());
    return lines;
}
