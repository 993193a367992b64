// The client's test setting: a private home and temporary page folder, the
// scriptable data source as the only installed source, a recording
// application controller and agent link, and alerts answered without windows.
#pragma once

#include "FakeDataSource.h"
#include "TestEnvironment.h"

#include "app/controller/twain/PgwDeviceCntlr.h"
#include "app/foundation/AlertPresenter.h"
#include "app/foundation/HeadlessAlertPresenter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pgw::test {

class RecordingHost final : public DeviceCntlrHost {
public:
    void setAppState(int32_t state) override {
        states.push_back(state);
        appState = state;
    }
    bool isExeScningState() const override { return appState == 100 || appState == 101; }
    void scanReadyByTwainCB() override {
        ++scanReadyCount;
        if (appState == 0)
            setAppState(100);
    }
    bool isScnCancelOnMain() const override { return cancelPending; }
    void scanCancelOnMainFromDeviveCntlr() override { ++cancelForwarded; }
    void setIsInvalidScanCancelOnMain(bool invalid) override { invalidScanCancel.push_back(invalid); }
    size_t countOfImgInfoDict() const override { return pagesInList + pages.size(); }
    void addImgInfo(std::shared_ptr<ImageInfoModel> page) override { pages.push_back(std::move(page)); }
    std::shared_ptr<JobModel> tmpCopyJobModel_Scan() const override { return job; }
    bool isErrInFinalOutput() const override { return errInFinalOutput; }
    bool isFinScanAndWritedFile(bool, int32_t) override { return allWritten; }
    void setIsWriteFileCancel(bool cancel) override { writeFileCancel = cancel; }
    void setStateInfoStrForProcWinForPfm(const std::string& state, const std::string& info) override {
        procWin.push_back({state, info});
    }
    PixelSize previewSizeByMainWindow(bool) const override { return {160, 160}; }
    PixelSize previewSizeWithLimitationForIKImageBrowserMemLeak(bool isBW) const override {
        return isBW ? PixelSize{64, 64} : PixelSize{100, 100};
    }
    void pumpOneUserEvent(double) override { ++userEventPumps; }

    int32_t appState = 0;
    std::vector<int32_t> states;
    int scanReadyCount = 0;
    bool cancelPending = false;
    int cancelForwarded = 0;
    std::vector<bool> invalidScanCancel;
    size_t pagesInList = 0;
    std::vector<std::shared_ptr<ImageInfoModel>> pages;
    std::shared_ptr<JobModel> job;
    bool errInFinalOutput = false;
    bool allWritten = true;
    bool writeFileCancel = false;
    std::vector<std::pair<std::string, std::string>> procWin;
    int userEventPumps = 0;
};

class RecordingAgentLink final : public AgentLink {
public:
    void sendChangeValidWatchingDeviceBtn(bool valid) override { calls.push_back(valid); }
    std::vector<bool> calls;
};

class TwainClientTest : public FoundationTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The controller, made on first use after the test scripted the source.
    PgwDeviceCntlr& controller();
    // An input panel with the factory defaults.
    std::shared_ptr<InputModel> panel() const { return std::make_shared<InputModel>(); }
    // Runs the main loop until `done` holds or a generous bound has passed.
    bool runUntil(const std::function<bool()>& done);
    // Runs the main loop until the transfer worker and its follow-ups are over.
    void runUntilScanEnded();
    // Keys of the messages of the alerts shown so far.
    std::vector<std::string> panelMessages() const;
    std::string localized(const std::string& key) const;

    static fakeds::Control& source();

    std::shared_ptr<RecordingHost> host_ = std::make_shared<RecordingHost>();
    std::shared_ptr<RecordingAgentLink> agent_ = std::make_shared<RecordingAgentLink>();
    std::shared_ptr<HeadlessAlertPresenter> alerts_ = std::make_shared<HeadlessAlertPresenter>();
};

// Every triplet the source received came on the process's main thread.
bool allOnMainThread(const std::vector<fakeds::Triplet>& log);

} // namespace pgw::test
