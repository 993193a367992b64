/*
 * Gives each scanner client test a fresh setting and lets it wait for work that finishes on the
 * main run loop. Set-up points the environment at the fake source and clears that source's script
 * before a controller exists. Tear-down goes the other way round, ending the controller while the
 * alert presenter and temporary folder are still in place. Waiting means polling a condition
 * between short turns of the loop.
 */
#include "TwainClientFixture.h"

#include "app/foundation/Localization.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/RunLoop.h"

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace pgw::test {

fakeds::Control& TwainClientTest::source() {
    // Held open by the test, so the source keeps its script while the
    // manager loads and unloads it.
    static fakeds::Control* control = [] {
        void* module = dlopen(FAKE_DS_PATH, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return static_cast<fakeds::Control*>(nullptr);
        auto get = reinterpret_cast<fakeds::Control* (*)()>(dlsym(module, "FakeDS_Control"));
        return get != nullptr ? get() : nullptr;
    }();
    // Without the module or its entry point no test here can run, and a reference cannot be null,
    // so the whole process stops.
    if (control == nullptr)
        std::abort();
    return *control;
}

void TwainClientTest::SetUp() {
    FoundationTest::SetUp();
    ::setenv("TWAIN_DS_PATH", FAKE_DS_FOLDER, 1);
    ::setenv("XDG_CACHE_HOME", (home_ + "/.cache").c_str(), 1);
    source().reset();
    AlertPresenter::setCurrent(alerts_);
    PgwUtilsMethod::createTmpFolder();
}

void TwainClientTest::TearDown() {
    PgwDeviceCntlr::terminateDeviceCntlr();
    // Whatever was still queued for the main thread runs now, against no controller.
    qx::foundation::RunLoop::main().runFor(0.0);
    AlertPresenter::setCurrent(nullptr);
    PgwUtilsMethod::removeTmpFolder();
    FoundationTest::TearDown();
}

PgwDeviceCntlr& TwainClientTest::controller() {
    PgwDeviceCntlr& c = PgwDeviceCntlr::sharedDeviceCntlr();
    c.setHost(host_);
    c.setAgentLink(agent_);
    return c;
}

bool TwainClientTest::runUntil(const std::function<bool()>& done) {
    // The steady clock ignores changes of the wall clock. The bound is tested between turns only,
    // so one long callback can overrun it.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > bound)
            return false;
        qx::foundation::RunLoop::main().runOnce(0.01);
    }
    return true;
}

void TwainClientTest::runUntilScanEnded() {
    PgwDeviceCntlr& c = controller();
    ASSERT_TRUE(runUntil([&] { return c.isFinishMSGReset() && !c.isRunningMemXfer(); }));
    qx::foundation::RunLoop::main().runFor(0.0);
}

std::vector<std::string> TwainClientTest::panelMessages() const {
    std::vector<std::string> out;
    for (const AlertRequest& r : alerts_->shown())
        out.push_back(r.message);
    return out;
}

std::string TwainClientTest::localized(const std::string& key) const {
    return Localization::main()->localizedString(key);
}

bool allOnMainThread(const std::vector<fakeds::Triplet>& log) {
    // On Linux the main thread's id equals the process id. An empty log also answers true.
    for (const fakeds::Triplet& t : log)
        if (t.thread != getpid())
            return false;
    return true;
}

} // namespace pgw::test
