/*
 * Writes small shell scripts for tests to start and reads back what they recorded.
 */
#include "TestPrograms.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace pgw::plugin::test {

void writeScript(const std::string& path, const std::string& body) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the script is complete
    // before it becomes executable.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

std::string recorderBody(const std::string& record) {
    // The rename comes last, so a reader polling for `record` never sees half a list.
    return "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record + ".part'; done\nmv '" + record +
           ".part' '" + record + "'\n";
}

std::vector<std::string> waitForLines(const std::string& path) {
    // Waits up to 1000 times 10 ms, about ten seconds; if the file never appears, the result is
    // empty.
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace pgw::plugin::test
