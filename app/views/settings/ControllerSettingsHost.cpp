/*
 * Serves the settings views by passing each request to the plug-in host, the application
 * controller, the scanner link or a callback from Options, and keeps no settings of its own. A
 * callback that is not set reads as null, 0 or false. Some answers are reshaped on the way, such
 * as an empty ID that becomes nullopt.
 */
#include "app/views/settings/ControllerSettingsHost.h"

#include "app/controller/job/AppMainCntlr.h"
#include "app/controller/plugins/PluginHost.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/foundation/ScannerLink.h"

namespace pgw {

ControllerSettingsHost::ControllerSettingsHost(AppMainCntlr& controller, PluginHost& plugins, Options options)
    : controller_(controller), plugins_(plugins), options_(std::move(options)) {}

std::optional<Value> ControllerSettingsHost::valueForPluginIDWithType(const std::string& pluginID,
                                                                      int32_t type) const {
    return plugins_.valueForPluginIDWithType(pluginID, type);
}

bool ControllerSettingsHost::isPluginLoaded(const std::string& pluginID) const {
    return plugins_.pluginObjectByID(pluginID) != nullptr;
}

int32_t ControllerSettingsHost::copyPluginSetting(const std::string& pluginID, const std::string& settingID,
                                                  std::optional<std::string>* newID) {
    std::string id;
    const int32_t result = controller_.copyID(pluginID, settingID, &id);
    // newID may be null if the caller wants only the result code. Otherwise it is written whatever
    // the result, and an ID that copyID() left empty becomes nullopt.
    if (newID)
        *newID = id.empty() ? std::nullopt : std::optional<std::string>(id);
    return result;
}

void ControllerSettingsHost::createIDInPluginWithOutputModelList(
    const std::vector<std::shared_ptr<OutputModel>>& outputs) {
    plugins_.createIDInPluginWithOutputModelList(outputs);
}

std::vector<std::string> ControllerSettingsHost::pluginNameList() const {
    return PgwUtilsMethod::pluginNameList();
}

std::vector<std::shared_ptr<ImageInfoModel>> ControllerSettingsHost::scannedPages() const {
    std::vector<std::shared_ptr<ImageInfoModel>> pages;
    const size_t count = controller_.countOfImgInfoDict();
    // Null pages are skipped, so a position in the list can differ from the controller's index: if
    // index 1 of 3 is null, page 2 ends up at position 1.
    for (size_t i = 0; i < count; ++i)
        if (auto page = controller_.imgInfoAtIndex(int64_t(i)))
            pages.push_back(std::move(page));
    return pages;
}

std::shared_ptr<PanelModel> ControllerSettingsHost::tmpPanelModel_Setting() const {
    return controller_.tmpPanelModel_Setting();
}

QWidget* ControllerSettingsHost::settingPopoverContent() const {
    return options_.popoverContent ? options_.popoverContent() : nullptr;
}

int32_t ControllerSettingsHost::settingPanelResult() const {
    return options_.settingPanelResult ? options_.settingPanelResult() : 0;
}

bool ControllerSettingsHost::isSupportedCAPOnDevice(uint32_t capability) const {
    auto link = ScannerLink::current();
    // The link takes 16 bits. Without the range check the cast would cut 0x10001 down to 1 and ask
    // about a different capability. With no current link the answer is false.
    return link && capability <= 0xFFFF && link->isSupportedCAPOnDevice(uint16_t(capability));
}

bool ControllerSettingsHost::isSupportedMultiDeviceBtns() const {
    return options_.isSupportedMultiDeviceBtns && options_.isSupportedMultiDeviceBtns();
}

} // namespace pgw
