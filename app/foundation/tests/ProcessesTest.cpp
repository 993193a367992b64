/*
 * Checks how the application finds its agent program and decides whether another copy of itself or
 * of the agent is already running. The fixture puts a fake process list behind
 * ProcessList::current(), so a test states who runs what, from which path, in which session and
 * since when, and PgwUtilsMethod judges that list. The last test goes without the fixture and
 * reads the real /proc.
 */
#include "TestEnvironment.h"

#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/ProcessList.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>

using namespace pgw;
using namespace pgw::test;
namespace fs = std::filesystem;

namespace {

// This process's session unless a process is given another one; none: its
// environment cannot be read.
class FakeProcesses final : public ProcessList {
public:
    std::vector<RunningProcess> list;
    // Keyed by pid. A pid without an entry is in this process's session, while an entry holding
    // nullopt stands for an environment that cannot be read.
    std::map<int, std::optional<std::string>> sessions;
    std::vector<RunningProcess> running() const override { return list; }
    std::optional<std::string> runtimeFolderOf(int pid) const override {
        auto it = sessions.find(pid);
        if (it != sessions.end()) {
            return it->second;
        }
        const char* own = std::getenv("XDG_RUNTIME_DIR");
        // An unset variable counts as the empty string, so it stays distinct from nullopt, which
        // means unreadable.
        return std::string(own ? own : "");
    }
};

class ProcessesTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        app_ = root_ + "/bin/Pagewick";
        agent_ = root_ + "/support/WickQX-T72";
        for (const std::string& p : {app_, agent_}) {
            writeFile(p, "#!/bin/sh\n");
            // Files are created without the execute bit, and targetAppPath() accepts only an
            // executable agent.
            fs::permissions(p, fs::perms::owner_all);
        }
        ProcessList::setCurrent(processes_);
    }
    void TearDown() override {
        ProcessList::setCurrent(nullptr);
        FoundationTest::TearDown();
    }
    // Pids count up from 100 in list order, so a test can address the first process as 100. The
    // sessions are cleared too, since the next case uses the same pids again. Start times keep
    // their default unless a test sets them.
    void running(std::vector<std::pair<uint32_t, std::string>> list) {
        processes_->list.clear();
        processes_->sessions.clear();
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
    // The file still exists, but no execute bit is left.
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
    // A copy is a process of this user with the same file name at another path. Both the
    // application and its agent count, while programs at the expected paths, other programs and
    // other users' processes do not. Linux appends " (deleted)" to the executable path once the
    // file is replaced; it has to be stripped, or the program's own path would look like a copy
    // elsewhere.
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

// Another desktop session has its own locks and link: its copies are its
// own.  Of two copies started at once only the later one gives way.
TEST_F(ProcessesTest, ACopyElsewhereCountsOnlyInThisSessionAndWhenItWasThereFirst) {
    const std::string none = "(unreadable)";
    struct Case {
        std::string session; // "": this process's; none: not readable
        uint64_t otherStart, selfStart;
        bool launched;
    };
    // With the other copy started at 10 and this one at 20, the other was first and this one gives
    // way. At 30 against 20 this one was first and goes on, and equal times do not count as
    // earlier. A foreign or unreadable session rules the copy out even when it started first.
    const Case cases[] = {
        {"", 10, 20, true},    {"/run/user/elsewhere", 10, 20, false},
        {none, 10, 20, false}, {"", 30, 20, false}, // the later copy gives way, not this one
        {"", 20, 20, false},
    };
    for (const Case& c : cases) {
        running({{me_, "/opt/old/bin/Pagewick"}});
        processes_->list[0].startTicks = c.otherStart;
        // This process is listed under its real pid, which is how its own start time can be found
        // and compared with that of pid 100.
        processes_->list.push_back({::getpid(), me_, app_, c.selfStart});
        if (c.session == none) {
            processes_->sessions[100] = std::nullopt;
        } else if (!c.session.empty()) {
            processes_->sessions[100] = c.session;
        }
        EXPECT_EQ(PgwUtilsMethod::isAppLaunched(), c.launched) << c.session << " " << c.otherStart;
    }
    // Only the file names of the paths passed in are looked for. The agent at its own path is
    // skipped and the one in /opt is returned; asking for the application finds nothing, as only
    // agents run here.
    running({{me_, agent_}, {me_, "/opt/old/bin/WickQX-T72"}});
    EXPECT_EQ(PgwUtilsMethod::runningCopyElsewhere({agent_}), "/opt/old/bin/WickQX-T72");
    EXPECT_EQ(PgwUtilsMethod::runningCopyElsewhere({app_}), std::nullopt);
    EXPECT_EQ(PgwUtilsMethod::runningCopyElsewhere({}), std::nullopt);
}

TEST_F(ProcessesTest, ARunningProgramIsFoundByItsPath) {
    running({{me_, agent_}});
    EXPECT_TRUE(PgwUtilsMethod::isLaunchedApp(agent_));
    EXPECT_FALSE(PgwUtilsMethod::isLaunchedApp(app_));
    EXPECT_FALSE(PgwUtilsMethod::isLaunchedApp(root_ + "/missing"));
    // The path matches, but the process belongs to another user.
    running({{me_ + 1, agent_}});
    EXPECT_FALSE(PgwUtilsMethod::isLaunchedApp(agent_));
}

TEST(ProcFileSystem, ListsThisProcess) {
    char self[4096];
    // readlink() adds no terminating NUL, so the string below is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string exe(self, static_cast<size_t>(n));
    bool found = false;
    for (const RunningProcess& p : ProcessList::current()->running()) {
        found = found ||
                (p.pid == ::getpid() && p.executablePath == exe && p.uid == ::getuid() && p.startTicks > 0);
    }
    EXPECT_TRUE(found);
    const char* own = std::getenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(ProcessList::current()->runtimeFolderOf(::getpid()), std::string(own ? own : ""));
    EXPECT_EQ(ProcessList::current()->runtimeFolderOf(-1), std::nullopt);
}
