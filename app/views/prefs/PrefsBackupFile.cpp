#include "app/views/prefs/PrefsBackupFile.h"

#include "app/foundation/AppFileVersion.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/AtomicFile.h"

#include <vector>

namespace pgw {

namespace {

bool isContainer(const Value& v) {
    return v.array() != nullptr || v.dict() != nullptr;
}

// Each key this build writes keeps its shape in the backup: a list stays a
// list, a dictionary a dictionary, a single value a single value.  The
// loaders read single values leniently (a flag from "YES" or 1), so only the
// shape is checked here.
bool sameShapes(const Dict& written, const Dict& backup) {
    for (const auto& [key, mine] : written) {
        const Value* theirs = find(&backup, key);
        if (theirs == nullptr) {
            continue;
        }
        if (isContainer(mine) != isContainer(*theirs) ||
            (mine.array() != nullptr) != (theirs->array() != nullptr)) {
            return false;
        }
    }
    return true;
}

} // namespace

Dict PrefsBackupFile::makeBackupDict(const AppModel& app, const PrefsModel& prefs,
                                     const std::optional<Bytes>& plugins) {
    Dict backup;
    AppFileVersion::saveFileVersionToFile(backup);
    app.saveAppModel(&backup);
    prefs.savePrefsModel(&backup);
    if (plugins) {
        backup[kPluginsKey] = Value(*plugins);
    }
    return backup;
}

bool PrefsBackupFile::write(const std::string& path, const Dict& backup) {
    std::optional<Bytes> bytes = EncodePlist(Value(backup), PlistFormat::Xml);
    return bytes && qx::foundation::WriteFileAtomically(path, *bytes);
}

std::variant<PrefsBackupFile::Contents, PrefsBackupFile::Refusal>
PrefsBackupFile::read(const std::string& path) {
    Bytes bytes;
    if (qx::foundation::ReadWholeFile(path, bytes, kMaxBytes) != qx::foundation::FileReadStatus::Ok) {
        return Refusal::Unreadable;
    }
    std::optional<Value> root = DecodePlist(bytes, PlistLimits{.maxBytes = kMaxBytes});
    if (!root || !root->dict()) {
        return Refusal::NotSettings;
    }
    return fromDict(*root->dict());
}

std::variant<PrefsBackupFile::Contents, PrefsBackupFile::Refusal>
PrefsBackupFile::fromDict(const Dict& backup) {
    // A dictionary without the stamp is no backup of this application.
    if (find(&backup, AppFileVersion::kFileVersionKey) == nullptr ||
        AppFileVersion::loadFileVersionFromFile(&backup) != AppFileVersion::currentFileVersion()) {
        return Refusal::OtherVersion;
    }
    Dict written;
    AppModel().saveAppModel(&written);
    PrefsModel().savePrefsModel(&written);
    if (!sameShapes(written, backup)) {
        return Refusal::Damaged;
    }
    Contents c;
    if (const Value* plugins = find(&backup, kPluginsKey)) {
        std::optional<Value> decoded =
            plugins->data() ? PgwUtilsMethod::decodeDataToDict(*plugins->data()) : std::nullopt;
        if (!decoded || !decoded->dict()) {
            return Refusal::Damaged;
        }
        c.plugins = *plugins->data();
    }
    c.app = AppModel::initWithAppModelDict(&backup);
    c.prefs = PrefsModel::initWithPrefsModelDict(&backup);
    if (!c.app || !c.prefs) {
        return Refusal::Damaged;
    }
    return c;
}

} // namespace pgw
