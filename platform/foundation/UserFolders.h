// The user's own folders, as the base-directory rules name them: a setting
// that is not an absolute path is ignored.
#pragma once

#include <string>

namespace qx::foundation {

// $HOME when it is absolute, else the password database's home folder;
// empty when neither is known.
std::string HomeFolder();
// $XDG_CONFIG_HOME when it is absolute, else <home>/.config; empty without a home.
std::string ConfigFolder();
// $XDG_CACHE_HOME when it is absolute, else <home>/.cache; empty without a home.
std::string CacheFolder();
// $XDG_DATA_HOME when it is absolute, else <home>/.local/share; empty without a home.
std::string DataFolder();

} // namespace qx::foundation
