/*
 * Waits, picks the path from the first argument, launches it through the effects object and turns
 * the outcome into an exit status. A missing, empty or non-UTF-8 path skips the launch and joins a
 * failed launch in the logging step, which answers 1.
 */
#include "Relauncher.h"

#include "Launch.h"
#include "foundation/UserFolders.h"
#include "foundation/Utf8.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <syslog.h>
#include <unistd.h>

namespace relaunch {

std::string ExpandTilde(const std::string& path, const std::optional<std::string>& home) {
    if (!home || path.empty() || path[0] != '~')
        return path;
    // `substr(1)` keeps the slash, so "~/bin" with home "/home/pat" gives "/home/pat/bin".
    if (path.size() == 1 || path[1] == '/')
        return *home + path.substr(1);
    return path;
}

int RunRelaunch(const std::vector<std::string>& arguments, RelaunchEffects& effects) {
    effects.sleepSeconds(kRelaunchDelaySeconds);
    std::string shown = kMissingPathText;
    if (!arguments.empty() && qx::foundation::isValidUtf8(arguments[0]) && !arguments[0].empty()) {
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
    // A signal can cut the sleep short; nanosleep then stores the remainder in `left`, so the loop
    // resumes instead of restarting the full wait.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::optional<std::string> SystemRelaunchEffects::homeFolder() {
    std::string home = qx::foundation::HomeFolder();
    // Without this mapping an empty home would turn "~/x" into "/x".
    return home.empty() ? std::nullopt : std::optional<std::string>(std::move(home));
}

bool SystemRelaunchEffects::launchDetached(const std::string& path) {
    return qx::ipc::LaunchDetached(path);
}

void SystemRelaunchEffects::logError(const std::string& line) {
    // LOG_PERROR also puts the line on standard error, for whoever started us.
    openlog("RelaunchPGW", LOG_PID | LOG_PERROR, LOG_USER);
    // The fixed "%s" format keeps percent signs in a path from being read as conversions.
    syslog(LOG_ERR, "%s", line.c_str());
    closelog();
}

} // namespace relaunch
