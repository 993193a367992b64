// The progress window with its cancel request, the scan panel of manual
// feeding, and the shields of a scan.
#include "FWindow.h"
#include "TagAccess.h"
#include "UIFixture.h"

#include <QAbstractButton>
#include <QTest>

namespace qxds::test {
namespace {

using qxds::ui::kTagProgressCancel;
using qxds::ui::kTagScanPanelStart;
using qxds::ui::kTagScanPanelStatus;
using qxds::ui::kTagScanPanelStop;

// Finds the controls by their tags, as the windows' own code does not hand out the buttons. Both
// helpers use the lookup's result directly, so the tag must exist in the given window, and Click()
// also needs it to belong to a button.
class ProgressPanel : public UISource {
protected:
    bool Enabled(QWidget* window, int tag) { return qx::ui::itemInViewFromTag(window, tag)->isEnabled(); }
    void Click(QWidget* window, int tag) {
        qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(window, tag))->click();
    }
};

TEST_F(ProgressPanel, CancelIsAskedUntilTheWindowShowsAgain) {
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    c.showProgressWindow();
    ASSERT_TRUE(c.progressWindow()->isVisible());
    EXPECT_TRUE(c.progressSessionRunning());
    EXPECT_FALSE(c.idleProgress());
    Click(c.progressWindow(), kTagProgressCancel);
    EXPECT_FALSE(Enabled(c.progressWindow(), kTagProgressCancel));
    // The request is a lasting state and not a single event: asking does not use it up, so a scan
    // that polls late or repeatedly still learns of the cancel.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(c.idleProgress());
    // A second show re-enables cancel and starts no second session.
    c.showProgressWindow();
    EXPECT_TRUE(Enabled(c.progressWindow(), kTagProgressCancel));
    EXPECT_TRUE(c.progressSessionRunning());
    EXPECT_FALSE(c.idleProgress());
}

TEST_F(ProgressPanel, SuspendAndResumeKeepTheWindowOnScreen) {
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    c.resumeProgressWindow(); // not on screen: nothing
    EXPECT_FALSE(c.progressSessionRunning());
    c.showProgressWindow();
    // Suspending ends the session but leaves the window visible, so the two states have to be
    // checked separately.
    c.suspendProgressWindow();
    EXPECT_FALSE(c.progressSessionRunning());
    EXPECT_TRUE(c.progressWindow()->isVisible());
    c.resumeProgressWindow();
    EXPECT_TRUE(c.progressSessionRunning());
    c.hideProgressWindow();
    EXPECT_FALSE(c.progressWindow()->isVisible());
    EXPECT_FALSE(c.progressSessionRunning());
    c.hideProgressWindow(); // a second time: nothing
}

TEST_F(ProgressPanel, ClosingTheWindowMidScanAsksForTheCancel) {
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    c.showMainWindow();
    c.setShield(true);
    c.showProgressWindow();
    // With the shield up, close() is refused and counts as a cancel of the running scan, which
    // idleProgress() then reports.
    EXPECT_FALSE(c.mainWindow()->close()); // shielded: it stays
    EXPECT_TRUE(c.isMainWindowVisible());
    EXPECT_TRUE(c.idleProgress());
    // A close request is posted with a delay, so its absence means something only after the event
    // loop has had time to deliver it.
    RunLoopFor(0.2);
    EXPECT_EQ(Count("CloseRequestNotification"), 0);

    // Closing the progress window itself is its Cancel.
    c.showProgressWindow();
    ASSERT_FALSE(c.idleProgress());
    EXPECT_FALSE(c.progressWindow()->close());
    EXPECT_TRUE(c.progressWindow()->isVisible());
    EXPECT_TRUE(c.idleProgress());
}

TEST_F(ProgressPanel, TheLastPressOfTheScanPanelCounts) {
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    // Enables both buttons first, because click() on a disabled button does nothing in Qt.
    c.updateScanPanel(0x10003);
    EXPECT_EQ(c.scanPanelStatus(), 0);
    Click(c.scanPanel(), kTagScanPanelStart);
    Click(c.scanPanel(), kTagScanPanelStop);
    // The status is 0 for no press, 1 for start and 2 for stop. A later press replaces the earlier
    // one, so the values are not combined.
    EXPECT_EQ(c.scanPanelStatus(), 2);
    Click(c.scanPanel(), kTagScanPanelStart);
    EXPECT_EQ(c.scanPanelStatus(), 1);
    c.clearScanPanelButtonStatus();
    EXPECT_EQ(c.scanPanelStatus(), 0);
}

TEST_F(ProgressPanel, TheFlagWordEnablesButtonsAndPicksTheText) {
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    struct Case {
        uint32_t flags;
        bool start, stop;
        const char* textKey;
    };
    // Bit 0 enables start, bit 1 enables stop and 0x10000 selects the scanning text, each
    // independently. 0x10002 therefore gives stop alone with "Scanning", while 3 gives both
    // buttons with the other text. The text keys must match the string table exactly as spelled.
    const Case cases[] = {{0x10003, true, true, "Scanning"},
                          {3, true, true, "Wainting"},
                          {0x10002, false, true, "Scanning"},
                          {0, false, false, "Wainting"}};
    for (const Case& k : cases) {
        c.updateScanPanel(k.flags);
        EXPECT_EQ(Enabled(c.scanPanel(), kTagScanPanelStart), k.start) << k.flags;
        EXPECT_EQ(Enabled(c.scanPanel(), kTagScanPanelStop), k.stop) << k.flags;
        EXPECT_EQ(qxds::ui::GetItemString(c.scanPanel(), kTagScanPanelStatus),
                  QString::fromStdString(LocalizedString(k.textKey)));
    }
    // Enabled again after the continue alert: as the last flag word says.
    c.updateScanPanel(0x10002);
    c.setScanPanelEnabled(false);
    EXPECT_FALSE(Enabled(c.scanPanel(), kTagScanPanelStop));
    c.setScanPanelEnabled(true);
    EXPECT_FALSE(Enabled(c.scanPanel(), kTagScanPanelStart));
    EXPECT_TRUE(Enabled(c.scanPanel(), kTagScanPanelStop));
}

TEST_F(ProgressPanel, TheScanPanelComesBackWhereItWasHidden) {
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    c.showScanPanel();
    ASSERT_TRUE(c.isScanPanelVisible());
    EXPECT_EQ(Count("ShowQXWindowNotification"), 1);
    // A person feeding by hand sees the panel.
    EXPECT_GT(c.isScanPanelAlphaValue(), 0.0f);
    // Moves the panel away from its initial place, so that coming back to the moved position
    // cannot be mistaken for a fresh default placement.
    c.scanPanel()->move(c.scanPanel()->pos() + QPoint(40, 25));
    const QPoint moved = c.scanPanel()->pos();
    c.hideScanPanel();
    EXPECT_FALSE(c.isScanPanelVisible());
    EXPECT_EQ(Count("HideQXWindowNotification"), 1);
    c.showScanPanel();
    EXPECT_EQ(c.scanPanel()->pos(), moved);
    c.hideScanPanel();
    c.hideScanPanel(); // hidden: no second notice
    EXPECT_EQ(Count("HideQXWindowNotification"), 2);
}

TEST_F(ProgressPanel, AModalRunOfTheScanPanelShieldsTheProgressWindow) {
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    c.showProgressWindow();
    c.showScanPanel();
    // Leaves a status of 1 behind, so the check for 0 below shows that beginning the session
    // clears an old press.
    Click(c.scanPanel(), kTagScanPanelStart);
    const auto session = c.beginScanPanelModalSession();
    EXPECT_EQ(c.scanPanelStatus(), 0); // the marks start afresh
    EXPECT_NE(ShieldWindowOf(c.progressWindow()), nullptr);
    Click(c.scanPanel(), kTagScanPanelStop);
    c.idleScanPanel();
    // The status has to be read before the session ends, since ending it clears the marks and
    // lifts the shield from the progress window.
    EXPECT_EQ(c.scanPanelStatus(), 2);
    c.endScanPanelModalSession(session);
    EXPECT_EQ(ShieldWindowOf(c.progressWindow()), nullptr);
    EXPECT_EQ(c.scanPanelStatus(), 0);
}

TEST_F(ProgressPanel, ShieldsCoverOnlyWindowsOnScreen) {
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    c.setShield(true); // hidden: left alone
    EXPECT_EQ(c.mainWindow()->shieldWindow(), nullptr);
    c.showMainWindow();
    c.setShield(true);
    c.setShield(true); // one shield only
    EXPECT_NE(c.mainWindow()->shieldWindow(), nullptr);
    // A single call removes the shield although it was set twice: the shield is a state, not a
    // count of nested calls.
    c.setShield(false);
    EXPECT_EQ(c.mainWindow()->shieldWindow(), nullptr);
    EXPECT_TRUE(c.mainWindow()->canBecomeKeyWindow());
}

} // namespace
} // namespace qxds::test
