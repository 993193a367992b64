// The running processes, as the single-instance test needs them: process id,
// real user id and executable path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pgw {

struct RunningProcess {
    int pid = 0;
    uint32_t uid = 0;
    std::string executablePath; // canonical, as the kernel reports it
};

class ProcessList {
public:
    virtual ~ProcessList() = default;
    virtual std::vector<RunningProcess> running() const = 0;

    // By default the processes under /proc whose executable can be read.
    static std::shared_ptr<const ProcessList> current();
    static void setCurrent(std::shared_ptr<const ProcessList> list);
};

} // namespace pgw
