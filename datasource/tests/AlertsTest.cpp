// The alert texts and their table, the error alerts' buttons and return
// codes, the continue alert and the scanner-button timer.
#include "Alerts.h"
#include "BundleResources.h"
#include "LocalizedStrings.h"
#include "ScriptedDSWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qxds {
namespace {

using test::CScriptedDSWindow;
using test::WindowScript;

// The resource folder and the loaded strings are shared by the whole process. Each test therefore
// starts from the shipped table and hands back an empty folder setting, with a reload each time so
// that no texts from the previous folder stay in use.
class AlertTexts : public ::testing::Test {
protected:
    void SetUp() override {
        SetBundleResourceFolder(QXT72_RESOURCES_DIR);
        ReloadLocalizedStrings();
    }
    void TearDown() override {
        SetBundleResourceFolder({});
        ReloadLocalizedStrings();
    }
};

TEST_F(AlertTexts, EveryErrorHasItsTextsInTheShippedTable) {
    // A lookup that fails returns its key, so a result different from the key proves that the
    // entry exists. Each row name needs two entries, such as "Paper Jam Message" and "Paper Jam
    // Info".
    for (const SErrorAlertRow& row : kErrorAlertRows) {
        for (const char* part : {" Message", " Info"}) {
            const std::string key = std::string(row.name) + part;
            EXPECT_NE(LocalizedString(key), key) << key;
        }
    }
    // This text belongs to codes without a row, so the loop above does not reach it.
    EXPECT_NE(LocalizedString("Unknown Error Info"), "Unknown Error Info");
    EXPECT_EQ(LocalizedString("Paper Jam Message"), "A paper jam has occurred.");
}

TEST_F(AlertTexts, AMissingKeyOrTableShowsTheKey) {
    EXPECT_EQ(LocalizedString("No Such Key"), "No Such Key");
    // The folder is empty at first, which gives the case without a table. The damaged file is
    // added to it later.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qxds_no_strings";
    std::filesystem::create_directories(folder);
    SetBundleResourceFolder(folder.string());
    EXPECT_EQ(LocalizedString("Paper Jam Message"), "Paper Jam Message");
    // A damaged table is not used at all.
    std::ofstream(folder / "Localizable.strings") << "\"Paper Jam Message\" = \"broken\n";
    // The stream was a temporary, so the file is closed and complete by now. The folder setting
    // has not changed, so the reload is what asks for the new file to be read.
    ReloadLocalizedStrings();
    EXPECT_EQ(LocalizedString("Paper Jam Message"), "Paper Jam Message");
    std::filesystem::remove_all(folder);
}

// Bit 27 marks a number of its own; a device code without an alert of its
// own (busy 0x200, I/O error 0x300) shows itself.
TEST_F(AlertTexts, UnknownCodesShowTheirNumber) {
    // Clearing bit 27 (0x8000000) from 0x8000123 leaves 0x123, which is 291 in decimal. The plain
    // code 0x123 has no row and ends in the same text.
    EXPECT_EQ(MakeErrorAlert(0x8000123).message, "An unexpected error has occurred (291).");
    EXPECT_EQ(MakeErrorAlert(0x123).message, "An unexpected error has occurred (291).");
    EXPECT_EQ(MakeErrorAlert(0x200).message, "An unexpected error has occurred (512).");
    EXPECT_EQ(MakeErrorAlert(0x300).message, "An unexpected error has occurred (768).");
    EXPECT_EQ(MakeErrorAlert(0x8000001).message, "An unexpected error has occurred (1).");
    EXPECT_EQ(MakeErrorAlert(0x123).info, LocalizedString("Unknown Error Info"));
}

TEST_F(AlertTexts, ErrorAlertsHaveTheTextsAndButtonsOfTheirRow) {
    const SAlertText jam = MakeErrorAlert(0x30000);
    EXPECT_EQ(jam.message, LocalizedString("Paper Jam Message"));
    EXPECT_EQ(jam.info, LocalizedString("Paper Jam Info"));
    EXPECT_EQ(jam.buttons, (std::vector<std::string>{"OK"}));
    // This is the code with a real choice: OK looks for paper again and Cancel gives up. The jam
    // above can only be acknowledged.
    EXPECT_EQ(MakeErrorAlert(0x800000).buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(MakeErrorAlert(0xA0000).message, LocalizedString("Time out Error Message"));
    EXPECT_EQ(MakeErrorAlert(0xF0000).info, LocalizedString("Unknown DeviceError Info"));
}

// Two codes share the double feed text, but only 0x90000000 lets a key on the scanner answer. The
// message alone therefore does not tell the two cases apart.
TEST_F(AlertTexts, ContinueAlertMessages) {
    EXPECT_EQ(ContinueAlertMessage(0x90000000), LocalizedString("Double Feed Detect Message"));
    EXPECT_EQ(ContinueAlertMessage(0x50000), LocalizedString("Double Feed Detect Message"));
    EXPECT_EQ(ContinueAlertMessage(0xD0000), LocalizedString("Skew Detect Message"));
    EXPECT_EQ(ContinueAlertMessage(0x8000005), "An unexpected error has occurred (5).");
    EXPECT_TRUE(ContinueAlertButtonMayAnswer(0x90000000));
    EXPECT_FALSE(ContinueAlertButtonMayAnswer(0x50000));
}

// Adds a scripted window to the string table, so alerts are recorded and answered from a script
// instead of being shown. Teardown runs in the reverse order of setup.
class ErrorAlerts : public AlertTexts {
protected:
    void SetUp() override {
        AlertTexts::SetUp();
        CScriptedDSWindow::Install();
        // The result of a scanner button is shared state, and -1 means that none was pressed.
        // Without this an answer left by one test could decide the next.
        SetScannerButtonResult(-1);
    }
    void TearDown() override {
        CScriptedDSWindow::Uninstall();
        AlertTexts::TearDown();
    }
    TW_UINT16 Run(uint32_t code, bool backgroundOnly = false) {
        SAlertPresentation presentation;
        presentation.window = &mWindow;
        presentation.backgroundOnly = backgroundOnly;
        return RunErrorAlert(presentation, code);
    }
    CScriptedDSWindow mWindow;
};

// TWRC_CHECKSTATUS comes back for just one pair, code 0x800000 with button 1. The jam is also
// tried with button 2, which its alert does not have, and still cancels.
TEST_F(ErrorAlerts, TheButtonChosenDecidesOnlyForNoPage) {
    struct Case {
        uint32_t code;
        int32_t button;
        TW_UINT16 expected;
    };
    const Case cases[] = {
        {0x800000, 1, TWRC_CHECKSTATUS}, {0x800000, 2, TWRC_CANCEL}, {0x30000, 1, TWRC_CANCEL},
        {0x30000, 2, TWRC_CANCEL},       {0x123, 1, TWRC_CANCEL},    {0x100, 1, TWRC_CANCEL},
    };
    for (const Case& c : cases) {
        // Only the answers are replaced in each pass. The recorded alerts pile up over the loop
        // and are counted after it.
        WindowScript().alertButtons = {c.button};
        EXPECT_EQ(Run(c.code), c.expected) << std::hex << c.code << " button " << c.button;
    }
    EXPECT_EQ(WindowScript().alerts.size(), std::size(cases));
    // The scan panel is kept out of every modal run.
    EXPECT_EQ(WindowScript().scanPanelWorksWhenModal.size(), 2 * std::size(cases));
    // Each alert leaves two records, off before the modal run and on again after it, so six cases
    // leave twelve.
    EXPECT_FALSE(WindowScript().scanPanelWorksWhenModal[0]);
    EXPECT_TRUE(WindowScript().scanPanelWorksWhenModal[1]);
}

// Silent does not mean successful: 0x400000 shows nothing and still cancels, while 0 and
// 0x40000000 let the caller carry on.
TEST_F(ErrorAlerts, SilentCodesShowNothing) {
    EXPECT_EQ(Run(0), TWRC_SUCCESS);
    EXPECT_EQ(Run(0x40000000), TWRC_SUCCESS);
    EXPECT_EQ(Run(0x400000), TWRC_CANCEL);
    EXPECT_TRUE(WindowScript().alerts.empty());
    // With no window to show it on, even the jam gives TWRC_SUCCESS, although the same code
    // cancels once its alert has been answered.
    SAlertPresentation nowhere;
    EXPECT_EQ(RunErrorAlert(nowhere, 0x30000), TWRC_SUCCESS);
}

TEST_F(ErrorAlerts, ABackgroundOnlyHostGetsANotice) {
    WindowScript().alertButtons = {1};
    // The notice goes through the same mapping of button to return code as an alert. It is not
    // modal, so the scan panel is never switched off.
    EXPECT_EQ(Run(0x800000, true), TWRC_CHECKSTATUS);
    ASSERT_EQ(WindowScript().alertWasNotification.size(), 1u);
    EXPECT_TRUE(WindowScript().alertWasNotification[0]);
    EXPECT_TRUE(WindowScript().scanPanelWorksWhenModal.empty());
}

TEST_F(ErrorAlerts, TheNullWindowAnswersWithItsConfiguredButton) {
    // The answers are static and outlive the window object, so they are saved here and put back at
    // the end. The checks in between are EXPECT, which lets a failing test still reach that last
    // step.
    const SNullWindowAnswers saved = CNullDSWindow::Answers();
    CNullDSWindow window;
    SAlertPresentation presentation;
    presentation.window = &window;
    SNullWindowAnswers answers;
    answers.report = false;
    CNullDSWindow::SetAnswers(answers);
    EXPECT_EQ(RunErrorAlert(presentation, 0x800000), TWRC_CANCEL)
        << "unset, \"No Page\" is cancelled: nobody can load paper, looking again would never end";
    answers.alertButton = 2;
    CNullDSWindow::SetAnswers(answers);
    EXPECT_EQ(RunErrorAlert(presentation, 0x800000), TWRC_CANCEL);
    // A button the alert does not have picks the first.
    EXPECT_EQ(RunErrorAlert(presentation, 0x30000), TWRC_CANCEL);
    answers.alertButton = 1;
    CNullDSWindow::SetAnswers(answers);
    EXPECT_EQ(RunErrorAlert(presentation, 0x800000), TWRC_CHECKSTATUS);
    answers.continueTag = 3;
    CNullDSWindow::SetAnswers(answers);
    // A null key reader is enough here, because 0x30000 is not a code that a scanner button may
    // answer and the reader is not called.
    EXPECT_EQ(RunContinueAlert(window, 0x30000, nullptr), kContinueTagKeep);
    CNullDSWindow::SetAnswers(saved);
}

// Key bits that a fake operation panel reports, one poll at a time.
struct FakePanel {
    // Once the queue is empty the panel reports no key, so a script has to list just the polls
    // that matter.
    std::deque<uint32_t> polls;
    int reads = 0;
    // The keys go out through the pointer. The return value is the status of the read, here 0 in
    // every case.
    uint32_t Read(uint32_t* keys) {
        ++reads;
        *keys = polls.empty() ? 0 : polls.front();
        if (!polls.empty())
            polls.pop_front();
        return 0;
    }
};

// Each key bit maps to one tag. With 0xC000 both 0x4000 and 0x8000 are down, and the expected tag
// shows that keep wins over stop.
TEST_F(ErrorAlerts, AScannerButtonAnswersTheHeldDoubleFeedAlert) {
    struct Case {
        uint32_t keys;
        int32_t tag;
    };
    for (const Case& c : {Case{0x4000, kContinueTagKeep}, Case{0x8000, kContinueTagStop},
                          Case{0x2, kContinueTagStart}, Case{0xC000, kContinueTagKeep}}) {
        FakePanel panel;
        // The scripted window gives no tag of its own and waits, so the answer has to come from
        // the timer polling the panel.
        WindowScript().continueTags = {test::kWaitForScannerButton};
        // A key held from before is waited through; the press comes during the alert.
        panel.polls = {0x1, 0};
        // The press is queued only once the alert is up. Had it been in the first list, it would
        // have been taken for a key held from before. The hook refers to the panel of this pass,
        // so each pass sets it anew.
        WindowScript().whileContinueAlert = [&] { panel.polls = {c.keys}; };
        const int32_t tag =
            RunContinueAlert(mWindow, 0x90000000, [&](uint32_t* keys) { return panel.Read(keys); });
        EXPECT_EQ(tag, c.tag) << std::hex << c.keys;
        // The answer is used up when the alert returns, so it cannot close the next one.
        EXPECT_EQ(ScannerButtonResult(), -1);
    }
    ASSERT_FALSE(WindowScript().continueAlerts.empty());
    EXPECT_EQ(WindowScript().continueAlerts.back().buttonMayAnswer, 1);
}

TEST_F(ErrorAlerts, OtherContinueAlertsRunWithoutTheButton) {
    FakePanel panel;
    WindowScript().continueTags = {kContinueTagStart};
    EXPECT_EQ(RunContinueAlert(mWindow, 0x30000, [&](uint32_t* keys) { return panel.Read(keys); }),
              kContinueTagStart);
    // Not a single read means that the panel is left alone for such codes, even though a reader
    // was passed in.
    EXPECT_EQ(panel.reads, 0);
    ASSERT_EQ(WindowScript().continueAlerts.size(), 1u);
    EXPECT_EQ(WindowScript().continueAlerts[0].buttonMayAnswer, 0);
    EXPECT_EQ(WindowScript().continueAlerts[0].message, LocalizedString("Paper Jam Message"));
}

TEST_F(ErrorAlerts, TheTimerIgnoresKeysWhileNoAlertIsVisible) {
    FakePanel panel;
    // Installing the timer first polls until all keys are up. One zero lets that end at once, and
    // the press is queued afterwards so that only the running timer can meet it.
    panel.polls = {0};
    qx::foundation::TimerRef timer =
        installScannerButtonModalTimer(mWindow, [&](uint32_t* keys) { return panel.Read(keys); });
    panel.polls = {0x4000};
    // The timer belongs to the modal panel mode, so it does fire during this run. The key is
    // dropped because no alert is visible, not because nobody polled.
    qx::foundation::RunLoop::current().runFor(0.3, qx::foundation::RunLoopMode::ModalPanel);
    EXPECT_EQ(ScannerButtonResult(), -1);
    // Not in the default mode at all.
    panel.polls = {0x4000};
    const int before = panel.reads;
    qx::foundation::RunLoop::current().runFor(0.3, qx::foundation::RunLoopMode::Default);
    // The count of reads is compared rather than the result, which would be -1 in either case.
    EXPECT_EQ(panel.reads, before);
    removeScannerButtonModalTimer(timer);
    EXPECT_FALSE(timer->isValid());
}

// Waiting for release happens while the timer is being installed and is limited to
// kMaxKeyReleasePolls reads. The run loop never runs in this test, so the exact count belongs to
// that wait alone.
TEST_F(ErrorAlerts, AKeyThatNeverLetsGoDoesNotHangTheAlert) {
    int reads = 0;
    qx::foundation::TimerRef timer = installScannerButtonModalTimer(mWindow, [&](uint32_t* keys) {
        ++reads;
        *keys = 0x8000;
        return 0u;
    });
    EXPECT_EQ(reads, kMaxKeyReleasePolls);
    // The reader refers to a local counter, so the timer has to go before the test returns.
    removeScannerButtonModalTimer(timer);
}

} // namespace
} // namespace qxds
