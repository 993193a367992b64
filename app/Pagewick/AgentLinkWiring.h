// The link with the resident agent inside the running program: built at the
// start-up's agent-link step, served from the event loop, the scanner's
// button start run once the window is up, the record for the agent left at
// termination, and a second start's way to bring the first copy forward.
#pragma once

#include "app/controller/agentlink/AgentLinkCntlr.h"
#include "app/controller/agentlink/AppMainAgentHost.h"

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

namespace pgw {

class PagewickProgram;

class AgentLinkWiring {
public:
    struct Options {
        AgentLinkCntlr::Options link;
        // Hands the link to the shared device controller (tests run without a device).
        bool attachToDevice = true;
        // What ends the event loop after the quit rules agreed; none: exit(0) of the loop.
        std::function<void()> endLoop;
    };

    AgentLinkWiring(PagewickProgram& program, Options options);
    ~AgentLinkWiring();
    AgentLinkWiring(const AgentLinkWiring&) = delete;
    AgentLinkWiring& operator=(const AgentLinkWiring&) = delete;

    // The agent-link step: after the plug-ins, before the first job state.
    void connect();
    // How the agent said we were started (2: by the scanner's button); 0 without a link.
    int32_t launchType() const;
    // After the window is shown: serve the agent from the loop, and run the
    // job of the button that started us.
    void mainWindowShown();
    // At termination: the record the agent reads.
    void willTerminate();

    const std::shared_ptr<AgentLinkCntlr>& link() const { return link_; }
    const std::shared_ptr<PrefsModel>& prefs() const { return prefs_; }

    // A second start: asks the running copy, through its link endpoint in
    // `folder` (empty: the private runtime folder), to bring its window
    // forward. False when no copy listens there.
    static bool activateRunningCopy(const std::string& folder = {});

private:
    void serve();

    PagewickProgram& program_;
    Options options_;
    std::shared_ptr<PrefsModel> prefs_;
    std::unique_ptr<AppMainAgentHost> host_;
    std::shared_ptr<AgentLinkCntlr> link_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QTimer> timer_;
    bool shown_ = false;
    bool serving_ = false;
};

} // namespace pgw
