// The setting validation: which checks each caller runs, the JPEG rule
// against the colour settings and the pages, the destination folder, and
// the controls put back after a refusal.
#include "app/views/settings/SettingValidation.h"
#include "KdPopoverWindow.h"
#include "KdWindow.h"
#include "SettingsFixture.h"
#include "app/views/settings/SettingPopUpButtons.h"
#include "ui/ViewTag.h"

#include <QCheckBox>
#include <QLineEdit>

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace pgw::test {
namespace {

namespace fs = std::filesystem;
using Errors = std::vector<std::string>;

// Each test builds panels, runs SettingValidation on them against the scripted host_, and reads
// the verdict from the returned bool and from the error names in shownErrors(). Errors pile up
// over a test, so one list at the end shows how many checks refused and in which order. Panels are
// shared models, which lets a test cure one fault and check the same job again. Only tests of the
// controls call openPopover().
class SettingValidationTest : public SettingsTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the folder is made under root_.
        SettingsTest::SetUp();
        folder_ = root_ + "/out";
        fs::create_directories(folder_);
    }
    // An output saving to its own folder.
    std::shared_ptr<OutputModel> intoFolder(int32_t format, const std::string& name = "Scan") {
        auto out = folderOutput(format, name);
        // Save type 3 makes the stored path count. With the existing folder and the default name,
        // such an output passes the folder and name checks, so a refusal comes from whatever fault
        // the test adds.
        out->saveType = 3;
        out->setFileSavePath(folder_);
        return out;
    }
    // Tag 1032 serves throughout as an ordinary sender; kTagJobTabControl and kTagScanScreenOutput
    // are the ones that change which checks run.
    bool check(int32_t senderTag, std::shared_ptr<PanelModel> panel) {
        return validation_.checkSettingValue(CheckSender::control(senderTag), std::move(panel));
    }
    // The popover's controls, reached by tag as the checks reach them.
    void openPopover(std::shared_ptr<PanelModel> panel) {
        // The controls are children of content_, which owns them, so a second call destroys the
        // earlier set and replaces the plain pointers. The host gets a plain pointer too, and
        // content_ must outlive its use.
        content_ = std::make_unique<QWidget>();
        colorMode_ = new ColorModePopUpButton(true, content_.get());
        qx::ui::setTag(colorMode_, kTagColorModePopUp);
        driverBox_ = new QCheckBox(content_.get());
        qx::ui::setTag(driverBox_, kTagUseDriverSettingBox);
        nameField_ = new QLineEdit(content_.get());
        qx::ui::setTag(nameField_, kTagFreeNameField);
        format_ = new FileFormatPopUpButton(content_.get());
        qx::ui::setTag(format_, kTagFileFormatPopUp);
        save_ = new FileSavePopUpButton(content_.get());
        qx::ui::setTag(save_, kTagFileSavePopUp);
        host_->popoverContent = content_.get();
        host_->popoverPanel = std::move(panel);
    }

    std::string folder_;
    // host_ belongs to the base class and therefore exists already when this initialiser runs.
    SettingValidation validation_{host_};
    std::unique_ptr<QWidget> content_;
    ColorModePopUpButton* colorMode_ = nullptr;
    QCheckBox* driverBox_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    FileFormatPopUpButton* format_ = nullptr;
    FileSavePopUpButton* save_ = nullptr;
};

TEST_F(SettingValidationTest, NothingToCheckOutsideOutputsAndJobs) {
    // Colour mode 5 would rule out JPEG in a job, but an input alone has no output to compare it
    // with.
    EXPECT_TRUE(check(1032, inputWithColorMode(5)));
    EXPECT_TRUE(check(1032, nullptr));
    EXPECT_TRUE(validation_.checkSettingValue(CheckSender::popover(), nullptr)); // no popover open
    EXPECT_TRUE(shownErrors().empty());
}

TEST_F(SettingValidationTest, TheJobTabDecidesWhichChecksRun) {
    // A black-and-white job with a JPEG output that may not go without a name.
    auto out = intoFolder(2, "");
    // With the naming rule off and an empty name, the output has two faults, name and format.
    // Names are checked before formats, so the error reported for a tab tells which of the two
    // checks ran: the format error at tab 0 means that the name was not looked at.
    out->isUseFNSetting = false;
    struct Case {
        int32_t tab;
        const char* error; // none: passes
    } cases[] = {
        {0, "Err_NotCreateJpegFromAutoBW"},
        {1, "Err_NonFileNameForJobScan"},
        {2, "Err_NonFileNameForJobScan"}, // names are checked for every output
        {4, nullptr},
        {5, nullptr},
    };
    for (const auto& c : cases) {
        // A fresh presenter for each case, or the errors of earlier tabs would still be in the
        // list.
        alerts_ = std::make_shared<HeadlessAlertPresenter>();
        AlertPresenter::setCurrent(alerts_);
        auto job = jobOf(inputWithColorMode(5), {out});
        job->jobTabType = c.tab;
        EXPECT_EQ(check(kTagJobTabControl, job), c.error == nullptr) << c.tab;
        EXPECT_EQ(shownErrors(), c.error ? Errors{c.error} : Errors{}) << c.tab;
    }
    // Any other sender runs every check.
    auto job = jobOf(inputWithColorMode(5), {out});
    // Tab 4 passed above when the tab bar was the sender. The refusal here shows that the stored
    // tab matters only for that sender.
    job->jobTabType = 4;
    EXPECT_FALSE(check(1032, job));

    // The format is checked for the tab's output only.
    out->freeFileName.set("Scan");
    // The job has a single output, so tab 2 has none whose format could be checked and the JPEG
    // passes. Tab 1 points at that output and is refused.
    job->jobTabType = 2;
    EXPECT_TRUE(check(kTagJobTabControl, job));
    job->jobTabType = 1;
    EXPECT_FALSE(check(kTagJobTabControl, job));
}

TEST_F(SettingValidationTest, TheChecksRunInTheirOrderAndStopAtTheFirstRefusal) {
    host_->plugins["Print.plugin"] = FakePlugin{.executable = false};
    // Three faults are present together from the start: a plug-in that cannot execute, a name with
    // a leading dot, and JPEG from colour mode 5. Each step cures the one just reported, so the
    // next error shows which check comes after it.
    auto job = jobOf(inputWithColorMode(5), {pluginOutput("Print.plugin", "id1"), intoFolder(2, ".x")});
    EXPECT_FALSE(check(1032, job));
    host_->plugins["Print.plugin"].executable = true;
    EXPECT_FALSE(check(1032, job));
    // The list holds shared pointers, so the edit reaches the job's own output.
    job->jobOutputModel_List.get()[1]->freeFileName.set("x");
    EXPECT_FALSE(check(1032, job));
    job->jobInputModel_List.get()[0]->scnStColorType = 1;
    // The folder fault is added only now, together with the cure of the colour mode, and leaves
    // the folder check as the only one to refuse.
    fs::remove_all(folder_);
    EXPECT_FALSE(check(1032, job));
    EXPECT_EQ(shownErrors(), (Errors{"Err_UnableExecute", "Err_HeadCharDotFileName",
                                     "Err_NotCreateJpegFromAutoBW", "Err_NotFindSaveFPath"}));
}

TEST_F(SettingValidationTest, JpegIsRefusedWherePagesCanBeBlackAndWhite) {
    // The rows pin down two separate rules. Without driver settings only colour mode 5 is refused.
    // With them, detection off looks at the pixel type and refuses 0, while detection on looks at
    // its mode: 1 passes, 0 and 2 are refused. In the row 1, 1, 0, 2 pixel type 2 does not help,
    // because detection is on.
    struct Case {
        bool driver;
        int32_t colorType, detect, mode, pixelType;
        bool passes;
    } cases[] = {
        {false, 5, 0, 0, 2, false},
        {false, 1, 1, 0, 0, true}, // without driver settings only the colour mode
                                   // counts
        {false, 0, 0, 0, 2, true},
        {true, 5, 0, 1, 2, true}, // with them the colour mode does not
        {true, 1, 1, 1, 1, true},
        {true, 1, 1, 2, 1, false},
        {true, 1, 1, 0, 2, false},
        {true, 1, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        auto input = inputWithColorMode(c.colorType);
        input->isUseDriverSetting = c.driver;
        input->ccap_KDI_DETECTPAGETYPE = c.detect;
        input->ccap_KDI_DETECTPAGETYPE_MODE = c.mode;
        input->icap_PIXELTYPE = uint16_t(c.pixelType);
        // The JPEG output sits between two others, so a check of just the first or the last output
        // would miss it.
        auto jpeg = jobOf(input, {intoFolder(0), intoFolder(2), intoFolder(1)});
        EXPECT_EQ(check(1032, jpeg), c.passes)
            << c.driver << c.colorType << c.detect << c.mode << c.pixelType;
        // Without the JPEG output the same job passes.
        auto pdf = jobOf(input, {intoFolder(0), intoFolder(1)});
        EXPECT_TRUE(check(1032, pdf));
    }
}

TEST_F(SettingValidationTest, ThePagesAreCheckedOnlyByTheOutputButton) {
    auto page = std::make_shared<ImageInfoModel>();
    page->imgInfo_bpp = 24;
    auto edited = std::make_shared<ImageInfoModel>();
    edited->imgInfo_bpp = 8;
    // Eight bits per pixel would pass by themselves; it is the conversion flag that makes this
    // page black and white. The job's colour mode is 1, so a refusal can come only from the pages.
    edited->isConvertedBW = true;
    host_->pages = {page, edited};
    auto jpeg = jobOf(inputWithColorMode(1), {intoFolder(2)});
    EXPECT_TRUE(check(1032, jpeg));
    EXPECT_FALSE(check(kTagScanScreenOutput, jpeg));
    EXPECT_TRUE(check(kTagScanScreenOutput, jobOf(inputWithColorMode(1), {intoFolder(0)})));
    // The same page passes without the flag. One bit per pixel on the other page then refuses
    // without any flag, so either condition on a single page is enough.
    edited->isConvertedBW = false;
    EXPECT_TRUE(check(kTagScanScreenOutput, jpeg));
    page->imgInfo_bpp = 1;
    EXPECT_FALSE(check(kTagScanScreenOutput, jpeg));
    EXPECT_EQ(shownErrors(), (Errors{"Err_NotCreateJpegFromAutoBW", "Err_NotCreateJpegFromAutoBW"}));
}

TEST_F(SettingValidationTest, TheFolderMustExistAndBeWritable) {
    auto out = intoFolder(0);
    EXPECT_TRUE(check(1032, out));
    out->saveType = 4; // the folder-choosing command: checked once a folder is stored
    out->setFileSavePath(std::string());
    EXPECT_TRUE(check(1032, out));
    // The same empty path that passed under type 4 is refused under type 3. After it come a path
    // that does not exist and a folder that cannot be written to, each with its own error.
    out->saveType = 3;
    EXPECT_FALSE(check(1032, out));
    out->setFileSavePath(folder_ + "/gone");
    EXPECT_FALSE(check(1032, out));
    out->setFileSavePath(folder_);
    ::chmod(folder_.c_str(), 0500);
    // Mode 0500 leaves the folder readable but not writable. The owner's rights are restored right
    // after the check, before anything else has to use or remove the folder.
    EXPECT_FALSE(check(1032, out));
    ::chmod(folder_.c_str(), 0700);
    EXPECT_EQ(shownErrors(),
              (Errors{"Err_NonSaveFilePath", "Err_NotFindSaveFPath", "Err_RightOfAccessFile"}));
}

TEST_F(SettingValidationTest, PluginOutputsSkipTheFolderAndTheNameWhereThePluginNamesItself) {
    // A plug-in that offers no file name excuses the output from the name check. This one also has
    // an empty name, no naming rule and a missing folder, and still passes.
    host_->plugins["Print.plugin"] = FakePlugin{.offersFileName = false};
    host_->plugins["Open.plugin"] = FakePlugin{.offersFileName = true};
    auto print = pluginOutput("Print.plugin", "a");
    print->freeFileName.set("");
    print->isUseFNSetting = false;
    print->saveType = 3;
    print->setFileSavePath(folder_ + "/gone");
    EXPECT_TRUE(check(1032, jobOf(inputWithColorMode(1), {print})));

    auto open = pluginOutput("Open.plugin", "b");
    open->freeFileName.set("");
    open->isUseFNSetting = false;
    EXPECT_FALSE(check(1032, jobOf(inputWithColorMode(1), {open})));
    // A plug-in that is not loaded is checked like a folder output.
    auto missing = pluginOutput("Gone.plugin", "c");
    // The colon makes the name invalid, so the error proves that the name check ran although the
    // plug-in is unknown to the host.
    missing->freeFileName.set("a:b");
    EXPECT_FALSE(check(1032, jobOf(inputWithColorMode(1), {missing})));
    EXPECT_EQ(shownErrors(), (Errors{"Err_NonFileNameForJobScan", "Err_InValidFileName"}));
}

TEST_F(SettingValidationTest, FreeNamesAreTrimmedAndNamesThatLeaveTheFolderAreRefused) {
    auto spaces = intoFolder(0, "   ");
    // Without the date and time an empty name leaves nothing to build a file name from. The error
    // is Err_NonFileName here, not the Err_NonFileNameForJobScan given where the naming rule is
    // off.
    spaces->isAddDateTime = false;
    EXPECT_FALSE(check(1032, jobOf(inputWithColorMode(1), {spaces})));
    // Trimming is written back to the model even when the name is then refused: three spaces
    // become an empty string.
    EXPECT_EQ(spaces->freeFileName.get(), std::string());
    auto padded = intoFolder(0, "  Memo  ");
    EXPECT_TRUE(check(1032, jobOf(inputWithColorMode(1), {padded})));
    EXPECT_EQ(padded->freeFileName.get(), std::string("Memo"));

    // The leading dot is tested before the characters, so "../up" is reported for its dot although
    // it also contains a slash. Control characters are refused like the slash.
    for (const char* name : {"../up", "a/b", "..", "tab\there", "line\nfeed", "nul\x01"}) {
        EXPECT_FALSE(check(1032, jobOf(inputWithColorMode(1), {intoFolder(0, name)}))) << name;
    }
    EXPECT_EQ(shownErrors(), (Errors{"Err_NonFileName", "Err_HeadCharDotFileName", "Err_InValidFileName",
                                     "Err_HeadCharDotFileName", "Err_InValidFileName", "Err_InValidFileName",
                                     "Err_InValidFileName"}));
}

TEST_F(SettingValidationTest, NothingIsCheckedWhileThePopoverClosesForADeletion) {
    // Result 1 marks the deletion. The panel has a missing name and an impossible JPEG, so passing
    // without an alert shows that the checks were skipped altogether.
    host_->panelResult = 1;
    auto out = intoFolder(2, "");
    out->isUseFNSetting = false;
    EXPECT_TRUE(check(1032, jobOf(inputWithColorMode(5), {out})));
    EXPECT_TRUE(alerts_->shown().empty());
}

TEST_F(SettingValidationTest, TheChangedControlIsCheckedAndPutBackOnTheNextTurn) {
    auto out = intoFolder(0);
    auto job = jobOf(inputWithColorMode(5), {out});
    job->jobTabType = 1;
    openPopover(job);
    format_->selectItemWithTag(2); // the user picks JPEG; the model still says PDF
    // The sender's tag says which value to take from its control instead of the model. The stored
    // format 0 would pass; the selected 2 is what gets refused.
    EXPECT_FALSE(validation_.checkFileFormat(CheckSender::control(kTagFileFormatPopUp), job));
    // The control still shows the refused choice when the check returns. It goes back to the
    // model's value one turn later, so code that reads it straight after a refusal sees the wrong
    // one.
    EXPECT_EQ(format_->selectedTag(), 2);
    turnRunLoop();
    EXPECT_EQ(format_->selectedTag(), 0);

    // The roles are swapped: the model now holds a valid pair, JPEG with colour mode 1, and the
    // pop-up's mode 5 is the refused half.
    out->fileFormatType = 2;
    job->jobInputModel_List.get()[0]->scnStColorType = 1;
    colorMode_->selectItemWithTag(5);
    EXPECT_FALSE(validation_.checkFileFormat(CheckSender::control(kTagColorModePopUp), job));
    turnRunLoop();
    EXPECT_EQ(colorMode_->selectedTag(), 1);

    // With the driver's settings detection mode 2 gives black-and-white pages.
    auto& input = *job->jobInputModel_List.get()[0];
    input.ccap_KDI_DETECTPAGETYPE = 1;
    input.ccap_KDI_DETECTPAGETYPE_MODE = 2;
    // The model still has the driver settings off, under which colour mode 1 passes. Only the
    // ticked box brings detection mode 2 into play, and the refusal clears it again.
    driverBox_->setChecked(true);
    EXPECT_FALSE(validation_.checkFileFormat(CheckSender::control(kTagUseDriverSettingBox), job));
    turnRunLoop();
    EXPECT_FALSE(driverBox_->isChecked());
    EXPECT_EQ(shownErrors().size(), 3u);
}

TEST_F(SettingValidationTest, ThePopoverChecksItsOwnFieldAndSaveChoice) {
    auto out = intoFolder(0, "Stored");
    openPopover(out);
    nameField_->setText("  Typed  ");
    save_->selectItemWithTag(3);
    // For the popover as sender the panel comes from the host, so null is passed. The typed name
    // is trimmed and stored in both the model and the field.
    EXPECT_TRUE(validation_.checkSettingValue(CheckSender::popover(), nullptr));
    EXPECT_EQ(out->freeFileName.get(), std::string("Typed"));
    EXPECT_EQ(nameField_->text(), "Typed");

    // The pop-up's choice is checked, then put back to the stored one.
    out->saveType = 0;
    out->setFileSavePath(folder_ + "/gone");
    // The stored type 0 would not look at the missing path; the selected type 3 does and is
    // refused. The pop-up is back at 0 as soon as the call returns, with no turn of the run loop.
    save_->selectItemWithTag(3);
    EXPECT_FALSE(validation_.checkSettingValue(CheckSender::popover(), nullptr));
    EXPECT_EQ(save_->selectedTag(), 0);
    EXPECT_EQ(shownErrors(), (Errors{"Err_NotFindSaveFPath"}));
}

TEST_F(SettingValidationTest, ThePopoverStaysOpenWhileItsPanelIsRefused) {
    KdWindow parent;
    parent.resize(500, 400);
    parent.show();
    KdPopoverWindow popover;
    popover.resize(300, 200);
    KdWindow::beginModalWindow({.window = &popover, .parent = &parent});
    // Closing is allowed as far as the window itself is concerned, so the installed check is the
    // only thing that can keep it open.
    popover.setIsValidClose(true);
    auto out = intoFolder(0, "a|b");
    host_->popoverPanel = out;
    validation_.installPopoverCheck();
    // Losing key status is what makes the popover try to close. The bar in the name refuses the
    // first try, and the same step succeeds once the name is valid.
    popover.resignKeyWindow();
    turnRunLoop();
    EXPECT_TRUE(popover.isVisible());
    out->freeFileName.set("ab");
    popover.resignKeyWindow();
    turnRunLoop();
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(shownErrors(), (Errors{"Err_InValidFileName"}));
    // The check is held for the whole class, not by this window. It has to be cleared here, or
    // later popovers would call into a validation that is destroyed with this test.
    KdPopoverWindow::setSettingCheck(nullptr);
}

TEST_F(SettingValidationTest, TheJobFlowsCheckIsThisValidation) {
    // The local name hides the fixture's check(), so both calls below go through the returned
    // function. They differ only in colour mode, 5 against 1, for the same JPEG output.
    auto check = validation_.jobFlowCheck();
    auto out = intoFolder(2);
    EXPECT_FALSE(check(1032, jobOf(inputWithColorMode(5), {out})));
    EXPECT_TRUE(check(1032, jobOf(inputWithColorMode(1), {out})));
}

} // namespace
} // namespace pgw::test
