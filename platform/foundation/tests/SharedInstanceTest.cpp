/*
 * Loads a module at run time and lets it announce itself, to check that its notifications reach an
 * observer on the host's default centre and its delayed work runs in the host's main loop.
 */
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

using namespace qx::foundation;

// A module loaded at run time must see the same centre and main loop as its host.
TEST(SharedInstance, LoadedModuleReachesHostCentreAndMainLoop) {
    std::vector<std::string> seen;
    int host = 0;
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(&host, "", nullptr, [&](const Notification& n) { seen.push_back(n.name); });

    ManualClock clock;
    RunLoop::main().setClock(clock);

    void* module = dlopen(FOUNDATION_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto announce = reinterpret_cast<void (*)()>(dlsym(module, "moduleAnnounce"));
    ASSERT_NE(announce, nullptr);

    announce();
    EXPECT_EQ(seen, (std::vector<std::string>{"ShowQXWindowNotification"}));
    // The second notification arrives only once the host runs its main loop.
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(seen, (std::vector<std::string>{"ShowQXWindowNotification", "HideQXWindowNotification"}));

    center.removeObserver(&host);
    // The main loop outlives the local manual clock, so it gets the steady one back.
    RunLoop::main().setClock(Clock::steady());
    dlclose(module);
}
