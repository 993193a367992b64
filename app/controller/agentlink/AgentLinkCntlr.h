// Pagewick's side of the link with its resident agent: starts the agent when
// it is not running, asks it once how the application was started, switches
// its button polling off and on around the data source's search, answers its
// events, turns a forwarded button press into the start of a job panel, and
// leaves the application's state for the agent in QX_AppSetting.
//
// The program listens through pollFd()/serve() (hand the descriptor to the
// event loop); everything runs on the main thread.
#pragma once

#include "app/controller/twain/DeviceCntlrHost.h"
#include "app/foundation/AppModel.h"
#include "app/foundation/PanelClickNotification.h"
#include "app/foundation/PrefsModel.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qx::ipc {
class LocalChannel;
struct LocalMessage;
} // namespace qx::ipc

namespace pgw {

// What the link needs of the application.
class AgentLinkHost {
public:
    virtual ~AgentLinkHost() = default;
    virtual int32_t appState() const = 0;
    // A modal window or sheet, a setting popover, a file sheet, a data
    // source's or a plug-in's window is up.
    virtual bool isModalWindow() const = 0;
    virtual int32_t deviceType() const = 0;
    virtual bool isInitialized() const = 0;
    // The job panels and the preferences; none before they are loaded.
    virtual std::shared_ptr<AppModel> appModel() const = 0;
    virtual std::shared_ptr<PrefsModel> prefsModel() const = 0;
    // The scan screen's continue-scan control (4040) was used.
    virtual void continueScan() = 0;
    // The device controller forgets the scanner data kept from the last scan.
    virtual void dropShadingData() = 0;
    virtual void activateMainWindow() = 0;
    virtual void showAbout() = 0;
    // The agent quits while we run: our ordinary quit.
    virtual void quitApplication() = 0;
    // The object of the click notification: the job-panel browser.
    virtual void* jobPanelBrowser() const { return nullptr; }
};

class AgentLinkCntlr final : public AgentLink {
public:
    struct Options {
        // The agent's program; empty: PgwUtilsMethod::targetAppPath().
        std::string agentPath;
        // Where both programs listen; empty: the user's private runtime folder.
        std::string endpointFolder;
        // The folder of the application's user defaults, where the one-key
        // record file goes beside them; empty: the standard defaults' folder.
        std::string settingFolder;
        std::string bundleIdentifier; // empty: the main bundle's
        // Starts the agent detached; empty: the platform's launcher.
        std::function<bool(const std::string& path)> launchAgent;
        // Whether a process runs the agent's program; empty: the process list.
        std::function<bool(const std::string& path)> isAgentRunning;
        std::chrono::milliseconds replyTimeout{std::chrono::seconds(120)};
        // How long a freshly started agent gets to begin listening.
        std::chrono::milliseconds agentStartTimeout{std::chrono::seconds(10)};
    };

    AgentLinkCntlr(AgentLinkHost& host, Options options);
    ~AgentLinkCntlr() override;
    AgentLinkCntlr(const AgentLinkCntlr&) = delete;
    AgentLinkCntlr& operator=(const AgentLinkCntlr&) = delete;

    // Start-up of the link: listen, start the agent, ask it how we were
    // started, install the handlers. False when there is no agent (the
    // application then runs without it).
    bool setAppleEvent();
    bool launchTaskApp(const std::string& agentPath);
    // The status check ('CkSt'): fills the launch state.
    void sendAEToWickApp();
    void sendChangeValidWatchingDeviceBtn(bool valid) override;

    // Readable when the agent sends; call serve() then.
    int pollFd() const;
    void serve();

    // The launch state from the status check.
    int32_t launchType() const { return launchType_; }
    int32_t connectStatus() const { return connectStatus_; }
    uint32_t btnStatus() const { return btnStatus_; }
    bool isLinked() const { return linked_; }

    // What a button press starts.
    void scanFromWickDeviceBtn(int32_t connectStatus, uint32_t buttonStatus, bool isLaunchApp);
    bool isValidScanByDviceBtn() const;
    void exeJobScanByLogin(uint32_t jobIndex);

    // QX_AppSetting: built, and written to the defaults and the one-key file.
    std::optional<Dict> pipeAppSettingForLogin() const;
    bool saveAppSettingForLogin();
    // The one-key file's path.
    std::string appSettingFilePath() const;

    // The handlers, by event ('wkQX' 'Cnct', 'Data', 'actW', 'verI'; 'aevt'
    // 'quit' quits through the host).
    void handleConnectInfo(const qx::ipc::LocalMessage& event);
    void handleAppDataCheck(qx::ipc::LocalMessage& reply);
    void handleAppActiveWindow(const qx::ipc::LocalMessage& event);
    void handleVersionPanel(const qx::ipc::LocalMessage& event);

private:
    bool listen();
    std::string agentEndpoint() const;

    AgentLinkHost& host_;
    Options options_;
    std::unique_ptr<qx::ipc::LocalChannel> channel_;
    bool linked_ = false;
    int32_t launchType_ = 0;
    int32_t connectStatus_ = 0;
    uint32_t btnStatus_ = 0;
};

} // namespace pgw
