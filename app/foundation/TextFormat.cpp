/*
 * Scans a format once from left to right, copying plain text and asking a pick function for the
 * text of each recognised placeholder. Both formatText overloads turn their arguments into strings
 * first and differ in how pick maps position and running number to one of them. Inserted text goes
 * straight to the output, so a % inside an argument isn't read as a placeholder.
 */
#include "app/foundation/TextFormat.h"

#include <cctype>

namespace pgw {

namespace {

std::string textOf(const FormatArgument& argument) {
    return std::holds_alternative<int64_t>(argument) ? std::to_string(std::get<int64_t>(argument))
                                                     : std::get<std::string>(argument);
}

// `pick` gets the placeholder's position (0 when it names none) and its
// running number, and answers its text or null to leave it as it stands.
template <class Pick> std::string fill(std::string_view format, Pick pick) {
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
        size_t j = i + 1;
        size_t position = 0;
        size_t digits = j;
        while (digits < format.size() && std::isdigit(static_cast<unsigned char>(format[digits]))) {
            ++digits;
        }
        // Digits count as a position just when $ follows; "%5d" keeps j at the 5, which is no
        // conversion letter, so the text is copied unchanged.
        if (digits > j && digits < format.size() && format[digits] == '$') {
            position = std::stoul(std::string(format.substr(j, digits - j)));
            j = digits + 1;
        }
        while (j < format.size() && format[j] == 'l') {
            ++j;
        }
        const std::string* text = nullptr;
        if (j < format.size() && std::string_view("diu@s").find(format[j]) != std::string_view::npos) {
            // A positional placeholder advances the running number too: in "%2$s %s" both take the
            // second argument.
            text = pick(position, sequence++);
        }
        if (text) {
            out += *text;
            i = j;
        } else {
            out += '%';
        }
    }
    return out;
}

} // namespace

std::string formatText(std::string_view format, const FormatArgument& argument) {
    const std::string text = textOf(argument);
    // Position 0 (none named) or 1 takes the argument, however many placeholders there are; "%2$d"
    // stays.
    return fill(format, [&](size_t position, size_t) { return position <= 1 ? &text : nullptr; });
}

std::string formatText(std::string_view format, const std::vector<FormatArgument>& arguments) {
    std::vector<std::string> texts;
    for (const auto& a : arguments) {
        texts.push_back(textOf(a));
    }
    return fill(format, [&](size_t position, size_t sequence) -> const std::string* {
        // Positions count from 1 and the running number from 0, so "%2$d" gives k = 1 and a plain
        // first placeholder k = 0.
        size_t k = position > 0 ? position - 1 : sequence;
        return k < texts.size() ? &texts[k] : nullptr;
    });
}

} // namespace pgw
