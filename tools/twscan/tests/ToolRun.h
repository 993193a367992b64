// Runs a command line through the shell and keeps what it printed on
// standard output (bytes as they came) and its exit status.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace twscan_test {

struct ToolRun {
    int status = -1; // -1 when it could not run or did not exit
    std::string output;
};

// The scanner lock of one test file's runs: its own, since the test files
// run in parallel.
inline std::string LockName(const char* tests) {
    return std::string("qxt72_twscan_") + tests + "_" + std::to_string(getpid());
}

inline ToolRun RunCommand(const std::string& command) {
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace twscan_test
