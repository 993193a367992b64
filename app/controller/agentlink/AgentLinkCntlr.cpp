/*
 * Links the application to a separate agent process over a local message channel. setAppleEvent
 * finds and starts the agent, opens the application's own endpoint, asks the agent for its launch
 * state and then installs the message handlers. After that the owner calls serve to let the
 * channel deliver messages, which become requests to the host or a rewrite of the settings file.
 * Device button messages pass through further checks on the host's state before a scan is
 * continued or a job started.
 */
#include "app/controller/agentlink/AgentLinkCntlr.h"

#include "Launch.h"
#include "LocalChannel.h"
#include "WickLink.h"
#include "app/controller/job/AppMainCntlr.h"
#include "app/foundation/AppBundle.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/UserDefaults.h"
#include "foundation/AtomicFile.h"
#include "foundation/NotificationCenter.h"

#include <iostream>
#include <unistd.h>

namespace pgw {
namespace {

using qx::ipc::LocalMessage;
using qx::ipc::SendResult;
namespace link = wick::link;

constexpr const char* kAppSettingKey = "QX_AppSetting";

// A button's job: its bit in the low 12 bits of the status.
constexpr uint32_t kJobButtonMask = 0xFFF;
// Job panels beyond this index cannot be started by a button.
constexpr uint32_t kMaxButtonJobIndex = 99;

// Both a bare name and an entry directly under the root give "/", so "/opt/app" yields "/opt"
// while "/opt" and "opt" yield "/".
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

void logLine(const std::string& line) {
    std::cerr << "Pagewick: " << line << '\n';
}

} // namespace

// Only options left empty are filled in, so a caller can replace the launch and the running check
// with its own functions.
AgentLinkCntlr::AgentLinkCntlr(AgentLinkHost& host, Options options)
    : host_(host), options_(std::move(options)) {
    if (!options_.launchAgent)
        options_.launchAgent = [](const std::string& path) { return qx::ipc::LaunchDetached(path); };
    if (!options_.isAgentRunning)
        options_.isAgentRunning = [](const std::string& path) { return PgwUtilsMethod::isLaunchedApp(path); };
    if (options_.bundleIdentifier.empty())
        options_.bundleIdentifier = AppBundle::main()->bundleIdentifier;
}

AgentLinkCntlr::~AgentLinkCntlr() = default;

bool AgentLinkCntlr::listen() {
    std::string error;
    std::string folder = options_.endpointFolder;
    if (folder.empty())
        folder = qx::ipc::PrivateRuntimeFolder(link::kRuntimeFolderName, &error);
    const std::string path = qx::ipc::EndpointPath(folder, link::kAppEndpoint);
    if (path.empty()) {
        logLine("no private folder for the agent's link: " + error);
        return false;
    }
    // The resolved folder is kept because agentEndpoint builds the peer's path from it; both
    // endpoints have to lie in the same folder.
    options_.endpointFolder = folder;
    channel_ = qx::ipc::LocalChannel::Listen(path, &error);
    if (!channel_) {
        logLine("cannot listen for the agent: " + error);
        return false;
    }
    channel_->setLogLine(logLine);
    return true;
}

std::string AgentLinkCntlr::agentEndpoint() const {
    return qx::ipc::EndpointPath(options_.endpointFolder, link::kAgentEndpoint);
}

// The order matters: the agent must be running or launched before the channel is opened, and the
// channel must exist before the status query and the handlers can use it. False means that no
// agent was found or started, or that listening failed; linked_ then stays unset by this call.
bool AgentLinkCntlr::setAppleEvent() {
    std::string agent = options_.agentPath;
    if (agent.empty())
        agent = PgwUtilsMethod::targetAppPath().value_or("");
    // The package puts the agent beside the application, where the desktop's
    // autostart entry names it.
    if (agent.empty()) {
        const auto bundle = AppBundle::main();
        const auto name = PgwUtilsMethod::objectFromInfoDict("KDTaskAppName");
        const std::string beside =
            parentOf(bundle->executablePath) + "/" + (name && name->string() ? *name->string() : "");
        // The empty-name test is needed because the path would otherwise be the folder itself, and
        // a searchable folder also passes X_OK.
        if (name && name->string() && !name->string()->empty() && ::access(beside.c_str(), X_OK) == 0)
            agent = beside;
    }
    if (agent.empty() || !launchTaskApp(agent))
        return false;
    if (!listen())
        return false;
    linked_ = true;
    sendAEToWickApp();
    channel_->setHandler(link::kToApp, link::kConnect,
                         [this](const LocalMessage& event, LocalMessage&) { handleConnectInfo(event); });
    channel_->setHandler(link::kToApp, link::kWriteSettings,
                         [this](const LocalMessage&, LocalMessage& reply) { handleAppDataCheck(reply); });
    channel_->setHandler(link::kToApp, link::kActivate,
                         [this](const LocalMessage& event, LocalMessage&) { handleAppActiveWindow(event); });
    channel_->setHandler(link::kToApp, link::kShowVersion,
                         [this](const LocalMessage& event, LocalMessage&) { handleVersionPanel(event); });
    channel_->setHandler(link::kQuitClass, link::kQuit,
                         [this](const LocalMessage&, LocalMessage&) { host_.quitApplication(); });
    return true;
}

// An agent that is already running counts as success, so no second one is launched. The file must
// exist in either case.
bool AgentLinkCntlr::launchTaskApp(const std::string& agentPath) {
    if (::access(agentPath.c_str(), F_OK) != 0)
        return false;
    if (options_.isAgentRunning(agentPath))
        return true;
    return options_.launchAgent(agentPath);
}

void AgentLinkCntlr::sendAEToWickApp() {
    if (!channel_)
        return;
    LocalMessage reply;
    // A freshly started agent needs a moment before it listens.
    const auto giveUp = std::chrono::steady_clock::now() + options_.agentStartTimeout;
    SendResult result;
    for (;;) {
        result = channel_->send(agentEndpoint(), link::CheckStatusEvent(), &reply, options_.replyTimeout);
        // Only NoPeer is retried, until the start timeout has passed; any other result ends the
        // loop at once. The deadline is checked after sending, so even a zero timeout makes one
        // attempt.
        if (result != SendResult::NoPeer || std::chrono::steady_clock::now() >= giveUp)
            break;
        // Waiting inside serve rather than sleeping keeps the application's own endpoint attended
        // between attempts.
        channel_->serve(std::chrono::milliseconds(100));
    }
    if (result != SendResult::Replied)
        return;
    const std::optional<link::LaunchInfo> info = link::ReadCheckStatusReply(reply);
    if (!info)
        return;
    // The single data value is read according to the launch type: for 0 it is the connection
    // status, for 2 the button status. With any other type, or without data, both stay 0. A failed
    // query or unreadable reply returns earlier and leaves all three fields as they were.
    launchType_ = static_cast<int32_t>(info->launchType);
    connectStatus_ = 0;
    btnStatus_ = 0;
    if (info->dataForScan) {
        if (launchType_ == 0)
            connectStatus_ = static_cast<int32_t>(*info->dataForScan);
        else if (launchType_ == 2)
            btnStatus_ = static_cast<uint32_t>(*info->dataForScan);
    }
}

void AgentLinkCntlr::sendChangeValidWatchingDeviceBtn(bool valid) {
    if (!channel_ || !linked_)
        return;
    channel_->send(agentEndpoint(), link::PollingEvent(valid), nullptr, options_.replyTimeout);
}

int AgentLinkCntlr::pollFd() const {
    return channel_ ? channel_->pollFd() : -1;
}

void AgentLinkCntlr::serve() {
    if (channel_)
        channel_->serve();
}

// Missing numbers count as 0, so a message without any of them ends in scanFromWickDeviceBtn as
// "no button" and starts nothing.
void AgentLinkCntlr::handleConnectInfo(const LocalMessage& event) {
    scanFromWickDeviceBtn(event.int32(link::kParm).value_or(0),
                          static_cast<uint32_t>(event.int32(link::kPmSt).value_or(0)),
                          event.int32(link::kPmLa).value_or(0) >= 1);
}

// The settings are saved before the reply is filled in, and the reply is filled in whether or not
// saving succeeded.
void AgentLinkCntlr::handleAppDataCheck(LocalMessage& reply) {
    saveAppSettingForLogin();
    link::PutWriteSettingsReply(reply);
}

void AgentLinkCntlr::handleAppActiveWindow(const LocalMessage& event) {
    if (event.int32(link::kParm).value_or(0) >= 1)
        host_.activateMainWindow();
}

void AgentLinkCntlr::handleVersionPanel(const LocalMessage& event) {
    if (event.int32(link::kParm).value_or(0) >= 1)
        host_.showAbout();
}

// A modal window blocks the buttons in every state. The states are listed explicitly, so a newly
// added one refuses buttons until it is named here.
bool AgentLinkCntlr::isValidScanByDviceBtn() const {
    if (host_.isModalWindow())
        return false;
    switch (host_.appState()) {
    case kAppStateMainTop:
    case kAppStateScanFinished:
    case kAppStateScanEnded:
    case kAppStateJobDone:
    case kAppStateOutputWriteError:
    case kAppStateHandOffError:
        return true;
    default:
        return false;
    }
}

// A nonzero connection status never starts a scan; its only effects are to be remembered and,
// after a finished scan, to drop the shading data. A button counts only with status 0.
void AgentLinkCntlr::scanFromWickDeviceBtn(int32_t connectStatus, uint32_t buttonStatus, bool) {
    connectStatus_ = connectStatus;
    const int32_t state = host_.appState();
    const bool scanFinished = state == kAppStateScanFinished || state == kAppStateScanEnded;
    if (connectStatus != 0 && scanFinished)
        host_.dropShadingData();
    if (connectStatus != 0 || buttonStatus == 0)
        return;
    if (!isValidScanByDviceBtn())
        return;
    // The low 12 bits pick a particular job, while on device type 1 a value above 0xFFFF also
    // matches any assigned job. For example, 0x10003 gives button 3 and, on that type, anyButton
    // as well; 0x1000 gives neither, so nothing happens.
    const uint32_t button = buttonStatus & kJobButtonMask;
    const bool anyButton = host_.deviceType() == 1 && buttonStatus > 0xFFFF;
    // After a finished scan a button continues that scan and never goes on to look for a job.
    if (scanFinished) {
        if (button != 0 || anyButton)
            host_.continueScan();
        return;
    }
    const auto model = host_.appModel();
    if (!model)
        return;
    const auto jobs = model->jobModel_List.get();
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (!jobs[i])
            continue;
        const int32_t assigned = jobs[i]->scanBtnStatus;
        // The first match in list order wins. With anyButton, a job whose assignment is -1 is
        // skipped, so an earlier job can be chosen ahead of the one whose button number matches
        // exactly.
        if ((button != 0 && assigned == static_cast<int32_t>(button)) || (anyButton && assigned != -1)) {
            exeJobScanByLogin(static_cast<uint32_t>(i));
            return;
        }
    }
}

void AgentLinkCntlr::exeJobScanByLogin(uint32_t jobIndex) {
    if (jobIndex > kMaxButtonJobIndex)
        return;
    const int32_t state = host_.appState();
    // This compares states by numeric order: the main top state passes, as does everything above
    // kAppStateHandOff. Renumbering the states would change which ones let a job start.
    if (state != kAppStateMainTop && state <= kAppStateHandOff)
        return;
    // The job is not started directly; the index is posted as a cell click with the panel browser
    // as sender, and observers act on it.
    qx::foundation::NotificationCenter::defaultCenter().post(
        kPanelIBViewClickCellNotification, qx::foundation::Value::pointer(host_.jobPanelBrowser()),
        qx::foundation::makeDictionary({{kClickCellIndexKey, static_cast<int64_t>(jobIndex)}}));
}

// Without a preferences model there is nothing to report, and saveAppSettingForLogin then stops
// before touching the defaults or the file.
std::optional<Dict> AgentLinkCntlr::pipeAppSettingForLogin() const {
    const auto prefs = host_.prefsModel();
    if (!prefs)
        return std::nullopt;
    return Dict{
        {"QX_IsInitialized", Value(host_.isInitialized())},
        {"QX_IsModal", Value(host_.isModalWindow())},
        {"QX_AppState", Value(static_cast<int64_t>(host_.appState()))},
        {"QX_IsResiding", Value(prefs->isPGWResiding)},
        {"QX_StartAppPlugInScn", Value(prefs->isShowPlugInScan)},
    };
}

std::string AgentLinkCntlr::appSettingFilePath() const {
    const std::string folder = options_.settingFolder.empty() ? parentOf(UserDefaults::standard()->filePath())
                                                              : options_.settingFolder;
    return folder + "/" + options_.bundleIdentifier;
}

bool AgentLinkCntlr::saveAppSettingForLogin() {
    const std::optional<Dict> setting = pipeAppSettingForLogin();
    if (!setting)
        return false;
    const std::optional<Bytes> archive = PgwUtilsMethod::encodeDictToData(Value(*setting));
    if (!archive)
        return false;
    const auto defaults = UserDefaults::standard();
    defaults->setObject(kAppSettingKey, Value(*archive));
    defaults->synchronize();
    // The file repeats what the defaults received: one key whose value is the already encoded
    // dictionary. A reader therefore has to decode twice, first the XML property list and then the
    // data inside it.
    const std::optional<Bytes> file =
        EncodePlist(Value(Dict{{kAppSettingKey, Value(*archive)}}), PlistFormat::Xml);
    std::string error;
    // The defaults have been updated by now, so a failure here returns false with only the
    // separate file left unwritten.
    if (!file || !qx::foundation::WriteFileAtomically(appSettingFilePath(), *file, &error)) {
        logLine("cannot write the agent's settings: " + error);
        return false;
    }
    return true;
}

} // namespace pgw
