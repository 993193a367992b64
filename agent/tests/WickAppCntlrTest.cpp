/*
 * Tests the decisions of WickAppCntlr without Qt, a scanner or the application. The controller
 * acts through the AgentEffects interface; FakeAgent implements it, answers from its fields and
 * writes most actions to a log. A test fills the fields, calls start(), feeds events to the
 * controller and then looks at the log, the number of reads or the returned state. The order
 * matters: reads scripted before start() are taken by the start-up read and its draining, those
 * scripted afterwards by the next poll. No timer runs, so a poll happens only when a test calls
 * checkConnectStatus().
 */
#include "WickAppCntlr.h"

#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace wick;

// Records what the controller does; the scanner answers from a script.
struct FakeAgent : AgentEffects {
    std::deque<std::pair<int32_t, uint32_t>> reads; // (connect, button); empty: (0, 0)
    int readCount = 0;
    // Time moves only when the button is read, by secondsPerRead each time. A test can thus choose
    // whether the number of reads or the elapsed time ends the draining, without waiting.
    double clock = 0;
    double secondsPerRead = 0.01;
    bool running = false;
    bool pathKnown = true;
    bool launchSucceeds = true;
    // Empty stands for a missing settings file, which differs from a record whose fields are set
    // to false.
    std::optional<AppSettingRecord> settings;
    int staleLoginItems = 0;
    std::vector<std::string> log;

    int32_t readButton(uint32_t& button) override {
        ++readCount;
        clock += secondsPerRead;
        // The pair is held by value, so c and b stay valid after the front has been popped.
        auto [c, b] = reads.empty() ? std::pair<int32_t, uint32_t>{0, 0} : reads.front();
        if (!reads.empty())
            reads.pop_front();
        button = b;
        return c;
    }
    double nowSeconds() override { return clock; }
    bool appRunning() override { return running; }
    bool appPathKnown() override { return pathKnown; }
    bool launchApp() override {
        log.push_back("launch");
        return launchSucceeds;
    }
    void sendConnect(int16_t c, uint32_t b, bool open) override {
        log.push_back("Cnct " + std::to_string(c) + " " + std::to_string(b) + (open ? " open" : ""));
    }
    void sendDataCheck() override { log.push_back("Data"); }
    void sendActivate() override { log.push_back("actW"); }
    void sendVersion() override { log.push_back("verI"); }
    void sendQuit() override { log.push_back("quit event"); }
    std::optional<AppSettingRecord> readAppSetting() override { return settings; }
    void setLoginItem(bool present) override { log.push_back(present ? "login+" : "login-"); }
    // True for each entry taken away and false once none is left, so a caller that repeats until
    // false ends after staleLoginItems removals.
    bool removeStaleLoginItem() override {
        if (staleLoginItems == 0)
            return false;
        --staleLoginItems;
        log.push_back("stale-");
        return true;
    }
    void showErrorAlert() override { log.push_back("alert"); }
    void showAboutPanel() override { log.push_back("about"); }
    void hideAboutPanel() override {}
    void quitAgent() override { log.push_back("quit agent"); }
    void setStatusImage(bool on) override { image = on; }
    void setPolling(bool on) override { log.push_back(on ? "poll on" : "poll off"); }
    void releaseDataSource() override {}
    bool image = false;

    bool did(const std::string& what) const { return std::find(log.begin(), log.end(), what) != log.end(); }
    int count(const std::string& what) const {
        return static_cast<int>(std::count(log.begin(), log.end(), what));
    }
};

// The defaults keep side effects out of the tests: the agent stays resident, and connecting the
// scanner does not launch the application. A test changes the one field it is about.
AppSettingRecord Settings(int64_t state, bool modal = false, bool initialized = true) {
    AppSettingRecord r;
    r.isInitialized = initialized;
    r.isModal = modal;
    r.appState = state;
    r.isResiding = true;
    r.startAppPlugInScn = false;
    return r;
}

TEST(Agent, PressHeldAtStartIsDrainedAndStartsNothing) {
    FakeAgent fx;
    fx.settings = Settings(0);
    fx.reads = {{0, 4}, {0, 4}, {0, 0}};
    WickAppCntlr agent(fx);
    agent.start();
    // The first read finds button 4 held, the draining reads 4 again and then 0, which ends it:
    // three reads. The press is forgotten, since it was made before the agent was there to see it.
    EXPECT_EQ(fx.readCount, 3);
    EXPECT_EQ(agent.buttonStatus(), 0u);
    agent.checkConnectStatus(); // (0, 0): nothing new
    EXPECT_FALSE(fx.did("launch"));
}

TEST(Agent, DrainingIsBoundedByReadsAndTime) {
    FakeAgent held;
    // More held reads than the limit allows, so that only the limit can end the draining, not the
    // script running dry.
    held.reads.assign(100, {0, 4});
    WickAppCntlr byReads(held);
    byReads.start();
    // The one extra read is the first, which finds the press and starts the draining.
    EXPECT_EQ(held.readCount, 1 + WickAppCntlr::kDrainReads);

    FakeAgent slow;
    slow.reads.assign(100, {0, 4});
    // At one second a read the time limit is reached long before the script of 100 reads ends.
    slow.secondsPerRead = 1.0;
    WickAppCntlr byTime(slow);
    byTime.start();
    EXPECT_LE(slow.readCount, 5);
    // Still pressed at the first poll: a new press.
    byTime.checkConnectStatus();
    EXPECT_EQ(slow.count("launch"), 1);
}

TEST(Agent, PressWithTheApplicationClosedLaunchesItOnceAndWaitsForItsCheckIn) {
    FakeAgent fx;
    fx.settings = Settings(0);
    WickAppCntlr agent(fx);
    agent.start();
    ASSERT_TRUE(agent.polling());
    fx.reads = {{0, 3}};
    agent.checkConnectStatus();
    EXPECT_EQ(fx.count("launch"), 1);
    // Polling rests from the launch until the application checks in. Otherwise a button still held
    // down at the next poll could launch it a second time.
    EXPECT_FALSE(agent.polling());
    // The application checks in: told it was started by button 3.
    const CheckStatusReply reply = agent.handleCheckStatus();
    EXPECT_EQ(reply.launchType, 2);
    EXPECT_EQ(reply.dataForScan, 3);
    EXPECT_TRUE(agent.polling());
    EXPECT_TRUE(agent.openAppStatus());
}

// 0x10000 only says that paper lies in the feeder.
TEST(Agent, PaperInTheFeederIsNoPress) {
    FakeAgent fx;
    fx.settings = Settings(0);
    fx.reads = {{0, 0x10000}};
    WickAppCntlr agent(fx);
    agent.start();
    EXPECT_EQ(fx.readCount, 1); // nothing to drain
    fx.reads = {{0, 0x10000}};
    agent.checkConnectStatus();
    EXPECT_FALSE(fx.did("launch"));
    EXPECT_EQ(agent.handleCheckStatus().launchType, 0);
    // The check-in above marked the application as open. Without this call the next press would be
    // passed to it instead of launching it.
    agent.didTerminateApp();
    // 0x10002 is the feeder bit together with button 2. The bit alone starts nothing, but it must
    // not hide a press that arrives with it.
    fx.reads = {{0, 0x10002}};
    agent.checkConnectStatus();
    EXPECT_EQ(fx.count("launch"), 1);
    const CheckStatusReply reply = agent.handleCheckStatus();
    EXPECT_EQ(reply.launchType, 2);
    // The mask drops the feeder bit, so the test leaves open whether the reply carries it: 0x10002
    // & 0xFFF is 2.
    EXPECT_EQ(reply.dataForScan & 0xFFF, 2);
}

TEST(Agent, CheckInWithoutAPressGetsTheConnectStatus) {
    FakeAgent fx;
    fx.reads = {{-1, 0}};
    WickAppCntlr agent(fx);
    agent.start();
    EXPECT_FALSE(fx.image);
    const CheckStatusReply reply = agent.handleCheckStatus();
    EXPECT_EQ(reply.launchType, 0);
    // Without a press, dataForScan holds the connect status, here -1 from the read at start.
    // launchType tells the application which of the two meanings applies: 2 for a button, 0 for
    // the status.
    EXPECT_EQ(reply.dataForScan, -1);
}

TEST(Agent, FailedLaunchAlertsAndPollsAgain) {
    FakeAgent fx;
    fx.launchSucceeds = false;
    WickAppCntlr agent(fx);
    agent.start();
    // Hands over a connect status of 0 and button 1 directly, past the scripted reads.
    agent.checkScannerAction(0, 1);
    EXPECT_TRUE(fx.did("alert"));
    // After a failed launch no check-in will come to switch polling on again, so the controller
    // has to do it itself or later presses would be lost.
    EXPECT_TRUE(agent.polling());
    FakeAgent nowhere;
    // With the path unknown the launch is not even tried, but the user still gets the alert.
    nowhere.pathKnown = false;
    WickAppCntlr lost(nowhere);
    lost.start();
    lost.checkScannerAction(0, 1);
    EXPECT_FALSE(nowhere.did("launch"));
    EXPECT_TRUE(nowhere.did("alert"));
}

TEST(Agent, ConnectingTheScannerStartsTheApplicationOnlyWhenAsked) {
    for (const bool startOnConnect : {true, false}) {
        FakeAgent fx;
        // The scanner is absent at start, so the later (0, 0) is a change from -1 to 0 with no
        // button pressed: a connection and nothing else.
        fx.reads = {{-1, 0}};
        AppSettingRecord s = Settings(0);
        s.startAppPlugInScn = startOnConnect;
        fx.settings = s;
        WickAppCntlr agent(fx);
        agent.start();
        agent.checkScannerAction(0, 0);
        EXPECT_EQ(fx.did("launch"), startOnConnect);
    }
}

TEST(Agent, WhileTheApplicationRunsPressesGoToItAndItsSwitchStopsPolling) {
    FakeAgent fx;
    fx.running = true;
    WickAppCntlr agent(fx);
    agent.start();
    agent.handleCheckStatus();
    agent.checkScannerAction(0, 4);
    // The log entry reads as connect status 0, button 4 and the open flag, as sendConnect() wrote
    // it.
    EXPECT_TRUE(fx.did("Cnct 0 4 open"));
    EXPECT_FALSE(fx.did("launch"));

    // Zero switches the watching off. The poll is still called below, but it must return without
    // touching the scanner, so the read count stands still.
    agent.handleChangeValidWatchingDeviceBtn(0);
    const int reads = fx.readCount;
    agent.checkConnectStatus();
    EXPECT_EQ(fx.readCount, reads);
    // Once the application has gone, the agent polls whatever it said.
    agent.didTerminateApp();
    agent.checkConnectStatus();
    EXPECT_EQ(fx.readCount, reads + 1);
}

TEST(Agent, CloseAppFollowsTheJobState) {
    struct Case {
        int64_t state;
        bool modal;
        bool running;
        bool closeEnabled;
    };
    // Modal wins in both of its rows, running or not. Among the others only state 101 in a running
    // application blocks the item: 203 allows it, and so does a 101 left in the settings while the
    // application is not running.
    const Case cases[] = {
        {0, false, true, true},    {0, true, true, false},    {203, false, true, true},
        {101, false, true, false}, {101, false, false, true}, {101, true, false, false},
    };
    for (const Case& c : cases) {
        FakeAgent fx;
        fx.running = c.running;
        fx.settings = Settings(c.state, c.modal);
        WickAppCntlr agent(fx);
        agent.start();
        const MenuState menu = agent.menuNeedsUpdate();
        EXPECT_EQ(menu.closeApp, c.closeEnabled)
            << c.state << " modal " << c.modal << " running " << c.running;
        EXPECT_TRUE(menu.launchApp);
        // The running application is asked to write its settings first.
        EXPECT_EQ(fx.did("Data"), c.running);
    }
}

TEST(Agent, MenuWaitsForTheApplicationsFirstStartUp) {
    FakeAgent fx;
    fx.settings = Settings(0, false, false);
    WickAppCntlr agent(fx);
    agent.start();
    const MenuState gated = agent.menuNeedsUpdate();
    EXPECT_FALSE(gated.launchApp || gated.versionInfo || gated.closeApp);
    // No settings at all: no gate.
    fx.settings.reset();
    const MenuState open = agent.menuNeedsUpdate();
    EXPECT_TRUE(open.launchApp && open.versionInfo && open.closeApp);
}

TEST(Agent, MenuActions) {
    FakeAgent fx;
    WickAppCntlr agent(fx);
    agent.start();
    // Before the check-in the agent serves both items itself, with its own panel and a launch.
    // After it, the same items become messages to the application, verI and actW.
    agent.selectedAction(kVersionInfoItem);
    agent.selectedAction(kLaunchAppItem);
    EXPECT_TRUE(fx.did("about"));
    EXPECT_TRUE(fx.did("launch"));
    agent.handleCheckStatus();
    agent.selectedAction(kVersionInfoItem);
    agent.selectedAction(kLaunchAppItem);
    EXPECT_TRUE(fx.did("verI"));
    EXPECT_TRUE(fx.did("actW"));
    // Quitting the agent while the application runs quits it too.
    agent.selectedAction(kCloseAppItem);
    EXPECT_TRUE(fx.did("quit agent"));
    // The fake's quitAgent() only logs, so the termination step that follows in a real program is
    // called by hand.
    agent.applicationWillTerminate();
    EXPECT_TRUE(fx.did("quit event"));

    FakeAgent lost;
    lost.pathKnown = false;
    WickAppCntlr noApp(lost);
    noApp.start();
    noApp.selectedAction(kLaunchAppItem);
    noApp.selectedAction(kVersionInfoItem);
    // One alert for each item: with no application known, the version item ends in the alert as
    // well.
    EXPECT_EQ(lost.count("alert"), 2);
    noApp.selectedAction(kCloseAppItem);
    EXPECT_TRUE(lost.did("quit agent"));
}

TEST(Agent, ResidingDecidesTheLoginItemAndWhetherTheAgentStays) {
    FakeAgent fx;
    // Two entries show that start() repeats the removal until nothing stale is left, instead of
    // stopping after the first.
    fx.staleLoginItems = 2;
    AppSettingRecord s = Settings(0);
    // Not residing has two effects: the login item is removed at start, and the agent quits once
    // the application has gone.
    s.isResiding = false;
    fx.settings = s;
    fx.running = true;
    WickAppCntlr agent(fx);
    agent.start();
    EXPECT_EQ(fx.count("stale-"), 2);
    EXPECT_TRUE(fx.did("login-"));
    agent.handleCheckStatus();
    agent.didTerminateApp();
    EXPECT_TRUE(fx.did("quit agent"));

    // No settings file: the agent puts itself in the login items.
    FakeAgent fresh;
    WickAppCntlr first(fresh);
    first.start();
    EXPECT_TRUE(fresh.did("login+"));
}

TEST(Agent, ButtonActionEventFromAnotherSender) {
    FakeAgent fx;
    WickAppCntlr agent(fx);
    agent.start();
    // A second argument of 0 is no press. It is tried first, because the log is never cleared and
    // would keep a launch made earlier.
    agent.handleButtonAction(2, 0);
    EXPECT_FALSE(fx.did("launch"));
    agent.handleButtonAction(2, 1);
    EXPECT_TRUE(fx.did("launch"));
    agent.handleCheckStatus();
    // The application has checked in by now, so the same event is passed on to it, with a connect
    // status of 0.
    agent.handleButtonAction(8, 1);
    EXPECT_TRUE(fx.did("Cnct 0 8 open"));
}

TEST(Agent, SleepStopsAndWakeResumesPolling) {
    FakeAgent fx;
    WickAppCntlr agent(fx);
    agent.start();
    agent.sleep();
    EXPECT_FALSE(agent.polling());
    agent.wakeUp();
    EXPECT_TRUE(agent.polling());
    agent.willPowerOff();
    EXPECT_TRUE(fx.did("quit agent"));
}

} // namespace
