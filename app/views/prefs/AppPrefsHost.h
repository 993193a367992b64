// The application controller and its plug-in host as the preferences window
// sees them.  What belongs to the main window (its navigation balloons, its
// panel browsers) and ending the application come as callbacks from the
// program that makes the windows.
#pragma once

#include "app/views/prefs/PrefsHost.h"

#include <functional>
#include <memory>

namespace pgw {

class AppMainCntlr;
class PluginHost;

class AppPrefsHost final : public PrefsHost {
public:
    struct Options {
        std::shared_ptr<AppMainCntlr> cntlr;
        PluginHost* plugins = nullptr; // must outlive the host
        std::function<QWidget*()> mainWindow;
        std::function<void()> hidePgwNavigation;
        // The panel sizes, images and browsers of the main window, anew.
        std::function<void()> reloadPanels;
        // Asks the application to end; none quits Qt's event loop.
        std::function<void()> terminate;
    };

    explicit AppPrefsHost(Options options);

    std::shared_ptr<AppModel> appModel() const override;
    QWidget* mainWindow() const override;
    int32_t countOfPluginInfoList() const override;
    std::optional<std::string> pluginIDAtIndex(int64_t row) const override;
    bool hasPluginObjectAtIndex(int64_t row) const override;
    std::optional<bool> pluginIsValid(const std::string& pluginID) const override;
    std::optional<Value> valueForPluginIDWithType(const std::string& pluginID, int32_t type) const override;
    void switchIsValidInPluginInfoList(const std::string& pluginID, bool isValid) override;
    void checkAllOutputModelByPlugin() override;
    std::optional<int32_t> showCommonSettingOfPlugin(const std::string& pluginID, QWidget* parent) override;
    void setIsShowedPluginWin(bool showed) override;
    std::optional<Bytes> pluginsData() override;
    void loadPluginsData(const std::optional<Bytes>& data) override;
    void hidePgwNavigation() override;
    void reloadSettingByPref() override;
    void terminateByInitInPrefs() override;

private:
    Options options_;
};

} // namespace pgw
