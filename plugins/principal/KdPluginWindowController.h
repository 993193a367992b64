// The window controller each output plug-in brings: the dialogs and the
// operation on the files, over one setting dictionary.  The principal class
// makes one per call that needs it and drops it before returning; the
// dictionary is shared, so what the controller writes is stored at once.
#pragma once

#include "app/controller/plugins/KdPGWPlugin.h"
#include "app/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pgw::plugin {

using SettingRef = std::shared_ptr<Dict>;

inline constexpr const char* kSettingIDKey = "AppUser.ID";

class KdPluginWindowController {
public:
    virtual ~KdPluginWindowController() = default;

    // The setting dialog over `parentWindow` (a QWidget*); the modal result.
    virtual int32_t runModal(void* parentWindow, bool isCheckInstall) = 0;
    // The common setting dialog; non-zero when the user confirmed it.
    virtual int32_t runModalPrefs(void* /*parentWindow*/) { return 0; }
    // None: no summary.
    virtual std::optional<std::string> summaryString() = 0;
    // 0 or a result code; may also throw PluginError.
    virtual KdPGWPluginResult executeOperation(const std::vector<std::string>& files, bool fileDelete,
                                               void* parentWindow) = 0;
    virtual bool isSupportLinkButton() { return false; }
    virtual std::optional<std::string> linkLable() { return std::nullopt; }
    virtual KdPGWPluginResult clickedLink() { return kResultLast; }

    void setRenameWindowState(bool state) { mRenameWindowState = state; }
    bool getRenameWindowState() const { return mRenameWindowState; }

protected:
    bool mRenameWindowState = true;
};

// The class side of a plug-in's window controller: the plug-in's fixed
// answers and the makers of controllers.
class KdPluginWindowControllerClass {
public:
    virtual ~KdPluginWindowControllerClass() = default;

    // Fills the plug-in's default "AppUser." values into a new setting.
    virtual void setupData(Dict& setting) const = 0;
    virtual std::optional<std::string> iconPath() const = 0;
    virtual std::vector<std::string> supportedFileTypeList() const = 0;
    virtual bool isShowSettingSummary() const { return true; }
    virtual bool isShowFileNameSetting() const = 0;
    virtual bool isShowFileTypeSetting() const = 0;
    virtual bool isShowCommonSettingButton() const { return false; }
    virtual bool isRenameWindow() const { return false; }

    // A controller over `setting`; null when its windows cannot be made.
    virtual std::unique_ptr<KdPluginWindowController> makeController(SettingRef setting) const = 0;
    // A controller without a setting, for the common setting dialog.
    virtual std::unique_ptr<KdPluginWindowController> makePrefsController() const { return nullptr; }
};

} // namespace pgw::plugin
