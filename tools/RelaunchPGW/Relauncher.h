// RelaunchPGW's one job: after the application has quit, wait a moment and
// start it again from the path it passed. The steps take their effects from
// a small interface so tests can run them without sleeping or spawning.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace relaunch {

class RelaunchEffects {
public:
    virtual ~RelaunchEffects() = default;
    virtual void sleepSeconds(double seconds) = 0;
    virtual std::optional<std::string> homeFolder() = 0;
    // Starts the program detached; false when it could not be started.
    virtual bool launchDetached(const std::string& path) = 0;
    virtual void logError(const std::string& line) = 0;
};

// Long enough for the quitting application to release its single-instance
// lock and the scanner before its new copy looks for them.
inline constexpr double kRelaunchDelaySeconds = 1.0;

// Text logged in place of the path when there was no usable argument.
inline constexpr const char* kMissingPathText = "(null)";

// A leading "~" alone or before a slash stands for the home folder; any
// other text comes back unchanged.
std::string ExpandTilde(const std::string& path, const std::optional<std::string>& home);

// Runs the relauncher's steps on the program's arguments (without argv[0])
// and answers its exit status.
int RunRelaunch(const std::vector<std::string>& arguments, RelaunchEffects& effects);

// The effects of a real run: nanosleep, the password database, posix_spawn
// in a session of its own, syslog(3).
class SystemRelaunchEffects : public RelaunchEffects {
public:
    void sleepSeconds(double seconds) override;
    std::optional<std::string> homeFolder() override;
    bool launchDetached(const std::string& path) override;
    void logError(const std::string& line) override;
};

} // namespace relaunch
