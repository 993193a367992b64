// The one header that Pagewick and its output plug-ins share.
//
// A plug-in is a folder "<name>.plugin/" in the application's plug-ins
// folder holding
//   Info.plist  a property list with
//                 "PluginModule"               file name of the shared module in the folder
//                 "PluginInterfaceVersion"     the kInterfaceVersion it was built against
//                 "CFBundleShortVersionString" its version, for people
//                 "CFBundleIconFile"           file name of its icon in Resources/
//   the module  a shared object exporting the two plain-C functions below
//   Resources/  its strings ("strings/<language>.strings"), icon and help.
//
// The application first reads the version from Info.plist, then asks the
// module's PgwPluginInterfaceVersion(); only when both equal its own
// kInterfaceVersion does it call PgwPluginCreate().  Any change to the
// classes below, or to what their operations mean, raises kInterfaceVersion:
// a plug-in built against another version is skipped, never called.
//
// Every operation is called on the application's main thread.  The
// application owns the returned object and deletes it through its virtual
// destructor; it never unloads the module.
#pragma once

#include "app/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pgw::plugin {

inline constexpr int32_t kInterfaceVersion = 2;

// 0 for success, otherwise one of the codes below.
using KdPGWPluginResult = uint32_t;
inline constexpr KdPGWPluginResult kResultSuccess = 0;
inline constexpr KdPGWPluginResult kResultUnknownID = 0x8ffc0200;
inline constexpr KdPGWPluginResult kResultConnectFailed = 0x8ffc0201;
inline constexpr KdPGWPluginResult kResultDisconnectFailed = 0x8ffc0202;
inline constexpr KdPGWPluginResult kResultCreateFailed = 0x8ffc0204;
inline constexpr KdPGWPluginResult kResultDeleteFailed = 0x8ffc0205;
inline constexpr KdPGWPluginResult kResultCopyFailed = 0x8ffc0206;
// The setting dialog or the execution request failed.
inline constexpr KdPGWPluginResult kResultBadArguments = 0x8ffc0207;
// The operation on the files failed or the user cancelled it.
inline constexpr KdPGWPluginResult kResultOperationFailed = 0x8ffc020a;
inline constexpr KdPGWPluginResult kResultSummaryFailed = 0x8ffc020b;
inline constexpr KdPGWPluginResult kResultLinkButtonFailed = 0x8ffc020c;
inline constexpr KdPGWPluginResult kResultLinkLabelFailed = 0x8ffc020d;
// No link to follow, or following it failed.
inline constexpr KdPGWPluginResult kResultLast = 0x8ffc020e;
// What importSettingFromFolder() and exportSettingToFolder() answer: neither
// is offered.
inline constexpr KdPGWPluginResult kResultNotOffered = 1;

// What the application offers a plug-in.  A plug-in keeps its settings in
// the application's user defaults, in the dictionary "Plugins" under its own
// key: the name of its folder without the extension ("OpenInApp" for
// "OpenInApp.plugin"), as {"UserList": [setting dictionaries]}.
class PluginServices {
public:
    // The whole "Plugins" value; none when the defaults hold none.
    virtual std::optional<Value> pluginsDefaults() const = 0;
    // Replaces the "Plugins" value and writes the defaults.
    virtual void setPluginsDefaults(Value plugins) = 0;

protected:
    ~PluginServices() = default;
};

// An output plug-in.  Identifiers are the setting identifiers the plug-in
// hands out from createID(); file types are "pdf", "tiff", "jpg" and "png".
class KdPGWPlugin {
public:
    virtual ~KdPGWPlugin() = default;

    // Reads the plug-in's settings ("Plugins" -> its key -> "UserList").
    virtual KdPGWPluginResult connect() = 0;
    // Writes them back and synchronises the defaults.
    virtual KdPGWPluginResult disconnect() = 0;
    // Whether `entry`, the plug-in's value of a "Plugins" dictionary from a
    // backup the user picked, is one it can read; a refused entry is not restored.
    virtual bool acceptsStoredSettings(const Value& entry) = 0;

    virtual KdPGWPluginResult createID(std::optional<std::string>* newID) = 0;
    virtual KdPGWPluginResult copyID(const std::string& id, std::optional<std::string>* newID) = 0;
    virtual KdPGWPluginResult deleteID(const std::string& id) = 0;
    // Sets *enabled (when not null) to whether the plug-in takes that file type.
    virtual KdPGWPluginResult isSupportedFileType(const std::string& fileType, bool* enabled) = 0;

    // The setting dialog of `id`, modal over `parentWindow` (a QWidget*); 0
    // whatever the user chose, since the dialog stores what it changed.
    virtual KdPGWPluginResult showSettingWithID(const std::string& id, void* parentWindow) = 0;
    // The dialog of the settings all of the plug-in's IDs share; only sent
    // when getShowCommonSettingButton() answers true.  Always 0.
    virtual KdPGWPluginResult showCommonSettingWithParentWindow(void* parentWindow) = 0;
    // Sets *summary (when not null) to the one-line summary of `id` for the
    // output panels, "" when there is none or on failure.
    virtual KdPGWPluginResult showSettingSummaryWithID(const std::string& id, std::string* summary) = 0;
    // Never sent by the application; the plug-ins answer kResultNotOffered.
    virtual KdPGWPluginResult importSettingFromFolder(const std::string& folder) = 0;
    virtual KdPGWPluginResult exportSettingToFolder(const std::string& folder) = 0;

    // Runs the operation on the files before it returns; `parentWindow` is
    // the application's window (a QWidget*) that the plug-in's own windows
    // attach to.
    struct ExecuteArgs {
        std::string id;
        std::vector<std::string> fileList;
        bool fileDelete = false;
        void* parentWindow = nullptr;
    };
    virtual KdPGWPluginResult executeOperationWithID(const ExecuteArgs& args) = 0;

    // The finished operation's link in the complete window.
    virtual KdPGWPluginResult isSupportLinkButton(const std::string& id, bool* enabled) = 0;
    virtual KdPGWPluginResult copyLinkLable(const std::string& id, std::optional<std::string>* label) = 0;
    virtual KdPGWPluginResult clickedLinkLabel(const std::string& id) = 0;

    // Texts of the plug-in, localised; none when it has none.
    virtual std::optional<std::string> getName() = 0;
    virtual std::optional<std::string> getTitle() = 0;
    virtual std::optional<std::string> getDescription() = 0;
    virtual std::optional<std::string> getVersion() = 0;
    // Path of the icon image file.
    virtual std::optional<std::string> getIcon() = 0;

    virtual bool getShowSettingButton() = 0;
    virtual bool getShowCommonSettingButton() = 0;
    virtual bool getIsExecutable() = 0;
    virtual bool getShowSettingSummary() = 0;
    virtual bool getShowFileNameSetting() = 0;
    virtual bool getShowFileTypeSetting() = 0;
};

} // namespace pgw::plugin

#define PGW_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The module's two entry points, by these names.
extern "C" {
using PgwPluginInterfaceVersionFn = int32_t (*)();
// `bundlePath` is the plug-in's folder; null when the version differs.
using PgwPluginCreateFn = pgw::plugin::KdPGWPlugin* (*)(int32_t interfaceVersion, const char* bundlePath,
                                                        pgw::plugin::PluginServices* services);
}
inline constexpr const char* kPgwPluginInterfaceVersionSymbol = "PgwPluginInterfaceVersion";
inline constexpr const char* kPgwPluginCreateSymbol = "PgwPluginCreate";
