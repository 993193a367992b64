// What the preferences window asks of the application controller: its root
// settings, its main window, the plug-in list and the steps that follow a
// restore or a re-initialise.  The application installs AppPrefsHost; tests
// put their own in place.  A window without a host edits its own model only.
#pragma once

#include "app/foundation/AppModel.h"
#include "app/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace pgw {

class PrefsHost {
public:
    virtual ~PrefsHost() = default;

    virtual std::shared_ptr<AppModel> appModel() const = 0;
    // The window the preferences are centred over; none without one.
    virtual QWidget* mainWindow() const = 0;

    // The plug-in list, in its order.
    virtual int32_t countOfPluginInfoList() const = 0;
    virtual std::optional<std::string> pluginIDAtIndex(int64_t row) const = 0;
    virtual bool hasPluginObjectAtIndex(int64_t row) const = 0;
    // The enabled flag of the ID's entry (false when the entry has no
    // flag); none for an ID without an entry.
    virtual std::optional<bool> pluginIsValid(const std::string& pluginID) const = 0;
    // A property of the loaded plug-in (the PluginValueType codes).
    virtual std::optional<Value> valueForPluginIDWithType(const std::string& pluginID,
                                                          int32_t type) const = 0;
    virtual void switchIsValidInPluginInfoList(const std::string& pluginID, bool isValid) = 0;
    virtual void checkAllOutputModelByPlugin() = 0;
    // Runs the plug-in's common settings over `parent`: its result, none when
    // the plug-in has no such dialog.
    virtual std::optional<int32_t> showCommonSettingOfPlugin(const std::string& pluginID,
                                                             QWidget* parent) = 0;
    virtual void setIsShowedPluginWin(bool showed) = 0;

    // Backup and restore of the plug-ins' own settings.
    virtual std::optional<Bytes> pluginsData() = 0;
    virtual void loadPluginsData(const std::optional<Bytes>& data) = 0;

    // After a restore: the navigation balloons go, the settings are applied anew.
    virtual void hidePgwNavigation() = 0;
    virtual void reloadSettingByPref() = 0;

    // Sets the re-initialise flag and asks the application to terminate.
    virtual void terminateByInitInPrefs() = 0;
};

} // namespace pgw
