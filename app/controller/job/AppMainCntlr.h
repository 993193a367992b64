// The application controller: holds the job state and runs every scan job
// from a job panel's click to its finished, named files (or a plug-in's
// hand-off), back to the main screen or to the scan screen after an error.
// It is the host of the device controller, of the page writers and of the
// job copies' plug-in settings; what it does to windows goes through
// AppMainView.  Everything runs on the main thread unless an operation says
// otherwise; workers reach the state through setAppStateNum.
#pragma once

#include "app/controller/RunningJob.h"
#include "app/controller/ScanJobCopies.h"
#include "app/controller/job/AppMainView.h"
#include "app/controller/job/OutputPlugins.h"
#include "app/controller/output/OutputFileWriters.h"
#include "app/controller/output/PageWriterDispatch.h"
#include "app/controller/output/PdfOutputWriter.h"
#include "app/controller/output/ScannedPageList.h"
#include "app/controller/output/WrittenFileList.h"
#include "app/controller/twain/DeviceCntlrHost.h"
#include "app/foundation/AppModel.h"
#include "app/foundation/AppState.h"
#include "app/foundation/PrefsModel.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace pgw {

class PgwDeviceCntlr;

// Tags of the controls the flow passes as senders.
inline constexpr int32_t kTagScanButton = 1032;
inline constexpr int32_t kTagContinueScan = 4040;
inline constexpr int32_t kTagCancelToMain = 4041;
inline constexpr int32_t kTagOutputButton = 4042;
inline constexpr int32_t kTagProcWinCancel = 6002;

// The argument of executeScan: a job panel's start, or a start from the
// selected panels with the button pressed.
struct ScanStart {
    bool isJobPanelStart = false;
    int32_t buttonTag = kTagScanButton;
    uint32_t jobIndex = 0;
};

class AppMainCntlr final : public DeviceCntlrHost,
                           public PageWriterHost,
                           public PluginSettingStore,
                           public std::enable_shared_from_this<AppMainCntlr> {
public:
    // The setting validation of a job before a scan or an output (sender
    // tag, the job copy about to run, whose trimmed free names it may
    // store); false after it showed its own panel.  The application installs
    // the settings views' validation; only tests of the flow leave it empty,
    // which lets every job pass.
    using SettingCheck = std::function<bool(int32_t senderTag, const std::shared_ptr<JobModel>& job)>;
    // A job built from the selected panels; none after a panel told why.
    using SelectionJob = std::function<std::shared_ptr<JobModel>()>;

    struct Options {
        std::shared_ptr<AppModel> appModel;
        std::shared_ptr<AppMainView> view;      // none: no windows
        std::shared_ptr<OutputPlugins> plugins; // none: no plug-in is loaded
        SettingCheck checkSettingValue;
        SelectionJob createJobModel;
        PdfLibrary* pdfLibrary = nullptr; // none: the page-analysis library
        // The pause that lets the progress text show before a hand-off.
        double handOffPause = 0.5;
    };

    static std::shared_ptr<AppMainCntlr> create(Options options);
    ~AppMainCntlr() override;
    AppMainCntlr(const AppMainCntlr&) = delete;
    AppMainCntlr& operator=(const AppMainCntlr&) = delete;

    // Takes the device controller (not owned) and becomes its host; null detaches.
    void setDeviceCntlr(PgwDeviceCntlr* device);
    PgwDeviceCntlr* deviceCntlr() const { return device_; }
    // Ends what runs: the output writer thread, the device controller's host.
    void shutdown();

    // --- Job state -------------------------------------------------------
    int32_t appState() const override { return appState_; }
    void setAppState(int32_t state) override;
    // For other threads: the change runs on the main thread; returns after it.
    void setAppStateNum(int32_t state) override;

    bool isMainTopState() const override;
    bool isExeScningState() const override;
    bool isScanningOrWritingState() const;
    bool isExecuteScnState() const;
    bool isFinishScnState() const;
    bool isStandbyScnState() const;
    bool isValidCancelState() const;
    bool isExecuteScnFuncState() const;
    bool isFinishState() const;
    bool isOutputProcessingState() const;
    bool isFinishFixState() const;

    // --- Properties ------------------------------------------------------
    std::shared_ptr<AppModel> appModel() const { return options_.appModel; }
    std::shared_ptr<OutputPlugins> outputPlugins() const { return options_.plugins; }
    bool isInitialized() const { return isInitialized_; }
    void setIsInitialized(bool value) { isInitialized_ = value; }
    bool isTerminateByInitInPrefs() const { return isTerminateByInitInPrefs_; }
    void setIsTerminateByInitInPrefs(bool value) { isTerminateByInitInPrefs_ = value; }
    bool isAutoCloseApp() const { return isAutoCloseApp_; }
    void setIsAutoCloseApp(bool value) { isAutoCloseApp_ = value; }
    bool isErrInFinalOutput() const override { return isErrInFinalOutput_; }
    bool isScnCancelOnMain() const override { return isScnCancelOnMain_; }
    void setIsScnCancelOnMain(bool value) { isScnCancelOnMain_ = value; }
    bool isWriteFileCancel() const { return pages_.isWriteFileCancel(); }
    void setIsWriteFileCancel(bool cancel) override { pages_.setIsWriteFileCancel(cancel); }
    bool isOpenPDF() const { return pdf_.isOpenPDF(); }
    bool isShowedPluginWin() const { return isShowedPluginWin_; }
    void setIsShowedPluginWin(bool value) { isShowedPluginWin_ = value; }
    int32_t readImgFileForJobScnCount() const { return pages_.readImgFileForJobScnCount(); }
    int32_t launchType() const { return launchType_; }
    void setLaunchType(int32_t value) { launchType_ = value; }
    std::shared_ptr<PanelModel> tmpPanelModel_Setting() const { return tmpPanelModel_Setting_.get(); }
    void setTmpPanelModel_Setting(std::shared_ptr<PanelModel> panel) {
        tmpPanelModel_Setting_.set(std::move(panel));
    }
    std::shared_ptr<InputModel> tmpCopyInputModel_Setting() const { return tmpCopyInputModel_Setting_.get(); }
    void setTmpCopyInputModel_Setting(const std::shared_ptr<InputModel>& input) {
        tmpCopyInputModel_Setting_.set(input ? input->copy() : nullptr);
    }

    // --- Pages and job copies --------------------------------------------
    size_t countOfImgInfoDict() const override { return size_t(pages_.countOfImgInfoDict()); }
    std::shared_ptr<ImageInfoModel> imgInfoAtIndex(int64_t index) const {
        return pages_.imgInfoAtIndex(index);
    }
    void addImgInfo(std::shared_ptr<ImageInfoModel> page) override;
    // The page browser's edits (removing, reordering) of the page list.
    void withImgInfoList(const std::function<void(std::vector<std::shared_ptr<ImageInfoModel>>&)>& change) {
        pages_.withImgInfoList(change);
    }
    void initImgInfoArray() { pages_.initImgInfoArray(); }
    void releaseImgInfoArray(bool removeWrittenFiles);
    void removeDisusedTmpFile() { pages_.removeDisusedTmpFile(); }
    bool isFinScanAndWritedFile(bool isFinishedScan, int32_t index) override {
        return pages_.isFinScanAndWritedFile(isFinishedScan, index);
    }
    std::shared_ptr<JobModel> tmpCopyJobModel_Scan() const override { return job_.get(); }
    void setTmpCopyJobModel_Scan(const std::shared_ptr<JobModel>& job) {
        copies_.setTmpCopyJobModel_Scan(job);
    }
    std::shared_ptr<JobModel> tmpJobModel_Complete() const { return copies_.tmpJobModel_Complete(); }
    void setTmpJobModel_Complete(std::shared_ptr<JobModel> job) {
        copies_.setTmpJobModel_Complete(std::move(job));
    }
    WrittenFileList& writtenFiles() { return files_; }

    // --- The scan-job flow -----------------------------------------------
    // A start; none scans again for the held job.
    void executeScan(const std::optional<ScanStart>& start);
    bool executeScanOnCntlr();
    void scanReadyByTwainCB() override;
    void finishScan(std::optional<int32_t> senderTag);
    // The output button (none: the flow's own start) or the scan screen's cancel.
    void executeFunction(std::optional<int32_t> senderTag);
    void againExeScan(bool isSenderEnabled);
    void actionFromProcWindow(int32_t senderTag);
    void scanCancelOnMainFromDeviveCntlr() override;
    void scanCancelOnMain();
    void cancelDriver(std::optional<bool> cancel);
    bool isCancelDriver() const;
    void setIsInvalidScanCancelOnMain(bool invalid) override { sIsInvalidScanCancelOnMain_ = invalid; }
    bool clearProcessAndShiftToMain(bool hasSender);
    void cancelToMain();
    void transitionViewToMain();
    void transitionViewToScanning();

    // Link state of the device controller.
    bool isReadyScan() const;
    int32_t curDSStateOnCntlr() const;
    bool wasSentCancelToDSOnCntlr() const;
    bool isRunningScanThread() const;
    bool isFinishScan() const;
    // The link can take a start: no transfer worker, link 30 or 80, state 0, 103 or 104.
    bool isValidSyncDriver() const;

    // --- Start-up ----------------------------------------------------------
    // Offers once to import the previous version's preferences (`legacy`,
    // none when there is no such file) and applies what the importer gives.
    void checkImportLegacyData(const std::optional<Dict>& legacy, PrefsModel* prefs);
    // The previous version's preferences file of the model line `deviceType`
    // (3 or 4): "<config folder>/<its domain>.plist" when it exists.
    static std::optional<std::string> filePathOfLegacyData(int32_t deviceType);
    // That file's dictionary; none when it is missing or does not decode.
    static std::optional<Dict> readLegacyData(const std::string& path);

    // --- Hand-off --------------------------------------------------------
    void maybeSendFileToPlugin();

    // --- DeviceCntlrHost ---------------------------------------------------
    void setStateInfoStrForProcWinForPfm(const std::string& state, const std::string& info) override;
    PixelSize previewSizeByMainWindow(bool isFullSize) const override;
    PixelSize previewSizeWithLimitationForIKImageBrowserMemLeak(bool isBW) const override;
    void pumpOneUserEvent(double seconds) override;

    // --- PageWriterHost (writer threads) -----------------------------------
    void waitToFinishScan() override;
    void cancelDriver() override { cancelDriver(true); }
    void showErrorPanel(std::exception_ptr error) override;
    void removeImgInfoByIndexOver(int32_t index) override;
    void displayOfPreview(int32_t index, std::shared_ptr<ImageInfoModel> page) override;
    void setStateInfoStrForProcWin(const std::string& state, const std::string& info) override;
    int32_t preImageCount() const override { return pages_.countOfImgInfoDict(); }

    // --- PluginSettingStore ------------------------------------------------
    bool isLoaded(const std::string& pluginID) const override;
    int32_t copyID(const std::string& pluginID, const std::string& settingID, std::string* newID) override;
    int32_t deleteID(const std::string& pluginID, const std::string& settingID) override;

private:
    explicit AppMainCntlr(Options options);

    void updateUIByAppState();
    void shiftNextDisposeByAppState();
    void performFinishScan(std::optional<int32_t> senderTag, double delay);
    void cancelFlowPerforms();
    void startOutputOncePagesWritten(const std::shared_ptr<JobModel>& job);
    void makeCompleteJobCopy();
    void startOutputWriter();
    void joinOutputWriter();
    std::shared_ptr<InputModel> curInputModel() const;
    AppMainView& view() const { return *view_; }
    std::string localized(const char* key) const;

    Options options_;
    std::shared_ptr<AppMainView> view_;
    PgwDeviceCntlr* device_ = nullptr;

    std::atomic<int32_t> appState_{kAppStateMainTop};
    std::atomic<bool> isErrInFinalOutput_{false};
    std::atomic<bool> isScnCancelOnMain_{false};
    std::atomic<bool> sIsInvalidScanCancelOnMain_{false};
    bool isInitialized_ = false;
    bool isTerminateByInitInPrefs_ = false;
    bool isAutoCloseApp_ = false;
    bool isShowedPluginWin_ = false;
    int32_t launchType_ = 0;
    int32_t sRetryExecuteScanCnt_ = 0;
    Guarded<std::shared_ptr<PanelModel>> tmpPanelModel_Setting_;
    Guarded<std::shared_ptr<InputModel>> tmpCopyInputModel_Setting_;

    // The job's pages and files; declared in the order they depend on each other.
    RunningJobSlot job_;
    WrittenFileList files_{job_};
    ScannedPageList pages_{files_};
    OutputFileWriters writers_{job_, files_};
    PdfOutputWriter pdf_;
    PageWriterDispatch dispatch_;
    ScanJobCopies copies_;
    std::thread outputWriter_;
    std::atomic<bool> outputWriterRunning_{false};
};

} // namespace pgw
