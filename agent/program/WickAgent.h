// The resident agent on the desktop: the controller's rules with a tray icon
// and its menu, the 0.5 s button poll, the link with Pagewick, the login
// item, the About panel, and the desktop's sleep, wake and power-off.
#pragma once

#include "LogindWatcher.h"
#include "WickAboutPanel.h"
#include "WickAppCntlr.h"
#include "WickAppUtility.h"

#include <QMenu>
#include <QObject>
#include <QTimer>

#include <functional>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QSocketNotifier;
class QSystemTrayIcon;

namespace qx::ipc {
class LocalChannel;
struct LocalMessage;
} // namespace qx::ipc

namespace pgw {
class Localization;
}

namespace wick {

// Where the agent finds what it works with; filled from the install and
// the environment by fromEnvironment(), tests change what they need.
struct AgentSetup {
    std::string agentExecutable;
    std::string appName;          // the application's program, found above the agent
    std::string bundleIdentifier; // names the application's settings files
    std::string dataSourceName;   // the data-source module with the button function
    std::string driverName;       // the tray icon's tool tip
    std::string configFolder;     // the user's configuration folder
    std::string endpointFolder;   // where both programs listen
    std::string stringsFolder;    // the agent's texts
    std::string licenceFolder;
    std::string version;
    std::string copyright;

    static AgentSetup fromEnvironment();
};

// Whether a copy of the agent or of its application runs from another
// folder in this desktop session; this agent then gives way.
bool IsAppLaunched(const AgentSetup& setup);

// A menu entry: a text key, "separatorItem", or a key with the tag that the
// entries count on from.
using MenuEntry = std::variant<std::string, std::pair<std::string, int>>;
// Rebuilds `menu` from the entries; each entry, separators too, takes the
// next tag. Titles come from `title`.
void SetMenuItemStringList(QMenu* menu, const std::vector<MenuEntry>& entries,
                           const std::function<QString(const std::string&)>& title);

class WickAgent : public QObject, public AgentEffects {
    Q_OBJECT

public:
    explicit WickAgent(AgentSetup setup, QObject* parent = nullptr);
    ~WickAgent() override;

    // Listens for the application and starts the controller; false, with
    // the reason, when the link cannot be set up.
    bool start(std::string* error);
    // Before the event loop ends.
    void terminate();

    WickAppCntlr& cntlr() { return cntlr_; }
    QMenu& menu() { return menu_; }
    WickAboutPanel& aboutPanel();
    bool hasTrayIcon() const { return tray_ != nullptr; }
    LogindWatcher* logind() const { return logind_; }
    const std::optional<std::string>& appPath() const { return appPath_; }
    // Runs the hook before the menu opens, as opening it does.
    void updateMenu();

    // AgentEffects
    int32_t readButton(uint32_t& buttonStatus) override;
    double nowSeconds() override;
    bool appRunning() override;
    bool appPathKnown() override { return appPath_.has_value(); }
    bool launchApp() override;
    void sendConnect(int16_t connectStatus, uint32_t buttonStatus, bool appOpen) override;
    void sendDataCheck() override;
    void sendActivate() override;
    void sendVersion() override;
    void sendQuit() override;
    std::optional<AppSettingRecord> readAppSetting() override;
    void setLoginItem(bool present) override;
    bool removeStaleLoginItem() override;
    void showErrorAlert() override;
    void showAboutPanel() override;
    void hideAboutPanel() override;
    void quitAgent() override;
    void setStatusImage(bool scannerConnected) override;
    void setPolling(bool running) override;
    void releaseDataSource() override;

private:
    QString text(const std::string& key) const;
    void sendToApp(const qx::ipc::LocalMessage& message);
    // Whether the application still answers at its endpoint.
    bool appEndpointAlive() const;
    void watchApp();

    AgentSetup setup_;
    WickAppCntlr cntlr_{*this};
    ButtonFunction button_;
    AutostartItem autostart_;
    std::optional<std::string> appPath_;
    std::shared_ptr<const pgw::Localization> texts_;
    std::unique_ptr<qx::ipc::LocalChannel> channel_;
    QSocketNotifier* notifier_ = nullptr;
    QMenu menu_;
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<WickAboutPanel> about_;
    LogindWatcher* logind_ = nullptr;
    QTimer pollTimer_;
    QTimer appWatch_;
    bool appSeenRunning_ = false;
    bool terminated_ = false;
};

} // namespace wick
