// The texts of the data source's alerts, looked up by key in the string
// table that ships beside the module ("QXT72.resources/Localizable.strings").
// The table is data: it is read with a parser of its own and its formats
// take one integer only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qxds {

// The table's file format: one entry a line, "key" = "value"; with the
// escapes \" \\ \n and \t; blank lines and lines starting with // are skipped.
// nullopt when a line is malformed (the whole table is then not used).
std::optional<std::map<std::string, std::string, std::less<>>> ParseStringTable(std::string_view text);

// The text of key in the shipped table; the key itself when the table or
// the entry is missing.
std::string LocalizedString(std::string_view key);
// Forgets the table read, so that the next lookup reads it again (tests).
void ReloadLocalizedStrings();

// format with its one integer conversion (%d, %i, %u, %x or %X, with flags,
// a width below 100 and an l or ll length) replaced by value; "%%" is a
// percent sign.  A format with any other or a second conversion is shown as
// it stands, without the number.
std::string FormatWithOneInteger(std::string_view format, int64_t value);

} // namespace qxds
