// The window controller over the scanner's data source: set-up in the two
// modes, showing and hiding with the preferences, and the notifications of
// the scan actions.
#include "FWindow.h"
#include "TagAccess.h"
#include "UIFixture.h"
#include "frame/Img.h"
#include "twain/CustomCapabilities.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPalette>
#include <QTabWidget>
#include <QTest>

namespace qxds::test {
namespace {

namespace custom = qx::twain::custom;
using qxds::ui::kTagCancelButton;
using qxds::ui::kTagOkButton;

// A small page as the data source hands its prescan over.
void GivePrescan(ComKelvarDevicesQxT72QXUIController& c, bool positioning) {
    Kdi::Rasto::CImg image;
    ASSERT_TRUE(image.createImg(40, 30, 8, 1, 0, 100, 100));
    c.setScanImage(image, 100, positioning);
}

class UIController : public UISource {};

// Make(false) builds the window for changing settings without scanning, Make(true) the one that
// scans. The first has a single tab, whose one mode must therefore be the advanced one.
TEST_F(UIController, SettingsOnlyShowsTheAdvancedModeWithCancelAndOk) {
    ComKelvarDevicesQxT72QXUIController& c = Make(false);
    EXPECT_TRUE(c.isSetupSequence());
    EXPECT_EQ(c.settingModeTab()->count(), 1);
    EXPECT_EQ(c.currentView(), c.advanceModeView());
    EXPECT_FALSE(c.isSimpleMode());
    EXPECT_EQ(qxds::ui::GetItemString(c.mainWindow(), kTagCancelButton), "Cancel");
    c.showMainWindow();
    EXPECT_TRUE(c.isMainWindowVisible());
    EXPECT_EQ(c.mainWindow()->focusWidget(), qx::ui::itemInViewFromTag(c.mainWindow(), kTagOkButton));
    EXPECT_EQ(Count("ShowQXWindowNotification"), 1);
    // The title names the scanner the device reports.
    const std::string name = *qx::foundation::lookup(c.scannerInfo(), "ScannerName").string();
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(c.mainWindow()->windowTitle().contains(QString::fromStdString(name)));
}

TEST_F(UIController, ClosingTheSettingsWindowAsksToCloseAFifthOfASecondLater) {
    for (bool byCancel : {false, true}) {
        // Both ways of closing run in one test and share the record, so the first pass's request
        // must not be counted in the second.
        posted.clear();
        ComKelvarDevicesQxT72QXUIController& c = Make(false);
        c.showMainWindow();
        if (byCancel)
            c.performCancel();
        else
            c.mainWindow()->close();
        EXPECT_FALSE(c.isMainWindowVisible());
        // The window is hidden at once while the request waits for the event loop, so the code
        // that closed the window has returned before the request is posted.
        EXPECT_EQ(Count("CloseRequestNotification"), 0); // not at once
        RunLoopFor(0.2);
        ASSERT_EQ(Count("CloseRequestNotification"), 1) << byCancel;
        EXPECT_TRUE(Last("CloseRequestNotification")->object.boolValue());
    }
}

TEST_F(UIController, AcceptingSettingsWithoutAPrescanSaysOkayOnce) {
    ComKelvarDevicesQxT72QXUIController& c = Make(false);
    c.showMainWindow();
    c.performScanComplete();
    // Waiting here also gives a delayed close request the time to appear. Accepting must send the
    // okay in its place, not both.
    RunLoopFor(0.2);
    EXPECT_EQ(Count("CloseDSOkayNotification"), 1);
    EXPECT_EQ(Count("CloseRequestNotification"), 0);
    EXPECT_EQ(Count("XferReadyNotification"), 0);
}

TEST_F(UIController, ReturnAcceptsTheSettingsAndTheWindowStaysLightOnADarkDesktop) {
    const QPalette desktop = QApplication::palette();
    QPalette dark = desktop;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, Qt::white);
    // Set before Make(), so both windows are created while the desktop is dark. The palette
    // belongs to the whole application and is put back right after the two checks, which do not
    // end the test when they fail.
    QApplication::setPalette(dark);
    ComKelvarDevicesQxT72QXUIController& c = Make(false);
    EXPECT_GT(c.mainWindow()->palette().color(QPalette::Window).lightness(), 200);
    EXPECT_GT(c.progressWindow()->palette().color(QPalette::Window).lightness(), 200);
    QApplication::setPalette(desktop);

    c.showMainWindow();
    QApplication::setActiveWindow(c.mainWindow());
    // Focus and key handling depend on the active window, so the key is sent only after activation
    // is confirmed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.mainWindow()));
    QTest::keyClick(c.mainWindow()->focusWidget(), Qt::Key_Return);
    EXPECT_EQ(Count("CloseDSOkayNotification"), 1);
}

TEST_F(UIController, TheScanWindowHasBothModesAndFocusesItsScanButton) {
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    EXPECT_FALSE(c.isSetupSequence());
    EXPECT_EQ(c.settingModeTab()->count(), 2);
    // The window has not been shown yet, so isVisible() would be false for every control in it.
    // isHidden() is true for a button that was hidden explicitly.
    EXPECT_TRUE(qx::ui::itemInViewFromTag(c.mainWindow(), kTagCancelButton)->isHidden());
    c.showMainWindow();
    const int scan = c.isSimpleMode() ? qxds::ui::kTagSimpleScanButton : qxds::ui::kTagAdvancedScanButton;
    EXPECT_EQ(c.mainWindow()->focusWidget(), qx::ui::itemInViewFromTag(c.mainWindow(), scan));
}

TEST_F(UIController, ScanningPostsTheModeThePreviewAndThePrescanSettingAskFor) {
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    c.settingModeTab()->setCurrentIndex(1); // advanced; the reset alert agrees
    ASSERT_FALSE(c.isSimpleMode());
    c.showMainWindow();

    // The mode is 0 for a plain scan and 2 for one with a prescan. A waiting preview turns the
    // scan into a continuation, mode 4, whose pending count is 1 for simplex and 2 for duplex, one
    // for each side. A positioning prescan is no waiting page, so with one the mode follows the
    // prescan setting again.
    struct Case {
        const char* what;
        int image; // 0 none, 1 a preview, 2 a positioning prescan
        int32_t prescan;
        int32_t duplex;
        int64_t mode;
        int64_t pending; // -1: no count posted
    };
    const Case cases[] = {
        {"plain scan", 0, 0, 0, 0, -1},
        {"with prescan", 0, 1, 0, 2, -1},
        {"preview waiting, simplex", 1, 0, 0, 4, 1},
        {"preview waiting, duplex", 1, 0, 1, 4, 2},
        {"positioning prescan", 2, 0, 1, 0, -1},
        {"positioning prescan with prescan", 2, 1, 0, 2, -1},
    };
    for (const Case& k : cases) {
        posted.clear();
        // Each case starts without the shield and the image the case before may have left. A
        // shield found after performScan() was thus put up by that scan.
        c.setShield(false);
        c.destroyPreviewImage();
        SetCapSIntValue(Pool(), custom::CCAP_KDI_PRESCAN, k.prescan);
        SetCapSIntValue(Pool(), CAP_DUPLEXENABLED, k.duplex);
        if (k.image != 0)
            GivePrescan(c, k.image == 2);
        c.performScan();
        const SPosted* xfer = Last("XferReadyNotification");
        ASSERT_NE(xfer, nullptr) << k.what;
        EXPECT_EQ(Mode(xfer), k.mode) << k.what;
        EXPECT_EQ(k.pending < 0 ? -1 : Pending(xfer).intValue(), k.pending) << k.what;
        if (k.mode != 4) {
            EXPECT_NE(c.mainWindow()->shieldWindow(), nullptr) << k.what;
        }
    }
}

TEST_F(UIController, APositioningPrescanPutsItsElevenSettingsBack) {
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    // These values differ from what the prescan uses, so putting them back can be told from not
    // having touched them: the count goes 5, 1, 5 and the resolutions 300, 100, 300.
    SetCapSIntValue(Pool(), CAP_XFERCOUNT, 5);
    SetCapFloatValue(Pool(), ICAP_XRESOLUTION, 300);
    SetCapFloatValue(Pool(), ICAP_YRESOLUTION, 300);
    SetCapSIntValue(Pool(), custom::CCAP_KDI_BLANKSKIP, 1);
    // Nine integer settings. The two resolutions are floating point and checked separately, which
    // makes up the eleven.
    const uint16_t ids[] = {custom::CCAP_KDI_PRESCAN,
                            custom::CCAP_KDI_FEEDER_JAMLESS,
                            CAP_AUTOFEED,
                            CAP_XFERCOUNT,
                            custom::CCAP_KDI_MARGINLENGTH,
                            custom::CCAP_KDI_BLANKSKIP,
                            custom::CCAP_KDI_DETECTDBLFEED_LENGTH,
                            custom::CCAP_KDI_DETECTDBLFEED_ULTRASONIC,
                            custom::CCAP_KDI_AUTORESOLUTION};
    std::vector<int32_t> before;
    for (uint16_t id : ids)
        before.push_back(GetCapSIntValue(Pool(), id));
    float during[2] = {};
    int32_t prescanDuring = 0, countDuring = 0;
    // Samples the settings in the middle of the post. The prescan values hold while the
    // notification is being handled and are gone once performPrescan() returns, so a receiver has
    // to read them within its handler.
    whilePosting = [&](const qx::foundation::Notification& n) {
        if (n.name != "XferReadyNotification")
            return;
        during[0] = GetCapFloatValue(Pool(), ICAP_XRESOLUTION);
        during[1] = GetCapFloatValue(Pool(), ICAP_YRESOLUTION);
        prescanDuring = GetCapSIntValue(Pool(), custom::CCAP_KDI_PRESCAN);
        countDuring = GetCapSIntValue(Pool(), CAP_XFERCOUNT);
    };
    c.performPrescan();
    ASSERT_EQ(Count("XferReadyNotification"), 1);
    EXPECT_EQ(Mode(Last("XferReadyNotification")), 1);
    EXPECT_EQ(during[0], 100);
    EXPECT_EQ(during[1], 100);
    EXPECT_EQ(prescanDuring, 1);
    EXPECT_EQ(countDuring, 1);
    for (size_t i = 0; i < std::size(ids); ++i)
        EXPECT_EQ(GetCapSIntValue(Pool(), ids[i]), before[i]) << std::hex << ids[i];
    EXPECT_EQ(GetCapFloatValue(Pool(), ICAP_XRESOLUTION), 300);
    EXPECT_EQ(GetCapFloatValue(Pool(), ICAP_YRESOLUTION), 300);
}

TEST_F(UIController, CompleteAndContinueLeaveThePrescanSettingAtMinusOne) {
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    c.showMainWindow();
    GivePrescan(c, false);
    SetCapSIntValue(Pool(), custom::CCAP_KDI_PRESCAN, 1);
    c.performScanComplete();
    EXPECT_EQ(Mode(Last("XferReadyNotification")), 3);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_PRESCAN), -1);
    // Set to 1 again so that the second -1 comes from performContinueScan() and is not left over
    // from performScanComplete().
    SetCapSIntValue(Pool(), custom::CCAP_KDI_PRESCAN, 1);
    c.performContinueScan();
    EXPECT_EQ(Mode(Last("XferReadyNotification")), 4);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_PRESCAN), -1);
}

TEST_F(UIController, DiscardingThePreviewAsksTheSourceToDropItsPages) {
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    c.showMainWindow();
    GivePrescan(c, false);
    EXPECT_TRUE(c.hasScanImage());
    // With a preview present, cancel drops the image and keeps the window. In the settings window,
    // where there is no preview, the same call closes it.
    c.performCancel();
    EXPECT_EQ(Count("DestroyImageRequestNotification"), 1);
    EXPECT_FALSE(c.hasScanImage());
    EXPECT_TRUE(c.isMainWindowVisible()); // the scan window stays
    RunLoopFor(0.2);
    EXPECT_EQ(Count("CloseRequestNotification"), 0);
}

TEST_F(UIController, HidingRemembersFrameAndModeOnlyForAWindowOnScreen) {
    {
        ComKelvarDevicesQxT72QXUIController& c = Make(true);
        c.hideMainWindow(); // never shown
        // Hiding a window that was never shown still posts the notification but writes no
        // preferences, so a frame that was never on screen is not remembered.
        EXPECT_EQ(Count("HideQXWindowNotification"), 1);
        EXPECT_FALSE(Preferences().has_value());
        c.settingModeTab()->setCurrentIndex(1);
        c.showMainWindow();
        c.hideMainWindow();
    }
    const std::optional<qx::foundation::PropertyList> prefs = Preferences();
    ASSERT_TRUE(prefs.has_value());
    EXPECT_EQ(prefs->Get("SettingMode").intValue(), 1);
    ASSERT_NE(prefs->Get("WindowFrame").string(), nullptr);
    // The frame is stored as text of the form {{x, y}, {w, h}}. Searching backwards from position
    // 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(prefs->Get("WindowFrame").string()->rfind("{{", 0), 0u);
    // The settings window keeps its frame under a key of its own, which using the scan window must
    // leave unset.
    EXPECT_TRUE(prefs->Get("SetupSequenceWindowFrame").isNull());

    // The next window opens in the mode the last one had.
    ComKelvarDevicesQxT72QXUIController& again = Make(true);
    EXPECT_EQ(again.settingModeTab()->currentIndex(), 1);
}

TEST_F(UIController, ResetsCoverEveryRowOrTheSimpleRowsOnly) {
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    // CCAP_KDI_DESKEW has flag 0, CCAP_KDI_EDGEEMPHASIS flag 1.
    const int32_t deskew = GetCapSIntValue(Pool(), custom::CCAP_KDI_DESKEW);
    const int32_t edge = GetCapSIntValue(Pool(), custom::CCAP_KDI_EDGEEMPHASIS);
    // Both settings are moved off their starting values, which here serve as the defaults. After
    // the simple reset the deskew value must still be the changed one, and it stays changed until
    // performReset() further down.
    SetCapSIntValue(Pool(), custom::CCAP_KDI_DESKEW, deskew == 0 ? 1 : 0);
    SetCapSIntValue(Pool(), custom::CCAP_KDI_EDGEEMPHASIS, edge == 0 ? 1 : 0);
    c.resetSettingsForSimpleScan();
    EXPECT_NE(GetCapSIntValue(Pool(), custom::CCAP_KDI_DESKEW), deskew);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_EDGEEMPHASIS), edge);
    // The simple reset has already restored this one, so it is changed again to show that the full
    // reset covers the flag 1 rows too.
    SetCapSIntValue(Pool(), custom::CCAP_KDI_EDGEEMPHASIS, edge == 0 ? 1 : 0);
    c.performReset();
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_DESKEW), deskew);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_EDGEEMPHASIS), edge);
    EXPECT_EQ(GetCapFloatValue(Pool(), custom::CCAP_KDIM_SCANAREA_WIDTH),
              GetCapFloatValue(Pool(), ICAP_PHYSICALWIDTH));
}

TEST_F(UIController, ARefusedResetAlertKeepsTheModeAndAnAcceptedOneResets) {
    ComKelvarDevicesQxT72QXUIController& c = Make(true);
    const int start = c.settingModeTab()->currentIndex();
    const int other = 1 - start;
    // The alert is replaced by a function that answers at once: 0 refuses and 1 accepts. A refusal
    // puts the tab back to where it was, so the same switch can be tried again below.
    c.setResetSettingsAlert([] { return 0; });
    c.settingModeTab()->setCurrentIndex(other);
    EXPECT_EQ(c.settingModeTab()->currentIndex(), start);

    const int32_t deskew = GetCapSIntValue(Pool(), custom::CCAP_KDI_DESKEW);
    SetCapSIntValue(Pool(), custom::CCAP_KDI_DESKEW, deskew == 0 ? 1 : 0);
    c.setResetSettingsAlert([] { return 1; });
    c.settingModeTab()->setCurrentIndex(other);
    EXPECT_EQ(c.settingModeTab()->currentIndex(), other);
    EXPECT_EQ(GetCapSIntValue(Pool(), custom::CCAP_KDI_DESKEW), deskew);
    // The count spans both attempts. The accepted switch drops the preview pages and the refused
    // one must not have asked for it.
    EXPECT_EQ(Count("DestroyImageRequestNotification"), 1);
}

TEST_F(UIController, TheSourceOpensItsWindowWhenEnabledWithItAndScansFromItsButton) {
    // The leading 1 asks the source to show its own window.
    TW_USERINTERFACE ui{1, 0, nullptr};
    ASSERT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    auto* c = dynamic_cast<ComKelvarDevicesQxT72QXUIController*>(Source()->UIController());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isMainWindowVisible());
    EXPECT_EQ(Count("ShowQXWindowNotification"), 1);
    // Clears what enabling may have sent, so the transfer message checked below can come only from
    // the button.
    Callbacks().clear();

    const int scan = c->isSimpleMode() ? qxds::ui::kTagSimpleScanButton : qxds::ui::kTagAdvancedScanButton;
    auto* button = qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(c->mainWindow(), scan));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_EQ(Callbacks(), std::vector<TW_UINT16>{MSG_XFERREADY});

    TW_PENDINGXFERS pending{};
    // Ending the transfers comes before disabling, since TWAIN allows a source to be disabled only
    // once no transfer is pending.
    ASSERT_EQ(Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    TW_USERINTERFACE off{};
    ASSERT_EQ(Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &off), TWRC_SUCCESS);
    // Disabling destroys the controller, so c must not be used from here on.
    EXPECT_EQ(Source()->UIController(), nullptr);
}

} // namespace
} // namespace qxds::test
