#include "app/foundation/TextFormat.h"

#include <cctype>

namespace pgw {

std::string formatText(std::string_view format, const FormatArgument& argument) {
    std::string text = std::holds_alternative<int64_t>(argument) ? std::to_string(std::get<int64_t>(argument))
                                                                 : std::get<std::string>(argument);
    std::string out;
    out.reserve(format.size() + text.size());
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
        if (format.substr(j, 2) == "1$") {
            j += 2;
        }
        while (j < format.size() && format[j] == 'l') {
            ++j;
        }
        if (j < format.size() && std::string_view("diu@s").find(format[j]) != std::string_view::npos) {
            out += text;
            i = j;
        } else {
            out += '%';
        }
    }
    return out;
}

} // namespace pgw
