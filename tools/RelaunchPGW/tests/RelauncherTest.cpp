/*
 * Checks the relauncher at two levels. The table test drives RunRelaunch with recorded effects, so
 * neither a sleep nor a process start happens, and compares exit status, launches, log lines and
 * waits. The fixture tests run the built program through the shell in a temporary folder, and
 * judge it by its exit code, elapsed time, standard error and a mark file that a started script
 * leaves behind.
 */
#include "Relauncher.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using relaunch::RunRelaunch;

// Stands in for the system: each call is stored in order, and `launchResult` decides whether a
// launch counts as successful. The fixed home makes the tilde results predictable.
struct RecordingEffects : relaunch::RelaunchEffects {
    std::optional<std::string> home = std::string("/home/pat");
    bool launchResult = true;
    std::vector<double> sleeps;
    std::vector<std::string> launched;
    std::vector<std::string> logged;

    void sleepSeconds(double s) override { sleeps.push_back(s); }
    std::optional<std::string> homeFolder() override { return home; }
    bool launchDetached(const std::string& p) override {
        launched.push_back(p);
        return launchResult;
    }
    void logError(const std::string& line) override { logged.push_back(line); }
};

// One row of the table: the arguments and the launch outcome go in, the other three fields are
// expected back. `launchResult` has no effect in rows whose path is rejected before a launch.
struct Case {
    std::vector<std::string> args;
    bool launchResult;
    int status;
    std::vector<std::string> launched;
    std::vector<std::string> logged;
};

TEST(Relauncher, StepsPerArgument) {
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so this path must be logged as
    // "(null)" and not launched.
    const std::string invalidUtf8 = "/opt/\xff\xfe";
    const Case cases[] = {
        {{}, true, 1, {}, {"Error: could not relaunch application at (null)"}},
        {{""}, true, 1, {}, {"Error: could not relaunch application at (null)"}},
        {{invalidUtf8}, true, 1, {}, {"Error: could not relaunch application at (null)"}},
        {{"/usr/bin/Pagewick"}, true, 0, {"/usr/bin/Pagewick"}, {}},
        {{"~/bin/Pagewick"}, true, 0, {"/home/pat/bin/Pagewick"}, {}},
        // The line names the path as given, not as expanded.
        {{"~/gone/Pagewick"},
         false,
         1,
         {"/home/pat/gone/Pagewick"},
         {"Error: could not relaunch application at ~/gone/Pagewick"}},
        // "~user" is not the caller's home; further arguments are ignored.
        {{"~pat/Pagewick", "--extra"}, true, 0, {"~pat/Pagewick"}, {}},
    };
    for (const Case& c : cases) {
        // A new recorder for each row keeps calls from one case out of the next one's lists.
        RecordingEffects effects;
        effects.launchResult = c.launchResult;
        EXPECT_EQ(RunRelaunch(c.args, effects), c.status) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(effects.launched, c.launched);
        EXPECT_EQ(effects.logged, c.logged);
        // The wait comes first, whatever the arguments.
        EXPECT_EQ(effects.sleeps, std::vector<double>{1.0});
    }
}

// Covers the lone tilde, which becomes the home itself, a missing home, which leaves the path as
// it is, and a tilde further inside a path, which is ordinary text.
TEST(Relauncher, TildeNeedsAHome) {
    EXPECT_EQ(relaunch::ExpandTilde("~", std::string("/h")), "/h");
    EXPECT_EQ(relaunch::ExpandTilde("~/x", std::nullopt), "~/x");
    EXPECT_EQ(relaunch::ExpandTilde("/a/~/x", std::string("/h")), "/a/~/x");
}

// The real program: exit codes, the wait, and that it starts nothing it
// should not.
class RelaunchProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep the folders apart when tests run in parallel
        // processes.
        dir_ = std::filesystem::temp_directory_path() /
               ("relaunch-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    struct Run {
        int status;
        double seconds;
        std::string errors;
    };
    // Runs the program to its end and collects its results. Arguments are wrapped in single quotes
    // for the shell, so they must not contain a single quote themselves.
    Run run(const std::vector<std::string>& args) {
        const std::string errFile = (dir_ / "stderr").string();
        std::string cmd = std::string("'") + RELAUNCH_PATH + "'";
        for (const auto& a : args)
            cmd += " '" + a + "'";
        cmd += " 2>'" + errFile + "'";
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(cmd.c_str());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::ifstream in(errFile);
        std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // `system` returns a wait status, not an exit code; -1 marks a run that did not exit
        // normally, which matches neither expected status.
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, seconds, errors};
    }
    // A program that leaves a mark, so a test can see that it was started.
    std::string writeMarker(const std::string& name, mode_t mode) {
        const auto path = dir_ / name;
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it can be started.
        std::ofstream(path) << "#!/bin/sh\necho started > '" << (dir_ / "mark").string() << "'\n";
        chmod(path.c_str(), mode);
        return path.string();
    }
    // The launched script runs detached and may still be working when the relauncher has exited,
    // so this polls up to 50 times at 50 ms, about 2.5 seconds, before giving up.
    bool markAppears() {
        for (int i = 0; i < 50; ++i) {
            if (std::filesystem::exists(dir_ / "mark"))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::filesystem::path dir_;
};

TEST_F(RelaunchProgram, StartsTheProgramAfterTheWait) {
    const Run r = run({writeMarker("app", 0755)});
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(r.seconds, 1.0);
    // A loose upper bound: it catches a relauncher that hangs on its child, while leaving room for
    // a slow machine.
    EXPECT_LT(r.seconds, 10.0);
    EXPECT_TRUE(markAppears());
}

TEST_F(RelaunchProgram, RefusesWhatIsNoProgram) {
    // Mode 0644 lacks the execute bit, yet the content is the same script, so a wrong start
    // through a shell would still leave the mark.
    const std::string notExecutable = writeMarker("plain", 0644);
    const std::string missing = (dir_ / "missing").string();
    const std::string folder = dir_.string();
    for (const std::string& path : {notExecutable, missing, folder}) {
        const Run r = run({path});
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_NE(r.errors.find("Error: could not relaunch application at " + path), std::string::npos)
            << r.errors;
    }
    const Run none = run({});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.errors.find("Error: could not relaunch application at (null)"), std::string::npos);
    // A script started by mistake would run detached, so it gets a moment to write its mark before
    // the absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "mark"));
}

} // namespace
