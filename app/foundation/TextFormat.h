// Fills the placeholder of a localised format text with one argument, without
// handing translators' text to printf: %d %i %u %ld %lld %lu %@ %s, also in
// positional form (%1$d), take the argument; "%%" gives "%"; anything else
// stays as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace pgw {

using FormatArgument = std::variant<int64_t, std::string>;

std::string formatText(std::string_view format, const FormatArgument& argument);

} // namespace pgw
