// The single-instance test and the resident agent's program.  On Linux a
// program's identifier is its executable's file name and its "bundle" its
// executable; only this user's processes count, compared by canonical path,
// so nobody else can keep the application from starting.  A copy elsewhere
// counts only in this desktop session (the same runtime folder, where the
// instance locks and the link live too) and only when it was there first:
// two copies started at once do not both give way.
#include "app/foundation/PgwUtilsMethod.h"

#include "app/foundation/AppBundle.h"
#include "app/foundation/ProcessList.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pgw {

namespace {

std::string canonical(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string_view fileName(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The kernel marks a program replaced on disk while it runs; it is still that program.
std::string withoutDeletedMark(std::string path) {
    constexpr std::string_view mark = " (deleted)";
    if (path.ends_with(mark)) {
        path.erase(path.size() - mark.size());
    }
    return path;
}

std::vector<std::string> executablesOfThisUser() {
    std::vector<std::string> paths;
    uint32_t uid = ::getuid();
    for (const RunningProcess& p : ProcessList::current()->running()) {
        if (p.uid == uid) {
            paths.push_back(withoutDeletedMark(p.executablePath));
        }
    }
    return paths;
}

} // namespace

std::optional<std::string> PgwUtilsMethod::targetAppPath() {
    auto bundle = AppBundle::main();
    std::optional<Value> name = objectFromInfoDict("KDTaskAppName");
    if (bundle->sharedSupportPath.empty() || !name || !name->string() || name->string()->empty()) {
        return std::nullopt;
    }
    DIR* dir = ::opendir(bundle->sharedSupportPath.c_str());
    if (!dir) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(dir)) {
        std::string path = bundle->sharedSupportPath + "/" + e->d_name;
        struct stat st {};
        if (*name->string() == e->d_name && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(path.c_str(), X_OK) == 0) {
            found = path;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::optional<std::string> PgwUtilsMethod::runningCopyElsewhere(const std::vector<std::string>& programs) {
    std::vector<std::string> paths;
    for (const std::string& program : programs) {
        if (!program.empty()) {
            paths.push_back(canonical(program));
        }
    }
    const auto list = ProcessList::current();
    const std::vector<RunningProcess> running = list->running();
    const uint32_t uid = ::getuid();
    const int self = ::getpid();
    uint64_t selfStart = UINT64_MAX;
    for (const RunningProcess& p : running) {
        if (p.pid == self) {
            selfStart = p.startTicks;
        }
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string session = runtime ? runtime : "";
    for (const RunningProcess& p : running) {
        if (p.uid != uid || p.pid == self || p.startTicks >= selfStart) {
            continue;
        }
        const std::string exe = withoutDeletedMark(p.executablePath);
        for (const std::string& path : paths) {
            if (fileName(exe) == fileName(path) && exe != path && list->runtimeFolderOf(p.pid) == session) {
                return exe;
            }
        }
    }
    return std::nullopt;
}

bool PgwUtilsMethod::isAppLaunched() {
    std::optional<std::string> agent = targetAppPath();
    return runningCopyElsewhere({AppBundle::main()->executablePath, agent.value_or(std::string())})
        .has_value();
}

bool PgwUtilsMethod::isLaunchedApp(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return false;
    }
    std::string wanted = canonical(path);
    for (const std::string& exe : executablesOfThisUser()) {
        if (exe == wanted) {
            return true;
        }
    }
    return false;
}

} // namespace pgw
