// Files that ship with the data-source module: they lie in the folder
// "QXT72.resources" beside the module file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qxds {

// <resources folder>/<name>.<type>; empty when the module's folder is unknown.
std::string BundleResourcePath(std::string_view name, std::string_view type);
// Puts another resources folder in place (tests; empty restores the module's).
void SetBundleResourceFolder(std::string folder);
// The module lies among the host application's own modules ("lib/<name>"
// beside the executable's "bin/<name>"): the application loaded it without
// a data source manager.
bool ModuleInHostPrivateFolder();
// Tests: the folder that counts as the host's own (nullopt: the real one).
void SetHostPrivateModuleFolder(std::optional<std::string> folder);

// Whether the user measures in centimetres (a metric LC_MEASUREMENT); the
// plain C locale is not a user's choice and counts as not metric.
bool UsesMetricUnits();
// Puts an answer in place (tests; nothing restores the locale's).
void SetMetricUnitsOverride(std::optional<bool> answer);

} // namespace qxds
