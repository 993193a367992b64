// The settings views' host in the application: the application controller
// for the running job and the popover's panel, the plug-in host for the
// loaded plug-ins, the scanner link for the device's features.  What the
// popover and the main window own comes in as functions, none until set.
#pragma once

#include "app/views/settings/SettingsHost.h"

#include <functional>
#include <memory>

namespace pgw {

class AppMainCntlr;
class PluginHost;

class ControllerSettingsHost final : public SettingsHost {
public:
    struct Options {
        std::function<QWidget*()> popoverContent;
        std::function<int32_t()> settingPanelResult;
        std::function<bool()> isSupportedMultiDeviceBtns;
    };
    // Both must outlive the host.
    ControllerSettingsHost(AppMainCntlr& controller, PluginHost& plugins, Options options);

    std::optional<Value> valueForPluginIDWithType(const std::string& pluginID, int32_t type) const override;
    bool isPluginLoaded(const std::string& pluginID) const override;
    int32_t copyPluginSetting(const std::string& pluginID, const std::string& settingID,
                              std::optional<std::string>* newID) override;
    void
    createIDInPluginWithOutputModelList(const std::vector<std::shared_ptr<OutputModel>>& outputs) override;
    std::vector<std::string> pluginNameList() const override;
    std::vector<std::shared_ptr<ImageInfoModel>> scannedPages() const override;
    std::shared_ptr<PanelModel> tmpPanelModel_Setting() const override;
    QWidget* settingPopoverContent() const override;
    int32_t settingPanelResult() const override;
    bool isSupportedCAPOnDevice(uint32_t capability) const override;
    bool isSupportedMultiDeviceBtns() const override;

private:
    AppMainCntlr& controller_;
    PluginHost& plugins_;
    Options options_;
};

} // namespace pgw
