// The whole user configuration: the input, output and job panels, the tile
// size of each panel browser, the main window's top display and the output
// plug-ins with their enabled flags.  Panel lists never stored come from the
// factory presets, without the outputs the installed plug-ins cannot serve.
#pragma once

#include "app/foundation/Guarded.h"
#include "app/foundation/InputModel.h"
#include "app/foundation/JobModel.h"
#include "app/foundation/LoadedPlugin.h"
#include "app/foundation/OutputModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pgw {

// One output plug-in of the list: its identifier (the bundle's file name),
// its enabled flag ("Plugin_IsValid_Key"; none when the stored entry has
// none) and, while the application runs, the loaded plug-in
// ("Plugin_Object_Key", never stored).
struct PluginInfo {
    std::string identifier;
    std::optional<bool> isValid;
    std::shared_ptr<LoadedPlugin> object;
};

class AppModel {
public:
    static constexpr const char* kPluginIsValidKey = "Plugin_IsValid_Key";

    AppModel() = default;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // Loader of the storage convention; null reads the user defaults, where
    // the last preset input and output come out selected.
    static std::shared_ptr<AppModel> initWithAppModelDict(const Dict* dict);
    // Saver; the plug-in list goes out reduced to the enabled flags.
    void saveAppModel(Dict* dict) const;
    // Puts a model loaded from a backup into the running one: its top
    // display, its three panel lists and tile sizes, and the enabled flags of
    // the plug-ins both name.  Nothing when either is null.
    static void loadDataByRestore(const AppModel* src, AppModel* dst);
    // The list of a factory preset file of the resources ("Preset_JobList"
    // ...); empty when it is missing or unreadable.
    static Array factoryPresetList(const char* name);
    // The same list without the entries the installed plug-ins cannot serve:
    // outputs naming a plug-in that is not installed, and jobs left without
    // a usable output (such a job stays whole otherwise).  Other lists whole.
    static Array usableFactoryPresetList(const char* name, const std::vector<std::string>& installed);

    int32_t mainTopDispType = 0; // 0, 1 or 2
    Guarded<std::vector<std::shared_ptr<InputModel>>> inputModel_List;
    Guarded<std::vector<std::shared_ptr<OutputModel>>> outputModel_List;
    Guarded<std::vector<std::shared_ptr<JobModel>>> jobModel_List;
    int32_t input_PanelSizeType = 1; // 0 small, 1 middle, 2 large
    int32_t output_PanelSizeType = 1;
    int32_t job_PanelSizeType = 1;
    Guarded<std::optional<std::vector<PluginInfo>>> pluginInfoList{std::vector<PluginInfo>{}};
};

} // namespace pgw
