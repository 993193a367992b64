// A child process that takes the cross-process lock and keeps it until the
// test lets it go; it then ends without giving the lock back, as a process
// that dies would.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

class ForkedLockHolder {
public:
    // takeLock runs in the child and answers whether it got the lock.
    explicit ForkedLockHolder(bool (*takeLock)()) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        mChild = fork();
        if (mChild == 0) {
            close(ready[0]);
            close(release[1]);
            const char ok = takeLock() ? 1 : 0;
            (void)!write(ready[1], &ok, 1);
            char dummy;
            (void)!read(release[0], &dummy, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        mRelease = release[1];
        char ok = 0;
        mHolding = mChild > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
    }
    ~ForkedLockHolder() { End(); }
    ForkedLockHolder(const ForkedLockHolder&) = delete;
    ForkedLockHolder& operator=(const ForkedLockHolder&) = delete;

    bool Holding() const { return mHolding; }
    // Lets the child end and waits for it.
    void End() {
        if (mRelease >= 0)
            close(mRelease);
        mRelease = -1;
        if (mChild > 0) {
            int status = 0;
            waitpid(mChild, &status, 0);
        }
        mChild = -1;
        mHolding = false;
    }

private:
    pid_t mChild = -1;
    int mRelease = -1;
    bool mHolding = false;
};
