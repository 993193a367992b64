// OpenInApp's window controller: moves the files an output has written into
// the folder its setting names, never over an existing file, and opens them
// all in the application its setting names; on failure it asks whether to
// try again, stop or change the setting.  Made per call over one setting.
#pragma once

#include "plugins/kit/PluginEntryPoints.h"
#include "plugins/principal/KdPluginWindowController.h"
#include "plugins/principal/PluginResources.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace pgw::plugin {

class KdOpenInAppSettingDialog;

inline constexpr const char* kAppPathKey = "AppUser.AppPath";
inline constexpr const char* kSaveTypeKey = "AppUser.OIAppSaveType";
inline constexpr const char* kSavePathKey = "AppUser.SavePath";
inline constexpr const char* kWrittenPathKey = "AppUser.WrittenPath";

// Destinations of "AppUser.OIAppSaveType".
enum OpenInAppSaveType : int64_t {
    kSavePictures = 0,
    kSaveDocuments = 1,
    kSaveDesktop = 2,
    kSaveOwnFolder = 3
};

class KdOpenInAppPluginWindowController final : public KdPluginWindowController {
public:
    KdOpenInAppPluginWindowController(std::shared_ptr<const PluginResources> bundle, SettingRef user);
    ~KdOpenInAppPluginWindowController() override;

    int32_t runModal(void* parentWindow, bool isCheckInstall) override;
    std::optional<std::string> summaryString() override;
    KdPGWPluginResult executeOperation(const std::vector<std::string>& files, bool fileDelete,
                                       void* parentWindow) override;
    bool isSupportLinkButton() override;
    std::optional<std::string> linkLable() override;
    KdPGWPluginResult clickedLink() override;

    // The folder a save type names; none for an unknown type.
    static std::optional<std::string> folderForSaveType(std::optional<int64_t> saveType,
                                                        const std::string& ownFolder);

    // The steps of an execution; each throws a PluginError.
    void checkAppPath() const;
    void fileSaveProcess(const std::vector<std::string>& pending);
    void sendFilesToApp(const std::vector<std::string>& destinations) const;

private:
    std::string stringValue(const char* key) const;
    KdOpenInAppSettingDialog& dialog();

    std::shared_ptr<const PluginResources> bundle_;
    SettingRef mCurrentUser;
    std::vector<std::pair<std::string, std::string>> mProcessedInfoList;
    std::optional<std::string> mExceptionInFileSave;
    std::unique_ptr<KdOpenInAppSettingDialog> dialog_;
};

// The class side: defaults, fixed answers and the makers.
class KdOpenInAppControllerClass final : public KdPluginControllerClassOf<KdOpenInAppPluginWindowController> {
public:
    using KdPluginControllerClassOf::KdPluginControllerClassOf;
    void setupData(Dict& setting) const override;
    std::vector<std::string> supportedFileTypeList() const override { return {"pdf", "tiff", "jpg", "png"}; }
    bool isShowFileNameSetting() const override { return true; }
    bool isShowFileTypeSetting() const override { return true; }
};

} // namespace pgw::plugin
