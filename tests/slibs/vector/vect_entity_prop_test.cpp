/*
 * Tests CVectEntityProp, the per-entity property record, and the CVectEntityPropMask that selects
 * its properties. Helpers build a record with a chosen fill state, a record that differs from the
 * default in every property, and a table that pairs each mask flag with a change to just its own
 * property. The copy and compare tests walk that table, so each flag is checked against every
 * other flag. Checked setters are observed through InvariantCapture, which collects the invariant
 * reports raised while it lives.
 */
#include "vect_entity_prop.h"

#include "invariant_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The three fill flags as read back, so a whole fill state compares and prints in one expectation.
struct FillState
{
    bool filled, hide, highlight;
    bool operator==(const FillState&) const = default;
};

// Lets gtest print a FillState when an expectation on it fails.
std::ostream& operator<<(std::ostream& os, const FillState& s)
{
    return os << "{filled " << s.filled << ", hide " << s.hide << ", highlight " << s.highlight << "}";
}

FillState Fill(const CVectEntityProp& p)
{
    return {p.IsFilled(), p.IsHide(), p.IsHighlight()};
}

// Sets raw flags the way the setters allow.
CVectEntityProp WithFill(FillState s)
{
    CVectEntityProp p;
    p.SetFilled(s.filled);
    // The mode setters are called only for modes that are on; no state turns on both, since the
    // modes exclude each other.
    if (s.hide)
        p.SetHide(true);
    if (s.highlight)
        p.SetHighlight(true);
    return p;
}

// Hide and highlight each come with filled set, because turning either mode on turns the fill on
// as well; this makes WithFill read back exactly these values.
const FillState kPlain{false, false, false};
const FillState kFilled{true, false, false};
const FillState kHide{true, true, false};
const FillState kHighlight{true, false, true};

// A record in which every property differs from the default one.
CVectEntityProp Distinct()
{
    // The Defaults test shows 0 for colour, layer and arrow type, 1 for arrow size, arrow ends and
    // line style, 0.1 for text height and empty names, so each value below moves away from those.
    // Highlight is on and hide stays off.
    CVectEntityProp p;
    p.SetLineWidth(0.01);
    p.SetAngle(30);
    p.SetTextHeight(0.05);
    p.SetTime(1234);
    p.SetLayer(3);
    p.SetColor(7);
    p.SetFillColor(9);
    p.SetArrowType(4);
    p.SetArrowSize(2);
    p.SetArrowEnds(2);
    p.SetLineStyle(3);
    p.SetHighlight(true);
    p.SetBold(true);
    p.SetItalic(true);
    p.SetFramed(true);
    p.SetAuthor("Reviewer");
    p.SetFontFace("Liberation Sans");
    return p;
}

// Each mask flag with a change of only its own property.
struct Property
{
    const char* name;
    // setFlag turns the flag on in a mask, flag reads it back, and change alters only this
    // property of a record, to a value unlike the default.
    std::function<void(CVectEntityPropMask&)> setFlag;
    std::function<bool(const CVectEntityPropMask&)> flag;
    std::function<void(CVectEntityProp&)> change;
};

const std::vector<Property>& Properties()
{
    using M = CVectEntityPropMask;
    using P = CVectEntityProp;
    // Built once on first call and shared by every test; the names double as keys, since the tests
    // match "filled", "hide" and "highlight" by string to allow for the fill-mode coupling.
    static const std::vector<Property> properties = {
        {"colour", [](M& m) { m.SetColor(true); }, [](const M& m) { return m.Color(); },
         [](P& p) { p.SetColor(5); }},
        {"line width", [](M& m) { m.SetLineWidth(true); }, [](const M& m) { return m.LineWidth(); },
         [](P& p) { p.SetLineWidth(0.002); }},
        {"fill colour", [](M& m) { m.SetFillColor(true); }, [](const M& m) { return m.FillColor(); },
         [](P& p) { p.SetFillColor(6); }},
        {"layer", [](M& m) { m.SetLayer(true); }, [](const M& m) { return m.Layer(); },
         [](P& p) { p.SetLayer(2); }},
        {"filled", [](M& m) { m.SetFilled(true); }, [](const M& m) { return m.Filled(); },
         [](P& p) { p.SetFilled(true); }},
        {"highlight", [](M& m) { m.SetHighlight(true); }, [](const M& m) { return m.Highlight(); },
         [](P& p) { p.SetHighlight(true); }},
        {"hide", [](M& m) { m.SetHide(true); }, [](const M& m) { return m.Hide(); },
         [](P& p) { p.SetHide(true); }},
        {"angle", [](M& m) { m.SetAngle(true); }, [](const M& m) { return m.Angle(); },
         [](P& p) { p.SetAngle(90); }},
        {"arrow type", [](M& m) { m.SetArrowType(true); }, [](const M& m) { return m.ArrowType(); },
         [](P& p) { p.SetArrowType(3); }},
        {"arrow size", [](M& m) { m.SetArrowSize(true); }, [](const M& m) { return m.ArrowSize(); },
         [](P& p) { p.SetArrowSize(4); }},
        {"arrow ends", [](M& m) { m.SetArrowEnds(true); }, [](const M& m) { return m.ArrowEnds(); },
         [](P& p) { p.SetArrowEnds(2); }},
        {"line style", [](M& m) { m.SetLineStyle(true); }, [](const M& m) { return m.LineStyle(); },
         [](P& p) { p.SetLineStyle(4); }},
        {"author", [](M& m) { m.SetAuthor(true); }, [](const M& m) { return m.Author(); },
         [](P& p) { p.SetAuthor("someone"); }},
        {"text height", [](M& m) { m.SetTextHeight(true); }, [](const M& m) { return m.TextHeight(); },
         [](P& p) { p.SetTextHeight(0.2); }},
        {"font face", [](M& m) { m.SetFontFace(true); }, [](const M& m) { return m.FontFace(); },
         [](P& p) { p.SetFontFace("Liberation Serif"); }},
        {"italic", [](M& m) { m.SetItalic(true); }, [](const M& m) { return m.Italic(); },
         [](P& p) { p.SetItalic(true); }},
        {"bold", [](M& m) { m.SetBold(true); }, [](const M& m) { return m.Bold(); },
         [](P& p) { p.SetBold(true); }},
        {"framed", [](M& m) { m.SetFramed(true); }, [](const M& m) { return m.Framed(); },
         [](P& p) { p.SetFramed(true); }},
    };
    return properties;
}

// All properties equal (the time aside): no flag cleared by comparing.
bool SameProperties(const CVectEntityProp& a, const CVectEntityProp& b)
{
    // Starts with every flag set, and CompareToMask clears the flag of each differing property, so
    // an unchanged all-true mask means no difference was found.
    CVectEntityPropMask mask(true);
    a.CompareToMask(b, mask);
    return mask == CVectEntityPropMask(true);
}
} // namespace

TEST(CVectEntityProp, Defaults)
{
    // The clock is read on both sides of construction, so the default time stamp can be bracketed
    // even if a second ticks over in between.
    const int32_t before = static_cast<int32_t>(std::time(nullptr));
    const CVectEntityProp p;
    const int32_t after = static_cast<int32_t>(std::time(nullptr));
    EXPECT_EQ(p.LineWidth(), 0.0);
    EXPECT_EQ(p.Angle(), 0.0);
    EXPECT_EQ(p.TextHeight(), 0.1);
    EXPECT_GE(p.Time(), before);
    EXPECT_LE(p.Time(), after);
    EXPECT_EQ(p.Layer(), 0);
    EXPECT_EQ(p.Color(), 0);
    EXPECT_EQ(p.FillColor(), 0);
    EXPECT_EQ(p.ArrowType(), 0);
    EXPECT_EQ(p.ArrowSize(), 1);
    EXPECT_EQ(p.ArrowEnds(), 1);
    EXPECT_EQ(p.LineStyle(), 1);
    EXPECT_EQ(Fill(p), kPlain);
    EXPECT_FALSE(p.IsBold());
    EXPECT_FALSE(p.IsItalic());
    EXPECT_FALSE(p.IsFramed());
    EXPECT_STREQ(p.Author(), "");
    EXPECT_STREQ(p.FontFace(), "");
    // Pins the record's size at 128 bytes, so adding or widening a field fails here.
    EXPECT_EQ(sizeof(CVectEntityProp), 128u);
}

TEST(CVectEntityProp, FillModesExcludeEachOtherAndImplyFilled)
{
    struct Case
    {
        const char* name;
        FillState before;
        std::function<void(CVectEntityProp&)> change;
        FillState after;
    };
    // Clearing filled while a mode is on leaves the state as it was. A mode set on a plain record
    // also sets filled, and setting one mode drops the other. Clearing a mode keeps the fill, and
    // clearing hide on a highlighted record changes nothing.
    const Case cases[] = {
        {"unfill plain", kFilled, [](CVectEntityProp& p) { p.SetFilled(false); }, kPlain},
        {"unfill hide", kHide, [](CVectEntityProp& p) { p.SetFilled(false); }, kHide},
        {"unfill highlight", kHighlight, [](CVectEntityProp& p) { p.SetFilled(false); }, kHighlight},
        {"fill plain", kPlain, [](CVectEntityProp& p) { p.SetFilled(true); }, kFilled},
        {"hide a highlight", kHighlight, [](CVectEntityProp& p) { p.SetHide(true); }, kHide},
        {"highlight a hide", kHide, [](CVectEntityProp& p) { p.SetHighlight(true); }, kHighlight},
        {"hide plain", kPlain, [](CVectEntityProp& p) { p.SetHide(true); }, kHide},
        {"clear hide keeps the fill", kHide, [](CVectEntityProp& p) { p.SetHide(false); }, kFilled},
        {"clear highlight keeps the fill", kHighlight, [](CVectEntityProp& p) { p.SetHighlight(false); },
         kFilled},
        {"clear hide of a highlight", kHighlight, [](CVectEntityProp& p) { p.SetHide(false); }, kHighlight},
    };
    for (const Case& c : cases)
    {
        CVectEntityProp p = WithFill(c.before);
        // ASSERT stops the test if WithFill did not produce the starting state, so the change is
        // never judged from a wrong start.
        ASSERT_EQ(Fill(p), c.before) << c.name;
        c.change(p);
        EXPECT_EQ(Fill(p), c.after) << c.name;
    }
}

TEST(CVectEntityProp, CheckedSettersReportAndStoreAnyway)
{
    struct Case
    {
        const char* name;
        std::function<void(CVectEntityProp&)> set;
        std::function<bool(const CVectEntityProp&)> stored;
        const char* text; // null: no report
    };
    using P = CVectEntityProp;
    // Each checked setter stores its argument even when its check fails, and the report text is
    // the check's expression. The rows with null text sit just on the allowed side: 0 passes where
    // the check is >= 0, while text height needs more than 0, which 1e-9 satisfies.
    const Case cases[] = {
        {"colour", [](P& p) { p.SetColor(-1); }, [](const P& p) { return p.Color() == -1; }, "c >= 0"},
        {"fill colour", [](P& p) { p.SetFillColor(-2); }, [](const P& p) { return p.FillColor() == -2; },
         "a >= 0"},
        {"layer", [](P& p) { p.SetLayer(-3); }, [](const P& p) { return p.Layer() == -3; }, "lyr >= 0"},
        {"line width", [](P& p) { p.SetLineWidth(-0.5); }, [](const P& p) { return p.LineWidth() == -0.5; },
         "w >= 0"},
        {"line style", [](P& p) { p.SetLineStyle(-1); }, [](const P& p) { return p.LineStyle() == -1; },
         "w >= 0"},
        {"text height", [](P& p) { p.SetTextHeight(0); }, [](const P& p) { return p.TextHeight() == 0; },
         "ht > 0."},
        {"colour 0", [](P& p) { p.SetColor(0); }, [](const P& p) { return p.Color() == 0; }, nullptr},
        {"line width 0", [](P& p) { p.SetLineWidth(0); }, [](const P& p) { return p.LineWidth() == 0; },
         nullptr},
        {"line style 0", [](P& p) { p.SetLineStyle(0); }, [](const P& p) { return p.LineStyle() == 0; },
         nullptr},
        {"text height small", [](P& p) { p.SetTextHeight(1e-9); },
         [](const P& p) { return p.TextHeight() == 1e-9; }, nullptr},
    };
    for (const Case& c : cases)
    {
        // A fresh capture per case, so each row sees only the reports raised by its own setter.
        InvariantCapture capture;
        CVectEntityProp p;
        c.set(p);
        EXPECT_TRUE(c.stored(p)) << c.name;
        if (c.text == nullptr)
        {
            EXPECT_TRUE(capture.Empty()) << c.name;
            continue;
        }
        EXPECT_EQ(capture.Texts(), std::vector<std::string>{c.text}) << c.name;
        EXPECT_EQ(capture.Reports().front().file, "vect_entity_prop.h") << c.name;
    }
}

TEST(CVectEntityProp, NamesKeepAtMost31CharactersAndStayTerminated)
{
    // Longer than the 31 characters kept plus the terminator.
    const std::string forty(40, 'a');
    struct Case
    {
        const char* given;
        std::string kept;
    };
    // A null name leaves the field empty, just as the empty string does.
    const Case cases[] = {
        {forty.c_str(), std::string(31, 'a')},
        {"Kim", "Kim"},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases)
    {
        CVectEntityProp p;
        p.SetAuthor(forty.c_str()); // a long name first: the short one must not leave a tail
        p.SetFontFace(forty.c_str());
        p.SetAuthor(c.given);
        p.SetFontFace(c.given);
        EXPECT_EQ(std::string(p.Author()), c.kept);
        EXPECT_EQ(std::string(p.FontFace()), c.kept);
    }
}

TEST(CVectEntityProp, CopyMaskedCopiesExactlyTheMaskedProperty)
{
    for (const Property& property : Properties())
    {
        // A fresh source for each property. For hide, the source is switched from highlight to
        // hide so that the copied flag carries a set value.
        CVectEntityProp source = Distinct();
        if (property.name == std::string("hide"))
            source.SetHide(true); // Distinct() is highlighted
        CVectEntityPropMask mask(false);
        property.setFlag(mask);
        CVectEntityProp target;
        // Reading 99 back after the copy shows that CopyMasked leaves the target's time alone
        // whatever the mask.
        target.SetTime(99);
        target.CopyMasked(source, mask);
        // Compared against the default record, only the copied property
        // (and for a fill mode, the filled flag with it) differs.
        CVectEntityPropMask same(true);
        target.CompareToMask(CVectEntityProp(), same);
        for (const Property& other : Properties())
        {
            // Copying a fill mode onto a default target also turns its fill on, so the filled flag
            // differs from the default as well.
            const bool fillConsequence =
                (property.name == std::string("highlight") || property.name == std::string("hide")) &&
                other.name == std::string("filled");
            EXPECT_EQ(other.flag(same), other.name != property.name && !fillConsequence)
                << "copying " << property.name << ", looking at " << other.name;
        }
        EXPECT_EQ(target.Time(), 99) << property.name;
    }

    const CVectEntityProp source = Distinct();
    CVectEntityProp all;
    // With every flag set, all properties are copied, but the times still differ: source has 1234
    // from Distinct, while all keeps its own construction time.
    all.CopyMasked(source, CVectEntityPropMask(true));
    EXPECT_TRUE(SameProperties(all, source));
    EXPECT_NE(all.Time(), source.Time());

    CVectEntityProp none = source;
    // With no flag set, nothing is copied, so none keeps every property of source.
    none.CopyMasked(CVectEntityProp(), CVectEntityPropMask(false));
    EXPECT_TRUE(SameProperties(none, source));
}

TEST(CVectEntityProp, CopyMaskedFillModeConsequences)
{
    struct Case
    {
        const char* name;
        FillState target, source;
        bool filled, hide, highlight; // mask flags
        FillState after;
    };
    // With only highlight masked and a plain source, a highlighted target loses its highlight but
    // keeps filled. With only filled masked, modes are not copied, so a highlighted source leaves
    // a filled target just filled.
    const Case cases[] = {
        {"highlight only, onto a hide", kHide, kHighlight, false, false, true, kHighlight},
        {"highlight only, source without it", kHighlight, kPlain, false, false, true, kFilled},
        {"hide only, onto a highlight", kHighlight, kHide, false, true, false, kHide},
        {"hide only, onto plain", kPlain, kHide, false, true, false, kHide},
        {"filled only, onto plain", kPlain, kFilled, true, false, false, kFilled},
        {"filled only, mask ignores the modes", kFilled, kHighlight, true, false, false, kFilled},
        {"all three, source plain", kHide, kPlain, true, true, true, kPlain},
        {"all three, source filled", kHighlight, kFilled, true, true, true, kFilled},
        {"all three, source hide", kHighlight, kHide, true, true, true, kHide},
        {"filled and hide, source highlight", kPlain, kHighlight, true, true, false, kFilled},
        // The target keeps its fill mode, so it keeps its fill as well.
        {"filled only, unfilled source onto a hide", kHide, kPlain, true, false, false, kHide},
        {"filled only, unfilled source onto a highlight", kHighlight, kPlain, true, false, false, kHighlight},
    };
    for (const Case& c : cases)
    {
        CVectEntityProp target = WithFill(c.target);
        const CVectEntityProp source = WithFill(c.source);
        CVectEntityPropMask mask(false);
        mask.SetFilled(c.filled);
        mask.SetHide(c.hide);
        mask.SetHighlight(c.highlight);
        target.CopyMasked(source, mask);
        EXPECT_EQ(Fill(target), c.after) << c.name;
    }
}

TEST(CVectEntityProp, CompareToMaskClearsTheFlagOfEachDifferenceAndIgnoresTime)
{
    // Only the times differ, and the mask comes back whole, so time takes no part in the
    // comparison.
    CVectEntityProp a;
    CVectEntityProp b;
    a.SetTime(1);
    b.SetTime(2);
    CVectEntityPropMask mask(true);
    a.CompareToMask(b, mask);
    EXPECT_EQ(mask, CVectEntityPropMask(true));

    for (const Property& property : Properties())
    {
        CVectEntityProp changed;
        property.change(changed);
        CVectEntityPropMask result(true);
        // Compared against a default record, the changed one should clear exactly its own flag,
        // plus filled for a fill mode.
        CVectEntityProp().CompareToMask(changed, result);
        for (const Property& other : Properties())
        {
            // Turning a fill mode on sets the filled flag as well.
            const bool consequence =
                (property.name == std::string("highlight") || property.name == std::string("hide")) &&
                other.name == std::string("filled");
            EXPECT_EQ(other.flag(result), other.name != property.name && !consequence)
                << "changing " << property.name << ", looking at " << other.name;
        }
    }

    // It never sets a flag.
    CVectEntityPropMask cleared(false);
    // A record compared with itself differs nowhere, so an all-false mask stays all false.
    a.CompareToMask(a, cleared);
    EXPECT_EQ(cleared, CVectEntityPropMask(false));
}

TEST(RgbToHls, KnownColours)
{
    struct Case
    {
        const char* name;
        COLORREF colour;
        int hue, lightness, saturation;
    };
    // All three values span 0 to 255. Hue runs round the turn: red is 0, green 85 and blue 170,
    // which are a third and two thirds of 255. Greys have no saturation and report hue 170.
    // Magenta lies between blue and the wrap back to red, at 213.
    const Case cases[] = {
        {"white", RGB(255, 255, 255), 170, 255, 0},  {"black", RGB(0, 0, 0), 170, 0, 0},
        {"grey", RGB(128, 128, 128), 170, 128, 0},   {"red", RGB(255, 0, 0), 0, 128, 255},
        {"green", RGB(0, 255, 0), 85, 128, 255},     {"blue", RGB(0, 0, 255), 170, 128, 255},
        {"orange", RGB(255, 128, 0), 21, 128, 255},  {"magenta wraps", RGB(255, 0, 255), 213, 128, 255},
        {"dark blue", RGB(0, 0, 128), 170, 64, 255}, {"pale blue", RGB(100, 150, 200), 149, 150, 121},
    };
    for (const Case& c : cases)
    {
        // The result holds saturation in the low byte, hue in the next byte and lightness in the
        // third, and the top byte stays zero.
        const DWORD hls = RgbToHls(c.colour);
        EXPECT_EQ(static_cast<int>(hls & 0xFF), c.saturation) << c.name;
        EXPECT_EQ(static_cast<int>((hls >> 8) & 0xFF), c.hue) << c.name;
        EXPECT_EQ(static_cast<int>((hls >> 16) & 0xFF), c.lightness) << c.name;
        EXPECT_EQ(hls >> 24, 0u) << c.name;
    }
}
