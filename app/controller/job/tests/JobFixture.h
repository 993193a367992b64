// The controller's test setting: a recording view, an in-process output
// plug-in, a job panel with one input and one output into a private
// destination folder, and the scriptable data source behind our manager.
#pragma once

#include "TwainClientFixture.h"
#include "app/controller/plugins/tests/QuietPlugin.h"

#include "app/controller/job/AppMainCntlr.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pgw::test {

// Records what the controller does to the windows; a hook per state runs
// after the change, from the main loop, as a user's click would.
class RecordingView final : public AppMainView {
public:
    void appStateDidChange(int32_t state) override;
    void startProcWindow() override { calls.push_back("startProcWindow"); }
    void endProcWindow() override { calls.push_back("endProcWindow"); }
    void setStateInfoStrForProcWin(const std::string& state, const std::string& info) override {
        line1 = state;
        line2 = info;
    }
    std::string procWinInfoStr() const override { return line2; }
    void setProcWinCancelButton(const std::string& title, bool enabled) override {
        cancelTitle = title;
        cancelEnabled = enabled;
    }
    void setContinueScanEnabled(bool enabled) override { continueEnabled = enabled; }
    void setOutputSettingShown(bool shown) override { outputSettingShown = shown; }
    void transitionViewToScanning() override { calls.push_back("toScanning"); }
    void transitionViewToMain() override { calls.push_back("toMain"); }
    double mainWindowAlpha() const override { return alpha; }
    void setupPreviewByStartScan() override { calls.push_back("setupPreview"); }
    void restorePreviewByEndScan() override { calls.push_back("restorePreview"); }
    void* processWindow() override { return window; }
    void startCompleteWindow(const std::shared_ptr<JobModel>& finished) override {
        calls.push_back("startCompleteWindow");
        completed = finished;
    }

    size_t count(const std::string& call) const;

    std::vector<int32_t> states;
    std::vector<std::string> calls;
    std::map<int32_t, std::function<void()>> onState; // each runs once
    std::string line1, line2, cancelTitle;
    bool cancelEnabled = false;
    bool continueEnabled = false;
    bool outputSettingShown = false;
    double alpha = 1.0;
    void* window = nullptr; // the window plug-ins open theirs over
    std::shared_ptr<JobModel> completed;
};

// An output plug-in in the test process: answers what the test says and
// records the hand-offs.
class FakePlugin final : public QuietPlugin {
public:
    Result createID(std::optional<std::string>* id) override;
    Result copyID(const std::string& id, std::optional<std::string>* newID) override;
    Result deleteID(const std::string& id) override;
    Result isSupportedFileType(const std::string&, bool* enabled) override;
    Result executeOperationWithID(const ExecuteArgs& args) override;
    Result isSupportLinkButton(const std::string&, bool* enabled) override;
    Result copyLinkLable(const std::string&, std::optional<std::string>* label) override;
    std::optional<std::string> getName() override { return "Fake"; }
    std::optional<std::string> getTitle() override { return "Fake"; }

    Result executeResult = 0;
    std::vector<ExecuteArgs> executed;
    std::vector<std::string> copied, deleted;
    int nextID = 1;
};

class FakePlugins final : public OutputPlugins {
public:
    plugin::KdPGWPlugin* pluginObjectByID(const std::string& id) const override {
        return id == kID && loaded ? plugin.get() : nullptr;
    }
    std::string pluginName(const std::string&) const override { return "Fake"; }
    static constexpr const char* kID = "Fake.plugin";
    std::shared_ptr<FakePlugin> plugin = std::make_shared<FakePlugin>();
    bool loaded = true;
};

class JobTest : public TwainClientTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the controller; once per test, after the test set options_.
    AppMainCntlr& cntlr();
    // A job panel: one default input, one output per format given, written
    // unnamed ("Scan" + extension) into dest_, no editing, no further scan.
    std::shared_ptr<JobModel> addJob(const std::vector<int32_t>& formats = {0});
    // A page of A4 at 100 dpi, grey.
    static fakeds::Page a4Page(TW_UINT16 pendingAfter, uint8_t seed = 1);
    // Starts job panel `index` and lets the source announce its pages.
    void startJob(uint32_t index = 0);
    // Runs the main loop until the job is back at the main screen, or a bound.
    bool runUntilState(int32_t state);
    bool runUntilComplete();
    std::vector<std::string> filesIn(const std::string& folder) const;
    // Pages in a PDF, as qpdf counts them.
    static int pdfPages(const std::string& path);

    std::string dest_;
    std::shared_ptr<AppModel> model_ = std::make_shared<AppModel>();
    std::shared_ptr<RecordingView> view_ = std::make_shared<RecordingView>();
    std::shared_ptr<FakePlugins> plugins_ = std::make_shared<FakePlugins>();
    AppMainCntlr::Options options_;
    bool attachDevice_ = true; // the state-machine tests run without a scanner link
    std::shared_ptr<AppMainCntlr> cntlr_;
};

} // namespace pgw::test
