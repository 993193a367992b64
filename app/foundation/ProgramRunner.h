// Runs a helper program by its absolute path with an argument vector: no
// shell, standard input from /dev/null, waiting until it exits or a time
// limit passes.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pgw {

class ProgramRunner {
public:
    // A desktop helper answers in well under this; one that hangs must not
    // freeze the application.
    static constexpr std::chrono::milliseconds kDefaultTimeout{10000};
    // What run answers for a helper stopped at the time limit.
    static constexpr int kTimedOut = -2;

    // The exit status; -1 when it could not be started or did not exit
    // normally, kTimedOut when it was still running (or still holding its
    // output open) at `timeout`: it is then killed and the fact written to
    // standard error.  With `output`, its standard output is collected, at
    // most `maxOutput` bytes.
    static int run(const std::string& program, const std::vector<std::string>& args,
                   std::string* output = nullptr, size_t maxOutput = 64 * 1024,
                   std::chrono::milliseconds timeout = kDefaultTimeout);
};

} // namespace pgw
