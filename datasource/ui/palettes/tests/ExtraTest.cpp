// The preference palette, double-feed detection and its sheet, and the
// maintenance values written to the scanner when their panel closes.
#include "LocalizedStrings.h"
#include "PaletteFixture.h"
#include "PaletteKit.h"
#include "ScannerAccess.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QStandardItemModel>

namespace qxds::test {
namespace {

using namespace qxds::ui;
using qx::foundation::Value;

// A scanner that records the maintenance writes and answers fixed values.
class RecordingDevice : public qxds::ui::IScannerDevice {
public:
    // Fills the caller's untyped buffer by key and returns 0, or returns 1 and leaves it alone for
    // an unknown key. The caller must bring enough room: at least 97 bytes for ScannerInfo and
    // three 32-bit counts for ServiceData.
    uint32_t GetStatus(const char* key, void* result) override {
        const std::string k = key;
        if (k == "ScannerInfo") {
            char* record = static_cast<char*>(result);
            // No terminator is written, so what follows the six characters is whatever the caller
            // had in the record.
            std::memcpy(record, "QX-T72", 6);
            std::memcpy(record + 64, "1.00", 4);
            // Byte 96 tells whether the ultrasonic sensor is fitted. Clearing uss is how a test
            // gets a scanner without one.
            record[96] = uss ? 1 : 0;
            return 0;
        }
        if (k == "ServiceData") {
            auto* counts = static_cast<uint32_t*>(result);
            counts[0] = 1000;
            counts[1] = roller;
            counts[2] = pad;
            return 0;
        }
        if (k == "MaxScanLength") {
            *static_cast<uint32_t*>(result) = maxLength;
            return 0;
        }
        if (k == "VerticalScalingControlValue") {
            *static_cast<double*>(result) = scaling;
            return 0;
        }
        return 1;
    }
    // isPad picks the counter to zero. Resets are not entered in written, which therefore lists
    // length and scaling writes alone.
    uint32_t ClearRollerCounter(bool isPad) override {
        (isPad ? pad : roller) = 0;
        return fail ? 1 : 0;
    }
    // The call is logged before fail is looked at, so refused writes are listed too. The new
    // length is what GetStatus reports from then on.
    uint32_t SetMaxScanLength(uint32_t length) override {
        written.push_back("length " + std::to_string(length));
        maxLength = length;
        return fail ? 1 : 0;
    }
    // Four decimals keep the log comparable as text: 0.997 is entered as "scaling 0.9970".
    uint32_t SetVerticalScalingControlValue(double value) override {
        char text[32];
        std::snprintf(text, sizeof text, "scaling %.4f", value);
        written.push_back(text);
        scaling = value;
        return fail ? 1 : 0;
    }
    uint32_t ApplyImageFilter(uint8_t**, uint32_t*, uint32_t*, uint32_t*, uint32_t, uint32_t, uint32_t,
                              const qx::foundation::Dictionary&) override {
        return 0;
    }
    // Any answer but 0 means there is no held page to show.
    uint32_t GetThumbnailImageInfo(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*) override {
        return 1;
    }
    int32_t CopyThumbnailImage(uint8_t*, int32_t (*)(void*), void*) override { return 1; }

    bool uss = true;
    bool fail = false;
    uint32_t roller = 120000, pad = 80000, maxLength = 355600;
    double scaling = 1.0049744;
    std::vector<std::string> written;
};

class Extra : public PaletteSource {
protected:
    // Hands the device to the controller and keeps a plain pointer for the test to adjust and
    // inspect. It stays good until another device is set or the controller goes.
    RecordingDevice* Device(ComKelvarDevicesQxT72QXUIController& c) {
        auto device = std::make_unique<RecordingDevice>();
        RecordingDevice* d = device.get();
        c.setScannerDevice(std::move(device));
        return d;
    }
};

TEST_F(Extra, LimitsOfTheDoubleFeedFieldsAndTheLengthRows) {
    // The limit is the last whole thousand below the length: 355600 gives 355, but 1000000 gives
    // 999, not 1000. The field takes as many characters as the limit has digits, though never
    // fewer than 3, as the row for length 0 shows.
    const struct {
        uint32_t length;
        int limit, chars, row;
    } kRows[] = {{355'600, 355, 3, 0}, {1'000'000, 999, 3, 1}, {3'000'000, 2999, 4, 2}, {0, 0, 3, 0}};
    for (const auto& r : kRows) {
        EXPECT_EQ(qxds::ui::extra::MaxPosition(r.length), r.limit) << r.length;
        EXPECT_EQ(qxds::ui::extra::FieldLength(r.length), r.chars) << r.length;
        EXPECT_EQ(qxds::ui::extra::LengthRow(r.length), r.row) << r.length;
    }
    // A step is a thousandth away from 1, rounded to the nearest: 1.0049744 is 4.97 steps and
    // counts as 5, 0.9969788 is -3.02 and counts as -3.
    EXPECT_EQ(qxds::ui::extra::ScalingSteps(1.0049744), 5);
    EXPECT_DOUBLE_EQ(qxds::ui::extra::ScalingFactor(5), 1.005);
    EXPECT_EQ(qxds::ui::extra::ScalingSteps(0.9969788), -3);
}

TEST_F(Extra, TheSheetKeepsStartAndEndInsideTheScanner) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    RecordingDevice* d = Device(c);
    (void)d;
    // Opening this panel makes the palettes take in the new scanner's values. It has to come
    // before the sheet's answer is queued, or this panel would use that answer up.
    palettes->showScannerInformationPanel();
    // Both stored values are bad on purpose: the start lies beyond the limit of 355 and the end
    // lies before the start.
    SetCapSIntValue(P(), custom::CCAP_KDI_DFDINDIFFERENT_START_POSOFY, 400);
    SetCapSIntValue(P(), custom::CCAP_KDI_DFDINDIFFERENT_END_POSOFY, 100);
    panelAnswers.push_back([this](QWidget* sheet) {
        EXPECT_EQ(GetItemString(sheet, 1001), "355");
        // An end of 100 lies before the start of 355 and is raised to it. Lowering the start to
        // 200 then leaves the end at 355, and an end of 50 is raised only to 200.
        SetItemString(sheet, 1003, "100");
        palettes->changeDetectDoubleFeedSettingPanelControls(1003);
        SetItemString(sheet, 1001, "200");
        palettes->changeDetectDoubleFeedSettingPanelControls(1001);
        EXPECT_EQ(GetItemString(sheet, 1003), "355");
        SetItemString(sheet, 1003, "50");
        palettes->changeDetectDoubleFeedSettingPanelControls(1003);
        EXPECT_EQ(GetItemString(sheet, 1003), "200");
        EXPECT_EQ(qobject_cast<QLineEdit*>(qx::ui::itemInViewFromTag(sheet, 1001))->maxLength() > 0, true);
        return 1;
    });
    palettes->openDoubleFeedSettingSheet();
    // Answer 1 accepts the sheet, and the corrected numbers reach the pool, not the ones typed.
    EXPECT_EQ(S(custom::CCAP_KDI_DFDINDIFFERENT_START_POSOFY), 200);
    EXPECT_EQ(S(custom::CCAP_KDI_DFDINDIFFERENT_END_POSOFY), 200);
}

TEST_F(Extra, DoubleFeedMethodsAndTheSwitch) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    QWidget* a = c.advanceModeView();
    auto* popup = qobject_cast<QComboBox*>(qx::ui::itemInViewFromTag(a, 412));
    EXPECT_EQ(popup->count(), 5);
    // Choice 3 with the switch on stands for both detections together, so one change writes two
    // capabilities.
    SetMenuItemIntValue(a, 412, 3);
    kit::Put(a, 411, 1);
    palettes->changeDoubleFeedControls(412);
    EXPECT_EQ(S(custom::CCAP_KDI_DETECTDBLFEED_ULTRASONIC), 1);
    EXPECT_EQ(S(custom::CCAP_KDI_DETECTDBLFEED_LENGTH), 1);
    SetMenuItemIntValue(a, 412, 2);
    palettes->changeDoubleFeedControls(412);
    // Choice 2 has nothing to set in the sheet, so the entry with data 5 is greyed in the pop-up's
    // model as well.
    EXPECT_FALSE(palettes->isDoubleFeedSettingItemEnabled());
    auto* model = qobject_cast<QStandardItemModel*>(popup->model());
    EXPECT_FALSE(model->item(popup->findData(5))->isEnabled());
    // Switching off clears both capabilities whatever the pop-up shows, and the pop-up can no
    // longer be used.
    kit::Put(a, 411, 0);
    palettes->changeDoubleFeedControls(411);
    EXPECT_EQ(S(custom::CCAP_KDI_DETECTDBLFEED_ULTRASONIC), 0);
    EXPECT_EQ(S(custom::CCAP_KDI_DETECTDBLFEED_LENGTH), 0);
    EXPECT_FALSE(qx::ui::itemInViewFromTag(a, 412)->isEnabled());

    // A scanner without the ultrasonic sensor.
    RecordingDevice* d = Device(c);
    // Must be cleared before the information panel opens, because the rebuild below works from
    // what was read there.
    d->uss = false;
    palettes->showScannerInformationPanel();
    palettes->buildDoubleFeedControls();
    // The pop-up is refilled in place, so the earlier pointer still serves. Choice 2, which needs
    // no ultrasonic sensor, is all that remains.
    ASSERT_EQ(popup->count(), 1);
    EXPECT_EQ(popup->itemData(0).toInt(), 2);
    EXPECT_TRUE(qx::ui::itemInViewFromTag(c.simpleModeView(), 411)->isHidden());
}

TEST_F(Extra, TheWaitingTimeFollowsManualFeedingWithWaiting) {
    Window();
    QWidget* p = palettes->preferencePalette();
    // A null result means that these controls were taken out of the palette, not merely hidden.
    EXPECT_EQ(qx::ui::itemInViewFromTag(p, 401), nullptr);
    EXPECT_EQ(qx::ui::itemInViewFromTag(p, 190), nullptr);
    EXPECT_EQ(qx::ui::itemInViewFromTag(p, 192), nullptr);
    // Rows and stored values differ: rows 0, 1 and 2 write 0, 2 and 3. Only the last one waits, so
    // only it enables item 422.
    for (const auto& [row, value, waits] :
         {std::tuple{0, 0, false}, std::tuple{1, 2, false}, std::tuple{2, 3, true}}) {
        kit::SetMatrixRow(p, 420, row);
        palettes->changePreferenceControl(420);
        EXPECT_EQ(S(custom::CCAP_KDI_MANUALFEED), value);
        EXPECT_EQ(qx::ui::itemInViewFromTag(p, 422)->isEnabled(), waits) << row;
    }
}

TEST_F(Extra, ClosingMaintenanceWritesWhatChangedAndCountersResetAfterAsking) {
    ComKelvarDevicesQxT72QXUIController& c = Window();
    RecordingDevice* d = Device(c);
    // Set beforehand so that the check at the end can show that resetting the roller counter
    // removes it.
    kit::StoreValue("RollerExchangeMessageNotDisplayed", Value(true));
    // The click opens the maintenance panel from within this answer. Both lambdas must be queued
    // before the first panel is shown, the outer one first.
    panelAnswers.push_back([](QWidget* info) {
        EXPECT_EQ(GetItemString(info, 454), "120000");
        qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(info, 456))->click();
        return 1;
    });
    panelAnswers.push_back([this](QWidget* care) {
        // These follow from the device's values: length 355600 is row 0, and scaling 1.0049744 is
        // 5 steps, shown as 0.5 percent.
        EXPECT_EQ(kit::MatrixRow(care, 466), 0);
        EXPECT_EQ(GetItemIntValue(care, 468), 5);
        EXPECT_EQ(GetItemString(care, 467), "0.5");
        // The first reset is answered with Cancel and keeps 120000, the second with OK and brings
        // the count to 0.
        alertAnswers = {2, 1};
        qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(care, 464))->click(); // Cancel
        EXPECT_EQ(GetItemString(care, 460), "120000");
        qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(care, 464))->click(); // OK
        EXPECT_EQ(GetItemString(care, 460), "0");
        kit::SetMatrixRow(care, 466, 2);
        // The field counts percent and the slider tenths of a percent, so -0.3 becomes -3 and
        // later the factor 0.997.
        SetItemString(care, 467, "-0.3");
        palettes->changeVerticalScalingControlValue(467);
        EXPECT_EQ(GetItemIntValue(care, 468), -3);
        return 1;
    });
    palettes->showScannerInformationPanel();
    // Exactly two writes, the scaling before the length. Nothing is sent while the controls are
    // being changed.
    EXPECT_EQ(d->written, (std::vector<std::string>{"scaling 0.9970", "length 3000000"}));
    // The new length also reaches the pool, not just the scanner.
    EXPECT_EQ(F(ICAP_PHYSICALHEIGHT), 141732.0f);
    // The roller notice shows again at the next limit.
    EXPECT_TRUE(kit::StoredValue("RollerExchangeMessageNotDisplayed").isNull());

    // A scanner that refuses says so.
    d->fail = true;
    panelAnswers.push_back([](QWidget* info) {
        qobject_cast<QAbstractButton*>(qx::ui::itemInViewFromTag(info, 456))->click();
        return 1;
    });
    panelAnswers.push_back([](QWidget* care) {
        // Row 1 differs from the 3000000 now in the device, so closing has something to write and
        // the refusal can show.
        kit::SetMatrixRow(care, 466, 1);
        return 1;
    });
    // Drops the two counter questions from before, so that the single alert counted below is the
    // refusal.
    alerts.clear();
    palettes->showScannerInformationPanel();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message.toStdString(), qxds::LocalizedString("Device Not Found Message"));
}

} // namespace
} // namespace qxds::test
