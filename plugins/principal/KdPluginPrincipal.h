// The principal class the output plug-ins share: it keeps one setting
// dictionary per setting ID, stores them in "Plugins" under the plug-in's key
// on disconnect and reads them on connect, answers the protocol's operations
// with their result codes and hands every dialog and every operation on files
// to the plug-in's window controller.
#pragma once

#include "app/controller/plugins/KdPGWPlugin.h"
#include "plugins/principal/KdPluginWindowController.h"
#include "plugins/principal/PluginResources.h"

#include <memory>
#include <string>
#include <vector>

namespace pgw::plugin {

class KdPluginPrincipal : public KdPGWPlugin {
public:
    struct Identity {
        std::string pluginKey; // "OpenInApp", "AttachToMail", "PrintOut"
        std::string bundlePath;
        PluginServices* services = nullptr;
        std::shared_ptr<const KdPluginWindowControllerClass> controllerClass;
    };
    explicit KdPluginPrincipal(Identity identity);

    // The settings in memory, in order of creation.
    const std::vector<SettingRef>& userList() const { return mUserList; }
    const PluginResources& resources() const { return resources_; }

    std::optional<std::string> getName() override;
    std::optional<std::string> getTitle() override;
    std::optional<std::string> getDescription() override;
    std::optional<std::string> getVersion() override;
    std::optional<std::string> getIcon() override;
    bool getShowSettingButton() override { return true; }
    bool getShowCommonSettingButton() override;
    bool getIsExecutable() override { return true; }
    bool getShowSettingSummary() override;
    bool getShowFileNameSetting() override;
    bool getShowFileTypeSetting() override;

    KdPGWPluginResult connect() override;
    KdPGWPluginResult disconnect() override;
    bool acceptsStoredSettings(const Value& entry) override;

    KdPGWPluginResult createID(std::optional<std::string>* newID) override;
    KdPGWPluginResult deleteID(const std::string& id) override;
    KdPGWPluginResult copyID(const std::string& id, std::optional<std::string>* newID) override;
    KdPGWPluginResult showSettingWithID(const std::string& id, void* parentWindow) override;
    KdPGWPluginResult showCommonSettingWithParentWindow(void* parentWindow) override;
    KdPGWPluginResult isSupportedFileType(const std::string& fileType, bool* enabled) override;
    KdPGWPluginResult executeOperationWithID(const ExecuteArgs& args) override;

    KdPGWPluginResult showSettingSummaryWithID(const std::string& id, std::string* summary) override;
    KdPGWPluginResult importSettingFromFolder(const std::string&) override { return kResultNotOffered; }
    KdPGWPluginResult exportSettingToFolder(const std::string&) override { return kResultNotOffered; }
    KdPGWPluginResult isSupportLinkButton(const std::string& id, bool* enabled) override;
    KdPGWPluginResult copyLinkLable(const std::string& id, std::optional<std::string>* label) override;
    KdPGWPluginResult clickedLinkLabel(const std::string& id) override;

private:
    // The setting of that ID; throws "NotFoundIDException".
    SettingRef findUser(const std::string& id) const;
    static std::string newUUID();

    Identity identity_;
    PluginResources resources_;
    std::vector<SettingRef> mUserList;
    bool mShowRenameWindow = true;
};

} // namespace pgw::plugin
