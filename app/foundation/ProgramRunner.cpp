#include "app/foundation/ProgramRunner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace pgw {

namespace {

using Clock = std::chrono::steady_clock;

// How often a helper without output is looked at while it runs.
constexpr std::chrono::milliseconds kExitPoll{10};

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

// Reads the helper's output until its end or the deadline; false at the deadline.
bool readOutput(int fd, std::string* output, size_t maxOutput, Clock::time_point deadline) {
    char buf[4096];
    while (true) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return true;
        }
        if (ready == 0) {
            if (Clock::now() >= deadline) {
                return false;
            }
            continue;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return true;
        }
        // Read to the end so the program never blocks on a full pipe.
        output->append(buf,
                       std::min(static_cast<size_t>(n), maxOutput - std::min(maxOutput, output->size())));
    }
}

// Its exit status (-1 when it did not exit normally) once it ends before
// the deadline; none at the deadline.
std::optional<int> waitUntil(pid_t pid, Clock::time_point deadline) {
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        const timespec pause{0, std::chrono::nanoseconds(kExitPoll).count()};
        ::nanosleep(&pause, nullptr);
    }
}

// Stops a helper past its time.  Only the helper itself: a program it
// started for the user (the file browser of xdg-open) stays.
int stop(pid_t pid, const std::string& program, std::chrono::milliseconds timeout) {
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::fprintf(stderr, "%s did not finish within %lld ms and was stopped\n", program.c_str(),
                 static_cast<long long>(timeout.count()));
    return ProgramRunner::kTimedOut;
}

} // namespace

int ProgramRunner::run(const std::string& program, const std::vector<std::string>& args, std::string* output,
                       size_t maxOutput, std::chrono::milliseconds timeout) {
    if (program.empty() || program.front() != '/') {
        return -1;
    }
    int pipeFds[2] = {-1, -1};
    if (output && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    const Clock::time_point deadline = Clock::now() + timeout;
    bool inTime = true;
    if (output) {
        ::close(pipeFds[1]);
        if (spawned == 0) {
            inTime = readOutput(pipeFds[0], output, maxOutput, deadline);
        }
        ::close(pipeFds[0]);
    }
    if (spawned != 0) {
        return -1;
    }
    const std::optional<int> status = inTime ? waitUntil(pid, deadline) : std::nullopt;
    return status ? *status : stop(pid, program, timeout);
}

} // namespace pgw
