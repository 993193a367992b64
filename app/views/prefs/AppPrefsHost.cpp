/*
 * Passes the preferences window's requests on to the application controller, the plug-in host or
 * the callbacks in options_, and keeps no settings of its own. Any of these may be absent: queries
 * then answer null, zero, false or nullopt, and commands do nothing, except that ending the
 * application falls back to Qt's own quit. After a restore, reloadSettingByPref brings the plug-in
 * flags, the outputs and the panels up to date in that order.
 */
#include "app/views/prefs/AppPrefsHost.h"

#include "app/controller/job/AppMainCntlr.h"
#include "app/controller/plugins/PluginHost.h"

#include <QCoreApplication>

namespace pgw {

AppPrefsHost::AppPrefsHost(Options options) : options_(std::move(options)) {}

std::shared_ptr<AppModel> AppPrefsHost::appModel() const {
    return options_.cntlr ? options_.cntlr->appModel() : nullptr;
}

QWidget* AppPrefsHost::mainWindow() const {
    return options_.mainWindow ? options_.mainWindow() : nullptr;
}

int32_t AppPrefsHost::countOfPluginInfoList() const {
    return options_.plugins ? options_.plugins->countOfPluginInfoList() : 0;
}

std::optional<std::string> AppPrefsHost::pluginIDAtIndex(int64_t row) const {
    return options_.plugins ? options_.plugins->pluginIDAtIndex(row) : std::nullopt;
}

bool AppPrefsHost::hasPluginObjectAtIndex(int64_t row) const {
    return options_.plugins && options_.plugins->pluginObjectAtIndex(row) != nullptr;
}

std::optional<bool> AppPrefsHost::pluginIsValid(const std::string& pluginID) const {
    if (!options_.plugins) {
        return std::nullopt;
    }
    const std::optional<PluginInfo> info = options_.plugins->pluginSubInfoWithPluginID(pluginID);
    // Three answers are possible: nullopt for an ID the plug-in host has no info on, false for a
    // known plug-in whose flag is unset, and otherwise the flag itself.
    return info ? std::optional<bool>(info->isValid.value_or(false)) : std::nullopt;
}

std::optional<Value> AppPrefsHost::valueForPluginIDWithType(const std::string& pluginID, int32_t type) const {
    return options_.plugins ? options_.plugins->valueForPluginIDWithType(pluginID, type) : std::nullopt;
}

void AppPrefsHost::switchIsValidInPluginInfoList(const std::string& pluginID, bool isValid) {
    if (options_.plugins) {
        options_.plugins->switchIsValidInPluginInfoList(pluginID, isValid);
    }
}

void AppPrefsHost::checkAllOutputModelByPlugin() {
    if (options_.plugins) {
        options_.plugins->checkAllOutputModelByPlugin();
    }
}

// The plug-in interface of this system has no common-settings dialog, and
// its plug-ins never ask for the button.
std::optional<int32_t> AppPrefsHost::showCommonSettingOfPlugin(const std::string&, QWidget*) {
    return std::nullopt;
}

void AppPrefsHost::setIsShowedPluginWin(bool showed) {
    if (options_.cntlr) {
        options_.cntlr->setIsShowedPluginWin(showed);
    }
}

std::optional<Bytes> AppPrefsHost::pluginsData() {
    return options_.plugins ? options_.plugins->pluginsData() : std::nullopt;
}

void AppPrefsHost::loadPluginsData(const std::optional<Bytes>& data) {
    if (options_.plugins) {
        options_.plugins->loadPluginsData(data);
    }
}

void AppPrefsHost::hidePgwNavigation() {
    if (options_.hidePgwNavigation) {
        options_.hidePgwNavigation();
    }
}

void AppPrefsHost::reloadSettingByPref() {
    if (options_.plugins) {
        // The restored enabled flags reach the menus, then the outputs follow them.
        for (const std::string& id : options_.plugins->pluginIDList()) {
            const std::optional<PluginInfo> info = options_.plugins->pluginSubInfoWithPluginID(id);
            // The switch is called for each listed ID, even if its flag has not changed. An ID
            // without info, or with an unset flag, is switched off.
            options_.plugins->switchIsValidInPluginInfoList(id, info && info->isValid.value_or(false));
        }
        options_.plugins->checkAllOutputModelByPlugin();
    }
    if (options_.reloadPanels) {
        options_.reloadPanels();
    }
}

void AppPrefsHost::terminateByInitInPrefs() {
    if (options_.cntlr) {
        // The flag is set before the application is asked to end, because a terminate callback may
        // start the shutdown at once and the flag would then come too late.
        options_.cntlr->setIsTerminateByInitInPrefs(true);
    }
    if (options_.terminate) {
        options_.terminate();
    } else {
        QCoreApplication::quit();
    }
}

} // namespace pgw
