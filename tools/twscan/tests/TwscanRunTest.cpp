// Runs the twscan program against the built data source.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <semaphore.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ToolRun {
    int status = -1;
    std::string output;
};

std::string LockName() {
    return "qxt72_twscan_test_" + std::to_string(getpid());
}

// Each test process has a lock name of its own, so parallel tests do not meet.
ToolRun Twscan(const std::string& args, const std::string& dsPath = TWSCAN_DS_DIR) {
    const std::string command = "TWAIN_DS_PATH='" + dsPath + "' QXT72_LOCK_NAME=" + LockName() + " '" +
                                TWSCAN_PATH + "' " + args + " 2>&1";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        run.output += buffer.data();
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class TwscanRun : public ::testing::Test {
protected:
    void TearDown() override {
        sem_unlink(("/" + LockName()).c_str());
        unlink(("/tmp/" + LockName()).c_str());
    }
};

TEST_F(TwscanRun, ReadsAndSetsCapabilitiesThenEndsTheSession) {
    const ToolRun run = Twscan("--get pixeltype --set pixeltype=2 --get pixeltype --get xresolution");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("opened: Kelvar QX-T72 TWAIN"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("cap 0x0101: [*0, 1, 2]"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("cap 0x0101: [0, 1, *2]"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("cap 0x1118: [*300]"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("messages from the source: 0x0101"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("closed"), std::string::npos) << run.output;
}

TEST_F(TwscanRun, FailuresEndWithAReasonAndANonZeroStatus) {
    ToolRun run = Twscan("--set xresolution=400");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("setting the capability failed: return code 1, condition code 10 (bad value)"),
              std::string::npos)
        << run.output;

    run = Twscan("--set pixeltype=1e30");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("is not a value of the capability's item type"), std::string::npos)
        << run.output;

    run = Twscan("--get 0x7777");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("condition code 13"), std::string::npos) << run.output;

    run = Twscan("--list", "/nonexistent");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("no data source found"), std::string::npos) << run.output;

    run = Twscan("--bogus");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
}

} // namespace
