/*
 * Carries out the controller's decisions on the desktop and feeds it what happens there. The setup
 * gathers paths and texts, the constructor prepares the menu and timers, and start() opens the
 * link, the tray and the sleep watcher before it starts the controller. From then on requests,
 * menu choices, sleep signals and button polls go into cntlr_, which acts through the overrides
 * below. appSeenRunning_ is shared by start(), the status handler, launchApp() and watchApp(), so
 * that the end of the application is noticed. terminate() does its work once, and only after
 * start() has opened the channel.
 */
#include "WickAgent.h"

#include "KdAlert.h"
#include "Launch.h"
#include "LocalChannel.h"
#include "WickLink.h"
#include "app/foundation/Localization.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/UserFolders.h"
#include "ui/MenuItems.h"
#include "ui/ViewTag.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wick {
namespace {

using qx::ipc::LocalMessage;
using qx::ipc::SendResult;
namespace wl = wick::link;

// Shared by the button poll and the application watch, so either can lag an event by about half a
// second.
constexpr int kPollMilliseconds = 500;
// A send that asks for no reply only has to reach the peer.
constexpr std::chrono::seconds kDeliveryTimeout{2};
constexpr const char* kSeparatorKey = "separatorItem";

// Works on the text alone: "/opt/x/bin" gives "/opt/x", while "/bin", a bare name and an empty
// path all give "/".
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// stat follows symbolic links, so a link to a folder counts; a path that cannot be read counts as
// no folder.
bool isDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Resolves the running program itself, independent of the working directory and of how it was
// called; empty on failure.
std::string selfExecutable() {
    char buffer[PATH_MAX];
    return ::realpath("/proc/self/exe", buffer) ? std::string(buffer) : std::string();
}

void logLine(const std::string& line) {
    std::fprintf(stderr, "WickQX-T72: %s\n", line.c_str());
}

} // namespace

// agentExecutable has to be set first, because the install prefix is derived from it:
// /opt/x/bin/WickQX-T72 gives /opt/x. A missing runtime folder is only logged here, and the setup
// is returned with endpointFolder empty.
AgentSetup AgentSetup::fromEnvironment() {
    AgentSetup s;
    s.agentExecutable = selfExecutable();
    s.appName = AGENT_MAIN_APP_NAME;
    s.bundleIdentifier = AGENT_APP_BUNDLE_ID;
    s.dataSourceName = AGENT_DATA_SOURCE_NAME;
    s.driverName = AGENT_DRIVER_NAME;
    s.configFolder = qx::foundation::ConfigFolder();
    std::string error;
    s.endpointFolder = qx::ipc::PrivateRuntimeFolder(wl::kRuntimeFolderName, &error);
    if (s.endpointFolder.empty())
        logLine("no private runtime folder: " + error);
    // Installed: <prefix>/bin/WickQX-T72 with its texts under <prefix>/share.
    const std::string prefix = parentOf(parentOf(s.agentExecutable));
    s.stringsFolder = prefix + "/" AGENT_STRINGS_SUBDIR;
    // Run from outside an install, the prefix has no texts, so the source folder stands in. The
    // licence folder has no such fallback.
    if (!isDirectory(s.stringsFolder))
        s.stringsFolder = AGENT_SOURCE_STRINGS;
    s.licenceFolder = prefix + "/" AGENT_LICENCE_SUBDIR;
    s.version = AGENT_VERSION;
    s.copyright = AGENT_COPYRIGHT;
    return s;
}

bool IsAppLaunched(const AgentSetup& setup) {
    const auto app = MainAppPath(setup.agentExecutable, setup.appName);
    return pgw::PgwUtilsMethod::runningCopyElsewhere({setup.agentExecutable, app.value_or(std::string())})
        .has_value();
}

// The entries {"A", 10}, "separatorItem", "B" get the tags 10, 11 and 12. Without a leading tag
// the count starts at 0. Tags are not checked for duplicates, so a later explicit tag must not
// fall on one already counted.
void SetMenuItemStringList(QMenu* menu, const std::vector<MenuEntry>& entries,
                           const std::function<QString(const std::string&)>& title) {
    // Checked before clear(), so a call that cannot build a menu leaves the old entries in place.
    if (menu == nullptr || !title)
        return;
    menu->clear();
    int tag = 0;
    for (const MenuEntry& entry : entries) {
        std::string key;
        if (const auto* tagged = std::get_if<std::pair<std::string, int>>(&entry)) {
            key = tagged->first;
            tag = tagged->second;
        } else {
            key = std::get<std::string>(entry);
        }
        // Tested after both kinds of entry are unpacked, so a separator may carry its own tag too.
        if (key == kSeparatorKey)
            qx::ui::setTag(menu->addSeparator(), tag);
        else
            qx::ui::addMenuItem(menu, title(key), tag);
        ++tag;
    }
}

// The initialisers read setup_, not the parameter, which has been moved from; this relies on
// setup_ being declared first in the class. cntlr_ receives *this before the members after it
// exist.
WickAgent::WickAgent(AgentSetup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), button_(setup_.dataSourceName),
      autostart_(setup_.configFolder, "WickQX-T72", setup_.agentExecutable),
      appPath_(MainAppPath(setup_.agentExecutable, setup_.appName)),
      texts_(std::make_shared<pgw::Localization>(setup_.stringsFolder, pgw::Localization::userLanguages())) {
    // Only the intervals are set here. The poll runs when the controller asks through
    // setPolling(), the watch from start() to terminate().
    pollTimer_.setInterval(kPollMilliseconds);
    connect(&pollTimer_, &QTimer::timeout, this, [this] { cntlr_.checkConnectStatus(); });
    appWatch_.setInterval(kPollMilliseconds);
    connect(&appWatch_, &QTimer::timeout, this, &WickAgent::watchApp);

    // The titles are fetched during this call, so texts_ must already be loaded.
    SetMenuItemStringList(&menu_,
                          {std::pair<std::string, int>{"LaunchApp", kLaunchAppItem},
                           std::pair<std::string, int>{"VersionInfo", kVersionInfoItem},
                           std::string(kSeparatorKey),
                           std::pair<std::string, int>{"CloseApp", kCloseAppItem}},
                          [this](const std::string& key) { return text(key); });
    connect(&menu_, &QMenu::aboutToShow, this, &WickAgent::updateMenu);
    connect(&menu_, &QMenu::triggered, this, [this](QAction* item) {
        if (const auto tag = qx::ui::tag(item))
            cntlr_.selectedAction(*tag);
    });
}

// Covers an agent destroyed without aboutToQuit; after a normal quit this second call does
// nothing.
WickAgent::~WickAgent() {
    terminate();
}

QString WickAgent::text(const std::string& key) const {
    return QString::fromStdString(texts_->localizedString(key));
}

// A false return leaves channel_ null, so no tray or timer has been set up and terminate() has
// nothing to undo.
bool WickAgent::start(std::string* error) {
    const std::string path = qx::ipc::EndpointPath(setup_.endpointFolder, wl::kAgentEndpoint);
    if (path.empty()) {
        *error = "no private folder to listen in";
        return false;
    }
    channel_ = qx::ipc::LocalChannel::Listen(path, error);
    if (!channel_)
        return false;
    channel_->setLogLine(logLine);
    // A status request proves that the application is running, even one this agent did not launch,
    // so watchApp() may later report its end.
    channel_->setHandler(wl::kToAgent, wl::kCheckStatus, [this](const LocalMessage&, LocalMessage& reply) {
        const CheckStatusReply answer = cntlr_.handleCheckStatus();
        appSeenRunning_ = true;
        wl::PutCheckStatusReply(reply, answer.launchType, answer.dataForScan);
    });
    // A message without the parameter is handled as 0.
    channel_->setHandler(wl::kToAgent, wl::kPolling, [this](const LocalMessage& event, LocalMessage&) {
        cntlr_.handleChangeValidWatchingDeviceBtn(event.int32(wl::kParm).value_or(0));
    });
    channel_->setHandler(wl::kToApp, wl::kConnect, [this](const LocalMessage& event, LocalMessage&) {
        cntlr_.handleButtonAction(event.int32(wl::kPmSt).value_or(0), event.int32(wl::kPmLa).value_or(0));
    });
    // Created after the handlers are registered, so the first request served already finds them.
    notifier_ = new QSocketNotifier(channel_->pollFd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { channel_->serve(); });

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(this);
        tray_->setContextMenu(&menu_);
        tray_->setToolTip(QString::fromStdString(setup_.driverName));
        // A click on the icon opens the menu too, where the desktop leaves that to us.
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                menu_.popup(QCursor::pos());
        });
    } else {
        logLine("the desktop has no system tray; working without an icon");
    }
    // The signals are connected before the controller starts, so it hears of a sleep or power-off
    // from the beginning.
    logind_ = new LogindWatcher(this);
    connect(logind_, &LogindWatcher::willSleep, this, [this] { cntlr_.sleep(); });
    connect(logind_, &LogindWatcher::didWake, this, [this] { cntlr_.wakeUp(); });
    connect(logind_, &LogindWatcher::willPowerOff, this, [this] { cntlr_.willPowerOff(); });

    // The channel and tray must be ready by now, because the controller may call back into this
    // object while starting. Showing the icon afterwards lets an image set during the start be in
    // place.
    cntlr_.start();
    appSeenRunning_ = cntlr_.openAppStatus();
    if (tray_)
        tray_->show();
    appWatch_.start();
    return true;
}

// The flag is set before the controller is called, so a nested call returns at once. The watch
// stops first, and the channel stays open for anything the controller still sends.
void WickAgent::terminate() {
    if (terminated_ || !channel_)
        return;
    terminated_ = true;
    appWatch_.stop();
    cntlr_.applicationWillTerminate();
}

WickAboutPanel& WickAgent::aboutPanel() {
    if (!about_) {
        AboutContent content;
        content.title = text("VersionInfo");
        if (appPath_) {
            content.name = QString::fromStdString(setup_.appName);
            content.version = QString::fromStdString(setup_.version);
            content.copyright = QString::fromStdString(setup_.copyright);
        }
        content.licenceButtonTitle = text("About_Licence");
        content.licenceFolder = QString::fromStdString(setup_.licenceFolder);
        about_ = std::make_unique<WickAboutPanel>(content);
    }
    return *about_;
}

void WickAgent::updateMenu() {
    const MenuState state = cntlr_.menuNeedsUpdate();
    qx::ui::setEnabledItemWithTag(state.launchApp, kLaunchAppItem, &menu_);
    qx::ui::setEnabledItemWithTag(state.versionInfo, kVersionInfoItem, &menu_);
    qx::ui::setEnabledItemWithTag(state.closeApp, kCloseAppItem, &menu_);
}

// read() also yields a location, which is dropped here; its return code goes to the controller
// unchanged.
int32_t WickAgent::readButton(uint32_t& buttonStatus) {
    uint32_t location = 0;
    return button_.read(&buttonStatus, &location);
}

// The steady clock ignores changes to the system time. Its origin is arbitrary, so only
// differences between two values mean anything.
double WickAgent::nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool WickAgent::appRunning() {
    return appPath_ && pgw::PgwUtilsMethod::isLaunchedApp(*appPath_);
}

// Marked as seen at once, so an application that ends before the next watch tick is still reported
// as ended.
bool WickAgent::launchApp() {
    if (!appPath_ || !qx::ipc::LaunchDetached(*appPath_))
        return false;
    appSeenRunning_ = true;
    return true;
}

// The reply is discarded. When no peer is found, watchApp() is queued rather than called, because
// this code can run inside a controller call that watchApp() would enter again.
void WickAgent::sendToApp(const LocalMessage& message) {
    if (!channel_)
        return;
    const std::string path = qx::ipc::EndpointPath(setup_.endpointFolder, wl::kAppEndpoint);
    LocalMessage reply;
    const auto timeout = message.wantsReply ? std::chrono::milliseconds(wl::kReplyTimeout)
                                            : std::chrono::milliseconds(kDeliveryTimeout);
    const SendResult result = channel_->send(path, message, &reply, timeout);
    // Nobody listens any more: the application is gone, however it ended.
    if (result == SendResult::NoPeer && cntlr_.openAppStatus())
        QTimer::singleShot(0, this, &WickAgent::watchApp);
}

// This and the four senders below return nothing, so the controller learns of a vanished
// application through didTerminateApp() instead.
void WickAgent::sendConnect(int16_t connectStatus, uint32_t buttonStatus, bool appOpen) {
    sendToApp(wl::ConnectEvent(connectStatus, buttonStatus, appOpen));
}
void WickAgent::sendDataCheck() {
    sendToApp(wl::WriteSettingsEvent());
}
void WickAgent::sendActivate() {
    sendToApp(wl::ActivateEvent());
}
void WickAgent::sendVersion() {
    sendToApp(wl::ShowVersionEvent());
}
void WickAgent::sendQuit() {
    sendToApp(wl::QuitEvent());
}

// Tries a real connection, since a socket file can outlive the program that made it; the
// connection is closed without sending anything.
bool WickAgent::appEndpointAlive() const {
    const std::string path = qx::ipc::EndpointPath(setup_.endpointFolder, wl::kAppEndpoint);
    sockaddr_un address{};
    // The path must leave room for its closing zero, which the cleared address supplies: with a
    // 108-byte sun_path, 107 characters fit and 108 are refused.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool alive = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return alive;
}

// waitpid(-1) collects whichever child has ended, so other code in this process cannot count on
// waiting for its own. Without it an ended application would remain as a zombie.
void WickAgent::watchApp() {
    // The application we started is our child: collect it when it ends.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (channel_)
        channel_->serve(); // a request whose bytes came after its connection
    bool running = appRunning();
    // A copy started from elsewhere is known only by its endpoint.
    if (!running && cntlr_.openAppStatus())
        running = appEndpointAlive();
    // Reports an end only if the application was seen or the controller believes it open. After
    // running, then gone, the first tick reports it; clearing appSeenRunning_ below keeps later
    // ticks quiet once the controller's status is closed too.
    if (!running && (appSeenRunning_ || cntlr_.openAppStatus()))
        cntlr_.didTerminateApp();
    appSeenRunning_ = running;
}

std::optional<AppSettingRecord> WickAgent::readAppSetting() {
    return ReadAppSetting(AppSettingPath(setup_.configFolder, setup_.bundleIdentifier));
}

// A failure is only logged; the controller is not told.
void WickAgent::setLoginItem(bool present) {
    if (!autostart_.set(present))
        logLine("cannot change the login item " + autostart_.path());
}

bool WickAgent::removeStaleLoginItem() {
    return autostart_.removeStale();
}

// The message is logged before the modal alert opens, so the log has it while the alert still
// waits for an answer.
void WickAgent::showErrorAlert() {
    const QString message = QString::fromStdString(
        texts_->localizedFormat("Err_Message", qx::foundation::FormatArgument(setup_.appName)));
    logLine(message.toStdString());
    auto alert = KdAlert::alertWithMessageText({text("Error"), text("OK"), {}, {}, message});
    alert->setAlertStyle(KdAlert::kCritical);
    alert->runModal();
}

void WickAgent::showAboutPanel() {
    aboutPanel().openVersionPanel();
}

// Tests about_ directly, because aboutPanel() would build a panel just to hide it.
void WickAgent::hideAboutPanel() {
    if (about_)
        about_->hide();
}

void WickAgent::quitAgent() {
    // Not inside the handler or menu action that asked for it.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void WickAgent::setStatusImage(bool scannerConnected) {
    if (tray_)
        tray_->setIcon(
            QIcon(scannerConnected ? ":/agent/icn_pgw_on_task_mac.svg" : ":/agent/icn_pgw_off_task_mac.svg"));
}

// Starting a QTimer that already runs restarts its interval, so repeated calls with true less than
// 500 ms apart put off the next poll.
void WickAgent::setPolling(bool running) {
    if (running)
        pollTimer_.start();
    else
        pollTimer_.stop();
}

void WickAgent::releaseDataSource() {
    button_.release();
}

} // namespace wick
