// The settings backup: one XML property-list dictionary holding the format
// version, the root settings, the preferences and the plug-ins' archived
// settings.  Reading checks every part before a caller applies any, so a
// restore takes the whole backup or nothing of it.
#pragma once

#include "app/foundation/AppModel.h"
#include "app/foundation/PrefsModel.h"
#include "app/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace pgw {

class PrefsBackupFile {
public:
    static constexpr const char* kPluginsKey = "Plugins";
    // A backup is a settings file: far smaller than this.
    static constexpr size_t kMaxBytes = 16u << 20;

    // "FileVerKey", every key of the root settings, the preference keys,
    // then "Plugins" when there is plug-in data.
    static Dict makeBackupDict(const AppModel& app, const PrefsModel& prefs,
                               const std::optional<Bytes>& plugins);
    // Atomically; false when the file cannot be written.
    static bool write(const std::string& path, const Dict& backup);

    struct Contents {
        std::shared_ptr<AppModel> app;
        std::shared_ptr<PrefsModel> prefs;
        std::optional<Bytes> plugins; // as stored; known to decode to a dictionary
    };
    enum class Refusal {
        Unreadable,   // no file, no permission, too large
        NotSettings,  // not a property list, or its root is no dictionary
        OtherVersion, // written by another settings-format version, or by another program
        Damaged,      // a part of it does not have the form this build writes
    };
    static std::variant<Contents, Refusal> read(const std::string& path);
    static std::variant<Contents, Refusal> fromDict(const Dict& backup);
};

} // namespace pgw
