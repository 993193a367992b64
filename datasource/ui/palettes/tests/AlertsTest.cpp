// The window's own alerts and what they remember, the palettes' places and help.
#include "PaletteFixture.h"
#include "PaletteKit.h"
#include "ScannerAccess.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <atomic>
#include <thread>

namespace qxds::test {
namespace {

using namespace qxds::ui;
using qx::foundation::Value;

// Runs the modal alerts, the palette placement and the help command against a window whose panels
// are answered by lambdas queued beforehand. A modal call takes the next entry of panelAnswers and
// adds its panel to shownPanels, so an empty shownPanels proves that a stored flag kept the alert
// from opening. The continue alert also runs beside a page copy on another thread, which a
// deliberately slow device makes long enough to interrupt.
class WindowAlerts : public PaletteSource {};

TEST_F(WindowAlerts, TheResetAlertCanBeToldNotToAskAgain) {
    Window();
    // The first answer, 0, leaves no flag behind, so the second call must still open the alert and
    // use the next lambda.
    panelAnswers.push_back([](QWidget*) { return 0; });
    EXPECT_EQ(palettes->runModalResetSettingsAlert(), 0);
    panelAnswers.push_back([](QWidget* alert) {
        // Item 1001 is the tick that, together with answer 1, stores the flag.
        SetItemIntValue(alert, 1001, 1);
        return 1;
    });
    EXPECT_EQ(palettes->runModalResetSettingsAlert(), 1);
    EXPECT_TRUE(kit::StoredFlag("ResetMessageNotDisplayed"));
    // With no queued answer the runner itself returns 1, so the return value alone could not tell
    // a skipped alert from a shown one. The emptied list can.
    shownPanels.clear();
    EXPECT_EQ(palettes->runModalResetSettingsAlert(), 1);
    EXPECT_TRUE(shownPanels.empty());
}

TEST_F(WindowAlerts, EachExchangeNoticeHasItsOwnFlag) {
    Window();
    // Only the roller flag is set beforehand. The first notice is skipped and still returns 1,
    // while the pad notice opens and stores a flag of its own.
    kit::StoreValue("RollerExchangeMessageNotDisplayed", Value(true));
    EXPECT_EQ(palettes->runModalRollerExchangeAlert(false, false), 1);
    EXPECT_TRUE(shownPanels.empty());
    panelAnswers.push_back([](QWidget* alert) {
        SetItemIntValue(alert, 1001, 1);
        return 1;
    });
    EXPECT_EQ(palettes->runModalRollerExchangeAlert(true, true), 1);
    ASSERT_EQ(shownPanels.size(), 1u);
    EXPECT_EQ(shownPanels[0], palettes->padExchangeAlert());
    EXPECT_TRUE(kit::StoredFlag("PadExchangeMessageNotDisplayed"));
}

// A held page that takes long to copy: it checks for the cancel every row.
class SlowPageDevice : public IScannerDevice {
public:
    uint32_t GetStatus(const char*, void*) override { return 1; }
    uint32_t ClearRollerCounter(bool) override { return 1; }
    uint32_t SetMaxScanLength(uint32_t) override { return 1; }
    uint32_t SetVerticalScalingControlValue(double) override { return 1; }
    uint32_t ApplyImageFilter(uint8_t**, uint32_t*, uint32_t*, uint32_t*, uint32_t, uint32_t, uint32_t,
                              const qx::foundation::Dictionary&) override {
        return 1;
    }
    // Describes 100000 rows of 8 bytes. At 50 microseconds or more a row, a full copy takes at
    // least 5 seconds.
    uint32_t GetThumbnailImageInfo(uint32_t* w, uint32_t* h, uint32_t* row, uint32_t* bps,
                                   uint32_t* spp) override {
        *w = 8;
        *h = 100000;
        *row = 8;
        *bps = 8;
        *spp = 1;
        return 0;
    }
    // Asks for the cancel before each pause and returns 1 when told to stop, 0 after the last row.
    // The pixel buffer is never written, so only the progress in rows matters.
    int32_t CopyThumbnailImage(uint8_t*, int32_t (*cancel)(void*), void* context) override {
        for (int row = 0; row < 100000; ++row) {
            rows = row;
            if (cancel(context) != 0)
                return 1;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return 0;
    }
    // Atomic because the copy writes it while the alert's answer polls it from another thread.
    std::atomic<int> rows{0};
};

TEST_F(WindowAlerts, AnsweringWhileThePageIsCopiedStopsTheCopy) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    auto device = std::make_unique<SlowPageDevice>();
    // The controller takes ownership of the device below, so this plain pointer is good only while
    // the controller keeps it.
    SlowPageDevice* d = device.get();
    c.setScannerDevice(std::move(device));
    panelAnswers.push_back([d](QWidget* alert) {
        // Waiting for row 10 makes sure the copy is under way when the answer comes. An earlier
        // answer would not exercise the interruption.
        while (d->rows < 10)
            std::this_thread::yield();
        EXPECT_EQ(GetItemString(alert, 2001), "The feeder holds two sheets.");
        return 3;
    });
    EXPECT_EQ(palettes->runModalContinueModeAlert(true, "The feeder holds two sheets."), 3);
    // A complete copy ends with rows at 99999, so any lower value shows that the cancel was
    // heeded.
    EXPECT_LT(d->rows.load(), 99999);
    // The half-copied page must not turn up as the alert's picture.
    auto* view = qobject_cast<QLabel*>(qx::ui::itemInViewFromTag(palettes->doubleFeedErrorAlert(), 2000));
    EXPECT_TRUE(view->pixmap().isNull());
    // The scanner's button ends the plain alert for the user.
    panelAnswers.push_back([this](QWidget* alert) {
        EXPECT_TRUE(palettes->isAlertRunning());
        // The lambda hands back -1001 only if the alert is not visible after the abort. A visible
        // one gives 0 and fails the check below.
        palettes->abortRunningAlert();
        return alert->isVisible() ? 0 : -1001;
    });
    EXPECT_EQ(palettes->runModalContinueModeAlert(false, "Paper jam."), -1001);
}

TEST_F(WindowAlerts, PalettesGoBackWhereTheyWereOrAllToTheDefaultPlaces) {
    Window();
    // The preference palette has no stored place. One gap is enough for all three to be stacked at
    // the default places, and the two stored points are ignored.
    kit::StoreValue("ImagePalettePosition", Value("{100, 200}"));
    kit::StoreValue("GammaPalettePosition", Value("{300, 200}"));
    palettes->restorePaletteState();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ComKelvarDevicesQxT72FKeyPanel* image = palettes->imagePalette();
    ComKelvarDevicesQxT72FKeyPanel* prefs = palettes->preferencePalette();
    ComKelvarDevicesQxT72FKeyPanel* gamma = palettes->gammaPalette();
    EXPECT_EQ(image->frameGeometry().right(), area.right() - 2);
    EXPECT_EQ(image->frameGeometry().top(), area.top() + 2);
    // QRect::bottom() is the last row inside the rectangle, so 1 reaches the first free row and 2
    // more is the gap: a bottom of 301 puts the next top at 304.
    EXPECT_EQ(prefs->frameGeometry().top(), image->frameGeometry().bottom() + 1 + 2);
    EXPECT_EQ(gamma->frameGeometry().top(), prefs->frameGeometry().bottom() + 1 + 2);

    image->move(40, 50);
    gamma->show();
    palettes->savePaletteState();
    // Both palettes are disturbed after saving, so the checks below can pass only if the place and
    // the visibility were really restored.
    image->move(0, 0);
    gamma->hide();
    palettes->restorePaletteState();
    EXPECT_EQ(image->frameGeometry().topLeft(), QPoint(40, 50));
    EXPECT_TRUE(gamma->isVisible());
    EXPECT_FALSE(image->isVisible());
    gamma->hide();
}

TEST_F(WindowAlerts, HelpOpensTheLocalPageAtItsFirstAnchor) {
    Window();
    std::string opened;
    // Stands in for the system's opener and keeps the address. It refers to a local string, so it
    // may be called only while this test runs.
    palettes->setHelpOpener([&opened](const std::string& url) {
        opened = url;
        return true;
    });
    EXPECT_TRUE(palettes->showQXHelp());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(opened.rfind("file:///", 0), 0u);
    EXPECT_NE(opened.find("QXT72Help.html#0001"), std::string::npos);
}

} // namespace
} // namespace qxds::test
