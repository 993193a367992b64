/*
 * Checks how the GUI's mode stack decides which run loop work may run, and that Qt's event loop
 * services the run loop by itself. Modal scopes and open menus each put a mode on the stack, and
 * work queued for another mode waits until that entry is gone. The fixture tests service the
 * bridge by hand and set the time themselves, while the thread test relies on Qt's loop alone.
 */
#include "ui/RunLoopBridge.h"
#include "QtTestApp.h"
#include "foundation/RunLoop.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace qx::ui;
using qx::foundation::ManualClock;
using qx::foundation::RunLoop;
using qx::foundation::RunLoopMode;

namespace {

class RunLoopBridgeTest : public test::QtTest {
protected:
    void SetUp() override {
        bridge = RunLoopBridge::instance();
        ASSERT_NE(bridge, nullptr);
        // The main run loop is shared by the whole process, while this clock dies with the
        // fixture; TearDown must therefore put the steady clock back.
        RunLoop::main().setClock(clock);
    }
    void TearDown() override {
        // Queued work captures this fixture, so whatever a failed test left behind is cancelled
        // before the fixture goes away.
        RunLoop::main().cancelPerforms(this);
        RunLoop::main().setClock(qx::foundation::Clock::steady());
    }

    ManualClock clock{50.0};
    RunLoopBridge* bridge = nullptr;
    std::vector<std::string> ran;
};

} // namespace

TEST_F(RunLoopBridgeTest, AModalAlertHoldsBackDefaultModeWorkUntilItEnds) {
    auto& loop = RunLoop::main();
    // Both performs are due at once, so the mode alone decides which runs. The default one was
    // queued first and still comes second.
    loop.performAfterDelay(this, 0.0, [this] { ran.push_back("default"); });
    loop.performAfterDelay(
        this, 0.0, [this] { ran.push_back("common"); }, RunLoopMode::Common);
    {
        ScopedRunLoopMode alert(RunLoopMode::ModalPanel);
        EXPECT_EQ(bridge->currentMode(), RunLoopMode::ModalPanel);
        bridge->service();
        EXPECT_EQ(ran, std::vector<std::string>{"common"});
    }
    EXPECT_EQ(bridge->currentMode(), RunLoopMode::Default);
    bridge->service();
    EXPECT_EQ(ran, (std::vector<std::string>{"common", "default"}));
}

TEST_F(RunLoopBridgeTest, DelayedPerformsRunWhenTheirTimeHasCome) {
    RunLoop::main().performAfterDelay(this, 0.5, [this] { ran.push_back("late"); });
    bridge->service();
    EXPECT_TRUE(ran.empty());
    // The clock now reads 50.5, exactly the due time, which already counts as due.
    clock.advance(0.5);
    bridge->service();
    EXPECT_EQ(ran, std::vector<std::string>{"late"});
}

TEST_F(RunLoopBridgeTest, NestedScopesPopTheirOwnEntries) {
    // Held by pointer so that it can end before the inner scope, an order that plain nested blocks
    // cannot produce.
    auto outer = std::make_unique<ScopedRunLoopMode>(RunLoopMode::ModalPanel);
    ScopedRunLoopMode inner(RunLoopMode::EventTracking);
    outer.reset(); // the outer scope ends first
    EXPECT_EQ(bridge->currentMode(), RunLoopMode::EventTracking);
}

TEST_F(RunLoopBridgeTest, AnOpenMenuTracksEvents) {
    QMenu menu;
    menu.addAction("Item");
    menu.popup(QPoint(10, 10));
    EXPECT_EQ(bridge->currentMode(), RunLoopMode::EventTracking);
    menu.hide();
    EXPECT_EQ(bridge->currentMode(), RunLoopMode::Default);

    menu.popup(QPoint(10, 10));
    {
        // A menu destroyed while open must give up its entry as well; otherwise the mode would
        // stay at event tracking after the first menu hides.
        QMenu doomed;
        doomed.popup(QPoint(20, 20));
    } // deleted while open
    menu.hide();
    EXPECT_EQ(bridge->currentMode(), RunLoopMode::Default);
}

TEST(RunLoopBridge, WorkFromAnotherThreadRunsOnTheGuiThreadFromQtsLoop) {
    test::application();
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        RunLoop::main().performAsync([&] {
            ranOn = std::this_thread::get_id();
            done = true;
        });
    });
    // Joining ends only the thread that queued the work; the work itself still waits for the GUI
    // thread.
    worker.join();
    // Qt's own loop delivers it; nobody services the run loop by hand.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
    // The id is written before the atomic flag is set, so it can be read once the flag has been
    // seen.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}
