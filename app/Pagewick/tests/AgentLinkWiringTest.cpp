/*
 * Runs the wiring with a real program and real local channels in a folder of the test's own,
 * against an agent played by a thread. A test first sets up the agent, if it wants one, because
 * start() already asks for its status; start() then builds program and wiring and runs the
 * start-up steps. After that the test spins the event loop itself and looks at what arrived: the
 * clicks recorded from the notification centre, the state of the window, or the count of ended
 * loops.
 */
#include "AgentLinkWiring.h"
#include "PagewickProgram.h"

#include "QtTestApp.h"
#include "TestEnvironment.h"

#include "app/foundation/AlertPresenter.h"
#include "foundation/NotificationCenter.h"
#include "ui/Animator.h"

#include "KdWindow.h"
#include "LocalChannel.h"
#include "WickLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace pgw;
using namespace std::chrono_literals;
namespace wlink = wick::link;
using qx::ipc::LocalChannel;
using qx::ipc::LocalMessage;

namespace {

class SilentPresenter : public AlertPresenter {
public:
    // Answers at once, so that an alert cannot hold up a test that has nobody to click it.
    std::optional<int32_t> runModal(const AlertRequest&) override { return 1; }
};

// The agent's end, answering the status check on a thread of its own.
class FakeAgent {
public:
    // The endpoint is listening when the constructor returns, so a start() right after it finds
    // the agent. The handler is set before the thread begins, which keeps the channel in one
    // thread's hands at a time.
    FakeAgent(const std::string& folder, int64_t launchType, int64_t button) {
        std::string error;
        channel_ = LocalChannel::Listen(folder + "/" + wlink::kAgentEndpoint, &error);
        EXPECT_TRUE(channel_) << error;
        channel_->setHandler(wlink::kToAgent, wlink::kCheckStatus,
                             [launchType, button](const LocalMessage&, LocalMessage& reply) {
                                 wlink::PutCheckStatusReply(reply, launchType, button);
                             });
        thread_ = std::thread([this] {
            while (!stop_) {
                // Served in short turns, so that stop_ is looked at again soon and the join does
                // not hang.
                channel_->serve(20ms);
            }
        });
    }
    ~FakeAgent() { stop(); }
    // The main thread takes the channel over to send.
    LocalChannel& stop() {
        // After the join no other thread touches the channel. A test may call this and the
        // destructor again: the second time the thread is no longer joinable and the join is
        // skipped.
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return *channel_;
    }

private:
    std::unique_ptr<LocalChannel> channel_;
    // Written by the test's thread while the serving thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class AgentLinkWiringTest : public test::FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        qx::ui::test::application();
        qx::ui::Animator::setAnimationsEnabled(false);
        AlertPresenter::setCurrent(std::make_shared<SilentPresenter>());
        runFolder_ = root_ + "/run";
        std::filesystem::create_directories(runFolder_);
        std::filesystem::permissions(runFolder_, std::filesystem::perms::owner_all);
        // A stub that can be executed stands at the agent's path; the test without an agent
        // removes it.
        writeFile(root_ + "/support/WickQX-T72", "#!/bin/sh\n");
        std::filesystem::permissions(root_ + "/support/WickQX-T72", std::filesystem::perms::owner_all);
        // No sender is named, so clicks posted for any browser are recorded and the tests check
        // the sender themselves.
        qx::foundation::NotificationCenter::defaultCenter().addObserver(
            this, kPanelIBViewClickCellNotification, nullptr, [this](const qx::foundation::Notification& n) {
                clicks_.push_back({n.object.pointerValue(),
                                   qx::foundation::lookup(n.userInfo, kClickCellIndexKey).intValue()});
            });
    }
    void TearDown() override {
        qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
        // The wiring goes first, since it was built on a reference to the program.
        wiring_.reset();
        program_.reset();
        AlertPresenter::setCurrent(nullptr);
        FoundationTest::TearDown();
    }
    // Program and wiring need each other: the wiring takes the program, and the program's options
    // call the wiring. The lambdas therefore read wiring_ only when called, and program_->start()
    // must come after wiring_ is set.
    void start() {
        PagewickProgram::Options o;
        o.openDevice = false;
        o.loadPlugins = false;
        o.spawner = [](const std::string&, const std::vector<std::string>&) { return true; };
        o.agentLink = [this] { wiring_->connect(); };
        o.launchType = [this] { return wiring_->launchType(); };
        o.willTerminate = [this] { wiring_->willTerminate(); };
        program_ = std::make_unique<PagewickProgram>(std::move(o));
        AgentLinkWiring::Options w;
        w.link.endpointFolder = runFolder_;
        w.link.agentPath = root_ + "/support/WickQX-T72";
        w.link.settingFolder = configDir_;
        w.link.bundleIdentifier = "test.pagewick";
        w.link.isAgentRunning = [](const std::string&) { return true; };
        w.link.replyTimeout = 5s;
        // Short, so that the test without an agent does not wait long for one.
        w.link.agentStartTimeout = 300ms;
        w.attachToDevice = false;
        // Counted instead of ending a loop, as the tests spin the events themselves.
        w.endLoop = [this] { ++loopsEnded_; };
        wiring_ = std::make_unique<AgentLinkWiring>(*program_, std::move(w));
        program_->start();
        wiring_->mainWindowShown();
    }
    // Runs the event loop until `done` or `ms` have passed.
    template <class F> bool spinUntil(F done, int ms = 2000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // Asked once more after the loop, so a condition met in the last turn still counts.
        return done();
    }
    // Gives the first jobs these buttons and the rest -1, so that no other job can match. With {2,
    // 4, 4} jobs 1 and 2 share button 4.
    void setJobButtons(std::initializer_list<int32_t> buttons) {
        const auto jobs = program_->controller()->appModel()->jobModel_List.get();
        size_t i = 0;
        for (int32_t b : buttons) {
            ASSERT_LT(i, jobs.size());
            jobs[i++]->scanBtnStatus = b;
        }
        for (; i < jobs.size(); ++i) {
            jobs[i]->scanBtnStatus = -1;
        }
    }

    std::string runFolder_;
    std::unique_ptr<PagewickProgram> program_;
    std::unique_ptr<AgentLinkWiring> wiring_;
    std::vector<std::pair<void*, int64_t>> clicks_;
    int loopsEnded_ = 0;
};

} // namespace

// The running check still answers true here, so it is the missing agent that leaves the link down.
// Start and end must both get through without it.
TEST_F(AgentLinkWiringTest, WithoutAnAgentTheProgramRunsUnlinked) {
    std::filesystem::remove(root_ + "/support/WickQX-T72");
    start();
    ASSERT_TRUE(wiring_->link());
    EXPECT_FALSE(wiring_->link()->isLinked());
    EXPECT_TRUE(program_->window()->window()->isVisible());
    EXPECT_FALSE(AgentLinkWiring::activateRunningCopy(runFolder_)); // nobody listens
    program_->applicationWillTerminate();
    EXPECT_TRUE(clicks_.empty());
}

// Started by the scanner's button: the job panel with that button is
// clicked on the job-panel browser once the loop runs, and only then.
TEST_F(AgentLinkWiringTest, AButtonStartRunsThatButtonsJobOnceTheWindowIsUp) {
    struct Case {
        int64_t launchType, button;
        std::vector<int64_t> clicked;
    };
    // Button 0x4 belongs to jobs 1 and 2, and one click on index 1 is expected: the first match
    // wins and the second is not run. The other rows each lack the press or launch type 2, so they
    // expect no click.
    const Case cases[] = {
        {2, 0x4, {1}},
        {2, 0x0, {}}, // no press kept
        {0, 0x4, {}}, // an ordinary start
        {1, 0x4, {}}, // started when the scanner came
    };
    for (const Case& c : cases) {
        clicks_.clear();
        FakeAgent agent(runFolder_, c.launchType, c.button);
        start();
        ASSERT_TRUE(wiring_->link()->isLinked());
        EXPECT_TRUE(clicks_.empty()) << "not before the loop runs";
        // Set after start() but before the loop runs, so the click has to go by the buttons as
        // they are when it is made.
        setJobButtons({2, 4, 4});
        // The job itself cannot run without a device; only the click counts.
        spinUntil([&] { return !clicks_.empty(); }, c.clicked.empty() ? 300 : 2000);
        std::vector<int64_t> clicked;
        for (auto& [object, index] : clicks_) {
            EXPECT_EQ(object, program_->window()->outlets().JobPanel_IBView);
            clicked.push_back(index);
        }
        EXPECT_EQ(clicked, c.clicked) << "launch type " << c.launchType;
        // Each round takes everything down, as the next one listens at the same endpoint in the
        // same folder.
        agent.stop();
        wiring_.reset();
        program_.reset();
    }
}

// From the loop: a second start brings the window forward, and the agent's
// quit goes through the quit rules and leaves the record for the agent.
TEST_F(AgentLinkWiringTest, TheLoopServesTheAgentAndASecondStart) {
    FakeAgent agent(runFolder_, 0, 0);
    start();
    ASSERT_TRUE(wiring_->link()->isLinked());
    LocalChannel& agentChannel = agent.stop();
    KdWindow* win = program_->window()->window();

    // Minimised first, so that coming forward can be seen as a change.
    win->showMinimized();
    ASSERT_TRUE(spinUntil([&] { return win->isMinimized(); }));
    EXPECT_TRUE(AgentLinkWiring::activateRunningCopy(runFolder_));
    EXPECT_TRUE(spinUntil([&] { return !win->isMinimized(); }));

    const std::string record = configDir_ + "/test.pagewick";
    // Removed beforehand, so that finding it later proves the quit wrote it.
    std::filesystem::remove(record);
    // Sent from the thread that also runs the loop: no reply is asked for, and the quit is only
    // served in the spin below.
    ASSERT_EQ(agentChannel.send(runFolder_ + "/" + wlink::kAppEndpoint, wlink::QuitEvent(), nullptr, 1s),
              qx::ipc::SendResult::Sent);
    EXPECT_TRUE(spinUntil([&] { return loopsEnded_ == 1; }));
    EXPECT_TRUE(std::filesystem::exists(record));
    std::ifstream in(record);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("QX_AppSetting"), std::string::npos);
}
