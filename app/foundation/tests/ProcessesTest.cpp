#include "TestEnvironment.h"

#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/ProcessList.h"

#include <filesystem>
#include <unistd.h>

using namespace pgw;
using namespace pgw::test;
namespace fs = std::filesystem;

namespace {

class FakeProcesses final : public ProcessList {
public:
    std::vector<RunningProcess> list;
    std::vector<RunningProcess> running() const override { return list; }
};

class ProcessesTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        app_ = root_ + "/bin/Pagewick";
        agent_ = root_ + "/support/WickQX-T72";
        for (const std::string& p : {app_, agent_}) {
            writeFile(p, "#!/bin/sh\n");
            fs::permissions(p, fs::perms::owner_all);
        }
        ProcessList::setCurrent(processes_);
    }
    void TearDown() override {
        ProcessList::setCurrent(nullptr);
        FoundationTest::TearDown();
    }
    void running(std::vector<std::pair<uint32_t, std::string>> list) {
        processes_->list.clear();
        int pid = 100;
        for (auto& [uid, exe] : list) {
            processes_->list.push_back({pid++, uid, exe});
        }
    }

    std::shared_ptr<FakeProcesses> processes_ = std::make_shared<FakeProcesses>();
    std::string app_, agent_;
    uint32_t me_ = ::getuid();
};

} // namespace

TEST_F(ProcessesTest, TheAgentIsTheNamedProgramInTheSharedSupportFolder) {
    EXPECT_EQ(PgwUtilsMethod::targetAppPath(), agent_);
    fs::permissions(agent_, fs::perms::owner_read);
    EXPECT_EQ(PgwUtilsMethod::targetAppPath(), std::nullopt); // not executable
    editBundle([](AppBundle& b) { b.info.erase("KDTaskAppName"); });
    EXPECT_EQ(PgwUtilsMethod::targetAppPath(), std::nullopt);
}

TEST_F(ProcessesTest, OnlyAnotherCopyOfThisUserKeepsTheApplicationFromStarting) {
    struct Case {
        std::vector<std::pair<uint32_t, std::string>> processes;
        bool launched;
    };
    const Case cases[] = {
        {{{me_, app_}, {me_, agent_}, {me_, "/usr/bin/bash"}}, false},
        {{{me_, app_}, {me_, "/opt/old/bin/Pagewick"}}, true},
        {{{me_, app_}, {me_, "/opt/old/libexec/WickQX-T72"}}, true},
        {{{me_ + 1, "/home/other/bin/Pagewick"}, {me_ + 1, "/x/WickQX-T72"}}, false},
        {{{me_, app_ + " (deleted)"}, {me_, agent_ + " (deleted)"}},
         false}, // replaced by an update while running
    };
    for (const Case& c : cases) {
        running(c.processes);
        EXPECT_EQ(PgwUtilsMethod::isAppLaunched(), c.launched) << c.processes.back().second;
    }
}

TEST_F(ProcessesTest, ARunningProgramIsFoundByItsPath) {
    running({{me_, agent_}});
    EXPECT_TRUE(PgwUtilsMethod::isLaunchedApp(agent_));
    EXPECT_FALSE(PgwUtilsMethod::isLaunchedApp(app_));
    EXPECT_FALSE(PgwUtilsMethod::isLaunchedApp(root_ + "/missing"));
    running({{me_ + 1, agent_}});
    EXPECT_FALSE(PgwUtilsMethod::isLaunchedApp(agent_));
}

TEST(ProcFileSystem, ListsThisProcess) {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string exe(self, static_cast<size_t>(n));
    bool found = false;
    for (const RunningProcess& p : ProcessList::current()->running()) {
        found = found || (p.pid == ::getpid() && p.executablePath == exe && p.uid == ::getuid());
    }
    EXPECT_TRUE(found);
}
