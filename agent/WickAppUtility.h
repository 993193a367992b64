// What the resident agent needs of its surroundings on Linux: where the
// application and its settings for the agent lie, the scanner's button
// function loaded from the installed data source, and its own login item as
// an XDG autostart entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace wick {

// The application the agent belongs to: walking up from the agent's own
// folder, the first folder holding `appName` (or holding it in bin/) as an
// executable file other than the agent itself.
std::optional<std::string> MainAppPath(const std::string& agentExecutable, const std::string& appName);

// The application's settings file for the agent in configFolder: the file
// named by the bundle identifier without an extension when it exists beside
// "<id>.plist", else "<id>.plist" (whether it exists or not).
std::string AppSettingPath(const std::string& configFolder, const std::string& bundleIdentifier);

struct AppSettingRecord;

// Reads the record the application leaves for the agent: the file's
// "QX_AppSetting" value, an archived dictionary. None when the file is
// missing or is not such a file; keys of the wrong kind stay unset.
std::optional<AppSettingRecord> ReadAppSetting(const std::string& path);

// GetQXButtonStatus, loaded once from the data-source module found in the
// manager's data-source folders. Without it every read is -1 (no scanner).
class ButtonFunction {
public:
    explicit ButtonFunction(std::string moduleName) : moduleName_(std::move(moduleName)) {}
    ~ButtonFunction() { release(); }
    ButtonFunction(const ButtonFunction&) = delete;
    ButtonFunction& operator=(const ButtonFunction&) = delete;

    // The connect status; buttonStatus and location are set to 0 and then
    // to what the scanner reports.
    int32_t read(uint32_t* buttonStatus, uint32_t* location);
    void release();
    bool loaded() const { return function_ != nullptr; }

private:
    using Function = int32_t (*)(uint32_t*, uint32_t*);
    bool load();

    std::string moduleName_;
    void* module_ = nullptr;
    Function function_ = nullptr;
};

// The agent's login item: "<configFolder>/autostart/<name>.desktop". The
// agent only ever changes or removes entries that carry its mark, so an
// entry the user wrote by hand is left as it is.
class AutostartItem {
public:
    AutostartItem(std::string configFolder, std::string name, std::string agentExecutable);

    bool present() const;
    // Writes (atomically) or removes the agent's entry; false when the file
    // could not be changed or is not the agent's.
    bool set(bool present);
    // Removes one marked entry under another name, or naming another copy
    // of the agent; true when it removed one.
    bool removeStale();

    const std::string& path() const { return path_; }
    static constexpr const char* kMarkKey = "X-WickQX-T72-Entry";

private:
    std::string folder_;
    std::string path_;
    std::string agent_;
};

} // namespace wick
