#include "app/controller/agentlink/AgentLinkCntlr.h"

#include "LocalChannel.h"
#include "TestEnvironment.h"
#include "WickAppCntlr.h"
#include "WickAppUtility.h"
#include "WickLink.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "foundation/NotificationCenter.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace pgw {
namespace {

using namespace std::chrono_literals;
namespace link = wick::link;
using qx::ipc::LocalChannel;
using qx::ipc::LocalMessage;

// The queries return whatever the test last put in the fields, so a state can change between two
// calls on the same controller. Only the actions are logged.
struct FakeHost : AgentLinkHost {
    int32_t state = 0;
    bool modal = false;
    int32_t type = 0;
    bool initialized = true;
    std::shared_ptr<AppModel> model = std::make_shared<AppModel>();
    std::shared_ptr<PrefsModel> prefs = std::make_shared<PrefsModel>();
    std::vector<std::string> log;

    int32_t appState() const override { return state; }
    bool isModalWindow() const override { return modal; }
    int32_t deviceType() const override { return type; }
    bool isInitialized() const override { return initialized; }
    std::shared_ptr<AppModel> appModel() const override { return model; }
    std::shared_ptr<PrefsModel> prefsModel() const override { return prefs; }
    void continueScan() override { log.push_back("continue"); }
    void dropShadingData() override { log.push_back("drop shading"); }
    void activateMainWindow() override { log.push_back("activate"); }
    void showAbout() override { log.push_back("about"); }
    void quitApplication() override { log.push_back("quit"); }
    void* jobPanelBrowser() const override { return const_cast<FakeHost*>(this); }

    // Job panels with these buttons (-1 none).
    void jobs(std::initializer_list<int32_t> buttons) {
        // A job's place in this list is the index a click reports: with {2, 4, 4, -1}, button 2
        // belongs to index 0 and the first 4 to index 1.
        std::vector<std::shared_ptr<JobModel>> list;
        for (int32_t b : buttons) {
            auto job = std::make_shared<JobModel>();
            job->scanBtnStatus = b;
            list.push_back(job);
        }
        model->jobModel_List.set(list);
    }
};

// Hides, inside this unnamed namespace, the interface of the same name that AgentLinkCntlr derives
// from. The clicks go into the host's own log, which keeps their order relative to the host's
// actions.
class AgentLink : public test::FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        qx::foundation::NotificationCenter::defaultCenter().addObserver(
            this, kPanelIBViewClickCellNotification, nullptr, [this](const qx::foundation::Notification& n) {
                const auto index = qx::foundation::lookup(n.userInfo, kClickCellIndexKey);
                host_.log.push_back("click " + std::to_string(index.intValue()));
            });
    }
    void TearDown() override {
        // The observer's lambda holds this fixture's address, so it has to leave the shared center
        // before the fixture is destroyed, or a later test's click would reach a dead object.
        qx::foundation::NotificationCenter::defaultCenter().removeObserver(this);
        FoundationTest::TearDown();
    }
    AgentLinkCntlr::Options options() {
        AgentLinkCntlr::Options o;
        o.endpointFolder = root_ + "/run";
        std::filesystem::create_directories(o.endpointFolder);
        // Owner-only, like the private runtime folder that this one replaces.
        std::filesystem::permissions(o.endpointFolder, std::filesystem::perms::owner_all);
        o.agentPath = root_ + "/support/WickQX-T72";
        o.settingFolder = configDir_;
        o.bundleIdentifier = "test.pagewick";
        // Tests that do not replace this answer find the agent already running, so they need no
        // launcher.
        o.isAgentRunning = [](const std::string&) { return true; };
        o.replyTimeout = 5s;
        o.agentStartTimeout = 300ms;
        return o;
    }
    FakeHost host_;
};

// What one press does in each state, with job panels for buttons 2, 4, 4
// and none.
TEST_F(AgentLink, ButtonPressByState) {
    struct Case {
        int32_t state;
        bool modal;
        int32_t connect;
        uint32_t button;
        std::vector<std::string> expected;
    };
    // The job panels hold 2, 4, 4 and -1, so button 4 gives index 1. The bit 0x10000 beside 4
    // changes nothing here, and alone it does not continue the finished scan of state 103. A
    // connect status of -1 outweighs the button 4 sent with it: state 103 drops the shading data,
    // state 0 does nothing.
    const std::vector<Case> cases = {
        {0, false, 0, 0x4, {"click 1"}}, // the first job with button 4, never the second
        {0, false, 0, 0x10004, {"click 1"}},
        {0, false, 0, 0x2, {"click 0"}},
        {203, false, 0, 0x4, {"click 1"}},
        {205, false, 0, 0x4, {"click 1"}},
        {0, false, 0, 0x8, {}},   // no job has that button
        {0, false, 0, 0x0, {}},   // no press
        {0, true, 0, 0x4, {}},    // a modal window is up
        {100, false, 0, 0x4, {}}, // a scan is running
        {101, false, 0, 0x4, {}},
        {102, false, 0, 0x4, {}},
        {201, false, 0, 0x4, {}},
        {103, false, 0, 0x4, {"continue"}}, // a finished scan goes on
        {104, false, 0, 0x2, {"continue"}},
        {103, false, 0, 0x10000, {}},
        {103, false, -1, 0x4, {"drop shading"}},
        {0, false, -1, 0x4, {}},
    };
    // One controller takes all the presses in turn, so a press must not depend on what an earlier
    // one left behind.
    AgentLinkCntlr cntlr(host_, options());
    host_.jobs({2, 4, 4, -1});
    for (const Case& c : cases) {
        host_.log.clear();
        host_.state = c.state;
        host_.modal = c.modal;
        cntlr.scanFromWickDeviceBtn(c.connect, c.button, true);
        EXPECT_EQ(host_.log, c.expected) << "state " << c.state << " button " << c.button;
        // The connect status is kept whether or not the press starts anything; the last row logs
        // nothing and still leaves -1.
        EXPECT_EQ(cntlr.connectStatus(), c.connect);
    }
}

TEST_F(AgentLink, AnyButtonOfTheFirstLineStartsTheFirstJobWithAButton) {
    AgentLinkCntlr cntlr(host_, options());
    // 0x10000 equals neither 8 nor 2. With device type 1 it stands for whichever job comes first
    // with a button, so index 0 with its -1 is passed over and index 1 is clicked.
    host_.jobs({-1, 8, 2});
    host_.type = 1;
    cntlr.scanFromWickDeviceBtn(0, 0x10000, false);
    EXPECT_EQ(host_.log, std::vector<std::string>{"click 1"});
    host_.log.clear();
    // The same press with device type 0 finds no job, which shows that the device type decides and
    // not the list.
    host_.type = 0;
    cntlr.scanFromWickDeviceBtn(0, 0x10000, false);
    EXPECT_TRUE(host_.log.empty());
}

// Index 99 is clicked and 100 is not, though this test never fills the list through jobs(): the
// limit applies to the index itself. State 201 then holds back index 3, and 203 lets it through.
TEST_F(AgentLink, OnlyTheFirstHundredJobsCanBeStartedByAButton) {
    AgentLinkCntlr cntlr(host_, options());
    cntlr.exeJobScanByLogin(99);
    cntlr.exeJobScanByLogin(100);
    host_.state = 201;
    cntlr.exeJobScanByLogin(3);
    host_.state = 203;
    cntlr.exeJobScanByLogin(3);
    EXPECT_EQ(host_.log, (std::vector<std::string>{"click 99", "click 3"}));
}

TEST_F(AgentLink, WithoutTheAgentsProgramThereIsNoLink) {
    auto o = options(); // nothing at the agent's path
    bool launched = false;
    // The lambda returns the value it assigns, so the launcher would report success if it were
    // called. That leaves the absent program file as the reason for the refusal, although the
    // agent counts as running.
    o.launchAgent = [&](const std::string&) { return launched = true; };
    AgentLinkCntlr cntlr(host_, o);
    EXPECT_FALSE(cntlr.setAppleEvent());
    EXPECT_FALSE(launched);
    EXPECT_FALSE(cntlr.isLinked());
    EXPECT_EQ(cntlr.pollFd(), -1);
    cntlr.sendChangeValidWatchingDeviceBtn(false); // silently nothing
}

// The agent's end, served on a thread of its own.
class FakeAgent {
public:
    // Listens from construction on, so a test can install its handlers before start() begins
    // serving them. The check is an EXPECT because a fatal assertion needs a return, which a
    // constructor does not allow.
    explicit FakeAgent(const std::string& folder) {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        std::string error;
        channel_ = LocalChannel::Listen(folder + "/" + link::kAgentEndpoint, &error);
        EXPECT_TRUE(channel_) << error;
    }
    // The thread must be joined before the members go: it uses the channel, and destroying a
    // joinable std::thread ends the program.
    ~FakeAgent() { stop(); }
    LocalChannel& channel() { return *channel_; }
    void start() {
        // Serving in slices of 20 ms lets the loop look at the stop flag regularly, so stop() does
        // not wait for a message to arrive.
        thread_ = std::thread([this] {
            while (!stop_)
                channel_->serve(20ms);
        });
    }
    // May be called again, as the destructor does after a test's own call: a joined thread is no
    // longer joinable. The flag stays set, so a stopped agent does not serve again.
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::unique_ptr<LocalChannel> channel_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class AgentLinkSockets : public AgentLink {
protected:
    void SetUp() override {
        AgentLink::SetUp();
        // The link needs a program at this path. The script is never run, since the tests either
        // report a running agent or replace the launcher.
        writeFile(root_ + "/support/WickQX-T72", "#!/bin/sh\n");
        std::filesystem::permissions(root_ + "/support/WickQX-T72", std::filesystem::perms::owner_all);
    }
};

TEST_F(AgentLinkSockets, StatusCheckFillsTheLaunchState) {
    struct Case {
        std::string reply; // the 'Rtrn' data
        int32_t launchType, connect;
        uint32_t button;
    };
    // Takes the raw bytes out of a well-formed reply, so that the cases can hold real property
    // lists and plain junk in the same string field.
    auto plist = [](int64_t type, int64_t data) {
        LocalMessage m;
        link::PutCheckStatusReply(m, type, data);
        const auto& d = m.find(link::kRtrn)->data;
        return std::string(d.begin(), d.end());
    };
    // The data number changes its meaning with the launch type: 3 with type 2 is the button, -1
    // with type 0 is the connect status. An unreadable reply leaves all three values at 0 and the
    // link still stands.
    const std::vector<Case> cases = {
        {plist(2, 3), 2, 0, 3},
        {plist(0, -1), 0, -1, 0},
        {plist(1, 5), 1, 0, 0}, // a scan mode number is not kept
        {"not a property list", 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto o = options();
        // Each case gets a fresh agent and controller. Declared in this order, the controller goes
        // first and the agent's thread is joined while the case its handler refers to still
        // exists.
        FakeAgent agent(o.endpointFolder);
        agent.channel().setHandler(
            link::kToAgent, link::kCheckStatus, [&](const LocalMessage&, LocalMessage& r) {
                r.putData(link::kRtrn, link::kTypePlist,
                          std::span(reinterpret_cast<const uint8_t*>(c.reply.data()), c.reply.size()));
            });
        agent.start();
        AgentLinkCntlr cntlr(host_, o);
        ASSERT_TRUE(cntlr.setAppleEvent());
        EXPECT_EQ(cntlr.launchType(), c.launchType);
        EXPECT_EQ(cntlr.connectStatus(), c.connect);
        EXPECT_EQ(cntlr.btnStatus(), c.button);
    }
}

TEST_F(AgentLinkSockets, AStoppedAgentIsStartedAndPollingIsSwitched) {
    auto o = options();
    std::vector<std::string> started;
    o.isAgentRunning = [](const std::string&) { return false; };
    o.launchAgent = [&](const std::string& path) {
        started.push_back(path);
        return true;
    };
    FakeAgent agent(o.endpointFolder);
    std::vector<int32_t> polling;
    std::mutex mutex;
    agent.channel().setHandler(link::kToAgent, link::kPolling, [&](const LocalMessage& m, LocalMessage&) {
        std::lock_guard lock(mutex);
        // -9 marks an event without a parameter, which can then not pass for the expected 0 or 1.
        polling.push_back(m.int32(link::kParm).value_or(-9));
    });
    agent.start();
    AgentLinkCntlr cntlr(host_, o);
    EXPECT_TRUE(cntlr.setAppleEvent()); // no status-check handler: the check fails, the link stays
    EXPECT_EQ(started, std::vector<std::string>{o.agentPath});
    EXPECT_EQ(cntlr.launchType(), 0);
    cntlr.sendChangeValidWatchingDeviceBtn(false);
    cntlr.sendChangeValidWatchingDeviceBtn(true);
    // The agent's thread may handle the events after the sends have returned, so this waits up to
    // 100 times 20 ms, about two seconds, and stops early once both are in.
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard lock(mutex);
            if (polling.size() == 2)
                break;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Joining the agent's thread first makes it right to read the list below without the mutex.
    agent.stop();
    EXPECT_EQ(polling, (std::vector<int32_t>{0, 1}));
}

// The agent asks for the settings while the application waits for the
// agent's status reply: both go through, in bounded time.
TEST_F(AgentLinkSockets, DataWritesTheFileAndTheDefaultsAlikeEvenInsideTheStatusCheck) {
    auto o = options();
    host_.state = 203;
    host_.prefs->isShowPlugInScan = true;
    FakeAgent agent(o.endpointFolder);
    qx::ipc::SendResult dataResult = qx::ipc::SendResult::Failed;
    LocalMessage dataReply;
    agent.channel().setHandler(link::kToAgent, link::kCheckStatus, [&](const LocalMessage&, LocalMessage& r) {
        // Runs on the agent's thread while the application is still inside setAppleEvent(). The
        // result is read only after agent.stop() has joined that thread.
        dataResult = agent.channel().send(o.endpointFolder + "/" + link::kAppEndpoint,
                                          link::WriteSettingsEvent(), &dataReply, 5s);
        link::PutCheckStatusReply(r, 0, 0);
    });
    agent.start();
    AgentLinkCntlr cntlr(host_, o);
    const auto begin = std::chrono::steady_clock::now();
    // The handlers are installed after the status check; the agent's 'Data'
    // arrives during it, so the first check is refused and a later one answered.
    ASSERT_TRUE(cntlr.setAppleEvent());
    agent.stop();
    // Both timeouts are 5 s, so finishing within 4 s proves that neither side sat out its wait for
    // the other.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 4s);
    EXPECT_EQ(dataResult, qx::ipc::SendResult::Failed);

    // Once linked, 'Data' is answered with 'Rtrn' 1 and both places hold the record.
    FakeAgent again(o.endpointFolder + "/again");
    std::atomic<bool> stop{false};
    // The send below blocks the test's thread until the reply comes, so another thread has to
    // serve the application. The controller belongs to that thread alone until the join.
    std::thread app([&] {
        while (!stop)
            cntlr.serve(), std::this_thread::sleep_for(5ms);
    });
    LocalMessage reply;
    EXPECT_EQ(again.channel().send(o.endpointFolder + "/" + link::kAppEndpoint, link::WriteSettingsEvent(),
                                   &reply, 5s),
              qx::ipc::SendResult::Replied);
    stop = true;
    app.join();
    EXPECT_EQ(reply.int32(link::kRtrn), 1);
    // The answer is a 32-bit number, so exactly four bytes are expected.
    EXPECT_EQ(reply.find(link::kRtrn)->data.size(), 4u);

    UserDefaults::resetStandard();
    const auto stored = UserDefaults::standard()->object("QX_AppSetting");
    ASSERT_TRUE(stored && stored->data());
    std::ifstream in(cntlr.appSettingFilePath(), std::ios::binary);
    const Bytes fileBytes{std::istreambuf_iterator<char>(in), {}};
    const auto file = DecodePlist(fileBytes);
    ASSERT_TRUE(file && file->dict());
    // The file holds this one key and nothing else of the defaults. Its value is again encoded
    // data, byte for byte the stored one, and takes a second decoding to become the record.
    ASSERT_EQ(file->dict()->size(), 1u);
    const Value* inFile = find(file->dict(), "QX_AppSetting");
    ASSERT_TRUE(inFile && inFile->data());
    EXPECT_EQ(*inFile->data(), *stored->data());
    const auto record = PgwUtilsMethod::decodeDataToDict(*stored->data());
    ASSERT_TRUE(record && record->dict());
    EXPECT_EQ(record->dict()->size(), 5u);
    EXPECT_EQ(asInteger(*find(record->dict(), "QX_AppState")), 203);
    EXPECT_EQ(asBool(*find(record->dict(), "QX_StartAppPlugInScn")), true);
    EXPECT_EQ(asBool(*find(record->dict(), "QX_IsResiding")), true);

    // The agent reads what we wrote, from the file it prefers.
    EXPECT_EQ(wick::AppSettingPath(configDir_, "test.pagewick"), cntlr.appSettingFilePath());
    // Reads the record back through the agent's own code, so a change of key or encoding on one
    // side alone fails here.
    const auto seen = wick::ReadAppSetting(cntlr.appSettingFilePath());
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->appState, 203);
    EXPECT_EQ(seen->startAppPlugInScn, true);
    EXPECT_EQ(seen->isModal, false);
    EXPECT_EQ(seen->isInitialized, true);
}

TEST_F(AgentLinkSockets, ActivateAndVersionActOnlyForAPositiveParm) {
    // The handlers are called directly, without setAppleEvent(), so no agent is needed.
    AgentLinkCntlr cntlr(host_, options());
    LocalMessage on = link::ActivateEvent();
    LocalMessage off = link::ActivateEvent();
    off.putLong(link::kParm, 0);
    cntlr.handleAppActiveWindow(off);
    cntlr.handleAppActiveWindow(on);
    LocalMessage version = link::ShowVersionEvent();
    cntlr.handleVersionPanel(version);
    version.putLong(link::kParm, 0);
    cntlr.handleVersionPanel(version);
    // Two events of each kind leave one entry each: those with a parameter of 0 are ignored.
    EXPECT_EQ(host_.log, (std::vector<std::string>{"activate", "about"}));

    // 'Cnct' reads its 16-bit connect status as signed.
    host_.log.clear();
    host_.jobs({4});
    // Read as unsigned, -1 would arrive as 65535. The job for button 4 exists, yet only the second
    // event, with status 0, clicks it.
    cntlr.handleConnectInfo(link::ConnectEvent(-1, 0x4, true));
    EXPECT_EQ(cntlr.connectStatus(), -1);
    cntlr.handleConnectInfo(link::ConnectEvent(0, 0x4, true));
    EXPECT_EQ(host_.log, std::vector<std::string>{"click 0"});
}

} // namespace
} // namespace pgw
