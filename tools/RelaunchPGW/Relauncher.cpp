#include "Relauncher.h"

#include "Launch.h"
#include "foundation/UserFolders.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <syslog.h>
#include <unistd.h>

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
    std::string home = qx::foundation::HomeFolder();
    return home.empty() ? std::nullopt : std::optional<std::string>(std::move(home));
}

bool SystemRelaunchEffects::launchDetached(const std::string& path) {
    return qx::ipc::LaunchDetached(path);
}

void SystemRelaunchEffects::logError(const std::string& line) {
    // LOG_PERROR also puts the line on standard error, for whoever started us.
    openlog("RelaunchPGW", LOG_PID | LOG_PERROR, LOG_USER);
    syslog(LOG_ERR, "%s", line.c_str());
    closelog();
}

} // namespace relaunch
