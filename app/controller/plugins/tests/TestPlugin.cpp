// A scripted output plug-in for the host's tests.  It answers from
// "script.txt" in its folder (one "key value" a line) and appends every call
// to "calls.log" there.  Built three ways: as a plug-in of this interface,
// as one of an older interface (TEST_PLUGIN_OLD), and as a module without
// the entry points (TEST_PLUGIN_FOREIGN) whose initialiser leaves a mark.
#include "app/controller/plugins/KdPGWPlugin.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#ifndef TEST_PLUGIN_FOREIGN

namespace {

using namespace pgw;
using namespace pgw::plugin;

class ScriptedPlugin final : public KdPGWPlugin {
public:
    // Reads the script once, here. Editing script.txt later changes nothing for an object that
    // already exists, so a test must write it before the plug-in is created.
    ScriptedPlugin(std::string bundlePath, PluginServices* services)
        : path_(std::move(bundlePath)), services_(services) {
        // Uses path_ because bundlePath has been moved from. "/tmp/a/Foo.plugin" gives
        // "Foo.plugin" and then "Foo". Without a slash or without the ending, the substr calls
        // keep the whole string.
        key_ = path_.substr(path_.rfind('/') + 1);
        key_ = key_.substr(0, key_.rfind(".plugin"));
        std::ifstream in(path_ + "/script.txt");
        std::string line;
        // If the file can't be opened the loop doesn't run, and the defaults in the methods apply.
        while (std::getline(in, line)) {
            const size_t space = line.find(' ');
            // Splits at the first space, so values may contain spaces: "summary Saved as PDF"
            // stores "Saved as PDF" under "summary". A line with no space stores an empty value,
            // which is enough for keys tested by presence. If a key occurs twice, the later line
            // wins.
            script_[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
        }
        record("create");
    }
    ~ScriptedPlugin() override { record("destroy"); }

    KdPGWPluginResult connect() override {
        // Logged before the scripted throw, so the log also shows calls that failed. As the throw
        // comes before the clear, a failed connect leaves the settings in memory as they were.
        record("connect");
        maybeThrow("connect");
        settings_.clear();
        // Expects the stored form {key_: {"UserList": [...]}}. If a level is absent or has another
        // type, the list stays empty and connect still succeeds.
        if (auto all = services_->pluginsDefaults(); all && all->dict()) {
            auto mine = all->dict()->find(key_);
            if (mine != all->dict()->end() && mine->second.dict()) {
                auto list = mine->second.dict()->find("UserList");
                if (list != mine->second.dict()->end() && list->second.array()) {
                    settings_ = *list->second.array();
                }
            }
        }
        return kResultSuccess;
    }
    // The one place where created, copied and deleted settings reach the store; the destructor
    // doesn't save. Call connect first, or the stored list is replaced by one that lacks its
    // earlier entries.
    KdPGWPluginResult disconnect() override {
        record("disconnect");
        // Reads the defaults afresh and replaces just the entry under key_, so the entries of
        // other plug-ins survive the write.
        Value all = services_->pluginsDefaults().value_or(Value(Dict{}));
        if (!all.dict()) {
            all = Value(Dict{});
        }
        (*all.dict())[key_] = Value(Dict{{"UserList", Value(settings_)}});
        services_->setPluginsDefaults(std::move(all));
        return kResultSuccess;
    }
    bool acceptsStoredSettings(const Value& entry) override {
        record("acceptsStoredSettings");
        // Presence alone counts: even "refuseRestore 0" refuses. Compare flag(), which wants the
        // value "1".
        if (script_.count("refuseRestore")) {
            return false;
        }
        const Dict* d = entry.dict();
        // An empty UserList array is accepted, since only the type is checked here, not the
        // elements.
        return d && d->count("UserList") && d->at("UserList").array();
    }
    KdPGWPluginResult createID(std::optional<std::string>* newID) override {
        record("createID");
        // Fails before settings_ is touched, so a refused creation leaves no entry behind.
        if (script_.count("createFails")) {
            *newID = std::nullopt;
            return kResultCreateFailed;
        }
        *newID = key_ + "-setting-" + std::to_string(settings_.size() + 1);
        settings_.push_back(Value(Dict{{"AppUser.ID", Value(**newID)}}));
        return kResultSuccess;
    }
    KdPGWPluginResult copyID(const std::string& id, std::optional<std::string>* newID) override {
        record("copyID " + id);
        // "strictCopy": only a setting this plug-in holds can be copied.
        if (script_.count("strictCopy") && !holds(id)) {
            *newID = std::nullopt;
            return kResultUnknownID;
        }
        // Makes a new setting that carries just its own ID; nothing is taken over from the source.
        // The log therefore shows "copyID x" followed by "createID", and "createFails" makes
        // copying fail too.
        return createID(newID);
    }
    KdPGWPluginResult deleteID(const std::string& id) override {
        record("deleteID " + id);
        for (auto it = settings_.begin(); it != settings_.end(); ++it) {
            if (it->dict() && it->dict()->count("AppUser.ID") && it->dict()->at("AppUser.ID") == Value(id)) {
                // Erasing invalidates the iterator, so the method must return here and not go on
                // with the loop.
                settings_.erase(it);
                return kResultSuccess;
            }
        }
        return kResultUnknownID;
    }
    KdPGWPluginResult isSupportedFileType(const std::string& type, bool* enabled) override {
        record("isSupportedFileType " + type);
        const std::string formats = script_.count("formats") ? script_["formats"] : "pdf tiff jpg png";
        // Spaces at both ends let the search match whole words: in " pdf tiff jpg png " the type
        // "tiff" is found, but "tif" is not.
        const std::string list = " " + formats + " ";
        // "silent" leaves the flag as it was.
        if (enabled && formats != "silent") {
            *enabled = list.find(" " + type + " ") != std::string::npos;
        }
        return kResultSuccess;
    }
    KdPGWPluginResult executeOperationWithID(const ExecuteArgs& args) override {
        record("execute " + args.id);
        return kResultSuccess;
    }
    KdPGWPluginResult isSupportLinkButton(const std::string&, bool* enabled) override {
        *enabled = false;
        return kResultSuccess;
    }
    KdPGWPluginResult copyLinkLable(const std::string&, std::optional<std::string>* label) override {
        *label = std::nullopt;
        return kResultSuccess;
    }
    KdPGWPluginResult clickedLinkLabel(const std::string&) override { return kResultSuccess; }
    KdPGWPluginResult showSettingWithID(const std::string& id, void*) override {
        record("showSetting " + id);
        maybeThrow("showSetting");
        return kResultSuccess;
    }
    KdPGWPluginResult showCommonSettingWithParentWindow(void*) override { return kResultSuccess; }
    KdPGWPluginResult showSettingSummaryWithID(const std::string& id, std::string* summary) override {
        record("summary " + id);
        // Throws on request even when summary is null, a case in which text() would not be
        // reached.
        maybeThrow("summary");
        if (summary) {
            *summary = text("summary").value_or("");
        }
        return kResultSuccess;
    }
    KdPGWPluginResult importSettingFromFolder(const std::string&) override { return kResultNotOffered; }
    KdPGWPluginResult exportSettingToFolder(const std::string&) override { return kResultNotOffered; }

    // The text getters aren't logged, but each can be made to throw by naming its key, for example
    // "throw title".
    std::optional<std::string> getName() override { return text("name"); }
    std::optional<std::string> getTitle() override { return text("title"); }
    std::optional<std::string> getDescription() override { return text("description"); }
    std::optional<std::string> getVersion() override { return text("version"); }
    std::optional<std::string> getIcon() override { return text("icon"); }
    // Shown unless the script says otherwise, whereas the other flags are off when their key is
    // absent.
    bool getShowSettingButton() override { return !script_.count("showSetting") || flag("showSetting"); }
    bool getShowCommonSettingButton() override { return flag("showCommonSetting"); }
    bool getIsExecutable() override { return flag("executable"); }
    bool getShowSettingSummary() override { return flag("showSummary"); }
    bool getShowFileNameSetting() override { return flag("showFileName"); }
    bool getShowFileTypeSetting() override { return flag("showFileType"); }

private:
    void record(const std::string& call) {
        // The temporary stream is closed at the end of the statement, so each line is in the file
        // before the method goes on, and a test can read the log while the plug-in lives.
        std::ofstream(path_ + "/calls.log", std::ios::app) << call << '\n';
    }
    // A script can name one operation, as the map keeps a single "throw" value. It takes effect
    // only for names that are passed here.
    void maybeThrow(const std::string& op) {
        if (script_.count("throw") && script_["throw"] == op) {
            throw std::runtime_error(op);
        }
    }
    std::optional<std::string> text(const std::string& key) {
        maybeThrow(key);
        auto it = script_.find(key);
        // An absent key gives nullopt, while a key without a value gives an empty string, so tests
        // can script both cases.
        return it == script_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // Only the exact value "1" is true. Checking count first keeps operator[] from adding an empty
    // entry for an absent key.
    bool flag(const std::string& key) { return script_.count(key) && script_[key] == "1"; }
    bool holds(const std::string& id) const {
        for (const Value& v : settings_) {
            if (v.dict() && v.dict()->count("AppUser.ID") && v.dict()->at("AppUser.ID") == Value(id)) {
                return true;
            }
        }
        return false;
    }

    std::string path_;
    std::string key_;
    // Not owned. It must stay valid as long as connect or disconnect can be called;
    // PgwPluginCreate turns null away, so the methods don't check.
    PluginServices* services_;
    std::map<std::string, std::string> script_;
    Array settings_;
};

#ifdef TEST_PLUGIN_OLD
// Used both for the reported version and for the check in PgwPluginCreate, so the old build
// consistently acts as one version behind and refuses a host that asks for the current one.
constexpr int32_t kBuiltFor = kInterfaceVersion - 1;
#else
constexpr int32_t kBuiltFor = kInterfaceVersion;
#endif

} // namespace

PGW_PLUGIN_EXPORT int32_t PgwPluginInterfaceVersion() {
    return kBuiltFor;
}

PGW_PLUGIN_EXPORT pgw::plugin::KdPGWPlugin* PgwPluginCreate(int32_t version, const char* bundlePath,
                                                            pgw::plugin::PluginServices* services) {
    if (version != kBuiltFor || !bundlePath || !services) {
        return nullptr;
    }
    // The path is copied into a string, so bundlePath need only last for this call. The new object
    // passes to the caller.
    return new ScriptedPlugin(bundlePath, services);
}

#else

// Gives the module an export, but under a name other than the two entry points, so looking those
// up in it fails.
PGW_PLUGIN_EXPORT int SomethingElseEntirely() {
    return 42;
}

namespace {

// Loading the module runs this: it leaves a file where the test asks.
struct LeavesAMark {
    // Runs during static initialisation, before an exported function can be called. The mark thus
    // shows that the module was loaded, even if it was then turned down. Without the environment
    // variable no file is written.
    LeavesAMark() {
        if (const char* mark = std::getenv("PGW_TEST_PLUGIN_MARK")) {
            std::ofstream(mark) << "initialised\n";
        }
    }
} leavesAMark;

} // namespace

#endif
