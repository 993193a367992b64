/*
 * Pins down the arithmetic behind the editing controls: tone values, the straighten angle, the
 * trim along one axis and the heights of the folding groups. The tests pass plain values to the
 * rule functions and compare what comes back, so no window, page or file is involved.
 */
#include "app/controller/editing/EditControlRules.h"

#include <gtest/gtest.h>

namespace pgw::editrules {
namespace {

// The slider keeps the fraction while the field and the model drop it towards zero: -12.7 stays
// -12.7 on the slider but reads -12. Clamping to -100..100 applies to the three alike.
TEST(EditControlRulesTest, ToneValuesClampAndTruncate) {
    struct Case {
        double typed;
        double slider;
        const char* field;
        int32_t model;
    } cases[] = {
        {150, 100, "100", 100}, {-12.7, -12.7, "-12", -12}, {-250, -100, "-100", -100}, {0.9, 0.9, "0", 0}};
    for (const Case& c : cases) {
        const ToneValue v = toneValue(c.typed);
        EXPECT_DOUBLE_EQ(v.slider, c.slider) << c.typed;
        EXPECT_EQ(v.field, c.field) << c.typed;
        EXPECT_EQ(v.model, c.model) << c.typed;
    }
}

TEST(EditControlRulesTest, StraightenFieldsAndSliderAgree) {
    using S = StraightenSender;
    // The sign must be read from the text, since "-0" as a number would lose it and give 0.5.
    EXPECT_DOUBLE_EQ(straightenValue(S::TenthsField, "-0", "5", 0), -0.5);
    EXPECT_DOUBLE_EQ(straightenValue(S::WholeField, "10", "7", 0), 10.0) << "no tenths past 10";
    EXPECT_DOUBLE_EQ(straightenValue(S::WholeField, "-2", "5", 0), -2.5);
    EXPECT_DOUBLE_EQ(straightenValue(S::WholeField, "-14", "3", 0), -10.0);
    EXPECT_DOUBLE_EQ(straightenValue(S::Slider, "1", "1", 3.26), 3.26);

    // Tenths are rounded but stop at 9, so 0.96 shows 0 and 9 instead of carrying into the whole
    // part; the value itself stays unrounded.
    struct Case {
        double value;
        const char* whole;
        const char* tenths;
        double shown;
    } cases[] = {
        {3.26, "3", "3", 3.26}, {0.96, "0", "9", 0.96},    {-0.5, "-0", "5", -0.5},
        {-0.0, "0", "0", 0.0},  {-7.25, "-7", "3", -7.25}, {10, "10", "0", 10},
    };
    for (const Case& c : cases) {
        const StraightenDisplay d = straightenDisplay(c.value);
        EXPECT_EQ(d.whole, c.whole) << c.value;
        EXPECT_EQ(d.tenths, c.tenths) << c.value;
        EXPECT_DOUBLE_EQ(d.value, c.shown) << c.value;
    }
}

TEST(EditControlRulesTest, TrimKeepsItsCentreInsideThePage) {
    // 50 % about the centre of the whole page.
    TrimAxis t = trimAxis(50, 0, 1, 0.02);
    EXPECT_FLOAT_EQ(t.origin, 0.25f);
    EXPECT_FLOAT_EQ(t.length, 0.5f);
    // 0 % gives the smallest crop, and the controls show it.
    t = trimAxis(0, 0.25f, 0.5f, 0.02);
    EXPECT_DOUBLE_EQ(t.percent, 2.0);
    EXPECT_FLOAT_EQ(t.length, 0.02f);
    EXPECT_FLOAT_EQ(t.origin, 0.49f);
    // Near an edge the crop meets the edge instead of leaving the page.
    t = trimAxis(80, 0.7f, 0.3f, 0.02);
    // The centre is 0.85, so a length of 0.8 would run from 0.45 to 1.25; the origin is pulled
    // back to 0.2.
    EXPECT_FLOAT_EQ(t.origin, 0.2f);
    t = trimAxis(150, 0.0f, 0.1f, 0.02);
    EXPECT_DOUBLE_EQ(t.percent, 100.0);
    EXPECT_FLOAT_EQ(t.origin, 0.0f);
}

TEST(EditControlRulesTest, OneGroupOpenAtATime) {
    const std::array<int32_t, 3> open{300, 240, 90};
    EXPECT_EQ(accordionHeights(1, {true, false, false}, 45, open), (std::array<int32_t, 3>{45, 240, 45}));
    EXPECT_EQ(accordionHeights(1, {false, true, false}, 45, open), (std::array<int32_t, 3>{45, 45, 45}))
        << "the open group's button closes it";
    // Index -1 opens nothing and closes the group that was open.
    EXPECT_EQ(accordionHeights(-1, {false, false, true}, 45, open), (std::array<int32_t, 3>{45, 45, 45}));
}

} // namespace
} // namespace pgw::editrules
