/*
 * Lists the running processes by reading /proc and lets another ProcessList take the place of that
 * source. Callers get the list in use from current() and ask it for processes or for one process's
 * runtime folder. The default source keeps no state: each call reads /proc afresh, so a process
 * may end between two reads, and one whose executable link or user id cannot be read is left out.
 */
#include "app/foundation/ProcessList.h"

#include "app/foundation/ServiceSlot.h"
#include "foundation/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <string_view>
#include <unistd.h>

namespace pgw {

namespace {

// The real user id from /proc/<pid>/status ("Uid:\treal\teffective...").
bool realUid(const std::string& pid, uint32_t& uid) {
    std::vector<uint8_t> status;
    if (qx::foundation::ReadWholeFile("/proc/" + pid + "/status", status, 1u << 16) !=
        qx::foundation::FileReadStatus::Ok) {
        return false;
    }
    std::string_view text(reinterpret_cast<const char*>(status.data()), status.size());
    // The newline in the pattern ties the match to the start of a line. Five characters on is the
    // tab, which strtoul skips, and it stops after the first number, the real id.
    size_t at = text.find("\nUid:");
    if (at == std::string_view::npos) {
        return false;
    }
    uid = static_cast<uint32_t>(std::strtoul(text.data() + at + 5, nullptr, 10));
    return true;
}

// Field 22 of /proc/<pid>/stat; the fields are counted after the command's
// closing parenthesis, since the command itself may hold blanks.
uint64_t startTicks(const std::string& pid) {
    std::vector<uint8_t> stat;
    if (qx::foundation::ReadWholeFile("/proc/" + pid + "/stat", stat, 1u << 12) !=
        qx::foundation::FileReadStatus::Ok) {
        return 0;
    }
    std::string_view text(reinterpret_cast<const char*>(stat.data()), stat.size());
    // The last parenthesis is the right one, as the command may itself contain some: in "7 (a) b)
    // S 1" the fields go on after "b)".
    size_t at = text.rfind(')');
    if (at == std::string_view::npos) {
        return 0;
    }
    // The blank before each field, from the state (field 3) to the start time.
    for (int field = 3; field <= 22; ++field) {
        // The first round finds the blank right after the parenthesis, the twentieth the one
        // before field 22.
        at = text.find(' ', at + 1);
        if (at == std::string_view::npos) {
            return 0;
        }
    }
    // The copy gives strtoull a terminated string; 24 characters hold any 64-bit number, which has
    // at most 20 digits. The failures above return 0, which compares as earlier than any real
    // start.
    return std::strtoull(std::string(text.substr(at + 1, 24)).c_str(), nullptr, 10);
}

class ProcFileSystem final : public ProcessList {
public:
    std::vector<RunningProcess> running() const override {
        std::vector<RunningProcess> list;
        DIR* dir = ::opendir("/proc");
        if (!dir) {
            return list;
        }
        while (const dirent* e = ::readdir(dir)) {
            std::string pid = e->d_name;
            // Only the numeric names in /proc are processes.
            if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return std::isdigit(c); })) {
                continue;
            }
            char exe[PATH_MAX];
            // readlink adds no terminator, so the path is later taken by its length n.
            ssize_t n = ::readlink(("/proc/" + pid + "/exe").c_str(), exe, sizeof exe - 1);
            RunningProcess p;
            if (n <= 0 || !realUid(pid, p.uid)) {
                continue; // gone, a kernel thread, or not ours to look at
            }
            p.pid = std::atoi(pid.c_str());
            p.executablePath.assign(exe, static_cast<size_t>(n));
            p.startTicks = startTicks(pid);
            list.push_back(std::move(p));
        }
        ::closedir(dir);
        return list;
    }

    std::optional<std::string> runtimeFolderOf(int pid) const override {
        std::vector<uint8_t> environment;
        if (qx::foundation::ReadWholeFile("/proc/" + std::to_string(pid) + "/environ", environment,
                                          1u << 20) != qx::foundation::FileReadStatus::Ok) {
            return std::nullopt;
        }
        constexpr std::string_view key = "XDG_RUNTIME_DIR=";
        std::string_view rest(reinterpret_cast<const char*>(environment.data()), environment.size());
        while (!rest.empty()) {
            // Entries end with a NUL. The minimum covers a last entry without one, where find
            // returns npos, and the one below keeps the removal within the text.
            const size_t end = std::min(rest.find('\0'), rest.size());
            if (rest.substr(0, end).starts_with(key)) {
                return std::string(rest.substr(key.size(), end - key.size()));
            }
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        // The environment was readable but lacks the variable; this is kept apart from the none
        // returned for an unreadable one.
        return std::string();
    }
};

// Created on first use with the /proc reader as its default.
ServiceSlot<const ProcessList>& slot() {
    static ServiceSlot<const ProcessList> s([] { return std::make_shared<ProcFileSystem>(); });
    return s;
}

} // namespace

std::shared_ptr<const ProcessList> ProcessList::current() {
    return slot().get();
}

void ProcessList::setCurrent(std::shared_ptr<const ProcessList> list) {
    slot().set(std::move(list));
}

} // namespace pgw
