// The single-instance test and the resident agent's program.  On Linux a
// program's identifier is its executable's file name and its "bundle" its
// executable; only this user's processes count, compared by canonical path,
// so nobody else can keep the application from starting.
#include "app/foundation/PgwUtilsMethod.h"

#include "app/foundation/AppBundle.h"
#include "app/foundation/ProcessList.h"

#include <climits>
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

bool PgwUtilsMethod::isAppLaunched() {
    std::string self = canonical(AppBundle::main()->executablePath);
    std::optional<std::string> agent = targetAppPath();
    std::string agentPath = agent ? canonical(*agent) : std::string();
    for (const std::string& exe : executablesOfThisUser()) {
        std::string_view name = fileName(exe);
        if (name == fileName(self) && exe != self) {
            return true;
        }
        if (agent && name == fileName(agentPath) && exe != agentPath) {
            return true;
        }
    }
    return false;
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
