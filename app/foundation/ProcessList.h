// The running processes, as the single-instance test needs them: process id,
// real user id, executable path, start time, and the desktop session each
// belongs to.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pgw {

struct RunningProcess {
    int pid = 0;
    uint32_t uid = 0;
    std::string executablePath; // canonical, as the kernel reports it
    uint64_t startTicks = 0;    // clock ticks after boot when it started
};

class ProcessList {
public:
    virtual ~ProcessList() = default;
    virtual std::vector<RunningProcess> running() const = 0;
    // The session a process belongs to: its XDG_RUNTIME_DIR ("" when it has
    // none); none when its environment cannot be read.
    virtual std::optional<std::string> runtimeFolderOf(int pid) const = 0;

    // By default the processes under /proc whose executable can be read.
    static std::shared_ptr<const ProcessList> current();
    static void setCurrent(std::shared_ptr<const ProcessList> list);
};

} // namespace pgw
