// Runs a helper program by its absolute path with an argument vector: no
// shell, standard input from /dev/null, waiting until it exits.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pgw {

class ProgramRunner {
public:
    // The exit status; -1 when it could not be started or did not exit normally.
    // With `output`, its standard output is collected, at most `maxOutput` bytes.
    static int run(const std::string& program, const std::vector<std::string>& args,
                   std::string* output = nullptr, size_t maxOutput = 64 * 1024);
};

} // namespace pgw
