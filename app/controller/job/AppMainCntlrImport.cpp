// The one-time offer to import the previous version's jobs.
#include "app/controller/job/AppMainCntlr.h"

#include "app/controller/twain/PgwDeviceCntlr.h"
#include "app/foundation/AppBundle.h"
#include "app/foundation/ImportLegacyDataCntlr.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/UserDefaults.h"
#include "foundation/AtomicFile.h"
#include "foundation/UserFolders.h"

#include <set>
#include <sys/stat.h>

namespace pgw {

namespace {

constexpr const char* kIsShowedImportWinKey = "IsShowedImportWinKey";
// More job panels than this leave no room for the imported ones.
constexpr size_t kMaxJobsForImport = 84;

// The third answer, Cancel, has no constant: anything other than these two is treated as it.
constexpr int32_t kAnswerYes = 1;
constexpr int32_t kAnswerNo = -1;

// Saving a fresh job with one default input and one default output yields a dictionary of default
// values. The importer receives this function and can call it for each blank it needs.
std::optional<Dict> blankJobDict() {
    JobModel job;
    job.jobInputModel_List.set({std::make_shared<InputModel>()});
    job.jobOutputModel_List.set({std::make_shared<OutputModel>()});
    Dict d;
    job.saveJobModel(&d);
    return d;
}

void storeImportOffered() {
    UserDefaults::standard()->setObject(kIsShowedImportWinKey, Value(true));
}

// The old settings are read whole before decoding; no real one comes near this.
constexpr size_t kMaxLegacyFileBytes = 16u << 20;

} // namespace

// Only device types 3 and 4 have old settings. The application's info dictionary gives an
// identifier, and the file is that identifier plus ".plist" in the configuration folder.
std::optional<std::string> AppMainCntlr::filePathOfLegacyData(int32_t deviceType) {
    const char* key = deviceType == 3   ? "KDLegacyBundleIdentifierType3"
                      : deviceType == 4 ? "KDLegacyBundleIdentifierType4"
                                        : nullptr;
    if (!key)
        return std::nullopt;
    const Value* id = find(&AppBundle::main()->info, key);
    const std::string folder = qx::foundation::ConfigFolder();
    // An empty folder must stop here, because the path built below would otherwise start at the
    // file system root.
    if (!id || !id->string() || id->string()->empty() || folder.empty())
        return std::nullopt;
    const std::string path = folder + "/" + *id->string() + ".plist";
    struct stat info {};
    // stat() follows links, so a link to a regular file is accepted, while a directory of that
    // name is not.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return path;
}

std::optional<Dict> AppMainCntlr::readLegacyData(const std::string& path) {
    std::vector<uint8_t> bytes;
    // A file that cannot be read in full within the limit counts as no old data, as does a plist
    // whose top level is not a dictionary.
    if (qx::foundation::ReadWholeFile(path, bytes, kMaxLegacyFileBytes) != qx::foundation::FileReadStatus::Ok)
        return std::nullopt;
    auto value = DecodePlist(bytes);
    if (!value || !value->dict())
        return std::nullopt;
    return std::move(*value->dict());
}

void AppMainCntlr::checkImportLegacyData(const std::optional<Dict>& legacy, PrefsModel* prefs) {
    const auto shown = UserDefaults::standard()->object(kIsShowedImportWinKey);
    // A missing entry, or one that is not a boolean, counts as not yet offered.
    const bool* shownFlag = shown ? shown->boolean() : nullptr;
    const auto& model = options_.appModel;
    // With 84 jobs the offer is still made; with 85 it is not. Nothing is stored in that case, so
    // the offer can come later if the list shrinks.
    if ((shownFlag && *shownFlag) || !model || model->jobModel_List.get().size() > kMaxJobsForImport ||
        !legacy)
        return;
    launchType_ = 0;

    PanelArgs ask;
    ask.title = "Pagewick";
    ask.message = "Cnfm_ImportData_Yes_No_Cancel";
    ask.button1 = "YES";
    ask.button2 = "Cancel";
    ask.button3 = "NO";
    ask.style = KD_Message::kStyleInformational;
    ask.defaultButton = 2;
    ask.useKdAlert = false;
    const int32_t answer = KD_Message::showPanel(ask);
    // NO is remembered and ends the offer for good. Cancel stores nothing, so the question returns
    // at the next check.
    if (answer == kAnswerNo) {
        storeImportOffered();
        return;
    }
    if (answer != kAnswerYes)
        return;

    // Starts as true, so that a missing importer is reported as a failed import.
    bool failed = true;
    bool appended = false;
    if (auto importer = ImportLegacyDataCntlr::sharedImportLegacyDataCntlr()) {
        const Dict result = importer->importLegacyJobModel(&*legacy, blankJobDict, &failed);
        const bool* residing = nullptr;
        const bool* pluginScan = nullptr;
        if (const Value* v = find(&result, ImportLegacyDataCntlr::kImportedIsPGWResidingKey))
            residing = v->boolean();
        if (const Value* v = find(&result, ImportLegacyDataCntlr::kImportedIsShowPlugInScanKey))
            pluginScan = v->boolean();
        // A preference is overwritten only if the imported data holds a real boolean for it;
        // otherwise the present value stays.
        if (prefs && residing)
            prefs->isPGWResiding = *residing;
        if (prefs && pluginScan)
            prefs->isShowPlugInScan = *pluginScan;
        if (const Value* list = find(&result, ImportLegacyDataCntlr::kImportedJobListKey)) {
            auto imported = JobModel::modelListFromDictList(list);
            // A scanner button goes to the imported job that names it.
            std::set<int32_t> buttons;
            for (const auto& job : imported)
                if (job && job->scanBtnStatus != -1)
                    buttons.insert(job->scanBtnStatus);
            auto jobs = model->jobModel_List.get();
            // If an imported job names button 2, an existing job with 2 is set to -1, so the two
            // do not compete for it. The existing jobs are shared objects and change in place.
            for (const auto& job : jobs)
                if (job && buttons.count(job->scanBtnStatus))
                    job->scanBtnStatus = -1;
            // Imported jobs go to the end, so the indexes of the existing ones stay the same.
            jobs.insert(jobs.end(), imported.begin(), imported.end());
            model->jobModel_List.set(std::move(jobs));
            appended = !imported.empty();
        }
        ImportLegacyDataCntlr::terminateImportLegacyDataCntlr();
    }
    // The importer can report a failure and still have delivered jobs, which is why `appended` is
    // kept apart from `failed`.
    if (failed) {
        KD_Message::showPanel(errorPanelArgs("Err_ImportedFailed", false));
        // Jobs already appended must not come a second time at the next start.
        if (appended)
            storeImportOffered();
        return;
    }
    // An import that succeeds without any job also counts as done.
    storeImportOffered();
}

} // namespace pgw
