// The plug-in host of the application controller: finds the output plug-ins
// at start-up, keeps one object of each for the whole run, answers what the
// menus, panels and outputs ask of them, keeps the editing copies of the
// output setting window, and switches plug-ins on and off.  Main thread only.
#pragma once

#include "app/controller/plugins/KdPGWPlugin.h"
#include "app/foundation/AppModel.h"
#include "app/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pgw {

// The windows' side of the plug-in menus; the views implement it.  Every
// operation does nothing by default.
class PluginMenus {
public:
    virtual ~PluginMenus() = default;
    // Output-type pop-up of the setting window: its plug-in items, one per ID,
    // tagged by the index in the info list.
    virtual void remakeOutputTypeMenu(const std::vector<std::string>& /*pluginIDs*/) {}
    virtual void setOutputTypeItemEnabled(int32_t /*index*/, bool /*enabled*/) {}
    // A plug-in's own copy of the file-format pop-up.
    virtual void addFileFormatMenu(const std::string& /*pluginID*/) {}
    // Items titled `title` of the main window's output-panel creation menu.
    virtual void setOutputPanelMenuItemsEnabled(const std::string& /*title*/, bool /*enabled*/) {}
    // Items of the job-panel creation menu titled by one of `presetTitles`.
    virtual void setJobPanelMenuItemsEnabled(const std::vector<std::string>& /*presetTitles*/,
                                             bool /*enabled*/) {}
    // The panel images of the three lists, rendered anew, and their browsers reloaded.
    virtual void reloadPanels() {}
};

// What `valueForPluginIDWithType` asks; 0 to 4 answer a string, 5 to 10 a boolean.
enum PluginValueType : int32_t {
    kPluginValueName = 0,
    kPluginValueTitle,
    kPluginValueDescription,
    kPluginValueVersion,
    kPluginValueIcon,
    kPluginValueShowSettingButton,
    kPluginValueShowCommonSettingButton,
    kPluginValueIsExecutable,
    kPluginValueShowSettingSummary,
    kPluginValueShowFileNameSetting,
    kPluginValueShowFileTypeSetting,
};

class PluginHost final : private plugin::PluginServices {
public:
    static constexpr const char* kPluginsDefaultsKey = "Plugins";
    static constexpr const char* kFolderOutputID = "-1";

    struct Options {
        std::shared_ptr<PluginMenus> menus;
        // The copy of the running scan job, when one is held.
        std::function<std::shared_ptr<JobModel>()> runningJobCopy;
        // Where refused bundles are reported; standard error when empty.
        std::function<void(const std::string&)> log;
    };

    PluginHost(std::shared_ptr<AppModel> model, Options options);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Start-up.
    void setupPluginInfoList();
    void checkPluginAndSetup();

    // Lookups.  An index outside the list or an ID that is not loaded answers
    // none (or -1) and changes nothing.
    std::vector<std::string> pluginIDList() const;
    int32_t countOfPluginInfoList() const;
    std::optional<std::string> pluginIDAtIndex(int64_t index) const;
    plugin::KdPGWPlugin* pluginObjectAtIndex(int64_t index) const;
    int32_t indexOfPluginInfoListByPluginID(const std::optional<std::string>& pluginID) const;
    // The first entry of that ID: its enabled flag and its object.
    std::optional<PluginInfo> pluginSubInfoWithPluginID(const std::optional<std::string>& pluginID) const;
    plugin::KdPGWPlugin* pluginObjectByID(const std::optional<std::string>& pluginID) const;
    std::optional<Value> valueForPluginIDWithType(const std::optional<std::string>& pluginID,
                                                  int32_t type) const;

    // File formats as "pdf", "tiff", "jpg", "png" and as the numbers 0 to 3;
    // none when the plug-in takes none.  An ID that is not loaded takes all four.
    std::optional<std::vector<std::string>>
    supportedFileTypeList(const std::optional<std::string>& pluginID) const;
    std::optional<std::vector<int32_t>>
    supportedFileTypeValueList(const std::optional<std::string>& pluginID) const;

    // Switching on and off, and the outputs that follow.
    void switchIsValidInPluginInfoList(const std::string& pluginID, bool isValid);
    void checkAllOutputModelByPlugin();
    // Setting IDs for outputs that name a plug-in and have none yet.
    void createIDInPluginWithOutputModelList(const std::vector<std::shared_ptr<OutputModel>>& outputs);

    // Editing copies of the output setting window.
    void setupEditingPluginInfoList(const std::vector<std::shared_ptr<OutputModel>>& outputs);
    std::shared_ptr<OutputModel> pluginDefData(const OutputModel* output,
                                               const std::optional<std::string>& pluginID) const;
    std::shared_ptr<OutputModel> pluginModData(const OutputModel* output,
                                               const std::optional<std::string>& pluginID) const;
    void clearExceptTargetFileFormatType(const std::vector<std::shared_ptr<OutputModel>>& outputs);
    void deleteDisusedPluginID(const std::vector<std::shared_ptr<OutputModel>>& outputs);

    // The output setting window's calls into a plug-in.  The dialog of a
    // setting ID, modal over `parentWindow`; the plug-in's code on failure.
    plugin::KdPGWPluginResult showSettingWithID(const std::optional<std::string>& pluginID,
                                                const std::string& settingID, void* parentWindow) const;
    // The summary line of a setting ID; "" when the plug-in has none.
    std::string settingSummary(const std::optional<std::string>& pluginID,
                               const std::string& settingID) const;

    // The key of a plug-in's entry in "Plugins": its ID without ".plugin".
    static std::string defaultsKeyOf(const std::string& pluginID);

    // Connection, backup and restore.
    void connectOrDisconnectForAllPlugin(bool connect);
    std::optional<Bytes> pluginsData();
    // Each plug-in re-reads its settings; a restored "Plugins" value keeps only
    // the entries of installed plug-ins.
    void loadPluginsData(const std::optional<Bytes>& data);

private:
    // PluginServices
    std::optional<Value> pluginsDefaults() const override;
    void setPluginsDefaults(Value plugins) override;

    std::vector<PluginInfo> infoList() const;
    std::vector<std::shared_ptr<OutputModel>> storedOutputs(bool withRunningJob) const;
    void log(const std::string& line) const;

    std::shared_ptr<AppModel> model_;
    Options options_;
};

} // namespace pgw
