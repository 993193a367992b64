// Starting a program detached: what is refused before anything starts, the
// arguments reaching the program as words, and no zombie left behind.
#include "Launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qx_launch_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Children of this process that ended and were not collected.
    static int zombies() {
        int count = 0;
        const std::string me = std::to_string(::getpid());
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line))
                continue;
            // pid (comm) state ppid ...: the command may hold blanks.
            const size_t close = line.rfind(')');
            if (close == std::string::npos || close + 4 > line.size())
                continue;
            const char state = line[close + 2];
            const std::string rest = line.substr(close + 4);
            const std::string ppid = rest.substr(0, rest.find(' '));
            if (state == 'Z' && ppid == me)
                ++count;
        }
        return count;
    }

    template <class Pred> static bool waitFor(Pred done) {
        for (int i = 0; i < 500; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    fs::path dir_;
};

TEST_F(Launch, RefusesWhatIsNoExecutableFile) {
    const fs::path plain = dir_ / "plain";
    std::ofstream(plain) << "#!/bin/sh\n";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    for (const fs::path& path : {dir_, dir_ / "missing", plain})
        EXPECT_FALSE(qx::ipc::LaunchDetached(path.string())) << path;
}

TEST_F(Launch, TheArgumentsArriveAsWordsAndTheChildIsCollected) {
    const int before = zombies();
    // One word with a blank and a semicolon: no shell ever splits it.
    const fs::path target = dir_ / "a b;c";
    ASSERT_TRUE(qx::ipc::LaunchDetached("/usr/bin/touch", {target.string()}));
    ASSERT_TRUE(waitFor([&] { return fs::exists(target); }));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    EXPECT_TRUE(waitFor([&] { return zombies() <= before; })) << zombies() << " zombies";
}

} // namespace
