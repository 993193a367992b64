// Fills the placeholder of a localised format text with one argument, without
// handing translators' text to printf: %d %i %u %ld %lld %lu %@ %s, also in
// positional form (%1$d), take the argument; "%%" gives "%"; anything else
// stays as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pgw {

using FormatArgument = std::variant<int64_t, std::string>;

std::string formatText(std::string_view format, const FormatArgument& argument);
// The same with several arguments: the n-th placeholder takes the n-th
// argument, a positional one (%2$d) the argument it names; a placeholder
// without its argument stays as it stands.
std::string formatText(std::string_view format, const std::vector<FormatArgument>& arguments);

} // namespace pgw
