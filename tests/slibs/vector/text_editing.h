#pragma once

// A text being edited with the process's caret, on a square page of 1000
// pixels. Glyphs are 1/64 wide and lines 1/32 high (the recording canvas's
// character aspect 0.5), so that positions in the text stay exact.

#include "recording_canvas.h"
#include "text_caret.h"
#include "text_probe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

inline constexpr double kGlyph = 1.0 / 64;
inline constexpr double kLine = 1.0 / 32;

inline CVectEntityProp EditedTextProps(double angle = 0.0)
{
    CVectEntityProp prop = TextProps(angle);
    prop.SetTextHeight(kLine);
    return prop;
}

// Where the caret stands: the element's index and its side.
struct CaretPlace
{
    int index;
    int after;
    bool operator==(const CaretPlace&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CaretPlace& place)
{
    return out << "(" << place.index << (place.after == 1 ? ", after)" : ", before)");
}

inline CaretPlace PlaceOf(const CVectorText& text)
{
    return {CaretIndex(text), text.CaretAfter()};
}

class TextEditing : public testing::Test
{
protected:
    TextEditing() { m_caret.AddRef(); }
    ~TextEditing() override { m_caret.Release(); }

    // A text of the page with the caret, being edited and laid out.
    CTextProbe& MakeText(const CDRect& frame, const std::string& content, double angle = 0.0)
    {
        auto* text = static_cast<CTextProbe*>(m_page.AddEntity(
            std::make_unique<CTextProbe>(frame, EditedTextProps(angle), &m_page), false, false));
        text->SetCaret(&m_caret);
        text->BeginEdit();
        text->SetText(content);
        text->Reformat(m_canvas);
        return *text;
    }
    // The page point of a text point of an upright text.
    static CDPoint PagePoint(const CVectorText& text, double along, double down)
    {
        return CDPoint(text.Bounds().MinX() + along, text.Bounds().MaxY() - down);
    }
    // Turns the view by a quarter.
    void TurnView()
    {
        ASSERT_TRUE(m_canvas.SetView(
            COrientedRect::FromVectors(CDPoint(0.0, 1.0), CDPoint(-1.0, 0.0), CDPoint(1.0, 0.0))));
        ASSERT_EQ(m_canvas.ViewAngle(), CAngle(90.0));
    }

    CRecordingCanvas m_canvas{1000, 1000};
    CTextPage m_page;
    CTextCaret m_caret;
};
