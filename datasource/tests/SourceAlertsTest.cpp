// The data source's alerts against a simulated scanner: error alerts, the
// continue alert and the roller and pad reminder.
#include "SimSourceFixture.h"

namespace qxds {
namespace {

using test::WindowScript;

// Each test gets a fresh simulator but no open source, so counts and preferences can be put in
// place first.
class SourceAlerts : public test::SimSource {};

TEST_F(SourceAlerts, ShowAlertClearsTheConditionCode) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // The failure code is planted first, so that the success code read afterwards can only come
    // from ShowAlert.
    Source()->SetConditionCode(TWCC_BUMMER, TWRC_FAILURE);
    WindowScript().alertButtons = {1};
    EXPECT_EQ(Source()->ShowAlert(0x800000), TWRC_CHECKSTATUS);
    EXPECT_EQ(Source()->GetConditionCode(), TWCC_SUCCESS);
    ASSERT_EQ(WindowScript().alerts.size(), 1u);
    EXPECT_EQ(WindowScript().alerts[0].message, LocalizedString("No Page Message"));
    EXPECT_FALSE(WindowScript().alerts[0].makersStyle);
}

TEST_F(SourceAlerts, WithoutAWindowClassTheNullWindowAnswers) {
    test::CScriptedDSWindow::Uninstall();
    // Copied by value, because these answers are static and outlive the source; they are put back
    // at the end for later tests.
    const SNullWindowAnswers saved = CNullDSWindow::Answers();
    SNullWindowAnswers answers;
    answers.report = false;
    answers.alertButton = 2;
    CNullDSWindow::SetAnswers(answers);
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    EXPECT_EQ(Source()->ShowAlert(0x800000), TWRC_CANCEL);
    CNullDSWindow::SetAnswers(saved);
}

TEST_F(SourceAlerts, TheContinueAnswerAndTheDeviceCheckAfterIt) {
    struct Case {
        int32_t tag;
        int32_t expected;
    };
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    for (const Case& c :
         {Case{kContinueTagStart, 2}, Case{kContinueTagKeep, 0}, Case{kContinueTagStop, 3}, Case{99, 3}}) {
        WindowScript().continueTags = {c.tag};
        // Without this the count of command 0xC7 would run on from case to case; emptied, it must
        // be one each time.
        sim->clearRecord();
        Source()->Device()->SetScannerError(0x30000);
        EXPECT_EQ(Source()->ShowContinueModeAlert(0x30000), c.expected) << c.tag;
        EXPECT_EQ(Source()->Device()->GetScannerError(), 0u);
        EXPECT_EQ(sim->count(0xC7), 1u) << "ERROR CLEAR";
    }
}

TEST_F(SourceAlerts, TheScannersKeepButtonKeepsTheHeldDoubleFeed) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // No scripted tag answers here; the window waits for the scanner, and the key pressed in
    // whileContinueAlert supplies the answer, 0, the same as the keep tag gives.
    WindowScript().continueTags = {test::kWaitForScannerButton};
    WindowScript().whileContinueAlert = [&] { sim->pressSecondaryKey(); };
    EXPECT_EQ(Source()->ShowContinueModeAlert(0x90000000), 0);
    ASSERT_EQ(WindowScript().continueAlerts.size(), 1u);
    EXPECT_EQ(WindowScript().continueAlerts[0].buttonMayAnswer, 1);
    EXPECT_EQ(ScannerButtonResult(), -1);
}

TEST_F(SourceAlerts, TheRollerAndPadRemindersShowFromTheirThresholds) {
    struct Case {
        uint32_t roller, pad;
        std::vector<bool> reminders; // isPad of each
    };
    // Both limits count as reached at the exact number, 200000 and 10000; one page less gives no
    // reminder. When both are due, the roller's, false, precedes the pad's, true.
    const Case cases[] = {
        {199999, 9999, {}},
        {200000, 9999, {false}},
        {199999, 10000, {true}},
        {250000, 12000, {false, true}},
    };
    for (const Case& c : cases) {
        // The page stores the total at the last exchange: 300000 - 199999 = 100001. The total must
        // not be below either count, or the unsigned difference wraps.
        PutCounts(300000, c.roller, c.pad);
        WindowScript().rollerAlerts.clear();
        ASSERT_EQ(Open(), TWRC_SUCCESS);
        Source()->ShowRollerExchangeAlert();
        EXPECT_EQ(WindowScript().rollerAlerts, c.reminders) << c.roller << " " << c.pad;
        // Once per open.
        Source()->ShowRollerExchangeAlert();
        EXPECT_EQ(WindowScript().rollerAlerts, c.reminders);
        ASSERT_EQ(Close(), TWRC_SUCCESS);
    }
}

TEST_F(SourceAlerts, StoredThresholdsAndTheTextCheck) {
    qx::foundation::PropertyList prefs;
    prefs.Set("ExchangeRollerCount", qx::foundation::Value(int64_t{50}));
    prefs.Set("ExchangePadCount", qx::foundation::Value(int64_t{60}));
    prefs.Set("CheckErrorMessage", qx::foundation::Value(true));
    PutPreferences(prefs);
    // A roller count of 50 meets its stored limit of 50 while 59 misses the pad's 60, so enabling
    // shows the roller's reminder alone.
    PutCounts(1000, 50, 59);
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    EXPECT_EQ(EnableWithoutUI(), TWRC_SUCCESS);
    EXPECT_EQ(WindowScript().rollerAlerts, std::vector<bool>{false});
    ASSERT_EQ(WindowScript().alerts.size(), std::size(kCheckErrorOrder));
    EXPECT_EQ(WindowScript().alerts[0].message, LocalizedString("Device Not Found Message"));
    EXPECT_EQ(WindowScript().alerts[1].message, LocalizedString("Cover Open Message"));
    EXPECT_EQ(WindowScript().alerts.back().message, "An unexpected error has occurred (1).");
}

TEST_F(SourceAlerts, NoReminderWithoutAWindowClassOrAScanner) {
    test::CScriptedDSWindow::Uninstall();
    // Both counts lie past the limits that apply without stored preferences, so only the absent
    // window class can keep the reminders away.
    PutCounts(300000, 250000, 12000);
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    Source()->ShowRollerExchangeAlert();
    EXPECT_TRUE(WindowScript().rollerAlerts.empty());
    ASSERT_EQ(Close(), TWRC_SUCCESS);

    test::CScriptedDSWindow::Install();
    // Only the shared slot is emptied. SetupScanner then reports success without making a device,
    // which is why Open still works.
    test::SourceSimulator().reset();
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    Source()->ShowRollerExchangeAlert();
    EXPECT_TRUE(WindowScript().rollerAlerts.empty());
}

} // namespace
} // namespace qxds
