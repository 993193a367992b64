/*
 * Moves the application-wide preferences between a settings dictionary and a PrefsModel. Loading
 * starts from a newly constructed model, and both directions share the same keys.
 */
#include "app/foundation/PrefsModel.h"

#include "app/foundation/KD_Func.h"
#include "app/foundation/SettingsAccess.h"

namespace pgw {

namespace {

// These names are the stored format: after a change to one, values saved earlier would no longer
// be found.
constexpr const char* kIsPGWResidingKey = "Prefs_IsPGWResidingKey";
constexpr const char* kIsShowPlugInScanKey = "Prefs_IsShowPlugInScanKey";
constexpr const char* kIsHideAppStartFromButtonKey = "Prefs_IsHideAppStartFromButtonKey";
constexpr const char* kBackupFilePathKey = "Prefs_BackupFilePathKey";

} // namespace

PrefsModel::PrefsModel() : backupFilePath(KD_Func::defaultDocumentFolder()) {}

std::shared_ptr<PrefsModel> PrefsModel::initWithPrefsModelDict(const Dict* dict) {
    auto m = std::make_shared<PrefsModel>();
    SettingsReader in(dict);
    in.read(kIsPGWResidingKey, m->isPGWResiding);
    in.read(kIsShowPlugInScanKey, m->isShowPlugInScan);
    in.read(kIsHideAppStartFromButtonKey, m->isHideAppStartFromButton);
    in.read(kBackupFilePathKey, m->backupFilePath);
    return m;
}

void PrefsModel::savePrefsModel(Dict* dict) const {
    SettingsWriter out(dict);
    out.write(kIsPGWResidingKey, isPGWResiding);
    out.write(kIsShowPlugInScanKey, isShowPlugInScan);
    out.write(kIsHideAppStartFromButtonKey, isHideAppStartFromButton);
    // Without a backup folder nothing is written, so an entry already in the dictionary is not
    // touched here.
    if (OptString path = backupFilePath.get()) {
        out.write(kBackupFilePathKey, std::move(*path));
    }
}

} // namespace pgw
