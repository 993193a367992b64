// The popover's actions: output types with their per-plug-in copies, the
// plug-in's own dialog, folders and icons, a job's outputs, tab switching
// and the data source's own settings dialog.
#include "PopoverFixture.h"

#include "KdSegmentedControl.h"
#include "app/controller/twain/PgwDeviceCntlr.h"
#include "app/views/settings/SettingVocabulary.h"
#include "foundation/NotificationCenter.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTextEdit>

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace pgw::test {
namespace {

using namespace popover;

// Each test fills model_ with inputs, outputs or jobs, calls start() and then open(kind, index),
// and from there works the popover through control tags as a user would. Kind 0 opens an input, 1
// an output and 2 a job. Plug-in bundles have to be made before start(), which loads the installed
// ones. Results are read from the model, from the controls, and from what FakePopoverHost and the
// plug-in's call log recorded.
class SettingPopoverActionsTest : public PopoverTest {
protected:
    int32_t outputTypeShown() const {
        // -2 means that no item is selected. It has to differ from -1, which is the tag of the
        // save-to-folder item, or a blank pop-up would pass for the folder choice.
        return dynamic_cast<KdSettingPopUpButton*>(popover_->item(kOutputType))->selectedTag().value_or(-2);
    }
    int selectedRow() const {
        const auto rows = control<QTableWidget>(kOrderTable)->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.front().row();
    }
    std::vector<std::string> orderTitles() const {
        std::vector<std::string> titles;
        auto* table = control<QTableWidget>(kOrderTable);
        // Column 0 must hold an item in every row, since item() returns null for an empty cell and
        // the text is read without a check.
        for (int i = 0; i < table->rowCount(); ++i)
            titles.push_back(table->item(i, 0)->text().toStdString());
        return titles;
    }
    // Ends the data source's dialog, which stays open after the click that started it. An accepted
    // dialog posts its OK first and the end of the user interface second; otherwise only the end
    // is posted.
    void postDriverDialogEnd(bool ok) {
        auto& centre = qx::foundation::NotificationCenter::defaultCenter();
        if (ok)
            centre.post(kDriverCloseDSOkNotification);
        centre.post(kDriverTerminateUINotification);
    }
};

// Output type tags 0 and 1 are the plug-ins Alpha and Beta, and -1 is the folder. The output goes
// folder, Alpha, Beta, Alpha, folder, Alpha, so each choice is left and returned to while its
// format and setting ID are compared with what it had before.
TEST_F(SettingPopoverActionsTest, SwitchingBetweenPluginsKeepsEachChoicesSettingsAndDropsUnusedIDsAtClose) {
    makePlugin("Alpha.plugin", "title Alpha\nexecutable 1\nshowFileName 1\nshowFileType 1\nstrictCopy 1\n");
    makePlugin("Beta.plugin", "title Beta\nexecutable 1\nshowFileName 1\nshowFileType 1\nstrictCopy 1\n");
    auto output = folderOutput(1, "Scan");
    model_->outputModel_List.set({output});
    start();
    open(1, 0);

    choose(kOutputType, 0); // Alpha
    EXPECT_EQ(output->pluginID.get(), "Alpha.plugin");
    const std::string alphaID = output->pluginGUID.get().value_or("");
    EXPECT_EQ(alphaID, "Alpha-setting-1");
    EXPECT_THAT(pluginCalls("Alpha.plugin"), Not(HasSubstr("copyID \n"))); // nothing to copy from the folder
    EXPECT_EQ(outputTypeShown(), 0);
    // The output started with format 1, so format 2 marks Alpha's settings apart from the
    // folder's. The later switches must bring back 2 for Alpha and 1 for the folder.
    choose(kFileFormat, 2); // Alpha's output writes JPEG
    EXPECT_EQ(output->fileFormatType, 2);

    choose(kOutputType, 1); // Beta: its own new setting
    EXPECT_EQ(output->pluginID.get(), "Beta.plugin");
    const std::string betaID = output->pluginGUID.get().value_or("");
    EXPECT_EQ(betaID, "Beta-setting-1");
    // The two log lines must be adjacent: Beta is first asked to copy Alpha's setting and, when
    // that yields nothing, to create one. That is why the ID is Beta-setting-1 and not a copy of
    // Alpha's.
    EXPECT_THAT(pluginCalls("Beta.plugin"), HasSubstr("copyID Alpha-setting-1\ncreateID\n"));

    choose(kOutputType, 0); // back to Alpha: as it was
    EXPECT_EQ(output->pluginGUID.get(), alphaID);
    EXPECT_EQ(output->fileFormatType, 2);

    choose(kOutputType, -1); // and to the folder: its own settings again
    EXPECT_EQ(output->pluginID.get(), "");
    EXPECT_EQ(output->fileFormatType, 1);
    choose(kOutputType, 0);
    // Unused setting IDs are deleted as the popover closes, so the log checks below mean nothing
    // unless it really closed. Beta's ID was abandoned and must be deleted; Alpha's is still the
    // output's own and must survive.
    ASSERT_TRUE(closeWithButton());

    EXPECT_EQ(output->pluginID.get(), "Alpha.plugin");
    EXPECT_EQ(output->pluginGUID.get(), alphaID);
    EXPECT_THAT(pluginCalls("Beta.plugin"), HasSubstr("deleteID " + betaID));
    EXPECT_THAT(pluginCalls("Alpha.plugin"), Not(HasSubstr("deleteID " + alphaID)));
    EXPECT_TRUE(shownErrors().empty());
}

// createFails makes the plug-in refuse to create a setting, and a folder output has no plug-in
// setting to copy, so no ID can be had. The output must then keep an empty plug-in ID, and the
// pop-up must return from 0 to -1 with the folder control visible again.
TEST_F(SettingPopoverActionsTest, APluginThatCannotMakeASettingLeavesTheOutputSavingToAFolder) {
    makePlugin("Broken.plugin", "title Broken\nexecutable 1\ncreateFails 1\nstrictCopy 1\n");
    auto output = folderOutput(0, "Scan");
    model_->outputModel_List.set({output});
    start();
    open(1, 0);
    choose(kOutputType, 0);
    EXPECT_THAT(shownErrors(),
                ElementsAre("Err_NotPossibleContinue " + std::to_string(plugin::kResultCreateFailed)));
    EXPECT_EQ(output->pluginID.get(), "");
    EXPECT_EQ(outputTypeShown(), -1);
    EXPECT_TRUE(isShown(kSaveFolder));
}

TEST_F(SettingPopoverActionsTest, ThePluginsOwnDialogRunsWithTheOutputsSettingAndRefreshesTheSummary) {
    makePlugin("Mail.plugin", "title Mail\nexecutable 1\nshowSummary 1\nsummary To: desk\n");
    auto output = pluginOutput("Mail.plugin", "");
    model_->outputModel_List.set({output});
    start();
    // The output was made with an empty setting ID. This call gives it a real one before the
    // popover opens, which is what allows the ID to be dereferenced on the next line.
    plugins_->createIDInPluginWithOutputModelList({output});
    const std::string id = *output->pluginGUID.get();
    open(1, 0);
    // Planted text makes the refresh visible: without it, a summary already loaded on opening
    // would satisfy the last check even if the dialog never updated it.
    control<QTextEdit>(kSummary)->setPlainText("stale");
    click(kPluginSettings);
    // The summary request must directly follow the dialog and carry the same ID, so the text shown
    // is the one from after the user's edits.
    EXPECT_THAT(pluginCalls("Mail.plugin"), HasSubstr("showSetting " + id + "\nsummary " + id));
    EXPECT_THAT(surroundings_->pluginWindowFlags, ElementsAre(true, false));
    EXPECT_TRUE(popover_->settingWindow()->isValidClose());
    EXPECT_EQ(control<QTextEdit>(kSummary)->toPlainText(), "To: desk");
}

TEST_F(SettingPopoverActionsTest, ChoosingAFolderStoresItWhenItIsUsableAndShowsItEvenAfterCancel) {
    // Format 0 with a stored path but no own-folder save type yet; the path is what a cancelled
    // chooser falls back on.
    auto output = folderOutput(0, "Scan");
    const std::string previous = root_ + "/previous";
    fs::create_directories(previous);
    output->setFileSavePath(previous);
    model_->outputModel_List.set({output});
    start();
    open(1, 0);

    // Cancelled: the folder item with the previous folder.
    choose(kSaveFolder, vocab::kSaveTypeChooseFolder);
    // The chooser's outcome is read only after a turn of the run loop. No folder answer has been
    // queued at this point, so the chooser comes back cancelled.
    turnRunLoop();
    // The choose-folder item is a command and must not remain as the stored save type. With a
    // previous path available, the output ends on its own folder.
    EXPECT_EQ(output->saveType, vocab::kSaveTypeOwnFolder);
    EXPECT_EQ(output->fileSavePath(), previous);
    auto* save = dynamic_cast<KdSettingPopUpButton*>(popover_->item(kSaveFolder));
    EXPECT_EQ(save->selectedTag(), vocab::kSaveTypeOwnFolder);
    EXPECT_EQ(save->currentText().toStdString(), previous);
    EXPECT_EQ(surroundings_->chooserStarts.back(), previous);

    // 260 characters are accepted, 261 are not.
    auto folderOfLength = [&](size_t length) {
        // The padding is one directory name that fills the path up to the wanted length: if root_
        // and the slash take 40 characters, 260 needs 220 letters. The prefix must be shorter than
        // length, or the unsigned subtraction wraps, and long enough that the padded name stays
        // within the file system's limit for one name.
        std::string path = root_ + "/";
        path += std::string(length - path.size(), 'f');
        fs::create_directories(path);
        return path;
    };
    const std::string longest = folderOfLength(260);
    const std::string tooLong = folderOfLength(261);
    // Answers are used in order, the refused folder first. The path must still be the previous one
    // after the first choice and become the 260-character one after the second.
    surroundings_->folderAnswers = {tooLong, longest};
    choose(kSaveFolder, vocab::kSaveTypeChooseFolder);
    turnRunLoop();
    EXPECT_THAT(shownErrors(), ElementsAre("Err_TooLongPath"));
    EXPECT_EQ(output->fileSavePath(), previous);
    choose(kSaveFolder, vocab::kSaveTypeChooseFolder);
    turnRunLoop();
    EXPECT_EQ(output->fileSavePath(), longest);
    EXPECT_EQ(save->currentText().toStdString(), longest);
    // One entry for each of the three choosers, including the cancelled one: the popover must not
    // close itself while a chooser is in front of it. The next check shows that the permission is
    // given back afterwards.
    EXPECT_THAT(surroundings_->closableDuringDialogs, ElementsAre(false, false, false));
    EXPECT_TRUE(popover_->settingWindow()->isValidClose());

    // A fixed folder is stored as it is chosen.
    choose(kSaveFolder, 0);
    EXPECT_EQ(output->saveType, 0);
}

TEST_F(SettingPopoverActionsTest, CancellingTheFirstFolderChoiceKeepsTheFolderTheOutputHad) {
    auto output = folderOutput(0, "Scan"); // Pictures, never a folder of its own
    // An empty path leaves nothing to fall back on, unlike the cancelled choice in the test above.
    // The save type must therefore return to 0 and not become an own folder without a path, which
    // would also make closing fail.
    output->setFileSavePath(std::string());
    model_->outputModel_List.set({output});
    start();
    open(1, 0);
    choose(kSaveFolder, vocab::kSaveTypeChooseFolder);
    turnRunLoop();
    EXPECT_EQ(output->saveType, 0);
    EXPECT_EQ(dynamic_cast<KdSettingPopUpButton*>(popover_->item(kSaveFolder))->selectedTag(), 0);
    EXPECT_TRUE(closeWithButton());
}

TEST_F(SettingPopoverActionsTest, AnOwnIconIsChosenFromTheIconTypesAnApplicationIncluded) {
    auto input = std::make_shared<InputModel>();
    model_->inputModel_List.set({input});
    start();
    open(0, 0);
    EXPECT_FALSE(popover_->item(kChooseIcon)->isEnabled());
    click(kOwnIcon);
    // The shared pointer is kept through the whole test, so the checks below see edits made to
    // this very object.
    auto whole = input->input_WholeModel.get();
    EXPECT_TRUE(whole->useAlternateIcon);
    EXPECT_TRUE(popover_->item(kChooseIcon)->isEnabled());

    const std::string app = root_ + "/Tools/Viewer.app";
    // An application is a directory on disk, so the chosen icon is created as one.
    fs::create_directories(app);
    surroundings_->iconAnswers = {app};
    // Unlike the folder pop-up, the icon button runs its chooser within the click, so the path can
    // be checked without turning the run loop.
    click(kChooseIcon);
    EXPECT_EQ(whole->alternateIconPath.get(), app);
    EXPECT_TRUE(whole->useAlternateIcon);
    EXPECT_THAT(surroundings_->iconTypes, ::testing::Contains("app"));

    // The next chooser starts in the icon's folder.
    click(kChooseIcon);
    EXPECT_EQ(surroundings_->chooserStarts.back(), root_ + "/Tools");
    EXPECT_EQ(whole->alternateIconPath.get(), app); // cancelled
    EXPECT_THAT(surroundings_->closableDuringDialogs, ElementsAre(false, false));
}

TEST_F(SettingPopoverActionsTest, AJobsOutputsAreAddedRemovedAndMovedAroundTheSelectedRow) {
    auto job = jobOf(inputWithColorMode(1), {folderOutput(0, "One")});
    model_->jobModel_List.set({job});
    start();
    open(2, 0);
    clickSegmentWithTag(kTabOptions);
    // Reads the list anew on each call, because adding, removing and moving change it. Outputs are
    // then compared by pointer, which tells apart entries that have the same title.
    auto outputs = [&] { return job->jobOutputModel_List.get(); };
    const auto first = outputs()[0];

    // Nothing selected: appended and selected.
    EXPECT_FALSE(popover_->item(kOrderRemove)->isEnabled());
    click(kOrderAdd);
    ASSERT_EQ(outputs().size(), 2u);
    EXPECT_EQ(outputs()[0], first);
    EXPECT_EQ(selectedRow(), 1);
    // Segments are found by tag and not by position: with two outputs, tag 3 is missing and 4
    // follows 2.
    EXPECT_THAT(popover_->segmentTags(), ElementsAre(0, 1, 2, 4, 5));

    // Row 0 selected: inserted as the second and selected.
    control<QTableWidget>(kOrderTable)->selectRow(0);
    click(kOrderAdd);
    ASSERT_EQ(outputs().size(), 3u);
    EXPECT_EQ(outputs()[0], first);
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_FALSE(popover_->item(kOrderAdd)->isEnabled()); // three at most
    EXPECT_THAT(orderTitles(), ElementsAre("Save to a folder", "Save to a folder", "Save to a folder"));

    // Removing the second selects the new second, formerly the third.
    const auto third = outputs()[2];
    // A declined question must leave all three outputs in place. The same click is then repeated
    // with consent, so the answer is the only difference.
    surroundings_->confirms = false;
    click(kOrderRemove);
    EXPECT_EQ(outputs().size(), 3u);
    surroundings_->confirms = true;
    click(kOrderRemove);
    ASSERT_EQ(outputs().size(), 2u);
    EXPECT_EQ(outputs()[1], third);
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_TRUE(popover_->item(kOrderUp)->isEnabled());
    EXPECT_FALSE(popover_->item(kOrderDown)->isEnabled());

    // The selection travels with the moved output, from row 1 to row 0 and back, so repeated
    // clicks keep moving the same one.
    click(kOrderUp);
    EXPECT_EQ(outputs()[0], third);
    EXPECT_EQ(selectedRow(), 0);
    click(kOrderDown);
    EXPECT_EQ(outputs()[1], third);
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_THAT(popover_->segmentTags(), ElementsAre(0, 1, 2, 4, 5));
}

TEST_F(SettingPopoverActionsTest, TheTabBarWillNotLeaveAnOutputWhoseFileNameCannotBeMade) {
    auto output = folderOutput(0, "Name");
    auto job = jobOf(inputWithColorMode(1), {output});
    model_->jobModel_List.set({job});
    start();
    open(2, 0);
    clickSegmentWithTag(1);
    click(kUseFileNameRule); // no rule and ...
    auto* name = control<QLineEdit>(kFreeName);
    name->setText("   "); // ... no name
    // QLineEdit::setText does not emit textEdited, so the signal is sent by hand to make the
    // change count as typing.
    emit name->textEdited(name->text());
    clickSegmentWithTag(4);
    EXPECT_THAT(shownErrors(), ElementsAre("Err_NonFileNameForJobScan"));
    // A refused switch has to leave three things agreeing: the job's stored tab, the selected
    // segment and the groups shown. The segment needs checking because the click had already moved
    // it.
    EXPECT_EQ(job->jobTabType, 1);
    EXPECT_EQ(control<KdSegmentedControl>(kTabBar)->selectedSegment(), 1);
    EXPECT_THAT(shownGroups(),
                ElementsAre("_Setting_Tab_View", "_Setting_Output_View", "_Setting_Whole_View"));
}

TEST_F(SettingPopoverActionsTest, TheDriverDialogButtonRetriesFiveTimesWhileTheLinkIsBusyThenGivesUp) {
    auto input = inputWithColorMode(1);
    input->isUseDriverSetting = true;
    model_->inputModel_List.set({input});
    start();
    open(0, 0);
    surroundings_->driverReady = false;
    click(kDriverDialog);
    EXPECT_EQ(popover_->retryOpenDriverCount(), 1);
    // This lets the pending retries run out. The count returns to 0 with no dialog opened and no
    // alert shown, so giving up is silent.
    turnRunLoop();
    EXPECT_EQ(popover_->retryOpenDriverCount(), 0);
    EXPECT_TRUE(surroundings_->driverOpenings.empty());
    EXPECT_TRUE(alerts_->shown().empty());

    // Ready within the retries: the dialog opens.
    click(kDriverDialog);
    click(kDriverDialog); // a second click replaces the pending retry
    // The link becomes ready while a retry is pending. Exactly one opening is expected below; had
    // both clicks kept a retry of their own, there would be two.
    surroundings_->driverReady = true;
    turnRunLoop();
    EXPECT_EQ(surroundings_->driverOpenings.size(), 1u);
    EXPECT_EQ(popover_->retryOpenDriverCount(), 0);
}

TEST_F(SettingPopoverActionsTest,
       TheDriverDialogEditsTheInputAndTheJobFallsBackWhenItNoLongerSuitsItsOutputs) {
    auto input = inputWithColorMode(1);
    // The pixel type counts for the JPEG rule only while the driver's settings are in use. Without
    // this flag colour mode 1 would decide and the change to pixel type 0 would be accepted.
    input->isUseDriverSetting = true;
    input->icap_PIXELTYPE = 2;
    auto job = jobOf(input, {folderOutput(vocab::kFileFormatJPEG, "Photo")});
    model_->jobModel_List.set({job});
    start();
    open(2, 0);

    // The scripted window makes the scan black and white: no JPEG from that.
    surroundings_->driverWindow = [](InputModel& in) { in.icap_PIXELTYPE = 0; };
    click(kDriverDialog);
    ASSERT_EQ(surroundings_->driverOpenings.size(), 1u);
    EXPECT_EQ(surroundings_->driverOpenings[0], input);
    EXPECT_THAT(surroundings_->closableDuringDialogs, ElementsAre(false));
    // The click has returned but the dialog has not ended, so the popover stays barred from
    // closing until the end is posted.
    EXPECT_FALSE(popover_->settingWindow()->isValidClose());
    postDriverDialogEnd(true);
    EXPECT_THAT(shownErrors(), ElementsAre("Err_NotCreateJpegFromAutoBW"));
    const auto inputs = job->jobInputModel_List.get();
    ASSERT_EQ(inputs.size(), 1u);
    // The job now holds a different object, so anything still pointing to the old input would miss
    // later edits. That is why the test goes on with inputs[0].
    EXPECT_NE(inputs[0], input);
    EXPECT_EQ(inputs[0]->icap_PIXELTYPE, 2); // the copy kept before the dialog
    EXPECT_TRUE(popover_->settingWindow()->isValidClose());

    // A suitable change stays, and the controls show it.
    inputs[0]->isUseDriverSetting = true;
    // Pixel type 1 can make JPEG, so this edit is accepted. It also turns the driver setting off,
    // which gives the reloaded check box something visible to show.
    surroundings_->driverWindow = [](InputModel& in) {
        in.icap_PIXELTYPE = 1;
        in.isUseDriverSetting = false;
    };
    click(kDriverDialog);
    postDriverDialogEnd(true);
    // An accepted edit keeps the same input object; the copy replaces it only after a refusal.
    EXPECT_EQ(job->jobInputModel_List.get()[0], inputs[0]);
    EXPECT_EQ(inputs[0]->icap_PIXELTYPE, 1);
    EXPECT_FALSE(control<QCheckBox>(kUseDriver)->isChecked());
    EXPECT_TRUE(closeWithButton());
}

TEST_F(SettingPopoverActionsTest, ColourModeAndFormatChangesThatCannotMakeJPEGAreRefusedAndPutBack) {
    auto input = inputWithColorMode(1);
    auto job = jobOf(input, {folderOutput(vocab::kFileFormatJPEG, "Photo")});
    model_->jobModel_List.set({job});
    start();
    open(2, 0);
    choose(kColorMode, vocab::kColorModeBW);
    // The pop-up is put back on a later turn of the run loop, so the shown mode is compared only
    // after it. The model must read 1 as well.
    turnRunLoop();
    EXPECT_EQ(input->scnStColorType, 1);
    EXPECT_EQ(dynamic_cast<KdSettingPopUpButton*>(popover_->item(kColorMode))->selectedTag(), 1);
    EXPECT_THAT(shownErrors(), ElementsAre("Err_NotCreateJpegFromAutoBW"));
}

TEST_F(SettingPopoverActionsTest, SheetsOpenOverThePopoverWithTheOutputBeingEdited) {
    auto output = folderOutput(0, "Scan");
    model_->outputModel_List.set({output});
    start();
    open(1, 0);
    // The host only records sheets and opens none, so the second button can be clicked straight
    // after the first.
    click(kFileNameDetails);
    click(kFormatDetails);
    ASSERT_EQ(surroundings_->sheets.size(), 2u);
    EXPECT_EQ(surroundings_->sheets[0].first, "name");
    EXPECT_EQ(surroundings_->sheets[1].first, "option");
    EXPECT_EQ(surroundings_->sheets[1].second, output);

    // Turning the naming rule off must also disable its details button, since there is then no
    // rule to edit.
    click(kUseFileNameRule);
    EXPECT_FALSE(output->isUseFNSetting);
    EXPECT_FALSE(popover_->item(kFileNameDetails)->isEnabled());
}

} // namespace
} // namespace pgw::test
