// What the setting menus, sheets and validation ask of the application
// controller: the loaded output plug-ins, the pages of the running job, the
// panel open in the setting popover and the scanner's features.  The
// controller answers in the application; tests put a fake in place.
// Main thread only.
#pragma once

#include "app/foundation/ImageInfoModel.h"
#include "app/foundation/OutputModel.h"
#include "app/foundation/PanelModel.h"
#include "app/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pgw {

class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    // The plug-in host's value of `type` (0 name ... 10 offers the file
    // type) for a loaded plug-in; none when it is not loaded.
    virtual std::optional<Value> valueForPluginIDWithType(const std::string& pluginID,
                                                          int32_t type) const = 0;
    virtual bool isPluginLoaded(const std::string& pluginID) const = 0;
    // The plug-in copies a setting: its result code (0 success) and the new ID.
    virtual int32_t copyPluginSetting(const std::string& pluginID, const std::string& settingID,
                                      std::optional<std::string>* newID) = 0;
    // New setting IDs for outputs that name a plug-in and have none.
    virtual void
    createIDInPluginWithOutputModelList(const std::vector<std::shared_ptr<OutputModel>>& outputs) = 0;
    // File names of the installed plug-in bundles.
    virtual std::vector<std::string> pluginNameList() const = 0;

    // The scanned pages of the running job, in order.
    virtual std::vector<std::shared_ptr<ImageInfoModel>> scannedPages() const = 0;

    // The panel the setting popover edits (none while it is closed), the
    // view holding the popover's controls, and 1 while the popover closes
    // because its panel is being deleted.
    virtual std::shared_ptr<PanelModel> tmpPanelModel_Setting() const = 0;
    virtual QWidget* settingPopoverContent() const = 0;
    virtual int32_t settingPanelResult() const = 0;

    virtual bool isSupportedCAPOnDevice(uint32_t capability) const = 0;
    virtual bool isSupportedMultiDeviceBtns() const = 0;
};

} // namespace pgw
