/*
 * Checks that a lock file admits one holder at a time across processes and that unsuitable lock
 * paths are refused. A forked child holds the lock while the parent tries for it, with a pipe
 * making sure the child has tried first.
 */
#include "InstanceLock.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qx::ipc::InstanceLock;

class Instance : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("instance-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        // Sets the exact mode, which directory creation would leave to the umask.
        chmod(dir_.c_str(), 0700);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A child that takes the lock, tells us through a pipe, and then waits
    // to be killed.
    pid_t holdInChild() {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            InstanceLock lock(dir_.string(), "Pagewick.lock");
            const char ok = lock.held() ? '1' : '0';
            if (write(fds[1], &ok, 1) != 1)
                _exit(2);
            pause();
            _exit(0);
        }
        // With the parent's write end closed, a child that dies early makes the read below return
        // 0 instead of blocking for ever.
        close(fds[1]);
        char ok = 0;
        // Blocks until the child has tried the lock, so the caller never races it.
        EXPECT_EQ(read(fds[0], &ok, 1), 1);
        close(fds[0]);
        EXPECT_EQ(ok, '1');
        return pid;
    }
    std::filesystem::path dir_;
};

TEST_F(Instance, SecondCopyIsRefusedUntilTheFirstEndsHoweverItEnds) {
    const pid_t first = holdInChild();
    {
        InstanceLock second(dir_.string(), "Pagewick.lock");
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(second.heldElsewhere());
    }
    // Killed without any clean-up: the system releases the lock.
    kill(first, SIGKILL);
    // Waits until the child is really gone, since kill only sends the signal and the lock might
    // still be held.
    waitpid(first, nullptr, 0);
    InstanceLock third(dir_.string(), "Pagewick.lock");
    EXPECT_TRUE(third.held()) << third.error();
}

TEST_F(Instance, LinksAndForeignFilesAreNotUsed) {
    std::filesystem::create_symlink("/etc/passwd", dir_ / "Pagewick.lock");
    InstanceLock viaLink(dir_.string(), "Pagewick.lock");
    EXPECT_FALSE(viaLink.held());
    // A refused path is told apart from a busy lock: neither held nor held elsewhere.
    EXPECT_FALSE(viaLink.heldElsewhere());
    std::filesystem::remove(dir_ / "Pagewick.lock");
    std::filesystem::create_directory(dir_ / "Pagewick.lock");
    InstanceLock onFolder(dir_.string(), "Pagewick.lock");
    EXPECT_FALSE(onFolder.held());
    // A name that would lead out of the folder gives no lock.
    InstanceLock badName(dir_.string(), "../escape");
    EXPECT_FALSE(badName.held());
}

} // namespace
