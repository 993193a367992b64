/*
 * Decides whether the settings of a panel may be accepted, and shows an error panel when they may
 * not. checkSettingValue is the entry point: it picks the checks that suit the sender, then runs
 * them in order over plug-in, file name, file format and save folder, stopping at the first that
 * fails. The checks read the model, but prefer the popover's controls where those may hold a value
 * the model has not received yet. A refused choice in the format, colour, driver or save-folder
 * controls is put back from the model. The job flow and the popover window reach the same entry
 * point through the functions handed out at the end.
 */
#include "app/views/settings/SettingValidation.h"

#include "KdPopoverWindow.h"
#include "app/controller/job/FileNameSettingCntlr.h"
#include "app/controller/plugins/PluginHost.h"
#include "app/foundation/ErrorKey.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/PgwUtilsMethod.h"
#include "app/views/settings/SettingPopUpButtons.h"
#include "app/views/settings/SettingVocabulary.h"
#include "foundation/RunLoop.h"
#include "ui/ViewTag.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace pgw {

namespace {

// Lets the plug-in check treat a single output and a job alike. Any other panel, such as an input
// or null, gives an empty list, so that check passes.
std::vector<std::shared_ptr<OutputModel>> outputsOf(const std::shared_ptr<PanelModel>& panel) {
    if (auto output = std::dynamic_pointer_cast<OutputModel>(panel))
        return {output};
    if (auto job = std::dynamic_pointer_cast<JobModel>(panel))
        return job->jobOutputModel_List.get();
    return {};
}

// Always answers false, so a check can show its error and fail in one return statement.
bool refuse(const char* key) {
    KD_Message::showErrorPanel(ErrorKey(key));
    return false;
}

// Turns an absent name into an empty string, so a name stored from here always has a value; the
// file name check relies on that when it dereferences freeFileName right after setting it.
std::string trimmed(const OptString& name) {
    return PgwUtilsMethod::deleteSpaceHeadAndTail(name.value_or("")).value_or("");
}

} // namespace

// Null gives the sender that matches no control, and the popover window is recognised before any
// tag is read. Anything else is known by its view tag alone.
CheckSender CheckSender::of(const QObject* sender) {
    if (!sender)
        return none();
    if (qobject_cast<const KdPopoverWindow*>(sender))
        return popover();
    return {qx::ui::tag(sender), false};
}

SettingValidation::SettingValidation(std::shared_ptr<SettingsHost> host) : host_(std::move(host)) {}

// The delayed control reset captures a bare this, so a pending one must be cancelled before the
// object goes.
SettingValidation::~SettingValidation() {
    qx::foundation::RunLoop::main().cancelPerforms(this);
}

// Looks the control up again on each call, so no pointer into the popover's content is kept.
// Callers cast the result and must cope with null.
QWidget* SettingValidation::control(int32_t tag) const {
    return qx::ui::itemInViewFromTag(host_->settingPopoverContent(), tag);
}

// No value comes back when the tag finds nothing or finds another kind of control. Compared with a
// format or colour constant, that counts as not equal.
std::optional<int32_t> SettingValidation::popUpTag(int32_t tag) const {
    auto* popUp = dynamic_cast<KdSettingPopUpButton*>(control(tag));
    return popUp ? popUp->selectedTag() : std::nullopt;
}

// Answers true when the settings may stand. The checks are chained with short-circuits, so one
// call shows at most one error panel, and a later check runs only after the earlier ones have
// passed.
bool SettingValidation::checkSettingValue(const CheckSender& sender, std::shared_ptr<PanelModel> panel) {
    // A non-zero result skips all checks and accepts the settings as they are.
    if (host_->settingPanelResult() != 0)
        return true;
    bool outputChecks = true;
    bool formatCheck = true;
    // On a tab change the job's jobTabType decides what is checked: 1 to 3 runs everything, 0 runs
    // only the format check, and any other value runs nothing and passes.
    if (sender.tag == kTagJobTabControl) {
        if (auto job = std::dynamic_pointer_cast<JobModel>(panel)) {
            if (job->jobTabType == 0) {
                outputChecks = false;
            } else if (job->jobTabType < 1 || job->jobTabType > 3) {
                outputChecks = false;
                formatCheck = false;
            }
        }
    }
    // The popover check is installed with a null panel, so the panel being edited is fetched here,
    // at the time of the check.
    if (sender.isPopover && !panel)
        panel = host_->tmpPanelModel_Setting();
    try {
        bool ok = true;
        if (outputChecks)
            ok = checkSendToPlugin(sender, panel) && checkFileNameTextField(sender, panel);
        if (ok && formatCheck)
            ok = checkFileFormat(sender, panel) &&
                 (sender.tag != kTagScanScreenOutput || checkFileFormatForScan(sender, panel));
        if (ok && outputChecks)
            ok = checkSavePath(sender, panel);
        return ok;
    } catch (const ErrorKey& e) {
        // Catches an ErrorKey thrown out of the other checks. The file name check shows its own
        // and returns false, so that one does not appear twice.
        KD_Message::showErrorPanel(e);
        return false;
    }
}

bool SettingValidation::checkSendToPlugin(const CheckSender&, const std::shared_ptr<PanelModel>& panel) {
    for (const auto& output : outputsOf(panel)) {
        const std::string id = output->pluginID.get().value_or("");
        if (id.empty())
            continue;
        // Only an explicit false refuses the output; a plug-in that gives no value for this key
        // passes.
        const auto executable = host_->valueForPluginIDWithType(id, kPluginValueIsExecutable);
        if (executable && asBool(*executable) == false)
            return refuse("Err_UnableExecute");
    }
    return true;
}

// Besides checking, this writes the trimmed name into the model and the open popover's field. The
// write comes before the check, so the trimmed name stays even when the name is then refused.
// checkFileNameSetting reports a bad name by throwing ErrorKey.
bool SettingValidation::checkFileNameTextField(const CheckSender&, const std::shared_ptr<PanelModel>& panel) {
    // The popover's field holds what the user typed for the panel it shows.
    auto* field = isPopoverOpen() ? dynamic_cast<QLineEdit*>(control(kTagFreeNameField)) : nullptr;
    try {
        if (auto output = std::dynamic_pointer_cast<OutputModel>(panel)) {
            const std::string text =
                field ? field->text().toStdString() : output->freeFileName.get().value_or("");
            output->freeFileName.set(trimmed(text));
            if (field)
                field->setText(QString::fromStdString(*output->freeFileName.get()));
            FileNameSettingCntlr::checkFileNameSetting(*output);
        } else if (auto job = std::dynamic_pointer_cast<JobModel>(panel)) {
            int32_t position = 0;
            for (const auto& out : job->jobOutputModel_List.get()) {
                // Counted before any output is skipped, so that position keeps matching
                // jobTabType, which numbers the outputs from 1.
                ++position;
                const std::string id = out->pluginID.get().value_or("");
                // A loaded plug-in has its name checked only if it says it shows the file name
                // setting. An output without a plug-in, or whose plug-in is not loaded, is checked
                // like a plain one.
                if (!id.empty() && host_->isPluginLoaded(id)) {
                    const auto offers = host_->valueForPluginIDWithType(id, kPluginValueShowFileNameSetting);
                    if (!offers || asBool(*offers) != true)
                        continue;
                }
                // For a job the name comes from the model, not from the field; the field is only
                // refreshed when it belongs to the output of the selected tab.
                out->freeFileName.set(trimmed(out->freeFileName.get()));
                if (field && position == job->jobTabType)
                    field->setText(QString::fromStdString(*out->freeFileName.get()));
                FileNameSettingCntlr::checkFileNameSetting(*out);
            }
        }
    } catch (const ErrorKey& e) {
        KD_Message::showErrorPanel(e);
        return false;
    }
    return true;
}

// Refuses JPEG output together with input settings that can give black and white pages. It needs a
// job with a first input and at least one output to look at; anything else passes.
bool SettingValidation::checkFileFormat(const CheckSender& sender, const std::shared_ptr<PanelModel>& panel) {
    auto job = std::dynamic_pointer_cast<JobModel>(panel);
    if (!job)
        return true;
    const auto inputs = job->jobInputModel_List.get();
    if (inputs.empty() || !inputs.front())
        return true;
    const InputModel& input = *inputs.front();
    std::vector<std::shared_ptr<OutputModel>> looked;
    const auto outputs = job->jobOutputModel_List.get();
    // With tab 2 selected only the second output is looked at; with a tab outside 1 to 3 a single
    // JPEG output among them all is enough.
    if (job->jobTabType >= 1 && job->jobTabType <= 3) {
        if (size_t(job->jobTabType) <= outputs.size())
            looked.push_back(outputs[size_t(job->jobTabType) - 1]);
    } else {
        looked = outputs;
    }
    if (looked.empty())
        return true;

    bool jpeg = false;
    // The control that sent the action is read directly, because its new value is not in the model
    // yet. The other two values of the rule still come from the model.
    if (sender.tag == kTagFileFormatPopUp) {
        jpeg = popUpTag(kTagFileFormatPopUp) == vocab::kFileFormatJPEG;
    } else {
        for (const auto& out : looked)
            jpeg = jpeg || (out && out->fileFormatType == vocab::kFileFormatJPEG);
    }
    bool driver = input.isUseDriverSetting;
    if (sender.tag == kTagUseDriverSettingBox) {
        auto* box = dynamic_cast<QAbstractButton*>(control(kTagUseDriverSettingBox));
        driver = box && box->isChecked();
    }
    bool bw = input.scnStColorType == vocab::kColorModeBW;
    if (sender.tag == kTagColorModePopUp)
        bw = popUpTag(kTagColorModePopUp) == vocab::kColorModeBW;

    if (!jpeg)
        return true;
    // With driver settings on, only the driver's values count. For example, detection 1 with mode
    // 2 is refused whatever the pixel type, while detection 1 with mode 1 is refused only if the
    // pixel type is 0. With them off, the colour mode alone decides.
    const bool autoBW =
        driver ? (input.ccap_KDI_DETECTPAGETYPE == 1 &&
                  (input.ccap_KDI_DETECTPAGETYPE_MODE == 0 || input.ccap_KDI_DETECTPAGETYPE_MODE == 2)) ||
                     input.icap_PIXELTYPE == 0
               : bw;
    if (!autoBW)
        return true;
    refuse("Err_NotCreateJpegFromAutoBW");
    if (sender.tag == kTagColorModePopUp || sender.tag == kTagUseDriverSettingBox ||
        sender.tag == kTagFileFormatPopUp) {
        // The control's new value has not reached the model: it goes back
        // once this action has returned.
        const int32_t tag = *sender.tag;
        auto& loop = qx::foundation::RunLoop::main();
        // Drops a reset that is still waiting, so only the latest one runs. The lambda holds the
        // job by shared pointer, which keeps it alive until then.
        loop.cancelPerforms(this);
        loop.performAfterDelay(this, 0.0,
                               [this, tag, job] { controllChangeFromCheckFileFormatPfrm(tag, job); });
    }
    return false;
}

// Puts the refused control back to the model's value. The output is chosen by jobTabType at the
// time this runs, and a control that is no longer found is left alone.
void SettingValidation::controllChangeFromCheckFileFormatPfrm(int32_t senderTag,
                                                              const std::shared_ptr<JobModel>& job) {
    if (!job)
        return;
    const auto inputs = job->jobInputModel_List.get();
    const auto outputs = job->jobOutputModel_List.get();
    std::shared_ptr<InputModel> input = inputs.empty() ? nullptr : inputs.front();
    std::shared_ptr<OutputModel> output;
    if (job->jobTabType >= 1 && size_t(job->jobTabType) <= outputs.size())
        output = outputs[size_t(job->jobTabType) - 1];
    switch (senderTag) {
    case kTagFileFormatPopUp:
        if (auto* popUp = dynamic_cast<FileFormatPopUpButton*>(control(senderTag)); popUp && output) {
            // The menu is set up for the output's plug-in first, so the selection is made in the
            // menu that belongs to it.
            popUp->changeMenuByPluginID(output->pluginID.get());
            popUp->selectItemWithTag(output->fileFormatType);
        }
        break;
    case kTagUseDriverSettingBox:
        if (auto* box = dynamic_cast<QAbstractButton*>(control(senderTag)); box && input)
            box->setChecked(input->isUseDriverSetting);
        break;
    case kTagColorModePopUp:
        if (auto* popUp = dynamic_cast<KdSettingPopUpButton*>(control(senderTag)); popUp && input)
            popUp->selectItemWithTag(input->scnStColorType);
        break;
    default:
        break;
    }
}

// Applies the JPEG rule to pages already scanned, whatever the input settings say. All outputs of
// the job count here, not just the selected tab's: one JPEG output and one page of 1 bit per
// pixel, or one converted to black and white, are enough to refuse.
bool SettingValidation::checkFileFormatForScan(const CheckSender&, const std::shared_ptr<PanelModel>& panel) {
    auto job = std::dynamic_pointer_cast<JobModel>(panel);
    if (!job)
        return true;
    bool jpeg = false;
    for (const auto& out : job->jobOutputModel_List.get())
        jpeg = jpeg || (out && out->fileFormatType == vocab::kFileFormatJPEG);
    if (!jpeg)
        return true;
    for (const auto& page : host_->scannedPages()) {
        if (page && (page->imgInfo_bpp == 1 || page->isConvertedBW))
            return refuse("Err_NotCreateJpegFromAutoBW");
    }
    return true;
}

// First collects the outputs to check with the save type each would use, then tests their folders.
// While the popover is open, the pop-up's selection takes precedence over the model's saveType.
bool SettingValidation::checkSavePath(const CheckSender&, const std::shared_ptr<PanelModel>& panel) {
    auto* popUp = isPopoverOpen() ? dynamic_cast<KdSettingPopUpButton*>(control(kTagFileSavePopUp)) : nullptr;
    struct Checked {
        std::shared_ptr<OutputModel> output;
        int32_t saveType;
    };
    std::vector<Checked> checked;
    // The output whose stored saveType the pop-up returns to on failure; it stays null when there
    // is no pop-up.
    std::shared_ptr<OutputModel> remembered;
    if (auto output = std::dynamic_pointer_cast<OutputModel>(panel)) {
        const auto selected = popUp ? popUp->selectedTag() : std::nullopt;
        checked.push_back({output, selected.value_or(output->saveType)});
        remembered = popUp ? output : nullptr;
    } else if (auto job = std::dynamic_pointer_cast<JobModel>(panel)) {
        int32_t position = 0;
        for (const auto& out : job->jobOutputModel_List.get()) {
            ++position;
            // Within a job, outputs that go to a plug-in are left out of the folder check.
            if (!out || !out->pluginID.get().value_or("").empty())
                continue;
            if (isPopoverOpen()) {
                // With the popover open only the selected tab's output is checked, since the
                // pop-up speaks for that one; with it closed, each remaining output is checked
                // with its stored type.
                if (position != job->jobTabType)
                    continue;
                const auto selected = popUp ? popUp->selectedTag() : std::nullopt;
                checked.push_back({out, selected.value_or(out->saveType)});
                remembered = popUp ? out : nullptr;
            } else {
                checked.push_back({out, out->saveType});
            }
        }
    }
    for (const auto& [output, saveType] : checked) {
        std::optional<std::string> folder;
        switch (saveType) {
        case 0:
            folder = KD_Func::defaultPictureFolder();
            break;
        case 1:
            folder = KD_Func::defaultDocumentFolder();
            break;
        case 2:
            folder = KD_Func::defaultDesktopPath();
            break;
        case vocab::kSaveTypeOwnFolder:
            folder = output->fileSavePath();
            break;
        default:
            continue; // the folder-choosing command: checked once a folder is stored
        }
        // The tests go from no path, to not a directory, to no read and write access, so the error
        // names the first thing that is wrong.
        const char* error = nullptr;
        if (!folder || folder->empty())
            error = "Err_NonSaveFilePath";
        else if (!KD_Func::isDirectory(*folder))
            error = "Err_NotFindSaveFPath";
        else if (!KD_Func::isReadableWritableDirectory(*folder))
            error = "Err_RightOfAccessFile";
        if (error) {
            refuse(error);
            if (remembered && popUp)
                popUp->selectItemWithTag(remembered->saveType);
            return false;
        }
    }
    return true;
}

// The returned function holds a bare this, so it must not be called once this object is gone.
std::function<bool(int32_t, const std::shared_ptr<JobModel>&)> SettingValidation::jobFlowCheck() {
    return [this](int32_t senderTag, const std::shared_ptr<JobModel>& job) {
        return checkSettingValue(CheckSender::control(senderTag), job);
    };
}

void SettingValidation::installPopoverCheck() {
    KdPopoverWindow::setSettingCheck(
        [this](KdPopoverWindow*) { return checkSettingValue(CheckSender::popover(), nullptr); });
}

} // namespace pgw
