// Faults of what the application borrows from the system: a helper program
// that never finishes, a kernel that refuses random bytes.
#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/ProgramRunner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// getrandom as the test wants it: 0 passes calls to the kernel, any other
// value is the errno every call fails with.
int gGetrandomError = 0;
int gGetrandomCalls = 0;
// A loop that never gives up would call without end; past this many calls
// the fake lets it go, so the test fails instead of hanging.
constexpr int kRunawayCalls = 1000;

} // namespace

// Stands in for the C library's getrandom in this test program.
extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
    if (gGetrandomError != 0 && ++gGetrandomCalls < kRunawayCalls) {
        errno = gGetrandomError;
        return -1;
    }
    return ::syscall(SYS_getrandom, buffer, length, flags);
}

namespace {

using pgw::ProgramRunner;
using Clock = std::chrono::steady_clock;

TEST(HelperFaults, AHelperThatHangsIsStoppedAtTheTimeLimit) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool withOutput;
    };
    const Case cases[] = {
        {"runs on", {"-c", "exec sleep 30"}, false},
        {"prints, then runs on", {"-c", "echo app.desktop; exec sleep 30"}, true},
        // Its own end does not close the pipe that a child it left still holds.
        {"leaves a child holding its output", {"-c", "sleep 30 & echo app.desktop"}, true},
    };
    for (const Case& c : cases) {
        std::string output;
        const Clock::time_point start = Clock::now();
        const int status = ProgramRunner::run("/bin/sh", c.args, c.withOutput ? &output : nullptr, 1024,
                                              std::chrono::milliseconds(300));
        const auto took = Clock::now() - start;
        EXPECT_EQ(status, ProgramRunner::kTimedOut) << c.what;
        EXPECT_LT(took, std::chrono::seconds(10)) << c.what;
    }
}

TEST(HelperFaults, AHelperInTimeGivesItsStatusAndOutput) {
    std::string output;
    EXPECT_EQ(ProgramRunner::run("/bin/sh", {"-c", "echo app.desktop; exit 3"}, &output), 3);
    EXPECT_EQ(output, "app.desktop\n");
    EXPECT_EQ(ProgramRunner::run("/bin/sh", {"-c", "kill -9 $$"}), -1);
    EXPECT_EQ(ProgramRunner::run("sh", {"-c", "true"}), -1) << "only absolute paths";
}

// The standard text form of a version 4 UUID: 8-4-4-4-12 upper-case hex digits.
bool isUuid(const std::string& text) {
    if (text.size() != 36 || text[14] != '4' || std::string("89AB").find(text[19]) == std::string::npos) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : std::string("0123456789ABCDEF").find(text[i]) == std::string::npos) {
            return false;
        }
    }
    return true;
}

TEST(HelperFaults, AKernelThatRefusesRandomBytesStillGivesUniqueUuids) {
    for (int error : {ENOSYS, EPERM, EFAULT}) {
        gGetrandomError = error;
        gGetrandomCalls = 0;
        const std::string first = pgw::PgwUtilsMethod::uuidString();
        const std::string second = pgw::PgwUtilsMethod::uuidString();
        const int calls = gGetrandomCalls;
        gGetrandomError = 0;
        EXPECT_LT(calls, 10) << "gives up on errno " << error;
        EXPECT_TRUE(isUuid(first)) << first;
        EXPECT_NE(first, second);
    }
}

} // namespace
