// A windowless stand-in for Pagewick on the link, for the end-to-end run:
// it checks in with the running agent, starts the job the agent's button
// press names (through the job panel's click, as the main window does), runs
// it to its files and quits. Its settings are the application's stored ones.
#include "JobConsole.h"
#include "app/controller/agentlink/AgentLinkCntlr.h"
#include "app/controller/agentlink/AppMainAgentHost.h"
#include "app/controller/job/FileNameSettingCntlr.h"
#include "app/controller/plugins/PluginHost.h"
#include "app/controller/twain/PgwDeviceCntlr.h"
#include "app/foundation/AppBundle.h"
#include "app/foundation/KD_Func.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

#include <chrono>
#include <cstdio>

using namespace pgw;

int main() {
    AppBundle bundle = *AppBundle::main();
    if (!KD_Func::isDirectory(bundle.resourcePath + "/strings")) {
        bundle.resourcePath = PGW_SOURCE_RESOURCES;
        AppBundle::setMain(bundle);
    }
    auto model = AppModel::initWithAppModelDict(nullptr);
    auto prefs = std::make_shared<PrefsModel>();
    auto console = std::make_shared<job::JobConsole>(stdout);
    PluginHost plugins(model, PluginHost::Options{std::make_shared<PluginMenus>(), nullptr, nullptr});
    auto cntlr = job::makeConsoleController(model, console, plugins);

    bool quit = false;
    AppMainAgentHost::Windows windows;
    windows.quitApplication = [&] { quit = true; };
    AppMainAgentHost host(cntlr, prefs, windows);
    AgentLinkCntlr::Options linkOptions;
    // The agent runs already: the one that started us.
    linkOptions.agentPath = "/proc/self/exe";
    linkOptions.isAgentRunning = [](const std::string&) { return true; };
    auto link = std::make_shared<AgentLinkCntlr>(host, linkOptions);
    auto& center = qx::foundation::NotificationCenter::defaultCenter();
    center.addObserver(
        &host, kPanelIBViewClickCellNotification, nullptr, [&](const qx::foundation::Notification& n) {
            const auto index = qx::foundation::lookup(n.userInfo, kClickCellIndexKey).intValue();
            std::printf("job panel %lld\n", static_cast<long long>(index));
            cntlr->executeScan(ScanStart{true, kTagScanButton, static_cast<uint32_t>(index)});
        });
    if (!link->setAppleEvent()) {
        std::printf("error: no agent\n");
        return 1;
    }
    PgwDeviceCntlr::sharedDeviceCntlr().setAgentLink(link);
    std::printf("launch type %d button %u\n", link->launchType(), link->btnStatus());
    std::fflush(stdout);
    if (link->launchType() == 2)
        link->scanFromWickDeviceBtn(0, link->btnStatus(), false);

    auto& loop = qx::foundation::RunLoop::main();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (!quit && !console->isFinished() && !console->isFailed() &&
           std::chrono::steady_clock::now() < bound) {
        loop.runOnce(0.05);
        link->serve();
    }
    // What the agent reads when it next opens its menu.
    link->saveAppSettingForLogin();
    center.removeObserver(&host);
    cntlr->shutdown();
    PgwDeviceCntlr::sharedDeviceCntlr().setAgentLink(nullptr);
    cntlr.reset();
    PgwDeviceCntlr::terminateDeviceCntlr();
    loop.runFor(0.0);
    AlertPresenter::setCurrent(nullptr);
    if (console->isFinished())
        std::printf("done\n");
    else
        std::printf("error: %s\n", console->errorText().c_str());
    std::fflush(stdout);
    return console->isFinished() ? 0 : 1;
}
