// The version of the stored settings' format: the build's information key
// "KDCurrentFileVersion" against the stamp "FileVerKey" in the user defaults
// and in every backup.  These are the application controller's save-and-load
// class operations; the controller calls them.
#pragma once

#include "app/foundation/Value.h"

#include <cstdint>

namespace pgw {

class UserDefaults;

class AppFileVersion {
public:
    static constexpr const char* kFileVersionKey = "FileVerKey";

    // The build's format version; 0 while the information key is missing.
    static uint32_t currentFileVersion();
    // Stamps the dictionary or the user defaults with currentFileVersion().
    static void saveFileVersionToFile(Dict& dict);
    static void saveFileVersionToFile(UserDefaults& defaults);
    // The stamp of a dictionary; 0 when it is null or has none.
    static uint32_t loadFileVersionFromFile(const Dict* dict);

    // The start-up check, once per process: when the standard user defaults
    // lack the stamp or hold another one, their whole domain is emptied and
    // stamped at once, so an abnormal end of this run does not wipe again.
    // True when it emptied the domain.
    static bool checkAppPlistIfDiffRemove();
    // The same check on a given store, every time it is called.
    static bool checkAndStamp(UserDefaults& defaults);
};

} // namespace pgw
