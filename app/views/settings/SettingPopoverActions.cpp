// What each control of the panel setting popover does: one action for all
// of them, dispatched on the sender's tag, storing into the panel at once;
// and the dialogs that hang off the popover (a plug-in's own settings, the
// sheets, the folder and icon choosers, the data source's own settings).
#include "app/views/settings/PanelSettingPopover.h"

#include "KdPopoverWindow.h"
#include "KdSegmentedControl.h"
#include "PanelIBCell.h"
#include "app/controller/plugins/PluginHost.h"
#include "app/foundation/KD_Func.h"
#include "app/foundation/KD_Message.h"
#include "app/foundation/Localization.h"
#include "app/views/settings/SettingPopUpButtons.h"
#include "app/views/settings/SettingValidation.h"
#include "app/views/settings/SettingVocabulary.h"
#include "foundation/RunLoop.h"
#include "ui/ViewLayout.h"
#include "ui/ViewTag.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>

#include <algorithm>

namespace pgw {

namespace {

namespace ui = qx::ui;
using namespace popover;

// Absent and empty mean the same for IDs and paths here: nothing is set.
bool nonEmpty(const OptString& s) {
    return s && !s->empty();
}

// A missing widget, or one that is no button, counts as off.
bool isOn(QWidget* w) {
    auto* b = qobject_cast<QAbstractButton*>(w);
    return b && b->isChecked();
}

// No value means that nothing is selected or the widget is no setting pop-up. Callers then fall
// back on the stored value, so a cleared pop-up does not overwrite a setting.
std::optional<int32_t> selectedTag(QWidget* w) {
    auto* popUp = dynamic_cast<KdSettingPopUpButton*>(w);
    return popUp ? popUp->selectedTag() : std::nullopt;
}

// A plug-in is foreign code: what it throws is a failure of the call.
template <class F> plugin::KdPGWPluginResult pluginCall(F&& call, plugin::KdPGWPluginResult failure) {
    try {
        return call();
    } catch (...) {
        return failure;
    }
}

// The popover may not close itself while a dialog of its own runs; it may
// again afterwards, also when the dialog throws.
class ClosingHeld {
public:
    // The window must not be null and must outlive the holder. Releasing sets the flag to true and
    // does not restore an earlier value, so holds must not be nested: the inner one would release
    // the outer one too.
    explicit ClosingHeld(KdPopoverWindow* w) : w_(w) { w_->setIsValidClose(false); }
    ~ClosingHeld() { w_->setIsValidClose(true); }
    ClosingHeld(const ClosingHeld&) = delete;
    ClosingHeld& operator=(const ClosingHeld&) = delete;

private:
    KdPopoverWindow* w_;
};

// For messages that take no arguments; showPluginError formats its own text because it carries a
// number.
void showError(const char* key) {
    PanelArgs args;
    args.title = std::string("Error");
    args.message = std::string(key);
    args.button1 = std::string("OK");
    args.style = KD_Message::kStyleCritical;
    args.useKdAlert = true;
    KD_Message::performShowPanel(args);
}

} // namespace

void PanelSettingPopover::showPluginError(int32_t result) {
    PanelArgs args;
    args.title = std::string("Error");
    // The result is shown as an unsigned 32-bit number, so a code of -1 reads 4294967295 and
    // carries no minus sign.
    args.localizedMessage =
        Localization::main()->localizedFormat("Err_NotPossibleContinue", int64_t(uint32_t(result)));
    args.button1 = std::string("OK");
    args.style = KD_Message::kStyleCritical;
    args.useKdAlert = false;
    KD_Message::showPanel(args);
}

// Runs for every control. It ends field editing, finds the models the panel stands for at this
// moment, and stores the sender's value in them. Controls whose value changes what other controls
// show ask for a refill at the end. Calls during the close step, or with no panel open, stop
// before anything is stored.
void PanelSettingPopover::actionFromSettingWindow(QWidget* sender) {
    s_.host->hideFieldEditor();
    if (sIsClosingSettingWindow || !panel_)
        return;
    // A null or untagged sender gets tag 0, which no case handles, so nothing is stored.
    const int32_t tag = sender ? ui::tag(sender).value_or(0) : 0;
    const Models m = modelsOf(panel_);
    const CheckSender check = CheckSender::control(tag);
    // Runs a validation rule for this control before its value is stored; without a validator the
    // rule passes.
    auto passes = [&](auto rule) { return !s_.validation || (s_.validation->*rule)(check, panel_); };
    bool refresh = false;

    switch (tag) {
    case kClose:
        window_->resignKeyWindow();
        return;
    case kDelete: {
        bool confirmed = false;
        {
            // The question takes the key; the popover waits for its answer.
            ClosingHeld held(window_);
            confirmed = s_.host->confirmDelete();
        }
        // The hold has ended with the block above, so the window may close again. The result is
        // set before the close action, so it is in place when the closing starts.
        if (confirmed) {
            mSettingPanelResult = 1;
            actionFromSettingWindow(item(kClose));
        }
        return;
    }
    case kColorMode:
        if (m.input && passes(&SettingValidation::checkFileFormat))
            m.input->scnStColorType = selectedTag(sender).value_or(m.input->scnStColorType);
        break;
    case kPaperSize:
        if (m.input)
            m.input->scnStPaperSizeType = selectedTag(sender).value_or(m.input->scnStPaperSizeType);
        break;
    case kResolution:
        if (m.input)
            m.input->scnStResolutionType = selectedTag(sender).value_or(m.input->scnStResolutionType);
        break;
    case kScanSide:
        if (m.input)
            m.input->scnStReaderSideType = selectedTag(sender).value_or(m.input->scnStReaderSideType);
        break;
    case kSkew:
        if (m.input)
            m.input->scnStSkewType = selectedTag(sender).value_or(m.input->scnStSkewType);
        break;
    case kCharDirection:
        if (m.input)
            m.input->isRecCharDir = isOn(sender);
        break;
    case kUseDriver:
        if (m.input && passes(&SettingValidation::checkFileFormat))
            m.input->isUseDriverSetting = isOn(sender);
        // Also refilled when the rule refused, so the checkbox goes back to what the model holds.
        refresh = true;
        break;
    case kDriverDialog:
        // Leaves without a retry when the host reports its window open; a busy data source is
        // handled in openDriverDialog instead.
        s_.host->closePrefsPanel();
        if (s_.host->isOpenQXWin())
            return;
        openDriverDialog(sender, m);
        break;
    case kOutputType:
        if (m.output)
            switchOutputType(m);
        refresh = true;
        break;
    case kPluginSettings:
        if (m.output)
            showPluginSettings(m);
        refresh = true;
        break;
    case kFreeName:
        if (m.output)
            if (auto* field = qobject_cast<QLineEdit*>(sender))
                m.output->freeFileName.set(field->text().toStdString());
        break;
    case kUseFileNameRule:
        if (m.output)
            m.output->isUseFNSetting = isOn(sender);
        refresh = true;
        break;
    case kFileNameDetails:
        // Stores a file name still being typed before the sheet starts to work on the same output.
        endEditingFileNameText(sender);
        // The sheet is the popover's modal child: the popover stays while it is up.
        if (m.output)
            s_.host->runFileNameSheet(window_, m.output);
        break;
    case kFileFormat:
        if (m.output && passes(&SettingValidation::checkFileFormat))
            m.output->fileFormatType = selectedTag(sender).value_or(m.output->fileFormatType);
        // As with the driver checkbox, a refused format is put back on screen by the refill.
        refresh = true;
        break;
    case kFormatDetails:
        if (m.output)
            s_.host->runFileOptionSheet(window_, m.output);
        break;
    case kSaveFolder:
        if (m.output && passes(&SettingValidation::checkSavePath))
            chooseSaveFolder(sender, m);
        break;
    case kTitle:
        if (m.whole)
            if (auto* field = qobject_cast<QLineEdit*>(sender))
                m.whole->title.set(field->text().toStdString());
        break;
    case kOwnIcon:
        if (m.current) {
            // The icon belongs to the whole model of the current panel, which may be absent; then
            // the checkbox changes nothing.
            if (auto whole = m.current->wholeModel()) {
                whole->useAlternateIcon = isOn(sender);
                item(kChooseIcon)->setEnabled(whole->useAlternateIcon);
                fillWhole(m);
            }
        }
        break;
    case kChooseIcon:
        if (m.current)
            chooseIcon(m);
        break;
    case kEditImage:
        if (m.job)
            m.job->isImageProcess = isOn(sender);
        break;
    case kAddScan:
        if (m.job)
            m.job->isContinueScan = isOn(sender);
        break;
    case kScannerButton:
        if (m.job)
            m.job->scanBtnStatus = selectedTag(sender).value_or(m.job->scanBtnStatus);
        break;
    case kOrderAdd:
    case kOrderRemove:
    case kOrderUp:
    case kOrderDown:
        if (m.job)
            changeOutputOrder(tag, m);
        break;
    case kTabBar:
        if (m.job)
            switchTab(sender, m);
        break;
    default:
        break;
    }
    // The panel is tested again because dialogs opened above run while events are handled, and the
    // popover may no longer hold one.
    if (refresh && panel_)
        setupControls(panel_);
}

// --- Output type ---------------------------------------------------------------

void PanelSettingPopover::switchOutputType(const Models& m) {
    // Moves the output from one destination to another without losing either side's settings: the
    // live values are saved into the editing copy of the destination being left, then the copy of
    // the new one is written over the live output. The live output object itself stays the same,
    // so others holding it see the change.
    PluginHost* plugins = s_.plugins;
    OutputModel& output = *m.output;
    // -1 stands for saving into a folder, on both sides. Going from the plug-in at index 1 back to
    // the folder gives next -1 and old 1.
    const int32_t next = selectedTag(item(kOutputType)).value_or(-1);
    const int32_t old = plugins ? plugins->indexOfPluginInfoListByPluginID(output.pluginID.get()) : -1;
    if (!plugins || (next < 0 && old < 0))
        return;
    // An empty ID means the folder, while no value means an index without a plug-in. The second
    // case stops the switch below before anything is copied.
    const std::optional<std::string> nextID =
        next < 0 ? std::optional<std::string>("") : plugins->pluginIDAtIndex(next);
    const std::optional<std::string> oldID =
        old < 0 ? std::optional<std::string>("") : plugins->pluginIDAtIndex(old);
    if (!nextID || !oldID || *nextID == *oldID)
        return;

    // What was set for the choice being left is kept in its copy.
    if (auto kept = plugins->pluginModData(&output, old < 0 ? PluginHost::kFolderOutputID : *oldID))
        OutputModel::copydataOutputModel(&output, kept.get());
    // Back to the folder: no plug-in setting is needed, so its copy is put back as it was. The
    // copy function takes the source first and the target second.
    if (next < 0) {
        if (auto folder = plugins->pluginModData(&output, PluginHost::kFolderOutputID))
            OutputModel::copydataOutputModel(folder.get(), &output);
        return;
    }
    const auto chosen = plugins->pluginModData(&output, *nextID);
    if (!chosen)
        return;
    plugin::KdPGWPlugin* object = plugins->pluginObjectByID(*nextID);
    // A copy that already names a plug-in has its setting from earlier, so it is used again and no
    // second one is created. Without a plug-in object there is nobody to ask for a setting.
    if (nonEmpty(chosen->pluginID.get()) || !object) {
        OutputModel::copydataOutputModel(chosen.get(), &output);
        return;
    }
    // A setting of the plug-in's own: the one the output names when the
    // plug-in knows it, else a new one.  An output without one has nothing
    // to copy and always gets a new one.
    std::optional<std::string> settingID;
    const std::string current = output.pluginGUID.get().value_or("");
    bool known = false;
    if (!current.empty()) {
        std::optional<std::string> copied;
        // Copying serves as the test whether the plug-in knows this ID. The copy made on the way
        // is deleted at once, so the test leaves no extra setting behind, and the output goes on
        // with the original ID.
        if (pluginCall([&] { return object->copyID(current, &copied); }, plugin::kResultCopyFailed) ==
            plugin::kResultSuccess) {
            if (nonEmpty(copied))
                pluginCall([&] { return object->deleteID(*copied); }, plugin::kResultDeleteFailed);
            settingID = current;
            known = true;
        }
    }
    plugin::KdPGWPluginResult result = plugin::kResultSuccess;
    if (!known) {
        result = pluginCall([&] { return object->createID(&settingID); }, plugin::kResultCreateFailed);
        // Success without an ID counts as a failure, since the ID is read below and must exist.
        if (result == plugin::kResultSuccess && !nonEmpty(settingID))
            result = plugin::kResultCreateFailed;
    }
    // The IDs go into the editing copy first and reach the output with the copy below, so both
    // agree. After a failure the editing copy still names no plug-in, so choosing this type again
    // makes a new attempt.
    if (result == plugin::kResultSuccess) {
        chosen->pluginID.set(*nextID);
        chosen->pluginGUID.set(*settingID);
    } else {
        showPluginError(int32_t(result));
    }
    OutputModel::copydataOutputModel(chosen.get(), &output);
}

void PanelSettingPopover::showPluginSettings(const Models& m) {
    const OutputModel& output = *m.output;
    const OptString id = output.pluginID.get();
    const OptString guid = output.pluginGUID.get();
    // Shown only for an output with both IDs whose plug-in is loaded and declares a settings
    // button. Otherwise the popover is just brought to the front again.
    if (nonEmpty(id) && nonEmpty(guid) && s_.plugins && s_.plugins->pluginObjectByID(id) &&
        flagOf(s_.plugins->valueForPluginIDWithType(id, kPluginValueShowSettingButton))) {
        plugin::KdPGWPluginResult result = plugin::kResultSuccess;
        {
            ClosingHeld held(window_);
            // The host is told for exactly as long as the plug-in's window is up.
            s_.host->setIsShowedPluginWin(true);
            result = s_.plugins->showSettingWithID(id, *guid, window_);
            s_.host->setIsShowedPluginWin(false);
        }
        // The error comes after the block, when the popover is free to close again.
        if (result != plugin::kResultSuccess)
            showPluginError(int32_t(result));
    }
    window_->raise();
    window_->activateWindow();
}

// --- Save folder ---------------------------------------------------------------

bool PanelSettingPopover::shouldEnablePath(const std::string& path) {
    return KD_Func::isDisplaysDirectory(path);
}

void PanelSettingPopover::chooseSaveFolder(QWidget* sender, const Models& m) {
    OutputModel& output = *m.output;
    // With nothing selected the stored choice is used again.
    const int32_t t = selectedTag(sender).value_or(output.saveType);
    if (t != vocab::kSaveTypeChooseFolder) {
        output.saveType = t;
        return;
    }
    // Choosing a folder is a command and not a value to store, so the output is set to its own
    // folder right away. If no path comes of it, performSetSavaType takes this back.
    output.saveType = vocab::kSaveTypeOwnFolder;
    const OptString stored = output.fileSavePath();
    // The chooser opens in the stored folder if that still exists, else in Pictures.
    const std::string start =
        stored && KD_Func::isDirectory(*stored) ? *stored : KD_Func::defaultPictureFolder().value_or("");
    std::optional<std::string> chosen;
    {
        ClosingHeld held(window_);
        chosen = s_.host->chooseFolder(start, shouldEnablePath, window_);
    }
    if (chosen) {
        // The length counts the bytes of the string, not its characters: 260 is accepted, 261 is
        // refused. A refused or cancelled choice leaves the stored path as it was.
        if (chosen->size() > kMaxSavePathLength)
            showError("Err_TooLongPath");
        else if (!KD_Func::isReadableWritableDirectory(*chosen))
            showError("Err_RightOfAccessFile");
        else
            output.setFileSavePath(*chosen);
    }
    // Put off to a later turn of the run loop, after the pop-up's own action has finished. It runs
    // after a cancel too, because the pop-up still shows the choose command as selected.
    qx::foundation::RunLoop::main().performAfterDelay(this, 0.0, [this] { performSetSavaType(); });
}

void PanelSettingPopover::performSetSavaType() {
    // Brings the save type and the pop-up into line with the stored path. The models are looked up
    // anew because this runs on a later turn.
    const Models m = modelsOf(panel_);
    // In a job only tabs 1 to 3 belong to outputs. If the user has moved to another tab meanwhile,
    // there is no save-folder choice to correct.
    if (!m.output || (m.job && (m.job->jobTabType < 1 || m.job->jobTabType > 3)))
        return;
    // The folder item stands for the output's own folder: without one, the
    // choice stays where it was.
    if (nonEmpty(m.output->fileSavePath()))
        m.output->saveType = vocab::kSaveTypeOwnFolder;
    else if (m.output->saveType == vocab::kSaveTypeOwnFolder)
        m.output->saveType = 0;
    auto* save = dynamic_cast<KdSettingPopUpButton*>(item(kSaveFolder));
    if (!save)
        return;
    // The own-folder item is titled with the path itself, so the title is renewed before the item
    // is selected. Type 0, used when there is no path, is Pictures.
    const int index = save->indexOfItemWithTag(vocab::kSaveTypeOwnFolder);
    if (index >= 0)
        save->setItemText(index, QString::fromStdString(m.output->fileSavePath().value_or("")));
    save->selectItemWithTag(m.output->saveType);
}

// --- Own icon ------------------------------------------------------------------

void PanelSettingPopover::chooseIcon(const Models& m) {
    auto whole = m.current->wholeModel();
    if (!whole)
        return;
    std::string start = KD_Func::defaultPictureFolder().value_or("");
    const std::string own = whole->alternateIconPath.get().value_or("");
    // The present icon is the starting point only while it is in use and its file exists;
    // otherwise the chooser starts in Pictures.
    if (whole->useAlternateIcon && !own.empty() && KD_Func::isExistsFile(own))
        start = own;
    const std::vector<std::string> types(std::begin(kIconTypes), std::end(kIconTypes));
    // The chooser wants a folder, so a path ending in one of the icon types is cut to its parent:
    // "/Pictures/logo.png" gives "/Pictures".
    const QFileInfo startInfo(QString::fromStdString(start));
    const std::string suffix = startInfo.suffix().toStdString();
    if (!suffix.empty() && std::find(types.begin(), types.end(), suffix) != types.end())
        start = startInfo.absolutePath().toStdString();
    std::optional<std::string> chosen;
    {
        ClosingHeld held(window_);
        chosen = s_.host->chooseIconFile(start, types, window_);
    }
    if (!chosen)
        return;
    // Picking a file also turns the own icon on, so the checkbox and the preview must be refilled
    // with it.
    whole->useAlternateIcon = true;
    whole->alternateIconPath.set(*chosen);
    fillWhole(m);
}

// --- The data source's own settings ----------------------------------------------

void PanelSettingPopover::openDriverDialog(QWidget* sender, const Models& m) {
    // Opens the data source's dialog, or tries again on later turns while it is not ready. The
    // same waiting applies when there is no input or the input does not use the driver's settings.
    if (!s_.host->isDriverReady() || !m.input || !m.input->isUseDriverSetting) {
        auto& loop = qx::foundation::RunLoop::main();
        // The first call and five retries make six calls: the count goes from 0 to 5, and the
        // sixth call finds 5, resets it and gives up. The count is static, so it must go back to 0
        // on each way out of the waiting.
        if (sRetryOpenDriverCnt >= kMaxDriverRetries) {
            sRetryOpenDriverCnt = 0;
            return;
        }
        // The link may be busy for a moment: try again on the next turns.
        loop.cancelPerforms(&sRetryOpenDriverCnt);
        // The retry goes through the common action, which looks up the panel again and stops if
        // the popover is closing. The guarded pointer drops the retry if the button is gone by
        // then.
        loop.performAfterDelay(&sRetryOpenDriverCnt, 0.0, [this, control = QPointer<QWidget>(sender)] {
            if (control)
                actionFromSettingWindow(control);
        });
        ++sRetryOpenDriverCnt;
        return;
    }
    // The copy must be taken before the dialog opens, as the dialog is handed the live input.
    driverInputCopy_ = m.input->copy();
    driverInput_ = m.input;
    // Held by hand and not with ClosingHeld, because the dialog stays up after this method
    // returns; driverDialogEnded gives the hold back.
    window_->setIsValidClose(false);
    driverDialogOpen_ = s_.host->openDriverDialog(m.input);
    // The dialog did not open, so no end will be reported: the hold and the copy are given up
    // here.
    if (!driverDialogOpen_) {
        window_->setIsValidClose(true);
        driverInputCopy_.reset();
        driverInput_.reset();
    }
    sRetryOpenDriverCnt = 0;
}

void PanelSettingPopover::driverDialogEnded(bool accepted) {
    // An end reported without an open dialog is ignored, so the hold is not released twice.
    if (!driverDialogOpen_)
        return;
    if (accepted) {
        // The settings just read back must still suit the job's outputs.
        auto job = std::dynamic_pointer_cast<JobModel>(panel_);
        // No control caused this check, hence the empty sender. Only a job is checked, since it
        // has an input and outputs that must fit together.
        if (job && driverInputCopy_ && s_.validation &&
            !s_.validation->checkFileFormat(CheckSender::none(), job)) {
            // The list is replaced by one holding just the copy taken before the dialog opened.
            job->jobInputModel_List.set({driverInputCopy_});
        }
        return;
    }
    driverDialogOpen_ = false;
    driverInputCopy_.reset();
    driverInput_.reset();
    window_->setIsValidClose(true);
    if (panel_)
        setupControls(panel_);
    window_->raise();
    window_->activateWindow();
}

// --- A job's outputs -------------------------------------------------------------

void PanelSettingPopover::changeOutputOrder(int32_t tag, const Models& m) {
    // Works on a copy of the output list and writes it back with set; until then the job is
    // unchanged, so each early return leaves it as it was.
    JobModel& job = *m.job;
    auto outputs = job.jobOutputModel_List.get();
    const auto selected = orderTable_->selectionModel()->selectedRows();
    // The selected row, or -1 for none. The cases move it along with the output, so that the same
    // output is selected again after the reload.
    int s = selected.isEmpty() ? -1 : selected.front().row();
    const int r = int(outputs.size());
    switch (tag) {
    case kOrderAdd: {
        if (r >= kMaxJobOutputs)
            return;
        // The new output is registered with the plug-in host before it enters the job, so its
        // editing copies can be found once its tab opens.
        auto added = std::make_shared<OutputModel>();
        if (s_.plugins)
            s_.plugins->setupEditingPluginInfoList({added});
        if (s < 0) {
            // Without a selection the output goes to the end, else right below the selected row:
            // with A and B and A selected, the order becomes A, new, B and row 1 is selected.
            outputs.push_back(added);
            s = int(outputs.size()) - 1;
        } else {
            outputs.insert(outputs.begin() + s + 1, added);
            s += 1;
        }
        job.jobOutputModel_List.set(outputs);
        updateOutputTab(false);
        break;
    }
    case kOrderRemove: {
        // A job keeps at least one output. The question stands last in the condition, so it is
        // asked only when the removal can go ahead.
        if (s < 0 || s >= r || r <= 1 || !s_.host->confirmDelete())
            return;
        const auto removed = outputs[size_t(s)];
        if (s_.plugins) {
            // Plug-in settings are cleaned up while the output still carries its IDs. A plug-in
            // that fails or throws does not stop the removal.
            s_.plugins->deleteDisusedPluginID({removed});
            const OptString id = removed->pluginID.get();
            const OptString guid = removed->pluginGUID.get();
            if (nonEmpty(id) && nonEmpty(guid))
                if (auto* object = s_.plugins->pluginObjectByID(id))
                    pluginCall([&] { return object->deleteID(*guid); }, plugin::kResultDeleteFailed);
        }
        outputs.erase(outputs.begin() + s);
        job.jobOutputModel_List.set(outputs);
        // Adding and removing change the number of output tabs, so the tab bar is rebuilt; moving
        // an output does not need this.
        updateOutputTab(false);
        break;
    }
    case kOrderUp:
        // The first row cannot go up. Nothing selected is -1 and is caught by the same test.
        if (s <= 0 || s >= r)
            return;
        std::swap(outputs[size_t(s)], outputs[size_t(s - 1)]);
        job.jobOutputModel_List.set(outputs);
        s -= 1;
        break;
    case kOrderDown:
        if (s < 0 || s >= r - 1)
            return;
        std::swap(outputs[size_t(s)], outputs[size_t(s + 1)]);
        job.jobOutputModel_List.set(outputs);
        s += 1;
        break;
    default:
        return;
    }
    reloadOrderTable();
    // After a removal the index points at the output that followed. If the last row was removed it
    // equals the new row count, and no row is selected here.
    if (s >= 0 && s < orderTable_->rowCount())
        orderTable_->selectRow(s);
    updateOptionOrderButtons();
}

void PanelSettingPopover::switchTab(QWidget* tabControl, const Models& m) {
    JobModel& job = *m.job;
    // Must come before the tab type changes, so that a name still being typed goes to the output
    // of the tab being left.
    endEditingFileNameText(tabControl);
    if (s_.validation && !s_.validation->checkSettingValue(CheckSender::control(kTabBar), panel_)) {
        // The tab bar has already moved, so a refused switch puts the segment back to the tab the
        // job still holds.
        setSelectedSegmentTag(job.jobTabType);
        return;
    }
    // The new tab is stored first, because the views and values fetched below are looked up
    // through the panel.
    job.jobTabType = selectedSegmentTag();
    emptyContentView(true);
    // Rows hidden for the old tab are shown again before the new layout decides which ones to
    // hide.
    unhideGroupRows();
    const QList<QWidget*> views = viewListWithPanelModel(panel_);
    ui::addViewsInParentView(content_, views);
    QList<QWidget*> stack = views;
    // The tab bar was kept in the content view, but the group list may not contain it. It is then
    // put on top of the stack, or the groups would be laid out without room for it.
    if (!views.contains(tabView_) && !tabBarHidden_ && tabView_->parent() == content_)
        stack.prepend(tabView_);
    ui::layoutViews(stack, nullptr, 0);
    setupControls(panel_);
}

void PanelSettingPopover::endEditingFileNameText(QWidget* sender) {
    auto* field = qobject_cast<QLineEdit*>(item(kFreeName));
    // Does nothing unless the name field has the focus, so callers may use it at any time.
    if (!field || window_->focusWidget() != field)
        return;
    {
        // A line edit reports the end of editing when it loses the focus. That signal is blocked,
        // and the handler is called by hand below, so the name is handled once and before this
        // method returns.
        const QSignalBlocker quiet(field);
        if (sender)
            sender->setFocus();
        else
            field->clearFocus();
    }
    controlTextDidEndEditing(field);
}

} // namespace pgw
