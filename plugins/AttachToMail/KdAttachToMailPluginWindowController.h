// AttachToMail's window controller: adds up the files' sizes on a worker
// thread behind a modal progress window, asks before going on when the total
// is over the user's limit, and hands the files to the desktop's mail
// program as attachments of a new message.  Made per call over one setting.
#pragma once

#include "plugins/kit/PluginEntryPoints.h"
#include "plugins/principal/KdPluginWindowController.h"
#include "plugins/principal/PluginResources.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pgw::plugin {

class KdAttachToMailProgressWindow;
class KdAttachToMailSettingDialog;

inline constexpr const char* kShowMsgExceedsLimitKey = "AppUser.ShowMsgExceedsLimit";
inline constexpr const char* kLimitOfAttachmentKey = "AppUser.LimitOfAttachment";
inline constexpr int64_t kDefaultLimitMB = 5;
inline constexpr int64_t kMinLimitMB = 1;
inline constexpr int64_t kMaxLimitMB = 99;
inline constexpr uint64_t kBytesPerMB = 1048576;

class KdAttachToMailPluginWindowController final : public KdPluginWindowController {
public:
    KdAttachToMailPluginWindowController(std::shared_ptr<const PluginResources> bundle, SettingRef user);
    ~KdAttachToMailPluginWindowController() override;

    int32_t runModal(void* parentWindow, bool isCheckInstall) override;
    std::optional<std::string> summaryString() override;
    KdPGWPluginResult executeOperation(const std::vector<std::string>& files, bool fileDelete,
                                       void* parentWindow) override;

    // The limit a typed or stepped value stands for: 1 to 99.
    static int64_t limitInRange(int64_t value);
    // Whether `totalBytes` is over a limit of `limitMB` megabytes.
    static bool exceedsLimit(uint64_t totalBytes, int64_t limitMB);
    // The folder the attachments wait in until the mail program has read
    // them: a new one under the user's cache, none when it cannot be made.
    // Folders of earlier executions older than a week are removed.
    static std::optional<std::string> makeAttachmentFolder();

    // The pauses of the progress window (0.5 s and 1.0 s); tests shorten them.
    static void setPacingForTesting(double factor);

    // The worker's progress, for the progress window.
    uint64_t totalFileSize() const { return mTotalFileSize.load(); }
    KdAttachToMailProgressWindow* progressWindow() const { return progress_.get(); }

private:
    void fileSaveProcess(std::vector<std::string> files);
    void checkAppPath() const;
    void sendFilesToApp(const std::vector<std::string>& files) const;
    bool warningOn() const;
    int64_t limitMB() const;

    std::shared_ptr<const PluginResources> bundle_;
    SettingRef mCurrentUser;
    std::optional<std::string> mExceptionInFileSave; // written by the worker before it ends the run
    std::atomic<bool> mIsAbort{false};
    std::atomic<int> mReturnAlert_SizeExceedLimit{0};
    std::atomic<uint64_t> mTotalFileSize{0};
    std::unique_ptr<KdAttachToMailSettingDialog> dialog_;
    std::unique_ptr<KdAttachToMailProgressWindow> progress_;
};

class KdAttachToMailControllerClass final
    : public KdPluginControllerClassOf<KdAttachToMailPluginWindowController> {
public:
    using KdPluginControllerClassOf::KdPluginControllerClassOf;
    void setupData(Dict& setting) const override;
    std::vector<std::string> supportedFileTypeList() const override { return {"pdf", "tiff", "jpg", "png"}; }
    bool isShowFileNameSetting() const override { return true; }
    bool isShowFileTypeSetting() const override { return true; }
};

} // namespace pgw::plugin
