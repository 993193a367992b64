// The controller's state: the one setter with its guard, the two per-state
// hooks and the predicates, the page list and job copies it holds, and its
// answers to the device controller, the writers and the job copies.
#include "app/controller/job/AppMainCntlr.h"

#include "app/controller/twain/PgwDeviceCntlr.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/Localization.h"
#include "app/foundation/MainThread.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/RunLoop.h"
#include "foundation/TextFormat.h"

namespace pgw {

namespace {

// Keys of the delayed performs, so that each is cancelled on its own.
const char kHandOffPerform = 0;
// Only the address serves as the key, so the value 0 is irrelevant. Two named objects never share
// an address, which keeps the two performs apart.
const char kCompleteWindowPerform = 0;

// The complete window opens after the main screen is back.
constexpr double kCompleteWindowDelay = 0.5;

// Thumbnails of the page browser: half the smallest main window, each side
// at most 1000 pixels.
constexpr PixelSize kThumbnailLimit{400, 300};
constexpr PixelSize kPreviewSize{1000, 1000};

// Both ends belong to the range: inRange(104, 100, 104) holds. The state predicates below rely on
// this.
bool inRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

} // namespace

// The constructor is private, so controllers are made here and owned by a shared_ptr, which
// shared_from_this and the weak references in the delayed work need.
std::shared_ptr<AppMainCntlr> AppMainCntlr::create(Options options) {
    return std::shared_ptr<AppMainCntlr>(new AppMainCntlr(std::move(options)));
}

// The members are built in the order the header declares them, not in the order listed here: job_,
// files_, pages_ and writers_ must exist before pdf_, dispatch_ and copies_ take references to
// them. Without a view in the options a plain AppMainView stands in, so view() can dereference its
// pointer without a test.
AppMainCntlr::AppMainCntlr(Options options)
    : options_(std::move(options)), view_(options_.view ? options_.view : std::make_shared<AppMainView>()),
      pdf_(*this, job_, options_.pdfLibrary ? *options_.pdfLibrary : PdfLibrary::pageAnalysis(), &files_),
      dispatch_(*this, job_, pages_, files_, writers_), copies_(job_, this) {
    dispatch_.setPdfWriter(pdf_.dispatchSlot());
}

AppMainCntlr::~AppMainCntlr() {
    auto& loop = qx::foundation::RunLoop::main();
    loop.cancelPerforms(this);
    cancelFlowPerforms();
    loop.cancelPerforms(&kHandOffPerform);
    loop.cancelPerforms(&kCompleteWindowPerform);
    // The writer thread works on dispatch_ through a raw this, so it must have ended before the
    // members go. Destroying a std::thread that is still joinable would also terminate the
    // process.
    joinOutputWriter();
}

// The former device loses its host before the new one gets it. Passing the same device again only
// renews its host. Attaching calls shared_from_this, so it cannot be done from the constructor.
void AppMainCntlr::setDeviceCntlr(PgwDeviceCntlr* device) {
    if (device_ && device_ != device)
        device_->setHost(nullptr);
    device_ = device;
    if (device_)
        device_->setHost(shared_from_this());
}

void AppMainCntlr::shutdown() {
    setDeviceCntlr(nullptr);
    // Pages still queued are dropped; the page being written finishes, its
    // last steps running here.
    pages_.setIsWriteFileCancel(true);
    // The loop is turned in slices of 0.01 seconds instead of blocking, because steps queued for
    // the main thread can run only while this thread serves them.
    while (pages_.readImgFileForJobScnCount() > 0)
        qx::foundation::RunLoop::main().runOnce(0.01);
    joinOutputWriter();
}

// Without a string table the key itself is returned, so callers get some text to show or format in
// either case.
std::string AppMainCntlr::localized(const char* key) const {
    auto l = Localization::main();
    return l ? l->localizedString(key) : std::string(key);
}

// Only the first input of the running job counts. The result is null when no job is held or its
// input list is empty, so callers test it.
std::shared_ptr<InputModel> AppMainCntlr::curInputModel() const {
    auto job = job_.get();
    if (!job)
        return nullptr;
    auto inputs = job->jobInputModel_List.get();
    return inputs.empty() ? nullptr : inputs.front();
}

// ---------------------------------------------------------------------------
// State

void AppMainCntlr::setAppState(int32_t state) {
    const int32_t current = appState_;
    // A late end-of-scan report, after the job moved on or before it began.
    if (!inRange(current, 100, 104) && (state == 103 || state == 104))
        return;
    // Setting the same state again does nothing, so the work tied to a state runs once per change.
    // A repeated 201, for instance, does not start the output writer a second time.
    if (state == current)
        return;
    appState_ = state;
    view().appStateDidChange(state);
    updateUIByAppState();
    // The state is read afresh in there, not passed on. After 204 or 205 the UI step has already
    // put appState_ back to 104, so the follow-up work is that of 104.
    shiftNextDisposeByAppState();
}

// The lambda may hold a raw this because the caller waits for it. When this returns, the window
// updates and follow-up steps of the new state have run too.
void AppMainCntlr::setAppStateNum(int32_t state) {
    MainThread::performAndWait([this, state] { setAppState(state); });
}

bool AppMainCntlr::isMainTopState() const {
    return appState_ == 0;
}
bool AppMainCntlr::isExeScningState() const {
    return inRange(appState_, 100, 101);
}
bool AppMainCntlr::isScanningOrWritingState() const {
    return inRange(appState_, 100, 102);
}
bool AppMainCntlr::isExecuteScnState() const {
    return inRange(appState_, 100, 104);
}
bool AppMainCntlr::isFinishScnState() const {
    return inRange(appState_, 103, 104);
}
// A standstill is either the main screen (0) or a scan that has ended (103, 104). The states from
// 200 on do not count.
bool AppMainCntlr::isStandbyScnState() const {
    return appState_ == 0 || isFinishScnState();
}
// Covers the whole hundred, not just the scan states 100 to 104. It ends before 200, where
// updateUIByAppState also passes false for the Cancel button.
bool AppMainCntlr::isValidCancelState() const {
    return inRange(appState_, 100, 199);
}
bool AppMainCntlr::isExecuteScnFuncState() const {
    return inRange(appState_, 100, 202);
}
bool AppMainCntlr::isFinishState() const {
    return inRange(appState_, 200, 205);
}
bool AppMainCntlr::isOutputProcessingState() const {
    return inRange(appState_, 200, 202);
}
// Open at the top, unlike isFinishState, which stops at 205. State 202, the hand-off, is still
// excluded.
bool AppMainCntlr::isFinishFixState() const {
    return appState_ > 202;
}

// Works on one reading of the state, job and page count. It runs before shiftNextDisposeByAppState
// and, for 204 and 205, changes the state that one will see.
void AppMainCntlr::updateUIByAppState() {
    const int32_t state = appState_;
    const auto job = job_.get();
    const auto input = curInputModel();
    const auto output = curOutputModelOfJobModel(job.get());
    const bool manualFeed = input && input->ccap_KDI_MANUALFEED > 0;
    const bool waitsForUser = job && (job->isImageProcess || job->isContinueScan);
    const std::string panelHint = localized("ScanInfo_DiplayScanPanel");
    const int64_t pages = pages_.countOfImgInfoDict();

    if (inRange(state, 100, 104)) {
        view().setProcWinCancelButton(localized("Cancel"), true);
        // At 104 continuing is offered for any job, at 103 only for a job set to continuous
        // scanning.
        if (state >= 103)
            view().setContinueScanEnabled(state == 104 || (job && job->isContinueScan));
    }
    switch (state) {
    case 100:
        view().setupPreviewByStartScan();
        view().setStateInfoStrForProcWin(localized("ScanState_Ready"), manualFeed ? panelHint : "");
        view().startProcWindow();
        break;
    case 101:
    case 102:
        // The second line keeps the scan-panel hint while the user feeds by hand.
        view().setStateInfoStrForProcWin(qx::foundation::FormatText(localized("ScanState_Scning"), pages),
                                         manualFeed ? panelHint : "");
        if (state == 101)
            view().startProcWindow();
        break;
    case 103:
    case 104: {
        // With manual feed only the scan-panel hint goes; otherwise 104 keeps
        // what the second line said (the reason the scan ended).
        const std::string info = view().procWinInfoStr();
        const bool keep = manualFeed ? info != panelHint : state == 104;
        view().setStateInfoStrForProcWin("", keep ? info : "");
    }
        view().restorePreviewByEndScan();
        // At 103 a job with neither flag set and no earlier output error keeps the progress
        // window, since shiftNextDisposeByAppState goes straight on to finishing it and state 200
        // uses the window again.
        if (state == 104 || waitsForUser || isErrInFinalOutput_)
            view().endProcWindow();
        break;
    case 200:
        view().setStateInfoStrForProcWin(
            qx::foundation::FormatText(localized("FixState_Exe_SaveFile"),
                                       std::vector<qx::foundation::FormatArgument>{int64_t{0}, pages}),
            "");
        view().setProcWinCancelButton(localized("Cancel"), false);
        view().startProcWindow();
        break;
    case 202:
        // When the output names no valid plug-in, or no plug-ins are present, the window keeps its
        // previous text.
        if (output && output->isValidPlugin() && options_.plugins) {
            const std::string name = options_.plugins->pluginName(output->pluginID.get().value_or(""));
            view().setStateInfoStrForProcWin(
                qx::foundation::FormatText(localized("FixState_Exe_Plugin"), name), "");
        }
        break;
    case 203:
        view().endProcWindow();
        break;
    case 204:
    case 205:
        // An output error returns the job to the scan screen, marked, so the
        // next output run writes every page again.
        isErrInFinalOutput_ = true;
        // Written directly because setAppState would refuse it: the current state is now 204 or
        // 205, outside 100 to 104, and its guard drops a 104 from there. The view therefore hears
        // of two changes, first 205, say, and then 104.
        appState_ = 104;
        view().appStateDidChange(104);
        view().setOutputSettingShown(true);
        if (device_)
            device_->setShadingData(nullptr);
        files_.remakeTmpDirForSendPlugin();
        pages_.clearIsFinScanAndWritedFile();
        files_.releaseWriteFilePathArray(false, false);
        files_.initWriteFilePathArray(false);
        pdf_.setIsOpenPDF(false);
        view().endProcWindow();
        break;
    default:
        break;
    }
}

void AppMainCntlr::shiftNextDisposeByAppState() {
    const int32_t state = appState_;
    const auto job = job_.get();
    auto& loop = qx::foundation::RunLoop::main();
    switch (state) {
    case 103:
        // A continuous job stays at 103 until the user decides. Any other job goes on by itself,
        // as if the output button had been pressed.
        if (!(job && job->isContinueScan)) {
            performFinishScan(kTagOutputButton, 0.0);
        }
        pages_.removeDisusedTmpFile();
        break;
    case 104:
        setIsAutoCloseApp(false);
        pages_.removeDisusedTmpFile();
        break;
    case 201:
        // The page marks and file paths of an earlier run are reset before the writer thread
        // starts, since that thread works on the same lists.
        pages_.clearIsFinScanAndWritedFile();
        files_.releaseWriteFilePathArray(false, false);
        files_.initWriteFilePathArray(false);
        pdf_.setIsOpenPDF(false);
        startOutputWriter();
        break;
    case 202:
        // Cancelling first leaves at most one hand-off pending. The weak reference lets the
        // controller go away during the pause, in which case nothing is sent.
        loop.cancelPerforms(&kHandOffPerform);
        loop.performAfterDelay(&kHandOffPerform, options_.handOffPause, [self = weak_from_this()] {
            if (auto c = self.lock())
                c->maybeSendFileToPlugin();
        });
        break;
    case 203:
        // The copy is taken while job_ still holds the finished job, before cancelToMain leads
        // back to the main screen. The delayed complete window then reads this copy and not the
        // running job.
        makeCompleteJobCopy();
        view().endProcWindow();
        cancelToMain();
        loop.cancelPerforms(&kCompleteWindowPerform);
        loop.performAfterDelay(
            &kCompleteWindowPerform, kCompleteWindowDelay,
            [self = weak_from_this()] {
                if (auto c = self.lock())
                    c->view().startCompleteWindow(c->tmpJobModel_Complete());
            },
            qx::foundation::RunLoopMode::Common);
        break;
    default:
        break;
    }
}

// The finished job keeps its outputs' written files, and its own duplicates
// of their plug-in settings; an output whose setting could not be
// duplicated refers to no plug-in.
void AppMainCntlr::makeCompleteJobCopy() {
    const auto running = job_.get();
    if (!running)
        return;
    auto finished = running->copy();
    const auto runningOutputs = running->jobOutputModel_List.get();
    const auto outputs = finished->jobOutputModel_List.get();
    for (size_t i = 0; i < outputs.size(); ++i) {
        const auto& out = outputs[i];
        if (!out)
            continue;
        const std::string plugin = out->pluginID.get().value_or("");
        const std::string setting = out->pluginGUID.get().value_or("");
        // Both IDs are cleared before the duplication is tried, so an unloaded plug-in, a nonzero
        // result or an empty new ID leaves the output without a plug-in. They are set again only
        // as a pair.
        out->pluginID.set(std::string());
        out->pluginGUID.set(std::string());
        std::string newID;
        if (!plugin.empty() && !setting.empty() && copyID(plugin, setting, &newID) == 0 && !newID.empty()) {
            out->pluginID.set(plugin);
            out->pluginGUID.set(newID);
        }
        // The outputs of the copy and of the running job are matched by position, so this relies
        // on copy() keeping their order. The bound and null tests skip an output without a
        // counterpart.
        if (i < runningOutputs.size() && runningOutputs[i])
            out->writeFilePathArray.set(runningOutputs[i]->writeFilePathArray.get());
    }
    setTmpJobModel_Complete(std::move(finished));
}

void AppMainCntlr::startOutputWriter() {
    // An earlier writer must be joined first, because assigning to a std::thread that is still
    // joinable terminates the process.
    joinOutputWriter();
    // Set before the thread exists. Were it set inside the thread, joinOutputWriter could read
    // false too early and block in join while the writer waits for the main thread.
    outputWriterRunning_ = true;
    outputWriter_ = std::thread([this] {
        dispatch_.readImgFiles();
        outputWriterRunning_ = false;
    });
}

// The writer's last steps run on the main thread: let them through first.
void AppMainCntlr::joinOutputWriter() {
    if (!outputWriter_.joinable())
        return;
    // A bare join could deadlock: the writer may be inside setAppStateNum, which waits for the
    // main thread. Call this on the main thread only, and expect other queued work to run during
    // the wait.
    while (outputWriterRunning_)
        qx::foundation::RunLoop::main().runOnce(0.01);
    outputWriter_.join();
}

// ---------------------------------------------------------------------------
// Pages and copies

void AppMainCntlr::addImgInfo(std::shared_ptr<ImageInfoModel> page) {
    dispatch_.addImgInfo(std::move(page));
}

void AppMainCntlr::releaseImgInfoArray(bool removeWrittenFiles) {
    // Without a page list nothing below happens, so the running job and the preview stay as they
    // are too.
    if (!pages_.hasList())
        return;
    ScannedPageList::ReleaseHooks hooks;
    hooks.resetTmpFileIndex = [this] {
        if (device_)
            device_->resetTmpFileIndex();
    };
    // The job is dropped through copies_, which was built with this controller as its store of
    // plug-in settings, instead of emptying job_ directly.
    hooks.dropRunningJob = [this] {
        tmpPanelModel_Setting_.set(nullptr);
        tmpCopyInputModel_Setting_.set(nullptr);
        copies_.setTmpCopyJobModel_Scan(nullptr);
    };
    hooks.clearPreview = [this] { view().clearPreview(); };
    pdf_.setIsOpenPDF(false);
    pages_.releaseImgInfoArray(removeWrittenFiles, hooks);
}

// ---------------------------------------------------------------------------
// Hosts

void AppMainCntlr::setStateInfoStrForProcWinForPfm(const std::string& state, const std::string& info) {
    // Capturing the strings by reference is sound because the caller waits until the lambda has
    // run. The performLater calls below must capture by value.
    MainThread::performAndWait([&] { view().setStateInfoStrForProcWin(state, info); });
}

void AppMainCntlr::setStateInfoStrForProcWin(const std::string& state, const std::string& info) {
    setStateInfoStrForProcWinForPfm(state, info);
}

// The argument is ignored: the size is fixed and does not follow a window.
PixelSize AppMainCntlr::previewSizeByMainWindow(bool) const {
    return kPreviewSize;
}

PixelSize AppMainCntlr::previewSizeWithLimitationForIKImageBrowserMemLeak(bool) const {
    return kThumbnailLimit;
}

// Without windows there is no user event to let through.
void AppMainCntlr::pumpOneUserEvent(double) {}

// Bounded: a session end that never comes must not hold a writer for ever.
void AppMainCntlr::waitToFinishScan() {
    constexpr double kSessionEndWait = 60.0;
    // With no device attached this returns at once. After 60 seconds the writer goes on whether or
    // not the session has ended.
    if (device_)
        device_->waitForSessionEnd(kSessionEndWait);
}

void AppMainCntlr::showErrorPanel(std::exception_ptr error) {
    KD_Message::showErrorPanelOnMainThread(error);
}

void AppMainCntlr::removeImgInfoByIndexOver(int32_t index) {
    // The pages go at once on the calling thread, while the view follows later on the main thread,
    // so the preview can lag behind the list for a moment.
    pages_.removeImgInfoByIndexOver(index);
    MainThread::performLater([self = weak_from_this()] {
        if (auto c = self.lock())
            c->view().renewTempArrayOfPre();
    });
}

void AppMainCntlr::displayOfPreview(int32_t index, std::shared_ptr<ImageInfoModel> page) {
    // The index and the shared page are copied into the lambda, which keeps the page alive until
    // the main thread shows it, even if the list drops it before then.
    MainThread::performLater([self = weak_from_this(), index, page] {
        if (auto c = self.lock())
            c->view().displayOfPreview(index, page);
    });
}

bool AppMainCntlr::isLoaded(const std::string& pluginID) const {
    return options_.plugins && options_.plugins->pluginObjectByID(pluginID) != nullptr;
}

int32_t AppMainCntlr::copyID(const std::string& pluginID, const std::string& settingID, std::string* newID) {
    plugin::KdPGWPlugin* p = options_.plugins ? options_.plugins->pluginObjectByID(pluginID) : nullptr;
    // In this case newID is left untouched, so the caller should pass in an empty string, as
    // makeCompleteJobCopy does. Once the plug-in has been asked, newID is overwritten, with an
    // empty string if it made no ID.
    if (!p)
        return int32_t(plugin::kResultUnknownID);
    std::optional<std::string> made;
    const auto rc = p->copyID(settingID, &made);
    if (newID)
        *newID = made.value_or("");
    return int32_t(rc);
}

int32_t AppMainCntlr::deleteID(const std::string& pluginID, const std::string& settingID) {
    plugin::KdPGWPlugin* p = options_.plugins ? options_.plugins->pluginObjectByID(pluginID) : nullptr;
    // An unloaded plug-in gives the same unknown-ID result as in copyID, and nothing is deleted.
    return p ? int32_t(p->deleteID(settingID)) : int32_t(plugin::kResultUnknownID);
}

} // namespace pgw
