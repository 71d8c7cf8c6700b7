#pragma once

// A viewer window over one page with an editable markup attached, for the
// control's markup dialogs: entities put on the editable page and selected,
// the dialogs run with a script of what the user does, and what a dialog
// showed read from its windows.

#include "view/kern_view_layers_testing.h"

#include <markup_page.h>
#include <markup_rectangle.h>
#include <standin_resource.h>
#include <vect_entity_prop.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dialogstest
{

using namespace kernviewtest;

// What an entity holds, or is to be made with.
struct Look
{
    double width = 0.0;
    int style = 1;
    bool filled = false;
    int color = 0;
    int fillColor = 0;
    bool highlight = false;
};

class MarkupDialogsTest : public KernViewLayersTest
{
protected:
    void TearDown() override
    {
        EXPECT_THAT(StandInScriptReport(), testing::ElementsAre());
        KernViewLayersTest::TearDown();
    }

    // The page with an editable markup of one layer of the view's author.
    void OpenEditable()
    {
        OpenPage();
        m_document = AttachMarkup("edit.mrk", {{"L0", kAuthor}}, true);
    }

    CMarkupPage& Page() const { return *m_document->GetPage(0); }

    // A rectangle of the look on the editable page, selected.
    CVectorEntity* AddSelected(const Look& look)
    {
        CVectEntityProp prop;
        prop.SetLineWidth(look.width);
        prop.SetLineStyle(look.style);
        prop.SetColor(look.color);
        prop.SetFillColor(look.fillColor);
        prop.SetFilled(look.filled);
        if (look.highlight)
            prop.SetHighlight(true);
        const double left = 0.1 + 0.1 * static_cast<double>(Page().GetSelection().size());
        CVectorEntity* entity =
            Page().AddEntity(std::make_unique<CMarkupRectangle>(
                                 CDRect(CDPoint(left, 0.1), CDPoint(left + 0.05, 0.2)), prop, &Page()),
                             false, false);
        Page().AddToSelection(Controller().CurrentCanvas(), entity);
        return entity;
    }

    static Look LookOf(const CVectorEntity& entity)
    {
        const CVectEntityProp& prop = entity.Properties();
        return {prop.LineWidth(), prop.LineStyle(), prop.IsFilled(),
                prop.Color(),     prop.FillColor(), prop.IsHighlight()};
    }

    static void Script(int dialog, std::vector<StandInStep> steps)
    {
        StandInScriptDialog(StandInCurrentModule(), MAKEINTRESOURCEA(dialog), std::move(steps));
    }

    CMarkupDocument* m_document = nullptr;
};

inline bool operator==(const Look& a, const Look& b)
{
    return a.width == b.width && a.style == b.style && a.filled == b.filled && a.color == b.color &&
           a.fillColor == b.fillColor && a.highlight == b.highlight;
}

inline void PrintTo(const Look& look, std::ostream* out)
{
    *out << "{width " << look.width << ", style " << look.style << (look.filled ? ", filled" : ", unfilled")
         << ", colour " << look.color << "/" << look.fillColor << (look.highlight ? ", highlight" : "")
         << "}";
}

} // namespace dialogstest
