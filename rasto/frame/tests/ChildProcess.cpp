/*
 * Forks and leaves the child through _exit, so stdio buffers inherited from the parent aren't
 * flushed a second time.
 */
#include "ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

namespace frame_test {

int runInChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace frame_test
