/*
 * Turns typed text and slider positions into the values and texts that the edit controls show. The
 * functions keep no state and pull out-of-range numbers to the nearest limit instead of refusing
 * them; only a straighten slider's value passes unchanged.
 */
#include "app/controller/editing/EditControlRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pgw::editrules {

namespace {

int32_t intOf(const std::string& text) {
    // Text without a leading number gives 0, so an empty field counts as zero.
    return int32_t(std::strtol(text.c_str(), nullptr, 10));
}

bool isNegativeZero(const std::string& text) {
    const double v = std::strtod(text.c_str(), nullptr);
    return v == 0.0 && std::signbit(v);
}

} // namespace

ToneValue toneValue(double typed) {
    // The value keeps its fraction while the text drops it: 45.9 shows "45".
    const double v = std::clamp(typed, -100.0, 100.0);
    const auto whole = int32_t(std::trunc(v));
    return {v, std::to_string(whole), whole};
}

double straightenValue(StraightenSender sender, const std::string& wholeText, const std::string& tenthsText,
                       double sliderValue) {
    if (sender == StraightenSender::Slider)
        return sliderValue;
    // An integer cannot hold the sign of "-0", so it is noted here: "-0" and "5" give -0.5.
    const bool negate = isNegativeZero(wholeText);
    const int32_t whole = std::clamp(intOf(wholeText), -10, 10);
    // At -10 and 10 the tenths are dropped, which keeps 10.9 out of range.
    const int32_t tenth = whole >= -9 && whole <= 9 ? std::clamp(intOf(tenthsText), 0, 9) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d", whole, tenth);
    // A negative whole part carries its tenths with it: "-2" and "5" is -2.5.
    double v = std::strtod(text, nullptr);
    return negate ? -v : v;
}

StraightenDisplay straightenDisplay(double v) {
    const double wholePart = std::trunc(v);
    const double fraction = v - wholePart;
    StraightenDisplay d;
    d.whole = wholePart == 0.0 && fraction < 0.0 ? "-0" : std::to_string(int32_t(wholePart));
    int32_t digit = int32_t(std::abs(fraction) * 10);
    // Refined from the printed fraction, so 0.96 shows 9, never 10.
    char text[32];
    // Printing also repairs binary fractions: 2.3 leaves 0.29999..., whose cut digit is 2, but
    // prints as 0.300000 and gives 3.
    std::snprintf(text, sizeof text, "%f", std::abs(fraction));
    std::string printed = text;
    if (printed.size() > 3) {
        printed.erase(0, 2);
        if (printed.size() >= 2)
            digit = std::min(9, int32_t(std::stoi(printed.substr(0, 2)) / 10.0 + 0.5));
    }
    d.tenths = std::to_string(digit);
    d.value = v;
    // -0.04 would show as "-0" and "0", so it becomes plain zero.
    if (d.whole == "-0" && d.tenths == "0") {
        d.whole = "0";
        d.value = 0.0;
    }
    return d;
}

TrimAxis trimAxis(double typed, float origin, float length, double minFraction) {
    double p = std::clamp(typed, 0.0, 100.0);
    double f = p / 100.0;
    if (f < minFraction) {
        f = minFraction;
        p = minFraction * 100.0;
    }
    // Keeps the old centre, then shifts inside 0 to 1: origin 0.8, length 0.2 and 50 percent give
    // 0.65, moved to 0.5.
    double x = origin + length / 2.0 - f / 2.0;
    x = std::max(x, 0.0);
    if (x + f > 1.0)
        x = 1.0 - f;
    return {p, float(x), float(f)};
}

std::array<int32_t, 3> accordionHeights(int target, const std::array<bool, 3>& isOpen, int32_t closed,
                                        const std::array<int32_t, 3>& open) {
    // At most one section is open; choosing the open one closes all.
    std::array<int32_t, 3> heights{closed, closed, closed};
    if (target >= 0 && target < 3 && !isOpen[size_t(target)])
        heights[size_t(target)] = open[size_t(target)];
    return heights;
}

} // namespace pgw::editrules
