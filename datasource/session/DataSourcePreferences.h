// The data source's preferences: a property list named after the bundle id
// in the user's configuration folder.  Settings of the window and of the
// scanner's data source share the file, so a rewrite keeps every key it does
// not change, and a file that cannot be read as a dictionary is never
// replaced.
#pragma once

#include "foundation/PropertyList.h"

#include <functional>
#include <optional>
#include <string>

namespace qxds {

// The stored record of the capability values and its version.
inline constexpr const char* kCapDataKey = "CapData";
inline constexpr const char* kCapDataVersionKey = "CapDataVersion";

// $XDG_CONFIG_HOME/<bundle id>.plist, or ~/.config/<bundle id>.plist; empty
// when no home folder is known.
std::string DataSourcePreferencePath();

// The file's dictionary, read through the property-list guard; nothing when
// the file is missing, unreadable, beyond the guard's limits or not a
// dictionary (the last three said once on the standard error).
std::optional<qx::foundation::PropertyList> GetDataSourcePreference();

// Reads the dictionary (an empty one when there is no file), lets change
// edit it and writes it back atomically.  False, with the file untouched,
// when the file exists but is not a readable dictionary, or when writing
// failed.
bool UpdateDataSourcePreference(const std::function<void(qx::foundation::PropertyList&)>& change);

// A version as the file stores it: a decimal string, or a number.
std::optional<int32_t> StoredVersion(const qx::foundation::Value& value);

} // namespace qxds
