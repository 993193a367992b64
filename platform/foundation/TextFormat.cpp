/*
 * Expands a localised text in one pass over its characters. FormatText copies ordinary characters
 * and hands a '%' that is neither doubled nor last to ReadPlaceholder, which splits the
 * placeholder into its parts; Filled then turns the chosen argument into text. When the
 * placeholder cannot be read or its argument is missing, only the '%' is copied and the scan goes
 * on behind it, so the rest comes out as ordinary characters.
 */
#include "foundation/TextFormat.h"

#include <cctype>
#include <cstdio>

namespace qx::foundation {

namespace {

constexpr std::string_view kFlags = "-+ 0#";
constexpr std::string_view kIntegerConversions = "diuxX";
constexpr std::string_view kTextConversions = "@s";
// A width of three digits is no longer a field anybody means.
constexpr size_t kMaxWidthDigits = 2;

struct Placeholder {
    size_t position = 0; // 0 when it names none
    std::string flags;
    std::string width;
    char conversion = '\0';
    size_t end = 0; // index of the conversion character
};

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The placeholder at format[start] == '%', or nothing when it is none.
bool ReadPlaceholder(std::string_view format, size_t start, Placeholder& p) {
    size_t j = start + 1;
    size_t digits = j;
    while (digits < format.size() && IsDigit(format[digits]))
        ++digits;
    // Digits count as a position only with '$' behind them; otherwise j stays put and the same
    // digits are read again as flags and width, so "%05d" gives flag '0' and width 5.
    if (digits > j && digits < format.size() && format[digits] == '$') {
        // Four digits at most keep std::stoul far from its range limit, where it would throw.
        if (digits - j > 4)
            return false;
        p.position = std::stoul(std::string(format.substr(j, digits - j)));
        if (p.position == 0)
            return false;
        j = digits + 1;
    }
    while (j < format.size() && kFlags.find(format[j]) != std::string_view::npos &&
           p.flags.size() < kFlags.size())
        p.flags += format[j++];
    // Takes up to three digits, one more than allowed, so that the check below can tell 100 from
    // 10.
    while (j < format.size() && IsDigit(format[j]) && p.width.size() <= kMaxWidthDigits)
        p.width += format[j++];
    if (p.width.size() > kMaxWidthDigits)
        return false;
    for (int l = 0; l < 2 && j < format.size() && format[j] == 'l'; ++l)
        ++j;
    if (j >= format.size())
        return false;
    p.conversion = format[j];
    p.end = j;
    return kIntegerConversions.find(p.conversion) != std::string_view::npos ||
           kTextConversions.find(p.conversion) != std::string_view::npos;
}

std::string Filled(const Placeholder& p, const FormatArgument& argument) {
    const int64_t* number = std::get_if<int64_t>(&argument);
    // A text argument is inserted whole whatever the conversion, so a %d that meets a text never
    // reaches snprintf.
    if (number == nullptr)
        return std::get<std::string>(argument);
    if (kTextConversions.find(p.conversion) != std::string_view::npos)
        return std::to_string(*number);
    // The directive is ours, built from checked pieces: never the format itself.
    const std::string directive = "%" + p.flags + p.width + "ll" + p.conversion;
    // The width is at most 99 and a 64-bit number needs far fewer characters, so the result fits.
    char text[128];
    if (p.conversion == 'd' || p.conversion == 'i')
        std::snprintf(text, sizeof text, directive.c_str(), static_cast<long long>(*number));
    else
        std::snprintf(text, sizeof text, directive.c_str(), static_cast<unsigned long long>(*number));
    return text;
}

} // namespace

std::string FormatText(std::string_view format, const std::vector<FormatArgument>& arguments) {
    std::string out;
    out.reserve(format.size() + 16);
    size_t sequence = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Placeholder p;
        if (!ReadPlaceholder(format, i, p)) {
            out += '%';
            continue;
        }
        // Only placeholders without a position advance the sequence: "%2$d %d" with 7 and 8 gives
        // "8 7".
        const size_t k = p.position > 0 ? p.position - 1 : sequence++;
        if (k >= arguments.size()) {
            out += '%';
            continue;
        }
        out += Filled(p, arguments[k]);
        i = p.end;
    }
    return out;
}

} // namespace qx::foundation
