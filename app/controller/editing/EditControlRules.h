// The rules of the page editor's controls, apart from the widgets: what a
// brightness or contrast value shows, how the two straighten fields and the
// straighten slider agree, how a typed trim percentage moves the crop, and
// the accordion of the three edit groups.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pgw::editrules {

// Brightness and contrast: the value within -100..100 for the slider, the
// field's text and the model's whole number, both truncated toward zero.
struct ToneValue {
    double slider;
    std::string field;
    int32_t model;
};
ToneValue toneValue(double typed);

// The straighten angle from the whole-degrees field, the tenths field
// (one digit) or the slider.  A whole-degrees field showing "-0" makes the
// value negative, so angles between -1 and 0 can be typed.
enum class StraightenSender { WholeField, TenthsField, Slider };
double straightenValue(StraightenSender sender, const std::string& wholeText, const std::string& tenthsText,
                       double sliderValue);
// What the fields and the slider show for an angle; "-0" and "0" become "0".
struct StraightenDisplay {
    std::string whole;
    std::string tenths;
    double value;
};
StraightenDisplay straightenDisplay(double value);

// A trim percentage typed for one side: the crop's new origin and length
// (fractions of the page), its centre kept unless the page edge stops it,
// never below `minFraction`; `percent` is what the controls then show.
struct TrimAxis {
    double percent;
    float origin;
    float length;
};
TrimAxis trimAxis(double typedPercent, float origin, float length, double minFraction);

// The accordion: the heights of the three groups after a click on the
// header of `target` (0 to 2) — it opens when closed, closes when open,
// and the others close.  `closed` is a header's height + 1, `open` each
// group's height when open.
std::array<int32_t, 3> accordionHeights(int target, const std::array<bool, 3>& isOpen, int32_t closed,
                                        const std::array<int32_t, 3>& open);

} // namespace pgw::editrules
