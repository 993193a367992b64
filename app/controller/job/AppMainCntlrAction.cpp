// The scan-job flow: the start from a job panel, the opening of the data
// source, the scan screen, the end of the scan and the start of the output,
// the cancels, the further scans and the way back to the main screen.
#include "app/controller/job/AppMainCntlr.h"

#include "app/controller/twain/CapabilityTable.h"
#include "app/controller/twain/PgwDeviceCntlr.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/MainThread.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/WholeModel.h"
#include "foundation/RunLoop.h"

namespace pgw {

namespace {

// The addresses of these constants, not their values, identify the delayed performs. Each kind
// needs its own object, so that cancelling one leaves the other two queued.
const char kExecuteScanPerform = 0;
const char kStartOutputPerform = 0;
const char kFinishScanPerform = 0;

// Re-tried starts while the link is busy: six tries in all.
constexpr int32_t kMaxExecuteScanRetries = 5;
// The waits of the flow come back after this: the loop sleeps in between
// instead of spinning.
constexpr double kRecheckDelay = 0.01;

PanelArgs confirmArgs(const char* messageKey) {
    PanelArgs args;
    args.title = "Confirm";
    args.message = messageKey;
    args.button1 = "OK";
    args.button2 = "Cancel";
    args.style = KD_Message::kStyleInformational;
    args.defaultButton = 0;
    args.useKdAlert = true;
    return args;
}

constexpr int32_t kAnswerOK = 1;
constexpr int32_t kAnswerCancel = 0;

} // namespace

// ---------------------------------------------------------------------------
// Link state

bool AppMainCntlr::isReadyScan() const {
    const int32_t link = curDSStateOnCntlr();
    return uint32_t(link) == kLinkManagerOpen || uint32_t(link) == kLinkSourceClosed;
}

// Without a device the link reads as manager closed, a state isReadyScan() does not accept, so no
// scan can start.
int32_t AppMainCntlr::curDSStateOnCntlr() const {
    return device_ ? int32_t(device_->curDSState()) : int32_t(kLinkManagerClosed);
}

// The cancel mark is read through the class, not through device_; the pointer test only makes the
// answer false while there is no device.
bool AppMainCntlr::wasSentCancelToDSOnCntlr() const {
    return device_ && PgwDeviceCntlr::wasSentCancelToDS();
}
bool AppMainCntlr::isRunningScanThread() const {
    return device_ && device_->isRunningMemXfer();
}
bool AppMainCntlr::isFinishScan() const {
    return device_ && device_->isFinishMSGReset();
}
bool AppMainCntlr::isCancelDriver() const {
    return device_ && device_->isScanCancel();
}

// All three conditions must hold together: no memory transfer running, the link in one of the two
// ready states, and a job state that allows a scan. executeScan() tries again while this is false.
bool AppMainCntlr::isValidSyncDriver() const {
    return !isRunningScanThread() && isReadyScan() && isStandbyScnState();
}

// ---------------------------------------------------------------------------
// Start

void AppMainCntlr::executeScan(const std::optional<ScanStart>& start) {
    view().endProcWindow();
    view().endCompleteWindow();

    // A start that comes too early is posted again to the main loop instead of waiting here, which
    // would keep the loop from running other work. Cancelling first leaves one pending retry at
    // most.
    auto& loop = qx::foundation::RunLoop::main();
    if (!isValidSyncDriver()) {
        // The counter goes from 0 to 5 over five postponed calls; the sixth call finds 5, resets
        // it to 0 and gives up without a message. Each way out below resets it too, so the next
        // click has its full number of tries.
        if (sRetryExecuteScanCnt_ < kMaxExecuteScanRetries) {
            loop.cancelPerforms(&kExecuteScanPerform);
            // The weak pointer lets the controller go away while the retry waits, and the copied
            // start repeats the same request.
            loop.performAfterDelay(&kExecuteScanPerform, 0.0, [self = weak_from_this(), start] {
                if (auto c = self.lock())
                    c->executeScan(start);
            });
            ++sRetryExecuteScanCnt_;
        } else {
            sRetryExecuteScanCnt_ = 0;
        }
        return;
    }

    const int32_t buttonTag = start ? start->buttonTag : kTagScanButton;
    // A job already held is kept, so a further scan through againExeScan() adds to the same job.
    // In that case only the button tag of the start is used.
    if (!job_.get()) {
        std::shared_ptr<JobModel> job;
        if (start && start->isJobPanelStart) {
            const auto jobs = options_.appModel ? options_.appModel->jobModel_List.get()
                                                : std::vector<std::shared_ptr<JobModel>>{};
            // The index is checked at each try because the job list may have changed since the
            // click. Without an application model the list is empty, so a job panel start ends
            // here.
            if (start->jobIndex >= jobs.size() || !jobs[start->jobIndex]) {
                sRetryExecuteScanCnt_ = 0;
                return;
            }
            job = jobs[start->jobIndex];
            // Kind 2 stands for the job list. scanReadyByTwainCB() follows this entry back to the
            // panel to count its use.
            job->userInfoList.set(std::vector<PanelOrigin>{{2, {int64_t(start->jobIndex)}}});
        } else {
            job = options_.createJobModel ? options_.createJobModel() : nullptr;
        }
        if (!job) {
            sRetryExecuteScanCnt_ = 0;
            return;
        }
        setTmpCopyJobModel_Scan(job);
        if (auto copy = job_.get())
            copy->outputIndex = 0;
    }

    const auto job = job_.get();
    // A missing check counts as passed. A failed one also skips the opening of the source, since
    // executeScanOnCntlr() is called only for valid settings.
    const bool valid = job && (!options_.checkSettingValue || options_.checkSettingValue(buttonTag, job));
    const bool opened = valid && executeScanOnCntlr();
    // The job is dropped only if the flow is still on the main screen. After a failed further scan
    // it stays, because the pages already held belong to it.
    if (appState_ == kAppStateMainTop && (!valid || !opened))
        setTmpCopyJobModel_Scan(nullptr);
    sRetryExecuteScanCnt_ = 0;
}

bool AppMainCntlr::executeScanOnCntlr() {
    pages_.clearIsFinScan();
    // A new scan must not begin while the transfer runs or scanned pages still wait to be read, as
    // the flags reset below are shared with that work.
    if (isRunningScanThread() || pages_.readImgFileForJobScnCount() != 0)
        return false;
    // The marks of an earlier cancel are cleared before the source opens; otherwise the new scan
    // would begin as a cancelled one.
    isScnCancelOnMain_ = false;
    cancelDriver(false);
    pages_.setIsWriteFileCancel(false);
    if (!device_)
        return false;
    const auto input = curInputModel();
    if (!input)
        return false;
    const bool opened = device_->openDS(input, false, true);
    // An enable that failed before the scan screen came up tells only by the
    // state, which the setter's guard drops in state 0: show it and let the
    // next click start its own job.
    if (opened && appState_ == kAppStateMainTop && device_->isFinishMSGReset()) {
        KD_Message::showPanel(errorPanelArgs("Err_NotLoadScannerDriver", true));
        return false;
    }
    return opened;
}

// Two situations matter here: a further scan only changes the state, while the first scan of a
// job, coming from the main screen, also prepares the view, the temporary folder and the page
// list. Other states are ignored.
void AppMainCntlr::scanReadyByTwainCB() {
    const int32_t state = appState_;
    if (state == kAppStateScanFinished || state == kAppStateScanEnded) {
        setAppState(kAppStateScanReady); // a further scan keeps the pages held
        return;
    }
    if (state != kAppStateMainTop)
        return;
    const auto job = job_.get();
    if (!job)
        return;
    isErrInFinalOutput_ = false;
    // A hidden scanner-button start goes straight to the output.
    if (view().mainWindowAlpha() != 1.0) {
        // With both flags off, finishScan() does not stop to wait for the user but calls
        // executeFunction() by itself.
        job->isImageProcess = false;
        job->isContinueScan = false;
    }
    if (options_.appModel) {
        // An origin is a list kind (0 input, 1 output, 2 job) with indexes into that list. Another
        // kind leaves `panels` empty, so its indexes are skipped below.
        for (const PanelOrigin& origin : job->userInfoList.get().value_or(std::vector<PanelOrigin>{})) {
            std::vector<std::shared_ptr<PanelModel>> panels;
            if (origin.kind == 0)
                for (auto& p : options_.appModel->inputModel_List.get())
                    panels.push_back(p);
            else if (origin.kind == 1)
                for (auto& p : options_.appModel->outputModel_List.get())
                    panels.push_back(p);
            else if (origin.kind == 2)
                for (auto& p : options_.appModel->jobModel_List.get())
                    panels.push_back(p);
            // Stored indexes may no longer fit the list. With five jobs, the origin {2, {5}} is
            // passed over because 5 >= 5, and the start goes on.
            for (int64_t index : origin.indexes) {
                if (index < 0 || size_t(index) >= panels.size() || !panels[size_t(index)])
                    continue;
                if (auto whole = panels[size_t(index)]->wholeModel())
                    ++whole->panelUseCount;
            }
        }
    }
    transitionViewToScanning();
    view().setOutputSettingShown(job->isImageProcess);
    view().setIsValidMouseDragged(job->isImageProcess);
    view().setContinueScanEnabled(job->isContinueScan);
    view().setCurrentOutput(1);
    pdf_.setIsOpenPDF(false);
    PgwUtilsMethod::createTmpFolder();
    pages_.initImgInfoArray();
    // The state changes last, so that whatever it sets off finds the temporary folder and the page
    // list ready.
    setAppState(kAppStateScanReady);
}

// ---------------------------------------------------------------------------
// End of the scan, start of the output

void AppMainCntlr::finishScan(std::optional<int32_t> senderTag) {
    // While the transfer runs or pages wait to be read, the function queues itself again every
    // 0.01 seconds. Once both are done it stops if there are no pages; otherwise it clears the
    // cancel marks and decides whether the output starts without the user.
    if (!isRunningScanThread() && pages_.readImgFileForJobScnCount() == 0) {
        if (pages_.countOfImgInfoDict() == 0)
            return;
        isScnCancelOnMain_ = false;
        cancelDriver(false);
        pages_.setIsWriteFileCancel(false);
        const auto job = job_.get();
        // Image processing, an earlier output error or continue-scan each keep the job on the scan
        // screen, where the user starts the output.
        if (!job || job->isImageProcess || isErrInFinalOutput_ || job->isContinueScan)
            return;
        // Without a sender the output button's tag is assumed, but the setting check made for a
        // real click is left out.
        executeFunction(std::nullopt);
        return;
    }
    performFinishScan(senderTag, kRecheckDelay);
}

void AppMainCntlr::performFinishScan(std::optional<int32_t> senderTag, double delay) {
    auto& loop = qx::foundation::RunLoop::main();
    // A pending check is replaced, not added to, so one finishScan() at most waits in the loop,
    // with the latest sender tag.
    loop.cancelPerforms(&kFinishScanPerform);
    loop.performAfterDelay(&kFinishScanPerform, delay, [self = weak_from_this(), senderTag] {
        if (auto c = self.lock())
            c->finishScan(senderTag);
    });
}

// The queued calls hold only weak pointers, so this is not needed for lifetime; it keeps postponed
// steps from running after the flow has been left.
void AppMainCntlr::cancelFlowPerforms() {
    auto& loop = qx::foundation::RunLoop::main();
    loop.cancelPerforms(&kFinishScanPerform);
    loop.cancelPerforms(&kExecuteScanPerform);
    loop.cancelPerforms(&kStartOutputPerform);
}

void AppMainCntlr::executeFunction(std::optional<int32_t> senderTag) {
    const int32_t tag = senderTag.value_or(kTagOutputButton);
    try {
        if (tag == kTagOutputButton) {
            const auto job = job_.get();
            if (!job)
                return;
            if (senderTag && options_.checkSettingValue && !options_.checkSettingValue(tag, job))
                return;
            view().cancelEditingImage();
            startOutputOncePagesWritten(job);
        } else if (tag == kTagCancelToMain) {
            cancelToMain();
        }
    } catch (const std::exception& e) {
        // Errors from the setting check, the PDF closing or the state change end in a panel here
        // and do not reach the caller.
        KD_Message::showErrorPanel(e);
    }
}

void AppMainCntlr::startOutputOncePagesWritten(const std::shared_ptr<JobModel>& job) {
    // After a fault the scan screen offers the output while the writer may
    // still hold the last pages: closing the PDF then would lose them.
    if (isRunningScanThread() || pages_.readImgFileForJobScnCount() != 0) {
        auto& loop = qx::foundation::RunLoop::main();
        loop.cancelPerforms(&kStartOutputPerform);
        loop.performAfterDelay(&kStartOutputPerform, kRecheckDelay, [self = weak_from_this(), job] {
            auto c = self.lock();
            // The captured pointer keeps the job alive, so its address cannot be reused while the
            // call waits. A different job in job_ therefore means that this output is no longer
            // wanted.
            if (!c || c->job_.get() != job)
                return;
            // This call comes from the run loop, outside the try block of executeFunction(), and
            // so needs its own.
            try {
                c->startOutputOncePagesWritten(job);
            } catch (const std::exception& e) {
                KD_Message::showErrorPanel(e);
            }
        });
        return;
    }
    pdf_.checkClosePDF();
    view().setCurrentOutput(job->outputIndex + 1);
    setAppState(kAppStateOutputStart);
    // The start state is always passed through first. With image processing off and no earlier
    // error the job then goes straight to the hand-off, where maybeSendFileToPlugin() moves the
    // files; otherwise the output is written first.
    setAppState((job->isImageProcess || isErrInFinalOutput_) ? kAppStateOutputWriting : kAppStateHandOff);
}

void AppMainCntlr::againExeScan(bool isSenderEnabled) {
    if (!isSenderEnabled)
        return;
    view().cancelEditingImage();
    executeScan(std::nullopt);
}

// ---------------------------------------------------------------------------
// Cancel

void AppMainCntlr::actionFromProcWindow(int32_t senderTag) {
    if (senderTag != kTagProcWinCancel)
        return;
    const auto input = curInputModel();
    const int32_t deviceType = curDeviceType();
    // Device types 3 and 4 with manual feed on can be cancelled while the scan is only ready;
    // other set-ups must already be scanning.
    const bool manualFeedPanel =
        (deviceType == 3 || deviceType == 4) && input && input->ccap_KDI_MANUALFEED > 0;
    const int32_t state = appState_;
    if (!(state == kAppStateScanning || (state == kAppStateScanReady && manualFeedPanel)))
        return;
    if (manualFeedPanel) {
        // For manual feed the mark is all that is set: no question is asked and the progress
        // window stays as it is.
        isScnCancelOnMain_ = true;
        return;
    }
    const bool dialog = device_ && device_->isOpenScnPanel();
    const int32_t pages = pages_.countOfImgInfoDict();
    if (!dialog) {
        const int32_t prescan = input ? input->ccap_KDI_PRESCAN : 0;
        const int32_t colour = input ? input->scnStColorType : 1;
        const bool driverSetting = input && input->isUseDriverSetting;
        // Before the first page, a prescan in colour or with driver settings cannot be cancelled
        // here. With prescan 1, colour type 1 and no pages the click is ignored; with one page it
        // goes on to the question. Without an input model prescan counts as 0, so the click is
        // accepted.
        if (pages == 0 && prescan != 0 && (colour != 0 || driverSetting))
            return;
    }
    // The page count is tested first, so a scan without pages is cancelled without a question.
    if (pages > 0 && KD_Message::showPanel(confirmArgs("Cnfm_ScanCancelYesOrNo")) == kAnswerCancel)
        return;
    view().setStateInfoStrForProcWin(localized("ScanState_ScningCancel"), "");
    view().setProcWinCancelButton(localized("Cancel"), false);
    isScnCancelOnMain_ = true;
}

void AppMainCntlr::scanCancelOnMainFromDeviveCntlr() {
    const int32_t state = appState_;
    // While ready or scanning, the cancel must already have been sent to the source. From
    // kAppStateWritingAfterScan up to 199 it is accepted without that, and other states are
    // ignored.
    if (state == kAppStateScanReady || state == kAppStateScanning) {
        if (!wasSentCancelToDSOnCntlr())
            return;
    } else if (state < kAppStateWritingAfterScan || state > 199) {
        return;
    }
    // Setting and reading the flag is one atomic step, so of several calls at once only the first
    // goes on; the rest return until the flag is cleared.
    if (sIsInvalidScanCancelOnMain_.exchange(true))
        return;
    MainThread::performAndWait([this] { scanCancelOnMain(); });
}

void AppMainCntlr::scanCancelOnMain() {
    pages_.setIsWriteFileCancel(true);
    // The PDF of a cancelled job is discarded at once, recognition and all,
    // so no partial file is left under its name.
    pdf_.cancelPDF();
    // scanCancelOnMain() itself runs inside performAndWait(), so this nested call depends on that
    // function working from the main thread without blocking itself.
    MainThread::performAndWait([this] { cancelDriver(true); });
}

// An empty value leaves the device's cancel flag as it was; without a device nothing happens.
void AppMainCntlr::cancelDriver(std::optional<bool> cancel) {
    if (cancel && device_)
        device_->setIsScanCancel(*cancel);
}

// ---------------------------------------------------------------------------
// Back to the main screen

bool AppMainCntlr::clearProcessAndShiftToMain(bool hasSender) {
    // The result is true only if a scan was cancelled. False covers both a refused question, where
    // nothing has changed, and a plain return with nothing to cancel.
    bool cancelled = false;
    bool removeFiles = false;
    if (isValidCancelState()) {
        // A call with a sender is confirmed even when there are no pages yet.
        if (pages_.countOfImgInfoDict() > 0 || hasSender) {
            const int32_t answer = KD_Message::showPanel(confirmArgs("Cnfm_ScanCancelToMainYesOrNo"));
            if (answer == kAnswerCancel)
                return false;
            // Stays false when no question was asked, so releaseImgInfoArray() is told to remove
            // files only after an explicit OK.
            removeFiles = answer == kAnswerOK;
        }
        MainThread::performAndWait([this] { scanCancelOnMain(); });
        cancelled = true;
    }
    pdf_.checkClosePDF();
    transitionViewToMain();
    // The pages are released before the temporary folder is removed.
    releaseImgInfoArray(removeFiles);
    PgwUtilsMethod::removeTmpFolder();
    return cancelled;
}

void AppMainCntlr::cancelToMain() {
    clearProcessAndShiftToMain(false);
}

void AppMainCntlr::transitionViewToScanning() {
    view().transitionViewToScanning();
}

void AppMainCntlr::transitionViewToMain() {
    view().transitionViewToMain();
    setAppState(kAppStateMainTop);
    if (device_)
        device_->setShadingData(nullptr);
}

} // namespace pgw
