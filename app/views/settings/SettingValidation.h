// The one gate before a panel's settings are kept, a scan starts or the
// outputs of an edited job run: the plug-in can run, the file name can be
// made, the file format suits the colour settings and the pages, and the
// folder exists and can be written.  Every refusal is shown as an error
// panel before the check answers false; a control the user just changed is
// put back from the model on the next turn of the run loop.  Main thread only.
#pragma once

#include "app/foundation/JobModel.h"
#include "app/foundation/PanelModel.h"
#include "app/views/settings/SettingsHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace pgw {

// Tags of the controls the checks read or put back.
inline constexpr int32_t kTagColorModePopUp = 2102;
inline constexpr int32_t kTagUseDriverSettingBox = 2114;
inline constexpr int32_t kTagFreeNameField = 2206;
inline constexpr int32_t kTagFileFormatPopUp = 2210;
inline constexpr int32_t kTagFileSavePopUp = 2213;
inline constexpr int32_t kTagJobTabControl = 2500;
inline constexpr int32_t kTagScanScreenOutput = 4042;

// Who asks: a control's tag, or the setting popover.
struct CheckSender {
    std::optional<int32_t> tag;
    bool isPopover = false;

    static CheckSender none() { return {}; }
    static CheckSender control(int32_t tag) { return {tag, false}; }
    static CheckSender popover() { return {std::nullopt, true}; }
    // The tag of a Qt sender (none for an untagged one); a KdPopoverWindow counts as the popover.
    static CheckSender of(const QObject* sender);
};

class SettingValidation {
public:
    explicit SettingValidation(std::shared_ptr<SettingsHost> host);
    ~SettingValidation();
    SettingValidation(const SettingValidation&) = delete;
    SettingValidation& operator=(const SettingValidation&) = delete;

    bool checkSettingValue(const CheckSender& sender, std::shared_ptr<PanelModel> panel);

    bool checkSendToPlugin(const CheckSender& sender, const std::shared_ptr<PanelModel>& panel);
    bool checkFileNameTextField(const CheckSender& sender, const std::shared_ptr<PanelModel>& panel);
    bool checkFileFormat(const CheckSender& sender, const std::shared_ptr<PanelModel>& panel);
    bool checkFileFormatForScan(const CheckSender& sender, const std::shared_ptr<PanelModel>& panel);
    bool checkSavePath(const CheckSender& sender, const std::shared_ptr<PanelModel>& panel);
    // Puts the control of `senderTag` back to the job's value.
    void controllChangeFromCheckFileFormatPfrm(int32_t senderTag, const std::shared_ptr<JobModel>& job);

    // The job flow's check: sender tag and the job about to run.
    std::function<bool(int32_t, const std::shared_ptr<JobModel>&)> jobFlowCheck();
    // Makes this the popover's closing check; it must outlive the check, or
    // the check must be reset first (KdPopoverWindow::setSettingCheck(nullptr)).
    void installPopoverCheck();

private:
    bool isPopoverOpen() const { return host_->tmpPanelModel_Setting() != nullptr; }
    QWidget* control(int32_t tag) const;
    std::optional<int32_t> popUpTag(int32_t tag) const;

    std::shared_ptr<SettingsHost> host_;
};

} // namespace pgw
