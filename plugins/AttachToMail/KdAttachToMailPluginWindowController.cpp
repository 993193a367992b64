/*
 * Adds up the attachments' sizes in a worker thread behind a modal progress window and then hands
 * the files to xdg-email. executeOperation resets the shared state, shows the window, runs
 * fileSaveProcess in the worker, joins it and reads mExceptionInFileSave. The worker changes the
 * window only through calls sent to the main thread, while mIsAbort carries a Cancel click the
 * other way. sendFilesToApp runs only when the worker left no error. Failures travel as
 * PluginError names and end as a result code.
 */
#include "KdAttachToMailPluginWindowController.h"

#include "KdAttachToMailWindows.h"

#include "plugins/kit/DesktopEntry.h"
#include "plugins/kit/ModalPanelManager.h"
#include "plugins/kit/PluginErrorAlert.h"
#include "plugins/kit/PluginFunc.h"
#include "plugins/principal/PluginError.h"

#include "app/foundation/KD_Func.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/UserFolders.h"
#include "ipc/Launch.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <dirent.h>
#include <sys/stat.h>

#include <ctime>
#include <thread>

namespace pgw::plugin {

namespace {

// Thrown as PluginError names; for a failure in the worker, executeOperation hands the same name
// to the alert as its text key, except after a cancel.
constexpr const char* kErrNotFoundFiles = "Err_NotFoundFilesForSendException";
constexpr const char* kErrNotFoundMailApp = "Err_NotFoundMailApp";
constexpr const char* kErrCanceled = "Err_ProgressCanceledException";
constexpr const char* kErrStartApp = "Err_StartAppFailed";
constexpr const char* kConfirmSize = "Confirm_SizeExceedLimitYesOrNo";

// The progress window stays long enough to be read.
constexpr double kPauseAfterSizes = 0.5;
constexpr double kPauseBeforeClosing = 1.0;
// The bar's first step, so that it shows that work has begun.
constexpr double kStartedProgress = 0.0000001;
// Attachments the mail program has had a week to read are gone.
constexpr time_t kAttachmentFolderAge = 7 * 24 * 3600;

// Scales each pause, so 0 removes the waiting. Atomic, as the worker reads it while another thread
// may set it.
std::atomic<double> gPacing{1.0};

void pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds * gPacing.load()));
}

// Runs `work` on the main thread and waits for it.
template <class Work> void onMainThreadAndWait(QObject* context, Work&& work) {
    // Waiting lets the work use the caller's locals by reference. Called on the main thread
    // itself, this would deadlock.
    QMetaObject::invokeMethod(context, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

// Runs `work` on the main thread later.
template <class Work> void onMainThread(QObject* context, Work&& work) {
    // The work may run after the caller has moved on, so it must capture by value.
    QMetaObject::invokeMethod(context, std::forward<Work>(work), Qt::QueuedConnection);
}

std::string attachmentsRoot() {
    return qx::foundation::CacheFolder() + "/pagewick/AttachToMail";
}

} // namespace

KdAttachToMailPluginWindowController::KdAttachToMailPluginWindowController(
    std::shared_ptr<const PluginResources> bundle, SettingRef user)
    : bundle_(std::move(bundle)), mCurrentUser(std::move(user)) {}

KdAttachToMailPluginWindowController::~KdAttachToMailPluginWindowController() = default;

void KdAttachToMailPluginWindowController::setPacingForTesting(double factor) {
    gPacing = factor;
}

// Zero and negative values become the minimum, not the default; large ones are cut to the maximum.
int64_t KdAttachToMailPluginWindowController::limitInRange(int64_t value) {
    return value <= 0 ? kMinLimitMB : std::min(value, kMaxLimitMB);
}

bool KdAttachToMailPluginWindowController::exceedsLimit(uint64_t totalBytes, int64_t limitMB) {
    // Compared as doubles, so that part of a megabyte counts: 10.5 MB is over a limit of 10.
    return double(totalBytes) * (1.0 / double(kBytesPerMB)) > double(limitMB);
}

bool KdAttachToMailPluginWindowController::warningOn() const {
    const Value* v = mCurrentUser ? find(mCurrentUser.get(), kShowMsgExceedsLimitKey) : nullptr;
    // Missing settings, a missing key and a value that is no boolean all leave the warning on.
    return v ? asBool(*v).value_or(true) : true;
}

int64_t KdAttachToMailPluginWindowController::limitMB() const {
    const Value* v = mCurrentUser ? find(mCurrentUser.get(), kLimitOfAttachmentKey) : nullptr;
    return limitInRange(v ? asInteger(*v).value_or(kDefaultLimitMB) : kDefaultLimitMB);
}

int32_t KdAttachToMailPluginWindowController::runModal(void* parentWindow, bool) {
    // With no settings to edit, the caller sees the same answer as a cancelled dialog.
    if (!mCurrentUser) {
        return KdAttachToMailSettingDialog::kTagCancel;
    }
    if (!dialog_) {
        dialog_ = std::make_unique<KdAttachToMailSettingDialog>(*bundle_);
    }
    return dialog_->runWithSetting(*mCurrentUser, static_cast<QWidget*>(parentWindow));
}

std::optional<std::string> KdAttachToMailPluginWindowController::summaryString() {
    // No summary while the warning is off, since the limit then has no effect.
    if (!warningOn()) {
        return std::nullopt;
    }
    return std::to_string(limitMB());
}

void KdAttachToMailPluginWindowController::checkAppPath() const {
    const std::optional<std::string> mailer = PgwUtilsMethod::defaultMailAppPath();
    if (!mailer || !KD_Func::isExistsFile(*mailer)) {
        throw PluginError(kErrNotFoundMailApp);
    }
}

// Also sweeps out old attachment folders. Without a result the caller sends the files from where
// they are.
std::optional<std::string> KdAttachToMailPluginWindowController::makeAttachmentFolder() {
    const std::string root = attachmentsRoot();
    if (!PgwUtilsMethod::checkAndMakeTargetDirectory(root)) {
        return std::nullopt;
    }
    const time_t now = std::time(nullptr);
    if (DIR* dir = ::opendir(root.c_str())) {
        // Names are gathered first and removed after closedir, so the directory does not change
        // while it is being read.
        std::vector<std::string> old;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            struct stat st {};
            // lstat does not follow links, so a link to a folder is not taken for one and stays. A
            // folder last changed eight days ago goes, one of six days stays.
            if (name != "." && name != ".." && ::lstat((root + "/" + name).c_str(), &st) == 0 &&
                S_ISDIR(st.st_mode) && now - st.st_mtime > kAttachmentFolderAge) {
                old.push_back(root + "/" + name);
            }
        }
        ::closedir(dir);
        for (const std::string& folder : old) {
            KD_Func::isRemoveFile(folder);
        }
    }
    // Private: a mail's attachments are the user's business.
    const std::string folder = root + "/" + PgwUtilsMethod::uuidString();
    // mkdir fails on an existing name, so success means a new folder of our own.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        return std::nullopt;
    }
    return folder;
}

void KdAttachToMailPluginWindowController::sendFilesToApp(const std::vector<std::string>& files) const {
    checkAppPath();
    std::vector<std::string> existing;
    for (const std::string& f : files) {
        // Relative paths and missing files are dropped without an error; only an empty remainder
        // fails below.
        if (!f.empty() && f.front() == '/' && KD_Func::isExistsFile(f)) {
            existing.push_back(f);
        }
    }
    const std::optional<std::string> xdgEmail = findProgram("xdg-email");
    if (existing.empty() || !xdgEmail) {
        throw PluginError(kErrStartApp);
    }
    // The job may clear the folder it wrote into while the composer still
    // has to read them: the attachments move to a folder of their own.
    std::vector<std::string> attachments = existing;
    // If the folder or a single move fails, the file keeps its first path and is attached from
    // there.
    if (const std::optional<std::string> folder = makeAttachmentFolder()) {
        for (std::string& file : attachments) {
            // Only the part after the last slash is kept: /tmp/job/a.pdf is to become a.pdf in the
            // new folder.
            const std::optional<std::string> target =
                KdPluginFunc::checkFilePath(*folder + "/" + file.substr(file.rfind('/') + 1));
            if (target && PgwUtilsMethod::enhancedMovePath(file, *target)) {
                file = *target;
            }
        }
    }
    // One "--attach" and one absolute path per file: nothing becomes a
    // mailto: text that the helper or a mail program would read.
    std::vector<std::string> args;
    for (const std::string& file : attachments) {
        args.push_back("--attach");
        args.push_back(file);
    }
    if (!qx::ipc::LaunchDetached(*xdgEmail, args)) {
        throw PluginError(kErrStartApp);
    }
}

// Runs in the worker thread. The outcome is left in mExceptionInFileSave, which the main thread
// reads only after joining.
void KdAttachToMailPluginWindowController::fileSaveProcess(std::vector<std::string> files) {
    KdAttachToMailProgressWindow* window = progress_.get();
    const bool warn = warningOn();
    const int64_t limit = limitMB();
    try {
        checkAppPath();
        // With the warning off no sizes are read, and the bar goes straight from its first step to
        // 1.0.
        if (!warn) {
            onMainThread(window, [window] { window->setProgress(kStartedProgress); });
        } else {
            for (size_t i = 0; i < files.size(); ++i) {
                if (mIsAbort) {
                    throw PluginError(kErrCanceled);
                }
                if (i == 0) {
                    onMainThread(window, [window] { window->setProgress(kStartedProgress); });
                }
                mTotalFileSize += PgwUtilsMethod::fileBytesByPath(files[i]);
                // Checked after each file. With a limit of 10 MB and files of 6, 7 and 9, the
                // question comes at 13, after the second; the third is not measured. The break
                // below keeps it to one question.
                if (exceedsLimit(mTotalFileSize, limit)) {
                    int answer = 0;
                    onMainThreadAndWait(window, [&] {
                        answer = KdPluginErrorAlert::showAlertWithErrKey(*bundle_, kConfirmSize,
                                                                         KdPluginErrorAlert::kStyleConfirm,
                                                                         {"OK", "Cancel"}, window);
                    });
                    mReturnAlert_SizeExceedLimit = answer;
                    // Only 1 goes on; every other answer counts as a cancel.
                    if (answer != 1) {
                        throw PluginError(kErrCanceled);
                    }
                    break;
                }
            }
        }
        onMainThread(window, [window] { window->setProgress(1.0); });
        pause(kPauseAfterSizes);
        // Cancel may have been clicked during the last file or the pause, so the flag is read once
        // more before the launch is announced.
        if (mIsAbort) {
            throw PluginError(kErrCanceled);
        }
        const QString launching =
            QString::fromStdString(bundle_->localizedString("LaunchMailApp_StateExpLabel"));
        onMainThread(window, [window, launching] {
            window->stateLabel()->setText(launching);
            window->setProgress(2.0);
        });
    } catch (const PluginError& e) {
        mExceptionInFileSave = e.name();
    } catch (...) {
        // An exception that left the thread function would end the whole process.
        mExceptionInFileSave = kErrStartApp;
    }
    pause(kPauseBeforeClosing);
    // Reached after success and failure alike, as closing the window is what ends the modal run in
    // executeOperation. Updates queued earlier are handled first.
    onMainThreadAndWait(window, [window] {
        window->hide();
        window->done(0);
    });
}

KdPGWPluginResult
KdAttachToMailPluginWindowController::executeOperation(const std::vector<std::string>& files, bool,
                                                       void* parentWindow) {
    KdPGWPluginResult result = kResultSuccess;
    auto* parent = static_cast<QWidget*>(parentWindow);
    try {
        if (!mCurrentUser) {
            throw PluginError(kNotFoundIDException);
        }
        // The controller can be used again, so what the last run left must not count for this one.
        mIsAbort = false;
        mTotalFileSize = 0;
        mReturnAlert_SizeExceedLimit = 0;
        mExceptionInFileSave.reset();
        if (files.empty()) {
            throw PluginError(kErrNotFoundFiles);
        }
        // Window and click handler are set up once and kept for later runs.
        if (!progress_) {
            progress_ = std::make_unique<KdAttachToMailProgressWindow>(*bundle_);
            QObject::connect(progress_->cancelButton(), &QPushButton::clicked, progress_.get(), [this] {
                // The click only sets the flag; the worker stops at its next check and closes the
                // window itself.
                mIsAbort = true;
                progress_->cancelButton()->setEnabled(false);
            });
        }
        progress_->cancelButton()->setEnabled(true);
        progress_->stateLabel()->setText(QString::fromStdString(bundle_->localizedString(
            warningOn() ? "ConfirmFileSize_StateExpLabel" : "LaunchMailApp_StateExpLabel")));
        progress_->setProgress(0);

        // The timer's callback fills this variable by reference, which holds because it fires
        // while runModalPanel keeps this frame alive. The worker gets its own copy of the file
        // list.
        std::thread worker;
        // The worker starts once the window's modal run is going.
        QTimer::singleShot(0, progress_.get(),
                           [&] { worker = std::thread([this, files] { fileSaveProcess(files); }); });
        runModalPanel(progress_.get(), parent);
        // There is no thread to join if the timer never fired. A started one must be joined, since
        // destroying a joinable std::thread terminates the program.
        if (worker.joinable()) {
            worker.join();
        }
        if (mExceptionInFileSave) {
            const std::string error = *mExceptionInFileSave;
            // Someone who cancelled needs no alert, but the result is still a failed operation.
            if (error != kErrCanceled) {
                KdPluginErrorAlert::showAlertWithErrKey(*bundle_, error, KdPluginErrorAlert::kStyleError,
                                                        {"OK"}, parent);
            }
            throw PluginError(error);
        }
        sendFilesToApp(files);
    } catch (const PluginError& e) {
        // Only missing settings give the unknown-id result; a cancel or an empty file list counts
        // as a failed operation.
        result = e.name() == kNotFoundIDException ? kResultUnknownID : kResultOperationFailed;
    } catch (...) {
        result = kResultOperationFailed;
    }
    // Done on every path, so the kept window and flags are ready for the next run.
    mIsAbort = false;
    if (progress_) {
        progress_->cancelButton()->setEnabled(true);
    }
    mExceptionInFileSave.reset();
    return result;
}

// The same defaults that warningOn and limitMB fall back to when a key is missing; the two places
// must agree.
void KdAttachToMailControllerClass::setupData(Dict& setting) const {
    setting[kShowMsgExceedsLimitKey] = Value(true);
    setting[kLimitOfAttachmentKey] = Value(kDefaultLimitMB);
}

} // namespace pgw::plugin
