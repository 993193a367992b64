/*
 * Moves the given files into the folder the setting names, then starts the chosen program on them.
 * executeOperation drives a loop: fileSaveProcess moves what is pending, notes each finished move
 * in mProcessedInfoList and leaves a failure's name in mExceptionInFileSave, and the user is then
 * asked to retry, stop or change the setting. Moved files are skipped on the next round. After a
 * successful launch the folder is stored in the shared setting, where the link methods find it.
 */
#include "KdOpenInAppPluginWindowController.h"

#include "KdOpenInAppSettingDialog.h"

#include "plugins/kit/DesktopEntry.h"
#include "plugins/kit/PluginErrorAlert.h"
#include "plugins/kit/PluginFunc.h"
#include "plugins/principal/PluginError.h"

#include "app/foundation/KD_Func.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "ipc/Launch.h"

#include <QWidget>

#include <algorithm>

namespace pgw::plugin {

namespace {

// These names identify a failure when it is thrown; one that reaches mExceptionInFileSave is also
// the key the alert is shown with.
constexpr const char* kErrNotFoundApp = "Err_NotFoundAppException";
constexpr const char* kErrNotFoundSaveFolder = "Err_NotFoundSaveFolderException";
constexpr const char* kErrNotFoundFiles = "Err_NotFoundFilesForSendException";
constexpr const char* kErrInterrupted = "Err_ProcessInterruptionException";
constexpr const char* kErrStartApp = "Err_StartAppFailed";

// Answers of the retry alert.
constexpr int kRetry = 1;
// Any answer other than these two opens the setting dialog.
constexpr int kSuspend = 0;

// Keeps the slash of a file in the root: "/a.pdf" has its slash at 0, and max(0, 1) = 1 gives "/".
// "/home/a.pdf" gives "/home", and a bare name gives an empty string.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, std::max<size_t>(slash, 1));
}

// Without a slash rfind answers npos, and npos + 1 wraps round to 0, so a bare name comes back
// whole.
std::string nameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

} // namespace

KdOpenInAppPluginWindowController::KdOpenInAppPluginWindowController(
    std::shared_ptr<const PluginResources> bundle, SettingRef user)
    : bundle_(std::move(bundle)), mCurrentUser(std::move(user)) {}

KdOpenInAppPluginWindowController::~KdOpenInAppPluginWindowController() = default;

KdOpenInAppSettingDialog& KdOpenInAppPluginWindowController::dialog() {
    // Made when first shown, so that an execution without a failure needs no window.
    if (!dialog_) {
        dialog_ = std::make_unique<KdOpenInAppSettingDialog>(*bundle_);
    }
    return *dialog_;
}

// No setting, a missing key and a value that is not a string all answer an empty string, so
// callers have one case to test.
std::string KdOpenInAppPluginWindowController::stringValue(const char* key) const {
    const Value* v = mCurrentUser ? find(mCurrentUser.get(), key) : nullptr;
    return v && v->string() ? *v->string() : std::string();
}

int32_t KdOpenInAppPluginWindowController::runModal(void* parentWindow, bool) {
    if (!mCurrentUser) {
        // Without a setting there is nothing to edit, so the call answers as if the user had
        // cancelled.
        return KdOpenInAppSettingDialog::kTagCancel;
    }
    return dialog().runWithSetting(*mCurrentUser, static_cast<QWidget*>(parentWindow));
}

std::optional<std::string> KdOpenInAppPluginWindowController::summaryString() {
    const std::string app = stringValue(kAppPathKey);
    return app.empty() ? bundle_->localizedString("Plugin_NoSetting") : app;
}

// A setting without a type falls back to the user's own folder, while an unknown number answers
// none, which fileSaveProcess reports as a missing save folder. The own folder is passed through
// unchecked; the caller tests that it is a directory.
std::optional<std::string>
KdOpenInAppPluginWindowController::folderForSaveType(std::optional<int64_t> saveType,
                                                     const std::string& ownFolder) {
    if (!saveType) {
        return ownFolder;
    }
    switch (*saveType) {
    case kSavePictures:
        return KD_Func::defaultPictureFolder();
    case kSaveDocuments:
        return KD_Func::defaultDocumentFolder();
    case kSaveDesktop:
        return KD_Func::defaultDesktopPath();
    case kSaveOwnFolder:
        return ownFolder;
    default:
        return std::nullopt;
    }
}

// Called before the files are moved, so that a missing program leaves them where they are, and
// again before the launch, as the program may have gone in the meantime.
void KdOpenInAppPluginWindowController::checkAppPath() const {
    if (!KD_Func::isExistsFile(stringValue(kAppPathKey))) {
        throw PluginError(kErrNotFoundApp);
    }
}

// Needs a setting, which executeOperation has checked. A PluginError is kept by name instead of
// leaving the method, so that the caller can ask the user; other exceptions pass through and end
// the operation.
void KdOpenInAppPluginWindowController::fileSaveProcess(const std::vector<std::string>& pending) {
    try {
        checkAppPath();
        const Value* type = find(mCurrentUser.get(), kSaveTypeKey);
        const std::optional<std::string> folder =
            folderForSaveType(type ? asInteger(*type) : std::nullopt, stringValue(kSavePathKey));
        if (!folder || !KD_Func::isDirectory(*folder)) {
            throw PluginError(kErrNotFoundSaveFolder);
        }
        for (const std::string& file : pending) {
            // The last component only: the written name stays inside the folder.
            const std::optional<std::string> destination =
                KdPluginFunc::checkFilePath(*folder + "/" + nameOf(file));
            if (!destination || !PgwUtilsMethod::enhancedMovePath(file, *destination)) {
                throw PluginError(kErrNotFoundFiles);
            }
            // Noted right after each move, so a failure halfway loses nothing: if the second of
            // three files fails, the first is on the list and a retry takes only the other two.
            mProcessedInfoList.emplace_back(file, *destination);
        }
    } catch (const PluginError& e) {
        mExceptionInFileSave = e.name();
    }
}

void KdOpenInAppPluginWindowController::sendFilesToApp(const std::vector<std::string>& destinations) const {
    checkAppPath();
    std::vector<std::string> files;
    for (const std::string& d : destinations) {
        // A file that has vanished since its move is left out; the launch fails for want of files
        // only when none remains.
        if (KD_Func::isExistsFile(d)) {
            files.push_back(d);
        }
    }
    const std::string app = stringValue(kAppPathKey);
    if (files.empty()) {
        throw PluginError(kErrStartApp);
    }
    std::vector<std::vector<std::string>> commands;
    // ".desktop" is 8 characters long, so the size test keeps that bare string from counting as an
    // entry with a name.
    if (app.size() > 8 && app.ends_with(".desktop")) {
        std::optional<DesktopEntry> entry = DesktopEntry::load(app);
        // An entry can yield several commands for one list of files. One that cannot be loaded and
        // one that yields no commands end in the same error.
        std::optional<std::vector<std::vector<std::string>>> made =
            entry ? entry->commandsFor(files) : std::nullopt;
        if (!made) {
            throw PluginError(kErrStartApp);
        }
        commands = std::move(*made);
    } else {
        // A program the user picked takes all files as its arguments.
        std::vector<std::string> argv{app};
        argv.insert(argv.end(), files.begin(), files.end());
        commands.push_back(std::move(argv));
    }
    for (const std::vector<std::string>& argv : commands) {
        // The first element is the program and the rest are its arguments. A failed start stops
        // the loop, but commands started before it keep running.
        if (!qx::ipc::LaunchDetached(argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()))) {
            throw PluginError(kErrStartApp);
        }
    }
}

// Every exception becomes a result code here, so none reaches the caller. Only a missing setting
// answers kResultUnknownID; all else that fails is kResultOperationFailed.
KdPGWPluginResult KdOpenInAppPluginWindowController::executeOperation(const std::vector<std::string>& files,
                                                                      bool, void* parentWindow) {
    KdPGWPluginResult result = kResultSuccess;
    try {
        if (!mCurrentUser) {
            throw PluginError(kNotFoundIDException);
        }
        // The folder of an earlier execution is dropped first, so that a failed run does not offer
        // a link to it.
        mCurrentUser->erase(kWrittenPathKey);
        mProcessedInfoList.clear();
        mExceptionInFileSave.reset();
        auto* parent = static_cast<QWidget*>(parentWindow);
        for (;;) {
            mExceptionInFileSave.reset();
            std::vector<std::string> pending;
            for (const std::string& f : files) {
                // Files are matched by their source path, the first half of each noted pair.
                const bool moved = std::any_of(mProcessedInfoList.begin(), mProcessedInfoList.end(),
                                               [&](const auto& pair) { return pair.first == f; });
                if (!moved) {
                    pending.push_back(f);
                }
            }
            // An empty list of files ends here, without an alert.
            if (pending.empty()) {
                throw PluginError(kErrNotFoundFiles);
            }
            fileSaveProcess(pending);
            if (!mExceptionInFileSave) {
                break;
            }
            // Ask until the user retries, stops, or confirms a changed setting.
            bool again = false;
            while (!again) {
                const int answer = KdPluginErrorAlert::showAlertWithErrKey(
                    *bundle_, *mExceptionInFileSave, KdPluginErrorAlert::kStyleError,
                    {"ReTry", "Suspend", "SetUp"}, parent);
                if (answer == kRetry) {
                    again = true;
                } else if (answer == kSuspend) {
                    // Files already moved stay at their destination when the user stops.
                    throw PluginError(kErrInterrupted);
                } else {
                    // Cancel in the dialog leads back to the alert; OK starts another round, which
                    // reads the setting again. A changed folder therefore applies only to files
                    // still pending, and those moved earlier stay in the former folder.
                    again =
                        dialog().runWithSetting(*mCurrentUser, parent) == KdOpenInAppSettingDialog::kTagOK;
                }
            }
        }
        std::vector<std::string> destinations;
        for (const auto& pair : mProcessedInfoList) {
            destinations.push_back(pair.second);
        }
        sendFilesToApp(destinations);
        // The list cannot be empty here, since an empty one has thrown above. When a retry changed
        // the folder, the one stored is that of the last file moved.
        if (const std::string folder = folderOf(destinations.back()); KD_Func::isDirectory(folder)) {
            (*mCurrentUser)[kWrittenPathKey] = Value(folder);
        }
    } catch (const PluginError& e) {
        result = e.name() == kNotFoundIDException ? kResultUnknownID : kResultOperationFailed;
    } catch (...) {
        result = kResultOperationFailed;
    }
    // Clears the run's state on success and failure alike, so the controller keeps no paths after
    // it returns.
    mProcessedInfoList.clear();
    mExceptionInFileSave.reset();
    return result;
}

// The key is set only after a successful launch and erased when an execution starts, so its
// presence alone decides.
bool KdOpenInAppPluginWindowController::isSupportLinkButton() {
    return mCurrentUser && find(mCurrentUser.get(), kWrittenPathKey);
}

std::optional<std::string> KdOpenInAppPluginWindowController::linkLable() {
    const std::string folder = stringValue(kWrittenPathKey);
    return folder.empty() ? std::nullopt : std::optional<std::string>(folder);
}

KdPGWPluginResult KdOpenInAppPluginWindowController::clickedLink() {
    const std::string folder = stringValue(kWrittenPathKey);
    // The folder may have been removed since the execution, so it is tested again before it is
    // opened.
    if (!KD_Func::isDirectory(folder)) {
        return kResultLast;
    }
    PgwUtilsMethod::openLinkPath(folder);
    return kResultSuccess;
}

// The type starts as the pictures folder, so the path stored below is used only once the type is
// changed to the own folder. The empty program path makes summaryString answer its text for no
// setting.
void KdOpenInAppControllerClass::setupData(Dict& setting) const {
    setting[kAppPathKey] = Value("");
    setting[kSaveTypeKey] = Value(int64_t(kSavePictures));
    // When no desktop folder is reported, the path is built from the home folder instead.
    setting[kSavePathKey] = Value(KD_Func::defaultDesktopPath().value_or(KD_Func::expandTilde("~/Desktop")));
}

} // namespace pgw::plugin
