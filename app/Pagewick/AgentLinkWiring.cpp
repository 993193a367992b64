/*
 * Ties the running application to the agent: it builds the host and the link, serves the link from
 * the Qt loop and has the settings saved at the end. connect() comes first and creates the objects
 * the other steps use; mainWindowShown() then attaches the controller and starts the serving. A
 * socket notifier and a timer both lead to serve(), which lets one call through at a time.
 * activateRunningCopy() needs none of this and only asks a copy that is already running to come
 * forward.
 */
#include "AgentLinkWiring.h"

#include "PagewickProgram.h"

#include "app/controller/twain/PgwDeviceCntlr.h"
#include "app/foundation/UserDefaults.h"
#include "ui/ViewTag.h"

#include "KdWindow.h"
#include "LocalChannel.h"
#include "WickLink.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

namespace pgw {

namespace {

constexpr int kScanAdditionalTag = 4040;
// What arrives on an accepted connection is not seen by the notifier.
constexpr int kServeIntervalMs = 500;

// Only a minimised or hidden window gets showNormal(), because on a visible maximised one it would
// undo the maximising. raise() alone would not bring a minimised window back.
void bringForward(QWidget* w) {
    if (!w) {
        return;
    }
    if (w->isMinimized() || !w->isVisible()) {
        w->showNormal();
    }
    w->raise();
    w->activateWindow();
}

} // namespace

AgentLinkWiring::AgentLinkWiring(PagewickProgram& program, Options options)
    : program_(program), options_(std::move(options)) {
    // Filled in here so that terminatePgw() is never handed an empty function.
    if (!options_.endLoop) {
        options_.endLoop = [] { QCoreApplication::exit(0); };
    }
}

AgentLinkWiring::~AgentLinkWiring() {
    // The device controller outlives us; it must not call a link that is gone.
    if (link_ && options_.attachToDevice) {
        PgwDeviceCntlr::sharedDeviceCntlr().setAgentLink(nullptr);
    }
}

void AgentLinkWiring::connect() {
    const Dict stored = UserDefaults::standard()->dictionaryRepresentation();
    prefs_ = PrefsModel::initWithPrefsModelDict(&stored);

    // The callbacks ask the program for its window at each call, as there is none yet when they
    // are made. They must cope with null until it exists.
    PagewickProgram* program = &program_;
    AppMainAgentHost::Windows w;
    w.isModalWindow = [program] { return program->isModalWindow(); };
    w.isContinueScanEnabled = [program] {
        MainWindow* win = program->window();
        QWidget* control =
            win ? qx::ui::itemInViewFromTag(win->outlets().Scan_ContentView, kScanAdditionalTag) : nullptr;
        // Only a control that exists and is disabled says no. Without a window or without the
        // control the answer is yes.
        return !control || control->isEnabled();
    };
    w.activateMainWindow = [program] {
        bringForward(program->window() ? program->window()->window() : nullptr);
    };
    w.showAbout = [program] {
        if (program->window()) {
            program->window()->showPgwAbout();
        }
    };
    w.quitApplication = [this, program] { program->terminatePgw(options_.endLoop); };
    // The controller and the window come after this step; attached in mainWindowShown().
    host_ = std::make_unique<AppMainAgentHost>(std::weak_ptr<AppMainCntlr>(), prefs_, std::move(w));
    link_ = std::make_shared<AgentLinkCntlr>(*host_, options_.link);
    link_->setAppleEvent();
    if (options_.attachToDevice) {
        PgwDeviceCntlr::sharedDeviceCntlr().setAgentLink(link_);
    }
}

int32_t AgentLinkWiring::launchType() const {
    // Before connect() the answer is 0, the same as for a start without a button press.
    return link_ ? link_->launchType() : 0;
}

void AgentLinkWiring::mainWindowShown() {
    // The flag makes this a one-time step: a second call would replace the notifier and timer and
    // could start the button's scan again.
    if (!link_ || shown_) {
        return;
    }
    shown_ = true;
    MainWindow* win = program_.window();
    host_->attach(program_.controller(), win ? win->outlets().JobPanel_IBView : nullptr);
    if (link_->pollFd() >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(link_->pollFd(), QSocketNotifier::Read);
        // The notifier is its own context object, so the connection ends with it and the lambda
        // cannot run on a destroyed wiring. The timer below does the same.
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { serve(); });
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(kServeIntervalMs);
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { serve(); });
        timer_->start();
    }
    // The controller's copy: the import offer takes a button start back.
    const auto cntlr = program_.controller();
    if (link_->launchType() == 2 && cntlr && cntlr->launchType() == 2) {
        // Started by the scanner's button: its job, once the loop runs.
        QTimer::singleShot(0, timer_ ? static_cast<QObject*>(timer_.get()) : qApp,
                           [this] { link_->scanFromWickDeviceBtn(0, link_->btnStatus(), false); });
    }
}

void AgentLinkWiring::serve() {
    // A handler may open a panel whose loop comes back here: one at a time.
    if (!link_ || serving_) {
        return;
    }
    serving_ = true;
    if (notifier_) {
        // Unread data would make the notifier fire again and again in a nested loop, while the
        // guard above turned each call away.
        notifier_->setEnabled(false);
    }
    link_->serve();
    if (notifier_) {
        notifier_->setEnabled(true);
    }
    serving_ = false;
}

void AgentLinkWiring::willTerminate() {
    if (timer_) {
        timer_->stop();
    }
    if (link_) {
        link_->saveAppSettingForLogin();
    }
}

// True only if the message reached the running copy's endpoint. An empty folder means the private
// runtime folder; failing to get that, an endpoint path or a listener of our own gives false.
bool AgentLinkWiring::activateRunningCopy(const std::string& folder) {
    namespace link = wick::link;
    std::string error;
    const std::string dir =
        folder.empty() ? qx::ipc::PrivateRuntimeFolder(link::kRuntimeFolderName, &error) : folder;
    if (dir.empty()) {
        return false;
    }
    const std::string running = qx::ipc::EndpointPath(dir, link::kAppEndpoint);
    // A return address of our own for the time of the message.
    const std::string own =
        qx::ipc::EndpointPath(dir, std::string(link::kAppEndpoint) + "-" + std::to_string(::getpid()));
    if (running.empty() || own.empty()) {
        return false;
    }
    auto channel = qx::ipc::LocalChannel::Listen(own, &error);
    if (!channel) {
        return false;
    }
    // No reply is asked for, so Sent is as good as Replied. The two seconds keep a start-up from
    // hanging on a copy that does not respond.
    const qx::ipc::SendResult r =
        channel->send(running, link::ActivateEvent(), nullptr, std::chrono::seconds(2));
    return r == qx::ipc::SendResult::Sent || r == qx::ipc::SendResult::Replied;
}

} // namespace pgw
