// The resident agent's controller: polls the scanner's button, starts the
// application or passes presses on to it, follows the application's
// settings and its own login item. Everything it does to the outside goes
// through AgentEffects, so the rules run in tests without a scanner, a
// desktop or a second program.
#pragma once

#include <cstdint>
#include <optional>

namespace wick {

// QX_AppSetting as the agent reads it: a key the application did not write
// stays unset and leaves its field as it was.
struct AppSettingRecord {
    std::optional<bool> isInitialized;
    std::optional<bool> isModal;
    std::optional<int64_t> appState;
    std::optional<bool> isResiding;
    std::optional<bool> startAppPlugInScn;
};

// The status-check reply.
struct CheckStatusReply {
    int64_t launchType = 0; // 0 started in the ordinary way, 2 by a button press
    int64_t dataForScan = 0;
};

// Menu items by tag.
inline constexpr int kLaunchAppItem = 100;
inline constexpr int kVersionInfoItem = 101;
inline constexpr int kCloseAppItem = 102;

struct MenuState {
    bool launchApp = false;
    bool versionInfo = false;
    bool closeApp = false;
};

class AgentEffects {
public:
    virtual ~AgentEffects() = default;
    // The data source's button function: connect status (0 connected, -1 no
    // scanner, other negative values busy or failed), button status out.
    virtual int32_t readButton(uint32_t& buttonStatus) = 0;
    virtual double nowSeconds() = 0;
    virtual bool appRunning() = 0;
    virtual bool appPathKnown() = 0;
    virtual bool launchApp() = 0;
    virtual void sendConnect(int16_t connectStatus, uint32_t buttonStatus, bool appOpen) = 0;
    virtual void sendDataCheck() = 0; // waits for the reply
    virtual void sendActivate() = 0;
    virtual void sendVersion() = 0; // waits for the reply
    virtual void sendQuit() = 0;
    virtual std::optional<AppSettingRecord> readAppSetting() = 0;
    virtual void setLoginItem(bool present) = 0;
    virtual bool removeStaleLoginItem() = 0; // true when it removed one
    virtual void showErrorAlert() = 0;
    virtual void showAboutPanel() = 0;
    virtual void hideAboutPanel() = 0;
    virtual void quitAgent() = 0;
    virtual void setStatusImage(bool scannerConnected) = 0;
    virtual void setPolling(bool running) = 0;
    virtual void releaseDataSource() = 0;
};

class WickAppCntlr {
public:
    explicit WickAppCntlr(AgentEffects& effects) : fx_(effects) {}

    void start();
    // One tick of the 0.5 s poll.
    void checkConnectStatus();
    void checkScannerAction(int32_t connectStatus, uint32_t buttonStatus);
    bool launchMainApp();
    bool checkAppDataPlist();
    MenuState menuNeedsUpdate();
    void selectedAction(int tag);

    // Events from the application.
    CheckStatusReply handleCheckStatus();
    void handleChangeValidWatchingDeviceBtn(int32_t parm);
    void handleButtonAction(int32_t buttonStatus, int32_t appOpenFlag);

    // The desktop's news.
    void didTerminateApp();
    void willPowerOff() { fx_.quitAgent(); }
    void sleep() { setPolling(false); }
    void wakeUp() { setPolling(true); }
    void applicationWillTerminate();

    bool isValidWatchingDeviceBtn() const { return openAppStatus_ ? validWatchingDeviceBtn_ : true; }
    bool polling() const { return polling_; }
    bool openAppStatus() const { return openAppStatus_; }
    int32_t connectErr() const { return connectErr_; }
    uint32_t buttonStatus() const { return buttonStatus_; }
    bool isResiding() const { return isResiding_; }

    // A press seen at start-up is drained for at most this many more reads
    // and this long, so a key held down cannot stall the agent's start.
    static constexpr int kDrainReads = 20;
    static constexpr double kDrainSeconds = 3.0;

private:
    void clearDeviceBtnStatus();
    void createCustomMenuItem(const std::optional<AppSettingRecord>& settings);
    void setPolling(bool running);

    AgentEffects& fx_;
    bool isInitializedInPGW_ = false;
    bool isResiding_ = true;
    bool startingAppPlugInScn_ = false;
    bool modalFlag_ = false;
    bool openAppStatus_ = false;
    int32_t connectErr_ = 0;
    uint32_t buttonStatus_ = 0;
    int64_t appState_ = 0;
    bool validWatchingDeviceBtn_ = true;
    bool polling_ = false;
};

} // namespace wick
