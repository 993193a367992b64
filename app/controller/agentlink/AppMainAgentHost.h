// The link's view of the running application: the job state, settings and
// continue-scan of the application controller, with the window questions
// answered by the program's own functions.
#pragma once

#include "app/controller/agentlink/AgentLinkCntlr.h"
#include "app/controller/job/AppMainCntlr.h"

#include <functional>
#include <memory>

namespace pgw {

class AppMainAgentHost final : public AgentLinkHost {
public:
    struct Windows {
        std::function<bool()> isModalWindow;         // none: never modal
        std::function<bool()> isContinueScanEnabled; // control 4040; none: enabled
        std::function<void()> activateMainWindow;
        std::function<void()> showAbout;
        std::function<void()> quitApplication;
        void* jobPanelBrowser = nullptr;
    };

    AppMainAgentHost(std::weak_ptr<AppMainCntlr> cntlr, std::shared_ptr<PrefsModel> prefs, Windows windows)
        : cntlr_(std::move(cntlr)), prefs_(std::move(prefs)), windows_(std::move(windows)) {}

    // The controller and the job-panel browser, when they come after the link.
    void attach(std::weak_ptr<AppMainCntlr> cntlr, void* jobPanelBrowser) {
        cntlr_ = std::move(cntlr);
        windows_.jobPanelBrowser = jobPanelBrowser;
    }

    int32_t appState() const override;
    bool isModalWindow() const override { return windows_.isModalWindow && windows_.isModalWindow(); }
    int32_t deviceType() const override;
    bool isInitialized() const override;
    std::shared_ptr<AppModel> appModel() const override;
    std::shared_ptr<PrefsModel> prefsModel() const override { return prefs_; }
    void continueScan() override;
    void dropShadingData() override;
    void activateMainWindow() override {
        if (windows_.activateMainWindow)
            windows_.activateMainWindow();
    }
    void showAbout() override {
        if (windows_.showAbout)
            windows_.showAbout();
    }
    void quitApplication() override {
        if (windows_.quitApplication)
            windows_.quitApplication();
    }
    void* jobPanelBrowser() const override { return windows_.jobPanelBrowser; }

private:
    std::weak_ptr<AppMainCntlr> cntlr_;
    std::shared_ptr<PrefsModel> prefs_;
    Windows windows_;
};

} // namespace pgw
