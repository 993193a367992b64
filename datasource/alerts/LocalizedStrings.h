// The texts of the data source's alerts, looked up by key in the string
// table that ships beside the module ("QXT72.resources/Localizable.strings").
// The table is data: it is read by the platform's strings-file reader and its
// formats are filled by FormatText, never by printf.
#pragma once

#include <string>
#include <string_view>

namespace qxds {

// The text of key in the shipped table; the key itself when the table or
// the entry is missing.
std::string LocalizedString(std::string_view key);
// Forgets the table read, so that the next lookup reads it again (tests).
void ReloadLocalizedStrings();

} // namespace qxds
