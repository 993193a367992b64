/*
 * Drives run loops with timers, delayed performs, handed-over work and nested runs, and checks
 * what ran, when and in which mode. The fixture's loop uses a manual clock that starts at 100 s; a
 * run moves this clock forward instead of sleeping, so times are predictable. Callbacks from
 * record() add the time since the start to a shared list, which a test compares with the times it
 * expects. The two tests outside the fixture use real threads, one to wake a waiting loop and one
 * to compare the loops of two threads.
 */
#include "foundation/RunLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace qx::foundation;

namespace {

// Fire times are sums of clock seconds, so compare them to a nanosecond.
auto firedAt(std::vector<double> times) {
    // Pointwise pairs the two lists in order and needs equal lengths, so a missing or extra firing
    // fails as well.
    return ::testing::Pointwise(::testing::DoubleNear(1e-9), times);
}

class RunLoopTest : public ::testing::Test {
protected:
    // The clock is declared first because members are built in this order and the loop goes on
    // using the clock it is given.
    ManualClock clock{100.0};
    RunLoop loop{clock};

    // Fire times relative to the start of the test.
    std::vector<double> fired;
    Timer::Callback record() {
        return [this](Timer&) { fired.push_back(clock.now() - 100.0); };
    }
};

} // namespace

TEST_F(RunLoopTest, RepeatingTimerFiresOnItsGrid) {
    // The modal button poll: first after 0.2 s, then every 0.5 s.
    loop.addTimer(0.2, 0.5, RunLoopMode::ModalPanel, record());
    EXPECT_EQ(loop.runFor(2.0, RunLoopMode::ModalPanel), RunLoop::RunResult::TimedOut);
    // The next firing would be at 2.2 s, after the run has ended at 2.0 s.
    EXPECT_THAT(fired, firedAt({0.2, 0.7, 1.2, 1.7}));
    EXPECT_DOUBLE_EQ(clock.now(), 102.0); // the run took its time without sleeping
}

TEST_F(RunLoopTest, TimersFireOnlyInTheirModes) {
    struct Case {
        RunLoopMode timerModes;
        RunLoopMode runMode;
        bool fires;
    };
    // Common covers the three modes tried here, while Default and ModalPanel do not cover each
    // other.
    const Case cases[] = {
        {RunLoopMode::Default, RunLoopMode::Default, true},
        {RunLoopMode::Default, RunLoopMode::ModalPanel, false},
        {RunLoopMode::ModalPanel, RunLoopMode::Default, false},
        {RunLoopMode::ModalPanel, RunLoopMode::ModalPanel, true},
        {RunLoopMode::Common, RunLoopMode::Default, true},
        {RunLoopMode::Common, RunLoopMode::ModalPanel, true},
        {RunLoopMode::Common, RunLoopMode::EventTracking, true},
    };
    for (const Case& c : cases) {
        RunLoop l{clock};
        bool fired = false;
        auto t = l.addTimer(0.1, 0.0, c.timerModes, [&](Timer&) { fired = true; });
        l.runFor(0.2, c.runMode);
        EXPECT_EQ(fired, c.fires) << static_cast<unsigned>(c.timerModes) << " in "
                                  << static_cast<unsigned>(c.runMode);
        // A timer whose mode did not run is still pending, and its callback refers to a local of
        // this pass.
        t->invalidate();
    }
}

TEST_F(RunLoopTest, OneShotTimerLeavesTheLoopAfterFiring) {
    auto timer = loop.addTimer(0.2, 0.0, RunLoopMode::Common, record());
    EXPECT_TRUE(loop.containsTimer(timer, RunLoopMode::Common));
    // A timer added for Common is also found when asked for by a single mode that Common covers.
    EXPECT_TRUE(loop.containsTimer(timer, RunLoopMode::ModalPanel));
    loop.runFor(1.0);
    EXPECT_THAT(fired, firedAt({0.2}));
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(loop.containsTimer(timer, RunLoopMode::Common));
}

TEST_F(RunLoopTest, InvalidatedTimerStopsEvenFromItsOwnCallback) {
    int ticks = 0;
    // The ticks come at 0.3, 0.6 and 0.9 s; the run goes on to 3 s, so a timer that ignored the
    // call would count further.
    auto selfStopping = loop.addTimer(0.3, 0.3, RunLoopMode::Common, [&](Timer& t) {
        if (++ticks == 3) {
            t.invalidate();
        }
    });
    auto never = loop.addTimer(0.5, 0.0, RunLoopMode::Default, record());
    never->invalidate();
    loop.runFor(3.0);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(fired.empty());
    EXPECT_FALSE(loop.containsTimer(selfStopping, RunLoopMode::Common));
}

TEST_F(RunLoopTest, MissedFiringsAreSkippedNotCaughtUp) {
    auto timer = loop.addTimer(1.0, 1.0, RunLoopMode::Default, record());
    clock.advance(3.5); // the thread was busy elsewhere
    // The dates 1.0, 2.0 and 3.0 have passed, yet there is one firing, at 3.5. The next date is
    // 4.0, on the original grid, and not 4.5.
    EXPECT_EQ(loop.runOnce(0.0), RunLoop::RunResult::Handled);
    EXPECT_THAT(fired, firedAt({3.5}));
    EXPECT_DOUBLE_EQ(timer->fireDate(), 104.0);
    timer->invalidate();
}

TEST_F(RunLoopTest, DelayedPerformsRunOnceAndCancelByTarget) {
    int controller = 0, other = 0;
    std::vector<std::string> ran;
    loop.performAfterDelay(&controller, 0.1, [&] { ran.push_back("controller"); });
    loop.performAfterDelay(&other, 0.1, [&] { ran.push_back("other"); });
    loop.performAfterDelay(&controller, 0.5, [&] { ran.push_back("controller-late"); });
    loop.runFor(0.2);
    // The controller's first perform ran at 0.1 s, so this removes only the one due at 0.5 s. The
    // ints serve as targets by their addresses alone.
    loop.cancelPerforms(&controller);
    loop.runFor(1.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"controller", "other"}));
}

TEST_F(RunLoopTest, StopEndsOnlyTheInnermostRun) {
    std::vector<std::string> events;
    // An alert's modal loop, run from a timer of the outer default-mode run.
    loop.addTimer(0.1, 0.0, RunLoopMode::Default, [&](Timer&) {
        loop.addTimer(0.2, 0.0, RunLoopMode::ModalPanel, [&](Timer&) {
            events.push_back("button");
            loop.stop();
        });
        EXPECT_EQ(loop.currentMode(), RunLoopMode::Default);
        // This run starts at 0.1 s and the button timer stops it at 0.3 s, long before its 10 s
        // are over. The outer run then goes on to its own end at 1.0 s.
        auto result = loop.runFor(10.0, RunLoopMode::ModalPanel);
        events.push_back(result == RunLoop::RunResult::Stopped ? "modal stopped" : "modal timed out");
    });
    EXPECT_EQ(loop.runFor(1.0), RunLoop::RunResult::TimedOut);
    EXPECT_EQ(events, (std::vector<std::string>{"button", "modal stopped"}));
    EXPECT_DOUBLE_EQ(clock.now(), 101.0);
    EXPECT_FALSE(loop.currentMode().has_value());
    loop.stop(); // no run in progress: nothing to end, and the next run is not cut short
    EXPECT_EQ(loop.runFor(0.1), RunLoop::RunResult::TimedOut);
}

TEST_F(RunLoopTest, FiringTimerIsNotReenteredByANestedRun) {
    int entered = 0;
    loop.addTimer(0.3, 0.3, RunLoopMode::Common, [&](Timer& t) {
        ++entered;
        // The nested run lasts from 0.3 to 1.3 s and passes the timer's dates at 0.6, 0.9 and 1.2
        // s in a mode the timer belongs to.
        loop.runFor(1.0, RunLoopMode::Default); // would fire it again if re-entered
        t.invalidate();
    });
    loop.runFor(2.0);
    EXPECT_EQ(entered, 1);
}

TEST(RunLoop, WorkFromAnotherThreadWakesAWaitingLoop) {
    RunLoop loop; // real clock
    std::thread::id ranOn;
    std::thread worker([&] { loop.performAsync([&] { ranOn = std::this_thread::get_id(); }); });
    // Generous wait: the hand-over wakes the loop long before it.
    EXPECT_EQ(loop.runOnce(60.0), RunLoop::RunResult::Handled);
    worker.join();
    // The work must run on the thread that runs the loop, not on the one that handed it over.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(RunLoop, EachThreadHasItsOwnLoopAndTheMainThreadHasMain) {
    EXPECT_EQ(&RunLoop::current(), &RunLoop::main());
    RunLoop* workerLoop = nullptr;
    // The pointer is only compared, never dereferenced, since the worker thread has ended by then.
    std::thread([&] { workerLoop = &RunLoop::current(); }).join();
    EXPECT_NE(workerLoop, &RunLoop::main());
}

TEST_F(RunLoopTest, WakeHandlerAndNextDueDateLetAnOutsideLoopDriveThisOne) {
    int wakes = 0;
    loop.setWakeHandler([&] { ++wakes; });
    EXPECT_EQ(loop.nextDueDate(RunLoopMode::Default), std::nullopt);

    loop.addTimer(0.5, 0.0, RunLoopMode::ModalPanel, record());
    loop.performAfterDelay(this, 0.2, [] {});
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(loop.nextDueDate(RunLoopMode::Default), 100.2);
    // The answer is the timer's 100.5 and not the earlier 100.2: a delayed perform given no mode
    // is not due in ModalPanel.
    EXPECT_EQ(loop.nextDueDate(RunLoopMode::ModalPanel), 100.5);
    EXPECT_EQ(loop.nextDueDate(RunLoopMode::EventTracking), std::nullopt);

    loop.performAsync([] {}, RunLoopMode::Default);
    EXPECT_EQ(wakes, 3);
    EXPECT_EQ(loop.nextDueDate(RunLoopMode::Default), 100.0); // handed-over work is due now

    loop.setWakeHandler(nullptr);
    loop.performAsync([] {});
    EXPECT_EQ(wakes, 3);
}
