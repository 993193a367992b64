// Opening, laying out, filling and closing the panel setting popover.
#include "PopoverFixture.h"

#include "KdSegmentedControl.h"
#include "KdStaticTextField.h"
#include "app/views/settings/SettingVocabulary.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace pgw::test {
namespace {

using namespace popover;

// The title is set through input_WholeModel, the place the popover's title field is expected to
// show and store.
std::shared_ptr<InputModel> titledInput(const std::string& title) {
    auto input = std::make_shared<InputModel>();
    input->input_WholeModel.get()->title.set(title);
    return input;
}

// The outputs are named from 1 in list order, so jobWith(2) holds Out1 at index 0 and Out2 at
// index 1. The tab tests rely on that order.
std::shared_ptr<JobModel> jobWith(int outputs) {
    std::vector<std::shared_ptr<OutputModel>> list;
    for (int i = 0; i < outputs; ++i)
        list.push_back(folderOutput(0, "Out" + std::to_string(i + 1)));
    return jobOf(inputWithColorMode(1), list);
}

// Adds nothing of its own. Opening, clicking and reading the popover all come from PopoverTest.
class PanelSettingPopoverTest : public PopoverTest {};

TEST_F(PanelSettingPopoverTest, AnInputPanelShowsItsSettingsAndEachControlStoresAtOnce) {
    auto input = titledInput("Office");
    // Each stored number is above 0, so a pop-up that merely stayed on a row tagged 0 fails the
    // comparison below.
    input->scnStColorType = 3;
    input->scnStPaperSizeType = 1;
    input->scnStResolutionType = 4;
    input->scnStReaderSideType = 2;
    input->scnStSkewType = 1;
    input->isRecCharDir = true;
    model_->inputModel_List.set({input});
    start();
    open(0, 0);

    ASSERT_TRUE(popover_->settingWindow()->isVisible());
    EXPECT_EQ(surroundings_->editing, input);
    EXPECT_THAT(shownGroups(), ElementsAre("_Setting_Input_View", "_Setting_Whole_View"));
    EXPECT_TRUE(isShown(kDelete));
    EXPECT_EQ(control<QLineEdit>(kTitle)->text(), "Office");
    // Each pair is a control's tag and the value stored above. Comparing selected tags rather than
    // row numbers keeps the check valid for menus whose tags have gaps.
    const std::pair<int32_t, int32_t> shownValues[] = {
        {kColorMode, 3}, {kPaperSize, 1}, {kResolution, 4}, {kScanSide, 2}, {kSkew, 1}};
    for (const auto& [tag, value] : shownValues) {
        auto* popUp = dynamic_cast<KdSettingPopUpButton*>(popover_->item(tag));
        EXPECT_EQ(popUp->selectedTag(), value) << tag;
        EXPECT_TRUE(popUp->isEnabled()) << tag;
    }
    EXPECT_TRUE(control<QCheckBox>(kCharDirection)->isChecked());
    EXPECT_FALSE(control<QCheckBox>(kUseDriver)->isChecked());
    EXPECT_FALSE(control<QWidget>(kDriverDialog)->isEnabled());

    // Each control's value reaches its field.
    struct Case {
        int32_t tag;
        int32_t item;
        // A pointer to member lets one loop choose an item and read back the field it belongs to.
        int32_t InputModel::*field;
    };
    // Each choice differs from the value the input started with, for example colour mode 3 to 1
    // and scan side 2 to 0, so a control that stores nothing is caught.
    const Case cases[] = {{kColorMode, 1, &InputModel::scnStColorType},
                          {kPaperSize, 7, &InputModel::scnStPaperSizeType},
                          {kResolution, 2, &InputModel::scnStResolutionType},
                          {kScanSide, 0, &InputModel::scnStReaderSideType},
                          {kSkew, 2, &InputModel::scnStSkewType}};
    for (const Case& c : cases) {
        choose(c.tag, c.item);
        EXPECT_EQ((*input).*c.field, c.item) << c.tag;
    }
    // click() flips a check box before it emits the signal. The box began checked, so the stored
    // flag must turn false.
    click(kCharDirection);
    EXPECT_FALSE(input->isRecCharDir);

    // The driver's settings switch the panel's own settings off and the dialog button on.
    click(kUseDriver);
    EXPECT_TRUE(input->isUseDriverSetting);
    for (int32_t tag : {kColorMode, kPaperSize, kResolution, kScanSide, kSkew, kCharDirection})
        EXPECT_FALSE(popover_->item(tag)->isEnabled()) << tag;
    EXPECT_TRUE(popover_->item(kDriverDialog)->isEnabled());

    EXPECT_TRUE(closeWithButton());
    EXPECT_EQ(surroundings_->editing, nullptr);
    // The pair is the panel's kind and index. The list holds everything since the test began, so
    // one entry also shows that the changes made while open caused no reload.
    EXPECT_THAT(surroundings_->reloaded, ElementsAre(std::make_pair(0, int64_t(0))));
    EXPECT_NE(input->dispImage.get(), nullptr); // its tile drawn again
}

TEST_F(PanelSettingPopoverTest, ItDoesNotOpenWithoutAPanelOffTheMainScreenOrTooSoonAfterTheLastOpening) {
    model_->inputModel_List.set({titledInput("A")});
    start();
    // The list holds a single input at index 0, so index 1 is already past its end.
    open(0, 1); // no such panel
    open(3, 0); // no such kind
    surroundings_->animationAllowed = false;
    open(0, 0);
    // The flag goes back to true before the next attempt, so that only the main screen's state can
    // refuse it.
    surroundings_->animationAllowed = true;
    surroundings_->mainTop = false;
    open(0, 0);
    openScanScreen(); // no running job
    // One check covers all five attempts, as the test itself closes nothing between them. The null
    // editing panel shows that a refused opening leaves no panel marked as being edited.
    EXPECT_FALSE(popover_->settingWindow()->isVisible());
    EXPECT_EQ(surroundings_->editing, nullptr);
}

TEST_F(PanelSettingPopoverTest, AJobHasOneTabPerOutputBetweenInputOptionsAndGeneralAndKeepsItsHeight) {
    auto job = jobWith(2);
    model_->jobModel_List.set({job});
    start();
    open(2, 0);

    auto* bar = control<KdSegmentedControl>(kTabBar);
    ASSERT_EQ(bar->segmentCount(), 5);
    // Tags are not segment positions. The input is 0, the outputs count from 1, and options and
    // general stay at 4 and 5. With two outputs 3 is skipped, so tag 4 sits in segment 3.
    EXPECT_THAT(popover_->segmentTags(), ElementsAre(0, 1, 2, 4, 5));
    std::vector<std::string> labels;
    for (int i = 0; i < bar->segmentCount(); ++i)
        labels.push_back(bar->labelForSegment(i).toStdString());
    EXPECT_THAT(labels, ElementsAre("Scan", "Output1", "Output2", "Options", "General"));
    EXPECT_EQ(bar->selectedSegment(), 0);

    // Taken once on the first tab and compared after each switch, so groups that come and go must
    // not resize the window.
    const QSize size = popover_->settingWindow()->size();
    struct Tab {
        int32_t tag;
        std::vector<std::string> groups;
        bool titleRow, iconRow;
    };
    // The job opens on tab 0, so that tab comes last. Each click in the loop is then a real change
    // of tab.
    const Tab tabs[] = {
        {1, {"_Setting_Tab_View", "_Setting_Output_View", "_Setting_Whole_View"}, false, true},
        {4, {"_Setting_Tab_View", "_Setting_Option_View"}, false, false},
        {5, {"_Setting_Tab_View", "_Setting_Whole_View"}, true, false},
        {0, {"_Setting_Tab_View", "_Setting_Input_View", "_Setting_Whole_View"}, false, true},
    };
    for (const Tab& t : tabs) {
        clickSegmentWithTag(t.tag);
        EXPECT_EQ(job->jobTabType, t.tag);
        EXPECT_EQ(shownGroups(), t.groups) << t.tag;
        EXPECT_EQ(isShown(kTitle), t.titleRow) << t.tag;
        EXPECT_EQ(isShown(kIcon), t.iconRow) << t.tag;
        EXPECT_EQ(popover_->settingWindow()->size(), size) << t.tag;
        // Everything shown fits inside the popover.
        EXPECT_LE(popover_->contentView()->childrenRect().bottom(), popover_->contentView()->height())
            << t.tag;
    }

    // The second output's tab shows that output.
    job->jobOutputModel_List.get()[1]->freeFileName.set("Second");
    // Output tags count from 1, so tag 2 is list index 1. The name was changed in the model only,
    // so showing the tab has to bring it into the field.
    clickSegmentWithTag(2);
    EXPECT_EQ(control<QLineEdit>(kFreeName)->text(), "Second");

    // The options tab.
    clickSegmentWithTag(4);
    click(kEditImage);
    click(kAddScan);
    choose(kScannerButton, 4);
    // Both boxes were flipped once, so false here also means that they began checked.
    EXPECT_FALSE(job->isImageProcess);
    EXPECT_FALSE(job->isContinueScan);
    EXPECT_EQ(job->scanBtnStatus, 4);

    EXPECT_TRUE(closeWithButton());
    // The popover was closed on the options tab, 4. Closing puts the job back to the input tab.
    EXPECT_EQ(job->jobTabType, 0);
}

TEST_F(PanelSettingPopoverTest, AJobWithOneOutputHasASingleOutputTab) {
    model_->jobModel_List.set({jobWith(1)});
    start();
    open(2, 0);
    auto* bar = control<KdSegmentedControl>(kTabBar);
    ASSERT_EQ(bar->segmentCount(), 4);
    // With one output the label drops its number, while the tag stays 1 as for the first of
    // several.
    EXPECT_EQ(bar->labelForSegment(1), "Output");
    EXPECT_EQ(popover_->segmentTags()[1], 1);
}

TEST_F(PanelSettingPopoverTest, OnTheScanScreenItEditsTheRunningJobsOutputsThatAreNotWrittenYet) {
    start();
    // openScanScreen() names no panel, so the running job has to be in place before the call.
    surroundings_->running = jobWith(1);
    openScanScreen();
    ASSERT_TRUE(popover_->settingWindow()->isVisible());
    // A single output needs no tab bar, and the title group is left out on this screen.
    EXPECT_THAT(shownGroups(), ElementsAre("_Setting_Output_View"));
    EXPECT_FALSE(isShown(kDelete));
    auto* header = popover_->outlet("_Setting_OutputHeader_View")->findChild<QLabel*>();
    ASSERT_NE(dynamic_cast<KdTitleTextFieldCell*>(header), nullptr);
    EXPECT_TRUE(dynamic_cast<KdTitleTextFieldCell*>(header)->isRounded());
    EXPECT_TRUE(closeWithButton());
    // Closing here brings the scan information back. No browser tile stands for the running job,
    // so nothing is reloaded.
    EXPECT_EQ(surroundings_->scanInfoShown, 1);
    EXPECT_TRUE(surroundings_->reloaded.empty());

    // Three outputs while the second is written: its tab, the first one closed.
    auto job = jobWith(3);
    // outputIndex counts from 0 and tab tags from 1, so index 1 means tag 2. That tag is in
    // segment 1, because the scan screen has no input tab in front.
    job->outputIndex = 1;
    surroundings_->running = job;
    openScanScreen();
    auto* bar = control<KdSegmentedControl>(kTabBar);
    EXPECT_THAT(popover_->segmentTags(), ElementsAre(1, 2, 3));
    EXPECT_EQ(job->jobTabType, 2);
    EXPECT_EQ(bar->selectedSegment(), 1);
    // Segment 0 is the output before the one being written, so it can no longer be edited. Segment
    // 2 is still to come.
    EXPECT_FALSE(bar->isEnabledForSegment(0));
    EXPECT_TRUE(bar->isEnabledForSegment(2));
    EXPECT_THAT(shownGroups(), ElementsAre("_Setting_Tab_View", "_Setting_Output_View"));
    EXPECT_TRUE(closeWithButton());
    // Choosing a tab for editing must not move the job's own position in its outputs.
    EXPECT_EQ(job->outputIndex, 1);

    // The page field's number wins when it is larger.
    surroundings_->pageNumber = 3;
    openScanScreen();
    EXPECT_EQ(job->jobTabType, 3);
}

TEST_F(PanelSettingPopoverTest, APluginOutputShowsTheRowsThePluginAsksFor) {
    // The script sets what the test plug-in reports. It has to be written before start(), which
    // builds the plug-in list.
    makePlugin("Mail.plugin", "title Mail\nshowSummary 1\nsummary To: desk\nshowFileName 0\nshowFileType 1\n"
                              "formats pdf jpg\nexecutable 1\n");
    auto output = pluginOutput("Mail.plugin", "");
    output->fileFormatType = 2;
    model_->outputModel_List.set({output});
    start();
    // This has to follow start(), which creates plugins_, and come before the popover opens and
    // looks for the output's plug-in.
    plugins_->createIDInPluginWithOutputModelList({output});
    open(1, 0);

    // The first plug-in has tag 0. The menu's built-in row is tagged -1.
    EXPECT_EQ(dynamic_cast<KdSettingPopUpButton*>(popover_->item(kOutputType))->selectedTag(), 0);
    EXPECT_TRUE(isShown(kPluginSettings));
    ASSERT_TRUE(isShown(kSummary));
    EXPECT_EQ(control<QTextEdit>(kSummary)->toPlainText(), "To: desk");
    // The script turns the file name off, so the name field goes together with its rule and
    // details. The save folder belongs to folder outputs and is hidden too.
    for (int32_t tag :
         {2205, kFreeName, kUseFileNameRule, kFileNameDetails, kFormatDetails, 2212, kSaveFolder})
        EXPECT_FALSE(isShown(tag)) << tag;
    ASSERT_TRUE(isShown(kFileFormat));
    auto* format = dynamic_cast<KdSettingPopUpButton*>(popover_->item(kFileFormat));
    EXPECT_THAT(format->itemTags(), ElementsAre(0, 2)); // the plug-in's formats only
    EXPECT_EQ(format->selectedTag(), 2);
}

TEST_F(PanelSettingPopoverTest, AFolderOutputShowsNameFormatAndFolderAndHidesFormatOptionsForPNG) {
    auto output = folderOutput(3, "Scan");
    output->saveType = 3;
    output->setFileSavePath(home_);
    model_->outputModel_List.set({output});
    start();
    open(1, 0);
    EXPECT_THAT(shownGroups(), ElementsAre("_Setting_Output_View", "_Setting_Whole_View"));
    EXPECT_FALSE(isShown(kPluginSettings));
    EXPECT_FALSE(isShown(kSummary));
    EXPECT_TRUE(isShown(kFreeName));
    EXPECT_FALSE(isShown(kFormatDetails));
    auto* save = dynamic_cast<KdSettingPopUpButton*>(popover_->item(kSaveFolder));
    EXPECT_EQ(save->selectedTag(), 3);
    // Row 3 has no text in its table. The popover fills it with the output's own path, so the text
    // must equal the folder set above.
    EXPECT_EQ(save->currentText().toStdString(), home_);
    // Changing from format 3 to 0 must bring the details button back at once, without opening the
    // popover again.
    choose(kFileFormat, 0);
    EXPECT_EQ(output->fileFormatType, 0);
    EXPECT_TRUE(isShown(kFormatDetails));
}

TEST_F(PanelSettingPopoverTest, ClosingAJobTakesItsScannerButtonFromEveryOtherJobAndTrimsItsTitle) {
    auto job = jobWith(1);
    auto other = jobWith(1);
    auto third = jobWith(1);
    // Only this job holds the button that is chosen below. The third holds 8 and shows that jobs
    // with another button are left alone.
    other->scanBtnStatus = 4;
    third->scanBtnStatus = 8;
    model_->jobModel_List.set({job, other, third});
    start();
    open(2, 0);
    clickSegmentWithTag(4);
    choose(kScannerButton, 4);
    clickSegmentWithTag(5);
    auto* title = control<QLineEdit>(kTitle);
    title->setText("  Daily  ");
    // QLineEdit emits textEdited only for a user's typing, not for setText(), so the signal is
    // sent by hand.
    emit title->textEdited(title->text());
    EXPECT_EQ(job->job_WholeModel.get()->title.get(), "  Daily  "); // stored while typing
    EXPECT_TRUE(closeWithButton());
    EXPECT_EQ(job->scanBtnStatus, 4);
    // -1 means no scanner button. The job that lost its button gets a new tile image, while the
    // untouched third job's image stays null.
    EXPECT_EQ(other->scanBtnStatus, -1);
    EXPECT_NE(other->dispImage.get(), nullptr);
    EXPECT_EQ(third->scanBtnStatus, 8);
    EXPECT_EQ(third->dispImage.get(), nullptr);
    EXPECT_EQ(job->job_WholeModel.get()->title.get(), "Daily");

    // An emptied title is stored as "".
    open(2, 0);
    // The title is cleared in the model behind the field's back, so it is the close that must turn
    // the missing value into an empty string.
    job->job_WholeModel.get()->title.set(std::nullopt);
    EXPECT_TRUE(closeWithButton());
    EXPECT_EQ(job->job_WholeModel.get()->title.get(), "");
}

TEST_F(PanelSettingPopoverTest, DeleteRemovesThePanelAfterConfirmationOnly) {
    model_->inputModel_List.set({titledInput("A"), titledInput("B")});
    start();
    surroundings_->confirms = false;
    open(0, 1);
    click(kDelete);
    // The question and its answer are handled once the event loop runs, so the result is read only
    // after turning it.
    turnRunLoop();
    EXPECT_TRUE(popover_->settingWindow()->isVisible());
    EXPECT_TRUE(surroundings_->removed.empty());

    surroundings_->confirms = true;
    click(kDelete);
    turnRunLoop();
    EXPECT_FALSE(popover_->settingWindow()->isVisible());
    // Kind 0 and index 1 name panel B. A single entry also shows that the refused first round
    // removed nothing.
    EXPECT_THAT(surroundings_->removed, ElementsAre(std::make_pair(0, int64_t(1))));
    EXPECT_THAT(surroundings_->reloaded, ElementsAre(std::make_pair(0, int64_t(-1)))); // no hover tools
    EXPECT_EQ(popover_->settingPanelResult(), 0);
}

// The question is a window of its own: taking the key from the popover must
// not close it before the answer, or the delete is lost.
TEST_F(PanelSettingPopoverTest, TheDeleteQuestionTakingTheKeyKeepsThePopoverForTheAnswer) {
    model_->inputModel_List.set({titledInput("A"), titledInput("B")});
    start();
    open(0, 1);
    KdPopoverWindow* window = popover_->settingWindow();
    // The hook takes key status away in the middle of the question, as a question window would. It
    // stays set for both rounds.
    surroundings_->whileConfirming = [window] { window->resignKeyWindow(); };
    // The refused round comes first: the popover must outlive the loss of the key by itself,
    // before the accepted round closes it through the delete.
    surroundings_->confirms = false;
    click(kDelete);
    turnRunLoop();
    EXPECT_TRUE(window->isVisible());

    surroundings_->confirms = true;
    click(kDelete);
    turnRunLoop();
    EXPECT_FALSE(window->isVisible());
    EXPECT_THAT(surroundings_->removed, ElementsAre(std::make_pair(0, int64_t(1))));
}

TEST_F(PanelSettingPopoverTest, ItStaysOpenWhileTheOutputCannotMakeAFileName) {
    auto output = folderOutput(0, "");
    // With the naming rule off the free name is the only source of a file name, and it is empty.
    output->isUseFNSetting = false;
    model_->outputModel_List.set({output});
    start();
    open(1, 0);
    EXPECT_FALSE(closeWithButton());
    EXPECT_THAT(shownErrors(), ElementsAre("Err_NonFileNameForJobScan"));
    auto* name = control<QLineEdit>(kFreeName);
    name->setText("  Invoice ");
    emit name->textEdited(name->text());
    // setText() emits neither signal, so both are sent by hand: textEdited for the typing and
    // editingFinished for leaving the field. After both, "  Invoice " is stored without its outer
    // spaces, and the close is accepted.
    emit name->editingFinished();
    EXPECT_EQ(output->freeFileName.get(), "Invoice");
    EXPECT_TRUE(closeWithButton());
}

} // namespace
} // namespace pgw::test
