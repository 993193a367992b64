/*
 * Tests the agent's Qt side: the menu builder, the about panel and a whole WickAgent. The
 * AgentProgram fixture builds a throwaway install under the temp folder; its tests start an agent
 * on that install, and one of them plays the application through an endpoint of its own. The agent
 * handles messages only while the test thread processes Qt events, so blocking sends run on a
 * second thread while the first one pumps. State that changes through a message is therefore
 * waited for with pumpUntil(), not read straight away.
 */
#include "WickAgent.h"

#include "LocalChannel.h"
#include "QtTestApp.h"
#include "WickLink.h"
#include "ui/MenuItems.h"
#include "ui/ViewTag.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace wick;
namespace wl = wick::link;
using qx::ipc::LocalChannel;
using qx::ipc::LocalMessage;

TEST(AgentMenu, EntriesCountTheirTagsOn) {
    qx::ui::test::application();
    QMenu menu;
    // The pairs carry their own tags. The bare "Later" has none and gets the last one plus one:
    // 102 + 1 = 103. The separator has no tag checked, because the 102 given after it would hide
    // any count it took.
    SetMenuItemStringList(&menu,
                          {std::pair<std::string, int>{"LaunchApp", 100},
                           std::pair<std::string, int>{"VersionInfo", 101}, std::string("separatorItem"),
                           std::pair<std::string, int>{"CloseApp", 102}, std::string("Later")},
                          [](const std::string& key) { return QString::fromStdString("<" + key + ">"); });
    const auto items = menu.actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(qx::ui::tag(items[0]), 100);
    EXPECT_EQ(items[0]->text(), "<LaunchApp>");
    EXPECT_EQ(qx::ui::tag(items[1]), 101);
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(qx::ui::tag(items[3]), 102);
    EXPECT_EQ(qx::ui::tag(items[4]), 103);
}

class AboutPanel : public qx::ui::test::QtTest {};

TEST_F(AboutPanel, ShowsTheApplicationAndClosesOnCtrlW) {
    WickAboutPanel panel({"About", "Pagewick", "0.1.0", "© Maker", "Licences", ""});
    // Only for tags that belong to a QLabel, since the result of the cast is used without a null
    // check.
    auto text = [&](int tag) {
        return qobject_cast<QLabel*>(qx::ui::itemInViewFromTag(&panel, tag))->text();
    };
    EXPECT_EQ(text(WickAboutPanel::kNameTag), "Pagewick");
    EXPECT_EQ(text(WickAboutPanel::kVersionTag), "Version 0.1.0");
    EXPECT_EQ(text(WickAboutPanel::kCopyrightTag), "© Maker");
    EXPECT_NE(qx::ui::itemInViewFromTag(&panel, WickAboutPanel::kLicenceTag), nullptr);
    EXPECT_FALSE(qobject_cast<QLabel*>(qx::ui::itemInViewFromTag(&panel, WickAboutPanel::kIconTag))
                     ->pixmap()
                     .isNull());

    panel.openVersionPanel();
    ASSERT_TRUE(panel.isVisible());
    // Ctrl+Q comes first, while the panel is still open, to show that this shortcut leaves it
    // alone. Events are processed after each key so that a close that was merely queued would have
    // taken effect before the check.
    QTest::keyClick(&panel, Qt::Key_Q, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(panel.isVisible());
    QTest::keyClick(&panel, Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(panel.isVisible());

    // Without the application: "Version " alone.
    WickAboutPanel lone({"About", "", "", "", "Licences", ""});
    EXPECT_EQ(qobject_cast<QLabel*>(qx::ui::itemInViewFromTag(&lone, WickAboutPanel::kVersionTag))->text(),
              "Version ");
}

// The agent in a private install with no data source: every poll reads
// "no scanner".
class AgentProgram : public qx::ui::test::QtTest {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and neighbouring tests apart. A
        // folder left by an earlier process with the same id is cleared before use.
        root_ = fs::temp_directory_path() / ("agent-program-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        for (const char* sub : {"bin", "config", "run", "nods"})
            fs::create_directories(root_ / sub);
        // Set explicitly, because create_directories() leaves the mode to the umask.
        fs::permissions(root_ / "run", fs::perms::owner_all);
        // The stubs are not there to do work, but they need the execute bit: the application is
        // looked up beside the agent and counts only if it is a program.
        for (const char* program : {"bin/WickQX-T72", "bin/Pagewick"}) {
            std::ofstream(root_ / program) << "#!/bin/sh\n";
            fs::permissions(root_ / program, fs::perms::owner_all);
        }
        // An empty folder as the search path keeps a data source installed on this machine out of
        // the test. The variable holds for the whole process, so TearDown() removes it again.
        setenv("TWAIN_DS_PATH", (root_ / "nods").c_str(), 1);
        setup_.agentExecutable = (root_ / "bin/WickQX-T72").string();
        setup_.appName = "Pagewick";
        setup_.bundleIdentifier = "test.pagewick";
        setup_.dataSourceName = "QXT72.ds";
        setup_.configFolder = (root_ / "config").string();
        setup_.endpointFolder = (root_ / "run").string();
        setup_.stringsFolder = AGENT_SOURCE_STRINGS_FOR_TESTS;
    }
    void TearDown() override {
        unsetenv("TWAIN_DS_PATH");
        fs::remove_all(root_);
    }
    // Runs `work` on a thread of its own (the application's side) while
    // the agent's events are served here.
    template <class Work> void asApplication(Work work) {
        // Atomic because the worker thread writes it while the loop below reads it.
        std::atomic<bool> done{false};
        std::thread t([&] {
            work();
            done = true;
        });
        // The bound ends only the pumping; join() still waits for the work to return. The work
        // must therefore end by itself, which the sends used here do through their own timeouts of
        // five seconds.
        const auto bound = std::chrono::steady_clock::now() + 10s;
        while (!done && std::chrono::steady_clock::now() < bound)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        t.join();
    }
    // Serves the agent's events until `done` holds; a loaded machine may
    // take a while to deliver a message, so the bound is generous.
    template <class Condition> bool pumpUntil(Condition done, std::chrono::milliseconds bound = 10s) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (!done() && std::chrono::steady_clock::now() < end)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Asked once more after the loop, so a change made by the last round of events counts even
        // when the time has just run out.
        return done();
    }

    fs::path root_;
    AgentSetup setup_;
};

TEST_F(AgentProgram, ApplicationChecksInSwitchesPollingAndIsNoticedGone) {
    WickAgent agent(setup_);
    std::string error;
    ASSERT_TRUE(agent.start(&error)) << error;
    EXPECT_FALSE(agent.hasTrayIcon()); // offscreen: no tray, the agent works on
    EXPECT_EQ(agent.appPath(), (root_ / "bin/Pagewick").string());
    EXPECT_EQ(agent.cntlr().connectErr(), -1);
    // No settings yet: the agent makes itself a login item.
    EXPECT_TRUE(fs::exists(root_ / "config/autostart/WickQX-T72.desktop"));

    std::string listenError;
    // The application's endpoint has to exist before the first send, and it stays open through the
    // test: closing it is what later tells the agent that the application has gone.
    auto appChannel = LocalChannel::Listen((root_ / "run" / wl::kAppEndpoint).string(), &listenError);
    ASSERT_TRUE(appChannel) << listenError;
    const std::string agentPath = (root_ / "run" / wl::kAgentEndpoint).string();
    LocalMessage reply;
    qx::ipc::SendResult checked{};
    asApplication([&] {
        // The check-in waits for its reply, which the agent can give only because asApplication()
        // keeps serving events here. The polling switch passes no reply buffer, so its return does
        // not show that the agent has acted on it.
        checked = appChannel->send(agentPath, wl::CheckStatusEvent(), &reply, 5s);
        appChannel->send(agentPath, wl::PollingEvent(false), nullptr, 5s);
    });
    ASSERT_EQ(checked, qx::ipc::SendResult::Replied);
    const auto info = wl::ReadCheckStatusReply(reply);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->launchType, 0);
    EXPECT_EQ(info->dataForScan, -1); // no scanner
    // The switch may still be on its way when the worker thread has finished, so its effect is
    // awaited.
    EXPECT_TRUE(pumpUntil([&] { return !agent.cntlr().isValidWatchingDeviceBtn(); }));
    EXPECT_TRUE(agent.cntlr().openAppStatus());

    // The application goes away without a word: its endpoint closes.
    appChannel.reset();
    // The end of the application also takes back its polling switch. If it stayed off, no button
    // press would be noticed with nobody left to turn it on.
    EXPECT_TRUE(pumpUntil([&] { return !agent.cntlr().openAppStatus(); }));
    EXPECT_TRUE(agent.cntlr().isValidWatchingDeviceBtn());
    EXPECT_TRUE(agent.cntlr().polling());
}

TEST_F(AgentProgram, SleepStopsAndWakeResumesThePoll) {
    WickAgent agent(setup_);
    std::string error;
    ASSERT_TRUE(agent.start(&error)) << error;
    ASSERT_TRUE(agent.cntlr().polling());
    // Called directly in place of the system's signal, so no real suspend is needed: true means
    // about to sleep, false means awake again.
    agent.logind()->prepareForSleep(true);
    EXPECT_FALSE(agent.cntlr().polling());
    agent.logind()->prepareForSleep(false);
    EXPECT_TRUE(agent.cntlr().polling());
}

} // namespace
