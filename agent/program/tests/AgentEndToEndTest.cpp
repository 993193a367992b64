// The whole road on one desktop: the agent running on the simulated
// scanner, its button pressed, the application started by the agent, the
// job assigned to that button run, and its file written; then the agent
// polling again after the application has ended.
#include "app/foundation/AppBundle.h"
#include "app/foundation/AppFileVersion.h"
#include "app/foundation/AppModel.h"
#include "foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace pgw;

class AgentEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "agent_e2e_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* sub : {"config", "cache", "tmp", "dest", "home", "bin", "run"})
            fs::create_directories(root_ + "/" + sub);
        fs::permissions(root_ + "/run", fs::perms::owner_all);
        AppBundle bundle = AppBundle::installed(root_ + "/bin/Pagewick");
        bundle.resourcePath = PGW_SOURCE_RESOURCES;
        AppBundle::setMain(bundle);
        // An install: the agent and the application side by side.
        fs::copy_file(AGENT_PATH, root_ + "/bin/WickQX-T72");
    }
    void installApp(const char* program) {
        fs::copy_file(program, root_ + "/bin/Pagewick");
        fs::create_directories(root_ + "/share");
        fs::create_directory_symlink(PGW_SOURCE_RESOURCES, root_ + "/share/pagewick");
    }
    // Every program of the install, whoever started it (the application the
    // agent started, an agent the application started), found by its path.
    void stopInstall() {
        const std::string prefix = root_ + "/";
        std::error_code ec;
        for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code gone;
            const std::string exe = fs::read_symlink(it->path() / "exe", gone).string();
            if (!gone && exe.starts_with(prefix))
                kill(std::stoi(it->path().filename().string()), SIGKILL);
        }
    }
    void TearDown() override {
        stopInstall();
        if (agent_ > 0) {
            kill(agent_, SIGKILL);
            waitpid(agent_, nullptr, 0);
        }
        fs::remove_all(root_);
    }

    // One job panel on button 2 into dest/, in the application's defaults.
    void writeDefaults() {
        const Dict none;
        auto model = AppModel::initWithAppModelDict(&none);
        auto input = model->inputModel_List.get().at(0)->copy();
        input->scnStColorType = 5;
        input->scnStResolutionType = 1;
        input->scnStReaderSideType = 1;
        input->scnStSkewType = 0;
        input->isRecCharDir = false;
        auto out = std::make_shared<OutputModel>();
        out->fileFormatType = 0;
        out->isUseFNSetting = false;
        out->freeFileName.set(std::string("Pressed"));
        out->saveType = 4;
        out->setFileSavePath(root_ + "/dest");
        auto other = std::make_shared<JobModel>();
        other->scanBtnStatus = 1;
        auto job = std::make_shared<JobModel>();
        job->scanBtnStatus = 2;
        // Straight to the files: a job that edits its pages or offers to scan
        // more stops on the scan screen until someone clicks.
        job->isImageProcess = false;
        job->isContinueScan = false;
        job->jobInputModel_List.set({input});
        job->jobOutputModel_List.set({out});
        model->jobModel_List.set({other, job});
        Dict saved;
        model->saveAppModel(&saved);
        AppFileVersion::saveFileVersionToFile(saved);
        const auto bytes = qx::foundation::EncodePlist(Value(saved), qx::foundation::PlistFormat::Xml);
        ASSERT_TRUE(bytes);
        std::ofstream(root_ + "/config/" PGW_BUNDLE_ID ".plist", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
        std::ofstream(root_ + "/stack.txt") << "qxsim-sheets 1\nsheet paper=card count=2\n";
    }

    // Starts a program of the install in the test's desktop session (or in
    // another runtime folder), its output into `log`.
    pid_t spawn(const std::string& exe, const std::vector<std::string>& args, const std::string& log,
                const std::string& runtime = {}) {
        const std::vector<std::string> env = {
            "HOME=" + root_ + "/home",
            "XDG_CONFIG_HOME=" + root_ + "/config",
            "XDG_CACHE_HOME=" + root_ + "/cache",
            "XDG_RUNTIME_DIR=" + (runtime.empty() ? root_ + "/run" : runtime),
            "TMPDIR=" + root_ + "/tmp",
            "TWAIN_DS_PATH=" AGENT_DS_DIR,
            "QXT72_LOCK_NAME=agent_e2e_" + std::to_string(getpid()),
            "QXT72_SIMULATOR=" + root_ + "/stack.txt",
            "QXT72_SIM_BUTTON_FILE=" + root_ + "/press",
            "QT_QPA_PLATFORM=" + std::string(getenv("DISPLAY") ? "xcb" : "offscreen"),
            "DISPLAY=" + std::string(getenv("DISPLAY") ? getenv("DISPLAY") : ""),
            "XAUTHORITY=" + std::string(getenv("XAUTHORITY") ? getenv("XAUTHORITY") : ""),
            "PATH=/usr/bin:/bin",
            // The X keyboard library reads past its strings' ends on a real
            // display, and the recognition library keeps blocks it never frees.
            "ASAN_OPTIONS=" + std::string(getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "") +
                ":detect_leaks=0:strict_string_checks=0",
        };
        std::vector<char*> envp;
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    void startAgent() {
        agent_ = spawn(root_ + "/bin/WickQX-T72", {}, root_ + "/agent.log");
        ASSERT_GT(agent_, 0);
    }
    // The exit status, once the process has ended within the bound; none
    // (and the process killed) when it still runs.
    std::optional<int> exitWithin(pid_t& pid, std::chrono::seconds bound) {
        int status = 0;
        const bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, bound);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
        return ended && WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }
    std::string agentLog() const {
        std::ifstream in(root_ + "/agent.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }
    template <class Pred> bool waitFor(Pred pred, std::chrono::seconds bound) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < end) {
            if (pred())
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return pred();
    }
    // A written file is complete: the writer moves it into place when done.
    bool isPdf(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        return bytes.starts_with("%PDF-") && bytes.find("%%EOF") != std::string::npos;
    }
    void press(const char* key) {
        std::ofstream(root_ + "/press.tmp") << key << "\n";
        fs::rename(root_ + "/press.tmp", root_ + "/press");
    }

    std::string root_;
    pid_t agent_ = -1;
};

TEST_F(AgentEndToEnd, PressingTheButtonStartsTheApplicationWhichWritesTheJobsFile) {
    installApp(STANDIN_PATH);
    writeDefaults();
    startAgent();
    ASSERT_TRUE(waitFor([&] { return fs::exists(root_ + "/run/pagewick/WickQX-T72"); }, 30s)) << agentLog();
    // The agent's start-up drains a pending press; this one comes after it.
    std::this_thread::sleep_for(4s);
    press("2");
    const std::string file = root_ + "/dest/Pressed.pdf";
    ASSERT_TRUE(waitFor([&] { return agentLog().find("\ndone\n") != std::string::npos; }, 180s))
        << agentLog();
    const std::string log = agentLog();
    EXPECT_NE(log.find("launch type 2 button "), std::string::npos) << log;
    EXPECT_NE(log.find("job panel 1\n"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(file)) << log;
    // The agent made itself a login item, and still runs after the application ended.
    EXPECT_TRUE(fs::exists(root_ + "/config/autostart/WickQX-T72.desktop"));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(waitpid(agent_, nullptr, WNOHANG), 0) << log;
    std::printf("%s", log.c_str());
}

// The same road with the real application: its link asks the agent how it
// was started and runs the button's job once its window is up.  The waits
// together stay below the test's time limit, so a stuck run fails here and
// its processes are still ended.
TEST_F(AgentEndToEnd, PressingTheButtonStartsPagewickWhichWritesTheJobsFile) {
    installApp(PAGEWICK_PATH);
    writeDefaults();
    startAgent();
    ASSERT_TRUE(waitFor([&] { return fs::exists(root_ + "/run/pagewick/WickQX-T72"); }, 30s)) << agentLog();
    std::this_thread::sleep_for(4s);
    press("2");
    ASSERT_TRUE(waitFor([&] { return fs::exists(root_ + "/run/pagewick/Pagewick"); }, 60s)) << agentLog();
    const std::string file = root_ + "/dest/Pressed.pdf";
    EXPECT_TRUE(waitFor([&] { return isPdf(file); }, 150s)) << agentLog();
    // Only the button's job ran.
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(root_ + "/dest"))
        written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"Pressed.pdf"});
    EXPECT_EQ(waitpid(agent_, nullptr, WNOHANG), 0) << agentLog();
}

// Besides the lock of its session, each program looks for a copy of itself
// or of the other one started from another folder (another install, a build
// tree) and gives way to it; a copy in another session does not count.
TEST_F(AgentEndToEnd, NeitherProgramStartsBesideACopyFromAnotherFolder) {
    installApp(PAGEWICK_PATH);
    fs::create_directories(root_ + "/elsewhere");
    fs::create_directories(root_ + "/run2");
    fs::permissions(root_ + "/run2", fs::perms::owner_all);
    struct Case {
        const char* program; // what runs
        const char* copy;    // the copy from elsewhere, which only sleeps
        bool otherSession;
        bool starts;
    };
    const Case cases[] = {
        {"WickQX-T72", "Pagewick", false, false},
        {"WickQX-T72", "WickQX-T72", false, false},
        {"Pagewick", "WickQX-T72", false, false},
        {"WickQX-T72", "WickQX-T72", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " beside " + c.copy +
                     (c.otherSession ? " of another session" : ""));
        const std::string copy = root_ + "/elsewhere/" + c.copy;
        fs::remove(copy);
        fs::copy_file("/bin/sleep", copy);
        pid_t sleeper = spawn(copy, {"60"}, root_ + "/sleeper.log", c.otherSession ? root_ + "/run2" : "");
        ASSERT_GT(sleeper, 0);
        // Not in the same clock tick: the copy that was there first stays.
        std::this_thread::sleep_for(200ms);
        const std::string log = root_ + "/" + c.program + ".log";
        pid_t program = spawn(root_ + "/bin/" + c.program, {}, log);
        ASSERT_GT(program, 0);
        const std::string endpoint = root_ + "/run/pagewick/" + c.program;
        if (c.starts) {
            EXPECT_TRUE(waitFor([&] { return fs::exists(endpoint); }, 30s));
            EXPECT_EQ(exitWithin(program, 0s), std::nullopt);
        } else {
            EXPECT_EQ(exitWithin(program, 30s), 0);
            EXPECT_FALSE(fs::exists(endpoint));
        }
        kill(sleeper, SIGKILL);
        waitpid(sleeper, nullptr, 0);
        fs::remove(endpoint);
    }
}

} // namespace
