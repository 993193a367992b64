// Fills the placeholders of a localised format text without handing the
// translators' text to printf.  A placeholder is %[n$][flags][width][l|ll]c
// with c one of d i u x X (an integer; flags "-+ 0#" and a width below 100
// apply) or @ s (a text); the n-th placeholder takes the n-th argument, a
// positional one (%2$d) the argument it names.  "%%" gives "%"; a placeholder
// without its argument, and anything else, stays as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qx::foundation {

using FormatArgument = std::variant<int64_t, std::string>;

std::string FormatText(std::string_view format, const std::vector<FormatArgument>& arguments);
inline std::string FormatText(std::string_view format, const FormatArgument& argument) {
    return FormatText(format, std::vector<FormatArgument>{argument});
}

} // namespace qx::foundation
