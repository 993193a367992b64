#include "Relauncher.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

extern char** environ;

namespace relaunch {

bool IsValidUtf8(const std::string& text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra;
        uint32_t min;
        uint32_t cp;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xe0) == 0xc0) {
            extra = 1, min = 0x80, cp = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            extra = 2, min = 0x800, cp = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            extra = 3, min = 0x10000, cp = lead & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= n)
                return false;
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (cont & 0x3f);
        }
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string ExpandTilde(const std::string& path, const std::optional<std::string>& home) {
    if (!home || path.empty() || path[0] != '~')
        return path;
    if (path.size() == 1 || path[1] == '/')
        return *home + path.substr(1);
    return path;
}

int RunRelaunch(const std::vector<std::string>& arguments, RelaunchEffects& effects) {
    effects.sleepSeconds(kRelaunchDelaySeconds);
    std::string shown = kMissingPathText;
    if (!arguments.empty() && IsValidUtf8(arguments[0]) && !arguments[0].empty()) {
        shown = arguments[0];
        if (effects.launchDetached(ExpandTilde(arguments[0], effects.homeFolder())))
            return 0;
    }
    effects.logError("Error: could not relaunch application at " + shown);
    return 1;
}

void SystemRelaunchEffects::sleepSeconds(double seconds) {
    timespec left{static_cast<time_t>(seconds),
                  static_cast<long>((seconds - static_cast<double>(static_cast<time_t>(seconds))) * 1e9)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::optional<std::string> SystemRelaunchEffects::homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return std::string(found->pw_dir);
    return std::nullopt;
}

bool SystemRelaunchEffects::launchDetached(const std::string& path) {
    // Only a program file is launched: a folder, a missing path or a file
    // without execute permission is refused before anything starts.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0)
        return false;
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0)
        return false;
    // Its own session, so it outlives us and the terminal we may have had.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string argv0 = path;
    char* argv[] = {argv0.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}

void SystemRelaunchEffects::logError(const std::string& line) {
    // LOG_PERROR also puts the line on standard error, for whoever started us.
    openlog("RelaunchPGW", LOG_PID | LOG_PERROR, LOG_USER);
    syslog(LOG_ERR, "%s", line.c_str());
    closelog();
}

} // namespace relaunch
